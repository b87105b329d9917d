// Instant preview over the sample host: plain clips played from their
// files, everything else rendered frame by frame through the playback
// engine, and what the host is told.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "media/render/renderhost/RenderEngine.h"
#include "media/render/samplehost/tests/PreviewSupport.h"
#include "platform/gdi/DrawDib.h"
#include "platform/gdi/Gdi.h"
#include "platform/suite/z32comm/ErrInfo.h"
#include "platform/user/Paint.h"
#include "platform/user/Window.h"
#include "tests/TestSupport.h"

using namespace kvsample;
using namespace prtest;

namespace {

// Request and ClipRequest fill requests that point at the fixture's own members, so a request
// stays usable as long as the test runs. A test begins a preview, clears the notices, starts it,
// and moves the driver's clock on by hand until the host has been told the end; what it then
// checks is the list of notices, the host's frame counter or the window.
class InstantPreviewTest : public SixSegmentTest {
protected:
    void SetUp() override {
        SixSegmentTest::SetUp();
        // A skip or fatal failure in the base SetUp returns from that function alone, so this one
        // has to ask before it goes on.
        if (!Started())
            return;
        clip.dwSize = kDSGCVSize;
        clip.wWidth = W;
        clip.wHeight = H;
        clip.wBitCount = 24;
        clip.nFrameRate = kRate;
    }

    // The range is half open: 8 to 12 shows frames 8, 9, 10 and 11. A frame lasts 40000
    // microseconds, so those four take 160 ms of the driver's clock.
    DSINSTANTPREVIEW Request(int from, int to, bool withAudio = true) {
        DSINSTANTPREVIEW r{};
        r.dwSize = sizeof r;
        r.hWnd = s->window;
        r.nStart = from;
        r.nEnd = to;
        r.nFirst = from;
        r.nFrameUs = 40000;
        r.pVideo = &video;
        r.pAudio = withAudio ? &audio : nullptr;
        r.pfnNotify = SamplePlayback::Notify();
        return r;
    }
    // The request points at the shared `clip` member, so a second call also changes the item that
    // an earlier clip request names. Sound is left out and the timeline's video pointer is
    // cleared, which leaves the clip as the sole source.
    DSINSTANTPREVIEW ClipRequest(int item, int from, int to) {
        DSINSTANTPREVIEW r = Request(from, to, false);
        r.bClip = 1;
        r.pVideo = nullptr;
        clip.nItem = item;
        r.pClipVideo = &clip;
        return r;
    }
    // Looks through all notices held since they were last cleared; an end left over from an
    // earlier preview would count too, so the tests clear the list before they start playing.
    bool Finished() const {
        for (auto& n : s->side->Notices())
            if (n.code == 1)
                return true;
        return false;
    }
    // Advances the clock until the host is told the end (at most `ms`).
    void RunUntilFinished(int ms) {
        // Running out of time is not reported here: after 2000 ms, which is 40 steps, the loop
        // just stops, and the caller has to assert Finished().
        for (int t = 0; t < ms && !Finished(); t += 50)
            s->driver.Advance(50);
    }
    std::vector<int> Codes() const {
        std::vector<int> codes;
        for (auto& n : s->side->Notices())
            codes.push_back(n.code);
        return codes;
    }

    DSGCV clip{};
};

TEST_F(InstantPreviewTest, AnEmptyRangeIsRefusedAndLeavesNoPreviewBehind) {
    DSINSTANTPREVIEW r = Request(5, 5);
    void* h = nullptr;
    // Cleared first, so that the code and module read below come from the refused begin.
    c32ResetDLLErrInfo();
    EXPECT_EQ(zpInstantPreviewBegin(&h, &r), 0);
    EXPECT_EQ(h, nullptr);
    int code = 0, module = 0;
    c32GetDLLErrorInfo(nullptr, &code, nullptr, &module, nullptr, nullptr);
    EXPECT_EQ(code, 3200);
    EXPECT_EQ(module, 19202);

    // The range is a good one this time, which leaves the size, four bytes short, as the reason
    // for the refusal.
    r = Request(5, 8);
    r.dwSize = sizeof r - 4;
    EXPECT_EQ(zpInstantPreviewBegin(&h, &r), 0) << "a request of another size";
    r = Request(5, 8);
    ASSERT_EQ(zpInstantPreviewBegin(&h, &r), 1) << "a failed begin leaves no preview running";
    void* second = nullptr;
    EXPECT_EQ(zpInstantPreviewBegin(&second, &r), 0) << "one instant preview at a time";
    EXPECT_EQ(zpInstantPreviewEnd(h), 1);
    ASSERT_EQ(zpInstantPreviewBegin(&h, &r), 1) << "after the end a new one begins";
    EXPECT_EQ(zpInstantPreviewEnd(h), 1);
}

TEST_F(InstantPreviewTest, APlainClipPlaysItsFileAndOneThatNeedsRenderingIsRendered) {
    struct Case {
        const char* name;
        int item;
        bool rendered;
    } cases[] = {
        {"plain clip A", s->video[0], false},
        {"corrected clip B (query 80 answers 1)", s->video[1], true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DSINSTANTPREVIEW r = ClipRequest(c.item, 0, 6);
        void* h = nullptr;
        // Reset before the begin, so the count covers everything this case makes the host read,
        // and nothing of the case before it.
        s->host->ResetCounters();
        ASSERT_EQ(zpInstantPreviewBegin(&h, &r), 1);
        s->side->ClearNotices();
        ASSERT_EQ(zpInstantPreview(h), 1);
        RunUntilFinished(2000);
        ASSERT_TRUE(Finished());
        EXPECT_EQ(zpInstantPreviewWaitForComplete(h), 1) << "the done event is set by the end";
        std::vector<int> codes = Codes();
        // The index `codes.size() - 2` is unsigned and would wrap round with fewer than two
        // notices, so the test stops here in that case.
        ASSERT_GE(codes.size(), 2u);
        EXPECT_EQ(codes[codes.size() - 2], 3) << "the end position is told before the end";
        EXPECT_EQ(codes.back(), 1);
        // Codes() keeps the order of the notices, so the same index fits both lists. The position
        // told is the tick of frame 6, one past frame 5, the last one played.
        EXPECT_EQ(s->side->Notices()[codes.size() - 2].value, s->Tick(6)) << "the end position";
        // Frames 0 to 5 make six reads at the least; more are allowed. A count of zero shows that
        // the host was not asked for a single frame.
        if (c.rendered)
            EXPECT_GE(s->host->FramesRead(), 6) << "every frame rendered";
        else
            EXPECT_EQ(s->host->FramesRead(), 0) << "the file plays as it is";
        EXPECT_EQ(zpInstantPreviewEnd(h), 1);
        EXPECT_EQ(Codes().back(), 1) << "ending a finished preview tells nothing more";
    }
}

TEST_F(InstantPreviewTest, OnlyAPreviewThatFinishesByItselfTellsTheEnd) {
    // The range 8 to 24 is 16 frames, or 640 ms. Stopping after 120 ms falls about three frames
    // in, while 3000 ms leaves ample time to reach the end.
    struct Case {
        const char* name;
        int runMs;
        bool finishes;
    } cases[] = {{"ended by the caller", 120, false}, {"played to its end", 3000, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DSINSTANTPREVIEW r = Request(8, 24);
        void* h = nullptr;
        ASSERT_EQ(zpInstantPreviewBegin(&h, &r), 1);
        s->side->ClearNotices();
        ASSERT_EQ(zpInstantPreview(h), 1);
        for (int t = 0; t < c.runMs && !Finished(); t += 20)
            s->driver.Advance(20);
        EXPECT_EQ(Finished(), c.finishes);
        EXPECT_EQ(zpInstantPreviewEnd(h), 1);
        EXPECT_EQ(Finished(), c.finishes) << "the end told only when the preview ends by itself";
        std::vector<int> positions;
        for (auto& n : s->side->Notices())
            if (n.code == 3)
                positions.push_back(n.value);
        // front() and back() below must not be called on an empty list.
        ASSERT_FALSE(positions.empty());
        EXPECT_TRUE(std::is_sorted(positions.begin(), positions.end()));
        // The first position told lies past the start already; the start itself is not reported.
        EXPECT_GT(positions.front(), s->Tick(8));
        if (c.finishes)
            EXPECT_EQ(positions.back(), s->Tick(24));
        else
            EXPECT_LT(positions.back(), s->Tick(24));
    }
}

TEST_F(InstantPreviewTest, TheWindowShowsTheRenderedFrameAsDrawDibDrawsIt) {
    DSINSTANTPREVIEW r = Request(8, 12, false);
    void* h = nullptr;
    ASSERT_EQ(zpInstantPreviewBegin(&h, &r), 1);
    s->side->ClearNotices();
    ASSERT_EQ(zpInstantPreview(h), 1);
    RunUntilFinished(2000);
    ASSERT_TRUE(Finished());
    ASSERT_EQ(zpInstantPreviewEnd(h), 1);
    // Taken before the reference window is created, so that window can have no part in the
    // picture.
    kn::Surface shown = s->driver.Snapshot(s->window);

    void* v = nullptr;
    ASSERT_EQ(zrGetVideoBegin(&v, &video), 1);
    BITMAPINFOHEADER* frame = nullptr;
    BYTE* mask = nullptr;
    int pass = 0;
    // Frame 11 is the last of the range 8 to 12, and so the one left in the window when the
    // preview has finished.
    ASSERT_EQ(zrGetVideo(v, s->Tick(11), &frame, &mask, 0, &pass), 1);
    // A popup without border or caption has a client area of the full W by H.
    HWND other = CreateWindowEx(0, "PreviewTestWindow", "Reference", WS_POPUP | WS_VISIBLE, 0, 0, W, H, nullptr,
                                nullptr, nullptr, nullptr);
    ASSERT_NE(other, nullptr);
    HDRAWDIB dd = DrawDibOpen();
    HDC dc = GetDC(other);
    RECT client{};
    GetClientRect(other, &client);
    // The pixels are taken from straight behind the header. The frame came from the request `v`,
    // so it is drawn before zrGetVideoEnd.
    DrawDibDraw(dd, dc, 0, 0, client.right, client.bottom, frame, reinterpret_cast<BYTE*>(frame + 1), 0, 0,
                frame->biWidth, frame->biHeight, 0);
    ReleaseDC(other, dc);
    DrawDibClose(dd);
    zrGetVideoEnd(v);
    kn::Surface expected = s->driver.Snapshot(other);
    DestroyWindow(other);
    // The loop below takes its bounds from `shown` and reads both surfaces with them, so the sizes
    // have to agree first.
    ASSERT_EQ(shown.Width(), expected.Width());
    ASSERT_EQ(shown.Height(), expected.Height());
    int differing = 0;
    for (int y = 0; y < shown.Height(); ++y)
        for (int x = 0; x < shown.Width(); ++x)
            differing += shown.Pixel(x, y) != expected.Pixel(x, y);
    EXPECT_EQ(differing, 0) << "the last frame shown is the rendered frame 11";
    // Two blank windows would also be equal; a centre pixel other than 0 rules that out.
    EXPECT_NE(shown.Pixel(W / 2, H / 2), 0u) << "something was drawn";
}

} // namespace
