// Reading still-image files into image buffers.

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "platform/suite/z32base/Buf32.h"
#include "platform/suite/z32comm/ErrInfo.h"
#include "tests/TestSupport.h"
#include "vectorapp/view/ImageFile.h"

namespace {

// The code is the function's return value; the null pointers decline the other details.
int LastCode() {
    return c32GetDLLErrorInfo(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
}

// Copies the picture out as three bytes a pixel, without row padding, so it can be compared with
// the tool's raw RGB output. The size is widened before multiplying to keep the product out of int
// arithmetic.
std::vector<BYTE> BufferPixels(const CBuf& buf, int* w, int* h) {
    int bpp = 0;
    buf32GetWHU(buf, w, h, &bpp);
    std::vector<BYTE> px(static_cast<size_t>(*w) * *h * 3);
    buf.bufGetMem(0, 0, *w, *h, px.data());
    return px;
}

TEST(ImageFiles, EveryFormatReadsAsTheToolDecodesIt) {
    if (!kntest::HaveTool("convert"))
        GTEST_SKIP() << "ImageMagick's convert is not installed";
    const std::string dir = kntest::ScratchFolder("images");
    // A 37 x 23 picture with a gradient and a few sharp blocks.
    const std::string source = dir + "/source.ppm";
    {
        std::ofstream out(source, std::ios::binary);
        out << "P6\n37 23\n255\n";
        for (int y = 0; y < 23; ++y)
            for (int x = 0; x < 37; ++x) {
                // The factors keep the samples within a byte: 36 * 7 = 252 and 22 * 11 = 242. The
                // third channel alternates between 0 and 200 in blocks 5 wide and 4 high.
                const unsigned char p[3] = {static_cast<unsigned char>(x * 7), static_cast<unsigned char>(y * 11),
                                            static_cast<unsigned char>(((x / 5 + y / 4) % 2) * 200)};
                out.write(reinterpret_cast<const char*>(p), 3);
            }
    }
    for (const char* ext : {"png", "jpg", "tif", "bmp"}) {
        SCOPED_TRACE(ext);
        const std::string file = dir + "/picture." + ext;
        // Forcing true colour keeps the tool from choosing a palette or grey form for the picture.
        ASSERT_EQ(kntest::RunTool({"convert", source, "-type", "TrueColor", file}), 0);
        std::string expected;
        // The expected pixels are decoded from the converted file and not taken from the source,
        // because JPEG is lossy and its pixels differ from the original.
        ASSERT_EQ(kntest::RunTool({"convert", file, "-depth", "8", "rgb:-"}, &expected), 0);
        EXPECT_TRUE(CanReadImageFile(file.c_str()));
        CBuf buf;
        BYTE info[VX_IMAGE_INFO_SIZE] = {};
        ASSERT_EQ(ReadImageFileToBuf(file.c_str(), info, &buf, 0), 1);
        int w = 0, h = 0;
        const std::vector<BYTE> got = BufferPixels(buf, &w, &h);
        EXPECT_EQ(w, 37);
        EXPECT_EQ(h, 23);
        // The sizes must match before the comparison, which takes its length from the first range
        // alone. Here that is 37 * 23 * 3 = 2553 bytes.
        ASSERT_EQ(got.size(), expected.size());
        EXPECT_TRUE(std::equal(got.begin(), got.end(), reinterpret_cast<const BYTE*>(expected.data())));
        // The information block describes the picture: depth, width, height.
        int32_t iw = 0, ih = 0;
        std::memcpy(&iw, info + 4, 4);
        std::memcpy(&ih, info + 8, 4);
        EXPECT_EQ(iw, 37);
        EXPECT_EQ(ih, 23);
        // A second read frees what the buffer held.
        ASSERT_EQ(ReadImageFileToBuf(file.c_str(), nullptr, &buf, 0), 1);
        // Releases the second picture before the loop goes on to the next format.
        buf.bufFree();
    }
}

TEST(ImageFiles, DamagedFilesFailWithTheirCodes) {
    const std::string dir = kntest::ScratchFolder("bad");
    const std::string garbage = dir + "/garbage.png";
    // The temporary stream is destroyed at the end of the statement, which flushes and closes the
    // file before it is read.
    std::ofstream(garbage, std::ios::binary) << "this is not a picture at all";
    const std::string truncated = dir + "/truncated.png";
    {
        // A PNG signature and a header chunk, then nothing.
        const unsigned char head[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R',
                                      0,    0,   0,   40,  0,    0,    0,    30,   8, 2, 0, 0,  0};
        // The header chunk announces a 40 x 30 picture but stops before its checksum, so the
        // signature is right and the content is missing.
        std::ofstream(truncated, std::ios::binary).write(reinterpret_cast<const char*>(head), sizeof head);
    }
    const std::string missing = dir + "/missing.png";
    for (const std::string& file : {garbage, truncated, missing}) {
        SCOPED_TRACE(file);
        // Clears the code left by the previous file; it is cleared again before the read so that
        // the two calls are judged separately.
        c32ResetDLLErrInfo();
        CBuf buf;
        const BOOL can = CanReadImageFile(file.c_str());
        // A file may pass the first check and still fail to read, so the codes are compared only
        // when the check refused it. The read has to fail in either case and leave the buffer
        // without a handle.
        if (!can)
            EXPECT_EQ(LastCode(), 4005);
        c32ResetDLLErrInfo();
        const int read = ReadImageFileToBuf(file.c_str(), nullptr, &buf, 0);
        EXPECT_LE(read, 0);
        EXPECT_EQ(buf.m_hBuf, nullptr);
        if (!can)
            EXPECT_EQ(LastCode(), 1001) << "the file cannot be described";
    }
    EXPECT_FALSE(CanReadImageFile(nullptr));
    CBuf buf;
    // Without a buffer to fill, the read reports 0 instead of writing through the null pointer.
    EXPECT_EQ(ReadImageFileToBuf(garbage.c_str(), nullptr, nullptr, 0), 0);
}

} // namespace
