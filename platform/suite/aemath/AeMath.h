#pragma once
// Tolerant comparisons of doubles and the intersection of two lines. Every
// comparison uses one absolute tolerance, so that geometry that is equal
// within it compares equal everywhere in the suite.

#include "platform/base/Export.h"

// Values closer than this are equal; a value smaller than this is zero.
constexpr double AEMATH_TOLERANCE = 1e-8;

// Nonzero (1) when |x| < AEMATH_TOLERANCE.
KN_EXTERN_C int IsZero(double x);
// Nonzero (1) when |a - b| < AEMATH_TOLERANCE.
KN_EXTERN_C int IsEqual(double a, double b);
// 1 when a < b beyond the tolerance, else 0. Exactly one of IsLess, IsEqual
// and IsGreat holds for two finite values.
KN_EXTERN_C int IsLess(double a, double b);
// 1 when a > b beyond the tolerance, else 0.
KN_EXTERN_C int IsGreat(double a, double b);
// 1 when a and b are both positive or both negative; zero has no sign.
KN_EXTERN_C int IsSameSign(double a, double b);
// x, or 0 when x is zero within the tolerance.
KN_EXTERN_C double ZeroFilter(double x);

// Crossing of the lines a1 x + b1 y + c1 = 0 and a2 x + b2 y + c2 = 0. Returns 1
// with x then y in pResult when they meet in one point; 0 when they are
// parallel (the sine of their angle below the tolerance), coincide, or a line
// is degenerate (a = b = 0).
KN_EXTERN_C int SolveXYEqu(double a1, double b1, double c1, double a2, double b2, double c2, double* pResult);

#include "platform/suite/aemath/Polynomial.h"
