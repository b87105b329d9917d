/*
 * Splits the common notification between the bar and its contents: the tool-tip code alters the
 * bar's style, and other codes are sent down to the windows inside. Mouse presses go to the base
 * class.
 */
#include "platform/suite/zfcdlgbr/CzDialogBar.h"

#include "platform/suite/zfccomm/CommNotify.h"

IMPLEMENT_DYNAMIC(CzDialogBar, CDialogBar)

BEGIN_MESSAGE_MAP(CzDialogBar, CDialogBar)
ON_MESSAGE(ZFC_COMMNOTIFY, OnZFCCommNotify)
ON_WM_LBUTTONDOWN()
ON_WM_LBUTTONDBLCLK()
END_MESSAGE_MAP()

CzDialogBar::CzDialogBar() = default;
CzDialogBar::~CzDialogBar() = default;

LRESULT CzDialogBar::fnOnNotify(CWnd*, int, WPARAM, LPARAM) {
    return 0;
}

LRESULT CzDialogBar::OnZFCCommNotify(WPARAM wParam, LPARAM lParam) {
    if (HIWORD(wParam) == ZFC_TOOLTIPS) {
        const DWORD style = GetBarStyle();
        SetBarStyle(lParam ? (style | CBRS_TOOLTIPS) : (style & ~static_cast<DWORD>(CBRS_TOOLTIPS)));
        return 0;
    }
    // TRUE reaches nested windows as well; FALSE includes windows that have no permanent CWnd.
    SendMessageToDescendants(ZFC_COMMNOTIFY, wParam, lParam, TRUE, FALSE);
    return 0;
}

void CzDialogBar::OnLButtonDown(UINT nFlags, CPoint point) {
    CDialogBar::OnLButtonDown(nFlags, point);
}

void CzDialogBar::OnLButtonDblClk(UINT nFlags, CPoint point) {
    CDialogBar::OnLButtonDblClk(nFlags, point);
}
