#pragma once
// The two rulers of a drawing view: the settings the view hands them
// whenever its geometry changes, the ruler origin (document units) and
// whether they are shown.

#include "platform/base/Geometry.h"
#include "platform/base/Types.h"
#include "vector/paths/CPointd.h"
#include "vectorapp/rulers/RulerBar.h"

class CView;
class CFrameWnd;

// Bar ids of the rulers.
constexpr UINT IDW_HORZ_RULER = 1761;
constexpr UINT IDW_VERT_RULER = 1762;

class CRulerPair {
public:
    // Width of the vertical ruler, height of the horizontal one.
    static constexpr int kThickness = 20;

    CRulerPair() = default;
    virtual ~CRulerPair();
    // Works the scale out of the view's settings and lays both rulers out;
    // FALSE when they cannot follow (no ruler font, zoom -1 or 0).
    virtual BOOL fnSetup(CView* pView, const tagRULERSET& settings);
    virtual void fnStoreValue(int nUnused, int nValue, int nReserved, int* pOut);

    // Shows (creating the bars on first use) or hides both rulers in the
    // frame; nothing when the state already matches. FALSE when the bars
    // cannot be made.
    BOOL fnShow(CView* pView, CFrameWnd* pFrame, const tagRULERSET& settings, BOOL bShow);
    BOOL fnIsShown() const { return m_bShown; }
    BOOL fnScrollRulers(int x, int y);
    void fnTrackCursor(int x, int y);
    void fnDrawViewMarks(CVxView* pView, CDC* pDC, const RECT& rect);

    CPointd m_origin;
    BOOL m_bShown = FALSE;
    BOOL m_bCreated = FALSE;
    CHorzRulerBar m_horz;
    CVertRulerBar m_vert;
    tagRULERSET m_settings;
    int m_nSetups = 0;

    // For tests: the next setups refuse.
    static int s_nRefuseSetups;
};
