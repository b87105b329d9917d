#include "converter/engine/effects/ImpressTone.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "converter/engine/base/Basic.h"
#include "converter/engine/base/Errors.h"
#include "converter/engine/effects/Impress.h"
#include "platform/base/Macros.h"

namespace framemill {

namespace {

BYTE Limit(LONG value) {
    return static_cast<BYTE>(value < 0 ? 0 : (value > 255 ? 255 : value));
}

// A real channel value limited to 0 ... 255 (a value that is not a number
// gives 0).
BYTE LimitReal(double value) {
    return value > 255 ? 255 : (value > 0 ? static_cast<BYTE>(value) : 0);
}

void IdentityTable(BYTE* table) {
    for (int i = 0; i < 256; ++i)
        table[i] = static_cast<BYTE>(i);
}

// Copies the source rows into the destination when they are different
// buffers.
void CopyRows(const QimgOpState& state, LONG fromRow, LONG toRow) {
    BYTE* dst = state.Dst->Pixels + static_cast<size_t>(toRow) * state.DstRowBytes;
    const BYTE* src = state.Src->Pixels + static_cast<size_t>(fromRow) * state.SrcRowBytes;
    if (dst != src)
        std::memmove(dst, src, static_cast<size_t>(state.SrcRowBytes));
}

// ln(i / 255) for i = 1 ... 254, computed once for the rest of the run.
const std::array<double, 256>& GammaLogTable() {
    static const std::array<double, 256> table = [] {
        std::array<double, 256> t{};
        for (int i = 1; i <= 254; ++i)
            t[i] = std::log(i / 255.0);
        return t;
    }();
    return table;
}

} // namespace

void ImgMirrorV(Qimg& source, Qimg& destination) {
    Monitored("Impress.ImgMirrorV", [&] {
        QimgOpInfo info;
        ImgInfo(info, kFnMirrorV);
        QimgOpState state;
        ImgInit(info, state, &source, &destination);
        LONG height = state.Src->Height;
        LONG half = height / 2;
        for (LONG k = 0; k < half; ++k) {
            CopyRows(state, k, k);
            CopyRows(state, k, height - 1 - k);
        }
        if (height % 2 != 0)
            CopyRows(state, half, half);
        ImgDone(state);
    });
}

void ImgMirrorH(Qimg& source, Qimg& destination) {
    Monitored("Impress.ImgMirrorH", [&] {
        QimgOpInfo info;
        ImgInfo(info, kFnMirrorH);
        QimgOpState state;
        ImgInit(info, state, &source, &destination);
        const Qimg& src = *state.Src;
        LONG width = src.Width;
        LONG half = width / 2;
        size_t b = static_cast<size_t>(src.BytesPerPixel);
        for (LONG y = 0; y < src.Height; ++y) {
            const BYTE* s = src.Pixels + static_cast<size_t>(y) * state.SrcRowBytes;
            BYTE* d = state.Dst->Pixels + static_cast<size_t>(y) * state.DstRowBytes;
            if (d != s)
                std::memcpy(d, s, half * b);
            for (LONG x = 0; x < half; ++x)
                std::memcpy(d + (width - 1 - x) * b, s + x * b, b);
            if (width % 2 != 0 && d != s)
                std::memcpy(d + half * b, s + half * b, b);
        }
        ImgDone(state);
    });
}

void ImgNegative(Qimg& source, Qimg& destination) {
    Monitored("Impress.ImgNegative", [&] {
        QimgOpInfo info;
        ImgInfo(info, kFnNegative);
        QimgOpState state;
        ImgInit(info, state, &source, &destination);
        const BYTE* s = state.SrcData;
        BYTE* d = state.DstData;
        for (LONG i = 0; i < state.SrcDataBytes; ++i)
            d[i] = static_cast<BYTE>(~s[i]);
        ImgDone(state);
    });
}

void ImgGray(Qimg& source, Qimg& destination) {
    Monitored("Impress.ImgGray", [&] {
        QimgOpInfo info;
        ImgInfo(info, kFnGrayscale);
        QimgOpState state;
        ImgInit(info, state, &source, &destination);
        // Sum of the three channels to grey.
        BYTE grey[768];
        for (int s = 0; s < 768; ++s)
            grey[s] = static_cast<BYTE>(s / 3);
        const BYTE* s = state.SrcData;
        BYTE* d = state.DstData;
        for (LONG i = 0; i < state.SrcCount; ++i, s += 3, d += 3) {
            BYTE g = grey[s[0] + s[1] + s[2]];
            d[0] = d[1] = d[2] = g;
        }
        ImgDone(state);
    });
}

void ImgSaturation(Qimg& source, Qimg& destination, LONG amount) {
    Monitored("Impress.ImgSaturation", [&] {
        if (amount == 0) {
            ImgCopy(source, destination);
            return;
        }
        QimgOpInfo info;
        ImgInfo(info, kFnSaturation);
        QimgOpState state;
        ImgInit(info, state, &source, &destination);
        amount = ClampInt(amount, static_cast<LONG>(info.Params[0][0]), static_cast<LONG>(info.Params[0][1]));
        LONG a = amount < 0 ? -amount : amount;
        BYTE t[256];
        for (int d = 0; d < 256; ++d)
            t[d] = static_cast<BYTE>(a * d / 100);
        const BYTE* s = state.SrcData;
        BYTE* d = state.DstData;
        for (LONG i = 0; i < state.SrcCount; ++i, s += 3, d += 3) {
            int v[3] = {s[0], s[1], s[2]};
            if (amount < 0) {
                int g = (v[0] + v[1] + v[2]) / 3;
                for (int c = 0; c < 3; ++c)
                    d[c] = static_cast<BYTE>(v[c] < g ? v[c] + t[g - v[c]] : v[c] - t[v[c] - g]);
            } else {
                // Roles: highest, middle, lowest; between equal values the
                // earlier byte takes the higher role.
                int order[3] = {0, 1, 2};
                auto before = [&](int i1, int i2) { return v[i1] > v[i2] || (v[i1] == v[i2] && i1 < i2); };
                if (before(order[1], order[0]))
                    std::swap(order[0], order[1]);
                if (before(order[2], order[1]))
                    std::swap(order[1], order[2]);
                if (before(order[1], order[0]))
                    std::swap(order[0], order[1]);
                int h = v[order[0]], m = v[order[1]], l = v[order[2]];
                int spread = t[h - l] / 2;
                int nl = l - spread < 0 ? 0 : l - spread;
                int nh = h + spread > 255 ? 255 : h + spread;
                int nm = nl + (m - l) + t[m - l];
                if (nm > 255)
                    nm = 255;
                d[order[0]] = static_cast<BYTE>(nh);
                d[order[1]] = static_cast<BYTE>(nm);
                d[order[2]] = static_cast<BYTE>(nl);
            }
        }
        ImgDone(state);
    });
}

void AutoTune_(LONG number, Qimg& source, Qimg& destination, double red, double green, double blue,
               QTuneCalcProc calc) {
    Monitored("Impress.AutoTune_", [&] {
        if (red == 0 && green == 0 && blue == 0) {
            ImgCopy(source, destination);
            return;
        }
        QimgOpInfo info;
        ImgInfo(info, number);
        QimgOpState state;
        ImgInit(info, state, &source, &destination);
        red = ClampFloat(red, info.Params[0][0], info.Params[0][1]);
        green = ClampFloat(green, info.Params[1][0], info.Params[1][1]);
        blue = ClampFloat(blue, info.Params[2][0], info.Params[2][1]);
        // Tables red, green, blue one after another.
        BYTE tables[768];
        calc(red, tables);
        calc(green, tables + 256);
        calc(blue, tables + 512);
        ImgApplyLUT(state.SrcCount, tables, state.DstData, state.SrcData);
        ImgDone(state);
    });
}

void BrightnessCalc_(double value, BYTE* table) {
    if (value == 0) {
        IdentityTable(table);
        return;
    }
    LONG b = static_cast<LONG>(std::trunc(value * 255 * 0.01));
    for (int i = 0; i < 256; ++i)
        table[i] = Limit(i + b);
}

void AdjustRGBCalc_(double value, BYTE* table) {
    if (value == 0) {
        IdentityTable(table);
        return;
    }
    for (int i = 0; i < 256; ++i) {
        double v = std::trunc(i + value * i * 0.01);
        table[i] = LimitReal(v);
    }
}

void ContrastCalc_(double value, BYTE* table) {
    if (value == 0) {
        IdentityTable(table);
        return;
    }
    LONG m = static_cast<LONG>(std::trunc(value));
    if (m < 0)
        m = -m;
    // k is 1 for small amounts and 128 at 100.
    LONG k = static_cast<LONG>(std::trunc(128 / (128 - m * 127 * 0.01)));
    if (value > 0) {
        for (LONG i = 0; i <= 127; ++i) {
            LONG v = i - ((127 - i) * m / 100 + k);
            table[i] = static_cast<BYTE>(v < 0 ? 0 : v);
        }
        for (LONG i = 128; i <= 255; ++i) {
            LONG v = i + (i - 128) * m / 100 + k;
            table[i] = static_cast<BYTE>(v > 255 ? 255 : v);
        }
    } else {
        for (LONG i = 0; i <= 127; ++i) {
            LONG v = i + (127 - i) * m / 100 + k;
            table[i] = static_cast<BYTE>(v > 128 ? 128 : v);
        }
        for (LONG i = 128; i <= 255; ++i) {
            LONG v = i - ((i - 128) * m / 100 + k);
            table[i] = static_cast<BYTE>(v < 128 ? 128 : v);
        }
    }
}

void GammaCalc_(double value, BYTE* table) {
    const std::array<double, 256>& logs = GammaLogTable();
    table[0] = 0;
    table[255] = 255;
    for (int i = 1; i <= 254; ++i) {
        double v = RoundHalfEven(255 * std::exp(logs[i] / value));
        table[i] = LimitReal(v);
    }
}

void PosterizeCalc_(double value, BYTE* table) {
    double whole = std::trunc(value);
    if (whole == value && value >= 1 && value <= 255) {
        // With q = 255 / x the level of i is trunc((i + q / 2) / q) and its
        // value trunc(q x level); in integers both are exact, so the top
        // level is always 255.
        LONG x = static_cast<LONG>(value);
        for (LONG i = 0; i < 256; ++i) {
            LONG level = (2 * i * x + 255) / 510;
            table[i] = static_cast<BYTE>(255 * level / x);
        }
        return;
    }
    double q = 255 / value;
    for (int i = 0; i < 256; ++i) {
        double v = std::trunc(q * std::trunc((i + q / 2) / q));
        table[i] = LimitReal(v);
    }
}

void SolarizeCalc_(double value, BYTE* table) {
    double n = std::trunc(value);
    for (int i = 0; i < 256; ++i)
        table[i] = static_cast<BYTE>(i < n ? i : 255 - i);
}

void ImgBrightness(Qimg& source, Qimg& destination, LONG red, LONG green, LONG blue) {
    TraceScope trace("Impress.ImgBrightness");
    AutoTune_(kFnBrightness, source, destination, red, green, blue, BrightnessCalc_);
}

void ImgContrast(Qimg& source, Qimg& destination, LONG red, LONG green, LONG blue) {
    TraceScope trace("Impress.ImgContrast");
    AutoTune_(kFnContrast, source, destination, red, green, blue, ContrastCalc_);
}

void ImgAdjustRGB(Qimg& source, Qimg& destination, LONG red, LONG green, LONG blue) {
    TraceScope trace("Impress.ImgAdjustRGB");
    AutoTune_(kFnAdjustRGB, source, destination, red, green, blue, AdjustRGBCalc_);
}

void ImgGamma(Qimg& source, Qimg& destination, double red, double green, double blue) {
    TraceScope trace("Impress.ImgGamma");
    AutoTune_(kFnGamma, source, destination, red, green, blue, GammaCalc_);
}

void ImgPosterize(Qimg& source, Qimg& destination, LONG red, LONG green, LONG blue) {
    TraceScope trace("Impress.ImgPosterize");
    AutoTune_(kFnPosterize, source, destination, red, green, blue, PosterizeCalc_);
}

void ImgSolarize(Qimg& source, Qimg& destination, LONG red, LONG green, LONG blue) {
    TraceScope trace("Impress.ImgSolarize");
    AutoTune_(kFnSolarize, source, destination, red, green, blue, SolarizeCalc_);
}

void EqualizeCalc_(const Qimg& image, BYTE* table) {
    Monitored("Impress.EqualizeCalc_", [&] {
        LONG* histogram = nullptr;
        LONG* map = nullptr;
        LONG* equalizeMap = nullptr;
        _memalloc_(histogram, 256 * sizeof(LONG), __LINE__, 0, "Impress.EqualizeCalc_.histogram");
        _memalloc_(map, 256 * sizeof(LONG), __LINE__, 0, "Impress.EqualizeCalc_.map");
        _memalloc_(equalizeMap, 256 * sizeof(LONG), __LINE__, 0, "Impress.EqualizeCalc_.equalize_map");
        std::memset(histogram, 0, 256 * sizeof(LONG));
        LONG count = image.Width * image.Height;
        LONG bytes = image.BytesPerPixel;
        for (LONG i = 0; i < count; ++i) {
            const BYTE* p = image.Pixels + static_cast<size_t>(i) * bytes;
            if (image.BitsPerPixel == 8)
                p = image.Palette + 3 * p[0];
            // trunc(0.299 red + 0.587 green + 0.114 blue), exactly.
            LONG luminance = (299 * p[2] + 587 * p[1] + 114 * p[0]) / 1000;
            ++histogram[luminance];
        }
        LONG sum = 0;
        for (int i = 0; i < 256; ++i) {
            sum += histogram[i];
            map[i] = sum;
        }
        MemFree(histogram);
        if (map[255] != 0) {
            LONG lo = map[0];
            LONG span = map[255] - lo;
            if (span <= 0)
                span = 1;
            for (int i = 0; i < 256; ++i) {
                equalizeMap[i] = static_cast<LONG>(static_cast<std::int64_t>(map[i] - lo) * 255 / span);
                BYTE v = static_cast<BYTE>(equalizeMap[i] & 0xFF);
                table[i] = table[256 + i] = table[512 + i] = v;
            }
        }
        MemFree(map);
        MemFree(equalizeMap);
    });
}

void ImgEqualize(Qimg& source, Qimg& destination) {
    Monitored("Impress.ImgEqualize", [&] {
        QimgOpInfo info;
        ImgInfo(info, kFnEqualize);
        QimgOpState state;
        ImgInit(info, state, &source, &destination);
        BYTE tables[768];
        IdentityTable(tables);
        IdentityTable(tables + 256);
        IdentityTable(tables + 512);
        EqualizeCalc_(*state.Src, tables);
        ImgApplyLUT(state.SrcCount, tables, state.DstData, state.SrcData);
        ImgDone(state);
    });
}

void ImgHue(Qimg& source, Qimg& destination, LONG angle) {
    Monitored("Impress.ImgHue", [&] {
        QimgOpInfo info;
        ImgInfo(info, kFnHue);
        angle = ClampInt(angle, static_cast<LONG>(info.Params[0][0]), static_cast<LONG>(info.Params[0][1]));
        LONG a = -angle;
        if (a < 0)
            a += 360;
        if (a == 0) {
            ImgCopy(source, destination);
            return;
        }
        QimgOpState state;
        ImgInit(info, state, &source, &destination);
        LONG sector = a / 60;
        LONG t = (a - 60 * sector) * 255 / 60;
        // Output red row c[0..2], green row c[3..5], blue row c[6..8]; the
        // columns take red, green, blue input.
        LONG c[9] = {};
        auto set = [&](int i1, int i2, int i3, LONG v) { c[i1] = c[i2] = c[i3] = v; };
        switch (sector) {
        case 0:
            set(0, 4, 8, 510 - t);
            set(1, 5, 6, t);
            break;
        case 1:
            set(0, 4, 8, 255 - t);
            set(1, 5, 6, 255 + t);
            break;
        case 2:
            set(1, 5, 6, 510 - t);
            set(2, 3, 7, t);
            break;
        case 3:
            set(1, 5, 6, 255 - t);
            set(2, 3, 7, 255 + t);
            break;
        case 4:
            set(2, 3, 7, 510 - t);
            set(0, 4, 8, t);
            break;
        default:
            set(2, 3, 7, 255 - t);
            set(0, 4, 8, 255 + t);
            break;
        }
        // Each row then sums to at most 255.
        WORD products[9][256];
        for (int k = 0; k < 9; ++k) {
            c[k] /= 2;
            for (int v = 0; v < 256; ++v)
                products[k][v] = static_cast<WORD>(c[k] * v);
        }
        const BYTE* s = state.SrcData;
        BYTE* d = state.DstData;
        for (LONG i = 0; i < state.SrcCount; ++i, s += 3, d += 3) {
            BYTE b = s[0], g = s[1], r = s[2];
            d[2] = static_cast<BYTE>((products[0][r] + products[1][g] + products[2][b]) / 255);
            d[1] = static_cast<BYTE>((products[3][r] + products[4][g] + products[5][b]) / 255);
            d[0] = static_cast<BYTE>((products[6][r] + products[7][g] + products[8][b]) / 255);
        }
        ImgDone(state);
    });
}

} // namespace framemill
