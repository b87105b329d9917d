/*
 * Records brush strokes as a list of events, packs the list into a flat byte block, and plays such
 * a block back through the engine tools. The list is kept newest first in memory and in the block,
 * so replay walks it backwards. Recording runs from fnBeginRecording through fnAddEvent and
 * fnCloseStroke to fnFinishRecording, which leaves the block in m_stored; fnPreparePlay parses
 * that block back into m_events for fnPlayOnFrame. Recording and replay share m_events, so one
 * replaces the other's list. A copy of the frame's picture is taken when recording begins and can
 * be put back afterwards.
 */
#include "paintapp/tools/PaintMacro.h"

#include <algorithm>
#include <cstring>

#include "paintapp/document/FrbCore.h"
#include "paintapp/document/FrbDoc.h"
#include "paintapp/document/FrbNotices.h"
#include "paintapp/document/FrbStrings.h"
#include "paintapp/document/MainFrm.h"
#include "paintapp/tools/FrbView.h"
#include "paintapp/tools/PaintBaseTool.h"
#include "platform/suite/z32comm/ErrInfo.h"
#include "platform/suite/zfccomm/Messages.h"
#include "platform/suite/zfcpntbp/CzRetouchBase.h"
#include "platform/suite/zfcpntbs/CzZPECallBack.h"

namespace {

constexpr int kModule = 14045;

// Returns 0 so that a failing method can report and leave in one statement. nPlace differs at each
// call in this file, which tells where the error arose.
int Record(int nCode, int nPlace) {
    c32SetDLLErrInfo(nullptr, nCode, 2, kModule, 1, nPlace);
    return 0;
}

// A refused or empty macro: code 21001 with its text.
int RecordBadMacro(int nPlace) {
    c32SetDLLErrInfo(FrbString(24056).c_str(), 21001, 2, kModule, 1, nPlace);
    return 0;
}

// Writes the low byte first, whatever the machine's byte order: 300 becomes 2C 01 00 00. Get32
// must mirror this.
void Put32(std::vector<BYTE>& out, int32_t v) {
    for (int i = 0; i < 4; ++i)
        out.push_back(BYTE(uint32_t(v) >> (8 * i)));
}

// The bytes are joined as unsigned values, since shifting a set top bit into a signed int would
// not be portable.
int32_t Get32(const BYTE* p) {
    return int32_t(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24);
}

CzPaintManager* Manager() {
    CMainFrame* main = FrbMainFrame();
    return main ? &main->m_wndPaintManager : nullptr;
}

} // namespace

// Byte length of the event in the flat block. It must agree with what fnFlatten writes and how far
// fnParse advances, because the stroke sizes summed from it are checked against the block's
// length.
int FrbMacroEvent::fnSize() const {
    switch (nKind) {
    case FRB_MACRO_TOOL:
        return 24 + int(options.size());
    case FRB_MACRO_UP:
        return 36;
    default:
        return 16;
    }
}

// The one macro of the program, built on the first call, so recorder and player work on the same
// lists and stored block.
CPaintMacro& FrbPaintMacro() {
    static CPaintMacro macro;
    return macro;
}

CPaintMacro::CPaintMacro() = default;

CPaintMacro::~CPaintMacro() {
    m_savedImage.bufFree();
    m_savedMask.bufFree();
}

// ---- the flat block ---------------------------------------------------------------

std::vector<BYTE> CPaintMacro::fnFlatten(const std::vector<FrbMacroEvent>& events) {
    // The order of the list is kept, so a finished recording gives a block that starts with the
    // closing record of its newest stroke, as fnParse demands.
    std::vector<BYTE> out;
    for (const FrbMacroEvent& e : events) {
        Put32(out, e.nKind);
        Put32(out, e.x);
        Put32(out, e.y);
        Put32(out, e.nFlags);
        if (e.nKind == FRB_MACRO_TOOL) {
            Put32(out, e.nToolId);
            Put32(out, int32_t(e.options.size()));
            out.insert(out.end(), e.options.begin(), e.options.end());
        } else if (e.nKind == FRB_MACRO_UP) {
            // These five values follow the 16 common bytes and bring the record to 36. Their order
            // is fixed by the offsets read in fnParse.
            for (int32_t v : {e.nStrokeEvents, e.nStrokeSize, e.nStroke, e.nTotalEvents, e.nQueues})
                Put32(out, v);
        }
    }
    return out;
}

// Reads into a local list and hands it over after all checks have passed, so on a 0 return
// *pEvents is unchanged. An empty block is refused; pEvents may be null for a mere check.
int CPaintMacro::fnParse(const BYTE* p, size_t size, std::vector<FrbMacroEvent>* pEvents) {
    std::vector<FrbMacroEvent> events;
    size_t pos = 0;
    while (pos < size) {
        const size_t left = size - pos;
        if (left < 16)
            return 0;
        FrbMacroEvent e;
        e.nKind = Get32(p + pos);
        e.x = Get32(p + pos + 4);
        e.y = Get32(p + pos + 8);
        e.nFlags = Get32(p + pos + 12);
        switch (e.nKind) {
        case FRB_MACRO_TOOL: {
            if (left < 24)
                return 0;
            e.nToolId = Get32(p + pos + 16);
            const int32_t n = Get32(p + pos + 20);
            // A negative length is refused before the cast to size_t, which would turn it into a
            // huge number. The subtraction cannot wrap, as at least 24 bytes are left here.
            if (n < 0 || size_t(n) > left - 24)
                return 0;
            e.options.assign(p + pos + 24, p + pos + 24 + n);
            pos += 24 + size_t(n);
            break;
        }
        case FRB_MACRO_UP:
            if (left < 36)
                return 0;
            e.nStrokeEvents = Get32(p + pos + 16);
            e.nStrokeSize = Get32(p + pos + 20);
            e.nStroke = Get32(p + pos + 24);
            e.nTotalEvents = Get32(p + pos + 28);
            e.nQueues = Get32(p + pos + 32);
            pos += 36;
            break;
        case FRB_MACRO_MOVE:
        case FRB_MACRO_DOWN:
            pos += 16;
            break;
        default:
            return 0;
        }
        events.push_back(std::move(e));
    }
    // The newest record closes the last stroke and counts the whole macro;
    // the strokes' counts add up to the block.
    if (events.empty() || events.front().nKind != FRB_MACRO_UP ||
        events.front().nTotalEvents != int32_t(events.size()) || events.back().nKind == FRB_MACRO_UP)
        return 0;
    // Sums in 64 bits, so that large counts in a damaged block cannot overflow and match by
    // accident.
    int64_t strokeEvents = 0, strokeBytes = 0;
    for (const FrbMacroEvent& e : events)
        if (e.nKind == FRB_MACRO_UP) {
            strokeEvents += e.nStrokeEvents;
            strokeBytes += e.nStrokeSize;
        }
    if (strokeEvents != int64_t(events.size()) || strokeBytes != int64_t(size))
        return 0;
    if (pEvents)
        *pEvents = std::move(events);
    return 1;
}

// ---- recording ----------------------------------------------------------------------

int CPaintMacro::fnBeginRecording(CFrbView* pView) {
    // The old recording and the stored macro are dropped before the picture is saved, so they are
    // gone even when fnSaveFrameImage fails and 0 is returned.
    m_events.clear();
    m_redoEvents.clear();
    m_groups.clear();
    m_redoGroups.clear();
    m_nOpenEvents = m_nOpenSize = 0;
    m_nStrokes = m_nTotalEvents = m_nTotalSize = 0;
    m_stored.clear();
    m_savedImage.bufFree();
    m_savedMask.bufFree();
    return fnSaveFrameImage(pView);
}

// Puts the event in front, as the newest. The open counters change after the insert has succeeded,
// so they still match the list if memory runs out.
int CPaintMacro::fnAddEvent(const FrbMacroEvent& event) {
    try {
        m_events.insert(m_events.begin(), event);
    } catch (const std::bad_alloc&) {
        return Record(1001, 1);
    }
    ++m_nOpenEvents;
    m_nOpenSize += event.fnSize();
    return 1;
}

// Ends the open stroke with a record that carries its own counts and the running totals. A tool
// event with 10 option bytes (34), a move (16) and this record (36) give nStrokeEvents 3 and
// nStrokeSize 86; a following stroke of 2 events would carry nTotalEvents 5. Since each closing
// record holds the total up to itself, the list stays valid when undo makes an older one the
// newest.
int CPaintMacro::fnCloseStroke(FrbMacroEvent event) {
    event.nKind = FRB_MACRO_UP;
    event.nStrokeEvents = m_nOpenEvents + 1;
    m_nOpenSize += 36;
    event.nStrokeSize = m_nOpenSize;
    event.nStroke = ++m_nStrokes;
    m_nTotalEvents += event.nStrokeEvents;
    m_nTotalSize += m_nOpenSize;
    event.nTotalEvents = m_nTotalEvents;
    // -1 marks the queue count as still unknown; fnAttachMacroQueues fills it in later.
    event.nQueues = -1;
    // The group starts incomplete. Until fnEndStroke marks it, undo and redo treat it as part of a
    // larger step.
    const Group g{event.nStrokeEvents, m_nOpenSize, false};
    m_nOpenEvents = m_nOpenSize = 0;
    try {
        m_events.insert(m_events.begin(), std::move(event));
        m_groups.insert(m_groups.begin(), g);
    } catch (const std::bad_alloc&) {
        return Record(1001, 2);
    }
    return 1;
}

// Gives the engine's current queue count to the oldest closing record still waiting for one. Going
// from the newest, nQueues of -1, -1, 3 means the second record gets it: the scan stops at the 3.
// Waiting records are thus served in the order they were closed. Returns 0 when none waits.
int CPaintMacro::fnAttachMacroQueues() {
    FrbMacroEvent* oldest = nullptr;
    for (FrbMacroEvent& e : m_events) {
        if (e.nKind != FRB_MACRO_UP)
            continue;
        if (e.nQueues != -1)
            break;
        oldest = &e;
    }
    if (!oldest)
        return 0;
    oldest->nQueues = CzPaintBase::fnGetMacroQueues();
    return 1;
}

// Marks the newest closed stroke as the end of an undo step.
int CPaintMacro::fnEndStroke() {
    if (m_groups.empty())
        return 0;
    m_groups.front().bComplete = true;
    return 1;
}

namespace {
// The first closing record found is the newest. A count still at -1, or a list without closing
// records, gives 0.
int NewestQueues(const std::vector<FrbMacroEvent>& events) {
    for (const FrbMacroEvent& e : events)
        if (e.nKind == FRB_MACRO_UP)
            return std::max(0, int(e.nQueues));
    return 0;
}
} // namespace

// Takes back one whole step: the newest complete group with the incomplete ones around it. With
// groups, newest first, complete, incomplete, incomplete, complete, the first three move to the
// redo lists and the loop stops at the second complete one, which stays.
int CPaintMacro::fnUndoStroke() {
    if (m_groups.empty())
        return Record(3200, 3);
    m_bOptionsNeeded = 1;
    int complete = 0;
    while (!m_groups.empty()) {
        const Group g = m_groups.front();
        if (g.bComplete && ++complete == 2)
            break;
        if (int(m_events.size()) < g.nEvents)
            return Record(3200, 4);
        // The block of events moves as a whole to the front of the redo list, keeping newest first
        // inside it. The group undone last is therefore the first to be redone.
        m_redoEvents.insert(m_redoEvents.begin(), m_events.begin(), m_events.begin() + g.nEvents);
        m_events.erase(m_events.begin(), m_events.begin() + g.nEvents);
        m_redoGroups.insert(m_redoGroups.begin(), g);
        m_groups.erase(m_groups.begin());
        m_nTotalEvents -= g.nEvents;
        m_nTotalSize -= g.nSize;
        --m_nStrokes;
    }
    CzPaintBase::fnSetMacroStatus(1, NewestQueues(m_events));
    return 1;
}

// Mirrors fnUndoStroke: groups return oldest first, and the complete one that ends the step is the
// last to be moved. In the example there, both incomplete groups come back, then the complete one.
int CPaintMacro::fnRedoStroke() {
    if (m_redoGroups.empty())
        return Record(3200, 5);
    while (!m_redoGroups.empty()) {
        const Group g = m_redoGroups.front();
        if (int(m_redoEvents.size()) < g.nEvents)
            return Record(3200, 6);
        m_events.insert(m_events.begin(), m_redoEvents.begin(), m_redoEvents.begin() + g.nEvents);
        m_redoEvents.erase(m_redoEvents.begin(), m_redoEvents.begin() + g.nEvents);
        m_groups.insert(m_groups.begin(), g);
        m_redoGroups.erase(m_redoGroups.begin());
        m_nTotalEvents += g.nEvents;
        m_nTotalSize += g.nSize;
        ++m_nStrokes;
        if (g.bComplete)
            break;
    }
    CzPaintBase::fnSetMacroStatus(1, NewestQueues(m_events));
    return 1;
}

// Packs the recording into m_stored, or drops it and leaves m_stored alone when bDiscard. The list
// is emptied in both cases. Returns 0 when no closed stroke remains.
int CPaintMacro::fnFinishRecording(BOOL bDiscard) {
    m_redoEvents.clear();
    m_redoGroups.clear();
    m_groups.clear();
    m_nOpenEvents = m_nOpenSize = 0;
    // Events after the last complete stroke (a press never released) are
    // not part of the macro.
    while (!m_events.empty() && m_events.front().nKind != FRB_MACRO_UP)
        m_events.erase(m_events.begin());
    if (m_events.empty())
        return 0;
    if (!bDiscard)
        m_stored = fnFlatten(m_events);
    m_events.clear();
    return bDiscard ? 1 : !m_stored.empty();
}

// ---- the stored block -------------------------------------------------------------

int CPaintMacro::fnClearStoredMacro() {
    m_stored.clear();
    m_keptTools.clear();
    return 1;
}

int CPaintMacro::fnSetStoredMacro(int nSize, const void* pBlock) {
    if (nSize <= 0 || !pBlock)
        return RecordBadMacro(7);
    const BYTE* p = static_cast<const BYTE*>(pBlock);
    m_stored.assign(p, p + nSize);
    return 1;
}

// Hands the block over and leaves the store empty, even when pBlock is null and the caller asked
// for the size alone.
int CPaintMacro::fnTakeStoredMacro(int* pnSize, std::vector<BYTE>* pBlock) {
    if (m_stored.empty())
        return Record(3200, 8);
    if (pnSize)
        *pnSize = int(m_stored.size());
    if (pBlock)
        *pBlock = std::move(m_stored);
    m_stored.clear();
    return 1;
}

// ---- replay -----------------------------------------------------------------------

int CPaintMacro::fnPreparePlay(int* pnTotalEvents, int* pnQueues) {
    m_pActiveTool = nullptr;
    std::vector<FrbMacroEvent> events;
    const int ok = fnParse(m_stored.data(), m_stored.size(), &events);
    m_stored.clear();
    if (!ok)
        return RecordBadMacro(9);
    m_events = std::move(events);
    if (pnTotalEvents)
        *pnTotalEvents = m_events.front().nTotalEvents;
    if (pnQueues)
        *pnQueues = std::max(0, int(m_events.front().nQueues));
    m_keptTools.clear();
    return 1;
}

// Keeps a tool's options once per replay. On a later event for the same tool the macro's options
// are already loaded, and keeping those would lose the user's.
void CPaintMacro::fnKeepToolOptions(int nToolId) {
    CzPaintBase* tool = nullptr;
    CzPaintManager* mgr = Manager();
    if (std::find(m_keptTools.begin(), m_keptTools.end(), nToolId) != m_keptTools.end())
        return;
    if (mgr && mgr->fnGetToolClass(nToolId, &tool) && tool && tool->fnKeepOptions())
        m_keptTools.push_back(nToolId);
}

// Plays the whole list on one frame, with each point moved by (dx, dy). Returns 1 when done, 0 on
// an error and -1 when the user stopped it. m_events is left as it is, so the same macro can be
// played on further frames.
int CPaintMacro::fnPlayOnFrame(CzZPECallBack* pCb, CFrbView* pView, int dx, int dy, HBUF32 hImage,
                               HBUF32 hMask) {
    // The flag is read and cleared at once, so it holds for this one call.
    const int quiet = m_bStopWithoutAsking;
    m_bStopWithoutAsking = 0;
    if (m_events.empty())
        return Record(3200, 10);
    CFrbDoc* doc = pView ? pView->GetDocument() : nullptr;
    CzPaintManager* mgr = Manager();
    for (auto it = m_events.rbegin(); it != m_events.rend(); ++it) {
        const FrbMacroEvent& e = *it;
        if (pCb && pCb->fnIsAbort()) {
            bool stop = true;
            if (!quiet && zlShowMessageText(nullptr, MB_OKCANCEL | MB_ICONQUESTION, FrbString(28043).c_str()) != IDOK) {
                // The user chose to go on: the abort flag is cleared and the callback asked again,
                // so a stop that comes from another source still ends the replay.
                g_bFrbUserAbort = 0;
                stop = pCb->fnIsAbort() != 0;
            }
            if (stop) {
                if (m_pActiveTool)
                    m_pActiveTool->fnFlush(0, 1);
                if (!quiet && doc)
                    doc->fnFramesChanged(pView->m_nCurFrame, 1, 0);
                return -1;
            }
        }
        if (e.nKind == FRB_MACRO_TOOL) {
            if (m_pActiveTool)
                m_pActiveTool->fnDoToolActive(0);
            CzPaintBase* tool = nullptr;
            if (!mgr || !mgr->fnGetToolClass(e.nToolId, &tool) || !tool)
                return RecordBadMacro(11);
            // Must come before fnLoadOptions below, which replaces the options to be kept.
            fnKeepToolOptions(e.nToolId);
            CFrameLayer* layer = doc ? doc->fnGetLayer(pView->m_nCurFrame) : nullptr;
            const bool floating = layer && layer->fnHasFloating();
            // With a floating selection or edit target 1 the tool gets no source callback, and a
            // retouch tool works with the mask; otherwise FrbBrushSource supplies the composed
            // frame.
            const bool own = floating || GetEditTarget() == 1;
            tool->fnSetSrcImgCallBack(own ? nullptr : FrbBrushSource);
            if (auto* retouch = dynamic_cast<CzRetouchBase*>(tool))
                retouch->fnSetWithMask(own ? 1 : 0);
            int size = int(e.options.size());
            if (!tool->fnLoadOptions(&size, e.options.data()))
                return RecordBadMacro(12);
            tool->fnInitRandom();
            tool->fnDoToolActive(1);
            m_pActiveTool = tool;
        }
        if (!m_pActiveTool)
            return RecordBadMacro(13);
        const POINT pt{e.x + dx, e.y + dy};
        switch (e.nKind) {
        // A tool event is also a press: once the tool is active, its point starts the stroke just
        // as a plain press does.
        case FRB_MACRO_TOOL:
        case FRB_MACRO_DOWN:
            if (!m_pActiveTool->fnDoLButtonDown(pCb, pView, pt, hImage, hMask, e.nFlags, nullptr, 0, nullptr))
                return Record(3200, 14);
            break;
        case FRB_MACRO_MOVE:
            m_pActiveTool->fnDoMouseMove(pt, e.nFlags);
            break;
        default:
            m_pActiveTool->fnDoLButtonUp(pt, e.nFlags);
            break;
        }
    }
    return 1;
}

// Gives the tools touched by a replay their own options back, then sets the current tool color.
// Call it before fnReleasePlay, which empties the list it works from. A tool the manager cannot
// find is skipped.
int CPaintMacro::fnRecoverToolOptions() {
    CzPaintManager* mgr = Manager();
    for (int id : m_keptTools) {
        CzPaintBase* tool = nullptr;
        if (!mgr || !mgr->fnGetToolClass(id, &tool) || !tool)
            continue;
        // Flushed first, while the macro's options are still in force.
        tool->fnFlush(1, 1);
        tool->fnRecoverOptions();
        tool->fnSetPaintBaseColor(GetToolColor(0));
    }
    m_keptTools.clear();
    return 1;
}

int CPaintMacro::fnClearEvents() {
    m_events.clear();
    return 1;
}

int CPaintMacro::fnReleasePlay() {
    m_keptTools.clear();
    m_stored.clear();
    m_pActiveTool = nullptr;
    return 1;
}

// ---- bars and the frame's picture ---------------------------------------------

void CPaintMacro::fnHideBars() {
    CMainFrame* main = FrbMainFrame();
    if (!main)
        return;
    CControlBar* bars[3] = {&main->m_wndEditTool, &main->m_wndNavigator, &main->m_wndFrameStrip};
    for (int i = 0; i < 3; ++i) {
        m_bBarShown[i] = bars[i]->m_hWnd && bars[i]->IsWindowVisible();
        if (m_bBarShown[i])
            main->ShowControlBar(bars[i], FALSE, FALSE);
    }
}

void CPaintMacro::fnShowBars() {
    CMainFrame* main = FrbMainFrame();
    if (!main)
        return;
    CControlBar* bars[3] = {&main->m_wndEditTool, &main->m_wndNavigator, &main->m_wndFrameStrip};
    for (int i = 0; i < 3; ++i)
        if (m_bBarShown[i]) {
            main->ShowControlBar(bars[i], TRUE, FALSE);
            // Cleared so that a repeated call does not show a bar the user has closed since.
            m_bBarShown[i] = 0;
        }
}

// Copies what the strokes will change: the floating image and the selection's mask if the frame
// has a floating selection, else the layer's image and mask. View, frame number and kind are noted
// for fnRestoreFrameImage. Returns 0 when the layer cannot be loaded or a copy fails.
int CPaintMacro::fnSaveFrameImage(CFrbView* pView) {
    m_savedImage.bufFree();
    m_savedMask.bufFree();
    m_pSavedView = pView;
    CFrbDoc* doc = pView ? pView->GetDocument() : nullptr;
    CFrameLayer* layer = doc ? doc->fnGetLayer(pView->m_nCurFrame) : nullptr;
    if (!layer || !doc->fnEnsureLoaded(layer))
        return Record(3200, 15);
    m_nSavedFrame = pView->m_nCurFrame;
    m_bSavedFloating = layer->fnHasFloating();
    const CBuf image = m_bSavedFloating ? layer->m_pSel->m_floatImage : layer->m_image;
    const CBuf mask = m_bSavedFloating ? CBuf() : layer->m_mask;
    CBuf maskSource = mask;
    if (m_bSavedFloating)
        maskSource = layer->m_pSel->m_info.hMask;
    if (!image.bufDupBuf(m_savedImage) || !maskSource.bufDupBuf(m_savedMask)) {
        // Both copies go if one failed, so that no half-saved picture can be restored.
        m_savedImage.bufFree();
        m_savedMask.bufFree();
        return Record(1001, 16);
    }
    return 1;
}

// Puts the saved picture back once and redraws the views. It goes to the frame noted when saving,
// not to the view's current one. Without a view window, layer or saved image, the copies are just
// freed.
void CPaintMacro::fnRestoreFrameImage() {
    CFrbView* view = m_pSavedView;
    CFrbDoc* doc = view && view->m_hWnd ? view->GetDocument() : nullptr;
    CFrameLayer* layer = doc ? doc->fnGetLayer(m_nSavedFrame) : nullptr;
    if (!layer || !HBUF32(m_savedImage)) {
        m_savedImage.bufFree();
        m_savedMask.bufFree();
        return;
    }
    if (m_bSavedFloating && layer->fnHasFloating()) {
        layer->m_pSel->m_floatImage.bufFree();
        layer->m_pSel->m_floatImage = m_savedImage;
        HBUF32 old = layer->m_pSel->m_info.hMask;
        layer->m_pSel->m_info.hMask = m_savedMask;
        if (old)
            buf32Free(old);
    } else if (!m_bSavedFloating) {
        layer->m_image.bufFree();
        layer->m_mask.bufFree();
        layer->m_image = m_savedImage;
        layer->m_mask = m_savedMask;
    } else {
        // The floating selection that was saved is gone, so its picture has no place to return to
        // and is dropped.
        m_savedImage.bufFree();
        m_savedMask.bufFree();
    }
    // The frame now holds the saved buffers, so the members are emptied rather than freed; freeing
    // them would take the mask handle away from the selection.
    m_savedImage = CBuf();
    m_savedMask = CBuf();
    view->Invalidate(FALSE);
    view->UpdateWindow();
    doc->fnUpdateFrameViews(view, m_nSavedFrame, 0, nullptr);
    doc->fnFramesChanged(m_nSavedFrame, 1, 0);
}
