#pragma once
// The Shadow page: the shadow kind (none, drop, glow, extrude) and, in one
// area, the sub-page of the kind's values. The sub-pages edit the same
// style and pass their changes on through the Shadow page.

#include "vectorapp/style/ObjStylePage.h"

class CBufWndEx;
class CColorBoxEx;

class CShadowSubPage : public CObjStylePage {
    DECLARE_DYNAMIC(CShadowSubPage)
public:
    explicit CShadowSubPage(CzStyle* pStyle) : CObjStylePage(pStyle) {}

protected:
    // The colour box of a kind with one plain colour, made in the page's
    // place; nFunction names the page in the no-memory error.
    BOOL fnCreateColorBox(CColorBoxEx*& pBox, UINT nId, int nFunction);
    // A colour from the colour cells, through the colour filter, into such
    // a box and the style's colour.
    LRESULT fnTakePureColor(CColorBoxEx* pBox, CzPureColor* pColor, COLORREF colour);
    static void fnRepaintBox(CColorBoxEx* pBox);
};

class CNoShadowPage : public CShadowSubPage {
    DECLARE_DYNAMIC(CNoShadowPage)
public:
    explicit CNoShadowPage(CzStyle* pStyle) : CShadowSubPage(pStyle) {}
};

class CDropShadowPage : public CShadowSubPage {
    DECLARE_DYNAMIC(CDropShadowPage)
public:
    explicit CDropShadowPage(CzStyle* pStyle);
    ~CDropShadowPage() override;
    BOOL fnCreatePage(UINT nTemplate, CWnd* pParent) override;
    BOOL fnLoadFromStyle() override;
    int fnCollect(BOOL bReport) override;
    BOOL fnFitControls() override;
    void fnEnableControls(BOOL bOn) override;
    void fnRepaintPreviews() override;
    BOOL fnUpdateDependentControls() override;
    BOOL fnBindStyle() override;

    double m_dOffsetX = 0, m_dOffsetY = 0;
    double *m_pOffsetX = nullptr, *m_pOffsetY = nullptr;
    int m_nTransparency = 0;
    int* m_pTransparency = nullptr;
    int m_nSoftEdge = 0;
    int* m_pSoftEdge = nullptr;
    CColorBoxEx* m_pColorBox = nullptr;
    CzPureColor* m_pColor = nullptr;

protected:
    void fnOnCommand(UINT nId, UINT nCode) override;
    LRESULT fnOnCellColor(UINT nId, COLORREF colour) override;
};

class CExtrudeShadowPage : public CShadowSubPage {
    DECLARE_DYNAMIC(CExtrudeShadowPage)
public:
    explicit CExtrudeShadowPage(CzStyle* pStyle);
    ~CExtrudeShadowPage() override;
    BOOL fnCreatePage(UINT nTemplate, CWnd* pParent) override;
    BOOL fnLoadFromStyle() override;
    int fnCollect(BOOL bReport) override;
    BOOL fnFitControls() override;
    void fnEnableControls(BOOL bOn) override;
    void fnRepaintPreviews() override;
    BOOL fnUpdateDependentControls() override;
    BOOL fnBindStyle() override;

    double m_dOffsetX = 0, m_dOffsetY = 0;
    double *m_pOffsetX = nullptr, *m_pOffsetY = nullptr;
    int* m_pApplyMode = nullptr;
    CzLineColor* m_pColor = nullptr;
    CBufWndEx* m_pCell = nullptr;
    CBuf m_rampBuf;

protected:
    void fnOnCommand(UINT nId, UINT nCode) override;
    LRESULT fnOnCellColor(UINT nId, COLORREF colour) override;
    void fnShowKind(BOOL bEnabled);
};

class CGlowShadowPage : public CShadowSubPage {
    DECLARE_DYNAMIC(CGlowShadowPage)
public:
    explicit CGlowShadowPage(CzStyle* pStyle);
    ~CGlowShadowPage() override;
    BOOL fnCreatePage(UINT nTemplate, CWnd* pParent) override;
    BOOL fnLoadFromStyle() override;
    int fnCollect(BOOL bReport) override;
    BOOL fnFitControls() override;
    void fnEnableControls(BOOL bOn) override;
    void fnRepaintPreviews() override;
    BOOL fnUpdateDependentControls() override;
    BOOL fnBindStyle() override;

    double m_dIntensity = 0;
    double* m_pIntensity = nullptr;
    int m_nSoftEdge = 0;
    int* m_pSoftEdge = nullptr;
    int m_nTransparency = 0;
    int* m_pTransparency = nullptr;
    CzPureColor* m_pColor = nullptr;
    CColorBoxEx* m_pColorBox = nullptr;

protected:
    void fnOnCommand(UINT nId, UINT nCode) override;
    LRESULT fnOnCellColor(UINT nId, COLORREF colour) override;
};

class CShadowPage : public CObjStylePage {
    DECLARE_DYNAMIC(CShadowPage)
public:
    explicit CShadowPage(CzStyle* pStyle);
    ~CShadowPage() override;

    BOOL fnCreatePage(UINT nTemplate, CWnd* pParent) override;
    BOOL fnLoadFromStyle() override;
    int fnCollect(BOOL bReport) override;
    void fnSetModified(BOOL bOn, int nDelay) override;
    BOOL fnFitControls() override;
    INT_PTR fnToolHitTest(CPoint point, TOOLINFO* pTI) override;
    void fnEnableControls(BOOL bOn) override;
    void fnRepaintPreviews() override;
    BOOL fnUpdateDependentControls() override;
    BOOL fnBindStyle() override;

    CObjStylePage* fnGetSubPage(int nKind) const;

    int* m_pKind = nullptr;
    // In creation order: none, drop, extrude, glow.
    CShadowSubPage* m_created[4] = {};
    // By kind: none, drop, glow, extrude.
    CShadowSubPage* m_byKind[4] = {};

protected:
    void fnOnCommand(UINT nId, UINT nCode) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
};
