#include "vectorapp/document/VxMessages.h"

#include <map>
#include <string>

#include "platform/mfc/CString.h"
#include "platform/suite/z32comm/ErrInfo.h"
#include "platform/suite/z32comm/MessageBox.h"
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
    int code = 0, module = 0, function = 0, place = 0;
    char text[C32_ERRTEXT_SIZE] = {0};
    c32GetDLLErrorInfo(text, &code, nullptr, &module, &function, &place);
    if (code == 0 || code == 5200)
        return 0;
    // A window holding the mouse lets go before the box comes up.
    if (HWND capture = ::GetCapture())
        ::SendMessageA(capture, WM_CANCELMODE, 0, 0);
    C32MBREC request{};
    request.hwndOwner = hwndOwner;
    request.pszCaption = VxString(IDS_APPNAME);
    request.uStyle = MB_OK | MB_ICONEXCLAMATION;
    // The program's own messages are its strings; others the suite's texts.
    const char* own = VxString(static_cast<UINT>(code));
    request.pszText = text[0] ? text : (own[0] ? own : nullptr);
    request.dwCode = static_cast<DWORD>(code);
    request.dwModule = static_cast<DWORD>(module);
    request.dwFunction = static_cast<DWORD>(function);
    request.dwPlace = static_cast<DWORD>(place);
    request.dwShowError = 1;
    const int answer = c32ShowMb(&request);
    c32ResetDLLErrInfo();
    return answer;
}
