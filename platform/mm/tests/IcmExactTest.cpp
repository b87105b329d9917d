// Decompressed pictures are the exact colour conversion of the decoder's
// frame, whatever the number of threads the conversion runs on: compared
// here with libavcodec's decoder and a one-thread scaler of the same kind.

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
#include <libavutil/mem.h>
#include <libswscale/swscale.h>
}

#include "platform/mm/Icm.h"

namespace {

constexpr int kWidth = 352, kHeight = 288;
// A DIB row is padded to four bytes; 352 * 3 = 1056 is already a multiple of 4, so rows here have
// no padding and width times three is the true stride. Another width could break that, and with it
// the row offsets in this file.
constexpr int kStride = kWidth * 3;

BITMAPINFOHEADER Header24() {
    BITMAPINFOHEADER h{};
    h.biSize = sizeof(h);
    h.biWidth = kWidth;
    h.biHeight = kHeight; // bottom-up
    h.biPlanes = 1;
    h.biBitCount = 24;
    h.biCompression = BI_RGB;
    h.biSizeImage = kStride * kHeight;
    return h;
}

// The picture, bottom row first: gradients with a soft blob and fine waves,
// so that the chroma of neighbouring pixels differs.
std::vector<BYTE> Picture() {
    // Blue stays within 40..220, green within 30..219 and red within 28..228, so the casts to BYTE
    // never wrap and the waves stay smooth.
    std::vector<BYTE> bits(static_cast<size_t>(kStride) * kHeight);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            BYTE* p = &bits[static_cast<size_t>(y) * kStride + 3 * x];
            const double dx = (x - kWidth / 2.0) / kWidth, dy = (y - kHeight / 2.0) / kHeight;
            p[0] = static_cast<BYTE>(40 + 180 * std::exp(-(dx * dx + dy * dy) * 12));
            p[1] = static_cast<BYTE>(30 + 190.0 * y / kHeight);
            p[2] = static_cast<BYTE>(128 + 100 * std::sin(x / 3.0) * std::cos(y / 4.0));
        }
    return bits;
}

// The packet through libavcodec and a one-thread scaler, top row first.
// The format's bytes after its header are the decoder's extra data.
std::vector<BYTE> Reference(AVCodecID id, const std::vector<BYTE>& format, const std::vector<BYTE>& packet) {
    // Stays empty on any failure below. The caller compares sizes before it reads a row, so a
    // failed reference shows up as a failed test.
    std::vector<BYTE> out;
    const AVCodec* codec = avcodec_find_decoder(id);
    AVCodecContext* ctx = codec ? avcodec_alloc_context3(codec) : nullptr;
    if (!ctx)
        return out;
    ctx->thread_count = 1;
    const auto* header = reinterpret_cast<const BITMAPINFOHEADER*>(format.data());
    ctx->width = header->biWidth;
    // A DIB height may be negative for top-down rows, while the decoder wants the plain number of
    // lines.
    ctx->height = std::abs(header->biHeight);
    ctx->bits_per_coded_sample = header->biBitCount;
    if (format.size() > sizeof(BITMAPINFOHEADER)) {
        const size_t extra = format.size() - sizeof(BITMAPINFOHEADER);
        // The context owns its extradata and avcodec_free_context releases it, so it must come
        // from libavutil's allocator. The zeroed padding is there because libavcodec's bit readers
        // may run past the end.
        ctx->extradata = static_cast<uint8_t*>(av_mallocz(extra + AV_INPUT_BUFFER_PADDING_SIZE));
        std::memcpy(ctx->extradata, format.data() + sizeof(BITMAPINFOHEADER), extra);
        ctx->extradata_size = static_cast<int>(extra);
    }
    AVPacket* pkt = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    // The packet needs the same zeroed tail, which resize adds; pkt->size leaves it out. The
    // vector keeps ownership, as pkt->data is set without a buffer reference, so it has to outlive
    // the decoding calls.
    std::vector<BYTE> padded(packet);
    padded.resize(packet.size() + AV_INPUT_BUFFER_PADDING_SIZE);
    pkt->data = padded.data();
    pkt->size = static_cast<int>(packet.size());
    // The packet and then the end of the stream, for decoders that hold
    // frames back.
    if (avcodec_open2(ctx, codec, nullptr) == 0 && avcodec_send_packet(ctx, pkt) == 0 &&
        avcodec_send_packet(ctx, nullptr) == 0 && avcodec_receive_frame(ctx, frame) == 0) {
        // Size stays the same, so the scaler changes just the pixel format and, where the chroma
        // is subsampled, interpolates it. The flags decide rounding and chroma filtering; since
        // the test compares bytes exactly, changing one of them changes the expected picture.
        // BGR24 is the byte order of a 24-bit DIB.
        SwsContext* sws = sws_getContext(frame->width, frame->height, static_cast<AVPixelFormat>(frame->format),
                                         kWidth, kHeight, AV_PIX_FMT_BGR24,
                                         SWS_BICUBIC | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INT | SWS_FULL_CHR_H_INP,
                                         nullptr, nullptr, nullptr);
        out.resize(static_cast<size_t>(kStride) * kHeight);
        uint8_t* dst[4] = {out.data(), nullptr, nullptr, nullptr};
        const int lines[4] = {kStride, 0, 0, 0};
        // sws_scale returns the number of lines written; anything short of the full height
        // discards the picture instead of leaving it half filled.
        if (!sws || sws_scale(sws, frame->data, frame->linesize, 0, frame->height, dst, lines) != kHeight)
            out.clear();
        sws_freeContext(sws);
    }
    av_frame_free(&frame);
    av_packet_free(&pkt);
    avcodec_free_context(&ctx);
    return out;
}

struct ExactCase {
    // Exactly four characters are read to build the code, and the same text becomes the test's
    // name, which googletest restricts to letters, digits and underscores.
    const char* code;
    AVCodecID id;
};

class IcmExact : public ::testing::TestWithParam<ExactCase> {};

TEST_P(IcmExact, DecompressedPictureIsTheOneThreadConversionOfTheDecodedFrame) {
    const DWORD code = mmioFOURCC(GetParam().code[0], GetParam().code[1], GetParam().code[2], GetParam().code[3]);
    BITMAPINFOHEADER in = Header24();
    std::vector<BYTE> bits = Picture();

    HIC compressor = ICOpen(ICTYPE_VIDEO, code, ICMODE_COMPRESS);
    ASSERT_NE(compressor, nullptr);
    // The size may exceed the bare header, because codec data follows it; Reference later hands
    // those bytes to its decoder.
    std::vector<BYTE> format(ICCompressGetFormatSize(compressor, &in));
    ASSERT_GE(format.size(), sizeof(BITMAPINFOHEADER));
    auto* out = reinterpret_cast<LPBITMAPINFOHEADER>(format.data());
    ASSERT_EQ(ICCompressGetFormat(compressor, &in, out), ICERR_OK);
    ASSERT_EQ(ICCompressBegin(compressor, &in, out), ICERR_OK);
    std::vector<BYTE> packet(ICCompressGetSize(compressor, &in, out));
    DWORD flags = 0, ckid = 0;
    ASSERT_EQ(ICCompress(compressor, ICCOMPRESS_KEYFRAME, out, packet.data(), &in, bits.data(), &ckid, &flags, 0, 0,
                         ICQUALITY_DEFAULT, nullptr, nullptr),
              static_cast<DWORD>(ICERR_OK));
    // The buffer was sized for the worst case, and ICCompress reports the real length in
    // biSizeImage. Without the trim, Reference would feed the unused tail to its decoder.
    packet.resize(out->biSizeImage);
    ICCompressEnd(compressor);
    ICClose(compressor);

    HIC decompressor = ICOpen(ICTYPE_VIDEO, out->biCompression, ICMODE_DECOMPRESS);
    ASSERT_NE(decompressor, nullptr);
    BITMAPINFOHEADER target = Header24();
    std::vector<BYTE> decoded(target.biSizeImage);
    ASSERT_EQ(ICDecompressBegin(decompressor, out, &target), ICERR_OK);
    ASSERT_EQ(ICDecompress(decompressor, 0, out, packet.data(), &target, decoded.data()),
              static_cast<DWORD>(ICERR_OK));
    ICDecompressEnd(decompressor);
    ICClose(decompressor);

    const std::vector<BYTE> want = Reference(GetParam().id, format, packet);
    // Also catches an empty reference, before the loop takes addresses inside it.
    ASSERT_EQ(want.size(), decoded.size());
    for (int y = 0; y < kHeight; ++y) {
        // The target header has a positive height, so its rows run bottom-up while the reference
        // runs top-down: row 0 of the reference is compared with stored row 287.
        const BYTE* got = &decoded[static_cast<size_t>(kHeight - 1 - y) * kStride];
        const BYTE* row = &want[static_cast<size_t>(y) * kStride];
        for (int x = 0; x < kStride; ++x)
            ASSERT_EQ(got[x], row[x]) << "row " << y << ", byte " << x;
    }
}

INSTANTIATE_TEST_SUITE_P(Codecs, IcmExact,
                         ::testing::Values(ExactCase{"MJPG", AV_CODEC_ID_MJPEG}, ExactCase{"FMP4", AV_CODEC_ID_MPEG4},
                                           ExactCase{"HFYU", AV_CODEC_ID_HUFFYUV}),
                         [](const auto& info) { return std::string(info.param.code); });

} // namespace
