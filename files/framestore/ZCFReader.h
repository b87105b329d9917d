#pragma once
// The work file read as a video: frame n is the base frame (a video frame,
// the base image, or the film colour) with the frame's paint layer and
// floating selection composed over it. The calls answer those of the video
// file library for its formats; the file-information record is the video
// library's VIOFILEINFO, with the reader in its private pointer.
//
// Sizes taken from the file are checked in 64 bits against
// ZCF_MAX_PIXELS before anything is allocated for them.
//
// Failures return 0 and are recorded in the suite's error record: module
// 19616 the reader, 19615 zcfFillFileInfo.

#include "platform/base/Export.h"
#include "platform/base/Types.h"
#include "platform/gdi/GdiTypes.h"
#include "platform/suite/z32video/VioRecords.h"
#include "platform/user/UserTypes.h"

// Largest frame a work file may describe, in pixels and per side.
#define ZCF_MAX_SIDE 16384
#define ZCF_MAX_PIXELS (1ull << 26)

// Host function ids of zcfReadVideoBegin's lookup (use-host flag set).
#define ZCF_HOST_GETFILEINFO 0x57111301
#define ZCF_HOST_FREEFILEINFO 0x57111302
#define ZCF_HOST_READBEGIN 0x57111306
#define ZCF_HOST_READ 0x57111307
#define ZCF_HOST_READEND 0x57111309
typedef void*(CALLBACK* ZCFHOSTLOOKUP)(DWORD id);

// Misc-data ids of zcfGetMiscData.
#define ZCF_MISC_DESCRIPTION1 101
#define ZCF_MISC_DESCRIPTION2 102
#define ZCF_MISC_CUES 111

// Fills the record (its path set by the caller) from the work file's header.
KN_EXTERN_C int zcfFillFileInfo(LPVIOFILEINFO info);
// Frees the reader and clears the record's private pointer; 1.
KN_EXTERN_C int zcfFreeFileInfo(LPVIOFILEINFO info);
// Starts reading; nested begins only count. nValue goes to the base
// video's begin; lookup and useHost name the host's video functions.
KN_EXTERN_C int zcfReadVideoBegin(LPVIOFILEINFO info, int nValue, ZCFHOSTLOOKUP lookup, int useHost);
// Frame n (0-based) as a 24-bit bitmap owned by the reader (overwritten by
// the next read).
KN_EXTERN_C int zcfReadVideo(LPVIOFILEINFO info, int n, LPBITMAPINFOHEADER* bitmap);
// The 8-bit mask of frame n as a grey bitmap owned by the reader.
KN_EXTERN_C int zcfReadMask(LPVIOFILEINFO info, int n, LPBITMAPINFOHEADER* bitmap);
// Ends one begin; the last one releases everything but the reader block.
KN_EXTERN_C int zcfReadVideoEnd(LPVIOFILEINFO info);
// The preview picture in a fixed global block the caller frees; 0 and null
// when the file has none.
KN_EXTERN_C int zcfGetPreview(LPCSTR path, void** preview);
// Misc data: 101 and 102 the description blocks, 111 the cue points.
KN_EXTERN_C int zcfGetMiscData(LPCSTR path, int id, void* buffer, int size);
// 1 when the file opens as a work file (read only), else 0 with the open's
// error left in the error record.
KN_EXTERN_C int zcfCheckFormat(LPCSTR path);
// 1 when the base is found (or there is none); 0 when it is not and cannot
// be relinked here.
KN_EXTERN_C int zcfCheckAndLink(HWND parent, LPVIOFILEINFO info, int relinkAllowed);

// Grey bitmaps: 40-byte header, 256 grey entries, rows of 4 x ceil(w / 4)
// bytes bottom row first (1064 bytes before the pixels).
KN_EXTERN_C int zlGetGrayDIBSize(int width, int height, int* rowSize);
KN_EXTERN_C int zlPrepareGrayBIH(void* bitmap, int width, int height, int rowSize);
KN_EXTERN_C int zlCvtMemToGrayDIB(const BYTE* pixels, void* bitmap, int width, int height, int rowSize);
