/*
 * Posts messages to the test's own thread and checks which of them z32IsEscPressed takes and how
 * it answers.
 */
#include "platform/suite/z32comm/Keys.h"

#include <gtest/gtest.h>

#include "platform/kernel/Threads.h"
#include "platform/user/Input.h"
#include "platform/user/Messages.h"

namespace {

// Esc is found among the keyboard messages, which are taken; others stay.
TEST(KeysTest, EscIsFoundAndTheKeysAreTaken) {
    const DWORD thread = GetCurrentThreadId();
    EXPECT_EQ(z32IsEscPressed(), 0);
    PostThreadMessage(thread, WM_KEYDOWN, 'A', 0);
    EXPECT_EQ(z32IsEscPressed(), 0);
    PostThreadMessage(thread, WM_USER + 5, 0, 0);
    PostThreadMessage(thread, WM_KEYDOWN, VK_ESCAPE, 0);
    PostThreadMessage(thread, WM_KEYUP, VK_ESCAPE, 0);
    // One call takes both the Esc key-down and the key-up behind it, so the next call finds
    // nothing.
    EXPECT_EQ(z32IsEscPressed(), 1);
    EXPECT_EQ(z32IsEscPressed(), 0);
    PostThreadMessage(thread, WM_CHAR, VK_ESCAPE, 0);
    EXPECT_EQ(z32IsEscPressed(), 1);
    MSG msg;
    // The filter is open here, so a leftover keyboard message could surface too.
    ASSERT_TRUE(PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, UINT(WM_USER + 5));
}

} // namespace
