/*
 * Shows one number on a slider bar with an edit beside it and hands the number back after OK. The
 * constructor only places the controls; DlgOne then binds the bar and the edit into the slider
 * record, which handles the bar's changes from there on and is released before the form is
 * destroyed.
 */
#include "converter/engine/ui/wDlgOne.h"

namespace framemill {

VCL_DEFINE_CLASS(TfrmDlgOne, TFormDialog)

TfrmDlgOne::TfrmDlgOne(TComponent* owner) : TFormDialog(owner) {
    SetName("frmDlgOne");
    SetClientSize(380, 124);
    GroupBox1 = Place<TGroupBox>(this, "GroupBox1", 8, 8, 364, 68);
    ScrollBar1 = Place<TScrollBar>(GroupBox1, "ScrollBar1", 12, 30, 280, 17);
    ScrollBar1->OnChange = [this](TObject* sender) { ScrollBar1Change(sender); };
    edValue = Place<TEdit>(GroupBox1, "edValue", 300, 26, 52, 24);
    PlaceOKCancel(196, 88, 288, 88);
}

void TfrmDlgOne::BeforeDestruction() {
    Slider_Done(Slider);
    TFormDialog::BeforeDestruction();
}

void TfrmDlgOne::ScrollBar1Change(TObject*) {
    Slider_OnChange(Slider);
}

bool DlgOne(QDlgData& data) {
    return ShowMonitoredDialog<TfrmDlgOne>(
        "wDlgOne.DlgOne",
        [&](TfrmDlgOne& form) {
            form.SetCaption(data.Caption);
            Slider_Init(form.Slider, form.ScrollBar1, form.edValue);
            // The form's pointer is taken back from the slider record, so that it names the bar in
            // use after binding.
            form.ScrollBar1 = form.Slider.Bar;
            Slider_Prepare(form.Slider, data.Min, data.Max, data.SmallStep, data.LargeStep, data.Decimals);
            form.GroupBox1->SetCaption(data.Label1);
            Slider_SetValue(form.Slider, data.Value1);
        },
        [&](TfrmDlgOne& form) { data.Value1 = Slider_GetFloat(form.Slider); });
}

} // namespace framemill
