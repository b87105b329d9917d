// The object list into pixels: frames at their times, interlaced fields,
// backgrounds, masks, the objects' own extent, the fit ratio and style
// scaling.

#include <algorithm>
#include <cmath>
#include <functional>

#include <gtest/gtest.h>

#include "platform/suite/z32base/Merge.h"
#include "vector/objects/tests/ZvxTestSupport.h"

using namespace zvxtest;

namespace {

constexpr int kW = 200, kH = 40;

PathSpec Rect(double l, double t, double r, double b) {
    return PathSpec{{LineNode(l, t), LineNode(r, t), LineNode(r, b), LineNode(l, b)}, 1, false};
}

// A bar across the frame's height whose place tells the time: the route
// carries it 160 units to the right from time 0 to time 1.
CvxObj* NewBar() {
    return MakeObj(Obj({Rect(-2, -30, 2, 30)}, Filled(0x102030), 0, Route(-80, 0, 80, 0), {})).release();
}

// An anti-aliased disc with a soft edge, so that its mask has partial
// coverage.
CvxObj* NewSoftDisc() {
    auto o = MakeObj(Obj({Blob(10, 0, 12)}, Filled(0x2060F0), 0, {}, {}));
    CzStyle s = *o->fnGetGraphics()->fnGetStyle();
    s.m_bAntiAliasing = 1;
    s.m_nSoftEdge = 60;
    o->fnGetGraphics()->fnSetStyle(&s, STYLE_ALL);
    return o.release();
}

Bytes Frame(CvxObjs& list, double t) {
    OwnedBuf img;
    EXPECT_TRUE(list.fnGetFrameImage(img, CSize(kW, kH), t));
    return Pixels(img);
}

Bytes Row(const Bytes& img, int y) {
    return Bytes(img.begin() + y * kW * 3, img.begin() + (y + 1) * kW * 3);
}

// A 24-bit background of the frame's size with a pattern in it.
void Background(OwnedBuf& b) {
    ASSERT_TRUE(b.bufAllocCore(24, kW, kH, 0, nullptr, nullptr, 0));
    Bytes px(static_cast<size_t>(kW) * kH * 3);
    for (size_t i = 0; i < px.size(); ++i)
        px[i] = static_cast<uint8_t>((i * 13) ^ (i / (kW * 3)) * 29);
    ASSERT_TRUE(buf32MergeMem(b, 0, 0, px.data(), kW, kH));
}

} // namespace

TEST(Frames, TimesFieldsBackgroundsAndMasks) {
    const struct {
        const char* what;
        std::function<void()> check;
    } cases[] = {
        {"frame 0 of 1 is at time 0, frame N - 1 of N at time 1",
         [] {
             OwnedObjs list;
             list.fnAddObj(NewBar(), nullptr);
             OwnedBuf a, b;
             ASSERT_TRUE(list.fnGetFrameImage(a, CSize(kW, kH), 0, 1, FRAME_WHOLE));
             EXPECT_EQ(list.fnGetCurTime(), 0.0);
             ASSERT_TRUE(list.fnGetFrameImage(b, CSize(kW, kH), 9, 10, FRAME_WHOLE));
             EXPECT_EQ(list.fnGetCurTime(), 1.0);
             EXPECT_EQ(Pixels(b), Frame(list, 1.0));
             c32ResetDLLErrInfo();
             OwnedBuf c;
             EXPECT_FALSE(list.fnGetFrameImage(c, CSize(kW, kH), 10, 10, FRAME_WHOLE));
             EXPECT_EQ(LastError(), (ErrorRecord{3200, 19333, 9, 0}));
             EXPECT_EQ(c.m_hBuf, nullptr);
             EXPECT_FALSE(list.fnGetFrameImage(c, c, CSize(kW, kH), -1, 10, FRAME_WHOLE));
             EXPECT_EQ(LastError(), (ErrorRecord{3200, 19333, 11, 0}));
             EXPECT_FALSE(list.fnGetFrameImage(c, CSize(0, kH), 0.5));
             EXPECT_EQ(LastError(), (ErrorRecord{3200, 19333, 10, 0}));
         }},
        {"an interlaced frame 0 of 10 takes its fields at 0 and 1/19",
         [] {
             OwnedObjs list;
             list.fnAddObj(NewBar(), nullptr);
             const Bytes f0 = Frame(list, 0.0), f1 = Frame(list, 1.0 / 19);
             ASSERT_NE(f0, f1);
             for (int type : {FRAME_FIELDS_SECOND_EVEN, FRAME_FIELDS_SECOND_ODD}) {
                 SCOPED_TRACE(type);
                 OwnedBuf img;
                 ASSERT_TRUE(list.fnGetFrameImage(img, CSize(kW, kH), 0, 10, type));
                 const Bytes px = Pixels(img);
                 const int second = type == FRAME_FIELDS_SECOND_EVEN ? 0 : 1;
                 for (int y = 0; y < kH; ++y)
                     ASSERT_EQ(Row(px, y), Row(y % 2 == second ? f1 : f0, y)) << "row " << y;
             }
         }},
        {"a caller's background stays where nothing paints, in both fields",
         [] {
             OwnedObjs list;
             list.fnAddObj(NewBar(), nullptr);
             OwnedBuf bg, img;
             Background(bg);
             const Bytes back = Pixels(bg);
             ASSERT_TRUE(bg.bufDupBuf(img));
             ASSERT_TRUE(list.fnGetFrameImage(img, CSize(kW, kH), 3, 10, FRAME_FIELDS_SECOND_ODD));
             const Bytes px = Pixels(img);
             // The bar moves 160 t from x = 0, t = 6/19 and 7/19: about
             // columns 147 to 161 of the frame; columns below 90 are
             // background.
             int changed = 0;
             for (int y = 0; y < kH; ++y)
                 for (int x = 0; x < kW; ++x)
                     for (int c = 0; c < 3; ++c) {
                         const size_t i = (static_cast<size_t>(y) * kW + x) * 3 + c;
                         if (x < 90) {
                             ASSERT_EQ(px[i], back[i]) << x << "," << y;
                         }
                         changed += px[i] != back[i];
                     }
             EXPECT_GT(changed, 0);
         }},
        {"a 24-bit image of another size is refused and stays allocated",
         [] {
             OwnedObjs list;
             list.fnAddObj(NewBar(), nullptr);
             OwnedBuf img;
             ASSERT_TRUE(img.bufAllocCore(24, kW - 1, kH, 0, nullptr, nullptr, 0));
             const HBUF32 h = img;
             c32ResetDLLErrInfo();
             EXPECT_FALSE(list.fnGetFrameImage(img, CSize(kW, kH), 0.5));
             EXPECT_EQ(LastError(), (ErrorRecord{3200, 19333, 10, 1}));
             EXPECT_EQ(static_cast<HBUF32>(img), h);
             tagBUF32INFO info{};
             EXPECT_TRUE(buf32GetInfo(img, &info));
             EXPECT_EQ(info.nLockCount, 0);
         }},
        {"a composition that fails frees what the call made, and only that",
         [] {
             // A damaged style: a soft edge no renderer can grow.
             OwnedObjs list;
             CvxObj* o = NewBar();
             CzStyle s = *o->fnGetGraphics()->fnGetStyle();
             s.m_nSoftEdge = 2127992478;
             o->fnGetGraphics()->fnSetStyle(&s, STYLE_ALL);
             list.fnAddObj(o, nullptr);
             OwnedBuf made, mask, mine;
             EXPECT_FALSE(list.fnGetFrameImage(made, mask, CSize(kW, kH), 0.5));
             EXPECT_EQ(made.m_hBuf, nullptr);
             EXPECT_EQ(mask.m_hBuf, nullptr);
             Background(mine);
             EXPECT_FALSE(list.fnGetFrameImage(mine, CSize(kW, kH), 2, 10, FRAME_FIELDS_SECOND_EVEN));
             tagBUF32INFO info{};
             ASSERT_TRUE(buf32GetInfo(mine, &info));
             EXPECT_EQ(info.nLockCount, 0);
         }},
        {"an image composed with a new mask is the straight frame merged through it",
         [] {
             OwnedObjs list;
             list.fnAddObj(NewSoftDisc(), nullptr);
             list.fnAddObj(NewBar(), nullptr);
             OwnedBuf bg, img, straight, mask, straightMask;
             Background(bg);
             ASSERT_TRUE(bg.bufDupBuf(img));
             ASSERT_TRUE(bg.bufDupBuf(straight));
             ASSERT_TRUE(straightMask.bufAllocCore(8, kW, kH, 1, "\0", nullptr, 0));
             ASSERT_TRUE(list.fnGetFrameImage(img, mask, CSize(kW, kH), 0.3));
             ASSERT_TRUE(list.fnGetFrameImage(straight, straightMask, CSize(kW, kH), 0.3));
             const Bytes m = Pixels(mask);
             ASSERT_EQ(m, Pixels(straightMask));
             const bool partial = std::any_of(m.begin(), m.end(), [](uint8_t v) { return v > 0 && v < 255; });
             ASSERT_TRUE(partial);
             const Bytes back = Pixels(bg), s = Pixels(straight);
             Bytes expected(back.size());
             ASSERT_TRUE(i32Merge(expected.data(), back.data(), m.data(), s.data(), 3, kW * kH, 1, 0));
             EXPECT_EQ(Pixels(img), expected);
             // The mask alone is the same mask.
             OwnedBuf alone;
             ASSERT_TRUE(list.fnGetFrameMask(alone, CSize(kW, kH), 0.3));
             EXPECT_EQ(Pixels(alone), m);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        c.check();
    }
}

TEST(Frames, FitRatioOwnExtentAndStyleScaling) {
    // No paint area, or one without width: 1.0, and the iteration ends.
    OwnedObjs empty;
    EXPECT_EQ(empty.fnGetRenderingResizeRatio(CSize(320, 240)), 1.0);
    OwnedObjs line;
    line.fnAddObj(
        MakeObj(Obj({PathSpec{{LineNode(0, -25), LineNode(0, 25)}, 0, false}}, DefaultStyle(), 0, {}, {}))
            .release(),
        nullptr);
    CzGraphics* g = line.fnGetObj(0)->fnGetGraphics();
    g->m_rcPaintRect = CRectd(0, -25, 0, 25);
    g->m_bPaintRectStale = 0;
    EXPECT_EQ(line.fnGetRenderingResizeRatio(CSize(320, 240)), 1.0);
    EXPECT_EQ(line.fnGetRenderingResizeRatio(CSize(0, 240)), 1.0);

    // Two objects far apart fit a small size together, and the image of
    // that size shows both.
    OwnedObjs two;
    two.fnAddObj(MakeObj(Obj({Rect(-200, -20, -160, 20)}, Filled(0x0000FF), 0, {}, {})).release(), nullptr);
    two.fnAddObj(MakeObj(Obj({Rect(160, -20, 200, 20)}, Filled(0x00FF00), 0, {}, {})).release(), nullptr);
    const double r = two.fnGetRenderingResizeRatio(CSize(100, 50));
    EXPECT_GT(r, 0.2);
    EXPECT_LT(r, 0.26);
    OwnedBuf fit;
    ASSERT_TRUE(two.fnGetImage(fit, CSize(100, 50)));
    const Bytes px = Pixels(fit);
    ASSERT_EQ(px.size(), 100u * 50 * 3);
    auto colourAt = [&](int x, int y) {
        const size_t i = (static_cast<size_t>(y) * 100 + x) * 3;
        return RGB(px[i], px[i + 1], px[i + 2]);
    };
    EXPECT_EQ(colourAt(5, 25), 0x0000FFu);
    EXPECT_EQ(colourAt(94, 25), 0x00FF00u);
    EXPECT_EQ(colourAt(50, 25), 0xFFFFFFu);
    // The list itself is not scaled.
    EXPECT_EQ(two.fnGetObj(0)->fnGetObjRect().left, -200);

    // The own extent is the paint area in whole pixels.
    OwnedBuf own;
    ASSERT_TRUE(two.fnGetImage(own));
    int w = 0, h = 0;
    ASSERT_TRUE(buf32GetWHU(own, &w, &h, nullptr));
    const CRectd paint = two.fnGetObj(0)->fnGetGraphics()->fnGetRasterPaintRect(1, 1.0) |
                         two.fnGetObj(1)->fnGetGraphics()->fnGetRasterPaintRect(1, 1.0);
    EXPECT_EQ(w, std::lround(paint.Width()));
    EXPECT_EQ(h, std::lround(paint.Height()));
    // Nothing to draw into an empty buffer is an error.
    c32ResetDLLErrInfo();
    OwnedBuf none;
    EXPECT_FALSE(empty.fnGetImage(none));
    EXPECT_EQ(LastError(), (ErrorRecord{3200, 19333, 13, 0}));

    // Factors 2.0 and 0.5 scale the styles of objects and keys by the
    // smaller, a half.
    OwnedObjs styled;
    KeySpec k{0.5, 0.5, 1, 1, 0, 0, FilledBordered(0xFF, 0, 6.0)};
    styled.fnAddObj(MakeObj(Obj({Rect(0, 0, 10, 10)}, FilledBordered(0xFF, 0, 4.0), 0, {}, {k})).release(),
                    nullptr);
    ASSERT_TRUE(styled.fnRenderingRemap(2.0, 0.5, FALSE));
    CvxObj* o = styled.fnGetObj(0);
    EXPECT_DOUBLE_EQ(o->fnGetGraphics()->fnGetStyle()->m_dLineWidth, 2.0);
    ASSERT_EQ(o->fnGetMotion()->fnGetKeyNo(), 2);
    EXPECT_DOUBLE_EQ(static_cast<CzKeyParam*>(o->fnGetMotion()->fnGetKey(1))->fnGetStyle()->m_dLineWidth,
                     3.0);
    // The permanent key added on the way was made from the key at 0.5.
    EXPECT_DOUBLE_EQ(static_cast<CzKeyParam*>(o->fnGetMotion()->fnGetKey(0))->fnGetStyle()->m_dLineWidth,
                     3.0);
    // A render copy at half size: geometry, route and style halved about
    // the document origin, at the source's time; the source unchanged.
    OwnedObjs source, copy;
    source.fnAddObj(NewBar(), nullptr);
    ASSERT_TRUE(source.fnGoTo(0.5));
    ASSERT_TRUE(copy.fnRenderingPrepare(&source, CSized(0.5, 0.5)));
    EXPECT_EQ(copy.fnGetCurTime(), 0.5);
    const CRectd half = copy.fnGetObj(0)->fnGetObjRect(), whole = source.fnGetObj(0)->fnGetObjRect();
    EXPECT_DOUBLE_EQ(half.left, whole.left / 2);
    EXPECT_DOUBLE_EQ(half.bottom, whole.bottom / 2);
    EXPECT_EQ(copy.fnGetObj(0)->fnGetMotion()->fnGetPath()->fnGetNode(1)->dptNode.x, 40);
    EXPECT_EQ(source.fnGetObj(0)->fnGetMotion()->fnGetPath()->fnGetNode(1)->dptNode.x, 80);
    // Factors within 1e-6 of 1 change nothing.
    ASSERT_TRUE(styled.fnRenderingResize(1.0000005, 1.0, TRUE));
    EXPECT_EQ(o->fnGetObjRect().right, 10);
}
