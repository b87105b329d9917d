// The New and frame Properties dialogs.

#include "vectorapp/document/VxNewDlg.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/suite/zfccomm/DlgItemInt.h"
#include "platform/user/User.h"
#include "platform/user/controls/ComboBox.h"
#include "vectorapp/document/VxDoc.h"
#include "vectorapp/document/VxFrameSizes.h"
#include "vectorapp/document/VxMessages.h"
#include "vectorapp/document/VxSettings.h"
#include "vectorapp/resources/VxRes.h"

namespace {
// The combo lists these texts, and OnCommand uses the selected index directly in kRateValues, so
// both arrays must keep the same order. Another rate also needs the limit of 6 in OnCommand
// raised.
const char* const kRates[] = {"30", "29.97", "25", "24", "23.976", "15"};
const double kRateValues[] = {30.0, 29.97, 25.0, 24.0, 23.976, 15.0};

// A whole number 0..2048 in the edit, else -1.
int SideOf(HWND dlg, int id) {
    char text[16] = {0};
    ::GetDlgItemTextA(dlg, id, text, sizeof text);
    char* end = nullptr;
    const long v = std::strtol(text, &end, 10);
    // An empty edit, trailing characters as in "12a" and numbers above 2048 all give -1, which
    // keeps an unusable entry apart from a typed 0.
    if (!text[0] || *end || v < 0 || v > 2048)
        return -1;
    return static_cast<int>(v);
}

void SetInt(HWND dlg, int id, int value) {
    char text[16];
    std::snprintf(text, sizeof text, "%d", value);
    ::SetDlgItemTextA(dlg, id, text);
}
} // namespace

// Works on the formatted text: 29.97 becomes "29.970" and loses one zero; 30 becomes "30.000" and
// loses its zeros, then the bare point.
CString VxRateText(double dRate) {
    char text[32];
    std::snprintf(text, sizeof text, "%6.3f", dRate);
    std::string s;
    for (const char* at = text; *at; ++at)
        if (*at != ' ')
            s.push_back(*at);
    // Zeros are cut only when there is a decimal point; without this test a text such as "30"
    // would shrink to "3".
    if (s.find('.') != std::string::npos) {
        while (!s.empty() && s.back() == '0')
            s.pop_back();
        if (!s.empty() && s.back() == '.')
            s.pop_back();
    }
    if (s.find_first_of("123456789") == std::string::npos)
        s = "0";
    return CString(s.c_str());
}

// 29.97 gives 30, 23.976 gives 24 and 25 stays 25. The code below divides by this number, so a
// rate must be at least 1; fnReadRate enforces that for typed rates.
int VxCeilRate(double dRate) {
    return CTimeCode::fnFramesPerSecond(dRate);
}

// 1799 seconds are 29 minutes 59 seconds: 29.97 allows 30 x 1799 = 53970 frames, 25 allows 44975.
long VxMaxFrames(double dRate) {
    return static_cast<long>(VxCeilRate(dRate)) * 1799;
}

// 95 frames at 29.97 are 3 whole seconds and 5 frames, so a change to 25 gives 75 frames with
// remainder 5. A change from 29.97 to 30 leaves the 95 frames alone, because both rates round up
// to 30.
void VxRateChange(long lOldFrames, double dOldRate, double dNewRate, long* plNewFrames, int* pnRemainder) {
    const int oldCeil = VxCeilRate(dOldRate), newCeil = VxCeilRate(dNewRate);
    if (oldCeil == newCeil) {
        *plNewFrames = lOldFrames;
        *pnRemainder = static_cast<int>(lOldFrames % newCeil);
        return;
    }
    // Less than a second counts as one second, so a short clip does not drop to 0 frames: 10
    // frames at 30 become 25 at 25.
    const long seconds = std::max(1L, lOldFrames / oldCeil);
    *plNewFrames = newCeil * seconds;
    *pnRemainder = static_cast<int>(lOldFrames % oldCeil);
}

// Multiplying first means only the last fraction is lost. The two ratio functions are still not
// exact inverses: width 321 gives height 240, and height 240 gives width 320.
int VxRatioHeight(int nWidth, int nMin) {
    return std::max(nMin, nWidth * 3 / 4);
}

int VxRatioWidth(int nHeight, int nMin) {
    return std::max(nMin, nHeight * 4 / 3);
}

CVxFrameDlgBase::CVxFrameDlgBase(UINT nIDTemplate, CWnd* pParent) : CzDialog(nIDTemplate, pParent) {}

void CVxFrameDlgBase::fnSetRate(double dRate) {
    m_dRate = dRate;
    ::SetDlgItemTextA(m_hWnd, IDC_RATECOMBO, VxRateText(dRate));
}

// Fills the shared controls from members that must be set before the dialog opens. The derived
// dialogs call this first, because the size list has to be filled before they can select an entry
// in it.
BOOL CVxFrameDlgBase::OnInitDialog() {
    CzDialog::OnInitDialog();
    // Setting edit texts sends change notifications back through OnCommand; while this flag is set
    // they go straight to the base class and recalculate nothing.
    m_bUpdating = TRUE;
    HWND sizes = ::GetDlgItem(m_hWnd, IDC_SIZECOMBO);
    for (const VxFrameSize& size : VxFrameSizes())
        ::SendMessageA(sizes, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(size.name.c_str()));
    HWND rates = ::GetDlgItem(m_hWnd, IDC_RATECOMBO);
    for (const char* rate : kRates)
        ::SendMessageA(rates, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(rate));
    ::SendMessageA(rates, CB_LIMITTEXT, 5, 0);
    ::SendDlgItemMessageA(m_hWnd, IDC_WIDTH, EM_LIMITTEXT, 4, 0);
    ::SendDlgItemMessageA(m_hWnd, IDC_HEIGHT, EM_LIMITTEXT, 4, 0);
    fnSetRate(m_dRate);
    m_timeCode.fnOnInitDialog(this, IDC_TC_MIN, IDC_TC_SEC, IDC_TC_FRAME, IDC_TC_SPIN, IDC_TC_HOURS);
    // The stored length may be too long for the rate, so it is cut before the control receives it:
    // 60000 frames at 29.97 become 53970.
    m_lFrames = std::min(m_lFrames, VxMaxFrames(m_dRate));
    m_timeCode.fnSet(m_lFrames, m_dRate, VxMaxFrames(m_dRate), static_cast<int>(m_lFrames % VxCeilRate(m_dRate)));
    m_bUpdating = FALSE;
    return TRUE;
}

// The size list and the width and height edits with their keep-ratio box are enabled in
// opposition, so only the group that fnReadCommon will read can be changed.
void CVxFrameDlgBase::fnEnableMode() {
    const BOOL user = !m_bStandard;
    for (int id : {IDC_SIZECOMBO, IDC_PIXELS})
        ::EnableWindow(::GetDlgItem(m_hWnd, id), !user);
    for (int id : {IDC_WIDTH, IDC_HEIGHT, IDC_WIDTH_LABEL, IDC_WIDTH_UNIT, IDC_HEIGHT_LABEL, IDC_HEIGHT_UNIT,
                   IDC_KEEPRATIO})
        ::EnableWindow(::GetDlgItem(m_hWnd, id), user);
}

// The number must use up the whole text apart from trailing blanks: "25 " passes, while "25x", an
// empty edit and 60.5 fail. *pdRate is written only on success, so the caller's value survives a
// failure.
BOOL CVxFrameDlgBase::fnReadRate(BOOL bTell, double* pdRate) {
    char text[16] = {0};
    ::GetDlgItemTextA(m_hWnd, IDC_RATECOMBO, text, sizeof text);
    char* end = nullptr;
    const double rate = std::strtod(text, &end);
    while (end && *end == ' ')
        ++end;
    if (text[0] && end && !*end && std::isfinite(rate) && rate >= 1.0 && rate <= 60.0) {
        *pdRate = rate;
        return TRUE;
    }
    if (bTell) {
        CString message;
        message.Format(VxString(IDS_RATE_RANGE), 1.0, 60.0);
        VxMessageBox(message, MB_OK | MB_ICONEXCLAMATION, m_hWnd);
        ::SetFocus(::GetDlgItem(m_hWnd, IDC_RATECOMBO));
        ::SendDlgItemMessageA(m_hWnd, IDC_RATECOMBO, CB_SETEDITSEL, 0, MAKELPARAM(0, -1));
    }
    return FALSE;
}

// Handles the shared controls itself and offers every other command to the time-code control, then
// to the base class. The flag is held during the switch because the handlers write to edits whose
// notifications would re-enter here; with keep-ratio on, width and height would otherwise keep
// setting each other.
BOOL CVxFrameDlgBase::OnCommand(WPARAM wParam, LPARAM lParam) {
    const int id = LOWORD(wParam), code = HIWORD(wParam);
    if (m_bUpdating)
        return CzDialog::OnCommand(wParam, lParam);
    m_bUpdating = TRUE;
    BOOL handled = TRUE;
    HWND dlg = m_hWnd;
    switch (id) {
    case IDC_STANDARD:
        if (code == BN_CLICKED) {
            m_bStandard = 1;
            // The width edit follows the chosen standard size for display only; in standard mode
            // fnReadCommon takes both sides from the size table.
            const auto& sizes = VxFrameSizes();
            if (m_nStandardIdx >= 0 && m_nStandardIdx < static_cast<int>(sizes.size()))
                SetInt(dlg, IDC_WIDTH, sizes[static_cast<size_t>(m_nStandardIdx)].width);
            if (::IsDlgButtonChecked(dlg, IDC_KEEPRATIO))
                SetInt(dlg, IDC_HEIGHT, VxRatioHeight(SideOf(dlg, IDC_WIDTH), 1));
            fnEnableMode();
            ::SetFocus(::GetDlgItem(dlg, IDC_SIZECOMBO));
        }
        break;
    case IDC_USERDEF:
        if (code == BN_CLICKED) {
            m_bStandard = 0;
            fnEnableMode();
            ::SetFocus(::GetDlgItem(dlg, IDC_WIDTH));
            ::SendDlgItemMessageA(dlg, IDC_WIDTH, EM_SETSEL, 0, -1);
        }
        break;
    case IDC_SIZECOMBO:
        if (code == CBN_SELCHANGE) {
            const int sel = static_cast<int>(::SendDlgItemMessageA(dlg, IDC_SIZECOMBO, CB_GETCURSEL, 0, 0));
            // CB_GETCURSEL returns a negative value when nothing is selected, and the earlier
            // index is then kept.
            if (sel >= 0)
                m_nStandardIdx = sel;
        }
        break;
    case IDC_KEEPRATIO:
        if (code == BN_CLICKED) {
            m_bKeepRatio = ::IsDlgButtonChecked(dlg, IDC_KEEPRATIO) ? 1 : 0;
            if (m_bKeepRatio) {
                const int w = SideOf(dlg, IDC_WIDTH), h = SideOf(dlg, IDC_HEIGHT);
                // Width leads when it is usable. Only an unusable width with a usable height is
                // computed from the height; if neither can be read, width counts as 0 and the
                // height becomes 1.
                if (w < 0 && h >= 0)
                    SetInt(dlg, IDC_WIDTH, VxRatioWidth(h, 1));
                else
                    SetInt(dlg, IDC_HEIGHT, VxRatioHeight(std::max(0, w), 1));
            }
        }
        break;
    case IDC_WIDTH:
    case IDC_HEIGHT:
        if (code == EN_CHANGE && ::IsDlgButtonChecked(dlg, IDC_KEEPRATIO)) {
            const int value = SideOf(dlg, id);
            // While the edit is empty or unusable, the other side keeps its last value.
            if (value >= 0) {
                if (id == IDC_WIDTH)
                    SetInt(dlg, IDC_HEIGHT, VxRatioHeight(value, m_nMinSide));
                else
                    SetInt(dlg, IDC_WIDTH, VxRatioWidth(value, m_nMinSide));
            }
        }
        break;
    case IDC_RATECOMBO: {
        double rate = m_dRate;
        bool changed = false;
        if (code == CBN_SELCHANGE) {
            const int sel = static_cast<int>(::SendDlgItemMessageA(dlg, IDC_RATECOMBO, CB_GETCURSEL, 0, 0));
            if (sel >= 0 && sel < 6) {
                // The edit part of a combo still holds the old text during CBN_SELCHANGE, so the
                // rate comes from the table and not from the text.
                rate = kRateValues[sel];
                changed = true;
            } else {
                char text[16];
                std::snprintf(text, sizeof text, "%.2f", m_dRate);
                ::SetDlgItemTextA(dlg, IDC_RATECOMBO, text);
            }
        } else if (code == CBN_EDITCHANGE) {
            char text[16] = {0};
            ::GetDlgItemTextA(dlg, IDC_RATECOMBO, text, sizeof text);
            // An empty edit is passed over without a message, so the old rate can be deleted
            // before a new one is typed.
            if (text[0] && fnReadRate(TRUE, &rate) && rate != m_dRate)
                changed = true;
        }
        if (changed && rate != m_dRate) {
            long frames = m_timeCode.fnGetIndex();
            // A negative index means the control has no usable time, so the last known length is
            // converted instead.
            if (frames < 0)
                frames = m_lFrames;
            if (VxCeilRate(rate) != VxCeilRate(m_dRate)) {
                long newFrames = 0;
                int remainder = 0;
                VxRateChange(frames, m_dRate, rate, &newFrames, &remainder);
                m_timeCode.fnSet(newFrames, rate, VxMaxFrames(rate), remainder);
            } else {
                m_timeCode.fnSet(frames, rate, VxMaxFrames(rate), static_cast<int>(frames % VxCeilRate(rate)));
            }
            // Stored only after the conversion, which needs the old rate to split the frames into
            // seconds.
            m_dRate = rate;
            fnOnTimeChanged();
        }
        break;
    }
    default:
        handled = m_timeCode.fnOnCommand(wParam, lParam);
        if (handled)
            fnOnTimeChanged();
        break;
    }
    // Cleared before the base class runs, so that a command it handles, such as OK, does not start
    // with updates blocked.
    m_bUpdating = FALSE;
    return handled ? TRUE : CzDialog::OnCommand(wParam, lParam);
}

BOOL CVxFrameDlgBase::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult) {
    if (m_timeCode.fnOnNotify(wParam, lParam)) {
        fnOnTimeChanged();
        *pResult = 0;
        return TRUE;
    }
    return CzDialog::OnNotify(wParam, lParam, pResult);
}

// Reads in the order time code, rate, size and stops at the first failure. The rate is stored
// before the size is checked, so after FALSE the members can be partly updated; they form a
// complete set only after TRUE.
BOOL CVxFrameDlgBase::fnReadCommon() {
    if (!m_timeCode.fnValidate(TRUE))
        return FALSE;
    double rate = 0;
    if (!fnReadRate(TRUE, &rate))
        return FALSE;
    m_dRate = rate;
    if (!m_bStandard) {
        const BOOL keep = ::IsDlgButtonChecked(m_hWnd, IDC_KEEPRATIO);
        int w = 0, h = 0;
        // With keep-ratio on, the limits are the 4:3 pairs 40 x 30 and 2048 x 1536. The || skips
        // the height when the width fails.
        if (!zlGetDlgItemInt(m_hWnd, IDC_WIDTH, &w, keep ? 40 : 30, 2048, TRUE, TRUE) ||
            !zlGetDlgItemInt(m_hWnd, IDC_HEIGHT, &h, 30, keep ? 1536 : 2048, TRUE, TRUE))
            return FALSE;
        m_nWidth = w;
        m_nHeight = h;
        m_bKeepRatio = keep ? 1 : 0;
    } else {
        const auto& sizes = VxFrameSizes();
        // An index outside the table falls back to the first size, so the table must not be empty.
        const size_t idx = m_nStandardIdx >= 0 && m_nStandardIdx < static_cast<int>(sizes.size())
                               ? static_cast<size_t>(m_nStandardIdx)
                               : 0;
        m_nWidth = sizes[idx].width;
        m_nHeight = sizes[idx].height;
    }
    const long frames = m_timeCode.fnGetIndex();
    if (frames >= 0)
        m_lFrames = frames;
    return TRUE;
}

// New

CVxNewDlg::CVxNewDlg(CWnd* pParent) : CVxFrameDlgBase(IDD_NEW, pParent) {
    // Starts from the last accepted format. Width and height are the last user-defined ones even
    // in standard mode, so they are there when the user switches over.
    const CLastNewFrameFmt& last = VxLastNewFrameFmt();
    m_bStandard = last.m_bStandard ? 1 : 0;
    m_nStandardIdx = last.m_nStandardIdx;
    m_nWidth = last.m_nUserWidth;
    m_nHeight = last.m_nUserHeight;
    m_bKeepRatio = last.m_bKeepRatio;
    m_lFrames = last.m_nFrameCount;
    m_dRate = last.m_dFrameRate;
    m_nMinSide = 1;
}

BOOL CVxNewDlg::OnInitDialog() {
    CVxFrameDlgBase::OnInitDialog();
    // The base class has cleared the flag again, and the edits below would trigger the keep-ratio
    // calculation.
    m_bUpdating = TRUE;
    const int count = static_cast<int>(VxFrameSizes().size());
    if (m_nStandardIdx < 0 || m_nStandardIdx >= count)
        m_nStandardIdx = 0;
    ::SendDlgItemMessageA(m_hWnd, IDC_SIZECOMBO, CB_SETCURSEL, static_cast<WPARAM>(m_nStandardIdx), 0);
    ::CheckRadioButton(m_hWnd, IDC_STANDARD, IDC_USERDEF, m_bStandard ? IDC_STANDARD : IDC_USERDEF);
    SetInt(m_hWnd, IDC_WIDTH, m_nWidth);
    SetInt(m_hWnd, IDC_HEIGHT, m_nHeight);
    ::CheckDlgButton(m_hWnd, IDC_KEEPRATIO, m_bKeepRatio ? BST_CHECKED : BST_UNCHECKED);
    fnEnableMode();
    m_bUpdating = FALSE;
    return TRUE;
}

void CVxNewDlg::OnOK() {
    if (!fnReadCommon())
        return;
    CLastNewFrameFmt& last = VxLastNewFrameFmt();
    last.m_bStandard = m_bStandard;
    last.m_nStandardIdx = m_nStandardIdx;
    // In standard mode m_nWidth and m_nHeight hold the table's size; saving them would overwrite
    // the user's last own size.
    if (!m_bStandard) {
        last.m_nUserWidth = m_nWidth;
        last.m_nUserHeight = m_nHeight;
        last.m_bKeepRatio = m_bKeepRatio;
    }
    last.m_nFrameCount = static_cast<int>(m_lFrames);
    last.m_dFrameRate = m_dRate;
    // The accepted size goes into CVxDoc's static members, so it is available after this dialog is
    // gone.
    CVxDoc::s_nNewWidth = m_nWidth;
    CVxDoc::s_nNewHeight = m_nHeight;
    EndDialog(IDOK);
}

// Properties

CVxFramePropsDlg::CVxFramePropsDlg(CWnd* pParent) : CVxFrameDlgBase(IDD_FRAMEPROPS, pParent) {
    // Matches the smallest side fnReadCommon accepts, so keep-ratio does not fill in a side that
    // OK would refuse.
    m_nMinSide = 30;
    m_bStandard = 0;
}

// Loads the members and runs the dialog. m_nObjects is not a parameter and has to be set before
// the call, as OnInitDialog prints it. The results are in the members when IDOK comes back.
INT_PTR CVxFramePropsDlg::fnDoModal(int nWidth, int nHeight, double dPasteboard, long lFrames, double dRate) {
    m_nWidth = nWidth;
    m_nHeight = nHeight;
    // A factor of 1.5 becomes 50 percent. Rounding is needed because 1.15 is stored slightly low
    // and truncation would give 14 instead of 15.
    m_nPasteboard = static_cast<int>(std::lround((dPasteboard - 1.0) * 100.0));
    m_lFrames = lFrames;
    m_dRate = dRate;
    m_bKeepRatio = 0;
    m_bStandard = 0;
    return DoModal();
}

BOOL CVxFramePropsDlg::OnInitDialog() {
    CVxFrameDlgBase::OnInitDialog();
    m_bUpdating = TRUE;
    ::SendDlgItemMessageA(m_hWnd, IDC_SIZECOMBO, CB_SETCURSEL, 0, 0);
    ::CheckRadioButton(m_hWnd, IDC_STANDARD, IDC_USERDEF, IDC_USERDEF);
    SetInt(m_hWnd, IDC_WIDTH, m_nWidth);
    SetInt(m_hWnd, IDC_HEIGHT, m_nHeight);
    zlSetDlgItemInt(m_hWnd, IDC_PASTEBOARD, IDC_PASTEBOARD_SPIN, 0, 500, m_nPasteboard, 0);
    fnEnableMode();
    CString contents;
    contents.Format(VxString(IDS_CONTENTS_FORMAT), m_nObjects);
    ::SetDlgItemTextA(m_hWnd, IDC_CONTENTS, contents);
    m_bUpdating = FALSE;
    // The total line is otherwise written only when the time or rate changes, so it needs this
    // first call.
    fnOnTimeChanged();
    return TRUE;
}

void CVxFramePropsDlg::fnOnTimeChanged() {
    long frames = m_timeCode.fnGetIndex();
    if (frames < 0)
        frames = m_lFrames;
    CString total;
    total.Format(VxString(IDS_TOTAL_FORMAT), static_cast<int>(frames));
    ::SetDlgItemTextA(m_hWnd, IDC_TOTAL, total);
}

void CVxFramePropsDlg::OnOK() {
    if (!fnReadCommon())
        return;
    int percent = 0;
    if (!zlGetDlgItemInt(m_hWnd, IDC_PASTEBOARD, &percent, 0, 500, TRUE, TRUE))
        return;
    // Set only after the percentage passed its check; a refused entry leaves the old value and
    // keeps the dialog open.
    m_nPasteboard = percent;
    EndDialog(IDOK);
}
