/*
 * Draws the current frame of a document in a scroll view and records which view and document are
 * current for the whole program. Activating a view makes it current; destroying it, or the last
 * view going, clears both records. Update hints come in through OnUpdate, which adjusts the scroll
 * area to a new frame size and invalidates the window. OnDraw then fetches the frame image from
 * the document and converts it to a bitmap for the screen.
 */
#include "vectorapp/document/VxView.h"

#include <algorithm>
#include <vector>

#include "platform/gdi/Dib.h"
#include "platform/user/User.h"
#include "platform/mfc/CDC.h"
#include "platform/mfc/CFrameWnd.h"
#include "vectorapp/document/ViewUpdateHint.h"
#include "vectorapp/document/VxDoc.h"

namespace {
CVxView* g_currentView = nullptr;
CVxDoc* g_currentDoc = nullptr;
// Counts the living view objects, so that the destructor can tell when the last one goes.
int g_views = 0;
} // namespace

CVxView* VxCurrentView() {
    return g_currentView;
}

CVxDoc* VxCurrentDoc() {
    return g_currentDoc;
}

void VxSetCurrentView(CVxView* pView) {
    g_currentView = pView;
    // The document is taken from the view here, so the two records change together; null clears
    // both.
    g_currentDoc = pView ? pView->GetDocument() : nullptr;
}

IMPLEMENT_DYNCREATE(CVxView, CScrollView)

BEGIN_MESSAGE_MAP(CVxView, CScrollView)
ON_WM_DESTROY()
END_MESSAGE_MAP()

CVxView::CVxView() {
    ++g_views;
}

CVxView::~CVxView() {
    --g_views;
    if (g_currentView == this || g_views == 0)
        VxSetCurrentView(nullptr);
}

CVxDoc* CVxView::GetDocument() const {
    return static_cast<CVxDoc*>(m_pDocument);
}

void CVxView::OnInitialUpdate() {
    CVxDoc* doc = GetDocument();
    // The scroll sizes are set before the base class runs its first update; without a document 320
    // x 240 stands in.
    SetScrollSizes(MM_TEXT, doc ? doc->fnGetFrameSize() : CSize(320, 240));
    CScrollView::OnInitialUpdate();
    if (CFrameWnd* frame = GetParentFrame())
        frame->OnUpdateFrameTitle(TRUE);
}

void CVxView::OnUpdate(CView*, LPARAM lHint, CObject*) {
    switch (lHint) {
    case 0:
    case VUH_REDRAW:
    case VUH_SIZE_CHANGED:
    case VUH_UPDATE_DONE:
    case VUH_TIME_CHANGED:
        ++m_nRepaints;
        // The scroll area has to follow the new frame size before the repaint.
        if (lHint == VUH_SIZE_CHANGED && GetDocument())
            SetScrollSizes(MM_TEXT, GetDocument()->fnGetFrameSize());
        Invalidate(TRUE);
        if (lHint == VUH_TIME_CHANGED)
            if (CFrameWnd* frame = GetParentFrame())
                frame->OnUpdateFrameTitle(TRUE);
        break;
    default:
        break;
    }
}

void CVxView::OnActivateView(BOOL bActivate, CView* pActivateView, CView* pDeactiveView) {
    CScrollView::OnActivateView(bActivate, pActivateView, pDeactiveView);
    if (bActivate)
        VxSetCurrentView(this);
}

void CVxView::OnDestroy() {
    if (g_currentView == this)
        VxSetCurrentView(nullptr);
    CScrollView::OnDestroy();
}

void CVxView::OnDraw(CDC* pDC) {
    CVxDoc* doc = GetDocument();
    if (!doc)
        return;
    // When the document gives no image, nothing is drawn.
    CBuf image;
    if (!doc->fnGetFrameImage(image, static_cast<int>(doc->fnGetCurFrame()), doc->m_nFrameCount, 0))
        return;
    const CSize size = doc->fnGetFrameSize();
    const int w = size.cx, h = size.cy;
    std::vector<BYTE> rgb(static_cast<size_t>(w) * static_cast<size_t>(h) * 3);
    image.bufGetMem(0, 0, w, h, rgb.data());
    image.bufFree();
    // The frame centred in the client area when it is smaller, else at the top left.
    CRect client;
    GetClientRect(&client);
    const CPoint scroll = GetScrollPosition();
    // A client 500 wide with a frame of 320 leaves 90 on the left; a client no wider than the
    // frame leaves 0.
    const int x = client.Width() > w ? (client.Width() - w) / 2 : 0;
    const int y = client.Height() > h ? (client.Height() - h) / 2 : 0;
    // Round the frame: the pasteboard's grey.
    CRect all(scroll.x, scroll.y, scroll.x + std::max(client.Width(), w), scroll.y + std::max(client.Height(), h));
    ::FillRect(pDC->GetSafeHdc(), &all, static_cast<HBRUSH>(::GetStockObject(LTGRAY_BRUSH)));
    // Bitmap rows are padded to a multiple of 4 bytes: 41 pixels take 123 bytes, so the stride is
    // 124.
    const size_t stride = (static_cast<size_t>(w) * 3 + 3) & ~static_cast<size_t>(3);
    std::vector<BYTE> dib(stride * static_cast<size_t>(h));
    for (int row = 0; row < h; ++row) {
        const BYTE* src = rgb.data() + static_cast<size_t>(row) * static_cast<size_t>(w) * 3;
        // The buffer's rows run from the top and the bitmap's from the bottom, as its positive
        // height says, so row 0 goes to row h - 1. Red and blue change places because a 24-bit
        // bitmap stores blue first.
        BYTE* dst = dib.data() + static_cast<size_t>(h - 1 - row) * stride;
        for (int col = 0; col < w; ++col) {
            dst[3 * col] = src[3 * col + 2];
            dst[3 * col + 1] = src[3 * col + 1];
            dst[3 * col + 2] = src[3 * col];
        }
    }
    BITMAPINFO bmi{};
    bmi.bmiHeader.biSize = sizeof bmi.bmiHeader;
    bmi.bmiHeader.biWidth = w;
    bmi.bmiHeader.biHeight = h;
    bmi.bmiHeader.biPlanes = 1;
    bmi.bmiHeader.biBitCount = 24;
    bmi.bmiHeader.biCompression = BI_RGB;
    ::SetDIBitsToDevice(pDC->GetSafeHdc(), x + scroll.x, y + scroll.y, static_cast<DWORD>(w),
                        static_cast<DWORD>(h), 0, 0, 0, static_cast<UINT>(h), dib.data(), &bmi, DIB_RGB_COLORS);
}
