#pragma once
// Inside the video file library: stored audio decoded to PCM and PCM
// converted between formats, over the Audio Compression Manager.

#include <cstdint>
#include <vector>

#include "platform/mm/Acm.h"
#include "platform/suite/z32video/Format.h"

namespace z32video {

WAVEFORMATEX PcmWave(const PcmFormat& f);
bool IsPcm(const WAVEFORMATEX& f);
// A stored format's usable facts: rate, channels and a block size above 0.
bool PlausibleWave(const WAVEFORMATEX& f);

// The PCM a stored format decodes to (the format itself for PCM).
bool DecodedFormat(const WAVEFORMATEX& stored, PcmFormat& pcm);

// Decodes a whole compressed stream. With a null output only the frames
// are counted. False when the format cannot be decoded.
bool DecodeAll(const WAVEFORMATEX& stored, const BYTE* data, size_t bytes, std::vector<BYTE>* pcm,
               uint64_t* frames);

// Converts PCM of one format into another, piece by piece.
class PcmConverter {
public:
    PcmConverter() = default;
    ~PcmConverter();
    PcmConverter(const PcmConverter&) = delete;
    PcmConverter& operator=(const PcmConverter&) = delete;
    bool Open(const PcmFormat& from, const PcmFormat& to);
    bool Same() const { return !stream_; }
    // Appends the converted frames to out.
    bool Convert(const BYTE* in, size_t bytes, std::vector<BYTE>& out);

private:
    HACMSTREAM stream_ = nullptr;
    PcmFormat from_, to_;
    bool started_ = false;
};

} // namespace z32video
