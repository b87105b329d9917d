/*
 * Checks the polynomial evaluation, derivative and root finders against polynomials whose roots
 * are known beforehand. Small wrappers call a finder, check that its return value agrees with the
 * stored count and hand back the roots as a vector, which ExpectRoots compares in order. The
 * degree-5 cases travel further: a list of roots is multiplied out to power form, turned into
 * Bernstein ordinates, and only then given to the finder.
 */
#include "platform/suite/aemath/AeMath.h"

#include <cmath>
#include <vector>

#include <gtest/gtest.h>

namespace {

std::vector<double> Cubic(double c0, double c1, double c2, double c3) {
    const double c[4] = {c0, c1, c2, c3};
    // The filler 99 and the count of -1 are values no table expects, so a slot counted but not
    // written shows up as a wrong root.
    double r[3] = {99, 99, 99};
    tagROOTS roots{-1, r};
    const int n = FindCubicRoot(3, c, &roots);
    EXPECT_EQ(n, roots.nRootNo);
    return std::vector<double>(r, r + n);
}

std::vector<double> Quadratic(double c0, double c1, double c2) {
    const double c[3] = {c0, c1, c2};
    double r[2] = {99, 99};
    tagROOTS roots{-1, r};
    const int n = FindQuadraticRoot(2, c, &roots);
    EXPECT_EQ(n, roots.nRootNo);
    return std::vector<double>(r, r + n);
}

void ExpectRoots(const std::vector<double>& got, const std::vector<double>& want, double tol) {
    // A size mismatch leaves this helper before the loop could index past the end of got; the
    // caller goes on with its next case.
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i)
        EXPECT_NEAR(got[i], want[i], tol) << "root " << i;
}

TEST(PolynomialTest, ValueAndDerivative) {
    const double c[4] = {1, -2, 0.5, 3}; // 1 - 2t + 0.5t^2 + 3t^3
    EXPECT_DOUBLE_EQ(PolyValue(3, c, 2.0), 1 - 4 + 2 + 24);
    double d[3] = {0, 0, 0};
    tagPOLYNOMIAL deriv{2, d};
    ASSERT_EQ(GetPolyDeriative(3, c, &deriv), 1);
    EXPECT_EQ(deriv.nDegree, 2);
    EXPECT_EQ(d[0], -2.0);
    EXPECT_EQ(d[1], 1.0);
    EXPECT_EQ(d[2], 9.0);
    EXPECT_EQ(GetPolyDeriative(0, c, &deriv), 0);
}

struct RootCase {
    const char* name;
    // Ascending powers; the quadratic table leaves c3 at 0 and does not pass it on.
    double c0, c1, c2, c3;
    std::vector<double> roots;
};

TEST(PolynomialTest, CubicRootTable) {
    // The expected roots are ascending, as the finder sorts them. The noise case has 1e-16 beside
    // a largest coefficient of 4, below the cutoff of 4e-12, so it is solved as a quadratic.
    const RootCase cases[] = {
        {"three simple roots", -6, 11, -6, 1, {1, 2, 3}},
        {"double root given once", -2, 5, -4, 1, {1, 2}},            // (t-1)^2 (t-2)
        {"double root inside [0, 1]", -0.75, 3.25, -4, 1, {0.5, 3}}, // (t-0.5)^2 (t-3)
        {"triple root given once", -0.125, 0.75, -1.5, 1, {0.5}},    // (t-0.5)^3
        {"one real root", 1, 0, 0, 1, {-1}},                         // t^3 + 1
        {"c3 = 0: quadratic", 3, -4, 1, 0, {1, 3}},
        {"c3 = 0 and no real root", 1, 0, 1, 0, {}},
        {"c3 = c2 = 0: linear", -1, 2, 0, 0, {0.5}},
        {"constant", 2, 0, 0, 0, {}},
        {"all-zero polynomial", 0, 0, 0, 0, {}},
        {"rounding noise as leading coefficient", 3, -4, 1, 1e-16, {1, 3}},
        {"root at 0", 0, 1, -3, 2, {0, 0.5, 1}}, // t (2t - 1)(t - 1)
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ExpectRoots(Cubic(c.c0, c.c1, c.c2, c.c3), c.roots, 1e-9);
    }
}

TEST(PolynomialTest, QuadraticRootTable) {
    // The last case is (t - 1e-6)(0.001t - 1). Its small root comes from dividing c0 by a sum of
    // like-signed terms, so no digits cancel.
    const RootCase cases[] = {
        {"two roots", 3, -4, 1, 0, {1, 3}},
        {"double root", 4, -4, 1, 0, {2}},
        {"no real root", 1, 0, 1, 0, {}},
        {"linear", -1, 2, 0, 0, {0.5}},
        {"all zero", 0, 0, 0, 0, {}},
        {"small roots without cancellation", 1e-6, -1.000000001, 1e-3, 0, {1e-6, 1000}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ExpectRoots(Quadratic(c.c0, c.c1, c.c2), c.roots, 1e-9);
    }
}

// A level line touching a Bezier segment at its highest point: the root is
// the extremum itself, once, as the derivative places it.
TEST(PolynomialTest, TangentCrossingGivesOneRootAtTheExtremum) {
    const double y[4] = {0.0, 12.0, 9.0, 3.0};
    // Bezier ordinates to ascending powers: here 0, 36, -45 and 12.
    const double c[4] = {y[0], 3 * (y[1] - y[0]), 3 * y[0] - 6 * y[1] + 3 * y[2],
                         y[3] - y[0] + 3 * y[1] - 3 * y[2]};
    double dc[3];
    tagPOLYNOMIAL d{2, dc};
    ASSERT_EQ(GetPolyDeriative(3, c, &d), 1);
    double er[2];
    tagROOTS ext{0, er};
    ASSERT_GE(FindQuadraticRoot(2, dc, &ext), 1);
    double tTop = -1;
    // The derivative 36 - 90t + 36t^2 has roots 0.5 and 2; only 0.5 lies on the segment.
    for (int i = 0; i < ext.nRootNo; ++i)
        if (er[i] > 0 && er[i] < 1)
            tTop = er[i];
    ASSERT_GT(tTop, 0.0);
    const double top = PolyValue(3, c, tTop);
    // Lowering the curve by its top value 8.25 gives 12(t - 0.5)^2 (t - 2.75), a double root at
    // the extremum.
    const auto roots = Cubic(c[0] - top, c[1], c[2], c[3]);
    int near = 0;
    for (double t : roots)
        if (std::fabs(t - tTop) < 1e-4) {
            // The search window is far wider than IsEqual's tolerance, so a double root split into
            // two neighbours would be counted twice.
            ++near;
            EXPECT_EQ(IsEqual(t, tTop), 1);
        }
    EXPECT_EQ(near, 1);
}

// Bernstein ordinates of a power-form polynomial of degree n.
std::vector<double> ToBernstein(const std::vector<double>& a) {
    const int n = static_cast<int>(a.size()) - 1;
    // Multiplying before dividing keeps each step whole: binom(5, 2) goes 1, 4, 10.
    auto binom = [](int n, int k) {
        double r = 1;
        for (int i = 1; i <= k; ++i)
            r = r * (n - k + i) / i;
        return r;
    };
    // The ordinate w[i] sums a[k] C(i,k) / C(n,k) for k up to i; for t at n = 2 that gives 0, 0.5,
    // 1.
    std::vector<double> w(n + 1, 0.0);
    for (int i = 0; i <= n; ++i)
        for (int k = 0; k <= i; ++k)
            w[i] += binom(i, k) / binom(n, k) * a[k];
    return w;
}

// Power form of the product of (t - r) over the roots.
std::vector<double> FromRoots(const std::vector<double>& roots) {
    std::vector<double> p{1.0};
    for (double r : roots) {
        std::vector<double> q(p.size() + 1, 0.0);
        for (size_t i = 0; i < p.size(); ++i) {
            // Multiplying by t moves a coefficient up one power, and the next line adds the -r
            // part. Roots 1 and 2 take {1} to {-1, 1} and then {2, -3, 1}.
            q[i + 1] += p[i];
            q[i] -= r * p[i];
        }
        p = q;
    }
    return p;
}

std::vector<double> Degree5(const std::vector<double>& w) {
    double r[5] = {99, 99, 99, 99, 99};
    tagROOTS roots{-1, r};
    // The count is fixed at 6, so w must hold six ordinates, which FromRoots yields from five
    // roots.
    const int n = FindDegree5BezierRoot(6, w.data(), &roots);
    EXPECT_EQ(n, roots.nRootNo);
    return std::vector<double>(r, r + n);
}

TEST(PolynomialTest, Degree5BezierRootsInUnitInterval) {
    struct Case {
        const char* name;
        std::vector<double> allRoots, inside;
    };
    const Case cases[] = {
        {"three inside, two outside", {0.1, 0.4, 0.75, -1.0, 2.0}, {0.1, 0.4, 0.75}},
        {"roots at both ends", {0.0, 1.0, 0.5, 3.0, -2.0}, {0.0, 0.5, 1.0}},
        {"five inside", {0.05, 0.3, 0.5, 0.7, 0.95}, {0.05, 0.3, 0.5, 0.7, 0.95}},
        {"none inside", {-0.5, 1.5, 2.0, -3.0, 4.0}, {}},
        {"close pair", {0.5, 0.5001, 3.0, 4.0, 5.0}, {0.5, 0.5001}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ExpectRoots(Degree5(ToBernstein(FromRoots(c.allRoots))), c.inside, 1e-9);
    }
    EXPECT_TRUE(Degree5({0, 0, 0, 0, 0, 0}).empty());
    // On [0, 1] the curve is a weighted mean of its ordinates, so it stays at or above 0.5.
    EXPECT_TRUE(Degree5({1, 2, 0.5, 3, 1, 4}).empty()); // positive control polygon
}

TEST(PolynomialTest, RootFindersRefuseBadArguments) {
    const double c[4] = {1, 2, 3, 4};
    double r[3];
    // The count starts at 7 to show that a refused call still resets it to 0.
    tagROOTS roots{7, r};
    EXPECT_EQ(FindCubicRoot(3, nullptr, &roots), 0);
    EXPECT_EQ(roots.nRootNo, 0);
    EXPECT_EQ(FindCubicRoot(4, c, &roots), 0);
    EXPECT_EQ(FindQuadraticRoot(3, c, &roots), 0);
    // The count is refused before the ordinates are read, so the four-element array is enough
    // here.
    EXPECT_EQ(FindDegree5BezierRoot(7, c, &roots), 0);
    // One coefficient that is not finite makes the effective degree -1, hence no roots.
    const double bad[4] = {NAN, 1, 0, 0};
    EXPECT_EQ(FindCubicRoot(3, bad, &roots), 0);
}

} // namespace
