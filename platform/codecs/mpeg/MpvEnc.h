#pragma once
// MPEG video encoding into an elementary stream. The encoder pulls its
// frames by number (0 the first) through the frame lookup callback during
// PutMPEGFrame and CloseMPEGEnc: 24-bit pixels, blue, green, red, rows top
// first without gaps, at the size the parameters give (multiples of 16).

#include "platform/codecs/mpeg/MpegErrors.h"

// The parameters of CreateMPEG, in this order.
typedef struct MPEGENCPARAMS {
    int one;   // 1
    int mpeg1; // 1 for MPEG-1, 0 for MPEG-2
    int width;
    int height;
    int rateCode;   // MPEG frame-rate code 1..8
    double bitRate; // bits per second
} MPEGENCPARAMS;
static_assert(sizeof(MPEGENCPARAMS) == 32 && offsetof(MPEGENCPARAMS, bitRate) == 24, "MPEGENCPARAMS layout");

// Stores the frame's pixels in *pixels, or null when it has none.
typedef void (*MPEGGetImgPtrFunc)(int frame, BYTE** pixels);

namespace mpvenc {

KN_EXPORT void EncErrorFuncSet(MOSLErrorFunc handler);
KN_EXPORT void GetImgPtrFuncSet(MPEGGetImgPtrFunc lookup);
// Pictures from one intra picture to the next in the encoders created from
// now on (1 makes every picture intra); out of 1 to 300, the default 15.
KN_EXPORT void GopSizeSet(int frames);
// Non-zero on success; *handle receives the encoder.
KN_EXPORT int CreateMPEG(void** handle, const char* name, const MPEGENCPARAMS* params);
// The same with groups of pictures of gopFrames pictures (1 to 300),
// whatever GopSizeSet chose.
KN_EXPORT int CreateMPEGEx(void** handle, const char* name, const MPEGENCPARAMS* params, int gopFrames);
// The number of frames that can be asked for.
KN_EXPORT int SetNumFramesMPEG(void* handle, int frames);
// Encodes the next frame.
KN_EXPORT int PutMPEGFrame(void* handle);
KN_EXPORT int CloseMPEGEnc(void* handle);

} // namespace mpvenc
