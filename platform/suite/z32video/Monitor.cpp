// External monitors. No device exists here; a simulated monitor can be
// installed by tests (zVideoSetTestMonitor). Without it every call answers
// "no device" (error 4029).

#include <cstring>
#include <mutex>

#include "platform/suite/z32video/Format.h"
#include "platform/suite/z32video/TestMonitor.h"
#include "platform/suite/z32video/Z32Video.h"

using namespace z32video;

namespace {

// Stands in for a monitor by keeping one shared record and counting calls instead of drawing
// anything. A test installs the record and may narrow its capabilities; a caller then queries,
// begins a session, draws with the handle it was given and ends the session, and the test reads
// the counts back. Each function takes the lock before it touches the record, so calls from
// several threads do not mix their counts.
struct Monitor {
    std::mutex lock;
    bool installed = false;
    DWORD code = 0;
    int capabilities = 2 | 4 | 8;
    int open = 0;
    ZVTESTMONITOR log{};
};

Monitor& M() {
    // Allocated once and not deleted, so the record can still be used by calls made while static
    // objects are being destroyed.
    static Monitor* m = new Monitor;
    return *m;
}

int g_handle = 0;

} // namespace

void zVideoSetTestMonitor(DWORD dwCompression, int nInstall) {
    Monitor& m = M();
    std::lock_guard<std::mutex> hold(m.lock);
    // Installing and removing both reset everything below. Narrow the capabilities after this
    // call, and read the counts before removing the monitor.
    m.installed = nInstall != 0;
    m.code = dwCompression;
    m.capabilities = 2 | 4 | 8;
    m.open = 0;
    m.log = ZVTESTMONITOR{};
}

void zVideoSetTestMonitorCapabilities(int nCapabilities) {
    Monitor& m = M();
    std::lock_guard<std::mutex> hold(m.lock);
    m.capabilities = nCapabilities;
}

int zVideoGetTestMonitor(ZVTESTMONITOR* log) {
    Monitor& m = M();
    std::lock_guard<std::mutex> hold(m.lock);
    if (!m.installed || !log)
        return 0;
    *log = m.log;
    return 1;
}

int zVideoQueryCodecInfo(LPVIOFILEINFO query, int, int, int, int nCapability) {
    Monitor& m = M();
    std::lock_guard<std::mutex> hold(m.lock);
    if (!m.installed)
        return 0;
    ++m.log.queries;
    // A combined value such as 6 passes this mask (14 & 6 is 6) but matches no case below, so it
    // still answers 0. Ask for one capability at a time.
    if (!(m.capabilities & nCapability))
        return 0;
    switch (nCapability) {
    case 2: {
        // Compressed frames of one code: the codec a settings block names.
        // A block of zVideoSetSettingsBufFromSaveData starts with its
        // 12-byte head (the AVI identifier, the size of the part, 0) and
        // the part with the code; a bare part starts with the code.
        if (!query || !query->pPrivate)
            return 0;
        DWORD head[4] = {};
        std::memcpy(head, query->pPrivate, 8);
        if (head[0] == VIO_ID_AVI && head[1] >= 4)
            std::memcpy(head, static_cast<const BYTE*>(query->pPrivate) + 12, 4);
        const DWORD code = head[0];
        // Setting bit 0x20 in each byte makes the comparison ignore letter case: 'M' (0x4D) and
        // 'm' (0x6D) both become 0x6D.
        return (code | 0x20202020u) == (m.code | 0x20202020u) ? 1 : 0;
    }
    case 4:
    case 8:
        return 1;
    }
    return 0;
}

int zVideoDrawToExternalMonitorBegin(int, const void*, LPBITMAPINFOHEADER frame, HWND, int, void** handle) {
    if (handle)
        *handle = nullptr;
    Monitor& m = M();
    std::lock_guard<std::mutex> hold(m.lock);
    if (!m.installed)
        return Fail(4029, 1101);
    if (!handle || !frame)
        return Fail(3200, 1101);
    ++m.open;
    ++m.log.begins;
    *handle = &g_handle;
    return 1;
}

int zVideoDrawToExternalMonitor(int, LPBITMAPINFOHEADER frame, void* handle) {
    Monitor& m = M();
    std::lock_guard<std::mutex> hold(m.lock);
    if (!m.installed)
        return Fail(4029, 1102);
    // Sessions share one handle address, so the open count is what refuses a handle after the last
    // End.
    if (handle != &g_handle || !m.open || !frame)
        return Fail(3200, 1102);
    ++m.log.frames;
    m.log.lastCompression = frame->biCompression;
    m.log.lastBytes = frame->biSizeImage;
    return 1;
}

int zVideoDrawToExternalMonitorEnd(int, void* handle) {
    Monitor& m = M();
    std::lock_guard<std::mutex> hold(m.lock);
    if (!m.installed)
        return Fail(4029, 1103);
    if (handle != &g_handle || !m.open)
        return Fail(3200, 1103);
    --m.open;
    ++m.log.ends;
    return 1;
}

int zVideoFileDrawToExternalMonitor(int, LPCSTR path, int nFrame, void* handle) {
    Monitor& m = M();
    std::lock_guard<std::mutex> hold(m.lock);
    if (!m.installed)
        return Fail(4029, 1104);
    // The path is tested only for null and the file is not opened, so the count rises even for a
    // name that does not exist.
    if (handle != &g_handle || !m.open || !path || nFrame < 0)
        return Fail(3200, 1104);
    ++m.log.fileFrames;
    return 1;
}
