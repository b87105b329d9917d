// Plug-ins for the loader's tests. Built twice: as a complete save-only
// plug-in, and (VIO_TEST_BROKEN) without zvGetFormatInfo.

#include <cstring>

#include "platform/suite/z32video/VioPlugin.h"

KN_EXTERN_C int zvGetFileFmtNum() {
    return 1;
}

#ifndef VIO_TEST_BROKEN
KN_EXTERN_C int zvGetFormatInfo(LPVIOFORMATINFO info) {
    std::memset(info, 0, sizeof *info);
    info->dwVersion = 32;
    info->dwClass = 1;
    info->dwSaveCaps = 1;
    std::strcpy(info->szName, "TST");
    std::strcpy(info->szDesc, "Test files");
    info->wOne = 1;
    info->dwFormatCode = 0x7777;
    return 1;
}

KN_EXTERN_C int zvGetSaveOptionInfo(LPVIOSAVEINFO) {
    return 1;
}

KN_EXTERN_C int zvFreeSaveOptionInfo(LPVIOSAVEINFO) {
    return 1;
}

// Asks for one frame and answers what the host said.
KN_EXTERN_C int zvSaveVideo(HWND, LPVIOSAVEINFO info, VIOSAVEPROC proc) {
    void* out = nullptr;
    proc(info, VIO_MSG_BEGIN, 0, 0, nullptr, nullptr, nullptr);
    const int answer = proc(info, VIO_MSG_GETFRAME, 0, 1, nullptr, nullptr, &out);
    proc(info, VIO_MSG_END, 0, 0, nullptr, nullptr, nullptr);
    return answer;
}
#endif
