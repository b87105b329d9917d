#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/display/Display.h"
#include "platform/gdi/Gdi.h"
#include "tests/TestSupport.h"

namespace {

HWND FakeWindow(uintptr_t n) {
    return reinterpret_cast<HWND>(n);
}

TEST(Display, HeadlessIsTheDefault) {
    EXPECT_EQ(kn::Display().Name(), "headless");
}

TEST(Display, WindowSurfacesLiveUntilDestroyed) {
    auto& d = kn::Display();
    HWND w = FakeWindow(0x1001);
    auto s = d.CreateWindowSurface(w, 40, 30);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->Width(), 40);
    EXPECT_EQ(s->Pixel(0, 0), 0xFFFFFFu);
    EXPECT_EQ(d.WindowSurface(w), s);
    s->SetPixel(3, 4, 0x123456);
    // Resizing keeps the surface object (DCs keep drawing on it) and its pixels.
    auto r = d.ResizeWindowSurface(w, 50, 10);
    EXPECT_EQ(r, s);
    EXPECT_EQ(s->Width(), 50);
    EXPECT_EQ(s->Height(), 10);
    EXPECT_EQ(s->Pixel(3, 4), 0x123456u);
    EXPECT_EQ(s->Pixel(45, 5), 0xFFFFFFu);
    RECT dirty{0, 0, 50, 10};
    d.PresentWindow(w, dirty);
    d.DestroyWindowSurface(w);
    EXPECT_EQ(d.WindowSurface(w), nullptr);
    EXPECT_EQ(d.ResizeWindowSurface(w, 5, 5), nullptr);
}

TEST(Display, ScreenIsTheDrawingLayersScreen) {
    auto& d = kn::Display();
    SIZE size = d.ScreenSize();
    HDC dc = CreateDC("DISPLAY", nullptr, nullptr, nullptr);
    ASSERT_NE(dc, nullptr);
    EXPECT_EQ(GetDeviceCaps(dc, HORZRES), size.cx);
    EXPECT_EQ(GetDeviceCaps(dc, VERTRES), size.cy);
    EXPECT_EQ(d.ScreenSurface(), kn::ScreenSurface());
    DeleteDC(dc);
}

// The screen changes size on the display's own thread while a window thread
// may be drawing on a screen DC (a drag rectangle): that DC keeps the
// surface it has, and DCs made afterwards get the new size.
TEST(Display, ScreenResizedWhileADCDrawsOnIt) {
    SIZE was{kn::ScreenSurface()->Width(), kn::ScreenSurface()->Height()};
    HDC before = CreateDC("DISPLAY", nullptr, nullptr, nullptr);
    ASSERT_NE(before, nullptr);
    kn::ResizeScreenSurface(640, 480);
    EXPECT_NE(SetPixel(before, was.cx - 10, was.cy - 10, RGB(1, 2, 3)), CLR_INVALID);
    EXPECT_EQ(GetPixel(before, was.cx - 10, was.cy - 10), RGB(1, 2, 3));
    DeleteDC(before);
    HDC after = CreateDC("DISPLAY", nullptr, nullptr, nullptr);
    EXPECT_EQ(GetDeviceCaps(after, HORZRES), 640);
    EXPECT_EQ(GetPixel(after, was.cx - 10, was.cy - 10), CLR_INVALID);
    DeleteDC(after);

    // Many times over, with another thread drawing all the while (the
    // sanitizer builds see any pixel written after its surface went).
    std::atomic<bool> stop{false};
    std::thread painter([&] {
        while (!stop) {
            HDC dc = CreateDC("DISPLAY", nullptr, nullptr, nullptr);
            RECT all{0, 0, 1280, 1024};
            FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
            DeleteDC(dc);
        }
    });
    for (int i = 0; i < 200; ++i)
        kn::ResizeScreenSurface(i % 2 ? 1280 : 320, i % 2 ? 1024 : 200);
    stop = true;
    painter.join();
    kn::ResizeScreenSurface(was.cx, was.cy);
    EXPECT_EQ(kn::Display().ScreenSize().cx, was.cx);
}

TEST(Display, PngRoundTripAndPngcheck) {
    kn::Surface s(7, 3, 0);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 7; ++x)
            s.SetPixel(x, y, static_cast<uint32_t>((x * 36) << 16 | (y * 100) << 8 | (x + y)));
    std::string path = kntest::ScratchFolder() + "/surface.png";
    ASSERT_TRUE(kn::SavePng(s, path));
    kn::Surface back;
    ASSERT_TRUE(kn::LoadPng(path, back));
    ASSERT_EQ(back.Width(), 7);
    ASSERT_EQ(back.Height(), 3);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 7; ++x)
            EXPECT_EQ(back.Pixel(x, y), s.Pixel(x, y));
    std::string cmd = "pngcheck -q '" + path + "' > /dev/null 2>&1";
    if (std::system("command -v pngcheck > /dev/null 2>&1") == 0) {
        EXPECT_EQ(std::system(cmd.c_str()), 0);
    } else {
        std::printf("pngcheck is not installed: the file was only read back\n");
    }
}

TEST(Display, PngErrors) {
    kn::Surface s(2, 2, 0);
    EXPECT_FALSE(kn::SavePng(s, kntest::ScratchFolder() + "/no/such/folder/x.png"));
    EXPECT_FALSE(kn::SavePng(kn::Surface(), kntest::ScratchFolder() + "/empty.png"));
    std::string bad = kntest::ScratchFolder() + "/bad.png";
    {
        std::ofstream f(bad, std::ios::binary);
        f << "\x89PNG\r\n\x1a\n"
          << "garbage that is not a chunk";
    }
    kn::Surface back(1, 1, 0x42);
    EXPECT_FALSE(kn::LoadPng(bad, back));
    EXPECT_EQ(back.Pixel(0, 0), 0x42u); // untouched on failure
    EXPECT_FALSE(kn::LoadPng(kntest::ScratchFolder() + "/missing.png", back));
    // A failed save leaves an existing good file alone.
    std::string good = kntest::ScratchFolder() + "/good.png";
    ASSERT_TRUE(kn::SavePng(s, good));
    EXPECT_FALSE(kn::SavePng(kn::Surface(), good));
    EXPECT_TRUE(kn::LoadPng(good, back));
}

TEST(Display, PngChunkClaimingGigabytesIsRefused) {
    // A valid 1 x 1 header, then a text chunk whose length field claims
    // 0x77de0d00 bytes while the file ends at once.
    const unsigned char bytes[] = {0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48,
                                   0x44, 0x52, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x08, 0x02, 0x00, 0x00,
                                   0x00, 0x90, 0x77, 0x53, 0xde, 0x77, 0xde, 0x0d, 0x00, 0x74, 0x45, 0x58, 0x74};
    std::string path = kntest::ScratchFolder() + "/huge-chunk.png";
    {
        std::ofstream f(path, std::ios::binary);
        f.write(reinterpret_cast<const char*>(bytes), sizeof bytes);
    }
    kn::Surface back(1, 1, 0x42);
    EXPECT_FALSE(kn::LoadPng(path, back));
    EXPECT_EQ(back.Pixel(0, 0), 0x42u);
}

// The standard CRC of a PNG chunk's type and data.
uint32_t ChunkCrc(const std::string& typeAndData) {
    uint32_t c = 0xFFFFFFFFu;
    for (unsigned char b : typeAndData) {
        c ^= b;
        for (int k = 0; k < 8; ++k)
            c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1)));
    }
    return ~c;
}

TEST(Display, PngWithTextChunksStillReads) {
    kn::Surface s(5, 4, 0);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 5; ++x)
            s.SetPixel(x, y, static_cast<uint32_t>((x * 50) << 16 | (y * 60) << 8 | 7));
    std::vector<uint8_t> png;
    ASSERT_TRUE(kn::EncodePng(s, &png));
    // A text chunk goes right after the 8-byte signature and the 25-byte header.
    std::string text = std::string("tEXt") + "Comment" + '\0' + "made elsewhere";
    auto bigEndian = [](uint32_t v) {
        return std::string{char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
    };
    std::string chunk = bigEndian(uint32_t(text.size() - 4)) + text + bigEndian(ChunkCrc(text));
    png.insert(png.begin() + 33, chunk.begin(), chunk.end());
    kn::Surface back;
    ASSERT_TRUE(kn::DecodePng(png.data(), png.size(), back, 64, 4096));
    ASSERT_EQ(back.Width(), 5);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 5; ++x)
            EXPECT_EQ(back.Pixel(x, y), s.Pixel(x, y));
}

} // namespace
