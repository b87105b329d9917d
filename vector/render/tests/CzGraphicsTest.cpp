// The graphic object: which cached planes a style change frees, shadow
// moves, remapping on resize, copies, moves and the archive record.

#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "platform/mfc/Afx.h"
#include "platform/mfc/tests/ArchiveBytes.h"
#include "vector/render/CzGraphics.h"

namespace {

// Both controls sit on the node itself, so the edges between such nodes are straight.
CzNode Corner(double x, double y) {
    CzNode n;
    n.dptNode = n.dptCtlPrev = n.dptCtlNext = {x, y};
    return n;
}

// Builds a closed square from (x, y) to (x + size, y + size) on the heap. The tests pass the
// result straight to fnAddPath and never delete it themselves.
CzPath* Square(double x, double y, double size) {
    auto* p = new CzPath;
    for (const CzNode& n :
         {Corner(x, y), Corner(x + size, y), Corner(x + size, y + size), Corner(x, y + size)})
        p->fnAppendNode(n);
    p->bClosed = 1;
    return p;
}

// Makes the fnClearRaster overloads of CzGraphics callable from a test, including the one that
// takes plane bits.
struct Probe : CzGraphics {
    using CzGraphics::fnClearRaster;
};

// Every plane of the raster present.
void FillRaster(CzGraphics& g) {
    // The planes are only 2 x 2 because FreedBits looks at whether a plane exists, not at its
    // pixels. Clearing first gives the same starting point whatever the object held before.
    CzRaster& r = *g.fnGetRaster();
    r.fnClearRaster();
    for (CBuf* b : {&r.m_bufImage, &r.m_bufShadow})
        b->bufAllocCore(24, 2, 2, 0, nullptr, nullptr, 0);
    for (CBuf* b : {&r.m_bufImageMask, &r.m_bufTransMask, &r.m_bufShadowMask, &r.m_bufLineIndex,
                    &r.m_bufLineMask, &r.m_bufFillMask})
        b->bufAllocCore(8, 2, 2, 0, nullptr, nullptr, 0);
}

// The RASTER_* bits of the planes that are gone.
int FreedBits(CzGraphics& g) {
    // A plane counts as freed when its handle is null, so a new object reports every bit until
    // FillRaster has run.
    CzRaster& r = *g.fnGetRaster();
    const struct {
        int bit;
        const CBuf* buf;
    } planes[] = {{0x1, &r.m_bufImage},       {0x2, &r.m_bufImageMask},   {0x4, &r.m_bufTransMask},
                  {0x10, &r.m_bufShadow},     {0x20, &r.m_bufShadowMask}, {0x100, &r.m_bufFillMask},
                  {0x200, &r.m_bufLineIndex}, {0x400, &r.m_bufLineMask}};
    int bits = 0;
    for (const auto& p : planes)
        if (!static_cast<HBUF32>(*p.buf))
            bits |= p.bit;
    return bits;
}

// All the bits of the table in FreedBits: 0x7 for the image, its mask and the transparency plane,
// 0x30 for the two shadow planes and 0x700 for the fill and line planes.
constexpr int kAll = 0x737;

CzStyle Filled(COLORREF colour) {
    CzStyle s;
    s.m_FillColor.m_nType = 1;
    s.m_FillColor.m_PureColor = colour;
    return s;
}

// Takes the style by value and returns it, so the helpers nest, as in
// WithShadow(WithLine(Filled(c), 2.0), 1), and the argument stays unchanged.
CzStyle WithLine(CzStyle s, double width) {
    s.m_LineColor.m_nType = 1;
    s.m_dLineWidth = width;
    return s;
}

CzStyle WithShadow(CzStyle s, int type) {
    s.m_ShadowStyle.m_nType = type;
    return s;
}

// Each case sets one style, fills every plane, sets a second style and compares the planes that
// are gone with the expected bits. A bit too few would leave a stale plane in use; a bit too many
// would cost a needless rebuild.
TEST(CzGraphics, SetStyleFreesWhatTheChangeMakesStale) {
    struct Case {
        const char* name;
        CzStyle before, after;
        int parts;
        int freed;
    };
    std::vector<Case> cases;
    cases.push_back({"equal", Filled(0xFF), Filled(0xFF), STYLE_ALL, 0});
    cases.push_back({"fill colour", Filled(0xFF), Filled(0xFF00), STYLE_ALL, 0x3});
    // Turning the fill on frees the image planes (0x3) and the fill mask (0x100). Under a drop
    // shadow the shadow planes (0x30) go too, while under an extrusion they stay, which makes
    // 0x133 against 0x103.
    cases.push_back(
        {"fill on, drop shadow", WithShadow(CzStyle(), 1), WithShadow(Filled(0xFF), 1), STYLE_ALL, 0x133});
    cases.push_back(
        {"fill on, extrusion", WithShadow(CzStyle(), 3), WithShadow(Filled(0xFF), 3), STYLE_ALL, 0x103});
    // Both cases add an extrusion to a line and differ only in its width. At 0.6 the fill and line
    // planes (0x700) are freed as well, at 2.0 they are kept.
    cases.push_back({"extrusion under a thin line", WithLine(CzStyle(), 0.6),
                     WithShadow(WithLine(CzStyle(), 0.6), 3), STYLE_ALL, 0x37 | 0x700});
    cases.push_back({"extrusion under a wide line", WithLine(CzStyle(), 2.0),
                     WithShadow(WithLine(CzStyle(), 2.0), 3), STYLE_ALL, 0x37});
    {
        CzStyle eo = Filled(0xFF);
        eo.m_bEvenOdd = 1;
        // The fill rule matters only where there is a fill: with one, the fill mask, shadow and
        // image planes go; without one, nothing does.
        cases.push_back({"fill rule", Filled(0xFF), eo, STYLE_ALL, 0x133});
        CzStyle noFill;
        CzStyle noFillEo = noFill;
        noFillEo.m_bEvenOdd = 1;
        cases.push_back({"fill rule without a fill", noFill, noFillEo, STYLE_ALL, 0});
    }
    {
        CzStyle palette = WithLine(CzStyle(), 2.0);
        palette.m_LineColor.m_nType = 4;
        // Another kind of line colour also frees the line index and line mask (0x600), whereas a
        // new pure colour of the same kind, two cases on, frees just the image and its mask.
        cases.push_back({"line kind", WithLine(CzStyle(), 2.0), palette, STYLE_ALL, 0x603});
        CzStyle red = WithLine(CzStyle(), 2.0);
        red.m_LineColor.m_PureColor = 0xFF;
        cases.push_back({"line colour", WithLine(CzStyle(), 2.0), red, STYLE_ALL, 0x3});
        cases.push_back({"line width", WithLine(CzStyle(), 2.0), WithLine(CzStyle(), 3.0), STYLE_ALL, kAll});
        cases.push_back({"line on", CzStyle(), WithLine(CzStyle(), 1.0), STYLE_ALL, kAll});
        // The width changes while neither style has a line, so the line planes (0x600) survive and
        // the freed bits are those of turning the fill on: 0x103 | 0x30 = 0x133.
        cases.push_back({"width of no line", CzStyle(),
                         [] {
                             CzStyle s;
                             s.m_dLineWidth = 5.0;
                             s.m_FillColor.m_nType = 1;
                             return s;
                         }(),
                         STYLE_ALL, 0x103 | 0x30});
    }
    {
        CzStyle t;
        t.m_Trans.m_nPercent = 30;
        cases.push_back({"transparency", CzStyle(), t, STYLE_ALL, 0x4});
        CzStyle soft;
        soft.m_nSoftEdge = 10;
        cases.push_back({"soft edge", CzStyle(), soft, STYLE_ALL, kAll});
    }
    {
        // Here b is reset to a before each case, so that the two styles differ in a single shadow
        // field. Transparency frees nothing, the colour frees the shadow image alone (0x10) and
        // the soft edge also frees its mask (0x30).
        CzStyle a = WithShadow(Filled(0xFF), 1), b = a;
        b.m_ShadowStyle.m_DropShadow.m_nTransparency = 40;
        cases.push_back({"drop transparency", a, b, STYLE_ALL, 0});
        b = a;
        b.m_ShadowStyle.m_DropShadow.m_Color = 0xFF;
        cases.push_back({"drop colour", a, b, STYLE_ALL, 0x10});
        b = a;
        b.m_ShadowStyle.m_DropShadow.m_nSoftEdge = 5;
        cases.push_back({"drop soft edge", a, b, STYLE_ALL, 0x30});
        CzStyle g = WithShadow(Filled(0xFF), 2), h = g;
        h.m_ShadowStyle.m_GlowShadow.m_dIntensity = 3.0;
        cases.push_back({"glow reach", g, h, STYLE_ALL, 0x30});
        h = g;
        h.m_ShadowStyle.m_GlowShadow.m_Color = 0xFF;
        cases.push_back({"glow colour", g, h, STYLE_ALL, 0x10});
        // Extrusion settings act on the image planes rather than the shadow planes: the offset
        // frees 0x7 and the colour 0x3, with 0x30 kept in both.
        CzStyle e = WithShadow(Filled(0xFF), 3), f = e;
        f.m_ShadowStyle.m_ExtrudeShadow.m_dOffsetX = 2.0;
        cases.push_back({"extrude offset", e, f, STYLE_ALL, 0x7});
        f = e;
        f.m_ShadowStyle.m_ExtrudeShadow.m_Color.m_PureColor = 0xFF;
        cases.push_back({"extrude colour", e, f, STYLE_ALL, 0x3});
    }
    // Partial copies.
    cases.push_back({"attributes, width under a line", WithLine(CzStyle(), 2.0), WithLine(CzStyle(), 3.0),
                     STYLE_ATTRIBUTES, kAll});
    // The old style has a line and the new one has none, and both parts are copied at once; the
    // vanished line must still free everything.
    cases.push_back({"attributes, width with the new line gone", WithLine(CzStyle(), 2.0),
                     [] {
                         CzStyle s;
                         s.m_dLineWidth = 3.0;
                         return s;
                     }(),
                     STYLE_ATTRIBUTES | STYLE_LINE, kAll});
    cases.push_back({"line part, line removed", WithLine(CzStyle(), 2.0), CzStyle(), STYLE_LINE, kAll});
    cases.push_back({"fill part", Filled(0xFF), Filled(0xFF00), STYLE_FILL, 0x3});
    // Only the fill is copied, so the object keeps its own extrusion although the new style has no
    // shadow. The result is therefore 0x103, as for turning the fill on under an extrusion with
    // STYLE_ALL.
    cases.push_back(
        {"fill part, fill on under an extrusion", WithShadow(CzStyle(), 3), Filled(0xFF), STYLE_FILL, 0x103});
    cases.push_back(
        {"fill part ignores the shadow", Filled(0xFF), WithShadow(Filled(0xFF), 2), STYLE_FILL, 0});
    cases.push_back({"shadow part", Filled(0xFF), WithShadow(Filled(0xFF), 2), STYLE_SHADOW, 0x30});
    {
        CzStyle t = Filled(0xFF);
        t.m_Trans.m_nType = 1;
        cases.push_back({"attributes, gradient transparency", Filled(0xFF), t, STYLE_ATTRIBUTES, 0x4});
    }

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CzGraphics g;
        g.fnSetStyle(&c.before, STYLE_ALL);
        // The planes are filled after the first style is set, so the bits counted below come from
        // the second call alone.
        FillRaster(g);
        g.m_bPaintRectStale = 0;
        g.fnSetStyle(&c.after, c.parts);
        EXPECT_EQ(FreedBits(g), c.freed);
        // The paint rectangle goes stale in every case, even where the style is equal and no plane
        // is freed.
        EXPECT_EQ(g.m_bPaintRectStale, 1);
    }
}

// Moving a drop shadow shifts the stored raster offset by the same amount and keeps all planes. A
// glow has no position to shift, so its move changes the intensity and frees the shadow planes.
TEST(CzGraphics, DropShadowMovesWithoutRebuilding) {
    CzGraphics g;
    const CzStyle s = WithShadow(Filled(0xFF), 1);
    g.fnSetStyle(&s, STYLE_ALL);
    FillRaster(g);
    // Set apart from the style's own offset on purpose: a move by (5, -2) must give (1 + 5, 1 - 2)
    // = (6, -1), while copying the style's offset would give (5, -2).
    g.fnGetRaster()->m_ptShadowOffset = CPointd(1.0, 1.0);
    g.fnMoveShadow(CPointd(5.0, -2.0));
    EXPECT_EQ(FreedBits(g), 0);
    EXPECT_EQ(g.fnGetRaster()->m_ptShadowOffset, CPointd(6.0, -1.0));
    EXPECT_EQ(g.fnGetShadowStyle()->m_DropShadow.m_dOffsetX, 5.0);
    EXPECT_EQ(g.fnGetShadowStyle()->m_DropShadow.m_dOffsetY, -2.0);
    // A whole new style that only moves the drop shadow does the same.
    CzStyle moved = *g.fnGetStyle();
    // The style offset goes from 5 to 6.5 and the raster offset from 6 to 7.5: the difference
    // between the styles is applied, not the new value.
    moved.m_ShadowStyle.m_DropShadow.m_dOffsetX += 1.5;
    g.fnSetStyle(&moved, STYLE_ALL);
    EXPECT_EQ(FreedBits(g), 0);
    EXPECT_EQ(g.fnGetRaster()->m_ptShadowOffset, CPointd(7.5, -1.0));
    // Too small a move is none; a glow grows by the x part.
    g.fnMoveShadow(CPointd(0.0000005, 0.0));
    EXPECT_EQ(g.fnGetShadowStyle()->m_DropShadow.m_dOffsetX, 6.5);
    const CzStyle glow = WithShadow(Filled(0xFF), 2);
    g.fnSetStyle(&glow, STYLE_ALL);
    FillRaster(g);
    // Only the x part, 2, reaches the intensity; the 9 in y is ignored.
    g.fnMoveShadow(CPointd(2.0, 9.0));
    EXPECT_EQ(g.fnGetShadowStyle()->m_GlowShadow.m_dIntensity, 2.0);
    EXPECT_EQ(FreedBits(g), 0x30);
    EXPECT_EQ(g.fnHaveShadow(), 1);
}

// The line width is scaled by the smaller of the two factors: 3.0 at (2, 3) becomes 6.0, and at
// (3, 0.25) it becomes 0.75. A smaller factor of 1.0000001 counts as no change, so the width stays
// exactly 3.0 and the raster is kept.
TEST(CzGraphics, RemapOnResize) {
    struct Case {
        double sx, sy, expectedWidth;
        bool cleared;
    } cases[] = {
        {2.0, 3.0, 6.0, true}, {0.5, 0.8, 1.5, true}, {1.0000001, 5.0, 3.0, false}, {3.0, 0.25, 0.75, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sx);
        CzGraphics g;
        const CzStyle s = WithLine(CzStyle(), 3.0);
        g.fnSetStyle(&s, STYLE_ALL);
        FillRaster(g);
        EXPECT_EQ(g.fnRenderingRemap(c.sx, c.sy, 0), 1);
        EXPECT_DOUBLE_EQ(g.fnGetStyle()->m_dLineWidth, c.expectedWidth);
        EXPECT_EQ(FreedBits(g), c.cleared ? kAll : 0);
    }
    // Resizing scales the paths about the document origin, then the style.
    CzGraphics g;
    // The square from 10 to 20 doubles to 20 to 40 and the width goes from 3 to 6. Resizing by 1
    // afterwards must succeed and leave the width at 6.
    g.fnAddPath(Square(10, 10, 10));
    const CzStyle s = WithLine(CzStyle(), 3.0);
    g.fnSetStyle(&s, STYLE_ALL);
    ASSERT_EQ(g.fnRenderingResize(2.0, 2.0, 1), 1);
    const CRectd rc = g.fnGetBoundingRect();
    EXPECT_DOUBLE_EQ(rc.left, 20.0);
    EXPECT_DOUBLE_EQ(rc.right, 40.0);
    EXPECT_DOUBLE_EQ(g.fnGetStyle()->m_dLineWidth, 6.0);
    EXPECT_EQ(g.fnRenderingResize(1.0, 1.0, 1), 1);
    EXPECT_DOUBLE_EQ(g.fnGetStyle()->m_dLineWidth, 6.0);
}

// Objects a and b hold separate path objects with equal nodes, so keeping the raster shows that
// paths are compared by value. Copying c, which has the same style but a shifted square, frees
// every plane.
TEST(CzGraphics, CopyKeepsTheRasterOfEqualPaths) {
    CzGraphics a, b;
    a.fnAddPath(Square(0, 0, 10));
    b.fnAddPath(Square(0, 0, 10));
    const CzStyle s = Filled(0xFF);
    a.fnSetStyle(&s, STYLE_ALL);
    b.fnSetStyle(&s, STYLE_ALL);
    FillRaster(a);
    EXPECT_EQ(a.fnCopyGraphics(&b), 1);
    EXPECT_EQ(FreedBits(a), 0);
    CzGraphics c;
    c.fnAddPath(Square(5, 5, 10));
    c.fnSetStyle(&s, STYLE_ALL);
    EXPECT_EQ(a.fnCopyGraphics(&c), 1);
    EXPECT_EQ(FreedBits(a), kAll);
    EXPECT_TRUE(static_cast<CzPaths&>(a) == static_cast<CzPaths&>(c));
    // The nodes are equal but the path objects differ, so each object keeps paths of its own.
    EXPECT_NE(a.fnGetPath(0), c.fnGetPath(0));
}

TEST(CzGraphics, MovesKeepTheRasterAndShiftAValidPaintRect) {
    CzGraphics g;
    g.fnAddPath(Square(0, 0, 10));
    FillRaster(g);
    // Set by hand one unit wider than the square on each side, to tell a shifted rectangle from
    // one recomputed from the paths.
    g.m_rcPaintRect = CRectd(-1, -1, 11, 11);
    g.m_bPaintRectStale = 0;
    g.fnMove(CPointd(5, 2));
    EXPECT_EQ(g.m_rcPaintRect, CRectd(4, 1, 16, 13));
    EXPECT_EQ(g.fnGetBoundingRect(), CRectd(5, 2, 15, 12));
    // ALIGN_CENTER applies to x and ALIGN_MIN to y. The bounds are (5, 2) to (15, 12), so the
    // centre 10 moves by 90 and the top 2 by 98; the paint rectangle moves from (4, 1) to (94,
    // 99).
    const CPointd offset = g.fnMoveTo(CPointd(100, 100), ALIGN_CENTER, ALIGN_MIN);
    EXPECT_EQ(offset, CPointd(90, 98));
    EXPECT_EQ(g.m_rcPaintRect, CRectd(94, 99, 106, 111));
    EXPECT_EQ(FreedBits(g), 0);
    // A stale rectangle is left for recomputation.
    g.fnInvalidateRasterPaintRect();
    g.fnMove(CPointd(1, 1));
    EXPECT_EQ(g.m_rcPaintRect, CRectd(94, 99, 106, 111));
}

// Given bits, fnClearRaster frees just those planes; without an argument it frees all of them.
// Either way the paint rectangle becomes stale.
TEST(CzGraphics, ClearBitsAndNullStyle) {
    Probe g;
    FillRaster(g);
    g.m_bPaintRectStale = 0;
    g.fnClearRaster(0x4 | 0x200);
    EXPECT_EQ(FreedBits(g), 0x204);
    EXPECT_EQ(g.m_bPaintRectStale, 1);
    g.fnClearRaster();
    EXPECT_EQ(FreedBits(g), kAll);
    bool thrown = false;
    try {
        g.fnSetStyle(nullptr, STYLE_ALL);
    } catch (CMemoryException* e) {
        // MFC exceptions are caught by pointer and released with Delete(), not with the delete
        // operator.
        e->Delete();
        thrown = true;
    }
    EXPECT_TRUE(thrown);
    CzGraphics::fnSetQuality(1);
    EXPECT_EQ(CzGraphics::fnGetQuality(), 1);
    // The quality is static and shared by all objects, so it is set to 0 again for the tests that
    // run after this one.
    CzGraphics::fnSetQuality(0);
}

// Stores an object, checks that the record ends with the raw bytes of the style, and loads it into
// an object with a full raster. The planes are not part of the comparison: loading must drop them,
// since they belong to the old contents.
TEST(CzGraphics, ArchiveRoundTripLeavesTheRasterEmpty) {
    CzGraphics g;
    g.fnAddPath(Square(1, 2, 3));
    CzStyle s = WithShadow(WithLine(Filled(0x123456), 2.5), 1);
    s.m_ShadowStyle.m_DropShadow.m_dOffsetX = 4.0;
    g.fnSetStyle(&s, STYLE_ALL);
    CMemFile file;
    {
        // The inner block ends the archive's life, which flushes its buffer into the file before
        // the length is read.
        CArchive ar(&file, CArchive::store);
        ar << g;
    }
    // The path list's record, then the raw style record at the end.
    const ULONGLONG length = file.GetLength();
    ASSERT_GT(length, sizeof(CzStyle));
    std::vector<BYTE> bytes(static_cast<size_t>(length));
    file.SeekToBegin();
    file.Read(bytes.data(), static_cast<UINT>(bytes.size()));
    EXPECT_EQ(std::memcmp(bytes.data() + bytes.size() - sizeof(CzStyle), g.fnGetStyle(), sizeof(CzStyle)), 0);

    CzGraphics back;
    FillRaster(back);
    back.m_bPaintRectStale = 0;
    file.SeekToBegin();
    {
        CArchive ar(&file, CArchive::load);
        ar >> back;
    }
    EXPECT_EQ(FreedBits(back), kAll);
    EXPECT_EQ(back.m_bPaintRectStale, 1);
    EXPECT_TRUE(*back.fnGetStyle() == *g.fnGetStyle());
    EXPECT_TRUE(static_cast<CzPaths&>(back) == static_cast<CzPaths&>(g));

    // A record cut short in the style raises the archive's exception.
    CMemFile shortFile;
    // One byte short, so the path list still reads in full and the end of file is met inside the
    // style record.
    shortFile.Write(bytes.data(), static_cast<UINT>(bytes.size() - 1));
    shortFile.SeekToBegin();
    CzGraphics cut;
    bool thrown = false;
    try {
        CArchive ar(&shortFile, CArchive::load);
        ar >> cut;
    } catch (CArchiveException* e) {
        thrown = e->m_cause == CArchiveException::endOfFile;
        e->Delete();
    }
    EXPECT_TRUE(thrown);
}

// Compares the raw records, padding included, where operator== may be satisfied with less.
bool SameBytes(const CzStyle& a, const CzStyle& b) {
    return std::memcmp(&a, &b, sizeof(CzStyle)) == 0;
}

// A copy shares the style record of its source until one of them changes
// it; the change leaves the other as it was and gives the result it gives
// an object that shares nothing. Changes that alter no byte keep sharing,
// and the last holder is left holding the record alone.
TEST(CzGraphics, CopiesShareTheStyleUntilOneChangesIt) {
    CzStyle original = WithShadow(WithLine(Filled(0x123456), 2.0), 1);
    original.m_ShadowStyle.m_DropShadow.m_dOffsetX = 4.0;
    CzGraphics other;
    const CzStyle otherStyle = WithLine(Filled(0xFF), 5.0);
    other.fnSetStyle(&otherStyle, STYLE_ALL);
    // The record of an object with another style, so that loading it into a sharing copy has to
    // change that copy's style.
    const mfctest::Bytes record = mfctest::Store([&](CArchive& ar) { ar << other; });
    const mfctest::Bytes cut(record.begin(), record.end() - 100);
    const struct {
        const char* what;
        std::function<void(CzGraphics&)> change;
        bool unshares;
    } cases[] = {
        {"the whole style", [&](CzGraphics& g) { g.fnSetStyle(&otherStyle, STYLE_ALL); }, true},
        {"the fill alone", [&](CzGraphics& g) { g.fnSetStyle(&otherStyle, STYLE_FILL); }, true},
        {"attributes and shadow",
         [&](CzGraphics& g) { g.fnSetStyle(&otherStyle, STYLE_ATTRIBUTES | STYLE_SHADOW); }, true},
        {"the same style again", [&](CzGraphics& g) { g.fnSetStyle(&original, STYLE_ALL); }, false},
        {"its own line part", [](CzGraphics& g) { g.fnSetStyle(g.fnGetStyle(), STYLE_LINE); }, false},
        {"the fill of an equal style", [&](CzGraphics& g) { g.fnSetStyle(&original, STYLE_FILL); }, false},
        {"a remap", [](CzGraphics& g) { g.fnRemapStyle(2.0, 0); }, true},
        {"a shadow move", [](CzGraphics& g) { g.fnMoveShadow(CPointd(3, 4)); }, true},
        {"an assignment", [&](CzGraphics& g) { g.m_Style = otherStyle; }, true},
        {"a record read", [&](CzGraphics& g) { mfctest::Load(record, [&](CArchive& ar) { ar >> g; }); },
         true},
        {"a record cut short",
         [&](CzGraphics& g) {
             EXPECT_EQ(mfctest::LoadCause(cut, [&](CArchive& ar) { ar >> g; }), CArchiveException::endOfFile);
         },
         true},
    };
    for (const auto& c : cases) {
        // The change runs on b, which shares the record of a, and on alone, which has the same
        // style in a record of its own. The two results must match byte for byte, and a must keep
        // the original.
        SCOPED_TRACE(c.what);
        CzGraphics a;
        a.fnAddPath(Square(0, 0, 10));
        a.fnSetStyle(&original, STYLE_ALL);
        auto b = std::make_unique<CzGraphics>();
        ASSERT_EQ(b->fnCopyGraphics(&a), 1);
        EXPECT_TRUE(b->m_Style.fnShares(a.m_Style));
        CzGraphics alone;
        alone.fnSetStyle(&original, STYLE_ALL);
        c.change(alone);

        c.change(*b);
        EXPECT_TRUE(SameBytes(*a.fnGetStyle(), original));
        EXPECT_TRUE(SameBytes(*b->fnGetStyle(), *alone.fnGetStyle()));
        // Cases that write back equal bytes must leave the record shared; the others must give b
        // its own, even when the load fails part way.
        EXPECT_EQ(b->m_Style.fnShares(a.m_Style), !c.unshares);
        // With b gone, a must be the sole holder in every case, whether b had let go of the record
        // earlier or only now.
        b.reset();
        EXPECT_FALSE(a.m_Style.fnIsShared());
        EXPECT_TRUE(SameBytes(*a.fnGetStyle(), original));
    }
}

// Gives two objects with the same start style the same next style, one through fnSetStyle and one
// through fnShareStyle. Both must lose the same planes, and the second must end up on the source's
// record, even when the new style equals the old.
TEST(CzGraphics, SharingAStyleFreesWhatSettingItWould) {
    const CzStyle start = WithLine(Filled(0x10), 2.0);
    for (const CzStyle& next : {start, Filled(0x10), WithLine(Filled(0x20), 2.0), WithLine(Filled(0x10), 3.0),
                                WithShadow(start, 2)}) {
        CzGraphics set, shared;
        for (CzGraphics* g : {&set, &shared}) {
            g->fnSetStyle(&start, STYLE_ALL);
            FillRaster(*g);
        }
        set.fnSetStyle(&next, STYLE_ALL);
        const CzStyleRef source(next);
        shared.fnShareStyle(source);
        EXPECT_EQ(FreedBits(shared), FreedBits(set));
        EXPECT_TRUE(shared.m_Style.fnShares(source));
    }
}

// New objects hold the default record without storage of their own.
TEST(CzGraphics, NewObjectsShareTheDefaultStyle) {
    CzGraphics a, b;
    EXPECT_TRUE(a.m_Style.fnShares(b.m_Style));
    EXPECT_TRUE(SameBytes(*a.fnGetStyle(), CzStyle()));
    const CzStyle plain;
    // Setting a style equal to the default changes no byte, so both objects stay on the common
    // record. The fill set next differs, so a gets its own record and b keeps the default.
    a.fnSetStyle(&plain, STYLE_ALL);
    EXPECT_TRUE(a.m_Style.fnShares(b.m_Style));
    const CzStyle filled = Filled(0x40);
    a.fnSetStyle(&filled, STYLE_FILL);
    EXPECT_FALSE(a.m_Style.fnShares(b.m_Style));
    EXPECT_TRUE(SameBytes(*b.fnGetStyle(), CzStyle()));
    EXPECT_EQ(a.fnGetStyle()->m_FillColor.m_nType, 1);
}

} // namespace
