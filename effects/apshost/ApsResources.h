#pragma once
// Builds the ".rsrc" section of a photo-filter plug-in (the resource tree
// described in ApsHost.h) and the resources the host reads from it: PiPL
// property lists and the older PiMI module information. Used by the build
// helper that gives a plug-in its section and by tests that make damaged
// files.

#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace aps {

using Bytes = std::vector<uint8_t>;

inline void Put16(Bytes& b, uint32_t v) {
    b.push_back(uint8_t(v));
    b.push_back(uint8_t(v >> 8));
}
inline void Put32(Bytes& b, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        b.push_back(uint8_t(v >> (8 * i)));
}
inline void Set32(Bytes& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        b[at + size_t(i)] = uint8_t(v >> (8 * i));
}
// A four-character code as the host reads it: 'kind' is 0x6B696E64.
inline uint32_t Code(const char* s) {
    return uint32_t(uint8_t(s[0])) << 24 | uint32_t(uint8_t(s[1])) << 16 | uint32_t(uint8_t(s[2])) << 8 |
           uint32_t(uint8_t(s[3]));
}

// A PiPL: an optional leading category name, then properties.
class Pipl {
public:
    explicit Pipl(const std::string& leadingName = "") : leading_(leadingName) {}
    Pipl& Raw(const char* key, const Bytes& data) {
        props_.push_back({Code(key), data});
        return *this;
    }
    Pipl& Kind(const char* kind) {
        Bytes b;
        Put32(b, Code(kind));
        return Raw("kind", b);
    }
    // A length-prefixed string ('name', 'catg').
    Pipl& Text(const char* key, const std::string& text) {
        Bytes b{uint8_t(text.size())};
        b.insert(b.end(), text.begin(), text.end());
        return Raw(key, b);
    }
    // A zero-terminated string ('wx86').
    Pipl& Entry(const std::string& name) {
        Bytes b(name.begin(), name.end());
        b.push_back(0);
        return Raw("wx86", b);
    }
    Pipl& Mode(uint8_t bits) { return Raw("mode", Bytes{bits, 0, 0, 0}); }
    Bytes Build() const {
        Bytes b;
        if (!leading_.empty()) {
            b.insert(b.end(), leading_.begin(), leading_.end());
            b.push_back(0);
        }
        Put16(b, 1);
        Put32(b, 0);
        Put32(b, uint32_t(props_.size()));
        for (const auto& [key, data] : props_) {
            Put32(b, Code("8BIM"));
            Put32(b, key);
            Put32(b, 0);
            Put32(b, uint32_t(data.size()));
            b.insert(b.end(), data.begin(), data.end());
        }
        return b;
    }

private:
    std::string leading_;
    std::vector<std::pair<uint32_t, Bytes>> props_;
};

// The module information of an old-style filter that needs no particular
// host: version, 16 at +6, kind 0, modes at +10, blanks at +12.
inline Bytes PimiData(const std::string& category, uint16_t modes, bool filter = true) {
    Bytes b{0, 0};
    b.insert(b.end(), category.begin(), category.end());
    b.push_back(0);
    Bytes info(16, 0);
    info[0] = 1;
    info[6] = 16;
    info[8] = 0;
    info[10] = uint8_t(modes);
    info[11] = uint8_t(modes >> 8);
    if (filter)
        std::memset(&info[12], ' ', 4);
    b.insert(b.end(), info.begin(), info.end());
    return b;
}
// The name resource of an old-style module (_8BFM ...).
inline Bytes PimiName(const std::string& name) {
    Bytes b{0, 0};
    b.insert(b.end(), name.begin(), name.end());
    b.push_back(0);
    return b;
}

// The resource tree: named types, ids, one language each.
class ResourceTree {
public:
    void Add(const std::string& type, uint32_t id, const Bytes& data) { types_[type][id] = data; }
    Bytes Build() const {
        // Directories first, then names, data entries and data.
        Bytes b;
        auto directory = [&](uint16_t named, uint16_t ids) {
            Put32(b, 0);
            Put32(b, 0);
            Put16(b, 0);
            Put16(b, 0);
            Put16(b, named);
            Put16(b, ids);
        };
        directory(uint16_t(types_.size()), 0);
        size_t rootEntries = b.size();
        b.resize(b.size() + 8 * types_.size());
        std::vector<std::pair<size_t, const Bytes*>> dataEntries; // entry position, data
        std::vector<std::pair<size_t, std::string>> names;        // entry position, name
        size_t t = 0;
        for (const auto& [type, ids] : types_) {
            names.push_back({rootEntries + 8 * t, type});
            Set32(b, rootEntries + 8 * t + 4, 0x80000000u | uint32_t(b.size()));
            directory(0, uint16_t(ids.size()));
            size_t idEntries = b.size();
            b.resize(b.size() + 8 * ids.size());
            size_t i = 0;
            for (const auto& [id, data] : ids) {
                Set32(b, idEntries + 8 * i, id);
                Set32(b, idEntries + 8 * i + 4, 0x80000000u | uint32_t(b.size()));
                directory(0, 1);
                Put32(b, 1033);
                dataEntries.push_back({b.size(), &data});
                Put32(b, 0); // the language's data entry, set below
                ++i;
            }
            ++t;
        }
        for (const auto& [at, name] : names) {
            Set32(b, at, 0x80000000u | uint32_t(b.size()));
            Put16(b, uint32_t(name.size()));
            for (char c : name)
                Put16(b, uint8_t(c));
        }
        for (const auto& [at, data] : dataEntries) {
            while (b.size() % 4)
                b.push_back(0);
            Set32(b, at, uint32_t(b.size()));
            size_t entry = b.size();
            b.resize(b.size() + 16);
            while (b.size() % 4)
                b.push_back(0);
            Set32(b, entry, uint32_t(b.size()));
            Set32(b, entry + 4, uint32_t(data->size()));
            b.insert(b.end(), data->begin(), data->end());
        }
        return b;
    }

private:
    std::map<std::string, std::map<uint32_t, Bytes>> types_;
};

// A minimal ELF file holding only a ".rsrc" section with these bytes (for
// tests: the scan reads section headers and never loads the file).
inline Bytes ElfWithSection(const Bytes& rsrc, const std::string& sectionName = ".rsrc") {
    Bytes b(64, 0);
    const uint8_t ident[] = {0x7F, 'E', 'L', 'F', 2, 1, 1};
    std::memcpy(b.data(), ident, sizeof ident);
    b[16] = 3;  // shared object
    b[18] = 62; // x86-64
    b[20] = 1;
    Bytes names{0};
    names.insert(names.end(), sectionName.begin(), sectionName.end());
    names.push_back(0);
    const char shstr[] = ".shstrtab";
    size_t shstrName = names.size();
    names.insert(names.end(), shstr, shstr + sizeof shstr);
    size_t rsrcAt = b.size();
    b.insert(b.end(), rsrc.begin(), rsrc.end());
    size_t namesAt = b.size();
    b.insert(b.end(), names.begin(), names.end());
    while (b.size() % 8)
        b.push_back(0);
    size_t shoff = b.size();
    b.resize(b.size() + 3 * 64, 0);
    auto section = [&](int i, uint32_t name, uint32_t type, uint64_t offset, uint64_t size) {
        size_t at = shoff + size_t(i) * 64;
        Set32(b, at, name);
        Set32(b, at + 4, type);
        for (int k = 0; k < 8; ++k) {
            b[at + 24 + size_t(k)] = uint8_t(offset >> (8 * k));
            b[at + 32 + size_t(k)] = uint8_t(size >> (8 * k));
        }
    };
    section(1, 1, 1, rsrcAt, rsrc.size());
    section(2, uint32_t(shstrName), 3, namesAt, names.size());
    for (int k = 0; k < 8; ++k)
        b[40 + size_t(k)] = uint8_t(uint64_t(shoff) >> (8 * k));
    b[52] = 64; // header size
    b[58] = 64; // section header size
    b[60] = 3;  // sections
    b[62] = 2;  // names section
    return b;
}

} // namespace aps
