// The file list and the filters of current projects.

#include <cstring>

#include "media/projects/projreader/tests/ReaderTestSupport.h"

namespace dvptest {
namespace {

// Checks how zveOpenFiles and zveOpenFilter turn the sfil and sflt lists of a current project into
// records in memory. Section writes a project holding the given lists, opens it and reads its
// project record; a test then calls one reader and looks at the result through s(). The errors of
// the setup are cleared first, so a code found later belongs to the reader under test. Builder
// functions lay out the stored bytes at fixed offsets, with nonzero filler in places where the
// reader must answer 0.
class Section {
public:
    explicit Section(std::vector<Node> more) : open_(Write(Project40(std::move(more)))) {
        ok_ = zveOpenDSPrj() == 1;
        ClearError();
    }
    bool ok() const { return ok_; }
    DVPSECTIONS& s() { return open_.s(); }

private:
    OpenProject open_;
    bool ok_ = false;
};

// The chunk holds 28 bytes whatever size says, so the stated and the real size can differ. The
// counts at 6, 8 and 10 tell the reader which lists of ids, sizes and entries to expect behind it.
Node FileHeader(uint16_t video, uint16_t audio, uint16_t images, uint32_t size = 28, uint16_t version = 64) {
    return Chunk("vioh", Record(28).U32(0, size).U16(4, version).U16(6, video).U16(8, audio).U16(10, images));
}

Bytes Ids(std::initializer_list<uint16_t> values) {
    Bytes out;
    for (uint16_t v : values)
        out = Cat({out, Le16(v)});
    return out;
}

// A bitmap header of biSize 40 and a bit count, with a colour table of
// `colours` entries given as colours used.
Bytes VideoFormat(uint16_t bits, uint32_t colours, size_t tableEntries) {
    // The colour count and the table length are independent: VideoFormat(8, 256, 255) claims 256
    // colours but has only 40 + 4 * 255 = 1060 bytes.
    return Cat({Record(40).U32(0, 40).U16(14, bits).U32(32, colours), Bytes(4 * tableEntries, 0x80)});
}

// One video file entry with its formats, and the chunks that follow it.
std::vector<Node> VideoEntry(const Bytes& video, const Bytes& audio, bool proxy = false,
                             bool calibrated = false) {
    // The 9 at 2 and the 5 at 320 are filler that must not survive reading;
    // VideoEntriesWithTheirFormats expects 0 in both places.
    Record entry(452);
    entry.Text(4, "clip.avi").U16(2, 9).U32(320, 5);
    if (!video.empty())
        entry.U32(268, 1).U32(332, static_cast<uint32_t>(video.size()));
    // Video has a flag at 268 and a size at 332, but audio has only this flag. Its size follows
    // from the entry: what is left after the 452 fixed bytes and the video format.
    if (!audio.empty())
        entry.U32(272, 1);
    if (proxy)
        entry.U32(360, 1);
    if (calibrated)
        entry.U16(396, 1);
    std::vector<Node> chunks{Chunk("dtav", Cat({entry, video, audio}))};
    // The 300 bytes have no terminating zero and are longer than the 127 characters that the
    // reader keeps.
    if (proxy)
        chunks.push_back(Chunk("prxy", Bytes(300, 'p')));
    // The calibration stands behind the proxy when an entry has both, so the two chunks must be
    // pushed in this order.
    if (calibrated)
        chunks.push_back(Chunk("cali", Record(20).U32(16, 0xCA11)));
    return chunks;
}

// The caller states the sizes, which allows a wrong one. Each covers the dtav data alone, not the
// prxy and cali chunks behind it.
Node VideoList(const std::vector<std::vector<Node>>& entries, const std::vector<uint16_t>& sizes) {
    std::vector<Node> chunks{FileHeader(static_cast<uint16_t>(entries.size()), 0, 0),
                             Chunk("idav", Repeat(Le16(1), entries.size()))};
    Bytes sz;
    for (uint16_t s : sizes)
        sz = Cat({sz, Le16(s)});
    chunks.push_back(Chunk("szav", sz));
    for (const auto& entry : entries)
        chunks.insert(chunks.end(), entry.begin(), entry.end());
    return List("sfil", chunks);
}

TEST(ProjectFiles, NoFilesLeaveTheRecordZero) {
    Section p({List("sfil", {FileHeader(0, 0, 0)})});
    ASSERT_EQ(zveOpenFiles(), 1);
    const DVPFILES& f = *p.s().files;
    // The stored header says 28, but with all three counts at zero the record in memory stays
    // zero.
    EXPECT_EQ(f.header.HeaderSize(), 0u);
    EXPECT_EQ(f.videoFiles, nullptr);
}

TEST(ProjectFiles, VideoEntriesWithTheirFormats) {
    const Bytes eightBit = VideoFormat(8, 256, 256);
    const Bytes wave(16, 1);
    // The stated sizes are 452 + 1064 + 16 = 1532 for the first entry and 472 for the second.
    Section p({VideoList({VideoEntry(eightBit, wave, true, true), VideoEntry({}, Bytes(20, 2))},
                         {static_cast<uint16_t>(452 + eightBit.size() + 16), 452 + 20})});
    ASSERT_EQ(zveOpenFiles(), 1);
    const DVPFILES& f = *p.s().files;
    EXPECT_EQ(f.header.VideoCount(), 2);
    const DVPAVFILE& first = f.videoFiles[0];
    EXPECT_EQ(first.U16(2), 0);
    EXPECT_EQ(first.U32(320), 0u);
    ASSERT_NE(first.videoFormat, nullptr);
    // Offset 40 is the first byte of the colour table, so the table was copied along with the
    // bitmap header.
    EXPECT_EQ(first.videoFormat[40], 0x80);
    ASSERT_NE(first.audioFormat, nullptr);
    EXPECT_EQ(first.audioFormatSize, 16u);
    ASSERT_NE(first.proxy, nullptr);
    EXPECT_EQ(std::strlen(first.proxy), 127u);
    EXPECT_EQ(first.U32(360), 0u);
    // The calibration data lands directly behind the 452 entry bytes, so its own offset 16 becomes
    // 468.
    EXPECT_EQ(first.U32(452 + 16), 0xCA11u);
    EXPECT_EQ(first.reel, nullptr);
    // Audio without video: the rest of the entry.
    const DVPAVFILE& second = f.videoFiles[1];
    EXPECT_EQ(second.videoFormat, nullptr);
    EXPECT_EQ(second.audioFormatSize, 20u);
}

// An 8-bit format with 256 colours must take exactly 40 + 4 * 256 = 1064 bytes and a 24-bit one
// exactly 40. Audio is accepted at 16 bytes and refused at 15 and at 4097.
TEST(ProjectFiles, FormatSizesAreChecked) {
    const struct {
        const char* name;
        Bytes video;
        size_t audio;
        int result;
    } cases[] = {
        {"8-bit of 1064", VideoFormat(8, 256, 256), 0, 1},
        {"8-bit of 1060", VideoFormat(8, 256, 255), 0, 0},
        {"24-bit of 40", VideoFormat(24, 0, 0), 0, 1},
        {"24-bit of 44", VideoFormat(24, 0, 1), 0, 0},
        {"shorter than a header", Bytes(20, 0), 0, 0},
        {"audio 15", {}, 15, 0},
        {"audio 16", {}, 16, 1},
        {"audio 4097", {}, 4097, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes audio(c.audio, 3);
        // The stated size always matches the data built here, so a refusal comes from the format
        // and not from a wrong szav value.
        Section p({VideoList({VideoEntry(c.video, audio)},
                             {static_cast<uint16_t>(452 + c.video.size() + c.audio)})});
        EXPECT_EQ(zveOpenFiles(), c.result);
        if (!c.result) {
            EXPECT_EQ(LastError().code, 4020);
            EXPECT_EQ(LastError().module, 19651);
            // After a refusal the section must not show a partly read list.
            EXPECT_EQ(p.s().files->videoFiles, nullptr);
        }
    }
}

TEST(ProjectFiles, AudioAndImageEntries) {
    const struct {
        const char* name;
        uint16_t waveSize, imageSize;
        int result;
    } cases[] = {{"good", 400, 412, 1}, {"wave of 396", 396, 412, 0}, {"image of 413", 400, 413, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The fixed part of an audio entry is 396 bytes and the rest is its format: 400 leaves 4
        // bytes, while 396 leaves none and is refused.
        const Bytes wave = Cat({Record(396).U16(2, 1).U32(276, 5), Bytes(c.waveSize - 396, 4)});
        // The 1 at 316 goes with the prxy chunk behind the image. The 3 at 288 and the 8 at 268
        // are filler, which the reader replaces with 0xFFFFFFFF and 0.
        const Bytes image = Record(c.imageSize).U32(316, 1).U32(288, 3).U32(268, 8);
        Section p(
            {List("sfil", {FileHeader(0, 1, 1), Chunk("idwv", Ids({2})), Chunk("szwv", Ids({c.waveSize})),
                           Chunk("dtwv", wave), Chunk("idim", Ids({3})), Chunk("szim", Ids({c.imageSize})),
                           Chunk("dtim", image), Chunk("prxy", Bytes{'i', 0})})});
        EXPECT_EQ(zveOpenFiles(), c.result);
        const DVPFILES& f = *p.s().files;
        if (!c.result)
            continue;
        EXPECT_EQ(f.audioFiles[0].audioFormatSize, 4u);
        EXPECT_EQ(f.audioFiles[0].U32(276), 0u);
        EXPECT_EQ(f.imageFiles[0].U32(288), 0xFFFFFFFFu);
        EXPECT_EQ(f.imageFiles[0].U32(268), 0u);
        EXPECT_STREQ(f.imageFiles[0].proxy, "i");
    }
}

TEST(ProjectFiles, ListsReadBeforeAFailingOneStay) {
    const Bytes wave = Cat({Record(396), Bytes(4, 4)});
    // The header counts one image and its id and size are present, but no dtim chunk follows, so
    // the failure comes after the audio list is complete.
    Section p({List("sfil", {FileHeader(0, 1, 1), Chunk("idwv", Ids({2})), Chunk("szwv", Ids({400})),
                             Chunk("dtwv", wave), Chunk("idim", Ids({3})), Chunk("szim", Ids({412}))})});
    EXPECT_EQ(zveOpenFiles(), 0);
    EXPECT_NE(p.s().files->audioFiles, nullptr);
    EXPECT_EQ(p.s().files->imageFiles, nullptr);
}

// A filter list of n entries stored with 308 bytes each.
Node FilterHead(uint32_t version, uint32_t n, int64_t sizeChange = 0) {
    // A sizeChange moves the stated size, and a negative one also cuts the data below. With n = 2
    // the full list has 1148 bytes; -300 leaves 848, and -800 leaves 348, less than the 532-byte
    // head.
    const uint32_t size = static_cast<uint32_t>(532 + 308 * n + sizeChange);
    Record head(532);
    head.U32(0, size).U32(4, version).U32(8, n).Text(12, "folder");
    Bytes entries;
    for (uint32_t i = 0; i < n; ++i)
        entries = Cat({entries, Record(308).U32(0, 344).U32(16, 4 * (i + 1)).Text(24, "ref")});
    Bytes data = Cat({head, entries});
    data.resize(std::max<int64_t>(4, static_cast<int64_t>(data.size()) + std::min<int64_t>(sizeChange, 0)));
    return List("vfhd", {Chunk("data", data)});
}

// The size that fits is 8 + 4 * m, so 8, 12 and 16 go with 0, 1 and 2 records. The 0xEE bytes fill
// the places where the record pointers stand in memory.
Node Bodies(uint32_t m, uint32_t size) {
    return List("vfbd", {Chunk("data", Cat({Le32(size), Le32(m), Bytes(4 * m, 0xEE)}))});
}

// b is the byte length of one option record, and words holds the position of each key; a slot
// stores one option record per key.
struct Slot {
    uint32_t b;
    std::vector<uint32_t> words;
};

// A filter record whose trailing data follows the consecutive
// distribution: the head's keys and records, each slot's keys, each
// slot's option records (filled with the slot's number and the key's).
Node FilterRecord(uint32_t end, const std::vector<uint32_t>& headWords, const std::vector<Slot>& slots) {
    const uint32_t n = static_cast<uint32_t>(slots.size());
    Record rec(56 + 44 * n);
    rec.U32(0, 56 + 44 * n)
        .U32(32, end)
        .U32(36, static_cast<uint32_t>(headWords.size()))
        .U32(40, 0x1111)
        .U32(52, n);
    // Each slot takes 44 bytes behind the 56-byte head, with the option size at 4 and the key
    // count at 32. The 0x2222 at 36, like the 0x1111 at 40 in the head, must read back as 0.
    for (uint32_t s = 0; s < n; ++s)
        rec.U32(56 + 44 * s + 4, slots[s].b)
            .U32(56 + 44 * s + 32, static_cast<uint32_t>(slots[s].words.size()))
            .U32(56 + 44 * s + 36, 0x2222);
    // The regions are grouped by kind and not by slot. For head keys {7, 3, 5} and slots of 2, 1
    // and 3 keys with 4, 0 and 2 option bytes, they take 24, 12, 48 and 8 + 0 + 6 = 14 bytes.
    Bytes region1, region1Records, region2, region3;
    for (size_t k = 0; k < headWords.size(); ++k) {
        region1 = Cat({region1, Le32(headWords[k]), Le32(0)});
        region1Records = Cat({region1Records, Le32(static_cast<uint32_t>(1000 + k))});
    }
    for (uint32_t s = 0; s < n; ++s)
        for (size_t k = 0; k < slots[s].words.size(); ++k) {
            region2 = Cat({region2, Le32(slots[s].words[k]), Le32(0)});
            region3 = Cat({region3, Bytes(slots[s].b, static_cast<uint8_t>(16 * s + k))});
        }
    return List("vffr", {Chunk("data", Cat({rec, region1, region1Records, region2, region3}))});
}

TEST(ProjectFilters, ListVersionsAndBodies) {
    const struct {
        const char* name;
        uint32_t version;
        uint32_t bodiesSize;
        int64_t listChange;
        int result;
    } cases[] = {
        {"0x40000", 0x40000, 8, 0, 1},       {"0x30000", 0x30000, 8, 0, 1},
        {"0x50000", 0x50000, 8, 0, 0},       {"bodies size", 0x40000, 12, 0, 0},
        {"short list", 0x40000, 8, -300, 0}, {"tiny list", 0x40000, 8, -800, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Section p({List("sflt", {FilterHead(c.version, 2, c.listChange), Bodies(0, c.bodiesSize)})});
        EXPECT_EQ(zveOpenFilter(), c.result);
        const DVPFILTERS& f = *p.s().filters;
        if (!c.result) {
            EXPECT_EQ(LastError().code, 4020);
            EXPECT_EQ(f.list, nullptr);
            continue;
        }
        ASSERT_NE(f.list, nullptr);
        const DvpStored<532 + 344 * 2>& list = *reinterpret_cast<const DvpStored<532 + 344 * 2>*>(f.list);
        // Entries grow from 308 stored bytes to 344 in memory, and the size field is rewritten to
        // match: 1148 becomes 1220.
        EXPECT_EQ(list.U32(0), 532u + 344 * 2);
        EXPECT_EQ(list.U32(532 + 344 + 16), 8u);
        // Offset 308 is the first byte that the file did not supply for this entry.
        EXPECT_EQ(list.U32(532 + 344 + 308), 0u);
        EXPECT_EQ(f.bodies->count, 0u);
    }
}

TEST(ProjectFilters, EachSequenceTakesItsOwnPartOfTheTrailingData) {
    Section p({List("sflt", {FilterHead(0x40000, 1), Bodies(1, 12),
                             FilterRecord(90, {7, 3, 5}, {{4, {10, 20}}, {0, {30}}, {2, {40, 50, 60}}})})});
    ASSERT_EQ(zveOpenFilter(), 1);
    const DVPFILTERREC& rec = *p.s().filters->bodies->records[0];
    EXPECT_EQ(rec.U32(40), 0u);
    ASSERT_EQ(rec.KeyCount(), 3u);
    EXPECT_EQ(rec.keys[0].word, 0u); // the first key starts at 0
    EXPECT_EQ(rec.keys[1].word, 3u);
    EXPECT_EQ(rec.keys[2].word, 90u); // the last one at the end position
    DWORD value;
    std::memcpy(&value, rec.keys[2].record, 4);
    // The third head key was given the record 1000 + 2, which shows that the records start behind
    // all the keys.
    EXPECT_EQ(value, 1002u);
    ASSERT_EQ(rec.SlotCount(), 3u);
    const DVPFILTERSLOT* slots = rec.slots;
    EXPECT_EQ(slots[0].U32(36), 0u);
    ASSERT_EQ(slots[0].KeyCount(), 2u);
    EXPECT_EQ(slots[0].keys[1].word, 20u);
    EXPECT_EQ(slots[0].keys[1].record[3], 1);
    ASSERT_EQ(slots[1].KeyCount(), 1u);
    EXPECT_EQ(slots[1].keys[0].word, 30u);
    // An option size of 0 leaves the key without a record, and slot 2 must still find its own data
    // afterwards.
    EXPECT_EQ(slots[1].keys[0].record, nullptr);
    ASSERT_EQ(slots[2].KeyCount(), 3u);
    EXPECT_EQ(slots[2].keys[2].word, 60u);
    // The fill value is 16 * 2 + 0 = 32 for the first key of slot 2 and 16 * 2 + 2 = 34 for its
    // third.
    EXPECT_EQ(slots[2].keys[0].record[0], 32);
    EXPECT_EQ(slots[2].keys[2].record[1], 34);
}

TEST(ProjectFilters, BadRecordsFailTheSection) {
    // The huge counts would wrap if multiplied by the 8 bytes of a key in 32 bits: 0x7FFFFFFF * 8
    // becomes 0xFFFFFFF8. In the 100-byte record, 60 and 88 are the option size and key count of
    // slot 0.
    const struct {
        const char* name;
        Node record;
    } cases[] = {
        {"options without keys", FilterRecord(9, {}, {{16, {}}})},
        {"keys past the chunk", Sized(FilterRecord(9, {}, {{0, {1}}}), 12)},
        {"huge key count",
         List("vffr", {Chunk("data", Record(100).U32(0, 100).U32(52, 1).U32(60, 16).U32(88, 0x7FFFFFFF))})},
        {"huge head count", List("vffr", {Chunk("data", Record(56).U32(0, 56).U32(36, 0xFFFFFFFF))})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A good record stands before the bad one, so the test also shows that records already
        // read are dropped with the failing one.
        Section p(
            {List("sflt", {FilterHead(0x40000, 0), Bodies(2, 16), FilterRecord(5, {1, 2}, {}), c.record})});
        EXPECT_EQ(zveOpenFilter(), 0);
        EXPECT_EQ(LastError().code, 4020);
        EXPECT_EQ(p.s().filters->bodies, nullptr);
    }
}

} // namespace
} // namespace dvptest
