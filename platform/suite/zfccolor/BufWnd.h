#pragma once
// The suite's image window: a child window that shows one image buffer
// stretched over its client area. The window owns the buffer it is given.

#include "platform/mfc/CWnd.h"
#include "platform/suite/zfcbuf/CBuf.h"

class KN_EXPORT CBufWnd : public CWnd {
    DECLARE_DYNAMIC(CBufWnd)
public:
    CBufWnd();
    ~CBufWnd() override;

    // Takes over hBuf (null empties the window), frees the image held before
    // and redraws. TRUE.
    BOOL fnSetBuf(HBUF32 hBuf);
    HBUF32 fnGetBuf() const { return m_buf; }
    // Frees the image held; the window shows its background.
    void fnFreeBuf();

protected:
    afx_msg void OnPaint();
    afx_msg BOOL OnEraseBkgnd(CDC* pDC);
    DECLARE_MESSAGE_MAP()

protected:
    CBuf m_buf;
};
