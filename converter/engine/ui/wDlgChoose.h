#pragma once
// The choose-from-list dialog of the format options: one to five choices
// in a radio group, each with its value.

#include <string>

#include "converter/engine/ui/wFormDialog.h"

namespace framemill {

struct QDlgChooseData {
    std::string Caption;
    LONG Count = 0; // used clamped to 1 ... 5, stored back so
    std::string ItemTexts[6];
    LONG ItemValues[6] = {};
    LONG Value = 0; // the current value, and the chosen one after OK
};

class TfrmDlgSelect : public TFormDialog {
    VCL_CLASS(TfrmDlgSelect, TFormDialog)

    explicit TfrmDlgSelect(TComponent* owner);

    TRadioGroup* radOpt;
};

bool DlgChoose(QDlgChooseData& data);

} // namespace framemill
