// FLIC animations.

#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "converter/engine/base/Basic.h"
#include "converter/engine/base/Errors.h"
#include "converter/engine/base/tests/EngineTestSupport.h"
#include "converter/engine/formats/FF_FLC.h"
#include "converter/engine/formats/tests/ImageFileTestSupport.h"

using namespace framemill;
using namespace imgtest;

namespace {

using FlicTest = enginetest::EngineBaseTest;

// Frame n of a test movie: a moving bar on a background that depends on
// nothing, so that most lines change a little between frames.
void MakeFrame(Qimg& image, LONG w, LONG h, LONG n) {
    ImgAlloc(image, w, h, 8);
    // The bar is four pixels wide and moves three to the left per frame, wrapping round the edge:
    // with w 64 it covers x 61 to 63 and 0 in frame 1, and x 58 to 61 in frame 2. Its value 200 +
    // n changes too, while the background stays within 0 to 6. With w of 4 or less the condition
    // holds for every x, so the whole frame has the bar's value.
    for (LONG y = 0; y < h; ++y)
        for (LONG x = 0; x < w; ++x)
            image.Pixels[y * w + x] = static_cast<BYTE>((x + n * 3) % w < 4 ? 200 + n : (x / 8 + y / 8) % 7);
    // Entries are stored blue, green, red. The cast wraps the green: entry 200 gives 400 - 256 =
    // 144, entry 255 gives 510 - 256 = 254.
    for (int i = 0; i < 256; ++i) {
        image.Palette[3 * i] = static_cast<BYTE>(i);
        image.Palette[3 * i + 1] = static_cast<BYTE>(i * 2);
        image.Palette[3 * i + 2] = static_cast<BYTE>(255 - i);
    }
}

std::string WriteMovie(const std::string& name, LONG w, LONG h, LONG frames, double rate = 10) {
    QFlcFile out;
    FLCCreate(out, Scratch(name), rate);
    Qimg image;
    for (LONG n = 1; n <= frames; ++n) {
        MakeFrame(image, w, h, n);
        FLCSave(out, image);
    }
    // The name is taken from the file object, because it can differ from the one asked for: a
    // 320x200 movie requested as c.flc is written as c.fli.
    const std::string written = out.FileName;
    FLCClose(out);
    ImgFree(image);
    return written;
}

// One frame chunk of a written file. The size counts the chunk's own 16-byte header, so adding it
// to the chunk's offset gives the next chunk; the bodies in subs come without their 6-byte
// headers.
struct Chunk {
    DWORD size;
    WORD type;
    std::vector<std::pair<WORD, std::string>> subs; // type and body
};

// Walks the file independently of the reader under test: from the end of the file header it hops
// from chunk to chunk by their sizes, and inside each chunk over as many sub-chunks as its header
// announces. The ring frame is returned like the others, so a movie of n frames gives n + 1
// chunks.
std::vector<Chunk> Chunks(const std::string& bytes) {
    std::vector<Chunk> chunks;
    size_t at = kFlcHeaderBytes;
    while (at + 16 <= bytes.size()) {
        Chunk c;
        // Numbers are little-endian. Each char goes through BYTE first, since a signed char of
        // 0x80 or more would be sign-extended and set all the higher bits of the result.
        c.size = static_cast<DWORD>(static_cast<BYTE>(bytes[at]) | static_cast<BYTE>(bytes[at + 1]) << 8 |
                                    static_cast<BYTE>(bytes[at + 2]) << 16 |
                                    static_cast<BYTE>(bytes[at + 3]) << 24);
        c.type = static_cast<WORD>(static_cast<BYTE>(bytes[at + 4]) | static_cast<BYTE>(bytes[at + 5]) << 8);
        const WORD n =
            static_cast<WORD>(static_cast<BYTE>(bytes[at + 6]) | static_cast<BYTE>(bytes[at + 7]) << 8);
        size_t s = at + 16;
        for (WORD k = 0; k < n; ++k) {
            // Only the low three of the four size bytes are read. The size includes the 6 bytes of
            // size and type, hence the size - 6 for the body.
            const DWORD size =
                static_cast<DWORD>(static_cast<BYTE>(bytes[s]) | static_cast<BYTE>(bytes[s + 1]) << 8 |
                                   static_cast<BYTE>(bytes[s + 2]) << 16);
            const WORD type =
                static_cast<WORD>(static_cast<BYTE>(bytes[s + 4]) | static_cast<BYTE>(bytes[s + 5]) << 8);
            c.subs.push_back({type, bytes.substr(s + 6, size - 6)});
            s += size;
        }
        chunks.push_back(c);
        // A size of 0 would leave the offset where it is and repeat this chunk for ever. The chunk
        // itself has already been added.
        if (c.size == 0)
            break;
        at += c.size;
    }
    return chunks;
}

TEST_F(FlicTest, ThreeFramesGiveFrameCountThreeAndFourChunks) {
    const std::string file = WriteMovie("a.flc", 64, 48, 3);
    EXPECT_EQ(file, Scratch("a.flc"));
    const std::string bytes = Read(file);
    QFlcHeader h;
    FlcHeaderFromBytes(reinterpret_cast<const BYTE*>(bytes.data()), h);
    EXPECT_EQ(h.Magic, kFlcMagic);
    EXPECT_EQ(h.Frames, 3);
    EXPECT_EQ(h.Size, bytes.size());
    // Milliseconds per frame: 1000 / 10.
    EXPECT_EQ(h.Speed, 100u);
    EXPECT_EQ(h.FirstFrame, 128u);
    const auto chunks = Chunks(bytes);
    ASSERT_EQ(chunks.size(), 4u);
    // The header also holds the offset of the second frame, which a looping player jumps to after
    // the ring frame. It must equal the 128 header bytes plus the whole first chunk.
    EXPECT_EQ(h.SecondFrame, 128u + chunks[0].size);
    // The first frame has nothing to build on, so it carries the palette and a complete picture.
    // The second has the same palette and needs a single sub-chunk, the delta.
    EXPECT_EQ(chunks[0].subs[0].first, kFlcColour256);
    EXPECT_EQ(chunks[0].subs[1].first, kFlcByteRun);
    EXPECT_EQ(chunks[1].subs.size(), 1u);
    EXPECT_EQ(chunks[1].subs[0].first, kFlcWordDelta);

    // Read back frame by frame; the ring frame is not a frame of the movie.
    QFlcFile in;
    FLCOpen(in, file);
    EXPECT_EQ(in.FrameCount, 3);
    EXPECT_DOUBLE_EQ(in.FrameRate, 10);
    Qimg image, want;
    for (LONG n = 1; n <= 3; ++n) {
        // Frame number 0 asks for the frame after the one read last.
        FLCLoad(in, image, 0, 2);
        MakeFrame(want, 64, 48, n);
        EXPECT_EQ(Rgb(image), Rgb(want)) << n;
        EXPECT_EQ(in.KeyFrame != 0, n == 1);
    }
    // The ring frame is still in the file at this point, yet reading on must fail. Asking for
    // frame 4 by number fails as well, with a different code.
    EXPECT_EQ(Fails([&] { FLCLoadNext(in, image, false); }), std::make_pair(17, 1));
    EXPECT_EQ(Fails([&] { FLCLoad(in, image, 4, 2); }), std::make_pair(12, 1));
    FLCClose(in);
    ImgFree(image);
    ImgFree(want);
}

// Deltas only lead forwards, so going back from 7 to 5 means starting again at frame 1.
// FramesHandled shows it: it ends at 5, not at a sum of both loads.
TEST_F(FlicTest, LoadingFrameFiveAfterSevenDecodesOneToFive) {
    const std::string file = WriteMovie("b.flc", 40, 30, 8);
    QFlcFile in;
    FLCOpen(in, file);
    Qimg image, want;
    FLCLoad(in, image, 7, 2);
    EXPECT_EQ(in.FramesHandled, 7);
    FLCLoad(in, image, 5, 2);
    EXPECT_EQ(in.FramesHandled, 5);
    MakeFrame(want, 40, 30, 5);
    EXPECT_EQ(Rgb(image), Rgb(want));
    // Flags bit 0 and the frame read last: nothing is read.
    image.Pixels[0] ^= 1;
    // The changed pixel serves as a marker: had the frame been decoded again, it would have been
    // overwritten and the images would be equal.
    FLCLoad(in, image, 5, 1);
    EXPECT_NE(Rgb(image), Rgb(want));
    // The image is no canvas: changing it does not disturb the next delta.
    std::memset(image.Pixels, 0, static_cast<size_t>(image.Size));
    FLCLoad(in, image, 6, 2);
    MakeFrame(want, 40, 30, 6);
    EXPECT_EQ(Rgb(image), Rgb(want));
    FLCClose(in);
    ImgFree(image);
    ImgFree(want);
}

TEST_F(FlicTest, Fli320x200HasA64LevelPaletteAndByteDeltas) {
    const std::string file = WriteMovie("c.flc", 320, 200, 2, 35);
    EXPECT_EQ(file, Scratch("c.fli"));
    const std::string bytes = Read(file);
    QFlcHeader h;
    FlcHeaderFromBytes(reinterpret_cast<const BYTE*>(bytes.data()), h);
    EXPECT_EQ(h.Magic, kFliMagic);
    // FLI counts time in 1/70 second, so 35 frames a second give 70 / 35 = 2.
    EXPECT_EQ(h.Speed, 2u);
    const auto chunks = Chunks(bytes);
    ASSERT_EQ(chunks.size(), 3u);
    ASSERT_EQ(chunks[0].subs[0].first, kFlcColour64);
    // Entry 255 of the palette: red 0, green 254, blue 255, stored / 4.
    const std::string& pal = chunks[0].subs[0].second;
    // The body starts with a two-byte packet count, one skip byte and one colour count, so the
    // triples begin at offset 4. They are stored red, green, blue, the reverse of the order in
    // Palette.
    EXPECT_EQ(static_cast<BYTE>(pal[4 + 3 * 255]), 0);
    EXPECT_EQ(static_cast<BYTE>(pal[4 + 3 * 255 + 1]), 254 / 4);
    EXPECT_EQ(static_cast<BYTE>(pal[4 + 3 * 255 + 2]), 63);
    EXPECT_EQ(chunks[1].subs[0].first, kFlcByteDelta);
    // The rate comes from the magic, whatever the extension says.
    std::rename(file.c_str(), Scratch("renamed.flc").c_str());
    QFlcFile in;
    FLCOpen(in, Scratch("renamed.flc"));
    EXPECT_DOUBLE_EQ(in.FrameRate, 35);
    Qimg image, want;
    FLCLoad(in, image, 2, 2);
    MakeFrame(want, 320, 200, 2);
    // The file keeps six bits per colour value, so the two low bits are lost: 254 is stored as 63
    // and comes back as 252.
    for (int i = 0; i < 256; ++i)
        for (int c = 0; c < 3; ++c)
            want.Palette[3 * i + c] = static_cast<BYTE>(want.Palette[3 * i + c] & ~3);
    EXPECT_EQ(Rgb(image), Rgb(want));
    FLCClose(in);
    ImgFree(image);
    ImgFree(want);
}

TEST_F(FlicTest, IdenticalFramesGiveEmptyDeltasAndNoiseACopy) {
    std::vector<BYTE> a(320 * 200, 3), out;
    EXPECT_EQ(FLCCmpsDiff_(a.data(), a.data(), 320, 200, out), kFlcWordDelta);
    // A word delta with a line count of 0.
    EXPECT_EQ(out, std::vector<BYTE>({0, 0}));
    out.clear();
    EXPECT_EQ(FLICmpsDiff_(a.data(), a.data(), 320, 200, out), kFlcByteDelta);
    // Two 16-bit numbers: the first changed line, here 200 because the search ran through the
    // whole height, and 0 lines.
    EXPECT_EQ(out, std::vector<BYTE>({200, 0, 0, 0}));
    std::vector<BYTE> noise(320 * 200);
    // A fixed seed gives the same noise in every run. The bytes are taken from bit 16 upwards,
    // because the low bits of such a generator repeat after short periods.
    DWORD seed = 12345;
    for (BYTE& b : noise) {
        seed = seed * 1103515245u + 12345u;
        b = static_cast<BYTE>(seed >> 16);
    }
    // Noise has no runs, and it matches the flat frame a almost nowhere, so encoding saves
    // nothing. Each of the encoders must then report a copy and deliver exactly the 64000 raw
    // pixels.
    for (int encoder = 0; encoder < 3; ++encoder) {
        out.clear();
        const WORD type = encoder == 0   ? FLCCmpsRLE_(noise.data(), 320, 200, out)
                          : encoder == 1 ? FLCCmpsDiff_(noise.data(), a.data(), 320, 200, out)
                                         : FLICmpsDiff_(noise.data(), a.data(), 320, 200, out);
        EXPECT_EQ(type, kFlcCopy) << encoder;
        EXPECT_EQ(out, noise);
    }
}

TEST_F(FlicTest, OddWidthsRoundTripWithTheirLastColumn) {
    // Word deltas work on pairs of pixels, so an odd width leaves one column over. Width 1
    // consists of that column alone, and 513 is more than a one-byte skip or count can span.
    for (LONG w : {1, 3, 33, 255, 513}) {
        SCOPED_TRACE(w);
        const LONG h = 5;
        QFlcFile out;
        FLCCreate(out, Scratch("odd.flc"), 25);
        std::vector<Qimg> frames(4);
        for (LONG n = 0; n < 4; ++n) {
            MakeFrame(frames[n], w, h, n);
            // Only the last column changes in frame 2.
            if (n == 2) {
                frames[n].Pixels[0] = frames[1].Pixels[0];
                std::memcpy(frames[n].Pixels, frames[1].Pixels, static_cast<size_t>(w * h));
                // 90 to 94 occur nowhere in MakeFrame's pictures, so every line of the last column
                // really changes.
                for (LONG y = 0; y < h; ++y)
                    frames[n].Pixels[y * w + w - 1] = static_cast<BYTE>(90 + y);
            }
            FLCSave(out, frames[n]);
        }
        FLCClose(out);
        QFlcFile in;
        FLCOpen(in, Scratch("odd.flc"));
        Qimg image;
        for (LONG n = 0; n < 4; ++n) {
            FLCLoad(in, image, 0, 2);
            EXPECT_EQ(Rgb(image), Rgb(frames[n])) << n;
        }
        FLCClose(in);
        ImgFree(image);
        for (Qimg& f : frames)
            ImgFree(f);
    }
}

TEST_F(FlicTest, FramesWithTheirOwnPalettesKeepTheirColours) {
    QFlcFile out;
    FLCCreate(out, Scratch("pal.flc"), 10);
    Qimg a, b;
    MakeFrame(a, 16, 8, 1);
    MakeFrame(b, 16, 8, 1);
    // Same pixels, inverted palette: the frames differ in nothing but their colours.
    for (int i = 0; i < 768; ++i)
        b.Palette[i] = static_cast<BYTE>(255 - b.Palette[i]);
    FLCSave(out, a);
    FLCSave(out, b);
    FLCSave(out, b);
    FLCClose(out);
    const auto chunks = Chunks(Read(Scratch("pal.flc")));
    ASSERT_EQ(chunks.size(), 4u);
    EXPECT_EQ(chunks[1].subs[0].first, kFlcColour256); // changed
    EXPECT_EQ(chunks[2].subs.size(), 1u);              // unchanged
    EXPECT_EQ(chunks[3].subs[0].first, kFlcColour256); // the ring frame goes back to the first
    QFlcFile in;
    FLCOpen(in, Scratch("pal.flc"));
    Qimg image;
    FLCLoad(in, image, 2, 2);
    EXPECT_EQ(Rgb(image), Rgb(b));
    // Frame 2 has the pixels of frame 1, so its new palette is what sets it apart as a key frame.
    // Frame 3 brings no palette and is none.
    EXPECT_NE(in.KeyFrame, 0);
    FLCLoad(in, image, 3, 2);
    EXPECT_EQ(Rgb(image), Rgb(b));
    EXPECT_EQ(in.KeyFrame, 0);
    FLCClose(in);
    ImgFree(image);
    ImgFree(a);
    ImgFree(b);
}

TEST_F(FlicTest, WritingRefusesBadRatesSizesAndTheFrameAfterTheLast) {
    QFlcFile out;
    EXPECT_EQ(Fails([&] { FLCCreate(out, Scratch("r.flc"), 0); }), std::make_pair(12, 1));
    FLCCreate(out, Scratch("r.flc"), 5000); // a speed below 1 ms is written as 1
    Qimg a, b;
    MakeFrame(a, 8, 8, 1);
    MakeFrame(b, 9, 8, 1);
    FLCSave(out, a);
    EXPECT_EQ(Fails([&] { FLCSave(out, b); }), std::make_pair(7, 2));
    // Puts the count at the limit without writing that many frames. It is set back to 1, the
    // number really saved, before FLCClose finishes the file.
    out.FrameCount = kFlcMaxFrames;
    EXPECT_EQ(Fails([&] { FLCSave(out, a); }), std::make_pair(12, 2));
    out.FrameCount = 1;
    FLCClose(out);
    QFlcFile in;
    FLCOpen(in, Scratch("r.flc"));
    EXPECT_EQ(in.Header.Speed, 1u);
    EXPECT_DOUBLE_EQ(in.FrameRate, 1000);
    FLCClose(in);
    ImgFree(a);
    ImgFree(b);
}

// Rows of a 5-wide frame in hexadecimal.
std::string Hex(const std::vector<BYTE>& frame) {
    std::string s;
    char b[4];
    for (size_t i = 0; i < frame.size(); ++i) {
        // A space before every fifth byte but the first, so each group of ten digits is one row.
        if (i && i % 5 == 0)
            s += ' ';
        std::snprintf(b, sizeof b, "%02x", frame[i]);
        s += b;
    }
    return s;
}

TEST_F(FlicTest, FfmpegDecodesOurFilesFrameForFrame) {
    // FLC with word deltas and FLI with byte deltas; ffmpeg counts the ring
    // frame as a frame of its own, the first frame once more.
    for (const auto& [w, h] : {std::pair<LONG, LONG>{320, 240}, {320, 200}}) {
        SCOPED_TRACE(h);
        const std::string file = WriteMovie("f.flc", w, h, 5);
        const std::string probe = Shell("ffprobe -v error -count_frames -show_entries "
                                        "stream=nb_read_frames,width,height -of default=nw=1 " +
                                        file);
        EXPECT_NE(probe.find("width=320"), std::string::npos) << probe;
        EXPECT_NE(probe.find("nb_read_frames=6"), std::string::npos) << probe;
        const std::string decoded =
            formatstest::RunTool("ffmpeg -v error -i " + file + " -f rawvideo -pix_fmt rgb24 -");
        // Three bytes per pixel and no padding, so frame n starts at (n - 1) * frameBytes.
        const size_t frameBytes = static_cast<size_t>(w) * h * 3;
        ASSERT_EQ(decoded.size(), 6 * frameBytes);
        Qimg want;
        for (LONG n = 1; n <= 6; ++n) {
            MakeFrame(want, w, h, n == 6 ? 1 : n);
            std::string rgb = Rgb(want);
            if (h == 200) // 64-level palette, which ffmpeg widens by repeating bits
                for (char& c : rgb) {
                    // The six bits are moved up and their top two repeated below: 254 becomes
                    // level 63 and then 255, 144 becomes level 36 and then 146.
                    const int level = static_cast<BYTE>(c) >> 2;
                    c = static_cast<char>((level << 2) | (level >> 4));
                }
            // Compared in place, so that a failure prints the frame number and not hundreds of
            // thousands of bytes.
            EXPECT_TRUE(decoded.compare((n - 1) * frameBytes, frameBytes, rgb) == 0) << n;
        }
        ImgFree(want);
    }
}

// Takes plain ints, so negative packet counts can be written as bytes: 0xFE is -2, 0xFB is -5.
std::vector<BYTE> Bytes(std::initializer_list<int> list) {
    std::vector<BYTE> v;
    for (int b : list)
        v.push_back(static_cast<BYTE>(b));
    return v;
}

TEST_F(FlicTest, DecodersOfHandMadeChunks) {
    BYTE palette[768] = {};
    // Two packets: colours 0..1, then skip 3 and colour 5.
    auto p = Bytes({2, 0, 0, 2, 10, 20, 30, 1, 2, 3, 3, 1, 7, 8, 9});
    // The skip counts from the colour after the last one set: 2 + 3 = 5. The file's red, green,
    // blue 10, 20, 30 is stored in reverse, which puts 30 at index 0.
    FLCGetPal_(kFlcColour256, p.data(), static_cast<LONG>(p.size()), palette);
    EXPECT_EQ(palette[0], 30);
    EXPECT_EQ(palette[5], 1);
    EXPECT_EQ(palette[15], 9);
    EXPECT_EQ(palette[17], 7);
    // 64 levels: each value times 4; a count of 0 is 256 colours (only 1 here).
    auto p64 = Bytes({1, 0, 0, 0, 63, 1, 2});
    FLCGetPal_(kFlcColour64, p64.data(), static_cast<LONG>(p64.size()), palette);
    EXPECT_EQ(palette[2], 252);
    EXPECT_EQ(palette[0], 8);

    // Word delta on a 5-wide frame: skip 1 line, set the last pixel of line
    // 1, one packet of a repeated word, then a packet of two literal words.
    std::vector<BYTE> frame(5 * 3, 0);
    auto wd = Bytes({2, 0, 0xFF, 0xFF, 0x63, 0x80, 1, 0, 0, 0xFE, 4, 5, 1, 0, 1, 2, 9, 9});
    // 0xFFFF is -1, one line skipped; 0x8063 sets the last pixel to 0x63. Count -2 repeats the
    // word 4 5 twice. The final packet skips one column and announces two words, but the data ends
    // after 9 9, so columns 3 and 4 stay 0.
    FLCunCmps_(kFlcWordDelta, wd.data(), static_cast<LONG>(wd.size()), frame.data(), 5, 3);
    EXPECT_EQ(Hex(frame), "0000000000 0405040563 0009090000");
    // Byte run whose packet counts are 0: the width decides.
    auto br = Bytes({0, 3, 7, 0xFE, 1, 2, 0, 0xFB, 1, 2, 3, 4, 5, 0, 5, 6});
    FLCunCmps_(kFlcByteRun, br.data(), static_cast<LONG>(br.size()), frame.data(), 5, 3);
    EXPECT_EQ(Hex(frame), "0707070102 0102030405 0606060606");
    // Byte delta: first line 1, one line, skip 2 and copy 2, then a run
    // reaching past the line end, which stops there.
    auto bd = Bytes({1, 0, 1, 0, 2, 2, 2, 8, 9, 0, 0xF0, 4});
    FLCunCmps_(kFlcByteDelta, bd.data(), static_cast<LONG>(bd.size()), frame.data(), 5, 3);
    EXPECT_EQ(Hex(frame), "0707070102 0102080904 0606060606");
}

} // namespace
