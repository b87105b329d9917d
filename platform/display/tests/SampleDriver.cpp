/*
 * Creates the sample's windows in the calling process, collects their log lines in log_ and
 * destroys them again, pumping the driver until idle afterwards so that queued messages are
 * handled.
 */
#include "platform/display/tests/SampleDriver.h"

namespace xtest {

HINSTANCE SampleInstance() {
    return kn::InstanceOfAddress(reinterpret_cast<const void*>(&SampleInstance));
}

DriverSample::DriverSample(int originX, int originY) {
    windows_ = sample::Create(SampleInstance(), [this](const std::string& line) { log_.push_back(line); }, {},
                              {originX, originY});
    driver_.PumpUntilIdle();
}

DriverSample::~DriverSample() {
    if (IsWindow(windows_.tool))
        DestroyWindow(windows_.tool);
    if (IsWindow(windows_.main))
        DestroyWindow(windows_.main);
    driver_.PumpUntilIdle();
}

POINT DriverSample::Screen(HWND window, int x, int y) const {
    POINT p{x, y};
    ClientToScreen(window, &p);
    return p;
}

// Counts from the corner of the outer frame, since GetWindowRect includes the title bar and
// borders.
POINT DriverSample::InMain(HWND window, int x, int y) const {
    POINT p = Screen(window, x, y);
    RECT r{};
    GetWindowRect(windows_.main, &r);
    return {p.x - r.left, p.y - r.top};
}

} // namespace xtest
