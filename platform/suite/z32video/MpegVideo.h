#pragma once
// Inside the video file library: MPEG-1 video elementary streams, the
// video side of the MPEG files format.

#include <vector>

#include "platform/suite/z32video/Format.h"

namespace z32video {

// The private block of an MPEG file: audio or video.
struct MpegPrivate {
    explicit MpegPrivate(bool isVideo) : video(isVideo) {}
    virtual ~MpegPrivate() = default;
    const bool video;
};

struct MpegVideoState : MpegPrivate {
    MpegVideoState() : MpegPrivate(true) {}
    int frames = 0;
};

// A sequence header at the start: an MPEG video elementary stream.
bool IsMpegVideo(const std::vector<BYTE>& head);
int MpegVideoInfo(LPVIOFILEINFO info);
int MpegVideoReadBegin(LPVIOFILEINFO info, void** handle);
int MpegVideoRead(LPVIOFILEINFO info, int frame, LPBITMAPINFOHEADER* colour, void* handle);
int MpegVideoReadEnd(void* handle);
// Writes the host's frames (message 1) as an MPEG-1 video stream.
int MpegVideoSave(LPVIOSAVEINFO info, VIOSAVEPROC proc);

} // namespace z32video
