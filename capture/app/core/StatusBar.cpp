// Status-bar layouts and the progress meter.

#include "capture/app/core/StatusBar.h"

#include <algorithm>
#include <cstdio>

namespace capdesk {

// Supplies the status bar's pane tables and widths, and separately the arithmetic of a progress
// strip. The layout functions rely on NormaliseLayout, so an unknown number means the same panes
// to each of them, and PaneWidths measures the sample texts from PaneWidthTexts. A ProgressMeter
// needs Start before StepTo, which turns the work done into a percentage and a pixel edge and
// polls for an abort; End takes a last step unless one was seen.
int NormaliseLayout(int layout) { return layout >= 0 && layout <= 5 ? layout : 4; }

const std::vector<int>& LayoutPanes(int layout) {
    static const std::vector<int> layouts[6] = {
        {kPaneMode, kPanePosition, kPaneTrack, kPaneVolume, kPaneText},
        {kPaneMode, kPanePosition},
        {kPaneMode, kPanePosition, kPaneMarkIn, kPaneMarkOut, kPaneText},
        {kPaneText},
        {kPaneMode, kPaneText},
        {kPaneMode, kPanePosition, kPaneTrack, kPaneVolume, kPaneMarkIn, kPaneMarkOut, kPaneText},
    };
    return layouts[NormaliseLayout(layout)];
}

int StretchingPane(int layout) {
    layout = NormaliseLayout(layout);
    // Layout 1 has no text pane, so its position pane stretches; in the other layouts the text
    // pane stands last.
    return layout == 1 ? 1 : static_cast<int>(LayoutPanes(layout).size()) - 1;
}

std::vector<std::vector<std::string>> PaneWidthTexts(int layout, long frameCount) {
    layout = NormaliseLayout(layout);
    const std::vector<int>& panes = LayoutPanes(layout);
    std::vector<std::vector<std::string>> texts(panes.size());
    int digits = 1;
    for (long n = frameCount; n >= 10; n /= 10)
        ++digits;
    // Builds a sample with room for the count on both sides of the slash: 1234 frames give 4
    // digits and thus "/55555555".
    std::string slash = "/";
    for (int i = 0; i < digits; ++i)
        slash += "55";
    const int stretch = StretchingPane(layout);
    for (size_t i = 0; i < panes.size(); ++i) {
        if (static_cast<int>(i) == stretch)
            continue;
        std::vector<std::string>& t = texts[i];
        switch (panes[i]) {
        case kPaneMode:
            if (layout == 1)
                t = {"100%"};
            else
                t = {"Playback", "Capture", "Preview", "Overlay"};
            break;
        case kPanePosition:
            if (layout == 2)
                t = {"-55:55:55:55"};
            else if (layout == 5)
                t = {"55555/55555", slash};
            else
                t = {slash};
            break;
        case kPaneTrack:
            t = {"Audio/Video", "Audio Only", "Video Only"};
            break;
        case kPaneVolume:
            t = {"Volume: Mute", "Volume: 100%"};
            break;
        case kPaneMarkIn:
            t = {layout == 2 ? "In: 55:55:55:55 " : "MarkIn:555555"};
            break;
        case kPaneMarkOut:
            t = {layout == 2 ? "Out: 55:55:55:55 " : "MarkOut:555555"};
            break;
        default:
            break;
        }
    }
    return texts;
}

std::vector<int> PaneWidths(int layout, long frameCount, const std::function<int(const std::string&)>& measure) {
    std::vector<int> widths;
    for (const auto& texts : PaneWidthTexts(layout, frameCount)) {
        // The stretching pane has no texts and keeps width 0, which still holds its place so that
        // indexes match LayoutPanes.
        int w = 0;
        for (const std::string& t : texts)
            w = std::max(w, measure(t));
        widths.push_back(w);
    }
    return widths;
}

std::string PositionText(long current, long frameCount) {
    if (frameCount <= 0)
        return std::string();
    // The current frame is 0-based: with 100 frames, 250 becomes 99 and shows "100/100", and -5
    // shows "1/100".
    current = std::clamp(current, 0L, frameCount - 1);
    char text[48];
    std::snprintf(text, sizeof text, "%ld/%ld", current + 1, frameCount);
    return text;
}

void ProgressMeter::Start(long total, bool abortable, int left, int width, KeyReader keys) {
    active_ = true;
    abortable_ = abortable;
    total_ = total;
    // Marks that no step was taken yet, so a first step at 0 percent counts as moved although its
    // edge still equals the left one.
    last_ = -1;
    left_ = left;
    width_ = width;
    edge_ = left;
    abort_ = shiftAbort_ = false;
    keys_ = std::move(keys);
}

ProgressMeter::Step ProgressMeter::StepTo(long done) {
    Step s;
    if (!active_) {
        s.abort = true;
        return s;
    }
    if (total_ <= 0)
        total_ = 100;
    int edge;
    if (done < total_) {
        // Adding half the total rounds to the nearest percent: 2 of 3 gives (1 + 200) / 3 = 67. A
        // negative count is taken as 0, and long long keeps the multiplication by 100 from
        // overflowing a 32-bit long.
        long long d = (total_ / 2 + static_cast<long long>(std::max(0L, done)) * 100) / total_;
        s.percent = static_cast<int>(std::min(d, 100LL));
        edge = left_ + s.percent * width_ / 100;
    } else {
        s.percent = 100;
        edge = left_ + width_;
    }
    s.oldEdge = edge_;
    s.newEdge = edge;
    if (edge != edge_ || (s.percent == 0 && last_ < 0)) {
        s.moved = true;
        edge_ = edge;
    }
    last_ = s.percent;
    if (!abortable_)
        return s;
    // An abort sticks until the next Start. Later steps report it without reading another key, so
    // shiftAbort_ keeps describing the key that caused it.
    if (abort_) {
        s.abort = true;
        return s;
    }
    shiftAbort_ = false;
    int key = keys_ ? keys_() : 0;
    if (key) {
        abort_ = true;
        shiftAbort_ = key == 2;
    }
    s.abort = abort_;
    return s;
}

void ProgressMeter::End() {
    if (!active_)
        return;
    // Must come before active_ is cleared, because StepTo returns early on an inactive meter. An
    // abortable meter reads a key here too, so Aborted() can still turn true during End.
    if (!abort_)
        StepTo(total_);
    active_ = false;
}

}  // namespace capdesk
