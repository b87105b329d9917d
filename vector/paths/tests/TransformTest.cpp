#include "vector/paths/Transform.h"

#include <cmath>

#include <gtest/gtest.h>

#include "vector/paths/tests/PathTestSupport.h"

namespace {

using pathtest::Node;
using pathtest::TakeError;
using pathtest::TestPath;

tagDPOINT Map(const tagAEMATRIX3& m, double x, double y) {
    tagDPOINT p{x, y};
    EXPECT_EQ(zpathApplyMatrixPT(&p, 1, &m), 1);
    return p;
}

void ExpectPoint(const tagDPOINT& p, double x, double y, double tol = 1e-9) {
    EXPECT_NEAR(p.x, x, tol);
    EXPECT_NEAR(p.y, y, tol);
}

TEST(TransformTest, RotationAndScalingAboutACentre) {
    tagAEMATRIX3 m;
    const tagRTXFORM rot{{10, 20}, 3.14159265358979323846 / 2};
    ASSERT_EQ(zpathGetRotateMat(&rot, &m), 1);
    ExpectPoint(Map(m, 10, 20), 10, 20);
    ExpectPoint(Map(m, 11, 20), 10, 19); // (x, y) -> (y, -x) about the centre

    const tagRSXFORM2 scale{2, 3, {1, 1}};
    ASSERT_EQ(zpathGetResizeMat2(&scale, &m), 1);
    ExpectPoint(Map(m, 2, 2), 3, 4);

    // Along a frame edge at 45 degrees: stretched along it, kept across it.
    const double r = std::sqrt(0.5);
    tagRSXFORM3 frame{{{0, 0}, {1, 1}, {0, 0}, {0, 0}}, 2, 1, {0, 0}};
    ASSERT_EQ(zpathGetResizeMat3(&frame, &m), 1);
    ExpectPoint(Map(m, r, r), 2 * r, 2 * r);
    ExpectPoint(Map(m, -r, r), -r, r);
}

TEST(TransformTest, ResizeMapsOneRectangleOntoAnother) {
    tagAEMATRIX3 m;
    const tagRSXFORM rs{{0, 0, 10, 20}, {100, 100, 120, 110}};
    ASSERT_EQ(zpathGetResizeMat(&rs, &m), 1);
    ExpectPoint(Map(m, 0, 0), 100, 100);
    ExpectPoint(Map(m, 10, 20), 120, 110);

    // A source of zero width keeps x scale 1.0: a vertical line stays one,
    // moved to the target's left edge.
    TestPath line({{3, 0}, {3, 10}}, false);
    tagZPATH* paths[1] = {line.get()};
    const tagRSXFORM thin{{3, 0, 3, 10}, {50, 0, 80, 20}};
    ASSERT_EQ(zpathResizeTransform(paths, 1, &thin, nullptr), 1);
    ExpectPoint(line[0].dptNode, 50, 0);
    ExpectPoint(line[1].dptNode, 50, 20);
}

TEST(TransformTest, AccumulatorComposesLeftFirst) {
    TestPath p({{1, 0}}, false);
    tagZPATH* paths[1] = {p.get()};
    CMatrix3 acc;
    TranslationMatrix(acc, 5, 0);
    const tagRSXFORM2 scale{2, 2, {0, 0}};
    ASSERT_EQ(zpathResizeTransform2(paths, 1, &scale, &acc), 1);
    ExpectPoint(p[0].dptNode, 2, 0);
    ExpectPoint(Map(acc, 1, 0), 12, 0); // translate first, then scale
}

TEST(TransformTest, MatricesMapInactiveControlPointsToo) {
    tagZNODE n = Node(1, 1);
    n.dptCtlPrev = tagDPOINT{0, 5}; // stale and inactive, mapped all the same
    TestPath p(std::vector<tagZNODE>{n}, false);
    tagZPATH* paths[1] = {p.get()};
    CMatrix3 m;
    TranslationMatrix(m, 10, 0);
    ASSERT_EQ(ApplyMatrixToPaths(paths, 1, m), 1);
    ExpectPoint(p[0].dptCtlPrev, 10, 5);
    ExpectPoint(p[0].dptCtlNext, 11, 1);
    EXPECT_EQ(ApplyMatrixToPaths(nullptr, 0, m), 1);
    EXPECT_EQ(zpathApplyMatrix(paths, 1, nullptr), 0);
    EXPECT_EQ(TakeError(), "3200/1/71005");
}

TEST(TransformTest, PointMappingArguments) {
    tagDPOINT pts[2] = {{1, 2}, {3, 4}};
    CMatrix3 m;
    TranslationMatrix(m, 1, 1);
    EXPECT_EQ(zpathApplyMatrixPT(pts, 0, &m), 1);
    EXPECT_EQ(pts[0].x, 1.0);
    EXPECT_EQ(TakeError(), "none");
    EXPECT_EQ(zpathApplyMatrixPT(pts, 2, nullptr), 0);
    EXPECT_EQ(TakeError(), "3200/1/71005");
    EXPECT_EQ(zpathApplyMatrixPT(nullptr, 2, &m), 0);
    EXPECT_EQ(TakeError(), "3200/1/71005");
    EXPECT_EQ(zpathApplyMatrixPT(pts, 2, &m), 1);
    ExpectPoint(pts[1], 4, 5);
}

TEST(TransformTest, SkewMovesOneParallelogramOntoAnother) {
    // Rectangle onto a parallelogram slanted by 0.5 to the right per unit down.
    tagSKXFORM sk{{{0, 0}, {10, 0}, {0, 10}, {10, 10}}, {{20, 0}, {30, 0}, {25, 10}, {35, 10}}};
    tagAEMATRIX3 m;
    ASSERT_EQ(zpathGetSkewMat(&sk, &m), 1);
    for (int i = 0; i < 4; ++i)
        ExpectPoint(Map(m, sk.dptOld[i].x, sk.dptOld[i].y), sk.dptNew[i].x, sk.dptNew[i].y);
    // Vertical sides: slanted top and bottom.
    tagSKXFORM vert{{{0, 0}, {10, 0}, {0, 10}, {10, 10}}, {{0, 0}, {10, 3}, {0, 10}, {10, 13}}};
    ASSERT_EQ(zpathGetSkewMat(&vert, &m), 1);
    ExpectPoint(Map(m, 10, 10), 10, 13);

    struct Case {
        const char* what;
        tagDPOINT old[4];
    };
    const Case failures[] = {
        {"level top and bottom, sides not parallel", {{0, 0}, {10, 0}, {2, 10}, {10, 10}}},
        {"level sides, top and bottom not parallel", {{0, 0}, {10, 0}, {0, 10}, {10, 14}}},
        {"neither level", {{0, 0}, {10, 1}, {1, 10}, {11, 11}}},
    };
    for (const auto& f : failures) {
        SCOPED_TRACE(f.what);
        tagSKXFORM bad = sk;
        for (int i = 0; i < 4; ++i)
            bad.dptOld[i] = f.old[i];
        EXPECT_EQ(zpathGetSkewMat(&bad, &m), 0);
        EXPECT_EQ(TakeError(), "3200/1/71005");
        TestPath p({{1, 1}}, false);
        tagZPATH* paths[1] = {p.get()};
        EXPECT_EQ(zpathSkewTransform(paths, 1, &bad, nullptr), 0);
        EXPECT_EQ(TakeError(), "3200/1/71005");
        ExpectPoint(p[0].dptNode, 1, 1); // nothing changed
    }
    EXPECT_EQ(zpathGetSkewMat(nullptr, &m), 0);
    EXPECT_EQ(TakeError(), "3200/1/71005");
}

TEST(TransformTest, AffineTransformByKind) {
    TestPath p({{1, 0}}, false);
    tagZPATH* paths[1] = {p.get()};
    tagAFXFORM xf{};
    xf.nKind = AFXFORM_RESIZE;
    xf.rsXform = tagRSXFORM{{0, 0, 1, 1}, {0, 0, 3, 3}};
    ASSERT_EQ(zpathAffineTransform(paths, 1, &xf, nullptr), 1);
    ExpectPoint(p[0].dptNode, 3, 0);
    xf.nKind = AFXFORM_ROTATE;
    xf.rtXform = tagRTXFORM{{0, 0}, 3.14159265358979323846};
    ASSERT_EQ(zpathAffineTransform(paths, 1, &xf, nullptr), 1);
    ExpectPoint(p[0].dptNode, -3, 0);
    xf.nKind = 3;
    EXPECT_EQ(zpathAffineTransform(paths, 1, &xf, nullptr), 0);
    EXPECT_EQ(TakeError(), "3200/1/71005");

    tagZPATH* bad[1] = {nullptr};
    xf.nKind = AFXFORM_ROTATE;
    EXPECT_EQ(zpathAffineTransform(bad, 1, &xf, nullptr), 0);
    EXPECT_EQ(TakeError(), "4026/2/71005");
}

// Where the fit puts the point (px, py) for anchor (0, 0), target (100, 50)
// and the given tangent, offset and mode.
tagDPOINT Fit(double px, double py, double tx, double ty, double offset, int mode, int* result = nullptr) {
    TestPath p({{px, py}}, false);
    tagZPATH* paths[1] = {p.get()};
    const int r = zpathFitToPath(paths, 1, 0, 0, 100, 50, tx, ty, offset, mode);
    if (result)
        *result = r;
    else
        EXPECT_EQ(r, 1);
    return p[0].dptNode;
}

TEST(TransformTest, FitToPathModes) {
    // Mode 0 turns the x axis onto the tangent; tangents straight up or down
    // use the angles +-1.570796326795.
    ExpectPoint(Fit(1, 0, 3, 4, 0, 0), 100.6, 50.8);
    ExpectPoint(Fit(1, 0, -2, 0, 0, 0), 99, 50);
    const double c = std::cos(1.570796326795), s = std::sin(1.570796326795);
    ExpectPoint(Fit(1, 0, 0, -5, 0, 0), 100 + c, 50 - s, 1e-15); // turned by +1.570796326795
    ExpectPoint(Fit(1, 0, 0, 5, 0, 0), 100 + c, 50 + s, 1e-15);  // turned by -1.570796326795
    // Mode 1 slants the y axis onto the tangent's normal, mode 2 the x axis
    // onto the tangent.
    ExpectPoint(Fit(0, 1, 3, 4, 0, 1), 99.2, 50.6);
    ExpectPoint(Fit(1, 0, 3, 4, 0, 1), 101, 50);
    ExpectPoint(Fit(1, 0, 3, 4, 0, 2), 100.6, 50.8);
    ExpectPoint(Fit(0, 1, 3, 4, 0, 2), 100, 51);
    // Mode 3 only moves, to the target shifted along the normal by the offset.
    ExpectPoint(Fit(2, 3, 3, 4, 2, 3), 100 - 1.6 + 2, 50 + 1.2 + 3);
    // Mode 4 is refused.
    int result = -1;
    ExpectPoint(Fit(2, 3, 3, 4, 0, 4, &result), 2, 3);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(TakeError(), "3200/1/71005");
}

TEST(TransformTest, FitToPathWithoutTangentOnlyMoves) {
    // A glyph placed where the curve has no direction (a cusp, a zero-length
    // segment) still goes to the target, unturned and without the offset.
    for (int mode = 0; mode <= 3; ++mode) {
        SCOPED_TRACE(mode);
        ExpectPoint(Fit(2, 3, 0, 0, 5, mode), 102, 53);
        ExpectPoint(Fit(2, 3, 1e-10, 0, 5, mode), 102, 53);
        EXPECT_EQ(TakeError(), "none");
    }
    int result = -1;
    ExpectPoint(Fit(2, 3, 0, 0, 5, 4, &result), 2, 3);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(TakeError(), "3200/1/71005");
}

} // namespace
