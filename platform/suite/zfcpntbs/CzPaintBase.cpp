/*
 * Runs a brush stroke from press to release and turns the pointer's path into evenly spaced dabs.
 * The press checks and locks the buffers and sets up the undo tiles; fnTrack then places dabs
 * along each move, fnDab works out diameter and strength, and the virtual fnPaintDab changes the
 * pixels. Before any pixel is written, fnDabRect must clip the dab and save the touched cells.
 * fnEndStroke unlocks the buffers and hands over or deletes the tiles, so each stroke has to reach
 * it. The macro counters are static and count the dabs of all tools together.
 */
#include "platform/suite/zfcpntbs/CzPaintBase.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

#include "platform/suite/zfcpntbs/PntDab.h"

int CzPaintBase::s_nMacroStatus = 0;
int CzPaintBase::s_nMacroQueues = 0;
int64_t CzPaintBase::s_nMacroDabs = 0;

namespace {
// Rounds n / d to the nearest integer, halves away from zero (d > 0).
int64_t divRound(int64_t n, int64_t d) {
    // Integer division cuts towards zero, so negative values are rounded through their positive
    // twin: 384 / 256 gives 2 and -384 / 256 gives -2.
    return n >= 0 ? (n + d / 2) / d : -((-n + d / 2) / d);
}
int toPixel(int64_t f) {
    return int(divRound(f, 256));
}
} // namespace

CzPaintBase::CzPaintBase(int nToolId, const char* pszName, int nPage, int bAliased, int nStrokeMode)
    : m_nStrokeMode(nStrokeMode), m_nPage(nPage), m_bAliased(bAliased), m_nToolId(nToolId) {
    // A null name becomes an empty one, and a long one is cut to 63 characters.
    std::snprintf(m_szName, sizeof m_szName, "%s", pszName ? pszName : "");
    m_opt.nSize = PNTOPT_SIZE;
    m_opt.nVersion = PNTOPT_VERSION;
    m_opt.nToolId = nToolId;
    m_opt.nDiameter = 16;
    m_opt.nHardness = bAliased ? 100 : 50;
    m_opt.nOpacity = nPage == 0 ? 100 : 50;
    m_opt.nSpacing = 25;
    m_opt.nStrokeMode = uint8_t(nStrokeMode);
}

CzPaintBase::~CzPaintBase() {
    // A stroke still running is ended without undo. This unlocks its buffers and calls the
    // callback object, so both must outlive the tool in that case.
    fnFlush(0, 0);
    if (m_hShapeMask)
        buf32Free(m_hShapeMask);
}

// ---- options ----------------------------------------------------------------

int CzPaintBase::fnSetOptionsRecord(const PNTOPTIONS& opt) {
    // Works on a copy, so a refused record leaves the tool as it was. Size and version are stamped
    // in before the check, so callers need not fill them.
    PNTOPTIONS o = opt;
    o.nSize = PNTOPT_SIZE;
    o.nVersion = PNTOPT_VERSION;
    if (!PntOptionsValid(o) || o.nToolId != m_nToolId)
        return 0;
    m_opt = o;
    m_nStrokeMode = o.nStrokeMode;
    m_nErase = o.bErase;
    // The cached shape and strength table depend on the options. The value -2 matches no pressure,
    // so the next dab makes the table again.
    m_bShapeDirty = 1;
    m_bCursorValid = 0;
    m_nLutPressure = -2;
    m_bNewOptions = 1;
    fnOptionsChanged();
    return 1;
}

int CzPaintBase::fnLoadOptions(int* pScratch, const void* pBlock) {
    if (!pScratch)
        return 0;
    PNTOPTIONS o;
    if (!PntReadOptions(pBlock, *pScratch, &o) || !fnSetOptionsRecord(o))
        return 0;
    *pScratch = PNTOPT_SIZE;
    return 1;
}

int CzPaintBase::fnGetOptions(int* pSize, void* pBuffer) {
    if (!pSize)
        return 0;
    *pSize = PNTOPT_SIZE;
    if (pBuffer) {
        // Goes through fnGetOptionsRecord because stroke mode and erase are public fields that may
        // have changed since the options were set.
        PntWriteOptions(fnGetOptionsRecord(), static_cast<BYTE*>(pBuffer));
    }
    return 1;
}

int CzPaintBase::fnIsHideCursor(int* pFlag) {
    if (!pFlag)
        return 0;
    *pFlag = 0;
    return 1;
}

int CzPaintBase::fnSetPaintBaseColor(COLORREF cr) {
    // No cache needs a reset, since the colour is read afresh for each dab.
    m_opt.crColor = uint32_t(cr) & 0xFFFFFF;
    return 1;
}

int CzPaintBase::fnKeepOptions() {
    m_kept = fnGetOptionsRecord();
    m_bKept = 1;
    return 1;
}

int CzPaintBase::fnRecoverOptions() {
    // Restoring takes the normal setter, so the caches are renewed too. The kept record stays and
    // can be recovered again; 0 means none was kept.
    return m_bKept ? fnSetOptionsRecord(m_kept) : 0;
}

int CzPaintBase::fnSetMacroStatus(int nStatus, int nQueues) {
    if (nStatus < 0 || nStatus > 2)
        return 0;
    s_nMacroStatus = nStatus;
    // The count is held in dabs, so recording from 3 queues starts at 48. Replaying leaves the
    // counter alone; fnSetMacroMaxQueues puts it to zero.
    if (nStatus != 2)
        s_nMacroDabs = nStatus == 1 ? int64_t(std::max(nQueues, 0)) * 16 : 0;
    return 1;
}
int CzPaintBase::fnSetMacroMaxQueues(int nCount) {
    if (nCount < 0)
        return 0;
    s_nMacroQueues = nCount;
    s_nMacroDabs = 0;
    return 1;
}
int CzPaintBase::fnGetMacroQueues() {
    // A queue that has been begun counts as whole: 17 dabs are 2 queues. When not recording, the
    // replay limit is returned instead.
    return s_nMacroStatus == 1 ? int((s_nMacroDabs + 15) / 16) : s_nMacroQueues;
}

int CzPaintBase::fnDoToolActive(int bOn) {
    if (bOn)
        fnOptionsChanged();
    return 1;
}

int CzPaintBase::fnGetToolID(int* pId) const {
    if (!pId)
        return 0;
    *pId = m_nToolId;
    return 1;
}

int CzPaintBase::fnSetSrcImgCallBack(SourceProc pfnSource) {
    m_pfnSource = pfnSource;
    return 1;
}

int CzPaintBase::fnSetCursorValid(int bValid) {
    m_bCursorValid = bValid ? 1 : 0;
    return 1;
}

// ---- shape ---------------------------------------------------------------

const BYTE* CzPaintBase::fnShape(int d) {
    // Keeps one shape only. Pressure that changes the diameter makes it again, and the pointer
    // returned earlier may then no longer hold.
    if (m_bShapeDirty || d != m_nShapeD) {
        m_shape.resize(size_t(d) * size_t(d));
        PntMakeShape(d, m_opt.nHardness, m_bAliased, m_shape.data());
        m_nShapeD = d;
        m_bShapeDirty = 0;
    }
    return m_shape.data();
}

int CzPaintBase::fnPreCreateBrushMask(int bBuild, CzZPECallBack*) {
    if (!bBuild)
        return m_bShapeDirty || m_nShapeD != m_opt.nDiameter;
    fnShape(m_opt.nDiameter);
    return 1;
}

int CzPaintBase::fnGetCurrentShapeMask(SIZE* pSize, HBUF32* phMask) {
    if (!pSize || !phMask)
        return 0;
    const int d = m_opt.nDiameter;
    const BYTE* shape = fnShape(d);
    // The handle given out by the last call is freed here, so callers must not keep it past the
    // next call or free it themselves.
    if (m_hShapeMask) {
        buf32Free(m_hShapeMask);
        m_hShapeMask = nullptr;
    }
    if (!buf32Alloc(&m_hShapeMask, 8, d, d, 0, nullptr))
        return 0;
    buf32MergeMem(m_hShapeMask, 0, 0, shape, d, d);
    pSize->cx = d;
    pSize->cy = d;
    *phMask = m_hShapeMask;
    return 1;
}

// ---- stroke --------------------------------------------------------------

int CzPaintBase::fnDoLButtonDown(CzZPECallBack* pCb, void* pView, POINT pt, HBUF32 hImage, HBUF32 hMask,
                                 int nPressure, void*, int, void*) {
    // A press during a running stroke, such as after a lost release, first completes that stroke
    // with its undo.
    if (m_bStroke)
        fnFlush(1, 0);
    int w = 0, h = 0, bpp = 0, mw = 0, mh = 0, mbpp = 0;
    // The pixel loops index image and mask with one width and height, so both must have the same
    // size, with 3 bytes and 1 byte per pixel.
    if (!hImage || !hMask || !buf32GetWHU(hImage, &w, &h, &bpp) || bpp != 3 ||
        !buf32GetWHU(hMask, &mw, &mh, &mbpp) || mbpp != 1 || mw != w || mh != h)
        return 0;
    const int kind = pCb ? pCb->m_nKind : 0;
    if (kind < 0 || kind > 2 || (kind == 1 && !pCb->m_pnPos))
        return 0;
    // The callback's size is compared only when it gives one; both values 0 skip the check.
    if (pCb && (pCb->m_nWidth || pCb->m_nHeight) && (pCb->m_nWidth != w || pCb->m_nHeight != h))
        return 0;
    m_hSel = nullptr;
    m_pSelMem = nullptr;
    if (kind == 2) {
        const RECT& r = pCb->m_rcSel;
        int sw = 0, sh = 0, sb = 0;
        // fnSelWeight uses the rectangle's width as the mask's row length, so the two sizes must
        // match exactly.
        if (!pCb->m_phSelMask || !*pCb->m_phSelMask || !buf32GetWHU(*pCb->m_phSelMask, &sw, &sh, &sb) ||
            sb != 1 || sw != r.right - r.left || sh != r.bottom - r.top || sw <= 0 || sh <= 0)
            return 0;
        m_hSel = *pCb->m_phSelMask;
        m_rcSel = r;
    }
    void* pi = nullptr;
    void* pm = nullptr;
    void* ps = nullptr;
    if (!buf32Lock(hImage, BUF32_LOCK_READWRITE, &pi))
        return 0;
    // Each failed lock releases those taken before it, so a refused press leaves nothing locked.
    if (!buf32Lock(hMask, BUF32_LOCK_READWRITE, &pm)) {
        buf32Unlock(hImage);
        return 0;
    }
    if (m_hSel && !buf32Lock(m_hSel, BUF32_LOCK_READ, &ps)) {
        buf32Unlock(hMask);
        buf32Unlock(hImage);
        return 0;
    }
    m_hImage = hImage;
    m_hMask = hMask;
    m_pImage = static_cast<BYTE*>(pi);
    m_pMask = static_cast<BYTE*>(pm);
    m_pSelMem = static_cast<const BYTE*>(ps);
    m_nW = w;
    m_nH = h;
    m_nPosX = kind == 1 ? pCb->m_pnPos[0] : 0;
    m_nPosY = kind == 1 ? pCb->m_pnPos[1] : 0;
    m_pCb = pCb;
    m_pView = pView;
    m_bTilesFailed = false;
    // Failing to set up undo does not stop the stroke; it is painted, but no tiles are pushed at
    // its end.
    if (pCb && pCb->m_bUndo) {
        m_pImageTiles = new (std::nothrow) CzPntImageTiles;
        m_pMaskTiles = new (std::nothrow) CzPntImageTiles;
        if (!m_pImageTiles || !m_pMaskTiles || !m_pImageTiles->fnInit(hImage) || !m_pMaskTiles->fnInit(hMask))
            m_bTilesFailed = true;
    }
    m_bStroke = TRUE;
    m_nDabs = 0;
    // Rounds up to a whole queue, so the stroke begins a new one: 17 becomes 32, while 16 stays.
    if (s_nMacroStatus)
        s_nMacroDabs = (s_nMacroDabs + 15) / 16 * 16;
    m_rcCall = RECT{};
    // The stroke already counts as running here, so a refusal must go through fnEndStroke to
    // unlock the buffers and delete the tiles.
    if (!fnBeginStroke(pt.x - m_nPosX, pt.y - m_nPosY)) {
        fnEndStroke(false);
        return 0;
    }
    if (pCb)
        pCb->fnStrokeBegin(0, 0, 0, 0, pView);
    m_fx = int64_t(pt.x - m_nPosX) * 256;
    m_fy = int64_t(pt.y - m_nPosY) * 256;
    m_nResidual = 0;
    m_nLastPressure = nPressure;
    fnDab(m_fx, m_fy, nPressure);
    fnShow();
    return 1;
}

void CzPaintBase::fnTrack(POINT pt, int nPressure) {
    const int64_t ex = int64_t(pt.x - m_nPosX) * 256, ey = int64_t(pt.y - m_nPosY) * 256;
    const int64_t dx = ex - m_fx, dy = ey - m_fy;
    const int64_t len = PntIsqrt(uint64_t(dx * dx + dy * dy));
    // Without movement there is no dab, and the last pressure is left unchanged too. This also
    // keeps the divisions by len below valid.
    if (len == 0)
        return;
    // Diameter 16 at 25 per cent gives 1024, or 4 pixels. Diameter 2 would give 128 and is raised
    // to 256, one pixel.
    const int64_t step = std::max<int64_t>(256, int64_t(m_opt.nDiameter) * m_opt.nSpacing * 256 / 100);
    // With a step of 1024, a residual of 300 and a length of 2000, dabs fall at 724 and 1748,
    // leaving 252. If none fits, as with length 200, the residual grows to 500, because last
    // starts at minus the old residual.
    int64_t t = step - m_nResidual;
    int64_t last = -m_nResidual;
    for (; t <= len; t += step) {
        int p = nPressure;
        // Interpolates only when both ends have a pressure; otherwise the new value holds for the
        // whole segment.
        if (nPressure >= 0 && m_nLastPressure >= 0)
            p = int(m_nLastPressure + divRound(int64_t(nPressure - m_nLastPressure) * t, len));
        // Each position is worked out from the segment's start, so rounding errors do not add up
        // from dab to dab.
        fnDab(m_fx + divRound(dx * t, len), m_fy + divRound(dy * t, len), p);
        last = t;
    }
    m_nResidual = len - last;
    m_fx = ex;
    m_fy = ey;
    m_nLastPressure = nPressure;
}

int CzPaintBase::fnDoMouseMove(POINT pt, int nPressure) {
    if (!m_bStroke)
        return 0;
    fnTrack(pt, nPressure);
    fnShow();
    return 1;
}

int CzPaintBase::fnDoLButtonUp(POINT pt, int nPressure) {
    if (!m_bStroke)
        return 0;
    // The way to the release point is painted and shown before the stroke ends, as fnEndStroke
    // clears the buffer pointers.
    fnTrack(pt, nPressure);
    fnShow();
    fnEndStroke(true);
    return 1;
}

int CzPaintBase::fnFlush(int bComplete, int) {
    if (m_bStroke)
        fnEndStroke(bComplete != 0);
    return 1;
}

void CzPaintBase::fnShow() {
    // Reports one rectangle for all dabs of the call, and nothing when each was clipped away.
    if (m_pCb && m_rcCall.right > m_rcCall.left)
        m_pCb->fnUpdateRect(m_rcCall, m_pView, 1);
    m_rcCall = RECT{};
}

void CzPaintBase::fnEndStroke(bool bKeepUndo) {
    // The buffers are unlocked and the stroke marked as ended before the callback runs, so a
    // fnFlush from inside it finds nothing to end.
    if (m_pSelMem)
        buf32Unlock(m_hSel);
    buf32Unlock(m_hMask);
    buf32Unlock(m_hImage);
    m_pImage = m_pMask = nullptr;
    m_pSelMem = nullptr;
    m_hSel = nullptr;
    m_bStroke = FALSE;
    CzZPECallBack* cb = m_pCb;
    if (cb)
        cb->fnStrokeEnd(0, 0, 0, 0, m_pView);
    CzPntImageTiles* ti = m_pImageTiles;
    CzPntImageTiles* tm = m_pMaskTiles;
    m_pImageTiles = m_pMaskTiles = nullptr;
    int used = 0;
    if (ti && !m_bTilesFailed)
        ti->fnTileUsedList(&used, nullptr);
    // Undo is offered only for a completed stroke that used at least one tile and had no failed
    // save. A nonzero answer passes both tile sets to the program; otherwise they are deleted
    // below.
    if (cb && bKeepUndo && ti && tm && used > 0 && !m_bTilesFailed && cb->fnPushUndo(ti, tm, m_pView, 0)) {
        ti = tm = nullptr; // the program owns them now
    }
    delete ti;
    delete tm;
    if (cb)
        cb->fnStrokeDone(m_pView);
    m_pCb = nullptr;
    m_pView = nullptr;
}

void CzPaintBase::fnDab(int64_t fx, int64_t fy, int nPressure) {
    int d = m_opt.nDiameter;
    const bool pressed = nPressure >= 0;
    // At half of full pressure a diameter of 16 becomes 8. Pressure above full counts as full, and
    // the diameter does not fall below 1.
    if (pressed && m_opt.bPressureSize)
        d = std::max(1, int((int64_t(d) * std::min(nPressure, PNT_PRESSURE_FULL) + PNT_PRESSURE_FULL / 2) /
                            PNT_PRESSURE_FULL));
    const int p =
        pressed && m_opt.bPressureOpacity ? std::min(nPressure, PNT_PRESSURE_FULL) : PNT_PRESSURE_FULL;
    // The table is made again only when the pressure differs from the last dab's. With opacity 50
    // and full pressure, shape byte 255 maps to 128.
    if (p != m_nLutPressure) {
        for (int s = 0; s < 256; ++s) {
            const int a = (s * m_opt.nOpacity + 50) / 100;
            m_lut[s] = BYTE((a * p + PNT_PRESSURE_FULL / 2) / PNT_PRESSURE_FULL);
        }
        m_nLutPressure = p;
    }
    ++m_nDabs;
    // The counter also advances for dabs left out in replay. With a limit of 2 queues, dabs 0 to
    // 31 are painted and dab 32 onwards is skipped.
    if (s_nMacroStatus) {
        const int64_t at = s_nMacroDabs++;
        if (s_nMacroStatus == 2 && at >= int64_t(s_nMacroQueues) * 16)
            return;
    }
    fnPaintDab(toPixel(fx), toPixel(fy), d, fnShape(d), m_lut);
}

bool CzPaintBase::fnDabRect(int x, int y, int d, RECT* pOut) {
    // Right and bottom are exclusive. Around x = 10, diameter 5 covers 8 to 12 and diameter 4
    // covers 8 to 11, so an even dab reaches further left and up.
    RECT r{x - d / 2, y - d / 2, x - d / 2 + d, y - d / 2 + d};
    r.left = std::max<LONG>(r.left, 0);
    r.top = std::max<LONG>(r.top, 0);
    r.right = std::min<LONG>(r.right, m_nW);
    r.bottom = std::min<LONG>(r.bottom, m_nH);
    if (m_pSelMem) {
        r.left = std::max(r.left, m_rcSel.left);
        r.top = std::max(r.top, m_rcSel.top);
        r.right = std::min(r.right, m_rcSel.right);
        r.bottom = std::min(r.bottom, m_rcSel.bottom);
    }
    if (r.left >= r.right || r.top >= r.bottom)
        return false;
    // Must come before the caller writes pixels, as the cells are to hold the old content. The -1
    // keeps the exclusive edge from touching the next cell: with cells 64 wide, a right edge of 64
    // stays in cell 0.
    if (m_pImageTiles && !m_bTilesFailed) {
        const int cw = m_pImageTiles->fnGetCellWidth(), ch = m_pImageTiles->fnGetCellHeight();
        const int cols = m_pImageTiles->fnGetCols();
        for (int cy = r.top / ch; cy <= (r.bottom - 1) / ch; ++cy)
            for (int cx = r.left / cw; cx <= (r.right - 1) / cw; ++cx) {
                const int i = cy * cols + cx;
                if (!m_pImageTiles->fnSave(i, m_pImage) || !m_pMaskTiles->fnSave(i, m_pMask))
                    m_bTilesFailed = true;
            }
    }
    // Kept in frame coordinates, as fnShow passes the area on to the callback.
    const RECT placed{r.left + m_nPosX, r.top + m_nPosY, r.right + m_nPosX, r.bottom + m_nPosY};
    UnionRect(&m_rcCall, &m_rcCall, &placed);
    *pOut = r;
    return true;
}

int CzPaintBase::fnBeginStroke(int, int) {
    return 1;
}

void CzPaintBase::fnPaintDab(int x, int y, int d, const BYTE* shape, const BYTE* lut) {
    RECT r;
    if (!fnDabRect(x, y, d, &r))
        return;
    const int x0 = x - d / 2, y0 = y - d / 2;
    BYTE P[3];
    // The colour's lowest byte goes to the first byte of the pixel.
    P[0] = BYTE(m_opt.crColor);
    P[1] = BYTE(m_opt.crColor >> 8);
    P[2] = BYTE(m_opt.crColor >> 16);
    const bool erase = m_nErase != 0;
    for (int yy = r.top; yy < r.bottom; ++yy) {
        // Shifted by x0 so that the target column indexes the shape row directly.
        const BYTE* srow = shape + size_t(yy - y0) * size_t(d) - x0;
        BYTE* img = m_pImage + (size_t(yy) * size_t(m_nW)) * 3;
        BYTE* msk = m_pMask + size_t(yy) * size_t(m_nW);
        for (int xx = r.left; xx < r.right; ++xx) {
            const unsigned a = fnSelWeight(xx, yy, lut[srow[xx]]);
            if (!a)
                continue;
            // Erasing is given only the mask byte, so the image colours stay as they are.
            if (erase)
                PntErase(msk + xx, a);
            else
                PntOver(img + size_t(xx) * 3, msk + xx, P, a);
        }
    }
}

void CzPaintBase::fnFetchSource(const RECT& r, int nMargin, BYTE* pOut) {
    const int w = r.right - r.left + 2 * nMargin, h = r.bottom - r.top + 2 * nMargin;
    if (m_pfnSource) {
        RECT q{r.left - nMargin + m_nPosX, r.top - nMargin + m_nPosY, r.right + nMargin + m_nPosX,
               r.bottom + nMargin + m_nPosY};
        // A callback that returns 0 is not an error here; the painted image is used in its place.
        if (m_pfnSource(&q, pOut, nullptr, 3, nMargin))
            return;
    }
    for (int j = 0; j < h; ++j) {
        // Rows and columns outside the image take the nearest edge pixel, so the margin is filled
        // at the border too: row -1 reads row 0.
        const int sy = std::clamp<int>(r.top - nMargin + j, 0, m_nH - 1);
        for (int i = 0; i < w; ++i) {
            const int sx = std::clamp<int>(r.left - nMargin + i, 0, m_nW - 1);
            std::memcpy(pOut + (size_t(j) * size_t(w) + size_t(i)) * 3,
                        m_pImage + (size_t(sy) * size_t(m_nW) + size_t(sx)) * 3, 3);
        }
    }
}
