// The list box control.

#include "platform/user/controls/ListBox.h"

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
#include "platform/user/Dialogs.h"
#include "platform/user/Input.h"
#include "platform/user/Paint.h"
#include "platform/user/SystemClasses.h"
#include "platform/user/Window.h"
#include "platform/user/controls/Button.h"
#include "platform/user/controls/ControlSupport.h"
#include "platform/user/controls/ScrollBarCore.h"

using namespace kn::user;

namespace {

// One row of the list. A box with strings fills text on insertion, while an owner-drawn box
// without LBS_HASSTRINGS puts the caller's lParam into data; LB_SETITEMDATA can replace data in
// both kinds.
struct Item {
    std::string text;
    ULONG_PTR data = 0;
    bool selected = false;
};

// Made in WM_NCCREATE, found through the window's extra bytes and freed in WM_NCDESTROY. Handlers
// change these fields and invalidate the window, and WM_PAINT draws from them. caret and anchor
// are indices into items, with -1 for none, so adding or removing rows has to shift them.
struct ListBoxState {
    std::vector<Item> items;
    int caret = -1;  // the focused item (the selection of a single-selection box)
    int anchor = -1; // start of shift-extended ranges
    // Index of the first row drawn; row i starts at y = (i - top) * itemHeight.
    int top = 0;
    bool hadScrollBar = false; // made with WS_VSCROLL (the bar may be hidden since)
    // Rows are divided by this, so it has to be above zero before hit testing or painting;
    // WM_CREATE gives it at least 1.
    int itemHeight = 0;
    HFONT font = nullptr;
    bool focus = false;
    // Set by a press on an item and cleared when the button goes up or the capture is lost.
    bool tracking = false;
    bool changed = false; // the selection moved during a mouse press
};

// Null until WM_NCCREATE has stored the state and again once WM_NCDESTROY has cleared the slot.
ListBoxState* StateOf(HWND hwnd) {
    return reinterpret_cast<ListBoxState*>(GetWindowLongPtrA(hwnd, 0));
}

LONG StyleOf(HWND hwnd) {
    return GetWindowLongA(hwnd, GWL_STYLE);
}

bool OwnerDraw(LONG style) {
    return style & (LBS_OWNERDRAWFIXED | LBS_OWNERDRAWVARIABLE);
}

// An item has text unless the box is owner-drawn without LBS_HASSTRINGS. The answer decides
// whether lParam is a string or plain data in insertions and searches, and what LB_GETTEXT hands
// out.
bool HasStrings(LONG style) {
    return !OwnerDraw(style) || (style & LBS_HASSTRINGS);
}

bool MultiSel(LONG style) {
    return style & (LBS_MULTIPLESEL | LBS_EXTENDEDSEL);
}

// Measures in a borrowed device context and puts the old font back before releasing it. tm starts
// zeroed and the result is raised to at least 1, so the row height cannot become a zero divisor.
int FontHeight(HWND hwnd, HFONT font) {
    HDC dc = GetDC(hwnd);
    HGDIOBJ old = SelectObject(dc, ControlFont(font));
    TEXTMETRICA tm{};
    GetTextMetricsA(dc, &tm);
    SelectObject(dc, old);
    ReleaseDC(hwnd, dc);
    return std::max<int>(1, tm.tmHeight);
}

// Counts whole rows: a client area 100 high with rows of 16 gives 6, leaving out the cut-off
// seventh. The minimum of 1 keeps scrolling arithmetic working in a box lower than one row.
int VisibleCount(HWND hwnd, ListBoxState* st) {
    RECT rc;
    GetClientRect(hwnd, &rc);
    return std::max(1, static_cast<int>(rc.bottom - rc.top) / st->itemHeight);
}

// The window told of the list's events: its parent, or the combo box whose
// open list it is.
HWND Owner(HWND hwnd) {
    // The property wins over the parent, so the messages of a drop-down list reach its combo box.
    if (HWND combo = static_cast<HWND>(GetPropA(hwnd, kComboListProp)))
        return combo;
    return GetParent(hwnd);
}

// Does not look at LBS_NOTIFY, because a combo box must get kComboListChosen and
// kComboListCancelled from its list in any case. The message is sent, not posted, so the owner may
// call back into the list before this returns.
void NotifyOwner(HWND hwnd, WORD code) {
    if (HWND owner = Owner(hwnd))
        SendMessageA(owner, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(GetDlgCtrlID(hwnd)), code),
                     reinterpret_cast<LPARAM>(hwnd));
}

// The ordinary LBN_ codes pass through here and are dropped when the box lacks LBS_NOTIFY.
void Notify(HWND hwnd, WORD code) {
    if (StyleOf(hwnd) & LBS_NOTIFY)
        NotifyOwner(hwnd, code);
}

// Scrolls no further than needed: an item above becomes the top row, one below becomes the last
// whole row. With top 0 and 6 visible rows, index 9 gives 9 - 6 + 1 = 4, showing 4 to 9. It does
// not invalidate the window; the callers do.
void EnsureVisible(HWND hwnd, ListBoxState* st, int index) {
    if (index < 0)
        return;
    int visible = VisibleCount(hwnd, st);
    if (index < st->top)
        st->top = index;
    else if (index >= st->top + visible)
        st->top = index - visible + 1;
}

// The vertical bar shows the visible part of the list (hidden when all of
// it fits, unless the list keeps it disabled).
void SyncScrollBar(HWND hwnd, ListBoxState* st) {
    LONG style = StyleOf(hwnd);
    if (!(style & WS_VSCROLL) && !st->hadScrollBar)
        return;
    // Remembered because hiding the bar can take WS_VSCROLL off the window; without this the bar
    // would not come back when the list grows again.
    st->hadScrollBar = true;
    ShowRowsOnScrollBar(hwnd, static_cast<int>(st->items.size()), VisibleCount(hwnd, st), st->top,
                        (style & LBS_DISABLENOSCROLL) != 0);
}

// Scroll requests of the list's own bar move its top item.
void Scroll(HWND hwnd, ListBoxState* st, WORD code, int thumb) {
    int top = ScrolledTopRow(hwnd, code, thumb, st->top, static_cast<int>(st->items.size()),
                             VisibleCount(hwnd, st));
    // The bar itself follows at the next WM_PAINT, which calls SyncScrollBar with the new top.
    if (top != st->top) {
        st->top = top;
        InvalidateRect(hwnd, nullptr, TRUE);
    }
}

// Compares two items as the sorted list orders them: by text without case,
// or by the owner's WM_COMPAREITEM when the items carry no strings.
int Compare(HWND hwnd, const Item& a, int indexA, const Item& b) {
    LONG style = StyleOf(hwnd);
    if (HasStrings(style))
        return lstrcmpi(a.text.c_str(), b.text.c_str());
    COMPAREITEMSTRUCT cis{};
    cis.CtlType = ODT_LISTBOX;
    cis.CtlID = static_cast<UINT>(GetDlgCtrlID(hwnd));
    cis.hwndItem = hwnd;
    cis.itemID1 = static_cast<UINT>(indexA);
    cis.itemData1 = a.data;
    // The new item has no index yet, so the owner gets -1 and has to compare by itemData2.
    cis.itemID2 = static_cast<UINT>(-1);
    cis.itemData2 = b.data;
    HWND parent = Owner(hwnd);
    // With no owner to ask, the items count as equal, and AddSorted then puts the new one at the
    // end.
    return parent ? static_cast<int>(
                        SendMessageA(parent, WM_COMPAREITEM, cis.CtlID, reinterpret_cast<LPARAM>(&cis)))
                  : 0;
}

// Reads the lParam of LB_ADDSTRING and LB_INSERTSTRING. A string is copied, and a null one gives
// an empty text; without strings the value itself becomes the item's data.
Item MakeItem(HWND hwnd, LPARAM lParam) {
    Item item;
    if (HasStrings(StyleOf(hwnd))) {
        if (lParam)
            item.text = reinterpret_cast<const char*>(lParam);
    } else {
        item.data = static_cast<ULONG_PTR>(lParam);
    }
    return item;
}

// An index outside 0 to count appends, which is how -1 works for AddSorted and LB_INSERTSTRING.
// Returns the index the item really got.
LRESULT Insert(HWND hwnd, ListBoxState* st, int index, Item item) {
    int count = static_cast<int>(st->items.size());
    if (index < 0 || index > count)
        index = count;
    st->items.insert(st->items.begin() + index, std::move(item));
    // Rows from index on move down by one, so a caret on 3 becomes 4 when a row goes in at 2. A
    // caret of -1 stays, since index is at least 0 here; the anchor is treated alike.
    if (st->caret >= index)
        st->caret++;
    if (st->anchor >= index)
        st->anchor++;
    InvalidateRect(hwnd, nullptr, TRUE);
    return index;
}

// Looks for the first item that sorts after the new one and inserts before it. Equal items are
// passed over, so they stay in the order they were added: adding "c" to "a", "c", "e" gives index
// 2. This relies on the items being in order already.
LRESULT AddSorted(HWND hwnd, ListBoxState* st, Item item) {
    if (!(StyleOf(hwnd) & LBS_SORT))
        return Insert(hwnd, st, -1, std::move(item));
    int index = 0;
    int count = static_cast<int>(st->items.size());
    while (index < count && Compare(hwnd, st->items[static_cast<size_t>(index)], index, item) <= 0)
        index++;
    return Insert(hwnd, st, index, std::move(item));
}

// Gives the owner of an owner-drawn box the chance to free what itemData refers to. It has to be
// sent while the item is still in the list, so Delete and Reset call it before erasing.
void SendDeleteItem(HWND hwnd, const Item& item, int index) {
    if (!OwnerDraw(StyleOf(hwnd)))
        return;
    DELETEITEMSTRUCT dis{};
    dis.CtlType = ODT_LISTBOX;
    dis.CtlID = static_cast<UINT>(GetDlgCtrlID(hwnd));
    dis.itemID = static_cast<UINT>(index);
    dis.hwndItem = hwnd;
    dis.itemData = item.data;
    if (HWND parent = Owner(hwnd))
        SendMessageA(parent, WM_DELETEITEM, dis.CtlID, reinterpret_cast<LPARAM>(&dis));
}

// Returns the number of items left, or LB_ERR for an index out of range.
LRESULT Delete(HWND hwnd, ListBoxState* st, int index) {
    int count = static_cast<int>(st->items.size());
    if (index < 0 || index >= count)
        return LB_ERR;
    SendDeleteItem(hwnd, st->items[static_cast<size_t>(index)], index);
    st->items.erase(st->items.begin() + index);
    // The caret is lost with its own item and otherwise stays on the same item: deleting 2 turns a
    // caret of 5 into 4. The anchor follows the same rule.
    if (st->caret == index)
        st->caret = -1;
    else if (st->caret > index)
        st->caret--;
    if (st->anchor >= index)
        st->anchor = st->anchor == index ? -1 : st->anchor - 1;
    // count is still the old size, so count - 2 is the last index left: with 5 items before, top
    // can be 3 at most. The inner max keeps the bound at 0 when the last item has gone.
    st->top = std::clamp(st->top, 0, std::max(0, count - 2));
    InvalidateRect(hwnd, nullptr, TRUE);
    return count - 1;
}

// Sends the delete notices in index order before clearing, so the index in a notice still matches
// its item. WM_NCDESTROY calls this too for owner-drawn boxes.
void Reset(HWND hwnd, ListBoxState* st) {
    for (size_t i = 0; i < st->items.size(); i++)
        SendDeleteItem(hwnd, st->items[i], static_cast<int>(i));
    st->items.clear();
    st->caret = st->anchor = -1;
    st->top = 0;
    InvalidateRect(hwnd, nullptr, TRUE);
}

bool Valid(ListBoxState* st, int index) {
    return index >= 0 && index < static_cast<int>(st->items.size());
}

// Selects one item alone (or nothing for -1), making it the caret.
void SelectOnly(HWND hwnd, ListBoxState* st, int index) {
    for (Item& it : st->items)
        it.selected = false;
    if (Valid(st, index))
        st->items[static_cast<size_t>(index)].selected = true;
    // Stored as given, so callers pass either a valid index or -1. No notice is sent from here;
    // the keyboard and mouse paths do that themselves.
    st->caret = index;
    EnsureVisible(hwnd, st, index);
    InvalidateRect(hwnd, nullptr, TRUE);
}

// Includes both ends, takes them in either order and ignores what lies outside the list: 7 to 4 in
// a list of 6 touches 4 and 5. Items outside the range keep their state, and the caller has to
// invalidate the window.
void SelectRange(ListBoxState* st, int from, int to, bool select) {
    if (from > to)
        std::swap(from, to);
    for (int i = std::max(0, from); i <= to && i < static_cast<int>(st->items.size()); i++)
        st->items[static_cast<size_t>(i)].selected = select;
}

// Searches circularly and tries the item at `after` last: with 5 items and after 3 the order is 4,
// 0, 1, 2, 3. Both comparisons ignore case. Without exact a matching beginning is enough, so an
// empty text matches the first item tried.
int FindString(ListBoxState* st, int after, const char* text, bool exact) {
    int count = static_cast<int>(st->items.size());
    if (!text || count == 0)
        return LB_ERR;
    size_t len = strlen(text);
    // A start outside the list becomes -1, which makes the first step land on item 0.
    int start = (after < -1 || after >= count) ? -1 : after;
    for (int n = 1; n <= count; n++) {
        int i = (start + n) % count;
        const std::string& s = st->items[static_cast<size_t>(i)].text;
        if (exact ? lstrcmpi(s.c_str(), text) == 0 : _strnicmp(s.c_str(), text, len) == 0)
            return i;
    }
    return LB_ERR;
}

// The counterpart of FindString for boxes without strings, comparing the data values. With 4 items
// and after -1 the first index is (-1 + 1 + 4) % 4 = 0.
int FindData(ListBoxState* st, int after, ULONG_PTR data) {
    int count = static_cast<int>(st->items.size());
    for (int n = 1; n <= count; n++) {
        int i = (after + n + count) % count;
        if (st->items[static_cast<size_t>(i)].data == data)
            return i;
    }
    return LB_ERR;
}

// Without clamp, a y outside the client area or below the last item gives -1, as a click needs.
// With clamp the nearest item is returned, so a drag past the edge goes on selecting. An empty
// list gives -1 in both cases.
int ItemFromY(HWND hwnd, ListBoxState* st, int y, bool clamp) {
    int count = static_cast<int>(st->items.size());
    if (count == 0)
        return -1;
    RECT rc;
    GetClientRect(hwnd, &rc);
    if (!clamp && (y < 0 || y >= rc.bottom))
        return -1;
    // With top 4, rows of 16 and y 40 this is 4 + 2 = 6. A negative y is handled apart, because -5
    // / 16 is 0 in C++ and would name the top row; taking the row before it lets an upward drag
    // scroll the list.
    int index = st->top + (y < 0 ? -1 : y / st->itemHeight);
    if (clamp)
        return std::clamp(index, 0, count - 1);
    return index < count ? index : -1;
}

void Paint(HWND hwnd, ListBoxState* st, HDC dc) {
    RECT rc;
    GetClientRect(hwnd, &rc);
    LONG style = StyleOf(hwnd);
    HBRUSH brush = ControlBrush(hwnd, dc, WM_CTLCOLORLISTBOX);
    // The whole client area is filled here because WM_ERASEBKGND leaves the background alone.
    FillRect(dc, &rc, brush);
    HGDIOBJ oldFont = SelectObject(dc, ControlFont(st->font));
    // Read after ControlBrush, so that a text colour the parent has set on the device context by
    // then is used for the unselected rows.
    COLORREF textColor = GetTextColor(dc);
    bool enabled = IsWindowEnabled(hwnd);
    int count = static_cast<int>(st->items.size());
    for (int i = st->top; i < count; i++) {
        RECT ir{rc.left, rc.top + (i - st->top) * st->itemHeight, rc.right, 0};
        ir.bottom = ir.top + st->itemHeight;
        // A row cut off at the bottom is still drawn; the loop ends at the first row wholly below
        // the client area.
        if (ir.top >= rc.bottom)
            break;
        const Item& item = st->items[static_cast<size_t>(i)];
        // The owner draws the row alone: selection, focus and the disabled state reach it as
        // flags, and none of the drawing below is done for it.
        if (OwnerDraw(style)) {
            DRAWITEMSTRUCT dis{};
            dis.CtlType = ODT_LISTBOX;
            dis.CtlID = static_cast<UINT>(GetDlgCtrlID(hwnd));
            dis.itemID = static_cast<UINT>(i);
            dis.itemAction = ODA_DRAWENTIRE;
            dis.itemState = (item.selected ? ODS_SELECTED : 0) |
                            (st->focus && i == st->caret ? ODS_FOCUS : 0) | (enabled ? 0 : ODS_DISABLED);
            dis.hwndItem = hwnd;
            dis.hDC = dc;
            dis.rcItem = ir;
            dis.itemData = item.data;
            if (HWND parent = Owner(hwnd))
                SendMessageA(parent, WM_DRAWITEM, dis.CtlID, reinterpret_cast<LPARAM>(&dis));
            continue;
        }
        if (item.selected) {
            FillRect(dc, &ir, GetSysColorBrush(COLOR_HIGHLIGHT));
            SetTextColor(dc, GetSysColor(COLOR_HIGHLIGHTTEXT));
        } else {
            SetTextColor(dc, enabled ? textColor : GetSysColor(COLOR_GRAYTEXT));
        }
        SetBkMode(dc, TRANSPARENT);
        RECT tr = ir;
        tr.left += 2;
        DrawTextA(dc, item.text.c_str(), -1, &tr,
                  DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | ((style & LBS_USETABSTOPS) ? DT_EXPANDTABS : 0));
        if (st->focus && i == st->caret)
            DrawFocusRect(dc, &ir);
    }
    // An empty box with the focus has no caret to mark, so the place of the first row gets the
    // focus rectangle.
    if (st->focus && st->caret < 0 && count == 0) {
        RECT fr{rc.left, rc.top, rc.right, rc.top + st->itemHeight};
        DrawFocusRect(dc, &fr);
    }
    SetTextColor(dc, textColor);
    SelectObject(dc, oldFont);
}

// Moves the caret by keyboard, selecting as the box's kind does.
void MoveCaret(HWND hwnd, ListBoxState* st, int index) {
    int count = static_cast<int>(st->items.size());
    if (count == 0)
        return;
    // Callers pass targets beyond the ends freely: Up on item 0 asks for -1 and stays at 0.
    index = std::clamp(index, 0, count - 1);
    LONG style = StyleOf(hwnd);
    // In this kind of box the keys move the caret alone. Space toggles the item and sends the
    // notice, so none is sent here.
    if (style & LBS_MULTIPLESEL) {
        st->caret = index;
        EnsureVisible(hwnd, st, index);
        InvalidateRect(hwnd, nullptr, TRUE);
        return;
    }
    bool shift = GetKeyState(VK_SHIFT) < 0;
    // Shift replaces the selection by the range from the anchor to the new caret. The anchor
    // stays, so the range can shrink again: anchor 2 with moves to 5 and then 4 selects 2 to 5,
    // then 2 to 4.
    if ((style & LBS_EXTENDEDSEL) && shift && Valid(st, st->anchor)) {
        for (Item& it : st->items)
            it.selected = false;
        SelectRange(st, st->anchor, index, true);
        st->caret = index;
        EnsureVisible(hwnd, st, index);
        InvalidateRect(hwnd, nullptr, TRUE);
    } else {
        SelectOnly(hwnd, st, index);
        st->anchor = index;
    }
    Notify(hwnd, LBN_SELCHANGE);
}

// Serves both the press and the drag moves after it. It records changes in st->changed, and
// LBN_SELCHANGE waits until the button goes up. Toggling is tied to the press, since a drag inside
// one item would otherwise flip it with each move.
void MouseSelect(HWND hwnd, ListBoxState* st, int index, WPARAM keys, bool press) {
    if (!Valid(st, index))
        return;
    LONG style = StyleOf(hwnd);
    // Compared by index with the new flags at the end, so items must not be added or removed in
    // between.
    std::vector<bool> before;
    for (const Item& it : st->items)
        before.push_back(it.selected);
    int caretBefore = st->caret;
    if (style & LBS_MULTIPLESEL) {
        if (press)
            st->items[static_cast<size_t>(index)].selected = !st->items[static_cast<size_t>(index)].selected;
        st->caret = index;
    } else if (style & LBS_EXTENDEDSEL) {
        // Shift selects from the anchor without moving it; Ctrl held as well keeps what was
        // selected elsewhere.
        if ((keys & MK_SHIFT) && Valid(st, st->anchor)) {
            if (!(keys & MK_CONTROL))
                for (Item& it : st->items)
                    it.selected = false;
            SelectRange(st, st->anchor, index, true);
        } else if (keys & MK_CONTROL) {
            // Ctrl toggles one item on the press and makes it the anchor. Dragging on with Ctrl
            // moves just the caret.
            if (press) {
                st->items[static_cast<size_t>(index)].selected =
                    !st->items[static_cast<size_t>(index)].selected;
                st->anchor = index;
            }
        } else {
            // A plain press or drag leaves one item selected. The anchor is set by the press, so
            // it stays where the drag began.
            for (Item& it : st->items)
                it.selected = false;
            st->items[static_cast<size_t>(index)].selected = true;
            if (press)
                st->anchor = index;
        }
        st->caret = index;
    } else {
        SelectOnly(hwnd, st, index);
    }
    EnsureVisible(hwnd, st, index);
    // changed is set here but not cleared, so a drag that ends on the item where it started still
    // counts as a change.
    for (size_t i = 0; i < st->items.size(); i++)
        if (before[i] != st->items[i].selected)
            st->changed = true;
    if (caretBefore != st->caret && !MultiSel(style))
        st->changed = true;
    InvalidateRect(hwnd, nullptr, TRUE);
}

LRESULT CALLBACK ListBoxProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    // Messages that come while no state is stored go to the default procedure, apart from
    // WM_NCCREATE, which makes it.
    ListBoxState* st = StateOf(hwnd);
    if (!st && message != WM_NCCREATE)
        return DefWindowProcA(hwnd, message, wParam, lParam);
    LONG style = StyleOf(hwnd);
    // Taken at entry, so it is out of date once a handler has changed the list.
    int count = st ? static_cast<int>(st->items.size()) : 0;
    // wParam read as a signed number, so that -1 arrives as -1 in the LB_ messages.
    int index = static_cast<int>(static_cast<INT_PTR>(wParam));
    switch (message) {
    case WM_NCCREATE:
        st = new ListBoxState;
        SetWindowLongPtrA(hwnd, 0, reinterpret_cast<LONG_PTR>(st));
        return DefWindowProcA(hwnd, message, wParam, lParam);
    case WM_CREATE: {
        // Set first, so that rows have a height whatever the owner answers, and the owner gets it
        // as the proposed value.
        st->itemHeight = FontHeight(hwnd, nullptr);
        if (style & LBS_OWNERDRAWFIXED) {
            // Fixed owner-drawn items take the height the owner gives once.
            MEASUREITEMSTRUCT mis{};
            mis.CtlType = ODT_LISTBOX;
            mis.CtlID = static_cast<UINT>(GetDlgCtrlID(hwnd));
            mis.itemHeight = static_cast<UINT>(st->itemHeight);
            if (HWND parent = Owner(hwnd))
                SendMessageA(parent, WM_MEASUREITEM, mis.CtlID, reinterpret_cast<LPARAM>(&mis));
            // A height of 0, or of 256 and more, is ignored and the font's height stays.
            if (mis.itemHeight > 0 && mis.itemHeight < 256)
                st->itemHeight = static_cast<int>(mis.itemHeight);
        }
        return 0;
    }
    case WM_NCDESTROY:
        // The delete notices need the items and the window's style, so they go out before the
        // state is freed.
        if (OwnerDraw(style))
            Reset(hwnd, st);
        RemovePropA(hwnd, kComboListProp);
        // Cleared before the delete, so that a message arriving later finds null and not a freed
        // pointer.
        SetWindowLongPtrA(hwnd, 0, 0);
        delete st;
        return DefWindowProcA(hwnd, message, wParam, lParam);
    case WM_GETDLGCODE:
        // Asks the dialog manager to leave arrow keys and characters to the list, where WM_KEYDOWN
        // and WM_CHAR use them.
        return DLGC_WANTARROWS | DLGC_WANTCHARS;
    case WM_SETFONT:
        st->font = reinterpret_cast<HFONT>(wParam);
        // Owner-drawn rows keep their height, since it does not come from the font.
        if (!OwnerDraw(style))
            st->itemHeight = FontHeight(hwnd, st->font);
        if (LOWORD(lParam))
            InvalidateRect(hwnd, nullptr, TRUE);
        return 0;
    case WM_GETFONT:
        return reinterpret_cast<LRESULT>(st->font);
    case WM_ENABLE:
        InvalidateRect(hwnd, nullptr, TRUE);
        return 0;
    case WM_ERASEBKGND:
        return 1;
    case WM_PAINT: {
        // Done before BeginPaint, because showing or hiding the bar changes the client area that
        // Paint measures.
        SyncScrollBar(hwnd, st);
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(hwnd, &ps);
        if (dc)
            Paint(hwnd, st, dc);
        EndPaint(hwnd, &ps);
        return 0;
    }
    case WM_SETFOCUS:
        st->focus = true;
        InvalidateRect(hwnd, nullptr, TRUE);
        Notify(hwnd, LBN_SETFOCUS);
        return 0;
    case WM_KILLFOCUS:
        st->focus = false;
        InvalidateRect(hwnd, nullptr, TRUE);
        Notify(hwnd, LBN_KILLFOCUS);
        return 0;
    case WM_MOUSEACTIVATE:
        // The open list of a combo box leaves activation and focus alone.
        if (style & WS_POPUP)
            return MA_NOACTIVATE;
        return DefWindowProcA(hwnd, message, wParam, lParam);
    case WM_LBUTTONDOWN: {
        if ((style & WS_POPUP) && GetCapture() == hwnd && !st->tracking) {
            // An open drop-down list holds the mouse: a press outside it closes it.
            RECT rc;
            GetClientRect(hwnd, &rc);
            POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
            if (!PtInRect(&rc, p)) {
                // Returns at once afterwards, since the owner may have hidden or destroyed the
                // list while handling the notice.
                NotifyOwner(hwnd, kComboListCancelled);
                return 0;
            }
        }
        if (GetFocus() != hwnd && !(style & WS_POPUP))
            SetFocus(hwnd);
        // Starts afresh with the press, so that the notice at button up tells of this press and
        // its drag alone.
        st->changed = false;
        int hit = ItemFromY(hwnd, st, GET_Y_LPARAM(lParam), false);
        // tracking stays off for a press below the last item or with LBS_NOSEL, so the moves and
        // the release after it do nothing.
        if (hit < 0 || (style & LBS_NOSEL))
            return 0;
        MouseSelect(hwnd, st, hit, wParam, true);
        st->tracking = true;
        // Keeps the moves coming when the pointer leaves the box, as the clamped hit test in
        // WM_MOUSEMOVE expects.
        SetCapture(hwnd);
        return 0;
    }
    case WM_MOUSEMOVE:
        // A box with LBS_MULTIPLESEL toggles on presses, so drags do not select there.
        if (st->tracking && !(style & LBS_MULTIPLESEL))
            MouseSelect(hwnd, st, ItemFromY(hwnd, st, GET_Y_LPARAM(lParam), true), wParam, false);
        return 0;
    case WM_LBUTTONUP:
        if (st->tracking) {
            // Cleared before ReleaseCapture, which brings WM_CAPTURECHANGED during the call. That
            // handler leaves changed alone, so it can still be read below.
            st->tracking = false;
            ReleaseCapture();
            if (st->changed)
                Notify(hwnd, LBN_SELCHANGE);
            st->changed = false;
            // Sent whether or not the selection moved, so that the combo box also hears of a click
            // on the item already chosen.
            if (style & WS_POPUP)
                NotifyOwner(hwnd, kComboListChosen);
        }
        return 0;
    case WM_CAPTURECHANGED:
        st->tracking = false;
        return 0;
    case WM_LBUTTONDBLCLK:
        if (ItemFromY(hwnd, st, GET_Y_LPARAM(lParam), false) >= 0)
            Notify(hwnd, LBN_DBLCLK);
        return 0;
    case WM_KEYDOWN: {
        // Without a caret, paging counts from item 0. Up and Down look at st->caret itself, so the
        // first arrow key lands on item 0 and not on item 1.
        int caret = st->caret < 0 ? 0 : st->caret;
        int page = VisibleCount(hwnd, st);
        switch (wParam) {
        case VK_UP:
            MoveCaret(hwnd, st, st->caret < 0 ? 0 : caret - 1);
            return 0;
        case VK_DOWN:
            MoveCaret(hwnd, st, st->caret < 0 ? 0 : caret + 1);
            return 0;
        case VK_HOME:
            MoveCaret(hwnd, st, 0);
            return 0;
        case VK_END:
            MoveCaret(hwnd, st, count - 1);
            return 0;
        case VK_PRIOR:
            // Paging moves one row less than fits, so one row stays in view: with 6 visible rows,
            // Page Up from 10 goes to 5 and Page Down goes to 15.
            MoveCaret(hwnd, st, caret - page + 1);
            return 0;
        case VK_NEXT:
            MoveCaret(hwnd, st, caret + page - 1);
            return 0;
        case VK_SPACE:
            if ((style & LBS_MULTIPLESEL) && Valid(st, st->caret)) {
                Item& it = st->items[static_cast<size_t>(st->caret)];
                it.selected = !it.selected;
                InvalidateRect(hwnd, nullptr, TRUE);
                Notify(hwnd, LBN_SELCHANGE);
            }
            return 0;
        default:
            return 0;
        }
    }
    case WM_CHAR: {
        // A typed letter moves to the next item starting with it.
        if (!HasStrings(style) || wParam < 0x20 || count == 0)
            return 0;
        // One character and a terminator form the prefix. The search begins after the caret, so
        // typing the same letter again steps through the matching items and wraps round.
        char prefix[2] = {static_cast<char>(wParam), 0};
        int found = FindString(st, st->caret, prefix, false);
        if (found >= 0)
            MoveCaret(hwnd, st, found);
        return 0;
    }

    case LB_ADDSTRING:
        return AddSorted(hwnd, st, MakeItem(hwnd, lParam));
    case LB_INSERTSTRING:
        // -1 is allowed and appends. The place is taken as asked, even in a box with LBS_SORT.
        if (index < -1 || index > count)
            return LB_ERR;
        return Insert(hwnd, st, index, MakeItem(hwnd, lParam));
    case LB_DELETESTRING:
        return Delete(hwnd, st, index);
    case LB_RESETCONTENT:
        Reset(hwnd, st);
        return 0;
    case LB_GETCOUNT:
        return count;
    case LB_GETTEXT:
        if (!Valid(st, index) || !lParam)
            return LB_ERR;
        // Without strings the caller's buffer receives the item's data, and the length returned is
        // that of the value.
        if (!HasStrings(style)) {
            *reinterpret_cast<ULONG_PTR*>(lParam) = st->items[static_cast<size_t>(index)].data;
            return sizeof(ULONG_PTR);
        }
        // Copies the terminator too. No buffer size comes with the message, so the caller must
        // provide the length from LB_GETTEXTLEN plus one.
        memcpy(reinterpret_cast<char*>(lParam), st->items[static_cast<size_t>(index)].text.c_str(),
               st->items[static_cast<size_t>(index)].text.size() + 1);
        return static_cast<LRESULT>(st->items[static_cast<size_t>(index)].text.size());
    case LB_GETTEXTLEN:
        if (!Valid(st, index))
            return LB_ERR;
        return HasStrings(style) ? static_cast<LRESULT>(st->items[static_cast<size_t>(index)].text.size())
                                 : static_cast<LRESULT>(sizeof(ULONG_PTR));
    case LB_GETITEMDATA:
        if (!Valid(st, index))
            return LB_ERR;
        return static_cast<LRESULT>(st->items[static_cast<size_t>(index)].data);
    case LB_SETITEMDATA:
        if (!Valid(st, index))
            return LB_ERR;
        st->items[static_cast<size_t>(index)].data = static_cast<ULONG_PTR>(lParam);
        return TRUE;
    case LB_GETCURSEL:
        if (MultiSel(style))
            return st->caret;
        // The caret alone is not a selection: LB_SETCARETINDEX can put it on an unselected item,
        // and the answer is then LB_ERR.
        return Valid(st, st->caret) && st->items[static_cast<size_t>(st->caret)].selected ? st->caret
                                                                                          : LB_ERR;
    case LB_SETCURSEL:
        if (MultiSel(style))
            return LB_ERR;
        // An index out of range, -1 included, clears the selection and still returns LB_ERR. The
        // program made the change itself, so no LBN_SELCHANGE follows.
        SelectOnly(hwnd, st, Valid(st, index) ? index : -1);
        st->anchor = st->caret;
        return Valid(st, index) ? index : LB_ERR;
    case LB_GETSEL:
        if (!Valid(st, index))
            return LB_ERR;
        return st->items[static_cast<size_t>(index)].selected ? 1 : 0;
    case LB_SETSEL: {
        // wParam selects or clears; lParam is the item, -1 for all.
        if (!MultiSel(style))
            return LB_ERR;
        int item = static_cast<int>(lParam);
        // Setting all items leaves the caret and anchor alone; setting one moves both to it.
        if (item == -1) {
            SelectRange(st, 0, count - 1, wParam != 0);
        } else {
            if (!Valid(st, item))
                return LB_ERR;
            st->items[static_cast<size_t>(item)].selected = wParam != 0;
            st->caret = item;
            st->anchor = item;
        }
        InvalidateRect(hwnd, nullptr, TRUE);
        return 0;
    }
    case LB_SELITEMRANGE:
    case LB_SELITEMRANGEEX: {
        if (!MultiSel(style))
            return LB_ERR;
        // The plain message packs both ends into lParam and takes the state from wParam. The EX
        // form uses wParam and lParam as the ends, and their order gives the state: 3 to 7
        // selects, 7 to 3 clears the same items.
        int from = message == LB_SELITEMRANGE ? LOWORD(lParam) : static_cast<int>(wParam);
        int to = message == LB_SELITEMRANGE ? HIWORD(lParam) : static_cast<int>(lParam);
        bool select = message == LB_SELITEMRANGE ? wParam != 0 : from <= to;
        SelectRange(st, from, to, select);
        InvalidateRect(hwnd, nullptr, TRUE);
        return 0;
    }
    case LB_GETSELCOUNT: {
        if (!MultiSel(style))
            return LB_ERR;
        return std::count_if(st->items.begin(), st->items.end(), [](const Item& it) { return it.selected; });
    }
    case LB_GETSELITEMS: {
        if (!MultiSel(style) || !lParam)
            return LB_ERR;
        auto* out = reinterpret_cast<INT*>(lParam);
        int n = 0;
        // index holds wParam, here the room in the caller's array, so no more than that many
        // indices are written, in ascending order.
        for (int i = 0; i < count && n < index; i++)
            if (st->items[static_cast<size_t>(i)].selected)
                out[n++] = i;
        return n;
    }
    case LB_GETCARETINDEX:
        // Reports 0 when there is no caret, while st->caret stays -1.
        return st->caret < 0 ? 0 : st->caret;
    case LB_SETCARETINDEX:
        if (!Valid(st, index))
            return LB_ERR;
        // Moves the caret alone; selection and anchor stay as they were.
        st->caret = index;
        EnsureVisible(hwnd, st, index);
        InvalidateRect(hwnd, nullptr, TRUE);
        return 0;
    case LB_GETANCHORINDEX:
        return st->anchor;
    case LB_SETANCHORINDEX:
        if (!Valid(st, index))
            return LB_ERR;
        st->anchor = index;
        return 0;
    case LB_FINDSTRING:
    case LB_FINDSTRINGEXACT:
        // Without strings lParam is the data value to look for, not a pointer, and both messages
        // search alike.
        if (!HasStrings(style))
            return FindData(st, index, static_cast<ULONG_PTR>(lParam));
        return FindString(st, index, reinterpret_cast<const char*>(lParam), message == LB_FINDSTRINGEXACT);
    case LB_SELECTSTRING: {
        int found = HasStrings(style) ? FindString(st, index, reinterpret_cast<const char*>(lParam), false)
                                      : FindData(st, index, static_cast<ULONG_PTR>(lParam));
        if (found < 0)
            return LB_ERR;
        // A multiple-selection box adds the found item to its selection; a single-selection box
        // replaces the old one and scrolls to it.
        if (MultiSel(style)) {
            st->items[static_cast<size_t>(found)].selected = true;
            st->caret = found;
            InvalidateRect(hwnd, nullptr, TRUE);
        } else {
            SelectOnly(hwnd, st, found);
        }
        return found;
    }
    case WM_VSCROLL:
        Scroll(hwnd, st, LOWORD(wParam), static_cast<SHORT>(HIWORD(wParam)));
        return 0;
    case LB_GETTOPINDEX:
        return st->top;
    case LB_SETTOPINDEX:
        if (!Valid(st, index) && !(index == 0 && count == 0))
            return LB_ERR;
        st->top = index;
        InvalidateRect(hwnd, nullptr, TRUE);
        return 0;
    case LB_GETITEMHEIGHT:
        return st->itemHeight;
    case LB_SETITEMHEIGHT:
        // A height of 0 is refused because rows are divided by it.
        if (LOWORD(lParam) == 0 || LOWORD(lParam) > 255)
            return LB_ERR;
        st->itemHeight = LOWORD(lParam);
        InvalidateRect(hwnd, nullptr, TRUE);
        return 0;
    case LB_GETITEMRECT: {
        if (!lParam || (!Valid(st, index) && !(index == 0 && count == 0)))
            return LB_ERR;
        RECT rc;
        GetClientRect(hwnd, &rc);
        // The rectangle may lie outside the client area: with top 4 and rows of 16, item 2 starts
        // at (2 - 4) * 16 = -32.
        auto* out = reinterpret_cast<RECT*>(lParam);
        *out = {rc.left, rc.top + (index - st->top) * st->itemHeight, rc.right, 0};
        out->bottom = out->top + st->itemHeight;
        return 1;
    }
    case LB_ITEMFROMPOINT: {
        int y = GET_Y_LPARAM(lParam);
        // The low word gets the nearest item and the high word is 1 when y is not over an item; x
        // plays no part. An empty list has no nearest item, so it answers 0 with the high word 1.
        int hit = ItemFromY(hwnd, st, y, true);
        RECT rc;
        GetClientRect(hwnd, &rc);
        bool outside = y < 0 || y >= rc.bottom || ItemFromY(hwnd, st, y, false) < 0;
        return MAKELONG(static_cast<WORD>(hit < 0 ? 0 : hit), outside ? 1 : 0);
    }
    case LB_SETTABSTOPS:
    case LB_SETHORIZONTALEXTENT:
    case LB_SETCOLUMNWIDTH:
    case LB_INITSTORAGE:
        return message == LB_SETTABSTOPS ? TRUE : 0;
    default:
        return DefWindowProcA(hwnd, message, wParam, lParam);
    }
}

} // namespace

namespace kn::user {
void RegisterListBoxClass() {
    WNDCLASSEXA wc{};
    wc.cbSize = sizeof(wc);
    // WM_LBUTTONDBLCLK, and with it LBN_DBLCLK, needs CS_DBLCLKS.
    wc.style = CS_DBLCLKS | CS_PARENTDC;
    wc.lpfnWndProc = ListBoxProc;
    // Room for the state pointer that StateOf reads at offset 0.
    wc.cbWndExtra = sizeof(LONG_PTR);
    wc.lpszClassName = WC_LISTBOXA;
    RegisterSystemClass(wc);
}
} // namespace kn::user
