#pragma once
// The common body of the image file fuzzers: the input is written to a file
// of the process's own and read by the reader inside a catching block.

#include <cstddef>
#include <cstdint>
#include <string>

namespace imgfuzz {

// Writes the data to a file named with the extension, runs read on its name
// and checks that the reader left no tracked block or file behind.
int Run(const uint8_t* data, size_t size, const char* extension, void (*read)(const std::string& fileName));

} // namespace imgfuzz
