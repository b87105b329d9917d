// Scrubbing over the sample host: the frame at the dragged position, the
// sound blocks forwards and backwards (the null device's log), and the
// scrub thread that takes only the newest position. The synchronous way
// ("UseThread" 0, read when the library loads) runs in a child process of
// this program started with that setting.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <mutex>
#include <thread>
#include <time.h>
#include <unistd.h>
#include <vector>

#include "media/render/renderhost/RenderEngine.h"
#include "media/render/samplehost/tests/PreviewSupport.h"
#include "platform/kernel/Root.h"
#include "platform/mm/NullAudio.h"
#include "platform/suite/z32video/TestMonitor.h"
#include "platform/suite/z32video/Z32Video.h"
#include "tests/TestSupport.h"

using namespace kvsample;
using namespace prtest;

namespace {

// Drives zpScrubBegin, zpScrub and zpScrubEnd and judges them by what comes out at three places:
// source reads seen by Gate, bytes in the null device's log, and the counters of the test monitor.
// ScrubTest works against the scrub thread, so its tests have to wait for results or hold the
// thread at the gate. SyncScrubTest runs only in the child process, where results can be checked
// as soon as zpScrub returns. Log and gate counts accumulate over a test, so expected values are
// totals, not the effect of the last call.
constexpr int kSamplesPerFrame = 1920; // 48 kHz at 25 frames a second
// 19200 samples, or 0.4 seconds; times kAlign that is 76800 bytes.
constexpr int kBlock = 10 * kSamplesPerFrame;
constexpr int kAlign = 4;
constexpr const char* kChildVariable = "KINOVIA_SCRUB_CHILD";

// An empty value counts as unset.
bool IsChild() {
    const char* v = std::getenv(kChildVariable);
    return v && *v;
}

// Source frames read, with the thread that read them; a closed gate holds
// every read until it opens, and a refusing one makes reads fail.
class Gate {
public:
    // The callback keeps a pointer to this object, so the host must outlive the gate, and the
    // destructor takes the callback out again.
    explicit Gate(SampleHost& host) : host_(host) {
        host_.SetSourceGate([this](int item, int frame) { return Pass(item, frame); });
    }
    ~Gate() { host_.SetSourceGate(nullptr); }
    // Holds back only reads that have yet to pass; one that already went through is not affected.
    void Close() {
        std::lock_guard<std::mutex> hold(lock_);
        open_ = false;
    }
    void Open() {
        {
            std::lock_guard<std::mutex> hold(lock_);
            open_ = true;
        }
        // Notifies after the lock is released, so a woken reader does not run straight into it.
        changed_.notify_all();
    }
    // Needs no notification, since it ends no wait. Pass looks at the flag on its way out, so a
    // read already held at a closed gate fails too once the gate opens.
    void Refuse() {
        std::lock_guard<std::mutex> hold(lock_);
        refuse_ = true;
    }
    // Waits (real time, at most two seconds) until `n` reads came to the gate.
    bool WaitForReads(size_t n) {
        std::unique_lock<std::mutex> hold(lock_);
        // Counts all reads since the gate was made, not since the last wait, so callers pass a
        // running total: 1, then 2, then 3. Gives false when the time runs out.
        return changed_.wait_for(hold, std::chrono::seconds(2), [&] { return frames_.size() >= n; });
    }
    // Returns a copy, because the scrub thread may be adding to the list.
    std::vector<int> Frames() {
        std::lock_guard<std::mutex> hold(lock_);
        return frames_;
    }
    // Entry i belongs to entry i of Frames(), as Pass adds to both under one lock.
    std::vector<std::thread::id> Threads() {
        std::lock_guard<std::mutex> hold(lock_);
        return threads_;
    }

private:
    bool Pass(int, int frame) {
        std::unique_lock<std::mutex> hold(lock_);
        // Recorded before the wait, so WaitForReads can report a read that is still being held.
        frames_.push_back(frame);
        threads_.push_back(std::this_thread::get_id());
        changed_.notify_all();
        // The wait gives up the lock, which lets Open and the test's queries in meanwhile. Readers
        // and the test share one condition variable, hence notify_all everywhere.
        changed_.wait(hold, [&] { return open_; });
        return !refuse_;
    }

    SampleHost& host_;
    std::mutex lock_;
    std::condition_variable changed_;
    bool open_ = true, refuse_ = false;
    std::vector<int> frames_;
    std::vector<std::thread::id> threads_;
};

class ScrubTest : public SixSegmentTest {
protected:
    void SetUp() override {
        SixSegmentTest::SetUp();
        // The log is started only when the base class has its engine running.
        if (Started())
            kn::nullaudio::StartLog();
    }
    void TearDown() override {
        kn::nullaudio::ResetAll();
        SixSegmentTest::TearDown();
    }

    // The request points at the fixture's own video and audio settings, so those must stay alive
    // and in place while it is in use.
    DSSCRUB Request(bool withVideo = true, bool withAudio = true) {
        DSSCRUB r{};
        r.dwSize = sizeof r;
        r.hWnd = s->window;
        r.pVideo = withVideo ? &video : nullptr;
        r.pAudio = withAudio ? &audio : nullptr;
        r.nRate = kRate;
        return r;
    }
    DSSCRUB ClipRequest() {
        DSSCRUB r = Request(false, false);
        r.bClip = 1;
        // Kept in a member because the request returned holds its address. It copies the
        // timeline's sound settings and changes only the project.
        clipAudio = audio;
        clipAudio.nProject = s->audio[0];
        r.pClipAudio = &clipAudio;
        return r;
    }
    // The bytes the output was given since the log started (the device
    // takes what it is given when it next runs).
    std::vector<BYTE> Played() {
        // Lets the device run until nothing is pending, so blocks just handed over are in the log.
        // The result is everything since StartLog, not only what is new.
        s->driver.PumpUntilIdle();
        std::vector<BYTE> all;
        for (auto& p : kn::nullaudio::PlayLog())
            all.insert(all.end(), p.data.begin(), p.data.end());
        return all;
    }
    // The timeline's sound [first, first + count), forwards or reversed.
    std::vector<BYTE> Sound(int first, int count, bool reversed = false) {
        // Opens a sound session of its own, apart from the scrub's, to get reference bytes. A
        // failure gives an empty vector.
        void* a = nullptr;
        std::vector<BYTE> out;
        if (!zrGetAudioBegin(&a, &audio))
            return out;
        unsigned char* data = nullptr;
        // The samples are copied out before the session that delivered them ends.
        if (zrGetAudio(a, first, count, &data, reversed ? 1 : 0) && data)
            out.assign(data, data + size_t(count) * kAlign);
        zrGetAudioEnd(a);
        return out;
    }

    DSGCA clipAudio{};
};

// ---- threaded (the default) ------------------------------------------------------

TEST_F(ScrubTest, ARequestOfAnotherSizeFailsAndAScrubOfNothingIsDone) {
    DSSCRUB r = Request();
    r.dwSize = sizeof r + 4;
    void* h = nullptr;
    EXPECT_EQ(zpScrubBegin(&h, &r), 0) << "a request of another size";
    r = Request();
    ASSERT_EQ(zpScrubBegin(&h, &r), 1);
    // After the handle come the picture's time, the sound's position in samples, the flags for
    // picture and sound, and the restart flag. With both flags 0 there is nothing to do, and that
    // is success.
    EXPECT_EQ(zpScrub(h, 0, 0, 0, 0, 0), 1) << "neither video nor sound";
    EXPECT_EQ(zpScrubEnd(h), 1);
}

TEST_F(ScrubTest, OneThreadedScrubAtATimeAndAFailedBeginLeavesNone) {
    DSSCRUB r = Request();
    void* first = nullptr;
    ASSERT_EQ(zpScrubBegin(&first, &r), 1);
    void* second = nullptr;
    // The first scrub still holds the only thread.
    EXPECT_EQ(zpScrubBegin(&second, &r), 0) << "a second threaded scrub while one runs";
    EXPECT_EQ(zpScrubEnd(first), 1);

    DSGA broken = audio;
    broken.pFormat = nullptr;
    r.pAudio = &broken;
    EXPECT_EQ(zpScrubBegin(&second, &r), 0) << "sound without a format cannot be rendered";
    // Points the request back at the fixture's sound. This begin succeeds only if the failed one
    // gave up its claim to the thread.
    r = Request();
    ASSERT_EQ(zpScrubBegin(&second, &r), 1) << "after a failed begin a new one works";
    EXPECT_EQ(zpScrubEnd(second), 1);
}

TEST_F(ScrubTest, TheThreadTakesOnlyTheNewestPositionAndStopsAfterAFailure) {
    Gate gate(*s->host);
    DSSCRUB r = Request(true, false);
    void* h = nullptr;
    ASSERT_EQ(zpScrubBegin(&h, &r), 1);
    // Closed before the first position is sent, so the thread is sure to get stuck inside that
    // render.
    gate.Close();
    // Frames 9, 10 and 12 are clip B's (from frame 8) source frames 1, 2, 4.
    EXPECT_EQ(zpScrub(h, s->Tick(9), 0, 1, 0, 0), 1);
    // Without this wait position 9 might still be unread when 10 arrives and be overtaken itself.
    ASSERT_TRUE(gate.WaitForReads(1));
    // Both are sent while the thread is held in frame 9, so 12 replaces 10 before the thread can
    // look. It then reads source frame 12 - 8 = 4.
    EXPECT_EQ(zpScrub(h, s->Tick(10), 0, 1, 0, 0), 1);
    EXPECT_EQ(zpScrub(h, s->Tick(12), 0, 1, 0, 0), 1);
    gate.Open();
    ASSERT_TRUE(gate.WaitForReads(2));
    EXPECT_EQ(gate.Frames(), (std::vector<int>{1, 4})) << "position 10 was overtaken by 12";
    EXPECT_NE(gate.Threads()[0], std::this_thread::get_id()) << "frames are rendered on the scrub thread";

    // The thread sleeps while nothing waits.
    timespec before{}, after{};
    // This clock adds up all threads of the process. A thread spinning through the 300 ms would
    // use about 0.3 seconds, well above the limit of 0.1.
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &before);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &after);
    double busy = double(after.tv_sec - before.tv_sec) + double(after.tv_nsec - before.tv_nsec) / 1e9;
    EXPECT_LT(busy, 0.1) << "an idle scrub thread takes no processor time";

    gate.Refuse();
    // The result is not checked: the render fails later, on the thread, and only a later call can
    // report it.
    zpScrub(h, s->Tick(13), 0, 1, 0, 0);
    ASSERT_TRUE(gate.WaitForReads(3));
    int status = 1;
    // Polls for up to about a second (200 times 5 ms) until the thread's failure shows as the
    // status.
    for (int i = 0; i < 200 && status; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        status = zpScrub(h, s->Tick(13), 0, 1, 0, 0);
    }
    EXPECT_EQ(status, 0) << "the failed render is the status";
    EXPECT_EQ(zpScrub(h, s->Tick(15), 0, 1, 0, 0), 0);
    // Gives a thread that was still working time to make a fourth read.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(gate.Frames().size(), 3u) << "no position is handled after a failure";
    EXPECT_EQ(zpScrubEnd(h), 1);
}

TEST_F(ScrubTest, UseThreadZeroInTheIniMakesScrubbingSynchronous) {
    if (IsChild())
        GTEST_SKIP() << "the child runs the synchronous tests";
    // The temporary stream closes at the end of this statement, so the setting is on disk before
    // the child starts. Changing it cannot affect this process, whose library has already read it.
    std::ofstream(kn::DataFolder() + "/rbx.ini") << "[RBX60_Scrub]\nUseThread=0\n";
    char self[4096] = {};
    // readlink writes no terminator; the zeroed buffer with one byte held back supplies it.
    ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    ASSERT_GT(n, 0);
    // The child inherits the variable when it is spawned. It is cleared straight afterwards so
    // that this process does not take itself for the child in later tests.
    setenv(kChildVariable, "1", 1);
    int pid = kntest::SpawnProgram({self, "--gtest_filter=SyncScrubTest.*"});
    unsetenv(kChildVariable);
    ASSERT_GT(pid, 0);
    EXPECT_EQ(kntest::WaitProgram(pid, nullptr, 60), 0) << "the synchronous scrub tests pass";
}

// ---- synchronous, in the child -----------------------------------------------------

class SyncScrubTest : public ScrubTest {
protected:
    // In the parent process the skip returns before the base class starts anything.
    void SetUp() override {
        if (!IsChild())
            GTEST_SKIP() << "runs in the child of UseThreadZeroInTheIniMakesScrubbingSynchronous";
        ScrubTest::SetUp();
    }
};

TEST_F(SyncScrubTest, AScrubIsDoneWhenZpScrubReturns) {
    Gate gate(*s->host);
    DSSCRUB r = Request(true, false);
    void* h = nullptr;
    ASSERT_EQ(zpScrubBegin(&h, &r), 1);
    void* other = nullptr;
    // Succeeds here, where the threaded way would refuse a second begin.
    EXPECT_EQ(zpScrubBegin(&other, &r), 1) << "synchronous scrubs have no thread to share";
    EXPECT_EQ(zpScrubEnd(other), 1);
    EXPECT_EQ(zpScrub(h, s->Tick(9), 0, 1, 0, 0), 1);
    EXPECT_EQ(gate.Frames(), (std::vector<int>{1})) << "the frame was rendered before zpScrub returned";
    EXPECT_EQ(gate.Threads()[0], std::this_thread::get_id());
    gate.Refuse();
    // The failure is the result of this very call, so no polling is needed as on the thread.
    EXPECT_EQ(zpScrub(h, s->Tick(10), 0, 1, 0, 0), 0) << "a failed render fails the scrub";
    EXPECT_EQ(zpScrubEnd(h), 1);
}

TEST_F(SyncScrubTest, ForwardDragsPlayTenFrameBlocksAndSmallMovesNothing) {
    DSSCRUB r = Request(false, true);
    r.nBlockFrames = 0; // ten frames
    void* h = nullptr;
    ASSERT_EQ(zpScrubBegin(&h, &r), 1);
    ASSERT_EQ(zpScrub(h, 0, 0, 0, 1, 0), 1);
    EXPECT_EQ(Played(), Sound(0, kBlock)) << "a block of 48000 x 1000 / 25000 x 10 samples";
    // The block counts are totals since the log started, including the block played at position 0.
    struct Step {
        int position;
        size_t blocks;
        const char* why;
    } steps[] = {
        {kSamplesPerFrame, 1, "less than a block on: nothing"},
        {kBlock, 2, "a block on: the next block"},
        {kBlock, 2, "no move: nothing"},
        {2 * kBlock + kSamplesPerFrame, 3, "the block of the position, on the block grid"},
    };
    // For the last step, position 40320 falls in the block that starts at 38400. That block is
    // played from its start, not from 40320, which is why all three join without a gap.
    for (const Step& st : steps) {
        ASSERT_EQ(zpScrub(h, 0, st.position, 0, 1, 0), 1) << st.why;
        EXPECT_EQ(Played().size(), st.blocks * kBlock * kAlign) << st.why;
    }
    EXPECT_EQ(Played(), Sound(0, 3 * kBlock)) << "the blocks follow each other";
    EXPECT_EQ(zpScrubEnd(h), 1);
}

TEST_F(SyncScrubTest, BackwardsTheTimelinePlaysReversedBlocksAndAClipIsSilent) {
    DSSCRUB r = Request(false, true);
    void* h = nullptr;
    ASSERT_EQ(zpScrubBegin(&h, &r), 1);
    ASSERT_EQ(zpScrub(h, 0, 2 * kBlock, 0, 1, 0), 1);
    // Moves back from 38400 to 36480; even this step of one frame plays a whole block, unlike a
    // small step forwards.
    ASSERT_EQ(zpScrub(h, 0, 2 * kBlock - kSamplesPerFrame, 0, 1, 0), 1);
    std::vector<BYTE> played = Played();
    ASSERT_EQ(played.size(), 2u * kBlock * kAlign);
    std::vector<BYTE> back(played.begin() + kBlock * kAlign, played.end());
    // Asks for 19202 samples from 17280 on and keeps the first 19200 of the reversed result. What
    // is compared therefore runs from sample 36481 down to 17282.
    std::vector<BYTE> expected = Sound(kBlock - kSamplesPerFrame, kBlock + 2, true);
    expected.resize(size_t(kBlock) * kAlign);
    EXPECT_EQ(back, expected) << "the block before the position, reversed";
    EXPECT_EQ(zpScrubEnd(h), 1);

    // Starts the log afresh, so the clip's byte counts do not include the timeline's blocks.
    kn::nullaudio::StartLog();
    r = ClipRequest();
    ASSERT_EQ(zpScrubBegin(&h, &r), 1);
    ASSERT_EQ(zpScrub(h, 0, 2 * kBlock, 0, 1, 0), 1);
    size_t forward = Played().size();
    EXPECT_EQ(forward, size_t(kBlock) * kAlign);
    // A full block back, far enough that the timeline would have played one.
    ASSERT_EQ(zpScrub(h, 0, kBlock, 0, 1, 0), 1);
    EXPECT_LE(Played().size(), forward) << "backwards on a clip plays nothing";
    EXPECT_EQ(zpScrubEnd(h), 1);
}

TEST_F(SyncScrubTest, ABusyRingSlotDropsTheBlockAndARestartResetsTheDevice) {
    struct Run {
        int frames;
        void* handle = nullptr;
    };
    // The device opens with the first block; once that has played out, the
    // clock stands still and nothing else finishes playing.
    // (The log then holds that first block.)
    auto start = [&](Run& run) {
        kn::nullaudio::StartLog();
        DSSCRUB r = Request(false, true);
        r.nBlockFrames = run.frames;
        ASSERT_EQ(zpScrubBegin(&run.handle, &r), 1);
        ASSERT_EQ(zpScrub(run.handle, 0, 0, 0, 1, 0), 1);
        // A frame lasts 40 ms, so 20 frames advance the clock by 801 ms, just past the end of the
        // first block.
        s->driver.Advance(run.frames * 40 + 1);
    };
    {
        // Dragged to and fro over one block, every move plays a block
        // (forwards, then the reversed one before it).
        Run run{20};
        const int block = 20 * kSamplesPerFrame;
        start(run);
        // The moves alternate between 38400 and 0, each a full block. With the first block from
        // start that makes 31 in the log, and the thirty later ones all stay unfinished because
        // the clock stands.
        for (int i = 0; i < 30; ++i)
            ASSERT_EQ(zpScrub(run.handle, 0, (i % 2) ? 0 : block, 0, 1, 0), 1) << i;
        EXPECT_EQ(Played().size(), 31u * block * kAlign) << "thirty slots, thirty blocks";
        // The last move ended at 0, so this is again a full block forwards and would play if its
        // slot were free. Dropping it still counts as success.
        ASSERT_EQ(zpScrub(run.handle, 0, block, 0, 1, 0), 1);
        EXPECT_EQ(Played().size(), 31u * block * kAlign) << "the 31st block finds its slot still playing";
        EXPECT_EQ(zpScrubEnd(run.handle), 1);
    }
    {
        Run run{2};
        const int block = 2 * kSamplesPerFrame;
        start(run);
        ASSERT_EQ(zpScrub(run.handle, 0, block, 0, 1, 0), 1);
        ASSERT_EQ(zpScrub(run.handle, 0, 2 * block, 0, 1, 0), 1);
        EXPECT_EQ(Played().size(), 3u * block * kAlign);
        // The final 1 asks for the restart. Blocks 1 and 2 are still waiting, so the log goes from
        // three blocks to two: block 0, which had played out, and block 3 at sample 11520.
        ASSERT_EQ(zpScrub(run.handle, 0, 3 * block, 0, 1, 1), 1);
        std::vector<BYTE> expected = Sound(0, block), last = Sound(3 * block, block);
        expected.insert(expected.end(), last.begin(), last.end());
        EXPECT_EQ(Played(), expected) << "the restart threw away the two blocks still waiting";
        EXPECT_EQ(zpScrubEnd(run.handle), 1);
    }
}

TEST_F(SyncScrubTest, TheExternalMonitorTakesFramesAndFileFramesAndADeviceChangeEndsIt) {
    const DWORD mjpg = mmioFOURCC('M', 'J', 'P', 'G');
    constexpr int kAll = 2 | 4 | 8;
    // Frame 2 is plain clip A's (a file frame when the host is asked, with
    // operation 11), frame 9 corrected clip B's (rendered, uncompressed).
    struct Case {
        const char* name;
        int capabilities; // 2 compressed MJPG frames, 4 uncompressed, 8 file frames
        int hostValue, frame;
        // The counts expected from the monitor for one scrub. A file frame takes the place of a
        // rendered one, so frames and fileFrames are never both 1, and begins stays 0 when nothing
        // can be handed over.
        int begins, frames, fileFrames;
        // The file-frame question comes only with a host value other than 0 and a monitor that
        // takes file frames; rendered means that source frames were read.
        bool asked, rendered;
    } cases[] = {
        {"all, a rendered frame", kAll, 0, 9, 1, 1, 0, false, true},
        {"all, a plain clip's frame from its file", kAll, 7, 2, 1, 0, 1, true, false},
        {"all, a corrected clip has no file frame", kAll, 7, 9, 1, 1, 0, true, true},
        {"files only, a plain clip's frame", 8, 7, 2, 1, 0, 1, true, false},
        {"files only, a rendered frame stays in the window", 8, 7, 9, 0, 0, 0, true, true},
        {"uncompressed only, no file frame is asked for", 4, 7, 2, 1, 1, 0, false, true},
        {"compressed only, an uncompressed frame stays in the window", 2, 0, 9, 0, 0, 0, false, true},
        {"none", 0, 7, 2, 0, 0, 0, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        zVideoSetTestMonitor(mjpg, 1);
        zVideoSetTestMonitorCapabilities(c.capabilities);
        DSSCRUB r = Request(true, false);
        r.nMonitorDevice = 1;
        r.dwMonitorCodec = mjpg;
        r.nHostValue = c.hostValue;
        void* h = nullptr;
        ASSERT_EQ(zpScrubBegin(&h, &r), 1);
        // Cleared after the begin, so FramesRead covers the scrub call alone.
        s->host->ResetCounters();
        // The question counter is compared with its value before the call, not with zero.
        const int asked = s->side->FileFrameQuestions();
        EXPECT_EQ(zpScrub(h, s->Tick(c.frame), 0, 1, 0, 0), 1);
        EXPECT_EQ(s->side->FileFrameQuestions() > asked, c.asked) << "operation 11";
        ZVTESTMONITOR log{};
        ASSERT_EQ(zVideoGetTestMonitor(&log), 1);
        EXPECT_EQ(log.begins, c.begins);
        EXPECT_EQ(log.frames, c.frames);
        EXPECT_EQ(log.fileFrames, c.fileFrames);
        // The compression is checked only where a frame was delivered.
        if (c.frames) {
            EXPECT_EQ(log.lastCompression, DWORD(BI_RGB));
        }
        EXPECT_EQ(s->host->FramesRead() > 0, c.rendered);
        EXPECT_EQ(zpScrubEnd(h), 1);
        // log is a snapshot, so it has to be fetched again to see the end.
        zVideoGetTestMonitor(&log);
        EXPECT_EQ(log.ends, c.begins) << "the end of the scrub ends the monitor it opened";
        zVideoSetTestMonitor(0, 0);
    }

    zVideoSetTestMonitor(mjpg, 1);
    DSSCRUB r = Request(true, false);
    r.nMonitorDevice = 1;
    void* first = nullptr;
    ASSERT_EQ(zpScrubBegin(&first, &r), 1);
    EXPECT_EQ(zpScrub(first, s->Tick(9), 0, 1, 0, 0), 1);
    r.nMonitorDevice = 2;
    void* second = nullptr;
    // Two scrubs are open at once here, which works only because this test runs without the
    // thread.
    ASSERT_EQ(zpScrubBegin(&second, &r), 1);
    ZVTESTMONITOR log{};
    zVideoGetTestMonitor(&log);
    // The begin alone ends the old monitor, before the second scrub has shown a frame.
    EXPECT_EQ(log.ends, 1) << "another device ends the monitor of the first scrub";
    EXPECT_EQ(zpScrub(second, s->Tick(9), 0, 1, 0, 0), 1);
    zVideoGetTestMonitor(&log);
    // One opening for each device; the second comes with the second scrub's frame.
    EXPECT_EQ(log.begins, 2);
    zpScrubEnd(second);
    zpScrubEnd(first);
    zVideoSetTestMonitor(0, 0);
}

} // namespace
