// The MPEG source filter: edits decoded frame-exactly against ffmpeg, its
// graph, its answers, and the reader's IAsyncReader table.

#include <atomic>
#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "dshow/clipsource/MpegScan.h"
#include "dshow/clipsource/MpegSourceFilter.h"
#include "dshow/clipsource/tests/ClipTestSupport.h"
#include "platform/directshow/tests/TestFilters.h"
#include "platform/user/Icons.h"
#include "platform/user/TestDriver.h"

using namespace cliptest;
using namespace kn::clipsource;

namespace {

// Plays edits through the source filter and drives its reader directly. The first tests set cut
// lists, call BuildGraph and run the graph, either into collectors that keep the decoded bytes or
// into the system's renderers on virtual time. The reader tests use no source filter: the fixture
// gives a reader its list, takes IAsyncReader from its pin, and compares what comes back with the
// stream read straight from the list. Collectors have to be registered before BuildGraph, and
// lists are removed from the filter after the run.
constexpr size_t kFrameBytes = 176 * 144 * 3 / 2;

// The two ids differ in their last byte alone, which is enough to have both collectors registered
// at once.
DEFINE_GUID(CLSID_TestVideoCollector, 0x5A1C2D30, 0x1111, 0x4A2B, 0x9C, 0x01, 0x00, 0x11, 0x22, 0x33, 0x44, 0x01);
DEFINE_GUID(CLSID_TestAudioCollector, 0x5A1C2D30, 0x1111, 0x4A2B, 0x9C, 0x01, 0x00, 0x11, 0x22, 0x33, 0x44, 0x02);

// Renderers that the graph's Render picks before the system's, keeping
// what they receive.
struct Collectors {
    // Registers both classes for as long as the object lives, so it has to exist before
    // BuildGraph. The factories capture this, so the object must not be moved.
    Collectors() {
        video = std::make_unique<dstest::RegisteredClass>(
            CLSID_TestVideoCollector, u"Test video collector", 0x900000,
            std::vector<std::pair<GUID, GUID>>{{MEDIATYPE_Video, MEDIASUBTYPE_I420}},
            std::vector<std::pair<GUID, GUID>>{}, [this] {
                dstest::Collector* c = nullptr;
                // The kept reference makes the raw pointer below usable after the graph has
                // dropped the filter.
                videoFilters.push_back(dstest::Collector::Make(MEDIATYPE_Video, {MEDIASUBTYPE_I420}, &c));
                // Holds the collector made last. If it is still null after BuildGraph, no
                // collector of this kind was created.
                videoCollector = c;
                return static_cast<CUnknown*>(c);
            });
        audio = std::make_unique<dstest::RegisteredClass>(
            CLSID_TestAudioCollector, u"Test audio collector", 0x900000,
            std::vector<std::pair<GUID, GUID>>{{MEDIATYPE_Audio, MEDIASUBTYPE_PCM}},
            std::vector<std::pair<GUID, GUID>>{}, [this] {
                dstest::Collector* c = nullptr;
                audioFilters.push_back(dstest::Collector::Make(MEDIATYPE_Audio, {MEDIASUBTYPE_PCM}, &c));
                audioCollector = c;
                return static_cast<CUnknown*>(c);
            });
    }
    std::unique_ptr<dstest::RegisteredClass> video, audio;
    std::vector<ComPtr<IBaseFilter>> videoFilters, audioFilters;
    dstest::Collector* videoCollector = nullptr;
    dstest::Collector* audioCollector = nullptr;
};

ComPtr<IMpegSourceFilter> NewSourceFilter() {
    return ComPtr<IMpegSourceFilter>(static_cast<IMpegSourceFilter*>(new MpegSourceFilter(nullptr)));
}

// Both ends are included, so 26 to 116 gives 91 frames. The escaped commas keep ffmpeg from
// splitting the expression into several filters.
std::vector<BYTE> FfmpegFrames(const std::string& file, int first, int last) {
    std::string select = "select=between(n\\," + std::to_string(first) + "\\," + std::to_string(last) + ")";
    return dstest::FfmpegDecode(file, {"-vf", select, "-fps_mode", "passthrough", "-f", "rawvideo", "-pix_fmt",
                                       "yuv420p"});
}

// Returns an empty pointer when the filter has no graph to give, so callers check it before use.
// The caller owns the reference.
ComPtr<IGraphBuilder> Graph(IMpegSourceFilter* filter) {
    ComPtr<IGraphBuilder> graph;
    filter->GetGraph(graph.Put());
    return graph;
}

class SourceFilterTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!dstest::HaveFfmpeg())
            GTEST_SKIP() << "ffmpeg is not installed";
        a = ReadFile(VideoA());
        b = ReadFile(VideoB());
        ASSERT_FALSE(a.empty() || b.empty());
    }
    dstest::ComScope com;
    std::vector<BYTE> a, b;
};

TEST_F(SourceFilterTest, EditOfWholeGopsDecodesAsFfmpegsFramesInOrder) {
    Collectors collectors;
    auto clipA = NewClip(VideoA(), true), clipB = NewClip(VideoB(), true);
    auto list = NewCutList();
    // Three pieces from two files, with the first file coming back at an earlier place, so neither
    // file order nor frame order can produce the right result by chance.
    ASSERT_EQ(list->Append(PieceEx(clipA.Get(), a, 26, 116).Get()), S_OK);
    ASSERT_EQ(list->Append(PieceEx(clipB.Get(), b, 195, 299).Get()), S_OK);
    ASSERT_EQ(list->Append(PieceEx(clipA.Get(), a, 0, 38).Get()), S_OK);
    auto filter = NewSourceFilter();
    ASSERT_EQ(filter->SetVideoCutList(list.Get(), 0), S_OK);
    ASSERT_EQ(filter->BuildGraph(), S_OK);
    auto graph = Graph(filter.Get());
    ASSERT_TRUE(graph);
    ASSERT_NE(collectors.videoCollector, nullptr);
    ASSERT_EQ(dstest::RunToEnd(graph.Get()), EC_COMPLETE);

    std::vector<BYTE> expected = FfmpegFrames(VideoA(), 26, 116);
    std::vector<BYTE> part = FfmpegFrames(VideoB(), 195, 299);
    expected.insert(expected.end(), part.begin(), part.end());
    part = FfmpegFrames(VideoA(), 0, 38);
    expected.insert(expected.end(), part.begin(), part.end());
    // One I420 frame is 176 x 144 bytes of brightness and half as much of colour, 38016 in all.
    // The 235 frames make 8933760 bytes.
    ASSERT_EQ(expected.size(), (91 + 105 + 39) * kFrameBytes);

    std::vector<dstest::Received> samples = collectors.videoCollector->Samples();
    ASSERT_EQ(samples.size(), 91u + 105 + 39);
    std::vector<BYTE> got = collectors.videoCollector->AllBytes();
    ASSERT_EQ(got.size(), expected.size());
    // Compared frame by frame so that a failure names the frame. The search in the message runs on
    // failure alone and tells which expected frame was delivered instead, or -1 for none, which
    // separates wrong order from wrong decoding.
    for (size_t i = 0; i < samples.size(); ++i)
        ASSERT_TRUE(std::equal(got.begin() + static_cast<long>(i * kFrameBytes),
                               got.begin() + static_cast<long>((i + 1) * kFrameBytes),
                               expected.begin() + static_cast<long>(i * kFrameBytes)))
            << "frame " << i << " matches expected frame " << [&] {
                   for (size_t j = 0; j < samples.size(); ++j)
                       if (std::equal(got.begin() + static_cast<long>(i * kFrameBytes),
                                      got.begin() + static_cast<long>((i + 1) * kFrameBytes),
                                      expected.begin() + static_cast<long>(j * kFrameBytes)))
                           return static_cast<long>(j);
                   return -1L;
               }();
    for (size_t i = 0; i < samples.size(); ++i) {
        // Multiplying before dividing keeps rounding from adding up: frame 1 is due at 333666 and
        // frame 2 at 667333, in units of 100 ns. One unit of difference is allowed for rounding.
        REFERENCE_TIME at = static_cast<REFERENCE_TIME>(i) * UNITS * 1001 / 30000;
        ASSERT_LE(std::llabs(samples[i].start - at), 1) << "frame " << i;
        if (i + 1 < samples.size()) {
            // Each frame ends exactly where the next begins, also at the joints before frames 91
            // and 196.
            ASSERT_EQ(samples[i].stop, samples[i + 1].start) << "frame " << i;
        }
    }
    graph.Reset();
    filter->RemoveVideoCutList(list.Get());
}

TEST_F(SourceFilterTest, FilterAnswers) {
    auto filter = NewSourceFilter();
    auto list = NewCutList(), other = NewCutList();
    ComPtr<IGraphBuilder> graph;
    EXPECT_EQ(filter->GetGraph(graph.Put()), E_FAIL) << "before BuildGraph";
    EXPECT_EQ(filter->SetVideoCutList(nullptr, 0), E_FAIL);
    ASSERT_EQ(filter->SetVideoCutList(list.Get(), 0), S_OK);
    // A second list is refused while one is set; the first has to be removed before another can
    // take its place.
    EXPECT_EQ(filter->SetVideoCutList(other.Get(), 0), E_FAIL) << "a list is set";
    EXPECT_EQ(filter->RemoveVideoCutList(other.Get()), E_FAIL) << "not the list set";
    // The list is set for video, so removing it as audio must fail and leave the video side as it
    // was.
    EXPECT_EQ(filter->RemoveAudioCutList(list.Get()), E_FAIL);
    EXPECT_EQ(filter->RemoveVideoCutList(list.Get()), S_OK);
    EXPECT_EQ(filter->SetVideoCutList(other.Get(), 0), S_OK);
    EXPECT_EQ(filter->RemoveVideoCutList(other.Get()), S_OK);
}

TEST_F(SourceFilterTest, OnlyAnAudioListPutsOnlyTheAudioReaderInTheGraph) {
    Collectors collectors;
    std::vector<BYTE> mp2 = ReadFile(AudioA());
    ASSERT_FALSE(mp2.empty());
    auto clip = NewClip(AudioA(), false);
    ComPtr<IClipsourceElement> piece;
    // Covers the file from byte 0 to its size, so the result can be compared with ffmpeg's
    // decoding of the whole file.
    MPEGSEEKPOS pos{0, static_cast<DWORD>(mp2.size()), 0, 0, 0, 0, 0};
    ASSERT_EQ(clip->CreateElementEx(piece.Put(), 0, 300, &pos), S_OK);
    auto list = NewCutList();
    ASSERT_EQ(list->Append(piece.Get()), S_OK);
    auto filter = NewSourceFilter();
    ASSERT_EQ(filter->SetAudioCutList(list.Get(), 0), S_OK);
    ASSERT_EQ(filter->BuildGraph(), S_OK);
    auto graph = Graph(filter.Get());
    ASSERT_TRUE(graph);
    std::vector<CLSID> classes = dstest::FilterClasses(graph.Get());
    // Exactly one reader: the missing video list must not bring a second one into the graph.
    EXPECT_EQ(std::count_if(classes.begin(), classes.end(),
                            [](const CLSID& c) { return IsEqualCLSID(c, CLSID_MpegCutListReader); }),
              1);
    EXPECT_TRUE(dstest::HasFilter(graph.Get(), CLSID_TestAudioCollector) ||
                collectors.audioCollector != nullptr);
    EXPECT_EQ(collectors.videoCollector, nullptr);
    ASSERT_EQ(dstest::RunToEnd(graph.Get()), EC_COMPLETE);
    std::vector<BYTE> pcm = dstest::FfmpegDecode(AudioA(), {"-f", "s16le"});
    ASSERT_FALSE(pcm.empty());
    EXPECT_TRUE(collectors.audioCollector->AllBytes() == pcm);
    graph.Reset();
    filter->RemoveAudioCutList(list.Get());
}

TEST_F(SourceFilterTest, GetGraphAddsAReference) {
    auto filter = NewSourceFilter();
    ASSERT_EQ(filter->BuildGraph(), S_OK);
    ComPtr<IGraphBuilder> first, second;
    ASSERT_EQ(filter->GetGraph(first.Put()), S_OK);
    // AddRef returns the new count, so taking one off gives the count before the call, and the
    // Release after it restores it. With 2 references held, AddRef returns 3 and held is 2.
    ULONG held = first->AddRef() - 1;
    first->Release();
    ASSERT_EQ(filter->GetGraph(second.Put()), S_OK);
    // The second GetGraph must raise the count by exactly one, and resetting that pointer must
    // bring it back to held.
    EXPECT_EQ(second->AddRef() - 1, held + 1) << "each call hands out a reference of its own";
    second->Release();
    second.Reset();
    EXPECT_EQ(first->AddRef() - 1, held);
    first->Release();
}

// ---- the reader ---------------------------------------------------------------

class ReaderTest : public SourceFilterTest {
protected:
    void SetUp() override {
        SourceFilterTest::SetUp();
        // The skip in the base class ends that SetUp alone, so this one has to return by itself
        // before it uses files that were not loaded.
        if (IsSkipped())
            return;
        clip = NewClip(VideoA(), true);
        list = NewCutList();
        clipB = NewClip(VideoB(), true);
        // Three pieces from two files give the stream joints that long reads can cross.
        ASSERT_EQ(list->Append(PieceEx(clip.Get(), a, 26, 116).Get()), S_OK);
        ASSERT_EQ(list->Append(PieceEx(clipB.Get(), b, 0, 299).Get()), S_OK);
        ASSERT_EQ(list->Append(PieceEx(clip.Get(), a, 0, 299).Get()), S_OK);
        // The stream's bytes, read as the cut list serves them.
        stream = ReadStream(static_cast<MpegCutList*>(list.Get()), MpegCutList::kBufferSize);
        ASSERT_EQ(stream.size(), Total());
        // The tests below ask for up to 300000 bytes at once and take positions modulo the total
        // less that length, which must stay above zero.
        ASSERT_GT(stream.size(), 400000u);
        reader = new CutListReader();
        // A new object starts without references. This one belongs to the fixture and is given
        // back in TearDown.
        reader->NonDelegatingAddRef();
        // The list goes straight to the engine; no graph or connection is needed for the reads
        // below.
        reader->Engine()->SetStream(static_cast<MpegCutList*>(list.Get()));
        reader->GetPin(0)->NonDelegatingQueryInterface(IID_IAsyncReader, async.PutVoid());
        ASSERT_TRUE(async);
        // Eight buffers of 300000 bytes, alignment 1, no prefix. The size fits the largest request
        // below, and the first reader test holds six samples at a time; GetBuffer would block if
        // all eight were out.
        ALLOCATOR_PROPERTIES want{8, 300000, 1, 0}, got{};
        HRESULT hr = S_OK;
        auto* memory = new CMemAllocator("test", nullptr, &hr);
        // Held while the interface is asked for and then released, so the allocator pointer owns
        // the one reference left.
        memory->NonDelegatingAddRef();
        memory->NonDelegatingQueryInterface(IID_IMemAllocator, allocator.PutVoid());
        memory->NonDelegatingRelease();
        ASSERT_EQ(allocator->SetProperties(&want, &got), S_OK);
        ASSERT_EQ(allocator->Commit(), S_OK);
    }
    // Also runs after a skipped SetUp, hence the checks for null. The pin's interface is let go
    // before the reader it belongs to.
    void TearDown() override {
        if (allocator)
            allocator->Decommit();
        async.Reset();
        allocator.Reset();
        if (reader)
            reader->NonDelegatingRelease();
    }
    ComPtr<IMediaSample> Sample(LONGLONG pos, LONGLONG length) {
        ComPtr<IMediaSample> sample;
        allocator->GetBuffer(sample.Put(), nullptr, nullptr, 0);
        // IAsyncReader takes byte positions as sample times, multiplied by UNITS (10000000).
        // Position 1000 with length 262144 becomes 10000000000 to 2631440000000.
        REFERENCE_TIME start = pos * UNITS, stop = (pos + length) * UNITS;
        sample->SetTime(&start, &stop);
        return sample;
    }
    ULONGLONG Total() { return static_cast<MpegCutList*>(list.Get())->TotalSize(); }

    ComPtr<IMFileClip> clip, clipB;
    ComPtr<IMpegCutList> list;
    std::vector<BYTE> stream;
    CutListReader* reader = nullptr;
    ComPtr<IAsyncReader> async;
    ComPtr<IMemAllocator> allocator;
};

TEST_F(ReaderTest, RequestsWaitsFlushesAndEnds) {
    IMediaSample* done = nullptr;
    DWORD_PTR user = 0;
    EXPECT_EQ(async->WaitForNext(20, &done, &user), VFW_E_TIMEOUT) << "nothing queued";

    // A 256 KB request is served whole, from the stream's bytes.
    auto big = Sample(1000, 262144);
    ASSERT_EQ(async->Request(big.Get(), 7), S_OK);
    ASSERT_EQ(async->WaitForNext(5000, &done, &user), S_OK);
    EXPECT_EQ(done, big.Get());
    // The number given with the request comes back with its sample, which is how a caller tells
    // its requests apart.
    EXPECT_EQ(user, 7u);
    ASSERT_EQ(big->GetActualDataLength(), 262144);
    BYTE* data = nullptr;
    big->GetPointer(&data);
    EXPECT_TRUE(std::equal(data, data + 262144, stream.begin() + 1000));

    // A request past the end is cut there, its times with it, and the short
    // read at the end succeeds.
    ULONGLONG total = Total();
    // Asks for 4096 bytes where 100 are left. The stop time would lie 3996 bytes past the end.
    auto tail = Sample(static_cast<LONGLONG>(total) - 100, 4096);
    ASSERT_EQ(async->Request(tail.Get(), 8), S_OK);
    REFERENCE_TIME start = 0, stop = 0;
    // Read before waiting: the stop time must already be cut back when Request returns.
    tail->GetTime(&start, &stop);
    EXPECT_EQ(stop, static_cast<REFERENCE_TIME>(total) * UNITS);
    ASSERT_EQ(async->WaitForNext(5000, &done, &user), S_OK);
    EXPECT_EQ(tail->GetActualDataLength(), 100);

    // Flushing: requests are refused, queued ones come back unread.
    ASSERT_EQ(async->BeginFlush(), S_OK);
    auto refused = Sample(0, 10);
    EXPECT_EQ(async->Request(refused.Get(), 9), VFW_E_WRONG_STATE);
    EXPECT_EQ(async->WaitForNext(100, &done, &user), VFW_E_WRONG_STATE);
    ASSERT_EQ(async->EndFlush(), S_OK);

    // Requests queued behind a flush come back with VFW_E_TIMEOUT.
    reader->Engine()->BeginFlush();
    reader->Engine()->EndFlush();
    std::vector<ComPtr<IMediaSample>> queued;
    std::thread flush;
    {
        // Hold the stream so that the worker cannot read them before the flush.
        CAutoLock hold(static_cast<MpegCutList*>(list.Get())->StreamLock());
        for (int i = 0; i < 3; ++i) {
            queued.push_back(Sample(i * 100, 100));
            ASSERT_EQ(async->Request(queued.back().Get(), static_cast<DWORD_PTR>(i)), S_OK);
        }
        // Gives the worker time to take the first request and block on the stream. The counts
        // below hold even if it has not got that far.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        // Runs on its own thread, because BeginFlush may wait for the read in progress, and that
        // read cannot finish while this thread holds the stream.
        flush = std::thread([&] { async->BeginFlush(); });
        // The flush has begun (and taken the queue) before the stream is let go.
        auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        // The time limit turns a flush that never begins into a failed check instead of a hang.
        while (!reader->Engine()->IsFlushing() && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ASSERT_TRUE(reader->Engine()->IsFlushing());
        // Leaving the scope lets the one being read finish.
    }
    // Joined after the lock has been released; inside the scope the two threads could wait for
    // each other for ever.
    flush.join();
    int unread = 0, read = 0;
    for (int i = 0; i < 3; ++i) {
        HRESULT hr = async->WaitForNext(5000, &done, &user);
        // An empty queue gives the same code, so a sample must come with it to count as a returned
        // request.
        if (hr == VFW_E_TIMEOUT && done)
            ++unread;
        else if (hr == S_OK)
            ++read;
    }
    // The worker may have taken one of the three before the flush, so either two or three come
    // back unread.
    EXPECT_GE(unread, 2) << "requests not yet read come back unread";
    EXPECT_LE(read, 1);
    async->EndFlush();
}

TEST_F(ReaderTest, LengthNeedsAList) {
    CutListReader* empty = new CutListReader();
    empty->NonDelegatingAddRef();
    LONGLONG total = 0, available = 0;
    EXPECT_EQ(empty->Engine()->Length(&total, &available), E_FAIL);
    empty->NonDelegatingRelease();
    ASSERT_EQ(async->Length(&total, &available), S_OK);
    EXPECT_EQ(static_cast<ULONGLONG>(total), Total());
    // Both numbers are equal: the whole stream can be read from the start, with nothing still to
    // arrive.
    EXPECT_EQ(available, total);
}

TEST_F(ReaderTest, SyncAndQueuedReadsDoNotMixPositions) {
    ULONGLONG total = Total();
    // Either thread sets this at its first wrong byte, and both loops then stop.
    std::atomic<bool> bad{false};
    std::thread sync([&] {
        std::vector<BYTE> buffer(5000);
        for (int i = 0; i < 200 && !bad; ++i) {
            // Scatters the positions while keeping all 5000 bytes inside the stream.
            LONGLONG at = (i * 7919) % static_cast<LONGLONG>(total - 5000);
            if (async->SyncRead(at, 5000, buffer.data()) != S_OK ||
                !std::equal(buffer.begin(), buffer.end(), stream.begin() + at))
                bad = true;
        }
    });
    for (int i = 0; i < 100 && !bad; ++i) {
        // Jumps about in the same way for long queued reads. With a total of 500000, round 5 gives
        // 523645 modulo 200000, so bytes 123645 to 423644 are read. If the other thread could move
        // the position between this read's seek and its data, the comparison would fail.
        LONGLONG at = (i * 104729) % static_cast<LONGLONG>(total - 300000);
        auto sample = Sample(at, 300000);
        ASSERT_EQ(async->Request(sample.Get(), 0), S_OK);
        IMediaSample* done = nullptr;
        DWORD_PTR user = 0;
        ASSERT_EQ(async->WaitForNext(5000, &done, &user), S_OK);
        BYTE* data = nullptr;
        sample->GetPointer(&data);
        if (!std::equal(data, data + 300000, stream.begin() + at))
            bad = true;
    }
    sync.join();
    EXPECT_FALSE(bad);
}

TEST_F(ReaderTest, AReadAtOnceShowsTheWaitCursorMeanwhile) {
    HCURSOR cross = LoadCursor(nullptr, IDC_CROSS), wait = LoadCursor(nullptr, IDC_WAIT);
    ASSERT_TRUE(cross && wait && cross != wait);
    // A cursor unlike the wait cursor makes both the change and the later return visible.
    SetCursor(cross);
    std::vector<BYTE> buffer(5000);
    HRESULT hr = E_FAIL;
    std::atomic<bool> sawWait{false};
    std::thread read;
    {
        // Holding the stream keeps the read waiting inside.
        CAutoLock hold(static_cast<MpegCutList*>(list.Get())->StreamLock());
        read = std::thread([&] { hr = async->SyncRead(1234, 5000, buffer.data()); });
        auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        // Polls until the wait cursor shows, for ten seconds at most. The read cannot finish
        // meanwhile, so a short wait cursor is not missed.
        while (!(sawWait = GetCursor() == wait) && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // After the join the thread's writes to hr and the buffer can be read here without a lock.
    read.join();
    EXPECT_TRUE(sawWait) << "the wait cursor while the read waits";
    EXPECT_EQ(hr, S_OK);
    EXPECT_EQ(GetCursor(), cross) << "the cursor before the read comes back";
    EXPECT_TRUE(std::equal(buffer.begin(), buffer.end(), stream.begin() + 1234));
    SetCursor(nullptr);
}

TEST_F(ReaderTest, OnlyAReaderThroughIAsyncReaderMayConnect) {
    CutListReader* fresh = new CutListReader();
    fresh->NonDelegatingAddRef();
    // The reader has its list, so the refused connection cannot be put down to a missing stream.
    fresh->Engine()->SetStream(static_cast<MpegCutList*>(list.Get()));
    dstest::ComScope scope;
    ComPtr<IBaseFilter> sink;
    CUnknown* object = dstest::MakeSink(MEDIATYPE_Stream, GUID_NULL);
    object->NonDelegatingAddRef();
    object->NonDelegatingQueryInterface(IID_IBaseFilter, sink.PutVoid());
    object->NonDelegatingRelease();
    auto graph = dstest::NewGraph();
    graph->AddFilter(fresh, u"reader");
    graph->AddFilter(sink.Get(), u"sink");
    // The sink takes the stream type but never asks for IAsyncReader.
    EXPECT_EQ(dstest::Link(graph.Get(), fresh, 0, sink.Get(), 0), VFW_E_NO_TRANSPORT);
    // The graph goes first, then the sink, and the test's own reference to the reader last.
    graph.Reset();
    sink.Reset();
    fresh->NonDelegatingRelease();
}

} // namespace

namespace {

// No collectors are registered here, so rendering falls to the system's video renderer, which
// shows each frame at its time on the driver's virtual clock.
TEST_F(SourceFilterTest, TwoPieceEditPlaysOnTheClockInItsDuration) {
    kn::TestDriver driver;
    auto clipA = NewClip(VideoA(), true), clipB = NewClip(VideoB(), true);
    auto list = NewCutList();
    // 91 + 39 frames at 30000/1001: 4337.67 ms.
    ASSERT_EQ(list->Append(PieceEx(clipA.Get(), a, 26, 116).Get()), S_OK);
    ASSERT_EQ(list->Append(PieceEx(clipB.Get(), b, 0, 38).Get()), S_OK);
    auto filter = NewSourceFilter();
    ASSERT_EQ(filter->SetVideoCutList(list.Get(), 0), S_OK);
    ASSERT_EQ(filter->BuildGraph(), S_OK);
    auto graph = Graph(filter.Get());
    ASSERT_TRUE(dstest::HasFilter(graph.Get(), CLSID_VideoRenderer)) << "the system's renderer";
    auto control = graph.As<IMediaControl>(IID_IMediaControl);
    auto events = graph.As<IMediaEvent>(IID_IMediaEvent);
    ASSERT_TRUE(SUCCEEDED(control->Pause()));
    OAFilterState state;
    // Waits in real time until the graph has really paused, so the time spent on reading and
    // decoding the first frame does not count as playing time.
    ASSERT_EQ(control->GetState(5000, &state), S_OK);
    ASSERT_TRUE(SUCCEEDED(control->Run()));
    // The edit lasts 130 x 1001 / 30000 s, or 4337.67 ms, so it is still playing at 4337 ms and
    // done at 4338.
    driver.Advance(4337);
    LONG code = 0;
    // A wait of zero asks without blocking, and E_ABORT means that the graph has not completed
    // yet.
    EXPECT_EQ(events->WaitForCompletion(0, &code), E_ABORT) << "4.337 s: not complete";
    driver.Advance(1);
    ASSERT_EQ(events->WaitForCompletion(0, &code), S_OK) << "complete after 4.338 s of virtual time";
    EXPECT_EQ(code, EC_COMPLETE);
    control->Stop();
    graph.Reset();
    filter->RemoveVideoCutList(list.Get());
}

// With sound the null sound device's played position is the graph's clock:
// the edit still completes when its pictures end, on the virtual clock.
TEST_F(SourceFilterTest, WithSoundTheEditPlaysThroughTheNullSoundDevice) {
    // Declared first and so destroyed last, after the graph and the lists that run on its clock.
    kn::TestDriver driver;
    auto clipA = NewClip(VideoA(), true), clipB = NewClip(VideoB(), true);
    auto list = NewCutList();
    ASSERT_EQ(list->Append(PieceEx(clipA.Get(), a, 26, 116).Get()), S_OK);
    ASSERT_EQ(list->Append(PieceEx(clipB.Get(), b, 0, 38).Get()), S_OK);
    // About three seconds of sound, shorter than the pictures' 4.338 s.
    auto sound = NewClip(AudioA(), false);
    ComPtr<IClipsourceElement> tone;
    ASSERT_EQ(sound->CreateElement(tone.Put(), 0, 90), S_OK);
    auto audio = NewCutList();
    ASSERT_EQ(audio->Append(tone.Get()), S_OK);
    auto filter = NewSourceFilter();
    ASSERT_EQ(filter->SetVideoCutList(list.Get(), 0), S_OK);
    ASSERT_EQ(filter->SetAudioCutList(audio.Get(), 0), S_OK);
    ASSERT_EQ(filter->BuildGraph(), S_OK);
    auto graph = Graph(filter.Get());
    auto control = graph.As<IMediaControl>(IID_IMediaControl);
    auto events = graph.As<IMediaEvent>(IID_IMediaEvent);
    ASSERT_TRUE(SUCCEEDED(control->Pause()));
    OAFilterState state;
    ASSERT_EQ(control->GetState(5000, &state), S_OK);
    // Without this check the test could pass on another clock and say nothing about the sound
    // device.
    ASSERT_TRUE(dstest::ClockIsFilterOf(graph.Get(), CLSID_DSoundRender))
        << "the sound renderer is in the graph and is its clock";
    ASSERT_TRUE(SUCCEEDED(control->Run()));
    // Time is handed on in small steps, as a clock would, so that the sound
    // renderer keeps the device fed.
    LONG code = 0;
    DWORD elapsed = 0;
    for (; elapsed < 4330; elapsed += 10) {
        driver.Advance(10);
        // The sound ends after about three seconds, so this also shows that its end alone does not
        // complete the graph.
        ASSERT_EQ(events->WaitForCompletion(0, &code), E_ABORT) << "complete after only " << elapsed + 10 << " ms";
    }
    // 433 steps of 10 ms make 4330; these 7 bring the clock to 4337, just short of the last
    // picture's end.
    driver.Advance(7);
    EXPECT_EQ(events->WaitForCompletion(0, &code), E_ABORT) << "4.337 s: not complete";
    // A machine that is slow to feed the device may lag a little behind.
    HRESULT done = E_ABORT;
    // Moves on by single milliseconds, at most 1000 of them, and stops at the first sign of
    // completion.
    for (elapsed = 4337; done != S_OK && elapsed < 5337; ++elapsed) {
        driver.Advance(1);
        done = events->WaitForCompletion(0, &code);
    }
    ASSERT_EQ(done, S_OK) << "complete once the pictures have played";
    EXPECT_EQ(code, EC_COMPLETE);
    control->Stop();
    graph.Reset();
    filter->RemoveVideoCutList(list.Get());
    filter->RemoveAudioCutList(audio.Get());
}

} // namespace
