// Painting: update regions, WM_PAINT with erasing, validation, child
// clipping and immediate updates.

#include <gtest/gtest.h>

#include "platform/gdi/Gdi.h"
#include "platform/user/TestDriver.h"
#include "platform/user/User.h"
#include "platform/user/tests/Recorder.h"

using namespace usertest;

namespace {

// Drives windows through real invalidation and painting and compares what they were told with what
// ended up on screen. Painter handles WM_PAINT and stores the update rectangle and erase flag in
// Paints(), while Log() holds the messages and driver.Snapshot gives the pixels. Update regions
// turn into paints when the driver pumps or when UpdateWindow is called. Creating a visible window
// already leaves a paint pending, so tests that count paints pump until idle first and clear their
// lists after that.
class PaintTest : public ::testing::Test {
protected:
    void TearDown() override { DestroyAllWindows(); }
    kn::TestDriver driver;
};

struct PaintSeen {
    RECT rcPaint;
    BOOL fErase;
};
// One list shared by the whole test process. The fixture does not empty it, so a test that counts
// paints clears it after the paints of creation.
std::vector<PaintSeen>& Paints() {
    static std::vector<PaintSeen> v;
    return v;
}

// Paints the client area with a colour kept in the window's user data.
bool Painter(HWND h, UINT m, WPARAM, LPARAM, LRESULT* r) {
    if (m == WM_PAINT) {
        PAINTSTRUCT ps;
        // BeginPaint also validates the update region. Without it the window would stay invalid
        // and WM_PAINT would keep coming back.
        HDC dc = BeginPaint(h, &ps);
        Paints().push_back({ps.rcPaint, ps.fErase});
        HBRUSH b = CreateSolidBrush(static_cast<COLORREF>(GetWindowLongPtr(h, GWLP_USERDATA)));
        RECT rc;
        GetClientRect(h, &rc);
        // The fill covers the whole client area, but the DC is clipped to the update region, so
        // pixels outside it stay as they were.
        FillRect(dc, &rc, b);
        DeleteObject(b);
        EndPaint(h, &ps);
        *r = 0;
        return true;
    }
    return false;
}

TEST_F(PaintTest, InvalidationGivesOnePaintWithTheUnionAndErasing) {
    HWND w = CreateRecorder(WS_POPUP | WS_VISIBLE, 0, 0, 200, 100);
    SetHandler(Painter);
    driver.PumpUntilIdle();
    Paints().clear();
    Log().clear();
    RECT a{10, 10, 20, 20}, b{50, 40, 60, 45};
    // The rectangles do not touch, so the update box is their bounding box: (10,10)-(20,20) with
    // (50,40)-(60,45) gives (10,10)-(60,45). One TRUE is enough to ask for erasing.
    InvalidateRect(w, &a, FALSE);
    InvalidateRect(w, &b, TRUE);
    RECT box{};
    EXPECT_TRUE(GetUpdateRect(w, &box, FALSE));
    EXPECT_EQ(box.left, 10);
    EXPECT_EQ(box.bottom, 45);
    driver.PumpUntilIdle();
    ASSERT_EQ(Paints().size(), 1u);
    EXPECT_EQ(Paints()[0].rcPaint.left, 10);
    EXPECT_EQ(Paints()[0].rcPaint.top, 10);
    EXPECT_EQ(Paints()[0].rcPaint.right, 60);
    EXPECT_EQ(Paints()[0].rcPaint.bottom, 45);
    // The class erases with its brush, so the paint need not.
    EXPECT_FALSE(Paints()[0].fErase);
    // The erase comes second because BeginPaint sends it while Painter is already handling
    // WM_PAINT.
    EXPECT_EQ(Messages(w, {WM_ERASEBKGND, WM_PAINT}), (std::vector<UINT>{WM_PAINT, WM_ERASEBKGND}));
    EXPECT_FALSE(GetUpdateRect(w, &box, FALSE));
}

TEST_F(PaintTest, ValidatedAreasAreNotPaintedAndHiddenWindowsNever) {
    HWND w = CreateRecorder(WS_POPUP | WS_VISIBLE, 0, 0, 100, 100);
    SetHandler(Painter);
    driver.PumpUntilIdle();
    Paints().clear();
    InvalidateRect(w, nullptr, TRUE);
    ValidateRect(w, nullptr);
    driver.PumpUntilIdle();
    EXPECT_TRUE(Paints().empty());
    RECT left{0, 0, 50, 100}, right{50, 0, 100, 100};
    InvalidateRect(w, nullptr, FALSE);
    // Taking the left half out of the 100 x 100 region leaves (50,0)-(100,100), which must be the
    // paint rectangle.
    ValidateRect(w, &left);
    driver.PumpUntilIdle();
    ASSERT_EQ(Paints().size(), 1u);
    EXPECT_TRUE(EqualRect(&Paints()[0].rcPaint, &right));
    ShowWindow(w, SW_HIDE);
    Paints().clear();
    InvalidateRect(w, nullptr, TRUE);
    driver.PumpUntilIdle();
    EXPECT_TRUE(Paints().empty());
}

TEST_F(PaintTest, ChildrenAreClippedOnlyWithClipChildren) {
    for (bool clip : {false, true}) {
        HWND parent = CreateRecorder(WS_POPUP | WS_VISIBLE | (clip ? WS_CLIPCHILDREN : 0), 0, 0, 100, 80);
        // The child covers 20 to 50 both ways, so (30,30) lies inside it and (5,5) only in the
        // parent.
        HWND child = CreateRecorder(WS_CHILD | WS_VISIBLE, 20, 20, 30, 30, parent, 1);
        SetWindowLongPtr(parent, GWLP_USERDATA, RGB(255, 0, 0));
        SetWindowLongPtr(child, GWLP_USERDATA, RGB(0, 0, 255));
        SetHandler(Painter);
        driver.PumpUntilIdle();
        // The parent draws over everything through a DC of its own.
        HDC dc = GetDC(parent);
        RECT all{0, 0, 100, 80};
        HBRUSH green = CreateSolidBrush(RGB(0, 255, 0));
        FillRect(dc, &all, green);
        DeleteObject(green);
        ReleaseDC(parent, dc);
        kn::Surface s = driver.Snapshot(parent);
        // Pixels read as 0xRRGGBB, the reverse of a COLORREF's byte order: the child's
        // RGB(0,0,255) is 0x0000FF here.
        EXPECT_EQ(s.Pixel(5, 5), 0x00FF00u);
        EXPECT_EQ(s.Pixel(30, 30), clip ? 0x0000FFu : 0x00FF00u) << "clip children " << clip;
        // Invalidating the parent repaints the child where it has no clipping.
        Log().clear();
        InvalidateRect(parent, nullptr, TRUE);
        driver.PumpUntilIdle();
        EXPECT_EQ(Messages(child, {WM_PAINT}).size(), clip ? 0u : 1u);
        EXPECT_EQ(Messages(parent, {WM_PAINT}).size(), 1u);
        DestroyWindow(parent);
    }
}

TEST_F(PaintTest, ParentPaintsBeforeItsChildren) {
    HWND parent = CreateRecorder(WS_POPUP | WS_VISIBLE, 0, 0, 100, 80);
    HWND child = CreateRecorder(WS_CHILD | WS_VISIBLE, 20, 20, 30, 30, parent, 1);
    SetHandler(Painter);
    // Cleared before the first pump, so the log holds the paints that creation left pending.
    Log().clear();
    driver.PumpUntilIdle();
    std::vector<HWND> order;
    for (const Seen& s : Log())
        if (s.message == WM_PAINT)
            order.push_back(s.hwnd);
    EXPECT_EQ(order, (std::vector<HWND>{parent, child}));
}

TEST_F(PaintTest, UpdateWindowPaintsAtOnce) {
    HWND w = CreateRecorder(WS_POPUP | WS_VISIBLE, 0, 0, 100, 100);
    SetHandler(Painter);
    driver.PumpUntilIdle();
    Paints().clear();
    InvalidateRect(w, nullptr, FALSE);
    // No pump runs from here on: a paint that waited for the message loop would leave the count at
    // 0.
    UpdateWindow(w);
    EXPECT_EQ(Paints().size(), 1u);
    UpdateWindow(w); // nothing left to paint
    EXPECT_EQ(Paints().size(), 1u);
}

TEST_F(PaintTest, ActivationRedrawsCaptionsOnly) {
    HWND one = CreateRecorder(WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 200, 150);
    HWND two = CreateRecorder(WS_OVERLAPPEDWINDOW | WS_VISIBLE, 250, 0, 200, 150);
    SetHandler(Painter);
    driver.PumpUntilIdle();
    // The window created last is the active one, so this picture shows the first with its inactive
    // caption.
    kn::Surface before = driver.Snapshot(one);
    Log().clear();
    SetActiveWindow(one);
    driver.PumpUntilIdle();
    EXPECT_TRUE(Messages(nullptr, {WM_PAINT}).empty());
    EXPECT_EQ(Messages(one, {WM_NCACTIVATE}).size(), 1u);
    EXPECT_EQ(Messages(two, {WM_NCACTIVATE}).size(), 1u);
    kn::Surface after = driver.Snapshot(one);
    // The inactive caption became active.
    EXPECT_EQ(before.Pixel(100, 10), kn::PixelFromColorref(GetSysColor(COLOR_INACTIVECAPTION)));
    EXPECT_EQ(after.Pixel(100, 10), kn::PixelFromColorref(GetSysColor(COLOR_ACTIVECAPTION)));
}

TEST_F(PaintTest, WindowFrameIsDrawnAroundTheClientArea) {
    HWND w = CreateRecorder(WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 200, 150);
    SetWindowLongPtr(w, GWLP_USERDATA, RGB(10, 20, 30));
    SetHandler(Painter);
    driver.PumpUntilIdle();
    kn::Surface s = driver.Snapshot(w);
    ASSERT_EQ(s.Width(), 200);
    POINT origin{0, 0};
    ClientToScreen(w, &origin);
    RECT wr;
    GetWindowRect(w, &wr);
    // The client area has the window's colour; the caption has the active caption colour.
    EXPECT_EQ(s.Pixel(origin.x - wr.left + 5, origin.y - wr.top + 5), 0x0A141Eu);
    EXPECT_EQ(s.Pixel(100, 10), kn::PixelFromColorref(GetSysColor(COLOR_ACTIVECAPTION)));
}

} // namespace
