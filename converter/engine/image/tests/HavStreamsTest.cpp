// The FAST and BEST streams are part of the movie format: for the same
// input the encoders must keep writing the same bytes, however their search
// is made faster. These tests code a set of small frames (noise, gradients,
// a drawn picture, runs, repeats, shifted rows, moving frames against the
// previous one) in every mode and compare the streams byte for byte with the
// streams recorded under testdata/hav.
//
// To record them again (only when the format itself changes):
//   HAV_RECORD_STREAMS=1 ctest -R framemill_engine_image_tests

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "converter/engine/image/HavCodec.h"
#include "converter/engine/image/tests/ImageTestSupport.h"

using namespace framemill;
using imagetest::ImageTest;
using imagetest::Noise;

namespace {

struct Picture {
    LONG width, rows, bpp;
    std::vector<BYTE> bytes;
};

Picture NoisePicture(LONG bpp) {
    Picture p{48, 20, bpp, {}};
    Noise noise(7 + static_cast<uint32_t>(bpp));
    for (LONG i = 0; i < p.width * p.rows * bpp; ++i)
        p.bytes.push_back(static_cast<BYTE>(noise.Next()));
    return p;
}

// Gradients in every channel with noise of -2 to +2 on about one byte in
// eight, moved `frame` pixels right and down.
Picture GradientPicture(LONG bpp, LONG frame, LONG width = 120, LONG rows = 40) {
    Picture p{width, rows, bpp, {}};
    Noise noise(99 + static_cast<uint32_t>(frame));
    for (LONG y = 0; y < p.rows; ++y)
        for (LONG x = 0; x < p.width; ++x)
            for (LONG c = 0; c < bpp; ++c) {
                LONG gx = x + 2 * frame, gy = y + frame;
                LONG v = (c == 0 ? gx / 2 : c == 1 ? gy * 2 : (gx + gy) / 3) & 0xff;
                uint32_t r = noise.Next();
                if ((r & 7) == 0)
                    v = std::clamp<LONG>(v + static_cast<LONG>((r >> 3) % 5) - 2, 0, 255);
                p.bytes.push_back(static_cast<BYTE>(v));
            }
    return p;
}

// A drawn scene: a sky gradient, a checkered floor, two discs, a bar of
// text-like strokes; `frame` moves the discs.
Picture DrawnPicture(LONG frame) {
    Picture p{112, 64, 3, {}};
    p.bytes.resize(static_cast<size_t>(p.width * p.rows * 3));
    auto put = [&](LONG x, LONG y, BYTE b, BYTE g, BYTE r) {
        if (x < 0 || y < 0 || x >= p.width || y >= p.rows)
            return;
        BYTE* at = &p.bytes[static_cast<size_t>((y * p.width + x) * 3)];
        at[0] = b;
        at[1] = g;
        at[2] = r;
    };
    for (LONG y = 0; y < p.rows; ++y)
        for (LONG x = 0; x < p.width; ++x) {
            if (y < 36)
                put(x, y, static_cast<BYTE>(200 - y), static_cast<BYTE>(120 + y), 60);
            else
                put(x, y, ((x / 8 + y / 8) & 1) ? 30 : 220, ((x / 8 + y / 8) & 1) ? 40 : 210, 90);
        }
    const LONG discs[2][4] = {{30 + 3 * frame, 30, 12, 0x20}, {80 - 2 * frame, 44, 9, 0xe0}};
    for (const auto& d : discs)
        for (LONG y = d[1] - d[2]; y <= d[1] + d[2]; ++y)
            for (LONG x = d[0] - d[2]; x <= d[0] + d[2]; ++x)
                if ((x - d[0]) * (x - d[0]) + (y - d[1]) * (y - d[1]) <= d[2] * d[2])
                    put(x, y, static_cast<BYTE>(d[3]), static_cast<BYTE>(255 - d[3]), 128);
    Noise strokes(3);
    for (LONG x = 6; x < 106; ++x)
        for (LONG y = 4; y < 12; ++y)
            if (strokes.Range(0, 2) == 0)
                put(x, y, 0, 0, 0);
    return p;
}

// Runs of pixels of random length and colour.
Picture RunsPicture(LONG bpp) {
    Picture p{80, 16, bpp, {}};
    Noise noise(21);
    const size_t size = static_cast<size_t>(p.width * p.rows * bpp);
    while (p.bytes.size() < size) {
        BYTE pixel[3] = {static_cast<BYTE>(noise.Next()), static_cast<BYTE>(noise.Next()),
                         static_cast<BYTE>(noise.Next())};
        LONG run = noise.Range(1, 40);
        for (LONG k = 0; k < run; ++k)
            for (LONG c = 0; c < bpp; ++c)
                p.bytes.push_back(pixel[c]);
    }
    p.bytes.resize(size);
    return p;
}

// Motifs placed again and again, and rows that are the row above shifted:
// repeats of recorded matches and two-dimensional matches.
Picture RepeatsPicture(LONG bpp) {
    Picture p{100, 24, bpp, {}};
    const size_t size = static_cast<size_t>(p.width * p.rows * bpp);
    const LONG rowBytes = p.width * bpp;
    Noise noise(5);
    std::vector<std::vector<BYTE>> motifs(5);
    for (size_t i = 0; i < motifs.size(); ++i)
        for (size_t k = 0; k < 12 + 9 * i; ++k)
            motifs[i].push_back(static_cast<BYTE>(noise.Next()));
    while (p.bytes.size() < size / 2) {
        const auto& m = motifs[noise.Range(0, 4)];
        p.bytes.insert(p.bytes.end(), m.begin(), m.end());
        p.bytes.push_back(static_cast<BYTE>(noise.Next()));
    }
    p.bytes.resize(size / 2 / rowBytes * rowBytes);
    while (p.bytes.size() < size) {
        LONG shift = noise.Range(-20, 20);
        size_t above = p.bytes.size() - rowBytes;
        for (LONG x = 0; x < rowBytes; ++x)
            p.bytes.push_back(p.bytes[above + static_cast<size_t>(std::clamp<LONG>(x + shift, 0, rowBytes - 1))]);
    }
    p.bytes.resize(size);
    return p;
}

struct StreamCase {
    std::string name;
    bool best;
    bool predict;
    Picture picture;
    Picture previous; // no bytes: a key frame
};

std::vector<StreamCase> Cases() {
    std::vector<StreamCase> cases;
    auto add = [&](const std::string& name, Picture picture, Picture previous = {}) {
        for (int codec = 0; codec < 2; ++codec)
            for (int predict = 0; predict < (codec == 1 && picture.bpp == 3 ? 2 : 1); ++predict)
                cases.push_back({name + (codec ? "-best" : "-fast") + (predict ? "-predicted" : ""), codec == 1,
                                 predict == 1, picture, previous});
    };
    for (LONG bpp = 1; bpp <= 3; ++bpp) {
        const std::string depth = std::to_string(bpp);
        add("noise" + depth, NoisePicture(bpp));
        add("gradient" + depth, GradientPicture(bpp, 0));
        add("gradient" + depth + "-delta", GradientPicture(bpp, 1), GradientPicture(bpp, 0));
        add("runs" + depth, RunsPicture(bpp));
        add("repeats" + depth, RepeatsPicture(bpp));
    }
    // Large enough for the match history to slide and the record ring to
    // wrap.
    add("large3", GradientPicture(3, 0, 256, 72));
    add("large3-delta", GradientPicture(3, 3, 256, 72), GradientPicture(3, 2, 256, 72));
    add("drawn", DrawnPicture(0));
    add("drawn-delta", DrawnPicture(1), DrawnPicture(0));
    add("drawn-same", DrawnPicture(0), DrawnPicture(0));
    return cases;
}

std::vector<BYTE> EncodeCase(const StreamCase& c) {
    const Picture& p = c.picture;
    std::vector<BYTE> source = p.bytes, previous = c.previous.bytes;
    if (c.predict) {
        HVDCPredict(p.width * p.rows, source.data(), source.data());
        if (!previous.empty())
            HVDCPredict(p.width * p.rows, previous.data(), previous.data());
    }
    std::vector<BYTE> out(source.size() + 8192);
    const bool delta = !previous.empty();
    LONG n = (c.best ? HVDCBest : HVDCFast)(source.data(), out.data(), delta ? previous.data() : nullptr, delta,
                                            p.bpp, p.rows, p.width);
    out.resize(static_cast<size_t>(n));
    return out;
}

std::filesystem::path FixturePath(const std::string& name) {
    const char* root = std::getenv("KINOVIA_TEST_DATA");
    return std::filesystem::path(root ? root : "testdata") / "hav" / (name + ".bin");
}

class RecordedStreams : public ImageTest {};

TEST_F(RecordedStreams, EveryModeWritesTheRecordedBytes) {
    const bool record = std::getenv("HAV_RECORD_STREAMS") != nullptr;
    for (const StreamCase& c : Cases()) {
        SCOPED_TRACE(c.name);
        const std::vector<BYTE> stream = EncodeCase(c);
        const std::filesystem::path path = FixturePath(c.name);
        if (record) {
            std::filesystem::create_directories(path.parent_path());
            std::ofstream(path, std::ios::binary)
                .write(reinterpret_cast<const char*>(stream.data()), static_cast<std::streamsize>(stream.size()));
            continue;
        }
        std::ifstream in(path, std::ios::binary);
        ASSERT_TRUE(in) << "no recorded stream " << path;
        const std::vector<BYTE> want{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        ASSERT_EQ(stream.size(), want.size());
        for (size_t i = 0; i < want.size(); ++i)
            ASSERT_EQ(stream[i], want[i]) << "first difference at byte " << i;
    }
}

// The recorded set is only worth something if it holds streams of every
// kind: a frame left raw, skip-only frames and real compression.
TEST_F(RecordedStreams, TheSetCoversRawAndCompressedFrames) {
    size_t raw = 0, compressed = 0;
    for (const StreamCase& c : Cases()) {
        const size_t n = EncodeCase(c).size();
        (n == 0 ? raw : compressed) += 1;
        if (n != 0) {
            EXPECT_LT(n, c.picture.bytes.size()) << c.name;
        }
    }
    EXPECT_GT(raw, 0u);
    EXPECT_GT(compressed, 10u);
}

} // namespace
