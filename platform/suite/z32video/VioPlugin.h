#pragma once
// The video I/O plug-in interface: a shared library with the extension
// ".vio" in the folder "vio_plug" beside the video file library, its entry
// points exported extern "C" by name. The library loads every plug-in by
// absolute path, calls zvInit (where exported) and zvSetZVideo once,
// lists its format (zvGetFileFmtNum, zvGetFormatInfo) and forwards file and
// save requests of that format to it; zvExit runs before it is unloaded.
//
// A plug-in that reads (a non-zero reading mask) exports zvCheckFormat,
// zvGetFileInfo, zvFreeFileInfo, zvReadVideoBegin, zvReadVideo and
// zvReadVideoEnd; one that saves exports zvGetSaveOptionInfo,
// zvFreeSaveOptionInfo and zvSaveVideo. A plug-in without the entries of
// its kind is skipped (error 4029). The others are optional.
//
// Results: 1 or more is success; 0 or below failure, with the reason in
// the suite's error record.

#include "platform/suite/z32video/VioRecords.h"

// What the library hands zvSetZVideo: its own entry points, which a
// plug-in may keep.
typedef struct tagZVIDEOTABLE {
    DWORD dwSize;
    int (*pfnGetFileInfo)(LPVIOFILEINFO info);
    int (*pfnFreeFileInfo)(LPVIOFILEINFO info);
    int (*pfnGetFileFmtNum)();
} ZVIDEOTABLE;

typedef int (*ZVINITPROC)();
typedef void (*ZVEXITPROC)();
typedef int (*ZVGETFILEFMTNUMPROC)();
typedef void* (*ZVSETZVIDEOPROC)(void* table);
typedef int (*ZVGETFORMATINFOPROC)(LPVIOFORMATINFO info);
typedef int (*ZVCHECKFORMATPROC)(LPCSTR path);
typedef int (*ZVGETFILEINFOPROC)(LPVIOFILEINFO info);
typedef int (*ZVFREEFILEINFOPROC)(LPVIOFILEINFO info);
// The bitmap is a locked movable block that the caller frees.
typedef int (*ZVGETPREVIEWPROC)(LPVIOFILEINFO info, LPBITMAPINFOHEADER* bitmap);
typedef int (*ZVGETMISCDATAPROC)(LPVIOFILEINFO info, int item, LPSTR buffer, int size);
// flags: 1 colour frames, 2 masks (the plug-in may clear what it cannot give).
typedef int (*ZVREADVIDEOBEGINPROC)(LPVIOFILEINFO info, int* flags, void** handle, int reserved);
// The bitmaps belong to the handle and stay valid until its next read.
typedef int (*ZVREADVIDEOPROC)(LPVIOFILEINFO info, int frame, LPBITMAPINFOHEADER* colour,
                               LPBITMAPINFOHEADER* mask, void* handle);
typedef int (*ZVREADVIDEOENDPROC)(LPVIOFILEINFO info, void* handle);
typedef int (*ZVSAVEVIDEOPROC)(HWND owner, LPVIOSAVEINFO info, VIOSAVEPROC proc);
typedef int (*ZVGETSAVEOPTIONINFOPROC)(LPVIOSAVEINFO info);
typedef int (*ZVFREESAVEOPTIONINFOPROC)(LPVIOSAVEINFO info);
// The format's page of the save options (flag 0); the library puts the save
// record into the page's lParam when it is left 0.
typedef int (*ZVGETEXTRASAVEPSPGPROC)(LPVIOSAVEINFO info, LPPROPSHEETPAGEA page, int flag);
typedef int (*ZVSHOWOPENOPTIONPROC)(HWND owner, int reserved);
// mode 1 copies, 2 moves the files a file names.
typedef int (*ZVPACKAGEPROC)(int reserved, LPCSTR path, int mode);
// With a null target the size is stored.
typedef int (*ZVPACKSAVEDATAPROC)(LPVIOSAVEINFO info, void* target, int* size);
typedef int (*ZVUNPACKSAVEDATAPROC)(LPVIOSAVEINFO info, const void* source, int reserved);
typedef int (*ZVCHECKANDLINKPROC)(HWND owner, LPVIOFILEINFO info, int offerRelink);
// The block is a locked movable block of 260 bytes (the first file) that the caller frees.
typedef int (*ZVGETLINKEDFILESPROC)(LPVIOFILEINFO info, void** block, int* count);
typedef int (*ZVSETSETTINGSBUFPROC)(LPVIOSAVEINFO info, void* target, int* size);
// 4 the same, 2 different.
typedef int (*ZVCOMPAREVIOSETTINGSPROC)(const void* a, const void* b);
typedef int (*ZVACTIVEOPTIONPROC)(int a, int b, int c);

// Help contexts and the help file beside each plug-in.
#define VIO_HELPFILE "VIO.HLP"
