#pragma once
// Sessions: the output settings, the video and audio block lists with their
// files and the video effect list, saved to and read from session files
// (".kvs", AppSession.h). Chunk 5 holds the output settings record (1496
// bytes), chunk 2 a path and a block record (64 bytes) per video block,
// chunk 3 the same per audio block (an empty path for a silence), chunk 4 an
// effect record (89 bytes) and its parameter record (328 bytes) per effect.
//
// Loading appends to the current session; links stored as indexes of the
// saved lists are mapped onto the blocks the same load restored, and a link
// to a block that could not be restored is cleared. Loaded output settings
// are brought into the range the dialogs allow.

#include <string>

#include "converter/app/files/AppSession.h"

namespace framemill {

constexpr DWORD kSesVersion = 1;
extern const char* const kSesAppName; // "Movimill 2.3.4"

bool SessionSaveToFile(const std::string& path, bool output, bool files, bool effects);
bool SessionCheckHeader(const std::string& path, QSesHeader& header);
bool SessionScan(const std::string& path, bool& hasOutput, bool& hasFiles, bool& hasEffects);
bool SessionLoadFromFile(const std::string& path, bool loadOutput, bool loadFiles, bool loadEffects);

// The Session menu's commands.
void SessionOpen(bool merge);
void SessionSave();
void SessionLoadDefault();
void SessionNew();
void SessionClearLists();
void SessionClearOptic();
void ProgramResetVars();
// The preference "ImgCacheSize" (0 or less: half the physical memory) as
// the image cache's limit.
void ApplyCacheSize();

} // namespace framemill
