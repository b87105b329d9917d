/*
 * Checks selection masks and marquees: masks are made from a rectangle, combined, shrunk to their
 * set pixels, and turned into boundary edges that are drawn as moving ants. The mask tests build
 * small 8-bit buffers from literal bytes with Mask and copy results back out with Pixels. The
 * drawing test renders on a Canvas, a memory bitmap, and compares the touched positions with sets
 * built by Lines. It also installs a view callback through sel32Init that stays in force across
 * calls, so null is put back after the loop. Buffers are released by hand.
 */
#include <gtest/gtest.h>

#include <array>
#include <map>
#include <set>
#include <utility>
#include <vector>

#include "platform/gdi/DeviceContext.h"
#include "platform/gdi/Dib.h"
#include "platform/gdi/Drawing.h"
#include "platform/suite/z32sel/Z32Sel.h"

namespace {

// Takes w x h bytes row by row, one per pixel. The allocation check is an EXPECT because the fatal
// ASSERT macros cannot be used in a function that returns a value. The caller frees the buffer.
HBUF32 Mask(int w, int h, const std::vector<BYTE>& pixels) {
    HBUF32 hb = nullptr;
    EXPECT_TRUE(buf32Alloc(&hb, 8, w, h, 0, nullptr));
    buf32MergeMem(hb, 0, 0, pixels.data(), w, h);
    return hb;
}

std::vector<BYTE> Pixels(HBUF32 hb, int w, int h) {
    std::vector<BYTE> out(size_t(w * h));
    buf32GetMem(hb, 0, 0, w, h, out.data());
    return out;
}

TEST(Z32Sel, RectMaskFillsTheRectangleAndPlacesIt) {
    SELINFO sel{};
    // Right and bottom are exclusive: 7 - 3 gives width 4 and 6 - 4 gives height 2, hence eight
    // mask bytes below.
    RECT r{3, 4, 7, 6};
    ASSERT_TRUE(sel32RectMakeMask(&sel, 1, 0, &r));
    EXPECT_EQ(sel.x, 3);
    EXPECT_EQ(sel.y, 4);
    EXPECT_EQ(sel.nWidth, 4);
    EXPECT_EQ(sel.nHeight, 2);
    EXPECT_EQ(Pixels(sel.hMask, 4, 2), std::vector<BYTE>(8, 255));
    // Left equals right, so the width is 0; a height of 4 does not make up for it.
    RECT empty{5, 5, 5, 9};
    EXPECT_FALSE(sel32RectMakeMask(&sel, 1, 0, &empty));
    EXPECT_FALSE(sel32RectMakeMask(&sel, 1, 3, &r)); // no such combine mode
    buf32Free(sel.hMask);
}

TEST(Z32Sel, CombineOperations) {
    // Target 3 x 1 of 200; source 2 x 1 (255, 51) placed at x = 1.
    struct Case {
        // Passed as the last argument of sel32CombineMask. In every case target pixel 0 lies
        // outside the source, pixel 1 meets 255 and pixel 2 meets 51. The subtraction of operation
        // 5 stops at 0: 200 - 255 gives 0, not a wrapped byte.
        int op;
        std::vector<BYTE> want;
    } cases[] = {
        {2, {200, 0, 160}},   // 200 x (255 - 51) / 255 = 160
        {3, {0, 200, 40}},    // outside the source cleared; 200 x 51 / 255 = 40
        {5, {200, 0, 149}},   // 200 - 51
    };
    for (const Case& c : cases) {
        // A fresh target for each operation, since combining writes its result into the target.
        HBUF32 t = Mask(3, 1, {200, 200, 200});
        HBUF32 s = Mask(2, 1, {255, 51});
        EXPECT_TRUE(sel32CombineMask(t, s, 2, 1, 1, 0, c.op)) << c.op;
        EXPECT_EQ(Pixels(t, 3, 1), c.want) << c.op;
        buf32Free(t);
        buf32Free(s);
    }
    HBUF32 t = Mask(3, 1, {1, 2, 3});
    // The 2 x 1 area fits the 3 x 1 buffer here, so the operation number 4 is what has to be
    // refused.
    EXPECT_FALSE(sel32CombineMask(t, t, 2, 1, 0, 0, 4));
    EXPECT_FALSE(sel32CombineMask(t, t, 4, 1, 0, 0, 2)); // source smaller than said
    buf32Free(t);
}

TEST(Z32Sel, ShrinkFindsTheSetPixels) {
    // Rows are 0 0 0 0, then 0 9 0 0, then 0 0 7 0. The set pixels (1, 1) and (2, 2) span a 2 x 2
    // box, and values as low as 7 count as set, unlike in the marquee test below, where 127 is
    // still out.
    HBUF32 m = Mask(4, 3, {0, 0, 0, 0, 0, 9, 0, 0, 0, 0, 7, 0});
    int x = -1, y = -1, w = -1, h = -1;
    ASSERT_TRUE(sel32ShrinkMask(m, &x, &y, &w, &h, 0, 0));
    EXPECT_EQ(x, 1);
    EXPECT_EQ(y, 1);
    EXPECT_EQ(w, 2);
    EXPECT_EQ(h, 2);
    buf32Free(m);
    // An all-zero mask is a success with an empty box, not a failure; callers have to look at the
    // width and height.
    m = Mask(2, 2, {0, 0, 0, 0});
    ASSERT_TRUE(sel32ShrinkMask(m, &x, &y, &w, &h, 0, 0));
    EXPECT_EQ(w, 0);
    EXPECT_EQ(h, 0);
    buf32Free(m);
}

TEST(Z32Sel, MarqueeRunsAlongTheBoundary) {
    // An L of three pixels: 8 unit edges around it; half-set pixels are out.
    SELINFO sel{};
    sel.nWidth = 2;
    sel.nHeight = 2;
    // The 127 at (1, 0) is the pixel left out; 200 and 255 are in. Three pixels have 12 sides, and
    // the two shared pairs take away 4, which leaves 8.
    sel.hMask = Mask(2, 2, {255, 127, 200, 255});
    SELMARQUEE mq{};
    ASSERT_TRUE(sel32CreateMarquee(&sel, &mq, 1, 0));
    EXPECT_EQ(mq.nEdges, 8);
    int length = 0;
    for (int i = 0; i < mq.nEdges; ++i) {
        int x1, y1, x2, y2;
        ASSERT_TRUE(sel32GetMarqueeEdge(&mq, i, &x1, &y1, &x2, &y2));
        // The edges run along one axis, so adding both differences gives the length of each.
        length += std::abs(x2 - x1) + std::abs(y2 - y1);
        EXPECT_FALSE(x1 == 2 && x2 == 2 && y1 < 1); // no edge beside the unset corner's outer side
    }
    EXPECT_EQ(length, 8);
    // Valid indexes are 0 to 7. The null outputs go with an index that must be refused.
    EXPECT_FALSE(sel32GetMarqueeEdge(&mq, 8, nullptr, nullptr, nullptr, nullptr));
    sel32FreeMarquee(&mq);
    EXPECT_EQ(mq.pEdges, nullptr);
    buf32Free(sel.hMask);
    // A selection without a mask has no boundary to build, so creation must fail.
    SELINFO none{};
    EXPECT_FALSE(sel32CreateMarquee(&none, &mq, 1, 0));
}

// A 32 x 24 picture of one colour to draw marquees on.
class Canvas {
public:
    // Sets up a 32-bit bitmap in a memory device context, so that the colours drawn can be read
    // back exactly.
    Canvas() {
        dc_ = ::CreateCompatibleDC(nullptr);
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof info.bmiHeader;
        info.bmiHeader.biWidth = kW;
        // A negative height makes the rows run from the top down.
        info.bmiHeader.biHeight = -kH;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        void* bits = nullptr;
        bitmap_ = ::CreateDIBSection(dc_, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
        // The previous object is kept because it has to go back into the context before the bitmap
        // can be deleted.
        old_ = ::SelectObject(dc_, bitmap_);
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x)
                ::SetPixel(dc_, x, y, kGround);
    }
    // The order matters: GDI does not delete a bitmap that is still selected into a device
    // context.
    ~Canvas() {
        ::SelectObject(dc_, old_);
        ::DeleteObject(bitmap_);
        ::DeleteDC(dc_);
    }
    HDC dc() const { return dc_; }
    // Every pixel not of the ground colour, by position.
    std::map<std::pair<int, int>, COLORREF> Drawn() const {
        std::map<std::pair<int, int>, COLORREF> out;
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x)
                if (COLORREF c = ::GetPixel(dc_, x, y); c != kGround)
                    out[{x, y}] = c;
        return out;
    }
    static constexpr int kW = 32, kH = 24;
    // Must differ from both marquee colours, or Drawn would take ants for untouched ground.
    static constexpr COLORREF kGround = RGB(10, 20, 30);

private:
    HDC dc_ = nullptr;
    HBITMAP bitmap_ = nullptr;
    HGDIOBJ old_ = nullptr;
};

// The pixels of axis-parallel lines, each from (x1, y1) to (x2, y2) inclusive.
std::set<std::pair<int, int>> Lines(const std::vector<std::array<int, 4>>& lines) {
    // Being a set, it counts a corner shared by two lines once. Each line needs x1 <= x2 and y1 <=
    // y2; the other way round it adds nothing.
    std::set<std::pair<int, int>> out;
    for (const auto& l : lines)
        for (int y = l[1]; y <= l[3]; ++y)
            for (int x = l[0]; x <= l[2]; ++x)
                out.insert({x, y});
    return out;
}

// A view of the tests: image point p shows at client 2p + (5, 5).
void CALLBACK DoubledView(void*, POINT* pFirst, POINT* pSecond, int, int bSize) {
    // With bSize set the pair holds sizes, which are doubled but not shifted. The 3 x 2 mask at
    // (2, 1) spans (2, 1) to (5, 3), which shows as (9, 7) to (15, 11); that is where the expected
    // right column 15 and bottom row 11 come from.
    for (POINT* p : {pFirst, pSecond}) {
        p->x = p->x * 2 + (bSize ? 0 : 5);
        p->y = p->y * 2 + (bSize ? 0 : 5);
    }
}

TEST(Z32Sel, MarqueeIsDrawnAsAntsAlongTheBoundaryAndMoves) {
    const COLORREF fore = RGB(255, 255, 0), back = RGB(0, 0, 255);
    int view = 0; // stands for the view the callback is given
    struct Case {
        const char* name;
        int width, height; // a full mask at (2, 1)
        SEL32RECTPROC mapping;
        std::set<std::pair<int, int>> boundary;
    } cases[] = {
        // Top and left sides on the first pixels inside, right and bottom just outside.
        {"actual size", 3, 2, nullptr, Lines({{2, 1, 4, 1}, {2, 3, 4, 3}, {2, 1, 2, 2}, {5, 1, 5, 2}})},
        {"through the view", 3, 2, DoubledView,
         Lines({{9, 7, 14, 7}, {9, 11, 14, 11}, {9, 7, 9, 10}, {15, 7, 15, 10}})},
        {"a long run", 20, 3, nullptr, Lines({{2, 1, 21, 1}, {2, 4, 21, 4}, {2, 1, 2, 3}, {22, 1, 22, 3}})},
    };
    for (const Case& c : cases) {
        int one = 1;
        sel32Init(0, c.mapping, nullptr, &one);
        SELINFO sel{};
        const RECT r{2, 1, 2 + c.width, 1 + c.height};
        ASSERT_TRUE(sel32RectMakeMask(&sel, 1, 0, &r));
        SELMARQUEE mq{};
        ASSERT_TRUE(sel32CreateMarquee(&sel, &mq, 1, 0));
        ASSERT_TRUE(sel32SetMarqueeColor(fore, back, &mq));
        std::vector<std::map<std::pair<int, int>, COLORREF>> pictures;
        // Nine pictures cover eight steps and the return to the start. Each call gets a new
        // canvas, so a picture holds the pixels of that call alone, while the marquee is kept so
        // that the pattern can advance.
        for (int call = 0; call < 9; ++call) {
            Canvas canvas;
            ASSERT_TRUE(sel32DrawMarquee(&r, &mq, canvas.dc(), nullptr, 12, &view)) << c.name;
            pictures.push_back(canvas.Drawn());
        }
        const auto& first = pictures[0];
        std::set<std::pair<int, int>> drawn;
        int fores = 0;
        for (const auto& [at, colour] : first) {
            drawn.insert(at);
            EXPECT_TRUE(colour == fore || colour == back) << c.name << " at " << at.first << "," << at.second;
            // Counts the foreground pixels; the checks below want some, but not all, in that
            // colour.
            fores += colour == fore;
        }
        EXPECT_EQ(drawn, c.boundary) << c.name << ": the boundary and nothing else";
        EXPECT_GT(fores, 0) << c.name;
        EXPECT_LT(fores, int(first.size())) << c.name << ": ants, not a line";
        // The ants move one pixel per call along the top: what was at x + 1 is now at x.
        const int top = c.mapping ? 7 : 1, left = c.mapping ? 9 : 2, right = c.mapping ? 14 : 1 + c.width;
        // The loop over x stops before the last top pixel because it also reads x + 1. For the
        // doubled view it compares x = 9 to 13 with 10 to 14. A missing position makes at() throw,
        // which fails the test too.
        for (int call = 1; call < 9; ++call) {
            EXPECT_NE(pictures[call], pictures[call - 1]) << c.name << " call " << call;
            for (int x = left; x < right; ++x)
                EXPECT_EQ(pictures[call].at({x, top}), pictures[call - 1].at({x + 1, top}))
                    << c.name << " call " << call << " x " << x;
        }
        EXPECT_EQ(pictures[8], pictures[0]) << c.name << ": the pattern comes round after eight steps";
        sel32FreeMarquee(&mq);
        buf32Free(sel.hMask);
    }
    // Takes the view callback out again, along with the address of a variable that lived only
    // inside the loop, so that the calls below and later tests do not depend on them.
    sel32Init(0, nullptr, nullptr, nullptr);
    SELMARQUEE empty{};
    const RECT r{0, 0, 1, 1};
    Canvas canvas;
    EXPECT_FALSE(sel32DrawMarquee(nullptr, &empty, canvas.dc(), nullptr, 12, nullptr));
    EXPECT_FALSE(sel32DrawMarquee(&r, nullptr, canvas.dc(), nullptr, 12, nullptr));
    EXPECT_TRUE(sel32DrawMarquee(&r, &empty, canvas.dc(), nullptr, 12, nullptr)) << "no edges: nothing to draw";
    EXPECT_TRUE(canvas.Drawn().empty());
}

} // namespace
