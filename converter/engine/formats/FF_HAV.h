#pragma once
// HAV, the converter's own movie format: an indexed file of losslessly
// compressed frames (8 bits with a palette, 16 bits 5-6-5 or 24 bits) coded
// by the FAST and BEST codecs (HavCodec.h), with optional PCM sound in a
// chain of chunks. Frames are found through a directory of 256 index pages
// of 256 entries, so a file holds at most 65,536 frames; key frames come at
// a fixed interval and the frames between them are coded against the frame
// before, so random access decodes from the nearest key frame.
//
// File layout (all integers 32-bit little-endian, the frame rate a
// little-endian double): the 64-byte header, the directory of 256 page
// offsets at 64, index page 0 at 1088 (3072 bytes: per frame the chunk
// offset, the size read in one piece and flags, bit 0 = palette section),
// then frame chunks, later index pages and sound chunks where the file ended
// when each was written. The header, the directory and page 0 are reserved
// when the file is created, so sound may come before the first frame.
//
// Errors: (12, 1) "Invalid movie format." (signature, a frame number out of
// range, a damaged index or chunk structure), (12, 3) "Cannot decompress
// movie image data.", (12, 4) "Cannot compress movie image data.", (12, 5)
// "Movie format not supported." (version), (15, 1) "End of HAV movie
// reached.", (15, 2) for a 65,537th frame, (12, 2) when the file would pass
// 4 GiB.

#include <string>

#include "converter/engine/formats/FFDispatch.h"
#include "converter/engine/formats/UniFile.h"

namespace framemill {

constexpr LONG kHavHeaderBytes = 64;
constexpr LONG kHavDirectoryEntries = 256;
constexpr LONG kHavPageEntries = 256;
constexpr LONG kHavPageBytes = kHavPageEntries * 12;
constexpr LONG kHavFirstPage = kHavHeaderBytes + kHavDirectoryEntries * 4;
constexpr LONG kHavMaxFrames = kHavDirectoryEntries * kHavPageEntries;
constexpr LONG kHavVersion = 97;
constexpr LONG kHavCodecBest = 0;
constexpr LONG kHavCodecFast = 1;

// The 64-byte header.
struct QHavHeader {
    DWORD Signature = 0; // "HAV" 0x1A
    LONG HeaderSize = 0;
    LONG Version = 0;
    LONG Width = 0;
    LONG Height = 0;
    LONG BytesPerPixel = 0;
    LONG CodecFlags = 0; // bit 0: FAST; bit 1: prediction
    LONG FrameCount = 0;
    LONG KeyInterval = 0;
    double FrameRate = 0;
    LONG AudioFlags = 0; // bits 0-1: 1 = 8 bits, 3 = 16 bits; bit 2: stereo
    LONG SampleRate = 0;
    DWORD FirstAudio = 0;
    LONG SmallFrames = 0;
    LONG AudioFrames = 0;
};

struct QHavIndexEntry {
    DWORD Offset = 0;
    LONG ReadSize = 0;
    LONG Flags = 0;
};

// One open or created file.
struct QHavFile {
    QHavHeader Header;
    DWORD Directory[kHavDirectoryEntries] = {};
    QHavIndexEntry Page[kHavPageEntries] = {};
    LONG BitsPerPixel = 0;
    LONG Handle = 0;
    LONG PageHeld = 0;
    LONG RawFrameSize = 0;
    LONG NextFrame = 0; // frames decoded, or written, so far
    LONGLONG FileSize = 0;
    LONGLONG EndPos = 0; // writing: where the next chunk goes
    BYTE PrevPalette[768] = {};
    BYTE* PrevImg = nullptr;
    BYTE* PredictImg = nullptr;
    BYTE* DiskBuf = nullptr;
    BYTE* CmpsBuf = nullptr;
    BOOL Prediction = 0;
    BOOL Writing = 0;
    BOOL PaletteChanged = 0;
    BOOL HeaderWritten = 0;
    BOOL KeyFrame = 0;
    BOOL Positioned = 0; // the position was set: the next frame decodes from its key frame
    double FrameRate = 0;
    // Sound.
    BYTE* AudioBuf = nullptr;
    LONG AudioLen = 0;
    LONG AudioPos = 0;
    DWORD NextAudio = 0;     // reading: the chunk after the buffered one; writing: the last chunk
    LONG FramesBefore = 0;   // sample frames before the buffered chunk's end
    LONG AudioDelivered = 0; // reading: delivered position; writing: frames written
    BOOL HasSound = 0;
    WAVEFORMATEX Wave{};
};

// The 64 bytes of a header, and back.
void HAVHeaderToBytes(const QHavHeader& header, BYTE* bytes);
void HAVHeaderFromBytes(const BYTE* bytes, QHavHeader& header);

void HAVOpen(QHavFile& file, const std::string& fileName);
void HAVInfo(const std::string& fileName, QffInfo& info);
void HAVImgLoad(QHavFile& file, Qimg& image, LONG frame, LONG flags);
void HAVImgLoadNext(QHavFile& file, Qimg& image);
LONG HAVNearestKeyFrame(QHavFile& file, LONG frame, LONG direction);
bool HAVGetPal(QHavFile& file, BYTE* palette, LONG from, LONG to);
void HAVUpdateVP_(QHavFile& file, LONG frame);
void HAVSetPos(QHavFile& file, LONG frame);
void HAVSndSeek(QHavFile& file, LONG sampleFrame);
void HAVSndLoad(QHavFile& file, Qsnd& sound, LONG start, LONG flags, LONG frames);
void HAVCreate(QHavFile& file, const std::string& fileName, double frameRate);
void HAVImgSave(QHavFile& file, Qimg& image);
void HAVSndSave(QHavFile& file, Qsnd& sound);
void HAVClose(QHavFile& file);

// Writer settings: 0 sets BEST, 1 FAST, anything else only asks; an
// interval other than the unset mark is set (clamped to 0 ... 2147483647).
LONG HAVCodec(LONG value);
LONG HAVKeyInterval(LONG value);
void HAVSetSaveOpts(const QffSaveOpts& options);

// The operations of the movie layer.
const QMviFormat* HAVMviFormat();

} // namespace framemill
