// Joints, caps and the joining of two straight pieces.

#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "vector/render/stroke/ScanBody.h"
#include "vector/render/stroke/StrokeJoints.h"
#include "vector/render/stroke/tests/StrokeTestSupport.h"

using stroketest::Buffer;

namespace {

constexpr double kPi = 3.14159265358979323846;

// The outer edges of the joint at j between a piece arriving from angle
// "from" (radians, the direction it runs) and one leaving in direction "to".
struct Corner {
    tagDPOINT j;
    tagBORDEDGE e, f;
    int outer;
};

Corner MakeCorner(tagDPOINT j, double from, double to, double len, double hw) {
    const tagDPOINT p0{j.x - len * std::cos(from), j.y - len * std::sin(from)};
    const tagDPOINT n1{j.x + len * std::cos(to), j.y + len * std::sin(to)};
    tagBORDSEG p = MakeBorderSeg(&p0, &j, hw), n = MakeBorderSeg(&j, &n1, hw);
    const int outer = BorderInnerSide(&p, &n1) == 0 ? 1 : 0;
    return Corner{j, BorderSegEdge(&p, outer), BorderSegEdge(&n, outer), outer};
}

double PolygonArea(const std::vector<tagDPOINT>& p) {
    double a = 0;
    for (size_t i = 0; i < p.size(); ++i) {
        const tagDPOINT& u = p[i];
        const tagDPOINT& v = p[(i + 1) % p.size()];
        a += u.x * v.y - v.x * u.y;
    }
    return std::fabs(a) / 2;
}

// Largest distance from j of a covered pixel's centre.
double Reach(const Buffer& m, tagDPOINT j) {
    double r = 0;
    for (int y = 0; y < m.Height(); ++y)
        for (int x = 0; x < m.Width(); ++x)
            if (m.At(x, y) > 64)
                r = std::max(r, std::hypot(x + 0.5 - j.x, y + 0.5 - j.y));
    return r;
}

TEST(StrokeJoints, CollinearPiecesLeaveNoWedge) {
    for (int kind = 0; kind < 3; ++kind) {
        Buffer mask(40, 40);
        const Corner c = MakeCorner({20.3, 20.7}, 0.3, 0.3, 10, 4);
        FillJointPure(&c.j, &c.e, &c.f, 4, kind, 2, 1, 0, 0, mask.Handle());
        EXPECT_EQ(mask.Sum(), 0) << kind;
    }
}

TEST(StrokeJoints, RightAngleMiterReachesTheSquareCorner) {
    Buffer mask(40, 40);
    const tagDPOINT j{20.3, 20.6};
    const Corner c = MakeCorner(j, 0, kPi / 2, 10, 4); // right, then down: the outer side is above
    FillJointPure(&c.j, &c.e, &c.f, 4, 2, 2, 1, 0, 0, mask.Handle());
    // The square between the two outer edges: 4 x 4 pixels, up to the corner
    // (24.3, 16.6) at 1.41 half widths.
    EXPECT_NEAR(mask.Sum() / 255.0, 16.0, 0.5);
    EXPECT_GT(mask.At(23, 17), 200);
}

TEST(StrokeJoints, SharpMiterIsCutAtTwoHalfWidths) {
    Buffer mask(60, 60);
    const tagDPOINT j{30.3, 30.6};
    const double hw = 4;
    // Turning back by 170 degrees: the pieces meet at 10 degrees.
    const Corner c = MakeCorner(j, 0, kPi - 10 * kPi / 180, 20, hw);
    FillJointPure(&c.j, &c.e, &c.f, hw, 2, 2, 1, 0, 0, mask.Handle());
    // The tip lies 2 half widths from the node, on the bisector of the wedge.
    double s, t;
    tagDPOINT tip{};
    {
        // The uncut miter point lies on both outer lines.
        ASSERT_EQ(IntersectLines(&c.e.dptStart, &c.e.dptEnd, &c.f.dptStart, &c.f.dptEnd, &s, &t), 1);
        const tagDPOINT m{c.e.dptStart.x + s * (c.e.dptEnd.x - c.e.dptStart.x),
                          c.e.dptStart.y + s * (c.e.dptEnd.y - c.e.dptStart.y)};
        const double d = std::hypot(m.x - j.x, m.y - j.y);
        ASSERT_GT(d, 2 * hw * 5); // far beyond the limit
        tip = tagDPOINT{j.x + (m.x - j.x) * 2 * hw / d, j.y + (m.y - j.y) * 2 * hw / d};
    }
    const double area = PolygonArea({j, c.e.dptEnd, tip, c.f.dptStart});
    EXPECT_NEAR(mask.Sum() / 255.0, area, 0.6);
    EXPECT_NEAR(Reach(mask, j), 2 * hw, 1.0);
    // A bevel at the same corner is the triangle without the tip.
    Buffer bevel(60, 60);
    FillJointPure(&c.j, &c.e, &c.f, hw, 1, 2, 1, 0, 0, bevel.Handle());
    EXPECT_NEAR(bevel.Sum() / 255.0, PolygonArea({j, c.e.dptEnd, c.f.dptStart}), 0.6);
}

TEST(StrokeJoints, ReversalWithARoundJointFillsTheHalfDiscAhead) {
    const tagDPOINT j{20.5, 20.5};
    const Corner c = MakeCorner(j, 0, kPi, 12, 4); // right, then straight back
    ASSERT_NEAR(c.e.dptEnd.x, c.f.dptStart.x, 1e-9);
    for (int palette = 0; palette < 2; ++palette) {
        Buffer mask(40, 40), index(40, 40);
        if (palette) {
            FillJointPalette(&c.j, &c.e, &c.f, c.outer, 0.5, 4, 0, 2, 0, 1, 0, 0, mask.Handle(),
                             index.Handle(), nullptr);
        } else {
            FillJointPure(&c.j, &c.e, &c.f, 4, 0, 2, 1, 0, 0, mask.Handle());
        }
        EXPECT_NEAR(mask.Sum() / 255.0, kPi * 16 / 2, 1.0);
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 20; ++x)
                ASSERT_EQ(mask.At(x, y), 0) << x << "," << y; // nothing behind the node
        EXPECT_EQ(mask.At(22, 20), 255);
        if (palette) {
            EXPECT_EQ(index.At(22, 20), 128);
        }
    }
}

TEST(StrokeJoints, SoftBevelReachesTheSoftWidthBeyondTheTriangle) {
    const tagDPOINT j{20.3, 20.6};
    const Corner c = MakeCorner(j, 0, kPi / 2, 10, 4);
    Buffer plain(40, 40), soft(40, 40);
    FillJointPure(&c.j, &c.e, &c.f, 4, 1, 2, 1, 1, 0, plain.Handle());
    FillJointPure(&c.j, &c.e, &c.f, 4, 1, 2, 1, 1, 2, soft.Handle());
    // Soft edge values fall to the polygon's far edge; pushing the bevel out
    // by the soft width covers more pixels.
    EXPECT_GT(soft.Count(), plain.Count() + 5);
    EXPECT_GT(soft.At(21, 20), 150); // near the node
    EXPECT_GE(soft.At(22, 17), 1);   // inside the pushed bevel, outside the triangle
    EXPECT_EQ(plain.At(22, 17), 0);
}

TEST(StrokeJoints, PaletteJointsTakeTheIndexOfThePosition) {
    const tagDPOINT j{20.3, 20.6};
    const Corner c = MakeCorner(j, 0, kPi / 2, 10, 4);
    for (int kind = 0; kind < 3; ++kind) {
        Buffer mask(40, 40), index(40, 40);
        FillJointPalette(&c.j, &c.e, &c.f, c.outer, 0.3, 4, kind, 2, 0, 1, 0, 0, mask.Handle(),
                         index.Handle(), nullptr);
        ASSERT_GT(mask.Sum(), 0) << kind;
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 40; ++x)
                ASSERT_EQ(index.At(x, y), mask.At(x, y) ? 77 : 0) << kind; // round(0.3 x 255)
    }
    // A bevel that turns back fills nothing in the palette variant.
    const Corner back = MakeCorner(j, 0, kPi, 10, 4);
    Buffer mask(40, 40), index(40, 40);
    FillJointPalette(&back.j, &back.e, &back.f, back.outer, 0.3, 4, 1, 2, 0, 1, 0, 0, mask.Handle(),
                     index.Handle(), nullptr);
    EXPECT_EQ(mask.Sum(), 0);
}

struct CapCase {
    int cap;
    int soft;
    double softWidth;
    double extent; // how far beyond the end the cap reaches
    double area;   // in pixels
};

TEST(StrokeJoints, CapsCloseTheEndsOfAPiece) {
    const double hw = 3;
    const CapCase cases[] = {
        {0, 0, 0, hw, kPi * hw * hw / 2}, // round: a half disc
        {1, 0, 0, hw, 2 * hw * hw},       // square: half width deep
        {2, 0, 0, 0, 0},                  // flat: nothing
        {-1, 0, 0, 0, 0},                 // none
    };
    for (const CapCase& cc : cases) {
        SCOPED_TRACE(cc.cap);
        // A piece running right from (10.3, 20.6) to (25.3, 20.6): the end cap
        // at x = 25.3, the start cap at x = 10.3.
        const tagDPOINT s{10.3, 20.6}, e{25.3, 20.6};
        const tagBORDSEG seg = MakeBorderSeg(&s, &e, hw);
        Buffer end(40, 40), start(40, 40);
        FillCapPure(&seg, &seg.dptAEnd, &seg.dptBEnd, hw, 0, cc.cap, 1, cc.soft, cc.softWidth, end.Handle());
        FillCapPure(&seg, &seg.dptAStart, &seg.dptBStart, hw, 1, cc.cap, 1, cc.soft, cc.softWidth,
                    start.Handle());
        EXPECT_NEAR(end.Sum() / 255.0, cc.area, 0.6);
        EXPECT_NEAR(start.Sum() / 255.0, cc.area, 0.6);
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 40; ++x) {
                if (end.At(x, y)) {
                    ASSERT_GE(x, 25);
                    ASSERT_LT(x, 25.3 + cc.extent);
                }
                if (start.At(x, y)) {
                    ASSERT_LE(x, 10);
                    ASSERT_GE(x + 1, 10.3 - cc.extent);
                }
            }
    }
}

TEST(StrokeJoints, SoftFlatCapExtendsByTheSoftWidth) {
    const tagDPOINT s{10.3, 20.6}, e{25.3, 20.6};
    const tagBORDSEG seg = MakeBorderSeg(&s, &e, 3);
    Buffer end(40, 40);
    FillCapPure(&seg, &seg.dptAEnd, &seg.dptBEnd, 3, 0, 2, 1, 1, 1.5, end.Handle());
    int maxX = 0;
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 40; ++x)
            if (end.At(x, y))
                maxX = std::max(maxX, x);
    EXPECT_EQ(maxX, 26); // samples up to x = 26.8
    EXPECT_GT(end.At(26, 23), 0);
    EXPECT_LT(end.At(26, 20), 255);
    EXPECT_EQ(end.At(25, 21), 0); // before the end: the body's pixels, not the cap's
}

TEST(StrokeJoints, PaletteCapsInEveryMode) {
    const tagDPOINT s{10.3, 20.6}, e{25.3, 20.6};
    const tagBORDSEG seg = MakeBorderSeg(&s, &e, 3);
    for (int cap = 0; cap < 2; ++cap) {
        Buffer pure(40, 40);
        FillCapPure(&seg, &seg.dptAEnd, &seg.dptBEnd, 3, 0, cap, 1, 0, 0, pure.Handle());
        for (int mode = 0; mode < 3; ++mode) {
            SCOPED_TRACE(cap * 10 + mode);
            Buffer mask(40, 40), index(40, 40), scratch(40, 40, 32);
            FillCapPalette(&seg, &seg.dptAEnd, &seg.dptBEnd, 3, 0, 0.6, cap, mode, 1, 0, 0, mask.Handle(),
                           index.Handle(), scratch.Handle());
            // The halves tile the cap.
            EXPECT_NEAR(mask.Sum(), pure.Sum(), 255 * 0.3);
            if (mode == 0) {
                EXPECT_EQ(index.At(26, 20), 153); // round(0.6 x 255)
            } else if (mode == 1) {
                // Side A of a piece running right lies below the centre line.
                EXPECT_LT(index.At(26, 22), 128);
                EXPECT_GT(index.At(26, 18), 128);
            } else {
                EXPECT_GT(index.At(26, 20), 100);
                EXPECT_LT(index.At(26, 22), index.At(26, 20));
            }
        }
    }
}

TEST(StrokeJoints, JoiningTrimsTheInnerEdgesAndFillsTheBody) {
    // Right along y = 20.6, then down: the inner side is A (below).
    const double hw = 3;
    const tagDPOINT a{5.3, 20.6}, b{25.3, 20.6}, c{25.3, 35.6};
    const tagSTROKECALL call{hw, 0, 0, 2, 1, 0, 0, nullptr, 0, 0, nullptr, nullptr, 0};
    Buffer mask(40, 40);
    tagSTROKECALL cl = call;
    cl.hMask = mask.Handle();
    tagBORDSEG p = MakeBorderSeg(&a, &b, hw), n;
    tagDPOINT body[BORDER_BODY_POINTS];
    int trim = 1;
    double pos = 0;
    EXPECT_EQ(JoinBorderPieces(&cl, &p, &b, &c, 0, body, &trim, &pos, &n, nullptr), 1);
    EXPECT_EQ(trim, 1);
    // Both inner edges end at the inner corner (22.3, 23.6).
    EXPECT_NEAR(p.dptAEnd.x, 22.3, 1e-9);
    EXPECT_NEAR(p.dptAEnd.y, 23.6, 1e-9);
    EXPECT_NEAR(n.dptAStart.x, 22.3, 1e-9);
    EXPECT_NEAR(n.dptAStart.y, 23.6, 1e-9);
    // P's body (20 x 6, trimmed by a triangle of 4.5) and the round joint (a quarter disc).
    EXPECT_NEAR(mask.Sum() / 255.0, 120 - 4.5 + kPi * 9 / 4, 1.0);
    // Straight on: no trim, no joint; the next body is added.
    Buffer mask2(40, 40);
    cl.hMask = mask2.Handle();
    tagBORDSEG p2 = MakeBorderSeg(&a, &b, hw), n2;
    const tagDPOINT d{35.3, 20.6};
    EXPECT_EQ(JoinBorderPieces(&cl, &p2, &b, &d, 2, body, &trim, &pos, &n2, nullptr), 1);
    EXPECT_NEAR(mask2.Sum() / 255.0, 120, 0.5);
    // Turning back: the trim result is 0 and the next body will take the maximum.
    tagBORDSEG p3 = MakeBorderSeg(&a, &b, hw), n3;
    trim = 1;
    EXPECT_EQ(JoinBorderPieces(&cl, &p3, &b, &a, 0, body, &trim, &pos, &n3, nullptr), 0);
    EXPECT_EQ(trim, 0);
}

} // namespace
