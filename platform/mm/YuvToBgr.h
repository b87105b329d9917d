#pragma once
// The colour conversion of decoded pictures to 24- and 32-bit bitmaps: planar
// 8-bit YUV of any chroma subsampling to BGR24 or BGR0 of the same size (the
// fourth byte 255), with the chroma
// brought up to every pixel by a bicubic filter and accurate rounding. The
// pictures are byte for byte those of libswscale set up with
// SWS_BICUBIC | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INT (BT.601, the range the
// pixel format says), which the layer used before; this does the same sums
// without its per-line dispatch, in one pass over each row.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/base/Export.h"

extern "C" {
#include <libavutil/pixfmt.h>
}

namespace kn::vidc {

class KN_EXPORT YuvToBgr {
public:
    // Prepares for pictures of this size and pixel format into output
    // (BGR24 or BGR0), kept while they stay the same. False for formats this
    // conversion does not take: anything but planar 8-bit YUV without alpha
    // to those two, and the few tiny heights that the scaler treats
    // otherwise.
    bool Prepare(int width, int height, AVPixelFormat format, AVPixelFormat output = AV_PIX_FMT_BGR24);
    bool PreparedFor(int width, int height, AVPixelFormat format, AVPixelFormat output) const {
        return ready_ && width == width_ && height == height_ && format == format_ && output == output_;
    }

    // Converts one prepared picture; dst points at the top row, dstLine may
    // be negative (a bottom-up bitmap).
    void Convert(const uint8_t* const src[4], const int srcLines[4], uint8_t* dst, ptrdiff_t dstLine);
    // Keeps to the plain row code even where the processor has wider
    // vectors (the two give the same bytes).
    void UsePlainCode(bool plain) { plainOnly_ = plain; }

    // A filter from one length to another: for each output sample, the
    // first input sample and size weights (of `one` in total).
    struct Filter {
        int size = 0;
        std::vector<int> pos;
        std::vector<int16_t> coef;
    };

private:
    bool ready_ = false;
    bool plainOnly_ = false;
    int width_ = 0, height_ = 0;
    AVPixelFormat format_ = AV_PIX_FMT_NONE;
    AVPixelFormat output_ = AV_PIX_FMT_NONE;
    int step_ = 3; // bytes a pixel
    int chromaWidth_ = 0, chromaHeight_ = 0;
    bool chromaUnscaledX_ = false;
    int acrossFast_ = 0; // outputs filtered across eight at a time
    std::vector<uint8_t> acrossShuffles_;
    static constexpr int kMaxTaps = 8;
    Filter across_, down_; // chroma: horizontal (14-bit weights), vertical (12-bit)
    int yOffset_ = 0, yCoeff_ = 0, vToR_ = 0, vToG_ = 0, uToG_ = 0, uToB_ = 0;

    // Horizontally filtered chroma rows, a ring of down_.size rows.
    std::vector<int16_t> ringU_, ringV_;
    std::vector<int> ringRow_;
    std::vector<int32_t> sumU_, sumV_;
};

} // namespace kn::vidc
