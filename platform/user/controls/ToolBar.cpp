// The tool bar control.

#include "platform/user/controls/ToolBar.h"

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
#include "platform/user/Window.h"
#include "platform/user/controls/Button.h"
#include "platform/user/controls/ControlSupport.h"
#include "platform/user/controls/ToolTip.h"

using namespace kn::user;

namespace {

// Keeps a row of buttons in one heap-allocated state per window, and draws and operates them
// through a single window procedure. Messages that alter the buttons, the font or the sizes mostly
// end in Changed, which places the buttons again and repaints. Painting, hit testing and the
// tooltip areas all work from the rectangles that Layout stores, so these must be current before
// any of them runs. A mouse press is remembered as a button index under mouse capture, and a
// release inside that button becomes a WM_COMMAND. Image strips and texts can be held by the bar
// itself or supplied by the caller.
constexpr int kSeparator = 8;
constexpr int kBorder = 2;                          // above and below the rows
constexpr COLORREF kStripMask = RGB(192, 192, 192); // the light grey of strips shows the button face
// Limits the button count when buttons are added, and the size of the string pool while a list of
// strings is read.
constexpr size_t kMaxButtons = 4096;

// One button or separator. All but the rectangle comes from the caller's TBBUTTON; the rectangle
// is the result of the last Layout.
struct Button {
    // An index into the image list, or none if negative. On a separator, a positive value is its
    // width in pixels instead.
    int image = -1;
    int id = 0;
    BYTE state = TBSTATE_ENABLED;
    BYTE style = TBSTYLE_BUTTON;
    DWORD_PTR data = 0;
    // Holds an index into the string pool, a pointer to the caller's text, or -1 for no text.
    // TextOf tells them apart.
    INT_PTR string = -1;
    // In client coordinates. It is empty while the button is hidden, so a hidden button takes no
    // room and has no tooltip area.
    RECT rect{};
};

// Everything one bar remembers, from WM_NCCREATE to WM_NCDESTROY. Of the image lists only `own` is
// destroyed with the bar; the lists handed in by message stay with the caller.
struct BarState {
    std::vector<Button> buttons;
    std::vector<std::string> strings;
    HIMAGELIST own = nullptr;    // the images of added strips
    HIMAGELIST images = nullptr; // TB_SETIMAGELIST, else `own`
    HIMAGELIST disabled = nullptr;
    // The size of one image. It also sets the button size as long as none was given explicitly.
    int bitmapW = 16, bitmapH = 15;
    int buttonW = 0, buttonH = 0; // 0: from the bitmap size
    int indent = 0;
    // The row count found by the last Layout, which TB_GETROWS returns without placing the buttons
    // again.
    int rows = 1;
    HWND notify = nullptr; // TB_SETPARENT
    HWND tips = nullptr;
    int pressed = -1; // the button held with the mouse
    // Whether the mouse is over the held button at the moment. Only a release while this is true
    // counts as a click.
    bool pressedInside = false;
    HFONT font = nullptr;
};

// Reads the pointer from the window's extra bytes. It is null before WM_NCCREATE has stored it and
// again after WM_NCDESTROY has cleared it.
BarState* StateOf(HWND hwnd) {
    return reinterpret_cast<BarState*>(GetWindowLongPtrA(hwnd, 0));
}

// The window set by TB_SETPARENT takes precedence; without one the real parent gets the commands
// and the forwarded tooltip notices.
HWND NotifyWindow(HWND hwnd, BarState* st) {
    return st->notify ? st->notify : GetParent(hwnd);
}

HIMAGELIST Images(BarState* st) {
    return st->images ? st->images : st->own;
}

// Tries the pool first: with three pooled strings, 2 is the last one and 3 is out of range. A
// value outside the pool counts as a pointer only if it is too large for a 16-bit number;
// otherwise the text is empty. Such a pointer is read anew on each call, so the caller's string
// must outlive its button.
std::string TextOf(BarState* st, const Button& b) {
    if (b.string >= 0 && static_cast<size_t>(b.string) < st->strings.size())
        return st->strings[static_cast<size_t>(b.string)];
    if (b.string != -1 && !IS_INTRESOURCE(reinterpret_cast<LPCSTR>(b.string)))
        return reinterpret_cast<const char*>(b.string);
    return {};
}

// Separators are left out, so a text on a separator alone does not make the buttons larger.
bool AnyText(BarState* st) {
    return std::any_of(st->buttons.begin(), st->buttons.end(),
                       [&](const Button& b) { return !(b.style & TBSTYLE_SEP) && !TextOf(st, b).empty(); });
}

// An explicit size counts only when both width and height are positive. Otherwise the size comes
// from the image: 16 by 15 gives 23 by 22. Since all buttons share one size, the widest text
// decides the width.
SIZE ButtonSize(HWND hwnd, BarState* st) {
    if (st->buttonW > 0 && st->buttonH > 0)
        return {st->buttonW, st->buttonH};
    SIZE s{st->bitmapW + 7, st->bitmapH + 7};
    if (AnyText(st)) {
        HDC dc = GetDC(hwnd);
        // The control's own font has to be selected before measuring, and the previous one put
        // back before the DC is released.
        HGDIOBJ old = SelectObject(dc, ControlFont(st->font));
        int widest = 0;
        for (const Button& b : st->buttons) {
            std::string t = TextOf(st, b);
            SIZE ts{};
            GetTextExtentPoint32A(dc, t.c_str(), static_cast<int>(t.size()), &ts);
            widest = std::max<int>(widest, ts.cx);
        }
        SelectObject(dc, old);
        ReleaseDC(hwnd, dc);
        int line = FontLineHeight(hwnd, st->font);
        // In list style the text stands beside the image, so the widths add up: a 40 pixel text
        // turns 23 into 67. The height grows only if a text line needs more than the image does.
        if (GetWindowLongA(hwnd, GWL_STYLE) & TBSTYLE_LIST) {
            s.cx += widest + 4;
            s.cy = std::max<LONG>(s.cy, line + 7);
        } else {
            // Here the text stands below the image. The same 40 pixel text gives a width of 46,
            // and a line height of 13 raises the height from 22 to 36.
            s.cx = std::max<LONG>(s.cx, widest + 6);
            s.cy += line + 1;
        }
    }
    return s;
}

// Places every button; returns the number of rows.
int Layout(HWND hwnd, BarState* st) {
    RECT rc;
    GetClientRect(hwnd, &rc);
    SIZE bs = ButtonSize(hwnd, st);
    bool wrapable = GetWindowLongA(hwnd, GWL_STYLE) & TBSTYLE_WRAPABLE;
    int x = st->indent, y = kBorder, rows = 1;
    // Runs from left to right with x as the next free position. For 23 by 22 buttons, no indent
    // and a client width of 100, four buttons end at 92; a fifth would end at 115, so in a
    // wrapable bar it starts the second row at y = 24.
    for (Button& b : st->buttons) {
        if (b.state & TBSTATE_HIDDEN) {
            b.rect = {};
            continue;
        }
        int w = (b.style & TBSTYLE_SEP) ? (b.image > 0 ? b.image : kSeparator) : bs.cx;
        // A button that is already first in its row does not wrap, so one wider than the bar
        // cannot leave an empty row before it. Separators never start a row this way.
        if (wrapable && x > st->indent && x + w > rc.right && !(b.style & TBSTYLE_SEP)) {
            x = st->indent;
            y += bs.cy;
            ++rows;
        }
        b.rect = {x, y, x + w, y + bs.cy};
        x += w;
        // The wrap state breaks the row after this button whether or not the bar is wrapable.
        // After a separator the next row is set down further by the separator gap.
        if (b.state & TBSTATE_WRAP) {
            x = st->indent;
            y += bs.cy + ((b.style & TBSTYLE_SEP) ? kSeparator : 0);
            ++rows;
        }
    }
    st->rows = rows;
    // The tooltip control keeps its own copy of each rectangle, so it has to be told whenever
    // buttons move. The bar's handle together with the command id names the tool, as in AddTool.
    if (st->tips)
        for (const Button& b : st->buttons) {
            if (b.style & TBSTYLE_SEP)
                continue;
            TOOLINFOA ti{};
            ti.cbSize = sizeof(ti);
            ti.hwnd = hwnd;
            ti.uId = static_cast<UINT_PTR>(b.id);
            ti.rect = b.rect;
            SendMessageA(st->tips, TTM_NEWTOOLRECTA, 0, reinterpret_cast<LPARAM>(&ti));
        }
    return rows;
}

// Returns the first button with this command id, or -1. If several buttons share an id, messages
// that go by id reach only the first.
int IndexOf(BarState* st, int id) {
    for (size_t i = 0; i < st->buttons.size(); ++i)
        if (st->buttons[i].id == id)
            return static_cast<int>(i);
    return -1;
}

// Finds separators and disabled buttons too; the callers decide what to do with them. PtInRect
// leaves out the right and bottom edges, so a point on the border of two neighbours belongs to the
// second one.
int HitIndex(BarState* st, POINT pt) {
    for (size_t i = 0; i < st->buttons.size(); ++i)
        if (!(st->buttons[i].state & TBSTATE_HIDDEN) && PtInRect(&st->buttons[i].rect, pt))
            return static_cast<int>(i);
    return -1;
}

// Registers the button's area with the tooltip window. The rectangle is copied as it stands, so
// Layout should have run first. Separators get no tool.
void AddTool(HWND hwnd, BarState* st, const Button& b) {
    if (!st->tips || (b.style & TBSTYLE_SEP))
        return;
    TOOLINFOA ti{};
    ti.cbSize = sizeof(ti);
    ti.hwnd = hwnd;
    ti.uId = static_cast<UINT_PTR>(b.id);
    ti.rect = b.rect;
    // The text is not given here but asked for when needed. The request arrives as WM_NOTIFY and
    // is passed on to the window that gets the commands.
    ti.lpszText = LPSTR_TEXTCALLBACKA;
    SendMessageA(st->tips, TTM_ADDTOOLA, 0, reinterpret_cast<LPARAM>(&ti));
}

// Finds the tool by the button's present id, so it has to run before that id changes or the button
// is erased.
void RemoveTool(BarState* st, HWND hwnd, const Button& b) {
    if (!st->tips || (b.style & TBSTYLE_SEP))
        return;
    TOOLINFOA ti{};
    ti.cbSize = sizeof(ti);
    ti.hwnd = hwnd;
    ti.uId = static_cast<UINT_PTR>(b.id);
    SendMessageA(st->tips, TTM_DELTOOLA, 0, reinterpret_cast<LPARAM>(&ti));
}

// The common end of changes that can move buttons. The whole bar is repainted, because one button
// that appears, vanishes or grows shifts those after it.
void Changed(HWND hwnd, BarState* st) {
    Layout(hwnd, st);
    InvalidateRect(hwnd, nullptr, TRUE);
}

void Paint(HWND hwnd, BarState* st, HDC dc) {
    RECT rc;
    GetClientRect(hwnd, &rc);
    LONG style = GetWindowLongA(hwnd, GWL_STYLE);
    // The full background is filled here because WM_ERASEBKGND is answered without drawing
    // anything.
    FillRect(dc, &rc, GetSysColorBrush(COLOR_BTNFACE));
    bool flat = style & TBSTYLE_FLAT;
    bool list = style & TBSTYLE_LIST;
    HGDIOBJ oldFont = SelectObject(dc, ControlFont(st->font));
    SetBkMode(dc, TRANSPARENT);
    HIMAGELIST images = Images(st);
    for (size_t i = 0; i < st->buttons.size(); ++i) {
        const Button& b = st->buttons[i];
        if (b.state & TBSTATE_HIDDEN)
            continue;
        RECT r = b.rect;
        if (b.style & TBSTYLE_SEP) {
            if (flat) {
                // A two pixel strip in the middle of the gap: a separator from 23 to 31 gets its
                // line from 26 to 28. Only flat bars draw it, the others just leave the gap.
                RECT line{(r.left + r.right) / 2 - 1, r.top + 1, (r.left + r.right) / 2 + 1, r.bottom - 1};
                DrawEdge(dc, &line, EDGE_ETCHED, BF_LEFT);
            }
            continue;
        }
        bool down = (b.state & (TBSTATE_PRESSED | TBSTATE_CHECKED)) != 0;
        // Disabling the whole window greys each button without touching the buttons' own states.
        bool enabled = (b.state & TBSTATE_ENABLED) && IsWindowEnabled(hwnd);
        // A button that is checked but not held gets a light face, which sets it apart from one
        // being pressed. The fill stays one pixel inside to leave the edge free.
        if (b.state & TBSTATE_CHECKED && !(b.state & TBSTATE_PRESSED)) {
            RECT inner = r;
            InflateRect(&inner, -1, -1);
            FillRect(dc, &inner, GetSysColorBrush(COLOR_3DHILIGHT));
        }
        if (down) {
            RECT e = r;
            DrawEdge(dc, &e, flat ? BDR_SUNKENOUTER : EDGE_SUNKEN, BF_RECT);
        } else if (!flat) {
            RECT e = r;
            DrawEdge(dc, &e, EDGE_RAISED, BF_RECT);
        }
        // A sunken button shifts its content one pixel right and down, so it seems to move with
        // the press.
        int off = down ? 1 : 0;
        std::string text = TextOf(st, b);
        // Centres the image unless the bar is in list style: 16 pixels in a button of 23 leave 7,
        // so it starts 3 from the left. With a text below it, the image moves to the top instead
        // of the vertical middle.
        int ix = list ? r.left + 3 : r.left + (r.right - r.left - st->bitmapW) / 2;
        int iy = list || text.empty() ? r.top + (r.bottom - r.top - st->bitmapH) / 2 : r.top + 3;
        // A disabled button takes its image from the disabled list if there is one, under the same
        // index. Without that list the normal image is blended with the face colour.
        if (images && b.image >= 0) {
            if (enabled)
                ImageList_Draw(images, b.image, dc, ix + off, iy + off, ILD_TRANSPARENT);
            else if (st->disabled)
                ImageList_Draw(st->disabled, b.image, dc, ix + off, iy + off, ILD_TRANSPARENT);
            else
                ImageList_DrawEx(images, b.image, dc, ix, iy, 0, 0, CLR_NONE, GetSysColor(COLOR_BTNFACE),
                                 ILD_TRANSPARENT | ILD_BLEND50);
        }
        if (!text.empty()) {
            RECT t = list ? RECT{ix + st->bitmapW + 2, r.top, r.right - 2, r.bottom}
                          : RECT{r.left + 1, iy + st->bitmapH + 1, r.right - 1, r.bottom - 1};
            OffsetRect(&t, off, off);
            SetTextColor(dc, GetSysColor(enabled ? COLOR_BTNTEXT : COLOR_GRAYTEXT));
            DrawTextA(dc, text.c_str(), -1, &t,
                      (list ? DT_LEFT | DT_VCENTER : DT_CENTER | DT_TOP) | DT_SINGLELINE | DT_END_ELLIPSIS |
                          ((b.style & TBSTYLE_NOPREFIX) ? DT_NOPREFIX : 0));
        }
    }
    SelectObject(dc, oldFont);
}

// The click of a button: check buttons toggle, a check group keeps one
// checked, then the command goes to the parent.
void Click(HWND hwnd, BarState* st, int index) {
    Button& b = st->buttons[static_cast<size_t>(index)];
    // The group style consists of several bits, so all of them are compared; a plain check button
    // shares some and would pass a simple bit test.
    if ((b.style & TBSTYLE_CHECKGROUP) == TBSTYLE_CHECKGROUP) {
        int first = index, last = index;
        auto inGroup = [&](int i) {
            const Button& o = st->buttons[static_cast<size_t>(i)];
            return (o.style & TBSTYLE_CHECKGROUP) == TBSTYLE_CHECKGROUP;
        };
        // The group is the unbroken run of group buttons around the clicked one. If 4 to 6 belong
        // together and 5 is clicked, all three are cleared and 5 is checked. A separator or other
        // button without the style ends the run.
        while (first > 0 && inGroup(first - 1))
            --first;
        while (last + 1 < static_cast<int>(st->buttons.size()) && inGroup(last + 1))
            ++last;
        for (int i = first; i <= last; ++i)
            st->buttons[static_cast<size_t>(i)].state &= static_cast<BYTE>(~TBSTATE_CHECKED);
        b.state |= TBSTATE_CHECKED;
    } else if (b.style & TBSTYLE_CHECK) {
        b.state ^= TBSTATE_CHECKED;
    }
    InvalidateRect(hwnd, nullptr, TRUE);
    int id = b.id;
    // Sent last, because the handler may add or delete buttons or destroy the bar, after which
    // neither `b` nor `st` may be used. WM_COMMAND has room for 16 bits of the id, so 70000 would
    // arrive as 4464.
    SendMessageA(NotifyWindow(hwnd, st), WM_COMMAND, MAKEWPARAM(static_cast<WORD>(id), BN_CLICKED),
                 reinterpret_cast<LPARAM>(hwnd));
}

// The tooltip sees mouse messages only if the bar passes them on. They are packed as a MSG with
// time and cursor position left at zero.
void Relay(BarState* st, HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (!st->tips)
        return;
    MSG msg{hwnd, message, wParam, lParam, 0, {}};
    SendMessageA(st->tips, TTM_RELAYEVENT, 0, reinterpret_cast<LPARAM>(&msg));
}

// Fits the bar to its parent: the full client width, and just enough height for the rows. One row
// of 22 pixel buttons gives 22 + 2 * 2 = 26. Bars with CCS_NORESIZE, or without a parent, stay as
// they are.
void AutoSize(HWND hwnd, BarState* st) {
    LONG style = GetWindowLongA(hwnd, GWL_STYLE);
    HWND parent = GetParent(hwnd);
    if (!parent || (style & CCS_NORESIZE))
        return;
    RECT pc;
    GetClientRect(parent, &pc);
    // The rows depend on the width, which comes first.
    RECT wr;
    GetWindowRect(hwnd, &wr);
    if (!(style & CCS_NOPARENTALIGN))
        SetWindowPos(hwnd, nullptr, 0, 0, pc.right, std::max<int>(1, wr.bottom - wr.top),
                     SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOMOVE);
    // Placing the buttons again at the new width gives the row count from which the height
    // follows.
    int rows = Layout(hwnd, st);
    int h = rows * ButtonSize(hwnd, st).cy + 2 * kBorder;
    // A bar that aligns itself keeps its position and width, and only its height is adjusted.
    if (style & CCS_NOPARENTALIGN) {
        SetWindowPos(hwnd, nullptr, 0, 0, wr.right - wr.left, h, SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOMOVE);
        return;
    }
    // The bottom style shares bits with other alignment styles, so the whole value is compared.
    bool bottom = (style & CCS_BOTTOM) == CCS_BOTTOM;
    SetWindowPos(hwnd, nullptr, 0, bottom ? pc.bottom - h : 0, pc.right, h, SWP_NOZORDER | SWP_NOACTIVATE);
}

// Copies the fields as they are. The text value is not resolved here, so a pointer in it remains
// the caller's memory.
bool ReadButton(const TBBUTTON& in, Button* b) {
    b->image = in.iBitmap;
    b->id = in.idCommand;
    b->state = in.fsState;
    b->style = in.fsStyle;
    b->data = in.dwData;
    b->string = in.iString;
    return true;
}

// Adds a strip of images to the bar's own list and returns the index of the first new one, or -1
// on failure. Buttons refer to their images by these indexes.
int AddBitmap(HWND, BarState* st, int count, const TBADDBITMAP* add) {
    if (!add || count <= 0)
        return -1;
    HBITMAP bitmap = nullptr;
    bool owned = false;
    // With a module, the id names a bitmap resource, which is loaded here and has to be deleted
    // here. Without one, the id field carries a bitmap handle that stays with the caller.
    if (add->hInst) {
        bitmap = LoadBitmapA(add->hInst, MAKEINTRESOURCEA(add->nID));
        owned = true;
    } else {
        bitmap = reinterpret_cast<HBITMAP>(add->nID);
    }
    if (!bitmap)
        return -1;
    // Created with the first strip, so the bitmap size in force at that moment decides how strips
    // are cut into images.
    if (!st->own)
        st->own = ImageList_Create(st->bitmapW, st->bitmapH, ILC_COLOR32 | ILC_MASK, count, 4);
    int first = ImageList_AddMasked(st->own, bitmap, kStripMask);
    // The image list keeps its own copy of the pixels, so the loaded bitmap is no longer needed.
    if (owned)
        DeleteObject(bitmap);
    return first;
}

LRESULT CALLBACK ToolBarProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    BarState* st = StateOf(hwnd);
    // Some messages arrive before WM_NCCREATE, and others may follow WM_NCDESTROY. With no state
    // to work on, they get the default handling.
    if (!st && message != WM_NCCREATE)
        return DefWindowProcA(hwnd, message, wParam, lParam);
    // Taken once on entry. It is the count before any change this message makes, which the
    // insertion below relies on.
    int count = st ? static_cast<int>(st->buttons.size()) : 0;
    auto byId = [&](WPARAM id) { return IndexOf(st, static_cast<int>(id)); };
    switch (message) {
    case WM_NCCREATE:
        st = new BarState;
        SetWindowLongPtrA(hwnd, 0, reinterpret_cast<LONG_PTR>(st));
        return DefWindowProcA(hwnd, message, wParam, lParam);
    case WM_CREATE:
        if (GetWindowLongA(hwnd, GWL_STYLE) & TBSTYLE_TOOLTIPS)
            st->tips = CreateWindowExA(0, TOOLTIPS_CLASSA, nullptr, TTS_ALWAYSTIP, 0, 0, 0, 0, hwnd, nullptr,
                                       nullptr, nullptr);
        return 0;
    case WM_DESTROY:
        // The tooltip may already be gone by now, so its handle is checked first. Clearing the
        // field keeps later messages from using it.
        if (st->tips && IsWindow(st->tips))
            DestroyWindow(st->tips);
        st->tips = nullptr;
        return DefWindowProcA(hwnd, message, wParam, lParam);
    case WM_NCDESTROY:
        if (st->own)
            ImageList_Destroy(st->own);
        // The slot is cleared before the state is freed, so that no later message finds a dangling
        // pointer.
        SetWindowLongPtrA(hwnd, 0, 0);
        delete st;
        return DefWindowProcA(hwnd, message, wParam, lParam);
    case WM_SIZE:
        Changed(hwnd, st);
        return 0;
    case WM_SETFONT:
        st->font = reinterpret_cast<HFONT>(wParam);
        Changed(hwnd, st);
        return 0;
    case WM_GETFONT:
        return reinterpret_cast<LRESULT>(st->font);
    case WM_ERASEBKGND:
        return 1;
    case WM_PAINT:
        return PaintControl(hwnd, [&](HDC dc) { Paint(hwnd, st, dc); });
    case WM_NOTIFY: {
        // The tooltip's text requests go on to the parent, which knows the commands.
        auto* nm = reinterpret_cast<NMHDR*>(lParam);
        if (nm && st->tips && nm->hwndFrom == st->tips)
            return SendMessageA(NotifyWindow(hwnd, st), WM_NOTIFY, wParam, lParam);
        return 0;
    }
    case WM_MOUSEMOVE: {
        Relay(st, hwnd, message, wParam, lParam);
        if (st->pressed >= 0 && st->pressed < count) {
            POINT pt{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
            Button& b = st->buttons[static_cast<size_t>(st->pressed)];
            bool inside = PtInRect(&b.rect, pt) != FALSE;
            // Acts only when the mouse crosses the button's edge. Leaving lifts the button and
            // coming back presses it again, while the press itself stays remembered.
            if (inside != st->pressedInside) {
                st->pressedInside = inside;
                if (inside)
                    b.state |= TBSTATE_PRESSED;
                else
                    b.state &= static_cast<BYTE>(~TBSTATE_PRESSED);
                InvalidateRect(hwnd, &b.rect, TRUE);
            }
        }
        return 0;
    }
    case WM_LBUTTONDOWN:
    // The class asks for double clicks, so the second of two quick presses arrives as this
    // message. Treating it like a normal press keeps fast clicking from losing every other click.
    case WM_LBUTTONDBLCLK: {
        Relay(st, hwnd, message, wParam, lParam);
        int i = HitIndex(st, {GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
        if (i < 0)
            return 0;
        Button& b = st->buttons[static_cast<size_t>(i)];
        if ((b.style & TBSTYLE_SEP) || !(b.state & TBSTATE_ENABLED))
            return 0;
        st->pressed = i;
        st->pressedInside = true;
        b.state |= TBSTATE_PRESSED;
        InvalidateRect(hwnd, &b.rect, TRUE);
        // With the capture the bar also gets the moves and the release that happen outside its
        // window.
        SetCapture(hwnd);
        // The notice goes out while the button is already down. If its handler gives the capture
        // to another window, WM_CAPTURECHANGED ends the press and no click follows.
        if (b.style & TBSTYLE_DROPDOWN) {
            NMTOOLBARA nt{};
            nt.iItem = b.id;
            nt.rcButton = b.rect;
            SendNotify(hwnd, TBN_DROPDOWN, &nt.hdr);
        }
        return 0;
    }
    case WM_LBUTTONUP: {
        Relay(st, hwnd, message, wParam, lParam);
        // The press is copied and cleared first, because ReleaseCapture sends WM_CAPTURECHANGED at
        // once. That handler then finds nothing pressed and leaves the rest to this one.
        int i = st->pressed;
        bool inside = st->pressedInside;
        st->pressed = -1;
        if (GetCapture() == hwnd)
            ReleaseCapture();
        if (i < 0 || i >= count)
            return 0;
        st->buttons[static_cast<size_t>(i)].state &= static_cast<BYTE>(~TBSTATE_PRESSED);
        InvalidateRect(hwnd, nullptr, TRUE);
        if (inside)
            Click(hwnd, st, i);
        return 0;
    }
    case WM_CAPTURECHANGED:
        // Another window took the mouse during a press. The button comes up again and no command
        // is sent.
        if (st->pressed >= 0 && st->pressed < count && reinterpret_cast<HWND>(lParam) != hwnd) {
            st->buttons[static_cast<size_t>(st->pressed)].state &= static_cast<BYTE>(~TBSTATE_PRESSED);
            st->pressed = -1;
            InvalidateRect(hwnd, nullptr, TRUE);
        }
        return 0;
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP:
    case WM_MBUTTONDOWN:
    case WM_MBUTTONUP:
        Relay(st, hwnd, message, wParam, lParam);
        return DefWindowProcA(hwnd, message, wParam, lParam);

    case TB_BUTTONSTRUCTSIZE:
        return 0;
    case TB_SETBITMAPSIZE:
        // Width and height must each be from 1 to 256; anything else is refused and the old size
        // stays.
        if (LOWORD(lParam) == 0 || HIWORD(lParam) == 0 || LOWORD(lParam) > 256 || HIWORD(lParam) > 256)
            return FALSE;
        st->bitmapW = LOWORD(lParam);
        st->bitmapH = HIWORD(lParam);
        // Setting the icon size removes all images from a list, so this is done only while the
        // list is still empty.
        if (st->own && ImageList_GetImageCount(st->own) == 0)
            ImageList_SetIconSize(st->own, st->bitmapW, st->bitmapH);
        Changed(hwnd, st);
        return TRUE;
    case TB_SETBUTTONSIZE:
        st->buttonW = LOWORD(lParam);
        st->buttonH = HIWORD(lParam);
        Changed(hwnd, st);
        return TRUE;
    case TB_GETBUTTONSIZE: {
        SIZE s = ButtonSize(hwnd, st);
        return MAKELONG(s.cx, s.cy);
    }
    case TB_ADDBITMAP:
        return AddBitmap(hwnd, st, static_cast<int>(wParam), reinterpret_cast<const TBADDBITMAP*>(lParam));
    case TB_ADDSTRINGA: {
        // The return value is the pool index of the first new string, which buttons can then use
        // as their text value.
        int first = static_cast<int>(st->strings.size());
        // With a module, `lParam` is the id of a string resource and a single string is added. If
        // it cannot be loaded or is empty, the answer is -1 and the pool is unchanged.
        if (wParam) {
            char buffer[1024] = {0};
            if (!LoadStringA(reinterpret_cast<HINSTANCE>(wParam), static_cast<UINT>(lParam), buffer,
                             sizeof(buffer)))
                return -1;
            st->strings.push_back(buffer);
        } else if (lParam) {
            // Several strings one after another, ending with an empty one.
            for (const char* s = reinterpret_cast<const char*>(lParam);
                 *s && st->strings.size() < kMaxButtons; s += std::strlen(s) + 1)
                st->strings.push_back(s);
        }
        return first;
    }
    case TB_ADDBUTTONSA:
    case TB_INSERTBUTTONA: {
        const auto* in = reinterpret_cast<const TBBUTTON*>(lParam);
        int n = message == TB_ADDBUTTONSA ? static_cast<int>(wParam) : 1;
        if (!in || n <= 0 || st->buttons.size() + static_cast<size_t>(n) > kMaxButtons)
            return FALSE;
        // Adding appends at the end. Inserting clamps the index, so 10 in a bar of three buttons
        // becomes 3.
        int at = message == TB_ADDBUTTONSA ? count : std::clamp(static_cast<int>(wParam), 0, count);
        for (int k = 0; k < n; ++k) {
            Button b;
            ReadButton(in[k], &b);
            st->buttons.insert(st->buttons.begin() + at + k, b);
        }
        // The buttons are placed before their tools are added, since AddTool hands over the stored
        // rectangles.
        Changed(hwnd, st);
        for (int k = 0; k < n; ++k)
            AddTool(hwnd, st, st->buttons[static_cast<size_t>(at + k)]);
        return TRUE;
    }
    case TB_DELETEBUTTON: {
        int i = static_cast<int>(wParam);
        if (i < 0 || i >= count)
            return FALSE;
        // The tool goes first, while the button and its id still exist.
        RemoveTool(st, hwnd, st->buttons[static_cast<size_t>(i)]);
        st->buttons.erase(st->buttons.begin() + i);
        // Keeps a running press on the right button: if 4 is held and 2 is deleted, the held one
        // is now 3. Deleting the held button itself ends the press.
        if (st->pressed == i)
            st->pressed = -1;
        else if (st->pressed > i)
            st->pressed--;
        Changed(hwnd, st);
        return TRUE;
    }
    case TB_BUTTONCOUNT:
        return count;
    case TB_GETBUTTON: {
        auto* out = reinterpret_cast<TBBUTTON*>(lParam);
        int i = static_cast<int>(wParam);
        if (!out || i < 0 || i >= count)
            return FALSE;
        const Button& b = st->buttons[static_cast<size_t>(i)];
        *out = TBBUTTON{};
        out->iBitmap = b.image;
        out->idCommand = b.id;
        out->fsState = b.state;
        out->fsStyle = b.style;
        out->dwData = b.data;
        out->iString = b.string;
        return TRUE;
    }
    case TB_COMMANDTOINDEX:
        return byId(wParam);
    case TB_GETITEMRECT:
    case TB_GETRECT: {
        // The two messages differ only in what `wParam` means: an index for one, a command id for
        // the other. An unknown id gives -1 and fails the range check below.
        int i = message == TB_GETITEMRECT ? static_cast<int>(wParam) : byId(wParam);
        auto* r = reinterpret_cast<RECT*>(lParam);
        if (!r || i < 0 || i >= count)
            return FALSE;
        *r = st->buttons[static_cast<size_t>(i)].rect;
        return TRUE;
    }
    case TB_HITTEST: {
        const auto* pt = reinterpret_cast<const POINT*>(lParam);
        if (!pt)
            return -1;
        int i = HitIndex(st, *pt);
        if (i < 0)
            return -1;
        // A separator answers with its index as a negative number.
        return (st->buttons[static_cast<size_t>(i)].style & TBSTYLE_SEP) ? -i - 1 : i;
    }
    case TB_ENABLEBUTTON:
    case TB_CHECKBUTTON:
    case TB_PRESSBUTTON:
    case TB_HIDEBUTTON:
    case TB_INDETERMINATE:
    case TB_MARKBUTTON: {
        int i = byId(wParam);
        if (i < 0)
            return FALSE;
        // The six messages do the same work on different bits of the state, and a nonzero low word
        // sets the bit.
        BYTE bit = message == TB_ENABLEBUTTON    ? TBSTATE_ENABLED
                   : message == TB_CHECKBUTTON   ? TBSTATE_CHECKED
                   : message == TB_PRESSBUTTON   ? TBSTATE_PRESSED
                   : message == TB_HIDEBUTTON    ? TBSTATE_HIDDEN
                   : message == TB_INDETERMINATE ? TBSTATE_INDETERMINATE
                                                 : TBSTATE_MARKED;
        BYTE& state = st->buttons[static_cast<size_t>(i)].state;
        BYTE before = state;
        if (LOWORD(lParam))
            state |= bit;
        else
            state &= static_cast<BYTE>(~bit);
        // A call that changes nothing costs neither a new layout nor a repaint, which matters for
        // callers that refresh their button states often.
        if (state != before)
            Changed(hwnd, st);
        return TRUE;
    }
    case TB_ISBUTTONENABLED:
    case TB_ISBUTTONCHECKED:
    case TB_ISBUTTONPRESSED:
    case TB_ISBUTTONHIDDEN:
    case TB_ISBUTTONINDETERMINATE: {
        int i = byId(wParam);
        if (i < 0)
            return -1;
        BYTE bit = message == TB_ISBUTTONENABLED   ? TBSTATE_ENABLED
                   : message == TB_ISBUTTONCHECKED ? TBSTATE_CHECKED
                   : message == TB_ISBUTTONPRESSED ? TBSTATE_PRESSED
                   : message == TB_ISBUTTONHIDDEN  ? TBSTATE_HIDDEN
                                                   : TBSTATE_INDETERMINATE;
        // The answer is the state bit itself, not 1, so callers should test for nonzero. An
        // unknown id has already been answered with -1, which is nonzero too.
        return (st->buttons[static_cast<size_t>(i)].state & bit) ? bit : 0;
    }
    case TB_GETSTATE: {
        int i = byId(wParam);
        return i < 0 ? -1 : st->buttons[static_cast<size_t>(i)].state;
    }
    case TB_SETSTATE: {
        int i = byId(wParam);
        if (i < 0)
            return FALSE;
        st->buttons[static_cast<size_t>(i)].state = static_cast<BYTE>(LOWORD(lParam));
        Changed(hwnd, st);
        return TRUE;
    }
    case TB_SETCMDID: {
        int i = static_cast<int>(wParam);
        if (i < 0 || i >= count)
            return FALSE;
        Button& b = st->buttons[static_cast<size_t>(i)];
        // The tooltip knows the tool by its command id. It has to be removed under the old id and
        // added under the new one.
        RemoveTool(st, hwnd, b);
        b.id = static_cast<int>(lParam);
        AddTool(hwnd, st, b);
        return TRUE;
    }
    case TB_CHANGEBITMAP: {
        int i = byId(wParam);
        if (i < 0)
            return FALSE;
        st->buttons[static_cast<size_t>(i)].image = static_cast<int>(lParam);
        InvalidateRect(hwnd, nullptr, TRUE);
        return TRUE;
    }
    case TB_GETBITMAP: {
        int i = byId(wParam);
        return i < 0 ? -1 : st->buttons[static_cast<size_t>(i)].image;
    }
    case TB_GETBUTTONTEXTA: {
        int i = byId(wParam);
        if (i < 0)
            return -1;
        std::string text = TextOf(st, st->buttons[static_cast<size_t>(i)]);
        // A null buffer only asks for the length. Otherwise the buffer must hold one byte more
        // than that length for the terminator, as the message carries no size.
        if (lParam)
            std::memcpy(reinterpret_cast<char*>(lParam), text.c_str(), text.size() + 1);
        return static_cast<LRESULT>(text.size());
    }
    case TB_SETINDENT:
        st->indent = static_cast<int>(wParam);
        Changed(hwnd, st);
        return TRUE;
    case TB_SETIMAGELIST: {
        HIMAGELIST old = st->images;
        st->images = reinterpret_cast<HIMAGELIST>(lParam);
        // The bar takes over the image size of the new list, so the buttons may change size as
        // well. The previous list is returned to the caller and not destroyed.
        if (st->images)
            ImageList_GetIconSize(st->images, &st->bitmapW, &st->bitmapH);
        Changed(hwnd, st);
        return reinterpret_cast<LRESULT>(old);
    }
    case TB_GETIMAGELIST:
        return reinterpret_cast<LRESULT>(Images(st));
    case TB_SETDISABLEDIMAGELIST: {
        HIMAGELIST old = st->disabled;
        st->disabled = reinterpret_cast<HIMAGELIST>(lParam);
        InvalidateRect(hwnd, nullptr, TRUE);
        return reinterpret_cast<LRESULT>(old);
    }
    case TB_GETDISABLEDIMAGELIST:
        return reinterpret_cast<LRESULT>(st->disabled);
    case TB_SETSTYLE:
        SetWindowLongA(hwnd, GWL_STYLE, static_cast<LONG>(lParam));
        Changed(hwnd, st);
        return 0;
    case TB_GETSTYLE:
        return GetWindowLongA(hwnd, GWL_STYLE);
    case TB_AUTOSIZE:
        AutoSize(hwnd, st);
        return 0;
    case TB_GETROWS:
        return st->rows;
    case TB_GETTOOLTIPS:
        return reinterpret_cast<LRESULT>(st->tips);
    case TB_SETTOOLTIPS:
        st->tips = reinterpret_cast<HWND>(wParam);
        // The new tooltip window knows none of the existing buttons, so each one is registered
        // with it.
        for (const Button& b : st->buttons)
            AddTool(hwnd, st, b);
        return 0;
    case TB_SETPARENT: {
        // Returns the window that received the commands until now, which is the real parent if
        // none had been set. Setting null goes back to that parent.
        HWND old = NotifyWindow(hwnd, st);
        st->notify = reinterpret_cast<HWND>(wParam);
        return reinterpret_cast<LRESULT>(old);
    }
    default:
        return DefWindowProcA(hwnd, message, wParam, lParam);
    }
}

} // namespace

namespace kn::user {
// Has to run before the first tool bar is created. The extra bytes hold the state pointer that
// StateOf reads, and CS_DBLCLKS makes double clicks arrive as messages of their own.
void RegisterToolBarClass() {
    WNDCLASSEXA wc{};
    wc.cbSize = sizeof(wc);
    wc.style = CS_DBLCLKS;
    wc.lpfnWndProc = ToolBarProc;
    wc.cbWndExtra = sizeof(LONG_PTR);
    wc.lpszClassName = TOOLBARCLASSNAMEA;
    RegisterSystemClass(wc);
}
} // namespace kn::user
