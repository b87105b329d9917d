// VX on an X server of the test's own: File New from the keyboard, a second
// start that brings the first forward, and Alt+F4 with the layout kept.

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <gtest/gtest.h>

#include "platform/display/tests/XvfbSession.h"
#include "tests/TestSupport.h"

namespace {

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

std::string FirstLine(const std::string& text) {
    return text.substr(0, text.find_first_of("\r\n"));
}

TEST(VxOnX, NewFromTheKeyboardASecondStartAndAltF4) {
    std::string missing;
    if (!xtest::HaveTools(&missing))
        GTEST_SKIP() << "missing " << missing;
    xtest::XvfbSession x;
    std::string why;
    if (!x.Start("1024x768x24", {}, &why))
        GTEST_SKIP() << why;
    if (!x.StartWindowManager(&why))
        GTEST_SKIP() << why;
    const std::string root = kntest::RootFolder();
    std::ofstream(root + "/lsan.supp") << "leak:libfontconfig.so\n";
    const std::vector<std::string> env = {"KINOVIA_DISPLAY=x11", "KINOVIA_ROOT=" + root, "KINOVIA_AUDIO=null",
                                          "LSAN_OPTIONS=suppressions=" + root + "/lsan.supp"};
    const pid_t first = x.Spawn({KN_VX_PROGRAM, "/n"}, env, root + "/out.txt", root + "/err.txt");
    const std::string window =
        FirstLine(x.Run("timeout 20 xdotool search --sync --name '^Vectoria' | head -1", 25));
    ASSERT_FALSE(window.empty()) << ReadAll(root + "/err.txt");

    // Ctrl+N opens the New dialog; Enter takes its defaults and the child appears.
    x.Run("xdotool windowactivate --sync " + window + " key ctrl+n", 10);
    const std::string dialog = FirstLine(x.Run("timeout 10 xdotool search --sync --name '^New$' | head -1", 15));
    ASSERT_FALSE(dialog.empty()) << "the New dialog";
    x.Run("xdotool windowactivate --sync " + dialog + " key Return", 10);
    EXPECT_TRUE(xtest::WaitFor(
        [&] { return x.Run("xdotool getwindowname " + window, 5).find("Vector1") != std::string::npos; }, 10000))
        << x.Run("xdotool getwindowname " + window, 5);

    // A second start ends at once and brings the minimised first forward.
    x.Run("xdotool windowminimize --sync " + window, 10);
    const pid_t second = x.Spawn({KN_VX_PROGRAM}, env, root + "/out2.txt", root + "/err2.txt");
    EXPECT_EQ(x.Wait(second, 15000), 0) << ReadAll(root + "/err2.txt");
    const unsigned long id = std::strtoul(window.c_str(), nullptr, 10);
    char hex[32];
    std::snprintf(hex, sizeof hex, "0x%lx", id);
    EXPECT_TRUE(xtest::WaitFor(
        [&] { return x.Run("xprop -root _NET_ACTIVE_WINDOW", 5).find(hex) != std::string::npos; }, 10000))
        << x.Run("xprop -root _NET_ACTIVE_WINDOW", 5) << " is not " << hex;

    // One picture of the screen is kept.
    const std::string shot = root + "/vx-on-x.png";
    x.Run("import -window root '" + shot + "'", 15);
    EXPECT_TRUE(std::filesystem::exists(shot));
    if (const char* keep = std::getenv("KINOVIA_SNAPSHOT_DIR"))
        std::filesystem::copy_file(shot, std::string(keep) + "/vx-on-x.png",
                                   std::filesystem::copy_options::overwrite_existing);

    x.Run("xdotool windowactivate --sync " + window + " key alt+F4", 10);
    EXPECT_EQ(x.Wait(first, 15000), 0) << ReadAll(root + "/err.txt");
    const std::string registry = ReadAll(root + "/registry.reg");
    EXPECT_NE(registry.find("MainWindowUI"), std::string::npos);
    EXPECT_NE(registry.find("VX_UI_PALPOS"), std::string::npos);
}

} // namespace
