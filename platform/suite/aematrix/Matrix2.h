#pragma once
// 2x2 matrices and vectors for small linear systems: M * v is the matrix
// applied to the column vector v.

#include "platform/base/Export.h"
#include "platform/suite/aematrix/DPoint.h"

class KN_EXPORT CVector2 {
public:
    CVector2() : x(0.0), y(0.0) {}
    CVector2(double x_, double y_) : x(x_), y(y_) {}
    operator tagDPOINT() const { return tagDPOINT{x, y}; }

    double x, y;
};

class KN_EXPORT CMatrix2 {
public:
    // The identity.
    CMatrix2();
    // a[row][column].
    explicit CMatrix2(const double a[2][2]);

    // Inverts in place: nonzero on success, 0 (matrix unchanged) when singular.
    int inverse();

    double m[2][2];
};

KN_EXPORT CVector2 operator*(const CMatrix2& m, const CVector2& v);
