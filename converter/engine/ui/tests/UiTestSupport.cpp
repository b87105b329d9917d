/*
 * The fixture code that lets tests drive the converter's windows with simulated input and read the
 * result back. SetUp installs the engine's dialogs on top of the base fixture and TearDown undoes
 * the test in reverse, forms first. The helpers share one driver, which sends mouse and key input,
 * pumps messages and saves window images.
 */
#include "converter/engine/ui/tests/UiTestSupport.h"

#include "converter/engine/ui/EngineDialogs.h"

#include "platform/user/SystemMetrics.h"
#include "platform/user/Window.h"
#include "tests/TestSupport.h"

namespace uitest {

void UiTest::SetUp() {
    EngineBaseTest::SetUp();
    framemill::InstallEngineDialogs();
}

void UiTest::TearDown() {
    // The forms go before the base TearDown, and the pump between them handles messages still
    // queued by their destruction.
    kn::vcltest::FreeApplicationForms();
    driver.PumpUntilIdle();
    EngineBaseTest::TearDown();
}

void UiTest::Snapshot(TWinControl* control, const std::string& name) {
    Snapshot(control->Handle(), name);
}

void UiTest::Snapshot(HWND window, const std::string& name) {
    driver.PumpUntilIdle();
    EXPECT_TRUE(driver.SaveSnapshot(window, kntest::RootFolder() + "/" + name + ".png"));
}

void UiTest::TypeInto(TCustomEdit* edit, const std::string& text) {
    edit->SetFocus();
    // With everything selected, the first typed character replaces the old text.
    edit->SelectAll();
    driver.Type(text);
}

uint32_t UiTest::Pixel(const kn::Surface& shot, HWND window, int x, int y) {
    // The snapshot holds the whole window: the client area starts where
    // the frame ends.
    RECT wr{};
    // Shifts the client point by the frame's size. With the window at (100, 100) and its client
    // origin at screen (108, 131), client point (5, 5) is read at (13, 36).
    GetWindowRect(window, &wr);
    POINT origin{0, 0};
    ClientToScreen(window, &origin);
    int sx = origin.x - wr.left + x, sy = origin.y - wr.top + y;
    return shot.Row(sy)[sx] & 0xFFFFFFu;
}

bool UiTest::DragThumbTo(TScrollBar* bar, int position) {
    HWND h = bar->Handle();
    RECT rc{};
    GetClientRect(h, &rc);
    const bool vertical = bar->Kind() == sbVertical;
    const int length = vertical ? rc.bottom : rc.right;
    const int across = vertical ? rc.right / 2 : rc.bottom / 2;
    int arrow = vertical ? GetSystemMetrics(SM_CYVSCROLL) : GetSystemMetrics(SM_CXHSCROLL);
    arrow = std::min(arrow, length / 2);
    int thumb = std::max(vertical ? GetSystemMetrics(SM_CYVTHUMB) : GetSystemMetrics(SM_CXHTHUMB), 6);
    const int track = length - 2 * arrow;
    const int range = bar->Max() - bar->Min();
    // Gives the thumb's centre for a position. With a range of 0 to 100, length 200, and arrow and
    // thumb of 17 each, position 50 lies at 17 + 50 * 149 / 100 + 8 = 99.
    auto place = [&](int pos) {
        return range > 0 ? arrow +
                               static_cast<int>(static_cast<long long>(pos - bar->Min()) * (track - thumb) /
                                                range) +
                               thumb / 2
                         : arrow + thumb / 2;
    };
    auto at = [&](int along, int& x, int& y) {
        x = vertical ? across : along;
        y = vertical ? along : across;
    };
    int x = 0, y = 0;
    int along = place(bar->Position());
    at(along, x, y);
    driver.MouseDown(h, x, y);
    // The thumb follows the mouse one pixel at a time, towards the position.
    const int direction = bar->Position() < position ? 1 : -1;
    // Stops at the position, once past it, or when the mouse leaves the bar, so a position that
    // cannot be hit ends the loop.
    while (bar->Position() != position && along > 0 && along < length &&
           (direction > 0 ? bar->Position() < position : bar->Position() > position)) {
        along += direction;
        at(along, x, y);
        driver.MouseMove(h, x, y);
    }
    driver.MouseUp(h, x, y);
    return bar->Position() == position;
}

} // namespace uitest
