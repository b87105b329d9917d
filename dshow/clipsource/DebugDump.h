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
// Announces the dump, writes the stream's bytes and shows the sizes;
// E_FAIL when the file cannot be written.
HRESULT DumpStream(MpegCutList* list, const char* announce, const char* fileName);

} // namespace kn::clipsource
