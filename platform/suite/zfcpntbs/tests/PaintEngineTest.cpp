// The paint engine's pixels, dabs, options block and undo tiles.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "platform/suite/zfcpntbp/CzRetouchBase.h"
#include "platform/suite/zfcpntbs/CzPaintBase.h"
#include "platform/suite/zfcpntbs/PntDab.h"

namespace {

// A layer: 24-bit image and 8-bit mask of one size.
struct Layer {
    HBUF32 img = nullptr, msk = nullptr;
    int w, h;
    Layer(int w_, int h_, BYTE fillMask = 0, COLORREF fill = 0) : w(w_), h(h_) {
        BYTE c[3] = {BYTE(fill), BYTE(fill >> 8), BYTE(fill >> 16)};
        EXPECT_TRUE(buf32Alloc(&img, 24, w, h, 1, c));
        EXPECT_TRUE(buf32Alloc(&msk, 8, w, h, 1, &fillMask));
    }
    ~Layer() {
        buf32Free(img);
        buf32Free(msk);
    }
    std::vector<BYTE> image() const {
        std::vector<BYTE> v(size_t(w) * h * 3);
        buf32GetMem(img, 0, 0, w, h, v.data());
        return v;
    }
    std::vector<BYTE> mask() const {
        std::vector<BYTE> v(size_t(w) * h);
        buf32GetMem(msk, 0, 0, w, h, v.data());
        return v;
    }
    void setImage(const std::vector<BYTE>& v) { buf32MergeMem(img, 0, 0, v.data(), w, h); }
};

// A callback that records what the engine tells it and keeps the tiles.
struct RecordingCallBack : CzZPECallBack {
    std::string log;
    std::vector<RECT> shown;
    CzPntImageTiles* image = nullptr;
    CzPntImageTiles* mask = nullptr;
    int accept = 1;
    ~RecordingCallBack() override {
        delete image;
        delete mask;
    }
    int fnStrokeBegin(int, int, int, int, void*) override {
        log += "begin ";
        return 1;
    }
    int fnUpdateRect(RECT rc, void*, int bShow) override {
        if (bShow)
            shown.push_back(rc);
        return 1;
    }
    int fnStrokeEnd(int, int, int, int, void*) override {
        log += "end ";
        return 1;
    }
    int fnStrokeDone(void*) override {
        log += "done";
        return 1;
    }
    int fnPushUndo(CzPntImageTiles* i, CzPntImageTiles* m, void*, int) override {
        log += "undo ";
        if (!accept)
            return 0;
        image = i;
        mask = m;
        return 1;
    }
};

PNTOPTIONS optionsOf(CzPaintBase& t, int d, int hardness, int opacity, int spacing, COLORREF c) {
    PNTOPTIONS o = t.fnGetOptionsRecord();
    o.nDiameter = uint16_t(d);
    o.nHardness = uint8_t(hardness);
    o.nOpacity = uint8_t(opacity);
    o.nSpacing = uint16_t(spacing);
    o.crColor = c;
    EXPECT_TRUE(t.fnSetOptionsRecord(o));
    return o;
}

int stroke(CzPaintBase& t, Layer& l, const std::vector<POINT>& pts, CzZPECallBack* cb = nullptr) {
    if (!t.fnDoLButtonDown(cb, nullptr, pts.front(), l.img, l.msk, -1, nullptr, 0, nullptr))
        return 0;
    for (size_t i = 1; i + 1 < pts.size(); ++i)
        t.fnDoMouseMove(pts[i], -1);
    return t.fnDoLButtonUp(pts.back(), -1);
}

} // namespace

// A hard dab of diameter 9 at full opacity into an empty layer: the mask is
// the disc of pixels within 4.5 of the centre (worked out by hand), the
// image the paint colour exactly there and untouched elsewhere.
TEST(PaintEngine, AHardDabOfNineIntoAnEmptyLayer) {
    static const char* const disc[9] = {
        "..#####..", ".#######.", "#########", "#########", "#########",
        "#########", "#########", ".#######.", "..#####..",
    };
    Layer l(32, 32);
    CzPaintBase brush(1001, "Brush", 0, 0, 0);
    optionsOf(brush, 9, 100, 100, 25, RGB(200, 100, 50));
    ASSERT_TRUE(stroke(brush, l, {{16, 16}, {16, 16}}));
    EXPECT_EQ(brush.fnGetDabCount(), 1);
    const auto m = l.mask();
    const auto im = l.image();
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) {
            const int i = x - 12, j = y - 12;
            const bool in = i >= 0 && i < 9 && j >= 0 && j < 9 && disc[j][i] == '#';
            ASSERT_EQ(m[size_t(y) * 32 + x], in ? 255 : 0) << x << "," << y;
            const BYTE* p = &im[(size_t(y) * 32 + x) * 3];
            ASSERT_EQ(p[0], in ? 200 : 0);
            ASSERT_EQ(p[1], in ? 100 : 0);
            ASSERT_EQ(p[2], in ? 50 : 0);
        }
}

// A soft dab of hardness 0 falls straight from the centre to the rim: each
// pixel is 255 (1 - distance / radius) within one step of rounding, and the
// shape is symmetric.
TEST(PaintEngine, ASoftDabFallsStraightFromTheCentreToTheRim) {
    const int d = 21;
    std::vector<BYTE> s(d * d);
    PntMakeShape(d, 0, 0, s.data());
    EXPECT_EQ(s[10 * d + 10], 255);
    for (int j = 0; j < d; ++j)
        for (int i = 0; i < d; ++i) {
            const double dist = std::hypot(i - 10.0, j - 10.0);
            const double want = std::max(0.0, 255.0 * (1.0 - dist / 10.5));
            ASSERT_NEAR(s[j * d + i], want, 1.01) << i << "," << j;
            ASSERT_EQ(s[j * d + i], s[i * d + j]);
            ASSERT_EQ(s[j * d + i], s[j * d + (d - 1 - i)]);
        }
    // Hardness 50 keeps the inner half at full strength.
    PntMakeShape(d, 50, 0, s.data());
    EXPECT_EQ(s[10 * d + 15], 255);
    EXPECT_LT(s[10 * d + 17], 255);
    EXPECT_GT(s[10 * d + 17], 0);
    EXPECT_EQ(s[0], 0);
}

// Dabs along a straight 100-pixel line: one at the press, then one every
// spacing per cent of the diameter, the remainder carried across moves.
TEST(PaintEngine, DabsAlongALineFollowTheSpacing) {
    struct Case {
        int d, spacing, moveStep, dabs;
    } cases[] = {
        {20, 25, 100, 21},                   // 5-pixel steps
        {20, 25, 7, 21},                     // the same line in moves of 7 pixels
        {20, 25, 1, 21},   {8, 25, 100, 51}, // 2-pixel steps
        {3, 25, 100, 101},                   // never below one pixel
        {40, 100, 3, 3},                     // 40-pixel steps
    };
    for (const Case& c : cases) {
        Layer l(128, 16);
        CzPaintBase brush(1001, "Brush", 0, 0, 0);
        optionsOf(brush, c.d, 50, 100, c.spacing, RGB(255, 255, 255));
        std::vector<POINT> pts{{10, 8}};
        for (int x = 10 + c.moveStep; x < 110; x += c.moveStep)
            pts.push_back({x, 8});
        pts.push_back({110, 8});
        ASSERT_TRUE(stroke(brush, l, pts));
        EXPECT_EQ(brush.fnGetDabCount(), c.dabs) << "d " << c.d << " step " << c.moveStep;
    }
}

// The pixel rule: the exact divisions of the documented formula, and the
// layer composed over any base equals painting over that base.
TEST(PaintEngine, PaintIsOverInStraightAlpha) {
    std::mt19937 rng(7);
    for (int n = 0; n < 200000; ++n) {
        const unsigned a = 1 + rng() % 255, m = rng() % 256;
        BYTE c[3] = {BYTE(rng()), BYTE(rng()), BYTE(rng())}, p[3] = {BYTE(rng()), BYTE(rng()), BYTE(rng())};
        BYTE c2[3] = {c[0], c[1], c[2]}, m2 = BYTE(m);
        PntOver(c2, &m2, p, a);
        const unsigned den = 255 * a + m * (255 - a);
        ASSERT_EQ(m2, (den + 127) / 255);
        const BYTE base = BYTE(rng());
        for (int k = 0; k < 3; ++k) {
            ASSERT_EQ(c2[k], (255 * a * p[k] + m * (255 - a) * c[k] + den / 2) / den) << a << " " << m;
            const double before = (c[k] * m + base * (255.0 - m)) / 255.0;
            const double painted = (p[k] * a + before * (255.0 - a)) / 255.0;
            const double composed = (c2[k] * double(m2) + base * (255.0 - m2)) / 255.0;
            ASSERT_NEAR(composed, painted, 1.5);
        }
    }
}

// Erasing lowers the mask under the dab and leaves the image alone.
TEST(PaintEngine, EraseLowersOnlyTheMask) {
    Layer l(40, 40, 200, RGB(10, 20, 30));
    const auto imageBefore = l.image();
    CzPaintBase brush(1001, "Brush", 0, 0, 0);
    optionsOf(brush, 11, 100, 100, 25, RGB(255, 0, 0));
    brush.m_nErase = 1;
    ASSERT_TRUE(stroke(brush, l, {{20, 20}, {20, 20}}));
    EXPECT_EQ(l.image(), imageBefore);
    const auto m = l.mask();
    EXPECT_EQ(m[20 * 40 + 20], 0);
    EXPECT_EQ(m[20 * 40 + 5], 200);
    // Half strength halves what is left.
    optionsOf(brush, 11, 100, 50, 25, RGB(255, 0, 0));
    ASSERT_TRUE(stroke(brush, l, {{5, 5}, {5, 5}}));
    EXPECT_EQ(l.mask()[5 * 40 + 5], 200 - (128 * 200 + 127) / 255);
}

// Blur leaves a flat area as it is and lowers the contrast of a step.
TEST(PaintEngine, BlurKeepsAFlatAreaAndSoftensAStep) {
    Layer l(32, 16, 255, RGB(90, 90, 90));
    CzRetouchBase blur(1101, "Blur", PNT_BLUR);
    blur.fnSetWithMask(1);
    optionsOf(blur, 9, 100, 100, 25, 0);
    const auto flat = l.image();
    ASSERT_TRUE(stroke(blur, l, {{16, 8}, {16, 8}}));
    EXPECT_EQ(l.image(), flat);

    std::vector<BYTE> step(flat.size());
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 32; ++x)
            std::memset(&step[(size_t(y) * 32 + x) * 3], x < 16 ? 0 : 240, 3);
    l.setImage(step);
    ASSERT_TRUE(stroke(blur, l, {{16, 8}, {16, 8}}));
    const auto after = l.image();
    const BYTE left = after[(8 * 32 + 15) * 3], right = after[(8 * 32 + 16) * 3];
    EXPECT_GT(left, 0);
    EXPECT_LT(right, 240);
    EXPECT_LT(right - left, 240);
    // Away from the dab nothing moved, and the mask is kept.
    EXPECT_EQ(after[(8 * 32 + 2) * 3], 0);
    EXPECT_EQ(after[(8 * 32 + 30) * 3], 240);
    EXPECT_EQ(l.mask(), std::vector<BYTE>(32 * 16, 255));
}

// Lighten and darken move each byte a quarter of the way; sharpen raises
// the contrast of a step; smudge drags the first colour along the stroke.
TEST(PaintEngine, RetouchKindsChangeThePixelsTheirWay) {
    struct Case {
        int kind;
        BYTE in, out;
    } flat[] = {{PNT_LIGHTEN, 100, 100 + 155 / 4}, {PNT_DARKEN, 100, 75}, {PNT_SHARPEN, 100, 100}};
    for (const Case& c : flat) {
        Layer l(16, 16, 255, RGB(c.in, c.in, c.in));
        CzRetouchBase t(1100 + c.kind, "t", c.kind);
        t.fnSetWithMask(1);
        optionsOf(t, 5, 100, 100, 25, 0);
        ASSERT_TRUE(stroke(t, l, {{8, 8}, {8, 8}}));
        EXPECT_EQ(l.image()[(8 * 16 + 8) * 3], c.out) << c.kind;
        EXPECT_EQ(l.image()[(1 * 16 + 1) * 3], c.in) << c.kind;
    }
    Layer l(40, 8, 255, RGB(0, 0, 0));
    std::vector<BYTE> img = l.image();
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 6; ++x)
            std::memset(&img[(size_t(y) * 40 + x) * 3], 250, 3);
    l.setImage(img);
    CzRetouchBase smudge(1103, "Smudge", PNT_SMUDGE);
    smudge.fnSetWithMask(1);
    optionsOf(smudge, 5, 100, 100, 20, 0);
    ASSERT_TRUE(stroke(smudge, l, {{3, 4}, {20, 4}}));
    EXPECT_GT(l.image()[(4 * 40 + 12) * 3], 0);
    EXPECT_EQ(l.image()[(4 * 40 + 35) * 3], 0);
}

// Kind 2 paints only inside the selection rectangle, weighted by its mask;
// kind 1 paints a floating image at its frame position.
TEST(PaintEngine, SelectionsLimitAndPlaceTheStroke) {
    Layer l(20, 20);
    HBUF32 sel = nullptr;
    ASSERT_TRUE(buf32Alloc(&sel, 8, 6, 4, 0, nullptr));
    std::vector<BYTE> sm(24, 255);
    for (int x = 0; x < 6; ++x)
        sm[size_t(2) * 6 + x] = 128; // third row half selected
    sm[0] = 0;
    buf32MergeMem(sel, 0, 0, sm.data(), 6, 4);
    RecordingCallBack cb;
    cb.m_nKind = 2;
    cb.m_rcSel = RECT{5, 5, 11, 9};
    cb.m_phSelMask = &sel;
    CzPaintBase pencil(1002, "Pencil", 0, 1, 0);
    optionsOf(pencil, 30, 100, 100, 25, RGB(255, 255, 255));
    ASSERT_TRUE(stroke(pencil, l, {{8, 7}, {8, 7}}, &cb));
    const auto m = l.mask();
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 20; ++x) {
            int want = 0;
            if (x >= 5 && x < 11 && y >= 5 && y < 9)
                want = (255 * sm[size_t(y - 5) * 6 + (x - 5)] + 127) / 255;
            ASSERT_EQ(m[size_t(y) * 20 + x], want) << x << "," << y;
        }
    buf32Free(sel);

    Layer fl(8, 8);
    RecordingCallBack fcb;
    int pos[2] = {30, 40};
    fcb.m_nKind = 1;
    fcb.m_pnPos = pos;
    fcb.m_nWidth = 8;
    fcb.m_nHeight = 8;
    optionsOf(pencil, 1, 100, 100, 25, RGB(255, 255, 255));
    ASSERT_TRUE(stroke(pencil, fl, {{32, 43}, {32, 43}}, &fcb));
    EXPECT_EQ(fl.mask()[3 * 8 + 2], 255);
    ASSERT_FALSE(fcb.shown.empty());
    EXPECT_EQ(fcb.shown.back().left, 32);
    EXPECT_EQ(fcb.shown.back().top, 43);
    // A size that is not the buffer's is refused.
    fcb.m_nWidth = 9;
    EXPECT_FALSE(
        pencil.fnDoLButtonDown(&fcb, nullptr, POINT{32, 43}, fl.img, fl.msk, -1, nullptr, 0, nullptr));
}

// With undo on, the tiles hold the before-content of exactly the cells the
// stroke touched; putting them back restores the layer byte for byte.
TEST(PaintEngine, UndoTilesKeepEveryTouchedCell) {
    Layer l(300, 200, 40, RGB(1, 2, 3));
    const auto img0 = l.image(), msk0 = l.mask();
    RecordingCallBack cb;
    cb.m_bUndo = 1;
    CzPaintBase brush(1001, "Brush", 0, 0, 0);
    optionsOf(brush, 9, 50, 80, 25, RGB(250, 0, 0));
    ASSERT_TRUE(stroke(brush, l, {{10, 10}, {140, 10}, {140, 150}}, &cb));
    EXPECT_EQ(cb.log, "begin end undo done");
    ASSERT_TRUE(cb.image && cb.mask);
    int n = 0;
    cb.image->fnTileUsedList(&n, nullptr);
    std::vector<int> used(n);
    cb.image->fnTileUsedList(&n, used.data());
    // Cells of 128: the stroke crosses cells 0, 1 (row 0) and 4 (row 1);
    // the layer has 3 columns.
    EXPECT_EQ(used, (std::vector<int>{0, 1, 4}));
    for (int idx : used) {
        for (int pass = 0; pass < 2; ++pass) {
            HBUF32 buf = pass ? l.msk : l.img;
            CzPntImageTiles* tiles = pass ? cb.mask : cb.image;
            void* tp = nullptr;
            void* cp = nullptr;
            int cw = 0, ch = 0;
            ASSERT_TRUE(tiles->fnTileLock(idx, &tp, pass ? 8 : 24));
            ASSERT_TRUE(buf32CellLock(buf, idx, &cp, nullptr, nullptr, &cw, &ch));
            std::memcpy(cp, tp, size_t(cw) * ch * (pass ? 1 : 3));
            buf32CellUnlock(buf, idx);
            tiles->fnTileUnlock(idx);
        }
    }
    EXPECT_EQ(l.image(), img0);
    EXPECT_EQ(l.mask(), msk0);

    // Refused tiles are the engine's to free (the leak check sees them).
    RecordingCallBack refuse;
    refuse.m_bUndo = 1;
    refuse.accept = 0;
    ASSERT_TRUE(stroke(brush, l, {{10, 10}, {20, 10}}, &refuse));
    EXPECT_EQ(refuse.log, "begin end undo done");
    EXPECT_EQ(refuse.image, nullptr);
}

// The options block: the golden file loads, writes back the same bytes, and
// every damaged or out-of-range variant is refused without a change.
TEST(PaintEngine, TheOptionsBlockRoundTripsAndRefusesBadBlocks) {
    const char* root = std::getenv("KINOVIA_TEST_DATA");
    ASSERT_TRUE(root);
    std::ifstream f(std::string(root) + "/paintengine/brush-options-v1.bin", std::ios::binary);
    const std::vector<BYTE> golden((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    ASSERT_EQ(golden.size(), 32u);

    CzPaintBase brush(1001, "Brush", 0, 0, 0);
    int len = 32;
    ASSERT_TRUE(brush.fnLoadOptions(&len, golden.data()));
    EXPECT_EQ(len, 32);
    EXPECT_EQ(brush.fnGetOptionsRecord().nDiameter, 37);
    EXPECT_EQ(brush.fnGetOptionsRecord().nHardness, 60);
    EXPECT_EQ(brush.fnGetOptionsRecord().nOpacity, 85);
    EXPECT_EQ(brush.fnGetPaintBaseColor(), COLORREF(0x00336699));
    EXPECT_EQ(brush.m_nErase, 1);
    int size = 0;
    ASSERT_TRUE(brush.fnGetOptions(&size, nullptr));
    ASSERT_EQ(size, 32);
    std::vector<BYTE> back(32);
    ASSERT_TRUE(brush.fnGetOptions(&size, back.data()));
    EXPECT_EQ(back, golden);

    struct Bad {
        const char* what;
        int offset;
        BYTE value;
        int length;
    } bad[] = {
        {"truncated", -1, 0, 31},     {"empty", -1, 0, 0},          {"size 33", 0, 33, 33},
        {"size 31", 0, 31, 32},       {"version 2", 2, 2, 32},      {"another tool", 4, 0xEA, 32},
        {"diameter 0", 8, 0, 32},     {"diameter 201", 8, 201, 32}, {"hardness 101", 10, 101, 32},
        {"opacity 0", 11, 0, 32},     {"opacity 101", 11, 101, 32}, {"spacing 0", 12, 0, 32},
        {"spacing 201", 12, 201, 32}, {"pressure 2", 14, 2, 32},    {"colour high byte", 19, 1, 32},
        {"mode 3", 20, 3, 32},        {"erase 2", 21, 2, 32},       {"align 3", 22, 3, 32},
        {"reserved", 31, 1, 32},
    };
    CzPaintBase other(1001, "Brush", 0, 0, 0);
    const PNTOPTIONS before = other.fnGetOptionsRecord();
    for (const Bad& b : bad) {
        // Each variant in a block of exactly its length, so asan sees any
        // read beyond it.
        std::vector<BYTE> v(golden.begin(), golden.end());
        if (b.offset >= 0)
            v[size_t(b.offset)] = b.value;
        std::vector<BYTE> exact(v.begin(), v.begin() + std::min<size_t>(v.size(), size_t(b.length)));
        if (b.length > 32)
            exact.resize(size_t(b.length), 0);
        int l = b.length;
        EXPECT_FALSE(other.fnLoadOptions(&l, exact.empty() ? nullptr : exact.data())) << b.what;
        const PNTOPTIONS now = other.fnGetOptionsRecord();
        EXPECT_EQ(std::memcmp(&now, &before, sizeof before), 0) << b.what;
    }
}

// The clone brush copies the source moved by the anchors' difference:
// from its own image without a callback, or from the callback, whose
// narrowed rectangle bounds the dab; a source mask weights the copy and
// without the target switch only the image changes.
namespace {
std::vector<BYTE> g_cloneSrc; // 24-bit, 40 x 20
BYTE g_cloneSrcMask = 255;
int CloneSourceRightHalf(RECT* r, BYTE* img, BYTE* mask, int, int) {
    // Serves only x >= 20 of the moved rectangle.
    const int w = r->right - r->left;
    const int dx = CzCloneBase::m_ptAlignSrc.x - CzCloneBase::m_ptAlignTarget.x;
    const int dy = CzCloneBase::m_ptAlignSrc.y - CzCloneBase::m_ptAlignTarget.y;
    RECT got{std::max<LONG>(r->left + dx, 20), std::max<LONG>(r->top + dy, 0), std::min<LONG>(r->right + dx, 40),
             std::min<LONG>(r->bottom + dy, 20)};
    if (got.right <= got.left || got.bottom <= got.top) {
        *r = RECT{};
        return 1;
    }
    for (LONG y = got.top; y < got.bottom; ++y)
        for (LONG x = got.left; x < got.right; ++x) {
            const size_t at = size_t(y - dy - r->top) * size_t(w) + size_t(x - dx - r->left);
            std::memcpy(img + at * 3, &g_cloneSrc[(size_t(y) * 40 + size_t(x)) * 3], 3);
            if (mask)
                mask[at] = g_cloneSrcMask;
        }
    *r = RECT{got.left - dx, got.top - dy, got.right - dx, got.bottom - dy};
    return 1;
}
} // namespace

TEST(PaintEngine, TheCloneBrushCopiesTheSourceMovedByTheAnchors) {
    g_cloneSrc.assign(40 * 20 * 3, 0);
    for (int i = 0; i < 40 * 20 * 3; ++i)
        g_cloneSrc[size_t(i)] = BYTE(i * 7 + 3);
    CzCloneBase clone(1201, "Clone");
    PNTOPTIONS o = clone.fnGetOptionsRecord();
    o.nDiameter = 3;
    o.nHardness = 100;
    o.nOpacity = 100;
    o.nAlign = 2;
    ASSERT_TRUE(clone.fnSetOptionsRecord(o));
    EXPECT_EQ(CzCloneBase::m_nAlignMode, 2);

    struct Case {
        const char* what;
        bool callback;
        POINT src, target, press;
        int sourceMask, targetMask;
        BYTE srcMaskValue;
        bool painted;       // the 3 x 3 dab at the press takes the source
        BYTE maskAfter;     // at the press
    } cases[] = {
        {"own image", false, {5, 5}, {25, 10}, {25, 10}, 0, 1, 255, true, 255},
        {"callback, served half", true, {25, 5}, {5, 10}, {5, 10}, 0, 1, 255, true, 255},
        {"callback, unserved half", true, {5, 5}, {25, 10}, {25, 10}, 0, 1, 255, false, 0},
        {"source mask 0", true, {25, 5}, {5, 10}, {5, 10}, 1, 1, 0, false, 0},
        {"image only", true, {25, 5}, {5, 10}, {5, 10}, 0, 0, 255, true, 0},
    };
    for (const Case& c : cases) {
        Layer l(40, 20, 0, RGB(1, 2, 3));
        if (!c.callback)
            l.setImage(g_cloneSrc);
        const auto before = l.image();
        g_cloneSrcMask = c.srcMaskValue;
        clone.fnSetClnSrcImgCallBack(c.callback ? CloneSourceRightHalf : nullptr);
        clone.fnSetWithMask(c.sourceMask, c.targetMask);
        CzCloneBase::m_ptAlignSrc = c.src;
        CzCloneBase::m_ptAlignTarget = c.target;
        ASSERT_TRUE(clone.fnDoLButtonDown(nullptr, nullptr, c.press, l.img, l.msk, -1, nullptr, 0, nullptr))
            << c.what;
        clone.fnDoLButtonUp(c.press, -1);
        const auto img = l.image();
        const auto msk = l.mask();
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx) {
                const int x = c.press.x + dx, y = c.press.y + dy;
                const int sx = c.src.x + dx, sy = c.src.y + dy;
                const BYTE* got = &img[(size_t(y) * 40 + size_t(x)) * 3];
                const BYTE* want = c.painted ? &g_cloneSrc[(size_t(sy) * 40 + size_t(sx)) * 3]
                                             : &before[(size_t(y) * 40 + size_t(x)) * 3];
                EXPECT_EQ(std::memcmp(got, want, 3), 0) << c.what << " " << dx << "," << dy;
            }
        EXPECT_EQ(msk[size_t(c.press.y) * 40 + size_t(c.press.x)], c.maskAfter) << c.what;
        // Nothing outside the dab.
        EXPECT_EQ(std::memcmp(&img[0], &before[0], 3), 0) << c.what;
    }
}
