// The sample program on a real X server: it comes up, keys typed on the
// server reach its forms (a shortcut opens the dialog, Enter presses the
// default button, Esc the cancel one), and the File menu's Exit ends it.
// About two seconds: a server of its own and a program on it, end to end.

#include <gtest/gtest.h>

#include "platform/display/tests/XvfbSample.h"

namespace {

TEST(XvfbTest, TheSampleProgramRunsOnAnXServer) {
    xtest::RunSampleOnX({{KN_VCL_SAMPLE},
                         "Sample",
                         {"xdotool key ctrl+o"},
                         "dialog shown",
                         "Sample Dialog",
                         {{"xdotool type 7 && xdotool key Return", "dialog closed 1 value 7"},
                          {"xdotool key Escape", "dialog closed 2 value 42"}},
                         {"xdotool key alt+f", "xdotool key x"}});
}

} // namespace
