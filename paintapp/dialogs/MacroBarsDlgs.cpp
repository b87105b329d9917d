// The play-macro and tool-bars dialogs.

#include "paintapp/dialogs/MacroBarsDlgs.h"

#include <algorithm>

#include "paintapp/dialogs/FieldRules.h"
#include "paintapp/document/FrbNotices.h"
#include "paintapp/document/MainFrm.h"
#include "paintapp/document/Settings.h"
#include "gallery/windows/CHoardWnd.h"
#include "platform/suite/zfccomm/CommNotify.h"
#include "platform/suite/zfccomm/DlgItemInt.h"
#include "platform/user/User.h"
#include "platform/user/controls/Button.h"
#include "platform/user/controls/Edit.h"

// ---- play macro ---------------------------------------------------------------

namespace {
// The mode buttons have consecutive ids, because the mode number is the button's id less
// kModeFirst.
enum : int { kCount = 1831, kModeFirst = 1801, kModeLast = 1803, kPickStart = 1811 };
}

CPlayMacroDlg::CPlayMacroDlg(CWnd* pParent) : CFrbDialog(400, pParent) {}

BOOL CPlayMacroDlg::OnInitDialog() {
    CFrbDialog::OnInitDialog();
    // The maximum is raised to 1 first, since std::clamp needs a lower bound that does not exceed
    // the upper one.
    m_nMax = std::max(1, m_nMax);
    m_nCount = std::clamp(m_nCount, 1, m_nMax);
    zlSetDlgItemInt(m_hWnd, kCount, 1981, 1, m_nMax, m_nCount, 1);
    m_nMode = 0;
    ::CheckRadioButton(m_hWnd, kModeFirst, kModeLast, kModeFirst);
    // 0 is never a valid count, so passing it as the old one forces the mode buttons to be set up
    // whatever m_nCount is.
    fnModesFollowCount(0);
    ::CheckDlgButton(m_hWnd, kPickStart, BST_UNCHECKED);
    m_bInitialized = 1;
    return TRUE;
}

// m_nCount must already hold the new value. The buttons are touched only when the count is 1 or
// leaves 1: going from 1 to 5 enables the second and third mode, going from 5 to 6 changes
// nothing, and going back to 1 selects the first mode and disables the others.
void CPlayMacroDlg::fnModesFollowCount(int nOld) {
    if (m_nCount == 1) {
        // One frame has one way to play.
        ::CheckRadioButton(m_hWnd, kModeFirst, kModeLast, kModeFirst);
        m_nMode = 0;
    }
    if (m_nCount == 1 || nOld == 1 || nOld == 0)
        for (int id = kModeFirst + 1; id <= kModeLast; ++id)
            ::EnableWindow(::GetDlgItem(m_hWnd, id), m_nCount != 1);
}

BOOL CPlayMacroDlg::OnCommand(WPARAM wParam, LPARAM lParam) {
    const int id = LOWORD(wParam), code = HIWORD(wParam);
    if (m_bInitialized) {
        int value = 0;
        // While the user types, a text that is no number from 1 to m_nMax is ignored and the last
        // good count stays in force.
        if (id == kCount && code == EN_CHANGE && zlGetDlgItemInt(m_hWnd, kCount, &value, 1, m_nMax, 1, 0)) {
            const int old = m_nCount;
            m_nCount = value;
            fnModesFollowCount(old);
        } else if (id >= kModeFirst && id <= kModeLast && code == BN_CLICKED) {
            m_nMode = id - kModeFirst;
        }
    }
    return CFrbDialog::OnCommand(wParam, lParam);
}

void CPlayMacroDlg::OnOK() {
    int value = 0;
    // Returning without the base call keeps the dialog open until the count can be read.
    if (!zlGetDlgItemInt(m_hWnd, kCount, &value, 1, m_nMax, 1, 1))
        return;
    m_nCount = value;
    m_bPickStart = ::IsDlgButtonChecked(m_hWnd, kPickStart) == BST_CHECKED;
    CFrbDialog::OnOK();
}

// ---- tool bars ----------------------------------------------------------------

namespace {
// kGallery is an index into the bars, while the other values are control ids. Bar i has the check
// box kFirstBar + i, so the gallery's is 1814.
enum : int { kFirstBar = 1811, kGallery = 3, kBigButton = 1819, kColorButton = 1820, kToolTip = 1821 };
}

// The pointers are borrowed from the main frame. The destructor clears them without deleting the
// bars.
CControlBar* CToolBarsDlg::s_bars[8] = {};

CToolBarsDlg::CToolBarsDlg(CWnd* pParent) : CFrbDialog(340, pParent) {}

CToolBarsDlg::~CToolBarsDlg() {
    for (CControlBar*& bar : s_bars)
        bar = nullptr;
}

BOOL CToolBarsDlg::OnInitDialog() {
    CFrbDialog::OnInitDialog();
    CMainFrame* frame = FrbMainFrame();
    if (frame) {
        CControlBar* const bars[8] = {&frame->m_wndToolBar,     &frame->m_wndOptTool,    &frame->m_wndPalette,
                                      nullptr,                  &frame->m_wndEditTool,   &frame->m_wndFrameStrip,
                                      &frame->m_wndNavigator,   &frame->m_wndStatus};
        // A bar whose window has not been created is treated like a missing one, which disables
        // its check box below.
        for (int i = 0; i < 8; ++i)
            s_bars[i] = bars[i] && bars[i]->m_hWnd ? bars[i] : nullptr;
    }
    for (int i = 0; i < 8; ++i) {
        const int id = kFirstBar + i;
        BOOL exists = s_bars[i] != nullptr, shown = FALSE;
        if (i == kGallery) {
            exists = frame && frame->m_pGallery && ::IsWindow(frame->m_hGallery);
            shown = exists && ::IsWindowVisible(frame->m_hGallery);
        } else if (exists) {
            // The bar's own style bit is read, so a bar still counts as shown while a window above
            // it is hidden. The gallery's IsWindowVisible test above depends on its parents as
            // well.
            shown = (s_bars[i]->GetStyle() & WS_VISIBLE) != 0;
        }
        ::CheckDlgButton(m_hWnd, id, shown ? BST_CHECKED : BST_UNCHECKED);
        ::EnableWindow(::GetDlgItem(m_hWnd, id), exists);
    }
    // The colour bar, frame strip and navigator stay while a macro is recorded.
    if (g_bFrbMacroRecording)
        for (int id : {1815, 1816, 1817})
            ::EnableWindow(::GetDlgItem(m_hWnd, id), FALSE);
    const FrbSettings& s = FrbSettingsValues();
    ::CheckDlgButton(m_hWnd, kBigButton, s.bBigButton ? BST_CHECKED : BST_UNCHECKED);
    ::CheckDlgButton(m_hWnd, kColorButton, s.nColorButton != 2 ? BST_CHECKED : BST_UNCHECKED);
    ::CheckDlgButton(m_hWnd, kToolTip, s.bToolTip ? BST_CHECKED : BST_UNCHECKED);
    m_bInitialized = 1;
    return TRUE;
}

// A missing frame, gallery or bar ends the call early, before the dialog's place in the window
// order is touched.
void CToolBarsDlg::fnToggle(int nIndex, BOOL bShow) {
    CMainFrame* frame = FrbMainFrame();
    if (!frame)
        return;
    if (nIndex == kGallery) {
        if (!frame->m_pGallery || !::IsWindow(frame->m_hGallery))
            return;
        ::ShowWindow(frame->m_hGallery, bShow ? SW_SHOW : SW_HIDE);
        frame->m_bGalleryShown = bShow ? 1 : 0;
    } else if (CControlBar* bar = s_bars[nIndex]) {
        // The last argument turns off delayed showing, so the bar changes during the call.
        frame->ShowControlBar(bar, bShow, FALSE);
    } else {
        return;
    }
    // A window that has just appeared may cover the dialog, so the dialog is raised again without
    // moving or resizing it.
    if (bShow)
        ::SetWindowPos(m_hWnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
}

// Bars and button settings take effect with the click, so Cancel does not take them back. The
// tool-tip box has no branch here because it is read only in OnOK.
BOOL CToolBarsDlg::OnCommand(WPARAM wParam, LPARAM lParam) {
    const int id = LOWORD(wParam), code = HIWORD(wParam);
    if (m_bInitialized && code == BN_CLICKED) {
        const BOOL checked = ::IsDlgButtonChecked(m_hWnd, id) == BST_CHECKED;
        FrbSettings& s = FrbSettingsValues();
        CMainFrame* frame = FrbMainFrame();
        if (id >= kFirstBar && id < kFirstBar + 8) {
            fnToggle(id - kFirstBar, checked);
        } else if (id == kBigButton) {
            s.bBigButton = checked ? 1 : 0;
            if (frame) {
                frame->fnBroadcast(ZFC_COMMNOTIFY, 0x10000, s.bBigButton, FALSE);
                frame->RecalcLayout();
            }
        } else if (id == kColorButton) {
            // An unticked box stores 2. A ticked one stores 6 when zlIsDisplayMoreThan256 says yes
            // and 1 otherwise, which is why OnInitDialog tests for "not 2" to tick it.
            s.nColorButton = !checked ? 2 : zlIsDisplayMoreThan256() ? 6 : 1;
            if (frame)
                frame->fnBroadcast(ZFC_COMMNOTIFY, 0x20000, s.nColorButton, FALSE);
        }
    }
    return CFrbDialog::OnCommand(wParam, lParam);
}

void CToolBarsDlg::OnOK() {
    FrbSettings& s = FrbSettingsValues();
    // The setting is stored first, then announced to the frame's windows and passed to
    // HWEnableToolTips, so all three work with the same value.
    s.bToolTip = ::IsDlgButtonChecked(m_hWnd, kToolTip) == BST_CHECKED ? 1 : 0;
    if (CMainFrame* frame = FrbMainFrame())
        frame->fnBroadcast(ZFC_COMMNOTIFY, 0x30000, s.bToolTip, FALSE);
    HWEnableToolTips(s.bToolTip);
    CFrbDialog::OnOK();
}
