/*
 * Drives a program's dialog with keystrokes on an X server of its own, once per case. Two sources
 * show progress: lines the program writes to an output file, and xdotool's view of windows and
 * focus. Each round waits on both before the case's keys go out.
 */
#include "platform/display/tests/XvfbSample.h"

#include <sys/wait.h>

#include <fstream>

#include <gtest/gtest.h>

#include "platform/display/tests/XvfbSession.h"
#include "tests/TestSupport.h"

namespace xtest {

void RunSampleOnX(const SampleScript& script) {
    std::string missing;
    // Skips and fatal assertions return from this function only, so code after the call in the
    // test body still runs.
    if (!HaveTools(&missing))
        GTEST_SKIP() << "missing " << missing;
    XvfbSession server;
    std::string why;
    if (!server.Start("800x600x24", {}, &why))
        GTEST_SKIP() << "no X server: " << why;
    std::string folder = kntest::ScratchFolder();
    std::string out = folder + "/sample.out";
    // In sanitizer builds the program's leak check passes over fontconfig, as
    // the test programs' does.
    std::ofstream(folder + "/lsan.supp") << "leak:libfontconfig.so\n";
    pid_t pid = server.Spawn(
        script.argv,
        {"KINOVIA_DISPLAY=x11", "KINOVIA_AUDIO=none", "LSAN_OPTIONS=suppressions=" + folder + "/lsan.supp"},
        out);
    ASSERT_TRUE(WaitForLine(out, "ready", 30000)) << "the program did not come up";
    auto window = [&](const std::string& title) {
        // The anchors keep a longer title that contains this one from matching; the title itself
        // is read as a regular expression.
        return server.Run("xdotool search --sync --onlyvisible --name \"^" + title + "$\"", 10);
    };
    ASSERT_FALSE(window(script.mainTitle).empty()) << "the main window is not on the screen";
    // Keys go to the window with the server's focus: each step waits for it.
    auto focusOn = [&](const std::string& title) {
        return WaitFor([&] { return server.Run("xdotool getwindowfocus getwindowname") == title + "\n"; },
                       20000);
    };
    auto type = [&](const std::vector<std::string>& commands) {
        for (const std::string& c : commands)
            server.Run(c);
    };
    for (const SampleScript::Case& c : script.cases) {
        SCOPED_TRACE(c.keys);
        // Lines from earlier rounds stay in the file. With 3 lines present, the waits below pass
        // over those 3, so an old report can't satisfy them.
        size_t from = ReadLines(out).size();
        ASSERT_TRUE(focusOn(script.mainTitle)) << "the main window does not have the focus";
        type(script.open);
        ASSERT_TRUE(WaitForLine(out, script.shown, 20000, from));
        ASSERT_FALSE(window(script.dialogTitle).empty()) << "the dialog is not on the screen";
        ASSERT_TRUE(focusOn(script.dialogTitle)) << "the dialog does not have the focus";
        server.Run(c.keys);
        // Not fatal, so later cases still run if the main window regains the focus.
        if (!WaitForLine(out, c.closed, 20000, from)) {
            std::string said;
            for (const std::string& l : ReadLines(out))
                said += l + "; ";
            ADD_FAILURE() << "the dialog did not close as asked; the program said: " << said;
        }
    }
    ASSERT_TRUE(focusOn(script.mainTitle));
    type(script.exit);
    ASSERT_TRUE(WaitForLine(out, "exit", 20000)) << "the program did not end";
    // -1 doesn't decode as a normal exit, so a child that is never reaped fails the last check
    // too.
    int status = -1;
    EXPECT_TRUE(WaitFor([&] { return waitpid(pid, &status, WNOHANG) == pid; }, 15000));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

} // namespace xtest
