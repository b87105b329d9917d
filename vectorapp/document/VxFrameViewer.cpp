/*
 * Shows single frames as pictures with a slider and four navigation buttons. Buttons and the
 * show-frame message are turned into a thumb-position scroll, so they share one path with the
 * slider: OnHScroll limits the frame, ShowFrame hands it to the picture window, and the viewer's
 * parent is notified. The picture window holds one bitmap at a time and, when it has none while
 * painting, asks the viewer for it by message. CDocFrameViewer answers by rendering the document's
 * objects, and the picture window then owns the result and frees it on a change of frame.
 */
#include "vectorapp/document/VxFrameViewer.h"

#include <algorithm>

#include "platform/gdi/Gdi.h"
#include "platform/gdi/SysColors.h"
#include "platform/gdi/UserDraw.h"
#include "platform/mfc/CDC.h"
#include "platform/suite/zfccnbtn/IconBtn.h"
#include "platform/user/User.h"
#include "platform/user/controls/TrackBar.h"
#include "vectorapp/document/VxDoc.h"
#include "vectorapp/document/VxHelpers.h"
#include "vectorapp/document/VxMessages.h"
#include "vectorapp/document/VxThumbnail.h"
#include "vectorapp/resources/VxRcModule.h"
#include "vectorapp/resources/VxPreviewRes.h"

namespace {
constexpr int kMargin = 7;
constexpr int kSliderHeight = 18;
constexpr int kButtonGap = 14;
constexpr int kButtonWidth = 24;
constexpr int kButtonHeight = 22;
// The row is 4 * 24 = 96 pixels wide; CDocFrameViewer centres it with this value.
constexpr int kButtonRow = 4 * kButtonWidth;
// The four buttons' pictures: cells of the navigation bitmap.
const char* const kButtonCells[4] = {"61,0,0,24,22;", "61,24,0,24,22;", "61,48,0,24,22;", "61,72,0,24,22;"};

CRect PictureRect(const BITMAPINFOHEADER* dib) {
    // The height of a top-down bitmap is negative, so its absolute value is used for the shape.
    return CRect(0, 0, dib->biWidth, std::abs(dib->biHeight));
}
} // namespace

// ------------------------------------------------------------------ CDibWnd

IMPLEMENT_DYNAMIC(CDibWnd, CWnd)

BEGIN_MESSAGE_MAP(CDibWnd, CWnd)
ON_WM_CREATE()
ON_WM_DESTROY()
ON_WM_PAINT()
ON_WM_ERASEBKGND()
ON_MESSAGE(WM_DISPLAYCHANGE, OnDisplayChange)
END_MESSAGE_MAP()

CDibWnd::CDibWnd() = default;

CDibWnd::~CDibWnd() {
    // The bitmap belongs to the window object, not to the window handle, so it is freed here and
    // not in OnDestroy.
    fnSetDib(nullptr);
    if (m_hDrawDib)
        DrawDibClose(m_hDrawDib);
}

BOOL CDibWnd::fnCreate(const RECT& rect, CWnd* pParent, UINT nID, DWORD dwStyle) {
    return CWnd::Create(nullptr, nullptr, dwStyle, rect, pParent, nID, nullptr);
}

int CDibWnd::OnCreate(LPCREATESTRUCT lpcs) {
    if (CWnd::OnCreate(lpcs) == -1)
        return -1;
    m_hDrawDib = DrawDibOpen();
    return 0;
}

void CDibWnd::OnDestroy() {
    if (m_hDrawDib)
        DrawDibClose(m_hDrawDib);
    // Clearing the handle keeps the destructor from closing it a second time.
    m_hDrawDib = nullptr;
    CWnd::OnDestroy();
}

LRESULT CDibWnd::OnDisplayChange(WPARAM, LPARAM) {
    if (m_hDrawDib)
        DrawDibClose(m_hDrawDib);
    // After a change of display mode a fresh DrawDib handle replaces the old one, and the picture
    // is redrawn through it.
    m_hDrawDib = DrawDibOpen();
    Invalidate();
    return 0;
}

void CDibWnd::fnSetDib(BITMAPINFOHEADER* pDib) {
    // Setting the bitmap already held must do nothing: it would otherwise be freed and then kept
    // as a dangling pointer.
    if (pDib == m_pDib)
        return;
    VxFreeLockedDib(m_pDib);
    // Only the pointer changes here; a caller that wants the change seen must invalidate the
    // window itself.
    m_pDib = pDib;
}

BOOL CDibWnd::OnEraseBkgnd(CDC*) {
    // Claiming the background as erased avoids a flash before each paint; fnDraw fills the area
    // itself.
    return TRUE;
}

void CDibWnd::OnPaint() {
    CPaintDC dc(this);
    // The call is virtual, so CFrameDibWnd paints through this same handler with its own fnDraw.
    fnDraw(&dc);
}

void CDibWnd::DrawPicture(CDC* pDC, const CRect& rect) {
    // Opens the handle on demand, for the case where OnCreate's attempt failed or OnDestroy has
    // closed it.
    if (!m_hDrawDib)
        m_hDrawDib = DrawDibOpen();
    DrawDibDraw(m_hDrawDib, *pDC, rect.left, rect.top, rect.Width(), rect.Height(), m_pDib, nullptr, 0, 0,
                m_pDib->biWidth, std::abs(m_pDib->biHeight), DDF_BACKGROUNDPAL);
}

void CDibWnd::fnDraw(CDC* pDC) {
    if (!IsWindowVisible())
        return;
    CRect client;
    GetClientRect(&client);
    ::FillRect(*pDC, &client, ::GetSysColorBrush(COLOR_BTNFACE));
    if (!m_pDib)
        return;
    CRect inner = client;
    // The two pixels taken off each side leave room for the sunken edge, which is drawn two pixels
    // outside the picture.
    inner.DeflateRect(2, 2);
    CRect picture = CenterRectIn(inner, FitRectInto(PictureRect(m_pDib), inner));
    CRect edge = picture;
    edge.InflateRect(2, 2);
    ::DrawEdge(*pDC, &edge, EDGE_SUNKEN, BF_RECT);
    DrawPicture(pDC, picture);
}

// ------------------------------------------------------------------ CFrameDibWnd

IMPLEMENT_DYNAMIC(CFrameDibWnd, CDibWnd)

void CFrameDibWnd::fnSetFrame(int nFrame) {
    // Asking for the frame already shown keeps its bitmap and only repaints it, so nothing is
    // rendered again.
    if (nFrame != m_nFrame) {
        fnSetDib(nullptr);
        m_nFrame = nFrame;
    }
    if (m_hWnd) {
        Invalidate();
        // Paints at once and not when the message queue runs dry, so the picture keeps up while
        // the slider is dragged.
        UpdateWindow();
    }
}

void CFrameDibWnd::fnDraw(CDC* pDC) {
    // The bitmap is fetched only when painting needs it. The parent writes a pointer into dib; on
    // success this window takes it over, and on an answer of 0 anything stored there is freed.
    // After a failure m_pDib stays null, so the next paint asks again.
    if (!m_pDib)
        if (CWnd* parent = GetParent()) {
            BITMAPINFOHEADER* dib = nullptr;
            if (parent->SendMessage(VXVM_GETFRAMEDIB, static_cast<WPARAM>(m_nFrame),
                                    reinterpret_cast<LPARAM>(&dib)) &&
                dib)
                fnSetDib(dib);
            else
                VxFreeLockedDib(dib);
        }
    CRect client;
    GetClientRect(&client);
    ::DrawEdge(*pDC, &client, EDGE_SUNKEN, BF_RECT);
    CRect inner = client;
    inner.DeflateRect(2, 2);
    if (m_pDib) {
        // The background is filled only when the last paint showed the text. Going from picture to
        // picture skips the fill, which would show as a flash.
        if (!m_bHadPicture)
            ::FillRect(*pDC, &inner, ::GetSysColorBrush(COLOR_BTNFACE));
        m_bHadPicture = true;
        DrawPicture(pDC, CenterRectIn(inner, FitRectInto(PictureRect(m_pDib), inner)));
        return;
    }
    m_bHadPicture = false;
    ::FillRect(*pDC, &inner, ::GetSysColorBrush(COLOR_BTNFACE));
    const CString text = VxString(IDS_NO_FRAME_IMAGE);
    CRect measured = inner;
    ::DrawTextA(*pDC, text, -1, &measured, DT_CENTER | DT_WORDBREAK | DT_CALCRECT);
    CRect place = inner;
    // DT_WORDBREAK text has no vertical centring of its own, so the measured height is used: with
    // 100 pixels inside and 26 of text, it starts 37 below the top. Text taller than the area
    // starts at the top and is cut at the bottom.
    place.top = inner.top + std::max(0, (inner.Height() - measured.Height()) / 2);
    place.bottom = std::min(inner.bottom, place.top + measured.Height());
    const int mode = ::SetBkMode(*pDC, TRANSPARENT);
    const COLORREF colour = ::SetTextColor(*pDC, RGB(255, 255, 255));
    ::DrawTextA(*pDC, text, -1, &place, DT_CENTER | DT_WORDBREAK);
    ::SetTextColor(*pDC, colour);
    ::SetBkMode(*pDC, mode);
}

// ------------------------------------------------------------------ CViewerPF

IMPLEMENT_DYNAMIC(CViewerPF, CWnd)

BEGIN_MESSAGE_MAP(CViewerPF, CWnd)
ON_WM_DESTROY()
ON_WM_HSCROLL()
ON_COMMAND_RANGE(IDC_VIEWER_TOMARKIN, IDC_VIEWER_TOMARKOUT, OnButton)
ON_MESSAGE(VXVM_GETFRAMEDIB, OnGetFrameDib)
ON_MESSAGE(VXVM_SHOWFRAME, OnShowFrame)
END_MESSAGE_MAP()

CViewerPF::CViewerPF() = default;
CViewerPF::~CViewerPF() = default;

BOOL CViewerPF::fnCreate(const RECT& rect, CWnd* pParent, UINT nID, int nFirst, int nCount) {
    m_nFirst = nFirst;
    // At least one frame keeps Last() from falling below m_nFirst, which std::clamp in OnHScroll
    // requires.
    m_nCount = std::max(1, nCount);
    if (!CWnd::Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, rect, pParent, nID, nullptr))
        return FALSE;
    // The buttons take their pictures from the module of their parent.
    ::SetWindowLongPtrA(m_hWnd, GWLP_HINSTANCE, reinterpret_cast<LONG_PTR>(VxRcGetModule()));
    // The button class must be registered before the first CIconBtn::Create below.
    CIconBtn::Register();
    if (!m_picture.fnCreate(CRect(0, 0, 1, 1), this, IDC_VIEWER_PICTURE))
        return FALSE;
    // The slider starts at 1 x 1 and gets its place in Layout. Its page step is a tenth of the
    // count, rounded up: 25 frames give (25 + 9) / 10 = 3.
    m_hSlider =
        ::CreateWindowExA(0, TRACKBAR_CLASSA, "", WS_CHILD | WS_VISIBLE | WS_TABSTOP | TBS_BOTH | TBS_NOTICKS,
                          0, 0, 1, 1, m_hWnd, reinterpret_cast<HMENU>(IDC_VIEWER_SLIDER), nullptr, nullptr);
    if (!m_hSlider)
        return FALSE;
    ::SendMessageA(m_hSlider, TBM_SETRANGE, FALSE, MAKELPARAM(m_nFirst, Last()));
    ::SendMessageA(m_hSlider, TBM_SETPOS, TRUE, m_nFirst);
    ::SendMessageA(m_hSlider, TBM_SETPAGESIZE, 0, (m_nCount + 9) / 10);
    for (int i = 0; i < 4; ++i) {
        // Button i gets the id IDC_VIEWER_TOMARKIN + i. The four ids must stay consecutive, since
        // fnButton and the command range in the message map rely on it.
        m_hButtons[i] = CIconBtn::Create(m_hWnd, WS_CHILD | WS_VISIBLE, IDC_VIEWER_TOMARKIN + i);
        if (!m_hButtons[i])
            return FALSE;
        ::SetWindowTextA(m_hButtons[i], kButtonCells[i]);
    }
    // Layout moves every child, so it runs only once all of them exist.
    Layout();
    m_picture.fnSetFrame(0);
    // The subclass hook decides the final result: an answer of 0 makes the creation count as
    // failed.
    return fnOnCreated();
}

void CViewerPF::Layout() {
    CRect client;
    GetClientRect(&client);
    const int width = std::max(1, client.Width() - 2 * kMargin);
    // The picture takes the full width at 4:3. A client area 200 wide gives 200 - 14 = 186, and a
    // height of 186 * 3 / 4 = 139.
    CRect box(kMargin, 0, kMargin + width, width * 3 / 4);
    if (client.Height() - 55 < box.Height()) {
        // When the height is short, it sets the size instead. The 55 covers slider, gap and
        // buttons (18 + 14 + 22 = 54) and one pixel more. A client area of 200 x 155 leaves h =
        // 100 and w = 133, centred at 7 + 26 = 33.
        const int h = std::max(1, client.Height() - 55);
        const int w = h * 4 / 3;
        box = CRect(kMargin + (width - w) / 2, 0, kMargin + (width - w) / 2 + w, h);
    }
    m_picture.MoveWindow(&box, FALSE);
    const int sliderTop = box.bottom;
    ::MoveWindow(m_hSlider, kMargin, sliderTop, width, kSliderHeight, FALSE);
    const int buttonTop = sliderTop + kSliderHeight + kButtonGap;
    for (int i = 0; i < 4; ++i)
        ::MoveWindow(m_hButtons[i], m_nButtonsLeft + i * kButtonWidth, buttonTop, kButtonWidth, kButtonHeight,
                     FALSE);
}

HWND CViewerPF::fnButton(UINT nID) const {
    // Ids outside the button range answer null and never reach the array.
    return nID >= IDC_VIEWER_TOMARKIN && nID <= IDC_VIEWER_TOMARKOUT ? m_hButtons[nID - IDC_VIEWER_TOMARKIN]
                                                                     : nullptr;
}

void CViewerPF::OnDestroy() {
    // The subclass hook runs first, while the child windows still exist.
    fnOnDestroy();
    CWnd::OnDestroy();
}

void CViewerPF::ShowFrame(int nFrame) {
    m_picture.fnSetFrame(nFrame);
    if (CWnd* parent = GetParent()) {
        // The notice lives on the stack, which is enough because SendMessage returns only after
        // the parent has handled it. By then fnGetFrame already gives the new frame.
        VXVIEWERNOTIFY notice{};
        notice.hdr.hwndFrom = m_hWnd;
        notice.hdr.idFrom = IDC_VIEWER_NOTICE_ID;
        notice.hdr.code = VXVN_FRAMECHANGED;
        notice.nFrame = nFrame;
        parent->SendMessage(WM_NOTIFY, IDC_VIEWER_NOTICE_ID, reinterpret_cast<LPARAM>(&notice));
    }
}

void CViewerPF::OnHScroll(UINT nSBCode, UINT nPos, CScrollBar*) {
    const int pos = static_cast<int>(::SendMessageA(m_hSlider, TBM_GETPOS, 0, 0));
    int frame = pos;
    switch (nSBCode) {
    case SB_LINELEFT:
        // The step counts from the frame shown and not from pos, because the trackbar may have
        // moved its thumb before sending the message.
        frame = std::max(m_nFirst, fnGetFrame() - 1);
        ::SendMessageA(m_hSlider, TBM_SETPOS, TRUE, frame);
        break;
    case SB_LINERIGHT:
        frame = std::min(Last(), fnGetFrame() + 1);
        ::SendMessageA(m_hSlider, TBM_SETPOS, TRUE, frame);
        break;
    case SB_THUMBPOSITION:
        // The cast back to int turns a negative frame passed through OnShowFrame negative again,
        // so it is limited to m_nFirst and not to the last frame.
        frame = std::clamp(static_cast<int>(nPos), m_nFirst, Last());
        ::SendMessageA(m_hSlider, TBM_SETPOS, TRUE, frame);
        break;
    // The thumb is left alone while the user drags it; only the picture follows.
    case SB_THUMBTRACK:
        frame = std::clamp(static_cast<int>(nPos), m_nFirst, Last());
        break;
    case SB_TOP:
        frame = m_nFirst;
        ::SendMessageA(m_hSlider, TBM_SETPOS, TRUE, frame);
        break;
    case SB_BOTTOM:
        frame = Last();
        ::SendMessageA(m_hSlider, TBM_SETPOS, TRUE, frame);
        break;
    // This code only closes a scroll whose frame is already shown, so showing it again would
    // repaint and notify twice.
    case SB_ENDSCROLL:
        return;
    // Other codes, such as page steps, use the position the trackbar has already moved to.
    default:
        break;
    }
    ShowFrame(frame);
}

void CViewerPF::OnButton(UINT nID) {
    const int now = fnGetFrame();
    const int in = fnGetMarkIn(), out = fnGetMarkOut();
    int frame = now;
    switch (nID) {
    case IDC_VIEWER_TOMARKIN:
        // Goes to the nearest mark before the current frame, testing the later mark first, which
        // relies on in not lying after out. With first 0, in 10 and out 50: from 60 to 50, from 50
        // to 10, from 10 to 0.
        frame = out < now ? out : in < now ? in : m_nFirst;
        break;
    case IDC_VIEWER_PREV:
        frame = std::max(m_nFirst, now - 1);
        break;
    case IDC_VIEWER_NEXT:
        frame = std::min(Last(), now + 1);
        break;
    case IDC_VIEWER_TOMARKOUT:
        // The mirror case tests the mark-in first: with the same marks, from 5 to 10, from 10 to
        // 50, and from 50 to the last frame.
        frame = in > now ? in : out > now ? out : Last();
        break;
    default:
        return;
    }
    OnShowFrame(static_cast<WPARAM>(frame), 0);
}

LRESULT CViewerPF::OnGetFrameDib(WPARAM wParam, LPARAM lParam) {
    auto** out = reinterpret_cast<BITMAPINFOHEADER**>(lParam);
    return out ? fnGetFrameDib(static_cast<int>(wParam), out) : 0;
}

LRESULT CViewerPF::OnShowFrame(WPARAM wParam, LPARAM) {
    OnHScroll(SB_THUMBPOSITION, static_cast<UINT>(wParam), nullptr);
    return 1;
}

// ------------------------------------------------------------------ CViewer4b

IMPLEMENT_DYNAMIC(CViewer4b, CViewerPF)

BEGIN_MESSAGE_MAP(CViewer4b, CViewerPF)
ON_MESSAGE(VXVM_ENABLE, OnEnable)
END_MESSAGE_MAP()

LRESULT CViewer4b::OnEnable(WPARAM wParam, LPARAM lParam) {
    m_nState = static_cast<int>(lParam);
    // Dropping the bitmap makes the repaint requested below ask the viewer for the frame afresh;
    // Invalidate alone would draw the old one again.
    m_picture.fnSetDib(nullptr);
    ::EnableWindow(m_hSlider, wParam != 0);
    for (HWND button : m_hButtons)
        ::EnableWindow(button, wParam != 0);
    m_picture.Invalidate();
    return 1;
}

// ------------------------------------------------------------------ CDocFrameViewer

IMPLEMENT_DYNAMIC(CDocFrameViewer, CViewer4b)

BOOL CDocFrameViewer::fnCreate(CVxDoc* pDoc, CvxObjs* pObjs, const RECT& rect, CWnd* pParent, UINT nID) {
    // Document, objects and button position must be set before the base fnCreate, which lays out
    // the children and may already paint, and so ask for frame 0. Neither pointer is freed here,
    // so both objects must outlive their use by the viewer.
    m_pDoc = pDoc;
    m_pObjs = pObjs;
    // The row of buttons is centred under the picture.
    m_nButtonsLeft = std::max(0, static_cast<int>((rect.right - rect.left - kButtonRow) / 2));
    return CViewerPF::fnCreate(rect, pParent, nID, 0, pDoc ? pDoc->m_nFrameCount : 1);
}

int CDocFrameViewer::fnGetFrameDib(int nFrame, BITMAPINFOHEADER** ppDib) {
    // An answer of 0 makes the picture window show its "no image" text.
    if (!m_pDoc || !m_pObjs)
        return 0;
    return GetFrameDibThumb(*m_pObjs, m_pDoc, nFrame, m_pDoc->m_nFrameCount, ppDib, 0);
}
