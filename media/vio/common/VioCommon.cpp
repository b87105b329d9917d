/*
 * Gives the video plug-ins one way to load strings, record errors, show messages and fill format
 * records. Error leaves its details in the suite's error record, and Message can show that record
 * with its text and then clears it, so an error has to be recorded before the message that reports
 * it. Each plug-in passes its own instance, because the strings come from its table.
 */
#include "media/vio/common/VioCommon.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/kernel/Memory.h"
#include "platform/suite/z32comm/ErrInfo.h"
#include "platform/suite/z32comm/MessageBox.h"
#include "platform/user/User.h"

namespace viocommon {
namespace {

// Climbs from the owner to its parents until a window has text; an empty result makes Message pass
// a null caption.
std::string CaptionOf(HWND owner) {
    for (HWND w = owner; w; w = GetParent(w)) {
        char text[256] = {0};
        if (GetWindowTextA(w, text, sizeof text) > 0)
            return text;
    }
    return "";
}

} // namespace

int FormatInfo(LPVIOFORMATINFO info, DWORD formatClass, DWORD readCaps, DWORD saveCaps, DWORD identifier,
               const std::string& name, const std::string& description) {
    if (!info)
        return 0;
    std::memset(info, 0, sizeof *info);
    info->dwVersion = 32;
    info->dwClass = formatClass;
    info->dwReadCaps = readCaps;
    info->dwSaveCaps = saveCaps;
    std::snprintf(info->szName, sizeof info->szName, "%s", name.c_str());
    std::snprintf(info->szDesc, sizeof info->szDesc, "%s", description.c_str());
    info->wOne = 1;
    info->dwFormatCode = identifier;
    return 1;
}

std::string Text(HINSTANCE plugin, int id) {
    char buffer[780] = {0};
    LoadStringA(plugin, static_cast<UINT>(id), buffer, sizeof buffer);
    return buffer;
}

int Error(HINSTANCE plugin, int code, int module, int point) {
    if (code > 0) {
        // Point 301 is split into function 3 and place 1. Code 3200 returns -15800, so codes below
        // 19000 come back negative.
        c32SetDLLErrInfo(nullptr, code, 0, module, point / 100, point % 100);
        return code - 19000;
    }
    char text[256] = {0};
    // For code -1 this loads string 7998 and records message code 19999.
    LoadStringA(plugin, static_cast<UINT>(code + 7999), text, sizeof text);
    c32SetDLLErrInfo(text, code + 20000, 0, module, point / 100, point % 100);
    return code;
}

int Message(HWND owner, UINT kind, const std::string& text, int module, int point, bool showError) {
    const std::string caption = CaptionOf(owner);
    C32MBREC request{};
    request.hwndOwner = owner;
    request.pszCaption = caption.empty() ? nullptr : caption.c_str();
    request.uStyle = kind;
    request.pszText = text.c_str();
    request.dwModule = static_cast<DWORD>(module);
    request.dwFunction = static_cast<DWORD>(point / 100);
    request.dwPlace = static_cast<DWORD>(point % 100);
    request.dwShowError =
        showError && c32GetDLLErrorInfo(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr) != 0 ? 1 : 0;
    const int answer = c32ShowMb(&request);
    // Must come after the box, which may still show the recorded error.
    c32ResetDLLErrInfo();
    return answer;
}

void* AllocLocked(size_t bytes) {
    return kn::AllocLocked(bytes);
}

void FreeLocked(void* pointer) {
    kn::FreeLocked(pointer);
}

} // namespace viocommon
