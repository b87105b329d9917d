#pragma once
// The common body of the converter format fuzzers: the input is written to a
// file that the reader is given by name.

#include <cstddef>
#include <cstdint>
#include <string>

namespace convfuzz {

// The input as a file with the extension; its name.
const std::string& InputFile(const uint8_t* data, size_t size, const char* extension);

// Reads the file as a still image of the format: a file that reads gives an
// image of the size and depth its information promised, and saving it in
// the same format and reading it back gives the same pixels. A file that
// does not read leaves nothing tracked behind.
int RunStill(const uint8_t* data, size_t size, const char* extension);

} // namespace convfuzz
