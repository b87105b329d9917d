/*
 * Raw supplies bytes, Get folds line ends and stops at Ctrl-Z, and two one-character slots keep a
 * byte read ahead (pending_) apart from a character put back by the caller (back_).
 */
#include "platform/kernel/TextFile.h"

namespace kn {

TextFile::~TextFile() {
    Close();
}

bool TextFile::Open(const char* path) {
    Close();
    file_ = path ? std::fopen(path, "rb") : nullptr;
    back_ = pending_ = EOF;
    ended_ = false;
    return file_ != nullptr;
}

void TextFile::Close() {
    if (file_)
        std::fclose(file_);
    file_ = nullptr;
}

int TextFile::Raw() {
    if (pending_ != EOF) {
        int c = pending_;
        pending_ = EOF;
        return c;
    }
    return file_ ? std::fgetc(file_) : EOF;
}

int TextFile::Get() {
    if (back_ != EOF) {
        int c = back_;
        back_ = EOF;
        return c;
    }
    // Once set, this holds until the next Open, so bytes after a Ctrl-Z are not read; a character
    // put back is still returned first.
    if (ended_)
        return EOF;
    int c = Raw();
    if (c == 0x1A || c == EOF) {
        ended_ = true;
        return EOF;
    }
    if (c == '\r') {
        int next = Raw();
        if (next == '\n')
            return '\n';
        // The byte after a lone carriage return goes back through Raw, so it is still checked for
        // Ctrl-Z or for starting a line end of its own.
        pending_ = next;
    }
    return c;
}

void TextFile::Unget(int c) {
    back_ = c;
}

} // namespace kn
