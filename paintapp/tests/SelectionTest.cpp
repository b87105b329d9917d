// Selections: the undo records of selection edits (byte-exact undo, redo
// and undo again) and the selection commands of the view.

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "paintapp/document/FrbBars.h"
#include "paintapp/document/FrbCore.h"
#include "paintapp/document/FrbNotices.h"
#include "paintapp/document/FrbStrings.h"
#include "paintapp/document/FrbUndoEntry.h"
#include "paintapp/document/Settings.h"
#include "paintapp/document/tests/FbTestFiles.h"
#include "paintapp/tests/FbAppFixture.h"
#include "paintapp/tools/FrbView.h"
#include "paintapp/tools/SelCommands.h"
#include "paintapp/tools/SelUndo.h"
#include "paintapp/tools/Transform.h"
#include "platform/kernel/Memory.h"
#include "platform/suite/fbrc/Fbrc.h"
#include "platform/suite/z32clpbd/FX3Clip.h"
#include "platform/suite/z32comm/ErrInfo.h"
#include "platform/user/Clipboard.h"
#include "platform/suite/z32sel/Z32Sel.h"
#include "platform/user/Icons.h"

namespace {

// Rectangles here are half-open, so equal edges already mean no area. The transform table relies
// on it: a row with want {} has right 0 <= left 0, counts as empty and skips the exact position
// check.
bool Empty(const RECT& r) {
    return r.right <= r.left || r.bottom <= r.top;
}

// Everything of a frame a selection edit may change.
struct Snapshot {
    // The defaults matter: a frame without a selection leaves the fields from selection down to
    // transparency untouched, so two such frames compare equal as long as their layer image and
    // mask match.
    std::vector<BYTE> image, mask;
    bool selection = false;
    RECT rect{};
    std::vector<BYTE> selMask, floatImage;
    int floating = 0, transparency = 0;

    // Compares contents, never pointers, because undo and redo may put back a different CSelection
    // object with the same bytes. The shape kind is not part of the comparison; tests that care
    // about it read m_info.nShape themselves.
    bool operator==(const Snapshot& o) const {
        return image == o.image && mask == o.mask && selection == o.selection && rect.left == o.rect.left &&
               rect.top == o.rect.top && rect.right == o.rect.right && rect.bottom == o.rect.bottom &&
               selMask == o.selMask && floatImage == o.floatImage && floating == o.floating &&
               transparency == o.transparency;
    }
};

// Copies the pixels out into vectors, so a snapshot stays valid after the edit under test changes
// or deletes the buffers it was read from. It must be taken before the edit, as nothing in it
// follows the layer later.
Snapshot Take(CFrameLayer* L) {
    Snapshot s;
    s.image = FbPixels(L->m_image, 3);
    s.mask = FbPixels(L->m_mask, 1);
    if (CSelection* sel = L->m_pSel) {
        s.selection = true;
        sel->fnGetRect(&s.rect);
        // Mask and float image are read only when they exist. A plain selection has no float
        // image, and its empty vector then differs from the vector of a floating one.
        if (sel->m_info.hMask)
            s.selMask = FbPixels(sel->m_info.hMask, 1);
        if (sel->m_floatImage)
            s.floatImage = FbPixels(sel->m_floatImage, 3);
        s.floating = sel->m_bFloating;
        s.transparency = sel->m_nFloatTransparency;
    }
    return s;
}

// A progress that answers "aborted" at one step.
struct AbortAt : IFrbProgress {
    // The step is compared with the number the running operation passes in, not with how often it
    // asked. AbortAt(3) therefore answers yes at step 3 alone and no again at step 4. The counter
    // lets a test prove that it was asked at all.
    int step, asked = 0;
    explicit AbortAt(int s) : step(s) {}
    void fnBegin(const char*, int) override {}
    void fnEnd() override {}
    // The comma operator counts the question first and then returns the comparison, so the counter
    // also includes questions answered with no.
    BOOL fnIsAbort(int n) override { return ++asked, n == step; }
    void fnShowMessage(const char*) override {}
    void fnClearMessage() override {}
};

// Fixture for tests on a 32 x 32 clip. The helpers write layers and selections directly, past the
// commands and the undo list, so preparing a frame adds no undo step and step counts taken
// afterwards show only what the command under test did.
class SelectionTest : public FbAppTest {
protected:
    // The edit target and the hooks are reached through global functions and would outlive the
    // test. A hook may hold a lambda that refers to locals of the test body, and an ASSERT can
    // leave the body before its own reset, so they are cleared here in any case.
    void TearDown() override {
        SetEditTarget(3);
        FrbSelTransparencyHook() = nullptr;
        FrbPasteOverFramesHook() = nullptr;
        FbAppTest::TearDown();
    }
    bool Open(int frames = 3) {
        // Returns false when no view came up, and the tests then skip instead of failing. The view
        // and doc pointers are usable only after this has returned true.
        view = OpenClip("sel.avi", 32, 32, frames);
        doc = view ? view->GetDocument() : nullptr;
        return doc != nullptr;
    }
    // Frame numbers start at 1, which frees 0 to mean the frame now shown. With the default
    // argument the result follows the view, so after a change of frame the same call gives another
    // layer.
    CFrameLayer* Layer(int f = 0) { return doc->fnGetLayer(f ? f : view->m_nCurFrame); }
    // Paints rows 4..27 of the frame's layer with a pattern, mask 200.
    void Paint(int f) {
        // Image and mask are both written over the whole frame, so a second call wipes whatever an
        // earlier edit left. The frame number is added to each byte to make the frames differ:
        // byte 0 of frame 1 is 1, and byte 20 is 20 * 13 + 1 = 261, cut to 5.
        CFrameLayer* L = Layer(f);
        std::vector<BYTE> img(32 * 32 * 3), msk(32 * 32, 0);
        for (size_t i = 0; i < img.size(); ++i)
            img[i] = BYTE(i * 13 + f);
        // Rows 0..3 and 28..31 keep mask 0 and so stay unpainted although they have image bytes.
        // The select-all test depends on these limits when it expects top 4 and bottom 28.
        for (int y = 4; y < 28; ++y)
            for (int x = 0; x < 32; ++x)
                msk[size_t(y * 32 + x)] = 200;
        buf32MergeMem(L->m_image, 0, 0, img.data(), 32, 32);
        buf32MergeMem(L->m_mask, 0, 0, msk.data(), 32, 32);
    }
    // A rectangle selection on the frame; floating with an image of its own.
    void Select(int f, RECT r, bool floating) {
        // The layer holds a raw pointer, so the old selection is deleted before it is replaced.
        // The mask has to be made first, since the marquee is built from the same m_info. A
        // failing ASSERT leaves only this helper; the calling test goes on.
        CFrameLayer* L = Layer(f);
        delete L->m_pSel;
        L->m_pSel = new CSelection;
        ASSERT_TRUE(sel32RectMakeMask(&L->m_pSel->m_info, 1, 0, &r));
        ASSERT_TRUE(sel32CreateMarquee(&L->m_pSel->m_info, &L->m_pSel->m_marquee, 1, 0));
        if (floating) {
            // The float image has exactly the size of the rectangle, and its position is the
            // rectangle's top-left corner, so image, mask and outline cover the same pixels. The
            // transparency of 25 is the value the transparency row later expects its hook to
            // receive.
            BYTE c[3] = {9, 99, 199};
            ASSERT_TRUE(L->m_pSel->m_floatImage.bufAllocCore(24, r.right - r.left, r.bottom - r.top, 1, c, nullptr, 0));
            L->m_pSel->m_bFloating = 1;
            L->m_pSel->m_nFloatX = r.left;
            L->m_pSel->m_nFloatY = r.top;
            L->m_pSel->m_nFloatTransparency = 25;
        }
    }
    // Sends the command the way a menu would and then runs the message queue until it is idle, so
    // that work the command has posted is finished before the test looks at the frame.
    void Command(UINT id) {
        view->SendMessage(WM_COMMAND, id, 0);
        driver.PumpUntilIdle();
    }

    CFrbView* view = nullptr;
    CFrbDoc* doc = nullptr;
};

// One row per record family: the edit, then undo, redo and undo again give
// back the exact states before and after.
TEST_F(SelectionTest, UndoRecordsExchangeExactly) {
    if (!Open())
        GTEST_SKIP() << "no ffmpeg";
    struct Row {
        // The target is set before setUp runs, and setUp before the first snapshot. The edit
        // answers false when the command or the record refuses, or when the selection is not in
        // the state the row is about, which stops the test at that row.
        const char* name;
        int target;
        std::function<void()> setUp;
        std::function<bool()> edit;
    } rows[] = {
        {"change over a floating selection (select all)", 3, [&] { Select(0, {2, 2, 10, 10}, true); },
         [&] { return FrbSelectionCommand(*view, 33117) && Layer()->m_pSel && !Layer()->m_pSel->m_bFloating; }},
        {"change to none", 3, [&] { Select(0, {2, 2, 10, 10}, false); },
         [&] { return FrbSelectionCommand(*view, 33118) && !Layer()->m_pSel; }},
        {"transform variant (float cuts the layer)", 1, [&] { Select(0, {0, 0, 12, 12}, false); },
         [&] { return FrbSelectionCommand(*view, 33122) && Layer()->m_pSel->m_bFloating; }},
        {"clear under a selection", 1, [&] { Select(0, {3, 3, 9, 20}, false); },
         [&] {
             // The record is opened before the mask is touched and committed after, because it
             // needs the state on both sides of the change. If fnBegin refuses, the row ends
             // before anything has been altered.
             CFrbUndoEntry e;
             if (!e.fnBegin(view, 29022, FrbSelClearUndoProc, nullptr))
                 return false;
             CSelection& s = *Layer()->m_pSel;
             // Only the layer's mask is changed, within the selection's size and position. The
             // image bytes under it stay, which is why a cleared area can come back by restoring
             // the mask.
             sel32CombineMask(Layer()->m_mask, s.m_info.hMask, s.m_info.nWidth, s.m_info.nHeight, s.m_info.x,
                              s.m_info.y, 2);
             return e.fnCommit() == TRUE;
         }},
        {"clear without a selection (the painted box)", 1, [&] {},
         [&] {
             // With no selection to give the bounds, the record has to work from what is painted.
             // The row needs no setUp, as the loop has already painted rows 4..27, and the edit
             // then writes zero over the mask of the whole frame.
             CFrbUndoEntry e;
             if (!e.fnBegin(view, 29022, FrbSelClearUndoProc, nullptr))
                 return false;
             const std::vector<BYTE> none(32 * 32, 0);
             buf32MergeMem(Layer()->m_mask, 0, 0, none.data(), 32, 32);
             return e.fnCommit() == TRUE;
         }},
        {"move of the pixels", 1, [&] { Select(0, {4, 6, 14, 16}, false); },
         [&] {
             // The record begins while the layer still points to the original selection. After
             // that the layer gets a copy to lift and move, so the original stays as it was for
             // undo.
             CFrbUndoEntry e;
             if (!e.fnBegin(view, 29003, FrbSelMoveUndoProc, nullptr))
                 return false;
             CFrameLayer* L = Layer();
             auto* copy = new CSelection;
             copy->fnCopy(*L->m_pSel);
             L->m_pSel = copy; // the record holds the old one
             int warn = 0;
             // The lift has to come before the move: it takes the pixels out of the layer into the
             // selection. Any result other than 1 means that nothing was lifted as wanted, and the
             // row fails before the move.
             if (FrbLiftSelection(*view, *L, &warn, TRUE, TRUE) != 1)
                 return false;
             L->fnMoveSelection(5, 3, TRUE, TRUE);
             return e.fnCommit() == TRUE;
         }},
        {"move of the outline only", 3, [&] { Select(0, {4, 6, 14, 16}, false); },
         [&] {
             // The last argument is a plain flag sent through a pointer parameter, and this row
             // uses it for a move of the outline alone. The selection is not swapped for a copy
             // here and the layer's pixels are not lifted, so the selection object itself is
             // moved.
             CFrbUndoEntry e;
             if (!e.fnBegin(view, 29004, FrbSelMoveUndoProc, reinterpret_cast<void*>(intptr_t(1))))
                 return false;
             Layer()->fnMoveSelection(-3, 7, TRUE, TRUE);
             return e.fnCommit() == TRUE;
         }},
        {"transparency", 3, [&] { Select(0, {1, 1, 5, 5}, true); },
         [&] {
             // The hook takes the place of the dialog: it receives the present values by
             // reference, changes them and returns TRUE to accept. Seeing 25 first proves that the
             // command filled in the selection's own transparency; 70 must then arrive in the
             // selection.
             FrbSelTransparencyHook() = [](CFrbView&, FrbSelectionValues& v) {
                 EXPECT_EQ(v.nTransparency, 25);
                 v.nTransparency = 70;
                 return TRUE;
             };
             return FrbSelectionCommand(*view, 33121) && Layer()->m_pSel->m_nFloatTransparency == 70;
         }},
        {"invert", 3, [&] { Select(0, {0, 0, 32, 16}, false); },
         [&] { return FrbSelectionCommand(*view, 33123) && Layer()->m_pSel != nullptr; }},
    };
    // Each row starts from an empty undo list and a freshly painted layer, so neither an earlier
    // row's step nor its pixels can affect the result.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        SetEditTarget(row.target);
        doc->m_undo.fnClear();
        Paint(view->m_nCurFrame);
        row.setUp();
        const Snapshot before = Take(Layer());
        ASSERT_TRUE(row.edit());
        const Snapshot after = Take(Layer());
        // Guards the checks below. An edit that changed nothing would make every undo and redo
        // comparison succeed without proving anything.
        EXPECT_FALSE(before == after);
        ASSERT_TRUE(doc->m_undo.fnUndo(view));
        EXPECT_TRUE(Take(Layer()) == before);
        ASSERT_TRUE(doc->m_undo.fnRedo(view));
        EXPECT_TRUE(Take(Layer()) == after);
        // The second undo shows that redo left the record usable. A record that exchanges states
        // must hold the old state again after redo, not only after the first edit.
        ASSERT_TRUE(doc->m_undo.fnUndo(view));
        EXPECT_TRUE(Take(Layer()) == before);
        // The pointer is cleared along with the delete, because the next row's Select deletes
        // whatever the layer points to. Rows that start without a selection also depend on none
        // being left over.
        delete Layer()->m_pSel;
        Layer()->m_pSel = nullptr;
    }
}

// Merging every frame's selection is one step over all frames; with undo a
// stop restores every frame, without undo Cancel at 28043 goes on.
TEST_F(SelectionTest, MergeAllIsOneStepAndAStopRestoresEveryFrame) {
    if (!Open(4))
        GTEST_SKIP() << "no ffmpeg";
    // Turns off the question that would otherwise come before a run over several frames, so the
    // only box this test has to answer is the one it expects.
    FrbSettingsValues().bEnableSkip = 0;
    std::vector<Snapshot> before;
    for (int f = 1; f <= 4; ++f) {
        Paint(f);
        // Odd frames get a floating selection and even frames a plain one, so one run covers both
        // kinds. The rectangle shifts with the frame, {1, 1, 9, 9} on frame 1 and {4, 4, 12, 12}
        // on frame 4, so a state put back on the wrong frame shows up.
        Select(f, RECT{f, f, f + 8, f + 8}, f % 2 == 1);
        before.push_back(Take(Layer(f)));
    }
    auto all = [&] {
        std::vector<Snapshot> s;
        for (int f = 1; f <= 4; ++f)
            s.push_back(Take(Layer(f)));
        return s;
    };
    IFrbProgress* keep = FrbProgress();
    // Frames 1 and 2 come before the stop, so the run has work to take back. Comparing all four
    // frames shows that those are restored too, not just the frame where it stopped.
    AbortAt stop(3);
    FrbSetProgress(&stop);
    Command(33130);
    FrbSetProgress(keep);
    EXPECT_TRUE(all() == before) << "a stop at frame 3 restores every frame";

    Command(33130);
    const std::vector<Snapshot> merged = all();
    for (int f = 1; f <= 4; ++f)
        EXPECT_EQ(Layer(f)->m_pSel, nullptr) << f;
    // The vectors count from 0 and the frames from 1: merged[0] is frame 1, which floated, and
    // merged[1] is frame 2, which did not.
    EXPECT_FALSE(merged[0].image == before[0].image); // the floating image went into the layer
    EXPECT_TRUE(merged[1].image == before[1].image);  // a plain selection leaves the pixels
    // A single undo has to bring back all four frames. Had the merge made one step per frame,
    // three of them would still be merged here.
    ASSERT_TRUE(doc->m_undo.fnUndo(view));
    EXPECT_TRUE(all() == before);
    ASSERT_TRUE(doc->m_undo.fnRedo(view));
    EXPECT_TRUE(all() == merged);

    // Without undo: an abort asks 28043; Cancel goes on to the end.
    FrbSettingsValues().bEnableUndo = 0;
    // The undo list is set up again after the setting has changed, so that the next run works
    // without undo and has no stored states to go back to.
    doc->m_undo.fnSetUp(doc);
    for (int f = 1; f <= 4; ++f)
        Select(f, RECT{0, 0, 4, 4}, false);
    // The answer is yes at step 2 only. After Cancel the run continues, and the later steps are
    // answered with no, so exactly one box is expected in total.
    AbortAt again(2);
    FrbSetProgress(&again);
    const size_t boxes = driver.MessageBoxes().size();
    // The answer must be registered before the command is sent. The box runs its own message loop
    // inside the command, so the test gets no chance to click once Command has been called.
    driver.OnModal([this](kn::ModalLoop& loop) { driver.Click(::GetDlgItem(loop.window, IDCANCEL)); });
    Command(33130);
    FrbSetProgress(keep);
    // Both settings are global and are put back before the ASSERT below, which would leave the
    // test body at once if it failed.
    FrbSettingsValues().bEnableUndo = 1;
    FrbSettingsValues().bEnableSkip = 1;
    ASSERT_EQ(driver.MessageBoxes().size(), boxes + 1);
    for (int f = 1; f <= 4; ++f)
        EXPECT_EQ(Layer(f)->m_pSel, nullptr) << f;
}

TEST_F(SelectionTest, CommandEdgeCases) {
    if (!Open())
        GTEST_SKIP() << "no ffmpeg";
    // Select all on an empty layer with the paint layer as target: 28827,
    // nothing changes.
    SetEditTarget(1);
    // The layer has deliberately not been painted yet: its empty mask is what makes select all
    // refuse. The small selection is there to show that the refusal keeps an existing selection as
    // well.
    Select(0, RECT{1, 1, 3, 3}, false);
    const Snapshot before = Take(Layer());
    size_t boxes = driver.MessageBoxes().size();
    Command(33117);
    ASSERT_EQ(driver.MessageBoxes().size(), boxes + 1);
    EXPECT_NE(driver.MessageBoxes().back().text.find("no painted pixel"), std::string::npos);
    EXPECT_TRUE(Take(Layer()) == before);
    // On painted rows it selects them only.
    Paint(view->m_nCurFrame);
    // The same command now succeeds. The vertical limits come from the rows Paint marked, 4..27,
    // so the half-open bottom is 28, while the columns run over the full width of 32.
    Command(33117);
    ASSERT_NE(Layer()->m_pSel, nullptr);
    RECT r;
    Layer()->m_pSel->fnGetRect(&r);
    EXPECT_EQ(r.top, 4);
    EXPECT_EQ(r.bottom, 28);
    EXPECT_EQ(r.right, 32);

    // Inverting a selection of the whole frame leaves none.
    SetEditTarget(3);
    // The selection covers all 32 x 32 pixels, so its inverse has none. The layer must then hold a
    // null pointer and not a selection object with an empty mask.
    Select(0, RECT{0, 0, 32, 32}, false);
    Command(33123);
    EXPECT_EQ(Layer()->m_pSel, nullptr);

    // Float with nothing to lift (the selection lies off the frame) says
    // nothing and keeps the selection.
    Select(0, RECT{40, 40, 50, 50}, false);
    // Both counts are taken just before the command: a float that lifts nothing must neither show
    // a box nor leave an undo step that would do nothing.
    boxes = driver.MessageBoxes().size();
    const int steps = doc->m_undo.fnGetUndoCount();
    Command(33122);
    EXPECT_EQ(driver.MessageBoxes().size(), boxes);
    ASSERT_NE(Layer()->m_pSel, nullptr);
    EXPECT_FALSE(Layer()->m_pSel->m_bFloating);
    EXPECT_EQ(doc->m_undo.fnGetUndoCount(), steps);
}

// Rotations, mirrors and resizes of the selection with its pixels: quarter
// turns move the pixels exactly and keep the shape kind, other angles make
// it 5, a stop leaves the frame as it was, and undo gives it back exactly.
TEST_F(SelectionTest, TransformsMoveThePixelsAndUndoExactly) {
    if (!Open())
        GTEST_SKIP() << "no ffmpeg";
    Paint(view->m_nCurFrame);
    SetEditTarget(1);
    struct Row {
        const char* name;
        UINT id;
        // Only the commands that turn by a free angle use this value, and the other rows pass 0.
        // For command 808 the turn runs the other way, so 30 there means 330.
        int angle;
        bool floating;
        // A quarter turn keeps the centre and swaps the sides. {2, 2, 12, 8} is 10 x 6 about (7,
        // 5), so it becomes 6 x 10 with left 7 - 3 = 4 and top 5 - 5 = 0, which gives {4, 0, 10,
        // 10}.
        RECT want; // the selection afterwards; empty: only the shape kind is checked
        bool shape5;
    } rows[] = {
        {"90 clockwise", 806, 0, false, {4, 0, 10, 10}, false},
        {"-90, floating", 805, 0, true, {4, 0, 10, 10}, false},
        {"180", 807, 0, false, {2, 2, 12, 8}, false},
        {"mirror left-right", 804, 0, false, {2, 2, 12, 8}, false},
        {"45 by the angle", 809, 45, false, {}, true},
        {"330 as 360 - 30", 808, 30, true, {}, true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        Select(0, {2, 2, 12, 8}, r.floating);
        const Snapshot before = Take(Layer());
        // The source pixels are taken before the command runs. A floating selection has its own
        // image, while a plain one still has its pixels in the layer, and the transform is about
        // to lift them out.
        const std::vector<BYTE> source = r.floating ? before.floatImage : [&] {
            std::vector<BYTE> px(10 * 6 * 3);
            buf32GetMem(Layer()->m_image, 2, 2, 10, 6, px.data());
            return px;
        }();
        ASSERT_TRUE(FrbTransformCommand(*view, r.id, r.angle));
        driver.PumpUntilIdle();
        CSelection* s = Layer()->m_pSel;
        ASSERT_NE(s, nullptr);
        EXPECT_TRUE(s->m_bFloating);
        EXPECT_EQ(s->m_info.nShape == 5, r.shape5);
        if (!Empty(r.want)) {
            RECT got{};
            s->fnGetRect(&got);
            EXPECT_TRUE(got.left == r.want.left && got.top == r.want.top && got.right == r.want.right &&
                        got.bottom == r.want.bottom)
                << got.left << "," << got.top << "," << got.right << "," << got.bottom;
            // One pixel followed: the source's bottom-left goes to the top-left
            // after a clockwise quarter turn, its top-right after the other.
            const std::vector<BYTE> now = FbPixels(s->m_floatImage, 3);
            // The pixel that lands at the top-left is the source's bottom-right (9, 5) after 180
            // degrees and its top-right (9, 0) after the mirror. The source is 10 pixels wide with
            // three bytes each, so (0, 5) begins at byte (5 * 10 + 0) * 3 = 150.
            const int sx = r.id == 806 ? 0 : r.id == 805 ? 9 : 9, sy = r.id == 806 ? 5 : r.id == 805 ? 0 : r.id == 807 ? 5 : 0;
            EXPECT_TRUE(std::equal(now.begin(), now.begin() + 3, source.begin() + (sy * 10 + sx) * 3));
        }
        // Pixel (5, 5) lies inside the selection and in the painted rows, so its mask was 200
        // before. A floating selection brings its own pixels and takes none from the layer, hence
        // the condition.
        if (!r.floating) {
            // The pixels were lifted out of the paint layer.
            EXPECT_EQ(FbPixels(Layer()->m_mask, 1)[size_t(5 * 32 + 5)], 0);
        }
        // Command 33101 undoes the step. This also prepares the next row, which reads its source
        // pixels from the layer and needs them back in place.
        Command(33101);
        EXPECT_TRUE(Take(Layer()) == before);
    }
    // The view's Resize with the dialog's size, and a stopped rotation.
    Select(0, {2, 2, 12, 8}, true);
    // The size arrives by reference holding the present 10 x 6, and the hook writes the wanted one
    // over it. The top-left corner stays, so 20 x 3 from (2, 2) ends at (22, 5).
    FrbResizeDialogHook() = [](CFrbView&, int& w, int& h) {
        EXPECT_EQ(w, 10);
        EXPECT_EQ(h, 6);
        w = 20, h = 3;
        return TRUE;
    };
    Command(33115);
    FrbResizeDialogHook() = nullptr;
    RECT got{};
    Layer()->m_pSel->fnGetRect(&got);
    EXPECT_TRUE(got.left == 2 && got.top == 2 && got.right == 22 && got.bottom == 5);
    const Snapshot before = Take(Layer());
    AbortAt stop(0);
    IFrbProgress* saved = FrbProgress();
    FrbSetProgress(&stop);
    const size_t boxes = driver.MessageBoxes().size();
    // The command reports TRUE even though the rotation was stopped: a stop is the user's choice
    // and not an error, so no box may appear either.
    EXPECT_TRUE(FrbTransformCommand(*view, 809, 30));
    FrbSetProgress(saved);
    // Without this check the unchanged frame below could also come from a rotation that never
    // asked.
    EXPECT_GT(stop.asked, 0) << "the rotation asked whether to stop";
    EXPECT_TRUE(Take(Layer()) == before);
    EXPECT_EQ(driver.MessageBoxes().size(), boxes);
}

// The clipboard commands of the view: what a clip holds and what the frame
// keeps.
class ClipboardTest : public SelectionTest {
protected:
    // The clip on the clipboard: its image, record and transparency.
    struct Clip {
        std::vector<BYTE> image, mask;
        int w = 0, h = 0, transparency = 0;
        Z32SELREC rec;
    };
    // The clipboard function hands over two buffers, the image and the record's mask, and the
    // caller has to free both. They are copied into vectors first, and pMask is set to null before
    // the record is stored, so the Clip never carries a pointer to freed memory.
    bool ReadClip(Clip& c) {
        BYTE* image = nullptr;
        Z32SELREC rec;
        if (!z32GetFX3CBData(view->GetSafeHwnd(), &image, &c.w, &c.h, &rec, &c.transparency))
            return false;
        c.image.assign(image, image + size_t(c.w) * c.h * 3);
        c.mask.assign(rec.pMask, rec.pMask + size_t(rec.width) * rec.height);
        z32FX3Free(image);
        z32FX3Free(rec.pMask);
        rec.pMask = nullptr;
        c.rec = rec;
        return true;
    }
    void EmptyIt() {
        ASSERT_TRUE(::OpenClipboard(view->GetSafeHwnd()));
        ::EmptyClipboard();
        ::CloseClipboard();
    }
    // Puts clip bytes made from the contents, with the header changed by
    // `edit`, on the clipboard.
    void PutRaw(int w, int h, const Z32SELREC& rec, int transparency, std::function<void(Z32FX3HEADER&)> edit) {
        // Builds a well-formed clip first and changes its header only afterwards, so a header can
        // contradict the data behind it. Every image byte is 77, which makes pasted pixels easy to
        // recognise.
        std::vector<BYTE> image(size_t(w) * h * 3, 77);
        BYTE* bytes = nullptr;
        size_t size = 0;
        ASSERT_TRUE(kn::fx3::Encode(image.data(), w, h, rec, transparency, 32, 32, 0, &bytes, &size));
        // The header is copied out to a local, edited and copied back, because the encoded clip is
        // a plain run of bytes and the edit function needs a real Z32FX3HEADER to work on.
        Z32FX3HEADER head;
        std::memcpy(&head, bytes, sizeof head);
        edit(head);
        std::memcpy(bytes, &head, sizeof head);
        // The clipboard wants a movable global block, and it owns that block once SetClipboardData
        // has accepted it, so mem is not freed here. The encoder's buffer is still the test's own
        // and is freed as soon as it has been copied.
        HGLOBAL mem = ::GlobalAlloc(GMEM_MOVEABLE, size);
        std::memcpy(::GlobalLock(mem), bytes, size);
        ::GlobalUnlock(mem);
        z32FX3Free(bytes);
        ASSERT_TRUE(::OpenClipboard(view->GetSafeHwnd()));
        ::EmptyClipboard();
        ::SetClipboardData(z32RegisterFX3CBFormat(), mem);
        ::CloseClipboard();
    }
    // Reads the frame as the document puts it together, in contrast to LayerPixels, which reads
    // the paint layer alone. The clip tests compare with one or the other depending on the edit
    // target.
    std::vector<BYTE> Composed(int x, int y, int w, int h) {
        RECT r{x, y, x + w, y + h};
        std::vector<BYTE> out(size_t(w) * h * 3);
        EXPECT_TRUE(doc->fnGetFrameImage(view->m_nCurFrame, &r, TRUE, out.data()));
        return out;
    }
    std::vector<BYTE> LayerPixels(int x, int y, int w, int h) {
        std::vector<BYTE> out(size_t(w) * h * 3);
        EXPECT_TRUE(buf32GetMem(Layer()->m_image, x, y, w, h, out.data()));
        return out;
    }
};

// Copy without a selection takes the whole frame as the target shows it
// and changes nothing; paste brings it back as a floating selection in its
// place.
TEST_F(ClipboardTest, CopyTakesTheWholeFrameAndPastePutsItBack) {
    if (!Open())
        GTEST_SKIP() << "no ffmpeg";
    Paint(view->m_nCurFrame);
    const Snapshot before = Take(Layer());
    // The order of the targets matters: the clip from target 3 is the one still on the clipboard
    // after the loop, and the paste below expects the composed picture from it.
    for (int target : {1, 3}) {
        SCOPED_TRACE(target);
        SetEditTarget(target);
        Command(33105);
        EXPECT_TRUE(Take(Layer()) == before);
        Clip c;
        ASSERT_TRUE(ReadClip(c));
        EXPECT_EQ(c.w, 32);
        EXPECT_EQ(c.h, 32);
        EXPECT_EQ(c.image, target == 1 ? LayerPixels(0, 0, 32, 32) : Composed(0, 0, 32, 32));
        // No selection means that the clip's mask covers everything, so all 32 * 32 bytes are 255,
        // even in the rows that are not painted.
        EXPECT_EQ(c.mask, std::vector<BYTE>(32 * 32, 255));
    }
    Command(33106);
    CSelection* s = Layer()->m_pSel;
    ASSERT_NE(s, nullptr);
    EXPECT_TRUE(s->m_bFloating);
    EXPECT_EQ(FbPixels(s->m_floatImage, 3), Composed(0, 0, 32, 32)) << "the composed copy floats";
    RECT r{};
    s->fnGetRect(&r);
    EXPECT_EQ(r.left, 0);
    EXPECT_EQ(r.right, 32);
    Command(33101);
    EXPECT_TRUE(Take(Layer()) == before);
}

// Cut and delete per selection state: what the clip holds, what the frame
// keeps, and undo giving back the exact frame.
TEST_F(ClipboardTest, CutAndDeleteByStateUndoExactly) {
    if (!Open())
        GTEST_SKIP() << "no ffmpeg";
    struct Row {
        const char* name;
        UINT id;
        int target;
        int state; // 0 none, 1 floating, 2 selection
        bool keepsSelection;
    } rows[] = {
        {"cut, no selection", 33104, 1, 0, false},
        {"cut, floating", 33104, 1, 1, false},
        {"cut, selection", 33104, 1, 2, true},
        {"cut, selection, composed target", 33104, 3, 2, true},
        {"delete, selection", 33110, 1, 2, true},
        {"delete, floating", 33110, 3, 1, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Paint(view->m_nCurFrame);
        delete Layer()->m_pSel;
        Layer()->m_pSel = nullptr;
        const RECT r{3, 2, 13, 10};
        if (row.state)
            Select(0, r, row.state == 1);
        SetEditTarget(row.target);
        // Starting from an empty clipboard gives both checks their meaning: a cut has to supply
        // the clip itself, and after a delete nothing may be there.
        EmptyIt();
        const Snapshot before = Take(Layer());
        // Works out the expected clip before the command changes the frame. A floating selection
        // gives its own image whatever the target is; otherwise it is the paint layer or the
        // composed frame. The rectangle {3, 2, 13, 10} gives the 10 x 8 area read at (3, 2).
        const std::vector<BYTE> shown =
            row.state == 1 ? FbPixels(Layer()->m_pSel->m_floatImage, 3)
            : row.state == 0 ? LayerPixels(0, 0, 32, 32)
            : row.target == 1 ? LayerPixels(3, 2, 10, 8)
                              : Composed(3, 2, 10, 8);
        Command(row.id);
        EXPECT_EQ(Layer()->m_pSel != nullptr, row.keepsSelection);
        Clip c;
        if (row.id == 33110) {
            EXPECT_FALSE(z32IsFX3CBFormatAvailable()) << "delete leaves the clipboard alone";
        } else {
            ASSERT_TRUE(ReadClip(c));
            EXPECT_EQ(c.image, shown);
        }
        // Paint-layer pixels only went: the mask under the rectangle is 0.
        if (row.state != 1) {
            const RECT cut = row.state == 0 ? RECT{0, 0, 32, 32} : r;
            const std::vector<BYTE> mask = FbPixels(Layer()->m_mask, 1);
            for (int y = cut.top; y < cut.bottom; ++y)
                for (int x = cut.left; x < cut.right; ++x)
                    ASSERT_EQ(mask[size_t(y * 32 + x)], 0) << x << "," << y;
            EXPECT_EQ(FbPixels(Layer()->m_image, 3), before.image) << "the image itself stays";
        }
        Command(33101);
        EXPECT_TRUE(Take(Layer()) == before);
    }
}

// Pastes: a clip from a larger frame whose centre is outside goes to the
// origin; selection only makes a selection without pixels; a damaged or
// hostile clip fails and leaves the frame as it was.
TEST_F(ClipboardTest, PastesPlaceTheClipAndRefuseBadOnes) {
    if (!Open())
        GTEST_SKIP() << "no ffmpeg";
    Paint(view->m_nCurFrame);
    std::vector<BYTE> mask(6 * 4, 255);
    Z32SELREC rec;
    // The clip's centre is (40 + 3, 30 + 2) = (43, 32), outside the 32 x 32 frame, so the paste
    // moves it to (0, 0). The record only points to the mask vector, which therefore has to live
    // until PutRaw has encoded it.
    rec.x = 40;
    rec.y = 30;
    rec.width = 6;
    rec.height = 4;
    rec.pMask = mask.data();
    rec.nShape = 1;
    PutRaw(6, 4, rec, 10, [](Z32FX3HEADER&) {});
    const Snapshot before = Take(Layer());
    Command(33106);
    ASSERT_NE(Layer()->m_pSel, nullptr);
    RECT r{};
    Layer()->m_pSel->fnGetRect(&r);
    EXPECT_EQ(r.left, 0);
    EXPECT_EQ(r.top, 0);
    EXPECT_EQ(r.right, 6);
    EXPECT_EQ(Layer()->m_pSel->m_nFloatTransparency, 10);
    EXPECT_EQ(FbPixels(Layer()->m_pSel->m_floatImage, 3), std::vector<BYTE>(6 * 4 * 3, 77));
    Command(33101);
    EXPECT_TRUE(Take(Layer()) == before);

    // Now the centre is (8, 8), inside the frame, and the clip keeps its own position.
    rec.x = 5;
    rec.y = 6;
    PutRaw(6, 4, rec, 0, [](Z32FX3HEADER&) {});
    Command(33108);
    ASSERT_NE(Layer()->m_pSel, nullptr);
    EXPECT_FALSE(Layer()->m_pSel->m_bFloating);
    EXPECT_FALSE(Layer()->m_pSel->m_floatImage);
    Layer()->m_pSel->fnGetRect(&r);
    EXPECT_EQ(r.left, 5);
    EXPECT_EQ(r.top, 6);
    EXPECT_EQ(FbPixels(Layer()->m_image, 3), before.image);
    Command(33101);
    EXPECT_TRUE(Take(Layer()) == before);

    struct Bad {
        const char* name;
        int w, h;
        int transparency;
        // Each edit upsets one rule. An image of 3 x 8 still has the 24 pixels of 6 x 4, so the
        // byte count fits and only the 6-wide mask is too large for it. A height of 400 claims 6 *
        // 400 * 3 = 7200 bytes where 72 were stored.
        std::function<void(Z32FX3HEADER&)> edit;
    } bad[] = {
        {"image wider than 2048", 2049, 1, 0, [](Z32FX3HEADER&) {}},
        {"mask larger than the image", 6, 4, 0, [](Z32FX3HEADER& h) { h.imageWidth = 3, h.imageHeight = 8; }},
        {"transparency 101", 6, 4, 0, [](Z32FX3HEADER& h) { h.transparency = 101; }},
        {"negative transparency", 6, 4, 0, [](Z32FX3HEADER& h) { h.transparency = -1; }},
        {"image larger than the block", 6, 4, 0, [](Z32FX3HEADER& h) { h.imageHeight = 400; }},
    };
    for (const Bad& b : bad) {
        SCOPED_TRACE(b.name);
        // The first row needs a record and mask as wide as its image, 2049 x 1, since its fault is
        // the size itself and not a changed header. The other rows share a mask of 6 x 4.
        std::vector<BYTE> m(size_t(b.w == 2049 ? 2049 : 6) * (b.w == 2049 ? 1 : 4), 255);
        Z32SELREC r2;
        r2.width = b.w == 2049 ? 2049 : 6;
        r2.height = b.w == 2049 ? 1 : 4;
        r2.pMask = m.data();
        PutRaw(b.w, b.h, r2, b.transparency, b.edit);
        const size_t boxes = driver.MessageBoxes().size();
        // The frame is recorded anew for each clip, so that a failed paste is compared with the
        // state right before it.
        const Snapshot now = Take(Layer());
        Command(33106);
        EXPECT_TRUE(Take(Layer()) == now);
        EXPECT_EQ(driver.MessageBoxes().size(), boxes + 1) << "the error is shown";
    }
}

} // namespace

// The transform panel's handles: where a drag puts them.
TEST(TransformHandles, GeometryTable) {
    const RECT square{0, 0, 20, 20}, wide{10, 10, 30, 20};
    struct Angle {
        const char* name;
        // Corners are numbered clockwise from the top-left: 0, 1, 2, 3. The angle runs clockwise
        // from the handle's resting direction to the pointer, so the top-right corner dragged
        // level with the centre on the right has turned by 45 degrees. On the centre itself there
        // is no direction, and the result is -1.
        int handle;
        POINT p;
        int want;
    } angles[] = {
        {"top-right straight right of the centre", 1, {30, 10}, 45},
        {"top-right straight left of the centre", 1, {-10, 10}, 225},
        {"top-left straight above the centre", 0, {10, -5}, 45},
        {"top-right where it is", 1, {20, 0}, 0},
        {"bottom-right straight below", 2, {10, 40}, 45},
        {"at the centre: nothing", 1, {10, 10}, -1},
    };
    for (const Angle& a : angles)
        EXPECT_EQ(FrbRotateAngle(square, a.handle, a.p), a.want) << a.name;

    struct Drag {
        const char* name;
        // Handles 4 to 7 are the midpoints: 4 top, 5 right and 7 left are used here. A midpoint
        // follows one coordinate of the pointer only, so the other may be any value, such as 99 in
        // the Shift left row.
        int handle;
        POINT p;
        bool shift;
        // With Shift the centre (20, 15) stays. Dragging the right edge to 35 gives half a width
        // of 15, so the width goes from 20 to 30 and the height from 10 to 15. Half of that height
        // is cut to 7, and the rows run from 8 to 22.
        RECT want; // top-left and bottom-right corners afterwards
    } drags[] = {
        {"top below the bottom stops one pixel above it", 4, {20, 50}, false, {10, 19, 30, 20}},
        {"left past the right stops one pixel left of it", 7, {60, 15}, false, {29, 10, 30, 20}},
        {"free corner", 2, {40, 25}, false, {10, 10, 40, 25}},
        {"Shift right widens about the centre, height scaled", 5, {35, 0}, true, {5, 8, 35, 22}},
        {"Shift left does the same", 7, {5, 99}, true, {5, 8, 35, 22}},
        {"Shift corner of a wide rectangle follows x", 2, {34, 0}, true, {6, 8, 34, 22}},
        {"Shift shrink keeps a pixel each way", 5, {-100, 0}, true, {19, 14, 21, 16}},
    };
    for (const Drag& d : drags) {
        // Resizing works on the array in place and needs the eight points laid out from the
        // rectangle first. Handles 0 and 2 are enough to read back the resulting rectangle.
        POINT h[8];
        FrbPlaceHandles(wide, h);
        FrbResizeHandles(h, wide, d.handle, d.p, d.shift);
        EXPECT_TRUE(h[0].x == d.want.left && h[0].y == d.want.top && h[2].x == d.want.right &&
                    h[2].y == d.want.bottom)
            << d.name << ": " << h[0].x << "," << h[0].y << " " << h[2].x << "," << h[2].y;
        // The corners stay a rectangle and the midpoints sit between them.
        EXPECT_TRUE(h[1].x == h[2].x && h[1].y == h[0].y && h[3].x == h[0].x && h[3].y == h[2].y) << d.name;
        EXPECT_TRUE(h[5].x == h[1].x && h[5].y == (h[1].y + h[2].y) / 2 && h[4].x == (h[0].x + h[1].x) / 2)
            << d.name;
    }

    // A quarter turn of 10 x 6 about (5, 3).
    POINT c[4];
    // The corner (0, 0) lies at (-5, -3) from the centre. A clockwise quarter turn makes that (3,
    // -5), which is the point (8, -2). The corners keep their order, so the old top-left is still
    // entry 0.
    FrbRotateCorners(RECT{0, 0, 10, 6}, 90, c);
    const POINT want[4] = {{8, -2}, {8, 8}, {2, 8}, {2, -2}};
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(c[i].x == want[i].x && c[i].y == want[i].y) << i << ": " << c[i].x << "," << c[i].y;
}

// The transform panel on the view: modes, drags, cancels and undo.
class TransformToolTest : public SelectionTest {
protected:
    // The tests install progress objects that live on their own stack. Putting the saved one back
    // here keeps the global pointer from outliving such an object when a test ends early.
    void TearDown() override {
        FrbSetProgress(saved);
        SelectionTest::TearDown();
    }
    // The panel is looked up only after the tool has been switched and the messages have run.
    // False covers both a clip that did not open and a panel of another type.
    bool OpenTool() {
        if (!Open())
            return false;
        SetCurrentTool(503);
        driver.PumpUntilIdle();
        panel = dynamic_cast<CTransformTool*>(frame->m_wndOptTool.fnGetPanel(503));
        return panel != nullptr;
    }
    void Button(int id) {
        driver.Click(panel->GetDlgItem(id)->m_hWnd);
        driver.PumpUntilIdle();
    }
    // DrawHandles is called before the client points are read, so the positions belong to the
    // present handles, not to those before the last drag or change of mode.
    POINT HandleAt(int n) {
        DrawHandles(view, nullptr, 0);
        return FrbHandleClientPoints()[n];
    }
    // A drag of handle n to the client point of an image point.
    void DragHandle(int n, POINT image, bool escape = false) {
        // The clock is moved on so that this press does not pair with the last one as a double
        // click. The pointer first moves onto the handle without a button, because hovering is
        // what picks the handle.
        driver.Advance(1000);
        const POINT from = HandleAt(n), to = view->fnImageToClient(image);
        driver.MouseMove(view->m_hWnd, from.x, from.y);
        driver.MouseDown(view->m_hWnd, from.x, from.y);
        driver.MouseMove(view->m_hWnd, (from.x + to.x) / 2, (from.y + to.y) / 2);
        driver.MouseMove(view->m_hWnd, to.x, to.y);
        // Esc has to come while the button is still down, as it cancels the drag in progress. The
        // release that follows must then apply nothing.
        if (escape)
            driver.KeyDown(VK_ESCAPE), driver.KeyUp(VK_ESCAPE);
        driver.MouseUp(view->m_hWnd, to.x, to.y);
        driver.PumpUntilIdle();
    }
    RECT SelRect() {
        RECT r{};
        Layer()->m_pSel->fnGetRect(&r);
        return r;
    }
    bool SameHandles(const POINT* a, const POINT* b) {
        for (int i = 0; i < 8; ++i)
            if (a[i].x != b[i].x || a[i].y != b[i].y)
                return false;
        return true;
    }

    CTransformTool* panel = nullptr;
    // Read while the fixture is being constructed, before a test body can replace the progress
    // object.
    IFrbProgress* saved = FrbProgress();
};

TEST_F(TransformToolTest, ResizeDragsWorkFromTheUntransformedPixelsAndUndoAsOneStep) {
    if (!OpenTool())
        GTEST_SKIP() << "no ffmpeg";
    Paint(view->m_nCurFrame);
    SetEditTarget(1);
    Select(0, {4, 6, 14, 12}, false);
    // Holds the pixels before the mode is entered. They are the reference for the second drag,
    // which returns to the original 10 x 6 size.
    std::vector<BYTE> source(10 * 6 * 3);
    ASSERT_TRUE(buf32GetMem(Layer()->m_image, 4, 6, 10, 6, source.data()));
    const Snapshot before = Take(Layer());
    const int steps = doc->m_undo.fnGetUndoCount();
    Button(801);
    ASSERT_NE(Layer()->m_pPntLayer, nullptr);
    EXPECT_EQ(Layer()->m_pPntLayer->m_nMode, 801);
    EXPECT_TRUE(view->m_nOverlay & 1) << "the handles are shown";
    EXPECT_EQ(panel->IsDlgButtonChecked(801), UINT(BST_CHECKED));

    // Bottom-right to (21, 15): 17 x 9 from the top-left corner.
    DragHandle(2, {21, 15});
    RECT r = SelRect();
    EXPECT_TRUE(r.left == 4 && r.top == 6 && r.right == 21 && r.bottom == 15)
        << r.left << "," << r.top << "," << r.right << "," << r.bottom;
    EXPECT_TRUE(Layer()->m_pSel->m_bFloating);
    EXPECT_EQ(doc->m_undo.fnGetUndoCount(), steps + 1);
    // Back to 10 x 6: the original pixels exactly, which a second
    // resampling of the 17 x 9 result could not give.
    DragHandle(2, {14, 12});
    r = SelRect();
    EXPECT_TRUE(r.left == 4 && r.top == 6 && r.right == 14 && r.bottom == 12);
    EXPECT_TRUE(FbPixels(Layer()->m_pSel->m_floatImage, 3) == source);
    EXPECT_EQ(doc->m_undo.fnGetUndoCount(), steps + 1) << "the second drag is no step of its own";
    // One undo: the frame as before the mode.
    Command(33101);
    EXPECT_TRUE(Take(Layer()) == before);
    // The mode goes on from the selection the undo left.
    ASSERT_NE(Layer()->m_pPntLayer, nullptr);
    EXPECT_EQ(Layer()->m_pPntLayer->m_nMode, 801);
    // Undo takes back the committed step but not the mode. The cleared flag lets the next drag
    // make a step again, whereas the second drag above joined the existing one.
    EXPECT_EQ(Layer()->m_pPntLayer->m_bCommitted, 0);
    DragHandle(2, {20, 12});
    r = SelRect();
    EXPECT_TRUE(r.left == 4 && r.top == 6 && r.right == 20 && r.bottom == 12)
        << r.left << "," << r.top << "," << r.right << "," << r.bottom;
    EXPECT_EQ(doc->m_undo.fnGetUndoCount(), steps + 1);
    // The new drag replaced the step that had been undone, so there is nothing left to redo.
    EXPECT_EQ(doc->m_undo.fnGetRedoCount(), 0);
}

TEST_F(TransformToolTest, RotateDragsCancelsAndStops) {
    if (!OpenTool())
        GTEST_SKIP() << "no ffmpeg";
    Paint(view->m_nCurFrame);
    SetEditTarget(1);
    Select(0, {8, 8, 24, 24}, false);
    const int steps = doc->m_undo.fnGetUndoCount();
    Button(802);
    ASSERT_NE(Layer()->m_pPntLayer, nullptr);
    // Top-right straight right of the centre (16, 16): 45 degrees.
    DragHandle(1, {30, 16});
    EXPECT_EQ(panel->m_nAngle, 45);
    EXPECT_EQ(panel->GetDlgItemInt(810, nullptr, FALSE), 45u);
    EXPECT_EQ(Layer()->m_pSel->m_info.nShape, 5);
    EXPECT_EQ(doc->m_undo.fnGetUndoCount(), steps + 1);
    RECT r = SelRect();
    POINT c[4];
    // The rotated corners give the expected box: its left and top are the smallest x and y among
    // the four points, whichever corner they belong to after the turn.
    FrbRotateCorners(RECT{8, 8, 24, 24}, 45, c);
    EXPECT_EQ(r.left, std::min({c[0].x, c[1].x, c[2].x, c[3].x}));
    EXPECT_EQ(r.top, std::min({c[0].y, c[1].y, c[2].y, c[3].y}));

    // Esc during a drag puts the handles back and applies nothing.
    const Snapshot rotated = Take(Layer());
    POINT savedHandles[8];
    // A copy is needed, not a pointer, because the points in the mode's state can change during
    // the two drags that follow.
    std::memcpy(savedHandles, Layer()->m_pPntLayer->m_savedPoints, sizeof savedHandles);
    DragHandle(0, {2, 30}, true);
    EXPECT_TRUE(SameHandles(Layer()->m_pPntLayer->m_points, savedHandles));
    EXPECT_TRUE(Take(Layer()) == rotated);

    // A rotation the user stops (5200) leaves selection and handles, silently.
    AbortAt stop(0);
    FrbSetProgress(&stop);
    const size_t boxes = driver.MessageBoxes().size();
    DragHandle(0, {2, 30});
    FrbSetProgress(saved);
    // Proves that the drag really started a rotation and was stopped. Unchanged pixels alone would
    // also result from a drag that missed its handle.
    EXPECT_GT(stop.asked, 0);
    EXPECT_TRUE(SameHandles(Layer()->m_pPntLayer->m_points, savedHandles));
    EXPECT_TRUE(Take(Layer()) == rotated);
    EXPECT_EQ(driver.MessageBoxes().size(), boxes);
    EXPECT_NE(Layer()->m_pPntLayer, nullptr) << "the mode stays on";
}

TEST_F(TransformToolTest, ModesCursorsAndWhatEndsThem) {
    if (!OpenTool())
        GTEST_SKIP() << "no ffmpeg";
    // The tools' cursors are the program's resources.
    for (int id : {204, 205, 206, 207, 208, 214})
        EXPECT_NE(::LoadCursor(Get_FBRC_InstanceHandle(), MAKEINTRESOURCE(id)), nullptr) << id;
    size_t boxes = driver.MessageBoxes().size();
    Button(801);
    // No selection exists yet, so the mode has nothing to work on: the box is shown and the
    // button, checked by the click, has to be released again.
    EXPECT_TRUE(FbShowedBox(driver, boxes, FrbString(28262)));
    EXPECT_EQ(panel->IsDlgButtonChecked(801), UINT(BST_UNCHECKED));

    Select(0, {2, 2, 28, 28}, true);
    Button(801);
    ASSERT_NE(Layer()->m_pPntLayer, nullptr);
    // Hovering a handle picks it and its cursor.
    POINT h = HandleAt(5);
    driver.MouseMove(view->m_hWnd, h.x, h.y);
    EXPECT_EQ(FrbTransformHandle(), 5);
    EXPECT_EQ(::GetCursor(), ::LoadCursor(nullptr, IDC_SIZEWE));
    h = HandleAt(0);
    // Three pixels to the right and below still hit the handle, but four to the right miss it: the
    // hit box is half-open, so its right edge no longer counts.
    driver.MouseMove(view->m_hWnd, h.x + 3, h.y + 3);
    EXPECT_EQ(FrbTransformHandle(), 0);
    EXPECT_EQ(::GetCursor(), ::LoadCursor(nullptr, IDC_SIZENWSE));
    driver.MouseMove(view->m_hWnd, h.x + 4, h.y);
    EXPECT_EQ(FrbTransformHandle(), -1) << "the box's right side is outside it";
    const POINT middle = view->fnImageToClient(POINT{15, 15});
    driver.MouseMove(view->m_hWnd, middle.x, middle.y);
    EXPECT_EQ(FrbTransformHandle(), -1) << "between the handles";
    EXPECT_EQ(::GetCursor(), ::LoadCursor(nullptr, IDC_ARROW));
    // The other mode keeps the state, emptied; rotate handles show 214.
    Button(802);
    // Changing from one mode to the other keeps a state object on the layer, now with mode 802,
    // and the two buttons have to swap their check marks.
    ASSERT_NE(Layer()->m_pPntLayer, nullptr);
    EXPECT_EQ(Layer()->m_pPntLayer->m_nMode, 802);
    EXPECT_EQ(panel->IsDlgButtonChecked(801), UINT(BST_UNCHECKED));
    EXPECT_EQ(panel->IsDlgButtonChecked(802), UINT(BST_CHECKED));
    h = HandleAt(2);
    driver.MouseMove(view->m_hWnd, h.x, h.y);
    EXPECT_EQ(::GetCursor(), ::LoadCursor(Get_FBRC_InstanceHandle(), MAKEINTRESOURCE(214)));
    // The same button again ends it.
    Button(802);
    EXPECT_EQ(Layer()->m_pPntLayer, nullptr);
    EXPECT_FALSE(view->m_nOverlay & 1);
    // The colour picker keeps a mode, another tool drops it, and so does a
    // command that changes the selection.
    Button(801);
    // Going to tool 505 and back must leave both the mode and its checked button, while tool 500
    // further down ends the mode.
    SetCurrentTool(505);
    driver.PumpUntilIdle();
    EXPECT_NE(Layer()->m_pPntLayer, nullptr);
    SetCurrentTool(503);
    driver.PumpUntilIdle();
    EXPECT_EQ(panel->IsDlgButtonChecked(801), UINT(BST_CHECKED));
    SetCurrentTool(500);
    driver.PumpUntilIdle();
    EXPECT_EQ(Layer()->m_pPntLayer, nullptr);
    SetCurrentTool(503);
    driver.PumpUntilIdle();
    Button(801);
    ASSERT_NE(Layer()->m_pPntLayer, nullptr);
    Command(33123); // invert
    EXPECT_EQ(Layer()->m_pPntLayer, nullptr);
    // A panel button parks the mode: a quarter turn is its own step and
    // the mode ends with it.
    Select(0, {4, 4, 20, 14}, true);
    Button(801);
    const int steps = doc->m_undo.fnGetUndoCount();
    Button(806);
    EXPECT_EQ(doc->m_undo.fnGetUndoCount(), steps + 1);
    EXPECT_EQ(Layer()->m_pPntLayer, nullptr);
    EXPECT_EQ(panel->IsDlgButtonChecked(801), UINT(BST_UNCHECKED));
    // An angle out of range shows the range.
    boxes = driver.MessageBoxes().size();
    panel->SetDlgItemText(810, "400");
    driver.PumpUntilIdle();
    // The limits are 1 and 359, so 400 is refused, and the refused number must not get into
    // m_nAngle.
    EXPECT_TRUE(FbShowedBox(driver, boxes, "1 to 359"));
    EXPECT_EQ(panel->m_nAngle, 45);
}

// Fill during a transform mode: a cancelled fill gives the mode back with
// its handles, a fill that is done ends it (its untransformed copy would be
// stale) as one undo step.
TEST_F(TransformToolTest, AFillEndsTheModeAndACancelKeepsIt) {
    if (!OpenTool())
        GTEST_SKIP() << "no ffmpeg";
    Paint(view->m_nCurFrame);
    SetEditTarget(1);
    Select(0, {4, 6, 14, 12}, false);
    Button(801);
    // The address is kept so that the check after the cancelled fill can tell the same mode object
    // from a new one with equal contents.
    CPntLayer* mode = Layer()->m_pPntLayer;
    ASSERT_NE(mode, nullptr);
    const Snapshot before = Take(Layer());
    const int steps = doc->m_undo.fnGetUndoCount();
    bool fill = false;
    // The hook fills in the request both times, and only the return value, taken from the flag by
    // reference, decides between cancel and go. The cancelled run thus shows that values in a
    // refused request have no effect.
    FrbFillHook() = [&](CFrbView&, FrbFillRequest& r) {
        r.nSource = 2; // black
        r.nMode = 1;
        r.nTransparency = 0;
        return fill ? TRUE : FALSE;
    };
    const size_t boxes = driver.MessageBoxes().size();
    Command(33114);
    EXPECT_EQ(Layer()->m_pPntLayer, mode) << "the same mode is back";
    EXPECT_TRUE(view->m_nOverlay & 1) << "with its handles";
    EXPECT_EQ(panel->IsDlgButtonChecked(801), UINT(BST_CHECKED));
    EXPECT_TRUE(Take(Layer()) == before);
    EXPECT_EQ(doc->m_undo.fnGetUndoCount(), steps);
    EXPECT_EQ(driver.MessageBoxes().size(), boxes) << "a cancel shows nothing";

    fill = true;
    Command(33114);
    // The lambda refers to a local variable of this test, so it is removed as soon as the last
    // fill is done.
    FrbFillHook() = nullptr;
    EXPECT_EQ(Layer()->m_pPntLayer, nullptr);
    EXPECT_FALSE(view->m_nOverlay & 1);
    EXPECT_EQ(panel->IsDlgButtonChecked(801), UINT(BST_UNCHECKED));
    EXPECT_EQ(doc->m_undo.fnGetUndoCount(), steps + 1);
    // The selected pixels are black, the others as they were.
    const Snapshot filled = Take(Layer());
    // Checks every pixel of the frame, so a fill that runs past the rectangle {4, 6, 14, 12} by a
    // single row or column is caught as well.
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) {
            const bool in = x >= 4 && x < 14 && y >= 6 && y < 12;
            const size_t at = size_t(y * 32 + x) * 3;
            for (int k = 0; k < 3; ++k)
                ASSERT_EQ(filled.image[at + size_t(k)], in ? 0 : before.image[at + size_t(k)]) << x << "," << y;
        }
    Command(33101);
    EXPECT_TRUE(Take(Layer()) == before) << "and undo gives them back";
}

// 33111: the floating selection of the frame shown before, with its mode.
TEST_F(TransformToolTest, CopiesThePreviousFramesFloatingSelection) {
    if (!OpenTool())
        GTEST_SKIP() << "no ffmpeg";
    Paint(1);
    Paint(2);
    Select(1, {3, 5, 13, 9}, true);
    // The command takes its source from the frame shown before, so the test has to visit frame 1
    // and then go to frame 2. Starting the mode in between gives frame 1 a mode to pass on.
    ASSERT_TRUE(view->fnGoToFrame(1, TRUE));
    driver.PumpUntilIdle();
    Button(801);
    ASSERT_NE(Layer(1)->m_pPntLayer, nullptr);
    ASSERT_TRUE(view->fnGoToFrame(2, TRUE));
    driver.PumpUntilIdle();
    ASSERT_EQ(view->m_nCurFrame, 2);
    EXPECT_TRUE(FbOffered(view, 33111));
    const Snapshot before = Take(Layer(2));
    const Snapshot source = Take(Layer(1));
    view->SendMessage(WM_COMMAND, 33111, 0);
    driver.PumpUntilIdle();
    const Snapshot after = Take(Layer(2));
    EXPECT_TRUE(after.selection && after.floating);
    EXPECT_TRUE(after.selMask == source.selMask && after.floatImage == source.floatImage);
    EXPECT_TRUE(after.rect.left == 3 && after.rect.top == 5 && after.rect.right == 13 && after.rect.bottom == 9);
    // The copy floats above frame 2, so that frame's own image and mask must be the same bytes as
    // before.
    EXPECT_TRUE(after.image == before.image && after.mask == before.mask) << "the layer keeps its pixels";
    ASSERT_NE(Layer(2)->m_pPntLayer, nullptr) << "the mode comes along";
    EXPECT_EQ(Layer(2)->m_pPntLayer->m_nMode, 801);
    Command(33101);
    EXPECT_TRUE(Take(Layer(2)) == before);
    // A previous frame without a floating selection offers nothing.
    Select(1, {3, 5, 13, 9}, false);
    EXPECT_FALSE(FbOffered(view, 33111));
}

// 33113: one selection spread over a run of frames with interpolated keys.
TEST_F(SelectionTest, PasteOverFramesInterpolatesTheKeys) {
    if (!Open(6))
        GTEST_SKIP() << "no ffmpeg";
    const int cur = view->m_nCurFrame;
    // The run starts on the frame after the current one. From frame 1 of 6, four frames are 2 to
    // 5, which leaves frame 6 to show that the run stops in time.
    ASSERT_EQ(cur, doc->m_nFirst);
    FrbSettingsValues().bEnableSkip = 0; // no question before the run
    Select(cur, {0, 2, 4, 6}, true);
    const std::vector<BYTE> source = FbPixels(Layer(cur)->m_pSel->m_floatImage, 3);
    // Takes the frame number as it is, without the rule in Layer that 0 means the current frame.
    auto frameLayer = [&](int f) { return doc->fnGetLayer(f); };
    std::vector<Snapshot> before;
    for (int f = cur + 1; f <= cur + 4; ++f)
        before.push_back(Take(frameLayer(f)));
    FrbPasteOverRequest next;
    // The hook copies the request from a local that it holds by reference, so each case below only
    // has to assign new values before sending the command.
    FrbPasteOverFramesHook() = [&](CFrbView&, FrbPasteOverRequest& rq) {
        rq = next;
        return TRUE;
    };
    next.nCount = 4;
    next.nEndX = 30;
    next.nEndTransparency = 90;
    Command(33113);
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        CSelection* s = frameLayer(cur + 1 + i)->m_pSel;
        ASSERT_NE(s, nullptr);
        RECT r{};
        s->fnGetRect(&r);
        // Four frames have three intervals between the two keys. The x offset grows by 30 / 3 = 10
        // and the transparency by 90 / 3 = 30 per frame, so the last frame gets exactly 30 and 90.
        // The selection starts at x 0, so offset and left edge are equal.
        EXPECT_TRUE(r.left == 10 * i && r.top == 2 && r.right == 10 * i + 4 && r.bottom == 6);
        EXPECT_EQ(s->m_nFloatTransparency, 30 * i);
        EXPECT_TRUE(s->m_bFloating);
        EXPECT_TRUE(FbPixels(s->m_floatImage, 3) == source);
    }
    EXPECT_EQ(frameLayer(cur + 5)->m_pSel, nullptr) << "only the run";
    // One step gives every frame back.
    EXPECT_EQ(doc->m_undo.fnGetUndoCount(), 1);
    Command(33101);
    EXPECT_EQ(doc->m_undo.fnGetRedoCount(), 1);
    for (int i = 0; i < 4; ++i) {
        EXPECT_TRUE(Take(frameLayer(cur + 1 + i)) == before[size_t(i)]) << i;
    }

    // One frame takes the start key alone.
    next = FrbPasteOverRequest{};
    // With a single frame there is no interval to divide by. The end values are set to something
    // else on purpose, to show that they are not used.
    next.nStartX = 5;
    next.nStartTransparency = 40;
    next.nEndX = 30;
    next.nEndTransparency = 90;
    Command(33113);
    RECT r{};
    ASSERT_NE(frameLayer(cur + 1)->m_pSel, nullptr);
    frameLayer(cur + 1)->m_pSel->fnGetRect(&r);
    EXPECT_EQ(r.left, 5);
    EXPECT_EQ(frameLayer(cur + 1)->m_pSel->m_nFloatTransparency, 40);
    Command(33101);

    // An offset off the frame leaves that frame without a selection.
    next = FrbPasteOverRequest{};
    next.nCount = 2;
    // The first frame stays at offset 0 and the second gets 40, beyond the frame's width of 32, so
    // no part of the selection would be visible there.
    next.nEndX = 40;
    Command(33113);
    EXPECT_NE(frameLayer(cur + 1)->m_pSel, nullptr);
    EXPECT_EQ(frameLayer(cur + 2)->m_pSel, nullptr);
    Command(33101);

    // With fading, step i's mask from the maker: i + 1 columns.
    next = FrbPasteOverRequest{};
    next.nCount = 3;
    next.bFade = 1;
    std::vector<int> asked;
    // Stands in for the maker of fade masks: i is the step and n the number of frames. Both go
    // into one number, so with three frames the calls read 3, 13 and 23, which checks the order
    // and the count together.
    next.fnFadeMask = [&](int i, int n, HBUF32 hMask) -> HBUF32 {
        asked.push_back(i * 10 + n);
        int w = 0, h = 0;
        buf32GetWHU(hMask, &w, &h, nullptr);
        HBUF32 m = nullptr;
        // The new mask has the size of the one passed in and starts at 0 everywhere. Columns 0 to
        // i are then set to 255, so step 0 keeps one column and step 2 keeps three of the four.
        buf32Alloc(&m, 8, w, h, 0, nullptr);
        std::vector<BYTE> column(size_t(h), 255);
        for (int x = 0; x <= i; ++x)
            buf32MergeMem(m, x, 0, column.data(), 1, h);
        return m;
    };
    Command(33113);
    EXPECT_EQ(asked, (std::vector<int>{3, 13, 23}));
    for (int i = 0; i < 3; ++i) {
        ASSERT_NE(frameLayer(cur + 1 + i)->m_pSel, nullptr) << i;
        frameLayer(cur + 1 + i)->m_pSel->fnGetRect(&r);
        // The selection's box shrinks to the columns that are set in the mask, so its width shows
        // which mask reached which frame.
        EXPECT_EQ(r.right - r.left, i + 1) << i;
    }
    FrbPasteOverFramesHook() = nullptr;
    FrbSettingsValues().bEnableSkip = 1;
}
