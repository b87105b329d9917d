// The paste-over-frames dialog, its key pages and its pattern preview.

#include "paintapp/dialogs/MultiFramePasteDlg.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "paintapp/dialogs/FadeMask.h"
#include "paintapp/document/FrbStrings.h"
#include "paintapp/document/Settings.h"
#include "platform/kernel/Files.h"
#include "platform/kernel/Memory.h"
#include "platform/suite/z32comm/ErrInfo.h"
#include "platform/suite/fbrc/Fbrc.h"
#include "platform/suite/z32comm/IconButtons.h"
#include "platform/suite/z32cvt/Z32Cvt.h"
#include "platform/suite/z32file/OpenDialog.h"
#include "platform/suite/z32file/Z32File.h"
#include "platform/suite/z32tx/Z32Tx.h"
#include "platform/suite/zcimg/ZcImg.h"
#include "platform/suite/zfccomm/DlgItemInt.h"
#include "platform/suite/zfccomm/Masks.h"
#include "platform/suite/zfccomm/Messages.h"
#include "platform/user/Input.h"
#include "platform/user/Messages.h"
#include "platform/user/Paint.h"
#include "platform/user/Resources.h"
#include "platform/user/User.h"
#include "platform/user/controls/Button.h"
#include "platform/user/controls/ComboBox.h"
#include "platform/user/controls/Edit.h"
#include "platform/user/controls/TabControl.h"

namespace {
constexpr int kModule = 14602;
// The limit applies to each side separately: 2048 by 2048 is accepted, 2049 by 10 is refused.
constexpr int kMaxPatternSide = 2048;
// The buffer type in which the pattern is kept. fnMakeFadeMask reads it as one byte per pixel.
constexpr int kTypeGrey = 32;

// The ids of each radio pair are adjacent, as CheckRadioButton clears a whole id range before it
// sets one button.
enum : int {
    kSourceSel = 1801,
    kSourceLayer = 1802,
    kBackward = 1803,
    kForward = 1804,
    kNoTransition = 1811,
    kReverse = 1812,
    kSoftLevel = 1841,
    kPatternButton = 1861,
    kPlaceholder = 1889,
    kPreviewId = 1902,
    kLabelSeveral = 1888,
    kLabelTransition = 1890,
    kTabs = 1901,
};

// Records the error under a number that tells the failing place, and returns FALSE so that callers
// can return it directly. In OnInitDialog it stands before fnFailInit in a comma expression,
// because the error must be recorded before it is shown.
BOOL Fail(int nPoint) {
    c32SetDLLErrInfo(nullptr, 1001, 2, kModule, 1, nPoint);
    return FALSE;
}
} // namespace

// Lives as long as the program, so the next dialog starts with the pattern chosen last. An empty
// path stands for the built-in pattern.
std::string& FrbPastePatternPath() {
    static std::string path;
    return path;
}

// ---- key page -----------------------------------------------------------------

namespace {
enum : int { kTransparency = 1831, kX = 1832, kY = 1833 };
// The controls that fnEnableTransparency enables and disables together.
constexpr int kTransparencyControls[5] = {1881, 1941, 1831, 1981, 1882};
} // namespace

CPasteKeyPage::CPasteKeyPage() : CFrbDialog(387, nullptr), m_field{kTransparency, 1981, 1941, 99, 10} {}

BOOL CPasteKeyPage::fnCreate(CWnd* pParent) {
    return Create(387, pParent);
}

// The fields start at zero, and m_bInitialized is set last so that the changes made by filling
// them are not taken for typing.
BOOL CPasteKeyPage::OnInitDialog() {
    CDialog::OnInitDialog(); // a page is placed by its dialog
    m_nTransparency = m_nX = m_nY = 0;
    m_field.fnInit(m_hWnd, 0);
    zlSetDlgItemInt(m_hWnd, kX, 1982, -32000, 32000, 0, 1);
    zlSetDlgItemInt(m_hWnd, kY, 1983, -32000, 32000, 0, 1);
    m_bInitialized = 1;
    return TRUE;
}

// Keeps the members in step with the text while it is edited, without complaint about half-typed
// values. The final check is fnValidate.
BOOL CPasteKeyPage::OnCommand(WPARAM wParam, LPARAM lParam) {
    const int id = LOWORD(wParam), code = HIWORD(wParam);
    if (m_bInitialized && code == EN_CHANGE) {
        if (id == kTransparency)
            m_field.fnEdited(m_hWnd, &m_nTransparency);
        else if (id == kX || id == kY)
            zlGetDlgItemInt(m_hWnd, id, id == kX ? &m_nX : &m_nY, -32000, 32000, 1, 0);
    }
    return CFrbDialog::OnCommand(wParam, lParam);
}

LRESULT CPasteKeyPage::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    // Only a scroll that m_field recognises as its own is consumed; others go on to the base.
    if (message == WM_HSCROLL && m_field.fnScrolled(m_hWnd, wParam, lParam, &m_nTransparency))
        return 0;
    return CFrbDialog::WindowProc(message, wParam, lParam);
}

// Reads all three fields into locals first, so one bad field leaves every member as it was. It
// shows no message itself: the owning dialog's OnOK does that, and fnOnEnter just keeps the focus
// in the page.
BOOL CPasteKeyPage::fnValidate() {
    int t = 0, x = 0, y = 0;
    const BOOL ok = m_field.fnRead(m_hWnd, &t, FALSE) && zlGetDlgItemInt(m_hWnd, kX, &x, -32000, 32000, 1, 0) &&
                    zlGetDlgItemInt(m_hWnd, kY, &y, -32000, 32000, 1, 0);
    if (!ok)
        return FALSE;
    m_nTransparency = t;
    m_nX = x;
    m_nY = y;
    // The edit may have been changed by typing, so the slider is brought to the accepted value.
    m_field.fnMoveSlider(m_hWnd, t);
    return TRUE;
}

void CPasteKeyPage::fnEnableTransparency(BOOL bEnable) {
    if (!bEnable) {
        m_nTransparency = 0;
        // Resetting the field changes its edit text, and with the flag at 0 OnCommand ignores that
        // change. The old flag is put back instead of 1, so a page that was not yet initialised
        // does not become so here.
        const int saved = m_bInitialized;
        m_bInitialized = 0;
        m_field.fnInit(m_hWnd, 0);
        m_bInitialized = saved;
    }
    FrbEnableItems(m_hWnd, kTransparencyControls, 5, bEnable);
}

// Enter hands the focus to the owning dialog only when the values are valid; otherwise the user
// stays in the page to correct them. Escape leaves without the check.
void CPasteKeyPage::fnOnEnter() {
    if (fnValidate() && GetParent())
        GetParent()->SetFocus();
}

void CPasteKeyPage::fnOnEscape() {
    if (GetParent())
        GetParent()->SetFocus();
}

// ---- pattern preview ----------------------------------------------------------

CPatternPreview::CPatternPreview() {
    m_hDrawDib = DrawDibOpen();
}

CPatternPreview::~CPatternPreview() {
    if (m_hDrawDib)
        DrawDibClose(m_hDrawDib);
    if (m_hDib)
        ::GlobalFree(m_hDib);
    if (m_hWnd)
        DestroyWindow();
}

// Takes ownership of hDib, which must be a global memory handle because it is released with
// GlobalFree. The previous picture is freed here, the last one in the destructor. The window may
// not exist yet, hence the test before the repaint.
void CPatternPreview::fnSetDib(HGLOBAL hDib) {
    if (m_hDib)
        ::GlobalFree(m_hDib);
    m_hDib = hDib;
    if (m_hWnd)
        Invalidate();
}

// Draws only when there is a picture and m_bShown is set. In other cases the default handling of
// WM_PAINT leaves the window without the pattern.
LRESULT CPatternPreview::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message != WM_PAINT || !m_hDib || !m_bShown)
        return CWnd::WindowProc(message, wParam, lParam);
    PAINTSTRUCT ps{};
    HDC dc = ::BeginPaint(m_hWnd, &ps);
    RECT client{};
    ::GetClientRect(m_hWnd, &client);
    auto* header = static_cast<BITMAPINFOHEADER*>(::GlobalLock(m_hDib));
    // A failed lock skips only the drawing. EndPaint must still follow BeginPaint.
    if (header) {
        // A DIB header may give 0 colours to mean a full table, so for 8-bit pictures the full
        // count of 256 is written out before drawing.
        if (header->biBitCount == 8 && header->biClrUsed != 256)
            header->biClrUsed = 256;
        // The whole picture is stretched over the client area, so its proportions are not kept.
        // The height can be negative for a top-down DIB, hence the absolute value.
        DrawDibDraw(m_hDrawDib, dc, 0, 0, client.right, client.bottom, header, nullptr, 0, 0, header->biWidth,
                    std::abs(header->biHeight), DDF_BACKGROUNDPAL);
        ::GlobalUnlock(m_hDib);
    }
    ::EndPaint(m_hWnd, &ps);
    return 0;
}

// ---- the dialog ---------------------------------------------------------------

CMultiFramePasteDlg::CMultiFramePasteDlg(CWnd* pParent) : CFrbDialog(386, pParent) {}

// The pattern, the step mask and the palette belong to the dialog. Masks handed out by
// fnMakeFadeMask are no longer referenced here and belong to the caller.
CMultiFramePasteDlg::~CMultiFramePasteDlg() {
    delete m_pPreview;
    if (m_hPattern)
        buf32Free(m_hPattern);
    if (m_hStepMask)
        buf32Free(m_hStepMask);
    if (m_hPalette)
        ::DeleteObject(m_hPalette);
}

// Sets up source, direction and count first, then the pattern and its preview, then the two key
// pages. The order matters: loading a pattern hands its picture to the preview, and
// fnSourceChanged writes to controls of the pages. Each failing step records its error and ends
// the dialog through fnFailInit.
BOOL CMultiFramePasteDlg::OnInitDialog() {
    CFrbDialog::OnInitDialog();
    // The source: the selection, or the whole layer when there is none.
    if (!m_bHasSelection) {
        ::EnableWindow(::GetDlgItem(m_hWnd, kSourceSel), FALSE);
        m_bLayer = 1;
    }
    ::CheckRadioButton(m_hWnd, kSourceSel, kSourceLayer, m_bLayer ? kSourceLayer : kSourceSel);
    // The direction: forward unless at the last frame.
    m_bForward = m_nCurrent < m_nDocLast ? 1 : 0;
    if (m_nCurrent <= m_nDocFirst)
        ::EnableWindow(::GetDlgItem(m_hWnd, kBackward), FALSE);
    if (m_nCurrent >= m_nDocLast)
        ::EnableWindow(::GetDlgItem(m_hWnd, kForward), FALSE);
    ::CheckRadioButton(m_hWnd, kBackward, kForward, m_bForward ? kForward : kBackward);
    // The frames that lie beyond the current one in the chosen direction. At the only frame of a
    // document this is 0.
    m_nAvailable = m_bForward ? m_nDocLast - m_nCurrent : m_nCurrent - m_nDocFirst;
    // The count starts at about one second of frames, cut to what is available but at least 1. At
    // 29.97 it is 30; with 12 frames available it is 12, and with none it is 1.
    m_nCount = std::max(1, std::min(static_cast<int>(m_dRate + 0.999), m_nAvailable));
    m_tcCount.fnOnInitDialog(this, 1831, 3, 1981, 1883, 5, m_nCount, m_dRate, 1, std::max(1, m_nAvailable));

    // The pattern preview over its placeholder.
    RECT r{};
    const BOOL place = FrbItemClientRect(m_hWnd, kPlaceholder, &r);
    m_pPreview = new CPatternPreview;
    if (!m_pPreview || !place)
        return Fail(8), fnFailInit();
    if (!m_pPreview->CreateEx(WS_EX_CLIENTEDGE, nullptr, "", WS_CHILD | WS_VISIBLE, r, this, kPreviewId))
        return Fail(9), fnFailInit();
    // A remembered file may have gone or become unreadable since it was chosen. It is then
    // forgotten and the built-in pattern takes its place, and only a failure of that one ends the
    // dialog.
    const std::string remembered = FrbPastePatternPath();
    if (remembered.empty() || !fnLoadPattern(remembered)) {
        FrbPastePatternPath().clear();
        if (!fnLoadDefaultPattern())
            return fnFailInit();
    }
    // Clears what a failed load of the remembered pattern recorded, so that a later message does
    // not report it.
    c32ResetDLLErrInfo();

    ::CheckDlgButton(m_hWnd, kNoTransition, BST_CHECKED);
    ::CheckDlgButton(m_hWnd, kReverse, BST_UNCHECKED);
    m_bTransition = m_bReverse = 0;
    ::SetWindowPos(::GetDlgItem(m_hWnd, kPatternButton), nullptr, 0, 0, 24, 22, SWP_NOMOVE | SWP_NOZORDER);
    m_nSoftLevel = 0;
    HWND combo = ::GetDlgItem(m_hWnd, kSoftLevel);
    // The strings are added in the order of the levels, so the list index is the soft level
    // itself. 0 means no blur, and 1 to 3 are passed to the blur in fnMakeFadeMask.
    for (UINT id = 28803; id <= 28806; ++id)
        ::SendMessageA(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(FrbString(id).c_str()));
    ::SendMessageA(combo, CB_SETCURSEL, 0, 0);
    fnEnable();

    // The two key pages in the tab control's display area.
    HWND tabs = ::GetDlgItem(m_hWnd, kTabs);
    if (!tabs)
        return Fail(1), fnFailInit();
    for (int i = 0; i < 2; ++i) {
        char text[32] = {0};
        // Copying one byte less than the zeroed buffer holds keeps the text terminated when the
        // string is too long.
        std::strncpy(text, FrbString(UINT(28801 + i)).c_str(), sizeof text - 1);
        TCITEMA item{};
        item.mask = TCIF_TEXT;
        item.pszText = text;
        ::SendMessageA(tabs, TCM_INSERTITEMA, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&item));
    }
    // The tab control's window rectangle is reduced to its display area and then mapped from the
    // screen to the dialog, since the pages are positioned as the dialog's children.
    RECT area{};
    ::GetWindowRect(tabs, &area);
    ::SendMessageA(tabs, TCM_ADJUSTRECT, FALSE, reinterpret_cast<LPARAM>(&area));
    ::MapWindowPoints(nullptr, m_hWnd, reinterpret_cast<POINT*>(&area), 2);
    // Both pages are created hidden on the same area, and fnShowPage then reveals one of them.
    for (CPasteKeyPage* page : {&m_start, &m_end}) {
        if (!page->fnCreate(this))
            return Fail(page == &m_start ? 2 : 3), fnFailInit();
        ::SetWindowPos(page->m_hWnd, HWND_TOP, area.left, area.top, area.right - area.left, area.bottom - area.top,
                       SWP_HIDEWINDOW);
    }
    ::SendMessageA(tabs, TCM_SETCURSEL, 0, 0);
    fnShowPage(0);

    IButtonAction(m_hWnd, FrbSettingsValues().nColorButton);
    fnSourceChanged();
    // From here on commands and scrolling change the members. Messages caused by the set-up above
    // are ignored.
    m_bInitialized = 1;
    // The focus is set by hand, so FALSE is returned to stop the dialog manager from moving it to
    // its own choice.
    zlSetEditFocus(m_hWnd, 1833);
    return FALSE;
}

// Call it after each change of m_nCount or m_bTransition. With one frame both groups are disabled
// and the preview shows no pattern, even if m_bTransition is set; the member keeps its value, so
// the transition returns when the count rises again.
void CMultiFramePasteDlg::fnEnable() {
    const BOOL several = m_nCount != 1;
    const BOOL transition = several && m_bTransition;
    if (m_pPreview && m_pPreview->m_hWnd) {
        m_pPreview->m_bShown = transition;
        m_pPreview->Invalidate();
    }
    const int severalIds[2] = {kLabelSeveral, kNoTransition};
    const int transitionIds[4] = {kLabelTransition, kReverse, kSoftLevel, kPatternButton};
    FrbEnableItems(m_hWnd, severalIds, 2, several);
    FrbEnableItems(m_hWnd, transitionIds, 4, transition);
}

void CMultiFramePasteDlg::fnSourceChanged() {
    // Transparency needs pixels of the paste's own: the layer or a lifted image.
    const BOOL own = m_bLayer || m_bLiftedImage;
    // Disabling also resets a page's transparency to 0, so a value typed earlier does not come
    // back when the source allows it again.
    m_start.fnEnableTransparency(own);
    m_end.fnEnableTransparency(own);
}

// Recomputes the limit after a change of direction. With frames 1 to 50 and frame 10 current,
// forward offers 40 and backward 9, so a count of 25 drops to 9. Turning forward again raises the
// limit but leaves the count at 9.
void CMultiFramePasteDlg::fnAvailableChanged() {
    m_nAvailable = m_bForward ? m_nDocLast - m_nCurrent : m_nCurrent - m_nDocFirst;
    m_nCount = std::min(m_nCount, std::max(1, m_nAvailable));
    m_tcCount.m_lUpper = std::max(1, m_nAvailable);
    m_tcCount.fnSetIndex(m_nCount, m_dRate, 1);
    fnEnable();
}

void CMultiFramePasteDlg::fnShowPage(int nTab) {
    CPasteKeyPage* shown = nTab == 1 ? &m_end : &m_start;
    CPasteKeyPage* hidden = nTab == 1 ? &m_start : &m_end;
    // The focus is looked up before the pages change, because it decides whether it must be moved
    // afterwards.
    const HWND focus = ::GetFocus();
    const bool focusInHidden = hidden->m_hWnd && focus && ::IsChild(hidden->m_hWnd, focus);
    if (shown->m_hWnd)
        ::ShowWindow(shown->m_hWnd, SW_SHOW);
    if (hidden->m_hWnd)
        ::ShowWindow(hidden->m_hWnd, SW_HIDE);
    // Without this the focus would stay on a control that can no longer be seen, so it goes to the
    // tabs.
    if (focusInHidden)
        ::SetFocus(::GetDlgItem(m_hWnd, kTabs));
}

// The page counts whether the focus is on its own window or on a control inside it. Null means the
// focus is elsewhere, and Enter and Escape then act on the whole dialog.
CPasteKeyPage* CMultiFramePasteDlg::fnPageWithFocus() {
    const HWND focus = ::GetFocus();
    for (CPasteKeyPage* page : {&m_start, &m_end})
        if (page->m_hWnd && focus && (focus == page->m_hWnd || ::IsChild(page->m_hWnd, focus)))
            return page;
    return nullptr;
}

BOOL CMultiFramePasteDlg::OnCommand(WPARAM wParam, LPARAM lParam) {
    const int id = LOWORD(wParam), code = HIWORD(wParam);
    // Enter and Escape typed inside a page stay with the page.
    const int key = id == IDOK ? VK_RETURN : VK_ESCAPE;
    if ((id == IDOK || id == IDCANCEL) && (::GetKeyState(key) & 0x8000)) {
        if (CPasteKeyPage* page = fnPageWithFocus()) {
            if (id == IDOK)
                page->fnOnEnter();
            else
                page->fnOnEscape();
            return TRUE;
        }
    }
    if (m_bInitialized) {
        // The time code control sees each command first. An index below 1 is not taken over, and
        // an unchanged one does not trigger fnEnable again.
        if (m_tcCount.fnOnCommand(wParam, lParam)) {
            const long index = m_tcCount.fnGetIndex();
            if (index >= 1 && index != m_nCount) {
                m_nCount = static_cast<int>(index);
                fnEnable();
            }
        }
        switch (id) {
        case kNoTransition:
            // The box says "no transition", so its state is inverted.
            m_bTransition = ::IsDlgButtonChecked(m_hWnd, kNoTransition) != BST_CHECKED;
            fnEnable();
            break;
        case kReverse:
            m_bReverse = ::IsDlgButtonChecked(m_hWnd, kReverse) == BST_CHECKED;
            break;
        case kSoftLevel:
            // The list reports -1 when nothing is selected, which becomes level 0.
            if (code == CBN_SELCHANGE)
                m_nSoftLevel = std::max(0, static_cast<int>(::SendDlgItemMessageA(m_hWnd, kSoftLevel, CB_GETCURSEL, 0, 0)));
            break;
        case kSourceSel:
        case kSourceLayer:
            if (code == BN_CLICKED) {
                m_bLayer = id == kSourceLayer;
                fnSourceChanged();
            }
            break;
        case kBackward:
        case kForward:
            // A click on the direction already chosen is ignored; only a real change recomputes
            // the limit and the count.
            if (code == BN_CLICKED && (id == kForward) != (m_bForward != 0)) {
                m_bForward = id == kForward;
                fnAvailableChanged();
            }
            break;
        case kPatternButton:
            if (code == BN_CLICKED)
                fnPickPatternFile();
            break;
        default:
            break;
        }
    }
    return CFrbDialog::OnCommand(wParam, lParam);
}

BOOL CMultiFramePasteDlg::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult) {
    const auto* header = reinterpret_cast<const NMHDR*>(lParam);
    // The tab control sends this after its selection has moved, so asking for the current tab
    // gives the new one.
    if (header && header->idFrom == kTabs && header->code == TCN_SELCHANGE) {
        fnShowPage(static_cast<int>(::SendDlgItemMessageA(m_hWnd, kTabs, TCM_GETCURSEL, 0, 0)));
        return TRUE;
    }
    if (m_bInitialized)
        m_tcCount.fnOnNotify(wParam, lParam);
    return CFrbDialog::OnNotify(wParam, lParam, pResult);
}

LRESULT CMultiFramePasteDlg::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    // Scrolling changes the count by the same rule as typing in OnCommand.
    if (message == WM_VSCROLL && m_bInitialized &&
        m_tcCount.fnOnVScroll(LOWORD(wParam), HIWORD(wParam), reinterpret_cast<HWND>(lParam))) {
        const long index = m_tcCount.fnGetIndex();
        if (index >= 1 && index != m_nCount) {
            m_nCount = static_cast<int>(index);
            fnEnable();
        }
        return 0;
    }
    return CFrbDialog::WindowProc(message, wParam, lParam);
}

void CMultiFramePasteDlg::OnOK() {
    // A pattern is needed only for a transition over at least two frames; a plain paste goes ahead
    // without one.
    if (m_nCount >= 2 && m_bTransition && !m_hPattern) {
        FrbShowMessage(m_hWnd, 28807, MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    // The count is settled before the pages are checked. Each failure returns without the base
    // call, which keeps the dialog open for correction.
    if (!m_tcCount.fnOnClose(1))
        return;
    m_nCount = static_cast<int>(m_tcCount.fnGetIndex());
    if (!m_start.fnValidate() || !m_end.fnValidate()) {
        FrbShowMessage(m_hWnd, 28808, MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    CFrbDialog::OnOK();
}

void CMultiFramePasteDlg::OnCancel() {
    CFrbDialog::OnCancel();
}

// ---- the pattern --------------------------------------------------------------

BOOL CMultiFramePasteDlg::fnTakePattern(HBUF32 hSource, int nType, HPALETTE hPalette) {
    // Takes over hSource and hPalette whatever the outcome: they are kept on success and freed on
    // failure, so the caller must not touch them again. A source that is already grey is adopted
    // as it is, any other is converted and then freed.
    HBUF32 grey = nullptr;
    if (nType == kTypeGrey) {
        grey = hSource;
    } else if (!cvt32BufType(2, 0, nType, kTypeGrey, hSource, &grey, nullptr, hPalette, nullptr, 0, 0)) {
        buf32Free(hSource);
        if (hPalette)
            ::DeleteObject(hPalette);
        return Fail(5);
    } else {
        buf32Free(hSource);
    }
    HGLOBAL dib = nullptr;
    if (!cvt32BufToDIB(grey, kTypeGrey, nullptr, &dib)) {
        buf32Free(grey);
        if (hPalette)
            ::DeleteObject(hPalette);
        return Fail(6);
    }
    // Both conversions have succeeded by now. The old picture, pattern and palette are replaced
    // only from here on, so a failure above leaves the previous pattern in use.
    if (m_pPreview)
        m_pPreview->fnSetDib(dib);
    else
        ::GlobalFree(dib);
    if (m_hPattern)
        buf32Free(m_hPattern);
    m_hPattern = grey;
    if (m_hPalette)
        ::DeleteObject(m_hPalette);
    m_hPalette = hPalette;
    return TRUE;
}

// Goes from the file's bytes to an image, then to a buffer, and lets fnTakePattern make it grey.
// The current pattern stays until that last step succeeds. An empty path loads the built-in
// pattern.
BOOL CMultiFramePasteDlg::fnLoadPattern(const std::string& path) {
    if (path.empty())
        return fnLoadDefaultPattern();
    HGLOBAL data = zfFileGetFileData(path.c_str(), nullptr);
    if (!data)
        return FALSE;
    IMGREADREQ req{};
    req.hData = data;
    req.dwMode = IMG_READ_OWNDEPTH;
    HGLOBAL dib = nullptr;
    const int read = imgReadImage(&req, &dib);
    ::GlobalFree(data);
    if (read != 1 || !dib)
        return FALSE;
    const void* bits = ::GlobalLock(dib);
    int w = 0, h = 0, type = 0;
    HBUF32 buf = nullptr;
    HPALETTE palette = nullptr;
    // The size is read from the header before the conversion, so an oversized picture is refused
    // without a buffer being made for it.
    BOOL ok = bits && cvt32GetDIBPtrInfo(bits, &w, &h, &type);
    // A huge pattern is refused as an unreadable one.
    if (ok && (w > kMaxPatternSide || h > kMaxPatternSide)) {
        c32SetDLLErrInfo(nullptr, 4005, 2, kModule, 1, 4);
        ok = FALSE;
    }
    // When this conversion is skipped or fails, ok is FALSE and the return below does not call
    // fnTakePattern. The DIB is unlocked and freed on either path.
    if (ok && !cvt32DIBPtrToBuf(bits, &buf, &type, &palette))
        ok = Fail(4);
    ::GlobalUnlock(dib);
    ::GlobalFree(dib);
    return ok && fnTakePattern(buf, type, palette);
}

// The pattern is bitmap resource 162 of the module that Get_FBRC_InstanceHandle names. Resource
// memory belongs to that module, so nothing is freed here.
BOOL CMultiFramePasteDlg::fnLoadDefaultPattern() {
    HINSTANCE inst = Get_FBRC_InstanceHandle();
    HRSRC found = ::FindResourceA(inst, MAKEINTRESOURCEA(162), RT_BITMAP);
    HGLOBAL res = found ? ::LoadResource(inst, found) : nullptr;
    const void* bits = res ? ::LockResource(res) : nullptr;
    HBUF32 buf = nullptr;
    int type = 0;
    HPALETTE palette = nullptr;
    if (!bits || !cvt32DIBPtrToBuf(bits, &buf, &type, &palette))
        return Fail(7);
    return fnTakePattern(buf, type, palette);
}

BOOL CMultiFramePasteDlg::fnChoosePattern(const std::string& path) {
    // A copy, because the stored path may be overwritten or cleared below.
    const std::string previous = FrbPastePatternPath();
    if (fnLoadPattern(path)) {
        char full[260] = {0};
        // The full path is kept so that a later change of the current directory does not matter.
        // When it cannot be formed, the path is stored as given.
        FrbPastePatternPath() = ::GetFullPathName(path.c_str(), sizeof full, full, nullptr) ? full : path;
        fnEnable();
        return TRUE;
    }
    // The error is fetched before the previous pattern is loaded again, since that load can record
    // an error of its own. It is put back below and shown once the pattern in use is settled;
    // without a recorded error 4005 is reported.
    const int error = c32GetDLLErrorInfo(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    if (previous.empty() || !fnLoadPattern(previous)) {
        FrbPastePatternPath().clear();
        fnLoadDefaultPattern();
    }
    c32SetDLLErrInfo(nullptr, error ? error : 4005, 2, kModule, 1, 4);
    zlShowErrMessage(m_hWnd);
    c32ResetDLLErrInfo();
    fnEnable();
    return FALSE;
}

void CMultiFramePasteDlg::fnPickPatternFile() {
    char name[260] = {0};
    // The current path is the dialog's starting name, and the same buffer receives the answer.
    std::strncpy(name, FrbPastePatternPath().c_str(), sizeof name - 1);
    const std::string helpFile = FrbString(20700);
    ZFHELPINFO help{Get_FBRC_InstanceHandle(), 389, helpFile.c_str(), 1008};
    ZFOPENRESULT result{};
    const int answer = z32FileShowOpenDlg(m_hWnd, nullptr, &result, name, sizeof name, &help);
    // Only the file name is wanted from the result. Its palette is freed at once, before the
    // answer is looked at, so that no exit leaks it.
    if (result.hPalette)
        ::DeleteObject(result.hPalette);
    // A negative answer is an error and is shown. Zero or an empty name means nothing was chosen,
    // and the pattern stays as it is.
    if (answer < 0) {
        zlShowErrMessage(m_hWnd);
        c32ResetDLLErrInfo();
        return;
    }
    if (answer == 0 || !name[0]) {
        c32ResetDLLErrInfo();
        return;
    }
    fnChoosePattern(name);
}

// ---- the step masks -----------------------------------------------------------

BOOL CMultiFramePasteDlg::fnMakeFadeMask(HBUF32 hPasteMask, HBUF32* phNewMask, int nStep) {
    // Builds the mask for one step: the pattern is thresholded, optionally blurred, then
    // multiplied by the paste mask. The output stays null on every failure after this test. On
    // success the caller owns the new mask.
    if (!phNewMask)
        return FALSE;
    *phNewMask = nullptr;
    int w = 0, h = 0, bytes = 0;
    if (!hPasteMask || !m_hPattern || !buf32GetWHU(hPasteMask, &w, &h, &bytes) || bytes != 1) {
        c32SetDLLErrInfo(nullptr, 3200, 2, kModule, 1, 10);
        return FALSE;
    }
    int pw = 0, ph = 0;
    buf32GetWHU(m_hPattern, &pw, &ph, &bytes);
    // The pattern must match the paste mask pixel for pixel. The resized copy replaces the
    // original, so further steps of the same size skip this work.
    if (pw != w || ph != h) {
        HBUF32 resized = nullptr;
        if (!z32TxBufResize(m_hPattern, &resized, w, h, Z32TX_RESIZE_SMOOTH))
            return Fail(11);
        buf32Free(m_hPattern);
        m_hPattern = resized;
    }
    if (!m_hStepMask && !buf32Alloc(&m_hStepMask, 8, w, h, 0, nullptr))
        return Fail(13);
    // The sides are widened before the multiplication, so that it is not done in int.
    const size_t n = size_t(w) * size_t(h);
    // The threshold depends on the step, the number of frames and the direction of the transition,
    // so successive steps let different parts of the pattern through.
    const int t = FrbFadeThreshold(m_nCount, nStep, m_bReverse);
    void* pattern = nullptr;
    void* step = nullptr;
    buf32Lock(m_hPattern, BUF32_LOCK_READ, &pattern);
    buf32Lock(m_hStepMask, BUF32_LOCK_READWRITE, &step);
    FrbThresholdMask(static_cast<const BYTE*>(pattern), n, t, m_bReverse, static_cast<BYTE*>(step));
    buf32Unlock(m_hPattern);
    HBUF32 result = nullptr;
    // The blur writes to a buffer of its own, as it needs the unblurred neighbours of each pixel.
    // The step buffer then stays with the dialog for the next call.
    if (m_nSoftLevel >= 1 && m_nSoftLevel <= 3) {
        void* blurred = nullptr;
        if (!buf32Alloc(&result, 8, w, h, 0, nullptr)) {
            // The step buffer is still locked here, so each way out of this branch has to unlock
            // it.
            buf32Unlock(m_hStepMask);
            return Fail(15);
        }
        buf32Lock(result, BUF32_LOCK_READWRITE, &blurred);
        const BOOL ok = FrbBoxBlur(static_cast<const BYTE*>(step), static_cast<BYTE*>(blurred), w, h, m_nSoftLevel);
        buf32Unlock(result);
        buf32Unlock(m_hStepMask);
        if (!ok) {
            buf32Free(result);
            return Fail(17);
        }
    } else {
        // The step buffer itself is the result; the next step makes another.
        buf32Unlock(m_hStepMask);
        // The buffer passes to the caller. If the member were not cleared, the destructor would
        // free a mask that is in use elsewhere.
        result = m_hStepMask;
        m_hStepMask = nullptr;
    }
    void* out = nullptr;
    void* paste = nullptr;
    buf32Lock(result, BUF32_LOCK_READWRITE, &out);
    buf32Lock(hPasteMask, BUF32_LOCK_READ, &paste);
    // Multiplying comes after the blur, so softened edges cannot spread outside the paste: where
    // its mask is 0 the product is 0 too.
    zlMultiply2Masks(static_cast<BYTE*>(out), static_cast<const BYTE*>(paste), n);
    buf32Unlock(hPasteMask);
    buf32Unlock(result);
    *phNewMask = result;
    return TRUE;
}
