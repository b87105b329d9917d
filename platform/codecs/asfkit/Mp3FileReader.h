#pragma once
// The kit's reader of MPEG audio layer-3 files: it finds the frames of a
// file, hands them out one at a time and describes the stream as an MPEG
// layer-3 wave format that the Audio Compression Manager decodes (tag 85).
//
// The frames are found by a bit buffer (a 2048-byte ring) that checks each
// frame header and the next one's fixed fields (sync, version, layer,
// sampling rate); a change of those fields loses synchronisation, after
// which only closing is useful. Statistics of the frames read and a
// detector of repeating frame sizes (periods 1 to 4) describe the stream.

#include <cstdint>
#include <string>

#include "platform/base/Export.h"
#include "platform/mm/MmSystem.h"

namespace asfkit {

#pragma pack(push, 1)
typedef struct mpeglayer3waveformat_tag {
    WAVEFORMATEX wfx;
    WORD wID;
    DWORD fdwFlags;
    WORD nBlockSize;
    WORD nFramesPerBlock;
    WORD nCodecDelay;
} MPEGLAYER3WAVEFORMAT;
#pragma pack(pop)
static_assert(sizeof(MPEGLAYER3WAVEFORMAT) == 30, "MPEGLAYER3WAVEFORMAT: 18 bytes and cbSize 12");

#define MPEGLAYER3_ID_MPEG 1
#define MPEGLAYER3_FLAG_PADDING_ISO 0
#define MPEGLAYER3_FLAG_PADDING_ON 1
#define MPEGLAYER3_FLAG_PADDING_OFF 2

// Results of reading a frame (HRESULTs).
constexpr HRESULT MP3_SYNCHRONISED = 0;
constexpr HRESULT MP3_NOT_SYNCHRONISED = static_cast<HRESULT>(0x8101000A);
constexpr HRESULT MP3_SYNC_LOST = static_cast<HRESULT>(0x8101000B);
constexpr HRESULT MP3_MORE_DATA = static_cast<HRESULT>(0x8101000C);
constexpr HRESULT MP3_END_OF_DATA = static_cast<HRESULT>(0x8101000D);
constexpr HRESULT MP3_INVALID_FILE = static_cast<HRESULT>(0x800703EE);
constexpr HRESULT MP3_INSUFFICIENT_BUFFER = static_cast<HRESULT>(0x8007007A);

// The largest frame the header check lets through: MPEG-1 layer II at
// 384 kbit/s and 32 kHz, with its padding byte.
constexpr DWORD kMp3LargestFrame = 1729;

class KN_EXPORT Mp3FileReader {
public:
    Mp3FileReader();
    ~Mp3FileReader();
    Mp3FileReader(const Mp3FileReader&) = delete;
    Mp3FileReader& operator=(const Mp3FileReader&) = delete;

    // Describes the first header of a file: 0 with the format, the system
    // error as an HRESULT, or MP3_INVALID_FILE when the file does not
    // begin with a layer-3 frame header.
    static HRESULT Probe(const std::string& path, MPEGLAYER3WAVEFORMAT* format);

    HRESULT Open(const std::string& path);
    // Reads the frames from the start (about 8 KiB of them, or all with
    // full) and builds the format; 1, or 0 when not open or the stream is
    // damaged. The reader is at the start again afterwards.
    int Scan(bool full);
    // The next frame, header included, into buffer (null: skipped). 0, or
    // a status; a buffer smaller than the frame is MP3_INSUFFICIENT_BUFFER.
    HRESULT ReadFrame(BYTE* buffer, DWORD size, DWORD* bytes);
    // The stream's format once built, else null.
    const MPEGLAYER3WAVEFORMAT* Format() const;
    // Bytes in frames after a full scan, the file's size before one; 0
    // when closed.
    int64_t DataSize() const;
    void Close();

private:
    struct State;
    State* s_;
};

} // namespace asfkit
