#pragma once
// One item of the host's timeline rendered at any time, through its effect
// chain, as a frame with an optional 8-bit mask.

#include <memory>

#include "media/playback/rendersource/Frames.h"
#include "platform/suite/z32base/Resample.h"

namespace rs {

class ClipVideoSource {
public:
    ~ClipVideoSource();
    // False when the item cannot be opened (every host instance opened so
    // far is closed again).
    bool Open(const DSGCV& request);
    bool SetMiscData(int id, const void* data, int function);
    // The frame at a time over `below` (may be null).
    int Frame(int time, BITMAPINFOHEADER* below, BITMAPINFOHEADER** frameOut, BYTE** maskOut, int pass,
              int* passOut, int field, unsigned long* frameNumber);
    void Close();

    bool failed = false;
    bool directActive = false;
    int Item() const { return req_.nItem; }

private:
    void* Context() const { return req_.pRequest; }
    bool Interlaced() const { return req_.nFieldOrder != 0; }
    bool Compatible();
    bool ToBits(BITMAPINFOHEADER* in, int bits, BITMAPINFOHEADER** out, rs::Frame& buffer, int function);

    DSGCV req_{};
    int correction_ = 0, mapping_ = 0, direction_ = 0, speed_ = 0, displaySize_ = 0;
    int filter_ = 0, motion_ = 0, key_ = 0, maskCompose_ = 0;
    bool deinterlace_ = false, needs24_ = false, composeWithMask_ = false, bothInterlaced_ = false,
         makeMask_ = false;
    int workBits_ = 24;
    void* source_ = nullptr;
    void* filterInst_ = nullptr;
    void* keyInst_ = nullptr;
    void* motionInst_ = nullptr;
    DSFRAMEFORMAT format_{};
    rs::Frame conv24_, final_, resampled_, deint_, field_, colour_, filtered_, composed_, motionFrame_,
        finish_;
    rs::Mask maskRes_, maskField_, maskCopy_, motionMask_, fullMask_;
    VCRESAMPLE resample_{};
    bool resampleMade_ = false;
    std::unique_ptr<DSDIRECTTARGET> data1_;
    std::unique_ptr<DSDIRECTALLOW> data2_;
    int frames_ = 0, lastFrame_ = -1, width_ = 0, height_ = 0, bits_ = 0, srcFieldOrder_ = 0;
    DWORD compression_ = 0, handler_ = 0;
    int effectCount_ = 0, prop30_ = 0, formatId_ = 0;
    int visX_ = 0, visY_ = 0, visW_ = 0, visH_ = 0;
    // What the last read left: the frame after resampling, its mask and
    // whether it held a source rectangle.
    BITMAPINFOHEADER* lastFrameOut_ = nullptr;
    BYTE* lastMask_ = nullptr;
    int lastRect_[4] = {};
    bool lastHasRect_ = false;
};

} // namespace rs
