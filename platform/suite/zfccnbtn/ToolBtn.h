#pragma once
// A tool button: an icon button that stands for a tool (its tool id) and
// shows cell (i, 0) of a strip of equal cells. It behaves as an automatic
// radio button of its group: a click checks it (a checked one stays
// checked) and tells the parent.

#include "platform/suite/zfccnbtn/IconBtn.h"

class KN_EXPORT CToolBtn {
public:
    CToolBtn() = default;
    CToolBtn(const CToolBtn&) = delete;
    CToolBtn& operator=(const CToolBtn&) = delete;

    // The button (child, visible) with the control id in the parent,
    // showing cell nCell of the strip bitmap; FALSE when it cannot be made.
    BOOL fnCreate(HWND hParent, UINT nCtrlId, int nToolId, int nCell, int nBitmap, SIZE cell);
    // Another strip (size or colour) for the same cell.
    void fnSetStrip(int nBitmap, SIZE cell);
    // The caption that names cell i of a strip: "bitmap,x,0,w,h;".
    static std::string fnCellCaption(int nBitmap, int nCell, SIZE cell);

    HWND m_hWnd = nullptr;
    int m_nToolId = 0;
    int m_nCell = 0;
};
