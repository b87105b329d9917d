#pragma once
// The calibration library's state: one per process.

#include "colour/videotune/Calibrate.h"

// Dialog and control identifiers.
enum {
    IDC_VT_SCOPE = 100,
    IDC_VT_WAVE = 101,
    IDC_VT_THUMB = 102,
    IDC_VT_GETIMAGE = 103,
    IDC_VT_LINE = 104,
    IDC_VT_LINESPIN = 105,
    IDC_VT_VIEW = 106,
    IDC_VT_HELP = 107,
    IDC_VT_PREVIEW = 108,
    IDC_VT_MOVER = 109,
    IDC_VT_TIME = 110,
    IDC_VT_START = 111,
    IDC_VT_PERIODIC = 112,
    IDC_VT_INTERVAL = 113,
    IDC_VT_HUEBAR = 150,
    IDC_VT_HUE = 151,
    IDC_VT_HUESPIN = 152,
    IDC_VT_SATBAR = 153,
    IDC_VT_SAT = 154,
    IDC_VT_SATSPIN = 155,
    IDC_VT_BRIBAR = 156,
    IDC_VT_BRI = 157,
    IDC_VT_BRISPIN = 158,
    IDC_VT_CONBAR = 159,
    IDC_VT_CON = 160,
    IDC_VT_CONSPIN = 161,
    IDS_VT_VIEW_FIRST = 500,
    IDS_VT_STOP = 504,
    IDS_VT_START = 505,
    VT_TIMER = 10,
};

struct VtState {
    CALIBRATEGRABPROC proc = nullptr;
    int width = 0;
    int lines = 0;
    int mode = 0; // 1 capture, 2 adjustment
    HWND dialog = nullptr;
    bool open = false;
    HGLOBAL frame = nullptr; // the current frame (the adjustment dialog's is locked)
    int line = 0;
    int view = 0;
    int interval = 1;
    bool periodic = false;
    bool running = false;
    RECT scope{}, wave{}, thumb{}, preview{};
    POINT marker{0, 0};
    bool markerSet = false;
    bool dragging = false;
    int frameCount = 0;
    int position = 0;
    bool valueGuard = false;
    CALIBATTR working{};
    HGLOBAL table = nullptr;
    int capacity = 0;
};

VtState& Vt();
HINSTANCE VtModule();

// Frames: the row of the selected line of the current frame (null without
// a usable frame) while locked, and freeing the current frame.
const BYTE* VtLockRow(const BITMAPINFOHEADER** header);
void VtUnlockRow();
void VtFreeFrame();
// Asks the callback for a frame (code 4); TRUE when one came.
BOOL VtGrab();

INT_PTR CALLBACK VtCaptureProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK VtAdjustProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
// Shared by both dialogs.
void VtInitMonitors(HWND dialog);
void VtPaintMonitors(HWND dialog, HDC dc, const BYTE* row);
void VtDrawMarker(HWND dialog, bool erase);
void VtRepaint(HWND dialog, const RECT& area);
void VtEndDrag();
BOOL VtMarkerMouse(HWND dialog, UINT message, LPARAM lParam, bool dividesByLines);
