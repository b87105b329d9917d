/*
 * Lets the playback tests tell from a picture which frame they are looking at. Painters write the
 * frame number into the pixels and readers get it back: NumberedFrame pairs with FrameOfPixel
 * through an exact colour, NumberedRawVideo with FrameOfPicture through coarse black and white
 * cells that tolerate the losses of a movie codec. Each pair shares its layout and levels, so both
 * halves have to change together. Around them stand a window to play into, a probe for free slots
 * that goes through the real engine, and wrappers that run ffmpeg and sox.
 */
#include "media/playback/playbackplug/tests/PlaybackTestSupport.h"

#include <cstdio>
#include <cstring>
#include <fstream>

#include "media/playback/playbackplug/PlayEngine.h"
#include "platform/gdi/DeviceContext.h"
#include "platform/user/Window.h"
#include "tests/TestSupport.h"

namespace pbtest {

namespace {

LRESULT CALLBACK PlainProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    return DefWindowProc(hwnd, message, wParam, lParam);
}

// Cells across a picture, one bit each: numbers 0 to 1023 are distinct, and 1024 would read back
// as 0.
constexpr int kBits = 10;

} // namespace

PlayWindow::PlayWindow(int width, int height) {
    WNDCLASSA wc{};
    wc.lpfnWndProc = &PlainProc;
    wc.lpszClassName = "PlaybackTestWindow";
    // Black has a blue value of 0, so FrameOfPixel answers -1 for a window nothing was drawn into.
    wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    RegisterClass(&wc);
    hwnd_ = CreateWindowEx(0, "PlaybackTestWindow", "Playback", WS_POPUP | WS_VISIBLE, 0, 0, width, height,
                           nullptr, nullptr, nullptr, nullptr);
}

PlayWindow::~PlayWindow() {
    if (hwnd_)
        DestroyWindow(hwnd_);
}

namespace {
void* CALLBACK NoFrame(int, INT_PTR, void*) {
    return nullptr;
}
} // namespace

// A reserved slot is given back by using it up: a silent playback of the range 0 to 0, stopped
// with waiting. When vePlay refuses the slot there is nothing to stop.
void FreeSlot(int slot, HWND window) {
    BITMAPINFOHEADER format = FrameHeader(8, 8);
    if (vePlay(slot, window, window, &format, nullptr, 40000, &NoFrame, nullptr, nullptr, TRUE, FALSE, 0, 0,
               0, nullptr, nullptr, FALSE, FALSE) == slot)
        vePlayStop(slot, TRUE);
}

int NextFreeSlot(HWND window) {
    int slot = vePlayPrepare();
    // An answer outside the table, such as VEPLAY_TABLEFULL, reserved nothing and is passed on as
    // it is.
    if (slot >= 1 && slot <= kPlaySlotCount)
        FreeSlot(slot, window);
    return slot;
}

BITMAPINFOHEADER FrameHeader(int width, int height) {
    BITMAPINFOHEADER h{};
    h.biSize = sizeof h;
    h.biWidth = width;
    h.biHeight = height;
    h.biPlanes = 1;
    h.biBitCount = 24;
    h.biCompression = BI_RGB;
    // DIB rows are padded to a multiple of 4 bytes: a width of 5 needs 15 bytes and takes 16.
    h.biSizeImage = static_cast<DWORD>(((width * 3 + 3) & ~3) * height);
    return h;
}

std::vector<BYTE> NumberedFrame(int frame, int width, int height) {
    BITMAPINFOHEADER h = FrameHeader(width, height);
    std::vector<BYTE> dib(sizeof h + h.biSizeImage);
    std::memcpy(dib.data(), &h, sizeof h);
    int stride = (width * 3 + 3) & ~3;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            BYTE* p = dib.data() + sizeof h + y * stride + x * 3;
            // The constant blue marks the pixel as ours; green and red hold the low 16 bits of the
            // number. Frame 300 (0x012C) becomes green 1, red 44.
            p[0] = 0x5A;                                   // blue
            p[1] = static_cast<BYTE>((frame >> 8) & 0xFF); // green
            p[2] = static_cast<BYTE>(frame & 0xFF);        // red
        }
    return dib;
}

int FrameOfPixel(uint32_t pixel) {
    if ((pixel & 0xFF) != 0x5A)
        return -1;
    return static_cast<int>(((pixel >> 16) & 0xFF) | (((pixel >> 8) & 0xFF) << 8));
}

std::vector<BYTE> NumberedRawVideo(int count, int width, int height) {
    // Rows are packed without padding here, as ffmpeg's rawvideo input expects, unlike the DIB
    // rows above.
    std::vector<BYTE> raw(static_cast<size_t>(count) * width * height * 3);
    for (int f = 0; f < count; ++f) {
        BYTE* frame = raw.data() + static_cast<size_t>(f) * width * height * 3;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                int cell = x * kBits / width;
                // The upper half holds the number, bit 0 in the leftmost cell; the lower half is a
                // fixed pattern with the odd cells white. FrameOfPicture checks the second before
                // it trusts the first.
                bool on = y < height / 2 ? ((f >> cell) & 1) != 0 : (cell & 1) != 0;
                BYTE v = on ? 235 : 16;
                BYTE* p = frame + (static_cast<size_t>(y) * width + x) * 3;
                p[0] = p[1] = p[2] = v;
            }
    }
    return raw;
}

int FrameOfPicture(const kn::Surface& picture) {
    int w = picture.Width(), h = picture.Height();
    if (w < kBits || h < 4)
        return -1;
    int frame = 0;
    for (int cell = 0; cell < kBits; ++cell) {
        // The middle of the cell, away from edges blurred by scaling: at a width of 64, cell 0 is
        // read at x = 3 and cell 1 at x = 9.
        int x = (2 * cell + 1) * w / (2 * kBits);
        auto grey = [&](int y) {
            uint32_t p = picture.Pixel(x, y);
            return (((p >> 16) & 0xFF) + ((p >> 8) & 0xFF) + (p & 0xFF)) / 3;
        };
        // The lower half alternates: a check that the picture is a frame of ours.
        int lower = static_cast<int>(grey(h * 3 / 4));
        if ((cell & 1) ? lower < 160 : lower > 96)
            return -1;
        // Above 160 is a set bit, up to 96 a clear one. The band between makes the whole picture
        // unreadable instead of giving a wrong number.
        int v = static_cast<int>(grey(h / 4));
        if (v > 160)
            frame |= 1 << cell;
        else if (v > 96)
            return -1;
    }
    return frame;
}

bool Ffmpeg(const std::vector<BYTE>& rawVideo, int width, int height, int fps,
            const std::vector<std::string>& audioInput, const std::vector<std::string>& outputArgs,
            const std::string& out) {
    std::string raw = kntest::ScratchFolder("ffmpeg-in") + "/frames.rgb";
    {
        // The inner block closes the stream, so the data is on disk before ffmpeg opens the file.
        std::ofstream f(raw, std::ios::binary);
        f.write(reinterpret_cast<const char*>(rawVideo.data()),
                static_cast<std::streamsize>(rawVideo.size()));
    }
    std::vector<std::string> args = {"ffmpeg", "-v", "error", "-y"};
    // Without raw frames the video input is left out, and the output is made from audioInput
    // alone.
    if (!rawVideo.empty()) {
        args.insert(args.end(), {"-f", "rawvideo", "-pix_fmt", "rgb24", "-s",
                                 std::to_string(width) + "x" + std::to_string(height), "-r",
                                 std::to_string(fps), "-i", raw});
    }
    // ffmpeg applies options to the file that follows them, so the inputs come first, then the
    // output options, then the output.
    args.insert(args.end(), audioInput.begin(), audioInput.end());
    args.insert(args.end(), outputArgs.begin(), outputArgs.end());
    args.push_back(out);
    bool ok = kntest::RunTool(args) == 0;
    std::remove(raw.c_str());
    return ok;
}

bool SoxTone(const std::string& out, int rate, int channels, int bits, double seconds) {
    return kntest::RunTool({"sox", "-n", "-r", std::to_string(rate), "-c", std::to_string(channels), "-b",
                            std::to_string(bits), out, "synth", std::to_string(seconds), "sine", "440"}) == 0;
}

} // namespace pbtest
