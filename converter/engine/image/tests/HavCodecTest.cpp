#include <cstring>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "converter/engine/base/Errors.h"
#include "converter/engine/image/HavBitStream.h"
#include "converter/engine/image/HavCodec.h"
#include "converter/engine/image/tests/ImageTestSupport.h"

using namespace framemill;
using imagetest::ImageTest;
using imagetest::Noise;

namespace {

using Encoder = LONG (*)(const BYTE*, BYTE*, const BYTE*, bool, LONG, LONG, LONG);
using Decoder = bool (*)(const BYTE*, LONG, BYTE*, LONG, LONG, LONG);

struct Codec {
    const char* name;
    Encoder encode;
    Decoder decode;
};

const Codec kCodecs[] = {{"FAST", HVDCFast, HVDCFastDecode}, {"BEST", HVDCBest, HVDCBestDecode}};

void PrintTo(const Codec& codec, std::ostream* os) {
    *os << codec.name;
}

// A block to code: its geometry, its bytes, and for a delta frame the
// previous frame's bytes.
struct Block {
    Block(LONG bytesPerPixel, LONG w, LONG h, std::vector<BYTE> content = {})
        : bpp(bytesPerPixel), width(w), rows(h), bytes(std::move(content)) {}

    LONG bpp;
    LONG width;
    LONG rows;
    std::vector<BYTE> bytes;
    std::vector<BYTE> previous; // empty: a key block

    LONG Size() const { return bpp * width * rows; }
};

std::vector<BYTE> Encode(const Codec& codec, const Block& block) {
    std::vector<BYTE> out(static_cast<size_t>(block.Size()) + 8192);
    bool delta = !block.previous.empty();
    LONG n = codec.encode(block.bytes.data(), out.data(), delta ? block.previous.data() : nullptr, delta,
                          block.bpp, block.rows, block.width);
    out.resize(static_cast<size_t>(n));
    return out;
}

// Decodes into an exactly sized heap buffer that holds the previous frame
// (or a filler for key blocks), so that any access outside it is caught by
// the address sanitizer.
bool Decode(const Codec& codec, const Block& block, const std::vector<BYTE>& stream, std::vector<BYTE>& out) {
    out =
        block.previous.empty() ? std::vector<BYTE>(static_cast<size_t>(block.Size()), 0xcd) : block.previous;
    std::vector<BYTE> exact(stream);
    return codec.decode(exact.empty() ? nullptr : exact.data(), static_cast<LONG>(exact.size()),
                        out.empty() ? nullptr : out.data(), block.width, block.bpp, block.rows);
}

std::vector<BYTE> RandomBytes(size_t n, uint32_t seed) {
    Noise noise(seed);
    std::vector<BYTE> v(n);
    for (BYTE& b : v)
        b = static_cast<BYTE>(noise.Next());
    return v;
}

// ---------------------------------------------------------------------------
// Synthetic blocks

Block Flat(LONG bpp) {
    Block b{bpp, 40, 6};
    for (LONG i = 0; i < b.width * b.rows; ++i)
        for (LONG c = 0; c < bpp; ++c)
            b.bytes.push_back(static_cast<BYTE>(0x40 + 17 * c));
    return b;
}

Block NoiseBlock(LONG bpp) {
    Block b{bpp, 64, 8};
    b.bytes = RandomBytes(static_cast<size_t>(b.Size()), 11 + bpp);
    return b;
}

Block Identical(LONG bpp) {
    Block b{bpp, 300, 70};
    b.bytes = RandomBytes(static_cast<size_t>(b.Size()), 23);
    b.previous = b.bytes;
    return b;
}

// A delta block equal to the previous frame for exactly skip bytes, then a
// run of changed bytes, then equal again: the long skip of 66 or 130 bytes
// has six low bits of 0.
Block SkipThenChange(LONG bpp, LONG skip) {
    Block b{bpp, 120, 4};
    b.previous = RandomBytes(static_cast<size_t>(b.Size()), 31);
    b.bytes = b.previous;
    for (LONG i = skip; i < skip + 9; ++i)
        b.bytes[i] = static_cast<BYTE>(~b.bytes[i]);
    return b;
}

Block Fills(LONG bpp) {
    // Runs of pixels whose channels differ, so a fill's value field order
    // matters, with a few literals between them.
    Block b{bpp, 50, 5};
    Noise noise(5);
    while (static_cast<LONG>(b.bytes.size()) < b.Size()) {
        BYTE pixel[3] = {static_cast<BYTE>(noise.Next()), static_cast<BYTE>(noise.Next()),
                         static_cast<BYTE>(noise.Next())};
        LONG run = noise.Range(1, 30);
        for (LONG k = 0; k < run; ++k)
            for (LONG c = 0; c < bpp; ++c)
                b.bytes.push_back(pixel[c]);
    }
    b.bytes.resize(static_cast<size_t>(b.Size()));
    return b;
}

Block Shifted(LONG bpp) {
    // Every row is the row above moved a few bytes left or right: 2-D
    // matches (and copies from above where the shift is 0).
    Block b{bpp, 90, 16};
    LONG rowBytes = b.width * bpp;
    std::vector<BYTE> pattern = RandomBytes(static_cast<size_t>(rowBytes + 200), 41);
    Noise noise(42);
    for (LONG y = 0; y < b.rows; ++y) {
        LONG shift = 100 + noise.Range(-40, 40);
        b.bytes.insert(b.bytes.end(), pattern.begin() + shift, pattern.begin() + shift + rowBytes);
    }
    return b;
}

Block Repeats(LONG bpp) {
    // A few motifs placed again and again at random places: repeats of
    // recorded matches.
    Block b{bpp, 200, 12};
    std::vector<std::vector<BYTE>> motifs;
    for (int i = 0; i < 4; ++i)
        motifs.push_back(RandomBytes(static_cast<size_t>(30 + 11 * i), 50 + i));
    Noise noise(77);
    while (static_cast<LONG>(b.bytes.size()) < b.Size()) {
        const auto& m = motifs[noise.Range(0, 3)];
        b.bytes.insert(b.bytes.end(), m.begin(), m.end());
        b.bytes.push_back(static_cast<BYTE>(noise.Next()));
    }
    b.bytes.resize(static_cast<size_t>(b.Size()));
    return b;
}

Block SmallRows(LONG bpp) {
    // Rows shorter than the 2-D match window.
    Block b{bpp, 5, 30};
    Noise noise(9);
    for (LONG i = 0; i < b.Size(); ++i)
        b.bytes.push_back(static_cast<BYTE>(noise.Range(0, 3)));
    return b;
}

Block Gradient(LONG bpp) {
    Block b{bpp, 160, 40};
    for (LONG y = 0; y < b.rows; ++y)
        for (LONG x = 0; x < b.width; ++x)
            for (LONG c = 0; c < bpp; ++c)
                b.bytes.push_back(static_cast<BYTE>((x / 3 + y * (c + 1)) & 0xff));
    return b;
}

struct BlockCase {
    std::string name;
    std::function<Block(LONG)> make;
    bool fastCompresses; // FAST has no 2-D matches: such blocks stay raw
};

void PrintTo(const BlockCase& c, std::ostream* os) {
    *os << c.name;
}

const BlockCase kBlocks[] = {
    {"flat", Flat, true},
    {"identical", Identical, true},
    {"skip66", [](LONG bpp) { return SkipThenChange(bpp, 66); }, true},
    {"skip130", [](LONG bpp) { return SkipThenChange(bpp, 130); }, true},
    {"skip194", [](LONG bpp) { return SkipThenChange(bpp, 194); }, true},
    {"fills", Fills, true},
    {"shifted", Shifted, false},
    {"repeats", Repeats, false},
    {"smallrows", SmallRows, false},
    {"gradient", Gradient, true},
};

class RoundTrip : public ImageTest,
                  public ::testing::WithParamInterface<std::tuple<Codec, BlockCase, LONG>> {};

TEST_P(RoundTrip, DecodesToTheInput) {
    auto [codec, blockCase, bpp] = GetParam();
    Block block = blockCase.make(bpp);
    std::vector<BYTE> stream = Encode(codec, block);
    if (stream.empty() && codec.encode == HVDCFast && !blockCase.fastCompresses)
        return;
    ASSERT_GT(stream.size(), 0u) << "the block compresses";
    EXPECT_LE(stream.size(), static_cast<size_t>(block.Size()));
    std::vector<BYTE> out;
    ASSERT_TRUE(Decode(codec, block, stream, out));
    EXPECT_TRUE(ErrNone());
    EXPECT_TRUE(out == block.bytes);
}

INSTANTIATE_TEST_SUITE_P(Blocks, RoundTrip,
                         ::testing::Combine(::testing::ValuesIn(kCodecs), ::testing::ValuesIn(kBlocks),
                                            ::testing::Values(1, 2, 3)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) + "_" +
                                    std::get<1>(info.param).name + "_" +
                                    std::to_string(std::get<2>(info.param));
                         });

class Codecs : public ImageTest, public ::testing::WithParamInterface<Codec> {};

TEST_P(Codecs, NoiseIsLeftRaw) {
    for (LONG bpp : {1, 2, 3}) {
        Block block = NoiseBlock(bpp);
        EXPECT_EQ(Encode(GetParam(), block).size(), 0u) << bpp;
    }
}

TEST_P(Codecs, StreamsNeverPassNinetyFivePercent) {
    // A one-pixel block: the end token alone would make it longer than raw.
    for (LONG bpp : {1, 2, 3}) {
        Block one{bpp, 1, 1, std::vector<BYTE>(static_cast<size_t>(bpp), 7)};
        EXPECT_EQ(Encode(GetParam(), one).size(), 0u) << bpp;
    }
    for (const BlockCase& c : kBlocks) {
        Block block = c.make(2);
        size_t n = Encode(GetParam(), block).size();
        EXPECT_LE(n, static_cast<size_t>(block.Size() * 0.95 + 0.5)) << c.name;
    }
}

TEST_P(Codecs, IdenticalFrameIsLongSkipsOnly) {
    // 49,089 bytes at most a skip: three skips and the end token.
    Block block{1, 1000, 110};
    block.bytes = RandomBytes(110000, 3);
    block.previous = block.bytes;
    std::vector<BYTE> stream = Encode(GetParam(), block);
    EXPECT_GT(stream.size(), 0u);
    EXPECT_LE(stream.size(), 16u);
    std::vector<BYTE> out;
    ASSERT_TRUE(Decode(GetParam(), block, stream, out));
    EXPECT_TRUE(out == block.bytes);
}

TEST_P(Codecs, KeyBlockOfADeltaFrameIgnoresThePrevious) {
    Block block = Fills(3);
    std::vector<BYTE> previous = block.bytes; // would be all skips
    std::vector<BYTE> out(block.bytes.size() + 8192);
    LONG n =
        GetParam().encode(block.bytes.data(), out.data(), previous.data(), false, 3, block.rows, block.width);
    ASSERT_GT(n, 0);
    out.resize(static_cast<size_t>(n));
    std::vector<BYTE> decoded;
    ASSERT_TRUE(Decode(GetParam(), block, out, decoded)); // into a filler, not the previous frame
    EXPECT_TRUE(decoded == block.bytes);
}

// Every prefix of a valid stream, streams of random bits and streams with
// huge lengths decode without leaving the buffer; a damaged stream is the
// movie error.
TEST_P(Codecs, DamagedStreamsStayInsideTheBuffers) {
    const Codec& codec = GetParam();
    auto check = [&](const Block& block, const std::vector<BYTE>& stream) {
        std::vector<BYTE> out;
        ErrClear();
        bool ok = Decode(codec, block, stream, out);
        if (!ok) {
            EXPECT_EQ(ErrGetFamily(), kErrFamilyMovie);
            EXPECT_EQ(ErrGetCode(), 3);
            EXPECT_EQ(ErrGetText(), "Cannot decompress movie image data.");
        }
        return ok;
    };
    int refused = 0;
    for (const BlockCase& c : kBlocks) {
        for (LONG bpp : {1, 3}) {
            Block block = c.make(bpp);
            std::vector<BYTE> stream = Encode(codec, block);
            for (size_t cut = 0; cut < stream.size(); cut += 1 + stream.size() / 50)
                refused += !check(block, std::vector<BYTE>(stream.begin(), stream.begin() + cut));
            // Flipped bits in a valid stream.
            Noise noise(static_cast<uint32_t>(stream.size()));
            for (int k = 0; k < 40 && !stream.empty(); ++k) {
                std::vector<BYTE> damaged = stream;
                damaged[noise.Next() % damaged.size()] ^= static_cast<BYTE>(1u << (noise.Next() % 8));
                check(block, damaged);
            }
        }
    }
    EXPECT_GT(refused, 0) << "truncated streams are refused";
    Noise noise(99);
    for (int k = 0; k < 300; ++k) {
        Block block{noise.Range(1, 3), noise.Range(1, 40), noise.Range(1, 6)};
        check(block, RandomBytes(static_cast<size_t>(noise.Range(1, 200)), 1000 + k));
    }
    // Huge lengths: a fill of 767 pixels, a long skip of 49,089 bytes, a
    // two-dimensional match reaching back before the block, a repeat of a
    // record never made.
    Block tiny{1, 4, 2};
    std::vector<std::vector<BYTE>> hostile;
    auto stream = [](std::function<void(hav::BitWriter&)> write) {
        std::vector<BYTE> out(64);
        hav::BitWriter w(out.data());
        write(w);
        out.resize(static_cast<size_t>(w.Flush()));
        return out;
    };
    if (codec.encode == HVDCFast) {
        hostile.push_back(stream([](hav::BitWriter& w) { w.Put(0, 2), w.Put(7, 8), w.PutLength(767); }));
        hostile.push_back(stream([](hav::BitWriter& w) { w.Put(7, 4), w.Put(63, 6), w.PutLength(767); }));
        hostile.push_back(stream([](hav::BitWriter& w) { w.Put(2, 3), w.Put(0, 6); })); // copy in row 0
    } else {
        hostile.push_back(stream([](hav::BitWriter& w) { w.Put(0, 4), w.Put(7, 8), w.PutLength(767); }));
        hostile.push_back(stream([](hav::BitWriter& w) { w.Put(7, 6), w.Put(63, 6), w.PutLength(767); }));
        hostile.push_back(stream(
            [](hav::BitWriter& w) { w.Put(3, 2), w.Put(1, 8), w.Put(0x600 + 1535, 12), w.PutLength(2); }));
        hostile.push_back(stream([](hav::BitWriter& w) { w.Put(0x200 + 5, 12); }));
        hostile.push_back(stream([](hav::BitWriter& w) { w.Put(2, 5), w.Put(0, 7); }));
    }
    for (const auto& h : hostile)
        EXPECT_FALSE(check(tiny, h));
}

INSTANTIATE_TEST_SUITE_P(Both, Codecs, ::testing::ValuesIn(kCodecs),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// Frozen streams: the bit format.

class FrozenStreams : public ImageTest {};

TEST_F(FrozenStreams, FastHundredEqualBytesIsFourBytes) {
    // 00, the byte 0x41, the length code of 100 (5 zeros, 1100100), then
    // the end token 0111 000000.
    Block block{1, 100, 1, std::vector<BYTE>(100, 0x41)};
    std::vector<BYTE> stream = Encode(kCodecs[0], block);
    EXPECT_EQ(stream, (std::vector<BYTE>{0x10, 0x41, 0x91, 0xc0}));
    std::vector<BYTE> out;
    ASSERT_TRUE(Decode(kCodecs[0], block, stream, out));
    EXPECT_TRUE(out == block.bytes);
}

TEST_F(FrozenStreams, FastFillOfThreeBytePixelsWritesBlueRedGreen) {
    // 00, blue 01, red 03, green 02, the length code of 10 (00 1010), end.
    Block block{3, 10, 1};
    for (int i = 0; i < 10; ++i)
        block.bytes.insert(block.bytes.end(), {1, 2, 3});
    std::vector<BYTE> stream = Encode(kCodecs[0], block);
    EXPECT_EQ(stream, (std::vector<BYTE>{0x00, 0x40, 0xc0, 0x8a, 0x70, 0x00}));
    std::vector<BYTE> out;
    ASSERT_TRUE(Decode(kCodecs[0], block, stream, out));
    EXPECT_TRUE(out == block.bytes);
}

TEST_F(FrozenStreams, BestMixedTokens) {
    // Row 0: a fill of six bytes 0x41 (0000, the byte, the length code of 6
    // 0110), then the literals 1 to 10 (11 and the byte). Row 1 equals row 0:
    // a copy from above of 16 bytes (00010 0001110) saves more than the 2-D
    // match of the same bytes. Then the end token 000111 000000.
    Block block{1, 16, 2};
    std::vector<BYTE> row = {0x41, 0x41, 0x41, 0x41, 0x41, 0x41, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    block.bytes = row;
    block.bytes.insert(block.bytes.end(), row.begin(), row.end());
    const std::vector<BYTE> frozen = {0x04, 0x16, 0xc0, 0x70, 0x2c, 0x0f, 0x04, 0xc1, 0x70,
                                      0x6c, 0x1f, 0x08, 0xc2, 0x70, 0xa1, 0x0e, 0x1c, 0x00};
    EXPECT_EQ(Encode(kCodecs[1], block), frozen);
    std::vector<BYTE> out;
    ASSERT_TRUE(Decode(kCodecs[1], block, frozen, out));
    EXPECT_TRUE(out == block.bytes);
}

TEST_F(FrozenStreams, BestTwoDimensionalMatches) {
    // Row 0 holds 200 bytes whose byte pairs are all different: 200
    // literals. Row 1 is row 0 moved 3 bytes left: a 2-D match of 197 bytes
    // from 3 bytes right of its column one row up (k = 12, f = 3), then its
    // last 3 bytes, which are row 0's first 3: 397 bytes back, coded as 3
    // bytes right two rows up (k = 13, f = 3).
    Block block{1, 200, 2};
    std::vector<BYTE> row;
    for (int i = 0; i < 200; ++i)
        row.push_back(static_cast<BYTE>(7 * i + 13));
    block.bytes = row;
    block.bytes.insert(block.bytes.end(), row.begin() + 3, row.end());
    block.bytes.insert(block.bytes.end(), row.begin(), row.begin() + 3);

    auto literals = [&](hav::BitWriter& w) {
        for (BYTE b : row) {
            w.Put(3, 2);
            w.Put(b, 8);
        }
        w.Put(0x600 + 12 * 64 + 3, 12);
        w.PutLength(197);
    };
    std::vector<BYTE> expected(512);
    hav::BitWriter w(expected.data());
    literals(w);
    w.Put(0x600 + 13 * 64 + 3, 12);
    w.PutLength(3);
    w.Put(7, 6);
    w.Put(0, 6);
    expected.resize(static_cast<size_t>(w.Flush()));
    EXPECT_TRUE(Encode(kCodecs[1], block) == expected);
    std::vector<BYTE> out;
    ASSERT_TRUE(Decode(kCodecs[1], block, expected, out));
    EXPECT_TRUE(out == block.bytes);

    // A repeat of the recorded 197-byte match where 3 bytes are left runs
    // past the block end: refused.
    std::vector<BYTE> damaged(512);
    hav::BitWriter v(damaged.data());
    literals(v);
    v.Put(0x200 + 0, 12);
    damaged.resize(static_cast<size_t>(v.Flush()));
    EXPECT_FALSE(Decode(kCodecs[1], block, damaged, out));
}

TEST_F(FrozenStreams, BestRepeatsARecordedMatch) {
    // A motif, a literal, the motif again (a 2-D match, recorded as 0), a
    // fill, and the motif once more beyond the reach of a 2-D match: the
    // repeat of record 0; then another fill.
    std::vector<BYTE> motif;
    for (int i = 0; i < 40; ++i)
        motif.push_back(static_cast<BYTE>(5 * i + 1));
    Block block{1, 400, 1};
    block.bytes = motif;
    block.bytes.push_back(0xf0);
    block.bytes.insert(block.bytes.end(), motif.begin(), motif.end());
    block.bytes.resize(300, 0x80);
    block.bytes.insert(block.bytes.end(), motif.begin(), motif.end());
    block.bytes.resize(400, 0x90);
    std::vector<BYTE> stream = Encode(kCodecs[1], block);
    ASSERT_GT(stream.size(), 0u);
    // Find the repeat token by walking the tokens of the stream.
    hav::BitReader r(stream.data(), static_cast<LONG>(stream.size()));
    LONG p = 0;
    bool repeated = false;
    while (p < 400) {
        uint32_t v = r.Peek(12);
        if (v >= 0xc00) {
            r.Skip(10);
            p += 1;
        } else if (v >= 0x600) {
            r.Skip(12);
            p += r.GetLength();
        } else if (v >= 0x200) {
            r.Skip(12);
            EXPECT_EQ(v, 0x200u);
            EXPECT_EQ(p, 300);
            repeated = true;
            p += 40;
        } else if (v < 0x100) {
            r.Skip(12);
            p += r.GetLength();
        } else {
            ADD_FAILURE() << "unexpected token " << v << " at " << p;
            break;
        }
    }
    EXPECT_TRUE(repeated);
    std::vector<BYTE> out;
    ASSERT_TRUE(Decode(kCodecs[1], block, stream, out));
    EXPECT_TRUE(out == block.bytes);
}

// Older writers coded a skip of 66, 130, ... bytes with six low bits of 0,
// which reads as the end token: such streams still read as they always did,
// the rest of the block keeping the previous frame.
TEST_F(FrozenStreams, AnEndTokenInsideTheBlockEndsIt) {
    for (const Codec& codec : kCodecs) {
        bool fast = codec.encode == HVDCFast;
        Block block{1, 100, 1};
        block.previous = std::vector<BYTE>(100, 0x33);
        std::vector<BYTE> stream(16);
        hav::BitWriter w(stream.data());
        w.Put(fast ? 1 : 3, fast ? 1 : 2); // a literal
        w.Put(0x99, 8);
        w.Put(0x7, fast ? 4 : 6); // the long-skip prefix with low bits 0
        w.Put(0, 6);
        stream.resize(static_cast<size_t>(w.Flush()));
        std::vector<BYTE> out;
        ASSERT_TRUE(Decode(codec, block, stream, out)) << codec.name;
        std::vector<BYTE> expected(100, 0x33);
        expected[0] = 0x99;
        EXPECT_TRUE(out == expected) << codec.name;
    }
}

TEST_F(FrozenStreams, LengthCode) {
    struct Case {
        LONG n;
        int bits;
    } cases[] = {{2, 2}, {3, 2}, {4, 4}, {7, 4}, {8, 6}, {100, 12}, {255, 14}, {256, 16}, {767, 16}};
    for (const Case& c : cases) {
        std::vector<BYTE> out(8);
        hav::BitWriter w(out.data());
        w.PutLength(c.n);
        EXPECT_EQ(hav::LengthBits(c.n), c.bits) << c.n;
        w.Put(1, 1); // a marker bit right after the code
        w.Flush();
        hav::BitReader r(out.data(), 8);
        EXPECT_EQ(r.GetLength(), c.n);
        EXPECT_EQ(r.Get(1), 1u) << "the code of " << c.n << " takes " << c.bits << " bits";
    }
    // 767: seven zero bits and 511 in nine bits.
    std::vector<BYTE> out(4);
    hav::BitWriter w(out.data());
    w.PutLength(767);
    EXPECT_EQ(w.Flush(), 2);
    EXPECT_EQ(out[0], 0x01);
    EXPECT_EQ(out[1], 0xff);
}

TEST_F(FrozenStreams, PredictionRoundTrip) {
    std::vector<BYTE> pixels = {10, 20, 30, 11, 19, 40, 5, 255, 0};
    std::vector<BYTE> diff(9), back(9);
    HVDCPredict(3, diff.data(), pixels.data());
    EXPECT_EQ(diff, (std::vector<BYTE>{10, 20, 30, 1, 255, 10, 250, 236, 216}));
    HVDCUnpredict(3, back.data(), diff.data());
    EXPECT_EQ(back, pixels);
    HVDCPredict(3, pixels.data(), pixels.data()); // in place
    EXPECT_EQ(pixels, diff);
}

} // namespace
