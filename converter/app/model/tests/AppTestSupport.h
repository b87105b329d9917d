#pragma once
// Helpers of the application's tests: a fixture that starts every test with
// an empty session and the headless hooks (under a test driver, which
// records and answers the message boxes), and small input files made by our
// own writers or by the outside tools.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "converter/app/model/Common.h"
#include "converter/engine/base/tests/EngineTestSupport.h"
#include "converter/engine/formats/tests/FormatsTestSupport.h"
#include "converter/engine/image/IMGBasic.h"
#include "platform/user/TestDriver.h"

namespace apptest {

// Paints frame n of a test movie.
using Painter = std::function<void(framemill::Qimg& image, LONG n)>;

// Pixel (x, y) of frame n: blue x + n, green y, red 3 n.
void Gradient(framemill::Qimg& image, LONG n);
// One colour (red in the low byte).
void Solid(framemill::Qimg& image, COLORREF colour);

// A movie (the format by the extension: .hav, .avi, .flc ...) of frames of
// width x height at 24 bits, with sound of that many samples (a ramp) when
// samples > 0. Fails the test when it cannot be written.
void WriteMovie(const std::string& path, LONG frames, LONG width, LONG height, double rate,
                const Painter& paint = Gradient, LONG samples = 0, LONG sampleRate = 44100, LONG channels = 2,
                LONG bits = 16);
// A still image of one frame.
void WriteImage(const std::string& path, LONG width, LONG height, const Painter& paint = Gradient,
                LONG n = 0);
// A wave file of silence in the format.
void WriteWave(const std::string& path, LONG samples, LONG sampleRate, LONG channels, LONG bits);

// Every frame of a file as 24-bit pictures, read by our readers.
std::vector<std::vector<BYTE>> ReadFrames(const std::string& path, LONG& width, LONG& height);

// The whole content of a file, or "" when it cannot be read.
inline std::string ReadBytes(const std::string& path) {
    return enginetest::ReadFile(path);
}
inline void WriteBytes(const std::string& path, const std::string& bytes) {
    enginetest::WriteFile(path, bytes);
}

// An outside tool's standard output; status gets its exit status.
inline std::string Run(const std::string& command, int* status = nullptr) {
    return formatstest::RunTool(command, status);
}
inline bool HaveTool(const std::string& name) {
    return formatstest::HaveTool(name);
}

// Adds a file to the main edit list as an Open command would (linked
// blocks for a movie with sound); false when nothing was added.
bool AddFile(const std::string& path);

// The headless hooks' call log lines that start with prefix.
std::vector<std::string> Calls(const std::string& prefix);

class AppTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    // A folder of the test's own, ending in "/".
    std::string dir_;
    std::unique_ptr<kn::TestDriver> driver_;
    // The texts of the message boxes shown so far.
    std::vector<std::string> Boxes() const;
    // The next message box is answered with the button of that id (IDYES,
    // IDNO ...) instead of its default.
    void AnswerNextBox(int buttonId);
};

} // namespace apptest
