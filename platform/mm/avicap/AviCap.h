#pragma once
// The Video for Windows capture window: a child window over one of the
// system's video capture devices (those the DirectShow layer's video input
// category lists, KINOVIA_VIDEO_IN), driven by WM_CAP_* messages. It
// previews the device's frames (scaled to the window, at the preview
// rate), grabs single frames for the frame callback, and runs a streaming
// capture on the calling thread that hands every frame to the video-stream
// callback with the status, yield and capture-control callbacks around
// it; with the setup's fCaptureAudio it records sound from the wave input
// in the window's audio format meanwhile and hands every filled buffer to
// the wave-stream callback. WM_CAP_SEQUENCE also writes the frames, in the
// device's format, and the sound into an AVI file, the capture file.
// Compressed device frames (MJPG, YUY2) are drawn through the
// installed decompressors. The window never has overlay.
//
// Everything runs on the window's thread: the callbacks are called there,
// never from the device's streaming thread.

#include "platform/base/Export.h"
#include "platform/gdi/GdiTypes.h"
#include "platform/mm/MmSystem.h"
#include "platform/mm/Wave.h"
#include "platform/user/User.h"

#define WM_CAP_START WM_USER
#define WM_CAP_GET_CAPSTREAMPTR (WM_CAP_START + 1)
#define WM_CAP_SET_CALLBACK_ERROR (WM_CAP_START + 2)
#define WM_CAP_SET_CALLBACK_STATUS (WM_CAP_START + 3)
#define WM_CAP_SET_CALLBACK_YIELD (WM_CAP_START + 4)
#define WM_CAP_SET_CALLBACK_FRAME (WM_CAP_START + 5)
#define WM_CAP_SET_CALLBACK_VIDEOSTREAM (WM_CAP_START + 6)
#define WM_CAP_SET_CALLBACK_WAVESTREAM (WM_CAP_START + 7)
#define WM_CAP_GET_USER_DATA (WM_CAP_START + 8)
#define WM_CAP_SET_USER_DATA (WM_CAP_START + 9)
#define WM_CAP_DRIVER_CONNECT (WM_CAP_START + 10)
#define WM_CAP_DRIVER_DISCONNECT (WM_CAP_START + 11)
#define WM_CAP_DRIVER_GET_NAME (WM_CAP_START + 12)
#define WM_CAP_DRIVER_GET_VERSION (WM_CAP_START + 13)
#define WM_CAP_DRIVER_GET_CAPS (WM_CAP_START + 14)
#define WM_CAP_FILE_SET_CAPTURE_FILE (WM_CAP_START + 20)
#define WM_CAP_FILE_GET_CAPTURE_FILE (WM_CAP_START + 21)
#define WM_CAP_FILE_ALLOCATE (WM_CAP_START + 22)
#define WM_CAP_SET_AUDIOFORMAT (WM_CAP_START + 35)
#define WM_CAP_GET_AUDIOFORMAT (WM_CAP_START + 36)
#define WM_CAP_DLG_VIDEOFORMAT (WM_CAP_START + 41)
#define WM_CAP_DLG_VIDEOSOURCE (WM_CAP_START + 42)
#define WM_CAP_DLG_VIDEODISPLAY (WM_CAP_START + 43)
#define WM_CAP_GET_VIDEOFORMAT (WM_CAP_START + 44)
#define WM_CAP_SET_VIDEOFORMAT (WM_CAP_START + 45)
#define WM_CAP_SET_PREVIEW (WM_CAP_START + 50)
#define WM_CAP_SET_OVERLAY (WM_CAP_START + 51)
#define WM_CAP_SET_PREVIEWRATE (WM_CAP_START + 52)
#define WM_CAP_SET_SCALE (WM_CAP_START + 53)
#define WM_CAP_GET_STATUS (WM_CAP_START + 54)
#define WM_CAP_GRAB_FRAME (WM_CAP_START + 60)
#define WM_CAP_GRAB_FRAME_NOSTOP (WM_CAP_START + 61)
#define WM_CAP_SEQUENCE (WM_CAP_START + 62)
#define WM_CAP_SEQUENCE_NOFILE (WM_CAP_START + 63)
#define WM_CAP_SET_SEQUENCE_SETUP (WM_CAP_START + 64)
#define WM_CAP_GET_SEQUENCE_SETUP (WM_CAP_START + 65)
#define WM_CAP_STOP (WM_CAP_START + 68)
#define WM_CAP_ABORT (WM_CAP_START + 69)
#define WM_CAP_SINGLE_FRAME_OPEN (WM_CAP_START + 70)
#define WM_CAP_SINGLE_FRAME_CLOSE (WM_CAP_START + 71)
#define WM_CAP_SINGLE_FRAME (WM_CAP_START + 72)
#define WM_CAP_SET_CALLBACK_CAPCONTROL (WM_CAP_START + 85)

// Status ids of the status callback.
#define IDS_CAP_BEGIN 300
#define IDS_CAP_END 301
#define IDS_CAP_STAT_VIDEOCURRENT 510

// Capture-control states.
#define CONTROLCALLBACK_PREROLL 1
#define CONTROLCALLBACK_CAPTURING 2

// Error ids of the error callback.
#define IDS_CAP_NO_FRAME_CAP_ERROR 437
#define IDS_CAP_VIDEO_OPEN_ERROR 418
#define IDS_CAP_DRIVER_ERROR 425
#define IDS_CAP_WAVE_OPEN_ERROR 419
#define IDS_CAP_FILE_OPEN_ERROR 405
#define IDS_CAP_FILE_WRITE_ERROR 406

#define AVSTREAMMASTER_AUDIO 0
#define AVSTREAMMASTER_NONE 1

// Flags of VIDEOHDR.
#define VHDR_DONE 0x00000001
#define VHDR_KEYFRAME 0x00000008

typedef struct videohdr_tag {
    LPBYTE lpData;
    DWORD dwBufferLength;
    DWORD dwBytesUsed;
    DWORD dwTimeCaptured;  // milliseconds since the capture started
    DWORD_PTR dwUser;
    DWORD dwFlags;
    DWORD_PTR dwReserved[4];
} VIDEOHDR, *PVIDEOHDR, *LPVIDEOHDR;

typedef struct tagCapDriverCaps {
    UINT wDeviceIndex;
    BOOL fHasOverlay;
    BOOL fHasDlgVideoSource;
    BOOL fHasDlgVideoFormat;
    BOOL fHasDlgVideoDisplay;
    BOOL fCaptureInitialized;
    BOOL fDriverSuppliesPalettes;
    HANDLE hVideoIn;
    HANDLE hVideoOut;
    HANDLE hVideoExtIn;
    HANDLE hVideoExtOut;
} CAPDRIVERCAPS, *PCAPDRIVERCAPS, *LPCAPDRIVERCAPS;

typedef struct tagCapStatus {
    UINT uiImageWidth;
    UINT uiImageHeight;
    BOOL fLiveWindow;
    BOOL fOverlayWindow;
    BOOL fScale;
    POINT ptScroll;
    BOOL fUsingDefaultPalette;
    BOOL fAudioHardware;
    BOOL fCapFileExists;
    DWORD dwCurrentVideoFrame;
    DWORD dwCurrentVideoFramesDropped;
    DWORD dwCurrentWaveSamples;
    DWORD dwCurrentTimeElapsedMS;
    HPALETTE hPalCurrent;
    BOOL fCapturingNow;
    DWORD dwReturn;
    UINT wNumVideoAllocated;
    UINT wNumAudioAllocated;
} CAPSTATUS, *PCAPSTATUS, *LPCAPSTATUS;

typedef struct tagCAPTUREPARMS {
    DWORD dwRequestMicroSecPerFrame;
    BOOL fMakeUserHitOKToCapture;
    UINT wPercentDropForError;
    BOOL fYield;
    DWORD dwIndexSize;
    UINT wChunkGranularity;
    BOOL fUsingDOSMemory;
    UINT wNumVideoRequested;
    BOOL fCaptureAudio;
    UINT wNumAudioRequested;
    UINT vKeyAbort;
    BOOL fAbortLeftMouse;
    BOOL fAbortRightMouse;
    BOOL fLimitEnabled;
    UINT wTimeLimit;  // seconds
    BOOL fMCIControl;
    BOOL fStepMCIDevice;
    DWORD dwMCIStartTime;
    DWORD dwMCIStopTime;
    BOOL fStepCaptureAt2x;
    UINT wStepCaptureAverageFrames;
    DWORD dwAudioBufferSize;
    BOOL fDisableWriteCache;
    UINT AVStreamMaster;
} CAPTUREPARMS, *PCAPTUREPARMS, *LPCAPTUREPARMS;
static_assert(sizeof(CAPTUREPARMS) == 96, "CAPTUREPARMS is 96 bytes");

typedef LRESULT(CALLBACK* CAPYIELDCALLBACK)(HWND hWnd);
typedef LRESULT(CALLBACK* CAPSTATUSCALLBACK)(HWND hWnd, int nID, LPCSTR lpsz);
typedef LRESULT(CALLBACK* CAPERRORCALLBACK)(HWND hWnd, int nID, LPCSTR lpsz);
typedef LRESULT(CALLBACK* CAPVIDEOCALLBACK)(HWND hWnd, LPVIDEOHDR lpVHdr);
typedef LRESULT(CALLBACK* CAPWAVECALLBACK)(HWND hWnd, LPWAVEHDR lpWHdr);
typedef LRESULT(CALLBACK* CAPCONTROLCALLBACK)(HWND hWnd, int nState);

// A capture window with the style, place and size, child of the parent
// with the id; null when it cannot be made.
KN_EXTERN_C HWND capCreateCaptureWindowA(LPCSTR lpszWindowName, DWORD dwStyle, int x, int y, int nWidth,
                                                  int nHeight, HWND hwndParent, int nID);
// The name and version of capture driver 0 to 9; FALSE past the last.
KN_EXTERN_C BOOL capGetDriverDescriptionA(UINT wDriverIndex, LPSTR lpszName, int cbName, LPSTR lpszVer,
                                                   int cbVer);
// Reports an error through the window's error callback, as the window's
// own failures are: for the libraries that capture through it.
KN_EXTERN_C BOOL capReportError(HWND hwnd, int nID, LPCSTR lpsz);
