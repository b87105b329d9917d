#pragma once
// Registrations of the hosts: an item procedure and a file-type text per
// item-type bit, and the names of the three drop formats the gallery
// window accepts; and the fitting of a thumbnail into a rectangle.

#include "gallery/core/GalleryTypes.h"
#include "platform/base/Geometry.h"
#include "platform/mfc/CString.h"

// The bit index of an item-type word: its highest set bit (0 for 0 and 1).
KN_EXPORT int ItemTypeBitIndex(DWORD itemType);

// 0 for the word 0 and for a bit whose entry is taken (it stays); else 1.
KN_EXPORT int RegisterItemProc(DWORD itemType, GalleryProc proc);
// 0 for the word 0; else clears the entry and returns 1.
KN_EXPORT int UnregisterItemProc(DWORD itemType);
// The procedure of an item-type word (null for 0 or none registered).
KN_EXPORT GalleryProc GetItemProc(DWORD itemType);

// 0 for the word 0; else stores (replaces) the text and returns 1.
KN_EXPORT int RegisterFileType(DWORD itemType, CString text);
KN_EXPORT CString GetFileTypeText(int bitIndex);

KN_EXPORT int RegisterDropFormat(const CString& first, const CString& second, const CString& third);
// The name of drop format 0, 1 or 2.
KN_EXPORT CString GetDropFormatName(int which);

// Fits an image of width w and height h into rect keeping its proportions
// and centring it on the short side; rect is replaced by the fitted one.
KN_EXPORT void FitImageRect(RECT& rect, LONG w, LONG h);
