#pragma once
// The tool panel's ten tool buttons (control ids 450..459, tools 500..509)
// in two columns of five. Selecting a tool checks its button and makes it
// the attribute toolbar's current tool.

#include "platform/mfc/CWnd.h"
#include "platform/suite/zfccnbtn/ToolBtn.h"

// Error module of the tool buttons.
constexpr int VXERR_TOOLBUTTONS = 16034;

class CToolBtnGroup : public CWnd {
public:
    static constexpr int kCount = 10;
    static constexpr UINT kFirstCtrlId = 450;

    CToolBtnGroup();
    // The group window (control id nID) in the parent, its buttons made;
    // FALSE (1001 recorded for a button that cannot be made) on failure.
    BOOL fnCreate(CWnd* pParent, UINT nID);
    // Acts as a click on the button of the tool; FALSE when no button has
    // that tool id (500..509).
    BOOL fnSelectTool(int nToolId);
    // The buttons' size (w x h each); the group is 2w x 5h.
    void fnSetButtonSize(SIZE button);
    SIZE fnGetSize() const { return SIZE{2 * m_button.cx, m_nRows * m_button.cy}; }
    // The strips for large or small, colour or grey buttons.
    void fnSetLook(BOOL bLarge, BOOL bColor);
    // Index of the button under a point of the group, -1 for none.
    int fnButtonAt(CPoint pt) const;
    INT_PTR OnToolHitTest(CPoint point, TOOLINFO* pTI) const override;

    int m_nCount = kCount;
    int m_nCurrent = 1; // the current button's index (tool id - 500)
    CToolBtn m_buttons[kCount];
    int m_nRows = (kCount + 1) / 2;
    SIZE m_button{24, 22};
    BOOL m_bLarge = FALSE;
    BOOL m_bColor = TRUE;

    // For tests: the button (0-based) whose creation fails; -1 for none.
    static int s_nFailButton;

protected:
    void fnPlaceButtons();
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    afx_msg void OnSize(UINT nType, int cx, int cy);
    DECLARE_MESSAGE_MAP()
};

// The tool panel's button group (one per program).
CToolBtnGroup& VxToolButtons();
