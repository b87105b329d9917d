// The play-area dialog and its preview.

#include "paintapp/dialogs/PlayAreaDlg.h"

#include <algorithm>

#include "paintapp/document/FrbCore.h"
#include "paintapp/document/FrbStrings.h"
#include "platform/gdi/Dib.h"
#include "platform/gdi/Gdi.h"
#include "platform/suite/zfccomm/DlgItemInt.h"
#include "platform/suite/z32comm/ErrInfo.h"
#include "platform/suite/zfccomm/Messages.h"
#include "platform/user/Messages.h"
#include "platform/user/Paint.h"
#include "platform/user/User.h"
#include "platform/user/controls/Button.h"
#include "platform/user/controls/Edit.h"

namespace {
// Lets the user set the frames before and after, the speed and the visible part of the frame, by
// number or by dragging a rectangle on a reduced picture. The preview holds the working area in
// frame pixels while the dialog is open, and the two exchange it through the WM_AREA messages. A
// typed side goes to the preview in fnFieldEdited; a drag is posted back as a command and reaches
// the fields in fnFieldsFromTracker. m_bFilling stops the fields from answering their own updates.
// The constant below is the smallest side of an area in frame pixels, used for field ranges and
// tracker alike.
constexpr int kMinSide = 16;
enum : int {
    kBefore = 1831,
    kAfter = 1832,
    kLeft = 1833,
    kTop = 1834,
    kRight = 1835,
    kBottom = 1836,
    kSpeedFirst = 1801,
    kSpeedLast = 1803,
    kOutline = 1811,
    kWhole = 1812,
    kPreview = 1901,
};
// Bytes in a row of a 24-bit DIB, rounded up to a multiple of 4: a width of 5 needs 15 bytes and
// takes 16.
int Stride(int w) {
    return (w * 3 + 3) & ~3;
}
} // namespace

// Finds the smallest whole divisor that fits the frame into the control on both sides. A 640 x 480
// frame in 200 x 100 needs 4 across and 5 down, so n is 5 and the picture 128 x 96. Divisions
// round up, n is at least 1, so nothing is enlarged, and sizes below 1 count as 1 to avoid
// dividing by zero.
FrbReduction FrbReduceInto(int nFrameWidth, int nFrameHeight, int nControlWidth, int nControlHeight) {
    FrbReduction r;
    const int cw = std::max(1, nControlWidth), ch = std::max(1, nControlHeight);
    const int fw = std::max(1, nFrameWidth), fh = std::max(1, nFrameHeight);
    r.n = std::max((fw - 1) / cw + 1, (fh - 1) / ch + 1);
    r.nWidth = std::max(1, (fw - 1) / r.n + 1);
    r.nHeight = std::max(1, (fh - 1) / r.n + 1);
    return r;
}

// ---- preview ------------------------------------------------------------------

BOOL CAreaPreviewWnd::fnCreate(CWnd* pDialog, HWND hPlace, int nFrameWidth, int nFrameHeight,
                               const std::vector<BYTE>& frame) {
    RECT r{};
    ::GetWindowRect(hPlace, &r);
    ::MapWindowPoints(nullptr, pDialog->m_hWnd, reinterpret_cast<POINT*>(&r), 2);
    // The preview takes over the placeholder's ID, and the hidden placeholder gets 0, so that
    // looking up the ID or receiving a command from it means the preview alone.
    const int id = ::GetDlgCtrlID(hPlace);
    ::ShowWindow(hPlace, SW_HIDE);
    ::SetWindowLongA(hPlace, GWL_ID, 0);
    if (!CreateEx(0, nullptr, "", WS_CHILD | WS_VISIBLE, r, pDialog, static_cast<UINT>(id)))
        return FALSE;
    m_rcFrame = RECT{0, 0, nFrameWidth, nFrameHeight};
    const int cw = r.right - r.left, ch = r.bottom - r.top;
    m_reduction = FrbReduceInto(nFrameWidth, nFrameHeight, cw, ch);
    const int w = m_reduction.nWidth, h = m_reduction.nHeight, n = m_reduction.n;
    // The picture is centred in the control; m_rcImage is the origin for all conversions between
    // shown and frame pixels.
    m_rcImage.left = (cw - w) / 2;
    m_rcImage.top = (ch - h) / 2;
    m_rcImage.right = m_rcImage.left + w;
    m_rcImage.bottom = m_rcImage.top + h;
    // The picture reduced by n: each shown pixel the mean of its n x n block.
    m_image.assign(size_t(Stride(w)) * size_t(h), 0);
    // The frame must hold three bytes per pixel without row padding. When it is too short the
    // picture stays black, but the area can still be edited.
    if (frame.size() >= size_t(nFrameWidth) * size_t(nFrameHeight) * 3)
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                unsigned sum[3] = {0, 0, 0}, count = 0;
                // Blocks at the right and bottom edges are cut off at the frame, so the mean
                // divides by the pixels really counted and not by n * n.
                for (int yy = y * n; yy < std::min(nFrameHeight, (y + 1) * n); ++yy)
                    for (int xx = x * n; xx < std::min(nFrameWidth, (x + 1) * n); ++xx) {
                        const BYTE* p = &frame[(size_t(yy) * size_t(nFrameWidth) + size_t(xx)) * 3];
                        for (int c = 0; c < 3; ++c)
                            sum[c] += p[c];
                        ++count;
                    }
                // The frame runs from the top row down, while the DIB is stored bottom row first
                // with padded rows. The three colour bytes are also written in reverse order, as a
                // DIB expects blue first.
                BYTE* q = &m_image[size_t(h - 1 - y) * size_t(Stride(w)) + size_t(x) * 3];
                for (int c = 0; c < 3; ++c)
                    q[2 - c] = static_cast<BYTE>(sum[c] / std::max(1u, count));
            }
    // The tracker works in shown pixels, so its limits are the picture's rectangle and the
    // smallest side divided by n: with n = 4, 16 frame pixels are 4 shown ones.
    m_tracker.m_bounds = m_rcImage;
    // A strong reduction still leaves the tracker a pixel.
    m_tracker.m_nMinWidth = m_tracker.m_nMinHeight = std::max(1, kMinSide / n);
    return TRUE;
}

// Takes an area in frame pixels. nSide names the side to move: 1 left, 2 top, 3 right, 4 bottom, 0
// all of them; the other tracker sides stay put, so rounding cannot shift them.
void CAreaPreviewWnd::fnSetArea(const RECT& area, int nSide) {
    const int n = m_reduction.n;
    const int left = area.left / n + m_rcImage.left, top = area.top / n + m_rcImage.top;
    // The length is rounded up and stays at least one pixel. With n = 4 and the picture starting
    // at 10, an area from 10 to 30 has its left at 12 and a width of 5, so its right is 17.
    const int width = std::max(1, static_cast<int>((area.right - area.left - 1) / n + 1));
    const int height = std::max(1, static_cast<int>((area.bottom - area.top - 1) / n + 1));
    RECT& t = m_tracker.m_rect;
    if (nSide == 0 || nSide == 1)
        t.left = left;
    if (nSide == 0 || nSide == 2)
        t.top = top;
    if (nSide == 0 || nSide == 3)
        t.right = left + width;
    if (nSide == 0 || nSide == 4)
        t.bottom = top + height;
    // The exact numbers are kept, not the rounded tracker position, so a typed 10 does not come
    // back as 8.
    m_rcArea = area;
    if (m_hWnd)
        Invalidate();
}

// The reverse of fnSetArea, used after a drag. Positions and sizes become multiples of n before
// they are limited to the frame.
void CAreaPreviewWnd::fnAreaFromTracker() {
    const int n = m_reduction.n;
    const RECT& t = m_tracker.m_rect;
    const int fw = m_rcFrame.right, fh = m_rcFrame.bottom;
    // The left and top stop early enough to leave room for the smallest side.
    const int left = std::min(fw - kMinSide, std::max(0, static_cast<int>(t.left - m_rcImage.left) * n));
    const int top = std::min(fh - kMinSide, std::max(0, static_cast<int>(t.top - m_rcImage.top) * n));
    const int width = std::max(kMinSide, static_cast<int>(t.right - t.left) * n);
    const int height = std::max(kMinSide, static_cast<int>(t.bottom - t.top) * n);
    // The last block may reach past the frame: a width of 718 with n = 4 shows 180 pixels, which
    // multiply back to 720 and are cut to 718.
    m_rcArea = RECT{left, top, std::min(fw, left + width), std::min(fh, top + height)};
}

void CAreaPreviewWnd::fnPaint() {
    PAINTSTRUCT ps{};
    HDC dc = ::BeginPaint(m_hWnd, &ps);
    RECT client{};
    ::GetClientRect(m_hWnd, &client);
    ::DrawEdge(dc, &client, EDGE_SUNKEN, BF_RECT);
    BITMAPINFOHEADER bih{};
    bih.biSize = sizeof bih;
    bih.biWidth = m_reduction.nWidth;
    // A positive height marks the rows as bottom-up, the order in which fnCreate stored them.
    bih.biHeight = m_reduction.nHeight;
    bih.biPlanes = 1;
    bih.biBitCount = 24;
    if (!m_image.empty())
        ::SetDIBitsToDevice(dc, m_rcImage.left, m_rcImage.top, DWORD(bih.biWidth), DWORD(bih.biHeight), 0, 0, 0,
                            UINT(bih.biHeight), m_image.data(), reinterpret_cast<BITMAPINFO*>(&bih),
                            DIB_RGB_COLORS);
    if (m_bTrackerShown)
        m_tracker.Draw(dc);
    ::EndPaint(m_hWnd, &ps);
}

LRESULT CAreaPreviewWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_PAINT:
        fnPaint();
        return 0;
    case WM_AREA_SHOWTRACKER:
        m_bTrackerShown = wParam ? 1 : 0;
        Invalidate();
        return 0;
    case WM_AREA_SETAREA:
        // wParam carries the side number of fnSetArea and lParam a pointer to the area. The
        // pointer must stay valid during the call, so this message is for sending and not for
        // posting.
        if (lParam)
            fnSetArea(*reinterpret_cast<const RECT*>(lParam), static_cast<int>(wParam));
        return 0;
    case WM_AREA_GETAREA:
        if (lParam)
            *reinterpret_cast<RECT*>(lParam) = m_rcArea;
        return 0;
    case WM_SETCURSOR:
        // The tracker's cursors appear only over this window and while the rectangle is shown;
        // otherwise the default handling chooses the cursor.
        if (m_bTrackerShown && reinterpret_cast<HWND>(wParam) == m_hWnd &&
            m_tracker.SetCursor(m_hWnd, LOWORD(lParam)))
            return TRUE;
        break;
    case WM_LBUTTONDOWN:
        // Track follows the mouse until the drag ends and returns nonzero when the rectangle
        // changed. The casts to short keep negative coordinates negative.
        if (m_bTrackerShown &&
            m_tracker.Track(m_hWnd, static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam)))) {
            // The area is updated before the command with code 1 is posted, because the dialog
            // answers that command by asking for the area.
            fnAreaFromTracker();
            ::PostMessageA(::GetParent(m_hWnd), WM_COMMAND, MAKEWPARAM(::GetDlgCtrlID(m_hWnd), 1),
                           reinterpret_cast<LPARAM>(m_hWnd));
            Invalidate();
        }
        return 0;
    default:
        break;
    }
    return CWnd::WindowProc(message, wParam, lParam);
}

// ---- the dialog ---------------------------------------------------------------

CPlayAreaDlg::CPlayAreaDlg(CWnd* pParent) : CFrbDialog(365, pParent) {}

// The companion control of a field has the field's ID plus 150, so 1833 goes with 1983; new fields
// in the template must keep this distance.
void CPlayAreaDlg::fnSetField(int nId, int nMin, int nMax, int nValue) {
    zlSetDlgItemInt(m_hWnd, nId, nId + 150, nMin, nMax, nValue, 1);
}

BOOL CPlayAreaDlg::OnInitDialog() {
    CFrbDialog::OnInitDialog();
    const int maxFrames = static_cast<int>(FrbMaxFrames());
    const int w = m_nFrameWidth, h = m_nFrameHeight;
    // Filling the fields raises change notifications, which OnCommand ignores while this flag is
    // set.
    m_bFilling = 1;
    fnSetField(kBefore, 0, maxFrames, m_nBefore);
    fnSetField(kAfter, 0, maxFrames, m_nAfter);
    // The speed is 1 to 3 and maps to the three radio buttons in order, so an out-of-range value
    // would check a button outside the group.
    m_nSpeed = std::clamp(m_nSpeed, 1, 3);
    ::CheckRadioButton(m_hWnd, kSpeedFirst, kSpeedLast, kSpeedFirst + m_nSpeed - 1);
    // An empty area means that none was chosen yet and becomes the whole frame.
    if (::IsRectEmpty(&m_rcArea))
        m_rcArea = RECT{0, 0, w, h};
    // The ranges leave 16 pixels between opposite sides: in a frame 720 wide, left goes up to 704
    // and right starts at 16.
    fnSetField(kLeft, 0, std::max(0, w - kMinSide), m_rcArea.left);
    fnSetField(kTop, 0, std::max(0, h - kMinSide), m_rcArea.top);
    fnSetField(kRight, kMinSide, w, m_rcArea.right);
    fnSetField(kBottom, kMinSide, h, m_rcArea.bottom);
    HWND place = ::GetDlgItem(m_hWnd, kPreview);
    if (!place || !m_preview.fnCreate(this, place, w, h, m_frame)) {
        m_bFilling = 0;
        c32SetDLLErrInfo(nullptr, 1001, 2, 14403, 1, 1);
        return fnFailInit();
    }
    // Side 0 places the whole tracker; it has no rectangle before this message.
    m_preview.SendMessage(WM_AREA_SETAREA, 0, reinterpret_cast<LPARAM>(&m_rcArea));
    ::CheckDlgButton(m_hWnd, kOutline, m_bOutline ? BST_CHECKED : BST_UNCHECKED);
    ::CheckDlgButton(m_hWnd, kWhole, m_bWholeFrame ? BST_CHECKED : BST_UNCHECKED);
    // Needs the preview window, since it sends the message that shows or hides the tracker.
    fnWholeFrameState();
    m_bFilling = 0;
    m_bInitialized = 1;
    return TRUE;
}

// With the whole frame chosen the four fields are disabled and the tracker hidden, but their
// values stay and return when the choice is undone.
void CPlayAreaDlg::fnWholeFrameState() {
    const int ids[4] = {kLeft, kTop, kRight, kBottom};
    for (int id : ids)
        ::EnableWindow(::GetDlgItem(m_hWnd, id), !m_bWholeFrame);
    m_preview.SendMessage(WM_AREA_SHOWTRACKER, m_bWholeFrame ? 0 : 1, 0);
}

void CPlayAreaDlg::fnFieldEdited(int nId) {
    const int w = m_nFrameWidth, h = m_nFrameHeight;
    int v = 0;
    RECT area = m_rcArea;
    // The preview has the latest area, including drags; m_rcArea of the dialog is not updated
    // until OK.
    m_preview.SendMessage(WM_AREA_GETAREA, 0, reinterpret_cast<LPARAM>(&area));
    // Setting the opposite field below would otherwise raise another change and call this method
    // again.
    m_bFilling = 1;
    switch (nId) {
    case kLeft:
        // Text that is not valid leaves the area as it was. A valid left moves only that side and
        // then narrows the range of the right field: left 100 in a frame 720 wide gives right 116
        // to 720.
        if (zlGetDlgItemInt(m_hWnd, kLeft, &v, 0, std::max(0, w - kMinSide), 1, 0)) {
            area.left = v;
            m_preview.SendMessage(WM_AREA_SETAREA, 1, reinterpret_cast<LPARAM>(&area));
            fnSetField(kRight, std::min(w, v + kMinSide), w, area.right);
        }
        break;
    case kTop:
        if (zlGetDlgItemInt(m_hWnd, kTop, &v, 0, std::max(0, h - kMinSide), 1, 0)) {
            area.top = v;
            m_preview.SendMessage(WM_AREA_SETAREA, 2, reinterpret_cast<LPARAM>(&area));
            fnSetField(kBottom, std::min(h, v + kMinSide), h, area.bottom);
        }
        break;
    case kRight:
        // Here the other way round: right 200 limits left to 0 to 184.
        if (zlGetDlgItemInt(m_hWnd, kRight, &v, kMinSide, w, 1, 0)) {
            area.right = v;
            m_preview.SendMessage(WM_AREA_SETAREA, 3, reinterpret_cast<LPARAM>(&area));
            fnSetField(kLeft, 0, std::max(0, v - kMinSide), area.left);
        }
        break;
    case kBottom:
        if (zlGetDlgItemInt(m_hWnd, kBottom, &v, kMinSide, h, 1, 0)) {
            area.bottom = v;
            m_preview.SendMessage(WM_AREA_SETAREA, 4, reinterpret_cast<LPARAM>(&area));
            fnSetField(kTop, 0, std::max(0, v - kMinSide), area.top);
        }
        break;
    default:
        break;
    }
    m_bFilling = 0;
}

// Copies a dragged area into the four fields. Each range depends on the opposite side, as after
// typing, so all four are set together.
void CPlayAreaDlg::fnFieldsFromTracker() {
    const int w = m_nFrameWidth, h = m_nFrameHeight;
    RECT a{};
    m_preview.SendMessage(WM_AREA_GETAREA, 0, reinterpret_cast<LPARAM>(&a));
    m_bFilling = 1;
    fnSetField(kLeft, 0, std::max(0, static_cast<int>(a.right) - kMinSide), a.left);
    fnSetField(kTop, 0, std::max(0, static_cast<int>(a.bottom) - kMinSide), a.top);
    fnSetField(kRight, std::min(w, static_cast<int>(a.left) + kMinSide), w, a.right);
    fnSetField(kBottom, std::min(h, static_cast<int>(a.top) + kMinSide), h, a.bottom);
    m_bFilling = 0;
}

BOOL CPlayAreaDlg::OnCommand(WPARAM wParam, LPARAM lParam) {
    const int id = LOWORD(wParam), code = HIWORD(wParam);
    // Notifications count only after the dialog is set up and while no code of its own is filling
    // the fields.
    if (m_bInitialized && !m_bFilling) {
        if (id >= kSpeedFirst && id <= kSpeedLast && code == BN_CLICKED) {
            // Speed, outline and whole frame go into the members at the click, unlike the numbers,
            // which wait for OnOK.
            m_nSpeed = id - kSpeedFirst + 1;
        } else if (id == kOutline && code == BN_CLICKED) {
            m_bOutline = !m_bOutline;
        } else if (id == kWhole && code == BN_CLICKED) {
            m_bWholeFrame = !m_bWholeFrame;
            fnWholeFrameState();
        } else if (id >= kLeft && id <= kBottom && code == EN_CHANGE) {
            fnFieldEdited(id);
        } else if (id == kPreview && code == 1) {
            fnFieldsFromTracker();
        }
    }
    return CFrbDialog::OnCommand(wParam, lParam);
}

void CPlayAreaDlg::OnOK() {
    const int maxFrames = static_cast<int>(FrbMaxFrames());
    const int w = m_nFrameWidth, h = m_nFrameHeight;
    int before = 0, after = 0;
    if (!zlGetDlgItemInt(m_hWnd, kBefore, &before, 0, maxFrames, 1, 1) ||
        !zlGetDlgItemInt(m_hWnd, kAfter, &after, 0, maxFrames, 1, 1))
        return;
    // At least one of the two counts must be above 0; the focus goes back to the first field.
    if (before == 0 && after == 0) {
        zlShowMessageText(m_hWnd, MB_OK | MB_ICONEXCLAMATION, FrbString(26131).c_str());
        zlSetEditFocus(m_hWnd, kBefore);
        return;
    }
    // Stays the result when the whole frame is chosen, whatever the disabled fields contain.
    RECT area{0, 0, w, h};
    if (!m_bWholeFrame) {
        int l = 0, t = 0, r = 0, b = 0;
        // Each side against the others as they are typed.
        if (!zlGetDlgItemInt(m_hWnd, kRight, &r, kMinSide, w, 1, 1) ||
            !zlGetDlgItemInt(m_hWnd, kBottom, &b, kMinSide, h, 1, 1) ||
            !zlGetDlgItemInt(m_hWnd, kLeft, &l, 0, std::max(0, r - kMinSide), 1, 1) ||
            !zlGetDlgItemInt(m_hWnd, kTop, &t, 0, std::max(0, b - kMinSide), 1, 1) ||
            !zlGetDlgItemInt(m_hWnd, kRight, &r, std::min(w, l + kMinSide), w, 1, 1) ||
            !zlGetDlgItemInt(m_hWnd, kBottom, &b, std::min(h, t + kMinSide), h, 1, 1))
            return;
        area = RECT{l, t, r, b};
    }
    // Reached only when all values are valid, so a refused OK leaves the caller's numbers and area
    // unchanged.
    m_nBefore = before;
    m_nAfter = after;
    m_rcArea = area;
    CFrbDialog::OnOK();
}
