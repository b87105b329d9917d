#pragma once
// The suite's dialog bar: a dialog bar made from a template that takes
// part in the common notification (0x607). Code 3 (tool tips on with
// lParam 1, off with 0) is the bar's own; every other code goes on to all
// the bar's windows, so that the pages and boxes inside hear the host. A
// press on the bar's background drags it, a double click docks or floats it.

#include "platform/mfc/CDialogBar.h"

#define ZFC_TOOLTIPS 3

class KN_EXPORT CzDialogBar : public CDialogBar {
    DECLARE_DYNAMIC(CzDialogBar)
public:
    CzDialogBar();
    ~CzDialogBar() override;

    // A notification from a window of the bar (or the host) with the code,
    // wParam and lParam of a common notification; the bar's own part of it.
    // Nonzero when handled.
    virtual LRESULT fnOnNotify(CWnd* pSender, int nCode, WPARAM wParam, LPARAM lParam);

    // Windows inside the bar pass presses on their background here (in bar
    // coordinates), so the bar can be dragged by them.
    afx_msg void OnLButtonDown(UINT nFlags, CPoint point);
    afx_msg void OnLButtonDblClk(UINT nFlags, CPoint point);

protected:
    afx_msg LRESULT OnZFCCommNotify(WPARAM wParam, LPARAM lParam);
    DECLARE_MESSAGE_MAP()
};
