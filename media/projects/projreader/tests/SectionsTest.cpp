// Cues, formats, effects, overlays, paths, titles, colours and the scratch
// pad of current projects.

#include <cstring>

#include "media/projects/projreader/tests/ReaderTestSupport.h"

namespace dvptest {
namespace {

// Opens a basic project with more lists and reads its project section.
class Section {
public:
    // The basic project's lists come first and the given ones after them. The project section is
    // read here because a test calls the opener of its own section next.
    explicit Section(std::vector<Node> more, unsigned flags = 0)
        : open_(Write(Project40(std::move(more))), flags) {
        ok_ = zveOpenDSPrj() == 1;
        // Drops whatever opening the project recorded, so a later LastError speaks for the section
        // under test.
        ClearError();
    }
    bool ok() const { return ok_; }
    DVPSECTIONS& s() { return open_.s(); }

private:
    OpenProject open_;
    bool ok_ = false;
};

// Three cue lists give a count of 2: the empty one takes no slot, and the cue after it moves up to
// index 1. The 20 bytes following the last cue are ignored.
TEST(ProjectSections, CuesWithoutDataAreSkipped) {
    Section p({List("scue", {List("cue ", {Chunk("data", Cue(0, 0, 1, 2, "one"))}), List("cue ", {}),
                             List("cue ", {Chunk("data", Cat({Cue(0, 0, 3, 4, "two"), Bytes(20, 'x')}))})})});
    ASSERT_TRUE(p.ok());
    ASSERT_EQ(zveOpenCue(), 1);
    const DVPCUES& cues = *p.s().cues;
    ASSERT_EQ(cues.count, 2u);
    EXPECT_STREQ(cues.cues[0].Name(), "one");
    EXPECT_STREQ(cues.cues[1].Name(), "two");
    EXPECT_EQ(cues.cues[1].Time().Seconds(), 3);
}

// The size 584 and the version 64 are what the reader accepts; the failing cases below change one
// of them at a time.
Record Svop(uint16_t rate, uint16_t mode, uint16_t thousandths = 0) {
    return Record(584).U32(0, 584).U16(4, 64).U16(6, rate).U16(60, mode).U16(524, thousandths);
}

// The number of segment chunks is given apart from the count inside pvop, so a test can make the
// two disagree. Segment i is filled with the byte i + 1, which makes each one recognisable.
Node Formats(const Record& svop, const Record& pvop, int segments, const Record& ruse) {
    std::vector<Node> chunks{Chunk("svop", svop), Chunk("pvop", pvop)};
    for (int i = 0; i < segments; ++i)
        chunks.push_back(Chunk("tseg", Record(112).Fill(0, 112, static_cast<uint8_t>(i + 1))));
    chunks.push_back(Chunk("ruse", ruse));
    return List("sfom", chunks);
}

const Record kPvop = Record(84).U32(0, 84).U16(4, 64).U16(72, 2);
// The words at 504 and 508 are nonzero so that a test can see the reader clear them.
const Record kRuse = Record(564).U16(0, 64).U32(504, 5).U32(508, 6);

TEST(ProjectSections, FormatValues) {
    const struct {
        uint16_t rate, mode, thousandths;
        uint16_t wantThousandths, wantMode;
    } cases[] = {{30, 4, 0, 30000, 2}, {66, 3, 0, 464, 3}, {30, 1, 29970, 29970, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rate);
        Section p({Formats(Svop(c.rate, c.mode, c.thousandths), kPvop, 2, kRuse)});
        ASSERT_EQ(zveOpenFormat(), 1);
        const DVPFORMAT& f = *p.s().format;
        EXPECT_EQ(f.svop->U16(524), c.wantThousandths);
        EXPECT_EQ(f.svop->U16(60), c.wantMode);
        ASSERT_NE(f.segments, nullptr);
        EXPECT_EQ(f.segments[0].U32(48), 0u); // cleared in the first segment
        EXPECT_EQ(f.segments[0].U32(64), 0x01010101u);
        // Only the first segment loses its word at 48; the second keeps its fill.
        EXPECT_EQ(f.segments[1].U32(48), 0x02020202u);
        EXPECT_EQ(f.ruse->U32(504), 0u);
        EXPECT_EQ(f.ruse->U32(508), 0u);
    }
}

TEST(ProjectSections, FlagsLeaveOutSegments) {
    Section p({Formats(Svop(30, 0), kPvop, 0, kRuse)}, 1);
    ASSERT_EQ(zveOpenFormat(), 1);
    EXPECT_EQ(p.s().format->segments, nullptr);
    // The count still says 2 although no segments were loaded, so code using the format has to
    // check the segments pointer and not the count alone.
    EXPECT_EQ(p.s().format->pvop->SegmentCount(), 2);
}

// The ruse chunk comes last, so its bad version shows that svop, read before it, is dropped as
// well. Each case spoils one thing, such as a count of 2 with a single segment chunk.
TEST(ProjectSections, BadFormatsFailAndLeaveTheRecordEmpty) {
    struct Case {
        const char* name;
        Node list;
    };
    const Case cases[] = {
        {"svop version", Formats(Record(584).U32(0, 584).U16(4, 63), kPvop, 2, kRuse)},
        {"svop size", Formats(Record(584).U32(0, 585).U16(4, 64), kPvop, 2, kRuse)},
        {"pvop size", Formats(Svop(30, 0), Record(84).U32(0, 82).U16(4, 64), 0, kRuse)},
        {"ruse version", Formats(Svop(30, 0), kPvop, 2, Record(564).U16(0, 4))},
        {"a segment missing", Formats(Svop(30, 0), kPvop, 1, kRuse)},
        {"huge segment count",
         Formats(Svop(30, 0), Record(84).U32(0, 84).U16(4, 64).U16(72, 0xFFFF), 1, kRuse)},
        {"short svop", List("sfom", {Chunk("svop", Bytes(100, 0))})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Section p({c.list});
        EXPECT_EQ(zveOpenFormat(), 0);
        EXPECT_EQ(LastError().code, 4020);
        EXPECT_EQ(p.s().format->svop, nullptr);
        EXPECT_EQ(p.s().format->ruse, nullptr);
    }
}

// The first effect has two keys in 16 bytes, 8 bytes a key. Its words at 100 and 8 hold 77 and 55
// only to be seen cleared.
TEST(ProjectSections, EffectsWithKeysAndOptions) {
    // An odd option size gets its pad byte; a second effect without the
    // option bit keeps no options whatever its stored size.
    Section p({List("svfx",
                    {Chunk("evfx", Record(148).U32(28, 0x100).U32(104, 3).U32(100, 77)),
                     Chunk("emkf", Record(12).U32(0, 9).U32(4, 2).U32(8, 55)),
                     Chunk("erec", Cat({Le32(1), Le32(2), Le32(3), Le32(4)})), Chunk("edat", Bytes{7, 8, 9}),
                     Chunk("evfx", Record(148).U32(104, 5)), Chunk("emkf", Record(12)), Chunk("erec", {})})});
    ASSERT_EQ(zveOpenEffect(), 1);
    const DVPEFFECTS& e = *p.s().effects;
    ASSERT_EQ(e.count, 2u);
    const DVPEFFECT& first = e.effects[0];
    EXPECT_EQ(first.U32(100), 0u);
    ASSERT_NE(first.keyHeader, nullptr);
    EXPECT_EQ(first.keyHeader->KeyCount(), 2u);
    EXPECT_EQ(first.keyHeader->U32(8), 0u);
    // The keys are addressed by byte: offset 12 is the low byte of the fourth word, 4.
    EXPECT_EQ(first.keyHeader->effectKeys[12], 4);
    ASSERT_NE(first.optionData, nullptr);
    EXPECT_EQ(first.optionData[2], 9);
    const DVPEFFECT& second = e.effects[1];
    // The file stores an option size of 5 here, but without bit 0x100 at offset 28 it is set to 0.
    EXPECT_EQ(second.OptionSize(), 0u);
    EXPECT_EQ(second.optionData, nullptr);
}

TEST(ProjectSections, EffectKeysPastTheirChunkFail) {
    // The key count 0x7FFFFFFF needs far more than the 16 bytes present. The failure also takes
    // back the effect record that was read before it.
    Section p({List("svfx", {Chunk("evfx", Record(148)), Chunk("emkf", Record(12).U32(4, 0x7FFFFFFF)),
                             Chunk("erec", Bytes(16, 0))})});
    EXPECT_EQ(zveOpenEffect(), 0);
    EXPECT_EQ(LastError().code, 4020);
    EXPECT_EQ(p.s().effects->count, 0u);
    EXPECT_EQ(p.s().effects->effects, nullptr);
}

// Two tracks: track 0 with an overlay item and a plain one, track 102 with
// an overlay item that never gets a record.
std::vector<Node> OverlayProject(std::vector<Node> overlays) {
    std::vector<Node> lists = Basic40();
    lists[2] =
        List("veds", {Chunk("pref", Record(544)), Chunk("proj", ProjectRecord(40, {{0, 2}, {102, 1}}, 30))});
    // The 1 at offset 60 marks an overlay item. The second item of track 0 leaves it out and so
    // needs no overlay record.
    lists[3] = Tracks({{Item{ItemRecord(196, 1).U16(60, 1)}, Item{ItemRecord(196, 1)}},
                       {Item{ItemRecord(196, 1).U16(60, 1)}}});
    lists.push_back(List("soly", std::move(overlays)));
    return lists;
}

TEST(ProjectSections, OverlaysFollowTheItemsOfTheFirstTracks) {
    OpenProject open(Write(Form(OverlayProject(
        {Chunk("oitm", Record(108).U16(0, 1).U32(84, 5)), Chunk("omkf", Record(12).U32(0, 30).U32(4, 2)),
         Chunk("orec", Cat({Record(112).U32(0, 4), Record(112).U32(0, 8)}))}))));
    // The project has to be read first, since the number of overlays is taken from its items and
    // not from the overlay list.
    ASSERT_EQ(zveOpenDSPrj(), 1);
    ASSERT_EQ(zveOpenOverlay(), 1);
    const DVPOVERLAYS& o = *open.s().overlays;
    // One of the three items counts: the second is not marked, and track 102 lies outside the
    // tracks searched.
    ASSERT_EQ(o.count, 1u);
    EXPECT_EQ(o.overlays[0].U32(84), 0u);
    ASSERT_NE(o.overlays[0].keyHeader, nullptr);
    EXPECT_EQ(o.overlays[0].keyHeader->overlayKeys[1].U32(0), 8u);
}

// The two key chunks are not equally required. Without "orec" the overlay opens with a key header
// that counts 2 keys and a null key pointer; without "omkf" the whole section fails.
TEST(ProjectSections, OverlayKeyChunks) {
    {
        OpenProject open(
            Write(Form(OverlayProject({Chunk("oitm", Record(108)), Chunk("omkf", Record(12).U32(4, 2))}))));
        ASSERT_EQ(zveOpenDSPrj(), 1);
        ASSERT_EQ(zveOpenOverlay(), 1);
        EXPECT_EQ(open.s().overlays->overlays[0].keyHeader->overlayKeys, nullptr);
    }
    {
        OpenProject open(Write(Form(OverlayProject({Chunk("oitm", Record(108))}))));
        ASSERT_EQ(zveOpenDSPrj(), 1);
        ClearError();
        EXPECT_EQ(zveOpenOverlay(), 0);
        EXPECT_EQ(LastError().code, 4020);
        EXPECT_EQ(open.s().overlays->overlays, nullptr);
    }
}

// The list holds two paths whatever the header says; only the header's size, version and count
// vary.
Node Paths(uint32_t headerSize, uint16_t version, uint16_t count) {
    std::vector<Node> chunks{Chunk("vpfh", Record(12).U32(4, headerSize).U16(8, version).U16(10, count)),
                             Chunk("idvp", Cat({Le16(5), Le16(6)})),
                             Chunk("szvp", Cat({Le16(852), Le16(852)}))};
    for (int i = 0; i < 2; ++i)
        chunks.push_back(Chunk("dtvp", Record(852).U32(0, 100 + i)));
    return List("spth", chunks);
}

TEST(ProjectSections, PathHeaders) {
    const struct {
        uint32_t size;
        uint16_t version, count;
        int result;
    } cases[] = {{12, 3, 2, 1}, {12, 3, 0, 1}, {12, 2, 2, 0},
                 {16, 3, 2, 0}, {12, 3, 3, 0}, {12, 3, 0xFFFF, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.size << " " << c.version << " " << c.count);
        Section p({Paths(c.size, c.version, c.count)});
        EXPECT_EQ(zveOpenPath(), c.result);
        const DVPPATHS& paths = *p.s().paths;
        if (c.result && c.count) {
            EXPECT_EQ(paths.ids[1], 6);
            EXPECT_EQ(paths.paths[1].U32(0), 101u);
        } else {
            EXPECT_EQ(paths.paths, nullptr);
        }
    }
}

// The length is written as given, apart from the real size of the text, so a title can claim more
// than it holds.
Node Title(uint32_t length, const std::string& text, uint32_t range = 0, int32_t low = 0, int32_t high = 0) {
    const Bytes record =
        Record(160).U32(20, length).U32(28, 0xABCD).U32(136, range).U32(148, low).U32(152, high);
    return List("vttl", {Chunk("data", Cat({record, Bytes(text.begin(), text.end())}))});
}

TEST(ProjectSections, TitlesWithTexts) {
    Section p({List("stil", {List("vtmr", {Chunk("data", Record(12).U32(0, 0x40000).U16(4, 2))}),
                             Title(5, "hello", 1, 3, 3), Title(0, "")})});
    ASSERT_EQ(zveOpenTitle(), 1);
    const DVPTITLES& t = *p.s().titles;
    ASSERT_EQ(t.Count(), 2);
    EXPECT_EQ(t.titles[0].U32(28), 0u);
    ASSERT_NE(t.titles[0].text, nullptr);
    // The file stores the five letters without an end byte, so the reader has to supply the zero
    // this comparison needs.
    EXPECT_STREQ(t.titles[0].text, "hello");
    EXPECT_EQ(t.titles[1].text, nullptr);
}

TEST(ProjectSections, AFailingTitleEmptiesItsSlot) {
    const struct {
        const char* name;
        Node title;
    } cases[] = {
        {"range", Title(0, "", 1, 10, 5)},
        {"text past its chunk", Title(0x7FFFFFFF, "abc")},
        {"length overflowing", Title(0xFFFFFFFF, "abc")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Section p(
            {List("stil", {List("vtmr", {Chunk("data", Record(12).U32(0, 0x40000).U16(4, 1))}), c.title})});
        EXPECT_EQ(zveOpenTitle(), 0);
        EXPECT_EQ(LastError().code, 4020);
        // One bad title discards the whole title record, not just its own entry.
        EXPECT_EQ(p.s().titles, nullptr);
    }
}

// The data is always 20 bytes: size, count and three zero words. A larger stated count therefore
// has nothing behind it.
Node Colours(uint32_t size, int32_t count, std::vector<Node> records) {
    std::vector<Node> lists{List(
        "ccmg", {Chunk("data", Cat({Le32(size), Le32(static_cast<uint32_t>(count)), Repeat(Le32(0), 3)}))})};
    for (Node& n : records)
        lists.push_back(std::move(n));
    return List("colo", lists);
}

// All key words come first, 8 bytes each, and all values follow them. The 0xFFFF beside a word is
// only a filler that the reader replaces with a pointer to the key's value.
Node Colour(uint32_t size, std::vector<std::pair<uint32_t, uint32_t>> keys) {
    Bytes words, values;
    for (const auto& [word, value] : keys) {
        words = Cat({words, Le32(word), Le32(0xFFFF)});
        values = Cat({values, Le32(value)});
    }
    const Bytes record = Record(36).U32(0, size).U32(24, static_cast<uint32_t>(keys.size())).U32(28, 0x1234);
    return List("dscc", {Chunk("data", Cat({record, words, values}))});
}

TEST(ProjectSections, ColoursAndTheirKeys) {
    const struct {
        const char* name;
        uint32_t size;
        int32_t count;
        uint32_t recordSize;
        int result;
    } cases[] = {
        {"good", 20, 3, 36, 1},
        {"size 24", 24, 3, 36, 0},
        {"record 40", 20, 3, 40, 0},
        {"negative", 4, -1, 36, 0},
        {"wrapping", 8, 0x40000000, 36, 0},
        {"huge", 8 + 4 * 0x1000000u, 0x1000000, 36, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Section p(
            {Colours(c.size, c.count,
                     {Colour(c.recordSize, {{0, 10}, {9, 20}}), Colour(36, {}), Colour(36, {{4, 30}})})});
        EXPECT_EQ(zveOpenColor(), c.result);
        const DVPCOLOURS& colours = *p.s().colours;
        if (!c.result) {
            EXPECT_EQ(LastError().code, 4020);
            EXPECT_EQ(colours.colours, nullptr);
            continue;
        }
        ASSERT_EQ(colours.count, 3);
        EXPECT_EQ(colours.size, 20u);
        const DVPCOLOUR& first = colours.colours[0];
        EXPECT_EQ(first.U32(28), 0u);
        ASSERT_EQ(first.KeyCount(), 2u);
        EXPECT_EQ(first.keys[1].word, 9u);
        // Key 1 takes the second entry of the value part, 20, and not the 0xFFFF stored next to
        // its word.
        EXPECT_EQ(*first.keys[1].value, 20u);
        EXPECT_EQ(colours.colours[1].keys, nullptr);
        EXPECT_EQ(*colours.colours[2].keys[0].value, 30u);
    }
}

TEST(ProjectSections, ScratchPad) {
    // The header is 32 bytes with the count at offset 30. Two entries take 28 bytes, 14 each, so
    // entries[27] is the last byte.
    const Bytes content = Cat({Record(32).U16(30, 2), Bytes(28, 3)});
    {
        Section p({RawList("sscr", content)});
        ASSERT_EQ(zveOpenScratch(), 1);
        ASSERT_NE(p.s().scratch->header, nullptr);
        EXPECT_EQ(p.s().scratch->header->Count(), 2);
        EXPECT_EQ(p.s().scratch->entries[27], 3);
    }
    {
        Section p({RawList("sscr", content)}, 1);
        EXPECT_EQ(zveOpenScratch(), 1);
        // With flag 1 the call succeeds without loading the list, so success alone does not mean
        // there is a header.
        EXPECT_EQ(p.s().scratch->header, nullptr);
    }
    const struct {
        const char* name;
        std::vector<Node> lists;
    } failing[] = {
        {"missing", {}},
        {"negative count", {RawList("sscr", Record(32).U16(30, 0xFFFF))}},
        {"entries past the list", {RawList("sscr", Cat({Record(32).U16(30, 3), Bytes(28, 3)}))}},
    };
    for (const auto& c : failing) {
        SCOPED_TRACE(c.name);
        Section p(c.lists);
        EXPECT_EQ(zveOpenScratch(), 0);
        EXPECT_EQ(LastError().code, 4020);
        EXPECT_EQ(p.s().scratch->header, nullptr);
    }
}

} // namespace
} // namespace dvptest
