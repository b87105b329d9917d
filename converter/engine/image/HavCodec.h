#pragma once
// The two lossless codecs of the converter's own movie format: FAST and
// BEST. Both compress one block of packed frame rows (1, 2 or 3 bytes a
// pixel, rows top first, no padding) into a bit stream, and both can code a
// block of a delta frame against the same block of the previous frame,
// leaving unchanged bytes as skips. BEST also codes two-dimensional matches
// within the last rows and repeats of earlier matches.
//
// Bit streams are written most significant bit first and are byte-aligned
// with zero padding at the end.

#include "platform/base/Types.h"

namespace framemill {

// Compresses rows x width x bytesPerPixel bytes of source into out, which
// must hold that many bytes + 8192. previous is the previous frame's bytes
// at the same offset; skips are coded only when delta is set and previous is
// given. Returns the stream length in bytes, or 0 when the stream would
// exceed 95 % of the raw size (the caller then stores the block raw).
LONG HVDCFast(const BYTE* source, BYTE* out, const BYTE* previous, bool delta, LONG bytesPerPixel, LONG rows,
              LONG width);
LONG HVDCBest(const BYTE* source, BYTE* out, const BYTE* previous, bool delta, LONG bytesPerPixel, LONG rows,
              LONG width);

// Decodes a stream of streamBytes bytes into destination (rows x width x
// bytesPerPixel bytes), which already holds the previous frame's bytes: skips
// leave them. Decoding stops at the end token. A stream that would read or
// write outside its buffers is damaged: the answer is false with the movie
// error "Cannot decompress movie image data." recorded (raised in the
// caller's monitored block).
bool HVDCFastDecode(const BYTE* stream, LONG streamBytes, BYTE* destination, LONG width, LONG bytesPerPixel,
                    LONG rows);
bool HVDCBestDecode(const BYTE* stream, LONG streamBytes, BYTE* destination, LONG width, LONG bytesPerPixel,
                    LONG rows);

// The horizontal prediction of BEST on 24-bit frames: each 3-byte pixel
// becomes its difference, channel by channel modulo 256, from the pixel
// before it (the first from 0, 0, 0; rows continue into each other). The
// inverse replaces each pixel by the running sums. Destination and source
// may be the same buffer.
void HVDCPredict(LONG pixelCount, BYTE* destination, const BYTE* source);
void HVDCUnpredict(LONG pixelCount, BYTE* destination, const BYTE* source);

} // namespace framemill
