#pragma once
// The capture manager: loads the capture plug-ins of the folder
// "capture_plug" beside itself, starts one of them in a host window of its
// own and carries its callers' requests out through the plug-in's entry
// point. Results are nonzero for success. A failing call records the
// plug-in's error code and text in the suite's error record
// (c32GetDLLErrorInfo). The records are those of the plug-in interface.
//
// Settings: the chosen plug-in (its file name) and the last connected
// driver live in the INI file given to zvcCaptureInit, section
// "CAPTURE_MANAGER", keys "PlugIn" and "Driver".

#include <cstddef>

#include "capture/plugins/capif/CapPlugin.h"
#include "platform/base/Export.h"

// Module number of the capture manager in the suite's error record.
constexpr int C32MOD_CAPMGR = 16250;
// Message codes the manager records itself (a plug-in's failure records
// the plug-in's own code).
constexpr int CAPMGR_ERR_PLUGIN = 4029;       // a file of the plug-in folder is no capture plug-in
constexpr int CAPMGR_ERR_NOPLUGIN = 4030;     // no plug-in, or not the one asked for
constexpr int CAPMGR_ERR_NOTSTARTED = 4031;   // zvcCaptureInit has not succeeded
constexpr int CAPMGR_ERR_MANUALFILE = 4032;   // the manual capture file cannot be written
constexpr int CAPMGR_ERR_PALETTEFILE = 4033;  // a palette file cannot be read or written

// Argument of zvcCaptureInit. The caller zeroes it.
typedef struct tagCAPMGRINITREC {
    HWND hwndParent;           // the host window is created as its child
    DWORD dwStyle;             // style of the host window
    HWND hwndCapture;          // out: the host window, parent of the plug-in's capture window
    CAPSTATUSPROC lpfnStatus;  // kinds 1 to 6; may be null
    char szPlugin[288];        // plug-in file name; empty: the saved choice
} CAPMGRINITREC, *LPCAPMGRINITREC;

KN_EXTERN_C int zvcCaptureInit(const char* iniName, CAPMGRINITREC* rec);
KN_EXTERN_C int zvcCaptureUninit();
KN_EXTERN_C int zvcGetTotalNumOfDrivers();
KN_EXTERN_C int zvcGetPluginNum();
KN_EXTERN_C int zvcGetDriverInfo(CAPDRVDESC* desc);
// index -1 connects the remembered driver; a successful connect is remembered.
KN_EXTERN_C int zvcConnectDriver(int index);
KN_EXTERN_C int zvcDisconnectDriver();
// The connected driver, -1 when none.
KN_EXTERN_C int zvcGetCurrentDriverOrder();
// The plug-in's display name into a 128-character buffer.
KN_EXTERN_C int zvcGetCurrentPluginName(char* name);
KN_EXTERN_C int zvcIsVFWPlugin();
// The capture file extension without a dot, into a 40-character buffer.
KN_EXTERN_C int zvcGetExtensionName(char* extension);
KN_EXTERN_C DWORD zvcGetCapability();
// A copy of the video format that the manager owns until the next call;
// a format of 8 bits or fewer has its colour table behind the header.
KN_EXTERN_C int zvcGetVideoFormat(BITMAPINFOHEADER** header);
KN_EXTERN_C int zvcSetAudioFormat(const WAVEFORMATEX* format);
KN_EXTERN_C int zvcSetMode(int mode);
KN_EXTERN_C int zvcSetPreviewRate(DWORD microSecPerFrame);
KN_EXTERN_C int zvcGetCurrentVideoState(int reserved, CAPSTATREC* status);
KN_EXTERN_C int zvcCaptureVideo(CAPFILEREQ* request);
// Manual capture: frames grabbed one at a time into an uncompressed AVI.
KN_EXTERN_C int zvcCaptureVideoManualBegin(const char* file);
KN_EXTERN_C int zvcCaptureVideoManual();
KN_EXTERN_C int zvcCaptureVideoManualEnd();
// A packed device-independent bitmap of the current frame, owned by the
// plug-in until the next grab; freeze nonzero stops the preview after it.
KN_EXTERN_C int zvcCaptureImage(void** dib, int freeze);
// Palettes of a palette-capable driver: RIFF "PAL " files, the clipboard,
// and the histogram of manual palette creation (nonzero: add the current
// frame; 0: build the palette).
KN_EXTERN_C int zvcOpenPalette(const char* path);
KN_EXTERN_C int zvcSavePalette(const char* path);
KN_EXTERN_C int zvcCopyPalette();
KN_EXTERN_C int zvcPastePalette();
KN_EXTERN_C int zvcManualCreatePalette(int addFrame);
// The plug-in's dialogs, modal.
KN_EXTERN_C int zvcShowDlgVideoFormat();
KN_EXTERN_C int zvcShowDlgVideoSource();
KN_EXTERN_C int zvcShowDlgVideoDisplay();
KN_EXTERN_C int zvcShowDlgVideoCompress();
KN_EXTERN_C int zvcShowDlgProperty();
// The list of plug-ins by name; another choice restarts the manager with it
// in the same host window.
KN_EXTERN_C int zvcShowDlgSwitchPlugin();
// *arrived: 1 a device arrived, 0 one went away.
KN_EXTERN_C int zvcDeviceChange(int* arrived);

// Control ids of the plug-in list dialog "CAPMGR_SWITCH".
#define IDC_CAPMGR_PLUGINS 101
