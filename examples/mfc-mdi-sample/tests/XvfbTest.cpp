// The MDI sample on an X server of the test's own, driven from outside as
// a user would: two new documents, tiled; the tool bar dragged off its
// dock; the Options sheet opened and closed with OK; Alt+F4. The program
// ends well, its frame and the floating frame were windows of the server,
// and the registry keeps the tool bar floating.

#include <sys/wait.h>

#include <fstream>

#include <gtest/gtest.h>

#include "platform/display/tests/XvfbSession.h"
#include "platform/kernel/Registry.h"
#include "platform/mfc/AfxRes.h"
#include "tests/TestSupport.h"

namespace {

std::vector<std::string> Words(const std::string& line) {
    std::vector<std::string> words;
    std::string w;
    for (char c : line + " ") {
        if (c == ' ') {
            if (!w.empty())
                words.push_back(w);
            w.clear();
        } else {
            w += c;
        }
    }
    return words;
}

// The line of the program's output that starts with `head`.
std::string LineStarting(const std::string& out, const std::string& head) {
    for (const std::string& l : xtest::ReadLines(out))
        if (l.compare(0, head.size(), head) == 0)
            return l;
    return "";
}

} // namespace

TEST(MdiSampleXvfbTest, ARunOnAnXServerKeepsTheFloatingBar) {
    std::string missing;
    if (!xtest::HaveTools(&missing))
        GTEST_SKIP() << "missing " << missing;
    xtest::XvfbSession server;
    std::string why;
    if (!server.Start("1024x768x24", {}, &why))
        GTEST_SKIP() << "no X server: " << why;
    std::string folder = kntest::ScratchFolder();
    std::string out = folder + "/sample.out";
    std::ofstream(folder + "/lsan.supp") << "leak:libfontconfig.so\n";
    pid_t pid = server.Spawn(
        {KN_MDI_SAMPLE, "/steps"},
        {"KINOVIA_DISPLAY=x11", "KINOVIA_AUDIO=none", "LSAN_OPTIONS=suppressions=" + folder + "/lsan.supp"}, out);
    ASSERT_TRUE(xtest::WaitForLine(out, "ready", 20000)) << "the program did not come up";
    std::vector<std::string> ready = Words(LineStarting(out, "ready grip"));
    ASSERT_EQ(ready.size(), 4u);
    int gripX = std::stoi(ready[2]), gripY = std::stoi(ready[3]);
    auto title = [&] { return server.Run("xdotool getwindowfocus getwindowname"); };
    ASSERT_TRUE(xtest::WaitFor([&] { return title() == "MDI Sample\n"; }, 10000)) << title();

    server.Run("xdotool key ctrl+n");
    ASSERT_TRUE(xtest::WaitFor([&] { return title() == "MDI Sample - Sample1\n"; }, 10000)) << title();
    server.Run("xdotool key ctrl+n");
    ASSERT_TRUE(xtest::WaitFor([&] { return title() == "MDI Sample - Sample2\n"; }, 10000)) << title();
    server.Run("xdotool key alt+w && xdotool key t");

    // The tool bar dragged by its gripper into the middle of the frame.
    std::string at = std::to_string(gripX) + " " + std::to_string(gripY);
    server.Run("xdotool mousemove " + at + " sleep 0.2 mousedown 1 sleep 0.2");
    for (int step = 1; step <= 5; ++step)
        server.Run("xdotool mousemove " + std::to_string(gripX + 60 * step) + " " +
                   std::to_string(gripY + 50 * step) + " sleep 0.1");
    server.Run("xdotool mouseup 1");
    std::string tree;
    EXPECT_TRUE(xtest::WaitFor(
        [&] {
            tree = server.Run("xwininfo -root -tree");
            return tree.find("\"Standard\"") != std::string::npos;
        },
        10000))
        << tree;
    EXPECT_NE(tree.find("\"MDI Sample - Sample2\""), std::string::npos) << tree;

    // Options, then OK.
    ASSERT_TRUE(xtest::WaitFor([&] { return title() == "MDI Sample - Sample2\n"; }, 10000)) << title();
    server.Run("xdotool key alt+t && xdotool key o");
    ASSERT_TRUE(xtest::WaitFor([&] { return title() == "Options\n"; }, 10000)) << title();
    server.Run("xdotool key Return");
    EXPECT_TRUE(xtest::WaitForLine(out, "options:ok", 10000));

    ASSERT_TRUE(xtest::WaitFor([&] { return title() == "MDI Sample - Sample2\n"; }, 10000)) << title();
    server.Run("xdotool key alt+F4");
    EXPECT_TRUE(xtest::WaitForLine(out, "closing, tool bar floating", 10000));
    ASSERT_TRUE(xtest::WaitForLine(out, "exit", 10000)) << "the program did not end";
    int status = -1;
    EXPECT_TRUE(xtest::WaitFor([&] { return waitpid(pid, &status, WNOHANG) == pid; }, 5000));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;

    // The program's registry (the same root as the test's) keeps the bar floating.
    bool found = false;
    for (int i = 0; i < 8 && !found; ++i) {
        HKEY key = nullptr;
        std::string path = "Software\\Kinovia Samples\\MDI Sample\\Bars-Bar" + std::to_string(i);
        if (RegOpenKeyEx(HKEY_CURRENT_USER, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
            continue;
        DWORD id = 0, floating = 0, size = sizeof id;
        RegQueryValueEx(key, "BarID", nullptr, nullptr, reinterpret_cast<BYTE*>(&id), &size);
        size = sizeof floating;
        RegQueryValueEx(key, "Floating", nullptr, nullptr, reinterpret_cast<BYTE*>(&floating), &size);
        RegCloseKey(key);
        if (id == AFX_IDW_TOOLBAR) {
            found = true;
            EXPECT_EQ(floating, 1u);
        }
    }
    EXPECT_TRUE(found) << "no saved state of the tool bar";
}
