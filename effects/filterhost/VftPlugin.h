#pragma once
// The video-filter plug-in contract: the records that cross between a host,
// a ".vft" plug-in and the filter support library, and the callbacks in both
// directions.
//
// A plug-in exports vfExpress, vfGetInfo and vfAction (C calling
// convention). Frames are bottom-up 24-bit DIBs (blue, green, red), each row
// padded to 4 bytes. Every option record, key array and work area that
// crosses a module boundary is movable global memory, locked at once: only
// the locked pointer is kept, and it is released with GlobalHandle,
// GlobalUnlock and GlobalFree.
//
// VFINFO is the one record whose bytes are fixed (the catalog stores and
// compares it); the others pass between our own modules only and use the
// natural types of the platform.

#include <cstddef>
#include <cstdint>

#include "platform/base/Types.h"
#include "platform/gdi/DrawDib.h"
#include "platform/gdi/GdiTypes.h"
#include "platform/suite/coolctl/CoolKeys.h"
#include "platform/user/UserTypes.h"

// The interface version a VFINFO must carry; the catalog skips any other.
#define VFT_INTERFACE_VERSION 0x40000

// VFINFO flags: the plug-in renders its own preview film (information type 1).
#define VFINFO_OWNFILM 0x1
// The flags every filter of the suite sets (bits 0, 2 and 3).
#define VFINFO_SUITEFLAGS 13

// vfAction actions.
#define VFACTION_DIALOG 0
#define VFACTION_BEGIN 1
#define VFACTION_FILTER 2
#define VFACTION_END 3
#define VFACTION_COMPARE 4
#define VFACTION_OPTIONS 5

// vfGetInfo information types.
#define VFINFO_DEFAULTS 0
#define VFINFO_FILM 1
#define VFINFO_HELPID 3

// Host callback operations.
#define VFHOST_GETFRAME 0
#define VFHOST_MESSAGE 1
#define VFHOST_ADD 3
#define VFHOST_ADJUSTCOLOR 4

// Strings every plug-in's string table holds.
#define IDS_VFT_NOMEMORY 2
#define IDS_VFT_TOOLARGE 3
#define IDS_VFT_HELPFILE 4
#define IDS_VFT_REFNAME 300
#define IDS_VFT_NAME 310
#define IDS_VFT_CATEGORY 320
#define IDS_VFT_OPTIONCHECK 330
#define IDS_VFT_MENU 360
#define IDS_VFT_CATEGORYMENU 370

// The filter-information block, one per filter in a file (288 bytes).
typedef struct tagVFINFO {
    int32_t version;       // VFT_INTERFACE_VERSION
    char refName[16];      // string 300: names the filter in stored key sequences
    char name[64];         // string 310
    char menuText[64];     // string 360, with its access key
    char category[64];     // string 320
    char categoryMenu[64]; // string 370
    int32_t optionSize;    // bytes of one option record
    int32_t reserved;      // 0
    int32_t flags;         // VFINFO_OWNFILM ...
} VFINFO;

static_assert(sizeof(VFINFO) == 288, "VFINFO is 288 bytes");
static_assert(offsetof(VFINFO, version) == 0);
static_assert(offsetof(VFINFO, refName) == 4);
static_assert(offsetof(VFINFO, name) == 20);
static_assert(offsetof(VFINFO, menuText) == 84);
static_assert(offsetof(VFINFO, category) == 148);
static_assert(offsetof(VFINFO, categoryMenu) == 212);
static_assert(offsetof(VFINFO, optionSize) == 276);
static_assert(offsetof(VFINFO, reserved) == 280);
static_assert(offsetof(VFINFO, flags) == 284);

struct tagVFPARAM;
struct tagVFAPPLY;

// VftHostProc(op, frame, data, cookie): the host's callback (VFHOST_*).
typedef int(CALLBACK* VftHostProc)(int op, int frame, void* data, intptr_t cookie);
// VftFilterProc(rec): begins a pass, filters a frame or ends a pass.
typedef int(CALLBACK* VftFilterProc)(struct tagVFAPPLY* rec);

// The action record of vfAction.
typedef struct tagVFPARAM {
    int action;     // VFACTION_*
    int fieldCode;  // 0 = whole frames, else one video field
    HWND parent;    // parent of the options dialog
    int flag;       // passed on to the filter procedure
    int rateCode;   // 1 = 30, 2 = 25, 3 = 24, 4 = 30 drop-frame, >= 1000 fps x 1000
    int reserved;   // not read by the plug-ins
    int frameCount; // frames of the clip
    unsigned time;  // frame to filter; first frame number for the dialog
    unsigned time1; // action 4: the first time
    DSKEYSEQ* keySeq;
    VftHostProc hostProc;
    intptr_t hostCookie; // 4th argument of host operations 0 and 3
    BITMAPINFOHEADER* srcHeader;
    void* srcBits;
    BITMAPINFOHEADER* dstHeader;
    void* dstBits;
    void* work; // set by action 1, handed back with 2 and 3; action 5's output buffer
    int enableOk;
    int enableAdd;
} VFPARAM;

// The film request of information type 1.
typedef struct tagVFFILM {
    BITMAPINFOHEADER* source; // packed 24-bit DIB, or null for the built-in picture
    BITMAPINFOHEADER* output; // packed DIB buffer of the source's size
    DSKEYSEQ* keySeq;         // null = the plug-in's default two-key sequence
    int frame;                // -1 = the untouched source
    int frameCount;
} VFFILM;

// The record of a filter procedure.
typedef struct tagVFAPPLY {
    void* srcBits;
    void* dstBits;
    BYTE** srcRows; // top row first, height entries
    BYTE** dstRows;
    void* options;
    int width;
    int rowBytes; // width x bytes per pixel, no padding
    int pixelBytes;
    int height;
    int fieldCode;
    int flag;
    int action; // 1 begin, 2 filter, 3 end
    void* work;
} VFAPPLY;

// One picture pane of the preview dialog.
typedef struct tagVFPANE {
    int kind;          // 0 original, 1 preview
    HDRAWDIB drawDib;  // one handle shared by both panes
    int fetch;         // preview: fetch the source at the preview's own position
    int depth;         // bits per pixel x planes of the screen, at least 24
    HWND window;       // the dialog at first, then the pane's own window
    short width;       // the picture's size in pixels
    short height;
    short x;           // where the picture is drawn in the window
    short y;
    UINT drawFlags;    // DrawDib flags in the foreground
    BITMAPINFOHEADER* picture; // packed 24-bit DIB of the pane's size
    BYTE* pictureBits;
    BITMAPINFOHEADER* filtered; // preview: the filtered picture
    BYTE* filteredBits;
} VFPANE;

// The preview dialog's creation parameter, built by a plug-in for
// PreviewDlgProc. The plug-in fills everything up to dlgProc.
typedef struct tagVFDLGPARAM {
    VFPARAM param;    // the caller's record, keySeq = the working copy
    HINSTANCE module; // strings, bitmaps and help file
    int optionSize;
    DSKEY* currentKey;
    void* lastOptions; // last-seen copy of the current options
    VFINFO* info;
    LRESULT(CALLBACK* paneHook)(HWND, UINT, WPARAM, LPARAM);
    VftOptionProc optionProc;
    VftFilterProc filterProc;
    INT_PTR(CALLBACK* dlgProc)(HWND, UINT, WPARAM, LPARAM);
    HWND originalPane;
    HWND previewPane;
    VFAPPLY apply;
    int originalFrame;
    int previewFrame;
    VFPANE* pane;
} VFDLGPARAM;

// The exports of a plug-in.
typedef int (*VfExpressProc)(VFINFO* out);
typedef int (*VfGetInfoProc)(const char* refName, HWND window, int type, void* data);
typedef int (*VfActionProc)(const char* refName, VFPARAM* param);
