// The project record and the tracks of current projects.

#include <cstring>

#include "media/projects/projreader/tests/ReaderTestSupport.h"

namespace dvptest {
namespace {

// The expected values are the ones Basic40 writes, so a change to its records has to be matched
// here.
TEST(ProjectTracks, BasicProjectReadsWhole) {
    const std::string path = Write(Form(Basic40()));
    OpenProject open(path);
    ASSERT_EQ(zveOpenDSPrj(), 1);
    const DVPPROJECT& p = *open.s().project;
    EXPECT_EQ(p.header->Version(), 0x50000u);
    EXPECT_STREQ(p.info->subject, "subject");
    ASSERT_NE(p.pref, nullptr);
    EXPECT_EQ(p.pref->U32(0), 0x11u);
    // The wpos chunk holds twelve words of 7, 48 bytes. Word 12 of the third 16-byte window sits
    // at 2 * 16 + 12 = 44 and is the chunk's last, so this shows that all of it was read.
    EXPECT_EQ(p.windows[2].U32(12), 7u);
    const DVPPROJ& proj = *p.proj;
    EXPECT_EQ(proj.FramesPerSecond(), 30);
    EXPECT_EQ(proj.U32(3556), 0u);        // cleared after reading
    EXPECT_EQ(proj.Track(0).U32(12), 0u); // the pointer slot is 0
    ASSERT_NE(proj.items[0], nullptr);
    const DVPITEM& first = proj.items[0][0];
    EXPECT_EQ(first.Kind(), 1);
    EXPECT_EQ(first.FileId(), 3);
    EXPECT_EQ(first.LevelPointCount(), 2u);
    EXPECT_EQ(first.levelPoints[1].Level(), 75);
    EXPECT_EQ(first.note, nullptr);
    ASSERT_NE(first.cues, nullptr);
    EXPECT_STREQ(first.cues[0].Name(), "start");
    // The second item is the reverse of the first: it has a note but no level points, and a part
    // without data leaves a null pointer.
    const DVPITEM& second = proj.items[0][1];
    ASSERT_NE(second.note, nullptr);
    EXPECT_STREQ(reinterpret_cast<const char*>(second.note), "a note");
    EXPECT_EQ(second.levelPoints, nullptr);
}

// A level point takes 12 bytes and an item keeps at most 99. The count is the whole points in the
// chunk, cut to 99: 1200 bytes hold 100 and give 99, 13 bytes give 1 with a byte left over, and 11
// bytes give 0 without an error.
TEST(ProjectTracks, LevelPointsKeepTheFirst98AndTheLast) {
    const struct {
        size_t bytes;
        uint32_t count;
    } cases[] = {{100 * 12, 99}, {99 * 12, 99}, {13, 1}, {11, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes);
        Bytes points;
        // Each point's level is its index plus one, so a level read back tells which stored point
        // it came from.
        for (size_t i = 0; i < c.bytes / 12; ++i)
            points = Cat({points, LevelPoint(0, 0, 0, static_cast<int>(i), static_cast<int32_t>(i + 1))});
        // Cuts or pads to the exact byte size: the 13-byte case gets one stray byte, the 11-byte
        // case only zeros.
        points.resize(c.bytes, 0);
        std::vector<Node> lists = Basic40();
        lists[3] = Tracks({{Item{ItemRecord(196, 1), {}, points, {}}, Item{ItemRecord(196, 2), {}, {}, {}}}});
        OpenProject open(Write(Form(lists)));
        ASSERT_EQ(zveOpenDSPrj(), 1);
        const DVPITEM& item = open.s().project->proj->items[0][0];
        EXPECT_EQ(item.LevelPointCount(), c.count);
        if (c.bytes == 100 * 12) {
            // Of 100 points, indexes 0 to 97 keep levels 1 to 98. The last slot takes level 100,
            // the final stored point, and level 99 is dropped.
            EXPECT_EQ(item.levelPoints[97].Level(), 98);
            EXPECT_EQ(item.levelPoints[98].Level(), 100);
        }
        if (c.count == 1) {
            EXPECT_EQ(item.levelPoints[0].Level(), 1);
        }
    }
}

TEST(ProjectTracks, ItemsAndTracksFollowTheCounts) {
    // Track 0 has 3 items but two lists; track 1 has none and no list;
    // track 2's list is the second one.
    std::vector<Node> lists = Basic40();
    // The pairs are track number and item count, so track 1 has a count of 0.
    lists[2] =
        List("veds", {Chunk("pref", Record(544)), Chunk("proj", ProjectRecord(40, {{0, 3}, {2, 1}}, 25)),
                      Chunk("wpos", Bytes(48, 0))});
    lists[3] = Tracks({{Item{ItemRecord(196, 1)}, Item{ItemRecord(196, 2)}}, {Item{ItemRecord(196, 9)}}});
    OpenProject open(Write(Form(lists)));
    ASSERT_EQ(zveOpenDSPrj(), 1);
    const DVPPROJ& proj = *open.s().project->proj;
    EXPECT_EQ(proj.items[0][1].Kind(), 2);
    // The third item has no list of its own. It still gets a slot, which stays zero, and the
    // project opens.
    EXPECT_EQ(proj.items[0][2].Kind(), 0);
    EXPECT_EQ(proj.items[1], nullptr);
    ASSERT_NE(proj.items[2], nullptr);
    // A track with no items uses up no list. Were lists matched by track number, track 2 would
    // find none here, as there are only two.
    EXPECT_EQ(proj.items[2][0].Kind(), 9);
}

TEST(ProjectTracks, MissingChunksOfAnItem) {
    // No "anot": the search starts again at the top of the item's list. No
    // "item": the item stays zero and gets no note.
    std::vector<Node> lists = Basic40();
    lists[3] = Tracks({{Item{ItemRecord(196, 1), {}, LevelPoint(0, 0, 0, 1, 5), Cue(0, 0, 0, 0, "c")},
                        Item{{}, Record(256).Text(0, "n"), LevelPoint(0, 0, 0, 1, 6), {}}}});
    OpenProject open(Write(Form(lists)));
    ASSERT_EQ(zveOpenDSPrj(), 1);
    const DVPITEM* items = open.s().project->proj->items[0];
    EXPECT_EQ(items[0].LevelPointCount(), 1u);
    ASSERT_NE(items[0].cues, nullptr);
    EXPECT_EQ(items[1].Kind(), 0);
    EXPECT_EQ(items[1].note, nullptr);
    // Level points are read even for the item whose record is missing; only the note depends on
    // the record.
    EXPECT_EQ(items[1].LevelPointCount(), 1u);
}

TEST(ProjectTracks, FlagsLeaveOutPreferencesAndWindows) {
    // With flag 1 the records for preferences and windows exist but stay zero, although the file
    // stores 0x11 and 7 there. The tracks are read as usual.
    OpenProject open(Write(Form(Basic40())), 1);
    ASSERT_EQ(zveOpenDSPrj(), 1);
    const DVPPROJECT& p = *open.s().project;
    ASSERT_NE(p.pref, nullptr);
    EXPECT_EQ(p.pref->U32(0), 0u);
    EXPECT_EQ(p.windows[0].U32(0), 0u);
    EXPECT_EQ(p.proj->Track(0).ItemCount(), 2u);
}

TEST(ProjectTracks, WithoutPreferencesTheProjectStaysEmpty) {
    std::vector<Node> lists = Basic40();
    // The project record counts two items and the window bytes are all 1, so the zeros below show
    // that neither chunk was read once "pref" was not found. The call still returns 1.
    lists[2] = List("veds", {Chunk("proj", ProjectRecord(40, {{0, 2}}, 30)), Chunk("wpos", Bytes(48, 1))});
    OpenProject open(Write(Form(lists)));
    ASSERT_EQ(zveOpenDSPrj(), 1);
    const DVPPROJ& proj = *open.s().project->proj;
    EXPECT_EQ(proj.Track(0).ItemCount(), 0u);
    EXPECT_EQ(proj.items[0], nullptr);
    EXPECT_EQ(open.s().project->windows[0].U32(0), 0u);
}

// A short record, a missing list, or a count that its list cannot hold
// fail with 4020 and leave no items behind.
TEST(ProjectTracks, DamagedProjectsFail) {
    struct Case {
        const char* name;
        std::vector<Node> lists;
    };
    std::vector<Case> cases;
    {
        std::vector<Node> l = Basic40();
        // Basic40 returns header, texts, project list and tracks in that order, so index 2 is the
        // project list and the last entry is the track list.
        l.erase(l.begin() + 2);
        cases.push_back({"no project list", l});
    }
    {
        std::vector<Node> l = Basic40();
        l.pop_back();
        cases.push_back({"no track list", l});
    }
    {
        std::vector<Node> l = Basic40();
        l[2] = List("veds", {Chunk("pref", Record(544)), Chunk("proj", Record(3000))});
        cases.push_back({"short project record", l});
    }
    {
        std::vector<Node> l = Basic40();
        // The first item is whole and the second is 100 bytes instead of 196, so the failure comes
        // after an item has already been read.
        l[3] = Tracks({{Item{ItemRecord(196, 1)}, Item{Bytes(100, 0)}}});
        cases.push_back({"short item", l});
    }
    {
        std::vector<Node> l = Basic40();
        l[2] = List("veds",
                    {Chunk("pref", Record(544)), Chunk("proj", ProjectRecord(40, {{0, 0x7FFFFFFF}}, 30))});
        cases.push_back({"huge count", l});
    }
    {
        std::vector<Node> l = Basic40();
        // The chunk states 0x10000 bytes but holds a single 12-byte point.
        Node points = Sized(Chunk("vmpt", LevelPoint(0, 0, 0, 0, 1)), 0x10000);
        Node kit = List("tkit", {Chunk("item", ItemRecord(196, 1)), points});
        l[3] = List("zltk", {List("trak", {kit})});
        cases.push_back({"level points past the file", l});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OpenProject open(Write(Form(c.lists)));
        // Clears what earlier cases left, so the code and module checked below come from this
        // call.
        ClearError();
        EXPECT_EQ(zveOpenDSPrj(), 0);
        EXPECT_EQ(LastError().code, 4020);
        EXPECT_EQ(LastError().module, 19652);
        // The project record itself outlives the failure; only its items are gone.
        EXPECT_EQ(open.s().project->proj->items[0], nullptr);
    }
}

} // namespace
} // namespace dvptest
