// What every filter plug-in answers through its three exports, the same
// skeleton in each.
#include <gtest/gtest.h>

#include <cstring>
#include <ctime>

#include "effects/vfilters/tests/VftTestHost.h"

using namespace vfttest;

namespace {

// Runs one set of parameterised tests against three filter plug-ins, with the facts that differ
// between them held in a table of expected values. A record gives the plug-in's file, the texts
// and numbers it must report, and the option bytes of its default first and last key. The
// instantiation at the end makes one copy of each test per record, and GetParam hands the record
// to the test body. The body loads the plug-in through Plugin, builds pictures and key sequences
// with the host helpers, and checks return codes and bytes. Options are compared as raw bytes, so
// no plug-in's own option struct is needed here.
struct Identity {
    const char* file;
    const char* refName;
    const char* name;
    const char* menu;
    const char* category;
    const char* categoryMenu;
    int optionSize;
    int helpId;
    std::vector<BYTE> first, last; // default option records
};

// Lays the values out low byte first, as the option records hold them in memory: 70 becomes 46 00
// 00 00. The cast to unsigned keeps the shift free of sign bits.
std::vector<BYTE> Ints(std::initializer_list<int32_t> values) {
    std::vector<BYTE> out;
    for (int32_t v : values)
        for (int i = 0; i < 4; ++i)
            out.push_back(BYTE(uint32_t(v) >> (8 * i)));
    return out;
}

// The table is built at the first call, so it is ready whatever the order of static
// initialisation. A new plug-in needs just a row here to go through all the tests.
const std::vector<Identity>& Identities() {
    static const std::vector<Identity> table = {
        {"grainfilter", "Quarro zvAN", "Add Noise", "&Add Noise", "Special", "&Special", 8, 1, Ints({0, 10}),
         Ints({0, 70})},
        {"paintwash", "Quarro zvWC", "Watercolor", "&Watercolor", "Nature Painting", "&Nature Painting", 8,
         44, Ints({1, 20}), Ints({1, 70})},
        {"emboss", "Quarro zvEB", "Emboss", "&Emboss", "Darkroom", "&Darkroom", 12, 13,
         Ints({0, 2, 0x808080}), Ints({0, 4, 0x808080})},
    };
    return table;
}

// The fixture holds nothing: each test loads its own Plugin, which lets go of the module when the
// test returns.
class Skeleton : public ::testing::TestWithParam<Identity> {};

TEST_P(Skeleton, InfoBlockByteForByte) {
    const Identity& id = GetParam();
    Plugin plugin(id.file);
    // ASSERT leaves the test here, since a missing export would otherwise be called through a null
    // pointer below.
    ASSERT_TRUE(plugin.module && plugin.express && plugin.getInfo && plugin.action) << id.file;
    EXPECT_EQ(plugin.express(nullptr), 1);

    std::vector<BYTE> golden(288, 0);
    golden[2] = 0x04; // 0x40000, little-endian
    // Copies the text without its terminator; the zeros already in the block end it and pad the
    // field.
    auto put = [&](size_t at, const char* text) { std::memcpy(&golden[at], text, std::strlen(text)); };
    put(4, id.refName);
    put(20, id.name);
    put(84, id.menu);
    put(148, id.category);
    put(212, id.categoryMenu);
    golden[276] = BYTE(id.optionSize);
    golden[284] = 13;

    // The 0xCC filling shows a byte the plug-in left unwritten, as the block must be zero wherever
    // no field is set. The 16 spare bytes catch writing past the block.
    std::vector<BYTE> got(288 + 16, 0xCC);
    EXPECT_EQ(plugin.express(reinterpret_cast<VFINFO*>(got.data())), 1);
    EXPECT_EQ(std::vector<BYTE>(got.begin(), got.begin() + 288), golden);
    EXPECT_EQ(got[288], 0xCC) << "one block only";
}

TEST_P(Skeleton, HelpIdAndOtherTypes) {
    const Identity& id = GetParam();
    Plugin plugin(id.file);
    ASSERT_TRUE(plugin.getInfo);
    EXPECT_EQ(plugin.getInfo(nullptr, nullptr, VFINFO_HELPID, nullptr), id.helpId);
    // These types get null data and must still answer 1. That is also grainfilter's help id, so
    // the 44 and 13 of the other two are what tell the two answers apart.
    for (int type : {2, 4, 99, -1})
        EXPECT_EQ(plugin.getInfo(nullptr, nullptr, type, nullptr), 1) << type;
}

TEST_P(Skeleton, DefaultsFirstKeyAndTheRest) {
    const Identity& id = GetParam();
    Plugin plugin(id.file);
    ASSERT_TRUE(plugin.getInfo);
    // Junk in the records proves that the plug-in overwrites them rather than finding the right
    // values already there.
    std::vector<BYTE> junk(id.optionSize, 0x5A);
    // The key at 7 must get the last record in full, not a value interpolated between 0 and 20:
    // just the first key is treated differently.
    KeySeq keys(20, {{0, junk}, {7, junk}, {20, junk}});
    EXPECT_EQ(plugin.getInfo(nullptr, nullptr, VFINFO_DEFAULTS, &keys.seq), 1);
    for (int i = 0; i < 3; ++i) {
        const BYTE* rec = static_cast<const BYTE*>(keys.seq.keys[i].options);
        EXPECT_EQ(std::vector<BYTE>(rec, rec + id.optionSize), i == 0 ? id.first : id.last) << "key " << i;
    }
}

// A packed DIB of a picture.
std::vector<BYTE> Packed(const Picture& p) {
    std::vector<BYTE> out(40 + p.bits.size());
    std::memcpy(out.data(), &p.header, 40);
    std::memcpy(out.data() + 40, p.bits.data(), p.bits.size());
    return out;
}

TEST_P(Skeleton, FilmWithoutSequenceUsesTheDefaultKeys) {
    const Identity& id = GetParam();
    Plugin plugin(id.file);
    ASSERT_TRUE(plugin.getInfo);
    auto src = Packed(MakePicture(20, 15, Fill::Random, 4));
    // In a film of 15 frames, -1 and 14 must come out as plain copies of the source, while 0, 4, 9
    // and 12 must be filtered. Frame 12 lies beyond the last key at 9 and is still filtered.
    for (int frame : {-1, 0, 4, 9, 12, 14}) {
        // The noise filter draws the same noise within one second: repeat
        // until both films were made in the same second.
        for (int attempt = 0; attempt < 5; ++attempt) {
            const std::time_t before = std::time(nullptr);
            std::vector<BYTE> own(src.size(), 0), given(src.size(), 0);
            VFFILM film{reinterpret_cast<BITMAPINFOHEADER*>(src.data()),
                        reinterpret_cast<BITMAPINFOHEADER*>(own.data()), nullptr, frame, 15};
            ASSERT_EQ(plugin.getInfo(nullptr, nullptr, VFINFO_FILM, &film), 1) << frame;
            // The default keys must not be left behind in the caller's record.
            EXPECT_EQ(film.keySeq, nullptr);
            // Spells out the defaults the plug-in should have used by itself: first record at 0,
            // last at 9. Equal films then prove equal keys.
            KeySeq keys(9, {{0, id.first}, {9, id.last}});
            VFFILM explicitFilm{reinterpret_cast<BITMAPINFOHEADER*>(src.data()),
                                reinterpret_cast<BITMAPINFOHEADER*>(given.data()), &keys.seq, frame, 15};
            ASSERT_EQ(plugin.getInfo(nullptr, nullptr, VFINFO_FILM, &explicitFilm), 1);
            // The clock moved on while the films were made, so their noise may differ; both are
            // thrown away and made again.
            if (std::time(nullptr) != before)
                continue;
            EXPECT_EQ(own, given) << id.file << " frame " << frame;
            if (frame == -1 || frame == 14)
                EXPECT_EQ(own, src);
            else
                EXPECT_NE(own, src) << "the frame is filtered";
            break;
        }
    }
}

TEST_P(Skeleton, HostPassCarriesTheWorkArea) {
    const Identity& id = GetParam();
    Plugin plugin(id.file);
    ASSERT_TRUE(plugin.action);
    Picture src = MakePicture(9, 7, Fill::Random, 2), dst(9, 7);
    KeySeq keys(2, {{0, id.first}, {2, id.last}});
    VFPARAM p = Param(VFACTION_BEGIN, src, dst, &keys.seq, 3, 0);
    ASSERT_EQ(plugin.action(nullptr, &p), 1);
    void* work = p.work;
    ASSERT_NE(work, nullptr);
    for (unsigned t = 0; t < 3; ++t) {
        // Each frame works on a copy of the record BEGIN filled in, so the work pointer travels by
        // value and must come back unchanged.
        VFPARAM frame = p;
        frame.action = VFACTION_FILTER;
        frame.time = t;
        // Clearing the target first means that any nonzero byte afterwards was written by this
        // frame.
        std::fill(dst.bits.begin(), dst.bits.end(), 0);
        EXPECT_EQ(plugin.action(nullptr, &frame), 1) << t;
        EXPECT_EQ(frame.work, work);
        EXPECT_NE(dst.bits, std::vector<BYTE>(dst.bits.size(), 0));
    }
    VFPARAM end = p;
    end.action = VFACTION_END;
    EXPECT_EQ(plugin.action(nullptr, &end), 1);
    // Without a work area there is nothing to filter or to end.
    VFPARAM none = p;
    // p still holds the pointer that END has just dealt with, so it must be cleared before the
    // record is used again.
    none.work = nullptr;
    none.action = VFACTION_FILTER;
    EXPECT_EQ(plugin.action(nullptr, &none), 0);
    none.action = VFACTION_END;
    EXPECT_EQ(plugin.action(nullptr, &none), 0);
}

TEST_P(Skeleton, CompareAndOptionsAtATime) {
    const Identity& id = GetParam();
    Plugin plugin(id.file);
    ASSERT_TRUE(plugin.action);
    Picture src(2, 2), dst(2, 2);
    // The first two keys are equal, so the options stand still from 0 to 10 and change from 10 to
    // 20. Times 8 and 3 therefore compare equal (1), while 15, halfway to the last key, differs
    // from 3 (0).
    KeySeq keys(20, {{0, id.first}, {10, id.first}, {20, id.last}});
    VFPARAM p = Param(VFACTION_COMPARE, src, dst, &keys.seq, 21, 8);
    p.time1 = 3;
    EXPECT_EQ(plugin.action(nullptr, &p), 1);
    p.time = 15;
    EXPECT_EQ(plugin.action(nullptr, &p), 0);

    std::vector<BYTE> out(id.optionSize, 0xEE);
    VFPARAM at = Param(VFACTION_OPTIONS, src, dst, &keys.seq, 21, 20);
    // For this action, work is the caller's buffer for the resulting record, not a work area, and
    // must hold optionSize bytes.
    at.work = out.data();
    EXPECT_EQ(plugin.action(nullptr, &at), 1);
    EXPECT_EQ(out, id.last);
    at.time = 4;
    EXPECT_EQ(plugin.action(nullptr, &at), 1);
    EXPECT_EQ(out, id.first);
    at.work = nullptr;
    EXPECT_EQ(plugin.action(nullptr, &at), 0);
}

TEST_P(Skeleton, TinyPicturesAndOtherPixelSizes) {
    const Identity& id = GetParam();
    Plugin plugin(id.file);
    ASSERT_TRUE(plugin.action);
    // A single key at 0 is enough for a clip of one frame.
    KeySeq keys(0, {{0, id.last}});
    const int sizes[][2] = {{1, 1}, {2, 2}, {4, 4}, {5, 5}, {1, 9}, {9, 1}};
    for (const auto& s : sizes) {
        const Picture src = MakePicture(s[0], s[1], Fill::Random, 5);
        Picture dst(s[0], s[1]);
        // Just the return code is checked: the pass must succeed on pictures of a single pixel,
        // row or column.
        EXPECT_EQ(FilterOnce(plugin, src, dst, &keys.seq, 1, 0), 1) << s[0] << "x" << s[1];
    }
    // Only 3-byte pixels are filtered: other sizes leave the target.
    for (int bits : {8, 32}) {
        Picture src(7, 5, bits), dst(7, 5, bits);
        std::fill(src.bits.begin(), src.bits.end(), 0x40);
        std::fill(dst.bits.begin(), dst.bits.end(), 0x99);
        const std::vector<BYTE> before = dst.bits;
        VFPARAM p = Param(VFACTION_BEGIN, src, dst, &keys.seq, 1, 0);
        // BEGIN accepts the pixel size and FILTER is what refuses it, so END must still be called
        // and succeed. Reusing p carries the work area from one call to the next.
        ASSERT_EQ(plugin.action(nullptr, &p), 1);
        p.action = VFACTION_FILTER;
        EXPECT_EQ(plugin.action(nullptr, &p), 0) << bits;
        p.action = VFACTION_END;
        EXPECT_EQ(plugin.action(nullptr, &p), 1);
        EXPECT_EQ(dst.bits, before) << bits;
    }
}

// The file name becomes the test's suffix, as in Filters/Skeleton.HelpIdAndOtherTypes/emboss. It
// must therefore be unique and made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Filters, Skeleton, ::testing::ValuesIn(Identities()),
                         [](const auto& info) { return std::string(info.param.file); });

} // namespace
