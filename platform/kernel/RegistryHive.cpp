/*
 * Turns the hive's text into a tree of keys and values in memory and back again, without touching
 * the file or its lock. ParseHive walks the lines: a bracketed line selects the current key
 * through ParseKeyLine, and the value lines after it are stored there by ParseValue. A line that
 * cannot be read makes the result false, but parsing goes on and fills the tree with the rest.
 * WriteHive goes the other way, recursing through AppendKey and AppendValue, which pick for each
 * value a form that ParseValue reads back to the same type and bytes. Both the lookup and the
 * ordering of names fold case through Upper, so they agree on which names are equal.
 */
#include "platform/kernel/RegistryHive.h"

#include "platform/kernel/Registry.h"

#include <cstdio>

namespace kn::reg {

namespace {

// Folds ASCII letters only, independent of the locale. Callers cast to unsigned char first, so
// bytes from 0x80 up stay positive and compare by their plain value.
inline int Upper(unsigned char c) {
    return (c >= 'a' && c <= 'z') ? c - ('a' - 'A') : c;
}

const char kHeader[] = "REGEDIT4";

int HexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Needs at <= s.size(), since compare throws beyond that; at the very end it simply finds no
// match.
bool StartsWith(const std::string& s, size_t at, const char* prefix) {
    return s.compare(at, std::char_traits<char>::length(prefix), prefix) == 0;
}

size_t SkipBlanks(const std::string& s, size_t at) {
    while (at < s.size() && (s[at] == ' ' || s[at] == '\t'))
        ++at;
    return at;
}

// A quoted text starting at s[at] == '"': \\ and \" are escapes, any other
// backslash is kept. On success at is just past the closing quote.
bool ParseQuoted(const std::string& s, size_t& at, std::string& out) {
    if (at >= s.size() || s[at] != '"')
        return false;
    // The text is appended to out, so callers pass an empty string. "a\\b" gives a\b, and a
    // hand-written "C:\dir" keeps its single backslash. Without a closing quote the result is
    // false and at has not moved.
    for (size_t i = at + 1; i < s.size(); ++i) {
        char c = s[i];
        if (c == '"') {
            at = i + 1;
            return true;
        }
        if (c == '\\' && i + 1 < s.size() && (s[i + 1] == '\\' || s[i + 1] == '"'))
            c = s[++i];
        out += c;
    }
    return false;
}

// Up to maxDigits hex digits making a number; at least one.
bool ParseHexNumber(const std::string& s, size_t& at, size_t maxDigits, DWORD& value) {
    size_t n = 0;
    value = 0;
    while (at < s.size() && HexDigit(s[at]) >= 0) {
        // One digit too many fails the whole number instead of leaving the rest unread. With the
        // limit of 8 that callers use at most, value cannot overflow 32 bits.
        if (++n > maxDigits)
            return false;
        value = value * 16 + static_cast<DWORD>(HexDigit(s[at]));
        ++at;
    }
    return n > 0;
}

// "01,02,ff": bytes of one or two hex digits separated by commas; blanks
// around them are allowed; an empty list is no bytes.
bool ParseHexBytes(const std::string& s, size_t at, std::vector<BYTE>& out) {
    at = SkipBlanks(s, at);
    if (at >= s.size())
        return true;
    for (;;) {
        at = SkipBlanks(s, at);
        DWORD b;
        // Once the list has begun, a byte must follow each comma: "01," fails here, while a wholly
        // empty list was accepted above.
        if (!ParseHexNumber(s, at, 2, b))
            return false;
        out.push_back(static_cast<BYTE>(b));
        at = SkipBlanks(s, at);
        if (at >= s.size())
            return true;
        if (s[at] != ',')
            return false;
        ++at;
    }
}

// One value line; false when it cannot be read. more() supplies the next
// line for data continued with a trailing backslash.
template <class More> bool ParseValue(std::string line, Key& key, More more) {
    // Expects a line that is not empty and has its leading blanks removed, as ParseHive passes it.
    // The value is built in v and stored only at the end, so a line that fails leaves the key as
    // it was.
    size_t at = 0;
    std::string name;
    if (line[0] == '@') {
        at = 1;
    } else if (!ParseQuoted(line, at, name)) {
        return false;
    }
    if (!IsStorableName(name))
        return false;
    at = SkipBlanks(line, at);
    if (at >= line.size() || line[at] != '=')
        return false;
    at = SkipBlanks(line, at + 1);

    Value v;
    v.name = name;
    if (at < line.size() && line[at] == '"') {
        std::string text;
        if (!ParseQuoted(line, at, text) || SkipBlanks(line, at) != line.size())
            return false;
        v.type = REG_SZ;
        v.data.assign(text.begin(), text.end());
        v.data.push_back(0);
    } else if (StartsWith(line, at, "dword:")) {
        at += 6;
        DWORD n;
        if (!ParseHexNumber(line, at, 8, n) || SkipBlanks(line, at) != line.size())
            return false;
        v.type = REG_DWORD;
        // Lowest byte first, whatever the host's byte order: dword:0000002a becomes 2a 00 00 00.
        for (int i = 0; i < 4; ++i)
            v.data.push_back(static_cast<BYTE>(n >> (8 * i)));
    } else if (StartsWith(line, at, "hex")) {
        at += 3;
        v.type = REG_BINARY;
        if (at < line.size() && line[at] == '(') {
            ++at;
            // The type number is hexadecimal too, so a REG_QWORD (11) stands as hex(b).
            if (!ParseHexNumber(line, at, 8, v.type) || at >= line.size() || line[at] != ')')
                return false;
            ++at;
        }
        if (at >= line.size() || line[at] != ':')
            return false;
        std::string bytes = line.substr(at + 1);
        // Long data continues on the next lines after a trailing backslash.
        while (!bytes.empty() && bytes.back() == '\\') {
            // The backslash is dropped and the next line joined without its indentation, so "01,\"
            // followed by "  02" reads as "01,02". If the hive ends here, the value is refused
            // rather than stored cut short.
            bytes.pop_back();
            std::string next;
            if (!more(next))
                return false;
            bytes += next.substr(SkipBlanks(next, 0));
        }
        if (!ParseHexBytes(bytes, 0, v.data))
            return false;
    } else {
        return false;
    }
    // A repeated name overwrites the earlier value but keeps its place, so the last line wins and
    // the enumeration order does not change.
    if (Value* existing = key.FindValue(name))
        *existing = std::move(v);
    else
        key.values.push_back(std::move(v));
    return true;
}

// "[HKEY_CURRENT_USER\A\B]": the key, created with its parents; null when
// the line is not a key of a predefined root.
Key* ParseKeyLine(const std::string& line, Hive& hive) {
    // Only the last character has to be the closing bracket, so a key name may itself contain ']'.
    if (line.size() < 2 || line.back() != ']')
        return nullptr;
    std::string inner = line.substr(1, line.size() - 2);
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
        size_t end = inner.find('\\', start);
        std::string part = inner.substr(start, end == std::string::npos ? std::string::npos : end - start);
        // Skipping empty parts makes "A\\B\" name the same key as "A\B".
        if (!part.empty())
            parts.push_back(part);
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    if (parts.empty())
        return nullptr;
    Key* key = nullptr;
    for (int r = 0; r < kRootCount; ++r)
        if (SameName(parts[0], kRootNames[r]))
            key = &hive.roots[r];
    // The root is not counted as a level, hence the minus one.
    if (!key || parts.size() - 1 > kMaxDepth)
        return nullptr;
    for (size_t i = 1; i < parts.size(); ++i) {
        if (!IsStorableName(parts[i]))
            return nullptr;
        Key* sub = key->FindSubkey(parts[i]);
        if (!sub) {
            auto made = std::make_unique<Key>();
            made->name = parts[i];
            // The pointer is taken before ownership moves into the map; it stays good because the
            // Key itself does not move.
            sub = made.get();
            key->subkeys.emplace(parts[i], std::move(made));
        }
        key = sub;
    }
    return key;
}

void AppendQuoted(std::string& out, const std::string& s) {
    out += '"';
    for (char c : s) {
        if (c == '\\' || c == '"')
            out += '\\';
        out += c;
    }
    out += '"';
}

// A REG_SZ value that reads back the same from its quoted form: one
// terminator at the end, no other 0 byte and no control character.
bool IsPlainText(const Value& v) {
    if (v.type != REG_SZ || v.data.empty() || v.data.back() != 0)
        return false;
    // Line breaks are among the bytes refused here: quoted, they would split the value over two
    // lines of the hive. Such texts, and those without a terminator, are written as hex(1)
    // instead.
    for (size_t i = 0; i + 1 < v.data.size(); ++i)
        if (v.data[i] < 0x20)
            return false;
    return true;
}

void AppendValue(std::string& out, const Value& v) {
    static const char hex[] = "0123456789abcdef";
    if (v.name.empty())
        out += '@';
    else
        AppendQuoted(out, v.name);
    out += '=';
    if (IsPlainText(v)) {
        AppendQuoted(out, std::string(v.data.begin(), v.data.end() - 1));
    } else if (v.type == REG_DWORD && v.data.size() == 4) {
        char buf[16];
        DWORD n = DWORD(v.data[0]) | DWORD(v.data[1]) << 8 | DWORD(v.data[2]) << 16 | DWORD(v.data[3]) << 24;
        std::snprintf(buf, sizeof buf, "dword:%08x", n);
        out += buf;
    } else {
        if (v.type == REG_BINARY) {
            out += "hex:";
        } else {
            char buf[24];
            std::snprintf(buf, sizeof buf, "hex(%x):", static_cast<unsigned>(v.type));
            out += buf;
        }
        for (size_t i = 0; i < v.data.size(); ++i) {
            if (i)
                out += ',';
            out += hex[v.data[i] >> 4];
            out += hex[v.data[i] & 15];
        }
    }
    out += '\n';
}

void AppendKey(std::string& out, const std::string& path, const Key& key, bool root) {
    // A root gets a section only when it has values of its own, as it exists in each hive anyway.
    // Other keys are written even when empty, or they would vanish at the next read.
    if (!root || !key.values.empty()) {
        out += "\n[" + path + "]\n";
        for (const Value& v : key.values)
            AppendValue(out, v);
    }
    // The path is built from sub->name, so each key keeps its own spelling.
    for (const auto& [name, sub] : key.subkeys)
        AppendKey(out, path + "\\" + sub->name, *sub, false);
}

} // namespace

const char* const kRootNames[kRootCount] = {"HKEY_CLASSES_ROOT", "HKEY_CURRENT_USER", "HKEY_LOCAL_MACHINE",
                                            "HKEY_USERS"};

// Orders by the folded bytes, and a name that is a prefix of another comes first: "ab" before
// "ABC". Two names are equivalent here exactly when SameName holds, and the two must stay in step.
bool NoCaseLess::operator()(const std::string& a, const std::string& b) const {
    size_t n = a.size() < b.size() ? a.size() : b.size();
    for (size_t i = 0; i < n; ++i) {
        int x = Upper(static_cast<unsigned char>(a[i])), y = Upper(static_cast<unsigned char>(b[i]));
        if (x != y)
            return x < y;
    }
    return a.size() < b.size();
}

bool SameName(const std::string& a, const std::string& b) {
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (Upper(static_cast<unsigned char>(a[i])) != Upper(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// A linear search, as values are kept in the order they were set. An empty name finds the default
// value, which is stored under that name.
Value* Key::FindValue(const std::string& valueName) {
    for (Value& v : values)
        if (SameName(v.name, valueName))
            return &v;
    return nullptr;
}

// The map keeps ownership; the pointer is good only while the subkey exists.
Key* Key::FindSubkey(const std::string& keyName) {
    auto it = subkeys.find(keyName);
    return it == subkeys.end() ? nullptr : it->second.get();
}

// A control character such as a line break would damage the line format of the hive. The empty
// name passes, as the default value needs it, and so do bytes from 0x80 up.
bool IsStorableName(const std::string& name) {
    for (unsigned char c : name)
        if (c < 0x20 || c == 0x7f)
            return false;
    return true;
}

// Adds to whatever hive already holds, so a fresh reading needs an empty one. Empty text counts as
// unreadable because the header is missing.
bool ParseHive(const std::string& text, Hive& hive) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(std::move(line));
        start = end + 1;
    }
    bool clean = true;
    size_t i = 0;
    if (!lines.empty() && StartsWith(lines[0], 0, "\xEF\xBB\xBF"))
        lines[0].erase(0, 3);
    // Without the header, parsing starts at the first line itself, so keys and values that follow
    // are still recovered.
    if (lines.empty() || lines[0] != kHeader)
        clean = false;
    else
        i = 1;

    Key* current = nullptr;
    for (; i < lines.size(); ++i) {
        std::string line = lines[i].substr(SkipBlanks(lines[i], 0));
        if (line.empty() || line[0] == ';')
            continue;
        if (line[0] == '[') {
            // After a bad key line current is null, so the values below it are refused instead of
            // landing in the previous key.
            current = ParseKeyLine(line, hive);
            if (!current)
                clean = false;
            continue;
        }
        if (line[0] == '@' || line[0] == '"') {
            auto more = [&](std::string& next) {
                if (i + 1 >= lines.size())
                    return false;
                // Advances the outer loop's own index, so a continuation line is not read again as
                // a line of its own.
                next = lines[++i];
                return true;
            };
            if (!current || !ParseValue(line, *current, more))
                clean = false;
            continue;
        }
        clean = false;
    }
    return clean;
}

std::string WriteHive(const Hive& hive) {
    std::string out = std::string(kHeader) + "\n";
    for (int r = 0; r < kRootCount; ++r)
        AppendKey(out, kRootNames[r], hive.roots[r], true);
    return out;
}

} // namespace kn::reg
