#pragma once
// The registry's keys and values in memory, and their REGEDIT4 text form.
// Internal to the kernel library (Registry.cpp keeps one hive per process
// and writes it back on every change).

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/base/Types.h"

namespace kn::reg {

// Orders names without regard to the case of ASCII letters, comparing the
// upper-case forms (so "_" sorts after the letters).
struct NoCaseLess {
    bool operator()(const std::string& a, const std::string& b) const;
};
bool SameName(const std::string& a, const std::string& b);

struct Value {
    std::string name; // "" is the key's default value
    DWORD type = 0;
    std::vector<BYTE> data;
};

struct Key {
    std::string name;          // as created
    std::vector<Value> values; // in the order they were first set
    std::map<std::string, std::unique_ptr<Key>, NoCaseLess> subkeys;

    Value* FindValue(const std::string& valueName);
    Key* FindSubkey(const std::string& keyName);
};

constexpr int kRootCount = 4;
// Keys nest at most this deep below their root, as on the platform.
constexpr size_t kMaxDepth = 512;
// The predefined keys, in the order of their handle values 0x80000000 + i.
extern const char* const kRootNames[kRootCount];

struct Hive {
    Key roots[kRootCount];
};

// Whether a key or value name can be stored: no control characters.
bool IsStorableName(const std::string& name);

// Reads a hive text into hive (which must be empty). Returns false when some
// lines could not be read; everything else is kept.
bool ParseHive(const std::string& text, Hive& hive);
// The text of the hive.
std::string WriteHive(const Hive& hive);

} // namespace kn::reg
