#pragma once
// What every test of the editor's windows starts from: the editor started
// inside the test (its start-up with a command line, its message loop's
// key handling through the test driver), a fresh root folder, and sounds
// made by sox.

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "audioeditor/app/WavEdit.h"
#include "platform/user/TestDriver.h"

namespace aetest {

class EditorTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    // Starts the editor with a command line; true when its loop would run.
    bool Start(const std::string& commandLine = "/n");
    // Ends it as closing the frame would, without save questions.
    void Stop();
    std::vector<std::string> Boxes() const;
    // "module.site.code" of the last box.
    std::string LastPlace() const;
    HINSTANCE Instance() const;

    std::unique_ptr<kn::TestDriver> driver;
    bool started = false;
};

// A sound made by sox in the test's scratch folder ("" when sox is missing).
std::string SoxSound(const std::string& name, int rate, int channels, int bits, double seconds,
                     const std::string& synth = "sine 440");
// The sample bytes of a document's buffer.
std::vector<unsigned char> DocBytes(int slot);

} // namespace aetest
