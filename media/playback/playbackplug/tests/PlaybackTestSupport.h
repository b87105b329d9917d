#pragma once
// Helpers of the playback tests: a window to play into, frames that carry
// their number, and movies made by ffmpeg and sox whose pictures carry it.

#include <string>
#include <vector>

#include "platform/base/Types.h"
#include "platform/gdi/GdiTypes.h"
#include "platform/gdi/Surface.h"
#include "platform/user/UserTypes.h"

namespace pbtest {

// A visible top-level window without a frame, its client area w x h.
class PlayWindow {
public:
    PlayWindow(int width, int height);
    ~PlayWindow();
    HWND hwnd() const { return hwnd_; }

private:
    HWND hwnd_ = nullptr;
};

// The slot the next playback will take: reserved, then freed again by a
// playback of one frame without sound (the driver's clock is moved).
int NextFreeSlot(HWND window);
// Frees a reserved slot the same way.
void FreeSlot(int slot, HWND window);

// A 24-bit bottom-up header of w x h.
BITMAPINFOHEADER FrameHeader(int width, int height);
// A packed 24-bit DIB whose every pixel is the colour of the frame number.
std::vector<BYTE> NumberedFrame(int frame, int width, int height);
// The frame number of a pixel of NumberedFrame, -1 for another colour.
int FrameOfPixel(uint32_t pixel);

// The frame number that a movie of MakeMovie shows in a picture (black and
// white cells, one per bit), -1 when the cells are unclear.
int FrameOfPicture(const kn::Surface& picture);

// Raw RGB24 frames 0..count-1 of w x h carrying their number as cells.
std::vector<BYTE> NumberedRawVideo(int count, int width, int height);

// Runs ffmpeg on raw frames (piped through a file in the test's scratch
// folder) with the arguments after the input; true when it made `out`.
bool Ffmpeg(const std::vector<BYTE>& rawVideo, int width, int height, int fps,
            const std::vector<std::string>& audioInput, const std::vector<std::string>& outputArgs,
            const std::string& out);
// A tone file made by sox: rate, channels, bits, seconds.
bool SoxTone(const std::string& out, int rate, int channels, int bits, double seconds);

} // namespace pbtest
