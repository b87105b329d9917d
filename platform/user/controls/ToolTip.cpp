// The tooltip control.

#include "platform/user/controls/ToolTip.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "platform/base/Strings.h"
#include "platform/gdi/DeviceContext.h"
#include "platform/gdi/GdiObjects.h"
#include "platform/gdi/SysColors.h"
#include "platform/gdi/Text.h"
#include "platform/gdi/UserDraw.h"
#include "platform/user/Input.h"
#include "platform/user/Paint.h"
#include "platform/user/Resources.h"
#include "platform/user/SystemClasses.h"
#include "platform/user/SystemMetrics.h"
#include "platform/user/Timers.h"
#include "platform/user/Window.h"
#include "platform/user/controls/ControlSupport.h"

using namespace kn::user;

namespace {

// The show timer runs while the mouse rests on a tool, the pop timer while the tip is up; Hide
// stops both.
constexpr UINT_PTR kShowTimer = 1;
constexpr UINT_PTR kPopTimer = 2;
constexpr int kMargin = 3;
// The property on a tool window watched through TTF_SUBCLASS: its tooltip,
// and the procedure the tooltip replaced.
constexpr const char* kTipProp = "KnToolTip";
// A window that has this property counts as subclassed, whichever tooltip kTipProp names and even
// when it names none.
constexpr const char* kTipProcProp = "KnToolTipProc";

// One registered tool. The pair of hwnd and id is its key. Its text has one source at a time, set
// by SetText: the callback, the string resource textId of hinst, or the copy in text.
struct Tool {
    UINT flags = 0;
    HWND hwnd = nullptr;
    UINT_PTR id = 0;
    RECT rect{};
    HINSTANCE hinst = nullptr;
    bool callback = false;
    std::string text;
    UINT_PTR textId = 0; // a string of hinst
    LPARAM lParam = 0;
};

// Everything one tooltip window knows, owned by the window from WM_NCCREATE to WM_NCDESTROY. The
// members current and tracking are indexes into tools, with -1 for none, so whatever removes a
// tool must adjust them.
struct TipState {
    std::vector<Tool> tools;
    bool active = true;
    int current = -1; // the tool the mouse is on
    bool shown = false;
    int tracking = -1; // a TTF_TRACK tool shown by TTM_TRACKACTIVATE
    POINT trackAt{};
    UINT initial = 0, autopop = 0, reshow = 0; // 0: from the double-click time
    COLORREF back = CLR_DEFAULT, fore = CLR_DEFAULT;
    int maxWidth = -1;
    RECT margin{};
    std::string shownText;
    HFONT font = nullptr;
};

// Gives null before WM_NCCREATE has stored the state and after WM_NCDESTROY has cleared it. Code
// that sends messages to other windows calls this again afterwards to learn whether the tooltip
// still exists.
TipState* StateOf(HWND hwnd) {
    return reinterpret_cast<TipState*>(GetWindowLongPtrA(hwnd, 0));
}

// A stored 0 means no delay was set. With a double-click time of 500 ms the tip then appears after
// 500 ms and, by AutoPop, stays for 5000 ms.
UINT Initial(TipState* st) {
    return st->initial ? st->initial : GetDoubleClickTime();
}
UINT AutoPop(TipState* st) {
    return st->autopop ? st->autopop : GetDoubleClickTime() * 10;
}

bool Same(const Tool& t, HWND hwnd, UINT_PTR id) {
    return t.hwnd == hwnd && t.id == id;
}

// Returns the index of the tool with the same window and id, or -1, also for a null `ti`. Callers
// rely on that and test the index before they read through `ti`.
int Find(TipState* st, const TOOLINFOA* ti) {
    if (!ti)
        return -1;
    for (size_t i = 0; i < st->tools.size(); ++i)
        if (Same(st->tools[i], ti->hwnd, ti->uId))
            return static_cast<int>(i);
    return -1;
}

// Drops the previous source first, so that an old string or resource id can't outlive a change to
// another kind of text. Literal text is copied, and the caller's buffer need not last; a null text
// leaves the tool without any.
void SetText(Tool& t, LPSTR text) {
    t.callback = text == LPSTR_TEXTCALLBACKA;
    t.textId = 0;
    t.text.clear();
    if (t.callback || !text)
        return;
    if (IS_INTRESOURCE(text))
        t.textId = reinterpret_cast<UINT_PTR>(text);
    else
        t.text = text;
}

// Leaves lpszText and cbSize as the caller set them; the text is fetched with TTM_GETTEXTA
// instead.
void Fill(const Tool& t, TOOLINFOA* ti) {
    ti->uFlags = t.flags;
    ti->hwnd = t.hwnd;
    ti->uId = t.id;
    ti->rect = t.rect;
    ti->hinst = t.hinst;
    ti->lParam = t.lParam;
}

// The window a tool watches, the one whose messages show it.
HWND ToolWindow(const Tool& t) {
    return (t.flags & TTF_IDISHWND) ? reinterpret_cast<HWND>(t.id) : t.hwnd;
}

LRESULT CALLBACK WatchedProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

// Puts WatchedProc in front of the tool window's own procedure, so that the program need not relay
// mouse messages itself. A window reports to one tooltip, the one given last.
void Watch(HWND tip, const Tool& t) {
    HWND w = ToolWindow(t);
    if (!IsWindow(w))
        return;
    SetPropA(w, kTipProp, tip);
    // Already subclassed, so the new tooltip in kTipProp is enough. Reading the procedure a second
    // time could store WatchedProc as its own predecessor, and it would then call itself without
    // end.
    if (GetPropA(w, kTipProcProp))
        return;
    SetPropA(w, kTipProcProp, reinterpret_cast<HANDLE>(GetWindowLongPtrA(w, GWLP_WNDPROC)));
    SetWindowLongPtrA(w, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(WatchedProc));
}

void Unwatch(HWND w) {
    auto old = reinterpret_cast<WNDPROC>(GetPropA(w, kTipProcProp));
    if (!old)
        return;
    // Without this property WatchedProc finds no tooltip and relays nothing, even if it has to
    // stay in the chain below.
    RemovePropA(w, kTipProp);
    // When the window was subclassed again after us, our procedure stays in
    // its chain and keeps passing everything on to the one it replaced.
    if (GetWindowLongPtrA(w, GWLP_WNDPROC) != reinterpret_cast<LONG_PTR>(WatchedProc))
        return;
    SetWindowLongPtrA(w, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(old));
    RemovePropA(w, kTipProcProp);
}

// The tool under a relayed mouse message.
int ToolAt(TipState* st, const MSG& msg) {
    POINT pt{GET_X_LPARAM(msg.lParam), GET_Y_LPARAM(msg.lParam)};
    int byWindow = -1;
    for (size_t i = 0; i < st->tools.size(); ++i) {
        const Tool& t = st->tools[i];
        if (t.flags & TTF_TRACK)
            continue;
        if (t.flags & TTF_IDISHWND) {
            if (reinterpret_cast<HWND>(t.id) == msg.hwnd)
                byWindow = static_cast<int>(i);
        } else if (t.hwnd == msg.hwnd && PtInRect(&t.rect, pt)) {
            return static_cast<int>(i);
        }
    }
    return byWindow;
}

// The tool's text now, asking its window when it gives it on request.
std::string TextOf(HWND tip, TipState* st, int index) {
    // This reference is used only up to the send below. The window's handler may add or delete
    // tools, which can move the vector's elements, so later code goes through the index and a
    // fresh state.
    Tool& t = st->tools[static_cast<size_t>(index)];
    if (t.callback) {
        NMTTDISPINFOA info{};
        info.hdr.hwndFrom = tip;
        info.hdr.idFrom = t.id;
        info.hdr.code = TTN_GETDISPINFOA;
        info.uFlags = t.flags;
        info.lParam = t.lParam;
        info.hinst = nullptr;
        HWND tool = t.hwnd;
        SendMessageA(tool, WM_NOTIFY, t.id, reinterpret_cast<LPARAM>(&info));
        // The window fills this fixed array itself, so the end is forced before it is read as a
        // string.
        info.szText[sizeof(info.szText) - 1] = 0;
        std::string text;
        // The answer can come in three ways: a resource id with hinst, a pointer to a string, or
        // the array szText, which is used when lpszText is still null.
        if (info.lpszText && info.lpszText != LPSTR_TEXTCALLBACKA) {
            if (IS_INTRESOURCE(info.lpszText)) {
                char buffer[1024] = {0};
                LoadStringA(info.hinst, static_cast<UINT>(reinterpret_cast<UINT_PTR>(info.lpszText)), buffer,
                            sizeof(buffer));
                text = buffer;
            } else {
                text = info.lpszText;
            }
        } else {
            text = info.szText;
        }
        // The window may ask that its answer be kept.
        if ((info.uFlags & TTF_DI_SETITEM) && (st = StateOf(tip)) &&
            index < static_cast<int>(st->tools.size())) {
            // From now on the tool has plain text and its window is not asked again. The state and
            // the index were checked anew above, since the handler may have destroyed the tooltip
            // or shortened the list.
            st->tools[static_cast<size_t>(index)].callback = false;
            st->tools[static_cast<size_t>(index)].text = text;
        }
        return text;
    }
    if (t.textId) {
        // Starts out zeroed, so a string that can't be loaded gives an empty text, and Show then
        // displays nothing.
        char buffer[1024] = {0};
        LoadStringA(t.hinst, static_cast<UINT>(t.textId), buffer, sizeof(buffer));
        return buffer;
    }
    return t.text;
}

// Measures with the same font and the same wrapping choice as Paint; if the two differed, the text
// would not fit the window made for it. Without a positive maximum width the text is one line,
// otherwise it breaks at words within that width.
SIZE TextSize(HWND tip, TipState* st, const std::string& text) {
    HDC dc = GetDC(tip);
    HGDIOBJ old = SelectObject(dc, ControlFont(st->font));
    RECT r{0, 0, st->maxWidth > 0 ? st->maxWidth : 10000, 0};
    UINT format = DT_CALCRECT | DT_NOPREFIX | (st->maxWidth > 0 ? DT_WORDBREAK : DT_SINGLELINE);
    DrawTextA(dc, text.c_str(), -1, &r, format);
    SelectObject(dc, old);
    ReleaseDC(tip, dc);
    return {r.right - r.left, r.bottom - r.top};
}

// Sends to the window that registered the tool, with the tool's id in both wParam and the header.
// An index outside the list is ignored, so callers may pass -1.
void Notify(HWND tip, TipState* st, int index, UINT code) {
    if (index < 0 || index >= static_cast<int>(st->tools.size()))
        return;
    NMHDR nm{tip, st->tools[static_cast<size_t>(index)].id, code};
    SendMessageA(st->tools[static_cast<size_t>(index)].hwnd, WM_NOTIFY, nm.idFrom,
                 reinterpret_cast<LPARAM>(&nm));
}

// The timers stop even when no tip is up, which cancels one that is still waiting to appear.
// TTN_POP is addressed through current or tracking, so callers must change these indexes, or erase
// the tool, only after this call.
void Hide(HWND tip, TipState* st) {
    KillTimer(tip, kShowTimer);
    KillTimer(tip, kPopTimer);
    if (!st->shown)
        return;
    st->shown = false;
    ShowWindow(tip, SW_HIDE);
    Notify(tip, st, st->current >= 0 ? st->current : st->tracking, TTN_POP);
}

// Shows the tool's tip at `at` (screen); false when the tool has no text.
bool Show(HWND tip, TipState* st, int index, POINT at) {
    std::string text = TextOf(tip, st, index);
    // The tool's window may have destroyed the tooltip while it supplied the text, so the old
    // pointer can't be used until the state is looked up again.
    if (!(st = StateOf(tip)) || text.empty())
        return false;
    st->shownText = text;
    SIZE sz = TextSize(tip, st, text);
    // Room for the text, kMargin on both sides, the margins set by the program and a one-pixel
    // frame. Text 100 wide and 13 high with no extra margins gives 100 + 6 + 2 = 108 by 21.
    int w = sz.cx + 2 * kMargin + st->margin.left + st->margin.right + 2;
    int h = sz.cy + 2 * kMargin + st->margin.top + st->margin.bottom + 2;
    // Kept on the screen.
    at.x = std::clamp<LONG>(at.x, 0, std::max(0, GetSystemMetrics(SM_CXSCREEN) - w));
    // The inner max keeps the upper bound from falling below 0 for a tip larger than the screen,
    // as std::clamp requires ordered bounds. A tip 21 high on a screen of 1080 starts at 1059 at
    // the lowest.
    at.y = std::clamp<LONG>(at.y, 0, std::max(0, GetSystemMetrics(SM_CYSCREEN) - h));
    SetWindowTextA(tip, text.c_str());
    SetWindowPos(tip, HWND_TOPMOST, at.x, at.y, w, h, SWP_NOACTIVATE | SWP_SHOWWINDOW);
    InvalidateRect(tip, nullptr, TRUE);
    // Changing the window sends messages too, so the state is fetched once more before it is
    // marked as shown.
    if (!(st = StateOf(tip)))
        return false;
    st->shown = true;
    Notify(tip, st, index, TTN_SHOW);
    return true;
}

// Drives the tip from the mouse messages of the tools, whether they come from WatchedProc or from
// TTM_RELAYEVENT. It only starts the show timer; the tip itself appears in the WM_TIMER case of
// TipProc.
void Relay(HWND tip, TipState* st, const MSG& msg) {
    if (!st->active)
        return;
    switch (msg.message) {
    case WM_MOUSEMOVE: {
        int tool = ToolAt(st, msg);
        // Moves within one tool change nothing, so they neither restart the delay nor bring back a
        // tip that a click or the pop timer has ended.
        if (tool == st->current)
            return;
        // Read before Hide clears it. Going straight from a visible tip to the next tool uses the
        // shorter reshow delay: with an initial delay of 500 and no reshow set it is 500 / 5 = 100
        // ms. The lower bound of 1 covers initial delays under 5.
        bool wasShown = st->shown;
        Hide(tip, st);
        st->current = tool;
        if (tool >= 0)
            SetTimer(tip, kShowTimer,
                     wasShown ? std::max<UINT>(1, st->reshow ? st->reshow : Initial(st) / 5) : Initial(st),
                     nullptr);
        return;
    }
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_RBUTTONUP:
    case WM_MBUTTONUP:
    case WM_MOUSEWHEEL:
        // A click ends the tip; it shows again only after the mouse moves to another tool.
        Hide(tip, st);
        return;
    default:
        return;
    }
}

// Passes mouse messages to the tooltip first and then everything to the replaced procedure. That
// procedure is read at the start, because the properties may be removed before it is called.
LRESULT CALLBACK WatchedProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    auto old = reinterpret_cast<WNDPROC>(GetPropA(hwnd, kTipProcProp));
    auto tip = static_cast<HWND>(GetPropA(hwnd, kTipProp));
    if ((message >= WM_MOUSEFIRST && message <= WM_MOUSELAST) && IsWindow(tip)) {
        MSG msg{hwnd, message, wParam, lParam, 0, {}};
        if (TipState* st = StateOf(tip))
            Relay(tip, st, msg);
    }
    // The last message a window gets, so both properties are taken off here; the saved local still
    // lets the old procedure finish its own cleanup.
    if (message == WM_NCDESTROY) {
        RemovePropA(hwnd, kTipProp);
        RemovePropA(hwnd, kTipProcProp);
        return old ? CallWindowProcA(old, hwnd, message, wParam, lParam) : 0;
    }
    return old ? CallWindowProcA(old, hwnd, message, wParam, lParam)
               : DefWindowProcA(hwnd, message, wParam, lParam);
}

void Paint(HWND hwnd, TipState* st, HDC dc) {
    RECT rc;
    GetClientRect(hwnd, &rc);
    COLORREF back = st->back == CLR_DEFAULT ? GetSysColor(COLOR_INFOBK) : st->back;
    COLORREF fore = st->fore == CLR_DEFAULT ? GetSysColor(COLOR_INFOTEXT) : st->fore;
    HBRUSH brush = CreateSolidBrush(back);
    FillRect(dc, &rc, brush);
    DeleteObject(brush);
    FrameRect(dc, &rc, GetSysColorBrush(COLOR_WINDOWFRAME));
    HGDIOBJ old = SelectObject(dc, ControlFont(st->font));
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, fore);
    // Mirrors the size worked out in Show: a window 108 wide with no extra margins has its text
    // from 4 to 104, the 100 that were measured.
    RECT text{rc.left + 1 + kMargin + st->margin.left, rc.top + 1 + kMargin + st->margin.top,
              rc.right - 1 - kMargin - st->margin.right, rc.bottom - 1 - kMargin - st->margin.bottom};
    DrawTextA(dc, st->shownText.c_str(), -1, &text,
              DT_NOPREFIX | (st->maxWidth > 0 ? DT_WORDBREAK : DT_SINGLELINE));
    SelectObject(dc, old);
}

LRESULT CALLBACK TipProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    TipState* st = StateOf(hwnd);
    // Windows sends some messages before WM_NCCREATE, and others can come after the state is gone.
    // The cases below, apart from WM_NCCREATE, may therefore use `st` without a test.
    if (!st && message != WM_NCCREATE)
        return DefWindowProcA(hwnd, message, wParam, lParam);
    switch (message) {
    case WM_NCCREATE:
        st = new TipState;
        SetWindowLongPtrA(hwnd, 0, reinterpret_cast<LONG_PTR>(st));
        // A tooltip is always a popup of its own, never a child.
        SetWindowLongA(hwnd, GWL_STYLE,
                       (GetWindowLongA(hwnd, GWL_STYLE) & ~(WS_CHILD | WS_VISIBLE)) | WS_POPUP);
        return DefWindowProcA(hwnd, message, wParam, lParam);
    // The tool windows get their procedures back while the tool list still exists; WM_NCDESTROY,
    // which comes later, frees it.
    case WM_DESTROY:
        for (const Tool& t : st->tools)
            if (t.flags & TTF_SUBCLASS)
                Unwatch(ToolWindow(t));
        return DefWindowProcA(hwnd, message, wParam, lParam);
    case WM_NCDESTROY:
        // Cleared before the delete, so that StateOf reports null from here on. The repeated
        // lookups after sent messages depend on this.
        SetWindowLongPtrA(hwnd, 0, 0);
        delete st;
        return DefWindowProcA(hwnd, message, wParam, lParam);
    // Lets the mouse reach the window beneath, so a tip that lies over its tool doesn't take the
    // moves that keep it up.
    case WM_NCHITTEST:
        return HTTRANSPARENT;
    case WM_MOUSEACTIVATE:
        return MA_NOACTIVATE;
    case WM_SETFONT:
        st->font = reinterpret_cast<HFONT>(wParam);
        return 0;
    case WM_GETFONT:
        return reinterpret_cast<LRESULT>(st->font);
    // Claims the background as erased, since Paint fills the whole client area itself; erasing
    // first would only flicker.
    case WM_ERASEBKGND:
        return 1;
    case WM_PAINT:
        return PaintControl(hwnd, [&](HDC dc) { Paint(hwnd, st, dc); });
    case WM_TIMER:
        if (wParam == kShowTimer) {
            // A window timer repeats until it is killed, and the tip should appear once for each
            // wait.
            KillTimer(hwnd, kShowTimer);
            if (st->current < 0 || st->current >= static_cast<int>(st->tools.size()))
                return 0;
            POINT at;
            GetCursorPos(&at);
            // Puts the tip below the pointer instead of under it. For a cursor 32 high it moves
            // down by 32 * 2 / 3 = 21.
            at.y += GetSystemMetrics(SM_CYCURSOR) * 2 / 3;
            if (Show(hwnd, st, st->current, at) && (st = StateOf(hwnd)))
                SetTimer(hwnd, kPopTimer, AutoPop(st), nullptr);
        } else if (wParam == kPopTimer) {
            Hide(hwnd, st);
        }
        return 0;

    case TTM_ACTIVATE:
        st->active = wParam != 0;
        if (!st->active)
            Hide(hwnd, st);
        return 0;
    case TTM_SETDELAYTIME: {
        // The time is the signed low word: 40000 reads as negative and becomes 0, which goes back
        // to the delay taken from the double-click time.
        int ms = static_cast<SHORT>(LOWORD(lParam));
        UINT value = ms < 0 ? 0 : static_cast<UINT>(ms);
        switch (wParam) {
        // One value sets all three delays: 500 gives an initial delay of 500, a display time of
        // 5000 and a reshow delay of 100.
        case TTDT_AUTOMATIC:
            st->initial = value;
            st->autopop = value * 10;
            st->reshow = value / 5;
            break;
        case TTDT_INITIAL:
            st->initial = value;
            break;
        case TTDT_AUTOPOP:
            st->autopop = value;
            break;
        case TTDT_RESHOW:
            st->reshow = value;
            break;
        default:
            break;
        }
        return 0;
    }
    case TTM_GETDELAYTIME:
        switch (wParam) {
        case TTDT_INITIAL:
            return Initial(st);
        case TTDT_AUTOPOP:
            return AutoPop(st);
        case TTDT_RESHOW:
            return st->reshow ? st->reshow : Initial(st) / 5;
        default:
            return 0;
        }
    case TTM_ADDTOOLA: {
        const auto* ti = reinterpret_cast<const TOOLINFOA*>(lParam);
        if (!ti)
            return FALSE;
        Tool t;
        t.flags = ti->uFlags;
        t.hwnd = ti->hwnd;
        t.id = ti->uId;
        t.rect = ti->rect;
        t.hinst = ti->hinst;
        t.lParam = ti->lParam;
        SetText(t, ti->lpszText);
        // A tool with the same window and id is replaced in place, so the list holds no duplicates
        // and the indexes in current and tracking stay valid.
        int existing = Find(st, ti);
        if (existing >= 0)
            st->tools[static_cast<size_t>(existing)] = t;
        else
            st->tools.push_back(t);
        if (t.flags & TTF_SUBCLASS)
            Watch(hwnd, t);
        return TRUE;
    }
    case TTM_DELTOOLA: {
        int i = Find(st, reinterpret_cast<const TOOLINFOA*>(lParam));
        if (i < 0)
            return 0;
        // Hiding comes before the erase, because TTN_POP still needs the tool's entry to find its
        // window and id.
        if (i == st->current || i == st->tracking) {
            Hide(hwnd, st);
            st->current = st->tracking = -1;
        }
        Tool gone = st->tools[static_cast<size_t>(i)];
        st->tools.erase(st->tools.begin() + i);
        // Tools behind the erased one move up by one place: with current at 4, deleting tool 2
        // makes it 3, still the same tool.
        if (st->current > i)
            st->current--;
        if (st->tracking > i)
            st->tracking--;
        // The window stays watched while another of its tools needs it.
        if (gone.flags & TTF_SUBCLASS) {
            HWND w = ToolWindow(gone);
            bool still = std::any_of(st->tools.begin(), st->tools.end(), [&](const Tool& t) {
                return (t.flags & TTF_SUBCLASS) && ToolWindow(t) == w;
            });
            if (!still)
                Unwatch(w);
        }
        return 0;
    }
    case TTM_NEWTOOLRECTA: {
        const auto* ti = reinterpret_cast<const TOOLINFOA*>(lParam);
        int i = Find(st, ti);
        if (i >= 0)
            st->tools[static_cast<size_t>(i)].rect = ti->rect;
        return 0;
    }
    case TTM_GETTOOLINFOA: {
        auto* ti = reinterpret_cast<TOOLINFOA*>(lParam);
        int i = Find(st, ti);
        if (i < 0)
            return FALSE;
        Fill(st->tools[static_cast<size_t>(i)], ti);
        return TRUE;
    }
    case TTM_SETTOOLINFOA: {
        const auto* ti = reinterpret_cast<const TOOLINFOA*>(lParam);
        int i = Find(st, ti);
        if (i < 0)
            return 0;
        // The window and id are left alone, since they are the key by which this entry was found.
        Tool& t = st->tools[static_cast<size_t>(i)];
        t.flags = ti->uFlags;
        t.rect = ti->rect;
        t.hinst = ti->hinst;
        t.lParam = ti->lParam;
        SetText(t, ti->lpszText);
        return 0;
    }
    case TTM_UPDATETIPTEXTA: {
        const auto* ti = reinterpret_cast<const TOOLINFOA*>(lParam);
        int i = Find(st, ti);
        if (i < 0)
            return 0;
        st->tools[static_cast<size_t>(i)].hinst = ti->hinst;
        SetText(st->tools[static_cast<size_t>(i)], ti->lpszText);
        // A visible tip is shown again at its present corner, which fetches the new text and fits
        // the window to it. The pop timer is not restarted.
        if (st->shown && (i == st->current || i == st->tracking)) {
            POINT at{0, 0};
            RECT wr;
            GetWindowRect(hwnd, &wr);
            at = {wr.left, wr.top};
            Show(hwnd, st, i, at);
        }
        return 0;
    }
    case TTM_GETTEXTA: {
        auto* ti = reinterpret_cast<TOOLINFOA*>(lParam);
        int i = Find(st, ti);
        if (i < 0 || !ti->lpszText)
            return 0;
        // The window of a callback tool is not asked here, so such a tool gives an empty string
        // unless an earlier answer was kept.
        const Tool& t = st->tools[static_cast<size_t>(i)];
        std::string text = t.text;
        if (t.textId) {
            char buffer[1024] = {0};
            LoadStringA(t.hinst, static_cast<UINT>(t.textId), buffer, sizeof(buffer));
            text = buffer;
        }
        // The caller's buffer holds 80 characters unless it says otherwise.
        int size = wParam ? static_cast<int>(std::min<WPARAM>(wParam, 0x7FFFFFFF)) : 80;
        // The size includes the closing zero, so the default of 80 gives at most 79 characters.
        lstrcpyn(ti->lpszText, text.c_str(), size);
        return static_cast<LRESULT>(std::strlen(ti->lpszText));
    }
    case TTM_GETTOOLCOUNT:
        return static_cast<LRESULT>(st->tools.size());
    case TTM_ENUMTOOLSA: {
        auto* ti = reinterpret_cast<TOOLINFOA*>(lParam);
        if (!ti || wParam >= st->tools.size())
            return FALSE;
        Fill(st->tools[wParam], ti);
        return TRUE;
    }
    case TTM_GETCURRENTTOOLA: {
        int i = st->shown ? (st->tracking >= 0 ? st->tracking : st->current) : -1;
        if (i < 0)
            return FALSE;
        // With a null lParam the message only asks whether a tip is up.
        if (auto* ti = reinterpret_cast<TOOLINFOA*>(lParam))
            Fill(st->tools[static_cast<size_t>(i)], ti);
        return TRUE;
    }
    case TTM_HITTESTA: {
        auto* hit = reinterpret_cast<TTHITTESTINFOA*>(lParam);
        if (!hit)
            return FALSE;
        // Reuses the search for relayed messages by posing as a mouse move at that point. Each
        // coordinate is packed into 16 bits and read back signed, so -5 survives the trip.
        MSG msg{hit->hwnd, WM_MOUSEMOVE, 0, MAKELPARAM(hit->pt.x, hit->pt.y), 0, {}};
        int i = ToolAt(st, msg);
        if (i < 0)
            return FALSE;
        Fill(st->tools[static_cast<size_t>(i)], &hit->ti);
        return TRUE;
    }
    case TTM_WINDOWFROMPOINT:
        return lParam ? reinterpret_cast<LRESULT>(WindowFromPoint(*reinterpret_cast<POINT*>(lParam))) : 0;
    case TTM_RELAYEVENT:
        if (lParam)
            Relay(hwnd, st, *reinterpret_cast<const MSG*>(lParam));
        return 0;
    case TTM_TRACKACTIVATE: {
        int i = Find(st, reinterpret_cast<const TOOLINFOA*>(lParam));
        // Turning off takes effect only for the tool now being tracked; naming another one leaves
        // the tip up.
        if (!wParam) {
            if (i >= 0 && i == st->tracking) {
                Hide(hwnd, st);
                st->tracking = -1;
            }
            return 0;
        }
        if (i < 0 || !(st->tools[static_cast<size_t>(i)].flags & TTF_TRACK))
            return 0;
        Hide(hwnd, st);
        // Set after Hide, so the pop notice does not go to the new tool. The tip appears at the
        // last TTM_TRACKPOSITION point, or at 0, 0 if there was none, and no pop timer is started
        // for it.
        st->tracking = i;
        Show(hwnd, st, i, st->trackAt);
        return 0;
    }
    case TTM_TRACKPOSITION:
        st->trackAt = {GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        if (st->shown && st->tracking >= 0)
            SetWindowPos(hwnd, nullptr, st->trackAt.x, st->trackAt.y, 0, 0,
                         SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        return 0;
    case TTM_SETTIPBKCOLOR:
        st->back = static_cast<COLORREF>(wParam);
        InvalidateRect(hwnd, nullptr, TRUE);
        return 0;
    case TTM_SETTIPTEXTCOLOR:
        st->fore = static_cast<COLORREF>(wParam);
        InvalidateRect(hwnd, nullptr, TRUE);
        return 0;
    // Returns the colour really in use, with the system colour standing for CLR_DEFAULT.
    case TTM_GETTIPBKCOLOR:
        return st->back == CLR_DEFAULT ? GetSysColor(COLOR_INFOBK) : st->back;
    case TTM_GETTIPTEXTCOLOR:
        return st->fore == CLR_DEFAULT ? GetSysColor(COLOR_INFOTEXT) : st->fore;
    // Returns the previous width. A value of 0 or less means one line without wrapping; a visible
    // tip keeps its size until it is next shown.
    case TTM_SETMAXTIPWIDTH: {
        int old = st->maxWidth;
        st->maxWidth = static_cast<int>(lParam);
        return old;
    }
    case TTM_GETMAXTIPWIDTH:
        return st->maxWidth;
    case TTM_SETMARGIN:
        if (lParam)
            st->margin = *reinterpret_cast<const RECT*>(lParam);
        return 0;
    case TTM_GETMARGIN:
        if (lParam)
            *reinterpret_cast<RECT*>(lParam) = st->margin;
        return 0;
    case TTM_POP:
        Hide(hwnd, st);
        return 0;
    case TTM_UPDATE:
        InvalidateRect(hwnd, nullptr, TRUE);
        return 0;
    default:
        return DefWindowProcA(hwnd, message, wParam, lParam);
    }
}

} // namespace

namespace kn::user {
// Has to run before a tooltip can be created by class name. The extra window bytes are the slot at
// offset 0 where StateOf finds the state; without them the pointer could not be stored.
void RegisterToolTipClass() {
    WNDCLASSEXA wc{};
    wc.cbSize = sizeof(wc);
    wc.style = CS_SAVEBITS;
    wc.lpfnWndProc = TipProc;
    wc.cbWndExtra = sizeof(LONG_PTR);
    wc.lpszClassName = TOOLTIPS_CLASSA;
    RegisterSystemClass(wc);
}
} // namespace kn::user
