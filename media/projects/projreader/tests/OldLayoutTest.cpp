// Projects of the older layout, converted into the current records.

#include <cmath>
#include <cstring>

#include "media/projects/projreader/tests/ReaderTestSupport.h"

namespace dvptest {
namespace {

// An older project with the given tracks (counts from the lists given)
// and more lists behind them.
std::vector<Node> OldProject(const std::vector<std::pair<int, std::vector<Item>>>& tracks,
                             std::vector<Node> more, uint32_t fps = 30) {
    // The project record needs pairs of track number and item count, while Tracks needs only the
    // item lists, in the same order. Both come from one argument, so they cannot disagree.
    std::vector<std::pair<int, uint32_t>> counts;
    std::vector<std::vector<Item>> lists;
    for (const auto& [track, items] : tracks) {
        counts.emplace_back(track, static_cast<uint32_t>(items.size()));
        lists.push_back(items);
    }
    // The project list stands at index 2 and the tracks behind it; further lists are appended
    // after both.
    std::vector<Node> all = {Header(0x30005), Info(std::string("s"), {}),
                             List("veds", {Chunk("proj", ProjectRecord(35, counts, fps))}), Tracks(lists)};
    all.insert(all.end(), more.begin(), more.end());
    return all;
}

// Plays the part for older projects that Section plays for current ones, but takes the complete
// set of lists and the opening flags. The project record is read in the constructor because the
// other readers build on it: overlays, titles and colours are derived from its items.
class Old {
public:
    explicit Old(const std::vector<Node>& lists, unsigned flags = 0) : open_(Write(Form(lists)), flags) {
        ok_ = zveOpenDSPrj() == 1;
        // Drops whatever the setup recorded, so the tests below see only the error of the reader
        // they call.
        ClearError();
    }
    bool ok() const { return ok_; }
    DVPSECTIONS& s() { return open_.s(); }
    DVPPROJ& proj() { return *open_.s().project->proj; }

private:
    OpenProject open_;
    bool ok_ = false;
};

TEST(OldLayout, ProjectRecordIsConverted) {
    std::vector<Node> lists = Basic35();
    // Replaces the project list and keeps the other lists of Basic35, which supply the two items
    // of track 0 checked at the end. Most values written here repeat their own offset, so a
    // misplaced field shows where it came from.
    lists[2] = List("veds", {Chunk("proj", ProjectRecord(35, {{0, 2}}, 25)
                                               .Text(0, "old project")
                                               .U32(268 + 16, 0x77) // words of a track without items
                                               .U32(3516, 0x3516)
                                               .U16(3618, 0x18)
                                               .U32(3620, 0x3620)
                                               .U32(3624, 0x3624)
                                               .U32(3632, 0x3632)),
                             Chunk("wpos", Repeat(Le32(7), 12))});
    Old p(lists);
    ASSERT_TRUE(p.ok());
    const DVPPROJ& proj = p.proj();
    EXPECT_STREQ(reinterpret_cast<const char*>(proj.bytes), "old project");
    EXPECT_EQ(proj.FramesPerSecond(), 25);
    EXPECT_EQ(proj.U32(3516), 0x3516u);
    EXPECT_EQ(proj.U16(3618), 0x18);
    // The fields from 3620 on move: 3620 goes to 3624 and 3624 to 3628, which leaves a new zero
    // field at 3620, while 3632 goes to 3896.
    EXPECT_EQ(proj.U32(3620), 0u);
    EXPECT_EQ(proj.U32(3624), 0x3620u);
    EXPECT_EQ(proj.U32(3628), 0x3624u);
    // A plain copy would leave 0x32, the low byte of the stored 0x3632, at this place.
    EXPECT_EQ(proj.bytes[3632], 0);
    EXPECT_EQ(proj.U32(3896), 0x3632u);
    EXPECT_EQ(proj.U32(3900), 1u);
    EXPECT_EQ(proj.U32(3904), 0u);
    // Track entries are 16 bytes from 268 on, so the 0x77 was written into track 1. That track has
    // no items, and its words are cleared instead of copied.
    EXPECT_EQ(proj.Track(1).U32(0), 0u);
    EXPECT_EQ(p.s().project->pref, nullptr);
    EXPECT_EQ(p.s().project->windows[1].U32(0), 7u);
    const DVPITEM& first = proj.items[0][0];
    EXPECT_EQ(first.FileId(), 3);
    EXPECT_EQ(first.LevelPointCount(), 2u);
    EXPECT_EQ(first.levelPoints[1].Level(), 75);
    EXPECT_STREQ(first.cues[0].Name(), "start");
    EXPECT_STREQ(reinterpret_cast<const char*>(proj.items[0][1].note), "a note");
}

// Flags of 1 must not stop the project from being read; only the window positions are left out.
TEST(OldLayout, FlagsLeaveTheWindowsZero) {
    Old p(Basic35(), 1);
    ASSERT_TRUE(p.ok());
    EXPECT_EQ(p.s().project->windows[0].U32(0), 0u);
}

TEST(OldLayout, AllLevelPointsAreKept) {
    Bytes points;
    // The level equals the index, so reading back 149 proves that the last point is kept and in
    // its place. The frame is i % 30 to stay below the 30 frames per second of the project.
    for (int i = 0; i < 150; ++i)
        points = Cat({points, LevelPoint(0, 0, 0, i % 30, i)});
    // No note: the search for the level points starts at the top again.
    Old p(OldProject(
        {{0, {Item{ItemRecord(172, 1).U32(116, 150).U32(128, 1), {}, points, Cue(0, 0, 0, 1, "c")}}}}, {}));
    ASSERT_TRUE(p.ok());
    const DVPITEM& item = p.proj().items[0][0];
    ASSERT_EQ(item.LevelPointCount(), 150u);
    EXPECT_EQ(item.levelPoints[149].Level(), 149);
    // The cue chunk follows the 150 level points and must still be found after them.
    ASSERT_NE(item.cues, nullptr);
}

// The item states its level points at 116 and its cues at 128, and each row claims more than its
// chunks hold: 3 points with one stored, 0x7FFFFFFF with no chunk, and 2 cues with one stored.
TEST(OldLayout, CountsLargerThanTheirChunksAreRefused) {
    const struct {
        const char* name;
        Item item;
    } cases[] = {
        {"level points", Item{ItemRecord(172, 1).U32(116, 3), {}, LevelPoint(0, 0, 0, 0, 1), {}}},
        {"no level point chunk", Item{ItemRecord(172, 1).U32(116, 0x7FFFFFFF)}},
        {"cues", Item{ItemRecord(172, 1).U32(128, 2), {}, {}, Cue(0, 0, 0, 0, "c")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Uses OpenProject directly, since the constructor of Old would make the failing call
        // itself and then clear the error that is checked here.
        OpenProject open(Write(Form(OldProject({{0, {c.item}}}, {}))));
        ClearError();
        EXPECT_EQ(zveOpenDSPrj(), 0);
        EXPECT_EQ(LastError().code, 4020);
        EXPECT_EQ(LastError().module, 19655);
        // The track must not keep items whose points or cues could not be read.
        EXPECT_EQ(open.s().project->proj->items[0], nullptr);
    }
}

Node OldFormats(const Record& svop, const Record& pvop) {
    return List("sfom", {Chunk("svop", svop), Chunk("pvop", pvop)});
}

// The frame rate becomes thousandths in a 16-bit field: 30 gives 30000, but 70 gives 70000 - 65536
// = 4464. A 0 at 18 of the pvop becomes 3, and any other value used here stays.
TEST(OldLayout, FormatRecordsAreConverted) {
    const struct {
        uint16_t rate, pvop18;
        uint32_t pvopSize;
        int result;
        uint16_t thousandths, want18;
    } cases[] = {{30, 0, 80, 1, 30000, 3}, {70, 5, 84, 1, 4464, 5}, {30, 0, 82, 0, 0, 0}};
    for (const auto& c : cases) {
        // The pvop chunk holds 80 bytes in every row and only its stated size changes: 80 and 84
        // are accepted, 82 is refused.
        SCOPED_TRACE(c.rate);
        Old p(OldProject(
            {}, {OldFormats(Record(304).U32(0, 304).U16(4, 4).U16(6, c.rate).U32(236, 9).U32(212, 0x212),
                            Record(80).U32(0, c.pvopSize).U16(4, 4).U16(6, 25).U16(18, c.pvop18))}));
        ASSERT_TRUE(p.ok());
        EXPECT_EQ(zveOpenFormat(), c.result);
        const DVPFORMAT& f = *p.s().format;
        if (!c.result) {
            EXPECT_EQ(LastError().code, 4020);
            // The svop record is valid in the refused row too, so a bad pvop must take it down as
            // well.
            EXPECT_EQ(f.svop, nullptr);
            continue;
        }
        // The 304 bytes of the old record become 584, and the size field gives the new length.
        EXPECT_EQ(f.svop->U32(0), 584u);
        EXPECT_EQ(f.svop->U16(4), 64);
        EXPECT_EQ(f.svop->U16(524), c.thousandths);
        // The stored 9 comes back as 1, while the neighbouring 0x212 at 212 is copied unchanged.
        EXPECT_EQ(f.svop->U32(236), 1u);
        EXPECT_EQ(f.svop->U32(212), 0x212u);
        EXPECT_EQ(f.pvop->U32(0), 84u);
        EXPECT_EQ(f.pvop->U16(18), c.want18);
        // The pvop rate is converted in the same way, 25 * 1000, but is kept at offset 70.
        EXPECT_EQ(f.pvop->U16(70), 25000);
        EXPECT_EQ(f.pvop->SegmentCount(), 0);
        EXPECT_EQ(f.segments, nullptr);
        EXPECT_EQ(f.ruse, nullptr);
    }
}

TEST(OldLayout, EffectsAreConverted) {
    // The name has ten characters, one more than the nine that the converted record keeps.
    Old p(OldProject(
        {}, {List("svfx", {Chunk("evfx", Record(96).U16(0, 3).Text(2, "0123456789").U32(68, 0x68))})}));
    ASSERT_TRUE(p.ok());
    ASSERT_EQ(zveOpenEffect(), 1);
    const DVPEFFECT& e = p.s().effects->effects[0];
    EXPECT_EQ(e.U16(0), 3);
    EXPECT_EQ(std::strlen(reinterpret_cast<const char*>(e.bytes + 2)), 9u);
    EXPECT_EQ(e.U32(68), 0x68u);
    // The stored record has zeros at 72 and 76, so the two halves, like the 40 at 112, are put in
    // by the conversion.
    EXPECT_EQ(e.F32(72), 0.5f);
    EXPECT_EQ(e.F32(76), 0.5f);
    EXPECT_EQ(e.U32(112), 40u);
}

TEST(OldLayout, OverlaysGetKeysFromTheirItems) {
    // 10 frames long, start 100, end 200: keys at 0 and 9, valued 100 and
    // 100 + round(9 * 100 / 10) = 190. An item of no length keeps both keys
    // at 0, valued start.
    const struct {
        int outFrames;
        uint32_t secondPosition;
        float secondValue;
    } cases[] = {{10, 9, 190.0f}, {0, 0, 100.0f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.outFrames);
        // The times at 8 and 16 lie outFrames apart, which gives the item its length. The overlay
        // record holds no length of its own, so the keys depend on the item that uses it.
        Item item{ItemRecord(172, 1).U16(60, 1).Time(8, 0, 0, 1, 0).Time(16, 0, 0, 1, c.outFrames)};
        Old p(OldProject(
            {{0, {item}}},
            {List("soly", {Chunk("oitm", Record(104).U16(0, 2).U32(12, 0xC).U32(16, 100).U32(20, 200))})}));
        ASSERT_TRUE(p.ok());
        ASSERT_EQ(zveOpenOverlay(), 1);
        const DVPOVERLAY& o = p.s().overlays->overlays[0];
        EXPECT_EQ(o.Kind(), 2);
        const DVPKEYHEADER& keys = *o.keyHeader;
        EXPECT_EQ(keys.Length(), static_cast<DWORD>(c.outFrames));
        ASSERT_EQ(keys.KeyCount(), 2u);
        EXPECT_EQ(keys.overlayKeys[0].U32(0), 0u);
        EXPECT_EQ(keys.overlayKeys[0].F32(4), 100.0f);
        // The last key stands at the length less one. For a length of 0 it has to stop at 0, since
        // the field is unsigned and 0 - 1 would give a huge position.
        EXPECT_EQ(keys.overlayKeys[1].U32(0), c.secondPosition);
        EXPECT_EQ(keys.overlayKeys[1].F32(4), c.secondValue);
        EXPECT_EQ(keys.overlayKeys[1].F32(16), 100.0f);
        // The 0xC stored at 12 of the overlay is carried into the key.
        EXPECT_EQ(keys.overlayKeys[1].U32(36), 0xCu);
        // The 2 was given only in the oitm record, so opening the overlays also changes the item
        // that was read before.
        EXPECT_EQ(p.proj().items[0][0].OverlayKind(), 2);
    }
}

// FilesFiltersTest.cpp has the same helper; the unnamed namespaces keep the two definitions apart
// when the tests are linked.
Bytes Ids(std::initializer_list<uint16_t> values) {
    Bytes out;
    for (uint16_t v : values)
        out = Cat({out, Le16(v)});
    return out;
}

// The movie entry describes its picture and sound in loose fields, from which the reader must
// build a bitmap header and a wave format. Duration and scale give the frame rate: 600 / 20 = 30.
// Sound is 2 channels of 12 bits at 22050 samples per second.
Record Movie(uint16_t w, uint16_t h, uint16_t bits, uint16_t duration, uint16_t scale, bool sound) {
    Record r(484);
    r.Text(4, "movie.mov")
        .U16(296, w)
        .U16(298, h)
        .U16(300, bits)
        .U16(302, duration)
        .U16(360, scale)
        .U32(388, 1);
    if (sound)
        r.U32(392, 1).U16(340, 2).U16(342, 12).U16(344, 22050);
    return r;
}

TEST(OldLayout, MoviesAndSequencesJoinTheVideoList) {
    // Items: kind 6 and 8 on the movie's stored id 7, kind 5 on 7, kind 8
    // on 1: the first movie is renumbered to 1 and the second (stored id 1)
    // to 2, which must not move the items the first one renumbered.
    const std::vector<Item> items = {Item{ItemRecord(172, 6, 7)}, Item{ItemRecord(172, 8, 7)},
                                     Item{ItemRecord(172, 5, 7)}, Item{ItemRecord(172, 8, 1)},
                                     Item{ItemRecord(172, 5, 9)}};
    const Bytes av = Cat({Record(404).Text(4, "a.avi").U32(264, 0x264), Bytes{}});
    // The header counts one ordinary video at 6, two movies at 12 and one sequence at 14. Their
    // ids, sizes and entries follow in that order, and so do the 1 + 2 + 1 = 4 entries of the
    // joined list.
    Node sfil = List(
        "sfil",
        {Chunk("vioh", Record(32).U32(0, 32).U16(4, 4).U16(6, 1).U16(12, 2).U16(14, 1)),
         Chunk("idav", Ids({0})), Chunk("szav", Ids({404})), Chunk("dtav", av), Chunk("idqt", Ids({7, 1})),
         Chunk("szqt", Ids({484, 484})), Chunk("dtqt", Movie(160, 120, 8, 20, 600, true)),
         Chunk("dtqt", Movie(3, 2, 24, 0, 600, false)), Chunk("idan", Ids({9})), Chunk("szan", Ids({400})),
         Chunk("dtan", Record(400).U16(270, 48).U16(272, 32).U16(274, 24).U16(276, 24).U32(280, 25000000))});
    Old p(OldProject({{0, items}}, {sfil}));
    ASSERT_TRUE(p.ok());
    ASSERT_EQ(zveOpenFiles(), 1);
    const DVPFILES& f = *p.s().files;
    EXPECT_EQ(f.header.U32(0), 32u);
    ASSERT_EQ(f.header.VideoCount(), 4);
    // The joined files get their index in the list as id, replacing the stored 7, 1 and 9.
    EXPECT_EQ(f.videoIds[1], 1);
    EXPECT_EQ(f.videoIds[3], 3);
    EXPECT_EQ(f.videoFiles[0].U32(264), 0x264u);

    const DVPAVFILE& movie = f.videoFiles[1];
    EXPECT_STREQ(reinterpret_cast<const char*>(movie.bytes + 4), "movie.mov");
    // Rate and scale are given in millionths, so 30 frames per second is 30000000 over 1000000.
    EXPECT_EQ(movie.U32(284), 30000000u);
    EXPECT_EQ(movie.U32(288), 1000000u);
    ASSERT_NE(movie.videoFormat, nullptr);
    // The format is a plain byte pointer, so it is copied into a record before its fields are
    // read. 1064 bytes are the 40 of the header and 256 colours of 4 bytes.
    DvpStored<1064> bitmap;
    std::memcpy(bitmap.bytes, movie.videoFormat, 1064);
    EXPECT_EQ(movie.VideoFormatSize(), 1064u);
    // 160 pixels of one byte need no row padding, so the image size is 160 * 120 = 19200.
    EXPECT_EQ(bitmap.U32(20), 19200u);
    EXPECT_EQ(bitmap.U32(32), 256u);
    EXPECT_EQ(bitmap.bytes[40 + 4 * 200], 200); // a grey table
    ASSERT_NE(movie.audioFormat, nullptr);
    DvpStored<18> wave;
    std::memcpy(wave.bytes, movie.audioFormat, 18);
    // The 12 bits are rounded up to 16. Two channels then take 4 bytes per sample frame, and 22050
    // * 4 = 88200 bytes per second.
    EXPECT_EQ(wave.U16(14), 16);
    EXPECT_EQ(wave.U16(12), 4);
    EXPECT_EQ(wave.U32(8), 88200u);

    const DVPAVFILE& still = f.videoFiles[2];
    EXPECT_EQ(still.U32(284), 0u); // no frame duration, no rate
    DvpStored<40> small;
    std::memcpy(small.bytes, still.videoFormat, 40);
    // A row of 3 pixels at 24 bits has 9 bytes and is padded to 12, so two rows take 24.
    EXPECT_EQ(small.U32(20), 24u);
    EXPECT_EQ(still.audioFormat, nullptr);

    const DVPAVFILE& sequence = f.videoFiles[3];
    EXPECT_EQ(sequence.U32(268), 1u);
    // The width of a sequence moves from 270 to 292, while its rate of 25000000 is already in
    // millionths and is copied as it is.
    EXPECT_EQ(sequence.U32(292), 48u);
    EXPECT_EQ(sequence.U32(284), 25000000u);

    const DVPITEM* it = p.proj().items[0];
    EXPECT_EQ(it[0].FileId(), 1);
    EXPECT_EQ(it[1].FileId(), 1);
    // Kind 5 refers to sequences, not movies. No sequence has the stored id 7, so this item keeps
    // it, while the kind 5 item on 9 is given the new id 3.
    EXPECT_EQ(it[2].FileId(), 7);
    EXPECT_EQ(it[3].FileId(), 2);
    EXPECT_EQ(it[4].FileId(), 3);
}

// An older header must state 32 bytes. The sound case sets the audio flag in an entry of exactly
// 404 bytes, which leaves nothing for a format; a wave entry likewise needs more than 396, and 2
// extra bytes are enough.
TEST(OldLayout, OldFileEntriesAreChecked) {
    const struct {
        const char* name;
        Node sfil;
        int result;
    } cases[] = {
        {"nothing", List("sfil", {Chunk("vioh", Record(32).U32(0, 32).U16(4, 4))}), 1},
        {"header size", List("sfil", {Chunk("vioh", Record(32).U32(0, 28).U16(4, 4))}), 0},
        {"sound of nothing",
         List("sfil", {Chunk("vioh", Record(32).U32(0, 32).U16(4, 4).U16(6, 1)), Chunk("idav", Ids({0})),
                       Chunk("szav", Ids({404})), Chunk("dtav", Record(404).U32(272, 1))}),
         0},
        {"wave of 396",
         List("sfil", {Chunk("vioh", Record(32).U32(0, 32).U16(4, 4).U16(8, 1)), Chunk("idwv", Ids({0})),
                       Chunk("szwv", Ids({396})), Chunk("dtwv", Record(396))}),
         0},
        {"wave",
         List("sfil",
              {Chunk("vioh", Record(32).U32(0, 32).U16(4, 4).U16(8, 1)), Chunk("idwv", Ids({0})),
               Chunk("szwv", Ids({398})), Chunk("dtwv", Cat({Record(396).U16(290, 5), Bytes{1, 2}}))}),
         1},
        {"image of 413",
         List("sfil", {Chunk("vioh", Record(32).U32(0, 32).U16(4, 4).U16(10, 1)), Chunk("idim", Ids({0})),
                       Chunk("szim", Ids({413})), Chunk("dtim", Record(413))}),
         0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Old p(OldProject({}, {c.sfil}));
        ASSERT_TRUE(p.ok());
        EXPECT_EQ(zveOpenFiles(), c.result);
        if (!c.result) {
            EXPECT_EQ(LastError().code, 4020);
        }
    }
}

// Titles are stored per track, as stil, then one trak for each track, then its titl lists, so the
// outer order must follow the tracks of the project.
Node TitleList(std::vector<std::vector<Node>> tracks) {
    std::vector<Node> lists;
    for (auto& titles : tracks)
        lists.push_back(List("trak", titles));
    return List("stil", lists);
}

// The text is stored without a terminating zero, yet the reader must hand out a proper string, as
// the comparison with "hello" requires.
Node OldTitle(uint32_t bits, uint32_t code, uint16_t size, const std::string& text) {
    return List(
        "titl",
        {Chunk("data", Record(136).U32(108, bits).U32(96, code).U16(12, size).U32(112, 5).U32(100, 7)),
         Chunk("text", Bytes(text.begin(), text.end()))});
}

TEST(OldLayout, TitlesComeFromTheTitleItems) {
    // 0x10020000 is set in every row. Bit 2 brings in 0x10000, the codes 1, 2 and 7 give 0x10,
    // 0x20 and 0x40, and 0x1 appears where the bits are 0 or 2. Sizes are held between 1 and 128:
    // 0 becomes 1, 500 becomes 128 and 64 stays.
    const struct {
        uint32_t bits, code;
        uint16_t size;
        uint32_t flags;
        uint16_t wantSize;
    } cases[] = {
        {0xF, 1, 0, 0x10020000 | 0x10000 | 0x40000 | 0x100000 | 0x400000 | 0x10, 1},
        {0x0, 2, 500, 0x10020000 | 0x1 | 0x20, 128},
        {0x2, 7, 64, 0x10020000 | 0x10000 | 0x1 | 0x40, 64},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bits);
        // Items of kind 11 are titles. The item of kind 1 behind it has no titl list and must not
        // be counted.
        Old p(OldProject({{0, {Item{ItemRecord(172, 11)}, Item{ItemRecord(172, 1)}}}},
                         {TitleList({{OldTitle(c.bits, c.code, c.size, "hello")}})}));
        ASSERT_TRUE(p.ok());
        ASSERT_EQ(zveOpenTitle(), 1);
        const DVPTITLES& t = *p.s().titles;
        EXPECT_EQ(t.Version(), 0x40000u);
        ASSERT_EQ(t.Count(), 1);
        EXPECT_EQ(t.titles[0].Flags(), c.flags);
        EXPECT_EQ(t.titles[0].U16(32), c.wantSize);
        // This is ten times the 7 that OldTitle stores at 100.
        EXPECT_EQ(t.titles[0].U32(60), 70u);
        EXPECT_STREQ(t.titles[0].text, "hello");
    }
}

TEST(OldLayout, TracksOfTitles) {
    {
        // A first item holding 2: no titles, no list needed.
        Old p(OldProject({{0, {Item{ItemRecord(172, 11).U32(0, 2)}}}}, {List("stil", {})}));
        ASSERT_EQ(zveOpenTitle(), 1);
        EXPECT_EQ(p.s().titles->Count(), 0);
        // Success without titles still leaves a record with a count of 0, whereas the failure
        // below leaves no record at all.
        EXPECT_EQ(p.s().titles->titles, nullptr);
    }
    {
        // With a title somewhere, every track with items needs its list.
        Old p(OldProject({{0, {Item{ItemRecord(172, 11)}}}, {1, {Item{ItemRecord(172, 1)}}}},
                         {TitleList({{OldTitle(0, 1, 10, "t")}})}));
        EXPECT_EQ(zveOpenTitle(), 0);
        EXPECT_EQ(LastError().code, 4020);
        EXPECT_EQ(p.s().titles, nullptr);
    }
}

TEST(OldLayout, ColoursComeFromTheColourItems) {
    // Items of kind 12 are colours, and the item of kind 1 between them must be skipped without
    // leaving a gap. The first lasts 2 seconds at 30 frames, or 60 frames, so its last frame is
    // 59.
    Old p(OldProject(
        {{0,
          {Item{ItemRecord(172, 12).Time(32, 0, 0, 2, 0).U32(64, 0xFF00)}, Item{ItemRecord(172, 1)},
           Item{ItemRecord(172, 12).Time(32, 0, 0, 0, 1).U32(64, 0x00FF)}}}},
        {}));
    ASSERT_TRUE(p.ok());
    ASSERT_EQ(zveOpenColor(), 1);
    const DVPCOLOURS& c = *p.s().colours;
    // Older projects store no colour list, so there is no size to take over; the whole record is
    // built from the items.
    EXPECT_EQ(c.size, 0u);
    ASSERT_EQ(c.count, 2);
    EXPECT_EQ(c.colours[0].U32(20), 59u);
    EXPECT_EQ(c.colours[1].U32(4), 1u);
    // One stored colour becomes two keys, on the first and the last frame.
    ASSERT_EQ(c.colours[0].KeyCount(), 2u);
    EXPECT_EQ(c.colours[0].keys[0].word, 0u);
    EXPECT_EQ(c.colours[0].keys[1].word, 59u);
    EXPECT_EQ(*c.colours[0].keys[1].value, 0xFF00u);
}

// A filter list of entries: flags, option size, the two switches.
Node OldFilterHead(int32_t major,
                   const std::vector<std::tuple<uint32_t, uint16_t, uint32_t, uint32_t>>& entries) {
    // The older list has a head of 16 bytes and entries of 200, against 532 and 308 in the current
    // layout. Its version is split into a major number at 4 and a minor one at 8.
    Bytes data = Record(16)
                     .U32(0, static_cast<uint32_t>(16 + 200 * entries.size()))
                     .U32(4, static_cast<uint32_t>(major))
                     .U16(8, 2)
                     .U32(12, static_cast<uint32_t>(entries.size()));
    for (const auto& [flags, size, first, second] : entries)
        data = Cat({data, Record(200)
                              .U32(4, flags)
                              .U16(24, size)
                              .Text(32, "ref")
                              .Text(48, "name")
                              .Text(96, "cat")
                              .U32(184, first)
                              .U32(188, second)});
    return List("vfhd", {Chunk("data", data)});
}

// A filter record of slots (filter index, data).
Node OldFilterRecord(const std::vector<std::pair<uint32_t, Bytes>>& slots) {
    const uint32_t n = static_cast<uint32_t>(slots.size());
    // The older record has a head of 352 bytes and slots of 28. A slot states the length of its
    // data and the filter it uses, counted from 1; the data of all slots follows in slot order.
    Record rec(352 + 28 * n);
    rec.U32(0, 352 + 28 * n).U32(4, 4).U32(344, 0x344).U32(348, n);
    Bytes data;
    for (uint32_t s = 0; s < n; ++s) {
        rec.U16(352 + 28 * s, static_cast<uint16_t>(slots[s].second.size()))
            .U32(352 + 28 * s + 4, slots[s].first);
        data = Cat({data, slots[s].second});
    }
    return List("vffr", {Chunk("data", Cat({rec, data}))});
}

TEST(OldLayout, FiltersAreRebuilt) {
    Old p(OldProject({}, {List("sflt", {OldFilterHead(3, {{4, 4, 1, 0}, {0x20, 2, 0, 1}}),
                                        List("vfbd", {Chunk("data", Cat({Le32(12), Le32(1), Le32(0)}))}),
                                        OldFilterRecord({{1, Bytes{1, 2, 3}}, {2, Bytes{5, 6, 7, 8}}})})}));
    ASSERT_TRUE(p.ok());
    ASSERT_EQ(zveOpenFilter(), 1);
    const DVPFILTERS& f = *p.s().filters;
    const DvpStored<532 + 344 * 2>& list = *reinterpret_cast<const DvpStored<532 + 344 * 2>*>(f.list);
    EXPECT_EQ(list.U32(0), 532u + 688);
    // Major 3 and minor 2 are joined as 3 * 0x10000 + 2.
    EXPECT_EQ(list.U32(4), 0x30002u);
    EXPECT_EQ(list.U32(532 + 4), 1u); // kind 4 becomes 1
    EXPECT_EQ(list.U32(532 + 300), 4u);
    EXPECT_EQ(list.U32(532 + 344 + 300), 8u);
    EXPECT_STREQ(reinterpret_cast<const char*>(list.bytes + 532 + 24), "ref");
    const DVPFILTERREC& rec = *f.bodies->records[0];
    EXPECT_EQ(rec.U32(0), 56u + 88);
    // The 0x344 was stored at 344 and moves to 48 of the shorter head.
    EXPECT_EQ(rec.U32(48), 0x344u);
    ASSERT_EQ(rec.SlotCount(), 2u);
    const DVPFILTERSLOT& one = rec.slots[0];
    // The option size comes from the first list entry, not from the 3 bytes that the slot stores.
    // The missing fourth byte is filled with 0.
    EXPECT_EQ(one.OptionSize(), 4u);
    ASSERT_EQ(one.KeyCount(), 1u);
    EXPECT_EQ(one.keys[0].record[2], 3);
    EXPECT_EQ(one.keys[0].record[3], 0);
    const DVPFILTERSLOT& two = rec.slots[1];
    // The second entry has 2-byte options and its last switch set, so the slot's 4 bytes are two
    // records: 5, 6 for the first key and 7, 8 for the second.
    ASSERT_EQ(two.KeyCount(), 2u);
    EXPECT_EQ(two.keys[1].word, 29u);
    EXPECT_EQ(two.keys[1].record[1], 8);
    EXPECT_EQ(two.U32(28), 29u);
}

TEST(OldLayout, BadFiltersAreRefused) {
    // The size 12 covers the two leading words and one record pointer; the rows without filter
    // records use 8 and a count of 0.
    const Node bodies = List("vfbd", {Chunk("data", Cat({Le32(12), Le32(1), Le32(0)}))});
    // An index must lie between 1 and the number of entries, so with one entry both 0 and 2 are
    // refused. With both switches off, 3 bytes do not fit a 2-byte option. An option of no bytes
    // is allowed when the slot has no data.
    const struct {
        const char* name;
        Node sflt;
        int result;
    } cases[] = {
        {"major 4",
         List("sflt", {OldFilterHead(4, {}), List("vfbd", {Chunk("data", Cat({Le32(8), Le32(0)}))})}), 0},
        {"no entries",
         List("sflt", {OldFilterHead(3, {}), List("vfbd", {Chunk("data", Cat({Le32(8), Le32(0)}))})}), 1},
        {"index 0",
         List("sflt", {OldFilterHead(3, {{1, 4, 0, 0}}), bodies, OldFilterRecord({{0, Bytes{1}}})}), 0},
        {"index past the list",
         List("sflt", {OldFilterHead(3, {{1, 4, 0, 0}}), bodies, OldFilterRecord({{2, {}}})}), 0},
        {"data longer than the option",
         List("sflt", {OldFilterHead(3, {{1, 2, 0, 0}}), bodies, OldFilterRecord({{1, Bytes{1, 2, 3}}})}), 0},
        {"no option space",
         List("sflt", {OldFilterHead(3, {{1, 0, 0, 0}}), bodies, OldFilterRecord({{1, {}}})}), 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Old p(OldProject({}, {c.sflt}));
        ASSERT_TRUE(p.ok());
        EXPECT_EQ(zveOpenFilter(), c.result);
        const DVPFILTERS& f = *p.s().filters;
        if (!c.result) {
            EXPECT_EQ(LastError().code, 4020);
            // The filter list itself is valid in the rows with a bad record, but it must not stay
            // behind without its bodies.
            EXPECT_EQ(f.list, nullptr);
            continue;
        }
        // Tells the two accepted rows apart: the one without option space has a record whose slot
        // has no keys, and the one without entries has no records.
        if (f.bodies->count) {
            const DVPFILTERREC& rec = *f.bodies->records[0];
            EXPECT_EQ(rec.U32(0), 56u + 44);
            EXPECT_EQ(rec.slots[0].U32(28), 0u);
            EXPECT_EQ(rec.slots[0].KeyCount(), 0u);
        } else {
            // With no entries the converted list is only its 532-byte head.
            EXPECT_EQ(reinterpret_cast<const DvpStored<4>*>(f.list)->U32(0), 532u);
        }
    }
}

} // namespace
} // namespace dvptest
