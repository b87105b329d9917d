// What the library answers where no device or dialog exists yet: external
// monitors.

#include "platform/suite/z32video/Format.h"

using namespace z32video;

int zVideoDrawToExternalMonitorBegin(int, const void*, LPBITMAPINFOHEADER, HWND, int, void** handle) {
    if (handle)
        *handle = nullptr;
    return Fail(4029, 1101);
}

int zVideoDrawToExternalMonitor(int, LPBITMAPINFOHEADER, void*) {
    return Fail(4029, 1102);
}

int zVideoDrawToExternalMonitorEnd(int, void*) {
    return Fail(4029, 1103);
}

int zVideoFileDrawToExternalMonitor(int, LPCSTR, int, void*) {
    return Fail(4029, 1104);
}
