// Style operations: verification, interpolation between key styles, part
// copies and remapping on resize.

#include <cstring>

#include <gtest/gtest.h>

#include "vector/render/CzStyle.h"

namespace {

// Stricter than ==: it also compares padding and the settings of kinds that are not selected.
bool SameBytes(const CzStyle& a, const CzStyle& b) {
    return std::memcmp(&a, &b, sizeof(CzStyle)) == 0;
}

TEST(CzStyleInBetween, PureColourRounding) {
    struct Case {
        COLORREF a, b;
        double t;
        COLORREF expected;
    };
    const Case cases[] = {
        {0x000000, 0x0000FF, 0.5, 0x000080},     // 0 + R(127.5) = 128
        {0x00000A, 0x000001, 0.5, 0x000005},     // 10 + R(-4.5) = 5
        {0x00FF00, 0x000000, 0.25, 0x00BF00},    // 255 + R(-63.75) = 191
        {0xFF0000FF, 0xFF0000FF, 0.5, 0x0000FF}, // equal ends: bits 24-31 still dropped
        {0xAB123456, 0x00000000, 0.0, 0xAB123456},  {0x00000000, 0xCD654321, 1.0, 0xCD654321},
        {0xAB123456, 0x00000000, -3.0, 0xAB123456}, {0x00000000, 0xCD654321, 2.5, 0xCD654321},
    };
    for (const Case& c : cases) {
        CzPureColor a(c.a), b(c.b), r;
        EXPECT_EQ(r.fnGetInBetween(c.t, &a, &b), 1);
        EXPECT_EQ(r.m_crColor, c.expected) << std::hex << c.a << " " << c.b << " " << c.t;
    }
}

// At t <= 0 or t >= 1 the nearer key is copied as it is and 1 is returned, without verification,
// so the result can be a style that fnVerify refuses. A caller must not read the 1 as proof of a
// valid style.
TEST(CzStyleInBetween, EndsAreCopiesEvenOfInvalidStyles) {
    CzStyle a, b;
    a.m_dLineWidth = 2.0;
    a.m_LineColor.m_nType = 1;
    b.m_dLineWidth = -5.0; // b would not verify
    b.m_nSoftEdge = 300;
    b.m_Trans.m_nPercent = 120;
    ASSERT_EQ(b.fnVerify(), 0);
    for (double t : {0.0, -3.0}) {
        CzStyle r;
        EXPECT_EQ(r.fnGetInBetween(t, &a, &b), 1);
        EXPECT_TRUE(SameBytes(r, a));
    }
    for (double t : {1.0, 2.5}) {
        CzStyle r;
        EXPECT_EQ(r.fnGetInBetween(t, &a, &b), 1);
        EXPECT_TRUE(SameBytes(r, b));
    }
}

TEST(CzStyleInBetween, BetweenTheKeys) {
    CzStyle a, b;
    a.m_dLineWidth = 1.0;
    b.m_dLineWidth = 3.0;
    a.m_nSoftEdge = 0;
    b.m_nSoftEdge = 15;
    a.m_LineColor.m_nType = 1;
    a.m_LineColor.m_PureColor = 0x000000;
    b.m_LineColor.m_nType = 4; // another kind: a's line colour until t reaches 1
    a.m_FillColor.m_nType = b.m_FillColor.m_nType = 1;
    a.m_FillColor.m_PureColor = 0x000000;
    b.m_FillColor.m_PureColor = 0x0000FF;
    // With the same shadow type in both keys, the settings of that shadow are blended: offset 0 to
    // 4 gives 2, transparency 0 to 50 gives 25.
    a.m_ShadowStyle.m_nType = b.m_ShadowStyle.m_nType = 1;
    b.m_ShadowStyle.m_DropShadow.m_dOffsetX = 4.0;
    b.m_ShadowStyle.m_DropShadow.m_nTransparency = 50;
    CzStyle r;
    ASSERT_EQ(r.fnGetInBetween(0.5, &a, &b), 1);
    EXPECT_EQ(r.m_dLineWidth, 2.0);
    EXPECT_EQ(r.m_nSoftEdge, 8); // 0 + R(7.5)
    EXPECT_EQ(r.m_LineColor.m_nType, 1);
    EXPECT_EQ(r.m_FillColor.m_PureColor.m_crColor, 0x000080u);
    EXPECT_EQ(r.m_ShadowStyle.m_DropShadow.m_dOffsetX, 2.0);
    EXPECT_EQ(r.m_ShadowStyle.m_DropShadow.m_nTransparency, 25);

    // There is no switch at the midpoint: a line colour of another kind stays the first key's
    // right up to t = 1, which copies the second key whole.
    CzStyle near1;
    ASSERT_EQ(near1.fnGetInBetween(0.99, &a, &b), 1);
    EXPECT_EQ(near1.m_LineColor.m_nType, 1);
    CzStyle at1;
    ASSERT_EQ(at1.fnGetInBetween(1.0, &a, &b), 1);
    EXPECT_EQ(at1.m_LineColor.m_nType, 4);

    // The destination may be the first key itself.
    CzStyle self = a;
    // The implementation must therefore not overwrite the first key before it has read what it
    // needs from it. The result has to match the one made into a separate record, byte for byte.
    ASSERT_EQ(self.fnGetInBetween(0.5, &self, &b), 1);
    EXPECT_TRUE(SameBytes(self, r));
}

TEST(CzStyleInBetween, TransparencyOutOfRangeFailsWithItsValueWritten) {
    CzStyle a, b;
    a.m_Trans.m_nPercent = 90;
    b.m_Trans.m_nPercent = 100;
    CzStyle r;
    EXPECT_EQ(r.fnGetInBetween(0.96, &a, &b), 1);
    EXPECT_EQ(r.m_Trans.m_nPercent, 100);

    b.m_Trans.m_nPercent = 120;
    a.m_FillColor.m_nType = b.m_FillColor.m_nType = 1;
    b.m_FillColor.m_PureColor = 0x0000FF;
    // 90 + R(15) = 105 is out of range: the call returns 0 but has already written the value, so
    // the destination is half done and must not be used after a failure. The red fill, blended,
    // would have been 0x80; it is still 0.
    EXPECT_EQ(r.fnGetInBetween(0.5, &a, &b), 0);
    EXPECT_EQ(r.m_Trans.m_nPercent, 105);
    // The parts after the failing one stay as copied from a.
    EXPECT_EQ(r.m_FillColor.m_PureColor.m_crColor, 0u);
}

TEST(CzStyleInBetween, GradientFillAndOptionBlocks) {
    CzGradFill p, q, r;
    q.m_ptEnd = POINT{0, 501};
    q.m_crStart = 0xFF000000;
    q.m_nRepeat = 4;
    q.m_bMirror = 1;
    q.m_nColorSpace = 1; // invalid in a style
    EXPECT_EQ(r.fnGetInBetween(0.5, &p, &q), 1);
    EXPECT_EQ(r.m_ptEnd.x, 500);
    EXPECT_EQ(r.m_ptEnd.y, 750);       // 1000 + R(-249.5)
    EXPECT_EQ(r.m_crStart, 0x7F7F7Fu); // 255 + R(-127.5); bits 24-31 dropped
    EXPECT_EQ(r.m_nRepeat, 3);         // 1 + R(1.5)
    EXPECT_EQ(r.m_bMirror, 0);         // from p
    EXPECT_EQ(r.m_nColorSpace, 0);
    // Unlike CzStyle, the gradient fill verifies its copy at the ends too, so it returns 0 here,
    // with the invalid colour space still written.
    EXPECT_EQ(r.fnGetInBetween(1.0, &p, &q), 0); // a copy of q, verified
    EXPECT_EQ(r.m_nColorSpace, 1);

    // Ramps pass through the engine: midway between two two-stop ramps.
    CzPalette a, b, m;
    a.m_nApplyMode = 2;
    a.m_GradOption.nStopNo = b.m_GradOption.nStopNo = 2;
    a.m_GradOption.stops[1] = {0x0000C8, 1000};
    b.m_GradOption.stops[1] = {0x000000, 1000};
    b.m_GradOption.stops[0] = {0x000064, 0};
    EXPECT_EQ(m.fnGetInBetween(0.5, &a, &b), 1);
    EXPECT_EQ(m.m_nApplyMode, 2);
    EXPECT_EQ(m.m_GradOption.stops[0].crColor, 0x000032u);
    EXPECT_EQ(m.m_GradOption.stops[1].crColor, 0x000064u);
}

// Each case starts from a default style, which verifies, and its change decides the result. Only
// selected kinds are checked, so bad glow settings pass while the shadow type is 0. A negative
// line type passes, while line type 2 fails.
TEST(CzStyleVerify, Table) {
    struct Case {
        const char* name;
        void (*set)(CzStyle&);
        int expected;
    };
    const Case cases[] = {
        {"default", [](CzStyle&) {}, 1},
        {"negative width", [](CzStyle& s) { s.m_dLineWidth = -0.1; }, 0},
        {"soft edge 101", [](CzStyle& s) { s.m_nSoftEdge = 101; }, 0},
        {"negative line type", [](CzStyle& s) { s.m_LineColor.m_nType = -2; }, 1},
        {"line type 2", [](CzStyle& s) { s.m_LineColor.m_nType = 2; }, 0},
        {"line palette", [](CzStyle& s) { s.m_LineColor.m_nType = 4; }, 1},
        {"fill texture", [](CzStyle& s) { s.m_FillColor.m_nType = 3; }, 1},
        {"fill palette", [](CzStyle& s) { s.m_FillColor.m_nType = 4; }, 0},
        {"transparency 101", [](CzStyle& s) { s.m_Trans.m_nPercent = 101; }, 0},
        {"gradient transparency", [](CzStyle& s) { s.m_Trans.m_nType = 1; }, 1},
        {"gradient repeat 100",
         [](CzStyle& s) { s.m_Trans.m_nType = 1, s.m_Trans.m_GradFill.m_nRepeat = 100; }, 0},
        {"transparency type 2", [](CzStyle& s) { s.m_Trans.m_nType = 2; }, 0},
        {"drop soft edge",
         [](CzStyle& s) { s.m_ShadowStyle.m_nType = 1, s.m_ShadowStyle.m_DropShadow.m_nSoftEdge = -1; }, 0},
        {"unselected glow", [](CzStyle& s) { s.m_ShadowStyle.m_GlowShadow.m_nSoftEdge = -1; }, 1},
        {"glow",
         [](CzStyle& s) { s.m_ShadowStyle.m_nType = 2, s.m_ShadowStyle.m_GlowShadow.m_nTransparency = 101; },
         0},
        {"extrude line type 3",
         [](CzStyle& s) { s.m_ShadowStyle.m_nType = 3, s.m_ShadowStyle.m_ExtrudeShadow.m_Color.m_nType = 3; },
         0},
        {"shadow type 4", [](CzStyle& s) { s.m_ShadowStyle.m_nType = 4; }, 0},
    };
    for (const Case& c : cases) {
        CzStyle s;
        c.set(s);
        EXPECT_EQ(s.fnVerify(), c.expected) << c.name;
    }
    // Verification normalises the engine blocks of the selected kinds.
    CzStyle s;
    // fnVerify also writes: the ramp kind 77 in the selected gradient is reset to 0 and the style
    // still passes, so the call can change the style it checks.
    s.m_FillColor.m_nType = 2;
    s.m_FillColor.m_Gradient.m_GradOption.nKind = 77;
    EXPECT_EQ(s.fnVerify(), 1);
    EXPECT_EQ(s.m_FillColor.m_Gradient.m_GradOption.nKind, 0);
}

TEST(CzStyleSetStyle, Parts) {
    CzStyle src;
    std::memset(static_cast<void*>(&src), 0x11, sizeof src); // every field and padding byte differs
    struct Case {
        int parts;
        bool fill, line, shadow, attributes;
    };
    // The bits are 1 for fill, 2 for line, 4 for shadow and 8 for the remaining attributes; 0x30
    // shows that these other bits copy nothing.
    const Case cases[] = {{0, false, false, false, false},   {1, true, false, false, false},
                          {2, false, true, false, false},    {4, false, false, true, false},
                          {8, false, false, false, true},    {0xF, true, true, true, true},
                          {0x30, false, false, false, false}};
    for (const Case& c : cases) {
        CzStyle s;
        s.fnSetStyle(&src, c.parts);
        SCOPED_TRACE(c.parts);
        auto copied = [&](const void* field, size_t n) {
            const size_t offset = static_cast<const BYTE*>(field) - reinterpret_cast<const BYTE*>(&s);
            return std::memcmp(field, reinterpret_cast<const BYTE*>(&src) + offset, n) == 0;
        };
        EXPECT_EQ(copied(&s.m_FillColor, sizeof s.m_FillColor), c.fill);
        // Eight bytes from m_bEvenOdd cover two adjacent ints; the check depends on the members
        // staying next to each other.
        EXPECT_EQ(copied(&s.m_bEvenOdd, 8), c.fill); // fill rule and precedence
        EXPECT_EQ(copied(&s.m_LineColor, sizeof s.m_LineColor), c.line);
        EXPECT_EQ(copied(&s.m_ShadowStyle, sizeof s.m_ShadowStyle), c.shadow);
        EXPECT_EQ(copied(&s.m_dLineWidth, 16), c.attributes); // width, cap, joint
        EXPECT_EQ(copied(&s.m_bAntiAliasing, 8), c.attributes);
        EXPECT_EQ(copied(&s.m_Trans, sizeof s.m_Trans), c.attributes);
    }
    CzStyle all;
    all.fnSetStyle(&src, STYLE_ALL);
    EXPECT_TRUE(SameBytes(all, src));
}

// r is a signed ratio: positive multiplies, negative divides by its size, so 60 at 2 is 120 and 2
// at -4 is 0.5. A ratio of 0.5 does not scale. Clamping then holds the width to 99.9 and raises
// thin lines: 0.5 becomes 1.0, while 0.075 with antialiasing becomes 0.1. A width of 0 and a line
// of type 0 are left alone.
TEST(CzStyleRemap, ClampTable) {
    struct Case {
        double width;
        int lineType, antiAliasing;
        double r;
        int clamp;
        double expected;
    };
    const Case cases[] = {
        {60.0, 1, 0, 2.0, 1, 99.9}, {60.0, 1, 0, 2.0, 0, 120.0}, {2.0, 1, 0, -4.0, 1, 1.0},
        {2.0, 1, 1, -4.0, 1, 1.0},  {0.3, 1, 1, -4.0, 1, 0.1},   {0.3, 1, 0, -4.0, 0, 0.075},
        {0.5, 1, 0, 0.5, 0, 0.5},   {0.5, 1, 0, 0.5, 1, 1.0},    {0.5, 1, 1, 0.5, 1, 1.0},
        {0.05, 1, 1, 0.9, 1, 0.1},  {2.0, 0, 0, 10.0, 1, 2.0},   {2.0, 0, 0, -10.0, 1, 2.0},
        {0.0, 1, 0, 4.0, 1, 0.0},   {3.0, 4, 0, 3.0, 1, 9.0},
    };
    for (const Case& c : cases) {
        CzStyle s;
        s.m_dLineWidth = c.width;
        s.m_LineColor.m_nType = c.lineType;
        s.m_bAntiAliasing = c.antiAliasing;
        s.fnRemapStyle(c.r, c.clamp);
        EXPECT_DOUBLE_EQ(s.m_dLineWidth, c.expected) << c.width << " " << c.r << " " << c.clamp;
    }
}

TEST(CzStyleRemap, Shadows) {
    CzStyle s;
    s.m_ShadowStyle.m_nType = 1;
    s.m_ShadowStyle.m_DropShadow.m_dOffsetX = 60.0;
    s.m_ShadowStyle.m_DropShadow.m_dOffsetY = -3.0;
    // 60 * 2 = 120 is held to 99.9, while -3 * 2 = -6 is within range. The limit applies to both
    // signs, as the next step shows with -160.
    s.fnRemapStyle(2.0, 1);
    EXPECT_EQ(s.m_ShadowStyle.m_DropShadow.m_dOffsetX, 99.9);
    EXPECT_EQ(s.m_ShadowStyle.m_DropShadow.m_dOffsetY, -6.0);
    s.m_ShadowStyle.m_DropShadow.m_dOffsetY = -80.0;
    s.fnRemapStyle(2.0, 1);
    EXPECT_EQ(s.m_ShadowStyle.m_DropShadow.m_dOffsetY, -99.9);

    s.m_ShadowStyle.m_nType = 2;
    s.m_ShadowStyle.m_GlowShadow.m_dIntensity = 8.0;
    s.fnRemapStyle(-4.0, 1);
    EXPECT_EQ(s.m_ShadowStyle.m_GlowShadow.m_dIntensity, 2.0);
    // A negative intensity is raised to 0: unlike an offset, it has no negative range when
    // clamped.
    s.m_ShadowStyle.m_GlowShadow.m_dIntensity = -1.0;
    s.fnRemapStyle(1.0, 1);
    EXPECT_EQ(s.m_ShadowStyle.m_GlowShadow.m_dIntensity, 0.0);

    s.m_ShadowStyle.m_nType = 3;
    s.m_ShadowStyle.m_ExtrudeShadow.m_dOffsetX = -70.0;
    // Without clamping the offset may pass the limit, -70 * 3 = -210; the next call scales by 1
    // and so only clamps.
    s.fnRemapStyle(3.0, 0);
    EXPECT_EQ(s.m_ShadowStyle.m_ExtrudeShadow.m_dOffsetX, -210.0);
    s.fnRemapStyle(1.0, 1);
    EXPECT_EQ(s.m_ShadowStyle.m_ExtrudeShadow.m_dOffsetX, -99.9);
    // The drop shadow is not touched while the extrusion is selected.
    EXPECT_EQ(s.m_ShadowStyle.m_DropShadow.m_dOffsetY, -99.9);
}

} // namespace
