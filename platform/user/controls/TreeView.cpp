// The tree view control.

#include "platform/user/controls/TreeView.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "platform/base/Strings.h"
#include "platform/gdi/DeviceContext.h"
#include "platform/gdi/Drawing.h"
#include "platform/gdi/GdiObjects.h"
#include "platform/gdi/SysColors.h"
#include "platform/gdi/Text.h"
#include "platform/gdi/UserDraw.h"
#include "platform/user/Dialogs.h"
#include "platform/user/Input.h"
#include "platform/user/Paint.h"
#include "platform/user/SystemClasses.h"
#include "platform/user/SystemMetrics.h"
#include "platform/user/Timers.h"
#include "platform/user/Window.h"
#include "platform/user/controls/ControlSupport.h"
#include "platform/user/controls/LabelEdit.h"
#include "platform/user/controls/ScrollBarCore.h"

// Holds a tree of items and shows it as indented, scrolling rows that can be selected, expanded,
// edited, dragged and sorted. Messages enter through TreeProc, which turns handles into items by
// way of a set of live pointers. Rows are not stored: painting, hit testing and scrolling rebuild
// the flat list of shown items from the tree. Selection, expansion, deletion and label edits
// notify the parent in mid-work, and its handler may change the tree or destroy the window, so
// code that goes on afterwards must fetch the state and check the item again.
struct _TREEITEM {
    _TREEITEM* parent = nullptr;
    // The vector owns its items through pointers, so an item keeps its address when siblings are
    // inserted or sorted. That address is also the HTREEITEM the parent holds.
    std::vector<std::unique_ptr<_TREEITEM>> children;
    std::string text;
    // Set when the text was given as LPSTR_TEXTCALLBACKA. TextOf then asks the parent on each use,
    // until an answer comes with TVIF_DI_SETITEM.
    bool textCallback = false;
    int image = 0;
    int selectedImage = 0;
    int childrenFlag = 0; // cChildren: 1 shows a button before there are children, I_CHILDRENCALLBACK asks
    // The TVIS_ bits. TVIS_SELECTED is changed only by Select; ReadItem masks it out, so the bit
    // stays in step with TreeState::selected.
    UINT state = 0;
    LPARAM param = 0;
};

using namespace kn::user;

namespace {

constexpr UINT_PTR kEditTimer = 1;
constexpr int kDefaultIndent = 19;
// Insert refuses a parent this deep. Visible and Sort call themselves once per level, so the limit
// also bounds their use of the stack.
constexpr int kMaxDepth = 1000;

struct TreeState {
    // The hidden parent of the top-level items. It is not in live, so it is not counted and its
    // address does not pass as a handle.
    _TREEITEM root;
    // Handles that come from outside are looked up here before they are followed.
    std::unordered_set<const _TREEITEM*> live;
    _TREEITEM* selected = nullptr;
    _TREEITEM* dropHilite = nullptr;
    int top = 0; // the first visible row
    int indent = kDefaultIndent;
    int itemHeight = 0; // 0: from the font and images
    // The image lists and the font stay the caller's: the control keeps the handles and does not
    // destroy them.
    HIMAGELIST images = nullptr;
    HIMAGELIST stateImages = nullptr;
    HFONT font = nullptr;
    // CLR_NONE stands for the system colour, which is looked up at each paint and so follows a
    // change of the system colours.
    COLORREF back = CLR_NONE, fore = CLR_NONE;
    bool focus = false;
    HWND edit = nullptr;
    _TREEITEM* editing = nullptr;
    _TREEITEM* editPending = nullptr; // a click on the selected label waits to start editing
    _TREEITEM* dragCandidate = nullptr;
    POINT dragFrom{};
    // Once the bar has been in use, SyncScrollBar goes on updating it even when all rows fit.
    bool hadScrollBar = false;
};

// Callers repeat this after a notification; null then means that the window went away and its
// state with it.
TreeState* StateOf(HWND hwnd) {
    return reinterpret_cast<TreeState*>(GetWindowLongPtrA(hwnd, 0));
}

LONG StyleOf(HWND hwnd) {
    return GetWindowLongA(hwnd, GWL_STYLE);
}

// Gives null for a null handle, an unknown one and TVI_ROOT, which callers have to handle
// beforehand. The set compares the pointer without following it, so the lookup itself works with
// any value.
_TREEITEM* Item(TreeState* st, HTREEITEM h) {
    return h && st->live.count(h) ? h : nullptr;
}

HTREEITEM Handle(_TREEITEM* it) {
    return it;
}

// Counts the ancestors without the hidden root: 0 for a top-level item, 1 for its child. The root
// itself gives 0 too, so Insert can pass it.
int Depth(const _TREEITEM* it) {
    int d = 0;
    for (const _TREEITEM* p = it->parent; p && p->parent; p = p->parent)
        ++d;
    return d;
}

// A linear search, so stepping through many siblings with the helpers below takes quadratic time.
// The item must have a parent; the hidden root has none.
int IndexInParent(const _TREEITEM* it) {
    const auto& kids = it->parent->children;
    for (size_t i = 0; i < kids.size(); ++i)
        if (kids[i].get() == it)
            return static_cast<int>(i);
    return -1;
}

_TREEITEM* NextSibling(_TREEITEM* it) {
    if (!it->parent)
        return nullptr;
    int i = IndexInParent(it);
    auto& kids = it->parent->children;
    return i + 1 < static_cast<int>(kids.size()) ? kids[static_cast<size_t>(i) + 1].get() : nullptr;
}

_TREEITEM* PrevSibling(_TREEITEM* it) {
    if (!it->parent)
        return nullptr;
    int i = IndexInParent(it);
    return i > 0 ? it->parent->children[static_cast<size_t>(i) - 1].get() : nullptr;
}

bool Expanded(const _TREEITEM* it) {
    return (it->state & TVIS_EXPANDED) != 0;
}

// The items shown, top to bottom (those whose ancestors are all expanded).
void Visible(_TREEITEM* parent, std::vector<_TREEITEM*>* out) {
    // A collapsed item hides all that is below it, but the items inside keep their own expanded
    // bits and show again as they were when it opens.
    for (auto& c : parent->children) {
        out->push_back(c.get());
        if (Expanded(c.get()))
            Visible(c.get(), out);
    }
}

// Built anew at each call. A row number is an index into this list and holds only until the next
// insert, delete, sort or expansion.
std::vector<_TREEITEM*> VisibleItems(TreeState* st) {
    std::vector<_TREEITEM*> out;
    Visible(&st->root, &out);
    return out;
}

// A height set by message wins. Otherwise it is the taller of the text line and the icon, plus 2:
// a 13-pixel line beside 16-pixel icons gives 18.
int RowHeight(HWND hwnd, TreeState* st) {
    if (st->itemHeight > 0)
        return st->itemHeight;
    int cx = 0, cy = 0;
    if (st->images)
        ImageList_GetIconSize(st->images, &cx, &cy);
    return std::max(FontLineHeight(hwnd, st->font), cy) + 2;
}

// Counts whole rows only: 100 pixels at 18 a row give 5. The minimum of 1 keeps paging and
// scrolling sensible in a tiny window.
int VisibleRows(HWND hwnd, TreeState* st) {
    RECT rc;
    GetClientRect(hwnd, &rc);
    return std::max(1, static_cast<int>(rc.bottom) / RowHeight(hwnd, st));
}

bool HasChildrenShown(HWND hwnd, TreeState* st, _TREEITEM* it);

// Asks the parent for what an item leaves to it (text, images, children).
void AskDisplay(HWND hwnd, TreeState* st, _TREEITEM* it, UINT mask, TVITEMA* out, char* buffer, int size) {
    NMTVDISPINFOA di{};
    di.item.mask = mask;
    di.item.hItem = Handle(it);
    // The state and lParam go along, so the parent can find its own data without asking back.
    di.item.state = it->state;
    di.item.lParam = it->param;
    di.item.pszText = buffer;
    di.item.cchTextMax = size;
    // If the parent does not answer, the text must read as empty.
    if (buffer && size > 0)
        buffer[0] = 0;
    SendNotify(hwnd, TVN_GETDISPINFOA, &di.hdr);
    *out = di.item;
    // The parent may point pszText at a string of its own instead of filling the buffer. That
    // string is copied at once and cut to size, so callers need to look only at buffer.
    // LPSTR_TEXTCALLBACKA is a marker, not an address, and must not be read.
    if ((mask & TVIF_TEXT) && out->pszText && out->pszText != buffer && out->pszText != LPSTR_TEXTCALLBACKA &&
        buffer && size > 0)
        lstrcpyn(buffer, out->pszText, size);
    // The parent may ask that its answer be kept.
    if ((di.item.mask & TVIF_DI_SETITEM) && (st = StateOf(hwnd)) && Item(st, Handle(it))) {
        // Storing the text and dropping the callback mark means later reads come from the item
        // without a request.
        if ((mask & TVIF_TEXT) && buffer) {
            it->text = buffer;
            it->textCallback = false;
        }
        if (mask & TVIF_CHILDREN)
            it->childrenFlag = di.item.cChildren;
    }
}

// Callback text passes through a fixed buffer and is cut at 259 bytes; stored text has no such
// limit.
std::string TextOf(HWND hwnd, TreeState* st, _TREEITEM* it) {
    if (!it->textCallback)
        return it->text;
    char buffer[260] = {0};
    TVITEMA out{};
    AskDisplay(hwnd, st, it, TVIF_TEXT, &out, buffer, sizeof(buffer));
    return buffer;
}

// A stored index is returned as it is; only I_IMAGECALLBACK sends a request, for the image that
// matches the selected flag.
int ImageOf(HWND hwnd, TreeState* st, _TREEITEM* it, bool selected) {
    int image = selected ? it->selectedImage : it->image;
    if (image != I_IMAGECALLBACK)
        return image;
    TVITEMA out{};
    AskDisplay(hwnd, st, it, selected ? TVIF_SELECTEDIMAGE : TVIF_IMAGE, &out, nullptr, 0);
    return selected ? out.iSelectedImage : out.iImage;
}

// The image a drag of an item shows: its icon, transparent where the icon
// is, and its label on the window's colour.
HIMAGELIST DragImageOf(HWND hwnd, TreeState* st, _TREEITEM* it) {
    // Pixels of exactly this colour turn transparent when the bitmap joins the image list, so the
    // whole bitmap is filled with it before the icon and the label are drawn.
    constexpr COLORREF kClear = RGB(255, 0, 255);
    int cx = 0, cy = 0;
    if (st->images)
        ImageList_GetIconSize(st->images, &cx, &cy);
    std::string text = TextOf(hwnd, st, it);
    HDC screen = GetDC(hwnd);
    HDC dc = CreateCompatibleDC(screen);
    HGDIOBJ oldFont = SelectObject(dc, st->font ? st->font : GetStockObject(DEFAULT_GUI_FONT));
    SIZE ext{};
    GetTextExtentPoint32A(dc, text.c_str(), static_cast<int>(text.size()), &ext);
    int gap = cx ? 3 : 0;
    // With a 16-pixel icon and 40 pixels of text this is 16 + 3 + 40 + 4 = 63. The gap drops out
    // without icons; the last 4 leave 2 pixels on each side of the text.
    int width = cx + gap + ext.cx + 4;
    int height = std::max<int>(cy, ext.cy + 2);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, width, height);
    HGDIOBJ oldBitmap = SelectObject(dc, bitmap);
    RECT all{0, 0, width, height};
    HBRUSH clear = CreateSolidBrush(kClear);
    FillRect(dc, &all, clear);
    DeleteObject(clear);
    if (st->images)
        ImageList_Draw(st->images, ImageOf(hwnd, st, it, false), dc, 0, (height - cy) / 2, ILD_TRANSPARENT);
    RECT label{cx + gap, 0, width, height};
    FillRect(dc, &label, GetSysColorBrush(COLOR_WINDOW));
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
    TextOutA(dc, cx + gap + 2, (height - ext.cy) / 2, text.c_str(), static_cast<int>(text.size()));
    // The old objects go back before the DC is deleted. The bitmap also has to be out of the DC
    // before ImageList_AddMasked can use it.
    SelectObject(dc, oldFont);
    SelectObject(dc, oldBitmap);
    DeleteDC(dc);
    ReleaseDC(hwnd, screen);
    HIMAGELIST list = ImageList_Create(width, height, ILC_COLOR32 | ILC_MASK, 1, 0);
    // A list without its picture is of no use, so it is destroyed and null returned. Otherwise the
    // list passes to whoever sent TVM_CREATEDRAGIMAGE; the control keeps no copy of the handle.
    if (list && ImageList_AddMasked(list, bitmap, kClear) < 0) {
        ImageList_Destroy(list);
        list = nullptr;
    }
    DeleteObject(bitmap);
    return list;
}

// Decides both whether a button is drawn and whether Expand may open the item. Real children win
// over the flag; a positive flag announces children that the parent can insert when the item is
// about to open.
bool HasChildrenShown(HWND hwnd, TreeState* st, _TREEITEM* it) {
    if (!it->children.empty())
        return true;
    if (it->childrenFlag == I_CHILDRENCALLBACK) {
        TVITEMA out{};
        AskDisplay(hwnd, st, it, TVIF_CHILDREN, &out, nullptr, 0);
        return out.cChildren != 0;
    }
    return it->childrenFlag > 0;
}

// The x at which the icon starts. TVS_LINESATROOT shifts every level one step right to make room
// for top-level buttons: at depth 2 and an indent of 19 it gives 57, without the style 38.
int LevelOffset(HWND hwnd, TreeState* st, _TREEITEM* it) {
    bool atRoot = StyleOf(hwnd) & TVS_LINESATROOT;
    return (Depth(it) + (atRoot ? 1 : 0)) * st->indent;
}

// Includes 3 pixels between the icon and the label, and is 0 without an image list.
int ImageWidth(TreeState* st) {
    int cx = 0, cy = 0;
    if (st->images)
        ImageList_GetIconSize(st->images, &cx, &cy);
    return cx ? cx + 3 : 0;
}

// The client rectangles of one row. Painting and hit testing both take them from PartsOf, so a
// click finds what was drawn.
struct RowParts {
    RECT row{};
    RECT button{};
    RECT image{};
    RECT label{};
};

// Lays out a row from left to right. At depth 1 with TVS_LINESATROOT, an indent of 19 and 16-pixel
// icons, the button spans 19..38, the icon 38..57, and the label starts at 57. The row must be the
// item's index in VisibleItems; rows scrolled off the top get a negative y.
RowParts PartsOf(HWND hwnd, TreeState* st, _TREEITEM* it, int row) {
    RowParts p;
    RECT rc;
    GetClientRect(hwnd, &rc);
    int h = RowHeight(hwnd, st);
    int y = (row - st->top) * h;
    p.row = {0, y, rc.right, y + h};
    int x = LevelOffset(hwnd, st, it);
    // Without TVS_LINESATROOT a top-level item starts at x 0 and has no room on its left. Its
    // button rectangle stays empty, and Paint then draws neither lines nor a button for it.
    if (x >= st->indent || (StyleOf(hwnd) & TVS_LINESATROOT))
        p.button = {x - st->indent, y, x, y + h};
    int iw = ImageWidth(st);
    p.image = {x, y, x + iw, y + h};
    HDC dc = GetDC(hwnd);
    // Measured in the same font that Paint draws with, or the highlight and the clickable label
    // would not fit the text. Callback text is requested here too.
    HGDIOBJ old = SelectObject(dc, ControlFont(st->font));
    std::string text = TextOf(hwnd, st, it);
    SIZE sz{};
    GetTextExtentPoint32A(dc, text.c_str(), static_cast<int>(text.size()), &sz);
    SelectObject(dc, old);
    ReleaseDC(hwnd, dc);
    p.label = {x + iw, y, x + iw + sz.cx + 4, y + h};
    return p;
}

// Gives -1 for an item inside a collapsed one; callers have to check for it.
int RowOf(TreeState* st, _TREEITEM* it) {
    std::vector<_TREEITEM*> vis = VisibleItems(st);
    auto f = std::find(vis.begin(), vis.end(), it);
    return f == vis.end() ? -1 : static_cast<int>(f - vis.begin());
}

void SyncScrollBar(HWND hwnd, TreeState* st) {
    if (StyleOf(hwnd) & TVS_NOSCROLL)
        return;
    int count = static_cast<int>(VisibleItems(st).size());
    int rows = VisibleRows(hwnd, st);
    // After a collapse, a deletion or a taller window, top can lie too far down. With 12 rows of
    // which 10 fit it is held to at most 2, so the last row stays at the bottom edge.
    st->top = std::clamp(st->top, 0, std::max(0, count - rows));
    // The bar is left alone until the rows first overflow. From then on it is always updated,
    // since it also has to learn when the rows fit again.
    if (!(StyleOf(hwnd) & WS_VSCROLL) && !st->hadScrollBar && count <= rows)
        return;
    st->hadScrollBar = true;
    ShowRowsOnScrollBar(hwnd, count, rows, st->top, false);
}

// Call this after a change to the rows, their height or their text: it repaints and brings top and
// the scroll bar into line.
void Changed(HWND hwnd, TreeState* st) {
    InvalidateRect(hwnd, nullptr, TRUE);
    SyncScrollBar(hwnd, st);
}

void EnsureVisible(HWND hwnd, TreeState* st, _TREEITEM* it);

// Fills the item part of a notification. Null gives a zeroed item, by which the parent sees that
// there is none. The text is not included.
TVITEMA Describe(_TREEITEM* it) {
    TVITEMA t{};
    if (!it)
        return t;
    t.mask = TVIF_HANDLE | TVIF_STATE | TVIF_PARAM | TVIF_IMAGE | TVIF_SELECTEDIMAGE;
    t.hItem = Handle(it);
    t.state = it->state;
    t.stateMask = 0xFFFF;
    t.lParam = it->param;
    t.iImage = it->image;
    t.iSelectedImage = it->selectedImage;
    return t;
}

// Moves the selection, asking the parent first; false when refused.
bool Select(HWND hwnd, TreeState* st, _TREEITEM* it, UINT action) {
    // Selecting the current item again succeeds without any notification.
    if (it == st->selected)
        return true;
    NMTREEVIEWA nm{};
    nm.action = action;
    nm.itemOld = Describe(st->selected);
    nm.itemNew = Describe(it);
    if (SendNotify(hwnd, TVN_SELCHANGINGA, &nm.hdr))
        return false;
    // While answering, the parent may have deleted the target or destroyed the window; the
    // selection then fails and changes nothing.
    if (!(st = StateOf(hwnd)) || (it && !Item(st, Handle(it))))
        return false;
    // Read only now, because the handler may have removed or changed the selection that itemOld
    // describes.
    _TREEITEM* old = st->selected && Item(st, Handle(st->selected)) ? st->selected : nullptr;
    if (old)
        old->state &= ~TVIS_SELECTED;
    st->selected = it;
    if (it) {
        it->state |= TVIS_SELECTED;
        // Opens closed ancestors and scrolls. This cannot go round in a circle: EnsureVisible only
        // expands, and Expand calls Select only when it collapses.
        EnsureVisible(hwnd, st, it);
    }
    Changed(hwnd, st);
    // Both items are described again, so the parent sees the state bits as they are after the
    // change.
    nm.itemOld = Describe(old);
    nm.itemNew = Describe(it);
    SendNotify(hwnd, TVN_SELCHANGEDA, &nm.hdr);
    return true;
}

// Expands, collapses or toggles, asking the parent first; TRUE when it changed.
bool Expand(HWND hwnd, TreeState* st, _TREEITEM* it, UINT code) {
    // The low two bits hold the action, collapse, expand or toggle; TVE_COLLAPSERESET is a
    // separate flag above them.
    UINT what = code & 3;
    bool open = Expanded(it);
    bool want = what == TVE_EXPAND ? true : what == TVE_COLLAPSE ? false : !open;
    if (what == 0)
        return false;
    if (want == open) {
        if (!want && (code & TVE_COLLAPSERESET)) {
            it->children.clear();
            it->state &= ~TVIS_EXPANDEDONCE;
            Changed(hwnd, st);
        }
        return false;
    }
    // Tested before TVN_ITEMEXPANDING goes out. An item that is to be filled from that handler
    // therefore needs its children flag set beforehand, or the handler is not called.
    if (want && !HasChildrenShown(hwnd, st, it))
        return false;
    NMTREEVIEWA nm{};
    nm.action = want ? TVE_EXPAND : TVE_COLLAPSE;
    nm.itemNew = Describe(it);
    // A nonzero answer forbids the change. This is also the parent's chance to insert the children
    // just before they show.
    if (SendNotify(hwnd, TVN_ITEMEXPANDINGA, &nm.hdr))
        return false;
    if (!(st = StateOf(hwnd)) || !Item(st, Handle(it)))
        return false;
    if (want) {
        it->state |= TVIS_EXPANDED | TVIS_EXPANDEDONCE;
    } else {
        it->state &= ~TVIS_EXPANDED;
        // A selection inside the collapsed part moves up to the item.
        for (_TREEITEM* p = st->selected ? st->selected->parent : nullptr; p; p = p->parent)
            if (p == it) {
                // The expanded bit is already clear, so rows are counted as collapsed. Select
                // opens only the ancestors of the item, not the item itself, and so does not undo
                // the collapse.
                Select(hwnd, st, it, TVC_UNKNOWN);
                break;
            }
        if (code & TVE_COLLAPSERESET) {
            std::vector<_TREEITEM*> stack;
            for (auto& c : it->children)
                stack.push_back(c.get());
            while (!stack.empty()) {
                _TREEITEM* x = stack.back();
                stack.pop_back();
                st->live.erase(x);
                for (auto& c : x->children)
                    stack.push_back(c.get());
            }
            it->children.clear();
            it->state &= ~TVIS_EXPANDEDONCE;
        }
    }
    Changed(hwnd, st);
    nm.itemNew = Describe(it);
    SendNotify(hwnd, TVN_ITEMEXPANDEDA, &nm.hdr);
    return true;
}

void EnsureVisible(HWND hwnd, TreeState* st, _TREEITEM* it) {
    // Opens every closed ancestor below the hidden root. The parent can refuse an expansion; the
    // item then has no row and nothing scrolls.
    for (_TREEITEM* p = it->parent; p && p->parent; p = p->parent)
        if (!Expanded(p))
            Expand(hwnd, st, p, TVE_EXPAND);
    if (!(st = StateOf(hwnd)))
        return;
    int row = RowOf(st, it);
    if (row < 0)
        return;
    // Scrolls no further than needed. With top at 0 and 10 rows in view, row 14 sets top to 14 -
    // 10 + 1 = 5 and appears on the last line. A row already in view leaves top alone.
    int rows = VisibleRows(hwnd, st);
    if (row < st->top)
        st->top = row;
    else if (row >= st->top + rows)
        st->top = row - rows + 1;
    Changed(hwnd, st);
}

// Removes an item and everything under it, telling the parent of each.
void Delete(HWND hwnd, TreeState* st, _TREEITEM* it) {
    // Gathers the subtree with a stack of its own instead of recursion; each item comes before its
    // descendants.
    std::vector<_TREEITEM*> order;
    std::vector<_TREEITEM*> stack{it};
    while (!stack.empty()) {
        _TREEITEM* x = stack.back();
        stack.pop_back();
        order.push_back(x);
        for (auto& c : x->children)
            stack.push_back(c.get());
    }
    // All items are reported before the first is freed, so the parent still gets each item's
    // lParam and can release what belongs to it.
    for (_TREEITEM* x : order) {
        NMTREEVIEWA nm{};
        nm.itemOld = Describe(x);
        SendNotify(hwnd, TVN_DELETEITEMA, &nm.hdr);
    }
    if (!(st = StateOf(hwnd)))
        return;
    // The state must not keep a pointer to an item that goes, so the selection, drop target,
    // waiting edit and drag candidate are compared with each one.
    bool selectedGone = false;
    for (_TREEITEM* x : order) {
        st->live.erase(x);
        if (x == st->selected)
            selectedGone = true;
        if (x == st->dropHilite)
            st->dropHilite = nullptr;
        if (x == st->editPending)
            st->editPending = nullptr;
        if (x == st->dragCandidate)
            st->dragCandidate = nullptr;
    }
    // An edit box on a removed label is closed without saving. The item is cleared first, so that
    // LabelDone, should it run during the destruction, finds nothing to report.
    if (st->editing && !st->live.count(st->editing) && st->edit) {
        st->editing = nullptr;
        DestroyWindow(st->edit);
        st->edit = nullptr;
    }
    // The selection goes to a neighbour, else to the parent.
    _TREEITEM* next = nullptr;
    if (selectedGone && it->parent) {
        // The neighbours must be looked up while the item is still among its siblings. The
        // selection is then emptied, so that Select does not reach for an item that has been
        // freed.
        next = NextSibling(it);
        if (!next)
            next = PrevSibling(it);
        // The hidden root cannot be selected, so removing the last top-level item leaves no
        // selection.
        if (!next && it->parent->parent)
            next = it->parent;
        st->selected = nullptr;
    }
    _TREEITEM* parent = it->parent;
    auto& kids = parent->children;
    // Erasing the owning pointer frees the item and everything below it; from here on neither it
    // nor the pointers in order may be followed.
    kids.erase(std::remove_if(kids.begin(), kids.end(),
                              [&](const std::unique_ptr<_TREEITEM>& c) { return c.get() == it; }),
               kids.end());
    if (next)
        Select(hwnd, st, next, TVC_UNKNOWN);
    else if (selectedGone) {
        // Nothing is left to select. The parent still learns that the selection is gone, from a
        // notification in which both items are zero.
        NMTREEVIEWA nm{};
        SendNotify(hwnd, TVN_SELCHANGEDA, &nm.hdr);
    }
    if ((st = StateOf(hwnd)))
        Changed(hwnd, st);
}

// Changes only the fields named in the mask, so it serves new items and TVM_SETITEMA alike. It
// does not repaint; the caller follows with Changed.
void ReadItem(const TVITEMA& in, _TREEITEM* it) {
    if (in.mask & TVIF_TEXT) {
        it->textCallback = in.pszText == LPSTR_TEXTCALLBACKA;
        it->text = (in.pszText && !it->textCallback) ? in.pszText : "";
    }
    if (in.mask & TVIF_IMAGE)
        it->image = in.iImage;
    if (in.mask & TVIF_SELECTEDIMAGE)
        it->selectedImage = in.iSelectedImage;
    if (in.mask & TVIF_CHILDREN)
        it->childrenFlag = in.cChildren;
    if (in.mask & TVIF_PARAM)
        it->param = in.lParam;
    if (in.mask & TVIF_STATE) {
        // Only the bits in stateMask change: a mask of TVIS_EXPANDED with a state of 0 clears that
        // bit and leaves the rest. TVIS_SELECTED is taken out because a selection has to go
        // through Select, which asks the parent and updates the old item.
        UINT mask = in.stateMask & ~static_cast<UINT>(TVIS_SELECTED);
        it->state = (it->state & ~mask) | (in.state & mask);
    }
}

// Ignores case, so "File" and "file" count as equal and keep the order they already have.
int CompareText(const std::string& a, const std::string& b) {
    return lstrcmpi(a.c_str(), b.c_str());
}

// Returns null and changes nothing for a null argument, an unknown parent or a parent at the depth
// limit. A null hParent means the top level, as TVI_ROOT does.
HTREEITEM Insert(HWND hwnd, TreeState* st, const TVINSERTSTRUCTA* ins) {
    if (!ins)
        return nullptr;
    _TREEITEM* parent = (ins->hParent == TVI_ROOT || !ins->hParent) ? &st->root : Item(st, ins->hParent);
    if (!parent || Depth(parent) >= kMaxDepth)
        return nullptr;
    auto item = std::make_unique<_TREEITEM>();
    item->parent = parent;
    ReadItem(ins->item, item.get());
    auto& kids = parent->children;
    size_t at = kids.size();
    HTREEITEM after = ins->hInsertAfter;
    if (after == TVI_FIRST) {
        at = 0;
    } else if (after == TVI_SORT) {
        std::string text = TextOf(hwnd, st, item.get());
        at = 0;
        // Goes past equal texts, so a new "b" among "a", "b", "c" lands at index 2. The place is
        // right only if the siblings are in order already, and callback texts are requested again
        // for each comparison.
        while (at < kids.size() && CompareText(TextOf(hwnd, st, kids[at].get()), text) <= 0)
            ++at;
    } else if (after != TVI_LAST && after) {
        _TREEITEM* a = Item(st, after);
        // If the item to insert after is unknown or has another parent, the new one stays at the
        // end.
        if (a && a->parent == parent)
            at = static_cast<size_t>(IndexInParent(a)) + 1;
    }
    _TREEITEM* raw = item.get();
    // The move hands over ownership but leaves the item where it is, so raw stays good as the
    // handle.
    kids.insert(kids.begin() + static_cast<std::ptrdiff_t>(at), std::move(item));
    st->live.insert(raw);
    Changed(hwnd, st);
    return Handle(raw);
}

// Reorders the owning pointers and not the items, so handles and the selection stay valid. The
// sort is stable, and a compare function gets the two lParam values rather than the items.
// Repainting is left to the caller.
void Sort(HWND hwnd, TreeState* st, _TREEITEM* parent, PFNTVCOMPARE compare, LPARAM data, bool recurse) {
    auto& kids = parent->children;
    if (compare)
        std::stable_sort(kids.begin(), kids.end(),
                         [&](const auto& a, const auto& b) { return compare(a->param, b->param, data) < 0; });
    else
        std::stable_sort(kids.begin(), kids.end(), [&](const auto& a, const auto& b) {
            return CompareText(TextOf(hwnd, st, a.get()), TextOf(hwnd, st, b.get())) < 0;
        });
    if (recurse)
        for (auto& c : kids)
            Sort(hwnd, st, c.get(), compare, data, true);
}

// Outside the client area the side flags can combine, as above and to the left, and no item is
// returned. Inside just one flag is set, and the item comes back even for a point beside its
// label, so callers must look at the flags as well.
_TREEITEM* HitTest(HWND hwnd, TreeState* st, POINT pt, UINT* flags) {
    RECT rc;
    GetClientRect(hwnd, &rc);
    UINT f = 0;
    if (pt.y < 0)
        f |= TVHT_ABOVE;
    if (pt.y >= rc.bottom)
        f |= TVHT_BELOW;
    if (pt.x < 0)
        f |= TVHT_TOLEFT;
    if (pt.x >= rc.right)
        f |= TVHT_TORIGHT;
    _TREEITEM* hit = nullptr;
    if (!f) {
        std::vector<_TREEITEM*> vis = VisibleItems(st);
        // With top at 5 and rows 18 high, y 40 gives 5 + 2 = row 7.
        int row = st->top + pt.y / RowHeight(hwnd, st);
        if (row >= 0 && row < static_cast<int>(vis.size())) {
            hit = vis[static_cast<size_t>(row)];
            RowParts p = PartsOf(hwnd, st, hit, row);
            // The order of the tests matters: the button area counts as a button only if the item
            // has children, and otherwise falls through to the indent.
            if (PtInRect(&p.label, pt))
                f = TVHT_ONITEMLABEL;
            else if (PtInRect(&p.image, pt) && !IsRectEmpty(&p.image))
                f = TVHT_ONITEMICON;
            else if (PtInRect(&p.button, pt) && HasChildrenShown(hwnd, st, hit))
                f = TVHT_ONITEMBUTTON;
            else if (pt.x < p.image.left)
                f = TVHT_ONITEMINDENT;
            else
                f = TVHT_ONITEMRIGHT;
        } else {
            f = TVHT_NOWHERE;
        }
    }
    if (flags)
        *flags = f;
    return hit;
}

// BeginLabelEdit gets this as its callback, with save telling whether to keep the text.
void LabelDone(HWND owner, bool save, const std::string& text) {
    TreeState* st = StateOf(owner);
    if (!st)
        return;
    _TREEITEM* it = st->editing && Item(st, Handle(st->editing)) ? st->editing : nullptr;
    // The edit is marked as over before the parent is told, so its handler sees no edit control
    // and may begin a new edit.
    st->editing = nullptr;
    st->edit = nullptr;
    if (!it)
        return;
    std::string copy = text;
    NMTVDISPINFOA di{};
    di.item = Describe(it);
    di.item.mask = TVIF_HANDLE | TVIF_PARAM | TVIF_TEXT;
    // A null pszText tells the parent that the edit was cancelled. On a save the new text is kept
    // only if the parent answers with a nonzero value.
    di.item.pszText = save ? copy.data() : nullptr;
    di.item.cchTextMax = static_cast<int>(copy.size()) + 1;
    LRESULT keep = SendNotify(owner, TVN_ENDLABELEDITA, &di.hdr);
    if (save && keep && (st = StateOf(owner)) && Item(st, Handle(it))) {
        it->text = copy;
        it->textCallback = false;
        Changed(owner, st);
    }
}

HWND EditLabel(HWND hwnd, TreeState* st, _TREEITEM* it) {
    if (!it)
        return nullptr;
    // There is room for one edit at a time, so a running one is saved first. That notifies the
    // parent, hence the check of the state and the item that follows.
    if (st->edit)
        EndLabelEdit(st->edit, true);
    if (!(st = StateOf(hwnd)) || !Item(st, Handle(it)))
        return nullptr;
    Select(hwnd, st, it, TVC_UNKNOWN);
    EnsureVisible(hwnd, st, it);
    NMTVDISPINFOA di{};
    di.item = Describe(it);
    di.item.mask = TVIF_HANDLE | TVIF_PARAM | TVIF_TEXT;
    std::string text = TextOf(hwnd, st, it);
    di.item.pszText = text.data();
    // A nonzero answer forbids the edit; the selection made above remains.
    if (SendNotify(hwnd, TVN_BEGINLABELEDITA, &di.hdr))
        return nullptr;
    if (!(st = StateOf(hwnd)) || !Item(st, Handle(it)))
        return nullptr;
    int row = RowOf(st, it);
    RowParts p = PartsOf(hwnd, st, it, row);
    RECT rc;
    GetClientRect(hwnd, &rc);
    // Makes the box wider than the label to leave room for typing. A label at 57..90 gets a right
    // edge of 130; a short one at 57..70 gets 117, from the 60-pixel minimum. The client's right
    // edge limits both.
    RECT r{p.label.left - 1, p.label.top,
           std::min<int>(rc.right, std::max<int>(p.label.right + 40, p.label.left + 60)), p.label.bottom};
    st->editing = it;
    st->edit = BeginLabelEdit(hwnd, r, text, st->font, LabelDone);
    return st->edit;
}

void Paint(HWND hwnd, TreeState* st, HDC dc) {
    RECT rc;
    GetClientRect(hwnd, &rc);
    LONG style = StyleOf(hwnd);
    COLORREF back = st->back == CLR_NONE ? GetSysColor(COLOR_WINDOW) : st->back;
    HBRUSH brush = CreateSolidBrush(back);
    FillRect(dc, &rc, brush);
    DeleteObject(brush);
    HGDIOBJ oldFont = SelectObject(dc, ControlFont(st->font));
    SetBkMode(dc, TRANSPARENT);
    std::vector<_TREEITEM*> vis = VisibleItems(st);
    int h = RowHeight(hwnd, st);
    HBRUSH lines = GetSysColorBrush(COLOR_GRAYTEXT);
    for (int row = st->top; row < static_cast<int>(vis.size()); ++row) {
        _TREEITEM* it = vis[static_cast<size_t>(row)];
        RowParts p = PartsOf(hwnd, st, it, row);
        // A row cut off by the bottom edge is still drawn, though VisibleRows does not count it.
        if (p.row.top >= rc.bottom)
            break;
        int midY = (p.row.top + p.row.bottom) / 2;
        if ((style & TVS_HASLINES) && !IsRectEmpty(&p.button)) {
            int midX = (p.button.left + p.button.right) / 2;
            // Dotted lines: to the item, and down to the next sibling.
            for (int x = midX; x < p.button.right; x += 2)
                SetPixel(dc, x, midY, GetSysColor(COLOR_GRAYTEXT));
            bool more = NextSibling(it) != nullptr;
            bool first = it->parent == &st->root && IndexInParent(it) == 0;
            // The very first top-level item has nothing above to join, so its line starts at
            // mid-height. A last sibling's line ends at mid-height, which forms the corner.
            for (int y = first ? midY : p.row.top; y < (more ? p.row.bottom : midY + 1); y += 2)
                SetPixel(dc, midX, y, GetSysColor(COLOR_GRAYTEXT));
            // The lines of the ancestors that still have siblings below.
            int x = midX;
            // Each step goes one level up and one indent left. Without TVS_LINESATROOT and with an
            // indent of 19, an item at depth 1 has midX 9, so its parent's line would be at -10
            // and is left out.
            for (_TREEITEM* a = it->parent; a && a->parent; a = a->parent) {
                x -= st->indent;
                if (NextSibling(a) && x >= 0)
                    for (int y = p.row.top; y < p.row.bottom; y += 2)
                        SetPixel(dc, x, y, GetSysColor(COLOR_GRAYTEXT));
            }
        }
        if ((style & TVS_HASBUTTONS) && !IsRectEmpty(&p.button) && HasChildrenShown(hwnd, st, it)) {
            int midX = (p.button.left + p.button.right) / 2;
            // Drawn after the lines so that it covers them. Right and bottom edges are exclusive:
            // the box is 9 by 9 and the bar 5 by 1. A closed item gets a second bar, 1 by 5, which
            // makes the plus.
            RECT box{midX - 4, midY - 4, midX + 5, midY + 5};
            FillRect(dc, &box, GetSysColorBrush(COLOR_WINDOW));
            FrameRect(dc, &box, lines);
            RECT minus{midX - 2, midY, midX + 3, midY + 1};
            FillRect(dc, &minus, GetSysColorBrush(COLOR_WINDOWTEXT));
            if (!Expanded(it)) {
                RECT plus{midX, midY - 2, midX + 1, midY + 3};
                FillRect(dc, &plus, GetSysColorBrush(COLOR_WINDOWTEXT));
            }
        }
        bool selected = it == st->selected;
        if (st->images && !IsRectEmpty(&p.image)) {
            int cx = 0, cy = 0;
            ImageList_GetIconSize(st->images, &cx, &cy);
            // A negative index draws no icon. The overlay bits of the item's state go into the
            // draw flags unchanged.
            int image = ImageOf(hwnd, st, it, selected);
            if (image >= 0)
                ImageList_Draw(st->images, image, dc, p.image.left, p.image.top + (h - cy) / 2,
                               ILD_TRANSPARENT | (it->state & TVIS_OVERLAYMASK));
        }
        bool hilite = (selected && (st->focus || (style & TVS_SHOWSELALWAYS))) || it == st->dropHilite;
        RECT label = p.label;
        if (hilite) {
            // The selection has the strong colours only while the control has the focus; kept
            // visible by TVS_SHOWSELALWAYS it is drawn in the button colour. A drop target is
            // strong in either case.
            bool strong = st->focus || it == st->dropHilite;
            FillRect(dc, &label, GetSysColorBrush(strong ? COLOR_HIGHLIGHT : COLOR_BTNFACE));
            SetTextColor(dc, GetSysColor(strong ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
        } else {
            SetTextColor(dc, st->fore == CLR_NONE ? GetSysColor(COLOR_WINDOWTEXT) : st->fore);
        }
        RECT text = label;
        text.left += 2;
        std::string s = TextOf(hwnd, st, it);
        // DT_NOPREFIX shows an ampersand as itself instead of underlining the next letter.
        DrawTextA(dc, s.c_str(), -1, &text, DT_SINGLELINE | DT_VCENTER | DT_LEFT | DT_NOPREFIX);
        if (selected && st->focus)
            DrawFocusRect(dc, &label);
    }
    SelectObject(dc, oldFont);
}

void Scroll(HWND hwnd, TreeState* st, WORD code, int thumb) {
    int top = ScrolledTopRow(hwnd, code, thumb, st->top, static_cast<int>(VisibleItems(st).size()),
                             VisibleRows(hwnd, st));
    if (top != st->top) {
        st->top = top;
        Changed(hwnd, st);
    }
}

void Key(HWND hwnd, TreeState* st, WPARAM vk) {
    std::vector<_TREEITEM*> vis = VisibleItems(st);
    if (vis.empty())
        return;
    _TREEITEM* cur = st->selected;
    // Without a selection row is -1, so both Up and Down choose the first row.
    int row = cur ? RowOf(st, cur) : -1;
    _TREEITEM* to = nullptr;
    switch (vk) {
    case VK_UP:
        to = vis[static_cast<size_t>(std::max(0, row - 1))];
        break;
    case VK_DOWN:
        to = vis[static_cast<size_t>(std::min(static_cast<int>(vis.size()) - 1, row + 1))];
        break;
    case VK_HOME:
        to = vis.front();
        break;
    case VK_END:
        to = vis.back();
        break;
    case VK_PRIOR:
        // Paging keeps one row in common. With 10 rows in view, Page Up from row 12 goes to 3 and
        // Page Down to 21, both held within the list.
        to = vis[static_cast<size_t>(std::max(0, row - VisibleRows(hwnd, st) + 1))];
        break;
    case VK_NEXT:
        to = vis[static_cast<size_t>(
            std::min(static_cast<int>(vis.size()) - 1, std::max(0, row) + VisibleRows(hwnd, st) - 1))];
        break;
    case VK_LEFT:
        if (!cur)
            return;
        // Left closes an open item and only on the next press goes to its parent, stopping at the
        // top level. Right does the reverse: it opens first, then enters.
        if (Expanded(cur))
            Expand(hwnd, st, cur, TVE_COLLAPSE);
        else if (cur->parent && cur->parent->parent)
            to = cur->parent;
        break;
    case VK_RIGHT:
        if (!cur)
            return;
        if (!Expanded(cur))
            Expand(hwnd, st, cur, TVE_EXPAND);
        else if (!cur->children.empty())
            to = cur->children.front().get();
        break;
    case VK_ADD:
        if (cur)
            Expand(hwnd, st, cur, TVE_EXPAND);
        return;
    case VK_SUBTRACT:
        if (cur)
            Expand(hwnd, st, cur, TVE_COLLAPSE);
        return;
    case VK_F2:
        if (cur && (StyleOf(hwnd) & TVS_EDITLABELS))
            EditLabel(hwnd, st, cur);
        return;
    default:
        return;
    }
    // After an expansion or collapse there is no target, so one key press either opens or closes
    // an item or moves, but not both.
    if (to && (st = StateOf(hwnd)))
        Select(hwnd, st, to, TVC_BYKEYBOARD);
}

void Notify(HWND hwnd, UINT code) {
    NMHDR nm{};
    SendNotify(hwnd, code, &nm);
}

LRESULT CALLBACK TreeProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    TreeState* st = StateOf(hwnd);
    if (!st && message != WM_NCCREATE)
        return DefWindowProcA(hwnd, message, wParam, lParam);
    switch (message) {
    case WM_NCCREATE:
        st = new TreeState;
        SetWindowLongPtrA(hwnd, 0, reinterpret_cast<LONG_PTR>(st));
        return DefWindowProcA(hwnd, message, wParam, lParam);
    // The items go now, while the window can still notify its parent. The state itself stays until
    // WM_NCDESTROY, because messages still arrive in between.
    case WM_DESTROY:
        if (!st->root.children.empty()) {
            // Every item is reported as it goes.
            while (!st->root.children.empty() && (st = StateOf(hwnd)))
                Delete(hwnd, st, st->root.children.back().get());
        }
        return DefWindowProcA(hwnd, message, wParam, lParam);
    case WM_NCDESTROY:
        // The slot is cleared first, so a message that comes during or after the delete finds no
        // state.
        SetWindowLongPtrA(hwnd, 0, 0);
        delete st;
        return DefWindowProcA(hwnd, message, wParam, lParam);
    case WM_GETDLGCODE:
        return DLGC_WANTARROWS | DLGC_WANTCHARS;
    case WM_SETFONT:
        st->font = reinterpret_cast<HFONT>(wParam);
        Changed(hwnd, st);
        return 0;
    case WM_GETFONT:
        return reinterpret_cast<LRESULT>(st->font);
    case WM_SIZE:
        SyncScrollBar(hwnd, st);
        return 0;
    case WM_ERASEBKGND:
        return 1;
    case WM_PAINT:
        return PaintControl(hwnd, [&](HDC dc) { Paint(hwnd, st, dc); });
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
        st->focus = message == WM_SETFOCUS;
        InvalidateRect(hwnd, nullptr, TRUE);
        Notify(hwnd, message == WM_SETFOCUS ? NM_SETFOCUS : NM_KILLFOCUS);
        return 0;
    case WM_VSCROLL:
        Scroll(hwnd, st, LOWORD(wParam), static_cast<SHORT>(HIWORD(wParam)));
        return 0;
    case WM_MOUSEWHEEL:
        // Each wheel message moves by one line code, whatever the size of the turn.
        Scroll(hwnd, st, static_cast<SHORT>(HIWORD(wParam)) > 0 ? SB_LINEUP : SB_LINEDOWN, 0);
        return 0;
    case WM_LBUTTONDOWN: {
        // Saving a running edit can change a label's width, and its notification lets the parent
        // change the tree, so this comes before the hit test.
        if (st->edit)
            EndLabelEdit(st->edit, true);
        if (!(st = StateOf(hwnd)))
            return 0;
        if (GetFocus() != hwnd)
            SetFocus(hwnd);
        UINT flags = 0;
        POINT pt{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        _TREEITEM* hit = HitTest(hwnd, st, pt, &flags);
        if (!hit)
            return 0;
        // The button acts on the press and does not select the item.
        if (flags & TVHT_ONITEMBUTTON) {
            Expand(hwnd, st, hit, TVE_TOGGLE);
            return 0;
        }
        if (!(flags & (TVHT_ONITEMLABEL | TVHT_ONITEMICON)) && !(StyleOf(hwnd) & TVS_FULLROWSELECT))
            return 0;
        bool wasSelected = hit == st->selected;
        // Only a candidate so far: WM_MOUSEMOVE makes it a drag once the mouse has gone far
        // enough, and the release drops it.
        st->dragCandidate = hit;
        st->dragFrom = pt;
        SetCapture(hwnd);
        if (!(st = StateOf(hwnd)))
            return 0;
        // A press on the label that is already selected may lead to an edit; a press on another
        // item only selects it.
        if (wasSelected && (flags & TVHT_ONITEMLABEL) && (StyleOf(hwnd) & TVS_EDITLABELS)) {
            st->editPending = hit;
        } else {
            Select(hwnd, st, hit, TVC_BYMOUSE);
        }
        return 0;
    }
    case WM_MOUSEMOVE:
        if (st->dragCandidate && (wParam & MK_LBUTTON) && !(StyleOf(hwnd) & TVS_DISABLEDRAGDROP)) {
            POINT pt{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
            if (std::abs(pt.x - st->dragFrom.x) > GetSystemMetrics(SM_CXDRAG) ||
                std::abs(pt.y - st->dragFrom.y) > GetSystemMetrics(SM_CYDRAG)) {
                // The drag replaces the waiting edit. The candidate is cleared before the parent
                // is told, so one press starts at most one drag.
                _TREEITEM* it = st->dragCandidate;
                st->dragCandidate = nullptr;
                st->editPending = nullptr;
                if (GetCapture() == hwnd)
                    ReleaseCapture();
                NMTREEVIEWA nm{};
                nm.action = 0;
                nm.itemNew = Describe(it);
                // The parent gets the point of the press, not the point where the threshold was
                // crossed.
                nm.ptDrag = st->dragFrom;
                SendNotify(hwnd, TVN_BEGINDRAGA, &nm.hdr);
            }
        }
        return 0;
    case WM_LBUTTONUP: {
        st->dragCandidate = nullptr;
        if (GetCapture() == hwnd)
            ReleaseCapture();
        if (!(st = StateOf(hwnd)))
            return 0;
        Notify(hwnd, NM_CLICK);
        // A click on the selected label starts editing once no double click can follow.
        if ((st = StateOf(hwnd)) && st->editPending)
            SetTimer(hwnd, kEditTimer, GetDoubleClickTime(), nullptr);
        return 0;
    }
    case WM_TIMER:
        if (wParam == kEditTimer) {
            // Timers repeat, and this one is meant to fire once. During the wait the item may have
            // been removed or another one selected; then no edit starts.
            KillTimer(hwnd, kEditTimer);
            _TREEITEM* it = st->editPending;
            st->editPending = nullptr;
            if (it && Item(st, Handle(it)) && it == st->selected)
                EditLabel(hwnd, st, it);
        }
        return 0;
    case WM_LBUTTONDBLCLK: {
        // Stops the edit that the first click of this double click had prepared.
        KillTimer(hwnd, kEditTimer);
        st->editPending = nullptr;
        UINT flags = 0;
        _TREEITEM* hit = HitTest(hwnd, st, {GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)}, &flags);
        NMHDR nm{};
        // A nonzero answer means the parent has handled the double click, and the item is not
        // toggled.
        if (SendNotify(hwnd, NM_DBLCLK, &nm))
            return 0;
        // The button counts here as well. The second of two quick presses arrives as a double
        // click and not as WM_LBUTTONDOWN, so without this every other press would be lost.
        if ((st = StateOf(hwnd)) && hit && Item(st, Handle(hit)) &&
            (flags & (TVHT_ONITEM | TVHT_ONITEMBUTTON)))
            Expand(hwnd, st, hit, TVE_TOGGLE);
        return 0;
    }
    case WM_RBUTTONDOWN: {
        if (GetFocus() != hwnd)
            SetFocus(hwnd);
        return 0;
    }
    case WM_RBUTTONUP: {
        NMHDR nm{};
        // Unless the parent handles the click, the default processing goes on and can raise
        // WM_CONTEXTMENU.
        if (!SendNotify(hwnd, NM_RCLICK, &nm))
            return DefWindowProcA(hwnd, message, wParam, lParam);
        return 0;
    }
    case WM_KEYDOWN: {
        NMTVKEYDOWN kd{};
        kd.wVKey = static_cast<WORD>(wParam);
        // The parent hears of the key first, but its answer is not used: the key still acts if the
        // window is there.
        SendNotify(hwnd, TVN_KEYDOWN, &kd.hdr);
        if ((st = StateOf(hwnd)))
            Key(hwnd, st, wParam);
        return 0;
    }

    case TVM_INSERTITEMA:
        return reinterpret_cast<LRESULT>(Insert(hwnd, st, reinterpret_cast<const TVINSERTSTRUCTA*>(lParam)));
    case TVM_DELETEITEM: {
        HTREEITEM h = reinterpret_cast<HTREEITEM>(lParam);
        // TVI_ROOT or null empties the whole tree. Taking the last top-level item each time saves
        // moving the others up.
        if (h == TVI_ROOT || !h) {
            while (!st->root.children.empty() && (st = StateOf(hwnd)))
                Delete(hwnd, st, st->root.children.back().get());
            if ((st = StateOf(hwnd)))
                st->top = 0;
            return TRUE;
        }
        _TREEITEM* it = Item(st, h);
        if (!it)
            return FALSE;
        Delete(hwnd, st, it);
        return TRUE;
    }
    case TVM_EXPAND: {
        _TREEITEM* it = Item(st, reinterpret_cast<HTREEITEM>(lParam));
        return it ? Expand(hwnd, st, it, static_cast<UINT>(wParam)) : FALSE;
    }
    case TVM_GETITEMRECT: {
        auto* r = reinterpret_cast<RECT*>(lParam);
        if (!r)
            return FALSE;
        // On entry the rectangle's memory holds the item handle, so it has to be read before the
        // result is written over it.
        _TREEITEM* it = Item(st, *reinterpret_cast<HTREEITEM*>(lParam));
        int row = it ? RowOf(st, it) : -1;
        // An item inside a collapsed one has no rectangle. One that is only scrolled away
        // succeeds, with coordinates outside the client area.
        if (row < 0)
            return FALSE;
        RowParts p = PartsOf(hwnd, st, it, row);
        *r = wParam ? p.label : p.row;
        return TRUE;
    }
    case TVM_GETCOUNT:
        return static_cast<LRESULT>(st->live.size());
    case TVM_GETINDENT:
        return st->indent;
    case TVM_SETINDENT:
        st->indent = std::max(static_cast<int>(wParam), ImageWidth(st) > 0 ? 4 : 4);
        Changed(hwnd, st);
        return 0;
    case TVM_GETIMAGELIST:
        return reinterpret_cast<LRESULT>(wParam == TVSIL_STATE ? st->stateImages : st->images);
    case TVM_SETIMAGELIST: {
        // A reference to the chosen field, so one path serves both lists. The previous list goes
        // back to the caller and is not destroyed.
        HIMAGELIST& slot = wParam == TVSIL_STATE ? st->stateImages : st->images;
        HIMAGELIST old = slot;
        slot = reinterpret_cast<HIMAGELIST>(lParam);
        Changed(hwnd, st);
        return reinterpret_cast<LRESULT>(old);
    }
    case TVM_GETNEXTITEM: {
        _TREEITEM* it = Item(st, reinterpret_cast<HTREEITEM>(lParam));
        _TREEITEM* out = nullptr;
        switch (wParam & 0xF) {
        case TVGN_ROOT:
            out = st->root.children.empty() ? nullptr : st->root.children.front().get();
            break;
        case TVGN_NEXT:
            out = it ? NextSibling(it) : nullptr;
            break;
        case TVGN_PREVIOUS:
            out = it ? PrevSibling(it) : nullptr;
            break;
        case TVGN_PARENT:
            // The hidden root is not given out: a top-level item has no parent here.
            out = it && it->parent != &st->root ? it->parent : nullptr;
            break;
        case TVGN_CHILD: {
            _TREEITEM* p = (reinterpret_cast<HTREEITEM>(lParam) == TVI_ROOT || !lParam) ? &st->root : it;
            out = p && !p->children.empty() ? p->children.front().get() : nullptr;
            break;
        }
        case TVGN_FIRSTVISIBLE: {
            std::vector<_TREEITEM*> vis = VisibleItems(st);
            out = st->top < static_cast<int>(vis.size()) ? vis[static_cast<size_t>(st->top)] : nullptr;
            break;
        }
        // Visible here means that no ancestor is collapsed; the row may still be scrolled out of
        // view. An item without a row, or a step past either end, gives null.
        case TVGN_NEXTVISIBLE:
        case TVGN_PREVIOUSVISIBLE: {
            std::vector<_TREEITEM*> vis = VisibleItems(st);
            int row = it ? RowOf(st, it) : -1;
            int to = (wParam & 0xF) == TVGN_NEXTVISIBLE ? row + 1 : row - 1;
            out = row >= 0 && to >= 0 && to < static_cast<int>(vis.size()) ? vis[static_cast<size_t>(to)]
                                                                           : nullptr;
            break;
        }
        case TVGN_LASTVISIBLE: {
            std::vector<_TREEITEM*> vis = VisibleItems(st);
            out = vis.empty() ? nullptr : vis.back();
            break;
        }
        case TVGN_DROPHILITE:
            out = st->dropHilite;
            break;
        case TVGN_CARET:
            out = st->selected;
            break;
        default:
            break;
        }
        return reinterpret_cast<LRESULT>(Handle(out));
    }
    case TVM_SELECTITEM: {
        HTREEITEM h = reinterpret_cast<HTREEITEM>(lParam);
        _TREEITEM* it = Item(st, h);
        // Null is a valid request and clears the choice; an unknown handle fails instead.
        if (h && !it)
            return FALSE;
        switch (wParam & 0xF) {
        case TVGN_CARET:
            return Select(hwnd, st, it, TVC_UNKNOWN);
        // Only the drawing changes: the selection stays and the parent is not notified. The old
        // target loses its bit first, so at most one item is marked by this message.
        case TVGN_DROPHILITE:
            if (st->dropHilite)
                st->dropHilite->state &= ~TVIS_DROPHILITED;
            st->dropHilite = it;
            if (it)
                it->state |= TVIS_DROPHILITED;
            InvalidateRect(hwnd, nullptr, TRUE);
            return TRUE;
        case TVGN_FIRSTVISIBLE: {
            int row = it ? RowOf(st, it) : -1;
            if (row < 0)
                return FALSE;
            // Changed may pull this back, unless TVS_NOSCROLL is set: of 100 rows with 10 in view,
            // asking for row 95 gives a top of 90.
            st->top = row;
            Changed(hwnd, st);
            return TRUE;
        }
        default:
            return FALSE;
        }
    }
    case TVM_GETITEMA: {
        auto* item = reinterpret_cast<TVITEMA*>(lParam);
        _TREEITEM* it = item ? Item(st, item->hItem) : nullptr;
        if (!it)
            return FALSE;
        if (item->mask & TVIF_TEXT) {
            if (item->pszText && item->cchTextMax > 0) {
                // Callback text is fetched from the parent, and the copy is cut to the caller's
                // buffer. The image fields below are returned as stored, which may be
                // I_IMAGECALLBACK.
                std::string text = TextOf(hwnd, st, it);
                lstrcpyn(item->pszText, text.c_str(), item->cchTextMax);
            }
        }
        if (item->mask & TVIF_IMAGE)
            item->iImage = it->image;
        if (item->mask & TVIF_SELECTEDIMAGE)
            item->iSelectedImage = it->selectedImage;
        if (item->mask & TVIF_CHILDREN)
            item->cChildren = it->childrenFlag == I_CHILDRENCALLBACK
                                  ? I_CHILDRENCALLBACK
                                  : (!it->children.empty() || it->childrenFlag > 0);
        if (item->mask & TVIF_PARAM)
            item->lParam = it->param;
        // A stateMask of 0 is taken as a request for all 16 low bits.
        if (item->mask & TVIF_STATE)
            item->state = it->state & (item->stateMask ? item->stateMask : 0xFFFF);
        return TRUE;
    }
    case TVM_SETITEMA: {
        const auto* item = reinterpret_cast<const TVITEMA*>(lParam);
        _TREEITEM* it = item ? Item(st, item->hItem) : nullptr;
        if (!it)
            return FALSE;
        ReadItem(*item, it);
        Changed(hwnd, st);
        return TRUE;
    }
    case TVM_EDITLABELA:
        return reinterpret_cast<LRESULT>(EditLabel(hwnd, st, Item(st, reinterpret_cast<HTREEITEM>(lParam))));
    case TVM_GETEDITCONTROL:
        return reinterpret_cast<LRESULT>(st->edit);
    case TVM_ENDEDITLABELNOW:
        if (!st->edit)
            return FALSE;
        // A nonzero wParam cancels the edit, so it is turned round into the save flag.
        EndLabelEdit(st->edit, wParam == 0);
        return TRUE;
    case TVM_GETVISIBLECOUNT:
        return VisibleRows(hwnd, st);
    case TVM_HITTEST: {
        auto* info = reinterpret_cast<TVHITTESTINFO*>(lParam);
        if (!info)
            return 0;
        info->hItem = Handle(HitTest(hwnd, st, info->pt, &info->flags));
        return reinterpret_cast<LRESULT>(info->hItem);
    }
    case TVM_CREATEDRAGIMAGE: {
        _TREEITEM* it = Item(st, reinterpret_cast<HTREEITEM>(lParam));
        return it ? reinterpret_cast<LRESULT>(DragImageOf(hwnd, st, it)) : 0;
    }
    case TVM_SORTCHILDREN: {
        HTREEITEM h = reinterpret_cast<HTREEITEM>(lParam);
        _TREEITEM* p = (h == TVI_ROOT || !h) ? &st->root : Item(st, h);
        if (!p)
            return FALSE;
        // A nonzero wParam also sorts all levels below; the callback form further down sorts only
        // the direct children.
        Sort(hwnd, st, p, nullptr, 0, wParam != 0);
        Changed(hwnd, st);
        return TRUE;
    }
    case TVM_SORTCHILDRENCB: {
        const auto* cb = reinterpret_cast<const TVSORTCB*>(lParam);
        if (!cb || !cb->lpfnCompare)
            return FALSE;
        _TREEITEM* p = (cb->hParent == TVI_ROOT || !cb->hParent) ? &st->root : Item(st, cb->hParent);
        if (!p)
            return FALSE;
        Sort(hwnd, st, p, cb->lpfnCompare, cb->lParam, false);
        Changed(hwnd, st);
        return TRUE;
    }
    case TVM_ENSUREVISIBLE: {
        _TREEITEM* it = Item(st, reinterpret_cast<HTREEITEM>(lParam));
        if (!it)
            return FALSE;
        EnsureVisible(hwnd, st, it);
        return TRUE;
    }
    case TVM_SETITEMHEIGHT: {
        // The height in effect is returned, even if it was found from the font and icons. Zero or
        // a negative height goes back to that automatic size.
        int old = RowHeight(hwnd, st);
        st->itemHeight = static_cast<int>(static_cast<SHORT>(wParam)) > 0 ? static_cast<SHORT>(wParam) : 0;
        Changed(hwnd, st);
        return old;
    }
    case TVM_GETITEMHEIGHT:
        return RowHeight(hwnd, st);
    case TVM_SETBKCOLOR: {
        COLORREF old = st->back;
        // A colour of -1 has the same bits as CLR_NONE, so sending it restores the system colour.
        st->back = static_cast<COLORREF>(lParam);
        InvalidateRect(hwnd, nullptr, TRUE);
        return static_cast<LRESULT>(old == CLR_NONE ? static_cast<COLORREF>(-1) : old);
    }
    case TVM_GETBKCOLOR:
        return static_cast<LRESULT>(st->back == CLR_NONE ? static_cast<COLORREF>(-1) : st->back);
    case TVM_SETTEXTCOLOR: {
        COLORREF old = st->fore;
        st->fore = static_cast<COLORREF>(lParam);
        InvalidateRect(hwnd, nullptr, TRUE);
        return static_cast<LRESULT>(old == CLR_NONE ? static_cast<COLORREF>(-1) : old);
    }
    case TVM_GETTEXTCOLOR:
        return static_cast<LRESULT>(st->fore == CLR_NONE ? static_cast<COLORREF>(-1) : st->fore);
    default:
        return DefWindowProcA(hwnd, message, wParam, lParam);
    }
}

} // namespace

namespace kn::user {
void RegisterTreeViewClass() {
    WNDCLASSEXA wc{};
    wc.cbSize = sizeof(wc);
    // Without CS_DBLCLKS no WM_LBUTTONDBLCLK would arrive. The redraw styles repaint everything on
    // a resize, since full rows depend on the width.
    wc.style = CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW;
    wc.lpfnWndProc = TreeProc;
    wc.cbWndExtra = sizeof(LONG_PTR);
    wc.lpszClassName = WC_TREEVIEWA;
    RegisterSystemClass(wc);
}
} // namespace kn::user
