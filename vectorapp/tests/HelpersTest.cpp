// Help routing, the program's messages through the suite's box, and the
// small window helpers: dialog item widths, icon button modes, the bars'
// menu, the tools' repeat timer, the delayed-update timer and full screen.

#include <filesystem>
#include <fstream>

#include "platform/suite/z32comm/CommonText.h"
#include "platform/suite/z32comm/ErrInfo.h"
#include "platform/suite/z32comm/IconButtons.h"
#include "platform/suite/z32comm/MessageBox.h"
#include "platform/suite/zfccnbtn/IconBtn.h"
#include "platform/user/User.h"
#include "vectorapp/document/VxChild.h"
#include "vectorapp/document/VxDelayTimer.h"
#include "vectorapp/document/VxHelpers.h"
#include "vectorapp/document/VxMessages.h"
#include "vectorapp/resources/VxRes.h"
#include "vectorapp/tests/VxAppFixture.h"

namespace {

// Each test runs against a started program with its main window. A fatal assertion in SetUp skips
// the test body but not TearDown, so what TearDown restores must not depend on SetUp having
// finished.
class HelpersTest : public VxAppTest {
public:
    void SetUp() override {
        VxAppTest::SetUp();
        ASSERT_TRUE(Start());
        ASSERT_NE(frame, nullptr);
    }
    void TearDown() override {
        // The observer and the timer hook can refer to variables of a test body that has already
        // ended. Both go back before the base class shuts the program down, so that no box or
        // timer during shutdown reaches them.
        kn::SetShowMbObserver(nullptr);
        g_vxSetTimer = saved_;
        VxAppTest::TearDown();
    }
    // Taken when the fixture is constructed, before a test can put its own function in the hook.
    VxSetTimerFn saved_ = g_vxSetTimer;
};

// A plain window that counts what it is told.
struct Listener {
    static LRESULT CALLBACK Proc(HWND hwnd, UINT message, WPARAM w, LPARAM l) {
        // Null for the messages sent during CreateWindowExA, because the constructor stores the
        // pointer only afterwards. Those go straight to DefWindowProcA.
        auto* self = reinterpret_cast<Listener*>(::GetWindowLongPtrA(hwnd, GWLP_USERDATA));
        if (self && message == WM_CANCELMODE)
            ++self->cancels;
        // The log is not checked here, so a listener that can be told of a delayed update must be
        // given one.
        if (self && message == WM_VX_DELAYEDUPDATE)
            self->log->push_back("update " + self->name);
        // Only the listener with a timer set passes ticks on; the result of OnTimer is dropped.
        // This is how the delayed-update test plays the part the main frame has in the program.
        if (self && message == WM_TIMER && self->timer) {
            self->timer->OnTimer();
            return 0;
        }
        return ::DefWindowProcA(hwnd, message, w, l);
    }
    explicit Listener(std::string n, std::vector<std::string>* l = nullptr, HWND parent = nullptr)
        : name(std::move(n)), log(l) {
        // Every listener registers the class again. From the second one on the call fails, which
        // does no harm since the class is already there.
        WNDCLASSA wc{};
        wc.lpfnWndProc = Proc;
        wc.lpszClassName = "VxHelpersListener";
        ::RegisterClassA(&wc);
        // The name is also the window title, which lets the timer hook in the delayed-update test
        // turn a window handle back into "A" or "B".
        hwnd = ::CreateWindowExA(0, "VxHelpersListener", name.c_str(), parent ? WS_CHILD | WS_VISIBLE : WS_POPUP, 0,
                                 0, 200, 100, parent, nullptr, nullptr, nullptr);
        ::SetWindowLongPtrA(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
        wnd.Attach(hwnd);
    }
    ~Listener() {
        // Detaching first leaves the window to this destructor alone; a CWnd that still held the
        // handle would destroy it too. The IsWindow test covers a child that went with its parent.
        wnd.Detach();
        if (::IsWindow(hwnd))
            ::DestroyWindow(hwnd);
    }
    std::string name;
    std::vector<std::string>* log = nullptr;
    HWND hwnd = nullptr;
    CWnd wnd;
    int cancels = 0;
    CDelayUpdateTimer* timer = nullptr;
};

TEST_F(HelpersTest, HelpRequestsGoToTheirKindFileAndWindow) {
    // Help files without pages: each request is recorded and says so in a
    // box, which the driver answers.
    const std::string folder = kntest::ScratchFolder("help");
    const std::string file = folder + "/VX.HLP";
    // The program keeps a bare pointer into the local string, so the test sets it back to null
    // before the string goes.
    app->m_pszHelpFilePath = file.c_str();
    app->m_strPaletteHelp = folder + "/swatchbar.hlp";

    enum { NONE = 0 };
    // The high part of data gives the kind of request and the low part the id: 0x10000 a command,
    // 0x20000 a resource, 0x40000 the non-client area, 0x50000 a control. So 0x10000 + 5900 is
    // command 5900, which lies in 5881..5950 and gives topic 336. The pending id and the two hits
    // stand for what the program would find out itself; a pending id wins over data.
    struct Case {
        const char* name;
        DWORD_PTR data;
        UINT pending, frameHit, styleHit;
        UINT command; // 0: no request
        std::string file;
        ULONG_PTR topic;
    };
    // In WinHelp's notation "file>name" opens the topic in the named secondary window of that help
    // file instead of the main one.
    const std::string m = file + ">m";
    const std::string palette = folder + "/swatchbar.hlp";
    // Ranges are tried at their ends where they share a topic: 5881 and 5950 both give 336.
    // Folding means that several ids share one topic, as 57620 does with 57616. The two last rows
    // ask for frame 101, yet the answer follows the pending id.
    const Case cases[] = {
        {"command 5881..5950", 0x10000 + 5900, 0, 0, 0, HELP_CONTEXT, file, 336},
        {"system command", 0x10000 + 0xF060, 0, 0, 0, HELP_CONTEXTPOPUP, file, 0xF060},
        {"other command in window m", 0x10000 + 33001, 0, 0, 0, HELP_CONTEXT, m, 33001},
        {"recent files fold", 0x10000 + 57620, 0, 0, 0, HELP_CONTEXT, m, 57616},
        {"suite entries fold", 0x10000 + 60010, 0, 0, 0, HELP_CONTEXT, m, 60000},
        {"resource 5881..5950", 0x20000 + 5881, 0, 0, 0, HELP_CONTEXT, file, 336},
        {"frame 101, nothing under the cursor", 0x20000 + 101, 0, 0, 0, HELP_FINDER, file, 0},
        {"frame 101 via the tool panel", 0x20000 + 101, 0, 0x20000 + 522, 0, HELP_CONTEXT, file, 522},
        {"frame 102 via a command button", 0x20000 + 102, 0, 0x10000 + 33001, 0, HELP_CONTEXT, m, 33001},
        {"tool 502 without an answer", 0x20000 + 502, 0, 0, 0, HELP_CONTEXT, file, 502},
        {"resource 0 without an answer", 0x20000, 0, 0, 0, HELP_FINDER, file, 0},
        {"450..459 are topics", 0x20000 + 455, 0, 0, 0, HELP_CONTEXT, file, 455},
        {"525 popup", 0x20000 + 525, 0, 0, 0, HELP_CONTEXTPOPUP, file, 525},
        {"526..528 window m", 0x20000 + 527, 0, 0, 0, HELP_CONTEXT, m, 527},
        {"style 923 without an answer", 0x20000 + 923, 0, 0, 0, HELP_CONTEXT, file, 923},
        {"style 926 without an answer", 0x20000 + 926, 0, 0, 0, NONE, "", 0},
        {"style 925 via its control", 0x20000 + 925, 0, 0, 0x50000 + 5900, HELP_CONTEXT, file, 336},
        {"931..949 popup", 0x20000 + 940, 0, 0, 0, HELP_CONTEXTPOPUP, file, 940},
        {"other resource: contents", 0x20000 + 304, 0, 0, 0, HELP_FINDER, file, 0},
        {"colour palette ids", 0x20000 + 3250, 0, 0, 0, HELP_CONTEXTPOPUP, palette, 3250},
        {"non-client area", 0x40000 + 1234, 0, 0, 0, HELP_CONTEXTPOPUP, file, 1234},
        {"an id below 100", 0x40000 + 12, 0, 0, 0, HELP_FINDER, file, 0},
        {"control", 0x50000 + 1234, 0, 0, 0, HELP_CONTEXTPOPUP, file, 1234},
        {"control 5881..5950", 0x50000 + 5950, 0, 0, 0, HELP_CONTEXT, file, 336},
        {"another base", 0x70000 + 5, 0, 0, 0, NONE, "", 0},
        {"pending system item", 0x20000 + 101, 0xF020, 0, 0, HELP_CONTEXTPOPUP, file, 0xF020},
        {"pending menu item", 0x20000 + 101, 33001, 0, 0, HELP_CONTEXT, m, 33001},
    };
    for (const Case& c : cases) {
        // All three inputs are set for every row, so nothing is carried over from the row before.
        app->m_nPendingHelpId = c.pending;
        app->frameHitTest = c.frameHit;
        app->styleHelpId = c.styleHit;
        // The driver's list grows over the whole test, so a row is judged by the growth: none for
        // NONE, exactly one otherwise.
        const size_t before = driver.HelpRequests().size();
        app->WinHelp(c.data);
        if (c.command == NONE) {
            EXPECT_EQ(driver.HelpRequests().size(), before) << c.name;
            continue;
        }
        ASSERT_EQ(driver.HelpRequests().size(), before + 1) << c.name;
        const kn::HelpRequest& r = driver.HelpRequests().back();
        EXPECT_EQ(r.command, c.command) << c.name;
        EXPECT_EQ(r.file, c.file) << c.name;
        EXPECT_EQ(r.data, c.topic) << c.name;
        EXPECT_EQ(r.window, frame->m_hWnd) << c.name;
    }
    // The last row leaves 33001 pending. Without this the request below would not be the plain
    // command 5900 that is known to work from the first row.
    app->m_nPendingHelpId = 0;

    // Nothing while the main window is disabled.
    frame->EnableWindow(FALSE);
    const size_t before = driver.HelpRequests().size();
    app->WinHelp(0x10000 + 5900);
    EXPECT_EQ(driver.HelpRequests().size(), before);
    frame->EnableWindow(TRUE);
    app->m_pszHelpFilePath = nullptr;
}

TEST_F(HelpersTest, TheLastErrorIsShownOnceWithItsNumbers) {
    std::vector<C32MBREC> requests;
    std::vector<std::string> texts;
    // The text is copied while the observer runs, because the record holds only a pointer to it.
    // The lambda refers to local vectors, which is why TearDown removes it.
    kn::SetShowMbObserver([&](const C32MBREC& r) {
        requests.push_back(r);
        texts.emplace_back(r.pszText ? r.pszText : "");
    });
    Listener holder("holder");
    char suite4010[261] = {0};
    // The expected text comes from the suite's own table. The assertion makes sure there is one,
    // since two empty strings would compare equal and prove nothing.
    ASSERT_GT(c32GetString(4010, suite4010, sizeof suite4010), 0);
    struct Case {
        const char* name;
        int code;
        bool shown;
        std::string text;
    } cases[] = {
        {"no error", 0, false, ""},
        {"cancelled by the user", 5200, false, ""},
        {"the program's string", 21016, true, VxString(IDS_NO_VIO_FORMAT)},
        {"the suite's text", 4010, true, suite4010},
    };
    for (const Case& c : cases) {
        requests.clear();
        texts.clear();
        // A row that shows nothing leaves its code recorded, as 5200 does, so the record is
        // emptied before each row.
        c32ResetDLLErrInfo();
        if (c.code)
            c32SetDLLErrInfo(nullptr, c.code, 2, 16002, 7, 9);
        ::SetCapture(holder.hwnd);
        // Zeroed after the capture is taken, so that only a WM_CANCELMODE caused by ShowLastError
        // is counted.
        holder.cancels = 0;
        ShowLastError();
        // Starts at -1, a value no row expects, so a call that wrote nothing would be noticed.
        int code = -1;
        c32GetDLLErrorInfo(nullptr, &code, nullptr, nullptr, nullptr, nullptr);
        if (!c.shown) {
            EXPECT_TRUE(requests.empty()) << c.name;
            EXPECT_EQ(code, c.code) << c.name << ": the record stays";
            EXPECT_EQ(holder.cancels, 0) << c.name;
            continue;
        }
        ASSERT_EQ(requests.size(), 1u) << c.name;
        // The numbers given to c32SetDLLErrInfo must come back in the request: 16002 as the
        // module, 7 as the function and 9 as the place. dwShowError stays 0 here, unlike in the
        // error form below.
        const C32MBREC& r = requests[0];
        EXPECT_EQ(r.hwndOwner, frame->m_hWnd) << c.name << ": the main window by default";
        EXPECT_STREQ(r.pszCaption, "Vectoria") << c.name;
        EXPECT_EQ(r.uStyle, 0u) << c.name;
        EXPECT_EQ(texts[0], c.text) << c.name;
        EXPECT_EQ(r.dwCode, 0u) << c.name;
        EXPECT_EQ(r.dwReserved5, 1u) << c.name;
        EXPECT_EQ(r.dwModule, 16002u) << c.name;
        EXPECT_EQ(r.dwFunction, 7u) << c.name;
        EXPECT_EQ(r.dwPlace, 9u) << c.name;
        EXPECT_EQ(r.dwShowError, 0u) << c.name;
        EXPECT_EQ(r.dwReserved10, 0u) << c.name;
        EXPECT_EQ(code, 0) << c.name << ": the record is cleared";
        EXPECT_EQ(holder.cancels, 1) << c.name << ": the capture is cancelled first";
    }
    ::ReleaseCapture();

    // The error form asks the box to show the recorded error.
    requests.clear();
    // The id passed in is also the result, so a caller can report an error and return its code in
    // one step.
    EXPECT_EQ(ShowErrorById(nullptr, IDS_NO_VIO_FORMAT, VXMOD_DOCUMENT, 2, 3), UINT(IDS_NO_VIO_FORMAT));
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].dwShowError, 1u);
    EXPECT_EQ(requests[0].dwModule, 16002u);
}

TEST_F(HelpersTest, FitDlgItemWidthGivesTheRightControlItsWidth) {
    Listener dialog("dialog");
    auto control = [&](int id, int x, int w) {
        return ::CreateWindowExA(0, "STATIC", "", WS_CHILD | WS_VISIBLE, x, 10, w, 20, dialog.hwnd,
                                 reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), nullptr, nullptr);
    };
    // Gives the control's rectangle in the dialog's client coordinates, the same ones the controls
    // are created in. Mapping two points converts both corners of the RECT.
    auto rect = [&](int id) {
        RECT r{};
        HWND item = ::GetDlgItem(dialog.hwnd, id);
        ::GetWindowRect(item, &r);
        ::MapWindowPoints(nullptr, dialog.hwnd, reinterpret_cast<POINT*>(&r), 2);
        return std::vector<LONG>{r.left, r.top, r.right, r.bottom};
    };
    // The right control keeps its right edge and takes the new width; the left one takes up the
    // difference and the gap stays. In "widened" the right control goes from 120..170 to 140..170,
    // so the left one grows by 20 to 10..130 and the gap is still 10. The left control must be
    // wider than the requested width: at 40 against 40 the result is FALSE and nothing moves.
    struct Case {
        const char* name;
        int leftX, leftW, rightX, rightW, width;
        BOOL result;
        std::vector<LONG> left, right;
    } cases[] = {
        {"widened", 10, 100, 120, 50, 30, TRUE, {10, 10, 130, 30}, {140, 10, 170, 30}},
        {"narrowed", 10, 100, 120, 50, 80, TRUE, {10, 10, 80, 30}, {90, 10, 170, 30}},
        {"already that wide", 10, 100, 120, 50, 50, TRUE, {10, 10, 110, 30}, {120, 10, 170, 30}},
        {"left not wider than the width", 10, 40, 60, 50, 40, FALSE, {10, 10, 50, 30}, {60, 10, 110, 30}},
        {"empty left", 10, 0, 60, 50, 40, FALSE, {10, 10, 10, 30}, {60, 10, 110, 30}},
    };
    for (const Case& c : cases) {
        // Each row uses ids 1 and 2 again, so the pair is destroyed at the end of the row;
        // otherwise GetDlgItem could find an older control.
        HWND l = control(1, c.leftX, c.leftW), r = control(2, c.rightX, c.rightW);
        EXPECT_EQ(FitDlgItemWidth(dialog.hwnd, 1, 2, c.width), c.result) << c.name;
        EXPECT_EQ(rect(1), c.left) << c.name;
        EXPECT_EQ(rect(2), c.right) << c.name;
        ::DestroyWindow(l);
        ::DestroyWindow(r);
    }
    // Only the left control exists now, as the loop destroyed its pairs.
    control(1, 10, 100);
    EXPECT_FALSE(FitDlgItemWidth(dialog.hwnd, 1, 2, 30)) << "a missing control";
}

TEST_F(HelpersTest, IconButtonsInNestedDialogsSwitchMode) {
    ASSERT_TRUE(CIconBtn::Register());
    Listener dialog("dialog");
    Listener page("page", nullptr, dialog.hwnd);
    Listener inner("inner", nullptr, page.hwnd);
    // One button sits directly in the dialog and the other two levels further down, so a walk over
    // the direct children alone would miss the second.
    HWND buttons[2] = {CIconBtn::Create(dialog.hwnd, WS_CHILD | WS_VISIBLE, 1),
                       CIconBtn::Create(inner.hwnd, WS_CHILD | WS_VISIBLE, 2)};
    // Both modes are set in turn, so the buttons' initial mode cannot satisfy the test by itself.
    for (BOOL colour : {FALSE, TRUE}) {
        SetIconButtonsMode(dialog.hwnd, colour);
        for (HWND b : buttons)
            EXPECT_EQ(::SendMessageA(b, ZIBM_GETMODE, 0, 0), colour ? ZIB_COLOR : ZIB_GREY);
    }
}

TEST_F(HelpersTest, TheBarsMenuChecksTheVisibleBars) {
    // One bar is hidden and one shown beforehand, so both a cleared and a set mark are certain to
    // be checked.
    frame->ShowControlBar(&frame->m_wndStatusBar, FALSE, FALSE);
    frame->ShowControlBar(&frame->m_wndStdTool, TRUE, FALSE);
    std::map<UINT, bool> checked;
    bool shown = false;
    // The marks are read inside the handler, while the menu is open. Cancelling the menu ends its
    // loop and lets ShowBarsMenu return.
    driver.OnModal([&](kn::ModalLoop& loop) {
        shown = true;
        for (UINT id = ID_VX_BAR_FIRST; id <= ID_VX_BAR_TIMECTL; ++id)
            checked[id] = (::GetMenuState(loop.menu, id, MF_BYCOMMAND) & MF_CHECKED) != 0;
        driver.CancelMenu();
    });
    app->m_nPendingHelpId = 33001;
    ShowBarsMenu(100, 100);
    ASSERT_TRUE(shown);
    EXPECT_EQ(app->m_nPendingHelpId, 0u) << "the pending help id is cleared";
    // Menu ids follow the bar index, so bar i belongs to ID_VX_BAR_FIRST + i. An index without a
    // bar must be unchecked.
    for (int i = 0; i < 7; ++i) {
        CWnd* bar = frame->fnGetBar(i);
        EXPECT_EQ(checked[ID_VX_BAR_FIRST + i], bar && bar->IsWindowVisible()) << i;
    }
    EXPECT_FALSE(checked[ID_VX_BAR_STATUS]);
    EXPECT_TRUE(checked[ID_VX_BAR_STD]);
    EXPECT_TRUE(checked[ID_VX_BAR_LIBRARY]) << "the library window shows at start";
    EXPECT_EQ(checked[ID_VX_BAR_TIMECTL], frame->m_wndTimeCtl.IsWindowVisible() != FALSE);

    // Not in full screen.
    shown = false;
    // In full screen no menu opens and this handler stays queued. The last call, out of full
    // screen, uses it up, so it does not outlive the local flag it refers to, and shows that it
    // would have run.
    driver.OnModal([&](kn::ModalLoop&) {
        shown = true;
        driver.CancelMenu();
    });
    frame->m_bViewFullScreen = 1;
    ShowBarsMenu(100, 100);
    frame->m_bViewFullScreen = 0;
    EXPECT_FALSE(shown);
    ShowBarsMenu(100, 100); // takes the handler
    EXPECT_TRUE(shown);
}

TEST_F(HelpersTest, TheToolTimerRunsForItsToolWithItsId) {
    Listener tool("tool");
    EXPECT_FALSE(SetToolTimer(nullptr, TRUE));
    EXPECT_TRUE(SetToolTimer(tool.hwnd, TRUE));
    // Without a window, FALSE asks whether the timer is running. With a window it stops the timer
    // and succeeds even if none was running.
    EXPECT_TRUE(SetToolTimer(nullptr, FALSE)) << "running";
    EXPECT_TRUE(SetToolTimer(tool.hwnd, FALSE));
    EXPECT_FALSE(SetToolTimer(nullptr, FALSE)) << "stopped";
    EXPECT_TRUE(SetToolTimer(tool.hwnd, FALSE)) << "stopping a stopped timer";

    // The hook lambda captures nothing, so it reaches its list through a static, which is emptied
    // first in case the test runs again in the same process.
    static std::vector<std::pair<UINT_PTR, UINT>> set;
    set.clear();
    // Ignores the requested id and starts a real timer under 281. SetToolTimer must see the
    // difference, give up and kill that timer; KillTimer failing on 281 below shows that it is
    // gone.
    g_vxSetTimer = [](HWND hwnd, UINT_PTR, UINT elapse) -> UINT_PTR {
        set.emplace_back(281, elapse);
        return ::SetTimer(hwnd, 281, elapse, nullptr);
    };
    EXPECT_FALSE(SetToolTimer(tool.hwnd, TRUE)) << "the system gave another id";
    EXPECT_EQ(set, (std::vector<std::pair<UINT_PTR, UINT>>{{281, 250}}));
    EXPECT_FALSE(SetToolTimer(nullptr, FALSE));
    EXPECT_FALSE(::KillTimer(tool.hwnd, 281)) << "the other timer was killed";
}

TEST_F(HelpersTest, TheDelayedUpdateTimer) {
    std::vector<std::string> log;
    Listener owner("owner", &log);
    Listener a("A", &log), b("B", &log);
    static std::vector<std::string>* setLog = nullptr;
    static bool failSet = false;
    setLog = &log;
    failSet = false;
    g_vxSetTimer = [](HWND hwnd, UINT_PTR id, UINT elapse) -> UINT_PTR {
        // The delayed-update timer uses the waiting window's handle as the timer id, so the window
        // title tells whom the timer is for.
        char name[16] = {0};
        ::GetWindowTextA(reinterpret_cast<HWND>(id), name, sizeof name);
        setLog->push_back("set " + std::string(name) + " " + std::to_string(elapse));
        return failSet ? 0 : ::SetTimer(hwnd, id, elapse, nullptr);
    };

    CDelayUpdateTimer timer;
    owner.timer = &timer;
    EXPECT_FALSE(timer.fnStart(&a.wnd, 600)) << "not bound yet";
    EXPECT_TRUE(log.empty()) << "no timer set";
    timer.fnBind(&owner.wnd);
    timer.fnBind(&b.wnd);
    EXPECT_EQ(timer.m_hwndOwner, owner.hwnd) << "the first owner stays";

    // A, then B: A applies its change before B's timer is set.
    EXPECT_TRUE(timer.fnStart(&a.wnd, 600));
    EXPECT_TRUE(timer.fnStart(&b.wnd, 1000));
    EXPECT_EQ(log, (std::vector<std::string>{"set A 600", "update A", "set B 1000"}));
    EXPECT_TRUE(timer.fnIsOwner(&b.wnd));
    EXPECT_FALSE(timer.fnIsOwner(&a.wnd));
    // Restarting B keeps B with the new delay.
    log.clear();
    EXPECT_TRUE(timer.fnStart(&b.wnd, 2500));
    EXPECT_EQ(timer.m_nElapse, 2500u);
    // 2400 ms is past the earlier 1000 ms delay but short of 2500, so silence here means that the
    // restart replaced the old timer. The next 200 ms bring the total to 2600 and the update is
    // due.
    driver.Advance(2400);
    driver.PumpUntilIdle();
    EXPECT_EQ(log, (std::vector<std::string>{"set B 2500"}));
    driver.Advance(200);
    driver.PumpUntilIdle();
    EXPECT_EQ(log, (std::vector<std::string>{"set B 2500", "update B"}));
    EXPECT_FALSE(timer.fnIsRunning());
    // Once the update has been delivered, the delay goes back from 2500 to 1000.
    EXPECT_EQ(timer.m_nElapse, 1000u);
    // With no window waiting OnTimer returns FALSE, which lets the owner treat the WM_TIMER as one
    // of its own.
    EXPECT_FALSE(timer.OnTimer()) << "a tick of nobody's is the owner's";

    // Stop: only for the waiting window.
    log.clear();
    EXPECT_TRUE(timer.fnStart(&a.wnd, 600));
    EXPECT_FALSE(timer.fnStop(&b.wnd));
    // Stopping does not drop the change: the waiting window is told at once, before its delay is
    // over. Only fnReset below forgets it silently.
    EXPECT_TRUE(timer.fnStop(&a.wnd));
    EXPECT_EQ(log, (std::vector<std::string>{"set A 600", "update A"}));
    // Reset forgets without telling.
    log.clear();
    EXPECT_TRUE(timer.fnStart(&a.wnd, 600));
    timer.fnReset();
    EXPECT_FALSE(timer.fnIsRunning());
    EXPECT_EQ(log, (std::vector<std::string>{"set A 600"}));

    // A tick after the waiting window went clears the timer and tells nobody.
    {
        // The window is destroyed at the end of the block while the timer still holds its handle.
        // The tick has to notice this and clear the client.
        Listener gone("C", &log);
        EXPECT_TRUE(timer.fnStart(&gone.wnd, 600));
    }
    log.clear();
    driver.Advance(700);
    driver.PumpUntilIdle();
    EXPECT_TRUE(log.empty());
    EXPECT_FALSE(timer.fnIsRunning());
    EXPECT_EQ(timer.m_hwndClient, nullptr);

    // A timer the system refuses: the warning, which can be switched off.
    failSet = true;
    g_vxDelayTimerWarning = 1;
    int warnings = 0;
    // The box to be asked again starts checked. Clearing it before OK sets g_vxDelayTimerWarning
    // to 0, so the second failed start shows nothing and the count stays 1.
    driver.OnModal([&](kn::ModalLoop& loop) {
        ++warnings;
        char caption[64] = {0};
        ::GetWindowTextA(loop.window, caption, sizeof caption);
        EXPECT_STREQ(caption, "Vectoria");
        EXPECT_EQ(::IsDlgButtonChecked(loop.window, IDC_WARN_AGAIN), UINT(BST_CHECKED));
        ::CheckDlgButton(loop.window, IDC_WARN_AGAIN, BST_UNCHECKED);
        driver.Click(::GetDlgItem(loop.window, IDOK));
    });
    EXPECT_FALSE(timer.fnStart(&a.wnd, 600));
    EXPECT_EQ(warnings, 1);
    EXPECT_EQ(g_vxDelayTimerWarning, 0);
    EXPECT_FALSE(timer.fnStart(&a.wnd, 600));
    EXPECT_EQ(warnings, 1) << "switched off";
    EXPECT_EQ(timer.m_nTimerId, 0u);
    // The fixture does not restore this global, so the test does it for the ones that follow.
    g_vxDelayTimerWarning = 1;

    failSet = false;
    // A window is waiting again, so that unbinding the real owner can be seen to drop it as well.
    EXPECT_TRUE(timer.fnStart(&a.wnd, 600));
    timer.fnUnbind(&b.wnd);
    EXPECT_TRUE(timer.m_bBound) << "another owner unbinds nothing";
    timer.fnUnbind(&owner.wnd);
    EXPECT_FALSE(timer.m_bBound);
    EXPECT_EQ(timer.m_hwndClient, nullptr);
    EXPECT_FALSE(timer.fnStart(&a.wnd, 600));
    // The timer is declared after the owner and so is destroyed first. Clearing the pointer keeps
    // a late WM_TIMER from reaching it.
    owner.timer = nullptr;
}

TEST_F(HelpersTest, TheMainFrameBindsTheDelayTimerAndTakesItsTicks) {
    std::vector<std::string> log;
    Listener a("A", &log);
    // This is the program's shared timer, which the main frame has already bound to itself. No
    // listener forwards ticks here, so the update arrives through the frame's own handling.
    EXPECT_EQ(VxDelayTimer().m_hwndOwner, frame->m_hWnd);
    ASSERT_TRUE(VxDelayTimer().fnStart(&a.wnd, VxUpdateDelay()));
    driver.Advance(VxUpdateDelay() + 10);
    driver.PumpUntilIdle();
    EXPECT_EQ(log, (std::vector<std::string>{"update A"}));
    // A command first applies a pending change.
    log.clear();
    ASSERT_TRUE(VxDelayTimer().fnStart(&a.wnd, VxUpdateDelay()));
    // The clock is not advanced after the start, so the update can come only from EndToolAction
    // and not from a tick.
    EndToolAction(FALSE);
    EXPECT_EQ(log, (std::vector<std::string>{"update A"}));
    frame->PostMessage(WM_CLOSE);
    driver.PumpUntilIdle();
    EXPECT_FALSE(VxDelayTimer().m_bBound) << "unbound when the window closes";
}

TEST_F(HelpersTest, FullScreenChildrenReachBeyondTheScreen) {
    MINMAXINFO normal{}, full{};
    // MFC frame windows delete themselves when their window is destroyed, so the child is made
    // with new and ends with DestroyWindow, without a delete.
    auto* child = new CVxMDIChild;
    ASSERT_TRUE(child->Create(nullptr, "child", WS_CHILD | WS_VISIBLE | WS_OVERLAPPEDWINDOW, CFrameWnd::rectDefault,
                              frame));
    child->SendMessage(WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&normal));
    // The flag is shared by all children, so it is set for this one message only and cleared
    // before any check.
    CVxMDIChild::s_bFullScreen = TRUE;
    child->SendMessage(WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&full));
    CVxMDIChild::s_bFullScreen = FALSE;
    const int fw = ::GetSystemMetrics(SM_CXFRAME), fh = ::GetSystemMetrics(SM_CYFRAME);
    const int cap = ::GetSystemMetrics(SM_CYSMCAPTION);
    const int sw = ::GetSystemMetrics(SM_CXSCREEN), sh = ::GetSystemMetrics(SM_CYSCREEN);
    // The window is larger than the screen so that its borders and caption fall outside. With,
    // say, a 1024 by 768 screen, frames of 4 and a caption of 16, the size is 1040 by 800 at -8,
    // -24. It then covers -8..1032 across and -24..776 down: 8 over on the left, right and bottom,
    // and 8 plus the caption at the top.
    EXPECT_EQ(full.ptMaxSize.x, sw + 4 * fw);
    EXPECT_EQ(full.ptMaxSize.y, sh + cap + 4 * fh);
    EXPECT_EQ(full.ptMaxTrackSize.x, sw + 4 * fw);
    EXPECT_EQ(full.ptMaxTrackSize.y, sh + cap + 4 * fh);
    EXPECT_EQ(full.ptMaxPosition.x, -2 * fw);
    EXPECT_EQ(full.ptMaxPosition.y, -cap - 2 * fh);
    EXPECT_LT(normal.ptMaxSize.x, full.ptMaxSize.x) << "only in full screen";
    child->DestroyWindow();
}

} // namespace
