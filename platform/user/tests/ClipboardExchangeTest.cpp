// The clipboard formats as other programs know them, and what comes from
// them checked before it becomes a block.

#include <gtest/gtest.h>

#include <cstring>

#include "platform/display/Display.h"
#include "platform/user/ClipboardExchange.h"
#include "platform/user/User.h"

namespace {

using kn::user::ClipboardCopy;

std::string Text(const std::vector<uint8_t>& b) {
    return std::string(b.begin(), b.end());
}

// Frees the block after copying the text up to its first NUL, so a test can pass the result of
// ImportType straight in. The handle must be a real block and is dead afterwards.
std::string BlockText(HGLOBAL h) {
    std::string s(static_cast<const char*>(GlobalLock(h)));
    GlobalUnlock(h);
    GlobalFree(h);
    return s;
}

// The bytes go over by the string's length, not up to a NUL, so a caller can pass text with a NUL
// inside by giving its length.
ClipboardCopy Copy(UINT format, const std::string& bytes, const std::string& name = "") {
    return ClipboardCopy{format, name, std::vector<uint8_t>(bytes.begin(), bytes.end())};
}

// A 24-bit bottom-up DIB of w x h whose pixel (x, y) is colour(x, y).
std::vector<uint8_t> Dib(int w, int h, uint32_t (*colour)(int, int)) {
    // DIB rows are padded to a multiple of 4 bytes: 7 pixels take 21 bytes and get 24, while 4
    // pixels take 12 and stay at 12.
    int stride = (w * 3 + 3) & ~3;
    std::vector<uint8_t> dib(40 + static_cast<size_t>(stride) * h, 0);
    BITMAPINFOHEADER bh{};
    bh.biSize = 40;
    bh.biWidth = w;
    bh.biHeight = h;
    bh.biPlanes = 1;
    bh.biBitCount = 24;
    std::memcpy(dib.data(), &bh, 40);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint32_t c = colour(x, y);
            // The rows are stored from the bottom up. With h = 5 and a stride of 24, the top row
            // (y = 0) starts at 40 + 4 * 24 = 136.
            uint8_t* p = dib.data() + 40 + static_cast<size_t>(h - 1 - y) * stride + x * 3;
            // A 24-bit DIB holds blue, green, red in that order, so the low byte of 0xRRGGBB goes
            // first.
            p[0] = static_cast<uint8_t>(c);
            p[1] = static_cast<uint8_t>(c >> 8);
            p[2] = static_cast<uint8_t>(c >> 16);
        }
    return dib;
}

// Red grows with x, green with y and blue with both, so a flipped, mirrored or channel-swapped
// picture shows up. The factors keep a 7 x 5 picture within 8 bits a channel: pixel (6, 4) is 120,
// 120, 70, or 0x787846.
uint32_t Gradient(int x, int y) {
    return static_cast<uint32_t>((x * 20) << 16 | (y * 30) << 8 | (x + y) * 7);
}

TEST(ClipboardExchange, TextLeavesAsLfUtf8AndComesBackWithCrLf) {
    // Valid UTF-8 stays, a lone Latin-1 byte becomes UTF-8, CR LF becomes LF.
    std::vector<ClipboardCopy> formats = {
        Copy(CF_TEXT, std::string("eins\r\nzwei \xe4 \xc3\xb6\0ignored", 22))};
    std::vector<uint8_t> out;
    // The copy is 22 bytes long and runs on past its NUL; the export has to stop at the NUL.
    ASSERT_TRUE(kn::user::ExportType(formats, "UTF8_STRING", &out));
    EXPECT_EQ(Text(out), "eins\nzwei \xc3\xa4 \xc3\xb6");
    // STRING is Latin-1: the pair C3 B6 shrinks to F6, and the lone E4 comes out as it went in.
    ASSERT_TRUE(kn::user::ExportType(formats, "STRING", &out));
    EXPECT_EQ(Text(out), "eins\nzwei \xe4 \xf6");
    EXPECT_EQ(kn::user::ExchangeTypes(formats),
              (std::vector<std::string>{"UTF8_STRING", "text/plain;charset=utf-8", "STRING"}));

    std::string lf = "one\ntwo\r\nthree\n";
    std::vector<uint8_t> bytes(lf.begin(), lf.end());
    // A bare LF gains a CR, but the CR LF already there must not become CR CR LF.
    EXPECT_EQ(BlockText(kn::user::ImportType(CF_TEXT, "UTF8_STRING", bytes)), "one\r\ntwo\r\nthree\r\n");
    // The literal is split because a hex escape takes as many hex digits as follow, and the "e"
    // would be read as part of \xdf.
    std::string latin1 = "gr\xfc\xdf"
                         "e";
    EXPECT_EQ(BlockText(kn::user::ImportType(CF_TEXT, "STRING", {latin1.begin(), latin1.end()})),
              "gr\xc3\xbc\xc3\x9f"
              "e");
    // Text with a NUL inside ends there.
    std::string nul("ab\0cd", 5);
    EXPECT_EQ(BlockText(kn::user::ImportType(CF_TEXT, "UTF8_STRING", {nul.begin(), nul.end()})), "ab");
}

TEST(ClipboardExchange, PicturesLeaveAsPngAndBmpAndComeBackAsDibs) {
    std::vector<uint8_t> dib = Dib(7, 5, Gradient);
    std::vector<ClipboardCopy> formats = {ClipboardCopy{CF_DIB, "", dib}};
    std::vector<uint8_t> png;
    ASSERT_TRUE(kn::user::ExportType(formats, "image/png", &png));
    kn::Surface s;
    ASSERT_TRUE(kn::DecodePng(png.data(), png.size(), s));
    ASSERT_EQ(s.Width(), 7);
    ASSERT_EQ(s.Height(), 5);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 7; ++x)
            EXPECT_EQ(s.Pixel(x, y), Gradient(x, y)) << x << "," << y;
    std::vector<uint8_t> bmp;
    ASSERT_TRUE(kn::user::ExportType(formats, "image/bmp", &bmp));
    // A BMP file is a 14-byte file header in front of the DIB: 40 + 5 * 24 = 160 bytes become 174.
    ASSERT_EQ(bmp.size(), dib.size() + 14);
    EXPECT_EQ(bmp[0], 'B');
    EXPECT_TRUE(std::equal(dib.begin(), dib.end(), bmp.begin() + 14));

    // A PNG comes back as a 24-bit DIB with the same pixels.
    HGLOBAL back = kn::user::ImportType(CF_DIB, "image/png", png);
    ASSERT_NE(back, nullptr);
    // The comparison below reads dib.size() bytes from the block, so a wrong size has to end the
    // test here.
    ASSERT_EQ(GlobalSize(back), dib.size());
    const auto* got = static_cast<const uint8_t*>(GlobalLock(back));
    BITMAPINFOHEADER bh;
    std::memcpy(&bh, got, sizeof bh);
    EXPECT_EQ(bh.biWidth, 7);
    EXPECT_EQ(bh.biHeight, 5);
    EXPECT_EQ(bh.biBitCount, 24);
    // Starts behind the header, whose other fields may differ, and takes in the padding at the row
    // ends, which must be zero.
    EXPECT_EQ(std::memcmp(got + 40, dib.data() + 40, dib.size() - 40), 0);
    GlobalUnlock(back);
    GlobalFree(back);
    HGLOBAL fromBmp = kn::user::ImportType(CF_DIB, "image/bmp", bmp);
    ASSERT_NE(fromBmp, nullptr);
    GlobalFree(fromBmp);
}

TEST(ClipboardExchange, DataFromOtherProgramsIsChecked) {
    // Too wide, damaged, a header that lies about its pixels, a wave that is not one.
    kn::Surface wide(16385, 1, 0x123456);
    std::vector<uint8_t> widePng;
    // The encoder takes this width, so the refusal below comes from the import.
    ASSERT_TRUE(kn::EncodePng(wide, &widePng));
    EXPECT_EQ(kn::user::ImportType(CF_DIB, "image/png", widePng), nullptr);
    std::vector<uint8_t> cut(widePng.begin(), widePng.begin() + static_cast<long>(widePng.size() / 2));
    EXPECT_EQ(kn::user::ImportType(CF_DIB, "image/png", cut), nullptr);
    std::vector<uint8_t> bmp = {'B', 'M'};
    bmp.resize(14, 0);
    std::vector<uint8_t> dib = Dib(4, 4, Gradient);
    // Offset 4 is biWidth, low byte first. The header now asks for 49152 bytes a row where the
    // whole picture has 48.
    std::memcpy(dib.data() + 4, "\x00\x40\x00\x00", 4); // 16384 wide, with the pixels of 4
    bmp.insert(bmp.end(), dib.begin(), dib.end());
    EXPECT_EQ(kn::user::ImportType(CF_DIB, "image/bmp", bmp), nullptr);
    // The length field reads 0x0FFFFFFF, about 268 million bytes, in a string of 16.
    std::string notWave = "RIFF\xff\xff\xff\x0fWAVEfmt ";
    EXPECT_EQ(kn::user::ImportType(CF_WAVE, "audio/x-wav", {notWave.begin(), notWave.end()}), nullptr);
    std::vector<ClipboardCopy> badDib = {Copy(CF_DIB, std::string(40, '\0'))};
    std::vector<uint8_t> out;
    EXPECT_FALSE(kn::user::ExportType(badDib, "image/png", &out));
}

TEST(ClipboardExchange, TypesNameTheFormats) {
    UINT mine = RegisterClipboardFormatA("Kinovia Curve");
    std::vector<std::string> types = {
        "TARGETS",   "STRING",   "image/bmp", "audio/x-wav", "application/x-kinovia-Kinovia Curve",
        "image/png", "text/html"};
    std::vector<UINT> formats =
        kn::user::FormatsOfTypes(types, [](const char* name) { return RegisterClipboardFormatA(name); });
    // The formats follow the order of the types. Both picture types give one CF_DIB, at the place
    // of the first, and TARGETS and text/html give none.
    EXPECT_EQ(formats, (std::vector<UINT>{CF_TEXT, CF_DIB, CF_WAVE, mine}));
    // The best type is asked for.
    EXPECT_EQ(kn::user::TypeForFormat(CF_DIB, "", types), "image/png");
    EXPECT_EQ(kn::user::TypeForFormat(CF_TEXT, "", types), "STRING");
    // Rank decides, not place in the list: image/png won above although image/bmp came before it.
    EXPECT_EQ(kn::user::TypeForFormat(CF_TEXT, "", {"UTF8_STRING", "STRING"}), "UTF8_STRING");
    EXPECT_EQ(kn::user::TypeForFormat(mine, "Kinovia Curve", types), "application/x-kinovia-Kinovia Curve");
    EXPECT_EQ(kn::user::TypeForFormat(CF_WAVE, "", {"text/html"}), "");
    std::vector<ClipboardCopy> local = {Copy(mine, "\x01\x02", "Kinovia Curve")};
    std::vector<uint8_t> out;
    // A private format is found by the name behind the prefix, and its bytes leave unchanged.
    ASSERT_TRUE(kn::user::ExportType(local, "application/x-kinovia-Kinovia Curve", &out));
    EXPECT_EQ(out, (std::vector<uint8_t>{1, 2}));
}

} // namespace
