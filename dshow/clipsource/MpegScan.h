#pragma once
// Where a piece of an MPEG-1 elementary-stream file lies, found by reading
// the file itself: video by its GOP headers, audio by an estimated byte
// rate and the first audio frame header there.

#include "dshow/clipsource/CutList.h"

namespace kn::clipsource {

// The GOP's first frame from its 25-bit time code at the rounded rate; with
// the drop flag, the drop-frame count of 30-frame time code (107892 frames
// an hour).
LONGLONG GopFrameNumber(DWORD timeCode, int rate);

// A video piece of whole GOPs: from the first GOP at or after markIn to the
// first GOP after lastFrame (or the file's end). E_FAIL when the file holds
// no pictures, lastFrame is below markIn or no GOP starts at or after
// markIn.
HRESULT ScanVideoPiece(const ClipFile& file, LONGLONG markIn, LONGLONG lastFrame, SeekRecord* record);

// The estimated byte of video frame n in an audio file of kbps kbit/s with
// frames of frameLength bytes, at the edit's rate times 1000: rounded to
// the nearest frame, then 16 bytes earlier (0 near the start).
ULONGLONG AudioEstimate(LONGLONG n, int kbps, DWORD rate1000, int frameLength);

// An audio piece of the video frames markIn .. markOut: from the first
// frame header at or after markIn's estimate to the first at or after
// markOut's. E_FAIL when markIn is not below markOut or the file does not
// begin with an MPEG-1 audio frame header.
HRESULT ScanAudioPiece(const ClipFile& file, DWORD rate1000, LONGLONG markIn, LONGLONG markOut,
                       SeekRecord* record);

} // namespace kn::clipsource
