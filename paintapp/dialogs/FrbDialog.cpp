// The dialog base and the shared field rules.

#include "paintapp/dialogs/FrbDialog.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <vector>

#include "paintapp/document/FrbStrings.h"
#include "platform/mfc/CWinApp.h"
#include "platform/suite/z32comm/MessageBox.h"
#include "platform/suite/zfccomm/DlgItemInt.h"
#include "platform/suite/zfccomm/Messages.h"
#include "platform/suite/zfccomm/TimeCodeCtl.h"
#include "platform/user/User.h"
#include "platform/user/controls/ComboBox.h"

// Gives dialogs a common start and holds the helpers that show, read and convert their fields. A
// subclass calls OnInitDialog first to get placed, then fills its controls, and returns through
// fnFailInit when a step fails. A rate reaches the combo as text from FrbRateText and comes back
// as a number through FrbReadRate. Messages go from a string id through FormatV to the message
// box.
IMPLEMENT_DYNAMIC(CFrbDialog, CzDialog)

HWND FrbMainWindow() {
    CWnd* main = AfxGetMainWnd();
    return main ? main->m_hWnd : nullptr;
}

CFrbDialog::CFrbDialog(UINT nIDTemplate, CWnd* pParentWnd)
    : CzDialog(nIDTemplate, pParentWnd ? pParentWnd : AfxGetMainWnd()) {
    m_nIDHelp = 0;
}

BOOL CFrbDialog::OnInitDialog() {
    const BOOL result = CzDialog::OnInitDialog();
    HWND reference = m_pParentWnd ? m_pParentWnd->m_hWnd : FrbMainWindow();
    z32MoveWindow(m_hWnd, reference, 1);
    return result;
}

BOOL CFrbDialog::fnFailInit() {
    zlShowErrMessage(m_hWnd);
    EndDialog(IDCANCEL);
    return FALSE;
}

// GetWindowRect answers in screen coordinates, so the rectangle is mapped to hDlg as two points.
// On FALSE pRect is left untouched.
BOOL FrbItemClientRect(HWND hDlg, int nId, RECT* pRect) {
    HWND item = ::GetDlgItem(hDlg, nId);
    if (!item)
        return FALSE;
    ::GetWindowRect(item, pRect);
    ::MapWindowPoints(nullptr, hDlg, reinterpret_cast<POINT*>(pRect), 2);
    return TRUE;
}

// The two fractional rates are matched within 0.0005 before the general test, or 29.97 would come
// out as "29.970". A rate counts as whole when its first three decimals are zero: 25.0 compares
// 25000 with 25000 and gives "25", while 12.5 compares 12000 with 12500 and gives "12.500".
std::string FrbRateText(double dRate) {
    char text[32];
    const double whole = std::trunc(dRate);
    if (std::fabs(dRate - 29.97) < 0.0005)
        std::snprintf(text, sizeof text, "%.2f", dRate);
    else if (std::fabs(dRate - 23.976) < 0.0005)
        std::snprintf(text, sizeof text, "%.3f", dRate);
    else if (whole * 1000.0 == std::trunc(dRate * 1000.0 + 1e-7))
        std::snprintf(text, sizeof text, "%d", static_cast<int>(whole));
    else
        std::snprintf(text, sizeof text, "%.3f", dRate);
    return text;
}

void FrbFillRateCombo(HWND hDlg, int nId, double dRate) {
    HWND combo = ::GetDlgItem(hDlg, nId);
    for (UINT id = 24021; id <= 24026; ++id)
        ::SendMessageA(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(FrbString(id).c_str()));
    ::SendMessageA(combo, CB_LIMITTEXT, 7, 0);
    ::SetWindowTextA(combo, FrbRateText(dRate).c_str());
}

void FrbTakeRateChoice(HWND hDlg, int nId) {
    HWND combo = ::GetDlgItem(hDlg, nId);
    const LRESULT sel = ::SendMessageA(combo, CB_GETCURSEL, 0, 0);
    if (sel == CB_ERR)
        return;
    const LRESULT length = ::SendMessageA(combo, CB_GETLBTEXTLEN, static_cast<WPARAM>(sel), 0);
    if (length < 0)
        return;
    // The length the combo reports leaves out the terminating zero, hence the extra byte.
    std::vector<char> text(static_cast<size_t>(length) + 1, 0);
    ::SendMessageA(combo, CB_GETLBTEXT, static_cast<WPARAM>(sel), reinterpret_cast<LPARAM>(text.data()));
    ::SetWindowTextA(combo, text.data());
}

BOOL FrbReadRate(HWND hDlg, int nId, double* pdRate, BOOL bTell) {
    return zlGetDlgItemFloat(hDlg, nId, pdRate, 1.0, 60.0, bTell, 0);
}

// Frames beyond the last whole second are dropped. If the two rates count 25 and 30 frames per
// second, 110 frames become 4 seconds and then 120 frames; with lMaxFrames at 100 that is too
// many, so 100 / 30 leaves 3 seconds, or 90 frames.
long FrbFramesAfterRateChange(long lFrames, double dOldRate, double dNewRate, long lMaxFrames) {
    long seconds = std::max(1L, lFrames / CTimeCode::fnFramesPerSecond(dOldRate));
    const long fps = CTimeCode::fnFramesPerSecond(dNewRate);
    if (seconds * fps > lMaxFrames)
        seconds = lMaxFrames / fps;
    return seconds * fps;
}

namespace {
std::string FormatV(const std::string& format, va_list args) {
    va_list copy;
    // The measuring pass uses up its argument list, so it works on a copy and leaves args for the
    // real formatting.
    va_copy(copy, args);
    const int n = std::vsnprintf(nullptr, 0, format.c_str(), copy);
    va_end(copy);
    if (n <= 0)
        return format;
    std::string out(static_cast<size_t>(n) + 1, '\0');
    std::vsnprintf(out.data(), out.size(), format.c_str(), args);
    out.resize(static_cast<size_t>(n));
    return out;
}
} // namespace

int FrbShowMessage(HWND hOwner, UINT nId, UINT nFlags, ...) {
    va_list args;
    va_start(args, nFlags);
    const std::string text = FormatV(FrbString(nId), args);
    va_end(args);
    return zlShowMessageText(hOwner, nFlags, text.c_str());
}

int FrbShowMaxFramesMessage(HWND hOwner, UINT nId, long lMaxFrames, double dRate) {
    // Adding 0.999 rounds a fractional rate up, so 29.97 counts as 30. With 100000 frames that
    // makes 3333 seconds, shown as 0 hours, 55 minutes, 33 seconds and 10 frames.
    const long fps = std::max(1, static_cast<int>(dRate + 0.999));
    const long seconds = lMaxFrames / fps;
    return FrbShowMessage(hOwner, nId, MB_OK | MB_ICONEXCLAMATION, static_cast<int>(seconds / 3600),
                          static_cast<int>(seconds / 60 % 60), static_cast<int>(seconds % 60),
                          static_cast<int>(lMaxFrames % fps), static_cast<int>(lMaxFrames));
}
