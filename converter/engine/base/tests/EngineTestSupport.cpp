/*
 * Gives the engine's base tests byte-exact file helpers, a window to work with, and a fixture that
 * returns the engine's process-wide state to a known start before and after a test. TearDown
 * compares the block and file counts before it resets, because the reset also clears what those
 * counts measure.
 */
#include "converter/engine/base/tests/EngineTestSupport.h"

#include <filesystem>
#include <fstream>
#include <sstream>

#include "converter/engine/base/Basic.h"
#include "converter/engine/base/Errors.h"
#include "platform/user/Window.h"

namespace enginetest {

// Binary mode keeps the "\r\n" line ends, which the log tests search for.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

void WriteFile(const std::string& path, const std::string& content) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
}

// The error_code overload turns a failed lookup into false instead of an exception.
bool Exists(const std::string& path) {
    std::error_code ec;
    return std::filesystem::exists(path, ec);
}

HWND MakeTopWindow(const std::string& className) {
    WNDCLASSA wc{};
    wc.lpfnWndProc = DefWindowProcA;
    wc.lpszClassName = className.c_str();
    RegisterClassA(&wc); // fails harmlessly when the class is there already
    return CreateWindowExA(0, className.c_str(), className.c_str(), WS_OVERLAPPEDWINDOW | WS_VISIBLE, 10, 10,
                           200, 150, nullptr, nullptr, nullptr, nullptr);
}

namespace {
void Reset() {
    framemill::TraceReset();
    framemill::TraceSetFile("");
    framemill::BasicFinalize();
    framemill::ErrorsFinalize();
    framemill::ErrClear();
    framemill::WarnClear();
}
} // namespace

void EngineBaseTest::SetUp() {
    Reset();
}

void EngineBaseTest::TearDown() {
    EXPECT_EQ(framemill::MemCount(), 0) << "tracked blocks left by the test";
    EXPECT_EQ(framemill::FCount(), 0) << "tracked files left by the test";
    Reset();
}

} // namespace enginetest
