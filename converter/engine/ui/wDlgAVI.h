#pragma once
// The AVI video format dialog: the compressor for AVI output, chosen among
// the compressors that can take the frame, that can compress at all, or
// every one installed, with its quality, key-frame interval and data rate.
// It works on a copy of the current AVI options and makes that copy the
// current options on OK.

#include "converter/engine/formats/AviCodecs.h"
#include "converter/engine/ui/wFormDialog.h"

namespace framemill {

// The dialog's working data, one tracked block.
struct QAviDlgData {
    QAviCodecList List;    // the compressors, by AviCodecs
    LONG Count;            // entries, "Uncompressed" included
    QAviCodecRec* Current; // the choice being edited, a tracked block
    LONG RowMap[256];      // list-box row to list position
    LONG Width;            // the input frame
    LONG Height;
    LONG Bits;
};

class TfrmDlgAVI : public TFormDialog {
    VCL_CLASS(TfrmDlgAVI, TFormDialog)

    explicit TfrmDlgAVI(TComponent* owner);

    TComboBox* lstWhat;
    TListBox* lstCodecs;
    TLabel* labQualityTitle;
    TScrollBar* barQuality;
    TLabel* labQuality;
    TCheckBox* chkKFM;
    TEdit* edKFM;
    TLabel* labKFM;
    TCheckBox* chkDataRate;
    TEdit* edDataRate;
    TLabel* labDataRate;
    TButton* btnConfig;
    TButton* btnAbout;
    TGroupBox* boxCodecInfo;
    TLabel* labFCC;
    TLabel* labEncode;
    TLabel* labInRes;
    TLabel* labOutRes;
    QAviDlgData* Data = nullptr;

    void InitControls();
    void ReadControls();
    // Filter 0 the compatible compressors, 1 those that can encode, 2 all.
    void FillList(int filter);
    void RefreshControls();
    void ShowInfo(const QAviCodecRec* record);
    void SelectionChange(bool copy);

    void FormActivate(TObject* sender);
    void lstWhatChange(TObject* sender);
    void lstCodecsClick(TObject* sender);
    void barQualityChange(TObject* sender);
    void btnConfigClick(TObject* sender);
    void btnAboutClick(TObject* sender);
    void chkKFMClick(TObject* sender);
    void chkDataRateClick(TObject* sender);

private:
    bool ready_ = false;
    // The dialog is set up on its first activation only: it is activated
    // again whenever a box it opened closes.
    bool initialised_ = false;
};

void DoneControls(QAviDlgData*& data);
// True after OK; the choice is then the current AVI options.
bool DlgAVI(LONG width, LONG height, LONG bitsPerPixel);

} // namespace framemill
