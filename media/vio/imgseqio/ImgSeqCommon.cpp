// The image-sequence plug-in's start-up, format tables, error and message
// routines and the naming of images.

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

#include "media/vio/common/VioCommon.h"
#include "media/vio/imgseqio/ImgSeq.h"
#include "media/vio/imgseqio/ImgSeqIds.h"
#include "platform/base/Strings.h"
#include "platform/gdi/Gdi.h"
#include "platform/kernel/Memory.h"
#include "platform/suite/z32comm/ErrInfo.h"
#include "platform/suite/z32comm/MessageBox.h"
#include "platform/kernel/Modules.h"
#include "platform/user/User.h"

namespace imgseq {

// Built at first use and shared by all parts of the plug-in. zvInit fills it, so the format tables
// are empty before that call and again after zvExit.
State& Plugin() {
    static State state;
    return state;
}

namespace {

// Finds the module from the address of its own code, so strings can be loaded without
// State.instance having been set.
HINSTANCE Self() {
    return kn::InstanceOfAddress(reinterpret_cast<const void*>(&Self));
}

bool IsSeparator(char c) {
    return c == '/' || c == '\\';
}

} // namespace

std::string Text(int id) {
    return viocommon::Text(Self(), id);
}

int Error(int code, int module, int point) {
    return viocommon::Error(Self(), code, module, point);
}

int Message(HWND owner, UINT kind, const std::string& text, int module, int point, bool showError) {
    return viocommon::Message(owner, kind, text, module, point, showError);
}

int MessageId(HWND owner, UINT kind, int id, int module, int point) {
    return Message(owner, kind, Text(id), module, point);
}

int MessageIdText(HWND owner, UINT kind, int id, const std::string& argument, int module, int point) {
    char text[780];
    // The loaded string is itself the format, so it must hold one %s and no other conversion.
    // Longer results are cut to 779 characters.
    std::snprintf(text, sizeof text, Text(id).c_str(), argument.c_str());
    return Message(owner, kind, text, module, point);
}

int MessageIdInts(HWND owner, UINT kind, int id, int a, int b, int module, int point) {
    char text[780];
    // The string needs exactly two integer conversions, taken in the order a, b.
    std::snprintf(text, sizeof text, Text(id).c_str(), a, b);
    return Message(owner, kind, text, module, point);
}

std::string Cut(const std::string& text, size_t n) {
    // Below 3 the subtraction in the next step would wrap around, so such limits leave the text
    // whole. With n = 10, a text of 12 characters keeps 7 and gets the dots.
    if (text.size() <= n || n < 3)
        return text;
    return text.substr(0, n - 3) + "...";
}

namespace {

// The last character of a name's number: before a dot among the last four
// characters (never past a folder separator), else the last one; -1 when
// that is a separator or the path is empty.
long NumberEnd(const char* path, size_t length) {
    if (length == 0)
        return -1;
    long last = static_cast<long>(length) - 1;
    // In "img001.tif" the dot is the fourth character from the end, so the number ends at index 5.
    // In "a1.jpeg" the dot lies too far back, and the final "g" is taken.
    for (size_t k = 1; k <= 4 && k <= length; ++k) {
        const char c = path[length - k];
        if (IsSeparator(c))
            break;
        if (c == '.') {
            last = static_cast<long>(length - k) - 1;
            break;
        }
    }
    if (last < 0 || IsSeparator(path[last]))
        return -1;
    return last;
}

} // namespace

bool NextName(char* path, bool flag) {
    const size_t length = std::strlen(path);
    const long last = NumberEnd(path, length);
    if (last < 0)
        return false;
    const bool digit = std::isdigit(static_cast<unsigned char>(path[last])) != 0;
    if (flag) {
        if (digit)
            return true;
        if (length + 1 >= MAX_PATH)
            return false;
        // The count takes in the terminator. "shot.tif" becomes "shot1.tif".
        std::memmove(path + last + 2, path + last + 1, length - static_cast<size_t>(last));
        path[last + 1] = '1';
        return true;
    }
    if (!digit)
        return false;
    // Skips the nines that will roll over. In "img099.tif" it stops at the first 0, giving
    // "img100.tif"; in "img99.tif" it stops at the "g", so the number needs another digit.
    long i = last;
    while (i >= 0 && path[i] == '9')
        --i;
    const bool grows = i < 0 || !std::isdigit(static_cast<unsigned char>(path[i]));
    // A number that gains a digit moves the rest of the path: refused when
    // the path would no longer fit.
    if (grows && length + 1 >= MAX_PATH)
        return false;
    // The path is changed only from here on, after the last check that can refuse, so a false
    // result leaves it as it was.
    for (long j = i + 1; j <= last; ++j)
        path[j] = '0';
    if (!grows) {
        ++path[i];
        return true;
    }
    // Moves the zeros, the rest of the path and the terminator up by one to make room for the 1.
    // When the path begins with the number, i is -1 and the count comes to length + 1, the whole
    // string.
    std::memmove(path + i + 2, path + i + 1, length - static_cast<size_t>(i));
    path[i + 1] = '1';
    return true;
}

// The name n steps on, as n calls of NextName give it, in one addition: the
// number keeps its width and gains digits as it needs them.
bool AdvanceName(char* path, int n) {
    // Zero steps succeed even for a name without a number; negative steps fail.
    if (n <= 0)
        return n == 0;
    const size_t length = std::strlen(path);
    const long last = NumberEnd(path, length);
    if (last < 0 || !std::isdigit(static_cast<unsigned char>(path[last])))
        return false;
    long first = last;
    while (first > 0 && std::isdigit(static_cast<unsigned char>(path[first - 1])))
        --first;
    std::string number(path + first, static_cast<size_t>(last - first + 1));
    unsigned long carry = static_cast<unsigned long>(n);
    // Adds digit by digit from the right, so the number may be longer than an integer type could
    // hold. "098" plus 5: 8 + 5 leaves 3 and carries 1, 9 + 1 leaves 0 and carries 1, and the
    // result is "103".
    for (size_t k = number.size(); k-- > 0 && carry;) {
        unsigned long d = static_cast<unsigned long>(number[k] - '0') + carry % 10;
        carry /= 10;
        if (d >= 10)
            d -= 10, ++carry;
        number[k] = static_cast<char>('0' + d);
    }
    // What is left of the carry goes in front: "7" plus 25 leaves 2 with a carry of 3, giving
    // "32".
    if (carry)
        number = std::to_string(carry) + number;
    const size_t grown = number.size() - static_cast<size_t>(last - first + 1);
    if (length + grown >= MAX_PATH)
        return false;
    // The tail moves first, terminator included, because a longer number would otherwise overwrite
    // its beginning.
    std::memmove(path + last + 1 + grown, path + last + 1, length - static_cast<size_t>(last));
    std::memcpy(path + first, number.data(), number.size());
    return true;
}

void* AllocLocked(size_t bytes) {
    return viocommon::AllocLocked(bytes);
}

void FreeLocked(void* pointer) {
    viocommon::FreeLocked(pointer);
}

std::string ExtensionOf(const std::string& path) {
    const size_t dot = path.rfind('.');
    const size_t slash = path.find_last_of("/\\");
    // A dot before the last separator belongs to a folder name, so "dir.x/name" has no extension.
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return "";
    return path.substr(dot + 1);
}

int FormatOfExtension(const std::string& path) {
    const std::string ext = ExtensionOf(path);
    int found = -1;
    const auto& formats = Plugin().formats;
    for (size_t i = 0; i < formats.size(); ++i)
        if (!ext.empty() && _stricmp(ext.c_str(), formats[i].szExt) == 0)
            found = static_cast<int>(i); // the last match wins
    return found;
}

int SaveTypes(int format) {
    // The index is not checked; it must be one from the format table.
    const ZFFORMATINFO& f = Plugin().formats[static_cast<size_t>(format)];
    // Formats that follow the display go by its depth and not by their own saving mask. A 16-bit
    // display saves as 24-bit, and a depth other than 8, 16 or 24 offers nothing.
    if (f.wReadMask & ZF_MASK_DISPLAYDEPTH) {
        const int display = Plugin().displayMask;
        return display == ZF_MASK_INDEX8                                ? ZF_MASK_INDEX8
               : (display == ZF_MASK_RGB16 || display == ZF_MASK_RGB24) ? ZF_MASK_RGB24
                                                                        : 0;
    }
    return f.wSaveMask;
}

std::string ReadingFilter(std::vector<int>& list) {
    list.clear();
    const auto& formats = Plugin().formats;
    std::vector<int> readable;
    for (size_t i = 0; i < formats.size(); ++i)
        if (formats[i].wReadMask & (ZF_MASK_INDEX8 | ZF_MASK_RGB16 | ZF_MASK_RGB24))
            readable.push_back(static_cast<int>(i));
    std::string filter;
    // Text and pattern each end in a null, and the list grows by one entry with each pair, so a
    // filter position leads straight to its format. The string's own terminator supplies the
    // second null that closes the filter, so it must not be shortened to its first null.
    auto add = [&](const std::string& text, const std::string& pattern, int format) {
        filter += text;
        filter += '\0';
        filter += pattern;
        filter += '\0';
        list.push_back(format);
    };
    // The summary entry is added only when there are at least two formats to sum up.
    if (readable.size() >= 2) {
        std::string all;
        for (int i : readable)
            all += std::string("*.") + formats[i].szExt + ";";
        add(Text(IDS_ALLFORMATS), all, -1);
    }
    for (int i : readable)
        add(std::string(formats[i].szDesc) + " (*." + formats[i].szExt + ")",
            std::string("*.") + formats[i].szExt, i);
    add(Text(IDS_ALLFILES), "*.*", -1);
    return filter;
}

} // namespace imgseq

using namespace imgseq;

KN_EXTERN_C int zvInit() {
    State& s = Plugin();
    s.instance = kn::InstanceOfAddress(reinterpret_cast<const void*>(&zvInit));
    s.iniFile = Text(IDS_INIFILE);
    const int count = zfFileGetFileFmtNum();
    if (count <= 0)
        return 0;
    HDC screen = GetDC(nullptr);
    // Without a screen context the depth is taken as 24.
    const int depth = screen ? GetDeviceCaps(screen, PLANES) * GetDeviceCaps(screen, BITSPIXEL) : 24;
    if (screen)
        ReleaseDC(nullptr, screen);
    s.displayMask = depth == 4    ? ZF_MASK_INDEX4
                    : depth == 8  ? ZF_MASK_INDEX8
                    : depth == 16 ? ZF_MASK_RGB16
                    : depth == 24 ? ZF_MASK_RGB24
                                  : 0;
    s.formats.clear();
    s.savable.clear();
    for (int n = 1; n <= count; ++n) {
        ZFFORMATINFO record{};
        if (HGLOBAL h = zfFileGetFormatInfo(n)) {
            if (const void* p = GlobalLock(h)) {
                std::memcpy(&record, p, sizeof record);
                GlobalUnlock(h);
            }
            GlobalFree(h);
        }
        // A record is stored even when the library gives no information for a number: it is then
        // all zero, and format n stays at index n - 1. The terminators are forced because the
        // texts are later used as C strings.
        record.szExt[sizeof record.szExt - 1] = '\0';
        record.szDesc[sizeof record.szDesc - 1] = '\0';
        // Adds the display's own bit once, here, so ReadingFilter can test plain depths. The
        // marker bit stays set, and SaveTypes relies on it.
        if (record.wReadMask & ZF_MASK_DISPLAYDEPTH)
            record.wReadMask = static_cast<WORD>(record.wReadMask | s.displayMask);
        s.formats.push_back(record);
    }
    for (size_t i = 0; i < s.formats.size(); ++i)
        if (s.formats[i].wSaveMask & (ZF_MASK_INDEX8 | ZF_MASK_RGB16 | ZF_MASK_RGB24))
            s.savable.push_back(static_cast<int>(i));
    char module[MAX_PATH] = {0};
    GetModuleFileName(s.instance, module, sizeof module);
    std::string folder = module;
    // Keeps the slash. Without one, npos + 1 is 0 and the folder comes out empty, leaving just the
    // help file's name.
    folder = folder.substr(0, folder.find_last_of('/') + 1);
    s.helpPath = folder + Text(IDS_HELPFILE);
    return 1;
}

// Only the format tables are emptied; a later zvInit builds them again.
KN_EXTERN_C void zvExit() {
    State& s = Plugin();
    s.formats.clear();
    s.savable.clear();
}

KN_EXTERN_C int zvGetFileFmtNum() {
    return 1;
}

// The table is handed back as it came and is not kept.
KN_EXTERN_C void* zvSetZVideo(void* table) {
    return table;
}

KN_EXTERN_C int zvGetFormatInfo(LPVIOFORMATINFO info) {
    if (!viocommon::FormatInfo(info, 4, 0x180E7, 0x100E7, VIO_ID_IMAGESEQUENCE, Text(IDS_SHORTNAME),
                               Text(IDS_DESCRIPTION)))
        return 0;
    // Set after FormatInfo, which zeroes the record first and returns 0 for a null one.
    info->dwLinkedFiles = 1;
    return 1;
}
