#pragma once
// The host context: the plug-in records of a scan, their string pool, and
// the state of runs (the loaded plug-in library, data slots, parameters).

#include <string>
#include <vector>

#include "effects/apshost/ApsHost.h"

namespace apsh {

constexpr int kModule = 2401;

struct Plugin {
    int position = 0; // among the file's resources of that type, from 1
    int kind = 0;     // 0 filter, 1 import, 2 export
    int modes = 0;
    HANDLE parameters = nullptr;
    intptr_t data = 0;
    int nameOffset = 0, categoryOffset = 0, fileOffset = 0, folderOffset = 0;
    int caseInfo[3] = {};
    char entryName[32] = {};
    int fromPipl = 0;
    int categoryMarker = 0, nameMarker = 0;
};

struct Context {
    std::vector<char> pool = std::vector<char>(8, 0); // strings from offset 8
    std::vector<Plugin> plugins;
    // The loaded library.
    HMODULE module = nullptr;
    std::string modulePath;
    std::string entryName;
    ApsEntryProc entry = nullptr;
    int lastIndex = -1;
    bool forceReload = false;

    const char* Text(int offset) const {
        return offset > 0 && size_t(offset) < pool.size() ? &pool[size_t(offset)] : "";
    }
    int AddText(const std::string& text) {
        int offset = int(pool.size());
        pool.insert(pool.end(), text.begin(), text.end());
        pool.push_back(0);
        return offset;
    }
};

Context* Ctx(ApsHost host);

// Markers of special plug-ins (set when the records are listed).
void SetMarkers(Plugin& plugin, const Context& context);

} // namespace apsh
