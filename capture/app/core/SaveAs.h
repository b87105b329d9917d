#pragma once
// Save As and single-frame saves without windows: the range and rate
// arithmetic of a save, when frames can be copied as stored, what an opened
// file puts into the capture settings, the thumbnail sizes and sample
// tables of an image file, and the image formats offered for a frame.

#include <cstdint>
#include <string>
#include <vector>

#include "capture/app/core/Frame.h"
#include "capture/app/core/Settings.h"
#include "platform/suite/z32video/VioRecords.h"

namespace capdesk {

// The source frames a save writes (0-based, both ends included).
struct FrameRange {
    long first = 0, last = -1;
};
// With `markedOnly` the playback marks (1-based, mark out included), else
// the whole file; an empty file gives an empty range.
FrameRange SaveRange(bool markedOnly, const Marks& marks, long frameCount);
// Frames written for a range at the output rate (rates in thousandths of a
// frame per second); 0 for a rate of 0.
long SaveFrameCount(const FrameRange& range, uint32_t outputRate, uint32_t sourceRate);
// Audio sample frames written for a range at the output's sample rate.
long SaveAudioCount(const FrameRange& range, uint32_t samplesPerSec, uint32_t sourceRate);
// The source frame that output frame n of a save reads: first + n x source
// rate / output rate (exactly, truncated), at most the file's last frame.
long SaveSourceFrame(long n, long first, uint32_t sourceRate, uint32_t outputRate, long frameCount);

// What decides whether the frames of a file can go into a save as stored.
struct StreamShape {
    uint32_t compression = 0;  // four-character code (0: uncompressed)
    int bitCount = 0, width = 0, height = 0;
    int format = -1;           // the video library's format index
    uint32_t rate = 0;         // thousandths of a frame per second
};
struct CopyPlan {
    bool stored = false;   // the frames go in without decoding
    bool timing = false;   // and at the source's rate
};
CopyPlan PlanFrameCopy(const StreamShape& source, const StreamShape& output);

// Copies an opened file's facts into the capture settings (the clip's rate,
// frames, duration, sound and frame size); `percent` is the file's misc
// data 105 (its largest frame against the image size). False, with nothing
// changed, for a file whose rate is 0.
struct FileFacts {
    int msPerFrame = 0;
    long frames = 0;
    long durationMs = 0;
    int frameRate = 0, frameRateDecimal = 0;
    bool hasAudio = false, hasVideo = false;
    uint32_t imageSize = 0, largestFrame = 0;
};
bool TakeFileIntoSettings(const VIOFILEINFO& file, int percent, CaptureSettings& settings, FileFacts* facts);

// The part of a path after the library root (empty for an empty path).
std::string RelativeLibraryFolder(const std::string& path, const std::string& root);

// ---- single frames -------------------------------------------------------------------------
// The thumbnail an image file stores for a frame of W x H: at most 60 wide
// for a landscape frame, at most 80 high otherwise, each side at least 1.
struct ThumbSize {
    int width = 0, height = 0;
    bool sampled = false;  // the frame is shrunk through sample tables
};
ThumbSize ThumbnailSizeFor(int width, int height);
// Entry i of a sample table: the source column (or row) thumbnail pixel i
// takes.
std::vector<int> SampleTable(int source, int thumb);

// The class bit of a colour kind (4 palette, 16 RGB16, 2 RGB24 ...).
unsigned ClassBitOf(int colourKind);
// The colour kind of a frame depth (8, 16, 24), 0 for others.
int ColourKindOf(int bitCount);
// Whether a format whose capability word is `caps` writes frames of
// `bitCount` bits.
bool FormatWritesDepth(unsigned caps, int bitCount);

// One entry of the image format list.
struct ImageFormat {
    int id = 0;           // 1-based format number; 0 for "All formats"
    unsigned caps = 0;    // capability word (all bits for "All formats")
    std::string text;     // "PNG (Portable Network Graphics)"
    std::string pattern;  // "*.PNG", or every pattern joined by ';'
};
struct ImageFormatInput {
    unsigned caps = 0;
    std::string shortName, longName;
};
// The list of formats 1 to n, with "All formats" (`allText`) last when
// there are two or more.
std::vector<ImageFormat> BuildImageFormats(const std::vector<ImageFormatInput>& formats,
                                           const std::string& allText);
// The entries offered for a class bit: the common-dialog filter (pairs
// separated by '|') and the format ids in the same order.
struct ImageFilter {
    std::string filter;
    std::vector<int> ids;
};
ImageFilter FilterForClass(const std::vector<ImageFormat>& list, unsigned classBit);

}  // namespace capdesk
