#pragma once
// The drawing tools' base: every tool is a dialog (its option panel on the
// attribute toolbar) that receives the drawing view's mouse, keys, cursor
// requests, scrolling and drawing while it is current. The base answers
// each event with the default the tools build on and offers the services
// they share: the selection's handles in XOR, auto-scroll while a drag
// leaves the window, arrow-key cursor nudging, the one-row layout of
// option controls, separators and help ids.

#include <memory>

#include "platform/mfc/Templates.h"
#include "platform/mfc/CDialog.h"
#include "vector/paths/CPointd.h"
#include "vector/paths/CRectd.h"

class CView;
class CDC;
class CVxView;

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

// Error module of the tool framework and the attribute toolbar.
constexpr int VXERR_TOOLS = 16033;

// value x zoom for zoom >= 2, value / -zoom for zoom <= -2, else value.
double ZoomScale(double value, int nZoom);
int ZoomScaleRound(double value, int nZoom);
// Half away from zero.
int VxRoundAway(double v);

class CTool : public CDialog {
    DECLARE_DYNAMIC(CTool)
public:
    explicit CTool(int nId = 0) : m_nToolId(nId) {}
    ~CTool() override = default;

    BOOL PreTranslateMessage(MSG* pMsg) override;
    // Enter applies the values and keeps the dialog; Esc does nothing.
    void OnOK() override;
    void OnCancel() override;

    // The tool operations, in the order the view and the bar rely on.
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

    // Shared services.
    // The selection's handles in document units: 0 without a selection,
    // else the 4 corners (top-left, top-right, bottom-right, bottom-left)
    // and, unless corners only, the 4 edge middles (top, right, bottom,
    // left).
    int fnGetSelHandleDocPoints(CView* pView, CPointd* pOut, BOOL bCorners);
    int fnGetSelHandles(CView* pView, CPoint* pOut, BOOL bCorners);
    void fnDrawSelHandles(CView* pView, CDC* pDC, BOOL bCorners, const RECT* pClip);
    // Filled 7 x 7 squares in XOR light grey round client points.
    void fnXorHandles(CView* pView, CDC* pDC, const CPoint* pPoints, int nCount, const RECT* pClip);
    void fnXorDocHandles(CView* pView, CDC* pDC, const CPointd* pPoints, int nCount, const RECT* pClip,
                         COLORREF cr);
    // The closed outline through document points, each segment cut to the
    // clip rectangle, in a one-pixel XOR light-grey pen.
    static void fnXorDocOutline(CView* pView, CDC* pDC, const RECT* pClip, const CPointd* pPoints, int nCount);
    // Auto-scroll while a drag leaves the client area.
    BOOL fnCheckAutoScroll(CView* pView, CPoint point);
    void fnAutoScroll(CView* pView, CPoint point);
    BOOL fnAutoScrollStep(CView* pView, int nStepX, int nStepY);
    void fnResetAutoScroll();
    // The help id at a point of the option dialog.
    UINT OnHelpHitTest(LPARAM lParam);
    // The next unselected object under the point below the start (the
    // lowest selected object for a negative index), wrapping to the top.
    int fnHitNextObj(CView* pView, CPoint point, int nIndex);

    int m_nToolId;
    BOOL m_bUpdatingControls = TRUE;
    int m_nKeyRepeat = 0;
    CArray<int, int> m_reserved;
    // Auto-scroll state.
    BOOL m_bScrollActive = FALSE;
    int m_nScrollDirs = 0;
    int m_nScrollBlocked = 0;
    int m_nLastX = 0;
    int m_nLastY = 0;
    // Controls whose left edge gets an etched line.
    CArray<int, int> m_separators;

    // The program-wide tick counter of the auto-scroll steps.
    static int s_nScrollTicks;

protected:
    afx_msg void OnPaint();
    afx_msg void OnLButtonDown(UINT nFlags, CPoint point);
    afx_msg void OnLButtonDblClk(UINT nFlags, CPoint point);
    afx_msg void OnTimer(UINT_PTR nIDEvent);
    afx_msg void OnCmdOK();
    afx_msg void OnCmdCancel();
    DECLARE_MESSAGE_MAP()

    // The view as the drawing view, null for another.
    static CVxView* fnView(CView* pView);
    // Forwards a mouse message on the background to a dialog bar parent.
    BOOL fnForwardToBar(UINT message, UINT nFlags, CPoint point);
};

// Lays the dialog's children out in one row for the button size (24 x 22,
// or 32 x 30 when large; rows 8 pixels taller): icon buttons get the
// button size, every child is centred vertically and shifted by the growth
// of the icon buttons to its left. The size the dialog needs goes to
// pSize. FALSE (1001 recorded) when the work list cannot be made.
BOOL LayoutBarControls(CWnd* pDlg, BOOL bLarge, SIZE* pSize);
// For tests: the next layouts whose work list cannot be allocated.
extern int g_vxFailLayoutNext;

// Copies handle points; with bMidpoints the 4 corners and their 4 edge
// middles (0-1, 1-2, 2-3, 3-0).
void CopyHandlePoints(const CPointd* pSrc, CPointd* pDst, int nCount, BOOL bMidpoints);

// The ten tools and the current one, which the attribute toolbar shows.
class CToolSet {
public:
    CToolSet();
    ~CToolSet();
    // The current tool; never null.
    CTool* fnGetCurTool() const { return m_pTools[m_nCurTool - VXTOOL_OBJECT]; }
    int fnGetCurToolId() const { return m_nCurTool; }
    // The tool of an id 500..509; null for another id.
    CTool* fnGetTool(int nId) const;
    // A new tool object of the id (a plain tool for ids without a class
    // of their own); null (1001 recorded) when it cannot be made.
    static CTool* fnCreateTool(int nId);
    // Makes another tool current: the old one is deactivated and its
    // dialog hidden, the new one activated and shown. Notification 30 goes
    // out when the two answer fnHasSelection differently for the active
    // view. FALSE for an id outside 500..509.
    BOOL fnSelectTool(int nId);
    // Puts a tool in the place of its id (null gives the set's own tool
    // back) and answers the one it replaces; the set does not own it.
    CTool* fnSetTool(int nId, CTool* pTool);
    // Creates every tool's option dialog inside the bar, makes tool 500
    // current and shows it. FALSE when a dialog cannot be made.
    BOOL fnCreateDialogs(CWnd* pBar);
    // The bar's notifications routed to the tools.
    LRESULT fnOnNotify(CWnd* pBar, CWnd* pSender, int nCode, WPARAM wParam, LPARAM lParam);
    // Every dialog laid out for the button size, the bar sized to the
    // largest.
    void fnRelayoutTools(CWnd* pBar, BOOL bLarge);
    // Places the dialogs inside the bar's client of cx x cy.
    void fnPlaceDialogs(int cx, int cy);
    // The tool-tip hit test of the current dialog at a bar point; -1 for
    // none.
    int fnToolHitTest(CWnd* pBar, CPoint point, void* pInfo);

    // How many times the current tool changed.
    int m_nSwitches = 0;
    BOOL m_bCreated = FALSE;
    // For tests: the tool id whose creation fails (0: none).
    static int s_nFailCreate;

private:
    std::unique_ptr<CTool> m_own[10];
    CTool* m_pTools[10];
    int m_nCurTool = VXTOOL_OBJECT;
};

// The program's tool set.
CToolSet& VxTools();

// The tool panel's button group (VxToolButtons).
#include "vectorapp/tools/ToolBtnGroup.h"
