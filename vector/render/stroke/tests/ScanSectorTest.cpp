// Sector scan routines: quadrant codes and boxes, chord intervals moved
// onto the radii, soft-edge values and the palette index rules.

#include <cmath>

#include <gtest/gtest.h>

#include "vector/render/stroke/ScanSector.h"
#include "vector/render/stroke/tests/StrokeTestSupport.h"

using stroketest::Buffer;

namespace {

constexpr double kPi = 3.14159265358979323846;

TEST(ScanSector, LowerHalfDiscIsTheFullChordOnEveryRow) {
    Buffer mask(40, 40);
    const tagDPOINT p{20, 20}, a{10, 20}, b{30, 20}, m{20, 30};
    ScanSectorPure(&p, &a, &b, &m, 10, 1, 0, mask.Handle());
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 40; ++x)
            ASSERT_EQ(mask.At(x, y), 0) << x << "," << y;
    // The radii lie along the chord at y = 20 and leave it alone: every row
    // is the disc's full chord.
    for (int x = 11; x < 29; ++x)
        EXPECT_EQ(mask.At(x, 20), 255) << x;
    EXPECT_GT(mask.At(10, 20), 240);
    // Sub-rows sample each quarter row at its top, which overstates a disc
    // narrowing downwards by up to an eighth of a pixel per row end.
    EXPECT_NEAR(mask.Sum() / 255.0, kPi * 100 / 2, 3.0);
    EXPECT_EQ(mask.At(30, 20), 0);
}

TEST(ScanSector, TwoHalvesMakeTheDisc) {
    Buffer mask(40, 40);
    const tagDPOINT p{20.3, 19.6}, a{10.3, 19.6}, b{30.3, 19.6}, down{20.3, 29}, up{20.3, 10};
    ScanSectorPure(&p, &a, &b, &down, 10, 1, 0, mask.Handle());
    ScanSectorPure(&p, &b, &a, &up, 10, 1, 0, mask.Handle());
    EXPECT_NEAR(mask.Sum() / 255.0, kPi * 100, 1.5);
    EXPECT_EQ(mask.At(20, 19), 255);
    EXPECT_EQ(mask.At(20, 20), 255);
}

// Rim points on a diagonal: the quadrants between them are chosen by the
// direction point, and the two choices are the two halves of the disc.
TEST(ScanSector, DiagonalPairsAreCompletedThroughTheDirectionPoint) {
    const double c = 10 / std::sqrt(2.0);
    const tagDPOINT p{20, 20};
    struct Case {
        tagDPOINT a, b, m1, m2;
    };
    const Case cases[] = {
        {{20 + c, 20 - c}, {20 - c, 20 + c}, {24, 24}, {16, 16}}, // quadrants 1 and 4
        {{20 - c, 20 - c}, {20 + c, 20 + c}, {16, 24}, {24, 16}}, // quadrants 2 and 8
    };
    for (const Case& cs : cases) {
        Buffer one(40, 40), both(40, 40);
        ScanSectorPure(&p, &cs.a, &cs.b, &cs.m1, 10, 1, 0, one.Handle());
        EXPECT_NEAR(one.Sum() / 255.0, kPi * 100 / 2, 3.0);
        // The half that holds m1 and not m2.
        EXPECT_EQ(one.At(static_cast<int>(cs.m1.x), static_cast<int>(cs.m1.y)), 255);
        EXPECT_EQ(one.At(static_cast<int>(cs.m2.x), static_cast<int>(cs.m2.y)), 0);
        ScanSectorPure(&p, &cs.a, &cs.b, &cs.m1, 10, 1, 0, both.Handle());
        ScanSectorPure(&p, &cs.a, &cs.b, &cs.m2, 10, 1, 0, both.Handle());
        EXPECT_NEAR(both.Sum() / 255.0, kPi * 100, 1.5);
        EXPECT_LE(both.Max(), 255);
    }
}

TEST(ScanSector, RimPointAboveTheCentreIsClassedByTheDirectionPoint) {
    Buffer mask(40, 40);
    const tagDPOINT p{20, 20}, a{20, 10}, b{30, 20}, m{25, 15};
    ScanSectorPure(&p, &a, &b, &m, 10, 1, 0, mask.Handle());
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 40; ++x) {
            if (x < 20 || y > 20) {
                ASSERT_EQ(mask.At(x, y), 0) << x << "," << y;
            }
        }
    EXPECT_NEAR(mask.Sum() / 255.0, kPi * 100 / 4, 2.0);
}

TEST(ScanSector, AliasedSetsWholePixelsInsideTheBox) {
    Buffer mask(40, 40);
    const tagDPOINT p{20, 20}, a{10, 20}, b{30, 20}, m{20, 30};
    ScanSectorPure(&p, &a, &b, &m, 10, 0, 0, mask.Handle());
    EXPECT_EQ(mask.At(10, 20), 255);
    EXPECT_EQ(mask.At(30, 20), 255);
    EXPECT_EQ(mask.At(20, 30), 255); // the bottom of the circle
    EXPECT_EQ(mask.At(31, 20), 0);
    EXPECT_EQ(mask.At(20, 31), 0);
}

TEST(ScanSector, SoftEdgeIsFullAtTheCentreAndOneOnTheRim) {
    Buffer mask(40, 40);
    const tagDPOINT p{20, 20}, a{10, 20}, b{30, 20}, m{20, 30};
    ScanSectorPure(&p, &a, &b, &m, 10, 1, 1, mask.Handle());
    EXPECT_EQ(mask.At(20, 20), 255);
    EXPECT_EQ(mask.At(20, 30), 1);
    EXPECT_EQ(mask.At(10, 20), 1);
    EXPECT_EQ(mask.At(20, 25), 128); // halfway out
    EXPECT_EQ(mask.At(20, 19), 0);
}

// A sliver of a sector (0.00014 radians) whose centre lies on a pixel
// corner: at the centre's height both chord ends lie on the radii, at the
// centre, and rounding puts them the wrong way round across the pixel
// boundary. Such an interval covers nothing: the sliver's area is a hundredth
// of a pixel.
TEST(ScanSector, ChordEndsTheWrongWayRoundCoverNothing) {
    const tagDPOINT p{12, 23};
    const tagDPOINT a{4.3766171471604887, 28.405984137955432}, b{4.3773879696106617, 28.407070968182026};
    const tagDPOINT m{(a.x + b.x) / 2, (a.y + b.y) / 2};
    Buffer mask(30, 40);
    ScanSectorPure(&p, &a, &b, &m, 9.3456209328643975, 1, 0, mask.Handle());
    EXPECT_EQ(mask.At(11, 23), 0);
    EXPECT_LE(mask.Sum(), 8);
}

TEST(ScanSector, AlongAndSymmetricIndexes) {
    const tagDPOINT p{20, 20}, a{10, 20}, b{30, 20}, m{20, 30};
    Buffer mask(40, 40), index(40, 40);
    index.Set(20, 25, 9);
    ScanSectorAlong(&p, &a, &b, &m, 10, 77, 1, 0, mask.Handle(), index.Handle());
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 40; ++x)
            ASSERT_EQ(index.At(x, y), mask.At(x, y) ? 77 : 0) << x << "," << y;
    Buffer smask(40, 40), sindex(40, 40);
    sindex.Set(20, 28, 200);
    ScanSectorSymmetric(&p, &a, &b, &m, 10, 1, 0, smask.Handle(), sindex.Handle());
    EXPECT_EQ(sindex.At(20, 20), 255);
    EXPECT_EQ(sindex.At(20, 25), 128);
    EXPECT_EQ(sindex.At(20, 28), 200); // never lowered
    EXPECT_EQ(smask.Sum(), [&] {
        Buffer pure(40, 40);
        ScanSectorPure(&p, &a, &b, &m, 10, 1, 0, pure.Handle());
        return pure.Sum();
    }());
}

TEST(ScanSector, OutwardIndexRunsFromTheCentreToTheRim) {
    const tagDPOINT p{20, 20}, a{10, 20}, b{30, 20}, m{20, 30};
    for (int side = 0; side < 2; ++side) {
        Buffer mask(40, 40), index(40, 40), scratch(40, 40, 32);
        ScanSectorOutward(&p, &a, &b, &m, 10, 0, side, 1, 0, mask.Handle(), index.Handle(), scratch.Handle());
        EXPECT_EQ(index.At(20, 20), 128);
        EXPECT_EQ(index.At(20, 25), side == 0 ? 64 : 191);
        EXPECT_FLOAT_EQ(scratch.F(20, 25), 127.5f);
    }
}

TEST(ScanSector, OutwardReversalRunsAlongTheDiameter) {
    const tagDPOINT p{20, 20}, a{10, 20}, b{30, 20}, m{20, 30};
    for (int side = 0; side < 2; ++side) {
        Buffer mask(40, 40), index(40, 40), scratch(40, 40, 32);
        ScanSectorOutward(&p, &a, &b, &m, 10, 1, side, 1, 0, mask.Handle(), index.Handle(), scratch.Handle());
        EXPECT_EQ(index.At(10, 20), side == 0 ? 0 : 255);   // at A
        EXPECT_EQ(index.At(29, 20), side == 0 ? 242 : 13);  // near B: t = 0.95
        EXPECT_EQ(index.At(20, 25), side == 0 ? 128 : 127); // t = 0.5
    }
}

TEST(ScanSector, OutwardLeavesHigherPixelsAlone) {
    const tagDPOINT p{20, 20}, a{10, 20}, b{30, 20}, m{20, 30};
    for (int soft = 0; soft < 2; ++soft) {
        Buffer mask(40, 40), index(40, 40), scratch(40, 40, 32);
        scratch.SetF(20, 25, 255.0f);
        index.Set(20, 25, 3);
        ScanSectorOutward(&p, &a, &b, &m, 10, 0, 0, 1, soft, mask.Handle(), index.Handle(), scratch.Handle());
        EXPECT_EQ(index.At(20, 25), 3);
        EXPECT_EQ(scratch.F(20, 25), 255.0f);
        // Coverage still reaches the mask; a soft-edge value does not.
        EXPECT_EQ(mask.At(20, 25), soft ? 0 : 255);
        EXPECT_EQ(mask.At(20, 24), soft ? 153 : 255);
    }
}

} // namespace
