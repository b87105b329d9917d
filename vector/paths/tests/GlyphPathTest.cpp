/*
 * Checks the conversion of native glyph outline buffers into node paths. Most tests assemble a
 * buffer record by record with the outline builder, ask the counting functions how many paths and
 * nodes it needs, give the converter paths with that many spare slots, and compare the resulting
 * nodes. Glyph space has y pointing up and document space has it pointing down, so expected y
 * values are the origin minus the glyph's y. Other tests cover damaged buffers, too little room,
 * underline and strikeout bars, scaling from the em square, and a glyph taken from an installed
 * font.
 */
#include "vector/paths/GlyphPath.h"

#include <cmath>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "platform/gdi/DeviceContext.h"
#include "platform/gdi/Text.h"
#include "vector/paths/tests/PathTestSupport.h"

namespace {

using pathtest::SparePath;
using pathtest::TakeError;

// The do/while wrapper makes the two checks a single statement, so the macro also works as the
// body of an unbraced if or loop. The point expression is evaluated twice and must have no side
// effects. The tolerance absorbs rounding in values such as 20/3.
#define EXPECT_PT(p, ex, ey)                                                                                 \
    do {                                                                                                     \
        EXPECT_NEAR((p).x, (ex), 1e-9);                                                                      \
        EXPECT_NEAR((p).y, (ey), 1e-9);                                                                      \
    } while (0)

// Splits a number into the platform's 16.16 fixed form. The whole part is rounded down, not
// towards zero, because the fraction is unsigned and always adds: -2.25 becomes value -3 and fract
// 49152, which is 0.75 * 65536. The whole part has to fit a short.
FIXED Fix(double v) {
    const double f = std::floor(v);
    FIXED r;
    r.value = static_cast<short>(f);
    r.fract = static_cast<WORD>(std::lround((v - f) * 65536.0));
    return r;
}

// Native outline records written as the platform writes them.
class Outline {
public:
    Outline& Contour(tagDPOINT start) {
        // The previous contour must get its size before the new header is appended, since its size
        // runs to the current end of the buffer.
        End();
        open_ = bytes_.size();
        // The size field stays zero here, as the records that follow decide it; End() fills it in.
        TTPOLYGONHEADER h{};
        h.dwType = TT_POLYGON_TYPE;
        h.pfxStart = POINTFX{Fix(start.x), Fix(start.y)};
        Put(&h, sizeof h);
        return *this;
    }
    // Appends one curve record to the open contour: a two-byte type, a two-byte point count, then
    // eight bytes per point. The count is not checked against the type, so a caller can also write
    // a record that the converter should refuse.
    Outline& Record(WORD type, std::initializer_list<tagDPOINT> points) {
        const WORD count = static_cast<WORD>(points.size());
        Put(&type, 2);
        Put(&count, 2);
        for (const tagDPOINT& p : points) {
            const POINTFX f{Fix(p.x), Fix(p.y)};
            Put(&f, sizeof f);
        }
        return *this;
    }
    Outline& Line(std::initializer_list<tagDPOINT> points) { return Record(TT_PRIM_LINE, points); }
    Outline& Spline(std::initializer_list<tagDPOINT> points) { return Record(TT_PRIM_QSPLINE, points); }
    Outline& Cubic(std::initializer_list<tagDPOINT> points) { return Record(TT_PRIM_CSPLINE, points); }
    // Closes the last contour before copying the buffer out. After this call a new Contour() is
    // needed before more records, because a record added without one would lie outside the size of
    // any contour.
    std::vector<BYTE> Bytes() {
        End();
        return bytes_;
    }

private:
    void Put(const void* p, size_t n) {
        const BYTE* b = static_cast<const BYTE*>(p);
        bytes_.insert(bytes_.end(), b, b + n);
    }
    // Writes the contour's total size, header included, into the first four bytes of its header. A
    // square gives 16 + 4 + 4 * 8 = 52. Clearing the offset afterwards makes a second call
    // harmless, which Bytes() relies on when it is called again.
    void End() {
        if (open_ == SIZE_MAX)
            return;
        const DWORD cb = static_cast<DWORD>(bytes_.size() - open_);
        std::memcpy(bytes_.data() + open_, &cb, 4);
        open_ = SIZE_MAX;
    }
    std::vector<BYTE> bytes_;
    // Offset of the open contour's header in the buffer, or SIZE_MAX when no contour is open. An
    // offset is kept rather than a pointer because the vector may move its storage as it grows.
    size_t open_ = SIZE_MAX;
};

// A square of four line points, the last repeating the start; with y up it
// runs clockwise (up, right, down, left) unless reversed.
Outline& Square(Outline& o, double x, double y, double s, bool reversed = false) {
    // Both orders start at the same corner, so node 0 is the same point whichever way the square
    // turns. The builder is returned, so a further contour or Bytes() can be chained.
    if (reversed)
        return o.Contour({x, y}).Line({{x + s, y}, {x + s, y + s}, {x, y + s}, {x, y}});
    return o.Contour({x, y}).Line({{x, y + s}, {x + s, y + s}, {x + s, y}, {x, y}});
}

// Twice the signed area of the path's node polygon (positive clockwise on
// a y-down screen).
double Area(const tagZPATH* p) {
    // Sums the cross products of neighbouring nodes, with the modulo joining the last node to the
    // first. Control points are ignored, so for curved contours only the sign and rough size mean
    // something. The nodes (100, 200), (100, 190), (110, 190), (110, 200) give 200, twice the area
    // of a 10 by 10 square.
    double a = 0;
    for (int i = 0; i < p->nNodeNo; ++i) {
        const tagDPOINT& u = p->pNode[i].dptNode;
        const tagDPOINT& v = p->pNode[(i + 1) % p->nNodeNo].dptNode;
        a += u.x * v.y - v.x * u.y;
    }
    return a;
}

// Paths with the given spare slots.
struct Paths {
    // The paths start without nodes and marked open, so a closed flag seen after a conversion was
    // set by the converter. The raw pointers in list form the array the converter takes; they
    // depend on the objects held in owned, so the two must live together.
    explicit Paths(std::initializer_list<int> spare) {
        for (int n : spare)
            owned.push_back(std::make_unique<SparePath>(std::vector<tagZNODE>{}, n, false));
        for (auto& p : owned)
            list.push_back(p->get());
    }
    tagZPATH* operator[](int i) { return list[i]; }
    std::vector<std::unique_ptr<SparePath>> owned;
    std::vector<tagZPATH*> list;
};

TEST(GlyphPathTest, SquareWithRepeatedStartPoint) {
    Outline o;
    const std::vector<BYTE> buf = Square(o, 0, 0, 10).Bytes();
    int count = 0, nodes = 0;
    ASSERT_EQ(zpathGetGlyphPathNo(&count, buf.data(), static_cast<DWORD>(buf.size())), 1);
    ASSERT_EQ(count, 1);
    ASSERT_EQ(zpathGetGlyphNodeNo(&nodes, buf.data(), static_cast<DWORD>(buf.size())), 1);
    // The count covers the start point and four line points. It is the room the conversion needs,
    // not the final number of nodes.
    ASSERT_EQ(nodes, 5);

    Paths paths({5});
    ASSERT_EQ(
        zpathGlyphToPaths(paths.list.data(), {100, 200}, nullptr, buf.data(), static_cast<DWORD>(buf.size())),
        1);
    const tagZPATH* p = paths[0];
    // The last line point repeats the start and is dropped, which leaves four nodes and hands the
    // fifth slot back as free.
    ASSERT_EQ(p->nNodeNo, 4);
    EXPECT_EQ(p->nFreeNodeNo, 1);
    EXPECT_TRUE(p->bClosed);
    const tagDPOINT expected[4] = {{100, 200}, {100, 190}, {110, 190}, {110, 200}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_PT(p->pNode[i].dptNode, expected[i].x, expected[i].y);
        EXPECT_EQ(p->pNode[i].nNodeType, NODE_CUSP);
        // Straight segments have inactive controls, yet their coordinates still rest on the node
        // itself and do not keep old values.
        EXPECT_FALSE(p->pNode[i].bCtlPrev || p->pNode[i].bCtlNext);
        EXPECT_PT(p->pNode[i].dptCtlPrev, expected[i].x, expected[i].y);
        EXPECT_PT(p->pNode[i].dptCtlNext, expected[i].x, expected[i].y);
    }
}

TEST(GlyphPathTest, QuadraticSplineBecomesTwoCubics) {
    Outline o;
    const std::vector<BYTE> buf = o.Contour({0, 0}).Spline({{0, 10}, {10, 10}, {10, 0}}).Bytes();
    int nodes = 0;
    ASSERT_EQ(zpathGetGlyphNodeNo(&nodes, buf.data(), static_cast<DWORD>(buf.size())), 1);
    // Two off-curve points followed by an end point imply an on-curve point midway between the
    // first two, here (5, 10). With the start and the end that makes three nodes.
    ASSERT_EQ(nodes, 3);
    Paths paths({3});
    ASSERT_EQ(
        zpathGlyphToPaths(paths.list.data(), {0, 0}, nullptr, buf.data(), static_cast<DWORD>(buf.size())), 1);
    const tagZPATH* p = paths[0];
    ASSERT_EQ(p->nNodeNo, 3);
    const tagZNODE* n = p->pNode;
    // Document space: y turned downwards.
    EXPECT_PT(n[0].dptNode, 0, 0);
    // A quadratic control becomes two cubic controls, each two thirds of the way from an end point
    // towards it. From (0, 0) towards (0, 10) that is (0, 20/3), and from (5, 10) towards (0, 10)
    // it is (5/3, 10), both then negated in y.
    EXPECT_PT(n[0].dptCtlNext, 0, -20.0 / 3);
    EXPECT_TRUE(n[0].bCtlNext);
    EXPECT_FALSE(n[0].bCtlPrev); // the closing segment is straight
    EXPECT_PT(n[1].dptNode, 5, -10);
    EXPECT_PT(n[1].dptCtlPrev, 10.0 / 6, -10);
    EXPECT_PT(n[1].dptCtlNext, 25.0 / 3, -10);
    // The implied midpoint is smooth because its two controls lie on one line through it, at y =
    // -10.
    EXPECT_EQ(n[1].nNodeType, NODE_SMOOTH);
    EXPECT_PT(n[2].dptNode, 10, 0);
    EXPECT_PT(n[2].dptCtlPrev, 10, -20.0 / 3);
    EXPECT_FALSE(n[2].bCtlNext);
    EXPECT_EQ(n[2].nNodeType, NODE_CUSP);
    EXPECT_EQ(n[0].nNodeType, NODE_CUSP);
}

TEST(GlyphPathTest, CubicSplinesKeepTheirControlPoints) {
    // Two cubic pieces, as fonts with cubic outlines give them, then a line
    // back to the start.
    Outline o;
    const std::vector<BYTE> buf =
        o.Contour({0, 0}).Cubic({{0, 4}, {2, 10}, {6, 10}, {8, 10}, {10, 6}, {10, 0}}).Line({{0, 0}}).Bytes();
    int nodes = 0;
    ASSERT_EQ(zpathGetGlyphNodeNo(&nodes, buf.data(), static_cast<DWORD>(buf.size())), 1);
    // Cubic points come in groups of three, two controls and an end, so six points add two nodes.
    // The start and the closing line point bring the count to four; the latter repeats the start
    // and is dropped in the conversion.
    ASSERT_EQ(nodes, 4);
    Paths paths({4});
    ASSERT_EQ(
        zpathGlyphToPaths(paths.list.data(), {0, 0}, nullptr, buf.data(), static_cast<DWORD>(buf.size())), 1);
    const tagZPATH* p = paths[0];
    ASSERT_EQ(p->nNodeNo, 3);
    const tagZNODE* n = p->pNode;
    EXPECT_PT(n[0].dptNode, 0, 0);
    EXPECT_PT(n[0].dptCtlNext, 0, -4);
    EXPECT_PT(n[1].dptCtlPrev, 2, -10);
    EXPECT_PT(n[1].dptNode, 6, -10);
    EXPECT_PT(n[1].dptCtlNext, 8, -10);
    EXPECT_PT(n[2].dptCtlPrev, 10, -6);
    EXPECT_PT(n[2].dptNode, 10, 0);
    EXPECT_FALSE(n[2].bCtlNext); // the closing line
    EXPECT_FALSE(n[0].bCtlPrev);
}

TEST(GlyphPathTest, CountsWithDecorations) {
    Outline o;
    Square(o, 0, 0, 10);
    // The builder still holds the square, so this buffer has two contours: one of five counted
    // nodes and one of three.
    const std::vector<BYTE> buf = o.Contour({20, 0}).Spline({{20, 10}, {30, 10}, {30, 0}}).Bytes();
    const DWORD size = static_cast<DWORD>(buf.size());
    int count = 0;
    ASSERT_EQ(zpathGetGlyphPathNoEx(&count, buf.data(), size, GLYPH_UNDERLINE | GLYPH_STRIKEOUT, nullptr), 1);
    EXPECT_EQ(count, 4);
    ASSERT_EQ(zpathGetGlyphPathNoEx(&count, buf.data(), size, GLYPH_STRIKEOUT, nullptr), 1);
    EXPECT_EQ(count, 3);
    int nodes[4] = {};
    ASSERT_EQ(zpathGetGlyphNodeNoEx(nodes, buf.data(), size, GLYPH_UNDERLINE | GLYPH_STRIKEOUT), 1);
    // Bars follow the contours in the array, and each takes four nodes.
    EXPECT_EQ(std::vector<int>(nodes, nodes + 4), (std::vector<int>{5, 3, 4, 4}));

    // A space: no outline, only the bars.
    ASSERT_EQ(zpathGetGlyphPathNoEx(&count, nullptr, 0, GLYPH_UNDERLINE, nullptr), 1);
    EXPECT_EQ(count, 1);
    // Null arguments return 0 without a record.
    EXPECT_EQ(zpathGetGlyphPathNo(nullptr, buf.data(), size), 0);
    // A null buffer with a nonzero size is refused, while the decorated count above accepts null
    // with size 0 as a glyph without an outline.
    EXPECT_EQ(zpathGetGlyphNodeNo(nodes, nullptr, 8), 0);
    EXPECT_EQ(TakeError(), "none");
}

TEST(GlyphPathTest, MalformedBuffersAreRefused) {
    Outline o;
    // Layout of the sound buffer: header at 0, line record at 16, spline record at 36, end at 56.
    // The offsets patched below depend on it.
    const std::vector<BYTE> good =
        o.Contour({0, 0}).Line({{0, 10}, {10, 10}}).Spline({{10, 0}, {5, -5}}).Bytes();
    auto withCb = [&](DWORD cb) {
        std::vector<BYTE> b = good;
        std::memcpy(b.data(), &cb, 4);
        return b;
    };
    auto withWord = [&](size_t at, WORD w) {
        std::vector<BYTE> b = good;
        std::memcpy(b.data() + at, &w, 2);
        return b;
    };
    const size_t spline = 16 + 4 + 2 * 8; // the second record
    // The contour claims 58 bytes and really has them, but the last two are too few for the
    // four-byte head of another record.
    std::vector<BYTE> trailing = withCb(static_cast<DWORD>(good.size() + 2));
    trailing.insert(trailing.end(), {0, 0});
    const std::vector<std::vector<BYTE>> bad = {
        withCb(0),                                          // would walk forever
        withCb(12),                                         // smaller than its header
        withCb(static_cast<DWORD>(good.size() + 1)),        // past the buffer
        withCb(0x7FFFFFF0),                                 // far past the buffer
        withWord(16 + 2, 60),                               // more points than the contour holds
        withWord(spline + 2, 1),                            // a spline of one point
        withWord(spline, 3),                                // a cubic of two points
        withWord(spline, 4),                                // an unknown record
        trailing,                                           // a record cut short inside the contour
        std::vector<BYTE>(good.begin(), good.begin() + 10), // a header cut short
    };
    for (size_t i = 0; i < bad.size(); ++i) {
        const DWORD size = static_cast<DWORD>(bad[i].size());
        // The preset value shows that a refused buffer leaves the caller's count unwritten.
        int count = -1;
        EXPECT_EQ(zpathGetGlyphPathNo(&count, bad[i].data(), size), 0) << i;
        EXPECT_EQ(TakeError(), "3200/1/71002") << i;
        EXPECT_EQ(count, -1);
        // With 64 free slots, lack of room cannot be the reason for the refusal.
        Paths paths({64});
        EXPECT_EQ(zpathGlyphToPaths(paths.list.data(), {0, 0}, nullptr, bad[i].data(), size), 0) << i;
        EXPECT_EQ(TakeError(), "3200/1/71002") << i;
        // The path stays empty even where the fault sits in the second record and the first one is
        // sound.
        EXPECT_EQ(paths[0]->nNodeNo, 0);
        EXPECT_EQ(paths[0]->nFreeNodeNo, 64);
    }
}

TEST(GlyphPathTest, EveryVariantChecksRoom) {
    Outline o;
    Square(o, 0, 0, 10);
    const std::vector<BYTE> buf = Square(o, 20, 0, 10).Bytes();
    const DWORD size = static_cast<DWORD>(buf.size());
    OUTLINETEXTMETRICA otm{};
    otm.otmEMSquare = 10;
    GLYPHMETRICS gm{};
    // The size 10 over an em square of 10 gives scale 1, so the scaling variants meet the same
    // geometry as the others.
    const tagGLYPHINFO info{&otm, &gm, 10.0, GLYPH_UNDERLINE, 0, 0};

    // The second contour finds too few slots: the first stays converted,
    // the second path is not touched (its free count never goes negative).
    for (int variant = 0; variant < 4; ++variant) {
        // A square ends up with four nodes but needs five slots during conversion because of its
        // repeated start point. The first path therefore fits and the second, with four, does not.
        Paths paths({5, 4, 4});
        int result = 0;
        switch (variant) {
        case 0:
            result = zpathGlyphToPaths(paths.list.data(), {0, 0}, &gm, buf.data(), size);
            break;
        case 1:
            result = zpathOriginGlyphToPaths(paths.list.data(), 1, 1.0, {0, 0}, &gm, buf.data(), size);
            break;
        case 2:
            result = zpathGlyphToPathsEx(paths.list.data(), {0, 0}, buf.data(), size, &info);
            break;
        default:
            result = zpathOriginGlyphToPathsEx(paths.list.data(), {0, 0}, buf.data(), size, &info);
            break;
        }
        EXPECT_EQ(result, 0) << variant;
        EXPECT_EQ(TakeError(), "3200/1/71002") << variant;
        EXPECT_EQ(paths[0]->nNodeNo, 4) << variant;
        EXPECT_EQ(paths[1]->nNodeNo, 0) << variant;
        EXPECT_EQ(paths[1]->nFreeNodeNo, 4) << variant;
    }
    // The decoration needs four slots of its own.
    Paths paths({5, 5, 3});
    // Both squares fit this time, so the failure comes from the underline, which finds three
    // slots.
    EXPECT_EQ(zpathGlyphToPathsEx(paths.list.data(), {0, 0}, buf.data(), size, &info), 0);
    EXPECT_EQ(TakeError(), "3200/1/71002");
    EXPECT_EQ(paths[2]->nNodeNo, 0);
    // No paths at all for an outline that needs some.
    EXPECT_EQ(zpathGlyphToPaths(nullptr, {0, 0}, &gm, buf.data(), size), 0);
    EXPECT_EQ(TakeError(), "3200/1/71002");
}

TEST(GlyphPathTest, DecorationsTurnAsTheLeftmostContour) {
    OUTLINETEXTMETRICA otm{};
    otm.otmEMSquare = 100;
    otm.otmsUnderscorePosition = -2;
    otm.otmsUnderscoreSize = 1;
    otm.otmsStrikeoutPosition = 6;
    otm.otmsStrikeoutSize = 2;
    GLYPHMETRICS gm{};
    gm.gmCellIncX = 12;
    // The last two numbers extend the bars to the left and right of the advance width: from 0 - 1
    // to 12 + 3.
    const tagGLYPHINFO info{&otm, &gm, 50.0, GLYPH_UNDERLINE | GLYPH_STRIKEOUT, 1, 3};

    for (bool reversed : {false, true}) {
        // The leftmost point belongs to the small square at x = 0; the big
        // square to its right always runs the other way.
        Outline o;
        Square(o, 0, 2, 3, reversed);
        const std::vector<BYTE> buf = Square(o, 4, 0, 8, !reversed).Bytes();
        const DWORD size = static_cast<DWORD>(buf.size());
        Paths paths({5, 5, 4, 4});
        ASSERT_EQ(zpathGlyphToPathsEx(paths.list.data(), {100, 200}, buf.data(), size, &info), 1);
        const double left = Area(paths[0]);
        ASSERT_NE(left, 0.0);
        // A negative product means that the two squares turn opposite ways, so the bars can agree
        // with only one of them.
        EXPECT_LT(left * Area(paths[1]), 0.0);
        for (int d : {2, 3}) {
            EXPECT_GT(left * Area(paths[d]), 0.0) << reversed << " " << d;
            EXPECT_EQ(paths[d]->bLayer, 1);
            EXPECT_TRUE(paths[d]->bClosed);
            EXPECT_EQ(paths[d]->nNodeNo, 4);
            EXPECT_EQ(paths[d]->nFreeNodeNo, 0);
        }
        EXPECT_EQ(paths[0]->bLayer, 0);
        // Underline from x = -1 to 3 + 12, y from -2 down to -3 in glyph space.
        EXPECT_PT(paths[2]->pNode[0].dptNode, 99, 202);
        EXPECT_PT(paths[2]->pNode[2].dptNode, 115, 203);
        // The strikeout starts at its position 6 and goes down by its size 2, giving y from 200 -
        // 6 to 200 - 4. Nodes 0 and 2 are opposite corners and stay the same whichever way the bar
        // turns.
        EXPECT_PT(paths[3]->pNode[0].dptNode, 99, 194);
        EXPECT_PT(paths[3]->pNode[2].dptNode, 115, 196);

        // Scaled from the em square: 50 / 100 about the origin.
        Paths scaled({5, 5, 4, 4});
        ASSERT_EQ(zpathOriginGlyphToPathsEx(scaled.list.data(), {100, 200}, buf.data(), size, &info), 1);
        EXPECT_PT(scaled[2]->pNode[0].dptNode, 99.5, 201);
        EXPECT_PT(scaled[0]->pNode[0].dptNode, 100, 199);
    }
}

TEST(GlyphPathTest, OriginScaling) {
    Outline o;
    const std::vector<BYTE> buf = Square(o, 10, 20, 10).Bytes();
    Paths paths({5});
    // The em square of 4 and the size of 2 give a factor of 0.5.
    ASSERT_EQ(zpathOriginGlyphToPaths(paths.list.data(), 4, 2.0, {100, 200}, nullptr, buf.data(),
                                      static_cast<DWORD>(buf.size())),
              1);
    EXPECT_PT(paths[0]->pNode[0].dptNode, 105, 190); // (110, 180) halved about the origin
    Paths other({5});
    // An em square of 0 would mean dividing by zero; it is refused and the path stays empty.
    EXPECT_EQ(zpathOriginGlyphToPaths(other.list.data(), 0, 2.0, {0, 0}, nullptr, buf.data(),
                                      static_cast<DWORD>(buf.size())),
              0);
    EXPECT_EQ(TakeError(), "3200/1/71002");
    EXPECT_EQ(other[0]->nNodeNo, 0);
}

TEST(GlyphPathTest, RealGlyphHasTwoContoursTurningOppositeWays) {
    // A negative height asks for the em height rather than the cell height, so outline coordinates
    // come out on an em of 2048 units.
    HFONT font = CreateFontA(-2048, 0, 0, 0, FW_NORMAL, 0, 0, 0, ANSI_CHARSET, 0, 0, 0, 0, "DejaVu Sans");
    ASSERT_NE(font, nullptr);
    GLYPHMETRICS gm{};
    // A call without a buffer returns the number of bytes needed. GDI_ERROR is a very large
    // unsigned value that would pass the check for more than zero, so it is tested on its own.
    const DWORD need = GetOutline('O', font, nullptr, &gm);
    ASSERT_NE(need, GDI_ERROR);
    ASSERT_GT(need, 0u);
    std::vector<BYTE> buf(need);
    ASSERT_EQ(GetOutline('O', font, buf.data(), &gm), need);
    EXPECT_GT(gm.gmCellIncX, 1000);

    int count = 0;
    ASSERT_EQ(zpathGetGlyphPathNo(&count, buf.data(), need), 1);
    ASSERT_EQ(count, 2);
    int nodes[2] = {};
    ASSERT_EQ(zpathGetGlyphNodeNo(nodes, buf.data(), need), 1);
    // The third path serves no contour here, as this conversion adds no decoration.
    Paths paths({nodes[0], nodes[1], 4});
    ASSERT_EQ(zpathGlyphToPaths(paths.list.data(), {0, 0}, &gm, buf.data(), need), 1);
    int smooth = 0;
    for (int i = 0; i < 2; ++i) {
        EXPECT_TRUE(paths[i]->bClosed);
        EXPECT_GT(paths[i]->nNodeNo, 4);
        for (int k = 0; k < paths[i]->nNodeNo; ++k)
            smooth += paths[i]->pNode[k].nNodeType == NODE_SMOOTH;
    }
    EXPECT_GT(smooth, 8);
    EXPECT_LT(Area(paths[0]) * Area(paths[1]), 0.0);

    // With an underline from the font's own metrics: it turns as the outer
    // contour, which holds the leftmost point.
    OUTLINETEXTMETRICA otm{};
    HDC dc = CreateDCA("display", nullptr, nullptr, nullptr);
    HGDIOBJ old = SelectObject(dc, font);
    ASSERT_GT(GetOutlineTextMetricsA(dc, sizeof otm, &otm), 0u);
    // The font must be selected while its metrics are read, and selected out again before the
    // context and later the font are deleted.
    SelectObject(dc, old);
    DeleteDC(dc);
    const tagGLYPHINFO info{&otm, &gm, 20.0, GLYPH_UNDERLINE, 0, 0};
    Paths decorated({nodes[0], nodes[1], 4});
    ASSERT_EQ(zpathOriginGlyphToPathsEx(decorated.list.data(), {0, 0}, buf.data(), need, &info), 1);
    // The outer contour is picked by its larger area, so the test does not depend on the order in
    // which the font stores its contours.
    const int outer = std::fabs(Area(decorated[0])) > std::fabs(Area(decorated[1])) ? 0 : 1;
    EXPECT_GT(Area(decorated[outer]) * Area(decorated[2]), 0.0);
    EXPECT_EQ(decorated[2]->bLayer, 1);
    DeleteObject(font);
}

} // namespace
