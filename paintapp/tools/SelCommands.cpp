/*
 * Carries out the selection commands of a frame view, from selecting and inverting to floating,
 * merging and pasting over many frames. FrbSelectionCommand picks the handler by id. Most
 * single-frame handlers go through SelectionChange: Begin opens an undo entry and takes the old
 * selection off the layer, the handler builds a new mask and marquee, and End or Fail closes the
 * entry. The commands over many frames share BeginManyFrames, StopStep and an undo record that
 * notes the last finished frame. With undo on, selections taken off a layer belong to the undo
 * record and must not be deleted here.
 */
#include "paintapp/tools/SelCommands.h"

#include <algorithm>
#include <new>
#include <vector>

#include "paintapp/document/FrbCore.h"
#include "paintapp/document/FrbDoc.h"
#include "paintapp/document/FrbNotices.h"
#include "paintapp/document/FrbStrings.h"
#include "paintapp/document/FrbUndoEntry.h"
#include "paintapp/document/MainFrm.h"
#include "paintapp/document/Settings.h"
#include "paintapp/tools/FrbView.h"
#include "paintapp/tools/SelUndo.h"
#include "platform/mfc/CException.h"
#include "platform/suite/z32comm/ErrInfo.h"
#include "platform/suite/z32sel/Z32Sel.h"
#include "platform/suite/zfccomm/Messages.h"

namespace {

constexpr int kModule = 14035;

// Returns 0 so that a failing function can record and return in one statement, as FALSE. nPlace
// tells the failing spots apart.
int Record(int nCode, int nPlace) {
    c32SetDLLErrInfo(nullptr, nCode, 2, kModule, 1, nPlace);
    return 0;
}

// The record is cleared after the message because the user has now been told; otherwise a later
// zlShowErrMessage could bring up the same failure again.
void Warn(UINT nId) {
    zlShowMessageText(nullptr, MB_OK | MB_ICONEXCLAMATION, FrbString(nId).c_str());
    c32ResetDLLErrInfo();
}

int CALLBACK StatusProgress(int nDone, int nTotal, void*) {
    // Turns the count into percent, to match the progress begun with 100: 300 of 1200 gives 25.
    // The 100LL keeps the product from overflowing an int. A total of 0 or less passes the count
    // on as it is. The result is 0 once the user aborts.
    return !FrbIsAbort(nTotal > 0 ? int(100LL * nDone / nTotal) : nDone);
}

BOOL MakeMarquee(CSelection& s) {
    // The marquee is drawn from the mask, so it has to be made again after a change of the mask.
    // The old one goes first, also when there is no mask and the result is FALSE.
    sel32FreeMarquee(&s.m_marquee);
    return s.m_info.hMask && sel32CreateMarquee(&s.m_info, &s.m_marquee, 1, 0);
}

// The record's mask copied into a new selection record (no floating image).
BOOL CopyRecord(CSelection& to, const CSelection& from) {
    // This copies the mask's handle along with the rest. It is cleared at once and replaced by a
    // duplicate, so the two records don't share one buffer. The target must be new, since a mask
    // it already held would be lost.
    to.m_info = from.m_info;
    to.m_info.hMask = nullptr;
    if (from.m_info.hMask && !buf32DupBuf(from.m_info.hMask, &to.m_info.hMask))
        return Record(1001, 16);
    return TRUE;
}

// The selection change of one command on the view's current frame.
class SelectionChange {
public:
    SelectionChange(CFrbView& v, UINT nCmd) : view(v), cmd(nCmd) {}
    // BeginSelectionChange: a floating selection is merged first; the frame
    // then has a new empty selection (none for 33118).
    BOOL Begin() {
        CFrbDoc* doc = view.GetDocument();
        layer = doc ? doc->fnGetLayer(view.m_nCurFrame) : nullptr;
        // The entry must be open before the layer is touched, as the steps below change both the
        // selection and, in a merge, the layer's picture.
        if (!layer || !doc->fnEnsureLoaded(layer) || !entry.fnBegin(&view, 0, FrbSelChangeUndoProc, nullptr))
            return FALSE;
        former = layer->m_pSel;
        // Taken before the merge, while the old selection still has its place; End repaints this
        // area.
        formerRect = FrbSelRect(former);
        if (layer->fnHasFloating()) {
            if (!layer->fnPasteSelection()) {
                entry.fnCancel();
                return FALSE;
            }
        }
        // Dropped without a delete: the undo record keeps the old selection, and handlers still
        // read its mask through former.
        layer->m_pSel = nullptr;
        if (cmd != 33118) {
            layer->m_pSel = FrbNewSelection(kModule, 14);
            if (!layer->m_pSel) {
                entry.fnCancel();
                return FALSE;
            }
        }
        return TRUE;
    }
    // Null after a Begin for 33118, which makes no new selection.
    CSelection* Current() const { return layer->m_pSel; }
    // Common end: the step kept, the former rectangle repainted, the frame
    // reported changed.
    BOOL End(UINT nName) {
        CFrbDoc* doc = view.GetDocument();
        entry.fnCommit(nName);
        FrbRepaintRect(view, formerRect);
        FrbRepaintRect(view, FrbSelRect(layer->m_pSel));
        doc->fnFramesChanged(view.m_nCurFrame, 1, 0);
        return TRUE;
    }
    // The selection goes: the frame has none.
    BOOL EndWithout(UINT nName) {
        // The step is still kept, so an undo brings the former selection back although the frame
        // now has none.
        delete layer->m_pSel;
        layer->m_pSel = nullptr;
        return End(nName);
    }
    BOOL Fail() {
        // The half-made selection belongs to the layer and to no record, so it is deleted before
        // the cancel brings the former one back. The error is shown here, which is why
        // FrbSelectionCommand ignores the results of the handlers that use Fail.
        delete layer->m_pSel;
        layer->m_pSel = nullptr;
        entry.fnCancel();
        zlShowErrMessage(nullptr);
        return FALSE;
    }

    CFrbView& view;
    UINT cmd;
    CFrameLayer* layer = nullptr;
    // Borrowed from the undo record, for reading while the command runs.
    CSelection* former = nullptr;
    RECT formerRect{};
    CFrbUndoEntry entry;
};

// 33111: the previously shown frame's floating selection (and the state of
// its transform mode) copied onto the current frame as one step; the
// current frame's own floating selection is merged into its layer first.
BOOL CopyPreviousSelection(CFrbView& v) {
    CFrbDoc* doc = v.GetDocument();
    const int prev = v.fnPreviousToCopy();
    CFrameLayer* from = prev ? doc->fnGetLayer(prev) : nullptr;
    // Having nothing to copy is no failure, so TRUE keeps FrbSelectionCommand from showing an
    // error.
    if (!from || !from->fnHasFloating())
        return TRUE;
    // Both copies are made before Begin. When memory runs out here the current frame is untouched
    // and there is no undo entry to cancel.
    CSelection* sel = FrbNewSelection(kModule, 6);
    if (!sel)
        return FALSE;
    if (!sel->fnCopy(*from->m_pSel)) {
        delete sel;
        return Record(1001, 6);
    }
    CPntLayer* pnt = nullptr;
    if (from->m_pPntLayer) {
        try {
            pnt = new CPntLayer;
        } catch (CMemoryException* x) {
            // MFC's new throws a pointer to the exception, and the catcher has to release it with
            // Delete. pnt stays null and is handled below like a failed copy.
            x->Delete();
        }
        if (!pnt || !pnt->fnCopy(*from->m_pPntLayer)) {
            delete pnt;
            delete sel;
            return Record(1001, 4);
        }
    }
    SelectionChange c(v, 33111);
    // Until Begin succeeds the copies belong to no layer, so they are freed here.
    if (!c.Begin()) {
        delete pnt;
        delete sel;
        return FALSE;
    }
    // Begin has put an empty selection on the frame; it makes way for the copy.
    delete c.layer->m_pSel;
    c.layer->m_pSel = sel;
    // Replaced also when pnt is null: the frame then ends without a transform state, like the
    // frame copied from.
    delete c.layer->m_pPntLayer;
    c.layer->m_pPntLayer = pnt;
    c.layer->fnMarkChanged(FRB_CHANGED_ALL);
    c.End(29061);
    doc->fnUpdateFrameViews(&v, v.m_nCurFrame, 0, nullptr);
    if (pnt) {
        v.Invalidate();
        if (CMainFrame* main = FrbMainFrame())
            main->fnBroadcast(WM_FRB_FRAME, 0, reinterpret_cast<LPARAM>(&v), FALSE);
    }
    return TRUE;
}

BOOL SelectAll(CFrbView& v) {
    SelectionChange c(v, 33117);
    if (!c.Begin())
        return FALSE;
    const RECT all{0, 0, c.layer->m_nWidth, c.layer->m_nHeight};
    if (!sel32RectMakeMask(&c.Current()->m_info, 1, 0, &all))
        return c.Fail();
    BOOL empty = FALSE;
    // With edit target 1 the selection is cut down to the layer's own mask, which a null rectangle
    // asks for.
    if (GetEditTarget() == 1 && !ClipSelection(v, nullptr, &empty)) {
        // Does what Fail does but without its error message, since Warn tells the user here.
        delete c.layer->m_pSel;
        c.layer->m_pSel = nullptr;
        c.entry.fnCancel();
        Warn(28827);
        return FALSE;
    }
    if (!MakeMarquee(*c.Current()))
        return c.Fail();
    return c.End(29091);
}

BOOL SoftEdge(CFrbView& v) {
    // The dialog comes before Begin, so cancelling it leaves no undo entry and keeps a floating
    // selection from being merged.
    if (!FrbSoftEdgeHook() || !FrbSoftEdgeHook()(v, FrbSelectionSettings()))
        return FALSE;
    SelectionChange c(v, 33119);
    if (!c.Begin())
        return FALSE;
    if (!c.former || !c.former->m_info.hMask || !CopyRecord(*c.Current(), *c.former))
        return c.Fail();
    FrbBeginProgress(nullptr, 100);
    const int ok = sel32SoftEdgeMakeMask(&c.Current()->m_info, 1, FrbSelectionSettings().nSoftEdge, StatusProgress,
                                         nullptr);
    // Ends the progress before the result is looked at, so it closes after a failure or an abort
    // too.
    FrbEndProgress();
    if (!ok || !MakeMarquee(*c.Current()))
        return c.Fail();
    return c.End(29094);
}

BOOL SelectSimilar(CFrbView& v) {
    if (!FrbSimilarColorHook() || !FrbSimilarColorHook()(v, FrbSelectionSettings()))
        return FALSE;
    SelectionChange c(v, 33120);
    if (!c.Begin())
        return FALSE;
    if (!c.former || !c.former->m_info.hMask || !CopyRecord(*c.Current(), *c.former))
        return c.Fail();
    CFrbDoc* doc = v.GetDocument();
    const int target = GetEditTarget();
    CBuf composed;
    HBUF32 source = nullptr;
    // The edit target decides where the colours are read: 1 takes the layer's picture, 2 the base
    // video's frame, and others the whole composed frame.
    if (target == 1) {
        BOOL empty = FALSE;
        // The copied selection is cut to the layer's mask first. If that leaves nothing, there are
        // no pixels to take sample colours from, and the command ends with a warning.
        if (!FrbClipSelection(*c.Current(), *c.layer, nullptr, &empty)) {
            delete c.layer->m_pSel;
            c.layer->m_pSel = nullptr;
            c.entry.fnCancel();
            Warn(28821);
            return FALSE;
        }
        source = c.layer->m_image;
    } else if (target == 2) {
        CBuf* base = nullptr;
        if (!v.fnGetBaseVideoFrame(&base) || !base)
            return c.Fail();
        source = *base;
    } else {
        if (!doc->fnGetFrameBuf(v.m_nCurFrame, nullptr, TRUE, composed)) {
            Record(1001, 12);
            return c.Fail();
        }
        source = composed;
    }
    HSEL32SIMILAR h = target == 1 ? sel32SimilarInitEx(source, c.layer->m_mask) : sel32SimilarInit(source);
    const FrbSelectionValues& o = FrbSelectionSettings();
    FrbBeginProgress(nullptr, 100);
    const int ok = h && sel32SimilarMakeMask(h, &c.Current()->m_info, o.nTolerance, o.nSimilarSecond,
                                             o.bSimilarOption, StatusProgress, nullptr);
    FrbEndProgress();
    // The handle is ended before composed is freed, because for the composed frame its source is
    // that very buffer.
    if (h)
        sel32SimilarEnd(h);
    composed.bufFree();
    if (!ok || !MakeMarquee(*c.Current()))
        return c.Fail();
    return c.End(29095);
}

BOOL Invert(CFrbView& v) {
    SelectionChange c(v, 33123);
    if (!c.Begin())
        return FALSE;
    const RECT all{0, 0, c.layer->m_nWidth, c.layer->m_nHeight};
    SELINFO& info = c.Current()->m_info;
    // Begins with a mask of the whole frame and combines the former mask into it at that mask's
    // own position. Without a former selection the whole frame ends up selected.
    if (!sel32RectMakeMask(&info, 1, 0, &all))
        return c.Fail();
    if (c.former && c.former->m_info.hMask &&
        !sel32CombineMask(info.hMask, c.former->m_info.hMask, c.former->m_info.nWidth, c.former->m_info.nHeight,
                          c.former->m_info.x, c.former->m_info.y, 5))
        return c.Fail();
    info.nShape = SEL32_SHAPE_OTHER;
    int x = 0, y = 0, w = 0, h = 0;
    // Used here just to measure what is left; the mask keeps the frame's size. A width of 0 means
    // nothing remains, as after inverting a selection of the whole frame, and the frame then gets
    // no selection.
    sel32ShrinkMask(info.hMask, &x, &y, &w, &h, 0, 0);
    if (w == 0)
        return c.EndWithout(29093);
    if (!MakeMarquee(*c.Current()))
        return c.Fail();
    return c.End(29093);
}

BOOL Transparency(CFrbView& v) {
    CFrbDoc* doc = v.GetDocument();
    CFrameLayer* layer = doc->fnGetLayer(v.m_nCurFrame);
    if (!layer || !layer->m_pSel)
        return FALSE;
    FrbSelectionValues& o = FrbSelectionSettings();
    // The dialog starts from this selection's value, not from the one left in the shared settings
    // by the last use.
    o.nTransparency = layer->m_pSel->m_nFloatTransparency;
    if (!FrbSelTransparencyHook() || !FrbSelTransparencyHook()(v, o))
        return FALSE;
    const int old = layer->m_pSel->m_nFloatTransparency;
    // An undo needs no more than the old number, so it travels inside the pointer argument. At
    // undo level 0 the test stops early and the change is made without a step; when the step can't
    // be added nothing is changed.
    if (doc->m_undo.fnGetUndoLevel() > 0 &&
        !doc->m_undo.fnAddUndo(0, 29096, FrbSelTransparencyUndoProc, reinterpret_cast<void*>(intptr_t(old)), &v,
                               TRUE))
        return FALSE;
    layer->fnMarkChanged(FRB_CHANGED_SELMASK);
    // The value is held within 0 to 99, so 120 becomes 99.
    layer->m_pSel->m_nFloatTransparency = std::clamp(o.nTransparency, 0, 99);
    FrbRepaintRect(v, FrbSelRect(layer->m_pSel));
    doc->fnUpdateFrameViews(&v, v.m_nCurFrame, 0, nullptr);
    doc->fnFramesChanged(v.m_nCurFrame, 1, 1);
    doc->fnFramesChanged(v.m_nCurFrame, 1, 0);
    return TRUE;
}

BOOL Float(CFrbView& v) {
    CFrbDoc* doc = v.GetDocument();
    CFrameLayer* layer = doc->fnGetLayer(v.m_nCurFrame);
    if (!layer || !layer->m_pSel || layer->m_pSel->m_bFloating)
        return FALSE;
    CFrbUndoEntry entry;
    if (!entry.fnBegin(&v, 29097, FrbSelTransformUndoProc, nullptr))
        return FALSE;
    // FrbLiftSelection clips and changes the selection it is given. It therefore works on a copy,
    // and the original stays intact in the undo record.
    CSelection* copy = FrbNewSelection(kModule, 10);
    if (!copy || !copy->fnCopy(*layer->m_pSel)) {
        delete copy;
        entry.fnCancel();
        return Record(1001, 10);
    }
    const RECT former = FrbSelRect(layer->m_pSel);
    layer->m_pSel = copy; // the former one belongs to the record
    int warn = 0;
    const int lifted = FrbLiftSelection(v, *layer, &warn, TRUE, TRUE);
    // Zero is a failure and -1 means that there was nothing to lift. Either way the copy is
    // deleted and the original goes back from the record; -1 gives TRUE, so no error is shown.
    if (lifted <= 0) {
        delete layer->m_pSel;
        layer->m_pSel = nullptr;
        FrbRestoreSelection(entry.fnEntry(), doc);
        entry.fnRelease();
        return lifted < 0 ? TRUE : FALSE;
    }
    entry.fnCommit();
    FrbRepaintRect(v, former);
    doc->fnUpdateFrameViews(&v, v.m_nCurFrame, 0, nullptr);
    doc->fnFramesChanged(v.m_nCurFrame, 1, 1);
    doc->fnFramesChanged(v.m_nCurFrame, 1, 0);
    return TRUE;
}

// Merges the selections of all frames into their layers.
// The start of a command over many frames: the many-frames question (yes
// runs without undo, no with it, cancel ends: FALSE), the frames' transform
// states dropped and, without undo, the history cleared.
BOOL BeginManyFrames(CFrbDoc* doc, int n, bool& undo) {
    const FrbSettings& s = FrbSettingsValues();
    // With an undo level of 0 there is nothing to decide, so the question is skipped and the
    // command runs without undo.
    undo = doc->m_undo.fnGetUndoLevel() > 0;
    // The limit itself already asks: with nFrameSkip at 100, 99 frames run at once and 100 bring
    // up the question.
    if (undo && s.bEnableSkip && n >= s.nFrameSkip) {
        const int answer = zlShowMessageText(nullptr, MB_YESNOCANCEL | MB_ICONQUESTION, FrbString(28042).c_str());
        if (answer == IDCANCEL)
            return FALSE;
        undo = answer == IDNO;
    }
    doc->fnDropPaintLayers();
    if (!undo) {
        // Frames are about to change without a record, so older steps would no longer fit the
        // state they are applied to.
        doc->m_undo.fnClear();
        if (CMainFrame* main = FrbMainFrame())
            main->fnBroadcast(WM_FRB_UNDO, 4, reinterpret_cast<LPARAM>(doc), FALSE);
    }
    return TRUE;
}

// Whether step `step` (1-based) of n stops: short of memory, or the user
// aborted (with undo at once; without it when 28043 is answered OK, else the
// progress starts again).
bool StopStep(bool undo, int step, int n) {
    if (!zlCheckMinMemory(0, 0x80000)) {
        Record(1001, 30);
        return true;
    }
    // The step serves as the progress position too, so callers count from 1 and begin the progress
    // with n.
    if (!FrbIsAbort(step))
        return false;
    // With undo the work done so far can be taken back, so an abort needs no question. Without it
    // the finished frames stay changed, and the user is asked first.
    if (undo || zlShowMessageText(nullptr, MB_OKCANCEL | MB_ICONQUESTION, FrbString(28043).c_str()) == IDOK)
        return true;
    // The abort flag is cleared when the user chooses to go on; left set, it would report the same
    // abort again at the next step.
    g_bFrbUserAbort = 0;
    FrbEndProgress();
    FrbBeginProgress(nullptr, n);
    return false;
}

BOOL MergeAll(CFrbView& v) {
    CFrbDoc* doc = v.GetDocument();
    const int first = doc->m_nFirst, last = doc->m_nLast, n = last - first + 1;
    bool undo = true;
    if (!BeginManyFrames(doc, n, undo))
        return FALSE;
    v.BeginWaitCursor();
    CFrbUndoEntry entry;
    // Both frame numbers travel in one pointer-sized value, the first in the low 16 bits and the
    // last in the high 16. Frames 1 to 300 give 300 * 65536 + 1 = 19660801.
    const auto packed = uintptr_t(uint32_t(first & 0xFFFF) | (uint32_t(last & 0xFFFF) << 16));
    if (undo && !entry.fnBegin(&v, 29098, FrbSelMergeAllUndoProc, reinterpret_cast<void*>(packed))) {
        v.EndWaitCursor();
        zlShowErrMessage(nullptr);
        return FALSE;
    }
    auto* rec = undo ? entry.fnRecord<CSelMergeAllUndoInfo>() : nullptr;
    // One before the first frame means that none is done yet. The number moves up after a frame is
    // complete, so a frame that fails halfway is not counted.
    if (rec)
        rec->m_nLastDone = first - 1;
    FrbBeginProgress(nullptr, n);
    RECT repaint{};
    int stopAt = 0;
    for (int f = first; f <= last && !stopAt; ++f) {
        if (StopStep(undo, f - first + 1, n)) {
            stopAt = f;
            break;
        }
        CFrameLayer* layer = doc->fnGetLayer(f);
        if (layer && layer->m_pSel) {
            if (!doc->fnEnsureLoaded(layer)) {
                stopAt = f;
                break;
            }
            if (f == v.m_nCurFrame)
                repaint = FrbSelRect(layer->m_pSel);
            // Read before the merge, as it is needed afterwards to tell how much of the layer
            // changed.
            const bool floating = layer->fnHasFloating();
            if (floating && !layer->fnPasteSelection()) {
                stopAt = f;
                break;
            }
            // Without undo nobody else holds the selection, so it is deleted here. With undo the
            // record has it, and the layer just lets go of the pointer.
            if (!undo) {
                layer->fnMarkChanged(floating ? FRB_CHANGED_ALL : FRB_CHANGED_SELECTION);
                delete layer->m_pSel;
            }
            layer->m_pSel = nullptr;
        }
        if (rec)
            rec->m_nLastDone = f;
    }
    FrbEndProgress();
    v.EndWaitCursor();
    if (stopAt && undo) {
        // Frames not reached give their selections to the record for the
        // restore, which puts every frame back.
        for (int f = stopAt; f <= last; ++f)
            if (CFrameLayer* layer = doc->fnGetLayer(f))
                layer->m_pSel = nullptr;
        entry.fnCancel();
        zlShowErrMessage(nullptr);
        doc->UpdateAllViews(nullptr);
        return FALSE;
    }
    if (undo)
        entry.fnCommit();
    FrbRepaintRect(v, repaint);
    doc->fnFramesChanged(v.m_nCurFrame, 1, 0);
    // Reached with a stop when undo is off: the frames merged so far stay merged, and the user is
    // told why the rest were not.
    if (stopAt)
        zlShowErrMessage(nullptr);
    return !stopAt;
}

// A w x h piece of a buffer at (x, y) as a new buffer (outside: zeros).
HBUF32 CropBuffer(HBUF32 src, int bits, int x, int y, int w, int h, int nPlace) {
    std::vector<BYTE> px;
    try {
        // The piece passes through plain memory, rows packed without gaps: 10 x 4 pixels at 24
        // bits take 120 bytes. A failed allocation is recorded like the other failures.
        px.resize(size_t(w) * size_t(h) * size_t(bits / 8));
    } catch (const std::bad_alloc&) {
        Record(1001, nPlace);
        return nullptr;
    }
    HBUF32 out = nullptr;
    // The calls stop at the first that fails, so out may or may not exist afterwards and is freed
    // if it does. On success the caller owns the new buffer.
    if (!buf32GetMemWithBC(src, x, y, w, h, px.data(), 0) || !buf32Alloc(&out, bits, w, h, 0, nullptr) ||
        !buf32MergeMem(out, 0, 0, px.data(), w, h)) {
        if (out)
            buf32Free(out);
        Record(1001, nPlace);
        return nullptr;
    }
    return out;
}

// MakeLayerSelection: the current frame's whole paint layer, its floating
// selection merged in, as a floating selection of the whole frame.
CSelection* MakeLayerSelection(CFrbView& v) {
    CFrbDoc* doc = v.GetDocument();
    CFrameLayer* L = doc->fnGetLayer(v.m_nCurFrame);
    if (!L || !doc->fnEnsureLoaded(L))
        return nullptr;
    // The merge below alters the picture and mask it works on, so it is done on a copy and the
    // frame's own layer stays as it is.
    CFrameLayer copy;
    if (!copy.fnCopy(*L)) {
        Record(1001, 38);
        return nullptr;
    }
    if (copy.fnHasFloating() && !copy.fnPasteSelection())
        return nullptr;
    int bx = 0, by = 0, bw = 0, bh = 0;
    if (!sel32ShrinkMask(copy.m_mask, &bx, &by, &bw, &bh, 0, 0) || bw < 1 || bh < 1) {
        Warn(28809);
        return nullptr;
    }
    CSelection* sel = FrbNewSelection(kModule, 50);
    if (!sel)
        return nullptr;
    // The mask and picture pass to the selection by handle. The copy's members are then emptied,
    // so that the buffers don't belong to both when the copy goes out of scope.
    sel->m_info.hMask = copy.m_mask;
    copy.m_mask = CBuf();
    sel->m_floatImage = copy.m_image;
    copy.m_image = CBuf();
    sel->m_info.x = sel->m_info.y = 0;
    sel->m_info.nWidth = copy.m_nWidth;
    sel->m_info.nHeight = copy.m_nHeight;
    sel->m_info.rcBounds = sel->m_info.rcSecond = RECT{0, 0, copy.m_nWidth, copy.m_nHeight};
    sel->m_bFloating = 1;
    return sel;
}

// Step i of n of a paste over frames: the source moved by the key offset,
// its mask (or the fade mask) cut to its set pixels; null with *pbNone for
// a frame that gets no selection.
CSelection* PasteStep(const CSelection& src, const FrbPasteOverRequest& rq, int i, int n, int nWidth,
                      int nHeight, BOOL* pbNone) {
    *pbNone = FALSE;
    // Offsets run evenly from start to end, in whole numbers cut towards zero: 0 to 100 over 4
    // frames gives 0, 33, 66 and 100. A single frame takes the start value, which also avoids
    // dividing by zero.
    const int dx = n > 1 ? rq.nStartX + (rq.nEndX - rq.nStartX) * i / (n - 1) : rq.nStartX;
    const int dy = n > 1 ? rq.nStartY + (rq.nEndY - rq.nStartY) * i / (n - 1) : rq.nStartY;
    const int t = n > 1 ? rq.nStartTransparency + i * (rq.nEndTransparency - rq.nStartTransparency) / (n - 1)
                        : rq.nStartTransparency;
    CBuf mask;
    if (rq.bFade && n >= 2 && rq.fnFadeMask) {
        HBUF32 made = rq.fnFadeMask(i, n, src.m_info.hMask);
        // Null with *pbNone still FALSE tells the caller of a failure, as against a frame that
        // gets no selection.
        if (!made)
            return nullptr;
        mask = made;
    } else {
        HBUF32 dup = nullptr;
        // The mask is freed further down, so the source's own must be duplicated; the later frames
        // still need it.
        if (!buf32DupBuf(src.m_info.hMask, &dup)) {
            Record(1001, 35);
            return nullptr;
        }
        mask = dup;
    }
    int bx = 0, by = 0, bw = 0, bh = 0;
    const BOOL shrunk = sel32ShrinkMask(mask, &bx, &by, &bw, &bh, 0, 0);
    // bx and by are where the set pixels begin inside the mask, so they move the piece along with
    // the source position and the step's offset.
    const int x = src.m_info.x + bx + dx, y = src.m_info.y + by + dy;
    // A piece wholly outside the frame gives no selection: in a frame 320 wide, x = 320 is out,
    // and so is x = -40 with a width of 40. A piece partly outside is kept whole.
    if (!shrunk || bw < 1 || bh < 1 || x >= nWidth || y >= nHeight || x + bw <= 0 || y + bh <= 0) {
        mask.bufFree();
        *pbNone = TRUE;
        return nullptr;
    }
    CSelection* sel = FrbNewSelection(kModule, 36);
    if (!sel) {
        mask.bufFree();
        return nullptr;
    }
    sel->m_info.hMask = CropBuffer(mask, 8, bx, by, bw, bh, 36);
    mask.bufFree();
    if (!sel->m_info.hMask) {
        delete sel;
        return nullptr;
    }
    if (src.m_floatImage) {
        RECT img{};
        src.fnGetImageRect(&img);
        // The picture may begin at another point than the mask, so the crop is worked out from the
        // picture's corner. With the mask at 50, bx 5 and the picture at 40, it starts at column
        // 15.
        HBUF32 image = CropBuffer(src.m_floatImage, 24, src.m_info.x + bx - img.left, src.m_info.y + by - img.top,
                                  bw, bh, 37);
        if (!image) {
            delete sel;
            return nullptr;
        }
        sel->m_floatImage = image;
        sel->m_bFloating = 1;
    }
    sel->m_nFloatTransparency = std::clamp(t, 0, 100);
    sel->m_info.x = sel->m_nFloatX = x;
    sel->m_info.y = sel->m_nFloatY = y;
    sel->m_info.nWidth = bw;
    sel->m_info.nHeight = bh;
    sel->m_info.nShape = 5;
    sel->m_info.rcBounds = sel->m_info.rcSecond = RECT{x, y, x + bw, y + bh};
    if (!sel32CreateMarquee(&sel->m_info, &sel->m_marquee, 1, 0)) {
        delete sel;
        Record(1001, 36);
        return nullptr;
    }
    return sel;
}

BOOL PasteOverFrames(CFrbView& v) {
    CFrbDoc* doc = v.GetDocument();
    CFrameLayer* current = doc->fnGetLayer(v.m_nCurFrame);
    FrbPasteOverRequest rq;
    rq.nCount = 1;
    if (!current || !FrbPasteOverFramesHook() || !FrbPasteOverFramesHook()(v, rq))
        return TRUE;
    // The frame shown is not part of the range. From frame 10 with a count of 3, bAfter gives 11
    // to 13 and otherwise 7 to 9, so the source selection isn't replaced while it is being copied.
    const int n = rq.nCount, first = rq.bAfter ? v.m_nCurFrame + 1 : v.m_nCurFrame - n, last = first + n - 1;
    if (n < 1 || first < doc->m_nFirst || last > doc->m_nLast)
        return TRUE;
    if (!rq.bLayer && !current->m_pSel)
        return TRUE;
    bool undo = true;
    if (!BeginManyFrames(doc, n, undo))
        return TRUE;
    std::vector<RECT> repaint;
    try {
        repaint.assign(size_t(n), RECT{});
    } catch (const std::bad_alloc&) {
        return Record(1001, 34);
    }
    CSelection* made = rq.bLayer ? MakeLayerSelection(v) : nullptr;
    // src is borrowed, either from made or from the current frame; made is the one to delete, and
    // not before the loop has finished with src.
    const CSelection* src = rq.bLayer ? made : current->m_pSel;
    if (!src || !src->m_info.hMask)
        return rq.bLayer && !made ? FALSE : TRUE;
    v.BeginWaitCursor();
    CFrbUndoEntry entry;
    const auto packed = uintptr_t(uint32_t(first & 0xFFFF) | (uint32_t(last & 0xFFFF) << 16));
    if (undo && !entry.fnBegin(&v, 29063, FrbSelMergeAllUndoProc, reinterpret_cast<void*>(packed))) {
        v.EndWaitCursor();
        delete made;
        return FALSE;
    }
    auto* rec = undo ? entry.fnRecord<CSelMergeAllUndoInfo>() : nullptr;
    if (rec)
        rec->m_nLastDone = first - 1;
    FrbBeginProgress(nullptr, n);
    int stopAt = -1;
    for (int i = 0; i < n; ++i) {
        const int f = first + i;
        if (StopStep(undo, i + 1, n)) {
            stopAt = f;
            break;
        }
        CFrameLayer* layer = doc->fnGetLayer(f);
        BOOL none = FALSE;
        CSelection* sel = layer && doc->fnEnsureLoaded(layer)
                              ? PasteStep(*src, rq, i, n, layer->m_nWidth, layer->m_nHeight, &none)
                              : nullptr;
        // A null selection has two meanings. With none set the frame simply loses its selection;
        // without it something failed. A missing layer ends here as well, so layer can be used
        // freely below.
        if (!sel && !none) {
            stopAt = f;
            break;
        }
        // A floating selection already on the target frame is merged into its layer first, or its
        // pixels would be lost with it.
        if (layer->fnHasFloating() && !layer->fnPasteSelection()) {
            delete sel;
            stopAt = f;
            break;
        }
        // Covers both the old and the new selection, since both areas have to be repainted after
        // the loop.
        repaint[size_t(i)] = FrbRectUnion(FrbSelRect(layer->m_pSel), FrbSelRect(sel));
        if (!undo)
            delete layer->m_pSel;
        layer->m_pSel = sel;
        if (rec)
            rec->m_nLastDone = f;
    }
    FrbEndProgress();
    v.EndWaitCursor();
    delete made;
    if (stopAt >= 0 && undo) {
        // The frames not finished let go of their selections, so that the cancel can put the
        // recorded ones back on the whole range.
        for (int f = stopAt; f <= last; ++f)
            if (CFrameLayer* layer = doc->fnGetLayer(f))
                layer->m_pSel = nullptr;
        entry.fnCancel();
        doc->UpdateAllViews(nullptr);
        return FALSE;
    }
    if (undo)
        entry.fnCommit();
    // After a stop without undo the frames before stopAt are still changed, so they are reported;
    // the failed one and those after it are left out.
    for (int i = 0; i < n && (stopAt < 0 || first + i < stopAt); ++i) {
        if (FrbRectEmpty(repaint[size_t(i)]))
            continue;
        const int f = first + i;
        doc->fnUpdateFrameViews(nullptr, f, 1, reinterpret_cast<CObject*>(&repaint[size_t(i)]));
        doc->fnFramesChanged(f, 1, 1);
        if (!undo)
            doc->fnMarkFrameChanged(f, FRB_CHANGED_ALL);
    }
    return stopAt < 0;
}

} // namespace

// Opens the shared start of a many-frame command to other files, as FrbStopStep does for its step
// test.
BOOL FrbBeginManyFrames(CFrbDoc* pDoc, int n, bool& bUndo) {
    return BeginManyFrames(pDoc, n, bUndo);
}

bool FrbStopStep(bool bUndo, int nStep, int n) {
    return StopStep(bUndo, nStep, n);
}

bool FrbRectEmpty(const RECT& r) {
    return r.right <= r.left || r.bottom <= r.top;
}

RECT FrbRectUnion(const RECT& a, const RECT& b) {
    // An empty rectangle must not take part. Joining an all-zero one with 50,50,60,60 would
    // otherwise stretch the result to the frame's corner.
    if (FrbRectEmpty(a))
        return b;
    if (FrbRectEmpty(b))
        return a;
    return RECT{std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
                std::max(a.bottom, b.bottom)};
}

RECT FrbSelRect(const CSelection* s) {
    // Stays all zero for no selection or one without a mask, which FrbRepaintRect and FrbRectUnion
    // take as empty.
    RECT r{};
    if (s && s->m_info.hMask)
        s->fnGetRect(&r);
    return r;
}

CSelection* FrbNewSelection(int nModule, int nPlace) {
    try {
        return new CSelection;
    } catch (CMemoryException* x) {
        x->Delete();
    }
    c32SetDLLErrInfo(nullptr, 1001, 2, nModule, 1, nPlace);
    return nullptr;
}

void FrbRepaintRect(CFrbView& v, const RECT& r) {
    if (FrbRectEmpty(r))
        return;
    v.fnSetUpdating(1);
    // The rectangle travels in the hint pointer under hint code 1. It is no CObject, so a receiver
    // has to read it as a RECT.
    v.fnUpdate(nullptr, 1, reinterpret_cast<CObject*>(const_cast<RECT*>(&r)));
    v.fnSetUpdating(0);
}

// One set of values for the program: the dialogs edit it in place and the commands read it
// afterwards, so the last choices are there at the next use.
FrbSelectionValues& FrbSelectionSettings() {
    static FrbSelectionValues s_values;
    return s_values;
}

std::function<BOOL(CFrbView&, FrbPasteOverRequest&)>& FrbPasteOverFramesHook() {
    static std::function<BOOL(CFrbView&, FrbPasteOverRequest&)> hook;
    return hook;
}

std::function<BOOL(CFrbView&, FrbSelectionValues&)>& FrbSoftEdgeHook() {
    static std::function<BOOL(CFrbView&, FrbSelectionValues&)> s_hook;
    return s_hook;
}
std::function<BOOL(CFrbView&, FrbSelectionValues&)>& FrbSimilarColorHook() {
    static std::function<BOOL(CFrbView&, FrbSelectionValues&)> s_hook;
    return s_hook;
}
std::function<BOOL(CFrbView&, FrbSelectionValues&)>& FrbSelTransparencyHook() {
    static std::function<BOOL(CFrbView&, FrbSelectionValues&)> s_hook;
    return s_hook;
}

BOOL FrbSelectionCommand(CFrbView& view, UINT nID) {
    // TRUE means that the command was taken. Without a current frame these ids are taken and do
    // nothing, while 33111 and 33113 are returned as not handled.
    if (!view.fnHasCurrentFrame())
        return (nID >= 33117 && nID <= 33123) || nID == 33130;
    switch (nID) {
    case 33111:
        if (!CopyPreviousSelection(view))
            zlShowErrMessage(nullptr);
        return TRUE;
    case 33113:
        if (!PasteOverFrames(view))
            zlShowErrMessage(nullptr);
        return TRUE;
    case 33117:
        SelectAll(view);
        return TRUE;
    case 33118: {
        // Deselecting needs no handler of its own: Begin merges a floating selection and leaves
        // the frame with none, and End keeps the step.
        SelectionChange c(view, 33118);
        if (c.Begin())
            c.End(29092);
        return TRUE;
    }
    case 33119:
        SoftEdge(view);
        return TRUE;
    case 33120:
        SelectSimilar(view);
        return TRUE;
    case 33121:
        if (!Transparency(view))
            zlShowErrMessage(nullptr);
        return TRUE;
    case 33122:
        if (!Float(view))
            zlShowErrMessage(nullptr);
        return TRUE;
    case 33123:
        Invert(view);
        return TRUE;
    case 33130:
        MergeAll(view);
        return TRUE;
    default:
        return FALSE;
    }
}

// Cuts the mask to pRect or, when that is null, to the layer's mask, then trims it to its set
// pixels. FALSE with *pbEmpty TRUE means nothing is left; FALSE with it FALSE means a recorded
// error. The marquee is not renewed, so callers make it again.
BOOL FrbClipSelection(CSelection& sel, const CFrameLayer& layer, const RECT* pRect, BOOL* pbEmpty) {
    SELINFO& info = sel.m_info;
    auto empty = [&]() {
        if (pbEmpty)
            *pbEmpty = TRUE;
        return FALSE;
    };
    if (pbEmpty)
        *pbEmpty = FALSE;
    if (!info.hMask || info.nWidth <= 0 || info.nHeight <= 0)
        return empty();
    if (pRect) {
        const RECT box{info.x, info.y, info.x + info.nWidth, info.y + info.nHeight};
        const RECT in{std::max(box.left, pRect->left), std::max(box.top, pRect->top),
                      std::min(box.right, pRect->right), std::min(box.bottom, pRect->bottom)};
        if (FrbRectEmpty(in))
            return empty();
        // When the whole box lies inside the rectangle there is nothing to cut, and the mask goes
        // straight to the trimming.
        if (in.left != box.left || in.top != box.top || in.right != box.right || in.bottom != box.bottom) {
            // Keep the part of the mask inside the rectangle.
            HBUF32 part = nullptr;
            BYTE full = 255;
            // A filled mask of the common part is combined in at its place relative to the
            // selection. With the selection at x = 10 and the rectangle starting at 30, that is
            // column 20.
            if (!buf32Alloc(&part, 8, in.right - in.left, in.bottom - in.top, 1, &full) ||
                !sel32CombineMask(info.hMask, part, in.right - in.left, in.bottom - in.top, in.left - info.x,
                                  in.top - info.y, 3)) {
                if (part)
                    buf32Free(part);
                return Record(1001, 20);
            }
            buf32Free(part);
        }
    } else {
        if (!layer.m_mask)
            return empty();
        // The layer's mask is read at the selection's position into a buffer of the selection's
        // size. Parts beyond the layer read as zero and so drop out.
        std::vector<BYTE> under(size_t(info.nWidth) * size_t(info.nHeight), 0);
        HBUF32 part = nullptr;
        if (!buf32GetMemWithBC(layer.m_mask, info.x, info.y, info.nWidth, info.nHeight, under.data(), 0) ||
            !buf32Alloc(&part, 8, info.nWidth, info.nHeight, 0, nullptr) ||
            !buf32MergeMem(part, 0, 0, under.data(), info.nWidth, info.nHeight) ||
            !sel32CombineMask(info.hMask, part, info.nWidth, info.nHeight, 0, 0, 3)) {
            if (part)
                buf32Free(part);
            return Record(1001, 21);
        }
        buf32Free(part);
    }
    int x = 0, y = 0, w = 0, h = 0;
    if (!sel32ShrinkMask(info.hMask, &x, &y, &w, &h, 0, 0))
        return Record(3200, 22);
    if (w == 0)
        return empty();
    if (x != 0 || y != 0 || w != info.nWidth || h != info.nHeight) {
        std::vector<BYTE> px(size_t(w) * size_t(h));
        HBUF32 cropped = nullptr;
        if (!buf32GetMem(info.hMask, x, y, w, h, px.data()) || !buf32Alloc(&cropped, 8, w, h, 0, nullptr) ||
            !buf32MergeMem(cropped, 0, 0, px.data(), w, h)) {
            if (cropped)
                buf32Free(cropped);
            return Record(1001, 23);
        }
        // The old mask is freed after the trimmed one is complete, so a failure above leaves the
        // selection with a usable mask.
        buf32Free(info.hMask);
        info.hMask = cropped;
    }
    // x and y count from the old mask's corner, so they are added: a selection at 10 whose set
    // pixels begin at column 4 moves to 14. The bounds below need the new position.
    info.x += x;
    info.y += y;
    info.nWidth = w;
    info.nHeight = h;
    info.rcBounds = RECT{info.x, info.y, info.x + w, info.y + h};
    info.rcSecond = info.rcBounds;
    info.nShape = SEL32_SHAPE_OTHER;
    return TRUE;
}

BOOL ClipSelection(CFrbView& view, const RECT* pRect, BOOL* pbEmpty) {
    CFrbDoc* doc = view.GetDocument();
    CFrameLayer* layer = doc ? doc->fnGetLayer(view.m_nCurFrame) : nullptr;
    if (!layer || !layer->m_pSel) {
        // A frame without a layer or selection counts as empty, so a caller can tell it from an
        // error.
        if (pbEmpty)
            *pbEmpty = TRUE;
        return FALSE;
    }
    return FrbClipSelection(*layer->m_pSel, *layer, pRect, pbEmpty);
}

// Gives the selection its floating picture: 1 when lifted, 0 on failure, -1 when there is nothing
// to lift. *pnWarning works both ways: a value other than 0 asks for message 28823 in the empty
// case, and 0 is written back at once.
int FrbLiftSelection(CFrbView& view, CFrameLayer& layer, int* pnWarning, BOOL bCut, BOOL bNewMask) {
    const int warn = pnWarning ? *pnWarning : 0;
    if (pnWarning)
        *pnWarning = 0;
    if (!layer.m_pSel || !layer.m_pSel->m_info.hMask)
        return -1;
    CSelection& s = *layer.m_pSel;
    const int target = GetEditTarget();
    const RECT frame{0, 0, layer.m_nWidth, layer.m_nHeight};
    auto nothing = [&]() {
        if (warn)
            Warn(28823);
        return -1;
    };
    if (bNewMask) {
        BOOL empty = FALSE;
        // Target 1 skips the cut to the frame. For the others an empty result is the -1 case and
        // not a failure.
        if (target != 1 && !FrbClipSelection(s, layer, &frame, &empty)) {
            if (empty)
                return nothing();
            return 0;
        }
        if (!MakeMarquee(s))
            return 0;
    }
    s.m_nFloatX = s.m_info.x;
    s.m_nFloatY = s.m_info.y;
    RECT r = FrbSelRect(&s);
    s.m_floatImage.bufFree();
    if (target == 1) {
        const RECT in{std::max(r.left, frame.left), std::max(r.top, frame.top), std::min(r.right, frame.right),
                      std::min(r.bottom, frame.bottom)};
        if (FrbRectEmpty(in))
            return nothing();
        std::vector<BYTE> px(size_t(s.m_info.nWidth) * size_t(s.m_info.nHeight) * 3, 0);
        HBUF32 img = nullptr;
        if (!buf32GetMemWithBC(layer.m_image, r.left, r.top, s.m_info.nWidth, s.m_info.nHeight, px.data(), 0) ||
            !buf32Alloc(&img, 24, s.m_info.nWidth, s.m_info.nHeight, 0, nullptr) ||
            !buf32MergeMem(img, 0, 0, px.data(), s.m_info.nWidth, s.m_info.nHeight)) {
            if (img)
                buf32Free(img);
            return Record(1001, 24);
        }
        s.m_floatImage = img;
        // Cutting changes the layer's mask and leaves the colours in its picture. On failure the
        // new floating picture is freed and the selection is not marked as floating.
        if (bCut && !sel32CombineMask(layer.m_mask, s.m_info.hMask, s.m_info.nWidth, s.m_info.nHeight, r.left,
                                      r.top, 2)) {
            s.m_floatImage.bufFree();
            return Record(3200, 25);
        }
        s.m_bFloating = 1;
        return 1;
    }
    // The selection is in the layer's coordinates, while the picture read below is the frame's, so
    // the layer's offset is added. A selection from 10 to 50 with an offset of 300 covers 310 to
    // 350, of which a frame 320 wide shows 10 columns.
    RECT moved{r.left + layer.m_nOffsetX, r.top + layer.m_nOffsetY, r.right + layer.m_nOffsetX,
               r.bottom + layer.m_nOffsetY};
    if (FrbRectEmpty(RECT{std::max(moved.left, frame.left), std::max(moved.top, frame.top),
                   std::min(moved.right, frame.right), std::min(moved.bottom, frame.bottom)}))
        return nothing();
    CFrbDoc* doc = view.GetDocument();
    std::vector<BYTE> px(size_t(s.m_info.nWidth) * size_t(s.m_info.nHeight) * 3, 0);
    HBUF32 img = nullptr;
    // The part outside the frame stays black.
    const RECT in{std::max(moved.left, frame.left), std::max(moved.top, frame.top), std::min(moved.right, frame.right),
                  std::min(moved.bottom, frame.bottom)};
    // Holds just the visible part, whose rows are shorter than the selection's when a side is cut
    // off.
    std::vector<BYTE> part(size_t(in.right - in.left) * size_t(in.bottom - in.top) * 3);
    if (!doc->fnGetFrameImage(view.m_nCurFrame, &in, target != 2, part.data()))
        return Record(1001, 26);
    const int w = s.m_info.nWidth;
    // Copies row by row because the two buffers differ in width. With moved.left at -5 and in.left
    // at 0, each row starts at column 5 of the selection's picture.
    for (int y = in.top; y < in.bottom; ++y)
        std::copy_n(&part[size_t(y - in.top) * size_t(in.right - in.left) * 3], size_t(in.right - in.left) * 3,
                    &px[(size_t(y - moved.top) * size_t(w) + size_t(in.left - moved.left)) * 3]);
    if (!buf32Alloc(&img, 24, w, s.m_info.nHeight, 0, nullptr) ||
        !buf32MergeMem(img, 0, 0, px.data(), w, s.m_info.nHeight)) {
        if (img)
            buf32Free(img);
        return Record(1001, 27);
    }
    s.m_floatImage = img;
    // Set last, after the picture is in place, so a failure on the way does not leave a selection
    // marked as floating by this call.
    s.m_bFloating = 1;
    return 1;
}
