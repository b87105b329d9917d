/*
 * Keeps one image buffer for a window and paints it stretched over the client area. Replacing the
 * image and destroying the window both release the old buffer through fnFreeBuf.
 */
#include "platform/suite/zfccolor/BufWnd.h"

#include "platform/gdi/Gdi.h"
#include "platform/mfc/CDC.h"
#include "platform/suite/zfccomm/ShowImage.h"
#include "platform/user/User.h"

IMPLEMENT_DYNAMIC(CBufWnd, CWnd)

BEGIN_MESSAGE_MAP(CBufWnd, CWnd)
ON_WM_PAINT()
ON_WM_ERASEBKGND()
END_MESSAGE_MAP()

CBufWnd::CBufWnd() = default;

CBufWnd::~CBufWnd() {
    fnFreeBuf();
}

void CBufWnd::fnFreeBuf() {
    if (m_buf.m_hBuf)
        m_buf.bufFree();
}

BOOL CBufWnd::fnSetBuf(HBUF32 hBuf) {
    // Given the buffer it already holds, the window must not free it, or it would go on painting a
    // dead handle.
    if (hBuf != m_buf.m_hBuf) {
        fnFreeBuf();
        m_buf = hBuf;
    }
    if (m_hWnd)
        Invalidate(FALSE);
    return TRUE;
}

BOOL CBufWnd::OnEraseBkgnd(CDC* pDC) {
    // The image covers the whole client area; only an empty window is erased.
    if (m_buf.m_hBuf)
        return TRUE;
    return CWnd::OnEraseBkgnd(pDC);
}

void CBufWnd::OnPaint() {
    CPaintDC dc(this);
    CRect client;
    GetClientRect(&client);
    if (m_buf.m_hBuf && !client.IsRectEmpty())
        zlShowImageBuf(dc.GetSafeHdc(), m_buf.m_hBuf, &client, 0, 0, nullptr, 1, 1);
}
