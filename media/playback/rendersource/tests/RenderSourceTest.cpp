/*
 * Runs the exported zvrs functions against a scripted host whose items yield predictable pixels
 * and whose calls are logged as short strings. Most tests put items on the host's tracks, ask for
 * a frame through the Timeline helper or a clip instance, and compare pixel values, the log, or
 * both. An item's pixels are its base value plus the item time, or ten times the row number when
 * rowValues is set, so an expected number shows which item, time and row was used. The log is
 * emptied by Take, which tests call to separate one step from the next.
 */
#include <cstring>
#include <functional>
#include <memory>

#include <gtest/gtest.h>

#include "media/playback/rendersource/RenderSource.h"
#include "media/playback/rendersource/tests/ScriptedHost.h"
#include "platform/suite/z32comm/ErrInfo.h"

using namespace rstest;

namespace {

// An error from another module comes back as that module's number negated, so it cannot pass for
// one of the render source's own codes.
int LastError() {
    int code = 0, module = 0;
    c32GetDLLErrorInfo(nullptr, &code, nullptr, &module, nullptr, nullptr);
    return module == 19241 ? code : -module;
}

// The defaults ask for a small progressive 24-bit frame. The even height matters to the interlaced
// tests, since an odd one makes the source drop the field order.
DSGV Request(int width = 8, int height = 6, int bits = 24, int fieldOrder = 0) {
    DSGV r{};
    r.dwSize = kDSGVSize;
    r.nProject = 1;
    r.wWidth = WORD(width);
    r.wHeight = WORD(height);
    r.wBitCount = WORD(bits);
    r.dwSelection = DSSEL_ALL;
    r.nFieldOrder = fieldOrder;
    r.nFrameRate = 25000;
    r.nQuality = 3;
    return r;
}

// `base` is the pixel value at item time 0: base 10 with start 0 gives 20 at timeline time 10.
Item Clip(int id, int track, uint8_t base, int start = 0, int end = 100) {
    Item i;
    i.id = id;
    i.track = track;
    i.base = base;
    i.start = start;
    i.end = end;
    return i;
}

class RenderSourceTest : public ::testing::Test {
protected:
    void SetUp() override { c32ResetDLLErrInfo(); }
    // Ending the source calls the host to close its items, so it happens here, while the host
    // member still exists.
    void TearDown() override {
        if (source)
            zvrsGetVideoEnd(source);
    }
    BITMAPINFOHEADER* Timeline(int time, const DSGV& r, BYTE** mask = nullptr, int* result = nullptr) {
        // The request counts only when no source is open; later calls keep using the first one. A
        // test that changes the request or wants fresh sources must end the source and set it to
        // null first.
        if (!source) {
            EXPECT_EQ(zvrsGetVideoBegin(&source, &r), 1);
        }
        BITMAPINFOHEADER* f = nullptr;
        int rc = zvrsGetVideo(source, time, &f, mask, 0, nullptr);
        if (result)
            *result = rc;
        return f;
    }
    ScriptedHost host;
    void* source = nullptr;
};

TEST(BlendTable, HoldsTheTruncatedProduct) {
    const BYTE* t = zvrsBlendTable();
    ASSERT_NE(t, nullptr);
    // The fraction is dropped, not rounded: 1 * 254 / 255 is just under 1 and gives 0, and 100 *
    // 200 / 255 = 78.4 gives 78.
    struct {
        int a, b, v;
    } cases[] = {{255, 255, 255}, {128, 255, 128}, {1, 254, 0}, {0, 200, 0}, {200, 0, 0}, {100, 200, 78}};
    for (auto& c : cases)
        EXPECT_EQ(t[c.a * 256 + c.b], c.v) << c.a << "," << c.b;
}

// Which tracks show, for a table of timelines at time 10.
TEST_F(RenderSourceTest, TracksComposeAsTheTimelineSays) {
    struct Case {
        const char* name;
        std::vector<Item> items;
        int expect; // the pixel value of the answer
    };
    Item transition = Clip(2, 2, 0);
    Item whole = Clip(9, 0, 90);
    // At time 10 A is worth 20 and B 40, so their blend is 30, and A blended with a blank of 0 is
    // 10. Of two overlays the higher track wins: 60 + 10 = 70.
    std::vector<Case> cases = {
        {"A only", {Clip(1, 1, 10)}, 20},
        {"A and B without a transition show B", {Clip(1, 1, 10), Clip(3, 3, 30)}, 40},
        {"a transition blends A and B", {Clip(1, 1, 10), transition, Clip(3, 3, 30)}, 30},
        {"a transition without B blends A with blank", {Clip(1, 1, 10), transition}, 10},
        {"an overlay hides the pair", {Clip(1, 1, 10), Clip(4, 4, 50), Clip(5, 7, 60)}, 70},
        {"a whole-frame item hides every track", {Clip(1, 1, 10), Clip(4, 4, 50), whole}, 100},
    };
    for (const Case& c : cases) {
        host.items = c.items;
        // Starting each case with a new source keeps items opened for the previous case out of
        // this one.
        if (source)
            zvrsGetVideoEnd(source);
        source = nullptr;
        BITMAPINFOHEADER* f = Timeline(10, Request());
        ASSERT_NE(f, nullptr) << c.name;
        EXPECT_EQ(f->biBitCount, 24) << c.name;
        EXPECT_EQ(Pixel(f, 3, 2), c.expect) << c.name;
    }
}

TEST_F(RenderSourceTest, AnEmptyTimelineAnswersTheHostsBlankAtTheRequestsDepth) {
    host.items.clear();
    BITMAPINFOHEADER* f = Timeline(10, Request(8, 6, 32));
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->biBitCount, 32);
    // The single log entry shows that the blank is requested at 32 bits directly and that no item
    // is opened.
    EXPECT_EQ(host.Take(), (std::vector<std::string>{"blank 8x6x32"}));
}

TEST_F(RenderSourceTest, AComposedFrameIsConvertedToTheRequestsDepth) {
    host.Add(Clip(1, 1, 10));
    BITMAPINFOHEADER* f = Timeline(10, Request(8, 6, 32));
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->biBitCount, 32);
    // Both outer colour channels are checked, so the value has to survive the step from 24 to 32
    // bits across the pixel.
    EXPECT_EQ(Pixel(f, 1, 1, 0), 20);
    EXPECT_EQ(Pixel(f, 1, 1, 2), 20);
}

TEST_F(RenderSourceTest, APreparedFrameSetsWhereCompositionStarts) {
    struct {
        // Counts 2 and 3 both leave track 4 to be drawn, because the pair is replaced as a whole;
        // count 4 starts at track 5, and count 5 leaves neither overlay.
        int tracks;
        bool track4Drawn, track5Drawn;
    } cases[] = {{2, true, true}, {3, true, true}, {4, false, true}, {5, false, false}};
    for (auto& c : cases) {
        host.items = {Clip(1, 1, 10), Clip(4, 4, 50), Clip(5, 5, 60)};
        // Each overlay covers only 2 x 2 pixels, at the left edge and from column 4, so that
        // column 7 still shows the prepared value 200.
        host.items[1].props[DSPROP_MOTION] = 1; // drawn into a corner over what lies below
        host.items[1].rect[2] = host.items[1].rect[3] = 2;
        host.items[2].props[DSPROP_MOTION] = 1;
        host.items[2].rect[0] = 4;
        host.items[2].rect[2] = host.items[2].rect[3] = 2;
        host.prepared = MakeFrame(8, 6, 24, 200);
        host.preparedTracks = c.tracks;
        if (source)
            zvrsGetVideoEnd(source);
        source = nullptr;
        DSGV r = Request();
        r.dwOptions = DSOPT_PREPARED;
        // Ending the previous source logged its closes; they are thrown away so that the counts
        // below belong to this case.
        host.Take();
        BITMAPINFOHEADER* f = Timeline(10, r);
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(host.Count("read 1"), 0) << "the prepared frame replaces the pair";
        EXPECT_EQ(host.Count("read 4") == 1, c.track4Drawn) << c.tracks;
        EXPECT_EQ(host.Count("read 5") == 1, c.track5Drawn) << c.tracks;
        EXPECT_EQ(Pixel(f, 7, 0), 200) << "the prepared frame shows where nothing is drawn";
    }
}

TEST_F(RenderSourceTest, TheOperation10RecordAllowsReuseFramesAndItsFailureStillComposes) {
    host.Add(Clip(1, 1, 10));
    // The host refuses the query, which must not fail the frame: the value 20 is item 1 composed
    // in the usual way.
    host.preparedResult = 0;
    DSGV r = Request();
    r.dwOptions = DSOPT_PREPARED;
    int result = 0;
    BITMAPINFOHEADER* f = Timeline(10, r, nullptr, &result);
    std::vector<std::string> log = host.Take();
    ASSERT_FALSE(log.empty());
    // The query has to come before any item is opened, hence the check of the very first entry.
    EXPECT_EQ(log[0], "op10 flags=1 +16=1");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(result, 1) << "the composed frame is the answer";
    EXPECT_EQ(Pixel(f, 0, 0), 20);
}

// Interlaced output composes each field; an odd height stays progressive.
TEST_F(RenderSourceTest, FieldsAreComposedOnlyForInterlacedEvenHeights) {
    Item a = Clip(1, 1, 0);
    a.fieldOrder = 1;
    host.Add(a);
    // An item is read once per composed field, so the number of reads tells the two modes apart.
    // Order 2 with 5 rows is the case where the source falls back to progressive output.
    struct {
        int order;
        int height;
        bool fields;
    } cases[] = {{1, 6, true}, {2, 6, true}, {0, 6, false}, {2, 5, false}};
    for (auto& c : cases) {
        if (source)
            zvrsGetVideoEnd(source);
        source = nullptr;
        host.items[0].height = c.height;
        host.Take();
        BITMAPINFOHEADER* f = Timeline(10, Request(8, c.height, 24, c.order));
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(f->biHeight, c.height);
        std::vector<std::string> log = host.Take();
        int reads = 0;
        // rfind with position 0 matches only at the start of the string, so this counts entries
        // that begin with "read".
        for (auto& l : log)
            reads += l.rfind("read", 0) == 0;
        EXPECT_EQ(reads, c.fields ? 2 : 1) << c.order << " " << c.height;
    }
}

TEST_F(RenderSourceTest, FieldOrder2PutsField1OnTheOddRows) {
    // A progressive source of rows 0, 10, 20 ...: field 1 of output order 2
    // is made from source field k = 3 - 1 = 2 (rows 1, 3, 5).
    Item a = Clip(1, 1, 0);
    a.rowValues = true;
    host.Add(a);
    BITMAPINFOHEADER* f = Timeline(10, Request(8, 6, 24, 2));
    ASSERT_NE(f, nullptr);
    // Each source row must return to its own place. If the fields were swapped, rows 0 and 1 would
    // hold 10 and 0.
    for (int row = 0; row < 6; ++row)
        EXPECT_EQ(Pixel(f, 2, row), row * 10) << row;
}

TEST_F(RenderSourceTest, FieldOrder3FailsEveryFrame) {
    host.Add(Clip(1, 1, 10));
    DSGV r = Request(8, 6, 24, 1);
    ASSERT_EQ(zvrsGetVideoBegin(&source, &r), 1);
    // The field order is checked at every frame call.
    void* other = nullptr;
    // The height of 6 is needed here: with an odd height the source would replace order 3 by 0 and
    // the frame would succeed.
    r.nFieldOrder = 3;
    ASSERT_EQ(zvrsGetVideoBegin(&other, &r), 1);
    BITMAPINFOHEADER* f = nullptr;
    EXPECT_EQ(zvrsGetVideo(other, 10, &f, nullptr, 0, nullptr), 0);
    EXPECT_EQ(LastError(), 3200);
    zvrsGetVideoEnd(other);
}

TEST_F(RenderSourceTest, MiscellaneousDataAndNullOutputs) {
    host.Add(Clip(1, 1, 10));
    DSGV r = Request();
    ASSERT_EQ(zvrsGetVideoBegin(&source, &r), 1);
    // Sized for the larger of the two blocks, since id 2 copies 116 bytes and id 1 only 108.
    BYTE data[116] = {};
    EXPECT_EQ(zvrsGetVideoSetMiscData(source, 1, data), 1);
    EXPECT_EQ(zvrsGetVideoSetMiscData(source, 2, data), 1);
    // Clearing the record first makes sure that the 3200 comes from the call with the unknown id.
    c32ResetDLLErrInfo();
    EXPECT_EQ(zvrsGetVideoSetMiscData(source, 6, data), 0);
    EXPECT_EQ(LastError(), 3200);
    // A refused table must leave the earlier one in use: the clip calls further down still reach
    // the scripted host.
    EXPECT_EQ(zvrsInit(nullptr), 0);
    EXPECT_EQ(zvrsGetVideoBegin(nullptr, &r), 0);

    DSGCV c{};
    c.dwSize = kDSGCVSize;
    c.nItem = 1;
    c.wWidth = 8;
    c.wHeight = 6;
    c.wBitCount = 0;
    void* clip = nullptr;
    ASSERT_EQ(zvrsGetClipVideoBegin(&clip, &c), 1);
    c32ResetDLLErrInfo();
    // Either output may be missing, but a call without both has nothing to deliver.
    EXPECT_EQ(zvrsGetClipVideo(clip, 5, nullptr, nullptr, 0, nullptr, 0, nullptr), 0);
    EXPECT_EQ(LastError(), 3200);
    BITMAPINFOHEADER* f = nullptr;
    unsigned long n = 0;
    ASSERT_EQ(zvrsGetClipVideo(clip, 5, &f, nullptr, 0, nullptr, 0, &n), 1);
    EXPECT_EQ(f->biBitCount, 24) << "bit count 0 renders 24-bit frames";
    EXPECT_EQ(n, 5u);
    zvrsGetClipVideoEnd(clip);
}

TEST_F(RenderSourceTest, ClipStagesFollowTheSwitches) {
    Item a = Clip(1, 1, 10);
    a.props[DSPROP_CORRECTION] = 1;
    host.Add(a);
    struct {
        DWORD flags;
        // Base 10 at item time 5 gives 15. The scripted correction inverts it to 240, and the
        // switch leaves the plain 15.
        int expect;
    } cases[] = {{0, 255 - 15}, {DSCLIP_NOCORRECT, 15}};
    for (auto& c : cases) {
        DSGCV r{};
        r.dwSize = kDSGCVSize;
        r.nItem = 1;
        r.wWidth = 8;
        r.wHeight = 6;
        r.wBitCount = 24;
        r.dwFlags = c.flags;
        void* clip = nullptr;
        ASSERT_EQ(zvrsGetClipVideoBegin(&clip, &r), 1);
        BITMAPINFOHEADER* f = nullptr;
        ASSERT_EQ(zvrsGetClipVideo(clip, 5, &f, nullptr, 0, nullptr, 0, nullptr), 1);
        EXPECT_EQ(Pixel(f, 0, 0), c.expect) << std::hex << c.flags;
        zvrsGetClipVideoEnd(clip);
    }
}

TEST_F(RenderSourceTest, InvisibleMotionGivesTheFrameBelow) {
    Item a = Clip(1, 1, 10), o = Clip(4, 4, 70);
    o.props[DSPROP_MOTION] = 1;
    o.visible = 0;
    host.items = {a, o};
    BYTE* mask = nullptr;
    BITMAPINFOHEADER* f = Timeline(10, Request(), &mask);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(Pixel(f, 4, 4), 20);
    // An invisible item is not even read; the picture below, 10 + 10 = 20, passes through.
    EXPECT_EQ(host.Count("read 4"), 0);

    // Visible in a 2 x 2 corner at the top left: the rest stays below.
    host.items[1].visible = 1;
    host.items[1].rect[2] = host.items[1].rect[3] = 2;
    f = Timeline(11, Request(), &mask);
    ASSERT_NE(f, nullptr);
    // At time 11 the overlay is worth 70 + 11 = 81 and the item below 10 + 11 = 21.
    EXPECT_EQ(Pixel(f, 0, 5), 81) << "top-left pixel (bottom-up row 5)";
    EXPECT_EQ(Pixel(f, 0, 0), 21);
    ASSERT_NE(mask, nullptr);
    // The mask has one byte per pixel and runs bottom-up like the frame: the top-left pixel is at
    // 5 * 8 = 40, and index 0 is the bottom-left one, outside the corner.
    EXPECT_EQ(mask[5 * 8 + 0], 255);
    EXPECT_EQ(mask[0], 0);
}

TEST_F(RenderSourceTest, ASourceOpensOncePerStretchAndAnEqualFrameSkipsTheRead) {
    // Two items follow each other on the same track, so they share one slot and the change at time
    // 20 forces a close and an open.
    host.items = {Clip(1, 1, 10, 0, 20), Clip(6, 1, 40, 20, 40)};
    host.items[0].props[DSPROP_MAPPING] = 0;
    DSGV r = Request();
    Timeline(1, r);
    Timeline(2, r);
    // Repeating time 2 must add no log entry, as the source still holds that frame.
    Timeline(2, r);
    Timeline(25, r);
    Timeline(26, r);
    std::vector<std::string> log = host.Take();
    // Timeline time 25 is item time 5 for the second item, which starts at 20. The first item is
    // closed before the second is opened.
    EXPECT_EQ(log, (std::vector<std::string>{"open 1", "read 1 1", "read 1 2", "close 1", "open 6",
                                             "read 6 5", "read 6 6"}));
}

TEST_F(RenderSourceTest, SpeedThenFrameMappingAreApplied) {
    Item a = Clip(1, 1, 0);
    a.props[DSPROP_SPEED] = 1;
    a.props[DSPROP_MAPPING] = 1;
    host.Add(a);
    Timeline(7, Request());
    // The scripted speed doubles the time and the mapping adds 1: 7 becomes 14, then 15. In the
    // other order the read would be 16.
    EXPECT_EQ(host.Take(), (std::vector<std::string>{"open 1", "speed 7", "map 14", "read 1 15"}));
}

TEST_F(RenderSourceTest, DirectTransferReadsStoredFramesUnchanged) {
    Item a = Clip(1, 0, 10); // the whole-frame item
    a.width = 720;
    a.height = 480;
    a.props[DSPROP_COMPRESSION] = 0x64737664; // "dvsd"
    a.props[DSPROP_HANDLER] = 0x64737664;
    a.props[DSPROP_FORMATID] = 16;
    host.Add(a);
    DSGV r = Request(720, 480, 24);
    ASSERT_EQ(zvrsGetVideoBegin(&source, &r), 1);
    DSDIRECTTARGET t{};
    t.nFormatId = 16;
    t.dwCompression = 0x44535644; // "DVSD": letter case is ignored
    t.dwHandler = 0x44535644;
    DSDIRECTALLOW allow{};
    allow.nAnySize = allow.nAnyBitCount = allow.nAnyCompression = allow.nAnyHandler = allow.nAnyFieldOrder =
        1;
    // Both blocks have to be set before the first frame, because they are passed on when the
    // item's source is opened.
    ASSERT_EQ(zvrsGetVideoSetMiscData(source, 1, &t), 1);
    ASSERT_EQ(zvrsGetVideoSetMiscData(source, 2, &allow), 1);
    BITMAPINFOHEADER* f = nullptr;
    ASSERT_EQ(zvrsGetVideo(source, 5, &f, nullptr, 0, nullptr), 1);
    // With the allowances set, the host is not asked through operation 8 and the read is direct at
    // once.
    EXPECT_EQ(host.Take(), (std::vector<std::string>{"open 1", "read 1 5 direct"}));
    EXPECT_EQ(f->biWidth, 720);

    // Without allowances the codes must match (ignoring case) and operation 8 agree.
    zvrsGetVideoEnd(source);
    source = nullptr;
    EXPECT_EQ(host.Take(), (std::vector<std::string>{"close 1"}));
    // The new instance has no allowances, as they went with the old one, so the log now shows the
    // operation 8 query before the read.
    ASSERT_EQ(zvrsGetVideoBegin(&source, &r), 1);
    ASSERT_EQ(zvrsGetVideoSetMiscData(source, 1, &t), 1);
    ASSERT_EQ(zvrsGetVideo(source, 5, &f, nullptr, 0, nullptr), 1);
    EXPECT_EQ(host.Take(), (std::vector<std::string>{"open 1", "op8 720x480", "read 1 5 direct"}));
}

TEST_F(RenderSourceTest, DeinterlacingFillsEveryRowOfTheOtherField) {
    struct {
        int order;
        // Order 1 keeps rows 0, 2 and 4: row 1 becomes (0 + 20) / 2 = 10, and row 5 has no row
        // beyond it and repeats 40. On this even ramp an interpolated row equals the original, so
        // only the copied edge row shows which field was kept.
        std::vector<int> rows; // expected values of rows 0..5 (source rows 0, 10, 20 ...)
    } cases[] = {
        {1, {0, 10, 20, 30, 40, 40}},  // rows 1, 3 interpolated; 5 copied from 4
        {2, {10, 10, 20, 30, 40, 50}}, // row 0 copied from 1; rows 2, 4 interpolated
    };
    for (auto& c : cases) {
        Item a = Clip(1, 1, 0);
        a.rowValues = true;
        a.fieldOrder = c.order;
        host.items = {a};
        DSGCV r{};
        r.dwSize = kDSGCVSize;
        r.nItem = 1;
        r.wWidth = 8;
        r.wHeight = 6;
        r.wBitCount = 24;
        r.dwFlags = DSCLIP_DEINTERLACE;
        void* clip = nullptr;
        ASSERT_EQ(zvrsGetClipVideoBegin(&clip, &r), 1);
        BITMAPINFOHEADER* f = nullptr;
        ASSERT_EQ(zvrsGetClipVideo(clip, 1, &f, nullptr, 0, nullptr, 0, nullptr), 1);
        for (int row = 0; row < 6; ++row)
            EXPECT_EQ(Pixel(f, 1, row), c.rows[size_t(row)]) << "order " << c.order << " row " << row;
        zvrsGetClipVideoEnd(clip);
    }
}

// Output field order x source field order x field: which source rows make
// the field (source rows hold 0, 10, 20, 30, 40, 50). Where the field taken
// is not the wanted parity, each row is the mean of the two rows around it,
// or the one neighbour at an edge.
TEST_F(RenderSourceTest, FieldExtractionTable) {
    // For output order 1, source order 2, field 1, rows 0, 2 and 4 are wanted but the field lies
    // on rows 1, 3 and 5 (10, 30, 50). Row 0 takes its one neighbour, 10; row 2 is (10 + 30) / 2 =
    // 20; row 4 is (30 + 50) / 2 = 40.
    struct {
        int out, src, field;
        std::vector<int> rows;
    } cases[] = {
        {1, 0, 1, {0, 20, 40}},  {1, 0, 2, {10, 30, 50}}, {1, 1, 1, {0, 20, 40}},  {1, 1, 2, {10, 30, 50}},
        {1, 2, 1, {10, 20, 40}}, {1, 2, 2, {10, 30, 40}}, {2, 0, 1, {10, 30, 50}}, {2, 0, 2, {0, 20, 40}},
        {2, 1, 1, {10, 30, 40}}, {2, 1, 2, {10, 20, 40}}, {2, 2, 1, {10, 30, 50}}, {2, 2, 2, {0, 20, 40}},
    };
    for (auto& c : cases) {
        Item a = Clip(1, 1, 0);
        a.rowValues = true;
        a.fieldOrder = c.src;
        host.items = {a};
        DSGCV r{};
        r.dwSize = kDSGCVSize;
        r.nItem = 1;
        r.wWidth = 8;
        r.wHeight = 6;
        r.wBitCount = 24;
        r.nFieldOrder = c.out;
        void* clip = nullptr;
        ASSERT_EQ(zvrsGetClipVideoBegin(&clip, &r), 1);
        BITMAPINFOHEADER* f = nullptr;
        // A progressive clip time; for interlaced sources the field follows the time.
        ASSERT_EQ(zvrsGetClipVideo(clip, 0, &f, nullptr, 0, nullptr, c.field, nullptr), 1);
        // With a field order set, a clip source answers one field, half of the 6 rows requested;
        // the timeline source relies on this when it interleaves.
        ASSERT_EQ(f->biHeight, 3);
        std::vector<int> rows;
        for (int row = 0; row < 3; ++row)
            rows.push_back(Pixel(f, 0, row));
        EXPECT_EQ(rows, c.rows) << "out " << c.out << " src " << c.src << " field " << c.field;
        zvrsGetClipVideoEnd(clip);
    }
}

} // namespace
