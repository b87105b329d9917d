/*
 * Links the paint engine's strokes to the view, the document and the undo list. Begin and end of a
 * stroke switch the view's updating state, and the rectangles reported in between gather in
 * m_rcDirty until a call asks for them to be shown. fnPushUndo wraps the stroke's tiles in a
 * record, which FrbStrokeUndoProc gets back through the entry's m_pData. Undo and redo are the
 * same exchange of cells, so after each one the record holds the state the layer no longer shows.
 */
#include "paintapp/tools/MacroPlay.h"
#include "paintapp/tools/PaintMacro.h"
#include "paintapp/document/FrbPaintCallBack.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "paintapp/document/FrbDoc.h"
#include "paintapp/document/FrbNotices.h"
#include "paintapp/document/FrbStatus.h"
#include "paintapp/document/FrbUndo.h"
#include "paintapp/document/MainFrm.h"
#include "paintapp/tools/FrbView.h"
#include "platform/suite/z32comm/ErrInfo.h"
#include "platform/suite/zfcpntbs/CzPntImageTiles.h"

namespace {
constexpr int kModuleStroke = 14044;

// The pointer must have started out as a CFrbView*, since a cast from void* cannot check or adjust
// it.
CFrbView* ViewOf(void* p) {
    return static_cast<CFrbView*>(p);
}

// Exchanges the saved cells with the buffer's cells of the same index.
int SwapTiles(CzPntImageTiles* tiles, HBUF32 buf, const std::vector<int>& used, int bits,
              std::vector<BYTE>& scratch) {
    // A missing tile set or buffer counts as success, so a stroke that kept only image or only
    // mask tiles can pass through both exchanges.
    if (!tiles || !buf)
        return 1;
    for (int idx : used) {
        void* saved = nullptr;
        void* cell = nullptr;
        int cw = 0, ch = 0;
        if (!tiles->fnTileLock(idx, &saved, bits))
            return 0;
        if (!buf32CellLock(buf, idx, &cell, nullptr, nullptr, &cw, &ch)) {
            tiles->fnTileUnlock(idx);
            return 0;
        }
        // The size follows the buffer's cell: 64 by 64 pixels take 12288 bytes at 24 bits and 4096
        // at 8. The scratch only grows, so the mask pass can reuse what the image pass allocated.
        const size_t n = size_t(cw) * size_t(ch) * size_t(bits / 8);
        if (scratch.size() < n)
            scratch.resize(n);
        // Going through the scratch keeps both versions; copying straight over the cell would lose
        // the pixels that redo needs.
        std::memcpy(scratch.data(), cell, n);
        std::memcpy(cell, saved, n);
        std::memcpy(saved, scratch.data(), n);
        buf32CellUnlock(buf, idx);
        tiles->fnTileUnlock(idx);
    }
    return 1;
}
} // namespace

CFrbPaintCallBack& FrbPaintCallBack() {
    static CFrbPaintCallBack s_callBack;
    return s_callBack;
}

int CFrbPaintCallBack::fnStrokeBegin(int, int, int, int, void* pView) {
    if (pView)
        ViewOf(pView)->fnSetUpdating(1);
    m_rcDirty = RECT{};
    return 1;
}

int CFrbPaintCallBack::fnUpdateRect(RECT rc, void* pView, int bShow) {
    // UnionRect ignores an empty rectangle, so after a reset the area starts as rc itself and does
    // not stretch to the origin.
    UnionRect(&m_rcDirty, &m_rcDirty, &rc);
    if (bShow != 1 || !pView)
        return 1;
    CFrbView* view = ViewOf(pView);
    CFrbDoc* doc = view->GetDocument();
    // The gathered area is taken and cleared before the checks below, so the next update starts
    // afresh even if this one draws nothing.
    RECT r = m_rcDirty;
    m_rcDirty = RECT{};
    if (!doc)
        return 1;
    // Clipped to the document: with a width of 100, a span from -5 to 120 becomes 0 to 100. An
    // area wholly outside ends up empty or reversed and is dropped below.
    r.left = std::max<LONG>(r.left, 0);
    r.top = std::max<LONG>(r.top, 0);
    r.right = std::min<LONG>(r.right, doc->m_nWidth);
    r.bottom = std::min<LONG>(r.bottom, doc->m_nHeight);
    if (r.right <= r.left || r.bottom <= r.top)
        return 1;
    const POINT a = view->fnImageToClient(POINT{r.left, r.top});
    const POINT b = view->fnImageToClient(POINT{r.right, r.bottom});
    const int wide = view->m_zoom.nMode == 2 ? 1 : 0;
    RECT c{a.x, a.y, b.x + wide, b.y + wide};
    view->InvalidateRect(&c, FALSE);
    // Paints at once, without waiting for the message loop, so the stroke is seen while the engine
    // is still working.
    view->UpdateWindow();
    ++m_nShown;
    return 1;
}

int CFrbPaintCallBack::fnStrokeEnd(int, int, int, int, void* pView) {
    if (pView)
        ViewOf(pView)->fnSetUpdating(0);
    return 1;
}

int CFrbPaintCallBack::fnStrokeDone(void* pView) {
    CFrbView* view = ViewOf(pView);
    CFrbDoc* doc = view ? view->GetDocument() : nullptr;
    CFrameLayer* layer = doc ? doc->fnGetLayer(view->m_nCurFrame) : nullptr;
    if (!layer)
        return 0;
    // Passing the view as the sender leaves it out of the update; its own painting goes through
    // fnUpdateRect.
    doc->UpdateAllViews(view, 0, nullptr);
    if (g_bFrbMacroRecording)
        FrbPaintMacro().fnAttachMacroQueues();
    // Strokes made while a macro is recorded or played do not set the document's modified flag
    // here, though the layer is still marked as changed.
    if (!g_bFrbMacroRecording && !g_bFrbMacroPlaying)
        doc->SetModifiedFlag(TRUE);
    layer->fnMarkChanged(FRB_CHANGED_ALL);
    return 1;
}

int CFrbPaintCallBack::fnPushUndo(CzPntImageTiles* pImageTiles, CzPntImageTiles* pMaskTiles, void* pView,
                                  int) {
    CFrbView* view = ViewOf(pView);
    CFrbDoc* doc = view ? view->GetDocument() : nullptr;
    if (!doc)
        return 0;
    // The record takes over the tile pointers only if the entry is added; they are then freed by
    // the discard action. On a return of 0 they remain the engine's.
    auto* rec = new (std::nothrow) FRBSTROKEUNDO{pImageTiles, pMaskTiles, {0, 0}};
    if (!rec) {
        c32SetDLLErrInfo(nullptr, 1001, 2, kModuleStroke, 1, 1);
        return 0;
    }
    if (!doc->m_undo.fnAddUndo(0, m_nUndoName, FrbStrokeUndoProc, rec, view, TRUE)) {
        delete rec; // the engine frees the tiles
        return 0;
    }
    return 1;
}

void CFrbPaintCallBack::fnBeginProgress(const char* pszText, int nTotal, int) {
    if (CMainFrame* main = FrbMainFrame())
        main->m_wndStatus.fnBegin(pszText, nTotal);
    m_nProgress = 0;
}
void CFrbPaintCallBack::fnEndProgress() {
    if (CMainFrame* main = FrbMainFrame())
        main->m_wndStatus.fnEnd();
}
void CFrbPaintCallBack::fnClearMessage() {
    if (CMainFrame* main = FrbMainFrame())
        main->m_wndStatus.fnClearMessage();
}
int CFrbPaintCallBack::fnIsAbort() {
    // Each call counts as one step, and fnBeginProgress sets the count back to 0. Without a main
    // frame the answer is 0, so the operation runs on.
    ++m_nProgress;
    CMainFrame* main = FrbMainFrame();
    return main ? main->m_wndStatus.fnIsAbort(m_nProgress) : 0;
}

int FrbStrokeUndoProc(int nAction, CFrbUndo* pEntry, CFrbDoc* pDoc, CView* pView) {
    auto* rec = static_cast<FRBSTROKEUNDO*>(pEntry->m_pData);
    switch (nAction) {
    case UNDO_ACTION_RECORD:
        // The stroke became a step: the recorder counts it complete.
        if (g_bFrbMacroRecording)
            FrbPaintMacro().fnEndStroke();
        return 1;
    case UNDO_ACTION_UNDO:
    case UNDO_ACTION_REDO: {
        if (g_bFrbMacroRecording)
            nAction == UNDO_ACTION_UNDO ? FrbPaintMacro().fnUndoStroke() : FrbPaintMacro().fnRedoStroke();
        CFrameLayer* layer = pDoc ? pDoc->fnGetLayer(pEntry->m_nFrame) : nullptr;
        if (!rec || !layer)
            return 0;
        // While the selection floats, the cells are exchanged with its own image and mask instead
        // of the layer's.
        const bool floating = layer->fnHasFloating();
        HBUF32 image = floating ? HBUF32(layer->m_pSel->m_floatImage) : HBUF32(layer->m_image);
        HBUF32 mask = floating ? layer->m_pSel->m_info.hMask : HBUF32(layer->m_mask);
        // One list of cell indices drives both exchanges: the image's if there is one, otherwise
        // the mask's.
        CzPntImageTiles* list = rec->pImage ? rec->pImage : rec->pMask;
        if (!list)
            return 0;
        int n = 0;
        // The first call only asks for the count, and the second fills the list once it has been
        // sized.
        list->fnTileUsedList(&n, nullptr);
        std::vector<int> used;
        try {
            used.resize(size_t(n));
        } catch (const std::bad_alloc&) {
            c32SetDLLErrInfo(nullptr, 1001, 2, kModuleStroke, 1, 2);
            return 0;
        }
        list->fnTileUsedList(&n, used.data());
        std::vector<BYTE> scratch;
        if (!SwapTiles(rec->pImage, image, used, 24, scratch) ||
            !SwapTiles(rec->pMask, mask, used, 8, scratch))
            return 0;
        RECT area{};
        for (int idx : used) {
            RECT t;
            if (list->fnTileGetRect(idx, &t))
                UnionRect(&area, &area, &t);
        }
        // Tile rectangles are relative to the floating image. A tile from 0 to 64 with the float
        // at (10,20) covers 10 to 74 across and 20 to 84 down in the document.
        if (floating)
            OffsetRect(&area, layer->m_pSel->m_nFloatX, layer->m_pSel->m_nFloatY);
        FrbRepaintUndone(pView, pDoc, area);
        if (nAction == UNDO_ACTION_UNDO)
            layer->fnUnmarkChanged(-1);
        else
            layer->fnUnmarkChanged(1);
        return 1;
    }
    // The record owns the tiles, so they go with it. Clearing m_pData keeps the entry from
    // pointing at freed memory.
    case UNDO_ACTION_DISCARD:
        if (rec) {
            if (rec->pImage)
                rec->pImage->fnRelease();
            if (rec->pMask)
                rec->pMask->fnRelease();
            delete rec->pImage;
            delete rec->pMask;
            delete rec;
        }
        pEntry->m_pData = nullptr;
        return 1;
    default:
        return 1;
    }
}
