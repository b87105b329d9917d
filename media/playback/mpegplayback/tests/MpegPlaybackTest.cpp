// The MPEG playback module: segment checks against a scripted host whose
// render-to-file procedure makes the head and tail files with ffmpeg, the
// clearing of left-over segment files, and programmes played through the
// MPEG source filter's graphs on the virtual clock, their frames kept by a
// renderer of the test.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <functional>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include "media/playback/mpegplayback/MpegPlayback.h"
#include "media/playback/playbackplug/tests/PlaybackTestSupport.h"
#include "media/render/samplehost/SamplePlayback.h"
#include "platform/directshow/tests/DShowTestSupport.h"
#include "platform/directshow/tests/TestFilters.h"
#include "platform/kernel/Root.h"
#include "platform/mm/NullAudio.h"
#include "platform/suite/z32video/VioRecords.h"
#include "platform/suite/z32video/Z32Video.h"
#include "platform/user/TestDriver.h"
#include "tests/TestSupport.h"

// After the platform headers: these define LOCK_WRITE and its kin as macros.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

// Two fixtures drive the same player entry points: one answers the module's questions from the
// tables in Host, the other from a sample project and its render engine. A playback goes through
// open, segment check or file range, prepare and play, and is taken down by stop, unprepare and
// close. Each source frame carries its number in the picture, so a test reads back which frames
// reached the renderer and compares them with a range. The tests advance the virtual clock while
// the playing thread runs in real time, so the wait loops sleep and advance in turn. End reports
// are shared with that thread and kept under a lock.
KN_EXTERN_C int WINAPI zpbInitialize();
KN_EXTERN_C int WINAPI zpbUninitialize();
KN_EXTERN_C int WINAPI zpbGetCapability(LPZPBCAPABILITY capability);
KN_EXTERN_C int WINAPI zpbSetMiscData(int id, void* data);
KN_EXTERN_C int WINAPI zpbOpenEx(void** handle, LPZPBOPEN open);
KN_EXTERN_C int WINAPI zpbCheckSegment(void* handle, int context, int start, int end, DWORD option, int kind,
                                       int* playable, void** segment, int* type);
KN_EXTERN_C int WINAPI zpbCheckZpbData(void*, int, int, int, DWORD, void* segment, int* valid);
KN_EXTERN_C int WINAPI zpbFreeFile(int type, void* segment);
KN_EXTERN_C int WINAPI zpbAddFile(void* handle, int type, const void* path, int in, int out);
KN_EXTERN_C int WINAPI zpbPrepare(void* handle, ZPBPROGRESSPROC progress, void* user);
KN_EXTERN_C int WINAPI zpbPlay(void* handle, int start, int parameter);
KN_EXTERN_C int WINAPI zpbStop(void* handle);
KN_EXTERN_C int WINAPI zpbUnprepare(void* handle);
KN_EXTERN_C int WINAPI zpbClose(void* handle);
KN_EXTERN_C int WINAPI zpbGetCurPos(void* handle);
KN_EXTERN_C int WINAPI zpbGetLastError(void* handle);

namespace {

// The rate is in frames per 1000 seconds, so 25 frames a second is 25000 and one frame lasts 1000
// / 25 = 40 ms. The four values belong together and must be changed together.
constexpr int kW = 320, kH = 240, kFps = 25, kRate = 25000, kFrameMs = 40;
constexpr int kFrames = 72; // closed GOPs of 10 frames (ffmpeg shortens them for the B pictures)

const std::vector<std::string> kMpegArgs = {"-c:v", "mpeg1video", "-g", "12", "-bf", "2", "-flags", "+cgop",
                                            "-sc_threshold", "1000000000", "-q:v", "4", "-f", "mpeg1video"};

// Source frames from..from+count-1 as an MPEG-1 video file.
bool MakeVideo(const std::string& out, int from, int count) {
    // The numbered pictures are made from frame 0 and the leading ones cut off, so that a part
    // keeps the numbers of the source. With from 30 and count 4, 34 frames are made and 30 *
    // 230400 bytes skipped, which leaves frames 30 .. 33.
    std::vector<BYTE> all = pbtest::NumberedRawVideo(from + count, kW, kH);
    std::vector<BYTE> part(all.begin() + static_cast<long>(from) * kW * kH * 3, all.end());
    return pbtest::Ffmpeg(part, kW, kH, kFps, {}, kMpegArgs, out);
}

// The frame number of an I420 frame of the fixtures (cells in the upper half).
int FrameOfI420(const std::vector<BYTE>& data) {
    // This covers the brightness plane, which comes first in I420 and is the part that is read;
    // the colour planes are not looked at.
    if (data.size() < static_cast<size_t>(kW) * kH)
        return -1;
    int frame = 0;
    for (int cell = 0; cell < 10; ++cell) {
        // The middle of a cell 32 pixels wide: x is 16 for cell 0 and 304 for cell 9, well away
        // from the edges that compression blurs.
        int x = (2 * cell + 1) * kW / 20;
        // The lower half is a fixed pattern, dark in even cells and bright in odd ones. A picture
        // that fails it is rejected before its number bits are trusted.
        int lower = data[static_cast<size_t>(kH * 3 / 4) * kW + x];
        if ((cell & 1) ? lower < 160 : lower > 96)
            return -1;
        // Values from 97 to 160 are neither dark nor bright and make the whole frame unreadable
        // rather than guessing a bit.
        int v = data[static_cast<size_t>(kH / 4) * kW + x];
        if (v > 160)
            frame |= 1 << cell;
        else if (v > 96)
            return -1;
    }
    return frame;
}

// One timeline item: timeline ms [start, end) showing file frames from `first`.
struct Item {
    int start = 0, end = 0;
    std::string file;
    // Added to the place within the item: timeline 1200 ms in an item that starts at 1000 with
    // first 5 is file frame 5 + 5 = 10.
    int first = 0;
    BITMAPINFOHEADER video{};
    WAVEFORMATEX sound{};
    // Answers for the property numbers that HostProc has no case for. A number missing here is
    // reported to the module as not answered.
    std::map<int, int> properties;
};

// What the module sees as its host, together with a record of what it asked for. The lock covers
// progress, which the playing thread appends to while a test polls it; the other members are used
// without it.
struct Host {
    std::vector<Item> items;
    VIOSAVEINFO save{};
    int renders = 0;
    std::vector<ZPBRENDERREQUEST> requests;
    // The frame count is copied at the time of each call, because a stored request keeps just a
    // pointer to save settings that the module puts back afterwards.
    std::vector<DWORD> renderFrames;
    bool renderFails = false;
    std::mutex lock;
    std::vector<std::array<INT_PTR, 3>> progress;
};
// The callbacks find the running test's host through this pointer and don't test it for null.
// SetUp sets it before the module is initialized, and TearDown clears it after the module is shut
// down.
Host* g_host = nullptr;

// Answers the module's questions by operation number: the item at a time, a property of an item,
// time arithmetic and the save settings. In each of them the answer argument points to a pointer
// to the result, hence the double indirection. Returns 1 when answered and 0 for anything unknown.
int CALLBACK HostProc(int operation, void* record, void* answer, int) {
    Host& h = *g_host;
    if (operation == 1) {
        auto* q = static_cast<ZPHOSTITEM*>(record);
        // Item numbers start at 1, so that 0 can mean no item at this time. Where items overlap,
        // the last one in the list wins.
        int found = 0;
        for (size_t i = 0; i < h.items.size(); ++i)
            if (q->nTime >= h.items[i].start && q->nTime < h.items[i].end)
                found = static_cast<int>(i) + 1;
        **static_cast<int**>(answer) = found;
        return 1;
    }
    if (operation == 2) {
        auto* r = static_cast<ZPHOSTPROPERTY*>(record);
        // Numbers from 1 to the size of the list are valid; 0, the answer for an empty place on
        // the timeline, is refused here.
        if (r->nItem < 1 || r->nItem > static_cast<int>(h.items.size()))
            return 0;
        const Item& item = h.items[static_cast<size_t>(r->nItem) - 1];
        void* cell = *static_cast<void**>(answer);
        switch (r->nProperty) {
        case 41:
            std::memcpy(cell, &item.video, sizeof item.video);
            return 1;
        case 47:
            std::memcpy(cell, &item.sound, sizeof item.sound);
            return 1;
        case 44:
            // At most 260 bytes are written, terminator included; a longer path would be cut.
            std::snprintf(static_cast<char*>(cell), 260, "%s", item.file.c_str());
            return 1;
        // Turns a timeline time into a time in the file. For an item at 1000 ms with first 5, the
        // argument 1000 gives 5 * 40 = 200 ms.
        case 34:
            *static_cast<int*>(cell) = r->nArgument - item.start + item.first * kFrameMs;
            return 1;
        // The frame number of a time in milliseconds, rounded down: 1000 gives 25 and 1039 still
        // gives 25.
        case 22:
            *static_cast<int*>(cell) = r->nArgument / kFrameMs;
            return 1;
        default: {
            auto it = item.properties.find(r->nProperty);
            if (it == item.properties.end())
                return 0;
            *static_cast<int*>(cell) = it->second;
            return 1;
        }
        }
    }
    if (operation == 7) {
        auto* t = static_cast<ZPHOSTTIME*>(record);
        int& out = **static_cast<int**>(answer);
        switch (t->nSubOperation) {
        case 2: out = t->nFirst + t->nSecond; return 1;
        case 3: out = t->nFirst - t->nSecond; return 1;
        // Multiplied in 64 bits, and in the next case too, because the product leaves the range of
        // int early: at 44100 samples a second, milliseconds times rate overflow after about 48
        // seconds.
        case 5: out = static_cast<int>(static_cast<int64_t>(t->nSample) * t->nRate / 1000); return 1;
        case 8: out = static_cast<int>(static_cast<int64_t>(t->nFirst) * t->nSampleRate / 1000); return 1;
        default: return 0;
        }
    }
    if (operation == 12) {
        auto* q = static_cast<ZPHOSTSAVE*>(record);
        // Hands out the host's own settings and not a copy, so what the module changes for a
        // render and puts back afterwards can be checked in host.save.
        if (q->nSubOperation == 1) {
            **static_cast<VIOSAVEINFO***>(answer) = &h.save;
            return 1;
        }
        // A recognisable value that the module has to carry into the nValue of its render
        // requests, where the head and tail test looks for it.
        if (q->nSubOperation == 2) {
            **static_cast<int**>(answer) = 77;
            return 1;
        }
    }
    return 0;
}

// Renders a timeline range of the single item as the source's frames.
int CALLBACK RenderProc(void* request) {
    Host& h = *g_host;
    auto* r = static_cast<ZPBRENDERREQUEST*>(request);
    // Counted and recorded before any refusal, so a failed render shows up in the records as well.
    ++h.renders;
    h.requests.push_back(*r);
    h.renderFrames.push_back(r->pSave->dwFrames);
    // SetUp leaves the settings at sound on and three streams. A render gets past this test only
    // if the module has switched them to a single stream without sound first.
    if (h.renderFails || h.items.empty() || r->pSave->wHasAudio != 0 || r->pSave->dwStreams != 1)
        return 0;
    const Item& item = h.items[0];
    int from = (r->nFirst - item.start) / kFrameMs + item.first;
    int count = (r->nEnd - r->nFirst) / kFrameMs;
    return MakeVideo(r->pSave->szFileName, from, count) ? 1 : 0;
}

// Keeps the three values of each report as plain numbers. The lock is needed because the report
// can come from the playing thread while the test thread reads the list.
int CALLBACK Progress(void* player, int code, INT_PTR value) {
    std::lock_guard<std::mutex> guard(g_host->lock);
    g_host->progress.push_back({reinterpret_cast<INT_PTR>(player), code, value});
    return 0;
}

DEFINE_GUID(CLSID_MpegTestVideoCollector, 0x7A1C2D30, 0x2222, 0x4A2B, 0x9C, 0x01, 0x00, 0x11, 0x22, 0x33, 0x44,
            0x11);

// A video renderer that the graphs pick before the system's: one per graph.
struct Collectors {
    Collectors() {
        cls = std::make_unique<dstest::RegisteredClass>(
            CLSID_MpegTestVideoCollector, u"Test video collector", 0x900000,
            std::vector<std::pair<GUID, GUID>>{{MEDIATYPE_Video, MEDIASUBTYPE_I420}},
            std::vector<std::pair<GUID, GUID>>{}, [this] {
                dstest::Collector* c = nullptr;
                // The reference kept here holds the renderer alive after its graph has let go of
                // it, so that its samples can still be read; the raw pointers in made depend on
                // it.
                filters.push_back(dstest::Collector::Make(MEDIATYPE_Video, {MEDIASUBTYPE_I420}, &c));
                made.push_back(c);
                return static_cast<CUnknown*>(c);
            });
    }
    // The frame numbers a graph's renderer showed (preroll left out).
    std::vector<int> Shown(size_t graph) {
        std::vector<int> out;
        // A graph that doesn't exist yet counts as having shown nothing, which lets the wait loops
        // ask about the second graph before it is there.
        if (graph >= made.size())
            return out;
        for (const dstest::Received& r : made[graph]->Samples())
            if (!r.preroll)
                out.push_back(FrameOfI420(r.data));
        return out;
    }
    std::unique_ptr<dstest::RegisteredClass> cls;
    std::vector<dstest::ComPtr<IBaseFilter>> filters;
    std::vector<dstest::Collector*> made;
};

// Content for a file of zero bytes. In the table of damaged files a null pointer means something
// else: that no file is written at all.
const std::vector<char> kNoBytes;

// The end is left out, as in the in and out points of the files: Range(5, 8) is 5, 6, 7. It is
// empty when to is not above from.
std::vector<int> Range(int from, int to) {
    std::vector<int> out;
    for (int i = from; i < to; ++i)
        out.push_back(i);
    return out;
}

// Waits until the play thread's graph shows something: the clock moves on by
// a millisecond at a time, so that the playback starts on time.
bool WaitOnClock(kn::TestDriver& driver, const std::function<bool()>& ready) {
    // Gives up after 1000 turns, which is at least two seconds of real time but just one second,
    // or 25 frames, on the virtual clock. The real sleep lets the playing thread run; the
    // condition is tested once more after the last step.
    for (int i = 0; i < 1000; ++i) {
        if (ready())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        driver.Advance(1);
    }
    return ready();
}

// A playback begun at programme frame `start` with repeat, on the virtual
// clock: the first graph shows `first` (the rest of the programme), then the
// second graph the `whole` programme and its beginning again, until a stop,
// which returns at once.
void PlaysOnInTheSecondGraph(kn::TestDriver& driver, void* handle, Collectors& collectors, int start,
                             const std::vector<int>& first, const std::vector<int>& whole) {
    ASSERT_TRUE(WaitOnClock(driver, [&] { return !collectors.Shown(0).empty(); }));
    // The clock has gone on by a millisecond at a time up to the first picture, so the position is
    // still within the first frame.
    EXPECT_EQ(zpbGetCurPos(handle), start);
    // Jumps over the rest of the programme in one go: 15 remaining frames are 600 ms. The wait
    // that follows gives the threads time to change over to the second graph.
    driver.Advance(static_cast<DWORD>(first.size()) * kFrameMs);
    ASSERT_TRUE(WaitOnClock(driver, [&] { return !collectors.Shown(1).empty(); }));
    EXPECT_EQ(collectors.Shown(0), first);
    driver.Advance(static_cast<DWORD>(whole.size()) * kFrameMs);
    // Four frames of the next round are enough to show that the programme began again at its first
    // frame and not at the start position.
    const size_t again = 4;
    ASSERT_TRUE(WaitOnClock(driver, [&] { return collectors.Shown(1).size() >= whole.size() + again; }));
    // A copy is compared, because the graph is still playing and its list goes on growing.
    std::vector<int> second = collectors.Shown(1);
    ASSERT_GE(second.size(), whole.size() + again);
    EXPECT_EQ(std::vector<int>(second.begin(), second.begin() + static_cast<long>(whole.size())), whole);
    EXPECT_EQ(std::vector<int>(second.begin() + static_cast<long>(whole.size()),
                               second.begin() + static_cast<long>(whole.size() + again)),
              std::vector<int>(whole.begin(), whole.begin() + static_cast<long>(again)))
        << "repeated";
    // The position counts from the programme's beginning again after the repeat. About four frames
    // of the new round have been shown; the bound of 10 leaves room for the clock steps made while
    // waiting.
    int pos = zpbGetCurPos(handle);
    EXPECT_GE(pos, 0);
    EXPECT_LT(pos, 10);
    // Measured in real time. This thread doesn't advance the virtual clock during the call, so a
    // stop that waited for a moment on that clock would be caught here.
    auto before = std::chrono::steady_clock::now();
    EXPECT_EQ(zpbStop(handle), 1);
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(500));
}

class MpegPlayback : public ::testing::Test {
protected:
    // Encodes the source once for the whole suite. The pointer stays null without ffmpeg and the
    // path is emptied when encoding fails; SetUp skips the tests in both cases.
    static void SetUpTestSuite() {
        if (!dstest::HaveFfmpeg())
            return;
        source_ = new std::string(kntest::ScratchFolder("mpeg-source") + "/source.m1v");
        if (!MakeVideo(*source_, 0, kFrames))
            source_->clear();
    }
    static void TearDownTestSuite() {
        if (source_)
            std::remove(source_->c_str());
        delete source_;
        source_ = nullptr;
    }

    void SetUp() override {
        if (!source_ || source_->empty())
            GTEST_SKIP() << "ffmpeg is not installed";
        // Has to come before the module gets its callbacks, since they reach the host through this
        // pointer.
        g_host = &host;
        host.save.dwSize = sizeof host.save;
        // Sound on and three streams are settings that RenderProc refuses. A successful render
        // therefore shows that the module changed them, and the later comparison that it put them
        // back.
        host.save.wHasAudio = 1;
        host.save.dwStreams = 3;
        std::snprintf(host.save.szFileName, sizeof host.save.szFileName, "%s", "/host/output.mpg");
        ASSERT_EQ(zpbInitialize(), 1);
        ZPBMISCDATA misc{};
        misc.pfnHost = &HostProc;
        misc.pfnRender = &RenderProc;
        ASSERT_EQ(zpbSetMiscData(1, &misc), 1);
        // The format of the programme: 24 bit pictures of the source's size, with MPEG sound at
        // 44.1 kHz in stereo. Items are compared with it to decide whether their files can play
        // directly.
        video.biSize = sizeof video;
        video.biWidth = kW;
        video.biHeight = kH;
        video.biBitCount = 24;
        audio.wFormatTag = WAVE_FORMAT_MPEG;
        audio.nChannels = 2;
        audio.nSamplesPerSec = 44100;
    }
    // Also runs after a skipped or failed SetUp, hence the test for a handle. Playback is stopped
    // before the graphs are taken down and the player closed, and the segments are freed while the
    // module is still initialized.
    void TearDown() override {
        if (handle) {
            zpbStop(handle);
            zpbUnprepare(handle);
            zpbClose(handle);
        }
        // Check puts nothing but video segments into this list, so one type fits all. A test that
        // frees a segment itself must take it out of the list first, or it would be freed twice.
        for (void* s : segments)
            zpbFreeFile(ZPB_SEGMENT_VIDEO, s);
        zpbUninitialize();
        g_host = nullptr;
    }

    // Opens a player with the fixture's formats; the start is a programme frame, and repeat makes
    // zpbPrepare build a second graph. The caller stores the result in handle so that TearDown
    // closes it. Without audio the format pointer is null, and the picture plays alone.
    void* Open(int start = 0, int repeat = 0, bool withAudio = true, DWORD option = 0) {
        ZPBOPEN open{};
        open.dwSize = sizeof open;
        open.hWnd = window.hwnd();
        open.pVideo = &video;
        open.pAudio = withAudio ? &audio : nullptr;
        open.dwRate = kRate;
        open.nStartFrame = start;
        open.nRepeat = repeat;
        open.dwOption = option;
        void* h = nullptr;
        EXPECT_EQ(zpbOpenEx(&h, &open), 1);
        return h;
    }

    // The MPEG video item at timeline 1000 ms showing file frames first .. end - 1.
    Item VideoItem(int first, int end) {
        Item item;
        item.start = 1000;
        // The end is exclusive: frames 5 .. 33, given as 5 and 34, run from 1000 to 1000 + 29 * 40
        // = 2160 ms.
        item.end = 1000 + (end - first) * kFrameMs;
        item.file = *source_;
        item.first = first;
        item.video = video;
        // These answers let the item play directly: 43 is its frame rate, 50 its file format, 9
        // tells of effects in the range and 38 is compared with the option word. The table of
        // refused items changes them one at a time.
        item.properties = {{43, kRate}, {50, 2048}, {90, 1}, {9, 0}, {38, 0}};
        return item;
    }

    // A video segment check of the item; the segment is freed at the end.
    ZPBMPEGSEGMENT* Check(int* playable, int* result = nullptr) {
        const Item& item = host.items.at(0);
        void* segment = nullptr;
        int type = 0;
        int r = zpbCheckSegment(handle, 5, item.start, item.end, 0, 1, playable, &segment, &type);
        if (result)
            *result = r;
        else
            EXPECT_EQ(r, 1);
        if (segment) {
            segments.push_back(segment);
            EXPECT_EQ(type, ZPB_SEGMENT_VIDEO);
        }
        return static_cast<ZPBMPEGSEGMENT*>(segment);
    }

    bool WaitUntil(const std::function<bool()>& ready) { return WaitOnClock(driver, ready); }

    // Plays to the end on the virtual clock; true when the end was reported.
    bool PlayToEnd(int frames) {
        driver.Advance(static_cast<DWORD>(frames * kFrameMs + 200));
        // The playing thread may be slow to run on a loaded machine: wait up
        // to 10 s of real time for the end to be told.
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < limit) {
            {
                std::lock_guard<std::mutex> guard(host.lock);
                if (!host.progress.empty())
                    return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            // The clock keeps creeping on, so that a wait the playing thread begins after the big
            // jump also comes to its end.
            driver.Advance(1);
        }
        return false;
    }

    static std::string* source_;
    // Members are built from top to bottom and destroyed in reverse: the driver and the COM scope
    // are there before the window and outlast it.
    kn::TestDriver driver;
    dstest::ComScope com;
    pbtest::PlayWindow window{kW, kH};
    Host host;
    BITMAPINFOHEADER video{};
    WAVEFORMATEX audio{};
    void* handle = nullptr;
    std::vector<void*> segments;
};
std::string* MpegPlayback::source_ = nullptr;

TEST_F(MpegPlayback, CapabilityIsAnExtendedModuleOfMpegFiles) {
    ZPBCAPABILITY c{};
    // The caller states the size of the record before the call, and the module must leave it at
    // that value.
    c.dwSize = sizeof c;
    zpbGetCapability(&c);
    EXPECT_EQ(c.dwSize, sizeof c);
    EXPECT_EQ(c.dwFormat, 2048u);
    EXPECT_EQ(c.dwExtended, 1u);
    EXPECT_EQ(c.dwCompression, 0u);
    EXPECT_EQ(c.dwFullScreen, 0u);
}

TEST_F(MpegPlayback, ItemsOnGopBoundariesNeedNoSegmentFiles) {
    handle = Open();
    // Frames 10 .. 29 are exactly two GOPs, so the whole range can come from the source: both
    // extra file names stay empty and the host is not asked to render.
    host.items = {VideoItem(10, 30)};
    int playable = 0;
    ZPBMPEGSEGMENT* s = Check(&playable);
    EXPECT_EQ(playable, 1);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->szSource, *source_);
    EXPECT_EQ(s->nFirst, 10);
    EXPECT_EQ(s->nEnd, 30);
    EXPECT_EQ(s->szHead[0], '\0');
    EXPECT_EQ(s->szTail[0], '\0');
    EXPECT_EQ(host.renders, 0);
}

TEST_F(MpegPlayback, HeadAndTailAreRenderedForThePartialGops) {
    handle = Open();
    // Frames 5 .. 33: whole GOPs 10 .. 29, a head of 5 .. 9 and a tail of 30 .. 33.
    host.items = {VideoItem(5, 34)};
    int playable = 0;
    ZPBMPEGSEGMENT* s = Check(&playable);
    ASSERT_EQ(playable, 1);
    ASSERT_NE(s, nullptr);
    // The asked frame and the first whole GOP are kept apart: the item begins at 5, the source is
    // used from 10, and the head fills the five frames between.
    EXPECT_EQ(s->nAsked, 5);
    EXPECT_EQ(s->nFirst, 10);
    EXPECT_EQ(s->nEnd, 30);
    EXPECT_EQ(s->nHeadFrames, 5) << "GOP start - first: no frame twice at the seam";
    EXPECT_EQ(s->nTailFrames, 4);
    ASSERT_EQ(host.renders, 2);
    EXPECT_EQ(host.renderFrames, (std::vector<DWORD>{5, 4}));
    const ZPBRENDERREQUEST& request = host.requests[0];
    EXPECT_EQ(request.dwSize, sizeof request);
    EXPECT_EQ(request.nContext, 5);
    EXPECT_EQ(request.nFirst, 1000);
    EXPECT_EQ(request.nEnd, 1000 + 5 * kFrameMs);
    EXPECT_EQ(request.nValue, 77);
    // The tail begins at source frame 30, which is 30 - 5 = 25 frames into the item, and ends with
    // the item at frame 29: 2000 to 2160 ms on the timeline.
    EXPECT_EQ(host.requests[1].nFirst, 1000 + 25 * kFrameMs);
    EXPECT_EQ(host.requests[1].nEnd, 1000 + 29 * kFrameMs);
    // The host's settings are given back as they were.
    EXPECT_EQ(host.save.wHasAudio, 1);
    EXPECT_EQ(host.save.dwStreams, 3u);
    EXPECT_STREQ(host.save.szFileName, "/host/output.mpg");
    // Segment files in the temporary folder, with their sizes.
    std::string folder = std::filesystem::path(s->szHead).parent_path().string();
    // The files are numbered in the order of rendering, head before tail.
    EXPECT_EQ(std::filesystem::path(s->szHead).filename(), "~mzpb0000.mpg");
    EXPECT_EQ(std::filesystem::path(s->szTail).filename(), "~mzpb0001.mpg");
    EXPECT_EQ(s->dwHeadSize, std::filesystem::file_size(s->szHead));
    EXPECT_EQ(s->dwTailSize, std::filesystem::file_size(s->szTail));
    // Compared as places on disk and not as text, since the same folder can be spelled in more
    // than one way.
    EXPECT_TRUE(std::filesystem::equivalent(folder, kn::TempFolder()));

    int valid = 0;
    // The return value says that the question was answered, and valid holds the answer. With the
    // tail gone the call still returns 1 and valid becomes 0.
    EXPECT_EQ(zpbCheckZpbData(handle, 5, 0, 0, 0, s, &valid), 1);
    EXPECT_EQ(valid, 1);
    // Copied out of the segment, because the names are needed after zpbFreeFile has released it.
    std::string head = s->szHead, tail = s->szTail;
    // Moved aside and not deleted, so that the freeing below still has both files to remove.
    std::filesystem::rename(tail, tail + ".moved");
    EXPECT_EQ(zpbCheckZpbData(handle, 5, 0, 0, 0, s, &valid), 1);
    EXPECT_EQ(valid, 0) << "a tail file that is gone";
    std::filesystem::rename(tail + ".moved", tail);
    // The test frees the segment itself; emptying the list keeps TearDown from freeing it a second
    // time.
    segments.clear();
    EXPECT_EQ(zpbFreeFile(ZPB_SEGMENT_VIDEO, s), 1);
    EXPECT_FALSE(std::filesystem::exists(head));
    EXPECT_FALSE(std::filesystem::exists(tail));
}

TEST_F(MpegPlayback, ItemsThatCannotPlayDirectlyAreLeftToTheHost) {
    // Each case changes one thing in an item that would otherwise play. A playable result of 0 is
    // not an error: the check succeeds and gives no segment, which leaves the range to the host.
    // The option goes to both the open call and the check.
    struct Case {
        const char* what;
        int kind; // 1 video, 2 audio
        std::function<void(Item&)> change;
        DWORD option;
        int playable;
    } cases[] = {
        {"the programme's rate", 1, [](Item&) {}, 0, 1},
        {"29970 against 30000", 1, [](Item& i) { i.properties[43] = 29970; }, 0, 0},
        {"a rate 5 off", 1, [](Item& i) { i.properties[43] = kRate + 5; }, 0, 1},
        {"a video file with sound", 1, [](Item& i) { i.sound.wBitsPerSample = 16; }, 0, 0},
        {"another option word", 1, [](Item& i) { i.properties[38] = 3; }, 4, 0},
        {"an option word of 0", 1, [](Item& i) { i.properties[38] = 0; }, 4, 1},
        {"another file format", 1, [](Item& i) { i.properties[50] = 16; }, 0, 0},
        {"another size", 1, [](Item& i) { i.video.biWidth = 352; }, 0, 0},
        {"a range with effects", 1, [](Item& i) { i.properties[9] = 1; }, 0, 0},
        {"PCM audio", 2, [](Item& i) { i.sound = {WAVE_FORMAT_PCM, 2, 44100, 176400, 4, 16, 0}; }, 0, 0},
        {"mp2 in the player's format", 2, [](Item& i) { i.sound = {WAVE_FORMAT_MPEG, 2, 44100, 24000, 1, 0, 0}; },
         0, 1},
        {"mp2 at another rate", 2, [](Item& i) { i.sound = {WAVE_FORMAT_MPEG, 2, 48000, 24000, 1, 0, 0}; }, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new player for each case, as the option word is given when opening.
        handle = Open(0, 0, true, c.option);
        Item item = VideoItem(10, 30);
        // A sound item has no picture format, so the header is cleared before the case fills in
        // its sound.
        if (c.kind == 2)
            item.video = BITMAPINFOHEADER{};
        c.change(item);
        host.items = {item};
        int playable = -1, type = 0;
        void* segment = nullptr;
        ASSERT_EQ(zpbCheckSegment(handle, 5, item.start, item.end, c.option, c.kind, &playable, &segment, &type), 1);
        EXPECT_EQ(playable, c.playable);
        EXPECT_EQ(segment != nullptr, c.playable == 1);
        if (segment) {
            EXPECT_EQ(type, c.kind == 1 ? ZPB_SEGMENT_VIDEO : ZPB_SEGMENT_AUDIO);
            // Freed here with the type the check returned, because the table mixes picture and
            // sound segments while the fixture's list is for pictures.
            zpbFreeFile(type, segment);
        }
        zpbClose(handle);
        // Cleared so that TearDown doesn't close the last player of the loop again.
        handle = nullptr;
    }
    // A failing render leaves no file behind and fails the check.
    handle = Open();
    // Frames 5 .. 33 need a head, so the module has to ask for a render, and that is made to fail.
    host.items = {VideoItem(5, 34)};
    host.renderFails = true;
    int playable = -1, result = -1;
    EXPECT_EQ(Check(&playable, &result), nullptr);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(zpbGetLastError(handle), ZPB_ERR_HOSTQUERY);
    for (const auto& entry : std::filesystem::directory_iterator(kn::TempFolder()))
        EXPECT_NE(entry.path().filename().string().rfind("~mzpb0", 0), 0u) << entry.path();
}

TEST_F(MpegPlayback, InitializeClearsOnlyItsOwnLeftOversInFoldersItLocks) {
    // SetUp has already initialized the module. It is shut down first, because the clearing and
    // the locking under test happen in zpbInitialize.
    zpbUninitialize();
    namespace fs = std::filesystem;
    const fs::path temp = kn::TempFolder();
    const fs::path other = fs::path(kntest::ScratchFolder("pref2"));
    const fs::path held = fs::path(kntest::ScratchFolder("pref3"));
    // Two more folders are named in the settings file, besides the temporary folder. All three get
    // a left-over file, but one is held by somebody else.
    std::ofstream(kn::WindowsFolder() + "/quarro32.ini")
        << "[PFM]\nPreviewPrefPath2=" << other.string() << "\nPreviewPrefPath3=" << held.string() << "\n";
    auto touch = [](const fs::path& p) { std::ofstream(p) << "x"; };
    for (const fs::path& f : {temp, other, held})
        touch(f / "~mzpb0001.mpg");
    // Letters are accepted in the four places of the number as well, so this file has to go. The
    // names after it miss the pattern at the end and have to stay.
    touch(other / "~mzpbABCD.mpg");
    touch(temp / "~mzpbReport.doc");
    touch(temp / "~mzpb0001.mpg.bak");
    // A folder and a link whose names do fit the pattern: the clearing may take plain files only,
    // and must not reach the target through the link.
    fs::create_directory(temp / "~mzpb0002.mpg");
    touch(other / "target.mpg");
    fs::create_symlink(other / "target.mpg", temp / "~mzpb0003.mpg");
    // Another instance holds the third folder.
    int fd = open((held / "~mzpb.lck").c_str(), O_RDWR | O_CREAT, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(flock(fd, LOCK_EX | LOCK_NB), 0);

    ASSERT_EQ(zpbInitialize(), 1);
    EXPECT_FALSE(fs::exists(temp / "~mzpb0001.mpg"));
    EXPECT_FALSE(fs::exists(other / "~mzpb0001.mpg"));
    EXPECT_FALSE(fs::exists(other / "~mzpbABCD.mpg"));
    EXPECT_TRUE(fs::exists(temp / "~mzpbReport.doc"));
    EXPECT_TRUE(fs::exists(temp / "~mzpb0001.mpg.bak"));
    EXPECT_TRUE(fs::is_directory(temp / "~mzpb0002.mpg"));
    EXPECT_TRUE(fs::is_symlink(temp / "~mzpb0003.mpg"));
    EXPECT_TRUE(fs::exists(other / "target.mpg"));
    EXPECT_TRUE(fs::exists(held / "~mzpb0001.mpg")) << "a folder another instance holds";
    // Our own lock keeps a second instance out of our folders.
    int mine = open((other / "~mzpb.lck").c_str(), O_RDWR);
    ASSERT_GE(mine, 0);
    EXPECT_NE(flock(mine, LOCK_EX | LOCK_NB), 0);
    close(mine);
    close(fd);
    // These two survive the clearing by design. They are removed by hand, because a later look
    // through this folder for names that begin with ~mzpb0 would come upon them.
    fs::remove(temp / "~mzpb0003.mpg");
    fs::remove(temp / "~mzpb0002.mpg");
}

TEST_F(MpegPlayback, HeadMiddleAndTailPlayAsTheSourceFramesOnTheClock) {
    Collectors collectors;
    handle = Open(0, 0, false);
    host.items = {VideoItem(5, 34)};
    int playable = 0;
    ZPBMPEGSEGMENT* s = Check(&playable);
    ASSERT_NE(s, nullptr);
    // The segment fills programme frames 0 .. 28: five of the head, twenty of the source and four
    // of the tail.
    ASSERT_EQ(zpbAddFile(handle, ZPB_SEGMENT_VIDEO, s, 0, 29), 1);
    ASSERT_EQ(zpbPrepare(handle, &Progress, nullptr), 1);
    ASSERT_EQ(collectors.made.size(), 1u);
    ASSERT_EQ(zpbPlay(handle, 0, 0), 1);
    ASSERT_TRUE(WaitUntil([&] { return !collectors.Shown(0).empty(); }));
    // The extra 10 ms put the clock inside frame 10 and not on its edge, with room for the few
    // milliseconds that passed while waiting for the first picture.
    driver.Advance(10 * kFrameMs + 10);
    EXPECT_EQ(zpbGetCurPos(handle), 10) << "the position follows the clock";
    // 29 frames less the 10 already passed leaves 19.
    ASSERT_TRUE(PlayToEnd(19));
    EXPECT_EQ(collectors.Shown(0), Range(5, 34)) << "each source frame once, across both seams";
    std::lock_guard<std::mutex> guard(host.lock);
    ASSERT_EQ(host.progress.size(), 1u);
    EXPECT_EQ(host.progress[0], (std::array<INT_PTR, 3>{1, 1, 1}));
    // One past the last frame, which is 28.
    EXPECT_EQ(zpbGetCurPos(handle), 29) << "the end once reached";
}

TEST_F(MpegPlayback, VideoWithLayerTwoSoundPlaysThroughTheSoundRenderer) {
    // 2 s of a tone as layer II at the player's 44.1 kHz stereo, and ffmpeg's
    // decoding of it.
    const std::string folder = kntest::ScratchFolder("mpeg-mp2");
    // The module plays the mp2 file; the raw file is ffmpeg's own decoding of it, against which
    // the output is compared byte by byte.
    const std::string mp2 = folder + "/tone.mp2", pcm = folder + "/tone.raw";
    ASSERT_EQ(kntest::RunTool({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
                               "sine=f=440:sample_rate=44100:duration=2", "-ac", "2", "-c:a", "mp2", "-b:a",
                               "192k", "-f", "mp2", mp2}),
              0);
    ASSERT_EQ(kntest::RunTool({"ffmpeg", "-v", "error", "-y", "-i", mp2, "-f", "s16le", "-c:a", "pcm_s16le", pcm}),
              0);
    std::ifstream in(pcm, std::ios::binary);
    std::vector<char> reference((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    kn::nullaudio::ResetAll();
    // Started before the graph is built, so that the record holds the sound from its first byte.
    kn::nullaudio::StartLog();

    Collectors collectors;
    handle = Open(0, 0, true);
    // File frames 10 .. 29 become programme frames 0 .. 19. The sound range below is counted in
    // picture frames too, so 0 to 20 is 0.8 s.
    ASSERT_EQ(zpbAddFile(handle, ZPB_FILE_VIDEO, source_->c_str(), 10, 30), 1);
    ASSERT_EQ(zpbAddFile(handle, ZPB_FILE_AUDIO, mp2.c_str(), 0, 20), 1);
    ASSERT_EQ(zpbPrepare(handle, &Progress, nullptr), 1);
    ASSERT_EQ(zpbPlay(handle, 0, 0), 1);
    ASSERT_TRUE(WaitUntil([&] { return !collectors.Shown(0).empty(); }));
    driver.Advance(10 * kFrameMs + 10);
    EXPECT_EQ(zpbGetCurPos(handle), 10) << "the sound's clock moves the picture";
    ASSERT_TRUE(PlayToEnd(10));
    EXPECT_EQ(collectors.Shown(0), Range(10, 30)) << "every frame once";
    {
        std::lock_guard<std::mutex> guard(host.lock);
        ASSERT_EQ(host.progress.size(), 1u);
        EXPECT_EQ(host.progress[0], (std::array<INT_PTR, 3>{1, 1, 1}));
    }
    auto log = kn::nullaudio::PlayLog();
    ASSERT_EQ(log.size(), 1u) << "one sound output";
    EXPECT_EQ(log[0].format.wFormatTag, WAVE_FORMAT_PCM);
    EXPECT_EQ(log[0].format.nChannels, 2);
    EXPECT_EQ(log[0].format.nSamplesPerSec, 44100u);
    EXPECT_EQ(log[0].format.wBitsPerSample, 16);
    // The sound of the programme's 20 frames (0.8 s), in whole layer II
    // frames of 1152 samples: ffmpeg's decoding from the first.
    const std::vector<BYTE>& played = log[0].data;
    // Sizes in bytes for 16 bit stereo, four bytes a sample: 176400 a second and 4608 for a layer
    // II frame. 0.8 s is 141120 bytes, so between 136512 and 150336 are accepted.
    const size_t second = 44100 * 4, frame = 1152 * 4;
    EXPECT_GE(played.size(), second * 8 / 10 - frame);
    EXPECT_LE(played.size(), second * 8 / 10 + 2 * frame);
    // Keeps the comparison below within the reference.
    ASSERT_LE(played.size(), reference.size());
    EXPECT_EQ(std::memcmp(played.data(), reference.data(), played.size()), 0);
}

TEST_F(MpegPlayback, TheVideoWindowShowsTheDueFrameInThePlayWindow) {
    // No collector is registered here, so the graph uses its normal renderer, and the picture is
    // read from a snapshot of the play window.
    handle = Open(0, 0, false);
    ASSERT_EQ(zpbAddFile(handle, ZPB_FILE_VIDEO, source_->c_str(), 0, 20), 1);
    ASSERT_EQ(zpbPrepare(handle, &Progress, nullptr), 1);
    ASSERT_EQ(zpbPlay(handle, 0, 0), 1);
    auto shown = [&] { return pbtest::FrameOfPicture(driver.Snapshot(window.hwnd())); };
    ASSERT_TRUE(WaitUntil([&] { return shown() == 0; }));
    driver.Advance(12 * kFrameMs);
    ASSERT_TRUE(WaitUntil([&] { return shown() >= 12; }));
    // The wait accepts a later frame so that it can end, and this line then insists on the exact
    // one. The clock steps made while waiting are small against the 40 ms of a frame.
    EXPECT_EQ(shown(), 12);
    driver.SaveSnapshot(window.hwnd(), kntest::ScratchFolder("shots") + "/mpeg-frame12.png");
    ASSERT_TRUE(PlayToEnd(8));
}

TEST_F(MpegPlayback, ALaterStartWithRepeatPlaysOnInTheSecondGraphFromTheBeginning) {
    Collectors collectors;
    handle = Open(15, 1, false);
    // Frames 10 .. 39 are three whole GOPs, so nothing is rendered and programme frame n is file
    // frame n + 10.
    host.items = {VideoItem(10, 40)};
    int playable = 0;
    ZPBMPEGSEGMENT* s = Check(&playable);
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(zpbAddFile(handle, ZPB_SEGMENT_VIDEO, s, 0, 30), 1);
    ASSERT_EQ(zpbPrepare(handle, &Progress, nullptr), 1);
    // Both graphs exist after zpbPrepare, before anything plays: one for the rest from frame 15,
    // the other for the whole programme.
    ASSERT_EQ(collectors.made.size(), 2u) << "two graphs";
    ASSERT_EQ(zpbPlay(handle, 0, 1), 1);
    // The first graph: programme frames 15 .. 29 (file frames 25 .. 39), from
    // the GOP of frame 15 with the frames before it as preroll; then the whole
    // programme.
    ASSERT_NO_FATAL_FAILURE(PlaysOnInTheSecondGraph(driver, handle, collectors, 15, Range(25, 40), Range(10, 40)));
    std::lock_guard<std::mutex> guard(host.lock);
    EXPECT_TRUE(host.progress.empty()) << "a stopped playback reports no end";
}

TEST_F(MpegPlayback, StopRightAfterOpeningReturnsAtOnceAndEndsThePlayThread) {
    Collectors collectors;
    handle = Open(0, 1, false);
    ASSERT_EQ(zpbAddFile(handle, ZPB_FILE_VIDEO, source_->c_str(), 0, 20), 1);
    ASSERT_EQ(zpbPrepare(handle, &Progress, nullptr), 1);
    ASSERT_EQ(zpbPlay(handle, 0, 1), 1);
    auto before = std::chrono::steady_clock::now();
    // Called without waiting for a first picture, so the stop can meet the play thread while it is
    // still starting.
    EXPECT_EQ(zpbStop(handle), 1);
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(500));
    // Nothing plays on once stopped.
    size_t shown = collectors.Shown(0).size();
    // 2000 ms are 50 frames, more than the whole programme of 20. The real pause after it gives a
    // thread that was still alive the time to show something.
    driver.Advance(2000);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(collectors.Shown(0).size(), shown);
    EXPECT_EQ(zpbUnprepare(handle), 1);
}

TEST_F(MpegPlayback, NullHandlesAndASecondOpen) {
    // Without a player the calls return 0, and the reason is read with a null handle as well. It
    // is asked after each call, so that no error from an earlier one is taken for it.
    EXPECT_EQ(zpbStop(nullptr), 0);
    EXPECT_EQ(zpbGetLastError(nullptr), ZPB_ERR_NOPLAYER);
    EXPECT_EQ(zpbClose(nullptr), 0);
    EXPECT_EQ(zpbGetLastError(nullptr), ZPB_ERR_NOPLAYER);
    int playable = 0, type = 0;
    void* segment = nullptr;
    EXPECT_EQ(zpbCheckSegment(nullptr, 0, 0, 0, 0, 1, &playable, &segment, &type), 0);
    EXPECT_EQ(zpbGetLastError(nullptr), ZPB_ERR_NOPLAYER);

    // A second open releases the first player with what it held.
    Collectors collectors;
    // Kept out of the fixture's handle on purpose: the second open releases this player, and
    // TearDown must not close it again.
    void* first = Open(0, 0, false);
    ASSERT_EQ(zpbAddFile(first, ZPB_FILE_VIDEO, source_->c_str(), 0, 20), 1);
    ASSERT_EQ(zpbPrepare(first, &Progress, nullptr), 1);
    ASSERT_EQ(zpbPlay(first, 0, 0), 1);
    handle = Open(0, 0, false);
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(zpbAddFile(first, ZPB_FILE_VIDEO, source_->c_str(), 0, 20), 0) << "the first player is gone";
    EXPECT_EQ(zpbGetLastError(nullptr), ZPB_ERR_NOPLAYER);
    ASSERT_EQ(zpbAddFile(handle, ZPB_FILE_VIDEO, source_->c_str(), 20, 40), 1);
    ASSERT_EQ(zpbPrepare(handle, &Progress, nullptr), 1);
    ASSERT_EQ(zpbPlay(handle, 0, 0), 1);
    // The collectors count graphs over both players, so index 1 is the graph of the second one.
    ASSERT_TRUE(WaitUntil([&] { return collectors.made.size() == 2 && !collectors.Shown(1).empty(); }));
    ASSERT_TRUE(PlayToEnd(20));
    EXPECT_EQ(collectors.Shown(collectors.made.size() - 1), Range(20, 40));
}

TEST_F(MpegPlayback, DamagedFilesAndRangesPastTheEndAreRefusedAndThePlayerStaysUsable) {
    const std::string folder = kntest::ScratchFolder("mpeg-damaged");
    std::ifstream in(*source_, std::ios::binary);
    const std::vector<char> whole((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<char> noise(64 * 1024);
    // A fixed seed gives the same noise in each run, so a failure can be repeated. The top byte is
    // taken because the low bits of such a generator follow short patterns.
    uint32_t seed = 12345;
    for (char& c : noise) {
        seed = seed * 1664525u + 1013904223u;
        c = static_cast<char>(seed >> 24);
    }
    // A sequence header and then noise; the first third of the file; the
    // whole file with 4000 bytes of noise a third of the way in (its scan
    // finds fewer frames than the whole file's).
    std::vector<char> headed(12 + noise.size());
    std::copy(whole.begin(), whole.begin() + 12, headed.begin());
    std::copy(noise.begin(), noise.end(), headed.begin() + 12);
    const std::vector<char> third(whole.begin(), whole.begin() + static_cast<long>(whole.size() / 3));
    std::vector<char> holed = whole;
    std::copy(noise.begin(), noise.begin() + 4000, holed.begin() + static_cast<long>(holed.size() / 3));

    // The out point is exclusive, so 60 to 72 is allowed in a file of 72 frames and 60 to 90 is
    // not. The same damaged file appears twice where the range decides: the first third is refused
    // for 60 frames but plays for 10.
    struct Case {
        const char* name;
        const std::vector<char>* bytes; // null: no file
        int in, out;
        int playsFrom; // -1: refused
    } cases[] = {
        {"missing", nullptr, 0, 20, -1},     {"empty", &kNoBytes, 0, 20, -1},   {"noise", &noise, 0, 20, -1},
        {"headed", &headed, 0, 20, -1},      {"third", &third, 0, 60, -1},      {"past", &whole, 60, 90, -1},
        {"before", &whole, -5, 10, -1},      {"to-the-end", &whole, 60, 72, 60}, {"third-start", &third, 0, 10, 0},
        {"holed-past", &holed, 0, kFrames, -1}, {"holed", &holed, 0, 50, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = folder + "/" + c.name + ".m1v";
        // A file from an earlier run would spoil the case that needs it to be missing.
        std::remove(path.c_str());
        if (c.bytes) {
            std::ofstream out(path, std::ios::binary);
            out.write(c.bytes->data(), static_cast<std::streamsize>(c.bytes->size()));
        }
        {
            std::lock_guard<std::mutex> guard(host.lock);
            // PlayToEnd takes any report for the end of the current playback, so those of the case
            // before have to go.
            host.progress.clear();
        }
        // New for each case, so that graph 0 is the graph of this player.
        Collectors collectors;
        handle = Open(0, 0, false);
        if (c.playsFrom < 0) {
            // The file is refused when it is added and not later, when the graphs are prepared or
            // played.
            EXPECT_EQ(zpbAddFile(handle, ZPB_FILE_VIDEO, path.c_str(), c.in, c.out), 0);
            EXPECT_EQ(zpbGetLastError(handle), ZPB_ERR_GRAPH);
            // What the failed call added is gone: a good file plays alone.
            ASSERT_EQ(zpbAddFile(handle, ZPB_FILE_VIDEO, source_->c_str(), 0, 20), 1);
            ASSERT_EQ(zpbPrepare(handle, &Progress, nullptr), 1);
            ASSERT_EQ(zpbPlay(handle, 0, 0), 1);
            ASSERT_TRUE(PlayToEnd(20));
            EXPECT_EQ(collectors.Shown(0), Range(0, 20));
        } else {
            ASSERT_EQ(zpbAddFile(handle, ZPB_FILE_VIDEO, path.c_str(), c.in, c.out), 1);
            ASSERT_EQ(zpbPrepare(handle, &Progress, nullptr), 1);
            ASSERT_EQ(zpbPlay(handle, 0, 0), 1);
            ASSERT_TRUE(PlayToEnd(c.out - c.in)) << "the end is reported";
            std::vector<int> shown = collectors.Shown(0);
            if (c.bytes != &holed) {
                EXPECT_EQ(shown, Range(c.playsFrom, c.out));
            } else {
                // Pictures lost to the damage are passed over or shown as
                // they decode (unreadable here); the others come once each,
                // in order.
                shown.erase(std::remove(shown.begin(), shown.end(), -1), shown.end());
                ASSERT_FALSE(shown.empty());
                EXPECT_EQ(shown.front(), c.playsFrom);
                // Looks for a neighbour that is not larger than the one before it. 3, 5, 6 passes
                // although 4 is missing; 3, 4, 4 and 5, 4 are found and fail.
                EXPECT_TRUE(std::adjacent_find(shown.begin(), shown.end(), std::greater_equal<int>()) ==
                            shown.end())
                    << testing::PrintToString(shown);
            }
        }
        zpbStop(handle);
        zpbUnprepare(handle);
        zpbClose(handle);
        handle = nullptr;
    }
}

// ---- through the sample host ------------------------------------------------------

// The sample host's project answers the module's questions, and its render
// engine makes the head and tail files into MPEG-1 through the video file
// library.
class MpegThroughSampleHost : public ::testing::Test {
protected:
    static constexpr int kTicks = kvsample::kTicksPerSecond / kFps; // one frame

    void SetUp() override {
        if (!dstest::HaveFfmpeg())
            GTEST_SKIP() << "ffmpeg is not installed";
        {
            std::lock_guard<std::mutex> guard(endLock);
            // Static, so reports of the test before would still be in it and be taken for the end
            // of this playback.
            ends.clear();
        }
        source = kntest::ScratchFolder("sample-mpeg") + "/source.m1v";
        ASSERT_TRUE(MakeVideo(source, 0, kFrames));
        ASSERT_EQ(zpbInitialize(), 1);
        // The sample host brings its own callbacks for questions and renders, in place of HostProc
        // and RenderProc.
        ZPBMISCDATA misc = side.Misc();
        ASSERT_EQ(zpbSetMiscData(1, &misc), 1);
        video.biSize = sizeof video;
        video.biWidth = kW;
        video.biHeight = kH;
        video.biBitCount = 24;
        audio = {WAVE_FORMAT_MPEG, 2, 44100, 24000, 1, 16, 0};
    }
    void TearDown() override {
        if (handle) {
            zpbStop(handle);
            zpbUnprepare(handle);
            zpbClose(handle);
        }
        // Each segment is freed with the type it was given, since this fixture also checks sound
        // items.
        for (auto& [type, s] : segments)
            zpbFreeFile(type, s);
        zpbUninitialize();
    }
    void* Open(int rate = kRate, DWORD option = 0, int start = 0, int repeat = 0) {
        ZPBOPEN open{};
        open.dwSize = sizeof open;
        open.hWnd = window.hwnd();
        open.pVideo = &video;
        open.pAudio = &audio;
        open.dwRate = static_cast<DWORD>(rate);
        open.dwOption = option;
        open.nStartFrame = start;
        open.nRepeat = repeat;
        void* h = nullptr;
        EXPECT_EQ(zpbOpenEx(&h, &open), 1);
        return h;
    }
    // A video item at timeline frame 10 showing source frames first .. end - 1.
    int AddItem(const std::string& file, int first, int end) {
        kvsample::VideoItem v;
        v.track = 1;
        v.start = 10 * kTicks;
        v.end = v.start + (end - first) * kTicks;
        v.file = file;
        v.in = first;
        return host.AddVideo(v);
    }
    // The segment check of an item; 1 playable, 0 rendered, -1 failed.
    int Check(int item, int kind = 1, ZPBMPEGSEGMENT** out = nullptr) {
        // The range comes from the item as the host has it now, so a change made through
        // ChangeVideo is taken into account.
        int start = kind == 1 ? host.Video(item)->start : host.Audio(item)->start;
        int end = kind == 1 ? host.Video(item)->end : host.Audio(item)->end;
        int playable = -1, type = 0;
        void* segment = nullptr;
        // The option word passed here is 0. A test that needs another gives it to Open, and on a
        // failure the caller's out pointer is left as it was.
        if (zpbCheckSegment(handle, 3, start, end, 0, kind, &playable, &segment, &type) != 1)
            return -1;
        if (segment)
            segments.emplace_back(type, segment);
        if (out)
            *out = static_cast<ZPBMPEGSEGMENT*>(segment);
        return playable;
    }
    // Frames 5 .. 33 of the source at timeline frame 10: a rendered head of
    // 5 .. 9, the source's GOPs 10 .. 29 and a rendered tail of 30 .. 33.
    ZPBMPEGSEGMENT* PartialSegment() {
        ZPBMPEGSEGMENT* s = nullptr;
        EXPECT_EQ(Check(AddItem(source, 5, 34), 1, &s), 1) << side.LastRenderError();
        EXPECT_EQ(side.RendersDone(), 2) << side.LastRenderError();
        return s;
    }
    static int CALLBACK Ended(void* player, int code, INT_PTR value) {
        std::lock_guard<std::mutex> guard(endLock);
        ends.push_back({reinterpret_cast<INT_PTR>(player), code, value});
        return 0;
    }
    // Gives out a copy made under the lock, so that the caller can look at it while the playing
    // thread adds to the list.
    static std::vector<std::array<INT_PTR, 3>> Ends() {
        std::lock_guard<std::mutex> guard(endLock);
        return ends;
    }

    // Moves the clock on a frame at a time until the end is reported, once.
    void PlaysToItsEnd() {
        // At most 400 frames, or 16 seconds on the virtual clock. It goes in single frames and not
        // in one jump, and the short pause lets the playing thread keep up.
        for (int i = 0; i < 400 && Ends().empty(); ++i) {
            driver.Advance(kFrameMs);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        ASSERT_EQ(Ends().size(), 1u);
        EXPECT_EQ(Ends()[0], (std::array<INT_PTR, 3>{1, 1, 1}));
    }

    kn::TestDriver driver;
    dstest::ComScope com;
    pbtest::PlayWindow window{kW, kH};
    kvsample::SampleHost host{kW, kH, kRate};
    // Built from the host above it, so the two must stay in this order.
    kvsample::SamplePlayback side{host};
    std::string source;
    BITMAPINFOHEADER video{};
    WAVEFORMATEX audio{};
    void* handle = nullptr;
    std::vector<std::pair<int, void*>> segments;
    static std::mutex endLock;
    static std::vector<std::array<INT_PTR, 3>> ends;
};
std::mutex MpegThroughSampleHost::endLock;
std::vector<std::array<INT_PTR, 3>> MpegThroughSampleHost::ends;

TEST_F(MpegThroughSampleHost, WholeGopsPlayFromTheSourceAndPartialOnesAreRenderedByTheHost) {
    handle = Open();
    ZPBMPEGSEGMENT* s = nullptr;
    int aligned = AddItem(source, 10, 30);
    ASSERT_EQ(Check(aligned, 1, &s), 1);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->szSource, source);
    EXPECT_EQ(s->nFirst, 10);
    EXPECT_EQ(s->nEnd, 30);
    EXPECT_EQ(s->szHead[0], '\0');
    EXPECT_EQ(s->szTail[0], '\0');
    EXPECT_EQ(side.Renders(), 0) << "no segment file";
    // The next item goes to the same place; with both there, one would lie over the other.
    host.Remove(aligned);

    // Frames 5 .. 33: a head of 5 .. 9 and a tail of 30 .. 33, rendered by
    // the host's engine into MPEG-1 files.
    int partial = AddItem(source, 5, 34);
    ASSERT_EQ(Check(partial, 1, &s), 1) << side.LastRenderError();
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(side.Renders(), 2);
    EXPECT_EQ(side.RendersDone(), 2) << side.LastRenderError();
    EXPECT_EQ(s->nFirst, 10);
    EXPECT_EQ(s->nEnd, 30);
    EXPECT_EQ(s->nHeadFrames, 5);
    EXPECT_EQ(s->nTailFrames, 4);
    for (const char* file : {s->szHead, s->szTail}) {
        VIOFILEINFO info{};
        // The rendered files are opened with the video file library to see that they are MPEG and
        // have the expected length.
        info.dwSize = sizeof info;
        std::snprintf(info.szFileName, sizeof info.szFileName, "%s", file);
        ASSERT_GT(zVideoGetFileInfo(&info), 0) << file;
        EXPECT_EQ(info.dwFileKind, static_cast<DWORD>(VIO_ID_MPEG));
        // Compares addresses and not text: the loop runs over the two name arrays of the segment,
        // so this picks out the head with its 5 frames.
        EXPECT_EQ(info.dwFrames, static_cast<DWORD>(file == s->szHead ? 5 : 4));
        EXPECT_EQ(info.wWidth, kW);
        zVideoFreeFileInfo(&info);
    }
    // The host's settings are as they were.
    EXPECT_EQ(side.SaveSettings().wHasAudio, 1);
    EXPECT_EQ(side.SaveSettings().dwStreams, 3u);

    // The programme shows each source frame once, across both seams.
    Collectors collectors;
    ASSERT_EQ(zpbAddFile(handle, ZPB_SEGMENT_VIDEO, s, 0, 29), 1);
    ASSERT_EQ(zpbPrepare(handle, &Ended, nullptr), 1);
    ASSERT_EQ(zpbPlay(handle, 0, 0), 1);
    ASSERT_NO_FATAL_FAILURE(PlaysToItsEnd());
    EXPECT_EQ(collectors.Shown(0), Range(5, 34));
}

TEST_F(MpegThroughSampleHost, ALaterStartWithRepeatPlaysOnInTheSecondGraphAcrossTheSeams) {
    handle = Open(kRate, 0, 15, 1);
    ZPBMPEGSEGMENT* s = PartialSegment();
    ASSERT_NE(s, nullptr);
    Collectors collectors;
    ASSERT_EQ(zpbAddFile(handle, ZPB_SEGMENT_VIDEO, s, 0, 29), 1);
    ASSERT_EQ(zpbPrepare(handle, &Ended, nullptr), 1);
    ASSERT_EQ(collectors.made.size(), 2u) << "two graphs";
    ASSERT_EQ(zpbPlay(handle, 0, 1), 1);
    // The first graph: programme frames 15 .. 28, the source's 20 .. 29 and
    // the host's tail; then the whole programme, head included.
    ASSERT_NO_FATAL_FAILURE(PlaysOnInTheSecondGraph(driver, handle, collectors, 15, Range(20, 34), Range(5, 34)));
    EXPECT_TRUE(Ends().empty()) << "a stopped playback reports no end";
}

TEST_F(MpegThroughSampleHost, StopRightAfterOpeningReturnsAtOnceAndNothingPlaysOn) {
    handle = Open(kRate, 0, 0, 1);
    ZPBMPEGSEGMENT* s = PartialSegment();
    ASSERT_NE(s, nullptr);
    Collectors collectors;
    ASSERT_EQ(zpbAddFile(handle, ZPB_SEGMENT_VIDEO, s, 0, 29), 1);
    ASSERT_EQ(zpbPrepare(handle, &Ended, nullptr), 1);
    ASSERT_EQ(zpbPlay(handle, 0, 1), 1);
    auto before = std::chrono::steady_clock::now();
    EXPECT_EQ(zpbStop(handle), 1);
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(500));
    // Both graphs are counted together, because with repeat either of them could go on.
    size_t shown = collectors.Shown(0).size() + collectors.Shown(1).size();
    driver.Advance(2000);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(collectors.Shown(0).size() + collectors.Shown(1).size(), shown);
    EXPECT_TRUE(Ends().empty());
    EXPECT_EQ(zpbUnprepare(handle), 1);
}

TEST_F(MpegThroughSampleHost, ASecondOpenReleasesThePlayingOneAndItsSegmentPlaysInTheNew) {
    handle = Open();
    ZPBMPEGSEGMENT* s = PartialSegment();
    ASSERT_NE(s, nullptr);
    Collectors collectors;
    // Remembered because handle is about to be replaced; from then on TearDown looks after the new
    // player alone.
    void* first = handle;
    ASSERT_EQ(zpbAddFile(first, ZPB_SEGMENT_VIDEO, s, 0, 29), 1);
    ASSERT_EQ(zpbPrepare(first, &Ended, nullptr), 1);
    ASSERT_EQ(zpbPlay(first, 0, 0), 1);
    // Makes sure the first player is really showing pictures when the second open takes its place.
    ASSERT_TRUE(WaitOnClock(driver, [&] { return !collectors.Shown(0).empty(); }));
    handle = Open();
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(zpbAddFile(first, ZPB_SEGMENT_VIDEO, s, 0, 29), 0) << "the first player is gone";
    EXPECT_EQ(zpbGetLastError(nullptr), ZPB_ERR_NOPLAYER);
    EXPECT_TRUE(Ends().empty()) << "the released player reports no end";
    // The segment and its head and tail files outlive the player that
    // checked them.
    ASSERT_TRUE(std::filesystem::exists(s->szHead));
    ASSERT_TRUE(std::filesystem::exists(s->szTail));
    ASSERT_EQ(zpbAddFile(handle, ZPB_SEGMENT_VIDEO, s, 0, 29), 1);
    ASSERT_EQ(zpbPrepare(handle, &Ended, nullptr), 1);
    // One graph for each player, since neither repeats; index 1 is therefore the new player's.
    ASSERT_EQ(collectors.made.size(), 2u);
    ASSERT_EQ(zpbPlay(handle, 0, 0), 1);
    ASSERT_NO_FATAL_FAILURE(PlaysToItsEnd());
    EXPECT_EQ(collectors.Shown(1), Range(5, 34));
}

TEST_F(MpegThroughSampleHost, WhatCannotPlayFromItsFileIsRendered) {
    const std::string folder = kntest::ScratchFolder("sample-mpeg");
    const std::string ntsc = folder + "/ntsc.m1v", wave = folder + "/tone.wav", mp2 = folder + "/tone.mp2";
    std::vector<BYTE> raw = pbtest::NumberedRawVideo(30, kW, kH);
    ASSERT_TRUE(pbtest::Ffmpeg(raw, kW, kH, 30, {}, kMpegArgs, folder + "/thirty.m1v"));
    std::vector<std::string> ntscArgs = kMpegArgs;
    // Put in front of the codec options, this makes the same pictures a file of 30000 / 1001
    // frames a second. As a rate that is 29970, which is 30 away from the programme's 30000.
    ntscArgs.insert(ntscArgs.begin(), {"-r", "30000/1001"});
    ASSERT_TRUE(pbtest::Ffmpeg(raw, kW, kH, 30, {}, ntscArgs, ntsc));
    ASSERT_TRUE(pbtest::SoxTone(wave, 44100, 2, 16, 2));
    ASSERT_EQ(kntest::RunTool({"ffmpeg", "-v", "error", "-y", "-i", wave, "-c:a", "mp2", "-f", "mp2", mp2}), 0);

    // At 30 frames a second: a 30000/1001 file is 29970, more than 5 off.
    handle = Open(30000);
    int thirty = AddItem(folder + "/thirty.m1v", 0, 24);
    EXPECT_EQ(Check(thirty), 1) << "30 frames a second plays";
    host.Remove(thirty);
    EXPECT_EQ(Check(AddItem(ntsc, 0, 24)), 0) << "29970 against 30000";
    zpbClose(handle);
    handle = Open();
    for (int item : host.VideoItems())
        host.Remove(item);

    // An item with an effect, or with another item over it.
    int plain = AddItem(source, 10, 30);
    // A copy is changed and handed back through ChangeVideo. The check is repeated with the
    // correction taken off again, which shows that nothing else kept the item from playing.
    kvsample::VideoItem corrected = *host.Video(plain);
    corrected.correct = true;
    ASSERT_TRUE(host.ChangeVideo(plain, corrected));
    EXPECT_EQ(Check(plain), 0) << "a colour correction";
    corrected.correct = false;
    ASSERT_TRUE(host.ChangeVideo(plain, corrected));
    EXPECT_EQ(Check(plain), 1);
    // The same item on another track, over the same stretch of time. Nothing in the checked item
    // has changed; what lies over it is enough to have the range rendered.
    kvsample::VideoItem overlay = corrected;
    overlay.track = 4;
    int over = host.AddVideo(overlay);
    EXPECT_EQ(Check(plain), 0) << "an overlay over it";
    host.Remove(over);

    // The option word against the item's field order: played when they
    // agree or either is 0.
    struct FieldCase {
        int fieldOrder;
        DWORD option;
        int playable;
    } fields[] = {{1, 2, 0}, {1, 1, 1}, {2, 0, 1}, {0, 2, 1}};
    for (const FieldCase& c : fields) {
        SCOPED_TRACE(testing::Message() << "field order " << c.fieldOrder << ", option " << c.option);
        // The option word belongs to the open call, so each case needs a new player and the one
        // before is closed first.
        zpbClose(handle);
        handle = Open(kRate, c.option);
        corrected.fieldOrder = c.fieldOrder;
        ASSERT_TRUE(host.ChangeVideo(plain, corrected));
        EXPECT_EQ(Check(plain), c.playable);
    }

    // Sound: layer II in the player's format plays, PCM is rendered.
    for (int item : host.VideoItems())
        host.Remove(item);
    kvsample::AudioItem a;
    a.start = 0;
    // 25 frames at 25 a second, so one second of sound.
    a.end = 25 * kTicks;
    a.file = mp2;
    int layer2 = host.AddAudio(a);
    EXPECT_EQ(Check(layer2, 2), 1) << "mp2 at 44.1 kHz stereo";
    host.Remove(layer2);
    a.file = wave;
    // The sample rate and channels are the same as before; the coding of the file alone decides
    // that it can't play directly.
    EXPECT_EQ(Check(host.AddAudio(a), 2), 0) << "PCM";
}

} // namespace
