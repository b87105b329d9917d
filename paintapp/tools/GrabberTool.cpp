/*
 * Shifts the picture of one frame or of all frames by mouse or arrow keys, keeping the shift as an
 * offset on each layer until it is committed to the pixels. A move passes through fnBeginCheck,
 * fnPrepareUndo and fnApply in that order; a drag shifts only the current frame until the button
 * is released, and then fnEndDrag records the step and moves the rest. The document's
 * m_nGrabPending links the parts: -1 for nothing pending, 0 for all frames, a frame number for
 * one, -2 after a single frame was committed. GrabberCommitMoves and the undo snapshot both use
 * FrbCommitLayerOffset to turn offsets into pixels.
 */
#include "paintapp/tools/GrabberTool.h"

#include <algorithm>
#include <cstdlib>
#include <new>
#include <string>

#include "paintapp/document/FrbCore.h"
#include "paintapp/document/FrbDoc.h"
#include "paintapp/document/FrbNotices.h"
#include "paintapp/document/FrbStrings.h"
#include "paintapp/document/FrbUndo.h"
#include "paintapp/document/MainFrm.h"
#include "paintapp/document/Settings.h"
#include "paintapp/tools/FrbView.h"
#include "platform/mfc/CCmdTarget.h"
#include "platform/suite/z32base/Buf32.h"
#include "platform/suite/z32comm/ErrInfo.h"
#include "platform/suite/zfccomm/Messages.h"
#include "platform/user/User.h"

// Whether the coming move gets an undo step. At 0 the history is cleared instead.
int g_bFrbGrabKeepUndo = 1;
// 1 while the frames question still has to be put. The answer sets it to 0, and a change of frame
// or view, a key move or a pending move of all frames sets it back.
int g_bFrbGrabAsk = 1;

namespace {

constexpr int kModuleTool = 14604;
constexpr int kModuleUndo = 14605;

RECT Inter(const RECT& a, const RECT& b) {
    RECT r{};
    ::IntersectRect(&r, &a, &b);
    return r;
}
RECT Moved(RECT r, int dx, int dy) {
    ::OffsetRect(&r, dx, dy);
    return r;
}

// Returns 0 so that a caller can record the error and leave in a single statement.
int Fail(int code, int module, int function, int place) {
    c32SetDLLErrInfo(nullptr, code, 2, module, function, place);
    return 0;
}

// Sets the mask pixels of r to 0.
void ZeroMask(CFrameLayer& L, const RECT& r, std::vector<BYTE>& zeros) {
    const int w = int(r.right - r.left), h = int(r.bottom - r.top);
    // Empty strips are common: a purely horizontal move leaves none at the top or bottom.
    if (w <= 0 || h <= 0)
        return;
    // The buffer is shared by the strips of one commit and grows only when a larger one comes.
    if (zeros.size() < size_t(w) * size_t(h))
        zeros.assign(size_t(w) * size_t(h), 0);
    std::fill(zeros.begin(), zeros.begin() + ptrdiff_t(w) * h, BYTE(0));
    buf32MergeMem(L.m_mask, int(r.left), int(r.top), zeros.data(), w, h);
}

bool HasOffset(const CFrameLayer* L) {
    return L && (L->m_nOffsetX || L->m_nOffsetY);
}

// The record of a grabber undo step: the layers before the move.
class CGrabberUndoInfo : public CFrbUndoRecord {
public:
    // The record owns whatever layers it holds at that time: the old ones, or after an undo the
    // ones taken out of the frames.
    ~CGrabberUndoInfo() override {
        for (CFrameLayer* L : m_layers)
            delete L;
    }
    // A null slot means the frame was not captured, and undo leaves that frame alone.
    std::vector<CFrameLayer*> m_layers; // slot = frame - m_nFirst
    int m_nFirst = 0;
    int m_nLast = -1;
};

// Copies the layers of first..last (only those with an offset when
// bOnlyMoved), committed.
CGrabberUndoInfo* Snapshot(CFrbDoc& doc, int first, int last, bool bOnlyMoved) {
    auto* info = FrbNewUndoObject<CGrabberUndoInfo>();
    if (!info)
        return nullptr;
    info->m_nFirst = first;
    // For frames 3 to 7 there are five slots, and frame 5 goes to slot 2.
    info->m_layers.assign(size_t(std::max(0, last - first + 1)), nullptr);
    std::vector<BYTE> scratch;
    for (int f = first; f <= last; ++f) {
        CFrameLayer* L = doc.fnGetLayer(f);
        if (!L || (bOnlyMoved && !HasOffset(L)))
            continue;
        CFrameLayer* copy = FrbNewUndoObject<CFrameLayer>();
        // The offset is worked into the copy only; the frame's own layer keeps it. The stored
        // layers therefore carry no open offset, which fits the marker being set to -1 when they
        // are put back.
        if (!copy || !doc.fnEnsureLoaded(L) || !copy->fnCopy(*L) ||
            (HasOffset(copy) && !FrbCommitLayerOffset(*copy, scratch))) {
            delete copy;
            Fail(1001, kModuleUndo, 2, 6);
            break;
        }
        // Committing the copy marks it as changed, so the original's bookkeeping is written
        // afterwards. The layer then returns to the frame with the state it had.
        copy->m_nStoredPos = L->m_nStoredPos;
        copy->m_nChangeFlags = L->m_nChangeFlags;
        copy->m_nChangeCount = L->m_nChangeCount;
        copy->m_nPendingLoad = L->m_nPendingLoad;
        copy->m_nFrameId = L->m_nFrameId;
        info->m_layers[size_t(f - first)] = copy;
        info->m_nLast = f;
    }
    // The layers in the range are marked as changed, including those that were not copied.
    for (int f = first; f <= last; ++f)
        if (CFrameLayer* L = doc.fnGetLayer(f))
            L->fnMarkChanged(FRB_CHANGED_ALL);
    return info;
}

// One procedure serves the whole life of a step: action 0 captures the layers, 1 and 2 exchange
// them with the frames, and 3 frees the record.
int GrabberUndoProc(int nAction, CFrbUndo* pEntry, CFrbDoc* pDoc, CView* pView) {
    switch (nAction) {
    case 0: {
        // Until the capture, m_pData holds a small number and not a pointer: 1 and 3 stand for all
        // frames, 0 and 2 for the entry's frame, and 2 and 3 take only layers with an offset.
        // fnPrepareUndo passes 0 or 1, fnReset 2 or 3.
        const auto data = reinterpret_cast<intptr_t>(pEntry->m_pData);
        const bool all = data == 1 || data == 3;
        const int first = all ? pDoc->m_nFirst : pEntry->m_nFrame, last = all ? pDoc->m_nLast : pEntry->m_nFrame;
        CGrabberUndoInfo* info = Snapshot(*pDoc, first, last, data >= 2);
        if (!info)
            return 0;
        pEntry->m_pData = info;
        // Tells action 3 that m_pData is now a real record. Without the flag it would try to
        // delete the number 1 as a pointer.
        pEntry->m_bCaptured = TRUE;
        return 1;
    }
    case 1:
    case 2: {
        auto* info = static_cast<CGrabberUndoInfo*>(pEntry->m_pData);
        for (size_t i = 0; info && i < info->m_layers.size(); ++i) {
            CFrameLayer* stored = info->m_layers[i];
            if (!stored)
                continue;
            const int f = info->m_nFirst + int(i);
            CFrameLayer* now = pDoc->fnGetLayer(f);
            // A frame that is gone or refuses the layer is passed over, and its stored layer stays
            // in the record.
            if (!now || !pDoc->fnSetFrameLayer(f, stored))
                continue;
            // The slot takes the layer that was in the frame, so the next call exchanges them
            // back.
            info->m_layers[i] = now;
            pDoc->fnUpdateFrameViews(nullptr, f, 0, nullptr);
            pDoc->fnFramesChanged(f, 1, 1 | 0x100);
        }
        pDoc->m_nGrabPending = -1;
        (void)pView;
        return 1;
    }
    case 3:
        if (pEntry->m_bCaptured)
            delete static_cast<CGrabberUndoInfo*>(pEntry->m_pData);
        pEntry->m_pData = nullptr;
        return 1;
    default:
        return 0;
    }
}

// The frames question: 1 with undo, 0 without, -1 cancelled.
int AskFrames(CFrbDoc& doc) {
    const FrbSettings& s = FrbSettingsValues();
    // With nFrameSkip at 50, a document of 40 frames is moved with undo and without a question,
    // while one of 50 frames asks.
    if (!s.bEnableSkip || doc.m_nLast - doc.m_nFirst + 1 < s.nFrameSkip)
        return 1;
    const int answer = zlShowMessageText(nullptr, MB_YESNOCANCEL | MB_ICONQUESTION, FrbString(28042).c_str());
    // The answers are turned round: Yes means go on without undo, so it gives 0.
    return answer == IDYES ? 0 : answer == IDNO ? 1 : -1;
}

} // namespace

// ---- committing -------------------------------------------------------------------

int FrbClampGrabDelta(int nOffset, int nDelta) {
    // Returns the part of the step that still fits within the limit. If the limit were 1000, an
    // offset of 990 and a step of 25 would give 10, and at 1000 the result would be 0.
    return std::clamp(nOffset + nDelta, -FRB_GRAB_LIMIT, FRB_GRAB_LIMIT) - nOffset;
}

// Shifts image and mask by the layer's offset, clears the mask where the picture moved away and
// takes the selection along. Returns 1 also when there was no offset; on 0 the offset is still in
// place.
int FrbCommitLayerOffset(CFrameLayer& L, std::vector<BYTE>& scratch) {
    const int dx = L.m_nOffsetX, dy = L.m_nOffsetY, w = L.m_nWidth, h = L.m_nHeight;
    if (!dx && !dy)
        return 1;
    if (!HBUF32(L.m_image) || !HBUF32(L.m_mask))
        return Fail(3200, kModuleTool, 2, 1);
    const RECT full{0, 0, w, h};
    // For a 100 by 80 layer moved by 30 and -10, the covered part is 30,0 to 100,70 and its source
    // is 0,10 to 70,80.
    const RECT covered = Inter(full, Moved(full, dx, dy));
    std::vector<BYTE> zeros;
    const int cw = int(covered.right - covered.left), ch = int(covered.bottom - covered.top);
    if (cw > 0 && ch > 0) {
        try {
            // Three bytes a pixel are enough for the image, and the mask then reuses the same
            // buffer.
            if (scratch.size() < size_t(w) * size_t(h) * 3)
                scratch.resize(size_t(w) * size_t(h) * 3);
        } catch (const std::bad_alloc&) {
            // Nothing has been written yet, so the layer is unchanged on this error.
            return Fail(1001, kModuleTool, 2, 3);
        }
        const RECT from = Moved(covered, -dx, -dy);
        // Source and target overlap for small moves, so the pixels go through the buffer instead
        // of straight across.
        buf32GetMem(L.m_image, int(from.left), int(from.top), cw, ch, scratch.data());
        buf32MergeMem(L.m_image, int(covered.left), int(covered.top), scratch.data(), cw, ch);
        buf32GetMem(L.m_mask, int(from.left), int(from.top), cw, ch, scratch.data());
        buf32MergeMem(L.m_mask, int(covered.left), int(covered.top), scratch.data(), cw, ch);
        // The strips the picture left.
        ZeroMask(L, RECT{0, 0, w, covered.top}, zeros);
        // In the 100 by 80 example only this strip, 0,70 to 100,80, and the left one, 0,0 to
        // 30,70, have any area. Only the mask is cleared; the image keeps its old pixels there.
        ZeroMask(L, RECT{0, covered.bottom, w, h}, zeros);
        ZeroMask(L, RECT{0, covered.top, covered.left, covered.bottom}, zeros);
        ZeroMask(L, RECT{covered.right, covered.top, w, covered.bottom}, zeros);
    } else {
        // The offset carried the picture completely off the layer, so the whole mask is cleared.
        ZeroMask(L, full, zeros);
    }
    if (L.m_pSel) {
        RECT r;
        L.m_pSel->fnGetRect(&r);
        // A floating selection has an image whose rectangle may differ from the outline, so both
        // count when deciding whether something is still visible.
        if (L.fnHasFloating()) {
            RECT f;
            L.m_pSel->fnGetImageRect(&f);
            ::UnionRect(&r, &r, &f);
        }
        const RECT moved = Inter(Moved(r, dx, dy), full);
        // A selection pushed wholly outside the layer is dropped; one that is still partly inside
        // moves along.
        if (::IsRectEmpty(&moved)) {
            delete L.m_pSel;
            L.m_pSel = nullptr;
        } else {
            L.fnMoveSelection(dx, dy, FALSE, FALSE);
        }
    }
    L.m_nOffsetX = L.m_nOffsetY = 0;
    L.fnMarkChanged(FRB_CHANGED_ALL);
    return 1;
}

// Frame 0 stands for all frames. Returns 1 when nothing is pending, so callers may call it without
// checking.
int GrabberCommitMoves(CFrbDoc* pDoc, int nFrame) {
    if (!pDoc || pDoc->m_nGrabPending == -1)
        return 1;
    CWaitCursor wait;
    std::vector<BYTE> scratch;
    const int first = nFrame ? nFrame : pDoc->m_nFirst, last = nFrame ? nFrame : pDoc->m_nLast;
    for (int f = first; f <= last; ++f) {
        CFrameLayer* L = pDoc->fnGetLayer(f);
        if (!HasOffset(L))
            continue;
        // Frames done before a failure have no offset left and the marker is unchanged, so a later
        // call skips them and carries on with the rest.
        if (!pDoc->fnEnsureLoaded(L) || !FrbCommitLayerOffset(*L, scratch))
            return 0;
    }
    // After a single frame the marker becomes -2 and not -1, because other frames may still have
    // offsets and a full commit must look at them.
    pDoc->m_nGrabPending = nFrame ? -2 : -1;
    if (GetCurrentTool() == 507 && pDoc == FrbActiveDoc())
        if (CMainFrame* main = FrbMainFrame())
            if (auto* g = dynamic_cast<CGrabberTool*>(main->m_wndOptTool.fnGetPanel(507)))
                g->fnRefreshText(FrbActiveView());
    return 1;
}

// ---- the panel ----------------------------------------------------------------------

BOOL CGrabberTool::fnMarkerMatches(CFrbView* pView) const {
    // Tells whether the next move continues the pending one and so needs no new undo step. With
    // frame 5 pending in single-frame mode, another move on frame 5 matches and one on frame 6
    // does not.
    const CFrbDoc* doc = pView->GetDocument();
    return m_bAllFrames ? doc->m_nGrabPending == 0 : doc->m_nGrabPending == pView->m_nCurFrame;
}

void CGrabberTool::fnRefreshText(CFrbView* pView, BOOL bDragging) {
    if (!m_hWnd)
        return;
    CFrbDoc* doc = pView ? pView->GetDocument() : nullptr;
    CFrameLayer* L = doc && pView->fnHasCurrentFrame() ? doc->fnGetLayer(pView->m_nCurFrame) : nullptr;
    int x = 0, y = 0;
    BOOL any = FALSE;
    if (L) {
        x = L->m_nOffsetX;
        y = L->m_nOffsetY;
        // A drag that starts a new move shows only its own distance: from 10 to 14 reads 4. One
        // that continues the pending move shows the total, 14.
        if (bDragging && !fnMarkerMatches(pView)) {
            x -= m_nStartX;
            y -= m_nStartY;
        }
        if (m_bAllFrames) {
            for (int f = doc->m_nFirst; f <= doc->m_nLast && !any; ++f)
                any = HasOffset(doc->fnGetLayer(f));
        } else {
            any = HasOffset(L);
        }
    }
    if (HWND b = ::GetDlgItem(m_hWnd, 952))
        ::EnableWindow(b, any && !bDragging ? TRUE : bDragging);
    ::SetDlgItemTextA(m_hWnd, 953, FrbFormat(28321, x, y).c_str());
}

// Returns 1 to go on, 0 to stop, and -1 when the user has just answered the question. A mouse drag
// is not started on -1, so the user presses again, while the arrow keys go on.
int CGrabberTool::fnBeginCheck(CFrbView* pView) {
    if (!zlCheckMinMemory(1, 0x80000))
        return 0;
    if (!FrbSettingsValues().bEnableUndo || !m_bAllFrames)
        return 1;
    CFrbDoc* doc = pView->GetDocument();
    // The question was settled when this pending move began. It is only armed again for the next
    // one.
    if (doc->m_nGrabPending == 0) {
        g_bFrbGrabAsk = 1;
        return 1;
    }
    if (!g_bFrbGrabAsk)
        return 1;
    g_bFrbGrabKeepUndo = 1;
    const int answer = AskFrames(*doc);
    if (answer < 0)
        return 0;
    // The answer is kept for the next press, which then gets 1 without being asked again.
    g_bFrbGrabKeepUndo = answer;
    g_bFrbGrabAsk = 0;
    return -1;
}

// Must run while the layers still have their offsets from before the move, since the undo step
// copies them as they are.
BOOL CGrabberTool::fnPrepareUndo(CFrbView* pView) {
    CFrbDoc* doc = pView->GetDocument();
    const int cur = pView->m_nCurFrame;
    if (doc->m_nGrabPending != -1 && doc->m_nGrabPending != -2) {
        // A change from one frame to all frames commits everything. Moving a different frame, or
        // going from all frames to one, commits what was pending. The marker then no longer
        // matches, so the new move gets its own undo step.
        if (m_bAllFrames && doc->m_nGrabPending != 0) {
            if (!GrabberCommitMoves(doc, 0))
                return FALSE;
        } else if (!m_bAllFrames && doc->m_nGrabPending != cur) {
            if (!GrabberCommitMoves(doc, doc->m_nGrabPending ? doc->m_nGrabPending : 0))
                return FALSE;
        }
    }
    if (FrbSettingsValues().bEnableUndo && !fnMarkerMatches(pView)) {
        if (g_bFrbGrabKeepUndo) {
            void* data = reinterpret_cast<void*>(intptr_t(m_bAllFrames ? 1 : 0));
            if (!doc->m_undo.fnAddUndo(0, m_bAllFrames ? 29012 : 29011, GrabberUndoProc, data, pView, TRUE))
                return FALSE;
        } else {
            // The user chose to go without undo, so the whole history goes, not just this step,
            // and the other windows are told.
            doc->m_undo.fnClear();
            if (CMainFrame* main = FrbMainFrame())
                main->fnBroadcast(WM_FRB_UNDO, 4, reinterpret_cast<LPARAM>(doc), FALSE);
        }
    }
    doc->fnFramesChanged(cur, 1, 0);
    return TRUE;
}

// nKind 0 moves the chosen frames, 1 sets their offsets to zero, 2 follows a drag, 3 moves all but
// the current frame, and 4 takes a cancelled drag back. Kinds 2 and 4 touch the current frame
// only.
void CGrabberTool::fnApply(CFrbView* pView, int dx, int dy, int nKind) {
    CFrbDoc* doc = pView->GetDocument();
    const int cur = pView->m_nCurFrame;
    const bool all = m_bAllFrames && nKind != 2 && nKind != 4;
    const int first = all ? doc->m_nFirst : cur, last = all ? doc->m_nLast : cur;
    for (int f = first; f <= last; ++f) {
        // The current frame was already moved by the drag and would otherwise go twice as far.
        if (nKind == 3 && f == cur)
            continue;
        CFrameLayer* L = doc->fnGetLayer(f);
        if (!L || (nKind == 1 && !HasOffset(L)) || !doc->fnEnsureLoaded(L))
            continue;
        auto area = [&] {
            RECT r{0, 0, L->m_nWidth, L->m_nHeight};
            if (L->m_pSel) {
                RECT s;
                L->m_pSel->fnGetRect(&s);
                ::UnionRect(&r, &r, &s);
            }
            return Moved(r, L->m_nOffsetX, L->m_nOffsetY);
        };
        RECT before = area();
        if (nKind == 1)
            L->m_nOffsetX = L->m_nOffsetY = 0;
        else {
            L->m_nOffsetX += dx;
            L->m_nOffsetY += dy;
        }
        RECT after = area(), both;
        ::UnionRect(&both, &before, &after);
        if (f == cur)
            pView->Invalidate(FALSE);
        doc->fnUpdateFrameViews(pView, f, 0, nullptr);
        doc->fnFramesChanged(f, 1, 1 | 0x100);
    }
    // During a drag the marker must keep its old value, because fnPrepareUndo compares it on
    // release to decide about the undo step.
    if (nKind != 2 && nKind != 4)
        doc->m_nGrabPending = m_bAllFrames ? 0 : cur;
}

int CGrabberTool::fnOnLButtonDown(CFrbView* pView, UINT, int x, int y) {
    CFrbDoc* doc = pView->GetDocument();
    if (!doc || !pView->fnHasCurrentFrame())
        return 0;
    c32ResetDLLErrInfo();
    const int check = fnBeginCheck(pView);
    // Both a refusal and a question just answered end this click. An error is shown only for a
    // refusal.
    if (check != 1) {
        int code = 0;
        if (check == 0 && c32GetDLLErrorInfo(nullptr, &code, nullptr, nullptr, nullptr, nullptr) && code != 5200)
            zlShowErrMessage(nullptr);
        return 0;
    }
    POINT p = pView->fnClientToImage(POINT{x, y});
    p.x = std::clamp(int(p.x), 0, doc->m_nWidth - 1);
    p.y = std::clamp(int(p.y), 0, doc->m_nHeight - 1);
    m_ptLast = p;
    CFrameLayer* L = doc->fnGetLayer(pView->m_nCurFrame);
    // Kept until the release, where the drag distance is the layer's offset less this start.
    m_nStartX = L ? L->m_nOffsetX : 0;
    m_nStartY = L ? L->m_nOffsetY : 0;
    // An offset left from a move of another kind is worked into this layer first, so the drag of
    // all frames starts from zero.
    if (m_bAllFrames && doc->m_nGrabPending != 0 && HasOffset(L)) {
        std::vector<BYTE> scratch;
        if (doc->fnEnsureLoaded(L) && FrbCommitLayerOffset(*L, scratch)) {
            m_nStartX = m_nStartY = 0;
            fnRefreshText(pView);
        }
    }
    m_bDragging = TRUE;
    // Nonzero makes the view capture the mouse for the drag.
    return 1;
}

void CGrabberTool::fnTrack(CFrbView* pView, int x, int y) {
    CFrbDoc* doc = pView->GetDocument();
    CFrameLayer* L = doc->fnGetLayer(pView->m_nCurFrame);
    if (!L)
        return;
    POINT p = pView->fnClientToImage(POINT{x, y});
    p.x = std::clamp(int(p.x), 0, doc->m_nWidth - 1);
    p.y = std::clamp(int(p.y), 0, doc->m_nHeight - 1);
    // The step is measured from the last point and cut at the limit.
    const int dx = FrbClampGrabDelta(L->m_nOffsetX, int(p.x - m_ptLast.x));
    const int dy = FrbClampGrabDelta(L->m_nOffsetY, int(p.y - m_ptLast.y));
    // The point advances even when the limit cut the step, so moving the mouse back takes effect
    // at once.
    m_ptLast = p;
    if (!dx && !dy)
        return;
    fnApply(pView, dx, dy, 2);
    fnRefreshText(pView, TRUE);
}

void CGrabberTool::fnOnMouseMove(CFrbView* pView, UINT nFlags, int x, int y, BOOL bCapture) {
    // Without a drag the base class handles the plain pointer move.
    if (!bCapture || !m_bDragging) {
        CTool::fnOnMouseMove(pView, nFlags, x, y, bCapture);
        return;
    }
    fnTrack(pView, x, y);
}

void CGrabberTool::fnEndDrag(CFrbView* pView, BOOL bCancel) {
    m_bDragging = FALSE;
    CFrbDoc* doc = pView->GetDocument();
    CFrameLayer* L = doc ? doc->fnGetLayer(pView->m_nCurFrame) : nullptr;
    if (!L)
        return;
    CWaitCursor wait;
    // The distance comes from the offsets and not from the mouse, so whatever the limit cut off is
    // already left out.
    const int dx = L->m_nOffsetX - m_nStartX, dy = L->m_nOffsetY - m_nStartY;
    if (bCancel) {
        fnApply(pView, -dx, -dy, 4);
    } else if (dx || dy) {
        // The start offsets are put back for the moment, so that the undo step captures the layer
        // as it was before the drag.
        L->m_nOffsetX = m_nStartX;
        L->m_nOffsetY = m_nStartY;
        if (fnPrepareUndo(pView)) {
            const bool committed = m_bAllFrames ? doc->m_nGrabPending != 0 : doc->m_nGrabPending != pView->m_nCurFrame;
            L = doc->fnGetLayer(pView->m_nCurFrame);
            // If the preparation worked the old offset into the pixels, only the distance remains.
            // With a start of 10 and a drag of 4 the offset becomes 4 in that case and 14
            // otherwise.
            if (committed && !HasOffset(L)) {
                L->m_nOffsetX = dx;
                L->m_nOffsetY = dy;
            } else {
                L->m_nOffsetX = m_nStartX + dx;
                L->m_nOffsetY = m_nStartY + dy;
            }
            // The other frames stood still during the drag and get the whole distance now in one
            // go.
            if (m_bAllFrames)
                fnApply(pView, dx, dy, 3);
            doc->m_nGrabPending = m_bAllFrames ? 0 : pView->m_nCurFrame;
            pView->Invalidate(FALSE);
            doc->fnFramesChanged(pView->m_nCurFrame, 1, 1);
        } else {
            // The dragged offset is restored first, so that taking it back through fnApply ends at
            // the start values and also redraws the views.
            L->m_nOffsetX = m_nStartX + dx;
            L->m_nOffsetY = m_nStartY + dy;
            fnApply(pView, -dx, -dy, 4);
            zlShowErrMessage(nullptr);
        }
    }
    m_nStartX = m_nStartY = 0;
    fnRefreshText(pView);
}

int CGrabberTool::fnOnLButtonUp(CFrbView* pView, UINT, int x, int y, BOOL bCapture) {
    if (!bCapture || !m_bDragging)
        return 0;
    // The release point may differ from the last move, so it is tracked before the drag is closed.
    fnTrack(pView, x, y);
    fnEndDrag(pView, FALSE);
    return 1;
}

void CGrabberTool::fnOnCancelMode(CFrbView* pView) {
    // A cancel without a drag leaves pending offsets alone.
    if (m_bDragging)
        fnEndDrag(pView, TRUE);
}

int CGrabberTool::fnOnSetCursor(CFrbView*, CWnd*, UINT nHitTest, UINT) {
    if (nHitTest != HTCLIENT)
        return 0;
    ::SetCursor(::LoadCursor(nullptr, IDC_SIZEALL));
    return 1;
}

int CGrabberTool::fnOnActivate(BOOL bOn, int nOther) {
    if (bOn)
        fnRefreshText(FrbActiveView());
    return CTool::fnOnActivate(bOn, nOther);
}

int CGrabberTool::fnOnKeyDown(CFrbView* pView, UINT nChar, UINT nRepCnt, UINT) {
    const bool capture = ::GetCapture() == pView->m_hWnd;
    if (nChar == VK_ESCAPE && capture) {
        // The view's OnCancelMode calls back into fnOnCancelMode and then releases the mouse.
        pView->SendMessage(WM_CANCELMODE);
        return 1;
    }
    // Returning 0 leaves Ctrl with an arrow to the view, which steps frames with it.
    if (capture || (::GetKeyState(VK_CONTROL) & 0x8000))
        return 0;
    // Key-downs gathered into one message count in full, so a repeat count of 3 moves 3 pixels.
    const int n = int(std::max(1u, nRepCnt));
    int dx = 0, dy = 0;
    switch (nChar) {
    case VK_LEFT:
        dx = -n;
        break;
    case VK_UP:
        dy = -n;
        break;
    case VK_RIGHT:
        dx = n;
        break;
    case VK_DOWN:
        dy = n;
        break;
    default:
        return 0;
    }
    CFrbDoc* doc = pView->GetDocument();
    CFrameLayer* L = doc && pView->fnHasCurrentFrame() ? doc->fnGetLayer(pView->m_nCurFrame) : nullptr;
    if (!L)
        return 0;
    dx = FrbClampGrabDelta(L->m_nOffsetX, dx);
    dy = FrbClampGrabDelta(L->m_nOffsetY, dy);
    // At the limit the key still counts as used; with 0 the view would move the mouse pointer
    // instead.
    if (!dx && !dy)
        return 1;
    if (!zlCheckMinMemory(1, 0x80000))
        return 0;
    const int check = fnBeginCheck(pView);
    // Only 0 stops here. After -1 the move goes on, since no mouse button is involved.
    if (check == 0)
        return 1;
    g_bFrbGrabAsk = 1;
    if (!fnPrepareUndo(pView)) {
        zlShowErrMessage(nullptr);
        return 1;
    }
    fnApply(pView, dx, dy, 0);
    fnRefreshText(pView);
    return 1;
}

int CGrabberTool::fnOnKeyUp(CFrbView* pView, UINT nChar, UINT, UINT) {
    if (::GetCapture() == pView->m_hWnd || (::GetKeyState(VK_CONTROL) & 0x8000))
        return 0;
    // Uses up the release of an arrow whose press moved the picture.
    return nChar == VK_LEFT || nChar == VK_RIGHT || nChar == VK_UP || nChar == VK_DOWN ? 1 : 0;
}

void CGrabberTool::fnReset() {
    c32ResetDLLErrInfo();
    CFrbView* view = FrbActiveView();
    CFrbDoc* doc = view ? view->GetDocument() : nullptr;
    if (!doc)
        return;
    // If the marker matches, the undo step of the pending move already holds the earlier layers,
    // so neither a question nor a new step is needed.
    if (FrbSettingsValues().bEnableUndo && !fnMarkerMatches(view)) {
        g_bFrbGrabKeepUndo = 1;
        if (m_bAllFrames) {
            const int answer = AskFrames(*doc);
            if (answer < 0)
                return;
            g_bFrbGrabKeepUndo = answer;
        }
        if (g_bFrbGrabKeepUndo) {
            // The values 2 and 3 make the snapshot copy only layers that have an offset, as the
            // others are not changed by a reset.
            void* data = reinterpret_cast<void*>(intptr_t(m_bAllFrames ? 3 : 2));
            if (!doc->m_undo.fnAddUndo(0, m_bAllFrames ? 29012 : 29011, GrabberUndoProc, data, view, TRUE)) {
                zlShowErrMessage(nullptr);
                return;
            }
        } else {
            doc->m_undo.fnClear();
            if (CMainFrame* main = FrbMainFrame())
                main->fnBroadcast(WM_FRB_UNDO, 4, reinterpret_cast<LPARAM>(doc), FALSE);
        }
        doc->fnFramesChanged(view->m_nCurFrame, 1, 0);
    }
    {
        CWaitCursor wait;
        fnApply(view, 0, 0, 1);
    }
    fnRefreshText(view);
}

LRESULT CGrabberTool::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_COMMAND:
        if (LOWORD(wParam) == 951) {
            m_bAllFrames = !m_bAllFrames;
            ::CheckDlgButton(m_hWnd, 951, m_bAllFrames ? BST_CHECKED : BST_UNCHECKED);
            fnRefreshText(FrbActiveView());
            return 0;
        }
        if (LOWORD(wParam) == 952) {
            fnReset();
            return 0;
        }
        break;
    case WM_FRB_DOCVIEW:
    case WM_FRB_FRAME:
        // The earlier answer applied to the frame or view that was left, so the question is due
        // again.
        g_bFrbGrabAsk = 1;
        if (GetCurrentTool() == 507)
            fnRefreshText(reinterpret_cast<CFrbView*>(lParam));
        break;
    case WM_FRB_UNDO:
        if ((wParam == 2 || wParam == 3) && GetCurrentTool() == 507) {
            // The layers were just exchanged, so a following move must not be taken as a
            // continuation of the old one.
            if (CFrbDoc* doc = FrbActiveDoc())
                doc->m_nGrabPending = -1;
            fnRefreshText(FrbActiveView());
        }
        break;
    default:
        break;
    }
    return CTool::WindowProc(message, wParam, lParam);
}
