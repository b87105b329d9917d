/*
 * Wraps the platform's track bar and progress bar. Most setters store a value in a field and, when
 * a window exists, send it on; InitializeWindow replays the fields into each new window.
 * Properties that are window styles are applied in CreateParams, so their setters rebuild the
 * window. The window may hold a newer position than the field, so Position() reads it back, and
 * SaveWindowState does so before the track bar's window goes. While loading, positions are stored
 * unclamped because the range may not be known yet.
 */
#include "platform/vcl/controls/TTrackBar.h"

#include <algorithm>

#include "platform/user/Window.h"
#include "platform/user/controls/ProgressBar.h"
#include "platform/user/controls/TrackBar.h"
#include "platform/vcl/reader/TPublisher.h"

// Both directions end in one handler, since it asks the window for the position instead of reading
// it from the message.
VCL_DEFINE_CLASS(TTrackBar, TWinControl, {CN_HSCROLL, &TTrackBar::CNScroll},
                 {CN_VSCROLL, &TTrackBar::CNScroll})
VCL_DEFINE_CLASS(TProgressBar, TWinControl)

TTrackBar::TTrackBar(TComponent* owner) : TWinControl(owner) {
    SetControlStyle(TControlStyle{csCaptureMouse, csDoubleClicks, csOpaque});
    TControl::SetBounds(0, 0, 150, 45);
    SetTabStop(true);
    SetParentColor(true);
}

void TTrackBar::CreateParams(TCreateParams& p) {
    TWinControl::CreateParams(p);
    CreateSubClass(p, TRACKBAR_CLASSA);
    // Without this style the bar has no selection range to show.
    p.Style |= TBS_ENABLESELRANGE;
    if (orientation_ == trVertical)
        p.Style |= TBS_VERT;
    // tsManual and, further down, tmBottomRight add no bits: they are what is left when no style
    // is given.
    if (tickStyle_ == tsNone)
        p.Style |= TBS_NOTICKS;
    else if (tickStyle_ == tsAuto)
        p.Style |= TBS_AUTOTICKS;
    if (tickMarks_ == tmBoth)
        p.Style |= TBS_BOTH;
    else if (tickMarks_ == tmTopLeft)
        p.Style |= TBS_TOP;
}

// Without a window the message is dropped; InitializeWindow sends the stored fields later.
void TTrackBar::Send(UINT msg, WPARAM w, LPARAM l) {
    if (HandleAllocated())
        SendMessageA(Handle(), msg, w, l);
}

void TTrackBar::InitializeWindow() {
    // The range goes first, since the platform holds the position to the range it knows: sent
    // earlier, a position of 150 would be cut to the default maximum. Redrawing is left to the
    // last message.
    Send(TBM_SETRANGEMIN, FALSE, min_);
    Send(TBM_SETRANGEMAX, FALSE, max_);
    Send(TBM_SETLINESIZE, 0, lineSize_);
    Send(TBM_SETPAGESIZE, 0, pageSize_);
    Send(TBM_SETTICFREQ, static_cast<WPARAM>(frequency_), 0);
    Send(TBM_SETSEL, FALSE, MAKELPARAM(selStart_, selEnd_));
    Send(TBM_SETPOS, TRUE, position_);
}

void TTrackBar::SaveWindowState() {
    // DestroyHandle calls this while the window still lives; reading the position refreshes
    // position_ for the next window.
    position_ = Position();
}

int TTrackBar::Position() {
    if (HandleAllocated())
        position_ = static_cast<int>(SendMessageA(Handle(), TBM_GETPOS, 0, 0));
    return position_;
}

void TTrackBar::SetPosition(int v) {
    // std::clamp needs an upper bound not below the lower one; with Min 20 and Max 10 the position
    // becomes 20.
    position_ = Loading() ? v : std::clamp(v, min_, std::max(min_, max_));
    Send(TBM_SETPOS, TRUE, position_);
}

void TTrackBar::SetMin(int v) {
    min_ = v;
    Send(TBM_SETRANGEMIN, TRUE, v);
    // Raising Min from 0 to 5 with the position at 3 moves it to 5, without an OnChange.
    if (!Loading() && position_ < v)
        SetPosition(v);
}

void TTrackBar::SetMax(int v) {
    max_ = v;
    Send(TBM_SETRANGEMAX, TRUE, v);
    if (!Loading() && position_ > v)
        SetPosition(v);
}

void TTrackBar::SetOrientation(TTrackBarOrientation o) {
    if (o == orientation_)
        return;
    orientation_ = o;
    // Swaps the sides, so 150 by 45 becomes 45 by 150, unless the bounds are still being loaded.
    if (!Loading())
        SetBounds(Left(), Top(), Height(), Width());
    RecreateWnd();
}

void TTrackBar::SetFrequency(int v) {
    frequency_ = v;
    Send(TBM_SETTICFREQ, static_cast<WPARAM>(v), 0);
}

void TTrackBar::SetLineSize(int v) {
    lineSize_ = v;
    Send(TBM_SETLINESIZE, 0, v);
}

void TTrackBar::SetPageSize(int v) {
    pageSize_ = v;
    Send(TBM_SETPAGESIZE, 0, v);
}

void TTrackBar::SetTickStyle(TTickStyle s) {
    if (s == tickStyle_)
        return;
    tickStyle_ = s;
    RecreateWnd();
}

void TTrackBar::SetTickMarks(TTickMark m) {
    if (m == tickMarks_)
        return;
    tickMarks_ = m;
    RecreateWnd();
}

void TTrackBar::SetSelStart(int v) {
    selStart_ = v;
    Send(TBM_SETSELSTART, TRUE, v);
}

void TTrackBar::SetSelEnd(int v) {
    selEnd_ = v;
    Send(TBM_SETSELEND, TRUE, v);
}

void TTrackBar::SetTick(int value) {
    Send(TBM_SETTIC, 0, value);
}

void TTrackBar::Changed() {
    if (Loading())
        return;
    if (OnChange)
        OnChange(this);
}

void TTrackBar::CNScroll(TMessage& m) {
    // Brought up to date before the handler runs.
    position_ = static_cast<int>(SendMessageA(Handle(), TBM_GETPOS, 0, 0));
    Changed();
    m.Result = 0;
}

void TTrackBar::Publish(kn::vcl::TPublished<TTrackBar>& p) {
    using kn::vcl::TNames;
    p.Enum("Orientation", &TTrackBar::SetOrientation,
           TNames<TTrackBarOrientation>{{"trHorizontal", trHorizontal}, {"trVertical", trVertical}})
        .Integer("Min", &TTrackBar::SetMin)
        .Integer("Max", &TTrackBar::SetMax)
        .Integer("Position", &TTrackBar::SetPosition)
        .Integer("Frequency", &TTrackBar::SetFrequency)
        .Integer("LineSize", &TTrackBar::SetLineSize)
        .Integer("PageSize", &TTrackBar::SetPageSize)
        .Enum("TickStyle", &TTrackBar::SetTickStyle,
              TNames<TTickStyle>{{"tsNone", tsNone}, {"tsAuto", tsAuto}, {"tsManual", tsManual}})
        .Enum(
            "TickMarks", &TTrackBar::SetTickMarks,
            TNames<TTickMark>{{"tmBottomRight", tmBottomRight}, {"tmTopLeft", tmTopLeft}, {"tmBoth", tmBoth}})
        .Integer("SelStart", &TTrackBar::SetSelStart)
        .Integer("SelEnd", &TTrackBar::SetSelEnd)
        .Event("OnChange", &TTrackBar::OnChange);
}

// --- TProgressBar ---

TProgressBar::TProgressBar(TComponent* owner) : TWinControl(owner) {
    TControl::SetBounds(0, 0, 150, 16);
    SetParentColor(true);
}

void TProgressBar::CreateParams(TCreateParams& p) {
    TWinControl::CreateParams(p);
    CreateSubClass(p, PROGRESS_CLASSA);
    if (smooth_)
        p.Style |= PBS_SMOOTH;
    if (orientation_ == pbVertical)
        p.Style |= PBS_VERTICAL;
}

void TProgressBar::InitializeWindow() {
    // Range before position, as the platform limits the position to the range it knows.
    SendMessageA(Handle(), PBM_SETRANGE32, static_cast<WPARAM>(min_), max_);
    SendMessageA(Handle(), PBM_SETSTEP, static_cast<WPARAM>(step_), 0);
    SendMessageA(Handle(), PBM_SETPOS, static_cast<WPARAM>(position_), 0);
}

int TProgressBar::Position() {
    if (HandleAllocated())
        position_ = static_cast<int>(SendMessageA(Handle(), PBM_GETPOS, 0, 0));
    return position_;
}

void TProgressBar::SetPosition(int v) {
    position_ = Loading() ? v : std::clamp(v, min_, std::max(min_, max_));
    if (HandleAllocated())
        SendMessageA(Handle(), PBM_SETPOS, static_cast<WPARAM>(position_), 0);
}

void TProgressBar::SetMin(int v) {
    min_ = v;
    // The message takes both ends at once, so the other end is sent again unchanged.
    if (HandleAllocated())
        SendMessageA(Handle(), PBM_SETRANGE32, static_cast<WPARAM>(min_), max_);
}

void TProgressBar::SetMax(int v) {
    max_ = v;
    if (HandleAllocated())
        SendMessageA(Handle(), PBM_SETRANGE32, static_cast<WPARAM>(min_), max_);
}

void TProgressBar::SetStep(int v) {
    step_ = v;
    if (HandleAllocated())
        SendMessageA(Handle(), PBM_SETSTEP, static_cast<WPARAM>(v), 0);
}

void TProgressBar::SetSmooth(bool smooth) {
    if (smooth == smooth_)
        return;
    smooth_ = smooth;
    RecreateWnd();
}

void TProgressBar::SetOrientation(TProgressBarOrientation o) {
    if (o == orientation_)
        return;
    orientation_ = o;
    // Width and height stay as they are, unlike those of the track bar.
    RecreateWnd();
}

void TProgressBar::StepIt() {
    // A step past Max starts again at Min: with 0 to 100 and a step of 10, 90 goes to 100, but 95
    // and 100 go to 0.
    SetPosition(Position() + step_ > max_ ? min_ : Position() + step_);
}

void TProgressBar::StepBy(int delta) {
    // No wrapping here: SetPosition clamps, so 95 plus 10 gives 100.
    SetPosition(Position() + delta);
}

void TProgressBar::Publish(kn::vcl::TPublished<TProgressBar>& p) {
    using kn::vcl::TNames;
    p.Integer("Min", &TProgressBar::SetMin)
        .Integer("Max", &TProgressBar::SetMax)
        .Integer("Position", &TProgressBar::SetPosition)
        .Integer("Step", &TProgressBar::SetStep)
        .Boolean("Smooth", &TProgressBar::SetSmooth)
        .Enum("Orientation", &TProgressBar::SetOrientation,
              TNames<TProgressBarOrientation>{{"pbHorizontal", pbHorizontal}, {"pbVertical", pbVertical}});
}
