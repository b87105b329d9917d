/*
 * Holds the parts of the DV recorder that need no window. CheckSource decides whether a movie may
 * be recorded and tells the caller whether its information is still held. FormatFrameTime and
 * SliderMap turn frame numbers into the text and the pixel positions of the preview page, and the
 * two row functions compute where each page's transport buttons go. Nothing is kept between calls.
 */
#include "output/dvrecplug/DvRecCore.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "output/dvrecplug/DvRecIds.h"
#include "platform/suite/z32video/Z32Video.h"

namespace dvrec {

SourceCheck CheckSource(const char* path, VIOFILEINFO& info) {
    SourceCheck r;
    if (!path || !*path)
        return r;
    const std::string full = path;
    const size_t slash = full.find_last_of('/');
    const std::string name = slash == std::string::npos ? full : full.substr(slash + 1);
    // The path travels in 260-byte records.
    if (name.size() > 250 || full.size() >= 260) {
        r.message = IDS_DVR_BADNAME;
        return r;
    }
    if (name.size() > 4) {
        std::string end = name.substr(name.size() - 4);
        // Folding the case by hand touches ASCII letters alone and does not depend on the locale;
        // "clip.avi" and "clip.Avi" both pass.
        for (char& c : end)
            c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
        if (end != ".AVI") {
            r.message = IDS_DVR_NOTAVI;
            return r;
        }
    }
    std::memset(&info, 0, sizeof info);
    info.dwSize = sizeof info;
    // The terminator is copied too; the length check above keeps the total within 260 bytes.
    std::memcpy(info.szFileName, full.c_str(), full.size() + 1);
    if (zVideoGetFileInfo(&info) <= 0) {
        r.message = IDS_DVR_UNREADABLE;
        return r;
    }
    // Set as soon as the read succeeds, so that a refusal that returns directly below still tells
    // the caller there is something to free.
    r.held = true;
    if (info.dwCompression != 0x64737664u) {
        r.message = IDS_DVR_NOTDVAVI;
        return r;
    }
    if (info.wWidth != 720) {
        r.message = IDS_DVR_BADWIDTH;
        return r;
    }
    if (info.wHeight != 480 && info.wHeight != 576) {
        r.message = IDS_DVR_BADHEIGHT;
        return r;
    }
    if (!info.wHasVideo || info.dwDVType != 1) {
        zVideoFreeFileInfo(&info);
        r.held = false;
        r.message = info.wHasVideo ? IDS_DVR_NOTTYPE1 : IDS_DVR_UNREADABLE;
        return r;
    }
    r.accepted = true;
    return r;
}

std::string FormatFrameTime(long frame, unsigned long rate, int lines) {
    const double fps = rate / 1000.0;
    if (fps <= 0 || frame < 0)
        return "00:00:00:00";
    // A small allowance keeps a whole number of seconds from falling short.
    const long s = static_cast<long>(std::floor(frame / fps + 1e-9));
    // What remains after the whole seconds. At rate 29970, frame 59 is 1 second and 59 - 29.97 =
    // 29.03, so 29 frames; frame 60 starts second 2 with 0 frames.
    const long frames = static_cast<long>(std::floor(frame - s * fps + 1e-9));
    char text[48];
    std::snprintf(text, sizeof text, "%02ld:%02ld:%02ld%c%02ld", s / 3600, (s / 60) % 60, s % 60,
                  lines == 480 ? '.' : ':', frames);
    return text;
}

int SliderMap::PositionOf(long frame) const {
    if (frames <= 0)
        return minimum;
    frame = std::clamp<long>(frame, 0, frames);
    // The product is taken in 64 bits because frame times pixels can pass 32. With range 10 to 210
    // and 100 frames, frame 25 gives 10 + 25 * 200 / 100 = 60.
    return minimum + static_cast<int>(static_cast<long long>(frame) * (maximum - minimum) / frames);
}

long SliderMap::FrameOf(int position) const {
    // The right end stands for the frame count itself, one past the last frame, and this test
    // comes first so that rounding cannot miss it.
    if (position >= maximum)
        return frames;
    if (position <= minimum || maximum <= minimum)
        return 0;
    // Both directions round down, so a round trip can land earlier: with range 0 to 3 and 10
    // frames, frame 5 gives position 1, which gives frame 3.
    return std::clamp<long>(
        static_cast<long>(static_cast<long long>(position - minimum) * frames / (maximum - minimum)), 0,
        frames);
}

namespace {

// Turns offsets within a row into page coordinates, keeping ids, widths and order.
std::vector<ButtonPlace> Row(int start, std::initializer_list<ButtonPlace> offsets) {
    std::vector<ButtonPlace> row;
    for (const ButtonPlace& b : offsets)
        row.push_back({b.id, start + b.left, b.width});
    return row;
}

} // namespace

std::vector<ButtonPlace> PreviewRow(int boxLeft, int boxWidth) {
    // A box at 10 that is 360 wide starts the row at 10 + 100 / 2 = 60, so PLAY stands at 86.
    return Row(boxLeft + (boxWidth - 260) / 2, {{IDC_DVR_STOP, 0, 26},
                                                {IDC_DVR_PLAY, 26, 42},
                                                {IDC_DVR_PAUSE, 26, 42},
                                                {IDC_DVR_BEGIN, 114, 26},
                                                {IDC_DVR_REWIND, 140, 26},
                                                {IDC_DVR_PREV, 166, 26},
                                                {IDC_DVR_NEXT, 192, 26},
                                                {IDC_DVR_FORWARD, 218, 26},
                                                {IDC_DVR_END, 244, 26}});
}

std::vector<ButtonPlace> RecordRow(int boxLeft, int boxWidth) {
    // The last button ends at 276 + 42 = 318, which centres the row. PLAY and PAUSE have separate
    // places here, as this page shows both at once.
    return Row(boxLeft + (boxWidth - 318) / 2, {{IDC_DVR_STOP, 0, 26},
                                                {IDC_DVR_PLAY, 26, 42},
                                                {IDC_DVR_PAUSE, 68, 42},
                                                {IDC_DVR_REWIND, 120, 26},
                                                {IDC_DVR_PREV, 146, 26},
                                                {IDC_DVR_NEXT, 172, 26},
                                                {IDC_DVR_FORWARD, 198, 26},
                                                {IDC_DVR_TRANS, 234, 42},
                                                {IDC_DVR_RECORD, 276, 42}});
}

} // namespace dvrec
