// Pieces found by scanning their files: video snapped to whole GOPs, audio
// started on frame headers, both decoded as ffmpeg decodes the same range;
// and damaged files through the scans and the joined stream.

#include <fstream>
#include <random>

#include <gtest/gtest.h>

#include "dshow/clipsource/MpegScan.h"
#include "dshow/clipsource/MpegSourceFilter.h"
#include "dshow/clipsource/tests/ClipTestSupport.h"
#include "platform/directshow/tests/TestFilters.h"

using namespace cliptest;
using namespace kn::clipsource;

namespace {

// Checks the pieces that CreateElement finds by itself when it is given nothing but marks. Each
// expected range is worked out in the test from the file's bytes and compared with the byte
// positions and marks kept inside the element. One video and one audio piece are then played
// through a source filter into a collecting renderer, and the output is compared byte for byte
// with ffmpeg's. The last test feeds broken files through the same path, where a refusal is as
// good as a piece but a stream longer than the list's stated size is not.
DEFINE_GUID(CLSID_ScanCollector, 0x5A1C2D30, 0x1111, 0x4A2B, 0x9C, 0x01, 0x00, 0x11, 0x22, 0x33, 0x44, 0x03);

void WriteFile(const std::string& path, const std::vector<BYTE>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Reaches the implementation behind the interface, because the tests compare byte positions and
// marks held there. The cast gives null for an object of another class.
ClipsourceElement* Inside(IClipsourceElement* element) {
    return dynamic_cast<ClipsourceElement*>(element);
}

// Plays the list through a source filter; the collected video or audio.
std::vector<BYTE> Play(IMpegCutList* list, bool video, size_t* samples = nullptr) {
    std::vector<BYTE> out;
    dstest::Collector* collector = nullptr;
    std::vector<ComPtr<IBaseFilter>> keep;
    GUID major = video ? MEDIATYPE_Video : MEDIATYPE_Audio;
    GUID subtype = video ? MEDIASUBTYPE_I420 : MEDIASUBTYPE_PCM;
    // Must be registered before BuildGraph, so that rendering can find the collector. It is
    // declared after the variables its factory refers to and is therefore destroyed before them.
    dstest::RegisteredClass registered(CLSID_ScanCollector, u"Scan test collector", 0x900000,
                                       std::vector<std::pair<GUID, GUID>>{{major, subtype}},
                                       std::vector<std::pair<GUID, GUID>>{},
                                       [&] {
                                           // This reference keeps the raw collector pointer valid
                                           // for the rest of the function, whatever the graph does
                                           // with its filters.
                                           keep.push_back(dstest::Collector::Make(major, {subtype}, &collector));
                                           return static_cast<CUnknown*>(collector);
                                       });
    auto* filter = new MpegSourceFilter(nullptr);
    ComPtr<IMpegSourceFilter> source(static_cast<IMpegSourceFilter*>(filter));
    if (video)
        source->SetVideoCutList(list, 0);
    else
        source->SetAudioCutList(list, 0);
    // An EXPECT, since the ASSERT macros cannot be used in a function that returns a value.
    EXPECT_EQ(source->BuildGraph(), S_OK);
    ComPtr<IGraphBuilder> graph;
    source->GetGraph(graph.Put());
    // Without a graph, a collector and a run to completion the result stays empty and the caller's
    // sample count untouched, so the caller's comparison fails.
    if (graph && collector && dstest::RunToEnd(graph.Get()) == EC_COMPLETE) {
        out = collector->AllBytes();
        if (samples)
            *samples = collector->Count();
    }
    graph.Reset();
    if (video)
        source->RemoveVideoCutList(list);
    else
        source->RemoveAudioCutList(list);
    return out;
}

class ScanTest : public ::testing::Test {
protected:
    // Skipping or failing here keeps the test body from running, so the bodies can rely on both
    // files being loaded.
    void SetUp() override {
        if (!dstest::HaveFfmpeg())
            GTEST_SKIP() << "ffmpeg is not installed";
        a = ReadFile(VideoA());
        mp2 = ReadFile(AudioA());
        ASSERT_FALSE(a.empty() || mp2.empty());
    }
    dstest::ComScope com;
    std::vector<BYTE> a, mp2;
};

TEST_F(ScanTest, VideoMarksInsideGopsSnapToWholeGops) {
    std::vector<Gop> gops = ScanGops(a);
    // The marks are half-open: mark-out is the first frame no longer wanted. If GOPs start at
    // frames 26 and 117, the marks 26 and 117 give frames 26 to 116.
    struct Case {
        int markIn, markOut;
    } cases[] = {{20, 110}, {26, 117}, {1, 40}, {200, 300}};
    for (const Case& c : cases) {
        // The test's own reading of the rule: from the first GOP at or after
        // mark-in to the first GOP after the last frame (mark-out - 1).
        const Gop* first = nullptr;
        // Stays null when no GOP starts after the last wanted frame; the piece then runs to the
        // end of the file.
        const Gop* after = nullptr;
        for (const Gop& g : gops) {
            if (!first && g.firstFrame >= c.markIn)
                first = &g;
            if (first && !after && g.firstFrame > c.markOut - 1)
                after = &g;
        }
        ASSERT_NE(first, nullptr);
        size_t end = after ? after->pos : a.size();
        // Frames count from 0 and the clip has 300 of them, so 299 is the last one when the piece
        // reaches the end.
        int lastFrame = after ? after->firstFrame - 1 : 299;

        auto clip = NewClip(VideoA(), true);
        ComPtr<IClipsourceElement> piece;
        ASSERT_EQ(clip->CreateElement(piece.Put(), static_cast<float>(c.markIn), static_cast<float>(c.markOut)),
                  S_OK)
            << c.markIn;
        ClipsourceElement* inside = Inside(piece.Get());
        EXPECT_EQ(inside->Start(), first->pos) << c.markIn;
        EXPECT_EQ(inside->End(), end) << c.markIn;
        EXPECT_EQ(inside->MarkIn(), first->firstFrame);
        EXPECT_EQ(inside->MarkOutPlus1(), lastFrame + 1);

        // Playing and decoding is done for one case; the others check positions and marks alone.
        if (c.markIn != 20)
            continue;
        auto list = NewCutList();
        ASSERT_EQ(list->Append(piece.Get()), S_OK);
        size_t count = 0;
        std::vector<BYTE> frames = Play(list.Get(), true, &count);
        // The commas inside between() are escaped, because ffmpeg would otherwise take them as the
        // start of another filter.
        std::string select = "select=between(n\\," + std::to_string(first->firstFrame) + "\\," +
                             std::to_string(lastFrame) + ")";
        // Passthrough keeps ffmpeg from repeating or dropping frames to fill the time gap that the
        // selection leaves.
        std::vector<BYTE> expected = dstest::FfmpegDecode(
            VideoA(), {"-vf", select, "-fps_mode", "passthrough", "-f", "rawvideo", "-pix_fmt", "yuv420p"});
        EXPECT_EQ(count, static_cast<size_t>(lastFrame + 1 - first->firstFrame));
        EXPECT_EQ(frames.size(), expected.size());
        EXPECT_TRUE(frames == expected);
    }
    auto clip = NewClip(VideoA(), true);
    ComPtr<IClipsourceElement> piece;
    EXPECT_EQ(clip->CreateElement(piece.Put(), 50, 50), E_FAIL) << "no frame";
    // The marks do hold frames here, but no GOP starts late enough to begin a piece.
    EXPECT_EQ(clip->CreateElement(piece.Put(), 290, 300), E_FAIL) << "no GOP at or after mark-in";
}

TEST_F(ScanTest, AudioPiecesStartOnFrameHeadersAndDecodeAsFfmpeg) {
    auto clip = NewClip(AudioA(), false);
    // Joins the first 22 bits of the file's first frame header: eight, eight and the top six of
    // the third byte. The two bits left out are the padding and private bits, and padding may
    // differ from frame to frame. Bytes FF FD A4 would give 3FFF69 in hex.
    DWORD pattern = static_cast<DWORD>(mp2[0]) << 14 | static_cast<DWORD>(mp2[1]) << 6 | mp2[2] >> 2;
    // False when fewer than three bytes remain, so a piece that ended exactly at the end of the
    // file would not pass the check on End().
    auto header = [&](ULONGLONG at) {
        return at + 3 <= mp2.size() &&
               (static_cast<DWORD>(mp2[at]) << 14 | static_cast<DWORD>(mp2[at + 1]) << 6 | mp2[at + 2] >> 2) == pattern;
    };
    struct Case {
        int markIn, markOut;
    } cases[] = {{0, 30}, {30, 120}, {150, 290}};
    for (const Case& c : cases) {
        ComPtr<IClipsourceElement> piece;
        ASSERT_EQ(clip->CreateElement(piece.Put(), static_cast<float>(c.markIn), static_cast<float>(c.markOut)),
                  S_OK);
        ClipsourceElement* inside = Inside(piece.Get());
        EXPECT_TRUE(header(inside->Start())) << c.markIn;
        EXPECT_TRUE(header(inside->End())) << c.markOut;
        // About mark-out - mark-in frames of video: 192 kbit/s at 29.97.
        double seconds = (c.markOut - c.markIn) / 29.97;
        // 192 kbit/s is 24000 bytes per second. Marks 30 and 120 are 90 frames or about 3.003 s,
        // so about 72072 bytes are expected, give or take 1254 because the ends move to frame
        // headers.
        EXPECT_NEAR(static_cast<double>(inside->End() - inside->Start()), seconds * 24000, 2 * 627);
        if (c.markIn != 30)
            continue;
        auto list = NewCutList();
        ASSERT_EQ(list->Append(piece.Get()), S_OK);
        std::vector<BYTE> pcm = Play(list.Get(), false);
        // The piece's bytes are decoded as a file of their own, so ffmpeg starts at the same frame
        // as the played list, with no state from earlier frames.
        std::string cut = VideoA() + ".cut.mp2";
        WriteFile(cut, std::vector<BYTE>(mp2.begin() + static_cast<long>(inside->Start()),
                                         mp2.begin() + static_cast<long>(inside->End())));
        std::vector<BYTE> expected = dstest::FfmpegDecode(cut, {"-f", "s16le"});
        ASSERT_FALSE(expected.empty());
        EXPECT_TRUE(pcm == expected);
    }
    ComPtr<IClipsourceElement> piece;
    EXPECT_EQ(clip->CreateElement(piece.Put(), 40, 40), E_FAIL);
}

TEST_F(ScanTest, DamagedFilesGiveErrorsNotCrashes) {
    // A fixed seed gives the same damage on each run, so the index printed on failure leads back
    // to the same file.
    std::mt19937 random(11);
    std::vector<std::vector<BYTE>> damaged;
    for (const std::vector<BYTE>* good : {&a, &mp2}) {
        // A file that breaks off after a third of its length, most likely in the middle of a
        // frame.
        damaged.emplace_back(good->begin(), good->begin() + static_cast<long>(good->size() / 3));
        // Five bytes: too short for a whole GOP header, which takes eight with its start code.
        damaged.emplace_back(good->begin(), good->begin() + 5);
        std::vector<BYTE> flipped = *good;
        // Flips single bits at random places. The size stays the same, so most of the structure
        // survives around wrong values.
        for (int i = 0; i < 200; ++i)
            flipped[random() % flipped.size()] ^= static_cast<BYTE>(1u << (random() % 8));
        damaged.push_back(flipped);
    }
    std::vector<BYTE> noise(300000);
    for (BYTE& b : noise)
        b = static_cast<BYTE>(random());
    damaged.push_back(noise);
    // Start codes everywhere, GOPs with wild time codes.
    std::vector<BYTE> codes;
    for (int i = 0; i < 20000; ++i) {
        BYTE code = static_cast<BYTE>(std::vector<BYTE>{0x00, 0xB3, 0xB8, 0xC0, 0xE0}[random() % 5]);
        // Each unit is eight bytes: the start code prefix, a code and four random bytes, which is
        // where a GOP header keeps its time code. The whole file is 160000 bytes.
        codes.insert(codes.end(), {0, 0, 1, code, static_cast<BYTE>(random()), static_cast<BYTE>(random()),
                                   static_cast<BYTE>(random()), static_cast<BYTE>(random())});
    }
    damaged.push_back(codes);

    for (size_t k = 0; k < damaged.size(); ++k) {
        std::string path = VideoA() + ".damaged" + std::to_string(k);
        WriteFile(path, damaged[k]);
        // Every file is scanned both as video and as audio, whichever kind it was made from.
        for (bool video : {true, false}) {
            auto clip = NewClip(path, video);
            for (auto marks : {std::pair<float, float>{0, 100}, {30, 120}, {250, 400}}) {
                ComPtr<IClipsourceElement> piece;
                HRESULT hr = clip->CreateElement(piece.Put(), marks.first, marks.second);
                // Damage may lead to a piece or to E_FAIL; another result, or a crash, is an
                // error.
                ASSERT_TRUE(hr == S_OK || hr == E_FAIL) << k;
                if (hr != S_OK)
                    continue;
                auto list = NewCutList();
                // A list may refuse a piece cut from a damaged file, and that counts as a proper
                // answer too.
                if (list->Append(piece.Get()) != S_OK)
                    continue;
                // The whole stream reads, or a read fails; never more than it said.
                std::vector<BYTE> stream = ReadStream(static_cast<MpegCutList*>(list.Get()), 65536);
                EXPECT_LE(stream.size(), static_cast<MpegCutList*>(list.Get())->TotalSize());
            }
        }
    }
}

} // namespace
