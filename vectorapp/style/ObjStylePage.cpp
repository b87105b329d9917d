// The style pages' common machinery.

#include "vectorapp/style/ObjStylePage.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "platform/mfc/CControlBar.h"
#include "platform/mfc/CDialogBar.h"
#include "platform/suite/z32comm/ErrCodes.h"
#include "platform/suite/z32comm/ErrInfo.h"
#include "platform/suite/zfccomm/ColorFilter.h"
#include "platform/suite/zfccomm/CommNotify.h"
#include "platform/suite/zfccomm/DlgItemInt.h"
#include "platform/user/User.h"
#include "platform/user/controls/ToolTip.h"
#include "platform/user/controls/UpDown.h"
#include "vectorapp/document/VxDelayTimer.h"
#include "vectorapp/document/VxHelpers.h"
#include "vectorapp/document/VxMessages.h"
#include "vectorapp/document/VxSettings.h"
#include "vectorapp/resources/VxStyleRes.h"
#include "vectorapp/style/StylePSheet.h"
#include "vectorapp/view/VxCells.h"

// Moves values between the controls of a style page and the CzStyle it edits in place. Values are
// written to the controls with m_bUpdating set, typed text comes back through CCollect, and a
// change goes to the parent as WM_VX_PAGECHANGE. WindowProc turns commands, spin clicks, tip
// requests and cell colours into calls that a derived page can override. The style is borrowed:
// the page holds a pointer to it and does not delete it. The free functions at the end open the
// engine's dialogs and paint and hand over preview buffers.
IMPLEMENT_DYNAMIC(CObjStylePage, CDialog)

CObjStylePage::CObjStylePage() = default;

CObjStylePage::CObjStylePage(CzStyle* pStyle) : m_pStyle(pStyle) {}

CObjStylePage::~CObjStylePage() {
    // The derived part of the page is already destroyed here, so messages sent while the window
    // goes down reach this class's handlers only. A page whose window was never created has
    // nothing to destroy.
    if (m_hWnd)
        DestroyWindow();
}

BOOL CObjStylePage::fnCreatePage(UINT nTemplate, CWnd* pParent) {
    if (VxUIConfig().m_bToolTip)
        EnableToolTips(TRUE);
    return Create(nTemplate, pParent);
}

// After a load the controls and the style agree, so the page's own change flag is dropped;
// m_bModified is left as it was.
BOOL CObjStylePage::fnLoadFromStyle() {
    m_bChanged = FALSE;
    return TRUE;
}

int CObjStylePage::fnCollect(BOOL) {
    return VXCOLLECT_UNCHANGED;
}

// Turning the flag on sends the message synchronously, so the parent's handler has run when this
// returns. Turning it off sends nothing and also clears m_bChanged. Without a parent only the flag
// is set.
void CObjStylePage::fnSetModified(BOOL bOn, int nDelay) {
    m_bModified = bOn;
    if (bOn) {
        if (CWnd* parent = GetParent())
            parent->SendMessage(WM_VX_PAGECHANGE, static_cast<WPARAM>(nDelay), 0);
    } else {
        m_bChanged = FALSE;
    }
}

BOOL CObjStylePage::fnFitControls() {
    return TRUE;
}

INT_PTR CObjStylePage::fnToolHitTest(CPoint point, TOOLINFO* pTI) {
    return CWnd::OnToolHitTest(point, pTI);
}

void CObjStylePage::fnEnableControls(BOOL) {}

void CObjStylePage::fnRepaintPreviews() {}

BOOL CObjStylePage::fnUpdateDependentControls() {
    return TRUE;
}

// Climbs the whole parent chain, so it also works for a page nested inside another page. Null when
// no ancestor is a style sheet.
CWnd* CObjStylePage::fnGetSheet() {
    for (CWnd* w = GetParent(); w; w = w->GetParent())
        if (w->IsKindOf(RUNTIME_CLASS(CzStylePSheet)))
            return w;
    return nullptr;
}

BOOL CObjStylePage::fnBindStyle() {
    return TRUE;
}

BOOL CObjStylePage::fnIsUnchanged() {
    return FALSE;
}

// ---------------------------------------------------------------- values

int CObjStylePage::fnTypingDelay() {
    return static_cast<int>(VxUpdateDelay());
}

double CObjStylePage::fnRound1(double d) {
    // Halves round away from zero: 2.25 becomes 22.5, then 23, then 2.3, and -2.25 becomes -2.3.
    // The product with 0.1 can be off in the last binary digit, so compare results with a
    // tolerance.
    return std::round(d * 10.0) * 0.1;
}

CString CObjStylePage::fnFormat(double dValue, int nFormatId) {
    // The string resource is used as a printf pattern, so it must hold exactly one conversion, for
    // a double. A string that loads but is empty falls back like a missing one.
    CString format;
    if (!format.LoadString(static_cast<UINT>(nFormatId)) || format.IsEmpty())
        format.LoadString(IDS_FMT_OFFSET);
    char text[64];
    // Longer output is cut to 63 characters and the terminator. The trim below removes blanks that
    // a field width in the pattern may add.
    std::snprintf(text, sizeof text, static_cast<const char*>(format), dValue);
    CString out(text);
    out.TrimLeft();
    out.TrimRight();
    return out;
}

void CObjStylePage::fnShowReal(int nEditId, double dValue, int nFormatId) {
    // Setting the text raises EN_CHANGE at once, and fnTyped ignores it while the flag is set. The
    // old value is restored instead of FALSE, so a call inside a larger update does not end that
    // update's guard early.
    const BOOL was = m_bUpdating;
    m_bUpdating = TRUE;
    SetDlgItemText(nEditId, fnFormat(fnRound1(dValue), nFormatId));
    m_bUpdating = was;
}

void CObjStylePage::fnShowInt(int nEditId, int nValue) {
    const BOOL was = m_bUpdating;
    m_bUpdating = TRUE;
    // The last argument asks for signed output, so a negative value passed through UINT still
    // shows its minus sign.
    SetDlgItemInt(nEditId, static_cast<UINT>(nValue), TRUE);
    m_bUpdating = was;
}

CRect CObjStylePage::fnPlaceRect(int nPlaceId) {
    // A missing placeholder gives a 1 by 1 rectangle at the origin, not an empty one.
    CRect r(0, 0, 1, 1);
    if (CWnd* place = GetDlgItem(nPlaceId)) {
        place->GetWindowRect(&r);
        ScreenToClient(&r);
    }
    return r;
}

void CObjStylePage::fnShow(std::initializer_list<int> ids, BOOL bShow) {
    for (int id : ids)
        if (CWnd* w = GetDlgItem(id))
            w->ShowWindow(bShow ? SW_SHOW : SW_HIDE);
}

void CObjStylePage::fnEnable(std::initializer_list<int> ids, BOOL bOn) {
    for (int id : ids)
        if (CWnd* w = GetDlgItem(id))
            w->EnableWindow(bOn);
}

void CObjStylePage::fnCheckRadio(int nFirst, int nLast, int nId, BOOL bPageEnabled) {
    // An already checked button is left alone, which avoids needless enabling and disabling.
    if (IsDlgButtonChecked(nId) == BST_CHECKED)
        return;
    // The group's ids must be consecutive, since both loops and CheckRadioButton work on the
    // range. With bPageEnabled FALSE every button of the range ends up disabled, whatever its
    // state before.
    for (int id = nFirst; !bPageEnabled && id <= nLast; ++id)
        fnEnable({id}, TRUE);
    CheckRadioButton(nFirst, nLast, nId);
    for (int id = nFirst; !bPageEnabled && id <= nLast; ++id)
        fnEnable({id}, FALSE);
}

void CObjStylePage::fnCheckButton(int nId, BOOL bCheck, BOOL bPageEnabled) {
    // Both sides are reduced to true or false: any non-zero bCheck means checked, and an
    // indeterminate box counts as unchecked.
    if ((IsDlgButtonChecked(nId) == BST_CHECKED) == (bCheck != 0))
        return;
    if (!bPageEnabled)
        fnEnable({nId}, TRUE);
    CheckDlgButton(nId, bCheck ? BST_CHECKED : BST_UNCHECKED);
    if (!bPageEnabled)
        fnEnable({nId}, FALSE);
}

BOOL CObjStylePage::fnAddSpinField(int nEditId, int nSpinId, double* pValue, double dLower, double dUpper,
                                   int nFormatId) {
    // A spin control is bound once. A second call with the same spin id keeps the first pointer,
    // bounds and format.
    for (const tagSPINFIELD& f : m_spinFields)
        if (f.nSpinId == nSpinId)
            return TRUE;
    CString probe;
    const int format = probe.LoadString(static_cast<UINT>(nFormatId)) ? nFormatId : IDS_FMT_OFFSET;
    if (!GetDlgItem(nEditId))
        return FALSE;
    if (CWnd* spin = GetDlgItem(nSpinId)) {
        // The range 0 to 1 turns the thumb position into a mere direction, which fnSpin reads; the
        // number itself lives in *pValue.
        spin->SendMessage(UDM_SETRANGE32, 0, 1);
        spin->SendMessage(UDM_SETPOS32, 0, 0);
    }
    // The entry keeps the pointer, not the number, so the variable must stay alive and in place as
    // long as clicks can arrive.
    m_spinFields.push_back({nSpinId, dLower, dUpper, pValue, format});
    const BOOL was = m_bUpdating;
    m_bUpdating = TRUE;
    SetDlgItemText(nEditId, fnFormat(*pValue, format));
    m_bUpdating = was;
    return TRUE;
}

// One click on a bound spin control: thumb position 1 is a step up, 0 a
// step down; the value is kept in its bounds.
BOOL CObjStylePage::fnSpin(HWND hSpin, int nPos) {
    const int spinId = ::GetDlgCtrlID(hSpin);
    for (tagSPINFIELD& f : m_spinFields) {
        if (f.nSpinId != spinId)
            continue;
        // The movement preference sets the step: below 1.0 a click moves by 0.1, otherwise by 1.0.
        // With a lower bound of 0, a step down from 0.5 by 1.0 gives -0.5 and is kept at 0.
        const double step = VxPreferences().m_dMovement < 1.0 ? 0.1 : 1.0;
        double v = *f.pValue + (nPos >= 1 ? step : -step);
        v = std::fmin(std::fmax(v, f.dLower), f.dUpper);
        *f.pValue = v;
        fnSetModified(TRUE, fnTypingDelay());
        HWND buddy = reinterpret_cast<HWND>(::SendMessage(hSpin, UDM_GETBUDDY, 0, 0));
        // The step was reported by fnSetModified above, so the guard keeps the EN_CHANGE of the
        // new text from reporting it a second time.
        if (buddy) {
            const BOOL was = m_bUpdating;
            m_bUpdating = TRUE;
            ::SetWindowTextA(buddy, fnFormat(v, f.nFormatId));
            m_bUpdating = was;
            ::SendMessage(buddy, EM_SETSEL, 0, -1);
            ::SendMessage(buddy, EM_SCROLLCARET, 0, 0);
        }
        return TRUE;
    }
    // An unbound spin control is not handled here, and WindowProc passes its scroll message on to
    // the dialog.
    return FALSE;
}

// ---------------------------------------------------------------- collecting

void CObjStylePage::CCollect::Real(int nId, double dLo, double dHi, double* pWorking, double* pStyle,
                                   int nFormatId) {
    // With 2.5 in the style, a typed 2.54 differs by 0.04 and the field goes back to 2.5. A typed
    // 2.57 differs by 0.07: the style takes 2.57, while the working value and the field get 2.6. A
    // later 2.6 is then only 0.03 away and counts as unchanged.
    double v = *pWorking;
    if (zlDBDataCheck(page->m_hWnd, nId, dLo, dHi, &v, bReport && !nFirstBad)) {
        // Differences below the tolerance are typing noise; a whole 0.05
        // counts even where the subtraction gives a hair less.
        if (std::fabs(v - *pStyle) >= 0.05 - 1e-9) {
            *pStyle = v;
            *pWorking = v;
            bChanged = TRUE;
        } else {
            *pWorking = *pStyle;
        }
    } else {
        *pWorking = *pStyle;
        // Zero means no failure yet, so a field with control id 0 could not be recorded.
        if (!nFirstBad)
            nFirstBad = nId;
    }
    *pWorking = CObjStylePage::fnRound1(*pWorking);
    // The field is rewritten in every case, so rejected text is replaced by the style's value.
    page->fnShowReal(nId, *pWorking, nFormatId);
}

// Whole numbers are compared exactly, with no tolerance, and the field is rewritten only when its
// text was rejected.
void CObjStylePage::CCollect::Int(int nId, int nLo, int nHi, int* pWorking, int* pStyle) {
    int v = *pWorking;
    if (zlGetDlgItemInt(page->m_hWnd, nId, &v, nLo, nHi, TRUE, bReport && !nFirstBad)) {
        if (v != *pStyle) {
            *pStyle = v;
            bChanged = TRUE;
        }
        *pWorking = v;
    } else {
        *pWorking = *pStyle;
        page->fnShowInt(nId, *pStyle);
        if (!nFirstBad)
            nFirstBad = nId;
    }
}

// One bad field does not undo the good ones, so the bits combine: changed and invalid gives 3,
// unchanged and invalid gives 6. Callers must test bits, not compare the whole value.
int CObjStylePage::CCollect::Result(BOOL bPageChanged) {
    if (nFirstBad)
        zlSetEditFocus(page->m_hWnd, nFirstBad);
    const int invalid = nFirstBad ? VXCOLLECT_INVALID : 0;
    return ((bChanged || bPageChanged) ? VXCOLLECT_CHANGED : VXCOLLECT_UNCHANGED) | invalid;
}

// ---------------------------------------------------------------- messages

void CObjStylePage::fnOnCommand(UINT, UINT) {}

LRESULT CObjStylePage::fnOnCellColor(UINT, COLORREF) {
    return 0;
}

void CObjStylePage::fnTyped(UINT nCode) {
    if (nCode == EN_CHANGE && !m_bUpdating)
        fnSetModified(TRUE, fnTypingDelay());
}

BOOL CObjStylePage::fnNeedText(NMHDR* pHdr) {
    auto* info = reinterpret_cast<NMTTDISPINFOA*>(pHdr);
    // Only with this flag is idFrom a window handle; otherwise it is a plain id and GetDlgCtrlID
    // would be given a wrong value.
    if (!(info->uFlags & TTF_IDISHWND))
        return FALSE;
    const int id = ::GetDlgCtrlID(reinterpret_cast<HWND>(pHdr->idFrom));
    if (id == 0)
        return FALSE;
    CString text;
    if (text.LoadString(static_cast<UINT>(id))) {
        // The control's string may hold a longer prompt, a newline and the tip, as in "Width of
        // the line\nWidth", which shows "Width". Without a newline the whole string is the tip.
        const int newline = text.Find('\n');
        if (newline >= 0)
            text = text.Mid(newline + 1);
    }
    // strncpy writes no terminator when the text fills the space, so the cleared last byte ends
    // the string.
    std::memset(info->szText, 0, sizeof info->szText);
    std::strncpy(info->szText, static_cast<const char*>(text), sizeof info->szText - 1);
    info->lpszText = info->szText;
    return TRUE;
}

LRESULT CObjStylePage::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_COMMAND:
        // IDOK and IDCANCEL go on to the dialog, which calls OnOK and OnCancel below. Commands
        // without a control handle, such as menu items, go on too.
        if (lParam && LOWORD(wParam) != IDOK && LOWORD(wParam) != IDCANCEL) {
            fnOnCommand(LOWORD(wParam), HIWORD(wParam));
            return 0;
        }
        break;
    case WM_VSCROLL:
    case WM_HSCROLL:
        if (lParam && LOWORD(wParam) == SB_THUMBPOSITION &&
            fnSpin(reinterpret_cast<HWND>(lParam), HIWORD(wParam)))
            return 0;
        break;
    case WM_NOTIFY: {
        auto* hdr = reinterpret_cast<NMHDR*>(lParam);
        if (hdr && (hdr->code == TTN_NEEDTEXTA) && fnNeedText(hdr))
            return TRUE;
        break;
    }
    case ZFC_COMMNOTIFY:
        // Other sub-codes end here with 0 and do not reach the dialog.
        if (HIWORD(wParam) == VXCELL_CHANGED)
            return fnOnCellColor(LOWORD(wParam), static_cast<COLORREF>(lParam));
        return 0;
    case WM_LBUTTONDOWN: {
        const LRESULT r = CDialog::WindowProc(message, wParam, lParam);
        // The coordinates are signed 16-bit values, so 0xFFFF has to arrive as -1 and not as
        // 65535.
        ForwardMouseToParent(m_hWnd, WM_LBUTTONDOWN, wParam, static_cast<short>(LOWORD(lParam)),
                             static_cast<short>(HIWORD(lParam)));
        return r;
    }
    default:
        break;
    }
    return CDialog::WindowProc(message, wParam, lParam);
}

BOOL CObjStylePage::PreTranslateMessage(MSG* pMsg) {
    // Goes straight to CWnd, past CDialog's own version and its handling of dialog keys.
    return CWnd::PreTranslateMessage(pMsg);
}

// Applies at once with no delay. The base version is not called because it would end the dialog
// and take the page off the sheet.
void CObjStylePage::OnOK() {
    fnSetModified(TRUE, 0);
}

// Deliberately empty, since the base version would close the page.
void CObjStylePage::OnCancel() {}

// ---------------------------------------------------------------- helpers

COLORREF ApplyColorFilter(COLORREF colour, int nFlag) {
    // Indexed by the preference, so the order must match its values 0 and 1; the range test below
    // guards the index.
    static const int kFilter[] = {ZFC_FILTER_NTSC, ZFC_FILTER_PAL};
    const int pref = VxPreferences().m_nColorFilter;
    if (!nFlag || pref < 0 || pref > 1)
        return colour;
    return zlColorFilter(colour, kFilter[pref], nullptr, FALSE);
}

BOOL ForwardLButtonToDialogBar(CWnd* pWnd, UINT nFlags, CPoint point) {
    CWnd* parent = pWnd ? pWnd->GetParent() : nullptr;
    if (!parent || !parent->IsKindOf(RUNTIME_CLASS(CDialogBar)))
        return FALSE;
    ForwardMouseToParent(pWnd->m_hWnd, WM_LBUTTONDOWN, nFlags, point.x, point.y);
    return TRUE;
}

namespace {
// The option travels as an untyped pointer, so the dialog function and the option's type must
// match. The typed functions below make the pairs.
int RunZur(int (*show)(HWND, TGEDLG*), CWnd* pPage, TGEDLG* pDlg, void* pOption) {
    pDlg->pOption = pOption;
    std::memset(pDlg->nZero, 0, sizeof pDlg->nZero);
    return show(zlGetSafeParentHwnd(pPage ? pPage->m_hWnd : nullptr), pDlg);
}

int FillBuf(int (*engine)(const ZurFillRequest*), CBuf buf, const void* pOption, const RECT& rect) {
    const int w = rect.right - rect.left, h = rect.bottom - rect.top;
    // Only the size of the rectangle counts; its position is not passed to the engine.
    if (w <= 0 || h <= 0)
        return 0;
    ZurFillRequest request;
    request.hBuf = buf.m_hBuf;
    request.pOption = pOption;
    request.nWidth = w;
    // Rows are packed without padding: a width of 5 gives 15 bytes a row, not 16.
    request.nStride = 3 * w;
    request.nBytesPerPixel = 3;
    request.nHeight = h;
    request.nOne = 1;
    return engine(&request);
}
} // namespace

int ShowGradientOptionDialog(CWnd* pPage, TGEDLG* pDlg, GradOption* pOption) {
    return RunZur(zurShowMagicGrad, pPage, pDlg, pOption);
}

int ShowPaletteRampDialog(CWnd* pPage, TGEDLG* pDlg, CzPalette* pRamp) {
    return RunZur(zurShowPalRamp, pPage, pDlg, pRamp);
}

int ShowTextureOptionDialog(CWnd* pPage, TGEDLG* pDlg, TextureOption* pOption) {
    return RunZur(zurShowMagicTxrDlg, pPage, pDlg, pOption);
}

int FillBufWithGradient(CBuf buf, const GradOption* pOption, const RECT& rect) {
    return FillBuf(zurGradEngine, buf, pOption, rect);
}

int FillBufWithTexture(CBuf buf, const TextureOption* pOption, const RECT& rect) {
    return FillBuf(zurTextureEngine, buf, pOption, rect);
}

BOOL SetBufWndImage(CBuf buf, const RECT& rect, CBufWndEx* pCell) {
    if (!buf.m_hBuf || rect.right <= rect.left || rect.bottom <= rect.top)
        return TRUE;
    // The cell gets its own duplicate, so the caller can repaint its buffer without touching the
    // image on show until the next call.
    CBuf copy;
    if (!pCell || !buf.bufDupBuf(copy)) {
        c32SetDLLErrInfo(nullptr, C32ERR_NOMEMORY, 2, VXERR_STYLEPAL, 2, 0);
        ShowLastError();
        return FALSE;
    }
    pCell->fnSetBuf(copy.m_hBuf);
    pCell->Invalidate(FALSE);
    return TRUE;
}

BOOL AllocCellBuf(CBuf& buf, CWnd* pCell, COLORREF colour) {
    CRect client;
    pCell->GetClientRect(&client);
    const BYTE rgb[3] = {GetRValue(colour), GetGValue(colour), GetBValue(colour)};
    // A client area collapsed to nothing still gets a buffer of one pixel.
    return buf.bufAllocCore(24, std::max(1, client.Width()), std::max(1, client.Height()), 1, rgb, nullptr,
                            0) != 0;
}
