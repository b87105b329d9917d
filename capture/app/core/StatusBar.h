#pragma once
// The status bar's layouts, the widths of their panes and the progress
// meter's arithmetic.

#include <functional>
#include <string>
#include <vector>

namespace capdesk {

// Pane ids.
inline constexpr int kPaneMode = 59146;
inline constexpr int kPanePosition = 59143;
inline constexpr int kPaneTrack = 59144;
inline constexpr int kPaneVolume = 59145;
inline constexpr int kPaneMarkIn = 59147;
inline constexpr int kPaneMarkOut = 59148;
inline constexpr int kPaneText = 0;

// Layouts 0 to 5; any other number is layout 4.
int NormaliseLayout(int layout);
const std::vector<int>& LayoutPanes(int layout);
// Index of the stretching pane of a layout.
int StretchingPane(int layout);
// The texts whose widest sets each pane's width (empty for the stretching
// pane). frameCount: the open file's frames (0 without one).
std::vector<std::vector<std::string>> PaneWidthTexts(int layout, long frameCount);
// Each pane's width in the bar's font: the widest of its texts.
std::vector<int> PaneWidths(int layout, long frameCount, const std::function<int(const std::string&)>& measure);

// "%ld/%ld" with the current frame (clamped to the last) + 1 and the count.
std::string PositionText(long current, long frameCount);

// The progress meter.
class ProgressMeter {
public:
    // Keys waiting in the queue: 0 none, 1 Escape, 2 Escape with Shift held.
    using KeyReader = std::function<int()>;
    void Start(long total, bool abortable, int left, int width, KeyReader keys = nullptr);
    struct Step {
        int percent = 0;
        bool moved = false;   // the strip from oldEdge to newEdge is inverted
        int oldEdge = 0, newEdge = 0;
        bool abort = false;
    };
    // The step's effect; abort when the user asked to stop.
    Step StepTo(long done);
    void End();
    bool Active() const { return active_; }
    bool Aborted() const { return abort_; }
    bool ShiftAborted() const { return shiftAbort_; }
    long Total() const { return total_; }

private:
    bool active_ = false;
    bool abortable_ = false;
    long total_ = 0;
    int last_ = -1;
    int left_ = 0, width_ = 0, edge_ = 0;
    bool abort_ = false, shiftAbort_ = false;
    KeyReader keys_;
};

}  // namespace capdesk
