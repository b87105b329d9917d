// The area tracker (handles, hit order, the drag's limits, Escape,
// drawing by inverting) and the play-area dialog (reduction, the fields'
// ranges, the tracker moving the area, the checks on OK).

#include <gtest/gtest.h>

#include <vector>

#include "paintapp/dialogs/AreaTracker.h"
#include "paintapp/dialogs/PlayAreaDlg.h"
#include "paintapp/dialogs/tests/DialogTestSupport.h"
#include "paintapp/document/FrbCore.h"
#include "platform/gdi/DeviceContext.h"
#include "platform/gdi/Gdi.h"
#include "platform/user/User.h"
#include "platform/user/Window.h"
#include "platform/user/controls/Button.h"
#include "platform/user/controls/UpDown.h"
#include "tests/TestSupport.h"

namespace {

// Lists the edges in the order left, top, right, bottom, so that gtest can compare two rectangles
// and print all four numbers on a mismatch; RECT itself has no operator==.
std::vector<int> Sides(const RECT& r) {
    return {int(r.left), int(r.top), int(r.right), int(r.bottom)};
}

TEST(AreaTracker, HandleRectanglesOfA40By30Rectangle) {
    CAreaTracker t;
    t.m_rect = RECT{10, 20, 50, 50};
    t.m_bounds = RECT{0, 0, 200, 200};
    // The corners come first, clockwise from the top left (0 to 3), then the middles of the top,
    // right, bottom and left sides (4 to 7). A handle is 8 by 8, one pixel in from the left and
    // top edges but flush with the right and bottom ones: 10 + 1 gives 11 to 19, and 50 - 8 gives
    // 42 to 50. A middle handle is centred on its side: (10 + 50) / 2 = 30 gives 26 to 34.
    const std::vector<int> expected[8] = {{11, 21, 19, 29}, {42, 21, 50, 29}, {42, 42, 50, 50}, {11, 42, 19, 50},
                                          {26, 21, 34, 29}, {42, 31, 50, 39}, {26, 42, 34, 50}, {11, 31, 19, 39}};
    for (int h = 0; h < 8; ++h)
        EXPECT_EQ(Sides(t.GetHandleRect(h)), expected[h]) << "handle " << h;
}

TEST(AreaTracker, HitOrderStartsAtTheHandleOfTheBoundsCorner) {
    CAreaTracker t;
    t.m_bounds = RECT{0, 0, 100, 100};
    // In a 16 by 16 rectangle the handles overlap, so the search order decides the hit. With the
    // left edge at 84, handle 0 spans 85 to 93 and handle 2 spans 92 to 100, and 92 lies in both.
    // The winner must be the corner that still has room to move outward. The last row shows that
    // the right edge is exclusive: x = 50 is already outside.
    const struct {
        RECT rect;
        POINT p;
        int hit;
    } cases[] = {
        // 16 x 16 in the bottom-right corner: every handle covers (92, 92).
        {{84, 84, 100, 100}, {92, 92}, 0},
        // In the top-left corner the order starts at handle 2.
        {{0, 0, 16, 16}, {8, 8}, 2},
        // A large rectangle: plain hits.
        {{10, 20, 50, 50}, {45, 45}, 2},
        {{10, 20, 50, 50}, {30, 25}, 4},
        {{10, 20, 50, 50}, {30, 35}, CAreaTracker::kInside},
        {{10, 20, 50, 50}, {5, 35}, CAreaTracker::kOutside},
        {{10, 20, 50, 50}, {50, 35}, CAreaTracker::kOutside},
    };
    for (const auto& c : cases) {
        t.m_rect = c.rect;
        EXPECT_EQ(t.HitTest(c.p.x, c.p.y), c.hit) << c.p.x << "," << c.p.y;
    }
}

TEST(AreaTracker, AdjustKeepsTheMinimumAndTheBounds) {
    CAreaTracker t;
    t.m_bounds = RECT{0, 0, 100, 100};
    // The tracker keeps its default minimum, which these rows show to be 16 by 16. When a corner
    // is dragged past its opposite, the opposite corner stays and the dragged one stops 16 away:
    // handle 0 with the right edge at 60 gives a left of 60 - 16 = 44. A move keeps the size and
    // shifts the whole rectangle back into the bounds: -10 to 30 becomes 0 to 40.
    const struct {
        int hit;
        RECT dragged;
        std::vector<int> kept;
    } cases[] = {
        {2, {50, 50, 20, 20}, {50, 50, 66, 66}},     // the bottom right past the top left
        {0, {80, 80, 60, 60}, {44, 44, 60, 60}},     // the top left past the bottom right
        {1, {50, 90, 40, 60}, {50, 44, 66, 60}},
        {3, {70, 10, 60, 5}, {44, 10, 60, 26}},
        {2, {50, 50, 140, 130}, {50, 50, 100, 100}}, // held to the bounds
        {CAreaTracker::kInside, {-10, 90, 30, 130}, {0, 60, 40, 100}},
        {CAreaTracker::kInside, {80, -5, 120, 15}, {60, 0, 100, 20}},
    };
    for (const auto& c : cases) {
        // AdjustRect changes the rectangle in place, so it gets a copy of the constant table row.
        RECT r = c.dragged;
        t.AdjustRect(c.hit, &r);
        EXPECT_EQ(Sides(r), c.kept) << "hit " << c.hit;
    }
}

TEST(AreaTracker, DrawingTwiceRestoresThePicture) {
    HDC screen = ::GetDC(nullptr);
    HDC dc = ::CreateCompatibleDC(screen);
    // The bitmap is made compatible with the screen DC because a new memory DC holds a monochrome
    // bitmap, and one compatible with that would lose the colours.
    HBITMAP bitmap = ::CreateCompatibleBitmap(screen, 64, 64);
    ::ReleaseDC(nullptr, screen);
    HGDIOBJ old = ::SelectObject(dc, bitmap);
    // Red follows x and green follows y, up to 63 * 4 = 252, so no two pixels share a colour and a
    // misplaced one shows up in the comparison.
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
            ::SetPixel(dc, x, y, RGB(x * 4, y * 4, 77));
    auto pixels = [&]() {
        std::vector<COLORREF> out;
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x)
                out.push_back(::GetPixel(dc, x, y));
        return out;
    };
    const std::vector<COLORREF> before = pixels();
    CAreaTracker t;
    t.m_bounds = RECT{4, 4, 60, 60};
    t.m_rect = RECT{10, 10, 50, 40};
    t.Draw(dc);
    const std::vector<COLORREF> once = pixels();
    EXPECT_NE(once, before);
    // The index is y * 64 + x, so this is (20, 10) on the top edge of the rectangle. The mask
    // drops the high byte, which ~ sets but a COLORREF leaves zero.
    EXPECT_EQ(once[size_t(10 * 64 + 20)], ~before[size_t(10 * 64 + 20)] & 0xFFFFFF) << "the outline inverts";
    EXPECT_EQ(once[size_t(2 * 64 + 2)], before[size_t(2 * 64 + 2)]) << "nothing outside the bounds";
    // Inverting the same pixels again undoes the first drawing. This holds only while m_rect and
    // m_bounds are unchanged between the two calls.
    t.Draw(dc);
    EXPECT_EQ(pixels(), before);
    ::SelectObject(dc, old);
    ::DeleteObject(bitmap);
    ::DeleteDC(dc);
}

// A window whose presses start the tracker, as the preview does.
CAreaTracker* g_tracker = nullptr;
LRESULT CALLBACK TrackerWindow(HWND hwnd, UINT msg, WPARAM w, LPARAM l) {
    if (msg == WM_LBUTTONDOWN && g_tracker) {
        // Mouse coordinates are signed 16-bit values; without the casts to short, a point left of
        // or above the window would turn into a large positive number.
        g_tracker->Track(hwnd, static_cast<short>(LOWORD(l)), static_cast<short>(HIWORD(l)));
        return 0;
    }
    return ::DefWindowProcA(hwnd, msg, w, l);
}

class TrackerDragTest : public DialogTest {};

TEST_F(TrackerDragTest, EscapeEndsTheDragWhereItIs) {
    WNDCLASSA wc{};
    wc.lpfnWndProc = TrackerWindow;
    wc.lpszClassName = "K6TrackerTest";
    ::RegisterClassA(&wc);
    HWND window = ::CreateWindowExA(0, "K6TrackerTest", "", WS_CHILD | WS_VISIBLE, 0, 0, 200, 200, main.m_hWnd,
                                    nullptr, nullptr, nullptr);
    ASSERT_TRUE(window);
    CAreaTracker t;
    g_tracker = &t;
    t.m_bounds = RECT{0, 0, 200, 200};
    // The first point of a path is the press, and its place picks the kind of drag. (60, 60)
    // misses the handles and moves the rectangle, so the cancelled row ends 75 - 60 = 15 right and
    // 62 - 60 = 2 down. (79, 79) lies in handle 2, which spans 72 to 80; dragged to (30, 30) it
    // stops at the minimum, 40 + 16 = 56 and 50 + 16 = 66.
    const struct {
        bool cancel;
        std::vector<POINT> path;
        std::vector<int> end;
    } cases[] = {
        {false, {{60, 60}, {80, 70}, {90, 75}}, {70, 65, 110, 95}}, // a move by 30, 15
        {true, {{60, 60}, {70, 60}, {75, 62}}, {55, 52, 95, 82}},   // Escape keeps the last point
        {false, {{79, 79}, {30, 30}}, {40, 50, 56, 66}},            // the corner past its opposite
    };
    for (const auto& c : cases) {
        // The drag leaves its result in m_rect, so the start has to be set again for the next row.
        t.m_rect = RECT{40, 50, 80, 80};
        driver.DragAlong(window, c.path, 0, c.cancel);
        EXPECT_EQ(Sides(t.m_rect), c.end);
        // The capture must be gone after a release and after Escape alike, or later mouse input
        // would still go to this window.
        EXPECT_EQ(::GetCapture(), nullptr);
    }
    // The pointer refers to a local tracker, so it is cleared before that goes out of scope; the
    // window procedure checks it for null.
    g_tracker = nullptr;
    ::DestroyWindow(window);
}

TEST(PlayArea, ReductionIntoTheControl) {
    // n is the smallest whole divisor at which both sides fit, with the reduced sizes rounded up.
    // 721 / 4 rounds up to 181, one too wide for 180, so n becomes 5 and the width 145. In the
    // last row the height decides: 4000 would fit at 23, but 3000 / 120 needs 25.
    const struct {
        int fw, fh, cw, ch;
        int n, w, h;
    } cases[] = {
        {720, 480, 180, 120, 4, 180, 120},
        {721, 480, 180, 120, 5, 145, 96},
        {320, 240, 180, 120, 2, 160, 120},
        {100, 50, 180, 120, 1, 100, 50},
        {4000, 3000, 180, 120, 25, 160, 120},
    };
    for (const auto& c : cases) {
        const FrbReduction r = FrbReduceInto(c.fw, c.fh, c.cw, c.ch);
        EXPECT_EQ(r.n, c.n) << c.fw << "x" << c.fh;
        EXPECT_EQ(r.nWidth, c.w) << c.fw << "x" << c.fh;
        EXPECT_EQ(r.nHeight, c.h) << c.fw << "x" << c.fh;
    }
}

class PlayAreaTest : public DialogTest {
protected:
    void Frame(CPlayAreaDlg& d, int w, int h) {
        d.m_nFrameWidth = w;
        d.m_nFrameHeight = h;
        // Three bytes a pixel with no padding at the end of a row.
        d.m_frame.assign(size_t(w) * size_t(h) * 3, 0);
        // i / 3 % w is the column. Multiplying by 255 before dividing keeps the ramp in integers:
        // column 360 of 720 gives 127.
        for (size_t i = 0; i < d.m_frame.size(); i += 3)
            d.m_frame[i] = BYTE(i / 3 % size_t(w) * 255 / size_t(w)); // a red ramp
    }
    static std::vector<int> Range(HWND dlg, int spin) {
        int lo = 0, hi = 0;
        ::SendDlgItemMessageA(dlg, spin, UDM_GETRANGE32, reinterpret_cast<WPARAM>(&lo), reinterpret_cast<LPARAM>(&hi));
        return {lo, hi};
    }
};

TEST_F(PlayAreaTest, FieldsLimitEachOther) {
    CPlayAreaDlg dialog;
    Frame(dialog, 720, 480);
    // A count above zero is needed here, since OK is refused while both counts are 0.
    dialog.m_nBefore = 5;
    Run(dialog, [&](HWND dlg) {
        EXPECT_EQ(Text(dlg, 1835), "720") << "an empty area is the whole frame";
        // The left may go up to the right edge less the 16-pixel minimum: 720 - 16 = 704.
        EXPECT_EQ(Range(dlg, 1983), (std::vector<int>{0, 704}));
        TypeInto(dlg, 1833, "700");
        // The limit works the other way too: a left of 700 puts the lowest right at 716. Typing
        // can still leave a number outside the range, which is why OK checks again.
        EXPECT_EQ(Range(dlg, 1985), (std::vector<int>{716, 720}));
        TypeInto(dlg, 1835, "600");
        EXPECT_TRUE(RefusesOk(dlg)) << "a left of 700 with a right of 600";
        TypeInto(dlg, 1833, "100");
        TypeInto(dlg, 1836, "200");
        EXPECT_EQ(Range(dlg, 1984), (std::vector<int>{0, 184}));
        driver.SaveSnapshot(dlg, kntest::ScratchFolder() + "/play-area.png");
        Press(dlg, IDOK);
    });
    EXPECT_EQ(Sides(dialog.m_rcArea), (std::vector<int>{100, 0, 600, 200}));
    EXPECT_EQ(dialog.m_nBefore, 5);
}

TEST_F(PlayAreaTest, BothCountsZeroAndTheWholeFrame) {
    CPlayAreaDlg dialog;
    Frame(dialog, 320, 240);
    dialog.m_rcArea = RECT{10, 10, 50, 50};
    Run(dialog, [&](HWND dlg) {
        // The area is valid here; the refusal comes from the two counts, both still 0.
        EXPECT_TRUE(RefusesOk(dlg));
        EXPECT_EQ(driver.MessageBoxes().back().text, "Play at least one frame before or after the current frame.");
        TypeInto(dlg, 1832, "3");
        Press(dlg, 1812);
        EXPECT_FALSE(::IsWindowEnabled(::GetDlgItem(dlg, 1833)));
        EXPECT_FALSE(dialog.m_preview.m_bTrackerShown);
        ::SetDlgItemTextA(dlg, 1833, "junk"); // the fields do not matter now
        Press(dlg, 1803);
        Press(dlg, 1811);
        Press(dlg, IDOK);
    });
    // The opening area of 10, 10, 50, 50 is replaced by the full frame, not kept beside the flag.
    EXPECT_EQ(Sides(dialog.m_rcArea), (std::vector<int>{0, 0, 320, 240}));
    EXPECT_EQ(dialog.m_bWholeFrame, 1);
    EXPECT_EQ(dialog.m_bOutline, 1);
    EXPECT_EQ(dialog.m_nSpeed, 3);
    EXPECT_EQ(dialog.m_nAfter, 3);
}

TEST_F(PlayAreaTest, TheTrackerMovesTheAreaByTheReduction) {
    CPlayAreaDlg dialog;
    Frame(dialog, 720, 480);
    dialog.m_nAfter = 1;
    dialog.m_rcArea = RECT{0, 0, 360, 240};
    Run(dialog, [&](HWND dlg) {
        CAreaPreviewWnd& p = dialog.m_preview;
        const int n = p.m_reduction.n;
        // At a reduction of 1 the preview and the frame share their coordinates, and a missing
        // conversion would go unnoticed.
        ASSERT_GE(n, 2);
        const RECT t = p.m_tracker.m_rect;
        // This is 360 / n rounded up; with n = 4 it is 359 / 4 + 1 = 90.
        EXPECT_EQ(t.right - t.left, (360 - 1) / n + 1);
        // The centre lies clear of the handles, so the drag moves the area and does not resize it.
        const POINT press{(t.left + t.right) / 2, (t.top + t.bottom) / 2};
        driver.DragAlong(p.m_hWnd, {press, {press.x + 5, press.y}, {press.x + 10, press.y}});
        driver.PumpUntilIdle();
        // Ten preview pixels stand for 10 * n frame pixels: with n = 4 the left becomes 40 and the
        // right 400, the width of 360 unchanged.
        EXPECT_EQ(Text(dlg, 1833), std::to_string(10 * n));
        EXPECT_EQ(Text(dlg, 1835), std::to_string(10 * n + 360));
        Press(dlg, IDOK);
    });
    EXPECT_EQ(dialog.m_rcArea.left, 10 * dialog.m_preview.m_reduction.n);
}

TEST_F(PlayAreaTest, AStrongReductionLeavesTheTrackerAPixel) {
    CPlayAreaDlg dialog;
    dialog.m_nFrameWidth = 2048;
    dialog.m_nFrameHeight = 2048; // no picture: the preview stays blank
    Run(dialog, [&](HWND dlg) {
        // Above 16 the frame's 16-pixel minimum is less than one preview pixel, and 16 / 17 in
        // integers is 0. The tracker's own minimum must not fall to that, or the rectangle could
        // vanish.
        EXPECT_GT(dialog.m_preview.m_reduction.n, 16);
        EXPECT_GE(dialog.m_preview.m_tracker.m_nMinWidth, 1);
        EXPECT_GE(dialog.m_preview.m_tracker.m_nMinHeight, 1);
        Press(dlg, IDCANCEL);
    });
}

} // namespace
