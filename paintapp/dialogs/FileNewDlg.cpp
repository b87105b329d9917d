// The File New dialog.

#include "paintapp/dialogs/FileNewDlg.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "paintapp/document/FrbCore.h"
#include "paintapp/document/FrbStrings.h"
#include "paintapp/document/Settings.h"
#include "platform/kernel/Paths.h"
#include "platform/kernel/Profile.h"
#include "platform/kernel/Root.h"
#include "platform/suite/zfccomm/DlgItemInt.h"
#include "platform/user/User.h"
#include "platform/user/controls/Button.h"
#include "platform/user/controls/ComboBox.h"

namespace {
// Collects the frame size, rate and length of a new document in a modal dialog. The record from
// FrbSettingsValues is the working state: OnInitDialog fills the controls from it, and the change
// handlers reached through OnCommand write to it while the dialog is still open. OnOK checks the
// fields again and publishes the chosen size through FrbNewDocumentSize. The size list numbers the
// built-in sizes from 0 to 19 and the extra sizes from 20 up.
enum : int {
    kRadioStd = 1801,
    kRadioCustom = 1802,
    kKeepRatio = 1811,
    kRate = 1841,
    kSizes = 1842,
    kWidth = 1835,
    kHeight = 1836,
    kSizesLabel = 1886,
};
constexpr int kEntryDefault = 8; // 320 x 240
} // namespace

const SIZE CFileNewDlg::s_stdSizes[20] = {{80, 60},   {96, 72},   {120, 90},  {160, 120}, {176, 120},
                                          {192, 144}, {240, 180}, {320, 200}, {320, 240}, {352, 240},
                                          {384, 288}, {640, 480}, {640, 576}, {704, 480}, {704, 576},
                                          {720, 480}, {720, 486}, {720, 576}, {768, 576}, {800, 600}};

// The function's static object lives until the program ends, so the reference stays valid and OnOK
// can assign through it.
SIZE& FrbNewDocumentSize() {
    static SIZE size{0, 0};
    return size;
}

CFileNewDlg::CFileNewDlg(CWnd* pParent) : CFrbDialog(320, pParent) {}

std::vector<SIZE> CFileNewDlg::fnReadExtraSizes() {
    std::vector<SIZE> sizes;
    char folder[260] = {0};
    GetWindowsDirectory(folder, sizeof folder);
    const std::string path = kn::JoinPath(folder, FrbString(26127).substr(0, 20));
    const std::string section = FrbString(26125), key = FrbString(26126);
    // A missing or bad entry is skipped without ending the loop, so gaps in the numbering are
    // allowed and at most nine sizes result.
    for (int i = 1; i <= 9; ++i) {
        char value[21] = {0};
        const std::string k = key + std::to_string(i);
        GetPrivateProfileString(section.c_str(), k.c_str(), "", value, sizeof value, path.c_str());
        const char* comma = std::strchr(value, ',');
        if (!comma)
            continue;
        // atoi stops at the comma, so "400,300" gives 400 and 300. Text that is no number gives 0,
        // which the range test below rejects.
        const int w = std::atoi(value), h = std::atoi(comma + 1);
        if (w < 30 || w > 2048 || h < 30 || h > 2048)
            continue;
        sizes.push_back({w, h});
    }
    return sizes;
}

BOOL CFileNewDlg::fnUseStd() const {
    return ::IsDlgButtonChecked(m_hWnd, kRadioStd) == BST_CHECKED;
}

BOOL CFileNewDlg::OnInitDialog() {
    CFrbDialog::OnInitDialog();
    FrbSettings& s = FrbSettingsValues();
    HWND list = ::GetDlgItem(m_hWnd, kSizes);
    const std::string format = FrbString(24001);
    if (!list || format.empty()) {
        EndDialog(IDCANCEL);
        return FALSE;
    }
    // The position in the list is later used as an index into s_stdSizes and then m_extraSizes, so
    // both loops must add their entries in array order.
    for (const SIZE& size : s_stdSizes) {
        char text[64];
        std::snprintf(text, sizeof text, format.c_str(), static_cast<int>(size.cx),
                      static_cast<int>(size.cy));
        ::SendMessageA(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
    }
    m_extraSizes = fnReadExtraSizes();
    for (const SIZE& size : m_extraSizes) {
        const std::string text = std::to_string(size.cx) + "x" + std::to_string(size.cy);
        ::SendMessageA(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
    }
    const int entries = 20 + static_cast<int>(m_extraSizes.size());
    // A stored entry the list no longer has falls back to 320 x 240.
    if (s.nFileNewStdSize < 0 || s.nFileNewStdSize >= entries)
        s.nFileNewStdSize = kEntryDefault;
    ::SendMessageA(list, CB_SETCURSEL, static_cast<WPARAM>(s.nFileNewStdSize), 0);

    zlSetDlgItemInt(m_hWnd, kWidth, 0, 0, 0, s.nFileNewWidth, 1);
    zlSetDlgItemInt(m_hWnd, kHeight, 0, 0, 0, s.nFileNewHeight, 1);
    ::SendDlgItemMessageA(m_hWnd, kWidth, EM_LIMITTEXT, 4, 0);
    ::SendDlgItemMessageA(m_hWnd, kHeight, EM_LIMITTEXT, 4, 0);
    ::CheckRadioButton(m_hWnd, kRadioStd, kRadioCustom, s.bFileNewUseStdSize ? kRadioStd : kRadioCustom);
    fnEnable();

    FrbFillRateCombo(m_hWnd, kRate, s.dFileNewRate);
    const long maxFrames = FrbMaxFrames();
    m_tcFrames.fnOnInitDialog(this, 1831, 3, 1981, 1881, 5, std::clamp<long>(s.nFileNewFrames, 1, maxFrames),
                              s.dFileNewRate, 1, maxFrames);
    // Set after the controls are filled, because filling them can send change notifications that
    // OnCommand should not pass on to the handlers or to m_tcFrames before then.
    m_bInitialized = 1;
    zlSetEditFocus(m_hWnd, 1833);
    // FALSE tells Windows to keep the focus that was just set.
    return FALSE;
}

// With a standard size the ratio box is shown checked and disabled, but the stored flag is not
// touched. Going back to the custom radio therefore brings the user's own choice back.
void CFileNewDlg::fnEnable() {
    const BOOL std = fnUseStd();
    for (int id : {int(kSizes), int(kSizesLabel)})
        ::EnableWindow(::GetDlgItem(m_hWnd, id), std);
    for (int id : {int(kWidth), int(kHeight), 1887, 1888, 1889, 1890, int(kKeepRatio)})
        ::EnableWindow(::GetDlgItem(m_hWnd, id), !std);
    ::CheckDlgButton(m_hWnd, kKeepRatio,
                     std || FrbSettingsValues().bFileNewKeepRatio ? BST_CHECKED : BST_UNCHECKED);
}

void CFileNewDlg::fnKeepRatioChanged() {
    FrbSettings& s = FrbSettingsValues();
    s.bFileNewKeepRatio = ::IsDlgButtonChecked(m_hWnd, kKeepRatio) == BST_CHECKED ? 1 : 0;
    if (!s.bFileNewKeepRatio)
        return;
    // The width leads when there is one: 500 gives a height of 500 * 3 / 4 = 375. Only with a
    // width of 0 is the height used, so 300 gives 400. With both at 0 the edits show 4 and 3, and
    // this function leaves the stored sizes alone.
    if (s.nFileNewWidth) {
        s.nFileNewHeight = std::max(3, s.nFileNewWidth * 3 / 4);
        zlSetDlgItemInt(m_hWnd, kHeight, 0, 0, 0, s.nFileNewHeight, 1);
    } else if (s.nFileNewHeight) {
        s.nFileNewWidth = std::max(4, s.nFileNewHeight * 4 / 3);
        zlSetDlgItemInt(m_hWnd, kWidth, 0, 0, 0, s.nFileNewWidth, 1);
    } else {
        zlSetDlgItemInt(m_hWnd, kWidth, 0, 0, 0, 4, 1);
        zlSetDlgItemInt(m_hWnd, kHeight, 0, 0, 0, 3, 1);
    }
}

void CFileNewDlg::fnSizeEdited(int nId) {
    FrbSettings& s = FrbSettingsValues();
    char text[16] = {0};
    ::GetDlgItemTextA(m_hWnd, nId, text, sizeof text);
    const int n = std::atoi(text);
    int& stored = nId == kWidth ? s.nFileNewWidth : s.nFileNewHeight;
    // An unchanged number ends the exchange between the two edits. Typing 501 as the width sets
    // the height to 375, and the height's own change message then finds 375 already stored.
    // Without this test it would compute 375 * 4 / 3 = 500 and overwrite the typed width. An empty
    // edit reads as 0 and is ignored.
    if (n == stored || n <= 0)
        return;
    stored = n;
    if (s.bFileNewKeepRatio) {
        if (nId == kWidth) {
            // The new height is stored before it is written to the edit, so that the resulting
            // change message compares equal. The lower bound keeps a width of 1, which would give
            // 0, from storing an empty height.
            s.nFileNewHeight = std::max(1, n * 3 / 4);
            zlSetDlgItemInt(m_hWnd, kHeight, 0, 0, 0, s.nFileNewHeight, 1);
        } else {
            s.nFileNewWidth = std::max(4, n * 4 / 3);
            zlSetDlgItemInt(m_hWnd, kWidth, 0, 0, 0, s.nFileNewWidth, 1);
        }
    }
}

void CFileNewDlg::fnRateChanged() {
    FrbSettings& s = FrbSettingsValues();
    double rate = 0;
    // A rate that cannot be read yet is passed over silently, and the stored rate and frame count
    // stay as they are.
    if (!FrbReadRate(m_hWnd, kRate, &rate, FALSE))
        return;
    if (rate != s.dFileNewRate) {
        const long maxFrames = FrbMaxFrames();
        const long frames =
            FrbFramesAfterRateChange(std::max(1L, m_tcFrames.fnGetIndex()), s.dFileNewRate, rate, maxFrames);
        m_tcFrames.fnSetIndex(frames, rate, 1);
        m_tcFrames.m_lUpper = maxFrames;
    }
    // Stored last, since the conversion above needs the old rate as well as the new one.
    s.dFileNewRate = rate;
}

BOOL CFileNewDlg::OnCommand(WPARAM wParam, LPARAM lParam) {
    const int id = LOWORD(wParam), code = HIWORD(wParam);
    if (m_bInitialized) {
        m_tcFrames.fnOnCommand(wParam, lParam);
        switch (id) {
        case kRadioStd:
        case kRadioCustom:
            if (code == BN_CLICKED) {
                // The radios are not neighbours in the tab order.
                ::CheckRadioButton(m_hWnd, kRadioStd, kRadioCustom, id);
                fnEnable();
            }
            break;
        case kKeepRatio:
            if (code == BN_CLICKED)
                fnKeepRatioChanged();
            break;
        case kWidth:
        case kHeight:
            if (code == EN_CHANGE)
                fnSizeEdited(id);
            break;
        case kRate:
            // During CBN_SELCHANGE a combo's edit part still holds the old text, so the choice is
            // taken over first and the rate is read afterwards.
            if (code == CBN_SELCHANGE)
                FrbTakeRateChoice(m_hWnd, kRate);
            if (code == CBN_SELCHANGE || code == CBN_EDITCHANGE)
                fnRateChanged();
            break;
        default:
            break;
        }
    }
    return CFrbDialog::OnCommand(wParam, lParam);
}

LRESULT CFileNewDlg::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_VSCROLL && m_bInitialized &&
        m_tcFrames.fnOnVScroll(LOWORD(wParam), HIWORD(wParam), reinterpret_cast<HWND>(lParam)))
        return 0;
    return CFrbDialog::WindowProc(message, wParam, lParam);
}

// Each failed check returns before the base OnOK, which leaves the dialog open. Values that passed
// earlier checks are already in the settings by then.
void CFileNewDlg::OnOK() {
    FrbSettings& s = FrbSettingsValues();
    double rate = 0;
    if (!FrbReadRate(m_hWnd, kRate, &rate, TRUE) || !m_tcFrames.fnOnClose(1))
        return;
    s.dFileNewRate = rate;
    s.nFileNewFrames = static_cast<int>(m_tcFrames.fnGetIndex());
    const BOOL std = fnUseStd();
    int w = 0, h = 0;
    // With the ratio kept the width must be at least 40, because 40 * 3 / 4 = 30 is the smallest
    // height allowed. When a standard size is chosen, a bad custom number is not reported and the
    // stored one is kept.
    const BOOL widthOk = zlGetDlgItemInt(m_hWnd, kWidth, &w, s.bFileNewKeepRatio ? 40 : 30, 2048, !std, !std);
    if (widthOk)
        s.nFileNewWidth = w;
    else if (!std)
        return;
    const BOOL heightOk = zlGetDlgItemInt(m_hWnd, kHeight, &h, 30, 2048, !std, !std);
    if (heightOk)
        s.nFileNewHeight = h;
    else if (!std)
        return;
    SIZE size{s.nFileNewWidth, s.nFileNewHeight};
    if (std) {
        const int sel = static_cast<int>(::SendDlgItemMessageA(m_hWnd, kSizes, CB_GETCURSEL, 0, 0));
        // CB_GETCURSEL gives -1 when nothing is selected, which falls back to the default entry.
        // Entry 22 would be m_extraSizes[2].
        const int entry = sel >= 0 && sel < 20 + static_cast<int>(m_extraSizes.size()) ? sel : kEntryDefault;
        s.nFileNewStdSize = entry;
        size = entry < 20 ? s_stdSizes[entry] : m_extraSizes[static_cast<size_t>(entry - 20)];
    }
    FrbNewDocumentSize() = size;
    s.bFileNewUseStdSize = std ? 1 : 0;
    CFrbDialog::OnOK();
}
