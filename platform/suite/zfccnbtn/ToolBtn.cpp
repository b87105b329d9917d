/*
 * Builds the text that picks one cell of a strip and hands it to a radio-style icon button as its
 * window caption.
 */
#include "platform/suite/zfccnbtn/ToolBtn.h"

#include "platform/user/User.h"

std::string CToolBtn::fnCellCaption(int nBitmap, int nCell, SIZE cell) {
    // Cell 3 of strip 400 with 16 x 15 cells gives "400,48,0,16,15;".
    return std::to_string(nBitmap) + "," + std::to_string(nCell * cell.cx) + ",0," + std::to_string(cell.cx) + "," +
           std::to_string(cell.cy) + ";";
}

BOOL CToolBtn::fnCreate(HWND hParent, UINT nCtrlId, int nToolId, int nCell, int nBitmap, SIZE cell) {
    m_hWnd = CIconBtn::Create(hParent, WS_CHILD | WS_VISIBLE | ZIBS_RADIO, nCtrlId);
    if (!m_hWnd)
        return FALSE;
    m_nToolId = nToolId;
    m_nCell = nCell;
    // Needs m_hWnd and m_nCell set already.
    fnSetStrip(nBitmap, cell);
    return TRUE;
}

void CToolBtn::fnSetStrip(int nBitmap, SIZE cell) {
    if (m_hWnd)
        ::SetWindowTextA(m_hWnd, fnCellCaption(nBitmap, m_nCell, cell).c_str());
}
