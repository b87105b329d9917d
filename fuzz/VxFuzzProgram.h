#pragma once
// What the vector program's fuzz targets run in: a headless test driver
// that answers the message boxes of refused input, and the program's
// application object with its resources.

#include <cstdlib>

#include "fuzz/FuzzCheck.h"
#include "platform/mfc/CWinApp.h"
#include "platform/user/TestDriver.h"
#include "vectorapp/resources/VxRcModule.h"

namespace vxfuzz {

struct Program {
    kn::TestDriver driver;
    CWinApp app{"Vectoria"};
};

// Made on the first input, kept for the run.
inline void Start() {
    setenv("KINOVIA_DISPLAY", "headless", 0);
    static Program* p = [] {
        auto* q = new Program;
        CHECK(VxRcGetModule() != nullptr);
        return q;
    }();
    (void)p;
}

} // namespace vxfuzz
