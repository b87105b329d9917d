#pragma once
// The frame viewers: a window that shows a packed bitmap fitted into its
// area, one that asks its parent for the bitmap of a frame, and the viewer
// controls (frame picture, slider and four navigation buttons), with the
// subclass that shows the frames of a document.

#include "platform/gdi/DrawDib.h"
#include "platform/mfc/CWnd.h"

class CVxDoc;
class CvxObjs;

// Control ids inside a viewer, and the id its notices carry.
#define IDC_VIEWER_PICTURE 1671
#define IDC_VIEWER_SLIDER 1672
#define IDC_VIEWER_TOMARKIN 1674
#define IDC_VIEWER_PREV 1675
#define IDC_VIEWER_NEXT 1676
#define IDC_VIEWER_TOMARKOUT 1677
#define IDC_VIEWER_NOTICE_ID 1661

// Messages of a viewer: WPARAM the frame, LPARAM the address of a bitmap
// pointer the viewer fills (its answer 1 or 0); show a frame; (CViewer4b)
// WPARAM the enable flag, LPARAM the state value.
#define VXVM_GETFRAMEDIB (WM_USER + 14)
#define VXVM_SHOWFRAME (WM_USER + 11)
#define VXVM_ENABLE (WM_USER + 15)
// The notification code a viewer sends its parent (WM_NOTIFY) after every
// change of frame; the frame follows the header.
#define VXVN_FRAMECHANGED 3
struct VXVIEWERNOTIFY {
    NMHDR hdr;
    int nFrame;
};

// A child window showing a packed bitmap held in a locked movable block,
// which the window owns.
class CDibWnd : public CWnd {
    DECLARE_DYNAMIC(CDibWnd)
public:
    CDibWnd();
    ~CDibWnd() override;

    BOOL fnCreate(const RECT& rect, CWnd* pParent, UINT nID, DWORD dwStyle = WS_CHILD | WS_VISIBLE);
    // Takes over a bitmap of a locked movable block (null empties the
    // window); the one held before is unlocked and freed.
    void fnSetDib(BITMAPINFOHEADER* pDib);
    BITMAPINFOHEADER* fnGetDib() const { return m_pDib; }
    virtual void fnDraw(CDC* pDC);

protected:
    afx_msg int OnCreate(LPCREATESTRUCT lpcs);
    afx_msg void OnDestroy();
    afx_msg void OnPaint();
    afx_msg BOOL OnEraseBkgnd(CDC* pDC);
    afx_msg LRESULT OnDisplayChange(WPARAM, LPARAM);
    DECLARE_MESSAGE_MAP()

protected:
    void DrawPicture(CDC* pDC, const CRect& rect);

    HDRAWDIB m_hDrawDib = nullptr;
    BITMAPINFOHEADER* m_pDib = nullptr;
};

// The bitmap of one frame, asked from the parent (VXVM_GETFRAMEDIB) when
// missing and kept until the frame changes.
class CFrameDibWnd : public CDibWnd {
    DECLARE_DYNAMIC(CFrameDibWnd)
public:
    // Another frame drops the bitmap held; the window is repainted.
    void fnSetFrame(int nFrame);
    int fnGetFrame() const { return m_nFrame; }
    void fnDraw(CDC* pDC) override;

protected:
    int m_nFrame = 0;
    bool m_bHadPicture = false;
};

// The viewer control: the frame picture, a slider over first to first +
// count - 1 and the buttons to the mark before, the previous frame, the
// next frame and the mark after.
class CViewerPF : public CWnd {
    DECLARE_DYNAMIC(CViewerPF)
public:
    CViewerPF();
    ~CViewerPF() override;

    BOOL fnCreate(const RECT& rect, CWnd* pParent, UINT nID, int nFirst, int nCount);
    virtual int fnGetFrameDib(int nFrame, BITMAPINFOHEADER** ppDib) = 0;
    virtual int fnOnCreated() { return 1; }
    virtual int fnOnDestroy() { return 1; }
    virtual int fnGetMarkIn() { return m_nFirst; }
    virtual int fnGetMarkOut() { return m_nFirst + m_nCount - 1; }

    int fnGetFrame() const { return m_picture.fnGetFrame(); }
    CFrameDibWnd& fnPicture() { return m_picture; }
    HWND fnSlider() const { return m_hSlider; }
    HWND fnButton(UINT nID) const;

protected:
    afx_msg void OnDestroy();
    afx_msg void OnHScroll(UINT nSBCode, UINT nPos, CScrollBar* pScrollBar);
    afx_msg void OnButton(UINT nID);
    afx_msg LRESULT OnGetFrameDib(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnShowFrame(WPARAM wParam, LPARAM lParam);
    DECLARE_MESSAGE_MAP()

protected:
    // Lays the picture, slider and buttons out in the client area.
    void Layout();
    // Shows a frame and tells the parent.
    void ShowFrame(int nFrame);
    int Last() const { return m_nFirst + m_nCount - 1; }

    int m_nFirst = 0;
    int m_nCount = 1;
    CFrameDibWnd m_picture;
    HWND m_hSlider = nullptr;
    HWND m_hButtons[4] = {};
    int m_nButtonsLeft = 7;
};

// A viewer with a state value that VXVM_ENABLE sets.
class CViewer4b : public CViewerPF {
    DECLARE_DYNAMIC(CViewer4b)
public:
    int fnGetState() const { return m_nState; }

protected:
    afx_msg LRESULT OnEnable(WPARAM wParam, LPARAM lParam);
    DECLARE_MESSAGE_MAP()

protected:
    int m_nState = 1;
};

// Frames of a document's object list, rendered at thumbnail size (the list
// is prepared at the thumbnail scale).
class CDocFrameViewer : public CViewer4b {
    DECLARE_DYNAMIC(CDocFrameViewer)
public:
    BOOL fnCreate(CVxDoc* pDoc, CvxObjs* pObjs, const RECT& rect, CWnd* pParent, UINT nID);
    int fnGetFrameDib(int nFrame, BITMAPINFOHEADER** ppDib) override;

protected:
    CVxDoc* m_pDoc = nullptr;
    CvxObjs* m_pObjs = nullptr;
};
