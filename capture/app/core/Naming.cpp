// Numbered capture file names and the capture file checks.

#include "capture/app/core/Naming.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace capdesk {

namespace {

// The last number handed out with useCounter; 0 means none yet.
int nameCounter = 0;

bool IsSep(char c) { return c == '/' || c == '\\'; }

std::string Lower(std::string s) {
    for (char& c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

bool EqualNoCase(const std::string& a, const std::string& b) { return Lower(a) == Lower(b); }

size_t LastSep(const std::string& s) {
    // The index is tested before it is lowered, so the unsigned count stops at 0 without wrapping.
    for (size_t i = s.size(); i-- > 0;)
        if (IsSep(s[i]))
            return i;
    return std::string::npos;
}

}  // namespace

void ResetNameCounter() { nameCounter = 0; }
int GetNameCounter() { return nameCounter; }
void SetNameCounter(int n) { nameCounter = n; }

std::string FolderOfPath(const std::string& path) {
    size_t sep = LastSep(path);
    return sep == std::string::npos ? std::string() : path.substr(0, sep);
}

std::string DialogFilter(const std::string& text, size_t pairs) {
    // An empty text has no last character to read as separator, so the empty list is returned
    // directly.
    if (text.empty())
        return std::string(2, '\0');
    const char separator = text.back();
    std::string filter;
    size_t kept = 0;
    for (char ch : text) {
        if (ch != separator) {
            filter.push_back(ch);
            continue;
        }
        filter.push_back('\0');
        // A pair is two entries, a name and its pattern. With pairs at 0 the count is skipped and
        // the whole text is kept.
        if (pairs && ++kept == pairs * 2)
            break;
    }
    // The second NUL closes the list: "Name|*.a|" becomes Name, NUL, *.a, NUL, NUL.
    filter.push_back('\0');
    return filter;
}

std::string NameOfPath(const std::string& path) {
    size_t sep = LastSep(path);
    return sep == std::string::npos ? path : path.substr(sep + 1);
}

void MakeNumberedName(std::string& name, bool useCounter, const std::string& programFolder,
                      const std::string& driverExtension) {
    // Extension: the last dot of the last element.
    size_t sep = LastSep(name);
    size_t elementStart = sep == std::string::npos ? 0 : sep + 1;
    size_t dot = name.rfind('.');
    std::string extension;
    std::string element;
    // A dot in a folder name does not count: "a.b/cap" has no extension and takes the driver's.
    if (dot != std::string::npos && dot >= elementStart) {
        extension = name.substr(dot + 1);
        element = name.substr(elementStart, dot - elementStart);
    } else {
        extension = driverExtension;
        if (!extension.empty() && extension[0] == '.')
            extension.erase(0, 1);
        element = name.substr(elementStart);
    }
    // Folder: before the last separator; the program folder without one.
    std::string folder;
    char joiner = '/';
    if (sep == std::string::npos) {
        folder = programFolder;
        // Trailing separators are dropped because the joiner adds one again.
        while (!folder.empty() && IsSep(folder.back()))
            folder.pop_back();
    } else {
        folder = name.substr(0, sep);
        joiner = name[sep];
    }
    // Base: trailing digits removed, at most four characters.
    std::string base = element;
    // Digits go before the cut to four, so "Capture0012" becomes "Capt". A name made only of
    // digits leaves an empty base, and then files named with digits alone are counted.
    while (!base.empty() && std::isdigit(static_cast<unsigned char>(base.back())))
        base.pop_back();
    if (base.size() > 4)
        base.resize(4);
    const size_t L = base.size();

    // The highest number among base + digits (four or more) + "." + extension.
    long long highest = 0;
    std::error_code ec;
    // The folder is empty when the only separator was the first character, which means the root.
    fs::path dir = folder.empty() ? fs::path("/") : fs::path(folder);
    // The error code form does not throw when the folder is missing or unreadable; the scan just
    // ends, and numbering goes on from the highest number found so far.
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        std::string file = it->path().filename().string();
        size_t firstDot = file.find('.');
        if (firstDot == std::string::npos)
            continue;
        size_t lastDot = file.rfind('.');
        if (!EqualNoCase(file.substr(lastDot + 1), extension))
            continue;
        // The stem ends at the first dot but the extension starts at the last, so
        // "capt0003.old.avi" also counts as number 3.
        std::string stem = file.substr(0, firstDot);
        // Shorter numbers are ignored: "capt12.avi" does not raise the count.
        if (stem.size() < L + 4 || !EqualNoCase(stem.substr(0, L), base))
            continue;
        std::string digits = stem.substr(L);
        if (!std::all_of(digits.begin(), digits.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); }))
            continue;
        long long n = 0;
        for (char c : digits) {
            n = n * 10 + (c - '0');
            // Stops before a long run of digits can overflow. The value is then held to 999999999,
            // so the number after it still fits the int counter.
            if (n > 999999999)
                break;
        }
        highest = std::max(highest, std::min(n, 999999999LL));
    }
    long long number = highest + 1;
    if (useCounter) {
        // The larger of the two wins: with 4 the highest on disk and the counter at 6 the result
        // is 7, with the counter at 2 it is 5.
        if (nameCounter >= number)
            number = nameCounter + 1;
        nameCounter = static_cast<int>(number);
    }
    char digits[32];
    // Four digits is the least width, so 12345 is written in full.
    std::snprintf(digits, sizeof digits, "%04lld", number);
    // With capt0004.avi the highest in folder D and no counter, "D/Capture0012.AVI" becomes
    // "D/capt0005.avi"; the digits in the given name play no part.
    name = folder + joiner + Lower(base) + digits + "." + Lower(extension);
}

void ApplyCaptureExtension(std::string& name, const std::string& extension) {
    size_t sep = LastSep(name);
    size_t start = sep == std::string::npos ? 0 : sep + 1;
    // The search starts in the last element. Once it finds a dot there, the last dot of the whole
    // path must lie in that element too.
    size_t dot = name.find('.', start);
    if (dot != std::string::npos) {
        dot = name.rfind('.');
        // Both sides include the dot and case is ignored, so "clip.AVI" stays as it is, while
        // "clip.old.txt" with ".avi" becomes "clip.old.avi".
        if (!EqualNoCase(name.substr(dot), extension))
            name = name.substr(0, dot) + extension;
    } else {
        name += extension;
    }
}

int CheckCaptureFileName(std::string& name, const std::string& extension, bool deleteExisting, int* messageId) {
    // Each refusal goes through here, so the caller may pass a null messageId and still get 0.
    auto fail = [&](int id) {
        if (messageId)
            *messageId = id;
        return 0;
    };
    size_t first = name.find_first_not_of(' ');
    name = first == std::string::npos ? std::string() : name.substr(first);
    if (name.empty())
        return fail(9699);
    // The name starts with a non-blank by now, so trimming the end cannot empty it and back()
    // below has a character to read.
    while (!name.empty() && name.back() == ' ')
        name.pop_back();
    // A name ending in a separator or a colon names a folder or drive, and an extension added to
    // it would make a file called just ".avi".
    if (IsSep(name.back()) || name.back() == ':')
        return fail(9699);
    ApplyCaptureExtension(name, extension);
    std::error_code ec;
    fs::path full = fs::absolute(fs::path(name), ec);
    // If no absolute path can be formed, the name goes on as typed, with its extension.
    if (!ec)
        name = full.lexically_normal().string();
    if (fs::exists(name, ec)) {
        if (fs::is_directory(name, ec))
            return fail(9685);
        // Mode "r+b" asks for write access without emptying the file, so an existing capture
        // survives the check.
        FILE* f = std::fopen(name.c_str(), "r+b");
        if (!f)
            return fail(9685);
        std::fclose(f);
        // The result of the removal is not looked at; 3 is returned either way.
        if (deleteExisting)
            fs::remove(name, ec);
        return 3;
    }
    // Creating the file shows that the folder exists and can be written to. The empty file is
    // removed again, so nothing stays behind for the numbering to count.
    FILE* f = std::fopen(name.c_str(), "wb");
    if (!f)
        return fail(9685);
    std::fclose(f);
    fs::remove(name, ec);
    return 1;
}

}  // namespace capdesk
