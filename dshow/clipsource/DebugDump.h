#pragma once
// The debug switches of section "PlayBack" in "QUARRO32.INI": "Dump
// Position" shows each new piece's marks and byte positions in a message
// box; "Dump File" writes each stream the source filter plays, as joined,
// into the temporary folder ("~video.mpg", "~audio.mpg"; at most 256 MiB).

#include "dshow/clipsource/CutList.h"

namespace kn::clipsource {

// True when the switch holds a non-zero integer.
bool DebugSwitch(const char* key);
void ShowPiecePositions(const ClipInfo& clip, const SeekRecord& record);
// A dump stops after this many bytes.
constexpr ULONGLONG kDumpLimit = 256ull << 20;

// Announces the dump, writes the stream's bytes up to the limit and shows
// the stream's size and the size written; E_FAIL when the file cannot be
// written.
HRESULT DumpStream(MpegCutList* list, const char* announce, const char* fileName, ULONGLONG limit = kDumpLimit);

} // namespace kn::clipsource
