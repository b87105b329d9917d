/*
 * Finds the byte range of an edit's piece inside an MPEG-1 file without an index. For video, a
 * start code walk first counts the file's frames; the average of bytes per frame then tells a
 * second walk where to begin looking for the GOPs at the marks. For audio, the bit rate in the
 * file's first header gives an estimated position, and a search for a matching header corrects it.
 * Both scans fill the SeekRecord only once everything has succeeded, so a failed scan leaves the
 * caller's record as it was.
 */
#include "dshow/clipsource/MpegScan.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace kn::clipsource {

namespace {

constexpr size_t kScanBlock = 131072;
constexpr size_t kAudioBlock = 1000;
constexpr ULONGLONG kBeforeMarkIn = 200000;
constexpr ULONGLONG kBeforeMarkOut = 2000000;
constexpr ULONGLONG kBeforeEnd = 600000;
// Pictures of one GOP whose temporal references are tracked.
constexpr int kGopFlags = 20;

const DWORD kFrameRates[9] = {0, 23976, 24000, 25000, 29970, 30000, 50000, 59940, 60000};

// Walks a file's start codes (00 00 01 xx) from a position, block by block
// with 4 bytes of overlap; the walk may be moved on to a later position.
class StartCodeWalk {
public:
    StartCodeWalk(const ClipFile& file, ULONGLONG from) : m_file(file), m_pos(from) {}

    // The next start code's position and code; false at the end or on an
    // error (Failed() tells which).
    bool Next(ULONGLONG* at, BYTE* code) {
        for (;;) {
            if (m_index + 4 > m_block.size()) {
                if (!Load())
                    return false;
                continue;
            }
            const BYTE* b = m_block.data();
            size_t i = m_index;
            size_t last = m_block.size() - 4;
            while (i <= last && !(b[i] == 0 && b[i + 1] == 0 && b[i + 2] == 1))
                ++i;
            if (i > last) {
                m_index = i;
                continue;
            }
            m_index = i + 4;
            *at = m_blockPos + i;
            *code = b[i + 3];
            return true;
        }
    }
    // Goes on from pos, when it lies ahead.
    void JumpTo(ULONGLONG pos) {
        // Moving only forward keeps the walk from meeting a start code twice; the emptied block
        // makes the next Load begin at m_pos.
        if (pos > m_blockPos + m_index) {
            m_pos = pos;
            m_block.clear();
            m_index = 0;
        }
    }
    // The bytes at pos (for a header after its start code); false when the
    // file ends first.
    bool Peek(ULONGLONG pos, BYTE* out, size_t n) const {
        if (pos >= m_blockPos && pos + n <= m_blockPos + m_block.size()) {
            std::memcpy(out, m_block.data() + (pos - m_blockPos), n);
            return true;
        }
        return m_file.ReadAt(pos, out, n) == static_cast<LONGLONG>(n);
    }
    bool Failed() const { return m_failed; }

private:
    // m_index wins over the 3 kept bytes when a code ended in the block's tail: in a block of
    // 131072 bytes, a code found at 131068 sets m_index to 131072 and the next block starts there,
    // so the code is not reported twice. Without such a code the next block starts at 131069.
    bool Load() {
        // Keep the last 3 bytes of the block so that a start code cut by the
        // block's end is found in the next.
        ULONGLONG next = m_block.empty() ? m_pos : m_blockPos + std::max<size_t>(m_index, m_block.size() - 3);
        if (next >= m_file.Size())
            return false;
        m_block.resize(kScanBlock);
        LONGLONG got = m_file.ReadAt(next, m_block.data(), m_block.size());
        if (got < 0) {
            m_failed = true;
            return false;
        }
        m_block.resize(static_cast<size_t>(got));
        m_blockPos = next;
        m_index = 0;
        return got >= 4;
    }

    const ClipFile& m_file;
    ULONGLONG m_pos;
    std::vector<BYTE> m_block;
    ULONGLONG m_blockPos = 0;
    size_t m_index = 0;
    bool m_failed = false;
};

DWORD ReadTimeCode(const BYTE* b) {
    return static_cast<DWORD>(b[0]) << 17 | static_cast<DWORD>(b[1]) << 9 | static_cast<DWORD>(b[2]) << 1 | b[3] >> 7;
}

bool IsPesPacket(BYTE code) {
    return code >= 0xC0 && code <= 0xDF;
}

// Skips a packet of the walk by its 16-bit length.
void SkipPacket(StartCodeWalk& walk, ULONGLONG at) {
    // The target adds 4 bytes of start code and 2 of length to the payload's length, so payload
    // bytes that look like a start code are not taken for one.
    BYTE len[2];
    if (walk.Peek(at + 4, len, 2))
        walk.JumpTo(at + 6 + (static_cast<ULONGLONG>(len[0]) << 8 | len[1]));
}

struct FileCount {
    LONGLONG frames = 0;
    int rate = 30;
    LONGLONG firstGop = -1; // the first GOP's frame number, which the file's frames count from
};

// Counts the file's frames: the first GOPs from the start, then the last
// 600000 bytes.
bool CountFrames(const ClipFile& file, FileCount* count) {
    StartCodeWalk walk(file, 0);
    ULONGLONG at = 0;
    BYTE code = 0;
    bool flags[kGopFlags] = {};
    LONGLONG gopFrame = 0;
    bool jumped = false;
    while (walk.Next(&at, &code)) {
        BYTE h[4];
        if (code == 0xB3) {
            if (walk.Peek(at + 4, h, 4)) {
                int rc = h[3] & 0x0F;
                if (rc >= 1 && rc <= 8)
                    count->rate = RoundedRate(kFrameRates[rc]);
            }
        } else if (code == 0xB8) {
            if (!walk.Peek(at + 4, h, 4))
                break;
            LONGLONG n = GopFrameNumber(ReadTimeCode(h), count->rate);
            if (count->firstGop < 0)
                count->firstGop = n;
            gopFrame = n - count->firstGop;
            std::fill(std::begin(flags), std::end(flags), false);
            // One GOP is enough to fix the number that frames count from; the walk then goes on to
            // the tail, where the highest frame number is expected. A file of 600000 bytes or less
            // is walked whole.
            if (!jumped) {
                jumped = true;
                if (file.Size() > kBeforeEnd)
                    walk.JumpTo(file.Size() - kBeforeEnd);
            }
        } else if (code == 0x00) {
            if (count->firstGop < 0 || !walk.Peek(at + 4, h, 2))
                continue;
            int ref = h[0] << 2 | h[1] >> 6;
            if (ref < kGopFlags)
                flags[ref] = true;
            // Pictures are stored in decoding order, so only the unbroken run from reference 0 is
            // counted. With references 2, 0, 1 arriving in turn, leading goes 0, 1, 3.
            int leading = 0;
            while (leading < kGopFlags && flags[leading])
                ++leading;
            count->frames = std::max(count->frames, gopFrame + leading);
        } else if (IsPesPacket(code)) {
            SkipPacket(walk, at);
        }
    }
    return !walk.Failed();
}

ULONGLONG EndOfData(const ClipFile& file) {
    // The sequence end code stays out of a piece that reads to the end.
    BYTE tail[4];
    ULONGLONG size = file.Size();
    if (size >= 4 && file.ReadAt(size - 4, tail, 4) == 4 && tail[0] == 0 && tail[1] == 0 && tail[2] == 1 &&
        tail[3] == 0xB7)
        return size - 4;
    return size;
}

} // namespace

LONGLONG GopFrameNumber(DWORD timeCode, int rate) {
    bool drop = (timeCode >> 24) & 1;
    LONGLONG hours = (timeCode >> 19) & 0x1F, minutes = (timeCode >> 13) & 0x3F, seconds = (timeCode >> 6) & 0x3F,
             pictures = timeCode & 0x3F;
    if (!drop)
        return (hours * 3600 + minutes * 60 + seconds) * rate + pictures;
    // Drop-frame code skips two numbers each minute except every tenth: 00:01:00 with picture 2
    // gives 1800 - 2 + 2 = 1800, the frame right after 1799 at 00:00:59 with picture 29.
    LONGLONG totalMinutes = hours * 60 + minutes;
    return totalMinutes * 1800 - 2 * (totalMinutes - totalMinutes / 10) + seconds * 30 + pictures;
}

HRESULT ScanVideoPiece(const ClipFile& file, LONGLONG markIn, LONGLONG lastFrame, SeekRecord* record) {
    FileCount count;
    if (!CountFrames(file, &count) || count.frames <= 0)
        return E_FAIL;
    if (lastFrame < markIn)
        return E_FAIL;
    if (markIn < 0)
        markIn = 0;
    bool toEnd = lastFrame >= count.frames - 1;
    // With 10000000 bytes and 2000 frames the average is 5000: markIn 300 is estimated at byte
    // 1500000 and the walk starts at 1300000.
    ULONGLONG bytesPerFrame = file.Size() / static_cast<ULONGLONG>(count.frames);
    ULONGLONG from = bytesPerFrame * static_cast<ULONGLONG>(markIn);
    StartCodeWalk walk(file, from > kBeforeMarkIn ? from - kBeforeMarkIn : 0);

    bool started = false, ended = false;
    ULONGLONG at = 0, start = 0, end = 0, lastGop = 0;
    BYTE code = 0;
    LONGLONG gopFrame = 0, startFrame = 0, highest = -1, endFrame = 0;
    while (!ended && walk.Next(&at, &code)) {
        BYTE h[4];
        if (code == 0xB8) {
            if (!walk.Peek(at + 4, h, 4))
                break;
            gopFrame = GopFrameNumber(ReadTimeCode(h), count.rate) - count.firstGop;
            if (!started) {
                if (gopFrame >= markIn) {
                    started = true;
                    start = lastGop = at;
                    startFrame = gopFrame;
                    highest = gopFrame - 1;
                    // The middle of a long piece is skipped: for lastFrame 900 in the same example
                    // the walk goes on at 4500000 - 2000000 = 2500000. A piece that reaches the
                    // file's end is not cut short this way.
                    ULONGLONG near = bytesPerFrame * static_cast<ULONGLONG>(lastFrame);
                    if (!toEnd && near > kBeforeMarkOut)
                        walk.JumpTo(near - kBeforeMarkOut);
                }
            } else if (gopFrame > lastFrame && !toEnd) {
                // The first GOP beyond lastFrame bounds the piece: with GOPs of 15 frames and
                // lastFrame 600, the GOP at 600 still belongs to it and the one at 615 ends it,
                // giving a markOut of 614.
                end = at;
                endFrame = gopFrame;
                ended = true;
            } else {
                lastGop = at;
            }
        } else if (code == 0x00) {
            if (!started || !walk.Peek(at + 4, h, 2))
                continue;
            highest = std::max<LONGLONG>(highest, gopFrame + (h[0] << 2 | h[1] >> 6));
        } else if (IsPesPacket(code)) {
            SkipPacket(walk, at);
        }
    }
    if (walk.Failed() || !started)
        return E_FAIL;
    // No GOP follows lastFrame when it lies in the file's last GOP; the piece then takes that GOP
    // whole, and the highest picture seen gives its end frame.
    if (!ended) {
        end = EndOfData(file);
        endFrame = toEnd ? count.frames : highest + 1;
    }
    if (end <= start)
        return E_FAIL;
    // The marks are those of the whole GOPs taken, not the ones asked for.
    record->markIn = startFrame;
    record->markOut = endFrame - 1;
    record->start = start;
    record->end = end;
    record->lastGop = lastGop;
    record->limit = count.frames;
    return S_OK;
}

ULONGLONG AudioEstimate(LONGLONG n, int kbps, DWORD rate1000, int frameLength) {
    if (n <= 0 || rate1000 == 0 || frameLength <= 0)
        return 0;
    // Bytes of n video frames: n / (rate / 1000) seconds at kbps x 125 bytes a second.
    unsigned __int128 bytes = static_cast<unsigned __int128>(n) * 1000 * 125 * static_cast<unsigned>(kbps) / rate1000;
    // For 300 video frames at rate 30000, 192 kbit/s and 576-byte audio frames, 240000 bytes are
    // 416.67 frames, rounded to 417; 240192 bytes less 16 give 240176.
    auto frames = static_cast<ULONGLONG>((bytes * 2 + frameLength) / (2 * frameLength));
    ULONGLONG estimate = frames * static_cast<ULONGLONG>(frameLength);
    return estimate >= 16 + 17 ? estimate - 16 : 0;
}

HRESULT ScanAudioPiece(const ClipFile& file, DWORD rate1000, LONGLONG markIn, LONGLONG markOut,
                       SeekRecord* record) {
    static const int kBitRates[3][16] = {
        {0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448, 0},
        {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384, 0},
        {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0},
    };
    static const int kSampleRates[4] = {44100, 48000, 32000, 0};
    if (markIn >= markOut || rate1000 == 0)
        return E_FAIL;
    BYTE head[4];
    if (file.ReadAt(0, head, 4) != 4 || head[0] != 0xFF || (head[1] & 0xF8) != 0xF8)
        return E_FAIL;
    int layer = 4 - ((head[1] >> 1) & 3); // 1, 2 or 3; 4 is reserved
    int kbps = layer <= 3 ? kBitRates[layer - 1][head[2] >> 4] : 0;
    int sampleRate = kSampleRates[(head[2] >> 2) & 3];
    // The tables hold 0 for the free and reserved bit rates and for the reserved sample rate,
    // which are refused before they reach the division.
    if (kbps == 0 || sampleRate == 0)
        return E_FAIL;
    int frameLength = (layer == 1 ? 48 : 144) * kbps * 1000 / sampleRate;
    // The 22 bits from the sync word to the sample rate, without the padding and private bits, so
    // that frames with and without padding both match.
    DWORD pattern = static_cast<DWORD>(head[0]) << 14 | static_cast<DWORD>(head[1]) << 6 | head[2] >> 2;

    // The first frame header from pos on, or the end of the file.
    auto find = [&](ULONGLONG pos, bool* found) -> LONGLONG {
        *found = false;
        std::vector<BYTE> block(kAudioBlock);
        while (pos < file.Size()) {
            LONGLONG got = file.ReadAt(pos, block.data(), block.size());
            if (got < 0)
                return -1;
            for (LONGLONG i = 0; i + 3 <= got; ++i) {
                DWORD bits = static_cast<DWORD>(block[i]) << 14 | static_cast<DWORD>(block[i + 1]) << 6 |
                             block[i + 2] >> 2;
                if (bits == pattern) {
                    *found = true;
                    return static_cast<LONGLONG>(pos + i);
                }
            }
            if (got < static_cast<LONGLONG>(block.size()))
                break;
            // Blocks overlap by 4 bytes, so a header cut by the block's end is met whole in the
            // next one.
            pos += block.size() - 4;
        }
        return static_cast<LONGLONG>(file.Size());
    };
    bool found = false;
    LONGLONG start = find(AudioEstimate(markIn, kbps, rate1000, frameLength), &found);
    if (start < 0)
        return E_FAIL;
    LONGLONG end = 0;
    // No header at or after markIn's estimate gives an empty piece, with start and end both 0, and
    // the scan still succeeds.
    if (!found) {
        start = end = 0;
    } else {
        // When no header follows markOut's estimate, find returns the file's size and the piece
        // runs to the file's end.
        bool foundEnd = false;
        end = find(AudioEstimate(markOut, kbps, rate1000, frameLength), &foundEnd);
        if (end < 0)
            return E_FAIL;
        end = std::max(end, start);
    }
    // The marks stay as asked, although the bytes were moved to frame headers.
    record->markIn = markIn;
    record->markOut = markOut;
    record->start = static_cast<ULONGLONG>(start);
    record->end = static_cast<ULONGLONG>(end);
    record->lastGop = 0;
    record->limit = 0;
    return S_OK;
}

} // namespace kn::clipsource
