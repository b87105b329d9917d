#include "platform/suite/zfccomm/ColorFilter.h"

#include <algorithm>
#include <cmath>

#include "platform/user/User.h"

namespace {

struct Limits {
    double low;  // lowest composite value, in units of white (255)
    double high; // highest
};

bool LimitsOf(int filter, Limits* limits) {
    if (filter == ZFC_FILTER_NTSC) {
        *limits = {-0.20 * 255.0, 1.10 * 255.0};
        return true;
    }
    if (filter == ZFC_FILTER_PAL) {
        *limits = {-0.30 * 255.0, 1.20 * 255.0};
        return true;
    }
    return false;
}

double Luma(double r, double g, double b) {
    return 0.299 * r + 0.587 * g + 0.114 * b;
}

// Amplitude of the chroma subcarrier of the colour, in the units of luma.
double Chroma(double r, double g, double b) {
    const double y = Luma(r, g, b);
    const double u = 0.492 * (b - y);
    const double v = 0.877 * (r - y);
    return std::sqrt(u * u + v * v);
}

bool Legal(int r, int g, int b, const Limits& limits) {
    const double y = Luma(r, g, b);
    const double c = Chroma(r, g, b);
    constexpr double kSlack = 1e-9;
    return y + c <= limits.high + kSlack && y - c >= limits.low - kSlack;
}

int Channel(double luma, double value, double k) {
    return std::clamp(static_cast<int>(std::lround(luma + k * (value - luma))), 0, 255);
}

} // namespace

BOOL zlIsColorLegal(COLORREF colour, int nFilter) {
    Limits limits;
    if (!LimitsOf(nFilter, &limits))
        return TRUE;
    return Legal(GetRValue(colour), GetGValue(colour), GetBValue(colour), limits);
}

COLORREF zlColorFilter(COLORREF colour, int nFilter, HWND window, BOOL bWarn) {
    colour &= 0xFFFFFF;
    Limits limits;
    if (!LimitsOf(nFilter, &limits))
        return colour;
    const int r = GetRValue(colour), g = GetGValue(colour), b = GetBValue(colour);
    if (Legal(r, g, b, limits))
        return colour;
    // Scaling every channel's distance from the luma by k scales the chroma
    // by k and keeps the luma: start from the k that meets the nearer limit,
    // then step down until the rounded colour fits. k = 0 is the grey of the
    // luma, which always fits.
    const double y = Luma(r, g, b);
    const double c = Chroma(r, g, b);
    double k = std::min((limits.high - y) / c, (y - limits.low) / c);
    k = std::clamp(k, 0.0, 1.0);
    int nr = Channel(y, r, k), ng = Channel(y, g, k), nb = Channel(y, b, k);
    while (!Legal(nr, ng, nb, limits) && k > 0.0) {
        k = std::max(0.0, k - 1.0 / 512.0);
        nr = Channel(y, r, k);
        ng = Channel(y, g, k);
        nb = Channel(y, b, k);
    }
    const COLORREF result = RGB(nr, ng, nb);
    if (bWarn && window && result != colour)
        MessageBeep(MB_ICONEXCLAMATION);
    return result;
}
