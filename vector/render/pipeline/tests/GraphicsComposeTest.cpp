#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/display/Display.h"
#include "platform/suite/z32base/Merge.h"
#include "platform/suite/z32comm/ErrInfo.h"
#include "tests/TestSupport.h"
#include "vector/render/pipeline/tests/BufferFaults.h"
#include "vector/render/pipeline/tests/GraphicsSupport.h"

namespace {

using graphicstest::AddPath;
using graphicstest::AddRect;
using graphicstest::Netpbm;
using graphicstest::Node;
using graphicstest::SetStyle;

constexpr COLORREF kRed = 0x0000FF, kBlue = 0xFF0000, kGreen = 0x00FF00, kGrey = 0x606060, kYellow = 0x00FFFF;

CzStyle Filled(COLORREF c = kRed) {
    CzStyle s;
    s.m_FillColor.m_nType = 1;
    s.m_FillColor.m_PureColor = c;
    s.m_bAntiAliasing = 1;
    return s;
}

CzStyle FilledWithBorder() {
    CzStyle s = Filled();
    s.m_LineColor.m_nType = 1;
    s.m_LineColor.m_PureColor = kBlue;
    s.m_dLineWidth = 2.0;
    return s;
}

// A black drop shadow with the given offset, soft edge and transparency.
void SetDropShadow(CzStyle& s, double dx, double dy, int softEdge, int transparency) {
    s.m_ShadowStyle.m_nType = 1;
    s.m_ShadowStyle.m_DropShadow.m_dOffsetX = dx;
    s.m_ShadowStyle.m_DropShadow.m_dOffsetY = dy;
    s.m_ShadowStyle.m_DropShadow.m_nSoftEdge = softEdge;
    s.m_ShadowStyle.m_DropShadow.m_nTransparency = transparency;
    s.m_ShadowStyle.m_DropShadow.m_Color = 0;
}

int LastCode(int* module = nullptr) {
    int code = 0;
    c32GetDLLErrorInfo(nullptr, &code, nullptr, module, nullptr, nullptr);
    return code;
}

// The green channel of a red pixel merged over white at a transparency.
int RedOverWhite(int transparency) {
    BYTE dst[3] = {255, 255, 255};
    const BYTE red[3] = {255, 0, 0}, mask = 255;
    const RECT rc{0, 0, 1, 1};
    i32MergeEx(dst, 1, 1, &mask, &rc, red, &rc, 3, 1, transparency);
    return dst[1];
}

TEST(GraphicsComposeTest, FadeCombinesWithEachTransparency) {
    // A red square with its grey drop shadow far to the right, merged over
    // a white 60 x 20 cell at 1:1. The green channel inside the square and
    // the red channel inside the shadow tell the transparency they were
    // merged at.
    struct Case {
        int fade, transparency, shadowTransparency;
        int image, shadow; // expected transparencies
    };
    const Case cases[] = {
        {0, 30, 0, 30, 0},
        {50, 0, 20, 50, 60}, // 100 - 80 x 50 x 0.01
        {100, 30, 20, 100, 100},
        {20, 50, 50, 60, 60},
    };
    for (const Case& c : cases) {
        CzGraphics g;
        AddRect(g, 0, 0, 10, 10);
        CzStyle s = Filled();
        s.m_Trans.m_nPercent = c.transparency;
        s.m_ShadowStyle.m_nType = 1;
        s.m_ShadowStyle.m_DropShadow.m_dOffsetX = 30;
        s.m_ShadowStyle.m_DropShadow.m_Color = kGreen;
        s.m_ShadowStyle.m_DropShadow.m_nTransparency = c.shadowTransparency;
        SetStyle(g, s);
        std::vector<BYTE> cell(60 * 20 * 3, 255);
        tagOUTLINEMEM target{cell.data(), RECT{0, 0, 60, 20}, 1.0, tagDPOINT{5, 5}};
        ASSERT_EQ(g.fnMergeRaster(&target, c.fade), 1);
        const int inside = (10 * 60 + 10) * 3, shadow = (10 * 60 + 40) * 3;
        EXPECT_EQ(cell[inside + 1], RedOverWhite(c.image)) << "fade " << c.fade;
        EXPECT_EQ(cell[shadow + 0], RedOverWhite(c.shadow)) << "fade " << c.fade; // green over white
    }
}

TEST(GraphicsComposeTest, AGradientTransparencyActsThroughItsPlane) {
    CzGraphics g;
    AddRect(g, 0, 0, 30, 10);
    CzStyle s = Filled();
    s.m_Trans.m_nType = 1;
    s.m_Trans.m_nPercent = 70; // not used by a gradient
    SetStyle(g, s);
    std::vector<BYTE> cell(40 * 20 * 3, 255);
    tagOUTLINEMEM target{cell.data(), RECT{0, 0, 40, 20}, 1.0, tagDPOINT{0, 0}};
    ASSERT_EQ(g.fnMergeRaster(&target, 0), 1);
    ASSERT_NE(g.m_Raster.m_bufTransMask.m_hBuf, nullptr);
    // The default gradient runs from white (keeps the object) at the top
    // left to black (removes it) at the bottom right.
    const int nearStart = (1 * 40 + 2) * 3, nearEnd = (9 * 40 + 29) * 3;
    EXPECT_LT(cell[nearStart + 1], 60);
    EXPECT_GT(cell[nearEnd + 1], 200);
}

TEST(GraphicsComposeTest, AStyleChangeRebuildsOnlyWhatItFreed) {
    CzGraphics g;
    AddRect(g, 0, 0, 30, 20);
    CzStyle s = FilledWithBorder();
    s.m_Trans.m_nType = 1;
    SetStyle(g, s);
    ASSERT_EQ(g.fnUpdateRaster(1), 1);
    const HBUF32 image = g.m_Raster.m_bufImage, trans = g.m_Raster.m_bufTransMask;
    ASSERT_NE(trans, nullptr);
    // Another transparency gradient: only its plane is made again.
    s.m_Trans.m_GradFill.m_crEnd = 0x404040;
    SetStyle(g, s);
    EXPECT_EQ(g.m_Raster.m_bufTransMask.m_hBuf, nullptr);
    ASSERT_EQ(g.fnUpdateRaster(1), 1);
    EXPECT_EQ(static_cast<HBUF32>(g.m_Raster.m_bufImage), image);
    EXPECT_NE(g.m_Raster.m_bufTransMask.m_hBuf, nullptr);
    // A uniform transparency needs no plane and rebuilds nothing.
    s.m_Trans.m_nType = 0;
    s.m_Trans.m_nPercent = 25;
    SetStyle(g, s);
    ASSERT_EQ(g.fnVerifyRaster(1), 1);
    EXPECT_EQ(static_cast<HBUF32>(g.m_Raster.m_bufImage), image);
    EXPECT_EQ(g.m_Raster.m_bufTransMask.m_hBuf, nullptr);
}

// The protected mask members, for the test.
class LayeredGraphics : public CzGraphics {
public:
    using CzGraphics::fnRenderBordBuffer;
    using CzGraphics::fnRenderFillBuffer;
};

TEST(GraphicsComposeTest, AnObjectOfLayerPathsOnlyRendersThroughItsMembers) {
    LayeredGraphics g;
    AddPath(g, {Node(0, 0), Node(20, 0), Node(20, 20), Node(0, 20)}, true, true);
    AddPath(g, {Node(30, 0), Node(50, 0), Node(50, 20), Node(30, 20)}, true, true);
    SetStyle(g, FilledWithBorder());
    ASSERT_EQ(g.fnUpdateRaster(1), 1);
    EXPECT_EQ(g.fnHitTestRaster(nullptr, CPointd(10, 10), 1, 2.5), 1);
    EXPECT_EQ(g.fnHitTestRaster(nullptr, CPointd(40, 10), 1, 2.5), 1);

    // The members alone: the plain group is empty.
    CBuf fill, line;
    const BYTE zero = 0;
    ASSERT_NE(fill.bufAllocCore(8, 60, 30, 1, &zero, nullptr, 0), 0);
    ASSERT_NE(line.bufAllocCore(8, 60, 30, 1, &zero, nullptr, 0), 0);
    buf32Lock(fill, BUF32_LOCK_READWRITE, nullptr);
    buf32Lock(line, BUF32_LOCK_READWRITE, nullptr);
    g.m_Raster.fnClearRaster();
    g.m_Raster.m_bufFillMask = fill;
    EXPECT_EQ(g.fnRenderFillBuffer(tagDPOINT{2, 2}, 0), 1);
    EXPECT_EQ(g.fnRenderBordBuffer(tagDPOINT{2, 2}, 1.0, 0, 0.0, 1, 0, 1, 0, line.m_hBuf, nullptr), 1);
    EXPECT_EQ(*buf32PointAddr(fill, 12, 12), 255);
    EXPECT_EQ(*buf32PointAddr(fill, 27, 12), 0);
    EXPECT_EQ(*buf32PointAddr(line, 2, 12), 255);
    EXPECT_EQ(*buf32PointAddr(line, 12, 12), 0);
    g.m_Raster.m_bufFillMask.m_hBuf = nullptr;
    fill.bufFree();
    line.bufFree();
}

TEST(GraphicsComposeTest, PaintRectangles) {
    CzGraphics plain;
    AddRect(plain, 3, 4, 13, 14);
    EXPECT_EQ(plain.fnGetRasterPaintRect(1, 2.0), CRectd(-1, -1, 23, 23));

    // Ratio 1: cached, and 1.0000005 counts as 1; 1.00001 is computed afresh
    // and leaves the cache alone.
    CzGraphics g;
    AddRect(g, 0, 0, 20, 10);
    SetStyle(g, Filled());
    const CRectd at1 = g.fnGetRasterPaintRect(1, 1.0);
    EXPECT_EQ(g.m_bPaintRectStale, 0);
    g.m_rcPaintRect = CRectd(1, 2, 3, 4);
    EXPECT_EQ(g.fnGetRasterPaintRect(1, 1.0000005), CRectd(1, 2, 3, 4));
    EXPECT_NE(g.fnGetRasterPaintRect(1, 1.00001), CRectd(1, 2, 3, 4));
    EXPECT_EQ(g.m_rcPaintRect, CRectd(1, 2, 3, 4));
    // Without a raster the rectangle is computed from the style; with it,
    // taken from the raster: both agree.
    CzGraphics fresh;
    AddRect(fresh, 0, 0, 20, 10);
    SetStyle(fresh, Filled());
    const CRectd computed = fresh.fnCalcRasterPaintRect(1, 1.0);
    EXPECT_EQ(fresh.m_Raster.m_bufImage.m_hBuf, nullptr); // no rendering
    EXPECT_EQ(computed, at1);

    // A drop shadow at (5, 5) of soft edge 0 widens it right and down by 5.
    CzStyle s = Filled();
    s.m_ShadowStyle.m_nType = 1;
    s.m_ShadowStyle.m_DropShadow.m_dOffsetX = 5;
    s.m_ShadowStyle.m_DropShadow.m_dOffsetY = 5;
    CzGraphics shadowed;
    AddRect(shadowed, 0, 0, 20, 10);
    SetStyle(shadowed, s);
    const CRectd r = shadowed.fnCalcRasterPaintRect(1, 1.0);
    EXPECT_EQ(r, CRectd(at1.left, at1.top, at1.right + 5, at1.bottom + 5));
    EXPECT_EQ(shadowed.fnGetRasterPaintRect(1, 1.0), r); // from the rendered raster
}

TEST(GraphicsComposeTest, ImagesOfTheRightSize) {
    CzGraphics g;
    AddRect(g, 10, 10, 30, 20);
    CzStyle s = Filled();
    s.m_ShadowStyle.m_nType = 1;
    s.m_ShadowStyle.m_DropShadow.m_dOffsetX = 6;
    s.m_ShadowStyle.m_DropShadow.m_dOffsetY = 4;
    s.m_ShadowStyle.m_DropShadow.m_Color = kGrey;
    SetStyle(g, s);
    // Into an empty buffer: exactly the union of image and shadow, white
    // where nothing is drawn.
    CBuf image;
    ASSERT_EQ(g.fnGetImage(image, nullptr), 1);
    int w = 0, h = 0;
    buf32GetWHU(image, &w, &h, nullptr);
    EXPECT_EQ(w, 22 + 6);
    EXPECT_EQ(h, 12 + 4);
    std::vector<BYTE> px = graphicstest::Pixels(image);
    EXPECT_EQ(px[(h - 1) * w * 3 + 0], 255); // bottom left: nothing drawn
    EXPECT_EQ(px[(h - 1) * w * 3 + 1], 255);
    EXPECT_EQ(px[(5 * w + 10) * 3 + 1], 0); // the red object
    EXPECT_EQ(px[(9 * w + 21) * 3], 0x60);  // its grey shadow beside it
    // Into a larger buffer: centred.
    CBuf big;
    const BYTE white[3] = {255, 255, 255};
    ASSERT_NE(big.bufAllocCore(24, w + 20, h + 10, 1, white, nullptr, 0), 0);
    ASSERT_EQ(g.fnGetImage(big, nullptr), 1);
    std::vector<BYTE> bp = graphicstest::Pixels(big);
    const int bw = w + 20;
    EXPECT_EQ(bp[((5 + 5) * bw + 10 + 10) * 3 + 1], 0); // shifted by (10, 5)
    EXPECT_EQ(bp[(5 * bw + 5) * 3 + 1], 255);
    tagBUF32INFO info{};
    buf32GetInfo(big, &info);
    EXPECT_EQ(info.nLockCount, 0);
    image.bufFree();
    big.bufFree();
}

TEST(GraphicsComposeTest, AnObjectWithoutPathsHasNoImage) {
    CzGraphics g;
    SetStyle(g, Filled());
    CBuf image;
    c32ResetDLLErrInfo();
    EXPECT_EQ(g.fnGetImage(image, nullptr), 0);
    int module = 0;
    EXPECT_EQ(LastCode(&module), 3200);
    EXPECT_EQ(module, 19324);
    EXPECT_EQ(image.m_hBuf, nullptr);
    const BYTE white[3] = {255, 255, 255};
    ASSERT_NE(image.bufAllocCore(24, 4, 4, 1, white, nullptr, 0), 0);
    EXPECT_EQ(g.fnGetImage(image, nullptr), 1);
    image.bufFree();
}

TEST(GraphicsComposeTest, HitTestsTakeTheViewZoom) {
    // An open path without a style: only its nodes and outline can be hit.
    CzGraphics g;
    AddPath(g, {Node(10, 10), Node(50, 10)}, false);
    g.fnEnableHitDetail(8, 8);
    tagHITINFO hit{};
    // 3.5 units from the node: inside its handle at zoom 1, outside the
    // handle of a quarter the size at zoom 4.
    EXPECT_EQ(g.fnHitTestRaster(&hit, CPointd(10, 13.5), 1, 2.5), 1);
    EXPECT_EQ(hit.nHitType, HIT_NODE);
    EXPECT_EQ(g.m_Raster.m_bufImage.m_hBuf, nullptr); // no rendering for a node hit
    EXPECT_EQ(g.fnHitTestRaster(&hit, CPointd(10, 13.5), 4, 2.5), 0);
    // 2 units off the outline: within 2.5 pixels at zoom 1, not at zoom 4.
    EXPECT_EQ(g.fnHitTestRaster(&hit, CPointd(30, 12), 1, 2.5), 1);
    EXPECT_EQ(hit.nHitType, HIT_SEGMENT);
    EXPECT_EQ(g.fnHitTestRaster(&hit, CPointd(30, 12), 4, 2.5), 0);

    // A filled rectangle is hit where it is painted.
    CzGraphics r;
    AddRect(r, 0, 0, 40, 40);
    SetStyle(r, Filled());
    EXPECT_EQ(r.fnHitTestRaster(&hit, CPointd(20, 20), 1, 2.5), 1);
    EXPECT_NE(r.m_Raster.m_bufImage.m_hBuf, nullptr);
    EXPECT_EQ(r.fnHitTestRaster(&hit, CPointd(60, 20), 1, 2.5), 0);
}

TEST(GraphicsComposeTest, TheMemberEstimateAndADamagedPathList) {
    CzGraphics g;
    AddRect(g, 0, 0, 98, 48);
    SetStyle(g, Filled());
    EXPECT_EQ(g.fnEstimateRasterMemorySize(), 25000);
    // A list with a missing path renders nothing and says why.
    CzGraphics damaged;
    AddRect(damaged, 0, 0, 10, 10);
    damaged.SetAtGrow(1, nullptr);
    SetStyle(damaged, Filled());
    c32ResetDLLErrInfo();
    EXPECT_EQ(damaged.fnUpdateRaster(1), 0);
    EXPECT_EQ(LastCode(), 3200);
    EXPECT_EQ(damaged.m_Raster.m_bufImage.m_hBuf, nullptr);
    damaged.RemoveAt(1);
}

// The golden images: each object rendered through fnGetImage, against a
// PPM (and for the soft edge a PGM of its mask) under testdata/vecrender.
// With KINOVIA_UPDATE_GOLDEN set the files are written instead.
struct Golden {
    const char* name;
    CzStyle style;
    bool mask; // compare the mask (PGM) instead of the image
    int width, height;
};

std::vector<Golden> GoldenCases() {
    std::vector<Golden> v;
    v.push_back({"rect-border", FilledWithBorder(), false, 28, 18});
    CzStyle s = FilledWithBorder();
    s.m_ShadowStyle.m_nType = 1;
    s.m_ShadowStyle.m_DropShadow.m_dOffsetX = 4;
    s.m_ShadowStyle.m_DropShadow.m_dOffsetY = 3;
    s.m_ShadowStyle.m_DropShadow.m_Color = kGrey;
    v.push_back({"rect-drop0", s, false, 28 + 4, 18 + 3});
    s.m_ShadowStyle.m_DropShadow.m_nSoftEdge = 20; // (9 x 20) / 100 = 1
    v.push_back({"rect-drop20", s, false, 28 + 4 + 1, 18 + 3 + 1});
    s.m_ShadowStyle.m_DropShadow.m_nSoftEdge = 60;                          // (9 x 60) / 100 = 5
    v.push_back({"rect-drop60", s, false, 1 + 28 + 4 + 5, 2 + 18 + 3 + 5}); // reaching left and up
    s = FilledWithBorder();
    s.m_ShadowStyle.m_nType = 2;
    s.m_ShadowStyle.m_GlowShadow.m_dIntensity = 4;
    s.m_ShadowStyle.m_GlowShadow.m_nSoftEdge = 50; // blur 2
    s.m_ShadowStyle.m_GlowShadow.m_Color = kYellow;
    v.push_back({"rect-glow", s, false, 28 + 12, 18 + 12});
    s = FilledWithBorder();
    s.m_ShadowStyle.m_nType = 3;
    s.m_ShadowStyle.m_ExtrudeShadow.m_dOffsetX = -3.5;
    s.m_ShadowStyle.m_ExtrudeShadow.m_dOffsetY = 2.4;
    s.m_ShadowStyle.m_ExtrudeShadow.m_Color.m_PureColor = kGreen;
    v.push_back({"rect-extrude", s, false, 28 + 4, 18 + 2});
    return v;
}

void CheckGolden(const std::string& name, const Netpbm& got) {
    const std::string path =
        kntest::TestDataPath("vecrender/" + name + (got.channels == 3 ? ".ppm" : ".pgm"));
    if (std::getenv("KINOVIA_UPDATE_GOLDEN")) {
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        ASSERT_TRUE(graphicstest::WriteNetpbm(path, got)) << path;
        return;
    }
    Netpbm want;
    ASSERT_TRUE(graphicstest::ReadNetpbm(path, &want)) << path;
    ASSERT_EQ(got.width, want.width) << name;
    ASSERT_EQ(got.height, want.height) << name;
    ASSERT_EQ(got.channels, want.channels) << name;
    size_t differ = 0;
    for (size_t i = 0; i < got.pixels.size(); ++i)
        differ += got.pixels[i] != want.pixels[i];
    EXPECT_EQ(differ, 0u) << name << ": bytes unlike the golden image";
}

void CheckGolden(const std::string& name, HBUF32 h) {
    CheckGolden(name, graphicstest::FromBuffer(h));
}

TEST(GraphicsComposeTest, GoldenImages) {
    // A 24 x 14 rectangle at (3, 2): with the line 2 wide its image is
    // 28 x 18.
    for (const Golden& c : GoldenCases()) {
        CzGraphics g;
        AddRect(g, 3, 2, 27, 16);
        SetStyle(g, c.style);
        CBuf image;
        ASSERT_EQ(g.fnGetImage(image, nullptr), 1) << c.name;
        int w = 0, h = 0;
        buf32GetWHU(image, &w, &h, nullptr);
        EXPECT_EQ(w, c.width) << c.name;
        EXPECT_EQ(h, c.height) << c.name;
        CheckGolden(c.name, image);
        image.bufFree();
    }
}

tagZNODE CurveNode(double x, double y, double px, double py, double nx, double ny) {
    tagZNODE n = Node(x, y);
    n.dptCtlPrev = tagDPOINT{px, py};
    n.dptCtlNext = tagDPOINT{nx, ny};
    n.bCtlPrev = n.bCtlNext = TRUE;
    return n;
}

TEST(GraphicsComposeTest, GoldenFramesOfMovingObjects) {
    // An ellipse, a star and a box, each filled, with a border 3 wide and a
    // drop shadow (soft edge 30, transparency 40), at fractions of a pixel,
    // merged sub-pixel into a grey frame; then moved by a quarter and a half
    // pixel, their rasters rebuilt and merged into the next frame, as the
    // frames of a moving title are made.
    const double cx = 30.25, cy = 25.5, rx = 18, ry = 12, kx = 0.5522847498 * rx, ky = 0.5522847498 * ry;
    std::vector<tagZNODE> star;
    for (int i = 0; i < 10; ++i) {
        const double a = 3.14159265358979 * i / 5, r = i % 2 ? 9.0 : 20.0;
        star.push_back(Node(75.5 + r * std::sin(a), 30.25 - r * std::cos(a)));
    }
    const std::vector<std::vector<tagZNODE>> shapes = {
        {CurveNode(cx + rx, cy, cx + rx, cy - ky, cx + rx, cy + ky),
         CurveNode(cx, cy + ry, cx + kx, cy + ry, cx - kx, cy + ry),
         CurveNode(cx - rx, cy, cx - rx, cy + ky, cx - rx, cy - ky),
         CurveNode(cx, cy - ry, cx - kx, cy - ry, cx + kx, cy - ry)},
        star,
        {Node(10.75, 50.25), Node(60.5, 50.25), Node(60.5, 72.75), Node(10.75, 72.75)}};
    const COLORREF fills[] = {kRed, kYellow, kGreen};
    std::vector<std::unique_ptr<CzGraphics>> objects;
    for (size_t i = 0; i < shapes.size(); ++i) {
        auto g = std::make_unique<CzGraphics>();
        AddPath(*g, shapes[i], true);
        CzStyle s = Filled(fills[i]);
        s.m_LineColor.m_nType = 1;
        s.m_LineColor.m_PureColor = kBlue;
        s.m_dLineWidth = 3.0;
        SetDropShadow(s, 5, 5, 30, 40);
        SetStyle(*g, s);
        objects.push_back(std::move(g));
    }
    Netpbm frame;
    frame.width = 110;
    frame.height = 90;
    frame.channels = 3;
    for (int step = 0; step < 2; ++step) {
        frame.pixels.assign(static_cast<size_t>(frame.width) * frame.height * 3, 0x50);
        tagOUTLINEMEM target{frame.pixels.data(), RECT{0, 0, frame.width, frame.height}, 1.0, tagDPOINT{0, 0}};
        for (auto& g : objects) {
            if (step) {
                g->fnMove(CPointd(0.25, 0.5));
                g->fnClearRaster();
            }
            ASSERT_EQ(g->fnMergeRasterSP(&target, 0, 0), 1);
        }
        CheckGolden("frame-moving-" + std::to_string(step), frame);
    }
}

TEST(GraphicsComposeTest, GoldenExtrusionPlacement) {
    // (-3.5, 2.4) rounds to (-4, 2): the object sits at (4, 0) of its image.
    CzGraphics g;
    AddRect(g, 3, 2, 27, 16);
    SetStyle(g, GoldenCases()[5].style);
    ASSERT_EQ(g.fnUpdateRaster(1), 1);
    const CRectd image = g.fnGetImageRect();
    EXPECT_DOUBLE_EQ(image.left, 3 - 1 - 4);
    EXPECT_DOUBLE_EQ(image.top, 2 - 1);
    EXPECT_DOUBLE_EQ(image.right - image.left, 28 + 4);
}

TEST(GraphicsComposeTest, GoldenSoftEdge) {
    // Soft edge 10 without a line on 200 x 100 pixels: the fill grows by 5
    // and the image moves by -5.
    CzGraphics g;
    AddRect(g, 0, 0, 198, 98);
    CzStyle s = Filled();
    s.m_nSoftEdge = 10;
    SetStyle(g, s);
    CBuf image, mask;
    ASSERT_EQ(g.fnGetImage(image, mask, nullptr), 1);
    int w = 0, h = 0;
    buf32GetWHU(mask, &w, &h, nullptr);
    EXPECT_EQ(w, 210);
    EXPECT_EQ(h, 110);
    const CRectd rc = g.fnGetImageRect();
    EXPECT_DOUBLE_EQ(rc.left, -5);
    EXPECT_DOUBLE_EQ(rc.top, -5);
    CheckGolden("softedge10-mask", mask);
    image.bufFree();
    mask.bufFree();
}

TEST(GraphicsComposeTest, AFailedAllocationInImageOutputLeavesNothingBehind) {
    CzStyle s = FilledWithBorder();
    s.m_ShadowStyle.m_nType = 1;
    s.m_ShadowStyle.m_DropShadow.m_nSoftEdge = 40;
    s.m_ShadowStyle.m_DropShadow.m_dOffsetX = 3;
    int k = 0;
    for (;; ++k) {
        CzGraphics g;
        AddRect(g, 0, 0, 30, 20);
        SetStyle(g, s);
        CBuf image, mask;
        bufferfaults::FailAt(k);
        const int ok = g.fnGetImage(image, mask, nullptr);
        const int asked = bufferfaults::Allocations();
        bufferfaults::FailAt(-1);
        CzRaster& r = g.m_Raster;
        const CBuf* planes[] = {&r.m_bufImage,      &r.m_bufImageMask, &r.m_bufTransMask, &r.m_bufShadow,
                                &r.m_bufShadowMask, &r.m_bufLineIndex, &r.m_bufLineMask,  &r.m_bufFillMask};
        int locks = 0, present = 0;
        for (const CBuf* b : planes) {
            tagBUF32INFO info{};
            if (b->m_hBuf && buf32GetInfo(*b, &info)) {
                locks += info.nLockCount;
                ++present;
            }
        }
        EXPECT_EQ(locks, 0) << "allocation " << k;
        if (ok) {
            // Whole: the raster complete and both buffers made.
            EXPECT_NE(r.m_bufImage.m_hBuf, nullptr) << "allocation " << k;
            EXPECT_NE(r.m_bufShadow.m_hBuf, nullptr) << "allocation " << k;
            EXPECT_NE(image.m_hBuf, nullptr) << "allocation " << k;
            EXPECT_NE(mask.m_hBuf, nullptr) << "allocation " << k;
        } else {
            // The buffers made for the call are freed again, and a failed
            // render leaves no plane.
            EXPECT_EQ(image.m_hBuf, nullptr) << "allocation " << k;
            EXPECT_EQ(mask.m_hBuf, nullptr) << "allocation " << k;
            EXPECT_TRUE(present == 0 || r.m_bufImage.m_hBuf) << "allocation " << k;
        }
        image.bufFree();
        mask.bufFree();
        if (asked <= k) {
            ASSERT_EQ(ok, 1);
            break;
        }
    }
    EXPECT_GT(k, 5);
}

// A five-pointed star with a gradient fill, a border and a soft drop shadow,
// written as PNG for a person to look at.
TEST(GraphicsComposeTest, SnapshotOfAStyledStar) {
    CzGraphics g;
    std::vector<tagZNODE> star;
    for (int i = 0; i < 10; ++i) {
        const double a = -M_PI / 2 + i * M_PI / 5, r = i % 2 ? 30.0 : 75.0;
        star.push_back(Node(100 + r * std::cos(a), 90 + r * std::sin(a)));
    }
    AddPath(g, star, true);
    CzStyle s;
    s.m_FillColor.m_nType = 2;
    GradOption& grad = s.m_FillColor.m_Gradient.m_GradOption;
    grad.nAngle = 900; // top to bottom
    grad.nStopNo = 2;
    grad.stops[0] = ZurColorStop{RGB(255, 240, 60), 0};
    grad.stops[1] = ZurColorStop{RGB(230, 40, 20), 1000};
    s.m_LineColor.m_nType = 1;
    s.m_LineColor.m_PureColor = RGB(30, 30, 90);
    s.m_dLineWidth = 4;
    s.m_nLineJoint = 0;
    s.m_bAntiAliasing = 1;
    SetDropShadow(s, 8, 8, 30, 40);
    SetStyle(g, s);
    CBuf image;
    ASSERT_EQ(g.fnGetImage(image, nullptr), 1);
    const CRectd u = g.fnGetImageRect() | g.fnGetShadowRect();
    const Netpbm img = graphicstest::FromBuffer(image);
    image.bufFree();
    kn::Surface surface(img.width, img.height);
    for (int y = 0; y < img.height; ++y)
        for (int x = 0; x < img.width; ++x) {
            const BYTE* p = &img.pixels[(static_cast<size_t>(y) * img.width + x) * 3];
            surface.SetPixel(x, y, kn::PixelFromColorref(RGB(p[0], p[1], p[2])));
        }
    const std::string path = kntest::ScratchFolder() + "/styled-star.png";
    ASSERT_TRUE(kn::SavePng(surface, path));
    std::printf("snapshot: %s\n", path.c_str());
    if (const char* dir = std::getenv("KINOVIA_SNAPSHOT_DIR"); dir && *dir) {
        std::error_code ec;
        std::filesystem::create_directories(dir, ec);
        std::filesystem::copy_file(path, std::filesystem::path(dir) / "styled-star.png",
                                   std::filesystem::copy_options::overwrite_existing, ec);
    }
    kn::Surface back;
    ASSERT_TRUE(kn::LoadPng(path, back));
    ASSERT_EQ(back.Width(), img.width);
    ASSERT_EQ(back.Height(), img.height);
    auto at = [&](double x, double y) {
        return kn::ColorrefFromPixel(back.Pixel(static_cast<int>(x - u.left), static_cast<int>(y - u.top)));
    };
    // The star's top arm is yellow, its body below redder; its shadow lies
    // grey below the lower right arm; far corners stay white.
    const DWORD top = at(100, 40), low = at(100, 105), shadow = at(146, 157), corner = at(u.left, u.top);
    EXPECT_GT(GetGValue(top), 150);
    EXPECT_GT(GetRValue(low), 200);
    EXPECT_LT(GetGValue(low) + 40, GetGValue(top));
    EXPECT_LT(GetRValue(shadow), 230);
    EXPECT_EQ(GetRValue(shadow), GetBValue(shadow));
    EXPECT_EQ(corner, RGB(255, 255, 255));
}

} // namespace
