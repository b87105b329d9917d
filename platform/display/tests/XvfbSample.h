#pragma once
// A sample program driven on an X server of the test's own: it starts with
// the x11 display and tells its steps on its output; keys typed on the
// server open its dialog, fill it and close it; other keys end it. The
// checks are the test's (gtest); the test is skipped when the tools or the
// server are missing.

#include <string>
#include <vector>

namespace xtest {

struct SampleScript {
    std::vector<std::string> argv; // the program and its arguments
    std::string mainTitle;         // the main window's title
    std::vector<std::string> open; // xdotool commands that open the dialog
    std::string shown;             // the line the program says when it opens
    std::string dialogTitle;
    struct Case {
        std::string keys;   // a shell command typing into the open dialog
        std::string closed; // the line the program says when it closes
    };
    std::vector<Case> cases;
    std::vector<std::string> exit; // xdotool commands that end the program
};

// Runs the script; every wait is bounded.
void RunSampleOnX(const SampleScript& script);

} // namespace xtest
