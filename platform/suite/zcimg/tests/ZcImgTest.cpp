// The image converter: bitmap headers, packed pixels to bitmaps and back,
// and image files decoded into bitmaps.

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "platform/gdi/Gdi.h"
#include "platform/kernel/Memory.h"
#include "platform/suite/z32comm/ErrInfo.h"
#include "platform/suite/z32cvt/Z32Cvt.h"
#include "platform/suite/z32file/Z32File.h"
#include "platform/suite/zcimg/ZcImg.h"
#include "tests/TestSupport.h"

namespace {

// Owns a block of global memory for the length of a test. The destructor also runs when an ASSERT
// leaves the test early.
struct Block {
    HGLOBAL h = nullptr;
    ~Block() {
        if (h)
            GlobalFree(h);
    }
};
struct FileData {
    HGLOBAL h = nullptr;
    // File data goes back through the image-file library's own function and not through
    // GlobalFree.
    ~FileData() { z32FileFreeFileData(h); }
};

// Neighbouring bytes differ by 7 and the pattern repeats only after 256 bytes, so swapped colours
// or shifted rows show. The first pixel is 3, 10, 17.
std::vector<BYTE> Numbered(int w, int h) {
    std::vector<BYTE> rgb(static_cast<size_t>(w) * h * 3);
    for (size_t i = 0; i < rgb.size(); ++i)
        rgb[i] = static_cast<BYTE>(i * 7 + 3);
    return rgb;
}

TEST(ZcImgTest, PackedPixelsBecomeABottomUpBitmapAndComeBack) {
    const int w = 5, h = 3; // 15-byte rows padded to 16
    const std::vector<BYTE> rgb = Numbered(w, h);
    // A 40-byte header and three rows of 16 bytes, 88 in all.
    Block dib{GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, 40 + 16 * h)};
    BYTE* p = static_cast<BYTE*>(GlobalLock(dib.h));
    ASSERT_EQ(imgPrepareBIH(p, w, h, 24), 1);
    const auto* bih = reinterpret_cast<const BITMAPINFOHEADER*>(p);
    EXPECT_EQ(bih->biSize, 40u);
    EXPECT_EQ(bih->biWidth, w);
    EXPECT_EQ(bih->biHeight, h);
    EXPECT_EQ(bih->biPlanes, 1);
    EXPECT_EQ(bih->biBitCount, 24);
    EXPECT_EQ(bih->biSizeImage, 48u);
    EXPECT_EQ(bih->biClrUsed, 0u);
    ASSERT_EQ(imgCvtMemToDIB(rgb.data(), p), 1);
    // The top row is stored last, blue first.
    EXPECT_EQ(p[40 + 32], rgb[2]);
    // The top row is the third one stored, at offset 32 after the header; its third byte is the
    // red of the first pixel.
    EXPECT_EQ(p[40 + 32 + 2], rgb[0]);
    EXPECT_EQ(p[40 + 15], 0); // padding untouched

    // The filler 0xEE differs from the expected zeros, so in the wider copy below a byte that was
    // never written is noticed.
    std::vector<BYTE> back(rgb.size(), 0xEE);
    ASSERT_EQ(imgCvtDIBToMem(p, back.data(), w, h), 1);
    EXPECT_EQ(back, rgb);

    // Another size: the top-left overlap, the rest zero.
    std::vector<BYTE> wide(7 * 2 * 3, 0xEE);
    // The bitmap is 5 x 3, the target 7 x 2: columns 5 and 6 must be zero and the third row is
    // left out.
    ASSERT_EQ(imgCvtDIBToMem(p, wide.data(), 7, 2), 1);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 7; ++x)
            for (int k = 0; k < 3; ++k)
                EXPECT_EQ(wide[(y * 7 + x) * 3 + k], x < w ? rgb[(y * w + x) * 3 + k] : 0) << x << "," << y;
    GlobalUnlock(dib.h);

    BYTE header[40];
    EXPECT_EQ(imgPrepareBIH(header, 4, 4, 8), 1);
    EXPECT_EQ(reinterpret_cast<BITMAPINFOHEADER*>(header)->biClrUsed, 256u);
    // Both refused calls return before they write, so the header still describes the 8-bit bitmap
    // in the last check of this test.
    EXPECT_EQ(imgPrepareBIH(header, 4, 4, 12), 0);
    EXPECT_EQ(imgPrepareBIH(header, 0, 4, 24), 0);
    EXPECT_EQ(imgCvtMemToDIB(rgb.data(), header), 0); // an 8-bit bitmap takes no packed pixels
}

TEST(ZcImgTest, BitmapShorterThanItsHeaderIsRefused) {
    // Room for a single 16-byte row, while the header prepared below claims three. Both directions
    // must notice this from the size of the global block.
    Block dib{GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, 40 + 16)};
    BYTE* p = static_cast<BYTE*>(GlobalLock(dib.h));
    imgPrepareBIH(p, 5, 3, 24);
    const std::vector<BYTE> rgb = Numbered(5, 3);
    std::vector<BYTE> out(rgb.size());
    EXPECT_EQ(imgCvtMemToDIB(rgb.data(), p), 0);
    EXPECT_EQ(imgCvtDIBToMem(p, out.data(), 5, 3), 0);
    GlobalUnlock(dib.h);
}

// A Windows bitmap file written by the test: 4 x 2 pixels at 8 bits with a
// 3-colour table, or at 24 bits.
std::string WriteBmp(const std::string& path, int bits) {
    const int w = 4, h = 2;
    // Rows are padded to 4 bytes: 4 pixels take 4 bytes at 8 bits and 12 bytes at 24 bits.
    const size_t stride = ((w * bits + 31) / 32) * 4;
    const size_t table = bits == 8 ? 3 * 4 : 0;
    // A 14-byte file header, the 40-byte bitmap header, the table and the rows: 74 bytes for the
    // 8-bit file and 78 for the 24-bit one.
    std::vector<BYTE> f(14 + 40 + table + stride * h, 0);
    // The fields are copied bytewise because several of them, such as the one at offset 2, are not
    // aligned for a 32-bit store. The bytes go out in the machine's own order, which must be
    // little-endian for a bitmap file.
    auto put32 = [&](size_t at, uint32_t v) { std::memcpy(&f[at], &v, 4); };
    f[0] = 'B', f[1] = 'M';
    put32(2, static_cast<uint32_t>(f.size()));
    put32(10, static_cast<uint32_t>(14 + 40 + table));
    put32(14, 40);
    put32(18, w);
    put32(22, h);
    // Planes and bit count are 16-bit fields; their values fit the low byte and the high byte is
    // already zero.
    f[26] = 1;
    f[28] = static_cast<BYTE>(bits);
    if (bits == 8) {
        // The colour count at offset 46 tells a reader that the table has 3 entries and not the
        // full 256, so the rows start at 66.
        put32(46, 3);
        const BYTE colours[3][4] = {{0, 0, 255, 0}, {0, 255, 0, 0}, {255, 0, 0, 0}}; // red, green, blue
        std::memcpy(&f[54], colours, 12);
    }
    BYTE* rows = &f[14 + 40 + table];
    // Top row (stored second): red green blue red; bottom row: blue blue green green.
    const int top[4] = {0, 1, 2, 0}, bottom[4] = {2, 2, 1, 1};
    for (int x = 0; x < w; ++x) {
        if (bits == 8) {
            rows[stride + x] = static_cast<BYTE>(top[x]);
            rows[x] = static_cast<BYTE>(bottom[x]);
        } else {
            const BYTE bgr[3][3] = {{0, 0, 255}, {0, 255, 0}, {255, 0, 0}};
            std::memcpy(rows + stride + 3 * x, bgr[top[x]], 3);
            std::memcpy(rows + 3 * x, bgr[bottom[x]], 3);
        }
    }
    // The stream is a temporary, so it is flushed and closed at the end of this statement and the
    // file is complete when the path is returned.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(f.data()), static_cast<std::streamsize>(f.size()));
    return path;
}

TEST(ZcImgTest, ImageFilesDecodeToBitmapsOfTheirDepthOrOf24Bits) {
    const std::string folder = kntest::ScratchFolder();
    // The expected pixels as red, green, blue with the top row first, the layout imgCvtDIBToMem
    // gives, so one table serves all the cases.
    const BYTE want[2][4][3] = {{{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 0, 0}},
                                {{0, 0, 255}, {0, 0, 255}, {0, 255, 0}, {0, 255, 0}}};
    struct Case {
        int fileBits;
        DWORD mode;
        int dibBits, type;
    };
    // The second case sends palette indices through the colour table into 24 bits; the other two
    // keep the depth of the file.
    const Case cases[] = {{8, IMG_READ_OWNDEPTH, 8, CVT32_TYPE_INDEX8},
                          {8, IMG_READ_24BIT, 24, CVT32_TYPE_RGB24},
                          {24, IMG_READ_OWNDEPTH, 24, CVT32_TYPE_RGB24}};
    for (const Case& c : cases) {
        // File depth and mode in one number: 82 is the 8-bit file read as 24 bits, 241 the 24-bit
        // file at its own depth.
        SCOPED_TRACE(c.fileBits * 10 + static_cast<int>(c.mode));
        FileData data{zfFileGetFileData(WriteBmp(folder + "/p" + std::to_string(c.fileBits) + ".bmp", c.fileBits).c_str(), nullptr)};
        ASSERT_NE(data.h, nullptr);
        // The reserved field holds a conspicuous value to show that it has no influence on the
        // read.
        const IMGREADREQ request{data.h, nullptr, 0, 0xDEADBEEF, c.mode};
        Block dib;
        ASSERT_EQ(imgReadImage(&request, &dib.h), 1);
        const BYTE* p = static_cast<const BYTE*>(GlobalLock(dib.h));
        EXPECT_EQ(reinterpret_cast<const BITMAPINFOHEADER*>(p)->biBitCount, c.dibBits);
        int w = 0, h = 0, type = 0;
        ASSERT_EQ(cvt32GetDIBPtrInfo(p, &w, &h, &type), 1);
        EXPECT_EQ(w, 4);
        EXPECT_EQ(h, 2);
        EXPECT_EQ(type, c.type);
        std::vector<BYTE> rgb(4 * 2 * 3);
        ASSERT_EQ(imgCvtDIBToMem(p, rgb.data(), 4, 2), 1);
        GlobalUnlock(dib.h);
        // Both sides are 24 bytes without padding, so one comparison covers all the pixels.
        EXPECT_EQ(0, std::memcmp(rgb.data(), want, rgb.size()));
    }
}

TEST(ZcImgTest, GreyPngOfImageMagickReadsAsAGreyRamp) {
    if (!kntest::HaveTool("convert"))
        GTEST_SKIP() << "ImageMagick is not installed";
    const std::string folder = kntest::ScratchFolder();
    const std::string png = folder + "/grey.png";
    ASSERT_EQ(kntest::RunTool({"convert", "-size", "16x8", "gradient:white-black", "-colorspace", "Gray", "-depth", "8",
                               "PNG8:" + png}),
              0);
    std::string raw;
    // ImageMagick decodes its own file to bare grey levels, one byte for each pixel, and these 128
    // bytes are the reference.
    ASSERT_EQ(kntest::RunTool({"convert", png, "-depth", "8", "gray:-"}, &raw), 0);
    ASSERT_EQ(raw.size(), 16u * 8u);
    FileData data{zfFileGetFileData(png.c_str(), nullptr)};
    ASSERT_NE(data.h, nullptr);
    const IMGREADREQ request{data.h, nullptr, 0, 0, IMG_READ_OWNDEPTH};
    Block dib;
    ASSERT_EQ(imgReadImage(&request, &dib.h), 1);
    const BYTE* p = static_cast<const BYTE*>(GlobalLock(dib.h));
    std::vector<BYTE> rgb(16 * 8 * 3);
    ASSERT_EQ(imgCvtDIBToMem(p, rgb.data(), 16, 8), 1);
    GlobalUnlock(dib.h);
    // Only the green byte of each pixel is compared with the reference level.
    for (size_t i = 0; i < raw.size(); ++i)
        ASSERT_EQ(rgb[3 * i + 1], static_cast<BYTE>(raw[i])) << i;
}

TEST(ZcImgTest, BadRequestsFailWithoutABitmap) {
    Block dib;
    const IMGREADREQ none{nullptr, nullptr, 0, 0, IMG_READ_OWNDEPTH};
    // Clears the error record, so the code read below can only come from the call that follows.
    c32ResetDLLErrInfo();
    EXPECT_EQ(imgReadImage(&none, &dib.h), 0);
    int code = 0;
    c32GetDLLErrorInfo(nullptr, &code, nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(code, 3200);
    // Sixteen bytes are too few for the file-data structure, so the request is refused by the size
    // of the block.
    Block small{GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, 16)};
    const IMGREADREQ shortBlock{small.h, nullptr, 0, 0, IMG_READ_OWNDEPTH};
    EXPECT_EQ(imgReadImage(&shortBlock, &dib.h), 0);
    // An unknown mode is refused before the data block is even locked.
    const IMGREADREQ badMode{small.h, nullptr, 0, 0, 7};
    EXPECT_EQ(imgReadImage(&badMode, &dib.h), 0);
    // Three refusals later the handle is still null: a failing call must not touch it.
    EXPECT_EQ(dib.h, nullptr);
}

} // namespace
