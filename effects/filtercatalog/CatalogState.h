#pragma once
// The filter catalog's process-wide state, shared by its source files.

#include <string>
#include <vector>

#include "effects/filtercatalog/FilterCatalog.h"

namespace vfcat {

// Error modules of the catalog.
constexpr int kModAps = 19543;
constexpr int kModPack = 19544;
constexpr int kModQuery = 19545;
constexpr int kModPlugin = 19546;

struct State {
    VFCATALOG* catalog = nullptr; // locked movable block
    int capacity = 0;             // entries the block has room for
    std::vector<std::string> categories;
    std::string moduleFolder; // with a trailing separator
    std::string cachePath;
    bool rebuilt = false;
    // The gallery is built anew at its next opening (the cache was rebuilt).
    bool newGallery = false;
    HMODULE apsModule = nullptr;
    // The filter support library the video-filter plug-ins link, held while
    // the catalog is open so that loading a plug-in maps only the plug-in.
    HMODULE supportModule = nullptr;
    void* apsContext = nullptr;
    int categoryCursor = 0;
    int filterCursor = 0;
};

State& S();

// Records an error of the catalog (severity 2, function 1).
void Fail(int code, int module, int place);

// The entry of a filter id, or null for a bad id.
VFENTRY* Entry(int id);

// The full path of a video filter's plug-in file (empty when the atom has no name).
std::string PluginPath(const VFENTRY& entry);

// Makes room for at least `count` entries; false when memory is short.
bool Reserve(int count);

// Registers a category name; its index.
int RegisterCategory(const char* name);

// The photo-filter host's export, or null.
void* ApsProc(const char* name);

// The reference name of a photo filter from its category and display name.
std::string ApsRefName(const char* category, const char* name);

// Converts a 24-bit packed DIB into an 8-bit one of the same size (dst's
// header set, room for 256 palette entries and the pixels).
bool To8Bits(const BITMAPINFOHEADER* src, BITMAPINFOHEADER* dst);

// Removes entries (catalog indices in ascending order) from the catalog,
// moving the later entries down.
void RemoveEntries(const std::vector<int>& indices);

// Writes the video-filter cache anew from the catalog as it stands: one
// group per plug-in file of the video entries, stamped with the file's
// current size and date; files that cannot be opened are left out. The
// cache is written to a temporary file that then replaces it; a cache
// another process holds is left alone. False when nothing was replaced.
bool RewriteCache();

// Forgets the filter gallery (at vfEnd; the gallery itself is the host's).
void ForgetGallery();

} // namespace vfcat
