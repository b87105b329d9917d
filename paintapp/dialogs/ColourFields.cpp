/*
 * Gives a dialog a colour box and three number edits that show the same colour. FrbCreateColourBox
 * and FrbShowColourEdits set the two up; the dialog then passes its messages to
 * FrbColourFieldsMessage, which paints the marks and carries a colour picked in the box over to
 * the numbers and the edits. The other direction, from an edit to the box, is left to the dialog.
 */
#include "paintapp/dialogs/ColourFields.h"
#include "paintapp/document/Settings.h"
#include "platform/suite/fbrc/Fbrc.h"
#include "platform/suite/zfccolor/OneColorBox.h"
#include "platform/suite/zfccomm/CommNotify.h"
#include "platform/suite/zfccomm/DlgItemInt.h"
#include "platform/suite/zfccomm/ShowImage.h"
#include "platform/user/Paint.h"
#include "platform/user/User.h"

namespace {
enum : int { kRed = 1831, kBox = 1901, kPlace = 1902, kRedSpin = 1981 };
}

BOOL FrbCreateColourBox(CWnd* pDlg, COneColorBox& box, COLORREF cr) {
    HWND hDlg = pDlg->m_hWnd;
    HWND place = ::GetDlgItem(hDlg, kPlace), red = ::GetDlgItem(hDlg, kRed);
    if (!place || !red)
        return FALSE;
    RECT r{}, edit{};
    ::GetWindowRect(place, &r);
    ::GetWindowRect(red, &edit);
    ::MapWindowPoints(nullptr, hDlg, reinterpret_cast<POINT*>(&r), 2);
    // A red edit 20 pixels high gives a box 30 wide and 20 high at the placeholder's top left
    // corner.
    const int h = edit.bottom - edit.top;
    const RECT rc{r.left, r.top, r.left + h * 3 / 2, r.top + h};
    if (!box.fnCreate(pDlg, rc, kBox, WS_CHILD | WS_VISIBLE, 0))
        return FALSE;
    box.SendMessage(ZFC_COMMNOTIFY, 0xC0000, FrbSettingsValues().nFilterMode);
    box.fnSetColor(cr);
    return TRUE;
}

void FrbShowColourEdits(HWND hDlg, int nRed, int nGreen, int nBlue) {
    const int values[3] = {nRed, nGreen, nBlue};
    for (int i = 0; i < 3; ++i)
        zlSetDlgItemInt(hDlg, kRed + i, kRedSpin + i, 0, 255, values[i], 1);
}

namespace {
// The red, green and blue marks 13 pixels left of the edits.
void PaintMarks(HWND hDlg) {
    PAINTSTRUCT ps{};
    HDC dc = ::BeginPaint(hDlg, &ps);
    for (int i = 0; i < 3; ++i) {
        HWND edit = ::GetDlgItem(hDlg, kRed + i);
        if (!edit)
            continue;
        RECT r{};
        ::GetWindowRect(edit, &r);
        ::MapWindowPoints(nullptr, hDlg, reinterpret_cast<POINT*>(&r), 2);
        // The mark's top lies 4 pixels above the edit's middle: an edit from 40 to 60 puts it at
        // 46.
        zlShowResBmp(dc, Get_FBRC_InstanceHandle(), UINT(171 + i), r.left - 13, (r.top + r.bottom) / 2 - 4);
    }
    ::EndPaint(hDlg, &ps);
}
} // namespace

BOOL FrbColourFieldsMessage(HWND hDlg, UINT message, WPARAM wParam, LPARAM lParam, int& nRed, int& nGreen,
                            int& nBlue, int& bInitialized) {
    if (message == WM_PAINT) {
        PaintMarks(hDlg);
        return TRUE;
    }
    if (message != ZFC_COMMNOTIFY || LOWORD(wParam) != kBox || HIWORD(wParam) != ZFC_BOX_CHANGED)
        return FALSE;
    const COLORREF c = static_cast<COLORREF>(lParam);
    nRed = GetRValue(c);
    nGreen = GetGValue(c);
    nBlue = GetBValue(c);
    // The flag gets its former value back rather than 1, so a notice that comes before the dialog
    // is set up does not switch it on early.
    const int saved = bInitialized;
    bInitialized = 0;
    FrbShowColourEdits(hDlg, nRed, nGreen, nBlue);
    bInitialized = saved;
    return TRUE;
}
