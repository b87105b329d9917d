#pragma once
// Gradient Transparency: the transparency at the start and the end of a
// two-colour gradient (0..100 per cent, kept as greys: 0 white, 100 black),
// its direction dragged as a line on a preview, a repeat number and the
// mirror switch.

#include "platform/suite/zfcbuf/CBuf.h"
#include "platform/suite/zfccolor/BufWnd.h"
#include "platform/suite/zfccomm/CzDialog.h"
#include "vector/render/CzGradFill.h"

// A transparency percentage as its grey, and back.
COLORREF VxGreyFromPercent(int nPercent);
int VxPercentFromGrey(COLORREF colour);

class CGradTranspDlg : public CzDialog {
public:
    explicit CGradTranspDlg(CWnd* pParent = nullptr);
    ~CGradTranspDlg() override;

    // Copies the gradient in (when given) and runs the dialog; its result.
    INT_PTR fnRun(const CzGradFill* pGrad);
    BOOL fnGetGrad(CzGradFill* pOut) const;

    // The dialog's state, for its host and tests.
    const RECT& fnGetPreviewRect() const { return m_rcPreview; }
    HBUF32 fnGetPreview() const { return m_preview; }
    HBUF32 fnGetSample() const { return m_stripWnd.fnGetBuf(); }
    int fnGetStart() const { return m_nStart; }
    int fnGetEnd() const { return m_nEnd; }

protected:
    BOOL OnInitDialog() override;
    void OnOK() override;
    void DrawPreview();
    void DrawSample();
    BOOL FillComplemented(CBuf buf) const;
    void Redraw();
    void StoreValue(int nWhich, int nValue, BOOL bFromSlider);
    void XorMarks();
    void EndDrag(BOOL bApply);

    afx_msg void OnShowWindow(BOOL bShow, UINT nStatus);
    afx_msg void OnPaint();
    afx_msg void OnHScroll(UINT nSBCode, UINT nPos, CScrollBar* pScrollBar);
    afx_msg void OnStartChange();
    afx_msg void OnEndChange();
    afx_msg void OnRepeatChange();
    afx_msg void OnSwitch();
    afx_msg void OnLButtonDown(UINT nFlags, CPoint point);
    afx_msg void OnMouseMove(UINT nFlags, CPoint point);
    afx_msg void OnLButtonUp(UINT nFlags, CPoint point);
    afx_msg void OnCancelMode();
    DECLARE_MESSAGE_MAP()

protected:
    BOOL m_initialising = FALSE;
    CzGradFill m_grad;
    RECT m_rcPreview{0, 0, 0, 0};
    CBufWnd m_stripWnd;
    CBuf m_preview;
    int m_nStart = 0;
    int m_nEnd = 100;
    BOOL m_bDragging = FALSE;
    BOOL m_bMoved = FALSE;
    POINT m_ptDragStart{0, 0};
    POINT m_ptDragNow{0, 0};
    BOOL m_bShown = FALSE;
};
