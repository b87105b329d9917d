// DrawDib's compressed frames, decoded through the compressor catalogue,
// and ICLocate: no compressor here draws by itself.

#include <gtest/gtest.h>

#include <vector>

#include "platform/gdi/DeviceContext.h"
#include "platform/gdi/DrawDib.h"
#include "platform/gdi/Drawing.h"
#include "platform/gdi/GdiObjects.h"
#include "platform/mm/Icm.h"

namespace {

// Describes an uncompressed 24-bit picture. Rows are padded to a multiple of 4 bytes: a width of 5
// needs 15 bytes and takes 16, while 64 needs exactly 192. The height must be positive for the
// size to make sense.
BITMAPINFOHEADER Rgb(int width, int height) {
    BITMAPINFOHEADER h{};
    h.biSize = sizeof h;
    h.biWidth = width;
    h.biHeight = height;
    h.biPlanes = 1;
    h.biBitCount = 24;
    h.biSizeImage = static_cast<DWORD>(((width * 3 + 3) & ~3) * height);
    return h;
}

// One frame of a flat colour compressed with the code; the format and the bytes.
bool Compress(DWORD code, BYTE r, BYTE g, BYTE b, std::vector<BYTE>& format, std::vector<BYTE>& data) {
    BITMAPINFOHEADER in = Rgb(64, 48);
    std::vector<BYTE> bits(in.biSizeImage);
    // Pixels are stored blue, green, red. Running through the bytes in threes without regard to
    // rows works because 64 pixels fill 192 bytes and leave no padding.
    for (size_t i = 0; i + 2 < bits.size(); i += 3) {
        bits[i] = b;
        bits[i + 1] = g;
        bits[i + 2] = r;
    }
    // False here means that nothing can compress to this code, which lets a caller skip an
    // optional format.
    HIC hic = ICOpen(ICTYPE_VIDEO, code, ICMODE_COMPRESS);
    if (!hic)
        return false;
    // The format may be longer than a plain header, so its size is asked for first. out points
    // into this vector, which must not be resized while out is in use.
    format.assign(ICCompressGetFormatSize(hic, &in), 0);
    auto* out = reinterpret_cast<BITMAPINFOHEADER*>(format.data());
    ICCompressGetFormat(hic, &in, out);
    // The buffer gets the largest size a frame may need; after compression it is cut to
    // biSizeImage, which by then holds the real length.
    data.assign(ICCompressGetSize(hic, &in, out), 0);
    ICCompressBegin(hic, &in, out);
    DWORD flags = 0, ckid = 0;
    bool ok = ICCompress(hic, ICCOMPRESS_KEYFRAME, out, data.data(), &in, bits.data(), &ckid, &flags, 0, 0,
                         ICQUALITY_DEFAULT, nullptr, nullptr) == ICERR_OK;
    data.resize(out->biSizeImage);
    ICCompressEnd(hic);
    ICClose(hic);
    return ok;
}

TEST(DrawDibDecode, NoCompressorDraws) {
    std::vector<BYTE> format, data;
    ASSERT_TRUE(Compress(mmioFOURCC('M', 'J', 'P', 'G'), 200, 40, 40, format, data));
    auto* f = reinterpret_cast<BITMAPINFOHEADER*>(format.data());
    EXPECT_EQ(ICLocate(ICTYPE_VIDEO, f->biCompression, f, nullptr, ICMODE_DRAW), nullptr);
    ICINFO info{};
    for (DWORD i = 0; ICInfo(ICTYPE_VIDEO, i, &info); ++i) {
        // The flags are taken from the opened compressor itself, and entries that cannot be opened
        // for a query are passed over.
        HIC hic = ICOpen(ICTYPE_VIDEO, info.fccHandler, ICMODE_QUERY);
        if (!hic)
            continue;
        ICINFO got{};
        ICGetInfo(hic, &got, sizeof got);
        EXPECT_EQ(got.dwFlags & VIDCF_DRAW, 0u) << "compressor " << i;
        ICClose(hic);
    }
    // Decompression is found, by the format's code or by trying the catalogue.
    HIC found = ICLocate(ICTYPE_VIDEO, 0, f, nullptr, ICMODE_DECOMPRESS);
    ASSERT_NE(found, nullptr);
    ICClose(found);
}

TEST(DrawDibDecode, CompressedFramesAreDecodedAndHurriedOnesNotDrawn) {
    std::vector<BYTE> format, red, blue, dummy;
    ASSERT_TRUE(Compress(mmioFOURCC('M', 'J', 'P', 'G'), 220, 30, 30, format, red));
    ASSERT_TRUE(Compress(mmioFOURCC('M', 'J', 'P', 'G'), 30, 30, 220, dummy, blue));
    // One header serves both pictures, since they share size and code. Only biSizeImage differs,
    // so it is set to the frame's own length before each draw.
    auto* f = reinterpret_cast<BITMAPINFOHEADER*>(format.data());
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP bitmap = CreateBitmap(64, 48, 1, 32, nullptr);
    HGDIOBJ old = SelectObject(dc, bitmap);
    HDRAWDIB hdd = DrawDibOpen();
    ASSERT_TRUE(DrawDibBegin(hdd, dc, 64, 48, f, 64, 48, DDF_ANIMATE));
    f->biSizeImage = static_cast<DWORD>(red.size());
    ASSERT_TRUE(DrawDibDraw(hdd, dc, 0, 0, 64, 48, f, red.data(), 0, 0, 64, 48, 0));
    COLORREF c = GetPixel(dc, 32, 24);
    // JPEG is lossy, so the colour is checked with wide margins: 220 must stay above 180 and 30
    // below 80.
    EXPECT_GT(GetRValue(c), 180);
    EXPECT_LT(GetBValue(c), 80);
    // A hurried frame is decoded but leaves the picture as it was.
    f->biSizeImage = static_cast<DWORD>(blue.size());
    ASSERT_TRUE(DrawDibDraw(hdd, dc, 0, 0, 64, 48, f, blue.data(), 0, 0, 64, 48, DDF_HURRYUP));
    // Exact equality is right here, because the pixel must be untouched and not merely similar.
    EXPECT_EQ(GetPixel(dc, 32, 24), c);
    // The same data without the flag does reach the bitmap, so it was the flag that held the
    // picture back.
    ASSERT_TRUE(DrawDibDraw(hdd, dc, 0, 0, 64, 48, f, blue.data(), 0, 0, 64, 48, 0));
    c = GetPixel(dc, 32, 24);
    EXPECT_GT(GetBValue(c), 180);
    // A code nothing decodes is refused.
    BITMAPINFOHEADER unknown = *f;
    unknown.biCompression = mmioFOURCC('Z', 'Z', 'Z', 'Z');
    EXPECT_FALSE(DrawDibDraw(hdd, dc, 0, 0, 64, 48, &unknown, blue.data(), 0, 0, 64, 48, 0));
    DrawDibEnd(hdd);
    DrawDibClose(hdd);
    // The bitmap has to be selected out of the DC before it can be deleted.
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
}

// Motion JPEG frames decode alone: decoded ahead on DrawDib's workers, each
// with a decoder of its own, they show the same pixels as decoded in turn.
TEST(DrawDibDecode, FramesDecodedAheadShowTheSamePixels) {
    std::vector<BYTE> format, dummy;
    std::vector<std::vector<BYTE>> frames(3);
    ASSERT_TRUE(Compress(mmioFOURCC('M', 'J', 'P', 'G'), 220, 30, 30, format, frames[0]));
    ASSERT_TRUE(Compress(mmioFOURCC('M', 'J', 'P', 'G'), 30, 200, 90, dummy, frames[1]));
    ASSERT_TRUE(Compress(mmioFOURCC('M', 'J', 'P', 'G'), 30, 30, 220, dummy, frames[2]));
    auto* f = reinterpret_cast<BITMAPINFOHEADER*>(format.data());
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP bitmap = CreateBitmap(64, 48, 1, 32, nullptr);
    HGDIOBJ old = SelectObject(dc, bitmap);
    std::vector<COLORREF> shown[2];
    // The first pass decodes each frame as it is drawn, the second queues the frames beforehand.
    // Each pass opens its own DrawDib handle, so no decoded frame carries over from one to the
    // other.
    for (int ahead = 0; ahead < 2; ++ahead) {
        HDRAWDIB hdd = DrawDibOpen();
        ASSERT_TRUE(DrawDibBegin(hdd, dc, 64, 48, f, 64, 48, DDF_ANIMATE));
        // The three frames are queued before the first draw, and the draws below then pass the
        // same data pointers in the same order. The frames vector keeps those buffers alive and
        // unmoved throughout.
        if (ahead)
            for (const auto& data : frames) {
                f->biSizeImage = static_cast<DWORD>(data.size());
                ASSERT_TRUE(DrawDibDecodeAhead(hdd, f, data.data()));
            }
        for (const auto& data : frames) {
            f->biSizeImage = static_cast<DWORD>(data.size());
            ASSERT_TRUE(DrawDibDraw(hdd, dc, 0, 0, 64, 48, f, data.data(), 0, 0, 64, 48, 0));
            // Every third pixel both ways gives 16 rows of 22, or 352 samples a frame and 1056 a
            // pass.
            for (int y = 0; y < 48; y += 3)
                for (int x = 0; x < 64; x += 3)
                    shown[ahead].push_back(GetPixel(dc, x, y));
        }
        DrawDibEnd(hdd);
        DrawDibClose(hdd);
    }
    EXPECT_EQ(shown[0], shown[1]);
    // The first sample comes from the red frame and the last from the blue one. Without this, two
    // passes that drew nothing would also compare equal.
    EXPECT_NE(shown[0].front(), shown[0].back()) << "the frames differ";
    // Frames that depend on earlier ones are not decoded ahead.
    std::vector<BYTE> mpeg4Format, mpeg4;
    // This part runs only where a compressor for the code is installed.
    if (Compress(mmioFOURCC('X', 'V', 'I', 'D'), 220, 30, 30, mpeg4Format, mpeg4)) {
        auto* m = reinterpret_cast<BITMAPINFOHEADER*>(mpeg4Format.data());
        HDRAWDIB hdd = DrawDibOpen();
        ASSERT_TRUE(DrawDibBegin(hdd, dc, 64, 48, m, 64, 48, DDF_ANIMATE));
        m->biSizeImage = static_cast<DWORD>(mpeg4.size());
        // The frame was compressed as a key frame and is still refused, so being decodable alone
        // is not enough for this format.
        EXPECT_FALSE(DrawDibDecodeAhead(hdd, m, mpeg4.data()));
        DrawDibEnd(hdd);
        DrawDibClose(hdd);
    }
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
}

} // namespace
