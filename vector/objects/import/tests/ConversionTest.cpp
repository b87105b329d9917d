/*
 * Builds small enhanced metafiles in memory, writes them to a file and imports them through
 * zfnOpenEMF, then checks the resulting objects. A table of cases pairs a builder with a checker,
 * and one test runs them all in the same way. Further tests cover the progress callback, damaged
 * records and the sharing of style records. The import hands its list to an Owned, which deletes
 * it at the end of the scope. The progress log and the callback's answer are globals, so a test
 * has to set them before importing.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/gdi/Gdi.h"
#include "platform/mfc/tests/ArchiveBytes.h"
#include "platform/suite/z32comm/ErrInfo.h"
#include "tests/TestSupport.h"
#include "vector/objects/import/MetafileImport.h"
#include "vector/objects/import/tests/MetafileWriters.h"

using namespace importtest;

namespace {

// Owner of an imported list: the objects are deleted first, then the list. objs stays null when an
// import fails or is cancelled, and Count then gives 0; the other accessors need a list and a
// valid index.
struct Owned {
    CvxObjs* objs = nullptr;
    ~Owned() {
        if (objs) {
            objs->fnDeleteAll();
            delete objs;
        }
    }
    int Count() const { return objs ? objs->fnGetObjNo() : 0; }
    CvxObj* Obj(int i) const { return objs->fnGetObj(i); }
    const CzStyle& Style(int i) const { return *objs->fnGetObj(i)->fnGetStyle(); }
    CzPaths& Paths(int i) const { return *objs->fnGetObj(i)->fnGetGraphics(); }
    CzGraphics& G(int i) const { return *objs->fnGetObj(i)->fnGetGraphics(); }
    // Asks whether two objects use the same style record, not whether their styles have equal
    // values.
    bool Share(int i, int j) const { return G(i).m_Style.fnShares(G(j).m_Style); }
};

std::string Path(const std::string& name) {
    return kntest::RootFolder() + "/" + name;
}

// Writes the metafile and imports it into a frame.
int Import(const Emf& emf, Owned& out, int width = 400, int height = 400, ZVXIMPORTPROC proc = nullptr) {
    // The same file name serves each import and is overwritten, so a test must not expect an
    // earlier metafile to still be there.
    std::string file = Path("t.emf");
    WriteFile(file, emf.Build());
    return zfnOpenEMF(file.c_str(), CSize(width, height), &out.objs, proc);
}

// Collects the nodes' own positions only; control points have to be read from the path.
std::vector<CPointd> Nodes(const CzPath& p) {
    std::vector<CPointd> v;
    for (int i = 0; i < p.fnGetNodeNo(); ++i)
        v.push_back(CPointd(p.fnGetNode(i)->dptNode));
    return v;
}

// The high bit of a SELECTOBJECT handle marks a stock object; the low bits are then the index that
// GetStockObject takes.
constexpr uint32_t kStock = 0x80000000u;

// Every behaviour of the conversion on one small metafile each.
struct Case {
    const char* what;
    std::function<void(Emf&)> build;
    std::function<void(const Owned&)> check;
    // Used as both width and height of the frame. The default of 400 is larger than the drawings
    // of the cases that are not about fitting, so their coordinates come out unscaled.
    int frame = 400;
};

const Case kCases[] = {
    {"a rectangle with the default pen: one 4-corner polygon, black line of width 1",
     [](Emf& e) { e.Rec(EMR_RECTANGLE, {10, 20, 50, 60}); },
     [](const Owned& o) {
         ASSERT_EQ(o.Count(), 1);
         ASSERT_EQ(o.Paths(0).fnGetPathNo(), 1);
         const CzPath& p = *o.Paths(0).fnGetPath(0);
         EXPECT_EQ(p.fnGetNodeNo(), 4);
         EXPECT_TRUE(p.fnIsClosed());
         CRectd r = p.fnGetBoundingRect();
         EXPECT_DOUBLE_EQ(r.left, 10);
         EXPECT_DOUBLE_EQ(r.top, 20);
         EXPECT_DOUBLE_EQ(r.right, 50);
         EXPECT_DOUBLE_EQ(r.bottom, 60);
         const CzStyle& s = o.Style(0);
         EXPECT_EQ(s.m_LineColor.m_nType, 1);
         EXPECT_EQ(static_cast<COLORREF>(s.m_LineColor.m_PureColor), 0u);
         EXPECT_DOUBLE_EQ(s.m_dLineWidth, 1.0);
         // No brush record is played, so the fill type has to be that of a fresh CzStyle.
         EXPECT_EQ(s.m_FillColor.m_nType, CzStyle().m_FillColor.m_nType);
         EXPECT_EQ(s.m_bAntiAliasing, 1);
     }},
    {"NULL_PEN gives no line, NULL_BRUSH no fill, a solid brush its colour",
     [](Emf& e) {
         e.Rec(EMR_SELECTOBJECT, {kStock | NULL_PEN});
         // The first number is the handle's slot in the metafile's table, which the next record
         // selects. The colour is a COLORREF, with red in the lowest byte: 0x3366FF is red FF,
         // green 66, blue 33.
         e.Rec(EMR_CREATEBRUSHINDIRECT, {1, BS_SOLID, 0x3366FF, 0});
         e.Rec(EMR_SELECTOBJECT, {1});
         e.Poly(EMR_POLYGON16, {{0, 0}, {30, 0}, {15, 20}}, true);
         // Pen and brush change between the two polygons, so the first object must keep the style
         // it took when its own record was played.
         e.Rec(EMR_SELECTOBJECT, {kStock | NULL_BRUSH});
         e.Rec(EMR_SELECTOBJECT, {kStock | WHITE_PEN});
         e.Poly(EMR_POLYGON, {{0, 0}, {30, 0}, {15, 20}});
     },
     [](const Owned& o) {
         ASSERT_EQ(o.Count(), 2);
         EXPECT_EQ(o.Style(0).m_LineColor.m_nType, 0);
         EXPECT_EQ(o.Style(0).m_FillColor.m_nType, 1);
         EXPECT_EQ(static_cast<COLORREF>(o.Style(0).m_FillColor.m_PureColor), 0x3366FFu);
         EXPECT_EQ(o.Style(1).m_FillColor.m_nType, 0);
         EXPECT_EQ(o.Style(1).m_LineColor.m_nType, 1);
         EXPECT_EQ(static_cast<COLORREF>(o.Style(1).m_LineColor.m_PureColor), 0xFFFFFFu);
         EXPECT_TRUE(o.Paths(1).fnGetPath(0)->fnIsClosed());
     }},
    {"an extended pen of width 150 draws 99 wide; a dashed one solid",
     [](Emf& e) {
         // ihPen, offBmi, cbBmi, offBits, cbBits, style, width, brush style, colour, hatch, entries
         e.Rec(EMR_EXTCREATEPEN, {1, 0, 0, 0, 0, PS_GEOMETRIC | PS_SOLID | PS_JOIN_MITER | PS_ENDCAP_FLAT, 150,
                                  BS_SOLID, 0x00FF00, 0, 0});
         e.Rec(EMR_SELECTOBJECT, {1});
         e.Poly(EMR_POLYLINE, {{0, 0}, {40, 40}});
         e.Rec(EMR_EXTCREATEPEN, {2, 0, 0, 0, 0, PS_GEOMETRIC | PS_DASH, 7, BS_SOLID, 0xFF, 0, 0});
         e.Rec(EMR_SELECTOBJECT, {2});
         e.Poly(EMR_POLYLINE, {{0, 0}, {40, 40}});
     },
     [](const Owned& o) {
         ASSERT_EQ(o.Count(), 2);
         // The width of 150 is held to 99, while the 7 of the second pen passes unchanged.
         EXPECT_DOUBLE_EQ(o.Style(0).m_dLineWidth, 99.0);
         // Miter join and flat cap are both 2 in the style's own numbering; the GDI flags 0x2000
         // and 0x200 are not stored as such.
         EXPECT_EQ(o.Style(0).m_nLineJoint, 2);
         EXPECT_EQ(o.Style(0).m_nLineCap, 2);
         EXPECT_EQ(static_cast<COLORREF>(o.Style(0).m_LineColor.m_PureColor), 0x00FF00u);
         // The same line type as for a solid pen: the dash pattern is not carried over.
         EXPECT_EQ(o.Style(1).m_LineColor.m_nType, 1);
         EXPECT_DOUBLE_EQ(o.Style(1).m_dLineWidth, 7.0);
         EXPECT_FALSE(o.Paths(1).fnGetPath(0)->fnIsClosed());
     }},
    {"an arc has its fill off under a solid brush; a chord and a pie keep it",
     [](Emf& e) {
         e.Rec(EMR_SELECTOBJECT, {kStock | BLACK_BRUSH});
         // The last four numbers are the start point (100, 50) and the end point (0, 50), so the
         // three shapes cover the same half of the circle and differ only in how they are closed.
         e.Rec(EMR_ARC, {0, 0, 100, 100, 100, 50, 0, 50});
         e.Rec(EMR_CHORD, {0, 0, 100, 100, 100, 50, 0, 50});
         e.Rec(EMR_PIE, {0, 0, 100, 100, 100, 50, 0, 50});
         // Start angle and sweep are floats in this record, so their bit patterns are passed:
         // centre (50, 50), radius 20, from 0 over 90 degrees.
         e.Rec(EMR_ANGLEARC, {50, 50, 20, Bits(0), Bits(90)});
     },
     [](const Owned& o) {
         ASSERT_EQ(o.Count(), 4);
         EXPECT_EQ(o.Style(0).m_FillColor.m_nType, 0);
         EXPECT_EQ(o.Style(1).m_FillColor.m_nType, 1);
         EXPECT_EQ(o.Style(2).m_FillColor.m_nType, 1);
         EXPECT_EQ(o.Style(3).m_FillColor.m_nType, 0);
     }},
    {"open lines and curves have no fill under a solid brush; polygons keep it",
     [](Emf& e) {
         e.Rec(EMR_SELECTOBJECT, {kStock | BLACK_BRUSH});
         e.Poly(EMR_POLYLINE16, {{0, 0}, {30, 0}, {15, 20}}, true);
         e.Poly(EMR_POLYBEZIER, {{0, 0}, {10, 10}, {20, 10}, {30, 0}});
         // Two separate lines in one record still make one object, which is why four records give
         // a count of 4.
         e.PolyPoly(EMR_POLYPOLYLINE, {{{0, 0}, {10, 0}}, {{0, 5}, {10, 5}}});
         e.Poly(EMR_POLYGON16, {{0, 0}, {30, 0}, {15, 20}}, true);
     },
     [](const Owned& o) {
         ASSERT_EQ(o.Count(), 4);
         // Objects 0 to 2 are the polyline, the curve and the pair of lines; the polygon at 3
         // shows that the brush itself was still selected.
         for (int i = 0; i < 3; ++i)
             EXPECT_EQ(o.Style(i).m_FillColor.m_nType, 0) << i;
         EXPECT_EQ(o.Style(3).m_FillColor.m_nType, 1);
     }},
    {"RESTOREDC brings back the saved pen and brush",
     [](Emf& e) {
         e.Rec(EMR_CREATEBRUSHINDIRECT, {1, BS_SOLID, 0x00FF00, 0});
         e.Rec(EMR_SELECTOBJECT, {1});
         e.Rec(EMR_SAVEDC, {});
         e.Rec(EMR_CREATEBRUSHINDIRECT, {2, BS_SOLID, 0xFF0000, 0});
         e.Rec(EMR_SELECTOBJECT, {2});
         e.Rec(EMR_SELECTOBJECT, {kStock | NULL_PEN});
         e.Rec(EMR_RECTANGLE, {0, 0, 10, 10});
         // -1 means the state saved last. The converter holds its style apart from the DC, so the
         // restored pen and brush must also get back into that style.
         e.Rec(EMR_RESTOREDC, {U(-1)});
         e.Rec(EMR_RECTANGLE, {0, 0, 10, 10});
     },
     [](const Owned& o) {
         ASSERT_EQ(o.Count(), 2);
         // The first rectangle shows the state before the restore: brush 2 and no line. The second
         // must be back to brush 1 and the default pen.
         EXPECT_EQ(static_cast<COLORREF>(o.Style(0).m_FillColor.m_PureColor), 0xFF0000u);
         EXPECT_EQ(o.Style(0).m_LineColor.m_nType, 0);
         EXPECT_EQ(static_cast<COLORREF>(o.Style(1).m_FillColor.m_PureColor), 0x00FF00u);
         EXPECT_EQ(o.Style(1).m_LineColor.m_nType, 1);
     }},
    {"POLYPOLYGON of two triangles: two closed three-node paths with their own points",
     [](Emf& e) { e.PolyPoly(EMR_POLYPOLYGON16, {{{0, 0}, {10, 0}, {5, 8}}, {{20, 20}, {30, 20}, {25, 28}}}, true); },
     [](const Owned& o) {
         ASSERT_EQ(o.Count(), 1);
         ASSERT_EQ(o.Paths(0).fnGetPathNo(), 2);
         for (int k = 0; k < 2; ++k) {
             const CzPath& p = *o.Paths(0).fnGetPath(k);
             EXPECT_EQ(p.fnGetNodeNo(), 3);
             EXPECT_TRUE(p.fnIsClosed());
             // The first point of triangle k is (20k, 20k) and its third has y = 20k + 8, so 8 and
             // 28. A second path that read its points from the start of the array again would give
             // 0 and 8.
             EXPECT_DOUBLE_EQ(Nodes(p)[0].x, 20.0 * k);
             EXPECT_DOUBLE_EQ(Nodes(p)[2].y, 20.0 * k + 8);
         }
     }},
    {"MM_LOMETRIC comes out mirrored top to bottom",
     [](Emf& e) {
         // In this mode y grows upward, while shape objects have y growing downward.
         e.Rec(EMR_SETMAPMODE, {MM_LOMETRIC});
         e.Poly(EMR_POLYGON, {{0, 0}, {40, 0}, {20, 30}});
     },
     [](const Owned& o) {
         ASSERT_EQ(o.Count(), 1);
         auto n = Nodes(*o.Paths(0).fnGetPath(0));
         // Mirrored within its own height of 30: y = 0 becomes 30 and y = 30 becomes 0.
         EXPECT_NEAR(n[0].y, 30, 1e-9); // the base went down, the apex up
         EXPECT_NEAR(n[2].y, 0, 1e-9);
         EXPECT_NEAR(n[1].x, 40, 1e-9); // x kept
     }},
    {"MM_ANISOTROPIC with the window extent running upward comes out mirrored",
     [](Emf& e) {
         e.Rec(EMR_SETMAPMODE, {MM_ANISOTROPIC});
         // Only the window extent is negative, so it alone reverses the y direction. U turns the
         // negative number into the unsigned word that a record holds.
         e.Rec(EMR_SETWINDOWEXTEX, {100, U(-100)});
         e.Poly(EMR_POLYGON, {{0, 0}, {40, 0}, {20, 30}});
     },
     [](const Owned& o) {
         ASSERT_EQ(o.Count(), 1);
         auto n = Nodes(*o.Paths(0).fnGetPath(0));
         EXPECT_NEAR(n[0].y, 30, 1e-9);
         EXPECT_NEAR(n[2].y, 0, 1e-9);
     }},
    {"MM_ISOTROPIC with both extents positive stays the right way up",
     [](Emf& e) {
         e.Rec(EMR_SETMAPMODE, {MM_ISOTROPIC});
         e.Rec(EMR_SETWINDOWEXTEX, {100, 100});
         e.Poly(EMR_POLYGON, {{0, 0}, {40, 0}, {20, 30}});
     },
     [](const Owned& o) {
         ASSERT_EQ(o.Count(), 1);
         // The apex keeps its y of 30; a wrong mirroring would put it at 0.
         EXPECT_NEAR(Nodes(*o.Paths(0).fnGetPath(0))[2].y, 30, 1e-9);
     }},
    {"drawing inside the frame is not scaled",
     [](Emf& e) { e.Rec(EMR_RECTANGLE, {0, 0, 300, 200}); },
     [](const Owned& o) {
         ASSERT_EQ(o.Count(), 1);
         CRectd r = o.Paths(0).fnGetPath(0)->fnGetBoundingRect();
         // 300 by 200 fits into 400 by 400, and a smaller drawing is not enlarged either.
         EXPECT_DOUBLE_EQ(r.right - r.left, 300);
     }},
    {"drawing twice the frame's size is scaled down to it",
     [](Emf& e) { e.Rec(EMR_RECTANGLE, {0, 0, 800, 400}); },
     [](const Owned& o) {
         ASSERT_EQ(o.Count(), 1);
         CRectd r = o.Paths(0).fnGetPath(0)->fnGetBoundingRect();
         // The width of 800 decides the factor, at most 400 / 800 = 0.5, which makes the height
         // about 200. The lower bound of 300 catches a drawing shrunk too far, and the ratio of 2
         // one shrunk differently in x and y.
         EXPECT_LE(r.right - r.left, 400.0);
         EXPECT_GT(r.right - r.left, 300.0);
         EXPECT_NEAR((r.right - r.left) / (r.bottom - r.top), 2.0, 0.01);
     }},
    {"a vertical line longer than the frame is scaled and the fit ends",
     [](Emf& e) { e.Poly(EMR_POLYLINE, {{10, 0}, {10, 2000}}); },
     [](const Owned& o) {
         ASSERT_EQ(o.Count(), 1);
         CRectd r = o.Paths(0).fnGetPath(0)->fnGetBoundingRect();
         EXPECT_LE(r.bottom - r.top, 400.0);
     }},
    {"an unclosed bracket gives no object for its figures",
     [](Emf& e) {
         e.Rec(EMR_BEGINPATH, {});
         e.Rec(EMR_MOVETOEX, {0, 0});
         e.Rec(EMR_LINETO, {10, 10});
         e.Rec(EMR_LINETO, {20, 0});
         // Drawn inside the open bracket, the rectangle joins it instead of becoming an object.
         // The import as a whole still has to succeed, with an empty list.
         e.Rec(EMR_RECTANGLE, {0, 0, 5, 5});
     },
     [](const Owned& o) { EXPECT_EQ(o.Count(), 0); }},
    {"BEGINPATH ... ENDPATH makes one object; FILLPATH restyles it without line",
     [](Emf& e) {
         e.Rec(EMR_CREATEBRUSHINDIRECT, {1, BS_SOLID, 0xABCDEF, 0});
         e.Rec(EMR_SELECTOBJECT, {1});
         e.Rec(EMR_BEGINPATH, {});
         e.Rec(EMR_MOVETOEX, {0, 0});
         e.Rec(EMR_LINETO, {30, 0});
         e.Rec(EMR_LINETO, {30, 30});
         e.Rec(EMR_CLOSEFIGURE, {});
         // Still inside the bracket, so the ellipse becomes the second path of the same object.
         e.Rec(EMR_ELLIPSE, {40, 40, 60, 60});
         e.Rec(EMR_ENDPATH, {});
         // Must follow ENDPATH, which makes the object; this record then changes that object's
         // style and adds no second one.
         e.Rec(EMR_FILLPATH, {0, 0, 60, 60});
     },
     [](const Owned& o) {
         ASSERT_EQ(o.Count(), 1);
         ASSERT_EQ(o.Paths(0).fnGetPathNo(), 2);
         EXPECT_EQ(o.Paths(0).fnGetPath(0)->fnGetNodeNo(), 3);
         EXPECT_TRUE(o.Paths(0).fnGetPath(0)->fnIsClosed());
         // A full ellipse is one closed path of four nodes, one for each quarter.
         EXPECT_EQ(o.Paths(0).fnGetPath(1)->fnGetNodeNo(), 4);
         const CzStyle* s = o.Paths(0).fnGetPath(0) ? o.Obj(0)->fnGetGraphics()->fnGetStyle() : nullptr;
         ASSERT_NE(s, nullptr);
         EXPECT_EQ(s->m_LineColor.m_nType, 0);
         EXPECT_EQ(s->m_FillColor.m_nType, 1);
         EXPECT_EQ(static_cast<COLORREF>(s->m_FillColor.m_PureColor), 0xABCDEFu);
     }},
    {"STROKEPATH leaves the paths open and turns the fill off",
     [](Emf& e) {
         e.Rec(EMR_SELECTOBJECT, {kStock | BLACK_BRUSH});
         e.Rec(EMR_BEGINPATH, {});
         e.Rec(EMR_MOVETOEX, {0, 0});
         e.Rec(EMR_LINETO, {30, 0});
         e.Rec(EMR_LINETO, {30, 30});
         // No CLOSEFIGURE comes before the end of the bracket, so the figure has to stay open.
         e.Rec(EMR_ENDPATH, {});
         e.Rec(EMR_STROKEPATH, {0, 0, 30, 30});
     },
     [](const Owned& o) {
         ASSERT_EQ(o.Count(), 1);
         EXPECT_FALSE(o.Paths(0).fnGetPath(0)->fnIsClosed());
         EXPECT_EQ(o.Obj(0)->fnGetGraphics()->fnGetStyle()->m_FillColor.m_nType, 0);
         EXPECT_EQ(o.Obj(0)->fnGetGraphics()->fnGetStyle()->m_LineColor.m_nType, 1);
     }},
    {"POLYDRAW with a close-figure bit: a closed figure, then an open one",
     [](Emf& e) {
         // This position must not turn up in the result: the first POLYDRAW point is a move of its
         // own, so the first figure has three nodes and not four.
         e.Rec(EMR_MOVETOEX, {5, 5});
         e.PolyDraw({{0, 0}, {20, 0}, {20, 20}, {40, 40}, {50, 40}, {60, 50}, {70, 40}},
                    {PT_MOVETO, PT_LINETO, PT_LINETO | PT_CLOSEFIGURE, PT_MOVETO, PT_BEZIERTO, PT_BEZIERTO,
                     PT_BEZIERTO});
     },
     [](const Owned& o) {
         ASSERT_EQ(o.Count(), 1);
         ASSERT_EQ(o.Paths(0).fnGetPathNo(), 2);
         const CzPath& a = *o.Paths(0).fnGetPath(0);
         EXPECT_EQ(a.fnGetNodeNo(), 3);
         EXPECT_TRUE(a.fnIsClosed());
         const CzPath& b = *o.Paths(0).fnGetPath(1);
         // Four points give two nodes: (40, 40) is the start, (50, 40) and (60, 50) are the
         // control points, and (70, 40) is the end.
         ASSERT_EQ(b.fnGetNodeNo(), 2);
         EXPECT_FALSE(b.fnIsClosed());
         EXPECT_TRUE(b.fnGetNode(0)->bCtlNext);
         EXPECT_DOUBLE_EQ(b.fnGetNode(0)->dptCtlNext.x, 50);
         EXPECT_DOUBLE_EQ(b.fnGetNode(1)->dptCtlPrev.x, 60);
         EXPECT_DOUBLE_EQ(b.fnGetNode(1)->dptNode.x, 70);
     }},
    {"a width-0 pen is one device pixel in logical units",
     [](Emf& e) {
         e.Rec(EMR_SETMAPMODE, {MM_ANISOTROPIC});
         e.Rec(EMR_SETWINDOWEXTEX, {1000, 1000});
         e.Rec(EMR_SETVIEWPORTEXTEX, {100, 100});
         e.Rec(EMR_CREATEPEN, {1, PS_SOLID, 0, 0, 0xFF});
         e.Rec(EMR_SELECTOBJECT, {1});
         e.Poly(EMR_POLYLINE, {{10, 10}, {60, 10}});
     },
     [](const Owned& o) {
         ASSERT_EQ(o.Count(), 1);
         // A window of 1000 on a viewport of 100 makes one pixel 1000 / 100 = 10 logical units.
         EXPECT_DOUBLE_EQ(o.Style(0).m_dLineWidth, 10.0);
     },
     100},
    {"a round rectangle has quarter-ellipse corners of half the corner size",
     [](Emf& e) {
         e.Rec(EMR_ROUNDRECT, {0, 0, 100, 60, 20, 10});
         // A corner size of zero gives a plain rectangle with four nodes, without empty curves at
         // the corners.
         e.Rec(EMR_ROUNDRECT, {0, 0, 100, 60, 0, 0});
         e.Rec(EMR_ROUNDRECT, {0, 0, 100, 60, 500, 500});
     },
     [](const Owned& o) {
         ASSERT_EQ(o.Count(), 3);
         const CzPath& p = *o.Paths(0).fnGetPath(0);
         // Two nodes for each of the four corners, where a straight edge meets the curve.
         ASSERT_EQ(p.fnGetNodeNo(), 8);
         EXPECT_TRUE(p.fnIsClosed());
         EXPECT_DOUBLE_EQ(p.fnGetNode(0)->dptNode.x, 90); // top edge ends 10 from the corner
         EXPECT_DOUBLE_EQ(p.fnGetNode(0)->dptNode.y, 0);
         EXPECT_DOUBLE_EQ(p.fnGetNode(1)->dptNode.x, 100);
         // A corner size of 20 by 10 means radii of 10 and 5, so the first corner runs from (90,
         // 0) to (100, 5).
         EXPECT_DOUBLE_EQ(p.fnGetNode(1)->dptNode.y, 5);
         CRectd r = p.fnGetBoundingRect();
         EXPECT_NEAR(r.right, 100, 1e-9);
         EXPECT_NEAR(r.bottom, 60, 1e-9);
         EXPECT_EQ(o.Paths(1).fnGetPath(0)->fnGetNodeNo(), 4);
         const CzPath& big = *o.Paths(2).fnGetPath(0); // radii held to half the box: an ellipse
         // Half of 500 would be 250, but the radii are held to 50 and 30. The first corner
         // therefore starts at the middle of the top edge and ends at the middle of the right one.
         EXPECT_DOUBLE_EQ(big.fnGetNode(0)->dptNode.x, 50);
         EXPECT_DOUBLE_EQ(big.fnGetNode(1)->dptNode.y, 30);
     }},
    {"Beziers: the start point and nodes whose control points come from the triples",
     [](Emf& e) {
         e.Poly(EMR_POLYBEZIER16, {{0, 0}, {10, 0}, {20, 10}, {20, 20}}, true);
         // POLYBEZIERTO carries no start point and goes on from the current position, which this
         // sets. Its curve is the first one moved by 100 in both directions, so one loop can check
         // both.
         e.Rec(EMR_MOVETOEX, {100, 100});
         e.Poly(EMR_POLYBEZIERTO, {{110, 100}, {120, 110}, {120, 120}});
     },
     [](const Owned& o) {
         ASSERT_EQ(o.Count(), 2);
         for (int k = 0; k < 2; ++k) {
             const CzPath& p = *o.Paths(k).fnGetPath(0);
             ASSERT_EQ(p.fnGetNodeNo(), 2);
             double d = 100.0 * k;
             EXPECT_EQ(p.fnGetNode(0)->nNodeType, NODE_CUSP);
             EXPECT_TRUE(p.fnGetNode(0)->bCtlPrev && p.fnGetNode(0)->bCtlNext);
             EXPECT_DOUBLE_EQ(p.fnGetNode(0)->dptNode.x, d);
             EXPECT_DOUBLE_EQ(p.fnGetNode(0)->dptCtlNext.x, d + 10);
             EXPECT_DOUBLE_EQ(p.fnGetNode(1)->dptCtlPrev.y, d + 10);
             EXPECT_DOUBLE_EQ(p.fnGetNode(1)->dptNode.y, d + 20);
             // No segment leaves the last node, so its outgoing control point is expected at the
             // height of the node itself.
             EXPECT_DOUBLE_EQ(p.fnGetNode(1)->dptCtlNext.y, d + 20);
         }
     }},
    {"a handle or stock index outside its table is ignored",
     [](Emf& e) {
         // Neither record may stop the import or change the style: the first names a slot far
         // beyond the table, the second has the stock bit with index 255.
         e.Rec(EMR_SELECTOBJECT, {0xFFFF});
         e.Rec(EMR_SELECTOBJECT, {0x800000FF});
         e.Rec(EMR_RECTANGLE, {0, 0, 10, 10});
     },
     [](const Owned& o) {
         ASSERT_EQ(o.Count(), 1);
         // The default pen is still in force, so the rectangle has a line.
         EXPECT_EQ(o.Style(0).m_LineColor.m_nType, 1);
     }},
    {"RESTOREDC takes the pen back into the style",
     [](Emf& e) {
         e.Rec(EMR_SAVEDC, {});
         // The pen changes and is restored without any drawing between, so a style left without
         // its line would show in the rectangle below.
         e.Rec(EMR_SELECTOBJECT, {kStock | NULL_PEN});
         e.Rec(EMR_RESTOREDC, {U(-1)});
         e.Rec(EMR_RECTANGLE, {0, 0, 10, 10});
     },
     [](const Owned& o) {
         ASSERT_EQ(o.Count(), 1);
         EXPECT_EQ(o.Style(0).m_LineColor.m_nType, 1);
     }},
};

TEST(MetafileConversion, RecordsBecomeObjects) {
    for (const Case& c : kCases) {
        // Names the case in a failure message, since the cases share these lines.
        SCOPED_TRACE(c.what);
        Emf e;
        c.build(e);
        Owned o;
        // A failed import ends the whole test here, while an ASSERT inside a check leaves only
        // that check and the loop goes on.
        ASSERT_EQ(Import(e, o, c.frame, c.frame), 1);
        c.check(o);
    }
}

// The callback gets nothing from the test that it could write to, so log and answer are global.
// Clear the one and set the other before each import.
std::vector<std::pair<int, DWORD>> gMessages;
int gAnswer = 1;
int CALLBACK Progress(int message, DWORD value, LONG) {
    gMessages.push_back({message, value});
    // Only the opening message gets the chosen answer, so a cancel or a stop happens before the
    // first record.
    return message == 40 ? gAnswer : 1;
}

TEST(MetafileConversion, ProgressReportsAndCancels) {
    Emf e;
    e.Rec(EMR_RECTANGLE, {0, 0, 10, 10});
    e.Rec(EMR_ELLIPSE, {0, 0, 10, 10});
    gMessages.clear();
    gAnswer = 1;
    {
        Owned o;
        ASSERT_EQ(Import(e, o, 400, 400, Progress), 1);
        EXPECT_EQ(o.Count(), 2);
    }
    // The total of 4 counts the header, the two shapes and the end record. The running count
    // leaves the header out: 0 before the rectangle, 1 before the ellipse and 2 at the end.
    std::vector<std::pair<int, DWORD>> want{{40, 4}, {50, 0}, {50, 1}, {60, 2}};
    EXPECT_EQ(gMessages, want);

    gMessages.clear();
    gAnswer = -1;
    Owned cancelled;
    EXPECT_EQ(Import(e, cancelled, 400, 400, Progress), -1);
    // A cancelled import hands out no list, so there is nothing to delete.
    EXPECT_EQ(cancelled.objs, nullptr);
    // Just the opening message and the closing 60: no record is reported after the cancel.
    ASSERT_EQ(gMessages.size(), 2u);
    EXPECT_EQ(gMessages[1].first, 60);

    // Any other answer stops the conversion as a failure.
    c32ResetDLLErrInfo();
    gAnswer = 0;
    Owned failed;
    EXPECT_EQ(Import(e, failed, 400, 400, Progress), 0);
    int code = 0, module = 0, function = 0, place = 0;
    c32GetDLLErrorInfo(nullptr, &code, nullptr, &module, &function, &place);
    // The reset before the import makes sure that these numbers come from this failure and not
    // from an earlier one.
    EXPECT_EQ(code, 3000);
    EXPECT_EQ(module, 19301);
    EXPECT_EQ(function, 7);
    EXPECT_EQ(place, 1);
}

TEST(MetafileConversion, HostileMetafilesFailCleanly) {
    // Overwrites the point count, which follows type, size and the 16 bytes of bounds at offset
    // 24. The record is taken by value, so its real length stays as it was while the count claims
    // more.
    auto cut = [](Bytes r, uint32_t count) {
        std::memcpy(r.data() + 24, &count, 4);
        return r;
    };
    struct Hostile {
        const char* what;
        std::function<void(Emf&)> build;
    } cases[] = {
        {"points beyond the record",
         [&](Emf& e) {
             Emf tmp;
             tmp.Poly(EMR_POLYGON16, {{0, 0}, {1, 1}, {2, 0}}, true);
             e.records.push_back(cut(tmp.records[0], 1000));
         }},
        {"32-bit points beyond the record",
         [&](Emf& e) {
             Emf tmp;
             tmp.Poly(EMR_POLYLINE, {{0, 0}, {1, 1}});
             // At 8 bytes a point this count needs 2 to the power of 33 bytes, which is 0 in
             // 32-bit arithmetic; a length check done in 32 bits would let it pass.
             e.records.push_back(cut(tmp.records[0], 0x40000000));
         }},
        {"polygon counts that do not sum",
         [&](Emf& e) {
             Emf tmp;
             tmp.PolyPoly(EMR_POLYPOLYGON, {{{0, 0}, {1, 0}, {1, 1}}, {{5, 5}, {6, 5}, {6, 6}}});
             Bytes r = tmp.records[0];
             uint32_t big = 5;
             // Offset 32 holds the first polygon's own count, behind the number of polygons and
             // the total. It goes from 3 to 5, so the counts add up to 8 while the record has 6
             // points.
             std::memcpy(r.data() + 32, &big, 4);
             e.records.push_back(r);
         }},
        {"a type array cut short",
         [&](Emf& e) {
             Emf tmp;
             tmp.PolyDraw({{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 4}}, {PT_MOVETO, PT_LINETO, PT_LINETO, PT_LINETO,
                                                                    PT_LINETO});
             Bytes r = tmp.records[0];
             // Dropping four bytes leaves fewer than the five types that the five points need.
             r.resize(r.size() - 4);
             uint32_t n = static_cast<uint32_t>(r.size());
             // The size field at offset 4 is brought into line, so the record is consistent in
             // length and only its contents are too short.
             std::memcpy(r.data() + 4, &n, 4);
             e.records.push_back(r);
         }},
    };
    for (const Hostile& h : cases) {
        SCOPED_TRACE(h.what);
        Emf e;
        // A sound rectangle comes first, so an object already exists when the damaged record
        // fails. The null list below shows that a partial result is not handed out.
        e.Rec(EMR_RECTANGLE, {0, 0, 10, 10});
        h.build(e);
        Owned o;
        EXPECT_EQ(Import(e, o), 0);
        EXPECT_EQ(o.objs, nullptr);
    }
    // A file that is no metafile at all.
    std::string bad = Path("bad.emf");
    WriteFile(bad, Bytes(200, 0x41));
    Owned o;
    c32ResetDLLErrInfo();
    EXPECT_EQ(zfnOpenEMF(bad.c_str(), CSize(10, 10), &o.objs, nullptr), 0);
    int code = 0, module = 0, function = 0;
    c32GetDLLErrorInfo(nullptr, &code, nullptr, &module, &function, nullptr);
    // The file is refused before any conversion starts, so the error is the one zfnOpenEMF records
    // itself.
    EXPECT_EQ(code, 1001);
    EXPECT_EQ(module, 19301);
    EXPECT_EQ(function, 8);
}

// Imported objects drawn with one pen and brush share one style record,
// also once the drawing is fitted to the frame; changing one of them leaves
// the others, and the list record stores every style in full.

// Rectangles and a polyline in a pen of width 2, then two rectangles in a
// pen of width 8, the last of them filled again without its line.
Emf Drawing() {
    Emf e;
    e.Rec(EMR_CREATEPEN, {1, PS_SOLID, 2, 0, 0x0000FF});
    e.Rec(EMR_CREATEBRUSHINDIRECT, {2, BS_SOLID, 0x00FF00, 0});
    e.Rec(EMR_SELECTOBJECT, {1});
    e.Rec(EMR_SELECTOBJECT, {2});
    e.Rec(EMR_RECTANGLE, {0, 0, 10, 10});
    e.Rec(EMR_RECTANGLE, {20, 0, 30, 10});
    // Placed between rectangles of the same pen and brush: the line needs a record without fill,
    // and the next rectangle must still find the filled one of the first two.
    e.Poly(EMR_POLYLINE, {{0, 20}, {30, 20}});
    e.Rec(EMR_RECTANGLE, {40, 0, 50, 10});
    e.Rec(EMR_CREATEPEN, {3, PS_SOLID, 8, 0, 0xFF0000});
    e.Rec(EMR_SELECTOBJECT, {3});
    e.Rec(EMR_RECTANGLE, {0, 40, 10, 50});
    e.Rec(EMR_RECTANGLE, {20, 40, 90, 90});
    // No bracket was opened, so this restyles the object drawn last, the rectangle at index 5.
    e.Rec(EMR_FILLPATH, {20, 40, 90, 90});
    return e;
}

// The list as its archive writes it; two lists that store alike give equal bytes.
mfctest::Bytes Record(CvxObjs& list) {
    return mfctest::Store([&](CArchive& ar) { ar << list; });
}

TEST(SharedStyles, ObjectsOfOnePenAndBrushShareOneRecord) {
    // In a frame the drawing fits, and in one it is shrunk to.
    double fittedWidth = 0.0;
    // The drawing spans 90 by 90: it fits 400 as it is, and 40 forces a factor of at most 40 / 90,
    // about 0.44. The order matters, because the width from 400 is compared in the second round.
    for (int frame : {400, 40}) {
        SCOPED_TRACE(frame);
        Owned o;
        ASSERT_EQ(Import(Drawing(), o, frame, frame), 1);
        ASSERT_EQ(o.objs->fnGetObjNo(), 6);
        EXPECT_TRUE(o.Share(0, 1));
        EXPECT_TRUE(o.Share(0, 3));
        EXPECT_FALSE(o.Share(0, 2)); // open: without fill
        EXPECT_EQ(o.G(2).fnGetStyle()->m_FillColor.m_nType, 0);
        EXPECT_EQ(o.G(0).fnGetStyle()->m_FillColor.m_nType, 1);
        EXPECT_FALSE(o.Share(0, 4));
        // Both were drawn with pen 3, so they would share a record if the restyling had not given
        // object 5 its own.
        EXPECT_FALSE(o.Share(4, 5)); // restyled alone
        EXPECT_EQ(o.G(4).fnGetStyle()->m_LineColor.m_nType, 1);
        EXPECT_EQ(o.G(5).fnGetStyle()->m_LineColor.m_nType, 0);
        // Each record is remapped once: the widths keep the pens' ratio.
        const double thin = o.G(0).fnGetStyle()->m_dLineWidth;
        EXPECT_DOUBLE_EQ(o.G(2).fnGetStyle()->m_dLineWidth, thin);
        // 8 / 2 = 4 in both frames. Scaling once per object would shrink the record of objects 0,
        // 1 and 3 three times and break this ratio.
        EXPECT_DOUBLE_EQ(o.G(4).fnGetStyle()->m_dLineWidth, 4 * thin);
        if (frame == 400)
            fittedWidth = thin;
        else
            EXPECT_LT(thin, fittedWidth / 2);
    }
}

TEST(SharedStyles, ChangingOneObjectLeavesTheOthersAndTheRecordStaysFull) {
    Owned o;
    ASSERT_EQ(Import(Drawing(), o, 40, 40), 1);
    const mfctest::Bytes stored = Record(*o.objs);

    // The same list with every record its own stores the same bytes, and so
    // does a list read back from them.
    for (int i = 0; i < o.objs->fnGetObjNo(); ++i)
        o.G(i).m_Style.fnEdit();
    // Confirms that fnEdit has given the objects their own records; otherwise the comparison of
    // bytes below would prove nothing.
    EXPECT_FALSE(o.Share(0, 1));
    EXPECT_EQ(Record(*o.objs), stored);
    {
        CvxObjs back;
        mfctest::Load(stored, [&](CArchive& ar) { ar >> back; });
        EXPECT_EQ(Record(back), stored);
        // The objects have to be deleted before the list goes out of scope, as Owned does for its
        // list.
        back.fnDeleteAll();
    }

    Owned again;
    ASSERT_EQ(Import(Drawing(), again, 40, 40), 1);
    ASSERT_TRUE(again.Share(0, 1));
    // A copy, not a reference: it has to keep the old values while the shared record is put to the
    // test.
    const CzStyle before = *again.G(1).fnGetStyle();
    CzStyle blue = before;
    blue.m_FillColor.m_PureColor = 0xFF0000;
    blue.m_dLineWidth = 7.0;
    // Object 0 shares its record with 1 and 3, so the change must first give it a record of its
    // own.
    again.objs->fnGetObj(0)->fnSetStyle(&blue, STYLE_ALL);
    // Comparing whole records catches a change in any field, not only in the two that were edited.
    EXPECT_EQ(std::memcmp(again.G(1).fnGetStyle(), &before, sizeof(CzStyle)), 0);
    EXPECT_EQ(std::memcmp(again.G(3).fnGetStyle(), &before, sizeof(CzStyle)), 0);
    EXPECT_EQ(std::memcmp(again.G(0).fnGetStyle(), &blue, sizeof(CzStyle)), 0);
    // The objects left alone go on sharing; the change must not split the whole group.
    EXPECT_TRUE(again.Share(1, 3));
    EXPECT_FALSE(again.Share(0, 1));
}

} // namespace
