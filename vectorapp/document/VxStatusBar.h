#pragma once
// The main window's status bar: positions, dragged rectangles with their
// size and, while text is edited, the insert or overwrite pane.

#include "platform/suite/zfcstatu/Status.h"

class CVxStatusBar : public CStatus {
public:
    CVxStatusBar();
    ~CVxStatusBar() override;

    int fnSetPanes() override;
    int fnLoadStrings() override;
    // 0 one pane, 1 with the insert pane; the old layout stays on failure.
    int fnSetLayout(int nLayout);
    // Pane 0: "(x,y) " and, with colour bytes, their colour value.
    void fnShowPosition(double x, double y, int nKind, const BYTE* pColor, int nFlag);
    // Pane 0: "(x1,y1)-(x2,y2) " and, with bSize, "W:w H:h" counting both ends.
    void fnShowPosSize(double x1, double y1, double x2, double y2, BOOL bSize);
    void fnSetInsertMode(BOOL bInsert);

    CString m_strPosFormat;
    CString m_strRangeFormat;
    CString m_strSizeFormat;
    int m_nLayout = 0;
    int m_bOverwrite = 0;

protected:
    BOOL fnCanShow() const;
    afx_msg void OnRButtonDown(UINT nFlags, CPoint point);
    afx_msg void OnLButtonDblClk(UINT nFlags, CPoint point);
    DECLARE_MESSAGE_MAP()
};

// The program's status bar (the main frame's), or null.
CVxStatusBar* VxStatusBar();
