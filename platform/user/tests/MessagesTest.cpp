// Message queues: posting and retrieval order, filters, the quit request,
// sending across threads and registered messages.

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "platform/kernel/Threads.h"
#include "platform/kernel/Errors.h"
#include "platform/user/TestDriver.h"
#include "platform/user/Reply.h"
#include "platform/user/User.h"
#include "platform/user/tests/Recorder.h"

using namespace usertest;

namespace {

// Fills the thread's message queue by posting, sending, timers and driver input, and checks what
// comes out and in which order. SetHandler puts a callback behind the recorder windows that may
// answer a message itself, and Log() keeps what the windows received. In the tests with two
// threads a worker blocks in SendMessage until the test's thread retrieves messages, and then
// posts one last message that ends the loop. TearDown destroys the windows before it empties the
// queue, so leftovers do not reach the next test.
class MessagesTest : public ::testing::Test {
protected:
    void TearDown() override {
        DestroyAllWindows();
        MSG m;
        while (PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) {
        }
    }
};

TEST_F(MessagesTest, PostedMessagesComeInOrderWithFilters) {
    HWND a = CreateRecorder(WS_POPUP, 0, 0, 10, 10);
    HWND b = CreateRecorder(WS_POPUP, 0, 0, 10, 10);
    PostMessage(a, WM_USER + 1, 1, 0);
    PostMessage(b, WM_USER + 2, 2, 0);
    PostMessage(a, WM_USER + 3, 3, 0);
    PostThreadMessage(GetCurrentThreadId(), WM_USER + 4, 4, 0);
    MSG m;
    // A window filter takes only that window's messages.
    ASSERT_TRUE(PeekMessage(&m, b, 0, 0, PM_REMOVE));
    // The message was taken from the middle of the queue; the older one for a stays where it was.
    EXPECT_EQ(m.message, static_cast<UINT>(WM_USER + 2));
    // A range filter skips the others; PM_NOREMOVE leaves the message.
    ASSERT_TRUE(PeekMessage(&m, nullptr, WM_USER + 3, WM_USER + 4, PM_NOREMOVE));
    EXPECT_EQ(m.message, static_cast<UINT>(WM_USER + 3));
    ASSERT_TRUE(PeekMessage(&m, nullptr, WM_USER + 3, WM_USER + 4, PM_REMOVE));
    EXPECT_EQ(m.message, static_cast<UINT>(WM_USER + 3));
    // Thread messages only.
    ASSERT_TRUE(PeekMessage(&m, reinterpret_cast<HWND>(static_cast<LONG_PTR>(-1)), 0, 0, PM_REMOVE));
    EXPECT_EQ(m.message, static_cast<UINT>(WM_USER + 4));
    // A message posted to a thread has no window, which is why the filter of -1 finds it.
    EXPECT_EQ(m.hwnd, nullptr);
    ASSERT_TRUE(PeekMessage(&m, nullptr, 0, 0, PM_REMOVE));
    // The oldest message comes last here, since each filter before it passed it over.
    EXPECT_EQ(m.message, static_cast<UINT>(WM_USER + 1));
    EXPECT_FALSE(PeekMessage(&m, nullptr, WM_USER, WM_USER + 10, PM_REMOVE));
}

TEST_F(MessagesTest, QuitComesAfterPostedMessagesAndEndsGetMessage) {
    HWND a = CreateRecorder(WS_POPUP, 0, 0, 10, 10);
    // The quit request is held apart from the posted messages, so WM_USER comes out first although
    // it was posted later.
    PostQuitMessage(3);
    PostMessage(a, WM_USER, 0, 0);
    MSG m;
    ASSERT_TRUE(GetMessage(&m, nullptr, 0, 0));
    EXPECT_EQ(m.message, static_cast<UINT>(WM_USER));
    // GetMessage returns zero for WM_QUIT but still fills in the message, with the exit code 3 in
    // wParam.
    EXPECT_FALSE(GetMessage(&m, nullptr, 0, 0));
    EXPECT_EQ(m.message, static_cast<UINT>(WM_QUIT));
    EXPECT_EQ(m.wParam, 3u);
    // The quit request is given out once; a second retrieval finds nothing.
    EXPECT_FALSE(PeekMessage(&m, nullptr, 0, 0, PM_REMOVE));
}

TEST_F(MessagesTest, PostingToAMissingWindowFails) {
    HWND a = CreateRecorder(WS_POPUP, 0, 0, 10, 10);
    DestroyWindow(a);
    EXPECT_FALSE(PostMessage(a, WM_USER, 0, 0));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
    // SendMessage to a destroyed window has no handler to run and returns 0.
    EXPECT_EQ(SendMessage(a, WM_USER, 0, 0), 0);
}

TEST_F(MessagesTest, SendFromAnotherThreadRunsOnTheWindowsThread) {
    // The handler doubles wParam and adds 1 if the message came from another thread: 20 * 2 + 1
    // gives the 41 expected below.
    SetHandler([](HWND, UINT m, WPARAM w, LPARAM, LRESULT* r) {
        if (m != WM_USER + 9)
            return false;
        *r = static_cast<LRESULT>(w * 2 + (InSendMessage() ? 1 : 0));
        return true;
    });
    HWND a = CreateRecorder(WS_POPUP, 0, 0, 10, 10);
    DWORD self = GetCurrentThreadId();
    std::atomic<LRESULT> result{0};
    // This is set to 1 once the send has returned; it is a mark, not a thread ID.
    std::atomic<DWORD> ranOn{0};
    std::thread worker([&] {
        result = SendMessage(a, WM_USER + 9, 20, 0);
        ranOn = 1;
        // Posted after SendMessage has returned, so the loop below can't end before the sent
        // message was handled.
        PostMessage(a, WM_USER + 10, 0, 0);
    });
    // The sent message is handled while this thread waits for messages.
    MSG m;
    // GetMessage runs the handler for the sent message inside the call and does not return that
    // message; only posted ones come out here.
    while (GetMessage(&m, nullptr, 0, 0)) {
        if (m.message == WM_USER + 10)
            break;
        DispatchMessage(&m);
    }
    worker.join();
    EXPECT_EQ(result.load(), 41);
    EXPECT_EQ(ranOn.load(), 1u);
    for (const Seen& s : Log()) {
        if (s.message == WM_USER + 9) {
            EXPECT_EQ(s.hwnd, a);
        }
    }
    (void)self;
}

// The handler below captures nothing, so what it shares with the test and the worker lives at
// namespace scope. These are atomic because two threads use them.
std::atomic<bool> senderBack{false};
std::atomic<bool> sawSenderBack{false};
// Starts as TRUE, so that the FALSE expected at the end can only come from the second
// ReplyMessage.
std::atomic<BOOL> secondReply{TRUE};

TEST_F(MessagesTest, ReplyMessageAnswersTheSenderBeforeTheHandlerEnds) {
    SetHandler([](HWND, UINT m, WPARAM, LPARAM, LRESULT* r) {
        if (m != WM_USER + 11)
            return false;
        // The first reply frees the sender with 7. The second finds the message already answered,
        // so 8 goes nowhere.
        EXPECT_TRUE(ReplyMessage(7));
        secondReply = ReplyMessage(8);
        // The sender goes on while the handler still runs.
        for (int i = 0; i < 2000 && !senderBack; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        // The wait above ends after 2000 sleeps of 1 ms at the latest, so a sender that stays
        // blocked fails the test and does not hang it.
        sawSenderBack = senderBack.load();
        *r = 99;
        return true;
    });
    HWND a = CreateRecorder(WS_POPUP, 0, 0, 10, 10);
    EXPECT_FALSE(ReplyMessage(1)) << "nothing is being handled for another thread";
    std::atomic<LRESULT> result{0};
    std::thread worker([&] {
        result = SendMessage(a, WM_USER + 11, 0, 0);
        // Set only when SendMessage has returned, which is what the handler is waiting to see.
        senderBack = true;
        PostMessage(a, WM_USER + 12, 0, 0);
    });
    MSG m;
    while (GetMessage(&m, nullptr, 0, 0)) {
        if (m.message == WM_USER + 12)
            break;
        DispatchMessage(&m);
    }
    worker.join();
    EXPECT_EQ(result.load(), 7) << "the early answer holds, not the handler's return";
    EXPECT_TRUE(sawSenderBack.load());
    EXPECT_FALSE(secondReply.load()) << "a message is answered once";
}

TEST_F(MessagesTest, GetMessageWaitsForARealTimer) {
    HWND a = CreateRecorder(WS_POPUP, 0, 0, 10, 10);
    ULONGLONG start = GetTickCount64();
    // For a timer with a window the ID asked for is the one returned, and it comes back in wParam.
    ASSERT_EQ(SetTimer(a, 3, 30, nullptr), 3u);
    MSG m;
    ASSERT_TRUE(GetMessage(&m, nullptr, 0, 0));
    EXPECT_EQ(m.message, static_cast<UINT>(WM_TIMER));
    EXPECT_EQ(m.wParam, 3u);
    // The limit is 5 ms below the 30 ms period, because tick counts are coarse.
    EXPECT_GE(GetTickCount64() - start, 25u);
    KillTimer(a, 3);
}

TEST_F(MessagesTest, RegisteredMessagesAreStableAndIgnoreCase) {
    UINT a = RegisterWindowMessage("Hoard Window File Update");
    UINT b = RegisterWindowMessage("HOARD WINDOW FILE UPDATE");
    UINT c = RegisterWindowMessage("Hoard Window Library Will Update");
    EXPECT_EQ(a, b);
    EXPECT_NE(a, c);
    // Registered messages lie from 0xC000 to 0xFFFF, above the WM_USER and WM_APP ranges, so they
    // don't clash with a window's private messages.
    EXPECT_GE(a, 0xC000u);
    EXPECT_LE(a, 0xFFFFu);
    // Zero is the failure result; an empty name can't be registered.
    EXPECT_EQ(RegisterWindowMessage(""), 0u);
}

TEST_F(MessagesTest, BroadcastsReachTopLevelWindowsOnly) {
    HWND a = CreateRecorder(WS_OVERLAPPEDWINDOW, 0, 0, 10, 10);
    HWND b = CreateRecorder(WS_POPUP, 0, 0, 10, 10);
    HWND child = CreateRecorder(WS_CHILD, 0, 0, 5, 5, a, 1);
    UINT msg = RegisterWindowMessage("Kinovia Gamma Change");
    Log().clear();
    // A sent broadcast has been handled by the time the call returns, so the log can be read
    // without pumping.
    SendMessage(HWND_BROADCAST, msg, 32, 0);
    EXPECT_EQ(Messages(a, {msg}).size(), 1u);
    EXPECT_EQ(Messages(b, {msg}).size(), 1u);
    EXPECT_TRUE(Messages(child, {msg}).empty());
    Log().clear();
    DWORD recipients = BSM_APPLICATIONS;
    EXPECT_GT(BroadcastSystemMessage(BSF_POSTMESSAGE, &recipients, msg, 33, 0), 0);
    EXPECT_TRUE(Messages(a, {msg}).empty()); // posted: not yet handled
    MSG m;
    // The posted copies reach the windows only through DispatchMessage.
    while (PeekMessage(&m, nullptr, 0, 0, PM_REMOVE))
        DispatchMessage(&m);
    EXPECT_EQ(Messages(a, {msg}).size(), 1u);
    EXPECT_EQ(Messages(b, {msg}).size(), 1u);
    Log().clear();
    kn::NotifySysColorChange();
    // Counted without naming a window, the two are one each for a and b; the child gets none.
    EXPECT_EQ(Messages(nullptr, {WM_SYSCOLORCHANGE}).size(), 2u);
}

TEST_F(MessagesTest, TranslateMessageMakesCharactersFromKeys) {
    kn::TestDriver driver;
    HWND a = CreateRecorder(WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 100, 100);
    SetFocus(a);
    Log().clear();
    driver.Type("aB1!");
    std::vector<WPARAM> chars;
    for (const Seen& s : Log())
        if (s.message == WM_CHAR)
            chars.push_back(s.wParam);
    EXPECT_EQ(chars, (std::vector<WPARAM>{'a', 'B', '1', '!'}));
    // Each key comes down, gives its character, then comes up.
    std::vector<UINT> first;
    for (const Seen& s : Log())
        if (s.message == WM_KEYDOWN || s.message == WM_CHAR || s.message == WM_KEYUP)
            first.push_back(s.message);
    // Only the first character is followed key by key: "a" needs no Shift, whose own key messages
    // could stand between those of "B" and "!".
    ASSERT_GE(first.size(), 3u);
    EXPECT_EQ(std::vector<UINT>(first.begin(), first.begin() + 3),
              (std::vector<UINT>{WM_KEYDOWN, WM_CHAR, WM_KEYUP}));
}

TEST_F(MessagesTest, KeyStateFollowsRetrievedMessagesAndHooksCanEatKeys) {
    kn::TestDriver driver;
    HWND a = CreateRecorder(WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 100, 100);
    SetFocus(a);
    // Static, because the hook must be a plain function pointer and its lambda can't capture a
    // local. It is set to 0 again for when the test is repeated in one process.
    static int hooked = 0;
    hooked = 0;
    HHOOK hook = SetWindowsHookEx(
        WH_KEYBOARD,
        [](int code, WPARAM w, LPARAM l) -> LRESULT {
            // The hook gets the virtual key, which is 'X' for a typed "x". A nonzero return keeps
            // the message from the window, while other keys go on to the next hook.
            if (code == HC_ACTION && w == 'X') {
                ++hooked;
                return 1; // swallowed
            }
            return CallNextHookEx(nullptr, code, w, l);
        },
        nullptr, GetCurrentThreadId());
    ASSERT_NE(hook, nullptr);
    Log().clear();
    driver.Type("xy");
    EXPECT_EQ(hooked, 2); // down and up
    std::vector<WPARAM> downs;
    for (const Seen& s : Log())
        if (s.message == WM_KEYDOWN)
            downs.push_back(s.wParam);
    // Y alone arrives, as both messages of X were swallowed.
    EXPECT_EQ(downs, (std::vector<WPARAM>{'Y'}));
    UnhookWindowsHookEx(hook);
    driver.KeyDown(VK_SHIFT);
    // The high bit of the SHORT means that the key is down, which makes the value negative.
    EXPECT_LT(GetKeyState(VK_SHIFT), 0);
    driver.KeyUp(VK_SHIFT);
    // The low bit is the toggle state and may still be set, so the test asks for "not negative"
    // and not for 0.
    EXPECT_GE(GetKeyState(VK_SHIFT), 0);
}

// A key up whose window closes on its key down (Enter in a dialog) stays
// queued without a window. A peek that leaves it queued (an idle check in a
// message loop) sees it for the focus, or takes it out when no window can
// have it; both peeks went round forever before.
struct ClosedOnKey {
    // The handler destroys this window on Enter and leaves keys for other windows alone.
    HWND destroy = nullptr;
    bool peeked = false;
    MSG seen{};
};
// Global because the handler captures nothing and has to find its target and leave its results
// somewhere.
ClosedOnKey g_closedOnKey;

TEST_F(MessagesTest, AKeyLeftByAClosedWindowDoesNotStallAPeek) {
    std::atomic<bool> done{false};
    // A stalled peek never gives control back to the test, so another thread ends the process
    // after about 500 waits of 10 ms. While it runs the checks are EXPECT and not ASSERT: an early
    // return would destroy a thread that is not joined, which terminates the program.
    std::thread watchdog([&] {
        for (int i = 0; i < 500 && !done; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (!done) {
            std::fprintf(stderr, "PeekMessage did not return\n");
            std::abort();
        }
    });
    SetHandler([](HWND hwnd, UINT message, WPARAM wParam, LPARAM, LRESULT*) {
        if (message != WM_KEYDOWN || wParam != VK_RETURN || hwnd != g_closedOnKey.destroy)
            return false;
        // The window goes before the peek, so the key up has lost its target when PeekMessage
        // looks for it.
        DestroyWindow(hwnd);
        g_closedOnKey.peeked =
            PeekMessage(&g_closedOnKey.seen, nullptr, WM_KEYUP, WM_KEYUP, PM_NOREMOVE) != FALSE;
        return true;
    });
    kn::TestDriver driver;
    HWND top = CreateRecorder(WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 100, 100);
    HWND edit = CreateRecorder(WS_CHILD | WS_VISIBLE, 0, 0, 50, 20, top, 7);
    SetFocus(edit);
    // Assigning the whole struct also clears peeked and seen, so results of an earlier round can't
    // pass for new ones.
    g_closedOnKey = {edit};
    Log().clear();
    driver.PressKey(VK_RETURN);
    EXPECT_TRUE(g_closedOnKey.peeked);
    EXPECT_EQ(g_closedOnKey.seen.message, static_cast<UINT>(WM_KEYUP));
    // The key up is shown for the window with the focus, or for top if none has it.
    EXPECT_EQ(g_closedOnKey.seen.hwnd, GetFocus() ? GetFocus() : top);
    // The key up then went to that window.
    EXPECT_EQ(Messages(top, {WM_KEYUP}), (std::vector<UINT>{WM_KEYUP}));

    // No window left to take it.
    SetFocus(top);
    // Now the last window closes on the key, so the peek has nobody to give the key up to and must
    // return FALSE.
    g_closedOnKey = {top};
    driver.PressKey(VK_RETURN);
    EXPECT_FALSE(g_closedOnKey.peeked);
    MSG m{};
    // Looking again with PM_REMOVE shows that the key up is no longer queued.
    EXPECT_FALSE(PeekMessage(&m, nullptr, WM_KEYUP, WM_KEYUP, PM_REMOVE));
    SetHandler(nullptr);
    // Must come before the join, or the watchdog would run out its time and abort.
    done = true;
    watchdog.join();
}

TEST_F(MessagesTest, AsyncKeyStateTellsAKeyPressedSinceItWasLastAsked) {
    kn::TestDriver driver;
    HWND a = CreateRecorder(WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 100, 100);
    SetFocus(a);
    // Asking clears the "pressed since" bit, so presses from earlier tests don't show up in the
    // first rows.
    for (int vk : {VK_ESCAPE, VK_LSHIFT, VK_SHIFT, VK_LBUTTON, int('A')})
        GetAsyncKeyState(vk); // what earlier tests pressed
    // Input before the asks: "d" key down, "u" key up, "c" a left click.
    struct Case {
        const char* name;
        UINT vk;
        const char* input;
        // 0x8000 means down now and 0x0001 pressed since the last ask. After "d" the asks give
        // 0x8001 then 0x8000; after "du" they give 0x0001 then 0.
        SHORT first, second; // two asks in a row
    } cases[] = {
        {"nothing pressed", VK_ESCAPE, "", 0, 0},
        {"pressed and let go", VK_ESCAPE, "du", 0x0001, 0},
        {"held down", VK_ESCAPE, "d", SHORT(0x8001), SHORT(0x8000)},
        {"still held, no new press", VK_ESCAPE, "", SHORT(0x8000), SHORT(0x8000)},
        {"a repeat while held", VK_ESCAPE, "d", SHORT(0x8001), SHORT(0x8000)},
        {"let go", VK_ESCAPE, "u", 0, 0},
        {"pressed twice", VK_ESCAPE, "dudu", 0x0001, 0},
        {"a left shift", VK_LSHIFT, "du", 0x0001, 0},
        {"a mouse button", VK_LBUTTON, "c", 0x0001, 0},
    };
    // Another key's presses are its own.
    driver.KeyDown('A');
    driver.KeyUp('A');
    // The rows depend on their order: Escape goes down in "held down" and stays down until "let
    // go", whose 0 shows that its press had already been reported.
    for (const Case& c : cases) {
        for (const char* p = c.input; *p; ++p) {
            // The driver is given the plain Shift key, while the question is about the left one.
            const UINT key = c.vk == VK_LSHIFT ? VK_SHIFT : c.vk;
            if (*p == 'd')
                driver.KeyDown(key);
            else if (*p == 'u')
                driver.KeyUp(key);
            else
                driver.Click(a, 10, 10);
        }
        EXPECT_EQ(GetAsyncKeyState(int(c.vk)), c.first) << c.name;
        EXPECT_EQ(GetAsyncKeyState(int(c.vk)), c.second) << c.name;
    }
    // The press of A came before the rows, and their asks about other keys did not use it up.
    EXPECT_EQ(GetAsyncKeyState('A'), 0x0001) << "kept until asked about that key";
    EXPECT_EQ(GetAsyncKeyState('A'), 0);
}

TEST_F(MessagesTest, DoubleClicksNeedTheClassStyle) {
    kn::TestDriver driver;
    HWND a = CreateRecorder(WS_POPUP | WS_VISIBLE, 0, 0, 100, 100);
    Log().clear();
    driver.DoubleClick(a, 10, 10);
    // The second press arrives as WM_LBUTTONDBLCLK in place of WM_LBUTTONDOWN, not in addition to
    // it, and each press still gets its own button up.
    EXPECT_EQ(Messages(a, {WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK}),
              (std::vector<UINT>{WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK, WM_LBUTTONUP}));
    Log().clear();
    driver.Click(a, 10, 10);
    driver.Click(a, 10, 10); // far apart in time: two clicks
    EXPECT_EQ(Messages(a, {WM_LBUTTONDBLCLK}).size(), 0u);
}

} // namespace
