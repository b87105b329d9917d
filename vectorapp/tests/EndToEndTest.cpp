// VX as a program of its own, driven by an input script with a fresh root:
// two new documents, tiling, closing, and the settings it leaves behind
// for the next start.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "tests/TestSupport.h"
#include "vectorapp/tests/VxAppFixture.h"

namespace {

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

int RunVx(const std::string& script, const std::string& root, std::string* output) {
    const std::string scriptPath = root + "/run.script";
    std::ofstream(scriptPath) << script;
    setenv("KINOVIA_INPUT_SCRIPT", scriptPath.c_str(), 1);
    VxChildLeakSuppressions();
    const int code = kntest::RunTool({KN_VX_PROGRAM}, output);
    unsetenv("KINOVIA_INPUT_SCRIPT");
    unsetenv("LSAN_OPTIONS");
    return code;
}

// The registry line of a value, or empty.
std::string DwordLine(const std::string& registry, const std::string& name) {
    const size_t at = registry.find("\"" + name + "\"=");
    if (at == std::string::npos)
        return "";
    return registry.substr(at, registry.find('\n', at) - at);
}

TEST(EndToEndTest, TwoDocumentsTiledClosedAndTheSettingsKept) {
    const std::string root = kntest::RootFolder();
    const std::string shots = kntest::ScratchFolder("shots");
    const std::string first =
        "timeout 30\n"
        "wait Vectoria\n"
        "menu File>New...\n"
        "wait New\n"
        "click User defined\n"
        "click Keep aspect ratio (4:3)\n"
        "set #1541 720\n"
        "set #1542 576\n"
        "set #1562 25\n"
        "set #1543 00\n"
        "set #1544 10\n"
        "set #1545 00\n"
        "snapshot " + shots + "/new.png\n"
        "click OK\n"
        "gone New\n"
        "menu File>New...\n"
        "wait New\n"
        "set #1541 640\n"
        "set #1542 360\n"
        "click OK\n"
        "gone New\n"
        "menu Window>Tile\n"
        "snapshot " + shots + "/frame.png\n"
        "menu File>Close\n"
        "key Alt+F4\n";
    std::string output;
    ASSERT_EQ(RunVx(first, root, &output), 0) << output;
    EXPECT_TRUE(std::filesystem::exists(shots + "/frame.png"));
    const std::string registry = ReadAll(root + "/registry.reg");
    for (const char* value : {"MainWindowUI", "LastNewFrameFormat", "StdToolBar", "ColorPal", "VX_UI_PALPOS",
                              "25.000", "\"UserDefineWidth\"=dword:00000280"})
        EXPECT_NE(registry.find(value), std::string::npos) << value;
    const std::string height = DwordLine(registry, "UserDefineHeight");
    ASSERT_FALSE(height.empty());
    char data[4096] = {0};
    const std::string cfg = root + "/data/VX.CFG";
    ASSERT_TRUE(std::filesystem::exists(cfg)) << cfg;
    EXPECT_EQ(std::filesystem::file_size(cfg), 8740u);
    (void)data;

    // The next start offers the last format.
    const std::string second =
        "timeout 30\n"
        "wait Vectoria\n"
        "menu File>New...\n"
        "wait New\n"
        "snapshot " + shots + "/new-again.png\n"
        "click OK\n"
        "gone New\n"
        "key Alt+F4\n";
    ASSERT_EQ(RunVx(second, root, &output), 0) << output;
    const std::string again = ReadAll(root + "/registry.reg");
    EXPECT_EQ(DwordLine(again, "UserDefineWidth"), "\"UserDefineWidth\"=dword:00000280");
    EXPECT_EQ(DwordLine(again, "UserDefineHeight"), height);
}

} // namespace
