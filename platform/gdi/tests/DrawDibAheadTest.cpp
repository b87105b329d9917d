// DrawDib's decoding ahead, with decoders of the test: a "frame" is three
// bytes, the colour of a 2 x 2 picture; each decode records its thread.

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/gdi/DrawDib.h"
#include "platform/gdi/Gdi.h"

namespace {

// Packs four characters into a code with the first in the lowest byte, so 'T','S','T','I' gives
// 0x49545354. The BYTE casts stop a negative char from spreading its sign into the higher bytes.
constexpr DWORD Code(char a, char b, char c, char d) {
    return DWORD(BYTE(a)) | DWORD(BYTE(b)) << 8 | DWORD(BYTE(c)) << 16 | DWORD(BYTE(d)) << 24;
}
constexpr DWORD kIntra = Code('T', 'S', 'T', 'I');
constexpr DWORD kTemporal = Code('T', 'S', 'T', 'P');

// The surface pixel of a frame's colour bytes (blue, green, red).
uint32_t Key(const uint8_t* c) {
    // Blue ends up lowest, as in a surface pixel: the bytes 0x10, 0x20, 0x30 become 0x302010. The
    // tests use this value both as the expected pixel and to find a frame's entry in g_decodes.
    return c[0] | c[1] << 8 | c[2] << 16;
}

// The 2 x 2 24-bit picture's header, with a code and size for frames.
BITMAPINFOHEADER Header(DWORD code = BI_RGB, DWORD size = 0) {
    BITMAPINFOHEADER h{};
    h.biSize = sizeof h;
    h.biWidth = 2;
    h.biHeight = 2;
    h.biPlanes = 1;
    h.biBitCount = 24;
    h.biCompression = code;
    h.biSizeImage = size;
    return h;
}

std::mutex g_lock;
// Guarded by g_lock, because Decode appends from workers as well as from the thread that draws.
std::vector<std::pair<uint32_t, std::thread::id>> g_decodes; // colour, thread

// Paints the whole picture in the frame's colour, so a pixel tells which frame is shown, and logs
// the thread that did the work. intra_ is the answer that lets DrawDibDecodeAhead accept or refuse
// a format.
class TestDecoder final : public kn::DrawDibDecoder {
public:
    explicit TestDecoder(bool intra) : intra_(intra) {}
    bool Decode(const BITMAPINFOHEADER*, const void* data, std::vector<uint8_t>& picture) override {
        const auto* c = static_cast<const uint8_t*>(data);
        const BITMAPINFOHEADER h = Header();
        // Two 24-bit pixels take 6 bytes and a row is padded to a multiple of 4, hence 8 bytes a
        // row and 16 for both rows. The zero fill covers the padding, which the loop leaves alone.
        picture.assign(sizeof h + 16, 0);
        std::memcpy(picture.data(), &h, sizeof h);
        for (int row = 0; row < 2; ++row)
            for (int x = 0; x < 2; ++x)
                std::memcpy(picture.data() + sizeof h + row * 8 + x * 3, c, 3);
        std::lock_guard<std::mutex> guard(g_lock);
        g_decodes.emplace_back(Key(c), std::this_thread::get_id());
        return true;
    }
    bool IntraOnly() const override { return intra_; }

private:
    bool intra_;
};

// The code in the format picks the kind of decoder; for other codes null means that there is none,
// which the unknown format 'NONE' relies on.
std::unique_ptr<kn::DrawDibDecoder> MakeTestDecoder(const BITMAPINFOHEADER* format) {
    if (format->biCompression != kIntra && format->biCompression != kTemporal)
        return nullptr;
    return std::make_unique<TestDecoder>(format->biCompression == kIntra);
}

struct Frames : ::testing::Test {
    void SetUp() override {
        // The factory is in place before the handle is opened, and TearDown removes it after the
        // handle is closed.
        kn::SetDrawDibDecoderFactory(&MakeTestDecoder);
        g_decodes.clear();
        surface = std::make_shared<kn::Surface>(2, 2, 0);
        dc = kn::CreateSurfaceDC(surface, POINT{0, 0}, nullptr);
        hdd = DrawDibOpen();
    }
    void TearDown() override {
        DrawDibEnd(hdd);
        DrawDibClose(hdd);
        DeleteDC(dc);
        kn::SetDrawDibDecoderFactory(nullptr);
    }
    // The size of 3 is the length in bytes of one test frame.
    BITMAPINFOHEADER Format(DWORD code) { return Header(code, 3); }
    // Draws a frame; the colour shown and the thread it was decoded on.
    std::pair<uint32_t, std::thread::id> Draw(const BITMAPINFOHEADER& f, const uint8_t* colour) {
        // The copy lies at another address than the bytes given to DrawDibDecodeAhead, so a
        // waiting frame cannot be recognised by its pointer here.
        std::vector<uint8_t> copy(colour, colour + 3);
        EXPECT_TRUE(DrawDibDraw(hdd, dc, 0, 0, 2, 2, &f, copy.data(), 0, 0, 2, 2, 0));
        std::lock_guard<std::mutex> guard(g_lock);
        // Stays the id of no thread if the colour was not decoded. The loop runs to the end, so
        // the latest decode of a colour wins.
        std::thread::id on;
        uint32_t want = Key(colour);
        for (const auto& d : g_decodes)
            if (d.first == want)
                on = d.second;
        return {surface->Pixel(1, 1), on};
    }
    std::shared_ptr<kn::Surface> surface;
    HDC dc = nullptr;
    HDRAWDIB hdd = nullptr;
};

// The colours must differ, since a colour is what identifies a frame in g_decodes.
const uint8_t kColours[4][3] = {{0x10, 0x20, 0x30}, {0x40, 0x50, 0x60}, {0x70, 0x80, 0x90}, {0xA0, 0xB0, 0xC0}};

TEST_F(Frames, FramesDecodedAheadAreTakenAndPassedOnesDecodedAgain) {
    BITMAPINFOHEADER f = Format(kIntra);
    ASSERT_TRUE(DrawDibBegin(hdd, dc, 2, 2, &f, 2, 2, DDF_ANIMATE));
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(DrawDibDecodeAhead(hdd, &f, kColours[i]));
    const std::thread::id self = std::this_thread::get_id();
    // Frame 1 is drawn first: its picture comes from a worker, and frame 0
    // is passed over.
    auto [shown1, on1] = Draw(f, kColours[1]);
    EXPECT_EQ(shown1, Key(kColours[1]));
    EXPECT_NE(on1, self);
    auto [shown2, on2] = Draw(f, kColours[2]);
    EXPECT_EQ(shown2, Key(kColours[2]));
    EXPECT_NE(on2, self);
    {
        std::lock_guard<std::mutex> guard(g_lock);
        // A worker may have logged frame 0 before it was passed over. With the log emptied, the
        // ids found below come from entries made after this point.
        g_decodes.clear();
    }
    // Frame 0 is no longer waiting, and frame 3 was never given: both are
    // decoded here, when they are drawn.
    auto [shown0, on0] = Draw(f, kColours[0]);
    EXPECT_EQ(shown0, Key(kColours[0]));
    EXPECT_EQ(on0, self);
    auto [shown3, on3] = Draw(f, kColours[3]);
    EXPECT_EQ(shown3, Key(kColours[3]));
    EXPECT_EQ(on3, self);
}

// Tries a format whose frames need earlier ones, a frame without a size, an uncompressed picture,
// a code without a decoder and a null handle. Refusal must come before decoding, so the log has to
// be empty at the end.
TEST_F(Frames, OnlyCompressedFramesThatDecodeAloneGoAhead) {
    BITMAPINFOHEADER temporal = Format(kTemporal);
    ASSERT_TRUE(DrawDibBegin(hdd, dc, 2, 2, &temporal, 2, 2, DDF_ANIMATE));
    EXPECT_FALSE(DrawDibDecodeAhead(hdd, &temporal, kColours[0]));
    BITMAPINFOHEADER empty = Format(kIntra);
    empty.biSizeImage = 0;
    EXPECT_FALSE(DrawDibDecodeAhead(hdd, &empty, kColours[0]));
    BITMAPINFOHEADER rgb = Format(BI_RGB);
    EXPECT_FALSE(DrawDibDecodeAhead(hdd, &rgb, kColours[0]));
    BITMAPINFOHEADER unknown = Format(Code('N', 'O', 'N', 'E'));
    EXPECT_FALSE(DrawDibDecodeAhead(hdd, &unknown, kColours[0]));
    EXPECT_FALSE(DrawDibDecodeAhead(nullptr, &temporal, kColours[0]));
    std::lock_guard<std::mutex> guard(g_lock);
    EXPECT_TRUE(g_decodes.empty()) << "nothing was decoded";
}

TEST_F(Frames, TheOldestOfTooManyWaitingIsDroppedAndEndingJoinsTheWorkers) {
    BITMAPINFOHEADER f = Format(kIntra);
    ASSERT_TRUE(DrawDibBegin(hdd, dc, 2, 2, &f, 2, 2, DDF_ANIMATE));
    std::vector<std::array<uint8_t, 3>> colours;
    // The bound is inclusive, which gives one frame more than may wait. The first byte, i + 1,
    // keeps the colours apart.
    for (int i = 0; i <= kDrawDibAheadFrames; ++i)
        colours.push_back({static_cast<uint8_t>(i + 1), 0x11, 0x22});
    for (const auto& c : colours)
        ASSERT_TRUE(DrawDibDecodeAhead(hdd, &f, c.data()));
    // The last one given is there; the first was dropped for it.
    auto [last, onLast] = Draw(f, colours.back().data());
    EXPECT_EQ(last, Key(colours.back().data()));
    EXPECT_NE(onLast, std::this_thread::get_id());
    {
        std::lock_guard<std::mutex> guard(g_lock);
        // Removes an entry a worker may have made for the first frame before it was dropped, so
        // the id checked next belongs to the decode at drawing.
        g_decodes.clear();
    }
    auto [first, onFirst] = Draw(f, colours.front().data());
    EXPECT_EQ(first, Key(colours.front().data()));
    EXPECT_EQ(onFirst, std::this_thread::get_id());
    // Frames still waiting when the handle ends are let go.
    ASSERT_TRUE(DrawDibDecodeAhead(hdd, &f, kColours[0]));
    EXPECT_TRUE(DrawDibEnd(hdd));
    EXPECT_TRUE(DrawDibClose(hdd));
    // TearDown ends and closes hdd, so it needs an open handle again.
    hdd = DrawDibOpen();
}

// Uses the temporal format, where a hurried frame still has to reach the decoder because later
// frames may build on it, though it must not become the picture a redraw shows.
TEST_F(Frames, ARedrawShowsTheLastFrameDrawnNotAHurriedOne) {
    BITMAPINFOHEADER f = Format(kTemporal);
    ASSERT_TRUE(DrawDibBegin(hdd, dc, 2, 2, &f, 2, 2, DDF_ANIMATE));
    ASSERT_TRUE(DrawDibDraw(hdd, dc, 0, 0, 2, 2, &f, kColours[0], 0, 0, 2, 2, 0));
    ASSERT_TRUE(DrawDibDraw(hdd, dc, 0, 0, 2, 2, &f, kColours[1], 0, 0, 2, 2, DDF_HURRYUP));
    EXPECT_EQ(surface->Pixel(1, 1), Key(kColours[0])) << "a hurried frame is not drawn";
    // Blanks the surface, so the colour checked next can come only from the redraw.
    surface->Fill(0);
    // The update passes no format, no bits and empty rectangles: picture and position both come
    // from what the handle kept of the last drawn frame.
    ASSERT_TRUE(DrawDibDraw(hdd, dc, 0, 0, 0, 0, nullptr, nullptr, 0, 0, 0, 0, DDF_UPDATE));
    EXPECT_EQ(surface->Pixel(1, 1), Key(kColours[0]));
    ASSERT_TRUE(DrawDibDraw(hdd, dc, 0, 0, 2, 2, &f, kColours[2], 0, 0, 2, 2, 0));
    surface->Fill(0);
    ASSERT_TRUE(DrawDibDraw(hdd, dc, 0, 0, 0, 0, nullptr, nullptr, 0, 0, 0, 0, DDF_UPDATE));
    EXPECT_EQ(surface->Pixel(1, 1), Key(kColours[2]));
    // After the handle ends there is nothing to redraw.
    DrawDibEnd(hdd);
    EXPECT_FALSE(DrawDibDraw(hdd, dc, 0, 0, 0, 0, nullptr, nullptr, 0, 0, 0, 0, DDF_UPDATE));
}

} // namespace
