#pragma once
// The default object style's sample on the tool panel: a framed host with a
// small view inside that renders a style (a letter, a circle or a square)
// and takes library styles dropped on it.

#include <functional>

#include "platform/mfc/AfxOle.h"
#include "platform/mfc/CView.h"
#include "platform/mfc/CWnd.h"
#include "platform/suite/zfcbuf/CBuf.h"
#include "vector/render/CzStyle.h"

// From the sample view to its host and from the host to its parent: a
// style was dropped (wParam the sender's id, lParam the target style).
#define WM_VX_STYLEDROP 0x50B

// Id of the view inside the host.
constexpr UINT kStyleSampleViewId = 525;
// Modules of the sample's drops and drawing errors.
constexpr int kStyleSampleDropModule = 16061;

class CStyleItem;

// Reads the first style of the library items a drag carries; the
// production library installs it. FALSE: nothing readable.
std::function<BOOL(COleDataObject*, CStyleItem*)>& VxDroppedStyleReader();

class CStyleSampleView : public CView {
public:
    CStyleSampleView() = default;
    ~CStyleSampleView() override;

    void OnDraw(CDC* pDC) override;
    // One library style dropped with the copy effect (the library keeps
    // its item) replaces the target style, or with the right button the
    // parts the user picks; the host hears of it.
    DROPEFFECT OnDragEnter(COleDataObject* pDataObject, DWORD dwKeyState, CPoint point) override;
    DROPEFFECT OnDragOver(COleDataObject* pDataObject, DWORD dwKeyState, CPoint point) override;
    void OnDragLeave() override;
    BOOL OnDrop(COleDataObject* pDataObject, DROPEFFECT dropEffect, CPoint point) override;
    DROPEFFECT OnDragScroll(DWORD dwKeyState, CPoint point) override;
    // Renders the target style at the client size into the image and shows
    // it at once; nothing without a window or a target.
    void fnRenderSample();

    CBuf m_image;
    CzStyle* m_pTarget = nullptr;
    int m_nSampleType = 0;
    char m_chSample = 'A';
    COleDropTarget m_dropTarget;
    CObject* m_pHeader = nullptr; // the dragged folder's header (a CZFolder)
    BOOL m_bRightDrag = FALSE;
    CzStyle* m_pTempStyle = nullptr;

protected:
    afx_msg int OnCreate(LPCREATESTRUCT lpcs);
    afx_msg void OnSize(UINT nType, int cx, int cy);
    afx_msg void OnLButtonDown(UINT nFlags, CPoint point);
    // Right clicks go up to the host and from it to the bar, whose menu
    // the sample has.
    afx_msg void OnRButtonDown(UINT nFlags, CPoint point);
    afx_msg int OnMouseActivate(CWnd* pDesktopWnd, UINT nHitTest, UINT message);
    DECLARE_MESSAGE_MAP()
};

class CStyleSampleWnd : public CWnd {
public:
    // The host (57 or 41 pixels square by the button size) at (x, y) in the
    // bar, with its view on the target style.
    BOOL fnCreate(CWnd* pBar, int x, int y, UINT nID, CzStyle* pTarget, DWORD dwStyle);
    // FALSE: render the sample again; TRUE: only repaint it.
    BOOL fnRefresh(BOOL bRepaintOnly);
    void fnSetSampleType(int nType);
    int fnGetSampleType(int* pType) const;
    void fnSetSampleChar(char ch);
    // The value with its low byte replaced by the sample character.
    int fnGetSampleChar(int nValue) const;
    CStyleSampleView* fnGetView() const { return m_pView; }
    // The view's rectangle in the host for the button size.
    static CRect fnViewRect(BOOL bLarge);

protected:
    afx_msg void OnPaint();
    afx_msg void OnSize(UINT nType, int cx, int cy);
    afx_msg void OnLButtonDown(UINT nFlags, CPoint point);
    afx_msg void OnRButtonDown(UINT nFlags, CPoint point);
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    DECLARE_MESSAGE_MAP()

    CStyleSampleView* m_pView = nullptr;
    int m_nSampleType = 0;
    char m_chSample = 'A';
};
