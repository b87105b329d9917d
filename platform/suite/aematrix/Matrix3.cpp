/*
 * Builds, multiplies and inverts 3x3 transforms for row vectors. The builder functions overwrite a
 * caller's matrix, operator* chains such matrices, and a CVector3 carries a point through the
 * result. The division by w waits until the vector is converted to tagDPOINT, so several matrices
 * can be applied in a row without losing perspective.
 */
#include "platform/suite/aematrix/Matrix3.h"

#include <cmath>

#include "platform/suite/aemath/AeMath.h"

CMatrix3::CMatrix3() {
    identity();
}

CMatrix3::CMatrix3(const tagAEMATRIX3& src) : tagAEMATRIX3(src) {}

void CMatrix3::identity() {
    for (int i = 0; i < 9; ++i)
        m[i] = (i % 4 == 0) ? 1.0 : 0.0;
}

// The cofactors c00, c01 and c02 serve twice: expanded along the first row they give the
// determinant, and divided by it they form the first column of the inverse.
int CMatrix3::inverse() {
    const CMatrix3& a = *this;
    const double c00 = a(1, 1) * a(2, 2) - a(1, 2) * a(2, 1);
    const double c01 = a(1, 2) * a(2, 0) - a(1, 0) * a(2, 2);
    const double c02 = a(1, 0) * a(2, 1) - a(1, 1) * a(2, 0);
    const double det = a(0, 0) * c00 + a(0, 1) * c01 + a(0, 2) * c02;
    // Singular when the determinant is negligible beside the product of the
    // row lengths, its largest possible value: the test does not depend on
    // the scale of the matrix.
    double bound = 1.0;
    for (int r = 0; r < 3; ++r)
        bound *= std::sqrt(a(r, 0) * a(r, 0) + a(r, 1) * a(r, 1) + a(r, 2) * a(r, 2));
    // Negated so that a NaN determinant, for which the comparison is false, is refused as well.
    if (!(std::fabs(det) > AEMATH_TOLERANCE * bound) || !std::isfinite(det))
        return 0;
    // The result needs its own matrix because a refers to *this: storing elements in place would
    // spoil the cofactors still to be computed.
    CMatrix3 inv;
    inv(0, 0) = c00 / det;
    inv(1, 0) = c01 / det;
    inv(2, 0) = c02 / det;
    inv(0, 1) = (a(0, 2) * a(2, 1) - a(0, 1) * a(2, 2)) / det;
    inv(1, 1) = (a(0, 0) * a(2, 2) - a(0, 2) * a(2, 0)) / det;
    inv(2, 1) = (a(0, 1) * a(2, 0) - a(0, 0) * a(2, 1)) / det;
    inv(0, 2) = (a(0, 1) * a(1, 2) - a(0, 2) * a(1, 1)) / det;
    inv(1, 2) = (a(0, 2) * a(1, 0) - a(0, 0) * a(1, 2)) / det;
    inv(2, 2) = (a(0, 0) * a(1, 1) - a(0, 1) * a(1, 0)) / det;
    *this = inv;
    return 1;
}

CMatrix3 CMatrix3::operator*(const CMatrix3& right) const {
    CMatrix3 r;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            r(i, j) = (*this)(i, 0) * right(0, j) + (*this)(i, 1) * right(1, j) + (*this)(i, 2) * right(2, j);
    return r;
}

CVector3::operator tagDPOINT() const {
    if (w == 0.0)
        return tagDPOINT{x, y};
    return tagDPOINT{x / w, y / w};
}

CVector3 operator*(const CVector3& v, const CMatrix3& m) {
    return CVector3(v.x * m(0, 0) + v.y * m(1, 0) + v.w * m(2, 0),
                    v.x * m(0, 1) + v.y * m(1, 1) + v.w * m(2, 1),
                    v.x * m(0, 2) + v.y * m(1, 2) + v.w * m(2, 2));
}

// Like the other builders, this resets m first, so its old content is lost, and returns m so the
// call can stand inside an expression.
CMatrix3& TranslationMatrix(CMatrix3& m, double dx, double dy) {
    m.identity();
    m(2, 0) = dx;
    m(2, 1) = dy;
    return m;
}

CMatrix3& ResizeMatrix(CMatrix3& m, double sx, double sy) {
    m.identity();
    m(0, 0) = sx;
    m(1, 1) = sy;
    return m;
}

CMatrix3& SkewMatrix(CMatrix3& m, double kx, double ky) {
    m.identity();
    m(0, 1) = ky;
    m(1, 0) = kx;
    return m;
}

// With y growing downwards a positive angle turns counterclockwise on screen: (1, 0) goes to (cos,
// -sin).
CMatrix3& RotateMatrix(CMatrix3& m, double angle) {
    const double c = std::cos(angle), s = std::sin(angle);
    m.identity();
    m(0, 0) = c;
    m(0, 1) = -s;
    m(1, 0) = s;
    m(1, 1) = c;
    return m;
}

CMatrix3& PerspectiveMatrix(CMatrix3& m, double px, double py) {
    m.identity();
    m(0, 2) = px;
    m(1, 2) = py;
    return m;
}
