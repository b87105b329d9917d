// The move and size loop: caption and frame drags, limits, the keyboard,
// Esc, and the messages a window sees on the way.

#include <gtest/gtest.h>

#include "platform/user/TestDriver.h"
#include "platform/user/User.h"
#include "platform/user/tests/Recorder.h"

using namespace usertest;

namespace {

class MoveSizeTest : public ::testing::Test {
protected:
    void TearDown() override {
        SetHandler(nullptr);
        DestroyAllWindows();
    }
    RECT WindowRect(HWND w) {
        RECT r{};
        GetWindowRect(w, &r);
        return r;
    }
    kn::TestDriver driver;
};

const std::vector<UINT> kLoopMessages = {WM_SYSCOMMAND,       WM_ENTERSIZEMOVE,  WM_MOVING,      WM_SIZING,
                                         WM_WINDOWPOSCHANGED, WM_CAPTURECHANGED, WM_EXITSIZEMOVE};

// The limits a program gives: at least 200 x 150, at most 500 x 400.
bool Limits(HWND, UINT message, WPARAM, LPARAM lParam, LRESULT* result) {
    if (message != WM_GETMINMAXINFO)
        return false;
    auto* mmi = reinterpret_cast<MINMAXINFO*>(lParam);
    mmi->ptMinTrackSize = {200, 150};
    mmi->ptMaxTrackSize = {500, 400};
    *result = 0;
    return true;
}

// A program that keeps its width a multiple of 50 while it is sized.
bool SnapWidth(HWND, UINT message, WPARAM, LPARAM lParam, LRESULT* result) {
    if (message != WM_SIZING)
        return false;
    auto* r = reinterpret_cast<RECT*>(lParam);
    r->right = r->left + (r->right - r->left) / 50 * 50;
    *result = TRUE;
    return true;
}

TEST_F(MoveSizeTest, CaptionDragMovesTheWindowWithTheMessagesInOrder) {
    HWND w = CreateRecorder(WS_OVERLAPPEDWINDOW | WS_VISIBLE, 100, 80, 300, 200);
    driver.PumpUntilIdle();
    Log().clear();
    // The caption is just below the top frame.
    driver.DragFrame(w, 120, 10, 160, 40);
    RECT r = WindowRect(w);
    EXPECT_EQ(r.left, 140);
    EXPECT_EQ(r.top, 110);
    EXPECT_EQ(r.right - r.left, 300);
    EXPECT_EQ(r.bottom - r.top, 200);
    // Two moves (half way, then the end) and the release at the end.
    std::vector<UINT> expected = {WM_SYSCOMMAND,       WM_ENTERSIZEMOVE,  WM_MOVING,
                                  WM_WINDOWPOSCHANGED, WM_MOVING,         WM_WINDOWPOSCHANGED,
                                  WM_MOVING,           WM_CAPTURECHANGED, WM_EXITSIZEMOVE};
    EXPECT_EQ(Messages(w, kLoopMessages), expected);
    auto moving = Messages(w, {WM_MOVING, WM_WINDOWPOSCHANGING, WM_WINDOWPOSCHANGED, WM_MOVE});
    ASSERT_GE(moving.size(), 4u);
    EXPECT_EQ(std::vector<UINT>(moving.begin(), moving.begin() + 4),
              (std::vector<UINT>{WM_MOVING, WM_WINDOWPOSCHANGING, WM_WINDOWPOSCHANGED, WM_MOVE}));
    for (const Seen& s : Log()) {
        if (s.message == WM_SYSCOMMAND) {
            EXPECT_EQ(s.wParam, static_cast<WPARAM>(SC_MOVE | HTCAPTION));
        }
    }
    EXPECT_EQ(GetCapture(), nullptr);
}

TEST_F(MoveSizeTest, FrameDragsKeepTheLimitsOnTheDraggedEdge) {
    SetHandler(Limits);
    struct Case {
        const char* name;
        int x, y, toX, toY; // relative to the window as it was
        RECT expected;      // screen
    };
    // The window stands at (100, 100) and is 300 x 200.
    const Case cases[] = {
        {"bottom-right grows", 299, 199, 349, 249, {100, 100, 450, 350}},
        {"bottom-right past the minimum", 299, 199, 9, 9, {100, 100, 300, 250}},
        {"bottom-right past the maximum", 299, 199, 899, 899, {100, 100, 600, 500}},
        {"left edge past the minimum keeps the right edge", 1, 100, 281, 100, {200, 100, 400, 300}},
        {"top edge shrinks", 150, 1, 150, 31, {100, 130, 400, 300}},
        {"top-left past the minimum", 1, 1, 299, 199, {200, 150, 400, 300}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HWND w = CreateRecorder(WS_OVERLAPPEDWINDOW | WS_VISIBLE, 100, 100, 300, 200);
        driver.PumpUntilIdle();
        Log().clear();
        driver.DragFrame(w, c.x, c.y, c.toX, c.toY);
        RECT r = WindowRect(w);
        EXPECT_EQ(r.left, c.expected.left);
        EXPECT_EQ(r.top, c.expected.top);
        EXPECT_EQ(r.right, c.expected.right);
        EXPECT_EQ(r.bottom, c.expected.bottom);
        EXPECT_EQ(Messages(w, {WM_SYSCOMMAND, WM_ENTERSIZEMOVE, WM_EXITSIZEMOVE}),
                  (std::vector<UINT>{WM_SYSCOMMAND, WM_ENTERSIZEMOVE, WM_EXITSIZEMOVE}));
        DestroyWindow(w);
    }
}

TEST_F(MoveSizeTest, TheProgramMayChangeTheRectangleWhileSizing) {
    HWND w = CreateRecorder(WS_OVERLAPPEDWINDOW | WS_VISIBLE, 100, 100, 300, 200);
    driver.PumpUntilIdle();
    SetHandler(SnapWidth);
    driver.DragFrame(w, 299, 100, 372, 100);
    RECT r = WindowRect(w);
    EXPECT_EQ(r.right - r.left, 350);
}

TEST_F(MoveSizeTest, EscapePutsTheWindowBack) {
    HWND w = CreateRecorder(WS_OVERLAPPEDWINDOW | WS_VISIBLE, 100, 80, 300, 200);
    driver.PumpUntilIdle();
    RECT wr = WindowRect(w);
    bool movedInside = false;
    driver.OnModal([&](kn::ModalLoop& loop) {
        ASSERT_EQ(loop.kind, kn::ModalKind::MoveSize);
        driver.MouseMove(w, 200, 100);
        // The loop has not seen the move yet; the window follows once the
        // handler returns. Escape comes after it.
        driver.KeyDown(VK_ESCAPE);
        driver.KeyUp(VK_ESCAPE);
    });
    Log().clear();
    // A press on the caption, held: the handler above runs inside the loop.
    POINT caption{wr.left + 120, wr.top + 10};
    ScreenToClient(w, &caption);
    driver.MouseDown(w, caption.x, caption.y);
    for (const Seen& s : Log())
        if (s.message == WM_WINDOWPOSCHANGED)
            movedInside = true;
    EXPECT_TRUE(movedInside);
    RECT r = WindowRect(w);
    EXPECT_EQ(r.left, wr.left);
    EXPECT_EQ(r.top, wr.top);
    EXPECT_EQ(Messages(w, {WM_CAPTURECHANGED, WM_EXITSIZEMOVE}),
              (std::vector<UINT>{WM_CAPTURECHANGED, WM_EXITSIZEMOVE}));
    EXPECT_EQ(GetCapture(), nullptr);
    // The release that follows is an ordinary one.
    driver.MouseUp(w, caption.x, caption.y);
    EXPECT_EQ(WindowRect(w).left, wr.left);
}

TEST_F(MoveSizeTest, KeyboardMoveAndSizeGoEightPixelsAKey) {
    HWND w = CreateRecorder(WS_OVERLAPPEDWINDOW | WS_VISIBLE, 100, 100, 300, 200);
    driver.PumpUntilIdle();
    driver.OnModal([&](kn::ModalLoop&) {
        driver.PressKey(VK_RIGHT);
        driver.PressKey(VK_RIGHT);
        driver.PressKey(VK_UP);
        driver.PressKey(VK_RETURN);
    });
    SendMessageA(w, WM_SYSCOMMAND, SC_MOVE, 0);
    RECT r = WindowRect(w);
    EXPECT_EQ(r.left, 116);
    EXPECT_EQ(r.top, 92);
    EXPECT_EQ(r.right - r.left, 300);

    // Sizing: the first arrow picks the edge.
    driver.OnModal([&](kn::ModalLoop&) {
        driver.PressKey(VK_DOWN);
        driver.PressKey(VK_DOWN);
        driver.PressKey(VK_RETURN);
    });
    SendMessageA(w, WM_SYSCOMMAND, SC_SIZE, 0);
    r = WindowRect(w);
    EXPECT_EQ(r.top, 92);
    EXPECT_EQ(r.bottom - r.top, 216);
}

TEST_F(MoveSizeTest, ChildWindowsMoveInTheirParentAndFixedFramesDoNotSize) {
    HWND parent = CreateRecorder(WS_OVERLAPPEDWINDOW | WS_VISIBLE, 50, 50, 600, 400);
    HWND child = CreateRecorder(WS_CHILD | WS_CAPTION | WS_VISIBLE, 20, 30, 200, 100, parent);
    driver.PumpUntilIdle();
    driver.DragFrame(child, 50, 8, 80, 28);
    RECT r{};
    GetWindowRect(child, &r);
    POINT p{r.left, r.top};
    ScreenToClient(parent, &p);
    EXPECT_EQ(p.x, 50);
    EXPECT_EQ(p.y, 50);

    // A dialog frame has no sizing edges: a drag on its border changes nothing.
    HWND fixed = CreateRecorder(WS_POPUP | WS_CAPTION | WS_DLGFRAME | WS_VISIBLE, 300, 300, 200, 100);
    driver.PumpUntilIdle();
    Log().clear();
    driver.DragFrame(fixed, 199, 99, 250, 150);
    RECT f = WindowRect(fixed);
    EXPECT_EQ(f.right - f.left, 200);
    EXPECT_EQ(Messages(fixed, {WM_ENTERSIZEMOVE}), std::vector<UINT>{});
}

} // namespace
