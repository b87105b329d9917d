// One running copy per user: the lock decides, the holder's window answers,
// a dead holder frees the lock; and the memory check.

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/suite/z32comm/ErrInfo.h"
#include "platform/suite/zfccomm/DlgItemInt.h"
#include "platform/suite/zfccomm/Messages.h"
#include "platform/suite/zfccomm/PrevInst.h"
#include "platform/user/TestDriver.h"
#include "platform/user/User.h"
#include "tests/TestSupport.h"

namespace {

// Checks the one-copy lock across real processes, then the memory check and the decimal field. For
// the lock, HoldInOtherProcess starts this same program again, restricted to
// PrevInstHelper.HoldTheLock, and hands it the tag, root and marks folder through the environment.
// The helper reports by creating a file named held or refused, which the parent polls for. A
// helper that holds the lock stays alive until Kill ends and reaps it.
LRESULT CALLBACK Plain(HWND w, UINT m, WPARAM wp, LPARAM lp) {
    return DefWindowProcA(w, m, wp, lp);
}

// Another copy of this test program, run as the helper below: it takes the
// lock of the tag in the test's root and keeps it until killed. Its process
// id once it holds the lock; -1 (and it has ended) when it was refused.
pid_t HoldInOtherProcess(const char* tag) {
    // Gives each call its own marks folder, so a held file left by an earlier helper is not taken
    // for the new one's answer.
    static int run = 0;
    const std::string marks = kntest::ScratchFolder("marks-" + std::to_string(++run));
    setenv("PREVINST_HOLD_TAG", tag, 1);
    setenv("PREVINST_HOLD_ROOT", kntest::RootFolder().c_str(), 1);
    setenv("PREVINST_HOLD_MARKS", marks.c_str(), 1);
    const int pid = kntest::SpawnProgram({"/proc/self/exe", "--gtest_filter=PrevInstHelper.HoldTheLock"});
    // The tag is what turns HoldTheLock into a helper. If it stayed set, running that test in this
    // process would end the whole program through _Exit.
    unsetenv("PREVINST_HOLD_TAG");
    if (pid <= 0)
        return -1;
    // 500 rounds of 20 ms wait about ten seconds at most; a helper that leaves no mark by then is
    // treated like a refused one.
    for (int i = 0; i < 500; ++i) {
        if (access((marks + "/held").c_str(), F_OK) == 0)
            return pid;
        if (access((marks + "/refused").c_str(), F_OK) == 0)
            break;
        usleep(20000);
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    return -1;
}

void Kill(pid_t pid) {
    // Waiting after the signal matters: once waitpid returns the process is gone, so the next
    // attempt on the lock does not race with its death.
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
}

// Runs only as the helper of HoldInOtherProcess.
TEST(PrevInstHelper, HoldTheLock) {
    const char* tag = std::getenv("PREVINST_HOLD_TAG");
    if (!tag)
        GTEST_SKIP() << "only as a helper";
    // Both processes have to use the same root, or they would not compete for the same lock.
    setenv("KINOVIA_ROOT", std::getenv("PREVINST_HOLD_ROOT"), 1);
    const std::string marks = std::getenv("PREVINST_HOLD_MARKS");
    kn::TestDriver driver;
    const bool held = zlCheckPrevInst("PrevInstTestClass", tag) == nullptr;
    std::FILE* mark = std::fopen((marks + (held ? "/held" : "/refused")).c_str(), "w");
    if (mark)
        std::fclose(mark);
    if (held)
        sleep(30); // killed by the test long before
    // Leaves without the test framework's closing work. The status is 0 for either outcome, so
    // only the mark file tells them apart.
    std::_Exit(0);
}

TEST(PrevInstTest, TheFirstHoldsTheLockUntilItExits) {
    kn::TestDriver driver;
    WNDCLASSA wc{};
    wc.lpfnWndProc = Plain;
    wc.lpszClassName = "PrevInstTestClass";
    RegisterClassA(&wc);
    // The window makes a refused start answer at once instead of waiting.
    HWND window = CreateWindowExA(0, "PrevInstTestClass", "first", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, nullptr,
                                  nullptr, nullptr, nullptr);
    EXPECT_EQ(zlCheckPrevInst("PrevInstTestClass", "tag-one"), nullptr);
    EXPECT_EQ(zlCheckPrevInst("PrevInstTestClass", "tag-one"), nullptr) << "asking again keeps it";
    // Another process cannot take it meanwhile.
    EXPECT_EQ(HoldInOtherProcess("tag-one"), -1);
    // Releases the lock while this process goes on running, so the helper's success below comes
    // from the call and not from an exit.
    zlExitInstance("tag-one");
    const pid_t other = HoldInOtherProcess("tag-one");
    ASSERT_GT(other, 0) << "released, the next start takes it";
    Kill(other);
    DestroyWindow(window);
}

TEST(PrevInstTest, TheHoldersWindowIsAnsweredAndADeadHolderFreesTheLock) {
    kn::TestDriver driver;
    WNDCLASSA wc{};
    wc.lpfnWndProc = Plain;
    wc.lpszClassName = "PrevInstTestClass";
    RegisterClassA(&wc);
    HWND window = CreateWindowExA(0, "PrevInstTestClass", "first", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, nullptr,
                                  nullptr, nullptr, nullptr);
    ASSERT_TRUE(window);
    const pid_t holder = HoldInOtherProcess("tag-two");
    ASSERT_GT(holder, 0);
    // The helper makes no window, so the one created above with the same class is what the refused
    // call finds and returns.
    EXPECT_EQ(zlCheckPrevInst("PrevInstTestClass", "tag-two"), window);
    Kill(holder); // as SIGKILL ends a running copy
    EXPECT_EQ(zlCheckPrevInst("PrevInstTestClass", "tag-two"), nullptr);
    zlExitInstance("tag-two");
    DestroyWindow(window);
}

TEST(MinMemoryTest, TheAvailableFigureDecidesAndModeOneTellsTheUser) {
    kn::TestDriver driver;
    // One below the limit fails here, and exactly 2048000 passes further down, so the limit itself
    // is enough.
    zlInjectMemAvailable(2047999);
    EXPECT_FALSE(zlCheckMinMemory(0, 2048000));
    EXPECT_TRUE(driver.MessageBoxes().empty());
    EXPECT_EQ(c32GetDLLErrorInfo(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), 0);
    EXPECT_FALSE(zlCheckMinMemory(1, 2048000));
    ASSERT_EQ(driver.MessageBoxes().size(), 1u);
    EXPECT_EQ(c32GetDLLErrorInfo(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), 0) << "shown and cleared";
    zlInjectMemAvailable(2048000);
    EXPECT_TRUE(zlCheckMinMemory(1, 2048000));
    // -1 ends the injection and the machine's real figure counts again.
    zlInjectMemAvailable(-1);
    EXPECT_TRUE(zlCheckMinMemory(1, 4096)) << "the machine has 4 KiB";
    EXPECT_EQ(driver.MessageBoxes().size(), 1u);
}

TEST(DlgItemFloatTest, NumbersWithinTheBoundsOnly) {
    kn::TestDriver driver;
    WNDCLASSA wc{};
    wc.lpfnWndProc = Plain;
    wc.lpszClassName = "FloatHost";
    RegisterClassA(&wc);
    HWND host = CreateWindowExA(0, "FloatHost", "host", WS_OVERLAPPEDWINDOW, 0, 0, 200, 100, nullptr, nullptr,
                                nullptr, nullptr);
    HWND edit = CreateWindowExA(0, "EDIT", "", WS_CHILD | WS_VISIBLE, 0, 0, 60, 20, host,
                                reinterpret_cast<HMENU>(40), nullptr, nullptr);
    ASSERT_TRUE(host && edit);
    // Both bounds are inclusive, with 0.99 and 200.01 just outside. "nan" compares false with
    // either bound, so a plain range test would let it through, and 1e400 is too large for a
    // double.
    struct Case {
        const char* text;
        bool ok;
        double value;
    } cases[] = {{"1", true, 1.0},      {" 12.5 ", true, 12.5}, {"200", true, 200.0}, {"200.01", false, 0},
                 {"0.99", false, 0},    {"", false, 0},         {"3x", false, 0},     {"nan", false, 0},
                 {"1e400", false, 0},   {"2e1", true, 20.0}};
    for (const Case& c : cases) {
        SetWindowTextA(edit, c.text);
        double v = -7;
        EXPECT_EQ(zlGetDlgItemFloat(host, 40, &v, 1.0, 200.0, FALSE, 0) != FALSE, c.ok) << c.text;
        EXPECT_DOUBLE_EQ(v, c.ok ? c.value : -7) << c.text;
    }
    EXPECT_TRUE(driver.MessageBoxes().empty());
    SetWindowTextA(edit, "500");
    SetFocus(host);
    // A null result pointer is allowed when only the check is wanted. The message writes the
    // bounds 1.0 and 200.0 without decimals, as "1 to 200".
    EXPECT_FALSE(zlGetDlgItemFloat(host, 40, nullptr, 1.0, 200.0, TRUE, 0));
    ASSERT_EQ(driver.MessageBoxes().size(), 1u);
    EXPECT_NE(driver.MessageBoxes()[0].text.find("1 to 200"), std::string::npos);
    EXPECT_EQ(GetFocus(), edit);
    EXPECT_EQ(zlGetSafeParentHwnd(edit), host);
    EXPECT_EQ(zlGetSafeParentHwnd(nullptr), nullptr);
    EXPECT_TRUE(zlIsDisplayMoreThan256());
    DestroyWindow(host);
}

} // namespace
