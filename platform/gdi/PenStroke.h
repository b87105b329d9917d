#pragma once
// The pixels a pen lights: one-pixel (cosmetic) lines with their dash
// styles, and wide (geometric) strokes as filled outlines with round,
// square or flat ends and round, bevel or mitre joins. The pixels of one
// drawing call are collected first and painted once each, so exclusive-or
// drawing never toggles a pixel twice within a call.

#include <vector>

#include "platform/gdi/DeviceContextData.h"
#include "platform/gdi/Scan.h"

namespace kn {

class PenStroke {
public:
    PenStroke(DeviceContextObject& dc, const PenObject* pen);

    bool Null() const { return null_; }
    bool Wide() const { return width_ > 1; }
    int Width() const { return width_; }
    bool InsideFrame() const { return insideFrame_; }

    // A line in surface pixels without its last pixel (cosmetic pens), or a
    // wide stroke of the polyline (open or closed).
    void Line(POINT a, POINT b);
    void Polyline(const std::vector<POINT>& points, bool closed);
    // Restarts the dash pattern (at a MoveTo).
    void ResetStyle() { phase_ = 0; }
    int Phase() const { return phase_; }
    void SetPhase(int phase) { phase_ = phase; }

    // Pixels given as a region take part too (the outline of a shape).
    void AddRegion(const RegionData& region) { extra_ = extra_.Unite(region); }
    // Everything collected so far, in surface pixels.
    RegionData OnRegion() const;
    RegionData GapRegion() const;
    // Paints the collected pixels through the DC's clip and ROP2.
    void Paint();

private:
    void WideSegments(const std::vector<PointD>& points, bool closed);
    void AddCircle(PointD centre, double radius);

    DeviceContextObject& dc_;
    bool null_ = false;
    bool insideFrame_ = false;
    int width_ = 1;
    uint32_t colour_ = 0;
    UINT endCap_ = PS_ENDCAP_ROUND;
    UINT join_ = PS_JOIN_ROUND;
    std::vector<int> pattern_; // on, off, on, off... lengths; empty = solid
    int phase_ = 0;
    std::vector<POINT> on_, gap_;
    RegionData extra_;
    std::vector<PointD> polys_;
    std::vector<int> polyCounts_;
    RECT rows_{};
    // The clip with a margin: nothing outside it can be painted.
    RECT bounds_{};
    // cos and sin of the turns of the last circle's polygon.
    std::vector<PointD> circleTurns_;
};

// The pixels of the line from a to b, without b, clipped to `bounds`
// (margins are the caller's); calls f(x, y) for each, in order from a.
template <class F> void ForEachLinePixel(POINT a, POINT b, const RECT& bounds, F f);

} // namespace kn

#include "platform/gdi/PenStrokeLine.inl"
