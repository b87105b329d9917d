#pragma once
// The play-area dialog (365): how many frames around the current one the
// area play shows, at which speed, over which rectangle of the frame and
// whether it is outlined. A reduced picture of the current frame with a
// rectangle tracker follows the four number fields and back.

#include <vector>

#include "paintapp/dialogs/AreaTracker.h"
#include "paintapp/dialogs/FrbDialog.h"

// The reduction of a frame into a control: n, and the shown size.
struct FrbReduction {
    int n = 1;
    int nWidth = 1;
    int nHeight = 1;
};
FrbReduction FrbReduceInto(int nFrameWidth, int nFrameHeight, int nControlWidth, int nControlHeight);

// Messages of the preview window.
#define WM_AREA_SHOWTRACKER 1035 // wParam 1 shown, 0 hidden
#define WM_AREA_SETAREA 1036     // lParam the area in frame pixels; wParam 0 all sides, 1..4 one side
#define WM_AREA_GETAREA 1037     // lParam receives the area in frame pixels

class CAreaPreviewWnd : public CWnd {
public:
    CAreaPreviewWnd() = default;
    // Takes the place of the control, the frame's size and its picture
    // (packed 24-bit rows, red first; empty for none).
    BOOL fnCreate(CWnd* pDialog, HWND hPlace, int nFrameWidth, int nFrameHeight, const std::vector<BYTE>& frame);

    RECT m_rcFrame{0, 0, 0, 0};
    FrbReduction m_reduction;
    RECT m_rcImage{0, 0, 0, 0}; // the shown picture, client coordinates
    std::vector<BYTE> m_image;  // the reduced picture, a bottom-up 24-bit DIB's rows
    CAreaTracker m_tracker;
    int m_bTrackerShown = 1;
    RECT m_rcArea{0, 0, 0, 0}; // frame pixels

    // The tracker's sides from the area in frame pixels (nSide 0 all).
    void fnSetArea(const RECT& area, int nSide);
    // The area in frame pixels from the tracker.
    void fnAreaFromTracker();

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    void fnPaint();
};

class CPlayAreaDlg : public CFrbDialog {
public:
    explicit CPlayAreaDlg(CWnd* pParent = nullptr);

    // In and out.
    int m_nBefore = 0;
    int m_nAfter = 0;
    int m_nSpeed = 2;
    RECT m_rcArea{0, 0, 0, 0};
    int m_bOutline = 0;
    int m_bWholeFrame = 0;
    // In: the frame's size and its picture (packed 24-bit rows, red first).
    int m_nFrameWidth = 0;
    int m_nFrameHeight = 0;
    std::vector<BYTE> m_frame;

    CAreaPreviewWnd m_preview;

protected:
    BOOL OnInitDialog() override;
    void OnOK() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

private:
    void fnWholeFrameState();
    void fnFieldEdited(int nId);
    void fnFieldsFromTracker();
    void fnSetField(int nId, int nMin, int nMax, int nValue);
    int m_bFilling = 0;
};
