// Wave files: PCM and compressed audio read as PCM, with their cue points
// (misc data 111) and texts (101 the title "INAM", 102 the comment
// "ICMT"); written as PCM with the host's cue points and texts.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>

#include "platform/base/Bytes.h"
#include "platform/kernel/Memory.h"
#include "platform/suite/z32video/Audio.h"
#include "platform/suite/z32video/Format.h"

namespace z32video {
namespace {

// Handles RIFF WAVE files on two separate paths, reading and saving. On reading, Parse walks the
// chunks once into a WaveState, GetFileInfo leaves that record in pPrivate, and GetMiscData and
// the audio reads draw on it until FreeFileInfo deletes it. ReadableDirectly decides whether
// samples are fetched from disk piece by piece or the whole data chunk is decoded into memory
// first. A reader handle points into the WaveState, so it may not be read from once the file info
// is freed. On saving, Save brackets a WaveWriter with host messages, and the writer pulls and
// converts the host's samples into a temporary file that replaces the target only when complete.
struct Cue {
    DWORD id = 0;
    DWORD position = 0;
    std::string name;
};

// How the samples are stored when they are read straight from the file:
// PCM of 8 or 16 bits as it is, wider PCM and floating point converted to
// 16-bit PCM as they are read.
enum class Stored { Decoded, Pcm, WidePcm, Float };

// What Parse learns about one file. GetFileInfo hands ownership to pPrivate, and readers only
// borrow it.
struct WaveState {
    std::vector<BYTE> format; // the "fmt " chunk
    Stored stored = Stored::Decoded;
    // Also carries a verdict from ReadableDirectly to Parse: 0 means the format is left to the
    // decoder, -1 that it must be refused.
    int storedBits = 0;  // the container size of one sample
    int storedAlign = 0; // bytes of one stored frame
    uint64_t dataOffset = 0;
    uint64_t dataSize = 0;
    // The format as delivered to callers, which can differ from the stored one: 24-bit stereo is 6
    // bytes a frame in the file but 4 bytes here.
    PcmFormat pcm;
    uint64_t frames = 0;
    std::vector<Cue> cues;
    std::string title, comment;
    // Needs at least sizeof(WAVEFORMATEX) bytes in the chunk copy; Parse pads shorter chunks to
    // that size before anything calls this. The reference dies when the vector is resized.
    const WAVEFORMATEX& Wave() const { return *reinterpret_cast<const WAVEFORMATEX*>(format.data()); }
};

// One open read. For directly readable files it holds the open file; for decoded ones the file
// stays null and all the PCM sits in memory, and ReadAudio tells the two cases apart by that null.
struct AudioReader {
    WaveState* wave = nullptr;
    FILE* file = nullptr;
    // The whole decoded sound when there is no file; otherwise scratch space for stored samples
    // waiting to be converted to 16 bits.
    std::vector<BYTE> decoded;
    // The answer to the last ReadAudio, whose caller gets a pointer into it; the next read on the
    // same handle overwrites it.
    std::vector<BYTE> piece;
    ~AudioReader() {
        if (file)
            std::fclose(file);
    }
};

// Assembles the value byte by byte, so the pointer needs no alignment. The top byte is widened to
// DWORD first because shifting it as an int could run into the sign bit.
DWORD Le32(const BYTE* p) {
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<DWORD>(p[3]) << 24);
}

// A text chunk's bytes up to the first zero.
std::string ChunkText(const std::vector<BYTE>& bytes, size_t at, size_t size) {
    // The caller must have checked that the range lies inside the chunk; a text without a closing
    // zero is taken at its full size.
    std::string text(reinterpret_cast<const char*>(bytes.data()) + at, size);
    const size_t zero = text.find('\0');
    return zero == std::string::npos ? text : text.substr(0, zero);
}

// PCM and floating-point sound, also in the extensible form (its SubFormat
// names the real tag): the samples are read from the file, and what is
// delivered is PCM of the file's rate and channels, 8 bits for 8-bit PCM,
// else 16. False for every other format (compressed ones are decoded).
// A format that claims to be one of these but does not add up is refused.
bool ReadableDirectly(WaveState& w) {
    const WAVEFORMATEX& wf = w.Wave();
    int tag = wf.wFormatTag;
    const int bits = wf.wBitsPerSample;
    if (tag == WAVE_FORMAT_EXTENSIBLE) {
        static const BYTE kGuidTail[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                           0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
        // cbSize at least 22, and every byte it claims in the chunk.
        if (w.format.size() < 40 || wf.cbSize < 22 || 18u + wf.cbSize > w.format.size() ||
            std::memcmp(&w.format[26], kGuidTail, 14) != 0) {
            w.stored = Stored::Decoded;
            w.storedBits = -1; // refused below
            return false;
        }
        const int valid = kn::GetLe16(&w.format[18]);
        tag = kn::GetLe16(&w.format[24]);
        // The container may be wider than the valid bits, as with 24 valid bits in 32. The
        // container size is what counts from here on, since it sets the distance between samples.
        if (valid == 0 || valid > bits || (tag != WAVE_FORMAT_PCM && tag != WAVE_FORMAT_IEEE_FLOAT)) {
            w.storedBits = -1;
            return false;
        }
    }
    // Leaves storedBits at 0, so Parse goes on to try a decoder instead of refusing the file.
    if (tag != WAVE_FORMAT_PCM && tag != WAVE_FORMAT_IEEE_FLOAT)
        return false;
    const bool pcm = tag == WAVE_FORMAT_PCM;
    const bool sizeOk = pcm ? (bits == 8 || bits == 16 || bits == 24 || bits == 32) : (bits == 32 || bits == 64);
    // The block size must match exactly, because ReadAudio steps through the data with it: 6
    // channels of 24 bits need 18. The check also keeps storedAlign above zero for the division in
    // GetFileInfo.
    if (!sizeOk || wf.nChannels < 1 || wf.nChannels > 8 || wf.nSamplesPerSec < 1000 ||
        wf.nSamplesPerSec > 384000 || wf.nBlockAlign != wf.nChannels * bits / 8) {
        w.storedBits = -1;
        return false;
    }
    w.stored = !pcm ? Stored::Float : bits <= 16 ? Stored::Pcm : Stored::WidePcm;
    w.storedBits = bits;
    w.storedAlign = wf.nBlockAlign;
    w.pcm.channels = wf.nChannels;
    w.pcm.rate = static_cast<int>(wf.nSamplesPerSec);
    w.pcm.bits = pcm && bits == 8 ? 8 : 16;
    return true;
}

// One stored sample as a 16-bit one: rounded, and held at the rails.
SHORT To16(const BYTE* p, Stored kind, int bits) {
    double v = 0;
    if (kind == Stored::Float) {
        if (bits == 32) {
            float f;
            // Copied rather than cast, as a sample in the byte buffer need not be aligned for its
            // type.
            std::memcpy(&f, p, 4);
            v = f;
        } else {
            std::memcpy(&v, p, 8);
        }
        // Only a NaN differs from itself. It has to leave here, since clamping would let it
        // through and its conversion to an integer is undefined.
        if (!(v == v))
            return 0; // not a number
        v *= 32768.0;
    } else if (bits == 24) {
        int32_t x = p[0] | (p[1] << 8) | (p[2] << 16);
        // Extends the sign of the 24-bit value: 0x800000 becomes -8388608, which divided by 256
        // gives -32768.
        if (x & 0x800000)
            x -= 0x1000000;
        v = x / 256.0;
    } else {
        int32_t x;
        std::memcpy(&x, p, 4);
        v = x / 65536.0;
    }
    // Halves round upwards, so -2.5 becomes -2. A float sample of 1.0 arrives as 32768 and is held
    // at 32767, while -1.0 fits exactly.
    v = std::floor(v + 0.5);
    return static_cast<SHORT>(std::clamp(v, -32768.0, 32767.0));
}

// Reads the chunks of a RIFF WAVE file; every size is checked against the
// file. The sample data is not read.
bool Parse(const std::string& path, WaveState& w) {
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        return Fail(4004, 901);
    struct stat st {};
    fstat(fileno(f), &st);
    const uint64_t fileSize = static_cast<uint64_t>(st.st_size);
    BYTE head[12];
    if (std::fread(head, 1, 12, f) != 12 || std::memcmp(head, "RIFF", 4) != 0 ||
        std::memcmp(head + 8, "WAVE", 4) != 0) {
        std::fclose(f);
        return Fail(4005, 902);
    }
    // The walk stops at the end the RIFF header declares or at the end of the file, whichever
    // comes first, so anything after the RIFF is ignored.
    const uint64_t end = std::min<uint64_t>(fileSize, 8 + static_cast<uint64_t>(Le32(head + 4)));
    uint64_t at = 12;
    bool haveData = false;
    std::vector<std::pair<DWORD, std::string>> labels;
    while (at + 8 <= end) {
        BYTE ck[8];
        if (std::fseek(f, static_cast<long>(at), SEEK_SET) != 0 || std::fread(ck, 1, 8, f) != 8)
            break;
        // The size as declared steers the walk; the part of it that is really there limits what is
        // read. The loop condition guarantees that the body does not start beyond the end.
        const uint64_t size = Le32(ck + 4);
        const uint64_t body = at + 8;
        const uint64_t available = std::min<uint64_t>(size, end - body);
        // Relies on the file standing right after the chunk header, so it can be called once per
        // chunk and before any other seek.
        auto read = [&](std::vector<BYTE>& out) {
            out.resize(static_cast<size_t>(available));
            return available == 0 || std::fread(out.data(), 1, out.size(), f) == out.size();
        };
        // Only the first format chunk counts, and likewise the first data chunk below; later ones
        // fall through and are skipped.
        if (std::memcmp(ck, "fmt ", 4) == 0 && w.format.empty()) {
            if (size < 14 || size > 65536 || !read(w.format) || w.format.size() < 14) {
                std::fclose(f);
                return Fail(4020, 903);
            }
            // The basic 14-byte and 16-byte forms lack the last fields of WAVEFORMATEX. Zero
            // filling makes them readable through Wave(), with cbSize 0.
            if (w.format.size() < sizeof(WAVEFORMATEX))
                w.format.resize(sizeof(WAVEFORMATEX), 0);
            if (w.format.size() == sizeof(WAVEFORMATEX) && size < 18)
                reinterpret_cast<WAVEFORMATEX*>(w.format.data())->cbSize = 0;
        } else if (std::memcmp(ck, "data", 4) == 0 && !haveData) {
            haveData = true;
            w.dataOffset = body;
            w.dataSize = available; // a data chunk longer than the file is cut
        } else if (std::memcmp(ck, "cue ", 4) == 0 && size <= (1 << 20)) {
            std::vector<BYTE> c;
            if (read(c) && c.size() >= 4) {
                // The chunk's own count is not relied on: a 28-byte chunk that claims 1000 cue
                // points has room for (28 - 4) / 24 = 1.
                const size_t n = std::min<size_t>(Le32(c.data()), (c.size() - 4) / 24);
                for (size_t i = 0; i < n; ++i) {
                    const BYTE* e = &c[4 + 24 * i];
                    // Of the 24 bytes of an entry, the first four are the identifier that labels
                    // refer to, and the last four the sample offset, which is used as the
                    // position.
                    w.cues.push_back({Le32(e), Le32(e + 20), ""});
                }
            }
        } else if (std::memcmp(ck, "LIST", 4) == 0 && size >= 4 && size <= (1 << 20)) {
            std::vector<BYTE> l;
            if (read(l) && l.size() >= 4) {
                const bool adtl = std::memcmp(l.data(), "adtl", 4) == 0;
                const bool infoList = std::memcmp(l.data(), "INFO", 4) == 0;
                size_t p = 4;
                while (p + 8 <= l.size()) {
                    // Cut to what is left of the list, so a sub-chunk with too large a size ends
                    // the walk instead of reading past the buffer.
                    const size_t n = std::min<size_t>(Le32(&l[p + 4]), l.size() - p - 8);
                    // A label's body is the cue identifier followed by its text, hence the minimum
                    // of four bytes and the text starting at p + 12.
                    if (adtl && std::memcmp(&l[p], "labl", 4) == 0 && n >= 4)
                        labels.push_back({Le32(&l[p + 8]), ChunkText(l, p + 12, n - 4)});
                    else if (infoList && std::memcmp(&l[p], "INAM", 4) == 0)
                        w.title = ChunkText(l, p + 8, n);
                    else if (infoList && std::memcmp(&l[p], "ICMT", 4) == 0)
                        w.comment = ChunkText(l, p + 8, n);
                    p += 8 + n + (n & 1);
                }
            }
        }
        // Chunks start at even offsets, and the padding byte is not part of the size: a body of 5
        // bytes moves the walk on by 8 + 5 + 1 = 14. A size reaching past the end simply ends the
        // loop.
        at = body + size + (size & 1);
    }
    std::fclose(f);
    if (w.format.empty() || !haveData)
        return Fail(4020, 904);
    const bool direct = ReadableDirectly(w);
    // Refused before any decoder is asked, because the header claims PCM or float, or the
    // extensible form, but contradicts itself or names another format.
    if (!direct && w.storedBits < 0)
        return Fail(4030, 906);
    const WAVEFORMATEX& wf = w.Wave();
    if (!direct && (!PlausibleWave(wf) || !DecodedFormat(wf, w.pcm)))
        return Fail(4030, 905);
    // Joined only now because the label list may come before or after the cue chunk. When an
    // identifier has several labels the last wins; a cue without one keeps an empty name.
    for (Cue& c : w.cues)
        for (const auto& l : labels)
            if (l.first == c.id)
                c.name = l.second;
    std::sort(w.cues.begin(), w.cues.end(),
              [](const Cue& a, const Cue& b) { return a.position < b.position; });
    return true;
}

// Loads the entire data chunk for the decoder, using the place and size Parse has recorded.
// Directly readable files do not come through here, so the 2 GiB limit does not apply to them.
bool ReadData(const std::string& path, const WaveState& w, std::vector<BYTE>& bytes) {
    if (w.dataSize > (uint64_t(1) << 31))
        return Fail(4030, 911);
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        return Fail(4004, 912);
    bytes.resize(static_cast<size_t>(w.dataSize));
    const bool ok = std::fseek(f, static_cast<long>(w.dataOffset), SEEK_SET) == 0 &&
                    (bytes.empty() || std::fread(bytes.data(), 1, bytes.size(), f) == bytes.size());
    std::fclose(f);
    return ok || Fail(4020, 913);
}

// The size field counts the body alone, without the padding byte: a 5-byte body is stored with
// size 5 and takes 14 bytes in all. An even total keeps the next chunk aligned.
void PutChunk(std::vector<BYTE>& out, const char* id, const std::vector<BYTE>& body) {
    out.insert(out.end(), id, id + 4);
    kn::AppendLe32(out, static_cast<DWORD>(body.size()));
    out.insert(out.end(), body.begin(), body.end());
    if (body.size() & 1)
        out.push_back(0);
}
// The closing zero belongs to the chunk's size, so "Take" gives a body of 5 bytes.
std::vector<BYTE> TextBody(const std::string& text) {
    std::vector<BYTE> b(text.begin(), text.end());
    b.push_back(0);
    return b;
}

// Reads at most the block's size or the limit, whichever is smaller, so a text that lacks its
// closing zero still ends. A pointer with no global handle is bounded by the limit alone.
std::string LockedText(const void* block, size_t limit) {
    if (!block)
        return "";
    const char* p = static_cast<const char*>(block);
    HGLOBAL h = GlobalHandle(block);
    const size_t size = h ? std::min<size_t>(GlobalSize(h), limit) : limit;
    return std::string(p, strnlen(p, size));
}

// Serves a single save: construct it, call Run once, and let the destructor tidy up.
class WaveWriter {
public:
    WaveWriter(LPVIOSAVEINFO info, VIOSAVEPROC proc) : info_(info), proc_(proc) {}
    // Covers every early return of Run: closes a file still open, then removes the temporary one
    // unless it has taken the target's place.
    ~WaveWriter() {
        if (file_)
            std::fclose(file_);
        if (!done_ && !temporary_.empty())
            std::remove(temporary_.c_str());
    }

    int Run() {
        const std::string path = info_->szFileName;
        if (path.empty() || path.size() >= 259 || info_->dwAudioFrames == 0)
            return Fail(3200, 921);
        // Fields the host left at 0 keep the defaults of PcmFormat; a rate of 0xFFFFFFFF counts as
        // not given too.
        PcmFormat host;
        if (info_->wChannels)
            host.channels = info_->wChannels;
        if (info_->wBitsPerSample)
            host.bits = info_->wBitsPerSample;
        if (info_->dwSamplesPerSec && info_->dwSamplesPerSec != 0xFFFFFFFFu)
            host.rate = static_cast<int>(info_->dwSamplesPerSec);
        const PcmFormat out = OutputAudio(*info_);
        WAVEFORMATEX wanted = PcmWave(host);
        info_->dwAudioSteps = 1;
        // Tells the host in which format its samples are expected, and must come before the first
        // PullAudio. An answer below 1 ends the save before any file is created.
        if (proc_(info_, VIO_MSG_AUDIOFORMAT, 0, 0, &wanted, nullptr, nullptr) < 1)
            return Fail(5200, 922);
        PcmConverter converter;
        if (!converter.Open(host, out))
            return Fail(4030, 923);
        // Writing to a temporary file leaves an existing file at the path untouched until the new
        // one is complete.
        temporary_ = TemporaryBeside(path);
        file_ = std::fopen(temporary_.c_str(), "wb");
        if (!file_)
            return Fail(4008, 924);
        // The header with room for the sizes, completed at the end.
        std::vector<BYTE> head;
        head.insert(head.end(), {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
        kn::AppendLe32(head, 16);
        const WAVEFORMATEX w = PcmWave(out);
        // Only 16 of the structure's 18 bytes are written, matching the chunk size of 16 above;
        // cbSize is left out.
        head.insert(head.end(), reinterpret_cast<const BYTE*>(&w), reinterpret_cast<const BYTE*>(&w) + 16);
        head.insert(head.end(), {'d', 'a', 't', 'a', 0, 0, 0, 0});
        if (std::fwrite(head.data(), 1, head.size(), file_) != head.size())
            return Fail(2003, 925);
        const double ratio = static_cast<double>(host.rate) / out.rate;
        uint64_t outDone = 0, hostDone = 0;
        std::vector<BYTE> converted;
        // Progress is counted in output frames, and dwAudioFrames is the limit in that unit. Each
        // round aims at no more than one second of output.
        while (outDone < info_->dwAudioFrames) {
            const uint64_t want =
                std::min<uint64_t>(info_->dwAudioFrames - outDone, static_cast<uint64_t>(out.rate));
            // Host frames needed for the wanted output: from 48000 to 44100 Hz, a full second asks
            // for 44100 * 1.0884 = 48000. At least one is requested, so that a tiny remainder does
            // not round down to nothing.
            const int count = std::max(1, static_cast<int>(want * ratio + 0.5));
            const BYTE* samples = nullptr;
            int given = 0;
            if (!PullAudio(info_, proc_, static_cast<int>(hostDone), count, &samples, &given))
                return Fail(5200, 926);
            // Advances by what the host really gave, not by what was asked, so a short answer
            // leaves no gap in the next request.
            hostDone += static_cast<uint64_t>(given);
            converted.clear();
            if (!converter.Convert(samples, static_cast<size_t>(given) * host.BlockAlign(), converted))
                return Fail(4030, 927);
            // The converter may deliver slightly more than was wanted; the surplus beyond the
            // total is dropped.
            const uint64_t frames =
                std::min<uint64_t>(converted.size() / out.BlockAlign(), info_->dwAudioFrames - outDone);
            // No output means the host has run out of sound. The save still succeeds, with the
            // sizes below taken from what was written.
            if (frames == 0)
                break;
            if (std::fwrite(converted.data(), 1, frames * out.BlockAlign(), file_) !=
                frames * out.BlockAlign())
                return Fail(2003, 928);
            outDone += frames;
        }
        const uint64_t dataBytes = outDone * out.BlockAlign();
        if (dataBytes & 1)
            std::fputc(0, file_);
        std::vector<BYTE> tail;
        WriteCues(out, tail);
        WriteTexts(tail);
        if (!tail.empty() && std::fwrite(tail.data(), 1, tail.size(), file_) != tail.size())
            return Fail(2003, 929);
        // Everything after the first 8 bytes of the file: the "WAVE" tag, the format chunk with
        // its header, the data header, the padded data and the tail. 1000 frames of 16-bit stereo
        // without a tail give 36 + 4000 = 4036, and a file of 4044 bytes.
        const uint64_t riff = 4 + 8 + 16 + 8 + dataBytes + (dataBytes & 1) + tail.size();
        if (riff > 0xFFFFFFFFull)
            return Fail(4030, 930);
        BYTE size[4];
        // Writes a little-endian 32-bit value into the finished header. Offset 4 holds the RIFF
        // size and offset 40 the data size, which holds only as long as the header is exactly 44
        // bytes.
        auto patch = [&](long at, uint64_t value) {
            for (int i = 0; i < 4; ++i)
                size[i] = static_cast<BYTE>(value >> (8 * i));
            return std::fseek(file_, at, SEEK_SET) == 0 && std::fwrite(size, 1, 4, file_) == 4;
        };
        if (!patch(4, riff) || !patch(40, dataBytes) || std::fclose(file_) != 0) {
            file_ = nullptr;
            return Fail(2003, 931);
        }
        // Already closed at this point; cleared so that the destructor does not close it again.
        file_ = nullptr;
        if (!ReplaceWith(temporary_, path))
            return Fail(4008, 932);
        // Set only after the replacement succeeded, since from here on the destructor must no
        // longer remove the temporary name.
        done_ = true;
        info_->dwBytesWritten = static_cast<DWORD>(riff + 8);
        return 1;
    }

private:
    // The host's cue points (messages 110, 112, 113), as "cue " and a
    // "LIST" "adtl" of labels.
    void WriteCues(const PcmFormat&, std::vector<BYTE>& tail) {
        void* o1 = nullptr;
        void* o2 = nullptr;
        // A host that does not answer the count, or answers without a pointer, gets a file without
        // cue chunks.
        if (proc_(info_, VIO_MSG_CUECOUNT, 0, 0, nullptr, &o1, &o2) != 1 || !o2)
            return;
        const int count = std::clamp(*static_cast<const int*>(o2), 0, 1024);
        std::vector<BYTE> cue, labels;
        // Holds the place of the entry count, which is filled in after the loop, when the number
        // of kept cues is known.
        kn::AppendLe32(cue, 0);
        int kept = 0;
        for (int i = 0; i < count; ++i) {
            void* pos = nullptr;
            void* name = nullptr;
            // A missing position ends the list, but the cues gathered so far are kept. A missing
            // name only leaves the label empty.
            if (proc_(info_, VIO_MSG_CUEPOSITION, i, 0, nullptr, &o1, &pos) != 1 || !pos)
                break;
            if (proc_(info_, VIO_MSG_CUENAME, i, 0, nullptr, &o1, &name) != 1)
                name = nullptr;
            const DWORD position = *static_cast<const DWORD*>(pos);
            // Identifiers run from 1 and tie each entry to its label, the same link Parse follows
            // when reading.
            const DWORD id = static_cast<DWORD>(kept + 1);
            // The entry takes six 32-bit fields, 24 bytes: identifier, position, the chunk it
            // refers to, two zero offsets and the sample offset. The last field is the one Parse
            // reads back.
            kn::AppendLe32(cue, id);
            kn::AppendLe32(cue, position);
            cue.insert(cue.end(), {'d', 'a', 't', 'a'});
            kn::AppendLe32(cue, 0);
            kn::AppendLe32(cue, 0);
            kn::AppendLe32(cue, position);
            const std::string text = name ? std::string(static_cast<const char*>(name),
                                                        strnlen(static_cast<const char*>(name), 64))
                                          : "";
            std::vector<BYTE> label;
            kn::AppendLe32(label, id);
            const std::vector<BYTE> t = TextBody(text);
            label.insert(label.end(), t.begin(), t.end());
            PutChunk(labels, "labl", label);
            ++kept;
        }
        if (kept == 0)
            return;
        const DWORD n = static_cast<DWORD>(kept);
        std::memcpy(cue.data(), &n, 4);
        PutChunk(tail, "cue ", cue);
        std::vector<BYTE> adtl = {'a', 'd', 't', 'l'};
        adtl.insert(adtl.end(), labels.begin(), labels.end());
        PutChunk(tail, "LIST", adtl);
    }

    void WriteTexts(std::vector<BYTE>& tail) {
        const std::string title = LockedText(info_->pText101, 4096);
        const std::string comment = LockedText(info_->pText102, 65536);
        // Avoids an empty "INFO" list when the host supplies neither text.
        if (title.empty() && comment.empty())
            return;
        std::vector<BYTE> list = {'I', 'N', 'F', 'O'};
        if (!title.empty())
            PutChunk(list, "INAM", TextBody(title));
        if (!comment.empty())
            PutChunk(list, "ICMT", TextBody(comment));
        PutChunk(tail, "LIST", list);
    }

    LPVIOSAVEINFO info_;
    VIOSAVEPROC proc_;
    FILE* file_ = nullptr;
    std::string temporary_;
    bool done_ = false;
};

class WaveFormat : public Format {
public:
    WaveFormat() {
        info.dwVersion = 32;
        info.dwClass = 2;
        // The video bit VIO_CAP_VIDEO is left out of both masks, as the format holds sound only.
        info.dwReadCaps = 0x2;
        info.dwSaveCaps = 0x2 | VIO_SAVE_AUDIO;
        std::snprintf(info.szName, sizeof info.szName, "WAV");
        std::snprintf(info.szDesc, sizeof info.szDesc, "Wave files");
        info.wOne = 1;
        info.dwFormatCode = VIO_ID_WAVE;
    }
    std::vector<std::string> Patterns() const override { return {"*.wav"}; }

    // Decides by content alone and ignores the path. Fewer than 12 bytes cannot hold both tags and
    // are turned down before the comparison.
    bool Claims(const std::string&, const std::vector<BYTE>& head) override {
        return head.size() >= 12 && std::memcmp(head.data(), "RIFF", 4) == 0 &&
               std::memcmp(head.data() + 8, "WAVE", 4) == 0;
    }

    // Until the release at the end the state belongs to the unique_ptr, so a failure on the way
    // frees it and leaves pPrivate as it was.
    int GetFileInfo(LPVIOFILEINFO info) override {
        auto w = std::make_unique<WaveState>();
        if (!Parse(info->szFileName, *w))
            return 0;
        const WAVEFORMATEX& wf = w->Wave();
        if (w->stored != Stored::Decoded) {
            // Whole frames only: with 4-byte frames, 4003 bytes of data count as 1000.
            w->frames = w->dataSize / static_cast<uint64_t>(w->storedAlign);
        } else {
            std::vector<BYTE> bytes;
            // The length of compressed sound is found by decoding all of it with no output buffer,
            // so opening such a file takes time in proportion to its size.
            if (!ReadData(info->szFileName, *w, bytes) ||
                !DecodeAll(wf, bytes.data(), bytes.size(), nullptr, &w->frames))
                return Fail(4020, 941);
        }
        info->wHasAudio = 1;
        info->dwAudioFrames = static_cast<DWORD>(std::min<uint64_t>(w->frames, 0x7FFFFFFF));
        info->wChannels = static_cast<WORD>(w->pcm.channels);
        info->wBitsPerSample = static_cast<WORD>(w->pcm.bits);
        info->dwSamplesPerSec = static_cast<DWORD>(w->pcm.rate);
        // The file's own tag, not the one resolved from SubFormat, so extensible files report
        // WAVE_FORMAT_EXTENSIBLE here.
        info->dwFormatTag = wf.wFormatTag;
        struct stat st {};
        if (stat(info->szFileName, &st) == 0)
            info->dwFileSize = static_cast<DWORD>(std::min<long long>(st.st_size, 0xFFFFFFFFll));
        info->dwFileKind = VIO_ID_WAVE;
        info->pPrivate = w.release();
        return 1;
    }

    int FreeFileInfo(LPVIOFILEINFO info) override {
        WaveState* w = static_cast<WaveState*>(info->pPrivate);
        if (!w)
            return 0;
        delete w;
        // Cleared so that a second call finds null and returns 0 instead of deleting twice.
        info->pPrivate = nullptr;
        return 1;
    }

    int GetMiscData(LPVIOFILEINFO info, int item, void* buffer, int size) override {
        WaveState* w = static_cast<WaveState*>(info->pPrivate);
        if (!w)
            return Fail(3200, 951);
        switch (item) {
        case VIO_MISC_SUBJECT:
            return w->title.empty() ? 0 : CopyText(w->title, buffer, size);
        case VIO_MISC_DESCRIPTION:
            return w->comment.empty() ? 0 : CopyText(w->comment, buffer, size);
        case VIO_MISC_COMPRESSION:
            return CopyText("", buffer, size);
        case VIO_MISC_AUDIOTEXT: {
            char text[128];
            std::snprintf(text, sizeof text, "%s, %d Hz, %d bit, %s", IsPcm(w->Wave()) ? "PCM" : "Compressed",
                          w->pcm.rate, w->pcm.bits, w->pcm.channels == 1 ? "mono" : "stereo");
            return CopyText(text, buffer, size);
        }
        case VIO_MISC_AUDIOFORMAT: {
            // The smaller of the chunk and the size cbSize claims: trailing bytes are left off,
            // and a cbSize that is too large cannot lead past the copy.
            const size_t bytes = std::min(w->format.size(), sizeof(WAVEFORMATEX) + w->Wave().cbSize);
            return CopyBytes(w->format.data(), bytes, buffer, size);
        }
        case VIO_MISC_CUES: {
            const int n = static_cast<int>(std::min<size_t>(w->cues.size(), 1024));
            // Without a buffer the answer is the number of cues, not bytes; a caller works out its
            // size as 4 + 68 * n.
            if (!buffer)
                return n;
            if (size < 4)
                return Fail(3200, 952);
            BYTE* out = static_cast<BYTE*>(buffer);
            out[0] = 0, out[1] = 1, out[2] = 0, out[3] = 0;
            // Cues that do not fit are left out without an error. A buffer of 1024 bytes takes
            // (1024 - 4) / 68 = 15 of them and the return value is 1024.
            const int fit = std::min(n, (size - 4) / static_cast<int>(sizeof(VIOCUE)));
            for (int i = 0; i < fit; ++i) {
                VIOCUE c{};
                c.dwPosition = w->cues[i].position;
                std::snprintf(c.szName, sizeof c.szName, "%s", w->cues[i].name.c_str());
                std::memcpy(out + 4 + i * sizeof(VIOCUE), &c, sizeof c);
            }
            return 4 + fit * static_cast<int>(sizeof(VIOCUE));
        }
        case VIO_MISC_AUDIOINDEX: {
            if (!buffer)
                return 8 + 16;
            if (size < 8 + 16)
                return Fail(3200, 953);
            VIOINDEXENTRY e{static_cast<DWORD>(w->dataOffset), 0, static_cast<DWORD>(w->dataSize), 0};
            // The sound is reported as a single entry spanning the whole data chunk. The first 8
            // bytes belong to the caller's request and are left alone.
            std::memcpy(static_cast<BYTE*>(buffer) + 8, &e, sizeof e);
            return 8 + 16;
        }
        }
        return 0;
    }

    // Directly readable files are only opened here; others are decoded in full, so that ReadAudio
    // can later jump to any frame.
    int ReadAudioBegin(LPVIOFILEINFO info, void** handle) override {
        WaveState* w = static_cast<WaveState*>(info->pPrivate);
        if (!w)
            return Fail(3200, 961);
        auto r = std::make_unique<AudioReader>();
        r->wave = w;
        if (w->stored != Stored::Decoded) {
            r->file = std::fopen(info->szFileName, "rb");
            if (!r->file)
                return Fail(4004, 962);
        } else {
            std::vector<BYTE> bytes;
            if (!ReadData(info->szFileName, *w, bytes) ||
                !DecodeAll(w->Wave(), bytes.data(), bytes.size(), &r->decoded, nullptr))
                return Fail(4020, 963);
        }
        *handle = r.release();
        return 1;
    }

    int ReadAudio(LPVIOFILEINFO, int first, int count, void** data, void* handle) override {
        AudioReader* r = static_cast<AudioReader*>(handle);
        const WaveState& w = *r->wave;
        const size_t block = static_cast<size_t>(w.pcm.BlockAlign());
        // Bounds one request to 256 MiB of output. A negative count turns into a huge unsigned
        // value and is rejected here as well.
        if (static_cast<uint64_t>(count) * block > (size_t(1) << 28))
            return Fail(3200, 971);
        // Starts with silence, so frames past the end of the sound need no special case. 8-bit PCM
        // is unsigned, and its silence is 0x80 rather than 0.
        r->piece.assign(static_cast<size_t>(count) * block, w.pcm.bits == 8 ? 0x80 : 0);
        if (r->file) {
            // 64-bit positions: a file may pass 2 GiB.
            const size_t stored = static_cast<size_t>(w.storedAlign);
            const uint64_t from = static_cast<uint64_t>(first) * stored;
            if (from < w.dataSize) {
                const size_t want = static_cast<size_t>(count) * stored;
                // Dividing and multiplying again cuts the read to whole frames, in case the data
                // ends in the middle of one.
                const size_t n = static_cast<size_t>(std::min<uint64_t>(want, w.dataSize - from)) / stored * stored;
                BYTE* target = r->piece.data();
                // Plain PCM goes straight into the answer. Wider samples pass through the scratch
                // buffer, as they take more room: 100 frames of 24-bit stereo are 600 bytes read
                // and 400 delivered.
                if (w.stored != Stored::Pcm) {
                    r->decoded.resize(n);
                    target = r->decoded.data();
                }
                if (fseeko(r->file, static_cast<off_t>(w.dataOffset + from), SEEK_SET) != 0 ||
                    std::fread(target, 1, n, r->file) != n)
                    return Fail(4020, 972);
                if (w.stored != Stored::Pcm) {
                    const size_t bytes = static_cast<size_t>(w.storedBits / 8);
                    const size_t samples = n / bytes;
                    for (size_t i = 0; i < samples; ++i) {
                        const SHORT v = To16(target + i * bytes, w.stored, w.storedBits);
                        std::memcpy(r->piece.data() + 2 * i, &v, 2);
                    }
                }
            }
        } else if (const uint64_t from = static_cast<uint64_t>(first) * block; from < r->decoded.size()) {
            std::memcpy(r->piece.data(), r->decoded.data() + from,
                        static_cast<size_t>(std::min<uint64_t>(r->piece.size(), r->decoded.size() - from)));
        }
        *data = r->piece.data();
        return 1;
    }

    int ReadAudioEnd(LPVIOFILEINFO, void* handle) override {
        delete static_cast<AudioReader*>(handle);
        return 1;
    }

    int GetSaveOptionInfo(LPVIOSAVEINFO info) override {
        info->dwFormatTag = WAVE_FORMAT_PCM;
        return 1;
    }
    // Both entries do the same work, since only sound can be stored; the owner window is not used.
    int SaveVideo(HWND, LPVIOSAVEINFO info, VIOSAVEPROC proc) override { return Save(info, proc); }
    int SaveAudio(HWND, LPVIOSAVEINFO info, VIOSAVEPROC proc) override { return Save(info, proc); }

private:
    // Once the start message has been sent the host gets VIO_MSG_END on every path, even when it
    // declined to begin.
    static int Save(LPVIOSAVEINFO info, VIOSAVEPROC proc) {
        if (proc(info, VIO_MSG_BEGIN, 0, 0, nullptr, nullptr, nullptr) < 1) {
            proc(info, VIO_MSG_END, 0, 0, nullptr, nullptr, nullptr);
            return Fail(5200, 981);
        }
        int result;
        {
            // The inner scope destroys the writer before the closing messages, so by then the file
            // is closed and the temporary one of a failed save removed. Those messages go out
            // whether Run succeeded or not.
            WaveWriter writer(info, proc);
            result = writer.Run();
        }
        proc(info, VIO_MSG_AUDIODONE, 0, 0, nullptr, nullptr, nullptr);
        proc(info, VIO_MSG_FINISHED, 0, 0, nullptr, nullptr, nullptr);
        proc(info, VIO_MSG_END, 0, 0, nullptr, nullptr, nullptr);
        return result;
    }
};

} // namespace

std::unique_ptr<Format> MakeWaveFormat() {
    return std::make_unique<WaveFormat>();
}

} // namespace z32video
