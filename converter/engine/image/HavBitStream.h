#pragma once
// The bit writer and reader shared by the two codecs of HavCodec.h, and the
// length code: for n from 2 to 255, (bit length of n - 2) zero bits followed
// by n in binary; for 256 to 767, seven zero bits followed by n - 256 in 9
// bits.

#include <cstdint>
#include <cstring>

#include "platform/base/Types.h"

namespace framemill::hav {

constexpr LONG kMaxLength = 767;
constexpr LONG kMaxSkip = 49089;

// Bits the length code of n takes.
inline int LengthBits(LONG n) {
    int bits = 2;
    for (LONG t = 4; t <= 256; t *= 2)
        if (n >= t)
            bits += 2;
    return bits;
}

// Collects 32 bits and stores them as 4 bytes, high byte first.
class BitWriter {
public:
    explicit BitWriter(BYTE* out) : out_(out) {}

    void Put(uint32_t value, int bits) {
        acc_ = (acc_ << bits) | (value & ((1ull << bits) - 1));
        pending_ += bits;
        if (pending_ >= 32) {
            pending_ -= 32;
            uint32_t group = static_cast<uint32_t>(acc_ >> pending_);
            out_[stored_] = static_cast<BYTE>(group >> 24);
            out_[stored_ + 1] = static_cast<BYTE>(group >> 16);
            out_[stored_ + 2] = static_cast<BYTE>(group >> 8);
            out_[stored_ + 3] = static_cast<BYTE>(group);
            stored_ += 4;
        }
    }

    void PutLength(LONG n) {
        if (n >= 256) {
            Put(0, 7);
            Put(static_cast<uint32_t>(n - 256), 9);
        } else {
            int bitLength = 0;
            for (LONG v = n; v; v >>= 1)
                ++bitLength;
            Put(0, bitLength - 2);
            Put(static_cast<uint32_t>(n), bitLength);
        }
    }

    // Bytes stored so far in whole groups.
    LONG Stored() const { return stored_; }

    // Stores the pending bits left-aligned, dropping the unused whole bytes
    // of the last group; returns the stream length.
    LONG Flush() {
        if (pending_ > 0) {
            uint32_t group = static_cast<uint32_t>(acc_ << (32 - pending_));
            int bytes = (pending_ + 7) / 8;
            for (int i = 0; i < bytes; ++i)
                out_[stored_ + i] = static_cast<BYTE>(group >> (24 - 8 * i));
            stored_ += bytes;
            pending_ = 0;
        }
        return stored_;
    }

private:
    BYTE* out_;
    uint64_t acc_ = 0;
    int pending_ = 0;
    LONG stored_ = 0;
};

// Reads bits of a stream of known length. Bits beyond the end read as 0 and
// mark the reader overrun, which the decoders treat as a damaged stream.
class BitReader {
public:
    BitReader(const BYTE* data, LONG bytes) : data_(data), bytes_(bytes > 0 ? bytes : 0) {}

    // The next count bits (at most 32) without consuming them.
    uint32_t Peek(int count) {
        if (valid_ < count)
            Fill();
        return static_cast<uint32_t>(buffer_ >> (64 - count));
    }

    void Skip(int count) {
        if (valid_ < count)
            Fill();
        buffer_ <<= count;
        valid_ -= count;
        consumed_ += static_cast<uint64_t>(count);
    }

    uint32_t Get(int count) {
        uint32_t v = Peek(count);
        Skip(count);
        return v;
    }

    LONG GetLength() {
        uint32_t v = Peek(16);
        if ((v >> 9) == 0) {
            Skip(7);
            return 256 + static_cast<LONG>(Get(9));
        }
        int zeros = 0;
        while (!(v & 0x8000u)) {
            v <<= 1;
            ++zeros;
        }
        Skip(zeros);
        return static_cast<LONG>(Get(zeros + 2));
    }

    bool Overrun() const { return consumed_ > static_cast<uint64_t>(bytes_) * 8; }

private:
    // Keeps at least 57 bits in the buffer, left-aligned.
    void Fill() {
        while (valid_ <= 56) {
            uint64_t byte = next_ < bytes_ ? data_[next_] : 0;
            ++next_;
            buffer_ |= byte << (56 - valid_);
            valid_ += 8;
        }
    }

    const BYTE* data_;
    long long bytes_;
    long long next_ = 0;
    uint64_t buffer_ = 0;
    int valid_ = 0;
    uint64_t consumed_ = 0;
};

// Pixel value fields of fills: the byte; the 16-bit little-endian value; or
// blue, red, green.
inline uint32_t FillValue(const BYTE* p, LONG bytesPerPixel) {
    switch (bytesPerPixel) {
    case 1:
        return p[0];
    case 2:
        return static_cast<uint32_t>(p[0] | (p[1] << 8));
    default:
        return (static_cast<uint32_t>(p[0]) << 16) | (static_cast<uint32_t>(p[2]) << 8) | p[1];
    }
}

inline void StoreFillValue(uint32_t value, LONG bytesPerPixel, BYTE* pixel) {
    switch (bytesPerPixel) {
    case 1:
        pixel[0] = static_cast<BYTE>(value);
        break;
    case 2:
        pixel[0] = static_cast<BYTE>(value);
        pixel[1] = static_cast<BYTE>(value >> 8);
        break;
    default:
        pixel[0] = static_cast<BYTE>(value >> 16);
        pixel[2] = static_cast<BYTE>(value >> 8);
        pixel[1] = static_cast<BYTE>(value);
        break;
    }
}

// Leading bytes of a and b that are equal, at most limit.
inline LONG EqualBytes(const BYTE* a, const BYTE* b, LONG limit) {
    LONG n = 0;
    // Eight bytes at a time; the first differing byte is the lowest set
    // byte of the difference of two little-endian words.
    while (n + 8 <= limit) {
        uint64_t x, y;
        std::memcpy(&x, a + n, 8);
        std::memcpy(&y, b + n, 8);
        if (x != y)
            return n + static_cast<LONG>(__builtin_ctzll(x ^ y) / 8);
        n += 8;
    }
    while (n < limit && a[n] == b[n])
        ++n;
    return n;
}

// Pixels equal to the first pixel at p, at most limit pixels, all within
// the bytes left.
inline LONG RunPixels(const BYTE* p, LONG bytesLeft, LONG bytesPerPixel, LONG limit) {
    if (bytesLeft < bytesPerPixel || limit < 1)
        return 0;
    // Most positions start no run: the next pixel differs.
    if (bytesLeft < 2 * bytesPerPixel || limit < 2)
        return 1;
    const BYTE* next = p + bytesPerPixel;
    if (next[0] != p[0] || (bytesPerPixel > 1 && next[1] != p[1]) || (bytesPerPixel > 2 && next[2] != p[2]))
        return 1;
    LONG available = bytesLeft / bytesPerPixel;
    if (available > limit)
        available = limit;
    LONG n = 1;
    while (n < available) {
        const BYTE* q = p + static_cast<size_t>(n) * bytesPerPixel;
        bool same = q[0] == p[0];
        for (LONG c = 1; same && c < bytesPerPixel; ++c)
            same = q[c] == p[c];
        if (!same)
            break;
        ++n;
    }
    return available > 0 ? n : 0;
}

} // namespace framemill::hav
