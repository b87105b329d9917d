#pragma once
// The ruler bars of a drawing view's child frame: a horizontal one docked
// at the top and a vertical one at the left. Each shows a scale in frame
// pixels counted from the ruler origin, a cursor mark that follows the
// mouse over the view, and is the handle from which guides (and, on the
// horizontal ruler's origin box, the ruler origin) are dragged onto the view.

#include "platform/mfc/CDialogBar.h"
#include "vectorapp/rulers/RulerScale.h"

class CVxView;
class CDC;

// Error module of the rulers.
constexpr int VXERR_RULERS = 16068;

class CRulerBar : public CDialogBar {
    DECLARE_DYNAMIC(CRulerBar)
public:
    CRulerBar() = default;

    // Bar-client position along the axis of a screen point inside the
    // scale, else -1.
    virtual int fnPointToPos(int x, int y);
    virtual int fnGetFirstVisible();
    virtual int fnGetScaleStart();
    virtual int fnGetScaleEnd();
    // The first visible frame position moved to p; the scale follows.
    virtual BOOL fnScrollTo(int p);
    // The origin put at the frame pixel under a screen point.
    virtual BOOL fnSetOriginMark(int x, int y);
    // Adds a guide at a bar position of this (the partner's) scale.
    virtual void fnDropGuide(CVxView* pView, int nPos);
    // Redraws the drag preview on the view, clipped to the rectangle.
    virtual void fnDrawViewMarks(CVxView* pView, CDC* pDC, const RECT& rect);
    virtual void fnHook1(int, int, int) {}
    virtual void fnHook2(int, int, int) {}
    virtual void fnEndGuideDrag(UINT, int, int) {}
    virtual void fnMoveGuideDrag(UINT, int, int) {}
    // Lays the ruler out from the settings.
    virtual BOOL fnCreateBar(const tagRULERSET& settings);
    virtual void fnDrawMark(int nPos, CDC* pDC);
    virtual void fnEraseMark(int nPos, CDC* pDC);
    virtual void fnDrawLabel(CDC* pDC, int nPos, int nValue) = 0;
    virtual void fnDrawTick(CDC* pDC, int nPos, int nIndex, const tagRULERSET& settings) = 0;

    // Stores the settings and the view, lays the ruler out and the frame.
    BOOL fnCreate(CVxView* pView, const tagRULERSET& settings);
    void fnSetView(CRulerBar* pPartner) { m_pPartner = pPartner; }
    // Moves the cursor mark to a screen point inside the scale.
    void fnTrackCursor(int x, int y);

    CSize CalcFixedLayout(BOOL bStretch, BOOL bHorz) override;
    void DoPaint(CDC* pDC) override;

    // The program's ruler font, made on first use from the interface font
    // of the suite's configuration block; null when the block has none.
    static HFONT fnGetRulerFont();
    // The size of the digit "5" in it; (-1, -1) until measured.
    static SIZE s_digit;
    // For tests: the configuration block's reader, and the font forgotten.
    static int (*s_pfnGetConfig)(HINSTANCE, void*);
    static void fnForgetFont();
    // For tests: the next guide additions fail as when memory runs out.
    static int s_nFailGuideAdds;

    // Fields, in order.
    CVxView* m_pView = nullptr;
    CRulerBar* m_pPartner = nullptr;
    tagRULERSET m_settings;
    CRect m_rcScale;         // bar client: start, top, end, bottom
    int m_nScaleStartPos = 0; // zoomed frame pixel at the scale start
    int m_nMark = -1;        // cursor mark (bar pixel along the axis)
    int m_nOrigin = 0;       // zoomed frame pixels along the axis
    BOOL m_bDragging = FALSE;
    CPoint m_ptDrag;         // view client
    int m_nDragKind = 0;     // 1 origin, 2 horizontal guide, 3 vertical guide

protected:
    virtual BOOL fnIsHorz() const = 0;
    // Along the axis: x for the horizontal ruler, y for the vertical one.
    int Along(CPoint pt) const { return fnIsHorz() ? pt.x : pt.y; }
    void fnPlaceScaleStart();
    void fnPlaceMarkFromCursor();
    void fnPaintScale(CDC* pDC);
    // The preview line of the drag at a view client point (XOR, so drawn
    // twice it is gone).
    void fnDrawDragPreview(CDC* pDC, CPoint pt, const RECT* pClip);
    void fnBeginDrag(int nKind, CPoint ptBar);
    void fnFollowDrag(CPoint ptBar);
    void fnEndDrag(CPoint ptBar);
    void fnShowRulerPosition(CPoint ptView);

    afx_msg void OnLButtonDown(UINT nFlags, CPoint point);
    afx_msg void OnLButtonUp(UINT nFlags, CPoint point);
    afx_msg void OnMouseMove(UINT nFlags, CPoint point);
    afx_msg void OnLButtonDblClk(UINT nFlags, CPoint point);
    afx_msg void OnCaptureChanged(CWnd* pWnd);
    afx_msg void OnPaint();
    DECLARE_MESSAGE_MAP()
};

class CHorzRulerBar : public CRulerBar {
    DECLARE_DYNAMIC(CHorzRulerBar)
public:
    BOOL Create(CWnd* pFrame, UINT nID);
    int fnPointToPos(int x, int y) override;
    int fnGetFirstVisible() override { return m_settings.nFirstVisibleX; }
    int fnGetScaleStart() override { return m_nScaleStartPos; }
    int fnGetScaleEnd() override { return m_rcScale.right; }
    BOOL fnSetOriginMark(int x, int y) override;
    void fnDropGuide(CVxView* pView, int nPos) override;
    BOOL fnCreateBar(const tagRULERSET& settings) override;
    void fnDrawMark(int nPos, CDC* pDC) override;
    void fnDrawLabel(CDC* pDC, int nPos, int nValue) override;
    void fnDrawTick(CDC* pDC, int nPos, int nIndex, const tagRULERSET& settings) override;
    void DoPaint(CDC* pDC) override;

    CRect m_rcOriginBox;

protected:
    BOOL fnIsHorz() const override { return TRUE; }
    afx_msg void OnLButtonDown(UINT nFlags, CPoint point);
    afx_msg void OnLButtonDblClk(UINT nFlags, CPoint point);
    DECLARE_MESSAGE_MAP()
};

class CVertRulerBar : public CRulerBar {
    DECLARE_DYNAMIC(CVertRulerBar)
public:
    BOOL Create(CWnd* pFrame, UINT nID);
    int fnPointToPos(int x, int y) override;
    int fnGetFirstVisible() override { return m_settings.nFirstVisibleY; }
    int fnGetScaleStart() override { return m_nScaleStartPos; }
    int fnGetScaleEnd() override { return m_rcScale.Height(); }
    BOOL fnSetOriginMark(int x, int y) override;
    void fnDropGuide(CVxView* pView, int nPos) override;
    void fnEndGuideDrag(UINT nFlags, int x, int y) override;
    void fnMoveGuideDrag(UINT nFlags, int x, int y) override;
    BOOL fnCreateBar(const tagRULERSET& settings) override;
    void fnDrawMark(int nPos, CDC* pDC) override;
    void fnDrawLabel(CDC* pDC, int nPos, int nValue) override;
    void fnDrawTick(CDC* pDC, int nPos, int nIndex, const tagRULERSET& settings) override;
    void DoPaint(CDC* pDC) override;

protected:
    BOOL fnIsHorz() const override { return FALSE; }
    afx_msg void OnLButtonDown(UINT nFlags, CPoint point);
    afx_msg void OnLButtonUp(UINT nFlags, CPoint point);
    afx_msg void OnMouseMove(UINT nFlags, CPoint point);
    DECLARE_MESSAGE_MAP()
};
