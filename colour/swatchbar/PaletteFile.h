#pragma once
// RIFF palette files (.PAL) and the palettes of the colour palette bar.
//
// A palette file is the RIFF form "PAL " holding one "data" chunk, the
// logical palette record: version (0x0300), entry count n and n entries of
// red, green, blue and flags; 24 + 4 n bytes in all, little-endian.

#include "platform/base/Export.h"
#include "platform/gdi/GdiTypes.h"
#include "platform/user/UserTypes.h"

// Module number of the colour palette bar in the error record.
constexpr int SWATCHBAR_MODULE = 19441;
// Size of the Custom page's read buffer: a record of 256 entries.
constexpr int SWATCHBAR_READBUFFER = 8 + 256 * 4;

// Reads the data chunk of the palette form into the buffer when it is at
// most nSize bytes; TRUE when all of it arrived. The record's version and
// count are not looked at.
KN_EXTERN_C BOOL gfnReadPaletteFile(LPCSTR pszFile, void* pBuffer, WORD nSize);
// The same, with the data chunk's size into *pdwDataSize (when given).
KN_EXTERN_C BOOL gfnReadPaletteFileEx(LPCSTR pszFile, void* pBuffer, WORD nSize, DWORD* pdwDataSize);
// TRUE when a data chunk of dwDataSize bytes read into pRecord holds the
// whole record its count names (4 + 4 n bytes); the count into *pnCount.
KN_EXTERN_C BOOL gfnPaletteRecordFits(const void* pRecord, DWORD dwDataSize, int* pnCount);
// A palette object with the entries (flags included) of a record that
// fits; null otherwise.
KN_EXTERN_C HPALETTE gfnPaletteFromRecord(const void* pRecord, DWORD dwDataSize);

// Writes the record (4 + 4 n bytes of it) as a palette file. The file is
// made under a temporary name beside the target and takes the target's
// place only when complete, so a failed write leaves no new file and an
// older file of that name as it was. TRUE on success.
KN_EXTERN_C BOOL gfnWritePaletteFile(LPCSTR pszFile, const LOGPALETTE* pRecord);
// Writes the entries of a palette object as a palette file. Success clears
// the error record; failure records 1001 (place 16) or 2003 (place 17).
KN_EXTERN_C BOOL gfnSavePalette(HPALETTE hPalette, LPCSTR pszFile);
// The palette of any image file the image library reads. TRUE only for a
// palette of 16 or 256 entries, duplicated into *phPalette; *pnCount gets
// the entry count found (0 without a palette).
KN_EXTERN_C BOOL gfnLoadFilePalette(LPCSTR pszFile, HPALETTE* phPalette, int* pnCount);
// Makes *phDisplay the source palette passed through the colour filter:
// a null *phDisplay becomes a duplicate of the source first; with filter 0
// nothing more is done (an existing display palette is not brought back in
// step: callers delete it first). TRUE on success.
KN_EXTERN_C BOOL gfnFilterPalette(HPALETTE hSource, HPALETTE* phDisplay, int nFilter);
