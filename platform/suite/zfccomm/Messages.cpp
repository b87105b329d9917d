/*
 * Shows messages, keeps the shared error record and answers questions about memory. Message boxes
 * go through a C32MBREC request to c32ShowMb. Errors are first recorded and then shown by
 * zlShowErrMessage, which also clears the record; zlCheckMinMemory takes that same path in mode 1.
 * The injected memory figure and the buffer limit are plain globals without a lock.
 */
#include "platform/suite/zfccomm/Messages.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/suite/z32comm/ErrCodes.h"
#include "platform/suite/z32comm/ErrInfo.h"
#include "platform/suite/z32comm/MessageBox.h"
#include "platform/user/User.h"

// A null text is shown as an empty one.
int zlShowMessageText(HWND owner, UINT uStyle, LPCSTR pszText) {
    C32MBREC request{};
    request.hwndOwner = owner;
    request.uStyle = uStyle;
    request.pszText = pszText ? pszText : "";
    return c32ShowMb(&request);
}

int zlSetDLLErrInfo(LPCSTR pszPath, int nCode, int nSeverity, int nModule, int nFunction, int nPlace) {
    if (!pszPath)
        return c32SetDLLErrInfo(nullptr, nCode, nSeverity, nModule, nFunction, nPlace);
    const std::string path = pszPath;
    // One byte is kept back for the terminating null; three more go to the dots when the path is
    // cut.
    const size_t room = C32_ERRTEXT_SIZE - 1;
    if (path.size() <= room)
        return c32SetDLLErrInfo(path.c_str(), nCode, nSeverity, nModule, nFunction, nPlace);
    // Keep the end; start at a folder boundary when one is near, and never
    // inside a UTF-8 sequence.
    size_t from = path.size() - (room - 3);
    // A slash fewer than 64 bytes on is worth the few characters lost; one that ends the path is
    // passed over, as nothing would follow it.
    const size_t slash = path.find('/', from);
    if (slash != std::string::npos && slash + 1 < path.size() && slash - from < 64)
        from = slash;
    // Bytes of the form 10xxxxxx continue a UTF-8 character, so the cut moves on to the next
    // character's start.
    while (from < path.size() && (static_cast<unsigned char>(path[from]) & 0xC0) == 0x80)
        ++from;
    const std::string text = "..." + path.substr(from);
    return c32SetDLLErrInfo(text.c_str(), nCode, nSeverity, nModule, nFunction, nPlace);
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

namespace {
// Negative means that the system's own figure is read.
long long g_injectedAvailable = -1;

// MemAvailable of /proc/meminfo in bytes; -1 when it cannot be read.
long long MemAvailable() {
    if (g_injectedAvailable >= 0)
        return g_injectedAvailable;
    std::FILE* f = std::fopen("/proc/meminfo", "r");
    if (!f)
        return -1;
    char line[256];
    long long kib = -1;
    // Reads on until the line matches. The figure is in units of 1024 bytes, so 2048 kB becomes
    // 2097152.
    while (std::fgets(line, sizeof line, f))
        if (std::sscanf(line, "MemAvailable: %lld kB", &kib) == 1)
            break;
    std::fclose(f);
    return kib >= 0 ? kib * 1024 : -1;
}
} // namespace

void zlInjectMemAvailable(long long llBytes) {
    g_injectedAvailable = llBytes < 0 ? -1 : llBytes;
}

BOOL zlCheckMinMemory(int nMode, DWORD dwBytes) {
    const long long available = MemAvailable();
    bool enough;
    if (available >= 0) {
        enough = available >= static_cast<long long>(dwBytes);
    } else {
        // At least one byte is asked for, since malloc(0) may return null without any shortage.
        void* block = std::malloc(dwBytes ? dwBytes : 1);
        enough = block != nullptr;
        std::free(block);
    }
    if (enough)
        return TRUE;
    if (nMode == 1) {
        c32SetDLLErrInfo(nullptr, C32ERR_NOMEMORY, 2, ZFCCOMM_MODULE, 1, 1);
        zlShowErrMessage(nullptr);
    }
    return FALSE;
}

namespace {
DWORD s_dwBufSizeLimit = 0;
} // namespace

void zlEnableBufSizeChecking(DWORD dwBytes) {
    s_dwBufSizeLimit = dwBytes;
}

DWORD zlGetBufSizeChecking() {
    return s_dwBufSizeLimit;
}
