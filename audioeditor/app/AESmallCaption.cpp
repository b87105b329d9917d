// A window procedure that gives a window a low caption strip of its own,
// on top or at the left side, with a system-menu box, optional minimize
// and maximize boxes and the title. A window passes every message it does
// not handle itself to AESmallCaptionWndProc.

#include <algorithm>
#include <cstring>

#include "audioeditor/app/WavEdit.h"

namespace {

// Works out, paints and tracks a caption strip in the non-client area. LocalParts derives the
// strip and its boxes from the window's style, size and stored thickness, and painting, hit
// testing and the minimum size build on it. Thickness and menu flag are window properties, set in
// WM_NCCREATE and removed in WM_NCDESTROY, so a window must pass both messages on. The pressed box
// and the open menu are kept in globals, one of each for all windows. A press on a box starts
// tracking under mouse capture, and its release over the same box sends the system command.
constexpr const char* kSizeProp = "ibSize";
// Nonzero after the menu was opened from its box. The next press on the box then just clears it,
// so a click that closes the menu does not open it again.
constexpr const char* kFlagProp = "ibFlag";
bool gInactiveTextColour = false; // set with the first window of a small caption

// The pressed minimize or maximize box while it is tracked.
struct BoxTrack {
    HWND window = nullptr;
    LRESULT box = 0;
    bool drawnPressed = false;
};
BoxTrack gTrack;
HWND gMenuOpen = nullptr; // the window whose menu box is drawn inverted

DWORD Style(HWND hwnd) {
    return static_cast<DWORD>(GetWindowLongA(hwnd, GWL_STYLE));
}

// A window with neither bit gets plain default handling from the window procedure, apart from the
// removal of its properties.
bool HasCaptionBit(DWORD style) {
    return (style & (AE_SC_LEFT | AE_SC_TOP)) != 0;
}

// Gives 0 if the property is missing, which makes the strip empty.
int Size(HWND hwnd) {
    return static_cast<int>(reinterpret_cast<INT_PTR>(GetPropA(hwnd, kSizeProp)));
}

int Flag(HWND hwnd) {
    return static_cast<int>(reinterpret_cast<INT_PTR>(GetPropA(hwnd, kFlagProp)));
}

void SetFlag(HWND hwnd, int value) {
    SetPropA(hwnd, kFlagProp, reinterpret_cast<HANDLE>(static_cast<INT_PTR>(value)));
}

// The tests go from the thickest frame to the thinnest, since a window may carry several of these
// styles; one with WS_THICKFRAME and WS_BORDER counts as having the sizing frame.
int Border(DWORD style, DWORD exStyle) {
    if (style & WS_THICKFRAME)
        return GetSystemMetrics(SM_CXFRAME);
    if ((style & WS_DLGFRAME) || (exStyle & WS_EX_DLGMODALFRAME))
        return GetSystemMetrics(SM_CXDLGFRAME);
    if (style & WS_BORDER)
        return GetSystemMetrics(SM_CXBORDER);
    return 0;
}

// The caption strip and its boxes in window coordinates (0, 0 = the
// window's top-left corner); false without a caption bit.
struct Parts {
    RECT strip{}, menu{}, minBox{}, maxBox{};
    bool left = false;
    int size = 0;
};

// On failure the parts are left empty, and the callers that ignore the result rely on this. A
// window 163 wide with border 1, size 7 and the strip on top gets strip {1, 1, 162, 8}, menu box
// {1, 1, 7, 7}, maximize box {155, 1, 162, 7} and minimize box {148, 1, 155, 7}.
bool LocalParts(HWND hwnd, Parts* p) {
    *p = Parts{};
    const DWORD style = Style(hwnd);
    if (!HasCaptionBit(style) || !IsWindow(hwnd))
        return false;
    RECT wr{};
    GetWindowRect(hwnd, &wr);
    const int width = wr.right - wr.left, height = wr.bottom - wr.top;
    const int b = Border(style, static_cast<DWORD>(GetWindowLongA(hwnd, GWL_EXSTYLE)));
    const int n = std::max(0, Size(hwnd));
    p->size = n;
    p->left = (style & AE_SC_LEFT) != 0;
    // Right and bottom are never less than the border, so a tiny window gives an empty rectangle
    // rather than an inverted one.
    RECT s = {b, b, std::max(b, width - b), std::max(b, height - b)};
    if (p->left)
        s.right = std::min<LONG>(s.right, s.left + n);
    else
        s.bottom = std::min<LONG>(s.bottom, s.top + n);
    p->strip = s;
    // The boxes are squares of the strip's thickness; the row (or column)
    // next to the client area is the separating line.
    if (style & WS_SYSMENU)
        p->menu = {s.left, s.top, s.left + n - 1, s.top + n - 1};
    const bool maxBox = (style & WS_MAXIMIZEBOX) != 0, minBox = (style & WS_MINIMIZEBOX) != 0;
    // On a left strip the boxes sit at the lower end, with the maximize box last. The minimize box
    // moves into the last place when there is no maximize box.
    if (p->left) {
        if (maxBox)
            p->maxBox = {s.left, s.bottom - n, s.left + n - 1, s.bottom};
        if (minBox)
            p->minBox = {s.left, s.bottom - (maxBox ? 2 : 1) * n, s.left + n - 1, s.bottom - (maxBox ? 1 : 0) * n};
    } else {
        if (maxBox)
            p->maxBox = {s.right - n, s.top, s.right, s.top + n - 1};
        if (minBox)
            p->minBox = {s.right - (maxBox ? 2 : 1) * n, s.top, s.right - (maxBox ? 1 : 0) * n, s.top + n - 1};
    }
    return true;
}

// A missing box stays at 0, 0, 0, 0 instead of being moved to the window's corner.
void ToScreen(HWND hwnd, RECT* r) {
    if (IsRectEmpty(r)) {
        SetRectEmpty(r);
        return;
    }
    RECT wr{};
    GetWindowRect(hwnd, &wr);
    OffsetRect(r, wr.left, wr.top);
}

HBRUSH SolidBrushOf(COLORREF colour) {
    return CreateSolidBrush(colour);
}

void FillColour(HDC dc, const RECT& r, COLORREF colour) {
    HBRUSH brush = SolidBrushOf(colour);
    FillRect(dc, &r, brush);
    DeleteObject(brush);
}

// The end point itself is not drawn, so callers pass one pixel beyond the last one they want.
void Line(HDC dc, int x0, int y0, int x1, int y1, COLORREF colour) {
    HPEN pen = CreatePen(PS_SOLID, 1, colour);
    HGDIOBJ old = SelectObject(dc, pen);
    MoveToEx(dc, x0, y0, nullptr);
    LineTo(dc, x1, y1);
    SelectObject(dc, old);
    DeleteObject(pen);
}

void DrawMenuBox(HWND hwnd, HDC dc, const Parts& p, bool inverted) {
    if (IsRectEmpty(&p.menu))
        return;
    RECT r = p.menu;
    FrameRect(dc, &r, GetSysColorBrush(COLOR_WINDOWFRAME));
    RECT face = r;
    InflateRect(&face, -1, -1);
    // The nearest colour the device has avoids a dithered face on a display with few colours.
    if (!IsRectEmpty(&face))
        FillColour(dc, face, GetNearestColor(dc, RGB(192, 192, 192)));
    // A smaller box has no room for the bar and shows just its face and frame.
    if (p.size > 4) {
        // A bar three pixels thick across the middle, with a shadow and a highlight.
        if (p.left) {
            const int mid = r.left + (r.right - r.left) / 2 - 1;
            RECT bar = {mid, r.top + 2, mid + 3, r.bottom - 2};
            FillColour(dc, bar, RGB(128, 128, 128));
            Line(dc, bar.right, bar.top + 1, bar.right, bar.bottom + 1, RGB(0, 0, 0));
            Line(dc, bar.left, bar.top, bar.left, bar.bottom, RGB(255, 255, 255));
        } else {
            // For a box from 1 to 20, mid is 1 + 19 / 2 - 1 = 9: the bar fills rows 9 to 11, the
            // highlight covers row 9 and the shadow lies on row 12.
            const int mid = r.top + (r.bottom - r.top) / 2 - 1;
            RECT bar = {r.left + 2, mid, r.right - 2, mid + 3};
            FillColour(dc, bar, RGB(128, 128, 128));
            Line(dc, bar.left + 1, bar.bottom, bar.right + 1, bar.bottom, RGB(0, 0, 0));
            Line(dc, bar.left, bar.top, bar.right, bar.top, RGB(255, 255, 255));
        }
    }
    // Inverting comes last, so that it covers the frame, face and bar together.
    if (inverted)
        InvertRect(dc, &r);
    (void)hwnd;
}

// An arrow of the box: up (maximize), down (minimize), or both (restore).
void Arrow(HDC dc, const RECT& face, int kind, bool left) {
    const int w = face.right - face.left, h = face.bottom - face.top;
    const int cx = face.left + w / 2, cy = face.top + h / 2;
    // A third of the shorter side, but at least 1, so that a very small face still shows a dot.
    const int half = std::max(1, std::min(w, h) / 3);
    // Row i is 2 * i + 1 pixels wide and lies i rows from the tip. A face of 12 by 12 has half = 4
    // and so rows of 1, 3, 5 and 7 pixels; dir 1 grows downwards and makes an arrow that points
    // up.
    auto triangle = [&](int tipY, int dir) {
        for (int i = 0; i < half; ++i)
            Line(dc, cx - i, tipY + dir * i, cx + i + 1, tipY + dir * i, RGB(0, 0, 0));
    };
    if (left) {
        // Along a left strip the arrows point the same way, turned with the text.
        const int tip = kind == 1 ? face.left + w / 2 - half / 2 : face.left + w / 2 + half / 2;
        for (int i = 0; i < half; ++i) {
            const int x = kind == 1 ? tip + i : tip - i;
            Line(dc, x, cy - i, x, cy + i + 1, RGB(0, 0, 0));
        }
        return;
    }
    if (kind == 1) { // up
        triangle(cy - half / 2, 1);
    } else if (kind == 2) { // down
        triangle(cy + half / 2, -1);
    } else { // restore: up above, down below
        triangle(face.top + 1, 1);
        triangle(face.bottom - 2, -1);
    }
}

void DrawBox(HWND hwnd, HDC dc, const Parts& p, const RECT& box, bool maximize, bool pressed) {
    if (IsRectEmpty(&box))
        return;
    RECT r = box;
    FrameRect(dc, &r, GetSysColorBrush(COLOR_WINDOWFRAME));
    RECT face = r;
    InflateRect(&face, -1, -1);
    if (IsRectEmpty(&face))
        return;
    FillColour(dc, face, RGB(192, 192, 192));
    if (pressed) {
        // The pressed look is a grey shade inside the top and left edges, two pixels deep from
        // size 20 on; the arrow moves by one pixel with it.
        const int shade = p.size < 20 ? 1 : 2;
        for (int i = 0; i < shade; ++i) {
            Line(dc, face.left, face.top + i, face.right, face.top + i, RGB(128, 128, 128));
            Line(dc, face.left + i, face.top, face.left + i, face.bottom, RGB(128, 128, 128));
        }
    } else {
        // The white lines stop one pixel short, which leaves the top-right and bottom-left corners
        // to the grey ones.
        Line(dc, face.left, face.top, face.right - 1, face.top, RGB(255, 255, 255));
        Line(dc, face.left, face.top, face.left, face.bottom - 1, RGB(255, 255, 255));
        Line(dc, face.right - 1, face.top, face.right - 1, face.bottom, RGB(128, 128, 128));
        Line(dc, face.left, face.bottom - 1, face.right, face.bottom - 1, RGB(128, 128, 128));
    }
    const DWORD style = Style(hwnd);
    int kind = maximize ? 1 : 2;
    // On a maximized window this box restores, matching the command that EndTrack sends.
    if (maximize && (style & WS_MAXIMIZE))
        kind = 3;
    RECT inner = face;
    if (pressed)
        OffsetRect(&inner, 1, 1);
    Arrow(dc, inner, kind, p.left);
}

bool IsActiveForPaint(HWND hwnd) {
    // GetActiveWindow sees just the windows of the calling thread, so it is null while another
    // program is active and the strip is then drawn inactive.
    const HWND active = GetActiveWindow();
    if (!active)
        return false;
    // A child tool window follows the activation of the window it belongs to.
    return active == hwnd || ((Style(hwnd) & WS_CHILD) && active == GetAncestor(hwnd, GA_ROOT));
}

// Draws the separating line, the caption with its title, and then the boxes. Nothing is drawn for
// a minimized window or a strip without thickness.
void PaintStrip(HWND hwnd, bool active) {
    Parts p;
    if (!LocalParts(hwnd, &p) || (Style(hwnd) & WS_MINIMIZE) || p.size <= 0)
        return;
    // The origin of a window DC is the window's top-left corner, the same as that of the
    // rectangles from LocalParts.
    HDC dc = GetWindowDC(hwnd);
    if (!dc)
        return;
    const RECT& s = p.strip;
    RECT line = p.left ? RECT{s.right - 1, s.top, s.right, s.bottom} : RECT{s.left, s.bottom - 1, s.right, s.bottom};
    FillRect(dc, &line, GetSysColorBrush(COLOR_WINDOWFRAME));
    RECT caption = s;
    if (p.left) {
        caption.right -= 1;
        if (!IsRectEmpty(&p.menu))
            caption.top = p.menu.bottom;
        // The minimize box lies nearer the title than the maximize box, so it sets the limit when
        // both exist.
        if (!IsRectEmpty(&p.minBox))
            caption.bottom = p.minBox.top;
        else if (!IsRectEmpty(&p.maxBox))
            caption.bottom = p.maxBox.top;
    } else {
        caption.bottom -= 1;
        if (!IsRectEmpty(&p.menu))
            caption.left = p.menu.right;
        if (!IsRectEmpty(&p.minBox))
            caption.right = p.minBox.left;
        else if (!IsRectEmpty(&p.maxBox))
            caption.right = p.maxBox.left;
    }
    if (!IsRectEmpty(&caption)) {
        FillRect(dc, &caption, GetSysColorBrush(active ? COLOR_ACTIVECAPTION : COLOR_INACTIVECAPTION));
        char title[256] = {0};
        GetWindowTextA(hwnd, title, sizeof title);
        if (title[0] && p.size > 3) {
            LOGFONTA lf{};
            // A positive height asks for the height of the whole character cell, so the text stays
            // three pixels lower than the strip: size 7 gives 4.
            lf.lfHeight = p.size - 3;
            lf.lfWeight = p.size > 19 ? FW_BOLD : FW_NORMAL;
            // The angle is in tenths of a degree; 900 turns the title by a quarter so that it
            // reads upwards along a left strip.
            lf.lfEscapement = lf.lfOrientation = p.left ? 900 : 0;
            std::strcpy(lf.lfFaceName, "Arial");
            HFONT font = CreateFontIndirectA(&lf);
            HGDIOBJ old = SelectObject(dc, font);
            TEXTMETRICA tm{};
            GetTextMetricsA(dc, &tm);
            // A raster font cannot be turned, so on a left strip the title is left out when such a
            // font was chosen.
            const bool turnable = (tm.tmPitchAndFamily & (TMPF_TRUETYPE | TMPF_VECTOR)) != 0;
            if (!p.left || turnable) {
                SetBkMode(dc, TRANSPARENT);
                SetTextColor(dc, GetSysColor(active || !gInactiveTextColour ? COLOR_CAPTIONTEXT
                                                                            : COLOR_INACTIVECAPTIONTEXT));
                SIZE extent{};
                GetTextExtentPoint32A(dc, title, static_cast<int>(std::strlen(title)), &extent);
                // Clipping keeps a long title from running over the boxes.
                HRGN clip = CreateRectRgnIndirect(&caption);
                SelectClipRgn(dc, clip);
                if (p.left) {
                    const int x = caption.left + (caption.right - caption.left - extent.cy) / 2;
                    // Turned text starts at its lower end and runs up, so half its length is added
                    // to the middle. In a caption from 20 to 120 a title 60 long starts at y = 100
                    // and ends at 40, with 20 free at both ends.
                    const int y = caption.top + (caption.bottom - caption.top + extent.cx) / 2;
                    TextOutA(dc, x, y, title, static_cast<int>(std::strlen(title)));
                } else {
                    const int x = caption.left + (caption.right - caption.left - extent.cx) / 2;
                    const int y = caption.top + (caption.bottom - caption.top - extent.cy) / 2;
                    TextOutA(dc, x, y, title, static_cast<int>(std::strlen(title)));
                }
                // The clipping must go before the boxes are drawn, since they lie outside the
                // caption rectangle.
                SelectClipRgn(dc, nullptr);
                DeleteObject(clip);
            }
            SelectObject(dc, old);
            DeleteObject(font);
        }
    }
    DrawMenuBox(hwnd, dc, p, gMenuOpen == hwnd);
    // A tracked box looks pressed just while the mouse is over it, which WM_MOUSEMOVE records in
    // drawnPressed.
    const bool tracking = gTrack.window == hwnd && gTrack.drawnPressed;
    DrawBox(hwnd, dc, p, p.minBox, false, tracking && gTrack.box == HTMINBUTTON);
    DrawBox(hwnd, dc, p, p.maxBox, true, tracking && gTrack.box == HTMAXBUTTON);
    ReleaseDC(hwnd, dc);
}

void RedrawBoxes(HWND hwnd) {
    PaintStrip(hwnd, IsActiveForPaint(hwnd));
}

bool InBox(HWND hwnd, LRESULT box, POINT screen) {
    RECT r{};
    if (box == HTMINBUTTON)
        AECaptionMinRect(hwnd, &r);
    else
        AECaptionMaxRect(hwnd, &r);
    return PtInRect(&r, screen) != FALSE;
}

void EndTrack(HWND hwnd, POINT screen, bool released) {
    const LRESULT box = gTrack.box;
    // The record is cleared before ReleaseCapture, because that call sends WM_CAPTURECHANGED at
    // once, whose handler would otherwise still see a tracked box and redraw it.
    gTrack = BoxTrack{};
    if (GetCapture() == hwnd)
        ReleaseCapture();
    RedrawBoxes(hwnd);
    // Letting go outside the box cancels the press: the box is redrawn but no command is sent.
    if (!released || !InBox(hwnd, box, screen))
        return;
    const DWORD style = Style(hwnd);
    if (box == HTMINBUTTON)
        SendMessageA(hwnd, WM_SYSCOMMAND, SC_MINIMIZE, MAKELPARAM(screen.x, screen.y));
    else
        SendMessageA(hwnd, WM_SYSCOMMAND, (style & WS_MAXIMIZE) ? SC_RESTORE : SC_MAXIMIZE,
                     MAKELPARAM(screen.x, screen.y));
}

} // namespace

// The value stored is size - 1, so a call with 8 gives a strip 7 pixels thick. Size 0 or an
// invalid window is refused with 0.
int AESetCaptionSize(HWND window, int size) {
    if (size == 0 || !IsWindow(window))
        return 0;
    SetPropA(window, kSizeProp, reinterpret_cast<HANDLE>(static_cast<INT_PTR>(size - 1)));
    // SWP_FRAMECHANGED makes the system send WM_NCCALCSIZE again; without it the client area would
    // keep its old inset.
    SetWindowPos(window, nullptr, 0, 0, 0, 0,
                 SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
    RedrawWindow(window, nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE | RDW_ERASE);
    return 1;
}

// Gives the strip in screen coordinates. When it returns 0 for a window without a strip, out is
// still set to empty.
int AECaptionRect(HWND window, RECT* out) {
    if (!out)
        return 0;
    SetRectEmpty(out);
    Parts p;
    if (!LocalParts(window, &p))
        return 0;
    *out = p.strip;
    ToScreen(window, out);
    return 1;
}

int AECaptionMenuRect(HWND window, RECT* out) {
    if (!out)
        return 0;
    Parts p;
    // The result can be ignored, since the parts are empty on failure and the function then
    // returns 0. The two functions below work the same way.
    LocalParts(window, &p);
    *out = p.menu;
    ToScreen(window, out);
    return !IsRectEmpty(out);
}

int AECaptionMinRect(HWND window, RECT* out) {
    if (!out)
        return 0;
    Parts p;
    LocalParts(window, &p);
    *out = p.minBox;
    ToScreen(window, out);
    return !IsRectEmpty(out);
}

int AECaptionMaxRect(HWND window, RECT* out) {
    if (!out)
        return 0;
    Parts p;
    LocalParts(window, &p);
    *out = p.maxBox;
    ToScreen(window, out);
    return !IsRectEmpty(out);
}

// Does not return until the menu is closed, and gives 1 even if nothing was chosen. It returns 0
// just for a window without WS_SYSMENU.
int AEShowCaptionMenu(HWND window) {
    const DWORD style = Style(window);
    if (!(style & WS_SYSMENU))
        return 0;
    // Set before the redraw, so that PaintStrip shows the menu box inverted while the menu is
    // open.
    gMenuOpen = window;
    RedrawBoxes(window);
    POINT at{0, 0};
    ClientToScreen(window, &at);
    // One pixel back from the client area lies the separating line, so the menu opens right
    // against the strip.
    if (style & AE_SC_LEFT)
        at.x -= 1;
    else
        at.y -= 1;
    HMENU menu = GetSystemMenu(window, FALSE);
    int chosen = 0;
    if (menu) {
        // Positions count from 0, so this replaces the seventh entry, which is Close in the
        // standard system menu. The new item has an id below 0xF000 and thus reaches the window as
        // WM_COMMAND.
        ModifyMenuA(menu, 6, MF_BYPOSITION | MF_STRING, 5200, "&Close\tShift+F6");
        const bool minimized = (style & WS_MINIMIZE) != 0, maximized = (style & WS_MAXIMIZE) != 0;
        auto state = [](bool available) { return MF_BYCOMMAND | (available ? MF_ENABLED : MF_GRAYED); };
        // The states are set at every opening, because they depend on whether the window is
        // minimized or maximized at that moment.
        EnableMenuItem(menu, SC_MOVE, state(!maximized && !minimized && HasCaptionBit(style)));
        EnableMenuItem(menu, SC_SIZE, state((style & WS_THICKFRAME) && !minimized && !maximized));
        EnableMenuItem(menu, SC_MINIMIZE, state((style & WS_MINIMIZEBOX) != 0));
        EnableMenuItem(menu, SC_MAXIMIZE, state((style & WS_MAXIMIZEBOX) || minimized));
        EnableMenuItem(menu, SC_RESTORE, state(maximized));
        chosen = TrackPopupMenu(menu, TPM_LEFTBUTTON | TPM_LEFTALIGN | TPM_RETURNCMD, at.x, at.y, 0, window, nullptr);
    }
    // Messages are dispatched while the menu is open, so the window may be gone by now and must be
    // tested before it is used.
    if (IsWindow(window)) {
        gMenuOpen = nullptr;
        RedrawBoxes(window);
        if (chosen > 0)
            PostMessageA(window, chosen >= 0xF000 ? WM_SYSCOMMAND : WM_COMMAND, static_cast<WPARAM>(chosen), 0);
    } else {
        gMenuOpen = nullptr;
    }
    return 1;
}

LRESULT CALLBACK AESmallCaptionWndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    const DWORD style = Style(hwnd);
    // WM_NCDESTROY is let through even without a caption bit, so the properties are removed if the
    // style changed after creation.
    if (!HasCaptionBit(style) && message != WM_NCDESTROY)
        return DefWindowProcA(hwnd, message, wParam, lParam);
    switch (message) {
    case WM_NCCREATE: {
        // The default is half the system caption height plus one: a height of 23 gives 12. It must
        // be set here, before the first WM_NCCALCSIZE reads it.
        SetPropA(hwnd, kSizeProp,
                 reinterpret_cast<HANDLE>(static_cast<INT_PTR>(GetSystemMetrics(SM_CYCAPTION) / 2 + 1)));
        SetFlag(hwnd, 0);
        // WS_CAPTION is WS_BORDER with WS_DLGFRAME. Without the second bit the system draws no
        // caption of its own, and the thin border stays.
        if ((style & WS_DLGFRAME) && HasCaptionBit(style))
            SetWindowLongA(hwnd, GWL_STYLE, static_cast<LONG>(style & ~WS_DLGFRAME));
        gInactiveTextColour = true;
        return DefWindowProcA(hwnd, message, wParam, lParam);
    }
    case WM_NCDESTROY:
        RemovePropA(hwnd, kSizeProp);
        RemovePropA(hwnd, kFlagProp);
        if (gTrack.window == hwnd)
            gTrack = BoxTrack{};
        return DefWindowProcA(hwnd, message, wParam, lParam);
    case WM_NCCALCSIZE: {
        // The default handling takes off the borders first, and the strip is then cut from what
        // remains. With top at 1 and size 7 the client area starts at 8; std::min keeps it from
        // turning over in a very small window.
        const LRESULT result = DefWindowProcA(hwnd, message, wParam, lParam);
        if (style & WS_MINIMIZE)
            return result;
        RECT* r =
            wParam ? &reinterpret_cast<NCCALCSIZE_PARAMS*>(lParam)->rgrc[0] : reinterpret_cast<RECT*>(lParam);
        if (!r)
            return result;
        const int n = Size(hwnd);
        if (style & AE_SC_LEFT)
            r->left = std::min(r->right, r->left + n);
        else
            r->top = std::min(r->bottom, r->top + n);
        return result;
    }
    case WM_GETMINMAXINFO: {
        const LRESULT result = DefWindowProcA(hwnd, message, wParam, lParam);
        auto* info = reinterpret_cast<MINMAXINFO*>(lParam);
        if (!info || !(style & WS_THICKFRAME))
            return result;
        Parts p;
        LocalParts(hwnd, &p);
        const int frame = GetSystemMetrics(SM_CXFRAME);
        // Across the strip there must be room for its thickness and both frames, along it for the
        // boxes and some title. Size 12 with a frame of 4 gives 11 + 8 = 19 across; with menu and
        // minimize boxes it is 24 + 11 + 24 = 59 along. A minimize box counts twice, which leaves
        // room for a maximize box beside it.
        const int across = p.size - 1 + 2 * frame;
        const int minLength = IsRectEmpty(&p.minBox) ? 0 : p.size;
        const int menuLength = IsRectEmpty(&p.menu) ? 0 : p.size - 1;
        const int along = 2 * minLength + menuLength + 2 * p.size;
        if (style & AE_SC_LEFT) {
            info->ptMinTrackSize.x = across;
            info->ptMinTrackSize.y = along;
        } else {
            info->ptMinTrackSize.y = across;
            info->ptMinTrackSize.x = along;
        }
        return result;
    }
    case WM_NCHITTEST: {
        LRESULT hit = DefWindowProcA(hwnd, message, wParam, lParam);
        // The strip is neither client area nor a part the system knows, so the default answer
        // there is HTNOWHERE. Other answers, such as the sizing borders, are kept.
        if (hit == HTNOWHERE && !(style & WS_MINIMIZE)) {
            const POINT p = {GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
            RECT strip{}, box{};
            if (AECaptionRect(hwnd, &strip) && PtInRect(&strip, p)) {
                if (AECaptionMinRect(hwnd, &box) && PtInRect(&box, p))
                    hit = HTMINBUTTON;
                else if (AECaptionMaxRect(hwnd, &box) && PtInRect(&box, p))
                    hit = HTMAXBUTTON;
                else if (AECaptionMenuRect(hwnd, &box) && PtInRect(&box, p))
                    hit = HTSYSMENU;
                else
                    hit = HTCAPTION;
            }
        }
        // Once the mouse has left the menu box, the next press on it should open the menu again.
        if (hit != HTSYSMENU)
            SetFlag(hwnd, 0);
        return hit;
    }
    case WM_NCPAINT: {
        // The default painting comes first and the strip goes on top of it; the other order could
        // let the borders cover the strip.
        const LRESULT result = DefWindowProcA(hwnd, message, wParam, lParam);
        PaintStrip(hwnd, IsActiveForPaint(hwnd));
        return result;
    }
    case WM_NCACTIVATE: {
        const LRESULT result = DefWindowProcA(hwnd, message, wParam, lParam);
        // wParam carries the new state itself, so the strip is drawn from it rather than from
        // IsActiveForPaint.
        PaintStrip(hwnd, wParam != 0);
        return result;
    }
    case WM_NCLBUTTONDOWN: {
        if (wParam == HTSYSMENU) {
            if (Flag(hwnd)) {
                SetFlag(hwnd, 0);
            } else {
                // The call returns after the menu has closed, when the window may already be
                // destroyed, hence the test before the flag is stored.
                const int opened = AEShowCaptionMenu(hwnd);
                if (IsWindow(hwnd))
                    SetFlag(hwnd, opened);
            }
            return 0;
        }
        if (wParam == HTMINBUTTON || wParam == HTMAXBUTTON) {
            gTrack.window = hwnd;
            gTrack.box = static_cast<LRESULT>(wParam);
            gTrack.drawnPressed = true;
            // With the capture the mouse messages keep coming when the pointer leaves the window,
            // and they arrive as client messages even over the strip.
            SetCapture(hwnd);
            RedrawBoxes(hwnd);
            return 0;
        }
        return DefWindowProcA(hwnd, message, wParam, lParam);
    }
    case WM_MOUSEMOVE:
    case WM_LBUTTONUP:
        if (gTrack.window == hwnd) {
            POINT p = {GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
            // Captured mouse messages carry client coordinates, while InBox compares in screen
            // coordinates.
            ClientToScreen(hwnd, &p);
            if (message == WM_LBUTTONUP) {
                EndTrack(hwnd, p, true);
                return 0;
            }
            const bool inside = InBox(hwnd, gTrack.box, p);
            // Redraws just when the mouse crosses the edge of the box, not at every move.
            if (inside != gTrack.drawnPressed) {
                gTrack.drawnPressed = inside;
                RedrawBoxes(hwnd);
            }
            return 0;
        }
        return DefWindowProcA(hwnd, message, wParam, lParam);
    case WM_CAPTURECHANGED:
    case WM_CANCELMODE:
        // The capture was lost or the mode cancelled, so the press is dropped without a command
        // and the box is drawn raised again.
        if (gTrack.window == hwnd) {
            gTrack = BoxTrack{};
            RedrawBoxes(hwnd);
        }
        return DefWindowProcA(hwnd, message, wParam, lParam);
    case WM_NCLBUTTONDBLCLK:
        if (wParam == HTSYSMENU) {
            SendMessageA(hwnd, WM_CLOSE, 0, 0);
            return 0;
        }
        return DefWindowProcA(hwnd, message, wParam, lParam);
    case WM_SYSCHAR:
        // Alt+Space opens the menu through AEShowCaptionMenu, so it has the same place and items
        // as one opened with the mouse.
        if (wParam == VK_SPACE) {
            AEShowCaptionMenu(hwnd);
            return 0;
        }
        [[fallthrough]];
    case WM_KEYDOWN:
    case WM_KEYUP:
    case WM_CHAR:
    case WM_SYSKEYDOWN:
    case WM_SYSKEYUP: {
        // The default keys without the system menu's own handling.
        SetWindowLongA(hwnd, GWL_STYLE, static_cast<LONG>(style & ~WS_SYSMENU));
        const LRESULT result = DefWindowProcA(hwnd, message, wParam, lParam);
        if (IsWindow(hwnd))
            SetWindowLongA(hwnd, GWL_STYLE, static_cast<LONG>(Style(hwnd) | (style & WS_SYSMENU)));
        return result;
    }
    case WM_COMMAND:
        // A system command that arrives as WM_COMMAND is posted on as WM_SYSCOMMAND; smaller ids
        // get the default handling.
        if (LOWORD(wParam) >= 0xF000) {
            PostMessageA(hwnd, WM_SYSCOMMAND, LOWORD(wParam), lParam);
            return 0;
        }
        return DefWindowProcA(hwnd, message, wParam, lParam);
    default:
        break;
    }
    return DefWindowProcA(hwnd, message, wParam, lParam);
}
