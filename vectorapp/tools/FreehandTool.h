#pragma once
// The Freehand tool (502): the samples of every stroke and click form one
// line; Open Path or Close Path fits a path to them with the chosen
// accuracy and shows it in red; the next press, command, tool or view
// switch makes it a new object with one "Create Freehand Path" step. Esc
// drops the line.

#include <memory>

#include "vector/paths/objects/CzPath.h"
#include "vectorapp/tools/Tool.h"

class CzDragFreePath;
class CVxView;
class CvxObj;

// Error module of the Freehand tool.
constexpr int VXERR_FREEHANDTOOL = 16028;

class CFreehandTool : public CTool {
public:
    CFreehandTool();
    ~CFreehandTool() override;

    BOOL OnInitDialog() override;
    void OnOK() override;
    BOOL fnActivate(BOOL bOn) override;
    void fnOnViewActivate(CView* pView, BOOL bActive) override;
    void fnDrawOver(CView* pView, CDC* pDC, const RECT& rect) override;
    void fnOnLButtonDown(CView* pView, UINT nFlags, int x, int y) override;
    void fnOnMouseMove(CView* pView, UINT nFlags, int x, int y) override;
    void fnOnLButtonUp(CView* pView, UINT nFlags, int x, int y) override;
    BOOL fnOnKeyDown(CView* pView, UINT nKey, UINT nRepeat, UINT nFlags) override;
    BOOL fnIsModified(CView* pView) override;
    void fnOnCancelMode(CView* pView) override;
    BOOL fnOnSetCursor(CView* pView, CWnd* pWnd, UINT nHitTest, UINT message) override;
    void fnOnScroll(CView* pView, int dx, int dy) override;
    BOOL fnFinish(BOOL bCommit) override;
    void fnOnAutoScroll(int dx, int dy) override;
    void fnEndScroll(CView* pView) override;
    void fnOffsetTracking(CPoint point) override;

    BOOL fnReadAccuracy();
    BOOL fnFinishPath(CView* pView, BOOL bClosed);
    void fnApplyAccuracy();
    // 1 created, 0 failed, -1 exception.
    int fnCreateObject(CView* pView, const CzPath& path);
    void fnDrawFittedPath(CView* pView, CDC* pDC, const RECT* pClip);
    // Open Path (FALSE) or Close Path (TRUE).
    void fnEndLine(BOOL bClosed);
    int fnSamples() const;

    int m_nAccuracy = 50;
    int m_nState = 0;
    std::unique_ptr<CzDragFreePath> m_pLine;
    CzPath m_fitted;
    CVxView* m_pView = nullptr;

protected:
    afx_msg void OnOpenPath();
    afx_msg void OnClosePath();
    afx_msg void OnAccuracyChange();
    afx_msg LRESULT OnApplyAccuracy(WPARAM wParam, LPARAM lParam);
    DECLARE_MESSAGE_MAP()

    void fnEnableButtons(BOOL bOn);
    void fnResetLine();
    CRectd fnArea(BOOL bWithFitted);
    // Creates the object from the fitted path and repaints; the error is
    // shown when it cannot be made.
    void fnCommit(CVxView* view);
};
