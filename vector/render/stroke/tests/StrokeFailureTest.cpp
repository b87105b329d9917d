// Memory failures of the stroker: blocks that cannot be allocated are
// recorded in the error record and the stroke goes on (or, for the driver's
// own block, returns 0). The test program fails chosen zeroed allocations
// through its own calloc, which the sanitizer builds keep for themselves.

#include <cmath>
#include <cstddef>

#include <gtest/gtest.h>

#include "platform/suite/z32comm/ErrInfo.h"
#include "vector/render/stroke/BorderStroker.h"
#include "vector/render/stroke/StrokeCurve.h"
#include "vector/render/stroke/StrokeJoints.h"
#include "vector/render/stroke/tests/StrokeTestSupport.h"

#if !defined(__SANITIZE_ADDRESS__)

extern "C" void* __libc_calloc(size_t n, size_t size);

namespace {
// The next zeroed allocation of this many bytes fails after the given number
// of them has gone through.
size_t g_failBytes = 0;
int g_failAfter = 0;
} // namespace

extern "C" void* calloc(size_t n, size_t size) {
    if (g_failBytes && n * size == g_failBytes) {
        if (g_failAfter-- == 0) {
            g_failBytes = 0;
            return nullptr;
        }
    }
    return __libc_calloc(n, size);
}

namespace {

using stroketest::Buffer;
using stroketest::CurveNode;
using stroketest::Node;
using stroketest::PathList;

constexpr size_t kBodyBlock = 6 * sizeof(tagDPOINT);

class FailNext {
public:
    FailNext(size_t bytes, int after = 0) {
        g_failBytes = bytes;
        g_failAfter = after;
        c32ResetDLLErrInfo();
    }
    ~FailNext() { g_failBytes = 0; }
};

void ExpectMemoryRecorded() {
    int code = 0, severity = 0, module = 0;
    c32GetDLLErrorInfo(nullptr, &code, &severity, &module, nullptr, nullptr);
    EXPECT_EQ(code, 1001);
    EXPECT_EQ(severity, 2);
    EXPECT_EQ(module, 19321);
}

TEST(StrokeFailure, DriverWithoutItsBodyBlockReturnsZero) {
    PathList paths;
    paths.Add({Node(5, 5), Node(15, 5)}, false);
    Buffer mask(20, 10), index(20, 10);
    {
        FailNext fail(kBodyBlock);
        EXPECT_EQ(StrokePathsPure(paths.Paths(), 1, tagDPOINT{0, 0}, 2, 0, 0, 1, 0, 0, mask.Handle()), 0);
        ExpectMemoryRecorded();
    }
    {
        FailNext fail(kBodyBlock);
        EXPECT_EQ(StrokePathsPalette(paths.Paths(), 1, tagDPOINT{0, 0}, 2, 0, 0, 0, 1, 0, 0, mask.Handle(),
                                     index.Handle()),
                  0);
        ExpectMemoryRecorded();
    }
    EXPECT_EQ(mask.Sum(), 0);
}

TEST(StrokeFailure, ShapeWithoutItsBlockIsSkipped) {
    // A miter joint's block (4 points) fails: the joint is missing, the
    // bodies and caps are there.
    PathList paths;
    paths.Add({Node(5.3, 10.6), Node(25.3, 10.6), Node(25.3, 30.6)}, false);
    Buffer full(40, 40), missing(40, 40);
    StrokePathsPure(paths.Paths(), 1, tagDPOINT{0, 0}, 3, 2, 2, 1, 0, 0, full.Handle());
    {
        FailNext fail(4 * sizeof(tagDPOINT));
        EXPECT_EQ(StrokePathsPure(paths.Paths(), 1, tagDPOINT{0, 0}, 3, 2, 2, 1, 0, 0, missing.Handle()), 1);
        ExpectMemoryRecorded();
    }
    EXPECT_NEAR((full.Sum() - missing.Sum()) / 255.0, 9.0, 0.6); // the 3 x 3 miter square
    EXPECT_EQ(missing.At(10, 10), 255);
}

TEST(StrokeFailure, CurveWithoutItsBodyBlockKeepsThePalettePosition) {
    const tagDPOINT bz[4] = {{5, 5}, {10, 0}, {20, 10}, {25, 5}};
    Buffer mask(30, 20), index(30, 20);
    tagBORDSEG prev = MakeBorderSeg(&bz[0], &bz[0], 2), out{};
    int trim = 1, stroked = 1;
    FailNext fail(kBodyBlock);
    const double pos = StrokeCurvePalette(bz, 0.4, 100, 1, 0, &prev, &out, 2, 0, 2, 0, 1, 0, 0, mask.Handle(),
                                          index.Handle(), nullptr, &trim, &stroked);
    EXPECT_DOUBLE_EQ(pos, 0.4);
    EXPECT_EQ(stroked, 0);
    ExpectMemoryRecorded();
    EXPECT_EQ(mask.Sum(), 0);
}

TEST(StrokeFailure, PaletteRampGoesOnAfterAFailedCurve) {
    // Two lines, a curve and a line of 20 pixels each. When the curve cannot
    // be stroked the ramp goes on from where it was, a quarter: the last line
    // ends at three quarters.
    PathList paths;
    tagZNODE a = Node(5, 10), b = Node(25, 10), c = CurveNode(45, 10, 45, 10, 48, 10),
             d = CurveNode(65, 10, 62, 10, 65, 10), e = Node(85, 10);
    c.bCtlPrev = FALSE;
    d.bCtlNext = FALSE;
    paths.Add({a, b, c, d, e}, false);
    Buffer mask(90, 20), index(90, 20);
    {
        FailNext fail(kBodyBlock, 1); // the driver's block goes through, the curve's fails
        ASSERT_EQ(StrokePathsPalette(paths.Paths(), 1, tagDPOINT{0, 0}, 2, 2, 0, 0, 1, 0, 0, mask.Handle(),
                                     index.Handle()),
                  1);
        ExpectMemoryRecorded();
    }
    EXPECT_EQ(index.At(5, 10), 0);
    EXPECT_NEAR(index.At(25, 10), 64, 2);
    EXPECT_NEAR(index.At(84, 10), 191, 3);
    EXPECT_EQ(mask.At(55, 10), 0); // no curve
}

} // namespace

#endif
