#pragma once
// The MPEG seeking library: where the pieces of an MPEG-1 video or audio
// file begin and end in bytes.
//
// Video files are MPEG-1 video elementary streams: sequence headers
// (0x1B3), groups of pictures (0x1B8, with their closed and broken flags)
// and pictures (0x100, with temporal reference and type). Frames are
// counted in display order from 0; a GOP's frames are the pictures that
// follow its header. Audio files are MPEG audio frames (layers I to III),
// an ID3v2 tag before them passed over.
//
// Every count, size and offset read from a file is checked against what
// remains; a file with no sequence header or GOP (or no audio frame) is
// not an MPEG file of the kind asked for.

#include <cstddef>
#include <cstdint>
#include <vector>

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

// What fnFetchMPEGInfo finds. For fnSeekAudio the caller puts the video
// frame rate into the first word.
struct MPEGFILEINFO {
    DWORD dwRate;           // +0 frames per 1000 seconds (video)
    WORD wWidth;            // +4
    WORD wHeight;           // +6
    DWORD dwBitRate;        // +8 bits per second (video: from the sequence header, 400 bit units)
    DWORD dwGops;           // +12
    DWORD dwFileSize;       // +16
    DWORD dwAudioFrames;    // +20 MPEG audio frames
    DWORD dwSampleRate;     // +24
    WORD wChannels;         // +28
    WORD wLayer;            // +30 1 to 3
    DWORD dwSamplesPerFrame; // +32 audio samples per MPEG audio frame
    LONG lFrames;           // +36 video frames
    DWORD dwReserved[6];
};
static_assert(sizeof(MPEGFILEINFO) == 64);
static_assert(offsetof(MPEGFILEINFO, lFrames) == 36);

// Reads a file's facts; non-zero when it is an MPEG-1 video or audio file.
KN_EXTERN_C int fnFetchMPEGInfo(const char* path, MPEGFILEINFO* info);
// The whole GOPs inside frames first .. last: lFirstFrame the first frame of
// the first GOP that starts at or after first, lLastFrame the last frame of
// the last GOP that ends at or before last, the positions of those GOPs.
// 0 when no whole GOP lies inside.
KN_EXTERN_C int fnSeekGOPIn(const char* path, const MPEGFILEINFO* info, int first, int last, MPEGSEEKPOS* pos);
// The GOPs that cover frames first .. last: from the GOP holding first to
// the end of the GOP holding last.
KN_EXTERN_C int fnSeekGOPOut(const char* path, const MPEGFILEINFO* info, int first, int last, MPEGSEEKPOS* pos);
// The audio frames that cover video frames first .. last at the frame rate
// in info->dwRate: the positions of the first and of the frame after the
// last; lFirstFrame and lLastFrame are first and last, lFrameLimit the
// file's length in video frames.
KN_EXTERN_C int fnSeekAudio(const char* path, const MPEGFILEINFO* info, int first, int last, MPEGSEEKPOS* pos);

// Puts one private_stream_2 packet (0x000001BF) with the two texts (null
// or longer ones cut) before the program end code near the end of the
// file; a file without one gets the packet and an end code at its end.
// Non-zero on success.
KN_EXTERN_C int fnPutMPEGPrivateData(const char* path, const char* timeCode, const char* reelName);
// Reads the last such packet near the end of the file: the time code text
// into timeCode (17 bytes) and the reel name into reelName (51 bytes), each
// ended by a zero byte. Non-zero when the file holds one.
KN_EXTERN_C int fnGetMPEGPrivateData(const char* path, char* timeCode, char* reelName);

namespace sepa {

// The payload of that packet: "SEPA", the time code text in 16 bytes and
// the reel name in 50, each padded with zero bytes.
constexpr int kSepaPrivateBytes = 70;

struct Gop {
    size_t pos = 0;        // of the GOP header
    int firstFrame = 0;    // display number of its first frame
    int frames = 0;        // pictures in it
    bool closed = false;
    bool broken = false;
    int keyReference = -1; // temporal reference of its first I picture
};

struct VideoScan {
    DWORD rate = 0; // frames per 1000 seconds
    int width = 0, height = 0;
    DWORD bitRate = 0;
    std::vector<Gop> gops;
    int frames = 0;
    size_t end = 0; // the first byte after the pictures (a sequence end code left out)
};

struct AudioFrame {
    size_t pos = 0;
    size_t size = 0;
};

struct AudioScan {
    int layer = 0;
    DWORD sampleRate = 0;
    int channels = 0;
    int samplesPerFrame = 0;
    std::vector<AudioFrame> frames;
    size_t end = 0;
};

// The scanners, over bytes in memory; false when nothing of the kind is found.
KN_EXPORT bool ScanVideo(const uint8_t* data, size_t size, VideoScan& out);
KN_EXPORT bool ScanAudio(const uint8_t* data, size_t size, AudioScan& out);

} // namespace sepa
