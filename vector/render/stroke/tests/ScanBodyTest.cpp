// Body scan routines: the body's polygon walk, the add and maximum merges,
// the soft edge across the axis and the palette rules of the three modes.

#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "vector/render/stroke/ScanBody.h"
#include "vector/render/stroke/tests/StrokeTestSupport.h"

using stroketest::Buffer;

namespace {

// The six-point outline of a body from p0 to p3 with half width hw, the
// offsets computed exactly.
std::vector<tagDPOINT> Body(tagDPOINT p0, tagDPOINT p3, double hw) {
    const double dx = p3.x - p0.x, dy = p3.y - p0.y, l = std::hypot(dx, dy);
    const double nx = -dy / l * hw, ny = dx / l * hw;
    return {p0, {p0.x + nx, p0.y + ny}, {p3.x + nx, p3.y + ny},
            p3, {p3.x - nx, p3.y - ny}, {p0.x - nx, p0.y - ny}};
}

tagBORDPOLY Poly(std::vector<tagDPOINT>& pts) {
    return tagBORDPOLY{pts.data(), static_cast<int>(pts.size())};
}

TEST(ScanBody, HorizontalBodyStartsAtItsTopEdge) {
    // Top point: side B end (10, 3.5); its flat top edge covers x 0 to 10.
    std::vector<tagDPOINT> pts = Body({0, 5.5}, {10, 5.5}, 2);
    ASSERT_DOUBLE_EQ(pts[4].y, 3.5);
    tagBORDPOLY body = Poly(pts);
    Buffer mask(12, 10);
    ScanBodyPure(&body, 2, 1, 0, mask.Handle(), 1);
    for (int x = 0; x < 10; ++x) {
        EXPECT_EQ(mask.At(x, 2), 0);
        EXPECT_EQ(mask.At(x, 3), 64 + 63) << x; // sub-rows 3.5 and 3.75
        EXPECT_EQ(mask.At(x, 4), 255);
        EXPECT_EQ(mask.At(x, 6), 255);
        EXPECT_EQ(mask.At(x, 7), 64 * 2) << x; // sub-rows 7 and 7.25; 7.5 lies on the bottom edge
        EXPECT_EQ(mask.At(x, 8), 0);
    }
    EXPECT_EQ(mask.At(10, 5), 0);
}

TEST(ScanBody, SoftEdgeStartsAtTheFirstRowInside) {
    std::vector<tagDPOINT> pts = Body({0, 5.5}, {10, 5.5}, 2);
    tagBORDPOLY body = Poly(pts);
    Buffer mask(12, 10);
    ScanBodyPure(&body, 2, 1, 1, mask.Handle(), 1);
    EXPECT_EQ(mask.At(4, 3), 0);
    EXPECT_EQ(mask.At(4, 4), 64);  // d = 0.75
    EXPECT_EQ(mask.At(4, 5), 191); // d = 0.25
    EXPECT_EQ(mask.At(4, 7), 64);
    EXPECT_EQ(mask.At(4, 8), 0);
    // On the axis: 255; on the edge: 1.
    std::vector<tagDPOINT> pts2 = Body({0, 5}, {10, 5}, 2);
    tagBORDPOLY body2 = Poly(pts2);
    Buffer mask2(12, 10);
    ScanBodyPure(&body2, 2, 1, 1, mask2.Handle(), 1);
    EXPECT_EQ(mask2.At(3, 5), 255);
    EXPECT_EQ(mask2.At(3, 3), 1);
    EXPECT_EQ(mask2.At(3, 7), 1);
}

TEST(ScanBody, AddFlagChoosesAddingOrMaximum) {
    std::vector<tagDPOINT> pts = Body({0, 5.5}, {10, 5.5}, 2);
    tagBORDPOLY body = Poly(pts);
    for (int add = 0; add < 2; ++add) {
        Buffer mask(12, 10);
        mask.Set(4, 3, 200); // receives 127
        mask.Set(5, 3, 100);
        ScanBodyPure(&body, 2, 1, 0, mask.Handle(), add);
        EXPECT_EQ(mask.At(4, 3), add ? 255 : 200);
        EXPECT_EQ(mask.At(5, 3), add ? 227 : 127);
    }
}

TEST(ScanBody, AlongIndexRampsOverTheBodysShare) {
    // Start 0.25, total length twice the axis: f = 0.5, index 64 at point 0
    // and 191 at point 3.
    std::vector<tagDPOINT> pts = Body({2, 5}, {12, 5}, 2);
    tagBORDPOLY body = Poly(pts);
    Buffer smask(16, 10), sindex(16, 10);
    EXPECT_DOUBLE_EQ(
        ScanBodyPalette(&body, 0.25, 20, 2, 0, 1, 1, smask.Handle(), sindex.Handle(), nullptr, 1), 0.5);
    EXPECT_EQ(sindex.At(2, 5), 64);
    EXPECT_EQ(sindex.At(12, 5), 191);
    EXPECT_EQ(sindex.At(7, 4), 128);
    // Coverage mode: the corner's position is limited to the body.
    std::vector<tagDPOINT> pts2 = Body({2.5, 5}, {12.5, 5}, 2);
    tagBORDPOLY body2 = Poly(pts2);
    Buffer mask(16, 10), index(16, 10);
    EXPECT_DOUBLE_EQ(ScanBodyPalette(&body2, 0.25, 20, 2, 0, 1, 0, mask.Handle(), index.Handle(), nullptr, 1),
                     0.5);
    EXPECT_GT(mask.At(2, 5), 0);
    EXPECT_EQ(index.At(2, 5), 64);   // corner before point 0
    EXPECT_EQ(index.At(12, 5), 185); // t = 0.95
    EXPECT_EQ(index.At(13, 5), 0);   // not covered
}

TEST(ScanBody, OutwardIndexAcrossTheBody) {
    std::vector<tagDPOINT> pts = Body({0, 5}, {10, 5}, 2); // side A below the axis
    tagBORDPOLY body = Poly(pts);
    Buffer mask(12, 10), index(12, 10), scratch(12, 10, 32);
    ScanBodyPalette(&body, 0, 10, 2, 1, 1, 0, mask.Handle(), index.Handle(), scratch.Handle(), 1);
    EXPECT_EQ(index.At(4, 5), 128); // on the axis
    EXPECT_EQ(index.At(4, 6), 64);  // side A, d = 0.5
    EXPECT_EQ(index.At(4, 4), 191); // side B, d = 0.5
    EXPECT_FLOAT_EQ(scratch.F(4, 6), 127.5f);
    // Soft edge: the axis pixel gets mask 255 and index 128.
    Buffer smask(12, 10), sindex(12, 10), sscratch(12, 10, 32);
    ScanBodyPalette(&body, 0, 10, 2, 1, 1, 1, smask.Handle(), sindex.Handle(), sscratch.Handle(), 1);
    EXPECT_EQ(smask.At(4, 5), 255);
    EXPECT_EQ(sindex.At(4, 5), 128);
    EXPECT_EQ(sindex.At(4, 6), 64);
}

TEST(ScanBody, OutwardPixelBeyondTheEndCountsByItsCoverage) {
    // A body running left that ends at x = 0.4: the corner (0, 5) of pixel 0
    // lies beyond its end, so its height is its coverage.
    std::vector<tagDPOINT> pts = Body({10, 5}, {0.4, 5}, 2);
    tagBORDPOLY body = Poly(pts);
    Buffer mask(12, 10), index(12, 10), scratch(12, 10, 32);
    ScanBodyPalette(&body, 0, 10, 2, 1, 1, 0, mask.Handle(), index.Handle(), scratch.Handle(), 1);
    const int b = mask.At(0, 5);
    ASSERT_GT(b, 100);
    ASSERT_LT(b, 255);
    EXPECT_FLOAT_EQ(scratch.F(0, 5), static_cast<float>(b));
    EXPECT_FLOAT_EQ(scratch.F(1, 5), 255.0f);
}

TEST(ScanBody, SymmetricNeverLowersAndOtherModesDrawNothing) {
    std::vector<tagDPOINT> pts = Body({0, 5}, {10, 5}, 2);
    tagBORDPOLY body = Poly(pts);
    Buffer mask(12, 10), index(12, 10);
    index.Set(4, 6, 250);
    ScanBodyPalette(&body, 0, 10, 2, 2, 1, 0, mask.Handle(), index.Handle(), nullptr, 1);
    EXPECT_EQ(index.At(4, 5), 255);
    EXPECT_EQ(index.At(4, 4), 128);
    EXPECT_EQ(index.At(4, 6), 250);
    Buffer mask3(12, 10), index3(12, 10);
    EXPECT_DOUBLE_EQ(ScanBodyPalette(&body, 0, 40, 2, 3, 1, 0, mask3.Handle(), index3.Handle(), nullptr, 1),
                     0.25);
    EXPECT_EQ(mask3.Sum(), 0);
    EXPECT_EQ(index3.Sum(), 0);
    // A total length of 0 gives a share of 0 instead of a division by zero.
    EXPECT_EQ(ScanBodyPalette(&body, 0, 0, 2, 0, 1, 0, mask3.Handle(), index3.Handle(), nullptr, 1), 0.0);
}

} // namespace
