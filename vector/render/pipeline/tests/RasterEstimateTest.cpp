/*
 * Checks the predicted memory of a raster render, and the geometry of rasters, against numbers
 * worked out by hand. The table test puts one box through styles with a fill, line, soft edge,
 * shadow or extrusion and compares the byte counts from EstimateRasterMemory. The other tests
 * cover the cap at the largest int, the growth for a soft edge, and the margin, origin and width
 * from GetRasterGeometry.
 */
#include "vector/render/pipeline/RasterEstimate.h"

#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "vector/render/CzStyle.h"
#include "vector/render/pipeline/RasterGeometry.h"

namespace {

CzStyle Filled(int fillType = 1) {
    CzStyle s;
    s.m_FillColor.m_nType = fillType;
    s.m_FillColor.m_PureColor = 0x00FF00;
    return s;
}

TEST(RasterEstimateTest, Table) {
    // A 98 x 48 unit object: without a line its raster is 100 x 50.
    const tagDRECT box{10.0, 20.0, 108.0, 68.0};
    struct Case {
        const char* name;
        CzStyle style;
        int closed;
        int expected;
    };
    // Each case holds its own copy of the style, so a block can go on changing its s; later cases
    // in the block keep the settings made before them.
    std::vector<Case> cases;
    cases.push_back({"default style draws nothing", CzStyle(), 1, 0});
    cases.push_back({"fill of an open path draws nothing", Filled(), 0, 0});
    // 100 x 50 is 5000 pixels: 1 byte each for the fill, then 3 for the image and 1 for the alpha.
    cases.push_back({"opaque fill: fill, image and alpha", Filled(), 1, 5000 + 20000});
    cases.push_back({"gradient fill adds the engine's buffers", Filled(2), 1, 105536});
    {
        CzStyle s = Filled();
        s.m_ShadowStyle.m_nType = 1;
        cases.push_back({"drop shadow of soft edge 0", s, 1, 45000});
        s.m_ShadowStyle.m_DropShadow.m_nSoftEdge = 20; // b = (25 x 20) / 100 = 5
        // The growth counts on both sides: 100 + 2 x 5 = 110 and 50 + 2 x 5 = 60.
        cases.push_back({"drop shadow of soft edge 20", s, 1, 25000 + 5 * 110 * 60});
    }
    {
        CzStyle s = Filled();
        s.m_nSoftEdge = 10; // n = (25 x 10) / 100 = 2
        cases.push_back({"soft edge grows the fill", s, 1, 6 * 104 * 54});
        s.m_Trans.m_nType = 1;
        cases.push_back({"with a transparency gradient", s, 1, 7 * 104 * 54});
    }
    {
        // Palette line of width 2 on the outline: 102 x 52 buffers.
        CzStyle s;
        s.m_LineColor.m_nType = 4;
        s.m_dLineWidth = 2.0;
        s.m_LineColor.m_Palette.m_nApplyMode = 1;
        // Image and alpha take 4 bytes a pixel and the six buffers 1 each, hence 10; the symmetric
        // mode below needs 4 + 2 = 6.
        cases.push_back({"outward palette line: six buffers", s, 0, 10 * 102 * 52});
        s.m_LineColor.m_Palette.m_nApplyMode = 2;
        cases.push_back({"symmetric palette line: two buffers", s, 0, 6 * 102 * 52});
    }
    {
        // Extrusions place a line thinner than 0.5 as 0.5: 101 x 51.
        CzStyle s = Filled(2);
        s.m_ShadowStyle.m_nType = 3;
        s.m_ShadowStyle.m_ExtrudeShadow.m_dOffsetX = 0.4;
        s.m_ShadowStyle.m_ExtrudeShadow.m_dOffsetY = -0.3;
        cases.push_back({"extrusion rounding to nothing", s, 1, 5 * 101 * 51});
        s.m_ShadowStyle.m_ExtrudeShadow.m_dOffsetX = -3.5;
        s.m_ShadowStyle.m_ExtrudeShadow.m_dOffsetY = 2.4;
        // -3.5 rounds away from zero, so the grown size is 101 + 4 by 51 + 2, while 2 bytes a
        // pixel stay at the object's own size.
        cases.push_back({"single-colour extrusion by (-4, 2)", s, 1, 2 * 101 * 51 + 6 * 105 * 53});
        s.m_ShadowStyle.m_ExtrudeShadow.m_Color.m_nType = 4;
        cases.push_back({"palette extrusion along", s, 1, 3 * 101 * 51 + 7 * 105 * 53});
    }
    {
        CzStyle s = Filled();
        s.m_ShadowStyle.m_nType = 2;
        s.m_ShadowStyle.m_GlowShadow.m_dIntensity = 3.2; // g = 4
        cases.push_back({"hard glow", s, 1, 25000 + 4 * 108 * 58});
        s.m_ShadowStyle.m_GlowShadow.m_nSoftEdge = 50; // b = round(1.6) = 2
        // Reach and blur add up on every side: 100 + 2 x (4 + 2) = 112 and 50 + 12 = 62.
        cases.push_back({"soft glow", s, 1, 25000 + 5 * 112 * 62});
    }
    for (const Case& c : cases)
        EXPECT_EQ(EstimateRasterMemory(c.style, box, c.closed), c.expected) << c.name;
}

TEST(RasterEstimateTest, HugeSizesGiveTheLargestInt) {
    CzStyle s = Filled();
    const tagDRECT huge{0.0, 0.0, 1e7, 1e7};
    // 1e7 x 1e7 is 1e14 pixels, far beyond an int, so the result must be held instead of wrapping.
    EXPECT_EQ(EstimateRasterMemory(s, huge, 1), 0x7FFFFFFF);
}

TEST(RasterGeometryTest, SoftGrowthOfAnyPercentage) {
    // Half the shorter side times the percentage: (30 x 50) / 100 = 15. The next two calls would
    // give 0 and -12, and are raised to the minimum of 1.
    EXPECT_EQ(GetSoftGrowth(100, 60, 50), 15);
    EXPECT_EQ(GetSoftGrowth(100, 60, 0), 1);
    EXPECT_EQ(GetSoftGrowth(100, 60, -40), 1);
    // Percentages no valid style holds: exact in 64 bits, then held.
    EXPECT_EQ(GetSoftGrowth(100, 100, 2127992478), 1063996239);
    EXPECT_EQ(GetSoftGrowth(0x7FFFFFFF, 0x7FFFFFFF, 0x7FFFFFFF), 0x7FFFFFFF);
}

TEST(RasterGeometryTest, BoundFactorsAndTheSoftExtension) {
    struct Case {
        const char* name;
        double width;
        int cap, joint, soft;
        double factor;
        int extension;
    };
    // The last factor matches a corner 4 across and 3 along: sqrt(16 + 9) / 4 = 1.25, where 4 is
    // the half width 1 plus the extension 3.
    const Case cases[] = {
        {"round cap, round joint", 2.0, 0, 0, 0, 1.0, 0},
        {"square cap", 2.0, 1, 0, 0, 1.4142135623730951, 0},
        {"miter joint", 2.0, 0, 2, 0, 2.0, 0},
        {"soft edge 50 on half width 1", 2.0, 0, 0, 50, 1.0, 3}, // round((4 - 2) 0.5 + 2)
        {"flat cap with extension 3 on half width 4", 2.0, 2, 0, 50, 1.25, 3},
    };
    const tagDRECT box{0.5, 0.25, 20.5, 10.25};
    for (const Case& c : cases) {
        CzStyle s;
        s.m_LineColor.m_nType = 1;
        s.m_dLineWidth = c.width;
        s.m_nLineCap = c.cap;
        s.m_nLineJoint = c.joint;
        s.m_nSoftEdge = c.soft;
        const tagRASTERGEOMETRY g = GetRasterGeometry(s, box, 1);
        EXPECT_DOUBLE_EQ(g.dFactor, c.factor) << c.name;
        EXPECT_EQ(g.nSoftWidth, c.extension) << c.name;
        EXPECT_DOUBLE_EQ(g.dHalfWidth, c.width / 2 + c.extension) << c.name;
        // The bounds' corner lands on pixel ceil(margin).
        const double m = std::ceil(g.dMargin - 1e-9);
        EXPECT_DOUBLE_EQ(g.dptOrigin.x + box.left, m) << c.name;
        EXPECT_DOUBLE_EQ(g.dptOrigin.y + box.top, m) << c.name;
        // 20 is the box's width; a margin of 1 gives 22 + 2 = 24.
        EXPECT_EQ(g.nWidth, static_cast<int>(std::ceil(2 * g.dMargin + 20.0 - 1e-9)) + 2) << c.name;
    }
    // Whole origin: ceil(-left) + ceil(margin).
    CzStyle thin;
    thin.m_LineColor.m_nType = 1;
    thin.m_dLineWidth = 0.2;
    thin.m_ShadowStyle.m_nType = 3;
    const tagRASTERGEOMETRY g = GetRasterGeometry(thin, box, 0);
    // The half width is 0.1 here, and ceil(-0.5) and ceil(-0.25) are both 0, so the origin is the
    // rounded margin alone.
    EXPECT_DOUBLE_EQ(g.dMargin, 0.5); // as if the half width were 0.5
    EXPECT_DOUBLE_EQ(g.dptOrigin.x, 0.0 + 1.0);
    EXPECT_DOUBLE_EQ(g.dptOrigin.y, 0.0 + 1.0);
    EXPECT_EQ(g.nWidth, 21 + 2);
}

} // namespace
