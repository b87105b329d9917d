#pragma once
// The two rulers of a drawing view: the settings the view hands them
// whenever its geometry changes, the ruler origin (document units) and
// whether they are shown.

#include "platform/base/Geometry.h"
#include "platform/base/Types.h"
#include "vector/paths/CPointd.h"

class CView;

struct tagRULERSET {
    int nCanvasWidth = 0;       // at actual size
    int nCanvasHeight = 0;
    int nZoomedCanvasWidth = 0; // at the view's zoom
    int nZoomedCanvasHeight = 0;
    RECT rcCanvas{};            // screen coordinates
    int nFirstVisibleX = 0;     // zoomed frame pixels
    int nFirstVisibleY = 0;
    int nOriginX = 0;           // zoomed frame pixels
    int nOriginY = 0;
    int nZoom = 1;
    int nUnitKind = 0;
    double dUnitSize = 1.0;
    int nLabelStep = 0;
    int nDivisors[6] = {};
    int nLevels = 0;
    double dLabelSpacing = 0;
    double dTickSpacing = 0;
};

class CRulerPair {
public:
    // Width of the vertical ruler, height of the horizontal one.
    static constexpr int kThickness = 20;

    CRulerPair() = default;
    virtual ~CRulerPair() = default;
    // Takes the view's settings; FALSE when the rulers cannot follow.
    virtual BOOL fnSetup(CView* pView, const tagRULERSET& settings);
    virtual void fnStoreValue(int nUnused, int nValue, int nReserved, int* pOut);

    void fnShow(BOOL bShow) { m_bShown = bShow; }
    BOOL fnIsShown() const { return m_bShown; }

    CPointd m_origin;
    BOOL m_bShown = FALSE;
    BOOL m_bCreated = FALSE;
    tagRULERSET m_settings;
    int m_nSetups = 0;

    // For tests: the next setups refuse.
    static int s_nRefuseSetups;
};
