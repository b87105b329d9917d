// The frame viewer controls.

#include "paintapp/viewers/ViewerPF.h"

#include <algorithm>

#include "paintapp/document/FrbStrings.h"
#include "platform/gdi/Gdi.h"
#include "platform/gdi/SysColors.h"
#include "platform/gdi/UserDraw.h"
#include "platform/user/Paint.h"
#include "platform/user/User.h"
#include "platform/user/controls/Button.h"
#include "platform/user/controls/TrackBar.h"

namespace {
// Combines a frame display, a track bar and step buttons into one viewer window. Slider, step
// buttons and FRB_VM_SETFRAME all lead to fnMoveTo, which clamps the frame, sets the slider, drops
// the shown DIB and notifies the parent. When the display next paints it sends FRB_VM_GETDIB back,
// and fnFetchFrame supplies the picture. The slider holds the current frame. One derived viewer
// centres the buttons, the other adds a range bar and mark buttons. The four step button ids must
// stay consecutive, as they are counted up from kStartId and tested as a range.
enum : int {
    kDisplayId = 1671,
    kSliderId = 1672,
    kRangeBarId = 1673,
    kStartId = 1674,
    kBackId = 1675,
    kOnId = 1676,
    kEndId = 1677,
    kMarkInId = 1678,
    kMarkOutId = 1679,
};
constexpr int kButtonW = 24, kButtonH = 22;
// In the order of the ids from kStartId on.
const char* const kStepTexts[4] = {"|<", "<", ">", ">|"};

HWND MakeButton(HWND parent, int id, const char* text) {
    return ::CreateWindowExA(0, "BUTTON", text, WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, 0, 0, kButtonW,
                             kButtonH, parent, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), nullptr,
                             nullptr);
}
} // namespace

// The derived part is already gone, so a WM_DESTROY sent from here reaches this class's
// fnCloseSource and not an override. A CFrbVideoReader member of a derived viewer has by then
// closed itself in its own destructor.
CViewerPF::~CViewerPF() {
    if (m_hWnd)
        DestroyWindow();
}

// Keeps 4:3 with 7 pixels at each side and 55 below: 1 + 18 for the slider, 14 between, 22 for the
// buttons. A client of 334 x 255 first gives 320 x 240; that is higher than 200, so it becomes 266
// x 200 at left 34.
RECT CViewerPF::fnDisplayRect(int nWidth, int nHeight) {
    int w = std::max(1, nWidth - 14), h = w * 3 / 4;
    if (h > nHeight - 55) {
        h = std::max(1, nHeight - 55);
        w = std::max(1, h * 4 / 3);
    }
    const int left = (nWidth - w) / 2;
    return RECT{left, 0, left + w, h};
}

BOOL CViewerPF::fnCreate(CWnd* pParent, UINT nId, const RECT& rc, int nFirst, int nCount) {
    m_nFirst = nFirst;
    // At least one frame, so that the last is never before the first, as std::clamp in fnMoveTo
    // requires.
    m_nCount = std::max(1, nCount);
    if (!Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, rc, pParent, nId))
        return FALSE;
    RECT client;
    ::GetClientRect(m_hWnd, &client);
    const RECT d = fnDisplayRect(client.right, client.bottom);
    if (!m_display.fnCreate(this, kDisplayId, d.left, d.top, d.right, d.bottom))
        return FALSE;
    m_hSlider =
        ::CreateWindowExA(0, TRACKBAR_CLASSA, "", WS_CHILD | WS_VISIBLE | TBS_HORZ | TBS_BOTTOM, 0, 0, 10, 18,
                          m_hWnd, reinterpret_cast<HMENU>(static_cast<INT_PTR>(kSliderId)), nullptr, nullptr);
    if (!m_hSlider)
        return FALSE;
    // The last frame is inclusive: 25 frames from 10 end at 34. The page is a tenth rounded up,
    // here 3.
    const int last = m_nFirst + m_nCount - 1;
    ::SendMessageA(m_hSlider, TBM_SETRANGEMIN, FALSE, m_nFirst);
    ::SendMessageA(m_hSlider, TBM_SETRANGEMAX, FALSE, last);
    ::SendMessageA(m_hSlider, TBM_SETPAGESIZE, 0, (m_nCount + 9) / 10);
    ::SendMessageA(m_hSlider, TBM_SETPOS, TRUE, m_nFirst);
    for (int i = 0; i < 4; ++i) {
        m_hButtons[i] = MakeButton(m_hWnd, kStartId + i, kStepTexts[i]);
        if (!m_hButtons[i])
            return FALSE;
    }
    // Needs the slider and all four buttons. The call is virtual, so a derived layout runs here
    // before its own controls exist.
    fnLayout();
    if (!fnOpenSource())
        return FALSE;
    // A paint during the setup may have asked for a frame too early; dropping the DIB makes the
    // display ask again, now for the first frame.
    m_display.m_nFrame = m_nFirst;
    m_display.fnSetDIB(nullptr);
    m_display.Invalidate();
    return TRUE;
}

void CViewerPF::fnLayout() {
    RECT client;
    ::GetClientRect(m_hWnd, &client);
    const RECT d = fnDisplayRect(client.right, client.bottom);
    ::MoveWindow(m_display.m_hWnd, d.left, d.top, d.right - d.left, d.bottom - d.top, TRUE);
    // Kept as a member because the derived layouts place their controls from its bottom edge.
    m_rcSlider = RECT{7, d.bottom + 1, std::max<LONG>(8, client.right - 7), d.bottom + 19};
    ::MoveWindow(m_hSlider, m_rcSlider.left, m_rcSlider.top, m_rcSlider.right - m_rcSlider.left, 18, TRUE);
    for (int i = 0; i < 4; ++i)
        ::MoveWindow(m_hButtons[i], 7 + i * kButtonW, m_rcSlider.bottom + 14, kButtonW, kButtonH, TRUE);
}

int CViewerPF::fnGetPos() const {
    return static_cast<int>(::SendMessageA(m_hSlider, TBM_GETPOS, 0, 0));
}

// Codes sent are 1 for mark in, 2 for mark out and 3 for a move. The notice lives on the stack, so
// the parent may use it only during the call.
void CViewerPF::fnNotify(UINT nCode, int nFrame) {
    FRBVIEWNOTIFY notice{};
    notice.hdr.hwndFrom = m_hWnd;
    notice.hdr.idFrom = static_cast<UINT_PTR>(::GetDlgCtrlID(m_hWnd));
    notice.hdr.code = nCode;
    notice.nFrame = nFrame;
    if (HWND parent = ::GetParent(m_hWnd))
        ::SendMessageA(parent, WM_NOTIFY, notice.hdr.idFrom, reinterpret_cast<LPARAM>(&notice));
}

void CViewerPF::fnMoveTo(int nFrame) {
    // Setting the position by message sends no WM_HSCROLL, so this does not call itself again. The
    // parent is told the clamped frame, even when it has not changed.
    const int frame = std::clamp(nFrame, m_nFirst, m_nFirst + m_nCount - 1);
    ::SendMessageA(m_hSlider, TBM_SETPOS, TRUE, frame);
    m_display.m_nFrame = frame;
    m_display.fnSetDIB(nullptr);
    m_display.Invalidate();
    fnNotify(3, frame);
}

LRESULT CViewerPF::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    const int last = m_nFirst + m_nCount - 1;
    switch (message) {
    case FRB_VM_SETFRAME:
        fnMoveTo(static_cast<int>(wParam));
        return 0;
    case FRB_VM_GETDIB: {
        auto* out = reinterpret_cast<HGLOBAL*>(lParam);
        HGLOBAL dib = nullptr;
        // The slot is written only on success; the display then owns the block.
        if (out && fnFetchFrame(static_cast<int>(wParam), &dib))
            *out = dib;
        return 0;
    }
    case WM_HSCROLL: {
        if (reinterpret_cast<HWND>(lParam) != m_hSlider)
            break;
        const int code = LOWORD(wParam);
        // The scroll codes before this one have already moved the frame.
        if (code == SB_ENDSCROLL)
            return 0;
        // The two thumb codes carry the position in the high word; for the others the track bar
        // has already moved and is asked.
        int pos = code == SB_THUMBTRACK || code == SB_THUMBPOSITION ? static_cast<short>(HIWORD(wParam))
                                                                    : fnGetPos();
        if (code == SB_LEFT)
            pos = m_nFirst;
        else if (code == SB_RIGHT)
            pos = last;
        // An unchanged frame is not fetched again, but releasing the thumb always passes, so the
        // parent gets a final notice.
        if (pos != m_display.m_nFrame || code == SB_THUMBPOSITION)
            fnMoveTo(pos);
        return 0;
    }
    case WM_COMMAND: {
        const int id = LOWORD(wParam);
        if (HIWORD(wParam) != BN_CLICKED || id < kStartId || id > kEndId)
            break;
        // The outer buttons stop at the range first. With frames 1 to 50 and a range of 10 to 20,
        // the start button goes from 15 to 10 and then to 1, the end button from 15 to 20 and then
        // to 50. A range end outside the frames is ignored.
        const int pos = fnGetPos();
        int to = pos;
        if (id == kBackId)
            to = std::max(m_nFirst, pos - 1);
        else if (id == kOnId)
            to = std::min(last, pos + 1);
        else if (id == kStartId)
            to = pos > fnRangeStart() && fnRangeStart() >= m_nFirst ? fnRangeStart() : m_nFirst;
        else
            to = pos < fnRangeEnd() && fnRangeEnd() <= last ? fnRangeEnd() : last;
        fnMoveTo(to);
        return 0;
    }
    case WM_DESTROY: {
        const LRESULT result = CWnd::WindowProc(message, wParam, lParam);
        // Also reached when the parent window takes this one down, so the source does not stay
        // open until the object dies.
        fnCloseSource();
        return result;
    }
    default:
        break;
    }
    return CWnd::WindowProc(message, wParam, lParam);
}

// The end of the window does not delete the object; that is left to its owner.
void CViewerPF::PostNcDestroy() {}

void CViewer4b::fnLayout() {
    CViewerPF::fnLayout();
    RECT client;
    ::GetClientRect(m_hWnd, &client);
    // Replaces the left-aligned places the base has just given: a client 334 wide starts the row
    // at (334 - 96) / 2 = 119.
    const int left = (client.right - 4 * kButtonW) / 2;
    for (int i = 0; i < 4; ++i)
        ::MoveWindow(m_hButtons[i], left + i * kButtonW, m_rcSlider.bottom + 14, kButtonW, kButtonH, TRUE);
}

LRESULT CViewer4b::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == FRB_VM_ENABLE) {
        m_bSourceEnabled = static_cast<int>(lParam);
        // Dropping the DIB makes the next paint fetch the frame again, after the flag has changed.
        m_display.fnSetDIB(nullptr);
        m_display.Invalidate();
        ::EnableWindow(m_hSlider, wParam != 0);
        for (HWND button : m_hButtons)
            ::EnableWindow(button, wParam != 0);
        return 0;
    }
    return CViewerPF::WindowProc(message, wParam, lParam);
}

BOOL CRangeBar::fnMarkedColumns(int nWidth, int nFirst, int nCount, int nIn, int nOut, int* pnLeft,
                                int* pnRight) {
    // Zero stands for a value not set, so nothing is marked until both ends are known. The outputs
    // are then left untouched.
    if (!nFirst || !nCount || !nIn || !nOut || nIn > nOut || nWidth <= 0)
        return FALSE;
    *pnLeft = std::clamp(static_cast<int>(static_cast<long long>(nIn - nFirst) * nWidth / nCount), 0, nWidth);
    *pnRight =
        std::clamp(static_cast<int>(static_cast<long long>(nOut - nFirst + 1) * nWidth / nCount), 0, nWidth);
    // Many frames on few pixels can leave no column: frame 5 of 1000 on 100 pixels gives 0 and 0,
    // so no mark is drawn.
    return *pnRight > *pnLeft;
}

LRESULT CRangeBar::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    // BF_MIDDLE below fills the inside, so no erasing is needed.
    if (message == WM_ERASEBKGND)
        return 1;
    if (message != WM_PAINT)
        return CWnd::WindowProc(message, wParam, lParam);
    PAINTSTRUCT ps;
    HDC dc = ::BeginPaint(m_hWnd, &ps);
    RECT client;
    ::GetClientRect(m_hWnd, &client);
    RECT edge = client;
    ::DrawEdge(dc, &edge, EDGE_RAISED, BF_RECT | BF_MIDDLE);
    const RECT inner{client.left + 2, client.top + 2, client.right - 2, client.bottom - 2};
    int left = 0, right = 0;
    // The columns count from the inside of the edge, hence inner.left is added.
    if (fnMarkedColumns(inner.right - inner.left, m_nFirst, m_nCount, m_nIn, m_nOut, &left, &right)) {
        const RECT marked{inner.left + left, inner.top, inner.left + right, inner.bottom};
        ::FillRect(dc, &marked, GetSysColorBrush(COLOR_BTNSHADOW));
    }
    ::EndPaint(m_hWnd, &ps);
    return 0;
}

BOOL CViewer6b::fnCreate(CWnd* pParent, UINT nId, const RECT& rc, int nFirst, int nCount) {
    if (!CViewerPF::fnCreate(pParent, nId, rc, nFirst, nCount))
        return FALSE;
    // Only a placeholder size; the fnLayout call below sets the real one.
    const RECT none{0, 0, 1, 1};
    if (!m_rangeBar.Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, none, this, kRangeBarId))
        return FALSE;
    m_hMarkIn = MakeButton(m_hWnd, kMarkInId, FrbString(28056).c_str());
    m_hMarkOut = MakeButton(m_hWnd, kMarkOutId, FrbString(28055).c_str());
    if (!m_hMarkIn || !m_hMarkOut)
        return FALSE;
    // Taken from the members, not the parameters, because the base raises a count below 1 to 1.
    m_rangeBar.m_nFirst = m_nFirst;
    m_rangeBar.m_nCount = m_nCount;
    fnLayout();
    return TRUE;
}

void CViewer6b::fnLayout() {
    CViewerPF::fnLayout();
    // The base fnCreate calls this layout before the range bar and mark buttons are made.
    if (!m_rangeBar.m_hWnd)
        return;
    RECT client;
    ::GetClientRect(m_hWnd, &client);
    // The same 7-pixel margins as the slider. A client 334 wide gives 320, with mark out at 303
    // and mark in at 279, on the row of the step buttons.
    const int width = std::max<LONG>(1, client.right - 14);
    ::MoveWindow(m_rangeBar.m_hWnd, 7, m_rcSlider.bottom + 3, width, 6, TRUE);
    const int row = m_rcSlider.bottom + 14;
    ::MoveWindow(m_hMarkOut, 7 + width - kButtonW, row, kButtonW, kButtonH, TRUE);
    ::MoveWindow(m_hMarkIn, 7 + width - 2 * kButtonW, row, kButtonW, kButtonH, TRUE);
}

LRESULT CViewer6b::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    // A mark set by the parent is not reported back, unlike one set by a button. Frame 0 clears
    // it.
    case FRB_VM_MARKIN:
    case FRB_VM_MARKOUT:
        (message == FRB_VM_MARKIN ? m_rangeBar.m_nIn : m_rangeBar.m_nOut) = static_cast<int>(wParam);
        m_rangeBar.Invalidate();
        return 0;
    case WM_COMMAND:
        if (HIWORD(wParam) == BN_CLICKED && (LOWORD(wParam) == kMarkInId || LOWORD(wParam) == kMarkOutId)) {
            const bool in = LOWORD(wParam) == kMarkInId;
            (in ? m_rangeBar.m_nIn : m_rangeBar.m_nOut) = fnGetPos();
            m_rangeBar.Invalidate();
            fnNotify(in ? 1 : 2, fnGetPos());
            return 0;
        }
        break;
    default:
        break;
    }
    return CViewerPF::WindowProc(message, wParam, lParam);
}
