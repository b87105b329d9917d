// Playback: the frame map of rendered previews, the state kept in the work
// file, rendering preview files, the play loops on the virtual clock, the
// play and navigation commands and the navigator bar.

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "files/framestore/ZCFile.h"
#include "files/proxycache/Pfm.h"
#include "paintapp/document/FrbCore.h"
#include "paintapp/document/FrbNotices.h"
#include "paintapp/document/FrbStrings.h"
#include "paintapp/document/Settings.h"
#include "paintapp/document/tests/FbTestFiles.h"
#include "paintapp/playback/PlayPreview.h"
#include "paintapp/tests/FbAppFixture.h"
#include "paintapp/tools/FrbView.h"
#include "paintapp/tools/PlayCommands.h"
#include "platform/mfc/CMenu.h"
#include "platform/user/controls/TrackBar.h"

namespace {

constexpr int32_t S = FRB_STALE_BIT;

// A document of frames first..last without windows.
struct BareDoc {
    CFrbDoc doc;
    CPlayPreview play{&doc};
    BareDoc(int first, int last) {
        doc.m_nFirst = first;
        doc.m_nLast = last;
        doc.m_nWidth = 32;
        doc.m_nHeight = 32;
    }
    // Segments (id, first, last) as rendered, the map built from them.
    void Rendered(const std::vector<FrbPlaySegment>& segs) {
        play.m_segs.assign(1, FrbPlaySegment{});
        play.m_nSegments = 0;
        for (const FrbPlaySegment& s : segs)
            ASSERT_TRUE(play.fnAddSegment(s.nId, s.nFirst, s.nLast));
        play.fnReset();
    }
    std::vector<int32_t> Map() const { return play.m_map; }
};

std::vector<int32_t> Fill(int32_t v, int n) {
    return std::vector<int32_t>(size_t(n), v);
}
std::vector<int32_t> Cat(std::initializer_list<std::vector<int32_t>> parts) {
    std::vector<int32_t> out;
    for (const auto& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

TEST(PlayMap, EditsMarkOnlyTheirFramesStaleAndMovesShiftTheMap) {
    {
        // One edited frame inside a rendered run of 20.
        BareDoc b(1, 20);
        b.Rendered({{7, 1, 20}});
        EXPECT_EQ(b.Map(), Fill(7, 20));
        b.play.m_bRangeValid = 1;
        b.play.fnMarkStale(5, 1);
        EXPECT_EQ(b.Map(), Cat({Fill(7, 4), {7 | S}, Fill(7, 15)}));
        EXPECT_FALSE(b.play.m_bRangeValid);
        // Saving gathers the stale frames into the segment's stale range.
        b.play.fnComputeStaleRanges();
        EXPECT_EQ(b.play.m_segs[1].nStaleFirst, 5);
        EXPECT_EQ(b.play.m_segs[1].nStaleLast, 5);
        // A map built again from the segments leaves the stale frame empty.
        b.play.fnReset();
        EXPECT_EQ(b.Map(), Cat({Fill(7, 4), {0}, Fill(7, 15)}));
    }
    {
        // Three frames inserted in the middle of a segment: the frames
        // before keep the file, the rest is stale, the new ones empty.
        BareDoc b(1, 20);
        b.Rendered({{3, 1, 20}});
        b.doc.m_nLast = 23;
        ASSERT_TRUE(b.play.fnOnFramesMoved(1, 11, 3));
        EXPECT_EQ(b.Map(), Cat({Fill(3, 10), Fill(0, 3), Fill(3 | S, 10)}));
        EXPECT_EQ(b.play.m_segs[1].nStaleFirst, 11);
        EXPECT_EQ(b.play.m_segs[1].nStaleLast, 20);
    }
    {
        // Inserting before a segment moves it up whole and keeps it valid.
        BareDoc b(1, 10);
        b.Rendered({{4, 6, 10}});
        b.doc.m_nLast = 12;
        ASSERT_TRUE(b.play.fnOnFramesMoved(1, 2, 2));
        EXPECT_EQ(b.Map(), Cat({Fill(0, 7), Fill(4, 5)}));
        EXPECT_EQ(b.play.m_segs[1].nFirst, 8);
        EXPECT_EQ(b.play.m_segs[1].nLast, 12);
        EXPECT_EQ(b.play.m_segs[1].nStaleLast, 0);
    }
    {
        // A delete across two segments: what follows moves down, the
        // rest of each touched segment is stale.
        BareDoc b(1, 20);
        b.Rendered({{1, 1, 10}, {2, 11, 20}, {5, 21, 21}});
        b.doc.m_nLast = 14;
        ASSERT_TRUE(b.play.fnOnFramesMoved(3, 8, 6));
        EXPECT_EQ(b.Map(), Cat({Fill(1, 7), Fill(2 | S, 7)}));
        EXPECT_EQ(b.play.m_segs[1].nStaleFirst, 8);
        EXPECT_EQ(b.play.m_segs[1].nStaleLast, 10);
        EXPECT_EQ(b.play.m_segs[2].nStaleFirst, 11);
        EXPECT_EQ(b.play.m_segs[2].nStaleLast, 20);
        // The segment past the deleted frames moved down by six.
        EXPECT_EQ(b.play.m_segs[3].nFirst, 15);
    }
}

TEST(PlayMap, WhetherASegmentIsWorthRenderingAgain) {
    // A segment of frames 1..10 whose first `stale` frames are stale; the
    // rules: worth it when 7 N < 10 j, or N < j + 6 with j > 0.
    struct Case {
        int first, last; // of the play
        int stale;
        int want;
    } cases[] = {
        {1, 10, 0, 0},  // nothing stale
        {1, 10, 4, 0},  // 70 < 40 no, 10 < 10 no
        {1, 10, 5, 1},  // 10 < 11
        {1, 14, 10, 1}, // 98 < 100
        {1, 15, 10, 1}, // 105 < 100 no, 15 < 16
        {1, 16, 10, 0}, // 112 < 100 no, 16 < 16 no
        {1, 20, 1, 0},  // 140 < 10 no, 20 < 7 no
        {1, 7, 9, 0},   // the segment is not inside the play
        {2, 20, 9, 0},
    };
    for (const Case& c : cases) {
        BareDoc b(1, 20);
        b.Rendered({{9, 1, 10}});
        if (c.stale)
            b.play.fnMarkStale(1, c.stale);
        EXPECT_EQ(b.play.fnIsWorthRerender(b.play.m_segs[1], c.first, c.last), c.want)
            << c.first << ".." << c.last << " stale " << c.stale;
    }
    // A run of one edited frame renders again only in a range of at most
    // six frames around it; at seven the old file is kept.
    for (const auto& [n, want] : std::vector<std::pair<int, int>>{{6, 1}, {7, 0}}) {
        BareDoc b(1, 20);
        b.Rendered({{9, 1, 1}});
        b.play.fnMarkStale(1, 1);
        EXPECT_EQ(b.play.fnIsWorthRerender(b.play.m_segs[1], 1, n), want) << n;
    }
}

TEST(PlayState, KeptStateRoundTripsAndBadBlocksStartEmpty) {
    BareDoc b(1, 30);
    b.Rendered({{3, 1, 10}, {4, 11, 30}});
    b.play.m_segs[0] = FrbPlaySegment{9, 1, 30, FRB_NO_STALE_FIRST, 0};
    b.play.m_header.dwRunCodec = 0x12345678;
    b.play.m_header.wRunBits = 24;
    b.play.fnMarkStale(12, 2);
    BYTE* saved = nullptr;
    int size = 0, count = 0;
    ASSERT_TRUE(b.play.fnSaveState(&saved, &size, &count, 0));
    ASSERT_EQ(size, 96 + 20 * 2);
    ASSERT_EQ(count, 2);
    EXPECT_EQ(std::memcmp(saved, "ZFOX", 4), 0);
    const std::vector<BYTE> bytes(saved, saved + size);
    std::free(saved);

    // Loading the saved block gives the same state, byte for byte.
    BareDoc c(1, 30);
    BYTE* buffer = nullptr;
    int want = 0, segs = 0;
    ASSERT_TRUE(c.play.fnSaveState(&buffer, &want, &segs, 1, count + 1));
    ASSERT_EQ(want, size);
    std::memcpy(buffer, bytes.data(), bytes.size());
    ASSERT_TRUE(c.play.fnLoadState(buffer, 1, want));
    ASSERT_TRUE(c.play.fnSaveState(&saved, &size, &count, 0));
    EXPECT_EQ(std::vector<BYTE>(saved, saved + size), bytes);
    std::free(saved);
    c.play.fnReset();
    EXPECT_EQ(c.Map(), Cat({Fill(3, 10), {4, 0, 0}, Fill(4, 17)}));

    // Stored counts that cannot be right give no buffer to fill.
    for (int records : {0, -1, 65536}) {
        buffer = nullptr;
        EXPECT_FALSE(c.play.fnSaveState(&buffer, &want, &segs, 1, records)) << records;
        EXPECT_EQ(buffer, nullptr);
    }
    // A block too short, of a size that is no whole record, or without
    // its magic leaves an empty list.
    struct Bad {
        const char* name;
        std::vector<BYTE> block;
    } bad[] = {
        {"short", std::vector<BYTE>(bytes.begin(), bytes.begin() + 90)},
        {"half record", std::vector<BYTE>(bytes.begin(), bytes.end() - 10)},
        {"no magic", [&] {
             auto v = bytes;
             v[0] = 'X';
             return v;
         }()},
        {"empty", {}},
    };
    for (const Bad& x : bad) {
        BYTE* copy = static_cast<BYTE*>(std::malloc(std::max<size_t>(1, x.block.size())));
        if (!x.block.empty())
            std::memcpy(copy, x.block.data(), x.block.size());
        ASSERT_TRUE(c.play.fnLoadState(copy, 1, int(x.block.size()))) << x.name;
        EXPECT_EQ(c.play.m_nSegments, 0) << x.name;
        EXPECT_EQ(c.play.m_segs.size(), 1u) << x.name;
        EXPECT_EQ(c.play.m_segs[0].nId, 0) << x.name;
    }
    // A single record (the whole-range preview) is a valid state.
    ASSERT_TRUE(c.play.fnSaveState(&buffer, &want, &segs, 1, 1));
    EXPECT_EQ(want, 96);
    EXPECT_EQ(segs, 0);
    std::memcpy(buffer, bytes.data(), 96);
    ASSERT_TRUE(c.play.fnLoadState(buffer, 1, want));
    EXPECT_EQ(c.play.m_segs[0].nId, 9);
    EXPECT_EQ(c.play.m_nSegments, 0);
}

TEST(PlayRules, PeriodsAreaRatesAndCodecSizes) {
    EXPECT_EQ(FrbPlayPeriod(30000), 33u);
    EXPECT_EQ(FrbPlayPeriod(25000), 40u);
    EXPECT_EQ(FrbAreaPlayRate(30.0, 2), 10);
    EXPECT_EQ(FrbAreaPlayRate(60.0, 2), 15);
    EXPECT_EQ(FrbAreaPlayRate(30.0, 1), 30);
    EXPECT_EQ(FrbAreaPlayRate(30.0, 3), 1);
    EXPECT_EQ(FrbAreaPlayRate(300.0, 3), 5);
    const DWORD iv41 = 'i' | 'v' << 8 | '4' << 16 | DWORD('1') << 24;
    const DWORD iv32 = 'i' | 'v' << 8 | '3' << 16 | DWORD('2') << 24;
    struct Case {
        DWORD codec;
        int w, h;
        BOOL fits;
    } cases[] = {{iv41, 320, 240, TRUE}, {iv41, 322, 240, FALSE}, {iv41, 320, 242, FALSE},
                 {iv32, 680, 480, TRUE}, {iv32, 681, 480, FALSE}, {iv32, 640, 481, FALSE},
                 {0, 681, 483, TRUE}};
    for (const Case& c : cases)
        EXPECT_EQ(FrbCodecFits(c.codec, c.w, c.h), c.fits) << c.w << "x" << c.h;
}

// ---- in the program -----------------------------------------------------------------

class PlaybackTest : public FbAppTest {
protected:
    void SetUp() override {
        FbAppTest::SetUp();
        keep = FrbSettingsValues();
    }
    void TearDown() override {
        CPlayPreview::fnShownHook() = nullptr;
        FrbNoticeHook() = nullptr;
        FrbPlayLoop() = 0;
        FrbSettingsValues() = keep;
        FbAppTest::TearDown();
    }
    // A clip of n frames at a rate, opened.
    CFrbDoc* Open(int n, const std::string& fps = "30", int w = 32, int h = 32) {
        const std::string clip = fbtest::MakeFfv1Clip("play.avi", w, h, n, fps);
        if (clip.empty())
            return nullptr;
        // A running program is ended first: each clip gets a fresh start.
        if (frame) {
            run.reset();
            app = std::make_unique<CFrbApp>();
            run = std::make_unique<kn::AppTestRun>(driver, *app);
        }
        EXPECT_TRUE(Start(clip));
        view = FrbActiveView();
        return view ? view->GetDocument() : nullptr;
    }
    // A 25 fps clip of n frames played from preview files, frame f painted.
    CFrbDoc* OpenForPreviews(int n, int f) {
        CFrbDoc* d = Open(n, "25");
        FrbSettingsValues().nPlayOn = 2;
        FrbSettingsValues().nPlayBy = 1;
        if (d)
            Paint(d, f);
        return d;
    }
    void Paint(CFrbDoc* d, int f) {
        CFrameLayer* L = d->fnGetLayer(f);
        ASSERT_TRUE(L && d->fnEnsureLoaded(L));
        const BYTE full = 255, pixel[3] = {200, 10, 10};
        buf32MergeMem(L->m_image, 0, 0, pixel, 1, 1);
        buf32MergeMem(L->m_mask, 0, 0, &full, 1, 1);
        L->fnMarkChanged(FRB_CHANGED_ALL);
        d->fnFramesChanged(f, 1, 1);
    }
    struct Shown {
        int frame;
        DWORD tick;
    };
    // Runs a command and records the frames the play showed; `each` runs
    // after every frame.
    std::vector<Shown> Play(UINT id, const std::function<void(int)>& each = {}) {
        std::vector<Shown> shown;
        CPlayPreview::fnShownHook() = [&](int f, DWORD t) {
            shown.push_back({f, t});
            if (each)
                each(int(shown.size()));
        };
        view->SendMessage(WM_COMMAND, id, 0);
        CPlayPreview::fnShownHook() = nullptr;
        driver.PumpUntilIdle();
        return shown;
    }
    static std::vector<int> Frames(const std::vector<Shown>& s) {
        std::vector<int> out;
        for (const Shown& x : s)
            out.push_back(x.frame);
        return out;
    }
    int PreviewFiles(CFrbDoc* d) {
        int n = 0;
        pfmQueryPrvFile(d->m_nPreviewProject, &n);
        return n;
    }

    FrbSettings keep;
    CFrbView* view = nullptr;
};

TEST_F(PlaybackTest, ComposedPlayShowsEveryFrameOnTheClockAndEscStops) {
    CFrbDoc* doc = Open(30);
    if (!doc)
        GTEST_SKIP() << "no ffmpeg";
    FrbSettingsValues().nPlayOn = 2;
    FrbSettingsValues().nPlayBy = 2;
    Paint(doc, 3); // modified: the base video does not play itself
    int positions = 0;
    FrbNoticeHook() = [&](const char* who, UINT msg, WPARAM, LPARAM) {
        positions += msg == WM_FRB_PLAYPOS && std::string(who) == "navigator";
    };
    std::vector<Shown> shown = Play(33302);
    FrbNoticeHook() = nullptr;
    ASSERT_EQ(shown.size(), 30u);
    for (size_t i = 1; i < shown.size(); ++i)
        EXPECT_EQ(shown[i].tick - shown[i - 1].tick, 33u) << i;
    EXPECT_EQ(positions, 30);
    EXPECT_EQ(doc->m_pPlay->m_nPlayKind, 0);
    EXPECT_FALSE(view->fnIsPlaying());
    EXPECT_EQ(view->m_nCurFrame, 30); // the frame shown last

    // Esc after the fifth frame ends the play there; ResetFrame 1 goes
    // back to the frame shown before.
    for (int reset : {0, 1}) {
        FrbSettingsValues().bResetFrame = reset;
        view->fnGoToFrame(1, FALSE);
        shown = Play(33302, [&](int n) {
            if (n == 5)
                view->PostMessage(WM_KEYDOWN, VK_ESCAPE, 0);
        });
        EXPECT_EQ(shown.size(), 5u) << reset;
        EXPECT_EQ(view->m_nCurFrame, reset ? 1 : 5) << reset;
        EXPECT_FALSE(view->fnIsPlaying());
    }
}

TEST_F(PlaybackTest, WhilePlayingOnlyStopIsOfferedAndTheNavigatorFollows) {
    CFrbDoc* doc = Open(12);
    if (!doc)
        GTEST_SKIP() << "no ffmpeg";
    FrbSettingsValues().nPlayBy = 2;
    Paint(doc, 1);
    CNavigator& nav = frame->m_wndNavigator;
    HWND slider = nav.fnItem(33314);
    ASSERT_TRUE(slider);
    EXPECT_FALSE(FbOffered(view, 33301));
    EXPECT_TRUE(FbOffered(view, 33302));
    bool checked = false;
    std::vector<Shown> shown = Play(33302, [&](int n) {
        if (n != 4)
            return;
        checked = true;
        EXPECT_TRUE(FbOffered(view, 33301));
        for (UINT id : {33302u, 33303u, 33304u, 33330u})
            EXPECT_FALSE(FbOffered(view, id)) << id;
        EXPECT_EQ(::SendMessageA(slider, TBM_GETPOS, 0, 0), 3);
        EXPECT_FALSE(::IsWindowEnabled(slider));
        EXPECT_TRUE(::IsWindowEnabled(nav.fnItem(33301)));
        EXPECT_FALSE(::IsWindowEnabled(nav.fnItem(33307)));
        char face[32] = {};
        ::GetWindowTextA(nav.fnItem(33302), face, sizeof face);
        EXPECT_STREQ(face, CNavigator::fnFaceText(33313));
        if (CMenu* menu = nav.GetParentFrame()->GetSystemMenu(FALSE)) {
            for (int i = 0; i < menu->GetMenuItemCount(); ++i)
                if (menu->GetMenuItemID(i) == SC_CLOSE)
                    EXPECT_TRUE(menu->GetMenuState(UINT(i), MF_BYPOSITION) & MF_GRAYED);
        }
        view->PostMessage(WM_COMMAND, 33301, 0);
    });
    EXPECT_TRUE(checked);
    EXPECT_EQ(shown.size(), 4u);
    EXPECT_TRUE(::IsWindowEnabled(slider));
    char face[32] = {};
    ::GetWindowTextA(nav.fnItem(33302), face, sizeof face);
    EXPECT_STREQ(face, CNavigator::fnFaceText(33302));
    // The slider moves the view when nothing plays.
    ::SendMessageA(nav.m_hWnd, WM_HSCROLL, MAKEWPARAM(TB_THUMBTRACK, 7), LPARAM(slider));
    EXPECT_EQ(view->m_nCurFrame, 8);
    ::SendMessageA(nav.m_hWnd, WM_HSCROLL, MAKEWPARAM(TB_BOTTOM, 0), LPARAM(slider));
    EXPECT_EQ(view->m_nCurFrame, 12);
    EXPECT_EQ(::SendMessageA(slider, TBM_GETPOS, 0, 0), 11);
    EXPECT_EQ(::SendMessageA(slider, TBM_GETRANGEMAX, 0, 0), 11);
    EXPECT_EQ(::SendMessageA(slider, TBM_GETPAGESIZE, 0, 0), 2);

    // Without a view every button is disabled (the changes are not saved).
    driver.OnModal([](kn::ModalLoop& loop) { ::PostMessageA(::GetDlgItem(loop.window, IDNO), BM_CLICK, 0, 0); });
    Command(57602);
    ASSERT_EQ(FrbActiveView(), nullptr);
    for (int id = 33301; id <= 33309; ++id)
        EXPECT_FALSE(::IsWindowEnabled(nav.fnItem(id))) << id;
    EXPECT_FALSE(::IsWindowEnabled(slider));
}

TEST_F(PlaybackTest, OneFrameDocumentAndOneFramePlayRange) {
    CFrbDoc* doc = Open(1);
    if (!doc)
        GTEST_SKIP() << "no ffmpeg";
    HWND slider = frame->m_wndNavigator.fnItem(33314);
    EXPECT_EQ(::SendMessageA(slider, TBM_GETRANGEMAX, 0, 0), 0);
    EXPECT_EQ(::SendMessageA(slider, TBM_GETPAGESIZE, 0, 0), 1);
    Command(57602);
    doc = Open(10);
    ASSERT_TRUE(doc);
    doc->m_nPlayIn = doc->m_nPlayOut = 6;
    for (int reset : {0, 1}) {
        FrbSettingsValues().bResetFrame = reset;
        view->fnGoToFrame(2, FALSE);
        EXPECT_TRUE(Play(33303).empty());
        EXPECT_EQ(view->m_nCurFrame, reset ? 2 : 6) << reset;
    }
}

TEST_F(PlaybackTest, AnUnchangedVideoPlaysItselfUntilItIsPainted) {
    CFrbDoc* doc = Open(8);
    if (!doc)
        GTEST_SKIP() << "no ffmpeg";
    FrbSettingsValues().nPlayOn = 2;
    FrbSettingsValues().nPlayBy = 2;
    EXPECT_EQ(Frames(Play(33302)), (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8}));
    EXPECT_EQ(doc->m_pPlay->m_nPlayKind, 2);
    EXPECT_EQ(PreviewFiles(doc), 0);
    Paint(doc, 2);
    EXPECT_EQ(Play(33302).size(), 8u);
    EXPECT_EQ(doc->m_pPlay->m_nPlayKind, 0);
}

TEST_F(PlaybackTest, PreviewFilesRenderOnceAndOnlyStaleRunsRenderAgain) {
    CFrbDoc* doc = OpenForPreviews(20, 1);
    if (!doc)
        GTEST_SKIP() << "no ffmpeg";
    EXPECT_EQ(Play(33302).size(), 20u);
    EXPECT_EQ(doc->m_pPlay->m_nPlayKind, 1);
    ASSERT_EQ(PreviewFiles(doc), 1);
    ASSERT_EQ(doc->m_pPlay->m_nSegments, 1);
    const int first = doc->m_pPlay->m_segs[1].nId;
    char path[MAX_PATH] = {};
    ASSERT_TRUE(pfmLockPrvFile(doc->m_nPreviewProject, first, path));
    pfmUnlockPrvFile(doc->m_nPreviewProject, first);
    const std::string name = std::filesystem::path(path).filename().string();
    EXPECT_EQ(name.rfind("~1z", 0), 0u) << name;
    EXPECT_EQ(name.substr(name.size() - 4), ".AVI") << name;
    std::string probe;
    if (kntest::HaveTool("ffprobe")) {
        EXPECT_EQ(kntest::RunTool({"ffprobe", "-v", "error", "-count_frames", "-select_streams", "v:0",
                                   "-show_entries", "stream=width,nb_read_frames", "-of", "csv=p=0", path},
                                  &probe),
                  0);
        EXPECT_EQ(probe, "32,20\n");
    }

    // Playing again renders nothing.
    EXPECT_EQ(Play(33302).size(), 20u);
    EXPECT_EQ(PreviewFiles(doc), 1);

    // One edited frame renders one new file and keeps the old one.
    Paint(doc, 9);
    EXPECT_EQ(Play(33302).size(), 20u);
    EXPECT_EQ(PreviewFiles(doc), 2);
    ASSERT_EQ(doc->m_pPlay->m_nSegments, 2);
    EXPECT_EQ(doc->m_pPlay->m_segs[1].nId, first);
    EXPECT_EQ(doc->m_pPlay->m_segs[2].nFirst, 9);
    EXPECT_EQ(doc->m_pPlay->m_segs[2].nLast, 9);
    EXPECT_EQ(doc->m_pPlay->fnEntry(9), doc->m_pPlay->m_segs[2].nId);

    // A file deleted behind the program's back renders again.
    std::filesystem::remove(path);
    EXPECT_EQ(Play(33302).size(), 20u);
    EXPECT_GT(doc->m_pPlay->fnEntry(1), 0);
    ASSERT_TRUE(pfmLockPrvFile(doc->m_nPreviewProject, doc->m_pPlay->fnEntry(1), path));
    pfmUnlockPrvFile(doc->m_nPreviewProject, doc->m_pPlay->fnEntry(1));
    EXPECT_TRUE(std::filesystem::exists(path));

    // 64 per-run files, or another codec, drop them all before the next
    // render.
    CPlayPreview& p = *doc->m_pPlay;
    for (int run : {0, 1}) {
        const int before = p.m_nSegments;
        ASSERT_GE(before, 1);
        if (run == 0)
            while (p.m_nSegments < FRB_MAX_SEGMENTS)
                p.fnAddSegment(p.m_segs[1].nId, 30, 30);
        else
            p.m_header.dwRunCodec ^= 1;
        ASSERT_TRUE(p.fnValidateSegments(doc->m_nPreviewProject, 1, 20)) << run;
        EXPECT_EQ(p.m_nSegments, 0) << run;
        EXPECT_EQ(p.fnEntry(5), 0) << run;
        EXPECT_EQ(Play(33302).size(), 20u) << run;
        EXPECT_EQ(p.m_nSegments, 1) << run;
    }
}

// The play state goes into the work file with the previews' project, so
// that a reopened work file plays without rendering; a stored state that
// cannot be right starts empty.
TEST_F(PlaybackTest, PlayStateSurvivesTheWorkFileAndBadStatesStartEmpty) {
    CFrbDoc* doc = OpenForPreviews(10, 2);
    if (!doc)
        GTEST_SKIP() << "no ffmpeg";
    EXPECT_EQ(Play(33302).size(), 10u);
    Paint(doc, 5);
    EXPECT_EQ(Play(33302).size(), 10u);
    ASSERT_EQ(doc->m_pPlay->m_nSegments, 2);
    auto state = [](CFrbDoc* d) {
        BYTE* block = nullptr;
        int size = 0, count = 0;
        EXPECT_TRUE(d->fnGetPlay()->fnSaveState(&block, &size, &count, 0));
        std::vector<BYTE> out(block, block + size);
        std::free(block);
        return out;
    };
    const std::string path = kntest::ScratchFolder("work") + "/play.zfb";
    ASSERT_TRUE(doc->OnSaveDocument(path.c_str()));
    const std::vector<BYTE> saved = state(doc);
    const int files = PreviewFiles(doc);
    auto reopen = [&]() -> CFrbDoc* {
        for (CFrbDoc* d : FbDocuments(*app))
            d->OnCloseDocument();
        driver.PumpUntilIdle();
        const std::string line = "/W " + path;
        if (!app->OpenFromCommandLine(line.c_str(), int(line.size())))
            return nullptr;
        driver.PumpUntilIdle();
        view = FrbActiveView();
        return view ? view->GetDocument() : nullptr;
    };
    CFrbDoc* back = reopen();
    ASSERT_TRUE(back);
    EXPECT_EQ(state(back), saved);
    EXPECT_EQ(PreviewFiles(back), files);
    EXPECT_EQ(Play(33302).size(), 10u);
    EXPECT_EQ(back->m_pPlay->m_nPlayKind, 1);
    EXPECT_EQ(PreviewFiles(back), files); // nothing rendered again
    EXPECT_EQ(state(back), saved);

    struct Bad {
        const char* name;
        int records;      // the header's count, -1 unchanged
        int streamBytes;  // the stream cut to this size, -1 unchanged
        int wantSegments;
    } bad[] = {{"count 0", 0, -1, 0}, {"count 1", 1, -1, 0}, {"count 65535", 65535, -1, 0},
               {"short block", -1, 50, 0}};
    for (const Bad& b : bad) {
        for (CFrbDoc* d : FbDocuments(*app))
            d->OnCloseDocument();
        driver.PumpUntilIdle();
        {
            CZCFile f;
            ASSERT_TRUE(f.fnOpenZCFile(path.c_str(), 0)) << b.name;
            tagZCFHEADER h{};
            ASSERT_TRUE(f.fnLoadHeader(&h, sizeof h));
            h.wSegments = uint16_t(b.records >= 0 ? b.records : 3);
            ASSERT_TRUE(f.fnSaveHeader(&h, sizeof h));
            std::vector<BYTE> block = saved;
            if (b.streamBytes >= 0)
                block.resize(size_t(b.streamBytes));
            ASSERT_TRUE(f.fnSavePreviewFileData(block.data(), unsigned(block.size())));
            ASSERT_TRUE(f.fnCloseZCFile(1));
        }
        back = reopen();
        ASSERT_TRUE(back) << b.name;
        EXPECT_EQ(back->fnGetPlay()->m_nSegments, b.wantSegments) << b.name;
        EXPECT_EQ(Play(33302).size(), 10u) << b.name;
    }
}

TEST_F(PlaybackTest, ACodecThatCannotTakeTheSizeIsRefused) {
    CFrbDoc* doc = Open(4, "25", 34, 32);
    if (!doc)
        GTEST_SKIP() << "no ffmpeg";
    FrbSettingsValues().nPlayOn = 2;
    FrbSettingsValues().nPlayBy = 1;
    Paint(doc, 1);
    VIOSAVEINFO& o = FrbPlayOptions();
    const DWORD keepCodec = o.dwCompression;
    o.dwCompression = 'i' | 'v' << 8 | '4' << 16 | DWORD('1') << 24;
    const size_t before = driver.MessageBoxes().size();
    EXPECT_TRUE(Play(33302).empty());
    o.dwCompression = keepCodec;
    EXPECT_TRUE(FbShowedBox(driver, before, "34 x 32"));
    EXPECT_EQ(PreviewFiles(doc), 0);
}

TEST_F(PlaybackTest, AreaPlayRunsAtItsSpeedInALoopUntilStopped) {
    CFrbDoc* doc = Open(30);
    if (!doc)
        GTEST_SKIP() << "no ffmpeg";
    doc->m_areaPlay.m_nBefore = 1;
    doc->m_areaPlay.m_nAfter = 1;
    doc->m_areaPlay.m_nMode = 2;
    doc->m_areaPlay.m_nOption1 = 1; // the whole frame
    view->fnGoToFrame(10, FALSE);
    FrbPlayLoop() = 1;
    std::vector<Shown> shown = Play(33304, [&](int n) {
        if (n == 7)
            view->PostMessage(WM_COMMAND, 33301, 0);
    });
    EXPECT_EQ(Frames(shown), (std::vector<int>{9, 10, 11, 9, 10, 11, 9}));
    for (size_t i = 1; i < shown.size(); ++i)
        EXPECT_EQ(shown[i].tick - shown[i - 1].tick, 100u) << i;
    EXPECT_FALSE(view->fnIsAreaPlaying());
    EXPECT_EQ(view->m_nCurFrame, 10);
}

TEST_F(PlaybackTest, CueLoopAndPreviewOptionCommands) {
    CFrbDoc* doc = Open(10);
    if (!doc)
        GTEST_SKIP() << "no ffmpeg";
    // A cue point added twice at one frame and name.
    FrbPlayDialogHooks().addCue = [](CFrbView&, int& f, std::string& name) {
        f = 4;
        name = "mark";
        return TRUE;
    };
    Command(33333);
    size_t before = driver.MessageBoxes().size();
    Command(33333);
    FrbPlayDialogHooks().addCue = nullptr;
    EXPECT_TRUE(FbShowedBox(driver, before, FrbString(26001)));
    EXPECT_EQ(doc->m_cues.size(), 1u);
    // The cue steps: none after the last cue goes to the last frame.
    view->fnGoToFrame(1, FALSE);
    Command(33308);
    EXPECT_EQ(view->m_nCurFrame, 4);
    Command(33308);
    EXPECT_EQ(view->m_nCurFrame, 10);
    Command(33305);
    EXPECT_EQ(view->m_nCurFrame, 4);
    Command(33334);
    EXPECT_EQ(view->m_nCurFrame, 1);

    // The loop toggle is heard by the bars.
    int heard = 0;
    FrbNoticeHook() = [&](const char* who, UINT msg, WPARAM, LPARAM) {
        heard += msg == WM_FRB_VIEWOPTION && std::string(who) == "navigator";
    };
    Command(33309);
    FrbNoticeHook() = nullptr;
    EXPECT_EQ(heard, 1);
    EXPECT_EQ(FrbPlayLoop(), 1);
    EXPECT_EQ(doc->m_bPlayLoop, 1);
    char face[32] = {};
    ::GetWindowTextA(frame->m_wndNavigator.fnItem(33309), face, sizeof face);
    EXPECT_STREQ(face, CNavigator::fnFaceText(33311));

    // The preview options see the fields a preview does not give as not
    // given and the title for the call.
    VIOSAVEINFO seen{};
    driver.OnModal([&](kn::ModalLoop& loop) {
        seen = FrbPlayOptions();
        ::PostMessageA(loop.window, WM_COMMAND, IDCANCEL, 0);
    });
    Command(33327);
    EXPECT_STREQ(seen.szFileName, FrbString(24047).c_str());
    EXPECT_EQ(seen.dwHostCaps, 4u);
    EXPECT_EQ(seen.dwStreams, 0xFFFFFFFFu);
    EXPECT_EQ(seen.dwRate, 0xFFFFFFFFu);
    EXPECT_EQ(seen.wWidth, 0xFFFF);
    EXPECT_EQ(seen.wHeight, 0xFFFF);
    EXPECT_EQ(seen.wChannels, 0xFFFF);
    EXPECT_EQ(seen.dwSamplesPerSec, 0xFFFFFFFFu);
    EXPECT_STRNE(FrbPlayOptions().szFileName, FrbString(24047).c_str());
}

} // namespace
