#pragma once
// Files read in the C run time's text mode: a carriage return followed by
// a line feed reads as one line feed, and Ctrl-Z (0x1A) ends the text. Any
// other byte reads as it stands.

#include <cstdio>

#include "platform/base/Export.h"

namespace kn {

class KN_EXPORT TextFile {
public:
    TextFile() = default;
    ~TextFile();
    TextFile(const TextFile&) = delete;
    TextFile& operator=(const TextFile&) = delete;

    // False when the file cannot be opened for reading.
    bool Open(const char* path);
    void Close();
    bool IsOpen() const { return file_ != nullptr; }

    // The next character (0..255), or EOF at the end of the text.
    int Get();
    // Puts one character back; the next Get returns it.
    void Unget(int c);

private:
    int Raw();
    std::FILE* file_ = nullptr;
    int back_ = EOF;
    int pending_ = EOF;
    bool ended_ = false;
};

} // namespace kn
