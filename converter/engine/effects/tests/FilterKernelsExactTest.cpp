// The 3 x 3 kernel effects run eight bytes at a time where they can; every
// output byte must still be the plain arithmetic: the nine weighed
// neighbours of the same channel summed in 16 bits, shifted, offset and
// limited, with the edge rows and columns using the pixel itself for the
// neighbour outside. Compared here for every kernel on noise and gradients
// of widths that leave every tail length.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "converter/engine/effects/ImpressFilter.h"
#include "converter/engine/effects/tests/EffectsTestSupport.h"

using namespace framemill;
using namespace effectstest;

namespace {

using FilterKernels = EffectsTest;

struct KernelCase {
    const char* name;
    void (*apply)(Qimg&, Qimg&);
    short weights[11]; // nine weights, shift, offset
};

const KernelCase kKernels[] = {
    {"soften", ImgSoften, {1, 1, 1, 1, 8, 1, 1, 1, 1, 4, 0}},
    {"blur", ImgBlur, {3, 1, 3, 1, 0, 1, 3, 1, 3, 4, 0}},
    {"sharpen", ImgSharpen, {0, -1, 0, -1, 8, -1, 0, -1, 0, 2, 0}},
    {"emboss", ImgEmboss, {-1, 0, 0, 0, 0, 0, 0, 0, 1, 0, 128}},
    {"find edges", ImgFindEdges, {-1, -3, -1, -3, 16, -3, -1, -3, -1, 0, 0}},
    {"edge enhance", ImgEdgeEnhance, {-1, -2, -1, -2, 16, -2, -1, -2, -1, 2, 0}},
    {"trace contour", ImgTraceContour, {0, -2, 0, -2, 8, -2, 0, -2, 0, 0, 255}},
};

// The plain arithmetic over blue, green, red pixels, row after row.
std::vector<Bgr> Slow(const KernelCase& k, const std::vector<Bgr>& in, int width, int height) {
    if (width < 2)
        return in;
    std::vector<Bgr> out(in.size());
    auto at = [&](int x, int y) { return in[static_cast<size_t>(y) * width + x]; };
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < 3; ++c) {
                const int ys[3] = {y > 0 ? y - 1 : y, y, y < height - 1 ? y + 1 : y};
                // The first and last pixels of a row take their inner
                // neighbour for the missing one.
                const int xs[3] = {x > 0 ? x - 1 : x, x, x < width - 1 ? x + 1 : x};
                int xl = xs[0], xr = xs[2];
                if (x == 0)
                    xl = x, xr = x + 1;
                if (x == width - 1)
                    xl = x - 1, xr = x;
                int sum = 0;
                for (int r = 0; r < 3; ++r) {
                    sum += k.weights[3 * r] * at(xl, ys[r])[c];
                    sum += k.weights[3 * r + 1] * at(x, ys[r])[c];
                    sum += k.weights[3 * r + 2] * at(xr, ys[r])[c];
                }
                const int v = (static_cast<short>(sum) >> k.weights[9]) + k.weights[10];
                out[static_cast<size_t>(y) * width + x][c] = static_cast<BYTE>(v < 0 ? 0 : (v > 255 ? 255 : v));
            }
    return out;
}

TEST_F(FilterKernels, EveryKernelIsThePlainArithmeticAtEveryWidth) {
    DWORD seed = 7;
    auto next = [&] {
        seed = seed * 1664525u + 1013904223u;
        return static_cast<BYTE>(seed >> 24);
    };
    for (const KernelCase& k : kKernels)
        for (int width : {1, 2, 3, 4, 5, 6, 9, 17, 40}) {
            for (int height : {1, 2, 5}) {
                for (int kind = 0; kind < 2; ++kind) {
                    std::vector<Bgr> pixels;
                    for (int y = 0; y < height; ++y)
                        for (int x = 0; x < width; ++x)
                            pixels.push_back(kind == 0 ? Color(next(), next(), next())
                                                       : Color(static_cast<BYTE>(x * 6), static_cast<BYTE>(y * 40),
                                                               static_cast<BYTE>(255 - x * 5)));
                    TestImage a, b;
                    MakeImage(a.img, width, height, 24, pixels);
                    k.apply(a.img, b.img);
                    const std::vector<Bgr> want = Slow(k, pixels, width, height), got = Colors(b.img);
                    ASSERT_EQ(got.size(), want.size());
                    for (size_t i = 0; i < want.size(); ++i)
                        ASSERT_EQ(got[i], want[i]) << k.name << " " << width << " x " << height
                                                   << (kind == 0 ? " noise" : " gradient") << ", pixel " << i;
                }
            }
        }
}

} // namespace
