#pragma once
// The deinterlace dialog: which lines go and how the new ones are made.

#include "converter/engine/effects/Impress.h"
#include "converter/engine/ui/wFormDialog.h"

namespace framemill {

class TfrmDlgDeint : public TFormDialog {
    VCL_CLASS(TfrmDlgDeint, TFormDialog)

    explicit TfrmDlgDeint(TComponent* owner);

    TGroupBox* GroupBox1;
    TComboBox* lstEliminate;
    TComboBox* lstGenerate;
};

// Value1: 0 odd lines, 1 even lines; Value2: 0 interpolate, 1 duplicate.
bool DlgDeint(QDlgData& data);

} // namespace framemill
