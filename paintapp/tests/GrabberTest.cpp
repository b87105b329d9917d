// The grabber: offsets committed into pixels, drags and keys, moves of all
// frames with one undo step, reset, and the frames question.

#include <string>
#include <vector>

#include "paintapp/document/FrbCore.h"
#include "paintapp/document/FrbStrings.h"
#include "paintapp/document/Settings.h"
#include "paintapp/document/tests/FbTestFiles.h"
#include "paintapp/tests/FbAppFixture.h"
#include "paintapp/tools/FrbView.h"
#include "paintapp/document/FrbNotices.h"
#include "paintapp/tools/GrabberTool.h"

namespace {

// A 100 x 4 layer whose image bytes of column x are x and whose mask is
// opaque.
void Columns(CFrameLayer& L) {
    // ASSERT_TRUE leaves only the function it stands in and needs a void return type, so on a
    // failure here the calling test still runs on.
    ASSERT_TRUE(L.fnAllocate(100, 4, FRB_NO_BASE));
    std::vector<BYTE> img(100 * 4 * 3), msk(100 * 4, 255);
    // Columns run to 99 and fit a byte, so after a move a pixel's value tells which column it came
    // from.
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 100; ++x)
            for (int k = 0; k < 3; ++k)
                img[size_t((y * 100 + x) * 3 + k)] = BYTE(x);
    buf32MergeMem(L.m_image, 0, 0, img.data(), 100, 4);
    buf32MergeMem(L.m_mask, 0, 0, msk.data(), 100, 4);
}

TEST(GrabberCommit, AnOffsetBecomesPixelsAndUncoveredPartsClear) {
    CFrameLayer L;
    Columns(L);
    L.m_nOffsetX = 10;
    std::vector<BYTE> scratch;
    ASSERT_TRUE(FrbCommitLayerOffset(L, scratch));
    EXPECT_EQ(L.m_nOffsetX, 0);
    const auto img = FbPixels(L.m_image, 3), msk = FbPixels(L.m_mask, 1);
    // Only the top row is read. With offset 10, column x comes from x - 10: column 10 holds 0,
    // column 99 holds 89, and columns 0 to 9 have no source and get an empty mask.
    for (int x = 0; x < 100; ++x) {
        EXPECT_EQ(msk[size_t(x)], x < 10 ? 0 : 255) << x;
        if (x >= 10)
            EXPECT_EQ(img[size_t(x * 3)], x - 10) << x;
    }
    // Moved wholly out: nothing of it is left.
    CFrameLayer out;
    Columns(out);
    // An offset of -100 equals the layer's width, so no column overlaps the frame and all 400 mask
    // bytes must be 0.
    out.m_nOffsetX = -100;
    out.m_nOffsetY = 2;
    ASSERT_TRUE(FrbCommitLayerOffset(out, scratch));
    EXPECT_EQ(FbPixels(out.m_mask, 1), std::vector<BYTE>(400, 0));
    // Up and left by (3, 1).
    CFrameLayer up;
    Columns(up);
    // Pixel (x, y) now comes from (x + 3, y + 1): (5, 0) reads column 8, (96, 0) reads the last
    // column 99, and (97, 0) would need column 100.
    up.m_nOffsetX = -3;
    up.m_nOffsetY = -1;
    ASSERT_TRUE(FrbCommitLayerOffset(up, scratch));
    const auto um = FbPixels(up.m_mask, 1), ui = FbPixels(up.m_image, 3);
    EXPECT_EQ(um[size_t(3 * 100 + 50)], 0);  // the last row came from below the frame
    EXPECT_EQ(um[size_t(0 * 100 + 97)], 0);  // the last columns came from the right
    EXPECT_EQ(um[size_t(0 * 100 + 96)], 255);
    EXPECT_EQ(ui[size_t((0 * 100 + 5) * 3)], 8);
}

TEST(GrabberCommit, OffsetsStayWithinTheLimit) {
    // The result is the part of the delta that may be applied, not the new offset, and the limit
    // is 999 either way: from 995 a move of 10 is cut to 4, from -990 a move of -20 to -9, while
    // 500 - 700 = -200 passes whole.
    struct Case {
        int offset, delta, want;
    } cases[] = {{995, 10, 4}, {999, 1, 0}, {-999, -5, 0}, {-990, -20, -9}, {0, 50, 50}, {500, -700, -700}};
    for (const Case& c : cases)
        EXPECT_EQ(FrbClampGrabDelta(c.offset, c.delta), c.want) << c.offset << " " << c.delta;
}

// Runs the grabber on a 64 x 48 clip. Open must succeed first, as it sets view and grab, which the
// other helpers use; Paint and MaskAt have the clip's size built in.
class GrabberTest : public FbAppTest {
protected:
    void SetUp() override {
        FbAppTest::SetUp();
        // A copy of the settings is taken before the switches below change, and TearDown writes it
        // back so that no later test sees a changed value.
        keep = FrbSettingsValues();
        g_bFrbGrabKeepUndo = 1;
        g_bFrbGrabAsk = 1;
    }
    void TearDown() override {
        FrbSettingsValues() = keep;
        FbAppTest::TearDown();
    }
    CFrbDoc* Open(int n) {
        const std::string clip = fbtest::MakeFfv1Clip("grab.avi", 64, 48, n);
        if (clip.empty())
            return nullptr;
        EXPECT_TRUE(Start(clip));
        view = FrbActiveView();
        if (!view)
            return nullptr;
        // At this zoom one screen pixel is one picture pixel, so a drag of 10 gives an offset of
        // 10.
        view->fnSetZoom(FrbZoom{0, 1}, nullptr, FALSE);
        SetCurrentTool(507);
        driver.PumpUntilIdle();
        // The cast gives null if panel 507 is missing or of another type, so each test asserts
        // grab before using it.
        grab = dynamic_cast<CGrabberTool*>(frame->m_wndOptTool.fnGetPanel(507));
        return view->GetDocument();
    }
    void Paint(CFrbDoc* d, int f) {
        CFrameLayer* L = d->fnGetLayer(f);
        // The layer has to be loaded before its mask is written, and marked as changed afterwards.
        ASSERT_TRUE(L && d->fnEnsureLoaded(L));
        std::vector<BYTE> msk(64 * 48, 255);
        buf32MergeMem(L->m_mask, 0, 0, msk.data(), 64, 48);
        L->fnMarkChanged(FRB_CHANGED_ALL);
    }
    // A drag of the picture by (dx, dy) from the image's middle.
    void Drag(int dx, int dy) {
        RECT img;
        view->fnGetImageRect(&img);
        const int x = (img.left + img.right) / 2, y = (img.top + img.bottom) / 2;
        driver.MouseDown(view->m_hWnd, x, y);
        // The move comes in two steps, both measured from the press point: a drag of (10, 0)
        // passes through (5, 0) and must end at 10, not 15.
        driver.MouseMove(view->m_hWnd, x + dx / 2, y + dy / 2);
        driver.MouseMove(view->m_hWnd, x + dx, y + dy);
        driver.MouseUp(view->m_hWnd, x + dx, y + dy);
    }
    int MaskAt(CFrbDoc* d, int f, int x, int y) {
        CFrameLayer* L = d->fnGetLayer(f);
        const auto m = FbPixels(L->m_mask, 1);
        return m[size_t(y * 64 + x)];
    }
    BOOL ResetEnabled() { return ::IsWindowEnabled(::GetDlgItem(grab->m_hWnd, 952)); }

    FrbSettings keep;
    CFrbView* view = nullptr;
    CGrabberTool* grab = nullptr;
};

TEST_F(GrabberTest, ADragMovesTheFrameAndCommitsBeforeACommand) {
    CFrbDoc* doc = Open(3);
    if (!doc)
        GTEST_SKIP() << "no ffmpeg";
    ASSERT_TRUE(grab);
    Paint(doc, 1);
    Drag(10, 0);
    CFrameLayer* L = doc->fnGetLayer(1);
    EXPECT_EQ(L->m_nOffsetX, 10);
    // A drag of a single frame records that frame's number as pending.
    EXPECT_EQ(doc->m_nGrabPending, 1);
    EXPECT_TRUE(ResetEnabled());
    char text[64] = {};
    ::GetDlgItemTextA(grab->m_hWnd, 953, text, sizeof text);
    EXPECT_EQ(std::string(text), FrbFormat(28321, 10, 0));
    // Any command of the view first commits it.
    ASSERT_TRUE(view->fnFinishPending(FALSE));
    L = doc->fnGetLayer(1);
    EXPECT_EQ(L->m_nOffsetX, 0);
    // After the move by 10, column 5 is uncovered and column 15 holds what was in column 5.
    EXPECT_EQ(MaskAt(doc, 1, 5, 10), 0);
    EXPECT_EQ(MaskAt(doc, 1, 15, 10), 255);
    // One undo step gives the picture back.
    Command(33101);
    L = doc->fnGetLayer(1);
    EXPECT_EQ(L->m_nOffsetX, 0);
    EXPECT_EQ(MaskAt(doc, 1, 5, 10), 255);
    // Reset without an offset leaves 952 disabled.
    grab->SendMessage(WM_COMMAND, 952, 0);
    EXPECT_FALSE(ResetEnabled());
}

TEST_F(GrabberTest, AllFramesAskFirstAndUndoInOneStep) {
    CFrbDoc* doc = Open(4);
    if (!doc)
        GTEST_SKIP() << "no ffmpeg";
    ASSERT_TRUE(grab);
    // Frame skipping is switched on to show that it does not thin out the move: all four frames
    // are checked, not every second one.
    FrbSettingsValues().bEnableSkip = 1;
    FrbSettingsValues().nFrameSkip = 2;
    for (int f = 1; f <= 4; ++f)
        Paint(doc, f);
    grab->SendMessage(WM_COMMAND, 951, 0);
    ASSERT_TRUE(grab->m_bAllFrames);
    // The first press asks; answering it does not drag.
    const size_t before = driver.MessageBoxes().size();
    // The answer is set up before the drag because the question's modal loop runs inside it.
    driver.OnModal([this](kn::ModalLoop& loop) { driver.Click(::GetDlgItem(loop.window, IDNO)); });
    Drag(8, 0);
    EXPECT_TRUE(FbShowedBox(driver, before, FrbString(28042)));
    for (int f = 1; f <= 4; ++f)
        EXPECT_EQ(doc->fnGetLayer(f)->m_nOffsetX, 0) << f;
    // The next drag moves every frame.
    Drag(8, 4);
    // The count is still one above the start, so the second drag did not ask again.
    EXPECT_EQ(driver.MessageBoxes().size(), before + 1);
    for (int f = 1; f <= 4; ++f) {
        EXPECT_EQ(doc->fnGetLayer(f)->m_nOffsetX, 8) << f;
        EXPECT_EQ(doc->fnGetLayer(f)->m_nOffsetY, 4) << f;
    }
    // Moving all frames leaves the single-frame marker at 0; the offsets sit in the layers until
    // GrabberCommitMoves turns them into pixels.
    EXPECT_EQ(doc->m_nGrabPending, 0);
    ASSERT_TRUE(GrabberCommitMoves(doc, 0));
    // The offset of 8 uncovers columns 0 to 7, so column 2 is empty. Row 20 lies well below the
    // four rows uncovered by the vertical offset.
    for (int f = 1; f <= 4; ++f)
        EXPECT_EQ(MaskAt(doc, f, 2, 20), 0) << f;
    // A single undo has to restore all four frames.
    Command(33101);
    for (int f = 1; f <= 4; ++f) {
        EXPECT_EQ(doc->fnGetLayer(f)->m_nOffsetX, 0) << f;
        EXPECT_EQ(MaskAt(doc, f, 2, 20), 255) << f;
    }
}

TEST_F(GrabberTest, ArrowKeysMoveUpToTheLimit) {
    CFrbDoc* doc = Open(2);
    if (!doc)
        GTEST_SKIP() << "no ffmpeg";
    ASSERT_TRUE(grab);
    Paint(doc, 1);
    CFrameLayer* L = doc->fnGetLayer(1);
    // Offset and pending frame are set by hand to start near the limit. Four presses then give
    // 998, 999, 999, 999.
    L->m_nOffsetX = 997;
    doc->m_nGrabPending = 1;
    view->SetFocus();
    for (int i = 0; i < 4; ++i)
        driver.PressKey(VK_RIGHT);
    EXPECT_EQ(doc->fnGetLayer(1)->m_nOffsetX, 999);
    // The limit holds for each axis by itself, so a vertical step still works with the horizontal
    // offset at 999.
    driver.PressKey(VK_DOWN);
    EXPECT_EQ(doc->fnGetLayer(1)->m_nOffsetY, 1);
}

} // namespace
