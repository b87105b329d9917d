// The sample program on a real X server: it comes up, keys typed on the
// server reach its forms (a shortcut opens the dialog, Enter presses the
// default button, Esc the cancel one), and the File menu's Exit ends it.
// About two seconds: a server of its own and a program on it, end to end.

#include <sys/wait.h>

#include <fstream>

#include <gtest/gtest.h>

#include "platform/display/tests/XvfbSession.h"
#include "tests/TestSupport.h"

namespace {

TEST(XvfbTest, TheSampleProgramRunsOnAnXServer) {
    std::string missing;
    if (!xtest::HaveTools(&missing))
        GTEST_SKIP() << "missing " << missing;
    xtest::XvfbSession server;
    std::string why;
    if (!server.Start("800x600x24", {}, &why))
        GTEST_SKIP() << "no X server: " << why;
    std::string folder = kntest::ScratchFolder();
    std::string out = folder + "/sample.out";
    // In sanitizer builds the program's leak check passes over fontconfig, as
    // the test programs' does.
    std::ofstream(folder + "/lsan.supp") << "leak:libfontconfig.so\n";
    pid_t pid = server.Spawn(
        {KN_VCL_SAMPLE},
        {"KINOVIA_DISPLAY=x11", "KINOVIA_AUDIO=none", "LSAN_OPTIONS=suppressions=" + folder + "/lsan.supp"},
        out);
    ASSERT_TRUE(xtest::WaitForLine(out, "ready", 20000)) << "the program did not come up";
    auto window = [&](const std::string& title) {
        return server.Run("xdotool search --sync --onlyvisible --name \"^" + title + "$\"", 10);
    };
    ASSERT_FALSE(window("Sample").empty()) << "the main form is not on the screen";
    // Keys go to the window with the server's focus: each step waits for it.
    auto focusOn = [&](const std::string& title) {
        return xtest::WaitFor(
            [&] { return server.Run("xdotool getwindowfocus getwindowname") == title + "\n"; }, 10000);
    };

    struct Case {
        const char* keys; // typed in the open dialog
        const char* closed;
    };
    const Case cases[] = {
        {"xdotool type 7 && xdotool key Return", "dialog closed 1 value 7"},
        {"xdotool key Escape", "dialog closed 2 value 42"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys);
        size_t from = xtest::ReadLines(out).size();
        ASSERT_TRUE(focusOn("Sample")) << "the main form does not have the focus";
        server.Run("xdotool key ctrl+o");
        ASSERT_TRUE(xtest::WaitForLine(out, "dialog shown", 10000, from));
        ASSERT_FALSE(window("Sample Dialog").empty()) << "the dialog is not on the screen";
        ASSERT_TRUE(focusOn("Sample Dialog")) << "the dialog does not have the focus";
        server.Run(c.keys);
        if (!xtest::WaitForLine(out, c.closed, 10000, from)) {
            std::string said;
            for (const std::string& l : xtest::ReadLines(out))
                said += l + "; ";
            ADD_FAILURE() << "the dialog did not close as asked; the program said: " << said;
        }
    }

    ASSERT_TRUE(focusOn("Sample"));
    server.Run("xdotool key alt+f");
    server.Run("xdotool key x");
    ASSERT_TRUE(xtest::WaitForLine(out, "exit", 10000)) << "Exit did not end the program";
    int status = -1;
    EXPECT_TRUE(xtest::WaitFor([&] { return waitpid(pid, &status, WNOHANG) == pid; }, 5000));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

} // namespace
