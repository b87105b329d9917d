#pragma once
// What the clipsource tests share: the ffmpeg-made fixtures, a start-code
// scan of our own that finds the GOPs of a video file, and cut lists made
// from the objects directly.

#include <string>
#include <vector>

#include "dshow/clipsource/CutList.h"
#include "platform/directshow/tests/DShowTestSupport.h"

namespace cliptest {

using dstest::ComPtr;

// 176x144 mpeg1video at 30000/1001, 300 frames, closed GOPs of 15 with B pictures.
std::string VideoA();
std::string VideoB();
// 60 frames at 30000/1001 with drop-frame time codes from 00:59:59;28.
std::string DropFrameVideo();
// 10 s of a tone, 44.1 kHz, 192 kbit/s layer II.
std::string AudioA();

std::vector<BYTE> ReadFile(const std::string& path);

struct Gop {
    size_t pos;       // the GOP start code's offset
    int firstFrame;   // display index of its first frame
    int frames;       // pictures in the GOP
    DWORD timeCode;   // the 25 bits as stored
};
// The file's GOPs in order, found by their start codes.
std::vector<Gop> ScanGops(const std::vector<BYTE>& file);
// The GOP whose first frame is `frame` (closed GOPs); null when none is.
const Gop* GopAt(const std::vector<Gop>& gops, int frame);

// A seek record for the frames [first, last] of whole GOPs of the file.
MPEGSEEKPOS SeekFor(const std::vector<BYTE>& file, int first, int last);

// COM objects made in the test program itself.
ComPtr<IMFileClip> NewClip(const std::string& path, bool video, DWORD rate = 29970);
ComPtr<IMpegCutList> NewCutList();
ComPtr<IClipsourceElement> PieceEx(IMFileClip* clip, const std::vector<BYTE>& file, int first, int last);

// Every byte of the list's stream, read by one positioning and read after
// another of the given size.
std::vector<BYTE> ReadStream(kn::clipsource::MpegCutList* list, LONG chunk);

} // namespace cliptest
