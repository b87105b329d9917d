/*
 * Edits three values on sliders that can be linked so that moving one shifts the other two by the
 * same amount. A bar's change goes to Moved, which updates its own slider and then, if linked,
 * sets the others from the reference values in Refs. Setting a slider from code can raise a change
 * again, so Guard marks such updates and stops them from spreading. DlgRGB binds the sliders,
 * loads the values and only then sets the Link box; the values and the box are read back after OK.
 */
#include "converter/engine/ui/wDlgRGB.h"

namespace framemill {

VCL_DEFINE_CLASS(TfrmDlgRGB, TFormDialog)

namespace {
// The Link box as the last OK left it, for the rest of the run.
bool g_link = true;
} // namespace

TfrmDlgRGB::TfrmDlgRGB(TComponent* owner) : TFormDialog(owner) {
    SetName("frmDlgRGB");
    SetClientSize(416, 222);
    GroupBox1 = Place<TGroupBox>(this, "GroupBox1", 8, 8, 400, 136);
    // The row holds references to the form's pointer members, so assigning through it in the loop
    // below fills in the members themselves. The rows start at 30, 64 and 98.
    struct Row {
        TLabel*& label;
        TScrollBar*& bar;
        TEdit*& edit;
        const char *labelName, *barName, *editName, *caption;
        TColor colour;
    } rows[] = {
        {labRed, scrRed, edRed, "labRed", "scrRed", "edRed", "Red", clMaroon},
        {labGreen, scrGreen, edGreen, "labGreen", "scrGreen", "edGreen", "Green", clGreen},
        {labBlue, scrBlue, edBlue, "labBlue", "scrBlue", "edBlue", "Blue", clBlue},
    };
    for (int i = 0; i < 3; ++i) {
        const int top = 30 + i * 34;
        Row& r = rows[i];
        r.label = Place<TLabel>(GroupBox1, r.labelName, 12, top, 50, 18, r.caption);
        r.label->Font()->SetStyle({fsBold});
        r.label->Font()->SetColor(r.colour);
        r.bar = Place<TScrollBar>(GroupBox1, r.barName, 64, top + 1, 260, 17);
        r.edit = Place<TEdit>(GroupBox1, r.editName, 332, top - 3, 52, 24);
    }
    scrRed->OnChange = [this](TObject* sender) { scrRedChange(sender); };
    scrGreen->OnChange = [this](TObject* sender) { scrGreenChange(sender); };
    scrBlue->OnChange = [this](TObject* sender) { scrBlueChange(sender); };
    chkLink = Place<TCheckBox>(this, "chkLink", 12, 154, 100, 24, "&Link");
    chkLink->OnClick = [this](TObject* sender) { chkLinkClick(sender); };
    btnMakeEqual = PlaceButton("btnMakeEqual", "Make Equal", 120, 152, mrNone, false, false);
    btnMakeEqual->SetWidth(110);
    btnMakeEqual->OnClick = [this](TObject* sender) { btnMakeEqualClick(sender); };
    PlaceOKCancel(232, 186, 324, 186);
}

void TfrmDlgRGB::BeforeDestruction() {
    for (QSliderRec& s : Sliders)
        Slider_Done(s);
    TFormDialog::BeforeDestruction();
}

// Records where all three sliders stand now; later moves are measured from here, so the
// differences between these values are the offsets that linking keeps.
void TfrmDlgRGB::TakeReferences() {
    for (int i = 0; i < 3; ++i)
        Refs[i] = Slider_GetFloat(Sliders[i]);
}

void TfrmDlgRGB::chkLinkClick(TObject*) {
    Linked = chkLink->Checked();
    if (Linked)
        TakeReferences();
}

void TfrmDlgRGB::Moved(int index) {
    Slider_OnChange(Sliders[index]);
    // The guard is entered only when linked, and SafeEnter giving true means an update is already
    // under way. A follower's own change therefore ends here, after its slider has been refreshed.
    if (!Linked || SafeEnter(Guard))
        return;
    const double delta = Slider_GetFloat(Sliders[index]) - Refs[index];
    // Targets come from the references, not from the current positions, so repeated moves do not
    // add up errors. With references 10, 20 and 30, red moved to 15 gives a delta of 5 and puts
    // green at 25 and blue at 35.
    for (int i = 0; i < 3; ++i)
        if (i != index)
            Slider_SetValue(Sliders[i], Refs[i] + delta);
    SafeLeave(Guard);
}

void TfrmDlgRGB::btnMakeEqualClick(TObject*) {
    // Holding the guard keeps Moved from shifting red while green and blue are being set.
    if (SafeEnter(Guard))
        return;
    const double red = Slider_GetFloat(Sliders[0]);
    Slider_SetValue(Sliders[1], red);
    Slider_SetValue(Sliders[2], red);
    // The references are now equal, so linked moves from here on keep the three values together.
    TakeReferences();
    SafeLeave(Guard);
}

bool DlgRGB(QDlgData& data) {
    return ShowMonitoredDialog<TfrmDlgRGB>(
        "wDlgRGB.DlgRGB",
        [&](TfrmDlgRGB& form) {
            form.SetCaption(data.Caption);
            TScrollBar** bars[3] = {&form.scrRed, &form.scrGreen, &form.scrBlue};
            TEdit* edits[3] = {form.edRed, form.edGreen, form.edBlue};
            for (int i = 0; i < 3; ++i) {
                Slider_Init(form.Sliders[i], *bars[i], edits[i]);
                *bars[i] = form.Sliders[i].Bar;
                Slider_Prepare(form.Sliders[i], data.Min, data.Max, data.SmallStep, data.LargeStep,
                               data.Decimals);
            }
            SafeInit(form.Guard);
            // Linking stays off while the starting values are loaded; otherwise setting one slider
            // would shift the others.
            form.Linked = false;
            form.GroupBox1->SetCaption(data.Label1);
            Slider_SetValue(form.Sliders[0], data.Value1);
            Slider_SetValue(form.Sliders[1], data.Value2);
            Slider_SetValue(form.Sliders[2], data.Value3);
            // This comes last because chkLinkClick, run when the box becomes checked, takes the
            // references from the values just loaded.
            form.chkLink->SetChecked(g_link);
        },
        [&](TfrmDlgRGB& form) {
            data.Value1 = Slider_GetFloat(form.Sliders[0]);
            data.Value2 = Slider_GetFloat(form.Sliders[1]);
            data.Value3 = Slider_GetFloat(form.Sliders[2]);
            g_link = form.chkLink->Checked();
        });
}

} // namespace framemill
