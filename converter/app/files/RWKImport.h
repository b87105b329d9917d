#pragma once
// Script files of the older movie-processing program (".scr"): exactly 1925
// bytes, a 17-byte magic (length byte 16 and "REELWK-SCRIPT-01"), four
// bytes not read, 25 effect entries of 76 bytes (the old program's effect
// key, six float64 values, 24 bytes not read) and the int32 number of
// entries in use. Importing turns the entries into effect items appended
// to the effect list.

#include <string>

#include "platform/base/Types.h"

namespace framemill {

constexpr LONG kRwkScriptSize = 1925;
constexpr LONG kRwkEntries = 25;
constexpr LONG kRwkEntrySize = 76;
constexpr LONG kRwkEntriesAt = 21;
constexpr LONG kRwkCountAt = 1921;

// True when the script was read and its effects appended. A file of another
// size or magic, a count outside 0 to 25 or a key without an effect gives
// false and leaves the effect list as it was.
bool RWK_LoadScript(const std::string& path);
// The effect's place in the catalogue (effect number - 1), or the unset
// mark.
LONG RWK_KeyToIndex(LONG key);

} // namespace framemill
