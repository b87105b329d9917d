// Takes the input as the registry hive (registry.reg in the root folder) and
// walks it through the registry functions: every key enumerated and opened,
// every value enumerated and queried, and the answers checked against each
// other and against the hive as the hive reader sees it. Then a change and
// its undo make the registry write the hive back; the text written must be
// what the hive writer gives, read cleanly, be its own fixed point, and,
// read again through the registry, give the same keys and values. A damaged
// input must have been kept beside the hive as registry.reg.bad.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

#include "platform/kernel/Errors.h"
#include "platform/kernel/Registry.h"
#include "platform/kernel/RegistryHive.h"
#include "platform/kernel/Root.h"

namespace {

#define CHECK(condition)                                                                                     \
    do {                                                                                                     \
        if (!(condition)) {                                                                                  \
            std::fprintf(stderr, "check failed at line %d: %s\n", __LINE__, #condition);                     \
            __builtin_trap();                                                                                \
        }                                                                                                    \
    } while (0)

struct ValueSnap {
    std::string name;
    DWORD type = 0;
    std::vector<BYTE> data;
    bool operator==(const ValueSnap&) const = default;
};

struct KeySnap {
    std::string name;
    std::vector<ValueSnap> values;
    std::vector<KeySnap> subkeys;
    bool operator==(const KeySnap&) const = default;
};

using Snapshot = std::vector<KeySnap>; // one per predefined key

const HKEY kRoots[kn::reg::kRootCount] = {HKEY_CLASSES_ROOT, HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE,
                                          HKEY_USERS};

std::string Upper(std::string s) {
    for (char& c : s)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return s;
}

std::string Lower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return s;
}

// Everything below an open key, through the registry functions.
void Walk(HKEY key, KeySnap& out, size_t depth) {
    CHECK(depth <= kn::reg::kMaxDepth);
    DWORD subKeys = 0, maxSubKey = 0, values = 0, maxName = 0, maxData = 0;
    CHECK(RegQueryInfoKey(key, nullptr, nullptr, nullptr, &subKeys, &maxSubKey, nullptr, &values, &maxName,
                          &maxData, nullptr, nullptr) == ERROR_SUCCESS);

    std::vector<char> name(maxSubKey + 1);
    for (DWORD i = 0; i < subKeys; ++i) {
        DWORD size = static_cast<DWORD>(name.size());
        CHECK(RegEnumKeyEx(key, i, name.data(), &size, nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS);
        CHECK(size <= maxSubKey && name[size] == '\0' && std::strlen(name.data()) == size);
        std::string subName(name.data(), size);
        // A buffer without room for the terminator is too small.
        DWORD small = size;
        std::vector<char> tight(size + 1);
        CHECK(RegEnumKeyEx(key, i, tight.data(), &small, nullptr, nullptr, nullptr, nullptr) ==
              ERROR_MORE_DATA);
        if (!out.subkeys.empty())
            CHECK(kn::reg::NoCaseLess()(out.subkeys.back().name, subName)); // in name order, no twins

        HKEY sub = nullptr;
        CHECK(RegOpenKeyEx(key, subName.c_str(), 0, KEY_READ, &sub) == ERROR_SUCCESS);
        // Names are found without regard to case.
        HKEY other = nullptr;
        CHECK(RegOpenKeyEx(key, Lower(subName).c_str(), 0, KEY_READ, &other) == ERROR_SUCCESS);
        CHECK(RegCloseKey(other) == ERROR_SUCCESS);
        KeySnap child;
        child.name = subName;
        Walk(sub, child, depth + 1);
        CHECK(RegCloseKey(sub) == ERROR_SUCCESS);
        out.subkeys.push_back(std::move(child));
    }
    DWORD size = static_cast<DWORD>(name.size());
    CHECK(RegEnumKeyEx(key, subKeys, name.data(), &size, nullptr, nullptr, nullptr, nullptr) ==
          ERROR_NO_MORE_ITEMS);

    std::vector<char> valueName(maxName + 1);
    std::vector<BYTE> data(maxData + 1);
    for (DWORD i = 0; i < values; ++i) {
        DWORD nameSize = static_cast<DWORD>(valueName.size()), dataSize = static_cast<DWORD>(data.size());
        DWORD type = 0xDEADBEEF;
        CHECK(RegEnumValue(key, i, valueName.data(), &nameSize, nullptr, &type, data.data(), &dataSize) ==
              ERROR_SUCCESS);
        CHECK(nameSize <= maxName && dataSize <= maxData && std::strlen(valueName.data()) == nameSize);
        ValueSnap v{std::string(valueName.data(), nameSize), type,
                    std::vector<BYTE>(data.begin(), data.begin() + dataSize)};

        // The same value by name, in any case, with the size asked first.
        for (const std::string& asked : {v.name, Upper(v.name), Lower(v.name)}) {
            DWORD qType = 0, qSize = 0;
            CHECK(RegQueryValueEx(key, asked.c_str(), nullptr, &qType, nullptr, &qSize) == ERROR_SUCCESS);
            CHECK(qType == v.type && qSize == v.data.size());
            std::vector<BYTE> got(qSize + 1, 0xCC);
            CHECK(RegQueryValueEx(key, asked.c_str(), nullptr, &qType, got.data(), &qSize) == ERROR_SUCCESS);
            CHECK(qSize == v.data.size() && std::equal(v.data.begin(), v.data.end(), got.begin()));
        }
        if (!v.data.empty()) {
            DWORD qSize = static_cast<DWORD>(v.data.size() - 1);
            CHECK(RegQueryValueEx(key, v.name.c_str(), nullptr, nullptr, data.data(), &qSize) ==
                  ERROR_MORE_DATA);
            CHECK(qSize == v.data.size());
        }
        for (const ValueSnap& earlier : out.values)
            CHECK(!kn::reg::SameName(earlier.name, v.name));
        out.values.push_back(std::move(v));
    }
    DWORD nameSize = static_cast<DWORD>(valueName.size());
    CHECK(RegEnumValue(key, values, valueName.data(), &nameSize, nullptr, nullptr, nullptr, nullptr) ==
          ERROR_NO_MORE_ITEMS);
}

Snapshot Take() {
    Snapshot s(kn::reg::kRootCount);
    for (int r = 0; r < kn::reg::kRootCount; ++r) {
        s[r].name = kn::reg::kRootNames[r];
        Walk(kRoots[r], s[r], 0);
    }
    return s;
}

// The same picture made from the hive reader's result.
KeySnap FromHive(const kn::reg::Key& key, const std::string& name) {
    KeySnap out;
    out.name = name;
    for (const kn::reg::Value& v : key.values)
        out.values.push_back({v.name, v.type, v.data});
    for (const auto& [n, sub] : key.subkeys)
        out.subkeys.push_back(FromHive(*sub, sub->name));
    return out;
}

Snapshot FromHive(const kn::reg::Hive& hive) {
    Snapshot s;
    for (int r = 0; r < kn::reg::kRootCount; ++r)
        s.push_back(FromHive(hive.roots[r], kn::reg::kRootNames[r]));
    return s;
}

bool ReadFile(const std::string& path, std::string& text) {
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        return false;
    char buf[65536];
    size_t n;
    text.clear();
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
        text.append(buf, n);
    std::fclose(f);
    return true;
}

void WriteFile(const std::string& path, const void* data, size_t size) {
    FILE* f = std::fopen(path.c_str(), "wb");
    CHECK(f);
    CHECK(std::fwrite(data, 1, size, f) == size);
    CHECK(std::fclose(f) == 0);
}

// Removes the hive and lets the registry see that it is gone, so that the
// next hive written there is read afresh whatever its time stamp.
void Forget(const std::string& hive) {
    ::unlink(hive.c_str());
    ::unlink((hive + ".bad").c_str());
    DWORD subKeys = 1, values = 1;
    CHECK(RegQueryInfoKey(HKEY_CURRENT_USER, nullptr, nullptr, nullptr, &subKeys, nullptr, nullptr, &values,
                          nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS);
    CHECK(subKeys == 0 && values == 0);
}

std::string root;

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/fuzz_registryhive_XXXXXX";
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back('\0');
    if (!::mkdtemp(buf.data()))
        std::abort();
    root = buf.data();
    ::setenv("KINOVIA_ROOT", root.c_str(), 1);
    std::atexit([] {
        std::error_code ec;
        std::filesystem::remove_all(root, ec);
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string hive = kn::RegistryFilePath();
    const std::string input(reinterpret_cast<const char*>(data), size);

    kn::reg::Hive model;
    const bool clean = kn::reg::ParseHive(input, model);
    const std::string expectedText = kn::reg::WriteHive(model);

    WriteFile(hive, data, size);
    const Snapshot first = Take();
    CHECK(first == FromHive(model));

    // A value that is not there yet, set and deleted: the hive is written
    // twice and holds what it held.
    std::string probe = "fuzz probe";
    for (int n = 0;; ++n) {
        bool taken = false;
        for (const ValueSnap& v : first[1].values)
            taken = taken || kn::reg::SameName(v.name, probe);
        if (!taken)
            break;
        probe = "fuzz probe " + std::to_string(n);
    }
    const BYTE text[] = "x";
    CHECK(RegSetValueEx(HKEY_CURRENT_USER, probe.c_str(), 0, REG_SZ, text, sizeof text) == ERROR_SUCCESS);
    std::string kept;
    if (clean) {
        CHECK(!ReadFile(hive + ".bad", kept));
    } else {
        CHECK(ReadFile(hive + ".bad", kept) && kept == input);
    }
    CHECK(RegDeleteValue(HKEY_CURRENT_USER, probe.c_str()) == ERROR_SUCCESS);

    std::string written;
    CHECK(ReadFile(hive, written));
    CHECK(written == expectedText);
    kn::reg::Hive again;
    CHECK(kn::reg::ParseHive(written, again));
    CHECK(kn::reg::WriteHive(again) == written);

    // The written hive read afresh through the registry.
    Forget(hive);
    WriteFile(hive, written.data(), written.size());
    CHECK(Take() == first);

    Forget(hive);
    return 0;
}
