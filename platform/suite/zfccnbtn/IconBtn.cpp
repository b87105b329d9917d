// The icon button.

#include "platform/suite/zfccnbtn/IconBtn.h"

#include <cstdlib>

#include "platform/gdi/Gdi.h"
#include "platform/suite/z32comm/IconButtons.h"
#include "platform/user/User.h"
#include "platform/user/controls/Button.h"

namespace {

// The object's pointer lives in the window's extra bytes, which Register reserves with cbWndExtra.
// It is null before WM_NCCREATE and again after WM_NCDESTROY.
CIconBtn* ButtonOf(HWND hwnd) {
    return reinterpret_cast<CIconBtn*>(GetWindowLongPtrA(hwnd, 0));
}

// Ties the object's life to the window: it is created at WM_NCCREATE and deleted at WM_NCDESTROY.
// Messages outside that span, such as the WM_GETMINMAXINFO a window can get before WM_NCCREATE,
// find no object and go to the default procedure.
LRESULT CALLBACK IconBtnProc(HWND hwnd, UINT msg, WPARAM w, LPARAM l) {
    if (msg == WM_NCCREATE)
        SetWindowLongPtrA(hwnd, 0, reinterpret_cast<LONG_PTR>(new CIconBtn(hwnd)));
    CIconBtn* button = ButtonOf(hwnd);
    if (msg == WM_NCDESTROY) {
        delete button;
        SetWindowLongPtrA(hwnd, 0, 0);
        return DefWindowProcA(hwnd, msg, w, l);
    }
    return button ? button->Handle(msg, w, l) : DefWindowProcA(hwnd, msg, w, l);
}

// Reads a number of the caption at p; false when there is none.
bool Number(const char*& p, int& out) {
    char* end = nullptr;
    // Values stop at 65535, the largest integer resource id. On failure p stays where it was, and
    // leading blanks are skipped by strtol.
    const long v = std::strtol(p, &end, 10);
    if (end == p || v < 0 || v > 0xFFFF)
        return false;
    out = static_cast<int>(v);
    p = end;
    return true;
}

} // namespace

// May be called repeatedly: a class that is already registered counts as success. CS_GLOBALCLASS
// lets windows of other modules in the process use the class.
BOOL CIconBtn::Register() {
    WNDCLASSEXA wc{};
    wc.cbSize = sizeof wc;
    if (GetClassInfoExA(nullptr, ICONBTN_CLASS, &wc))
        return TRUE;
    wc = WNDCLASSEXA{};
    wc.cbSize = sizeof wc;
    wc.style = CS_GLOBALCLASS;
    wc.lpfnWndProc = IconBtnProc;
    wc.cbWndExtra = sizeof(void*);
    wc.hInstance = kn::InstanceOfAddress(reinterpret_cast<const void*>(&IconBtnProc));
    wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    wc.lpszClassName = ICONBTN_CLASS;
    return RegisterClassExA(&wc) != 0;
}

// Reads up to two cells of the form bitmap,x,y,width,height separated by a semicolon.
// "12,0,0,16,15;12,16,0,16,15" gives two cells of bitmap 12, the second starting at x 16. Reading
// stops at the first malformed or empty cell and keeps the ones before it.
int CIconBtn::ParseCaption(const std::string& caption, IconCell cells[2]) {
    const char* p = caption.c_str();
    int count = 0;
    while (count < 2 && *p) {
        IconCell c;
        int* fields[5] = {&c.bitmap, &c.x, &c.y, &c.width, &c.height};
        bool ok = true;
        for (int i = 0; i < 5 && ok; ++i) {
            ok = Number(p, *fields[i]);
            // A comma must follow each of the first four numbers; the height is followed by a
            // semicolon or the end.
            if (ok && i < 4) {
                ok = *p == ',';
                if (ok)
                    ++p;
            }
        }
        if (!ok || c.width <= 0 || c.height <= 0)
            break;
        cells[count++] = c;
        if (*p != ';')
            break;
        ++p;
    }
    return count;
}

// Reads the form with a large and a small cell, each with its own bitmap, and two grey bitmaps.
// "12;0,0,-;13;0,0,20,18;14;15" gives a large cell of 24 by 22, the default for "-", a small one
// of 20 by 18 and the greys 14 and 15. The outputs are written only when the whole caption fits,
// so a failed try leaves nothing behind for ParseCaption to trip over.
bool CIconBtn::ParseSizedCaption(const std::string& caption, IconCell* large, IconCell* small, int grey[2]) {
    const char* p = caption.c_str();
    IconCell cells[2];
    const int defaults[2][2] = {{24, 22}, {16, 15}};
    for (int k = 0; k < 2; ++k) {
        IconCell& c = cells[k];
        // Reading cannot run past the end of the text: the terminating zero never equals the
        // expected separator, so the function returns there.
        if (!Number(p, c.bitmap) || *p++ != ';' || !Number(p, c.x) || *p++ != ',' || !Number(p, c.y) ||
            *p++ != ',')
            return false;
        if (*p == '-') {
            ++p;
            c.width = defaults[k][0];
            c.height = defaults[k][1];
        } else if (!Number(p, c.width) || *p++ != ',' || !Number(p, c.height) || c.width <= 0 || c.height <= 0) {
            return false;
        }
        if (*p++ != ';')
            return false;
    }
    int greys[2] = {0, 0};
    if (!Number(p, greys[0]) || *p++ != ';' || !Number(p, greys[1]))
        return false;
    *large = cells[0];
    *small = cells[1];
    grey[0] = greys[0];
    grey[1] = greys[1];
    return true;
}

// The button starts with no size and no caption; the caller places it and sets the text, and
// WM_SETTEXT then loads the pictures.
HWND CIconBtn::Create(HWND parent, DWORD style, UINT id) {
    if (!Register())
        return nullptr;
    return CreateWindowExA(0, ICONBTN_CLASS, "", style, 0, 0, 0, 0, parent,
                           reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), nullptr, nullptr);
}

CIconBtn::~CIconBtn() {
    Release();
}

void CIconBtn::Release() {
    for (HBITMAP* list : {pictures_, greys_})
        for (int i = 0; i < 2; ++i) {
            if (list[i])
                DeleteObject(list[i]);
            // Clearing the handle makes a repeated release harmless, as both Load and the
            // destructor call this.
            list[i] = nullptr;
        }
}

void CIconBtn::Load() {
    Release();
    char text[128] = {0};
    // The caption is the button's only description of its pictures; up to 127 characters of it are
    // read. The bitmaps come from the module of the parent window, or from the button's own when
    // it has no parent.
    DefWindowProcA(hwnd_, WM_GETTEXT, sizeof text, reinterpret_cast<LPARAM>(text));
    HWND dialog = GetParent(hwnd_);
    HINSTANCE module =
        reinterpret_cast<HINSTANCE>(GetWindowLongPtrA(dialog ? dialog : hwnd_, GWLP_HINSTANCE));
    int grey[2] = {0, 0};
    // The sized form is tried first. A plain caption fails it at once, because its first number is
    // followed by a comma instead of a semicolon.
    sized_ = ParseSizedCaption(text, &cells_[0], &cells_[1], grey);
    if (sized_) {
        count_ = 2;
        for (int i = 0; i < 2; ++i) {
            pictures_[i] = LoadBitmapA(module, MAKEINTRESOURCEA(cells_[i].bitmap));
            greys_[i] = LoadBitmapA(module, MAKEINTRESOURCEA(grey[i]));
        }
        InvalidateRect(hwnd_, nullptr, TRUE);
        return;
    }
    count_ = ParseCaption(text, cells_);
    for (int i = 0; i < count_; ++i) {
        // Two cells of one bitmap share the loaded picture.
        if (i == 1 && cells_[1].bitmap == cells_[0].bitmap)
            continue;
        pictures_[i] = LoadBitmapA(module, MAKEINTRESOURCEA(cells_[i].bitmap));
    }
    InvalidateRect(hwnd_, nullptr, TRUE);
}

bool CIconBtn::Inside(LPARAM l) const {
    RECT rc;
    GetClientRect(hwnd_, &rc);
    // The coordinates are taken as signed, since with the mouse captured they can be negative.
    // PtInRect leaves out the right and bottom edges.
    POINT pt{GET_X_LPARAM(l), GET_Y_LPARAM(l)};
    return PtInRect(&rc, pt) != FALSE;
}

// Serves both the mouse and the space bar. The check state changes before the parent is told, so
// BM_GETCHECK in its WM_COMMAND handler returns the new state. A radio button only sets itself;
// clearing the others of its group is left to the parent. Nothing touches the object after the
// message is sent, as the handler may destroy the button.
void CIconBtn::Clicked() {
    const LONG style = GetWindowLongA(hwnd_, GWL_STYLE);
    if (style & ZIBS_CHECK)
        checked_ = !checked_;
    else if (style & ZIBS_RADIO)
        checked_ = true;
    InvalidateRect(hwnd_, nullptr, TRUE);
    HWND parent = GetParent(hwnd_);
    if (parent)
        SendMessageA(parent, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(hwnd_), BN_CLICKED),
                     reinterpret_cast<LPARAM>(hwnd_));
}

void CIconBtn::Paint() {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd_, &ps);
    RECT rc;
    GetClientRect(hwnd_, &rc);
    // With this style the parent draws everything, background and edge included. EndPaint is still
    // needed, or the area would stay invalid and WM_PAINT would keep coming.
    if (GetWindowLongA(hwnd_, GWL_STYLE) & ZIBS_PARENTDRAW) {
        ZIBDRAW draw{dc, rc};
        if (HWND parent = GetParent(hwnd_))
            SendMessageA(parent, ZIBM_DRAW, static_cast<WPARAM>(GetDlgCtrlID(hwnd_)),
                         reinterpret_cast<LPARAM>(&draw));
        EndPaint(hwnd_, &ps);
        return;
    }
    FillRect(dc, &rc, GetSysColorBrush(COLOR_BTNFACE));
    const bool down = pressed_ || checked_;
    RECT edge = rc;
    DrawEdge(dc, &edge, down ? EDGE_SUNKEN : EDGE_RAISED, BF_RECT);
    // The checked cell when there is one and the button is checked; in the
    // programs' form the large cell when it fits, else the small one.
    int which = checked_ && count_ > 1 ? 1 : 0;
    // The 4 pixels leave room for the edge: a large cell of 24 by 22 needs a client area of at
    // least 28 by 26, otherwise the small one is used.
    if (sized_)
        which = cells_[0].width + 4 <= rc.right && cells_[0].height + 4 <= rc.bottom ? 0 : 1;
    // The second slot is empty when both cells share one bitmap; the first picture is then used
    // with the second cell's rectangle.
    HBITMAP picture = pictures_[which] ? pictures_[which] : pictures_[0];
    // Grey bitmaps of their own replace the computed grey.
    const bool ownGrey = sized_ && grey_ && greys_[which];
    if (ownGrey)
        picture = greys_[which];
    // In the sized form each cell's position refers to its own bitmap, so the other picture cannot
    // stand in and no icon is drawn.
    if (sized_ && !pictures_[which] && !ownGrey)
        picture = nullptr;
    if (count_ > 0 && picture) {
        const IconCell& c = cells_[which];
        // Centres the cell and shifts it by one pixel when down: 24 pixels in 28 start at 2, or at
        // 3 when pressed.
        const int x = (rc.right - c.width) / 2 + (down ? 1 : 0);
        const int y = (rc.bottom - c.height) / 2 + (down ? 1 : 0);
        HDC mem = CreateCompatibleDC(dc);
        HGDIOBJ old = SelectObject(mem, picture);
        BitBlt(dc, x, y, c.width, c.height, mem, c.x, c.y, SRCCOPY);
        SelectObject(mem, old);
        DeleteDC(mem);
        if (grey_ && !ownGrey)
            for (int j = 0; j < c.height; ++j)
                for (int i = 0; i < c.width; ++i) {
                    const COLORREF p = GetPixel(dc, x + i, y + j);
                    // Turns the pixels just copied to the screen into their brightness. The
                    // weights add up to 100, so white stays 255, while pure red becomes 7650 / 100
                    // = 76.
                    const int l = (GetRValue(p) * 30 + GetGValue(p) * 59 + GetBValue(p) * 11) / 100;
                    SetPixel(dc, x + i, y + j, RGB(l, l, l));
                }
        if (!IsWindowEnabled(hwnd_)) {
            // Disabled: every other pixel of the cell in the face colour.
            const COLORREF face = GetSysColor(COLOR_BTNFACE);
            // Starting odd rows one pixel later turns the pattern into a checkerboard instead of
            // stripes.
            for (int j = 0; j < c.height; ++j)
                for (int i = (j & 1); i < c.width; i += 2)
                    SetPixel(dc, x + i, y + j, face);
        }
    }
    if (GetFocus() == hwnd_) {
        RECT focus = {2, 2, rc.right - 2, rc.bottom - 2};
        DrawFocusRect(dc, &focus);
    }
    EndPaint(hwnd_, &ps);
}

LRESULT CIconBtn::Handle(UINT msg, WPARAM w, LPARAM l) {
    switch (msg) {
    case WM_CREATE:
        Load();
        return 0;
    case WM_SETTEXT: {
        // The default procedure has to store the new text first, because Load reads it back from
        // the window.
        const LRESULT r = DefWindowProcA(hwnd_, msg, w, l);
        Load();
        return r;
    }
    case ZIBM_ACTION:
        // Both colour modes clear the same flag, so ZIBM_GETMODE answers ZIB_COLOR for either.
        if (w == ZIB_COLOR || w == ZIB_GREY || w == ZIB_COLOR_DEEP) {
            grey_ = w == ZIB_GREY;
            InvalidateRect(hwnd_, nullptr, TRUE);
        } else if (w == ZIB_RELOAD)
            Load();
        else if (w == ZIB_REPAINT)
            InvalidateRect(hwnd_, nullptr, TRUE);
        return 0;
    case ZIBM_GETMODE:
        return grey_ ? ZIB_GREY : ZIB_COLOR;
    case BM_GETCHECK:
        return checked_ ? BST_CHECKED : BST_UNCHECKED;
    case BM_GETSTATE:
        return (checked_ ? BST_CHECKED : 0) | (pressed_ ? BST_PUSHED : 0) |
               (GetFocus() == hwnd_ ? BST_FOCUS : 0);
    case BM_SETCHECK:
        // Sends no WM_COMMAND, so a parent can clear the other radio buttons from its click
        // handler without setting off further clicks. An unchanged state causes no repaint.
        if (checked_ != (w == BST_CHECKED)) {
            checked_ = w == BST_CHECKED;
            InvalidateRect(hwnd_, nullptr, TRUE);
        }
        return 0;
    case WM_GETDLGCODE:
        return DLGC_BUTTON;
    case WM_PAINT:
        Paint();
        return 0;
    case WM_ERASEBKGND:
        // Claims the background as erased, since Paint fills the whole client area itself; this
        // avoids flicker.
        return 1;
    case WM_ENABLE:
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
        InvalidateRect(hwnd_, nullptr, TRUE);
        return 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
        // The capture brings the button-up message here even when the mouse is released outside
        // the window.
        SetCapture(hwnd_);
        tracking_ = true;
        pressed_ = true;
        InvalidateRect(hwnd_, nullptr, TRUE);
        return 0;
    case WM_MOUSEMOVE:
        // While the button is held, the pressed look follows the pointer out of the window and
        // back in.
        if (tracking_ && pressed_ != Inside(l)) {
            pressed_ = !pressed_;
            InvalidateRect(hwnd_, nullptr, TRUE);
        }
        return 0;
    case WM_LBUTTONUP:
        if (tracking_) {
            // The tracking state is closed and the capture given up before Clicked runs the
            // parent's handler, which may open a dialog or destroy the button.
            tracking_ = false;
            const bool inside = Inside(l);
            pressed_ = false;
            ReleaseCapture();
            InvalidateRect(hwnd_, nullptr, TRUE);
            if (inside)
                Clicked();
        }
        return 0;
    case WM_CANCELMODE:
        if (tracking_) {
            tracking_ = false;
            pressed_ = false;
            ReleaseCapture();
            InvalidateRect(hwnd_, nullptr, TRUE);
        }
        return 0;
    case WM_KEYUP:
        if (w == VK_SPACE) {
            Clicked();
            return 0;
        }
        break;
    }
    return DefWindowProcA(hwnd_, msg, w, l);
}

// Needed before a dialog template can create these buttons by their class name; calling it again
// does no harm.
BOOL InitIButtonDLL() {
    return CIconBtn::Register();
}
