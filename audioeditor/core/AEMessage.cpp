/*
 * Builds message texts from resource strings and shows them, and also places dialogs, completes
 * file names and reads file sizes. The message functions first write the finished text into one
 * program-wide buffer and then call a common helper, which puts that buffer and the caller's
 * module, site and code into a request and displays it. Each box therefore overwrites the text of
 * the one before it. The path and placement helpers share none of this state.
 */
#include "audioeditor/core/AEMessage.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/kernel/Files.h"
#include "platform/kernel/Paths.h"
#include "platform/user/User.h"

C32MBREC AEMessageRequest = {};

namespace {

// The program-wide text buffers of the message functions: the text as
// shown (paths make it longer than one resource string) and the detail.
char gMessageText[260 + AE_MAX_PATH];
char gDetailText[260];

// Takes its text from gMessageText, so a caller must fill that buffer first. The request is copied
// to AEMessageRequest before the box opens, which makes it readable while the box is still up.
int Show(HWND owner, LPCSTR caption, UINT style, int module, int site, int code) {
    C32MBREC request{};
    request.hwndOwner = owner;
    request.pszCaption = caption ? caption : AECaption;
    request.uStyle = style;
    request.pszText = gMessageText;
    request.dwReserved5 = 1;
    request.dwModule = static_cast<DWORD>(module);
    request.dwFunction = static_cast<DWORD>(site);
    request.dwPlace = static_cast<DWORD>(code);
    AEMessageRequest = request;
    return c32ShowMb(&request);
}

} // namespace

int AELoadString(int id, char* buffer, int size) {
    if (!buffer || size <= 0)
        return 0;
    buffer[0] = 0;
    if (!AEhResources)
        return 0;
    return LoadStringA(AEhResources, static_cast<UINT>(id), buffer, size);
}

std::string AEString(int id) {
    char text[1024];
    return AELoadString(id, text, sizeof text) > 0 ? std::string(text) : std::string();
}

int AEMessage(HINSTANCE, int textId, int detailId, HWND owner, LPCSTR caption, UINT style, int module, int site,
              int code) {
    // The limit of 260 is smaller than the buffer, so there is room left for the blank and the
    // detail. The strncat bounds subtract one because strncat writes its terminating zero beyond
    // the count.
    AELoadString(textId, gMessageText, 260);
    if (detailId) {
        AELoadString(detailId, gDetailText, sizeof gDetailText);
        std::strncat(gMessageText, " ", sizeof gMessageText - std::strlen(gMessageText) - 1);
        std::strncat(gMessageText, gDetailText, sizeof gMessageText - std::strlen(gMessageText) - 1);
    }
    return Show(owner, caption, style, module, site, code);
}

int AEMessageText(HWND owner, LPCSTR caption, LPCSTR text, UINT style, int module, int site, int code) {
    std::snprintf(gMessageText, sizeof gMessageText, "%s", text ? text : "");
    return Show(owner, caption, style, module, site, code);
}

int AEMessageFormat(HWND owner, LPCSTR caption, int textId, UINT style, int module, int site, int code,
                    LPCSTR insert, int format) {
    char text[260];
    AELoadString(textId, text, sizeof text);
    if (!insert) {
        std::snprintf(gMessageText, sizeof gMessageText, "%s", text);
    } else if (format == 1) {
        // The text holds one "%s"; anything else in it is written as it stands.
        const char* at = std::strstr(text, "%s");
        // "Cannot open %s." with the insert "a.wav" prints the 12 characters before the marker,
        // the insert, then "." from at + 2. A text without the marker drops the insert.
        if (at)
            std::snprintf(gMessageText, sizeof gMessageText, "%.*s%s%s", static_cast<int>(at - text), text, insert,
                          at + 2);
        else
            std::snprintf(gMessageText, sizeof gMessageText, "%s", text);
    } else {
        std::snprintf(gMessageText, sizeof gMessageText, "%s%s", text, insert);
    }
    return Show(owner, caption, style, module, site, code);
}

int AEMsg(int textId, UINT style, int module, int site, int code, LPCSTR insert) {
    return AEMessageFormat(AEhwndFrame, AECaption, textId, style, module, site, code, insert, insert ? 1 : 0);
}

// Only p 1 and 2 measure against the parent; other values use the whole screen.
void AEInitDialog(HWND window, int p) {
    const int screenWidth = GetSystemMetrics(SM_CXSCREEN);
    const int screenHeight = GetSystemMetrics(SM_CYSCREEN);
    RECT ref{0, 0, screenWidth, screenHeight};
    if (p == 1 || p == 2) {
        HWND parent = GetParent(window);
        GetWindowRect(parent ? parent : GetDesktopWindow(), &ref);
    }
    // Clipping to the screen centres the dialog on the visible part of its parent: a parent from
    // -200 to 600 counts as 0 to 600, so a dialog 300 wide lands at x = 150.
    ref.left = std::max<LONG>(ref.left, 0);
    ref.top = std::max<LONG>(ref.top, 0);
    ref.right = std::min<LONG>(ref.right, screenWidth);
    ref.bottom = std::min<LONG>(ref.bottom, screenHeight);
    RECT own{};
    GetWindowRect(window, &own);
    const int width = own.right - own.left;
    const int height = own.bottom - own.top;
    int x = ref.left, y = ref.top;
    switch (p) {
    case 1:
        x = (ref.left + ref.right) / 2 - width / 2;
        y = (ref.top + ref.bottom) / 2 - height / 2;
        break;
    case 3:
        y = ref.bottom - height;
        break;
    case 4:
        x = ref.right - width;
        break;
    case 5:
        x = ref.right - width;
        y = ref.bottom - height;
        break;
    default:
        break;
    }
    // The lower bound is applied last, so a window larger than the screen starts at 0 and keeps
    // its top-left corner in view.
    x = std::max(0, std::min(x, screenWidth - width));
    y = std::max(0, std::min(y, screenHeight - height));
    SetWindowPos(window, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOREDRAW);
}

void AEQualifyPath(char* path, LPCSTR folder, LPCSTR extension) {
    if (!path)
        return;
    std::string name = path;
    // A backslash or a leading drive letter marks a Windows path. It has to be mapped before the
    // searches below, which know only '/' as a separator.
    const bool windows = name.find('\\') != std::string::npos ||
                         (name.size() >= 2 && name[1] == ':' && std::isalpha(static_cast<unsigned char>(name[0])));
    if (windows)
        name = kn::MapStoredPath(name);
    const size_t slash = name.find_last_of('/');
    const size_t dot = name.find_last_of('.');
    // A dot before the last slash belongs to a folder, so "/my.files/take" still gets the
    // extension. The extension must bring its own dot.
    if ((dot == std::string::npos || (slash != std::string::npos && dot < slash)) && extension)
        name += extension;
    if (name.empty() || name[0] != '/') {
        std::string base = folder ? folder : "";
        if (!base.empty() && base.back() != '/')
            base += '/';
        name = base + name;
    }
    std::snprintf(path, AE_MAX_PATH, "%s", name.c_str());
}

// An empty file also gives 0, and so does the low part of a file of exactly 4 GiB; only the high
// part tells the latter apart.
DWORD AEFileSize(LPCSTR path, DWORD* high) {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!path || !GetFileAttributesEx(path, GetFileExInfoStandard, &data) ||
        (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
        if (high)
            *high = 0;
        return 0;
    }
    if (high)
        *high = data.nFileSizeHigh;
    return data.nFileSizeLow;
}
