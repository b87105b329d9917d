// The layer's own YUV -> BGR24 / BGR0 conversion gives the bytes of libswscale's
// accurate full-chroma bicubic conversion, for every planar layout the
// decoders hand over, at many sizes (odd ones too), on noise and on
// saturated colours that push the sums past their range.

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

extern "C" {
#include <libavutil/log.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

#include "platform/mm/YuvToBgr.h"

namespace {

struct Planes {
    int lines[4] = {};
    std::vector<uint8_t> data[3];
    const uint8_t* pointers[4] = {};
};

enum class Fill { Noise, Extremes, Ramp };

// A picture of the format: every plane padded by a few bytes a row, so that
// a reader that strays past a row's end reads the next row, not its end.
Planes MakePicture(int width, int height, AVPixelFormat format, Fill fill, uint32_t seed) {
    const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(format);
    Planes p;
    std::mt19937 random(seed);
    for (int plane = 0; plane < 3; ++plane) {
        const int w = plane ? -((-width) >> desc->log2_chroma_w) : width;
        const int h = plane ? -((-height) >> desc->log2_chroma_h) : height;
        p.lines[plane] = w + 3;
        p.data[plane].resize(static_cast<size_t>(p.lines[plane]) * h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                uint8_t v = 0;
                switch (fill) {
                case Fill::Noise:
                    v = static_cast<uint8_t>(random());
                    break;
                case Fill::Extremes: // bright luma, chroma at its ends
                    v = plane == 0 ? static_cast<uint8_t>(235 + random() % 21)
                                   : ((random() & 1) ? 255 : static_cast<uint8_t>(random() % 3));
                    break;
                case Fill::Ramp:
                    v = static_cast<uint8_t>((x * 7 + y * 3 + plane * 50) & 0xFF);
                    break;
                }
                p.data[plane][static_cast<size_t>(y) * p.lines[plane] + x] = v;
            }
        p.pointers[plane] = p.data[plane].data();
    }
    return p;
}

std::vector<uint8_t> Scaled(const Planes& p, int width, int height, AVPixelFormat format, AVPixelFormat output) {
    SwsContext* sws = sws_getContext(width, height, format, width, height, output,
                                     SWS_BICUBIC | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INT | SWS_FULL_CHR_H_INP,
                                     nullptr, nullptr, nullptr);
    const int step = output == AV_PIX_FMT_BGR0 ? 4 : 3;
    std::vector<uint8_t> out(static_cast<size_t>(width) * step * height);
    uint8_t* dst[4] = {out.data(), nullptr, nullptr, nullptr};
    const int lines[4] = {width * step, 0, 0, 0};
    if (!sws || sws_scale(sws, p.pointers, p.lines, 0, height, dst, lines) != height)
        out.clear();
    sws_freeContext(sws);
    return out;
}

const AVPixelFormat kFormats[] = {
    AV_PIX_FMT_YUV420P,  AV_PIX_FMT_YUV422P,  AV_PIX_FMT_YUV444P,  AV_PIX_FMT_YUV411P,
    AV_PIX_FMT_YUV410P,  AV_PIX_FMT_YUV440P,  AV_PIX_FMT_YUVJ420P, AV_PIX_FMT_YUVJ422P,
    AV_PIX_FMT_YUVJ444P, AV_PIX_FMT_YUVJ411P, AV_PIX_FMT_YUVJ440P,
};

struct Size {
    int width, height;
};

struct Layouts {
    AVPixelFormat format, output;
};

class YuvToBgr : public ::testing::TestWithParam<Layouts> {
protected:
    void SetUp() override { av_log_set_level(AV_LOG_ERROR); } // the scaler's notes on full-range formats
};

TEST_P(YuvToBgr, PicturesAreTheScalersByteForByte) {
    const AVPixelFormat format = GetParam().format, output = GetParam().output;
    const int step = output == AV_PIX_FMT_BGR0 ? 4 : 3;
    const Size sizes[] = {{720, 576}, {352, 288}, {721, 577}, {101, 37}, {33, 17}, {17, 33}, {64, 9},
                          {9, 64},    {5, 11},    {3, 13},    {2, 10},   {1, 12},  {45, 3},  {12, 1}};
    kn::vidc::YuvToBgr ours;
    for (const Size& s : sizes)
        for (Fill fill : {Fill::Noise, Fill::Extremes, Fill::Ramp}) {
            SCOPED_TRACE(std::to_string(s.width) + " x " + std::to_string(s.height) + " fill " +
                         std::to_string(static_cast<int>(fill)));
            const Planes picture = MakePicture(s.width, s.height, format, fill, 7u * s.width + s.height);
            const std::vector<uint8_t> want = Scaled(picture, s.width, s.height, format, output);
            ASSERT_FALSE(want.empty());
            if (!ours.Prepare(s.width, s.height, format, output)) {
                // Only subsampled chroma of at most 4 rows is left to the scaler.
                ASSERT_LE(-((-s.height) >> av_pix_fmt_desc_get(format)->log2_chroma_h), 4);
                continue;
            }
            // Both the plain and the vector row code, into a bottom-up
            // bitmap with padded rows, as the bitmaps are.
            for (bool plain : {false, true}) {
                ours.UsePlainCode(plain);
                const ptrdiff_t stride = (s.width * step + 3) & ~3;
                std::vector<uint8_t> got(static_cast<size_t>(stride) * s.height, 0xA5);
                ours.Convert(picture.pointers, picture.lines, got.data() + stride * (s.height - 1), -stride);
                for (int y = 0; y < s.height; ++y) {
                    const uint8_t* row = &got[static_cast<size_t>(stride) * (s.height - 1 - y)];
                    for (int x = 0; x < s.width * step; ++x)
                        ASSERT_EQ(row[x], want[static_cast<size_t>(y) * s.width * step + x])
                            << (plain ? "plain" : "vector") << " code, row " << y << ", byte " << x;
                }
            }
        }
}

std::vector<Layouts> AllLayouts() {
    std::vector<Layouts> all;
    for (AVPixelFormat format : kFormats)
        all.push_back({format, AV_PIX_FMT_BGR24});
    // 32 bits, as pictures are decoded for drawing: the 4:2:0 and 4:2:2
    // layouts of the decoders.
    for (AVPixelFormat format : {AV_PIX_FMT_YUV420P, AV_PIX_FMT_YUVJ422P, AV_PIX_FMT_YUV411P, AV_PIX_FMT_YUV444P})
        all.push_back({format, AV_PIX_FMT_BGR0});
    return all;
}

INSTANTIATE_TEST_SUITE_P(Layouts, YuvToBgr, ::testing::ValuesIn(AllLayouts()), [](const auto& info) {
    return std::string(av_get_pix_fmt_name(info.param.format)) + "_to_" + av_get_pix_fmt_name(info.param.output);
});

TEST(YuvToBgrFormats, OtherFormatsAreLeftToTheScaler) {
    kn::vidc::YuvToBgr ours;
    for (AVPixelFormat format : {AV_PIX_FMT_NV12, AV_PIX_FMT_GRAY8, AV_PIX_FMT_YUVA420P, AV_PIX_FMT_YUV420P10LE,
                                 AV_PIX_FMT_YUYV422, AV_PIX_FMT_BGR24})
        EXPECT_FALSE(ours.Prepare(64, 48, format)) << av_get_pix_fmt_name(format);
    EXPECT_FALSE(ours.Prepare(0, 48, AV_PIX_FMT_YUV420P));
    EXPECT_FALSE(ours.Prepare(64, 48, AV_PIX_FMT_YUV420P, AV_PIX_FMT_RGB565LE));
    EXPECT_TRUE(ours.Prepare(64, 48, AV_PIX_FMT_YUV420P));
    EXPECT_TRUE(ours.Prepare(64, 48, AV_PIX_FMT_YUV420P, AV_PIX_FMT_BGR0));
}

} // namespace
