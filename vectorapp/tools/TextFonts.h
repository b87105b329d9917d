#pragma once
// The Text tool's font services that the document reader uses when a
// document is opened: the document's font table and the adaptation of
// stored font sizes to this screen's resolution.

#include "platform/base/Types.h"

class CArchive;
class CvxObjs;

// The font table of a document (version 86 and later): a DWORD count, then
// per font a DWORD font list item and the face name as an archive string.
// Nothing of it is kept: fonts are checked per text object when it is
// edited. Every count and length is checked against the bytes left before
// anything is read for it; a table that does not fit records error 4020
// (module 16030) and gives FALSE, with the archive positioned anywhere.
BOOL ReadFontTable(CArchive& ar, CvxObjs& objs);

// Sizes the texts of a document were laid out for at the stored LOGPIXELSY
// are kept at the same device height on a screen of nScreenLogPixelsY: each
// font's size becomes stored x size / screen. Nothing changes when both are
// equal, or when the stored value is not a plausible resolution (0, below,
// or above 1200). Characters sharing a pooled font change together, once.
// The result of the last font setting; TRUE when none was needed. No
// memory for the work list: error 1001 (module 16030), FALSE.
BOOL AdjustTextForLogPixels(CvxObjs& objs, int nStoredLogPixelsY, int nScreenLogPixelsY);

constexpr int kTextToolModule = 16030;
constexpr int kMaxStoredLogPixelsY = 1200;
