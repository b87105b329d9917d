// The resize, rotate and fill dialogs.

#include "paintapp/dialogs/TransformDlgs.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "paintapp/dialogs/ColourFields.h"
#include "paintapp/dialogs/FieldRules.h"
#include "paintapp/document/FrbStrings.h"
#include "paintapp/document/Settings.h"
#include "platform/gdi/Gdi.h"
#include "platform/suite/z32comm/IconButtons.h"
#include "platform/suite/zfccomm/DlgItemInt.h"
#include "platform/user/Messages.h"
#include "platform/user/User.h"
#include "platform/user/controls/Button.h"
#include "platform/user/controls/ComboBox.h"
#include "platform/user/controls/Edit.h"

namespace {
// The numbers must match the control ids in dialog template 383. The rotate and fill enums further
// down reuse some of the same numbers, so an id means something only together with its own dialog.
enum : int {
    kWidthEdit = 1831,
    kHeightEdit = 1832,
    kWidthSpin = 1981,
    kHeightSpin = 1982,
    kKeepRatio = 1811,
    kUnit = 1841,
    kCurWidth = 1886,
    kCurHeight = 1888,
    kNewWidth = 1891,
    kNewHeight = 1893,
};

// The format comes from the string table, so string 28813 must take exactly one int. A result
// longer than 63 characters is cut, not overrun.
std::string SizeText(int n) {
    char text[64];
    std::snprintf(text, sizeof text, FrbString(28813).c_str(), n);
    return text;
}

void SetText(HWND dlg, int id, const std::string& text) {
    ::SetDlgItemTextA(dlg, id, text.c_str());
}
} // namespace

// One object for the whole run, returned by reference. The resize dialog reads the current size
// from it while open and writes the new size into the same fields on OK, so nothing else may
// change it in between.
FrbResizeValues& FrbResizeDialogValues() {
    static FrbResizeValues values;
    return values;
}

// Holds the angle and direction of the last confirmed rotation. CRotateDlg writes here only in
// OnOK, so a cancelled dialog leaves the earlier choice in place.
FrbRotateValues& FrbRotateDialogValues() {
    static FrbRotateValues values;
    return values;
}

// ---- resize -------------------------------------------------------------------

CResizeDlg::CResizeDlg(CWnd* pParent) : CFrbDialog(383, pParent) {}

// Starts from the current size, so the new size equals the old one until something is typed. In
// percent both entries therefore begin at 100, whatever was entered the last time.
BOOL CResizeDlg::OnInitDialog() {
    CFrbDialog::OnInitDialog();
    const FrbResizeValues& v = FrbResizeDialogValues();
    m_nNewWidth = v.nWidth;
    m_nNewHeight = v.nHeight;
    m_bKeepRatio = v.bKeepRatio;
    m_bPixels = v.bPixels;
    m_nWidthEntry = m_bPixels ? v.nWidth : 100;
    m_nHeightEntry = m_bPixels ? v.nHeight : 100;
    fnShowEntries();
    ::CheckDlgButton(m_hWnd, kKeepRatio, m_bKeepRatio ? BST_CHECKED : BST_UNCHECKED);
    SetText(m_hWnd, kCurWidth, SizeText(v.nWidth));
    SetText(m_hWnd, kCurHeight, SizeText(v.nHeight));
    // Mask 0 updates only the new-size texts; the entries were already written by fnShowEntries.
    fnShowSize(0);
    HWND unit = ::GetDlgItem(m_hWnd, kUnit);
    for (UINT id : {28811u, 28812u})
        ::SendMessageA(unit, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(FrbString(id).c_str()));
    ::SendMessageA(unit, CB_SETCURSEL, m_bPixels ? 0 : 1, 0);
    // Raised last, because OnCommand reacts to the controls only while this flag is set. Filling
    // the edits above sends EN_CHANGE, which would otherwise be taken for typing and start the
    // recalculation halfway through the setup.
    m_bInitialized = 1;
    return TRUE;
}

// Writes both entries unconditionally, with the upper limit of the current unit (1280 pixels or
// 32000 percent). The flag is lowered so the resulting EN_CHANGE does not come back into fnEdited,
// and is restored rather than set to 1 because OnInitDialog calls this before the dialog counts as
// initialized.
void CResizeDlg::fnShowEntries() {
    const int saved = m_bInitialized;
    m_bInitialized = 0;
    zlSetDlgItemInt(m_hWnd, kWidthEdit, kWidthSpin, 1, fnMaxEntry(), m_nWidthEntry, 1);
    zlSetDlgItemInt(m_hWnd, kHeightEdit, kHeightSpin, 1, fnMaxEntry(), m_nHeightEntry, 1);
    m_bInitialized = saved;
}

// Bit 1 of the mask stands for the width entry and bit 2 for the height entry. The chosen entries
// are clamped in any case but written back to their edits only with a fixed ratio; without it
// neither field follows the other, so the user's text stays as typed. The two new-size texts are
// refreshed on each call.
void CResizeDlg::fnShowSize(int nMask) {
    // Percentages round down, so a small side can reach 0: 5 percent of 10 pixels is 50 / 100 = 0,
    // which becomes 1 here.
    m_nNewWidth = std::clamp(m_nNewWidth, 1, int(kMaxSide));
    m_nNewHeight = std::clamp(m_nNewHeight, 1, int(kMaxSide));
    const int saved = m_bInitialized;
    m_bInitialized = 0;
    if (nMask & 1) {
        m_nWidthEntry = std::clamp(m_nWidthEntry, 1, fnMaxEntry());
        if (m_bKeepRatio)
            zlSetDlgItemInt(m_hWnd, kWidthEdit, kWidthSpin, 1, fnMaxEntry(), m_nWidthEntry, 1);
    }
    if (nMask & 2) {
        m_nHeightEntry = std::clamp(m_nHeightEntry, 1, fnMaxEntry());
        if (m_bKeepRatio)
            zlSetDlgItemInt(m_hWnd, kHeightEdit, kHeightSpin, 1, fnMaxEntry(), m_nHeightEntry, 1);
    }
    m_bInitialized = saved;
    SetText(m_hWnd, kNewWidth, SizeText(m_nNewWidth));
    SetText(m_hWnd, kNewHeight, SizeText(m_nNewHeight));
}

// Brings the new size back to 1280 pixels a side and returns TRUE if a side had reached that
// limit. In that case it has already refreshed the display through fnShowSize(3), so callers call
// fnShowSize themselves only on FALSE.
BOOL CResizeDlg::fnLimit() {
    const FrbResizeValues& v = FrbResizeDialogValues();
    // Both sides are used as divisors here, so a stored size of 0 is raised to 1.
    const int curW = std::max(1, v.nWidth), curH = std::max(1, v.nHeight);
    BOOL changed = FALSE;
    if (m_bPixels) {
        // The width is handled before the height, and the second test sees the height the first
        // may have just derived. With a current size of 100 x 200 and a fixed ratio, typing a
        // width of 800 gives a height of 1600; the height is then cut to 1280 and the width
        // becomes 100 * 1280 / 200 = 640.
        if (m_nNewWidth >= kMaxSide) {
            m_nWidthEntry = m_nNewWidth = kMaxSide;
            if (m_bKeepRatio)
                m_nHeightEntry = m_nNewHeight = curH * kMaxSide / curW;
            changed = TRUE;
        }
        if (m_nNewHeight >= kMaxSide) {
            m_nHeightEntry = m_nNewHeight = kMaxSide;
            if (m_bKeepRatio)
                m_nWidthEntry = m_nNewWidth = curW * kMaxSide / curH;
            changed = TRUE;
        }
    } else {
        // In percent the entry is worked back from the limited side. For a current size of 300 x
        // 200 at 500 percent the width would be 1500: it becomes 1280, the entry 128000 / 300 =
        // 426, and with a fixed ratio the height 426 * 200 / 100 = 852.
        if (m_nNewWidth >= kMaxSide) {
            m_nNewWidth = kMaxSide;
            m_nWidthEntry = kMaxSide * 100 / curW;
            if (m_bKeepRatio) {
                m_nHeightEntry = m_nWidthEntry;
                m_nNewHeight = m_nHeightEntry * curH / 100;
            }
            changed = TRUE;
        }
        if (m_nNewHeight >= kMaxSide) {
            m_nNewHeight = kMaxSide;
            m_nHeightEntry = kMaxSide * 100 / curH;
            if (m_bKeepRatio) {
                m_nWidthEntry = m_nHeightEntry;
                m_nNewWidth = m_nWidthEntry * curW / 100;
            }
            changed = TRUE;
        }
    }
    if (changed)
        fnShowSize(3);
    return changed;
}

// Returns TRUE, after showing a message, only if the edit holds a readable percentage whose result
// exceeds 1280 pixels. An unreadable field gives FALSE and is left to the caller's own check. The
// product cannot overflow: 32000 * 1280 is about 41 million.
BOOL CResizeDlg::fnPercentTooLarge(int nEdit, int nCurrent, BOOL bFocus) {
    int n = 0;
    if (!zlGetDlgItemInt(m_hWnd, nEdit, &n, 1, kMaxPercent, 0, 0) || n * nCurrent / 100 <= kMaxSide)
        return FALSE;
    FrbShowMessage(m_hWnd, 26205, MB_OK | MB_ICONEXCLAMATION, int(kMaxSide));
    if (bFocus)
        zlSetEditFocus(m_hWnd, nEdit);
    return TRUE;
}

// Recalculates after typing in one of the edits. With a current size of 200 x 100 and a fixed
// ratio, a width of 300 pixels gives a height of 300 * 100 / 200 = 150; a width of 150 percent
// gives 300 x 150 and puts 150 in the height entry.
void CResizeDlg::fnEdited(BOOL bWidth) {
    const FrbResizeValues& v = FrbResizeDialogValues();
    const int curW = std::max(1, v.nWidth), curH = std::max(1, v.nHeight);
    // The height is the mirror image of the width.
    const int edit = bWidth ? kWidthEdit : kHeightEdit;
    // References let one body serve both directions: the assignments below write straight into the
    // width or height members.
    int& entry = bWidth ? m_nWidthEntry : m_nHeightEntry;
    int& otherEntry = bWidth ? m_nHeightEntry : m_nWidthEntry;
    int& size = bWidth ? m_nNewWidth : m_nNewHeight;
    int& otherSize = bWidth ? m_nNewHeight : m_nNewWidth;
    const int cur = bWidth ? curW : curH, otherCur = bWidth ? curH : curW;
    int n = 0;
    if (!FrbReadChangedInt(m_hWnd, edit, &n, 1, fnMaxEntry())) {
        if (!m_bPixels)
            fnPercentTooLarge(edit, cur, FALSE);
        return;
    }
    entry = n;
    if (m_bPixels) {
        size = n;
        if (m_bKeepRatio)
            otherEntry = otherSize = n * otherCur / cur;
    } else {
        size = n * cur / 100;
        if (m_bKeepRatio) {
            otherEntry = n;
            otherSize = n * otherCur / 100;
        }
    }
    // Only the other side's entry is rewritten, so the edit being typed in keeps its text and
    // caret. When the limit was hit, fnLimit has already shown both.
    if (!fnLimit())
        fnShowSize(m_bKeepRatio ? (bWidth ? 2 : 1) : 0);
}

// Switching the ratio on makes the width lead: the new height is recalculated from it and any
// separate height is lost. With a current size of 200 x 100 and a new size of 300 x 50, the height
// becomes 300 * 100 / 200 = 150. Switching it off changes no number.
void CResizeDlg::fnKeepRatioClicked() {
    const FrbResizeValues& v = FrbResizeDialogValues();
    const int curW = std::max(1, v.nWidth), curH = std::max(1, v.nHeight);
    m_bKeepRatio = !m_bKeepRatio;
    ::CheckDlgButton(m_hWnd, kKeepRatio, m_bKeepRatio ? BST_CHECKED : BST_UNCHECKED);
    if (!m_bKeepRatio)
        return;
    if (m_bPixels) {
        m_nHeightEntry = m_nNewHeight = m_nNewWidth * curH / curW;
        m_nWidthEntry = m_nNewWidth;
    } else {
        m_nWidthEntry = m_nHeightEntry = m_nNewWidth * 100 / curW;
        m_nNewHeight = m_nNewWidth * curH / curW;
    }
    if (!fnLimit())
        fnShowSize(3);
}

// Keeps the new size and expresses it in the other unit. With a current size of 200 x 100 and a
// new size of 300 x 150, pixel entries of 300 and 150 both become 150 percent.
void CResizeDlg::fnUnitChanged() {
    const FrbResizeValues& v = FrbResizeDialogValues();
    const int curW = std::max(1, v.nWidth), curH = std::max(1, v.nHeight);
    // Entry 0 means pixels because OnInitDialog adds string 28811 first; the two must stay in
    // step.
    const int pixels = ::SendDlgItemMessageA(m_hWnd, kUnit, CB_GETCURSEL, 0, 0) == 0 ? 1 : 0;
    if (pixels == m_bPixels)
        return;
    // The unit has to change before the entries are shown, since fnMaxEntry takes the upper limit
    // from it.
    m_bPixels = pixels;
    if (m_bPixels) {
        m_nWidthEntry = m_nNewWidth;
        m_nHeightEntry = m_bKeepRatio ? m_nNewWidth * curH / curW : m_nNewHeight;
    } else {
        m_nWidthEntry = m_nNewWidth * 100 / curW;
        m_nHeightEntry = m_bKeepRatio ? m_nWidthEntry : m_nNewHeight * 100 / curH;
    }
    // Both entries change their meaning: they are shown whatever the ratio.
    fnShowEntries();
    fnShowSize(3);
}

BOOL CResizeDlg::OnCommand(WPARAM wParam, LPARAM lParam) {
    const int id = LOWORD(wParam), code = HIWORD(wParam);
    if (m_bInitialized) {
        if ((id == kWidthEdit || id == kHeightEdit) && code == EN_CHANGE)
            fnEdited(id == kWidthEdit);
        else if (id == kKeepRatio && code == BN_CLICKED)
            fnKeepRatioClicked();
        else if (id == kUnit && code == CBN_SELCHANGE)
            fnUnitChanged();
    }
    return CFrbDialog::OnCommand(wParam, lParam);
}

// The sizes stored are the members kept up to date by fnEdited; w and h are read only to check the
// fields. A failed check leaves the dialog open and the shared values untouched, which matters
// because v still holds the current size that the percentages refer to.
void CResizeDlg::OnOK() {
    FrbResizeValues& v = FrbResizeDialogValues();
    if (!m_bPixels &&
        (fnPercentTooLarge(kWidthEdit, v.nWidth, TRUE) || fnPercentTooLarge(kHeightEdit, v.nHeight, TRUE)))
        return;
    int w = 0, h = 0;
    if (!zlGetDlgItemInt(m_hWnd, kWidthEdit, &w, 1, fnMaxEntry(), 1, 1) ||
        !zlGetDlgItemInt(m_hWnd, kHeightEdit, &h, 1, fnMaxEntry(), 1, 1))
        return;
    v.nWidth = m_nNewWidth;
    v.nHeight = m_nNewHeight;
    v.bKeepRatio = m_bKeepRatio;
    v.bPixels = m_bPixels;
    CFrbDialog::OnOK();
}

// ---- rotate -------------------------------------------------------------------

namespace {
enum : int { kAngle = 1831, kAngleSpin = 1981, kClockwise = 1801, kCounter = 1802, kClockPic = 1883,
             kCounterPic = 1884 };
}

CRotateDlg::CRotateDlg(CWnd* pParent) : CFrbDialog(384, pParent) {}

BOOL CRotateDlg::OnInitDialog() {
    CFrbDialog::OnInitDialog();
    const FrbRotateValues& v = FrbRotateDialogValues();
    // A stored angle outside 1..359 is pulled into the range the edit accepts.
    m_nAngle = std::clamp(v.nAngle, 1, 359);
    m_bClockwise = v.bClockwise;
    zlSetDlgItemInt(m_hWnd, kAngle, kAngleSpin, 1, 359, m_nAngle, 1);
    ::CheckRadioButton(m_hWnd, kClockwise, kCounter, m_bClockwise ? kClockwise : kCounter);
    IButtonAction(m_hWnd, FrbSettingsValues().nColorButton);
    m_bInitialized = 1;
    return TRUE;
}

// Follows the controls as they change, so m_nAngle and m_bClockwise agree with what is shown. Each
// message still goes on to the base class.
BOOL CRotateDlg::OnCommand(WPARAM wParam, LPARAM lParam) {
    const int id = LOWORD(wParam), code = HIWORD(wParam);
    if (m_bInitialized) {
        if (id == kAngle && code == EN_CHANGE)
            FrbReadChangedInt(m_hWnd, kAngle, &m_nAngle, 1, 359);
        else if ((id == kClockwise || id == kCounter) && code == BN_CLICKED)
            m_bClockwise = id == kClockwise;
        else if ((id == kClockPic || id == kCounterPic) && code == BN_CLICKED) {
            // The picture of the other direction turns the choice over.
            if ((id == kClockPic) != (m_bClockwise != 0)) {
                m_bClockwise = !m_bClockwise;
                ::CheckRadioButton(m_hWnd, kClockwise, kCounter, m_bClockwise ? kClockwise : kCounter);
            }
        }
    }
    return CFrbDialog::OnCommand(wParam, lParam);
}

// Reads the angle afresh with its limits instead of relying on the value followed during typing.
// If the read fails, neither the member nor the shared values change and the dialog stays open.
void CRotateDlg::OnOK() {
    int angle = 0;
    if (!zlGetDlgItemInt(m_hWnd, kAngle, &angle, 1, 359, 1, 1))
        return;
    m_nAngle = angle;
    FrbRotateValues& v = FrbRotateDialogValues();
    v.nAngle = m_nAngle;
    v.bClockwise = m_bClockwise;
    CFrbDialog::OnOK();
}

// ---- fill ---------------------------------------------------------------------

namespace {
// The five source buttons have consecutive ids, so id - 1801 gives m_nSource as 0..4, and 4 is the
// custom colour. Inserting another id between them would break this.
enum : int { kSourceFirst = 1801, kSourceCustom = 1805, kRed = 1831, kGreen = 1832, kBlue = 1833,
             kTransparency = 1834, kBox = 1901, kMode = 1841 };
constexpr int kColourEdits[3] = {kRed, kGreen, kBlue};
}

CFillDlg::CFillDlg(CWnd* pParent) : CFrbDialog(388, pParent) {}

BOOL CFillDlg::OnInitDialog() {
    CFrbDialog::OnInitDialog();
    FrbSettings& s = FrbSettingsValues();
    m_nSource = 4;
    ::CheckRadioButton(m_hWnd, kSourceFirst, kSourceCustom, kSourceCustom);
    // The components must be set before the colour box is created, since fnCustom builds its
    // starting colour from them.
    m_nRed = GetRValue(s.crColorFill);
    m_nGreen = GetGValue(s.crColorFill);
    m_nBlue = GetBValue(s.crColorFill);
    if (!FrbCreateColourBox(this, m_colorBox, fnCustom()))
        return fnFailInit();
    FrbShowColourEdits(m_hWnd, m_nRed, m_nGreen, m_nBlue);
    m_nMode = 1;
    HWND modes = ::GetDlgItem(m_hWnd, kMode);
    // Adds twelve entries, leaving out 28008. fnModeOfEntry mirrors that gap: entry 6 is string
    // 28007 and mode 7, entry 7 is string 28009 and mode 9. Changing this list means changing that
    // function too.
    for (UINT id = 28001; id <= 28013; ++id)
        if (id != 28008)
            ::SendMessageA(modes, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(FrbString(id).c_str()));
    ::SendMessageA(modes, CB_SETCURSEL, 0, 0);
    m_nTransparency = 0;
    zlSetDlgItemInt(m_hWnd, kTransparency, 1984, 0, 99, 0, 1);
    fnEnableCustom();
    m_bInitialized = 1;
    return TRUE;
}

// The colour edits and the colour box are usable only while the custom source is chosen. Called
// after each change of m_nSource.
void CFillDlg::fnEnableCustom() {
    FrbEnableItems(m_hWnd, kColourEdits, 3, m_nSource == 4);
    m_colorBox.EnableWindow(m_nSource == 4);
}

// The colour helper sees each message before the base class, and a message it handles goes no
// further.
LRESULT CFillDlg::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (FrbColourFieldsMessage(m_hWnd, message, wParam, lParam, m_nRed, m_nGreen, m_nBlue, m_bInitialized))
        return 0;
    return CFrbDialog::WindowProc(message, wParam, lParam);
}

BOOL CFillDlg::OnCommand(WPARAM wParam, LPARAM lParam) {
    const int id = LOWORD(wParam), code = HIWORD(wParam);
    if (m_bInitialized) {
        // A change in the custom colour's own controls selects the custom source by itself. The
        // edited component is then read as 0..255; if that fails, the member and the box keep
        // their previous colour.
        if (id >= kSourceFirst && id <= kSourceCustom && code == BN_CLICKED) {
            m_nSource = id - kSourceFirst;
            fnEnableCustom();
        } else if (id == kBox || ((id == kRed || id == kGreen || id == kBlue) && code == EN_CHANGE)) {
            ::CheckRadioButton(m_hWnd, kSourceFirst, kSourceCustom, kSourceCustom);
            m_nSource = 4;
            fnEnableCustom();
            int value = 0;
            if (id != kBox && zlGetDlgItemInt(m_hWnd, id, &value, 0, 255, 1, 0)) {
                (id == kRed ? m_nRed : id == kGreen ? m_nGreen : m_nBlue) = value;
                m_colorBox.fnSetColor(fnCustom());
            }
        } else if (id == kMode && code == CBN_SELCHANGE) {
            const int entry = static_cast<int>(::SendDlgItemMessageA(m_hWnd, kMode, CB_GETCURSEL, 0, 0));
            // CB_GETCURSEL gives -1 when nothing is selected, which must not be turned into a
            // mode.
            if (entry >= 0)
                m_nMode = fnModeOfEntry(entry);
        } else if (id == kTransparency && code == EN_CHANGE) {
            FrbReadChangedInt(m_hWnd, kTransparency, &m_nTransparency, 0, 99);
        }
    }
    return CFrbDialog::OnCommand(wParam, lParam);
}

// Everything is read into locals first, so one bad field leaves the members and the setting as
// they were. The colour edits are checked only for the custom source, and only then is the colour
// setting replaced.
void CFillDlg::OnOK() {
    int transparency = 0;
    if (!zlGetDlgItemInt(m_hWnd, kTransparency, &transparency, 0, 99, 1, 1))
        return;
    int rgb[3] = {0, 0, 0};
    if (m_nSource == 4)
        for (int i = 0; i < 3; ++i)
            if (!zlGetDlgItemInt(m_hWnd, kColourEdits[i], &rgb[i], 0, 255, 1, 1))
                return;
    m_nTransparency = transparency;
    if (m_nSource == 4) {
        m_nRed = rgb[0];
        m_nGreen = rgb[1];
        m_nBlue = rgb[2];
        // Packs the colour with red in the lowest byte: 10, 20, 30 gives 10 + 5120 + 1966080 =
        // 1971210. OnInitDialog takes it apart again with GetRValue and its companions.
        FrbSettingsValues().crColorFill = static_cast<COLORREF>(m_nRed + m_nGreen * 256 + m_nBlue * 65536);
    }
    CFrbDialog::OnOK();
}
