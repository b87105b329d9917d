// Reuse of rendered material over real saves of the sample host: files
// registered per segment and offered again, frames read from earlier files
// and from the render cache instead of being rendered, and the packed form
// of the registrations.

#include <sys/time.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "media/render/renderhost/RenderEngine.h"
#include "media/render/samplehost/SampleHost.h"
#include "media/render/samplehost/tests/Reference.h"
#include "platform/suite/zkmgr/ZkMgr.h"
#include "platform/suite/zlppmgr/ZlPPMgr.h"
#include "tests/TestSupport.h"

using namespace kvsample;

namespace {

// Saves a small project through the sample host and checks when its rendered material is used
// again. SetUp places two segments of 10 frames each. Save writes a file and registers it per
// segment, Offer asks the engine which file frame could serve a timeline frame, and CachedRequest
// opens requests that store to or read from the render cache. Offer relies on the settings of the
// last save, so a Save has to come first. Registrations live in the engine, not in the fixture,
// which is why several tests call zrClearReuseFileCache before making their own.
constexpr int W = 32, H = 24, kRate = 25000;

// Both clips get the host's size and rate, so a frame that one of them makes alone needs no
// resampling.
std::string MakeClip(const std::string& name, const std::string& source, int frames) {
    std::string path = kntest::ScratchFolder(name) + "/" + name + ".avi";
    std::string graph = source + "=size=" + std::to_string(W) + "x" + std::to_string(H) + ":rate=25";
    EXPECT_EQ(kntest::RunTool({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", graph, "-frames:v",
                               std::to_string(frames), "-c:v", "rawvideo", "-pix_fmt", "bgr24", path}),
              0);
    return path;
}

// A file that can't be opened gives an empty vector and no error, so callers that compare two
// results should check a size as well.
std::vector<BYTE> ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<BYTE>(std::istreambuf_iterator<char>(in), {});
}

// Holds a running host with clip A at frames 0-9 and clip B at frames 10-19, both on track 1. The
// tests change or remove these items through the handles first and second.
class ReuseTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!kntest::HaveTool("ffmpeg"))
            GTEST_SKIP() << "ffmpeg is missing";
        host = std::make_unique<SampleHost>(W, H, kRate);
        ASSERT_TRUE(host->StartEngine());
        clipA = MakeClip("a", "testsrc2", 30);
        clipB = MakeClip("b", "mandelbrot", 30);
        // Two segments: clip A for frames 0-9, then clip B for frames 10-19.
        VideoItem a;
        a.track = 1;
        a.end = host->FrameTime(10);
        a.file = clipA;
        first = host->AddVideo(a);
        VideoItem b;
        b.track = 1;
        b.start = host->FrameTime(10);
        b.end = host->FrameTime(20);
        b.file = clipB;
        second = host->AddVideo(b);
    }
    // TearDown also runs after a skipped SetUp, when host is still null; reset accepts that.
    void TearDown() override { host.reset(); }
    // from and to are timeline ticks, not frames, and the default to of -1 saves up to the
    // project's end. Audio is left out, so only video segments get registered. A failure is
    // recorded here with its reason, and callers put ASSERT around the call to stop.
    bool Save(const std::string& name, DWORD reuse = 0, int from = 0, int to = -1) {
        SaveOptions o;
        o.path = kntest::ScratchFolder("out") + "/" + name;
        o.audio = false;
        o.reuse = reuse;
        o.from = from;
        o.to = to;
        std::string error;
        bool ok = host->Save(o, &error);
        EXPECT_TRUE(ok) << error;
        return ok;
    }
    // Must name the same folder that Save gets from ScratchFolder. That folder has to keep its
    // earlier files between saves, since a later save copies from them.
    std::string Out(const std::string& name) { return kntest::RootFolder() + "/out/" + name; }
    // The call returns 1 even when nothing can be offered; callers read that from nFirst being -1.
    // Otherwise nFirst is the frame within the file and nEnd the file frame just past the segment.
    DIRECT_TRANSFER_INFO Offer(int frame) {
        DIRECT_TRANSFER_INFO info{};
        EXPECT_EQ(zrGetReuseFile(host->FrameTime(frame), host->LastSave(), 1, &info, DSSEL_ALL), 1);
        return info;
    }
    // A timeline request with reuse bits over a cache type of its own.
    void* CachedRequest(DWORD reuse, int type) {
        DSGV r = kvref::TimelineRequest(*host, 0, reuse);
        void* h = nullptr;
        EXPECT_EQ(zrGetVideoBegin(&h, &r), 1);
        // The type keeps one test's frames apart in the host's cache and lets them be removed by
        // that number later.
        DSCACHEDESC c{sizeof c, host->Cache(), type};
        zrGetVideoSetMiscData(h, DSMISC_CACHE, &c);
        return h;
    }
    std::unique_ptr<SampleHost> host;
    std::string clipA, clipB;
    int first = 0, second = 0;
};

TEST_F(ReuseTest, ASavedFileIsOfferedPerSegmentUntilItIsTouched) {
    ASSERT_TRUE(Save("a.avi"));
    struct {
        int frame, first, end;
    } cases[] = {{0, 0, 10}, {4, 4, 10}, {10, 10, 20}, {19, 19, 20}};
    // The save starts at frame 0, so file frames equal timeline frames. The end is the segment's,
    // not the file's: frame 4 gets 10, although the file goes on to 20.
    for (auto& c : cases) {
        DIRECT_TRANSFER_INFO info = Offer(c.frame);
        EXPECT_EQ(info.nFirst, c.first) << c.frame;
        EXPECT_EQ(info.nEnd, c.end) << c.frame;
        EXPECT_EQ(std::string(info.szFile), Out("a.avi"));
        EXPECT_EQ(info.nIdentical, 1);
    }
    DIRECT_TRANSFER_INFO none = Offer(25);
    EXPECT_EQ(none.nFirst, -1) << "after the project's end";
    EXPECT_EQ(zrGetReuseSeg(nullptr, 0, &none, nullptr), 0);

    // Only the file's times change, not its contents, so the refusal comes from the last-write
    // time alone.
    struct timeval later[2] = {{2000000000, 0}, {2000000000, 0}};
    ASSERT_EQ(utimes(Out("a.avi").c_str(), later), 0);
    EXPECT_EQ(Offer(4).nFirst, -1) << "a touched file is never offered";
}

TEST_F(ReuseTest, ARangeSavedFromInsideASegmentStartsItsCopyThere) {
    // Frames 5 to 19: S = 5 frames into the first segment, F = 0.
    ASSERT_TRUE(Save("part.avi", 0, host->FrameTime(5)));
    EXPECT_EQ(Offer(2).nFirst, -1) << "before S nothing is copied";
    // The file frame is F plus the distance into the segment minus S: for frame 7 that is 0 + 7 -
    // 5 = 2, and the segment's end at 10 becomes 5.
    DIRECT_TRANSFER_INFO in = Offer(7);
    EXPECT_EQ(in.nFirst, 2);
    EXPECT_EQ(in.nEnd, 5);
    // Frame 12 lies 2 frames into the second segment, which was saved from its beginning: 5 + 2 -
    // 0 = 7, ending at 5 + 10 = 15.
    DIRECT_TRANSFER_INFO next = Offer(12);
    EXPECT_EQ(next.nFirst, 7) << "F: the second segment starts 5 frames into the file";
    EXPECT_EQ(next.nEnd, 15);
}

TEST_F(ReuseTest, ALaterSaveCopiesUnchangedSegmentsAndRendersOnlyTheChangedOne) {
    ASSERT_TRUE(Save("a.avi"));
    std::vector<BYTE> a = ReadAll(Out("a.avi"));
    VideoItem changed = *host->Video(second);
    changed.file = clipA;
    // Ten frames from 15 on stay within the clip's 30, so the new segment reads 10 real frames.
    changed.in = 15;
    host->ChangeVideo(second, changed);
    // The counters still hold the reads of the first save, so they are cleared before the one
    // being measured.
    host->ResetCounters();
    ASSERT_TRUE(Save("b.avi", DSREUSE_FILES));
    EXPECT_EQ(host->FramesRead(first), 0) << "the unchanged segment comes from a.avi";
    EXPECT_EQ(host->FramesRead(second), 10);
    // The copied frames are a.avi's, as the ffmpeg tool decodes both.
    auto frames = [&](const std::string& name) {
        // Ten frames are exactly the copied first segment; an eleventh would belong to the segment
        // that was rendered anew.
        EXPECT_EQ(kntest::RunTool({"ffmpeg", "-v", "error", "-y", "-i", Out(name), "-frames:v", "10", "-f",
                                   "rawvideo", "-pix_fmt", "bgr24", Out(name) + ".raw"}),
                  0);
        return ReadAll(Out(name) + ".raw");
    };
    std::vector<BYTE> copied = frames("b.avi");
    // 10 * 32 * 24 * 3 = 23040 bytes. The size check keeps two empty outputs from passing as
    // equal.
    EXPECT_EQ(copied.size(), size_t(10 * W * H * 3));
    EXPECT_EQ(copied, frames("a.avi"));

    // A touched earlier file is rendered whole.
    struct timeval later[2] = {{2000000000, 0}, {2000000000, 0}};
    // a.avi is left untouched, yet all 20 frames are expected to be read: once b.avi is refused,
    // the save does not fall back on the older file.
    ASSERT_EQ(utimes(Out("b.avi").c_str(), later), 0);
    host->ResetCounters();
    ASSERT_TRUE(Save("c.avi", DSREUSE_FILES));
    EXPECT_EQ(host->FramesRead(), 20);
}

TEST_F(ReuseTest, FramesStoredInTheRenderCacheAreReadWithoutRendering) {
    auto request = [&](DWORD reuse) { return CachedRequest(reuse, 5); };
    // Two overlapping items so that no item alone makes the frame.
    VideoItem over;
    over.track = 4;
    over.end = host->FrameTime(20);
    over.file = clipB;
    MotionKey k;
    k.width = 8;
    k.height = 8;
    over.motion = {k};
    host->AddVideo(over);
    void* store = request(DSREUSE_STORE);
    std::vector<std::vector<BYTE>> frames;
    for (int n = 0; n < 3; ++n) {
        BITMAPINFOHEADER* f = nullptr;
        ASSERT_EQ(zrGetVideo(store, host->FrameTime(n), &f, nullptr, 0, nullptr), 1);
        ASSERT_NE(f, nullptr);
        // The frame is copied, header and pixels, because the pointer belongs to the engine and
        // the next call may reuse its memory.
        frames.emplace_back(reinterpret_cast<BYTE*>(f), reinterpret_cast<BYTE*>(f) + 40 + f->biSizeImage);
    }
    zrGetVideoEnd(store);
    // Storing rendered the frames and read the sources, so counting starts only after that request
    // has ended.
    host->ResetCounters();
    void* read = request(DSREUSE_CACHE);
    for (int n = 0; n < 3; ++n) {
        BITMAPINFOHEADER* f = nullptr;
        ASSERT_EQ(zrGetVideo(read, host->FrameTime(n), &f, nullptr, 0, nullptr), 1);
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(std::memcmp(f, frames[size_t(n)].data(), frames[size_t(n)].size()), 0) << n;
    }
    zrGetVideoEnd(read);
    EXPECT_EQ(host->EntryCalls(DSAPI_SOURCEREAD), 0) << "no frame was rendered";
    void* check = request(DSREUSE_CACHE | DSREUSE_CHECKONLY);
    // A pointer that is not null shows that the engine itself sets the result to null. It is never
    // read through.
    BITMAPINFOHEADER* f = reinterpret_cast<BITMAPINFOHEADER*>(1);
    EXPECT_EQ(zrGetVideo(check, host->FrameTime(1), &f, nullptr, 0, nullptr), 1);
    EXPECT_EQ(f, nullptr) << "a check answers without reading";
    zrGetVideoEnd(check);
    EXPECT_EQ(host->EntryCalls(DSAPI_SOURCEREAD), 0);
}

// DV's two compression codes name the same frames: a file registered as
// "dvsd" is offered to a save of "DVCS"; another code is not.
TEST_F(ReuseTest, DvsdAndDvcsMatchInAnyCase) {
    ASSERT_TRUE(Save("dv.avi"));
    DSSAVEVIDEO* save = host->LastSave();
    // LastSave gives access to the host's own settings. The code is changed in place to stand for
    // other save formats and put back at the end.
    const DWORD kept = save->pSave->dwCompression;
    // The save registered the file under its real code; that entry has to go before the same file
    // is registered again as dvsd. The file's contents play no part here.
    zrClearReuseFileCache();
    save->pSave->dwCompression = mmioFOURCC('d', 'v', 's', 'd');
    ASSERT_EQ(zrPrepareReuse(host->Project(), save, 0, host->FrameTime(20), DSSEL_ALL), 1);
    struct {
        DWORD code;
        int first;
    } cases[] = {{mmioFOURCC('D', 'V', 'C', 'S'), 4}, {mmioFOURCC('D', 'v', 'S', 'd'), 4},
                 {mmioFOURCC('d', 'v', 'c', 's'), 4}, {mmioFOURCC('M', 'J', 'P', 'G'), -1}};
    for (auto& c : cases) {
        save->pSave->dwCompression = c.code;
        EXPECT_EQ(Offer(4).nFirst, c.first) << std::hex << c.code;
    }
    save->pSave->dwCompression = kept;
}

// Which rendered frames are stored: not a frame that one item of the
// request's own size makes alone (it is read faster from its file), every
// other one.
TEST_F(ReuseTest, TheStoreDecisionTable) {
    // 24x18 differs from the request's 32x24, so a frame of this clip has to be resampled.
    const std::string small = kntest::ScratchFolder("small") + "/small.avi";
    ASSERT_EQ(kntest::RunTool({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "testsrc2=size=24x18:rate=25",
                               "-frames:v", "30", "-c:v", "rawvideo", "-pix_fmt", "bgr24", small}),
              0);
    VideoItem pip;
    pip.track = 4;
    pip.end = host->FrameTime(20);
    pip.file = clipB;
    MotionKey k;
    k.width = 8;
    k.height = 8;
    pip.motion = {k};
    struct Case {
        const char* what;
        std::string file;
        bool overlay;
        bool stored;
    } cases[] = {{"a lone clip of the request's size", clipA, false, false},
                 {"a lone clip of another size", small, false, true},
                 {"a clip under an overlay", clipA, true, true}};
    auto request = [&](DWORD reuse) { return CachedRequest(reuse, 7); };
    // The fixture's own items go first, so that each case's items are the only ones on the
    // timeline.
    host->Remove(first);
    host->Remove(second);
    for (const Case& c : cases) {
        std::vector<int> items;
        VideoItem v;
        v.track = 1;
        v.end = host->FrameTime(20);
        v.file = c.file;
        items.push_back(host->AddVideo(v));
        if (c.overlay)
            items.push_back(host->AddVideo(pip));
        void* store = request(DSREUSE_STORE);
        BITMAPINFOHEADER* f = nullptr;
        ASSERT_EQ(zrGetVideo(store, host->FrameTime(3), &f, nullptr, 0, nullptr), 1);
        zrGetVideoEnd(store);
        void* check = request(DSREUSE_CACHE | DSREUSE_CHECKONLY);
        // Called after the storing request, so its source reads are not counted against the check.
        host->ResetCounters();
        ASSERT_EQ(zrGetVideo(check, host->FrameTime(3), &f, nullptr, 0, nullptr), 1);
        zrGetVideoEnd(check);
        // The check finds a stored frame without reading a source. A frame that was not stored is
        // rendered after all and calls the source, so the count tells the two apart.
        EXPECT_EQ(host->EntryCalls(DSAPI_SOURCEREAD) == 0, c.stored) << c.what;
        for (int h : items)
            host->Remove(h);
        // Removes what this case stored, so the next one can't be answered from it.
        zkRemoveData(host->Cache(), 7, nullptr, 0);
    }
}

// The packed registrations.
TEST_F(ReuseTest, PackingWritesTheBlockAndUnpackingChecksIt) {
    const BYTE* block = nullptr;
    int size = -1;
    ASSERT_TRUE(Save("a.avi"));
    zrClearReuseFileCache();
    ASSERT_EQ(zrPackReuseData(host->Project(), host->LastSave(), &block, &size), 1);
    ASSERT_EQ(size, 8) << "no registrations: Nv = Na = 0";
    EXPECT_EQ(std::vector<BYTE>(block, block + 8), std::vector<BYTE>(8, 0));

    zrPrepareReuse(host->Project(), host->LastSave(), 0, host->FrameTime(20), DSSEL_ALL);
    ASSERT_EQ(zrPackReuseData(host->Project(), host->LastSave(), &block, &size), 1);
    // The block is the video count, the video entries, the audio count and the audio entries, with
    // 4 bytes for each count. The second count therefore follows both entries, at 4 + 2 *
    // kReuseEntryBytes.
    ASSERT_EQ(size, 8 + 2 * kReuseEntryBytes) << "two video segments, no audio (the project has none)";
    std::vector<BYTE> packed(block, block + size);
    int32_t nv = 0, na = -1;
    std::memcpy(&nv, packed.data(), 4);
    std::memcpy(&na, packed.data() + 4 + 2 * kReuseEntryBytes, 4);
    EXPECT_EQ(nv, 2);
    EXPECT_EQ(na, 0);
    for (int e = 0; e < 2; ++e) {
        const BYTE* entry = packed.data() + 4 + e * kReuseEntryBytes;
        ReuseKey key;
        // Entries start 4 bytes into the block, so the fields are copied out with memcpy and need
        // no alignment.
        std::memcpy(&key, entry, sizeof key);
        ReuseFileItem item;
        std::memcpy(&item, entry + 88, sizeof item);
        EXPECT_EQ(key.nKind, 1);
        EXPECT_EQ(key.dwSettings, 0u) << "no pointer or handle in stored data";
        EXPECT_EQ(key.nPosition, e);
        EXPECT_EQ(key.wWidth, W);
        EXPECT_EQ(key.wHeight, H);
        EXPECT_EQ(std::string(item.szFile), Out("a.avi"));
        EXPECT_EQ(item.nS, 0);
        // The second segment starts 10 frames into the file. nF holds that in ticks, where
        // zrGetReuseFile answers in frames.
        EXPECT_EQ(item.nF, host->FrameTime(10 * e));
        EXPECT_EQ(item.dwFileSize, ReadAll(Out("a.avi")).size());
        EXPECT_EQ(std::vector<BYTE>(entry + 68, entry + 88), std::vector<BYTE>(20, 0))
            << "gap bytes are zero";
        EXPECT_EQ(std::vector<BYTE>(entry + 384, entry + 404), std::vector<BYTE>(20, 0));
    }

    // Back in: offered again after clearing.
    zrClearReuseFileCache();
    EXPECT_EQ(Offer(4).nFirst, -1);
    ASSERT_EQ(zrUnpackReuseData(host->Project(), host->LastSave(), packed.data(), int(packed.size())), 1);
    EXPECT_EQ(Offer(4).nFirst, 4);

    // Damaged parts store nothing.
    zrClearReuseFileCache();
    std::vector<BYTE> huge = packed;
    int32_t big = 0x7FFFFFFF;
    std::memcpy(huge.data(), &big, 4);
    std::vector<BYTE> longer = packed;
    longer.push_back(0);
    // In turn: a block cut within its first entry, a count far beyond the data whose size in bytes
    // overflows 32 bits, one byte too many, and a first count without the second. Each must be
    // refused whole, with no entry kept.
    std::vector<std::vector<BYTE>> bad = {std::vector<BYTE>(packed.begin(), packed.begin() + 100), huge,
                                          longer, std::vector<BYTE>(4, 0)};
    for (auto& b : bad) {
        EXPECT_EQ(zrUnpackReuseData(host->Project(), host->LastSave(), b.data(), int(b.size())), 0);
        EXPECT_EQ(Offer(4).nFirst, -1);
    }
    // An entry whose position is not below the project's segment count is skipped.
    std::vector<BYTE> far = packed;
    int32_t position = 7;
    // Offset 64 in the entry is nPosition. The project has positions 0 and 1, so 7 drops the first
    // entry, while the second is still stored and offered.
    std::memcpy(far.data() + 4 + 64, &position, 4);
    ASSERT_EQ(zrUnpackReuseData(host->Project(), host->LastSave(), far.data(), int(far.size())), 1);
    EXPECT_EQ(Offer(4).nFirst, -1);
    EXPECT_EQ(Offer(14).nFirst, 14);
}

// The packed block of the two-segment project byte for byte, against
// testdata/render/reuse-block.bin (the fuzz target's seed too). The saved
// file gets a fixed last-write time; the path, which lies in the test's own
// folder, and the material identities, which the process numbers as it
// goes, are checked and then cleared before the comparison.
TEST_F(ReuseTest, ThePackedBlockIsTheGoldenOne) {
    ASSERT_TRUE(Save("golden.avi"));
    struct timeval fixed[2] = {{1700000000, 0}, {1700000000, 0}};
    ASSERT_EQ(utimes(Out("golden.avi").c_str(), fixed), 0);
    // Registering again after utimes puts the fixed time into the entry; the one made by Save
    // holds the time of writing.
    zrClearReuseFileCache();
    ASSERT_EQ(zrPrepareReuse(host->Project(), host->LastSave(), 0, host->FrameTime(20), DSSEL_ALL), 1);
    const BYTE* block = nullptr;
    int size = 0;
    ASSERT_EQ(zrPackReuseData(host->Project(), host->LastSave(), &block, &size), 1);
    std::vector<BYTE> packed(block, block + size);
    ASSERT_EQ(packed.size(), size_t(8 + 2 * kReuseEntryBytes));
    for (int e = 0; e < 2; ++e) {
        BYTE* entry = packed.data() + 4 + e * kReuseEntryBytes;
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(entry + 88)), Out("golden.avi"));
        int32_t identity = -1;
        std::memcpy(&identity, entry + 12, 4);
        EXPECT_GE(identity, 0);
        // The whole 260-byte field is cleared, as the path's length varies with the test's folder.
        std::memset(entry + 88, 0, 260);
        std::memset(entry + 12, 0, 4);
    }
    const std::string golden = kntest::TestDataPath("render/reuse-block.bin");
    // With the variable set, the golden file is rewritten from this run. The stream is a
    // temporary, closed at the end of the statement, so the comparison below reads the finished
    // file.
    if (std::getenv("KINOVIA_WRITE_GOLDEN"))
        std::ofstream(golden, std::ios::binary)
            .write(reinterpret_cast<const char*>(packed.data()), std::streamsize(packed.size()));
    EXPECT_EQ(packed, ReadAll(golden));
}

TEST_F(ReuseTest, NoIdentityIsHeldOnceRequestsEndAndTheCacheIsCleared) {
    ASSERT_TRUE(Save("a.avi"));
    ASSERT_TRUE(Save("b.avi", DSREUSE_FILES));
    int ids = -1, refs = -1;
    // Both saves have ended, so the references counted here are those of the registrations.
    // Clearing these must bring identities and references to zero; anything left would be held by
    // a finished request.
    PPGetUsage(&ids, &refs);
    EXPECT_GT(refs, 0) << "registrations hold their identities";
    zrClearReuseFileCache();
    PPGetUsage(&ids, &refs);
    EXPECT_EQ(refs, 0);
    EXPECT_EQ(ids, 0);
}

} // namespace
