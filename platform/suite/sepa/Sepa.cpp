// The MPEG-1 video and MPEG audio scanners and the seeks built on them.

#include "platform/suite/sepa/Sepa.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>

namespace sepa {

namespace {

// Frames per 1000 seconds of the sequence header's frame rate codes.
constexpr DWORD kRates[16] = {0, 23976, 24000, 25000, 29970, 30000, 50000, 59940, 60000, 0, 0, 0, 0, 0, 0, 0};


// The next start code at or after i, or size.
size_t NextStartCode(const uint8_t* d, size_t size, size_t i) {
    // A start code needs four bytes, so hits end at size - 4 and callers may read d[i + 3] without
    // a check. memchr jumps to the next zero byte; a zero that does not begin 0 0 1 moves the
    // search on by one.
    while (i + 4 <= size) {
        const void* hit = std::memchr(d + i, 0, size - i - 3);
        if (!hit)
            return size;
        i = static_cast<size_t>(static_cast<const uint8_t*>(hit) - d);
        if (d[i + 1] == 0 && d[i + 2] == 1)
            return i;
        ++i;
    }
    return size;
}

// MPEG audio: the frame header at p, its length and samples; 0 when the
// four bytes are not a valid header.
struct AudioHeader {
    int version = 0; // 3 MPEG-1, 2 MPEG-2, 0 MPEG-2.5
    int layer = 0;   // 1 to 3
    DWORD sampleRate = 0;
    int channels = 0;
    size_t length = 0;
    int samples = 0;
};

// Takes the header's bit fields apart; p must have four readable bytes. FF FB 90 00 gives version
// 3, layer 3, bit-rate index 9 and rate index 0: 128 kbit/s at 44100 Hz, 1152 samples and 144 *
// 128000 / 44100 = 417 bytes without padding.
bool ParseAudioHeader(const uint8_t* p, AudioHeader& h) {
    if (p[0] != 0xFF || (p[1] & 0xE0) != 0xE0)
        return false;
    int version = (p[1] >> 3) & 3;
    int layerBits = (p[1] >> 1) & 3;
    int bitrateIndex = (p[2] >> 4) & 15;
    int rateIndex = (p[2] >> 2) & 3;
    int padding = (p[2] >> 1) & 1;
    // Bit-rate index 0 is the free format, whose frame length cannot be worked out from the
    // header, so it is refused along with the reserved values.
    if (version == 1 || layerBits == 0 || bitrateIndex == 0 || bitrateIndex == 15 || rateIndex == 3)
        return false;
    static const int kBitrates[2][3][15] = {
        {{0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448},
         {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384},
         {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320}},
        {{0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256},
         {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},
         {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160}}};
    static const DWORD kSampleRates[3] = {44100, 48000, 32000};
    h.version = version;
    h.layer = 4 - layerBits;
    const bool mpeg1 = version == 3;
    // The table holds the MPEG-1 rates; MPEG-2 halves them and MPEG-2.5 quarters them, so 44100
    // becomes 22050 or 11025.
    h.sampleRate = kSampleRates[rateIndex] >> (mpeg1 ? 0 : (version == 2 ? 1 : 2));
    h.channels = ((p[3] >> 6) & 3) == 3 ? 1 : 2;
    const int kbps = kBitrates[mpeg1 ? 0 : 1][h.layer - 1][bitrateIndex];
    const size_t bitrate = static_cast<size_t>(kbps) * 1000;
    if (h.layer == 1) {
        h.samples = 384;
        // Layer 1 counts in slots of 4 bytes, so padding is added before the multiplication; in
        // the other layers it is one byte.
        h.length = (12 * bitrate / h.sampleRate + padding) * 4;
    } else if (h.layer == 2 || mpeg1) {
        h.samples = 1152;
        h.length = 144 * bitrate / h.sampleRate + padding;
    } else {
        h.samples = 576;
        h.length = 72 * bitrate / h.sampleRate + padding;
    }
    return h.length >= 4;
}

} // namespace

// Walks the start codes once and builds the GOP list the seeks work on. It needs a sequence header
// and at least one GOP. A header cut off by the end of the data stops the walk, and what was found
// before it is kept.
bool ScanVideo(const uint8_t* d, size_t size, VideoScan& out) {
    out = VideoScan{};
    if (!d)
        return false;
    bool sequence = false;
    size_t end = size;
    int pendingFrames = 0;
    for (size_t i = NextStartCode(d, size, 0); i < size; i = NextStartCode(d, size, i + 4)) {
        const uint8_t code = d[i + 3];
        if (code == 0xB3) { // sequence header: 12 bytes after the code
            if (i + 12 > size)
                break;
            if (!sequence) {
                // Width and height take 12 bits each: 16 00 F0 gives 0x160 = 352 and 0x0F0 = 240.
                // Only the first sequence header is used.
                out.width = (d[i + 4] << 4) | (d[i + 5] >> 4);
                out.height = ((d[i + 5] & 0x0F) << 8) | d[i + 6];
                out.rate = kRates[d[i + 7] & 0x0F];
                // 18 bits in units of 400 bit/s: 02 CE C0 gives 2875, so 1150000 bit/s.
                out.bitRate = ((static_cast<DWORD>(d[i + 8]) << 10) | (static_cast<DWORD>(d[i + 9]) << 2) |
                               (d[i + 10] >> 6)) *
                              400;
                sequence = true;
            }
        } else if (code == 0xB8) { // group of pictures: 4 bytes after the code
            if (i + 8 > size)
                break;
            // The previous GOP's picture count is complete only now, so it is added here; GOPs of
            // 15 frames start at 0, 15 and 30.
            if (!out.gops.empty())
                pendingFrames += out.gops.back().frames;
            Gop g;
            g.pos = i;
            g.firstFrame = pendingFrames;
            g.closed = (d[i + 7] & 0x40) != 0;
            g.broken = (d[i + 7] & 0x20) != 0;
            out.gops.push_back(g);
        } else if (code == 0x00) { // picture: temporal reference 10 bits, type 3 bits
            if (i + 6 > size)
                break;
            if (out.gops.empty())
                continue; // pictures before the first GOP are not playable pieces
            Gop& g = out.gops.back();
            int reference = (d[i + 4] << 2) | (d[i + 5] >> 6);
            int type = (d[i + 5] >> 3) & 7;
            if (type == 1 && g.keyReference < 0)
                g.keyReference = reference;
            ++g.frames;
        } else if (code == 0xB7) { // sequence end
            // The last such code wins. The position is that of the code itself, so the end code
            // stays outside the final piece.
            end = i;
        }
    }
    if (!sequence || out.gops.empty())
        return false;
    out.frames = out.gops.back().firstFrame + out.gops.back().frames;
    out.end = std::min(end, size);
    return true;
}

bool ScanAudio(const uint8_t* d, size_t size, AudioScan& out) {
    out = AudioScan{};
    if (!d)
        return false;
    size_t i = 0;
    // An ID3v2 tag: "ID3", version, flags, a 28-bit size.
    if (size >= 10 && d[0] == 'I' && d[1] == 'D' && d[2] == '3') {
        // Seven bits a byte: 00 00 02 01 gives 257, and with the 10-byte tag header the scan
        // starts at 267. The minimum below keeps a size larger than the data within it.
        size_t tag = 10 + ((static_cast<size_t>(d[6] & 0x7F) << 21) | (static_cast<size_t>(d[7] & 0x7F) << 14) |
                           (static_cast<size_t>(d[8] & 0x7F) << 7) | (d[9] & 0x7F));
        i = std::min(tag, size);
    }
    AudioHeader first{};
    while (i + 4 <= size) {
        AudioHeader h;
        if (!ParseAudioHeader(d + i, h)) {
            ++i;
            continue;
        }
        // A frame counts when the file ends with it or the next frame follows
        // with the same layer and rate (so that stray sync bytes are passed over).
        if (out.frames.empty()) {
            AudioHeader next;
            bool confirmed = i + h.length == size ||
                             (i + h.length + 4 <= size && ParseAudioHeader(d + i + h.length, next) &&
                              next.layer == h.layer && next.sampleRate == h.sampleRate);
            if (!confirmed) {
                ++i;
                continue;
            }
            // Later frames must match this layer and sample rate, but need no following frame to
            // confirm them.
            first = h;
        } else if (h.layer != first.layer || h.sampleRate != first.sampleRate) {
            ++i;
            continue;
        }
        if (i + h.length > size)
            break; // a cut frame at the end is left out
        out.frames.push_back({i, h.length});
        i += h.length;
    }
    if (out.frames.empty())
        return false;
    out.layer = first.layer;
    out.sampleRate = first.sampleRate;
    out.channels = first.channels;
    out.samplesPerFrame = first.samples;
    out.end = out.frames.back().pos + out.frames.back().size;
    return true;
}

} // namespace sepa

namespace {

// Reads the whole file into memory. An empty file succeeds with empty data, which the scanners
// then refuse.
bool ReadAll(const char* path, std::vector<uint8_t>& data) {
    if (!path)
        return false;
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    in.seekg(0, std::ios::end);
    std::streamoff size = in.tellg();
    // The positions are 32-bit.
    if (size < 0 || size >= 0xFFFFFFFFll)
        return false;
    in.seekg(0);
    data.resize(static_cast<size_t>(size));
    return size == 0 || static_cast<bool>(in.read(reinterpret_cast<char*>(data.data()), size));
}

} // namespace

// Tries video first and scans for audio only when that fails, so one group of fields is filled.
// The file size is set even when neither fits and 0 is returned.
int fnFetchMPEGInfo(const char* path, MPEGFILEINFO* info) {
    std::vector<uint8_t> data;
    if (!info || !ReadAll(path, data))
        return 0;
    *info = MPEGFILEINFO{};
    info->dwFileSize = static_cast<DWORD>(data.size());
    sepa::VideoScan video;
    if (sepa::ScanVideo(data.data(), data.size(), video)) {
        info->dwRate = video.rate;
        info->wWidth = static_cast<WORD>(video.width);
        info->wHeight = static_cast<WORD>(video.height);
        info->dwBitRate = video.bitRate;
        info->dwGops = static_cast<DWORD>(video.gops.size());
        info->lFrames = video.frames;
        return 1;
    }
    sepa::AudioScan audio;
    if (sepa::ScanAudio(data.data(), data.size(), audio)) {
        info->dwAudioFrames = static_cast<DWORD>(audio.frames.size());
        info->dwSampleRate = audio.sampleRate;
        info->wChannels = static_cast<WORD>(audio.channels);
        info->wLayer = static_cast<WORD>(audio.layer);
        info->dwSamplesPerFrame = static_cast<DWORD>(audio.samplesPerFrame);
        return 1;
    }
    return 0;
}

namespace {

// Turns a run of GOPs, both ends included, into positions. dwEndPos is exclusive, the start of the
// following GOP or the stream's end, while lLastFrame is inclusive. With 15 frames each, GOPs 1 to
// 2 give frames 15 to 44 and lReserved 2.
void FillGops(const sepa::VideoScan& v, size_t firstGop, size_t lastGop, MPEGSEEKPOS* pos) {
    const sepa::Gop& a = v.gops[firstGop];
    const sepa::Gop& b = v.gops[lastGop];
    pos->dwStartPos = static_cast<DWORD>(a.pos);
    pos->dwLastGopPos = static_cast<DWORD>(b.pos);
    pos->dwEndPos = static_cast<DWORD>(lastGop + 1 < v.gops.size() ? v.gops[lastGop + 1].pos : v.end);
    pos->lFirstFrame = a.firstFrame;
    pos->lLastFrame = b.firstFrame + b.frames - 1;
    pos->lReserved = static_cast<LONG>(lastGop - firstGop + 1);
    pos->lFrameLimit = v.frames;
}

bool ScanFile(const char* path, std::vector<uint8_t>& data, sepa::VideoScan& v) {
    return ReadAll(path, data) && sepa::ScanVideo(data.data(), data.size(), v);
}

} // namespace

// Narrows the range to the GOPs lying wholly inside it. With 15-frame GOPs, frames 10 to 50 give
// GOPs 1 and 2, frames 15 to 44; frames 10 to 20 hold no whole GOP and return 0.
int fnSeekGOPIn(const char* path, const MPEGFILEINFO*, int first, int last, MPEGSEEKPOS* pos) {
    std::vector<uint8_t> data;
    sepa::VideoScan v;
    if (!pos || first < 0 || last < first || !ScanFile(path, data, v))
        return 0;
    size_t a = v.gops.size(), b = v.gops.size();
    for (size_t i = 0; i < v.gops.size(); ++i) {
        const sepa::Gop& g = v.gops[i];
        // A GOP without pictures shares its first frame number with the next one, so it must not
        // be chosen as either end.
        if (g.frames == 0)
            continue;
        if (a == v.gops.size() && g.firstFrame >= first)
            a = i;
        if (g.firstFrame >= first && g.firstFrame + g.frames - 1 <= last)
            b = i;
    }
    if (a == v.gops.size() || b == v.gops.size() || b < a)
        return 0;
    FillGops(v, a, b, pos);
    return 1;
}

// Widens the range to the GOPs that contain its ends: with 15-frame GOPs, frames 10 to 50 give
// GOPs 0 to 3, frames 0 to 59. A last frame past the end is clamped, a first frame past it returns
// 0.
int fnSeekGOPOut(const char* path, const MPEGFILEINFO*, int first, int last, MPEGSEEKPOS* pos) {
    std::vector<uint8_t> data;
    sepa::VideoScan v;
    if (!pos || first < 0 || last < first || !ScanFile(path, data, v) || first >= v.frames)
        return 0;
    last = std::min(last, v.frames - 1);
    size_t a = 0, b = 0;
    for (size_t i = 0; i < v.gops.size(); ++i) {
        const sepa::Gop& g = v.gops[i];
        if (g.firstFrame <= first && g.frames > 0)
            a = i;
        if (g.firstFrame <= last && g.frames > 0)
            b = i;
    }
    FillGops(v, a, b, pos);
    return 1;
}

// Finds the audio frames that cover a range of video frames. path names the audio file, while info
// must describe the video, whose dwRate turns frame numbers into time.
int fnSeekAudio(const char* path, const MPEGFILEINFO* info, int first, int last, MPEGSEEKPOS* pos) {
    std::vector<uint8_t> data;
    sepa::AudioScan a;
    if (!pos || !info || info->dwRate == 0 || first < 0 || last < first || !ReadAll(path, data) ||
        !sepa::ScanAudio(data.data(), data.size(), a))
        return 0;
    const int64_t rate = info->dwRate;
    const int64_t perFrame = a.samplesPerFrame;
    // Video frame f starts at sample f x 1000 x sampleRate / rate.
    auto audioFrameOf = [&](int64_t videoFrame) {
        // Rounds down, so the audio frame holding the first sample is included: at 25 fps and
        // 44100 Hz video frame 25 starts at sample 44100, and 44100 / 1152 gives 38.
        return videoFrame * 1000 * a.sampleRate / rate / perFrame;
    };
    int64_t count = static_cast<int64_t>(a.frames.size());
    int64_t from = std::min(audioFrameOf(first), count);
    // The exclusive end rounds up, in one division so that no fraction is lost. With last = 49 the
    // range ends at sample 88200, which is 76.56 audio frames, so 77.
    int64_t to = std::min((static_cast<int64_t>(last + 1) * 1000 * a.sampleRate + rate * perFrame - 1) /
                              (rate * perFrame),
                          count);
    if (from >= count || to <= from)
        return 0;
    pos->dwStartPos = static_cast<DWORD>(a.frames[static_cast<size_t>(from)].pos);
    pos->dwLastGopPos = static_cast<DWORD>(a.frames[static_cast<size_t>(to - 1)].pos);
    pos->dwEndPos = static_cast<DWORD>(to < count ? a.frames[static_cast<size_t>(to)].pos : a.end);
    pos->lFirstFrame = first;
    pos->lLastFrame = last;
    pos->lReserved = static_cast<LONG>(to - from);
    // The whole sound's length in video frames, rounded down: 383 frames of 1152 samples are
    // 441216 samples, or 250 video frames at 25 fps and 44100 Hz.
    pos->lFrameLimit = static_cast<LONG>(count * perFrame * rate / 1000 / a.sampleRate);
    return 1;
}
