/*
 * Compares doubles, mostly under one absolute tolerance, and intersects two lines by Cramer's
 * rule.
 */
#include "platform/suite/aemath/AeMath.h"

#include <cmath>

int IsZero(double x) {
    return std::fabs(x) < AEMATH_TOLERANCE ? 1 : 0;
}

int IsEqual(double a, double b) {
    return std::fabs(a - b) < AEMATH_TOLERANCE ? 1 : 0;
}

int IsLess(double a, double b) {
    // A gap of exactly the tolerance counts as less, because IsEqual tests strictly below it; the
    // two never hold together.
    return b - a >= AEMATH_TOLERANCE ? 1 : 0;
}

int IsGreat(double a, double b) {
    return a - b >= AEMATH_TOLERANCE ? 1 : 0;
}

int IsSameSign(double a, double b) {
    return ((a > 0.0 && b > 0.0) || (a < 0.0 && b < 0.0)) ? 1 : 0;
}

double ZeroFilter(double x) {
    return IsZero(x) ? 0.0 : x;
}

int SolveXYEqu(double a1, double b1, double c1, double a2, double b2, double c2, double* pResult) {
    if (!pResult)
        return 0;
    const double n1 = std::hypot(a1, b1);
    const double n2 = std::hypot(a2, b2);
    if (n1 == 0.0 || n2 == 0.0)
        return 0;
    const double det = a1 * b2 - a2 * b1;
    // det / (n1 n2) is the sine of the angle between the two lines.
    if (!(std::fabs(det) >= AEMATH_TOLERANCE * n1 * n2))
        return 0;
    // For 10x - 10y = 0 and -10x - 10y + 100 = 0, det is -200 and x is -1000 / -200 = 5.
    pResult[0] = (b1 * c2 - b2 * c1) / det;
    pResult[1] = (a2 * c1 - a1 * c2) / det;
    return 1;
}
