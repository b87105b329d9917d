#pragma once
// A slow reference composition of the sample host's timelines for tests:
// every stage of the render source written out pixel by pixel in the order
// a clip goes through it (speed, reading, correction, fields, resampling,
// filter, key, motion, composition over the frame below) and the pair of
// video tracks with their transition, field by field for interlaced output.
// Media files are decoded by the ffmpeg tool to raw bgr24, not through the
// video file library; colour correction, filters and transitions are the
// sample host's own effect functions, resampling the same resampler.

#include <map>
#include <string>
#include <vector>

#include "media/render/samplehost/SampleHost.h"

namespace kvref {

// A 24-bit packed bitmap: the 40-byte header, then bottom-up rows padded
// to 4 bytes.
using Dib = std::vector<BYTE>;
Dib MakeDib(int width, int height);
inline BITMAPINFOHEADER* Header(Dib& d) {
    return reinterpret_cast<BITMAPINFOHEADER*>(d.data());
}
inline BYTE* Bits(Dib& d) {
    return d.data() + 40;
}
inline int Stride(int width) {
    return (width * 3 + 3) & ~3;
}

// A media file decoded by the ffmpeg tool: its size, frame rate (frames per
// 1000 s) and frames as top-down bgr24 rows.
struct Decoded {
    int width = 0, height = 0, frames = 0;
    long long rate = 0;
    std::vector<BYTE> raw;
};

class Composer {
public:
    explicit Composer(kvsample::SampleHost& host) : host_(host) {}
    // The frame the engine should answer at timeline time t for a 24-bit
    // request of the host's size with this field order and resampling
    // quality 3: a whole bitmap, header included.
    Dib Frame(int t, int fieldOrder);
    // The decoded file (decoded once in the process: a test's files keep
    // their contents).
    static const Decoded& Decode(const std::string& path);

private:
    int ItemAt(int track, int t) const;
    Dib Compose(int t, int field, int fieldOrder);
    Dib Clip(int item, int t, int field, int fieldOrder, const Dib* below);
    Dib Transition(int item, int t, int field, int fieldOrder, Dib& a, Dib& b);
    kvsample::SampleHost& host_;
};

// A timeline video request of the whole project at the host's size, 24
// bits, resampling quality 3, with a field order and reuse bits.
DSGV TimelineRequest(const kvsample::SampleHost& host, int fieldOrder = 0, DWORD reuse = 0);

// Peak signal-to-noise ratio in dB of two equally long byte runs (99 when
// they are equal).
double Psnr(const BYTE* a, const BYTE* b, size_t n);

} // namespace kvref
