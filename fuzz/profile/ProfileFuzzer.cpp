// Takes the input as an INI file and reads all of it through the profile
// functions: the section names (both ways of asking), every section's lines
// and keys, every key's value as text and as a number, and cut-down buffers.
// The answers must agree with each other and be the same when the file is
// read again. Writes must leave every other answer alone: a new section
// added and removed again, and a key set to the value it already has.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

#include "platform/kernel/Errors.h"
#include "platform/kernel/Profile.h"
#include "platform/kernel/Root.h"

namespace {

#define CHECK(condition)                                                                                     \
    do {                                                                                                     \
        if (!(condition)) {                                                                                  \
            std::fprintf(stderr, "check failed at line %d: %s\n", __LINE__, #condition);                     \
            __builtin_trap();                                                                                \
        }                                                                                                    \
    } while (0)

const char kFile[] = "fuzz.ini";
const INT kNoNumber = 0x5EED;
const char kDefault[] = "no such key \t ";
const char kDefaultTrimmed[] = "no such key";

struct SectionAnswers {
    std::string name;
    std::vector<std::string> lines;  // GetPrivateProfileSection
    std::vector<std::string> keys;   // GetPrivateProfileString with no key
    std::vector<std::string> values; // of each key
    std::vector<UINT> numbers;       // of each key
    bool operator==(const SectionAnswers&) const = default;
};

struct Answers {
    std::vector<std::string> names;
    std::vector<SectionAnswers> sections;
    bool operator==(const Answers&) const = default;
};

bool SameName(const std::string& a, const std::string& b) {
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'a' && x <= 'z')
            x = static_cast<char>(x - 'a' + 'A');
        if (y >= 'a' && y <= 'z')
            y = static_cast<char>(y - 'a' + 'A');
        if (x != y)
            return false;
    }
    return true;
}

std::string Unquote(const std::string& v) {
    if (v.size() >= 2 && (v[0] == '"' || v[0] == '\'') && v.back() == v[0])
        return v.substr(1, v.size() - 2);
    return v;
}

UINT Number(const std::string& value) {
    size_t i = 0;
    bool negative = false;
    if (i < value.size() && (value[i] == '+' || value[i] == '-'))
        negative = value[i++] == '-';
    if (i >= value.size() || value[i] < '0' || value[i] > '9')
        return static_cast<UINT>(kNoNumber);
    UINT n = 0;
    for (; i < value.size() && value[i] >= '0' && value[i] <= '9'; ++i)
        n = n * 10u + static_cast<UINT>(value[i] - '0');
    return negative ? 0u - n : n;
}

// A list answer: the strings of the first `length` bytes, each ended by a
// null, with one more null after them (two for an empty list).
std::vector<std::string> Items(const std::vector<char>& buffer, DWORD length) {
    CHECK(length + 1 < buffer.size());
    CHECK(buffer[length] == '\0' && (length == 0 ? buffer[1] == '\0' : buffer[length - 1] == '\0'));
    std::vector<std::string> items;
    for (size_t at = 0; at < length;) {
        size_t end = at;
        while (buffer[end] != '\0')
            ++end;
        items.emplace_back(buffer.data() + at, end - at);
        at = end + 1;
    }
    return items;
}

// A list asked for again in buffers too small for it: cut, ended by two
// nulls, size - 2 returned.
template <class Ask> void CheckCut(const std::vector<char>& full, DWORD length, Ask ask) {
    for (DWORD size : {DWORD(2), length / 2 + 2, length}) {
        if (size < 2 || size >= length + 1)
            continue;
        std::vector<char> cut(size + 1, 'X');
        CHECK(ask(cut.data(), size) == size - 2);
        CHECK(cut[size - 2] == '\0' && cut[size - 1] == '\0' && cut[size] == 'X');
        CHECK(std::memcmp(cut.data(), full.data(), size - 2) == 0);
    }
}

// Reads everything the functions give for the file. With `consistent`, the
// answers are also checked against each other (which only holds for a file
// without null bytes, as those end the strings handed out); with `cuts`,
// lists and values are also asked for in buffers too small for them.
Answers ReadAll(size_t inputSize, bool consistent, bool cuts) {
    Answers a;
    std::vector<char> buffer(2 * inputSize + 16);
    const DWORD size = static_cast<DWORD>(buffer.size());

    DWORD n = GetPrivateProfileSectionNames(buffer.data(), size, kFile);
    a.names = Items(buffer, n);
    if (cuts)
        CheckCut(buffer, n, [](LPSTR b, DWORD s) { return GetPrivateProfileSectionNames(b, s, kFile); });
    std::vector<char> other(buffer.size());
    DWORD m = GetPrivateProfileString(nullptr, "ignored", "ignored", other.data(), size, kFile);
    CHECK(m == n && std::memcmp(other.data(), buffer.data(), n + 1) == 0);

    for (const std::string& name : a.names) {
        SectionAnswers s;
        s.name = name;
        n = GetPrivateProfileSection(name.c_str(), buffer.data(), size, kFile);
        s.lines = Items(buffer, n);
        if (cuts)
            CheckCut(buffer, n,
                     [&](LPSTR b, DWORD sz) { return GetPrivateProfileSection(name.c_str(), b, sz, kFile); });
        n = GetPrivateProfileString(name.c_str(), nullptr, "ignored", buffer.data(), size, kFile);
        s.keys = Items(buffer, n);
        if (cuts)
            CheckCut(buffer, n, [&](LPSTR b, DWORD sz) {
                return GetPrivateProfileString(name.c_str(), nullptr, "ignored", b, sz, kFile);
            });
        for (const std::string& key : s.keys) {
            n = GetPrivateProfileString(name.c_str(), key.c_str(), kDefault, buffer.data(), size, kFile);
            CHECK(n < size - 1 && buffer[n] == '\0');
            std::string value(buffer.data(), n);
            s.values.push_back(value);
            s.numbers.push_back(GetPrivateProfileInt(name.c_str(), key.c_str(), kNoNumber, kFile));
            // A buffer one too small gets the value cut to fit.
            if (cuts && n > 0) {
                std::vector<char> cut(n + 1, 'X');
                CHECK(GetPrivateProfileString(name.c_str(), key.c_str(), kDefault, cut.data(), n, kFile) ==
                      n - 1);
                CHECK(cut[n - 1] == '\0' && cut[n] == 'X' &&
                      std::memcmp(cut.data(), value.data(), n - 1) == 0);
            }
        }
        // No key name holds '=', so this one is missing.
        n = GetPrivateProfileString(name.c_str(), "fuzz=missing", kDefault, buffer.data(), size, kFile);
        CHECK(std::string(buffer.data(), n) == kDefaultTrimmed);
        CHECK(GetPrivateProfileInt(name.c_str(), "fuzz=missing", kNoNumber, kFile) == UINT(kNoNumber));

        if (consistent) {
            // The keys are the names of the section's lines, each once, in
            // order; a key's value is that of its first line.
            std::vector<std::string> keys;
            std::vector<std::string> firstValue;
            for (const std::string& line : s.lines) {
                size_t eq = line.find('=');
                CHECK(eq != std::string::npos && eq > 0);
                std::string key = line.substr(0, eq);
                bool known = false;
                for (const std::string& k : keys)
                    known = known || SameName(k, key);
                if (!known) {
                    keys.push_back(key);
                    firstValue.push_back(Unquote(line.substr(eq + 1)));
                }
            }
            CHECK(keys == s.keys);
            CHECK(firstValue == s.values);
            for (size_t i = 0; i < s.values.size(); ++i)
                CHECK(s.numbers[i] == Number(s.values[i]));
        }
        a.sections.push_back(std::move(s));
    }
    if (consistent) {
        for (size_t i = 0; i < a.names.size(); ++i)
            for (size_t j = 0; j < i; ++j)
                CHECK(!SameName(a.names[i], a.names[j]));
        // No section name holds ']', so this one is missing.
        CHECK(GetPrivateProfileSection("fuzz]missing", buffer.data(), size, kFile) == 0);
        CHECK(buffer[0] == '\0' && buffer[1] == '\0');
    }
    return a;
}

std::string root;

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/fuzz_profile_XXXXXX";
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
    const std::string path = kn::ProfilePath(kFile);
    FILE* f = std::fopen(path.c_str(), "wb");
    CHECK(f);
    CHECK(std::fwrite(data, 1, size, f) == size);
    CHECK(std::fclose(f) == 0);

    const bool consistent = std::memchr(data, 0, size) == nullptr;
    const Answers first = ReadAll(size, consistent, true);
    CHECK(ReadAll(size, consistent, false) == first);
    if (!consistent)
        return 0;

    // A section of its own, added and removed again.
    std::string section = "fuzz section";
    for (int n = 0;; ++n) {
        bool taken = false;
        for (const std::string& name : first.names)
            taken = taken || SameName(name, section);
        if (!taken)
            break;
        section = "fuzz section " + std::to_string(n);
    }
    const size_t grown = size + 2 * section.size() + 64;
    CHECK(WritePrivateProfileString(section.c_str(), "fuzz key", "fuzz value", kFile));
    Answers expected = first;
    expected.names.push_back(section);
    expected.sections.push_back(
        {section, {"fuzz key=fuzz value"}, {"fuzz key"}, {"fuzz value"}, {kNoNumber}});
    CHECK(ReadAll(grown, true, false) == expected);
    CHECK(WritePrivateProfileString(section.c_str(), nullptr, nullptr, kFile));
    CHECK(ReadAll(grown, true, false) == first);

    // A key of the file set to the value its line has: nothing changes.
    for (const SectionAnswers& s : first.sections) {
        if (s.lines.empty())
            continue;
        const std::string& line = s.lines.front();
        std::string key = line.substr(0, line.find('=')), value = line.substr(line.find('=') + 1);
        bool storable = !s.name.empty() && (s.name + key + value).find_first_of("\r\n") == std::string::npos;
        CHECK(WritePrivateProfileString(s.name.c_str(), key.c_str(), value.c_str(), kFile) ==
              (storable ? TRUE : FALSE));
        if (!storable)
            CHECK(GetLastError() == ERROR_INVALID_PARAMETER);
        CHECK(ReadAll(grown, true, false) == first);
        break;
    }
    return 0;
}
