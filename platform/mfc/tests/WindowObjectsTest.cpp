// Window objects and handles: subclassing a window made with the raw
// window calls, temporary objects, creation, self-deleting objects and
// window classes.

#include <gtest/gtest.h>

#include <cstring>

#include "platform/mfc/AfxWin.h"
#include "platform/mfc/tests/SampleFixture.h"
#include "platform/user/TestDriver.h"
#include "tests/TestSupport.h"

namespace {

// Shared by all windows of the raw class; SetUp empties it, so entries do not leak from one test
// into the next.
std::vector<std::string> g_rawLog;

// Plays the old procedure beneath a subclassed window. The answer 55 travels back through
// SendMessage, which shows that the message really got this far.
LRESULT CALLBACK RawProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_USER + 5) {
        g_rawLog.push_back("raw user+5");
        return 55;
    }
    if (message == WM_LBUTTONDOWN)
        g_rawLog.push_back("raw lbuttondown");
    return DefWindowProcA(hwnd, message, wParam, lParam);
}

class CClickCounter : public CWnd {
public:
    int clicks = 0;
    afx_msg void OnLButtonDown(UINT nFlags, CPoint point) {
        ++clicks;
        lastPoint = point;
        // Without this call the click would end in the handler and "raw lbuttondown" would be
        // missing from the log.
        CWnd::OnLButtonDown(nFlags, point); // passes it on to the old procedure
    }
    CPoint lastPoint;
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CClickCounter, CWnd)
ON_WM_LBUTTONDOWN()
END_MESSAGE_MAP()

// A window that deletes its own object when the window goes.
class CSelfDeleting : public CWnd {
public:
    // The flag is borrowed and must outlive the window, because the destructor writes through it.
    explicit CSelfDeleting(bool* deleted) : deleted_(deleted) {}
    ~CSelfDeleting() override { *deleted_ = true; }
    // Runs as the last step of the window's destruction. The object must come from new, and
    // nothing may use it after this.
    void PostNcDestroy() override { delete this; }

private:
    bool* deleted_;
};

// Notes which messages arrive while the window is being made.
class CCreationWatcher : public CWnd {
public:
    std::vector<UINT> seen;
    BOOL PreCreateWindow(CREATESTRUCT& cs) override {
        // The style is changed before the window exists, so a caller that passes just WS_CHILD
        // still gets a visible window.
        cs.style |= WS_VISIBLE;
        return CWnd::PreCreateWindow(cs);
    }
    // Sees messages ahead of the message map and notes them before passing them on, so the list
    // keeps the order of arrival.
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        if (message == WM_NCCREATE || message == WM_CREATE || message == WM_SIZE)
            seen.push_back(message);
        return CWnd::WindowProc(message, wParam, lParam);
    }
};

// Gives each test a visible parent window and a registered raw class. The driver is a member, so
// it exists before SetUp makes windows and outlasts TearDown.
class WindowObjectsTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_rawLog.clear();
        WNDCLASSA wc{};
        wc.lpfnWndProc = RawProc;
        wc.lpszClassName = "KnRawTestWindow";
        // The result of the registration is not checked, so a class still registered from an
        // earlier test does not fail the setup.
        RegisterClassA(&wc);
        parent = CreateWindowA("STATIC", "parent", WS_OVERLAPPED | WS_VISIBLE, 0, 0, 300, 200, nullptr,
                               nullptr, nullptr, nullptr);
    }
    // Child windows that a test leaves behind go with their parent.
    void TearDown() override { DestroyWindow(parent); }

    kn::TestDriver driver;
    HWND parent = nullptr;
};

} // namespace

TEST_F(WindowObjectsTest, ARawWindowIsSubclassedAndUnsubclassed) {
    HWND raw = CreateWindowA("KnRawTestWindow", "raw", WS_CHILD | WS_VISIBLE, 10, 10, 100, 50, parent,
                             nullptr, nullptr, nullptr);
    ASSERT_NE(raw, nullptr);
    // Kept to prove later that unsubclassing puts back exactly this procedure.
    auto oldProc = reinterpret_cast<WNDPROC>(GetWindowLongPtrA(raw, GWLP_WNDPROC));

    CClickCounter counter;
    // From here the window's messages go to the object first, and the object is entered in the
    // permanent map, which both lookups below confirm.
    ASSERT_TRUE(counter.SubclassWindow(raw));
    EXPECT_EQ(CWnd::FromHandlePermanent(raw), &counter);
    EXPECT_EQ(CWnd::FromHandle(raw), &counter);
    driver.Click(raw, 7, 8);
    EXPECT_EQ(counter.clicks, 1);
    EXPECT_EQ(counter.lastPoint, CPoint(7, 8));
    // What the map does not take, and what its handler passes on, goes to
    // the old procedure.
    EXPECT_EQ(counter.SendMessage(WM_USER + 5), 55);
    // The order matters: the click was passed on by the handler, then the user message fell
    // through because the map has no entry for it.
    std::vector<std::string> expected = {"raw lbuttondown", "raw user+5"};
    EXPECT_EQ(g_rawLog, expected);

    // Unsubclassing gives the handle back without destroying the window, so the raw window can be
    // clicked again and must be destroyed by the test itself.
    EXPECT_EQ(counter.UnsubclassWindow(), raw);
    EXPECT_EQ(counter.m_hWnd, nullptr);
    EXPECT_EQ(reinterpret_cast<WNDPROC>(GetWindowLongPtrA(raw, GWLP_WNDPROC)), oldProc);
    EXPECT_EQ(CWnd::FromHandlePermanent(raw), nullptr);
    driver.Click(raw, 7, 8);
    EXPECT_EQ(counter.clicks, 1) << "the object no longer sees the window";
    DestroyWindow(raw);
}

TEST_F(WindowObjectsTest, WindowsMadeElsewhereGetOneTemporaryObject) {
    HWND raw =
        CreateWindowA("KnRawTestWindow", "raw", WS_CHILD, 0, 0, 10, 10, parent, nullptr, nullptr, nullptr);
    CWnd* temp = CWnd::FromHandle(raw);
    ASSERT_NE(temp, nullptr);
    EXPECT_EQ(temp->m_hWnd, raw);
    // A second request finds the same temporary object instead of making another, while the
    // permanent lookup keeps answering null for it.
    EXPECT_EQ(CWnd::FromHandle(raw), temp);
    EXPECT_EQ(CWnd::FromHandlePermanent(raw), nullptr);
    EXPECT_EQ(CWnd::FromHandle(nullptr), nullptr);
    // Attaching makes an object the window's own; the temporary one goes.
    CWnd owner;
    ASSERT_TRUE(owner.Attach(raw));
    EXPECT_EQ(CWnd::FromHandle(raw), &owner);
    // The handle is taken back before the local object ends, so its destructor has no window left
    // to destroy and the test can do that itself.
    EXPECT_EQ(owner.Detach(), raw);
    EXPECT_EQ(CWnd::FromHandlePermanent(raw), nullptr);
    // Frees the temporary objects; pointers obtained from FromHandle for such windows must not be
    // used past this point.
    CWnd::DeleteTempMap();
    DestroyWindow(raw);
}

TEST_F(WindowObjectsTest, MessagesSentDuringCreationReachTheObject) {
    CCreationWatcher w;
    ASSERT_TRUE(w.Create(nullptr, "watched", WS_CHILD, CRect(0, 0, 50, 40), CWnd::FromHandle(parent), 7));
    // Stops the test here if fewer than two messages came, since the next lines index the list.
    ASSERT_GE(w.seen.size(), 2u);
    EXPECT_EQ(w.seen[0], static_cast<UINT>(WM_NCCREATE));
    EXPECT_EQ(w.seen[1], static_cast<UINT>(WM_CREATE));
    EXPECT_TRUE(w.IsWindowVisible()) << "PreCreateWindow changed the style";
    EXPECT_EQ(w.GetDlgCtrlID(), 7);
    // Create was given no class name, so the library had to supply its default one.
    char cls[64];
    GetClassNameA(w.m_hWnd, cls, sizeof(cls));
    EXPECT_STREQ(cls, AFX_WND);
    w.DestroyWindow();
    EXPECT_EQ(w.m_hWnd, nullptr);
}

TEST_F(WindowObjectsTest, AnObjectThatDeletesItselfGoesWithItsWindow) {
    bool deleted = false;
    auto* w = new CSelfDeleting(&deleted);
    ASSERT_TRUE(w->Create(nullptr, "self", WS_CHILD, CRect(0, 0, 10, 10), CWnd::FromHandle(parent), 1));
    // The handle is copied while the object lives; after the destruction w points to freed memory
    // and must not be read.
    HWND h = w->m_hWnd;
    ::DestroyWindow(h);
    EXPECT_TRUE(deleted);
    EXPECT_EQ(CWnd::FromHandlePermanent(h), nullptr);
}

namespace {

// A window that refuses its WM_CREATE and deletes itself at WM_NCDESTROY,
// as a frame does. Its memory is kept, filled with a mark, so that the test
// can tell whether anything wrote into the dead object.
class CRefusingSelfDeleting : public CWnd {
public:
    // Size and address go into statics, because they are needed after the object is dead. That
    // allows for one such object at a time.
    static void* operator new(size_t size) {
        s_size = size;
        s_block = ::operator new(size);
        return s_block;
    }
    // Runs after the destructors, so the fill is the last rightful write to the block. Any byte
    // that differs later was written by someone using the dead object.
    static void operator delete(void* block) { std::memset(block, 0xAB, s_size); } // kept for the test
    static void* s_block;
    static size_t s_size;

protected:
    // Refusing WM_CREATE makes the system destroy the half-made window. That leads to
    // PostNcDestroy and the deletion, all while Create is still running.
    afx_msg int OnCreate(LPCREATESTRUCT) { return -1; }
    void PostNcDestroy() override { delete this; }
    DECLARE_MESSAGE_MAP()
};
void* CRefusingSelfDeleting::s_block = nullptr;
size_t CRefusingSelfDeleting::s_size = 0;

BEGIN_MESSAGE_MAP(CRefusingSelfDeleting, CWnd)
ON_WM_CREATE()
END_MESSAGE_MAP()

} // namespace

TEST_F(WindowObjectsTest, ARefusedCreationNeverTouchesAnObjectThatDeletedItself) {
    auto* w = new CRefusingSelfDeleting;
    // When this returns, w is already deleted. The code below therefore works on the kept block
    // and frees it at the end.
    EXPECT_FALSE(w->Create(nullptr, "refused", WS_CHILD, CRect(0, 0, 10, 10), CWnd::FromHandle(parent), 1));
    const auto* bytes = static_cast<const unsigned char*>(CRefusingSelfDeleting::s_block);
    size_t touched = 0;
    for (size_t i = 0; i < CRefusingSelfDeleting::s_size; ++i)
        touched += bytes[i] != 0xAB;
    EXPECT_EQ(touched, 0u) << "bytes written into the deleted object";
    ::operator delete(CRefusingSelfDeleting::s_block);
}

TEST_F(WindowObjectsTest, RegisteredClassNamesAreSharedAndACopiedClassIsRegisteredOnce) {
    HCURSOR arrow = LoadCursorA(nullptr, IDC_ARROW);
    // The name is derived from the arguments: equal arguments must give equal text, and another
    // style another name. The text is compared, not the pointer.
    LPCSTR a = AfxRegisterWndClass(CS_DBLCLKS, arrow);
    LPCSTR b = AfxRegisterWndClass(CS_DBLCLKS, arrow);
    LPCSTR c = AfxRegisterWndClass(CS_HREDRAW, arrow);
    ASSERT_NE(a, nullptr);
    EXPECT_STREQ(a, b);
    EXPECT_STRNE(a, c);
    WNDCLASS wc{};
    ASSERT_TRUE(GetClassInfoA(AfxGetInstanceHandle(), a, &wc));
    EXPECT_EQ(wc.style, static_cast<UINT>(CS_DBLCLKS));
    EXPECT_EQ(wc.hCursor, arrow);

    // The library registers its frame class on demand, so this must come before its description
    // can be read and copied.
    ASSERT_TRUE(AfxDeferRegisterClass(AFX_WNDFRAMEORVIEW));
    ASSERT_TRUE(GetClassInfoA(AfxGetInstanceHandle(), AFX_WNDFRAMEORVIEW, &wc));
    wc.lpszClassName = "KnCopiedClass";
    EXPECT_TRUE(AfxRegisterClass(&wc));
    EXPECT_TRUE(AfxRegisterClass(&wc)) << "a second registration of the same name is fine";
    HWND h = CreateWindowA("KnCopiedClass", "copied", WS_OVERLAPPED, 0, 0, 50, 50, nullptr, nullptr, nullptr,
                           nullptr);
    EXPECT_EQ(FindWindowA("KnCopiedClass", nullptr), h);
    DestroyWindow(h);
}

TEST_F(WindowObjectsTest, SendMessageToDescendantsReachesEveryLevel) {
    HWND child =
        CreateWindowA("KnRawTestWindow", "c", WS_CHILD, 0, 0, 10, 10, parent, nullptr, nullptr, nullptr);
    HWND grandchild =
        CreateWindowA("KnRawTestWindow", "g", WS_CHILD, 0, 0, 5, 5, child, nullptr, nullptr, nullptr);
    ASSERT_NE(grandchild, nullptr);
    // With TRUE the message goes down the whole tree, child and grandchild, giving two log
    // entries; with FALSE it stops after the child.
    CWnd::FromHandle(parent)->SendMessageToDescendants(WM_USER + 5, 0, 0, TRUE);
    EXPECT_EQ(g_rawLog.size(), 2u);
    g_rawLog.clear();
    CWnd::FromHandle(parent)->SendMessageToDescendants(WM_USER + 5, 0, 0, FALSE);
    EXPECT_EQ(g_rawLog.size(), 1u) << "only the children";
    CWnd::DeleteTempMap();
}

TEST_F(WindowObjectsTest, TheWaitCursorStaysUntilTheLastWaitEnds) {
    HCURSOR arrow = ::LoadCursorA(nullptr, IDC_ARROW), wait = ::LoadCursorA(nullptr, IDC_WAIT);
    ::SetCursor(arrow);
    CCmdTarget target;
    {
        CWaitCursor outer;
        EXPECT_EQ(::GetCursor(), wait);
        // A second wait inside the first. Its end must not bring the arrow back, because the outer
        // wait has not ended.
        target.BeginWaitCursor();
        ::SetCursor(arrow); // a message box showed its own
        outer.Restore();
        EXPECT_EQ(::GetCursor(), wait);
        target.EndWaitCursor();
        EXPECT_EQ(::GetCursor(), wait) << "the outer wait still runs";
    }
    EXPECT_EQ(::GetCursor(), arrow);
    target.EndWaitCursor(); // one end too many changes nothing
    EXPECT_EQ(::GetCursor(), arrow);
    // Begins another wait after the surplus end. If that end had pushed the count below zero, this
    // begin would not show the wait cursor.
    CWaitCursor again;
    EXPECT_EQ(::GetCursor(), wait);
}

class SampleWindowTest : public SampleTest {};

TEST_F(SampleWindowTest, TheMainWindowPaintsThroughItsPaintDC) {
    // The window has been painted during startup, so the test compares with the count so far.
    int paints = frame->m_paints;
    frame->Invalidate();
    // Sends the pending paint at once, so no message loop has to run.
    frame->UpdateWindow();
    EXPECT_EQ(frame->m_paints, paints + 1);
    kn::Surface shot = driver.Snapshot(frame->m_hWnd);
    CRect window;
    frame->GetWindowRect(&window);
    // The snapshot covers the whole window with its frame, so a client point goes to screen
    // coordinates and then back by the window's corner. The mask drops the top byte and leaves
    // red, green and blue.
    auto at = [&](int x, int y) {
        CPoint p(x, y);
        frame->ClientToScreen(&p);
        return shot.Pixel(p.x - window.left, p.y - window.top) & 0xFFFFFF;
    };
    // The filled rectangle where no child covers it, its pen, and the ground.
    EXPECT_EQ(at(116, 140), 0x0000A0u);
    // The rectangle spans x 20 to 120 and the pen is 2 wide, so x 119 lies on its right edge and
    // 116 inside. The child windows on the left end at x 110.
    EXPECT_EQ(at(119, 140), 0xC80000u);
    EXPECT_EQ(at(125, 240), 0xFFFFFFu);
    EXPECT_TRUE(driver.SaveSnapshot(frame->m_hWnd, kntest::ScratchFolder() + "/mfc-sample.png"));
}

TEST_F(SampleWindowTest, AWindowDCDrawsFromTheFramesCornerAndAClientDCFromTheClientArea) {
    // Finishes the pending paint first, so that it cannot later cover what the test draws.
    frame->UpdateWindow();
    CRect window, client(0, 0, 0, 0);
    frame->GetWindowRect(&window);
    frame->ClientToScreen(&client);
    // Without a border both squares would start at the same pixel and the test could not tell the
    // two origins apart.
    ASSERT_GT(client.left - window.left, 0) << "the frame has a border";
    {
        CWindowDC dc(frame);
        dc.FillSolidRect(0, 0, 2, 2, RGB(10, 200, 30));
        CClientDC cdc(frame);
        cdc.FillSolidRect(0, 0, 2, 2, RGB(200, 10, 30));
    }
    kn::Surface shot = driver.Snapshot(frame->m_hWnd);
    // The pixel reads as red, green, blue: 10, 200, 30 is 0A C8 1E. Point (1, 1) lies inside the 2
    // by 2 square.
    EXPECT_EQ(shot.Pixel(1, 1) & 0xFFFFFF, 0x0AC81Eu);
    EXPECT_EQ(shot.Pixel(client.left - window.left + 1, client.top - window.top + 1) & 0xFFFFFF, 0xC80A1Eu);
}
