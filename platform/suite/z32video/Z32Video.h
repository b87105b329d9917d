#pragma once
// The video file library: every program of the suite opens, reads, plays
// and writes movies and sound through it. It reads and writes AVI movies,
// wave files and MPEG audio (read) itself, and forwards other formats to
// the video I/O plug-ins in "vio_plug" beside it (VioPlugin.h).
//
// Formats are numbered from 0 in the order: AVI, WAV, MPEG audio, then the
// plug-ins' formats by file name. Results of 1 or more are success; 0 or
// below failure, with the reason in the suite's error record (module 17000
// for the library's own errors: 1001 memory, 3200 bad argument, 4004 cannot
// open, 4005 not a file of a known format, 4008 cannot create, 4020 damaged
// or short, 4029 a plug-in or an entry missing, 4030 not supported by the
// format, 4031 the compressor named is missing or failed, 5200 cancelled).
// Paths are native; a Windows path read from a stored file is mapped by the
// kernel layer first.

#include "platform/suite/z32video/VioRecords.h"
#include "platform/user/CommonDialogs.h"

// ---- library and formats ----------------------------------------------------
// Loads the plug-ins once per process (further calls count); above 0 ready.
KN_EXTERN_C int zVideoInit();
KN_EXTERN_C void zVideoExit();
KN_EXTERN_C int zVideoGetFileFmtNum();
// The record of format nFormat (0-based).
KN_EXTERN_C int zVideoGetFormatInfo(int nFormat, LPVIOFORMATINFO info);
// The index of the first format with the identifier (VIO_ID_*), -1 when
// none has it. The first argument is reserved (0).
KN_EXTERN_C int zVideoGetFormatIndex(int nReserved, DWORD dwFormatId);

// ---- files -------------------------------------------------------------------
KN_EXTERN_C int zVideoGetFileInfo(LPVIOFILEINFO info);
// Releases what the library and the format attached (also readers begun
// without a handle). Above 0, 0 when nothing was attached.
KN_EXTERN_C int zVideoFreeFileInfo(LPVIOFILEINFO info);
// Texts and records about a file (VIO_MISC_*): with a null buffer the size
// needed (misc data 111: the cue count); else the buffer is filled, at most
// size bytes, and the size used is returned. 0 when the file has none.
// Items 121 and 122 take the first entry and the count in the buffer's
// first two dwords and return 8 + 16 bytes per entry after them.
KN_EXTERN_C int zVideoGetMiscData(LPVIOFILEINFO info, int nItem, void* buffer, int size);
// The file's preview picture as a locked movable block that the caller
// frees (GlobalHandle, GlobalUnlock, GlobalFree); 0 when it has none.
KN_EXTERN_C int zVideoGetPreview(LPVIOFILEINFO info, LPBITMAPINFOHEADER* bitmap);
// For formats whose files name others: 1 all there, 2 relinked (the path
// in the record changed), 0 otherwise. Other formats: 1.
KN_EXTERN_C int zVideoCheckAndLink(HWND owner, LPVIOFILEINFO info, int nOfferRelink);
// Copies (1) or moves (2) the files an image sequence names into its folder.
KN_EXTERN_C int zVideoPackage(int nReserved, LPCSTR path, int nMode);
// Capabilities of the external monitor device: above 0 when it has the
// capability (2 takes compressed frames of the codec the query's settings
// name, 4 uncompressed frames, 8 frames from files). The query record
// carries the format at dwFormat, the frame size and depth at wWidth,
// wHeight and wBitCount, and the format's settings block at pPrivate (AVI
// settings name the codec in their first dword). No device exists: without
// the test monitor every capability answers 0.
KN_EXTERN_C int zVideoQueryCodecInfo(LPVIOFILEINFO query, int a, int b, int c, int nCapability);
// A dialog with what the library knows of a file.
KN_EXTERN_C int zVideoShowFileInfo(HWND owner, LPVIOFILEINFO info);

// ---- reading -----------------------------------------------------------------
// pnFlags: 1 colour frames (also when null), 2 masks; a format may clear
// what it cannot give. With a null reader the library keeps the reader
// with the record; zVideoReadVideo and zVideoReadVideoEnd then take null.
KN_EXTERN_C int zVideoReadVideoBegin(LPVIOFILEINFO info, int* pnFlags, void** reader, int nReserved);
// Frame n (0-based) as a packed bitmap owned by the library until the next
// read or the end; the mask (8 bits, 255 opaque) when asked for.
KN_EXTERN_C int zVideoReadVideo(LPVIOFILEINFO info, int nFrame, LPBITMAPINFOHEADER* colour,
                                LPBITMAPINFOHEADER* mask, void* reader);
// Frame n as stored: the stream's header (biCompression its code,
// biSizeImage the bytes) followed by the bytes; *pnKey 1 for a key frame.
// Formats without compressed frames give the decoded frame (always key).
// nValue is accepted for hosts that pass one and changes nothing.
KN_EXTERN_C int zVideoReadCompVideo(LPVIOFILEINFO info, int nFrame, LPBITMAPINFOHEADER* frame, int* pnKey,
                                    int nValue, void* reader);
KN_EXTERN_C int zVideoReadVideoEnd(LPVIOFILEINFO info, void* reader);
// Audio is read as PCM of the record's channels, bits and rate.
KN_EXTERN_C int zVideoReadAudioBegin(LPVIOFILEINFO info, void** reader);
// nCount sample frames from nFirst; *data is owned by the reader until its
// next read. Past the end the frames are silence.
KN_EXTERN_C int zVideoReadAudio(LPVIOFILEINFO info, int nFirst, int nCount, void** data, void* reader);
KN_EXTERN_C int zVideoReadAudioEnd(LPVIOFILEINFO info, void* reader);

// ---- saving ------------------------------------------------------------------
// Attaches the save options of the format at dwFormat (the first format
// that saves when it names none), releasing a block of another format.
KN_EXTERN_C int zVideoGetSaveFileInfo(LPVIOSAVEINFO info);
// Releases the format's block and the text and preview blocks at 336, 340
// and 344.
KN_EXTERN_C int zVideoFreeSaveFileInfo(LPVIOSAVEINFO info);
// Copies what a file is (video, audio, size, depth, rate, frames, codes)
// into a save record; the format index stays.
KN_EXTERN_C int zVideoSetV2S(const VIOFILEINFO* file, LPVIOSAVEINFO info);
// The packed form of a save record, to keep it (little-endian):
//   0  "ZVSD", 4 version 1, 8 total size, 12 the format's identifier,
//   16 444: then the record's fields at their places in the suite's 444-byte
//   layout (pointers written as zero), then a dword n and the format's own
//   packed block of n bytes.
// With a null target *size receives the size needed.
KN_EXTERN_C int zVideoPackSaveData(LPVIOSAVEINFO info, void* target, int* size);
// Fills a zeroed record from nSize packed bytes and attaches the format's
// block; the format index is found again by identifier.
KN_EXTERN_C int zVideoUnPackSaveData(LPVIOSAVEINFO info, const void* source, int nSize);
// The codec settings of a save record: 12 bytes (the format's identifier,
// the size of the format's part, 0), then the format's part. With a null
// buffer *size receives the size.
KN_EXTERN_C int zVideoSetSettingsBufFromSaveData(LPVIOSAVEINFO info, void* buffer, int* size);
// Two settings blocks: 1 identical, 4 compatible, 2 different.
KN_EXTERN_C int zVideoCompareVioSettings(const void* a, const void* b);
KN_EXTERN_C int zVideoSaveVideo(HWND owner, LPVIOSAVEINFO info, VIOSAVEPROC proc);
KN_EXTERN_C int zVideoSaveAudio(HWND owner, LPVIOSAVEINFO info, VIOSAVEPROC proc);

// ---- dialogs -----------------------------------------------------------------
// The file dialogs run modal over the installed formats: the open dialog
// lists the formats that read, the save dialog those that save (only the
// ones that hold audio for a host without video). Below the standard
// controls each shows the library's panel, or the host's own template
// (hInstance and lpTemplate); the host's hook (pfnHook) is that panel's
// dialog procedure and hands the messages it does not take to
// zVideoFileOpenHookProc or zVideoFileSaveHookProc.
//
// The host's callback answers the dialogs' requests; inout is the request's
// value in and its answer out.
typedef int(CALLBACK* ZVDLGCALLBACK)(HWND dialog, void* record, int nRequest, INT_PTR* inout);
#define ZVDLG_PREVIEW 1     // save: a picture of output frame *inout: 1 and a packed bitmap in *inout (the host's)
#define ZVDLG_PICTURE 3     // save: Picture...: 1 and a packed bitmap in *inout, 0 none, -1 keep the old one
#define ZVDLG_SETTINGS 5    // save: the format or its options changed
#define ZVDLG_BEGIN 9       // save: the dialog opens
#define ZVDLG_END 10        // save: the dialog closes
#define ZVDLG_OPENHELP 51   // open and relink: the Help button
#define ZVDLG_SAVEHELP 52   // save: the Help button
#define ZVDLG_OPTIONHELP 62 // help of the save options
#define ZVDLG_LIBRARY 66    // save: Library... (the host fills pLibraryFolder)
typedef struct tagZVFILEDLG {
    DWORD dwKind;         // the host's own number (5 by custom), recorded only
    DWORD dwFlags;        // the host's flags, recorded only
    LPCSTR pszInitialDir; // or null: the current folder
    DWORD dwReserved12;
    LPCSTR pszTitle;       // or null: "Open", "Save As", "Relink File"
    HINSTANCE hInstance;   // module of the host's panel template
    LPCSTR lpTemplate;     // the host's panel template, or null for the library's panel
    void* pRecord;         // VIOFILEINFO (open, relink; may be null) or VIOSAVEINFO (save)
    LPOFNHOOKPROC pfnHook; // the host's hook of the panel
    ZVDLGCALLBACK pfnCallback;
    int nFormat;         // in: the format shown first (-1 all); out: the format of the file chosen
    DWORD dwMultiSelect; // open: 1 lets several files be chosen
    DWORD nFiles;        // out: files chosen
    LPCSTR pszFiles;     // out (open): one full path; with several, each entry '"' and a full
                         // path, every entry ending with a zero and one more zero after the last;
                         // the library's text, kept until the next dialog of the thread
    DWORD dwReserved56[2];
    DWORD dwOfnFlags; // OFN_OVERWRITEPROMPT, OFN_NOCHANGEDIR, OFN_SHOWHELP are taken from here
    DWORD dwReserved68[6];
} ZVFILEDLG, *LPZVFILEDLG;
// The dialogs tell the panel's procedure of the selection as WM_COMMAND with
// this id: ZVDLG_SELECTED with the selection's VIOFILEINFO in lParam (its
// dwFileKind is ZVDLG_UNREADABLE for a file no format reads), ZVDLG_CLEARED,
// and ZVDLG_NAMEOK when a name is chosen (open: the record in lParam; save:
// the path). A procedure refuses the name by setting its DWLP_MSGRESULT to 1
// and answering 1; the dialog stays open.
#define ZVDLG_NOTIFY_ID 34182
#define ZVDLG_SELECTED 0x1113
#define ZVDLG_CLEARED 0x1114
#define ZVDLG_NAMEOK 0x1115
#define ZVDLG_UNREADABLE 0x80000000u
// 1 when the user chose; 0 cancelled or the dialog could not run (no
// format: error 4029). Open: the first file's information is read into
// pRecord when one is given (the caller frees it with zVideoFreeFileInfo).
// Save: the record holds the path, the format chosen (dwFormat, nFormat)
// with its save block, and the panel's texts and picture.
KN_EXTERN_C int zVideoGetOpenFileName(HWND owner, LPZVFILEDLG request);
KN_EXTERN_C int zVideoGetOpenFileNameA(HWND owner, LPZVFILEDLG request);
KN_EXTERN_C int zVideoGetSaveFileName(HWND owner, LPZVFILEDLG request);
KN_EXTERN_C int zVideoGetSaveFileNameA(HWND owner, LPZVFILEDLG request);
// One file of any readable format for a file that moved; its information
// is read into pRecord.
KN_EXTERN_C int zVideoGetRelinkFileName(HWND owner, LPZVFILEDLG request);
KN_EXTERN_C UINT_PTR CALLBACK zVideoFileOpenHookProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
KN_EXTERN_C UINT_PTR CALLBACK zVideoFileSaveHookProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
// The output a preview plays at: frame rate, size and sound of a save
// record, each -1 (all bits one) for "as the source". 1 on OK, 0 cancelled.
KN_EXTERN_C int zVideoShowPreviewOption(HWND owner, LPVIOSAVEINFO info);

// ---- playing -----------------------------------------------------------------
// Actions of zVideoPlayAction.
#define ZVPLAY_RANGE 1 // play frames a to b, starting at c
#define ZVPLAY_STOP 2
#define ZVPLAY_PAUSE 3
#define ZVPLAY_SHOW 4     // show frame a
#define ZVPLAY_POSITION 5 // the current frame into the int a points to
#define ZVPLAY_REPAINT 6
#define ZVPLAY_TRACKS 7     // a: video on, b: audio on
#define ZVPLAY_SPEED 9      // a: thousandths of normal speed
#define ZVPLAY_DIRECTION 10 // a: 1 backwards
#define ZVPLAY_STEP 11      // a frames, forward when b is 1
#define ZVPLAY_LOOP 12      // a: 1 loop
// When a play reaches its end, the notify window gets WM_COMMAND with this
// notification code in the high word of wParam.
#define ZVPLAY_ENDNOTICE 0x1314
KN_EXTERN_C int zVideoPlayBegin(LPVIOFILEINFO info, HWND video, HWND notify, void** player);
KN_EXTERN_C int zVideoPlayAction(LPVIOFILEINFO info, int nAction, INT_PTR a, INT_PTR b, INT_PTR c,
                                 void* player);
KN_EXTERN_C int zVideoPlayEnd(LPVIOFILEINFO info, void* player);

// ---- direct compression and external monitors ---------------------------------
// Compresses frames with the codec a settings block names (AVI settings):
// frame is the uncompressed format; each call hands out the compressed frame
// (header, biSizeImage bytes) owned by the handle.
KN_EXTERN_C int zVideoDirectCompressVideoBegin(int nFormat, const void* settings, LPBITMAPINFOHEADER frame,
                                               void** handle);
KN_EXTERN_C int zVideoDirectCompressVideo(int nFormat, LPBITMAPINFOHEADER frame,
                                          LPBITMAPINFOHEADER* compressed, void* handle);
KN_EXTERN_C int zVideoDirectCompressVideoEnd(int nFormat, void* handle);
// External monitors: without a device (there is none here) these fail with
// error 4029; the test monitor takes what they are given.
KN_EXTERN_C int zVideoDrawToExternalMonitorBegin(int nDevice, const void* settings, LPBITMAPINFOHEADER frame,
                                                 HWND window, int nMode, void** handle);
KN_EXTERN_C int zVideoDrawToExternalMonitor(int nDevice, LPBITMAPINFOHEADER frame, void* handle);
KN_EXTERN_C int zVideoDrawToExternalMonitorEnd(int nDevice, void* handle);
KN_EXTERN_C int zVideoFileDrawToExternalMonitor(int nDevice, LPCSTR path, int nFrame, void* handle);

// A simulated external monitor for tests: installed (nInstall 1) it takes
// compressed frames of one code (dwCompression, capability 2), uncompressed
// frames (4) and frames from files (8), and records what it is given;
// nInstall 0 removes it.
typedef struct tagZVTESTMONITOR {
    int queries;           // zVideoQueryCodecInfo calls
    int begins;            // outputs begun
    int frames;            // frames drawn
    int ends;              // outputs ended
    int fileFrames;        // frames drawn from files
    DWORD lastCompression; // biCompression of the last frame drawn
    DWORD lastBytes;       // its biSizeImage
} ZVTESTMONITOR;
KN_EXTERN_C void zVideoSetTestMonitor(DWORD dwCompression, int nInstall);
// What the installed monitor was given; 0 when none is installed.
KN_EXTERN_C int zVideoGetTestMonitor(ZVTESTMONITOR* log);
