#pragma once
// The Color page: the fill as none, a colour, a gradient or a texture, the
// line as none, a colour or a colour ramp with its direction, the even-odd
// rule and fill precedence.

#include "vectorapp/style/ObjStylePage.h"

class CColorPage : public CObjStylePage {
    DECLARE_DYNAMIC(CColorPage)
public:
    explicit CColorPage(CzStyle* pStyle);
    ~CColorPage() override;

    BOOL fnCreatePage(UINT nTemplate, CWnd* pParent) override;
    BOOL fnLoadFromStyle() override;
    int fnCollect(BOOL bReport) override;
    void fnEnableControls(BOOL bOn) override;
    void fnRepaintPreviews() override;
    BOOL fnBindStyle() override;

    CBufWndEx* fnGetFillCell() const { return m_pFillCell; }
    CBufWndEx* fnGetLineCell() const { return m_pLineCell; }

    CzFillColor* m_pFillColor = nullptr;
    int m_nFillRadio = 0;
    CzFillColor* m_pFillOptions = nullptr;
    CBuf m_gradBuf;
    CBuf m_textureBuf;
    CBufWndEx* m_pFillCell = nullptr;
    CzLineColor* m_pLineColor = nullptr;
    int m_nLineRadio = 0;
    CzLineColor* m_pLineOptions = nullptr;
    CBuf m_rampBuf;
    CBufWndEx* m_pLineCell = nullptr;
    int* m_pEvenOdd = nullptr;
    int* m_pFillPrecedence = nullptr;

protected:
    void fnOnCommand(UINT nId, UINT nCode) override;
    LRESULT fnOnCellColor(UINT nId, COLORREF colour) override;
    void fnShowFill(int nKind);
    void fnShowLine(int nKind, BOOL bEnabled);
    void fnFillCellClick();
    void fnLineCellClick();
    RECT fnBufRect(CBuf buf) const;
};
