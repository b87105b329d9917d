/*
 * Keeps the earlier pixels of a buffer cell by cell, so that a change to it can be undone. fnInit
 * takes over the buffer's geometry and makes one empty slot per cell, and fnSave then fills a slot
 * from the buffer's memory. Readers list the filled slots and lock one to reach its pixels. A null
 * slot means the cell has no saved pixels, and the object owns the tiles in the others.
 */
#include "platform/suite/zfcpntbs/CzPntImageTiles.h"

#include <cstring>
#include <new>

CzPntImageTiles::~CzPntImageTiles() {
    fnRelease();
}

int CzPntImageTiles::fnInit(HBUF32 hBuf) {
    fnRelease();
    tagBUF32INFO info{};
    if (!hBuf || !buf32GetInfo(hBuf, &info) || info.nMaxCellWidth <= 0 || info.nMaxCellHeight <= 0)
        return 0;
    m_nWidth = info.nWidth;
    m_nHeight = info.nHeight;
    m_nBytes = info.nBytesPerPixel;
    m_nCellW = info.nMaxCellWidth;
    m_nCellH = info.nMaxCellHeight;
    // Rounds up so that a partial cell at the edge counts: width 300 with cells of 128 gives (300
    // + 127) / 128 = 3 columns.
    m_nCols = (m_nWidth + m_nCellW - 1) / m_nCellW;
    m_nRows = (m_nHeight + m_nCellH - 1) / m_nCellH;
    try {
        m_tiles.assign(size_t(m_nCols) * size_t(m_nRows), nullptr);
    } catch (const std::bad_alloc&) {
        return 0;
    }
    return 1;
}

int CzPntImageTiles::fnTileGetRect(int nIndex, RECT* pRect) const {
    if (!pRect || nIndex < 0 || nIndex >= fnGetCellCount())
        return 0;
    int cx = nIndex % m_nCols, cy = nIndex / m_nCols;
    pRect->left = cx * m_nCellW;
    pRect->top = cy * m_nCellH;
    // Edge cells are cut at the buffer's border: at width 300, column 2 runs from 256 to 300, not
    // to 384.
    pRect->right = pRect->left + m_nCellW < m_nWidth ? pRect->left + m_nCellW : m_nWidth;
    pRect->bottom = pRect->top + m_nCellH < m_nHeight ? pRect->top + m_nCellH : m_nHeight;
    return 1;
}

BOOL CzPntImageTiles::fnIsSaved(int nIndex) const {
    return nIndex >= 0 && size_t(nIndex) < m_tiles.size() && m_tiles[nIndex] != nullptr;
}

int CzPntImageTiles::fnSave(int nIndex, const BYTE* pBufMem) {
    // The first copy wins; saving again after painting would replace the original pixels with
    // painted ones.
    if (fnIsSaved(nIndex))
        return 1;
    RECT r;
    if (!pBufMem || !fnTileGetRect(nIndex, &r))
        return 0;
    Tile* t = new (std::nothrow) Tile;
    if (!t)
        return 0;
    const size_t rowBytes = size_t(r.right - r.left) * size_t(m_nBytes);
    try {
        t->pixels.resize(rowBytes * size_t(r.bottom - r.top));
    } catch (const std::bad_alloc&) {
        delete t;
        return 0;
    }
    // Buffer rows lie a full image width apart without padding, while tile rows are only as long
    // as the cell is wide.
    const size_t stride = size_t(m_nWidth) * size_t(m_nBytes);
    for (int y = r.top; y < r.bottom; ++y)
        std::memcpy(t->pixels.data() + size_t(y - r.top) * rowBytes,
                    pBufMem + size_t(y) * stride + size_t(r.left) * size_t(m_nBytes), rowBytes);
    m_tiles[nIndex] = t;
    return 1;
}

int CzPntImageTiles::fnTileUsedList(int* pCount, int* pIndices) const {
    if (!pCount)
        return 0;
    int n = 0;
    for (size_t i = 0; i < m_tiles.size(); ++i)
        if (m_tiles[i]) {
            if (pIndices)
                pIndices[n] = int(i);
            ++n;
        }
    *pCount = n;
    return 1;
}

int CzPntImageTiles::fnTileLock(int nIndex, void** ppPixels, int nBits) {
    if (!ppPixels || !fnIsSaved(nIndex) || nBits != m_nBytes * 8)
        return 0;
    Tile* t = m_tiles[nIndex];
    ++t->nLocks;
    *ppPixels = t->pixels.data();
    return 1;
}

int CzPntImageTiles::fnTileUnlock(int nIndex) {
    if (!fnIsSaved(nIndex) || m_tiles[nIndex]->nLocks == 0)
        return 0;
    --m_tiles[nIndex]->nLocks;
    return 1;
}

int CzPntImageTiles::fnRelease() {
    // Slots are emptied but not removed, so cells can be saved again under the same geometry.
    for (Tile*& t : m_tiles) {
        delete t;
        t = nullptr;
    }
    return 1;
}
