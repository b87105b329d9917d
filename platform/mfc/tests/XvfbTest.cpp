// The sample program on a real X server: its window comes up, the menu
// opens the settings dialog, keys typed on the server reach the dialog's
// fields (Enter takes them through data exchange, Esc leaves them), and the
// menu's Exit ends the program.

#include <gtest/gtest.h>

#include "platform/display/tests/XvfbSample.h"

TEST(XvfbTest, TheSampleProgramRunsOnAnXServer) {
    xtest::RunSampleOnX({{KN_MFC_SAMPLE, "/steps"},
                         "Sample",
                         {"xdotool key alt+t", "xdotool key s"},
                         "settings shown",
                         "Sample Settings",
                         {{"xdotool type 7 && xdotool key Return", "settings closed 1 count 7"},
                          {"xdotool type 55 && xdotool key Escape", "settings closed 2 count 7"}},
                         {"xdotool key alt+t", "xdotool key x"}});
}
