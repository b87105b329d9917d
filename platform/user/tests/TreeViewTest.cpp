// The tree view driven with the mouse and the keyboard: selection and
// expansion with their notifications, label editing, deletion, lazily
// filled children, images and scrolling.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/gdi/Gdi.h"
#include "platform/user/TestDriver.h"
#include "platform/user/User.h"
#include "platform/user/tests/Recorder.h"
#include "tests/TestSupport.h"

using namespace usertest;

namespace {

// Runs a tree view as the child of a recording parent window and checks what it tells that parent,
// in which order, and the state it ends in. TreeParent turns the notifications it knows into Notes
// and answers from the global switches. A test therefore sets a switch, drives the tree by message
// or through the driver, and compares the notes. The fixture builds the same five items before
// each test and clears the notes last, so building leaves no trace. Calls name an item by its
// handle, notes by its lParam number.
struct Note {
    UINT code;
    UINT action;
    LPARAM newData;
    LPARAM oldData;
    std::string text;
    // All five fields take part, so an expected note has to spell out the zeros and the empty text
    // as well.
    bool operator==(const Note& o) const {
        return code == o.code && action == o.action && newData == o.newData && oldData == o.oldData &&
               text == o.text;
    }
};
// gtest prints notes through this when a comparison fails, and finds it because it is in the
// namespace of Note. The TVN_ codes count down from zero as unsigned values; the cast shows them
// as small negative numbers.
std::ostream& operator<<(std::ostream& os, const Note& n) {
    return os << "{" << static_cast<int>(n.code) << " a" << n.action << " new " << n.newData << " old "
              << n.oldData << " '" << n.text << "'}";
}

// Global because TreeParent is a free function that cannot reach the fixture. SetUp puts this and
// the switches below back to their defaults for each test.
std::vector<Note> g_notes;
// The default -1 matches no data the tests use (1 to 8, 20, 99 and 100 upwards), so nothing is
// refused.
LPARAM g_refuseSelect = -1; // the item data whose selection is refused
// Answer to TVN_ENDLABELEDIT: true lets the tree take the typed text, false keeps the old label.
bool g_acceptEdit = true;
// Answer to TVN_BEGINLABELEDIT, where the sense is reversed: true stops the edit from starting.
bool g_refuseEdit = false;
// The item TreeParent gives a child when it is first expanded; null in the tests that do without.
HTREEITEM g_lazy = nullptr;

// Returns true with the answer in *result for notifications. For other messages it returns false
// and leaves *result alone.
bool TreeParent(HWND, UINT message, WPARAM, LPARAM lParam, LRESULT* result) {
    if (message != WM_NOTIFY)
        return false;
    // The structures cast to below all start with an NMHDR, so the code can be read before the
    // full type is known.
    auto* nm = reinterpret_cast<NMHDR*>(lParam);
    *result = 0;
    switch (nm->code) {
    case TVN_SELCHANGING:
    case TVN_SELCHANGED:
    case TVN_ITEMEXPANDING:
    case TVN_ITEMEXPANDED:
    case TVN_DELETEITEM:
    case TVN_BEGINDRAG: {
        auto* tv = reinterpret_cast<NMTREEVIEW*>(lParam);
        // The data is read only where the handle is set. A first selection therefore notes 0 as
        // old data, and a deletion, which the tree reports in itemOld, notes 0 as new data.
        g_notes.push_back({nm->code, tv->action, tv->itemNew.hItem ? tv->itemNew.lParam : 0,
                           tv->itemOld.hItem ? tv->itemOld.lParam : 0, ""});
        // TRUE keeps the selection where it was. The note is pushed before this, so a refused
        // attempt still shows in g_notes.
        if (nm->code == TVN_SELCHANGING && tv->itemNew.lParam == g_refuseSelect)
            *result = TRUE;
        // The child has to exist before the tree goes on to open the item, hence the "expanding"
        // code and not the "expanded" one. The action test leaves collapsing alone, which sends
        // the same code, and the TVGN_CHILD test keeps a second expansion from adding another
        // "Loaded".
        if (nm->code == TVN_ITEMEXPANDING && tv->itemNew.hItem == g_lazy && tv->action == TVE_EXPAND &&
            SendMessage(nm->hwndFrom, TVM_GETNEXTITEM, TVGN_CHILD, reinterpret_cast<LPARAM>(g_lazy)) == 0) {
            TVINSERTSTRUCT ins{};
            ins.hParent = g_lazy;
            ins.hInsertAfter = TVI_LAST;
            ins.item.mask = TVIF_TEXT | TVIF_PARAM;
            ins.item.pszText = const_cast<char*>("Loaded");
            ins.item.lParam = 99;
            // This re-enters the tree while it is still waiting for the answer to its own
            // notification.
            SendMessage(nm->hwndFrom, TVM_INSERTITEM, 0, reinterpret_cast<LPARAM>(&ins));
        }
        return true;
    }
    case TVN_BEGINLABELEDIT:
    case TVN_ENDLABELEDIT: {
        auto* di = reinterpret_cast<NMTVDISPINFO*>(lParam);
        // A cancelled edit arrives with a null pszText. Writing "(null)" keeps it apart from an
        // edit that ended with empty text, and a std::string cannot be built from null.
        g_notes.push_back({nm->code, 0, di->item.lParam, 0, di->item.pszText ? di->item.pszText : "(null)"});
        *result = nm->code == TVN_BEGINLABELEDIT ? g_refuseEdit : g_acceptEdit;
        return true;
    }
    default:
        // Other notifications are answered with 0 and leave no note, so the exact lists in the
        // tests hold none of them.
        return true;
    }
}

// The starting tree, with item data: Gallery (1) holds Clips (2) and Sounds (3), Clips holds
// Summer (4), and Other (5) is a second root.
class TreeViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_notes.clear();
        g_refuseSelect = -1;
        g_acceptEdit = true;
        g_refuseEdit = false;
        g_lazy = nullptr;
        parent = CreateRecorder(WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 400, 300);
        // Set before the tree is created, so that whatever it sends while it is created and filled
        // already reaches TreeParent.
        SetHandler(TreeParent);
        // TVS_LINESATROOT with TVS_HASBUTTONS gives root items a button too, which
        // ClickButton(gallery) relies on. Without TVS_EDITLABELS no label could be edited.
        tree = CreateWindowEx(WS_EX_CLIENTEDGE, WC_TREEVIEW, "",
                              WS_CHILD | WS_VISIBLE | WS_TABSTOP | TVS_HASBUTTONS | TVS_HASLINES |
                                  TVS_LINESATROOT | TVS_EDITLABELS | TVS_SHOWSELALWAYS,
                              10, 10, 200, 150, parent, reinterpret_cast<HMENU>(60), nullptr, nullptr);
        // Nothing is expanded here, so a test starts with only Gallery and Other on show.
        gallery = Add(TVI_ROOT, "Gallery", 1);
        clips = Add(gallery, "Clips", 2);
        summer = Add(clips, "Summer", 4);
        sounds = Add(gallery, "Sounds", 3);
        other = Add(TVI_ROOT, "Other", 5);
        g_notes.clear();
    }
    // TearDown runs before the fixture's members are destroyed, so the windows go while the driver
    // still exists.
    void TearDown() override { DestroyAllWindows(); }
    // With children set, the item claims to have children through TVIF_CHILDREN and shows a button
    // before any exist. With 0 the mask leaves cChildren out and the tree goes by the real ones.
    // Null comes back if the insertion fails.
    HTREEITEM Add(HTREEITEM under, const char* text, LPARAM data, HTREEITEM after = TVI_LAST,
                  int children = 0) {
        TVINSERTSTRUCT ins{};
        ins.hParent = under;
        ins.hInsertAfter = after;
        ins.item.mask = TVIF_TEXT | TVIF_PARAM | (children ? TVIF_CHILDREN : 0);
        ins.item.pszText = const_cast<char*>(text);
        ins.item.lParam = data;
        ins.item.cChildren = children;
        return reinterpret_cast<HTREEITEM>(
            SendMessage(tree, TVM_INSERTITEM, 0, reinterpret_cast<LPARAM>(&ins)));
    }
    // Returns null when there is no such item, which is what ends the loops over siblings. For the
    // root, the caret and the first visible item the starting item does not matter, so callers
    // pass null.
    HTREEITEM Next(HTREEITEM item, UINT how) {
        return reinterpret_cast<HTREEITEM>(
            SendMessage(tree, TVM_GETNEXTITEM, how, reinterpret_cast<LPARAM>(item)));
    }
    // "(none)" means that the tree refused the handle; the deletion test uses this to see that a
    // handle has died. The buffer holds 63 characters and the closing zero.
    std::string Text(HTREEITEM item) {
        char buffer[64] = {0};
        TVITEM it{};
        it.mask = TVIF_TEXT;
        it.hItem = item;
        it.pszText = buffer;
        it.cchTextMax = sizeof(buffer);
        return SendMessage(tree, TVM_GETITEM, 0, reinterpret_cast<LPARAM>(&it)) ? buffer : "(none)";
    }
    // False for an item that is not on show, such as a child of a closed parent. TRUE as wParam
    // asks for the text rectangle and not the whole row. On failure label is written all the same,
    // and its contents then mean nothing.
    bool Shown(HTREEITEM item, RECT* label = nullptr) {
        // The item goes in where the rectangle comes back.
        RECT r{};
        // Copying the bytes avoids storing a handle through a RECT pointer, which may be aligned
        // less strictly. An 8-byte handle fills left and top.
        std::memcpy(&r, &item, sizeof(item));
        bool ok = SendMessage(tree, TVM_GETITEMRECT, TRUE, reinterpret_cast<LPARAM>(&r)) != 0;
        if (label)
            *label = r;
        return ok;
    }
    // A point just inside the text, halfway down the row: a label from y 20 to 36 gives y 28. An
    // item that is not on show fails the test here, but the test carries on.
    POINT LabelPoint(HTREEITEM item) {
        RECT r{};
        EXPECT_TRUE(Shown(item, &r));
        return {r.left + 5, (r.top + r.bottom) / 2};
    }
    void ClickLabel(HTREEITEM item) {
        POINT p = LabelPoint(item);
        driver.Click(tree, p.x, p.y);
    }
    // Aims half an indent to the left of the label: with the label at x 40 and an indent of 19, at
    // 40 - 9 = 31. This fits items without images, since an icon would lie between the button and
    // the label.
    void ClickButton(HTREEITEM item) {
        POINT p = LabelPoint(item);
        RECT r{};
        Shown(item, &r);
        int indent = static_cast<int>(SendMessage(tree, TVM_GETINDENT, 0, 0));
        driver.Click(tree, r.left - indent / 2, p.y);
    }
    HTREEITEM Selected() { return Next(nullptr, TVGN_CARET); }
    kn::TestDriver driver;
    HWND parent = nullptr;
    HWND tree = nullptr;
    HTREEITEM gallery = nullptr, clips = nullptr, summer = nullptr, sounds = nullptr, other = nullptr;
};

TEST_F(TreeViewTest, ItemsAreKeptInOrderWithTheirData) {
    EXPECT_EQ(SendMessage(tree, TVM_GETCOUNT, 0, 0), 5);
    EXPECT_EQ(Next(nullptr, TVGN_ROOT), gallery);
    EXPECT_EQ(Next(gallery, TVGN_NEXT), other);
    EXPECT_EQ(Next(gallery, TVGN_CHILD), clips);
    EXPECT_EQ(Next(clips, TVGN_NEXT), sounds);
    EXPECT_EQ(Next(sounds, TVGN_PREVIOUS), clips);
    EXPECT_EQ(Next(summer, TVGN_PARENT), clips);
    EXPECT_EQ(Next(gallery, TVGN_PARENT), nullptr);
    // Sorted and first insertions.
    HTREEITEM b = Add(gallery, "Backdrops", 6, TVI_SORT);
    // TVI_SORT finds the place by text among siblings that are already in order: Backdrops goes
    // before Clips, Zebra after Sounds.
    HTREEITEM z = Add(gallery, "Zebra", 7, TVI_SORT);
    HTREEITEM a = Add(gallery, "Aardvark", 8, TVI_FIRST);
    std::vector<std::string> names;
    for (HTREEITEM i = Next(gallery, TVGN_CHILD); i; i = Next(i, TVGN_NEXT))
        names.push_back(Text(i));
    EXPECT_EQ(names, (std::vector<std::string>{"Aardvark", "Backdrops", "Clips", "Sounds", "Zebra"}));
    (void)b;
    (void)z;
    TVITEM it{};
    it.mask = TVIF_PARAM | TVIF_CHILDREN;
    it.hItem = clips;
    ASSERT_TRUE(SendMessage(tree, TVM_GETITEM, 0, reinterpret_cast<LPARAM>(&it)));
    EXPECT_EQ(it.lParam, 2);
    // No cChildren was given for Clips; the tree answers 1 because Summer is there.
    EXPECT_EQ(it.cChildren, 1);
    // A handle the tree never gave is refused.
    it.hItem = reinterpret_cast<HTREEITEM>(&it);
    // The address of a local is a non-null handle that belongs to no item, so the tree has to
    // check a handle before it uses it.
    EXPECT_FALSE(SendMessage(tree, TVM_GETITEM, 0, reinterpret_cast<LPARAM>(&it)));
    EXPECT_FALSE(SendMessage(tree, TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(&it)));
    // Collapsed children are not on screen.
    EXPECT_TRUE(Shown(gallery));
    EXPECT_FALSE(Shown(clips));
    // The same message works with a real handle, so the refusal above was due to the handle.
    EXPECT_TRUE(SendMessage(tree, TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(a)));
}

TEST_F(TreeViewTest, ClicksSelectAndButtonsExpandWithNotificationsInOrder) {
    ClickLabel(gallery);
    // Nothing was selected before, so the old data is 0.
    EXPECT_EQ(g_notes, (std::vector<Note>{{TVN_SELCHANGING, TVC_BYMOUSE, 1, 0, ""},
                                          {TVN_SELCHANGED, TVC_BYMOUSE, 1, 0, ""}}));
    EXPECT_EQ(Selected(), gallery);
    g_notes.clear();
    ClickButton(gallery);
    // The list is exact, so a click on the button must not touch the selection: there is no
    // TVN_SELCHANGING in it.
    EXPECT_EQ(g_notes, (std::vector<Note>{{TVN_ITEMEXPANDING, TVE_EXPAND, 1, 0, ""},
                                          {TVN_ITEMEXPANDED, TVE_EXPAND, 1, 0, ""}}));
    EXPECT_TRUE(Shown(clips));
    TVITEM it{};
    it.mask = TVIF_STATE;
    it.hItem = gallery;
    it.stateMask = TVIS_EXPANDED | TVIS_EXPANDEDONCE | TVIS_SELECTED;
    SendMessage(tree, TVM_GETITEM, 0, reinterpret_cast<LPARAM>(&it));
    // Only the bits named in stateMask come back, which allows an exact comparison. TVIS_SELECTED
    // is still there from the first click.
    EXPECT_EQ(it.state, static_cast<UINT>(TVIS_EXPANDED | TVIS_EXPANDEDONCE | TVIS_SELECTED));
    // The parent may refuse a selection.
    g_notes.clear();
    // Refuses Sounds by its data. The list below then ends at TVN_SELCHANGING, with Gallery (1) as
    // the old item, and no TVN_SELCHANGED follows.
    g_refuseSelect = 3;
    ClickLabel(sounds);
    EXPECT_EQ(g_notes, (std::vector<Note>{{TVN_SELCHANGING, TVC_BYMOUSE, 3, 1, ""}}));
    EXPECT_EQ(Selected(), gallery);
    // A double click toggles the item.
    g_notes.clear();
    // Clips is closed at this point, so the toggle opens it and Summer comes on show.
    POINT p = LabelPoint(clips);
    driver.DoubleClick(tree, p.x, p.y);
    EXPECT_TRUE(Shown(summer));
    // Collapsing the branch that holds the selection moves it up.
    SendMessage(tree, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(summer));
    g_notes.clear();
    ClickButton(gallery);
    EXPECT_EQ(Selected(), gallery);
    EXPECT_FALSE(Shown(clips));
    // Whatever notes the move of the selection causes have to fall between these two.
    EXPECT_EQ(g_notes.front().code, TVN_ITEMEXPANDING);
    EXPECT_EQ(g_notes.back().code, TVN_ITEMEXPANDED);
    // The picture is there to be looked at; only the saving of it is checked.
    EXPECT_TRUE(driver.SaveSnapshot(parent, kntest::ScratchFolder() + "/treeview.png"));
}

TEST_F(TreeViewTest, KeysMoveExpandAndCollapse) {
    // PressKey names no window, and keys go to the one with the focus.
    SetFocus(tree);
    SendMessage(tree, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(gallery));
    g_notes.clear();
    driver.PressKey(VK_RIGHT); // expands
    EXPECT_TRUE(Shown(clips));
    driver.PressKey(VK_RIGHT); // to the first child
    EXPECT_EQ(Selected(), clips);
    // A move by key carries TVC_BYKEYBOARD, here from Gallery (1) to Clips (2).
    EXPECT_EQ(g_notes.back(), (Note{TVN_SELCHANGED, TVC_BYKEYBOARD, 2, 1, ""}));
    // Clips is closed, so Down passes over Summer and lands on Sounds.
    driver.PressKey(VK_DOWN);
    EXPECT_EQ(Selected(), sounds);
    driver.PressKey(VK_LEFT); // to the parent
    EXPECT_EQ(Selected(), gallery);
    driver.PressKey(VK_LEFT); // collapses
    EXPECT_FALSE(Shown(clips));
    driver.PressKey(VK_END);
    EXPECT_EQ(Selected(), other);
}

TEST_F(TreeViewTest, LabelsAreEditedInPlace) {
    // Sounds needs a visible label before it can be clicked.
    SendMessage(tree, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(gallery));
    ClickLabel(sounds);
    g_notes.clear();
    // A second click on the selected label starts editing once no double click can come.
    ClickLabel(sounds);
    // The zero here and the handle after Advance fix the delay between them: not at once, but as
    // soon as the double-click time has passed.
    EXPECT_EQ(SendMessage(tree, TVM_GETEDITCONTROL, 0, 0), 0);
    driver.Advance(GetDoubleClickTime());
    HWND edit = reinterpret_cast<HWND>(SendMessage(tree, TVM_GETEDITCONTROL, 0, 0));
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(GetFocus(), edit);
    // The label becomes "Music" and not "SoundsMusic", so the edit has to start with its text
    // selected.
    driver.Type("Music");
    driver.PressKey(VK_RETURN);
    EXPECT_EQ(g_notes, (std::vector<Note>{{TVN_BEGINLABELEDIT, 0, 3, 0, "Sounds"},
                                          {TVN_ENDLABELEDIT, 0, 3, 0, "Music"}}));
    EXPECT_EQ(Text(sounds), "Music");
    // The control is gone once the edit ends, so this handle must not be used again; the next edit
    // returns a new one.
    EXPECT_FALSE(IsWindow(edit));
    EXPECT_EQ(GetFocus(), tree);
    // Escape: the parent is told with no text, nothing changes.
    g_notes.clear();
    // TVM_EDITLABEL starts the edit without the wait that a click needs.
    edit = reinterpret_cast<HWND>(SendMessage(tree, TVM_EDITLABEL, 0, reinterpret_cast<LPARAM>(clips)));
    ASSERT_NE(edit, nullptr);
    driver.Type("Nope");
    driver.PressKey(VK_ESCAPE);
    EXPECT_EQ(g_notes.back(), (Note{TVN_ENDLABELEDIT, 0, 2, 0, "(null)"}));
    EXPECT_EQ(Text(clips), "Clips");
    // The parent refuses the new text, or the editing itself.
    g_acceptEdit = false;
    edit = reinterpret_cast<HWND>(SendMessage(tree, TVM_EDITLABEL, 0, reinterpret_cast<LPARAM>(clips)));
    driver.Type("Refused");
    SetFocus(tree); // leaving the edit keeps the text, as Enter would
    // The parent is shown the typed text before it refuses it, so the note says "Refused" while
    // the label stays "Clips".
    EXPECT_EQ(g_notes.back(), (Note{TVN_ENDLABELEDIT, 0, 2, 0, "Refused"}));
    EXPECT_EQ(Text(clips), "Clips");
    g_refuseEdit = true;
    // The refusal comes before an edit control is made, so the message answers 0.
    EXPECT_EQ(SendMessage(tree, TVM_EDITLABEL, 0, reinterpret_cast<LPARAM>(clips)), 0);
}

TEST_F(TreeViewTest, DeletingReportsEveryItemAndMovesTheSelection) {
    SendMessage(tree, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(clips));
    g_notes.clear();
    EXPECT_TRUE(SendMessage(tree, TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(clips)));
    std::vector<LPARAM> deleted;
    // Deleting the selected item also sends selection notes, so the deletions are picked out.
    for (const Note& n : g_notes)
        if (n.code == TVN_DELETEITEM)
            deleted.push_back(n.oldData);
    // Clips takes its child along, and the parent is reported before the child. Programs commonly
    // free the data behind lParam on this notification, so each item has to be told exactly once.
    EXPECT_EQ(deleted, (std::vector<LPARAM>{2, 4}));
    // The next sibling of the deleted item takes the selection.
    EXPECT_EQ(Selected(), sounds);
    EXPECT_EQ(SendMessage(tree, TVM_GETCOUNT, 0, 0), 3);
    // The deleted handles are no longer items.
    EXPECT_EQ(Text(summer), "(none)");
    g_notes.clear();
    // TVI_ROOT in place of a handle empties the whole tree; Gallery, Sounds and Other make the
    // three reports below.
    EXPECT_TRUE(SendMessage(tree, TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(TVI_ROOT)));
    EXPECT_EQ(SendMessage(tree, TVM_GETCOUNT, 0, 0), 0);
    EXPECT_EQ(Selected(), nullptr);
    size_t reported = 0;
    for (const Note& n : g_notes)
        reported += n.code == TVN_DELETEITEM;
    EXPECT_EQ(reported, 3u);
}

TEST_F(TreeViewTest, ChildrenFilledWhenFirstExpandedAndBeginDrag) {
    // The final 1 claims a child that does not exist yet.
    g_lazy = Add(TVI_ROOT, "Lazy", 20, TVI_LAST, 1);
    EXPECT_EQ(Next(g_lazy, TVGN_CHILD), nullptr);
    // TreeParent inserts "Loaded" during TVN_ITEMEXPANDING, so the tree finds a child to show when
    // it goes on to open the item.
    ClickButton(g_lazy); // the button shows before there are children
    HTREEITEM loaded = Next(g_lazy, TVGN_CHILD);
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(Text(loaded), "Loaded");
    EXPECT_TRUE(Shown(loaded));
    // Collapsing with reset drops them, to be filled again next time.
    SendMessage(tree, TVM_EXPAND, TVE_COLLAPSE | TVE_COLLAPSERESET, reinterpret_cast<LPARAM>(g_lazy));
    EXPECT_EQ(Next(g_lazy, TVGN_CHILD), nullptr);
    // Dragging an item asks the parent to start a drag.
    g_notes.clear();
    POINT p = LabelPoint(other);
    driver.MouseDown(tree, p.x, p.y);
    // The distance has to exceed the small movement a click is allowed, or the press would count
    // as a plain click.
    driver.MouseMove(tree, p.x + 10, p.y + 10);
    driver.MouseUp(tree, p.x + 10, p.y + 10);
    ASSERT_FALSE(g_notes.empty());
    // Being the last note, it also shows that releasing the button added none. The dragged item is
    // reported as the new one.
    EXPECT_EQ(g_notes.back().code, TVN_BEGINDRAG);
    EXPECT_EQ(g_notes.back().newData, 5);
}

TEST_F(TreeViewTest, ImagesHitTestAndScrollingIntoView) {
    HIMAGELIST images = ImageList_Create(16, 16, ILC_COLOR32, 2, 0);
    // The bitmap holds two 16 by 16 pictures side by side. All of it starts as 0x0000FF, blue, and
    // the loop turns columns 16 to 31 into 0xFF0000, red, so image 0 is blue and image 1 red.
    std::vector<uint32_t> px(32 * 16, 0x0000FF);
    for (int y = 0; y < 16; ++y)
        for (int x = 16; x < 32; ++x)
            px[static_cast<size_t>(y) * 32 + x] = 0xFF0000;
    HBITMAP bm = CreateBitmap(32, 16, 1, 32, px.data());
    ImageList_Add(images, bm, nullptr);
    // ImageList_Add has copied the pixels, so the bitmap is no longer needed.
    DeleteObject(bm);
    SendMessage(tree, TVM_SETIMAGELIST, TVSIL_NORMAL, reinterpret_cast<LPARAM>(images));
    TVITEM it{};
    it.mask = TVIF_IMAGE | TVIF_SELECTEDIMAGE;
    it.hItem = other;
    it.iImage = 0;
    it.iSelectedImage = 1;
    SendMessage(tree, TVM_SETITEM, 0, reinterpret_cast<LPARAM>(&it));
    RECT label;
    ASSERT_TRUE(Shown(other, &label));
    // The 16 pixel wide icon sits left of the label, so 8 pixels back falls on it.
    TVHITTESTINFO hit{{label.left - 8, (label.top + label.bottom) / 2}, 0, nullptr};
    EXPECT_EQ(reinterpret_cast<HTREEITEM>(SendMessage(tree, TVM_HITTEST, 0, reinterpret_cast<LPARAM>(&hit))),
              other);
    EXPECT_EQ(hit.flags, static_cast<UINT>(TVHT_ONITEMICON));
    // Only the two root rows are on show, so y 140 in a tree 150 high lies below them.
    hit.pt = {label.left + 3, 140};
    SendMessage(tree, TVM_HITTEST, 0, reinterpret_cast<LPARAM>(&hit));
    EXPECT_EQ(hit.flags, static_cast<UINT>(TVHT_NOWHERE));
    // The selected image shows once the item is selected.
    auto colourAt = [&](int x, int y) {
        // The snapshot covers the window with its border, while x and y count from the client
        // area, so the offset of the client origin is added. With a border of 2, client point (10,
        // 20) is read at column 12, row 22.
        kn::Surface shot = driver.Snapshot(tree);
        RECT wr, cr;
        GetWindowRect(tree, &wr);
        POINT origin{0, 0};
        ClientToScreen(tree, &origin);
        (void)cr;
        // The mask drops the top byte, which is not part of the colour.
        return shot.Row(y + origin.y - wr.top)[x + origin.x - wr.left] & 0xFFFFFF;
    };
    int ix = label.left - 10, iy = (label.top + label.bottom) / 2;
    EXPECT_EQ(colourAt(ix, iy), 0x0000FFu);
    SendMessage(tree, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(other));
    EXPECT_EQ(colourAt(ix, iy), 0xFF0000u);
    // Many items: a scroll bar comes, and an item far down is brought into view.
    HTREEITEM last = nullptr;
    for (int i = 0; i < 30; ++i)
        last = Add(sounds, "Take", 100 + i);
    // Gallery and Sounds, the parents of the item, are still closed.
    EXPECT_FALSE(Shown(last));
    // Has to open the closed parents as well as scroll; neither would be enough alone.
    SendMessage(tree, TVM_ENSUREVISIBLE, 0, reinterpret_cast<LPARAM>(last));
    EXPECT_TRUE(Shown(last));
    EXPECT_TRUE(GetWindowLong(tree, GWL_STYLE) & WS_VSCROLL);
    EXPECT_NE(Next(nullptr, TVGN_FIRSTVISIBLE), gallery);
    // The tree does not own a list set this way, so it is taken back before the test destroys it.
    SendMessage(tree, TVM_SETIMAGELIST, TVSIL_NORMAL, 0);
    ImageList_Destroy(images);
}

TEST_F(TreeViewTest, AListDestroyedWhileTheTreeHoldsItIsNoLongerUsed) {
    // Owners often destroy their image list before the control that shows
    // it; the tree then paints, measures and deletes without images.
    HIMAGELIST images = ImageList_Create(16, 16, ILC_COLOR32, 1, 0);
    SendMessage(tree, TVM_SETIMAGELIST, TVSIL_NORMAL, reinterpret_cast<LPARAM>(images));
    ASSERT_TRUE(ImageList_Destroy(images));
    // A second destroy fails and the count below is 0, so a dead handle is recognised as such and
    // not followed.
    EXPECT_FALSE(ImageList_Destroy(images));
    EXPECT_EQ(ImageList_GetImageCount(images), 0);
    for (int i = 0; i < 30; ++i)
        Add(sounds, "Take", 100 + i);
    // Makes the tree open Gallery and lay out its rows while it still holds the dead list.
    SendMessage(tree, TVM_ENSUREVISIBLE, 0, reinterpret_cast<LPARAM>(sounds));
    EXPECT_TRUE(Shown(gallery));
    // The picture is dropped; what matters is that painting gets through without the list.
    driver.Snapshot(tree);
    EXPECT_TRUE(SendMessage(tree, TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(TVI_ROOT)));
    EXPECT_EQ(SendMessage(tree, TVM_GETCOUNT, 0, 0), 0);
}

} // namespace
