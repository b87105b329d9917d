// The onion-skin, layer transparency and background colour dialogs.

#include "paintapp/dialogs/DisplayDlgs.h"

#include <algorithm>

#include "paintapp/dialogs/ColourFields.h"
#include "paintapp/document/FrbStrings.h"
#include "paintapp/document/Settings.h"
#include "platform/mfc/CCmdTarget.h"
#include "platform/suite/zfccomm/DlgItemInt.h"
#include "platform/user/Messages.h"
#include "platform/user/User.h"
#include "platform/user/controls/Button.h"
#include "platform/user/controls/ComboBox.h"
#include "platform/user/controls/Edit.h"

// ---- onion skin ---------------------------------------------------------------

namespace {
enum : int { kCount = 1831, kOpacity = 1832, kOn = 1811, kDirection = 1841, kApply = 1861 };
}

COnionSkinDlg::COnionSkinDlg(CWnd* pParent) : CFrbDialog(364, pParent) {}

// A direction other than 0 becomes 1, the index of the second combo entry. m_bOn stands for
// m_bLayersOnly, here and in fnValues.
void COnionSkinDlg::fnFrom(const COnionSkin& s) {
    m_nDirection = s.m_nDirection ? 1 : 0;
    m_nCount = s.m_nCount;
    m_nOpacity = s.m_nOpacity;
    m_bOn = s.m_bLayersOnly;
}

COnionSkin COnionSkinDlg::fnValues() const {
    COnionSkin s;
    s.m_nDirection = m_nDirection;
    s.m_nCount = m_nCount;
    s.m_nOpacity = m_nOpacity;
    s.m_bLayersOnly = m_bOn;
    return s;
}

BOOL COnionSkinDlg::OnInitDialog() {
    CFrbDialog::OnInitDialog();
    // Limited first, because it is the upper bound for the count below: a maximum of 0 becomes 1,
    // and a count of 5 is then shown as 1.
    m_nMax = std::clamp(m_nMax, 1, 16);
    zlSetDlgItemInt(m_hWnd, kCount, 1981, 1, m_nMax, std::clamp(m_nCount, 1, m_nMax), 1);
    zlSetDlgItemInt(m_hWnd, kOpacity, 1982, 0, 99, std::clamp(m_nOpacity, 0, 99), 1);
    HWND combo = ::GetDlgItem(m_hWnd, kDirection);
    // The order matters: the entry's index is the value of m_nDirection.
    for (UINT id : {24045u, 24046u})
        ::SendMessageA(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(FrbString(id).c_str()));
    ::SendMessageA(combo, CB_SETCURSEL, m_nDirection ? 1 : 0, 0);
    ::CheckDlgButton(m_hWnd, kOn, m_bOn ? BST_CHECKED : BST_UNCHECKED);
    // The starting values are kept apart from the members that Apply and OK overwrite; m_bApplied
    // records that Apply went through.
    m_nOldDirection = m_nDirection;
    m_nOldCount = m_nCount;
    m_nOldOpacity = m_nOpacity;
    m_bOldOn = m_bOn;
    m_bApplied = 0;
    m_bInitialized = 1;
    return TRUE;
}

BOOL COnionSkinDlg::fnRead() {
    // With nothing selected the combo returns -1, which counts as 0.
    m_nDirection = ::SendDlgItemMessageA(m_hWnd, kDirection, CB_GETCURSEL, 0, 0) == 1 ? 1 : 0;
    int count = 0, opacity = 0;
    // Both numbers are read into locals, so a refused one leaves m_nCount and m_nOpacity as they
    // were.
    if (!zlGetDlgItemInt(m_hWnd, kCount, &count, 1, m_nMax, 1, 1) ||
        !zlGetDlgItemInt(m_hWnd, kOpacity, &opacity, 0, 99, 1, 1))
        return FALSE;
    m_nCount = count;
    m_nOpacity = opacity;
    return TRUE;
}

BOOL COnionSkinDlg::OnCommand(WPARAM wParam, LPARAM lParam) {
    const int id = LOWORD(wParam), code = HIWORD(wParam);
    if (m_bInitialized && code == BN_CLICKED) {
        if (id == kOn) {
            // Flipped on each click instead of read from the button, so OnInitDialog has to start
            // both in the same state.
            m_bOn = !m_bOn;
        } else if (id == kApply) {
            // Shows the wait cursor until this block ends, which covers the callback's work. Apply
            // leaves the dialog open.
            CWaitCursor wait;
            if (fnRead()) {
                m_bApplied = 1;
                if (m_fnApply)
                    m_fnApply(fnValues());
            }
        }
    }
    return CFrbDialog::OnCommand(wParam, lParam);
}

void COnionSkinDlg::OnOK() {
    if (fnRead())
        CFrbDialog::OnOK();
}

// ---- layer transparency -------------------------------------------------------

CLayerTransparencyDlg::CLayerTransparencyDlg(CWnd* pParent)
    : CFrbDialog(366, pParent), m_field{1831, 1981, 1941, 99, 10} {}

BOOL CLayerTransparencyDlg::OnInitDialog() {
    CFrbDialog::OnInitDialog();
    m_nTransparency = std::clamp(m_nTransparency, 0, 99);
    // Filling the edit raises EN_CHANGE. The flag makes OnCommand ignore it, so the program's own
    // update is not taken for typing.
    m_bSliderUpdating = 1;
    m_field.fnInit(m_hWnd, m_nTransparency);
    m_bSliderUpdating = 0;
    ::CheckDlgButton(m_hWnd, 1811, m_bAllFrames ? BST_CHECKED : BST_UNCHECKED);
    m_bInitialized = 1;
    return TRUE;
}

BOOL CLayerTransparencyDlg::OnCommand(WPARAM wParam, LPARAM lParam) {
    const int id = LOWORD(wParam), code = HIWORD(wParam);
    if (m_bInitialized) {
        // Typing goes through fnEdited, which gets m_nTransparency to update; changes caused by
        // the slider are held off by the flag.
        if (id == 1831 && code == EN_CHANGE && !m_bSliderUpdating)
            m_field.fnEdited(m_hWnd, &m_nTransparency);
        else if (id == 1811 && code == BN_CLICKED)
            m_bAllFrames = !m_bAllFrames;
    }
    return CFrbDialog::OnCommand(wParam, lParam);
}

LRESULT CLayerTransparencyDlg::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    // 0 to 8 are the scroll bar codes from SB_LINELEFT to SB_ENDSCROLL. A scroll the field does
    // not take goes on to the base class.
    if (message == WM_HSCROLL && LOWORD(wParam) <= 8) {
        m_bSliderUpdating = 1;
        const BOOL taken = m_field.fnScrolled(m_hWnd, wParam, lParam, &m_nTransparency);
        m_bSliderUpdating = 0;
        if (taken)
            return 0;
    }
    return CFrbDialog::WindowProc(message, wParam, lParam);
}

void CLayerTransparencyDlg::OnOK() {
    int value = 0;
    // Read again from the edit into a local: a refused entry keeps the dialog open and the member
    // unchanged.
    if (!m_field.fnRead(m_hWnd, &value, TRUE))
        return;
    m_nTransparency = value;
    CFrbDialog::OnOK();
}

// ---- background colour --------------------------------------------------------

CBackgroundColorDlg::CBackgroundColorDlg(CWnd* pParent) : CFrbDialog(367, pParent) {}

BOOL CBackgroundColorDlg::OnInitDialog() {
    CFrbDialog::OnInitDialog();
    // Without its box the dialog still takes the numbers.
    const BOOL box = FrbCreateColourBox(this, m_colorBox, RGB(m_nRed, m_nGreen, m_nBlue));
    FrbShowColourEdits(m_hWnd, m_nRed, m_nGreen, m_nBlue);
    // Set after the edits are filled, so that their first EN_CHANGE notices are not read back as
    // input.
    m_bInitialized = 1;
    return box;
}

BOOL CBackgroundColorDlg::OnCommand(WPARAM wParam, LPARAM lParam) {
    const int id = LOWORD(wParam), code = HIWORD(wParam);
    if (m_bInitialized && id >= 1831 && id <= 1833 && code == EN_CHANGE) {
        int value = 0;
        // While the number cannot be read, for instance halfway through typing, the colour and the
        // box keep their last state. The box is tested because the dialog also runs without it.
        if (zlGetDlgItemInt(m_hWnd, id, &value, 0, 255, 1, 0)) {
            (id == 1831 ? m_nRed : id == 1832 ? m_nGreen : m_nBlue) = value;
            if (m_colorBox.m_hWnd)
                m_colorBox.fnSetColor(RGB(m_nRed, m_nGreen, m_nBlue));
        }
    }
    return CFrbDialog::OnCommand(wParam, lParam);
}

LRESULT CBackgroundColorDlg::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    // m_bInitialized goes in by reference: it is cleared while a picked colour is written to the
    // edits, which keeps OnCommand from reading them one by one and setting the box to a
    // half-changed colour.
    if (FrbColourFieldsMessage(m_hWnd, message, wParam, lParam, m_nRed, m_nGreen, m_nBlue, m_bInitialized))
        return 0;
    return CFrbDialog::WindowProc(message, wParam, lParam);
}

// The edits are read once more, since OnCommand skips entries it cannot read. The first refused
// one keeps the dialog open.
void CBackgroundColorDlg::OnOK() {
    int* fields[3] = {&m_nRed, &m_nGreen, &m_nBlue};
    for (int i = 0; i < 3; ++i) {
        int value = 0;
        if (!zlGetDlgItemInt(m_hWnd, 1831 + i, &value, 0, 255, 1, 1))
            return;
        *fields[i] = value;
    }
    CFrbDialog::OnOK();
}
