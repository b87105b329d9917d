#pragma once
// 3x3 matrices over row vectors: a point (x, y) maps as (x, y, 1) x M, then x
// and y are divided by the third component. A product A * B applies A first,
// then B.

#include "platform/base/Export.h"
#include "platform/suite/aematrix/DPoint.h"

// Nine doubles in row order: m[3 * row + column].
struct tagAEMATRIX3 {
    double m[9];
};
static_assert(sizeof(tagAEMATRIX3) == 72, "tagAEMATRIX3 is nine doubles");

class KN_EXPORT CMatrix3 : public tagAEMATRIX3 {
public:
    // The identity.
    CMatrix3();
    CMatrix3(const tagAEMATRIX3& src);
    CMatrix3(const CMatrix3& src) = default;
    CMatrix3& operator=(const CMatrix3& src) = default;

    double& operator()(int row, int column) { return m[3 * row + column]; }
    double operator()(int row, int column) const { return m[3 * row + column]; }

    void identity();
    // Inverts in place: nonzero on success, 0 (matrix unchanged) when singular.
    int inverse();
    CMatrix3 operator*(const CMatrix3& right) const;
};

// A row vector (x, y, w).
class KN_EXPORT CVector3 {
public:
    CVector3() : x(0.0), y(0.0), w(1.0) {}
    CVector3(double x_, double y_, double w_ = 1.0) : x(x_), y(y_), w(w_) {}
    CVector3(const tagDPOINT& pt) : x(pt.x), y(pt.y), w(1.0) {}

    // The point (x / w, y / w); a vector with w = 0 (a point at infinity) gives
    // (x, y) undivided.
    operator tagDPOINT() const;

    double x, y, w;
};

KN_EXPORT CVector3 operator*(const CVector3& v, const CMatrix3& m);

// Rows (1, 0, 0), (0, 1, 0), (dx, dy, 1).
KN_EXPORT CMatrix3& TranslationMatrix(CMatrix3& m, double dx, double dy);
// Rows (sx, 0, 0), (0, sy, 0), (0, 0, 1).
KN_EXPORT CMatrix3& ResizeMatrix(CMatrix3& m, double sx, double sy);
// Rows (1, ky, 0), (kx, 1, 0), (0, 0, 1): x' = x + kx y, y' = y + ky x.
KN_EXPORT CMatrix3& SkewMatrix(CMatrix3& m, double kx, double ky);
// Rows (cos, -sin, 0), (sin, cos, 0), (0, 0, 1); angle in radians.
KN_EXPORT CMatrix3& RotateMatrix(CMatrix3& m, double angle);
// Rows (1, 0, px), (0, 1, py), (0, 0, 1); (0, 0) gives the identity.
KN_EXPORT CMatrix3& PerspectiveMatrix(CMatrix3& m, double px, double py);
