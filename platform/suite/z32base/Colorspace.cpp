/*
 * Converts runs of pixels between colour bytes and integer hue, saturation and value, one pixel at
 * a time and with no state kept between calls. The mode picks the direction and with it the
 * element types of the two untyped buffers, so each buffer must hold three elements per pixel of
 * the type its side needs. Results are rounded to whole numbers, so a colour taken there and back
 * can differ slightly.
 */
#include "platform/suite/z32base/Colorspace.h"

#include <algorithm>
#include <cmath>

#include "platform/base/Types.h"

namespace {

void ToHsv(const BYTE* rgb, int* hsv) {
    const int r = rgb[0], g = rgb[1], b = rgb[2];
    const int mx = std::max({r, g, b}), mn = std::min({r, g, b});
    hsv[2] = mx;
    if (mx == mn) {
        hsv[0] = I32_HUE_UNDEFINED;
        hsv[1] = 0;
        return;
    }
    const double delta = mx - mn;
    double h;
    // On a tie for the largest, red is taken before green and green before blue. For (255, 0, 128)
    // the hue is 60 x -128 / 255, about -30.1, which the wrap below turns into 330.
    if (mx == r)
        h = 60.0 * (g - b) / delta;
    else if (mx == g)
        h = 60.0 * (2.0 + (b - r) / delta);
    else
        h = 60.0 * (4.0 + (r - g) / delta);
    if (h < 0.0)
        h += 360.0;
    // A hue of 359.6 rounds to 360, which the remainder folds back to 0.
    hsv[0] = static_cast<int>(std::lround(h)) % 360;
    hsv[1] = static_cast<int>(std::lround(255.0 * delta / mx));
}

BYTE ToByte(double v) {
    return static_cast<BYTE>(std::clamp(std::lround(v), 0L, 255L));
}

void ToRgb(const int* hsv, BYTE* rgb) {
    const int v = std::clamp(hsv[2], 0, 255);
    const int s = std::clamp(hsv[1], 0, 255);
    // The undefined mark must be caught before the modulo, which would turn 0x7FFF into hue 7.
    if (hsv[0] == I32_HUE_UNDEFINED || s == 0) {
        rgb[0] = rgb[1] = rgb[2] = static_cast<BYTE>(v);
        return;
    }
    // The remainder of a negative hue is negative, so a turn is added: -30 becomes 330.
    const int hue = ((hsv[0] % 360) + 360) % 360;
    const double c = v * (s / 255.0);
    const double hp = hue / 60.0;
    // Hue 30 with saturation 255 and value 200 gives c = 200, x = 100 and m = 0, hence (200, 100,
    // 0).
    const double x = c * (1.0 - std::fabs(std::fmod(hp, 2.0) - 1.0));
    const double m = v - c;
    double r = 0, g = 0, b = 0;
    switch (static_cast<int>(hp)) {
    case 0:
        r = c, g = x;
        break;
    case 1:
        r = x, g = c;
        break;
    case 2:
        g = c, b = x;
        break;
    case 3:
        g = x, b = c;
        break;
    case 4:
        r = x, b = c;
        break;
    default:
        r = c, b = x;
        break;
    }
    rgb[0] = ToByte(r + m);
    rgb[1] = ToByte(g + m);
    rgb[2] = ToByte(b + m);
}

} // namespace

int i32ColorspaceConvert(void* pDst, const void* pSrc, int nCount, int nMode) {
    if (!pDst || !pSrc || nCount < 0)
        return 0;
    if (nMode == 2) {
        const BYTE* src = static_cast<const BYTE*>(pSrc);
        int* dst = static_cast<int*>(pDst);
        for (int i = 0; i < nCount; ++i)
            ToHsv(src + 3 * i, dst + 3 * i);
        return 1;
    }
    if (nMode == 3) {
        const int* src = static_cast<const int*>(pSrc);
        BYTE* dst = static_cast<BYTE*>(pDst);
        for (int i = 0; i < nCount; ++i)
            ToRgb(src + 3 * i, dst + 3 * i);
        return 1;
    }
    return 0;
}
