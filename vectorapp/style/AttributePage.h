#pragma once
// The General page: line width, anti-aliasing, uniform or gradient
// transparency, soft edge, line cap and line join.

#include "vectorapp/style/ObjStylePage.h"

class CAttributePage : public CObjStylePage {
    DECLARE_DYNAMIC(CAttributePage)
public:
    CAttributePage();
    explicit CAttributePage(CzStyle* pStyle);
    ~CAttributePage() override;

    BOOL fnCreatePage(UINT nTemplate, CWnd* pParent) override;
    BOOL fnLoadFromStyle() override;
    int fnCollect(BOOL bReport) override;
    BOOL fnFitControls() override;
    void fnEnableControls(BOOL bOn) override;
    void fnRepaintPreviews() override;
    BOOL fnUpdateDependentControls() override;
    BOOL fnBindStyle() override;
    BOOL fnIsUnchanged() override;

    CBufWndEx* fnGetCell() const { return m_pCell; }

    double m_dLineWidth = 0;
    double* m_pLineWidth = nullptr;
    int m_nSoftEdge = 0;
    int* m_pSoftEdge = nullptr;
    int m_nTransparency = 0;
    int* m_pTransparency = nullptr;
    int* m_pTransKind = nullptr;
    CzGradFill* m_pGradTrans = nullptr;
    CBufWndEx* m_pCell = nullptr;
    int* m_pAntiAliasing = nullptr;
    int* m_pLineCap = nullptr;
    int* m_pLineJoint = nullptr;
    int* m_pShadowKind = nullptr;

protected:
    void fnOnCommand(UINT nId, UINT nCode) override;
    // The gradient transparency shown in the cell; nFunction names the
    // caller in an error record (0 loading, 1 after the dialog).
    BOOL fnRenderPreview(int nFunction);
    BOOL fnIsPageEnabled();
};
