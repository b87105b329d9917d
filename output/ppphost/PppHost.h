#pragma once
// The host of the output plug-ins: it loads the ".ppp" modules of a
// folder, lists them by their menu names, runs one on a movie (open, then
// close) and answers their requests.

#include <string>
#include <vector>

#include "output/ppp.h"
#include "platform/user/UserTypes.h"

// Module number of the host in the suite's error record.
#define PPPHOST_MODULE 24100
// First command of the Output menu; plug-in i has command PPPHOST_FIRSTCOMMAND + i.
#define PPPHOST_FIRSTCOMMAND 100

struct PppPlugin {
    std::string path; // absolute
    HMODULE module = nullptr;
    PPPEXPRESSPROC express = nullptr;
    PPPOPENPROC open = nullptr;
    PPPCLOSEPROC close = nullptr;
    PPPDESCRIPTOR descriptor{};
    PPPPROC procedure = nullptr; // what the plug-in handed out in its last open
};

class PppHost {
public:
    PppHost() = default;
    ~PppHost();
    PppHost(const PppHost&) = delete;
    PppHost& operator=(const PppHost&) = delete;

    // Loads every "*.ppp" of the folder by its absolute path, in name order,
    // and asks each for its description. A module that does not load or
    // lacks one of the three exports is skipped, with error 4029 in the
    // error record. The number loaded.
    int LoadPlugins(const std::string& folder);
    const std::vector<PppPlugin>& Plugins() const { return plugins_; }
    // The plug-in whose reference name or file name (without its extension)
    // is `name`, or -1.
    int Find(const std::string& name) const;
    // Opens plug-in `index` on the movie over the parent window, then
    // closes it: zpppOpen's result (0 for an index that does not exist).
    int Run(int index, HWND parent, const std::string& movie, int width, int height);
    // A popup menu "&Output" with one item per plug-in (its menu name).
    HMENU OutputMenu() const;

    // The host's answer to the plug-ins: 0x10000 writes the path of
    // "QUARRO32.INI" in the Windows folder into the 260-byte buffer.
    static int HostProc(uint32_t msg, uint32_t, void* buffer, uint32_t);

private:
    std::vector<PppPlugin> plugins_;
};

// The frame size of a movie as the video file library reads it; false
// when the file cannot be read.
bool PppMovieSize(const std::string& movie, int& width, int& height);
