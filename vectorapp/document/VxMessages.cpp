#include "vectorapp/document/VxMessages.h"

#include <map>
#include <string>

#include "platform/mfc/CString.h"
#include "platform/suite/z32comm/ErrInfo.h"
#include "platform/mfc/CWinApp.h"
#include "platform/mfc/CWnd.h"
#include "platform/suite/z32comm/CommonText.h"
#include "platform/suite/z32comm/MessageBox.h"
#include "vectorapp/document/VxHelpers.h"
#include "platform/user/User.h"
#include "vectorapp/resources/VxRes.h"

const char* VxString(UINT nId) {
    static std::map<UINT, std::string> strings;
    auto it = strings.find(nId);
    if (it == strings.end()) {
        CString text;
        text.LoadString(nId);
        it = strings.emplace(nId, static_cast<LPCSTR>(text)).first;
    }
    return it->second.c_str();
}

int VxMessageBox(LPCSTR pszText, UINT uStyle, HWND hwndOwner) {
    C32MBREC request{};
    request.hwndOwner = hwndOwner;
    request.pszCaption = VxString(IDS_APPNAME);
    request.uStyle = uStyle;
    request.pszText = pszText ? pszText : "";
    return c32ShowMb(&request);
}

int VxMessageBoxId(UINT nTextId, UINT uStyle, HWND hwndOwner) {
    return VxMessageBox(VxString(nTextId), uStyle, hwndOwner);
}

int ShowLastError(HWND hwndOwner) {
    if (!hwndOwner && AfxGetApp() && AfxGetApp()->m_pMainWnd)
        hwndOwner = AfxGetApp()->m_pMainWnd->m_hWnd;
    int code = 0, module = 0, function = 0, place = 0;
    char text[C32_ERRTEXT_SIZE] = {0};
    c32GetDLLErrorInfo(text, &code, nullptr, &module, &function, &place);
    // Nothing to say, or the user cancelled: the record stays.
    if (code == 0 || code == 5200)
        return 0;
    // A window holding the mouse lets go before the box comes up.
    if (HWND capture = ::GetCapture())
        ::SendMessageA(capture, WM_CANCELMODE, 0, 0);
    int answer = 0;
    if (code > 21001) {
        // The program's own messages are its strings.
        answer = ShowMessageBox(hwndOwner, VxString(static_cast<UINT>(code)), 0, module, function, place, 0);
    } else {
        // The suite's text: the one recorded with the code, or its common text.
        char common[261] = {0};
        if (!text[0])
            c32GetString(code, common, sizeof common);
        answer = ShowMessageText(hwndOwner, text[0] ? text : common, 0, module, function, place);
    }
    c32ResetDLLErrInfo();
    return answer;
}
