/*
 * Packs small integers into words and message parameters, unpacks them again, and scales and
 * rounds numbers without losing the intermediate result. The packing macros cut each part to its
 * width before joining, so a negative low part cannot disturb the high one.
 */
#pragma once
// Word packing macros and integer helpers.

#include <cmath>

#include "platform/base/Types.h"

#define MAKEWORD(a, b) static_cast<WORD>((static_cast<BYTE>(a)) | (static_cast<WORD>(static_cast<BYTE>(b)) << 8))
#define MAKELONG(a, b)                                                                                       \
    static_cast<LONG>(static_cast<DWORD>(static_cast<WORD>(a)) | (static_cast<DWORD>(static_cast<WORD>(b)) << 16))
#define LOWORD(l) static_cast<WORD>(static_cast<DWORD_PTR>(l) & 0xffff)
#define HIWORD(l) static_cast<WORD>((static_cast<DWORD_PTR>(l) >> 16) & 0xffff)
#define LOBYTE(w) static_cast<BYTE>(static_cast<DWORD_PTR>(w) & 0xff)
#define HIBYTE(w) static_cast<BYTE>((static_cast<DWORD_PTR>(w) >> 8) & 0xff)
// Going through DWORD keeps the upper half of a 64-bit parameter zero even when the packed LONG is
// negative.
#define MAKEWPARAM(l, h) static_cast<WPARAM>(static_cast<DWORD>(MAKELONG(l, h)))
#define MAKELPARAM(l, h) static_cast<LPARAM>(static_cast<DWORD>(MAKELONG(l, h)))
#define MAKELRESULT(l, h) static_cast<LRESULT>(static_cast<DWORD>(MAKELONG(l, h)))
// The cast to short brings back the sign: a low word of 0xFFFB gives -5, not 65531.
#define GET_X_LPARAM(lp) (static_cast<int>(static_cast<short>(LOWORD(lp))))
#define GET_Y_LPARAM(lp) (static_cast<int>(static_cast<short>(HIWORD(lp))))

#ifndef ARRAYSIZE
// Works on true arrays only; for a pointer it would divide the pointer's own size.
#define ARRAYSIZE(a) (sizeof(a) / sizeof((a)[0]))
#endif

// number * numerator / denominator with a 64-bit intermediate, rounded half
// away from zero; -1 when the denominator is 0 or the result does not fit.
inline int MulDiv(int number, int numerator, int denominator) {
    if (denominator == 0)
        return -1;
    long long product = static_cast<long long>(number) * numerator;
    bool negative = (product < 0) != (denominator < 0);
    // Magnitudes are taken by unsigned subtraction, which also holds for the most negative int.
    unsigned long long p = product < 0 ? 0ull - static_cast<unsigned long long>(product) : product;
    unsigned long long d = denominator < 0 ? 0ull - static_cast<unsigned long long>(static_cast<long long>(denominator))
                                           : static_cast<unsigned long long>(denominator);
    // Adding half the divisor before dividing rounds the magnitude: 10 * 3 / 4 becomes (30 + 2) /
    // 4 = 8.
    unsigned long long q = (p + d / 2) / d;
    // A negative result may reach one further, to -2147483648.
    if (q > 0x7fffffffull + (negative ? 1u : 0u))
        return -1;
    return negative ? static_cast<int>(0ll - static_cast<long long>(q)) : static_cast<int>(q);
}

// Rounds to the nearest integer, halves to the even neighbour (the rounding
// of the suite's real arithmetic).
inline double RoundHalfEven(double v) {
    double f = std::floor(v);
    double diff = v - f;
    if (diff > 0.5)
        return f + 1.0;
    if (diff < 0.5)
        return f;
    // An exact half: 2.5 has the even floor 2 and stays there, 1.5 has the odd floor 1 and goes up
    // to 2.
    return std::fmod(f, 2.0) == 0.0 ? f : f + 1.0;
}
inline long long RoundHalfEvenToInt(double v) { return static_cast<long long>(RoundHalfEven(v)); }
