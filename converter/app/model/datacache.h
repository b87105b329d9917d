#pragma once
// The decoded-image cache: keeps decoded pictures of input frames so that
// moving the preview back and forth, or stepping one frame on in a movie
// whose frames build on their predecessors, does not decode from the last
// key frame every time. At most 64 pictures within a size limit in
// megabytes; the least recently used goes first. A picture is served only
// while its file on disk is unchanged (same modification stamp and size).
// Frames of a numbered image sequence are kept under the member file's
// name with frame 0.
//
// The cached pictures are kept in the cache's own memory, not in tracked
// blocks, and the input is opened for each decoding and closed again before
// the call returns: a monitored block of a caller that fails later releases
// every tracked block and file acquired inside it, which must not reach what
// the cache keeps between calls.

#include <string>

#include "converter/engine/formats/UniFile.h"
#include "converter/engine/image/IMGBasic.h"
#include "platform/base/Types.h"

namespace framemill {

constexpr LONG kImgCacheMaxItems = 64;

// Results of ImgCache_GetImage.
constexpr LONG kImgCacheDecoded = 0;
constexpr LONG kImgCacheHit = 1;
constexpr LONG kImgCacheError = 2;

// 0 when the picture was decoded, 1 when it came from the cache, 2 on error
// (the error stays recorded and the picture freed). The frame is 0-based.
LONG ImgCache_GetImage(const QUniInfo& info, LONG frame, Qimg& image);
void ImgCache_Clear();
// Sets the limit (the unset mark: half the physical memory) and returns it.
LONG ImgCache_MaxSizeMB(LONG megabytes);
void ImgCache_SetMinItems(LONG count);
bool ImgCache_EqualPosition(const std::string& sourceName, LONG frame);
void ImgCache_ForgetPosition();
std::string ImgCache_OpenFileName();
void ImgCache_CloseIfFile(const std::string& fileName);
void _GetRealNameAndFrame(const QUniInfo& info, LONG frame, std::string& name, LONG& sourceFrame);

// What the cache did since the last clear: pictures decoded, of them the
// ones decoded on from a cached predecessor, and hits.
struct QImgCacheCounters {
    LONG decoded = 0;
    LONG continued = 0;
    LONG hits = 0;
};
const QImgCacheCounters& ImgCache_Counters();
LONG ImgCache_Count();

} // namespace framemill
