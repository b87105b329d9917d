/*
 * Runs four small modal dialogs that ask for an effects range, a repeat count, a silence length
 * and a position to go to. Each form class only lays out its controls; the matching Dlg function
 * gives them meaning. It hands RunDialog two callbacks, one that fills the form from the caller's
 * variables and one that reads the edits back into them. Range and position are shown as frames or
 * as time, depending on the video unit preference, and the same unit must be used for filling and
 * for reading back.
 */
#include "converter/app/dialogs/wRange.h"

#include "converter/app/dialogs/DialogUtils.h"

#include <algorithm>
#include <cmath>

#include "converter/app/model/AppHooks.h"
#include "converter/app/model/CommonProcs.h"
#include "converter/app/windows/CtlHelpers.h"
#include "converter/engine/base/miscprocs.h"
#include "converter/engine/ui/CtlPopup.h"
#include "converter/engine/ui/VCLUtils.h"

namespace framemill {

VCL_DEFINE_CLASS(TfrmOpticRange, TFormDialog)
VCL_DEFINE_CLASS(TfrmDuplicate, TFormDialog)
VCL_DEFINE_CLASS(TfrmEditSilence, TFormDialog)
VCL_DEFINE_CLASS(TfrmGoto, TFormDialog)

namespace {

constexpr LONG kTimeUnit = 1;
// Minutes, seconds and milliseconds always shown.
constexpr int kTimeFlags = 2 | 4 | 8;

// A popup menu of the texts; the chosen index or -1.
int Choose(std::initializer_list<const char*> items) {
    // Each item gets its index in the list as its id, and after the loop i equals the number of
    // items. A result outside 0 to i - 1 is turned into -1, so callers need only test for a value
    // of 0 or more.
    std::string description;
    LONG i = 0;
    for (const char* item : items)
        PopupAddItem(description, item, i++);
    const LONG chosen = PopupDisplay(-1, -1, description);
    return chosen >= 0 && chosen < i ? static_cast<int>(chosen) : -1;
}

// Runs a dialog form in a catching monitored block; an error inside gives
// false and its box after the form is gone.
template <class F, class Prepare, class Accept> bool RunDialog(const char* trace, Prepare&& p, Accept&& a) {
    // The result is saved first because the error box may only come up once the form is gone, and
    // it must not alter what the caller gets.
    const bool ok = ShowMonitoredDialog<F>(trace, p, a);
    ShowPendingError();
    return ok;
}

} // namespace

TfrmOpticRange::TfrmOpticRange(TComponent* owner) : TFormDialog(owner) {
    SetName("frmOpticRange");
    SetClientSize(420, 214);
    // Both boxes have the same inner layout, so one lambda builds them. The control pointers are
    // passed by reference, which lets it set the members of the form directly. With a height of
    // 80, tops of 8 and 94 leave a gap of 6 between the boxes.
    auto group = [&](const char* name, const char* caption, int top, TEdit*& edit, TButton*& button,
                     TCheckBox*& check, const char* editName, const char* buttonName, const char* checkName) {
        auto* box = Place<TGroupBox>(this, name, 8, top, 404, 80, caption);
        edit = Place<TEdit>(box, editName, 10, 22, 180, 22);
        button = Place<TButton>(box, buttonName, 198, 21, 96, 24, "Get Value...");
        check = Place<TCheckBox>(box, checkName, 10, 52, 384, 20, "Adjust position when files are inserted or deleted");
        return box;
    };
    boxStart = group("boxStart", "Starting Position", 8, edStart, btnStart, chkFlexStart, "edStart", "btnStart",
                     "chkFlexStart");
    boxEnd = group("boxEnd", "Ending Position", 94, edEnd, btnEnd, chkFlexEnd, "edEnd", "btnEnd", "chkFlexEnd");
    PlaceOKCancel(144, 180, 236, 180);
    btnHelp = PlaceButton("btnHelp", "Help", 328, 180, 0, false, false);
}

bool DlgOpticRange(QOpticRangeData& data) {
    // Any preference other than time is treated as unit 0, frames. The unit is read once, so
    // filling, the Get Value menus and reading back agree.
    const LONG unit = Prefs().videoUnit == kTimeUnit ? kTimeUnit : 0;
    return RunDialog<TfrmOpticRange>(
        "woptrange.DlgOpticRange",
        [&](TfrmOpticRange& f) {
            f.SetCaption("Video Effects Range");
            PosToEdit(f.edStart, unit, true, data.start);
            PosToEdit(f.edEnd, unit, true, data.end);
            f.chkFlexStart->SetChecked(data.adjustStart != 0);
            f.chkFlexEnd->SetChecked(data.adjustEnd != 0);
            // The handler refers to the form and to the caller's data, which is valid because it
            // can only run while the dialog is up inside this call. It changes just the text of
            // the edit; data itself is written by the second callback.
            f.btnStart->OnClick = [&, unit](TObject*) {
                const int i = Choose({"First Frame", "Current Frame", "Start of selected file(s)"});
                // A dismissed menu gives -1 and leaves the typed text as it is. The order of the
                // values below must match the order of the menu items.
                if (i >= 0)
                    PosToEdit(f.edStart, unit, true,
                              i == 0 ? data.firstValue : i == 1 ? data.current : data.selectionStart);
            };
            f.btnEnd->OnClick = [&, unit](TObject*) {
                const int i = Choose({"Maximum Value", "Current frame", "End of selected file(s)"});
                if (i >= 0)
                    PosToEdit(f.edEnd, unit, true,
                              i == 0 ? data.maximumValue : i == 1 ? data.current : data.selectionEnd);
            };
            f.btnHelp->OnClick = [](TObject*) { AppHooks().Help(39); };
        },
        [&](TfrmOpticRange& f) {
            data.start = EditToPos(f.edStart, unit, true, data.start);
            data.end = EditToPos(f.edEnd, unit, true, data.end);
            // A checked box is stored as -1, not 1, while any nonzero value is shown as checked
            // when the form is filled.
            data.adjustStart = f.chkFlexStart->Checked() ? -1 : 0;
            data.adjustEnd = f.chkFlexEnd->Checked() ? -1 : 0;
        });
}

TfrmDuplicate::TfrmDuplicate(TComponent* owner) : TFormDialog(owner) {
    SetName("frmDuplicate");
    SetClientSize(300, 110);
    GroupBox1 = Place<TGroupBox>(this, "GroupBox1", 8, 8, 186, 94, "Repeat");
    edValue = Place<TEdit>(GroupBox1, "edValue", 12, 24, 100, 22);
    labMax = Place<TLabel>(GroupBox1, "labMax", 12, 58, 166, 16);
    PlaceOKCancel(206, 14, 206, 52);
}

// The count is forced into range without a message: with a maximum of 5, typing 9 gives 5 and
// typing 0 gives 1. The upper bound is raised to at least 1 because std::clamp is undefined when
// its upper bound lies below the lower one, as it would with a maximum of 0.
bool DlgDuplicate(LONG& count, LONG maximum) {
    return RunDialog<TfrmDuplicate>(
        "wDuplicate.DlgDuplicate",
        [&](TfrmDuplicate& f) {
            f.SetCaption("Paste/Duplicate");
            TEdit_SetInt(f.edValue, count);
            f.labMax->SetCaption("(max. " + std::to_string(maximum) + " times)");
        },
        [&](TfrmDuplicate& f) { count = std::clamp<LONG>(TEdit_GetInt(f.edValue, 1), 1, std::max<LONG>(1, maximum)); });
}

TfrmEditSilence::TfrmEditSilence(TComponent* owner) : TFormDialog(owner) {
    SetName("frmEditSilence");
    SetClientSize(300, 110);
    boxEdit = Place<TGroupBox>(this, "boxEdit", 8, 8, 186, 94, "Enter length");
    edValue = Place<TEdit>(boxEdit, "edValue", 12, 30, 160, 22);
    PlaceOKCancel(206, 8, 206, 40);
    btnHelp = PlaceButton("btnHelp", "Help", 206, 72, 0, false, false);
}

// The length is handled as time whatever the video unit preference says. Filling and reading back
// both pass false where the position dialogs pass true, and the two calls must stay alike.
bool DlgEditSilence(double& seconds) {
    return RunDialog<TfrmEditSilence>(
        "wSilence.DlgEditSilence",
        [&](TfrmEditSilence& f) {
            f.SetCaption("Silence");
            f.boxEdit->SetCaption("Enter length");
            PosToEdit(f.edValue, kTimeUnit, false, seconds);
            f.btnHelp->OnClick = [](TObject*) { AppHooks().Help(57); };
        },
        [&](TfrmEditSilence& f) { seconds = EditToPos(f.edValue, kTimeUnit, false, seconds); });
}

TfrmGoto::TfrmGoto(TComponent* owner) : TFormDialog(owner) {
    SetName("frmGoto");
    SetClientSize(380, 110);
    boxEdit = Place<TGroupBox>(this, "boxEdit", 8, 8, 270, 94);
    edPos = Place<TEdit>(boxEdit, "edPos", 12, 26, 180, 22);
    labMaxVal = Place<TLabel>(boxEdit, "labMaxVal", 12, 60, 250, 16);
    PlaceOKCancel(288, 8, 288, 40);
    btnHelp = PlaceButton("btnHelp", "Help", 288, 72, 0, false, false);
}

// The meaning of position on return depends on relative: a plain entry gives the position itself,
// a signed one gives an offset that the caller has to apply. Typing -5 in frames returns -5 with
// relative set.
bool DlgGotoFrame(double& position, bool& relative, double maximum) {
    const LONG unit = Prefs().videoUnit == kTimeUnit ? kTimeUnit : 0;
    return RunDialog<TfrmGoto>(
        "wGoto.DlgGotoFrame",
        [&](TfrmGoto& f) {
            f.SetCaption("Change Position");
            // The caption is set here and not in the constructor because it names the unit, which
            // is known only when the dialog is opened.
            std::string unitText;
            UnitText(unit, true, unitText);
            f.boxEdit->SetCaption("Enter new position " + unitText);
            PosToEdit(f.edPos, unit, true, position);
            // Frames are shown counted from 1, so a 0-based maximum of 99 reads as 100 and a
            // maximum of -1 as 0. Clamping, and using 0 for a value that is not finite, keeps the
            // cast to an integer below well defined. The time text uses the maximum without this
            // shift.
            const double last = std::isfinite(maximum) ? std::clamp(std::trunc(maximum + 1), 0.0, 2e9) : 0;
            f.labMaxVal->SetCaption(unit == kTimeUnit
                                        ? "(maximum time is " + SecToStr(kTimeFlags, maximum) + ")"
                                        : "(last frame is " + std::to_string(static_cast<long long>(last)) + ")");
            f.btnHelp->OnClick = [](TObject*) { AppHooks().Help(78); };
        },
        [&](TfrmGoto& f) {
            const std::string text = TrimmedText(f.edPos->Text());
            // The empty test must come first, since text[0] is looked at only if there is a
            // character. Blanks before the sign have already been trimmed.
            relative = !text.empty() && (text[0] == '+' || text[0] == '-');
            if (!relative) {
                position = EditToPos(f.edPos, unit, true, position);
                // Leaves only this callback; the result of the dialog still comes from RunDialog.
                return;
            }
            // A relative value: the number as typed (no 1-based shift), or a
            // signed time.
            const double sign = text[0] == '-' ? -1 : 1;
            // The sign is cut off and multiplied back in later, so the parsers see a plain number
            // or time. Trimming again allows a blank after the sign: "- 12" is read as 12 and
            // becomes -12.
            const std::string rest = TrimmedText(text.substr(1));
            if (unit == kTimeUnit) {
                const double t = StrToSec(rest, kUnsetMarkFloat);
                if (t != kUnsetMarkFloat)
                    position = sign * t;
            } else {
                const LONG n = StrToIntDef(rest, kUnsetMark);
                if (n != kUnsetMark)
                    position = sign * n;
            }
        });
}

} // namespace framemill
