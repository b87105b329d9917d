#pragma once
// Inside the import library: Windows metafile files, the format table and
// the library's own texts.

#include <string>
#include <vector>

#include "platform/gdi/Gdi.h"
#include "vector/objects/import/ImportIds.h"

// A format of the image-file library that the import offers.
struct ImportFormat {
    int index = 0;
    BYTE record[112] = {0};
    std::string ShortName() const;   // at 28
    std::string Description() const; // at 32
};

// The qualifying formats, built on first use and kept; null with the error
// recorded when none qualifies or a record cannot be read.
KN_EXPORT const std::vector<ImportFormat>* zfnImportFormats();

// 1 a placeable file, 0 a plain one, -1 not a Windows metafile the import
// reads (a declared size that does not match the file, a damaged header).
KN_EXPORT int zfnTestWinMetaFile(LPCSTR path);
// The metafile after the test; null when it cannot be read.
HMETAFILE zfnReadWinMetaFile(LPCSTR path, int placeable);
// The enhanced counterpart; errors in module 19307 under the function.
HENHMETAFILE zfnWinToEnhMetaFile(HMETAFILE wmf, int function);

std::string LoadImportString(UINT id);
