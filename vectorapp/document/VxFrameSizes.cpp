/*
 * Holds program-wide values in statics of this file and hands them out through small accessors.
 * The frame-size list builds itself on first read, from a fixed table and then the settings file.
 * The plug-in path, the clipboard formats and the screen resolution are filled by their own
 * routines, so until those run the accessors give an empty path, 0 and 96. Running a routine again
 * replaces what it stored before.
 */
#include "vectorapp/document/VxFrameSizes.h"

#include <cctype>
#include <cstring>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>

#include "platform/gdi/DeviceContext.h"
#include "platform/kernel/Modules.h"
#include "platform/kernel/Profile.h"
#include "platform/kernel/Root.h"
#include "platform/suite/z32clpbd/FX3Clip.h"
#include "platform/user/Clipboard.h"
#include "platform/user/User.h"
#include "vectorapp/document/VxMessages.h"
#include "vectorapp/resources/VxRes.h"

namespace {

// A static inside the function is constructed on first call, so the list is usable even from
// another file's static initialiser.
std::vector<VxFrameSize>& Sizes() {
    static std::vector<VxFrameSize> sizes;
    return sizes;
}

const VxFrameSize kBuiltin[20] = {
    {"80  x 60", 80, 60},     {"96  x 72", 96, 72},     {"120 x 90", 120, 90},    {"160 x 120", 160, 120},
    {"176 x 120", 176, 120},  {"192 x 144", 192, 144},  {"240 x 180", 240, 180},  {"320 x 200", 320, 200},
    {"320 x 240", 320, 240},  {"352 x 240", 352, 240},  {"384 x 288", 384, 288},  {"640 x 480", 640, 480},
    {"640 x 576", 640, 576},  {"704 x 480", 704, 480},  {"704 x 576", 704, 576},  {"720 x 480", 720, 480},
    {"720 x 486", 720, 486},  {"720 x 576", 720, 576},  {"768 x 576", 768, 576},  {"800 x 600", 800, 600},
};

std::string g_gradPlugin;
UINT g_formats[3] = {0, 0, 0};
int g_logPixelsY = 96;

// A decimal number of digits only, as a whole; -1 when there is none.
long Number(const char* begin, const char* end) {
    // Blanks round the number are dropped, so "352 , 240" reads as 352 and 240; a blank between
    // digits still fails below.
    while (begin < end && (*begin == ' ' || *begin == '\t'))
        ++begin;
    while (end > begin && (end[-1] == ' ' || end[-1] == '\t'))
        --end;
    if (begin == end)
        return -1;
    long value = 0;
    for (const char* at = begin; at < end; ++at) {
        if (!std::isdigit(static_cast<unsigned char>(*at)))
            return -1;
        value = value * 10 + (*at - '0');
        // Checking after each digit keeps value at 10000009 or less, so a long digit string cannot
        // overflow; 1000000 itself is still accepted.
        if (value > 1000000)
            return -1;
    }
    return value;
}

bool IsFile(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The entry of a folder whose name matches without regard to case.
std::string FindNoCase(const std::string& folder, const char* name) {
    // The entry's own spelling is returned, because the path must work on a case-sensitive file
    // system. If several entries differ only in case, the first that readdir gives wins.
    std::string found;
    if (DIR* dir = ::opendir(folder.c_str())) {
        while (dirent* entry = ::readdir(dir))
            if (::strcasecmp(entry->d_name, name) == 0) {
                found = folder + "/" + entry->d_name;
                break;
            }
        ::closedir(dir);
    }
    return found;
}

} // namespace

const std::vector<VxFrameSize>& VxFrameSizes() {
    // The built-in sizes go in even when a build fails, so the list is empty only before the first
    // build. A later rebuild changes the same vector, which invalidates element references callers
    // have kept.
    if (Sizes().empty())
        BuildFrameSizeList();
    return Sizes();
}

void ParseSizePair(const char* pszText, int* pnWidth, int* pnHeight) {
    *pnWidth = *pnHeight = -1;
    if (!pszText || !*pszText)
        return;
    const char* comma = std::strchr(pszText, ',');
    if (!comma)
        return;
    const long w = Number(pszText, comma);
    // The text is split at the first comma, so in "1,2,3" the second part is "2,3", which Number
    // refuses, and both results stay -1.
    const long h = Number(comma + 1, pszText + std::strlen(pszText));
    if (w < 0 || h < 0)
        return;
    *pnWidth = static_cast<int>(w);
    *pnHeight = static_cast<int>(h);
}

int BuildFrameSizeList() {
    auto& sizes = Sizes();
    // Assigning first drops entries of an earlier build and leaves the built-in sizes in place if
    // the Windows folder cannot be read.
    sizes.assign(std::begin(kBuiltin), std::end(kBuiltin));
    char windows[MAX_PATH] = {0};
    if (!GetWindowsDirectory(windows, sizeof windows))
        return 0;
    const std::string ini = std::string(windows) + "/" + VxString(IDS_QUARRO_INI);
    for (int digit = 0; digit <= 9; ++digit) {
        const std::string key = std::string(VxString(IDS_INI_FRAMESIZE_KEY)) + static_cast<char>('0' + digit);
        char value[20] = {0};
        GetPrivateProfileString(VxString(IDS_INI_SECTION), key.c_str(), "", value, sizeof value, ini.c_str());
        int w = -1, h = -1;
        ParseSizePair(value, &w, &h);
        // A missing key gives an empty text and so -1, which this range test also drops. "720,480"
        // is added, while "20,480" is skipped because 20 is below 30. Sizes are not compared with
        // the built-in ones, so a repeat appears twice.
        if (w < 30 || w > 2048 || h < 30 || h > 2048)
            continue;
        char name[32];
        std::snprintf(name, sizeof name, "%d x %d", w, h);
        sizes.push_back({name, w, h});
    }
    return 1;
}

const std::string& VxGradientPluginPath() {
    return g_gradPlugin;
}

void FindGradientPlugin(const char* pszProgramFolder) {
    // Cleared before the search, so a failed one leaves an empty path and not the previous result.
    g_gradPlugin.clear();
    std::string folder;
    if (pszProgramFolder) {
        folder = pszProgramFolder;
    } else {
        char module[MAX_PATH] = {0};
        if (!GetModuleFileName(nullptr, module, sizeof module))
            return;
        folder = module;
        const size_t slash = folder.find_last_of('/');
        folder = slash == std::string::npos ? "." : folder.substr(0, slash);
    }
    const std::string plugins = FindNoCase(folder, "VFT_PLUG");
    if (!plugins.empty()) {
        // A match must also be a regular file; a folder of that name is passed over and the search
        // goes on beside the program.
        const std::string inPlugins = FindNoCase(plugins, "GFILL.ZPL");
        if (!inPlugins.empty() && IsFile(inPlugins)) {
            g_gradPlugin = inPlugins;
            return;
        }
    }
    const std::string beside = FindNoCase(folder, "GFILL.ZPL");
    if (!beside.empty() && IsFile(beside))
        g_gradPlugin = beside;
}

int RegisterVxClipboardFormats() {
    // All formats are tried before the result is formed, so one failure does not keep the others
    // from being registered.
    g_formats[0] = RegisterClipboardFormatA("Quarro_VX_Hoard");
    g_formats[1] = RegisterClipboardFormatA("Quarro_VX_Hoard_Header");
    g_formats[2] = RegisterClipboardFormatA(VxString(IDS_OBJECT_FORMAT));
    const UINT image = z32RegisterFX3CBFormat();
    return g_formats[0] && g_formats[1] && g_formats[2] && image ? 1 : 0;
}

UINT VxHoardFormat() {
    return g_formats[0];
}

UINT VxHoardHeaderFormat() {
    return g_formats[1];
}

UINT VxObjectFormat() {
    return g_formats[2];
}

BOOL IsObjectClipboardAvailable() {
    // The zero test answers FALSE before registration, without asking the clipboard about format
    // 0.
    return g_formats[2] && IsClipboardFormatAvailable(g_formats[2]);
}

int VxScreenLogPixelsY() {
    return g_logPixelsY;
}

void VxReadScreenResolution() {
    // The default is set first and stays when there is no device context or the reported value is
    // not positive.
    g_logPixelsY = 96;
    if (HDC dc = ::GetDC(::GetDesktopWindow())) {
        const int value = ::GetDeviceCaps(dc, LOGPIXELSY);
        if (value > 0)
            g_logPixelsY = value;
        ::ReleaseDC(::GetDesktopWindow(), dc);
    }
}
