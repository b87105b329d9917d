#pragma once
// MPEG video decoding: MPEG-1 and MPEG-2 video in elementary streams and
// system streams. Frames are numbered from 1 in display order; seeking is
// frame-accurate (decoding starts again at the key frame before the frame
// and goes forward). Frames come out as 24-bit pixels, blue, green, red,
// rows top first without gaps, at the stream's coded picture size.
//
// The decoder keeps its handle in the first four bytes of the record whose
// address every call takes.

#include "platform/codecs/mpeg/MpegErrors.h"

namespace mpvdec {

KN_EXPORT void MOSLErrorFuncSet(MOSLErrorFunc handler);
// Non-zero on success. rateCode is the MPEG frame-rate code (1..8, 0 when
// the rate is not one of them); bitRate in bits per second.
KN_EXPORT int GetMPEGInfo(const char* name, int* width, int* height, int* frames, int* rateCode, int* bitRate,
                          int* mpeg2, int* hasAudio);
KN_EXPORT int OpenMPEG(void* record, const char* name, int option);
// Decodes the next frame into pixels (width x height x 3 bytes).
KN_EXPORT int GetMPEGFrame(void* record, BYTE* pixels);
// Makes frame (1-based) the next one GetMPEGFrame decodes.
KN_EXPORT int SeekMPEG(void* record, int frame);
KN_EXPORT int CloseMPEG(void* record);

} // namespace mpvdec
