#pragma once
// The capture plug-in interface. A capture plug-in is a module with one
// entry point, zvcCaptureProc, called by the capture manager with a function
// id and an argument: a pointer to the id's record, or for ids 6, 9, 10, 13
// and 28 a 32-bit value. It answers 1 for success and 0 for failure unless
// the id says otherwise; after a 0 the caller reads the reason with ids 29
// and 30. Records cross only between our own modules, so handles and
// pointers in them are native; the records without pointers keep their
// fixed layouts.

#include <cstddef>
#include <cstdint>

#include "platform/base/Types.h"
#include "platform/gdi/GdiTypes.h"
#include "platform/mm/MmSystem.h"

struct tagCAPTUREPARMS;

// ---- function ids ---------------------------------------------------------
#define CAPFN_INIT 1
#define CAPFN_UNINIT 2
#define CAPFN_GET_NAME 3
#define CAPFN_GET_DRIVER_COUNT 4
#define CAPFN_GET_DRIVER_DESC 5
#define CAPFN_CONNECT 6
#define CAPFN_DISCONNECT 7
#define CAPFN_GET_CAPS 8
#define CAPFN_SET_MODE 9
#define CAPFN_SET_PREVIEW_RATE 10
#define CAPFN_GET_EXTENSION 11
#define CAPFN_GET_PALETTE 12
#define CAPFN_PASTE_PALETTE 13
#define CAPFN_GET_STATUS 14
#define CAPFN_DLG_SOURCE 15
#define CAPFN_DLG_FORMAT 16
#define CAPFN_DLG_DISPLAY 17
#define CAPFN_DLG_SETTINGS 18
#define CAPFN_DLG_PROPERTIES 19
#define CAPFN_GET_VIDEO_FORMAT 20
#define CAPFN_SET_AUDIO_FORMAT 21
#define CAPFN_GRAB_FRAME_NOSTOP 22
#define CAPFN_GRAB_FRAME 23
#define CAPFN_FRAME_OPEN 24
#define CAPFN_FRAME_CAPTURE 25
#define CAPFN_FRAME_CLOSE 26
#define CAPFN_CAPTURE_FILE 27
#define CAPFN_PAL_MANUAL 28
#define CAPFN_GET_ERROR 29
#define CAPFN_GET_ERROR_TEXT 30
#define CAPFN_DLG_COMPRESSION 31
#define CAPFN_DEVICE_CHANGE 32

// ---- display modes (id 9) ---------------------------------------------------
#define CAPMODE_OVERLAY 1
#define CAPMODE_PREVIEW 2
#define CAPMODE_OFF 3

// ---- capability bits (id 8) -------------------------------------------------
#define CAPF_OVERLAY 0x80000000u
#define CAPF_DLG_PROPERTIES 0x40000000u
#define CAPF_DLG_SOURCE 0x20000000u
#define CAPF_DLG_FORMAT 0x10000000u
#define CAPF_DLG_DISPLAY 0x08000000u
#define CAPF_OWN_AUDIO_FORMAT 0x04000000u
#define CAPF_DLG_COMPRESSION 0x02000000u
#define CAPF_PAL_MANUAL 0x01000000u
#define CAPF_PALETTE 0x00800000u
#define CAPF_GRAB 0x00400000u
#define CAPF_WDM 0x00000400u

// ---- status callback kinds ----------------------------------------------------
#define CAPCB_START 1         // about to start; 0 cancels
#define CAPCB_PROGRESS 2      // data: CAPSTATREC*
#define CAPCB_PREROLL 3       // a range capture: pre-roll and start the deck; 0 fails
#define CAPCB_YIELD 4         // after each progress call; 0 stops normally
#define CAPCB_DEVICE_BACK 5   // the connected device is back and reconnected
#define CAPCB_DEVICE_GONE 6   // the connected device went away

// ---- error codes of the DirectShow plug-ins (id 29 adds 1000 above 1000) ------
#define CAPERR_CANCELLED 1
#define CAPERR_NOMEMORY 2
#define CAPERR_NOBUFFER 4
#define CAPERR_CHUNKS 6
#define CAPERR_EVENT 1001
#define CAPERR_BADINDEX 1002
#define CAPERR_CREATE 1003
#define CAPERR_ENUM 1004
#define CAPERR_FILTER 1005
#define CAPERR_INTERFACE 1007
#define CAPERR_NODIALOG 1008
#define CAPERR_VIDEOFORMAT 1009
#define CAPERR_OUTPUTFILE 1011
#define CAPERR_PREALLOC 1012
#define CAPERR_PREROLL 1013
#define CAPERR_AUDIOFORMAT 1014
#define CAPERR_WINDOW 1015
#define CAPERR_NOHARDWARE 1016
#define CAPERR_CAPGRAPH 1017
#define CAPERR_PREVIEWGRAPH 1018
#define CAPERR_MASTERSTREAM 1019
#define CAPERR_ADDFILTER 1021
#define CAPERR_RENDER 1022
#define CAPERR_FRAMERATE 1023
#define CAPERR_SETGRAPH 1024
#define CAPERR_PREVIEWRUN 1025
#define CAPERR_PREVIEWSTOP 1026
#define CAPERR_CAPRUN 1027
#define CAPERR_CAPSTOP 1028
#define CAPERR_ABORTED 1029
#define CAPERR_MPEGSIZE 1032
#define CAPERR_NOGRAB 1033

// Video format markers of id 20.
#define CAPBI_MADEUP 101   // a header the plug-in made up or marked as DV
#define CAPBI_MPEG1 102
#define CAPBI_MPEG2 103

// The plug-ins' word written into CAPINITREC by the DirectShow plug-ins.
#define CAPINIT_PLUGIN_WORD 1024

// ---- status callback --------------------------------------------------------------
typedef LONG(CALLBACK* CAPSTATUSPROC)(LONG kind, void* data);

// ---- records --------------------------------------------------------------------------

// Argument of id 1. The host zeroes it. The plug-ins read the parent, style
// and callback and write the capture window and (the DirectShow plug-ins)
// their word.
typedef struct tagCAPINITREC {
    HWND hwndParent;        // the capture window is created as its child and fills it
    DWORD dwStyle;          // window style of the capture window
    HWND hwndCapture;       // out: the capture window
    CAPSTATUSPROC lpfnStatus;  // may be null
    DWORD dwPluginWord;     // out: CAPINIT_PLUGIN_WORD from the DirectShow plug-ins
    DWORD dwReserved[7];
} CAPINITREC, *LPCAPINITREC;

// Argument of id 3.
typedef struct tagCAPPLUGINNAME {
    char szName[128];
    char szDescription[256];
} CAPPLUGINNAME, *LPCAPPLUGINNAME;
static_assert(sizeof(CAPPLUGINNAME) == 384);
static_assert(offsetof(CAPPLUGINNAME, szDescription) == 128);

// Argument of id 5.
typedef struct tagCAPDRVDESC {
    LONG nIndex;          // in: driver number, 0 to count-1
    char szName[128];     // out
    char szVersion[256];  // out
} CAPDRVDESC, *LPCAPDRVDESC;
static_assert(sizeof(CAPDRVDESC) == 388);
static_assert(offsetof(CAPDRVDESC, szName) == 4);
static_assert(offsetof(CAPDRVDESC, szVersion) == 132);

// Argument of id 14 and data of status kind 2.
typedef struct tagCAPSTATREC {
    DWORD dwFramesCaptured;  // not counting dropped ones
    DWORD dwFramesDropped;
    DWORD dwElapsedMs;
    DWORD dwReserved[8];
} CAPSTATREC, *LPCAPSTATREC;
static_assert(sizeof(CAPSTATREC) == 44);
static_assert(offsetof(CAPSTATREC, dwFramesDropped) == 4);
static_assert(offsetof(CAPSTATREC, dwElapsedMs) == 8);

// Argument of id 27.
typedef struct tagCAPFILEREQ {
    const char* pszFile;        // the file to capture to
    DWORD dwPreallocMB;         // 0 = do not pre-allocate
    const char* pszReelName;    // or null
    const char* pszTimeCode;    // time code text of the capture start, or null
    DWORD dwMicroSecPerFrame;   // requested
    DWORD dwConform;            // the host's; not read by the plug-ins
    DWORD fCaptureAudio;
    DWORD fMouseStops;          // nonzero: a mouse click stops the capture
    DWORD dwTimeLimitMs;        // 0 = no limit
    DWORD dwInPointMs;          // deck-controlled range; both 0 = no range
    DWORD dwOutPointMs;
    struct tagCAPTUREPARMS* pCaptureParms;  // for a Video for Windows plug-in, else null
} CAPFILEREQ, *LPCAPFILEREQ;

// Argument of id 32.
typedef struct tagCAPDEVCHANGE {
    LONG fArrived;  // nonzero: a device arrived; 0: a device went away
} CAPDEVCHANGE, *LPCAPDEVCHANGE;
static_assert(sizeof(CAPDEVCHANGE) == 4);

// The encoder block of the DirectShow MPEG capture: 24 little-endian
// 32-bit fields, 56 to 95 zero.
typedef struct tagMPEGENCPARAMS {
    LONG frames_in_group;
    LONG frames_in_subgroup;
    LONG mpeg_type;  // 0 MPEG-2, 1 MPEG-1
    LONG frame_rate_code;  // 1 23.97, 2 24, 3 25, 4 29.97, 5 30
    LONG bit_rate;
    LONG me_performance;
    LONG DS_profile;
    LONG DS_level;
    LONG pixel_aspect_ratio;
    LONG video_format;
    LONG hD1_mode;
    LONG audio_mode;  // 0 mono, 1 stereo, 2 dual channel, 3 joint stereo
    LONG audio_bitrate_index;
    LONG audio_frequency;
    LONG reserved[10];
} MPEGENCPARAMS, *LPMPEGENCPARAMS;
static_assert(sizeof(MPEGENCPARAMS) == 96);
static_assert(offsetof(MPEGENCPARAMS, pixel_aspect_ratio) == 32);
static_assert(offsetof(MPEGENCPARAMS, audio_frequency) == 52);

// The encoder block of the Video for Windows MPEG capture: 23 little-endian
// 32-bit fields; 56 to 76 hold fixed constants, 80 to 91 zero.
typedef struct tagVFWMPEGENCPARAMS {
    LONG frames_in_group;
    LONG frames_in_subgroup;
    LONG mpeg_type;
    LONG frame_rate_code;
    LONG bit_rate;
    LONG me_performance;
    LONG pixel_aspect_ratio;
    LONG video_format;
    LONG hD1_mode;
    LONG audio_mode;
    LONG audio_bitrate_index;
    LONG audio_frequency;
    LONG n_closed_gop_count;
    LONG bit_rate_mode;
    LONG constants[6];  // 5, 3, 10,000,000, 0, 5,000,000, 2,000,000
    LONG reserved[3];
} VFWMPEGENCPARAMS, *LPVFWMPEGENCPARAMS;
static_assert(sizeof(VFWMPEGENCPARAMS) == 92);
static_assert(offsetof(VFWMPEGENCPARAMS, n_closed_gop_count) == 48);
static_assert(offsetof(VFWMPEGENCPARAMS, constants) == 56);

// The plug-in's entry point, exported by name.
typedef LONG(CALLBACK* CAPTUREPROC)(LONG id, LPARAM arg);
#define CAPTURE_PROC_NAME "zvcCaptureProc"
