#pragma once
// The records of the render engine's interface: what the host hands the
// engine (the API table, the requests), the host callback's operations and
// their records, the records of the host table's entries, and the records
// of saves and reuse.
//
// Every integer is 32-bit little-endian unless a width is given. Records
// keep the suite's field order and widths; a pointer field is a real
// pointer, so on a 64-bit build the offsets after the first pointer follow
// the platform's alignment, while every offset before it is the suite's
// (asserted below). Records without pointers are byte-exact.
//
// Times are opaque values of the host's timeline; the engine never does
// arithmetic on them itself but asks operation 7. Projects and items are
// opaque 32-bit handles of the host.

#include <cstddef>
#include <cstdint>

#include "platform/base/Time.h"
#include "platform/base/Types.h"
#include "platform/gdi/GdiTypes.h"
#include "platform/mm/MmSystem.h"
#include "platform/suite/z32video/VioRecords.h"

// The host's output-format record of a save (the video file library's
// 444-byte save information).
typedef VIOSAVEINFO SAVEDATA;

// The host callback: operation, record, answer, context. Non-zero success.
typedef int(CALLBACK* RENDERHOSTPROC)(int nOperation, void* pRecord, void* pAnswer, void* pContext);

// ---- the host's API table -----------------------------------------------------
// 53 cells; the cell of the entry at byte offset +N of the suite's table is
// pEntry[N / 4]. Cell 1 (+4) is the RENDERHOSTPROC.
constexpr int kRenderApiCells = 53;
typedef struct tagDSAPIENTRYFORRENDER {
    void* pEntry[kRenderApiCells];
} DSAPIENTRYFORRENDER;

// Cells by offset.
#define DSAPI_HOSTPROC (4 / 4)
#define DSAPI_CORRECT (8 / 4)
#define DSAPI_TRANSOPEN (12 / 4)
#define DSAPI_TRANSAPPLY (16 / 4)
#define DSAPI_TRANSCLOSE (20 / 4)
#define DSAPI_FILTEROPEN (24 / 4)
#define DSAPI_FILTERAPPLY (28 / 4)
#define DSAPI_FILTERCLOSE (32 / 4)
#define DSAPI_KEYOPEN (36 / 4)
#define DSAPI_KEYMASK (40 / 4)
#define DSAPI_KEYCOMPOSE (44 / 4)
#define DSAPI_KEYCLOSE (48 / 4)
#define DSAPI_MOTIONOPEN (52 / 4)
#define DSAPI_MOTIONGEOMETRY (56 / 4)
#define DSAPI_MOTIONAPPLY (60 / 4)
#define DSAPI_MOTIONFINISH (64 / 4)
#define DSAPI_MOTIONCLOSE (68 / 4)
#define DSAPI_SOURCEOPEN (72 / 4)
#define DSAPI_SOURCEREAD (76 / 4)
#define DSAPI_SOURCECLOSE (80 / 4)
#define DSAPI_SPEED (120 / 4)
#define DSAPI_FRAMEMAP (124 / 4)

// Entry kinds: a record only; an open (instance cell, record); an instance
// and a record. Non-zero success.
typedef int(CALLBACK* DSENTRYPROC)(void* pRecord);
typedef int(CALLBACK* DSOPENPROC)(void** ppInstance, void* pRecord);
typedef int(CALLBACK* DSINSTPROC)(void* pInstance, void* pRecord);

// The render plug-ins' table (29 cells): +0 the host's own callback, +4 to
// +32 the engine's eight video functions, the rest 0.
constexpr int kHvRenderApiCells = 29;
typedef struct tagDSAPIENTRYFORHVRENDER {
    void* pEntry[kHvRenderApiCells];
} DSAPIENTRYFORHVRENDER;

// ---- start-up ----------------------------------------------------------------
typedef struct tagDSURINIT {
    DSAPIENTRYFORRENDER* pApi; // +0 the host's table (not written)
    void* hCache;              // +4 the render cache (zkCreate); must not be 0
    const char* pszIniFile;    // +8 the INI naming the render plug-ins
} DSURINIT;
static_assert(offsetof(DSURINIT, pApi) == 0, "DSURINIT layout");

// ---- requests -----------------------------------------------------------------
// Track selections.
#define DSSEL_ALL 0x10000
#define DSSEL_UPTO 0x20000 // + n: tracks 1 to n
#define DSSEL_ONLY 0x40000 // + n: track n

// Options and reuse bits (DSGV +24, DSGCV +16, DSGA/DSGCA +12).
#define DSOPT_PREPARED 0x1           // the render source may ask operation 10
#define DSREUSE_CACHE 0x2000000      // frames from the render cache
#define DSREUSE_PREVIEW 0x4000000    // frames from preview files
#define DSREUSE_FILES 0x8000000      // frames from earlier rendered files
#define DSREUSE_STORE 0x10000000     // store rendered frames in the render cache
#define DSREUSE_CHECKONLY 0x20000000 // only say whether a stored frame exists
#define DSREUSE_READBITS (DSREUSE_CACHE | DSREUSE_PREVIEW | DSREUSE_FILES)

struct tagDSSAVEVIDEO;

// Timeline video request, 132 bytes in the suite's layout.
typedef struct tagDSGV {
    DWORD dwSize;                 // +0
    int nProject;                 // +4
    WORD wWidth;                  // +8
    WORD wHeight;                 // +10
    WORD wBitCount;               // +12
    WORD wReserved14;             // +14
    DWORD dwSelection;            // +16
    DWORD dwCoverage;             // +20 written by a render plug-in that accepts
    DWORD dwOptions;              // +24
    int nFieldOrder;              // +28 0 progressive, 1 or 2 interlaced
    int nFrameRate;               // +32 frames per 1000 s
    int nQuality;                 // +36 resampling quality
    DWORD dwReserved40;           // +40
    struct tagDSSAVEVIDEO* pSave; // +44 the save in progress, or 0
    void* pRequest;               // +48 written by the engine
    DWORD dwReserved[20];
} DSGV;
static_assert(offsetof(DSGV, nProject) == 4 && offsetof(DSGV, wWidth) == 8 && offsetof(DSGV, wHeight) == 10 &&
                  offsetof(DSGV, wBitCount) == 12 && offsetof(DSGV, dwSelection) == 16 &&
                  offsetof(DSGV, dwCoverage) == 20 && offsetof(DSGV, dwOptions) == 24 &&
                  offsetof(DSGV, nFieldOrder) == 28 && offsetof(DSGV, nFrameRate) == 32 &&
                  offsetof(DSGV, nQuality) == 36 && offsetof(DSGV, dwReserved40) == 40,
              "DSGV layout up to its first pointer");
constexpr DWORD kDSGVSize = 132;

// Clip video request, 120 bytes in the suite's layout.
typedef struct tagDSGCV {
    DWORD dwSize;     // +0 120
    int nItem;        // +4
    WORD wWidth;      // +8
    WORD wHeight;     // +10
    WORD wBitCount;   // +12 0 means 24
    WORD wReserved14; // +14
    DWORD dwFlags;    // +16 clip-stage switches, passed options, reuse bits
    int nFieldOrder;  // +20
    int nFrameRate;   // +24
    int nQuality;     // +28
    DWORD dwTag;      // +32 the host's tag
    void* pRequest;   // +36 written by the engine
    DWORD dwReserved[20];
} DSGCV;
static_assert(offsetof(DSGCV, nItem) == 4 && offsetof(DSGCV, wWidth) == 8 &&
                  offsetof(DSGCV, wBitCount) == 12 && offsetof(DSGCV, dwFlags) == 16 &&
                  offsetof(DSGCV, nFieldOrder) == 20 && offsetof(DSGCV, nFrameRate) == 24 &&
                  offsetof(DSGCV, nQuality) == 28 && offsetof(DSGCV, dwTag) == 32,
              "DSGCV layout up to its first pointer");
constexpr DWORD kDSGCVSize = 120;

// Clip-stage switches (DSGCV +16).
#define DSCLIP_MASK 0x2
#define DSCLIP_DEINTERLACE 0x4
#define DSCLIP_KEYMASK 0x100
#define DSCLIP_VISIBLERECT 0x800
#define DSCLIP_NOFILTER 0x1000
#define DSCLIP_NOKEY 0x2000
#define DSCLIP_NOMOTION 0x4000
#define DSCLIP_NOCORRECT 0x8000
#define DSCLIP_NOSPEED 0x10000
#define DSCLIP_NOMAPPING 0x20000

// Timeline (DSGA) and clip (DSGCA) audio requests, 112 bytes each.
typedef struct tagDSGA {
    DWORD dwSize;          // +0
    int nProject;          // +4 the project (DSGA) or the item (DSGCA)
    WAVEFORMATEX* pFormat; // +8 the output format
    DWORD dwReuse;         // +12
    int nFrameRate;        // +16 the project's video rate
    DWORD dwSelection;     // +20 DSGA only; 0 means 0x10000
    DWORD dwTag;           // +24
    void* pRequest;        // +28 written by the engine
    DWORD dwReserved[20];
} DSGA, DSGCA;
static_assert(offsetof(DSGA, nProject) == 4, "DSGA layout up to its first pointer");
constexpr DWORD kDSGASize = 112;

// ---- host operations ---------------------------------------------------------
#define DSOP_ITEM 1
#define DSOP_PROPERTY 2
#define DSOP_SEGMENTS 4
#define DSOP_NOTICE 5
#define DSOP_TIME 7
#define DSOP_DIRECTFORMAT 8
#define DSOP_PREPARED 10
#define DSOP_BLANK 12
#define DSOP_DIGEST 200 // our own: the content digest of a segment

// Operation 1 (100 bytes): which item lies at a time. Answer: int* item.
typedef struct tagDSQUERYITEM {
    int nSize; // 100
    int nKind; // 1 a clip on a track, 2 the whole-frame item
    union {
        int nProject; // +8
        int nContext; // +8 as the preview side names it: the host context
    };
    int nTime;  // +12
    int nTrack; // +16 1 to 102; 0 for kind 2
    int nReserved[20];
} DSQUERYITEM;
static_assert(sizeof(DSQUERYITEM) == 100 && offsetof(DSQUERYITEM, nTrack) == 16, "DSQUERYITEM layout");
#define DSITEM_CLIP 1
#define DSITEM_WHOLEFRAME 2
#define DSITEM_AUDIO 200 // our own: an audio clip on audio track 1 to 8

// Operation 2 (124 bytes): a property of an item. Answer: int** (a cell
// holding the address of the int answer; record-valued properties, such as
// 44, write into the buffer whose address the cell holds).
typedef struct tagDSQUERYPROP {
    int nSize;     // 124
    int nProperty; // +4
    int nItem;     // +8
    int nArgument; // +12 a time or a frame number, else 0
    int nEnd;      // +16
    int nReserved20;
    int nKind; // +24
    int nRate; // +28 frame rate
    int nReserved32[2];
    void* pSaveData; // +40 (preview side: the current output settings)
    int nReserved48[19];
} DSQUERYPROP;
static_assert(offsetof(DSQUERYPROP, nItem) == 8 && offsetof(DSQUERYPROP, nArgument) == 12 &&
                  offsetof(DSQUERYPROP, nRate) == 28 && offsetof(DSQUERYPROP, pSaveData) == 40,
              "DSQUERYPROP layout up to its pointer");

// Item properties.
#define DSPROP_CORRECTION 1
#define DSPROP_FILTER 2
#define DSPROP_MOTION 3
#define DSPROP_OVERLAY 4
#define DSPROP_MAPPING 5
#define DSPROP_SPEED 6
#define DSPROP_DIRECTION 7
#define DSPROP_MASKCOMPOSE 12
#define DSPROP_DISPLAYSIZE 13
#define DSPROP_EFFECTCOUNT 20
#define DSPROP_FRAMES 21
#define DSPROP_FRAMEAT 22
#define DSPROP_EFFECTBASE 30
#define DSPROP_CLIPTIME 34
#define DSPROP_WIDTH 35
#define DSPROP_HEIGHT 36
#define DSPROP_BITCOUNT 37
#define DSPROP_FIELDORDER 38
#define DSPROP_COMPRESSION 39
#define DSPROP_HANDLER 40
#define DSPROP_FORMATID 42
#define DSPROP_FILE 44   // record: a VIOFILEINFO of the item's file (path filled)
#define DSPROP_LEVEL 200 // our own: the audio level in thousandths

// Operation 4 (120 bytes): the segment list. Step 1 answer: int** count.
typedef struct tagDSQUERYSEG {
    int nSize;      // 120
    int nStep;      // +4 1 begin and count, 2 fetch, 3 end
    int nProject;   // +8
    int nSelection; // +12
    int nZero16;    // +16 0
    int nMinus20;   // +20 -1
    int nIndex;     // +24 step 2
    void* pItem;    // +28 step 2: the item buffer (96 bytes)
    int nHost32;    // +32 the host's
    int nAudio;     // +36 1 for an audio list
    int nReserved[20];
} DSQUERYSEG;
static_assert(offsetof(DSQUERYSEG, nSelection) == 12 && offsetof(DSQUERYSEG, nIndex) == 24,
              "DSQUERYSEG layout up to its pointer");

// A segment item (96 bytes) and the engine's video slot (104).
typedef struct tagDSSEGITEM {
    int nSize;  // 96
    int nStart; // +4
    int nEnd;   // +8
    int nHost[21];
} DSSEGITEM;
static_assert(sizeof(DSSEGITEM) == 96, "DSSEGITEM is 96 bytes");
typedef struct tagDSSEGSLOT {
    DSSEGITEM item;  // +0
    void* pInstance; // +96 the render plug-in instance serving it
    int nPlugin;     // +100 its index, -1 the render source
} DSSEGSLOT;
static_assert(offsetof(DSSEGSLOT, pInstance) == 96, "DSSEGSLOT layout up to its pointer");

// Operation 5 notices (the record is one int).
#define DSNOTICE_ENDED 7
#define DSNOTICE_PACKBEGIN 8
#define DSNOTICE_PACKEND 9

// Operation 7 (112 bytes): time arithmetic. Answer: int**.
typedef struct tagDSQUERYTIME {
    int nSize;         // 112 (0 from the reuse code)
    int nSubOperation; // +4
    int nFirst;        // +8
    int nSecond;       // +12
    int nSample;       // +16
    int nRate;         // +20 frame rate or frame duration
    int nReserved24;
    int nSampleRate; // +28
    int nReserved32[20];
} DSQUERYTIME;
static_assert(sizeof(DSQUERYTIME) == 112 && offsetof(DSQUERYTIME, nSampleRate) == 28, "DSQUERYTIME layout");
#define DSTIME_COMPARE 1
#define DSTIME_ADD 2
#define DSTIME_SUBTRACT 3
#define DSTIME_FIELD2 4
#define DSTIME_EFFECTPOS 6
#define DSTIME_OFSAMPLE 7
#define DSTIME_TOSAMPLE 8
#define DSTIME_TOFRAME 9

// Operation 8 (32 bytes, no size field): can stored frames pass unchanged.
typedef struct tagDSQUERYFORMAT {
    int nOne;            // +0 1
    int nFormatId;       // +4
    DWORD dwCompression; // +8
    WORD wWidth;         // +12
    WORD wHeight;        // +14
    WORD wBitCount;      // +16
    WORD wReserved18;
    DWORD dwSettings; // +20 codec settings
    DWORD dwReserved[2];
} DSQUERYFORMAT;
static_assert(sizeof(DSQUERYFORMAT) == 32 && offsetof(DSQUERYFORMAT, dwSettings) == 20,
              "DSQUERYFORMAT layout");

// Operation 10 (120 bytes): a prepared frame, answered by the engine.
typedef struct tagDSQUERYPREPARED {
    int nKind;  // +0 1
    int nFlags; // +4 bit 0: a reuse frame may be used
    int nTime;  // +8
    int nReserved12;
    int nOne16; // +16 1
    int nZero20;
    int nReserved24;
    BITMAPINFOHEADER* pFrame; // +28 written: the frame
    BYTE* pMask;              // +32 written: its mask or 0
    int nTracks;              // +36 written: the tracks it holds
    int nReserved[20];
} DSQUERYPREPARED;
static_assert(offsetof(DSQUERYPREPARED, nTime) == 8 && offsetof(DSQUERYPREPARED, nReserved24) == 24,
              "DSQUERYPREPARED layout up to its pointer");

// Operation 12 (128 bytes): a blank frame. Answer: BITMAPINFOHEADER**.
typedef struct tagDSQUERYBLANK {
    int nZero; // +0 0
    int nFour; // +4 4
    int nReserved8;
    int nWidth;  // +12
    int nHeight; // +16 halved for interlaced requests
    WORD wReserved20[3];
    WORD wBitCount; // +26
    int nReserved[25];
} DSQUERYBLANK;
static_assert(sizeof(DSQUERYBLANK) == 128 && offsetof(DSQUERYBLANK, wBitCount) == 26, "DSQUERYBLANK layout");

// Operation 200 (32 bytes): the content digest of a segment, 32 bytes
// written where pDigest points.
typedef struct tagDSQUERYDIGEST {
    int nSize;      // 32
    int nKind;      // +4 1 video, 0 audio
    int nProject;   // +8
    int nSelection; // +12
    int nSegment;   // +16
    BYTE* pDigest;  // +20
} DSQUERYDIGEST;
static_assert(offsetof(DSQUERYDIGEST, nSegment) == 16, "DSQUERYDIGEST layout up to its pointer");
constexpr int kDigestBytes = 32;

// ---- records of the table's entries --------------------------------------------
// The leading part of a BITMAPINFOHEADER (36 bytes) describing the frames
// an entry is to deliver.
typedef struct tagDSFRAMEFORMAT {
    DWORD dwZero;   // +0
    LONG nWidth;    // +4
    LONG nHeight;   // +8
    WORD wPlanes;   // +12
    WORD wBitCount; // +14
    DWORD dwReserved16[4];
    DWORD dwClrUsed; // +32 256 for 8-bit frames
} DSFRAMEFORMAT;
static_assert(sizeof(DSFRAMEFORMAT) == 36 && offsetof(DSFRAMEFORMAT, wBitCount) == 14 &&
                  offsetof(DSFRAMEFORMAT, dwClrUsed) == 32,
              "DSFRAMEFORMAT is 36 bytes");

// +8 colour correction.
typedef struct tagDSCORRECTREC {
    int nItem;                 // +0
    BITMAPINFOHEADER* pSource; // +4
    BITMAPINFOHEADER* pDest;   // +12 same size, 24-bit
    int nResult;
} DSCORRECTREC;

// +12 .. +20 transitions.
typedef struct tagDSTRANSREC {
    int nFrame;      // +0
    int nFrames;     // +4 doubled for interlaced output
    int nFieldOrder; // +8
    int nField;      // +12 1 or 2
    int nItem;       // +16
    BITMAPINFOHEADER* pFirst;
    void* pFirstBits;
    BITMAPINFOHEADER* pSecond;
    void* pSecondBits;
    BITMAPINFOHEADER* pOutput;
    void* pOutputBits;
    int nTwo; // +44 2
} DSTRANSREC;

// +24 .. +32 filters.
typedef struct tagDSFILTERREC {
    int nPosition;             // +0 effect position
    int nCount;                // +4
    int nFieldOrder;           // +8
    int nField;                // +12
    int nItem;                 // +16
    DSFRAMEFORMAT* pFormat;    // +20 (open)
    BITMAPINFOHEADER* pSource; // +24 (apply)
    BITMAPINFOHEADER* pDest;   // +32 (apply) same size
    int nQuality;              // +44 (open)
} DSFILTERREC;

// +36 .. +48 keys.
typedef struct tagDSKEYREC {
    int nPosition;            // +0
    int nCount;               // +4
    int nFieldOrder;          // +8
    int nField;               // +12
    int nItem;                // +16
    BITMAPINFOHEADER* pFrame; // +20
    BYTE* pMask;              // +24 8-bit, rewritten by the key mask
    BITMAPINFOHEADER* pBelow; // +28
    int x, y, cx, cy;         // +32 .. +44 source rectangle
    BITMAPINFOHEADER* pDest;  // +48
    int nQuality;             // +52 (open)
} DSKEYREC;

// +52 .. +68 picture-in-picture motion (one record for geometry, apply and finish).
typedef struct tagDSMOTIONREC {
    int nPosition;               // +0
    int nCount;                  // +4
    int nFieldOrder;             // +8
    int nField;                  // +12
    int nItem;                   // +16
    int nZero20;                 // +20
    int nZero24;                 // +24
    int nOutWidth;               // +28
    int nOutHeight;              // +32 halved for interlaced output
    int nVisible;                // +36 answered: 0 the clip is not shown
    int x, y, cx, cy;            // +40 .. +52 source rectangle in, destination out
    BITMAPINFOHEADER* pSource;   // +56
    BYTE* pSourceMask;           // +60
    BITMAPINFOHEADER* pDest;     // +64 destination rectangle's size
    BYTE* pDestMask;             // +68
    int nFinish;                 // +72 answered: a finishing pass is wanted
    BITMAPINFOHEADER* pComposed; // +76
    BITMAPINFOHEADER* pFinished; // +80
} DSMOTIONREC;

// +72 .. +80 the item's source.
typedef struct tagDSSOURCEREC {
    int nFrame;               // +0
    int nFrames;              // +4
    int nFieldOrder;          // +8
    int nField;               // +12 1, 2
    int nItem;                // +16
    DSFRAMEFORMAT* pFormat;   // +20
    int nWantMask;            // +24 (open)
    int nVisibleRect;         // +28 (open) switch 0x800
    BITMAPINFOHEADER* pFrame; // +32 answered
    BYTE* pMask;              // +36 answered 8-bit mask or 0
    int nOneField;            // +40 answered: the frame is one field
    int nHasRect;             // +44 answered: x..cy hold the visible rectangle
    int x, y, cx, cy;         // +48 .. +60
    int nDirect;              // +64 1 for a direct-transfer read
    int nDirect68;            // +68 the direct target's +24
    int nDirect72;            // +72 the direct target's +20
    int nPass;                // +76 the caller's pass-through value
    int nPassAnswer;          // +80 answered
    int nNoRemember;          // +84 answered: do not remember this frame
} DSSOURCEREC;

// +120 speed and direction.
typedef struct tagDSSPEEDREC {
    int nItem;       // +0
    int nTime;       // +4 clip time
    int nAnswer;     // +8 the clip time to show
    int nInterlaced; // +12 1 when source and output are interlaced
} DSSPEEDREC;

// +124 frame mapping.
typedef struct tagDSMAPREC {
    int nItem;   // +0
    int nFrame;  // +4
    int nAnswer; // +8
} DSMAPREC;

// ---- miscellaneous data ---------------------------------------------------------
#define DSMISC_DIRECTTARGET 1
#define DSMISC_DIRECTALLOW 2
#define DSMISC_CACHE 3
#define DSMISC_COMPRESS 5
#define DSMISC_6 6
#define DSMISC_PLUGIN 7

// Id 1 (108 bytes): the direct-transfer target.
typedef struct tagDSDIRECTTARGET {
    DWORD dwSize;        // +0
    int nFormatId;       // +4
    DWORD dwCompression; // +8
    DWORD dwHandler;     // +12
    DWORD dwSettings;    // +16 0: none
    int nValue20;        // +20
    int nValue24;        // +24
    DWORD dwReserved[20];
} DSDIRECTTARGET;
static_assert(sizeof(DSDIRECTTARGET) == 108, "DSDIRECTTARGET is 108 bytes");

// Id 2 (116 bytes): what a direct transfer may ignore.
typedef struct tagDSDIRECTALLOW {
    DWORD dwSize;
    int nAnyCompression; // +4
    int nAnyHandler;     // +8
    int nAnySize;        // +12 (and no resampling)
    int nAnyFieldOrder;  // +16
    int nAnyBitCount;    // +20 (and no final conversion)
    int nCorrection;     // +24 colour correction allowed
    int nFilter;         // +28 filter allowed
    DWORD dwReserved[21];
} DSDIRECTALLOW;
static_assert(sizeof(DSDIRECTALLOW) == 116, "DSDIRECTALLOW is 116 bytes");

// Id 3: the request's cache.
typedef struct tagDSCACHEDESC {
    DWORD dwSize;
    void* hCache; // +4
    int nType;    // +8
} DSCACHEDESC;

// Id 5 (96 bytes): direct compression.
typedef struct tagDSCOMPRESS {
    DWORD dwSize;
    int nFormat;           // +4 video format (library index)
    const void* pSettings; // +8 its settings block
    int nMonitor;          // +12 non-zero: show on the external monitor
    DWORD dwReserved[19];
} DSCOMPRESS;

// ---- saves and reuse --------------------------------------------------------------
typedef struct tagDSSAVEVIDEO {
    DWORD dwSize; // +0
    DWORD dwReserved4;
    int nProject; // +8
    DWORD dwReserved12;
    int nStart;      // +16 the range of a preview render
    int nEnd;        // +20
    int nFieldOrder; // +24
    SAVEDATA* pSave; // +28 the save information
    DWORD dwMode;    // +32 0x0A000000 for a preview render
    DWORD dwZero36;  // +36
    DWORD dwOne40;   // +40
    void* hWnd;      // +44 the preview window of a preview render
    DWORD dwHost48;  // +48 a host value stored in keys and queries
    DWORD dwReserved52[13];
    void* pRenderHandle; // +104 the render handle of host operation 9
    DWORD dwReserved108[15];
    DWORD dwOne168; // +168
    DWORD dwReserved172[3];
    DWORD dwAudioSamples; // +184 the sound's samples of the whole preview render
    DWORD dwReserved188;
    DWORD dwZero192; // +192
    DWORD dwOne196;  // +196
    DWORD dwReserved200[12];
} DSSAVEVIDEO;
static_assert(offsetof(DSSAVEVIDEO, nProject) == 8 && offsetof(DSSAVEVIDEO, nFieldOrder) == 24,
              "DSSAVEVIDEO layout up to its pointer");

// zrGetReuseFile's answer.
typedef struct tagDIRECT_TRANSFER_INFO {
    int nFirst;       // +0 first frame or sample that can be copied, -1 none
    int nEnd;         // +4 end (exclusive), -1 none
    char szFile[260]; // +8
    int nIdentical;   // +268 1 when the settings compare identical
} DIRECT_TRANSFER_INFO;
static_assert(sizeof(DIRECT_TRANSFER_INFO) == 272 && offsetof(DIRECT_TRANSFER_INFO, nIdentical) == 268,
              "DIRECT_TRANSFER_INFO layout");

typedef struct tagDSCACHEINFO {
    DWORD dwSize;
} DSCACHEINFO;

// The material identity query of the plug-in manager (116 bytes).
typedef struct tagDSQUERYPPID {
    DWORD dwSize;      // +0 116
    int nProject;      // +4 the project, or the item of a clip request
    DWORD dwSelection; // +8
    int nRate;         // +12 frame rate (files) or frame duration in us (requests)
    int nClip;         // +16 0 timeline, 1 clip
    int nKind;         // +20 1 video, 0 audio
    WORD wWidth;       // +24
    WORD wHeight;      // +26
    int nBitCount;     // +28
    int nValue;        // +32 DSSAVEVIDEO +48 or the resampling quality
    DWORD dwReserved[20];
} DSQUERYPPID;
static_assert(sizeof(DSQUERYPPID) == 116 && offsetof(DSQUERYPPID, nValue) == 32, "DSQUERYPPID layout");

// The key of reuse type 1 (68 bytes). +32 holds the cache entry's own
// settings copy as a handle of the engine (0 in packed data).
typedef struct tagReuseKey {
    int nKind;           // +0 1 video, 0 audio
    int nStored;         // +4 1
    int nZero8;          // +8
    int nIdentity;       // +12 -1 none
    int nZero16[2];      // +16
    int nFormatId;       // +24
    DWORD dwCompression; // +28
    DWORD dwSettings;    // +32
    WORD wWidth;         // +36
    WORD wHeight;        // +38
    WORD wBitCount;      // +40
    WORD wReserved42;
    int nFrameUs;    // +44
    int nFieldOrder; // +48
    DWORD dwHost;    // +52
    WORD wAudio[3];  // +56 .. +60
    WORD wReserved62;
    int nPosition; // +64 packed data only
} ReuseKey;
static_assert(sizeof(ReuseKey) == 68 && offsetof(ReuseKey, dwSettings) == 32 &&
                  offsetof(ReuseKey, nFrameUs) == 44 && offsetof(ReuseKey, wAudio) == 56 &&
                  offsetof(ReuseKey, nPosition) == 64,
              "ReuseKey is 68 bytes");

// What a reuse key stores (296 bytes).
typedef struct tagReuseFileItem {
    char szFile[260]; // +0
    int nS;           // +260 offset in the material where the copy starts
    int nE;           // +264 where it ends
    int nF;           // +268 offset in the file where S lies
    int nReserved272;
    DWORD dwFileSize; // +276
    FILETIME ftWrite; // +280
    WORD wValue288;   // +288
    WORD wReserved290;
    DWORD dwValue292; // +292
} ReuseFileItem;
static_assert(sizeof(ReuseFileItem) == 296 && offsetof(ReuseFileItem, dwFileSize) == 276 &&
                  offsetof(ReuseFileItem, ftWrite) == 280 && offsetof(ReuseFileItem, dwValue292) == 292,
              "ReuseFileItem is 296 bytes");

// The key of a request's own cache type: frames kept in the render cache.
typedef struct tagFrameKey {
    int nOne;      // +0 1
    int nStored;   // +4 1 stored, 0 looked up
    int nClip;     // +8 0 timeline, 1 clip
    int nIdentity; // +12
    int nZero16;
    int nOffset; // +20
    int nZero24[3];
    WORD wWidth;    // +36
    WORD wHeight;   // +38
    WORD wBitCount; // +40
    WORD wReserved42;
    int nFrameUs;    // +44
    int nFieldOrder; // +48
    int nZero52[4];
} FrameKey;
static_assert(sizeof(FrameKey) == 68 && offsetof(FrameKey, nOffset) == 20 &&
                  offsetof(FrameKey, nFieldOrder) == 48,
              "FrameKey is 68 bytes");

// One entry of the packed reuse block (404 bytes).
constexpr int kReuseEntryBytes = 404;
