// GIF reading, on files made by a small writer of the test's own and by
// ImageMagick.

#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "converter/engine/base/Basic.h"
#include "converter/engine/base/Errors.h"
#include "converter/engine/base/tests/EngineTestSupport.h"
#include "converter/engine/formats/FF_GIF.h"
#include "converter/engine/formats/tests/ImageFileTestSupport.h"

using namespace framemill;
using namespace imgtest;

namespace {

// A frame of the test writer.
struct GifFrame {
    LONG left = 0, top = 0, width = 0, height = 0;
    std::vector<BYTE> pixels; // rows top to bottom
    // Goes into bits 2 to 4 of the control extension's flag byte.
    LONG disposal = 0;
    bool transparentFlag = false;
    BYTE transparent = 0;
    // In hundredths of a second.
    WORD delay = 0;
    // When false, no control extension is written, and disposal, delay and transparency are left
    // out with it.
    bool control = true;
    bool interlaced = false;
    // WriteGif pads a shorter table with zeros to 256 colours.
    std::vector<BYTE> localTable; // red, green, blue; empty for none
    std::string commentBefore;
    bool clearEveryCode = false; // a valid but badly compressed stream
};

// LZW with 8-bit codes: every pixel a literal code, a clear code before the
// table would make the codes wider.
std::vector<BYTE> Lzw(const std::vector<BYTE>& pixels, bool clearEveryCode) {
    std::vector<BYTE> out;
    DWORD acc = 0;
    int bits = 0;
    // Codes are packed from the lowest bit up. At most 7 bits are waiting when the next 9 arrive,
    // so the accumulator never holds more than 16.
    auto put = [&](DWORD code) {
        acc |= code << bits;
        bits += 9;
        while (bits >= 8) {
            out.push_back(static_cast<BYTE>(acc));
            acc >>= 8;
            bits -= 8;
        }
    };
    put(256);
    int sinceClear = 0;
    for (BYTE p : pixels) {
        // After a clear, each code but the first adds a table entry, starting at 258. 250 codes
        // reach entry 506, below the 512 at which codes would grow to 10 bits. Clearing before
        // every pixel costs 18 bits per pixel.
        if (sinceClear == 250 || (clearEveryCode && sinceClear == 1)) {
            put(256);
            sinceClear = 0;
        }
        put(p);
        ++sinceClear;
    }
    // The end code; the bits still waiting then go out in a last byte filled up with zeros.
    put(257);
    if (bits)
        out.push_back(static_cast<BYTE>(acc));
    return out;
}

// Low byte first, as GIF stores its numbers.
void Put16(std::string& s, int v) {
    s += static_cast<char>(v & 0xFF);
    s += static_cast<char>(v >> 8);
}

void SubBlocks(std::string& s, const std::vector<BYTE>& data) {
    // Each block starts with its length in one byte, hence the limit of 255. Empty data leaves
    // just the closing zero.
    for (size_t i = 0; i < data.size(); i += 255) {
        const size_t n = std::min<size_t>(255, data.size() - i);
        s += static_cast<char>(n);
        s.append(reinterpret_cast<const char*>(data.data() + i), n);
    }
    // A char and not a string literal: appending "\0" as a C string would add nothing.
    s += '\0';
}

// The rows of a window in interlaced order.
std::vector<BYTE> Interlace(const std::vector<BYTE>& rows, LONG w, LONG h) {
    std::vector<BYTE> out;
    for (int pass = 0; pass < 4; ++pass) {
        // Every 8th row from 0, every 8th from 4, every 4th from 2, then the odd rows. Nine rows
        // come out as 0, 8, 4, 2, 6, 1, 3, 5, 7.
        const int start[] = {0, 4, 2, 1}, step[] = {8, 8, 4, 2};
        for (LONG y = start[pass]; y < h; y += step[pass])
            out.insert(out.end(), rows.begin() + y * w, rows.begin() + (y + 1) * w);
    }
    return out;
}

// A global table of 256 colours: entry i is (i, 255 - i, i / 2).
std::string WriteGif(LONG w, LONG h, const std::vector<GifFrame>& frames, int background = 0) {
    std::string s = "GIF89a";
    Put16(s, w);
    Put16(s, h);
    // 0x80 announces the global table, and the low three bits, 7, give its size as 2 to the power
    // 7 + 1 = 256 colours.
    s += static_cast<char>(0xF7);
    s += static_cast<char>(background);
    s += '\0';
    for (int i = 0; i < 256; ++i) {
        s += static_cast<char>(i);
        s += static_cast<char>(255 - i);
        s += static_cast<char>(i / 2);
    }
    for (const GifFrame& f : frames) {
        if (!f.commentBefore.empty()) {
            s += "\x21\xFE";
            SubBlocks(s, std::vector<BYTE>(f.commentBefore.begin(), f.commentBefore.end()));
        }
        if (f.control) {
            // Introducer, label and block length 4: the flags, two bytes of delay and the
            // transparent index, closed by a zero.
            s += "\x21\xF9\x04";
            s += static_cast<char>((f.disposal << 2) | (f.transparentFlag ? 1 : 0));
            Put16(s, f.delay);
            s += static_cast<char>(f.transparent);
            s += '\0';
        }
        s += ',';
        Put16(s, f.left);
        Put16(s, f.top);
        Put16(s, f.width);
        Put16(s, f.height);
        // 0x40 marks interlaced rows; 0x80 | 7 announces a local table of 256 colours.
        BYTE packed = f.interlaced ? 0x40 : 0;
        if (!f.localTable.empty())
            packed |= 0x80 | 7;
        s += static_cast<char>(packed);
        if (!f.localTable.empty()) {
            std::string table(reinterpret_cast<const char*>(f.localTable.data()), f.localTable.size());
            table.resize(768, '\0');
            s += table;
        }
        // The smallest code size, 8 bits. It fixes the clear code at 256 and the end code at 257,
        // as Lzw writes them.
        s += '\x08';
        SubBlocks(s, Lzw(f.interlaced ? Interlace(f.pixels, f.width, f.height) : f.pixels, f.clearEveryCode));
    }
    s += ';';
    return s;
}

GifFrame Solid(LONG left, LONG top, LONG w, LONG h, BYTE index) {
    GifFrame f;
    f.left = left;
    f.top = top;
    f.width = w;
    f.height = h;
    f.pixels.assign(static_cast<size_t>(w) * h, index);
    return f;
}

class GifTest : public enginetest::EngineBaseTest {
protected:
    // Loads every frame and returns the canvases' indices.
    std::vector<std::vector<BYTE>> Frames(const std::string& file) {
        QGifFile gif;
        GIFOpen(gif, file, false);
        std::vector<std::vector<BYTE>> out;
        Qimg image;
        for (LONG n = 1; n <= gif.FrameCount; ++n) {
            // Frame 0 means the next one. The image is the whole canvas after that frame, not just
            // the frame's window, so the tests index it by the width of the screen.
            GIFLoad(gif, image, 0, 2);
            out.emplace_back(image.Pixels, image.Pixels + image.Size);
        }
        GIFClose(gif);
        ImgFree(image);
        return out;
    }
};

TEST_F(GifTest, DisposalTwoClearsAndThreeRestores) {
    for (LONG disposal : {2, 3}) {
        SCOPED_TRACE(disposal);
        GifFrame second = Solid(1, 1, 2, 2, 20);
        second.disposal = disposal;
        const std::string file = Scratch("d.gif");
        // The second frame covers columns 1 and 2 of rows 1 and 2. The third lies clear of it in
        // the top right corner, so whatever shows in that window afterwards comes from the
        // disposal alone. The background index is 7.
        Write(file, WriteGif(6, 4, {Solid(0, 0, 6, 4, 10), second, Solid(4, 0, 2, 1, 30)}, 7));
        const auto frames = Frames(file);
        ASSERT_EQ(frames.size(), 3u);
        // The disposal takes effect only when the next frame is drawn; until then the second frame
        // is visible.
        EXPECT_EQ(frames[1][1 * 6 + 1], 20);
        // Under the second frame's window after it: background or the first frame.
        EXPECT_EQ(frames[2][1 * 6 + 1], disposal == 2 ? 7 : 10);
        EXPECT_EQ(frames[2][2 * 6 + 2], disposal == 2 ? 7 : 10);
        EXPECT_EQ(frames[2][4], 30);
        EXPECT_EQ(frames[2][0], 10);
    }
}

TEST_F(GifTest, OnlyTheFlagMakesAColourTransparent) {
    GifFrame cover = Solid(0, 0, 4, 4, 5);
    cover.transparent = 5; // flag clear: index 5 is an ordinary colour
    GifFrame hole = Solid(0, 0, 4, 4, 6);
    hole.pixels[0] = 9;
    hole.transparentFlag = true;
    hole.transparent = 9;
    Write(Scratch("t.gif"), WriteGif(4, 4, {Solid(0, 0, 4, 4, 1), cover, hole}));
    const auto frames = Frames(Scratch("t.gif"));
    EXPECT_EQ(frames[1][0], 5);
    EXPECT_EQ(frames[2][0], 5); // the frame before shows through
    EXPECT_EQ(frames[2][1], 6);
}

TEST_F(GifTest, InterlacedPartialFramesAreReorderedInTheirWindow) {
    GifFrame f;
    f.left = 1;
    f.top = 2;
    f.width = 3;
    f.height = 9;
    // Each row carries its own number, so a row put in the wrong place shows up by its value.
    for (LONG y = 0; y < 9; ++y)
        for (LONG x = 0; x < 3; ++x)
            f.pixels.push_back(static_cast<BYTE>(100 + y));
    f.interlaced = true;
    Write(Scratch("i.gif"), WriteGif(5, 12, {Solid(0, 0, 5, 12, 1), f}));
    const auto frames = Frames(Scratch("i.gif"));
    for (LONG y = 0; y < 9; ++y)
        EXPECT_EQ(frames[1][(y + 2) * 5 + 2], 100 + y) << y;
    // The two corners outside the window keep the first frame's colour.
    EXPECT_EQ(frames[1][0], 1);
    EXPECT_EQ(frames[1][11 * 5 + 4], 1);
}

TEST_F(GifTest, FrameRatesCommentsAndFramesWithoutControl) {
    std::vector<GifFrame> frames = {Solid(0, 0, 4, 4, 1), Solid(0, 0, 4, 4, 2), Solid(0, 0, 4, 4, 3)};
    frames[0].delay = 10;
    frames[1].delay = 10;
    frames[2].delay = 20;
    // The comma is also the byte that introduces an image, so frames cannot be counted by
    // searching for it; the comment has to be skipped block by block.
    frames[1].commentBefore = "a comment, with a comma";
    Write(Scratch("r.gif"), WriteGif(4, 4, frames));
    QGifFile gif;
    GIFOpen(gif, Scratch("r.gif"), false);
    EXPECT_EQ(gif.FrameCount, 3);
    // Three frames in 10 + 10 + 20 hundredths of a second: 3 / 0.4 = 7.5. Opened for the first
    // frame only, the file gives 1 / 0.1 = 10.
    EXPECT_DOUBLE_EQ(gif.FrameRate, 7.5);
    GIFClose(gif);
    GIFOpen(gif, Scratch("r.gif"), true);
    EXPECT_EQ(gif.FrameCount, 1);
    EXPECT_DOUBLE_EQ(gif.FrameRate, 10);
    GIFClose(gif);
    // No control extensions at all: rate 0; every frame is still found.
    for (GifFrame& f : frames)
        f.control = false;
    Write(Scratch("n.gif"), WriteGif(4, 4, frames));
    const auto loaded = Frames(Scratch("n.gif"));
    ASSERT_EQ(loaded.size(), 3u);
    EXPECT_EQ(loaded[2][0], 3);
    GIFOpen(gif, Scratch("n.gif"), false);
    EXPECT_EQ(gif.FrameRate, 0);
    GIFClose(gif);
}

TEST_F(GifTest, StillsAndBadlyCompressedSingleFrames) {
    GifFrame f = Solid(0, 0, 16, 16, 0);
    // 256 pixels, each index from 0 to 255 once.
    for (size_t i = 0; i < f.pixels.size(); ++i)
        f.pixels[i] = static_cast<BYTE>(i);
    f.clearEveryCode = true; // more than 1.5 bytes of data per pixel
    f.localTable = {1, 2, 3, 4, 5, 6};
    Write(Scratch("s.gif"), WriteGif(16, 16, {f}));
    Qimg image;
    GIFLoadFirst(Scratch("s.gif"), image);
    ASSERT_EQ(image.Size, 256);
    EXPECT_EQ(image.Pixels[255], 255);
    // Entry 1 is red 4, green 5, blue 6 in the file. In the global table it would be 1, 254, 0, so
    // the values also show which table was used.
    EXPECT_EQ(image.Palette[3], 6); // the local table, blue first
    EXPECT_EQ(image.Palette[5], 4);
    ImgFree(image);
}

TEST_F(GifTest, AFirstFrameOpenLeavesAnotherFilesFramesAlone) {
    Write(Scratch("a.gif"),
          WriteGif(4, 4, {Solid(0, 0, 4, 4, 1), Solid(0, 0, 4, 4, 2), Solid(0, 0, 4, 4, 3)}));
    Write(Scratch("b.gif"), WriteGif(4, 4, {Solid(0, 0, 4, 4, 9)}));
    QGifFile a, b;
    GIFOpen(a, Scratch("a.gif"), false);
    // Opened between the opening of a and its first load, so frame data kept for a must not be
    // replaced by the single frame of b.
    GIFOpen(b, Scratch("b.gif"), true);
    Qimg image;
    GIFLoad(a, image, 1, 2);
    EXPECT_EQ(image.Pixels[0], 1);
    GIFLoad(a, image, 3, 2);
    EXPECT_EQ(image.Pixels[0], 3);
    GIFLoad(b, image, 1, 2);
    EXPECT_EQ(image.Pixels[0], 9);
    // Opened again: from the cache, the same frames.
    GIFClose(a);
    GIFOpen(a, Scratch("a.gif"), false);
    EXPECT_EQ(a.FrameCount, 3);
    GIFLoad(a, image, 2, 2);
    EXPECT_EQ(image.Pixels[0], 2);
    GIFClose(a);
    GIFClose(b);
    ImgFree(image);
}

TEST_F(GifTest, PartialFramesDecodeInOrder) {
    std::vector<GifFrame> frames = {Solid(0, 0, 4, 4, 1), Solid(0, 0, 2, 2, 2), Solid(2, 2, 2, 2, 3),
                                    Solid(0, 0, 1, 1, 4), Solid(3, 0, 1, 1, 5)};
    Write(Scratch("p.gif"), WriteGif(4, 4, frames));
    QGifFile gif;
    GIFOpen(gif, Scratch("p.gif"), false);
    EXPECT_NE(gif.PartialFrames, 0);
    Qimg image;
    // Going back from 5 to 3 has to rebuild the canvas from the start, since partial frames cover
    // only parts of it. Pixel 0 would be 4 if frame 4 were still there, and pixel 3 would be 5
    // after frame 5.
    GIFLoad(gif, image, 5, 2);
    GIFLoad(gif, image, 3, 2);
    EXPECT_EQ(gif.FramesLoaded, 3);
    EXPECT_EQ(image.Pixels[0], 2);
    EXPECT_EQ(image.Pixels[15], 3);
    EXPECT_EQ(image.Pixels[3], 1);
    GIFClose(gif);
    ImgFree(image);
}

TEST_F(GifTest, AnimationMadeByImageMagick) {
    const std::string file = Scratch("im.gif");
    Shell(
        "convert -delay 20 -size 10x8 xc:red \\( -size 10x8 xc:red -fill blue -draw 'rectangle 2,2 5,4' \\) "
        "\\( -size 10x8 xc:lime \\) -layers optimize " +
        file);
    // The optimized file stores only the changed parts. Coalescing makes ImageMagick compose full
    // frames again, which can be compared with the canvases byte for byte.
    const std::string all = Shell("convert " + file + " -coalesce -depth 8 rgb:-");
    QGifFile gif;
    GIFOpen(gif, file, false);
    ASSERT_EQ(gif.FrameCount, 3);
    // A delay of 20 hundredths: 100 / 20 = 5.
    EXPECT_DOUBLE_EQ(gif.FrameRate, 5);
    Qimg image;
    std::string ours;
    for (LONG n = 1; n <= 3; ++n) {
        GIFLoad(gif, image, n, 2);
        ours += Rgb(image);
    }
    EXPECT_EQ(ours, all);
    GIFClose(gif);
    ImgFree(image);
}

TEST_F(GifTest, DamagedFilesFailCleanly) {
    std::string good = WriteGif(4, 4, {Solid(0, 0, 4, 4, 1), Solid(0, 0, 4, 4, 2)});
    // Declared outside the lambda, so that it can still be freed when a load fails halfway.
    Qimg image;
    auto fails = [&](const std::string& bytes) {
        Write(Scratch("x.gif"), bytes);
        return Fails([&] {
            QGifFile gif;
            GIFOpen(gif, Scratch("x.gif"), false);
            for (LONG n = 1; n <= gif.FrameCount; ++n)
                GIFLoad(gif, image, n, 2);
            GIFClose(gif);
        });
    };
    EXPECT_EQ(fails("GIF90a" + good.substr(6)), std::make_pair(7, 2));
    // Header and global table only, without a single frame.
    EXPECT_EQ(fails(good.substr(0, 13 + 768)), std::make_pair(7, 4));
    // A code the table cannot hold yet.
    std::string bad = good;
    const size_t data = 13 + 768 + 8 + 10 + 2; // header, table, control, descriptor, code size, length
    // Two bytes of ones make the first 9-bit code 511, while the table ends at 257.
    bad[data] = static_cast<char>(0xFF);
    bad[data + 1] = static_cast<char>(0xFF);
    EXPECT_EQ(fails(bad), std::make_pair(7, 3));
    // Cut inside the data: the frames found are read as far as they go.
    EXPECT_EQ(fails(good.substr(0, good.size() - 8)), std::make_pair(0, 0));
    // Checked after all the damaged files, so a count left raised by any of them shows here.
    EXPECT_EQ(FCount(), 0);
    ImgFree(image);
}

} // namespace
