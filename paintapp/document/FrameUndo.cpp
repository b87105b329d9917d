/*
 * Captures, reverses and discards changes to the document's frame table. Both procedures are
 * driven by an action code: recording replaces the span in the entry's data word with a record,
 * undo and redo work on that record, and discarding deletes it. Undo and redo share one branch,
 * since swapping base indexes or comparing frame counts shows by itself which way to go.
 */
#include "paintapp/document/FrameUndo.h"

#include <new>

#include "paintapp/document/FrbDoc.h"
#include "platform/mfc/CException.h"
#include "platform/suite/z32comm/ErrInfo.h"
#include "platform/suite/zfcundo/UndoBase.h"

namespace {
constexpr int kModule = 14404;

int OutOfMemory(int nPlace) {
    // The place number tells apart the allocations that can fail. The 0 returned is passed on as
    // the procedure's own failure.
    c32SetDLLErrInfo(nullptr, 1001, 2, kModule, 1, nPlace);
    return 0;
}

// Turns both kinds of allocation failure into null. An MFC exception caught by pointer has to be
// released with Delete.
template <class T> T* Make() {
    try {
        return new T;
    } catch (CMemoryException* x) {
        x->Delete();
    } catch (const std::bad_alloc&) {
    }
    return nullptr;
}
} // namespace

IMPLEMENT_DYNAMIC(CFrameUndoInfo, CObject)
IMPLEMENT_DYNAMIC(CBVIndexUndoInfo, CFrameUndoInfo)
IMPLEMENT_DYNAMIC(CFrmArrayUndoInfo, CFrameUndoInfo)

CFrmArrayUndoInfo::~CFrmArrayUndoInfo() {
    // Layers still held here are out of the table and belong to the record.
    for (CFrameLayer* layer : m_layers)
        delete layer;
}

int BVIndexUndoProc(int nAction, CFrbUndo* pEntry, CFrbDoc* pDoc, CView*) {
    switch (nAction) {
    case UNDO_ACTION_RECORD: {
        const auto* span = static_cast<const FrbFrameSpan*>(pEntry->m_pData);
        if (!span || span->nCount <= 0 || !pDoc)
            return 0;
        auto* rec = Make<CBVIndexUndoInfo>();
        if (!rec)
            return OutOfMemory(1);
        rec->m_nFirst = span->nStart;
        rec->m_nLast = span->nStart + span->nCount - 1;
        pDoc->BeginWaitCursor();
        try {
            // Frames without a layer keep FRB_NO_BASE, so the vector has one entry per frame and f
            // - m_nFirst is a valid index.
            rec->m_indexes.resize(size_t(span->nCount), FRB_NO_BASE);
        } catch (const std::bad_alloc&) {
            pDoc->EndWaitCursor();
            delete rec;
            return OutOfMemory(2);
        }
        for (int f = rec->m_nFirst; f <= rec->m_nLast; ++f)
            if (CFrameLayer* layer = pDoc->fnGetLayer(f))
                rec->m_indexes[size_t(f - rec->m_nFirst)] = layer->m_nBaseIndex;
        pDoc->EndWaitCursor();
        pEntry->m_pData = rec;
        return 1;
    }
    case UNDO_ACTION_UNDO:
    case UNDO_ACTION_REDO: {
        auto* rec = static_cast<CBVIndexUndoInfo*>(pEntry->m_pData);
        if (!rec || !pDoc)
            return 0;
        // Frames cropped away since are left out.
        for (int f = rec->m_nFirst; f <= rec->m_nLast; ++f) {
            CFrameLayer* layer = f >= pDoc->m_nFirst && f <= pDoc->m_nLast ? pDoc->fnGetLayer(f) : nullptr;
            // After the swap the record holds the values just replaced, which is what the opposite
            // step needs.
            if (layer)
                std::swap(layer->m_nBaseIndex, rec->m_indexes[size_t(f - rec->m_nFirst)]);
        }
        pDoc->fnFramesChanged(rec->m_nFirst, rec->fnCount(), 1);
        pDoc->UpdateAllViews(nullptr);
        return 1;
    }
    case UNDO_ACTION_DISCARD: {
        auto* obj = static_cast<CObject*>(pEntry->m_pData);
        if (obj && obj->IsKindOf(RUNTIME_CLASS(CBVIndexUndoInfo)))
            delete obj;
        pEntry->m_pData = nullptr;
        return 1;
    }
    default:
        return 0;
    }
}

int FrameArrayUndoProc(int nAction, CFrbUndo* pEntry, CFrbDoc* pDoc, CView*) {
    switch (nAction) {
    case UNDO_ACTION_RECORD: {
        // A record prepared beforehand is taken as it is, and the span is then not read.
        if (auto* ready = static_cast<CFrmArrayUndoInfo*>(FrbTakeUndoRecord(RUNTIME_CLASS(CFrmArrayUndoInfo)))) {
            pEntry->m_pData = ready;
            return 1;
        }
        const auto* span = static_cast<const FrbFrameSpan*>(pEntry->m_pData);
        if (!span || span->nCount <= 0)
            return 0;
        auto* rec = Make<CFrmArrayUndoInfo>();
        if (!rec)
            return OutOfMemory(3);
        rec->m_nFirst = span->nStart;
        rec->m_nLast = span->nStart + span->nCount - 1;
        try {
            rec->m_layers.reserve(size_t(span->nCount));
        } catch (const std::bad_alloc&) {
            delete rec;
            return OutOfMemory(4);
        }
        pEntry->m_pData = rec;
        return 1;
    }
    case UNDO_ACTION_UNDO:
    case UNDO_ACTION_REDO: {
        auto* rec = static_cast<CFrmArrayUndoInfo*>(pEntry->m_pData);
        if (!rec || !pDoc)
            return 0;
        // With c = 100, f = 10 and d = 110 the frames are in the table, so they are deleted and
        // their layers go to the record. The next step finds c = 110 and d = 100 and inserts them
        // again.
        const int c = rec->m_nFrameCount, d = pDoc->m_nLast - pDoc->m_nFirst + 1, f = rec->fnCount();
        int kind = 0;
        if (c == d - f) {
            if (!pDoc->fnDeleteFrames(rec->m_nFirst, f, &rec->m_layers))
                return 0;
            kind = 3;
        } else if (c == d + f && int(rec->m_layers.size()) >= f) {
            if (!pDoc->fnInsertFrames(rec->m_nFirst, f, &rec->m_layers))
                return 0;
            // The layers are back in the table. Left in the vector, they would be deleted along
            // with the record.
            rec->m_layers.clear();
            kind = 1;
        } else {
            // The counts fit neither direction, so the table is left as it is and the step still
            // counts as done.
            return 1;
        }
        pDoc->fnRangeChanged(kind, rec->m_nFirst, f);
        pDoc->UpdateAllViews(nullptr);
        // d is the count from before this step, which turns the next one the other way.
        rec->m_nFrameCount = d;
        return 1;
    }
    case UNDO_ACTION_DISCARD: {
        auto* obj = static_cast<CObject*>(pEntry->m_pData);
        if (obj && obj->IsKindOf(RUNTIME_CLASS(CFrmArrayUndoInfo)))
            delete obj;
        pEntry->m_pData = nullptr;
        return 1;
    }
    default:
        return 0;
    }
}
