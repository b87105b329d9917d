// SGI, Sun raster, PNM and BAY images.

#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "converter/engine/base/Basic.h"
#include "converter/engine/base/Errors.h"
#include "converter/engine/base/tests/EngineTestSupport.h"
#include "converter/engine/formats/FFImgIO.h"
#include "converter/engine/formats/FF_BAY.h"
#include "converter/engine/formats/FF_PNM.h"
#include "converter/engine/formats/FF_RAS.h"
#include "converter/engine/formats/FF_SGI.h"
#include "converter/engine/formats/tests/ImageFileTestSupport.h"

using namespace framemill;
using namespace imgtest;

namespace {

// The options of the three writers hold beyond a single test, so TearDown sets them to fixed
// values after each one. The BAY tests change no such option.
class RasterFormatsTest : public enginetest::EngineBaseTest {
protected:
    void TearDown() override {
        SGISetOptions(1);
        RASSetOptions(1);
        PNMSetOptions(0);
        enginetest::EngineBaseTest::TearDown();
    }
};

// Gives two digits and a space for every byte, including the last, so the expected strings end
// with a space. The buffer holds exactly these three characters and the closing zero.
std::string Hex(const BYTE* p, LONG n) {
    std::string s;
    char b[4];
    for (LONG i = 0; i < n; ++i) {
        std::snprintf(b, sizeof b, "%02x ", p[i]);
        s += b;
    }
    return s;
}

// ---------------------------------------------------------------- SGI

TEST_F(RasterFormatsTest, SgiRowsCompressIntoRunsOf126AndLiteralsOf125) {
    std::vector<BYTE> row(300, 9), out(602);
    ASSERT_EQ(SGICompressRow(row.data(), 300, out.data()), 7);
    // 300 equal bytes split into runs of 126, 126 and 48, written as the count, 7e or 30, followed
    // by the value. A zero byte closes the row.
    EXPECT_EQ(Hex(out.data(), 7), "7e 09 7e 09 30 09 00 ");
    // The values wrap from 255 to 0, so no two neighbours are equal and the row must be stored as
    // literals.
    for (int i = 0; i < 300; ++i)
        row[i] = static_cast<BYTE>(i);
    const LONG n = SGICompressRow(row.data(), 300, out.data());
    EXPECT_EQ(n, 1 + 125 + 1 + 125 + 1 + 50 + 1);
    // A literal count has the top bit set. With groups of 125, 125 and 50 bytes, each behind its
    // count byte, the counts stand at 0, 126 and 252.
    EXPECT_EQ(out[0], 0x80 + 125);
    EXPECT_EQ(out[126], 0x80 + 125);
    EXPECT_EQ(out[252], 0x80 + 50);
    std::vector<BYTE> back(300);
    EXPECT_EQ(SGIDecodeRow(out.data(), n, back.data(), 300), 300);
    EXPECT_EQ(back, row);
}

TEST_F(RasterFormatsTest, SgiVerbatimAndRleRoundTrip) {
    Qimg image;
    Pattern24(image, 13, 7);
    for (LONG rle : {0, 1}) {
        SGISetOptions(rle);
        const std::string file = Scratch(rle ? "rle.sgi" : "raw.sgi");
        SGISave(file, image);
        const std::string bytes = Read(file);
        // Stops the test before byte 2 and the tables behind the 512-byte header are read from a
        // file that is too short.
        ASSERT_GT(bytes.size(), 512u);
        EXPECT_EQ(static_cast<BYTE>(bytes[2]), rle);
        if (rle) {
            // The tables sit at 512 and the first row right behind them.
            const BYTE* t = reinterpret_cast<const BYTE*>(bytes.data()) + 512;
            // There are two tables, offsets and lengths, with a 4-byte entry for each of the 7
            // rows in each of the 3 channels. That is 168 bytes, so the first row starts at 680.
            EXPECT_EQ(GetBE32(t), 512u + 2 * 7 * 3 * 4);
        } else {
            // Without compression there are no tables: 13 x 7 x 3 = 273 bytes follow the header.
            EXPECT_EQ(bytes.size(), 512u + 13 * 7 * 3);
        }
        Qimg back;
        SGILoad(file, back);
        ASSERT_EQ(back.BitsPerPixel, 24);
        EXPECT_EQ(Rgb(back), Rgb(image));
        // ImageMagick sees the same pixels.
        EXPECT_EQ(ImRgb(file), Rgb(image));
        ImgFree(back);
    }
    ImgFree(image);
}

TEST_F(RasterFormatsTest, SgiFilesWrittenByImageMagickLoad) {
    const std::string file = Scratch("im.sgi");
    Shell("convert -size 11x9 gradient:red-blue -depth 8 -compress RLE " + file);
    Qimg image;
    SGILoad(file, image);
    EXPECT_EQ(image.Width, 11);
    EXPECT_EQ(Rgb(image), ImRgb(file));
    ImgFree(image);
}

// A hand-made SGI header.
std::vector<BYTE> SgiHeader(BYTE storage, WORD dimension, WORD w, WORD h, WORD channels) {
    // Fills in the big-endian fields and leaves the rest of the 512 bytes zero. Tables or samples
    // are appended by the caller, and a test may patch single bytes to damage the header.
    std::vector<BYTE> f(512, 0);
    PutBE16(&f[0], 474);
    f[2] = storage;
    // One byte per channel; a later test sets this to 2 to have the file refused.
    f[3] = 1;
    PutBE16(&f[4], dimension);
    PutBE16(&f[6], w);
    PutBE16(&f[8], h);
    PutBE16(&f[10], channels);
    return f;
}

TEST_F(RasterFormatsTest, SgiChannelCountsAndDimensions) {
    // Four channels: 32 bits with the fourth channel in byte 3.
    std::vector<BYTE> f = SgiHeader(0, 3, 4, 4, 4);
    // Samples are stored plane by plane, and each value tells its plane and place. The first
    // sample of file row 3 has i = 12, so the planes supply 12, 62, 112 and 162.
    for (int z = 0; z < 4; ++z)
        for (int i = 0; i < 16; ++i)
            f.push_back(static_cast<BYTE>(z * 50 + i));
    Write(Scratch("a.sgi"), f);
    Qimg image;
    SGILoad(Scratch("a.sgi"), image);
    ASSERT_EQ(image.BitsPerPixel, 32);
    // Image row 0 is file row 3.
    EXPECT_EQ(image.Pixels[2], 12);  // red from channel 0
    EXPECT_EQ(image.Pixels[1], 62);  // green
    EXPECT_EQ(image.Pixels[0], 112); // blue
    EXPECT_EQ(image.Pixels[3], 162); // fourth channel
    // Dimension 2 has one channel whatever the field says.
    f = SgiHeader(0, 2, 4, 4, 3);
    // Sixteen bytes are enough for one 4x4 channel, while the three channels named in the header
    // would need 48. The load succeeds only if the dimension decides.
    f.resize(512 + 16, 7);
    Write(Scratch("b.sgi"), f);
    SGILoad(Scratch("b.sgi"), image);
    EXPECT_EQ(image.BitsPerPixel, 8);
    EXPECT_EQ(image.Palette[3 * 200], 200);
    ImgFree(image);
}

TEST_F(RasterFormatsTest, DamagedSgiFilesFailCleanly) {
    Qimg image;
    // Row offsets past the end of the file.
    std::vector<BYTE> f = SgiHeader(1, 3, 8, 2, 1);
    // Two rows of one channel need two offsets and two lengths of 4 bytes each, 16 bytes in all.
    // The first offset is then set far beyond the end.
    f.resize(512 + 16);
    PutBE32(&f[512], 0x7FFFFFF0);
    Write(Scratch("c.sgi"), f);
    EXPECT_EQ(Fails([&] { SGILoad(Scratch("c.sgi"), image); }), std::make_pair(7, 9));
    // A length larger than the file and runs longer than the row: read
    // within the file and the row.
    f = SgiHeader(1, 1, 8, 1, 1);
    // One row needs a single offset and a single length, so its data starts at 512 + 8 = 520.
    f.resize(512 + 8);
    PutBE32(&f[512], 520);
    PutBE32(&f[516], 100000);
    // A run of 127 threes, a literal group of five and the end mark. The row has 8 pixels, so the
    // run alone fills it and must be cut there; the literals have no place left.
    const BYTE row[] = {0x7F, 3, 0x85, 1, 2, 3, 4, 5, 0};
    f.insert(f.end(), row, row + sizeof row);
    Write(Scratch("d.sgi"), f);
    SGILoad(Scratch("d.sgi"), image);
    EXPECT_EQ(Hex(image.Pixels, 8), "03 03 03 03 03 03 03 03 ");
    // A verbatim file that is too short, a bad signature, two bytes per channel.
    f = SgiHeader(0, 3, 64, 64, 3);
    Write(Scratch("e.sgi"), f);
    // The header promises 64 x 64 x 3 bytes but the file ends right after it, so the error comes
    // from reading the file.
    EXPECT_EQ(Fails([&] { SGILoad(Scratch("e.sgi"), image); }).first, kErrFamilyFile);
    f[0] = 0;
    Write(Scratch("e.sgi"), f);
    // The samples are still missing, yet the signature error is reported: the header is checked
    // before any pixels are read. The same holds for the two bytes per channel below.
    EXPECT_EQ(Fails([&] { SGILoad(Scratch("e.sgi"), image); }), std::make_pair(7, 2));
    f = SgiHeader(0, 3, 64, 64, 3);
    f[3] = 2;
    Write(Scratch("e.sgi"), f);
    EXPECT_EQ(Fails([&] { SGILoad(Scratch("e.sgi"), image); }), std::make_pair(7, 1));
    ImgFree(image);
}

// ---------------------------------------------------------------- Sun raster

TEST_F(RasterFormatsTest, RasEscapesAndRuns) {
    BYTE out[64];
    const BYTE one[] = {1, 0x80, 2};
    // The byte 0x80 introduces a run, so a single 0x80 in the picture is written as 80 00 to be
    // told apart.
    EXPECT_EQ(Hex(out, RASCompressRow(one, 3, out)), "01 80 00 02 ");
    std::vector<BYTE> run(300, 7);
    // The count byte holds the run length less one: ff stands for 256 and 2b, which is 43, for 44,
    // together 300.
    EXPECT_EQ(Hex(out, RASCompressRow(run.data(), 300, out)), "80 ff 07 80 2b 07 ");
    const BYTE two[] = {5, 5};
    // Even two equal bytes become a run, although that takes three bytes.
    EXPECT_EQ(Hex(out, RASCompressRow(two, 2, out)), "80 01 05 ");
    const BYTE coded[] = {0x80, 0x00, 0x80, 255, 9, 4};
    std::vector<BYTE> decoded(300, 0);
    // The escape gives one byte, the run 255 + 1 = 256 nines and the literal one more, 258 in all.
    // The return value is the number of bytes written, so the positions checked below are the ends
    // of each part.
    EXPECT_EQ(RASDecode(coded, sizeof coded, decoded.data(), 300), 258);
    EXPECT_EQ(decoded[0], 0x80);
    EXPECT_EQ(decoded[1], 9);
    EXPECT_EQ(decoded[256], 9);
    EXPECT_EQ(decoded[257], 4);
    // A run never passes the end of the output.
    EXPECT_EQ(RASDecode(coded, sizeof coded, decoded.data(), 10), 10);
}

TEST_F(RasterFormatsTest, RasRowsArePaddedToEvenLengths) {
    Qimg image;
    ImgAlloc(image, 5, 4, 8);
    for (LONG i = 0; i < 20; ++i)
        image.Pixels[i] = static_cast<BYTE>(i * 16);
    // Three different curves make a mix-up of the palette planes visible.
    for (int i = 0; i < 256; ++i) {
        image.Palette[3 * i] = static_cast<BYTE>(255 - i);
        image.Palette[3 * i + 1] = static_cast<BYTE>(i / 2);
        image.Palette[3 * i + 2] = static_cast<BYTE>(i);
    }
    for (LONG rle : {0, 1}) {
        RASSetOptions(rle);
        const std::string file = Scratch("p.ras");
        RASSave(file, image);
        if (!rle) {
            // The raw size is fixed: a 32-byte header, a map of 768 bytes and four rows of 5
            // pixels padded to 6. The encoded size depends on the content and is not checked.
            EXPECT_EQ(Read(file).size(), 32u + 768 + 6 * 4);
        }
        Qimg back;
        RASLoad(file, back);
        EXPECT_EQ(Rgb(back), Rgb(image));
        // ImageMagick reads the padded raw rows (its reader of byte-encoded
        // files drops rows of this one).
        if (!rle) {
            EXPECT_EQ(ImRgb(file), Rgb(image));
        }
        ImgFree(back);
    }
    ImgFree(image);
    // 24 bits and an odd width, from ImageMagick.
    const std::string file = Scratch("im.ras");
    // Seven pixels of 3 bytes make 21, so these rows carry a padding byte too.
    Shell("convert -size 7x5 gradient:yellow-navy -depth 8 " + file);
    RASLoad(file, image);
    EXPECT_EQ(image.BitsPerPixel, 24);
    EXPECT_EQ(Rgb(image), ImRgb(file));
    ImgFree(image);
}

std::vector<BYTE> RasHeader(DWORD w, DWORD h, DWORD depth, DWORD type, DWORD mapType, DWORD mapLength) {
    std::vector<BYTE> f(32);
    // The length field counts the pixels without row padding: a 2x2 picture of 32 bits gives 16.
    // All eight words are stored big-endian, and the map and pixels are left to the caller.
    const DWORD words[] = {kRasSignature, w, h, depth, w * h * depth / 8, type, mapType, mapLength};
    for (int i = 0; i < 8; ++i)
        PutBE32(&f[4 * i], words[i]);
    return f;
}

TEST_F(RasterFormatsTest, Ras32BitType3LoadsAs24BitsAndOtherMapsAreSkipped) {
    std::vector<BYTE> f = RasHeader(2, 2, 32, 3, 0, 0);
    // Each pixel starts with an unused byte, followed by red, green and blue in this type. The
    // first two pixels must therefore give 10, 20, 30 and 11, 21, 31.
    const BYTE px[] = {0, 10, 20, 30, 0, 11, 21, 31, 0, 12, 22, 32, 0, 13, 23, 33};
    f.insert(f.end(), px, px + sizeof px);
    Write(Scratch("a.ras"), f);
    Qimg image;
    RASLoad(Scratch("a.ras"), image);
    ASSERT_EQ(image.BitsPerPixel, 24);
    EXPECT_EQ(Rgb(image).substr(0, 6), std::string("\x0a\x14\x1e\x0b\x15\x1f", 6));
    // A raw colour map (type 2) of 10 bytes is passed over.
    f = RasHeader(2, 2, 24, 1, 2, 10);
    // The filler 0xEE does not occur in the pixels, so a map read as picture data would show at
    // once. Rows of 2 x 3 bytes are even and need no padding.
    f.resize(f.size() + 10, 0xEE);
    const BYTE rgb[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    f.insert(f.end(), rgb, rgb + sizeof rgb);
    Write(Scratch("b.ras"), f);
    RASLoad(Scratch("b.ras"), image);
    // Type 1 stores blue first, as the image does in memory, so the bytes arrive in file order.
    EXPECT_EQ(image.Pixels[0], 1);
    EXPECT_EQ(image.Pixels[11], 12);
    // A map of 16 colours keeps its planes 16 entries apart.
    f = RasHeader(4, 1, 8, 1, 1, 48);
    for (int plane = 0; plane < 3; ++plane)
        for (int i = 0; i < 16; ++i)
            f.push_back(static_cast<BYTE>(plane * 100 + i));
    // The third pixel uses entry 15, the last of each plane: 15, 115 and 215, or 0f 73 d7. Planes
    // taken as 256 entries long would supply other values for green and blue.
    const BYTE idx[] = {0, 1, 15, 2};
    f.insert(f.end(), idx, idx + 4);
    Write(Scratch("c.ras"), f);
    RASLoad(Scratch("c.ras"), image);
    EXPECT_EQ(Rgb(image).substr(6, 3), std::string("\x0f\x73\xd7", 3));
    // A map that runs past the file, depth 1, and a bad signature.
    f = RasHeader(4, 1, 8, 1, 1, 4000);
    Write(Scratch("d.ras"), f);
    // The file consists of the header alone, so a map of 4000 bytes cannot fit and the load fails
    // on damaged data.
    EXPECT_EQ(Fails([&] { RASLoad(Scratch("d.ras"), image); }), std::make_pair(7, 9));
    f = RasHeader(4, 1, 1, 1, 0, 0);
    Write(Scratch("d.ras"), f);
    EXPECT_EQ(Fails([&] { RASLoad(Scratch("d.ras"), image); }), std::make_pair(7, 1));
    f[0] = 1;
    Write(Scratch("d.ras"), f);
    EXPECT_EQ(Fails([&] { RASLoad(Scratch("d.ras"), image); }), std::make_pair(7, 2));
    ImgFree(image);
}

// ---------------------------------------------------------------- PNM

TEST_F(RasterFormatsTest, PnmMaximaShiftOrWidenSamples) {
    Qimg image;
    std::string f = "P5\n4 4\n# a comment\n15\n";
    for (int i = 0; i < 16; ++i)
        f += static_cast<char>(i);
    Write(Scratch("a.pgm"), f);
    PNMLoad(Scratch("a.pgm"), image);
    ASSERT_EQ(image.BitsPerPixel, 8);
    // A maximum of 15 means 4-bit samples, which are shifted up by four: 1 becomes 16, and 15
    // becomes 240, not 255.
    EXPECT_EQ(image.Pixels[1], 16);
    EXPECT_EQ(image.Pixels[15], 240);
    // Two-byte samples, most significant byte first.
    f = "P6 4 4 65535\n";
    // The low byte is 0xFF throughout, and the result must be the high byte alone. The last sample
    // has 47 x 5 = 235, which still fits in a byte.
    for (int i = 0; i < 48; ++i) {
        f += static_cast<char>(i * 5);
        f += static_cast<char>(0xFF);
    }
    Write(Scratch("b.ppm"), f);
    PNMLoad(Scratch("b.ppm"), image);
    ASSERT_EQ(image.BitsPerPixel, 24);
    EXPECT_EQ(Rgb(image)[0], 0);
    EXPECT_EQ(static_cast<BYTE>(Rgb(image)[47]), 235);
    EXPECT_EQ(Rgb(image), ImRgb(Scratch("b.ppm")));
    // Text samples with a maximum of 1023 are brought to 8 bits too.
    f = "P2 4 4 1023";
    for (int i = 0; i < 16; ++i)
        f += " " + std::to_string(i * 64);
    Write(Scratch("c.pgm"), f + "\n");
    PNMLoad(Scratch("c.pgm"), image);
    // The sample is scaled and cut off: 256 x 255 / 1023 is 63.8, giving 63. A shift by two bits
    // would have given 64.
    EXPECT_EQ(image.Pixels[4], 63); // 256 of 1023
    ImgFree(image);
}

TEST_F(RasterFormatsTest, PnmSavesTextAndBinary) {
    Qimg image;
    Pattern24(image, 4, 4);
    PNMSetOptions(1);
    PNMSave(Scratch("t.ppm"), image);
    const std::string text = Read(Scratch("t.ppm"));
    const std::string px = Rgb(image);
    EXPECT_EQ(text.substr(0, 11), "P3\n4 4\n255\n");
    // The header takes 3 + 4 + 4 = 11 characters, so the first sample starts there and runs to the
    // end of its line.
    EXPECT_EQ(text.substr(11, text.find('\n', 11) - 11), std::to_string(static_cast<BYTE>(px[0])));
    // Three header lines and one line for each of the 4 x 4 x 3 = 48 samples.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 3 + 48);
    Qimg back;
    PNMLoad(Scratch("t.ppm"), back);
    EXPECT_EQ(Rgb(back), px);
    PNMSetOptions(0);
    PNMSave(Scratch("b.ppm"), image);
    // In binary form the samples follow the header directly, in red, green, blue order and without
    // padding, so the whole file can be compared.
    EXPECT_EQ(Read(Scratch("b.ppm")), "P6\n4 4\n255\n" + px);
    EXPECT_EQ(ImRgb(Scratch("b.ppm")), px);
    ImgFree(back);
    ImgFree(image);
}

TEST_F(RasterFormatsTest, PnmFromImageMagickAndDamagedFiles) {
    Shell("convert -size 9x5 gradient:white-teal -depth 8 " + Scratch("im.ppm"));
    Qimg image;
    PNMLoad(Scratch("im.ppm"), image);
    EXPECT_EQ(Rgb(image), ImRgb(Scratch("im.ppm")));
    Write(Scratch("a.pbm"), "P4 8 8\n........");
    // P4 is a valid PNM kind that the loader does not support, so it gets another code than the
    // unknown signature Q6 below.
    EXPECT_EQ(Fails([&] { PNMLoad(Scratch("a.pbm"), image); }), std::make_pair(7, 1));
    Write(Scratch("a.ppm"), "P3 4 4 255 1 2 3");
    // Text that ends after 3 of 48 samples counts as damaged data, whereas binary samples that run
    // out, as in the next case, end with an error of the file family.
    EXPECT_EQ(Fails([&] { PNMLoad(Scratch("a.ppm"), image); }), std::make_pair(7, 9));
    Write(Scratch("a.ppm"), "P6 4 4 255\nabc");
    EXPECT_EQ(Fails([&] { PNMLoad(Scratch("a.ppm"), image); }).first, kErrFamilyFile);
    Write(Scratch("a.ppm"), "Q6 4 4 255\n");
    EXPECT_EQ(Fails([&] { PNMLoad(Scratch("a.ppm"), image); }), std::make_pair(7, 2));
    Write(Scratch("a.ppm"), "P6 5000 4 255\n");
    // The width of 5000 is refused before the absent samples matter; otherwise the error would be
    // of the file family.
    EXPECT_EQ(Fails([&] { PNMLoad(Scratch("a.ppm"), image); }), std::make_pair(7, 1));
    ImgFree(image);
}

// ---------------------------------------------------------------- BAY

std::vector<BYTE> Bay(LONG height, const char* maker, BYTE mode, BYTE speed) {
    // Lays out 512 bytes for each row of height, then a trailer of 1024 bytes with the maker,
    // signature, mode and speed. The four bytes of a tile are 0, 60, 120 and 180, plus the tile
    // number modulo 3, so both the place in the tile and the tile itself can be read from a pixel.
    std::vector<BYTE> f(static_cast<size_t>(512) * height + 1024, 0);
    for (size_t i = 0; i < static_cast<size_t>(512) * height; ++i)
        f[i] = static_cast<BYTE>(i % 4 * 60 + i / 4 % 3);
    BYTE* t = &f[static_cast<size_t>(512) * height];
    t[0] = maker[0];
    t[1] = maker[1];
    std::memcpy(t + 3, "BAY 2", 5);
    t[8] = mode;
    t[11] = speed;
    return f;
}

TEST_F(RasterFormatsTest, BayGeometryTilesAndMakers) {
    Qimg image;
    Write(Scratch("m.bay"), Bay(144, "ML", 2, 3));
    BayFile file;
    // BayOpen_ leaves the file open for its caller, so each call in this test is paired with an
    // FClose.
    BayOpen_(file, Scratch("m.bay"));
    EXPECT_EQ(file.Height, 144);
    EXPECT_EQ(file.Speed, 125);
    EXPECT_EQ(BayCompressionName(file), "HG (monochrome)");
    FClose(file.Handle);
    BayLoad(Scratch("m.bay"), image);
    ASSERT_EQ(image.Width, 512);
    ASSERT_EQ(image.BitsPerPixel, 8);
    // Tile 0: 0, 60 above; 120, 180 below.
    EXPECT_EQ(image.Pixels[0], 0);
    // Four successive file bytes form a 2x2 square: the first two go into the upper row and the
    // others into the row below, 512 pixels on. The next tile begins two pixels to the right.
    EXPECT_EQ(image.Pixels[1], 60);
    EXPECT_EQ(image.Pixels[512], 120);
    EXPECT_EQ(image.Pixels[513], 180);
    EXPECT_EQ(image.Pixels[2], 1); // tile 1

    Write(Scratch("c.bay"), Bay(384, "EK", 1, 2));
    BayOpen_(file, Scratch("c.bay"));
    // The speed is looked up from the code in the trailer: 3 gave 125 above and 2 gives 500 here.
    // Code 9 below has no speed and gives 0.
    EXPECT_EQ(file.Speed, 500);
    EXPECT_EQ(BayCompressionName(file), "HRC (color)");
    FClose(file.Handle);
    BayLoad(Scratch("c.bay"), image);
    ASSERT_EQ(image.BitsPerPixel, 24);
    // Green 0 and red 60 above, blue 120 and green 180 below.
    const BYTE* up = image.Pixels;
    const BYTE* down = image.Pixels + 512 * 3;
    // The tile's single blue 120 and red 60 serve all four pixels, stored as 78 and 3c around the
    // green. Only green differs between the rows, 0 above and 180 below.
    EXPECT_EQ(Hex(up, 6), "78 00 3c 78 00 3c ");
    EXPECT_EQ(Hex(down, 6), "78 b4 3c 78 b4 3c ");

    std::vector<BYTE> f = Bay(144, "XY", 1, 9);
    Write(Scratch("x.bay"), f);
    BayOpen_(file, Scratch("x.bay"));
    EXPECT_EQ(file.Speed, 0);
    // A maker without a known product name is shown by its two letters.
    EXPECT_EQ(BayCompressionName(file), "XY (color)");
    FClose(file.Handle);
    // The file size has to match exactly: one byte less or more, and the file is refused with the
    // same pair that a wrong signature gives in the other formats.
    for (int extra : {-1, 1}) {
        std::vector<BYTE> g = f;
        g.resize(g.size() + extra);
        Write(Scratch("x.bay"), g);
        EXPECT_EQ(Fails([&] { BayLoad(Scratch("x.bay"), image); }), std::make_pair(7, 2));
    }
    // Byte 8 of the trailer is the mode. With the size and signature intact, a mode other than 1
    // or 2 is reported as unsupported.
    f[512 * 144 + 8] = 3;
    Write(Scratch("x.bay"), f);
    EXPECT_EQ(Fails([&] { BayLoad(Scratch("x.bay"), image); }), std::make_pair(7, 1));
    ImgFree(image);
}

} // namespace
