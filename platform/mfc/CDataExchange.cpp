/*
 * Moves values between dialog controls and C++ variables, with the direction held in one
 * CDataExchange object for the whole run. UpdateData creates that object, passes it to the virtual
 * DoDataExchange and turns the exceptions thrown there into a FALSE result. Each DDX_ call records
 * its control as the last one through PrepareCtrl or PrepareEditCtrl, and Fail uses that record,
 * so a DDV_ check has to follow directly the DDX_ call whose value it tests. Prompts with limits
 * in them are built from string resources by FormatStrings.
 */
#include "platform/mfc/CDataExchange.h"

#include <cerrno>
#include <cfloat>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/mfc/AfxRes.h"
#include "platform/mfc/AfxState.h"
#include "platform/mfc/CException.h"

namespace {

CString ControlText(HWND hWnd) {
    CString s;
    // The length excludes the terminator, hence n + 1 in the copy. ReleaseBuffer then sets the
    // length from the text really copied, which may be shorter than n.
    int n = ::GetWindowTextLengthA(hWnd);
    ::GetWindowTextA(hWnd, s.GetBuffer(n), n + 1);
    s.ReleaseBuffer();
    return s;
}

// The text without the blanks around it.
std::string Trimmed(const CString& text) {
    std::string s = static_cast<LPCSTR>(text);
    size_t b = s.find_first_not_of(" \t");
    size_t e = s.find_last_not_of(" \t");
    return b == std::string::npos ? std::string() : s.substr(b, e - b + 1);
}

// Accepts a whole decimal number and nothing after it: " 42 " gives 42, while "42x", "-" and an
// empty text fail. On failure *value is left as it was.
bool ParseLong(const CString& text, long long* value) {
    std::string s = Trimmed(text);
    if (s.empty())
        return false;
    // strtoll sets errno on overflow but does not clear it on success, so an old error would make
    // a good number fail.
    errno = 0;
    char* end = nullptr;
    long long v = std::strtoll(s.c_str(), &end, 10);
    if (errno || *end)
        return false;
    *value = v;
    return true;
}

// The message comes first because Fail throws and does not return.
void FailWithMessage(CDataExchange* pDX, UINT nIDPrompt) {
    AfxMessageBox(nIDPrompt, MB_ICONEXCLAMATION, nIDPrompt);
    pDX->Fail();
}

} // namespace

CDataExchange::CDataExchange(CWnd* pDlgWnd, BOOL bSaveAndValidate)
    : m_bSaveAndValidate(bSaveAndValidate), m_pDlgWnd(pDlgWnd) {}

HWND CDataExchange::PrepareCtrl(int nIDC) {
    HWND hWndCtrl = ::GetDlgItem(m_pDlgWnd->m_hWnd, nIDC);
    if (!hWndCtrl) {
        // Forgetting the previous control keeps Fail from putting the focus on a field that has
        // nothing to do with the missing one.
        m_hWndLastControl = nullptr;
        Fail();
    }
    m_hWndLastControl = hWndCtrl;
    m_bEditLastControl = FALSE;
    return hWndCtrl;
}

HWND CDataExchange::PrepareEditCtrl(int nIDC) {
    HWND hWndCtrl = PrepareCtrl(nIDC);
    // Must come after PrepareCtrl, which resets the flag to FALSE.
    m_bEditLastControl = TRUE;
    return hWndCtrl;
}

void CDataExchange::Fail() {
    // While the controls are being filled the focus stays where it is, but the exception is thrown
    // in both directions.
    if (m_bSaveAndValidate && m_hWndLastControl) {
        ::SetFocus(m_hWndLastControl);
        if (m_bEditLastControl)
            ::SendMessageA(m_hWndLastControl, EM_SETSEL, 0, -1);
    }
    AfxThrowUserException();
}

BOOL CWnd::UpdateData(BOOL bSaveAndValidate) {
    CDataExchange dx(this, bSaveAndValidate);
    // The controls' notifications while their texts are set are not the
    // user's doing: the window does not see them.
    kn::mfc::ThreadState& t = kn::mfc::Thread();
    // The old value is kept and put back at the end, so an UpdateData that runs inside another one
    // does not lift the outer lockout.
    HWND hWndOldLockout = t.hLockoutNotifyWindow;
    t.hLockoutNotifyWindow = m_hWnd;
    BOOL bOK = FALSE;
    try {
        DoDataExchange(&dx);
        bOK = TRUE;
    } catch (CUserException* e) {
        // The user was told already.
        e->Delete();
    } catch (CException* e) {
        e->Delete();
        AfxMessageBox(AFX_IDP_INTERNAL_FAILURE, MB_ICONEXCLAMATION);
    }
    t.hLockoutNotifyWindow = hWndOldLockout;
    return bOK;
}

void CWnd::DoDataExchange(CDataExchange*) {}

void DDX_Control(CDataExchange* pDX, int nIDC, CWnd& rControl) {
    // DoDataExchange runs again at each UpdateData, so a control bound by an earlier run is
    // skipped instead of being subclassed twice.
    if (rControl.m_hWnd)
        return;
    HWND hWndCtrl = pDX->PrepareCtrl(nIDC);
    if (!rControl.SubclassWindow(hWndCtrl))
        pDX->Fail();
}

namespace {

// An integer field: read within [low, high] (else the message of nIDPrompt)
// or written with the format.
template <class T>
void ExchangeInteger(CDataExchange* pDX, int nIDC, T& value, long long low, long long high, UINT nIDPrompt,
                     const char* format) {
    HWND hWndCtrl = pDX->PrepareEditCtrl(nIDC);
    if (pDX->m_bSaveAndValidate) {
        long long v = 0;
        // long long holds the full range of both int and UINT, so the limits are tested before the
        // cast can cut anything off. For a UINT field "4294967296" parses but exceeds the upper
        // limit, and "-1" is below 0; both show the prompt. Since FailWithMessage throws, value
        // keeps its old content.
        if (!ParseLong(ControlText(hWndCtrl), &v) || v < low || v > high)
            FailWithMessage(pDX, nIDPrompt);
        value = static_cast<T>(v);
    } else {
        char text[32];
        std::snprintf(text, sizeof(text), format, value);
        ::SetWindowTextA(hWndCtrl, text);
    }
}

} // namespace

void DDX_Text(CDataExchange* pDX, int nIDC, int& value) {
    ExchangeInteger(pDX, nIDC, value, INT32_MIN, INT32_MAX, AFX_IDP_PARSE_INT, "%d");
}

void DDX_Text(CDataExchange* pDX, int nIDC, UINT& value) {
    ExchangeInteger(pDX, nIDC, value, 0, UINT32_MAX, AFX_IDP_PARSE_UINT, "%u");
}

void DDX_Text(CDataExchange* pDX, int nIDC, double& value) {
    HWND hWndCtrl = pDX->PrepareEditCtrl(nIDC);
    if (pDX->m_bSaveAndValidate) {
        std::string s = Trimmed(ControlText(hWndCtrl));
        char* end = nullptr;
        errno = 0;
        double v = s.empty() ? 0.0 : std::strtod(s.c_str(), &end);
        // An empty text must be tested first: strtod was not called then and end is still null. A
        // number out of range, such as "1e999", is caught through errno.
        if (s.empty() || errno || *end)
            FailWithMessage(pDX, AFX_IDP_PARSE_REAL);
        value = v;
    } else {
        char text[64];
        // DBL_DIG (15) significant digits show 0.1 as "0.1" and not as "0.10000000000000001".
        // Digits beyond that are lost when the field is read back.
        std::snprintf(text, sizeof(text), "%.*g", DBL_DIG, value);
        ::SetWindowTextA(hWndCtrl, text);
    }
}

void DDX_Text(CDataExchange* pDX, int nIDC, CString& value) {
    HWND hWndCtrl = pDX->PrepareEditCtrl(nIDC);
    if (pDX->m_bSaveAndValidate)
        value = ControlText(hWndCtrl);
    else
        ::SetWindowTextA(hWndCtrl, value);
}

void DDX_Check(CDataExchange* pDX, int nIDC, int& value) {
    HWND hWndCtrl = pDX->PrepareCtrl(nIDC);
    if (pDX->m_bSaveAndValidate) {
        value = static_cast<int>(::SendMessageA(hWndCtrl, BM_GETCHECK, 0, 0));
    } else {
        // value is a reference, so a state outside 0 to 2 is corrected to 0 in the caller's
        // variable too.
        if (value < 0 || value > 2)
            value = 0;
        ::SendMessageA(hWndCtrl, BM_SETCHECK, static_cast<WPARAM>(value), 0);
    }
}

void DDX_Radio(CDataExchange* pDX, int nIDC, int& value) {
    HWND hWndCtrl = pDX->PrepareCtrl(nIDC);
    if (pDX->m_bSaveAndValidate)
        value = -1;
    // The group runs from the first button to the next control with WS_GROUP.
    int iButton = 0;
    // The test is at the end because the first button normally carries WS_GROUP itself. Controls
    // in the group that are not radio buttons are passed over without being counted: with radio,
    // label, radio, the second radio button has index 1.
    do {
        if (::SendMessageA(hWndCtrl, WM_GETDLGCODE, 0, 0) & DLGC_RADIOBUTTON) {
            if (pDX->m_bSaveAndValidate) {
                if (::SendMessageA(hWndCtrl, BM_GETCHECK, 0, 0) != 0)
                    value = iButton;
            } else {
                ::SendMessageA(hWndCtrl, BM_SETCHECK, iButton == value, 0);
            }
            ++iButton;
        }
        hWndCtrl = ::GetWindow(hWndCtrl, GW_HWNDNEXT);
    } while (hWndCtrl && !(::GetWindowLongA(hWndCtrl, GWL_STYLE) & WS_GROUP));
}

// With no selection the index is -1, and writing -1 clears the selection.
void DDX_CBIndex(CDataExchange* pDX, int nIDC, int& index) {
    HWND hWndCtrl = pDX->PrepareCtrl(nIDC);
    if (pDX->m_bSaveAndValidate)
        index = static_cast<int>(::SendMessageA(hWndCtrl, CB_GETCURSEL, 0, 0));
    else
        ::SendMessageA(hWndCtrl, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
}

// Both limits are allowed values. The DDX_Text before it has already stored the number, so the
// member holds the rejected value after a failure.
void DDV_MinMaxInt(CDataExchange* pDX, int value, int minVal, int maxVal) {
    if (!pDX->m_bSaveAndValidate || (value >= minVal && value <= maxVal))
        return;
    char szMin[32], szMax[32];
    std::snprintf(szMin, sizeof(szMin), "%d", minVal);
    std::snprintf(szMax, sizeof(szMax), "%d", maxVal);
    CString prompt;
    AfxFormatString2(prompt, AFX_IDP_PARSE_INT_RANGE, szMin, szMax);
    AfxMessageBox(prompt, MB_ICONEXCLAMATION, AFX_IDP_PARSE_INT_RANGE);
    pDX->Fail();
}

// Works in both directions: reading back rejects a text longer than nChars, filling sets the limit
// for typing in the edit.
void DDV_MaxChars(CDataExchange* pDX, const CString& value, int nChars) {
    if (pDX->m_bSaveAndValidate && value.GetLength() > nChars) {
        char szT[32];
        std::snprintf(szT, sizeof(szT), "%d", nChars);
        CString prompt;
        AfxFormatString1(prompt, AFX_IDP_PARSE_STRING_SIZE, szT);
        AfxMessageBox(prompt, MB_ICONEXCLAMATION, AFX_IDP_PARSE_STRING_SIZE);
        pDX->Fail();
    } else if (!pDX->m_bSaveAndValidate && pDX->m_hWndLastControl && pDX->m_bEditLastControl) {
        // The edit takes no more than that.
        ::SendMessageA(pDX->m_hWndLastControl, EM_LIMITTEXT, static_cast<WPARAM>(nChars), 0);
    }
}

namespace {

// Replaces %1 to %9 by the strings given: "%1 to %2" with "1" and "10" becomes "1 to 10". A
// placeholder whose string is null or beyond nString disappears, and any other % is copied as it
// is. Inserted text is not searched for placeholders again.
void FormatStrings(CString& rString, UINT nIDS, LPCSTR const* rglpsz, int nString) {
    CString format;
    if (!format.LoadString(nIDS)) {
        rString.Empty();
        return;
    }
    std::string out;
    LPCSTR p = format;
    while (*p) {
        if (p[0] == '%' && p[1] >= '1' && p[1] <= '9') {
            int i = p[1] - '1';
            if (i < nString && rglpsz[i])
                out += rglpsz[i];
            p += 2;
        } else {
            out += *p++;
        }
    }
    rString = out.c_str();
}

} // namespace

void AfxFormatString1(CString& rString, UINT nIDS, LPCSTR lpsz1) {
    FormatStrings(rString, nIDS, &lpsz1, 1);
}

void AfxFormatString2(CString& rString, UINT nIDS, LPCSTR lpsz1, LPCSTR lpsz2) {
    LPCSTR rglpsz[2] = {lpsz1, lpsz2};
    FormatStrings(rString, nIDS, rglpsz, 2);
}
