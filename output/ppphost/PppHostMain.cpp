// ppphost: runs the output plug-ins on a movie.
//   ppphost MOVIE [W H]                 a window whose Output menu lists the plug-ins
//   ppphost --plugin REF MOVIE [W H]    one plug-in at once (by reference or file name)
// The frame size comes from the movie when it is not given. Exit status: 0
// done, 1 the plug-in refused or failed, 2 a wrong command line, a movie
// without a readable size or no such plug-in.

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "output/ppphost/PppHost.h"
#include "platform/kernel/Modules.h"
#include "platform/user/Menus.h"
#include "platform/user/Messages.h"
#include "platform/user/Resources.h"
#include "platform/user/Timers.h"
#include "platform/user/Paint.h"
#include "platform/user/Window.h"

namespace {

struct Frame {
    PppHost* host = nullptr;
    std::string movie;
    int width = 0, height = 0;
    int direct = -1; // the plug-in opened at once, without the menu
    int result = 0;
};

// The timer that opens the plug-in at once, after the first quiet moment
// of the message loop (where an input script starts).
constexpr UINT_PTR kDirectTimer = 1;
Frame gFrame;

LRESULT CALLBACK FrameProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_COMMAND: {
        const int index = static_cast<int>(LOWORD(wParam)) - PPPHOST_FIRSTCOMMAND;
        if (gFrame.host && index >= 0 && index < static_cast<int>(gFrame.host->Plugins().size())) {
            gFrame.host->Run(index, window, gFrame.movie, gFrame.width, gFrame.height);
            return 0;
        }
        break;
    }
    case WM_TIMER:
        if (wParam == kDirectTimer) {
            KillTimer(window, kDirectTimer);
            gFrame.result = gFrame.host->Run(gFrame.direct, nullptr, gFrame.movie, gFrame.width, gFrame.height);
            DestroyWindow(window);
            return 0;
        }
        break;
    case WM_DESTROY:
        PostQuitMessage(0);
        return 0;
    default:
        break;
    }
    return DefWindowProc(window, message, wParam, lParam);
}

int Usage() {
    std::fprintf(stderr, "usage: ppphost [--plugin REF] MOVIE [WIDTH HEIGHT]\n");
    return 2;
}

bool ParseSize(const char* text, int& value) {
    char* end = nullptr;
    const long v = std::strtol(text, &end, 10);
    if (!end || *end || v <= 0 || v > 32767)
        return false;
    value = static_cast<int>(v);
    return true;
}

} // namespace

int main(int argc, char** argv) {
    std::string plugin;
    std::vector<std::string> rest;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--plugin" && i + 1 < argc)
            plugin = argv[++i];
        else if (a.size() > 1 && a[0] == '-')
            return Usage();
        else
            rest.push_back(a);
    }
    if (rest.size() != 1 && rest.size() != 3)
        return Usage();
    gFrame.movie = rest[0];
    if (rest.size() == 3) {
        if (!ParseSize(rest[1].c_str(), gFrame.width) || !ParseSize(rest[2].c_str(), gFrame.height))
            return Usage();
    } else if (!PppMovieSize(gFrame.movie, gFrame.width, gFrame.height)) {
        std::fprintf(stderr, "ppphost: the frame size of %s cannot be read; give WIDTH HEIGHT\n",
                     gFrame.movie.c_str());
        return 2;
    }

    // The plug-ins lie in ppp_plug beside the program.
    char self[MAX_PATH * 4] = {0};
    GetModuleFileName(nullptr, self, sizeof self);
    std::string folder = self;
    folder = folder.substr(0, folder.find_last_of('/')) + "/ppp_plug";
    PppHost host;
    host.LoadPlugins(folder);
    gFrame.host = &host;

    if (!plugin.empty()) {
        gFrame.direct = host.Find(plugin);
        if (gFrame.direct < 0) {
            std::fprintf(stderr, "ppphost: no output plug-in %s in %s\n", plugin.c_str(), folder.c_str());
            return 2;
        }
    }

    HINSTANCE instance = kn::InstanceOfAddress(reinterpret_cast<const void*>(&FrameProc));
    WNDCLASSA wc{};
    wc.lpfnWndProc = FrameProc;
    wc.hInstance = instance;
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_APPWORKSPACE + 1);
    wc.lpszClassName = "PppHostFrame";
    RegisterClassA(&wc);
    const std::string base = gFrame.movie.substr(gFrame.movie.find_last_of('/') + 1);
    HMENU bar = nullptr;
    if (gFrame.direct < 0) {
        bar = CreateMenu();
        AppendMenu(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(host.OutputMenu()), "&Output");
    }
    HWND frame = CreateWindowA("PppHostFrame", ("ppphost - " + base).c_str(), WS_OVERLAPPEDWINDOW, 0, 0, 480, 320,
                               nullptr, bar, instance, nullptr);
    if (!frame)
        return 2;
    if (gFrame.direct >= 0) {
        // A hidden frame: the plug-in's windows are its own.
        SetTimer(frame, kDirectTimer, 10, nullptr);
    } else {
        ShowWindow(frame, SW_SHOW);
        UpdateWindow(frame);
    }
    MSG msg;
    while (GetMessage(&msg, nullptr, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessage(&msg);
    }
    if (gFrame.direct >= 0)
        return gFrame.result ? 0 : 1;
    return 0;
}
