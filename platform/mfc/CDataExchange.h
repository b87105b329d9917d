#pragma once
// Data exchange between a dialog's controls and its members. DoDataExchange
// lists one DDX_ call per control (and DDV_ checks after it); UpdateData
// runs it in one direction: FALSE fills the controls from the members,
// TRUE reads them back and checks them. A value that does not parse or
// fails a check shows its message, puts the focus on the field (with its
// text selected) and ends the exchange: UpdateData returns FALSE.

#include "platform/mfc/CString.h"
#include "platform/mfc/CWnd.h"

class KN_EXPORT CDataExchange {
public:
    CDataExchange(CWnd* pDlgWnd, BOOL bSaveAndValidate);

    BOOL m_bSaveAndValidate;
    CWnd* m_pDlgWnd;
    HWND m_hWndLastControl = nullptr;
    BOOL m_bEditLastControl = FALSE;

    // The control of the id, which the checks that follow apply to (Edit
    // marks it as an edit). A dialog without the control fails the
    // exchange (Fail).
    HWND PrepareCtrl(int nIDC);
    HWND PrepareEditCtrl(int nIDC);
    // Puts the focus on the last control and throws CUserException.
    [[noreturn]] void Fail();
};

// Binds a control object to the dialog's control (subclassing it) the
// first time.
KN_EXPORT void AFXAPI DDX_Control(CDataExchange* pDX, int nIDC, CWnd& rControl);
KN_EXPORT void AFXAPI DDX_Text(CDataExchange* pDX, int nIDC, int& value);
KN_EXPORT void AFXAPI DDX_Text(CDataExchange* pDX, int nIDC, UINT& value);
KN_EXPORT void AFXAPI DDX_Text(CDataExchange* pDX, int nIDC, double& value);
KN_EXPORT void AFXAPI DDX_Text(CDataExchange* pDX, int nIDC, CString& value);
// 0 unchecked, 1 checked, 2 indeterminate.
KN_EXPORT void AFXAPI DDX_Check(CDataExchange* pDX, int nIDC, int& value);
// nIDC is the first radio button of a group; value the index of the
// checked one, -1 for none.
KN_EXPORT void AFXAPI DDX_Radio(CDataExchange* pDX, int nIDC, int& value);
KN_EXPORT void AFXAPI DDX_CBIndex(CDataExchange* pDX, int nIDC, int& index);
KN_EXPORT void AFXAPI DDV_MinMaxInt(CDataExchange* pDX, int value, int minVal, int maxVal);
KN_EXPORT void AFXAPI DDV_MaxChars(CDataExchange* pDX, const CString& value, int nChars);

// A string resource with %1 (and %2) replaced.
KN_EXPORT void AFXAPI AfxFormatString1(CString& rString, UINT nIDS, LPCSTR lpsz1);
KN_EXPORT void AFXAPI AfxFormatString2(CString& rString, UINT nIDS, LPCSTR lpsz1, LPCSTR lpsz2);

// Message ids of the class library's data exchange.
#define AFX_IDP_PARSE_INT 0xF110
#define AFX_IDP_PARSE_REAL 0xF111
#define AFX_IDP_PARSE_INT_RANGE 0xF112
#define AFX_IDP_PARSE_REAL_RANGE 0xF113
#define AFX_IDP_PARSE_STRING_SIZE 0xF114
#define AFX_IDP_PARSE_RADIO_BUTTON 0xF115
#define AFX_IDP_PARSE_BYTE 0xF116
#define AFX_IDP_PARSE_UINT 0xF117
