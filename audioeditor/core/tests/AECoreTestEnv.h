#pragma once
// What every test of the editor's core starts from: the resource library,
// the built-in settings, the buffer pool and the slot table in a fresh root
// folder, a test driver that records every message box, and sounds made
// by the test itself.

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "audioeditor/core/AEBuffer.h"
#include "audioeditor/core/AEDoc.h"
#include "audioeditor/core/AEMessage.h"
#include "audioeditor/core/AESettings.h"
#include "platform/user/TestDriver.h"

namespace aetest {

class CoreTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // The texts of the message boxes shown so far, in order.
    std::vector<std::string> Boxes() const;
    // "module.site.code" of the last box.
    std::string LastPlace() const;

    std::unique_ptr<kn::TestDriver> driver;
};

PCMWAVEFORMAT Pcm(DWORD rate, WORD channels, WORD bits);
// A buffer of the format filled with the bytes given (frames = bytes / block align).
int BufferWith(const PCMWAVEFORMAT& format, const std::vector<BYTE>& bytes, int forceFile);
// All bytes of a buffer.
std::vector<BYTE> BufferBytes(int index);
// n pseudo-random bytes.
std::vector<BYTE> Noise(size_t n, unsigned seed);
// The files in a folder whose names begin with a prefix.
std::vector<std::string> FilesWithPrefix(const std::string& folder, const std::string& prefix);
// A slot with a buffer of the bytes given, made the active document.
int DocWith(const PCMWAVEFORMAT& format, const std::vector<BYTE>& bytes, int forceFile = 0);

} // namespace aetest
