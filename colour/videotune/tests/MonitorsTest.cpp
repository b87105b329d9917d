// The colour measure, the checked frame rows and the drawing of the
// vectorscope and the waveform monitor.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "colour/videotune/Monitors.h"
#include "colour/videotune/tests/Frames.h"
#include "platform/gdi/Gdi.h"
#include "platform/user/TestDriver.h"
#include "platform/user/User.h"
#include "tests/TestSupport.h"

namespace {

TEST(MonitorsTest, MeasuresOfPrimaryAndGreyPixels) {
    struct Case {
        Bgr pixel;
        int y, i, q, c;
    } cases[] = {
        {{0, 0, 255}, 29, 60, 20, 63},  // red
        {{255, 255, 255}, 99, 0, 0, 0}, // white: the luma factors add up to less than 1
        {{128, 128, 128}, 49, 0, 0, 0}, {{0, 0, 0}, 0, 0, 0, 0}, {{255, 0, 0}, 10, -31, 30, 43}, // blue
    };
    for (const Case& c : cases) {
        VTMEASURE m;
        vtMeasure(c.pixel.b, c.pixel.g, c.pixel.r, &m);
        // The casts to int make the stream print numbers; a BYTE would come out as a character.
        EXPECT_EQ(m.Y, c.y) << int(c.pixel.r) << "," << int(c.pixel.g) << "," << int(c.pixel.b);
        EXPECT_EQ(m.I, c.i);
        EXPECT_EQ(m.Q, c.q);
        EXPECT_EQ(m.C, c.c);
    }
    // Red lies at atan2(I, Q) + 33 degrees, next to the "R" target at 103.
    VTMEASURE red;
    vtMeasure(0, 0, 255, &red);
    // With I = 60 and Q = 20 the angle is 71.57 + 33 = 104.57 degrees, which the tolerance of 0.05
    // accepts as 104.6.
    EXPECT_NEAR(std::atan2(red.I, red.Q) * 180 / M_PI + 33, 104.6, 0.05);
}

// The pixel function puts the column in blue and the line in green, so a byte that is read tells
// which pixel it came from.
TEST(MonitorsTest, RowsAreReadOnlyFromFramesThatHoldThem) {
    HGLOBAL frame = MakeFrame(5, 3, [](int x, int y) { return Bgr{BYTE(x), BYTE(y), 7}; });
    const SIZE_T size = GlobalSize(frame);
    auto* h = static_cast<BITMAPINFOHEADER*>(GlobalLock(frame));
    const BYTE* row = vtFrameRow(h, size, 5, 3, 0);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row[3 * 4], 4) << "column 4";
    EXPECT_EQ(row[1], 0) << "line 0 is the top";
    EXPECT_EQ(vtFrameRow(h, size, 5, 3, 2)[1], 2);
    struct Case {
        const char* what;
        int width, lines, line;
        SIZE_T size;
    } refused[] = {
        {"another width", 4, 3, 0, size},  {"more lines", 5, 4, 0, size},      {"line below", 5, 3, 3, size},
        {"negative line", 5, 3, -1, size}, {"short block", 5, 3, 0, size - 1}, {"no block", 5, 3, 0, 20},
    };
    for (const Case& c : refused)
        EXPECT_EQ(vtFrameRow(h, c.size, c.width, c.lines, c.line), nullptr) << c.what;
    // Each change to the header is undone before the next one, so that every refusal has a single
    // cause. The last one can stay, as the block is freed after it.
    h->biBitCount = 32;
    EXPECT_EQ(vtFrameRow(h, size, 5, 3, 0), nullptr) << "not 24 bits";
    h->biBitCount = 24;
    h->biHeight = -3;
    // The call asks for -3 lines as well, so a height that differs from the header's cannot
    // account for the refusal.
    EXPECT_EQ(vtFrameRow(h, size, 5, -3, 0), nullptr) << "top-down";
    h->biHeight = 3;
    // This is 15 below the largest signed 32-bit value: adding the 48 bytes of rows to it in such
    // a type would overflow.
    h->biSize = 0x7FFFFFF0;
    EXPECT_EQ(vtFrameRow(h, size, 5, 3, 0), nullptr) << "a header size beyond the block";
    GlobalUnlock(frame);
    GlobalFree(frame);
}

// A 32-bit drawing surface in memory whose pixels the tests read back with GetPixel. It owns the
// DC and the bitmap and must not be copied, since both copies would delete the same handles.
struct Canvas {
    HDC dc;
    HBITMAP bitmap;
    HGDIOBJ old;
    Canvas(int w, int h) {
        dc = CreateCompatibleDC(nullptr);
        BITMAPINFO info{};
        // The negative height makes the section top-down.
        info.bmiHeader = {sizeof(BITMAPINFOHEADER), w, -h, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
        void* bits = nullptr;
        bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
        old = SelectObject(dc, bitmap);
    }
    // The old bitmap goes back first, because a bitmap should not be deleted while it is selected
    // into a DC.
    ~Canvas() {
        SelectObject(dc, old);
        DeleteObject(bitmap);
        DeleteDC(dc);
    }
    // The right and bottom edges are excluded, as usual for a RECT: {40, y, 160, y + 1} looks at
    // 120 pixels of one row.
    int Count(const RECT& r, COLORREF c) const {
        int n = 0;
        for (int y = r.top; y < r.bottom; ++y)
            for (int x = r.left; x < r.right; ++x)
                n += GetPixel(dc, x, y) == c;
        return n;
    }
};

const COLORREF kGreen = RGB(0, 255, 0), kWhite = RGB(255, 255, 255);

std::vector<BYTE> Row(int width, Bgr p) {
    std::vector<BYTE> row;
    for (int i = 0; i < width; ++i)
        row.insert(row.end(), {p.b, p.g, p.r});
    return row;
}

TEST(MonitorsTest, TheWaveformGraticuleLiesAtItsLevels) {
    Canvas canvas(200, 200);
    const RECT area{10, 10, 170, 170}; // step 8
    vtDrawWaveform(canvas.dc, area, nullptr, 0, VT_COMPOSITE);
    struct Level {
        int k;
        int x;
        COLORREF colour;
    } levels[] = {
        {1, 15, RGB(0x5C, 0x5C, 0x5C)},   // -30 from left + 4
        {2, 40, RGB(0xA0, 0xA0, 0xA0)},   // -20 from left + 20
        {6, 40, RGB(0xA0, 0xA0, 0xA0)},   // 20
        {5, 15, RGB(0x5C, 0x5C, 0x5C)},   // 10
        {18, 100, RGB(0xA0, 0xA0, 0xA0)}, // 140
    };
    for (const Level& l : levels) {
        const int y = vtWaveformLevelY(area, l.k);
        // The area is 160 high and holds 20 steps of 8. Level k = 2, which is -20, lies at 170 - 8
        // * 3 = 146.
        EXPECT_EQ(y, area.bottom - 8 * (l.k + 1));
        EXPECT_EQ(GetPixel(canvas.dc, l.x, y), l.colour) << "level " << -40 + 10 * l.k;
        EXPECT_EQ(GetPixel(canvas.dc, l.x, y + 3), RGB(0, 0, 0)) << "between levels";
    }
    // Levels 0 and 50 are dotted: some pixels of their lines are grey, some black.
    for (int k : {4, 9}) {
        const int y = vtWaveformLevelY(area, k);
        // The bounds leave the dot pattern open: of 120 pixels, more than 10 and fewer than 110
        // must be grey, which rules out both a missing and a solid line.
        const int grey = canvas.Count({40, y, 160, y + 1}, RGB(0xC0, 0xC0, 0xC0));
        EXPECT_GT(grey, 10) << k;
        EXPECT_LT(grey, 110) << k;
    }
}

TEST(MonitorsTest, AGreyRowIsAFlatLineAndNoTrace) {
    Canvas canvas(200, 200);
    const RECT wave{10, 10, 170, 170};
    const std::vector<BYTE> grey = Row(64, {128, 128, 128});
    vtDrawWaveform(canvas.dc, wave, grey.data(), 64, VT_COMPOSITE);
    const RECT inside{wave.left + 3, wave.top + 3, wave.right - 3, wave.bottom - 3};
    EXPECT_EQ(canvas.Count(inside, kGreen), 0) << "no chroma envelope";
    // Luma 49 % lies 49 / 10 steps above level 0: one white row there.
    VTMEASURE m;
    vtMeasure(128, 128, 128, &m);
    // Level 0 is at 170 - 8 * 5 = 130 and the luma adds 8 * 49 / 10 = 39 pixels, so the line is on
    // row 91. Multiplying first matters: 49 / 10 taken alone would be cut to 4.
    const int y50 = vtWaveformLevelY(wave, 4) - 8 * m.Y / 10;
    EXPECT_GT(canvas.Count({wave.left + 44, y50, wave.left + 20 + 24 + 60, y50 + 1}, kWhite), 55);
    EXPECT_EQ(canvas.Count({wave.left + 44, y50 - 3, wave.left + 104, y50}, kWhite), 0);

    Canvas scope(200, 200);
    const RECT area{10, 10, 110, 110};
    vtDrawVectorscope(scope.dc, area, grey.data(), 64);
    EXPECT_EQ(scope.Count(area, kGreen), 0) << "the trace stays on the centre";
}

TEST(MonitorsTest, ARedRowReachesTheCircleNearTheRedTarget) {
    Canvas canvas(200, 200);
    const RECT area{10, 10, 110, 110}; // centre (60, 60), radius 48
    const std::vector<BYTE> red = Row(8, {0, 0, 255});
    vtDrawVectorscope(canvas.dc, area, red.data(), 8);
    const double t = (std::atan2(60.0, 20.0) + 33 * M_PI / 180);
    // Points along the ray at 104.6 degrees (y grows downward).
    for (double f : {0.3, 0.6, 0.9}) {
        // For f = 0.9 the offsets are cut to -10 and 41, giving the point (50, 19).
        const int x = 60 + static_cast<int>(std::cos(t) * 48 * f);
        const int y = 60 - static_cast<int>(std::sin(t) * 48 * f);
        int green = 0;
        // Looking at the 3 by 3 pixels around the point allows for the rounding of both the point
        // and the drawn line.
        for (int dx = -1; dx <= 1; ++dx)
            for (int dy = -1; dy <= 1; ++dy)
                green += GetPixel(canvas.dc, x + dx, y + dy) == kGreen;
        EXPECT_GT(green, 0) << f;
    }
    EXPECT_GT(canvas.Count({10, 10, 60, 60}, kGreen), 20) << "up and to the left of the centre";
    // The rectangle starts at row 61 to leave out the centre row, where the trace begins.
    EXPECT_EQ(canvas.Count({60, 61, 110, 110}, kGreen), 0);
}

// Colour bars: white, yellow, cyan, green, magenta, red, blue, black.
std::vector<BYTE> Bars(int width) {
    const Bgr bars[8] = {{255, 255, 255}, {0, 255, 255}, {255, 255, 0}, {0, 255, 0},
                         {255, 0, 255},   {0, 0, 255},   {255, 0, 0},   {0, 0, 0}};
    std::vector<BYTE> row;
    for (int i = 0; i < width; ++i) {
        // At width 160 each bar is 20 pixels wide: i = 19 gives 152 / 160 = 0 and i = 20 gives 1.
        // As i stays below width, the index never exceeds 7.
        const Bgr& p = bars[i * 8 / width];
        row.insert(row.end(), {p.b, p.g, p.r});
    }
    return row;
}

// The row and the view that ViewProc paints. The test sets them before it creates a window, since
// a visible window may paint at once.
const std::vector<BYTE>* g_row = nullptr;
int g_view = 0;

LRESULT CALLBACK ViewProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_PAINT) {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(window, &ps);
        RECT all{0, 0, 180, 180};
        FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(LTGRAY_BRUSH)));
        // The pixel count is fixed, so g_row must point to a row of at least 160 pixels.
        vtDrawWaveform(dc, {5, 5, 175, 175}, g_row ? g_row->data() : nullptr, 160, g_view);
        EndPaint(window, &ps);
        return 0;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

TEST(MonitorsTest, SnapshotsOfTheFourWaveformViews) {
    kn::TestDriver driver;
    WNDCLASSA wc{};
    wc.lpfnWndProc = ViewProc;
    wc.lpszClassName = "VtViewTest";
    RegisterClassA(&wc);
    const std::vector<BYTE> bars = Bars(160);
    g_row = &bars;
    const char* names[4] = {"composite", "chroma", "luma", "parade"};
    for (int view = 0; view < 4; ++view) {
        g_view = view;
        HWND window = CreateWindowExA(0, "VtViewTest", "", WS_POPUP | WS_VISIBLE, 0, 0, 180, 180, nullptr,
                                      nullptr, nullptr, nullptr);
        const std::string path = kntest::ScratchFolder() + "/waveform-" + names[view] + ".png";
        EXPECT_TRUE(driver.SaveSnapshot(window, path)) << path;
        const kn::Surface shot = driver.Snapshot(window);
        int traced = 0;
        for (int y = 10; y < 170; ++y)
            for (int x = 30; x < 170; ++x) {
                const COLORREF c = kn::ColorrefFromPixel(shot.Pixel(x, y));
                traced += c == kGreen || c == kWhite;
            }
        // This only proves that each view draws a trace; the shapes are left to the saved
        // pictures.
        EXPECT_GT(traced, 100) << names[view];
        DestroyWindow(window);
    }
    // The row is a local of this test, so the pointer must not outlive it.
    g_row = nullptr;
}

} // namespace
