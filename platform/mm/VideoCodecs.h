#pragma once
// Inside the compressor interface: the catalogue of codecs behind it, the
// bitmap layouts it accepts and the encoder settings it derives.

#include <string>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
}

#include "platform/gdi/GdiTypes.h"
#include "platform/mm/MmSystem.h"

namespace kn::vidc {

struct CodecEntry {
    DWORD code = 0;                // the code the entry is listed and reported under
    std::vector<DWORD> aliases;    // further codes that open it
    std::string name;              // at most 15 characters
    std::string description;       // at most 127 characters
    const char* encoder = nullptr; // libavcodec encoder name; null for decode only
    AVCodecID decoder = AV_CODEC_ID_NONE;
    DWORD flags = 0; // VIDCF_*
    DWORD keyFrameRate = 0;
    DWORD quality = 0;   // 0..10000
    int outputBits = 24; // bit count of the compressed format
    bool uncompressed = false;
};

// The listed compressors in their order (the uncompressed one is not
// listed).
const std::vector<const CodecEntry*>& ListedEntries();
// The entry a code opens, or null: catalogue codes and aliases without
// regard to case, then any code known for a codec that can be decoded.
const CodecEntry* FindEntry(DWORD code);
DWORD UpperCode(DWORD code);

// A bitmap as the layer reads it.
struct DibLayout {
    int width = 0;
    int height = 0; // rows, always positive
    bool bottomUp = true;
    int bits = 0;
    AVPixelFormat format = AV_PIX_FMT_NONE;
    int stride = 0; // bytes per row, padded to 4
    size_t size = 0;
    uint32_t palette[256] = {}; // 8 bits: 0xAARRGGBB from the colour table
};

// An uncompressed bitmap of 8, 16, 24 or 32 bits (BI_RGB, or BI_BITFIELDS
// with 5-6-5 or 5-5-5 masks at 16 bits and 8-8-8 at 32), at most 16384
// pixels either way. The colour table of an 8-bit bitmap is read when
// readPalette is set.
bool ReadDib(const BITMAPINFOHEADER* header, DibLayout& layout, bool readPalette);
// Plane pointers of a bitmap in memory, the first row on top.
void DibPlanes(const DibLayout& layout, BYTE* bits, uint8_t* data[4], int linesize[4]);

// What the encoder of an entry does with frames of this size and depth:
// whether it accepts them, the pixel format it is fed, the bit count and
// extra data of the compressed format.
struct EncoderProbe {
    bool ok = false;
    AVPixelFormat format = AV_PIX_FMT_NONE;
    int outputBits = 0;
    std::vector<uint8_t> extradata;
};
EncoderProbe ProbeEncoder(const CodecEntry& entry, int width, int height, int inputBits);

// Opens an encoder for the entry. quality is 0..10000 or ICQUALITY_DEFAULT;
// frameSize, when positive and the entry can crunch, is the size to aim at.
AVCodecContext* OpenEncoder(const CodecEntry& entry, int width, int height, AVPixelFormat format,
                            DWORD quality, DWORD frameSize);
// The lambda of a quality for encoders that take a quantiser per frame.
int QualityLambda(const CodecEntry& entry, DWORD quality);

} // namespace kn::vidc
