#pragma once
// The drawing tools' base: every tool is a dialog (its option panel) that
// receives the drawing view's mouse, keys, cursor requests, scrolling and
// drawing while it is current. The base answers each event with the
// default the tools build on; the tool set holds one base tool per id
// 500..509 and the current one.

#include <memory>

#include "platform/mfc/CDialog.h"
#include "vector/paths/CPointd.h"
#include "vector/paths/CRectd.h"

class CView;
class CDC;

enum VxToolId {
    VXTOOL_OBJECT = 500,
    VXTOOL_SHAPE = 501,
    VXTOOL_FREEHAND = 502,
    VXTOOL_ENVELOPE = 503,
    VXTOOL_EYEDROPPER = 504,
    VXTOOL_ADJUST = 505,
    VXTOOL_PATH = 506,
    VXTOOL_MOVINGPATH = 507,
    VXTOOL_TEXT = 508,
    VXTOOL_ZOOM = 509,
};

class CTool : public CDialog {
    DECLARE_DYNAMIC(CTool)
public:
    explicit CTool(int nId = 0) : m_nToolId(nId) {}
    ~CTool() override = default;

    virtual BOOL fnCreateBar(CWnd* pParent);
    virtual BOOL fnActivate(BOOL bOn);
    virtual void fnOnViewActivate(CView* pView, BOOL bActive);
    // TRUE when an object of the view's document is selected.
    virtual BOOL fnHasSelection(CView* pView);
    virtual void fnShowHandles(CView* pView, CDC* pDC, const RECT* pClip);
    virtual void fnHideHandles(CView* pView, CDC* pDC, const RECT* pClip);
    virtual BOOL fnCanDraw(CView* pView, CDC* pDC, const RECT& rect);
    virtual void fnDrawUnder(CView* pView, BYTE* pBuffer, const RECT& rect);
    virtual void fnDrawOver(CView* pView, CDC* pDC, const RECT& rect);
    virtual void fnOnLButtonDown(CView* pView, UINT nFlags, int x, int y);
    virtual void fnOnMouseMove(CView* pView, UINT nFlags, int x, int y);
    virtual void fnOnLButtonUp(CView* pView, UINT nFlags, int x, int y);
    virtual void fnOnLButtonDblClk(CView* pView, UINT nFlags, int x, int y);
    virtual BOOL fnOnKeyDown(CView* pView, UINT nKey, UINT nRepeat, UINT nFlags);
    virtual BOOL fnIsModified(CView* pView);
    virtual BOOL fnOnChar(CView* pView, UINT nChar, UINT nRepeat, UINT nFlags);
    virtual BOOL fnOnKeyUp(CView* pView, UINT nKey, UINT nRepeat, UINT nFlags);
    virtual void fnOnCancelMode(CView* pView);
    virtual BOOL fnOnSetCursor(CView* pView, CWnd* pWnd, UINT nHitTest, UINT message);
    virtual void fnOnScroll(CView* pView, int dx, int dy);
    virtual void fnOnDocChange(CView* pView);
    virtual void fnOnMoveSel(CView* pView, const CPointd& offset);
    virtual LRESULT fnOnNotify(CWnd* pSender, int nCode, WPARAM wParam, LPARAM lParam);
    virtual BOOL fnFinish(BOOL bCommit);
    virtual BOOL fnOnDelete();
    virtual int fnToolHitTest(CPoint point, void* pInfo);
    virtual void fnOnAutoScroll(int dx, int dy);
    virtual void fnBeginScroll(CView* pView);
    virtual void fnEndScroll(CView* pView);
    virtual void fnOffsetTracking(CPoint point);
    virtual void fnDrawBar(CDC* pDC);
    virtual int fnRecalcLayout(BOOL bLarge, int nIgnored);

    int m_nToolId;
    BOOL m_bUpdatingControls = TRUE;
    int m_nKeyRepeat = 0;
};

// The ten tools and the current one (the attribute toolbar's).
class CToolSet {
public:
    CToolSet();
    // The current tool; never null.
    CTool* fnGetCurTool() const { return m_pTools[m_nCurTool - VXTOOL_OBJECT]; }
    int fnGetCurToolId() const { return m_nCurTool; }
    // The tool of an id 500..509; null for another id.
    CTool* fnGetTool(int nId) const;
    // Makes another tool current: the old one is deactivated, the new one
    // activated. FALSE for an id outside 500..509.
    BOOL fnSelectTool(int nId);
    // Puts a tool in the place of its id (null gives the set's own tool
    // back) and answers the one it replaces; the set does not own it.
    CTool* fnSetTool(int nId, CTool* pTool);
    // How many times the current tool changed.
    int m_nSwitches = 0;

private:
    CTool m_tools[10];
    std::unique_ptr<CTool> m_pZoom;
    CTool* m_pTools[10];
    int m_nCurTool = VXTOOL_SHAPE;
};


// The program's tool set.
CToolSet& VxTools();

// The tool panel's button group (VxToolButtons).
#include "vectorapp/tools/ToolBtnGroup.h"
