// XPM files through libXpm's image records. Files are read here and handed
// to libXpm as text, and written by libXpm under a name of ours, so that no
// name ever makes it run a compressor; colours are parsed here (hexadecimal forms and the names of
// the X colour database), since no display is at hand.

#include "platform/codecs/image/ImgLib.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include <X11/xpm.h>

namespace {

// Files larger than this are not XPM images the converter can hold.
constexpr std::streamoff kMaxXpmFileBytes = 256 << 20;

std::string NormalName(const std::string& name) {
    std::string out;
    for (char c : name)
        if (c != ' ' && c != '\t')
            out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// The X colour database: lower-case names without blanks to 0xRRGGBB.
const std::map<std::string, unsigned>& ColourNames() {
    static std::map<std::string, unsigned> names;
    static std::once_flag once;
    std::call_once(once, [] {
        for (const char* path : {"/usr/share/X11/rgb.txt", "/etc/X11/rgb.txt"}) {
            std::ifstream in(path);
            if (!in)
                continue;
            std::string line;
            while (std::getline(in, line)) {
                unsigned r, g, b;
                int used = 0;
                if (line.empty() || line[0] == '!' ||
                    std::sscanf(line.c_str(), "%u %u %u %n", &r, &g, &b, &used) < 3)
                    continue;
                std::string name = NormalName(line.substr(static_cast<size_t>(used)));
                if (!name.empty() && r < 256 && g < 256 && b < 256)
                    names.emplace(name, (r << 16) | (g << 8) | b);
            }
            break;
        }
    });
    return names;
}

// A colour text of an XPM colour table as 0xRRGGBB; "None" is black.
bool ParseColour(const char* text, unsigned& rgb) {
    if (!text)
        return false;
    std::string s = text;
    if (s[0] == '#') {
        const size_t digits = s.size() - 1;
        if (digits == 0 || digits % 3 != 0 || digits > 12)
            return false;
        for (size_t i = 1; i < s.size(); ++i)
            if (!std::isxdigit(static_cast<unsigned char>(s[i])))
                return false;
        const size_t n = digits / 3;
        rgb = 0;
        for (int c = 0; c < 3; ++c) {
            unsigned v = static_cast<unsigned>(std::strtoul(s.substr(1 + c * n, n).c_str(), nullptr, 16));
            // Scale to 8 bits: short fields repeat their digits, long ones keep
            // their top byte.
            unsigned v8 = n == 1 ? v * 17 : n == 2 ? v : v >> (4 * (n - 2));
            rgb = (rgb << 8) | (v8 & 0xFF);
        }
        return true;
    }
    const std::string name = NormalName(s);
    if (name == "none") {
        rgb = 0;
        return true;
    }
    auto it = ColourNames().find(name);
    if (it == ColourNames().end())
        return false;
    rgb = it->second;
    return true;
}

struct XpmImageHolder {
    XpmImage image{};
    bool valid = false;
    ~XpmImageHolder() {
        if (valid)
            XpmFreeXpmImage(&image);
    }
};

// The values string ("width height colours chars-per-pixel ...") as libXpm
// reads it: the first string outside C comments. false when there is none
// or it does not start with four numbers.
bool ReadValues(const std::string& text, unsigned long v[4]) {
    size_t at = 0;
    while (at < text.size()) {
        if (text.compare(at, 2, "/*") == 0) {
            const size_t end = text.find("*/", at + 2);
            if (end == std::string::npos)
                return false;
            at = end + 2;
        } else if (text[at] == '"') {
            break;
        } else {
            ++at;
        }
    }
    if (at >= text.size())
        return false;
    const char* p = text.c_str() + at + 1;
    for (int i = 0; i < 4; ++i) {
        while (*p == ' ' || *p == '\t')
            ++p;
        if (!std::isdigit(static_cast<unsigned char>(*p)))
            return false;
        char* end = nullptr;
        v[i] = std::strtoul(p, &end, 10);
        p = end;
    }
    return true;
}

// libXpm reads a text image without looking for its end: a pixel or colour
// string shorter than the header promises makes it read on past it. Such
// files are refused when their header asks for more text than the file
// holds, and the text handed over is followed by enough zeros that what is
// read past its end stays within it.
bool ReadableByLibXpm(std::string& text) {
    unsigned long v[4];
    if (!ReadValues(text, v))
        return false;
    const unsigned long long width = v[0], height = v[1], colours = v[2], cpp = v[3];
    if (width < 1 || height < 1 || width > 0x7FFF || height > 0x7FFF || colours < 1 || colours > (1u << 24) ||
        cpp < 1 || cpp > 8)
        return false;
    const unsigned long long pixels = width * height * cpp, table = colours * (cpp + 4);
    if (pixels > text.size() || table > text.size())
        return false;
    text.resize(text.size() + static_cast<size_t>(pixels + table) + 4096, '\0');
    return true;
}

bool ReadImage(const char* name, XpmImageHolder& holder) {
    if (!name)
        return false;
    std::ifstream in(name, std::ios::binary);
    if (!in)
        return false;
    in.seekg(0, std::ios::end);
    const std::streamoff size = in.tellg();
    if (size <= 0 || size > kMaxXpmFileBytes)
        return false;
    in.seekg(0);
    std::string text(static_cast<size_t>(size), '\0');
    if (!in.read(text.data(), size))
        return false;
    if (!ReadableByLibXpm(text))
        return false;
    if (XpmCreateXpmImageFromBuffer(text.data(), &holder.image, nullptr) != XpmSuccess)
        return false;
    holder.valid = true;
    return holder.image.width > 0 && holder.image.height > 0;
}

} // namespace

int ReadXpm(const char* name, ImgXpmRec* record) {
    if (!record)
        return 2;
    XpmImageHolder holder;
    if (!ReadImage(name, holder))
        return 1;
    const XpmImage& image = holder.image;
    if (image.width > 0x7FFF || image.height > 0x7FFF)
        return 3;
    if (!record->Pixels) {
        record->Width = static_cast<LONG>(image.width);
        record->Height = static_cast<LONG>(image.height);
        return 0;
    }
    if (record->Width != static_cast<LONG>(image.width) || record->Height != static_cast<LONG>(image.height))
        return 3;
    std::vector<unsigned> colours(image.ncolors);
    for (unsigned i = 0; i < image.ncolors; ++i) {
        const XpmColor& c = image.colorTable[i];
        const char* text = c.c_color    ? c.c_color
                           : c.g_color  ? c.g_color
                           : c.g4_color ? c.g4_color
                                        : c.m_color;
        if (!ParseColour(text, colours[i]))
            return 4;
    }
    const size_t count = static_cast<size_t>(image.width) * image.height;
    for (size_t i = 0; i < count; ++i) {
        const unsigned index = image.data[i];
        if (index >= image.ncolors)
            return 4;
        BYTE* p = record->Pixels + 3 * i;
        p[0] = static_cast<BYTE>(colours[index]);
        p[1] = static_cast<BYTE>(colours[index] >> 8);
        p[2] = static_cast<BYTE>(colours[index] >> 16);
    }
    return 0;
}

int WriteXpm(const char* name, const ImgXpmRec* record) {
    if (!name || !record || !record->Pixels || record->Width <= 0 || record->Height <= 0)
        return 2;
    const size_t count = static_cast<size_t>(record->Width) * static_cast<size_t>(record->Height);
    std::vector<unsigned> rgb(count);
    for (size_t i = 0; i < count; ++i) {
        const BYTE* p = record->Pixels + 3 * i;
        rgb[i] = (static_cast<unsigned>(p[2]) << 16) | (static_cast<unsigned>(p[1]) << 8) | p[0];
    }
    std::vector<unsigned> palette = rgb;
    std::sort(palette.begin(), palette.end());
    palette.erase(std::unique(palette.begin(), palette.end()), palette.end());

    // Pixel strings of as few characters as the colour count allows, from
    // characters that need no escaping inside a C string.
    static const char kChars[] = ".#abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789+@";
    const unsigned base = sizeof(kChars) - 1;
    unsigned cpp = 1;
    for (unsigned long long reach = base; reach < palette.size(); reach *= base)
        ++cpp;
    std::vector<std::string> strings(palette.size()), values(palette.size());
    std::vector<XpmColor> table(palette.size());
    for (size_t i = 0; i < palette.size(); ++i) {
        size_t n = i;
        for (unsigned k = 0; k < cpp; ++k, n /= base)
            strings[i] += kChars[n % base];
        char text[8];
        std::snprintf(text, sizeof text, "#%06X", palette[i]);
        values[i] = text;
        table[i] = XpmColor{};
        table[i].string = strings[i].data();
        table[i].c_color = values[i].data();
    }
    std::vector<unsigned> data(count);
    for (size_t i = 0; i < count; ++i)
        data[i] =
            static_cast<unsigned>(std::lower_bound(palette.begin(), palette.end(), rgb[i]) - palette.begin());

    XpmImage image{};
    image.width = static_cast<unsigned>(record->Width);
    image.height = static_cast<unsigned>(record->Height);
    image.cpp = cpp;
    image.ncolors = static_cast<unsigned>(palette.size());
    image.colorTable = table.data();
    image.data = data.data();
    // libXpm writes a name of ours (never one that would make it compress),
    // which then replaces the file.
    const std::string part = std::string(name) + ".part";
    if (XpmWriteFileFromXpmImage(part.c_str(), &image, nullptr) != XpmSuccess) {
        std::remove(part.c_str());
        return 4;
    }
    if (std::rename(part.c_str(), name) != 0) {
        std::remove(part.c_str());
        return 5;
    }
    return 0;
}
