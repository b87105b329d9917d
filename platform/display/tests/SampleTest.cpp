// The sample's windows under the test driver, and what the window layer
// tells the display about them.

#include <gtest/gtest.h>

#include "platform/display/HeadlessDisplay.h"
#include "platform/display/tests/SampleDriver.h"
#include "platform/display/tests/SampleIds.h"
#include "tests/TestSupport.h"

namespace {

using kn::DisplayCall;
using kn::DisplayShow;
using kn::DisplayWindowKind;

kn::HeadlessDisplay& Headless() {
    return dynamic_cast<kn::HeadlessDisplay&>(kn::Display());
}

TEST(Sample, DisplayHearsWhatEachWindowIs) {
    xtest::DriverSample s;
    const sample::Windows& w = s.Windows();
    kn::DisplayWindowState main = Headless().Described(w.main);
    EXPECT_EQ(main.kind, DisplayWindowKind::Normal);
    EXPECT_EQ(main.owner, nullptr);
    EXPECT_EQ(main.show, DisplayShow::Normal);
    EXPECT_EQ(main.title, "Kinovia X11 sample");
    EXPECT_TRUE(main.acceptsFiles); // the pattern child does
    RECT wr{};
    GetWindowRect(w.main, &wr);
    EXPECT_TRUE(EqualRect(&main.rect, &wr));

    // The tool window is a tool window of the main window, shown.
    kn::DisplayWindowState tool = Headless().Described(w.tool);
    EXPECT_EQ(tool.kind, DisplayWindowKind::Tool);
    EXPECT_EQ(tool.owner, w.main);
    EXPECT_EQ(tool.show, DisplayShow::Normal);
    EXPECT_FALSE(tool.modal);
    EXPECT_FALSE(tool.acceptsFiles);

    // A menu is a popup the screen does not manage, and it holds the pointer
    // while it is open.
    Headless().ClearCalls();
    HWND menu = nullptr;
    bool grabbed = false;
    s.Driver().OnModal([&](kn::ModalLoop& loop) {
        EXPECT_EQ(loop.kind, kn::ModalKind::PopupMenu);
        for (const DisplayCall& c : Headless().Calls()) {
            if (c.what == DisplayCall::Describe && c.state.kind == DisplayWindowKind::Popup &&
                c.state.show == DisplayShow::Normal)
                menu = c.window;
            if (c.what == DisplayCall::Grab && c.window && c.window == menu)
                grabbed = true;
        }
        EXPECT_EQ(Headless().Described(menu).owner, w.main);
        s.Driver().CancelMenu();
    });
    s.Driver().PressKey('F', kn::TestDriver::Alt);
    EXPECT_NE(menu, nullptr);
    EXPECT_TRUE(grabbed);
    bool released = false;
    for (const DisplayCall& c : Headless().Calls())
        released = released || (c.what == DisplayCall::Grab && c.window == nullptr);
    EXPECT_TRUE(released);

    // A modal dialog is a dialog of its owner, shown as modal while the owner is disabled.
    kn::DisplayWindowState dialog;
    s.Driver().OnModal([&](kn::ModalLoop& loop) {
        dialog = Headless().Described(loop.window);
        EndDialog(loop.window, IDCANCEL);
    });
    ASSERT_TRUE(s.Driver().ChooseMenu(w.main, ID_FILE_DIALOG));
    EXPECT_EQ(dialog.kind, DisplayWindowKind::Dialog);
    EXPECT_EQ(dialog.owner, w.main);
    EXPECT_TRUE(dialog.modal);
    EXPECT_EQ(dialog.title, "Sample dialog");
    EXPECT_EQ(s.Log().back(), "dialog ended 2");
}

TEST(Sample, PointerAndActivationReachTheDisplay) {
    xtest::DriverSample s;
    const sample::Windows& w = s.Windows();
    Headless().ClearCalls();
    // The pattern child's class cursor, then clipping and a jump of the pointer.
    s.Driver().MouseMove(w.pattern, 20, 20);
    ASSERT_TRUE(s.Driver().ChooseMenu(w.main, ID_EDIT_CLIP_CURSOR));
    // The pointer cannot reach the menu bar now: the command comes by itself.
    SendMessageA(w.main, WM_COMMAND, ID_EDIT_CURSOR_POS, 0);
    s.Driver().PumpUntilIdle();
    bool cursor = false, confined = false, freed = false, warped = false;
    RECT pattern{};
    GetWindowRect(w.pattern, &pattern);
    for (const DisplayCall& c : Headless().Calls()) {
        if (c.what == DisplayCall::Cursor && c.cursor.image.width == 16 && c.cursor.hotspot.x == 3 &&
            c.cursor.hotspot.y == 5)
            cursor = true;
        if (c.what == DisplayCall::Confine && c.flag && EqualRect(&c.rect, &pattern))
            confined = true;
        if (c.what == DisplayCall::Confine && !c.flag)
            freed = true;
        if (c.what == DisplayCall::Warp && c.point.x == pattern.left + 50 && c.point.y == pattern.top + 40)
            warped = true;
    }
    EXPECT_TRUE(cursor);
    EXPECT_TRUE(confined);
    EXPECT_TRUE(freed);
    EXPECT_TRUE(warped);

    // Activating the tool window asks the screen for its focus.
    Headless().ClearCalls();
    s.Driver().Click(w.tool);
    bool activated = false;
    for (const DisplayCall& c : Headless().Calls())
        activated = activated || (c.what == DisplayCall::Activate && c.window == w.tool);
    EXPECT_TRUE(activated);
    EXPECT_EQ(GetActiveWindow(), w.tool);
    std::string path = kntest::ScratchFolder() + "/x11-sample-driver.png";
    EXPECT_TRUE(s.Driver().SaveSnapshot(w.main, path));
}

} // namespace
