// Paint macros: the flat block and its refusal of damaged ones, stroke undo
// while recording, the queue limits of a replay, recording from the Record
// button (bars, system menu, the frame put back) and replays over frames
// with one undo step.

#include <climits>
#include <string>
#include <vector>

#include "paintapp/document/FrbNotices.h"
#include "paintapp/document/FrbPaintCallBack.h"
#include "paintapp/document/FrbStrings.h"
#include "paintapp/document/Settings.h"
#include "paintapp/document/tests/FbTestFiles.h"
#include "paintapp/tests/FbAppFixture.h"
#include "paintapp/tools/FrbView.h"
#include "paintapp/tools/MacroPlay.h"
#include "paintapp/tools/PaintBaseTool.h"
#include "paintapp/tools/PaintMacro.h"
#include "platform/mfc/CMDIFrameWnd.h"
#include "platform/suite/z32comm/ErrInfo.h"
#include "platform/suite/zfcpnmgr/CzPaintManager.h"
#include "platform/user/Menus.h"

namespace {

// Reads two hex digits as one byte and skips spaces only between pairs, so "0c00 05" gives 0c, 00,
// 05. A single digit left at the end is dropped by the i + 1 bound, and std::stoi throws on a pair
// that does not start with a hex digit.
std::vector<BYTE> Hex(const std::string& text) {
    std::vector<BYTE> out;
    for (size_t i = 0; i + 1 < text.size();) {
        if (text[i] == ' ') {
            ++i;
            continue;
        }
        out.push_back(BYTE(std::stoi(text.substr(i, 2), nullptr, 16)));
        i += 2;
    }
    return out;
}

// One stroke of brush 1001 with its 4 option bytes: the button-up (36
// bytes), a move (16) and the tool event (24 + 4), newest first.
const char* kOneStroke =
    "02020000 0c000000 05000000 ffffffff 03000000 50000000 01000000 03000000 02000000"
    "00020000 0a000000 05000000 ffffffff"
    "01000000 02000000 05000000 00020000 e9030000 04000000 a1b2c3d4";

// The block is read as little-endian fields. The button-up at offset 0 holds x 12, y 5, flags -1,
// then 3 events, a stroke size of 0x50 = 80 bytes, stroke 1, 3 events in total and 2 queues. The
// move starts at 36 and the tool event at 52, with tool 0x3e9 = 1001 at 68, the options size at 72
// and the options at 76 to 79.
TEST(PaintMacroBlock, OneStrokeRoundTripsByteForByte) {
    const std::vector<BYTE> block = Hex(kOneStroke);
    ASSERT_EQ(block.size(), 80u);
    std::vector<FrbMacroEvent> events;
    ASSERT_TRUE(CPaintMacro::fnParse(block.data(), block.size(), &events));
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0].nKind, FRB_MACRO_UP);
    EXPECT_EQ(events[0].nTotalEvents, 3);
    EXPECT_EQ(events[0].nQueues, 2);
    EXPECT_EQ(events[1].nKind, FRB_MACRO_MOVE);
    EXPECT_EQ(events[1].x, 10);
    EXPECT_EQ(events[2].nKind, FRB_MACRO_TOOL);
    EXPECT_EQ(events[2].nToolId, 1001);
    EXPECT_EQ(events[2].nFlags, 512);
    EXPECT_EQ(events[2].options, (std::vector<BYTE>{0xa1, 0xb2, 0xc3, 0xd4}));
    // Flattening the parsed events must give back the same 80 bytes, including those no field
    // check above looks at.
    EXPECT_EQ(CPaintMacro::fnFlatten(events), block);
}

// Blocks other programs may have written: each is refused, and the player
// says so (21001) and plays nothing.
TEST(PaintMacroBlock, DamagedBlocksAreRefused) {
    const std::vector<BYTE> good = Hex(kOneStroke);
    struct Case {
        const char* what;
        // Offsets count from the start of the good block. For example, 72 is the low byte of the
        // options size: 5 instead of 4 makes the tool event end at 52 + 24 + 5 = 81, one past the
        // block. Offset 75 is the high byte of the same field, so 0x80 there gives a size that is
        // negative as a signed int.
        size_t offset; // byte to change (SIZE_MAX: none)
        BYTE value;
        // Bytes kept from the front of the good block. 79 cuts off the last option byte; 36 leaves
        // a button-up that still claims 3 events and 80 bytes.
        size_t length;
    } cases[] = {
        {"empty", SIZE_MAX, 0, 0},
        {"unknown kind", 36, 0x03, 80},
        {"options past the end", 72, 0x05, 80},
        {"huge options size", 75, 0x80, 80},
        {"wrong total events", 28, 0x04, 80},
        {"wrong stroke size", 20, 0x51, 80},
        {"truncated record", SIZE_MAX, 0, 79},
        {"only the button-up", SIZE_MAX, 0, 36},
    };
    for (const Case& c : cases) {
        std::vector<BYTE> block(good.begin(), good.begin() + std::min(c.length, good.size()));
        if (c.offset != SIZE_MAX)
            block[c.offset] = c.value;
        // A null event list is allowed: the block is then only checked.
        EXPECT_FALSE(CPaintMacro::fnParse(block.data(), block.size(), nullptr)) << c.what;
        CPaintMacro macro;
        // The error record outlives a case, so it is cleared first; otherwise the 21001 of the
        // case before could satisfy the check below.
        c32ResetDLLErrInfo();
        // A damaged block may be turned down when it is stored or only when the replay is
        // prepared. Either way the code must be 21001 and the event list empty.
        if (macro.fnSetStoredMacro(int(block.size()), block.data())) {
            int events = 0, queues = 0;
            EXPECT_FALSE(macro.fnPreparePlay(&events, &queues)) << c.what;
        }
        int code = 0;
        c32GetDLLErrorInfo(nullptr, &code, nullptr, nullptr, nullptr, nullptr);
        EXPECT_EQ(code, 21001) << c.what;
        EXPECT_TRUE(macro.fnEvents().empty()) << c.what;
    }
}

// Undoing a stroke that never became a step also takes back the complete
// stroke before it; redo brings back exactly one complete stroke's group.
TEST(PaintMacroBlock, StrokeUndoTakesBackTheCompleteStrokeBeforeAnIncompleteOne) {
    CPaintMacro macro;
    // Adds a press and a release, two events, both at x so that a stroke can be recognised later.
    // Without fnEndStroke the stroke is closed but never becomes a complete step.
    auto stroke = [&](int x, bool complete) {
        FrbMacroEvent down;
        down.nKind = FRB_MACRO_DOWN;
        down.x = x;
        macro.fnAddEvent(down);
        FrbMacroEvent up;
        up.x = x;
        macro.fnCloseStroke(up);
        if (complete)
            macro.fnEndStroke();
    };
    stroke(1, true);
    stroke(2, true);
    stroke(3, false);
    ASSERT_EQ(macro.fnTotalEvents(), 6);
    // Six events fall to two: the incomplete stroke 3 and the complete stroke 2 both go, and only
    // stroke 1 is left.
    ASSERT_TRUE(macro.fnUndoStroke());
    EXPECT_EQ(macro.fnTotalEvents(), 2);
    EXPECT_EQ(macro.fnStrokes(), 1);
    EXPECT_EQ(macro.fnEvents().back().x, 1);
    EXPECT_EQ(macro.m_bOptionsNeeded, 1);
    // Only the two events of stroke 2 return, which makes four; stroke 3 is lost for good.
    ASSERT_TRUE(macro.fnRedoStroke());
    EXPECT_EQ(macro.fnTotalEvents(), 4);
    ASSERT_TRUE(macro.fnFinishRecording(FALSE));
    std::vector<FrbMacroEvent> events;
    ASSERT_TRUE(CPaintMacro::fnParse(macro.fnStored().data(), macro.fnStored().size(), &events));
    // The stored block runs newest first, so its front event belongs to stroke 2.
    EXPECT_EQ(events.front().x, 2);
}

// The arguments are the mode, the macro's queues, the number of frames and the frame's index. Mode
// 1 allows queues * (i + 1) / frames, so 20 queues over 10 frames give 2 at index 0 and 20 at
// index 9. Mode 2 runs the same steps backwards, and mode 0 sets no limit.
TEST(PaintMacroBlock, QueueLimitsGrowAndShrinkOverTheFrames) {
    std::vector<int> growing, shrinking;
    for (int i = 0; i < 10; ++i) {
        growing.push_back(FrbMacroQueueLimit(1, 20, 10, i));
        shrinking.push_back(FrbMacroQueueLimit(2, 20, 10, i));
        EXPECT_EQ(FrbMacroQueueLimit(0, 20, 10, i), INT_MAX);
    }
    EXPECT_EQ(growing, (std::vector<int>{2, 4, 6, 8, 10, 12, 14, 16, 18, 20}));
    EXPECT_EQ(shrinking, (std::vector<int>{20, 18, 16, 14, 12, 10, 8, 6, 4, 2}));
    // 3 * 1 / 10 is 0 in whole numbers and is raised to 1.
    EXPECT_EQ(FrbMacroQueueLimit(1, 3, 10, 0), 1); // never below one queue
}

class MacroTest : public FbAppTest {
protected:
    // The hooks and the recording flag are global and would reach into the next test. The hooks go
    // first because one captures this fixture, and the recording is stopped while the base class
    // still has the view open.
    void TearDown() override {
        FrbPlayMacroHook() = nullptr;
        FrbMacroAddedHook() = nullptr;
        if (g_bFrbMacroRecording && FrbActiveView())
            FrbActiveView()->fnStopMacroRecord();
        FbAppTest::TearDown();
    }
    // Starts the program on a 48 x 32 clip, selects tool 508 and lets the messages run before its
    // panel is fetched. The result is false when no clip could be made, or when the view, the
    // panel or its engine tool is missing, so view and brush may be used only after true.
    bool Open(int frames = 5) {
        const std::string clip = fbtest::MakeFfv1Clip("macro.avi", 48, 32, frames);
        if (clip.empty())
            return false;
        EXPECT_TRUE(Start(clip));
        view = FrbActiveView();
        doc = view ? view->GetDocument() : nullptr;
        SetCurrentTool(508);
        driver.PumpUntilIdle();
        brush = dynamic_cast<CPaintBaseTool*>(frame->m_wndOptTool.fnGetPanel(508));
        FrbMacroAddedHook() = [this](const std::vector<BYTE>& b) { recorded = b; };
        return view && brush && brush->fnGetEngineTool();
    }
    // Changes three fields of the tool's current record and writes the whole record back, so the
    // other options stay as they were.
    void SetBrush(CzPaintBase* t, int d) {
        PNTOPTIONS o = t->fnGetOptionsRecord();
        o.nDiameter = uint16_t(d);
        o.nHardness = 100;
        o.nOpacity = 100;
        ASSERT_TRUE(t->fnSetOptionsRecord(o));
    }
    // Points are in image coordinates and are converted at each event. The first is the press,
    // each later one a move, and the release repeats the last position, so three points send a
    // press, two moves and a release. The list must not be empty.
    void Drag(const std::vector<POINT>& image) {
        // One second is longer than the usual 500 ms double-click time, so the press is not paired
        // with that of the drag before.
        driver.Advance(1000);
        POINT c = view->fnImageToClient(image[0]);
        driver.MouseDown(view->m_hWnd, c.x, c.y);
        for (size_t i = 1; i < image.size(); ++i) {
            c = view->fnImageToClient(image[i]);
            driver.MouseMove(view->m_hWnd, c.x, c.y);
        }
        driver.MouseUp(view->m_hWnd, c.x, c.y);
        driver.PumpUntilIdle();
    }
    // The button is a toggle: on does not choose the state but names the one expected after the
    // click. Calls must therefore alternate between true and false.
    void Record(bool on) {
        HWND button = ::GetDlgItem(brush->m_hWnd, 1304);
        ASSERT_NE(button, nullptr);
        driver.Click(button);
        driver.PumpUntilIdle();
        ASSERT_EQ(g_bFrbMacroRecording != 0, on);
    }
    CFrameLayer* Layer(int f) { return doc->fnGetLayer(f); }
    std::vector<BYTE> Image(int f) { return FbPixels(Layer(f)->m_image, 3); }
    std::vector<BYTE> Mask(int f) { return FbPixels(Layer(f)->m_mask, 1); }
    // Paints the strokes with a stand-alone engine tool of the brush's
    // options on copies of the frame's layer: what the strokes give.
    std::pair<std::vector<BYTE>, std::vector<BYTE>> Reference(int f, const std::vector<std::vector<POINT>>& strokes) {
        HBUF32 img = nullptr, msk = nullptr;
        EXPECT_TRUE(buf32DupBuf(Layer(f)->m_image, &img));
        EXPECT_TRUE(buf32DupBuf(Layer(f)->m_mask, &msk));
        CzPaintBase reference(1001, "Brush", 0, 0, 0);
        PNTOPTIONS o = brush->fnGetEngineTool()->fnGetOptionsRecord();
        // The painting colour is taken from the program's tool colour 1, as the record read from
        // the engine tool is not relied on for it.
        o.crColor = GetToolColor(1);
        EXPECT_TRUE(reference.fnSetOptionsRecord(o));
        for (const auto& s : strokes) {
            reference.fnDoLButtonDown(nullptr, nullptr, s[0], img, msk, -1, nullptr, 0, nullptr);
            // The last point is left to the button-up, so a stroke of two points has no move here.
            // Drag does send a move to that point before its release; the comparison expects the
            // same pixels all the same.
            for (size_t i = 1; i + 1 < s.size(); ++i)
                reference.fnDoMouseMove(s[i], -1);
            reference.fnDoLButtonUp(s.back(), -1);
        }
        // The pixels are copied out before the two buffers are freed.
        auto out = std::make_pair(FbPixels(img, 3), FbPixels(msk, 1));
        buf32Free(img);
        buf32Free(msk);
        return out;
    }

    CFrbView* view = nullptr;
    CFrbDoc* doc = nullptr;
    CPaintBaseTool* brush = nullptr;
    // The flat block handed over by the macro-added hook; a later recording replaces it.
    std::vector<BYTE> recorded;
};

// Recording hides three bars and greys the window's system menu; the
// strokes leave the frame as it was when recording stops, and the macro
// replayed 10 pixels to the right paints exactly those strokes moved.
TEST_F(MacroTest, RecordedStrokesReplayMovedByTheOffset) {
    if (!Open())
        GTEST_SKIP() << "no ffmpeg";
    SetBrush(brush->fnGetEngineTool(), 5);
    SetToolColor(1, RGB(200, 30, 40));
    // The navigator is shown first, otherwise finding it hidden while recording would prove
    // nothing.
    frame->ShowControlBar(&frame->m_wndNavigator, TRUE, FALSE);
    driver.PumpUntilIdle();
    const int f = view->m_nCurFrame;
    const auto image0 = Image(f), mask0 = Mask(f);
    CMDIChildWnd* child = frame->MDIGetActive();
    ASSERT_NE(child, nullptr);
    HMENU sys = ::GetSystemMenu(child->m_hWnd, FALSE);
    ASSERT_NE(sys, nullptr);
    // Kept so that the grey bit after recording is compared with what it was, not with a fixed
    // state.
    const UINT firstState = ::GetMenuState(sys, 0, MF_BYPOSITION);

    Record(true);
    EXPECT_FALSE(frame->m_wndEditTool.IsWindowVisible());
    EXPECT_FALSE(frame->m_wndNavigator.IsWindowVisible());
    EXPECT_TRUE(::GetMenuState(sys, 0, MF_BYPOSITION) & MF_GRAYED);
    const std::vector<std::vector<POINT>> strokes{{{5, 5}, {15, 8}, {20, 20}}, {{8, 24}, {16, 24}}};
    for (const auto& s : strokes)
        Drag(s);
    // The strokes must really paint while recording, or the frame found unchanged afterwards would
    // mean nothing.
    EXPECT_NE(Mask(f), mask0);
    Record(false);
    EXPECT_TRUE(frame->m_wndEditTool.IsWindowVisible());
    EXPECT_TRUE(frame->m_wndNavigator.IsWindowVisible());
    EXPECT_EQ(::GetMenuState(sys, 0, MF_BYPOSITION) & MF_GRAYED, firstState & MF_GRAYED);
    EXPECT_EQ(Image(f), image0);
    EXPECT_EQ(Mask(f), mask0);
    ASSERT_FALSE(recorded.empty());

    std::vector<std::vector<POINT>> moved = strokes;
    for (auto& s : moved)
        for (POINT& p : s)
            p.x += 10;
    // Made now, while the frame is back in its state from before the recording, which is also
    // where the replay starts.
    const auto want = Reference(f, moved);
    CPaintMacro& macro = FrbPaintMacro();
    ASSERT_TRUE(macro.fnSetStoredMacro(int(recorded.size()), recorded.data()));
    // The offset is 10, 0, for one frame in mode 0, which plays the whole macro.
    ASSERT_TRUE(brush->fnReplayMacro(view, 10, 0, 1, 0, TRUE));
    EXPECT_EQ(Image(f), want.first);
    EXPECT_EQ(Mask(f), want.second);
    EXPECT_EQ(view->fnUndoText(FALSE, FALSE), FrbFormat(20082, "Play Macro"));
    ASSERT_TRUE(doc->m_undo.fnUndo(view));
    EXPECT_EQ(Mask(f), mask0);
}

// Growing: each frame draws more of the macro; a replay that fails on its
// way (the run passes the last frame) puts every frame back.
TEST_F(MacroTest, GrowingReplaysDrawMoreEachFrameAndAFailedOneRestoresAll) {
    if (!Open(4))
        GTEST_SKIP() << "no ffmpeg";
    SetBrush(brush->fnGetEngineTool(), 3);
    Record(true);
    // Twelve points from x = 2 to 46 give the macro enough events to share out. A macro of 12
    // queues, for example, would be limited to 4, 8 and 12 over three frames.
    std::vector<POINT> line;
    for (int x = 2; x <= 46; x += 4)
        line.push_back(POINT{x, 16});
    Drag(line);
    Record(false);
    ASSERT_FALSE(recorded.empty());

    const int first = view->m_nCurFrame;
    // The masks of all four frames, indexed from the first; both the undo and the failed replay
    // are measured against them.
    std::vector<std::vector<BYTE>> before;
    for (int f = first; f < first + 4; ++f)
        before.push_back(Mask(f));
    CPaintMacro& macro = FrbPaintMacro();
    ASSERT_TRUE(macro.fnSetStoredMacro(int(recorded.size()), recorded.data()));
    // Three frames in mode 1, the growing one; afterwards the view must be on the frame where it
    // started.
    ASSERT_TRUE(brush->fnReplayMacro(view, 0, 0, 3, 1, TRUE));
    EXPECT_EQ(view->m_nCurFrame, first);
    // Counts the mask pixels that are not zero, as a measure of how much was drawn on the frame.
    auto painted = [&](int f) {
        int n = 0;
        for (BYTE m : Mask(f))
            n += m != 0;
        return n;
    };
    EXPECT_LT(painted(first), painted(first + 1));
    EXPECT_LT(painted(first + 1), painted(first + 2));
    // One undo takes back all three frames, since the whole replay is a single step.
    ASSERT_TRUE(doc->m_undo.fnUndo(view));
    for (int f = first; f < first + 3; ++f)
        EXPECT_EQ(Mask(f), before[size_t(f - first)]) << f;

    // From the second frame, three frames pass the end of the document.
    ASSERT_TRUE(view->fnGoToFrame(first + 2, FALSE));
    ASSERT_TRUE(macro.fnSetStoredMacro(int(recorded.size()), recorded.data()));
    // The run would need frames first + 2 to first + 4, but the clip of four ends at first + 3.
    // What was painted before the end was reached must be gone again.
    EXPECT_FALSE(brush->fnReplayMacro(view, 0, 0, 3, 0, TRUE));
    for (int f = first; f < first + 4; ++f)
        EXPECT_EQ(Mask(f), before[size_t(f - first)]) << f;
}

// The first stroke after the brush changed carries the tool's options; a
// stroke with the same brush is a plain press.
TEST_F(MacroTest, AStrokeAfterABrushChangeCarriesTheOptions) {
    if (!Open(2))
        GTEST_SKIP() << "no ffmpeg";
    CzPaintBase* tool = brush->fnGetEngineTool();
    SetBrush(tool, 4);
    Record(true);
    Drag({{4, 4}, {10, 4}});
    Drag({{4, 10}, {10, 10}});
    // Only the diameter changes, from 4 to 9, and that is enough for the next press to carry the
    // options again.
    SetBrush(tool, 9);
    Drag({{4, 20}, {10, 20}});
    Record(false);
    std::vector<FrbMacroEvent> events;
    ASSERT_TRUE(CPaintMacro::fnParse(recorded.data(), recorded.size(), &events));
    std::vector<int> presses; // oldest first
    // Parsed events are newest first, so they are walked backwards to get the presses in drawing
    // order.
    for (auto it = events.rbegin(); it != events.rend(); ++it)
        if (it->nKind == FRB_MACRO_TOOL || it->nKind == FRB_MACRO_DOWN)
            presses.push_back(it->nKind);
    EXPECT_EQ(presses, (std::vector<int>{FRB_MACRO_TOOL, FRB_MACRO_DOWN, FRB_MACRO_TOOL}));
    // The first tool event found from the front is that of the third stroke, so its diameter must
    // be 9; the older one holds 4.
    PNTOPTIONS last{};
    for (const FrbMacroEvent& e : events)
        if (e.nKind == FRB_MACRO_TOOL) {
            ASSERT_TRUE(PntReadOptions(e.options.data(), int(e.options.size()), &last));
            break; // the newest
        }
    EXPECT_EQ(last.nDiameter, 9);
}

// A macro switching tools 61 times: after the replay every tool has the
// options it had before.
TEST_F(MacroTest, EveryToolGetsItsOptionsBackAfterManySwitches) {
    if (!Open(2))
        GTEST_SKIP() << "no ffmpeg";
    CzPaintManager& mgr = frame->m_wndPaintManager;
    // The tool ids of both pages, each fetched by asking for the count and then filling an array
    // of that size. The options in before follow the same order, so index i means the same tool in
    // both.
    std::vector<int> ids;
    for (int page = 0; page < 2; ++page) {
        int n = 0;
        mgr.fnGetNumOfPaintTools(&n, page);
        std::vector<int> v(static_cast<size_t>(n));
        mgr.fnGetAllPaintToolsID(v.data(), page);
        ids.insert(ids.end(), v.begin(), v.end());
    }
    std::vector<PNTOPTIONS> before;
    for (int id : ids) {
        CzPaintBase* t = nullptr;
        ASSERT_TRUE(mgr.fnGetToolClass(id, &t));
        before.push_back(t->fnGetOptionsRecord());
    }
    std::vector<FrbMacroEvent> events; // newest first
    int total = 0, bytes = 0;
    // Builds the block by hand, one press with options and one release per stroke. The tools are
    // taken in turn, starting over after the last id, and the diameters run from 1 to 7 to disturb
    // their options.
    for (int k = 0; k < 61; ++k) {
        const int id = ids[size_t(k) % ids.size()];
        CzPaintBase* t = nullptr;
        mgr.fnGetToolClass(id, &t);
        PNTOPTIONS o = t->fnGetOptionsRecord();
        o.nDiameter = uint16_t(1 + k % 7);
        o.nStrokeMode = 0;
        FrbMacroEvent tev;
        tev.nKind = FRB_MACRO_TOOL;
        tev.x = tev.y = 4 + k % 20;
        tev.nFlags = -1;
        tev.nToolId = id;
        tev.options.resize(PNTOPT_SIZE);
        PntWriteOptions(o, tev.options.data());
        FrbMacroEvent up;
        up.nKind = FRB_MACRO_UP;
        up.x = up.y = tev.x;
        up.nFlags = -1;
        // A stroke is two events: its size is the tool event with its options plus the 36 bytes of
        // the button-up. The parser refuses a block whose counts do not fit, so these must be
        // exact.
        up.nStrokeEvents = 2;
        up.nStrokeSize = tev.fnSize() + 36;
        up.nStroke = k + 1;
        total += 2;
        bytes += up.nStrokeSize;
        // The totals run on from stroke to stroke, and the newest button-up speaks for the whole
        // macro: 122 events and 61 queues after the last one.
        up.nTotalEvents = total;
        up.nQueues = k + 1;
        // Both go to the front, the release after its press, which leaves the newest event first
        // as the block requires.
        events.insert(events.begin(), tev);
        events.insert(events.begin(), up);
    }
    const std::vector<BYTE> block = CPaintMacro::fnFlatten(events);
    ASSERT_EQ(int(block.size()), bytes);
    CPaintMacro& macro = FrbPaintMacro();
    ASSERT_TRUE(macro.fnSetStoredMacro(int(block.size()), block.data()));
    ASSERT_TRUE(brush->fnReplayMacro(view, 0, 0, 1, 0, FALSE));
    // The replay gave the tools other diameters, so equal values here mean that the options were
    // put back.
    for (size_t i = 0; i < ids.size(); ++i) {
        CzPaintBase* t = nullptr;
        mgr.fnGetToolClass(ids[i], &t);
        const PNTOPTIONS now = t->fnGetOptionsRecord();
        EXPECT_EQ(now.nDiameter, before[i].nDiameter) << ids[i];
        EXPECT_EQ(now.nHardness, before[i].nHardness) << ids[i];
    }
}

// While recording the document window keeps its size: minimising and
// closing ask first and Cancel keeps the window and the recording; other
// system commands are dropped without asking.
TEST_F(MacroTest, TheWindowStaysWhileRecording) {
    if (!Open(2))
        GTEST_SKIP() << "no ffmpeg";
    CMDIChildWnd* child = frame->MDIGetActive();
    ASSERT_NE(child, nullptr);
    // Restored first, so that the window found maximised below was maximised by the recording.
    frame->MDIRestore(child);
    driver.PumpUntilIdle();
    Record(true);
    BOOL maximized = FALSE;
    frame->MDIGetActive(&maximized);
    EXPECT_TRUE(maximized); // recording maximises it
    // The handle is kept because the child object may be gone once its window is closed, while
    // IsWindow can still be asked about the handle.
    const HWND hwnd = child->m_hWnd;
    // The answer has to be lined up before the command: SendMessage does not return until the
    // question it opens has been answered.
    driver.OnModal([this](kn::ModalLoop& loop) { driver.Click(::GetDlgItem(loop.window, IDCANCEL)); });
    size_t boxes = driver.MessageBoxes().size();
    child->SendMessage(WM_SYSCOMMAND, SC_MINIMIZE, 0);
    driver.PumpUntilIdle();
    EXPECT_TRUE(FbShowedBox(driver, boxes, FrbString(24059)));
    EXPECT_FALSE(::IsIconic(hwnd));
    EXPECT_TRUE(g_bFrbMacroRecording);
    // Moving to the next window is dropped without a question.
    boxes = driver.MessageBoxes().size();
    // No answer is lined up here, and the count of message boxes must stay the same.
    child->SendMessage(WM_SYSCOMMAND, SC_NEXTWINDOW, 0);
    driver.PumpUntilIdle();
    EXPECT_EQ(driver.MessageBoxes().size(), boxes);
    EXPECT_EQ(frame->MDIGetActive(), child);
    driver.OnModal([this](kn::ModalLoop& loop) { driver.Click(::GetDlgItem(loop.window, IDCANCEL)); });
    boxes = driver.MessageBoxes().size();
    child->SendMessage(WM_SYSCOMMAND, SC_CLOSE, 0);
    driver.PumpUntilIdle();
    EXPECT_TRUE(FbShowedBox(driver, boxes, FrbString(24059)));
    EXPECT_TRUE(::IsWindow(hwnd));
    EXPECT_TRUE(g_bFrbMacroRecording);
    // OK stops the recording and the window closes (its changes not saved).
    driver.OnModal([this](kn::ModalLoop& loop) { driver.Click(::GetDlgItem(loop.window, IDOK)); });
    // The second answer is for the question about saving; the two are used in the order given, OK
    // for the recording and then No.
    driver.OnModal([this](kn::ModalLoop& loop) { driver.Click(::GetDlgItem(loop.window, IDNO)); });
    boxes = driver.MessageBoxes().size();
    child->SendMessage(WM_SYSCOMMAND, SC_CLOSE, 0);
    driver.PumpUntilIdle();
    const std::vector<std::string> texts = FbBoxTexts(driver);
    // Exactly two boxes are expected, the recording question first. A different count ends the
    // test before texts[boxes] is read.
    ASSERT_EQ(texts.size(), boxes + 2);
    EXPECT_EQ(texts[boxes], FrbString(24059));
    EXPECT_FALSE(g_bFrbMacroRecording);
    EXPECT_FALSE(::IsWindow(hwnd));
}

} // namespace
