// Enhanced metafiles written by another writer (libEMF, through a program
// of its own that shares nothing with this project) import to the objects
// their drawing calls describe.

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "tests/TestSupport.h"
#include "vector/objects/import/MetafileImport.h"

namespace {

// The destructor deletes the objects before the list that holds them, and does nothing if an
// import left objs null. The checks take this struct by const reference, since a copy would free
// the same list twice.
struct Owned {
    CvxObjs* objs = nullptr;
    ~Owned() {
        if (objs) {
            objs->fnDeleteAll();
            delete objs;
        }
    }
    // A null list counts as 0, so the unclosedpath case accepts an empty list or none at all. The
    // accessors below have no such guard, so a check asserts the count before it uses them.
    int Count() const { return objs ? objs->fnGetObjNo() : 0; }
    const CzStyle& Style(int i) const { return *objs->fnGetObj(i)->fnGetStyle(); }
    CzPaths& Paths(int i) const { return *objs->fnGetObj(i)->fnGetGraphics(); }
    // Copies the node positions of one path out by value. The path argument picks a subpath inside
    // the object, the first by default.
    std::vector<CPointd> Nodes(int i, int path = 0) const {
        std::vector<CPointd> v;
        const CzPath& p = *Paths(i).fnGetPath(path);
        for (int k = 0; k < p.fnGetNodeNo(); ++k)
            v.push_back(CPointd(p.fnGetNode(k)->dptNode));
        return v;
    }
};

// A template, so that line and fill colours both fit whatever their types are. The result is a
// COLORREF with red in the low byte: 0x0000FF is red and 0xFF0000 is blue.
template <class C>
COLORREF Colour(const C& c) {
    return static_cast<COLORREF>(c.m_PureColor);
}

TEST(EmfPeer, FilesOfAnotherWriterImportToTheirShapes) {
#ifndef EMF_PEER_WRITER
    // Without the macro the whole body is compiled out, so the tests still build where the writer
    // program is absent.
    GTEST_SKIP() << "libEMF is needed (scripts/setup installs libemf-dev)";
#else
    std::string folder = kntest::ScratchFolder("emf");
    // One run of the writer has to leave a file for each case in the folder, because the loop
    // below only reads.
    ASSERT_EQ(kntest::RunTool({EMF_PEER_WRITER, folder}), 0);
    // Each key is both the file name without its extension and the trace label. The map sorts its
    // keys, so cases run alphabetically and none may rely on another.
    const std::map<std::string, std::function<void(const Owned&)>> cases = {
        {"rectangle",
         [](const Owned& o) {
             ASSERT_EQ(o.Count(), 1);
             auto n = o.Nodes(0);
             // Four nodes and a closed flag: the first corner is not repeated as a fifth node.
             ASSERT_EQ(n.size(), 4u);
             EXPECT_TRUE(o.Paths(0).fnGetPath(0)->fnIsClosed());
             CRectd r = o.Paths(0).fnGetPath(0)->fnGetBoundingRect();
             EXPECT_DOUBLE_EQ(r.left, 10);
             EXPECT_DOUBLE_EQ(r.top, 20);
             EXPECT_DOUBLE_EQ(r.right, 50);
             EXPECT_DOUBLE_EQ(r.bottom, 60);
             EXPECT_EQ(o.Style(0).m_LineColor.m_nType, 1);
             EXPECT_EQ(Colour(o.Style(0).m_LineColor), 0u);
             EXPECT_DOUBLE_EQ(o.Style(0).m_dLineWidth, 1.0);
         }},
        {"nullpen",
         [](const Owned& o) {
             ASSERT_EQ(o.Count(), 2);
             // Type 0 stands for no paint and type 1 for a colour. The first object has only a
             // fill and the second only a line.
             EXPECT_EQ(o.Style(0).m_LineColor.m_nType, 0);
             EXPECT_EQ(o.Style(0).m_FillColor.m_nType, 1);
             EXPECT_EQ(Colour(o.Style(0).m_FillColor), 0x3366FFu);
             EXPECT_EQ(o.Style(1).m_FillColor.m_nType, 0);
             EXPECT_EQ(o.Style(1).m_LineColor.m_nType, 1);
             EXPECT_EQ(Colour(o.Style(1).m_LineColor), 0xFFFFFFu);
         }},
        {"extpen",
         [](const Owned& o) {
             ASSERT_EQ(o.Count(), 2);
             EXPECT_DOUBLE_EQ(o.Style(0).m_dLineWidth, 99.0);
             EXPECT_EQ(Colour(o.Style(0).m_LineColor), 0x00FF00u);
             EXPECT_EQ(o.Style(0).m_nLineJoint, 2);
             EXPECT_EQ(o.Style(0).m_nLineCap, 2);
             EXPECT_EQ(o.Style(1).m_LineColor.m_nType, 1) << "dashed draws solid";
             EXPECT_DOUBLE_EQ(o.Style(1).m_dLineWidth, 7.0);
             EXPECT_EQ(Colour(o.Style(1).m_LineColor), 0x0000FFu);
         }},
        {"arc",
         [](const Owned& o) {
             ASSERT_EQ(o.Count(), 2);
             EXPECT_EQ(o.Style(0).m_FillColor.m_nType, 0) << "an arc has no fill";
             EXPECT_EQ(o.Style(1).m_FillColor.m_nType, 1);
             EXPECT_EQ(Colour(o.Style(1).m_FillColor), 0u);
             CRectd r = o.Paths(1).fnGetPath(0)->fnGetBoundingRect();
             // The curve's bounds get a small tolerance, where the plain rectangle's are compared
             // exactly.
             EXPECT_NEAR(r.left, 0, 1e-6);
             EXPECT_NEAR(r.right, 100, 1e-6);
         }},
        {"polypolygon",
         [](const Owned& o) {
             ASSERT_EQ(o.Count(), 1);
             // Both polygons must stay subpaths of a single object, not become two objects.
             ASSERT_EQ(o.Paths(0).fnGetPathNo(), 2);
             for (int k = 0; k < 2; ++k) {
                 EXPECT_EQ(o.Nodes(0, k).size(), 3u);
                 EXPECT_TRUE(o.Paths(0).fnGetPath(k)->fnIsClosed());
                 // Polygon k starts at x = 20 * k, so 0 and then 20, which also proves that their
                 // order is kept.
                 EXPECT_DOUBLE_EQ(o.Nodes(0, k)[0].x, 20.0 * k);
             }
         }},
        {"lometric",
         [](const Owned& o) {
             ASSERT_EQ(o.Count(), 1);
             auto n = o.Nodes(0);
             // Node 0 ends at y 30 and node 2 at y 0. As y grows downwards in the result, node 0
             // is the lower one.
             EXPECT_NEAR(n[0].y, 30, 1e-9) << "mirrored top to bottom";
             EXPECT_NEAR(n[2].y, 0, 1e-9);
             EXPECT_NEAR(n[1].x, 40, 1e-9);
         }},
        {"yup",
         [](const Owned& o) {
             ASSERT_EQ(o.Count(), 1);
             auto n = o.Nodes(0);
             EXPECT_NEAR(n[0].y, 30, 1e-9) << "mirrored top to bottom";
             EXPECT_NEAR(n[2].y, 0, 1e-9);
         }},
        {"fillpath",
         [](const Owned& o) {
             ASSERT_EQ(o.Count(), 1);
             EXPECT_EQ(o.Nodes(0).size(), 3u);
             EXPECT_TRUE(o.Paths(0).fnGetPath(0)->fnIsClosed());
             EXPECT_EQ(o.Style(0).m_LineColor.m_nType, 0) << "a filled path has no line";
             EXPECT_EQ(Colour(o.Style(0).m_FillColor), 0xFF0000u);
         }},
        {"unclosedpath", [](const Owned& o) { EXPECT_EQ(o.Count(), 0); }},
        {"savedc",
         [](const Owned& o) {
             // The second object has width 3 and red again after the first used width 5 and blue,
             // so restoring must bring back the whole pen, not only its colour.
             ASSERT_EQ(o.Count(), 2);
             EXPECT_EQ(Colour(o.Style(0).m_LineColor), 0xFF0000u);
             EXPECT_DOUBLE_EQ(o.Style(0).m_dLineWidth, 5.0);
             EXPECT_EQ(Colour(o.Style(1).m_LineColor), 0x0000FFu) << "the saved pen again";
             EXPECT_DOUBLE_EQ(o.Style(1).m_dLineWidth, 3.0);
         }},
        {"beziers",
         [](const Owned& o) {
             ASSERT_EQ(o.Count(), 1);
             auto n = o.Nodes(0);
             // Control points are not nodes of their own: the curve has just its two ends, the
             // last at x 40.
             ASSERT_EQ(n.size(), 2u);
             EXPECT_DOUBLE_EQ(n[1].x, 40);
             EXPECT_FALSE(o.Paths(0).fnGetPath(0)->fnIsClosed());
             EXPECT_EQ(o.Style(0).m_FillColor.m_nType, 0);
         }},
    };
    for (const auto& [name, check] : cases) {
        SCOPED_TRACE(name);
        Owned o;
        // This assertion ends the whole test, while one that fails inside a check only leaves that
        // lambda, and the loop goes on to the next case.
        ASSERT_EQ(zfnOpenEMF((folder + "/" + name + ".emf").c_str(), CSize(400, 400), &o.objs, nullptr), 1);
        check(o);
    }
#endif
}

} // namespace
