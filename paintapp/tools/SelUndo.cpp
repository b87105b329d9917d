/*
 * Undo and redo for selection commands by exchange: an entry's record holds the other state of a
 * frame's selection and, where needed, of its pixels. The procs capture the current state on
 * record, so that action has to run before the command changes the layer; undo and redo then share
 * one path that swaps record and layer, which leaves the record ready for the opposite direction.
 * Recording copies the selection pointer, not the selection, so layer and record share one object
 * until the command gives the layer another or the record drops its pointer. Discard releases what
 * the entry holds. The transparency proc needs no record object and keeps a bare number in the
 * entry's data pointer.
 */
#include "paintapp/tools/SelUndo.h"

#include "paintapp/tools/SelCommands.h"

#include <algorithm>
#include <new>
#include <utility>

#include "paintapp/document/FrbDoc.h"
#include "paintapp/document/FrbNotices.h"
#include "paintapp/tools/FrbView.h"
#include "platform/mfc/CException.h"
#include "platform/suite/z32comm/ErrInfo.h"
#include "platform/suite/zfcundo/UndoBase.h"

namespace {

constexpr int kModule = 14609;

// Returns 0 so that a caller can record the error and fail in one statement; the function and
// place numbers tell the failing allocations apart, as 6, 2 and 6, 3 do in the merge-all proc.
int OutOfMemory(int nFunction, int nPlace) {
    c32SetDLLErrInfo(nullptr, 1001, 2, kModule, nFunction, nPlace);
    return 0;
}

// Turns both forms of allocation failure into null: MFC throws a CMemoryException pointer, which
// has to be released with Delete, while the standard library throws std::bad_alloc.
template <class T> T* Make() {
    try {
        return new T;
    } catch (CMemoryException* x) {
        x->Delete();
    } catch (const std::bad_alloc&) {
    }
    return nullptr;
}

// A selection's paint rectangle; empty without a selection or mask.
RECT PaintRect(const CSelection* s) {
    if (!s || !s->m_info.hMask)
        return RECT{};
    RECT r;
    s->fnGetRect(&r);
    return FrbRectUnion(r, s->m_info.rcSecond);
}

// Cuts the rectangle to the layer and turns every result without area into the all-zero one. On a
// layer 100 wide, left -5 and right 120 become 0 and 100.
RECT Clip(RECT r, const CFrameLayer& layer) {
    r.left = std::max<LONG>(r.left, 0);
    r.top = std::max<LONG>(r.top, 0);
    r.right = std::min<LONG>(r.right, layer.m_nWidth);
    r.bottom = std::min<LONG>(r.bottom, layer.m_nHeight);
    return FrbRectEmpty(r) ? RECT{} : r;
}

// The buffer holds the rows without padding: 10 by 4 pixels take 120 bytes for the image at 3
// bytes a pixel and 40 for the mask at 1. False means no memory or a failed read.
bool Read(HBUF32 plane, const RECT& r, int bytes, std::vector<BYTE>& out) {
    const int w = r.right - r.left, h = r.bottom - r.top;
    try {
        out.assign(size_t(w) * size_t(h) * size_t(bytes), 0);
    } catch (const std::bad_alloc&) {
        return false;
    }
    return buf32GetMem(plane, r.left, r.top, w, h, out.data()) != 0;
}

// The frame's selection and the layer pixels the record's flags ask for,
// into the record.
int CaptureSelectionState(CSelChangeUndoInfo& rec, CFrameLayer& layer) {
    // Only the pointer is taken, so the selection now has two holders. The record's destructor
    // deletes it, so whoever gives the record up before the command has replaced the layer's
    // selection must clear this pointer first.
    rec.m_pSel = layer.m_pSel;
    if (!(rec.m_nFlags & (FRB_SELREC_IMAGE | FRB_SELREC_MASK)))
        return 1;
    RECT r{};
    if (layer.m_pSel) {
        r = Clip(PaintRect(layer.m_pSel), layer);
    } else {
        // Without a selection the bounds of the set mask pixels serve instead, so only the painted
        // part of the layer is saved.
        int x = 0, y = 0, w = 0, h = 0;
        if (layer.m_mask && sel32ShrinkMask(layer.m_mask, &x, &y, &w, &h, 0, 0) && w > 0)
            r = RECT{x, y, x + w, y + h};
    }
    if (FrbRectEmpty(r)) {
        // With nothing to save the pixel flags go, so a later exchange skips the planes and never
        // uses the unset rectangle. Other flags, such as FRB_SELREC_OBJECT, stay.
        rec.m_nFlags &= ~(FRB_SELREC_IMAGE | FRB_SELREC_MASK);
        return 1;
    }
    rec.m_rc = r;
    if (((rec.m_nFlags & FRB_SELREC_IMAGE) && !Read(layer.m_image, r, 3, rec.m_image)) ||
        ((rec.m_nFlags & FRB_SELREC_MASK) && !Read(layer.m_mask, r, 1, rec.m_mask))) {
        // The callers delete the record on failure; clearing the pointer keeps that from freeing
        // the selection the layer still uses.
        rec.m_pSel = nullptr;
        return OutOfMemory(1, 1);
    }
    return 1;
}

// Exchanges the saved pixels with the layer's; with bSkip the layer keeps
// its pixels (the record still takes them). The affected rectangle grows.
int SwapPixels(CSelectUndoInfo& rec, int nFlags, CFrameLayer& layer, BOOL bSkip, RECT& affected) {
    if (!(nFlags & (FRB_SELREC_IMAGE | FRB_SELREC_MASK)))
        return 1;
    const RECT& r = rec.m_rc;
    const int w = r.right - r.left, h = r.bottom - r.top;
    auto swap = [&](HBUF32 plane, int bytes, std::vector<BYTE>& saved) {
        std::vector<BYTE> now;
        // The present pixels have to be read before the merge below overwrites them. While
        // g_bFrbUndoRestoring is set they are not read, so the record ends up with an empty buffer
        // and cannot serve another exchange.
        if (!g_bFrbUndoRestoring && !Read(plane, r, bytes, now))
            return false;
        if (!bSkip && !buf32MergeMem(plane, r.left, r.top, saved.data(), w, h))
            return false;
        saved.swap(now);
        return true;
    };
    if ((nFlags & FRB_SELREC_IMAGE) && !swap(layer.m_image, 3, rec.m_image))
        return 0;
    if ((nFlags & FRB_SELREC_MASK) && !swap(layer.m_mask, 1, rec.m_mask))
        return 0;
    affected = FrbRectUnion(affected, r);
    return 1;
}

void SwapSelection(CSelChangeUndoInfo& rec, CFrameLayer& layer, RECT& affected) {
    // The union is taken before the swap and covers both selections, so the outgoing one is erased
    // and the incoming one drawn.
    affected = FrbRectUnion(affected, FrbRectUnion(PaintRect(layer.m_pSel), PaintRect(rec.m_pSel)));
    std::swap(layer.m_pSel, rec.m_pSel);
}

// Repaint after an exchange: the acting view at once, the document's other
// views, and the frame reported changed without the modified flag.
void Repaint(CView* pView, CFrbDoc& doc, int nFrame, const RECT& r, CFrameLayer& layer, int nAction,
             BOOL bOthers = TRUE) {
    // A null view or one of another class gives null here, and the immediate repaint is skipped.
    // The rectangle travels as a CObject pointer only to fit the update call; it is not an object.
    auto* view = dynamic_cast<CFrbView*>(pView);
    if (view && !FrbRectEmpty(r)) {
        view->fnSetUpdating(1);
        view->fnUpdate(nullptr, 1, reinterpret_cast<CObject*>(const_cast<RECT*>(&r)));
        view->fnSetUpdating(0);
    }
    if (bOthers) {
        doc.fnUpdateFrameViews(pView, nFrame, 1, reinterpret_cast<CObject*>(const_cast<RECT*>(&r)));
        doc.fnFramesChanged(nFrame, 1, 0x101);
    }
    // Undo passes -1 and redo 1, the counterpart of the fnMarkChanged call made when the entry was
    // recorded.
    layer.fnUnmarkChanged(nAction == UNDO_ACTION_UNDO ? -1 : 1);
}

CFrameLayer* LayerOf(CFrbUndo* pEntry, CFrbDoc* pDoc) {
    CFrameLayer* layer = nullptr;
    return pDoc && pDoc->fnGetFrameLayer(pEntry->m_nFrame, &layer) ? layer : nullptr;
}

// The class check also accepts derived records. The entry's pointer is cleared in either case, so
// a second discard does nothing.
int Free(CFrbUndo* pEntry, const CRuntimeClass* pClass) {
    auto* obj = static_cast<CObject*>(pEntry->m_pData);
    if (obj && obj->IsKindOf(pClass))
        delete obj;
    pEntry->m_pData = nullptr;
    return 1;
}

int ChangeProc(int nAction, CFrbUndo* pEntry, CFrbDoc* pDoc, CView* pView, bool bTransform) {
    // Discard comes before the layer lookup, so a record can be freed even when its frame or the
    // document is gone.
    if (nAction == UNDO_ACTION_DISCARD)
        return Free(pEntry, RUNTIME_CLASS(CSelChangeUndoInfo));
    if (nAction < 0 || nAction > UNDO_ACTION_DISCARD)
        return 1;
    CFrameLayer* layer = LayerOf(pEntry, pDoc);
    if (!layer)
        return 0;
    if (nAction == UNDO_ACTION_RECORD) {
        // A record already prepared elsewhere is adopted as it is: nothing is captured and the
        // layer is not marked here.
        if (auto* ready = static_cast<CSelChangeUndoInfo*>(FrbTakeUndoRecord(RUNTIME_CLASS(CSelChangeUndoInfo)))) {
            pEntry->m_pData = ready;
            return 1;
        }
        auto* rec = Make<CSelChangeUndoInfo>();
        if (!rec)
            return OutOfMemory(2, 1);
        const bool floating = layer->m_pSel && layer->m_pSel->m_bFloating;
        // A plain change saves image and mask only for a floating selection, and otherwise the
        // pointer alone. A transform saves just the mask, and only for a selection that is not
        // floating while the edit target is 1.
        if (!bTransform)
            rec->m_nFlags = floating ? FRB_SELREC_IMAGE | FRB_SELREC_MASK : 0;
        else
            rec->m_nFlags = GetEditTarget() == 1 && layer->m_pSel && !floating ? FRB_SELREC_MASK : 0;
        if (!CaptureSelectionState(*rec, *layer)) {
            delete rec;
            return 0;
        }
        // The flag that stands for changed layer pixels differs by kind: the mask for a transform,
        // the image for a plain change. It is tested after the capture, which may have dropped the
        // flags for an empty rectangle.
        const int big = bTransform ? FRB_SELREC_MASK : FRB_SELREC_IMAGE;
        layer->fnMarkChanged(rec->m_nFlags & big ? FRB_CHANGED_ALL : FRB_CHANGED_SELECTION);
        pEntry->m_pData = rec;
        return 1;
    }
    auto* rec = static_cast<CSelChangeUndoInfo*>(pEntry->m_pData);
    if (!rec)
        return 0;
    RECT affected{};
    // Pixels go first, so a failure here leaves both selection pointers where they were.
    if (!SwapPixels(*rec, rec->m_nFlags, *layer, FALSE, affected))
        return 0;
    SwapSelection(*rec, *layer, affected);
    Repaint(pView, *pDoc, pEntry->m_nFrame, affected, *layer, nAction);
    return 1;
}

} // namespace

// The base classes named here feed the IsKindOf test in Free. Clear and move records inherit the
// selection's ownership from CSelChangeUndoInfo; the merge-all record is no such record but owns a
// list of them.
IMPLEMENT_DYNAMIC(CSelectUndoInfo, CObject)
IMPLEMENT_DYNAMIC(CSelChangeUndoInfo, CSelectUndoInfo)
IMPLEMENT_DYNAMIC(CSelClearUndoInfo, CSelChangeUndoInfo)
IMPLEMENT_DYNAMIC(CSelMoveUndoInfo, CSelChangeUndoInfo)
IMPLEMENT_DYNAMIC(CSelMergeAllUndoInfo, CObject)

CSelChangeUndoInfo::~CSelChangeUndoInfo() {
    // The record frees whichever selection it holds at that moment: the old one after the command,
    // the new one after an undo.
    delete m_pSel;
}

CSelMergeAllUndoInfo::~CSelMergeAllUndoInfo() {
    for (CSelChangeUndoInfo* r : m_records)
        delete r;
    m_records.clear();
}

int FrbSelChangeUndoProc(int nAction, CFrbUndo* pEntry, CFrbDoc* pDoc, CView* pView) {
    return ChangeProc(nAction, pEntry, pDoc, pView, false);
}

int FrbSelTransformUndoProc(int nAction, CFrbUndo* pEntry, CFrbDoc* pDoc, CView* pView) {
    return ChangeProc(nAction, pEntry, pDoc, pView, true);
}

int FrbSelClearUndoProc(int nAction, CFrbUndo* pEntry, CFrbDoc* pDoc, CView* pView) {
    if (nAction == UNDO_ACTION_DISCARD)
        return Free(pEntry, RUNTIME_CLASS(CSelClearUndoInfo));
    if (nAction < 0 || nAction > UNDO_ACTION_DISCARD)
        return 1;
    CFrameLayer* layer = LayerOf(pEntry, pDoc);
    if (!layer)
        return 0;
    if (nAction == UNDO_ACTION_RECORD) {
        if (auto* ready = static_cast<CSelClearUndoInfo*>(FrbTakeUndoRecord(RUNTIME_CLASS(CSelClearUndoInfo)))) {
            pEntry->m_pData = ready;
            return 1;
        }
        auto* rec = Make<CSelClearUndoInfo>();
        if (!rec)
            return OutOfMemory(3, 1);
        const bool floating = layer->m_pSel && layer->m_pSel->m_bFloating;
        // A floating selection is cleared by handing the object to the record, with no pixels
        // saved. With a selection that is not floating the layer keeps it and only mask pixels are
        // saved; with none, the painted area's mask is saved.
        rec->m_bKeepSelection = layer->m_pSel && !floating;
        rec->m_nFlags = floating ? 0 : FRB_SELREC_MASK;
        if (!CaptureSelectionState(*rec, *layer)) {
            delete rec;
            return 0;
        }
        // The layer remains the sole owner of a kept selection, so discarding the record must not
        // delete it.
        if (rec->m_bKeepSelection)
            rec->m_pSel = nullptr;
        layer->fnMarkChanged(rec->m_nFlags & FRB_SELREC_MASK ? FRB_CHANGED_ALL : FRB_CHANGED_SELECTION);
        pEntry->m_pData = rec;
        return 1;
    }
    auto* rec = static_cast<CSelClearUndoInfo*>(pEntry->m_pData);
    if (!rec)
        return 0;
    RECT affected{};
    if (!SwapPixels(*rec, rec->m_nFlags, *layer, FALSE, affected))
        return 0;
    // For a kept selection the record's pointer is null, and a swap would take the selection away
    // from the layer.
    if (!rec->m_bKeepSelection)
        SwapSelection(*rec, *layer, affected);
    Repaint(pView, *pDoc, pEntry->m_nFrame, affected, *layer, nAction);
    return 1;
}

int FrbSelMoveUndoProc(int nAction, CFrbUndo* pEntry, CFrbDoc* pDoc, CView* pView) {
    if (nAction == UNDO_ACTION_DISCARD)
        return Free(pEntry, RUNTIME_CLASS(CSelMoveUndoInfo));
    if (nAction < 0 || nAction > UNDO_ACTION_DISCARD)
        return 1;
    CFrameLayer* layer = LayerOf(pEntry, pDoc);
    if (!layer)
        return 0;
    if (nAction == UNDO_ACTION_RECORD) {
        // On record the caller passes the outline flag in the data pointer itself, so it is read
        // before the pointer is replaced by the record.
        const int outline = int(reinterpret_cast<intptr_t>(pEntry->m_pData));
        if (auto* ready = static_cast<CSelMoveUndoInfo*>(FrbTakeUndoRecord(RUNTIME_CLASS(CSelMoveUndoInfo)))) {
            pEntry->m_pData = ready;
            return 1;
        }
        if (!layer->m_pSel)
            return 0;
        auto* rec = Make<CSelMoveUndoInfo>();
        if (!rec)
            return OutOfMemory(4, 1);
        rec->m_bOutline = outline;
        // An outline move or a floating selection needs only the old position. Otherwise the whole
        // selection object is recorded, with the mask too for edit target 1, and FRB_SELREC_OBJECT
        // tells the two kinds apart on undo and redo.
        if (outline || layer->m_pSel->m_bFloating) {
            rec->m_x = layer->m_pSel->m_info.x;
            rec->m_y = layer->m_pSel->m_info.y;
            layer->fnMarkChanged(FRB_CHANGED_SELMASK);
        } else {
            rec->m_nFlags = FRB_SELREC_OBJECT | (GetEditTarget() == 1 ? FRB_SELREC_MASK : 0);
            if (!CaptureSelectionState(*rec, *layer)) {
                delete rec;
                return 0;
            }
            layer->fnMarkChanged(rec->m_nFlags & FRB_SELREC_MASK ? FRB_CHANGED_ALL : FRB_CHANGED_SELECTION);
        }
        pEntry->m_pData = rec;
        return 1;
    }
    auto* rec = static_cast<CSelMoveUndoInfo*>(pEntry->m_pData);
    if (!rec)
        return 0;
    pDoc->m_bLastMove = 0;
    RECT affected{};
    if (rec->m_nFlags & FRB_SELREC_OBJECT) {
        if (!SwapPixels(*rec, rec->m_nFlags, *layer, FALSE, affected))
            return 0;
        SwapSelection(*rec, *layer, affected);
    } else {
        if (!layer->m_pSel)
            return 0;
        // The record takes over the current position while the layer goes to the saved one. With
        // 10 saved and 25 current, dx is -15: the record becomes 25 and the selection is moved by
        // -15, so the next call gets +15.
        const int dx = rec->m_x - layer->m_pSel->m_info.x, dy = rec->m_y - layer->m_pSel->m_info.y;
        rec->m_x -= dx;
        rec->m_y -= dy;
        affected = layer->fnMoveSelection(dx, dy, TRUE, TRUE);
    }
    // An outline move repaints the acting view only; other views are not updated and the frame is
    // not reported as changed.
    Repaint(pView, *pDoc, pEntry->m_nFrame, affected, *layer, nAction, !rec->m_bOutline);
    return 1;
}

int FrbSelTransparencyUndoProc(int nAction, CFrbUndo* pEntry, CFrbDoc* pDoc, CView* pView) {
    if (nAction == UNDO_ACTION_DISCARD) {
        // The data pointer carries the transparency value, not an address, so there is nothing to
        // free.
        pEntry->m_pData = nullptr;
        return 1;
    }
    if (nAction != UNDO_ACTION_UNDO && nAction != UNDO_ACTION_REDO)
        return 1;
    CFrameLayer* layer = LayerOf(pEntry, pDoc);
    if (!layer || !layer->m_pSel)
        return 0;
    // Value and layer trade places: with 20 in the entry and 50 on the selection, the selection
    // gets 20 and the entry keeps 50 for the way back.
    const int old = int(reinterpret_cast<intptr_t>(pEntry->m_pData));
    pEntry->m_pData = reinterpret_cast<void*>(intptr_t(layer->m_pSel->m_nFloatTransparency));
    layer->m_pSel->m_nFloatTransparency = old;
    RECT r = PaintRect(layer->m_pSel);
    pDoc->fnUpdateFrameViews(nullptr, pEntry->m_nFrame, 1, reinterpret_cast<CObject*>(&r));
    pDoc->fnFramesChanged(pEntry->m_nFrame, 1, 0x101);
    layer->fnUnmarkChanged(nAction == UNDO_ACTION_UNDO ? -1 : 1);
    (void)pView;
    return 1;
}

int FrbSelMergeAllUndoProc(int nAction, CFrbUndo* pEntry, CFrbDoc* pDoc, CView* pView) {
    if (nAction == UNDO_ACTION_DISCARD)
        return Free(pEntry, RUNTIME_CLASS(CSelMergeAllUndoInfo));
    // An unknown action counts as done and gives 1, while a known one without a document fails
    // with 0.
    if (nAction < 0 || nAction > UNDO_ACTION_DISCARD || !pDoc)
        return nAction < 0 || nAction > UNDO_ACTION_DISCARD;
    if (nAction == UNDO_ACTION_RECORD) {
        // The caller packs the frame range into the data pointer, first frame in the low 16 bits
        // and last in the high ones: 0x00090002 means frames 2 to 9.
        const auto packed = uint32_t(reinterpret_cast<uintptr_t>(pEntry->m_pData));
        if (auto* ready = static_cast<CSelMergeAllUndoInfo*>(FrbTakeUndoRecord(RUNTIME_CLASS(CSelMergeAllUndoInfo)))) {
            pEntry->m_pData = ready;
            return 1;
        }
        auto* rec = Make<CSelMergeAllUndoInfo>();
        if (!rec)
            return OutOfMemory(6, 1);
        rec->m_nFirst = int(packed & 0xFFFF);
        rec->m_nLast = int(packed >> 16);
        rec->m_nLastDone = rec->m_nLast;
        for (int f = rec->m_nFirst; f <= rec->m_nLast; ++f) {
            CFrameLayer* layer = nullptr;
            auto* one = Make<CSelChangeUndoInfo>();
            // The frame has to be loaded before its state is captured, since the capture may read
            // its image and mask.
            bool ok = one && pDoc->fnGetFrameLayer(f, &layer) && layer && pDoc->fnEnsureLoaded(layer);
            if (ok) {
                one->m_nFlags = layer->m_pSel && layer->m_pSel->m_bFloating ? FRB_SELREC_IMAGE | FRB_SELREC_MASK : 0;
                ok = CaptureSelectionState(*one, *layer) != 0;
            }
            if (!ok) {
                if (one)
                    one->m_pSel = nullptr;
                delete one;
                // Selections are still the frames' own: nothing is taken yet.
                for (CSelChangeUndoInfo* r : rec->m_records)
                    r->m_pSel = nullptr;
                delete rec;
                return one ? 0 : OutOfMemory(6, 2);
            }
            try {
                rec->m_records.push_back(one);
            } catch (const std::bad_alloc&) {
                one->m_pSel = nullptr;
                delete one;
                for (CSelChangeUndoInfo* r : rec->m_records)
                    r->m_pSel = nullptr;
                delete rec;
                return OutOfMemory(6, 3);
            }
        }
        // Frames are marked only once all of them are captured, so a failure halfway leaves no
        // frame marked. The records stand in frame order, one for each, which makes f - m_nFirst
        // the index.
        for (int f = rec->m_nFirst; f <= rec->m_nLast; ++f) {
            const CSelChangeUndoInfo& one = *rec->m_records[size_t(f - rec->m_nFirst)];
            pDoc->fnMarkFrameChanged(f, one.m_nFlags & FRB_SELREC_MASK ? FRB_CHANGED_ALL : FRB_CHANGED_SELECTION);
        }
        pEntry->m_pData = rec;
        return 1;
    }
    auto* rec = static_cast<CSelMergeAllUndoInfo*>(pEntry->m_pData);
    if (!rec)
        return 0;
    for (int f = rec->m_nFirst; f <= rec->m_nLast; ++f) {
        CFrameLayer* layer = nullptr;
        if (!pDoc->fnGetFrameLayer(f, &layer) || !layer)
            return 0;
        CSelChangeUndoInfo& one = *rec->m_records[size_t(f - rec->m_nFirst)];
        RECT affected{};
        // Frames after m_nLastDone keep their pixels, though their selections are still exchanged.
        // With frames 2 to 9 and m_nLastDone 5, frames 6 to 9 are skipped; as recorded,
        // m_nLastDone equals the last frame and none is.
        if (!SwapPixels(one, one.m_nFlags, *layer, f > rec->m_nLastDone, affected))
            return 0;
        SwapSelection(one, *layer, affected);
        pDoc->fnUpdateFrameViews(nullptr, f, 1, reinterpret_cast<CObject*>(&affected));
        pDoc->fnFramesChanged(f, 1, 0x101);
        layer->fnUnmarkChanged(nAction == UNDO_ACTION_UNDO ? -1 : 1);
    }
    (void)pView;
    return 1;
}

// Takes a recorded change back without going through undo: the layer regains the recorded
// selection, and deleting the record frees the one the layer held. The two must therefore be
// different objects by now. Saved pixels are dropped, not written back.
void FrbRestoreSelection(CFrbUndo* pEntry, CFrbDoc* pDoc) {
    auto* rec = static_cast<CSelChangeUndoInfo*>(pEntry->m_pData);
    CFrameLayer* layer = LayerOf(pEntry, pDoc);
    if (rec && layer)
        std::swap(layer->m_pSel, rec->m_pSel);
    delete rec;
    pEntry->m_pData = nullptr;
}
