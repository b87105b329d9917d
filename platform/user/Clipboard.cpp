// The clipboard, shared with the other programs of the screen through the
// display (the headless display has none: the program's own clipboard is
// the clipboard), and the chain of clipboard viewers.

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
#include "platform/display/Display.h"
#include "platform/user/ClipboardExchange.h"
#include "platform/user/Messages.h"
#include "platform/user/ScreenLink.h"
#include "platform/user/Window.h"

namespace {

constexpr UINT kFirstRegistered = 0xC000;

struct Entry {
    UINT format;
    HANDLE data;
};

// Another program's data is waited for at most this long.
constexpr DWORD kForeignTimeoutMs = 2000;

struct ClipboardState {
    std::mutex lock;
    bool open = false;
    DWORD openThread = 0;
    HWND openWindow = nullptr;
    HWND owner = nullptr;
    std::vector<Entry> entries;
    std::vector<std::string> names; // registered formats from kFirstRegistered on
    bool local = false;             // this program put what the clipboard holds
    bool changed = false;           // emptied or set since it was opened
    bool foreignPending = false;    // another program took it while it was open here
    HWND viewer = nullptr;          // the first window of the viewer chain
    // Another program's formats, read when the clipboard was opened.
    bool foreignRead = false;
    std::vector<std::string> foreignTypes;
};

ClipboardState& Clip() {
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

// True when another program's data is the clipboard's (with the lock held).
bool Foreign(ClipboardState& c) {
    return !c.local && !kn::Display().ClipboardIsOurs();
}

std::string FormatName(ClipboardState& c, UINT format) {
    if (format >= kFirstRegistered && format - kFirstRegistered < c.names.size())
        return c.names[format - kFirstRegistered];
    return "";
}

UINT RegisterName(const char* name) {
    return RegisterClipboardFormatA(name);
}

// Another program's formats (read once while the clipboard is open here).
std::vector<UINT> ForeignFormats(ClipboardState& c, std::unique_lock<std::mutex>& guard) {
    if (!c.foreignRead) {
        guard.unlock();
        std::vector<std::string> types;
        bool ok = kn::Display().ReadClipboardTypes(&types, kForeignTimeoutMs);
        guard.lock();
        c.foreignRead = true;
        c.foreignTypes = ok ? types : std::vector<std::string>{};
    }
    std::vector<std::string> types = c.foreignTypes;
    guard.unlock();
    std::vector<UINT> formats = kn::user::FormatsOfTypes(types, RegisterName);
    guard.lock();
    return formats;
}

// What other programs are offered: a copy of the blocks as they are now.
kn::DisplayOffer OfferOf(ClipboardState& c) {
    auto copies = std::make_shared<std::vector<kn::user::ClipboardCopy>>();
    for (const Entry& e : c.entries) {
        if (!e.data || e.format == CF_BITMAP || e.format == CF_PALETTE || e.format == CF_ENHMETAFILE)
            continue;
        kn::user::ClipboardCopy copy;
        copy.format = e.format;
        copy.name = FormatName(c, e.format);
        HGLOBAL mem = static_cast<HGLOBAL>(e.data);
        SIZE_T size = GlobalSize(mem);
        if (const void* p = GlobalLock(mem)) {
            copy.bytes.assign(static_cast<const uint8_t*>(p), static_cast<const uint8_t*>(p) + size);
            GlobalUnlock(mem);
        }
        copies->push_back(std::move(copy));
    }
    kn::DisplayOffer offer;
    offer.types = kn::user::ExchangeTypes(*copies);
    offer.provide = [copies](const std::string& type, std::vector<uint8_t>* out) {
        return kn::user::ExportType(*copies, type, out);
    };
    return offer;
}

// Another program took the clipboard (with the lock held): what this
// program had put there goes. The old owner to tell is returned.
HWND DropLocal(ClipboardState& c) {
    HWND previous = c.local ? c.owner : nullptr;
    FreeAll(c);
    c.owner = nullptr;
    c.local = false;
    c.foreignRead = false;
    c.foreignTypes.clear();
    return previous;
}

void TellViewer(HWND viewer, bool sameThread) {
    if (!viewer || !IsWindow(viewer))
        return;
    if (sameThread)
        SendMessageA(viewer, WM_DRAWCLIPBOARD, 0, 0);
    else
        SendNotifyMessageA(viewer, WM_DRAWCLIPBOARD, 0, 0);
}

} // namespace

namespace kn::user {

void ForeignClipboardChanged() {
    ClipboardState& c = Clip();
    HWND previous = nullptr, viewer = nullptr;
    {
        std::lock_guard<std::mutex> guard(c.lock);
        viewer = c.viewer;
        if (c.open) {
            // Its blocks stay valid until the program closes the clipboard.
            c.foreignPending = true;
        } else {
            previous = DropLocal(c);
        }
    }
    if (previous && IsWindow(previous))
        SendNotifyMessageA(previous, WM_DESTROYCLIPBOARD, 0, 0);
    TellViewer(viewer, false);
}

} // namespace kn::user

BOOL OpenClipboard(HWND owner) {
    ClipboardState& c = Clip();
    std::lock_guard<std::mutex> guard(c.lock);
    if (c.open && !OpenHere(c)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    c.open = true;
    c.openThread = GetCurrentThreadId();
    c.openWindow = owner;
    c.changed = false;
    // Another program's data is read afresh each time the clipboard is opened.
    if (!c.local) {
        FreeAll(c);
        c.foreignRead = false;
    }
    return TRUE;
}

BOOL CloseClipboard() {
    ClipboardState& c = Clip();
    HWND viewer = nullptr, previous = nullptr;
    bool offer = false;
    kn::DisplayOffer what;
    {
        std::lock_guard<std::mutex> guard(c.lock);
        if (!OpenHere(c)) {
            SetLastError(ERROR_INVALID_HANDLE);
            return FALSE;
        }
        c.open = false;
        c.openWindow = nullptr;
        if (c.foreignPending && !c.changed)
            previous = DropLocal(c);
        c.foreignPending = false;
        if (c.changed) {
            // The change goes to the other programs and the viewers.
            c.changed = false;
            offer = true;
            what = OfferOf(c);
            viewer = c.viewer;
        }
    }
    if (previous && IsWindow(previous))
        SendNotifyMessageA(previous, WM_DESTROYCLIPBOARD, 0, 0);
    if (offer) {
        kn::Display().OfferClipboard(what);
        TellViewer(viewer, true);
    }
    return TRUE;
}

BOOL EmptyClipboard() {
    ClipboardState& c = Clip();
    HWND previous = nullptr;
    {
        std::lock_guard<std::mutex> guard(c.lock);
        if (!OpenHere(c)) {
            SetLastError(ERROR_INVALID_HANDLE);
            return FALSE;
        }
        previous = c.local ? c.owner : nullptr;
        FreeAll(c);
        c.owner = c.openWindow;
        c.local = true;
        c.changed = true;
        c.foreignRead = false;
        c.foreignTypes.clear();
    }
    // The owner that was is told its data is gone.
    if (previous && IsWindow(previous))
        SendMessageA(previous, WM_DESTROYCLIPBOARD, 0, 0);
    return TRUE;
}

HANDLE SetClipboardData(UINT format, HANDLE data) {
    ClipboardState& c = Clip();
    std::lock_guard<std::mutex> guard(c.lock);
    if (!OpenHere(c) || format == 0) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    if (!c.local) {
        // Setting without emptying first makes the clipboard this program's.
        FreeAll(c);
        c.local = true;
        c.owner = c.openWindow;
    }
    c.changed = true;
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
    ClipboardState& c = Clip();
    std::unique_lock<std::mutex> guard(c.lock);
    if (!OpenHere(c)) {
        SetLastError(ERROR_CLIPBOARD_NOT_OPEN);
        return nullptr;
    }
    for (const Entry& e : c.entries)
        if (e.format == format)
            return e.data;
    if (!Foreign(c))
        return nullptr;
    // Another program's data: asked for, checked and kept until the clipboard
    // is opened again. A program that does not answer gives nothing.
    ForeignFormats(c, guard);
    std::string type = kn::user::TypeForFormat(format, FormatName(c, format), c.foreignTypes);
    if (type.empty())
        return nullptr;
    guard.unlock();
    std::vector<uint8_t> bytes;
    HGLOBAL block = nullptr;
    if (kn::Display().ReadClipboard(type, &bytes, kForeignTimeoutMs))
        block = kn::user::ImportType(format, type, bytes);
    guard.lock();
    if (!block)
        return nullptr;
    if (!OpenHere(c) || c.local) {
        GlobalFree(block);
        return nullptr;
    }
    c.entries.push_back({format, block});
    return block;
}

BOOL IsClipboardFormatAvailable(UINT format) {
    ClipboardState& c = Clip();
    std::unique_lock<std::mutex> guard(c.lock);
    if (std::any_of(c.entries.begin(), c.entries.end(), [&](const Entry& e) { return e.format == format; }))
        return TRUE;
    if (!Foreign(c))
        return FALSE;
    if (!OpenHere(c))
        c.foreignRead = false;
    std::vector<UINT> formats = ForeignFormats(c, guard);
    return std::find(formats.begin(), formats.end(), format) != formats.end() ? TRUE : FALSE;
}

int CountClipboardFormats() {
    ClipboardState& c = Clip();
    std::unique_lock<std::mutex> guard(c.lock);
    if (!Foreign(c))
        return static_cast<int>(c.entries.size());
    if (!OpenHere(c))
        c.foreignRead = false;
    return static_cast<int>(ForeignFormats(c, guard).size());
}

UINT EnumClipboardFormats(UINT format) {
    ClipboardState& c = Clip();
    std::unique_lock<std::mutex> guard(c.lock);
    if (!OpenHere(c)) {
        SetLastError(ERROR_CLIPBOARD_NOT_OPEN);
        return 0;
    }
    SetLastError(0);
    std::vector<UINT> formats;
    if (Foreign(c))
        formats = ForeignFormats(c, guard);
    else
        for (const Entry& e : c.entries)
            formats.push_back(e.format);
    if (format == 0)
        return formats.empty() ? 0 : formats.front();
    for (size_t i = 0; i + 1 < formats.size(); i++)
        if (formats[i] == format)
            return formats[i + 1];
    return 0;
}

HWND GetClipboardOwner() {
    ClipboardState& c = Clip();
    std::lock_guard<std::mutex> guard(c.lock);
    return c.local ? c.owner : nullptr;
}

HWND SetClipboardViewer(HWND viewer) {
    ClipboardState& c = Clip();
    HWND next = nullptr;
    {
        std::lock_guard<std::mutex> guard(c.lock);
        next = c.viewer;
        c.viewer = viewer;
    }
    // The new first viewer draws what the clipboard holds now.
    if (viewer && IsWindow(viewer))
        SendMessageA(viewer, WM_DRAWCLIPBOARD, 0, 0);
    return next;
}

HWND GetClipboardViewer() {
    ClipboardState& c = Clip();
    std::lock_guard<std::mutex> guard(c.lock);
    return c.viewer;
}

BOOL ChangeClipboardChain(HWND remove, HWND next) {
    ClipboardState& c = Clip();
    HWND first = nullptr;
    {
        std::lock_guard<std::mutex> guard(c.lock);
        first = c.viewer;
        if (first == remove)
            c.viewer = next;
    }
    // The chain mends itself: each viewer passes the news on to its next.
    if (first && IsWindow(first))
        return static_cast<BOOL>(SendMessageA(first, WM_CHANGECBCHAIN, reinterpret_cast<WPARAM>(remove),
                                              reinterpret_cast<LPARAM>(next)));
    return FALSE;
}

HWND GetOpenClipboardWindow() {
    ClipboardState& c = Clip();
    std::lock_guard<std::mutex> guard(c.lock);
    return c.open ? c.openWindow : nullptr;
}

UINT RegisterClipboardFormatA(LPCSTR name) {
    if (!name || !*name) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    ClipboardState& c = Clip();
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
    ClipboardState& c = Clip();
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
