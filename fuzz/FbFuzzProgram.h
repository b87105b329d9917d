#pragma once
// What the paint program's fuzz targets run in: its application object,
// started headless on the first input and kept for the run, with a test
// driver that answers the message boxes of refused input.

#include <cstdlib>
#include <memory>

#include "fuzz/FuzzCheck.h"
#include "paintapp/document/FrbApp.h"
#include "platform/mfc/AfxTestRun.h"
#include "platform/user/TestDriver.h"

namespace fbfuzz {

struct Program {
    kn::TestDriver driver; // answers the program's message boxes
    CFrbApp app;
    std::unique_ptr<kn::AppTestRun> run;
};

inline Program* Started() {
    setenv("KINOVIA_DISPLAY", "headless", 0);
    static Program* p = [] {
        auto* q = new Program;
        q->run = std::make_unique<kn::AppTestRun>(q->driver, q->app);
        CHECK(q->run->Start(""));
        q->driver.PumpUntilIdle();
        return q;
    }();
    return p;
}

} // namespace fbfuzz
