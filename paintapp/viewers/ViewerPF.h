#pragma once
// Frame viewer controls: a frame display over a slider and four stepping
// buttons that move through a range of frames, asking the subclass for
// each frame. CViewer4b centres its buttons and can be switched off;
// CViewer6b adds a mark in, a mark out and a range bar that shows them.

#include "paintapp/viewers/FrameDisplay.h"
#include "platform/user/UserTypes.h"

// WM_NOTIFY from a viewer (idFrom its id): code 1 mark in set, 2 mark out
// set, 3 moved; the frame after the header.
struct FRBVIEWNOTIFY {
    NMHDR hdr;
    int nFrame;
};

class CViewerPF : public CWnd {
public:
    CViewerPF() = default;
    ~CViewerPF() override;

    // Frame nFrame as a packed DIB in global memory the caller then owns;
    // 0 when there is none.
    virtual int fnFetchFrame(int nFrame, HGLOBAL* phDib) = 0;
    virtual int fnOpenSource() { return 1; }
    virtual int fnCloseSource() { return 1; }
    virtual int fnRangeStart() { return m_nFirst; }
    virtual int fnRangeEnd() { return m_nFirst + m_nCount - 1; }

    // A visible child over the rectangle for frames nFirst .. nFirst +
    // nCount - 1, its children laid out, the source opened and the first
    // frame shown. FALSE when a window cannot be made or the source does
    // not open.
    BOOL fnCreate(CWnd* pParent, UINT nId, const RECT& rc, int nFirst, int nCount);
    int fnGetPos() const;
    // Moves to the frame (held to the range), shows it and tells the parent.
    void fnMoveTo(int nFrame);
    // The display's rectangle for a client size (4:3, 7 pixels in from the
    // sides, 55 pixels left below).
    static RECT fnDisplayRect(int nWidth, int nHeight);

    int m_nFirst = 1;
    int m_nCount = 0;
    CFrameDisplay m_display;
    HWND m_hSlider = nullptr;
    HWND m_hButtons[4] = {};

protected:
    virtual void fnLayout();
    // Tells the parent: WM_NOTIFY with the viewer's id, the code and frame.
    void fnNotify(UINT nCode, int nFrame);
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    void PostNcDestroy() override;

    RECT m_rcSlider{};
};

class CViewer4b : public CViewerPF {
public:
    int m_bSourceEnabled = 1;

protected:
    void fnLayout() override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
};

// The bar under a CViewer6b's slider that shows its marked range.
class CRangeBar : public CWnd {
public:
    // The columns filled in a client of nWidth inside its 2-pixel inset:
    // FALSE when nothing is (a field is 0 or the marks are reversed).
    static BOOL fnMarkedColumns(int nWidth, int nFirst, int nCount, int nIn, int nOut, int* pnLeft,
                                int* pnRight);

    int m_nFirst = 0;
    int m_nCount = 0;
    int m_nIn = 0;
    int m_nOut = 0;

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
};

class CViewer6b : public CViewerPF {
public:
    int fnRangeStart() override { return m_rangeBar.m_nIn; }
    int fnRangeEnd() override { return m_rangeBar.m_nOut; }
    BOOL fnCreate(CWnd* pParent, UINT nId, const RECT& rc, int nFirst, int nCount);

    CRangeBar m_rangeBar;
    HWND m_hMarkIn = nullptr;
    HWND m_hMarkOut = nullptr;

protected:
    void fnLayout() override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
};
