#include "converter/engine/ui/CtlEx.h"

#include "platform/user/Input.h"
#include "platform/user/controls/TrackBar.h"

namespace framemill {

VCL_DEFINE_CLASS(QScrollbar2, TScrollBar)
VCL_DEFINE_CLASS(QTrackBar2, TTrackBar)

namespace {

// After the button went up: released, the mouse goes back to whoever had
// it before the press, and the owner sees one more change.
void FinishPress(TWinControl* control, bool& released, const TNotifyEvent& onChange) {
    released = true;
    try {
        if (control->HandleAllocated() && GetCapture() == control->Handle())
            ReleaseCapture();
    } catch (...) {
    }
    if (onChange)
        onChange(control);
}

// A copy of the bar with its owner, bounds, change handler and parent, and
// what `fill` copies besides; the given bar goes when asked and its name
// passes to the copy. Null when the copy cannot be made.
template <class Copy, class Bar, class Fill> Copy* CloneBar(Bar* bar, bool freeGivenBar, Fill&& fill) {
    if (!bar)
        return nullptr;
    Copy* copy = nullptr;
    try {
        copy = new Copy(bar->Owner());
        fill(*copy, *bar);
        copy->SetBounds(bar->Left(), bar->Top(), bar->Width(), bar->Height());
        copy->OnChange = bar->OnChange;
        copy->SetParent(bar->Parent());
        if (freeGivenBar) {
            std::string name = bar->Name();
            bar->Free();
            if (!name.empty())
                copy->SetName(name);
        }
    } catch (...) {
        if (copy)
            copy->Free();
        return nullptr;
    }
    return copy;
}

} // namespace

void QScrollbar2::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
    released_ = false;
    TScrollBar::MouseDown(button, shift, x, y);
}

void QScrollbar2::MouseUp(TMouseButton button, TShiftState shift, int x, int y) {
    TScrollBar::MouseUp(button, shift, x, y);
    FinishPress(this, released_, OnChange);
}

void QTrackBar2::CreateParams(TCreateParams& params) {
    TTrackBar::CreateParams(params);
    params.Style &= ~static_cast<DWORD>(TBS_ENABLESELRANGE);
}

void QTrackBar2::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
    released_ = false;
    TTrackBar::MouseDown(button, shift, x, y);
}

void QTrackBar2::MouseUp(TMouseButton button, TShiftState shift, int x, int y) {
    TTrackBar::MouseUp(button, shift, x, y);
    FinishPress(this, released_, OnChange);
}

QScrollbar2* CloneScrollBar2(TScrollBar* bar, bool freeGivenBar) {
    return CloneBar<QScrollbar2>(bar, freeGivenBar, [](QScrollbar2& copy, TScrollBar& given) {
        copy.SetKind(given.Kind());
        copy.OnScroll = given.OnScroll;
    });
}

QTrackBar2* CloneTrackBar2(TTrackBar* bar, bool freeGivenBar) {
    return CloneBar<QTrackBar2>(bar, freeGivenBar, [](QTrackBar2& copy, TTrackBar& given) {
        copy.SetOrientation(given.Orientation());
        copy.SetTickMarks(given.TickMarks());
        copy.SetTickStyle(given.TickStyle());
    });
}

} // namespace framemill
