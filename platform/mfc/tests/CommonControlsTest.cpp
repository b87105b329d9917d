// Controls of the class library driven as a user would: an item's drag
// image moved over a tree, a drag list box reordering its items, tool tips
// whose texts the owner gives, and a button drawn from bitmaps.

#include <string>
#include <vector>

#include "platform/mfc/tests/SampleFixture.h"
#include "tests/TestSupport.h"

namespace {

// Puts controls on a host window, acts on them with mouse input, messages and class methods, and
// checks what they report and what they paint. The fixture creates the host for each test, and the
// driver it inherits supplies input, moves the clock and takes snapshots. Differences counts the
// unequal pixels of two snapshots and returns the largest size_t when their sizes differ, so that
// a resized window can't pass as unchanged. The two panels answer tool tip requests with the id
// asked about, which ties the text shown to the tool under the mouse.
size_t Differences(const kn::Surface& a, const kn::Surface& b) {
    if (a.Width() != b.Width() || a.Height() != b.Height())
        return static_cast<size_t>(-1);
    size_t n = 0;
    for (int y = 0; y < a.Height(); ++y)
        for (int x = 0; x < a.Width(); ++x)
            n += a.Pixel(x, y) != b.Pixel(x, y);
    return n;
}

// Gives the texts in index order, so that one comparison checks both the contents and the order
// after a drag.
std::vector<std::string> Items(CListBox& list) {
    std::vector<std::string> out;
    for (int i = 0; i < list.GetCount(); ++i) {
        CString text;
        list.GetText(i, text);
        out.push_back(std::string(text));
    }
    return out;
}

// A panel whose buttons' tool tips come from its answers to TTN_NEEDTEXT.
class CTipPanel : public CWnd {
public:
    CButton m_first, m_second;
    std::vector<UINT> m_asked; // the ids of the controls asked about

    // Answers with "tip of" and the tool's id, and notes the id in m_asked, so a test sees which
    // tools were asked about and how often.
    afx_msg BOOL OnToolTipText(UINT nID, NMHDR* pNMHDR, LRESULT* pResult) {
        // The NMHDR is the first member of TOOLTIPTEXT, so for this notification the pointer can
        // be taken as the larger record.
        auto* pTTT = reinterpret_cast<TOOLTIPTEXT*>(pNMHDR);
        // A child control is named by its window handle and a painted tool by its id. The flag
        // tells which: 1311 comes from GetDlgCtrlID, 7 is used as it stands.
        UINT id = static_cast<UINT>(pNMHDR->idFrom);
        if (pTTT->uFlags & TTF_IDISHWND)
            id = static_cast<UINT>(::GetDlgCtrlID(reinterpret_cast<HWND>(pNMHDR->idFrom)));
        (void)nID;
        m_asked.push_back(id);
        // lstrcpyn cuts the text to the record's own buffer and ends it with a null.
        lstrcpyn(pTTT->szText, ("tip of " + std::to_string(id)).c_str(), sizeof(pTTT->szText));
        *pResult = 0;
        // TRUE ends the routing of the notification; FALSE would pass it on to further handlers.
        return TRUE;
    }
    DECLARE_MESSAGE_MAP()
};

// The range covers all 16-bit sender ids, so the handler is reached whatever id the tip's
// notification carries.
BEGIN_MESSAGE_MAP(CTipPanel, CWnd)
ON_NOTIFY_EX_RANGE(TTN_NEEDTEXT, 0, 0xFFFF, OnToolTipText)
END_MESSAGE_MAP()

// A panel with a painted tool of its own, which is no window: its hit test
// names the tool, and the owner gives the tip's text as for a control.
class CDrawnToolPanel : public CTipPanel {
public:
    static constexpr UINT kTool = 7;
    // In client coordinates of the panel: (220, 60) is inside, (150, 70) is outside.
    CRect m_rcTool{200, 50, 260, 90};
    // Returns the id of the painted tool inside its rectangle and leaves other points to the base
    // class, which finds child controls.
    INT_PTR OnToolHitTest(CPoint point, TOOLINFO* pTI) const override {
        if (!m_rcTool.PtInRect(point))
            return CTipPanel::OnToolHitTest(point, pTI);
        // The record is optional: a caller that wants just the hit code passes null.
        if (pTI) {
            pTI->hwnd = m_hWnd;
            pTI->uId = kTool;
            pTI->rect = m_rcTool;
            // Makes the tip ask the owner by TTN_NEEDTEXT instead of holding a text. No
            // TTF_IDISHWND is set here, so the handler receives kTool itself as the id.
            pTI->lpszText = LPSTR_TEXTCALLBACK;
        }
        return kTool;
    }
};

} // namespace

// The controls go on a window of their own, beside the sample's frame.
class CommonControlsTest : public SampleTest {
public:
    void SetUp() override {
        SampleTest::SetUp();
        // COLOR_WINDOW + 1 is the system's way to give a colour in place of a brush.
        // WS_CLIPCHILDREN keeps the host's background from painting over the controls.
        ASSERT_TRUE(host.CreateEx(
            0, AfxRegisterWndClass(0, nullptr, reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1)), "Controls",
            WS_OVERLAPPED | WS_CAPTION | WS_VISIBLE | WS_CLIPCHILDREN, 480, 40, 320, 260, nullptr, nullptr));
    }
    // The host goes first, while what the base fixture set up still exists.
    void TearDown() override {
        host.DestroyWindow();
        SampleTest::TearDown();
    }
    CWnd host;
};

TEST_F(CommonControlsTest, AnItemsDragImageOverATreeLeavesItsPixelsAsTheyWere) {
    CTreeCtrl tree;
    ASSERT_TRUE(
        tree.Create(WS_CHILD | WS_VISIBLE | WS_BORDER | TVS_HASLINES | TVS_LINESATROOT | TVS_HASBUTTONS,
                    CRect(10, 10, 230, 200), &host, 1300));
    CImageList images;
    ASSERT_TRUE(images.Create(16, 16, ILC_COLOR24 | ILC_MASK, 2, 0));
    images.Add(::LoadIcon(nullptr, IDI_APPLICATION));
    tree.SetImageList(&images, TVSIL_NORMAL);
    HTREEITEM root = tree.InsertItem("Gallery", 0, 0);
    HTREEITEM clips = tree.InsertItem("Clips", 0, 0, root);
    tree.InsertItem("Stills", 0, 0, root);
    tree.Expand(root, TVE_EXPAND);
    tree.UpdateWindow();
    // The tree must have finished painting before the reference snapshot, or late painting would
    // count as a difference.
    driver.PumpUntilIdle();
    kn::Surface before = driver.Snapshot(tree.m_hWnd);

    // The image list returned belongs to the caller, hence the delete at the end.
    CImageList* pDrag = tree.CreateDragImage(clips);
    ASSERT_NE(pDrag, nullptr);
    IMAGEINFO info{};
    ASSERT_TRUE(pDrag->GetImageInfo(0, &info));
    // The icon alone is 16 pixels wide, so a greater width shows that the label is in the image.
    EXPECT_GT(info.rcImage.right - info.rcImage.left, 16) << "the icon and the label";
    ASSERT_TRUE(pDrag->BeginDrag(0, CPoint(4, 4)));
    // The point is relative to the tree's window. From here on the drag image is visible, and the
    // next snapshot must differ from the first.
    ASSERT_TRUE(CImageList::DragEnter(&tree, CPoint(30, 40)));
    size_t shown = Differences(before, driver.Snapshot(tree.m_hWnd));
    // Moves from (50, 65) to (130, 165). Each move has to put back the pixels under the old place;
    // any left behind would be counted in hidden.
    for (int i = 1; i <= 5; ++i)
        CImageList::DragMove(CPoint(30 + 20 * i, 40 + 25 * i));
    EXPECT_TRUE(driver.SaveSnapshot(tree.m_hWnd, kntest::ScratchFolder() + "/mfc-tree-drag.png"));
    // Hides the image without ending the drag, so the pixels beneath can be compared halfway; it
    // is shown again before DragLeave.
    CImageList::DragShowNolock(FALSE);
    size_t hidden = Differences(before, driver.Snapshot(tree.m_hWnd));
    CImageList::DragShowNolock(TRUE);
    // DragLeave takes the image off the tree and unlocks the window; EndDrag then ends the drag
    // itself.
    CImageList::DragLeave(&tree);
    CImageList::EndDrag();
    EXPECT_GT(shown, 0u) << "the image shows while dragged";
    EXPECT_EQ(hidden, 0u);
    EXPECT_EQ(Differences(before, driver.Snapshot(tree.m_hWnd)), 0u);
    delete pDrag;
}

TEST_F(CommonControlsTest, LabelEditorsAreEditObjects) {
    CTreeCtrl tree;
    ASSERT_TRUE(tree.Create(WS_CHILD | WS_VISIBLE | TVS_EDITLABELS, CRect(10, 10, 200, 120), &host, 1301));
    HTREEITEM item = tree.InsertItem("Clips");
    CEdit* edit = tree.EditLabel(item);
    ASSERT_NE(edit, nullptr);
    EXPECT_TRUE(edit->IsKindOf(RUNTIME_CLASS(CEdit)));
    // The same window handle gives the same object, so the pointers can be compared.
    EXPECT_EQ(tree.GetEditControl(), edit);
    edit->SetWindowText("Stills");
    EXPECT_EQ(edit->GetWindowTextLength(), 6);
    // TRUE cancels the edit, so the typed "Stills" is not taken over. The edit control is
    // destroyed, and the edit pointer must not be used after this.
    tree.SendMessage(TVM_ENDEDITLABELNOW, TRUE, 0);
    EXPECT_EQ(tree.GetEditControl(), nullptr);
}

TEST_F(CommonControlsTest, ADragListBoxMovesTheItemDroppedOnAnother) {
    CDragListBox list;
    ASSERT_TRUE(list.Create(WS_CHILD | WS_VISIBLE | WS_BORDER | LBS_NOTIFY | LBS_HASSTRINGS,
                            CRect(20, 20, 180, 160), &host, 1301));
    for (const char* s : {"one", "two", "three", "four"})
        list.AddString(s);
    CRect first, fourth;
    list.GetItemRect(0, &first);
    list.GetItemRect(3, &fourth);
    // "one" dragged onto "four": it goes in before it.
    driver.MouseDown(list.m_hWnd, first.left + 10, first.CenterPoint().y);
    // Small steps of 4 pixels pass over the items between, as a hand would, before the button is
    // released just inside "four".
    for (int y = first.CenterPoint().y; y < fourth.top + 2; y += 4)
        driver.MouseMove(list.m_hWnd, first.left + 12, y);
    driver.MouseUp(list.m_hWnd, first.left + 12, fourth.top + 2);
    // Taking "one" out moves "four" from index 3 to 2, so going in before it gives index 2, and
    // the selection goes along.
    EXPECT_EQ(Items(list), (std::vector<std::string>{"two", "three", "one", "four"}));
    EXPECT_EQ(list.GetCurSel(), 2);
    // Dropped where it started, nothing moves.
    list.GetItemRect(1, &first);
    driver.MouseDown(list.m_hWnd, first.left + 10, first.CenterPoint().y);
    // Moves down 6 pixels and comes back to 2 below the start, so the release is on the item that
    // was pressed.
    driver.MouseMove(list.m_hWnd, first.left + 10, first.CenterPoint().y + 6);
    driver.MouseUp(list.m_hWnd, first.left + 10, first.CenterPoint().y + 2);
    EXPECT_EQ(Items(list), (std::vector<std::string>{"two", "three", "one", "four"}));
}

TEST_F(CommonControlsTest, ToolTipsOfChildControlsAskTheirParentForTheText) {
    CTipPanel panel;
    ASSERT_TRUE(panel.Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, CRect(0, 0, 300, 100), &host, 1302));
    ASSERT_TRUE(panel.m_first.Create("First", WS_CHILD | WS_VISIBLE, CRect(10, 10, 110, 40), &panel, 1311));
    ASSERT_TRUE(
        panel.m_second.Create("Second", WS_CHILD | WS_VISIBLE, CRect(150, 10, 250, 40), &panel, 1312));
    EXPECT_FALSE(panel.EnableToolTips(TRUE)) << "they were off";
    // Rests the mouse on a control: two moves, then the clock goes past the double-click time,
    // which is the default delay before a tip shows.
    auto rest = [&](CWnd& on) {
        driver.MouseMove(on.m_hWnd, 30, 10);
        driver.MouseMove(on.m_hWnd, 31, 11);
        driver.Advance(::GetDoubleClickTime() + 100);
    };
    // Kept outside the lambda because the snapshot below needs the window that shownText found.
    HWND tip = nullptr;
    auto shownText = [&] {
        tip = ::FindWindowA(TOOLTIPS_CLASS, nullptr);
        char text[64] = {0};
        // A tip window that exists but is hidden counts as no tip and gives no text.
        if (tip && ::IsWindowVisible(tip))
            ::GetWindowTextA(tip, text, sizeof(text));
        return std::string(text);
    };
    rest(panel.m_first);
    EXPECT_EQ(shownText(), "tip of 1311");
    rest(panel.m_second);
    EXPECT_EQ(shownText(), "tip of 1312");
    EXPECT_TRUE(driver.SaveSnapshot(tip, kntest::ScratchFolder() + "/mfc-tooltip.png"));
    // The exact list shows that each control was asked about once, in the order visited.
    EXPECT_EQ(panel.m_asked, (std::vector<UINT>{1311, 1312}));
    // Destroys the window while the object is whole; in a destructor the button members would go
    // before the CWnd base.
    panel.DestroyWindow();
}

TEST_F(CommonControlsTest, AToolTheHitTestNamesWithoutAWindowGetsItsTipFromTheOwner) {
    CDrawnToolPanel panel;
    ASSERT_TRUE(panel.Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, CRect(0, 0, 300, 100), &host, 1303));
    ASSERT_TRUE(panel.m_first.Create("First", WS_CHILD | WS_VISIBLE, CRect(10, 10, 110, 40), &panel, 1311));
    panel.EnableToolTips(TRUE);
    // The mouse goes to the panel in its own coordinates, even over the button, so the panel's hit
    // test decides which tool is meant.
    auto restAt = [&](int x, int y) {
        driver.MouseMove(panel.m_hWnd, x, y);
        driver.MouseMove(panel.m_hWnd, x + 1, y + 1);
        driver.Advance(::GetDoubleClickTime() + 100);
        HWND tip = ::FindWindowA(TOOLTIPS_CLASS, nullptr);
        char text[64] = {0};
        if (tip && ::IsWindowVisible(tip))
            ::GetWindowTextA(tip, text, sizeof(text));
        return std::string(text);
    };
    EXPECT_EQ(restAt(220, 60), "tip of 7");
    EXPECT_EQ(restAt(30, 20), "tip of 1311") << "the base hit test still finds the control";
    EXPECT_EQ(restAt(150, 70), "") << "nothing there, no tip";
    // The empty spot has added no request.
    EXPECT_EQ(panel.m_asked, (std::vector<UINT>{7, 1311}));
    panel.DestroyWindow();
}

TEST_F(CommonControlsTest, TheControlClassesSetAndReadTheirControls) {
    // Slider: the range in both halves, positions held within it.
    CSliderCtrl slider;
    ASSERT_TRUE(slider.Create(WS_CHILD | WS_VISIBLE | TBS_HORZ, CRect(10, 10, 200, 40), &host, 1330));
    slider.SetRange(-20, 80);
    int lo = 0, hi = 0;
    slider.GetRange(lo, hi);
    EXPECT_EQ(std::make_pair(lo, hi), std::make_pair(-20, 80));
    slider.SetPos(30);
    EXPECT_EQ(slider.GetPos(), 30);
    // Beyond the range, so the position is held at the upper end, 80.
    slider.SetPos(500);
    EXPECT_EQ(slider.GetPos(), 80);
    slider.SetPageSize(25);
    EXPECT_EQ(slider.GetPageSize(), 25);

    // Spin button: a 32-bit range, its position shown in the buddy edit.
    CEdit buddy;
    ASSERT_TRUE(buddy.Create(WS_CHILD | WS_VISIBLE | WS_BORDER, CRect(10, 50, 80, 72), &host, 1331));
    CSpinButtonCtrl spin;
    ASSERT_TRUE(spin.Create(WS_CHILD | WS_VISIBLE | UDS_SETBUDDYINT, CRect(80, 50, 96, 72), &host, 1332));
    // The style asks for the position to be written into a buddy but doesn't pick one, so it is
    // set by hand.
    spin.SetBuddy(&buddy);
    EXPECT_EQ(spin.GetBuddy(), &buddy);
    spin.SetRange32(-5, 100000);
    spin.GetRange32(lo, hi);
    EXPECT_EQ(std::make_pair(lo, hi), std::make_pair(-5, 100000));
    // Needs more than 16 bits: cut to 16, the position would read back as 4464.
    spin.SetPos(70000);
    EXPECT_EQ(spin.GetPos(), 70000);
    CString text;
    buddy.GetWindowText(text);
    EXPECT_STREQ(text, "70,000"); // with thousands separators unless UDS_NOTHOUSANDS

    // Tab control: items by text, the current one.
    CTabCtrl tabs;
    ASSERT_TRUE(tabs.Create(WS_CHILD | WS_VISIBLE, CRect(10, 80, 300, 120), &host, 1333));
    EXPECT_EQ(tabs.InsertItem(0, "Video"), 0);
    EXPECT_EQ(tabs.InsertItem(1, "Sound"), 1);
    // Goes in before "Sound", which moves to index 2 and is read there below.
    EXPECT_EQ(tabs.InsertItem(1, "Titles"), 1);
    EXPECT_EQ(tabs.GetItemCount(), 3);
    char name[32] = {};
    TCITEM item{};
    // The mask limits the request to the text, which is copied into the caller's buffer of the
    // given size.
    item.mask = TCIF_TEXT;
    item.pszText = name;
    item.cchTextMax = sizeof(name);
    ASSERT_TRUE(tabs.GetItem(2, &item));
    EXPECT_STREQ(name, "Sound");
    tabs.SetCurSel(2);
    EXPECT_EQ(tabs.GetCurSel(), 2);

    // List control: rows with their sub-item texts, data and selection.
    CListCtrl list;
    // Columns and sub-item texts show in report view, hence the style.
    ASSERT_TRUE(list.Create(WS_CHILD | WS_VISIBLE | LVS_REPORT, CRect(10, 130, 300, 220), &host, 1334));
    EXPECT_EQ(list.InsertColumn(0, "Name", LVCFMT_LEFT, 120), 0);
    EXPECT_EQ(list.InsertColumn(1, "Length", LVCFMT_LEFT, 80), 1);
    EXPECT_EQ(list.InsertItem(0, "clip.avi"), 0);
    EXPECT_EQ(list.InsertItem(1, "song.wav"), 1);
    EXPECT_TRUE(list.SetItemText(1, 1, "3:20"));
    EXPECT_TRUE(list.SetItemData(0, 42));
    EXPECT_EQ(list.GetItemCount(), 2);
    EXPECT_STREQ(list.GetItemText(1, 0), "song.wav");
    EXPECT_STREQ(list.GetItemText(1, 1), "3:20");
    EXPECT_EQ(list.GetItemData(0), 42u);
    // The second value is the mask of the bits to change; other state bits stay as they are.
    EXPECT_TRUE(list.SetItemState(1, LVIS_SELECTED, LVIS_SELECTED));
    EXPECT_EQ(list.GetSelectedCount(), 1u);
    // Starting from -1 includes item 0 in the search.
    EXPECT_EQ(list.GetNextItem(-1, LVNI_SELECTED), 1);

    // Tool tip control: a tool per window with its text.
    CToolTipCtrl tips;
    ASSERT_TRUE(tips.Create(&host));
    EXPECT_TRUE(tips.AddTool(&buddy, "Frames to skip"));
    EXPECT_TRUE(tips.AddTool(&tabs, "Pages"));
    EXPECT_EQ(tips.GetToolCount(), 2);
    tips.GetText(text, &buddy);
    EXPECT_STREQ(text, "Frames to skip");
    // Replaces the text of the existing tool, so the count falls from 2 to 1 only through DelTool
    // below.
    tips.UpdateTipText("Frames to drop", &buddy);
    tips.GetText(text, &buddy);
    EXPECT_STREQ(text, "Frames to drop");
    tips.DelTool(&tabs);
    EXPECT_EQ(tips.GetToolCount(), 1);
    tips.DestroyWindow();
}

TEST_F(CommonControlsTest, ABitmapButtonTakesItsBitmapsSizeAndShowsThePressedOneWhileDown) {
    CBitmapButton button;
    // The owner-draw style is needed because the button paints its bitmaps when asked to draw the
    // item. The 100 by 60 size here is replaced by SizeToContent.
    ASSERT_TRUE(button.Create("", WS_CHILD | WS_VISIBLE | BS_OWNERDRAW, CRect(20, 20, 120, 80), &host, 1320));
    ASSERT_TRUE(button.LoadBitmaps(IDB_BUTTON_UP, IDB_BUTTON_DOWN));
    button.SizeToContent();
    CRect rc;
    button.GetWindowRect(&rc);
    EXPECT_EQ(rc.Size(), CSize(24, 16));
    // Samples the middle of the 24 by 16 button. Pending painting is done first, and the mask
    // leaves just the three colour bytes to compare.
    auto centre = [&] {
        button.UpdateWindow();
        return driver.Snapshot(button.m_hWnd).Pixel(12, 8) & 0xFFFFFF;
    };
    EXPECT_EQ(centre(), 0x00A000u) << "up";
    driver.MouseDown(button.m_hWnd, 12, 8);
    EXPECT_EQ(centre(), 0xC80000u) << "pressed";
    driver.MouseUp(button.m_hWnd, 12, 8);
    EXPECT_EQ(centre(), 0x00A000u) << "up again";
    // A bitmap that is not there fails the load.
    CBitmapButton missing;
    // No such resource exists, so this object stays without bitmaps and reports failure.
    EXPECT_FALSE(missing.LoadBitmaps(9999));
}
