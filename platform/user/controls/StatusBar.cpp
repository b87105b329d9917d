// The status bar control.

#include "platform/user/controls/StatusBar.h"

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
#include "platform/user/Icons.h"
#include "platform/user/Input.h"
#include "platform/user/Paint.h"
#include "platform/user/SystemClasses.h"
#include "platform/user/SystemMetrics.h"
#include "platform/user/Window.h"
#include "platform/user/controls/Button.h"
#include "platform/user/controls/ControlSupport.h"

using namespace kn::user;

namespace {

// Implements the status bar: a row of parts with text, icon or owner-drawn content, or one simple
// text across the bar. StatusProc owns a StatusState from WM_NCCREATE to WM_NCDESTROY and changes
// it on the SB_ messages, mostly followed by an invalidation. PartRect works out the geometry anew
// on demand, for painting, invalidation and SB_GETRECT alike, so no rectangles are cached. Align
// fits the bar to its parent on creation and whenever its size, font or minimum height changes.
// The simple text is kept apart from the parts, so switching modes loses neither.
constexpr int kBorderX = 0; // left of the first part
constexpr int kBorderY = 2; // above and below the parts
constexpr int kBetween = 2; // between parts
constexpr int kMaxParts = 256;

// Serves both the ordinary parts and the simple text, for which `right` is not used. Either `text`
// or `data` carries the content, depending on SBT_OWNERDRAW in `type`.
struct Part {
    // An x coordinate in the bar's client area, not a width.
    int right = -1; // -1: to the right edge
    std::string text;
    UINT type = 0;
    LPARAM data = 0; // owner-drawn parts
    HICON icon = nullptr;
    std::string tip;
};

struct StatusState {
    // Holds at least one part: it starts with one and SB_SETPARTS refuses a count below one. The
    // window text messages use parts[0] without a check because of this.
    std::vector<Part> parts{Part{}};
    Part simple;
    bool isSimple = false;
    int minHeight = 0;
    HFONT font = nullptr;
    // CLR_DEFAULT stands for the system's button face colour, looked up at each paint.
    COLORREF back = CLR_DEFAULT;
};

StatusState* StateOf(HWND hwnd) {
    return reinterpret_cast<StatusState*>(GetWindowLongPtrA(hwnd, 0));
}

// Painting, PartRect and the hit test share this answer, so the grip's space is reserved exactly
// when the grip is drawn and can be hit.
bool HasGrip(HWND hwnd) {
    LONG style = GetWindowLongA(hwnd, GWL_STYLE);
    return (style & SBARS_SIZEGRIP) && !(style & CCS_TOP);
}

// A line height of 13 gives 13 + 4 + 4 = 21; a minimum of 30 would raise that to 30. The minimum
// counts for the whole bar, borders included.
int BarHeight(HWND hwnd, StatusState* st) {
    return std::max(st->minHeight, FontLineHeight(hwnd, st->font) + 2 * kBorderY + 4);
}

RECT GripRect(HWND hwnd) {
    RECT rc;
    GetClientRect(hwnd, &rc);
    // The grip is a square as wide as a vertical scroll bar. With a side of 16, a 200 by 20 client
    // area gives {184, 4, 200, 20}; in a bar lower than 16 the top is held at the client's top.
    int side = GetSystemMetrics(SM_CXVSCROLL);
    return {rc.right - side, std::max(rc.top, rc.bottom - side), rc.right, rc.bottom};
}

// The rectangle of part `index` (SB_SIMPLEID: the simple text).
RECT PartRect(HWND hwnd, StatusState* st, int index) {
    RECT rc;
    GetClientRect(hwnd, &rc);
    RECT r{rc.left + kBorderX, rc.top + kBorderY, rc.right, rc.bottom - kBorderY};
    // In simple mode the index does not matter: the one text takes the whole strip up to the grip.
    if (index == SB_SIMPLEID || st->isSimple) {
        if (HasGrip(hwnd))
            r.right = GripRect(hwnd).left;
        return r;
    }
    // Walks from the first part because a part begins where its predecessor ends. Right edges 100,
    // 200 and -1 in a client width of 300 without a grip give 0-100, 102-200 and 202-300.
    int left = rc.left + kBorderX;
    for (int i = 0; i <= index && i < static_cast<int>(st->parts.size()); ++i) {
        int right = st->parts[static_cast<size_t>(i)].right;
        // An edge past the client area is treated like -1 and ends at the grip or the client's
        // right. An edge inside the client area is taken as given, even if it reaches under the
        // grip.
        if (right < 0 || right > rc.right)
            right = HasGrip(hwnd) ? GripRect(hwnd).left : rc.right;
        if (i == index) {
            // These clamps keep the rectangle from turning inside out: a part that starts beyond
            // the bar, such as one after a -1 part, comes out empty and Paint skips it.
            r.left = std::min(left, static_cast<int>(rc.right));
            r.right = std::max(r.left, right);
            break;
        }
        left = right + kBetween;
    }
    // An index outside the parts ends up here with the whole strip, so callers check it with
    // PartOf first.
    return r;
}

// Text with tabs: the pieces before the first tab are left-aligned, after
// one tab centred, after two right-aligned.
void DrawPartText(HDC dc, const std::string& text, RECT r, UINT type) {
    std::string pieces[3];
    if (type & SBT_NOTABPARSING) {
        pieces[0] = text;
    } else {
        int at = 0;
        for (char c : text) {
            // Two tabs at most act as separators; further ones stay as characters in the
            // right-aligned piece. "a\tb\tc" puts a left, b in the centre and c right, while
            // "\t\tc" shows c alone at the right.
            if (c == '\t' && at < 2) {
                ++at;
                continue;
            }
            pieces[at] += c;
        }
    }
    UINT formats[3] = {DT_LEFT, DT_CENTER, DT_RIGHT};
    r.left += 2;
    r.right -= 2;
    // The pieces share one rectangle, so long ones can overlap; an ellipsis appears when a single
    // piece is wider than the part.
    for (int i = 0; i < 3; ++i)
        if (!pieces[i].empty())
            DrawTextA(dc, pieces[i].c_str(), -1, &r,
                      formats[i] | DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS);
}

void PaintPart(HWND hwnd, StatusState* st, HDC dc, const Part& p, RECT r, UINT itemID) {
    if (!(p.type & SBT_NOBORDERS)) {
        RECT e = r;
        DrawEdge(dc, &e, (p.type & SBT_POPOUT) ? BDR_RAISEDINNER : BDR_SUNKENOUTER, BF_RECT);
    }
    RECT inner = r;
    InflateRect(&inner, -1, -1);
    // The parent draws inside the border. It gets the part's index as itemID and the lParam of
    // SB_SETTEXTA as itemData; icon and text are skipped.
    if (p.type & SBT_OWNERDRAW) {
        DRAWITEMSTRUCT dis{};
        dis.CtlID = static_cast<UINT>(GetDlgCtrlID(hwnd));
        dis.itemID = itemID;
        dis.hwndItem = hwnd;
        dis.hDC = dc;
        dis.rcItem = inner;
        dis.itemData = static_cast<ULONG_PTR>(p.data);
        SendMessageA(GetParent(hwnd), WM_DRAWITEM, dis.CtlID, reinterpret_cast<LPARAM>(&dis));
        return;
    }
    if (p.icon) {
        // The icon shrinks to fit a low bar. With an inner height of 20 and a side of 16 it starts
        // 2 pixels down, and the text area then begins 18 pixels further right.
        int side = std::min<int>(GetSystemMetrics(SM_CXSMICON), inner.bottom - inner.top);
        DrawIconEx(dc, inner.left + 1, inner.top + (inner.bottom - inner.top - side) / 2, p.icon, side, side,
                   0, nullptr, DI_NORMAL);
        inner.left += side + 2;
    }
    (void)st;
    DrawPartText(dc, p.text, inner, p.type);
}

void Paint(HWND hwnd, StatusState* st, HDC dc) {
    RECT rc;
    GetClientRect(hwnd, &rc);
    // A created brush belongs to this function and is deleted after the fill; a system colour
    // brush is shared and must not be, hence the same test twice.
    HBRUSH back = st->back == CLR_DEFAULT ? GetSysColorBrush(COLOR_BTNFACE) : CreateSolidBrush(st->back);
    FillRect(dc, &rc, back);
    if (st->back != CLR_DEFAULT)
        DeleteObject(back);
    // Selected once for the whole bar, so owner-drawn parts also find this font in the DC.
    HGDIOBJ old = SelectObject(dc, ControlFont(st->font));
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, GetSysColor(COLOR_BTNTEXT));
    if (st->isSimple)
        PaintPart(hwnd, st, dc, st->simple, PartRect(hwnd, st, SB_SIMPLEID), SB_SIMPLEID);
    else
        for (size_t i = 0; i < st->parts.size(); ++i) {
            RECT r = PartRect(hwnd, st, static_cast<int>(i));
            if (r.right > r.left)
                PaintPart(hwnd, st, dc, st->parts[i], r, static_cast<UINT>(i));
        }
    // Painted after the parts, so it covers a part whose fixed right edge runs under it.
    if (HasGrip(hwnd)) {
        RECT g = GripRect(hwnd);
        DrawFrameControl(dc, &g, DFC_SCROLL, DFCS_SCROLLSIZEGRIP);
    }
    SelectObject(dc, old);
}

// Keeps the bar along the bottom (or top) of its parent at its own height.
void Align(HWND hwnd, StatusState* st) {
    LONG style = GetWindowLongA(hwnd, GWL_STYLE);
    HWND parent = GetParent(hwnd);
    // With either style the owner of the bar places it, and font or height changes leave its size
    // alone.
    if (!parent || (style & CCS_NOPARENTALIGN) || (style & CCS_NORESIZE))
        return;
    RECT pc;
    GetClientRect(parent, &pc);
    int h = BarHeight(hwnd, st);
    // CCS_BOTTOM contains the bit of CCS_TOP, so the masked value has to be compared, not just
    // tested. A bar with neither style goes to the bottom.
    bool top = (style & CCS_BOTTOM) == CCS_TOP;
    // A parent height of 400 and a bar height of 21 give y = 379. A change of size sends WM_SIZE,
    // which calls Align again; the second call asks for the same rectangle, so it ends there.
    SetWindowPos(hwnd, nullptr, 0, top ? 0 : pc.bottom - h, pc.right, h, SWP_NOZORDER | SWP_NOACTIVATE);
}

// Null for an index outside the parts. The pointer leads into the vector, so it must not be kept
// across SB_SETPARTS, which may move the elements.
Part* PartOf(StatusState* st, int index) {
    if (index == SB_SIMPLEID)
        return &st->simple;
    if (index < 0 || index >= static_cast<int>(st->parts.size()))
        return nullptr;
    return &st->parts[static_cast<size_t>(index)];
}

LRESULT CALLBACK StatusProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    StatusState* st = StateOf(hwnd);
    if (!st && message != WM_NCCREATE)
        return DefWindowProcA(hwnd, message, wParam, lParam);
    switch (message) {
    case WM_NCCREATE:
        st = new StatusState;
        SetWindowLongPtrA(hwnd, 0, reinterpret_cast<LONG_PTR>(st));
        // The name may be a resource number instead of a pointer; reading that as a string would
        // crash.
        if (auto* cs = reinterpret_cast<CREATESTRUCTA*>(lParam);
            cs && cs->lpszName && !IS_INTRESOURCE(cs->lpszName))
            st->parts[0].text = cs->lpszName;
        return DefWindowProcA(hwnd, message, wParam, lParam);
    case WM_CREATE:
        Align(hwnd, st);
        return 0;
    case WM_NCDESTROY:
        SetWindowLongPtrA(hwnd, 0, 0);
        delete st;
        return DefWindowProcA(hwnd, message, wParam, lParam);
    case WM_SIZE:
        // The parent passes its own size changes on.
        Align(hwnd, st);
        InvalidateRect(hwnd, nullptr, TRUE);
        return 0;
    case WM_SETFONT:
        st->font = reinterpret_cast<HFONT>(wParam);
        Align(hwnd, st);
        // The font can change the height, so Align runs whether or not a redraw was asked for.
        if (lParam)
            InvalidateRect(hwnd, nullptr, TRUE);
        return 0;
    case WM_GETFONT:
        return reinterpret_cast<LRESULT>(st->font);
    // The first part's text doubles as the window text. It is kept here and not passed to
    // DefWindowProcA, so the two get messages below must answer from the same place.
    case WM_SETTEXT: {
        const char* text = reinterpret_cast<const char*>(lParam);
        st->parts[0].text = text ? text : "";
        InvalidateRect(hwnd, nullptr, TRUE);
        return TRUE;
    }
    case WM_GETTEXT: {
        if (!wParam || !lParam)
            return 0;
        // lstrcpyn cuts the text to the buffer and terminates it. Its size is an int, so the
        // WPARAM is capped to keep it from turning negative.
        lstrcpyn(reinterpret_cast<char*>(lParam), st->parts[0].text.c_str(),
                 static_cast<int>(std::min<WPARAM>(wParam, 0x7FFFFFFF)));
        return static_cast<LRESULT>(std::strlen(reinterpret_cast<char*>(lParam)));
    }
    case WM_GETTEXTLENGTH:
        return static_cast<LRESULT>(st->parts[0].text.size());
    case WM_NCHITTEST:
        if (HasGrip(hwnd)) {
            // The message carries screen coordinates while GripRect works in client coordinates.
            POINT pt{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
            ScreenToClient(hwnd, &pt);
            RECT g = GripRect(hwnd);
            if (PtInRect(&g, pt))
                return HTBOTTOMRIGHT;
        }
        return DefWindowProcA(hwnd, message, wParam, lParam);
    case WM_ERASEBKGND:
        return 1;
    case WM_PAINT:
        return PaintControl(hwnd, [&](HDC dc) { Paint(hwnd, st, dc); });
    case WM_LBUTTONUP:
    case WM_RBUTTONUP:
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDBLCLK: {
        NMHDR nm{};
        UINT code = message == WM_LBUTTONUP       ? NM_CLICK
                    : message == WM_RBUTTONUP     ? NM_RCLICK
                    : message == WM_LBUTTONDBLCLK ? NM_DBLCLK
                                                  : NM_RDBLCLK;
        SendNotify(hwnd, code, &nm);
        return 0;
    }

    case SB_SETTEXTA: {
        // The low byte of wParam is the part and the next byte its drawing type: 0x0102 means part
        // 2 with SBT_NOBORDERS. Index 0xFF selects the simple text.
        int index = LOBYTE(LOWORD(wParam));
        Part* p = PartOf(st, index);
        if (!p)
            return FALSE;
        UINT type = static_cast<UINT>(wParam) & 0xFF00;
        p->type = type;
        if (type & SBT_OWNERDRAW) {
            // For an owner-drawn part lParam is an opaque value kept for the parent, so it is not
            // read as a string.
            p->data = lParam;
            p->text.clear();
        } else {
            const char* text = reinterpret_cast<const char*>(lParam);
            p->text = text ? text : "";
        }
        RECT r = PartRect(hwnd, st, index);
        InvalidateRect(hwnd, &r, TRUE);
        return TRUE;
    }
    case SB_GETTEXTA:
    case SB_GETTEXTLENGTHA: {
        Part* p = PartOf(st, static_cast<int>(wParam));
        if (!p)
            return 0;
        // An owner-drawn part has no text; the caller gets its stored value back in place of a
        // length.
        if (p->type & SBT_OWNERDRAW)
            return p->data;
        if (message == SB_GETTEXTA && lParam)
            std::memcpy(reinterpret_cast<char*>(lParam), p->text.c_str(), p->text.size() + 1);
        // Length in the low word, capped at 65535, and drawing type in the high word: five
        // characters without borders give 0x01000005.
        return MAKELONG(static_cast<WORD>(std::min<size_t>(p->text.size(), 0xFFFF)),
                        static_cast<WORD>(p->type));
    }
    case SB_SETPARTS: {
        int count = static_cast<int>(wParam);
        const int* rights = reinterpret_cast<const int*>(lParam);
        if (count <= 0 || count > kMaxParts || !rights)
            return FALSE;
        // Parts that remain keep their text, icon and type; added ones start blank, and those
        // beyond the new count are dropped.
        st->parts.resize(static_cast<size_t>(count));
        for (int i = 0; i < count; ++i)
            st->parts[static_cast<size_t>(i)].right = rights[i];
        InvalidateRect(hwnd, nullptr, TRUE);
        return TRUE;
    }
    case SB_GETPARTS: {
        // The full count is returned even for a null or short array, so a caller can ask for it
        // first and allocate afterwards.
        int count = static_cast<int>(st->parts.size());
        if (auto* rights = reinterpret_cast<int*>(lParam))
            for (int i = 0; i < count && i < static_cast<int>(wParam); ++i)
                rights[i] = st->parts[static_cast<size_t>(i)].right;
        return count;
    }
    case SB_GETBORDERS:
        if (auto* b = reinterpret_cast<int*>(lParam)) {
            b[0] = kBorderX;
            b[1] = kBorderY;
            b[2] = kBetween;
            return TRUE;
        }
        return FALSE;
    case SB_SETMINHEIGHT:
        st->minHeight = static_cast<int>(wParam);
        Align(hwnd, st);
        return 0;
    case SB_SIMPLE: {
        bool simple = wParam != 0;
        // Repeating the current mode causes neither a repaint nor a notification.
        if (simple == st->isSimple)
            return 0;
        st->isSimple = simple;
        InvalidateRect(hwnd, nullptr, TRUE);
        NMHDR nm{};
        SendNotify(hwnd, SBN_SIMPLEMODECHANGE, &nm);
        return 0;
    }
    case SB_ISSIMPLE:
        return st->isSimple;
    case SB_GETRECT: {
        auto* r = reinterpret_cast<RECT*>(lParam);
        int index = static_cast<int>(wParam);
        // In simple mode any index is accepted, because PartRect answers with the one strip
        // regardless.
        if (!r || (!st->isSimple && !PartOf(st, index)))
            return FALSE;
        *r = PartRect(hwnd, st, index);
        return TRUE;
    }
    case SB_SETICON: {
        // The low word is read as signed, so both -1 and 0xFFFF mean the simple text.
        Part* p = PartOf(st, static_cast<int>(static_cast<SHORT>(wParam)) == -1 ? SB_SIMPLEID
                                                                                : static_cast<int>(wParam));
        if (!p)
            return FALSE;
        p->icon = reinterpret_cast<HICON>(lParam);
        InvalidateRect(hwnd, nullptr, TRUE);
        return TRUE;
    }
    case SB_GETICON: {
        Part* p = PartOf(st, static_cast<int>(wParam));
        return p ? reinterpret_cast<LRESULT>(p->icon) : 0;
    }
    case SB_SETTIPTEXTA:
        if (Part* p = PartOf(st, static_cast<int>(wParam)))
            p->tip = lParam ? reinterpret_cast<const char*>(lParam) : "";
        return 0;
    case SB_GETTIPTEXTA: {
        // The low word is the part and the high word the size of the caller's buffer; with a size
        // of zero nothing is written.
        Part* p = PartOf(st, LOWORD(wParam));
        if (p && lParam && HIWORD(wParam))
            lstrcpyn(reinterpret_cast<char*>(lParam), p->tip.c_str(), HIWORD(wParam));
        return 0;
    }
    case SB_SETBKCOLOR: {
        COLORREF old = st->back;
        st->back = static_cast<COLORREF>(lParam);
        InvalidateRect(hwnd, nullptr, TRUE);
        return old;
    }
    default:
        return DefWindowProcA(hwnd, message, wParam, lParam);
    }
}

} // namespace

// Created with no size or position, since Align sets both during WM_CREATE. The id travels in the
// menu parameter, which is where a child window's id goes, so the style should include WS_CHILD.
HWND CreateStatusWindowA(LONG style, LPCSTR text, HWND parent, UINT id) {
    return CreateWindowExA(0, STATUSCLASSNAMEA, text, static_cast<DWORD>(style), 0, 0, 0, 0, parent,
                           reinterpret_cast<HMENU>(static_cast<UINT_PTR>(id)), nullptr, nullptr);
}

namespace kn::user {
void RegisterStatusBarClass() {
    WNDCLASSEXA wc{};
    wc.cbSize = sizeof(wc);
    // The redraw styles repaint the whole bar when it is resized, as the parts tied to the right
    // edge and the grip move. CS_DBLCLKS is needed for the double-click notifications.
    wc.style = CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW;
    wc.lpfnWndProc = StatusProc;
    wc.cbWndExtra = sizeof(LONG_PTR);
    wc.lpszClassName = STATUSCLASSNAMEA;
    RegisterSystemClass(wc);
}
} // namespace kn::user
