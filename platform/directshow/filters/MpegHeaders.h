#pragma once
// Reading the headers of MPEG-1 streams: audio frame headers, video
// sequence headers, and the GOP and picture headers of video packets.
// Every function checks its length; none reads outside the bytes given.

#include <cstddef>
#include <cstdint>

namespace kn::dshow::mpeg {

struct AudioHeader {
    int version = 0;          // 1, 2 or 25 (MPEG-2.5)
    int layer = 0;            // 1, 2 or 3
    int bitrate = 0;          // kbit/s
    int sampleRate = 0;       // Hz
    int channelMode = 0;      // 0 stereo, 1 joint, 2 dual, 3 mono
    int modeExtension = 0;
    int emphasis = 0;
    bool padding = false;
    bool crc = false;
    int frameBytes = 0;       // the whole frame with its header
    int samplesPerFrame = 0;
    int Channels() const { return channelMode == 3 ? 1 : 2; }
};

// The frame header at p (4 bytes); false for a free-format or reserved
// header and for one that is not a header.
bool ParseAudioHeader(const uint8_t* p, size_t n, AudioHeader* h);

struct SequenceHeader {
    int width = 0;
    int height = 0;
    int aspect = 0;
    int rateNum = 0; // frames per second as a fraction
    int rateDen = 1;
    int bitrate = 0; // bits per second (0 when variable)
    size_t bytes = 0; // the header with its quantiser matrices
};

// A sequence header starting with its start code 00 00 01 B3.
bool ParseSequenceHeader(const uint8_t* p, size_t n, SequenceHeader* h);

// What one packet of an MPEG-1 video stream holds: whether a GOP header
// starts in it (with its 25-bit time code), and the temporal reference
// and type of its first picture.
struct PictureInfo {
    bool gop = false;
    uint32_t timeCode = 0;
    bool closedGop = false;
    bool picture = false;
    int temporalReference = 0;
    int type = 0; // 1 I, 2 P, 3 B, 4 D
};
PictureInfo InspectVideoPacket(const uint8_t* p, size_t n);

} // namespace kn::dshow::mpeg
