/*
 * Checks the array of frame layers and the single layer: building, cropping, duplicating,
 * inserting and removing frames, then change marks, copying and moving a selection. A shared
 * fixture installs a progress object that counts the questions about aborting and can answer yes
 * at a chosen one. Layers are painted in one colour, mostly their frame number, so that a look at
 * the first byte tells which frame ended up where.
 */
#include <gtest/gtest.h>

#include <vector>

#include "paintapp/document/FrameModel.h"
#include "paintapp/document/FrbCore.h"
#include "platform/suite/z32comm/ErrInfo.h"

namespace {

// Paints the whole layer in one colour with one mask value.
void Paint(CFrameLayer& layer, BYTE v, BYTE mask) {
    std::vector<BYTE> px(size_t(layer.m_nWidth * layer.m_nHeight) * 3, v), mk(size_t(layer.m_nWidth * layer.m_nHeight), mask);
    buf32MergeMem(layer.m_image, 0, 0, px.data(), layer.m_nWidth, layer.m_nHeight);
    buf32MergeMem(layer.m_mask, 0, 0, mk.data(), layer.m_nWidth, layer.m_nHeight);
}

BYTE FirstByte(const CFrameLayer& layer) {
    BYTE b[3] = {};
    RECT r{0, 0, 1, 1};
    layer.fnGetImageBits(&r, b);
    // One byte is enough, as Paint gives all three channels the same value.
    return b[0];
}

class Progress : public IFrbProgress {
public:
    void fnBegin(const char*, int) override {}
    void fnEnd() override {}
    // Counts the question first, so abortAt = 2 lets the first one pass and aborts at the second.
    // The default is far beyond what these tests reach.
    BOOL fnIsAbort(int) override { return ++asked >= abortAt; }
    void fnShowMessage(const char* t) override { messages.push_back(t); }
    void fnClearMessage() override { ++clears; }
    int asked = 0, abortAt = 1 << 30, clears = 0;
    std::vector<std::string> messages;
};

// Installs the progress object for each test and removes it afterwards, because the global pointer
// must not outlive the fixture. TearDown also runs after a failed ASSERT, so a forced allocation
// failure cannot leak into the next test.
class FrameModel : public ::testing::Test {
protected:
    void SetUp() override { FrbSetProgress(&progress); }
    void TearDown() override {
        FrbSetProgress(nullptr);
        FrbFailAllocAfter(-1);
    }
    Progress progress;
};

TEST_F(FrameModel, BuildGivesBlankLayersInRange) {
    CFrameArray a;
    // A last frame below the first is a valid empty range: the build succeeds but there is no
    // layer to get.
    ASSERT_TRUE(a.fnBuild(8, 6, 1, 0)); // empty
    CFrameLayer* l = nullptr;
    EXPECT_FALSE(a.fnGetAt(1, &l));
    ASSERT_TRUE(a.fnBuild(8, 6, 1, 10));
    EXPECT_FALSE(a.fnGetAt(0, &l));
    EXPECT_FALSE(a.fnGetAt(11, &l));
    ASSERT_TRUE(a.fnGetAt(10, &l));
    EXPECT_EQ(l->m_nBaseIndex, FRB_NO_BASE);
    EXPECT_TRUE(l->fnIsBlank());
    // The lowest nonzero mask value already counts as painted.
    Paint(*l, 9, 1);
    EXPECT_FALSE(l->fnIsBlank());
}

TEST_F(FrameModel, BuildAsksForAbortEveryThirtyFramesAndStops) {
    CFrameArray a;
    ASSERT_TRUE(a.fnBuild(4, 4, 1, 62)); // before positions 1, 31, 61
    EXPECT_EQ(progress.asked, 3);
    progress.asked = 0;
    // With 61 frames there is no third question: none is asked before the very last frame.
    ASSERT_TRUE(a.fnBuild(4, 4, 1, 61));
    EXPECT_EQ(progress.asked, 2);
    progress.asked = 0;
    // The second question comes before frame 31, so the build stops part way. It must then return
    // false, set the global abort flag and record error 5200.
    progress.abortAt = 2;
    g_bFrbUserAbort = 0;
    c32ResetDLLErrInfo();
    EXPECT_FALSE(a.fnBuild(4, 4, 1, 61));
    EXPECT_EQ(g_bFrbUserAbort, 1);
    EXPECT_EQ(c32GetDLLErrorInfo(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), 5200);
    g_bFrbUserAbort = 0;
}

TEST_F(FrameModel, CropInsideKeepsPaintingOutsideRebuilds) {
    CFrameArray a;
    ASSERT_TRUE(a.fnBuild(4, 4, 1, 10));
    for (int f = 1; f <= 10; ++f) {
        CFrameLayer* l = nullptr;
        a.fnGetAt(f, &l);
        Paint(*l, BYTE(f), 255);
    }
    // Frames keep their numbers when cropped: frame 4 is still frame 4, although it is now the
    // second layer.
    ASSERT_TRUE(a.fnCrop(3, 5));
    EXPECT_EQ(a.m_nFirst, 3);
    EXPECT_EQ(a.m_nLast, 5);
    CFrameLayer* l = nullptr;
    ASSERT_TRUE(a.fnGetAt(4, &l));
    EXPECT_EQ(FirstByte(*l), 4);
    // Frame 4 lies in both ranges, yet its painting is lost, because the new range reaches beyond
    // the old one on both sides.
    ASSERT_TRUE(a.fnCrop(2, 6)); // not inside 3..5: blank layers
    ASSERT_TRUE(a.fnGetAt(4, &l));
    EXPECT_TRUE(l->fnIsBlank());
    EXPECT_EQ(a.fnGetCount(), 5);
}

TEST_F(FrameModel, ClearShowsItsNoticeOnlyPast301Frames) {
    for (int count : {301, 302}) {
        CFrameArray a;
        ASSERT_TRUE(a.fnBuild(2, 2, 1, count));
        // Drops what the build may have reported, so that only the notice of fnClear is counted.
        progress.messages.clear();
        progress.clears = 0;
        a.fnClear();
        EXPECT_EQ(a.m_nFirst, 0);
        EXPECT_EQ(a.m_nLast, -1);
        EXPECT_EQ(progress.messages.size(), count == 302 ? 1u : 0u) << count;
        EXPECT_EQ(progress.clears, count == 302 ? 1 : 0);
    }
}

TEST_F(FrameModel, DuplicateInsertsCopiesAfterTheFrame) {
    CFrameArray a;
    ASSERT_TRUE(a.fnBuild(4, 4, 1, 10));
    for (int f = 1; f <= 10; ++f) {
        CFrameLayer* l = nullptr;
        a.fnGetAt(f, &l);
        Paint(*l, BYTE(f), 255);
    }
    // Frames 6 and 7 become copies of frame 5, and the old frame 6 moves to 8.
    ASSERT_TRUE(a.fnDuplicateFrame(5, 2));
    EXPECT_EQ(a.m_nLast, 12);
    const BYTE want[] = {1, 2, 3, 4, 5, 5, 5, 6, 7, 8, 9, 10};
    for (int f = 1; f <= 12; ++f) {
        CFrameLayer* l = nullptr;
        ASSERT_TRUE(a.fnGetAt(f, &l));
        EXPECT_EQ(FirstByte(*l), want[f - 1]) << f;
    }
    CFrameLayer *five = nullptr, *six = nullptr;
    a.fnGetAt(5, &five);
    a.fnGetAt(6, &six);
    EXPECT_NE(HBUF32(five->m_image), HBUF32(six->m_image)); // independent copies
    // An abort while duplicating keeps nothing.
    progress.asked = 0;
    // Aborts at the second question, when the work on the three copies has already begun.
    progress.abortAt = 2;
    EXPECT_FALSE(a.fnDuplicateFrame(1, 3));
    EXPECT_EQ(a.m_nLast, 12);
}

TEST_F(FrameModel, InsertAndRemoveFrames) {
    CFrameArray a;
    ASSERT_TRUE(a.fnBuild(2, 2, 1, 4));
    CFrameLayer* third = nullptr;
    a.fnGetAt(3, &third);
    std::vector<CFrameLayer*> kept;
    // The removed layer is handed over through kept instead of being deleted, which allows it to
    // be put back later.
    ASSERT_TRUE(a.fnRemoveFrames(3, 1, &kept));
    EXPECT_EQ(a.m_nLast, 3);
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept[0], third);
    // The array takes the same layer object back and clears the entry in kept, so that it has one
    // owner again.
    ASSERT_TRUE(a.fnInsertFrames(1, 1, &kept));
    EXPECT_EQ(kept[0], nullptr); // taken over
    CFrameLayer* first = nullptr;
    a.fnGetAt(1, &first);
    EXPECT_EQ(first, third);
    // Position 5 is one past the last frame, 4, which appends. No layers are passed in, so the
    // array supplies two itself.
    ASSERT_TRUE(a.fnInsertFrames(5, 2, nullptr)); // at the end
    EXPECT_EQ(a.m_nLast, 6);
}

TEST_F(FrameModel, UnmarkChangedFollowsUndoAndRedo) {
    CFrameLayer l;
    l.fnMarkChanged(FRB_CHANGED_IMAGE);
    EXPECT_EQ(l.m_nChangeFlags, 3);
    EXPECT_EQ(l.m_nChangeCount, 1);
    l.fnUnmarkChanged(-1);
    EXPECT_EQ(l.m_nChangeCount, 0);
    EXPECT_EQ(l.m_nChangeFlags, 0);
    // Going forward again sets all four low bits, 15, and not just the 3 that the first change had
    // set.
    l.fnUnmarkChanged(1);
    EXPECT_EQ(l.m_nChangeFlags, 15);
    EXPECT_EQ(l.m_nChangeCount, 1);
}

TEST_F(FrameModel, CopyIsIndependentAndAFailureChangesNothing) {
    CFrameLayer src, dst;
    ASSERT_TRUE(src.fnAllocate(4, 3, 7));
    Paint(src, 200, 255);
    src.m_nOffsetX = 2;
    src.m_nTransparency = 40;
    src.m_pSel = new CSelection;
    RECT r{0, 0, 2, 2};
    ASSERT_TRUE(sel32RectMakeMask(&src.m_pSel->m_info, 1, 0, &r));
    // Set so that the check for 0 after the copy can tell that change flags are left behind.
    src.m_nChangeFlags = 15;
    ASSERT_TRUE(dst.fnAllocate(4, 3, FRB_NO_BASE));
    Paint(dst, 50, 0);
    HBUF32 oldImage = dst.m_image;
    // The number is how many allocations succeed before one fails. Wherever the copy breaks off,
    // the target must keep its old buffers, base index and missing selection.
    for (int failAt : {0, 1, 2}) { // image, mask, selection mask
        FrbFailAllocAfter(failAt);
        c32ResetDLLErrInfo();
        EXPECT_FALSE(dst.fnCopy(src)) << failAt;
        EXPECT_EQ(c32GetDLLErrorInfo(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), 1001);
        EXPECT_EQ(HBUF32(dst.m_image), oldImage);
        EXPECT_EQ(FirstByte(dst), 50);
        EXPECT_EQ(dst.m_nBaseIndex, FRB_NO_BASE);
        EXPECT_EQ(dst.m_pSel, nullptr);
    }
    FrbFailAllocAfter(-1);
    ASSERT_TRUE(dst.fnCopy(src));
    EXPECT_EQ(FirstByte(dst), 200);
    EXPECT_EQ(dst.m_nBaseIndex, 7);
    EXPECT_EQ(dst.m_nOffsetX, 2);
    EXPECT_EQ(dst.m_nTransparency, 40);
    EXPECT_EQ(dst.m_nChangeFlags, 0); // not copied
    ASSERT_NE(dst.m_pSel, nullptr);
    EXPECT_NE(dst.m_pSel->m_info.hMask, src.m_pSel->m_info.hMask);
    // The marquee outlines the 2 x 2 rectangle: four sides of two pixel edges each.
    EXPECT_EQ(dst.m_pSel->m_marquee.nEdges, 8);
}

TEST_F(FrameModel, MoveAndPasteSelection) {
    CFrameLayer l;
    ASSERT_TRUE(l.fnAllocate(10, 10, FRB_NO_BASE));
    l.m_nOffsetX = 100;
    l.m_pSel = new CSelection;
    RECT r{1, 1, 3, 3};
    ASSERT_TRUE(sel32RectMakeMask(&l.m_pSel->m_info, 1, 0, &r));
    const BYTE white[3] = {255, 255, 255};
    ASSERT_TRUE(FrbAllocBuf(l.m_pSel->m_floatImage, 24, 2, 2, 1, white));
    l.m_pSel->m_nFloatX = 1;
    l.m_pSel->m_nFloatY = 1;
    l.m_pSel->m_bFloating = 1;
    // Returns the area to redraw in frame coordinates, offset of 100 included. The old place 101
    // to 103 joined with the new one 103 to 105 gives 101 to 105.
    RECT both = l.fnMoveSelection(2, 0, TRUE, TRUE);
    EXPECT_EQ(both.left, 101);
    EXPECT_EQ(both.right, 105);
    // With FALSE only the new place is returned: 1 + 2 + 1 + 100 = 104.
    RECT moved = l.fnMoveSelection(1, 1, FALSE, TRUE);
    EXPECT_EQ(moved.left, 104);
    EXPECT_EQ(moved.top, 2);
    ASSERT_TRUE(l.fnPasteSelection());
    BYTE px[3], mk = 0;
    // Pasting works in layer coordinates, without the offset: the selection now starts at (4, 2),
    // so column 3 must stay unpainted.
    buf32GetMem(l.m_image, 4, 2, 1, 1, px);
    buf32GetMem(l.m_mask, 4, 2, 1, 1, &mk);
    EXPECT_EQ(px[0], 255);
    EXPECT_EQ(mk, 255);
    buf32GetMem(l.m_mask, 3, 2, 1, 1, &mk);
    EXPECT_EQ(mk, 0);
}

} // namespace
