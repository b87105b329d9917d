// Polygon scan routines: the coverage engine (sub-row weights, exact
// horizontal coverage, merges), the soft-edge fan distance, the palette
// index rules and the limits of the target buffers.

#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "vector/render/stroke/ScanPolygon.h"
#include "vector/render/stroke/tests/StrokeTestSupport.h"

using stroketest::Buffer;

namespace {

tagBORDPOLY Poly(std::vector<tagDPOINT>& pts) {
    return tagBORDPOLY{pts.data(), static_cast<int>(pts.size())};
}

TEST(ScanPolygon, UnitSquareAntiAliased) {
    Buffer mask(4, 4);
    std::vector<tagDPOINT> sq{{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    tagBORDPOLY p = Poly(sq);
    ScanPolygonPure(&p, 1, 0, mask.Handle());
    EXPECT_EQ(mask.At(0, 0), 255);
    EXPECT_EQ(mask.At(0, 1), 0); // the sub-row at y = 1 lies on the bottom edge: it belongs below
    EXPECT_EQ(mask.At(1, 0), 0); // the interval ends at this pixel's left edge
    EXPECT_EQ(mask.Sum(), 255);
}

TEST(ScanPolygon, UnitSquareAliasedSetsFourPixels) {
    Buffer mask(4, 4);
    std::vector<tagDPOINT> sq{{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    tagBORDPOLY p = Poly(sq);
    ScanPolygonPure(&p, 0, 0, mask.Handle());
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 2; ++x)
            EXPECT_EQ(mask.At(x, y), 255) << x << "," << y;
    EXPECT_EQ(mask.Count(), 4);
}

TEST(ScanPolygon, HalfPixelSquareAliasedIsAThreeByThreeBlock) {
    Buffer mask(6, 6);
    std::vector<tagDPOINT> sq{{0.5, 0.5}, {3.5, 0.5}, {3.5, 3.5}, {0.5, 3.5}};
    tagBORDPOLY p = Poly(sq);
    ScanPolygonPure(&p, 0, 0, mask.Handle());
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 6; ++x)
            EXPECT_EQ(mask.At(x, y), (x >= 1 && x <= 3 && y >= 1 && y <= 3) ? 255 : 0) << x << "," << y;
}

TEST(ScanPolygon, HorizontalTopEdgeCoversItsFullWidth) {
    Buffer mask(8, 6);
    // Top edge from x 1 to 6 at y = 1; the first processed sub-row is y = 1.
    std::vector<tagDPOINT> tri{{6, 1}, {1, 1}, {3.5, 5}};
    tagBORDPOLY p = Poly(tri);
    ScanPolygonPure(&p, 0, 0, mask.Handle());
    for (int x = 1; x <= 6; ++x)
        EXPECT_EQ(mask.At(x, 1), 255) << x;
    EXPECT_EQ(mask.At(0, 1), 0);
    EXPECT_EQ(mask.At(7, 1), 0);
    EXPECT_EQ(mask.At(3, 0), 0);
}

// Two triangles that tile a rectangle along its diagonal add up to the
// rectangle: 255 inside, the rectangle's own edge values on its border.
TEST(ScanPolygon, TrianglesTileARectangle) {
    const tagDPOINT a{1.3, 2.2}, b{7.6, 2.2}, c{7.6, 5.9}, d{1.3, 5.9};
    Buffer whole(10, 8), halves(10, 8);
    std::vector<tagDPOINT> rect{a, b, c, d}, t1{a, b, c}, t2{a, c, d};
    tagBORDPOLY pr = Poly(rect), p1 = Poly(t1), p2 = Poly(t2);
    ScanPolygonPure(&pr, 1, 0, whole.Handle());
    ScanPolygonPure(&p1, 1, 0, halves.Handle());
    ScanPolygonPure(&p2, 1, 0, halves.Handle());
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 10; ++x) {
            const bool inside = x >= 2 && x <= 6 && y >= 3 && y <= 5;
            if (inside) {
                EXPECT_EQ(whole.At(x, y), 255) << x << "," << y;
                EXPECT_EQ(halves.At(x, y), 255) << x << "," << y;
            } else {
                EXPECT_NEAR(halves.At(x, y), whole.At(x, y), 1) << x << "," << y;
            }
        }
    // The rectangle's own edge values: 0.7 of a pixel at the left, 0.6 at the
    // right, the sub-rows at 2.25 to 2.75 at the top, 5 and 5.25 to 5.75 at the bottom.
    EXPECT_EQ(whole.At(1, 3), 179); // 0.7 x 64 x 3 + 0.7 x 63, each rounded
    EXPECT_EQ(whole.At(4, 2), 64 + 64 + 63);
    EXPECT_EQ(whole.At(4, 5), 64 + 64 + 64 + 63);
}

TEST(ScanPolygon, MergeSaturatesAndKeepsFullPixels) {
    Buffer mask(4, 4);
    mask.Set(0, 0, 255);
    mask.Set(1, 0, 200);
    std::vector<tagDPOINT> r{{0, 0}, {2, 0}, {2, 0.25}, {0, 0.25}}; // one sub-row: 64
    tagBORDPOLY p = Poly(r);
    ScanPolygonPure(&p, 1, 0, mask.Handle());
    ScanPolygonPure(&p, 1, 0, mask.Handle());
    EXPECT_EQ(mask.At(0, 0), 255);
    EXPECT_EQ(mask.At(1, 0), 255); // 200 + 64 + 64, limited
}

TEST(ScanPolygon, SoftEdgeFallsFromTheNodeToOneAtTheFarEdge) {
    Buffer mask(12, 12);
    // A joint triangle: node (2, 2), far edge from (10, 2) to (2, 10).
    std::vector<tagDPOINT> tri{{2, 2}, {10, 2}, {2, 10}};
    tagBORDPOLY p = Poly(tri);
    ScanPolygonPure(&p, 1, 1, mask.Handle());
    EXPECT_EQ(mask.At(2, 2), 255); // on point 0
    EXPECT_EQ(mask.At(6, 6), 1);   // on the far edge: never 0
    EXPECT_EQ(mask.At(10, 2), 1);
    // Halfway along the fan: t = 2, 255 x (1 - 1/2) rounded.
    EXPECT_EQ(mask.At(4, 4), 128);
    EXPECT_EQ(mask.At(7, 7), 0); // outside
    // Soft edge keeps the larger value.
    mask.Set(3, 3, 250);
    ScanPolygonPure(&p, 1, 1, mask.Handle());
    EXPECT_EQ(mask.At(3, 3), 250);
}

// A joint whose node is the topmost vertex: the scan must start at the
// node's row and stay within the columns of the polygon.
TEST(ScanPolygon, NodeAsTheExtremeVertexStartsTheScan) {
    Buffer mask(12, 12);
    std::vector<tagDPOINT> tri{{5.5, 1.2}, {9.3, 6.1}, {1.7, 6.1}};
    tagBORDPOLY p = Poly(tri);
    ScanPolygonPure(&p, 1, 0, mask.Handle());
    EXPECT_GT(mask.At(5, 1), 0);
    EXPECT_GT(mask.At(5, 2), 100);
    EXPECT_EQ(mask.At(5, 0), 0);
    // Area 0.5 x 7.6 x 4.9 = 18.62 pixels.
    EXPECT_NEAR(mask.Sum() / 255.0, 18.62, 0.4);
    // Leftmost vertex as point 0, and the same figures.
    Buffer mask2(12, 12);
    std::vector<tagDPOINT> tri2{{1.7, 6.1}, {5.5, 1.2}, {9.3, 6.1}};
    tagBORDPOLY p2 = Poly(tri2);
    ScanPolygonPure(&p2, 1, 0, mask2.Handle());
    for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 12; ++x)
            EXPECT_NEAR(mask2.At(x, y), mask.At(x, y), 1) << x << "," << y;
}

// Pieces that reach past the buffer are drawn where they overlap it and
// nothing is written outside.
TEST(ScanPolygon, PiecesBeyondTheBufferAreClipped) {
    Buffer mask(8, 8);
    std::vector<tagDPOINT> big{{-20.5, -30.25}, {40.5, -30.25}, {40.5, 50}, {-20.5, 50}};
    tagBORDPOLY p = Poly(big);
    ScanPolygonPure(&p, 1, 0, mask.Handle());
    EXPECT_EQ(mask.Sum(), 64L * 255);
    Buffer soft(8, 8);
    ScanPolygonPure(&p, 1, 1, soft.Handle());
    EXPECT_GT(soft.At(0, 0), 0);
    // Entirely outside, huge or not a number: nothing, no fault.
    Buffer none(8, 8);
    std::vector<tagDPOINT> far{{100, 100}, {120, 100}, {110, 120}};
    std::vector<tagDPOINT> huge{{-1.7e308, -1.7e308}, {1.7e308, -1.7e308}, {0, -1e308}};
    std::vector<tagDPOINT> nan{{0, 0}, {NAN, 4}, {4, 4}};
    for (auto* pts : {&far, &huge, &nan}) {
        tagBORDPOLY q = Poly(*pts);
        for (int soft = 0; soft < 2; ++soft)
            ScanPolygonPure(&q, 1, soft, none.Handle());
    }
    EXPECT_EQ(none.Sum(), 0);
    // Huge but finite and covering the buffer: every pixel full.
    Buffer all(8, 8);
    std::vector<tagDPOINT> cover{{-1e300, -1}, {1e300, -1}, {0, 1e300}};
    tagBORDPOLY pc = Poly(cover);
    ScanPolygonPure(&pc, 1, 0, all.Handle());
    EXPECT_EQ(all.Sum(), 64L * 255);
}

TEST(ScanPolygon, AlongWritesItsIndexOverAnyOther) {
    Buffer mask(8, 8), index(8, 8);
    index.Set(2, 2, 200);
    std::vector<tagDPOINT> tri{{1, 1}, {6, 1}, {1, 6}};
    tagBORDPOLY p = Poly(tri);
    ScanPolygonAlong(&p, 77, 1, 0, mask.Handle(), index.Handle());
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            EXPECT_EQ(index.At(x, y), mask.At(x, y) ? 77 : 0) << x << "," << y;
    Buffer smask(8, 8), sindex(8, 8);
    ScanPolygonAlong(&p, 77, 1, 1, smask.Handle(), sindex.Handle());
    EXPECT_EQ(sindex.At(1, 1), 77);
    EXPECT_EQ(smask.At(1, 1), 255);
}

TEST(ScanPolygon, SymmetricNeverLowersAnIndex) {
    Buffer mask(12, 12), index(12, 12);
    std::vector<tagDPOINT> tri{{2, 2}, {10, 2}, {2, 10}};
    tagBORDPOLY p = Poly(tri);
    index.Set(5, 5, 250); // near the far edge, where the piece gives little
    ScanPolygonSymmetric(&p, 1, 0, mask.Handle(), index.Handle());
    EXPECT_EQ(index.At(5, 5), 250);
    EXPECT_EQ(index.At(4, 4), 128); // corner halfway along the fan
    EXPECT_EQ(index.At(3, 3), 191); // t = 4: 255 x 3/4
    // Soft edge: mask follows the index.
    Buffer smask(12, 12), sindex(12, 12);
    sindex.Set(5, 5, 250);
    ScanPolygonSymmetric(&p, 1, 1, smask.Handle(), sindex.Handle());
    EXPECT_EQ(sindex.At(5, 5), 250);
    EXPECT_EQ(smask.At(5, 5), 250);
    EXPECT_EQ(sindex.At(2, 2), 255);
}

TEST(ScanPolygon, OutwardIndexFollowsTheDistanceFromTheEdge) {
    // A fully covered pixel whose centre lies halfway between point 0 and
    // the far edge (t = 2): height 127.5, index 64 on side A and 191 on side B.
    std::vector<tagDPOINT> tri{{0, 0}, {8, 0}, {0, 8}};
    tagBORDPOLY p = Poly(tri);
    for (int side = 0; side < 2; ++side) {
        Buffer mask(10, 10), index(10, 10), scratch(10, 10, 32);
        ScanPolygonOutward(&p, side, 1, 0, mask.Handle(), index.Handle(), scratch.Handle());
        // Pixel (1, 2): centre (1.5, 2.5), on the line x + y = 4.
        ASSERT_EQ(mask.At(1, 2), 255);
        EXPECT_FLOAT_EQ(scratch.F(1, 2), 127.5f);
        EXPECT_EQ(index.At(1, 2), side == 0 ? 64 : 191);
    }
}

TEST(ScanPolygon, OutwardEdgePixelsTakeTheEdgeIndexOnlyWhenTheyGain) {
    // Node at (8, 8), far edge x + y = 8. Pixel (3, 4) is partly covered and
    // its corner lies beyond the far edge.
    std::vector<tagDPOINT> tri{{8, 8}, {0, 8}, {8, 0}};
    tagBORDPOLY p = Poly(tri);
    for (int side = 0; side < 2; ++side) {
        Buffer mask(10, 10), index(10, 10), scratch(10, 10, 32);
        ScanPolygonOutward(&p, side, 1, 0, mask.Handle(), index.Handle(), scratch.Handle());
        ASSERT_EQ(mask.At(3, 4), 16 + 32 + 47);
        EXPECT_EQ(index.At(3, 4), side == 0 ? 0 : 255);
        EXPECT_EQ(scratch.F(3, 4), 0.0f);
        // With the mask already as high the index is left alone.
        Buffer mask2(10, 10), index2(10, 10), scratch2(10, 10, 32);
        mask2.Set(3, 4, 255);
        index2.Set(3, 4, 9);
        ScanPolygonOutward(&p, side, 1, 0, mask2.Handle(), index2.Handle(), scratch2.Handle());
        EXPECT_EQ(index2.At(3, 4), 9);
    }
}

TEST(ScanPolygon, OutwardSoftEdgeAtTheNode) {
    std::vector<tagDPOINT> tri{{2, 2}, {10, 2}, {2, 10}};
    tagBORDPOLY p = Poly(tri);
    for (int side = 0; side < 2; ++side) {
        Buffer mask(12, 12), index(12, 12), scratch(12, 12, 32);
        ScanPolygonOutward(&p, side, 1, 1, mask.Handle(), index.Handle(), scratch.Handle());
        EXPECT_EQ(mask.At(2, 2), 255);
        EXPECT_EQ(index.At(2, 2), side == 0 ? 127 : 128);
        EXPECT_EQ(index.At(4, 4), side == 0 ? 64 : 191);
        // A higher value already there wins: nothing changes.
        Buffer mask2(12, 12), index2(12, 12), scratch2(12, 12, 32);
        scratch2.SetF(4, 4, 255.0f);
        ScanPolygonOutward(&p, side, 1, 1, mask2.Handle(), index2.Handle(), scratch2.Handle());
        EXPECT_EQ(mask2.At(4, 4), 0);
        EXPECT_EQ(index2.At(4, 4), 0);
    }
}

TEST(ScanPolygon, HalfOutwardKeepsTheCentreIndexAlongItsFirstRadius) {
    // Half of a cap: node (2, 2), far edge 1 from (2, 10) to (10, 10), then
    // back to (10, 2). Samples on the line from point 0 to point 1 (x = 2)
    // meet edge 1 at s = 0: index 128 whatever their distance.
    std::vector<tagDPOINT> half{{2, 2}, {2, 10}, {10, 10}, {10, 2}};
    tagBORDPOLY p = Poly(half);
    for (int side = 0; side < 2; ++side) {
        Buffer mask(12, 12), index(12, 12), scratch(12, 12, 32);
        ScanHalfPolygonOutward(&p, side, 1, 1, mask.Handle(), index.Handle(), scratch.Handle());
        for (int y = 3; y < 10; ++y)
            EXPECT_EQ(index.At(2, y), 128) << y;
        // Towards point 2 the offset grows: (6, 9) has s / t = 0.5.
        EXPECT_EQ(index.At(6, 9), side == 0 ? 64 : 191);
    }
}

} // namespace
