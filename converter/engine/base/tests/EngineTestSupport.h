#pragma once
// Helpers of the engine's base tests.

#include <string>

#include <gtest/gtest.h>

#include "platform/base/Types.h"

namespace enginetest {

// The whole content of a file, or "" when it cannot be read.
std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::string& content);
bool Exists(const std::string& path);

// A visible top-level window of the class (registered on first use with the
// default window procedure); the caller destroys it.
HWND MakeTopWindow(const std::string& className);

// Every test starts with the log off, no error, no warning and no tracked
// block or file, and must leave no tracked block or file behind.
class EngineBaseTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
};

} // namespace enginetest
