/*
 * Shows the progress of a video save in two modeless dialogs, a preview above a statistics window.
 * fnStart creates and places them and notes the path, rate and frame total; fnShowFrame then
 * copies each picture into m_frame, repaints the preview at once and derives times and disk use
 * from the frames shown so far. The static dialog procedures reach this state through the single
 * Instance(). Frames are refused until fnStart has made the windows, and a new save needs fnStop
 * first, because fnStart does nothing while a preview exists.
 */
#include "vectorapp/document/VxSaveMonitor.h"

#include <sys/statvfs.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "platform/gdi/Gdi.h"
#include "platform/kernel/Threads.h"
#include "platform/mfc/CWinApp.h"
#include "platform/mfc/CWnd.h"
#include "platform/suite/z32comm/ErrInfo.h"
#include "platform/suite/z32file/Z32File.h"
#include "platform/suite/zfccomm/TimeCode.h"
#include "platform/user/User.h"
#include "vectorapp/document/VxMessages.h"
#include "vectorapp/resources/VxPreviewRes.h"
#include "vectorapp/resources/VxRcModule.h"

namespace {

constexpr int kModuleMonitor = 16450;
constexpr COLORREF kBlue = RGB(0, 0, 255);
constexpr COLORREF kRed = RGB(255, 0, 0);
// 2147483648 bytes; the ULL suffix matters because the shift would overflow an int. From this size
// on, free space is printed in the other format.
constexpr ULONGLONG kLargeDisk = 2ULL << 30;

// Rounds to the nearest second: 1499 ms shows 1 second, 1500 ms shows 2. 3725400 ms gives
// 01:02:05, and hours are not wrapped at 24.
std::string Clock(ULONGLONG ms) {
    const ULONGLONG s = (ms + 500) / 1000;
    char text[32];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d", static_cast<int>(s / 3600),
                  static_cast<int>(s / 60 % 60), static_cast<int>(s % 60));
    return text;
}

std::string Size(ULONGLONG bytes, int format) {
    char text[64] = "";
    z32FileSizeToAscii(bytes, format, text, sizeof text);
    return text;
}

// "/a/b.avi" gives "/a", "/b.avi" gives "/" and a bare "b.avi" gives ".". The free-space query
// uses the folder because the file itself may not exist yet.
std::string Folder(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

// Size of header, colour table and pixels lying in one block, as fnShowFrame copies them; 0 means
// there is no usable picture. A 320 x 240 picture of 24 bits with a 40-byte header needs 40 + 960
// x 240 = 230440 bytes.
size_t DibBytes(const BITMAPINFOHEADER* h) {
    if (!h || h->biSize < sizeof(BITMAPINFOHEADER) || h->biWidth <= 0 || h->biHeight == 0 ||
        h->biBitCount == 0)
        return 0;
    const size_t stride = (static_cast<size_t>(h->biWidth) * h->biBitCount / 8 + 3) & ~size_t{3};
    // Without an explicit count, depths up to 8 bits have a full table, 256 entries at 8 bits, and
    // deeper pictures have none.
    const size_t colours = h->biClrUsed ? h->biClrUsed : h->biBitCount <= 8 ? (1u << h->biBitCount) : 0;
    // A negative height marks a top-down bitmap, so its absolute value counts the rows.
    return h->biSize + colours * 4 + stride * std::abs(h->biHeight);
}

} // namespace

CVideoSaveMonitor& CVideoSaveMonitor::Instance() {
    // Created on first use and not deleted, so the dialog procedures can still reach it while the
    // program shuts down.
    static auto* monitor = new CVideoSaveMonitor;
    return *monitor;
}

std::function<ULONGLONG(const char*)>& CVideoSaveMonitor::FreeSpace() {
    static std::function<ULONGLONG(const char*)> probe = [](const char* path) -> ULONGLONG {
        struct statvfs st;
        // A failed query reports 0 bytes free, which makes ShowStatistics mark the disk as short
        // once data has been written.
        if (::statvfs(Folder(path ? path : "").c_str(), &st) != 0)
            return 0;
        return static_cast<ULONGLONG>(st.f_bavail) * st.f_frsize;
    };
    return probe;
}

// 720 x 576 gives 2.25 and 2.88, so r is 3 and the display 240 x 192. 352 x 288 gives at most
// 1.44, which rounds to 1 and leaves the size alone.
CSize CVideoSaveMonitor::DisplaySize(int nWidth, int nHeight, int* pnReduction) {
    const double a = nWidth / 320.0, b = nHeight / 200.0;
    int r = 1;
    if (a > 1 || b > 1)
        r = std::max(1, static_cast<int>(std::lround(std::max(a, b))));
    if (pnReduction)
        *pnReduction = r;
    return CSize(std::max(1, nWidth / r), std::max(1, nHeight / r));
}

int CVideoSaveMonitor::fnStart(LPVIOSAVEINFO info) {
    if (m_hPreview || !info)
        return 1;
    m_display = DisplaySize(info->wWidth, info->wHeight, &m_nReduction);
    // The number of video steps takes precedence; the frame count serves only when that is 0.
    m_nToWrite = static_cast<int>(info->dwVideoSteps ? info->dwVideoSteps : info->dwFrames);
    // The record holds the rate in thousandths: 29970 becomes 29.97.
    m_dRate = info->dwRate * 0.001;
    m_nShown = 0;
    m_bDiskShort = false;
    m_path = info->szFileName;
    m_frame.clear();
    CWnd* main = AfxGetMainWnd();
    HWND owner = main ? main->GetSafeHwnd() : nullptr;
    m_hPreview = ::CreateDialogParamA(VxRcGetModule(), MAKEINTRESOURCEA(IDD_VX_MONITOR_PREVIEW), owner,
                                      PreviewProc, 0);
    m_hStats = m_hPreview ? ::CreateDialogParamA(VxRcGetModule(), MAKEINTRESOURCEA(IDD_VX_MONITOR_STATS),
                                                 owner, StatsProc, 0)
                          : nullptr;
    if (!m_hPreview || !m_hStats) {
        // The preview may exist without its companion, so fnStop removes what was made and resets
        // the handles; a later fnStart can then try again.
        fnStop();
        c32SetDLLErrInfo(nullptr, 1001, 2, kModuleMonitor, 0, 0);
        return 0;
    }
    m_hDrawDib = DrawDibOpen();
    // Timing starts once both windows exist, so creating them does not count towards the
    // estimates.
    m_dwStart = ::GetTickCount();
    Place();
    return 1;
}

void CVideoSaveMonitor::Place() {
    // The preview's client area is the display size.
    RECT frame{0, 0, m_display.cx, m_display.cy};
    ::AdjustWindowRectEx(&frame, static_cast<DWORD>(::GetWindowLongA(m_hPreview, GWL_STYLE)), FALSE,
                         static_cast<DWORD>(::GetWindowLongA(m_hPreview, GWL_EXSTYLE)));
    const int pw = frame.right - frame.left, ph = frame.bottom - frame.top;
    RECT stats;
    ::GetWindowRect(m_hStats, &stats);
    const int sw = stats.right - stats.left, sh = stats.bottom - stats.top;
    const int screenW = ::GetSystemMetrics(SM_CXSCREEN), screenH = ::GetSystemMetrics(SM_CYSCREEN);
    // Both windows share one left edge, chosen so that the wider one is centred.
    const int left = (screenW - std::max(pw, sw)) / 2;
    // The pair is centred vertically but starts no lower than 100 pixels from the top.
    const int top = std::min((screenH - ph - sh) / 2, 100);
    ::SetWindowPos(m_hPreview, HWND_TOP, left, top, pw, ph, SWP_SHOWWINDOW);
    ::SetWindowPos(m_hStats, HWND_TOP, left, top + ph, sw, sh, SWP_SHOWWINDOW);
}

int CVideoSaveMonitor::fnShowFrame(LPVIOSAVEINFO info, int nFrame, const BITMAPINFOHEADER* image) {
    if (!m_hPreview || !info)
        return 0;
    ++m_nShown;
    char code[32] = "";
    zlTimeCodeGetString(nFrame, m_dRate, 0, code);
    char title[128];
    std::snprintf(title, sizeof title, VxString(IDS_MONITOR_TITLE), code);
    std::string caption = title;
    if (m_nReduction > 1) {
        char reduced[32];
        std::snprintf(reduced, sizeof reduced, "(1/%dx)", m_nReduction);
        caption += reduced;
    }
    ::SetWindowTextA(m_hPreview, caption.c_str());
    // The picture is copied because later repaints need it after this call has returned. If no
    // size can be worked out, the previous frame stays on view.
    if (const size_t bytes = DibBytes(image)) {
        const BYTE* p = reinterpret_cast<const BYTE*>(image);
        m_frame.assign(p, p + bytes);
    }
    ::InvalidateRect(m_hPreview, nullptr, FALSE);
    ::UpdateWindow(m_hPreview);
    ShowStatistics(info);
    return 1;
}

void CVideoSaveMonitor::ShowStatistics(LPVIOSAVEINFO info) {
    const ULONGLONG elapsed = ::GetTickCount() - m_dwStart;
    // The frames delivered so far: at least the one just shown.
    const ULONGLONG shown = static_cast<ULONGLONG>(std::max(1, m_nShown));
    const ULONGLONG toWrite = static_cast<ULONGLONG>(std::max(0, m_nToWrite));
    // Assumes the remaining frames take as long as those shown: 10 seconds for 50 of 200 frames
    // gives 40 in total, so 30 remain. Multiplying first keeps the fractions.
    const ULONGLONG estimated = elapsed * toWrite / shown;
    ::SetDlgItemTextA(m_hStats, IDC_MONITOR_ESTIMATED, Clock(estimated).c_str());
    ::SetDlgItemTextA(m_hStats, IDC_MONITOR_ELAPSED, Clock(elapsed).c_str());
    ::SetDlgItemTextA(m_hStats, IDC_MONITOR_REMAINING,
                      Clock(estimated > elapsed ? estimated - elapsed : 0).c_str());
    const ULONGLONG free = FreeSpace()(m_path.c_str());
    ::SetDlgItemTextA(m_hStats, IDC_MONITOR_FREE_DISK, Size(free, free >= kLargeDisk ? 2 : 1).c_str());
    // Until bytes are reported there is nothing to project from, so the disk fields and the
    // warning state stay as they are.
    if (info->dwBytesWritten) {
        const ULONGLONG written = info->dwBytesWritten;
        const ULONGLONG size = written * toWrite / shown;
        ::SetDlgItemTextA(m_hStats, IDC_MONITOR_EST_DISK, Size(size, 1).c_str());
        ::SetDlgItemTextA(m_hStats, IDC_MONITOR_USED_DISK, Size(written, 1).c_str());
        // Compares what is still to be written with the free space; an exact fit already counts as
        // short. It is set before the repaint below, during which StatsProc picks the colour.
        m_bDiskShort = (size > written ? size - written : 0) >= free;
    }
    if (info->dwMaxDataRate) {
        ::SetDlgItemTextA(m_hStats, IDC_MONITOR_RATE, Size(info->dwDataRate, 1).c_str());
        ::SetDlgItemTextA(m_hStats, IDC_MONITOR_MAX_RATE, Size(info->dwMaxDataRate, 1).c_str());
    }
    ::InvalidateRect(m_hStats, nullptr, TRUE);
    ::UpdateWindow(m_hStats);
}

// Each handle is tested, so this also works after a half-finished start or a second call. Clearing
// m_hPreview is what lets fnStart run again.
int CVideoSaveMonitor::fnStop() {
    if (m_hPreview)
        ::DestroyWindow(m_hPreview);
    if (m_hStats)
        ::DestroyWindow(m_hStats);
    if (m_hDrawDib)
        DrawDibClose(m_hDrawDib);
    m_hPreview = m_hStats = nullptr;
    m_hDrawDib = nullptr;
    m_frame.clear();
    return 1;
}

void CVideoSaveMonitor::Paint(HWND hwnd) {
    PAINTSTRUCT ps;
    HDC dc = ::BeginPaint(hwnd, &ps);
    RECT client;
    ::GetClientRect(hwnd, &client);
    const auto* h = m_frame.empty() ? nullptr : reinterpret_cast<const BITMAPINFOHEADER*>(m_frame.data());
    // The null bits pointer tells DrawDibDraw that the pixels follow the header and colour table,
    // which is how m_frame is packed. The full source is scaled to the display size; before the
    // first frame the window is black.
    if (h && m_hDrawDib)
        DrawDibDraw(m_hDrawDib, dc, 0, 0, m_display.cx, m_display.cy, h, nullptr, 0, 0, h->biWidth,
                    std::abs(h->biHeight), 0);
    else
        ::FillRect(dc, &client, static_cast<HBRUSH>(::GetStockObject(BLACK_BRUSH)));
    ::EndPaint(hwnd, &ps);
}

INT_PTR CALLBACK CVideoSaveMonitor::PreviewProc(HWND hwnd, UINT msg, WPARAM, LPARAM) {
    switch (msg) {
    case WM_INITDIALOG:
        return TRUE;
    case WM_PAINT:
        Instance().Paint(hwnd);
        return TRUE;
    // Paint covers the whole client area, so erasing first would only cause flicker.
    case WM_ERASEBKGND:
        return TRUE;
    default:
        return FALSE;
    }
}

INT_PTR CALLBACK CVideoSaveMonitor::StatsProc(HWND, UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case WM_INITDIALOG:
        return TRUE;
    case WM_CTLCOLORSTATIC: {
        const int id = ::GetDlgCtrlID(reinterpret_cast<HWND>(lParam));
        // Relies on the value fields having consecutive ids from the first to the last; the other
        // static controls keep their default colours.
        if (id < IDC_MONITOR_ESTIMATED || id > IDC_MONITOR_MAX_RATE)
            return FALSE;
        HDC dc = reinterpret_cast<HDC>(wParam);
        // The disk fields must also form an unbroken run of ids, as they alone turn red when space
        // is short.
        const bool disk = id >= IDC_MONITOR_EST_DISK && id <= IDC_MONITOR_FREE_DISK;
        ::SetTextColor(dc, disk && Instance().m_bDiskShort ? kRed : kBlue);
        ::SetBkColor(dc, RGB(255, 255, 255));
        // For this message a dialog procedure returns the background brush directly; a stock brush
        // need not be deleted.
        return reinterpret_cast<INT_PTR>(::GetStockObject(WHITE_BRUSH));
    }
    default:
        return FALSE;
    }
}
