#pragma once
// The test host of the video filters: plug-ins loaded by path, pictures
// made by the test, and a host callback that records what it was asked.

#include <cstdint>
#include <string>
#include <vector>

#include "effects/filterhost/FilterHost.h"

namespace vfttest {

// A loaded plug-in of vft_plug ("grainfilter", "emboss" ...).
struct Plugin {
    HMODULE module = nullptr;
    VfExpressProc express = nullptr;
    VfGetInfoProc getInfo = nullptr;
    VfActionProc action = nullptr;
    explicit Plugin(const std::string& name);
    ~Plugin();
    Plugin(const Plugin&) = delete;
    Plugin& operator=(const Plugin&) = delete;
};

// A 24-bit (or other) bottom-up DIB: header and rows.
struct Picture {
    BITMAPINFOHEADER header{};
    std::vector<BYTE> bits;
    int stride = 0;
    Picture(int width, int height, int bitCount = 24);
    int width() const { return header.biWidth; }
    int height() const { return header.biHeight; }
    // Byte ch of pixel x in picture row k counted from the top.
    BYTE& at(int k, int x, int ch) { return bits[size_t(height() - 1 - k) * stride + 3 * x + ch]; }
    BYTE at(int k, int x, int ch) const { return bits[size_t(height() - 1 - k) * stride + 3 * x + ch]; }
};

enum class Fill { Flat, Gradient, Random };
// A picture's pixel bytes: flat 128, a gradient over rows and columns, or
// seeded random bytes (padding stays 0).
Picture MakePicture(int width, int height, Fill fill, unsigned seed = 1);

// A key sequence of global memory whose keys hold copies of the records.
struct KeySeq {
    DSKEYSEQ seq{};
    KeySeq(unsigned end, const std::vector<std::pair<unsigned, std::vector<BYTE>>>& keys);
    ~KeySeq();
};
template <class T> std::vector<BYTE> Bytes(const T& value) {
    const BYTE* p = reinterpret_cast<const BYTE*>(&value);
    return std::vector<BYTE>(p, p + sizeof(T));
}

// What the host callback was asked.
struct HostLog {
    std::vector<std::string> messages;
};
HostLog& Log();
int CALLBACK HostProc(int op, int frame, void* data, intptr_t cookie);

// A VFPARAM over the pictures and sequence.
VFPARAM Param(int action, const Picture& src, Picture& dst, DSKEYSEQ* seq, int frameCount, unsigned time);

// One whole pass through vfAction (begin, filter at time, end): 1 or the
// first failing result.
int FilterOnce(Plugin& plugin, const Picture& src, Picture& dst, DSKEYSEQ* seq, int frameCount, unsigned time,
               int fieldCode = 0, int flag = 0);

} // namespace vfttest
