#pragma once
// The MPEG encoder filter: video on its first pin, PCM sound on its second,
// and an MPEG system stream (MPEG-1, or an MPEG-2 program stream) written to
// the file that IFileSinkFilter names, with MPEG-1/2 video and layer II
// sound. Its settings interface takes the 96-byte encoder block: 24
// little-endian 32-bit fields, of which it reads frames_in_group (0),
// mpeg_type (8: 0 MPEG-2, 1 MPEG-1), frame_rate_code (12: 1 23.976, 2 24,
// 3 25, 4 29.97, 5 30), bit_rate (16), audio_mode (44: 0 mono, 1 stereo,
// 2 dual channel, 3 joint stereo), audio_bitrate_index (48: into 32 to 192
// kbit/s for mono, twice that otherwise) and audio_frequency (52: 44100 or
// 48000). Pictures are coded in the order they come, at the block's rate.

#include "platform/directshow/DShow.h"

DEFINE_GUID(CLSID_MpegEncoderFilter, 0xC08F64C1, 0x3E13, 0x11D3, 0xB2, 0x65, 0x00, 0xA0, 0xC9, 0xA3, 0xA5, 0x6F);
DEFINE_GUID(IID_IMpegEncoderSettings, 0x890FF5E1, 0xC010, 0x11D2, 0xB2, 0x60, 0x00, 0xA0, 0xC9, 0xA3, 0xA5, 0x6F);

#define MPEG_ENCODER_BLOCK_BYTES 96

struct IMpegEncoderSettings : public IUnknown {
    // Copies the block in use (96 bytes).
    STDMETHOD(GetEncoderBlock)(BYTE* block) PURE;
    // Takes a new block while stopped: 0 when it is accepted, else nonzero
    // and the block in use stays.
    STDMETHOD_(LONG, SetEncoderBlock)(const BYTE* block) PURE;

protected:
    ~IMpegEncoderSettings() = default;
};
