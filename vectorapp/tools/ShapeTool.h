#pragma once
// The Shape tool (501): draws ellipses, rectangles, polygons and stars by
// dragging a rubber band and makes the result a new object of the
// document, selected, with one "Create ..." undo step.

#include <memory>

#include "vectorapp/tools/Tool.h"

class CzDragShape;
class CVxView;
class CvxObj;
class CCreateObjUndo;
class CVxUndoMgr;

// Error module of the Shape tool.
constexpr int VXERR_SHAPETOOL = 16027;

enum { SHAPE_ELLIPSE = 641, SHAPE_RECT = 642, SHAPE_POLYGON = 643, SHAPE_STAR = 644 };

// Hands a creation record bound to the object to the manager; when the
// manager refuses it, exactly that record is taken back. FALSE (error
// recorded) when it could not be added.
BOOL VxPushCreateUndo(CVxView* pView, CvxObj* pObj, UINT nNameId, int nModule, int nFunction);

class CShapeTool : public CTool {
public:
    CShapeTool();
    ~CShapeTool() override;

    BOOL OnInitDialog() override;
    void OnOK() override;
    BOOL fnActivate(BOOL bOn) override;
    void fnDrawOver(CView* pView, CDC* pDC, const RECT& rect) override;
    void fnOnLButtonDown(CView* pView, UINT nFlags, int x, int y) override;
    void fnOnMouseMove(CView* pView, UINT nFlags, int x, int y) override;
    void fnOnLButtonUp(CView* pView, UINT nFlags, int x, int y) override;
    BOOL fnOnKeyDown(CView* pView, UINT nKey, UINT nRepeat, UINT nFlags) override;
    void fnOnCancelMode(CView* pView) override;
    BOOL fnOnSetCursor(CView* pView, CWnd* pWnd, UINT nHitTest, UINT message) override;
    void fnBeginScroll(CView* pView) override;
    void fnEndScroll(CView* pView) override;
    void fnOffsetTracking(CPoint point) override;

    // The options of the dialog; FALSE (reported) for a value out of range.
    BOOL fnReadOptions();
    // 1 created, 0 failed, -1 refused by the user.
    int fnCreateObject(CzDragShape* pShape);
    BOOL fnPushCreateUndo();
    // The kind button (641..644).
    void fnSetKind(int nKind);

    int m_nKind = SHAPE_ELLIPSE;
    BOOL m_bFromCenter = TRUE;
    BOOL m_bEqualSides = FALSE;
    BOOL m_bFixedSize = FALSE;
    BOOL m_bMoved = FALSE;
    int m_nModeFlags = 0;
    int m_nWidth = 50;
    int m_nHeight = 50;
    int m_nSides = 5;
    int m_nPointiness = 50;
    std::unique_ptr<CzDragShape> m_pShape;
    int m_nPressX = 0;
    int m_nPressY = 0;
    // The object just created and the view it went to.
    CvxObj* m_pCreated = nullptr;
    CVxView* m_pView = nullptr;

protected:
    afx_msg void OnKind(UINT nId);
    afx_msg void OnFromCenter();
    afx_msg void OnEqualSides();
    afx_msg void OnFixedSize();
    afx_msg void OnSidesChange();
    afx_msg void OnPointinessChange();
    DECLARE_MESSAGE_MAP()

    void fnEnableEdits();
    int fnStepFlags(UINT nFlags, BOOL bFirstLeave) const;
    void fnDropShape(CVxView* view);
};
