/*
 * Reads an MPEG audio file frame by frame and gathers from the frames the figures of an
 * MPEGLAYER3WAVEFORMAT. The file passes through a ring buffer read by the bit, and a small state
 * machine accepts a frame when the header after it agrees, or when the data ends there. Open comes
 * first; Scan then runs the frame reader from the start, builds the format and rewinds, so that
 * reading can begin at the first frame. A failure other than the end of the data bars further
 * reads until the next Open. Probe uses none of this state.
 */
#include "platform/codecs/asfkit/Mp3FileReader.h"

#include <cerrno>
#include <cstdio>
#include <algorithm>
#include <cstring>
#include <sys/stat.h>

namespace asfkit {
namespace {

// Must hold the largest frame plus the next header. The largest the tables allow is layer 2 at 384
// kbit/s and 32000 Hz: 1728 bytes and one of padding, 1733 with the header.
constexpr int kRingBytes = 2048;
constexpr int kRingBits = kRingBytes * 8;
// The bits left out may change between frames of one stream: protection, bit rate, padding and the
// channel fields.
constexpr DWORD kFixedMask = ~0x1F3FFu; // sync, version, layer and sampling index

// The system's error of a failed open or read, as an HRESULT.
HRESULT FromErrno(int error) {
    // Stands for errors without a case of their own. A missing file gives 0x80070002.
    DWORD code = 31; // ERROR_GEN_FAILURE
    switch (error) {
    case ENOENT:
        code = 2; // ERROR_FILE_NOT_FOUND
        break;
    case ENOTDIR:
        code = 3; // ERROR_PATH_NOT_FOUND
        break;
    case EACCES:
    case EPERM:
    case EISDIR:
        code = 5; // ERROR_ACCESS_DENIED
        break;
    case EMFILE:
        code = 4; // ERROR_TOO_MANY_OPEN_FILES
        break;
    }
    return static_cast<HRESULT>(0x80070000u | code);
}

// Kilobits per second by version group, layer less one, and header index. MPEG-2.5 shares the
// second group, and the zeros at both ends are the indices Parse turns down.
const int kBitRates[2][3][16] = {{{0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448, 0},
                                  {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384, 0},
                                  {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0}},
                                 {{0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256, 0},
                                  {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0},
                                  {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0}}};
const int kSampleRates[3][3] = {{44100, 48000, 32000}, {22050, 24000, 16000}, {11025, 12000, 8000}};

struct HeaderInfo {
    DWORD raw = 0;
    int version = 0; // 0 MPEG-1, 1 MPEG-2, 2 MPEG-2.5
    int layer = 3;
    int bitRateIndex = 0;
    int samplingIndex = 0;
    int padding = 0;
    int channels = 2;
    int sampleRate = 0;
    int bitRate = 0; // bits per second
    int samplesPerFrame = 0;
    int frameBits = 0;
};

// The header check of synchronising: the 11 sync bits, no bad or free bit
// rate, a sampling rate, a layer; MPEG-2.5 for layer 3 only.
bool Parse(DWORD h, HeaderInfo& info) {
    // Taking 0xFFFB9000: version bits 3 are MPEG-1, layer bits 1 are layer 3, index 9 is 128
    // kbit/s and sampling index 0 is 44100 Hz. The frame has 144 * 128000 / 44100 = 417 bytes, or
    // 3336 bits. On false the info may be partly filled.
    if ((h >> 21) != 0x7FF)
        return false;
    const int versionBits = (h >> 19) & 3, layerBits = (h >> 17) & 3;
    info.bitRateIndex = (h >> 12) & 15;
    info.samplingIndex = (h >> 10) & 3;
    if (info.bitRateIndex == 0 || info.bitRateIndex == 15 || info.samplingIndex == 3 || layerBits == 0 ||
        versionBits == 1)
        return false;
    info.layer = 4 - layerBits;
    info.version = versionBits == 3 ? 0 : versionBits == 2 ? 1 : 2;
    if (info.version == 2 && info.layer != 3)
        return false;
    info.raw = h;
    info.padding = (h >> 9) & 1;
    info.channels = ((h >> 6) & 3) == 3 ? 1 : 2;
    info.sampleRate = kSampleRates[info.version][info.samplingIndex];
    info.bitRate = kBitRates[info.version == 0 ? 0 : 1][info.layer - 1][info.bitRateIndex] * 1000;
    if (info.layer == 1) {
        info.samplesPerFrame = 384;
        // Layer 1 counts in slots of four bytes, so the padding is added before the multiplication
        // and is worth four bytes.
        info.frameBits = (12 * info.bitRate / info.sampleRate + info.padding) * 4 * 8;
    } else {
        const bool half = info.layer == 3 && info.version != 0;
        // Layer 3 of the lower versions has half the samples per frame, so its size factor is 72
        // in place of 144.
        info.samplesPerFrame = half ? 576 : 1152;
        info.frameBits = ((half ? 72 : 144) * info.bitRate / info.sampleRate + info.padding) * 8;
    }
    // Callers skip frameBits - 32 after the header, which must not be negative.
    return info.frameBits >= 32;
}

// Tells, without storing the values, their average and whether they were the same throughout. The
// average truncates, and is 0 when nothing was added.
struct Statistic {
    int64_t count = 0, sum = 0;
    int first = 0;
    bool same = true;
    void Add(int v) {
        if (count == 0)
            first = v;
        else if (v != first)
            same = false;
        ++count;
        sum += v;
    }
    int Average() const { return count ? static_cast<int>(sum / count) : 0; }
};

// Repeating frame sizes: period p keeps one slot per phase and is refuted
// when a phase sees a second size. Every period not yet refuted looks at
// every size: stopping at the first refuted period would leave the longer
// ones unchecked after two frames, so that any stream of varying sizes
// would seem to repeat with period 2.
struct Pattern {
    // Row p - 1 belongs to period p and uses its first p slots; -1 marks a phase without a size
    // yet.
    int slots[4][4];
    bool refuted[4];
    int64_t k = 0;
    Pattern() { Reset(); }
    void Reset() {
        std::memset(slots, -1, sizeof slots);
        std::memset(refuted, 0, sizeof refuted);
        k = 0;
    }
    void Add(int size) {
        for (int p = 1; p <= 4; ++p) {
            if (refuted[p - 1])
                continue;
            // With sizes 417, 418, 418 repeating, period 1 falls at the second frame, period 2 at
            // the third and period 4 at the fifth. Period 3 remains.
            int& slot = slots[p - 1][k % p];
            if (slot == -1)
                slot = size;
            else if (slot != size)
                refuted[p - 1] = true;
        }
        ++k;
    }
    // The smallest period not refuted, 0 for none.
    int Period() const {
        for (int p = 1; p <= 4; ++p)
            if (!refuted[p - 1])
                return p;
        return 0;
    }
    // Bytes of one full period: 417 + 418 + 418 = 1253 in the case above. Phases not yet seen add
    // nothing.
    int Block() const {
        const int p = Period();
        int sum = 0;
        for (int i = 0; i < p; ++i)
            sum += slots[p - 1][i] > 0 ? slots[p - 1][i] : 0;
        return sum;
    }
};

} // namespace

// Position and buffered move together: taking bits raises one and lowers the other, so their sum
// stays on a byte boundary even when a frame starts within a byte.
struct Mp3FileReader::State {
    FILE* file = nullptr;
    bool eof = false;
    bool open = false;
    // The bit buffer.
    BYTE ring[kRingBytes] = {};
    int position = 0; // bit position, modulo kRingBits
    int buffered = 0; // bits buffered
    // Lets the checks look ahead freely and then return to where they began with Back(consumed).
    int consumed = 0; // bits consumed since the current frame began
    DWORD fixed = 0;
    HRESULT status = MP3_NOT_SYNCHRONISED;
    HeaderInfo header;
    Statistic channels, rate, bitRate, padding;
    Pattern pattern;
    int64_t totalBytes = 0;
    bool scanned = false;
    alignas(4) MPEGLAYER3WAVEFORMAT format{}; // its members at their natural places

    void ResetBuffer() {
        position = buffered = consumed = 0;
        status = MP3_NOT_SYNCHRONISED;
        eof = false;
    }

    // Tops up the ring in up to two pieces, to the end of the array and then from its start. The
    // room is rounded down to whole bytes, so a byte with unread bits is not overwritten.
    void Fill() {
        for (;;) {
            const int room = (kRingBits - buffered) / 8;
            if (room <= 0)
                return;
            const int write = ((position + buffered) % kRingBits) / 8;
            const int piece = std::min(room, kRingBytes - write);
            // Only a read that returns nothing sets eof; after a short read it is the next call
            // that finds the end.
            const size_t got = std::fread(ring + write, 1, static_cast<size_t>(piece), file);
            if (got == 0)
                eof = true;
            buffered += static_cast<int>(got) * 8;
            if (static_cast<int>(got) < piece)
                return;
        }
    }

    // Takes the modulus itself, so callers may pass positions that run past the end of the ring.
    int Bit(int at) const {
        const int bit = at % kRingBits;
        return (ring[bit / 8] >> (7 - bit % 8)) & 1;
    }
    // n bits (up to 16), most significant first.
    DWORD Read(int n) {
        DWORD v = 0;
        for (int i = 0; i < n; ++i)
            v = (v << 1) | static_cast<DWORD>(Bit(position + i));
        position = (position + n) % kRingBits;
        buffered -= n;
        consumed += n;
        return v;
    }
    // The high half has to be read first; the left operand holds it, and C++17 does not order the
    // operands of |, so both calls return in the order the compiler evaluates them.
    DWORD Read32() { return (Read(16) << 16) | Read(16); }
    void Skip(int n) {
        position = (position + n) % kRingBits;
        buffered -= n;
        consumed += n;
    }
    // The second addition keeps the position from going negative: 10 bits in, stepping back 32
    // gives 16362. The bits are still in the ring as long as no Fill came between.
    void Back(int n) {
        position = ((position - n) % kRingBits + kRingBits) % kRingBits;
        buffered += n;
        consumed -= n;
    }

    // Tries one bit position after another. A header that parses is accepted only if the header
    // one frame length later has the same fixed bits, since sync bits can also occur within audio
    // data.
    HRESULT Synchronise() {
        for (;;) {
            consumed = 0;
            if (buffered < 32)
                return MP3_NOT_SYNCHRONISED;
            const DWORD h = Read32();
            HeaderInfo info;
            if (Parse(h, info)) {
                // The candidate stays in the buffer, because the frame is not complete.
                if (buffered + 32 < info.frameBits) {
                    Back(consumed);
                    return MP3_NOT_SYNCHRONISED;
                }
                Skip(info.frameBits - 32);
                if (buffered >= 32) {
                    const DWORD next = Read32();
                    if ((next & kFixedMask) == (h & kFixedMask)) {
                        fixed = h & kFixedMask;
                        Back(consumed);
                        return MP3_SYNCHRONISED;
                    }
                } else if (eof) {
                    // The last frame of the file: nothing follows to compare with.
                    fixed = h & kFixedMask;
                    Back(consumed);
                    return MP3_SYNCHRONISED;
                }
            }
            // Search on from one bit after the previous start.
            Back(consumed - 1);
            consumed = 0;
        }
    }

    // Confirms the frame at the current position against the fixed bits found when synchronising,
    // and looks at the header after it. It steps back before returning, so the caller still finds
    // the frame unread.
    HRESULT CheckNext() {
        consumed = 0;
        const DWORD h = Read32();
        HeaderInfo info;
        HRESULT result;
        if ((h & kFixedMask) != fixed || !Parse(h, info)) {
            result = MP3_SYNC_LOST;
        } else if (buffered + 32 < info.frameBits) {
            result = buffered + 32 == info.frameBits ? MP3_SYNCHRONISED : MP3_MORE_DATA;
        } else {
            Skip(info.frameBits - 32);
            // Too few bits for another header, so the frame is accepted without the comparison.
            if (buffered < 32) {
                result = MP3_SYNCHRONISED; // ends exactly at the buffered bits
            } else {
                const DWORD next = Read32();
                result = (next & kFixedMask) == fixed ? MP3_SYNCHRONISED : MP3_SYNC_LOST;
            }
        }
        Back(consumed);
        return result;
    }

    // Moves the status on by one step: a stream in step is checked at its next frame, and another
    // one is searched. The end of data is final until the buffer is reset.
    void StatusStep() {
        if (status == MP3_END_OF_DATA)
            return;
        if (buffered < 32) {
            status = (status == MP3_SYNCHRONISED || status == MP3_MORE_DATA) ? MP3_MORE_DATA
                                                                             : MP3_NOT_SYNCHRONISED;
        } else if (status == MP3_SYNCHRONISED || status == MP3_MORE_DATA) {
            status = CheckNext();
        } else {
            status = Synchronise();
        }
        // Fewer than 32 bits cannot hold a header, so once the file is exhausted a remainder of up
        // to three bytes counts as the end.
        if (eof && buffered < 32 && status != MP3_SYNCHRONISED)
            status = MP3_END_OF_DATA;
        if (eof && status == MP3_MORE_DATA)
            status = MP3_END_OF_DATA;
    }

    void ResetStatistics() {
        channels = rate = bitRate = padding = Statistic{};
        pattern.Reset();
    }

    // Turns the gathered statistics into the wave format. A stream at a constant 128 kbit/s gives
    // 16000 bytes per second.
    void BuildFormat() {
        MPEGLAYER3WAVEFORMAT& f = format;
        f = MPEGLAYER3WAVEFORMAT{};
        f.wfx.wFormatTag = WAVE_FORMAT_MPEGLAYER3;
        f.wfx.nChannels = static_cast<WORD>(channels.Average());
        f.wfx.nSamplesPerSec = static_cast<DWORD>(rate.Average());
        f.wfx.nAvgBytesPerSec = static_cast<DWORD>(bitRate.Average() / 8);
        f.wfx.nBlockAlign = 1;
        f.wfx.wBitsPerSample = 0;
        f.wfx.cbSize = 12;
        f.wID = MPEGLAYER3_ID_MPEG;
        // A constant padding bit maps to on or off. Mixed bits, or no frames at all, give ISO.
        f.fdwFlags = padding.count == 0                   ? MPEGLAYER3_FLAG_PADDING_ISO
                     : padding.same && padding.first == 1 ? MPEGLAYER3_FLAG_PADDING_ON
                     : padding.same && padding.first == 0 ? MPEGLAYER3_FLAG_PADDING_OFF
                                                          : MPEGLAYER3_FLAG_PADDING_ISO;
        const int period = pattern.Period();
        // Sizes alternating between 417 and 418 give a block of 835 bytes with 2 frames. Without a
        // repeating period both values are 1.
        f.nBlockSize = static_cast<WORD>(period ? pattern.Block() : 1);
        f.nFramesPerBlock = static_cast<WORD>(period ? period : 1);
        f.nCodecDelay = 0;
    }
};

Mp3FileReader::Mp3FileReader() : s_(new State) {}

Mp3FileReader::~Mp3FileReader() {
    Close();
    delete s_;
}

// Looks at the first four bytes alone, so the file must begin with a layer 3 header. It does not
// check that a second frame follows.
HRESULT Mp3FileReader::Probe(const std::string& path, MPEGLAYER3WAVEFORMAT* format) {
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        return FromErrno(errno);
    BYTE b[4];
    const size_t got = std::fread(b, 1, 4, f);
    std::fclose(f);
    if (got < 4)
        return MP3_INVALID_FILE;
    // The bytes are put together most significant first, which is the order of the header's bits.
    const DWORD h = (static_cast<DWORD>(b[0]) << 24) | (b[1] << 16) | (b[2] << 8) | b[3];
    const int samplingIndex = (h >> 10) & 3, layerBits = (h >> 17) & 3, bitRateIndex = (h >> 12) & 15;
    if ((h >> 21) != 0x7FF || samplingIndex == 3 || layerBits == 0 || bitRateIndex == 15)
        return MP3_INVALID_FILE;
    const int layer = 4 - layerBits;
    const bool mpeg1 = (h >> 19) & 1;
    if (layer != 3)
        return MP3_INVALID_FILE;
    const int rate = kSampleRates[mpeg1 ? 0 : 1][samplingIndex];
    const int kbps = kBitRates[mpeg1 ? 0 : 1][2][bitRateIndex];
    if (format) {
        MPEGLAYER3WAVEFORMAT& f = *format;
        f = MPEGLAYER3WAVEFORMAT{};
        f.wfx.wFormatTag = WAVE_FORMAT_MPEGLAYER3;
        f.wfx.nChannels = ((h >> 6) & 3) == 3 ? 1 : 2;
        f.wfx.nSamplesPerSec = static_cast<DWORD>(rate);
        // Kilobits times 1000 / 8, so 128 gives 16000.
        f.wfx.nAvgBytesPerSec = static_cast<DWORD>(kbps * 125);
        f.wfx.nBlockAlign = 1;
        f.wfx.cbSize = 12;
        f.wID = MPEGLAYER3_ID_MPEG;
        f.fdwFlags = MPEGLAYER3_FLAG_PADDING_ISO;
        f.nFramesPerBlock = 1;
        f.nBlockSize = static_cast<WORD>(rate == 44100 || bitRateIndex == 0 ? 1 : kbps * 144000 / rate);
    }
    return 0;
}

HRESULT Mp3FileReader::Open(const std::string& path) {
    Close();
    s_->file = std::fopen(path.c_str(), "rb");
    if (!s_->file)
        return FromErrno(errno);
    s_->ResetBuffer();
    s_->ResetStatistics();
    // Clearing the format makes Format return null until a Scan has built one.
    s_->format = MPEGLAYER3WAVEFORMAT{};
    s_->totalBytes = 0;
    s_->scanned = false;
    s_->open = true;
    return 0;
}

// Delivers the next frame whole, header included. With a null buffer the frame is still counted
// and passed over, and the byte count stays 0.
HRESULT Mp3FileReader::ReadFrame(BYTE* buffer, DWORD size, DWORD* bytes) {
    State& s = *s_;
    if (bytes)
        *bytes = 0;
    if (!s.open)
        return MP3_NOT_SYNCHRONISED;
    s.Fill();
    s.StatusStep();
    if (s.status != MP3_SYNCHRONISED) {
        // The end of data leaves the reader open, so Scan can rewind it; other results bar further
        // reads.
        if (s.status != MP3_END_OF_DATA)
            s.open = false;
        return s.status;
    }
    s.consumed = 0;
    HeaderInfo info;
    const DWORD h = s.Read32();
    // The header belongs to the frame, so it is put back before the copy.
    s.Back(32);
    if (!Parse(h, info)) {
        s.open = false;
        return MP3_SYNC_LOST;
    }
    s.channels.Add(info.channels);
    s.rate.Add(info.sampleRate);
    s.bitRate.Add(info.bitRate);
    s.padding.Add(info.padding);
    const int length = info.frameBits / 8;
    s.pattern.Add(length);
    HRESULT result = 0;
    if (buffer) {
        if (size < static_cast<DWORD>(length)) {
            s.open = false;
            result = MP3_INSUFFICIENT_BUFFER;
        } else {
            for (int i = 0; i < length; ++i)
                buffer[i] = static_cast<BYTE>(s.Read(8));
            // Undoes the copy's reads, so that the one Skip below moves past the frame whether or
            // not it was copied.
            s.Back(length * 8);
            if (bytes)
                *bytes = static_cast<DWORD>(length);
        }
    }
    s.Skip(std::min(info.frameBits, s.buffered));
    s.consumed = 0;
    return result;
}

// Reads from the start of the file, to the end when full and otherwise until 8192 bytes of frames
// are reached. Frames of 417 bytes stop it after 20, at 8340. The result is 1 on success and 0 on
// failure.
int Mp3FileReader::Scan(bool full) {
    State& s = *s_;
    if (!s.open)
        return 0;
    s.ResetStatistics();
    // The buffered bits belong to the old file position, so they are dropped together with the
    // rewind.
    s.ResetBuffer();
    std::rewind(s.file);
    BYTE buffer[kMp3LargestFrame];
    int64_t read = 0;
    bool ok = true;
    while (full || read < 8192) {
        DWORD bytes = 0;
        const HRESULT r = ReadFrame(buffer, sizeof buffer, &bytes);
        if (r == MP3_END_OF_DATA)
            break;
        if (r != 0) {
            ok = false;
            break;
        }
        read += bytes;
    }
    if (!ok)
        return 0;
    s.BuildFormat();
    // Back to the first frame for the caller. The statistics are kept, and frames read later add
    // to them.
    s.ResetBuffer();
    std::rewind(s.file);
    s.open = true;
    if (full) {
        // Only a full pass has seen all the frames, so a partial one leaves the total as it was.
        s.totalBytes = read;
        s.scanned = true;
    }
    return 1;
}

// The pointer refers to the reader's own state, so a later Scan, Open or Close changes what it
// shows.
const MPEGLAYER3WAVEFORMAT* Mp3FileReader::Format() const {
    return s_->open && s_->format.wfx.wFormatTag == WAVE_FORMAT_MPEGLAYER3 ? &s_->format : nullptr;
}

int64_t Mp3FileReader::DataSize() const {
    if (!s_->open)
        return 0;
    // After a full scan this is the sum of the frame lengths; before that, the size of the whole
    // file.
    if (s_->scanned)
        return s_->totalBytes;
    struct stat st {};
    return fstat(fileno(s_->file), &st) == 0 ? static_cast<int64_t>(st.st_size) : 0;
}

// May be called repeatedly, as Open and the destructor both do: the file pointer is cleared, so it
// is not closed twice.
void Mp3FileReader::Close() {
    if (s_->open || s_->file)
        s_->BuildFormat();
    if (s_->file)
        std::fclose(s_->file);
    s_->file = nullptr;
    s_->open = false;
}

} // namespace asfkit
