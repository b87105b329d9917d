#pragma once
// Internal: what the scroll bar control and the scroll bars of windows
// share: the bar's values, its parts, painting and mouse tracking.

#include "platform/gdi/GdiTypes.h"
#include "platform/user/controls/ScrollBar.h"

namespace kn::user {

// The values of one bar, kept as SetScrollInfo leaves them.
struct ScrollBarData {
    int min = 0;
    int max = 100;
    UINT page = 0;
    int pos = 0;
    int trackPos = 0;
    UINT arrows = ESB_ENABLE_BOTH; // the disabled arrows
    bool disabledNoScroll = false; // kept on screen but disabled because it cannot scroll
    // Mouse tracking
    int trackPart = 0; // one of the ScrollPart values while the button is held
    int thumbGrip = 0; // where on the thumb it was grabbed
    POINT lastPoint{};

    // Largest position the page allows.
    int MaxPos() const;
    bool CanScroll() const;
};

enum ScrollPart {
    kScrollNone,
    kScrollArrowUp,
    kScrollArrowDown,
    kScrollPageUp,
    kScrollPageDown,
    kScrollThumb
};

struct ScrollBarParts {
    RECT arrowUp{};
    RECT arrowDown{};
    RECT track{}; // between the arrows
    RECT thumb{}; // empty when the bar has no thumb
};

ScrollBarParts LayoutScrollBar(const RECT& bar, bool vertical, const ScrollBarData& data, bool enabled);
int ScrollPartAt(const RECT& bar, bool vertical, const ScrollBarData& data, bool enabled, POINT pt);
void PaintScrollBar(HDC dc, const RECT& bar, bool vertical, const ScrollBarData& data, bool enabled,
                    HBRUSH trackBrush);

// Applies SetScrollInfo's fields; returns the new position.
int ApplyScrollInfo(ScrollBarData& data, const SCROLLINFO& info);
void ReadScrollInfo(const ScrollBarData& data, SCROLLINFO& info);

// Tracking a press on a bar. `report` sends a scroll code (with the
// position for the thumb codes) to whoever listens; `repaint` redraws the
// bar. The press starts repeating line and page requests through the
// timer the caller sets with kScrollRepeatDelay and then kScrollRepeatRate.
constexpr UINT kScrollRepeatDelay = 400;
constexpr UINT kScrollRepeatRate = 50;
struct ScrollTracker {
    RECT bar{};
    bool vertical = false;
    bool enabled = true;
    void (*report)(void* context, WORD code, int pos) = nullptr;
    void (*repaint)(void* context) = nullptr;
    void* context = nullptr;
};
// True when the press starts tracking (the caller captures the mouse).
bool ScrollTrackPress(ScrollBarData& data, const ScrollTracker& t, POINT pt);
void ScrollTrackMove(ScrollBarData& data, const ScrollTracker& t, POINT pt);
// The repeat timer: repeats the held arrow or page while it applies.
void ScrollTrackRepeat(ScrollBarData& data, const ScrollTracker& t);
void ScrollTrackRelease(ScrollBarData& data, const ScrollTracker& t);

// Controls that scroll by rows (list boxes, tree views): the first row a
// scroll request of the window's vertical bar leads to, kept in range...
int ScrolledTopRow(HWND hwnd, WORD code, int thumb, int top, int count, int visible);
// ...and the bar set to show `visible` of `count` rows from `top`.
void ShowRowsOnScrollBar(HWND hwnd, int count, int visible, int top, bool disableNoScroll);

} // namespace kn::user

namespace kn::user {

struct Window;

// The two bars of a window (SB_HORZ, SB_VERT).
struct WindowScrollBars {
    ScrollBarData bar[2];
    int tracking = -1; // the bar the mouse holds
};

// Painting and mouse tracking of a window's own bars (non-client area).
void PaintWindowScrollBars(Window* w, HDC windowDC);
// A press on HTHSCROLL/HTVSCROLL at a screen point.
void PressWindowScrollBar(Window* w, int bar, POINT screen);
// Mouse input while a window's bar is held; true when it was taken.
bool WindowScrollBarInput(Window* w, UINT message, POINT screen);

} // namespace kn::user
