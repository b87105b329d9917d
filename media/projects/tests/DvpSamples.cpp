/*
 * Builds two complete project trees in memory, one in the version 40 layout and one in the version
 * 35 layout, from the record and chunk helpers of DvpWriter. Each builder first fills its items,
 * project record, filter records and media records, then nests them in one Form call whose
 * argument order is the order of the sections in the file. The counts, sizes and file ids that one
 * section states about another are written by hand, so a changed record needs its matching numbers
 * changed too. Sections that are the same in both layouts come from shared helpers.
 */
#include "media/projects/tests/DvpSamples.h"

namespace dvptest {

namespace {

// Packs the values back to back, low byte first: 852 becomes 54 03. It fills both the id chunks
// and the size chunks, so a listed size has to fit in 16 bits.
Bytes Ids(std::initializer_list<uint16_t> values) {
    Bytes out;
    for (uint16_t v : values)
        out = Cat({out, Le16(v)});
    return out;
}

// Adds no terminator. Chunks that hold a terminated name, such as "prxy", append Bytes{0}
// themselves.
Bytes Text(const std::string& s) {
    return Bytes(s.begin(), s.end());
}

// Lists both layouts keep alike.
Node Cues() {
    return List("scue", {List("cue ", {Chunk("data", Cue(0, 0, 1, 0, "intro"))}),
                         List("cue ", {Chunk("data", Cue(0, 0, 4, 12, "verse"))})});
}

// The 852 in "szvp" must equal the length of the record in "dtvp", since the id, size and data
// chunks describe the same single entry.
Node Paths() {
    return List("spth", {Chunk("vpfh", Record(12).U32(4, 12).U16(8, 3).U16(10, 1)), Chunk("idvp", Ids({1})),
                         Chunk("szvp", Ids({852})), Chunk("dtvp", Record(852).Text(0, "path one"))});
}

// A raw list, because the content is two bare records of 32 and 14 bytes without chunk headers.
// The caption takes 25 bytes and so ends before the word at 30.
Node Scratch() {
    return RawList("sscr",
                   Cat({Record(32).Text(0, "Scratch Pad Project Data.").U16(30, 1), Record(14).U16(0, 3)}));
}

} // namespace

Node FullProject40() {
    // Has all four optional chunks. File id 1 is the one listed in "idav" below, and the level
    // falls from 100 at one second to 40 at three seconds.
    const Item clip{
        ItemRecord(196, 6, 1).U16(60, 1).Time(8, 0, 0, 0, 0).Time(16, 0, 0, 5, 0).Time(68, 0, 0, 1, 0),
        Record(256).Text(0, "first clip"), Cat({LevelPoint(0, 0, 1, 0, 100), LevelPoint(0, 0, 3, 0, 40)}),
        Cue(0, 0, 2, 0, "beat")};
    // File id 3 matches the "idim" entry. With only the record given, TrackItem writes no "anot",
    // "vmpt" or "ccue" chunk.
    const Item still{ItemRecord(196, 7, 3).Time(8, 0, 0, 0, 0).Time(16, 0, 0, 2, 0)};
    // Refers to no file, so the id stays 0. Its time code goes to offset 32, not 16 as in the
    // items above.
    const Item colour{ItemRecord(196, 12).Time(32, 0, 0, 2, 0).U32(64, 0x00FF8040)};
    // The counts repeat what Tracks receives below: two items on track 0, one on track 1.
    const Record proj = ProjectRecord(40, {{0, 2}, {1, 1}}, 30).Text(0, "full project");

    // The first word covers this head and the one entry after it, 532 + 308 = 840 bytes, which is
    // exactly what the "vfhd" data chunk holds.
    Record filterHead(532);
    filterHead.U32(0, 532 + 308).U32(4, 0x40000).U32(8, 1).Text(12, "vft_plug");
    const Record filterEntry =
        Record(308).U32(0, 344).U32(4, 0x22).U32(8, 0x40000).U32(16, 4).Text(24, "blur").Text(40, "Blur");
    // A 56-byte head and one 44-byte slot; the slot's fields are written as 56 + n to show their
    // offset inside it. The first word counts these 100 bytes but not the keys that follow.
    Record filter(56 + 44);
    filter.U32(0, 100).U32(32, 60).U32(36, 2).U32(52, 1).U32(56 + 4, 4).U32(56 + 32, 2).Text(56 + 8, "blur");
    // Head and slot take 24 bytes each: two pairs of words, then two 4-byte values. That agrees
    // with the 2 at 36 and at 56 + 32, and with the 4 at 56 + 4.
    const Bytes filterKeys =
        Cat({Le32(0), Le32(0), Le32(60), Le32(0), Le32(11), Le32(22),                     // head
             Le32(0), Le32(0), Le32(60), Le32(0), Bytes{1, 2, 3, 4}, Bytes{5, 6, 7, 8}}); // slot

    // Only the fixed part of the entry. The two format blocks follow it in "dtav", so "szav"
    // states 452 + 40 + 16 = 508, and the 40 at 332 equals the length of the video format.
    Record video(452);
    video.Text(4, "clip.avi").U32(268, 1).U32(272, 1).U32(332, 40).U32(360, 1).U16(396, 1);
    // A BITMAPINFOHEADER: its own size, 32 x 24 pixels, one plane, 24 bits.
    const Bytes videoFormat = Record(40).U32(0, 40).U32(4, 32).U32(8, 24).U16(12, 1).U16(14, 24);
    // 16-bit stereo PCM: the block align is 2 * 16 / 8 = 4, and 44100 * 4 gives the 176400 bytes
    // per second.
    const Bytes waveFormat =
        Record(16).U16(0, 1).U16(2, 2).U32(4, 44100).U32(8, 176400).U16(12, 4).U16(14, 16);

    // Lengths and counts inside the sections agree with their content: the 5 at offset 20 in
    // "vttl" is the length of "Title", and the 2 in "emkf" is the number of word pairs in "erec".
    // "edat" has three bytes, so the tree also covers an odd chunk with its pad byte.
    return Form({
        Header(0x50000, Bytes{1, 2, 3, 4}, Text("PREVIEW")),
        Info(std::string("Sample project"), std::string("Every section once")),
        List("veds", {Chunk("pref", Record(544).U32(0, 1)), Chunk("proj", proj),
                      Chunk("wpos", Repeat(Le32(10), 12))}),
        Tracks({{clip, still}, {colour}}),
        Cues(),
        List("sfom", {Chunk("svop", Record(584).U32(0, 584).U16(4, 64).U16(6, 30).U16(60, 1)),
                      Chunk("pvop", Record(84).U32(0, 84).U16(4, 64).U16(72, 1)),
                      Chunk("tseg", Record(112).U32(0, 5)), Chunk("ruse", Record(564).U16(0, 64))}),
        List("svfx",
             {Chunk("evfx", Record(148).Text(0, "fade").U32(28, 0x100).U32(104, 3)),
              Chunk("emkf", Record(12).U32(0, 30).U32(4, 2)),
              Chunk("erec", Cat({Le32(0), Le32(1), Le32(29), Le32(2)})), Chunk("edat", Bytes{9, 8, 7})}),
        List("soly", {Chunk("oitm", Record(108).U16(0, 1)), Chunk("omkf", Record(12).U32(0, 150).U32(4, 1)),
                      Chunk("orec", Record(112).U32(0, 0).F32(4, 50.0f))}),
        Paths(),
        List("stil", {List("vtmr", {Chunk("data", Record(12).U32(0, 0x40000).U16(4, 1))}),
                      List("vttl", {Chunk("data", Cat({Record(160).U32(20, 5), Text("Title")}))})}),
        List("colo", {List("ccmg", {Chunk("data", Cat({Le32(12), Le32(1), Le32(0)}))}),
                      List("dscc", {Chunk("data", Cat({Record(36).U32(0, 36).U32(24, 1), Le32(0), Le32(0),
                                                       Le32(0x8040)}))})}),
        Scratch(),
        List("sflt", {List("vfhd", {Chunk("data", Cat({filterHead, filterEntry}))}),
                      List("vfbd", {Chunk("data", Cat({Le32(12), Le32(1), Le32(0)}))}),
                      List("vffr", {Chunk("data", Cat({filter, filterKeys}))})}),
        List("sfil",
             {Chunk("vioh", Record(28).U32(0, 28).U16(4, 64).U16(6, 1).U16(8, 1).U16(10, 1)),
              Chunk("idav", Ids({1})), Chunk("szav", Ids({452 + 40 + 16})),
              Chunk("dtav", Cat({video, videoFormat, waveFormat})),
              Chunk("prxy", Cat({Text("proxy.avi"), Bytes{0}})), Chunk("cali", Record(20).U32(0, 1)),
              Chunk("idwv", Ids({2})), Chunk("szwv", Ids({396 + 16})),
              Chunk("dtwv", Cat({Record(396).Text(4, "music.wav"), waveFormat})), Chunk("idim", Ids({3})),
              Chunk("szim", Ids({412})), Chunk("dtim", Record(412).Text(4, "still.png").U32(316, 1)),
              Chunk("prxy", Cat({Text("still-proxy.png"), Bytes{0}}))}),
    });
}

Node FullProject35() {
    const Item title{ItemRecord(172, 11).Time(16, 0, 0, 3, 0)};
    // The empty braces leave note and cues unset, which omits their chunks. File id 5 matches
    // "idav" in this project, as 7 and 8 of the items below match "idqt" and "idan".
    const Item clip{ItemRecord(172, 1, 5).U16(60, 1).U32(116, 2).Time(8, 0, 0, 0, 0).Time(16, 0, 0, 4, 0),
                    {},
                    Cat({LevelPoint(0, 0, 0, 0, 100), LevelPoint(0, 0, 2, 0, 0)}),
                    {}};
    const Item colour{ItemRecord(172, 12).Time(32, 0, 0, 1, 0).U32(64, 0xFF)};
    const Item movie{ItemRecord(172, 6, 7)};
    const Item sequence{ItemRecord(172, 5, 8)};
    // Must agree with the Tracks call below: two, one and two items on tracks 0 to 2.
    const Record proj = ProjectRecord(35, {{0, 2}, {1, 1}, {2, 2}}, 25).Text(0, "old project");

    // Here the list head has 16 bytes and the entry 200, and the first word again covers both:
    // 216.
    Bytes filterList = Record(16).U32(0, 16 + 200).U32(4, 3).U16(8, 1).U32(12, 1);
    // Cat works on copies and returns a new vector, so filterList can be both a part and the
    // target.
    filterList = Cat({filterList, Record(200)
                                      .U32(4, 0x20)
                                      .U16(16, 1)
                                      .U16(24, 4)
                                      .Text(32, "blur")
                                      .Text(48, "Blur")
                                      .Text(96, "Soft")
                                      .U32(184, 1)});
    // The first word counts the 380 bytes of the record alone. The 8 at offset 352 equals the
    // number of bytes appended to it in "vffr".
    Record filter(352 + 28);
    filter.U32(0, 380).U32(348, 1).U16(352, 8).U32(356, 1);

    // The length is repeated in "szqt". The setters may come in any order, since each names its
    // own offset and none overlap.
    Record movieEntry(484);
    movieEntry.Text(4, "movie.mov")
        .U16(296, 16)
        .U16(298, 8)
        .U16(300, 8)
        .U16(302, 20)
        .U16(360, 600)
        .U32(388, 1)
        .U32(392, 1)
        .U16(340, 1)
        .U16(342, 8)
        .U16(344, 11025);
    // Its 400 bytes are repeated in "szan". The value at 280 needs a 32-bit field, as 12000000
    // exceeds 65535.
    Record sequenceEntry(400);
    sequenceEntry.Text(4, "frames.seq").U16(270, 10).U16(272, 8).U16(274, 6).U16(276, 24).U32(280, 12000000);
    // 8-bit mono PCM: one byte per sample, so the byte rate equals the sample rate of 8000.
    const Bytes waveFormat = Record(16).U16(0, 1).U16(2, 1).U32(4, 8000).U32(8, 8000).U16(12, 1).U16(14, 8);

    // Covers the absent cases too: no "pinf" or "prev", no comment chunk, and two empty "trak"
    // lists in "stil". The media entry has no video format block, so its size is 404 + 16 = 420.
    // "vioh" sets five words from offset 6, as many as there are id chunks.
    return Form({
        Header(0x30005),
        Info(std::string("Old sample"), {}),
        List("veds", {Chunk("proj", proj), Chunk("wpos", Repeat(Le32(3), 12))}),
        Tracks({{title, clip}, {colour}, {movie, sequence}}),
        Cues(),
        List("sfom", {Chunk("svop", Record(304).U32(0, 304).U16(4, 4).U16(6, 25)),
                      Chunk("pvop", Record(80).U32(0, 80).U16(4, 4).U16(6, 25))}),
        List("svfx", {Chunk("evfx", Record(96).U16(0, 1).Text(2, "wipe"))}),
        List("soly", {Chunk("oitm", Record(104).U16(0, 1).U32(16, 0).U32(20, 100))}),
        Paths(),
        List("stil", {List("trak", {List("titl", {Chunk("data", Record(136).U32(112, 5).U16(12, 24)),
                                                  Chunk("text", Text("Hello"))})}),
                      List("trak", {}), List("trak", {})}),
        Scratch(),
        List("sflt", {List("vfhd", {Chunk("data", filterList)}),
                      List("vfbd", {Chunk("data", Cat({Le32(12), Le32(1), Le32(0)}))}),
                      List("vffr", {Chunk("data", Cat({filter, Bytes{1, 2, 3, 4, 5, 6, 7, 8}}))})}),
        List("sfil",
             {Chunk("vioh",
                    Record(32).U32(0, 32).U16(4, 4).U16(6, 1).U16(8, 1).U16(10, 1).U16(12, 1).U16(14, 1)),
              Chunk("idav", Ids({5})), Chunk("szav", Ids({404 + 16})),
              Chunk("dtav", Cat({Record(404).Text(4, "a.avi").U32(272, 1), waveFormat})),
              Chunk("idwv", Ids({6})), Chunk("szwv", Ids({396 + 16})),
              Chunk("dtwv", Cat({Record(396).Text(4, "b.wav"), waveFormat})), Chunk("idim", Ids({9})),
              Chunk("szim", Ids({412})), Chunk("dtim", Record(412).Text(4, "c.png")), Chunk("idqt", Ids({7})),
              Chunk("szqt", Ids({484})), Chunk("dtqt", movieEntry), Chunk("idan", Ids({8})),
              Chunk("szan", Ids({400})), Chunk("dtan", sequenceEntry)}),
    });
}

} // namespace dvptest
