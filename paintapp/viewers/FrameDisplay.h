#pragma once
// A control that shows one frame: a packed device-independent bitmap drawn
// fitted into its client area inside a sunken edge. Without a frame it
// asks its parent for one (message 1038); when none comes it says so.

#include "platform/gdi/DrawDib.h"
#include "platform/mfc/CWnd.h"

// Messages of the frame viewers and their parents.
enum : UINT {
    FRB_VM_SETFRAME = 1035, // wParam frame: move the viewer there
    FRB_VM_MARKIN = 1036,   // wParam frame
    FRB_VM_MARKOUT = 1037,  // wParam frame
    FRB_VM_GETDIB = 1038,   // wParam frame, lParam HGLOBAL*: the frame for a display
    FRB_VM_ENABLE = 1039,   // wParam enable, lParam source-enabled flag
    FRB_VM_PLAIN = 1040,    // wParam: show the layer over the base frame
};

class CFrameDisplay : public CWnd {
public:
    CFrameDisplay() = default;
    ~CFrameDisplay() override;

    // A visible child over the rectangle; nonzero when it and its DrawDib
    // handle were made.
    BOOL fnCreate(CWnd* pParent, UINT nId, int nLeft, int nTop, int nRight, int nBottom);
    // Takes the packed DIB (movable global memory; null for none); the one
    // held before is freed. The caller repaints.
    void fnSetDIB(HGLOBAL hDib);
    HGLOBAL fnGetDIB() const { return m_hDib; }

    // The frame the display asks its parent for when it has none.
    int m_nFrame = 0;

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    void fnPaint(HDC dc);

    HGLOBAL m_hDib = nullptr;
    HDRAWDIB m_hDrawDib = nullptr;
};

// The offset of a packed DIB's rows from its header: the header, then a
// colour table of biClrUsed entries (2^bits when 0) for 8 bits or fewer.
size_t FrbDibRowsOffset(const BITMAPINFOHEADER* pHeader);
