/*
 * Decodes the bit fields at the front of MPEG audio frames and video sequence headers, and scans
 * video packets for group and picture start codes. The two parsers need a pointer to the header
 * itself and return false when it is short or holds reserved values; some output fields may be
 * written by then, so a caller uses them only after true. The scanner takes data at any offset and
 * reports through flags that start out false. No state is kept between calls.
 */
#include "platform/directshow/filters/MpegHeaders.h"

namespace kn::dshow::mpeg {

namespace {

// Bit rates in kbit/s: [MPEG-1 or 2][layer - 1][index].
const int kBitrates[2][3][16] = {
    {{0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448, 0},
     {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384, 0},
     {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0}},
    {{0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256, 0},
     {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0},
     {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0}},
};
const int kRates[3] = {44100, 48000, 32000};

// Frame rates by code: numerator and denominator.
const int kFrameRates[9][2] = {{0, 1},     {24000, 1001}, {24, 1}, {25, 1},       {30000, 1001},
                               {30, 1},    {50, 1},       {60000, 1001}, {60, 1}};

} // namespace

bool ParseAudioHeader(const uint8_t* p, size_t n, AudioHeader* h) {
    if (n < 4 || p[0] != 0xFF || (p[1] & 0xE0) != 0xE0)
        return false;
    int versionBits = (p[1] >> 3) & 3;
    int layerBits = (p[1] >> 1) & 3;
    int bitrateIndex = p[2] >> 4;
    int rateIndex = (p[2] >> 2) & 3;
    if (versionBits == 1 || layerBits == 0 || bitrateIndex == 0 || bitrateIndex == 15 || rateIndex == 3)
        return false;
    h->version = versionBits == 3 ? 1 : versionBits == 2 ? 2 : 25;
    h->layer = 4 - layerBits;
    h->crc = !(p[1] & 1);
    bool mpeg1 = h->version == 1;
    h->bitrate = kBitrates[mpeg1 ? 0 : 1][h->layer - 1][bitrateIndex];
    // The table holds the MPEG-1 rates; MPEG-2 halves them and MPEG-2.5 quarters them, so 44100
    // becomes 22050 or 11025.
    h->sampleRate = kRates[rateIndex] / (mpeg1 ? 1 : h->version == 2 ? 2 : 4);
    h->padding = (p[2] >> 1) & 1;
    h->channelMode = p[3] >> 6;
    h->modeExtension = (p[3] >> 4) & 3;
    h->emphasis = p[3] & 3;
    if (h->layer == 1) {
        h->samplesPerFrame = 384;
        h->frameBytes = (12 * h->bitrate * 1000 / h->sampleRate + (h->padding ? 1 : 0)) * 4;
    } else {
        h->samplesPerFrame = (h->layer == 3 && !mpeg1) ? 576 : 1152;
        int factor = h->samplesPerFrame / 8;
        // Integer division drops a fraction that the padding byte makes up for now and then: layer
        // III at 128 kbit/s and 44100 Hz gives 144 * 128000 / 44100 = 417, or 418 with padding.
        h->frameBytes = factor * h->bitrate * 1000 / h->sampleRate + (h->padding ? 1 : 0);
    }
    return h->frameBytes >= 4;
}

bool ParseSequenceHeader(const uint8_t* p, size_t n, SequenceHeader* h) {
    if (n < 12 || p[0] != 0 || p[1] != 0 || p[2] != 1 || p[3] != 0xB3)
        return false;
    h->width = (p[4] << 4) | (p[5] >> 4);
    h->height = ((p[5] & 0x0F) << 8) | p[6];
    h->aspect = p[7] >> 4;
    int rateCode = p[7] & 0x0F;
    if (h->width == 0 || h->height == 0 || rateCode == 0 || rateCode > 8)
        return false;
    h->rateNum = kFrameRates[rateCode][0];
    h->rateDen = kFrameRates[rateCode][1];
    int bitrate400 = (p[8] << 10) | (p[9] << 2) | (p[10] >> 6);
    h->bitrate = bitrate400 == 0x3FFFF ? 0 : bitrate400 * 400;
    // The optional intra and non-intra quantiser matrices follow the
    // 8-byte fixed part.
    size_t bytes = 12;
    bool intra = p[11] & 2;
    if (intra)
        bytes += 64;
    if (bytes > n)
        return false;
    // The intra matrix starts at bit 0 of byte 11, so it pushes the non-intra flag 64 bytes on, to
    // bit 0 of byte 75. The header is 12, 76 or 140 bytes long.
    bool nonIntra = intra ? (p[bytes - 1] & 1) : (p[11] & 1);
    if (nonIntra)
        bytes += 64;
    if (bytes > n)
        return false;
    h->bytes = bytes;
    return true;
}

PictureInfo InspectVideoPacket(const uint8_t* p, size_t n) {
    PictureInfo info;
    for (size_t i = 0; i + 4 <= n; ++i) {
        if (p[i] != 0 || p[i + 1] != 0 || p[i + 2] != 1)
            continue;
        uint8_t code = p[i + 3];
        if (code == 0xB8 && !info.gop && !info.picture && i + 8 <= n) {
            info.gop = true;
            info.timeCode = (static_cast<uint32_t>(p[i + 4]) << 17) | (static_cast<uint32_t>(p[i + 5]) << 9) |
                            (static_cast<uint32_t>(p[i + 6]) << 1) | (p[i + 7] >> 7);
            info.closedGop = (p[i + 7] >> 6) & 1;
        } else if (code == 0x00 && i + 6 <= n) {
            info.picture = true;
            info.temporalReference = (p[i + 4] << 2) | (p[i + 5] >> 6);
            info.type = (p[i + 5] >> 3) & 7;
            return info;
        }
        // Together with the loop's own step this moves past the prefix, on to the code byte.
        i += 2;
    }
    return info;
}

} // namespace kn::dshow::mpeg
