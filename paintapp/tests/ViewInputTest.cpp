// The frame view's keys and mouse beyond the brushes: page and arrow keys,
// frame steps and cue jumps, the context menu, a running play, and the
// option and colour bars' keys and tool tips; the edit commands' undo
// entry protocol, their memory check and when they are offered.

#include <string>
#include <vector>

#include "paintapp/document/FrbBars.h"
#include "paintapp/document/FrbNotices.h"
#include "paintapp/document/FrbStrings.h"
#include "paintapp/document/FrbUndo.h"
#include "paintapp/tests/FbAppFixture.h"
#include "paintapp/document/tests/FbTestFiles.h"
#include "paintapp/tests/FbAppFixture.h"
#include "paintapp/tools/FrbView.h"
#include "platform/suite/fbrc/Fbrc.h"
#include "paintapp/tools/Tool.h"
#include "platform/mfc/CFrameWnd.h"
#include "platform/suite/z32sel/Z32Sel.h"
#include "platform/suite/z32comm/ErrInfo.h"
#include "platform/suite/zfccomm/Messages.h"
#include "platform/user/User.h"

namespace {

class ViewInputTest : public FbAppTest {
protected:
    // A clip of `frames` frames of w x h, opened, its window `cw` x `ch`.
    bool Open(int frames, int w, int h, int cw = 300, int ch = 260) {
        const std::string clip = fbtest::MakeFfv1Clip("input.avi", w, h, frames);
        if (clip.empty())
            return false;
        EXPECT_TRUE(Start(clip));
        view = FrbActiveView();
        if (!view)
            return false;
        doc = view->GetDocument();
        view->GetParentFrame()->MoveWindow(0, 0, cw, ch);
        driver.PumpUntilIdle();
        view->SetFocus();
        return true;
    }
    CPoint Scroll() const { return view->GetDeviceScrollPosition(); }
    POINT Cursor() const {
        POINT p;
        ::GetCursorPos(&p);
        view->ScreenToClient(&p);
        return p;
    }
    void PlaceCursor(POINT client) {
        view->ClientToScreen(&client);
        ::SetCursorPos(client.x, client.y);
    }
    void Key(UINT key, UINT modifiers = 0) {
        driver.PressKey(key, modifiers);
        driver.PumpUntilIdle();
    }
    void Down(UINT key) {
        driver.KeyDown(key);
        driver.PumpUntilIdle();
    }

    CFrbView* view = nullptr;
    CFrbDoc* doc = nullptr;
};

// Page Up and Page Down scroll a page along the bar they name (Shift:
// across) and only when the view has that bar; Ctrl+Up/Down step frames
// but not while a macro is recorded; Home and End go to the nearest cue
// before and after, and beep when there is none; with Ctrl they go to the
// first and last frame.
TEST_F(ViewInputTest, PageKeysFrameStepsAndCueJumps) {
    if (!Open(9, 256, 48))
        GTEST_SKIP() << "no ffmpeg";
    ASSERT_TRUE(view->fnSetZoom(FrbZoom{1, 4}, nullptr, TRUE)); // 1024 x 192: wider than the client only
    driver.PumpUntilIdle();
    ASSERT_TRUE(view->GetStyle() & WS_HSCROLL);
    ASSERT_FALSE(view->GetStyle() & WS_VSCROLL);
    const CPoint at = Scroll();
    Key(VK_NEXT);
    EXPECT_EQ(Scroll(), at) << "no vertical bar, no vertical page";
    Key(VK_NEXT, kn::TestDriver::Shift);
    EXPECT_EQ(Scroll(), CPoint(at.x + view->m_pageDev.cx, at.y));
    Key(VK_PRIOR, kn::TestDriver::Shift);
    EXPECT_EQ(Scroll(), at);

    ASSERT_TRUE(view->fnSetZoom(FrbZoom{1, 8}, nullptr, TRUE)); // 2048 x 384: both bars
    driver.PumpUntilIdle();
    view->ScrollToPosition(CPoint(0, 0));
    ASSERT_TRUE(view->GetStyle() & WS_VSCROLL);
    Key(VK_NEXT);
    EXPECT_EQ(Scroll(), CPoint(0, view->m_pageDev.cy));
    Key(VK_PRIOR);
    EXPECT_EQ(Scroll(), CPoint(0, 0));

    const int first = doc->m_nFirst;
    ASSERT_TRUE(view->fnGoToFrame(first + 4, FALSE));
    Key(VK_DOWN, kn::TestDriver::Control);
    EXPECT_EQ(view->m_nCurFrame, first + 5);
    Key(VK_UP, kn::TestDriver::Control);
    Key(VK_UP, kn::TestDriver::Control);
    EXPECT_EQ(view->m_nCurFrame, first + 3);
    g_bFrbMacroRecording = 1;
    Key(VK_DOWN, kn::TestDriver::Control);
    EXPECT_EQ(view->m_nCurFrame, first + 3);
    g_bFrbMacroRecording = 0;

    FrbCue cue;
    for (int f : {first + 6, first + 1}) {
        cue.nFrame = f;
        doc->fnAddCue(cue);
    }
    const size_t beeps = driver.Beeps().size();
    struct Step {
        UINT key;
        UINT modifiers;
        int frame; // where the view is after the key
        size_t beeps; // beeps so far
    } steps[] = {
        {VK_END, 0, first + 6, 0},  {VK_END, 0, first + 6, 1}, {VK_HOME, 0, first + 1, 1},
        {VK_HOME, 0, first + 1, 2}, {VK_END, kn::TestDriver::Control, doc->m_nLast, 2},
        {VK_HOME, kn::TestDriver::Control, first, 2},
    };
    for (const Step& s : steps) {
        Key(s.key, s.modifiers);
        EXPECT_EQ(view->m_nCurFrame, s.frame) << s.key << " " << s.modifiers;
        EXPECT_EQ(driver.Beeps().size() - beeps, s.beeps) << s.key << " " << s.modifiers;
    }
    EXPECT_EQ(driver.Beeps().back(), UINT(-1));
    g_bFrbMacroRecording = 1;
    Key(VK_END);
    EXPECT_EQ(view->m_nCurFrame, first);
    EXPECT_EQ(driver.Beeps().size() - beeps, 2u);
    g_bFrbMacroRecording = 0;
}

// Without a selection an arrow moves the cursor by the repeat count plus
// the key-downs since the last key-up, at most 10 (times the factor when
// enlarged); past the image it scrolls a line per pixel beyond and stops
// at the edge. With a selection the cursor stays.
TEST_F(ViewInputTest, ArrowsMoveTheCursorFasterAndScrollAtTheEdge) {
    if (!Open(2, 128, 96))
        GTEST_SKIP() << "no ffmpeg";
    RECT image;
    view->fnGetImageRect(&image);
    ASSERT_EQ(Scroll(), CPoint(0, 0));
    ASSERT_FALSE(view->GetStyle() & (WS_HSCROLL | WS_VSCROLL));
    PlaceCursor(POINT{image.left + 10, image.top + 40});
    std::vector<LONG> xs;
    for (int i = 0; i < 12; ++i) {
        driver.KeyDown(VK_RIGHT);
        driver.PumpUntilIdle();
        xs.push_back(Cursor().x - image.left);
    }
    // 10 + 1 + 2 + ... + 10, then 10 a key-down; the right edge stops it.
    const std::vector<LONG> want{11, 13, 16, 20, 25, 31, 38, 46, 55, 65, 75, 85};
    EXPECT_EQ(xs, want);
    driver.KeyUp(VK_RIGHT);
    Down(VK_RIGHT);
    EXPECT_EQ(Cursor().x - image.left, 86) << "a key-up starts again at one";
    driver.KeyUp(VK_RIGHT);
    for (int i = 0; i < 12; ++i)
        Down(VK_DOWN);
    EXPECT_EQ(Cursor().y, image.bottom - 1) << "stopped one pixel inside the bottom";
    EXPECT_EQ(Scroll(), CPoint(0, 0)) << "nothing to scroll";
    driver.KeyUp(VK_DOWN);
    for (int i = 0; i < 14; ++i)
        Down(VK_LEFT);
    EXPECT_EQ(Cursor().x, image.left);
    driver.KeyUp(VK_LEFT);

    // Enlarged 4 times the image scrolls: a key-down moves 4 pixels, and
    // from the right edge each pixel beyond is a line of scrolling.
    ASSERT_TRUE(view->fnSetZoom(FrbZoom{1, 4}, nullptr, TRUE));
    driver.PumpUntilIdle();
    view->ScrollToPosition(CPoint(0, 0));
    view->fnGetImageRect(&image);
    ASSERT_TRUE(view->GetStyle() & WS_HSCROLL);
    PlaceCursor(POINT{image.right - 3, image.top + 20});
    Down(VK_RIGHT);
    EXPECT_EQ(Cursor().x, image.right - 1);
    EXPECT_EQ(Scroll().x, 2 * view->m_lineDev.cx) << "4 pixels from 3 before the edge: 2 beyond it";
    Down(VK_RIGHT);
    EXPECT_EQ(Cursor().x, image.right - 1);
    EXPECT_EQ(Scroll().x, 2 * view->m_lineDev.cx + 8 * view->m_lineDev.cx);
    driver.KeyUp(VK_RIGHT);

    CFrameLayer* layer = doc->fnGetLayer(view->m_nCurFrame);
    layer->m_pSel = new CSelection;
    const RECT sr{2, 2, 10, 10};
    ASSERT_TRUE(sel32RectMakeMask(&layer->m_pSel->m_info, 0, 0, &sr));
    const POINT before = Cursor();
    const CPoint scrolled = Scroll();
    Down(VK_LEFT);
    EXPECT_EQ(Cursor().x, before.x);
    EXPECT_EQ(Scroll(), scrolled);
    driver.KeyUp(VK_LEFT);
}

// While the view plays, Esc stops the play and other keys do nothing; a
// close, by the command or the window's system menu, stops the play first
// and then closes the document.
TEST_F(ViewInputTest, APlayIsStoppedBeforeKeysAndCloses) {
    if (!Open(4, 64, 48))
        GTEST_SKIP() << "no ffmpeg";
    const int first = doc->m_nFirst;
    for (int area = 0; area < 2; ++area) {
        SCOPED_TRACE(area);
        (area ? view->m_bAreaPlaying : view->m_bPlaying) = 1;
        Key(VK_DOWN, kn::TestDriver::Control);
        EXPECT_EQ(view->m_nCurFrame, first);
        EXPECT_TRUE(view->fnIsPlaying() || view->fnIsAreaPlaying());
        Key(VK_ESCAPE);
        EXPECT_FALSE(view->fnIsPlaying() || view->fnIsAreaPlaying());
        Key(VK_DOWN, kn::TestDriver::Control);
        EXPECT_EQ(view->m_nCurFrame, first + 1);
        Key(VK_UP, kn::TestDriver::Control);
    }

    // A command runs only once the play has stopped.
    view->m_bPlaying = 1;
    Command(33151);
    EXPECT_FALSE(view->fnIsPlaying());
    EXPECT_EQ(GetEditTarget(), 1);

    // Two documents: one closed by its window's system menu, the other by
    // the command.
    const std::string other = fbtest::MakeFfv1Clip("other.avi", 64, 48, 3);
    // The Esc that stopped the play above does not stop this open.
    ASSERT_TRUE(app->OpenFromCommandLine(other.c_str(), int(other.size())));
    driver.PumpUntilIdle();
    for (CFrbDoc* d : FbDocuments(*app)) {
        d->SetModifiedFlag(FALSE);
        d->fnSetChangeFlags(0);
    }
    for (int byCommand = 0; byCommand < 2; ++byCommand) {
        SCOPED_TRACE(byCommand);
        view = FrbActiveView();
        ASSERT_NE(view, nullptr);
        const size_t open = FbDocuments(*app).size();
        if (byCommand) {
            view->m_bAreaPlaying = 1;
            view->GetDocument()->OnFileClose();
        } else {
            view->m_bPlaying = 1;
            view->GetParentFrame()->SendMessage(WM_SYSCOMMAND, SC_CLOSE, 0);
        }
        ASSERT_EQ(FbDocuments(*app).size(), open) << "the close comes again once the play has stopped";
        EXPECT_FALSE(view->fnIsPlaying() || view->fnIsAreaPlaying());
        driver.PumpUntilIdle();
        EXPECT_EQ(FbDocuments(*app).size(), open - 1);
    }
}

// The context menu's commands reach the view; during a stroke it is not
// offered at all.
TEST_F(ViewInputTest, TheContextMenuIsRefusedDuringAStroke) {
    if (!Open(2, 64, 48))
        GTEST_SKIP() << "no ffmpeg";
    SetCurrentTool(508);
    SetEditTarget(3);
    driver.PumpUntilIdle();
    POINT c = view->fnImageToClient(POINT{20, 20});
    driver.MouseDown(view->m_hWnd, c.x, c.y);
    driver.PumpUntilIdle();
    ASSERT_TRUE(g_bFrbPaintStroke);
    bool shown = false;
    driver.OnModal([&](kn::ModalLoop&) {
        shown = true;
        EXPECT_TRUE(driver.ChooseMenuItem(33151));
    });
    POINT s = c;
    view->ClientToScreen(&s);
    view->SendMessage(WM_CONTEXTMENU, WPARAM(view->m_hWnd), MAKELPARAM(s.x, s.y));
    driver.PumpUntilIdle();
    EXPECT_FALSE(shown);
    driver.MouseUp(view->m_hWnd, c.x, c.y);
    driver.PumpUntilIdle();
    ASSERT_FALSE(g_bFrbPaintStroke);
    view->SendMessage(WM_CONTEXTMENU, WPARAM(view->m_hWnd), MAKELPARAM(s.x, s.y));
    driver.PumpUntilIdle();
    EXPECT_TRUE(shown);
    EXPECT_EQ(GetEditTarget(), 1);
}

// Enter and Esc in a panel give the focus back to the main window and
// leave the panel shown; the colour bar's tool buttons name their tools
// in tool tips, found by 5 x column + row.
TEST_F(ViewInputTest, PanelsStayOnEnterAndEscAndToolButtonsHaveTips) {
    if (!Open(2, 64, 48))
        GTEST_SKIP() << "no ffmpeg";
    CFrbApp* program = app.get();
    driver.SetMessageFilter([program](MSG& m) {
        program->m_msgCur = m;
        return m.message == WM_KICKIDLE || program->PreTranslateMessage(&m);
    });
    SetCurrentTool(508);
    driver.PumpUntilIdle();
    CTool* panel = frame->m_wndOptTool.fnGetPanel(508);
    for (UINT key : {VK_RETURN, VK_ESCAPE}) {
        ::SetFocus(panel->GetDlgItem(1301)->m_hWnd);
        Key(key);
        EXPECT_TRUE(::IsWindow(panel->m_hWnd)) << key;
        EXPECT_TRUE(panel->IsWindowVisible()) << key;
        const HWND focus = ::GetFocus();
        EXPECT_TRUE(focus == frame->m_hWnd || ::IsChild(frame->m_hWnd, focus)) << key;
        EXPECT_FALSE(focus == panel->m_hWnd || ::IsChild(panel->m_hWnd, focus)) << key;
    }

    CEditTool& bar = frame->m_wndEditTool;
    RECT group;
    ::GetWindowRect(bar.m_group.m_hWnd, &group);
    bar.ScreenToClient(&group);
    const SIZE b = bar.m_group.m_size;
    // Resting the pointer on a button shows its tip.
    auto restAt = [&](CPoint at) {
        driver.MouseMove(bar.m_hWnd, at.x, at.y);
        driver.MouseMove(bar.m_hWnd, at.x + 1, at.y);
        driver.Advance(::GetDoubleClickTime() + 100);
        // The tip on show, of those the bars and the gallery made.
        for (HWND tip = ::FindWindowExA(nullptr, nullptr, TOOLTIPS_CLASS, nullptr); tip;
             tip = ::FindWindowExA(nullptr, tip, TOOLTIPS_CLASS, nullptr)) {
            char text[128] = {0};
            if (::IsWindowVisible(tip) && ::GetWindowTextA(tip, text, sizeof(text)) > 0)
                return std::string(text);
        }
        return std::string();
    };
    for (int column = 0; column < 2; ++column)
        for (int row = 0; row < 5; ++row) {
            const int id = 500 + 5 * column + row;
            TOOLINFO tool{};
            tool.cbSize = sizeof tool;
            const CPoint at(group.left + column * b.cx + b.cx / 2, group.top + row * b.cy + b.cy - 2);
            ASSERT_EQ(bar.OnToolHitTest(at, &tool), id);
            EXPECT_EQ(tool.uId, reinterpret_cast<UINT_PTR>(bar.m_group.m_buttons[id - 500]));
            EXPECT_EQ(CRect(tool.rect), CRect(group.left + column * b.cx, group.top + row * b.cy,
                                              group.left + (column + 1) * b.cx, group.top + (row + 1) * b.cy));
            const std::string full = FrbString(UINT(id));
            EXPECT_EQ(restAt(at), full.substr(full.find('\n') + 1)) << id;
        }
    EXPECT_EQ(FrbString(505).substr(FrbString(505).find('\n') + 1), "Colour Picker (hold C)");
    driver.SetMessageFilter({});
}

// A record of a frame's mask, for the protocol's tests.
class CMaskRecord : public CFrbUndoRecord {
public:
    std::vector<BYTE> m_mask;
};
class COtherRecord : public CFrbUndoRecord {};

int g_nCaptures = 0;
CMaskRecord* CaptureMask(CFrbUndo& entry, CFrbDoc& doc, CView*, void*) {
    CMaskRecord* rec = FrbNewUndoObject<CMaskRecord>();
    if (rec) {
        ++g_nCaptures;
        rec->m_mask = FbPixels(doc.fnGetLayer(entry.m_nFrame)->m_mask, 1);
    }
    return rec;
}
int ExchangeMask(CMaskRecord& rec, CFrbUndo& entry, CFrbDoc& doc, CView*, int) {
    CFrameLayer* layer = doc.fnGetLayer(entry.m_nFrame);
    std::vector<BYTE> now = FbPixels(layer->m_mask, 1);
    buf32MergeMem(layer->m_mask, 0, 0, rec.m_mask.data(), doc.m_nWidth, doc.m_nHeight);
    rec.m_mask.swap(now);
    return 1;
}
constexpr FRBUNDOPROC MaskUndoProc = FrbCaptureUndoProc<CMaskRecord, CaptureMask, ExchangeMask>;

int RecordedCode() {
    int code = 0;
    c32GetDLLErrorInfo(nullptr, &code, nullptr, nullptr, nullptr, nullptr);
    return code;
}

// An entry whose allocation or capture fails leaves nothing behind;
// cancel puts the captured state back; commit hands the captured record
// to the history (not a new capture); with undo off the record is freed
// and the change stays; a record of another class in the slot is dropped.
TEST_F(ViewInputTest, TheUndoEntryProtocolKeepsFreesOrRestores) {
    if (!Open(3, 64, 48))
        GTEST_SKIP() << "no ffmpeg";
    CFrameLayer* layer = doc->fnGetLayer(view->m_nCurFrame);
    const std::vector<BYTE> mask0 = FbPixels(layer->m_mask, 1);
    const std::vector<BYTE> full(64 * 48, 200);
    auto change = [&] { buf32MergeMem(layer->m_mask, 0, 0, full.data(), 64, 48); };
    const int live = CFrbUndoRecord::s_nLive, steps = doc->m_undo.fnGetUndoCount();
    CFrbUndo* entry = nullptr;
    for (int fail : {1, 2}) {
        SCOPED_TRACE(fail);
        c32ResetDLLErrInfo();
        FrbFailUndoAllocation(fail);
        EXPECT_FALSE(BeginUndoEntry(view, 29071, &entry, MaskUndoProc, nullptr));
        EXPECT_EQ(entry, nullptr);
        EXPECT_EQ(RecordedCode(), 1001);
        EXPECT_EQ(CFrbUndoRecord::s_nLive, live);
    }
    FrbFailUndoAllocation(0);

    ASSERT_TRUE(BeginUndoEntry(view, 29071, &entry, MaskUndoProc, nullptr));
    EXPECT_EQ(CFrbUndoRecord::s_nLive, live + 1);
    change();
    CancelUndoEntry(view, entry, MaskUndoProc);
    EXPECT_EQ(entry, nullptr);
    EXPECT_EQ(FbPixels(layer->m_mask, 1), mask0);
    EXPECT_EQ(CFrbUndoRecord::s_nLive, live);
    EXPECT_FALSE(g_bFrbUndoRestoring);

    g_nCaptures = 0;
    FrbSetUndoRecord(new COtherRecord);
    ASSERT_TRUE(BeginUndoEntry(view, 29071, &entry, MaskUndoProc, nullptr));
    EXPECT_EQ(CFrbUndoRecord::s_nLive, live + 1) << "the other class's record is dropped";
    EXPECT_EQ(FrbTakeUndoRecord(nullptr), nullptr);
    change();
    ASSERT_TRUE(FinishUndoEntry(view, 29071, entry, MaskUndoProc, nullptr));
    EXPECT_EQ(g_nCaptures, 1) << "the history's entry takes the captured record";
    EXPECT_EQ(doc->m_undo.fnGetUndoCount(), steps + 1);
    EXPECT_EQ(view->fnUndoText(FALSE, FALSE), FrbFormat(20082, "Fill"));
    Command(33101);
    EXPECT_EQ(FbPixels(layer->m_mask, 1), mask0);
    Command(33102);
    EXPECT_EQ(FbPixels(layer->m_mask, 1), full);
    Command(33103);
    EXPECT_EQ(CFrbUndoRecord::s_nLive, live);

    ASSERT_TRUE(doc->m_undo.fnSetUndoLevel(0));
    buf32MergeMem(layer->m_mask, 0, 0, mask0.data(), 64, 48);
    ASSERT_TRUE(BeginUndoEntry(view, 29071, &entry, MaskUndoProc, nullptr));
    change();
    EXPECT_TRUE(FinishUndoEntry(view, 29071, entry, MaskUndoProc, nullptr));
    EXPECT_EQ(entry, nullptr);
    EXPECT_EQ(CFrbUndoRecord::s_nLive, live);
    EXPECT_EQ(doc->m_undo.fnGetUndoCount(), 0);
    EXPECT_EQ(FbPixels(layer->m_mask, 1), full);
}

// Fill through the protocol: with undo off it keeps no record, an entry
// that cannot be made leaves the layer as it was, and short of memory the
// command does not run at all (clearing the history still does).
TEST_F(ViewInputTest, FillKeepsNothingItCannotUseAndSkipsWhenShortOfMemory) {
    if (!Open(3, 64, 48))
        GTEST_SKIP() << "no ffmpeg";
    int asked = 0;
    FrbFillHook() = [&](CFrbView&, FrbFillRequest& r) {
        ++asked;
        r = FrbFillRequest{3, 0, 1, 0};
        return TRUE;
    };
    SetEditTarget(1);
    CFrameLayer* layer = doc->fnGetLayer(view->m_nCurFrame);
    const std::vector<BYTE> image0 = FbPixels(layer->m_image, 3), mask0 = FbPixels(layer->m_mask, 1);
    const int live = CFrbUndoRecord::s_nLive;

    for (int fail : {1, 2}) {
        SCOPED_TRACE(fail);
        const size_t boxes = driver.MessageBoxes().size();
        FrbFailUndoAllocation(fail);
        Command(33114);
        EXPECT_EQ(FbPixels(layer->m_image, 3), image0);
        EXPECT_EQ(FbPixels(layer->m_mask, 1), mask0);
        EXPECT_EQ(doc->m_undo.fnGetUndoCount(), 0);
        EXPECT_EQ(CFrbUndoRecord::s_nLive, live);
        EXPECT_EQ(driver.MessageBoxes().size(), boxes + 1) << "the shortage is shown";
    }
    FrbFailUndoAllocation(0);

    ASSERT_TRUE(doc->m_undo.fnSetUndoLevel(0));
    Command(33114);
    EXPECT_EQ(FbPixels(layer->m_image, 3), std::vector<BYTE>(64 * 48 * 3, 255));
    EXPECT_EQ(CFrbUndoRecord::s_nLive, live);

    ASSERT_TRUE(doc->m_undo.fnSetUndoLevel(5));
    Command(33114);
    ASSERT_EQ(doc->m_undo.fnGetUndoCount(), 1);
    asked = 0;
    const size_t boxes = driver.MessageBoxes().size();
    zlInjectMemAvailable(0x80000 - 1);
    Command(33114);
    Command(33112);
    EXPECT_EQ(asked, 0);
    EXPECT_EQ(driver.MessageBoxes().size(), boxes) << "silently";
    EXPECT_EQ(doc->m_undo.fnGetUndoCount(), 1);
    Command(33103);
    EXPECT_EQ(doc->m_undo.fnGetUndoCount(), 0);
    zlInjectMemAvailable(-1);
    Command(33114);
    EXPECT_EQ(asked, 1);
    FrbFillHook() = nullptr;
}

// Which edit commands are offered, by the selection of the frame, of
// other frames and of the previous frame; none while a macro records.
TEST_F(ViewInputTest, EditCommandsAreOfferedByTheSelection) {
    if (!Open(3, 64, 48))
        GTEST_SKIP() << "no ffmpeg";
    const int f1 = doc->m_nFirst, f2 = f1 + 1;
    auto offered = [&](UINT id) { return FbOffered(view, id) == TRUE; };
    auto select = [&](int frame, bool floating) {
        CFrameLayer* l = doc->fnGetLayer(frame);
        delete l->m_pSel;
        l->m_pSel = new CSelection;
        const RECT r{4, 4, 12, 12};
        ASSERT_TRUE(sel32RectMakeMask(&l->m_pSel->m_info, 0, 0, &r));
        if (floating) {
            const BYTE grey[3] = {1, 2, 3};
            ASSERT_TRUE(l->m_pSel->m_floatImage.bufAllocCore(24, 8, 8, 1, grey, nullptr, 0));
            l->m_pSel->m_bFloating = 1;
        }
    };
    const std::vector<UINT> ids{33104, 33105, 33110, 33111, 33112, 33113, 33114, 33115, 33116, 33117,
                                33118, 33119, 33120, 33121, 33122, 33123, 33130};
    auto row = [&] {
        std::string on;
        for (UINT id : ids)
            on += offered(id) ? '1' : '0';
        return on;
    };
    ASSERT_TRUE(view->fnGoToFrame(f2, FALSE));
    ASSERT_TRUE(view->fnGoToFrame(f1, FALSE)); // the previous frame is 2
    //        ids: 04 05 10 11 12 13 14 15 16 17 18 19 20 21 22 23 30
    EXPECT_EQ(row(), "11101110010000000");
    select(f2, true);
    EXPECT_EQ(row(), "11111110010000001") << "frame 2 floats a selection";
    select(f1, false);
    EXPECT_EQ(row(), "11111111111110111") << "a selection here";
    select(f1, true);
    EXPECT_EQ(row(), "11111111111111011") << "floating here";
    g_bFrbMacroRecording = 1;
    for (UINT id : ids)
        EXPECT_FALSE(offered(id)) << id;
    g_bFrbMacroRecording = 0;
}

// The corner box shows only with both scroll bars and opens the navigator
// there; the XOR tracker drawn twice leaves the pixels; dragging it to the
// right edge scrolls the main view exactly to its last position; the
// release frees the cursor clip and closes the navigator.
TEST_F(ViewInputTest, TheCornerBoxOpensTheNavigatorThatScrollsTheView) {
    if (!Open(2, 256, 192, 300, 600))
        GTEST_SKIP() << "no ffmpeg";
    struct Case {
        FrbZoom zoom;
        bool corner;
    } cases[] = {{{0, 1}, false}, {{1, 2}, false}, {{1, 4}, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.zoom.nFactor);
        ASSERT_TRUE(view->fnSetZoom(c.zoom, nullptr, TRUE));
        driver.PumpUntilIdle();
        EXPECT_EQ(view->m_bCornerShown != 0, c.corner);
        EXPECT_EQ(::IsRectEmpty(&view->m_rcCorner) == FALSE, c.corner);
    }
    ASSERT_TRUE(view->GetStyle() & WS_HSCROLL);
    RECT client;
    view->GetClientRect(&client);
    EXPECT_EQ(CRect(view->m_rcCorner), CRect(client.right, client.bottom, client.right + ::GetSystemMetrics(SM_CXVSCROLL),
                                             client.bottom + ::GetSystemMetrics(SM_CYHSCROLL)));
    const POINT box{(view->m_rcCorner.left + view->m_rcCorner.right) / 2,
                    (view->m_rcCorner.top + view->m_rcCorner.bottom) / 2};
    auto hit = [&](POINT p) {
        view->ClientToScreen(&p);
        return view->SendMessage(WM_NCHITTEST, 0, MAKELPARAM(p.x, p.y));
    };
    EXPECT_EQ(hit(box), HTCLIENT);
    EXPECT_NE(hit(POINT{box.x, box.y - 20}), HTCLIENT) << "the scroll bar above the box";
    // Over the box the pointer shows the navigator's cursor, over the image the panel's.
    const HCURSOR navigate = ::LoadCursor(Get_FBRC_InstanceHandle(), MAKEINTRESOURCE(209));
    ASSERT_NE(navigate, nullptr);
    driver.MouseMove(view->m_hWnd, box.x, box.y);
    EXPECT_EQ(::GetCursor(), navigate);
    driver.MouseMove(view->m_hWnd, client.right / 2, client.bottom / 2);
    EXPECT_NE(::GetCursor(), navigate);

    view->ScrollToPosition(CPoint(0, 0));
    driver.MouseDown(view->m_hWnd, box.x, box.y);
    CGlobalViewer* nav = CGlobalViewer::fnGetOpen();
    ASSERT_NE(nav, nullptr);
    EXPECT_EQ(::GetCapture(), nav->m_hWnd);
    RECT image;
    view->fnGetImageRect(&image);
    const SIZE total = view->GetTotalSize();
    const int boxW = nav->m_rcBox.right, boxH = nav->m_rcBox.bottom;
    EXPECT_LE(boxW, 200);
    EXPECT_LE(boxH, 150);
    EXPECT_TRUE(boxW * 2 > 200 || boxH * 2 > 150) << "the smallest reduction that fits";
    EXPECT_EQ(CRect(nav->m_rcTracker), CRect(0, 0, MulDiv(image.right - image.left, boxW, total.cx),
                                             MulDiv(image.bottom - image.top, boxH, total.cy)));
    RECT clip;
    ::GetClipCursor(&clip);
    EXPECT_EQ(CRect(clip), CRect(nav->m_rcClip));

    auto pixels = [&] {
        HDC dc = ::GetDC(nav->m_pInner->m_hWnd);
        std::vector<COLORREF> v;
        for (int y = 0; y < boxH; ++y)
            for (int x = 0; x < boxW; ++x)
                v.push_back(::GetPixel(dc, x, y));
        ::ReleaseDC(nav->m_pInner->m_hWnd, dc);
        return v;
    };
    const auto shown = pixels();
    nav->fnDrawTracker();
    const auto gone = pixels();
    EXPECT_NE(gone, shown);
    nav->fnDrawTracker();
    EXPECT_EQ(pixels(), shown);
    nav->fnDrawTracker();
    nav->fnDrawTracker();
    EXPECT_EQ(pixels(), shown);

    // A move half a box along scrolls by the scale; the far right is the
    // last position exactly.
    POINT centre = nav->m_ptCentre;
    ::MapWindowPoints(nav->m_pInner->m_hWnd, nav->m_hWnd, &centre, 1);
    driver.MouseMove(nav->m_hWnd, centre.x + 10, centre.y);
    EXPECT_EQ(view->GetDeviceScrollPosition().x, MulDiv(nav->m_rcTracker.left, total.cx, boxW));
    EXPECT_EQ(nav->m_rcTracker.left, 10);
    driver.MouseMove(nav->m_hWnd, centre.x + 1000, centre.y);
    EXPECT_EQ(nav->m_rcTracker.right, boxW);
    EXPECT_EQ(view->GetDeviceScrollPosition().x, total.cx - (image.right - image.left));
    driver.MouseUp(nav->m_hWnd, centre.x + 1000, centre.y);
    driver.PumpUntilIdle();
    EXPECT_EQ(CGlobalViewer::fnGetOpen(), nullptr);
    EXPECT_EQ(::GetCapture(), nullptr);
    ::GetClipCursor(&clip);
    EXPECT_EQ(CRect(clip), CRect(0, 0, ::GetSystemMetrics(SM_CXSCREEN), ::GetSystemMetrics(SM_CYSCREEN)));
    EXPECT_EQ(FrbOpenViews(), 1);
}

} // namespace
