// Timeline preview and the preview cache over the sample host: what is
// rendered, cached and played directly, what the host is told, and what a
// second preview renders.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "files/proxycache/Pfm.h"
#include "media/render/samplehost/tests/PreviewFileLog.h"
#include "media/render/samplehost/tests/PreviewSupport.h"
#include "platform/suite/z32comm/ErrInfo.h"
#include "platform/suite/z32video/Z32Video.h"
#include "platform/suite/zkmgr/ZkMgr.h"
#include "platform/user/Input.h"
#include "platform/user/Messages.h"
#include "tests/TestSupport.h"

using namespace kvsample;
using namespace prtest;

namespace {

// The fixture gives a test a Session of its own, so that items, cache entries and recorded notices
// do not carry over through it. A test puts items on the session's timeline, usually with
// AddSixSegments, runs previews through Begin or PreviewAll, and then reads what the side object
// recorded.
class PreviewTest : public ::testing::Test {
protected:
    void SetUp() override {
        // GTEST_SKIP returns from SetUp with `s` still null. GoogleTest then leaves out the test
        // body, and so it does when the ASSERT below fails, which is why the bodies use `s`
        // without checking it.
        if (!kntest::HaveTool("ffmpeg"))
            GTEST_SKIP() << "ffmpeg is missing";
        s = std::make_unique<Session>();
        ASSERT_TRUE(s->ok());
    }
    // TearDown runs after a skip too; resetting a null unique_ptr does nothing.
    void TearDown() override { s.reset(); }
    std::unique_ptr<Session> s;
};

// This is a plain TEST because the prefix is given when the Session is built, so a case needs its
// own session and the fixture's would be one too many. The foreign names differ from the prefix in
// its last character only: "abd0001.avi" would pass for "abc" if two characters were compared, and
// "ab0001.avi" would fail for "ab" if three were.
TEST(PreviewFiles, TheInternalFilePrefixIsComparedByItsOwnLength) {
    struct Case {
        const char* prefix; // given to zpInit ("" takes the default)
        const char* used;
        const char* own;
        const char* other;
    } cases[] = {
        {"", "~1z", "~1z0001.avi", "~1y0001.avi"},
        {"ab", "ab", "ab0001.avi", "ac0001.avi"},
        {"abc", "abc", "abc0001.avi", "abd0001.avi"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.prefix);
        // The session ends with the loop pass, so the next case starts the preview engine again
        // with another prefix.
        Session session(c.prefix);
        ASSERT_TRUE(session.ok());
        char used[16] = {};
        ASSERT_EQ(zpGetPrefixOfPrvFile(used), 1);
        EXPECT_STREQ(used, c.used);
        const std::string folder = kntest::RootFolder() + "/previews/";
        // The start value of -1 is neither answer, so a call that leaves the output alone is
        // noticed. The return value 1 says that the question was answered; the answer itself is in
        // `internal`.
        int internal = -1;
        EXPECT_EQ(zpIsInternalFile((folder + c.own).c_str(), &internal), 1);
        EXPECT_EQ(internal, 1) << c.own;
        internal = -1;
        EXPECT_EQ(zpIsInternalFile((folder + c.other).c_str(), &internal), 1);
        EXPECT_EQ(internal, 0) << c.other;
    }
}

// Six video segments give three renders: 0 and 2 are plain, 1 and 4 share one material, and 3 and
// 5 are rendered for themselves. The second preview must find these results in the cache.
TEST_F(PreviewTest, FirstPreviewRendersTheNonPlainSegmentsAndASecondRendersNothing) {
    s->AddSixSegments();
    bool played = false;
    // Cleared here so that FramesRead counts only what the preview reads from the host.
    s->host->ResetCounters();
    // Clip B corrected twice (one material), the colour, and B from frame 8:
    // three renders; the plain clips and the plain sound play directly.
    EXPECT_EQ(s->PreviewAll(0, 48, &played), 3);
    EXPECT_TRUE(played) << "the programme played to its end";
    EXPECT_GT(s->host->FramesRead(), 0);
    int positions = 0;
    // Code 3 is a playback position and code 1 the end of playback. The comparison adds 0 or 1 to
    // the count.
    for (auto& n : s->side->Notices())
        positions += n.code == 3;
    EXPECT_GT(positions, 3);
    EXPECT_EQ(s->side->Notices().back().code, 1);

    // Cleared again, or the frames read by the first preview would hide whether the second reads
    // any. Zero is expected even though plain clips are on the timeline, as they play without
    // asking the host for frames.
    s->host->ResetCounters();
    EXPECT_EQ(s->PreviewAll(0, 48, &played), 0) << "nothing is rendered twice";
    EXPECT_TRUE(played);
    EXPECT_EQ(s->host->FramesRead(), 0);
}

// Three kinds of refusal are covered: a missing project path, a null handle, and a request that
// cannot be served because of its size or its file format.
TEST_F(PreviewTest, EntryPointsRefuseNullHandlesAndBadRequests) {
    const int registered = ProjectsRegistered();
    // The value 7 shows that the call writes the output. Note that a refused path still returns 1;
    // only the id of 0 tells the caller that nothing was registered.
    int id = 7;
    EXPECT_EQ(zpRegProject(nullptr, &id, 0), 1);
    EXPECT_EQ(id, 0);
    id = 7;
    EXPECT_EQ(zpRegProject("", &id, 0), 1);
    EXPECT_EQ(id, 0) << "an empty path is never registered";
    EXPECT_EQ(ProjectsRegistered(), registered) << "the preview-file manager is not asked";
    int valid = 0;
    BITMAPINFOHEADER* frame = nullptr;
    BYTE* bits = nullptr;
    struct Call {
        const char* name;
        int result;
    };
    // The calls run while the array is initialised, in the order written; the loop afterwards only
    // compares the stored results, so a failure can be reported with the entry point's name.
    const Call calls[] = {
        {"zpPreview", zpPreview(nullptr, 0)},
        {"zpPreviewWaitForComplete", zpPreviewWaitForComplete(nullptr)},
        {"zpPreviewEnd", zpPreviewEnd(nullptr)},
        {"zpCheckPreview", zpCheckPreview(nullptr, 1, 0, &valid)},
        {"zpGetPreview", zpGetPreview(nullptr, 1, 0, &frame, &bits, 0, 0, nullptr, 0)},
        {"zpGetPreviewEnd", zpGetPreviewEnd(nullptr)},
        {"zpInstantPreview", zpInstantPreview(nullptr)},
        {"zpInstantPreviewWaitForComplete", zpInstantPreviewWaitForComplete(nullptr)},
        {"zpInstantPreviewEnd", zpInstantPreviewEnd(nullptr)},
        {"zpScrub", zpScrub(nullptr, 0, 0, 1, 1, 0)},
        {"zpScrubEnd", zpScrubEnd(nullptr)},
    };
    for (const Call& c : calls)
        EXPECT_EQ(c.result, 0) << c.name;

    s->AddSixSegments();
    DSPREVIEW r = s->Request(0, 48);
    r.dwSize = 180; // the size of another layout
    // The handle starts as a non-null value, so the check below proves that a refused request
    // clears it.
    void* h = reinterpret_cast<void*>(1);
    int render = 1;
    EXPECT_EQ(zpPreviewBegin(&h, &r, &render), 0);
    EXPECT_EQ(h, nullptr);
    // With no playback module for the format: 4400 and its text.
    r = s->Request(0, 48);
    SAVEDATA keep = s->save;
    // Only this field of the session's record is changed, and it is put back from `keep` below.
    s->save.dwFormat = 999;
    // The error record is emptied first, so that the 4400 read afterwards must come from this
    // Begin.
    c32ResetDLLErrInfo();
    EXPECT_EQ(s->Begin(r, &h, &render), 0);
    char text[C32_ERRTEXT_SIZE] = {};
    int module = 0;
    EXPECT_EQ(c32GetDLLErrorInfo(text, nullptr, nullptr, &module, nullptr, nullptr), 4400);
    EXPECT_EQ(module, 19206);
    EXPECT_STREQ(text, "Multiple file playback plug-in is unavailable.");
    s->save.dwFormat = keep.dwFormat;
    // Neither refused request may have got as far as a render.
    EXPECT_EQ(s->side->PreviewRenders(), 0);
}

// A preview that is told not to render returns 0 and no handle, yet it still reports the ids and
// cache indexes of the segments to the host.
TEST_F(PreviewTest, WithoutRenderingTheHostLearnsEveryIdAndIndex) {
    s->AddSixSegments();
    DSPREVIEW r = s->Request(0, 48);
    void* h = nullptr;
    int render = 0;
    // The last argument of 0 is what sets this call apart from the others in the file, which leave
    // it out and get their renders.
    EXPECT_EQ(s->Begin(r, &h, &render, 0), 0);
    EXPECT_EQ(h, nullptr);
    EXPECT_EQ(s->side->PreviewRenders(), 0);
    // This is a reference into the side object's own record. In DSSEGHANDLE the second argument is
    // 1 for a video segment and 0 for a sound segment.
    auto& segments = s->side->Segments();
    // Video segments 0 to 5 and the one sound segment.
    for (int i = 0; i < 6; ++i) {
        const auto& sg = segments[DSSEGHANDLE(i, 1)];
        EXPECT_GE(sg.id, 0) << "video segment " << i;
        // Segments 0 and 2 are the plain clips. They have an entry without a render because they
        // play from their own files; the others have an id but no positive index until something
        // has been rendered.
        const bool plain = i == 0 || i == 2;
        EXPECT_EQ(sg.index > 0, plain) << "video segment " << i << ": only direct play is cached yet";
    }
    // Segments 1 and 4 are clip B with the same correction. The shared id is why a full preview
    // needs three renders for four segments that are not plain.
    EXPECT_EQ(segments[DSSEGHANDLE(1, 1)].id, segments[DSSEGHANDLE(4, 1)].id) << "one material, one id";
    EXPECT_GE(segments[DSSEGHANDLE(0, 0)].id, 0);
    EXPECT_GT(segments[DSSEGHANDLE(0, 0)].index, 0);
    // A later preview that renders finds the same entries again.
    EXPECT_EQ(s->PreviewAll(0, 48), 3);
}

// The frames 8 to 16 hold exactly one corrected segment, so one render request is made and can be
// compared field by field. The second half repeats this for a sound that has to be mixed.
TEST_F(PreviewTest, RenderRequestsAndTheHostsRecordAfterThem) {
    s->AddSixSegments();
    // A copy taken before Begin, to be compared with the host's record once the preview has ended.
    const SAVEDATA before = s->save;
    DSPREVIEW r = s->Request(8, 16);
    void* h = nullptr;
    int render = 0;
    ASSERT_EQ(s->Begin(r, &h, &render), 1);
    EXPECT_EQ(render, 1);
    // Both records are copied at once, since the second Begin below makes another request and
    // LastRequest then answers for that one.
    const DSSAVEVIDEO q = s->side->LastRequest();
    const VIOSAVEINFO w = s->side->LastRequestSave();
    // The wide type lets fields of different widths and signs share one table and one comparison.
    struct Field {
        const char* name;
        long long got, want;
    };
    // The expected frame count is the length of the range, 16 - 8 = 8, not a position on the
    // timeline. The capability field is masked with 2, so its other bits are not tested.
    const Field fields[] = {
        {"+0 size", q.dwSize, sizeof(DSSAVEVIDEO)},
        {"+8 instance", q.nProject, s->host->Project()},
        {"+16 start", q.nStart, s->Tick(8)},
        {"+20 end", q.nEnd, s->Tick(16)},
        {"+32 mode", q.dwMode, 0x0A000000},
        {"+36", q.dwZero36, 0},
        {"+40", q.dwOne40, 1},
        {"+168", q.dwOne168, 1},
        {"+184 sound of the whole render", q.dwAudioSamples, 0},
        {"+192", q.dwZero192, 0},
        {"+196", q.dwOne196, 1},
        {"video on", w.wHasVideo, 1},
        {"audio off", w.wHasAudio, 0},
        {"+24 kinds", w.dwStreams, 1},
        {"+8 preview flag", w.dwHostCaps & 2, 2},
        {"+40 frames", w.dwFrames, 8},
        {"+348 format", w.dwFormat, 0},
    };
    for (const Field& f : fields)
        EXPECT_EQ(f.got, f.want) << f.name;
    EXPECT_EQ(q.hWnd, s->window);
    EXPECT_NE(q.pRenderHandle, nullptr);
    // The render handle is given back before Begin returns, not when the preview ends.
    EXPECT_EQ(s->side->HandlesGiven(), 1);
    EXPECT_EQ(s->side->HandlesReleased(), 1);
    ASSERT_EQ(zpPreviewEnd(h), 1);
    // Rendering works with settings of its own, such as sound switched off; the host's record must
    // read as it did before the preview.
    EXPECT_EQ(s->save.wHasVideo, before.wHasVideo);
    EXPECT_EQ(s->save.wHasAudio, before.wHasAudio);
    EXPECT_EQ(s->save.dwHostCaps, before.dwHostCaps);
    EXPECT_EQ(s->save.dwStreams, before.dwStreams);
    EXPECT_EQ(s->save.dwFormat, before.dwFormat);
    EXPECT_STREQ(s->save.szFileName, before.szFileName);

    // A sound that must be rendered: +184 counts the samples of the whole
    // render (MulDiv(frames x 1000, sample rate, frame rate)).
    AudioItem a = *s->host->Audio(s->audio[0]);
    // The changed level means that the sound can no longer be played straight from its file and
    // has to be rendered.
    a.level = 500;
    s->host->Remove(s->audio[0]);
    // The replacement item has a new handle, which must be stored so that the session's list does
    // not keep that of the removed one.
    s->audio[0] = s->host->AddAudio(a);
    // The last two arguments select video and sound, so this request is for sound alone.
    r = s->Request(8, 16, false, true);
    ASSERT_EQ(s->Begin(r, &h, &render), 1);
    // Eight frames of 40 ms are 0.32 s, which at 48,000 samples a second makes 15,360 samples.
    EXPECT_EQ(s->side->LastRequest().dwAudioSamples, DWORD(MulDiv(8 * 1000, 48000, kRate)));
    EXPECT_EQ(s->side->LastRequestSave().wHasAudio, 1);
    // The value is 2 for sound alone, where the video request above had 1.
    EXPECT_EQ(s->side->LastRequestSave().dwStreams, 2u);
    EXPECT_EQ(int(s->side->LastRequestSave().dwFormat), zVideoGetFormatIndex(0, VIO_ID_WAVE));
    ASSERT_EQ(zpPreviewEnd(h), 1);
}

// Two corrected items touch at tick 100, and the first ends before one frame is over. Only the
// second, which reaches to frame 8, may cause a render.
TEST_F(PreviewTest, ZeroFrameSegmentsAreNeverRendered) {
    s->clipB = MakeClip("b", "mandelbrot", 30);
    VideoItem v;
    v.file = s->clipB;
    v.correct = true;
    v.correction.brightness = 0.2;
    v.start = 0;
    v.end = 100; // less than a frame
    s->host->AddVideo(v);
    v.start = 100;
    v.end = s->Tick(8);
    s->host->AddVideo(v);
    // One render is expected, not two: the short segment has no frame to show and must not lead to
    // an empty preview file.
    EXPECT_EQ(s->PreviewAll(0, 8, nullptr, false), 1);
}

// With a range of 48 frames, a current time at frame 40 is kept, while 46 and 47 are too close to
// the end and 60 lies beyond it; these three start again from frame 0.
TEST_F(PreviewTest, PlaybackStartsAtTheCurrentTimeUnlessItIsNearTheEnd) {
    s->AddSixSegments();
    struct Case {
        int current, first, last; // the first position's frame lies in [first, last)
    };
    // The windows are four frames wide because the first position is reported by a 100 ms timer,
    // by which time playback has moved on about two and a half frames of 40 ms.
    const Case cases[] = {{40, 40, 44}, {46, 0, 4}, {47, 0, 4}, {60, 0, 4}};
    for (const Case& c : cases) {
        DSPREVIEW r = s->Request(0, 48, true, false);
        r.nCurrent = s->Tick(c.current);
        void* h = nullptr;
        int render = 1;
        ASSERT_EQ(s->Begin(r, &h, &render), 1);
        // Notices sent during Begin are dropped, so that the first position found below belongs to
        // the playback.
        s->side->ClearNotices();
        ASSERT_EQ(zpPreview(h, 0), 1);
        // The driver's clock is moved on by one timer period, which is enough for the first
        // position.
        s->driver.Advance(100);
        auto all = s->side->Notices();
        auto position = std::find_if(all.begin(), all.end(), [](auto& x) { return x.code == 3; });
        ASSERT_NE(position, all.end()) << c.current;
        const auto n = *position;
        const int frame = TicksToFrame(n.value, kRate);
        EXPECT_GE(frame, c.first) << "current " << c.current;
        EXPECT_LT(frame, c.last) << "current " << c.current;
        // The preview has to be ended before the next case begins one with another current time.
        zpPreviewEnd(h);
    }
}

// Positions are compared with the clock of the driver, then the same handle is played a second
// time and finally ended twice.
TEST_F(PreviewTest, PositionsFollowTheClockAndTheEndIsReported) {
    s->AddSixSegments();
    DSPREVIEW r = s->Request(0, 24);
    void* h = nullptr;
    int render = 1;
    ASSERT_EQ(s->Begin(r, &h, &render), 1);
    s->side->ClearNotices();
    ASSERT_EQ(zpPreview(h, 0), 1);
    // Taken right after the start, so the ticks of the notices can be turned into playing time.
    const unsigned long long t0 = s->driver.Now();
    // The 24 frames last 960 ms, so 1,500 ms carries playback past its end.
    s->driver.Advance(1500);
    std::vector<SamplePlayback::Notice> n = s->side->Notices();
    ASSERT_GE(n.size(), 5u);
    int last = -1;
    for (const auto& x : n) {
        if (x.code != 3)
            continue;
        // A position reported 500 ms after the start should be near frame 12; the tolerance of 3
        // accepts frames 9 to 15.
        const int frame = TicksToFrame(x.value, kRate);
        // The timer runs every 100 ms; a frame lasts 40 ms.
        EXPECT_NEAR(frame, int((x.tick - t0) / 40), 3) << "at " << x.tick - t0 << " ms";
        // Positions may repeat but must not go back, which in a preview without a loop would mean
        // a restart.
        EXPECT_GE(frame, last);
        // The range is half open: frame 24 is its end and is not reported as a position.
        EXPECT_LT(frame, 24);
        last = frame;
    }
    EXPECT_EQ(n.back().code, 1) << "the end arrives last";
    // The end must be reported exactly once; being last in the list does not show that by itself.
    EXPECT_EQ(std::count_if(n.begin(), n.end(), [](auto& x) { return x.code == 1; }), 1);
    EXPECT_EQ(zpPreviewWaitForComplete(h), 1);
    // Playing again after the end.
    s->side->ClearNotices();
    // A preview that has reached its end can be played again without another Begin, as long as it
    // has not been ended.
    ASSERT_EQ(zpPreview(h, 0), 1);
    s->driver.Advance(1500);
    EXPECT_EQ(s->side->Notices().back().code, 1);
    ASSERT_EQ(zpPreviewEnd(h), 1);
    // The second call answers 0, so a caller can tell that the preview was already ended.
    EXPECT_EQ(zpPreviewEnd(h), 0) << "no preview runs any more";
}

// A looping preview has no end to wait for, so the wait must return on a key. The key is then left
// for the window that it was sent to.
TEST_F(PreviewTest, ALoopRepeatsAndAKeyDownEndsTheWait) {
    s->AddSixSegments();
    DSPREVIEW r = s->Request(0, 8);
    r.nLoop = 1;
    void* h = nullptr;
    int render = 1;
    ASSERT_EQ(s->Begin(r, &h, &render), 1);
    s->side->ClearNotices();
    ASSERT_EQ(zpPreview(h, 0), 1);
    // Eight frames last 320 ms, so playback wraps at about 320, 640 and 960 ms. Asking for at
    // least two wraps leaves room for the 100 ms steps of the timer.
    s->driver.Advance(1000);
    int wraps = 0, last = 0;
    for (const auto& x : s->side->Notices())
        if (x.code == 3) {
            // A position lower than the one before it counts as a wrap. Starting `last` at 0 keeps
            // the first position from being counted.
            wraps += x.value < last;
            last = x.value;
        }
    EXPECT_GE(wraps, 2) << "eight frames looped for a second";
    // A wrap is not an end: code 1 must not be sent while the loop runs.
    for (const auto& x : s->side->Notices())
        EXPECT_NE(x.code, 1);
    // The key is posted before the wait begins, since the loop would otherwise keep the wait from
    // returning.
    PostMessage(s->window, WM_KEYDOWN, VK_ESCAPE, 0);
    EXPECT_EQ(zpPreviewWaitForComplete(h), 1) << "returns although the loop plays on";
    MSG msg;
    // PM_NOREMOVE looks without taking, so this shows that the wait itself did not consume the
    // message.
    EXPECT_TRUE(PeekMessage(&msg, nullptr, WM_KEYDOWN, WM_KEYDOWN, PM_NOREMOVE)) << "the key stays queued";
    ASSERT_EQ(zpPreviewEnd(h), 1);
}

// An entry is good only while its file is as it was when stored. A changed write time is enough to
// make the lookup miss, even though the contents are the same.
TEST_F(PreviewTest, ATouchedPreviewFileMissesAndIsDropped) {
    s->AddSixSegments();
    ASSERT_EQ(s->PreviewAll(0, 48), 3);
    // The index is kept to read the entry here and to show at the end that the new render received
    // another one.
    const int index = s->side->Segments()[DSSEGHANDLE(3, 1)].index;
    ASSERT_GT(index, 0);
    // The colour's preview file, as the cache holds it.
    PreviewFileRef ref{};
    int size = sizeof ref;
    // With no key given, the entry is fetched by its index; `size` tells the call how much room
    // `ref` has.
    ASSERT_EQ(zkGetData(s->host->Cache(), ZP_CACHE_SEGMENTS, nullptr, &ref, &size, index), 1);
    const std::string path = s->PreviewPath(ref.nFile);
    ASSERT_TRUE(std::filesystem::exists(path));
    // Three seconds are added to the file's own time, so the result does not depend on the current
    // time.
    std::filesystem::last_write_time(path, std::filesystem::last_write_time(path) + std::chrono::seconds(3));
    // The other two files were not touched and must still be found, hence one render and not
    // three.
    EXPECT_EQ(s->PreviewAll(0, 48), 1) << "only the touched segment";
    EXPECT_GE(s->side->EntriesGone(), 1) << "the host is told the entry went";
    EXPECT_NE(s->side->Segments()[DSSEGHANDLE(3, 1)].index, index);
}

// A render that covers only part of a segment is not entered in the cache. It is handed to the
// host as partial data with the range it covers, travels with the packed project, and can be used
// again for a request inside that range.
TEST_F(PreviewTest, ACutSegmentBecomesTheHostsPartialDataAndIsPackedAsSuch) {
    s->AddSixSegments();
    // Clip B corrected (frames 8-16) sticks out of [4, 12): only 8-12 is
    // rendered, and kept as the segment's partial data.
    EXPECT_EQ(s->PreviewAll(4, 12), 1);
    // This is a copy on purpose: the host's segments are cleared further down, and the file number
    // is needed afterwards.
    auto sg = s->side->Segments()[DSSEGHANDLE(1, 1)];
    EXPECT_EQ(sg.partial.nKind, 1);
    EXPECT_GT(sg.partial.nFile, 0);
    EXPECT_EQ(sg.trimStart, s->Tick(8));
    EXPECT_EQ(sg.trimEnd, s->Tick(12));
    EXPECT_EQ(sg.index, -1) << "not a cache entry";
    int valid = 0;
    char path[260] = {};
    // The path returned here is used once more at the end, to see that the file has been deleted.
    ASSERT_EQ(zpCheckPartialData(&sg.partial, &valid, path), 1);
    EXPECT_EQ(valid, 1);
    EXPECT_TRUE(std::filesystem::exists(path));
    EXPECT_EQ(s->PreviewAll(4, 12), 0);
    // The range 9 to 11 lies inside the kept 8 to 12, so the partial file serves it without
    // another render.
    EXPECT_EQ(s->PreviewAll(9, 11), 0) << "the kept range encloses it";

    // The count of partial entries stands at offset 360 and the first entry at 364. The fields are
    // copied out with memcpy, which needs no alignment of the byte buffer.
    std::vector<BYTE> block = s->PackBlock();
    ASSERT_GE(block.size(), 360u + 8 + 140);
    int count = 0, id = 0, start = 0, end = 0, kind = 0, position = 0;
    std::memcpy(&count, block.data() + 360, 4);
    ASSERT_EQ(count, 1);
    std::memcpy(&id, block.data() + 364, 4);
    std::memcpy(&start, block.data() + 364 + 4, 4);
    std::memcpy(&end, block.data() + 364 + 8, 4);
    std::memcpy(&kind, block.data() + 364 + 52, 4);
    std::memcpy(&position, block.data() + 364 + 56, 4);
    // The entry has the same -1 that the segment showed above, because there is no cache entry
    // behind it.
    EXPECT_EQ(id, -1);
    EXPECT_EQ(start, s->Tick(8));
    EXPECT_EQ(end, s->Tick(12));
    EXPECT_EQ(kind, 1);
    EXPECT_EQ(position, 1);

    // A host that lost its segments' data gets it back from the block.
    s->side->Segments().clear();
    DSUPPACK pack = s->Pack();
    int project = 0;
    ASSERT_EQ(zpUnpackEx(&pack, block.data(), block.size(), &project), 1);
    EXPECT_EQ(s->side->Segments()[DSSEGHANDLE(1, 1)].partial.nFile, sg.partial.nFile);
    // The restored data must be usable and not merely present: the cut request again renders
    // nothing.
    EXPECT_EQ(s->PreviewAll(4, 12), 0);
    // zpFreePartialData deletes the file.
    PreviewFileRef ref = s->side->Segments()[DSSEGHANDLE(1, 1)].partial;
    // The call gets a copy of the reference; what is tested is its effect on the disk.
    EXPECT_EQ(zpFreePartialData(s->project, &ref), 1);
    EXPECT_FALSE(std::filesystem::exists(path));
}

// A new correction makes new material for segment 5 only, so the results of the others stay valid
// and one render is left.
TEST_F(PreviewTest, ChangingOneClipRendersOnlyItsSegment) {
    s->AddSixSegments();
    ASSERT_EQ(s->PreviewAll(0, 48), 3);
    // The item is copied, changed and handed back through ChangeVideo, so the host is told of the
    // change.
    VideoItem v = *s->host->Video(s->video[5]);
    v.correction.brightness = -0.1;
    ASSERT_TRUE(s->host->ChangeVideo(s->video[5], v));
    EXPECT_EQ(s->PreviewAll(0, 48), 1);
}

TEST_F(PreviewTest, AFinalSaveReadsPreviewedSegmentsFromTheirFiles) {
    s->AddSixSegments();
    ASSERT_EQ(s->PreviewAll(0, 48), 3);
    // Without this the frames read while previewing would be counted against the save.
    s->host->ResetCounters();
    SaveOptions o;
    o.path = kntest::ScratchFolder("out") + "/final.avi";
    o.codec = mmioFOURCC('M', 'J', 'P', 'G');
    o.audio = false;
    // This option lets the save take frames from preview files instead of composing them again.
    o.reuse = DSREUSE_PREVIEW;
    std::string error;
    ASSERT_TRUE(s->host->Save(o, &error)) << error;
    // The corrected clips must not be read at all, since their frames come from the preview files.
    // The plain clip is the counterpart: it has no preview file, so its frames are read.
    for (int i : {1, 4, 5})
        EXPECT_EQ(s->host->FramesRead(s->video[size_t(i)]), 0) << "previewed segment " << i;
    EXPECT_GT(s->host->FramesRead(s->video[0]), 0) << "a plain clip's frames are read";
}

// Clearing compares the cache with what is on the timeline now. It deletes only files whose
// material has gone, which is why an item is changed before the call.
TEST_F(PreviewTest, ClearingKeepsTheEntriesOfSegmentsThatRemain) {
    s->AddSixSegments();
    ASSERT_EQ(s->PreviewAll(0, 48), 3);
    // Looks up the file behind a segment's current cache index. It has to be called before the
    // clearing, as the entry of the colour is gone afterwards.
    auto fileOf = [&](int segment) {
        PreviewFileRef ref{};
        int size = sizeof ref;
        int index = s->side->Segments()[DSSEGHANDLE(segment, 1)].index;
        zkGetData(s->host->Cache(), ZP_CACHE_SEGMENTS, nullptr, &ref, &size, index);
        return s->PreviewPath(ref.nFile);
    };
    const std::string colour = fileOf(3), last = fileOf(5), corrected = fileOf(1);
    ASSERT_FALSE(colour.empty() || last.empty() || corrected.empty());
    // The colour becomes clip A: its material no longer occurs.
    VideoItem v;
    // Frames 24 to 32 are the place of the colour, segment 3, so the new clip takes over exactly
    // its range.
    v.start = s->Tick(24);
    v.end = s->Tick(32);
    v.file = s->clipA;
    ASSERT_TRUE(s->host->ChangeVideo(s->coloured, v));
    ASSERT_EQ(zpClearPreviewCache(s->host->Project(), &s->save, 0), 1);
    EXPECT_FALSE(std::filesystem::exists(colour)) << "the file of an entry that went is deleted";
    EXPECT_TRUE(std::filesystem::exists(last));
    EXPECT_TRUE(std::filesystem::exists(corrected));
    EXPECT_EQ(s->PreviewAll(0, 48), 0) << "what remains is still cached; the new clip plays directly";
}

// Both queries return 1, so the caller has to look at the record to learn whether a preview file
// was offered.
TEST_F(PreviewTest, PrevFileOffersPreviewFilesOnly) {
    s->AddSixSegments();
    ASSERT_EQ(s->PreviewAll(0, 48), 3);
    DSSAVEVIDEO dss{};
    dss.dwSize = sizeof dss;
    dss.nProject = s->host->Project();
    dss.pSave = &s->save;
    DIRECT_TRANSFER_INFO info{};
    // Frame 10 lies in the corrected clip B (frames 8 to 16).
    ASSERT_EQ(zpGetPrevFile(s->Tick(10), &dss, 1, &info, DSSEL_ALL), 1);
    // The frame numbers count within the preview file: frame 10 of the timeline is 10 - 8 = 2 in a
    // file that starts at frame 8, and the file ends at 16 - 8 = 8.
    EXPECT_EQ(info.nFirst, 2);
    EXPECT_EQ(info.nEnd, 8);
    EXPECT_TRUE(std::filesystem::exists(info.szFile));
    EXPECT_EQ(info.nIdentical, 1);
    // A plain clip plays straight from its file: its entry is no preview file.
    info = DIRECT_TRANSFER_INFO{};
    EXPECT_EQ(zpGetPrevFile(s->Tick(2), &dss, 1, &info, DSSEL_ALL), 1);
    // A first frame of -1 and an empty path together mean that there is no preview file here.
    EXPECT_EQ(info.nFirst, -1);
    EXPECT_EQ(info.szFile[0], 0);
}

// The same previewed sound is asked for by two final saves that differ in their file format. Only
// the one whose sound format matches the wave file is offered it.
TEST_F(PreviewTest, ASoundOnlySaveFindsTheSoundPreviewedIntoItsOwnFormat) {
    // A quieter tone over the plain sound must be mixed, so the preview
    // writes it into a wave file of its own (the request's sound format is
    // not the save's).
    s->AddSixSegments();
    // This tone overlaps the plain sound on frames 0 to 16, so neither can be played straight from
    // its file in that range.
    AudioItem quiet;
    quiet.track = 2;
    quiet.start = 0;
    quiet.end = s->Tick(16);
    quiet.file = s->tone;
    quiet.level = 500;
    s->host->AddAudio(quiet);
    ASSERT_GT(s->PreviewAll(0, 16), 0);
    struct Case {
        const char* what;
        int format;   // the final save's file format
        int expected; // zpGetPrevFile's answer
        bool file;    // the preview's wave file offered
    } cases[] = {
        {"a sound-only wave save", zVideoGetFormatIndex(0, VIO_ID_WAVE), 1, true},
        {"a save in the preview's own format", int(s->save.dwFormat), 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The host's record of the final save: the project's fields with
        // the chosen format's settings.
        SAVEDATA final = s->save;
        // The structure copy shares its pointers with the session's record. They are cleared
        // before the settings are fetched, so that freeing `final` at the end concerns only what
        // was fetched for it.
        final.pPrivate = nullptr;
        final.pText101 = final.pText102 = final.pPreview = nullptr;
        final.dwFormat = DWORD(c.format);
        // The format has to be chosen before this call, which fills in the settings for it. The
        // switches for video and sound are set after it, so that they hold whatever it filled in.
        ASSERT_GT(zVideoGetSaveFileInfo(&final), 0);
        final.wHasVideo = 0;
        final.wHasAudio = 1;
        DSSAVEVIDEO dss{};
        dss.dwSize = sizeof dss;
        dss.nProject = s->host->Project();
        dss.pSave = &final;
        DIRECT_TRANSFER_INFO info{};
        // The third argument is 0 to ask for sound; the queries for video pass 1.
        EXPECT_EQ(zpGetPrevFile(s->Tick(10), &dss, 0, &info, DSSEL_ALL), c.expected);
        if (c.file) {
            EXPECT_TRUE(std::filesystem::exists(info.szFile)) << info.szFile;
            EXPECT_EQ(std::filesystem::path(info.szFile).extension(), ".wav");
            EXPECT_EQ(info.nIdentical, 1);
            EXPECT_GE(info.nFirst, 0);
            EXPECT_GT(info.nEnd, info.nFirst);
        } else {
            EXPECT_EQ(info.szFile[0], 0);
        }
        // Paired with the successful zVideoGetSaveFileInfo of the same loop pass.
        zVideoFreeSaveFileInfo(&final);
    }
}

// Video codes are four letters and match in any case, while sound tags are numbers and must match
// exactly. Folding case on a tag would confuse 1 (PCM) with 33, which differs only in the bit
// 0x20.
TEST_F(PreviewTest, SegmentEntriesMatchVideoCodesInAnyCaseAndSoundFormatTagsExactly) {
    // Entries stored straight into the host's cache under the engine's
    // segment type, and looked up with a key that differs only in the code
    // (a tag for sound): the type's own comparison decides.
    auto key = [](int kind, DWORD code) {
        // Apart from the code, two keys of one kind come out the same, so a miss can only be due
        // to the code.
        PreviewCacheKey k{};
        k.nId = -7; // no material identity to hold
        k.nKind = kind;
        if (kind == 1) {
            k.wWidth = W;
            k.wHeight = H;
            k.wBitCount = 24;
            k.nFrameUs = 40000;
        } else {
            k.wChannels = 2;
            k.wBitsPerSample = 16;
            k.wSampleRate = 48000;
            k.nFormat = 1;
        }
        k.dwCodec = code;
        return k;
    };
    struct Case {
        const char* name;
        int kind;
        DWORD stored, asked;
        bool found;
    } cases[] = {
        {"video, the same code", 1, mmioFOURCC('M', 'J', 'P', 'G'), mmioFOURCC('M', 'J', 'P', 'G'), true},
        {"video, in lower case", 1, mmioFOURCC('M', 'J', 'P', 'G'), mmioFOURCC('m', 'j', 'p', 'g'), true},
        {"video, another code", 1, mmioFOURCC('M', 'J', 'P', 'G'), mmioFOURCC('X', 'V', 'I', 'D'), false},
        {"sound, the same tag", 0, WAVE_FORMAT_PCM, WAVE_FORMAT_PCM, true},
        // The bit a letter's case sets makes another tag.
        {"sound, the tag with 0x20", 0, WAVE_FORMAT_PCM, WAVE_FORMAT_PCM | 0x20, false},
        {"sound, a code in another case", 0, mmioFOURCC('M', 'J', 'P', 'G'), mmioFOURCC('m', 'j', 'p', 'g'),
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const PreviewCacheKey stored = key(c.kind, c.stored), asked = key(c.kind, c.asked);
        const PreviewFileRef value{};
        // The item only points to the key and the value, so both must live until zkSetData has
        // returned.
        DSCACHEITEM item{ZP_CACHE_SEGMENTS, &stored, &value, int(sizeof value)};
        int index = 0;
        ASSERT_EQ(zkSetData(s->host->Cache(), &item, &index), 1);
        PreviewFileRef got{};
        int size = sizeof got;
        // Here the key is given and the index is 0, so the entry is searched by comparison and not
        // fetched by number.
        EXPECT_EQ(zkGetData(s->host->Cache(), ZP_CACHE_SEGMENTS, &asked, &got, &size, 0) == 1, c.found);
        // The entry is removed by its index before the next case, whose lookup might otherwise
        // match what this one stored.
        ASSERT_EQ(zkRemoveData(s->host->Cache(), ZP_CACHE_SEGMENTS, nullptr, index), 1);
    }
}

// The reader is opened with a code that may differ in case from the one used for rendering. A
// really different code must find nothing and return no frame.
TEST_F(PreviewTest, CachedFrameReaderComparesCodesIgnoringCase) {
    s->AddSixSegments();
    ASSERT_EQ(s->PreviewAll(0, 48), 3);
    const int id = s->side->Segments()[DSSEGHANDLE(1, 1)].id;
    for (DWORD code :
         {mmioFOURCC('M', 'J', 'P', 'G'), mmioFOURCC('m', 'j', 'p', 'g'), mmioFOURCC('X', 'V', 'I', 'D')}) {
        void* reader = nullptr;
        // Opening succeeds even for a code with no preview files; the mismatch shows only when a
        // frame is checked or fetched.
        ASSERT_EQ(zpGetPreviewBegin(&reader, id, 0, W, H, 24, code, 0, &s->save), 1);
        int valid = -1;
        ASSERT_EQ(zpCheckPreview(reader, id, 0, &valid), code == mmioFOURCC('X', 'V', 'I', 'D') ? 0 : 1);
        BITMAPINFOHEADER* frame = nullptr;
        BYTE* bits = nullptr;
        // The result is not tested; `frame`, which starts as null, shows whether a picture was
        // delivered.
        zpGetPreview(reader, id, 0, &frame, &bits, 0, 0, nullptr, 0);
        if (code != mmioFOURCC('X', 'V', 'I', 'D')) {
            EXPECT_EQ(valid, 1);
            ASSERT_NE(frame, nullptr);
            EXPECT_EQ(frame->biWidth, W);
        } else {
            EXPECT_EQ(frame, nullptr);
        }
        EXPECT_EQ(zpGetPreviewEnd(reader), 1);
    }
}

// The size asked of the preview-file manager is an estimate made before rendering. It depends on
// the codec and on the format index, and for sound it is fixed.
TEST_F(PreviewTest, PreviewFilesAreAllocatedAtTheirEstimatedSize) {
    // One corrected clip of 30 frames (32 x 24 x 24 bits: 2,304 bytes a
    // frame) over a sound that must be rendered.
    s->clipB = MakeClip("b", "mandelbrot", 30);
    s->tone = MakeTone("tone", 2.0);
    VideoItem v;
    v.file = s->clipB;
    v.correct = true;
    v.correction.brightness = 0.2;
    v.start = 0;
    v.end = s->Tick(30);
    // The handle is kept because the loop below changes this same item for its cases.
    const int clip = s->host->AddVideo(v);
    AudioItem a;
    a.start = 0;
    a.end = s->Tick(30);
    a.file = s->tone;
    a.level = 500;
    s->host->AddAudio(a);
    struct Case {
        const char* name;
        DWORD codec;
        int videoFormat;
        bool video;
        int sizeKB;
        const char* extension;
    } cases[] = {
        // Raw frames in the format of index 1 are estimated at their size:
        // 2,304 x 30 / 1,024 = 67.5.
        {"raw, index 1", 0, 1, true, 68, "avi"},
        // Anything else at a tenth of it: 6.75.
        {"raw, index 0", 0, 0, true, 7, "avi"},
        {"MJPEG, index 1", mmioFOURCC('M', 'J', 'P', 'G'), 1, true, 7, "avi"},
        {"MJPEG, index 0", mmioFOURCC('M', 'J', 'P', 'G'), 0, true, 7, "avi"},
        // Sound is always 100 KB.
        {"sound", mmioFOURCC('M', 'J', 'P', 'G'), 0, false, 100, "wav"},
    };
    // Saved because the loop writes a different codec into the session's record for its cases.
    const DWORD codec = s->save.dwCompression;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A different correction each time, so that nothing is cached yet.
        v.correction.brightness += 0.05;
        ASSERT_TRUE(s->host->ChangeVideo(clip, v));
        s->save.dwCompression = c.codec;
        DSPREVIEW r = s->Request(0, 30, c.video, !c.video);
        r.nVideoFormat = c.videoFormat;
        // Cleared right before Begin, so the list holds only what this case allocates.
        ClearAllocations();
        void* h = nullptr;
        int render = 1;
        // Whether a render into the format of index 1 succeeds is not what
        // is asked here; the file is allocated before it.
        if (s->Begin(r, &h, &render) == 1)
            zpPreviewEnd(h);
        const std::vector<Allocation> made = Allocations();
        // One allocation per case is expected. A leftover cache entry would give none, and a
        // request that also included the other kind could give two. The sound case needs no new
        // material, as no earlier case previewed sound.
        ASSERT_EQ(made.size(), 1u);
        EXPECT_EQ(made[0].project, s->project);
        EXPECT_EQ(made[0].sizeKB, c.sizeKB);
        EXPECT_EQ(made[0].extension, c.extension);
    }
    s->save.dwCompression = codec;
}

// A locked file cannot be evicted, so the reader may hold only the one it is reading. The test
// follows the lock through a check, two reads, a change of file and the end, and then makes the
// manager evict.
TEST_F(PreviewTest, TheReaderHoldsOnlyTheFileItHasOpenAndEvictionCanTakeItAfterwards) {
    s->AddSixSegments();
    ASSERT_EQ(s->PreviewAll(0, 48), 3);
    EXPECT_TRUE(LockedFiles().empty()) << "a preview leaves no file locked";
    auto fileOf = [&](int segment) {
        PreviewFileRef ref{};
        int size = sizeof ref;
        zkGetData(s->host->Cache(), ZP_CACHE_SEGMENTS, nullptr, &ref, &size,
                  s->side->Segments()[DSSEGHANDLE(segment, 1)].index);
        return ref.nFile;
    };
    // File numbers are noted here because the lock list names its files by project and number.
    const int corrected = fileOf(1), colour = fileOf(3);
    ASSERT_GT(corrected, 0);
    ASSERT_GT(colour, 0);
    const int idCorrected = s->side->Segments()[DSSEGHANDLE(1, 1)].id;
    const int idColour = s->side->Segments()[DSSEGHANDLE(3, 1)].id;
    using Locks = std::vector<std::pair<int, int>>;

    void* reader = nullptr;
    ASSERT_EQ(zpGetPreviewBegin(&reader, idCorrected, 0, W, H, 24, s->save.dwCompression, 0, &s->save), 1);
    int valid = 0;
    ASSERT_EQ(zpCheckPreview(reader, idCorrected, 0, &valid), 1);
    EXPECT_EQ(valid, 1);
    EXPECT_TRUE(LockedFiles().empty()) << "a check alone keeps no lock";
    BITMAPINFOHEADER* frame = nullptr;
    BYTE* bits = nullptr;
    ASSERT_EQ(zpGetPreview(reader, idCorrected, 0, &frame, &bits, 0, 0, nullptr, 0), 1);
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(LockedFiles(), (Locks{{s->project, corrected}})) << "held while the reader has it open";
    // Reading from the file that is already open must not add a second lock.
    ASSERT_EQ(zpGetPreview(reader, idCorrected, 0, &frame, &bits, 0, 0, nullptr, 0), 1);
    EXPECT_EQ(LockedFiles(), (Locks{{s->project, corrected}}));
    // One reader can be asked for another id. It then has to let go of the first file as it opens
    // the second, so the list has one entry again.
    ASSERT_EQ(zpGetPreview(reader, idColour, 0, &frame, &bits, 0, 0, nullptr, 0), 1);
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(LockedFiles(), (Locks{{s->project, colour}})) << "the reader moved to another file";
    ASSERT_EQ(zpGetPreviewEnd(reader), 1);
    EXPECT_TRUE(LockedFiles().empty()) << "released when the reader ends";

    // Another project becomes the active one and needs more room than the
    // disk has: the least recently used project's preview files go.
    const std::string corrected_path = s->PreviewPath(corrected);
    ASSERT_TRUE(std::filesystem::exists(corrected_path));
    int other = 0;
    ASSERT_EQ(zpRegProject((kntest::RootFolder() + "/other.kvp").c_str(), &other, 0), 1);
    ASSERT_EQ(zpSetActiveProject(other), 1);
    // The probe reports 64 MiB (64 x 2^20 bytes) in place of the real disk, and the request for
    // 100,000 KB, about 98 MiB, does not fit into that. The result is the same on a machine with
    // plenty of room.
    pfmSetProbes(
        [](const char*, ULONGLONG* bytes) {
            *bytes = 64ull << 20;
            return 1;
        },
        nullptr);
    int file = 0;
    const int allocated = pfmAllocPrvFile(other, 100000, &file, "avi");
    // The probes are reset before the assertion, because a failed ASSERT leaves the function and
    // would leave the false disk size in place for later tests.
    pfmSetProbes(nullptr, nullptr);
    ASSERT_EQ(allocated, 1);
    EXPECT_FALSE(std::filesystem::exists(corrected_path)) << "evicted";
    // Back in the first project, what was evicted is rendered again.
    ASSERT_EQ(zpSetActiveProject(s->project), 1);
    // The project still has its timeline but not its files, so the count is again that of a first
    // preview.
    EXPECT_EQ(s->PreviewAll(0, 48), 3);
}

} // namespace
