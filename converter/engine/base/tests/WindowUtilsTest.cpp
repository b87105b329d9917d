// The owner window of boxes, the error box and bringing a window to the
// front, run headless through the window layer's test driver.

#include <vector>

#include <gtest/gtest.h>

#include "converter/engine/base/Errors.h"
#include "converter/engine/base/WinUtils.h"
#include "converter/engine/base/tests/EngineTestSupport.h"
#include "platform/user/Dialogs.h"
#include "platform/user/Input.h"
#include "platform/user/TestDriver.h"
#include "platform/user/Window.h"

using namespace framemill;
using enginetest::MakeTopWindow;

namespace {

// Windows made through Make are remembered in windows_ and destroyed after the test, so none stays
// in front for the next one. The first test depends on this: it asserts that no window is in front
// when it starts.
class WindowUtils : public enginetest::EngineBaseTest {
protected:
    void TearDown() override {
        // The error box test destroys its own windows, so a remembered handle may already be dead
        // here.
        for (HWND w : windows_)
            if (IsWindow(w))
                DestroyWindow(w);
        EngineBaseTest::TearDown();
    }
    HWND Make(const char* className) {
        HWND w = MakeTopWindow(className);
        EXPECT_NE(w, nullptr);
        windows_.push_back(w);
        return w;
    }

    kn::TestDriver driver;

private:
    std::vector<HWND> windows_;
};

TEST_F(WindowUtils, TheOwnerIsTheForegroundWindowElseTheDesktop) {
    ASSERT_EQ(GetForegroundWindow(), nullptr);
    EXPECT_EQ(GetWindowHandle(), GetDesktopWindow());

    HWND first = Make("FmTestFirst");
    HWND second = Make("FmTestSecond");
    ASSERT_TRUE(SetForegroundWindow(first));
    EXPECT_EQ(GetWindowHandle(), first);
    ASSERT_TRUE(SetForegroundWindow(second));
    EXPECT_EQ(GetWindowHandle(), second);
}

TEST_F(WindowUtils, ErrorBoxHasTheTextTheCaptionAndTheErrorIcon) {
    HWND main = Make("FmTestMain");
    // The handle is not kept; the loop further down finds this window again by its class name.
    Make("FmTestOther");
    ASSERT_TRUE(SetForegroundWindow(main));
    // The owner is looked up when the box is shown: main is in front now, so it is expected as
    // owner of the first record, while the second box falls back to the desktop.
    DvlShowError("Cannot open \"clip.avi\".");

    // Without a window in front the desktop owns the box.
    for (HWND w : {main, FindWindow("FmTestOther", nullptr)})
        DestroyWindow(w);
    ASSERT_EQ(GetForegroundWindow(), nullptr);
    DvlShowError("Second");

    const std::vector<kn::MessageBoxRecord>& boxes = driver.MessageBoxes();
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].text, "Cannot open \"clip.avi\".");
    EXPECT_EQ(boxes[0].caption, "Error");
    EXPECT_EQ(boxes[0].style, static_cast<UINT>(MB_OK | MB_ICONERROR));
    EXPECT_EQ(boxes[0].owner, main);
    EXPECT_EQ(boxes[0].answer, IDOK);
    EXPECT_EQ(boxes[1].text, "Second");
    EXPECT_EQ(boxes[1].caption, "Error");
    EXPECT_EQ(boxes[1].owner, GetDesktopWindow());
    // Showing the box is no failure of the caller.
    EXPECT_TRUE(ErrNone());
    EXPECT_EQ(driver.UnhandledDialogs(), 0);
}

TEST_F(WindowUtils, MakeActiveWindowBringsTheClassWindowToTheFront) {
    HWND player = Make("FmTestPlayer");
    HWND other = Make("FmTestOther");
    ShowWindow(player, SW_MINIMIZE);
    ASSERT_TRUE(SetForegroundWindow(other));
    ASSERT_TRUE(IsIconic(player));

    // An unknown class gives false and must leave both the front window and the minimised state as
    // they were.
    EXPECT_FALSE(MakeActiveWindow("FmTestNoSuchClass"));
    EXPECT_EQ(GetForegroundWindow(), other);
    EXPECT_TRUE(IsIconic(player));

    // A minimised window has to be restored as well as activated, so the icon state and the
    // visibility are checked besides the foreground window.
    EXPECT_TRUE(MakeActiveWindow("FmTestPlayer"));
    EXPECT_EQ(GetForegroundWindow(), player);
    EXPECT_FALSE(IsIconic(player));
    EXPECT_TRUE(IsWindowVisible(player));

    // A window already in front stays there.
    EXPECT_TRUE(MakeActiveWindow("FmTestPlayer"));
    EXPECT_EQ(GetForegroundWindow(), player);
}

} // namespace
