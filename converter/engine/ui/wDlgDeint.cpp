/*
 * Lets the user pick which lines to eliminate and how to generate their replacements. Both choices
 * travel through QDlgData as numbers that equal the combo-box indexes, so the first callback turns
 * numbers into indexes and the second stores the indexes back.
 */
#include "converter/engine/ui/wDlgDeint.h"

namespace framemill {

VCL_DEFINE_CLASS(TfrmDlgDeint, TFormDialog)

TfrmDlgDeint::TfrmDlgDeint(TComponent* owner) : TFormDialog(owner) {
    SetName("frmDlgDeint");
    SetClientSize(316, 180);
    GroupBox1 = Place<TGroupBox>(this, "GroupBox1", 8, 8, 300, 126);
    Place<TLabel>(GroupBox1, "labEliminate", 12, 22, 276, 18, "Eliminate");
    lstEliminate = Place<TComboBox>(GroupBox1, "lstEliminate", 12, 42, 276, 24);
    lstEliminate->SetStyle(csDropDownList);
    Place<TLabel>(GroupBox1, "labGenerate", 12, 72, 276, 18, "Generate New Line:");
    lstGenerate = Place<TComboBox>(GroupBox1, "lstGenerate", 12, 92, 276, 24);
    lstGenerate->SetStyle(csDropDownList);
    PlaceOKCancel(132, 144, 224, 144);
}

bool DlgDeint(QDlgData& data) {
    return ShowMonitoredDialog<TfrmDlgDeint>(
        "wDlgDeint.DlgDeint",
        [&](TfrmDlgDeint& form) {
            form.SetCaption(data.Caption);
            // The order of the items in both lists defines the stored values, so reordering them
            // would change the meaning of saved settings.
            form.lstEliminate->Items()->Add("Odd Lines");
            form.lstEliminate->Items()->Add("Even Lines");
            form.lstGenerate->Items()->Add("Interpolate (better)");
            form.lstGenerate->Items()->Add("Duplicate (faster)");
            // A stored value out of range shows the nearer choice.
            auto item = [](double v) { return v >= 0.5 ? 1 : 0; };
            form.lstEliminate->SetItemIndex(item(data.Value1));
            form.lstGenerate->SetItemIndex(item(data.Value2));
        },
        [&](TfrmDlgDeint& form) {
            data.Value1 = form.lstEliminate->ItemIndex();
            data.Value2 = form.lstGenerate->ItemIndex();
        });
}

} // namespace framemill
