#pragma once
// Polynomials in one variable, coefficients in ascending powers (c0 + c1 t +
// c2 t^2 + ...), and their real roots.

#include "platform/base/Export.h"

// A polynomial whose coefficient array the caller supplies.
struct tagPOLYNOMIAL {
    int nDegree;
    double* pCoef;
};

// Real roots found by a root finder: their number and the caller's array.
struct tagROOTS {
    int nRootNo;
    double* pRoot;
};

// Value of the polynomial of degree n (n + 1 coefficients) at t.
KN_EXTERN_C double PolyValue(int nDegree, const double* pCoef, double t);

// Writes the n coefficients of the derivative of a polynomial of degree n
// into pResult->pCoef and sets pResult->nDegree to n - 1. 1 on success, 0 for
// a degree below 1 or a null argument.
KN_EXTERN_C int GetPolyDeriative(int nDegree, const double* pCoef, tagPOLYNOMIAL* pResult);

// Real roots of c0 + c1 t + c2 t^2 (degree 2, or 1 for a linear equation),
// ascending, into pRoots->pRoot (room for 2); their number is returned and
// stored in pRoots->nRootNo. A double root is given once. A polynomial whose
// coefficients are all zero has no roots.
KN_EXTERN_C int FindQuadraticRoot(int nDegree, const double* pCoef, tagROOTS* pRoots);

// Real roots of c0 + c1 t + c2 t^2 + c3 t^3 (degree 3; 1 and 2 are accepted
// too), ascending and without repeats, into pRoots->pRoot (room for 3). A
// leading coefficient that is negligible beside the others lowers the degree;
// an all-zero polynomial has no roots.
KN_EXTERN_C int FindCubicRoot(int nDegree, const double* pCoef, tagROOTS* pRoots);

// Roots in [0, 1] of the one-dimensional Bezier of nCount ordinates
// w0..w(nCount-1) at abscissae i / (nCount - 1); nCount is 6 for the degree-5
// curve of the nearest-point search (2 to 6 are accepted). Ascending, without
// repeats, into pRoots->pRoot (room for nCount - 1). All-zero ordinates give
// no roots.
KN_EXTERN_C int FindDegree5BezierRoot(int nCount, const double* pW, tagROOTS* pRoots);
