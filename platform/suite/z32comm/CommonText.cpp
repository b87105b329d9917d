/*
 * Looks up fixed message texts by code and hands out the data folder's path, both copied into
 * buffers the caller owns. The texts are copied as they stand, so a "%s" in one is left for the
 * caller to fill in.
 */
#include "platform/suite/z32comm/CommonText.h"

#include <cstring>
#include <string>

#include "platform/kernel/Root.h"

namespace {

struct CommonText {
    int code;
    const char* text;
};

const CommonText kTexts[] = {
    {1001, "Not enough memory."},
    {1004, "A memory block could not be locked."},
    {2003, "The palette file could not be written."},
    {3000, "The file operation failed."},
    {3200, "Invalid argument or state."},
    {4003, "The file \"%s\" cannot be opened."},
    {4005, "Unknown file type, or the file holds no palette."},
    {4006, "No usable format."},
    {4010, "A temporary file could not be made."},
    {4020, "The file could not be read."},
    {4013, "The file \"%s\" is open in another window."},
    {4022, "The file cannot be written: it is read-only or in use."},
    {4027, "The file \"%s\" cannot be found."},
    {4029, "A plug-in or one of its entry points is missing."},
    {4535, "This document version is not supported."},
    {5000, "The gallery file could not be opened or created."},
    {5200, "Stopped by the user."},
    {5601, "The palette has an unusable size."},
    {5800, "An unexpected error occurred."},
    {6006, "A drawing context could not be made."},
    {6009, "The font could not be made."},
    {19001, "The font is not available as an outline font."},
};

constexpr size_t kMaxPath = 260;

} // namespace

int c32GetString(int nCode, LPSTR pszBuffer, int nSize) {
    if (!pszBuffer || nSize <= 0)
        return 0;
    pszBuffer[0] = '\0';
    // A linear search, so the table need not be sorted by code; with a duplicate code the first
    // entry would win.
    for (const CommonText& t : kTexts)
        if (t.code == nCode) {
            // One byte is kept for the terminator: with nSize 5, "Not enough memory." becomes "Not
            // " and 4 is returned.
            size_t n = std::min(std::strlen(t.text), static_cast<size_t>(nSize - 1));
            std::memcpy(pszBuffer, t.text, n);
            pszBuffer[n] = '\0';
            return static_cast<int>(n);
        }
    return 0;
}

int z32GetQuarroTempDir(LPSTR pszPath) {
    if (!pszPath)
        return 0;
    std::string folder = kn::DataFolder();
    if (folder.empty() || folder.back() != '/')
        folder += '/';
    // Checked after the separator is added, so 259 characters is the longest path that fits with
    // its terminator; a longer one leaves pszPath untouched.
    if (folder.size() >= kMaxPath)
        return 0;
    std::memcpy(pszPath, folder.c_str(), folder.size() + 1);
    return 1;
}
