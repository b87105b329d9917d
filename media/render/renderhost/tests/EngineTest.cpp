// The render engine over a scripted host: start-up, the filter callback,
// requests, render plug-ins and audio stitching.

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "media/render/renderhost/RenderEngine.h"
#include "platform/suite/z32comm/ErrInfo.h"
#include "platform/suite/zkmgr/ZkMgr.h"
#include "tests/TestSupport.h"

namespace fs = std::filesystem;

namespace {

// A clip lies on one track and covers the half-open span from start up to but not including end.
// Its value is the byte that fills the frames read for it, so a test can tell from one pixel byte
// which clip was drawn.
struct Item {
    int id, track, start, end;
    BYTE value;
};

// Host and the Source functions read this while the engine runs, so a test may change it between
// two requests. The default segments meet at 50, so times 10 to 12 share a segment and 60 falls in
// the next.
struct Script {
    std::vector<Item> items;
    std::vector<std::pair<int, int>> segments = {{0, 50}, {50, 100}};
    std::vector<std::pair<int, int>> audioSegments;
    bool audioList = false;
    std::vector<std::string> log;
    // Owns the memory of frames handed to the engine. Growing the outer vector moves the inner
    // ones without moving their buffers, so pointers already given out stay valid until the script
    // goes.
    std::vector<std::vector<BYTE>> frames;
    int reads = 0;
};
// The callbacks are plain functions with no object of their own, so they reach the running test's
// script through this pointer. It must be set before the engine can call them, as they do not
// check it.
Script* g = nullptr;

// Builds a 40-byte bitmap header followed by the pixel rows, so byte 40 is the first pixel byte,
// which the tests look at.
std::vector<BYTE> Frame(int w, int h, BYTE fill) {
    // Bitmap rows are padded to a multiple of four bytes: a width of 8 gives 24, and a width of 7
    // gives 21 rounded up to 24. An 8 by 6 frame is thus 40 + 144 = 184 bytes.
    int stride = (w * 3 + 3) & ~3;
    std::vector<BYTE> f(40 + size_t(stride * h), fill);
    BITMAPINFOHEADER hd{};
    hd.biSize = 40;
    hd.biWidth = w;
    hd.biHeight = h;
    hd.biPlanes = 1;
    hd.biBitCount = 24;
    hd.biSizeImage = DWORD(stride * h);
    std::memcpy(f.data(), &hd, 40);
    return f;
}

// Answers the engine's queries from the script: 1 for an operation it handles, 0 for an unknown
// one. A non-null context is logged rather than failed here, so that a test can assert it never
// came.
int CALLBACK Host(int op, void* record, void* answer, void* context) {
    Script& s = *g;
    if (context)
        s.log.push_back("context!");
    switch (op) {
    // The record is text, logged behind "plugin ". The tests count lines such as "plugin begin 10"
    // to follow what the plug-ins were asked to do.
    case 250:
        s.log.push_back(std::string("plugin ") + static_cast<const char*>(record));
        return 1;
    case DSOP_ITEM: {
        auto* q = static_cast<DSQUERYITEM*>(record);
        s.log.push_back("item " + std::to_string(q->nKind) + " " + std::to_string(q->nTrack));
        // Here the answer is the int itself, while properties, segment counts and times are
        // answered through a pointer to a pointer.
        int* out = static_cast<int*>(answer);
        *out = 0;
        // Other kinds are logged too but get 0, meaning no item. If clips overlap on a track, the
        // last one in the list wins.
        if (q->nKind == DSITEM_CLIP)
            for (const Item& i : s.items)
                if (i.track == q->nTrack && q->nTime >= i.start && q->nTime < i.end)
                    *out = i.id;
        return 1;
    }
    case DSOP_PROPERTY: {
        auto* q = static_cast<DSQUERYPROP*>(record);
        int* out = *static_cast<int**>(answer);
        *out = 0;
        // A property not listed keeps the 0 set above and still counts as answered.
        switch (q->nProperty) {
        case DSPROP_FRAMES:
            *out = 1000;
            break;
        case DSPROP_WIDTH:
            *out = 8;
            break;
        case DSPROP_HEIGHT:
            *out = 6;
            break;
        case DSPROP_BITCOUNT:
            *out = 24;
            break;
        // Frame numbers and clip times come back as the argument unchanged, so times in the tests
        // need no conversion.
        case DSPROP_FRAMEAT:
            *out = q->nArgument;
            break;
        case DSPROP_CLIPTIME:
            *out = q->nArgument;
            break;
        }
        return 1;
    }
    case DSOP_SEGMENTS: {
        auto* q = static_cast<DSQUERYSEG*>(record);
        // Step 2 always says audio; the list is the one step 1 began.
        if (q->nStep == 1)
            s.audioList = q->nAudio != 0;
        auto& list = s.audioList ? s.audioSegments : s.segments;
        // Step 1 returns the number of segments; step 2 then fills in one of them, and its index
        // must be below that number.
        if (q->nStep == 1)
            **static_cast<int**>(answer) = int(list.size());
        if (q->nStep == 2) {
            auto* item = static_cast<DSSEGITEM*>(q->pItem);
            item->nSize = 96;
            item->nStart = list[size_t(q->nIndex)].first;
            item->nEnd = list[size_t(q->nIndex)].second;
        }
        return 1;
    }
    case DSOP_TIME: {
        auto* t = static_cast<DSQUERYTIME*>(record);
        int* out = *static_cast<int**>(answer);
        // Times are plain integers. Comparing 3 with 5 gives -1, 5 with 3 gives 1, and equal
        // values give 0.
        switch (t->nSubOperation) {
        case DSTIME_COMPARE:
            *out = t->nFirst < t->nSecond ? -1 : t->nFirst > t->nSecond;
            return 1;
        case DSTIME_ADD:
            *out = t->nFirst + t->nSecond;
            return 1;
        case DSTIME_SUBTRACT:
            *out = t->nFirst - t->nSecond;
            return 1;
        case DSTIME_OFSAMPLE:
            *out = t->nSample;
            return 1; // one time unit per sample
        case DSTIME_TOSAMPLE:
            *out = t->nFirst;
            return 1;
        case DSTIME_EFFECTPOS:
            *out = t->nFirst;
            return 1;
        }
        return 0;
    }
    case DSOP_NOTICE:
        s.log.push_back("notice " + std::to_string(*static_cast<int*>(record)));
        return 1;
    case DSOP_BLANK: {
        auto* q = static_cast<DSQUERYBLANK*>(record);
        s.frames.push_back(Frame(q->nWidth, q->nHeight, 0));
        *static_cast<BITMAPINFOHEADER**>(answer) =
            reinterpret_cast<BITMAPINFOHEADER*>(s.frames.back().data());
        return 1;
    }
    }
    return 0;
}

// The instance is a heap int holding the item's id. SourceRead looks the clip up by it and
// SourceClose frees it.
int CALLBACK SourceOpen(void** instance, void* record) {
    *instance = new int(static_cast<DSSOURCEREC*>(record)->nItem);
    return 1;
}
// Ignores the requested time and size: the frame is 8 by 6, as in Request, filled with the clip's
// value, or with 0 if no clip has this id.
int CALLBACK SourceRead(void* instance, void* record) {
    auto* r = static_cast<DSSOURCEREC*>(record);
    int id = *static_cast<int*>(instance);
    ++g->reads;
    g->log.push_back("read " + std::to_string(id));
    BYTE value = 0;
    for (const Item& i : g->items)
        if (i.id == id)
            value = i.value;
    g->frames.push_back(Frame(8, 6, value));
    r->pFrame = reinterpret_cast<BITMAPINFOHEADER*>(g->frames.back().data());
    return 1;
}
int CALLBACK SourceClose(void* instance, void*) {
    delete static_cast<int*>(instance);
    return 1;
}

class EngineTest : public ::testing::Test {
protected:
    // Clearing the recorded error keeps one left by an earlier test out of ErrorCode. Only the ini
    // path is set here; a test writes the file with Ini before it calls Start.
    void SetUp() override {
        g = &script;
        c32ResetDLLErrInfo();
        api.pEntry[DSAPI_HOSTPROC] = reinterpret_cast<void*>(&Host);
        api.pEntry[DSAPI_SOURCEOPEN] = reinterpret_cast<void*>(&SourceOpen);
        api.pEntry[DSAPI_SOURCEREAD] = reinterpret_cast<void*>(&SourceRead);
        api.pEntry[DSAPI_SOURCECLOSE] = reinterpret_cast<void*>(&SourceClose);
        ini = kntest::RootFolder() + "/engine.ini";
        cache = zkCreate();
    }
    // The engine shuts down before the cache it was given is destroyed, and g is cleared last so
    // that callbacks made during shutdown still find a script.
    void TearDown() override {
        zrClearReuseFileCache();
        zrUninit();
        zkDestroy(cache);
        g = nullptr;
    }
    // Keys count from 1, so the first plug-in is RenderDll1. An empty list leaves just the section
    // header. The stream closes on return, so the text is on file before Start reads it.
    void Ini(const std::vector<std::string>& dlls) {
        std::ofstream f(ini);
        f << "[Render Engine]\n";
        for (size_t i = 0; i < dlls.size(); ++i)
            f << "RenderDll" << (i + 1) << "=" << dlls[i] << "\n";
    }
    bool Start(void* withCache) {
        DSURINIT init{&api, withCache, ini.c_str()};
        return zrInit(&init) != 0;
    }
    // The size and depth match what Host reports and SourceRead delivers.
    DSGV Request(DWORD selection) {
        DSGV r{};
        r.dwSize = kDSGVSize;
        r.nProject = 1;
        r.wWidth = 8;
        r.wHeight = 6;
        r.wBitCount = 24;
        r.dwSelection = selection;
        r.nFrameRate = 25000;
        return r;
    }
    // Uses EXPECT because gtest's ASSERT macros cannot be used in a function that returns a value.
    // Callers that read pixels must therefore check for null first.
    BITMAPINFOHEADER* Get(void* h, int time) {
        BITMAPINFOHEADER* f = nullptr;
        BYTE* m = nullptr;
        EXPECT_EQ(zrGetVideo(h, time, &f, &m, 0, nullptr), 1);
        return f;
    }
    // Compares whole lines, so "read 7" does not count "read 70".
    int Count(const std::string& line) const {
        int n = 0;
        for (auto& l : script.log)
            n += l == line;
        return n;
    }
    static std::string Plugin(const std::string& name) { return std::string(RP_DIR) + "/" + name + ".so"; }

    Script script;
    DSAPIENTRYFORRENDER api{};
    std::string ini;
    void* cache = nullptr;
};

int ErrorCode(int* module = nullptr) {
    int code = 0;
    c32GetDLLErrorInfo(nullptr, &code, nullptr, module, nullptr, nullptr);
    return code;
}

TEST_F(EngineTest, ANullCacheFailsAfterThePluginsLoadedAndTheHostsTableStaysAsItWas) {
    Ini({Plugin("rp_all")});
    DSAPIENTRYFORRENDER before = api;
    EXPECT_FALSE(Start(nullptr));
    EXPECT_EQ(Count("plugin init 1"), 1) << "the plug-in was loaded and given the engine's functions";
    EXPECT_EQ(zrGetPluginCount(), 1) << "plug-ins stay loaded";
    EXPECT_EQ(std::memcmp(&before, &api, sizeof api), 0) << "the host's own table is not written";
    EXPECT_EQ(zrGetLastError(), 0);
    // Starting again with a cache works without a zrUninit in between.
    EXPECT_TRUE(Start(cache));
}

TEST_F(EngineTest, PluginsLoadByAbsolutePathOrBesideTheIniAndIncompleteOnesAreSkipped) {
    fs::create_directories(kntest::RootFolder() + "/plugs");
    // The copy throws if the target exists, so the test relies on a fresh root folder. The ini
    // names it by a relative path, which must resolve against the ini's own folder.
    fs::copy_file(Plugin("rp_all"), kntest::RootFolder() + "/plugs/mine.so");
    Ini({Plugin("rp_noend"), "missing.so", "plugs/mine.so"});
    ASSERT_TRUE(Start(cache));
    EXPECT_EQ(zrGetPluginCount(), 1);
    EXPECT_EQ(Count("plugin init 1"), 1);
    int module = 0;
    // The error stays recorded although the last plug-in in the list loaded properly.
    EXPECT_EQ(ErrorCode(&module), 4029) << "a skipped plug-in leaves its error recorded";
    EXPECT_EQ(module, 19205);
}

TEST_F(EngineTest, NoPluginKeysLeaveEveryFrameToTheRenderSource) {
    Ini({});
    ASSERT_TRUE(Start(cache));
    EXPECT_EQ(zrGetPluginCount(), 0);
    script.items = {{7, 1, 0, 100, 33}};
    void* h = nullptr;
    DSGV r = Request(DSSEL_ALL);
    ASSERT_EQ(zrGetVideoBegin(&h, &r), 1);
    BITMAPINFOHEADER* f = Get(h, 10);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(reinterpret_cast<BYTE*>(f)[40], 33);
    zrGetVideoEnd(h);
}

// Which operation-1 queries reach the host for a selection.
TEST_F(EngineTest, TheTrackSelectionFiltersItemQueries) {
    Ini({});
    ASSERT_TRUE(Start(cache));
    struct {
        DWORD selection;
        std::vector<int> tracks; // of tracks 1 to 5, the ones asked
        bool whole;
    } cases[] = {
        {DSSEL_ALL, {1, 2, 3, 4, 5}, true}, {DSSEL_UPTO + 2, {1, 2}, false}, {DSSEL_ONLY + 3, {3}, true}};
    for (auto& c : cases) {
        // Cleared per selection, so the counts below belong to a single request.
        script.log.clear();
        void* h = nullptr;
        DSGV r = Request(c.selection);
        ASSERT_EQ(zrGetVideoBegin(&h, &r), 1);
        Get(h, 10);
        zrGetVideoEnd(h);
        std::vector<int> asked;
        for (int t = 1; t <= 5; ++t)
            if (Count("item 1 " + std::to_string(t)))
                asked.push_back(t);
        EXPECT_EQ(asked, c.tracks) << std::hex << c.selection;
        EXPECT_EQ(Count("item 2 0") > 0, c.whole) << std::hex << c.selection;
        EXPECT_EQ(Count("context!"), 0) << "forwarded queries carry no context";
    }
}

// Begin writes into the caller's own record: bit 0 of dwOptions and the request handle are read
// back from it.
TEST_F(EngineTest, BeginAllowsPreparedFramesForAllOrFourTracks) {
    Ini({});
    ASSERT_TRUE(Start(cache));
    struct {
        DWORD selection;
        bool set;
    } cases[] = {{DSSEL_ALL, true}, {DSSEL_UPTO + 4, true}, {DSSEL_UPTO + 3, false}, {DSSEL_ONLY + 5, false}};
    for (auto& c : cases) {
        DSGV r = Request(c.selection);
        void* h = nullptr;
        ASSERT_EQ(zrGetVideoBegin(&h, &r), 1);
        EXPECT_EQ((r.dwOptions & 1) != 0, c.set) << std::hex << c.selection;
        EXPECT_EQ(r.pRequest, h);
        zrGetVideoEnd(h);
    }
}

// Kinds 4 and 9 are turned down by a video request but taken by a clip request; the other listed
// kinds are taken by both.
TEST_F(EngineTest, MiscellaneousDataPerKind) {
    Ini({});
    ASSERT_TRUE(Start(cache));
    DSGV r = Request(DSSEL_ALL);
    void* h = nullptr;
    ASSERT_EQ(zrGetVideoBegin(&h, &r), 1);
    BYTE data[128] = {};
    struct {
        int id, video, clip;
    } cases[] = {{1, 1, 1}, {2, 1, 1}, {4, 0, 1}, {5, 1, 1}, {6, 1, 1}, {7, 1, 1}, {9, 0, 1}};
    DSGCV c{};
    c.dwSize = kDSGCVSize;
    c.nItem = 7;
    c.wWidth = 8;
    c.wHeight = 6;
    void* ch = nullptr;
    ASSERT_EQ(zrGetClipVideoBegin(&ch, &c), 1);
    for (auto& k : cases) {
        EXPECT_EQ(zrGetVideoSetMiscData(h, k.id, data), k.video) << k.id;
        EXPECT_EQ(zrGetClipVideoSetMiscData(ch, k.id, data), k.clip) << k.id;
    }
    zrGetVideoEnd(h);
    zrGetClipVideoEnd(ch);
    EXPECT_EQ(Count("notice 7"), 2) << "each request's end is told";
}

TEST_F(EngineTest, APluginCoveringTheLowerTracksGetsTheUpperOnesComposedOverIt) {
    Ini({Plugin("rp_lower")});
    ASSERT_TRUE(Start(cache));
    script.items = {{7, 1, 0, 100, 33}};
    DSGV r = Request(DSSEL_ALL);
    void* h = nullptr;
    ASSERT_EQ(zrGetVideoBegin(&h, &r), 1);
    BITMAPINFOHEADER* f = Get(h, 10);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(reinterpret_cast<BYTE*>(f)[40], 200) << "the plug-in's frame holds tracks 1 to 3";
    EXPECT_EQ(Count("read 7"), 0) << "the render source does not draw the covered tracks";
    EXPECT_GT(Count("item 1 4"), 0) << "tracks above are composed";
    EXPECT_EQ(Count("item 1 1"), 0);

    // Time 11 lies in the same segment as 10, so the new clip must show up without the plug-in
    // being begun again.
    script.items.push_back({8, 5, 0, 100, 77});
    f = Get(h, 11);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(reinterpret_cast<BYTE*>(f)[40], 77) << "the overlay on track 5";
    EXPECT_EQ(Count("plugin begin 10"), 1) << "one instance per segment";
    zrGetVideoEnd(h);
    EXPECT_EQ(Count("plugin end"), 1);
}

TEST_F(EngineTest, AFailingPluginLeavesItsSegmentToTheRenderSourceForGood) {
    Ini({Plugin("rp_failget")});
    ASSERT_TRUE(Start(cache));
    script.items = {{7, 1, 0, 100, 33}};
    DSGV r = Request(DSSEL_ALL);
    void* h = nullptr;
    ASSERT_EQ(zrGetVideoBegin(&h, &r), 1);
    // All three times lie in segment 0 to 50. The plug-in fails at 10 and is ended there; 11 and
    // 12 go straight to the render source.
    for (int t : {10, 11, 12}) {
        BITMAPINFOHEADER* f = Get(h, t);
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(reinterpret_cast<BYTE*>(f)[40], 33);
    }
    EXPECT_EQ(Count("plugin get 10"), 1);
    EXPECT_EQ(Count("plugin get 11"), 0);
    EXPECT_EQ(Count("plugin end"), 1);
    Get(h, 60); // another segment is offered again
    EXPECT_EQ(Count("plugin begin 60"), 1);
    zrGetVideoEnd(h);
}

TEST_F(EngineTest, RefusalsClosingSlotAndMiscData7) {
    Ini({Plugin("rp_refuse"), Plugin("rp_late")});
    ASSERT_TRUE(Start(cache));
    ASSERT_EQ(zrGetPluginCount(), 2);
    // The clip runs past the last segment end at 100, so at 150 a byte of 200 proves the plug-in
    // drew the frame and not the render source, which would give 33.
    script.items = {{7, 1, 0, 1000, 33}};
    DSGV r = Request(DSSEL_ALL);
    void* h = nullptr;
    ASSERT_EQ(zrGetVideoBegin(&h, &r), 1);
    BYTE data7[88] = {};
    // Set before any plug-in has begun, so the engine has to keep it until one accepts.
    ASSERT_EQ(zrGetVideoSetMiscData(h, 7, data7), 1);
    BITMAPINFOHEADER* f = Get(h, 10);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(reinterpret_cast<BYTE*>(f)[40], 33) << "both refuse: the render source";
    EXPECT_EQ(Count("plugin refuse 10"), 2);
    EXPECT_EQ(Count("plugin end"), 1) << "the refusal that gave an instance is ended";
    EXPECT_EQ(Count("plugin misc 7"), 0);
    f = Get(h, 150); // after the last segment: the closing slot
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(reinterpret_cast<BYTE*>(f)[40], 200);
    EXPECT_EQ(Count("plugin begin 150"), 1);
    EXPECT_EQ(Count("plugin misc 7"), 1) << "misc 7 reaches the plug-in that accepted";
    zrGetVideoEnd(h);
}

TEST_F(EngineTest, AudioAcrossTwoSegmentEndsIsReadInThreePieces) {
    Ini({});
    ASSERT_TRUE(Start(cache));
    // With one time unit per sample, reading samples 0 to 1000 is cut at 400 and 700 into pieces
    // of 400, 300 and 300.
    script.audioSegments = {{0, 400}, {400, 700}, {700, 5000}};
    WAVEFORMATEX fmt{};
    fmt.wFormatTag = WAVE_FORMAT_PCM;
    fmt.nChannels = 2;
    fmt.nSamplesPerSec = 48000;
    fmt.wBitsPerSample = 16;
    // Two channels of 2 bytes make 4 bytes a sample, so 1000 samples fill the 4000 bytes checked
    // below, and 48000 samples make 192000 bytes a second.
    fmt.nBlockAlign = 4;
    fmt.nAvgBytesPerSec = 192000;
    DSGA a{};
    a.dwSize = kDSGASize;
    a.nProject = 1;
    a.pFormat = &fmt;
    void* h = nullptr;
    ASSERT_EQ(zrGetAudioBegin(&h, &a), 1);
    script.log.clear();
    unsigned char* data = nullptr;
    ASSERT_EQ(zrGetAudio(h, 0, 1000, &data, 0), 1);
    ASSERT_NE(data, nullptr);
    // Each renderer read asks the eight audio tracks once.
    EXPECT_EQ(Count("item 200 1"), 3);
    for (int i = 0; i < 4000; ++i)
        ASSERT_EQ(data[i], 0) << "silence where nothing plays";
    script.log.clear();
    // Samples 800 to 900 lie wholly inside the segment from 700 to 5000.
    ASSERT_EQ(zrGetAudio(h, 800, 100, &data, 0), 1);
    EXPECT_EQ(Count("item 200 1"), 1) << "no segment end inside";
    zrGetAudioEnd(h);
}

} // namespace
