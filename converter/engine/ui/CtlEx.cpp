#include "converter/engine/ui/CtlEx.h"

#include "platform/user/Input.h"
#include "platform/user/controls/TrackBar.h"

namespace framemill {

VCL_DEFINE_CLASS(QScrollbar2, TScrollBar)
VCL_DEFINE_CLASS(QTrackBar2, TTrackBar)

namespace {

// The mouse goes back to whoever had it before the press.
void EndDrag(TWinControl* control) {
    try {
        if (control->HandleAllocated() && GetCapture() == control->Handle())
            ReleaseCapture();
    } catch (...) {
    }
}

// The given bar goes; its name passes to the copy.
template <class Bar> void ReplaceBar(Bar* bar, TWinControl* copy, bool freeGivenBar) {
    if (!freeGivenBar)
        return;
    std::string name = bar->Name();
    bar->Free();
    if (!name.empty())
        copy->SetName(name);
}

} // namespace

void QScrollbar2::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
    released_ = false;
    TScrollBar::MouseDown(button, shift, x, y);
}

void QScrollbar2::MouseUp(TMouseButton button, TShiftState shift, int x, int y) {
    TScrollBar::MouseUp(button, shift, x, y);
    released_ = true;
    EndDrag(this);
    if (OnChange)
        OnChange(this);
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
    released_ = true;
    EndDrag(this);
    if (OnChange)
        OnChange(this);
}

QScrollbar2* CloneScrollBar2(TScrollBar* bar, bool freeGivenBar) {
    if (!bar)
        return nullptr;
    QScrollbar2* copy = nullptr;
    try {
        copy = new QScrollbar2(bar->Owner());
        copy->SetKind(bar->Kind());
        copy->SetBounds(bar->Left(), bar->Top(), bar->Width(), bar->Height());
        copy->OnChange = bar->OnChange;
        copy->OnScroll = bar->OnScroll;
        copy->SetParent(bar->Parent());
        ReplaceBar(bar, copy, freeGivenBar);
    } catch (...) {
        if (copy)
            copy->Free();
        return nullptr;
    }
    return copy;
}

QTrackBar2* CloneTrackBar2(TTrackBar* bar, bool freeGivenBar) {
    if (!bar)
        return nullptr;
    QTrackBar2* copy = nullptr;
    try {
        copy = new QTrackBar2(bar->Owner());
        copy->SetOrientation(bar->Orientation());
        copy->SetBounds(bar->Left(), bar->Top(), bar->Width(), bar->Height());
        copy->SetTickMarks(bar->TickMarks());
        copy->SetTickStyle(bar->TickStyle());
        copy->OnChange = bar->OnChange;
        copy->SetParent(bar->Parent());
        ReplaceBar(bar, copy, freeGivenBar);
    } catch (...) {
        if (copy)
            copy->Free();
        return nullptr;
    }
    return copy;
}

} // namespace framemill
