/*
 * Inverts 2x2 matrices through the determinant and applies them to column vectors, so a small
 * linear system is solved as inverse times right-hand side.
 */
#include "platform/suite/aematrix/Matrix2.h"

#include <cmath>

#include "platform/suite/aemath/AeMath.h"

CMatrix2::CMatrix2() : m{{1.0, 0.0}, {0.0, 1.0}} {}

CMatrix2::CMatrix2(const double a[2][2]) : m{{a[0][0], a[0][1]}, {a[1][0], a[1][1]}} {}

int CMatrix2::inverse() {
    const double det = m[0][0] * m[1][1] - m[0][1] * m[1][0];
    const double bound = std::hypot(m[0][0], m[0][1]) * std::hypot(m[1][0], m[1][1]);
    // The negated comparison also refuses a NaN determinant and the zero matrix, where 0 > 0 is
    // false.
    if (!(std::fabs(det) > AEMATH_TOLERANCE * bound) || !std::isfinite(det))
        return 0;
    const double a = m[0][0], b = m[0][1], c = m[1][0], d = m[1][1];
    m[0][0] = d / det;
    m[0][1] = -b / det;
    m[1][0] = -c / det;
    m[1][1] = a / det;
    return 1;
}

CVector2 operator*(const CMatrix2& m, const CVector2& v) {
    return CVector2(m.m[0][0] * v.x + m.m[0][1] * v.y, m.m[1][0] * v.x + m.m[1][1] * v.y);
}
