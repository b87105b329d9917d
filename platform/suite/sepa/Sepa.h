#pragma once
// The MPEG seeking library: where the pieces of an MPEG-1 video or audio
// file begin and end in bytes.

#include <cstddef>

#include "platform/base/Types.h"

// The byte positions of one piece of a file, as a seek finds them. The
// record is 28 bytes with 32-bit positions (files below 4 GiB).
struct MPEGSEEKPOS {
    DWORD dwStartPos;    // the first GOP of the piece
    DWORD dwEndPos;      // the first byte after the piece
    DWORD dwLastGopPos;  // the last GOP of the piece
    LONG lFirstFrame;    // the first frame of the piece's whole GOPs
    LONG lLastFrame;     // the last frame of the piece's whole GOPs
    LONG lReserved;      // filled by the seek, not used by readers
    LONG lFrameLimit;    // the file's frame count: a piece reaching it reads to the file's end
};
static_assert(sizeof(MPEGSEEKPOS) == 28);
static_assert(offsetof(MPEGSEEKPOS, dwStartPos) == 0);
static_assert(offsetof(MPEGSEEKPOS, dwEndPos) == 4);
static_assert(offsetof(MPEGSEEKPOS, dwLastGopPos) == 8);
static_assert(offsetof(MPEGSEEKPOS, lFirstFrame) == 12);
static_assert(offsetof(MPEGSEEKPOS, lLastFrame) == 16);
static_assert(offsetof(MPEGSEEKPOS, lReserved) == 20);
static_assert(offsetof(MPEGSEEKPOS, lFrameLimit) == 24);
