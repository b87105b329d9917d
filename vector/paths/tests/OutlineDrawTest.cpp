/*
 * Draws lines, curves and whole paths into small pixel buffers in memory and compares the pixels
 * written with sets worked out by hand. A Target owns the buffer together with the record that
 * tells the drawing functions where it is, and the tests read the result back from the same
 * Target. Image calls store a given value, while count calls add 1 to a pixel or take 1 away. A
 * refused call returns 0 and leaves an error, which the test takes before the next one can be
 * recorded.
 */
#include "vector/paths/OutlineDraw.h"

#include <cstring>
#include <set>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "vector/paths/tests/PathTestSupport.h"

namespace {

using pathtest::CurveNode;
using pathtest::Node;
using pathtest::TakeError;
using pathtest::TestPath;

using PixelSet = std::set<std::pair<int, int>>;

// A target of w x h pixels at (left, top), one or two bytes a pixel.
struct Target {
    // mem points into bits, so a Target must stay where it is built: a copy would still draw into
    // the first one's buffer, and resizing bits would leave pBits dangling. The right and bottom
    // edges of rcArea lie one past the last pixel.
    Target(int left, int top, int w, int h, int bytes = 1, BYTE fill = 0)
        : bits(static_cast<size_t>(w) * h * bytes, fill), width(w), elem(bytes) {
        mem.pBits = bits.data();
        mem.rcArea = RECT{left, top, left + w, top + h};
        mem.dZoom = 1.0;
        mem.dptOrg = {0, 0};
    }
    // Takes coordinates in the system of rcArea, which may start below zero. The index counts
    // bytes and leaves out elem, so this and With suit targets of one byte a pixel; the two-byte
    // case below reads bits directly.
    BYTE At(int x, int y) const {
        return bits[static_cast<size_t>(y - mem.rcArea.top) * width + (x - mem.rcArea.left)];
    }
    // Pixels holding the value.
    PixelSet With(BYTE value) const {
        PixelSet s;
        for (int y = mem.rcArea.top; y < mem.rcArea.bottom; ++y)
            for (int x = mem.rcArea.left; x < mem.rcArea.right; ++x)
                if (At(x, y) == value)
                    s.insert({x, y});
        return s;
    }
    std::vector<BYTE> bits;
    int width, elem;
    tagOUTLINEMEM mem;
};

struct LineCase {
    int x0, y0, x1, y1;
    PixelSet expected;
};

// An exact half rounds to the larger coordinate. From (0, 0) to (4, 2), x = 1 gives y = 0.5, drawn
// at 1, and x = 3 gives 1.5, drawn at 2. The reverse line meets the same halves and must choose
// the same pixels, though it keeps (4, 2) and drops (0, 0).
TEST(OutlineDrawTest, LinePixelsIncludeTheStartAndLeaveOutTheEnd) {
    const LineCase cases[] = {
        {0, 0, 3, 0, {{0, 0}, {1, 0}, {2, 0}}},
        {3, 0, 0, 0, {{3, 0}, {2, 0}, {1, 0}}},
        {0, 0, 0, 2, {{0, 0}, {0, 1}}},
        {0, 0, 4, 2, {{0, 0}, {1, 1}, {2, 1}, {3, 2}}},
        {4, 2, 0, 0, {{4, 2}, {3, 2}, {2, 1}, {1, 1}}},
        // Ties go the same way whichever end the line starts from.
        {0, 4, 2, 0, {{0, 4}, {1, 3}, {1, 2}, {2, 1}}},
        {2, 0, 0, 4, {{2, 0}, {2, 1}, {1, 2}, {1, 3}}},
        {0, 2, 4, 0, {{0, 2}, {1, 2}, {2, 1}, {3, 1}}},
        {4, 0, 0, 2, {{4, 0}, {3, 1}, {2, 1}, {1, 2}}},
        {2, 2, 2, 2, {}},
        // Clipped to the target.
        {-5, 1, 3, 1, {{0, 1}, {1, 1}, {2, 1}}},
        {-1000000000, 3, 1000000000, 3, {{0, 3}, {1, 3}, {2, 3}, {3, 3}, {4, 3}, {5, 3}, {6, 3}, {7, 3}}},
    };
    for (const LineCase& c : cases) {
        Target t(0, 0, 8, 8);
        // The value is wider than a pixel: of 0x107 a one-byte target keeps the low byte, 7.
        MyLineProc1(c.x0, c.y0, c.x1, c.y1, 0x107, &t.mem, 0, 0, 8, 8);
        EXPECT_EQ(t.With(7), c.expected) << c.x0 << "," << c.y0 << " - " << c.x1 << "," << c.y1;
        // The rest of the 64 pixels must still be 0, which catches a stray write of some value
        // other than 7.
        EXPECT_EQ(t.With(0).size() + c.expected.size(), 64u);
    }
    // The clip rectangle limits the writes further.
    Target t(0, 0, 8, 8);
    // The right edge of the clip is exclusive too: the line covers x = 0 to 7, and the clip from 2
    // to 5 keeps 2, 3 and 4.
    MyLineProc1(0, 2, 8, 2, 7, &t.mem, 2, 0, 5, 8);
    EXPECT_EQ(t.With(7), (PixelSet{{2, 2}, {3, 2}, {4, 2}}));
}

TEST(OutlineDrawTest, CurveSteps) {
    // A control polygon shorter than half a pixel writes its start pixel.
    Target a(0, 0, 4, 4);
    const tagDBEZIER tiny{{{1.2, 1.1}, {1.3, 1.2}, {1.3, 1.3}, {1.4, 1.3}}};
    DrawBezier1(&tiny, 5, &a.mem, 0, 0, 4, 4);
    EXPECT_EQ(a.With(5), (PixelSet{{1, 1}}));

    // Steps one pixel right and then one down: the pixels before and after
    // the turn are written, the corner pixel between them is not.
    Target b(0, 0, 4, 4);
    const tagDBEZIER turn{{{0, 0}, {1, 0}, {1, 0}, {1, 2}}};
    DrawBezier1(&turn, 5, &b.mem, 0, 0, 4, 4);
    EXPECT_EQ(b.With(5), (PixelSet{{0, 0}, {1, 1}}));

    // A long straight curve is joined without gaps and without its end.
    Target c(0, 0, 12, 3);
    const tagDBEZIER flat{{{0, 1}, {3, 1}, {7, 1}, {10, 1}}};
    DrawBezier1(&flat, 5, &c.mem, 0, 0, 12, 3);
    PixelSet row;
    for (int x = 0; x < 10; ++x)
        row.insert({x, 1});
    EXPECT_EQ(c.With(5), row);
}

TEST(OutlineDrawTest, ZoomAndOriginMapNodes) {
    Target t(0, 0, 10, 10);
    // A negative zoom divides by its size, and the origin is added before the division. Added
    // afterwards, it would put the first node at (10, 10), outside the target.
    t.mem.dZoom = -2.0;
    t.mem.dptOrg = {10, 10};
    TestPath p({{0, 0}, {4, 0}}, false);
    tagZPATH* path = p.get();
    ASSERT_EQ(zpathGetOutlineImage(&path, 1, 3, 1, &t.mem), 1);
    EXPECT_EQ(t.With(3), (PixelSet{{5, 5}, {6, 5}})); // (10, 10) / 2 and (14, 10) / 2, end left out
}

TEST(OutlineDrawTest, ClosedSquareIsCountedOncePerPixel) {
    for (int wide : {0, 1}) {
        // The area starts at negative coordinates, so an index computed without subtracting left
        // and top would miss the right pixel.
        Target t(-2, -3, 14, 13, wide ? 2 : 1);
        // An uneven background shows that the call adds to what is there instead of overwriting
        // it.
        for (size_t i = 0; i < t.bits.size(); ++i)
            t.bits[i] = static_cast<BYTE>(i * 37 + 11);
        // This is the pixel at (-2, -3), where the open path starts. One byte wide it goes from
        // 0xFF to 0; two bytes wide, on a little-endian machine, the 1 carries into the next byte.
        t.bits[0] = 0xFF; // wraps on the way up
        const std::vector<BYTE> before = t.bits;
        TestPath square = pathtest::Rect(1, 1, 8, 7);
        TestPath circle = pathtest::Circle(5, 4, 3.6);
        TestPath open({{-2, -3}, {11, 9}}, false);
        tagZPATH* paths[] = {square.get(), circle.get(), open.get()};

        ASSERT_EQ(zpathGetOutlineCount(paths, 1, 1, wide, &t.mem), 1);
        int raised = 0;
        for (int y = -3; y < 10; ++y)
            for (int x = -2; x < 12; ++x) {
                const size_t i = static_cast<size_t>((y + 3) * 14 + (x + 2));
                int delta;
                if (wide) {
                    WORD w0, w1;
                    std::memcpy(&w0, &before[2 * i], 2);
                    std::memcpy(&w1, &t.bits[2 * i], 2);
                    // The difference is cut back to the width of the pixel, so a count that
                    // wrapped past the top still reads as 1.
                    delta = static_cast<WORD>(w1 - w0);
                } else {
                    delta = static_cast<BYTE>(t.bits[i] - before[i]);
                }
                // The sides run over x = 1 to 8 and y = 1 to 7, which makes 2 * 8 + 2 * 7 - 4 = 26
                // pixels. A side leaves out its end pixel, and the next side starts there, so a
                // corner is counted once.
                const bool outline =
                    ((x == 1 || x == 8) && y >= 1 && y <= 7) || ((y == 1 || y == 7) && x >= 1 && x <= 8);
                EXPECT_EQ(delta, outline ? 1 : 0) << wide << " " << x << "," << y;
                raised += delta;
            }
        EXPECT_EQ(raised, 26); // the perimeter, every corner once

        // The square is still counted from above. Adding the other two and then taking all three
        // away in one call must cancel out, as must the square up and down again, wrapped pixel
        // included.
        ASSERT_EQ(zpathGetOutlineCount(paths + 1, 2, 1, wide, &t.mem), 1);
        ASSERT_EQ(zpathGetOutlineCount(paths, 3, 0, wide, &t.mem), 1);
        ASSERT_EQ(zpathGetOutlineCount(paths, 1, 1, wide, &t.mem), 1);
        ASSERT_EQ(zpathGetOutlineCount(paths, 1, 0, wide, &t.mem), 1);
        EXPECT_EQ(t.bits, before) << wide;
    }
}

TEST(OutlineDrawTest, NodeMarksSolidOrRing) {
    // Both sizes reach two pixels from the node at (5, 5), so 4 and 5 give the same mark from 3 to
    // 7. The path has a single node and therefore no line that could cover the mark.
    for (int size : {4, 5}) {
        for (int selected : {1, 0}) {
            Target t(0, 0, 11, 11);
            TestPath p({{5, 5}}, false);
            p[0].bSelected = selected;
            tagZPATH* path = p.get();
            ASSERT_EQ(zpathGetOutlineImage(&path, 1, 9, size, &t.mem), 1);
            // The 5 x 5 mark splits into an edge of 16 pixels and an inside of 9. A selected node
            // fills both with the value; an unselected one gets 255 inside.
            PixelSet ring, inside;
            for (int y = 3; y <= 7; ++y)
                for (int x = 3; x <= 7; ++x)
                    (x == 3 || x == 7 || y == 3 || y == 7 ? ring : inside).insert({x, y});
            if (selected) {
                ring.insert(inside.begin(), inside.end());
                EXPECT_EQ(t.With(9), ring);
                EXPECT_TRUE(t.With(255).empty());
            } else {
                EXPECT_EQ(t.With(9), ring);
                EXPECT_EQ(t.With(255), inside);
            }
        }
    }
    // A mark size of 1 draws none; a mark half outside is clipped.
    Target t(0, 0, 4, 4);
    TestPath p({{0, 0}}, false);
    tagZPATH* path = p.get();
    ASSERT_EQ(zpathGetOutlineImage(&path, 1, 9, 1, &t.mem), 1);
    EXPECT_TRUE(t.With(9).empty());
    // The mark spans -1 to 1 both ways. Inside the target remain its centre, written as 255, and
    // three pixels of the ring.
    ASSERT_EQ(zpathGetOutlineImage(&path, 1, 9, 3, &t.mem), 1);
    EXPECT_EQ(t.With(9), (PixelSet{{0, 1}, {1, 0}, {1, 1}}));
    EXPECT_EQ(t.With(255), (PixelSet{{0, 0}}));
}

TEST(OutlineDrawTest, RunsOfOnePath) {
    TestPath open({{0, 0}, {4, 0}, {4, 4}}, false);
    Target a(0, 0, 6, 6);
    ASSERT_EQ(zpathGetOutlineImage2(open.get(), 0, 2, 1, 1, &a.mem), 1);
    EXPECT_EQ(a.With(1), (PixelSet{{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}, {4, 1}, {4, 2}, {4, 3}}));

    Target b(0, 0, 6, 6);
    // On an open path equal start and stop nodes are accepted but cover nothing, not even the mark
    // of size 5.
    ASSERT_EQ(zpathGetOutlineImage2(open.get(), 1, 1, 1, 5, &b.mem), 1);
    EXPECT_TRUE(b.With(1).empty());
    // An open path has no way back from node 2 to node 1, and in the next call node 3 is one past
    // the last.
    EXPECT_EQ(zpathGetOutlineImage2(open.get(), 2, 1, 1, 1, &b.mem), 0);
    EXPECT_EQ(TakeError(), "4026/2/71001");
    EXPECT_EQ(zpathGetOutlineCount2(open.get(), 0, 3, 1, 0, &b.mem), 0);
    EXPECT_EQ(TakeError(), "4026/2/71001");

    // On a closed path a run may wrap; equal nodes draw it all.
    TestPath closed({{0, 0}, {4, 0}, {4, 4}, {0, 4}}, true);
    Target c(0, 0, 6, 6);
    // The run from node 3 to node 1 passes over the closing segment: 4 pixels up the left side,
    // then 4 along the top.
    ASSERT_EQ(zpathGetOutlineCount2(closed.get(), 3, 1, 1, 0, &c.mem), 1);
    EXPECT_EQ(c.With(1), (PixelSet{{0, 4}, {0, 3}, {0, 2}, {0, 1}, {0, 0}, {1, 0}, {2, 0}, {3, 0}}));
    Target d(0, 0, 6, 6);
    ASSERT_EQ(zpathGetOutlineCount2(closed.get(), 2, 2, 1, 0, &d.mem), 1);
    EXPECT_EQ(d.With(1).size(), 16u);

    // Marks of a run: its nodes up to, not including, the stop node.
    Target e(0, 0, 6, 6, 1, 0);
    open[1].bSelected = 1;
    ASSERT_EQ(zpathGetOutlineImage2(open.get(), 1, 2, 7, 3, &e.mem), 1);
    EXPECT_EQ(e.At(4, 0), 7);
    EXPECT_EQ(e.At(5, 1), 7); // the ring of node 1
    EXPECT_EQ(e.At(4, 4), 0); // node 2 has no mark
}

TEST(OutlineDrawTest, BadArgumentsDrawNothing) {
    TestPath p({{0, 0}, {4, 0}}, false);
    tagZPATH* path = p.get();
    Target t(0, 0, 6, 6);
    // The copies share the buffer of t, so the check of t further down also sees anything drawn
    // through them.
    tagOUTLINEMEM empty = t.mem;
    empty.rcArea.right = empty.rcArea.left;
    EXPECT_EQ(zpathGetOutlineImage(&path, 1, 1, 1, &empty), 0);
    EXPECT_EQ(TakeError(), "4026/2/71001");
    tagOUTLINEMEM noBits = t.mem;
    noBits.pBits = nullptr;
    EXPECT_EQ(zpathGetOutlineCount(&path, 1, 1, 1, &noBits), 0);
    EXPECT_EQ(TakeError(), "4026/2/71001");
    EXPECT_EQ(zpathGetOutlineCount(&path, 1, 1, 1, nullptr), 0);
    EXPECT_EQ(TakeError(), "4026/2/71001");
    tagZPATH* withNull[] = {path, nullptr};
    EXPECT_EQ(zpathGetOutlineImage(withNull, 2, 1, 1, &t.mem), 0);
    EXPECT_EQ(TakeError(), "4026/2/71001");
    // The null sits behind a drawable path, so this also shows that the whole array is checked
    // before the first path is drawn.
    EXPECT_TRUE(t.With(1).empty());
    // Far away geometry and a zoom of 0 draw nothing and end.
    TestPath far(std::vector<tagZNODE>{Node(-1e300, 2), Node(1e300, 2),
                                       CurveNode(1e300, 3e300, {1e300, 1e300}, {0, 0})},
                 true);
    path = far.get();
    EXPECT_EQ(zpathGetOutlineImage(&path, 1, 1, 1, &t.mem), 1);
    t.mem.dZoom = 0.0;
    EXPECT_EQ(zpathGetOutlineImage(&path, 1, 1, 1, &t.mem), 1);
}

} // namespace
