#pragma once
// The device manager: loads the deck-control plug-in ("<name>.dev" in the
// folder "device_plug") that the user chose and passes the host's requests
// on to it as the plug-in's messages. The plug-in's notifications reach the
// host's callback on the thread that started the manager: one the plug-in
// makes on a thread of its own is posted to a hidden window of that thread
// and delivered when it handles its messages.
//
// The choice is kept in the INI file the host names (section
// "DEVICE_MANAGER", key "Plugin"), with the time code offset in quarter
// frames (key "TimeCodeOffset").

#include <string>
#include <vector>

#include "capture/plugins/devif/DevIf.h"

extern "C" {

// Starts the manager and loads the plug-in the record names (or the saved
// choice). Nonzero when the manager runs: with the plug-in loaded and
// initialised, or with none chosen; 0 when the chosen one cannot be loaded
// or refuses to start.
KN_EXPORT int zdevInit(DEVMGRINITREC* rec);
KN_EXPORT int zdevUninit();
KN_EXPORT int zdevIsPluginSelected();
// The modal choice of the plug-in; nonzero on OK.
KN_EXPORT int zdevShowDlgSelectPlugin();
KN_EXPORT int zdevGetInfo(DEVINFOREC* info);
KN_EXPORT int zdevGetCapability(int selector);
// The answer of a status query; for query 3 `out` (when given) also gets
// the time format.
KN_EXPORT int zdevGetStatus(int query, int* out);
KN_EXPORT int zdevExecute(int command, int a, int b);
KN_EXPORT int zdevGetTimeCodeOffset();
KN_EXPORT int zdevDeviceChange(int* arrived);
KN_EXPORT int zdevTransmit(DEVTRANSMITREC* rec);

} // extern "C"

namespace zdev {

struct PluginEntry {
    std::string file;        // the file name, "dvdevicectl.dev"
    std::string description; // the text of its description resource
};

// The text of a description block: "PLUG_IN", a 16-bit little-endian
// length, the text. False when the block is shorter than it says.
KN_EXPORT bool ReadDescription(const uint8_t* data, size_t size, std::string* text);
// The plug-ins of a folder that export DevProc and carry a sound
// description, in the order of their file names.
KN_EXPORT std::vector<PluginEntry> ScanPlugins(const std::string& folder);
// The folder the manager scans.
KN_EXPORT std::string PluginFolder();

} // namespace zdev
