#pragma once
// Helpers of the image-sequence tests: the plug-in's entries, sequence
// files written byte by byte, and small Targa images.

#include <string>
#include <vector>

#include "platform/suite/z32video/VioPlugin.h"
#include "platform/suite/z32video/Z32Video.h"
#include "platform/suite/z32video/tests/HostMovie.h"

namespace zistest {

// The plug-in as the library loaded it.
void* Entry(const char* name);
template <class Proc> Proc Get(const char* name) {
    return reinterpret_cast<Proc>(Entry(name));
}
int SequenceFormat();

std::vector<BYTE> ReadBytes(const std::string& path);
void WriteBytes(const std::string& path, const std::vector<BYTE>& bytes);

// The 608-byte header with these facts.
std::vector<BYTE> Header(const std::string& firstImage, DWORD frames, DWORD rate, WORD width, WORD height,
                         WORD bits);
// A RIFF file of the form, holding the chunks given (id and bytes each).
std::vector<BYTE> Riff(const char* form,
                       const std::vector<std::pair<std::string, std::vector<BYTE>>>& chunks);
// A sequence file with its header and the optional chunks.
void WriteSequence(const std::string& path, const std::vector<BYTE>& header,
                   const std::vector<std::pair<std::string, std::vector<BYTE>>>& more = {});

// An uncompressed 24-bit Targa image whose pixels depend on `seed`.
void WriteTarga(const std::string& path, int width, int height, int seed);

// Saves the host's movie as a sequence of `ext` images; the save's result.
int Save(viotest::HostMovie& host, const std::string& path, const char* ext, DWORD keepPartial = 0,
         HWND owner = nullptr);

VIOFILEINFO Open(const std::string& path, int* result = nullptr);

// Files of a folder, sorted.
std::vector<std::string> Files(const std::string& folder);

} // namespace zistest
