// HAV movie files: frames and sound read back exactly, key frames and random
// access, index pages, palettes, prediction, and damaged files refused.

#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "converter/engine/base/Basic.h"
#include "converter/engine/base/Errors.h"
#include "converter/engine/formats/FFStill.h"
#include "converter/engine/formats/FF_HAV.h"
#include "converter/engine/formats/UniFile.h"
#include "converter/engine/formats/tests/FormatsTestSupport.h"

using namespace framemill;
using formatstest::MakePattern;

namespace {

// Builds small movies from a frame number, writes them through the HAV calls into dir_, and
// compares what is read back with the same picture generated again, so no reference files are
// needed. Codec and key interval are settings outside any one file: the fixture keeps and restores
// them, and a test that needs particular values sets them before it writes. Where a test must
// steer the compression it fills its pixels by hand. Other tests read or patch the written bytes
// at fixed offsets, which ties them to the on-disk layout.
class HavFileTest : public formatstest::FormatsTest {
protected:
    // Passing -1 and kUnsetMark asks for the current settings without changing them.
    void SetUp() override {
        FormatsTest::SetUp();
        codec_ = HAVCodec(-1);
        interval_ = HAVKeyInterval(kUnsetMark);
    }
    // The settings outlive the test, so without this a later test that relies on the defaults
    // would inherit the values set here.
    void TearDown() override {
        HAVCodec(codec_);
        HAVKeyInterval(interval_);
        FormatsTest::TearDown();
    }

    // A moving picture: frame i shifts the pattern by i and changes a few
    // rows, so that delta frames have both skips and changes.
    static void Frame(Qimg& image, LONG width, LONG height, LONG bits, int i) {
        // The base pattern is the same for every i. Frame-to-frame differences come from the rows
        // rewritten below: with height 10, i = 0 rewrites rows 0 and 5, i = 1 rows 4 and 9, so two
        // groups of rows differ between neighbours and the rest can be skipped.
        MakePattern(image, width, height, bits, 0);
        const LONG row = width * image.BytesPerPixel;
        for (LONG y = 0; y < height; ++y)
            if ((y + i) % 5 == 0)
                for (LONG x = 0; x < row; ++x)
                    image.Pixels[y * row + x] = static_cast<BYTE>(x * 3 + i * 17 + y);
        // The integer division holds the palette steady for ten frames: i = 0 to 9 give 0, i = 10
        // gives 1. The palette tests count on this.
        if (bits == 8)
            image.Palette[0] = static_cast<BYTE>(i / 10);
    }

    // Frame index i becomes frame number i + 1 in the file, which is why readers compare number n
    // with Frame(n - 1).
    std::string Write(const std::string& name, LONG frames, LONG width, LONG height, LONG bits) {
        QHavFile file;
        HAVCreate(file, dir_ + name, 25.0);
        for (int i = 0; i < frames; ++i) {
            Qimg image;
            Frame(image, width, height, bits, i);
            HAVImgSave(file, image);
            ImgFree(image);
        }
        HAVClose(file);
        return dir_ + name;
    }

    LONG codec_ = 1;
    LONG interval_ = 25;
};

// The size check comes first, so memcmp runs only on pictures of equal shape, and the smaller Size
// keeps it inside both buffers. The 768 palette bytes are 256 entries of 3 and count for 8-bit
// pictures alone.
bool Same(const Qimg& a, const Qimg& b) {
    return a.Width == b.Width && a.Height == b.Height && a.BitsPerPixel == b.BitsPerPixel &&
           std::memcmp(a.Pixels, b.Pixels, static_cast<size_t>(a.Size < b.Size ? a.Size : b.Size)) == 0 &&
           (a.BitsPerPixel != 8 || std::memcmp(a.Palette, b.Palette, 768) == 0);
}

TEST_F(HavFileTest, HeaderBytesArePinned) {
    QHavHeader h;
    h.Signature = 0x1A564148;
    h.HeaderSize = 64;
    h.Version = 97;
    h.Width = 320;
    h.FrameRate = 25.0;
    h.AudioFlags = 7;
    h.FirstAudio = 0x01020304;
    BYTE b[64];
    HAVHeaderToBytes(h, b);
    // Stored little-endian, 0x1A564148 gives the bytes 48 41 56 1A, which are "HAV" and 1A.
    EXPECT_EQ(0, std::memcmp(b, "HAV\x1a", 4));
    EXPECT_EQ(GetLE32(b + 12), 320u);
    // 25.0 as a little-endian double.
    const BYTE rate[8] = {0, 0, 0, 0, 0, 0, 0x39, 0x40};
    // Offset 36 is not a multiple of 8, so the double sits unaligned in the file. A struct with
    // natural alignment would put it elsewhere, hence the conversion field by field.
    EXPECT_EQ(0, std::memcmp(b + 36, rate, 8));
    EXPECT_EQ(b[44], 7);
    EXPECT_EQ(GetLE32(b + 52), 0x01020304u);
    QHavHeader back;
    HAVHeaderFromBytes(b, back);
    EXPECT_EQ(back.Width, 320);
    EXPECT_DOUBLE_EQ(back.FrameRate, 25.0);
    EXPECT_EQ(back.FirstAudio, 0x01020304u);
}

TEST_F(HavFileTest, EveryFrameReadsBackForBothCodecsAndDepths) {
    struct Case {
        LONG codec;
        LONG bits;
        LONG interval;
    };
    const Case cases[] = {{kHavCodecFast, 24, 25}, {kHavCodecBest, 24, 25}, {kHavCodecFast, 16, 0},
                          {kHavCodecBest, 16, 1},  {kHavCodecFast, 8, 4},   {kHavCodecBest, 8, 25}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.codec) + " " + std::to_string(c.bits) + " " +
                     std::to_string(c.interval));
        HAVCodec(c.codec);
        HAVKeyInterval(c.interval);
        // Twelve frames reach i = 10, where the 8-bit palette changes. With intervals 4 and 25
        // that is not a key frame, so a palette arriving with a delta frame is covered. The width
        // of 33 gives rows of odd length at 8 and 24 bits.
        const std::string name = Write("m.hav", 12, 33, 10, c.bits);
        QHavFile file;
        HAVOpen(file, name);
        EXPECT_EQ(file.Header.FrameCount, 12);
        Qimg image, expected;
        for (int i = 0; i < 12; ++i) {
            // Frame number 0 asks for the next frame, so this loop reads in sequence and each
            // delta builds on the picture before it.
            HAVImgLoad(file, image, 0, 2);
            Frame(expected, 33, 10, c.bits, i);
            EXPECT_TRUE(Same(image, expected)) << "frame " << i + 1;
            // Interval 0 makes the first frame the sole key frame, 1 makes every frame one, and 4
            // gives i = 0, 4 and 8.
            EXPECT_EQ(file.KeyFrame != 0, c.interval > 0 ? i % c.interval == 0 : i == 0) << i;
        }
        HAVClose(file);
        ImgFree(image);
        ImgFree(expected);
    }
}

TEST_F(HavFileTest, RandomAccessDecodesFromTheNearestKeyFrame) {
    HAVKeyInterval(25);
    const std::string name = Write("k.hav", 40, 16, 8, 24);
    QUniInfo info;
    ASSERT_TRUE(UniInfo(name, info, true, false));
    EXPECT_EQ(info.Kind, kUniMovie);
    EXPECT_EQ(info.Image.FrameCount, 40);
    EXPECT_EQ(info.Image.CompressionName, "FAST");
    QHavFile file;
    HAVOpen(file, name);
    // With an interval of 25 the key frames of this movie are 1 and 26. The last argument is the
    // direction: back from 31 gives 26, and forward from 2 gives 26 as well.
    EXPECT_EQ(HAVNearestKeyFrame(file, 31, -1), 26);
    EXPECT_EQ(HAVNearestKeyFrame(file, 2, 1), 26);
    Qimg image, expected;
    HAVImgLoad(file, image, 30, 2);
    // Frames 26 to 30 were decoded: the next one is 31.
    EXPECT_EQ(file.NextFrame, 30);
    Frame(expected, 16, 8, 24, 29);
    EXPECT_TRUE(Same(image, expected));
    // Backwards, one frame at a time.
    for (int n = 29; n >= 24; --n) {
        // Going back cannot build on the picture just decoded. Frames 29 to 26 start again from
        // key frame 26, while 25 and 24 lie before it and have to be decoded from frame 1.
        HAVImgLoad(file, image, n, 2);
        Frame(expected, 16, 8, 24, n - 1);
        EXPECT_TRUE(Same(image, expected)) << n;
    }
    // After the position is set the next frame is right too.
    HAVSetPos(file, 33);
    HAVImgLoad(file, image, 0, 2);
    Frame(expected, 16, 8, 24, 32);
    EXPECT_TRUE(Same(image, expected));
    HAVClose(file);
    ImgFree(image);
    ImgFree(expected);
}

TEST_F(HavFileTest, The257thFrameStartsIndexPageOne) {
    HAVKeyInterval(50);
    const std::string name = Write("p.hav", 260, 4, 4, 8);
    const std::string bytes = enginetest::ReadFile(name);
    const BYTE* b = reinterpret_cast<const BYTE*>(bytes.data());
    // The table of page offsets follows the 64-byte header, 4 bytes a page. Page 0 begins at 1088,
    // which leaves 1024 bytes, or 256 pages; a page takes 3072 bytes, 12 for each of its 256
    // frames.
    const DWORD page1 = GetLE32(b + 64 + 4);
    EXPECT_EQ(GetLE32(b + 64), 1088u);
    ASSERT_GT(page1, 1088u + 3072u);
    // Frame 257's chunk follows page 1, which was placed where the file
    // ended.
    EXPECT_EQ(GetLE32(b + page1), page1 + 3072u);
    EXPECT_EQ(GetLE32(b + 64 + 8), 0u);
    QHavFile file;
    HAVOpen(file, name);
    Qimg image, expected;
    // The order forces page changes both ways. Frame 258 decodes from key frame 251, so it starts
    // in page 0 and ends in page 1; 256 followed by 257 steps over the boundary.
    for (int n : {258, 3, 260, 256, 257}) {
        HAVImgLoad(file, image, n, 2);
        Frame(expected, 4, 4, 8, n - 1);
        EXPECT_TRUE(Same(image, expected)) << n;
    }
    HAVClose(file);
    ImgFree(image);
    ImgFree(expected);
}

TEST_F(HavFileTest, PalettesAreStoredWhenTheyChangeAndFoundForRandomAccess) {
    HAVKeyInterval(25);
    const std::string name = Write("pal.hav", 45, 8, 4, 8);
    QHavFile file;
    HAVOpen(file, name);
    int withPalette = 0;
    for (LONG i = 0; i < 45; ++i) {
        // Brings the index page holding this frame into file.Page, so the entry must be read after
        // the call. Bit 0 of its Flags marks a frame stored with a palette.
        HAVUpdateVP_(file, i + 1);
        withPalette += file.Page[i % 256].Flags & 1;
    }
    // The palette changes at frames 1, 11, 21, 31 and 41.
    EXPECT_EQ(withPalette, 5);
    Qimg image, expected;
    // Decoding starts at key frame 26, which has no palette of its own because the last change was
    // at 21. Frame 40 needs the one stored with frame 31, value 39 / 10 = 3.
    HAVImgLoad(file, image, 40, 2);
    Frame(expected, 8, 4, 8, 39);
    EXPECT_TRUE(Same(image, expected));
    HAVClose(file);
    ImgFree(image);
    ImgFree(expected);
}

TEST_F(HavFileTest, BestOn24BitsKeepsPredictionOnlyWhenItCodesSmaller) {
    HAVCodec(kHavCodecBest);
    // A smooth gradient gains from differencing; noise does not.
    struct Case {
        bool smooth;
        LONG flags;
        const char* name;
    };
    for (const Case c : {Case{true, 2, "BEST-P"}, Case{false, 0, "BEST"}}) {
        SCOPED_TRACE(c.name);
        QHavFile file;
        HAVCreate(file, dir_ + "b.hav", 25);
        Qimg image;
        ImgAlloc(image, 64, 16, 24);
        unsigned state = 1;
        for (LONG i = 0; i < image.Size; ++i) {
            // The arithmetic is unsigned so that it wraps by definition. The noise is taken from
            // bit 16 up because the low bits of such a generator repeat after short periods.
            state = state * 1103515245u + 12345u;
            // Neighbouring pixels differ by 3 in each channel along a row of 64, so differences
            // are nearly constant, apart from the wrap at 256 and the jump at the row's end.
            image.Pixels[i] = c.smooth ? static_cast<BYTE>((i / 3) % 64 * 3 + (i % 3) * 40)
                                       : static_cast<BYTE>(state >> 16);
        }
        HAVImgSave(file, image);
        HAVImgSave(file, image);
        HAVClose(file);
        QffInfo info;
        FFInfo(dir_ + "b.hav", kUnsetMark, info);
        EXPECT_EQ(info.Image.CompressionName, c.name);
        QHavFile in;
        HAVOpen(in, dir_ + "b.hav");
        EXPECT_EQ(in.Header.CodecFlags, c.flags);
        Qimg back;
        HAVImgLoad(in, back, 2, 2);
        EXPECT_TRUE(Same(back, image));
        HAVClose(in);
        ImgFree(image);
        ImgFree(back);
    }
}

TEST_F(HavFileTest, RawBlocksWithPredictionKeepTheFramesAfterThem) {
    // A smooth first frame turns prediction on; the noise of the second
    // cannot be compressed and is stored raw; the third differs from the
    // second in one row and is coded against it.
    HAVCodec(kHavCodecBest);
    // With no key frames after the first, the second and third frames have to depend on their
    // predecessors.
    HAVKeyInterval(0);
    std::vector<Qimg> frames(3);
    ImgAlloc(frames[0], 64, 16, 24);
    for (LONG i = 0; i < frames[0].Size; ++i)
        frames[0].Pixels[i] = static_cast<BYTE>((i / 3) % 64 * 3 + (i % 3) * 40);
    ImgAlloc(frames[1], 64, 16, 24);
    unsigned state = 7;
    for (LONG i = 0; i < frames[1].Size; ++i) {
        state = state * 1103515245u + 12345u;
        frames[1].Pixels[i] = static_cast<BYTE>(state >> 16);
    }
    ImgCopy(frames[1], frames[2]);
    // Row 5 starts at byte 5 * 192 = 960 and is overwritten whole; the other fifteen rows stay
    // equal to the second frame.
    std::memset(frames[2].Pixels + 5 * 64 * 3, 9, 64 * 3);
    QHavFile file;
    HAVCreate(file, dir_ + "raw.hav", 25);
    for (Qimg& f : frames)
        HAVImgSave(file, f);
    HAVClose(file);

    QHavFile in;
    HAVOpen(in, dir_ + "raw.hav");
    EXPECT_EQ(in.Header.CodecFlags, 2);
    // Loads the index page for the offset below without moving the read position: the loop that
    // follows still starts with frame 1.
    HAVUpdateVP_(in, 2);
    const std::string bytes = enginetest::ReadFile(dir_ + "raw.hav");
    const BYTE* chunk = reinterpret_cast<const BYTE*>(bytes.data()) + in.Page[1].Offset;
    // The chunk header and the section header take 16 bytes each; the field tested is 16 bytes
    // into the first block's header, and 0 there means the block is not compressed.
    EXPECT_EQ(GetLE32(chunk + 16 + 16 + 16), 0u) << "the second frame is stored raw";
    Qimg back;
    for (LONG n = 1; n <= 3; ++n) {
        HAVImgLoad(in, back, 0, 2);
        EXPECT_TRUE(Same(back, frames[n - 1])) << n;
    }
    HAVClose(in);
    ImgFree(back);
    for (Qimg& f : frames)
        ImgFree(f);
}

TEST_F(HavFileTest, SoundReadsBackSampleExactAcrossChunks) {
    QHavFile file;
    HAVCreate(file, dir_ + "s.hav", 25);
    // Sound before the first frame must survive the frame's header.
    WAVEFORMATEX format;
    WaveMakeFormat(format, 22050, 2, 16);
    std::vector<BYTE> all;
    for (int chunk = 0; chunk < 3; ++chunk) {
        Qsnd sound;
        SndMakeSilence(sound, 1000, format);
        for (LONG i = 0; i < 4000; ++i)
            sound.Data[i] = static_cast<BYTE>(i * 7 + chunk * 3);
        // A sample frame is 2 channels of 2 bytes, so 1000 of them fill 4000 bytes. The copy in
        // all is the reference, in which sample n starts at byte 4n.
        all.insert(all.end(), sound.Data, sound.Data + 4000);
        HAVSndSave(file, sound);
        SndFree(sound);
        if (chunk == 0) {
            Qimg image;
            Frame(image, 10, 6, 24, 0);
            HAVImgSave(file, image);
            ImgFree(image);
        }
    }
    HAVClose(file);

    QffInfo info;
    FFInfo(dir_ + "s.hav", kUnsetMark, info);
    EXPECT_EQ(info.Sound.SampleCount, 3000);
    EXPECT_EQ(info.Sound.PcmFormat.nChannels, 2);
    EXPECT_EQ(info.Sound.PcmFormat.wBitsPerSample, 16);
    EXPECT_EQ(info.Image.FrameCount, 1);

    QHavFile in;
    HAVOpen(in, dir_ + "s.hav");
    Qsnd sound;
    // 1500 samples cross from the first 1000-sample chunk into the second, and the next read goes
    // on from the middle of that one.
    HAVSndLoad(in, sound, 0, 1, 1500);
    // An assertion that stops the test, because the comparison after it would read past a shorter
    // buffer.
    ASSERT_EQ(sound.Samples, 1500);
    EXPECT_EQ(0, std::memcmp(sound.Data, all.data(), 6000));
    HAVSndLoad(in, sound, 1500, 1, 2000);
    ASSERT_EQ(sound.Samples, 1500) << "only 1500 frames are left";
    EXPECT_EQ(0, std::memcmp(sound.Data, all.data() + 6000, 6000));
    HAVSndSeek(in, 2500);
    // The third chunk starts at sample 2000, so 2500 is 500 samples into it. AudioPos counts bytes
    // within the chunk, here 2000.
    EXPECT_EQ(in.AudioPos, 500 * 4);
    HAVSndLoad(in, sound, 2200, 0, 10);
    ASSERT_EQ(sound.Samples, 10);
    EXPECT_EQ(0, std::memcmp(sound.Data, all.data() + 2200 * 4, 40));
    HAVSndLoad(in, sound, 3000, 0, 10);
    EXPECT_EQ(sound.Samples, 0);
    Qimg image, expected;
    HAVImgLoad(in, image, 1, 2);
    Frame(expected, 10, 6, 24, 0);
    EXPECT_TRUE(Same(image, expected));
    HAVClose(in);
    SndFree(sound);
    ImgFree(image);
    ImgFree(expected);
}

TEST_F(HavFileTest, SettingsAskAndSet) {
    HAVCodec(kHavCodecBest);
    EXPECT_EQ(HAVCodec(5), kHavCodecBest);
    EXPECT_EQ(HAVCodec(1), kHavCodecFast);
    HAVKeyInterval(10);
    EXPECT_EQ(HAVKeyInterval(kUnsetMark), 10);
    // The answer is the interval in force after the call, not the earlier one: -4 following 10 is
    // raised to 0 and reported as 0.
    EXPECT_EQ(HAVKeyInterval(-4), 0);
}

TEST_F(HavFileTest, The65537thFrameIsRefused) {
    HAVKeyInterval(0);
    QHavFile file;
    HAVCreate(file, dir_ + "many.hav", 25);
    Qimg image;
    MakePattern(image, 4, 4, 8, 0);
    for (LONG i = 0; i < kHavMaxFrames; ++i)
        HAVImgSave(file, image);
    // Must come right before the save that is expected to fail, so that its error is kept for the
    // check below and the test goes on.
    MonCatchNext();
    HAVImgSave(file, image);
    EXPECT_EQ(ErrGetFamily(), kErrFamilyHav);
    ErrClear();
    // The refusal must not spoil what was already written: the file is closed normally and
    // reopened with its full frame count.
    HAVClose(file);
    QHavFile in;
    HAVOpen(in, dir_ + "many.hav");
    EXPECT_EQ(in.Header.FrameCount, kHavMaxFrames);
    Qimg back;
    HAVImgLoad(in, back, 1, 2);
    HAVImgLoad(in, back, 2, 2);
    EXPECT_TRUE(Same(back, image));
    HAVClose(in);
    ImgFree(image);
    ImgFree(back);
}

TEST_F(HavFileTest, DamagedFilesAreRefused) {
    HAVKeyInterval(3);
    HAVCodec(kHavCodecBest);
    const std::string good = Write("good.hav", 6, 20, 8, 24);
    {
        QHavFile file;
        HAVCreate(file, dir_ + "snd.hav", 25);
        Qsnd sound;
        SndMakeSilence(sound, 100, SndDefaultFormat());
        HAVSndSave(file, sound);
        // Two chunks are needed so that there is a link between them for the chain variants to
        // damage.
        HAVSndSave(file, sound);
        SndFree(sound);
        HAVClose(file);
    }
    const std::string original = enginetest::ReadFile(good);
    const std::string sound = enginetest::ReadFile(dir_ + "snd.hav");
    auto put32 = [](std::string& s, size_t at, DWORD v) {
        // A position beyond the end leaves the bytes unpatched. The variant would then be an
        // intact file, and the check that an error occurred would fail.
        if (at + 4 <= s.size())
            PutLE32(reinterpret_cast<BYTE*>(&s[at]), v);
    };
    // The first entry of page 0, at 1088, begins with the file offset of frame 1's chunk; the
    // block variants count from there.
    const DWORD chunk0 = GetLE32(reinterpret_cast<const BYTE*>(original.data()) + 1088);
    struct Variant {
        const char* what;
        std::string bytes;
        const char* error;
    };
    std::vector<Variant> variants;
    // Takes its bytes by value, so s can be reset to the undamaged file and patched again for the
    // next variant. A null error means that any error will do.
    auto add = [&](const char* what, std::string bytes, const char* error = nullptr) {
        variants.push_back(Variant{what, std::move(bytes), error});
    };
    add("cut in the header", original.substr(0, 30));
    add("cut in page 0", original.substr(0, 2000));
    add("cut in the last frame", original.substr(0, original.size() - 50));
    std::string s = original;
    s[0] = 'X';
    add("no signature", s, "Invalid movie format.");
    s = original;
    put32(s, 8, 96);
    add("other version", s, "Movie format not supported.");
    s = original;
    put32(s, 12, 100000);
    add("huge width", s);
    s = original;
    put32(s, 20, 4);
    add("four bytes a pixel", s);
    s = original;
    put32(s, 28, 300);
    // Six frames fill part of page 0, and 300 would also need page 1, whose table entry is 0.
    add("more frames than indexed", s);
    s = original;
    put32(s, 1088, 0x7fffffff);
    add("chunk offset beyond the end", s);
    s = original;
    put32(s, 1088 + 4, 1 << 30);
    add("huge read size", s);
    s = original;
    put32(s, chunk0 + 8, 1000);
    add("many sections", s);
    s = original;
    put32(s, chunk0 + 16 + 8, 5000);
    add("many blocks", s);
    s = original;
    put32(s, chunk0 + 16 + 16 + 8, 0x7ffffff0);
    add("block larger than the chunk", s);
    s = original;
    put32(s, chunk0 + 16 + 16 + 12, 9);
    // The frame has 8 rows, so 9 is the smallest count that does not fit.
    add("block with more rows than the frame", s);
    s = original;
    for (size_t i = chunk0 + 16 + 36; i < chunk0 + 16 + 36 + 40 && i < s.size(); ++i)
        s[i] = static_cast<char>(0xff);
    add("damaged codec stream", s);
    s = original;
    put32(s, 64, 0);
    add("no page 0", s);
    s = sound;
    put32(s, 52, 0x7ffffff0);
    add("sound chain beyond the end", s);
    s = sound;
    // The first sound chunk lies right after page 0, at 1088 + 3072 = 4160. Its link at offset 8
    // now points to itself, so a reader that just follows links would never finish.
    put32(s, 4160 + 8, 4160);
    add("sound chain in a loop", s);
    s = sound;
    put32(s, 4160 + 12, 0x40000000);
    add("sound chunk of huge length", s);

    for (const Variant& v : variants) {
        SCOPED_TRACE(v.what);
        enginetest::WriteFile(dir_ + "bad.hav", v.bytes);
        MonitoredCatch("HavFileTest.read", [&] {
            QHavFile file;
            HAVOpen(file, dir_ + "bad.hav");
            try {
                Qimg image;
                for (LONG n = 1; n <= file.Header.FrameCount; ++n)
                    HAVImgLoad(file, image, n, 2);
                Qsnd snd;
                HAVSndLoad(file, snd, 0, 0, 1000000);
                // Sample 150 lies in the second chunk of 100, so this read has to follow the link
                // even if the first read did not fail.
                HAVSndLoad(file, snd, 150, 0, 1000000);
                SndFree(snd);
                ImgFree(image);
            } catch (...) {
                // Closes the file before passing the error on to MonitoredCatch; otherwise the
                // file would stay open and the FCount check would fail. HAVOpen is outside the
                // try, so when it fails it has to release the file itself.
                HAVClose(file);
                throw;
            }
            HAVClose(file);
        });
        EXPECT_FALSE(ErrNone());
        if (v.error) {
            EXPECT_EQ(ErrGetText(), v.error);
        }
        ErrClear();
        EXPECT_EQ(FCount(), 0);
    }
}

} // namespace
