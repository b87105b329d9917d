#pragma once
// The monitor of Create Video File: while a file is written, one window
// shows each frame delivered (reduced to about 320 x 200) with its time
// code, and one below it the times and the disk use.

#include <functional>
#include <string>
#include <vector>

#include "platform/gdi/DrawDib.h"
#include "platform/mfc/Geometry.h"
#include "platform/suite/z32video/Z32Video.h"

class CVideoSaveMonitor {
public:
    // The program's one monitor.
    static CVideoSaveMonitor& Instance();

    // Shows the two windows for the record's output size, frames and rate;
    // nothing when they are shown already. 1, or 0 with error 1001 (module
    // 16450) when a window cannot be made.
    int fnStart(LPVIOSAVEINFO info);
    // Shows a delivered frame (the frame's number for its time code) and the
    // statistics after it. 1, 0 when the monitor is not shown.
    int fnShowFrame(LPVIOSAVEINFO info, int nFrame, const BITMAPINFOHEADER* image);
    // Destroys both windows. 1.
    int fnStop();

    HWND fnPreviewWindow() const { return m_hPreview; }
    HWND fnStatsWindow() const { return m_hStats; }
    int fnReduction() const { return m_nReduction; }
    CSize fnDisplaySize() const { return m_display; }

    // The display size of a frame: its own when neither width / 320 nor
    // height / 200 exceeds 1, else both divided by r = round(max of the
    // two), which *pnReduction receives (1 when not reduced).
    static CSize DisplaySize(int nWidth, int nHeight, int* pnReduction);
    // The free bytes of the disk that holds a path; tests replace it.
    static std::function<ULONGLONG(const char* path)>& FreeSpace();

private:
    CVideoSaveMonitor() = default;
    static INT_PTR CALLBACK PreviewProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
    static INT_PTR CALLBACK StatsProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
    void Paint(HWND hwnd);
    void Place();
    void ShowStatistics(LPVIOSAVEINFO info);

    HWND m_hPreview = nullptr;
    HWND m_hStats = nullptr;
    HDRAWDIB m_hDrawDib = nullptr;
    DWORD m_dwStart = 0;
    int m_nReduction = 1;
    CSize m_display;
    double m_dRate = 25.0;
    int m_nToWrite = 0;
    int m_nShown = 0;
    bool m_bDiskShort = false;
    std::string m_path;
    // The last frame shown, as a packed bitmap.
    std::vector<BYTE> m_frame;
};
