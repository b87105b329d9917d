#include "vector/render/pipeline/RasterRender.h"

#include <gtest/gtest.h>

#include "platform/suite/z32comm/ErrInfo.h"
#include "vector/render/pipeline/RasterGeometry.h"
#include "vector/render/pipeline/tests/BufferFaults.h"
#include "vector/render/pipeline/tests/RenderSupport.h"

namespace {

using rendertest::At;
using rendertest::Height;
using rendertest::Node;
using rendertest::Paths;
using rendertest::Planes;
using rendertest::Width;

constexpr COLORREF kRed = 0x0000FF, kBlue = 0xFF0000, kGreen = 0x00FF00;

CzStyle FilledWithBorder() {
    CzStyle s;
    s.m_FillColor.m_nType = 1;
    s.m_FillColor.m_PureColor = kRed;
    s.m_LineColor.m_nType = 1;
    s.m_LineColor.m_PureColor = kBlue;
    s.m_dLineWidth = 2.0;
    s.m_bAntiAliasing = 1;
    return s;
}

CzStyle FilledOnly(COLORREF c = kRed) {
    CzStyle s;
    s.m_FillColor.m_nType = 1;
    s.m_FillColor.m_PureColor = c;
    s.m_bAntiAliasing = 1;
    return s;
}

int Render(Paths& paths, const CzStyle& style, Planes& planes) {
    return RenderRasterPlanes(paths.Source(style), 1, planes.Get());
}

TEST(RasterRenderTest, NothingToDrawLeavesTheRasterEmpty) {
    Paths open;
    open.Add({Node(0, 0), Node(10, 0), Node(10, 10)}, false);
    Planes a;
    EXPECT_EQ(Render(open, FilledOnly(), a), 1);
    EXPECT_TRUE(a.AllEmpty());
    Paths closed;
    closed.Rect(0, 0, 10, 10);
    Planes b;
    EXPECT_EQ(Render(closed, CzStyle(), b), 1);
    EXPECT_TRUE(b.AllEmpty());
}

TEST(RasterRenderTest, AnOpenPathWithALineDrawsOnlyTheLine) {
    Paths open;
    open.Add({Node(2, 2), Node(20, 2), Node(20, 12)}, false);
    Planes p;
    ASSERT_EQ(Render(open, FilledWithBorder(), p), 1);
    ASSERT_NE(p.fillMask.m_hBuf, nullptr);
    long fill = 0, line = 0;
    for (int y = 0; y < Height(p.fillMask); ++y)
        for (int x = 0; x < Width(p.fillMask); ++x) {
            fill += At(p.fillMask, x, y);
            line += At(p.lineMask, x, y);
        }
    EXPECT_EQ(fill, 0);
    EXPECT_GT(line, 0);
    EXPECT_EQ(p.Locks(), 0);
}

TEST(RasterRenderTest, AFilledRectangleWithABorder) {
    // A 20 x 10 rectangle at (2, 3) with a line 2 wide: margin 1, so the
    // raster is 24 x 14 with the bounds' corner on pixel (1, 1).
    Paths paths;
    paths.Rect(2, 3, 22, 13);
    Planes p;
    ASSERT_EQ(Render(paths, FilledWithBorder(), p), 1);
    EXPECT_EQ(Width(p.image), 24);
    EXPECT_EQ(Height(p.image), 14);
    EXPECT_EQ(Width(p.imageMask), 24);
    EXPECT_DOUBLE_EQ(p.imageOffset.x, -1.0);
    EXPECT_DOUBLE_EQ(p.imageOffset.y, -1.0);
    EXPECT_EQ(p.shadow.m_hBuf, nullptr);
    EXPECT_EQ(p.transMask.m_hBuf, nullptr);
    // Inside: red, opaque; on the border (document x = 2, pixel 1): blue.
    EXPECT_EQ(At(p.image, 12, 6, 0), 255);
    EXPECT_EQ(At(p.image, 12, 6, 2), 0);
    EXPECT_EQ(At(p.imageMask, 12, 6), 255);
    EXPECT_EQ(At(p.image, 1, 6, 2), 255);
    EXPECT_EQ(At(p.image, 1, 6, 0), 0);
    EXPECT_EQ(At(p.imageMask, 1, 6), 255);
    EXPECT_EQ(At(p.imageMask, 23, 13), 0); // the spare pixel beyond the margin
    EXPECT_EQ(p.Locks(), 0);
}

TEST(RasterRenderTest, SoftEdgeWithoutALineGrowsTheFill) {
    // 200 x 100 pixels (a 198 x 98 rectangle): the fill mask grows by
    // max(1, (100 / 2 x 10) / 100) = 5 on every side, the image with it.
    Paths paths;
    paths.Rect(0, 0, 198, 98);
    CzStyle s = FilledOnly();
    s.m_nSoftEdge = 10;
    Planes p;
    ASSERT_EQ(Render(paths, s, p), 1);
    EXPECT_EQ(Width(p.fillMask), 210);
    EXPECT_EQ(Height(p.fillMask), 110);
    EXPECT_EQ(Width(p.image), 210);
    EXPECT_EQ(Height(p.imageMask), 110);
    EXPECT_DOUBLE_EQ(p.imageOffset.x, -5.0);
    EXPECT_DOUBLE_EQ(p.imageOffset.y, -5.0);
    EXPECT_EQ(At(p.imageMask, 105, 55), 255);
    EXPECT_GT(At(p.imageMask, 5, 55), 0); // the old edge, faded
    EXPECT_LT(At(p.imageMask, 5, 55), 255);
    EXPECT_LT(At(p.imageMask, 0, 55), 10); // faded out at the grown border
}

TEST(RasterRenderTest, DropShadowSizes) {
    // A 100 x 60 image; the shadow at (5, 7).
    struct Case {
        int soft;
        int grow;
    };
    for (const Case c : {Case{0, 0}, Case{20, 6}}) {
        Paths paths;
        paths.Rect(0, 0, 98, 58);
        CzStyle s = FilledOnly();
        s.m_ShadowStyle.m_nType = 1;
        s.m_ShadowStyle.m_DropShadow.m_dOffsetX = 5;
        s.m_ShadowStyle.m_DropShadow.m_dOffsetY = 7;
        s.m_ShadowStyle.m_DropShadow.m_nSoftEdge = c.soft;
        s.m_ShadowStyle.m_DropShadow.m_Color = kGreen;
        Planes p;
        ASSERT_EQ(Render(paths, s, p), 1) << c.soft;
        ASSERT_EQ(Width(p.image), 100);
        ASSERT_EQ(Height(p.image), 60);
        EXPECT_EQ(Width(p.shadowMask), 100 + 2 * c.grow) << c.soft;
        EXPECT_EQ(Height(p.shadowMask), 60 + 2 * c.grow) << c.soft;
        EXPECT_EQ(Width(p.shadow), Width(p.shadowMask));
        EXPECT_EQ(At(p.shadow, 3, 3, 1), 255); // flat green
        EXPECT_EQ(At(p.shadow, 3, 3, 0), 0);
        EXPECT_DOUBLE_EQ(p.shadowOffset.x, p.imageOffset.x + 5 - c.grow) << c.soft;
        EXPECT_DOUBLE_EQ(p.shadowOffset.y, p.imageOffset.y + 7 - c.grow) << c.soft;
        EXPECT_EQ(p.Locks(), 0);
    }
}

TEST(RasterRenderTest, GlowSurroundsTheObject) {
    Paths paths;
    paths.Rect(0, 0, 38, 18);
    CzStyle s = FilledOnly();
    s.m_ShadowStyle.m_nType = 2;
    s.m_ShadowStyle.m_GlowShadow.m_dIntensity = 4.0;
    s.m_ShadowStyle.m_GlowShadow.m_Color = kGreen;
    Planes p;
    ASSERT_EQ(Render(paths, s, p), 1);
    // 40 x 20 image; the glow mask reaches 4 further on every side.
    EXPECT_EQ(Width(p.shadowMask), 48);
    EXPECT_EQ(Height(p.shadowMask), 28);
    EXPECT_DOUBLE_EQ(p.shadowOffset.x, p.imageOffset.x - 4);
    EXPECT_EQ(At(p.shadowMask, 24, 14), 255); // the fill is part of the glow
    EXPECT_GT(At(p.shadowMask, 2, 14), 0);    // 2 beyond the edge
    EXPECT_EQ(At(p.shadowMask, 0, 0), 0);
}

TEST(RasterRenderTest, ExtrusionGrowsTheImageAndPlacesTheObject) {
    // An offset of (-3.5, 2.4) rounds to (-4, 2): the image is (W + 4) x
    // (H + 2) with the object at (4, 0) and the extrusion behind it.
    Paths paths;
    paths.Rect(10, 20, 30, 30);
    CzStyle s = FilledOnly();
    s.m_ShadowStyle.m_nType = 3;
    s.m_ShadowStyle.m_ExtrudeShadow.m_dOffsetX = -3.5;
    s.m_ShadowStyle.m_ExtrudeShadow.m_dOffsetY = 2.4;
    s.m_ShadowStyle.m_ExtrudeShadow.m_Color.m_PureColor = kGreen;
    const tagRASTERGEOMETRY g = GetRasterGeometry(s, tagDRECT{10, 20, 30, 30}, 1);
    Planes p;
    ASSERT_EQ(Render(paths, s, p), 1);
    EXPECT_EQ(Width(p.image), g.nWidth + 4);
    EXPECT_EQ(Height(p.image), g.nHeight + 2);
    EXPECT_EQ(Width(p.imageMask), g.nWidth + 4);
    EXPECT_DOUBLE_EQ(p.imageOffset.x, -4 - g.dptOrigin.x - 10);
    EXPECT_DOUBLE_EQ(p.imageOffset.y, -g.dptOrigin.y - 20);
    // The object's middle is red at (4, 0) plus its own place; the swept
    // band to its lower left is green.
    const int ox = 4 + static_cast<int>(g.dptOrigin.x) + 10, oy = static_cast<int>(g.dptOrigin.y) + 20;
    EXPECT_EQ(At(p.image, ox + 10, oy + 5, 0), 255);
    EXPECT_EQ(At(p.imageMask, ox + 10, oy + 5), 255);
    EXPECT_EQ(At(p.image, ox - 3, oy + 11, 1), 255);
    EXPECT_EQ(At(p.image, ox - 3, oy + 11, 0), 0);
    EXPECT_EQ(At(p.imageMask, ox - 3, oy + 11), 255);
    EXPECT_EQ(p.shadow.m_hBuf, nullptr);
    EXPECT_EQ(p.Locks(), 0);

    // Offsets that round to nothing render the object alone.
    s.m_ShadowStyle.m_ExtrudeShadow.m_dOffsetX = 0.4;
    s.m_ShadowStyle.m_ExtrudeShadow.m_dOffsetY = -0.2;
    Planes q;
    ASSERT_EQ(Render(paths, s, q), 1);
    EXPECT_EQ(Width(q.image), g.nWidth);
    EXPECT_EQ(Height(q.image), g.nHeight);
}

TEST(RasterRenderTest, ExtrusionWithoutAColourStaysInPlace) {
    // No extrusion colour: the object alone, where it would be without the
    // shadow, whatever the offsets.
    Paths paths;
    paths.Rect(0, 0, 20, 10);
    CzStyle s = FilledOnly();
    s.m_ShadowStyle.m_nType = 3;
    s.m_ShadowStyle.m_ExtrudeShadow.m_dOffsetX = -6;
    s.m_ShadowStyle.m_ExtrudeShadow.m_dOffsetY = -3;
    s.m_ShadowStyle.m_ExtrudeShadow.m_Color.m_nType = 0;
    const tagRASTERGEOMETRY g = GetRasterGeometry(s, tagDRECT{0, 0, 20, 10}, 1);
    Planes p;
    ASSERT_EQ(Render(paths, s, p), 1);
    EXPECT_EQ(Width(p.image), g.nWidth);
    EXPECT_DOUBLE_EQ(p.imageOffset.x, -g.dptOrigin.x);
    EXPECT_DOUBLE_EQ(p.imageOffset.y, -g.dptOrigin.y);
    EXPECT_EQ(At(p.imageMask, static_cast<int>(g.dptOrigin.x) + 10, static_cast<int>(g.dptOrigin.y) + 5),
              255);
}

TEST(RasterRenderTest, AnObjectOfLayerPathsOnlyRenders) {
    // Every path a layer path: the plain group is empty and is skipped.
    Paths paths;
    paths.Rect(0, 0, 20, 20, true);
    paths.Rect(30, 0, 50, 20, true);
    Planes p;
    ASSERT_EQ(Render(paths, FilledWithBorder(), p), 1);
    ASSERT_NE(p.image.m_hBuf, nullptr);
    EXPECT_EQ(At(p.imageMask, 11, 11), 255);
    EXPECT_EQ(At(p.image, 11, 11, 0), 255);
    EXPECT_EQ(At(p.imageMask, 41, 11), 255);
    EXPECT_EQ(At(p.imageMask, 26, 11), 0);
    EXPECT_EQ(p.Locks(), 0);
}

TEST(RasterRenderTest, ALayerPathsLineReplacesTheLinesBelowIt) {
    // A plain rectangle's right edge at x = 20 runs through a layer
    // rectangle filling x 15..35: there the plain line is gone, outside the
    // layer it stays.
    Paths paths;
    paths.Rect(0, 0, 20, 40);
    paths.Rect(15, 10, 35, 30, true);
    CzStyle s = FilledWithBorder();
    Planes p;
    ASSERT_EQ(Render(paths, s, p), 1);
    const int ox = 1; // margin of a half width of 1
    EXPECT_EQ(At(p.lineMask, 20 + ox, 20 + ox), 0);
    EXPECT_EQ(At(p.lineMask, 20 + ox, 5 + ox), 255);
    EXPECT_EQ(At(p.lineMask, 15 + ox, 20 + ox), 255); // the layer's own line
}

TEST(RasterRenderTest, OnlyMissingPlanesAreRebuilt) {
    Paths paths;
    paths.Rect(0, 0, 30, 20);
    CzStyle s = FilledWithBorder();
    Planes p;
    ASSERT_EQ(Render(paths, s, p), 1);
    const HBUF32 fill = p.fillMask, line = p.lineMask;
    p.image.bufFree();
    p.imageMask.bufFree();
    s.m_FillColor.m_PureColor = kGreen;
    ASSERT_EQ(Render(paths, s, p), 1);
    EXPECT_EQ(static_cast<HBUF32>(p.fillMask), fill);
    EXPECT_EQ(static_cast<HBUF32>(p.lineMask), line);
    EXPECT_EQ(At(p.image, 15, 10, 1), 255); // repainted green
    EXPECT_EQ(p.Locks(), 0);
}

TEST(RasterRenderTest, AnUnfillableTransparencyGradientIsNotAMemoryFailure) {
    Paths paths;
    paths.Rect(0, 0, 30, 20);
    CzStyle s = FilledOnly();
    s.m_Trans.m_nType = 1;
    Planes good;
    ASSERT_EQ(Render(paths, s, good), 1);
    EXPECT_EQ(Width(good.transMask), Width(good.image));
    EXPECT_EQ(Height(good.transMask), Height(good.image));
    // A rectangular gradient whose end shares the start's row cannot be set up.
    s.m_Trans.m_GradFill.m_nKind = 1;
    s.m_Trans.m_GradFill.m_ptEnd = POINT{1000, 0};
    c32ResetDLLErrInfo();
    Planes bad;
    EXPECT_EQ(Render(paths, s, bad), 0);
    int code = 0, module = 0;
    c32GetDLLErrorInfo(nullptr, &code, nullptr, &module, nullptr, nullptr);
    EXPECT_EQ(code, 3200);
    EXPECT_EQ(module, 19324);
    EXPECT_TRUE(bad.AllEmpty());
}

// Styles that between them take every branch of the pipeline.
std::vector<std::pair<const char*, CzStyle>> FaultStyles() {
    std::vector<std::pair<const char*, CzStyle>> v;
    CzStyle s = FilledWithBorder();
    s.m_ShadowStyle.m_nType = 1;
    s.m_ShadowStyle.m_DropShadow.m_nSoftEdge = 20;
    s.m_ShadowStyle.m_DropShadow.m_dOffsetX = 3;
    v.push_back({"border, fill and soft drop shadow", s});
    s = FilledOnly();
    s.m_nSoftEdge = 30;
    s.m_Trans.m_nType = 1;
    v.push_back({"soft edge and transparency gradient", s});
    s = FilledWithBorder();
    s.m_nSoftEdge = 50;
    s.m_bFillPrecedence = 1;
    s.m_LineColor.m_nType = 4;
    s.m_ShadowStyle.m_nType = 2;
    s.m_ShadowStyle.m_GlowShadow.m_dIntensity = 3;
    s.m_ShadowStyle.m_GlowShadow.m_nSoftEdge = 100;
    v.push_back({"soft palette line under the fill, soft glow", s});
    s = FilledWithBorder();
    s.m_FillColor.m_nType = 2;
    s.m_LineColor.m_nType = 4;
    s.m_ShadowStyle.m_nType = 3;
    s.m_ShadowStyle.m_ExtrudeShadow.m_dOffsetX = 4;
    s.m_ShadowStyle.m_ExtrudeShadow.m_dOffsetY = -3;
    s.m_ShadowStyle.m_ExtrudeShadow.m_Color.m_nType = 4;
    v.push_back({"gradient fill, palette line, palette extrusion along", s});
    s.m_ShadowStyle.m_ExtrudeShadow.m_Color.m_nType = 1;
    s.m_FillColor.m_nType = 3;
    s.m_dLineWidth = 0.4;
    v.push_back({"texture fill, thin line, single-colour extrusion", s});
    return v;
}

TEST(RasterRenderTest, AFailedAllocationAtAnyPointLeavesNothingBehind) {
    for (const auto& [name, style] : FaultStyles()) {
        for (bool layered : {false, true}) {
            int k = 0;
            for (;; ++k) {
                Paths paths;
                paths.Rect(0, 0, 30, 20);
                paths.Add({Node(5, 5), Node(25, 8), Node(12, 15)}, true, layered);
                Planes p;
                c32ResetDLLErrInfo();
                bufferfaults::FailAt(k);
                const int ok = Render(paths, style, p);
                const int asked = bufferfaults::Allocations();
                const size_t live = bufferfaults::Live();
                bufferfaults::FailAt(-1);
                if (asked <= k) {
                    // Every allocation went through: the render is complete.
                    ASSERT_EQ(ok, 1) << name;
                    EXPECT_NE(p.image.m_hBuf, nullptr) << name;
                    EXPECT_EQ(p.Locks(), 0) << name;
                    break;
                }
                ASSERT_EQ(ok, 0) << name << ", allocation " << k;
                EXPECT_TRUE(p.AllEmpty()) << name << ", allocation " << k;
                EXPECT_EQ(live, 0u) << name << ", allocation " << k; // no temporary left behind
                int code = 0;
                c32GetDLLErrorInfo(nullptr, &code, nullptr, nullptr, nullptr, nullptr);
                EXPECT_EQ(code, 1001) << name << ", allocation " << k;
            }
            EXPECT_GT(k, 4) << name; // the styles need several buffers
        }
    }
}

} // namespace
