// The engine's fill masks against the plain versions of FillMaskReference:
// random paths of every kind and glyph outlines must give the same bytes.

#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "bench/common/GlyphContours.h"
#include "vector/paths/EdgeMask.h"
#include "vector/paths/FillMask.h"
#include "vector/paths/PathQuery.h"
#include "vector/paths/tests/FillMaskReference.h"
#include "vector/paths/tests/PathTestSupport.h"

namespace {

using pathtest::CurveNode;
using pathtest::Node;

// Feeds the same path array to the engine and to the fillref functions, then compares the two
// masks pixel by pixel. Generator turns a seeded random stream into Shape objects, and Shape
// builds the path records that both sides read. For zpathGetMask1 the result travels through a
// locked 8-bit buffer and is copied out, while zpathGetMask writes straight into a byte vector
// that already holds content. On a mismatch FirstDifference names the pixel, and in the random
// tests Describe prints the nodes so that the case can be rebuilt without the generator.
const char* const kFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// Paths that own their nodes.
struct Shape {
    // Owns the node memory; the records in paths point into these vectors, so a Shape must outlive
    // any call that uses its path array.
    std::vector<std::vector<tagZNODE>> contours;
    std::vector<bool> closed;
    std::vector<tagZPATH> paths;
    std::vector<tagZPATH*> ptrs;

    void Add(std::vector<tagZNODE> nodes, bool isClosed = true) {
        contours.push_back(std::move(nodes));
        closed.push_back(isClosed);
    }
    // Rebuilds the records and the pointer array from contours on each call, so it can follow
    // further calls of Add. The array it returned before must not be used after that.
    tagZPATH** Paths() {
        paths.clear();
        ptrs.clear();
        for (size_t i = 0; i < contours.size(); ++i)
            paths.push_back(tagZPATH{contours[i].data(), static_cast<INT>(contours[i].size()), 0,
                                     closed[i] ? TRUE : FALSE, FALSE});
        // Pointers are taken only once paths is complete, because push_back may reallocate it and
        // leave earlier addresses dangling.
        for (auto& p : paths)
            ptrs.push_back(&p);
        return ptrs.data();
    }
    int Count() const { return static_cast<int>(contours.size()); }
};

// Random shapes of the kinds that stress the crossing rules.
class Generator {
public:
    // The seed fixes the whole sequence of draws, so adding, removing or reordering a draw changes
    // the later cases of a test. The standard leaves the distributions' algorithms to the library,
    // so another standard library may produce other shapes from the same seed.
    explicit Generator(unsigned seed) : rng_(seed) {}

    double Uniform(double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(rng_); }
    // Both ends are included: Int(0, 5) has six outcomes.
    int Int(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng_); }

    // A coordinate in [lo, hi]: free, or on a quarter (sample lines, pixel
    // edges and centres) or a whole number.
    double Coord(double lo, double hi) {
        // Half of the values stay free, a third go to quarters and a sixth to whole numbers: 3.37
        // becomes 3.25 or 3. Rounding follows the draw, so a result can leave the range slightly;
        // with lo 0.3, a draw of 0.4 can become 0.
        const double v = Uniform(lo, hi);
        switch (Int(0, 5)) {
        case 0:
        case 1:
            return std::round(v * 4) / 4;
        case 2:
            return std::round(v);
        default:
            return v;
        }
    }
    tagZNODE RandomNode(double w, double h, bool curved) {
        // Nodes may lie up to one pixel outside the w x h area, so clipping at the borders is
        // exercised too.
        const double x = Coord(-1, w + 1), y = Coord(-1, h + 1);
        if (!curved)
            return Node(x, y);
        tagZNODE n = CurveNode(x, y, {Coord(-1, w + 1), Coord(-1, h + 1)}, {Coord(-1, w + 1), Coord(-1, h + 1)});
        // Now and then one control only, or a control on the node.
        switch (Int(0, 5)) {
        case 0:
            // Only the flag is cleared and the control's coordinates stay, so code that reads the
            // point without testing the flag would give a different outline.
            n.bCtlPrev = FALSE;
            break;
        case 1:
            n.bCtlNext = FALSE;
            break;
        case 2:
            // The control still counts as present, but the cubic's derivative is zero at this end.
            n.dptCtlNext = n.dptNode;
            break;
        default:
            break;
        }
        return n;
    }
    Shape Make(double w, double h) {
        Shape s;
        // Kinds 0 to 2 come up once in eight each; the remaining five values all lead to the
        // random contours at the end.
        const int kind = Int(0, 7);
        if (kind == 0) {
            // Nested rectangles, the same or the opposite way round.
            const double x0 = Coord(0, w / 2), y0 = Coord(0, h / 2), x1 = Coord(w / 2, w), y1 = Coord(h / 2, h);
            // The inset may exceed half the width: with x0 = 1, x1 = 3 and d = 2 the inner sides
            // land on 3 and 1, so they swap over and the winding changes with them.
            const double d = Coord(0.5, 3);
            s.Add({Node(x0, y0), Node(x1, y0), Node(x1, y1), Node(x0, y1)});
            // Inside an inner rectangle that keeps its orientation, the same node order gives
            // winding 2, which nonzero fills and even-odd leaves empty. The opposite order gives
            // 0, a hole under both rules.
            if (Int(0, 1))
                s.Add({Node(x0 + d, y0 + d), Node(x1 - d, y0 + d), Node(x1 - d, y1 - d), Node(x0 + d, y1 - d)});
            else
                s.Add({Node(x0 + d, y0 + d), Node(x0 + d, y1 - d), Node(x1 - d, y1 - d), Node(x1 - d, y0 + d)});
        } else if (kind == 1) {
            // Very thin slivers, horizontal or vertical or slanted.
            const double x = Coord(0, w), y = Coord(0, h), len = Uniform(1, w), thin = Uniform(0.01, 0.6);
            // Half of the slivers get a slant of exactly zero, which keeps their long sides
            // parallel to an axis. A horizontal one thinner than a quarter pixel can then fall
            // between two sample lines.
            const double slant = Int(0, 1) ? 0.0 : Uniform(-2, 2);
            if (Int(0, 1))
                s.Add({Node(x, y), Node(x + len, y + slant), Node(x + len, y + slant + thin), Node(x, y + thin)});
            else
                s.Add({Node(x, y), Node(x + thin, y), Node(x + thin + slant, y + len), Node(x + slant, y + len)});
        } else if (kind == 2) {
            // Circles and ellipses of four arcs, nested or apart.
            for (int i = Int(1, 2); i > 0; --i) {
                const double cx = Coord(0, w), cy = Coord(0, h), rx = Coord(0.3, w / 2), ry = Coord(0.3, h / 2);
                // The usual factor for drawing a quarter circle with one cubic: a radius of 10
                // puts each control about 5.52 from its node, along the tangent.
                const double kx = 0.5522847498 * rx, ky = 0.5522847498 * ry;
                std::vector<tagZNODE> c{CurveNode(cx + rx, cy, {cx + rx, cy - ky}, {cx + rx, cy + ky}),
                                        CurveNode(cx, cy + ry, {cx + kx, cy + ry}, {cx - kx, cy + ry}),
                                        CurveNode(cx - rx, cy, {cx - rx, cy + ky}, {cx - rx, cy - ky}),
                                        CurveNode(cx, cy - ry, {cx - kx, cy - ry}, {cx + kx, cy - ry})};
                if (Int(0, 1))
                    std::reverse(c.begin(), c.end());
                s.Add(std::move(c));
            }
        } else {
            // Random polygons and curves, mostly self-intersecting; now and
            // then an open path (it takes part only in the edge-smoothed mask).
            for (int i = Int(1, 3); i > 0; --i) {
                std::vector<tagZNODE> c;
                const bool curves = Int(0, 2) != 0;
                // One or two nodes are allowed on purpose of coverage: such contours enclose no
                // area when their sides are straight, and both sides must agree on them as well.
                for (int k = Int(1, 7); k > 0; --k)
                    c.push_back(RandomNode(w, h, curves && Int(0, 1)));
                s.Add(std::move(c), Int(0, 9) != 0);
            }
        }
        return s;
    }

private:
    // Shared by all the helpers; each draw advances it, so a shape depends on everything drawn
    // before it.
    std::mt19937 rng_;
};

std::vector<BYTE> EngineMask1(Shape& s, double ox, double oy, double scale, int evenOdd, int aa, int w, int h) {
    HBUF32 buf = nullptr;
    // EXPECT is used here because gtest's fatal ASSERT macros need a function that returns void.
    // The null fill value gives a mask of zeros, which matters since zpathGetMask1 adds to what
    // the buffer holds.
    EXPECT_NE(buf32Alloc(&buf, 8, w, h, 1, nullptr), 0);
    // zpathGetMask1 fails on a buffer that is not locked.
    buf32Lock(buf, BUF32_LOCK_READWRITE, nullptr);
    EXPECT_EQ(zpathGetMask1(s.Paths(), s.Count(), ox, oy, scale, evenOdd, aa, buf), 1);
    buf32Unlock(buf);
    std::vector<BYTE> mask(static_cast<size_t>(w) * h);
    // Copies the rows out at w bytes each, the row-major layout of the reference, so both masks
    // can be compared by plain index.
    buf32GetMem(buf, 0, 0, w, h, mask.data());
    buf32Free(buf);
    return mask;
}

// The first pixel where the masks differ, "" when none does.
std::string FirstDifference(const std::vector<BYTE>& got, const std::vector<BYTE>& want, int w) {
    // Comes first because the loop below indexes want by the size of got.
    if (got.size() != want.size())
        return "sizes differ";
    for (size_t i = 0; i < got.size(); ++i)
        if (got[i] != want[i]) {
            // The index is turned back into column and row: with w = 40, index 83 is pixel (3, 2).
            char text[96];
            std::snprintf(text, sizeof text, "pixel (%zu, %zu): engine %d, reference %d", i % w, i / w, got[i],
                          want[i]);
            return text;
        }
    return "";
}

// The nodes of a shape, for a failure message.
std::string Describe(const Shape& s) {
    std::string out;
    char text[160];
    for (size_t i = 0; i < s.contours.size(); ++i) {
        out += s.closed[i] ? "closed:" : "open:";
        for (const tagZNODE& n : s.contours[i]) {
            // Seventeen significant digits bring back the exact double, which matters where a
            // crossing depends on the last bit. The order is node, previous control, next control,
            // each control led by its flag.
            std::snprintf(text, sizeof text, " (%.17g,%.17g|%d:%.17g,%.17g|%d:%.17g,%.17g)", n.dptNode.x,
                          n.dptNode.y, n.bCtlPrev, n.dptCtlPrev.x, n.dptCtlPrev.y, n.bCtlNext, n.dptCtlNext.x,
                          n.dptCtlNext.y);
            out += text;
        }
        out += "\n";
    }
    return out;
}

TEST(FillMaskReference, RandomPathsGiveTheReferenceBytes) {
    Generator g(20261218);
    for (int n = 0; n < 3000; ++n) {
        const int w = g.Int(4, 40), h = g.Int(4, 40);
        Shape s = g.Make(w, h);
        // Three cases in four keep this identity mapping, so coordinates rounded to quarters stay
        // on quarters when they are rasterised.
        double ox = 0, oy = 0, scale = 1;
        if (g.Int(0, 3) == 0) {
            // Offsets are added before scaling: x = 2 with offset 1 and scale 2 lands on 6. The
            // mask stays w x h, so a mapped shape may be cut off.
            ox = g.Coord(-2, 2);
            oy = g.Coord(-2, 2);
            scale = g.Int(0, 1) ? 0.5 : g.Uniform(0.3, 1.7);
        }
        for (int evenOdd : {0, 1})
            for (int aa : {1, 0}) {
                std::vector<BYTE> want;
                ASSERT_TRUE(fillref::GetMask1(s.Paths(), s.Count(), ox, oy, scale, evenOdd, aa, w, h, &want));
                const std::string diff =
                    FirstDifference(EngineMask1(s, ox, oy, scale, evenOdd, aa, w, h), want, w);
                // Stops at the first mismatch, and the message carries all the inputs of that
                // call.
                ASSERT_EQ(diff, "") << "case " << n << " " << w << "x" << h << " even-odd " << evenOdd << " aa "
                                    << aa << " offsets " << ox << "," << oy << " scale " << scale << "\n"
                                    << Describe(s);
            }
    }
}

TEST(FillMaskReference, RandomPathsGiveTheReferenceEdgeSmoothedBytes) {
    Generator g(771);
    for (int n = 0; n < 2000; ++n) {
        const int w = g.Int(4, 32), h = g.Int(4, 32);
        Shape s = g.Make(w, h);
        static const double kZooms[] = {1.0, 1.0, 2.0, -2.0, 0.75};
        const double zoom = kZooms[g.Int(0, 4)];
        // A negative zoom means a reduction: -2 gives f = 0.5. The reference takes this factor,
        // while the engine is handed the raw zoom and has to convert it itself.
        const double f = zoom > 0 ? zoom : -1.0 / zoom;
        // The target covers the shape, or a part of it, over earlier content.
        RECT rc{g.Int(-3, 3), g.Int(-3, 3), 0, 0};
        // Right and bottom are exclusive, so the area is at least 2 pixels wide and high. For w =
        // 32 at f = 0.5 the width is at most 20.
        rc.right = rc.left + g.Int(2, static_cast<int>(w * f) + 4);
        rc.bottom = rc.top + g.Int(2, static_cast<int>(h * f) + 4);
        std::vector<BYTE> before(static_cast<size_t>(rc.right - rc.left) * (rc.bottom - rc.top));
        // About a quarter of the bytes start with a random value, to check that earlier content
        // survives where it is larger than the new coverage.
        for (BYTE& b : before)
            b = g.Int(0, 3) == 0 ? static_cast<BYTE>(g.Int(0, 255)) : 0;
        for (int evenOdd : {0, 1}) {
            // Both masks restart from the same content for each rule, so the first rule's result
            // does not leak into the second.
            std::vector<BYTE> want = before, got = before;
            ASSERT_TRUE(fillref::GetMask(s.Paths(), s.Count(), evenOdd, f, rc, &want));
            tagOUTLINEMEM mem{};
            // The engine writes directly into got, so the vector must not be resized between here
            // and the call.
            mem.pBits = got.data();
            mem.rcArea = rc;
            mem.dZoom = zoom;
            ASSERT_EQ(zpathGetMask(s.Paths(), s.Count(), evenOdd, &mem), 1);
            const std::string diff = FirstDifference(got, want, rc.right - rc.left);
            ASSERT_EQ(diff, "") << "case " << n << " area " << rc.left << "," << rc.top << "-" << rc.right << ","
                                << rc.bottom << " zoom " << zoom << " even-odd " << evenOdd << "\n"
                                << Describe(s);
        }
    }
}

// The glyphs of the fill benchmark, at its 200 pixels and at text sizes.
TEST(FillMaskReference, GlyphsGiveTheReferenceBytes) {
    for (int size : {200, 24, 17, 12}) {
        std::vector<benchglyphs::Contours> glyphs;
        // The skip leaves the whole test, not just this size.
        if (!benchglyphs::LoadGlyphContours(kFont, size, "AaBbCcDeGgJjKkMmOoQqRrSsWwXyZz@&%$?8", &glyphs))
            GTEST_SKIP() << "no font at " << kFont << "; scripts/setup installs it";
        ASSERT_FALSE(glyphs.empty());
        for (size_t i = 0; i < glyphs.size(); ++i) {
            Shape s;
            for (auto& c : glyphs[i])
                s.Add(c);
            tagDRECT rc;
            ASSERT_EQ(zpathGetBoundingRect(s.Paths(), s.Count(), &rc), 1);
            // Whole-number offsets keep the glyph's position within the pixel grid: left = -0.3
            // gives ox = 2 and lands on 1.7.
            const double ox = std::ceil(-rc.left) + 1, oy = std::ceil(-rc.top) + 1;
            // The 3 spare pixels cover the margin on both sides: from -0.3 to 9.5 the width is 13
            // and the right edge lands on 11.5. The quarter-pixel move below still fits.
            const int w = static_cast<int>(std::ceil(rc.right - rc.left)) + 3;
            const int h = static_cast<int>(std::ceil(rc.bottom - rc.top)) + 3;
            for (int evenOdd : {0, 1})
                for (int aa : {1, 0}) {
                    std::vector<BYTE> want;
                    ASSERT_TRUE(fillref::GetMask1(s.Paths(), s.Count(), ox, oy, 1.0, evenOdd, aa, w, h, &want));
                    // EXPECT lets the remaining glyphs and sizes run, so one pass lists all that
                    // differ.
                    EXPECT_EQ(FirstDifference(EngineMask1(s, ox, oy, 1.0, evenOdd, aa, w, h), want, w), "")
                        << "glyph " << i << " at " << size << " px, even-odd " << evenOdd << " aa " << aa;
                }
            // A quarter pixel off the grid, as text moved across a frame.
            std::vector<BYTE> want;
            // Reuses w and h, and tests only the nonzero rule with anti-aliasing.
            ASSERT_TRUE(fillref::GetMask1(s.Paths(), s.Count(), ox + 0.25, oy + 0.25, 1.0, 0, 1, w, h, &want));
            EXPECT_EQ(FirstDifference(EngineMask1(s, ox + 0.25, oy + 0.25, 1.0, 0, 1, w, h), want, w), "")
                << "glyph " << i << " at " << size << " px moved by a quarter";
        }
    }
}

} // namespace
