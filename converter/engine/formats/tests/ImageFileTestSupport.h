#pragma once
// Helpers of the still-image and animation format tests: files in the
// test's scratch folder, outside tools, and images compared as red, green,
// blue bytes.

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "converter/engine/base/Basic.h"
#include "converter/engine/base/Errors.h"
#include "converter/engine/formats/tests/FormatsTestSupport.h"
#include "converter/engine/image/IMGBasic.h"
#include "tests/TestSupport.h"

namespace imgtest {

inline std::string Scratch(const std::string& name) {
    return kntest::ScratchFolder() + "/" + name;
}

inline std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

inline void Write(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

inline void Write(const std::string& path, const std::vector<unsigned char>& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// The command's standard output and error.
inline std::string Shell(const std::string& command) {
    return formatstest::RunTool(command + " 2>&1");
}

// The pixels of a file as ImageMagick decodes them: 8-bit red, green, blue.
inline std::string ImRgb(const std::string& path) {
    return Shell("convert '" + path + "' -depth 8 rgb:-");
}

// The image's pixels as red, green, blue bytes (palette looked up).
inline std::string Rgb(const framemill::Qimg& image) {
    std::string out;
    const LONG count = image.Width * image.Height;
    out.reserve(static_cast<size_t>(count) * 3);
    for (LONG i = 0; i < count; ++i) {
        const BYTE* p = image.Pixels + static_cast<size_t>(i) * image.BytesPerPixel;
        if (image.BitsPerPixel == 8)
            p = image.Palette + 3 * p[0];
        out += static_cast<char>(p[2]);
        out += static_cast<char>(p[1]);
        out += static_cast<char>(p[0]);
    }
    return out;
}

// A 24-bit image whose channels and rows all differ.
inline void Pattern24(framemill::Qimg& image, LONG width, LONG height) {
    formatstest::MakePattern(image, width, height, 24, 1);
}

// Runs a call whose error is kept, and gives its (family, code), (0, 0)
// when it succeeded; the error is cleared.
template <typename F> std::pair<LONG, LONG> Fails(F&& call) {
    framemill::MonitoredCatch("test", call);
    std::pair<LONG, LONG> result{framemill::ErrGetFamily(), framemill::ErrGetCode()};
    framemill::ErrClear();
    return result;
}

inline double Psnr(const std::string& a, const std::string& b) {
    if (a.size() != b.size() || a.empty())
        return 0;
    double sum = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        const double d = static_cast<unsigned char>(a[i]) - static_cast<unsigned char>(b[i]);
        sum += d * d;
    }
    return sum == 0 ? 99 : 10 * std::log10(255.0 * 255.0 * a.size() / sum);
}

} // namespace imgtest
