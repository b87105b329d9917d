#pragma once
// The class library's scroll bar and track bar with one more flag,
// released: false while the mouse button is held on the bar, true after
// it went up. On release the owner's change handler runs once more, so it
// sees a last change with released set; a slider can then do on release
// what is too slow to do on every move.

#include "platform/vcl/Vcl.h"

namespace framemill {

class QScrollbar2 : public TScrollBar {
    VCL_CLASS(QScrollbar2, TScrollBar)

    explicit QScrollbar2(TComponent* owner) : TScrollBar(owner) {}
    bool Released() const { return released_; }

protected:
    void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override;
    void MouseUp(TMouseButton button, TShiftState shift, int x, int y) override;

private:
    bool released_ = true;
};

class QTrackBar2 : public TTrackBar {
    VCL_CLASS(QTrackBar2, TTrackBar)

    explicit QTrackBar2(TComponent* owner) : TTrackBar(owner) {}
    bool Released() const { return released_; }

protected:
    // Made without the selection-range style.
    void CreateParams(TCreateParams& params) override;
    void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override;
    void MouseUp(TMouseButton button, TShiftState shift, int x, int y) override;

private:
    bool released_ = true;
};

// A copy of the bar with its owner, bounds, kind, parent and change and
// scroll handlers (the track bar's copy: its tick marks and style, not its
// scroll handler); the given bar is freed when asked and its name passes
// to the copy. Null when the copy cannot be made.
QScrollbar2* CloneScrollBar2(TScrollBar* bar, bool freeGivenBar);
QTrackBar2* CloneTrackBar2(TTrackBar* bar, bool freeGivenBar);

} // namespace framemill
