#pragma once
// A plug-in tree in the test's fresh root: the catalog library is told that
// it lies in the root, so that it scans the root's "vft_plug" folder.

#include <cstdint>
#include <string>
#include <vector>

#include "effects/filtercatalog/FilterCatalog.h"

namespace vfcattest {

// The root with an empty "vft_plug"; the catalog's folder is moved there.
std::string MakeTree();
// Copies a test plug-in (vfcat_main, vfcat_two, ...) into vft_plug under a name.
void AddPlugin(const std::string& plugin, const std::string& asName);
std::string PluginFolder();
std::string CachePath();
std::vector<uint8_t> ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes);
// Sets a file's last-write time (seconds since 1970, UTC).
void SetTime(const std::string& path, long long seconds);
// The loads the test plug-ins counted so far.
int Loads();
// The recorded error's code and place (0 when none).
int ErrorCode(int* module = nullptr, int* place = nullptr);

} // namespace vfcattest
