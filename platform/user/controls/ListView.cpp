// The list view control.

#include "platform/user/controls/ListView.h"

#include <algorithm>
#include <cstdlib>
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
#include "platform/user/SystemMetrics.h"
#include "platform/user/Window.h"
#include "platform/user/Timers.h"
#include "platform/user/controls/ControlSupport.h"
#include "platform/user/controls/LabelEdit.h"

using namespace kn::user;

namespace {

constexpr int kIconCellWidth = 76;
constexpr int kIconSize = 32;
constexpr int kListCellWidth = 120;

// With callback set, text is empty and SubText asks the parent for it when it is needed.
struct SubItem {
    std::string text;
    bool callback = false;
};

// subs starts with one empty entry and is not made shorter, so subs[0], the label, can be read
// without a check. It may hold fewer entries than there are columns; the others read as empty.
struct Item {
    std::vector<SubItem> subs{1};
    int image = 0;
    LPARAM param = 0;
    UINT state = 0;
};

// subItem says which of an item's texts the column shows, so it need not equal the column's own
// index. A new column is 60 wide unless told otherwise.
struct Column {
    int fmt = LVCFMT_LEFT;
    int cx = 60;
    std::string text;
    int subItem = 0;
};

// Made in WM_NCCREATE, found through the window's extra bytes and freed in WM_NCDESTROY. order
// holds each index of columns exactly once. Inserting, deleting and moving columns must keep that,
// because painting and hit testing look up columns through it without a check.
struct ListViewState {
    std::vector<Item> items;
    std::vector<Column> columns;
    // The columns in the order they are shown: order[k] is the column at
    // display position k (changed by LVCF_ORDER, the order array, and the
    // user dragging a header with LVS_EX_HEADERDRAGDROP).
    std::vector<int> order;
    HFONT font = nullptr;
    int top = 0; // first shown row (report and list modes)
    // The item from which a Shift selection extends, -1 for none. Insert and Delete shift it along
    // with its item.
    int mark = -1;
    DWORD exStyle = 0;
    HANDLE images[3] = {};
    COLORREF bk = CLR_DEFAULT_LV;
    COLORREF text = CLR_DEFAULT_LV;
    COLORREF textBk = CLR_DEFAULT_LV;
    bool focus = false;
    // The column whose header was pressed, -1 for none. Together with pressedX it lets the mouse
    // handlers tell a click from a drag.
    int pressedColumn = -1;
    int pressedX = 0;
    bool headerDrag = false; // a pressed header is being dragged to another place
    HWND edit = nullptr;  // the label being edited
    int editing = -1;     // its item
    int editPending = -1; // a click on the focused item's label waits to start editing

    // Stands for a colour that was not set. Its high byte keeps it apart from RGB values, where
    // that byte is 0.
    static constexpr COLORREF CLR_DEFAULT_LV = 0xFF000000;
};

// Code that has sent a notice can call this again: null then means that the parent destroyed the
// list meanwhile.
ListViewState* StateOf(HWND hwnd) {
    return reinterpret_cast<ListViewState*>(GetWindowLongPtrA(hwnd, 0));
}

LONG StyleOf(HWND hwnd) {
    return GetWindowLongA(hwnd, GWL_STYLE);
}

UINT View(HWND hwnd) {
    return static_cast<UINT>(StyleOf(hwnd)) & LVS_TYPEMASK;
}

int Count(ListViewState* st) {
    return static_cast<int>(st->items.size());
}

bool Valid(ListViewState* st, int i) {
    return i >= 0 && i < Count(st);
}

int LineHeight(HWND hwnd, ListViewState* st) {
    return FontLineHeight(hwnd, st->font);
}

int RowHeight(HWND hwnd, ListViewState* st) {
    return LineHeight(hwnd, st) + 3;
}

// Gives 0 where no header is shown, so that row offsets and tests such as pt.y < HeaderHeight need
// no view check of their own.
int HeaderHeight(HWND hwnd, ListViewState* st) {
    if (View(hwnd) != LVS_REPORT || (StyleOf(hwnd) & LVS_NOCOLUMNHEADER))
        return 0;
    return LineHeight(hwnd, st) + 6;
}

// The image area, two lines of label and margins: with lines of 16 this is 32 + 32 + 10 = 74.
int IconCellHeight(HWND hwnd, ListViewState* st) {
    return kIconSize + 2 * LineHeight(hwnd, st) + 10;
}

RECT Client(HWND hwnd) {
    RECT rc;
    GetClientRect(hwnd, &rc);
    return rc;
}

// How many items a row of the icon view holds.
int PerRow(HWND hwnd) {
    RECT rc = Client(hwnd);
    int cell = View(hwnd) == LVS_ICON ? kIconCellWidth : kListCellWidth;
    // A client width of 400 gives 400 / 76 = 5 icons or 400 / 120 = 3 list cells. The minimum of 1
    // keeps i / per and i % per valid in a window narrower than one cell.
    return std::max(1, static_cast<int>(rc.right) / cell);
}

// Whole rows below the header, at least 1. In the icon and list views a row holds PerRow items, so
// callers that want items multiply.
int RowsPerPage(HWND hwnd, ListViewState* st) {
    RECT rc = Client(hwnd);
    int h = rc.bottom - HeaderHeight(hwnd, st);
    int row = View(hwnd) == LVS_ICON ? IconCellHeight(hwnd, st) : RowHeight(hwnd, st);
    return std::max(1, h / row);
}

// An item's whole rectangle in client coordinates.
RECT ItemBounds(HWND hwnd, ListViewState* st, int i) {
    UINT view = View(hwnd);
    if (view == LVS_REPORT) {
        int width = 0;
        for (const Column& c : st->columns)
            width += c.cx;
        // Rows scrolled off the top get a smaller y than the header: with a header of 22, rows of
        // 19 and top 3, item 5 starts at 22 + 2 * 19 = 60, and item 2 at 3.
        int y = HeaderHeight(hwnd, st) + (i - st->top) * RowHeight(hwnd, st);
        // At least one pixel wide, so that the rectangle is not empty in a view without columns.
        return {0, y, std::max(width, 1), y + RowHeight(hwnd, st)};
    }
    int per = PerRow(hwnd);
    // Items run from left to right and then down, and top counts rows here. With 5 per row and top
    // 1, item 12 is in shown row 12 / 5 - 1 = 1 and column 2.
    int row = i / per - st->top, col = i % per;
    if (view == LVS_ICON) {
        int h = IconCellHeight(hwnd, st);
        return {col * kIconCellWidth, row * h, (col + 1) * kIconCellWidth, (row + 1) * h};
    }
    int h = RowHeight(hwnd, st);
    return {col * kListCellWidth, row * h, (col + 1) * kListCellWidth, (row + 1) * h};
}

// Where a column is shown (its display position), -1 for none.
int PositionOf(const ListViewState* st, int column) {
    for (size_t k = 0; k < st->order.size(); k++)
        if (st->order[k] == column)
            return static_cast<int>(k);
    return -1;
}

// Moves a column to a display position.
void MoveColumnTo(ListViewState* st, int column, int position) {
    int from = PositionOf(st, column);
    if (from < 0)
        return;
    // The column is taken out first, so position counts places among the others: with the order 0
    // 1 2 3, moving column 0 to position 2 gives 1 2 0 3. The clamp comes after the erase because
    // the list is shorter by then.
    st->order.erase(st->order.begin() + from);
    position = std::clamp(position, 0, static_cast<int>(st->order.size()));
    st->order.insert(st->order.begin() + position, column);
}

// Adds up the widths of the columns shown before this one, so it follows the display order. With
// widths 60, 100, 40 and the order 2 0 1, column 1 starts at 40 + 60 = 100. An unknown column
// gives an empty rectangle behind the last one.
RECT ColumnBounds(HWND hwnd, ListViewState* st, int column, int i) {
    RECT item = ItemBounds(hwnd, st, i);
    int x = 0;
    for (int c : st->order) {
        if (c == column)
            break;
        x += st->columns[static_cast<size_t>(c)].cx;
    }
    int w = column >= 0 && column < static_cast<int>(st->columns.size())
                ? st->columns[static_cast<size_t>(column)].cx
                : 0;
    return {x, item.top, x + w, item.bottom};
}

// Returns the parent's answer, which LVN_ITEMCHANGING and LVN_DELETEALLITEMS depend on. The parent
// may change the list during the call, so references into st->items should be looked up again
// afterwards.
LPARAM NotifyList(HWND hwnd, UINT code, int item, int sub, UINT newState, UINT oldState, UINT changed,
                  LPARAM param, POINT pt = {0, 0}) {
    NMLISTVIEW nm{};
    nm.iItem = item;
    nm.iSubItem = sub;
    nm.uNewState = newState;
    nm.uOldState = oldState;
    nm.uChanged = changed;
    nm.lParam = param;
    nm.ptAction = pt;
    return SendNotify(hwnd, code, &nm.hdr);
}

// Carries the Shift and Ctrl keys as they are when the notice goes out; a negative GetKeyState
// means the key is down.
void NotifyActivate(HWND hwnd, UINT code, int item, int sub, POINT pt) {
    NMITEMACTIVATE nm{};
    nm.iItem = item;
    nm.iSubItem = sub;
    nm.ptAction = pt;
    UINT keys = 0;
    if (GetKeyState(VK_SHIFT) < 0)
        keys |= 0x0001; // LVKF_SHIFT
    if (GetKeyState(VK_CONTROL) < 0)
        keys |= 0x0002; // LVKF_CONTROL
    nm.uKeyFlags = keys;
    SendNotify(hwnd, code, &nm.hdr);
}

// Changes an item's state under the mask, telling the parent before (it may
// refuse) and after. True when the state changed.
bool ChangeState(HWND hwnd, ListViewState* st, int i, UINT state, UINT mask) {
    Item& it = st->items[static_cast<size_t>(i)];
    // Bits outside the mask are kept: state 3 with a request of 0 under mask 2 becomes 1.
    UINT next = (it.state & ~mask) | (state & mask);
    // A request that alters nothing sends no notices, which also lets callers ask for a state the
    // item already has.
    if (next == it.state)
        return false;
    UINT old = it.state;
    if (NotifyList(hwnd, LVN_ITEMCHANGING, i, 0, next, old, LVIF_STATE, it.param))
        return false;
    // The parent may have removed items while handling the notice. From here on the item is
    // reached by its checked index, since `it` may refer to storage that has moved.
    if (!Valid(st, i))
        return false;
    st->items[static_cast<size_t>(i)].state = next;
    InvalidateRect(hwnd, nullptr, TRUE);
    NotifyList(hwnd, LVN_ITEMCHANGED, i, 0, next, old, LVIF_STATE, st->items[static_cast<size_t>(i)].param);
    return true;
}

// Sets states as the user or the program asks: a selected item of a
// single-selection view, and a focused item of any view, is the only one.
void SetState(HWND hwnd, ListViewState* st, int i, UINT state, UINT mask) {
    // -1 means all items. The focus bit is masked out of such a request, because one item at most
    // may have the focus.
    if (i == -1) {
        for (int k = 0; k < Count(st); k++)
            ChangeState(hwnd, st, k, state, mask & ~LVIS_FOCUSED);
        return;
    }
    if (!Valid(st, i))
        return;
    UINT drop = 0;
    if ((mask & LVIS_SELECTED) && (state & LVIS_SELECTED) && (StyleOf(hwnd) & LVS_SINGLESEL))
        drop |= LVIS_SELECTED;
    if ((mask & LVIS_FOCUSED) && (state & LVIS_FOCUSED))
        drop |= LVIS_FOCUSED;
    // The others lose the state before item i gains it, so the parent does not see two holders at
    // once. Each change goes through ChangeState and sends its own notices.
    if (drop)
        for (int k = 0; k < Count(st); k++)
            if (k != i && (st->items[static_cast<size_t>(k)].state & drop))
                ChangeState(hwnd, st, k, 0, drop);
    ChangeState(hwnd, st, i, state, mask);
}

std::string SubText(HWND hwnd, ListViewState* st, int i, int sub) {
    const Item& it = st->items[static_cast<size_t>(i)];
    // A subitem that was not given a text reads as empty.
    if (sub < 0 || sub >= static_cast<int>(it.subs.size()))
        return {};
    if (!it.subs[static_cast<size_t>(sub)].callback)
        return it.subs[static_cast<size_t>(sub)].text;
    // The owner keeps this text: ask for it.
    char buf[1024] = {0};
    NMLVDISPINFOA di{};
    di.item.mask = LVIF_TEXT;
    di.item.iItem = i;
    di.item.iSubItem = sub;
    // The parent may write into buf or point pszText at a string of its own. Text written into buf
    // can have 1023 characters and a terminator.
    di.item.pszText = buf;
    di.item.cchTextMax = sizeof(buf);
    di.item.lParam = it.param;
    SendNotify(hwnd, LVN_GETDISPINFOA, &di.hdr);
    // A null pointer, or the callback marker still in place, means that the parent gave no text.
    if (!di.item.pszText || di.item.pszText == LPSTR_TEXTCALLBACKA)
        return {};
    // Ends the text in case the parent filled buf to its last byte.
    if (di.item.pszText == buf)
        buf[sizeof(buf) - 1] = 0;
    // The returned string is a copy, made before buf goes out of scope.
    return di.item.pszText;
}

void SetText(Item& it, int sub, LPCSTR text) {
    if (sub < 0)
        return;
    // Setting subitem 3 of a fresh item makes four entries, with 1 and 2 left empty.
    if (static_cast<size_t>(sub) >= it.subs.size())
        it.subs.resize(static_cast<size_t>(sub) + 1);
    SubItem& s = it.subs[static_cast<size_t>(sub)];
    // LPSTR_TEXTCALLBACKA is a marker and not a readable string, so it has to be recognised before
    // text is copied. Null text is stored as an empty one.
    s.callback = text == LPSTR_TEXTCALLBACKA;
    s.text = (text && !s.callback) ? text : "";
}

// Items moving under a running label edit end it, without keeping the text.
void CancelEdit(ListViewState* st) {
    // The done callback, LabelDone, clears st->edit and st->editing, so they need no reset here.
    if (st->edit)
        EndLabelEdit(st->edit, false);
}

LRESULT Insert(HWND hwnd, ListViewState* st, const LVITEMA* lv) {
    // Done before the indices shift, because st->editing names the edited item by index.
    CancelEdit(st);
    // A new item begins with its label, so a nonzero iSubItem is refused; further texts come with
    // LVM_SETITEMA or LVM_SETITEMTEXTA.
    if (!lv || lv->iSubItem != 0 || lv->iItem < 0)
        return -1;
    Item it;
    if (lv->mask & LVIF_TEXT)
        SetText(it, 0, lv->pszText);
    if (lv->mask & LVIF_IMAGE)
        it.image = lv->iImage;
    if (lv->mask & LVIF_PARAM)
        it.param = lv->lParam;
    UINT state = 0, mask = 0;
    if (lv->mask & LVIF_STATE) {
        state = lv->state;
        mask = lv->stateMask;
    }
    // An index beyond the end appends.
    int index = std::min(lv->iItem, Count(st));
    LONG style = StyleOf(hwnd);
    // A sorted view chooses the place itself. An item with a callback label goes where the caller
    // asked, since it has no text of its own to compare.
    if ((style & (LVS_SORTASCENDING | LVS_SORTDESCENDING)) && !it.subs[0].callback) {
        bool down = style & LVS_SORTDESCENDING;
        index = 0;
        while (index < Count(st)) {
            int c = lstrcmpi(SubText(hwnd, st, index, 0).c_str(), it.subs[0].text.c_str());
            // Stops at the first item that belongs after the new one and passes equal labels:
            // adding "d" to "b", "d", "f" in ascending order gives index 2.
            if (down ? c < 0 : c > 0)
                break;
            index++;
        }
    }
    st->items.insert(st->items.begin() + index, std::move(it));
    // The mark stays on the same item: a mark of 4 becomes 5 when an item goes in at 4 or before.
    if (st->mark >= index)
        st->mark++;
    NotifyList(hwnd, LVN_INSERTITEM, index, 0, 0, 0, 0, st->items[static_cast<size_t>(index)].param);
    // The item went in with no state, so that selecting or focusing it now sends the usual change
    // notices and takes the state from others where it must be unique. Other state bits are stored
    // without notices, if the parent has not removed the item in LVN_INSERTITEM.
    if (mask & (LVIS_SELECTED | LVIS_FOCUSED))
        SetState(hwnd, st, index, state, mask);
    else if (Valid(st, index))
        st->items[static_cast<size_t>(index)].state = state & mask;
    InvalidateRect(hwnd, nullptr, TRUE);
    return index;
}

BOOL Delete(HWND hwnd, ListViewState* st, int i) {
    if (!Valid(st, i))
        return FALSE;
    CancelEdit(st);
    // Sent while the item is still in the list, so that the parent can query it and free what its
    // param refers to.
    NotifyList(hwnd, LVN_DELETEITEM, i, 0, 0, 0, 0, st->items[static_cast<size_t>(i)].param);
    // Checked again because the parent may have changed the list while handling the notice.
    if (!Valid(st, i))
        return FALSE;
    st->items.erase(st->items.begin() + i);
    // A mark on the deleted item is dropped; one further down moves up with its item.
    if (st->mark == i)
        st->mark = -1;
    else if (st->mark > i)
        st->mark--;
    // Pulls top back into the list: with 3 items left, a top of 5 becomes 2. An empty list gives
    // 0.
    st->top = std::clamp(st->top, 0, std::max(0, Count(st) - 1));
    InvalidateRect(hwnd, nullptr, TRUE);
    return TRUE;
}

void DeleteAll(HWND hwnd, ListViewState* st) {
    // An empty list sends no LVN_DELETEALLITEMS.
    if (st->items.empty())
        return;
    CancelEdit(st);
    // A parent answering TRUE to LVN_DELETEALLITEMS wants no per-item notices.
    bool quiet = NotifyList(hwnd, LVN_DELETEALLITEMS, -1, 0, 0, 0, 0, 0) != 0;
    // The items stay in place until the last notice is out, so that the index in a notice matches
    // its item.
    if (!quiet)
        for (int i = 0; i < Count(st); i++)
            NotifyList(hwnd, LVN_DELETEITEM, i, 0, 0, 0, 0, st->items[static_cast<size_t>(i)].param);
    st->items.clear();
    st->top = 0;
    st->mark = -1;
    InvalidateRect(hwnd, nullptr, TRUE);
}

BOOL SetItem(HWND hwnd, ListViewState* st, const LVITEMA* lv) {
    if (!lv || !Valid(st, lv->iItem) || lv->iSubItem < 0)
        return FALSE;
    Item& it = st->items[static_cast<size_t>(lv->iItem)];
    // For a subitem just the text is stored; image, param and state in the request are not looked
    // at, and no change notices go out.
    if (lv->iSubItem > 0) {
        if (lv->mask & LVIF_TEXT)
            SetText(it, lv->iSubItem, lv->pszText);
        InvalidateRect(hwnd, nullptr, TRUE);
        return TRUE;
    }
    UINT changed = lv->mask & (LVIF_TEXT | LVIF_IMAGE | LVIF_PARAM);
    if (changed) {
        // A nonzero answer refuses the whole request, including a state change asked for with it.
        if (NotifyList(hwnd, LVN_ITEMCHANGING, lv->iItem, 0, it.state, it.state, changed, it.param))
            return FALSE;
        // Looked up anew, because the parent's handler may have made the vector move its items.
        Item& cur = st->items[static_cast<size_t>(lv->iItem)];
        if (lv->mask & LVIF_TEXT)
            SetText(cur, 0, lv->pszText);
        if (lv->mask & LVIF_IMAGE)
            cur.image = lv->iImage;
        if (lv->mask & LVIF_PARAM)
            cur.param = lv->lParam;
        NotifyList(hwnd, LVN_ITEMCHANGED, lv->iItem, 0, cur.state, cur.state, changed, cur.param);
    }
    // State goes through SetState after the other fields, with its own notices and the rules for
    // single selection and focus.
    if (lv->mask & LVIF_STATE)
        SetState(hwnd, st, lv->iItem, lv->state, lv->stateMask);
    InvalidateRect(hwnd, nullptr, TRUE);
    return TRUE;
}

// Writes at most max - 1 bytes and a terminator, and returns the length without it: "hello" into a
// buffer of 4 gives "hel" and 3. With a null or empty buffer nothing is written and the result is
// 0.
int CopyOut(const std::string& s, LPSTR out, int max) {
    if (!out || max <= 0)
        return 0;
    int n = std::min(static_cast<int>(s.size()), max - 1);
    memcpy(out, s.data(), static_cast<size_t>(n));
    out[n] = 0;
    return n;
}

BOOL GetItem(HWND hwnd, ListViewState* st, LVITEMA* lv) {
    if (!lv || !Valid(st, lv->iItem))
        return FALSE;
    const Item& it = st->items[static_cast<size_t>(lv->iItem)];
    if (lv->mask & LVIF_TEXT) {
        int sub = lv->iSubItem;
        // A callback text is reported as the marker, without asking the parent. LVM_GETITEMTEXTA
        // goes through SubText and gets the text itself.
        if (sub >= 0 && sub < static_cast<int>(it.subs.size()) && it.subs[static_cast<size_t>(sub)].callback)
            lv->pszText = LPSTR_TEXTCALLBACKA;
        else
            CopyOut(sub >= 0 && sub < static_cast<int>(it.subs.size())
                        ? it.subs[static_cast<size_t>(sub)].text
                        : std::string(),
                    lv->pszText, lv->cchTextMax);
    }
    if (lv->mask & LVIF_IMAGE)
        lv->iImage = it.image;
    if (lv->mask & LVIF_PARAM)
        lv->lParam = it.param;
    if (lv->mask & LVIF_STATE)
        lv->state = it.state & lv->stateMask;
    (void)hwnd;
    return TRUE;
}

int FindItem(HWND hwnd, ListViewState* st, int start, const LVFINDINFOA* fi) {
    if (!fi)
        return -1;
    int count = Count(st);
    // The search begins behind start, and -1 makes it begin at item 0.
    int first = start < 0 ? 0 : start + 1;
    for (int n = 0; n < count; n++) {
        int i = first + n;
        // With 5 items and start 3 the order is 4, 0, 1, 2, 3 under LVFI_WRAP, so the start item
        // comes last; without the flag just 4 is tried.
        if (i >= count) {
            if (!(fi->flags & LVFI_WRAP))
                break;
            i -= count;
        }
        const Item& it = st->items[static_cast<size_t>(i)];
        // LVFI_PARAM takes precedence: the texts are not compared at all when it is set.
        if (fi->flags & LVFI_PARAM) {
            if (it.param == fi->lParam)
                return i;
            continue;
        }
        if ((fi->flags & (LVFI_STRING | LVFI_PARTIAL)) && fi->psz) {
            std::string s = SubText(hwnd, st, i, 0);
            // LVFI_PARTIAL matches the beginning of the label, otherwise the whole label has to
            // match; both ignore case.
            bool match = (fi->flags & LVFI_PARTIAL) ? _strnicmp(s.c_str(), fi->psz, strlen(fi->psz)) == 0
                                                    : lstrcmpi(s.c_str(), fi->psz) == 0;
            if (match)
                return i;
        }
    }
    return -1;
}

int NextItem(ListViewState* st, int start, UINT flags) {
    // An item must have all the wanted bits. With none wanted each item passes, so the call simply
    // steps to the neighbour.
    UINT want = flags & (LVNI_FOCUSED | LVNI_SELECTED | LVNI_CUT | LVNI_DROPHILITED);
    bool back = flags & (LVNI_ABOVE | LVNI_TOLEFT);
    int count = Count(st);
    if (back) {
        // Backwards, -1 starts behind the last item, so the last one is tried first. Direction
        // goes by index, not by place on the screen.
        for (int i = (start < 0 ? count : start) - 1; i >= 0; i--)
            if ((st->items[static_cast<size_t>(i)].state & want) == want)
                return i;
        return -1;
    }
    for (int i = start < 0 ? 0 : start + 1; i < count; i++)
        if ((st->items[static_cast<size_t>(i)].state & want) == want)
            return i;
    return -1;
}

int HitTest(HWND hwnd, ListViewState* st, POINT pt, UINT* flags, int* sub) {
    RECT rc = Client(hwnd);
    *flags = LVHT_NOWHERE;
    if (sub)
        *sub = 0;
    // Points over the header belong to no item.
    if (pt.y < HeaderHeight(hwnd, st))
        return -1;
    // Begins with the first item shown: with top 2 and 5 items per row that is item 10. Together
    // with the break below, this keeps the search to the visible rows.
    for (int i = st->top < 0 ? 0 : (View(hwnd) == LVS_REPORT ? st->top : st->top * PerRow(hwnd));
         i < Count(st); i++) {
        RECT b = ItemBounds(hwnd, st, i);
        if (b.top >= rc.bottom)
            break;
        if (PtInRect(&b, pt)) {
            *flags = LVHT_ONITEMLABEL;
            if (sub && View(hwnd) == LVS_REPORT) {
                for (int c = 0; c < static_cast<int>(st->columns.size()); c++) {
                    RECT cb = ColumnBounds(hwnd, st, c, i);
                    // Sets the column's index, whatever place it is displayed at; in the other
                    // views *sub stays 0.
                    if (pt.x >= cb.left && pt.x < cb.right)
                        *sub = c;
                }
            }
            return i;
        }
    }
    return -1;
}

void EnsureVisible(HWND hwnd, ListViewState* st, int i) {
    if (!Valid(st, i))
        return;
    // top counts rows, so the item is turned into its row first. With 5 per row item 17 is in row
    // 3; with top 0 and 3 rows per page, top becomes 3 - 3 + 1 = 1.
    int row = View(hwnd) == LVS_REPORT ? i : i / PerRow(hwnd);
    int page = RowsPerPage(hwnd, st);
    if (row < st->top)
        st->top = row;
    else if (row >= st->top + page)
        st->top = row - page + 1;
    InvalidateRect(hwnd, nullptr, TRUE);
}

// The column shown at x, -1 for none.
int ColumnAt(ListViewState* st, int x) {
    int left = 0;
    for (int c : st->order) {
        int right = left + st->columns[static_cast<size_t>(c)].cx;
        // The left edge belongs to the column and the right edge to the next, so a column of width
        // 0 cannot be hit.
        if (x >= left && x < right)
            return c;
        left = right;
    }
    return -1;
}

// The display position a header dragged to x takes: the position of the
// column there, the first before everything, the last beyond the columns.
int DropPositionAt(ListViewState* st, int x) {
    if (x < 0)
        return 0;
    int c = ColumnAt(st, x);
    // The last position is size - 1, since the dragged column is still in order at this point and
    // MoveColumnTo takes it out before inserting.
    return c >= 0 ? PositionOf(st, c) : static_cast<int>(st->order.size()) - 1;
}

void Paint(HWND hwnd, ListViewState* st, HDC dc) {
    RECT rc = Client(hwnd);
    // Unset colours are looked up at each painting, so they follow changes of the system colours.
    COLORREF bk = st->bk == ListViewState::CLR_DEFAULT_LV ? GetSysColor(COLOR_WINDOW) : st->bk;
    COLORREF fg = st->text == ListViewState::CLR_DEFAULT_LV ? GetSysColor(COLOR_WINDOWTEXT) : st->text;
    HBRUSH bkBrush = CreateSolidBrush(bk);
    FillRect(dc, &rc, bkBrush);
    DeleteObject(bkBrush);
    HGDIOBJ oldFont = SelectObject(dc, ControlFont(st->font));
    SetBkMode(dc, TRANSPARENT);
    UINT view = View(hwnd);
    // Without the focus the selection shows just with LVS_SHOWSELALWAYS, and then in the button
    // face colour instead of the highlight.
    bool showSel = st->focus || (StyleOf(hwnd) & LVS_SHOWSELALWAYS);
    int header = HeaderHeight(hwnd, st);
    if (header) {
        int x = 0;
        for (int index : st->order) {
            const Column& c = st->columns[static_cast<size_t>(index)];
            RECT h{x, 0, x + c.cx, header};
            FillRect(dc, &h, GetSysColorBrush(COLOR_BTNFACE));
            RECT e = h;
            DrawEdge(dc, &e, EDGE_RAISED, BF_RECT);
            SetTextColor(dc, GetSysColor(COLOR_BTNTEXT));
            RECT t{h.left + 4, h.top, h.right - 4, h.bottom};
            UINT align = (c.fmt & LVCFMT_JUSTIFYMASK) == LVCFMT_RIGHT    ? DT_RIGHT
                         : (c.fmt & LVCFMT_JUSTIFYMASK) == LVCFMT_CENTER ? DT_CENTER
                                                                         : DT_LEFT;
            DrawTextA(dc, c.text.c_str(), -1, &t,
                      align | DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS);
            x += c.cx;
        }
        // Continues the header as an empty button from the last column to the right edge.
        if (x < rc.right) {
            RECT h{x, 0, rc.right, header};
            FillRect(dc, &h, GetSysColorBrush(COLOR_BTNFACE));
            DrawEdge(dc, &h, EDGE_RAISED, BF_RECT);
        }
    }
    // The icon and list views scroll by rows of PerRow items, so the first item shown is top times
    // that number.
    int first = view == LVS_REPORT ? st->top : st->top * PerRow(hwnd);
    for (int i = std::max(0, first); i < Count(st); i++) {
        RECT b = ItemBounds(hwnd, st, i);
        if (b.top >= rc.bottom)
            break;
        const Item& it = st->items[static_cast<size_t>(i)];
        bool selected = (it.state & LVIS_SELECTED) && showSel;
        if (view == LVS_REPORT) {
            for (int c = 0; c < static_cast<int>(st->columns.size()); c++) {
                RECT cb = ColumnBounds(hwnd, st, c, i);
                // Without LVS_EX_FULLROWSELECT the highlight covers column 0 alone, wherever that
                // column is displayed.
                bool hilite = selected && (c == 0 || (st->exStyle & LVS_EX_FULLROWSELECT));
                if (hilite)
                    FillRect(dc, &cb, GetSysColorBrush(st->focus ? COLOR_HIGHLIGHT : COLOR_BTNFACE));
                SetTextColor(dc, hilite && st->focus ? GetSysColor(COLOR_HIGHLIGHTTEXT) : fg);
                const Column& col = st->columns[static_cast<size_t>(c)];
                RECT t{cb.left + 4, cb.top, cb.right - 4, cb.bottom};
                UINT align = (col.fmt & LVCFMT_JUSTIFYMASK) == LVCFMT_RIGHT    ? DT_RIGHT
                             : (col.fmt & LVCFMT_JUSTIFYMASK) == LVCFMT_CENTER ? DT_CENTER
                                                                               : DT_LEFT;
                // For a callback text this asks the parent in the middle of painting.
                std::string s = SubText(hwnd, st, i, col.subItem);
                DrawTextA(dc, s.c_str(), -1, &t,
                          align | DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS);
                if (st->exStyle & LVS_EX_GRIDLINES)
                    FrameRect(dc, &cb, GetSysColorBrush(COLOR_BTNFACE));
            }
            if ((it.state & LVIS_FOCUSED) && st->focus) {
                // The focus rectangle covers the same area as the highlight: the whole row or just
                // column 0.
                RECT f = (st->exStyle & LVS_EX_FULLROWSELECT) ? b : ColumnBounds(hwnd, st, 0, i);
                DrawFocusRect(dc, &f);
            }
            continue;
        }
        RECT label = b;
        UINT format = DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS;
        if (view == LVS_ICON) {
            // The label starts below the image area. LVM_GETITEMRECT uses the same offset, so that
            // the edit box lies over the drawn label.
            label.top += kIconSize + 6;
            format = DT_CENTER | DT_WORDBREAK | DT_NOPREFIX | DT_END_ELLIPSIS;
        }
        InflateRect(&label, -2, 0);
        std::string s = SubText(hwnd, st, i, 0);
        if (selected) {
            FillRect(dc, &label, GetSysColorBrush(st->focus ? COLOR_HIGHLIGHT : COLOR_BTNFACE));
            SetTextColor(dc, st->focus ? GetSysColor(COLOR_HIGHLIGHTTEXT) : fg);
        } else {
            SetTextColor(dc, fg);
        }
        DrawTextA(dc, s.c_str(), -1, &label, format);
        if ((it.state & LVIS_FOCUSED) && st->focus)
            DrawFocusRect(dc, &label);
    }
    // Puts the old font back, so that the control's font is no longer selected when the device
    // context is given up.
    SelectObject(dc, oldFont);
}

// Identifies the timer started at button up for a pending label edit; WM_TIMER, the double click
// and SetTimer must use the same value.
constexpr UINT_PTR kEditTimer = 0x4C45;

// Called when the edit box opened by EditLabel finishes, saved or dropped. It reports the result
// to the parent and stores the text if the parent agrees.
void LabelDone(HWND owner, bool save, const std::string& text) {
    ListViewState* st = StateOf(owner);
    if (!st)
        return;
    int i = st->editing;
    // Reset before the parent is told, so that a handler which inserts or deletes items does not
    // end the same edit a second time through CancelEdit.
    st->editing = -1;
    st->edit = nullptr;
    if (!Valid(st, i))
        return;
    // The parent gets a writable pointer, so it works on a copy, and what it leaves there is what
    // SetText stores.
    std::string copy = text;
    NMLVDISPINFOA di{};
    di.item.mask = LVIF_TEXT | LVIF_PARAM;
    di.item.iItem = i;
    di.item.lParam = st->items[static_cast<size_t>(i)].param;
    // A null pszText tells the parent that the editing was dropped.
    di.item.pszText = save ? copy.data() : nullptr;
    di.item.cchTextMax = static_cast<int>(copy.size()) + 1;
    // A TRUE answer takes the new text.
    if (SendNotify(owner, LVN_ENDLABELEDITA, &di.hdr) && save && (st = StateOf(owner)) && Valid(st, i)) {
        SetText(st->items[static_cast<size_t>(i)], 0, copy.c_str());
        InvalidateRect(owner, nullptr, TRUE);
    }
}

HWND EditLabel(HWND hwnd, ListViewState* st, int i) {
    // One label is edited at a time, so a running edit is saved first. That notifies the parent,
    // which may delete items or destroy the list; hence the state and index are checked again on
    // the next line.
    if (st->edit)
        EndLabelEdit(st->edit, true);
    if (!(st = StateOf(hwnd)) || !Valid(st, i))
        return nullptr;
    // Has to come before the label's rectangle is asked for, since scrolling moves the label.
    EnsureVisible(hwnd, st, i);
    std::string text = SubText(hwnd, st, i, 0);
    NMLVDISPINFOA di{};
    di.item.mask = LVIF_TEXT | LVIF_PARAM;
    di.item.iItem = i;
    di.item.lParam = st->items[static_cast<size_t>(i)].param;
    di.item.pszText = text.data();
    // A nonzero answer forbids the editing.
    if (SendNotify(hwnd, LVN_BEGINLABELEDITA, &di.hdr))
        return nullptr;
    // The parent's handler may have changed the list, so both checks are repeated.
    if (!(st = StateOf(hwnd)) || !Valid(st, i))
        return nullptr;
    // LVM_GETITEMRECT reads the wanted part from left and then overwrites the whole rectangle.
    RECT r{LVIR_LABEL, 0, 0, 0};
    SendMessageA(hwnd, LVM_GETITEMRECT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&r));
    RECT rc;
    GetClientRect(hwnd, &rc);
    // Gives a short label room to type, at least 60 pixels unless the client area ends sooner: a
    // label from 10 to 40 in a client area 300 wide gets the right edge 70.
    r.right = std::min<LONG>(rc.right, std::max<LONG>(r.right, r.left + 60));
    st->editing = i;
    st->edit = BeginLabelEdit(hwnd, r, text, st->font, LabelDone);
    return st->edit;
}

void SelectByUser(HWND hwnd, ListViewState* st, int i, bool ctrl, bool shift) {
    bool single = StyleOf(hwnd) & LVS_SINGLESEL;
    // Ctrl alone toggles and focuses the item, makes it the mark and leaves the other items
    // selected.
    if (!single && ctrl && !shift) {
        bool sel = st->items[static_cast<size_t>(i)].state & LVIS_SELECTED;
        SetState(hwnd, st, i, (sel ? 0 : LVIS_SELECTED) | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
        st->mark = i;
        return;
    }
    int from = i, to = i;
    // Shift selects between the mark and the item in either direction and leaves the mark in
    // place, so a further Shift click starts from the same item: mark 3 and item 1 give 1 to 3. In
    // other cases the mark moves to the item.
    if (!single && shift && Valid(st, st->mark)) {
        from = std::min(st->mark, i);
        to = std::max(st->mark, i);
    } else {
        st->mark = i;
    }
    // Items outside the range are cleared first, then the rest of the range is selected, and item
    // i comes last, together with the focus. Items whose state already fits send no notices.
    for (int k = 0; k < Count(st); k++)
        if ((k < from || k > to) && (st->items[static_cast<size_t>(k)].state & LVIS_SELECTED))
            ChangeState(hwnd, st, k, 0, LVIS_SELECTED);
    for (int k = from; k <= to; k++)
        if (k != i)
            ChangeState(hwnd, st, k, LVIS_SELECTED, LVIS_SELECTED);
    SetState(hwnd, st, i, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    EnsureVisible(hwnd, st, i);
}

LRESULT CALLBACK ListViewProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    ListViewState* st = StateOf(hwnd);
    if (!st && message != WM_NCCREATE)
        return DefWindowProcA(hwnd, message, wParam, lParam);
    // wParam read as a signed number, because several LVM_ messages use -1 for all items or for no
    // start.
    int index = static_cast<int>(static_cast<INT_PTR>(wParam));
    switch (message) {
    case WM_NCCREATE:
        st = new ListViewState;
        SetWindowLongPtrA(hwnd, 0, reinterpret_cast<LONG_PTR>(st));
        return DefWindowProcA(hwnd, message, wParam, lParam);
    case WM_DESTROY:
        // Done here and not in WM_NCDESTROY, so that the parent gets the delete notices while the
        // list still has its state.
        DeleteAll(hwnd, st);
        return 0;
    case WM_NCDESTROY:
        // Cleared before the delete, so that a late message finds null and goes to the default
        // procedure.
        SetWindowLongPtrA(hwnd, 0, 0);
        delete st;
        return DefWindowProcA(hwnd, message, wParam, lParam);
    case WM_GETDLGCODE:
        return DLGC_WANTARROWS | DLGC_WANTCHARS;
    case WM_SETFONT:
        st->font = reinterpret_cast<HFONT>(wParam);
        if (LOWORD(lParam))
            InvalidateRect(hwnd, nullptr, TRUE);
        return 0;
    case WM_GETFONT:
        return reinterpret_cast<LRESULT>(st->font);
    case WM_ERASEBKGND:
        // Paint fills the whole client area itself, so erasing it first would just make it
        // flicker.
        return 1;
    case WM_PAINT:
        return PaintControl(hwnd, [&](HDC dc) { Paint(hwnd, st, dc); });
    case WM_SETFOCUS:
    case WM_KILLFOCUS: {
        st->focus = message == WM_SETFOCUS;
        InvalidateRect(hwnd, nullptr, TRUE);
        NMHDR nm{};
        SendNotify(hwnd, st->focus ? NM_SETFOCUS : NM_KILLFOCUS, &nm);
        return 0;
    }
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN: {
        if (GetFocus() != hwnd)
            SetFocus(hwnd);
        POINT pt{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        if (pt.y < HeaderHeight(hwnd, st)) {
            // Just the left button presses a header; the right one sets -1, so nothing follows
            // from it at button up.
            st->pressedColumn = message == WM_LBUTTONDOWN ? ColumnAt(st, pt.x) : -1;
            st->pressedX = pt.x;
            st->headerDrag = false;
            // A header that can be dragged needs the capture, so that moves and the release are
            // seen outside the window too.
            if (st->pressedColumn >= 0 && (st->exStyle & LVS_EX_HEADERDRAGDROP))
                SetCapture(hwnd);
            return 0;
        }
        UINT flags;
        int sub;
        int hit = HitTest(hwnd, st, pt, &flags, &sub);
        // The test for editing comes before SelectByUser changes the states, so the click that
        // first selects an item does not edit it; the next one does.
        bool ctrl = wParam & MK_CONTROL, shift = wParam & MK_SHIFT;
        // A click on the label of the one focused, selected item edits it (once
        // no double click follows).
        if (message == WM_LBUTTONDOWN && hit >= 0 && (StyleOf(hwnd) & LVS_EDITLABELS) && !ctrl && !shift &&
            (flags & LVHT_ONITEMLABEL) && (st->items[static_cast<size_t>(hit)].state & LVIS_FOCUSED) &&
            (st->items[static_cast<size_t>(hit)].state & LVIS_SELECTED) &&
            SendMessageA(hwnd, LVM_GETSELECTEDCOUNT, 0, 0) == 1)
            st->editPending = hit;
        else
            st->editPending = -1;
        if (hit >= 0) {
            bool sel = st->items[static_cast<size_t>(hit)].state & LVIS_SELECTED;
            // A right press on a selected item keeps the selection, so that a menu can act on
            // several items. Ctrl and Shift count for the left button alone.
            if (message == WM_LBUTTONDOWN || !sel)
                SelectByUser(hwnd, st, hit, ctrl && message == WM_LBUTTONDOWN,
                             shift && message == WM_LBUTTONDOWN);
        } else if (!ctrl && !shift) {
            // A plain press beside the items clears the selection; the focused item keeps its
            // focus.
            SetState(hwnd, st, -1, 0, LVIS_SELECTED);
        }
        // Sent after the selection is updated, so the parent finds the new states. With no item
        // under the mouse iItem is -1.
        NotifyActivate(hwnd, message == WM_LBUTTONDOWN ? NM_CLICK : NM_RCLICK, hit, sub, pt);
        return 0;
    }
    case WM_LBUTTONUP: {
        // WM_TIMER then starts the editing, unless a double click stops the timer first.
        if (st->editPending >= 0)
            SetTimer(hwnd, kEditTimer, GetDoubleClickTime(), nullptr);
        POINT pt{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        int column = st->pressedColumn;
        bool dragged = st->headerDrag;
        // Copied to locals and cleared before ReleaseCapture, because the WM_CAPTURECHANGED it
        // causes resets the same fields during the call.
        st->pressedColumn = -1;
        st->headerDrag = false;
        if (column >= 0 && GetCapture() == hwnd)
            ReleaseCapture();
        if (dragged) {
            // A header let go elsewhere takes that place; no click.
            MoveColumnTo(st, column, DropPositionAt(st, pt.x));
            InvalidateRect(hwnd, nullptr, TRUE);
            return 0;
        }
        // A header click counts if the button goes up over the header where it went down;
        // LVS_NOSORTHEADER silences the notice.
        if (column >= 0 && pt.y < HeaderHeight(hwnd, st) && ColumnAt(st, pt.x) == column &&
            !(StyleOf(hwnd) & LVS_NOSORTHEADER))
            NotifyList(hwnd, LVN_COLUMNCLICK, -1, column, 0, 0, 0, 0, pt);
        return 0;
    }
    case WM_MOUSEMOVE:
        // The mouse must move more than SM_CXDRAG pixels from the press, so a slight tremble stays
        // a click: with a metric of 4, 5 pixels start a drag. Moving back does not undo it.
        if (st->pressedColumn >= 0 && (st->exStyle & LVS_EX_HEADERDRAGDROP) && (wParam & MK_LBUTTON) &&
            std::abs(GET_X_LPARAM(lParam) - st->pressedX) > GetSystemMetrics(SM_CXDRAG))
            st->headerDrag = true;
        return 0;
    case WM_CAPTURECHANGED:
        // The capture going to another window ends the press without a move or a click.
        if (reinterpret_cast<HWND>(lParam) != hwnd) {
            st->pressedColumn = -1;
            st->headerDrag = false;
        }
        return 0;
    case WM_TIMER:
        if (wParam == kEditTimer) {
            // The timer would repeat, so it is stopped at its first tick.
            KillTimer(hwnd, kEditTimer);
            int i = st->editPending;
            st->editPending = -1;
            // Checked now because the item may have been deleted, or lost the focus, during the
            // wait.
            if (Valid(st, i) && (st->items[static_cast<size_t>(i)].state & LVIS_FOCUSED))
                EditLabel(hwnd, st, i);
        }
        return 0;
    case WM_LBUTTONDBLCLK: {
        // The second click means activation, so the label edit waiting from the first is called
        // off.
        KillTimer(hwnd, kEditTimer);
        st->editPending = -1;
        POINT pt{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        if (pt.y < HeaderHeight(hwnd, st))
            return 0;
        UINT flags;
        int sub;
        int hit = HitTest(hwnd, st, pt, &flags, &sub);
        NotifyActivate(hwnd, NM_DBLCLK, hit, sub, pt);
        if (hit >= 0)
            NotifyActivate(hwnd, LVN_ITEMACTIVATE, hit, sub, pt);
        return 0;
    }
    case WM_KEYDOWN: {
        NMLVKEYDOWN kd{};
        kd.wVKey = static_cast<WORD>(wParam);
        SendNotify(hwnd, LVN_KEYDOWN, &kd.hdr);
        // The parent hears of the key first and may destroy the list or empty it. IsWindow has to
        // be asked before st is read, as the state goes with the window.
        if (!IsWindow(hwnd) || Count(st) == 0)
            return 0;
        int focus = NextItem(st, -1, LVNI_FOCUSED);
        int step = View(hwnd) == LVS_REPORT ? 1 : 1;
        // Items per row, by which Up and Down move: with 5 per row they go from 7 to 2 and to 12.
        // In the report view it is 1.
        int per = View(hwnd) == LVS_REPORT ? 1 : PerRow(hwnd);
        int next = focus;
        switch (wParam) {
        case VK_UP:
            next = focus < 0 ? 0 : focus - per;
            break;
        case VK_DOWN:
            next = focus < 0 ? 0 : focus + per;
            break;
        case VK_LEFT:
            // With one item per row there is nothing to the side, so next stays at the focused
            // item.
            next = per > 1 ? (focus < 0 ? 0 : focus - step) : focus;
            break;
        case VK_RIGHT:
            next = per > 1 ? (focus < 0 ? 0 : focus + step) : focus;
            break;
        case VK_HOME:
            next = 0;
            break;
        case VK_END:
            next = Count(st) - 1;
            break;
        case VK_PRIOR:
            // Moves by a full page of items; a target outside the list is clamped after the
            // switch.
            next = focus - RowsPerPage(hwnd, st) * per;
            break;
        case VK_NEXT:
            next = focus + RowsPerPage(hwnd, st) * per;
            break;
        case VK_SPACE:
            // Ctrl with Space toggles the focused item, as a Ctrl click does; Space otherwise
            // selects it and does not unselect it.
            if (Valid(st, focus) && GetKeyState(VK_CONTROL) < 0 && !(StyleOf(hwnd) & LVS_SINGLESEL))
                SelectByUser(hwnd, st, focus, true, false);
            else if (Valid(st, focus))
                SetState(hwnd, st, focus, LVIS_SELECTED, LVIS_SELECTED);
            return 0;
        case VK_F2:
            if (Valid(st, focus) && (StyleOf(hwnd) & LVS_EDITLABELS))
                EditLabel(hwnd, st, focus);
            return 0;
        case VK_RETURN: {
            NMHDR nm{};
            SendNotify(hwnd, NM_RETURN, &nm);
            if (Valid(st, focus))
                NotifyActivate(hwnd, LVN_ITEMACTIVATE, focus, 0, {0, 0});
            return 0;
        }
        default:
            return 0;
        }
        // Also turns -1, no focused item, into item 0.
        next = std::clamp(next, 0, Count(st) - 1);
        // A key that leads nowhere, such as Up on a selected item 0, does not touch the selection
        // and sends no notices.
        if (next != focus || !(st->items[static_cast<size_t>(next)].state & LVIS_SELECTED))
            SelectByUser(hwnd, st, next, false, GetKeyState(VK_SHIFT) < 0);
        return 0;
    }

    case LVM_EDITLABELA:
        if (index < 0) {
            // -1 ends the editing without keeping the text.
            if (st->edit)
                EndLabelEdit(st->edit, false);
            return 0;
        }
        return reinterpret_cast<LRESULT>(EditLabel(hwnd, st, index));
    case LVM_GETEDITCONTROL:
        return reinterpret_cast<LRESULT>(st->edit);
    case LVM_GETITEMCOUNT:
        return Count(st);
    case LVM_INSERTITEMA:
        return Insert(hwnd, st, reinterpret_cast<const LVITEMA*>(lParam));
    case LVM_SETITEMA:
        return SetItem(hwnd, st, reinterpret_cast<const LVITEMA*>(lParam));
    case LVM_GETITEMA:
        return GetItem(hwnd, st, reinterpret_cast<LVITEMA*>(lParam));
    case LVM_DELETEITEM:
        return Delete(hwnd, st, index);
    case LVM_DELETEALLITEMS:
        DeleteAll(hwnd, st);
        return TRUE;
    case LVM_SETITEMTEXTA: {
        auto* lv = reinterpret_cast<LVITEMA*>(lParam);
        if (!lv || !Valid(st, index))
            return FALSE;
        // The item comes from wParam, and the caller needs to fill in just the subitem and the
        // text. The copy supplies the rest for SetItem without altering the caller's structure.
        LVITEMA copy = *lv;
        copy.mask = LVIF_TEXT;
        copy.iItem = index;
        return SetItem(hwnd, st, &copy);
    }
    case LVM_GETITEMTEXTA: {
        auto* lv = reinterpret_cast<LVITEMA*>(lParam);
        if (!lv || !Valid(st, index))
            return 0;
        // Returns the length copied, asking the parent first if the text is a callback.
        return CopyOut(SubText(hwnd, st, index, lv->iSubItem), lv->pszText, lv->cchTextMax);
    }
    case LVM_SETITEMSTATE: {
        auto* lv = reinterpret_cast<LVITEMA*>(lParam);
        if (!lv || (index != -1 && !Valid(st, index)))
            return FALSE;
        SetState(hwnd, st, index, lv->state, lv->stateMask);
        return TRUE;
    }
    case LVM_GETITEMSTATE:
        if (!Valid(st, index))
            return 0;
        return st->items[static_cast<size_t>(index)].state & static_cast<UINT>(lParam);
    case LVM_GETNEXTITEM:
        return NextItem(st, index, static_cast<UINT>(lParam));
    case LVM_GETSELECTEDCOUNT:
        return std::count_if(st->items.begin(), st->items.end(),
                             [](const Item& it) { return (it.state & LVIS_SELECTED) != 0; });
    case LVM_FINDITEMA:
        return FindItem(hwnd, st, index, reinterpret_cast<const LVFINDINFOA*>(lParam));
    case LVM_SORTITEMS: {
        auto compare = reinterpret_cast<PFNLVCOMPARE>(lParam);
        if (!compare)
            return FALSE;
        LPARAM sortData = static_cast<LPARAM>(wParam);
        // The program's callback compares the params of the items, not their texts. A stable sort
        // keeps items that compare equal in their present order.
        std::stable_sort(st->items.begin(), st->items.end(), [&](const Item& a, const Item& b) {
            return compare(a.param, b.param, sortData) < 0;
        });
        InvalidateRect(hwnd, nullptr, TRUE);
        return TRUE;
    }
    case LVM_INSERTCOLUMNA: {
        auto* lc = reinterpret_cast<const LVCOLUMNA*>(lParam);
        if (!lc || index < 0)
            return -1;
        Column c;
        if (lc->mask & LVCF_FMT)
            c.fmt = lc->fmt;
        if (lc->mask & LVCF_WIDTH)
            c.cx = std::max(0, lc->cx);
        // The callback marker is not a readable string, so a column given it keeps an empty title.
        if ((lc->mask & LVCF_TEXT) && lc->pszText && lc->pszText != LPSTR_TEXTCALLBACKA)
            c.text = lc->pszText;
        int at = std::min(index, static_cast<int>(st->columns.size()));
        // Unless told otherwise, a column shows the subitem that matches its index at insertion.
        c.subItem = (lc->mask & LVCF_SUBITEM) ? lc->iSubItem : at;
        st->columns.insert(st->columns.begin() + at, c);
        // Indices from `at` on move up before the new one goes in. With the order 1 0, a column
        // inserted at 1 first gives 2 0 and then, at display position 1, 2 1 0.
        for (int& o : st->order)
            if (o >= at)
                o++;
        int position = (lc->mask & LVCF_ORDER) ? lc->iOrder : at;
        st->order.insert(st->order.begin() + std::clamp(position, 0, static_cast<int>(st->order.size())), at);
        InvalidateRect(hwnd, nullptr, TRUE);
        return at;
    }
    case LVM_SETCOLUMNA:
    case LVM_GETCOLUMNA: {
        auto* lc = reinterpret_cast<LVCOLUMNA*>(lParam);
        if (!lc || index < 0 || index >= static_cast<int>(st->columns.size()))
            return FALSE;
        Column& c = st->columns[static_cast<size_t>(index)];
        if (message == LVM_SETCOLUMNA) {
            if (lc->mask & LVCF_FMT)
                c.fmt = lc->fmt;
            if (lc->mask & LVCF_WIDTH)
                c.cx = std::max(0, lc->cx);
            if ((lc->mask & LVCF_TEXT) && lc->pszText)
                c.text = lc->pszText;
            if (lc->mask & LVCF_SUBITEM)
                c.subItem = lc->iSubItem;
            // Moves the column on the screen alone; its index and subItem stay the same.
            if (lc->mask & LVCF_ORDER)
                MoveColumnTo(st, index, lc->iOrder);
            InvalidateRect(hwnd, nullptr, TRUE);
        } else {
            if (lc->mask & LVCF_FMT)
                lc->fmt = c.fmt;
            if (lc->mask & LVCF_WIDTH)
                lc->cx = c.cx;
            if (lc->mask & LVCF_TEXT)
                CopyOut(c.text, lc->pszText, lc->cchTextMax);
            if (lc->mask & LVCF_SUBITEM)
                lc->iSubItem = c.subItem;
            if (lc->mask & LVCF_ORDER)
                lc->iOrder = PositionOf(st, index);
        }
        return TRUE;
    }
    case LVM_DELETECOLUMN:
        if (index < 0 || index >= static_cast<int>(st->columns.size()))
            return FALSE;
        st->columns.erase(st->columns.begin() + index);
        // The position is looked up by the old index, so this comes before the renumbering:
        // deleting column 0 from the order 2 0 1 leaves 2 1, which then becomes 1 0. The items
        // keep their texts, since columns refer to them by subItem.
        st->order.erase(st->order.begin() + PositionOf(st, index));
        for (int& o : st->order)
            if (o > index)
                o--;
        InvalidateRect(hwnd, nullptr, TRUE);
        return TRUE;
    case LVM_GETCOLUMNORDERARRAY: {
        auto* out = reinterpret_cast<int*>(lParam);
        // The caller's count must equal the number of columns, so the copy fits the array it
        // announced.
        if (!out || wParam != st->order.size())
            return FALSE;
        std::copy(st->order.begin(), st->order.end(), out);
        return TRUE;
    }
    case LVM_SETCOLUMNORDERARRAY: {
        // Every column exactly once, or nothing changes.
        const auto* in = reinterpret_cast<const int*>(lParam);
        if (!in || wParam != st->order.size())
            return FALSE;
        std::vector<int> order(in, in + wParam);
        // Once sorted, a valid order reads 0, 1, 2 and so on. A duplicate or an index out of range
        // breaks this: 0 2 2 fails at k = 1.
        std::vector<int> sorted = order;
        std::sort(sorted.begin(), sorted.end());
        for (size_t k = 0; k < sorted.size(); k++)
            if (sorted[k] != static_cast<int>(k))
                return FALSE;
        st->order = order;
        InvalidateRect(hwnd, nullptr, TRUE);
        return TRUE;
    }
    case LVM_GETCOLUMNWIDTH:
        if (View(hwnd) != LVS_REPORT)
            return View(hwnd) == LVS_LIST ? kListCellWidth : 0;
        if (index < 0 || index >= static_cast<int>(st->columns.size()))
            return 0;
        return st->columns[static_cast<size_t>(index)].cx;
    case LVM_SETCOLUMNWIDTH: {
        if (index < 0 || index >= static_cast<int>(st->columns.size()))
            return FALSE;
        // Sign-extended from 16 bits, because the LVSCW_ values are negative and would otherwise
        // look like large widths.
        int cx = static_cast<SHORT>(LOWORD(lParam));
        Column& c = st->columns[static_cast<size_t>(index)];
        if (cx == LVSCW_AUTOSIZE || cx == LVSCW_AUTOSIZE_USEHEADER) {
            // As wide as the widest text of the column (and its header).
            HDC dc = GetDC(hwnd);
            HGDIOBJ old = SelectObject(dc, ControlFont(st->font));
            int widest = 0;
            auto measure = [&](const std::string& s) {
                SIZE sz{};
                GetTextExtentPoint32A(dc, s.c_str(), static_cast<int>(s.size()), &sz);
                widest = std::max(widest, static_cast<int>(sz.cx));
            };
            // Measures the items out of view too, and asks the parent for each callback text.
            for (int i = 0; i < Count(st); i++)
                measure(SubText(hwnd, st, i, c.subItem));
            if (cx == LVSCW_AUTOSIZE_USEHEADER)
                measure(c.text);
            SelectObject(dc, old);
            ReleaseDC(hwnd, dc);
            // Paint insets the text by 4 pixels on both sides, so the extra width keeps the widest
            // text from being cut: 80 gives 92.
            cx = widest + 12;
        }
        c.cx = std::max(0, cx);
        InvalidateRect(hwnd, nullptr, TRUE);
        return TRUE;
    }
    case LVM_GETITEMRECT: {
        auto* r = reinterpret_cast<RECT*>(lParam);
        if (!r || !Valid(st, index))
            return FALSE;
        // Has to be read before the result is written, as the caller passes the wanted part in
        // left.
        int code = r->left;
        RECT b = ItemBounds(hwnd, st, index);
        // In the report view the label and icon are taken as the cell of column 0, wherever that
        // column is displayed.
        if (View(hwnd) == LVS_REPORT && (code == LVIR_LABEL || code == LVIR_ICON) && !st->columns.empty())
            b = ColumnBounds(hwnd, st, 0, index);
        if (View(hwnd) == LVS_ICON && code == LVIR_LABEL)
            b.top += kIconSize + 6;
        if (View(hwnd) == LVS_ICON && code == LVIR_ICON)
            b.bottom = b.top + kIconSize + 4;
        *r = b;
        return TRUE;
    }
    case LVM_GETSUBITEMRECT: {
        auto* r = reinterpret_cast<RECT*>(lParam);
        // On entry top names the wanted column, which is checked before ColumnBounds uses it.
        if (!r || !Valid(st, index) || r->top < 0 || r->top >= static_cast<int>(st->columns.size()))
            return FALSE;
        *r = ColumnBounds(hwnd, st, r->top, index);
        return TRUE;
    }
    case LVM_HITTEST:
    case LVM_SUBITEMHITTEST: {
        auto* hi = reinterpret_cast<LVHITTESTINFO*>(lParam);
        if (!hi)
            return -1;
        hi->iItem = HitTest(hwnd, st, hi->pt, &hi->flags, &hi->iSubItem);
        return hi->iItem;
    }
    case LVM_ENSUREVISIBLE:
        EnsureVisible(hwnd, st, index);
        return Valid(st, index);
    case LVM_GETTOPINDEX:
        // Turns the top row into the index of its first item: with top 2 and 5 per row, 10.
        return View(hwnd) == LVS_REPORT ? st->top : st->top * PerRow(hwnd);
    case LVM_GETCOUNTPERPAGE:
        return View(hwnd) == LVS_REPORT ? RowsPerPage(hwnd, st) : RowsPerPage(hwnd, st) * PerRow(hwnd);
    case LVM_SCROLL: {
        // Turns pixels into whole rows and drops the rest: 50 with rows of 19 scrolls by 2.
        // Negative amounts scroll up.
        int rows = static_cast<int>(lParam) / std::max(1, RowHeight(hwnd, st));
        st->top = std::clamp(st->top + rows, 0, std::max(0, Count(st) - 1));
        InvalidateRect(hwnd, nullptr, TRUE);
        return TRUE;
    }
    case LVM_REDRAWITEMS:
    case LVM_UPDATE:
    case LVM_ARRANGE:
        InvalidateRect(hwnd, nullptr, TRUE);
        return TRUE;
    case LVM_SETIMAGELIST: {
        if (wParam > 2)
            return 0;
        // The list stores the handle and returns the one it replaces; it does not free either, so
        // they stay with the program.
        HANDLE old = st->images[wParam];
        st->images[wParam] = reinterpret_cast<HANDLE>(lParam);
        InvalidateRect(hwnd, nullptr, TRUE);
        return reinterpret_cast<LRESULT>(old);
    }
    case LVM_GETIMAGELIST:
        return wParam <= 2 ? reinterpret_cast<LRESULT>(st->images[wParam]) : 0;
    case LVM_SETEXTENDEDLISTVIEWSTYLE: {
        DWORD old = st->exStyle;
        // A mask of 0 means that the whole style is replaced. Otherwise bits outside the mask
        // stay: 0x21 with mask 0x20 and value 0 gives 0x01.
        DWORD mask = wParam ? static_cast<DWORD>(wParam) : 0xFFFFFFFF;
        st->exStyle = (st->exStyle & ~mask) | (static_cast<DWORD>(lParam) & mask);
        InvalidateRect(hwnd, nullptr, TRUE);
        return old;
    }
    case LVM_GETEXTENDEDLISTVIEWSTYLE:
        return st->exStyle;
    case LVM_SETBKCOLOR:
    case LVM_SETTEXTCOLOR:
    case LVM_SETTEXTBKCOLOR:
        (message == LVM_SETBKCOLOR     ? st->bk
         : message == LVM_SETTEXTCOLOR ? st->text
                                       : st->textBk) = static_cast<COLORREF>(lParam);
        InvalidateRect(hwnd, nullptr, TRUE);
        return TRUE;
    case LVM_GETBKCOLOR:
        // Answers with the colour Paint would use, not with the marker for an unset one.
        return st->bk == ListViewState::CLR_DEFAULT_LV ? GetSysColor(COLOR_WINDOW) : st->bk;
    case LVM_GETTEXTCOLOR:
        return st->text == ListViewState::CLR_DEFAULT_LV ? GetSysColor(COLOR_WINDOWTEXT) : st->text;
    case LVM_GETTEXTBKCOLOR:
        return st->textBk == ListViewState::CLR_DEFAULT_LV ? GetSysColor(COLOR_WINDOW) : st->textBk;
    case LVM_GETSELECTIONMARK:
        return st->mark;
    case LVM_SETSELECTIONMARK: {
        int old = st->mark;
        // An index out of range removes the mark, and the next Shift selection then begins at the
        // item clicked.
        st->mark = Valid(st, static_cast<int>(lParam)) ? static_cast<int>(lParam) : -1;
        return old;
    }
    case LVM_GETSTRINGWIDTHA: {
        auto* s = reinterpret_cast<LPCSTR>(lParam);
        if (!s)
            return 0;
        HDC dc = GetDC(hwnd);
        HGDIOBJ old = SelectObject(dc, ControlFont(st->font));
        SIZE sz{};
        GetTextExtentPoint32A(dc, s, static_cast<int>(strlen(s)), &sz);
        SelectObject(dc, old);
        ReleaseDC(hwnd, dc);
        return sz.cx;
    }
    case LVM_SETITEMCOUNT:
        return TRUE;
    case LVM_GETCALLBACKMASK:
        return 0;
    default:
        return DefWindowProcA(hwnd, message, wParam, lParam);
    }
}

} // namespace

namespace kn::user {
void RegisterListViewClass() {
    WNDCLASSEXA wc{};
    wc.cbSize = sizeof(wc);
    // A change of size repaints the whole view, because the number of items per row depends on the
    // width. CS_DBLCLKS is needed for WM_LBUTTONDBLCLK to arrive.
    wc.style = CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW;
    wc.lpfnWndProc = ListViewProc;
    // Room for the pointer to the ListViewState, kept at offset 0.
    wc.cbWndExtra = sizeof(LONG_PTR);
    wc.lpszClassName = WC_LISTVIEWA;
    RegisterSystemClass(wc);
}
} // namespace kn::user
