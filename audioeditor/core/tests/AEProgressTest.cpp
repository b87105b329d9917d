/*
 * Drives the progress calls against a real window whose procedure records each WM_COMMAND it
 * receives and returns a settable answer. The fixture attaches that window before a test and
 * detaches it afterwards. A test then calls Begin, Step and End, with Stages around them when
 * several runs share one bar, and checks both the return values and the recorded commands. Keys
 * are posted to the same thread's queue to see which of them a step takes off.
 */
#include <utility>

#include "audioeditor/core/AEProgress.h"
#include "audioeditor/core/tests/AECoreTestEnv.h"
#include "platform/user/User.h"

namespace {

using namespace aetest;

// The progress window's side: every command, with the percentages of steps.
std::vector<std::pair<WPARAM, LPARAM>> gCommands;
// What BarProc returns for each command. Setting it to 0 makes the window refuse a step.
int gAnswer = 1;

LRESULT CALLBACK BarProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_COMMAND) {
        gCommands.emplace_back(wParam, lParam);
        return gAnswer;
    }
    return DefWindowProcA(hwnd, message, wParam, lParam);
}

class Progress : public CoreTest {
protected:
    void SetUp() override {
        CoreTest::SetUp();
        WNDCLASSA wc{};
        wc.lpfnWndProc = BarProc;
        wc.lpszClassName = "ProgressTestBar";
        RegisterClassA(&wc);
        bar = CreateWindowExA(0, "ProgressTestBar", "", WS_POPUP, 0, 0, 100, 20, nullptr, nullptr, nullptr, nullptr);
        // The globals outlive a test, so commands recorded by an earlier one must go before
        // Reached adds them up.
        gCommands.clear();
        gAnswer = 1;
        AEProgressAttach(nullptr, 1, bar, 100);
    }
    void TearDown() override {
        // Detaching comes before DestroyWindow, so that no later call sends to a destroyed window.
        AEProgressAttach(nullptr, 1, nullptr, 0);
        DestroyWindow(bar);
        CoreTest::TearDown();
    }
    // The percentage reached by the steps so far.
    int Reached() const {
        int p = 0;
        for (const auto& [command, lParam] : gCommands)
            if (command == AE_PROGRESS_STEP) {
                // The low word is the percentage a step starts from and the high word its
                // increase: 50 and 3 take the bar from 50 to 53.
                EXPECT_EQ(LOWORD(lParam), p) << "each step starts where the last ended";
                p = LOWORD(lParam) + HIWORD(lParam);
            }
        return p;
    }
    HWND bar = nullptr;
};

TEST_F(Progress, StagesShareTheTotal) {
    AEProgressRequest request{};
    // Two shares serve three stages, because the last stage takes what is left: 100 - 50 - 30 =
    // 20. The ends are therefore 50, 80 and 100.
    const int shares[] = {50, 30};
    ASSERT_EQ(AEProgressStages(nullptr, 3, shares, &request), 1);
    std::vector<int> ends;
    for (int stage = 0; stage < 3; ++stage) {
        ASSERT_EQ(AEProgressBegin(nullptr, 1000, &request), 1);
        for (int done = 100; done <= 1000; done += 100)
            ASSERT_EQ(AEProgressStep(nullptr, done), -1);
        ASSERT_EQ(AEProgressEnd(nullptr), 1);
        ends.push_back(Reached());
    }
    EXPECT_EQ(ends, (std::vector<int>{50, 80, 100}));
    ASSERT_EQ(AEProgressStagesEnd(nullptr), 1);
    EXPECT_EQ(gCommands.front().first, static_cast<WPARAM>(AE_PROGRESS_BEGIN));
    EXPECT_EQ(gCommands.back().first, static_cast<WPARAM>(AE_PROGRESS_END));

    // Too many stages, a null request and a count of zero are refused with 0. The array holds just
    // two shares, so 17 must be rejected before that many are read.
    EXPECT_EQ(AEProgressStages(nullptr, 17, shares, &request), 0);
    EXPECT_EQ(AEProgressStages(nullptr, 2, shares, nullptr), 0);
    EXPECT_EQ(AEProgressBegin(nullptr, 0, &request), 0);
}

TEST_F(Progress, AQueuedEscapeCancelsAndOtherKeysAreDropped) {
    AEProgressRequest request{};
    request.cancellable = 1;
    ASSERT_EQ(AEProgressBegin(nullptr, 100, &request), 1);
    PostMessageA(bar, WM_KEYDOWN, 'A', 0);
    EXPECT_EQ(AEProgressStep(nullptr, 10), -1);
    MSG msg;
    EXPECT_FALSE(PeekMessageA(&msg, nullptr, WM_KEYFIRST, WM_KEYLAST, PM_NOREMOVE)) << "the key was dropped";
    // Escape lies between two other keys, so the step has to look past 'B' to find it and also
    // drop the 'c' behind it.
    PostMessageA(bar, WM_KEYDOWN, 'B', 0);
    PostMessageA(bar, WM_KEYDOWN, VK_ESCAPE, 0);
    PostMessageA(bar, WM_CHAR, 'c', 0);
    EXPECT_EQ(AEProgressStep(nullptr, 20), 1);
    EXPECT_FALSE(PeekMessageA(&msg, nullptr, WM_KEYFIRST, WM_KEYLAST, PM_NOREMOVE));
    AEProgressEnd(nullptr);

    // Not cancellable: the keys stay for the program.
    request.cancellable = 0;
    ASSERT_EQ(AEProgressBegin(nullptr, 100, &request), 1);
    PostMessageA(bar, WM_KEYDOWN, VK_ESCAPE, 0);
    EXPECT_EQ(AEProgressStep(nullptr, 20), -1);
    // PM_REMOVE takes the Escape off the queue, so that it is not left for whatever runs next.
    EXPECT_TRUE(PeekMessageA(&msg, nullptr, WM_KEYFIRST, WM_KEYLAST, PM_REMOVE));
    AEProgressEnd(nullptr);
    // A refused step answers 0.
    ASSERT_EQ(AEProgressBegin(nullptr, 100, &request), 1);
    gAnswer = 0;
    EXPECT_EQ(AEProgressStep(nullptr, 50), 0);
    // Restored before AEProgressEnd, so that its command is not refused as well.
    gAnswer = 1;
    AEProgressEnd(nullptr);
}

TEST_F(Progress, HugeCountsStayMonotone) {
    AEProgressRequest request{};
    // At this size done * 100 reaches 40,000,000,000, far beyond 32 bits. Each turn of the loop
    // adds 8,000,000 units, which is 2 percent.
    const LONGLONG units = 400000000;
    ASSERT_EQ(AEProgressBegin(nullptr, units, &request), 1);
    for (LONGLONG done = 0; done <= units; done += units / 50)
        AEProgressStep(nullptr, done);
    EXPECT_EQ(Reached(), 100);
    AEProgressEnd(nullptr);
    for (const auto& [command, lParam] : gCommands) {
        if (command == AE_PROGRESS_STEP) {
            // A backward step would show here too: an increase of -1 reads as 65535 in an unsigned
            // high word.
            EXPECT_LT(HIWORD(lParam), 101);
        }
    }
}

TEST_F(Progress, WithoutAWindowOnlyEscapeCounts) {
    AEProgressAttach(nullptr, 1, nullptr, 100);
    AEProgressRequest request{};
    request.cancellable = 1;
    const int shares[] = {50};
    EXPECT_EQ(AEProgressStages(nullptr, 2, shares, &request), 1);
    AEProgressStagesEnd(nullptr);
    ASSERT_EQ(AEProgressBegin(nullptr, 10, &request), 1);
    EXPECT_EQ(AEProgressStep(nullptr, 5), -1);
    // The bar window still exists but is no longer attached. It merely gives the key a target, and
    // the step finds it in the thread's queue.
    PostMessageA(bar, WM_KEYDOWN, VK_ESCAPE, 0);
    EXPECT_EQ(AEProgressStep(nullptr, 6), 1);
    EXPECT_EQ(AEProgressEnd(nullptr), 1);
    EXPECT_TRUE(gCommands.empty());
    EXPECT_EQ(AEProgressAttach(nullptr, 7, bar, 100), 7) << "other statuses come back unchanged";
}

} // namespace
