// The clipboard of the program (the headless display has no other programs
// to share it with).

#include "platform/user/Clipboard.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "platform/base/Strings.h"
#include "platform/kernel/Errors.h"
#include "platform/kernel/Memory.h"
#include "platform/kernel/Threads.h"
#include "platform/user/Messages.h"
#include "platform/user/Window.h"

namespace {

constexpr UINT kFirstRegistered = 0xC000;

struct Entry {
    UINT format;
    HANDLE data;
};

struct ClipboardState {
    std::mutex lock;
    bool open = false;
    DWORD openThread = 0;
    HWND openWindow = nullptr;
    HWND owner = nullptr;
    std::vector<Entry> entries;
    std::vector<std::string> names; // registered formats from kFirstRegistered on
};

ClipboardState& State() {
    static ClipboardState state;
    return state;
}

// True when the calling thread has the clipboard open.
bool OpenHere(ClipboardState& c) {
    return c.open && c.openThread == GetCurrentThreadId();
}

void FreeAll(ClipboardState& c) {
    for (Entry& e : c.entries)
        if (e.data && e.format != CF_BITMAP && e.format != CF_PALETTE && e.format != CF_ENHMETAFILE)
            GlobalFree(static_cast<HGLOBAL>(e.data));
    c.entries.clear();
}

} // namespace

BOOL OpenClipboard(HWND owner) {
    ClipboardState& c = State();
    std::lock_guard<std::mutex> guard(c.lock);
    if (c.open && !OpenHere(c)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    c.open = true;
    c.openThread = GetCurrentThreadId();
    c.openWindow = owner;
    return TRUE;
}

BOOL CloseClipboard() {
    ClipboardState& c = State();
    std::lock_guard<std::mutex> guard(c.lock);
    if (!OpenHere(c)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    c.open = false;
    c.openWindow = nullptr;
    return TRUE;
}

BOOL EmptyClipboard() {
    ClipboardState& c = State();
    HWND previous = nullptr;
    {
        std::lock_guard<std::mutex> guard(c.lock);
        if (!OpenHere(c)) {
            SetLastError(ERROR_INVALID_HANDLE);
            return FALSE;
        }
        previous = c.owner;
        FreeAll(c);
        c.owner = c.openWindow;
    }
    // The owner that was is told its data is gone.
    if (previous && IsWindow(previous))
        SendMessageA(previous, WM_DESTROYCLIPBOARD, 0, 0);
    return TRUE;
}

HANDLE SetClipboardData(UINT format, HANDLE data) {
    ClipboardState& c = State();
    std::lock_guard<std::mutex> guard(c.lock);
    if (!OpenHere(c) || format == 0) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    // The block now belongs to the clipboard; one replaced is freed.
    for (Entry& e : c.entries) {
        if (e.format == format) {
            if (e.data && e.data != data && format != CF_BITMAP && format != CF_PALETTE &&
                format != CF_ENHMETAFILE)
                GlobalFree(static_cast<HGLOBAL>(e.data));
            e.data = data;
            return data;
        }
    }
    c.entries.push_back({format, data});
    return data;
}

HANDLE GetClipboardData(UINT format) {
    ClipboardState& c = State();
    std::lock_guard<std::mutex> guard(c.lock);
    if (!OpenHere(c)) {
        SetLastError(ERROR_CLIPBOARD_NOT_OPEN);
        return nullptr;
    }
    for (const Entry& e : c.entries)
        if (e.format == format)
            return e.data;
    return nullptr;
}

BOOL IsClipboardFormatAvailable(UINT format) {
    ClipboardState& c = State();
    std::lock_guard<std::mutex> guard(c.lock);
    return std::any_of(c.entries.begin(), c.entries.end(),
                       [&](const Entry& e) { return e.format == format; });
}

int CountClipboardFormats() {
    ClipboardState& c = State();
    std::lock_guard<std::mutex> guard(c.lock);
    return static_cast<int>(c.entries.size());
}

UINT EnumClipboardFormats(UINT format) {
    ClipboardState& c = State();
    std::lock_guard<std::mutex> guard(c.lock);
    if (!OpenHere(c)) {
        SetLastError(ERROR_CLIPBOARD_NOT_OPEN);
        return 0;
    }
    SetLastError(0);
    if (format == 0)
        return c.entries.empty() ? 0 : c.entries.front().format;
    for (size_t i = 0; i + 1 < c.entries.size(); i++)
        if (c.entries[i].format == format)
            return c.entries[i + 1].format;
    return 0;
}

HWND GetClipboardOwner() {
    ClipboardState& c = State();
    std::lock_guard<std::mutex> guard(c.lock);
    return c.owner;
}

HWND GetOpenClipboardWindow() {
    ClipboardState& c = State();
    std::lock_guard<std::mutex> guard(c.lock);
    return c.open ? c.openWindow : nullptr;
}

UINT RegisterClipboardFormatA(LPCSTR name) {
    if (!name || !*name) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    ClipboardState& c = State();
    std::lock_guard<std::mutex> guard(c.lock);
    for (size_t i = 0; i < c.names.size(); i++)
        if (lstrcmpi(c.names[i].c_str(), name) == 0)
            return kFirstRegistered + static_cast<UINT>(i);
    if (c.names.size() >= 0x3FFF) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return 0;
    }
    c.names.emplace_back(name);
    return kFirstRegistered + static_cast<UINT>(c.names.size() - 1);
}

int GetClipboardFormatNameA(UINT format, LPSTR name, int size) {
    ClipboardState& c = State();
    std::lock_guard<std::mutex> guard(c.lock);
    if (format < kFirstRegistered || format - kFirstRegistered >= c.names.size() || !name || size <= 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    const std::string& s = c.names[format - kFirstRegistered];
    int n = std::min(static_cast<int>(s.size()), size - 1);
    memcpy(name, s.data(), static_cast<size_t>(n));
    name[n] = 0;
    return n;
}
