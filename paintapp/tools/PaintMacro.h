#pragma once
// Paint macros: the brush strokes recorded while the Record button is down,
// kept as one flat block (a gallery item's data) and replayed over frames.
//
// The flat block holds the events from the newest to the oldest, each as
// little-endian int32 values:
//   kind 1   (a tool and its options) kind, x, y, flags, tool id, options
//            size, then the options bytes                 24 + options size
//   kind 514 (button up, closing a stroke) kind, x, y, flags, events of the
//            stroke, its data size, stroke number, events so far, engine
//            queues so far                                                36
//   kind 512 (move), 513 (button down) kind, x, y, flags                  16
// The first record is therefore the last stroke's button-up, whose events
// so far and queues describe the whole macro. A queue is a run of 16 dabs of
// the paint engine; a replay limited to n queues draws the macro's first n
// queues, so growing limits draw its strokes on frame by frame.
//
// Blocks come from gallery files that other programs may have written: a
// block is taken only when every record lies inside it, is of a known kind,
// and the first record's totals agree with what the block holds.

#include <cstdint>
#include <vector>

#include "platform/base/Geometry.h"
#include "platform/base/Types.h"
#include "platform/suite/z32base/Buf32.h"
#include "platform/suite/zfcbuf/CBuf.h"

class CzPaintBase;
class CzZPECallBack;
class CFrbView;

enum : int32_t {
    FRB_MACRO_TOOL = 1,
    FRB_MACRO_MOVE = 512,
    FRB_MACRO_DOWN = 513,
    FRB_MACRO_UP = 514,
};

struct FrbMacroEvent {
    int32_t nKind = 0;
    int32_t x = 0, y = 0;
    int32_t nFlags = 0;
    // Tool events.
    int32_t nToolId = 0;
    std::vector<BYTE> options;
    // Button-up events.
    int32_t nStrokeEvents = 0, nStrokeSize = 0, nStroke = 0, nTotalEvents = 0, nQueues = -1;

    int fnSize() const;
};

class CPaintMacro {
public:
    CPaintMacro();
    ~CPaintMacro();
    CPaintMacro(const CPaintMacro&) = delete;
    CPaintMacro& operator=(const CPaintMacro&) = delete;

    // ---- recording
    // Totals cleared, the current frame's picture kept for fnRestoreFrameImage.
    int fnBeginRecording(CFrbView* pView);
    // A tool, down or move event (its stored size follows the kind).
    int fnAddEvent(const FrbMacroEvent& event);
    // The button-up event closes the stroke.
    int fnCloseStroke(FrbMacroEvent event);
    // The engine's queue count goes to the oldest stroke still without one.
    int fnAttachMacroQueues();
    // The newest stroke became an undo step.
    int fnEndStroke();
    // Stroke undo and redo while recording (see the groups below).
    int fnUndoStroke();
    int fnRedoStroke();
    // Ends the recording: with bDiscard the events go; otherwise they become
    // the stored block. 0 when nothing was recorded.
    int fnFinishRecording(BOOL bDiscard);

    // ---- the stored block
    int fnClearStoredMacro();
    // Takes a copy of a block; 0 (code 21001) for an empty one.
    int fnSetStoredMacro(int nSize, const void* pBlock);
    // Hands the stored block out (it is forgotten here).
    int fnTakeStoredMacro(int* pnSize, std::vector<BYTE>* pBlock);
    const std::vector<BYTE>& fnStored() const { return m_stored; }

    // ---- replay
    // Reads the stored block back into events; the total events and queues
    // of the macro. 0 (code 21001) for a block that is refused.
    int fnPreparePlay(int* pnTotalEvents, int* pnQueues);
    // Replays every event on the image and mask, moved by (dx, dy): 1 done,
    // 0 failed, -1 stopped by the user.
    int fnPlayOnFrame(CzZPECallBack* pCallBack, CFrbView* pView, int dx, int dy, HBUF32 hImage, HBUF32 hMask);
    // Puts back the options of every tool the replay chose.
    int fnRecoverToolOptions();
    int fnClearEvents();
    int fnReleasePlay();
    // The tools whose options a replay keeps (tests).
    const std::vector<int>& fnKeptTools() const { return m_keptTools; }

    // ---- bars and the frame's picture
    void fnHideBars();
    void fnShowBars();
    int fnSaveFrameImage(CFrbView* pView);
    void fnRestoreFrameImage();

    // Events from the newest (front) to the oldest.
    const std::vector<FrbMacroEvent>& fnEvents() const { return m_events; }
    int fnTotalSize() const { return m_nTotalSize; }
    int fnTotalEvents() const { return m_nTotalEvents; }
    int fnStrokes() const { return m_nStrokes; }

    // The flat block of events (newest first), and its reading: 1 and the
    // events, or 0 for a block that is refused.
    static std::vector<BYTE> fnFlatten(const std::vector<FrbMacroEvent>& events);
    static int fnParse(const BYTE* pBlock, size_t nSize, std::vector<FrbMacroEvent>* pEvents);

    // Set by fnUndoStroke: the next recorded press carries its tool.
    int m_bOptionsNeeded = 0;
    // Set by the callback object: the replay stops without asking.
    int m_bStopWithoutAsking = 0;

private:
    struct Group {
        int nEvents = 0, nSize = 0;
        bool bComplete = false;
    };
    void fnKeepToolOptions(int nToolId);

    // Newest at the front.
    std::vector<FrbMacroEvent> m_events, m_redoEvents;
    std::vector<Group> m_groups, m_redoGroups;
    int m_nOpenEvents = 0, m_nOpenSize = 0;
    int m_nStrokes = 0, m_nTotalEvents = 0, m_nTotalSize = 0;
    std::vector<BYTE> m_stored;
    std::vector<int> m_keptTools;
    CzPaintBase* m_pActiveTool = nullptr;
    // The picture of the frame when recording began.
    CFrbView* m_pSavedView = nullptr;
    int m_nSavedFrame = 0;
    int m_bSavedFloating = 0;
    CBuf m_savedImage, m_savedMask;
    // Bars hidden while recording.
    int m_bBarShown[3] = {};
};

// The program's one recorder.
CPaintMacro& FrbPaintMacro();
