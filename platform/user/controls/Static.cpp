// The static control.

#include "platform/gdi/DeviceContext.h"
#include "platform/gdi/Drawing.h"
#include "platform/gdi/GdiObjects.h"
#include "platform/gdi/SysColors.h"
#include "platform/gdi/Text.h"
#include "platform/gdi/UserDraw.h"
#include "platform/user/Dialogs.h"
#include "platform/user/Icons.h"
#include "platform/user/Input.h"
#include "platform/user/controls/Button.h"
#include "platform/user/Paint.h"
#include "platform/user/Resources.h"
#include "platform/user/SystemClasses.h"
#include "platform/user/Window.h"
#include "platform/user/controls/ControlSupport.h"
#include "platform/user/controls/Static.h"

using namespace kn::user;

namespace {

// Implements the window class for text, image, rectangle and line labels. StaticProc allocates a
// StaticState in WM_NCCREATE, keeps the pointer in the window's extra bytes, finds it again
// through StateOf and frees it in WM_NCDESTROY. The set messages swap a handle and invalidate;
// drawing waits for WM_PAINT, where Paint picks what to show from the type bits of the current
// style. RegisterStaticClass must run before a window of the class can be created.
struct StaticState {
    HFONT font = nullptr;
    HICON icon = nullptr;
    HBITMAP bitmap = nullptr;
};

// Null until WM_NCCREATE has stored the pointer and again once WM_NCDESTROY has cleared it;
// StaticProc relies on this to pass early and late messages on.
StaticState* StateOf(HWND hwnd) {
    return reinterpret_cast<StaticState*>(GetWindowLongPtrA(hwnd, 0));
}

// Rectangles, frames, etched lines and owner-drawn statics finish inside the switch and return, so
// they skip both the background fill and the sunken edge at the end. Icons, bitmaps and text leave
// it through the default case and share those two steps.
void Paint(HWND hwnd, StaticState* st, HDC dc) {
    RECT rc;
    GetClientRect(hwnd, &rc);
    LONG style = GetWindowLongA(hwnd, GWL_STYLE);
    UINT type = static_cast<UINT>(style) & SS_TYPEMASK;
    // Called ahead of the switch, so it runs even for types that ignore the brush. The grey text
    // colour of a disabled control is set later and so wins over a colour chosen here.
    HBRUSH brush = ControlBrush(hwnd, dc, WM_CTLCOLORSTATIC);
    switch (type) {
    case SS_BLACKRECT:
        FillRect(dc, &rc, GetSysColorBrush(COLOR_WINDOWFRAME));
        return;
    case SS_GRAYRECT:
        FillRect(dc, &rc, GetSysColorBrush(COLOR_BTNSHADOW));
        return;
    case SS_WHITERECT:
        FillRect(dc, &rc, GetSysColorBrush(COLOR_WINDOW));
        return;
    case SS_BLACKFRAME:
        FrameRect(dc, &rc, GetSysColorBrush(COLOR_WINDOWFRAME));
        return;
    case SS_GRAYFRAME:
        FrameRect(dc, &rc, GetSysColorBrush(COLOR_BTNSHADOW));
        return;
    case SS_WHITEFRAME:
        FrameRect(dc, &rc, GetSysColorBrush(COLOR_WINDOW));
        return;
    case SS_ETCHEDHORZ:
        // BF_TOP draws one side of the rectangle, so the line sits at the top of the client area
        // however tall the control is; the vertical variant does the same along the left.
        DrawEdge(dc, &rc, EDGE_ETCHED, BF_TOP);
        return;
    case SS_ETCHEDVERT:
        DrawEdge(dc, &rc, EDGE_ETCHED, BF_LEFT);
        return;
    case SS_ETCHEDFRAME:
        DrawEdge(dc, &rc, EDGE_ETCHED, BF_RECT);
        return;
    case SS_OWNERDRAW: {
        // The fields not set below stay zero. The parent draws straight onto the DC with no
        // background filled first, and without a parent nothing is drawn.
        DRAWITEMSTRUCT dis{};
        dis.CtlType = ODT_STATIC;
        dis.CtlID = static_cast<UINT>(GetDlgCtrlID(hwnd));
        dis.itemAction = ODA_DRAWENTIRE;
        dis.hwndItem = hwnd;
        dis.hDC = dc;
        dis.rcItem = rc;
        if (HWND parent = GetParent(hwnd))
            SendMessageA(parent, WM_DRAWITEM, dis.CtlID, reinterpret_cast<LPARAM>(&dis));
        return;
    }
    default:
        break;
    }
    // WM_ERASEBKGND paints nothing, so this fill is what removes the previous text or image.
    FillRect(dc, &rc, brush);
    if (type == SS_ICON) {
        if (st->icon) {
            int x = 0, y = 0;
            // The offsets take the icon to be 32 by 32: a client width of 100 gives x = 34. A
            // client width of 20 gives -6, which crops both sides equally.
            if (style & SS_CENTERIMAGE) {
                x = (rc.right - 32) / 2;
                y = (rc.bottom - 32) / 2;
            }
            DrawIcon(dc, x, y, st->icon);
        }
    } else if (type == SS_BITMAP) {
        BITMAP bm{};
        // A missing or invalid bitmap makes this test fail and leaves just the background.
        // Otherwise the image is copied at its own size from the top-left corner.
        if (st->bitmap && GetObjectA(st->bitmap, sizeof(bm), &bm)) {
            HDC mem = CreateCompatibleDC(dc);
            HGDIOBJ old = SelectObject(mem, st->bitmap);
            BitBlt(dc, 0, 0, bm.bmWidth, bm.bmHeight, mem, 0, 0, SRCCOPY);
            // A bitmap can be selected into one DC at a time, so it has to be released from the
            // memory DC before the handle is used elsewhere.
            SelectObject(mem, old);
            DeleteDC(mem);
        }
    } else {
        // Text beyond 2047 characters is cut for painting; the stored window text stays whole.
        char text[2048];
        GetWindowTextA(hwnd, text, sizeof(text));
        UINT format = DT_EXPANDTABS;
        if (type == SS_CENTER)
            format |= DT_CENTER | DT_WORDBREAK;
        else if (type == SS_RIGHT)
            format |= DT_RIGHT | DT_WORDBREAK;
        else if (type == SS_LEFT)
            format |= DT_LEFT | DT_WORDBREAK;
        else
            format |= DT_LEFT | DT_SINGLELINE;
        if (style & SS_NOPREFIX)
            format |= DT_NOPREFIX;
        // DT_VCENTER works with single-line text, so word wrapping has to be taken out again here.
        // Text that would have wrapped is then drawn on one line.
        if (style & SS_CENTERIMAGE)
            format = (format & ~DT_WORDBREAK) | DT_SINGLELINE | DT_VCENTER;
        if (style & SS_ENDELLIPSIS)
            format |= DT_END_ELLIPSIS;
        HGDIOBJ old = SelectObject(dc, ControlFont(st->font));
        SetBkMode(dc, TRANSPARENT);
        if (style & WS_DISABLED)
            SetTextColor(dc, GetSysColor(COLOR_GRAYTEXT));
        DrawTextA(dc, text, -1, &rc, format);
        SelectObject(dc, old);
    }
    // Drawn last so that the content cannot cover the edge.
    if (style & SS_SUNKEN)
        DrawEdge(dc, &rc, BDR_SUNKENOUTER, BF_RECT);
}

LRESULT CALLBACK StaticProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    StaticState* st = StateOf(hwnd);
    // Windows can receive messages before WM_NCCREATE, when no state exists yet; these must not
    // reach the cases below, which use st unchecked.
    if (!st && message != WM_NCCREATE)
        return DefWindowProcA(hwnd, message, wParam, lParam);
    switch (message) {
    case WM_NCCREATE: {
        st = new StaticState;
        SetWindowLongPtrA(hwnd, 0, reinterpret_cast<LONG_PTR>(st));
        auto* cs = reinterpret_cast<CREATESTRUCTA*>(lParam);
        UINT type = static_cast<UINT>(cs->style) & SS_TYPEMASK;
        if (cs->lpszName && (type == SS_ICON || type == SS_BITMAP)) {
            // The text of an image static names its resource.
            if (type == SS_ICON) {
                // The module's own resources come first; a null instance then looks among the
                // system's stock icons. Bitmaps have no such second lookup.
                st->icon = LoadIconA(cs->hInstance, cs->lpszName);
                if (!st->icon)
                    st->icon = LoadIconA(nullptr, cs->lpszName);
            } else {
                st->bitmap = LoadBitmapA(cs->hInstance, cs->lpszName);
            }
            return TRUE;
        }
        return DefWindowProcA(hwnd, message, wParam, lParam);
    }
    case WM_NCDESTROY:
        // Clearing the slot before the delete makes a message that arrives during the default
        // handling see null instead of a freed pointer.
        SetWindowLongPtrA(hwnd, 0, 0);
        delete st;
        return DefWindowProcA(hwnd, message, wParam, lParam);
    case WM_NCHITTEST:
        // Without SS_NOTIFY the mouse passes through to the window beneath, such as a dialog. The
        // button cases test the style again because those messages can also be sent directly.
        return (GetWindowLongA(hwnd, GWL_STYLE) & SS_NOTIFY) ? HTCLIENT : HTTRANSPARENT;
    case WM_GETDLGCODE:
        return DLGC_STATIC;
    case WM_SETFONT:
        st->font = reinterpret_cast<HFONT>(wParam);
        if (LOWORD(lParam))
            InvalidateRect(hwnd, nullptr, TRUE);
        return 0;
    case WM_GETFONT:
        return reinterpret_cast<LRESULT>(st->font);
    case WM_SETTEXT: {
        // Paint reads the text back with GetWindowTextA, so the default handling has to store it.
        // For an image static this changes the text alone; the loaded icon or bitmap stays.
        LRESULT r = DefWindowProcA(hwnd, message, wParam, lParam);
        InvalidateRect(hwnd, nullptr, TRUE);
        return r;
    }
    case WM_ENABLE:
        InvalidateRect(hwnd, nullptr, TRUE);
        return 0;
    // Claims the erasing as done, which avoids flicker; Paint covers the background itself.
    case WM_ERASEBKGND:
        return 1;
    case WM_PAINT:
        return PaintControl(hwnd, [&](HDC dc) { Paint(hwnd, st, dc); });
    case WM_LBUTTONDOWN:
        if (GetWindowLongA(hwnd, GWL_STYLE) & SS_NOTIFY)
            NotifyParent(hwnd, STN_CLICKED);
        return 0;
    case WM_LBUTTONDBLCLK:
        if (GetWindowLongA(hwnd, GWL_STYLE) & SS_NOTIFY)
            NotifyParent(hwnd, STN_DBLCLK);
        return 0;
    case STM_SETICON: {
        // The previous handle goes back to the sender, since the control does not destroy it.
        HICON old = st->icon;
        st->icon = reinterpret_cast<HICON>(wParam);
        InvalidateRect(hwnd, nullptr, TRUE);
        return reinterpret_cast<LRESULT>(old);
    }
    case STM_GETICON:
        return reinterpret_cast<LRESULT>(st->icon);
    case STM_SETIMAGE: {
        LRESULT old;
        // An image type other than IMAGE_BITMAP is stored as an icon. The two handles are kept
        // apart, and the style decides which one Paint shows, so a bitmap set on an SS_ICON static
        // stays invisible.
        if (wParam == IMAGE_BITMAP) {
            old = reinterpret_cast<LRESULT>(st->bitmap);
            st->bitmap = reinterpret_cast<HBITMAP>(lParam);
        } else {
            old = reinterpret_cast<LRESULT>(st->icon);
            st->icon = reinterpret_cast<HICON>(lParam);
        }
        InvalidateRect(hwnd, nullptr, TRUE);
        return old;
    }
    case STM_GETIMAGE:
        return wParam == IMAGE_BITMAP ? reinterpret_cast<LRESULT>(st->bitmap)
                                      : reinterpret_cast<LRESULT>(st->icon);
    default:
        return DefWindowProcA(hwnd, message, wParam, lParam);
    }
}

} // namespace

namespace kn::user {
void RegisterStaticClass() {
    WNDCLASSEXA wc{};
    wc.cbSize = sizeof(wc);
    wc.style = CS_DBLCLKS | CS_PARENTDC;
    wc.lpfnWndProc = StaticProc;
    // Room for the StaticState pointer at offset 0; StateOf and WM_NCCREATE depend on it.
    wc.cbWndExtra = sizeof(LONG_PTR);
    wc.lpszClassName = WC_STATICA;
    RegisterSystemClass(wc);
}
} // namespace kn::user
