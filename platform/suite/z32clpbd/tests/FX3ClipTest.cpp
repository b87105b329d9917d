// The suite's image clip: its stored layout, the round trip through the
// clipboard, the picture other programs paste, and damaged clips.

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include "platform/gdi/Dib.h"
#include "platform/kernel/Memory.h"
#include "platform/suite/z32clpbd/FX3Clip.h"
#include "platform/suite/z32comm/ErrInfo.h"
#include "platform/user/Clipboard.h"
#include "platform/user/TestDriver.h"
#include "tests/TestSupport.h"

namespace {

// The fixture's contents: a 3 x 2 image (red, green, blue / white, black,
// grey) with a 3 x 2 mask.
const BYTE kImage[18] = {255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255, 0, 0, 0, 128, 128, 128};
// Not const, because Z32SELREC::pMask is a plain BYTE pointer. The values cover full, zero and
// half coverage, so the merged picture exercises all three.
BYTE kMask[6] = {255, 0, 128, 255, 255, 0};

// The record borrows kMask, so its pMask must not go to z32FX3Free; only masks handed out by
// z32GetFX3CBData do. The bounds follow from position and size (10 + 3 = 13, 20 + 2 = 22), while
// the repaint rectangle is one pixel larger on each side, so swapping the two would show.
Z32SELREC FixtureRecord() {
    Z32SELREC rec;
    rec.x = 10;
    rec.y = 20;
    rec.width = 3;
    rec.height = 2;
    rec.pMask = kMask;
    rec.nShape = 2;
    rec.nOwn = 7;
    rec.rcBounds = {10, 20, 13, 22};
    rec.rcRepaint = {9, 19, 14, 23};
    return rec;
}

// A file that cannot be opened yields an empty vector rather than an error, so callers check the
// size before they use the bytes.
std::vector<BYTE> ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Writes raw bytes without going through z32SetFX3CBData, so a test can offer damaged clips to the
// reader. Once SetClipboardData succeeds the block belongs to the clipboard and must not be freed
// here. A failing ASSERT_TRUE leaves only this helper, not the test that called it.
void PutOnClipboard(UINT format, const std::vector<BYTE>& bytes) {
    ASSERT_TRUE(OpenClipboard(nullptr));
    EmptyClipboard();
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, bytes.size());
    std::memcpy(GlobalLock(block), bytes.data(), bytes.size());
    GlobalUnlock(block);
    SetClipboardData(format, block);
    CloseClipboard();
}

TEST(FX3ClipTest, StoredBytesMatchTheGoldenFile) {
    const std::vector<BYTE> golden = ReadFile(kntest::TestDataPath("z32clpbd/clip-3x2.bin"));
    // Header, then 2 rows of 3 pixels at 3 bytes (18), then 2 mask rows of 3 bytes (6): 116 bytes
    // with no padding.
    ASSERT_EQ(golden.size(), 92u + 18u + 6u);
    BYTE* bytes = nullptr;
    size_t size = 0;
    ASSERT_TRUE(kn::fx3::Encode(kImage, 3, 2, FixtureRecord(), 40, 720, 576, RGB(255, 255, 255), &bytes, &size));
    ASSERT_EQ(size, golden.size());
    EXPECT_EQ(std::memcmp(bytes, golden.data(), size), 0);
    z32FX3Free(bytes);
}

TEST(FX3ClipTest, AClipComesBackWholeAndOthersPasteThePictureOverTheBackground) {
    kn::TestDriver driver;
    ASSERT_NE(z32RegisterFX3CBFormat(), 0u);
    EXPECT_EQ(z32RegisterFX3CBFormat(), z32RegisterFX3CBFormat());
    const Z32SELREC rec = FixtureRecord();
    // A pure blue background makes masked-out pixels easy to tell from the image's own white,
    // black and grey in the CF_DIB check below.
    ASSERT_EQ(z32SetFX3CBData(nullptr, kImage, 3, 2, &rec, 40, 720, 576, RGB(0, 0, 255)), 1);
    EXPECT_TRUE(z32IsFX3CBFormatAvailable());

    BYTE* image = nullptr;
    int w = 0, h = 0, transparency = 0;
    Z32SELREC back;
    ASSERT_EQ(z32GetFX3CBData(nullptr, &image, &w, &h, &back, &transparency), 1);
    EXPECT_EQ(w, 3);
    EXPECT_EQ(h, 2);
    EXPECT_EQ(transparency, 40);
    EXPECT_EQ(std::memcmp(image, kImage, sizeof kImage), 0);
    ASSERT_NE(back.pMask, nullptr);
    // The reader must hand out its own copy of the mask, since the caller frees it.
    EXPECT_NE(back.pMask, kMask);
    EXPECT_EQ(std::memcmp(back.pMask, kMask, sizeof kMask), 0);
    EXPECT_EQ(back.x, 10);
    EXPECT_EQ(back.y, 20);
    EXPECT_EQ(back.nShape, 2);
    EXPECT_EQ(back.nOwn, 7);
    EXPECT_EQ(back.rcRepaint.right, 14);
    EXPECT_EQ(back.rcBounds.bottom, 22);
    int fw = 0, fh = 0;
    COLORREF bg = 0;
    ASSERT_EQ(z32GetFX3CBFrame(&fw, &fh, &bg), 1);
    EXPECT_EQ(fw, 720);
    EXPECT_EQ(fh, 576);
    EXPECT_EQ(bg, RGB(0, 0, 255));
    z32FX3Free(image);
    z32FX3Free(back.pMask);

    // Only the record and the transparency.
    Z32SELREC recordOnly;
    // The mask is handed out even when the image is not asked for, so it still has to be freed.
    ASSERT_EQ(z32GetFX3CBData(nullptr, nullptr, nullptr, nullptr, &recordOnly, nullptr), 1);
    z32FX3Free(recordOnly.pMask);

    // CF_DIB: bottom row first, blue-green-red, rows of 3 pixels padded to 12
    // bytes, each pixel the image through the mask over the blue background.
    ASSERT_TRUE(OpenClipboard(nullptr));
    HANDLE dib = GetClipboardData(CF_DIB);
    ASSERT_NE(dib, nullptr);
    ASSERT_EQ(GlobalSize(dib), sizeof(BITMAPINFOHEADER) + 2 * 12);
    const auto* bits = static_cast<const BYTE*>(GlobalLock(dib));
    BITMAPINFOHEADER bih;
    std::memcpy(&bih, bits, sizeof bih);
    EXPECT_EQ(bih.biWidth, 3);
    EXPECT_EQ(bih.biHeight, 2);
    EXPECT_EQ(bih.biBitCount, 24);
    const BYTE* bottom = bits + sizeof bih; // the image's second row
    const BYTE* top = bottom + 12;
    // In blue-green-red order: red under mask 255 stays 0, 0, 255; green under mask 0 gives way to
    // the background; blue at 128 mixes with the same blue and does not change.
    const BYTE expectTop[9] = {0, 0, 255, /*green fully masked out:*/ 255, 0, 0, /*blue, half:*/ 255, 0, 0};
    const BYTE expectBottom[9] = {255, 255, 255, 0, 0, 0, /*grey masked out:*/ 255, 0, 0};
    // Compares the 9 pixel bytes only; the 3 padding bytes of each row are left unchecked.
    EXPECT_EQ(std::memcmp(top, expectTop, 9), 0);
    EXPECT_EQ(std::memcmp(bottom, expectBottom, 9), 0);
    GlobalUnlock(dib);
    CloseClipboard();
}

TEST(FX3ClipTest, HalfMaskMixesAndAClipWithoutMaskIsOpaque) {
    kn::TestDriver driver;
    const BYTE grey[3] = {200, 100, 0};
    BYTE half[1] = {128};
    Z32SELREC rec;
    rec.width = rec.height = 1;
    rec.pMask = half;
    ASSERT_EQ(z32SetFX3CBData(nullptr, grey, 1, 1, &rec, 0, 1, 1, RGB(0, 0, 0)), 1);
    ASSERT_TRUE(OpenClipboard(nullptr));
    const auto* bits = static_cast<const BYTE*>(GlobalLock(GetClipboardData(CF_DIB)));
    const BYTE* px = bits + sizeof(BITMAPINFOHEADER);
    // 25600 / 255 is 100.39, cut to 100; green gives 12800 / 255 = 50.2, cut to 50. The black
    // background adds nothing.
    EXPECT_EQ(px[2], 100); // red: 200 * 128 / 255
    EXPECT_EQ(px[1], 50);
    EXPECT_EQ(px[0], 0);
    CloseClipboard();

    rec.pMask = nullptr;
    ASSERT_EQ(z32SetFX3CBData(nullptr, grey, 1, 1, &rec, 0, 1, 1, RGB(0, 0, 0)), 1);
    Z32SELREC back;
    ASSERT_EQ(z32GetFX3CBData(nullptr, nullptr, nullptr, nullptr, &back, nullptr), 1);
    EXPECT_EQ(back.pMask, nullptr);
}

TEST(FX3ClipTest, DamagedClipsAndBadContentsAreRefused) {
    kn::TestDriver driver;
    const UINT format = z32RegisterFX3CBFormat();
    const std::vector<BYTE> golden = ReadFile(kntest::TestDataPath("z32clpbd/clip-3x2.bin"));
    ASSERT_FALSE(golden.empty());
    // Copies the good clip and overwrites four bytes at a header offset, so each case differs from
    // a readable clip in one field. The offsets follow Z32FX3HEADER: 8 is imageWidth, 12
    // imageHeight, 24 the mask's width, 32 hasMask.
    auto withWord = [&](size_t offset, uint32_t value) {
        std::vector<BYTE> b = golden;
        std::memcpy(b.data() + offset, &value, 4);
        return b;
    };
    // 40000 exceeds Z32FX3_MAX_SIDE (32768), but the last case's 30000 does not: it must be
    // refused because 30000 x 2 x 3 = 180000 image bytes cannot fit in a clip of 116.
    const std::vector<std::vector<BYTE>> damaged = {
        {golden.begin(), golden.begin() + 91},        // header cut short
        {golden.begin(), golden.end() - 1},           // mask cut short
        withWord(0, 0x12345678),                      // magic
        withWord(4, 2),                               // version
        withWord(8, 0x7FFFFFFF),                      // image wider than anything
        withWord(12, 0),                              // no rows
        withWord(24, 40000),                          // mask too wide
        withWord(32, 3),                              // mask flag not 0 or 1
        withWord(8, 30000),                           // image larger than the bytes
    };
    for (size_t i = 0; i < damaged.size(); ++i) {
        SCOPED_TRACE(i);
        PutOnClipboard(format, damaged[i]);
        // Cleared for each case, so the nonzero code checked below comes from this read and not
        // from an earlier one.
        c32ResetDLLErrInfo();
        // A marker that is never dereferenced; finding it unchanged shows that a failed read
        // leaves the out pointer alone, which null could not show.
        BYTE* image = reinterpret_cast<BYTE*>(1);
        Z32SELREC rec;
        EXPECT_EQ(z32GetFX3CBData(nullptr, &image, nullptr, nullptr, &rec, nullptr), 0);
        EXPECT_EQ(image, reinterpret_cast<BYTE*>(1)) << "nothing handed out";
        EXPECT_EQ(rec.pMask, nullptr);
        EXPECT_NE(c32GetDLLErrorInfo(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), 0);
    }
    PutOnClipboard(format, golden);
    Z32SELREC rec;
    // Shows that the refusals above come from the damage and not from the clip they were built on.
    ASSERT_EQ(z32GetFX3CBData(nullptr, nullptr, nullptr, nullptr, &rec, nullptr), 1) << "the fixture itself reads";
    z32FX3Free(rec.pMask);

    // Nothing of the format on the clipboard.
    PutOnClipboard(CF_TEXT, {'h', 'i', 0});
    EXPECT_FALSE(z32IsFX3CBFormatAvailable());
    EXPECT_EQ(z32GetFX3CBData(nullptr, nullptr, nullptr, nullptr, &rec, nullptr), 0);

    // Bad contents are not put on the clipboard.
    const Z32SELREC good = FixtureRecord();
    // Each of the three calls breaks one argument: no image, a zero width, no record.
    EXPECT_EQ(z32SetFX3CBData(nullptr, nullptr, 3, 2, &good, 0, 1, 1, 0), 0);
    EXPECT_EQ(z32SetFX3CBData(nullptr, kImage, 0, 2, &good, 0, 1, 1, 0), 0);
    EXPECT_EQ(z32SetFX3CBData(nullptr, kImage, 3, 2, nullptr, 0, 1, 1, 0), 0);
    EXPECT_FALSE(z32IsFX3CBFormatAvailable());
}

} // namespace
