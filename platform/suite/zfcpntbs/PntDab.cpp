/*
 * Builds brush shapes: PntMakeShape gets each pixel's distance from the centre through PntIsqrt
 * and turns it into a strength byte.
 */
#include "platform/suite/zfcpntbs/PntDab.h"

#include <cmath>

uint32_t PntIsqrt(uint64_t v) {
    uint64_t r = uint64_t(std::sqrt(double(v)));
    // The double estimate can be off for large v, so both loops step it to the exact floor.
    while (r * r > v)
        --r;
    while ((r + 1) * (r + 1) <= v)
        ++r;
    return uint32_t(r);
}

void PntMakeShape(int d, int hardness, int bAliased, BYTE* pOut) {
    const int64_t dd = int64_t(d) * d;
    const int64_t R = 128 * int64_t(d);
    const int64_t H = R * hardness / 100;
    for (int j = 0; j < d; ++j) {
        const int64_t v = 2 * j - (d - 1);
        for (int i = 0; i < d; ++i) {
            const int64_t u = 2 * i - (d - 1);
            const int64_t q = u * u + v * v;
            BYTE s;
            if (bAliased) {
                s = q <= dd ? 255 : 0;
            } else {
                const int64_t D = PntIsqrt(uint64_t(q) * 16384);
                // At hardness 100 H equals R, so the first two branches catch every D and the
                // division by R - H never sees zero.
                if (D >= R)
                    s = 0;
                else if (D <= H)
                    s = 255;
                else
                    s = BYTE((255 * (R - D) + (R - H) / 2) / (R - H));
            }
            pOut[j * d + i] = s;
        }
    }
}
