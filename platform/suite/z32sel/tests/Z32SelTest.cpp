#include <gtest/gtest.h>

#include <vector>

#include "platform/suite/z32sel/Z32Sel.h"

namespace {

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
    RECT r{3, 4, 7, 6};
    ASSERT_TRUE(sel32RectMakeMask(&sel, 1, 0, &r));
    EXPECT_EQ(sel.x, 3);
    EXPECT_EQ(sel.y, 4);
    EXPECT_EQ(sel.nWidth, 4);
    EXPECT_EQ(sel.nHeight, 2);
    EXPECT_EQ(Pixels(sel.hMask, 4, 2), std::vector<BYTE>(8, 255));
    RECT empty{5, 5, 5, 9};
    EXPECT_FALSE(sel32RectMakeMask(&sel, 1, 0, &empty));
    EXPECT_FALSE(sel32RectMakeMask(&sel, 1, 1, &r)); // combining is not offered
    buf32Free(sel.hMask);
}

TEST(Z32Sel, CombineOperations) {
    // Target 3 x 1 of 200; source 2 x 1 (255, 51) placed at x = 1.
    struct Case {
        int op;
        std::vector<BYTE> want;
    } cases[] = {
        {2, {200, 0, 160}},   // 200 x (255 - 51) / 255 = 160
        {3, {0, 200, 40}},    // outside the source cleared; 200 x 51 / 255 = 40
        {5, {200, 0, 149}},   // 200 - 51
    };
    for (const Case& c : cases) {
        HBUF32 t = Mask(3, 1, {200, 200, 200});
        HBUF32 s = Mask(2, 1, {255, 51});
        EXPECT_TRUE(sel32CombineMask(t, s, 2, 1, 1, 0, c.op)) << c.op;
        EXPECT_EQ(Pixels(t, 3, 1), c.want) << c.op;
        buf32Free(t);
        buf32Free(s);
    }
    HBUF32 t = Mask(3, 1, {1, 2, 3});
    EXPECT_FALSE(sel32CombineMask(t, t, 2, 1, 0, 0, 4));
    EXPECT_FALSE(sel32CombineMask(t, t, 4, 1, 0, 0, 2)); // source smaller than said
    buf32Free(t);
}

TEST(Z32Sel, ShrinkFindsTheSetPixels) {
    HBUF32 m = Mask(4, 3, {0, 0, 0, 0, 0, 9, 0, 0, 0, 0, 7, 0});
    int x = -1, y = -1, w = -1, h = -1;
    ASSERT_TRUE(sel32ShrinkMask(m, &x, &y, &w, &h, 0, 0));
    EXPECT_EQ(x, 1);
    EXPECT_EQ(y, 1);
    EXPECT_EQ(w, 2);
    EXPECT_EQ(h, 2);
    buf32Free(m);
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
    sel.hMask = Mask(2, 2, {255, 127, 200, 255});
    SELMARQUEE mq{};
    ASSERT_TRUE(sel32CreateMarquee(&sel, &mq, 1, 0));
    EXPECT_EQ(mq.nEdges, 8);
    int length = 0;
    for (int i = 0; i < mq.nEdges; ++i) {
        int x1, y1, x2, y2;
        ASSERT_TRUE(sel32GetMarqueeEdge(&mq, i, &x1, &y1, &x2, &y2));
        length += std::abs(x2 - x1) + std::abs(y2 - y1);
        EXPECT_FALSE(x1 == 2 && x2 == 2 && y1 < 1); // no edge beside the unset corner's outer side
    }
    EXPECT_EQ(length, 8);
    EXPECT_FALSE(sel32GetMarqueeEdge(&mq, 8, nullptr, nullptr, nullptr, nullptr));
    sel32FreeMarquee(&mq);
    EXPECT_EQ(mq.pEdges, nullptr);
    buf32Free(sel.hMask);
    SELINFO none{};
    EXPECT_FALSE(sel32CreateMarquee(&none, &mq, 1, 0));
}

} // namespace
