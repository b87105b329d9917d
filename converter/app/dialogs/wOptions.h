#pragma once
// The Options dialog: warnings, the end-of-processing sound, the default
// session, the frame rate of still images, image-sequence detection, the
// preview panel and rendering, the image cache, the temporary folder, what
// a double-click in the input lists does, playing the output, the player
// of each file type, and the shell commands done at once.

#include "converter/engine/ui/wFormDialog.h"

namespace framemill {

class TfrmOptions : public TFormDialog {
    VCL_CLASS(TfrmOptions, TFormDialog)

    explicit TfrmOptions(TComponent* owner);

    TPageControl* PageControl1 = nullptr;
    // General
    TCheckBox* chkOverwriteWarning = nullptr;
    TCheckBox* chkSignalEnd = nullptr;
    TLabel* labBeepFile = nullptr;
    TEdit* edBeepFile = nullptr;
    TButton* btnBeepFile = nullptr;
    TLabel* labMinutes = nullptr;
    TEdit* edMinutes = nullptr;
    TButton* btnShellCreate = nullptr;
    TButton* btnShellRemove = nullptr;
    TButton* btnDesktopLink = nullptr;
    // Files
    TEdit* edDefSes = nullptr;
    TButton* btnBrowseSession = nullptr;
    TEdit* edFPS = nullptr;
    TButton* btnSelFPS = nullptr;
    TRadioButton* radSeqPositive = nullptr;
    TRadioButton* radSeqAll = nullptr;
    TRadioButton* radSeqNone = nullptr;
    // Preview
    TPanel* panBackColor = nullptr;
    TCheckBox* chkUseResample = nullptr;
    TComboBox* lstPVMode = nullptr;
    TEdit* edTempFolder = nullptr;
    TEdit* edCacheSize = nullptr;
    // Playing
    TRadioButton* radPlayInput = nullptr;
    TRadioButton* radInputProps = nullptr;
    TCheckBox* chkPlayOutput = nullptr;
    TComboBox* lstPlayExt = nullptr;
    TComboBox* lstPlayApp = nullptr;
    TButton* btnHelp = nullptr;
};

// Page 1 opens General, 3 Preview; true on OK, the preferences updated in
// memory (the caller writes them).
bool DlgOptions(LONG page);

// A preview preset's line: "Super Fast  (max. 100 x 100, 8-bit grayscale)".
std::string PreviewModeText(LONG index);

} // namespace framemill
