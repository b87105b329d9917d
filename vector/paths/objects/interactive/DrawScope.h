#pragma once
// What the interactive drawing selects into a device context for the
// length of one drawing, restored in reverse order when the scope ends
// (also when a memory exception leaves it): a clip region, then a pen made
// from a LOGPEN with a raster operation and the transparent background
// mode, and, for shapes, the stock hollow brush.

#include "platform/mfc/CDC.h"

namespace pathtools {

// A clip region selected for the scope and removed at its end; an empty
// scope selects nothing.
class ClipScope {
public:
    ClipScope() = default;
    ClipScope(CDC* pDC, CRgn* pRgn) { Select(pDC, pRgn); }
    ClipScope(const ClipScope&) = delete;
    ClipScope& operator=(const ClipScope&) = delete;
    ~ClipScope() {
        if (m_pDC)
            m_pDC->SelectClipRgn(nullptr);
    }
    void Select(CDC* pDC, CRgn* pRgn) {
        m_pDC = pDC;
        pDC->SelectClipRgn(pRgn);
    }
    // Removes at the end whatever region was selected in pDC meanwhile.
    void Keep(CDC* pDC) { m_pDC = pDC; }
    // The rectangle as the clip region.
    void Select(CDC* pDC, const RECT& rc) {
        CRgn rgn;
        rgn.CreateRectRgnIndirect(&rc);
        Select(pDC, &rgn);
    }

private:
    CDC* m_pDC = nullptr;
};

class PenScope {
public:
    enum : int { KeepRop = -1 };
    // nRop2 KeepRop leaves the context's raster operation as it is.
    PenScope(CDC* pDC, const LOGPEN& logPen, int nRop2, bool bHollowBrush = false) : m_pDC(pDC) {
        LOGPEN pen = logPen;
        if (!m_pen.CreatePenIndirect(&pen))
            return;
        m_bOk = true;
        m_hOldPen = pDC->SelectObject(static_cast<HGDIOBJ>(m_pen.m_hObject));
        if (bHollowBrush)
            m_hOldBrush = pDC->SelectObject(::GetStockObject(NULL_BRUSH));
        if (nRop2 != KeepRop)
            m_nOldRop = pDC->SetROP2(nRop2);
        m_nOldBk = pDC->SetBkMode(TRANSPARENT);
    }
    PenScope(const PenScope&) = delete;
    PenScope& operator=(const PenScope&) = delete;
    ~PenScope() {
        if (!m_bOk)
            return;
        m_pDC->SetBkMode(m_nOldBk);
        if (m_nOldRop)
            m_pDC->SetROP2(m_nOldRop);
        if (m_hOldBrush)
            m_pDC->SelectObject(m_hOldBrush);
        m_pDC->SelectObject(m_hOldPen);
    }
    // False when the pen could not be made: nothing is selected.
    bool Ok() const { return m_bOk; }

private:
    CDC* m_pDC;
    CPen m_pen;
    bool m_bOk = false;
    HGDIOBJ m_hOldPen = nullptr;
    HGDIOBJ m_hOldBrush = nullptr;
    int m_nOldRop = 0;
    int m_nOldBk = 0;
};

// Whether the pen of a LOGPEN can be made at all.
inline bool CanMakePen(const LOGPEN& logPen) {
    LOGPEN pen = logPen;
    CPen probe;
    return probe.CreatePenIndirect(&pen) != FALSE;
}

} // namespace pathtools
