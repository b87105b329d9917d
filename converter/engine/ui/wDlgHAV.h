#pragma once
// The HAV settings dialog: the frame codec and the key-frame interval.

#include <string>

#include "converter/engine/ui/wFormDialog.h"

namespace framemill {

struct QDlgHAVData {
    std::string Caption;
    std::string ItemTexts[2];
    LONG ItemValues[2] = {};
    LONG Codec = 0;     // the current value, and the chosen one after OK
    LONG KeyFrames = 0; // every N frames
};

class TfrmDlgHAV : public TFormDialog {
    VCL_CLASS(TfrmDlgHAV, TFormDialog)

    explicit TfrmDlgHAV(TComponent* owner);

    TRadioGroup* radCompr;
    TGroupBox* boxKeyFrames;
    TEdit* edKFM;
};

bool DlgHAVShow(QDlgHAVData& data);

} // namespace framemill
