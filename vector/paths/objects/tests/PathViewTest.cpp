// The path drawer on a headless window: mappings, exclusive-or drawing that
// undoes itself, repaint requests of other raster operations, long
// segments, node and control handles, clip regions and selection.

#include <cmath>
#include <functional>
#include <limits>
#include <memory>

#include "vector/paths/objects/tests/InteractiveSupport.h"

namespace {

using itest::Canvas;
using itest::Host;
using itest::kH;
using itest::kW;
using itest::Smooth;
using itest::ZoomHost;
using pathtest::Fill;
using pathtest::Line;
using pathtest::RaisesMemory;

// A closed curved path well inside the canvas.
void Curvy(CzPath& path) {
    // Each Smooth call gives a node, then the offsets of its previous and next controls: node 0 at
    // (40, 40) with (-10, 15) and (20, -15) has its controls at (30, 55) and (60, 25). The repaint
    // rectangles expected further down are worked out from these numbers, so moving a node means
    // recomputing them.
    Fill(path,
         {Smooth(40, 40, -10, 15, 20, -15), Smooth(150, 50, -20, -20, 10, 30),
          Smooth(120, 120, 25, 5, -30, 0), Line(50, 110)},
         true);
}

TEST(PathViewMapping, BaseAndZoomedMappingsRoundAndInvert) {
    Canvas canvas;
    Host base(&canvas.wnd);
    struct PointCase {
        double x, y;
        int cx, cy;
    };
    // Halves round away from zero: -0.5 becomes -1, 2.5 becomes 3 and -2.5 becomes -3. Values
    // beyond the int range stop at its limits, and a value that is not a number becomes 0.
    const PointCase points[] = {{-0.5, 2.5, -1, 3},
                                {0.49, -0.49, 0, 0},
                                {-2.5, 1e300, -3, std::numeric_limits<int>::max()},
                                {-1e300, std::nan(""), std::numeric_limits<int>::min(), 0}};
    for (const PointCase& c : points) {
        const CPoint p = base.fnToClient(CPointd(c.x, c.y));
        EXPECT_EQ(p.x, c.cx) << c.x;
        EXPECT_EQ(p.y, c.cy) << c.y;
    }
    struct RectCase {
        CRectd doc;
        CRect client;
    };
    // Both corners are rounded like points, then right and bottom grow by one because a client
    // rectangle leaves out its last row and column. In the last case 9.4 rounds to 9 and gives 10,
    // and 3.5 rounds to 4 and gives 5. An empty rectangle becomes the single pixel at its left top
    // corner.
    const RectCase rects[] = {
        {CRectd(0, 0, 0, 0), CRect(0, 0, 1, 1)}, // a point counts as empty
        {CRectd(5, 5, 2, 8), CRect(5, 5, 6, 6)}, // inverted: empty
        {CRectd(1, 2, 1, 6), CRect(1, 2, 2, 7)}, // zero width, some height: not empty
        {CRectd(-0.5, 0.5, 9.4, 3.5), CRect(-1, 1, 10, 5)},
    };
    for (const RectCase& c : rects)
        EXPECT_EQ(base.fnToClient(c.doc), c.client) << c.doc.left << "," << c.doc.top;
    // The way back takes off the extra pixel, so one client pixel is a document rectangle without
    // extent.
    const CRectd back = base.fnToDoc(CRect(0, 0, 1, 1));
    EXPECT_EQ(back, CRectd(0, 0, 0, 0));

    // The point is the document position shown at the client origin. With zoom 2, x = 10 gives (10
    // - 5) * 2 = 10 and y = 20 gives (20 - 7) * 2 = 26, while the right edge 30.5 gives 51 and one
    // more pixel. Half units fall on whole pixels here, which is why the round trips below can be
    // compared exactly.
    ZoomHost zoom(&canvas.wnd, 2.0, CPointd(5, 7));
    const CRectd doc(10, 20, 30.5, 45);
    EXPECT_EQ(zoom.fnToClient(doc), CRect(10, 26, 52, 77));
    EXPECT_EQ(zoom.fnToDoc(zoom.fnToClient(doc)), doc);
    EXPECT_EQ(zoom.fnToDoc(zoom.fnToClient(CPointd(8.5, -3))), CPointd(8.5, -3));
}

// Each drawing, made and then cleared with the default exclusive-or
// settings, changes the canvas and leaves it as it was.
TEST(PathViewXor, EveryDrawingUndoesItself) {
    struct Case {
        const char* name;
        std::function<void(Host&, CDC*, CzPaths&)> draw, clear;
    };
    const auto path0 = [](CzPaths& paths) { return paths.fnGetPath(0); };
    const Case cases[] = {
        {"outline", [&](Host& h, CDC* dc, CzPaths& p) { h.fnDrawPath(dc, path0(p), FALSE); },
         [&](Host& h, CDC* dc, CzPaths& p) { h.fnClearPath(dc, path0(p), FALSE); }},
        {"outline off the handles", [&](Host& h, CDC* dc, CzPaths& p) { h.fnDrawPath(dc, path0(p), TRUE); },
         [&](Host& h, CDC* dc, CzPaths& p) { h.fnClearPath(dc, path0(p), TRUE); }},
        {"segment", [&](Host& h, CDC* dc, CzPaths& p) { h.fnDrawSegment(dc, &p, 0, 0, 1, FALSE); },
         [&](Host& h, CDC* dc, CzPaths& p) { h.fnClearSegment(dc, &p, 0, 0, 1, FALSE); }},
        {"closing segment off the handles",
         [&](Host& h, CDC* dc, CzPaths& p) { h.fnDrawSegment(dc, path0(p), 3, 0, TRUE); },
         [&](Host& h, CDC* dc, CzPaths& p) { h.fnClearSegment(dc, path0(p), 3, 0, TRUE); }},
        {"list with a path outside the clip",
         [&](Host& h, CDC* dc, CzPaths& p) {
             // The clip rectangle stays set on the host, so the matching clear works within the
             // same limits. The second path, at (300, 300), lies outside it.
             h.fnSetClipRect(CRect(20, 20, 170, 140));
             h.fnDrawPaths(dc, &p, TRUE);
         },
         [&](Host& h, CDC* dc, CzPaths& p) { h.fnClearPaths(dc, &p, TRUE); }},
        {"moving node handle",
         [&](Host& h, CDC* dc, CzPaths& p) { h.fnDrawMovingNode(dc, path0(p)->fnGetNode(0)); },
         [&](Host& h, CDC* dc, CzPaths& p) { h.fnClearMovingNode(dc, path0(p)->fnGetNode(0)); }},
        {"control handles and lines",
         [&](Host& h, CDC* dc, CzPaths& p) { EXPECT_EQ(h.fnDrawCtl(dc, path0(p)->fnGetNode(0), 6), 6); },
         [&](Host& h, CDC* dc, CzPaths& p) { EXPECT_EQ(h.fnClearCtl(dc, path0(p)->fnGetNode(0), 6), 6); }},
        {"standard control handles",
         [&](Host& h, CDC* dc, CzPaths& p) {
             // This call gets no device context and changes just the selection in the path. The
             // pixels that the test compares come from fnDrawStdCtl.
             path0(p)->fnSelectNode(0, FALSE);
             h.fnDrawStdCtl(dc, &p);
         },
         [&](Host& h, CDC* dc, CzPaths& p) { h.fnClearPathCtls(dc, &p); }},
    };
    for (const Case& c : cases) {
        // Each case runs on a fresh canvas and host for both mappings, so a clip rectangle or a
        // selection left by one case cannot reach the next.
        for (bool bZoomed : {false, true}) {
            Canvas canvas;
            std::unique_ptr<Host> host = bZoomed
                                             ? std::make_unique<ZoomHost>(&canvas.wnd, 2.0, CPointd(20, 20))
                                             : std::make_unique<Host>(&canvas.wnd);
            CzPaths paths;
            paths.fnAddPath(new CzPath);
            Curvy(*paths.fnGetPath(0));
            paths.fnAddPath(pathtest::NewPath({Line(300, 300), Line(350, 320)}));
            const std::vector<uint32_t> before = canvas.Pixels();
            c.draw(*host, &canvas.dc, paths);
            // Without this check a draw and clear pair that both do nothing would pass the
            // comparison below.
            EXPECT_GT(canvas.Changed(), 0) << c.name << (bZoomed ? " zoomed" : "");
            c.clear(*host, &canvas.dc, paths);
            EXPECT_EQ(canvas.Pixels(), before) << c.name << (bZoomed ? " zoomed" : "");
            // Drawing the same pixels again with exclusive-or restores them, so the host has
            // nothing to repaint.
            EXPECT_TRUE(host->queued.empty()) << c.name;
        }
    }
}

TEST(PathViewXor, DegenerateAndDamagedPathsDrawWhatCanBeDrawn) {
    Canvas canvas;
    Host host(&canvas.wnd);
    CzPath loop, empty, far, broken;
    // The controls lie at (140, 110) and (140, 30), so the curve leaves the node to the upper
    // right and comes back from the lower right. With both controls on the node there would be no
    // loop to see.
    Fill(loop, {Smooth(100, 70, 40, 40, 40, -40)}, true);
    host.fnDrawPath(&canvas.dc, &loop, FALSE);
    const int nLoop = canvas.Changed();
    EXPECT_GT(nLoop, 20) << "a closed path of one node draws its segment to itself";
    host.fnClearPath(&canvas.dc, &loop, FALSE);
    EXPECT_EQ(canvas.Changed(), 0);

    host.fnDrawPath(&canvas.dc, &empty, TRUE);
    host.fnDrawPath(&canvas.dc, &empty, FALSE);
    EXPECT_EQ(canvas.Changed(), 0) << "an empty path draws nothing";

    // A node at 1e300: the visible parts of its segments, cut to the window.
    Fill(far, {Line(20, 40), Line(1e300, 40), Line(20, 100)}, false);
    host.fnDrawPath(&canvas.dc, &far, FALSE);
    EXPECT_FALSE(canvas.IsPattern(100, 40)) << "the visible part of the segment towards the far node";
    // Rows 0 to 40 hold the first segment, which runs along row 40 from x = 20 to the window's
    // right edge. The second one is practically level at row 100 within the window and does not
    // add to this count. The limit kW - 25 leaves a few pixels of slack at the ends.
    const CRect upper(0, 0, kW, 41);
    const int nVisible = canvas.Changed();
    EXPECT_GE(canvas.Changed(&upper), kW - 25);
    host.fnDrawMovingNode(&canvas.dc, far.fnGetNode(1));
    EXPECT_EQ(canvas.Changed(), nVisible) << "the far node's handle lies outside";
    host.fnClearPath(&canvas.dc, &far, FALSE);
    EXPECT_EQ(canvas.Changed(), 0);

    // A node that is not a number: its segments and handle are skipped.
    Fill(broken, {Line(20, 20), Line(80, 20), Line(std::nan(""), 50), Line(80, 120)}, false);
    // The nodes on either side of the broken one are (80, 20) and (80, 120). Pixel (80, 70) lies
    // halfway between them, so finding it untouched shows that they are not joined across the gap.
    host.fnDrawPath(&canvas.dc, &broken, TRUE);
    host.fnDrawPathNodes(&canvas.dc, &broken, TRUE);
    EXPECT_FALSE(canvas.IsPattern(50, 20)) << "the finite segment is drawn";
    EXPECT_TRUE(canvas.IsPattern(80, 70));
}

TEST(PathViewCopyPen, ClearingAsksTheHostToRepaintWhatWasDrawn) {
    Canvas canvas;
    Host host(&canvas.wnd);
    // A copying pen overwrites what was there, so drawing again cannot bring it back. Clearing
    // then has to hand the area to the host, and it does so from the path's geometry: nothing has
    // been drawn in this test before the first clear.
    host.fnGetLogDraw()->nRop2 = R2_COPYPEN;
    CzPath path;
    Curvy(path);
    host.fnClearPath(&canvas.dc, &path, FALSE);
    ASSERT_EQ(host.queued.size(), 1u);
    EXPECT_EQ(host.queued[0], host.fnToClient(path.fnGetBoundingRect()));
    // The request goes into the queue and is not carried out at once, unlike the repaint under a
    // node handle in fnDrawNode.
    EXPECT_EQ(host.immediate, 0);
    EXPECT_EQ(canvas.Changed(), 0);

    host.queued.clear();
    // The requested box must take in the controls as well as the nodes: x runs from 40 to 150 and
    // y from 25, the height of node 0's next control, to 50. The client rectangle adds one pixel
    // at the right and bottom.
    host.fnClearSegment(&canvas.dc, &path, 0, 1, FALSE);
    ASSERT_EQ(host.queued.size(), 1u);
    // Node 0 at (40, 40) with its next control at (60, 25), node 1 at
    // (150, 50) with its previous control at (130, 30).
    EXPECT_EQ(host.queued[0], CRect(40, 25, 151, 51));

    host.queued.clear();
    // The three points span x 30 to 60 and y 25 to 55. Inflating by 5 gives 25 to 65 and 20 to 60,
    // and the client rectangle ends one pixel later, at 66 and 61. The result 6 has one bit for
    // each of the two controls handled.
    EXPECT_EQ(host.fnClearCtl(&canvas.dc, path.fnGetNode(0), 6), 6);
    ASSERT_EQ(host.queued.size(), 1u);
    // The node, (30, 55) and (60, 25), inflated by the control size 5.
    EXPECT_EQ(host.queued[0], CRect(25, 20, 66, 61));

    // The same repaints within a clip rectangle.
    host.queued.clear();
    host.fnSetClipRect(CRect(0, 0, 50, 50));
    host.fnClearPath(&canvas.dc, &path, FALSE);
    ASSERT_EQ(host.queued.size(), 1u);
    EXPECT_EQ(host.queued[0],
              CRect(CPoint(host.fnToClient(path.fnGetBoundingRect()).TopLeft()), CPoint(50, 50)));
}

// A straight segment on row 70 whose client box is nWidth pixels wide,
// starting far left of the window.
void LongLine(CzPath& path, int nWidth) {
    // Both end pixels count towards the width, hence the - 1: for 20000 the line ends at -9900 +
    // 19999 = 10099, the end point used in the reference drawing below.
    Fill(path, {Line(-9900, 70), Line(-9900 + nWidth - 1, 70)}, false);
}

TEST(PathViewLongSegments, AreDrawnWholeUpTo20000PixelsAndCutBeyond) {
    {
        // The reference canvas gets the same line straight from GDI. Equal pixels mean that a line
        // of exactly 20000 pixels is drawn as if it had been passed on whole, without a cut that
        // shifts it.
        Canvas canvas, reference;
        Host host(&canvas.wnd);
        CzPath path;
        LongLine(path, 20000);
        host.fnDrawPath(&canvas.dc, &path, FALSE);
        CPen pen(PS_SOLID, 1, 0xC0C0C0);
        CPen* pOld = reference.dc.SelectObject(&pen);
        reference.dc.SetROP2(R2_XORPEN);
        // Nodes without controls act as curves whose control points sit on the end points, so each
        // end appears twice.
        const POINT pts[4] = {{-9900, 70}, {-9900, 70}, {10099, 70}, {10099, 70}};
        reference.dc.PolyBezier(pts, 4);
        // The pen is declared after the canvas and so is destroyed first. It must be out of the
        // device context by then, because GDI does not delete a pen that is still selected.
        reference.dc.SelectObject(pOld);
        EXPECT_GT(canvas.Changed(), 0);
        EXPECT_EQ(canvas.Pixels(), reference.Pixels());
    }
    Canvas canvas;
    Host host(&canvas.wnd);
    const CRect clip(30, 20, 170, 130);
    host.fnSetClipRect(&clip);
    CzPath path;
    // One pixel more than the limit, so this line takes the cutting branch, and the clip rectangle
    // decides where it is cut.
    LongLine(path, 20001);
    const std::vector<uint32_t> before = canvas.Pixels();
    host.fnDrawPath(&canvas.dc, &path, FALSE);
    EXPECT_EQ(canvas.Changed(), canvas.Changed(&clip)) << "nothing outside the clip";
    // The clip is 140 columns wide, from 30 to 169. Without column 169 the drawn piece has 139
    // pixels.
    const CRect row(30, 70, 170, 71);
    // The piece ends on the clip's last column, which a curve leaves out.
    EXPECT_EQ(canvas.Changed(&row), 139) << "the whole visible row inside it";
    // Clearing has to cut the line at the same places as drawing did, or pixels at the ends would
    // stay inverted.
    host.fnClearPath(&canvas.dc, &path, FALSE);
    EXPECT_EQ(canvas.Pixels(), before);
}

class PathViewHandles : public ::testing::Test {
protected:
    PathViewHandles() : host(&canvas.wnd) {}
    // The canvas must stay declared before the host: members are built in this order and destroyed
    // in reverse, and the host is given a pointer to the canvas's window.
    Canvas canvas;
    Host host;
    CDC* dc() { return &canvas.dc; }
};

TEST_F(PathViewHandles, HollowOverTheRepaintedDocumentAndSolidWhenSelected) {
    CzPath path;
    Fill(path, {Line(50, 50), Line(100, 60)}, false);
    // Dirt under the handle that the repaint must remove.
    canvas.dc.FillSolidRect(40, 40, 20, 20, RGB(0, 0, 0));
    host.fnDrawNode(dc(), &path, 0);
    // The background is repainted at once, before the handle goes on. Otherwise the exclusive-or
    // would combine with the black dirt and not with the document pattern.
    EXPECT_EQ(host.immediate, 1);
    // The node's nHitDetail records which of its parts are on the screen, and HD_NODE stands for
    // the handle itself.
    EXPECT_EQ(path.fnGetNode(0)->nHitDetail & HD_NODE, HD_NODE);
    // A handle is 5 pixels square and centred on the node, so for (50, 50) it covers 48 to 52 both
    // ways. Unselected, its 16 frame pixels are inverted and the 9 inside show the document.
    for (int y = 48; y < 53; ++y)
        for (int x = 48; x < 53; ++x) {
            const bool frame = x == 48 || x == 52 || y == 48 || y == 52;
            const COLORREF want = frame ? itest::Pattern(x, y) ^ 0xC0C0C0 : itest::Pattern(x, y);
            EXPECT_EQ(canvas.At(x, y), want) << x << "," << y;
        }
    EXPECT_EQ(canvas.At(47, 50), RGB(0, 0, 0)) << "the repaint keeps to the handle";

    // Node 1 is selected in the path before it is drawn, so fnDrawNode finds the flag set and
    // fills all 25 pixels.
    path.fnSelectNode(1, FALSE);
    host.fnDrawNode(dc(), &path, 1);
    for (int y = 58; y < 63; ++y)
        for (int x = 98; x < 103; ++x)
            EXPECT_EQ(canvas.At(x, y), itest::Pattern(x, y) ^ 0xC0C0C0) << x << "," << y;
}

TEST_F(PathViewHandles, SelectionRepaintsOnlyTheInnerSquareAndKeepsLaterHandles) {
    CzPath path;
    Fill(path, {Line(50, 50), Line(52, 51), Line(120, 90)}, false);
    host.fnDrawPathNodes(dc(), &path, TRUE);
    host.fnSelectNode(dc(), &path, 2, FALSE);
    const std::vector<uint32_t> drawn = canvas.Pixels();

    host.fnSelectNode(dc(), &path, 2, FALSE);
    EXPECT_EQ(canvas.Pixels(), drawn) << "selecting a selected node without toggling changes nothing";
    EXPECT_TRUE(path.fnGetNode(2)->bSelected);

    // With TRUE the call toggles, so the node selected above loses its selection and the inner
    // square must be emptied.
    host.fnSelectNode(dc(), &path, 2, TRUE);
    EXPECT_FALSE(path.fnGetNode(2)->bSelected);
    // The inner square is 3 by 3 and the whole handle 5 by 5, which leaves 25 - 9 = 16 pixels for
    // the frame.
    const CRect inner(119, 89, 122, 92), outer(118, 88, 123, 93);
    EXPECT_EQ(canvas.Changed(&inner), 0) << "the inner square is the document again";
    EXPECT_EQ(canvas.Changed(&outer), 16) << "the frame stays";

    // Refilling node 0, which node 1's handle overlaps, leaves node 1's pixels.
    const std::vector<uint32_t> hollow = canvas.Pixels();
    host.fnSelectNode(dc(), &path, 0, FALSE);
    // Node 1's handle around (52, 51). Node 0's inner square covers 49 to 51 both ways, so columns
    // 50 and 51 of it belong to the later handle and just column 49 may change.
    const CRect later(50, 49, 55, 54);
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            if (later.PtInRect(CPoint(x, y))) {
                EXPECT_EQ(canvas.surface->Pixel(x, y), hollow[y * kW + x]) << x << "," << y;
            }
        }
    EXPECT_NE(canvas.At(49, 50), itest::Pattern(49, 50)) << "node 0's own inner part is filled";
    EXPECT_EQ(canvas.At(49, 50), itest::Pattern(49, 50) ^ 0xC0C0C0);
}

TEST_F(PathViewHandles, RedrawingAHandleWithinTheClipKeepsTheHandlesAboveIt) {
    CzPath path;
    Fill(path, {Line(50, 50), Line(52, 51)}, false);
    const CRect clip(10, 10, 190, 140);
    host.fnSetClipRect(&clip);
    host.fnDrawPathNodes(dc(), &path, TRUE);
    // Both frames are on the canvas now, with node 1's over node 0's. Inverting a standing frame
    // again would erase it, so the later comparison fails if node 0 is drawn without its
    // background being restored first.
    const std::vector<uint32_t> drawn = canvas.Pixels();
    // The host repainted under node 0's handle; the tool draws it again.
    host.fnDrawNode(dc(), &path, 0);
    EXPECT_EQ(canvas.Pixels(), drawn) << "node 1's frame over node 0 stays";
}

TEST_F(PathViewHandles, ClipRegionsRefusalsAndFailures) {
    CzPath path;
    Fill(path, {Line(50, 50), Line(53, 50)}, false);
    CRgn rgn;
    // The two handles cover columns 48 to 52 and 51 to 55 on rows 48 to 52. Together they hide
    // every pixel of this rectangle, so no region is left to draw in and the outline call below
    // has no effect.
    const CRect covered(48, 48, 55, 53);
    host.fnSetClipRect(&covered);
    EXPECT_FALSE(host.fnGetPathClipRgn(&path, &rgn)) << "the handles cover the clip";
    host.fnDrawPath(dc(), &path, TRUE);
    EXPECT_EQ(canvas.Changed(), 0);
    host.fnResetClipRect();
    // Without the clip rectangle some region remains. It leaves out the handles, so (50, 50) is
    // not in it, while (60, 50) lies past node 1's handle, which ends at column 55.
    EXPECT_TRUE(host.fnGetPathClipRgn(&path, &rgn));
    EXPECT_FALSE(rgn.PtInRegion(50, 50));
    EXPECT_TRUE(rgn.PtInRegion(60, 50));

    CzNode bare = Line(80, 80);
    EXPECT_EQ(host.fnDrawCtl(dc(), &bare, 6), 0) << "no active control";
    EXPECT_EQ(canvas.Changed(), 0);

    // A pen that cannot be made draws nothing and changes no bits.
    CzPath curve;
    Fill(curve, {Smooth(60, 60, -10, 0, 10, 10), Smooth(120, 100, -10, -10, 0, 10)}, false);
    // The bits are kept to check that a drawing that failed is not recorded as shown. If it were,
    // a later clear with exclusive-or would paint a handle that is not there.
    const int nBits = curve.fnGetNode(0)->nHitDetail;
    host.fnGetLogDraw()->lopnStyle = 99;
    host.fnDrawPath(dc(), &curve, FALSE);
    host.fnDrawNode(dc(), &curve, 0);
    host.fnDrawMovingNode(dc(), curve.fnGetNode(1));
    EXPECT_EQ(host.fnDrawCtl(dc(), curve.fnGetNode(0), 6), 0);
    EXPECT_EQ(canvas.Changed(), 0);
    EXPECT_EQ(curve.fnGetNode(0)->nHitDetail, nBits);
    host.fnGetLogDraw()->lopnStyle = PS_SOLID;

    // Bad indices raise the memory exception; what was drawn stays.
    CzPaths list;
    // The list gets two slots and just the first one is given a path. Drawing the handles finishes
    // path 0 and then raises at slot 1, which leaves both the pixels and the HD_NODE bits of path
    // 0 in place.
    list.fnSetPathNo(2, 0);
    list.SetAt(0, new CzPath);
    Fill(*list.fnGetPath(0), {Line(30, 30), Line(90, 30)}, false);
    EXPECT_TRUE(RaisesMemory([&] { host.fnDrawPathNodes(dc(), &list, TRUE); }));
    EXPECT_GT(canvas.Changed(), 0) << "the first path's handles stay";
    EXPECT_EQ(list.fnGetPath(0)->fnGetNode(1)->nHitDetail & HD_NODE, HD_NODE);
    EXPECT_TRUE(RaisesMemory([&] { host.fnDrawSegment(dc(), list.fnGetPath(0), 0, 7, FALSE); }));
    // The curve has nodes 0 and 1, so 2 is the first index past the end.
    EXPECT_TRUE(RaisesMemory([&] { host.fnDrawNode(dc(), &curve, 2); }));
    CzPaths none;
    EXPECT_TRUE(RaisesMemory([&] { host.fnGetPathClipRgn(&none, &rgn); }));
    // A host without a window has no client area from which to take a clip rectangle.
    Host windowless(nullptr);
    EXPECT_TRUE(RaisesMemory([&] { windowless.fnGetClipRect(); }));
}

TEST_F(PathViewHandles, SelectingByRectangleTakesEdgesNotCornersAtTheHostsZoom) {
    struct Case {
        CRectd band;
        bool selected;
    };
    // The node at (50, 50) has the handle square (47.5, 47.5) - (52.5, 52.5).
    const Case cases[] = {
        {CRectd(52.5, 40, 60, 60), true},    // shares the right edge
        {CRectd(40, 30, 60, 47.5), true},    // shares the top edge
        {CRectd(52.5, 52.5, 60, 60), false}, // only a corner
        {CRectd(53, 40, 60, 60), false},
    };
    for (const Case& c : cases) {
        CzPath path;
        Fill(path, {Line(50, 50)}, false);
        host.fnSelectNodesByRect(dc(), &path, c.band, FALSE);
        EXPECT_EQ(path.fnGetNode(0)->bSelected != 0, c.selected) << c.band.left << "," << c.band.top;
    }
    // At zoom 4 the handle is 1.25 units wide: a band 10 pixels (2.5 units)
    // away does not reach it.
    ZoomHost zoomed(&canvas.wnd, 4.0, CPointd(30, 30));
    CzPath path;
    Fill(path, {Line(50, 50)}, false);
    // At zoom 1 the handle's left edge would be 47.5 and this band would touch it. The node
    // staying unselected shows that the handle's size follows the zoom.
    zoomed.fnSelectNodesByRect(dc(), &path, CRectd(30, 30, 47.5, 60), FALSE);
    EXPECT_FALSE(path.fnGetNode(0)->bSelected);
    // Half of 1.25 is 0.625, so the left edge lies at 50 - 0.625 = 49.375, and a band ending
    // exactly there shares that edge.
    zoomed.fnSelectNodesByRect(dc(), &path, CRectd(30, 30, 49.375, 60), FALSE);
    EXPECT_TRUE(path.fnGetNode(0)->bSelected);
}

TEST(PathViewSnapshot, APathWithItsHandles) {
    Canvas canvas;
    canvas.Clear(RGB(255, 255, 255));
    itest::WhiteHost host(&canvas.wnd);
    CzPath path;
    Curvy(path);
    host.fnDrawPath(&canvas.dc, &path, TRUE);
    // The outline was drawn with TRUE and so left the handle squares free. Had it crossed them,
    // the handles would invert its pixels back.
    host.fnDrawPathNodes(&canvas.dc, &path, TRUE);
    host.fnSelectNode(&canvas.dc, &path, 1, FALSE);
    // The dotted style applies from here on, to the control handles and lines, as the outline and
    // the node handles are already drawn.
    host.fnGetLogDraw()->lopnStyle = PS_DOT;
    host.fnDrawStdCtl(&canvas.dc, &path);
    EXPECT_EQ(path.fnGetNode(1)->nHitDetail & 6, 6);
    EXPECT_EQ(canvas.At(150, 50), 0xFFFFFF ^ 0xC0C0C0) << "the selected handle is solid";
    canvas.Save("pathview-handles.png");
}

} // namespace
