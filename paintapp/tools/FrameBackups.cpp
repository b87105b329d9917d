/*
 * Keeps copies of frame pixels for undo and redo. fnSave duplicates a frame's image and mask, and
 * FrbSwapBackups exchanges those copies with the live buffers, so after an undo the same record
 * holds what a redo needs. The record owns the buffers it holds at the time and frees them when it
 * is destroyed.
 */
#include "paintapp/tools/FrameBackups.h"

#include <utility>

#include "paintapp/document/FrbDoc.h"
#include "paintapp/tools/FrbView.h"
#include "platform/suite/z32comm/ErrInfo.h"

CFrameBackupRecord::~CFrameBackupRecord() {
    for (FrbSavedFrame& s : m_frames) {
        s.image.bufFree();
        s.mask.bufFree();
    }
}

BOOL CFrameBackupRecord::fnSave(CFrbDoc& doc, int nFrame) {
    CFrameLayer* layer = doc.fnGetLayer(nFrame);
    if (!layer || !doc.fnEnsureLoaded(layer)) {
        c32SetDLLErrInfo(nullptr, 3200, 2, 14614, 1, 9);
        return FALSE;
    }
    FrbSavedFrame s;
    s.nFrame = nFrame;
    s.bFloating = layer->fnHasFloating();
    const CBuf image = s.bFloating ? layer->m_pSel->m_floatImage : layer->m_image;
    CBuf mask = layer->m_mask;
    if (s.bFloating)
        mask = layer->m_pSel->m_info.hMask;
    const BOOL ok = image.bufDupBuf(s.image) && mask.bufDupBuf(s.mask);
    // Stored even when a copy failed, so that the destructor frees an image whose mask could not
    // be duplicated.
    m_frames.push_back(s);
    if (!ok)
        c32SetDLLErrInfo(nullptr, 1001, 2, 14614, 1, 7);
    return ok;
}

int FrbSwapBackups(CFrameBackupRecord& rec, CFrbUndo&, CFrbDoc& doc, CView* pView, int nAction) {
    for (FrbSavedFrame& s : rec.m_frames) {
        // Frames past m_nLastDone are left as they are; each entry is tested, so their order does
        // not matter.
        if (s.nFrame > rec.m_nLastDone)
            continue;
        CFrameLayer* layer = doc.fnGetLayer(s.nFrame);
        if (!layer || (s.bFloating && !layer->m_pSel)) {
            c32SetDLLErrInfo(nullptr, 3200, 2, 14614, 1, 9);
            return 0;
        }
        if (s.bFloating) {
            std::swap(s.image, layer->m_pSel->m_floatImage);
            // The selection keeps its mask as a bare handle, so it is exchanged by hand.
            HBUF32 mask = layer->m_pSel->m_info.hMask;
            layer->m_pSel->m_info.hMask = s.mask;
            s.mask = mask;
        } else {
            std::swap(s.image, layer->m_image);
            std::swap(s.mask, layer->m_mask);
        }
        doc.fnUpdateFrameViews(nullptr, s.nFrame, 0, nullptr);
        doc.fnFramesChanged(s.nFrame, 1, 0x101);
        layer->fnUnmarkChanged(nAction == UNDO_ACTION_UNDO ? -1 : 1);
    }
    // A null view or one of another class fails the cast and is skipped.
    if (auto* v = dynamic_cast<CFrbView*>(pView))
        v->Invalidate(FALSE);
    return 1;
}

int FrbFrameBackupUndoProc(int nAction, CFrbUndo* pEntry, CFrbDoc* pDoc, CView* pView) {
    return FrbRecordUndoProc<CFrameBackupRecord, FrbSwapBackups>(nAction, pEntry, pDoc, pView);
}
