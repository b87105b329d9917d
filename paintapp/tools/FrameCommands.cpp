// The view's frame commands: insert (33328), duplicate (33329), delete
// (33330) and replace (33331) frames, each one undo step.

#include "paintapp/tools/FrbView.h"

#include <algorithm>

#include "paintapp/document/FrameTime.h"
#include "paintapp/document/FrameUndo.h"
#include "paintapp/document/FrbCore.h"
#include "paintapp/document/FrbStrings.h"
#include "paintapp/document/Settings.h"
#include "paintapp/tools/Transform.h"
#include "platform/suite/z32comm/ErrInfo.h"
#include "platform/suite/zfccomm/Messages.h"

// Runs the commands that insert, duplicate, delete and replace frames. OnFrameCommand settles
// pending work, clears the error state and routes the command id to one method; that method has
// the hook fill an FrbFrameRequest, limits the answer to what the document allows and makes the
// change. Insert, duplicate and delete take a record before the change and hand it to the undo
// history once the change has succeeded, while replace adds its undo entry first. A hook that is
// unset or returns FALSE ends the command with the frames untouched.
std::function<BOOL(CFrbView&, UINT, FrbFrameRequest&)>& FrbFrameDialogHook() {
    static std::function<BOOL(CFrbView&, UINT, FrbFrameRequest&)> s_hook;
    return s_hook;
}

namespace {

// The destructor ends the wait cursor on each return path after the scope is opened, the failing
// ones included.
struct WaitScope {
    explicit WaitScope(CCmdTarget& t) : target(t) { target.BeginWaitCursor(); }
    ~WaitScope() { target.EndWaitCursor(); }
    CCmdTarget& target;
};

int Held(const CFrbDoc& d) {
    // Both ends are inclusive: first 0 and last 9 hold 10 frames.
    return d.m_nLast - d.m_nFirst + 1;
}

// The document is full: 24066 with the maximum as a time and a count.
bool RefuseWhenFull(CFrbDoc& d) {
    const int max = FrbMaxFrames();
    // Passing this test leaves room for at least one frame, which the callers need: their
    // nMaxCount is then 1 or more, a valid upper bound for std::clamp.
    if (Held(d) < max)
        return false;
    int h = 0, m = 0, s = 0, f = 0;
    SplitFrameTime(max, double(int(d.m_fRate)), &h, &m, &s, &f);
    zlShowMessageText(nullptr, MB_OK | MB_ICONEXCLAMATION, FrbFormat(24066, h, m, s, f, max).c_str());
    return true;
}

// The last base index the base can give (0-based).
int LastBaseIndex(const CFrbDoc& d) {
    if (!d.m_pBase)
        return -1;
    // dwFrames is a count, so one comes off to give an index; m_nLast is used as an index already.
    // Without a base the result is -1.
    if (d.m_pBase->m_nKind == 1 && d.m_pBase->m_pInfo)
        return int(d.m_pBase->m_pInfo->dwFrames) - 1;
    return d.m_pBase->m_nLast;
}

// Makes the frame-array record outside the history, as the managed entry
// takes it over later: a stand-alone entry's capture.
CFrmArrayUndoInfo* BeginFrameRecord(CFrbDoc& d, UINT nName, int nStart, int nCount, int nFrame) {
    FrbFrameSpan span{nStart, nCount};
    CFrbUndo alone(nName, FrameArrayUndoProc, &span, nFrame);
    if (!FrameArrayUndoProc(UNDO_ACTION_RECORD, &alone, &d, nullptr))
        return nullptr;
    // The caller owns the returned record and must either delete it or pass it to
    // CommitFrameRecord.
    auto* rec = static_cast<CFrmArrayUndoInfo*>(alone.m_pData);
    // Has to run before the frames change, as the count kept is that of the old state.
    rec->m_nFrameCount = Held(d);
    return rec;
}

// Hands the record to the history (or frees it with undo off).
void CommitFrameRecord(CFrbDoc& d, CFrbView& v, UINT nName, CFrmArrayUndoInfo* rec) {
    if (d.m_undo.fnGetUndoLevel() <= 0) {
        delete rec;
        return;
    }
    // The record reaches the history through this call, not through the null parameter of
    // fnAddUndo, so a refused entry must clear it again.
    FrbSetUndoRecord(rec);
    if (!d.m_undo.fnAddUndo(0, nName, FrameArrayUndoProc, nullptr, &v, TRUE))
        FrbSetUndoRecord(nullptr);
}

} // namespace

void CFrbDoc::fnDropPaintLayers() {
    if (!m_pFrames)
        return;
    for (CFrameLayer* layer : m_pFrames->m_layers)
        if (layer && layer->m_pPntLayer) {
            delete layer->m_pPntLayer;
            // Nulled at once, since the frame layer itself lives on and would otherwise point at a
            // deleted object.
            layer->m_pPntLayer = nullptr;
        }
}

BOOL CFrbView::fnInsertFramesCommand() {
    CFrbDoc* d = GetDocument();
    if (!d || !fnHasCurrentFrame() || RefuseWhenFull(*d))
        return FALSE;
    FrbFrameRequest r;
    r.nMaxCount = FrbMaxFrames() - Held(*d);
    r.nFirst = r.nLast = m_nCurFrame;
    if (!FrbFrameDialogHook() || !FrbFrameDialogHook()(*this, 33328, r))
        return FALSE;
    const int n = std::clamp(r.nCount, 1, r.nMaxCount);
    d->fnDropPaintLayers();
    WaitScope wait(*this);
    // With frame 4 current, the new frames start at 5 when placed after it and at 4 when placed
    // before.
    const int p = m_nCurFrame + (r.bAfter ? 1 : 0);
    CFrmArrayUndoInfo* rec = BeginFrameRecord(*d, 26103, p, n, m_nCurFrame);
    if (!rec)
        return FALSE;
    if (!d->fnInsertFrames(p, n, nullptr)) {
        delete rec;
        return FALSE;
    }
    const int last = LastBaseIndex(*d);
    // nBasePos is 1-based and the range 0-based with both ends included: position 5 with 3 frames
    // gives 4 to 6.
    if (r.nSource == 1 && d->m_pBase)
        d->m_pBase->fnSetRange(r.nBasePos - 1, r.nBasePos + n - 2);
    for (int i = 0; i < n; ++i) {
        CFrameLayer* layer = d->fnGetLayer(p + i);
        // Frames past the end of the base repeat its last picture: position 5, 3 frames and last
        // index 5 give 4, 5, 5.
        layer->m_nBaseIndex = r.nSource == 1 ? std::min(r.nBasePos - 1 + i, last) : FRB_NO_BASE;
        layer->fnMarkChanged(FRB_CHANGED_IMAGE);
    }
    CommitFrameRecord(*d, *this, 26103, rec);
    d->fnRangeChanged(1, p, n);
    d->UpdateAllViews(nullptr);
    return TRUE;
}

BOOL CFrbView::fnDuplicateFrameCommand() {
    CFrbDoc* d = GetDocument();
    if (!d || !fnHasCurrentFrame() || RefuseWhenFull(*d))
        return FALSE;
    FrbFrameRequest r;
    r.nMaxCount = FrbMaxFrames() - Held(*d);
    r.nFirst = r.nLast = m_nCurFrame;
    if (!FrbFrameDialogHook() || !FrbFrameDialogHook()(*this, 33329, r))
        return FALSE;
    const int n = std::clamp(r.nCount, 1, r.nMaxCount);
    d->fnDropPaintLayers();
    WaitScope wait(*this);
    const int cur = m_nCurFrame;
    CFrmArrayUndoInfo* rec = BeginFrameRecord(*d, 26104, cur + 1, n, cur);
    if (!rec)
        return FALSE;
    if (!d->fnDuplicateFrame(cur, n)) {
        delete rec;
        return FALSE;
    }
    // The copies follow their source: duplicating frame 3 twice marks frames 4 and 5.
    for (int i = 1; i <= n; ++i)
        d->fnGetLayer(cur + i)->fnMarkChanged(FRB_CHANGED_ALL);
    CommitFrameRecord(*d, *this, 26104, rec);
    d->fnRangeChanged(2, cur, n);
    d->UpdateAllViews(nullptr);
    return TRUE;
}

BOOL CFrbView::fnDeleteFramesCommand() {
    CFrbDoc* d = GetDocument();
    if (!d || !fnHasCurrentFrame())
        return FALSE;
    FrbFrameRequest r;
    r.nFirst = r.nLast = m_nCurFrame;
    if (!FrbFrameDialogHook() || !FrbFrameDialogHook()(*this, 33330, r))
        return FALSE;
    const int a = std::max(r.nFirst, d->m_nFirst), b = std::min(r.nLast, d->m_nLast);
    // A document keeps one frame at least.
    if (a > b || b - a + 1 >= Held(*d)) {
        // A range covering all frames ends here too, for example 0 to 9 of 10, and so does one
        // wholly outside the document, which leaves a above b. OnFrameCommand shows the recorded
        // error.
        c32SetDLLErrInfo(nullptr, 3200, 2, 14611, 3, 1);
        return FALSE;
    }
    d->fnDropPaintLayers();
    WaitScope wait(*this);
    const int n = b - a + 1;
    CFrmArrayUndoInfo* rec = BeginFrameRecord(*d, 26105, a, n, m_nCurFrame);
    if (!rec)
        return FALSE;
    if (!d->fnDeleteFrames(a, n, &rec->m_layers)) {
        delete rec;
        return FALSE;
    }
    // Views on a deleted frame go to the first one; views past the new end
    // to the last one.
    POSITION pos = d->GetFirstViewPosition();
    while (pos) {
        auto* v = dynamic_cast<CFrbView*>(d->GetNextView(pos));
        if (!v || !v->fnHasCurrentFrame())
            continue;
        // With frames 0 to 9 and 2 to 4 deleted, the last is 6: a view on 3 goes to frame 0, one
        // on 8 goes to 6, and one on 5 keeps its number.
        if (v->m_nCurFrame >= a && v->m_nCurFrame <= b) {
            v->m_nCurFrame = FRB_NO_FRAME;
            v->fnGoToFrame(d->m_nFirst, FALSE);
        } else if (v->m_nCurFrame > d->m_nLast) {
            v->m_nCurFrame = FRB_NO_FRAME;
            v->fnGoToFrame(d->m_nLast, FALSE);
        }
    }
    CommitFrameRecord(*d, *this, 26105, rec);
    d->fnRangeChanged(3, a, n);
    d->UpdateAllViews(nullptr);
    return TRUE;
}

BOOL CFrbView::fnReplaceFramesCommand() {
    CFrbDoc* d = GetDocument();
    if (!d || !fnHasCurrentFrame())
        return FALSE;
    FrbFrameRequest r;
    const int cur = m_nCurFrame;
    r.nMaxCount = d->m_nLast - cur + 1;
    r.nFirst = r.nLast = cur;
    if (!FrbFrameDialogHook() || !FrbFrameDialogHook()(*this, 33331, r))
        return FALSE;
    const int n = std::clamp(r.nCount, 1, r.nMaxCount);
    WaitScope wait(*this);
    const int last = LastBaseIndex(*d);
    // nBasePos + n - 2 is the last 0-based index wanted: position 8 with 5 frames needs 11, so a
    // base ending at 9 asks first. Nothing has changed yet, so a refusal needs no undoing.
    if (r.nSource == 1 && last > 0 && last < r.nBasePos + n - 2 &&
        zlShowMessageText(nullptr, MB_OKCANCEL | MB_ICONQUESTION, FrbFormat(28952, last + 1).c_str()) != IDOK)
        return FALSE;
    if (d->m_undo.fnGetUndoLevel() > 0) {
        FrbFrameSpan span{cur, n};
        // The entry is added before the loop overwrites the base indices it is meant to bring
        // back.
        if (!d->m_undo.fnAddUndo(0, 26106, BVIndexUndoProc, &span, this, TRUE))
            return FALSE;
    }
    if (r.nSource == 1 && d->m_pBase)
        d->m_pBase->fnSetRange(r.nBasePos - 1, r.nBasePos + n - 2);
    for (int i = 0; i < n; ++i) {
        CFrameLayer* layer = d->fnGetLayer(cur + i);
        if (!layer)
            return FALSE;
        layer->m_nBaseIndex = r.nSource == 1 ? std::min(r.nBasePos - 1 + i, last) : FRB_NO_BASE;
    }
    d->fnFramesChanged(cur, n, 1);
    d->UpdateAllViews(nullptr);
    return TRUE;
}

void CFrbView::OnFrameCommand(UINT nID) {
    if (!fnFinishPending(FALSE))
        return;
    // Cleared so that the check at the end sees only what this command recorded.
    c32ResetDLLErrInfo();
    DropFloatingLayers(FALSE);
    BOOL ok = TRUE;
    switch (nID) {
    case 33328:
        ok = fnInsertFramesCommand();
        break;
    case 33329:
        ok = fnDuplicateFrameCommand();
        break;
    case 33330:
        ok = fnDeleteFramesCommand();
        break;
    case 33331:
        ok = fnReplaceFramesCommand();
        break;
    default:
        break;
    }
    int code = 0;
    // A failure without a recorded error, such as a cancelled dialog, stays silent, and so does
    // code 5200.
    if (!ok && c32GetDLLErrorInfo(nullptr, &code, nullptr, nullptr, nullptr, nullptr) && code != 5200)
        zlShowErrMessage(nullptr);
}
