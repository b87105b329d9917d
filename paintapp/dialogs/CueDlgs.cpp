// The add-cue and edit-cue dialogs.

#include "paintapp/dialogs/CueDlgs.h"

#include <vector>

#include "platform/suite/zfccomm/DlgItemInt.h"
#include "platform/suite/zfccomm/Messages.h"
#include "platform/suite/zfccomm/TimeCode.h"
#include "platform/user/Messages.h"
#include "platform/user/User.h"
#include "platform/user/controls/Edit.h"

namespace {
enum : int { kName = 1831 };
}

// The limit may fall inside a character, so the end moves back to that character's first byte,
// which is dropped too. With 62 plain letters and a 3-byte character the size is 65; name[63] is a
// continuation byte, name[62] is not, and 62 bytes remain.
std::string FrbCutCueName(const std::string& name) {
    if (name.size() <= kFrbCueNameBytes)
        return name;
    size_t end = kFrbCueNameBytes;
    // Back over continuation bytes (10xxxxxx) to the start of the cut character.
    while (end > 0 && (static_cast<unsigned char>(name[end]) & 0xC0) == 0x80)
        --end;
    return name.substr(0, end);
}

// The time code functions count from 0, so frame 1 gives the code of index 0.
std::string FrbFrameTimeCode(int nFrame, double dRate) {
    char text[32] = {0};
    zlTimeCodeGetString(nFrame - 1, dRate, 0, text);
    return text;
}

// The stored name keeps its "&p", so the shown code follows the frame and the rate. An "&" without
// a "p" after it, also at the very end, is copied as it is.
std::string FrbCueDisplayName(const std::string& name, int nFrame, double dRate) {
    std::string out;
    for (size_t i = 0; i < name.size(); ++i) {
        if (name[i] == '&' && i + 1 < name.size() && name[i + 1] == 'p') {
            out += FrbFrameTimeCode(nFrame, dRate);
            ++i;
        } else {
            out += name[i];
        }
    }
    return out;
}

// Writes *pName only on success, so the caller's name survives a refused entry.
BOOL FrbReadCueName(HWND hDlg, int nId, std::string* pName) {
    HWND edit = ::GetDlgItem(hDlg, nId);
    const int length = ::GetWindowTextLengthA(edit);
    std::vector<char> text(static_cast<size_t>(length) + 1, 0);
    ::GetWindowTextA(edit, text.data(), length + 1);
    const std::string name = FrbCutCueName(text.data());
    if (name.empty()) {
        FrbShowMessage(hDlg, 26201, MB_OK | MB_ICONEXCLAMATION);
        zlSetEditFocus(hDlg, nId);
        return FALSE;
    }
    *pName = name;
    return TRUE;
}

namespace {
// EM_LIMITTEXT bounds what the user types, not text set by the program, so FrbReadCueName still
// cuts the result.
void InitNameEdit(HWND hDlg, const std::string& name) {
    ::SendDlgItemMessageA(hDlg, kName, EM_LIMITTEXT, kFrbCueNameBytes, 0);
    ::SetDlgItemTextA(hDlg, kName, name.c_str());
    ::SendDlgItemMessageA(hDlg, kName, EM_SETSEL, 0, -1);
    ::SendDlgItemMessageA(hDlg, kName, EM_SCROLLCARET, 0, 0);
}
} // namespace

// ---- add ----------------------------------------------------------------------

CAddCueDlg::CAddCueDlg(CWnd* pParent) : CFrbDialog(362, pParent) {}

BOOL CAddCueDlg::OnInitDialog() {
    CFrbDialog::OnInitDialog();
    InitNameEdit(m_hWnd, "&p");
    // The control works with 0-based indices while the members hold 1-based frames, hence the - 1
    // here and the + 1 in OnOK.
    m_tcFrame.fnOnInitDialog(this, 1832, 3, 1981, 1882, 5, m_nFirst - 1, m_dRate, m_nFirst - 1, m_nLast - 1);
    // Set last: until then OnCommand and WindowProc keep messages raised by filling the fields
    // away from m_tcFrame.
    m_bInitialized = 1;
    return TRUE;
}

BOOL CAddCueDlg::OnCommand(WPARAM wParam, LPARAM lParam) {
    if (m_bInitialized)
        m_tcFrame.fnOnCommand(wParam, lParam);
    return CFrbDialog::OnCommand(wParam, lParam);
}

LRESULT CAddCueDlg::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_VSCROLL && m_bInitialized &&
        m_tcFrame.fnOnVScroll(LOWORD(wParam), HIWORD(wParam), reinterpret_cast<HWND>(lParam)))
        return 0;
    return CFrbDialog::WindowProc(message, wParam, lParam);
}

// Each check returns before a member is written, so the frame and the name change together or not
// at all.
void CAddCueDlg::OnOK() {
    if (!m_tcFrame.fnOnClose(1))
        return;
    std::string name;
    if (!FrbReadCueName(m_hWnd, kName, &name))
        return;
    const int frame = static_cast<int>(m_tcFrame.fnGetIndex()) + 1;
    // A frame outside the document keeps the dialog open.
    if (frame < m_nFirst || frame > m_nLast)
        return;
    m_strName = name;
    m_nFrame = frame;
    CFrbDialog::OnOK();
}

// ---- edit ---------------------------------------------------------------------

CEditCueDlg::CEditCueDlg(CWnd* pParent) : CFrbDialog(363, pParent) {}

BOOL CEditCueDlg::OnInitDialog() {
    CFrbDialog::OnInitDialog();
    InitNameEdit(m_hWnd, m_strName);
    ::SetDlgItemTextA(m_hWnd, 1882, FrbFrameTimeCode(m_nFrame, m_dRate).c_str());
    return TRUE;
}

// A duplicate name is not looked for here; CCueListDlg::fnEdit does that after the dialog closes.
void CEditCueDlg::OnOK() {
    std::string name;
    if (!FrbReadCueName(m_hWnd, kName, &name))
        return;
    m_strName = name;
    CFrbDialog::OnOK();
}
