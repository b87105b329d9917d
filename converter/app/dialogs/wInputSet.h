#pragma once
// The File Settings dialog: the in and out points of one video block and/or
// one audio block of the edit list and the rate at which the video block's
// frames are taken, with the frame at the slider shown, the sound played,
// and the two sides kept in step when "Link Audio Video" is on. The blocks
// are edited in place; Cancel puts back what they held at opening.

#include "converter/app/windows/AppDialogs.h"
#include "converter/engine/ui/CtlEx.h"
#include "converter/engine/ui/CtlPreview.h"
#include "converter/engine/ui/wFormDialog.h"

namespace framemill {

class TfrmInputSet : public TFormDialog {
    VCL_CLASS(TfrmInputSet, TFormDialog)

    explicit TfrmInputSet(TComponent* owner);

    TCheckBox* chkAVLinked = nullptr;
    TPageControl* PageControl1 = nullptr;
    TTabSheet* tabVideo = nullptr;
    TTabSheet* tabAudio = nullptr;
    // Video
    TLabel* labVidFile = nullptr;
    TPanel* panInput = nullptr;
    QTrackBar2* barVideo = nullptr;
    TPanel* panFramePos = nullptr;
    TSpeedButton* btnFrameBack = nullptr;
    TSpeedButton* btnFrameFwd = nullptr;
    TButton* btnVideoIn = nullptr;
    TButton* btnVideoOut = nullptr;
    TButton* btnSelFPS = nullptr;
    TEdit* edFrameRate = nullptr;
    TEdit* edFrameDuration = nullptr;
    TEdit* edVideoIn = nullptr;
    TEdit* edVideoOut = nullptr;
    TEdit* edVideoLen = nullptr;
    TButton* btnVideoInGo = nullptr;
    TButton* btnVideoOutGo = nullptr;
    TButton* btnVideoSelectAll = nullptr;
    // Audio
    TLabel* labAudFile = nullptr;
    QTrackBar2* barAudio = nullptr;
    TSpeedButton* btnPlay = nullptr;
    TSpeedButton* btnPause = nullptr;
    TSpeedButton* btnStop = nullptr;
    TPanel* panSamplePos = nullptr;
    TButton* btnAudioIn = nullptr;
    TButton* btnAudioOut = nullptr;
    TEdit* edAudioIn = nullptr;
    TEdit* edAudioOut = nullptr;
    TEdit* edAudioLen = nullptr;
    TButton* btnAudioInGo = nullptr;
    TButton* btnAudioOutGo = nullptr;
    TButton* btnAudioSelectAll = nullptr;
    TButton* btnHelp = nullptr;

    QPreviewRec preview;
    // The dialog's handlers of the audio preview's messages.
    std::function<void()> OnRefill;
    std::function<void()> OnPlayEnd;

protected:
    void WndProc(TMessage& message) override;
};

// The audio preview's messages to the dialog.
constexpr UINT kMsgAudioRefill = WM_USER + 71;
constexpr UINT kMsgAudioEnd = WM_USER + 72;

bool DlgInputSettings(QInputSetData& data);

// Point texts of one side: in and out as 1-based numbers, or as times (the
// out point as the time of the item after it); reading gives back the item.
std::string PointToText(LONG item, bool outPoint, LONG unit, double rate);
LONG TextToPoint(const std::string& text, bool outPoint, LONG unit, double rate, LONG fallback);

} // namespace framemill
