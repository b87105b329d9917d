#pragma once
// The Path tool (506): draws a path node by node. Each click appends a
// node; a drag after the click shapes the node's curve (Add Curve) or
// moves the node (Add Line), Shift keeping 15-degree steps. Open Path,
// Close Path, a double click (closing on the first node), a tool or view
// switch end the drawing, and a path of two or more nodes becomes a new
// selected object with one "Create Path" step. While nothing is drawn the
// tool shows the node marks of the selected path object.

#include "vector/paths/objects/CzPath.h"
#include "vector/paths/objects/interactive/CLogDraw.h"
#include "vectorapp/tools/Tool.h"

class CCreateObjUndo;
class CUndoBaseMgr;
class CVxView;

// Error module of the Path tool.
constexpr int VXERR_PATHTOOL = 16024;

class CPathTool : public CTool {
public:
    CPathTool();
    ~CPathTool() override;

    BOOL OnInitDialog() override;
    BOOL fnActivate(BOOL bOn) override;
    void fnOnViewActivate(CView* pView, BOOL bActive) override;
    BOOL fnHasSelection(CView* pView) override;
    void fnShowHandles(CView* pView, CDC* pDC, const RECT* pClip) override;
    void fnHideHandles(CView* pView, CDC* pDC, const RECT* pClip) override;
    void fnDrawOver(CView* pView, CDC* pDC, const RECT& rect) override;
    void fnOnLButtonDown(CView* pView, UINT nFlags, int x, int y) override;
    void fnOnMouseMove(CView* pView, UINT nFlags, int x, int y) override;
    void fnOnLButtonUp(CView* pView, UINT nFlags, int x, int y) override;
    void fnOnLButtonDblClk(CView* pView, UINT nFlags, int x, int y) override;
    BOOL fnIsModified(CView* pView) override;
    BOOL fnOnSetCursor(CView* pView, CWnd* pWnd, UINT nHitTest, UINT message) override;
    LRESULT fnOnNotify(CWnd* pSender, int nCode, WPARAM wParam, LPARAM lParam) override;
    BOOL fnFinish(BOOL bCommit) override;

    void fnFinishPath();
    void fnClosePathAndFinish();
    void fnAbortPath();
    BOOL fnCreatePathObj(CVxView* pView);
    BOOL fnPushCreateUndo(CVxView* pView);
    void fnDropCreateUndo();
    void fnUpdateControls(CView* pView);

    // The drawing settings: control handles and lines, node marks, the
    // segment being shaped, and the fixed segments.
    static CLogDraw s_ldCtl;
    static CLogDraw s_ldNode;
    static CLogDraw s_ldLast;
    static CLogDraw s_ldFixed;

    // For tests: the next creations of the object that fail.
    static int s_nFailCreateNext;

    int m_nMode = 731;
    CzPath m_path;
    BOOL m_bShowMarks = TRUE;
    CPointd m_ptLast;
    BOOL m_bDragStarted = FALSE;
    BOOL m_bButtonDown = FALSE;
    // The "Create Path" step this drawing added, and the history it went to.
    CCreateObjUndo* m_pCreateUndo = nullptr;
    CUndoBaseMgr* m_pUndoMgr = nullptr;

protected:
    afx_msg void OnOpenPath();
    afx_msg void OnClosePath();
    afx_msg void OnModeCommand(UINT nId);
    DECLARE_MESSAGE_MAP()

private:
    void fnEnableFinish(BOOL bOn);
};
