/*
 * Loads output plug-ins from a folder, offers them in a menu and runs the chosen one on a movie.
 * LoadPlugins fills plugins_, and a position in that list is the index that Find returns,
 * OutputMenu adds to its first command number and Run takes. While a plug-in is open it can call
 * back into HostProc for the path of the settings file. PppMovieSize stands apart and reads a
 * movie's dimensions through the video library.
 */
#include "output/ppphost/PppHost.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/kernel/Files.h"
#include "platform/kernel/Modules.h"
#include "platform/kernel/Root.h"
#include "platform/suite/z32comm/ErrInfo.h"
#include "platform/suite/z32video/Z32Video.h"
#include "platform/user/Menus.h"

PppHost::~PppHost() {
    for (PppPlugin& plugin : plugins_)
        FreeLibrary(plugin.module);
}

// Returns how many plug-ins this call added. They are appended to plugins_, so indexes handed out
// earlier stay valid.
int PppHost::LoadPlugins(const std::string& folder) {
    std::vector<std::string> names;
    WIN32_FIND_DATA found{};
    HANDLE search = FindFirstFile((folder + "/*.ppp").c_str(), &found);
    if (search != INVALID_HANDLE_VALUE) {
        do {
            if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
                names.push_back(found.cFileName);
        } while (FindNextFile(search, &found));
        FindClose(search);
    }
    // The search order is not fixed, so sorting by name gives the menu and the indexes a stable
    // order.
    std::sort(names.begin(), names.end());
    int loaded = 0;
    for (const std::string& name : names) {
        PppPlugin plugin;
        char full[MAX_PATH * 4] = {0};
        // A full path still holds if the current folder changes later, and Find cuts the file name
        // out of it.
        GetFullPathName((folder + "/" + name).c_str(), sizeof full, full, nullptr);
        plugin.path = full;
        plugin.module = LoadLibrary(plugin.path.c_str());
        if (plugin.module) {
            plugin.express = reinterpret_cast<PPPEXPRESSPROC>(GetProcAddress(plugin.module, PPP_EXPORT_EXPRESS));
            plugin.open = reinterpret_cast<PPPOPENPROC>(GetProcAddress(plugin.module, PPP_EXPORT_OPEN));
            plugin.close = reinterpret_cast<PPPCLOSEPROC>(GetProcAddress(plugin.module, PPP_EXPORT_CLOSE));
        }
        // A module is kept just when all three exports are there, so Run can call them without
        // checking. A rejected one is released here, as the destructor frees only those in
        // plugins_.
        if (!plugin.module || !plugin.express || !plugin.open || !plugin.close) {
            const std::string why = plugin.path + (plugin.module ? ": an entry point is missing" : ": does not load");
            c32SetDLLErrInfo(why.c_str(), 4029, 2, PPPHOST_MODULE, 1, plugin.module ? 2 : 1);
            std::fprintf(stderr, "ppphost: skipped %s\n", why.c_str());
            if (plugin.module)
                FreeLibrary(plugin.module);
            continue;
        }
        plugin.express(&plugin.descriptor);
        plugins_.push_back(plugin);
        ++loaded;
    }
    return loaded;
}

// Accepts the reference name from the descriptor or the file name without folder and extension, so
// htmlexport.ppp is found as \"htmlexport\". The first match wins; -1 means none, and Run turns
// that into 0.
int PppHost::Find(const std::string& name) const {
    for (size_t i = 0; i < plugins_.size(); ++i) {
        const PppPlugin& p = plugins_[i];
        std::string base = p.path.substr(p.path.find_last_of('/') + 1);
        base = base.substr(0, base.find_last_of('.'));
        // strnlen stops at the 16 bytes of the field, even if a plug-in filled it without a
        // terminating zero.
        if (name == std::string(p.descriptor.szRefName, strnlen(p.descriptor.szRefName, 16)) || name == base)
            return static_cast<int>(i);
    }
    return -1;
}

int PppHost::Run(int index, HWND parent, const std::string& movie, int width, int height) {
    if (index < 0 || index >= static_cast<int>(plugins_.size()))
        return 0;
    PppPlugin& plugin = plugins_[index];
    // Cleared before each run, as a plug-in may leave the pointer unwritten and an old value would
    // remain.
    plugin.procedure = nullptr;
    const int result = plugin.open(parent, &PppHost::HostProc, &plugin.procedure, movie.c_str(), width, height);
    // Close follows open whatever open returned, so a cancelled or failed run is ended too.
    plugin.close();
    return result;
}

// Builds a new menu at each call, and the caller owns it. With no plug-ins it holds one grayed
// line, so the menu is not empty.
HMENU PppHost::OutputMenu() const {
    HMENU output = CreatePopupMenu();
    for (size_t i = 0; i < plugins_.size(); ++i) {
        const std::string menu(plugins_[i].descriptor.szMenuName,
                                     strnlen(plugins_[i].descriptor.szMenuName, 64));
        // The third plug-in, at index 2, gets PPPHOST_FIRSTCOMMAND + 2; subtracting the first
        // command gives the index for Run.
        AppendMenu(output, MF_STRING, PPPHOST_FIRSTCOMMAND + i, menu.c_str());
    }
    if (plugins_.empty())
        AppendMenu(output, MF_STRING | MF_GRAYED, PPPHOST_FIRSTCOMMAND, "(no output plug-ins)");
    return output;
}

int PppHost::HostProc(uint32_t msg, uint32_t, void* buffer, uint32_t) {
    if (msg != PPP_HOST_SETTINGSFILE || !buffer)
        return 0;
    char folder[MAX_PATH * 4] = {0};
    GetWindowsDirectory(folder, sizeof folder);
    const std::string path = std::string(folder) + "/QUARRO32.INI";
    // The terminating zero must fit too, so the longest path passed on has 259 characters. A
    // longer one is refused, not cut, since a cut path would name another file.
    if (path.size() >= PPP_HOST_BUFFERSIZE)
        return 0;
    std::memcpy(buffer, path.c_str(), path.size() + 1);
    return 1;
}

bool PppMovieSize(const std::string& movie, int& width, int& height) {
    VIOFILEINFO info{};
    info.dwSize = sizeof info;
    // The name must fit the field together with its zero.
    if (movie.size() >= sizeof info.szFileName)
        return false;
    std::memcpy(info.szFileName, movie.c_str(), movie.size() + 1);
    zVideoInit();
    const bool read = zVideoGetFileInfo(&info) > 0;
    if (!read) {
        // Each zVideoInit needs its zVideoExit on this path as well. The caller's width and height
        // have not been touched.
        zVideoExit();
        return false;
    }
    width = info.wWidth;
    height = info.wHeight;
    // The sizes are copied out before the file information is released.
    zVideoFreeFileInfo(&info);
    zVideoExit();
    return width > 0 && height > 0;
}
