// The main frame: notifications in their fixed order, the layout of a
// first start and a restored one, the common notification, hand-overs and
// drops queued and opened in an idle cycle, File New and closing.

#include <filesystem>
#include <fstream>

#include "gallery/windows/CHoardWnd.h"
#include "platform/mfc/AfxRes.h"
#include "platform/suite/z32base/DisplayQueue.h"
#include "platform/suite/z32base/Queue.h"
#include "platform/suite/zfccomm/CommNotify.h"
#include "platform/user/User.h"
#include "vectorapp/document/VxChild.h"
#include "vectorapp/document/VxDelayTimer.h"
#include "vectorapp/document/VxDoc.h"
#include "vectorapp/document/VxNotify.h"
#include "vectorapp/document/VxSettings.h"
#include "vectorapp/resources/VxRes.h"
#include "vectorapp/tests/VxAppFixture.h"

namespace {

// The tests drive the main frame by messages and idle calls and read the result from its bars, its
// message boxes and the stored settings.
class FrameTest : public VxAppTest {
public:
    void SetUp() override {
        VxAppTest::SetUp();
        ASSERT_TRUE(Start());
        ASSERT_NE(frame, nullptr);
    }
    void TearDown() override {
        // Observers set by a test refer to its local variables, which no longer exist here, and
        // the frame may still notify its bars while the base class closes it.
        VxBarObserverHook() = nullptr;
        VxAppTest::TearDown();
    }
    std::string ChildTitle() {
        CMDIChildWnd* child = frame->MDIGetActive();
        // No active child gives an empty title instead of a call through null.
        if (!child)
            return "";
        char text[256] = {0};
        ::GetWindowTextA(child->m_hWnd, text, sizeof text);
        return text;
    }
};

TEST_F(FrameTest, NotificationsReachTheirBarsInTheFixedOrder) {
    std::vector<std::pair<unsigned, std::string>> heard;
    VxBarObserverHook() = [&](const char* bar, unsigned code, WPARAM, LPARAM) { heard.emplace_back(code, bar); };
    // The text lists the bars in the order in which they must hear a code; a code without an entry
    // must reach none of them.
    std::map<unsigned, std::string> expected = {
        {0, "std style opt edit time"}, {1, "std style opt edit time"},  {10, "std style opt edit time"},
        {20, "std style opt edit time"}, {30, "std style opt"},          {50, "style"},
        {60, "style edit"},              {70, "std style opt edit time"}, {80, "std"},
        {90, "opt"},                     {92, "opt"},                     {93, "std"},
        {110, "opt"},                    {120, "style opt"},              {130, "opt"},
    };
    // The range runs one past the highest listed code, 130, so the gaps between the codes and the
    // first value beyond them are tried as well.
    for (unsigned code = 0; code <= 131; ++code) {
        heard.clear();
        frame->fnNotify(nullptr, code, 1, 0);
        std::string order;
        for (const auto& [c, bar] : heard) {
            EXPECT_EQ(c, code);
            // Joined with spaces, the names check membership and order at once: code 60 must give
            // "style edit", not "edit style".
            order += (order.empty() ? "" : " ") + bar;
        }
        const auto it = expected.find(code);
        EXPECT_EQ(order, it == expected.end() ? "" : it->second) << "code " << code;
    }
}

TEST_F(FrameTest, AFirstStartBuildsTheFreshLayoutAndStoresVersionTwo) {
    EXPECT_EQ(VxUIConfig().m_nVxUIVersion, 2);
    EXPECT_TRUE(frame->m_wndObjStyle.IsFloating());
    EXPECT_TRUE(frame->m_wndTimeCtl.IsFloating());
    // The panel has its floating place from the start, although it is hidden until its tool needs
    // it.
    EXPECT_FALSE(frame->m_wndTimeCtl.IsWindowVisible()) << "only with the Moving Path tool";
    EXPECT_FALSE(frame->m_wndColorPal.IsFloating());
    EXPECT_TRUE(frame->m_wndColorPal.IsWindowVisible());
    CRect panel, palette;
    frame->m_wndEditTool.GetWindowRect(&panel);
    frame->m_wndColorPal.GetWindowRect(&palette);
    // A palette docked at another side would begin to the right of the tool panel's edge.
    EXPECT_LE(palette.left, panel.right) << "the palette docked at the left with the tool panel";
    EXPECT_TRUE(frame->m_wndStatusBar.IsWindowVisible());
    // Bars are numbered 0 to 6, and the library window is reached by number like the bars although
    // it is a window of its own.
    for (int i = 0; i < 7; ++i)
        EXPECT_NE(frame->fnGetBar(i), nullptr) << i;
    EXPECT_EQ(frame->fnGetBar(VXBAR_LIBRARY), frame->fnGetLibraryWindow());
}

TEST_F(FrameTest, ALayoutIsRestoredAtTheNextStart) {
    // The palette floats and the status bar is hidden when the program ends.
    frame->FloatControlBar(&frame->m_wndColorPal, CPoint(300, 200));
    // The command toggles, and the status bar is visible after a first start, so one call hides
    // it.
    Command(ID_VX_BAR_STATUS);
    EXPECT_FALSE(frame->m_wndStatusBar.IsWindowVisible());
    // Restart ends the program and starts it again, so app and frame stand for new objects
    // afterwards and the state below was read from the settings.
    ASSERT_TRUE(Restart());
    EXPECT_TRUE(frame->m_wndColorPal.IsFloating());
    EXPECT_FALSE(frame->m_wndStatusBar.IsWindowVisible());
}

TEST_F(FrameTest, CommonNotificationSubCodes) {
    HCURSOR cursor = nullptr;
    // The high word carries the sub-code, here 10, and the LPARAM points to the variable that
    // receives the cursor.
    EXPECT_EQ(frame->SendMessage(ZFC_COMMNOTIFY, 10 << 16, reinterpret_cast<LPARAM>(&cursor)), 0);
    EXPECT_NE(cursor, nullptr);
    EXPECT_EQ(frame->SendMessage(ZFC_COMMNOTIFY, 11 << 16, 0), IDS_APPNAME);
    struct Filter {
        // The stored preference and the value sent are numbered differently: 0, 1 and 2 go out as
        // 1, 2 and 0.
        int preference, sent;
    } filters[] = {{0, 1}, {1, 2}, {2, 0}};
    for (const Filter& f : filters) {
        VxPreferences().m_nColorFilter = f.preference;
        // No filter is sent as -1, so a message that wrote nothing would show.
        int value = -1;
        frame->SendMessage(ZFC_COMMNOTIFY, 13 << 16, reinterpret_cast<LPARAM>(&value));
        EXPECT_EQ(value, f.sent);
    }
    frame->m_wndStatusBar.ShowWindow(SW_SHOW);
    const BYTE colour[3] = {1, 2, 3};
    // The low word picks the form: 0 shows the three bytes as R, G and B, while 1 shows the first
    // byte alone as a grey value.
    frame->SendMessage(ZFC_COMMNOTIFY, 15 << 16, reinterpret_cast<LPARAM>(colour));
    EXPECT_EQ(frame->m_wndStatusBar.GetPaneText(0), "R:1 G:2 B:3");
    frame->SendMessage(ZFC_COMMNOTIFY, (15 << 16) | 1, reinterpret_cast<LPARAM>(colour));
    EXPECT_EQ(frame->m_wndStatusBar.GetPaneText(0), "Grey:1");
    // The high word is 16 + 11 = 27. A handler that looked at the lower four bits alone would take
    // it for sub-code 11 and return the name's number.
    EXPECT_EQ(frame->SendMessage(ZFC_COMMNOTIFY, 0x100000 | (11 << 16), 0), 0) << "beyond the sub-codes";
}

TEST_F(FrameTest, HandedOverNamesOpenInAnIdleCycleWithoutPendingDrawing) {
    const std::string folder = kntest::ScratchFolder("files");
    // The path holds a space, so the quotes are what keeps it one name, and a switch follows it as
    // on a command line.
    std::string text = "\"" + folder + "/my title.zvx\" /x";
    // A drawing request holds the queue back.
    static int served = 0;
    // The counter is static because the callback becomes a plain function pointer and so cannot
    // capture. It keeps its value between runs and is therefore set to 0 here.
    served = 0;
    D32QUEUEREQ request;
    request.cb = [](int, int, RECT*, void*) -> BOOL {
        ++served;
        return TRUE;
    };
    const RECT rect{0, 0, 10, 10};
    ASSERT_TRUE(d32AddQueue(frame->m_hWnd, &rect, 0, 1, &request));
    // One is added for the terminating zero, which travels with the text.
    COPYDATASTRUCT data{0, static_cast<DWORD>(text.size() + 1), text.data()};
    // A missing file: the open fails with its message and the queue goes on.
    EXPECT_TRUE(frame->SendMessage(WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data)));
    EXPECT_EQ(g_vxOpenPending, 1);
    EXPECT_FALSE(IsQueueEmpty(app->m_hOpenQueue));
    // The waiting drawing request uses up this cycle, so the name stays queued and the pending
    // mark stays at 1.
    app->OnIdle(0);
    EXPECT_EQ(served, 1);
    EXPECT_EQ(g_vxOpenPending, 1) << "nothing opened in a cycle that drew";
    // Counted after the drawing cycle, so a new box can only come from the open in the next one.
    const size_t boxes = driver.MessageBoxes().size();
    app->OnIdle(0);
    EXPECT_EQ(g_vxOpenPending, 0);
    EXPECT_TRUE(IsQueueEmpty(app->m_hOpenQueue));
    ASSERT_GT(driver.MessageBoxes().size(), boxes);

    // A hand-over of one byte only raises the window.
    COPYDATASTRUCT empty{0, 1, const_cast<char*>("")};
    // The single byte is the terminating zero, which means an empty command line: nothing is
    // queued and the message returns FALSE.
    EXPECT_FALSE(frame->SendMessage(WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&empty)));
    EXPECT_EQ(g_vxOpenPending, 0);
}

// The names of missing files in the boxes shown since box number from.
std::vector<std::string> NamedInBoxes(kn::TestDriver& driver, size_t from, const std::vector<std::string>& names) {
    // Boxes form the outer loop, so names come out in the order of the messages, and one reported
    // twice appears twice. A result equal to the input therefore shows each name once and in
    // order.
    std::vector<std::string> named;
    for (size_t i = from; i < driver.MessageBoxes().size(); ++i)
        for (const std::string& name : names)
            if (driver.MessageBoxes()[i].text.find(name) != std::string::npos)
                named.push_back(name);
    return named;
}

TEST_F(FrameTest, DroppedNamesOpenInOrderAndAFullQueueKeepsTheFirst) {
    const std::string folder = kntest::ScratchFolder("drop");
    const std::vector<std::string> names = {folder + "/one.zvx", folder + "/two.zvx", folder + "/three.zvx"};
    size_t from = driver.MessageBoxes().size();
    ASSERT_TRUE(driver.DropFiles(frame->m_hWnd, 50, 50, names));
    // Three names are dealt with in two cycles, so a cycle may open more than one.
    app->OnIdle(0);
    app->OnIdle(0);
    EXPECT_EQ(NamedInBoxes(driver, from, names), names) << "each missing file is reported, in order";
    EXPECT_TRUE(IsQueueEmpty(app->m_hOpenQueue));

    // The program's queue is swapped for one with room for a single name. The first name fills it,
    // and the two behind it are dropped without a message.
    DeleteQueue(app->m_hOpenQueue);
    app->m_hOpenQueue = CreateQueue(1, 1);
    from = driver.MessageBoxes().size();
    ASSERT_TRUE(driver.DropFiles(frame->m_hWnd, 50, 50, names));
    app->OnIdle(0);
    app->OnIdle(0);
    EXPECT_EQ(NamedInBoxes(driver, from, names), std::vector<std::string>{names[0]});
    // This is a global, so it is set back for the tests that follow.
    g_vxOpenPending = 0;
}

// A name handed over while the open of another shows its message is opened
// in the next idle cycle, not left in the queue unseen, and the message
// stays in front.
TEST_F(FrameTest, ANameHandedOverDuringAnOpenIsOpenedNext) {
    const std::string folder = kntest::ScratchFolder("files");
    const std::vector<std::string> names = {folder + "/first.zvx", folder + "/second.zvx"};
    // The structure takes a pointer to non-const data, so the name is copied out of the const
    // list.
    std::string handed = names[1];
    HWND front = nullptr, box = nullptr;
    // The handler runs while the first open is still waiting for its message to be answered, which
    // places the hand-over in the middle of an open.
    driver.OnModal([&](kn::ModalLoop& loop) {
        COPYDATASTRUCT data{0, static_cast<DWORD>(handed.size() + 1), handed.data()};
        frame->SendMessage(WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data));
        // Read after the hand-over, because receiving a name normally raises the frame and could
        // push it over the box.
        front = ::GetForegroundWindow();
        box = loop.window;
        driver.PressKey(VK_RETURN);
    });
    const size_t from = driver.MessageBoxes().size();
    ASSERT_TRUE(app->fnQueueCommandLine(names[0].c_str()));
    app->OnIdle(0);
    // The end of the first open must not clear the mark set during it, or the second name would
    // wait with nothing to announce it.
    EXPECT_EQ(g_vxOpenPending, 1) << "the second name waits";
    app->OnIdle(0);
    EXPECT_EQ(NamedInBoxes(driver, from, names), names);
    EXPECT_EQ(g_vxOpenPending, 0);
    EXPECT_TRUE(IsQueueEmpty(app->m_hOpenQueue));
    EXPECT_EQ(front, box) << "the box stays in front of the frame";
}

// The user's cancel of the first of three names drops the other two.
TEST_F(FrameTest, ACancelledOpenDropsTheRestOfTheQueue) {
    const std::string folder = kntest::ScratchFolder("files");
    const std::vector<std::string> names = {folder + "/one.zvx", folder + "/two.zvx", folder + "/three.zvx"};
    // The load of the first is stopped while its message shows.
    driver.OnModal([this](kn::ModalLoop&) {
        // Set while the box is up, so the cancel is found when the first open returns and before
        // the next name is taken from the queue.
        g_vxOpenCancelled = 1;
        driver.PressKey(VK_RETURN);
    });
    const size_t from = driver.MessageBoxes().size();
    ASSERT_TRUE(driver.DropFiles(frame->m_hWnd, 50, 50, names));
    app->OnIdle(0);
    app->OnIdle(0);
    // The other two files are missing as well, so an attempt to open either would have added a box
    // with its name.
    EXPECT_EQ(NamedInBoxes(driver, from, names), std::vector<std::string>{names[0]});
    EXPECT_TRUE(IsQueueEmpty(app->m_hOpenQueue));
    g_vxOpenCancelled = 0;
}

TEST_F(FrameTest, FileNewRunsTheNewDialogAndTitlesTheChild) {
    // CheckRadioButton sends no click to the dialog, so the click is sent by hand. The ratio lock
    // is taken off before the sizes are typed, because with it one size could change the other.
    driver.OnModal([this](kn::ModalLoop& loop) {
        ::CheckRadioButton(loop.window, IDC_STANDARD, IDC_USERDEF, IDC_USERDEF);
        ::SendMessageA(loop.window, WM_COMMAND, MAKEWPARAM(IDC_USERDEF, BN_CLICKED),
                       reinterpret_cast<LPARAM>(::GetDlgItem(loop.window, IDC_USERDEF)));
        ::CheckDlgButton(loop.window, IDC_KEEPRATIO, BST_UNCHECKED);
        ::SetDlgItemTextA(loop.window, IDC_WIDTH, "640");
        ::SetDlgItemTextA(loop.window, IDC_HEIGHT, "360");
        ::SetDlgItemTextA(loop.window, IDC_RATECOMBO, "25");
        ::SetDlgItemTextA(loop.window, IDC_TC_MIN, "00");
        ::SetDlgItemTextA(loop.window, IDC_TC_SEC, "10");
        ::SetDlgItemTextA(loop.window, IDC_TC_FRAME, "00");
        driver.Click(::GetDlgItem(loop.window, IDOK));
    });
    Command(ID_FILE_NEW);
    auto* child = frame->MDIGetActive();
    ASSERT_NE(child, nullptr);
    auto* doc = dynamic_cast<CVxDoc*>(child->GetActiveDocument());
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ(doc->m_nFrameWidth, 640);
    EXPECT_EQ(doc->m_nFrameHeight, 360);
    EXPECT_EQ(doc->m_dFrameRate, 25.0);
    // The length was typed as a time of 10 s, which at 25 frames a second makes 250 frames.
    EXPECT_EQ(doc->m_nFrameCount, 250);
    EXPECT_EQ(doc->m_dPasteboard, 1.5);
    EXPECT_EQ(ChildTitle(), "Vector1 [00:00:00:00]  (1x)");
    // The choice of a user-defined format is remembered for the next new document.
    EXPECT_EQ(VxLastNewFrameFmt().m_bStandard, 0);

    // Cancel makes nothing.
    driver.OnModal([this](kn::ModalLoop& loop) { driver.Click(::GetDlgItem(loop.window, IDCANCEL)); });
    Command(ID_FILE_NEW);
    // The same child is still the active one, so a cancelled dialog left no empty window behind.
    EXPECT_EQ(frame->MDIGetActive(), child);
}

TEST_F(FrameTest, ClosingStoresTheSettings) {
    // Posted, so the frame closes from the message loop as it does for a user, and not inside a
    // call made by the test.
    frame->PostMessage(WM_CLOSE);
    driver.PumpUntilIdle();
    EXPECT_EQ(app->GetProfileInt("UIConfig", "VxUIVersion", 0), 2u);
    // The default of 9 is neither hidden nor visible, so an entry that was not written would show.
    EXPECT_EQ(app->GetProfileInt("ColorPal", "Visible", 9), 1u);
    EXPECT_NE(app->GetProfileString("LastNewFrameFormat", "FrameRate", ""), "");
    EXPECT_TRUE(std::filesystem::exists(VxUIConfig().fnStyleFilePath()));
    EXPECT_EQ(std::filesystem::file_size(VxUIConfig().fnStyleFilePath()), 8740u);
}

// Settings that cannot be written: 21005 with the program's name, the
// window closes all the same and the style file is left as it was.
TEST_F(FrameTest, ARegistryThatCannotBeWrittenSaysSoAndTheWindowCloses) {
    // The registry's new copy cannot be made where a folder is in the way.
    const std::string blocker = kntest::RootFolder() + "/registry.reg.tmp";
    // A folder under the temporary file's name makes its creation fail, which stops the registry
    // from being saved without touching its present file.
    ASSERT_TRUE(std::filesystem::create_directory(blocker));
    const std::string cfg = VxUIConfig().fnStyleFilePath();
    const bool had = std::filesystem::exists(cfg);
    // The style file may not exist yet. Its presence and time are noted so that either state can
    // be shown to be unchanged.
    const auto when = had ? std::filesystem::last_write_time(cfg) : std::filesystem::file_time_type{};
    // The handle is kept apart because the frame object deletes itself when its window goes.
    const HWND window = frame->m_hWnd;
    frame->PostMessage(WM_CLOSE);
    driver.PumpUntilIdle();
    // The object is gone after the close, so the fixture must not reach it through this pointer.
    frame = nullptr;
    ASSERT_FALSE(driver.MessageBoxes().empty());
    EXPECT_EQ(driver.MessageBoxes().back().text, "Cannot write to the registry database.");
    EXPECT_EQ(driver.MessageBoxes().back().caption, "Vectoria");
    EXPECT_FALSE(::IsWindow(window));
    EXPECT_EQ(std::filesystem::exists(cfg), had);
    if (had) {
        EXPECT_EQ(std::filesystem::last_write_time(cfg), when);
    }
    // The folder is taken away again so that later writes of the registry succeed.
    std::filesystem::remove(blocker);
}

} // namespace

namespace {

// A window's size is kept and its position moved just far enough that one icon's width and height
// stay inside the work area. The two directions are handled apart. With an icon of 32, a window
// from -500 to -300 is moved to -168 to 32.
TEST(KeepOnScreenTest, AWindowOffTheScreenComesBackByOneIcon) {
    const int icon = ::GetSystemMetrics(SM_CXICON), iconH = ::GetSystemMetrics(SM_CYICON);
    const int areaW = ::GetSystemMetrics(SM_CXFULLSCREEN), areaH = ::GetSystemMetrics(SM_CYFULLSCREEN);
    // The row with the right edge at exactly one icon marks the limit: it stays where it is, while
    // anything further left is moved.
    struct Case {
        const char* name;
        RECT given;
        RECT kept;
    } cases[] = {
        {"on screen", {10, 20, 210, 120}, {10, 20, 210, 120}},
        {"off to the left", {-500, 20, -300, 120}, {icon - 200, 20, icon, 120}},
        {"right edge exactly at one icon", {icon - 200, 20, icon, 120}, {icon - 200, 20, icon, 120}},
        {"off to the right", {areaW + 50, 20, areaW + 250, 120}, {areaW - icon, 20, areaW - icon + 200, 120}},
        {"above", {10, -400, 210, -300}, {10, iconH - 100, 210, iconH}},
        {"below and left", {-900, areaH + 10, -700, areaH + 110},
         {icon - 200, areaH - iconH, icon, areaH - iconH + 100}},
    };
    for (const Case& c : cases) {
        RECT r = c.given;
        CMainFrame::fnKeepRectOnScreen(&r);
        // As vectors the four edges are compared together, and a failure prints both sets.
        EXPECT_EQ((std::vector<LONG>{r.left, r.top, r.right, r.bottom}),
                  (std::vector<LONG>{c.kept.left, c.kept.top, c.kept.right, c.kept.bottom}))
            << c.name;
    }
}

TEST_F(FrameTest, ADisplayChangeBringsFloatingPanelsBack) {
    // While it floats, a bar sits in a small frame of its own, and that frame is what has to be
    // moved; docked, its parent frame would be the main one.
    CFrameWnd* floating = frame->m_wndObjStyle.GetParentFrame();
    ASSERT_TRUE(frame->m_wndObjStyle.IsFloating());
    ASSERT_NE(floating, frame);
    CWnd* library = frame->fnGetLibraryWindow();
    ASSERT_NE(library, nullptr);
    for (CWnd* w : {static_cast<CWnd*>(floating), library})
        w->SetWindowPos(nullptr, -2000, -2000, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    // The message carries the new colour depth and size. The checks use the system metrics, so
    // they hold whatever size is sent.
    frame->SendMessage(WM_DISPLAYCHANGE, 32, MAKELPARAM(1024, 768));
    for (CWnd* w : {static_cast<CWnd*>(floating), library}) {
        CRect rect;
        w->GetWindowRect(&rect);
        // Both windows lay beyond the left and the top edge, so they come back until their lower
        // right corner shows one icon.
        EXPECT_EQ(rect.right, ::GetSystemMetrics(SM_CXICON));
        EXPECT_EQ(rect.bottom, ::GetSystemMetrics(SM_CYICON));
    }
}

} // namespace

namespace {

// The production library window of a frame that is not maximised.
class LibraryWindowTest : public VxAppTest {
public:
    void SetUp() override {
        VxAppTest::SetUp();
        // The values must be stored before Start, since the frame takes its place from the
        // settings when it is created.
        PresetInt("MainWindowUI", "ShowCmd", SW_SHOWNORMAL);
        PresetInt("MainWindowUI", "Width", 1000);
        PresetInt("MainWindowUI", "Height", 700);
        ASSERT_TRUE(Start());
        ASSERT_NE(frame, nullptr);
    }
    // Null comes back both when the window is gone and when it is of another class, so the tests
    // assert the result first.
    CHoardWnd* Library() const { return dynamic_cast<CHoardWnd*>(frame->fnGetLibraryWindow()); }
    static CRect Rect(CWnd* w) {
        CRect r;
        w->GetWindowRect(&r);
        return r;
    }
};

TEST_F(LibraryWindowTest, AFirstStartShowsItBesideTheStylePanel) {
    CHoardWnd* library = Library();
    ASSERT_NE(library, nullptr);
    char title[64] = {0};
    ::GetWindowTextA(library->m_hWnd, title, sizeof title);
    EXPECT_STREQ(title, "Production Library");
    // An owned window stays above its owner, which is why the library lies over the frame without
    // being its child.
    EXPECT_EQ(::GetWindow(library->m_hWnd, GW_OWNER), frame->m_hWnd);
    EXPECT_TRUE(library->IsWindowVisible());
    EXPECT_EQ(::GetActiveWindow(), frame->m_hWnd) << "the frame is active again";
    // Its place of a first start: the right third of the screen, from the
    // attribute toolbar down to the style panel, which floats left of it on
    // the status bar; the time panel floats at the same height at the left.
    const int cx = ::GetSystemMetrics(SM_CXSCREEN);
    const CRect lib = Rect(library), style = Rect(frame->m_wndObjStyle.GetParentFrame());
    const CRect time = Rect(frame->m_wndTimeCtl.GetParentFrame());
    const CRect status = Rect(&frame->m_wndStatusBar), options = Rect(&frame->m_wndOptTool);
    // Integer division sets the split: on a screen 1024 wide the library is 341 wide and starts at
    // 683, so its right edge meets the screen's.
    EXPECT_EQ(lib.left, cx - cx / 3);
    EXPECT_EQ(lib.Width(), cx / 3);
    EXPECT_EQ(lib.top, options.bottom);
    EXPECT_EQ(lib.bottom, style.bottom);
    EXPECT_EQ(style.right, lib.left);
    EXPECT_EQ(style.bottom, status.top);
    EXPECT_EQ(time.left, 0);
    EXPECT_EQ(time.top, style.top);
}

TEST_F(LibraryWindowTest, ItsCommandsShowAndHideItAndItsStateIsKept) {
    CHoardWnd* library = Library();
    ASSERT_NE(library, nullptr);
    // Two commands, a menu item's and a button's, switch the same window. The steps mix them to
    // show that neither keeps a state of its own, and end with the library hidden.
    struct Step {
        UINT command;
        bool shown;
    } steps[] = {{ID_VX_BAR_LIBRARY, false},
                 {ID_VX_BAR_LIBRARY, true},
                 {ID_VX_BTN_LIBRARY, false},
                 {ID_VX_BTN_LIBRARY, true},
                 {ID_VX_BAR_LIBRARY, false}};
    for (const Step& step : steps) {
        Command(step.command);
        EXPECT_EQ(library->IsWindowVisible() != FALSE, step.shown) << step.command;
    }
    // Hidden, moved and with a wider tree when the program ends.
    library->SetWindowPos(nullptr, 120, 90, 300, 420, SWP_NOZORDER | SWP_NOACTIVATE);
    library->m_wndSplitter.SetColumnInfo(0, 140, 30);
    library->m_wndSplitter.RecalcLayout();
    // The width is read back after the layout, since the splitter decides what the 140 asked for
    // becomes.
    const int tree = GetTreeVwWidth(library);
    ASSERT_TRUE(Restart());
    EXPECT_EQ(app->GetProfileInt("HoardWindowUI", "Visible", 9), 0u);
    EXPECT_EQ(app->GetProfileInt("HoardWindowUI", "TreeViewWidth", 0), static_cast<UINT>(tree));
    HKEY gallery = nullptr;
    EXPECT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, (std::string(kSettingsKey) + "\\Production Library").c_str(), 0,
                           KEY_READ, &gallery),
              ERROR_SUCCESS)
        << "the gallery's own record";
    RegCloseKey(gallery);
    // The restart destroyed the earlier window, so the pointer is fetched anew.
    library = Library();
    ASSERT_NE(library, nullptr);
    EXPECT_FALSE(library->IsWindowVisible());
    // The place was given as 120, 90 with size 300 by 420, which makes the right edge 420 and the
    // bottom 510. It is kept although the window was hidden when it was stored.
    EXPECT_EQ(Rect(library), CRect(120, 90, 420, 510));
    Command(ID_VX_BAR_LIBRARY);
    EXPECT_TRUE(library->IsWindowVisible());
    EXPECT_EQ(Rect(library), CRect(120, 90, 420, 510)) << "shown where it was";
}

TEST_F(LibraryWindowTest, ToolTipsFollowTheSetting) {
    CHoardWnd* library = Library();
    ASSERT_NE(library, nullptr);
    for (WPARAM on : {0, 1}) {
        // The library's toolbar is not among the bars that the observer names, so its flag is read
        // directly.
        frame->fnNotify(nullptr, VXN_TOOLTIPS, on, 0);
        EXPECT_EQ((library->m_wndToolBar.m_nFlags & WF_TOOLTIPS) != 0, on != 0) << on;
    }
    // Without the window the bars hear of it all the same.
    library->DestroyWindow();
    driver.PumpUntilIdle();
    ASSERT_EQ(frame->fnGetLibraryWindow(), nullptr);
    EXPECT_EQ(frame->fnGetBar(VXBAR_LIBRARY), nullptr) << "the bar table holds no window that went";
    // The command is sent with no library window present and must come through that.
    Command(ID_VX_BAR_LIBRARY);
    std::vector<std::string> heard;
    VxBarObserverHook() = [&](const char* bar, unsigned, WPARAM, LPARAM) { heard.emplace_back(bar); };
    frame->fnNotify(nullptr, VXN_TOOLTIPS, 0, 0);
    // The observer refers to the local list, so it is taken off before the test ends.
    VxBarObserverHook() = nullptr;
    EXPECT_EQ(heard, (std::vector<std::string>{"std", "style", "opt", "edit", "time"}));
}

// A damaged document named at the start is refused with a box; once it is
// answered the frame, not the library window above it, is active again, so
// the next keys go to the frame.
TEST_F(LibraryWindowTest, AfterABoxForADamagedDocumentTheFrameIsActive) {
    ASSERT_NE(Library(), nullptr);
    const std::string name = kntest::ScratchFolder("damaged") + "/bad.zvx";
    {
        // The inner block closes the stream, so the bytes are on disk before the frame opens the
        // file.
        std::ofstream out(name, std::ios::binary);
        out << std::string(300, '\x5a');
    }
    std::string text = "\"" + name + "\"";
    COPYDATASTRUCT data{0, static_cast<DWORD>(text.size() + 1), text.data()};
    // The name is merely queued by the message; the open and its box come with the idle call
    // below.
    ASSERT_TRUE(frame->SendMessage(WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data)));
    const size_t boxes = driver.MessageBoxes().size();
    app->OnIdle(0);
    ASSERT_EQ(driver.MessageBoxes().size(), boxes + 1);
    // The text tells the refusal of a file's contents from the message for a missing file.
    EXPECT_NE(driver.MessageBoxes().back().text.find("not in a format"), std::string::npos);
    driver.PumpUntilIdle();
    EXPECT_EQ(::GetActiveWindow(), frame->m_hWnd);
}

// A layout stored by an older version is laid out afresh once.
TEST_F(VxAppTest, AnOlderLayoutVersionGivesTheFreshLayout) {
    // The old version must be in the settings before the start, when the frame decides between the
    // stored layout and the fresh one.
    PresetInt("UIConfig", "VxUIVersion", 1);
    ASSERT_TRUE(Start());
    EXPECT_EQ(VxUIConfig().m_nVxUIVersion, 2);
    EXPECT_FALSE(frame->m_wndColorPal.IsFloating()) << "docked left under the tool panel";
    EXPECT_TRUE(frame->m_wndObjStyle.IsFloating());
    EXPECT_TRUE(frame->m_wndTimeCtl.IsFloating());
    frame->PostMessage(WM_CLOSE);
    driver.PumpUntilIdle();
    // Version 2 is written on closing, so the next start keeps the user's layout.
    EXPECT_EQ(app->GetProfileInt("UIConfig", "VxUIVersion", 0), 2u);
}

TEST_F(LibraryWindowTest, KeysTypedInTheLibraryAreNotTheFramesCommands) {
    CHoardWnd* library = Library();
    ASSERT_NE(library, nullptr);
    // Both activation and focus are moved, because keys go to the focused window and the library
    // is a top-level window of its own.
    auto into = [this](CWnd* w) {
        w->SetActiveWindow();
        w->SetFocus();
        driver.PumpUntilIdle();
    };
    // Delete in the library is the library's: a waiting change of the
    // drawing is not applied by it, as it is by a Delete in the frame.
    ASSERT_TRUE(VxDelayTimer().fnStart(&frame->m_wndStatusBar, 1000));
    // The timer stands for the waiting change: it must still run after Delete in the library and
    // be stopped by the same key in the frame.
    into(library);
    driver.PressKey(VK_DELETE);
    EXPECT_TRUE(VxDelayTimer().fnIsRunning());
    into(frame);
    driver.PressKey(VK_DELETE);
    EXPECT_FALSE(VxDelayTimer().fnIsRunning());
    // Ctrl+N is File New in the frame only.
    int asked = 0;
    // One handler serves both presses. It stays unused after the first if the library keeps the
    // key, and the count then shows that the dialog came from the frame.
    driver.OnModal([&](kn::ModalLoop& loop) {
        ++asked;
        driver.Click(::GetDlgItem(loop.window, IDCANCEL));
    });
    into(library);
    driver.PressKey('N', kn::TestDriver::Control);
    EXPECT_EQ(asked, 0);
    into(frame);
    driver.PressKey('N', kn::TestDriver::Control);
    EXPECT_EQ(asked, 1);
}

} // namespace
