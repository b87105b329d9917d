/*
 * Wraps the platform's scroll bar and keeps range, position and page size in fields, so they hold
 * before a window exists and after it is rebuilt. Changes of range or position, from code or from
 * the user, meet in SetParams, which checks and stores them, pushes them to the window through
 * Apply and then reports through Change. User scrolling arrives as a reflected CN_HSCROLL or
 * CN_VSCROLL message, which DoScroll turns into a target position. While loading, values are
 * stored unchecked and Loaded settles them.
 */
#include "platform/vcl/controls/TScrollBar.h"

#include <algorithm>

#include "platform/user/SystemMetrics.h"
#include "platform/user/Window.h"
#include "platform/user/controls/ScrollBar.h"
#include "platform/vcl/classes/Exceptions.h"
#include "platform/vcl/reader/TPublisher.h"

VCL_DEFINE_CLASS(TScrollBar, TWinControl, {CN_HSCROLL, &TScrollBar::CNHScroll},
                 {CN_VSCROLL, &TScrollBar::CNVScroll},
                 {CN_CTLCOLORSCROLLBAR, &TScrollBar::CNCtlColorScrollBar})

TScrollBar::TScrollBar(TComponent* owner) : TWinControl(owner) {
    SetControlStyle(TControlStyle{csFramed, csDoubleClicks, csOpaque});
    TControl::SetBounds(0, 0, 121, GetSystemMetrics(SM_CYHSCROLL));
    SetTabStop(true);
}

void TScrollBar::CreateParams(TCreateParams& p) {
    TWinControl::CreateParams(p);
    CreateSubClass(p, WC_SCROLLBARA);
    p.Style |= kind_ == sbVertical ? SBS_VERT : SBS_HORZ;
}

void TScrollBar::InitializeWindow() {
    Apply();
}

void TScrollBar::Apply() {
    if (!HandleAllocated())
        return;
    SCROLLINFO info{};
    info.cbSize = sizeof info;
    info.fMask = SIF_RANGE | SIF_POS | SIF_PAGE;
    info.nMin = min_;
    info.nMax = max_;
    info.nPos = position_;
    info.nPage = static_cast<UINT>(pageSize_);
    SetScrollInfo(Handle(), SB_CTL, &info, TRUE);
}

void TScrollBar::SetKind(TScrollBarKind kind) {
    if (kind == kind_)
        return;
    kind_ = kind;
    // Turning the bar swaps its sides: 121 by 17 becomes 17 by 121. Bounds still being loaded are
    // left alone.
    if (!Loading())
        SetBounds(Left(), Top(), Height(), Width());
    RecreateWnd();
}

void TScrollBar::SetParams(int position, int min, int max) {
    if (Loading()) {
        // The range may come in any order; Loaded puts it right.
        position_ = position;
        min_ = min;
        max_ = max;
        return;
    }
    // An inverted range throws before any field changes; a position outside the range is just
    // pulled in.
    if (max < min)
        throw EInvalidOperation("Scroll bar property out of range");
    position = std::clamp(position, min, max);
    bool changed = position != position_;
    min_ = min;
    max_ = max;
    position_ = position;
    // The window is updated before Change, so a handler finds the new position in both places.
    Apply();
    if (changed)
        Change();
}

void TScrollBar::Loaded() {
    TWinControl::Loaded();
    // std::clamp needs a minimum not above the maximum, so the maximum is raised first: Min 50
    // with Max 10 ends as 50 to 50.
    max_ = std::max(max_, min_);
    position_ = std::clamp(position_, min_, max_);
    Apply();
}

void TScrollBar::SetPageSize(int v) {
    pageSize_ = std::max(v, 0);
    Apply();
}

void TScrollBar::Change() {
    if (Loading())
        return;
    if (OnChange)
        OnChange(this);
}

void TScrollBar::Scroll(TScrollCode code, int& position) {
    if (OnScroll)
        OnScroll(this, code, position);
}

void TScrollBar::DoScroll(TMessage& m) {
    int code = LOWORD(m.WParam);
    int pos = position_;
    switch (code) {
    case SB_LINEUP:
        pos -= smallChange_;
        break;
    case SB_LINEDOWN:
        pos += smallChange_;
        break;
    case SB_PAGEUP:
        pos -= largeChange_;
        break;
    case SB_PAGEDOWN:
        pos += largeChange_;
        break;
    case SB_THUMBPOSITION:
    case SB_THUMBTRACK: {
        SCROLLINFO info{};
        info.cbSize = sizeof info;
        // The position in the message has just 16 bits; the tracking position is read here in
        // full.
        info.fMask = SIF_TRACKPOS;
        GetScrollInfo(Handle(), SB_CTL, &info);
        pos = info.nTrackPos;
        break;
    }
    case SB_TOP:
        pos = min_;
        break;
    case SB_BOTTOM:
        pos = max_;
        break;
    default:
        break;
    }
    // At 95 with LargeChange 10 and Max 100, a page down gives 105 and is held to 100.
    pos = std::clamp(pos, min_, max_);
    static const TScrollCode codes[] = {scLineUp, scLineDown, scPageUp, scPageDown, scPosition,
                                        scTrack,  scTop,      scBottom, scEndScroll};
    // The table follows the platform's SB_ codes from 0 to SB_ENDSCROLL. The handler gets pos by
    // reference and may change it, so SetPosition clamps it again.
    Scroll(code >= 0 && code <= SB_ENDSCROLL ? codes[code] : scEndScroll, pos);
    SetPosition(pos);
}

void TScrollBar::CNCtlColorScrollBar(TMessage& m) {
    // The bar keeps the platform's look.
    HWND parent = Parent() ? Parent()->Handle() : nullptr;
    m.Result = DefWindowProcA(parent, WM_CTLCOLORSCROLLBAR, m.WParam, m.LParam);
}

void TScrollBar::Publish(kn::vcl::TPublished<TScrollBar>& p) {
    using kn::vcl::TNames;
    p.Enum("Kind", &TScrollBar::SetKind,
           TNames<TScrollBarKind>{{"sbHorizontal", sbHorizontal}, {"sbVertical", sbVertical}})
        .Integer("Min", &TScrollBar::SetMin)
        .Integer("Max", &TScrollBar::SetMax)
        .Integer("Position", &TScrollBar::SetPosition)
        .Integer("SmallChange", &TScrollBar::SetSmallChange)
        .Integer("LargeChange", &TScrollBar::SetLargeChange)
        .Integer("PageSize", &TScrollBar::SetPageSize)
        .Event("OnChange", &TScrollBar::OnChange)
        .Event("OnScroll", &TScrollBar::OnScroll);
}
