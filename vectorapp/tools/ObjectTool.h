#pragma once
// The Object tool (500): selects by clicking (Shift toggles, Ctrl clicks
// through the selection) and by a rubber band, moves the selection by
// dragging or with the arrow keys, drags shadows (Ctrl+Alt) and guides,
// and transforms the selection with handles in five modes: Resize,
// Rotate, Slant, Perspective and Distort. Its option bar shows and takes
// the selection's position, size and rotation angle. Every change is one
// undo step.

#include <memory>
#include <vector>

#include "vector/paths/Transform.h"
#include "vector/paths/objects/CzPaths.h"
#include "vectorapp/tools/Tool.h"

class CzDragShape;
class CVxView;
class CSelListUndo;
class CResizeUndo;
class CRotateUndo;
class CSkewUndo;
class CPathEditUndo;
class CSelObjsUndo;

// Error module of the Object tool.
constexpr int VXERR_OBJECTTOOL = 16023;

// Mode buttons.
enum {
    OBJMODE_RESIZE = 611,
    OBJMODE_ROTATE = 612,
    OBJMODE_SLANT = 613,
    OBJMODE_PERSPECTIVE = 614,
    OBJMODE_DISTORT = 615,
};

// Hit kinds.
enum { OBJHIT_NONE = 0, OBJHIT_CENTER = 1, OBJHIT_HANDLE = 2, OBJHIT_GUIDE = 3, OBJHIT_OBJECT = 4 };

// TRUE when the four corners make a convex quadrilateral that is not
// folded and spans at most 16383 each way.
BOOL IsConvexQuad(const CPointd& p0, const CPointd& p1, const CPointd& p2, const CPointd& p3);

class CObjectTool : public CTool {
public:
    CObjectTool();
    ~CObjectTool() override;

    BOOL OnInitDialog() override;
    void OnOK() override;
    BOOL fnActivate(BOOL bOn) override;
    void fnOnViewActivate(CView* pView, BOOL bActive) override;
    void fnShowHandles(CView* pView, CDC* pDC, const RECT* pClip) override;
    void fnHideHandles(CView* pView, CDC* pDC, const RECT* pClip) override;
    void fnDrawOver(CView* pView, CDC* pDC, const RECT& rect) override;
    void fnOnLButtonDown(CView* pView, UINT nFlags, int x, int y) override;
    void fnOnMouseMove(CView* pView, UINT nFlags, int x, int y) override;
    void fnOnLButtonUp(CView* pView, UINT nFlags, int x, int y) override;
    BOOL fnOnKeyDown(CView* pView, UINT nKey, UINT nRepeat, UINT nFlags) override;
    BOOL fnOnKeyUp(CView* pView, UINT nKey, UINT nRepeat, UINT nFlags) override;
    BOOL fnOnSetCursor(CView* pView, CWnd* pWnd, UINT nHitTest, UINT message) override;
    void fnOnDocChange(CView* pView) override;
    void fnOnMoveSel(CView* pView, const CPointd& offset) override;
    LRESULT fnOnNotify(CWnd* pSender, int nCode, WPARAM wParam, LPARAM lParam) override;
    void fnOnAutoScroll(int dx, int dy) override;

    // Handles and marks.
    void fnResetState();
    void fnComputeHandles(CView* pView);
    BOOL fnEnsureHandles(CView* pView);
    CPointd fnGetDefaultCenter(CView* pView);
    void fnToggleMarks(CView* pView, CDC* pDC, BOOL bReset, const RECT* pClip);
    void fnXorOutline(CView* pView, CDC* pDC, const RECT* pClip);
    void fnXorCenterMark(CView* pView, CDC* pDC, const RECT* pClip);
    // Classifies the point (hit kind, handle, guide, object) and sets the
    // cursor; TRUE when something was hit.
    BOOL fnHitTest(CView* pView, CPoint point);

    // Transforms.
    BOOL fnTrackHandle(CView* pView, CDC* pDC, double dx, double dy, UINT nFlags);
    BOOL fnTrackResize(CView* pView, CDC* pDC, double dx, double dy, BOOL bKeepAspect);
    BOOL fnTrackRotate(CView* pView, CDC* pDC, double dx, double dy, BOOL bSnap);
    BOOL fnTrackSlantH(CView* pView, CDC* pDC, double dx);
    BOOL fnTrackSlantV(CView* pView, CDC* pDC, double dy);
    BOOL fnTrackPerspectiveH(CView* pView, CDC* pDC, double dx, double dy);
    BOOL fnTrackPerspectiveV(CView* pView, CDC* pDC, double dx, double dy);
    BOOL fnTrackDistort(CView* pView, CDC* pDC, double dx, double dy);
    BOOL fnMoveFrameHandles(CView* pView, CDC* pDC, const CPointd* n);
    void fnApplyTransform(CView* pView);
    BOOL fnApplyResize(CView* pView);
    BOOL fnApplyRotate(CView* pView);
    BOOL fnApplySkew(CView* pView);
    BOOL fnApplyDistort(CView* pView);
    CResizeUndo* fnNewResizeUndo();
    CRotateUndo* fnNewRotateUndo();
    CSkewUndo* fnNewSkewUndo();
    CPathEditUndo* fnNewPathEditUndo(UINT nNameId);
    void fnCaptureSourcePaths(CView* pView);
    tagDSXFORM fnDistortParams() const;

    // The option bar.
    struct NumField {
        int nEdit;
        int nSpin;
        double* pValue;
        double dMin;
        double dMax;
        UINT nFormat;
    };
    BOOL fnAddNumField(int nEdit, int nSpin, double* pValue, double dMin, double dMax, UINT nFormat);
    int fnFindNumField(int nSpin) const;
    void fnEnableControls(BOOL bHasSel);
    void fnShowPosition(double x, double y);
    void fnShowSize(double w, double h);
    void fnUpdateBar(CView* pView);
    void fnSetMode(int nMode);
    LRESULT fnApplyValues();

    int m_nMode = OBJMODE_RESIZE;
    int m_nSlantAxis = 0;
    int m_nHandles = 0;
    CPointd m_handles[8];
    CPointd m_start[4];
    CPointd m_center;
    double m_dDragAngle = 0;
    double m_dShownAngle = 0;
    BOOL m_bSourceCaptured = FALSE;
    CzPaths m_working;
    CzPaths m_source;
    CPointd m_last;
    int m_nHitKind = OBJHIT_NONE;
    int m_nHitHandle = -1;
    int m_nHitGuide[2] = {-1, -1}; // horizontal, vertical
    int m_nGuideKind = 0;
    CPoint m_guidePos;
    int m_nHitObj = -1;
    std::unique_ptr<CzDragShape> m_pRubber;
    BOOL m_bDragStarted = FALSE;
    BOOL m_bShadowDrag = FALSE;
    BOOL m_bChanged = FALSE;
    CPointd m_moveTotal;
    double m_dGlowTotal = 0;
    BOOL m_bButtonDown = FALSE;
    CPointd m_appliedPos, m_shownPos;
    double m_appliedSize[2] = {0, 0};
    double m_shownSize[2] = {0, 0};
    BOOL m_bKeepAspect = FALSE;
    BOOL m_bTextCmd = FALSE;
    std::vector<NumField> m_fields;

    // The record of the move under way, with the selection's state before
    // it; null when it could not be made.
    std::unique_ptr<CSelObjsUndo> m_pMoveRec;
    // The view the tool works in.
    CVxView* m_pView = nullptr;

    // For tests: the next guide additions that fail.
    static int s_nFailGuideAddNext;

protected:
    afx_msg void OnModeButton(UINT nId);
    afx_msg void OnKeepAspect();
    afx_msg void OnPositionChange();
    afx_msg void OnWidthChange();
    afx_msg void OnHeightChange();
    afx_msg void OnAngleChange();
    void fnValueChange(int nEdit);
    afx_msg void OnResetCenter();
    afx_msg LRESULT OnApplyValues(WPARAM wParam, LPARAM lParam);
    DECLARE_MESSAGE_MAP()

    CVxView* fnActive(CView* pView) const;
    void fnEndMoveRecord(CVxView* view, const CPointd& offset, BOOL bShow, int nPoint);
    void fnReleaseGuide(CVxView* view, CPoint pt);
    BOOL fnStartTypedValue();
    BOOL fnApplyTypedSize(CVxView* view);
    BOOL fnApplyTypedPosition(CVxView* view);
    BOOL fnApplyTypedAngle(CVxView* view);
};
