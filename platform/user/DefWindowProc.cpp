// The default window procedure: the non-client area (frame, caption, menu
// bar), text, erasing, cursors, activation defaults and system commands.

#include <algorithm>
#include <cstring>

#include "platform/base/Strings.h"
#include "platform/gdi/DeviceContext.h"
#include "platform/gdi/GdiObjects.h"
#include "platform/gdi/Regions.h"
#include "platform/gdi/SysColors.h"
#include "platform/gdi/Text.h"
#include "platform/gdi/UserDraw.h"
#include "platform/user/CrossProcess.h"
#include "platform/user/Dialogs.h"
#include "platform/user/HelpInfo.h"
#include "platform/user/Icons.h"
#include "platform/user/Input.h"
#include "platform/user/Menus.h"
#include "platform/user/Paint.h"
#include "platform/user/SystemClasses.h"
#include "platform/user/SystemMetrics.h"
#include "platform/user/Window.h"
#include "platform/user/WindowInternal.h"
#include "platform/user/WindowManager.h"
#include "platform/user/controls/ScrollBarCore.h"

using namespace kn::user;

// Two flags beside the public SWP_ ones. WM_WINDOWPOSCHANGED below reads them to leave out WM_SIZE
// or WM_MOVE when the client area kept its size or place.
#define SWP_NOCLIENTSIZE 0x0800
#define SWP_NOCLIENTMOVE 0x1000

namespace kn::user {

// Lays the parts out from the outside in, relative to the window's top left corner. Size
// calculation, hit testing and painting all use it, so they agree on each pixel. Parts a window
// lacks stay empty rectangles, which callers test for. The size is a parameter because
// WM_NCCALCSIZE asks about a size the window does not have yet.
void ComputeNonClient(Window* w, int width, int height, NonClientParts* p) {
    *p = NonClientParts{};
    p->frame = {0, 0, width, height};
    DWORD style = w->style, ex = w->exStyle;
    int border = 0;
    // The widest kind wins. WS_CAPTION contains WS_DLGFRAME, so a window with a caption and no
    // sizing frame gets the dialog frame.
    if (style & WS_THICKFRAME)
        border = GetSystemMetrics(SM_CXFRAME);
    else if ((style & WS_DLGFRAME) || (ex & WS_EX_DLGMODALFRAME))
        border = GetSystemMetrics(SM_CXDLGFRAME);
    else if (style & WS_BORDER)
        border = GetSystemMetrics(SM_CXBORDER);
    p->border = border;
    int top = border;
    // WS_CAPTION consists of two bits, one of them WS_BORDER; a test for any bit would give each
    // bordered window a caption.
    if ((style & WS_CAPTION) == WS_CAPTION) {
        int ch = (ex & WS_EX_TOOLWINDOW) ? GetSystemMetrics(SM_CYSMCAPTION) : GetSystemMetrics(SM_CYCAPTION);
        // The last row of the caption height is left for a separating line. With border 4 and ch
        // 19 the caption covers rows 4 to 21, the line is row 22, and the next part starts at 23.
        p->caption = {border, border, width - border, border + ch - 1};
        int bw = GetSystemMetrics(SM_CXSIZE) - 2, bh = ch - 5;
        // Buttons are placed from the right. With width 200, border 4 and bw 16, right is 194:
        // close spans 178 to 194, maximize 160 to 176 and minimize 144 to 160.
        int right = width - border - 2;
        if (style & WS_SYSMENU) {
            p->closeButton = {right - bw, border + 2, right, border + 2 + bh};
            right -= bw + 2;
            // One of the two styles is enough to place both buttons; painting shows the missing
            // one as inactive, and a click on it does nothing.
            if (style & (WS_MAXIMIZEBOX | WS_MINIMIZEBOX)) {
                p->maxButton = {right - bw, border + 2, right, border + 2 + bh};
                p->minButton = {right - 2 * bw, border + 2, right - bw, border + 2 + bh};
            }
            if (!(ex & WS_EX_TOOLWINDOW))
                p->sysIcon = {border + 2, border + 1, border + 2 + GetSystemMetrics(SM_CXSMICON),
                              border + 1 + GetSystemMetrics(SM_CYSMICON)};
        }
        top += ch;
    }
    // A child window gets no menu bar, whatever its menu field holds.
    if (!(style & WS_CHILD) && w->menu) {
        int mh = MenuBarHeight(w);
        p->menu = {border, top, width - border, top + mh};
        top += mh;
    }
    int edge = (ex & WS_EX_CLIENTEDGE) ? GetSystemMetrics(SM_CXEDGE) : (ex & WS_EX_STATICEDGE) ? 1 : 0;
    // Kept before the edge is taken off, because the edge is painted just inside this rectangle.
    // The scroll bars lie within the edge.
    p->clientEdge = {border, top, width - border, height - border};
    RECT c{border + edge, top + edge, width - border - edge, height - border - edge};
    if (style & WS_VSCROLL) {
        p->vscroll = {c.right - GetSystemMetrics(SM_CXVSCROLL), c.top, c.right, c.bottom};
        c.right = p->vscroll.left;
    }
    if (style & WS_HSCROLL) {
        p->hscroll = {c.left, c.bottom - GetSystemMetrics(SM_CYHSCROLL), c.right, c.bottom};
        c.bottom = p->hscroll.top;
        // With both bars the vertical one is shortened too. A 100 by 80 area with bars of 16
        // leaves an 84 by 64 client, and the 16 by 16 corner belongs to neither bar.
        if (style & WS_VSCROLL)
            p->vscroll.bottom = c.bottom;
    }
    // A window smaller than its own frame gets an empty client area instead of a negative size.
    if (c.right < c.left)
        c.right = c.left;
    if (c.bottom < c.top)
        c.bottom = c.top;
    p->client = c;
}

void RegisterSystemClasses() {
    // Registration happens once per process; a second thread that arrives during it waits until
    // all classes exist.
    static std::once_flag once;
    std::call_once(once, [] {
        RegisterDialogClass();
        RegisterMenuClass();
        RegisterButtonClass();
        RegisterStaticClass();
        RegisterEditClass();
        RegisterListBoxClass();
        RegisterComboBoxClass();
        RegisterUpDownClass();
        RegisterTrackBarClass();
        RegisterListViewClass();
        RegisterProgressClass();
        RegisterScrollBarClass();
        RegisterTabControlClass();
        RegisterToolTipClass();
        RegisterStatusBarClass();
        RegisterToolBarClass();
        RegisterTreeViewClass();
        RegisterColorCellsClass();
        RegisterMdiClientClass();
    });
}

} // namespace kn::user

namespace {

// Alt+F4 and the caption's close button close a window only while the
// Close of its system menu is not greyed (a program greys it while the
// window must stay, as over a long operation whose loop takes the input).
bool CloseOffered(Window* w) {
    // Without a system menu of its own there is nothing that could be greyed, so closing is
    // allowed.
    if (!w || !w->sysMenu)
        return true;
    const UINT state = GetMenuState(w->sysMenu, SC_CLOSE, MF_BYCOMMAND);
    // GetMenuState gives -1 for a missing item. That value has all bits set, so it must be tested
    // before the mask, or a menu without Close would count as greyed.
    return state == static_cast<UINT>(-1) || !(state & (MF_GRAYED | MF_DISABLED));
}

// Turns the screen point into window coordinates and tries the parts in turn. A point on the frame
// that belongs to no part, such as the corner between two scroll bars, gives HTNOWHERE.
LRESULT HitTest(Window* w, POINT screen) {
    POINT o = WindowOriginOnScreen(w);
    POINT p{screen.x - o.x, screen.y - o.y};
    int width = w->rect.right - w->rect.left, height = w->rect.bottom - w->rect.top;
    NonClientParts nc;
    ComputeNonClient(w, width, height, &nc);
    if (!PtInRect(&nc.frame, p))
        return HTNOWHERE;
    // Uses the stored client rectangle rather than the computed one, since a window's own
    // procedure may have answered WM_NCCALCSIZE differently. It comes first, so the client area
    // wins where the two overlap.
    if (PtInRect(&w->client, p))
        return HTCLIENT;
    if (PtInRect(&nc.vscroll, p))
        return HTVSCROLL;
    if (PtInRect(&nc.hscroll, p))
        return HTHSCROLL;
    if (PtInRect(&nc.menu, p))
        return HTMENU;
    if (PtInRect(&nc.caption, p)) {
        // The buttons lie inside the caption, so they are tested before the caption itself is
        // reported. Inactive ones are reported as well; the press handler checks the styles.
        if (PtInRect(&nc.closeButton, p))
            return HTCLOSE;
        if (PtInRect(&nc.maxButton, p))
            return HTMAXBUTTON;
        if (PtInRect(&nc.minButton, p))
            return HTMINBUTTON;
        if (PtInRect(&nc.sysIcon, p))
            return HTSYSMENU;
        return HTCAPTION;
    }
    if (nc.border > 0 &&
        (p.x < nc.border || p.y < nc.border || p.x >= width - nc.border || p.y >= height - nc.border)) {
        if (!(w->style & WS_THICKFRAME))
            return HTBORDER;
        // A corner reaches this far along each side, so that it is easier to catch than the narrow
        // border alone. With border 4 and corner 18, (10, 2) gives HTTOPLEFT, (100, 2) gives HTTOP
        // and (2, 100) gives HTLEFT.
        int corner = GetSystemMetrics(SM_CXSIZE);
        bool left = p.x < corner, right = p.x >= width - corner, top = p.y < corner,
             bottom = p.y >= height - corner;
        if (p.y < nc.border)
            return left ? HTTOPLEFT : right ? HTTOPRIGHT : HTTOP;
        if (p.y >= height - nc.border)
            return left ? HTBOTTOMLEFT : right ? HTBOTTOMRIGHT : HTBOTTOM;
        if (p.x < nc.border)
            return top ? HTTOPLEFT : bottom ? HTBOTTOMLEFT : HTLEFT;
        // The right band is the one case left, because the other three have returned.
        return top ? HTTOPRIGHT : bottom ? HTBOTTOMRIGHT : HTRIGHT;
    }
    return HTNOWHERE;
}

// Draws from the frame inwards with the same layout as HitTest. It reads ncActive, the text and
// the styles at the time of the call, so those must be changed before it is called.
void PaintNonClient(Window* w) {
    if (!IsReallyVisible(w))
        return;
    int width = w->rect.right - w->rect.left, height = w->rect.bottom - w->rect.top;
    NonClientParts nc;
    ComputeNonClient(w, width, height, &nc);
    // A window that is all client area has nothing to draw here.
    if (EqualRect(&nc.client, &nc.frame))
        return;
    HDC dc = GetWindowDC(w->hwnd);
    if (!dc)
        return;
    // Leave the client area alone.
    ExcludeClipRect(dc, w->client.left, w->client.top, w->client.right, w->client.bottom);
    RECT r = nc.frame;
    if (w->style & WS_THICKFRAME) {
        // BF_ADJUST shrinks r by the two pixels of the raised edge, so what follows draws inside
        // it.
        DrawEdge(dc, &r, EDGE_RAISED, BF_RECT | BF_ADJUST);
        RECT inner = r;
        // What is left of the border is filled as a ring: with border 4, two pixels of edge and
        // two of face colour. Filling the whole rectangle would paint over the inner parts and
        // make them flicker.
        InflateRect(&inner, -(nc.border - 2), -(nc.border - 2));
        HRGN ring = CreateRectRgnIndirect(&r);
        HRGN hole = CreateRectRgnIndirect(&inner);
        CombineRgn(ring, ring, hole, RGN_DIFF);
        FillRgn(dc, ring, GetSysColorBrush(COLOR_BTNFACE));
        // The regions were created here and must be deleted here; the system colour brushes must
        // not be.
        DeleteObject(ring);
        DeleteObject(hole);
    } else if ((w->style & WS_DLGFRAME) || (w->exStyle & WS_EX_DLGMODALFRAME)) {
        DrawEdge(dc, &r, EDGE_RAISED, BF_RECT | BF_ADJUST);
        if (nc.border > 2)
            FrameRect(dc, &r, GetSysColorBrush(COLOR_BTNFACE));
    } else if (w->style & WS_BORDER) {
        FrameRect(dc, &r, GetSysColorBrush(COLOR_WINDOWFRAME));
    }
    if (!IsRectEmpty(&nc.caption)) {
        bool active = w->ncActive;
        RECT cap = nc.caption;
        FillRect(dc, &cap, GetSysColorBrush(active ? COLOR_ACTIVECAPTION : COLOR_INACTIVECAPTION));
        // Fills the row that ComputeNonClient left free under the caption.
        RECT line{cap.left, cap.bottom, cap.right, cap.bottom + 1};
        FillRect(dc, &line, GetSysColorBrush(COLOR_BTNFACE));
        RECT text = cap;
        // The text starts four pixels after the icon, or four pixels into the caption without one.
        text.left += IsRectEmpty(&nc.sysIcon) ? 4 : (nc.sysIcon.right - cap.left) + 4;
        // The minimize button is the leftmost when present, so it limits the title; otherwise the
        // close button does.
        if (!IsRectEmpty(&nc.minButton))
            text.right = nc.minButton.left - 2;
        else if (!IsRectEmpty(&nc.closeButton))
            text.right = nc.closeButton.left - 2;
        HGDIOBJ oldFont = SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
        SetBkMode(dc, TRANSPARENT);
        SetTextColor(dc, GetSysColor(active ? COLOR_CAPTIONTEXT : COLOR_INACTIVECAPTIONTEXT));
        // DT_NOPREFIX shows an ampersand in the title as it is, and a title that is too long ends
        // in an ellipsis.
        DrawTextA(dc, w->text.c_str(), -1, &text,
                  DT_SINGLELINE | DT_VCENTER | DT_LEFT | DT_END_ELLIPSIS | DT_NOPREFIX);
        // The earlier font goes back before the DC is released, so the DC does not keep this one
        // selected.
        SelectObject(dc, oldFont);
        if (!IsRectEmpty(&nc.sysIcon)) {
            // The window's own small icon comes first, then the class's small one, then the
            // class's large one drawn at the small size.
            HICON icon = w->smallIcon ? w->smallIcon : w->cls->iconSm ? w->cls->iconSm : w->cls->icon;
            if (icon)
                DrawIconEx(dc, nc.sysIcon.left, nc.sysIcon.top, icon, GetSystemMetrics(SM_CXSMICON),
                           GetSystemMetrics(SM_CYSMICON), 0, nullptr, DI_NORMAL);
        }
        if (!IsRectEmpty(&nc.closeButton)) {
            RECT b = nc.closeButton;
            DrawFrameControl(dc, &b, DFC_CAPTION, DFCS_CAPTIONCLOSE);
        }
        // ComputeNonClient sets both buttons together, so testing one is enough for drawing the
        // two.
        if (!IsRectEmpty(&nc.maxButton)) {
            RECT b = nc.maxButton;
            // A maximized window shows the restore picture, matching the command that a click on
            // the button sends.
            DrawFrameControl(dc, &b, DFC_CAPTION,
                             ((w->style & WS_MAXIMIZE) ? DFCS_CAPTIONRESTORE : DFCS_CAPTIONMAX) |
                                 ((w->style & WS_MAXIMIZEBOX) ? 0 : DFCS_INACTIVE));
            b = nc.minButton;
            DrawFrameControl(dc, &b, DFC_CAPTION,
                             ((w->style & WS_MINIMIZE) ? DFCS_CAPTIONRESTORE : DFCS_CAPTIONMIN) |
                                 ((w->style & WS_MINIMIZEBOX) ? 0 : DFCS_INACTIVE));
        }
    }
    if (!IsRectEmpty(&nc.menu))
        PaintMenuBar(w, dc, nc.menu);
    // Drawn in the strip between clientEdge and the client rectangle. The client edge wins when
    // both styles are set, as in the layout.
    if (w->exStyle & WS_EX_CLIENTEDGE) {
        RECT e = nc.clientEdge;
        DrawEdge(dc, &e, EDGE_SUNKEN, BF_RECT);
    } else if (w->exStyle & WS_EX_STATICEDGE) {
        RECT e = nc.clientEdge;
        DrawEdge(dc, &e, BDR_SUNKENOUTER, BF_RECT);
    }
    PaintWindowScrollBars(w, dc);
    ReleaseDC(w->hwnd, dc);
}

// Opposite sides and corners share a cursor, since they are dragged along the same line. Other
// parts of the frame, a fixed border included, show the arrow.
HCURSOR CursorForHit(LRESULT hit) {
    switch (hit) {
    case HTLEFT:
    case HTRIGHT:
        return LoadCursorA(nullptr, IDC_SIZEWE);
    case HTTOP:
    case HTBOTTOM:
        return LoadCursorA(nullptr, IDC_SIZENS);
    case HTTOPLEFT:
    case HTBOTTOMRIGHT:
        return LoadCursorA(nullptr, IDC_SIZENWSE);
    case HTTOPRIGHT:
    case HTBOTTOMLEFT:
        return LoadCursorA(nullptr, IDC_SIZENESW);
    default:
        return LoadCursorA(nullptr, IDC_ARROW);
    }
}

// Sets the text and background colours in the control's DC and returns the brush for the rest. The
// background colour and the brush come from the same system colour, or text would stand on a
// visible box.
LRESULT CtlColor(HDC dc, UINT message) {
    int back = COLOR_BTNFACE, text = COLOR_BTNTEXT;
    if (message == WM_CTLCOLOREDIT || message == WM_CTLCOLORLISTBOX) {
        back = COLOR_WINDOW;
        text = COLOR_WINDOWTEXT;
    } else if (message == WM_CTLCOLORSCROLLBAR) {
        back = COLOR_SCROLLBAR;
    } else if (message == WM_CTLCOLORSTATIC || message == WM_CTLCOLORDLG || message == WM_CTLCOLORMSGBOX) {
        text = COLOR_WINDOWTEXT;
    }
    SetTextColor(dc, GetSysColor(text));
    SetBkColor(dc, GetSysColor(back));
    return reinterpret_cast<LRESULT>(GetSysColorBrush(back));
}

} // namespace

// Sent and not posted, so the structure on the stack lives until the answer is there. WM_HELP
// below passes an unanswered request to the parent.
void kn::user::SendHelpRequest(HWND hwnd) {
    HELPINFO info{};
    info.cbSize = sizeof info;
    info.iContextType = HELPINFO_WINDOW;
    info.iCtrlId = GetDlgCtrlID(hwnd);
    info.hItemHandle = hwnd;
    GetCursorPos(&info.MousePos);
    SendMessageA(hwnd, WM_HELP, 0, reinterpret_cast<LPARAM>(&info));
}

LRESULT DefWindowProcA(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    // A plain pointer that can go stale: a message sent from here may destroy the window, so code
    // that needs w after such a send fetches it again.
    Window* w = Get(hwnd);
    if (!w)
        return 0;
    switch (message) {
    case WM_NCCREATE: {
        auto* cs = reinterpret_cast<CREATESTRUCTA*>(lParam);
        // The name may be a resource number in place of a pointer, and such a value must not be
        // read as text.
        if (cs && cs->lpszName && !IS_INTRESOURCE(cs->lpszName))
            w->text = cs->lpszName;
        return TRUE;
    }
    case WM_NCCALCSIZE: {
        // With wParam set, lParam points to a larger structure whose first rectangle is the
        // window; otherwise it points to the rectangle itself.
        RECT* r =
            wParam ? &reinterpret_cast<NCCALCSIZE_PARAMS*>(lParam)->rgrc[0] : reinterpret_cast<RECT*>(lParam);
        if (!r)
            return 0;
        NonClientParts nc;
        ComputeNonClient(w, r->right - r->left, r->bottom - r->top, &nc);
        // The client rectangle is relative to the window, so the origin is added back. A window
        // {100, 50, 300, 200} with client {4, 23, 196, 146} becomes {104, 73, 296, 196}.
        RECT window = *r;
        *r = {window.left + nc.client.left, window.top + nc.client.top, window.left + nc.client.right,
              window.top + nc.client.bottom};
        return 0;
    }
    case WM_NCHITTEST:
        return HitTest(w, {GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
    case WM_NCPAINT:
        PaintNonClient(w);
        return 0;
    case WM_NCACTIVATE:
        // Stored first, because painting takes the caption colours from it.
        w->ncActive = wParam != 0;
        // The caption is redrawn at once; the client area is not touched.
        if (!(w->style & WS_CHILD))
            PaintNonClient(w);
        return TRUE;
    case WM_PAINT: {
        PAINTSTRUCT ps;
        // The pair has an effect although nothing is drawn: it marks the window as painted.
        // Without it WM_PAINT would come again and again.
        BeginPaint(hwnd, &ps);
        EndPaint(hwnd, &ps);
        return 0;
    }
    case WM_ERASEBKGND: {
        HBRUSH brush = w->cls->background;
        // A class without a brush leaves the background alone, and 0 reports that it was not
        // erased.
        if (!brush)
            return 0;
        RECT rc;
        GetClientRect(hwnd, &rc);
        FillRect(reinterpret_cast<HDC>(wParam), &rc, brush);
        return 1;
    }
    case WM_SETTEXT: {
        const char* text = reinterpret_cast<const char*>(lParam);
        // Null is allowed and clears the text.
        w->text = text ? text : "";
        // A child with a caption of its own (a document window) shows the
        // new title too.
        if ((w->style & WS_CAPTION) == WS_CAPTION)
            PaintNonClient(w);
        // Other programs read titles from the published list, so a new title has to be published
        // again.
        if (!(w->style & WS_CHILD))
            PublishTopLevelChange();
        return TRUE;
    }
    case WM_GETTEXT: {
        char* buffer = reinterpret_cast<char*>(lParam);
        if (!buffer || wParam == 0)
            return 0;
        // At most wParam - 1 characters and a closing zero are written: with room for 5, "Hello"
        // becomes "Hell" and 4 is returned. The limit is cut because the copy takes an int.
        lstrcpyn(buffer, w->text.c_str(), static_cast<int>(std::min<WPARAM>(wParam, 0x7fffffff)));
        return lstrlen(buffer);
    }
    case WM_GETTEXTLENGTH:
        return static_cast<LRESULT>(w->text.size());
    case WM_CLOSE:
        DestroyWindow(hwnd);
        return 0;
    case WM_QUERYENDSESSION:
    case WM_QUERYOPEN:
        return TRUE;
    case WM_SETREDRAW:
        // Switches the visible bit alone, without ShowWindow, so no show messages are sent and
        // nothing is repainted when drawing is turned on again.
        if (wParam)
            w->style |= WS_VISIBLE;
        else
            w->style &= ~WS_VISIBLE;
        return 0;
    case WM_WINDOWPOSCHANGING: {
        auto* wp = reinterpret_cast<WINDOWPOS*>(lParam);
        // Limits apply to top-level windows with a sizing frame, and only while the size changes.
        // Minimized and maximized windows are left out because their size is not the user's
        // choice.
        if (wp && !(wp->flags & SWP_NOSIZE) && (w->style & WS_THICKFRAME) && !(w->style & WS_CHILD) &&
            !(w->style & (WS_MINIMIZE | WS_MAXIMIZE))) {
            MINMAXINFO mmi{};
            RECT in{};
            NonClientInsets(w->style, w->exStyle, false, &in);
            mmi.ptMaxSize = {GetSystemMetrics(SM_CXSCREEN) + in.left + in.right,
                             GetSystemMetrics(SM_CYSCREEN) + in.top + in.bottom};
            mmi.ptMinTrackSize = {GetSystemMetrics(SM_CXMINTRACK), GetSystemMetrics(SM_CYMINTRACK)};
            mmi.ptMaxTrackSize = {GetSystemMetrics(SM_CXMAXTRACK), GetSystemMetrics(SM_CYMAXTRACK)};
            // The window may change the values it is offered. Afterwards only the two track sizes
            // are applied here.
            SendMessageA(hwnd, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&mmi));
            // std::clamp needs its upper bound to be no less than the lower one. If a program sets
            // minimum 200 and maximum 150, the maximum is raised to 200 and the minimum wins.
            wp->cx = std::clamp<int>(wp->cx, mmi.ptMinTrackSize.x,
                                     std::max(mmi.ptMinTrackSize.x, mmi.ptMaxTrackSize.x));
            wp->cy = std::clamp<int>(wp->cy, mmi.ptMinTrackSize.y,
                                     std::max(mmi.ptMinTrackSize.y, mmi.ptMaxTrackSize.y));
        }
        return 0;
    }
    case WM_WINDOWPOSCHANGED: {
        auto* wp = reinterpret_cast<WINDOWPOS*>(lParam);
        if (!wp)
            return 0;
        bool sendMove = !(wp->flags & SWP_NOCLIENTMOVE);
        bool sendSize = !(wp->flags & SWP_NOCLIENTSIZE);
        if (w->needSize && (w->style & WS_VISIBLE)) {
            // The first size messages come with the first showing.
            return 0;
        }
        // Cleared before the messages go out, because their handlers may move or size the window
        // and come back here.
        if (sendSize || sendMove)
            w->needSize = false;
        if (sendMove)
            SendMessageA(hwnd, WM_MOVE, 0,
                         MAKELPARAM(w->rect.left + w->client.left, w->rect.top + w->client.top));
        // The handler of WM_MOVE may have destroyed the window, so it is looked up again before
        // use.
        if (sendSize && (w = Get(hwnd))) {
            // Minimized is tested first, since a window minimized from the maximized state can
            // carry both bits.
            WPARAM kind = (w->style & WS_MINIMIZE)   ? SIZE_MINIMIZED
                          : (w->style & WS_MAXIMIZE) ? SIZE_MAXIMIZED
                                                     : SIZE_RESTORED;
            SendMessageA(hwnd, WM_SIZE, kind,
                         MAKELPARAM(w->client.right - w->client.left, w->client.bottom - w->client.top));
        }
        return 0;
    }
    case WM_GETMINMAXINFO:
        return 0;
    case WM_ACTIVATE:
        if (LOWORD(wParam) != WA_INACTIVE && !(w->style & WS_MINIMIZE)) {
            // Focus stays where it is when it is already on this window or one of its descendants;
            // taking it would undo a choice the program has made. Minimized windows are not given
            // it.
            Window* f = Get(State().focus);
            if (!f || (f != w && !IsDescendant(w, f)))
                SetFocus(hwnd);
        }
        return 0;
    case WM_MOUSEACTIVATE:
        if ((w->style & WS_CHILD) && w->parent) {
            // The parent is asked first, and its answer counts unless it is 0. As the parent's
            // default does the same, the question climbs to the top-level window.
            LRESULT r = SendMessageA(w->parent->hwnd, WM_MOUSEACTIVATE, wParam, lParam);
            if (r)
                return r;
        }
        return MA_ACTIVATE;
    case WM_SETCURSOR: {
        // Parents come first here as well; a parent that returns TRUE has set the cursor and ends
        // the matter.
        if ((w->style & WS_CHILD) && w->parent && SendMessageA(w->parent->hwnd, WM_SETCURSOR, wParam, lParam))
            return TRUE;
        // HTERROR is -2 and arrives as 0xFFFE in the low word; without the signed cast it would
        // never match.
        LRESULT hit = static_cast<SHORT>(LOWORD(lParam));
        if (hit == HTERROR) {
            UINT mouse = HIWORD(lParam);
            if (mouse == WM_LBUTTONDOWN || mouse == WM_RBUTTONDOWN || mouse == WM_MBUTTONDOWN)
                MessageBeep(0);
            return FALSE;
        }
        if (hit == HTCLIENT) {
            // A parent asked on behalf of a child leaves the client cursor to the child's class.
            if (reinterpret_cast<HWND>(wParam) != hwnd)
                return FALSE;
            if (w->cls->cursor) {
                SetCursor(w->cls->cursor);
                return TRUE;
            }
            return FALSE;
        }
        SetCursor(CursorForHit(hit));
        return TRUE;
    }
    case WM_CTLCOLORMSGBOX:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORSCROLLBAR:
    case WM_CTLCOLORSTATIC:
        return CtlColor(reinterpret_cast<HDC>(wParam), message);
    case WM_RBUTTONUP: {
        POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        // WM_RBUTTONUP carries client coordinates, while WM_CONTEXTMENU expects screen
        // coordinates.
        ClientToScreen(hwnd, &p);
        SendMessageA(hwnd, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(hwnd), MAKELPARAM(p.x, p.y));
        return 0;
    }
    case WM_KEYDOWN:
        // F1 asks the window with the focus for help; unanswered, the
        // request goes up to its parents.
        if (wParam == VK_F1 && !(GetKeyState(VK_SHIFT) & 0x8000) && !(GetKeyState(VK_CONTROL) & 0x8000) &&
            !(GetKeyState(VK_MENU) & 0x8000))
            SendHelpRequest(hwnd);
        return 0;
    case WM_HELP:
    case WM_CONTEXTMENU:
    case WM_MOUSEWHEEL:
    case WM_APPCOMMAND:
        // Goes to the parent's own window procedure, so each ancestor can answer before the
        // request moves on. At the top-level window it ends with 0.
        if ((w->style & WS_CHILD) && w->parent)
            return SendMessageA(w->parent->hwnd, message, wParam, lParam);
        return 0;
    case WM_CANCELMODE:
        // Capture held by another window is left alone.
        if (State().capture == hwnd)
            ReleaseCapture();
        EndMenu();
        return 0;
    case WM_NCLBUTTONDOWN:
        switch (wParam) {
        case HTHSCROLL:
        case HTVSCROLL:
            PressWindowScrollBar(w, wParam == HTVSCROLL ? SB_VERT : SB_HORZ,
                                 {GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
            return 0;
        case HTMENU:
            TrackMenuBar(w, {GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)}, -1, 0);
            return 0;
        case HTCAPTION:
            // Frame clicks are turned into WM_SYSCOMMAND rather than carried out here, so a
            // program can catch the command whether it came from mouse or keyboard. The low four
            // bits tell the move loop that the mouse started it.
            SendMessageA(hwnd, WM_SYSCOMMAND, SC_MOVE | HTCAPTION, lParam);
            return 0;
        case HTLEFT:
        case HTRIGHT:
        case HTTOP:
        case HTTOPLEFT:
        case HTTOPRIGHT:
        case HTBOTTOM:
        case HTBOTTOMLEFT:
        case HTBOTTOMRIGHT:
            // The hit codes and the WMSZ codes list the sides in the same order. HTTOP (12) gives
            // 12 - 10 + 1 = 3, which is WMSZ_TOP.
            SendMessageA(hwnd, WM_SYSCOMMAND, SC_SIZE + (wParam - HTLEFT + WMSZ_LEFT), lParam);
            return 0;
        case HTGROWBOX:
            SendMessageA(hwnd, WM_SYSCOMMAND, SC_SIZE + WMSZ_BOTTOMRIGHT, lParam);
            return 0;
        case HTCLOSE:
            if (CloseOffered(w))
                SendMessageA(hwnd, WM_SYSCOMMAND, SC_CLOSE, lParam);
            return 0;
        case HTMINBUTTON:
            if (w->style & WS_MINIMIZEBOX)
                SendMessageA(hwnd, WM_SYSCOMMAND, SC_MINIMIZE, lParam);
            return 0;
        case HTMAXBUTTON:
            // The same button maximizes and restores, depending on the present state.
            if (w->style & WS_MAXIMIZEBOX)
                SendMessageA(hwnd, WM_SYSCOMMAND, (w->style & WS_MAXIMIZE) ? SC_RESTORE : SC_MAXIMIZE,
                             lParam);
            return 0;
        default:
            return 0;
        }
    case WM_NCLBUTTONDBLCLK:
        // The second of two quick presses arrives as a double click. Treating it as a press keeps
        // fast clicking on a scroll bar from losing every other step.
        if (wParam == HTHSCROLL || wParam == HTVSCROLL)
            return DefWindowProcA(hwnd, WM_NCLBUTTONDOWN, wParam, lParam);
        if (wParam == HTCAPTION && (w->style & WS_MAXIMIZEBOX))
            SendMessageA(hwnd, WM_SYSCOMMAND, (w->style & WS_MAXIMIZE) ? SC_RESTORE : SC_MAXIMIZE, lParam);
        else if (wParam == HTSYSMENU)
            SendMessageA(hwnd, WM_SYSCOMMAND, SC_CLOSE, lParam);
        return 0;
    case WM_SYSKEYDOWN:
        // Bit 13 of the high word is set while Alt is down. The key goes to the window with the
        // focus, often a child, so the top-level window is the one asked and closed.
        if (wParam == VK_F4 && (HIWORD(lParam) & 0x2000) && CloseOffered(TopLevelOf(w)))
            SendMessageA(TopLevelOf(w)->hwnd, WM_SYSCOMMAND, SC_CLOSE, 0);
        return 0;
    case WM_SYSCHAR:
        if (HIWORD(lParam) & 0x2000) {
            Window* top = TopLevelOf(w);
            // Alt with a character opens the matching menu of the top-level window. Space is left
            // out, as it belongs to the system menu.
            if (top->menu && wParam != VK_SPACE)
                SendMessageA(top->hwnd, WM_SYSCOMMAND, SC_KEYMENU, static_cast<LPARAM>(wParam));
        }
        return 0;
    case WM_SYSCOMMAND:
        // The low four bits hold the side or hit code and must be masked off: 0xF012 & 0xFFF0 is
        // 0xF010, SC_MOVE.
        switch (wParam & 0xFFF0) {
        case SC_CLOSE:
            // Sends WM_CLOSE instead of destroying the window, so the program can ask the user or
            // refuse.
            if (!(w->cls->style & CS_NOCLOSE))
                SendMessageA(hwnd, WM_CLOSE, 0, 0);
            return 0;
        case SC_MINIMIZE:
            ShowWindow(hwnd, SW_MINIMIZE);
            return 0;
        case SC_MAXIMIZE:
            ShowWindow(hwnd, SW_MAXIMIZE);
            return 0;
        case SC_RESTORE:
            ShowWindow(hwnd, SW_RESTORE);
            return 0;
        case SC_MOVE:
        case SC_SIZE:
            // Gets the unmasked wParam, because its low bits name the side being dragged.
            RunMoveSizeLoop(w, wParam, lParam);
            return 0;
        case SC_KEYMENU:
            // lParam holds the character typed with Alt; without one no menu is opened.
            if (w->menu && lParam)
                TrackMenuBar(w, {0, 0}, -1, static_cast<UINT>(lParam));
            return 0;
        case SC_MOUSEMENU:
            if (w->menu)
                TrackMenuBar(w, {GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)}, -1, 0);
            return 0;
        default:
            return 0;
        }
    case WM_SETICON: {
        // The earlier icon is returned and not destroyed, so its owner can still free it.
        HICON old = wParam ? w->bigIcon : w->smallIcon;
        (wParam ? w->bigIcon : w->smallIcon) = reinterpret_cast<HICON>(lParam);
        return reinterpret_cast<LRESULT>(old);
    }
    case WM_GETICON:
        return reinterpret_cast<LRESULT>(wParam ? w->bigIcon : w->smallIcon);
    case WM_QUERYDRAGICON:
        return reinterpret_cast<LRESULT>(w->cls->icon);
    case WM_VKEYTOITEM:
    case WM_CHARTOITEM:
        // For a list box, -1 means that the key was not handled and its own default action should
        // follow.
        return -1;
    case WM_NOTIFYFORMAT:
        return 1;
    case WM_PRINT: {
        HDC dc = reinterpret_cast<HDC>(wParam);
        if ((lParam & PRF_CHECKVISIBLE) && !IsWindowVisible(hwnd))
            return 0;
        // Erasing comes before the contents, which it would otherwise wipe out. Both draw into the
        // caller's DC, not onto the screen.
        if (lParam & PRF_ERASEBKGND)
            SendMessageA(hwnd, WM_ERASEBKGND, wParam, 0);
        if (lParam & PRF_CLIENT)
            SendMessageA(hwnd, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(dc), lParam);
        return 0;
    }
    default:
        return 0;
    }
}
