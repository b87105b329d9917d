#pragma once
// The transition catalog's shared state: one catalog per process, shared by
// every CzTxEffect, and the use-counted list of loaded modules.

#include <string>
#include <vector>

#include "effects/transitions/CzTxEffect.h"

namespace vx {

constexpr int kModule = 19151;
constexpr int kListModule = 19161;
constexpr int kMaxEffects = 300;
constexpr int kMaxFolders = 20;
constexpr int kMaxModuleName = 12;

// A module of the folder, or of the cache, with its stamp.
struct Known {
    std::string file;   // upper case
    std::string folder; // effect folder
    DWORD size = 0;
    DWORD stamp = 0; // DOS time low, date high
    DWORD state = VXSTATE_NEW;
};

// The process-wide catalog.
struct Catalog {
    std::vector<DSEFFENUMITEM> effects;
    std::vector<Known> known;
    std::vector<std::vector<BYTE>> samples; // six packed 24-bit DIBs
    std::vector<BYTE> mask;                 // the built-in mask, 8 bits
    std::string iniPath;
    std::string libraryFolder; // with a trailing separator
    std::string pluginFolder;
    std::string dataFolder;
    std::string cachePath;
    DWORD noCache = 1;
    // The mask file read last, and the mask made from it.
    std::string maskPath;
    std::vector<BYTE> fileMask;
};

Catalog& Cat();

void Fail(int code, int function, int place);

// The full path of a module by its file name, matched ignoring case.
std::string ModulePath(const std::string& file);
// The module files of the folder (names of at most 12 characters), sorted
// by their upper-case names.
std::vector<std::string> ListModules();
std::string Upper(std::string text);

// The shared module list.
HMODULE AcquireModule(const std::string& file, bool keep);
void ReleaseModule(HMODULE module);
// Loads a module for one use, outside the list.
HMODULE LoadModuleFile(const std::string& file);

// The apply-slot pool.
bool CreatePool();
void DestroyPool();

// The sample frames and the built-in mask, from the library's bitmaps.
bool LoadSamples();

// Writes the INI keys of the effect files.
void WriteIniKeys();

} // namespace vx
