/*
 * Records change broadcasts for tests. The window procedure turns the atom in wParam into its text
 * at once and appends it to g_heard, which every listener shares and which tests read afterwards.
 */
#pragma once
// A top-level window that writes down the gallery's change broadcasts
// ("Hoard Window File Update" and "Hoard Window Library Will Update") with
// the path each names.

#include <string>
#include <vector>

#include "gallery/core/GalleryModule.h"
#include "platform/kernel/Atoms.h"
#include "platform/user/User.h"

namespace galtest {

struct Heard {
    UINT message;
    std::string path;
    LPARAM lParam;
};

inline std::vector<Heard> g_heard;

inline LRESULT CALLBACK BroadcastListenerProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == GetFileUpdateMessage() || message == GetLibraryWillUpdateMessage()) {
        // Stays empty when the atom no longer exists; a path over 299 characters is cut.
        char name[300] = "";
        GlobalGetAtomName(static_cast<ATOM>(wParam), name, sizeof name);
        g_heard.push_back({message, name, lParam});
        return 0;
    }
    return DefWindowProcA(hwnd, message, wParam, lParam);
}

struct ListenerWindow {
    HWND hwnd = nullptr;
    ListenerWindow() {
        // Creating a listener discards what an earlier one heard, so use one at a time.
        g_heard.clear();
        WNDCLASSA wc{};
        wc.lpfnWndProc = BroadcastListenerProc;
        wc.lpszClassName = "GalleryTestListener";
        // Registering again fails for later listeners, but the class from the first remains and
        // CreateWindowA uses it.
        RegisterClassA(&wc);
        hwnd = CreateWindowA("GalleryTestListener", "listener", WS_OVERLAPPED, 0, 0, 50, 50, nullptr, nullptr,
                             nullptr, nullptr);
    }
    ~ListenerWindow() { DestroyWindow(hwnd); }
    ListenerWindow(const ListenerWindow&) = delete;
    ListenerWindow& operator=(const ListenerWindow&) = delete;
    int FileUpdates() const {
        int n = 0;
        for (const Heard& h : g_heard)
            n += h.message == GetFileUpdateMessage();
        return n;
    }
};

} // namespace galtest
