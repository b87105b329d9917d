#pragma once
// The sample's windows under the test driver, in the test's own process (the
// headless display): what the same input gives there is what the sample on
// an X server must give.

#include <string>
#include <vector>

#include "platform/display/tests/SampleWindows.h"
#include "platform/user/TestDriver.h"

namespace xtest {

class DriverSample {
public:
    // `originX`/`originY` move the main window (the sample's --origin).
    explicit DriverSample(int originX = 40, int originY = 40);
    ~DriverSample();
    kn::TestDriver& Driver() { return driver_; }
    const sample::Windows& Windows() const { return windows_; }
    std::vector<std::string>& Log() { return log_; }
    // A point of a window (its client coordinates) on the screen.
    POINT Screen(HWND window, int x, int y) const;
    // A point of a window relative to the main window's top-left corner.
    POINT InMain(HWND window, int x, int y) const;

private:
    kn::TestDriver driver_;
    sample::Windows windows_;
    std::vector<std::string> log_;
};

HINSTANCE SampleInstance();

} // namespace xtest
