/*
 * Edits a gradient whose two end colours are greys standing for transparency percentages, with a
 * repeat count, a mirror flag and a direction dragged on the preview. Edit fields and sliders feed
 * one storing function that keeps both in step, updates the gradient and redraws. The preview
 * buffer is painted by the dialog itself, while the sample strip is a child window with its own
 * image. Changes go into the gradient as they are made, and confirming reads the numeric fields
 * once more.
 */
#include "vectorapp/view/GradTranspDlg.h"

#include <algorithm>
#include <cmath>

#include "platform/gdi/Gdi.h"
#include "platform/mfc/CDC.h"
#include "platform/suite/zfccomm/DlgItemInt.h"
#include "platform/suite/zfccomm/ShowImage.h"
#include "platform/user/User.h"
#include "platform/user/controls/ScrollBar.h"
#include "platform/user/controls/TrackBar.h"
#include "vectorapp/document/VxMessages.h"
#include "vectorapp/resources/VxRes.h"

namespace {

// 2.55 rounded up to the next double, so that 50 per cent gives 128.
constexpr double kPercentToByte = 2.5500000000000003;
constexpr double kByteToPercent = 100.0 / 255.0;

// The mask clears the top byte, which the inversion would otherwise set in the COLORREF.
COLORREF Complement(COLORREF c) {
    return (~c) & 0xFFFFFF;
}

// Gives the control's place in the dialog's client coordinates, also while the control is hidden.
// A missing control gives an empty rectangle, which callers test for.
CRect ChildRect(const CWnd* dlg, int id) {
    CRect rc(0, 0, 0, 0);
    if (HWND child = ::GetDlgItem(dlg->GetSafeHwnd(), id)) {
        ::GetWindowRect(child, &rc);
        dlg->ScreenToClient(&rc);
    }
    return rc;
}

} // namespace

// 0 per cent is white and 100 per cent black. For 30 per cent, 76.5 plus 0.5 truncates to 77, and
// 255 - 77 gives 178 in each channel. The clamp keeps an out-of-range percentage from spilling
// from one channel into the next.
COLORREF VxGreyFromPercent(int nPercent) {
    const int b = 255 - static_cast<int>(nPercent * kPercentToByte + 0.5);
    return static_cast<COLORREF>(std::clamp(b, 0, 255)) * 0x010101u;
}

// Reads the low byte alone, so a colour that is not grey is judged by its red. 178 becomes 69.8,
// rounded to 70, and so 30 per cent again: whole percentages survive the round trip.
int VxPercentFromGrey(COLORREF colour) {
    return 100 - static_cast<int>((colour & 0xFF) * kByteToPercent + 0.5);
}

BEGIN_MESSAGE_MAP(CGradTranspDlg, CzDialog)
ON_WM_SHOWWINDOW()
ON_WM_PAINT()
ON_WM_HSCROLL()
ON_EN_CHANGE(IDC_GT_START, OnStartChange)
ON_EN_CHANGE(IDC_GT_END, OnEndChange)
ON_EN_CHANGE(IDC_GT_REPEAT, OnRepeatChange)
ON_BN_CLICKED(IDC_GT_SWITCH, OnSwitch)
ON_WM_LBUTTONDOWN()
ON_WM_MOUSEMOVE()
ON_WM_LBUTTONUP()
ON_WM_CANCELMODE()
END_MESSAGE_MAP()

CGradTranspDlg::CGradTranspDlg(CWnd* pParent) : CzDialog(IDD_VX_GRAD_TRANSP, pParent) {
    // The default gradient runs from 0 to 100 per cent transparency.
    m_grad.m_crStart = RGB(255, 255, 255);
    m_grad.m_crEnd = RGB(0, 0, 0);
}

CGradTranspDlg::~CGradTranspDlg() {
    if (m_preview.m_hBuf)
        m_preview.bufFree();
}

// A null gradient keeps the one the dialog already holds.
INT_PTR CGradTranspDlg::fnRun(const CzGradFill* pGrad) {
    if (pGrad)
        m_grad = *pGrad;
    return DoModal();
}

// The gradient changes while the user works and is not put back on cancel here, so take it only
// after fnRun returned IDOK. A null pointer is accepted and still gives TRUE.
BOOL CGradTranspDlg::fnGetGrad(CzGradFill* pOut) const {
    if (pOut)
        *pOut = m_grad;
    return TRUE;
}

BOOL CGradTranspDlg::OnInitDialog() {
    CzDialog::OnInitDialog();
    // Filling the edit fields raises change notifications; the flag makes their handlers ignore
    // them until all the controls hold their values.
    m_initialising = TRUE;
    m_nStart = VxPercentFromGrey(m_grad.m_crStart);
    m_nEnd = VxPercentFromGrey(m_grad.m_crEnd);
    const std::pair<int, int> sliders[] = {{IDC_GT_START_SLIDER, m_nStart}, {IDC_GT_END_SLIDER, m_nEnd}};
    for (const auto& [id, value] : sliders) {
        SendDlgItemMessage(id, TBM_SETRANGE, TRUE, MAKELPARAM(0, 100));
        SendDlgItemMessage(id, TBM_SETPOS, TRUE, value);
    }
    zlSetDlgItemInt(m_hWnd, IDC_GT_START, IDC_GT_START_SPIN, 0, 100, m_nStart, 0);
    zlSetDlgItemInt(m_hWnd, IDC_GT_END, IDC_GT_END_SPIN, 0, 100, m_nEnd, 0);
    zlSetDlgItemInt(m_hWnd, IDC_GT_REPEAT, IDC_GT_REPEAT_SPIN, 1, 50, m_grad.m_nRepeat, 0);
    CheckDlgButton(IDC_GT_SWITCH, m_grad.m_bMirror ? BST_CHECKED : BST_UNCHECKED);
    m_initialising = FALSE;
    return TRUE;
}

void CGradTranspDlg::OnShowWindow(BOOL bShow, UINT nStatus) {
    CzDialog::OnShowWindow(bShow, nStatus);
    if (!bShow || m_bShown)
        return;
    m_bShown = TRUE;
    // The sample window and the preview take the places of their frames.
    const CRect strip = ChildRect(this, IDC_GT_SAMPLE);
    if (HWND placeholder = ::GetDlgItem(m_hWnd, IDC_GT_SAMPLE))
        ::ShowWindow(placeholder, SW_HIDE);
    LPCSTR cls = AfxRegisterWndClass(0, ::LoadCursorA(nullptr, IDC_ARROW));
    // The added 100 gives the strip an identifier different from that of the hidden placeholder,
    // which ChildRect looks up.
    m_stripWnd.CreateEx(0, cls, "", WS_CHILD | WS_VISIBLE, strip, this, IDC_GT_SAMPLE + 100);
    CRect preview = ChildRect(this, IDC_GT_PREVIEW);
    if (HWND frame = ::GetDlgItem(m_hWnd, IDC_GT_PREVIEW))
        ::ShowWindow(frame, SW_HIDE);
    // Leaves a margin inside the control's rectangle for the sunken frame that OnPaint draws on
    // its outline.
    preview.DeflateRect(3, 3);
    m_rcPreview = preview;
    if (preview.Width() <= 0 || preview.Height() <= 0 ||
        !m_preview.bufAllocCore(24, preview.Width(), preview.Height(), 0, nullptr, nullptr, 0)) {
        EndDialog(IDCANCEL);
        return;
    }
    DrawPreview();
    if (!m_stripWnd.m_hWnd || strip.IsRectEmpty()) {
        ShowLastError(m_hWnd);
        EndDialog(IDCANCEL);
        return;
    }
    // DrawSample returns nothing, so its success is judged by the strip holding a new buffer
    // afterwards. A null or unchanged one closes the dialog.
    HBUF32 before = m_stripWnd.fnGetBuf();
    DrawSample();
    if (!m_stripWnd.fnGetBuf() || m_stripWnd.fnGetBuf() == before)
        EndDialog(IDCANCEL);
}

// Works on a copy, so the stored colours keep their meaning: 0 per cent is stored as white but
// drawn black.
BOOL CGradTranspDlg::FillComplemented(CBuf buf) const {
    // More transparency shows lighter.
    CzGradFill shown = m_grad;
    shown.m_crStart = Complement(m_grad.m_crStart);
    shown.m_crEnd = Complement(m_grad.m_crEnd);
    return shown.fnFillBuf(buf) != 0;
}

// Only fills the buffer and marks the area; OnPaint puts it on the screen. The background is not
// erased because the picture covers the whole area.
void CGradTranspDlg::DrawPreview() {
    if (!m_preview.m_hBuf)
        return;
    FillComplemented(m_preview);
    if (m_hWnd)
        InvalidateRect(&m_rcPreview, FALSE);
}

void CGradTranspDlg::DrawSample() {
    if (!m_stripWnd.m_hWnd)
        return;
    CRect client;
    m_stripWnd.GetClientRect(&client);
    CBuf image;
    if (client.IsRectEmpty() || !image.bufAllocCore(24, client.Width(), client.Height(), 0, nullptr, nullptr, 0)) {
        ShowLastError(m_hWnd);
        return;
    }
    FillComplemented(image);
    m_stripWnd.fnSetBuf(image);
    m_stripWnd.Invalidate(TRUE);
}

void CGradTranspDlg::Redraw() {
    DrawPreview();
    DrawSample();
}

void CGradTranspDlg::OnPaint() {
    CPaintDC dc(this);
    HDC hdc = dc.GetSafeHdc();
    const CRect frame = ChildRect(this, IDC_GT_PREVIEW);
    if (!frame.IsRectEmpty()) {
        // A sunken frame: shadow at the top and left, highlight below right.
        HPEN shadow = CreatePen(PS_SOLID, 1, GetSysColor(COLOR_BTNSHADOW));
        HPEN light = CreatePen(PS_SOLID, 1, GetSysColor(COLOR_BTNHIGHLIGHT));
        // The outline is one path from the bottom left, clockwise. LineTo continues from the
        // current position, so the highlight starts at the top right corner where the shadow
        // stopped.
        HGDIOBJ old = SelectObject(hdc, shadow);
        MoveToEx(hdc, frame.left, frame.bottom - 1, nullptr);
        LineTo(hdc, frame.left, frame.top);
        LineTo(hdc, frame.right - 1, frame.top);
        SelectObject(hdc, light);
        LineTo(hdc, frame.right - 1, frame.bottom - 1);
        LineTo(hdc, frame.left, frame.bottom - 1);
        // The old pen goes back first, as a pen must not be deleted while it is selected in a
        // device context.
        SelectObject(hdc, old);
        DeleteObject(shadow);
        DeleteObject(light);
    }
    if (m_preview.m_hBuf)
        zlShowImageBuf(hdc, m_preview.m_hBuf, &m_rcPreview, 0, 0, nullptr, 1, 1);
}

// Takes a new percentage for the start (0) or the end (any other value) and brings the opposite
// control, the stored number and the grey into line before redrawing.
void CGradTranspDlg::StoreValue(int nWhich, int nValue, BOOL bFromSlider) {
    int& stored = nWhich == 0 ? m_nStart : m_nEnd;
    const int edit = nWhich == 0 ? IDC_GT_START : IDC_GT_END;
    const int spin = nWhich == 0 ? IDC_GT_START_SPIN : IDC_GT_END_SPIN;
    const int slider = nWhich == 0 ? IDC_GT_START_SLIDER : IDC_GT_END_SLIDER;
    if (bFromSlider) {
        // Writing the edit field would raise its change handler and come back here; the flag stops
        // that. The other branch needs none, since TBM_SETPOS sends no scroll message to the
        // dialog.
        m_initialising = TRUE;
        zlSetDlgItemInt(m_hWnd, edit, spin, 0, 100, nValue, 0);
        m_initialising = FALSE;
    } else if (SendDlgItemMessage(slider, TBM_GETPOS, 0, 0) != nValue) {
        SendDlgItemMessage(slider, TBM_SETPOS, TRUE, nValue);
    }
    stored = nValue;
    (nWhich == 0 ? m_grad.m_crStart : m_grad.m_crEnd) = VxGreyFromPercent(nValue);
    Redraw();
}

// Runs on each change of the text. Input that cannot be read as 0 to 100 leaves the gradient as it
// was, and an unchanged value costs no redraw.
void CGradTranspDlg::OnStartChange() {
    int v = 0;
    if (!m_initialising && zlGetDlgItemInt(m_hWnd, IDC_GT_START, &v, 0, 100, FALSE, FALSE) && v != m_nStart)
        StoreValue(0, v, FALSE);
}

void CGradTranspDlg::OnEndChange() {
    int v = 0;
    if (!m_initialising && zlGetDlgItemInt(m_hWnd, IDC_GT_END, &v, 0, 100, FALSE, FALSE) && v != m_nEnd)
        StoreValue(1, v, FALSE);
}

void CGradTranspDlg::OnRepeatChange() {
    int v = 0;
    if (m_initialising || !zlGetDlgItemInt(m_hWnd, IDC_GT_REPEAT, &v, 1, 50, FALSE, FALSE))
        return;
    m_grad.m_nRepeat = v;
    Redraw();
}

// Flips the flag without reading the check box, which relies on OnInitDialog having started both
// in the same state.
void CGradTranspDlg::OnSwitch() {
    m_grad.m_bMirror = !m_grad.m_bMirror;
    Redraw();
}

void CGradTranspDlg::OnHScroll(UINT nSBCode, UINT nPos, CScrollBar* pScrollBar) {
    // The bar arrives as the window it is.
    const HWND bar = pScrollBar ? reinterpret_cast<CWnd*>(pScrollBar)->GetSafeHwnd() : nullptr;
    int which = -1;
    if (bar && bar == ::GetDlgItem(m_hWnd, IDC_GT_START_SLIDER))
        which = 0;
    else if (bar && bar == ::GetDlgItem(m_hWnd, IDC_GT_END_SLIDER))
        which = 1;
    if (which < 0) {
        CzDialog::OnHScroll(nSBCode, nPos, pScrollBar);
        return;
    }
    // Steps start from the stored percentage, and nPos is used only for the final thumb position.
    // The clamp below keeps a step within range: 95 plus a page of 10 becomes 100.
    int v = which == 0 ? m_nStart : m_nEnd;
    switch (nSBCode) {
    case SB_LINELEFT: v -= 1; break;
    case SB_LINERIGHT: v += 1; break;
    case SB_PAGELEFT: v -= 10; break;
    case SB_PAGERIGHT: v += 10; break;
    case SB_THUMBPOSITION: v = static_cast<int>(nPos); break;
    case SB_LEFT: v = 0; break;
    case SB_RIGHT: v = 100; break;
    default: return; // tracking and its end change nothing
    }
    StoreValue(which, std::clamp(v, 0, 100), TRUE);
}

// Draws an 11 pixel cross at the start point and, once the mouse has moved, a line to the current
// point. Calls must come in pairs with the drag points and m_bMoved unchanged between them, or
// remains stay on the screen.
void CGradTranspDlg::XorMarks() {
    HDC hdc = ::GetDC(m_hWnd);
    if (!hdc)
        return;
    IntersectClipRect(hdc, m_rcPreview.left, m_rcPreview.top, m_rcPreview.right, m_rcPreview.bottom);
    const int oldRop = SetROP2(hdc, R2_XORPEN);
    HPEN pen = CreatePen(PS_SOLID, 1, RGB(0xC0, 0xC0, 0xC0));
    HGDIOBJ old = SelectObject(hdc, pen);
    const POINT s = m_ptDragStart;
    MoveToEx(hdc, s.x - 5, s.y, nullptr);
    // LineTo leaves out its last pixel, so +6 makes this arm as long as the one reaching back 5.
    LineTo(hdc, s.x + 6, s.y);
    MoveToEx(hdc, s.x, s.y - 5, nullptr);
    LineTo(hdc, s.x, s.y + 6);
    if (m_bMoved) {
        MoveToEx(hdc, s.x, s.y, nullptr);
        LineTo(hdc, m_ptDragNow.x, m_ptDragNow.y);
    }
    SelectObject(hdc, old);
    DeleteObject(pen);
    SetROP2(hdc, oldRop);
    ::ReleaseDC(m_hWnd, hdc);
}

void CGradTranspDlg::OnLButtonDown(UINT nFlags, CPoint point) {
    if (!::PtInRect(&m_rcPreview, point)) {
        CzDialog::OnLButtonDown(nFlags, point);
        return;
    }
    // The cursor is confined to the preview, in screen coordinates, which keeps the dragged points
    // inside it.
    CRect screen(m_rcPreview);
    ClientToScreen(&screen);
    ::ClipCursor(&screen);
    SetCapture();
    m_ptDragStart = m_ptDragNow = point;
    m_bDragging = TRUE;
    // Cleared before the first XorMarks, so that only the cross is drawn on the press.
    m_bMoved = FALSE;
    XorMarks();
    ::SetCursor(::LoadCursorA(nullptr, IDC_CROSS));
}

void CGradTranspDlg::OnMouseMove(UINT nFlags, CPoint point) {
    if (!m_bDragging) {
        CzDialog::OnMouseMove(nFlags, point);
        return;
    }
    // The marks are drawn in exclusive-or: drawing them again takes them off.
    XorMarks();
    // Both values change only after the old marks are off, since XorMarks draws from them.
    m_bMoved = TRUE;
    m_ptDragNow = point;
    XorMarks();
}

void CGradTranspDlg::EndDrag(BOOL bApply) {
    if (!m_bDragging)
        return;
    ::ClipCursor(nullptr);
    // Cleared before the capture is released, so a message caused by the release finds the drag
    // already over.
    m_bDragging = FALSE;
    if (::GetCapture() == m_hWnd)
        ::ReleaseCapture();
    // Takes the marks off, so it must run while m_bMoved and the points still have the values last
    // drawn.
    XorMarks();
    const POINT a = m_ptDragStart, b = m_ptDragNow;
    // A plain click, or a drag that returns to its start, has no direction and leaves the gradient
    // alone.
    if (bApply && m_bMoved && (a.x != b.x || a.y != b.y)) {
        const RECT ref = m_grad.fnGetDefRect();
        const double w = m_rcPreview.right - m_rcPreview.left;
        const double h = m_rcPreview.bottom - m_rcPreview.top;
        // Scales the offset within the preview to the gradient's reference rectangle: 50 pixels
        // into a preview 200 wide, with a reference width of 1000, gives 250. The width cannot be
        // zero here, because a drag starts only on a point inside the preview.
        auto gx = [&](int x) {
            return static_cast<int>(std::lround((x - m_rcPreview.left) * double(ref.right - ref.left) / w));
        };
        auto gy = [&](int y) {
            return static_cast<int>(std::lround((y - m_rcPreview.top) * double(ref.bottom - ref.top) / h));
        };
        m_grad.m_ptStart = {gx(a.x), gy(a.y)};
        m_grad.m_ptEnd = {gx(b.x), gy(b.y)};
        Redraw();
    }
    m_bMoved = FALSE;
    ::SetCursor(::LoadCursorA(nullptr, IDC_ARROW));
}

void CGradTranspDlg::OnLButtonUp(UINT nFlags, CPoint point) {
    if (!m_bDragging) {
        CzDialog::OnLButtonUp(nFlags, point);
        return;
    }
    // The end point is the one stored by the last mouse move; the position of the release is not
    // used.
    EndDrag(TRUE);
}

// An interrupted drag frees the mouse and removes the marks but does not change the direction.
void CGradTranspDlg::OnCancelMode() {
    EndDrag(FALSE);
    CzDialog::OnCancelMode();
}

void CGradTranspDlg::OnOK() {
    int start = 0, end = 0, repeat = 0;
    // All three fields are read before any is stored. If one fails, the dialog stays open and the
    // gradient is untouched.
    if (!zlGetDlgItemInt(m_hWnd, IDC_GT_START, &start, 0, 100, TRUE, TRUE) ||
        !zlGetDlgItemInt(m_hWnd, IDC_GT_END, &end, 0, 100, TRUE, TRUE) ||
        !zlGetDlgItemInt(m_hWnd, IDC_GT_REPEAT, &repeat, 1, 50, TRUE, TRUE))
        return;
    m_nStart = start;
    m_nEnd = end;
    m_grad.m_nRepeat = repeat;
    // The colours are built anew from the percentages, so end colours that came in with a tint
    // leave as pure greys.
    m_grad.m_crStart = VxGreyFromPercent(start);
    m_grad.m_crEnd = VxGreyFromPercent(end);
    EndDialog(IDOK);
}
