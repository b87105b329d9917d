// The geometry records (resize, rotate, skew, path edits, envelopes) and
// the document records (frame properties, background, grid and guides).

#include <cfloat>
#include <cmath>
#include <memory>

#include "platform/mfc/CCmdTarget.h"
#include "platform/suite/z32comm/ErrCodes.h"
#include "platform/suite/z32comm/ErrInfo.h"
#include "vector/objects/CObjText.h"
#include "vectorapp/document/VxHelpers.h"
#include "vectorapp/document/VxMessages.h"
#include "vectorapp/document/VxNotify.h"
#include "vectorapp/tools/EnvelopeTool.h"
#include "vectorapp/view/VxUndoSteps.h"

namespace {
// Deletes the elements and then empties the array, so a second call finds nothing to delete. The
// path record depends on this: fnFreeCopies may run on discard and again in the destructor.
template <class T> void FreeAll(CArray<T*, T*>& a) {
    for (INT_PTR i = 0; i < a.GetSize(); ++i)
        delete a[i];
    a.RemoveAll();
}

// After the inverse of a transform was applied once: each captured text
// object loses its latest command of the kind.
void DropTextCommand(CSelListUndo* rec, int nKind) {
    for (int i = 0; i < rec->m_captured.fnGetObjNo(); ++i) {
        CvxObj* o = rec->m_captured.fnGetObj(i);
        // The type test has to come before the static_cast, because fnDeleteCmdList is reached
        // through CObjText.
        if (o->fnGetObjType() == CvxObj::OBJ_TEXT)
            static_cast<CObjText*>(o)->fnDeleteCmdList(nKind, 0);
    }
}

// The steps of the three transform records around the exact-state step.
template <class Inverse>
BOOL TransformStep(CSelListUndo* rec, int nAction, CView* pView, int nKind, Inverse&& inverse) {
    CVxView* view = VxStepView(pView);
    // The rewind comes before the wait cursor and the step, and a failed rewind ends the step with
    // the objects not yet transformed.
    if (!rec->fnRewind(view))
        return FALSE;
    CWaitCursor wait;
    // VxStepStates gets the inverse transform as a callback. The text commands are dropped after
    // the inverse has succeeded, so a transform that reports failure leaves the command lists
    // alone.
    return VxStepStates(view, rec, nAction, [&] {
        if (!inverse())
            return FALSE;
        DropTextCommand(rec, nKind);
        return TRUE;
    });
}
} // namespace

// ---------------------------------------------------------------- transforms

BOOL CResizeUndo::fnUndoStep(int nAction, CDocument* pDoc, CView* pView) {
    if (nAction != UNDO_ACTION_UNDO && nAction != UNDO_ACTION_REDO)
        return CSelListUndo::fnUndoStep(nAction, pDoc, pView);
    // The pair holds one transform for each direction, and element 0 is the one applied. An undo
    // swaps the inverse into element 0 and the redo swaps it out again. The direction therefore
    // comes from strict alternation of undo and redo, not from nAction.
    std::swap(m_xform[0], m_xform[1]);
    return TransformStep(this, nAction, pView, 3, [&] { return VxStepView(pView)->fnResizeSel(&m_xform[0]); });
}

BOOL CRotateUndo::fnUndoStep(int nAction, CDocument* pDoc, CView* pView) {
    if (nAction != UNDO_ACTION_UNDO && nAction != UNDO_ACTION_REDO)
        return CSelListUndo::fnUndoStep(nAction, pDoc, pView);
    // The inverse of a rotation is the same rotation with the opposite angle: 30 becomes -30 for
    // the undo and 30 again for the redo. The sign is kept in the record, so undo and redo have to
    // alternate.
    m_xform.dAngle = -m_xform.dAngle;
    return TransformStep(this, nAction, pView, 4, [&] { return VxStepView(pView)->fnRotateSel(&m_xform); });
}

BOOL CSkewUndo::fnUndoStep(int nAction, CDocument* pDoc, CView* pView) {
    if (nAction != UNDO_ACTION_UNDO && nAction != UNDO_ACTION_REDO)
        return CSelListUndo::fnUndoStep(nAction, pDoc, pView);
    // Works like the resize record: the swap brings the transform of the coming direction to
    // element 0, which is the one passed to fnSkewSel.
    std::swap(m_xform[0], m_xform[1]);
    return TransformStep(this, nAction, pView, 5, [&] { return VxStepView(pView)->fnSkewSel(&m_xform[0]); });
}

// ---------------------------------------------------------------- path edits

CPathEditUndo::~CPathEditUndo() {
    fnFreeCopies();
}

// Shared by the destructor, the discard step and the failed record step. Whatever owned copies the
// record gains must be released here to be covered on these three ways out.
void CPathEditUndo::fnFreeCopies() {
    FreeAll(m_paths);
    FreeAll(m_oldDistortions);
}

BOOL CPathEditUndo::fnUndoStep(int nAction, CDocument* pDoc, CView* pView) {
    CVxView* view = VxStepView(pView);
    switch (nAction) {
    // Must run before the path edit, because the path copies and m_before are both read from the
    // objects as they are now. The copies go into m_paths in the order of m_captured, so equal
    // indices belong together.
    case UNDO_ACTION_RECORD: {
        if (!fnCaptureList(view))
            return FALSE;
        try {
            for (int i = 0; i < m_captured.fnGetObjNo(); ++i) {
                // The unique_ptr deletes a copy that could not be filled when the step returns
                // early. Copies already added stay in m_paths until fnFreeCopies runs.
                auto copy = std::make_unique<CzPaths>();
                if (!copy->fnCopyPaths(m_captured.fnGetObj(i)->fnGetGraphics()))
                    return FALSE;
                m_paths.Add(copy.release());
            }
        } catch (...) {
            fnFreeCopies();
            c32SetDLLErrInfo(nullptr, C32ERR_NOMEMORY, 2, VXERR_RECORDS, 3, 2);
            return FALSE;
        }
        return m_before.fnCapture(m_captured);
    }
    case UNDO_ACTION_UNDO:
    case UNDO_ACTION_REDO: {
        if (!fnRewind(view))
            return FALSE;
        CWaitCursor wait;
        // A path edit has no computed inverse, unlike a resize or a rotation. The callback
        // therefore reports failure if it is asked for one, and the step rests on the recorded
        // object states.
        return VxStepStates(view, this, nAction, [] { return FALSE; });
    }
    // The copies are released at once instead of waiting for the destructor. The base has no work
    // on a discard, so it is not called.
    case UNDO_ACTION_DISCARD:
        fnFreeCopies();
        return TRUE;
    default:
        return CSelListUndo::fnUndoStep(nAction, pDoc, pView);
    }
}

// Creates the record and hands it to the document's undo manager. A null view or a zero name id is
// refused with an error before anything is allocated.
BOOL SetPathEditUndo(CVxView* pView, UINT nNameId) {
    if (!pView || !nNameId) {
        c32SetDLLErrInfo(nullptr, C32ERR_BADARGUMENT, 2, VXERR_RECORDS, 3, 0);
        return FALSE;
    }
    CPathEditUndo* record = VxNewUndo<CPathEditUndo>(nNameId);
    if (!record) {
        c32SetDLLErrInfo(nullptr, 5800, 2, VXERR_RECORDS, 3, 1);
        return FALSE;
    }
    // When fnAddUndo fails, the record still belongs to this function and has to be deleted here.
    // After a success it must not be touched, as the manager holds it.
    if (!pView->GetDocument()->fnGetUndoMgr()->fnAddUndo(record, pView)) {
        delete record;
        return FALSE;
    }
    return TRUE;
}

// ---------------------------------------------------------------- envelope

CEnvelopeUndo::~CEnvelopeUndo() {
    // The pointer may still be null when no record step got as far as copying the paths, and
    // deleting null does nothing.
    delete m_pBasePaths;
}

BOOL CEnvelopeUndo::fnUndoStep(int nAction, CDocument* pDoc, CView* pView) {
    CVxView* view = VxStepView(pView);
    // The cast gives null when the tool under this id is missing or of another class. Recording
    // and stepping both check for that and report an error; the remaining actions do not need the
    // tool.
    auto* tool = dynamic_cast<CEnvelopeTool*>(VxTools().fnGetTool(VXTOOL_ENVELOPE));
    switch (nAction) {
    case UNDO_ACTION_RECORD: {
        if (!fnCaptureList(view))
            return FALSE;
        const int target = view->GetDocument()->m_objs.fnGetExclusiveSelObj();
        // Recording needs the envelope tool to be current, one target object, an envelope on that
        // target and base paths to copy. If one of these is missing, the record step fails with an
        // error instead of keeping half a state.
        if (!tool || VxTools().fnGetCurToolId() != VXTOOL_ENVELOPE || target < 0 ||
            !tool->fnHasEnvelope(view, target) || !tool->fnGetBasePaths()) {
            c32SetDLLErrInfo(nullptr, 5800, 2, VXERR_RECORDS, 4, 0);
            return FALSE;
        }
        m_nTarget = target;
        m_bReEdit = tool->fnIsReEdit();
        // The record owns its own copy of the base paths, because the step hands them back to the
        // tool later. If the copy fails, the allocated object stays in the member and the
        // destructor frees it.
        m_pBasePaths = new CzPaths;
        if (!m_pBasePaths->fnCopyPaths(tool->fnGetBasePaths()))
            return FALSE;
        return m_before.fnCapture(m_captured);
    }
    case UNDO_ACTION_UNDO:
    case UNDO_ACTION_REDO: {
        if (!tool) {
            c32SetDLLErrInfo(nullptr, 5800, 2, VXERR_RECORDS, 4, 1);
            return FALSE;
        }
        // The order matters: first the rewind, then the switch to the envelope tool, and after
        // that the object states, so the tool is already current when its target is set below.
        if (!fnRewind(view) || !VxToolButtons().fnSelectTool(VXTOOL_ENVELOPE))
            return FALSE;
        const BOOL undo = nAction == UNDO_ACTION_UNDO;
        const BOOL ok = VxStepStates(view, this, nAction, [] { return FALSE; });
        // The tool gets its target after the objects have their states back. An undo passes
        // m_envBefore and a redo m_envAfter, both with the same base paths. The first captured
        // object goes along, or null when the list is empty.
        if (ok)
            tool->fnSetTarget(view, m_nTarget, m_pBasePaths, undo ? &m_envBefore : &m_envAfter,
                              m_captured.fnGetObjNo() > 0 ? m_captured.fnGetObj(0) : nullptr);
        tool->fnSetReEdit(m_bReEdit);
        return ok;
    }
    default:
        return CSelListUndo::fnUndoStep(nAction, pDoc, pView);
    }
}

// ---------------------------------------------------------------- frame properties

CFramePropUndo::~CFramePropUndo() {
    FreeAll(m_keys);
}

// Both block pointers must give at least the size of tagFRAMEPROPBLOCK, since the bytes are copied
// unchecked. Keys and object states are saved when bKeys is set and the document has objects;
// otherwise the two blocks are the whole record.
BOOL CFramePropUndo::fnInit(const void* pOld, const void* pNew, CVxDoc* pDoc, BOOL bKeys) {
    std::memcpy(&m_old, pOld, sizeof m_old);
    std::memcpy(&m_new, pNew, sizeof m_new);
    m_bKeysSaved = FALSE;
    if (!bKeys || pDoc->m_objs.fnGetObjNo() == 0)
        return TRUE;
    try {
        for (int i = 0; i < pDoc->m_objs.fnGetObjNo(); ++i) {
            CvxObj* o = pDoc->m_objs.fnGetObj(i);
            auto copy = std::make_unique<CzMotionKeySeq>();
            // A failure is turned into an exception so that it ends in the same catch as a failed
            // allocation. There the partial key list and the states are dropped together.
            if (!o->fnAddPermKey() || !copy->fnCopyKeySeq(o->fnGetMotion()->fnGetKeySeq()))
                AfxThrowMemoryException();
            m_keys.Add(copy.release());
        }
        // Taken after fnAddPermKey has run on the objects, so the saved states already contain its
        // effect.
        if (!m_states.fnCapture(pDoc->m_objs))
            AfxThrowMemoryException();
    } catch (...) {
        FreeAll(m_keys);
        m_states.fnClear();
        c32SetDLLErrInfo(nullptr, C32ERR_NOMEMORY, 2, VXERR_RECORDS, 5, 0);
        return FALSE;
    }
    // Set last, after keys and states are complete. The step relies on this flag alone to decide
    // whether it may restore object states.
    m_bKeysSaved = TRUE;
    return TRUE;
}

// Recording and discarding need no work here, because fnInit has already filled the record and the
// destructor frees the keys.
BOOL CFramePropUndo::fnUndoStep(int nAction, CDocument* pDoc, CView* pView) {
    if (nAction != UNDO_ACTION_UNDO && nAction != UNDO_ACTION_REDO)
        return TRUE;
    CVxView* view = VxStepView(pView);
    auto* doc = static_cast<CVxDoc*>(pDoc ? pDoc : view->GetDocument());
    CWaitCursor wait;
    // The states below are restored for time 0.0, so the document is brought there first and its
    // views are told. A time within 0.000001 of zero counts as already there.
    if (std::fabs(doc->m_objs.fnGetCurTime()) > 1e-6) {
        if (!doc->fnGoTo(0.0))
            return FALSE;
        VxNotifyFrame(view, VXN_TIMECHANGE, 0, 0);
        doc->UpdateAllViews(nullptr, VUH_TIME_CHANGED);
        doc->UpdateAllViews(nullptr, VUH_UPDATE_DONE);
        doc->UpdateAllViews(nullptr, VUH_REDRAW);
    }
    const tagFRAMEPROPBLOCK& block = nAction == UNDO_ACTION_UNDO ? m_old : m_new;
    if (m_bKeysSaved) {
        CvxObjs& objs = doc->m_objs;
        if (nAction == UNDO_ACTION_UNDO) {
            // Each object gets its exact record from before the change.
            if (m_statesAfter.fnIsEmpty() && !m_statesAfter.fnCapture(objs))
                return FALSE;
            if (!m_states.fnRestore(objs, 0.0))
                return FALSE;
        } else if (!m_statesAfter.fnIsEmpty()) {
            if (!m_statesAfter.fnRestore(objs, 0.0))
                return FALSE;
        } else {
            // Without an after-state there is nothing exact to restore, so the keys are computed:
            // each object gets its permanent key and its keys are remapped to the frame count of
            // the new block.
            for (int i = 0; i < objs.fnGetObjNo(); ++i) {
                CvxObj* o = objs.fnGetObj(i);
                if (!o->fnAddPermKey())
                    return FALSE;
                o->fnGetMotion()->fnRemapKeys(block.nFrameCount);
            }
        }
    }
    // The document's own values change after the objects were handled, so a failure above returns
    // with frame count, rate and format still as they were.
    doc->m_nFrameCount = block.nFrameCount;
    doc->m_dFrameRate = block.dFrameRate;
    doc->fnSetFrameFormat(block.nWidth, block.nHeight, block.dPasteboard);
    VxNotifyFrame(view, VXN_FRAMEPROPS, 65537, reinterpret_cast<LPARAM>(doc));
    doc->UpdateAllViews(nullptr, VUH_REDRAW);
    doc->UpdateAllViews(nullptr, VUH_TIME_CHANGED);
    return TRUE;
}

// ---------------------------------------------------------------- background

void CBackgroundUndo::fnInit(const CVxBackground& oldBg, const CVxBackground& newBg) {
    m_old = oldBg;
    m_new = newBg;
}

BOOL CBackgroundUndo::fnUndoStep(int nAction, CDocument* pDoc, CView* pView) {
    if (nAction != UNDO_ACTION_UNDO && nAction != UNDO_ACTION_REDO)
        return TRUE;
    CVxView* view = VxStepView(pView);
    // The document passed in is preferred, and the view serves to find it when that is null. At
    // least one of the two must be given.
    auto* doc = static_cast<CVxDoc*>(pDoc ? pDoc : view->GetDocument());
    CVxBackground& bg = doc->m_background;
    // The reference makes this assignment change the document directly. The fallbacks below alter
    // that copy and not m_old or m_new, so a later step tries the image again.
    bg = nAction == UNDO_ACTION_UNDO ? m_old : m_new;
    // Two results make the background fall back to a plain color: -1 does so silently, 0 after a
    // message with the missing path. With another result the recorded kind stays. The step counts
    // as done in each case.
    const int loaded = bg.fnLoadImage(0);
    if (loaded == -1) {
        bg.m_nKind = CVxBackground::KIND_COLOR;
    } else if (loaded == 0) {
        c32ResetDLLErrInfo();
        CString text;
        text.Format(VxString(30005), static_cast<LPCSTR>(bg.fnGetMissingPath()));
        VxMessageBox(text, MB_OK | MB_ICONEXCLAMATION);
        bg.m_nKind = CVxBackground::KIND_COLOR;
    }
    if (view) {
        // The view is switched to preview and its outline map dropped before the canvas is
        // invalidated, so the repaint happens in the new mode.
        view->m_nDisplayMode = VXMODE_PREVIEW;
        view->fnDiscardOutlineMap();
        VxNotifyFrame(view, VXN_VIEWMODE, 0, 0);
        view->fnInvalidate(view->fnCanvasRect(), FALSE, FALSE);
    }
    doc->UpdateAllViews(nullptr, VUH_REDRAW);
    return TRUE;
}

// ---------------------------------------------------------------- grid and guides

tagGRIDGUIDEOPT VxGetGridGuideOpt(const CVxDoc* pDoc) {
    // Gathers the options from the grid and the guides into one block. VxSetGridGuideOpt writes
    // the same fields back; a field added to one function has to be added to the other, or an undo
    // will not bring it back.
    tagGRIDGUIDEOPT o;
    o.nGridReserved = pDoc->m_grid.m_nReserved1;
    o.dSpacingX = pDoc->m_grid.m_dSpacingX;
    o.dSpacingY = pDoc->m_grid.m_dSpacingY;
    o.dGridSnap = pDoc->m_grid.m_dSnap;
    o.crGrid = pDoc->m_grid.m_crColor;
    o.crGuide = pDoc->m_guides.m_crColor;
    o.dGuideSnap = pDoc->m_guides.m_dSnap;
    return o;
}

void VxSetGridGuideOpt(CVxDoc* pDoc, const tagGRIDGUIDEOPT& o) {
    pDoc->m_grid.m_nReserved1 = o.nGridReserved;
    pDoc->m_grid.m_dSpacingX = o.dSpacingX;
    pDoc->m_grid.m_dSpacingY = o.dSpacingY;
    pDoc->m_grid.m_dSnap = o.dGridSnap;
    pDoc->m_grid.m_crColor = o.crGrid;
    pDoc->m_guides.m_crColor = o.crGuide;
    pDoc->m_guides.m_dSnap = o.dGuideSnap;
}

void CGridGuideUndo::fnInit(const tagGRIDGUIDEOPT& oldOpt, const tagGRIDGUIDEOPT& newOpt) {
    m_old = oldOpt;
    m_new = newOpt;
}

BOOL CGridGuideUndo::fnUndoStep(int nAction, CDocument* pDoc, CView*) {
    if (nAction != UNDO_ACTION_UNDO && nAction != UNDO_ACTION_REDO)
        return TRUE;
    // The view is not used here, so unlike in the background step the document pointer must not be
    // null.
    auto* doc = static_cast<CVxDoc*>(pDoc);
    VxSetGridGuideOpt(doc, nAction == UNDO_ACTION_UNDO ? m_old : m_new);
    doc->UpdateAllViews(nullptr, 7);
    return TRUE;
}

namespace {
// Every direction other than VXGUIDE_VERT is treated as horizontal.
CPtrArray& GuidesOf(CVxDoc* doc, int nDir) {
    return nDir == VXGUIDE_VERT ? doc->m_guides.m_vert : doc->m_guides.m_horz;
}

// The index of the guide exactly at the position in its direction.
int FindGuide(CVxDoc* doc, double pos, int nDir) {
    // The other direction is given DBL_MAX, a place where no real guide lies, and the tolerance is
    // 0.0. A vertical guide at 120 is sought as (120, DBL_MAX, 0.0) and its index read from
    // second. A negative result means none was found.
    const auto found = nDir == VXGUIDE_VERT ? doc->m_guides.fnFindGuide(pos, DBL_MAX, 0.0)
                                            : doc->m_guides.fnFindGuide(DBL_MAX, pos, 0.0);
    return nDir == VXGUIDE_VERT ? found.second : found.first;
}

// One guide more at the position: a guide already there counts once more,
// else a new one goes at the index (the end when it is outside).
BOOL AddGuideAt(CVxDoc* doc, double pos, int nDir, int nIndex) {
    // With three guides, index 1 goes on to the insertion below, while index 3 lies past the last
    // one and is left to fnAddGuide.
    if (FindGuide(doc, pos, nDir) >= 0 || nIndex < 0 || nIndex >= GuidesOf(doc, nDir).GetSize())
        return doc->m_guides.fnAddGuide(nDir == VXGUIDE_HORZ, nDir == VXGUIDE_VERT, pos, pos);
    auto* g = new (std::nothrow) tagGUIDE{pos, 1};
    if (!g)
        return FALSE;
    // InsertAt may throw when the array has to grow. The new guide is then not in the array yet
    // and has to be deleted here.
    try {
        GuidesOf(doc, nDir).InsertAt(nIndex, g);
    } catch (CException* e) {
        e->Delete();
        delete g;
        return FALSE;
    }
    return TRUE;
}

void RemoveGuideAt(CVxDoc* doc, int nIndex, int nDir) {
    doc->m_guides.fnRemoveGuide(nDir == VXGUIDE_HORZ, nDir == VXGUIDE_VERT, nIndex, nIndex);
}

// Moves one use of the guide at `from` to `to`: a guide used once whose
// new place is free keeps its index; otherwise one use goes and one is
// added.
BOOL MoveGuide(CVxDoc* doc, double from, double to, int nDir) {
    const int at = FindGuide(doc, from, nDir);
    if (at < 0)
        return FALSE;
    auto* g = static_cast<tagGUIDE*>(GuidesOf(doc, nDir)[at]);
    // Changing the position in place keeps the guide's index. When a guide at 10 has count 2 and
    // one use moves to 25, the other use must stay at 10, so the code below removes one use and
    // adds one at 25.
    if (g->nCount == 1 && FindGuide(doc, to, nDir) < 0) {
        g->dPos = to;
        return TRUE;
    }
    RemoveGuideAt(doc, at, nDir);
    return doc->m_guides.fnAddGuide(nDir == VXGUIDE_HORZ, nDir == VXGUIDE_VERT, to, to);
}
} // namespace

CMoveGuideUndo::CMoveGuideUndo(double dOld, double dNew, int nDir, UINT nNameId)
    : CVxUndo(nNameId), m_dOld(dOld), m_dNew(dNew), m_nDir(nDir) {}

BOOL CMoveGuideUndo::fnUndoStep(int nAction, CDocument* pDoc, CView*) {
    if (nAction != UNDO_ACTION_UNDO && nAction != UNDO_ACTION_REDO)
        return TRUE;
    auto* doc = static_cast<CVxDoc*>(pDoc);
    // The guide is found by its position and not by an index, so the stored values must equal the
    // guide's position exactly. The views are updated even when no guide was found.
    const BOOL ok = nAction == UNDO_ACTION_UNDO ? MoveGuide(doc, m_dNew, m_dOld, m_nDir)
                                                : MoveGuide(doc, m_dOld, m_dNew, m_nDir);
    doc->UpdateAllViews(nullptr, 7);
    return ok;
}

CAddGuideUndo::CAddGuideUndo(double dPos, int nDir, UINT nNameId) : CVxUndo(nNameId), m_dPos(dPos), m_nDir(nDir) {}

BOOL CAddGuideUndo::fnUndoStep(int nAction, CDocument* pDoc, CView*) {
    if (nAction != UNDO_ACTION_UNDO && nAction != UNDO_ACTION_REDO)
        return TRUE;
    auto* doc = static_cast<CVxDoc*>(pDoc);
    BOOL ok = TRUE;
    if (nAction == UNDO_ACTION_UNDO) {
        const int at = FindGuide(doc, m_dPos, m_nDir);
        // A guide that is no longer there leaves nothing to undo, and the step still succeeds.
        if (at >= 0)
            RemoveGuideAt(doc, at, m_nDir);
    } else {
        ok = doc->m_guides.fnAddGuide(m_nDir == VXGUIDE_HORZ, m_nDir == VXGUIDE_VERT, m_dPos, m_dPos);
    }
    doc->UpdateAllViews(nullptr, 7);
    return ok;
}

CDeleteGuideUndo::CDeleteGuideUndo(int nIndex, double dPos, int nDir, UINT nNameId)
    : CVxUndo(nNameId), m_nIndex(nIndex), m_dPos(dPos), m_nDir(nDir) {}

BOOL CDeleteGuideUndo::fnUndoStep(int nAction, CDocument* pDoc, CView*) {
    if (nAction != UNDO_ACTION_UNDO && nAction != UNDO_ACTION_REDO)
        return TRUE;
    auto* doc = static_cast<CVxDoc*>(pDoc);
    BOOL ok = TRUE;
    // The redo removes by index, not by position. It therefore depends on the undo having put the
    // guide back at m_nIndex, which is why AddGuideAt is given the index.
    if (nAction == UNDO_ACTION_UNDO)
        ok = AddGuideAt(doc, m_dPos, m_nDir, m_nIndex);
    else
        RemoveGuideAt(doc, m_nIndex, m_nDir);
    doc->UpdateAllViews(nullptr, 7);
    return ok;
}
