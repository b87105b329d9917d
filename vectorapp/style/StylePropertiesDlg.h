#pragma once
// The style Properties dialog: a style item's style in its own copy of the
// style sheet, the item's sample picture with its type and character, the
// name, and Add, which hands the item to the caller's callback.

#include <functional>

#include "platform/suite/zfccomm/CzDialog.h"
#include "vectorapp/style/StyleItem.h"
#include "vectorapp/view/VxCells.h"

class CzStylePSheet;
class CAttributePage;
class CColorPage;
class CShadowPage;

// The Add callback: code 11, the edited item and the dialog window.
using VxStyleAddFn = int (*)(int nCode, CStyleItem* pItem, CWnd* pDialog);

class CStylePropertiesDlg : public CzDialog {
public:
    CStylePropertiesDlg(const CStyleItem& item, VxStyleAddFn pfnAdd, CWnd* pParent = nullptr);
    ~CStylePropertiesDlg() override;

    BOOL fnGetStyleItem(CStyleItem* pOut) const;

    CzStylePSheet* fnGetSheet() const { return m_pSheet; }
    CBufWndEx& fnGetCell() { return m_cell; }
    // How far the sheet made the dialog grow.
    CSize fnGetGrowth() const { return m_growth; }

protected:
    BOOL OnInitDialog() override;
    void OnOK() override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    // The first showing builds the sheet and the sample cell.
    BOOL fnBuild();
    void fnRenderSample();
    void fnSampleType(UINT nId);
    // The current page collected and the character checked: FALSE when the
    // operation must stop.
    BOOL fnCommit();
    void fnMove(std::initializer_list<int> ids, int dx, int dy);

    CzStylePSheet* m_pSheet = nullptr;
    CAttributePage* m_pGeneral = nullptr;
    CColorPage* m_pColor = nullptr;
    CShadowPage* m_pShadow = nullptr;
    CBufWndEx m_cell;
    CStyleItem m_item;
    int m_nTypeButton = 0;
    VxStyleAddFn m_pfnAdd = nullptr;
    BOOL m_bUpdating = TRUE;
    BOOL m_bBuilt = FALSE;
    CSize m_growth{0, 0};
};
