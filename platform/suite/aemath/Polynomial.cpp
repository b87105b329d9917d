#include "platform/suite/aemath/Polynomial.h"

#include <algorithm>
#include <cmath>

namespace {

// A leading coefficient smaller than this fraction of the largest one is
// rounding noise of the caller's arithmetic and lowers the degree.
constexpr double kNegligible = 1e-12;
// A discriminant smaller than this fraction of its terms marks a repeated root.
constexpr double kRepeated = 1e-12;
constexpr double kPi = 3.14159265358979323846;

// A short list of roots on the stack: the finders run for every scan line of
// every fill mask, so they allocate nothing.
struct RootList {
    double v[8];
    int n = 0;
    void push_back(double t) {
        if (n < 8)
            v[n++] = t;
    }
    double* begin() { return v; }
    double* end() { return v + n; }
};

// Degree after dropping negligible leading coefficients; -1 when every
// coefficient is zero or one is not finite (no roots in either case).
int EffectiveDegree(const double* c, int n) {
    double scale = 0.0;
    for (int i = 0; i <= n; ++i) {
        if (!std::isfinite(c[i]))
            return -1;
        scale = std::max(scale, std::fabs(c[i]));
    }
    if (scale == 0.0)
        return -1;
    while (n > 0 && std::fabs(c[n]) <= kNegligible * scale)
        --n;
    return n;
}

double Horner(const double* c, int n, double t) {
    double v = c[n];
    for (int i = n - 1; i >= 0; --i)
        v = v * t + c[i];
    return v;
}

double HornerDerivative(const double* c, int n, double t) {
    double v = 0.0;
    for (int i = n; i >= 1; --i)
        v = v * t + i * c[i];
    return v;
}

// Size of the terms summed when evaluating at t: the yardstick for deciding
// that a value is zero up to rounding.
double EvalMagnitude(const double* c, int n, double t) {
    double m = 0.0;
    double p = 1.0;
    const double at = std::fabs(t);
    for (int i = 0; i <= n; ++i) {
        m += std::fabs(c[i]) * p;
        p *= at;
    }
    return m;
}

// Newton steps kept only while they reduce the residual; the closed forms
// are close enough that two steps reach the limit of doubles.
double Polish(const double* c, int n, double t) {
    double f = Horner(c, n, t);
    for (int k = 0; k < 2 && f != 0.0; ++k) {
        const double d = HornerDerivative(c, n, t);
        if (d == 0.0 || !std::isfinite(d))
            break;
        const double next = t - f / d;
        const double fn = Horner(c, n, next);
        if (!(std::fabs(fn) < std::fabs(f)))
            break;
        t = next;
        f = fn;
    }
    return t;
}

void SortUnique(RootList& roots) {
    std::sort(roots.begin(), roots.end());
    roots.n = static_cast<int>(std::unique(roots.begin(), roots.end()) - roots.begin());
}

// Real roots of the polynomial of exact degree 1 or 2 (c[n] != 0).
void LowRoots(const double* c, int n, RootList& out) {
    if (n == 1) {
        out.push_back(-c[0] / c[1]);
        return;
    }
    const double a = c[2], b = c[1], cc = c[0];
    const double disc = b * b - 4.0 * a * cc;
    const double mag = std::max(b * b, std::fabs(4.0 * a * cc));
    if (std::fabs(disc) <= kRepeated * mag) {
        out.push_back(-b / (2.0 * a));
        return;
    }
    if (disc < 0.0)
        return;
    const double q = -0.5 * (b + std::copysign(std::sqrt(disc), b));
    out.push_back(q / a);
    out.push_back(cc / q);
}

// Real roots of the polynomial of exact degree 3 (c[3] != 0), by the closed
// form on the depressed monic cubic, each polished on the original.
void CubicRoots(const double* c, RootList& out) {
    const double A = c[2] / c[3], B = c[1] / c[3], C = c[0] / c[3];
    const double p = B - A * A / 3.0;
    const double q = 2.0 * A * A * A / 27.0 - A * B / 3.0 + C;
    const double shift = -A / 3.0;
    const double S = std::max({std::fabs(A), std::sqrt(std::fabs(B)), std::cbrt(std::fabs(C))});
    const double hq = q / 2.0, tp = p / 3.0;
    const double D = hq * hq + tp * tp * tp;
    const double mag = std::max(hq * hq, std::fabs(tp * tp * tp));
    const double monic[4] = {C, B, A, 1.0};

    if (std::fabs(p) <= kRepeated * S * S && std::fabs(q) <= kRepeated * S * S * S) {
        out.push_back(shift); // triple root
        return;
    }
    if (std::fabs(D) <= kRepeated * mag) {
        // One simple and one double root; the double root is an extremum, so it
        // is refined on the derivative, where it is a simple root.
        out.push_back(Polish(monic, 3, shift + 3.0 * q / p));
        const double deriv[3] = {B, 2.0 * A, 3.0};
        out.push_back(Polish(deriv, 2, shift - 1.5 * q / p));
        return;
    }
    if (D > 0.0) {
        const double sd = std::sqrt(D);
        const double u = -std::copysign(std::cbrt(std::fabs(hq) + sd), hq);
        const double v = u != 0.0 ? -tp / u : 0.0;
        out.push_back(Polish(monic, 3, shift + u + v));
        return;
    }
    const double r = std::sqrt(-tp);
    const double cosArg = std::clamp(-hq / (r * r * r), -1.0, 1.0);
    const double phi = std::acos(cosArg);
    for (int k = 0; k < 3; ++k)
        out.push_back(Polish(monic, 3, shift + 2.0 * r * std::cos((phi + 2.0 * kPi * k) / 3.0)));
}

// Root of a polynomial inside [a, b] whose ends have values of opposite
// signs: Newton steps kept inside the bracket, bisection otherwise.
double Bracketed(const double* c, int n, double a, double b, double fa) {
    double t = 0.5 * (a + b);
    for (int k = 0; k < 200; ++k) {
        const double f = Horner(c, n, t);
        if (f == 0.0)
            return t;
        if ((f < 0.0) == (fa < 0.0)) {
            a = t;
            fa = f;
        } else {
            b = t;
        }
        if (b - a <= 1e-16 * std::max(1.0, std::fabs(t)))
            break;
        const double d = HornerDerivative(c, n, t);
        double next = d != 0.0 ? t - f / d : a - 1.0;
        if (!(next > a && next < b))
            next = 0.5 * (a + b);
        t = next;
    }
    return t;
}

// Real roots in [lo, hi]: the roots of the derivative split the range into
// monotone pieces, each holding at most one root.
void RootsInRange(const double* c, int n, double lo, double hi, RootList& out) {
    n = EffectiveDegree(c, n);
    if (n < 1)
        return;
    if (n <= 2) {
        RootList r;
        LowRoots(c, n, r);
        for (double t : r)
            if (t >= lo && t <= hi)
                out.push_back(t);
        return;
    }
    double d[8];
    for (int i = 1; i <= n; ++i)
        d[i - 1] = i * c[i];
    RootList crit;
    RootsInRange(d, n - 1, lo, hi, crit);
    SortUnique(crit);

    RootList pts;
    pts.push_back(lo);
    for (double t : crit)
        if (t > lo && t < hi)
            pts.push_back(t);
    pts.push_back(hi);

    auto valueAt = [&](double t) {
        const double v = Horner(c, n, t);
        return std::fabs(v) <= 1e-14 * EvalMagnitude(c, n, t) ? 0.0 : v;
    };
    double vals[8];
    for (int i = 0; i < pts.n; ++i)
        vals[i] = valueAt(pts.v[i]);
    for (int i = 0; i < pts.n; ++i) {
        if (vals[i] == 0.0) {
            out.push_back(pts.v[i]); // a root at a piece boundary (touching roots too)
            continue;
        }
        if (i + 1 < pts.n && vals[i + 1] != 0.0 && (vals[i] < 0.0) != (vals[i + 1] < 0.0))
            out.push_back(Bracketed(c, n, pts.v[i], pts.v[i + 1], vals[i]));
    }
}

int Store(RootList& roots, tagROOTS* pRoots, int room) {
    SortUnique(roots);
    const int count = std::min(roots.n, room);
    for (int i = 0; i < count; ++i)
        pRoots->pRoot[i] = roots.v[i];
    pRoots->nRootNo = count;
    return count;
}

} // namespace

double PolyValue(int nDegree, const double* pCoef, double t) {
    if (!pCoef || nDegree < 0)
        return 0.0;
    return Horner(pCoef, nDegree, t);
}

int GetPolyDeriative(int nDegree, const double* pCoef, tagPOLYNOMIAL* pResult) {
    if (!pCoef || !pResult || !pResult->pCoef || nDegree < 1)
        return 0;
    for (int i = 1; i <= nDegree; ++i)
        pResult->pCoef[i - 1] = i * pCoef[i];
    pResult->nDegree = nDegree - 1;
    return 1;
}

int FindQuadraticRoot(int nDegree, const double* pCoef, tagROOTS* pRoots) {
    if (!pRoots)
        return 0;
    pRoots->nRootNo = 0;
    if (!pCoef || !pRoots->pRoot || nDegree < 1 || nDegree > 2)
        return 0;
    const int n = EffectiveDegree(pCoef, nDegree);
    RootList roots;
    if (n >= 1)
        LowRoots(pCoef, n, roots);
    return Store(roots, pRoots, 2);
}

int FindCubicRoot(int nDegree, const double* pCoef, tagROOTS* pRoots) {
    if (!pRoots)
        return 0;
    pRoots->nRootNo = 0;
    if (!pCoef || !pRoots->pRoot || nDegree < 1 || nDegree > 3)
        return 0;
    const int n = EffectiveDegree(pCoef, nDegree);
    RootList roots;
    if (n == 3)
        CubicRoots(pCoef, roots);
    else if (n >= 1)
        LowRoots(pCoef, n, roots);
    for (double t : roots)
        if (!std::isfinite(t))
            return 0;
    return Store(roots, pRoots, 3);
}

int FindDegree5BezierRoot(int nCount, const double* pW, tagROOTS* pRoots) {
    if (!pRoots)
        return 0;
    pRoots->nRootNo = 0;
    if (!pW || !pRoots->pRoot || nCount < 2 || nCount > 6)
        return 0;
    // Power form of the Bernstein polynomial: sum of w_i C(n,i) t^i (1-t)^(n-i).
    const int n = nCount - 1;
    static const double kBinom[6][6] = {{1, 0, 0, 0, 0, 0}, {1, 1, 0, 0, 0, 0}, {1, 2, 1, 0, 0, 0},
                                        {1, 3, 3, 1, 0, 0}, {1, 4, 6, 4, 1, 0}, {1, 5, 10, 10, 5, 1}};
    double c[6] = {0, 0, 0, 0, 0, 0};
    for (int i = 0; i <= n; ++i)
        for (int k = 0; k <= n - i; ++k)
            c[i + k] += pW[i] * kBinom[n][i] * kBinom[n - i][k] * ((k & 1) ? -1.0 : 1.0);
    RootList roots;
    RootsInRange(c, n, 0.0, 1.0, roots);
    return Store(roots, pRoots, n);
}
