// The BEST codec: every candidate (skip, fill, repeat of a recorded match,
// two-dimensional match within the last 12 rows, copy from above) is scored
// by the bits it saves, and the best is coded.
//
// Tokens (the decoder peeks 12 bits):
//   11 bbbbbbbb                    literal byte
//   0000 value, length code        fill: the pixel repeated (length) pixels
//   00010 nnnnnnn                  copy n + 2 bytes from one row above
//   000110 nnnnnn                  skip n + 2 bytes
//   000111 llllll, length code h   skip 64 h + l - 62 bytes (66 to 49,089)
//   000111 000000                  end of block
//   0x200 + r (12 bits)            repeat the match recorded as number r
//   0x600 + c (12 bits), length n  copy n bytes from the distance coded by c,
//                                  then record the match
//
// Distance of c: k = c div 64, f = c mod 64; T[k] - f with T[k] = 64 + k *
// row bytes for k < 12 (1 to 64 bytes left, k rows up) and (k - 11) * row
// bytes for k >= 12 (0 to 63 bytes right, 1 to 12 rows up).

#include <algorithm>
#include <cstring>
#include <iterator>
#include <memory>
#include <new>
#include <vector>

#include "converter/engine/base/Basic.h"
#include "converter/engine/base/Errors.h"
#include "converter/engine/image/HavBitStream.h"
#include "converter/engine/image/HavCodec.h"
#include "platform/base/Macros.h"

namespace framemill {

namespace {

using hav::BitReader;
using hav::BitWriter;
using hav::LengthBits;

constexpr LONG kRecords = 1024;
constexpr LONG kHistoryRows = 12;
constexpr LONG kBestCopyMax = 129;
constexpr LONG kPositionHashes = 1024;
constexpr LONG kQuadHashes = 4096;
constexpr LONG kRecordHashes = 16384;

inline LONG Distance(LONG c, LONG rowBytes) {
    LONG k = c / 64, f = c % 64;
    return k <= 11 ? 64 + k * rowBytes - f : (k - 11) * rowBytes - f;
}

// The code of a two-dimensional match from s to p, or -1 when the distance
// has none. Rows shorter than 65 bytes let several codes give one distance
// and the direct rule can miss them all; the first code that gives it is
// taken then.
LONG MatchCode(LONG p, LONG s, LONG rowBytes) {
    LONG d = p - s;
    LONG u = (d + rowBytes - 65) / rowBytes;
    LONG c = s < p - u * rowBytes ? 64 * (u + 1) - (d - u * rowBytes) : 64 * (u + 11) + (u * rowBytes - d);
    if (c >= 0 && c < 1536 && Distance(c, rowBytes) == d)
        return c;
    for (LONG k = 0; k < 24; ++k) {
        LONG f = (k <= 11 ? 64 + k * rowBytes : (k - 11) * rowBytes) - d;
        if (f >= 0 && f < 64)
            return 64 * k + f;
    }
    return -1;
}

void PutSkip(BitWriter& w, LONG n) {
    if (n <= 65) {
        w.Put(0x6, 6);
        w.Put(static_cast<uint32_t>(n - 2), 6);
    } else if ((n + 62) % 64 == 0) {
        // Low six bits of 0 would read as the end token.
        PutSkip(w, n - 2);
        PutSkip(w, 2);
    } else {
        w.Put(0x7, 6);
        w.Put(static_cast<uint32_t>((n + 62) % 64), 6);
        w.PutLength((n + 62) / 64);
    }
}

inline LONG SkipCost(LONG n) {
    return 12 + (n >= 66 ? LengthBits((n + 62) / 64) : 0);
}

// The shortest two-dimensional match that saves more than score bits.
LONG ShortestBeating(LONG score) {
    LONG n = std::max<LONG>(2, (score + 14) / 8);
    while (n <= hav::kMaxLength && 8 * n - 12 - LengthBits(n) <= score)
        ++n;
    return n;
}

// Low nibbles of the 8 bytes after the first two at s (0 beyond the block).
inline DWORD Signature(const BYTE* source, LONG s, LONG size) {
    if (s + 10 <= size) {
        // The low nibbles of eight bytes gathered pairwise.
        uint64_t x;
        std::memcpy(&x, source + s + 2, 8);
        x &= 0x0f0f0f0f0f0f0f0full;
        x = (x | (x >> 4)) & 0x00ff00ff00ff00ffull;
        x = (x | (x >> 8)) & 0x0000ffff0000ffffull;
        return static_cast<DWORD>(x | (x >> 16));
    }
    DWORD sig = 0;
    for (LONG i = 0; i < 8; ++i) {
        LONG at = s + 2 + i;
        if (at < size)
            sig |= static_cast<DWORD>(source[at] & 15) << (4 * i);
    }
    return sig;
}

inline LONG PositionHash(const BYTE* p) {
    return ((p[0] & 31) << 5) | (p[1] & 31);
}

// The hash of the four bytes at p, for the chains of positions that can
// start matches of four bytes or more.
inline LONG QuadHash(const BYTE* p) {
    uint32_t x;
    std::memcpy(&x, p, 4);
    return static_cast<LONG>((x * 2654435761u) >> 20);
}

inline LONG RecordHash(const BYTE* p) {
    return ((p[0] & 127) << 7) | (p[1] & 127);
}

struct PositionNode {
    LONG older; // previous position of the same chain, or -1
    DWORD signature;
};

// The chains of earlier positions by column group: every position by the
// hash of its first two bytes, and (for matches of four bytes or more, which
// most searches want) by the hash of its first four. Each chain runs from the
// newest position to older ones.
struct PositionChains {
    LONG* heads;      // groups x kPositionHashes: newest position, or -1
    PositionNode* nodes;
    LONG* quadHeads;  // groups x kQuadHashes
    LONG* quadOlder;  // per position: the previous one of its four-byte chain
};

struct RecordTable {
    LONG heads[kRecordHashes]; // newest record number of each hash, or -1
    LONG older[kRecords];      // previous record number of the same chain
    LONG position[kRecords];
    LONG length[kRecords];
    uint64_t prefix[kRecords]; // the match's first (up to) 8 bytes, little-endian
};

// The first n bytes at p (at most 8) as a little-endian word, the rest 0.
inline uint64_t LeadingBytes(const BYTE* p, LONG n) {
    uint64_t x = 0;
    std::memcpy(&x, p, static_cast<size_t>(std::min<LONG>(n, 8)));
    return x;
}

class BestEncoder {
public:
    BestEncoder(const BYTE* source, const BYTE* previous, bool delta, LONG bytesPerPixel, LONG rowBytes,
                LONG size, const PositionChains& chains, bool quad, RecordTable* records)
        : src_(source), prev_(delta ? previous : nullptr), bpp_(bytesPerPixel), rowBytes_(rowBytes),
          size_(size), groups_((rowBytes + 63) / 64), heads_(chains.heads), nodes_(chains.nodes),
          quadHeads_(chains.quadHeads), quadOlder_(chains.quadOlder), quad_(quad), rec_(records),
          windows_(static_cast<size_t>(rowBytes)) {
        std::fill(heads_, heads_ + static_cast<size_t>(groups_) * kPositionHashes, -1);
        if (quad_)
            std::fill(quadHeads_, quadHeads_ + static_cast<size_t>(groups_) * kQuadHashes, -1);
        // The column groups that hold columns from 64 left to 63 right of
        // each column (modulo the row), in the order they are searched.
        for (LONG column = 0; column < rowBytes_; ++column) {
            GroupWindow& w = windows_[static_cast<size_t>(column)];
            for (LONG c = column - 64; c <= column + 63;) {
                LONG col = ((c % rowBytes_) + rowBytes_) % rowBytes_;
                LONG g = col / 64;
                if (std::find(w.groups, w.groups + w.count, g) == w.groups + w.count && w.count < 8)
                    w.groups[w.count++] = g;
                LONG groupEnd = std::min((g + 1) * 64, rowBytes_);
                c += groupEnd - col;
            }
        }
        std::fill(rec_->heads, rec_->heads + kRecordHashes, -1);
    }

    LONG Encode(BYTE* out) {
        BitWriter w(out);
        const LONG limit = static_cast<LONG>(RoundHalfEven(size_ * 0.95));
        LONG p = 0;
        while (p < size_) {
            Candidate best = Choose(p);
            Emit(w, p, best);
            if (p + best.length >= size_)
                break;
            if (w.Stored() > limit)
                return 0;
            AddPositions(p, best.length);
            p += best.length;
        }
        w.Put(0x7, 6);
        w.Put(0, 6);
        // The last bits can still carry a small block past the limit.
        LONG length = w.Flush();
        return length > limit ? 0 : length;
    }

private:
    enum Kind { Literal, Skip, Fill, Repeat, Match, Copy };
    struct Candidate {
        Kind kind = Literal;
        LONG length = 1;
        LONG score = 0;
        LONG pixels = 0; // fill
        LONG record = 0; // repeat
        LONG code = 0;   // match
    };

    Candidate Choose(LONG p) {
        Candidate best;
        const LONG left = size_ - p;
        const BYTE* s = src_ + p;
        if (prev_ && left >= 2) {
            LONG n = hav::EqualBytes(s, prev_ + p, std::min(hav::kMaxSkip, left));
            if (n >= 2) {
                LONG score = 8 * n - SkipCost(n);
                if (score > best.score)
                    best = Candidate{Skip, n, score};
            }
        }
        if (best.length < hav::kMaxLength * bpp_) {
            LONG run = hav::RunPixels(s, left, bpp_, hav::kMaxLength);
            if (run >= 2) {
                LONG n = run * bpp_;
                LONG score = 8 * n - (4 + 8 * bpp_ + LengthBits(run));
                if (score > best.score)
                    best = Candidate{Fill, n, score, run};
            }
        }
        if (best.length <= hav::kMaxLength && left >= 2)
            FindRepeat(p, best);
        if (p > 0 && left >= 2)
            FindMatch(p, best);
        if (p >= rowBytes_ && left >= 2) {
            LONG n = hav::EqualBytes(s, s - rowBytes_, std::min(kBestCopyMax, left));
            if (n >= 2 && 8 * n - 12 > best.score)
                best = Candidate{Copy, n, 8 * n - 12};
        }
        return best;
    }

    bool Live(LONG record) const { return record >= 0 && record >= recorded_ - kRecords; }

    void FindRepeat(LONG p, Candidate& best) {
        const BYTE* s = src_ + p;
        const uint64_t lead = LeadingBytes(s, size_ - p);
        LONG found = -1, foundLength = 0;
        for (LONG r = rec_->heads[RecordHash(s)]; Live(r); r = rec_->older[r % kRecords]) {
            LONG slot = r % kRecords;
            LONG length = rec_->length[slot];
            if (length > size_ - p || length < best.length || (found >= 0 && length <= foundLength))
                continue;
            // The recorded first bytes first, the rest only when they agree.
            const uint64_t mask = length >= 8 ? ~uint64_t{0} : (uint64_t{1} << (8 * length)) - 1;
            if (((rec_->prefix[slot] ^ lead) & mask) != 0)
                continue;
            if (length > 8 &&
                std::memcmp(src_ + rec_->position[slot] + 8, s + 8, static_cast<size_t>(length - 8)) != 0)
                continue;
            found = r;
            foundLength = length;
        }
        if (found >= 0 && 8 * foundLength - 12 > best.score)
            best = Candidate{Repeat, foundLength, 8 * foundLength - 12, 0, found % kRecords};
    }

    void FindMatch(LONG p, Candidate& best) {
        const LONG left = size_ - p;
        const LONG longest = std::min(hav::kMaxLength, left);
        const LONG required = std::max({LONG(2), best.length, ShortestBeating(best.score)});
        if (required > longest)
            return;
        const BYTE* s = src_ + p;
        const LONG hash = PositionHash(s);
        const LONG column = p % rowBytes_;
        const LONG oldest = p - kHistoryRows * rowBytes_ - 64;
        // A candidate must beat the longest found so far; the signature
        // nibbles and the last byte it needs reject most others cheaply.
        LONG need = required;
        const DWORD signature = Signature(src_, p, size_);
        auto maskFor = [](LONG length) {
            LONG nibbles = std::min<LONG>(8, length - 2);
            return nibbles >= 8 ? 0xffffffffu : ((1u << (4 * nibbles)) - 1);
        };
        DWORD mask = maskFor(need);

        const GroupWindow& window = windows_[static_cast<size_t>(column)];
        // Every candidate of four bytes or more is on the four-byte chains,
        // in the same order as on the two-byte ones.
        const bool quad = quad_ && need >= 4;
        const LONG* heads = quad ? quadHeads_ : heads_;
        const LONG hashes = quad ? kQuadHashes : kPositionHashes;
        const LONG key = quad ? QuadHash(s) : hash;

        LONG foundPos = -1, foundLength = 0, foundCode = 0;
        for (LONG gi = 0; gi < window.count && foundLength < longest; ++gi) {
            for (LONG q = heads[window.groups[gi] * hashes + key]; q >= 0 && q >= oldest;
                 q = quad ? quadOlder_[q] : nodes_[q].older) {
                const BYTE* c = src_ + q;
                if (((nodes_[q].signature ^ signature) & mask) != 0 || c[0] != s[0] || c[1] != s[1] ||
                    c[need - 1] != s[need - 1])
                    continue;
                LONG offset = ((q % rowBytes_) - column + rowBytes_) % rowBytes_;
                if (offset > 63 && rowBytes_ - offset > 64)
                    continue;
                LONG code = MatchCode(p, q, rowBytes_);
                if (code < 0)
                    continue;
                LONG n = hav::EqualBytes(s, c, longest);
                if (n < need)
                    continue;
                foundPos = q;
                foundLength = n;
                foundCode = code;
                if (n == longest)
                    break;
                need = n + 1;
                mask = maskFor(need);
            }
        }
        if (foundPos < 0)
            return;
        LONG score = 8 * foundLength - 12 - LengthBits(foundLength);
        if (score > best.score)
            best = Candidate{Match, foundLength, score, 0, 0, foundCode};
    }

    // Makes the n positions from p on candidates for the positions after
    // them (the last position of the block never starts a match).
    void AddPositions(LONG p, LONG n) {
        const LONG end = std::min(p + n, size_ - 1);
        for (LONG s = p, column = p % rowBytes_; s < end; ++s) {
            const LONG group = column / 64;
            LONG& head = heads_[group * kPositionHashes + PositionHash(src_ + s)];
            nodes_[s].older = head;
            nodes_[s].signature = Signature(src_, s, size_);
            head = s;
            if (quad_ && s + 4 <= size_) {
                LONG& quadHead = quadHeads_[group * kQuadHashes + QuadHash(src_ + s)];
                quadOlder_[s] = quadHead;
                quadHead = s;
            }
            if (++column == rowBytes_)
                column = 0;
        }
    }

    void Record(LONG p, LONG length) {
        LONG r = recorded_++;
        LONG slot = r % kRecords;
        LONG hash = RecordHash(src_ + p);
        rec_->position[slot] = p;
        rec_->length[slot] = length;
        rec_->prefix[slot] = LeadingBytes(src_ + p, length);
        rec_->older[slot] = rec_->heads[hash];
        rec_->heads[hash] = r;
    }

    void Emit(BitWriter& w, LONG p, const Candidate& c) {
        const BYTE* s = src_ + p;
        switch (c.kind) {
        case Literal:
            w.Put(0x300u | s[0], 10);
            break;
        case Skip:
            PutSkip(w, c.length);
            break;
        case Fill:
            w.Put(0, 4);
            w.Put(hav::FillValue(s, bpp_), 8 * bpp_);
            w.PutLength(c.pixels);
            break;
        case Repeat:
            w.Put(static_cast<uint32_t>(0x200 + c.record), 12);
            break;
        case Match:
            w.Put(static_cast<uint32_t>(0x600 + c.code), 12);
            w.PutLength(c.length);
            Record(p, c.length);
            break;
        case Copy:
            w.Put(0x2, 5);
            w.Put(static_cast<uint32_t>(c.length - 2), 7);
            break;
        }
    }

    const BYTE* src_;
    const BYTE* prev_;
    const LONG bpp_;
    const LONG rowBytes_;
    const LONG size_;
    const LONG groups_;
    struct GroupWindow {
        LONG count = 0;
        LONG groups[8];
    };
    LONG* heads_;
    PositionNode* nodes_;
    LONG* quadHeads_;
    LONG* quadOlder_;
    const bool quad_;
    RecordTable* rec_;
    std::vector<GroupWindow> windows_; // per column
    LONG recorded_ = 0;
};

// Whether the two-byte chains of a block will be long: blocks of few
// distinct byte pairs (differenced frames, flat art) make searches for long
// matches follow many positions that share their first two bytes, and the
// four-byte chains pay for themselves. Measured on a sample of positions:
// the chance that two of them share the two-byte hash, times the positions
// a search window holds.
bool WantsQuadChains(const BYTE* source, LONG size) {
    if (size < 4096)
        return false;
    static thread_local LONG counts[kPositionHashes];
    std::fill(std::begin(counts), std::end(counts), 0);
    const LONG step = std::max<LONG>(1, size / 16384);
    LONG samples = 0;
    for (LONG s = 0; s + 1 < size; s += step, ++samples)
        ++counts[PositionHash(source + s)];
    double shared = 0;
    for (LONG c : counts)
        shared += static_cast<double>(c) * c;
    const double window = kHistoryRows * 64.0 + 64.0;
    const double expected = window * shared / (static_cast<double>(samples) * samples);
    return expected > 16.0;
}

bool Damaged() {
    ErrSet(kErrFamilyMovie, 3, __LINE__);
    return false;
}

} // namespace

LONG HVDCBest(const BYTE* source, BYTE* out, const BYTE* previous, bool delta, LONG bytesPerPixel, LONG rows,
              LONG width) {
    LONG result = 0;
    Monitored("FF_HAV.HVDCBest", [&] {
        if (bytesPerPixel < 1 || bytesPerPixel > 3 || rows <= 0 || width <= 0)
            return;
        const LONG rowBytes = width * bytesPerPixel;
        const long long size = static_cast<long long>(rows) * rowBytes;
        const long long groups = (rowBytes + 63) / 64;
        // The search tables must fit the tracked allocator; a block too
        // large for them is left raw.
        if (size * static_cast<long long>(sizeof(PositionNode)) > 0x70000000ll)
            return;
        // The search tables stay with the thread from block to block: the
        // frames of a movie all need the same sizes, and fresh pages for
        // every frame cost more than a tenth of the search. Tables that
        // cannot be had leave the block raw (result 0).
        const bool quad = WantsQuadChains(source, static_cast<LONG>(size));
        thread_local std::vector<LONG> heads, quadHeads, quadOlder;
        thread_local std::vector<PositionNode> nodes;
        thread_local std::unique_ptr<RecordTable> records;
        try {
            heads.resize(static_cast<size_t>(groups * kPositionHashes));
            nodes.resize(static_cast<size_t>(size));
            if (quad) {
                quadHeads.resize(static_cast<size_t>(groups * kQuadHashes));
                quadOlder.resize(static_cast<size_t>(size));
            }
            if (!records)
                records = std::make_unique<RecordTable>();
        } catch (const std::bad_alloc&) {
            return;
        }
        const PositionChains chains{heads.data(), nodes.data(), quadHeads.data(), quadOlder.data()};
        BestEncoder encoder(source, previous, delta && previous, bytesPerPixel, rowBytes, static_cast<LONG>(size),
                            chains, quad, records.get());
        result = encoder.Encode(out);
        // Tables for very large frames are not kept past their block.
        constexpr size_t kKeptBytes = size_t(64) << 20;
        if (nodes.capacity() * sizeof(PositionNode) + quadOlder.capacity() * sizeof(LONG) > kKeptBytes) {
            std::vector<PositionNode>().swap(nodes);
            std::vector<LONG>().swap(quadOlder);
        }
    });
    return result;
}

bool HVDCBestDecode(const BYTE* stream, LONG streamBytes, BYTE* destination, LONG width, LONG bytesPerPixel,
                    LONG rows) {
    TraceScope trace("FF_HAV.HVDCBestDecode");
    if (!stream || !destination || bytesPerPixel < 1 || bytesPerPixel > 3 || rows < 0 || width < 0)
        return Damaged();
    const long long total = static_cast<long long>(rows) * width * bytesPerPixel;
    if (total > 0x7fffffffll)
        return Damaged();
    const LONG size = static_cast<LONG>(total);
    const LONG rowBytes = width * bytesPerPixel;
    LONG recordPos[kRecords];
    LONG recordLength[kRecords];
    LONG recorded = 0;
    BitReader r(stream, streamBytes);
    LONG p = 0;
    auto copyFrom = [&](LONG from, LONG n) {
        for (LONG i = 0; i < n; ++i)
            destination[p + i] = destination[from + i];
        p += n;
    };
    for (;;) {
        uint32_t v = r.Peek(12);
        if (v >= 0xc00) {
            r.Skip(2);
            BYTE b = static_cast<BYTE>(r.Get(8));
            if (r.Overrun() || p >= size)
                return Damaged();
            destination[p++] = b;
        } else if (v >= 0x600) {
            r.Skip(12);
            LONG n = r.GetLength();
            LONG d = Distance(static_cast<LONG>(v - 0x600), rowBytes);
            if (r.Overrun() || d < 1 || d > p || n > size - p)
                return Damaged();
            LONG slot = recorded % kRecords;
            recordPos[slot] = p;
            recordLength[slot] = n;
            ++recorded;
            copyFrom(p - d, n);
        } else if (v >= 0x200) {
            r.Skip(12);
            LONG slot = static_cast<LONG>(v - 0x200);
            if (r.Overrun() || slot >= recorded)
                return Damaged();
            LONG from = recordPos[slot], n = recordLength[slot];
            if (n > size - p)
                return Damaged();
            copyFrom(from, n);
        } else if (v >= 0x1c0) {
            r.Skip(6);
            LONG low = static_cast<LONG>(r.Get(6));
            if (low == 0)
                return r.Overrun() ? Damaged() : true;
            LONG n = 64 * r.GetLength() + low - 62;
            if (r.Overrun() || n > size - p)
                return Damaged();
            p += n;
        } else if (v >= 0x180) {
            r.Skip(6);
            LONG n = static_cast<LONG>(r.Get(6)) + 2;
            if (r.Overrun() || n > size - p)
                return Damaged();
            p += n;
        } else if (v >= 0x100) {
            r.Skip(5);
            LONG n = static_cast<LONG>(r.Get(7)) + 2;
            if (r.Overrun() || p < rowBytes || rowBytes <= 0 || n > size - p)
                return Damaged();
            copyFrom(p - rowBytes, n);
        } else {
            r.Skip(4);
            BYTE pixel[3];
            hav::StoreFillValue(r.Get(8 * bytesPerPixel), bytesPerPixel, pixel);
            LONG n = r.GetLength();
            if (r.Overrun() || static_cast<long long>(n) * bytesPerPixel > size - p)
                return Damaged();
            for (LONG i = 0; i < n; ++i)
                for (LONG c = 0; c < bytesPerPixel; ++c)
                    destination[p++] = pixel[c];
        }
    }
}

void HVDCPredict(LONG pixelCount, BYTE* destination, const BYTE* source) {
    BYTE before[3] = {0, 0, 0};
    for (LONG i = 0; i < pixelCount; ++i) {
        for (int c = 0; c < 3; ++c) {
            BYTE value = source[3 * static_cast<size_t>(i) + c];
            destination[3 * static_cast<size_t>(i) + c] = static_cast<BYTE>(value - before[c]);
            before[c] = value;
        }
    }
}

void HVDCUnpredict(LONG pixelCount, BYTE* destination, const BYTE* source) {
    BYTE sum[3] = {0, 0, 0};
    for (LONG i = 0; i < pixelCount; ++i) {
        for (int c = 0; c < 3; ++c) {
            sum[c] = static_cast<BYTE>(sum[c] + source[3 * static_cast<size_t>(i) + c]);
            destination[3 * static_cast<size_t>(i) + c] = sum[c];
        }
    }
}

} // namespace framemill
