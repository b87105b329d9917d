/*
 * Does the integer arithmetic and table building behind saving a clip or a single frame. For a
 * clip, SaveRange picks the source frames, SaveFrameCount turns that range into a number of output
 * frames, and SaveSourceFrame maps each output frame back to a source frame. For an image, a frame
 * depth becomes a colour kind, then a class bit, which selects the entries of the format list that
 * go into the dialog filter. The functions share no state, and rates are in thousandths
 * throughout.
 */
#include "capture/app/core/SaveAs.h"

#include <algorithm>
#include <cctype>

namespace capdesk {

FrameRange SaveRange(bool markedOnly, const Marks& marks, long frameCount) {
    FrameRange r;
    if (frameCount <= 0)
        return r;
    if (markedOnly) {
        // Marks are 1-based, so both lose 1. The end is clamped from r.first upwards, so a mark
        // out before the mark in still gives one frame, not an empty range.
        r.first = std::clamp(marks.markIn - 1, 0L, frameCount - 1);
        r.last = std::clamp(marks.markOut - 1, r.first, frameCount - 1);
    } else {
        r.first = 0;
        r.last = frameCount - 1;
    }
    return r;
}

long SaveFrameCount(const FrameRange& range, uint32_t outputRate, uint32_t sourceRate) {
    if (!sourceRate || range.last < range.first)
        return 0;
    // Adding half the divisor rounds to the nearest frame: 3 frames from 30000 to 15000 give
    // (45000 + 15000) / 30000 = 2. The 64-bit product keeps long ranges from overflowing.
    return static_cast<long>((static_cast<int64_t>(range.last - range.first + 1) * outputRate + sourceRate / 2) /
                             sourceRate);
}

long SaveAudioCount(const FrameRange& range, uint32_t samplesPerSec, uint32_t sourceRate) {
    // Treats samples as frames of a very fast stream, hence the factor to thousandths: 30 frames
    // at 30000 with 44100 samples per second give 44100.
    return SaveFrameCount(range, samplesPerSec * 1000u, sourceRate);
}

long SaveSourceFrame(long n, long first, uint32_t sourceRate, uint32_t outputRate, long frameCount) {
    if (!outputRate)
        return first;
    // From 30000 to 15000 with first 10, output frame 3 reads source frame 10 + 6 = 16. Working
    // from n each time keeps truncation errors from adding up.
    const long at = first + static_cast<long>(static_cast<int64_t>(n) * sourceRate / outputRate);
    return std::min(at, std::max(frameCount - 1, 0L));
}

namespace {
// Upper-cases the four bytes in place, so codes that differ only in letter case compare equal.
uint32_t UpperCode(uint32_t code) {
    uint32_t out = 0;
    for (int i = 0; i < 4; ++i)
        out |= static_cast<uint32_t>(std::toupper(static_cast<int>((code >> (8 * i)) & 0xFF))) << (8 * i);
    return out;
}
}  // namespace

CopyPlan PlanFrameCopy(const StreamShape& source, const StreamShape& output) {
    CopyPlan plan;
    if (source.bitCount == 8)
        return plan;  // palette frames are always rebuilt
    plan.stored = UpperCode(source.compression) == UpperCode(output.compression) &&
                  source.bitCount == output.bitCount && source.width == output.width &&
                  source.height == output.height && source.format == output.format;
    // Timing can hold only together with stored; a differing rate alone still lets the frames be
    // copied.
    plan.timing = plan.stored && source.rate == output.rate;
    return plan;
}

bool TakeFileIntoSettings(const VIOFILEINFO& file, int percent, CaptureSettings& s, FileFacts* facts) {
    const uint32_t rate = file.dwRate;
    if (rate == 0)
        return false;
    FileFacts f;
    f.msPerFrame = static_cast<int>(1000000u / rate);
    f.frames = static_cast<long>(file.dwFrames);
    // Taken from the frame count, not from the truncated msPerFrame: 300 frames at 29970 last
    // 10010 ms, while 300 x 33 would give 9900.
    f.durationMs = static_cast<long>(static_cast<uint64_t>(file.dwFrames) * 1000000u / rate);
    f.frameRate = static_cast<int>(rate / 1000);
    f.frameRateDecimal = static_cast<int>((rate % 1000) / 10);
    f.hasAudio = file.wHasAudio != 0;
    f.hasVideo = file.wHasVideo != 0;
    // Rows are padded to 4 bytes: 10 pixels of 24 bits are 240 bits, or 30 bytes, and take 32.
    f.imageSize = static_cast<uint32_t>((file.wBitCount * file.wWidth + 31) / 32 * 4) * file.wHeight;
    f.largestFrame = static_cast<uint32_t>(static_cast<uint64_t>(f.imageSize) * file.dwFrames *
                                           static_cast<uint32_t>(std::max(percent, 0)) / 100);
    s.msPerFrame = f.msPerFrame;
    s.expectedFrames = static_cast<int>(f.frames);
    s.audioBuffersWanted = static_cast<int>(file.dwAudioFrames);
    s.durationMs = static_cast<int>(f.durationMs);
    s.frameRate = f.frameRate;
    s.frameRateDecimal = f.frameRateDecimal;
    if (facts)
        *facts = f;
    return true;
}

std::string RelativeLibraryFolder(const std::string& path, const std::string& root) {
    if (path.empty())
        return {};
    if (path.size() <= root.size())
        return {};
    // Cuts by length without comparing the text, so the path must lie below root. A separator that
    // root does not end with stays at the front of the result.
    return path.substr(root.size());
}

ThumbSize ThumbnailSizeFor(int width, int height) {
    ThumbSize t;
    if (width <= 0 || height <= 0)
        return t;
    if (height < width) {
        t.width = std::min(width, 60);
        // The shorter side is worked out in hundredths and rounded: 320 x 240 gives width 60 and
        // (4500 + 50) / 100 = 45.
        t.height = (t.width * height * 100 / width + 50) / 100;
    } else {
        t.height = std::min(height, 80);
        t.width = (t.height * width * 100 / height + 50) / 100;
    }
    // Very long, thin frames round to 0 on the short side: 1000 x 4 gives 74 / 100 = 0, raised to
    // 1 here.
    t.width = std::max(t.width, 1);
    t.height = std::max(t.height, 1);
    t.sampled = t.width == 60 || t.height == 80;
    return t;
}

std::vector<int> SampleTable(int source, int thumb) {
    std::vector<int> table;
    if (source <= 0 || thumb <= 0)
        return table;
    // The step is in hundredths of a source pixel: 320 to 60 gives 533, so entries run 0, 5, 11 up
    // to 314. Equal sizes give step 100 and each pixel maps to itself.
    const int step = source * 100 / thumb;
    for (int i = 0; i < thumb; ++i)
        table.push_back(std::min((50 + i * step) / 100, source - 1));
    return table;
}

unsigned ClassBitOf(int colourKind) {
    switch (colourKind) {
    case 4: return 4;
    case 8: return 2;
    case 16: return 16;
    case 32: return 8;
    case 64: return 1;
    // Kind 2, which ColourKindOf gives for 24 bits, lands here on bit 32, the bit
    // FormatWritesDepth tests for that depth. Kind 0 lands here too, so an unsupported depth must
    // be ruled out beforehand.
    default: return 32;
    }
}

int ColourKindOf(int bitCount) {
    switch (bitCount) {
    case 8: return 4;
    case 16: return 16;
    case 24: return 2;
    default: return 0;
    }
}

bool FormatWritesDepth(unsigned caps, int bitCount) {
    switch (bitCount) {
    case 8: return (caps & 4) != 0;
    case 16: return (caps & 16) != 0;
    case 24: return (caps & 32) != 0;
    default: return false;
    }
}

std::vector<ImageFormat> BuildImageFormats(const std::vector<ImageFormatInput>& formats,
                                           const std::string& allText) {
    std::vector<ImageFormat> list;
    std::string all;
    for (size_t i = 0; i < formats.size(); ++i) {
        ImageFormat f;
        f.id = static_cast<int>(i + 1);
        f.caps = formats[i].caps;
        std::string shortName = formats[i].shortName;
        std::string upper = shortName;
        for (char& ch : upper)
            ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
        f.text = upper + " (" + formats[i].longName + ")";
        // The pattern keeps the short name's own letter case; only the shown text is upper-cased.
        f.pattern = "*." + shortName;
        all += (all.empty() ? "" : ";") + f.pattern;
        list.push_back(f);
    }
    if (formats.size() >= 2) {
        ImageFormat a;
        a.caps = 0xFFFFFFFFu;
        a.text = allText;
        a.pattern = all;
        list.push_back(a);
    }
    return list;
}

ImageFilter FilterForClass(const std::vector<ImageFormat>& list, unsigned classBit) {
    ImageFilter out;
    for (const ImageFormat& f : list) {
        // "All formats" (id 0) goes with every class.
        if (f.id != 0 && (!(f.caps & classBit) || (f.caps & 0x800)))
            continue;
        // Each text and pattern pair adds one id, so a filter position chosen in the dialog
        // indexes ids. The id 0 test above is needed because that entry's caps have all bits set,
        // 0x800 included, which would otherwise exclude it.
        out.filter += f.text + "|" + f.pattern + "|";
        out.ids.push_back(f.id);
    }
    return out;
}

}  // namespace capdesk
