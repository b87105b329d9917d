// The render preview window pair of video saving.

#include "paintapp/dialogs/RenderPreview.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "paintapp/document/FrameTime.h"
#include "paintapp/document/FrbStrings.h"
#include "platform/gdi/Dib.h"
#include "platform/gdi/Gdi.h"
#include "platform/kernel/Files.h"
#include "platform/kernel/Memory.h"
#include "platform/mfc/CWinApp.h"
#include "platform/mfc/CWnd.h"
#include "platform/suite/fbrc/Fbrc.h"
#include "platform/suite/z32comm/ErrInfo.h"
#include "platform/user/Dialogs.h"
#include "platform/user/Messages.h"
#include "platform/user/Paint.h"
#include "platform/user/User.h"
#include "platform/user/SystemMetrics.h"
#include "platform/gdi/Text.h"

namespace {

// Shows the progress of a video save in two modeless windows, one with the current picture and one
// with times and sizes. fnStart must come first: it sets the rate, frame count, reduction and
// start time that the later calls rely on, and opens the windows. Each fnShowFrame then copies the
// frame's DIB into a global block, invalidates the preview and rewrites the information fields.
// Painting happens later in PreviewProc, which finds the object through g_shown. fnEnd closes the
// windows and frees the block.
constexpr int kModule = 14410;
constexpr int kMaxTop = 100;
constexpr int kInfoHeight = 120;
constexpr int kMinWidth = 240;

// PreviewProc is a plain callback that gets no object, so it reads the preview through this
// pointer. fnStart sets it, and fnEnd clears it only if it still points to the object being ended.
CRenderPreview* g_shown = nullptr;

// Made on first use and kept, because the dialog goes on using the brush returned for
// WM_CTLCOLORDLG after the handler has returned.
HBRUSH WhiteBrush() {
    static HBRUSH brush = ::CreateSolidBrush(RGB(255, 255, 255));
    return brush;
}

INT_PTR CALLBACK PreviewProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM) {
    switch (message) {
    case WM_INITDIALOG:
        return TRUE;
    case WM_CTLCOLORDLG:
        return reinterpret_cast<INT_PTR>(WhiteBrush());
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = ::BeginPaint(hwnd, &ps);
        RECT rc;
        ::GetClientRect(hwnd, &rc);
        ::FillRect(dc, &rc, WhiteBrush());
        // This is null while the window is being created, since fnStart sets g_shown afterwards; a
        // paint at that point only fills the background.
        CRenderPreview* p = g_shown;
        const BITMAPINFOHEADER* dib =
            p && p->m_hShown ? static_cast<const BITMAPINFOHEADER*>(::GlobalLock(p->m_hShown)) : nullptr;
        if (dib) {
            // The pixels are taken from directly behind the header, so the copied DIB must have no
            // colour table or masks between the two.
            const BYTE* bits = reinterpret_cast<const BYTE*>(dib) + dib->biSize;
            // The frame area sits centred in the client area.
            ::StretchDIBits(dc, std::max(0, int(rc.right - p->m_nWidth) / 2), 0, p->m_nWidth, p->m_nHeight, 0, 0, dib->biWidth, std::abs(dib->biHeight), bits,
                            reinterpret_cast<const BITMAPINFO*>(dib), DIB_RGB_COLORS, SRCCOPY);
            ::GlobalUnlock(p->m_hShown);
        } else if (p) {
            ::DrawTextA(dc, p->m_sTitle.c_str(), -1, &rc, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
        }
        ::EndPaint(hwnd, &ps);
        (void)wParam;
        return TRUE;
    }
    default:
        return FALSE;
    }
}

// Handles nothing beyond initialisation; fnShowFrame writes the fields from outside by their
// control ids.
INT_PTR CALLBACK InfoProc(HWND, UINT message, WPARAM, LPARAM) {
    return message == WM_INITDIALOG ? TRUE : FALSE;
}

// Switches to megabytes at 1048576 bytes: 1572864 gives "1.5 MB", 512000 gives "500 KB". Anything
// under half a kilobyte shows as "0 KB".
std::string Size(double bytes) {
    char text[32];
    if (bytes >= 1024.0 * 1024.0)
        std::snprintf(text, sizeof text, "%.1f MB", bytes / (1024.0 * 1024.0));
    else
        std::snprintf(text, sizeof text, "%.0f KB", bytes / 1024.0);
    return text;
}

} // namespace

void FitSizeToRect(int nLeft, int nTop, int nRight, int nBottom, int nBoxLeft, int nBoxTop, int nBoxRight,
                   int nBoxBottom, RECT* pOut) {
    if (!pOut)
        return;
    const int sw = nRight - nLeft, sh = nBottom - nTop;
    const int bw = nBoxRight - nBoxLeft, bh = nBoxBottom - nBoxTop;
    int w = sw, h = sh;
    // An empty or inverted source skips the scaling, which would divide by zero, and its size
    // passes through unchanged.
    if (sw > 0 && sh > 0) {
        const float scale = std::min(float(bw) / float(sw), float(bh) / float(sh));
        // Only shrinks. 800 x 400 into a 200 x 200 box takes the smaller of 0.25 and 0.5 and gives
        // 200 x 100.
        if (scale < 1.0f) {
            w = std::max(1, int(float(sw) * scale));
            h = std::max(1, int(float(sh) * scale));
        }
    }
    *pOut = RECT{nBoxLeft, nBoxTop, nBoxLeft + w, nBoxTop + h};
}

CRenderPreview::~CRenderPreview() {
    fnEnd();
}

int CRenderPreview::fnReductionFor(int nWidth, int nHeight) {
    const double rx = nWidth / 320.0, ry = nHeight / 200.0;
    if (rx <= 1.0 && ry <= 1.0)
        return 1;
    // Rounding to the nearest whole number can leave the picture somewhat over the target: 640 x
    // 480 has ratios 2.0 and 2.4, so n is 2 and the result 320 x 240.
    return std::max(1, int(std::lround(std::max(rx, ry))));
}

// 3725 seconds give "01:02:05". Hours do not wrap at 24, and from 100 on they take more than two
// digits.
std::string CRenderPreview::fnClock(DWORD dwSeconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%02u:%02u:%02u", unsigned(dwSeconds / 3600), unsigned(dwSeconds / 60 % 60),
                  unsigned(dwSeconds % 60));
    return text;
}

std::string CRenderPreview::fnTitle(int nFrame) const {
    int hh = 0, mm = 0, ss = 0, ff = 0;
    // The rate is in thousandths, so 25000 means 25 frames a second; a rate of zero counts as 1.
    SplitFrameTime(nFrame, m_dwRate ? m_dwRate / 1000.0 : 1.0, &hh, &mm, &ss, &ff);
    char code[32];
    std::snprintf(code, sizeof code, "%02d:%02d:%02d:%02d", hh, mm, ss, ff);
    std::string title = FrbFormat(28901, code);
    if (m_nReduce > 1) {
        char reduced[24];
        std::snprintf(reduced, sizeof reduced, " (1/%dx)", m_nReduce);
        title += reduced;
    }
    return title;
}

int CRenderPreview::fnStart(const VIOSAVEINFO* pInfo) {
    if (!pInfo) {
        c32SetDLLErrInfo(nullptr, 1001, 2, kModule, 1, 1);
        return 0;
    }
    m_dwRate = pInfo->dwRate;
    m_dwFrames = pInfo->dwFrames;
    m_nReduce = fnReductionFor(pInfo->wWidth, pInfo->wHeight);
    // The division truncates, so a very flat frame could end up with no height: 3000 x 2 reduces
    // by 9, and 2 / 9 is raised from 0 to 1.
    m_nWidth = std::max(1, pInfo->wWidth / m_nReduce);
    m_nHeight = std::max(1, pInfo->wHeight / m_nReduce);
    m_dwStart = ::GetTickCount();
    // Needs the rate and the reduction, so both are set above.
    m_sTitle = fnTitle(0);
    // A second start without fnEnd keeps the open windows and only resets the figures, size and
    // position.
    if (!m_hWnd) {
        CWnd* main = AfxGetMainWnd();
        HWND owner = main ? main->GetSafeHwnd() : nullptr;
        HINSTANCE res = Get_FBRC_InstanceHandle();
        m_hWnd = ::CreateDialogParamA(res, MAKEINTRESOURCEA(341), owner, PreviewProc, 0);
        m_hInfo = m_hWnd ? ::CreateDialogParamA(res, MAKEINTRESOURCEA(342), owner, InfoProc, 0) : nullptr;
        if (!m_hWnd || !m_hInfo) {
            // Closes the preview if only the information window failed, so a failed start leaves
            // no window behind.
            fnEnd();
            c32SetDLLErrInfo(nullptr, 1001, 2, kModule, 1, 2);
            return 0;
        }
    }
    g_shown = this;
    // The client area takes the frame; the window is centred across the
    // screen, at most 100 pixels from the top, its information below.
    RECT win, client;
    ::GetWindowRect(m_hWnd, &win);
    ::GetClientRect(m_hWnd, &client);
    // Wide enough for the title.
    const int w = std::max(m_nWidth, kMinWidth) + (win.right - win.left) - client.right;
    // Window size less client size is the border and caption; adding it makes the client area
    // exactly the frame's height.
    const int h = m_nHeight + (win.bottom - win.top) - client.bottom;
    const int screen = ::GetSystemMetrics(SM_CXSCREEN);
    // The information window's height is allowed for when centring. With h 300, a 480 line screen
    // gives (480 - 300 - 120) / 2 = 30, while 1080 lines give 330, cut to 100.
    const int top = std::min(kMaxTop, std::max(0, (::GetSystemMetrics(SM_CYSCREEN) - h - kInfoHeight) / 2));
    const int left = std::max(0, (screen - w) / 2);
    ::SetWindowPos(m_hWnd, nullptr, left, top, w, h, SWP_NOZORDER | SWP_NOACTIVATE);
    RECT info;
    ::GetWindowRect(m_hInfo, &info);
    ::SetWindowPos(m_hInfo, nullptr, left, top + h, std::max(w, int(info.right - info.left)), info.bottom - info.top,
                   SWP_NOZORDER | SWP_NOACTIVATE);
    ::SetWindowTextA(m_hWnd, m_sTitle.c_str());
    ::ShowWindow(m_hWnd, SW_SHOWNA);
    ::ShowWindow(m_hInfo, SW_SHOWNA);
    return 1;
}

int CRenderPreview::fnShowFrame(const VIOSAVEINFO* pInfo, int nFrame, const BITMAPINFOHEADER* pDib) {
    if (!m_hWnd || !pInfo)
        return 0;
    m_sTitle = fnTitle(nFrame);
    ::SetWindowTextA(m_hWnd, m_sTitle.c_str());
    if (pDib) {
        // biSizeImage may be zero for uncompressed DIBs, so the size is then worked out with rows
        // padded to 4 bytes: 5 pixels at 24 bits are 120 bits, giving 16 bytes.
        const SIZE_T bytes = pDib->biSize + (pDib->biSizeImage
                                                 ? pDib->biSizeImage
                                                 : SIZE_T(((pDib->biWidth * pDib->biBitCount + 31) / 32) * 4) *
                                                       SIZE_T(std::abs(pDib->biHeight)));
        // The block is kept from frame to frame while the size matches.
        if (m_hShown && ::GlobalSize(m_hShown) != bytes) {
            ::GlobalFree(m_hShown);
            m_hShown = nullptr;
        }
        if (!m_hShown)
            m_hShown = ::GlobalAlloc(GMEM_MOVEABLE, bytes);
        // If the allocation fails there is no copy, and PreviewProc draws the title instead.
        if (void* p = m_hShown ? ::GlobalLock(m_hShown) : nullptr) {
            std::memcpy(p, pDib, bytes);
            ::GlobalUnlock(m_hShown);
        }
    } else if (m_hShown) {
        ::GlobalFree(m_hShown);
        m_hShown = nullptr;
    }
    ::InvalidateRect(m_hWnd, nullptr, FALSE);
    // Times: the elapsed time, the total estimated from the frames so far.
    const DWORD elapsed = (::GetTickCount() - m_dwStart) / 1000;
    // At least 1, because frame 0 would otherwise divide by zero below.
    const DWORD done = DWORD(std::max(nFrame, 1));
    // Multiplied in 64 bits to avoid overflow. After 30 seconds and 100 of 1000 frames the total
    // is 300, leaving 270; the remaining time is held at 0 because the subtraction is unsigned.
    const DWORD total = m_dwFrames ? DWORD(uint64_t(elapsed) * m_dwFrames / done) : elapsed;
    ::SetDlgItemTextA(m_hInfo, 344, fnClock(elapsed).c_str());
    ::SetDlgItemTextA(m_hInfo, 343, fnClock(total).c_str());
    ::SetDlgItemTextA(m_hInfo, 345, fnClock(total > elapsed ? total - elapsed : 0).c_str());
    const double written = pInfo->dwBytesWritten;
    const double estimate = m_dwFrames ? written * m_dwFrames / done : written;
    ::SetDlgItemTextA(m_hInfo, 347, Size(written).c_str());
    ::SetDlgItemTextA(m_hInfo, 346, Size(estimate).c_str());
    std::string folder = pInfo->szFileName;
    const size_t slash = folder.find_last_of('/');
    // "/video/out.avi" gives "/video/", and a bare file name means the current folder.
    folder = slash == std::string::npos ? "." : folder.substr(0, slash + 1);
    ULARGE_INTEGER avail{}, all{}, freeAll{};
    if (::GetDiskFreeSpaceEx(folder.c_str(), &avail, &all, &freeAll))
        ::SetDlgItemTextA(m_hInfo, 348, Size(double(avail.QuadPart)).c_str());
    ::SetDlgItemTextA(m_hInfo, 349, Size(double(pInfo->dwDataRate)).c_str());
    ::SetDlgItemTextA(m_hInfo, 350, Size(double(pInfo->dwMaxDataRate)).c_str());
    return 1;
}

// Can be called at any time, even twice: handles are cleared after use, so a repeat finds nothing
// to close and returns 0. The destructor and a failed fnStart rely on this.
int CRenderPreview::fnEnd() {
    const int had = m_hWnd != nullptr;
    if (m_hInfo)
        ::DestroyWindow(m_hInfo);
    if (m_hWnd)
        ::DestroyWindow(m_hWnd);
    m_hWnd = m_hInfo = nullptr;
    if (m_hShown)
        ::GlobalFree(m_hShown);
    m_hShown = nullptr;
    if (g_shown == this)
        g_shown = nullptr;
    return had;
}

CRenderPreview& FrbRenderPreview() {
    // Kept to the end of the process: its windows are closed by fnEnd.
    static auto* preview = new CRenderPreview;
    return *preview;
}
