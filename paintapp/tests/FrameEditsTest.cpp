// The document's frame table edits: cue points and thumbnails in step,
// crops, and the frames-changed notices to the bars.

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "paintapp/document/FrbCore.h"
#include "paintapp/document/FrbNotices.h"
#include "paintapp/document/tests/FbTestFiles.h"
#include "paintapp/tests/FbAppFixture.h"
#include "paintapp/tools/FrbView.h"

namespace {

class FrameEditsTest : public FbAppTest {
protected:
    // A w x h clip of n frames, opened.
    CFrbDoc* Open(int n, int w = 32, int h = 32) {
        const std::string clip = fbtest::MakeFfv1Clip("edits.avi", w, h, n);
        if (clip.empty())
            return nullptr;
        EXPECT_TRUE(Start(clip));
        view = FrbActiveView();
        return view ? view->GetDocument() : nullptr;
    }
    static std::vector<std::pair<int, std::string>> Cues(const CFrbDoc& d) {
        std::vector<std::pair<int, std::string>> out;
        for (const FrbCue& c : d.m_cues)
            out.emplace_back(c.nFrame, c.szName);
        return out;
    }
    // Marks frame f's layer with value v in its first image byte, painted.
    static void Tag(CFrbDoc* d, int f, BYTE v) {
        CFrameLayer* L = d->fnGetLayer(f);
        ASSERT_TRUE(L && d->fnEnsureLoaded(L));
        const BYTE full = 255, pixel[3] = {v, 0, 0}; // a pixel of the image is 3 bytes
        buf32MergeMem(L->m_image, 0, 0, pixel, 1, 1);
        buf32MergeMem(L->m_mask, 0, 0, &full, 1, 1);
        L->fnMarkChanged(FRB_CHANGED_ALL);
    }
    static int TagOf(CFrbDoc* d, int f) {
        CFrameLayer* L = d->fnGetLayer(f);
        BYTE pixel[3] = {};
        if (L && d->fnEnsureLoaded(L))
            buf32GetMem(L->m_image, 0, 0, 1, 1, pixel);
        return pixel[0];
    }
    // The notices a bar heard while `run` ran.
    struct Heard {
        std::string who;
        UINT msg;
        WPARAM wParam;
        bool record;
        FrbFramesNotice notice;
    };
    template <class F> std::vector<Heard> Listen(F&& run) {
        std::vector<Heard> heard;
        FrbNoticeHook() = [&](const char* who, UINT msg, WPARAM wParam, LPARAM lParam) {
            if (msg != WM_FRB_FRAMES && msg != WM_FRB_DOCVIEW)
                return;
            Heard h{who, msg, wParam, lParam != 0, {}};
            if (msg == WM_FRB_FRAMES && lParam)
                h.notice = *reinterpret_cast<const FrbFramesNotice*>(lParam);
            heard.push_back(h);
        };
        run();
        FrbNoticeHook() = nullptr;
        return heard;
    }

    // A message, then the idle steps that follow it.
    void Idle() {
        frame->PostMessage(WM_NULL, 0, 0);
        driver.PumpUntilIdle();
    }

    CFrbView* view = nullptr;
};

// Inserting, duplicating and deleting keep the layers, cues, play range and
// thumbnail slots in step.
TEST_F(FrameEditsTest, CuesAndLayersFollowTheFrameTable) {
    CFrbDoc* doc = Open(10);
    if (!doc)
        GTEST_SKIP() << "no ffmpeg";
    for (int f = 1; f <= 10; ++f)
        Tag(doc, f, BYTE(f));
    using Cue = std::pair<int, std::string>;
    struct Case {
        const char* name;
        std::vector<int> cues;
        int playIn, playOut;
        std::function<int(CFrbDoc*)> edit;
        std::vector<Cue> wantCues;
        std::vector<int> wantTags; // frame 1 onward; 0 a blank layer
        int wantPlayIn, wantPlayOut;
        bool rangeNotice;
    } cases[] = {
        {"insert 2 at 5", {4, 5}, -1, -1, [](CFrbDoc* d) { return d->fnInsertFrames(5, 2, nullptr); },
         {{4, "c4"}, {7, "c5"}}, {1, 2, 3, 4, 0, 0, 5, 6, 7, 8, 9, 10}, -1, -1, false},
        {"duplicate 5", {5, 6}, -1, -1, [](CFrbDoc* d) { return d->fnDuplicateFrame(5, 1); },
         {{5, "c5"}, {7, "c6"}}, {1, 2, 3, 4, 5, 5, 6, 7, 8, 9, 10}, -1, -1, false},
        {"delete 3..4", {2, 3, 4, 9}, 4, 4, [](CFrbDoc* d) { return d->fnDeleteFrames(3, 2, nullptr); },
         {{2, "c2"}, {7, "c9"}}, {1, 2, 5, 6, 7, 8, 9, 10}, -1, -1, true},
        {"delete the end of the play range", {}, 2, 10, [](CFrbDoc* d) { return d->fnDeleteFrames(9, 2, nullptr); },
         {}, {1, 2, 3, 4, 5, 6, 7, 8}, 2, 8, true},
        {"delete past the end is refused", {}, -1, -1, [](CFrbDoc* d) { return d->fnDeleteFrames(9, 3, nullptr) ? 0 : 1; },
         {}, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, -1, -1, false},
    };
    for (const Case& c : cases) {
        // Back to 10 tagged frames.
        ASSERT_TRUE(doc->fnDeleteFrames(1, doc->m_nLast, nullptr) || doc->m_nLast == 0) << c.name;
        ASSERT_TRUE(doc->fnInsertFrames(1, 10, nullptr));
        for (int f = 1; f <= 10; ++f)
            Tag(doc, f, BYTE(f));
        doc->fnRemoveAllCuePoints();
        for (int f : c.cues)
            ASSERT_NE(doc->fnAddCuePoint(f, ("c" + std::to_string(f)).c_str()), nullptr);
        doc->m_nPlayIn = c.playIn;
        doc->m_nPlayOut = c.playOut;
        const int baseCount = doc->m_nBaseCount;
        std::vector<Heard> heard;
        heard = Listen([&] { EXPECT_TRUE(c.edit(doc)) << c.name; });
        EXPECT_EQ(Cues(*doc), c.wantCues) << c.name;
        std::vector<int> tags;
        for (int f = doc->m_nFirst; f <= doc->m_nLast; ++f)
            tags.push_back(TagOf(doc, f));
        EXPECT_EQ(tags, c.wantTags) << c.name;
        EXPECT_EQ(doc->m_nBaseCount - baseCount, int(c.wantTags.size()) - 10) << c.name;
        EXPECT_EQ(doc->m_thumbs.size(), c.wantTags.size()) << c.name;
        EXPECT_EQ(doc->m_nPlayIn, c.wantPlayIn) << c.name;
        EXPECT_EQ(doc->m_nPlayOut, c.wantPlayOut) << c.name;
        bool notice = false;
        for (const Heard& h : heard)
            notice |= h.who == "framestrip" && h.msg == WM_FRB_DOCVIEW && h.wParam == 1;
        EXPECT_EQ(notice, c.rangeNotice) << c.name;
    }
    // Deleted layers can be kept and inserted again.
    std::vector<CFrameLayer*> kept;
    ASSERT_TRUE(doc->fnDeleteFrames(2, 2, &kept));
    ASSERT_EQ(kept.size(), 2u);
    ASSERT_TRUE(doc->fnInsertFrames(2, 2, &kept));
    EXPECT_EQ(TagOf(doc, 2), 2);
    EXPECT_EQ(TagOf(doc, 3), 3);
}

TEST_F(FrameEditsTest, CuesAtOneFrameKeepTheirNameOrder) {
    CFrbDoc doc;
    doc.fnAddCuePoint(5, "beta");
    doc.fnAddCuePoint(9, nullptr);
    doc.fnAddCuePoint(5, "alpha");
    doc.fnAddCuePoint(2, "zeta");
    using Cue = std::pair<int, std::string>;
    EXPECT_EQ(Cues(doc), (std::vector<Cue>{{2, "zeta"}, {5, "alpha"}, {5, "beta"}, {9, ""}}));
    EXPECT_EQ(doc.fnFindCuePoint(5)->szName, std::string("alpha"));
    EXPECT_TRUE(doc.fnHasCuePoint(5, "beta"));
    EXPECT_FALSE(doc.fnHasCuePoint(5, "gamma"));
    EXPECT_TRUE(doc.fnRemoveCuePoint(5, "beta"));
    EXPECT_FALSE(doc.fnRemoveCuePoint(5, "beta"));
    doc.fnAddCuePoint(5, "beta");
    EXPECT_TRUE(doc.fnRemoveCuePoint(5, nullptr)); // both at 5
    EXPECT_EQ(Cues(doc), (std::vector<Cue>{{2, "zeta"}, {9, ""}}));
    // A name longer than 63 bytes is cut.
    doc.fnAddCuePoint(1, std::string(80, 'n').c_str());
    EXPECT_EQ(std::strlen(doc.fnGetCuePointAt(0)->szName), 63u);
    EXPECT_EQ(doc.fnGetCuePointAt(3), nullptr);
}

TEST_F(FrameEditsTest, ThumbnailSizesAndNoticeDelays) {
    struct Case {
        int w, h, cellW, cellH, tw, th, sx, sy;
    } cases[] = {
        {720, 576, 60, 45, 56, 45, 13, 13},
        {64, 48, 60, 45, 32, 24, 2, 2},
        {32, 32, 60, 45, 32, 32, 1, 1},
        {2000, 10, 60, 45, 59, 1, 34, 10},
    };
    for (const Case& c : cases) {
        CFrbDoc doc;
        doc.m_nWidth = c.w;
        doc.m_nHeight = c.h;
        ASSERT_TRUE(doc.fnSetThumbnailSize(c.cellW, c.cellH));
        EXPECT_EQ(doc.m_nThumbWidth, c.tw) << c.w;
        EXPECT_EQ(doc.m_nThumbHeight, c.th) << c.w;
        EXPECT_EQ(doc.m_nThumbStepX, c.sx) << c.w;
        EXPECT_EQ(doc.m_nThumbStepY, c.sy) << c.w;
        EXPECT_EQ(doc.m_thumbHeader.biSizeImage, DWORD(((c.tw * 3 + 3) & ~3) * c.th)) << c.w;
    }
    EXPECT_EQ(FrbNoticeDelayFor(20), 12000);
    EXPECT_EQ(FrbNoticeDelayFor(-1), 0);
    EXPECT_EQ(FrbNoticeDelayFor(3), 3000);
}

// A thumbnail samples the composed frame every step, bottom-up in the
// byte order of a bitmap; a change drops it.
TEST_F(FrameEditsTest, ThumbnailsSampleTheComposedFrame) {
    CFrbDoc* doc = Open(6, 64, 48);
    if (!doc)
        GTEST_SKIP() << "no ffmpeg";
    ASSERT_EQ(doc->m_nThumbWidth, 32);
    ASSERT_EQ(doc->m_nThumbHeight, 24);
    // Paint pixel (2, 0) of frame 4 fully red: thumbnail column 1 of its top
    // row, which is the last row of the bitmap.
    CFrameLayer* L = doc->fnGetLayer(4);
    const BYTE red[3] = {255, 0, 0}, full = 255;
    buf32MergeMem(L->m_image, 2, 0, red, 1, 1);
    buf32MergeMem(L->m_mask, 2, 0, &full, 1, 1);
    doc->fnDropThumb(4);
    const BYTE* bits = nullptr;
    ASSERT_TRUE(doc->fnGetThumbnail(4, &bits));
    const size_t stride = 96;
    const BYTE* top = bits + 23 * stride;
    EXPECT_EQ(std::vector<BYTE>(top + 3, top + 6), (std::vector<BYTE>{0, 0, 255}));
    // Elsewhere the base frame 4 (k = 3): (3, 252, 7) as 7, 252, 3.
    EXPECT_EQ(std::vector<BYTE>(bits, bits + 3), (std::vector<BYTE>{7, 252, 3}));
    const BYTE* again = nullptr;
    ASSERT_TRUE(doc->fnGetThumbnail(4, &again));
    EXPECT_EQ(again, bits); // kept
    doc->fnFramesChanged(4, 1, 1);
    EXPECT_TRUE(doc->m_thumbs[3].empty());
    EXPECT_FALSE(doc->fnGetThumbnail(7, &again));
}

// Changed frames reach the navigator and the frame strip at once, or the
// strip after the delay; the delayed one waits for a stroke to end.
TEST_F(FrameEditsTest, FramesChangedNoticesAndTheirDelay) {
    CFrbDoc* doc = Open(6);
    if (!doc)
        GTEST_SKIP() << "no ffmpeg";
    doc->SetModifiedFlag(FALSE);
    auto heard = Listen([&] { doc->fnFramesChanged(3, 2, 0x101); });
    EXPECT_FALSE(doc->fnGetModifiedFlag());
    ASSERT_EQ(heard.size(), 2u);
    EXPECT_EQ(heard[0].who, "navigator");
    EXPECT_EQ(heard[1].who, "framestrip");
    EXPECT_EQ(heard[1].notice.nFrame, 3);
    EXPECT_EQ(heard[1].notice.nCount, 2);
    EXPECT_EQ(heard[1].notice.pDoc, doc);
    heard = Listen([&] { doc->fnFramesChanged(3, 1, 0x100); });
    EXPECT_TRUE(heard.empty()); // nothing but the flag, and it was not set
    EXPECT_FALSE(doc->fnGetModifiedFlag());

    // Delayed: only the navigator hears at once; the strip hears after 3 s
    // of idle time, and not while a stroke lasts.
    heard = Listen([&] {
        doc->fnFramesChanged(5, 1, 2);
        Idle();
        driver.Advance(1000);
        Idle();
    });
    auto stripRecords = [](const std::vector<Heard>& h) {
        int n = 0;
        for (const Heard& x : h)
            n += x.who == "framestrip" && x.record;
        return n;
    };
    EXPECT_TRUE(doc->fnGetModifiedFlag());
    EXPECT_EQ(stripRecords(heard), 0);
    g_bFrbPaintStroke = 1;
    heard = Listen([&] {
        driver.Advance(2500);
        doc->fnFlushFrameNotify(FALSE);
    });
    EXPECT_EQ(stripRecords(heard), 0);
    g_bFrbPaintStroke = 0;
    heard = Listen([&] {
        Idle(); // the deferred wake-up restarts the wait
        driver.Advance(2999);
        Idle();
    });
    EXPECT_EQ(stripRecords(heard), 0);
    heard = Listen([&] {
        driver.Advance(2);
        driver.PumpUntilIdle(); // the wake-up timer, then the idle steps
    });
    ASSERT_EQ(stripRecords(heard), 1);
    EXPECT_EQ(heard.back().notice.nFrame, 5);
    EXPECT_EQ(heard.back().notice.nCount, 1);
    // Forced, a pending notice goes at once.
    doc->fnFramesChanged(2, 1, 2);
    heard = Listen([&] { doc->fnFlushFrameNotify(TRUE); });
    EXPECT_EQ(stripRecords(heard), 1);
}

// A crop inside the frames keeps their layers; one reaching outside reads
// the layers again from the work file; both clear the undo history.
TEST_F(FrameEditsTest, CropsKeepOrReloadTheLayers) {
    CFrbDoc* doc = Open(10);
    if (!doc)
        GTEST_SKIP() << "no ffmpeg";
    for (int f = 1; f <= 10; ++f)
        Tag(doc, f, BYTE(10 * f));
    const std::string path = kntest::ScratchFolder("crop") + "/crop.frb";
    ASSERT_TRUE(doc->fnSaveNewWorkFile(path.c_str()));
    doc->m_nPlayIn = 2;
    doc->m_nPlayOut = 4;
    ASSERT_TRUE(doc->fnCropFrames(3, 6));
    EXPECT_EQ(doc->m_nFirst, 3);
    EXPECT_EQ(doc->m_nLast, 6);
    EXPECT_EQ(doc->m_nSavedFirst, 3);
    EXPECT_EQ(TagOf(doc, 3), 30);
    EXPECT_EQ(TagOf(doc, 6), 60);
    EXPECT_EQ(doc->m_nPlayIn, 3);
    EXPECT_EQ(doc->m_nPlayOut, 4);
    EXPECT_EQ(view->m_nCurFrame, 3);
    EXPECT_EQ(doc->m_thumbs.size(), 4u);

    // Opened with a range, widened by the crop: from the work file.
    auto part = std::make_unique<CFrbDoc>();
    ASSERT_TRUE(part->fnLoadWorkFile(path.c_str(), 4, 6));
    part->SetPathName(path.c_str(), FALSE);
    ASSERT_EQ(part->m_nFirst, 4);
    ASSERT_TRUE(part->fnCropFrames(2, 9));
    EXPECT_EQ(part->m_nFirst, 2);
    EXPECT_EQ(part->m_nLast, 9);
    for (int f = 2; f <= 9; ++f)
        EXPECT_EQ(TagOf(part.get(), f), 10 * f) << f;
    // A crop the work file cannot give fails and leaves blank layers of the
    // old range.
    part->SetPathName((path + ".gone").c_str(), FALSE);
    EXPECT_FALSE(part->fnCropFrames(1, 10));
    EXPECT_EQ(part->m_nFirst, 2);
    EXPECT_EQ(part->m_nLast, 9);
    EXPECT_EQ(TagOf(part.get(), 5), 0);
}

// The frame commands through the view, with their dialogs answered by the
// hook.
class FrameCommandsTest : public FrameEditsTest {
protected:
    void TearDown() override {
        FrbFrameDialogHook() = nullptr;
        FrbSetMaxFrames(900);
        FrameEditsTest::TearDown();
    }
    // Runs a command with the request filled by `fill`; the dialog calls.
    int Run(UINT id, std::function<void(FrbFrameRequest&)> fill) {
        int calls = 0;
        FrbFrameDialogHook() = [&](CFrbView&, UINT got, FrbFrameRequest& r) {
            ++calls;
            EXPECT_EQ(got, id);
            fill(r);
            return TRUE;
        };
        view->SendMessage(WM_COMMAND, id, 0);
        driver.PumpUntilIdle();
        FrbFrameDialogHook() = nullptr;
        return calls;
    }
    std::vector<int> BaseIndexes(CFrbDoc* d) {
        std::vector<int> out;
        for (int f = d->m_nFirst; f <= d->m_nLast; ++f)
            out.push_back(d->fnGetLayer(f)->m_nBaseIndex);
        return out;
    }
};

TEST_F(FrameCommandsTest, InsertAndDuplicateRespectTheLimitAndTheSource) {
    CFrbDoc* doc = Open(6);
    if (!doc)
        GTEST_SKIP() << "no ffmpeg";
    ASSERT_EQ(BaseIndexes(doc), (std::vector<int>{0, 1, 2, 3, 4, 5}));
    ASSERT_TRUE(view->fnGoToFrame(2, FALSE));
    // Five base frames from position 1 after frame 2.
    EXPECT_EQ(Run(33328, [](FrbFrameRequest& r) {
                  EXPECT_EQ(r.nMaxCount, 894);
                  EXPECT_EQ(r.nFirst, 2);
                  r.nCount = 5;
                  r.nSource = 1;
                  r.nBasePos = 1;
              }),
              1);
    EXPECT_EQ(BaseIndexes(doc), (std::vector<int>{0, 1, 0, 1, 2, 3, 4, 2, 3, 4, 5}));
    // Two blank frames before frame 1.
    ASSERT_TRUE(view->fnGoToFrame(1, FALSE));
    Run(33328, [](FrbFrameRequest& r) {
        r.nCount = 2;
        r.bAfter = 0;
    });
    EXPECT_EQ(BaseIndexes(doc), (std::vector<int>{FRB_NO_BASE, FRB_NO_BASE, 0, 1, 0, 1, 2, 3, 4, 2, 3, 4, 5}));
    // A full document refuses with 24066 and asks nothing.
    FrbSetMaxFrames(13);
    const size_t boxes = driver.MessageBoxes().size();
    EXPECT_EQ(Run(33328, [](FrbFrameRequest&) {}), 0);
    EXPECT_EQ(Run(33329, [](FrbFrameRequest&) {}), 0);
    ASSERT_EQ(driver.MessageBoxes().size(), boxes + 2);
    EXPECT_NE(driver.MessageBoxes().back().text.find("(13 frames)"), std::string::npos)
        << driver.MessageBoxes().back().text;
    EXPECT_EQ(doc->m_nLast, 13);
    // Duplicating takes at most what is left.
    FrbSetMaxFrames(15);
    Tag(doc, 1, 77);
    Run(33329, [](FrbFrameRequest& r) {
        EXPECT_EQ(r.nMaxCount, 2);
        r.nCount = 9;
    });
    EXPECT_EQ(doc->m_nLast, 15);
    EXPECT_EQ(TagOf(doc, 2), 77);
    EXPECT_EQ(TagOf(doc, 3), 77);
    EXPECT_EQ(doc->fnGetLayer(3)->m_nBaseIndex, FRB_NO_BASE);
}

// Undo of a delete puts the painted layers back, redo takes them out again,
// and an undo that no longer fits the frame count does nothing.
TEST_F(FrameCommandsTest, DeleteUndoesWithItsPaintAndMovesViewsAway) {
    CFrbDoc* doc = Open(10);
    if (!doc)
        GTEST_SKIP() << "no ffmpeg";
    for (int f = 1; f <= 10; ++f)
        Tag(doc, f, BYTE(f));
    // A second view of the document shows frame 6, the first frame 9.
    frame->SendMessage(WM_COMMAND, ID_WINDOW_NEW, 0);
    driver.PumpUntilIdle();
    CFrbView* second = FrbActiveView();
    ASSERT_NE(second, view);
    ASSERT_TRUE(second->fnGoToFrame(6, FALSE));
    ASSERT_TRUE(view->fnGoToFrame(9, FALSE));
    Run(33330, [](FrbFrameRequest& r) {
        r.nFirst = 5;
        r.nLast = 7;
    });
    EXPECT_EQ(doc->m_nLast, 7);
    std::vector<int> tags;
    for (int f = 1; f <= doc->m_nLast; ++f)
        tags.push_back(TagOf(doc, f));
    EXPECT_EQ(tags, (std::vector<int>{1, 2, 3, 4, 8, 9, 10}));
    EXPECT_EQ(second->m_nCurFrame, 1); // it showed a deleted frame
    EXPECT_EQ(view->m_nCurFrame, 7);   // past the new end: the last frame
    ASSERT_TRUE(doc->m_undo.fnUndo(view));
    tags.clear();
    for (int f = 1; f <= doc->m_nLast; ++f)
        tags.push_back(TagOf(doc, f));
    EXPECT_EQ(tags, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
    ASSERT_TRUE(doc->m_undo.fnRedo(view));
    EXPECT_EQ(doc->m_nLast, 7);
    ASSERT_TRUE(doc->m_undo.fnUndo(view));
    EXPECT_EQ(doc->m_nLast, 10);
    // An unrelated insert, then the delete's redo and undo find another
    // count and leave the frames as they are.
    doc->fnInsertFrames(1, 1, nullptr);
    ASSERT_TRUE(doc->m_undo.fnRedo(view));
    EXPECT_EQ(doc->m_nLast, 11);
    ASSERT_TRUE(doc->m_undo.fnUndo(view));
    EXPECT_EQ(doc->m_nLast, 11);
    // The whole document cannot be deleted.
    const size_t boxes = driver.MessageBoxes().size();
    Run(33330, [&](FrbFrameRequest& r) {
        r.nFirst = 1;
        r.nLast = doc->m_nLast;
    });
    EXPECT_EQ(doc->m_nLast, 11);
    EXPECT_EQ(driver.MessageBoxes().size(), boxes + 1);
}

TEST_F(FrameCommandsTest, ReplaceStopsAtTheBaseEndAndUndoesWhatIsLeft) {
    CFrbDoc* doc = Open(6);
    if (!doc)
        GTEST_SKIP() << "no ffmpeg";
    ASSERT_TRUE(view->fnGoToFrame(2, FALSE));
    // Base frames 4.. for four frames: the base has 6, so 28952 asks first;
    // Cancel changes nothing, OK stops at the last base frame.
    driver.OnModal([this](kn::ModalLoop& loop) { driver.Click(::GetDlgItem(loop.window, IDCANCEL)); });
    auto fill = [](FrbFrameRequest& r) {
        EXPECT_EQ(r.nMaxCount, 5);
        r.nCount = 4;
        r.nSource = 1;
        r.nBasePos = 4;
    };
    Run(33331, fill);
    EXPECT_EQ(BaseIndexes(doc), (std::vector<int>{0, 1, 2, 3, 4, 5}));
    driver.OnModal([this](kn::ModalLoop& loop) { driver.Click(::GetDlgItem(loop.window, IDOK)); });
    Run(33331, fill);
    EXPECT_EQ(BaseIndexes(doc), (std::vector<int>{0, 3, 4, 5, 5, 5}));
    // After a crop (which clears the history) a blank replace of 2..4, then
    // frame 4 deleted: the replace's undo swaps only the frames still there.
    ASSERT_TRUE(doc->fnCropFrames(1, 4));
    ASSERT_TRUE(view->fnGoToFrame(2, FALSE));
    Run(33331, [](FrbFrameRequest& r) { r.nCount = 3; });
    EXPECT_EQ(BaseIndexes(doc), (std::vector<int>{0, FRB_NO_BASE, FRB_NO_BASE, FRB_NO_BASE}));
    doc->fnGetLayer(4)->m_nBaseIndex = 5;
    ASSERT_TRUE(doc->fnDeleteFrames(4, 1, nullptr));
    ASSERT_TRUE(doc->m_undo.fnUndo(view));
    EXPECT_EQ(BaseIndexes(doc), (std::vector<int>{0, 3, 4}));
}

} // namespace

