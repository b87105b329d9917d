#pragma once
// The Define Output dialog: where the result goes (one file with video and
// audio, two files, video only, audio only), the file formats, the video
// geometry, colour depth, frame rate and order, and the audio wave format
// and interleave. It edits a private copy of the output settings and
// copies it back whole only on OK.

#include <string>
#include <vector>

#include "converter/app/model/Common.h"
#include "converter/engine/ui/wFormDialog.h"

namespace framemill {

class TfrmOutput : public TFormDialog {
    VCL_CLASS(TfrmOutput, TFormDialog)

    explicit TfrmOutput(TComponent* owner);

    TPageControl* PageControl1 = nullptr;
    TTabSheet* tabFiles = nullptr;
    TTabSheet* tabVideo = nullptr;
    TTabSheet* tabAudio = nullptr;
    // Files
    TRadioGroup* chkOutMode = nullptr;
    TLabel* labVidFile = nullptr;
    TEdit* edVidFile = nullptr;
    TButton* btnVidBrowse = nullptr;
    TLabel* labVidFormat = nullptr;
    TComboBox* lstVideoExt = nullptr;
    TLabel* labAudFile = nullptr;
    TEdit* edAudFile = nullptr;
    TButton* btnAudBrowse = nullptr;
    TLabel* labAudFormat = nullptr;
    TComboBox* lstAudioExt = nullptr;
    // Video
    TButton* btnRescale = nullptr;
    TLabel* labRescale = nullptr;
    TButton* btnCrop = nullptr;
    TLabel* labCrop = nullptr;
    TButton* btnRotate = nullptr;
    TLabel* labRotate = nullptr;
    TEdit* edFinalRes = nullptr;
    TEdit* edColorDepth = nullptr;
    TButton* btnSelColorDepth = nullptr;
    TCheckBox* chkSinglePal = nullptr;
    TCheckBox* chkDither = nullptr;
    TCheckBox* chkGrayscale = nullptr;
    TCheckBox* chkAutoFPS = nullptr;
    TEdit* edFPS = nullptr;
    TButton* btnSelFPS = nullptr;
    TCheckBox* chkKeepDuration = nullptr;
    TCheckBox* chkBackwards = nullptr;
    TLabel* labVideoCodec = nullptr;
    TButton* btnVideoCodec = nullptr;
    // Audio
    TButton* btnAudioPresets = nullptr;
    TCheckBox* chkAutoFreq = nullptr;
    TEdit* edAudioRate = nullptr;
    TButton* btnSelAudioRate = nullptr;
    TCheckBox* chkAutoChan = nullptr;
    TRadioButton* radAudioMono = nullptr;
    TRadioButton* radAudioStereo = nullptr;
    TCheckBox* chkAutoBits = nullptr;
    TRadioButton* radAudio8bit = nullptr;
    TRadioButton* radAudio16bit = nullptr;
    TCheckBox* chkAutoInter = nullptr;
    TEdit* edInter = nullptr;
    TButton* btnHelp = nullptr;
};

bool DlgOutput(QOutSet& settings);

// The names of the two folder warnings after OK.
constexpr const char* kVideoFolderWarning = "WARNING:  Destination video folder is not accessible.";
constexpr const char* kAudioFolderWarning = "WARNING:  Destination audio folder is not accessible.";

// Completes an output name as the dialog does: the last folder in front of
// a name without one, the last extension after a name without one (a bare
// trailing dot takes it without its own dot).
std::string CompleteOutputName(const std::string& name, const std::string& lastFolder,
                               const std::string& lastExtension);

// The colour depths a save format takes, largest first, as the depth list
// shows them.
struct QDepthEntry {
    std::string text;
    LONG depth = 0;
};
std::vector<QDepthEntry> SaveDepthList(const QOutSet& settings);

} // namespace framemill
