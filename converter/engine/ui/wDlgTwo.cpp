/*
 * Edits two values on sliders that can be linked so that they keep a fixed difference. Each bar's
 * handler refreshes its own slider first and then calls Follow, which moves the other one by the
 * same distance from its reference. Guard stops the change raised by that second move from coming
 * back to the first slider. DlgTwo binds the sliders, loads the values and sets the Link box last,
 * and reads everything back after OK.
 */
#include "converter/engine/ui/wDlgTwo.h"

namespace framemill {

VCL_DEFINE_CLASS(TfrmDlgTwo, TFormDialog)

namespace {
// The Link box as the last OK left it, for the rest of the run.
bool g_link = true;
} // namespace

TfrmDlgTwo::TfrmDlgTwo(TComponent* owner) : TFormDialog(owner) {
    SetName("frmDlgTwo");
    SetClientSize(364, 190);
    labVal1 = Place<TLabel>(this, "labVal1", 12, 10, 280, 18);
    scr1 = Place<TScrollBar>(this, "scr1", 12, 34, 280, 17);
    scr1->OnChange = [this](TObject* sender) { scr1Change(sender); };
    ed1 = Place<TEdit>(this, "ed1", 300, 30, 52, 24);
    labVal2 = Place<TLabel>(this, "labVal2", 12, 66, 280, 18);
    scr2 = Place<TScrollBar>(this, "scr2", 12, 90, 280, 17);
    scr2->OnChange = [this](TObject* sender) { scr2Change(sender); };
    ed2 = Place<TEdit>(this, "ed2", 300, 86, 52, 24);
    chkLink = Place<TCheckBox>(this, "chkLink", 12, 124, 120, 24, "&Link");
    chkLink->OnClick = [this](TObject* sender) { chkLinkClick(sender); };
    PlaceOKCancel(180, 154, 272, 154);
}

void TfrmDlgTwo::BeforeDestruction() {
    Slider_Done(Slider1);
    Slider_Done(Slider2);
    TFormDialog::BeforeDestruction();
}

// Checking the box freezes the present positions as references; unchecking leaves them unused
// until the next check takes new ones.
void TfrmDlgTwo::chkLinkClick(TObject*) {
    Linked = chkLink->Checked();
    if (Linked) {
        Ref1 = Slider_GetFloat(Slider1);
        Ref2 = Slider_GetFloat(Slider2);
    }
}

// The other slider's target is its own reference plus the distance the moved one has gone from its
// reference. With references 100 and 50, moving the first to 120 puts the second at 70. The Linked
// test comes first so that the guard is not entered, and left standing, when there is nothing to
// do.
void TfrmDlgTwo::Follow(QSliderRec& moved, double movedRef, QSliderRec& other, double otherRef) {
    if (!Linked || SafeEnter(Guard))
        return;
    Slider_SetValue(other, otherRef + (Slider_GetFloat(moved) - movedRef));
    SafeLeave(Guard);
}

void TfrmDlgTwo::scr1Change(TObject*) {
    Slider_OnChange(Slider1);
    Follow(Slider1, Ref1, Slider2, Ref2);
}

void TfrmDlgTwo::scr2Change(TObject*) {
    Slider_OnChange(Slider2);
    Follow(Slider2, Ref2, Slider1, Ref1);
}

bool DlgTwo(QDlgData& data) {
    return ShowMonitoredDialog<TfrmDlgTwo>(
        "wDlgTwo.DlgTwo",
        [&](TfrmDlgTwo& form) {
            form.SetCaption(data.Caption);
            Slider_Init(form.Slider1, form.scr1, form.ed1);
            form.scr1 = form.Slider1.Bar;
            Slider_Init(form.Slider2, form.scr2, form.ed2);
            form.scr2 = form.Slider2.Bar;
            for (QSliderRec* s : {&form.Slider1, &form.Slider2})
                Slider_Prepare(*s, data.Min, data.Max, data.SmallStep, data.LargeStep, data.Decimals);
            SafeInit(form.Guard);
            // Must be off before the values are set, or loading the first would already push the
            // second.
            form.Linked = false;
            form.labVal1->SetCaption(data.Label1);
            form.labVal2->SetCaption(data.Label2);
            Slider_SetValue(form.Slider1, data.Value1);
            Slider_SetValue(form.Slider2, data.Value2);
            // Checking the box runs chkLinkClick, which needs both starting values in place to
            // take its references.
            form.chkLink->SetChecked(g_link);
        },
        [&](TfrmDlgTwo& form) {
            data.Value1 = Slider_GetFloat(form.Slider1);
            data.Value2 = Slider_GetFloat(form.Slider2);
            g_link = form.chkLink->Checked();
        });
}

} // namespace framemill
