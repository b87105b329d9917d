#pragma once
// The contract between the render engine's multiple-file playback and a
// playback module: a shared library that plays a list of file ranges (and,
// for an extended module, segments it prepared itself) as one programme
// into a window with sound. The records are C structs; their size fields
// hold sizeof, and pointer fields are real pointers. Nothing here is
// stored in files.

#include <cstddef>

#include "media/render/renderhost/RenderApi.h"
#include "platform/base/Types.h"
#include "platform/gdi/GdiTypes.h"
#include "platform/mm/MmSystem.h"

// What a module can play, filled by zpbGetCapability. The host zero-fills
// it and sets dwSize; a module whose answer leaves another size is dropped.
typedef struct tagZPBCAPABILITY {
    DWORD dwSize;        // sizeof(ZPBCAPABILITY)
    DWORD dwCompression; // the only video compression played (FOURCC), 0 = any
    DWORD dwFormat;      // the video file format number played; 0 counts as 1
    DWORD dwReserved;    // kept by the host
    DWORD dwFullScreen;  // non-zero: the module presents full screen itself
    DWORD dwExtended;    // non-zero: zpbSetMiscData, zpbOpenEx, zpbCheckSegment, zpbFreeFile
    const char* pszName; // the module's name (at most 254 characters) or null
    DWORD dwReserved2[2];
} ZPBCAPABILITY, *LPZPBCAPABILITY;
static_assert(offsetof(ZPBCAPABILITY, dwExtended) == 20, "ZPBCAPABILITY layout up to its pointer");

// The player-open record of zpbOpenEx.
typedef struct tagZPBOPEN {
    DWORD dwSize;             // sizeof(ZPBOPEN)
    HWND hWnd;                // window to play into
    BITMAPINFOHEADER* pVideo; // the video to show, or null
    WAVEFORMATEX* pAudio;     // the sound to play, or null
    DWORD dwRate;             // frames per 1000 seconds
    void* pFullScreen;        // the host's full-screen settings, or null (modules do not read it)
    void* pSaveData;          // the host's output settings (put into property-90 queries)
    int nStartFrame;          // programme frame to begin at
    int nRepeat;              // repeat when the end is reached
    DWORD dwOption;           // the host's option word (compared with property 38)
    DWORD dwReserved[19];
} ZPBOPEN, *LPZPBOPEN;
static_assert(offsetof(ZPBOPEN, hWnd) == 8, "ZPBOPEN layout up to its first pointer");

// zpbAddFile types.
#define ZPB_FILE_VIDEO 1
#define ZPB_FILE_AUDIO 2
#define ZPB_FILE_BOTH 3
#define ZPB_SEGMENT_VIDEO 4
#define ZPB_SEGMENT_AUDIO 8

// Progress codes sent by modules; the binder adds 4 (library name) and 5.
#define ZPB_PROGRESS_END 1
#define ZPB_PROGRESS_SKIPPED 2
#define ZPB_PROGRESS_MODULE 4
#define ZPB_PROGRESS_PREPARED 5

// Last-error codes (zpbGetLastError).
#define ZPB_ERR_HOSTQUERY 3
#define ZPB_ERR_SOUNDFORMAT 4
#define ZPB_ERR_MEMORY 5
#define ZPB_ERR_GRAPH 6
#define ZPB_ERR_OTHERFORMAT 7 // a later file has another size, compression or sound format
#define ZPB_ERR_NOPLAYER 9999

// The host procedure of the miscellaneous block: (operation, record,
// answer pointer, 0), non-zero on success.
typedef int(CALLBACK* ZPBHOSTPROC)(int operation, void* record, void* answer, int context);
// The render-to-file procedure of the miscellaneous block (word 9).
typedef int(CALLBACK* ZPBRENDERPROC)(void* request);

// Miscellaneous data id 1.
typedef struct tagZPBMISCDATA {
    ZPBHOSTPROC pfnHost; // word 0: the host procedure
    void* pReserved[8];
    ZPBRENDERPROC pfnRender; // word 9: render a timeline range to a file
    void* pReserved2[20];
} ZPBMISCDATA;

typedef int(CALLBACK* ZPBPROGRESSPROC)(void* player, int code, INT_PTR value);

// Records of the host procedure's queries, as the binder and the modules
// send them: the render engine's.
typedef DSQUERYITEM ZPHOSTITEM;     // operation 1
typedef DSQUERYPROP ZPHOSTPROPERTY; // operation 2
typedef DSQUERYTIME ZPHOSTTIME;     // operation 7

// Operation 2's answer for record-valued properties (41, 44, 47) goes into
// the buffer whose address the answer cell holds; int properties into the
// int there.

// Operation 12: the output's save settings (sub-operation 1: the answer
// cell holds the address of a pointer that receives the host's save record,
// a VIOSAVEINFO that the caller may change and puts back) and the word that
// goes with a render request (sub-operation 2: the answer cell holds the
// address of the int). Sub-operation 4 is the blank frame of the render
// source.
typedef struct tagZPHOSTSAVE {
    int nSize; // 128
    int nSubOperation;
    int nReserved[30];
} ZPHOSTSAVE;
static_assert(sizeof(ZPHOSTSAVE) == 128, "ZPHOSTSAVE is 128 bytes");

struct tagVIOSAVEINFO;
// What the render-to-file procedure of the miscellaneous block (word 9) is
// given: a timeline range to render into the file that the save record
// names, with its frame count.
typedef struct tagZPBRENDERREQUEST {
    DWORD dwSize; // sizeof(ZPBRENDERREQUEST)
    DWORD dwReserved4;
    int nContext; // the host context given to zpbCheckSegment
    int nReserved12;
    int nFirst; // first timeline position
    int nEnd;   // end timeline position
    int nReserved24;
    struct tagVIOSAVEINFO* pSave; // the host's save settings (operation 12 sub-operation 1)
    int nReserved[2];
    int nZero;  // 0
    int nValue; // the answer of operation 12 sub-operation 2
    DWORD dwReserved[48];
} ZPBRENDERREQUEST;

// The entries, all exported under their plain names.
typedef int(CALLBACK* ZPBINITIALIZE)();
typedef int(CALLBACK* ZPBUNINITIALIZE)();
typedef int(CALLBACK* ZPBGETCAPABILITY)(LPZPBCAPABILITY capability);
typedef int(CALLBACK* ZPBSETMISCDATA)(int id, void* data);
typedef void*(CALLBACK* ZPBOPENPROC)(HWND window, BITMAPINFOHEADER* video, WAVEFORMATEX* audio, DWORD rate);
typedef int(CALLBACK* ZPBOPENEX)(void** player, LPZPBOPEN open);
typedef int(CALLBACK* ZPBCLOSE)(void* player);
typedef int(CALLBACK* ZPBCHECKSEGMENT)(void* player, int context, int start, int end, DWORD option, int kind,
                                       int* playable, void** segment, int* type);
typedef int(CALLBACK* ZPBCHECKZPBDATA)(void* player, int context, int start, int end, DWORD option,
                                       void* segment, int* valid);
typedef int(CALLBACK* ZPBCHECKINTERNALFILE)(const char* path, int* internal);
typedef int(CALLBACK* ZPBADDFILE)(void* player, int type, const void* path, int in, int out);
typedef int(CALLBACK* ZPBFREEFILE)(int type, void* segment);
typedef int(CALLBACK* ZPBPREPARE)(void* player, ZPBPROGRESSPROC progress, void* user);
typedef int(CALLBACK* ZPBPLAY)(void* player, int start, int repeat);
typedef int(CALLBACK* ZPBSTOP)(void* player);
typedef int(CALLBACK* ZPBUNPREPARE)(void* player);
typedef int(CALLBACK* ZPBGETCURPOS)(void* player);
typedef int(CALLBACK* ZPBGETLASTERROR)(void* player);
