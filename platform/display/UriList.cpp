/*
 * Turns dropped URI lists into local paths, and a local path into a file URI. FilesOfUriList cuts
 * the list into lines and hands each usable one to FileOfLine, which checks scheme and host and
 * then decodes the escapes. A line that fails is dropped and the lines after it are still read.
 */
#include "platform/display/UriList.h"

#include <cctype>
#include <cstring>

namespace kn {

namespace {

int HexValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Only the text is lowered for the comparison, so the prefix has to be given in lower case.
bool StartsWithNoCase(const std::string& s, const char* prefix) {
    size_t n = std::strlen(prefix);
    if (s.size() < n)
        return false;
    for (size_t i = 0; i < n; ++i)
        if (std::tolower(static_cast<unsigned char>(s[i])) != prefix[i])
            return false;
    return true;
}

// The local path of one URI line; false when it names none.
bool FileOfLine(const std::string& line, const std::string& hostname, std::string* path) {
    if (!StartsWithNoCase(line, "file:"))
        return false;
    std::string rest = line.substr(5);
    if (rest.compare(0, 2, "//") == 0) {
        size_t slash = rest.find('/', 2);
        if (slash == std::string::npos)
            return false;
        std::string host = rest.substr(2, slash - 2);
        bool local = host.empty() || (host.size() == 9 && StartsWithNoCase(host, "localhost")) ||
                     (!hostname.empty() && host == hostname);
        if (!local)
            return false;
        rest = rest.substr(slash);
    }
    if (rest.empty() || rest[0] != '/')
        return false;
    std::string out;
    out.reserve(rest.size());
    for (size_t i = 0; i < rest.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(rest[i]);
        if (c < 0x20 || c == 0x7F)
            return false;
        if (c != '%') {
            out += static_cast<char>(c);
            continue;
        }
        // Both hex digits must lie inside the string: in "/a%4" the '%' is at 2 and the size is 4,
        // so the line fails.
        if (i + 2 >= rest.size())
            return false;
        int hi = HexValue(rest[i + 1]), lo = HexValue(rest[i + 2]);
        if (hi < 0 || lo < 0)
            return false;
        char decoded = static_cast<char>(hi * 16 + lo);
        if (decoded == 0)
            return false;
        out += decoded;
        i += 2;
    }
    *path = out;
    return true;
}

} // namespace

std::vector<std::string> FilesOfUriList(const std::string& list, const std::string& hostname, size_t maxLine,
                                        size_t maxFiles) {
    std::vector<std::string> files;
    size_t at = 0;
    while (at < list.size() && files.size() < maxFiles) {
        size_t end = list.find('\n', at);
        if (end == std::string::npos)
            end = list.size();
        size_t stop = end;
        // The test against the line's start keeps an empty line from taking the byte before it.
        if (stop > at && list[stop - 1] == '\r')
            --stop;
        size_t length = stop - at;
        if (length > 0 && length <= maxLine && list[at] != '#') {
            std::string path;
            if (FileOfLine(list.substr(at, length), hostname, &path))
                files.push_back(path);
        }
        at = end + 1;
    }
    return files;
}

std::string FileUri(const std::string& path) {
    static const char* hex = "0123456789ABCDEF";
    std::string out = "file://";
    for (unsigned char c : path) {
        if (std::isalnum(c) || std::strchr("/-._~!$&'()*+,;=:@", c)) {
            out += static_cast<char>(c);
        } else {
            // Other bytes are escaped one by one, so a space becomes %20 and a two-byte UTF-8
            // character becomes two escapes.
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

} // namespace kn
