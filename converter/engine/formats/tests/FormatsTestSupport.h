#pragma once
// Helpers of the format tests: images with known pixels, a fresh folder per
// test, and the independent tools that check our files (ImageMagick,
// ffprobe).

#include <string>
#include <vector>

#include "converter/engine/base/tests/EngineTestSupport.h"
#include "converter/engine/image/IMGBasic.h"
#include "platform/base/Types.h"

namespace formatstest {

// The test's own empty folder (under the test's KINOVIA_ROOT), ending in "/".
std::string TempFolder();

// An image whose pixels follow from their position and the seed; 8-bit
// images get a palette of distinct colours.
void MakePattern(framemill::Qimg& image, LONG width, LONG height, LONG bits, int seed);

// Runs a command line of our own making through the shell and gives its
// standard output; the exit status goes to status.
std::string RunTool(const std::string& command, int* status = nullptr);
bool HaveTool(const std::string& name);

// The pixels as blue, green, red triples, 8-bit images through their
// palette.
std::vector<BYTE> AsBgr(const framemill::Qimg& image);

// Reads a binary PPM (P6, maxval 255) into red, green, blue triples.
bool ReadPpm(const std::string& path, LONG& width, LONG& height, std::vector<BYTE>& rgb);
void WritePpm(const std::string& path, LONG width, LONG height, const std::vector<BYTE>& rgb);

// Fixture: the engine's base checks (nothing tracked left behind) and a
// fresh folder.
class FormatsTest : public enginetest::EngineBaseTest {
protected:
    void SetUp() override;
    std::string dir_;
};

} // namespace formatstest
