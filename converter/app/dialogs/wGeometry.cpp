/*
 * Lets the user edit the scaling, cropping and rotation of a QOutSet in three modal dialogs. Each
 * dialog function works on the copy that EditOutSetCopy hands it and gives ShowDialogForm one
 * callback to fill the form and one to read it back. In the scaling and cropping dialogs a read
 * step parses and clamps the controls into the copy, a write step shows the result, and an apply
 * step runs both under a guard so that events raised by its own writes do not start it again. Crop
 * margins are limited by the scaled size, so they depend on what the scaling dialog stored.
 */
#include "converter/app/dialogs/wGeometry.h"

#include "converter/app/dialogs/DialogUtils.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "converter/app/model/AppHooks.h"
#include "converter/app/model/CommonProcs.h"
#include "converter/app/windows/CtlHelpers.h"
#include "converter/engine/base/ValueList.h"
#include "converter/engine/base/miscprocs.h"
#include "converter/engine/ui/VCLUtils.h"

namespace framemill {

VCL_DEFINE_CLASS(TfrmRescale, TFormDialog)
VCL_DEFINE_CLASS(TfrmCrop, TFormDialog)
VCL_DEFINE_CLASS(TfrmRotate, TFormDialog)

namespace {

// The smallest output side, and also the least that cropping must leave of the picture in each
// direction.
constexpr LONG kMinSide = 4;
constexpr LONG kMaxSide = 4096;
constexpr LONG kMaxDivisor = 256;

// Rounds to the nearest integer, halves to the even one.
LONG RoundEven(double v) {
    // Converting a NaN or an infinity to an integer is undefined, so these become 0 here.
    if (!std::isfinite(v))
        return 0;
    // The clamp keeps the value within the range of a 32-bit LONG before the cast. With the
    // default rounding mode 2.5 becomes 2 and 3.5 becomes 4.
    return static_cast<LONG>(std::nearbyint(std::clamp(v, -2e9, 2e9)));
}

// --- Rescale -------------------------------------------------------------

struct RescaleState {
    // Points at the copy being edited, which belongs to EditOutSetCopy's callback and outlives
    // this state.
    QOutSet* data = nullptr;
    TfrmRescale* form = nullptr;
    QSafeRec guard;
    // Width divided by height, as typed or as worked out from the sides. After the cut to the
    // divisor the real sides may differ from it a little.
    double ratio = 4.0 / 3.0;
    // Filled and freed by DlgRescale; the code here only looks rows up in it.
    QVList modes;
};

// Names the control that drives a recalculation. Height makes the width follow, while Width and
// Ratio both make the height follow.
enum class Edited { Width, Height, Ratio };

// Column 1 holds the mode's value and column 0 its text. A value that is not in the list shows the
// text of the first row, but the stored value is not changed by that.
std::string ModeText(const QVList& modes, LONG value) {
    LONG row = VList_FindInt(modes, 1, value, 0);
    if (row < 0 || row >= VList_GetCount(modes))
        row = 0;
    return VList_GetStr(modes, row, 0, "");
}

// Shows the copy and the ratio in the controls. Setting a check box can raise its OnClick, so
// callers hold the guard around this call.
void RescaleWrite(RescaleState& s) {
    TfrmRescale& f = *s.form;
    QOutSet& d = *s.data;
    TEdit_SetFloat(f.edRatio, s.ratio, 3);
    TEdit_SetInt(f.edWidth, d.scaleWidth);
    TEdit_SetInt(f.edHeight, d.scaleHeight);
    TEdit_SetInt(f.edDivBy, d.divBy);
    f.edSmaller->SetText(ModeText(s.modes, d.smallMode));
    f.edLarger->SetText(ModeText(s.modes, d.largeMode));
    f.chkAutoRes->SetChecked(d.autoRes != 0);
    f.chkAspect->SetChecked(RescaleFixedAspect());
    // Only 1 selects resampling; any other stored value shows as Resize.
    f.radResample->SetChecked(d.scaleMethod == 1);
    f.radResize->SetChecked(d.scaleMethod != 1);
    f.panBorderColor->SetColor(static_cast<TColor>(d.borderColor));
}

// Steps 1 to 6 of reading the controls.
void RescaleRead(RescaleState& s) {
    TfrmRescale& f = *s.form;
    QOutSet& d = *s.data;
    d.autoRes = f.chkAutoRes->Checked() ? -1 : 0;
    // In automatic mode the source size replaces whatever stands in the size boxes. Otherwise
    // unreadable text keeps the side already stored.
    if (d.autoRes) {
        d.scaleWidth = d.srcWidth;
        d.scaleHeight = d.srcHeight;
    } else {
        d.scaleWidth = TEdit_GetInt(f.edWidth, d.scaleWidth);
        d.scaleHeight = TEdit_GetInt(f.edHeight, d.scaleHeight);
    }
    // This has to come before the ratio is worked out: a height of at least 4 rules out a division
    // by zero there.
    d.scaleWidth = std::clamp<LONG>(LONG{d.scaleWidth}, kMinSide, kMaxSide);
    d.scaleHeight = std::clamp<LONG>(LONG{d.scaleHeight}, kMinSide, kMaxSide);
    d.scaleMethod = f.radResample->Checked() ? 1 : 0;
    // The marker is passed as the fallback so that unreadable text can be told from a typed
    // number. In that case the ratio comes from the sides, so 640 x 480 gives 1.333.
    const double typed = TEdit_GetFloat(f.edRatio, kUnsetMarkFloat);
    if (typed == kUnsetMarkFloat || !std::isfinite(typed))
        s.ratio = static_cast<double>(d.scaleWidth) / d.scaleHeight;
    else
        s.ratio = std::clamp(typed, 1.0 / 1024, 1024.0);
    // Unreadable text, 0 and negative numbers all end as 1, which leaves the sides uncut and keeps
    // the divisor usable.
    d.divBy = std::clamp<LONG>(TEdit_GetInt(f.edDivBy, 1), 1, kMaxDivisor);
    RescaleFixedAspect() = f.chkAspect->Checked();
    d.borderColor = static_cast<LONG>(f.panBorderColor->Color());
}

// A side cut down to a multiple of the divisor, never below the divisor
// itself (a size of 0 would fail the run later).
LONG CutToDivisor(LONG side, LONG divisor) {
    // With a divisor of 16, a side of 540 becomes 528, while a side of 4 would be cut to 0 and is
    // raised to 16.
    return std::max(DivisibleInt(side, divisor), divisor);
}

// Reads the controls, derives the dependent side, cuts both sides to the divisor and shows the
// result. The cut comes last, since a side derived after it might not be a multiple. For a width
// of 720, a ratio of 1.333 and a divisor of 16, the height is 540.1, rounded to 540 and cut to
// 528, and the width stays 720.
void RescaleApply(RescaleState& s, Edited edited) {
    // A true result means that an apply or the first fill is already running. The entry is still
    // undone with SafeLeave so that enters and leaves stay paired.
    if (SafeEnter(s.guard)) {
        SafeLeave(s.guard);
        return;
    }
    try {
        QOutSet& d = *s.data;
        RescaleRead(s);
        // Automatic mode takes both sides from the source, so neither may be derived from the
        // other.
        if (RescaleFixedAspect() && !d.autoRes) {
            if (edited == Edited::Height)
                d.scaleWidth = std::clamp<LONG>(RoundEven(d.scaleHeight * s.ratio), kMinSide, kMaxSide);
            else
                d.scaleHeight = std::clamp<LONG>(RoundEven(d.scaleWidth / s.ratio), kMinSide, kMaxSide);
        }
        d.divBy = std::clamp<LONG>(TEdit_GetInt(s.form->edDivBy, 1), 1, kMaxDivisor);
        d.scaleWidth = CutToDivisor(d.scaleWidth, d.divBy);
        d.scaleHeight = CutToDivisor(d.scaleHeight, d.divBy);
        RescaleWrite(s);
    } catch (...) {
        // If the guard stayed held after an exception, later calls would return at the check above
        // and the dialog would stop reacting.
        SafeLeave(s.guard);
        throw;
    }
    SafeLeave(s.guard);
}

// Disables the size, aspect and divisor controls while Automatic is checked. It goes by the check
// box and not by the stored flag, so it can run before the controls are read.
void RescaleAutoRule(RescaleState& s) {
    TfrmRescale& f = *s.form;
    const bool manual = !f.chkAutoRes->Checked();
    for (TControl* c : {static_cast<TControl*>(f.edWidth), static_cast<TControl*>(f.edHeight),
                        static_cast<TControl*>(f.btnSelRes), static_cast<TControl*>(f.chkAspect),
                        static_cast<TControl*>(f.edRatio), static_cast<TControl*>(f.edDivBy)})
        TWinControl_Enable(c, manual);
    // The labels of this box are not kept as members, so they are found by walking its children;
    // other kinds of control are passed over.
    for (int i = 0; i < f.boxResolution->ControlCount(); ++i)
        if (auto* label = As<TLabel>(f.boxResolution->Controls(i)))
            label->SetEnabled(manual);
}

} // namespace

// One value shared for the life of the process, starting as true and not part of QOutSet.
// RescaleRead writes it during each apply, so a change to the check box outlives a Cancel.
bool& RescaleFixedAspect() {
    static bool fixed = true;
    return fixed;
}

// Uses the same codes that DlgRotate stores: 1 is a turn to the right, 2 upside down and 3 a turn
// to the left. Any other code gives an empty text.
std::string RotationText(LONG code) {
    switch (code) {
    case 0:
        return "No Rotation";
    case 1:
        return "90 degrees";
    case 2:
        return "180 degrees";
    case 3:
        return "-90 degrees";
    default:
        return "";
    }
}

// The margins are listed as left, top, right, bottom, and 18 is the length limit handed to
// CutWithElipsis. Margins of 10, 20, 10 and 20 make "10, 20, 10, 20", which is 14 characters. One
// nonzero margin is enough to list all four.
std::string CropText(const QOutSet& d) {
    if (d.cropLeft == 0 && d.cropRight == 0 && d.cropTop == 0 && d.cropBottom == 0)
        return "No Cropping";
    return CutWithElipsis(std::to_string(d.cropLeft) + ", " + std::to_string(d.cropTop) + ", " +
                              std::to_string(d.cropRight) + ", " + std::to_string(d.cropBottom),
                          18);
}

// Builds the controls only; values and handlers are attached by DlgRescale. Controls that are
// needed later are kept as members, the rest are reached through their parent or not at all.
TfrmRescale::TfrmRescale(TComponent* owner) : TFormDialog(owner) {
    SetName("frmRescale");
    SetClientSize(360, 300);
    PageControl1 = Place<TPageControl>(this, "PageControl1", 8, 8, 344, 244);
    // The sheets get no size of their own, as the page control lays them out. Their order matters:
    // Advanced must be page 1 for the Help button to open the matching topic.
    tabBasic = Place<TTabSheet>(PageControl1, "tabBasic", 0, 0, 0, 0, "Basic");
    tabBasic->SetPageControl(PageControl1);
    tabAdvanced = Place<TTabSheet>(PageControl1, "tabAdvanced", 0, 0, 0, 0, "Advanced");
    tabAdvanced->SetPageControl(PageControl1);

    boxResolution = Place<TGroupBox>(tabBasic, "boxResolution", 6, 6, 324, 144, "Output Resolution");
    chkAutoRes = Place<TCheckBox>(boxResolution, "chkAutoRes", 10, 20, 120, 20, "Automatic");
    Place<TLabel>(boxResolution, "labWidth", 10, 48, 50, 16, "&Width");
    edWidth = Place<TEdit>(boxResolution, "edWidth", 60, 44, 60, 22);
    Place<TLabel>(boxResolution, "labHeight", 132, 48, 50, 16, "&Height");
    edHeight = Place<TEdit>(boxResolution, "edHeight", 186, 44, 60, 22);
    btnSelRes = Place<TButton>(boxResolution, "btnSelRes", 252, 43, 64, 24, "Select...");
    chkAspect = Place<TCheckBox>(boxResolution, "chkAspect", 10, 78, 170, 20, "Use &fixed aspect ratio:");
    edRatio = Place<TEdit>(boxResolution, "edRatio", 186, 76, 60, 22);
    Place<TLabel>(boxResolution, "labDivBy", 10, 112, 174, 16, "Make resolution divisible by:");
    edDivBy = Place<TEdit>(boxResolution, "edDivBy", 186, 108, 60, 22);

    // The two radio buttons share this group box as parent, which is what makes them exclude each
    // other.
    auto* method = Place<TGroupBox>(tabBasic, "boxMethod", 6, 156, 324, 54, "Scaling Method");
    radResample = Place<TRadioButton>(method, "radResample", 10, 22, 176, 20, "Resample (high quality)");
    radResize = Place<TRadioButton>(method, "radResize", 190, 22, 130, 20, "Resize (high speed)");

    auto* modes = Place<TGroupBox>(tabAdvanced, "boxMode", 6, 6, 324, 140, "Scaling Mode");
    Place<TLabel>(modes, "labSmaller", 10, 26, 90, 16, "Small images");
    edSmaller = Place<TEdit>(modes, "edSmaller", 100, 22, 144, 22);
    btnSelSmaller = Place<TButton>(modes, "btnSelSmaller", 250, 21, 64, 24, "Select...");
    Place<TLabel>(modes, "labLarger", 10, 58, 90, 16, "Large images");
    edLarger = Place<TEdit>(modes, "edLarger", 100, 54, 144, 22);
    btnSelLarger = Place<TButton>(modes, "btnSelLarger", 250, 53, 64, 24, "Select...");
    Place<TLabel>(modes, "labBorderColor", 10, 98, 220, 16, "Border color (click box to change)");
    panBorderColor = Place<TPanel>(modes, "panBorderColor", 250, 92, 64, 28);
    panBorderColor->SetBevelOuter(bvLowered);

    PlaceOKCancel(84, 262, 176, 262);
    btnHelp = PlaceButton("btnHelp", "Help", 268, 262, 0, false, false);
}

// Returns what EditOutSetCopy reports for the edit. The mode list lives here, outside the
// callback, and is freed after the dialog has closed whether it was accepted or cancelled.
bool DlgRescale(QOutSet& settings) {
    // The modes are made outside the dialog's monitored block, whose error
    // would free what it allocated.
    QVList modes;
    VListPopulateScaleModes(modes);
    const bool ok = EditOutSetCopy("wrescale.DlgRescale", settings, [&modes](QOutSet& copy) {
        QOutSet* data = &copy;
        // The handlers set below refer to this state. It stays alive long enough because
        // ShowDialogForm returns only after the dialog is done.
        RescaleState s;
        s.data = data;
        s.modes = modes;
        return ShowDialogForm<TfrmRescale>(
            [&](TfrmRescale& f) {
                s.form = &f;
                // Held during the first fill so that check box events raised by RescaleWrite do
                // nothing while the form is half set up.
                SafeEnter(s.guard);
                f.SetCaption("Video Size Settings");
                f.PageControl1->SetActivePageIndex(0);
                // Must be set before RescaleWrite, which shows it. A stored height of 0 or less
                // falls back to 4:3 instead of dividing by it.
                s.ratio = data->scaleHeight > 0 ? static_cast<double>(data->scaleWidth) / data->scaleHeight
                                                : 4.0 / 3.0;
                f.edSmaller->SetReadOnly(true);
                f.edLarger->SetReadOnly(true);
                RescaleWrite(s);
                SafeLeave(s.guard);
                RescaleAutoRule(s);
                // Runs once before any input, so stored sizes that break the limits or the divisor
                // are already corrected when the dialog appears.
                RescaleApply(s, Edited::Width);

                // The boxes are applied on leaving them and not on each key. Otherwise the 1 typed
                // on the way to 1024 would at once be raised to the minimum of 4.
                f.edWidth->OnExit = [&](TObject*) { RescaleApply(s, Edited::Width); };
                f.edDivBy->OnExit = [&](TObject*) { RescaleApply(s, Edited::Width); };
                f.edSmaller->OnExit = [&](TObject*) { RescaleApply(s, Edited::Width); };
                f.edLarger->OnExit = [&](TObject*) { RescaleApply(s, Edited::Width); };
                f.edHeight->OnExit = [&](TObject*) { RescaleApply(s, Edited::Height); };
                f.edRatio->OnExit = [&](TObject*) { RescaleApply(s, Edited::Ratio); };
                // RescaleWrite sets this box too, so the handler acts only when the guard is free.
                // Checking the box makes the height follow the present width.
                f.chkAspect->OnClick = [&](TObject*) {
                    if (SafeIsFree(s.guard))
                        RescaleApply(s, Edited::Ratio);
                };
                f.chkAutoRes->OnClick = [&](TObject*) {
                    if (SafeIsFree(s.guard)) {
                        RescaleAutoRule(s);
                        RescaleApply(s, Edited::Width);
                    }
                };
                // The choice is put into the controls and not into the copy, because RescaleApply
                // reads the controls first and would overwrite the copy. A negative row means that
                // nothing was chosen.
                f.btnSelRes->OnClick = [&](TObject*) {
                    QVList presets;
                    VListPopulateResolutions(presets);
                    const LONG row = ChooseRow(presets);
                    if (row >= 0) {
                        const LONG w = VList_GetInt(presets, row, 1, data->scaleWidth);
                        const LONG h = VList_GetInt(presets, row, 2, data->scaleHeight);
                        TEdit_SetInt(f.edWidth, w);
                        TEdit_SetInt(f.edHeight, h);
                        // The ratio has to change with the sides. With 1280 x 720 chosen and an
                        // old ratio of 1.333 left in the box, a fixed aspect would turn the height
                        // into 960.
                        TEdit_SetFloat(f.edRatio, h > 0 ? static_cast<double>(w) / h : 1.0, 3);
                        RescaleApply(s, Edited::Width);
                    }
                    VList_Free(presets);
                };
                // The member pointer lets both buttons share this code. It stores the mode at once
                // because the mode boxes are read-only text that RescaleRead does not look at. The
                // handlers below take copies of it, since this local is gone once the form has
                // been set up.
                auto chooseMode = [&](LONG QOutSet::*field) {
                    const LONG row = ChooseRow(s.modes);
                    if (row >= 0) {
                        data->*field = VList_GetInt(s.modes, row, 1, 0);
                        f.edSmaller->SetText(ModeText(s.modes, data->smallMode));
                        f.edLarger->SetText(ModeText(s.modes, data->largeMode));
                    }
                };
                f.btnSelSmaller->OnClick = [chooseMode](TObject*) { chooseMode(&QOutSet::smallMode); };
                f.btnSelLarger->OnClick = [chooseMode](TObject*) { chooseMode(&QOutSet::largeMode); };
                // Only the panel changes here; the colour reaches the copy when RescaleRead next
                // takes it from the panel.
                f.panBorderColor->OnClick = [&](TObject*) {
                    f.panBorderColor->SetColor(static_cast<TColor>(
                        PickColor(static_cast<COLORREF>(f.panBorderColor->Color()))));
                };
                f.btnHelp->OnClick = [&](TObject*) {
                    AppHooks().Help(f.PageControl1->ActivePageIndex() == 1 ? 20 : 19);
                };
            },
            [&](TfrmRescale&) { RescaleRead(s); });
    });
    VList_Free(modes);
    return ok;
}

// --- Crop ----------------------------------------------------------------

namespace {

// Ties the form to the copy being edited. The guard has the same role as in the scaling dialog.
struct CropState {
    QOutSet* data = nullptr;
    TfrmCrop* form = nullptr;
    QSafeRec guard;
};

// Shows the margins and what they leave. Width, height and ratio are worked out afresh and not
// stored: a picture 640 wide with margins of 10 and 20 shows 610.
void CropWrite(CropState& s) {
    TfrmCrop& f = *s.form;
    QOutSet& d = *s.data;
    TEdit_SetInt(f.edLeft, d.cropLeft);
    TEdit_SetInt(f.edTop, d.cropTop);
    TEdit_SetInt(f.edRight, d.cropRight);
    TEdit_SetInt(f.edBottom, d.cropBottom);
    const LONG w = d.scaleWidth - d.cropLeft - d.cropRight;
    const LONG h = d.scaleHeight - d.cropTop - d.cropBottom;
    TEdit_SetInt(f.edWidth, w);
    TEdit_SetInt(f.edHeight, h);
    // With no height left the ratio shows as 0, which avoids the division.
    TEdit_SetFloat(f.edRatio, h > 0 ? static_cast<double>(w) / h : 0, 3);
    f.chkResize->SetChecked(d.cropResizeBack != 0);
}

// Steps 1 to 3: the margins read and kept inside the picture.
void CropRead(CropState& s) {
    TfrmCrop& f = *s.form;
    QOutSet& d = *s.data;
    const LONG width = d.scaleWidth, height = d.scaleHeight;
    // The left margin is limited first and the right one gets what remains: in a width of 640, a
    // left of 600 allows a right of at most 36. The inner max keeps the upper bound from falling
    // below 0 for pictures narrower than 4, since std::clamp needs ordered bounds.
    d.cropLeft = std::clamp<LONG>(TEdit_GetInt(f.edLeft, 0), 0, std::max<LONG>(width - kMinSide, 0));
    d.cropRight =
        std::clamp<LONG>(TEdit_GetInt(f.edRight, 0), 0, std::max<LONG>(width - d.cropLeft - kMinSide, 0));
    d.cropTop = std::clamp<LONG>(TEdit_GetInt(f.edTop, 0), 0, std::max<LONG>(height - kMinSide, 0));
    d.cropBottom =
        std::clamp<LONG>(TEdit_GetInt(f.edBottom, 0), 0, std::max<LONG>(height - d.cropTop - kMinSide, 0));
    d.cropResizeBack = f.chkResize->Checked() ? -1 : 0;
}

// Reads and corrects the margins, shows them, then marks the remaining area on the preview. The
// rectangle is made from the corrected margins, so it cannot turn inside out.
void CropApply(CropState& s) {
    if (SafeEnter(s.guard)) {
        SafeLeave(s.guard);
        return;
    }
    try {
        CropRead(s);
        CropWrite(s);
        TfrmCrop& f = *s.form;
        const QOutSet& d = *s.data;
        // Converts picture pixels to preview pixels. At a scale of 0.5, margins of 10 and 20 in a
        // width of 640 put the rectangle's edges at 5 and 310.
        const double k = f.preview.Scale;
        RECT r{RoundEven(d.cropLeft * k), RoundEven(d.cropTop * k), RoundEven((d.scaleWidth - d.cropRight) * k),
               RoundEven((d.scaleHeight - d.cropBottom) * k)};
        // Without a display there is nothing to draw on, but the margins have been read and
        // corrected all the same.
        if (f.preview.Display) {
            Display_DrawFocusRect(f.preview.Display, r, true, 1);
            f.lastRect = r;
        }
    } catch (...) {
        SafeLeave(s.guard);
        throw;
    }
    SafeLeave(s.guard);
}

} // namespace

TfrmCrop::TfrmCrop(TComponent* owner) : TFormDialog(owner) {
    SetName("frmCrop");
    SetClientSize(560, 300);
    panView = Place<TPanel>(this, "panView", 8, 8, 320, 240);
    panView->SetBevelOuter(bvLowered);
    auto* box = Place<TGroupBox>(this, "boxMargins", 338, 8, 214, 240, "Margins (in pixels)");
    // Places a label and its edit box 46 pixels to the right. The label's name drops the first two
    // letters of the edit's name, so edLeft gives labLeft; names passed in need that prefix.
    auto edit = [&](const char* name, const char* caption, int left, int top) {
        Place<TLabel>(box, (std::string("lab") + (name + 2)).c_str(), left, top + 4, 44, 16, caption);
        return Place<TEdit>(box, name, left + 46, top, 48, 22);
    };
    edLeft = edit("edLeft", "Left", 8, 22);
    edTop = edit("edTop", "Top", 110, 22);
    edRight = edit("edRight", "Right", 8, 52);
    edBottom = edit("edBottom", "Bottom", 110, 52);
    edWidth = edit("edWidth", "Width", 8, 92);
    edHeight = edit("edHeight", "Height", 110, 92);
    edRatio = edit("edRatio", "Ratio", 8, 122);
    // These three only show results of the margins, and CropRead does not read them.
    for (TEdit* e : {edWidth, edHeight, edRatio})
        e->SetReadOnly(true);
    chkResize = Place<TCheckBox>(box, "chkResize", 8, 160, 198, 20, "Resize back to");
    btnNoCrop = Place<TButton>(box, "btnNoCrop", 8, 194, 198, 28, "No Cropping");
    PlaceOKCancel(284, 262, 376, 262);
    btnHelp = PlaceButton("btnHelp", "Help", 468, 262, 0, false, false);
}

// The image serves only for the preview. The margins are counted in pixels of the scaled size held
// in the settings, not of this image.
bool DlgCrop(QOutSet& settings, Qimg& image) {
    return EditOutSetCopy("wCrop.DlgCrop", settings, [&image](QOutSet& copy) {
        QOutSet* data = &copy;
        CropState s;
        s.data = data;
        const bool ok = ShowDialogForm<TfrmCrop>(
            [&](TfrmCrop& f) {
                s.form = &f;
                f.SetCaption("Crop");
                // Adds the scaled size to the caption set by the constructor, giving for example
                // "Resize back to 640 x 480".
                f.chkResize->SetCaption(f.chkResize->Caption() + " " + std::to_string(data->scaleWidth) + " x " +
                                        std::to_string(data->scaleHeight));
                f.panView->SetColor(static_cast<TColor>(Prefs().previewBackColor));
                // The preview is set up before the first CropApply, which takes its scale and
                // display to draw the rectangle.
                Preview_Init(f.preview, f.panView, 2);
                Preview_SetColor(f.preview, static_cast<TColor>(Prefs().previewBackColor));
                if (ImgValid(image))
                    Preview_Show(f.preview, image);
                SafeEnter(s.guard);
                CropWrite(s);
                SafeLeave(s.guard);
                CropApply(s);
                for (TEdit* e : {f.edLeft, f.edTop, f.edRight, f.edBottom})
                    e->OnExit = [&](TObject*) { CropApply(s); };
                // Changing the text in code does not count as leaving a box, so CropApply is
                // called here, once, after all four are 0.
                f.btnNoCrop->OnClick = [&](TObject*) {
                    for (TEdit* e : {f.edLeft, f.edTop, f.edRight, f.edBottom})
                        e->SetText("0");
                    CropApply(s);
                };
                f.btnHelp->OnClick = [](TObject*) { AppHooks().Help(72); };
                // The preview is released while the form and its panel still exist.
                f.OnClose = [&](TObject*, TCloseAction&) { Preview_Done(f.preview); };
            },
            [&](TfrmCrop&) { CropRead(s); });
        return ok;
    });
}

// --- Rotate --------------------------------------------------------------

namespace {

// A picture of the turned frame: a page with its top edge marked.
void DrawRotateGlyph(TBitmap* glyph, LONG code) {
    glyph->SetSize(32, 32);
    TCanvas* c = glyph->Canvas();
    c->Brush()->SetColor(clBtnFace);
    c->FillRect(RECT{0, 0, 32, 32});
    c->Pen()->SetColor(clBlack);
    c->Brush()->SetColor(clWhite);
    // A quarter turn swaps the page's sides: 24 x 16 pixels instead of 16 x 24, centred in the
    // 32-pixel glyph either way.
    const bool sideways = code == 1 || code == 3;
    RECT page = sideways ? RECT{4, 8, 28, 24} : RECT{8, 4, 24, 28};
    c->Rectangle(page);
    c->Brush()->SetColor(clNavy);
    std::vector<POINT> mark;
    const int mx = (page.left + page.right) / 2, my = (page.top + page.bottom) / 2;
    // The mark is a triangle with its tip 2 pixels inside the page's top edge and its base 8
    // pixels inside. For the upright page that puts the tip at (16, 6) and the base from (11, 12)
    // to (21, 12).
    switch (code) {
    case 1: // the top now at the right
        mark = {{page.right - 2, my}, {page.right - 8, my - 5}, {page.right - 8, my + 5}};
        break;
    case 2: // upside down
        mark = {{mx, page.bottom - 2}, {mx - 5, page.bottom - 8}, {mx + 5, page.bottom - 8}};
        break;
    case 3: // the top now at the left
        mark = {{page.left + 2, my}, {page.left + 8, my - 5}, {page.left + 8, my + 5}};
        break;
    default:
        mark = {{mx, page.top + 2}, {mx - 5, page.top + 8}, {mx + 5, page.top + 8}};
        break;
    }
    c->Polygon(mark);
}

} // namespace

TfrmRotate::TfrmRotate(TComponent* owner) : TFormDialog(owner) {
    SetName("frmRotate");
    SetClientSize(300, 130);
    auto* box = Place<TGroupBox>(this, "boxRotate", 8, 8, 284, 72, "Rotate image");
    // A group box lets clicks through to what is behind it: the buttons sit
    // on a plain panel inside it.
    auto* row = Place<TPanel>(box, "panButtons", 8, 18, 268, 48);
    row->SetBevelOuter(bvNone);
    // Each row names the member that receives the button, so one loop can build all four. The rows
    // follow the order on screen, which is why code 3 stands before code 2.
    struct Spec {
        TSpeedButton** button;
        const char* name;
        const char* hint;
        LONG code;
    } specs[] = {{&btnNoChange, "btnNoChange", "No rotation", 0},
                 {&btnRight, "btnRight", "90 degrees", 1},
                 {&btnLeft, "btnLeft", "-90 degrees", 3},
                 {&btnUpside, "btnUpside", "180 degrees", 2}};
    // Steps of 64 put the buttons at 14, 78, 142 and 206. The last one ends at 246, inside the 268
    // pixels of the panel.
    int left = 14;
    for (const Spec& spec : specs) {
        auto* b = Place<TSpeedButton>(row, spec.name, left, 4, 40, 40);
        b->SetFlat(true);
        // Sharing one nonzero group index makes the buttons act as a single choice: pressing one
        // releases the others.
        b->SetGroupIndex(1);
        DrawRotateGlyph(b->Glyph(), spec.code);
        framemill::SetHint(b, spec.hint);
        *spec.button = b;
        left += 64;
    }
    btnNoChange->SetDown(true);
    SetShowHint(true);
    PlaceOKCancel(24, 92, 116, 92);
    btnHelp = PlaceButton("btnHelp", "Help", 208, 92, 0, false, false);
}

// Needs no guard or apply step, since the four buttons are the whole state and are read only by
// the closing callback.
bool DlgRotate(QOutSet& settings) {
    return EditOutSetCopy("wRotate.DlgRotate", settings, [](QOutSet& copy) {
        QOutSet* data = &copy;
        return ShowDialogForm<TfrmRotate>(
            [&](TfrmRotate& f) {
                f.SetCaption("Rotate Image");
                // A stored rotation other than 1, 2 or 3 presses the No rotation button, and
                // accepting the dialog then stores it as 0.
                TSpeedButton* down = data->rotation == 1   ? f.btnRight
                                     : data->rotation == 2 ? f.btnUpside
                                     : data->rotation == 3 ? f.btnLeft
                                                           : f.btnNoChange;
                down->SetDown(true);
                f.btnHelp->OnClick = [](TObject*) { AppHooks().Help(71); };
            },
            [&](TfrmRotate& f) {
                data->rotation = f.btnRight->Down() ? 1 : f.btnUpside->Down() ? 2 : f.btnLeft->Down() ? 3 : 0;
            });
    });
}

} // namespace framemill
