// Start-up: the command line, the splash switches, the hand-over of a
// second start, and every step that ends the program.

#include <filesystem>

#include "platform/mfc/AfxRes.h"
#include "platform/user/User.h"
#include "vectorapp/resources/VxRes.h"
#include "vectorapp/tests/VxAppFixture.h"

namespace {

using Names = std::vector<std::string>;

// A leading slash alone does not make a switch: /x and /N are dropped, even in quotes, while
// /tmp/my title.zvx stays a name. A leading dash never drops a word here, so -N is returned as a
// name. Blanks and tabs part the words, and quotes keep blanks inside one.
TEST(CommandLineTest, NamesOfACommandLine) {
    // Five characters of folder and 4995 of name make 5000 in all.
    const std::string longName = "/tmp/" + std::string(4995, 'n');
    struct Case {
        std::string line;
        Names names;
    } cases[] = {
        {"", {}},
        {"   ", {}},
        {"\"/tmp/my title.zvx\" /x plain.zvx", {"/tmp/my title.zvx", "plain.zvx"}},
        {"/N f.zvx", {"f.zvx"}},
        {"-N f.zvx", {"-N", "f.zvx"}},
        {"\"/x\" a", {"a"}},               // a quoted switch is skipped too
        {"a -", {"a", "-"}},               // a trailing dash is a name
        {"\"unterminated name", {"unterminated name"}},
        {longName, {longName}},            // names are never cut
        {"a\tb", {"a", "b"}},
    };
    // Only the first 40 characters go into the failure text, which keeps the long name out of it.
    for (const Case& c : cases)
        EXPECT_EQ(CVxApp::fnCommandLineNames(c.line.c_str()), c.names) << c.line.substr(0, 40);
}

// Two readers of the same line are compared, and they may disagree: for "/next.zvx"
// fnSplashAllowed still gives 1, while fnSplashScan takes the leading "/n" as the switch and
// returns FALSE. The scan also removes what it takes, so "/N f.zvx" becomes " f.zvx" and "/x /N"
// becomes "/x " with its blank kept.
TEST(CommandLineTest, SplashSwitches) {
    struct Case {
        const char* line;
        int allowed;      // fnSplashAllowed
        BOOL scanShows;   // fnSplashScan
        const char* after; // the line after the scan
    } cases[] = {
        {"", 1, TRUE, ""},
        {"/n", 0, FALSE, ""},
        {"/N f.zvx", 0, FALSE, " f.zvx"},
        {"-N f.zvx", 1, TRUE, "-N f.zvx"},
        {"/next.zvx", 1, FALSE, "ext.zvx"},   // the scan takes "/n" anywhere a switch starts
        {"a/n b", 0, FALSE, "a b"},            // a '/' inside a word is examined as well
        {"f -", 1, TRUE, "f -"},               // a trailing switch character ends the scan
        {"/x /N", 0, FALSE, "/x "},
        {"/Nx", 1, FALSE, "x"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CVxApp::fnSplashAllowed(c.line), c.allowed) << c.line;
        // The scan edits its argument, so it gets a copy and the case's own line stays intact for
        // the messages.
        std::string line = c.line;
        EXPECT_EQ(CVxApp::fnSplashScan(line), c.scanShows) << c.line;
        EXPECT_EQ(line, c.after) << c.line;
    }
}

// The text ends at the given size or at the first NUL, whichever comes first: four bytes without a
// NUL cut at size 2 give "ab", and six bytes with a NUL at index 2 give "xy".
TEST(HandOverTest, ReadWithinItsSizeAndCutAtTheFirstNul) {
    char noNul[4] = {'a', 'b', 'c', 'd'};
    char inner[6] = {'x', 'y', '\0', 'z', 'z', '\0'};
    // One byte over the limit, which must be refused as a whole and not shortened.
    std::string big(VX_MAX_HANDOVER + 1, 'q');
    struct Case {
        void* data;
        DWORD size;
        BOOL ok;
        const char* text;
    } cases[] = {
        {const_cast<char*>(""), 1, FALSE, ""},      // a start without names: only raised
        {noNul, 4, TRUE, "abcd"},                   // no terminator inside the data
        {noNul, 2, TRUE, "ab"},
        {inner, 6, TRUE, "xy"},
        {big.data(), VX_MAX_HANDOVER + 1, FALSE, ""},
        {nullptr, 10, FALSE, ""},
    };
    for (const Case& c : cases) {
        COPYDATASTRUCT data{0, c.size, c.data};
        CString text = "unchanged";
        EXPECT_EQ(VxReadHandOver(&data, &text), c.ok) << c.size;
        // After a refusal the text is not checked, so callers must go by the return value.
        if (c.ok) {
            EXPECT_EQ(text, c.text);
        }
    }
}

struct FailingStep {
    const char* name;
    // A plain function pointer, so the lambdas in the table can capture nothing and reach the
    // program through the fixture they are given.
    void (*arrange)(VxAppTest&);
    const char* shown; // the box shown, or null for none
};

class StartFailureTest : public VxAppTest, public ::testing::WithParamInterface<FailingStep> {};

TEST_P(StartFailureTest, TheStepEndsTheProgram) {
    // This has to come after SetUp, which makes the application and the program folder, and before
    // Start, which reads the switches. The static ones and the injected memory figure outlive the
    // fixture object; TearDown puts them back so the next case starts normally.
    GetParam().arrange(*this);
    EXPECT_FALSE(Start());
    EXPECT_EQ(FindWindowA("VX_CLASS", nullptr), nullptr) << "no window is left";
    if (GetParam().shown) {
        // Asserted, not just expected, because back() below needs a box to be there.
        ASSERT_EQ(driver.MessageBoxes().size(), 1u);
        EXPECT_EQ(driver.MessageBoxes().back().text, GetParam().shown);
    } else {
        EXPECT_TRUE(driver.MessageBoxes().empty());
    }
}

// The last argument turns each step's name into the test's name, so names must be unique and hold
// only letters and digits, as GoogleTest demands. For s_nFailBar, 0 is the status bar, 6 the last
// bar and 7 the library window; -1, set in TearDown, fails none.
INSTANTIATE_TEST_SUITE_P(
    Steps, StartFailureTest,
    ::testing::Values(
        FailingStep{"NoConfigurationBlock", [](VxAppTest& t) { t.app->configFails = true; }, nullptr},
        FailingStep{"NoVideoLibrary", [](VxAppTest& t) { t.app->videoFails = true; }, nullptr},
        FailingStep{"TooLittleMemory", [](VxAppTest&) { zlInjectMemAvailable(2047999); },
                    "Not enough memory."},
        FailingStep{"NoGradientPlugin",
                    [](VxAppTest& t) { std::filesystem::remove_all(t.programFolder + "/vft_plug"); },
                    "Cannot find GFILL.ZPL."},
        FailingStep{"TheStatusBarFails", [](VxAppTest&) { CMainFrame::s_nFailBar = 0; }, nullptr},
        FailingStep{"AToolBarFails", [](VxAppTest&) { CMainFrame::s_nFailBar = 1; }, nullptr},
        FailingStep{"TheLastBarFails", [](VxAppTest&) { CMainFrame::s_nFailBar = 6; }, nullptr},
        FailingStep{"AToolButtonFails", [](VxAppTest&) { CToolBtnGroup::s_nFailButton = 3; }, nullptr},
        FailingStep{"TheLibraryWindowFails", [](VxAppTest&) { CMainFrame::s_nFailBar = 7; }, nullptr}),
    [](const ::testing::TestParamInfo<FailingStep>& info) { return std::string(info.param.name); });

class StartCheckTest : public VxAppTest {};

// The memory box is system-modal with the program's name as caption.
TEST_F(StartCheckTest, TheBoxIsSystemModal) {
    zlInjectMemAvailable(100);
    EXPECT_FALSE(Start());
    ASSERT_EQ(driver.MessageBoxes().size(), 1u);
    // Only the one bit is tested, as the style may carry button and icon flags too.
    EXPECT_NE(driver.MessageBoxes().back().style & MB_SYSTEMMODAL, 0u);
    EXPECT_EQ(driver.MessageBoxes().back().caption, "Vectoria");
}

// The windows made while the program starts, in order.
std::vector<HWND>& MadeWindows() {
    // A hook procedure gets no user data, so the list is static. It outlives a test, which is why
    // the test clears it first.
    static std::vector<HWND> made;
    return made;
}

// Windows calls this with HCBT_CREATEWND before the creation is complete, with the new window's
// handle in wParam. The result of the next hook is passed back because a nonzero value would stop
// the window from being made.
LRESULT CALLBACK RecordCreation(int code, WPARAM wParam, LPARAM lParam) {
    if (code == HCBT_CREATEWND)
        MadeWindows().push_back(reinterpret_cast<HWND>(wParam));
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

TEST_F(StartCheckTest, TheBarsAreMadeInTheirOrder) {
    MadeWindows().clear();
    // The hook is limited to this thread, the one Start runs on; a procedure inside the own
    // process needs no module handle.
    HHOOK hook = SetWindowsHookExA(WH_CBT, RecordCreation, nullptr, ::GetCurrentThreadId());
    ASSERT_NE(hook, nullptr);
    // The result is kept and checked later, so the hook is removed even when the start fails.
    const BOOL started = Start();
    UnhookWindowsHookEx(hook);
    ASSERT_TRUE(started);
    // The order of this table is the order the test demands. The handles can be read only now,
    // since Start sets the frame.
    const std::vector<std::pair<const char*, HWND>> bars = {
        {"status bar", frame->m_wndStatusBar.m_hWnd},
        {"standard toolbar", frame->m_wndStdTool.m_hWnd},
        {"time panel", frame->m_wndTimeCtl.m_hWnd},
        {"style panel", frame->m_wndObjStyle.m_hWnd},
        {"attribute toolbar", frame->m_wndOptTool.m_hWnd},
        {"tool panel", frame->m_wndEditTool.m_hWnd},
        {"colour palette", frame->m_wndColorPal.m_hWnd},
        {"production library", frame->fnGetLibraryWindow()->m_hWnd}};
    std::vector<std::string> expected, made;
    for (const auto& [name, hwnd] : bars)
        expected.push_back(name);
    // The hook also saw windows that are not in the table, such as the frame; only the listed
    // handles are kept, in the order of their creation.
    for (HWND hwnd : MadeWindows())
        for (const auto& [name, bar] : bars)
            if (hwnd == bar)
                made.push_back(name);
    EXPECT_EQ(made, expected);
}

TEST_F(StartCheckTest, TheGradientPluginBesideTheProgramIsEnough) {
    // SetUp put the plug-in into this folder. Removing it alone makes the start fail, as the
    // NoGradientPlugin step shows, so success here rests on the copy placed next.
    std::filesystem::remove_all(programFolder + "/vft_plug");
    PlaceGradientPlugin(false);
    ASSERT_TRUE(Start());
    EXPECT_NE(frame, nullptr);
}

} // namespace
