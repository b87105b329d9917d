// Points, sizes and rectangles of the class library.

#include <gtest/gtest.h>

#include "platform/mfc/Geometry.h"

namespace {

// CPoint, CSize and CRect are checked on plain numbers. The rectangle test changes one CRect step
// by step, so its later checks depend on the earlier ones.
TEST(Geometry, PointAndSizeArithmetic) {
    CPoint a(5, 7), b(2, 3);
    EXPECT_TRUE(a - b == CSize(3, 4));
    EXPECT_TRUE(a + CSize(1, 1) == CPoint(6, 8));
    EXPECT_TRUE(-a == CPoint(-5, -7));
    a += CSize(1, 2);
    EXPECT_TRUE(a == CPoint(6, 9));
    // The low word is x and the high word y, both signed 16-bit: 0x0003 gives 3 and 0xFFFE gives
    // -2.
    EXPECT_TRUE(CPoint(static_cast<DWORD>(0xFFFE0003u)) == CPoint(3, -2));
}

TEST(Geometry, RectangleOperations) {
    CRect r(10, 20, 30, 60);
    EXPECT_EQ(r.Width(), 20);
    EXPECT_EQ(r.Height(), 40);
    EXPECT_TRUE(r.CenterPoint() == CPoint(20, 40));
    EXPECT_TRUE(r.TopLeft() == CPoint(10, 20));
    EXPECT_TRUE(r.BottomRight() == CPoint(30, 60));
    EXPECT_TRUE(r.PtInRect(CPoint(10, 20)));
    // The right and bottom edges lie outside: x 30 equals right.
    EXPECT_FALSE(r.PtInRect(CPoint(30, 20)));
    EXPECT_TRUE((r & CRect(25, 0, 100, 30)) == CRect(25, 20, 30, 30));
    EXPECT_TRUE((r | CRect(0, 0, 5, 5)) == CRect(0, 0, 30, 60));
    EXPECT_TRUE((r & CRect(40, 0, 50, 10)).IsRectNull());
    EXPECT_TRUE(r + CPoint(1, 2) == CRect(11, 22, 31, 62));
    CRect flipped(30, 60, 10, 20);
    // Left 30 is greater than right 10, so the rectangle is empty until its sides are swapped.
    EXPECT_TRUE(flipped.IsRectEmpty());
    flipped.NormalizeRect();
    EXPECT_TRUE(flipped == r);
    r.InflateRect(1, 2);
    EXPECT_TRUE(r == CRect(9, 18, 31, 62));
    // Each side moves inward by its own amount: 9+1, 18+2, 31-3, 62-4.
    r.DeflateRect(1, 2, 3, 4);
    EXPECT_TRUE(r == CRect(10, 20, 28, 58));
    RECT* raw = r;
    EXPECT_EQ(raw->right, 28);
}

} // namespace
