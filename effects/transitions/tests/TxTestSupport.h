#pragma once
// A "VFX_PLUG" folder in the test's fresh root, which the transition library
// takes for the folder beside itself.

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "effects/transitions/CzTxEffect.h"
#include "platform/suite/z32comm/ErrInfo.h"

namespace vxtest {

class TxTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

public:
    // Copies a test module (vxt_xfade, vxt_mask ...) into VFX_PLUG under a name.
    void AddModule(const std::string& module, const std::string& asName);
    std::string ModuleFolder() const;
    std::string CachePath() const;
    CzTxEffect fx;
};

std::vector<uint8_t> ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes);
void SetTime(const std::string& path, long long seconds);
int Loads();
int ErrorCode(int* function = nullptr, int* place = nullptr);

// A packed 24-bit DIB with every byte `fill`.
struct Frame {
    std::vector<uint8_t> block;
    Frame(int width, int height, uint8_t fill);
    BITMAPINFOHEADER* header() { return reinterpret_cast<BITMAPINFOHEADER*>(block.data()); }
    uint8_t* bits() { return block.data() + sizeof(BITMAPINFOHEADER); }
    int stride() const;
};

// Lines the test modules logged for their tiles since the last call.
std::vector<std::string> TakeLog();

} // namespace vxtest
