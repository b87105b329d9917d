#include "platform/suite/zfccomm/Messages.h"

#include <cstdlib>

#include "platform/suite/z32comm/ErrCodes.h"
#include "platform/suite/z32comm/ErrInfo.h"
#include "platform/suite/z32comm/MessageBox.h"
#include "platform/user/User.h"

int zlShowMessageText(HWND owner, UINT uStyle, LPCSTR pszText) {
    C32MBREC request{};
    request.hwndOwner = owner;
    request.uStyle = uStyle;
    request.pszText = pszText ? pszText : "";
    return c32ShowMb(&request);
}

int zlShowErrMessage(HWND owner) {
    char text[C32_ERRTEXT_SIZE] = {0};
    int code = 0, module = 0, function = 0, place = 0;
    c32GetDLLErrorInfo(text, &code, nullptr, &module, &function, &place);
    if (code == 0 || code == C32ERR_CANCELLED) {
        c32ResetDLLErrInfo();
        return 0;
    }
    C32MBREC request{};
    request.hwndOwner = owner;
    request.uStyle = MB_OK | MB_ICONEXCLAMATION;
    request.dwCode = static_cast<DWORD>(code);
    request.dwModule = static_cast<DWORD>(module);
    request.dwFunction = static_cast<DWORD>(function);
    request.dwPlace = static_cast<DWORD>(place);
    request.dwShowError = 1;
    const int answer = c32ShowMb(&request);
    c32ResetDLLErrInfo();
    return answer;
}

BOOL zlCheckMinMemory(BOOL bRecord, DWORD dwBytes) {
    void* block = std::malloc(dwBytes ? dwBytes : 1);
    if (block) {
        std::free(block);
        return TRUE;
    }
    if (bRecord)
        c32SetDLLErrInfo(nullptr, C32ERR_NOMEMORY, 2, ZFCCOMM_MODULE, 1, 1);
    return FALSE;
}
