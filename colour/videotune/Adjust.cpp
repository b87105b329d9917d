/*
 * Adjusts the hue, saturation, brightness and contrast of pixels stored as blue, green, red bytes.
 * Hue and saturation are worked out pixel by pixel from the largest, middle and smallest channel,
 * while brightness and contrast become a line between two points and then a 256-entry lookup
 * table. CalibrateApply checks a pair of frames and runs their rows through these steps, hue and
 * saturation first. No state is kept between calls, and a row can be adjusted in place.
 */
#include "colour/videotune/Adjust.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// The two ends (x0, y0) and (x1, y1) of a transfer line; BuildTable holds the output at y0 below
// x0 and at y1 above x1.
struct Curve {
    BYTE x0, x1, y0, y1;
};

Curve CurveOf(int brightness, int contrast) {
    // Percent becomes a scale of 128: 50 gives 64, while 100 gives 128 and is clamped to 127. The
    // clamp keeps the divisor d at 1 or more.
    int b = brightness * 128 / 100, c = contrast * 128 / 100;
    b = std::clamp(b, -127, 127);
    c = std::clamp(c, -127, 127);
    const int d = 255 - 2 * c;
    const int h = d / 2;
    int x0, x1, y0, y1;
    if (c >= 0) {
        x0 = c - b;
        x1 = 255 - c - b;
        y0 = 0;
        y1 = 255;
        // An end beyond the byte range moves to the border and its output is recomputed there,
        // with h added to round. Brightness 50 at contrast 0 gives x0 = -64, which becomes x0 = 0
        // and y0 = 64.
        if (x0 < 0) {
            y0 = (h - x0 * 255) / d;
            x0 = 0;
        }
        if (x1 > 255) {
            y1 = 255 - (h + (x1 - 255) * 255) / d;
            x1 = 255;
        }
    } else {
        x0 = 0;
        x1 = 255;
        y0 = b - c;
        y1 = 255 + c + b;
        if (y0 < 0) {
            x0 = (h - y0 * 255) / d;
            y0 = 0;
        }
        if (y1 > 255) {
            x1 = 255 - (h + (y1 - 255) * 255) / d;
            y1 = 255;
        }
    }
    return {static_cast<BYTE>(x0), static_cast<BYTE>(x1), static_cast<BYTE>(y0), static_cast<BYTE>(y1)};
}

// Spreads 255 steps of k over the span with an integer error term, so k is 0 at x0 and exactly 255
// at x1. With x0 = 64 and x1 = 191 the span is 127: k grows by 2 per entry and once by 3.
void BuildTable(const Curve& cv, BYTE table[256]) {
    const int x0 = cv.x0, x1 = cv.x1, y0 = cv.y0, y1 = cv.y1;
    const int span = x1 - x0;
    const int q = span > 0 ? 255 / span : 0;
    const int r = span > 0 ? 255 % span : 0;
    int e = span / 2;
    int k = 0;
    for (int x = 0; x < 256; ++x) {
        if (x < x0) {
            table[x] = static_cast<BYTE>(y0);
        } else if (x > x1) {
            table[x] = static_cast<BYTE>(y1);
        } else {
            table[x] = static_cast<BYTE>(std::clamp(y0 + ((y1 - y0) * k + 127) / 255, 0, 255));
            if (span < r + e) {
                k += q + 1;
                e = r + e - span;
            } else {
                k += q;
                e = r + e;
            }
        }
    }
}

void Pixel(BYTE* p, int hueShift, int satShift) {
    const int b = p[0], g = p[1], r = p[2];
    int mx, mn, mid;
    if (r >= b) {
        mx = r;
        mn = b;
    } else {
        mx = b;
        mn = r;
    }
    // Which channels are the largest and the middle one.
    char maxCh = r >= b ? 'r' : 'b', midCh;
    if (g < mn) {
        mid = mn;
        midCh = maxCh == 'r' ? 'b' : 'r';
        mn = g;
    } else if (g > mx) {
        mid = mx;
        midCh = maxCh;
        mx = g;
        maxCh = 'g';
    } else {
        mid = g;
        midCh = 'g';
    }
    const int v = mx, c = mx - mn;
    int s = 0, hue = 0;
    bool defined = c != 0;
    if (defined) {
        // The largest channel is above 0 here, because c is not 0, so both divisions are defined.
        s = (c * 255 + mx / 2) / mx;
        // The distance of the middle channel from the largest (u) or the smallest (w), in
        // sixtieths of c. Blue 0, green 128, red 255 gives w = 30 and hue 30.
        const int u = (60 * (mx - mid) + c / 2) / c;
        const int w = (60 * (mid - mn) + c / 2) / c;
        if (maxCh == 'r')
            hue = midCh == 'g' ? w : 300 + u;
        else if (maxCh == 'g')
            hue = midCh == 'r' ? 60 + u : 120 + w;
        else
            hue = midCh == 'g' ? 180 + u : 240 + w;
        hue += hueShift;
    }
    // The shift is added on the 0 to 255 scale: -100 percent takes off 255 and turns each colour
    // grey.
    s = std::clamp(s + satShift * 255 / 100, 0, 255);
    // A grey has no hue, so it stays grey under a positive shift too. The grey written is the
    // largest channel, not an average.
    if (!defined || s == 0) {
        p[0] = p[1] = p[2] = static_cast<BYTE>(v);
        return;
    }
    // One turn is enough for shifts of -180 to 180: 350 + 180 = 530 becomes 170. A hue of exactly
    // 360 is not folded, which is why sector 6 shares the case of sector 0.
    if (hue > 360)
        hue -= 360;
    if (hue < 0)
        hue += 360;
    const int chroma = (v * s + 127) / 255;
    const int m = v - chroma;
    const int sector = hue / 60, f = hue % 60;
    const int x = (f * chroma + 30) / 60;
    int rr, gg, bb;
    switch (sector) {
    case 0:
    case 6:
        rr = v, gg = m + x, bb = m;
        break;
    case 1:
        rr = v - x, gg = v, bb = m;
        break;
    case 2:
        rr = m, gg = v, bb = m + x;
        break;
    case 3:
        rr = m, gg = v - x, bb = v;
        break;
    case 4:
        rr = m + x, gg = m, bb = v;
        break;
    default:
        rr = v, gg = m, bb = v - x;
        break;
    }
    p[0] = static_cast<BYTE>(std::clamp(bb, 0, 255));
    p[1] = static_cast<BYTE>(std::clamp(gg, 0, 255));
    p[2] = static_cast<BYTE>(std::clamp(rr, 0, 255));
}

} // namespace

void vtHueSaturation(const BYTE* source, BYTE* target, int count, int hue, int saturation) {
    for (int i = 0; i < count; ++i) {
        // The pixel is copied out before anything is written, so source and target may be the same
        // row.
        BYTE p[3] = {source[3 * i], source[3 * i + 1], source[3 * i + 2]};
        Pixel(p, hue, saturation);
        std::memcpy(target + 3 * i, p, 3);
    }
}

void vtBrightnessContrastTable(int brightness, int contrast, BYTE table[256]) {
    // The master curve applied to the channel curve: the curve twice.
    const Curve cv = CurveOf(brightness, contrast);
    BYTE master[256], channel[256];
    BuildTable(cv, master);
    BuildTable(cv, channel);
    // Black at brightness 10 first becomes 12, and the second pass lifts that to 24.
    for (int x = 0; x < 256; ++x)
        table[x] = master[channel[x]];
}

void vtApplyTable(const BYTE* source, BYTE* target, int count, const BYTE table[256]) {
    for (int i = 0; i < 3 * count; ++i)
        target[i] = table[source[i]];
}

namespace {

// Accepts only uncompressed 24-bit frames with a positive height, that is, bottom-up rows.
bool Frame24(const BITMAPINFOHEADER* h) {
    return h && h->biSize >= sizeof(BITMAPINFOHEADER) && h->biBitCount == 24 && h->biCompression == BI_RGB &&
           h->biWidth > 0 && h->biHeight > 0;
}

} // namespace

int CalibrateApply(const BITMAPINFOHEADER* source, BITMAPINFOHEADER* target, const CALIBATTR* attr) {
    if (!attr || !Frame24(source) || !Frame24(target) || source->biWidth != target->biWidth ||
        source->biHeight != target->biHeight)
        return 0;
    const int width = source->biWidth, height = source->biHeight;
    // Row length rounded up to 4 bytes: 5 pixels take 15 bytes and a stride of 16.
    const size_t stride = (static_cast<size_t>(width) * 3 + 3) & ~size_t(3);
    const bool hueSat = attr->nHue != 0 || attr->nSaturation != 0;
    // A record of zeros still takes the table path; its table maps each value to itself, so the
    // frame is copied.
    const bool briCon = !hueSat || attr->nBrightness != 0 || attr->nContrast != 0;
    std::vector<BYTE> temp;
    // Allocated before the first row is written, so a failure leaves the target untouched.
    if (hueSat && briCon) {
        try {
            temp.assign(stride, 0);
        } catch (const std::bad_alloc&) {
            return 0;
        }
    }
    BYTE table[256];
    if (briCon)
        vtBrightnessContrastTable(attr->nBrightness, attr->nContrast, table);
    const BYTE* src = reinterpret_cast<const BYTE*>(source) + source->biSize;
    BYTE* dst = reinterpret_cast<BYTE*>(target) + target->biSize;
    for (int i = 0; i < height; ++i) {
        const BYTE* s = src + stride * static_cast<size_t>(height - 1 - i);
        BYTE* d = dst + stride * static_cast<size_t>(height - 1 - i);
        if (hueSat && briCon) {
            vtHueSaturation(s, temp.data(), width, attr->nHue, attr->nSaturation);
            vtApplyTable(temp.data(), d, width, table);
        } else if (hueSat) {
            vtHueSaturation(s, d, width, attr->nHue, attr->nSaturation);
        } else {
            vtApplyTable(s, d, width, table);
        }
    }
    return 1;
}
