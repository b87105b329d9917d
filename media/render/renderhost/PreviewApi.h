#pragma once
// The preview side of the render engine: timeline preview into preview
// files played through the playback modules, the preview cache that
// remembers which file holds which segment (and its packed form kept with
// the host's project), and project registration with the preview-file
// manager.
//
// Every function returns 1 for success and 0 for failure unless said
// otherwise; the reason is in the suite's error record (1001 out of memory,
// 4020 a damaged packed block, 4400 no playback module; modules 19201 the
// cached-frame reader, 19206 timeline preview and the preview cache, 19210
// the entry points themselves).
//
// Records passed by the host are C structs with real pointers; their size
// fields hold sizeof. Records that are stored (PreviewFileRef, the cache
// keys and the packed block) are byte-exact and little-endian.

#include <cstddef>
#include <cstdint>

#include "media/render/renderhost/RenderApi.h"
#include "platform/base/Export.h"
#include "platform/suite/z32video/VioRecords.h"
#include "platform/base/Time.h"
#include "platform/user/UserTypes.h"

// The host's notification procedure: context, code (1 finished, 3 the
// position, value the time now shown), value.
typedef int(CALLBACK* PREVIEWNOTIFYPROC)(void* pContext, int nCode, int nValue);
// The host's render procedure: renders the DSSAVEVIDEO's range into the file
// its SAVEDATA names; exactly 1 on success.
typedef int(CALLBACK* PREVIEWRENDERPROC)(DSSAVEVIDEO* pRequest);

typedef struct tagDSUPINIT {
    DWORD dwSize;              // +0
    RENDERHOSTPROC pfnHost;    // +4 the host procedure of all preview work
    void** pMisc;              // +8 a block whose first field receives the forwarding procedure;
                               //    then handed to the playback modules (miscellaneous data 1)
    const char* pszIniFile;    // +12 the host's INI ("PlayBack")
    const char* pszPreviewDir; // +16 first argument of pfmInit
    const char* pszPrefix;     // +20 preview-file name prefix
    void* hCache;              // +24 the host's render cache
} DSUPINIT;

typedef struct tagDSPREVIEW {
    DWORD dwSize;                  // +0 sizeof(DSPREVIEW)
    HWND hWnd;                     // +4 preview window
    int nInstance;                 // +8 the host's timeline instance
    int nReserved12;               // +12
    int nStart;                    // +16 range start time
    int nEnd;                      // +20 range end time
    int nCurrent;                  // +24 where playback starts
    int nLoop;                     // +28
    int bVideo;                    // +32
    int bAudio;                    // +36
    void* pFullScreen;             // +40 the host's full-screen record or null
    PREVIEWNOTIFYPROC pfnNotify;   // +44
    PREVIEWRENDERPROC pfnRender;   // +48
    SAVEDATA* pSave;               // +52 format of the preview files
    int nProject;                  // +56 project id (zpRegProject)
    int nVideoFormat;              // +60 file format index of video preview files
    int nAudioFormat;              // +64 file format index of audio preview files
    DWORD dwOption;                // +68 option word, part of every cache key
    int nHostValue;                // +72 value of host operation 9
    char szVideoExt[10];           // +76
    char szAudioExt[10];           // +86
    int nValue96;                  // +96 DSQUERYPPID +32 and DSSAVEVIDEO +48
    DWORD dwReserved[20];
} DSPREVIEW;

// What the host keeps for a segment's partial data, and the value of a
// cache entry (20 bytes, byte-exact).
typedef struct tagPreviewFileRef {
    int nFile;        // +0 preview-file index, or a segment-file handle of the binder
    int nKind;        // +4 1 video, 2 audio preview file, 4 video, 8 audio segment file
    DWORD dwFileSize; // +8 bytes when stored
    FILETIME ftWrite; // +12 last-write time when stored
} PreviewFileRef;
static_assert(sizeof(PreviewFileRef) == 20 && offsetof(PreviewFileRef, dwFileSize) == 8 &&
                  offsetof(PreviewFileRef, ftWrite) == 12,
              "PreviewFileRef is 20 bytes");

// The key of a segment preview in the render cache; also a packed record.
typedef struct tagPreviewCacheKey {
    int nId;             // +0 plug-in id, -1 a partial-data record
    int nStart;          // +4
    int nEnd;            // +8
    int nKind;           // +12 1 video, 0 audio
    WORD wWidth;         // +16
    WORD wHeight;        // +18
    WORD wBitCount;      // +20
    WORD wChannels;      // +22
    WORD wBitsPerSample; // +24
    WORD wSampleRate;    // +26 low 16 bits
    DWORD dwOption;      // +28
    int nFormat;         // +32 file format index
    DWORD dwCodec;       // +36 compressor code (video) or format tag (audio)
    int nSettingsSize;   // +40
    DWORD dwSettings;    // +44 the entry's settings block, a handle of the engine (0 when packed)
    int nFile;           // +48
    int nFileKind;       // +52
    int nPosition;       // +56 packed: the segment's position among those of its kind
    int nFrameUs;        // +60 frame duration (video)
    DWORD dwFileSize;    // +64 packed: the file's size at the save (0 in older blocks)
    FILETIME ftWrite;    // +68 packed: its last-write time
    BYTE bZero[60];      // +76
    DWORD dwSerial;      // +136 in memory only: the entry's own number
} PreviewCacheKey;
static_assert(sizeof(PreviewCacheKey) == 140 && offsetof(PreviewCacheKey, wSampleRate) == 26 &&
                  offsetof(PreviewCacheKey, dwSettings) == 44 && offsetof(PreviewCacheKey, nFrameUs) == 60 &&
                  offsetof(PreviewCacheKey, ftWrite) == 68 && offsetof(PreviewCacheKey, dwSerial) == 136,
              "PreviewCacheKey is 140 bytes");

// The render cache's type of segment previews (keys PreviewCacheKey,
// values PreviewFileRef), for hosts that look at what it holds.
#define ZP_CACHE_SEGMENTS 11

// The host's record for zpPack and zpUnpack.
typedef struct tagDSUPPACK {
    DWORD dwSize;              // +0
    int nProject;              // +4 project id (zpUnpack writes the id it restored)
    char szPath[260];          // +8 project path
    int nInstance;             // +268 timeline instance
    DSSAVEVIDEO* pSave;        // +272 the project's output
    DSSAVEVIDEO* pReuseSave;   // +276 the reuse part's
    int nHostValue;            // +280 stored in the block and given back
} DSUPPACK;

// The packed block's header (360 bytes, byte-exact).
typedef struct tagPreviewPackHeader {
    int nHeaderSize;   // +0 360
    int nProject;      // +4
    char szPath[260];  // +8
    int nPreviewBytes; // +268 n
    int nReuseBytes;   // +272 m
    int nZero276;      // +276
    int nHostValue;    // +280
    BYTE bZero[76];    // +284
} PreviewPackHeader;
static_assert(sizeof(PreviewPackHeader) == 360 && offsetof(PreviewPackHeader, nPreviewBytes) == 268 &&
                  offsetof(PreviewPackHeader, nHostValue) == 280,
              "PreviewPackHeader is 360 bytes");

// Host operations of the preview side.
#define DSOP_RENDERHANDLE 9
#define DSOP_FILEFRAME 11
#define DSOP_GETID 13
#define DSOP_SETID 14
#define DSOP_GETINDEX 15
#define DSOP_SETINDEX 16
#define DSOP_ENTRYGONE 17
#define DSOP_GETPARTIAL 20
#define DSOP_SETPARTIAL 21
#define DSOP_GETTRIMSTART 22
#define DSOP_SETTRIMSTART 23
#define DSOP_GETTRIMEND 24
#define DSOP_SETTRIMEND 25
#define DSOP_KEEPSPARTIAL 26
#define DSOP_PACKEDENTRY 27
#define DSOP_PACKBEGIN 28
// Segment handles of operations 13 to 27: (index << 16) | kind (1 video, 0 audio).
#define DSSEGHANDLE(index, kind) ((static_cast<int>(index) << 16) | (kind))

// Operation 2 properties of the preview side.
#define DSPROP_RENDERVIDEO 80
#define DSPROP_RENDERAUDIO 81

// Operation 9 (116 bytes): a render handle (sub-op 1) and its release (2).
typedef struct tagDSQUERYRENDER {
    int nSize;         // +0 116
    int nSubOperation; // +4
    int nReserved8;
    int nHostValue;  // +12 DSPREVIEW +72
    SAVEDATA* pSave; // +16
    int nVideoTotal; // +20 (32-bit layout)
    int nAudioTotal; // +24
    void* pHandle;   // +32 sub-op 2: the handle
    int nReserved[20];
} DSQUERYRENDER;

// Time sub-operations of the preview side.
#define DSTIME_FRAMETIME 5
#define DSTIME_ALONE 6

// The extra fields of a DSSAVEVIDEO that a preview render fills.
#define DSSAVE_PREVIEWMODE 0x0A000000

KN_EXTERN_C int zpInit(const DSUPINIT* pInit);
KN_EXTERN_C int zpUninit();

KN_EXTERN_C int zpRegProject(const char* pszPath, int* pnId, int bTemporary);
KN_EXTERN_C int zpUnregProject(int nId, int bFreeFiles);
KN_EXTERN_C int zpSetActiveProject(int nId);
KN_EXTERN_C int zpRenameProject(int nId, const char* pszPath);
KN_EXTERN_C int zpGetFoldersTemplate(HINSTANCE* phModule, int* pnTemplate, char* pszCaption, DLGPROC* pfnProc);
KN_EXTERN_C int zpSetCallBack(void (*pfnNotify)(int, void*));
KN_EXTERN_C int zpGetPrefixOfPrvFile(char* pszPrefix);
KN_EXTERN_C void zpShowFreePFDialog(HWND hParent);

// Timeline preview. *pnRender non-zero on entry lets the begin render what
// is not cached; on return 1 when something was rendered.
KN_EXTERN_C int zpPreviewBegin(void** ppHandle, DSPREVIEW* pPreview, int* pnRender);
KN_EXTERN_C int zpPreview(void* handle, unsigned long dwUnused);
KN_EXTERN_C int zpPreviewWaitForComplete(void* handle);
KN_EXTERN_C int zpPreviewEnd(void* handle);

// The cached-frame reader.
KN_EXTERN_C int zpGetPreviewBegin(void** ppHandle, int nId, unsigned long dwOption, WORD wWidth, WORD wHeight,
                                  WORD wBitCount, unsigned long dwCodec, int nFormat, SAVEDATA* pSave);
KN_EXTERN_C int zpCheckPreview(void* handle, int nId, unsigned long dwUnused, int* pbValid);
KN_EXTERN_C int zpGetPreview(void* handle, int nId, unsigned long dwTime, BITMAPINFOHEADER** ppFrame,
                             BYTE** ppBits, int bCompressed, unsigned long dwRead, int* pbKey, int bRetry);
KN_EXTERN_C int zpGetPreviewEnd(void* handle);

// Instant preview: a range played at once, frame by frame from the render
// engine through the playback engine, or a plain clip straight from its
// file. Frames are numbers of frameUs-long frames.
typedef struct tagDSINSTANTPREVIEW {
    DWORD dwSize;                // +0 sizeof(DSINSTANTPREVIEW)
    HWND hWnd;                   // +4 the window drawn into
    int nStart;                  // +8 first frame
    int nEnd;                    // +12 end frame (exclusive), not the start
    int nFirst;                  // +16 frame shown first
    int nFrameUs;                // +20 frame duration in microseconds
    int bClip;                   // +24 non-zero: a clip (DSGCV/DSGCA), zero: the timeline (DSGV/DSGA)
    DSGV* pVideo;                // +28 timeline video or null
    DSGCV* pClipVideo;           // +32 clip video or null
    const void* pVideoOption1;   // +36 render option 1 of the video (its +8: the frames' compression)
    const void* pVideoOption2;   // +40 render option 2 of the video
    DSGA* pAudio;                // +44 timeline sound or null
    DSGCA* pClipAudio;           // +48 clip sound or null
    const void* pVideoOption3;   // +52 render option 3 of the video
    const void* pAudioOption3;   // +56 render option 3 of the sound
    int bLoop;                   // +60
    int nNotEveryFrame;          // +64 zero: every frame is shown, however late
    PREVIEWNOTIFYPROC pfnNotify; // +68 code 3 the position (value the time), code 1 finished
} DSINSTANTPREVIEW;

// 1 or 0; a second begin while one runs fails. Equal start and end frames:
// 3200, module 19202.
KN_EXTERN_C int zpInstantPreviewBegin(void** ppHandle, DSINSTANTPREVIEW* pPreview);
KN_EXTERN_C int zpInstantPreview(void* handle);
KN_EXTERN_C int zpInstantPreviewWaitForComplete(void* handle);
KN_EXTERN_C int zpInstantPreviewEnd(void* handle);

// Scrubbing: the frame at a dragged position shown, with a short block of
// sound forwards or backwards. By "UseThread" ([RBX60_Scrub] of rbx.ini in
// the suite's temporary folder, read once when the library is loaded;
// default 1) the work runs on a scrub thread that handles only the newest
// position, or inside zpScrub.
typedef struct tagDSSCRUB {
    DWORD dwSize;              // +0 sizeof(DSSCRUB)
    int bClip;                 // +4 non-zero: a clip (DSGCV/DSGCA), zero: the timeline (DSGV/DSGA)
    HWND hWnd;                 // +8 the window drawn into
    int nBlockFrames;          // +12 frames per sound block; below 1 means 10
    DSGV* pVideo;              // +16
    DSGA* pAudio;              // +20
    DSGCV* pClipVideo;         // +24
    DSGCA* pClipAudio;         // +28
    const void* pVideoOption1; // +32 render option 1 of the video
    void* pVideoOption2;       // +36 render option 2 (its +12 cleared when the monitor takes only compressed frames)
    const void* pVideoOption3; // +40
    const void* pAudioOption3; // +44
    int nDisplayMode;          // +48 of the external monitor
    int nMonitorDevice;        // +52 external monitor device
    DWORD dwMonitorCodec;      // +56 the compressor code the monitor takes
    int nHostValue;            // +60 for host operation 11 (0: never asked)
    int nRate;                 // +64 frames per 1000 s when no video is asked
} DSSCRUB;

// Host operation 11 (104 bytes): the file frame that a time shows as it is.
typedef struct tagDSQUERYFILEFRAME {
    int nSize;         // +0 104
    int nOne;          // +4 1
    int nTime;         // +8
    int nOne12;        // +12 1
    int nHostValue;    // +16 DSSCRUB +60
    void* pAnswer;     // +20 receives a DSFILEFRAME
    int nReserved[19];
} DSQUERYFILEFRAME;
typedef struct tagDSFILEFRAME {
    int nFrame;       // the file's frame
    VIOFILEINFO file; // its +4 the path
} DSFILEFRAME;

KN_EXTERN_C int zpScrubBegin(void** ppHandle, DSSCRUB* pScrub);
// Threaded: the result of the last finished scrub. Both video and sound 0:
// 1 at once.
KN_EXTERN_C int zpScrub(void* handle, unsigned long dwVideoTime, unsigned long dwSoundPosition, int bVideo,
                        int bSound, int bRestart);
KN_EXTERN_C int zpScrubEnd(void* handle);

// Cached files for the final save.
KN_EXTERN_C int zpGetPrevFileBegin(void** ppHandle, DSPREVIEW* pPreview, int nKind);
KN_EXTERN_C int zpGetPrevFile(unsigned long dwTime, DSSAVEVIDEO* pSave, int nKind, DIRECT_TRANSFER_INFO* pInfo,
                              unsigned long dwValue);
KN_EXTERN_C int zpGetPrevFileEnd(void* handle);

KN_EXTERN_C int zpIsInternalFile(const char* pszPath, int* pbInternal);
KN_EXTERN_C int zpFreePartialData(int nProject, PreviewFileRef* pRef);
KN_EXTERN_C int zpCheckPartialData(PreviewFileRef* pRef, int* pbValid, char* pszPath);
KN_EXTERN_C int zpClearPreviewCache(int nInstance, SAVEDATA* pSave, int nValue);
KN_EXTERN_C int zpFreePreviewData(int nProject, int nIndex);

// Packing. zpPack is called with a null buffer for the size, then with a
// buffer of that size. zpUnpackEx checks the block against its length and
// refuses (4020, module 19206) a block that does not fit before anything
// is registered; zpUnpack takes the length the block's header states.
KN_EXTERN_C int zpPack(DSUPPACK* pPack, unsigned long* pdwSize, BYTE* pBuffer);
KN_EXTERN_C int zpUnpack(DSUPPACK* pPack, const BYTE* pBlock, int* pnProject);
KN_EXTERN_C int zpUnpackEx(DSUPPACK* pPack, const BYTE* pBlock, size_t nLength, int* pnProject);
