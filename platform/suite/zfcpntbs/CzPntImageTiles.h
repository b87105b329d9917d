#pragma once
// The content a stroke overwrote, cell by cell: before a stroke first
// writes into a cell of its image (or mask) buffer, the whole cell is
// copied here. A tile holds the cell's pixels as packed rows of the cell's
// own width, exactly as buf32CellLock hands out the cell, so undo can
// exchange the two blocks in place.

#include <vector>

#include "platform/base/Export.h"
#include "platform/base/Geometry.h"
#include "platform/base/Types.h"
#include "platform/suite/z32base/Buf32.h"

class KN_EXPORT CzPntImageTiles {
public:
    CzPntImageTiles() = default;
    virtual ~CzPntImageTiles();
    CzPntImageTiles(const CzPntImageTiles&) = delete;
    CzPntImageTiles& operator=(const CzPntImageTiles&) = delete;

    // The used cell indices in ascending order. With null pIndices only the
    // count; else pIndices receives *pCount entries (the caller's array
    // holds at least that many). 0 without pCount.
    int fnTileUsedList(int* pCount, int* pIndices) const;
    // The saved pixels of a used cell; nBits must be the buffer's depth.
    // 0 for a cell that is not used or a wrong depth.
    int fnTileLock(int nIndex, void** ppPixels, int nBits);
    int fnTileUnlock(int nIndex);
    // The cell's rectangle in buffer coordinates.
    int fnTileGetRect(int nIndex, RECT* pRect) const;
    // Frees every saved cell.
    int fnRelease();

    // ---- engine side
    // Sets up for a buffer: cell geometry and depth. 0 for a bad buffer.
    int fnInit(HBUF32 hBuf);
    // Saves cell nIndex from the locked buffer memory when not yet saved.
    // 0 without memory.
    int fnSave(int nIndex, const BYTE* pBufMem);
    BOOL fnIsSaved(int nIndex) const;
    int fnGetCellCount() const { return m_nCols * m_nRows; }
    int fnGetCellWidth() const { return m_nCellW; }
    int fnGetCellHeight() const { return m_nCellH; }
    int fnGetCols() const { return m_nCols; }

private:
    struct Tile {
        std::vector<BYTE> pixels;
        int nLocks = 0;
    };
    int m_nWidth = 0, m_nHeight = 0, m_nBytes = 0;
    int m_nCellW = 0, m_nCellH = 0, m_nCols = 0, m_nRows = 0;
    std::vector<Tile*> m_tiles; // by cell index, null when unused
};
