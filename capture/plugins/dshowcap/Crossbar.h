#pragma once
// The inputs that the crossbars in front of an analog capture device can
// route to it, the TV tuner's saved settings and the device's property
// pages.

#include <vector>

#include "capture/plugins/dshowcap/DShowCap.h"

namespace dshowcap {

// One routing step through one crossbar.
struct CROSSBARSTEP {
    ComPtr<IAMCrossbar> crossbar;
    long videoIn = 0, videoOut = 0;
    long audioIn = -1, audioOut = -1;  // related audio pins, -1 none
    long inType = 0, outType = 0;      // physical connector types
    long depth = 0;                    // 0 next to the capture filter
};

class CrossbarRouter {
public:
    // The routes from the capture filter's analog video input upstream.
    explicit CrossbarRouter(IPin* analogIn);
    int InputCount() const { return static_cast<int>(routes_.size()); }
    // The connector type of input n (its outermost step).
    long InputType(int n) const;
    // Routes input n; the result of its last video routing.
    HRESULT Route(int n);
    int Current() const { return current_; }
    // The crossbar at the depth next to the capture filter (0) or the one
    // upstream of it (1), or null.
    ComPtr<IUnknown> Crossbar(int depth) const;

private:
    bool Find(IPin* start, long depth, std::vector<CROSSBARSTEP> chain);
    std::vector<std::vector<CROSSBARSTEP>> routes_;  // "RoutingList", outermost first
    int current_ = -1;
};

void BuildRouter();
void DeleteRouter();
// The property pages of the device and, with an audio capture device, the
// input selection of the settings.
void CollectPagesAndRoute();
void ApplyTunerSettings();
void SaveTunerSettings();
ComPtr<IUnknown> FindTuner();

} // namespace dshowcap
