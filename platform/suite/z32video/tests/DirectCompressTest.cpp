// Direct compression: frames through the compressor of an AVI settings
// block, checked by decompressing them again.

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/kernel/Modules.h"
#include "platform/mm/AviFile.h"
#include "platform/mm/Icm.h"
#include "platform/suite/z32comm/ErrInfo.h"
#include "platform/suite/z32video/Z32Video.h"
#include "platform/suite/z32video/tests/HostMovie.h"
#include "tests/TestSupport.h"

namespace {

using viotest::HostMovie;

// A raw 24-bit frame of this size holds 64 * 48 * 3 = 9216 bytes, which is the figure the size
// checks below work against.
constexpr int kWidth = 64, kHeight = 48;

// A bottom-up 24-bit packed bitmap of the host's frame f.
std::vector<BYTE> Frame(int f, int width = kWidth) {
    // Bitmap rows are padded to a multiple of four bytes. Width 64 gives 192 bytes and width 68
    // gives 204, so neither width used here needs padding.
    const int stride = (width * 3 + 3) & ~3;
    // The zero fill also leaves biCompression at BI_RGB and biSizeImage at 0, which is allowed for
    // uncompressed bitmaps.
    std::vector<BYTE> dib(sizeof(BITMAPINFOHEADER) + static_cast<size_t>(stride) * kHeight, 0);
    auto* h = reinterpret_cast<BITMAPINFOHEADER*>(dib.data());
    h->biSize = sizeof *h;
    h->biWidth = width;
    h->biHeight = kHeight;
    h->biPlanes = 1;
    h->biBitCount = 24;
    BYTE* bits = dib.data() + sizeof *h;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < width; ++x) {
            BYTE rgb[3];
            HostMovie::Pixel(f, x, y, rgb);
            // Pixel counts y from the top while the bitmap is stored bottom-up, so y = 0 goes to
            // stored row 47. The three colour bytes are swapped to the blue, green, red order of a
            // DIB.
            BYTE* p = bits + static_cast<size_t>(kHeight - 1 - y) * stride + x * 3;
            p[0] = rgb[2], p[1] = rgb[1], p[2] = rgb[0];
        }
    return dib;
}

// Fetches just the code of the last recorded error; the null arguments are the details this test
// has no use for.
int RecordedCode() {
    int code = 0;
    c32GetDLLErrorInfo(nullptr, &code, nullptr, nullptr, nullptr, nullptr);
    return code;
}

class DirectCompress : public ::testing::Test {
protected:
    // The module folder is redirected to a scratch folder before zVideoInit, so that
    // initialisation already runs with that folder in place. The format index is looked up
    // afterwards because it comes from the initialised library.
    void SetUp() override {
        kn::SetModuleFolderForTests(Library(), kntest::ScratchFolder("noplugins").c_str());
        ASSERT_EQ(zVideoInit(), 1);
        avi = zVideoGetFormatIndex(0, VIO_ID_AVI);
    }
    // Undoes SetUp in reverse: the library shuts down while the test folder still applies, and
    // then the override is removed.
    void TearDown() override {
        zVideoExit();
        kn::SetModuleFolderForTests(Library(), nullptr);
    }
    // Finds the module through the address of one of its own functions, so no module name has to
    // be known here.
    static HMODULE Library() { return kn::ModuleFromAddress(reinterpret_cast<const void*>(&zVideoInit)); }
    // The settings block of an AVI save with this code and key distance.
    std::vector<BYTE> Settings(DWORD fourcc, DWORD keyEvery) {
        // Constructing the host registers it as the target of the save callback, so it has to stay
        // alive through the calls below.
        HostMovie host;
        VIOSAVEINFO save = host.Record(avi);
        save.dwCompression = fourcc;
        EXPECT_EQ(zVideoGetSaveFileInfo(&save), 1);
        int size = 0;
        // Two passes: with a null buffer the call reports the size needed, and the second call
        // fills a block of that size.
        EXPECT_EQ(zVideoSetSettingsBufFromSaveData(&save, nullptr, &size), 1);
        std::vector<BYTE> block(static_cast<size_t>(size));
        EXPECT_EQ(zVideoSetSettingsBufFromSaveData(&save, block.data(), &size), 1);
        zVideoFreeSaveFileInfo(&save);
        // The key distance is patched straight into the finished block at byte 20, eight bytes
        // past the compressor code that starts at byte 12.
        std::memcpy(block.data() + 12 + 8, &keyEvery, 4);
        return block;
    }
    int avi = -1;
};

// A round trip through Motion JPEG: each frame is compressed with the handle, decoded by a
// separately opened codec and compared with its source.
TEST_F(DirectCompress, FramesComeOutAsTheSettingsCompressorMakesThem) {
    const std::vector<BYTE> settings = Settings(mmioFOURCC('M', 'J', 'P', 'G'), 2);
    std::vector<BYTE> first = Frame(0);
    void* handle = nullptr;
    // The first frame is passed for its bitmap header, which fixes the frame size that this handle
    // accepts from then on.
    ASSERT_EQ(zVideoDirectCompressVideoBegin(avi, settings.data(),
                                             reinterpret_cast<LPBITMAPINFOHEADER>(first.data()), &handle),
              1);
    HIC decoder = ICOpen(ICTYPE_VIDEO, mmioFOURCC('M', 'J', 'P', 'G'), ICMODE_DECOMPRESS);
    ASSERT_NE(decoder, nullptr);
    for (int f = 0; f < 3; ++f) {
        std::vector<BYTE> frame = Frame(f);
        LPBITMAPINFOHEADER out = nullptr;
        ASSERT_EQ(
            zVideoDirectCompressVideo(avi, reinterpret_cast<LPBITMAPINFOHEADER>(frame.data()), &out, handle),
            1);
        ASSERT_NE(out, nullptr);
        EXPECT_EQ(out->biCompression, mmioFOURCC('M', 'J', 'P', 'G'));
        EXPECT_GT(out->biSizeImage, 0u);
        // Compression has to gain something: the result must be smaller than the 9216 bytes of raw
        // pixels.
        EXPECT_LT(out->biSizeImage, frame.size() - sizeof(BITMAPINFOHEADER));
        // Decompressed, the frame is close to what went in.
        std::vector<BYTE> back(frame.size(), 0);
        auto* want = reinterpret_cast<BITMAPINFOHEADER*>(back.data());
        // Reusing the source header asks the decoder for the same size, depth and row order, so
        // the two buffers can be compared byte by byte.
        std::memcpy(want, frame.data(), sizeof *want);
        ASSERT_EQ(ICDecompressBegin(decoder, out, want), ICERR_OK);
        // The compressed data directly follows the output header, and biSize gives the distance.
        ASSERT_EQ(ICDecompress(decoder, 0, out, reinterpret_cast<BYTE*>(out) + out->biSize, want,
                               back.data() + sizeof *want),
                  static_cast<DWORD>(ICERR_OK));
        long error = 0;
        // JPEG is lossy, so the test bounds the mean difference per byte instead of asking for
        // equality. With 9216 bytes the summed error must stay below 16 * 9216 = 147456.
        for (size_t i = sizeof *want; i < back.size(); ++i)
            error += std::abs(static_cast<int>(back[i]) - frame[i]);
        EXPECT_LT(error / static_cast<long>(back.size() - sizeof *want), 16) << "frame " << f;
        ICDecompressEnd(decoder);
    }
    ICClose(decoder);
    // Another frame size is refused.
    std::vector<BYTE> wide = Frame(0, kWidth + 4);
    LPBITMAPINFOHEADER out = nullptr;
    // The handle was begun with width 64 and this frame is 68 wide. The refusal must leave the
    // handle usable enough for End to succeed.
    EXPECT_EQ(zVideoDirectCompressVideo(avi, reinterpret_cast<LPBITMAPINFOHEADER>(wide.data()), &out, handle),
              0);
    EXPECT_EQ(zVideoDirectCompressVideoEnd(avi, handle), 1);
}

TEST_F(DirectCompress, UncompressedSettingsPassFramesAndWrongRequestsFail) {
    // No settings: the format's default, frames as they are.
    std::vector<BYTE> frame = Frame(4);
    void* handle = nullptr;
    // Null settings stand for the format's default, which here must hand the pixels through
    // unchanged.
    ASSERT_EQ(zVideoDirectCompressVideoBegin(avi, nullptr, reinterpret_cast<LPBITMAPINFOHEADER>(frame.data()),
                                             &handle),
              1);
    LPBITMAPINFOHEADER out = nullptr;
    ASSERT_EQ(
        zVideoDirectCompressVideo(avi, reinterpret_cast<LPBITMAPINFOHEADER>(frame.data()), &out, handle), 1);
    // The input header has biSizeImage 0, so the output header must carry a computed size, 9216,
    // and not a copy of the field.
    ASSERT_EQ(out->biSizeImage, frame.size() - sizeof(BITMAPINFOHEADER));
    EXPECT_EQ(std::memcmp(reinterpret_cast<BYTE*>(out) + out->biSize, frame.data() + sizeof(BITMAPINFOHEADER),
                          out->biSizeImage),
              0);
    zVideoDirectCompressVideoEnd(avi, handle);

    struct Case {
        int format;
        std::vector<BYTE> settings;
        int code;
    };
    // An otherwise valid AVI block whose first four bytes, the format identifier, are overwritten
    // with the one for wave files.
    std::vector<BYTE> foreign = Settings(mmioFOURCC('M', 'J', 'P', 'G'), 0);
    const DWORD wave = VIO_ID_WAVE;
    std::memcpy(foreign.data(), &wave, 4);
    std::vector<BYTE> missing = Settings(mmioFOURCC('M', 'J', 'P', 'G'), 0);
    const DWORD none = mmioFOURCC('N', 'O', 'N', 'E');
    // Only the compressor code at byte 12 is changed, so the block still passes as AVI settings
    // and fails at the search for the compressor.
    std::memcpy(missing.data() + 12, &none, 4);
    const std::vector<Case> cases = {
        {zVideoGetFormatIndex(0, VIO_ID_WAVE), {}, 4030}, // a format without compressors
        {avi, foreign, 3200},                             // settings of another format
        {avi, missing, 4031},                             // a compressor not installed
    };
    for (const Case& c : cases) {
        // Clearing the record first keeps a code left by the previous case from satisfying the
        // check.
        c32ResetDLLErrInfo();
        // A non-null start value shows that a failing Begin really clears the handle.
        handle = reinterpret_cast<void*>(1);
        EXPECT_EQ(zVideoDirectCompressVideoBegin(c.format, c.settings.empty() ? nullptr : c.settings.data(),
                                                 reinterpret_cast<LPBITMAPINFOHEADER>(frame.data()), &handle),
                  0);
        EXPECT_EQ(handle, nullptr);
        EXPECT_EQ(RecordedCode(), c.code);
    }
}

} // namespace
