// The filters against other programs' filters: emboss against the ffmpeg
// tool's convolution and ImageMagick's convolution, uniform noise against
// the ffmpeg tool's uniform noise in distribution. Skipped with a message
// where the tool is missing. Each ffmpeg test is one run of the tool (about
// a second of its start-up on a busy machine).
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "effects/vfilters/tests/VftTestHost.h"
#include "tests/TestSupport.h"

using namespace vfttest;

namespace {

struct Emboss {
    int32_t direction, depth;
    uint32_t coating;
};

// The picture as top-down bgr24 rows without padding, and back.
std::vector<BYTE> TopDown(const Picture& p) {
    std::vector<BYTE> out;
    for (int k = 0; k < p.height(); ++k)
        for (int x = 0; x < p.width(); ++x)
            for (int ch = 0; ch < 3; ++ch)
                out.push_back(p.at(k, x, ch));
    return out;
}

std::vector<BYTE> ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<BYTE>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void WriteFile(const std::string& path, const std::vector<BYTE>& bytes) {
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// ffmpeg's filter over one raw bgr24 picture; its output, empty on failure.
std::vector<BYTE> Ffmpeg(const std::vector<BYTE>& picture, int width, int height, const std::string& filter,
                         const std::string& folder) {
    const std::string in = folder + "/in.raw", out = folder + "/out.raw";
    WriteFile(in, picture);
    const std::string size = std::to_string(width) + "x" + std::to_string(height);
    if (kntest::RunTool({"ffmpeg", "-hide_banner", "-loglevel", "error", "-nostdin", "-y", "-f", "rawvideo",
                         "-pix_fmt", "bgr24", "-s", size, "-i", in, "-vf", filter, "-pix_fmt", "bgr24", "-f",
                         "rawvideo", out}) != 0)
        return {};
    return ReadFile(out);
}

// Where q and p of the emboss window sit, as (row, column) offsets from the pixel.
struct Taps {
    int qy, qx, py, px;
};
Taps EmbossTaps(const Emboss& o) {
    const int l = o.depth + 1, m = l - 1, half = l / 2, c = std::max(1, l / 2);
    const int q[8][2] = {{half, 0}, {m, 0}, {m, half}, {m, m}, {half, m}, {0, m}, {0, half}, {0, 0}};
    const int p[8][2] = {{half, m}, {0, m}, {0, half}, {0, 0}, {half, 0}, {m, 0}, {m, half}, {m, m}};
    return {q[o.direction][1] - c, q[o.direction][0] - half, p[o.direction][1] - c, p[o.direction][0] - half};
}

// A 7 x 7 matrix with +1 at q and -1 at p, as the pixel's neighbours are
// weighed; turned by 180 degrees for a true convolution, which weighs the
// neighbour on the other side.
std::string Matrix(const Taps& t, bool turned = false) {
    const int s = turned ? -1 : 1;
    std::vector<int> m(49, 0);
    m[(3 + s * t.qy) * 7 + 3 + s * t.qx] += 1;
    m[(3 + s * t.py) * 7 + 3 + s * t.px] -= 1;
    std::string text;
    for (int v : m)
        text += (text.empty() ? "" : " ") + std::to_string(v);
    return text;
}

TEST(FilterPeers, EmbossEqualsTheFfmpegConvolutionInside) {
    if (!kntest::HaveTool("ffmpeg"))
        GTEST_SKIP() << "ffmpeg is not installed";
    Plugin plugin("emboss");
    ASSERT_TRUE(plugin.action);
    const std::string folder = kntest::ScratchFolder("emboss-peer");
    const Picture src = MakePicture(23, 17, Fill::Random, 7);
    const std::vector<BYTE> top = TopDown(src);
    const uint32_t coating = 0x204060; // red 0x60, green 0x40, blue 0x20
    // gbrp's planes are green, blue, red: each its coating byte as bias.
    const int bias[3] = {0x40, 0x20, 0x60};
    std::vector<Emboss> cases;
    for (int direction : {0, 1, 4, 7})
        for (int depth : {1, 5})
            cases.push_back({direction, depth, coating});
    // One ffmpeg run: the picture split into a branch per case.
    const std::string in = folder + "/in.raw";
    WriteFile(in, top);
    std::string graph = "[0:v]split=" + std::to_string(cases.size());
    for (size_t i = 0; i < cases.size(); ++i)
        graph += "[s" + std::to_string(i) + "]";
    std::vector<std::string> command = {"ffmpeg", "-hide_banner", "-loglevel", "error", "-nostdin", "-y", "-f",
                                        "rawvideo", "-pix_fmt", "bgr24", "-s",
                                        std::to_string(src.width()) + "x" + std::to_string(src.height()), "-i", in};
    for (size_t i = 0; i < cases.size(); ++i) {
        const std::string m = Matrix(EmbossTaps(cases[i]));
        graph += ";[s" + std::to_string(i) + "]format=gbrp,convolution=";
        for (int plane = 0; plane < 3; ++plane)
            graph += (plane ? ":" : "") + std::to_string(plane) + "m='" + m + "':" + std::to_string(plane) +
                     "rdiv=1:" + std::to_string(plane) + "bias=" + std::to_string(bias[plane]);
        graph += ",format=bgr24[o" + std::to_string(i) + "]";
    }
    command.insert(command.end(), {"-filter_complex", graph});
    for (size_t i = 0; i < cases.size(); ++i)
        command.insert(command.end(), {"-map", "[o" + std::to_string(i) + "]", "-f", "rawvideo",
                                       folder + "/out" + std::to_string(i) + ".raw"});
    ASSERT_EQ(kntest::RunTool(command), 0);
    for (size_t i = 0; i < cases.size(); ++i) {
        const Emboss& o = cases[i];
        SCOPED_TRACE(testing::Message() << "direction " << o.direction << " depth " << o.depth);
        KeySeq keys(0, {{0, Bytes(o)}});
        Picture dst(src.width(), src.height());
        ASSERT_EQ(FilterOnce(plugin, src, dst, &keys.seq, 1, 0), 1);
        const std::vector<BYTE> theirs = ReadFile(folder + "/out" + std::to_string(i) + ".raw");
        ASSERT_EQ(theirs.size(), top.size());
        int compared = 0, differ = 0;
        const int r = o.depth; // the window reaches at most this far
        for (int k = r; k < src.height() - r; ++k)
            for (int x = r; x < src.width() - r; ++x)
                for (int ch = 0; ch < 3; ++ch) {
                    ++compared;
                    differ += dst.at(k, x, ch) != theirs[(size_t(k) * src.width() + x) * 3 + ch] ? 1 : 0;
                }
        EXPECT_GT(compared, 100);
        EXPECT_EQ(differ, 0);
    }
}

TEST(FilterPeers, GreyEmbossEqualsImageMagicksConvolutionWithinOne) {
    if (!kntest::HaveTool("convert"))
        GTEST_SKIP() << "ImageMagick's convert is not installed";
    Plugin plugin("emboss");
    const std::string folder = kntest::ScratchFolder("emboss-magick");
    const Picture src = MakePicture(21, 15, Fill::Random, 11);
    WriteFile(folder + "/in.rgb", [&] {
        std::vector<BYTE> rgb = TopDown(src);
        for (size_t i = 0; i + 2 < rgb.size(); i += 3)
            std::swap(rgb[i], rgb[i + 2]);
        return rgb;
    }());
    for (int direction : {0, 4}) {
        const Emboss o{direction, 2, 0x808080};
        KeySeq keys(0, {{0, Bytes(o)}});
        Picture dst(src.width(), src.height());
        ASSERT_EQ(FilterOnce(plugin, src, dst, &keys.seq, 1, 0), 1);
        // ImageMagick convolves: the kernel turned, 7 x 7 with commas.
        std::string kernel = "7x7:" + Matrix(EmbossTaps(o), true);
        for (char& ch : kernel)
            if (ch == ' ')
                ch = ',';
        const std::string size = std::to_string(src.width()) + "x" + std::to_string(src.height());
        ASSERT_EQ(kntest::RunTool({"convert", "-size", size, "-depth", "8", "rgb:" + folder + "/in.rgb", "-bias",
                                   "50%", "-morphology", "Convolve", kernel, "-depth", "8",
                                   "rgb:" + folder + "/out.rgb"}),
                  0);
        const std::vector<BYTE> theirs = ReadFile(folder + "/out.rgb");
        ASSERT_EQ(theirs.size(), size_t(src.width()) * src.height() * 3);
        int worst = 0;
        for (int k = 2; k < src.height() - 2; ++k)
            for (int x = 2; x < src.width() - 2; ++x)
                for (int ch = 0; ch < 3; ++ch) {
                    const int theirsByte = theirs[(size_t(k) * src.width() + x) * 3 + (2 - ch)];
                    worst = std::max(worst, std::abs(int(dst.at(k, x, ch)) - theirsByte));
                }
        EXPECT_LE(worst, 1) << "direction " << direction;
    }
}

struct Moments {
    int low = 1000, high = -1000;
    double mean = 0, deviation = 0;
};
Moments Of(const std::vector<int>& values) {
    Moments m;
    for (int v : values) {
        m.low = std::min(m.low, v);
        m.high = std::max(m.high, v);
        m.mean += v;
    }
    m.mean /= double(values.size());
    for (int v : values)
        m.deviation += (v - m.mean) * (v - m.mean);
    m.deviation = std::sqrt(m.deviation / double(values.size()));
    return m;
}

TEST(FilterPeers, UniformNoiseMatchesTheFfmpegUniformNoiseInDistribution) {
    if (!kntest::HaveTool("ffmpeg"))
        GTEST_SKIP() << "ffmpeg is not installed";
    Plugin plugin("grainfilter");
    const std::string folder = kntest::ScratchFolder("noise-peer");
    const Picture flat = MakePicture(160, 120, Fill::Flat);
    // Level 10 spreads the bytes over -25 ... 25 (k * 10 / 100 for k in
    // -255 ... 255); ffmpeg's uniform noise of strength 50 covers -25 ... 24.
    KeySeq keys(0, {{0, Bytes(std::array<int32_t, 2>{0, 10})}});
    Picture dst(flat.width(), flat.height());
    ASSERT_EQ(FilterOnce(plugin, flat, dst, &keys.seq, 1, 0), 1);
    std::vector<int> ours;
    for (int k = 0; k < flat.height(); ++k)
        for (int x = 0; x < flat.width(); ++x)
            for (int ch = 0; ch < 3; ++ch)
                ours.push_back(int(dst.at(k, x, ch)) - 128);
    const std::vector<BYTE> out = Ffmpeg(TopDown(flat), flat.width(), flat.height(), "noise=alls=50:allf=u", folder);
    ASSERT_EQ(out.size(), ours.size());
    std::vector<int> theirs;
    for (BYTE b : out)
        theirs.push_back(int(b) - 128);
    const Moments a = Of(ours), b = Of(theirs);
    EXPECT_LE(std::abs(a.low - b.low), 1) << a.low << " / " << b.low;
    EXPECT_LE(std::abs(a.high - b.high), 1) << a.high << " / " << b.high;
    // The two ranges are one apart at the top, so the means are compared
    // about each range's centre, within four standard errors of the draw.
    // One of our draws serves four bytes (a byte, its mirror image in the
    // row and the same two in the mirror row), so our mean rests on a
    // quarter as many draws as there are bytes.
    const double ourDraws = double(ours.size()) / 4, theirDraws = double(theirs.size());
    const double standardError =
        std::sqrt(a.deviation * a.deviation / ourDraws + b.deviation * b.deviation / theirDraws);
    EXPECT_NEAR(a.mean - (a.low + a.high) / 2.0, b.mean - (b.low + b.high) / 2.0, 4 * standardError)
        << a.mean << " / " << b.mean;
    EXPECT_NEAR(a.deviation, b.deviation, 0.05 * b.deviation);
    EXPECT_NE(TopDown(dst), out) << "the bytes differ by design";
}

} // namespace
