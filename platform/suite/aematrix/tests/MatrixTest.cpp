/*
 * Checks the matrix library by the numbers it yields: the element layout of each builder, the
 * order of products, the perspective division, and both inverses. Map sends a point through a
 * CMatrix3 and lets the conversion to tagDPOINT do the division. ExpectMatrix compares nine
 * elements in row order, exactly unless a tolerance is given.
 */
#include "platform/suite/aematrix/Matrix2.h"
#include "platform/suite/aematrix/Matrix3.h"

#include <cmath>

#include <gtest/gtest.h>

namespace {

tagDPOINT Map(const CMatrix3& m, double x, double y) {
    return CVector3(x, y) * m;
}

void ExpectMatrix(const CMatrix3& m, const double (&want)[9], double tol = 0.0) {
    for (int i = 0; i < 9; ++i)
        EXPECT_NEAR(m.m[i], want[i], tol) << "element " << i;
}

// The same m goes through the builders in turn, so an element left over from the previous one
// would show up as a mismatch.
TEST(MatrixTest, BuildersFillTheRowsTheCallersRelyOn) {
    CMatrix3 m;
    ExpectMatrix(m, {1, 0, 0, 0, 1, 0, 0, 0, 1});
    ExpectMatrix(TranslationMatrix(m, 3, -4), {1, 0, 0, 0, 1, 0, 3, -4, 1});
    ExpectMatrix(ResizeMatrix(m, 2, 5), {2, 0, 0, 0, 5, 0, 0, 0, 1});
    ExpectMatrix(SkewMatrix(m, 0.5, 0.25), {1, 0.25, 0, 0.5, 1, 0, 0, 0, 1});
    ExpectMatrix(PerspectiveMatrix(m, 0.1, 0.2), {1, 0, 0.1, 0, 1, 0.2, 0, 0, 1});
    ExpectMatrix(PerspectiveMatrix(m, 0, 0), {1, 0, 0, 0, 1, 0, 0, 0, 1});
    const double a = 0.3;
    ExpectMatrix(RotateMatrix(m, a), {std::cos(a), -std::sin(a), 0, std::sin(a), std::cos(a), 0, 0, 0, 1});

    // Skew: x' = x + kx y, y' = y + ky x.
    SkewMatrix(m, 0.5, 0.25);
    // x = 2 + 0.5 * 4 = 4 and y = 4 + 0.25 * 2 = 4.5.
    const tagDPOINT p = Map(m, 2, 4);
    EXPECT_DOUBLE_EQ(p.x, 4.0);
    EXPECT_DOUBLE_EQ(p.y, 4.5);
}

TEST(MatrixTest, ProductAppliesItsLeftFactorFirst) {
    CMatrix3 t, r;
    TranslationMatrix(t, 1, 0);
    RotateMatrix(r, 3.14159265358979323846 / 2);
    // Translate (1, 0) to (2, 0), then rotate: (x, y) -> (y, -x).
    const tagDPOINT tr = Map(t * r, 1, 0);
    EXPECT_NEAR(tr.x, 0.0, 1e-12);
    EXPECT_NEAR(tr.y, -2.0, 1e-12);
    // Rotate (1, 0) to (0, -1), then translate.
    const tagDPOINT rt = Map(r * t, 1, 0);
    EXPECT_NEAR(rt.x, 1.0, 1e-12);
    EXPECT_NEAR(rt.y, -1.0, 1e-12);
}

TEST(MatrixTest, PerspectiveDividesByTheThirdComponent) {
    CMatrix3 p;
    PerspectiveMatrix(p, 0.5, 0.25);
    const CVector3 v = CVector3(2, 4) * p; // w = 1 + 2 * 0.5 + 4 * 0.25 = 3
    EXPECT_DOUBLE_EQ(v.w, 3.0);
    const tagDPOINT pt = v;
    EXPECT_DOUBLE_EQ(pt.x, 2.0 / 3.0);
    EXPECT_DOUBLE_EQ(pt.y, 4.0 / 3.0);
    const tagDPOINT atInfinity = CVector3(5, 6, 0);
    EXPECT_EQ(atInfinity.x, 5.0);
    EXPECT_EQ(atInfinity.y, 6.0);
}

TEST(MatrixTest, InverseUndoesAndRefusesSingularMatrices) {
    CMatrix3 a, b, c;
    RotateMatrix(a, 0.7);
    TranslationMatrix(b, 10, -3);
    // The determinant is 2e-10, but so is the product of the row lengths, so the relative test
    // accepts the matrix.
    ResizeMatrix(c, 1e-5, 2e-5); // small but regular
    for (CMatrix3 m : {a * b, b * c * a, c}) {
        CMatrix3 inv = m;
        ASSERT_EQ(inv.inverse(), 1);
        ExpectMatrix(m * inv, {1, 0, 0, 0, 1, 0, 0, 0, 1}, 1e-9);
    }

    CMatrix3 singular;
    // A zero row makes both the determinant and the bound 0, and a failed inverse must leave the
    // elements as they were.
    ResizeMatrix(singular, 0.0, 3.0);
    const CMatrix3 before = singular;
    EXPECT_EQ(singular.inverse(), 0);
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(singular.m[i], before.m[i]);
    // The second row is twice the first: the determinant is 1 * 4 + 2 * (-2) + 0 * (-10) = 0.
    tagAEMATRIX3 rows = {{1, 2, 0, 2, 4, 0, 5, 5, 1}}; // dependent rows
    CMatrix3 dependent(rows);
    EXPECT_EQ(dependent.inverse(), 0);
}

TEST(MatrixTest, TwoByTwoSolve) {
    const double a[2][2] = {{4, 1}, {1, 3}};
    CMatrix2 m(a);
    ASSERT_EQ(m.inverse(), 1);
    // The determinant is 4 * 3 - 1 * 1 = 11 and the inverse is (3, -1; -1, 4) / 11, which takes
    // (1, 2) to (1/11, 7/11).
    const tagDPOINT x = m * CVector2(1, 2); // solves 4x + y = 1, x + 3y = 2
    EXPECT_NEAR(x.x, 1.0 / 11.0, 1e-15);
    EXPECT_NEAR(x.y, 7.0 / 11.0, 1e-15);
    const double s[2][2] = {{1, 2}, {2, 4}};
    CMatrix2 singular(s);
    EXPECT_EQ(singular.inverse(), 0);
    EXPECT_EQ(singular.m[1][1], 4.0);
}

} // namespace
