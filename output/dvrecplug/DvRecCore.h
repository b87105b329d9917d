#pragma once
// What the DV recording plug-in works out without windows: the checks a
// movie passes before it can go to tape, its time text, and the slider's
// mapping between frames and pixels.

#include <string>
#include <vector>

#include "platform/suite/z32video/VioRecords.h"

namespace dvrec {

// The outcome of the source checks.
struct SourceCheck {
    int message = 0; // the string to show; 0 none (accepted, or refused silently)
    bool accepted = false;
    bool held = false; // the file information stays held (freed by the caller later)
};

// Runs the checks in their order on `path`, reading its information into
// `info`: no path (refused, no message); a file name over 250 characters or
// a path of 260 bytes or more (5); not ".AVI" (1724); unreadable (1309);
// not DV video (1703); width not 720 (1740); height not 480 or 576 (1741);
// no video (1309); not type 1 (1315). The last two refusals free the
// information at once; earlier ones after reading leave it held.
SourceCheck CheckSource(const char* path, VIOFILEINFO& info);

// A frame's time: hh:mm:ss:ff, with '.' before the frames for 480-line
// clips. rate is frames per second times 1000.
std::string FormatFrameTime(long frame, unsigned long rate, int lines);

// The slider's pixel range [minimum, maximum] and the frame count.
struct SliderMap {
    int minimum = 0, maximum = 0;
    long frames = 0;
    int PositionOf(long frame) const;
    long FrameOf(int position) const;
};

// A transport button's place in its row: its control id, left edge and width.
struct ButtonPlace {
    unsigned id;
    int left, width;
};
// The rows under the picture for a box starting at `boxLeft`, `boxWidth`
// pixels wide: the preview page's nine buttons from m = (width - 260) / 2
// (PLAY and PAUSE share a place), the record page's from b = (width - 318) / 2.
std::vector<ButtonPlace> PreviewRow(int boxLeft, int boxWidth);
std::vector<ButtonPlace> RecordRow(int boxLeft, int boxWidth);

} // namespace dvrec
