// Dispatch of video filters (each call loads and unloads the plug-in) and
// the packed form of key sequences.

#include <cstring>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "effects/filtercatalog/FilterCatalog.h"
#include "effects/filtercatalog/tests/CatalogTestSupport.h"
#include "effects/filterhost/VftPlugin.h"
#include "platform/kernel/Memory.h"
#include "platform/kernel/Modules.h"
#include "platform/suite/z32comm/ErrInfo.h"

using namespace vfcattest;
namespace fs = std::filesystem;

namespace {

// A device-independent bitmap in one block: header, 256 palette entries of 4 bytes at 8 bits, then
// the pixels. The preview call receives the header pointer alone, so the parts must lie directly
// behind one another.
struct Dib {
    std::vector<uint8_t> block;
    Dib(int width, int height, int bits, uint8_t fill) {
        // Rows are padded to 4 bytes: 8 pixels at 24 bits are 192 bits, so 6 words or 24 bytes.
        int stride = ((width * bits + 31) / 32) * 4;
        block.assign(40 + (bits == 8 ? 1024 : 0) + size_t(stride) * size_t(height), fill);
        BITMAPINFOHEADER h{};
        h.biSize = 40;
        h.biWidth = width;
        h.biHeight = height;
        h.biPlanes = 1;
        h.biBitCount = WORD(bits);
        std::memcpy(block.data(), &h, 40);
    }
    BITMAPINFOHEADER* header() { return reinterpret_cast<BITMAPINFOHEADER*>(block.data()); }
    // The depth is read from the header, so this works only once the constructor has copied the
    // header in. The pointer goes into the vector and is valid as long as the block is not
    // resized.
    uint8_t* bits() { return block.data() + 40 + (header()->biBitCount == 8 ? 1024 : 0); }
};

// The catalog is opened on one plug-in with three filters, numbered 0 to 2. The error record is
// reset last, so whatever vfInit may have recorded does not reach a test.
class DispatchTest : public ::testing::Test {
protected:
    void SetUp() override {
        MakeTree();
        unsetenv("VFCT_OPTSIZE");
        AddPlugin("vfcat_main", "main.vft");
        ASSERT_EQ(vfInit(), 1);
        c32ResetDLLErrInfo();
    }
    void TearDown() override { vfEnd(); }
};

// A fresh two-key sequence from the plug-in's defaults.
DSKEYSEQ Defaults(int id) {
    // The sequence must start zeroed, as the call fills it with newly made keys. They belong to
    // the caller, who releases them with vfDeleteDsKeySeq.
    DSKEYSEQ seq{};
    EXPECT_EQ(vfGetPluginDefault(id, nullptr, &seq), 1);
    return seq;
}

TEST_F(DispatchTest, DefaultsAreTwoKeysWrittenByThePlugin) {
    DSKEYSEQ seq = Defaults(0);
    ASSERT_EQ(seq.keyCount, 2);
    EXPECT_EQ(seq.endPosition, 29u);
    EXPECT_EQ(seq.keys[0].time, 0u);
    EXPECT_EQ(seq.keys[1].time, 29u);
    // Byte 7 is the last of this filter's 8 option bytes. The differing values 0x40 and 0x41 show
    // that the keys have separate records.
    EXPECT_EQ(static_cast<uint8_t*>(seq.keys[0].options)[7], 0x40);
    EXPECT_EQ(static_cast<uint8_t*>(seq.keys[1].options)[0], 0x41);
    EXPECT_EQ(vfDeleteDsKeySeq(&seq), 1);
    DSKEYSEQ empty{};
    // An empty sequence is answered with 0 and not treated as freed.
    EXPECT_EQ(vfDeleteDsKeySeq(&empty), 0);
    // A filter without options gets no keys, but the plug-in is asked.
    DSKEYSEQ none{};
    EXPECT_EQ(vfGetPluginDefault(2, nullptr, &none), 1);
    EXPECT_EQ(none.keyCount, 0);
}

TEST_F(DispatchTest, ApplyLoadsThePluginForEveryCallAndMatchesADirectCall) {
    const std::string path = PluginFolder() + "main.vft";
    DSKEYSEQ seq = Defaults(0);
    Dib src(8, 4, 24, 30), dst(8, 4, 24, 0);
    VFPARAM p{};
    p.frameCount = 3;
    p.keySeq = &seq;
    p.srcHeader = src.header();
    p.srcBits = src.bits();
    p.dstHeader = dst.header();
    p.dstBits = dst.bits();
    // Counted after Defaults, which loads the plug-in as well, so that only the apply calls below
    // fall into the difference.
    int loads = Loads();
    std::vector<std::vector<uint8_t>> frames;
    p.action = VFACTION_BEGIN;
    ASSERT_EQ(vfPluginApply(0, &p), 1);
    // GetModuleHandle finds a module only if it is loaded and does not load it, so null means that
    // the call has unloaded the plug-in again.
    EXPECT_EQ(GetModuleHandle(path.c_str()), nullptr);
    ASSERT_NE(p.work, nullptr); // the work area lives in the record
    // Since the plug-in is unmapped between calls, its own globals cannot carry state from one
    // frame to the next. The pointer in the caller's record does, so the same VFPARAM must be
    // passed from begin to end.
    void* work = p.work;
    for (unsigned t = 0; t < 3; ++t) {
        p.action = VFACTION_FILTER;
        p.time = t;
        ASSERT_EQ(vfPluginApply(0, &p), 1);
        EXPECT_EQ(p.work, work);
        EXPECT_EQ(GetModuleHandle(path.c_str()), nullptr);
        // Copied at once, because the next frame is drawn into the same bitmap. The size is 4 rows
        // of 24 bytes.
        frames.emplace_back(dst.bits(), dst.bits() + 24 * 4);
    }
    p.action = VFACTION_END;
    ASSERT_EQ(vfPluginApply(0, &p), 1);
    // One load each for begin and end and three for the frames. This is checked before the direct
    // LoadLibrary below adds its own.
    EXPECT_EQ(Loads(), loads + 5);

    // The same frames from the plug-in called directly.
    HMODULE module = LoadLibrary(path.c_str());
    ASSERT_NE(module, nullptr);
    auto action = reinterpret_cast<VfActionProc>(GetProcAddress(module, "vfAction"));
    VFPARAM q = p;
    q.action = VFACTION_BEGIN;
    ASSERT_EQ(action("CatA", &q), 1);
    for (unsigned t = 0; t < 3; ++t) {
        q.action = VFACTION_FILTER;
        q.time = t;
        // Cleared before each frame, so that a call that draws nothing cannot pass on the pixels
        // of the frame before.
        std::fill(dst.bits(), dst.bits() + 24 * 4, 0);
        ASSERT_EQ(action("CatA", &q), 1);
        EXPECT_EQ(std::vector<uint8_t>(dst.bits(), dst.bits() + 24 * 4), frames[t]) << t;
    }
    q.action = VFACTION_END;
    action("CatA", &q);
    FreeLibrary(module);
    // Source byte 30 inverted is 225; the option byte 0x40 and frame number 1 bring it to 290, of
    // which a byte keeps 34.
    EXPECT_EQ(frames[1][0], uint8_t(255 - 30 + 0x40 + 1));
    vfDeleteDsKeySeq(&seq);
}

// The filter support library every video-filter plug-in links is held from
// vfInit to vfEnd, so that a per-call load maps the plug-in alone. (A build
// that links it into the catalog itself keeps it mapped after vfEnd too.)
TEST_F(DispatchTest, TheFilterSupportLibraryIsHeldWhileTheCatalogIsOpen) {
    EXPECT_NE(GetModuleHandle("libfilterhost.so"), nullptr);
    vfEnd();
    // Tells the two builds apart by what remains after vfEnd. The second round must end in the
    // same state, which shows that every hold taken by vfInit is given back once.
    const bool linked = GetModuleHandle("libfilterhost.so") != nullptr;
    ASSERT_EQ(vfInit(), 1);
    EXPECT_NE(GetModuleHandle("libfilterhost.so"), nullptr);
    vfEnd();
    EXPECT_EQ(GetModuleHandle("libfilterhost.so") != nullptr, linked);
    ASSERT_EQ(vfInit(), 1);
}

// The dialog call fits the keys to the clip's frame count.
TEST_F(DispatchTest, DialogRescalesKeysToTheClip) {
    struct Case {
        std::vector<unsigned> times;
        int frames;
        std::vector<unsigned> expected;
    };
    // The last key moves to the clip's last frame, and a key in between keeps its relative place:
    // 10 of 30 frames is a third, as is 5 of 15. In the last case 100000 x 300000 is
    // 30,000,000,000, far above the 32-bit limit of about 4.29 thousand million.
    const Case cases[] = {
        {{0, 29}, 60, {0, 59}},
        {{0, 29}, 30, {0, 29}},
        {{0, 10, 29}, 15, {0, 5, 14}},
        {{0, 100000, 199999}, 300000, {0, 150000, 299999}}, // t x count needs 64 bits
    };
    for (const Case& c : cases) {
        std::vector<DSKEY> keys;
        for (unsigned t : c.times)
            keys.push_back({t, nullptr});
        DSKEYSEQ seq{};
        seq.keyCount = int(keys.size());
        // The keys stay in the test's vector and their times are changed in place, so the sequence
        // must not be passed to vfDeleteDsKeySeq.
        seq.keys = keys.data();
        seq.endPosition = c.times.back();
        VFPARAM p{};
        p.action = VFACTION_DIALOG;
        p.frameCount = c.frames;
        p.keySeq = &seq;
        EXPECT_EQ(vfShowPluginDlg(0, &p), 1);
        for (size_t k = 0; k < keys.size(); ++k)
            EXPECT_EQ(keys[k].time, c.expected[k]) << c.frames << " key " << k;
        EXPECT_EQ(seq.endPosition, unsigned(c.frames - 1));
    }
}

TEST_F(DispatchTest, MissingPluginFileIsReported) {
    // Removed after vfInit, so the entries are still in the catalog and the failure arises when
    // the plug-in is to be loaded.
    fs::remove(PluginFolder() + "main.vft");
    struct Case {
        const char* what;
        int (*run)();
        int place;
    };
    // The lambdas capture nothing, which lets them serve as plain function pointers. The defaults
    // case uses filter 2, which has no options, and number 7 lies beyond the three entries, so
    // that call fails before a file is looked for and gives 3200 instead of 4029.
    const Case cases[] = {
        {"help id", [] { return vfGetHelpID(0); }, 6},
        {"apply",
         [] {
             VFPARAM p{};
             return vfPluginApply(0, &p);
         },
         9},
        {"dialog",
         [] {
             VFPARAM p{};
             return vfShowPluginDlg(0, &p);
         },
         6},
        {"defaults",
         [] {
             DSKEYSEQ s{};
             return vfGetPluginDefault(2, nullptr, &s);
         },
         6},
        {"bad id",
         [] {
             VFPARAM p{};
             return vfPluginApply(7, &p);
         },
         8},
    };
    for (const Case& c : cases) {
        // Reset for each case, or the error of the case before could satisfy the checks.
        c32ResetDLLErrInfo();
        EXPECT_EQ(c.run(), 0) << c.what;
        int module = 0, place = 0;
        EXPECT_EQ(ErrorCode(&module, &place), std::string(c.what) == "bad id" ? 3200 : 4029) << c.what;
        EXPECT_EQ(module, 19546) << c.what;
        EXPECT_EQ(place, c.place) << c.what;
    }
    // The defaults made for the missing plug-in are freed, the record left as it was.
    DSKEYSEQ seq{};
    // A recognisable value: it must survive the failed call, which therefore may not write to the
    // caller's record before the plug-in has answered.
    seq.endPosition = 7;
    EXPECT_EQ(vfGetPluginDefault(0, nullptr, &seq), 0);
    EXPECT_EQ(seq.keyCount, 0);
    EXPECT_EQ(seq.keys, nullptr);
    EXPECT_EQ(seq.endPosition, 7u);
}

TEST_F(DispatchTest, HelpIdComesFromThePlugin) {
    EXPECT_EQ(vfGetHelpID(0), 4242);
    EXPECT_EQ(vfGetHelpID(2), 4343);
}

TEST_F(DispatchTest, PreviewAt24And8BitsWithItsFilm) {
    for (int bits : {24, 8}) {
        Dib thumb(80, 60, bits, 0);
        void* film = nullptr;
        int filmSize = 0;
        VFENTRY* entry = VfCatalogEntries(vfGetCatalog());
        ASSERT_EQ(vfGetPluginPreview(entry, thumb.header(), &film, &filmSize), 1) << bits;
        // At 8 bits a frame is 40 + 1024 + 80 x 60 = 5864 bytes. At 24 bits a row takes 240 bytes
        // and there is no palette, giving 14440.
        const int frameSize = bits == 8 ? 5864 : 40 + 240 * 60;
        ASSERT_EQ(filmSize, 15 * frameSize) << bits;
        ASSERT_NE(film, nullptr);
        auto* frames = static_cast<uint8_t*>(film);
        // The thumbnail is frame 14 of the film (palette and pixels).
        EXPECT_EQ(std::memcmp(frames + 14 * size_t(frameSize) + 40, thumb.block.data() + 40,
                              size_t(frameSize) - 40),
                  0)
            << bits;
        // The first frame must differ from the last, or a film of 15 equal pictures would pass the
        // comparison above.
        EXPECT_NE(std::memcmp(frames + 40, thumb.block.data() + 40, size_t(frameSize) - 40), 0) << bits;
        auto* first = reinterpret_cast<BITMAPINFOHEADER*>(frames);
        EXPECT_EQ(first->biBitCount, bits);
        EXPECT_EQ(first->biWidth, 80);
        if (bits == 24) {
            // Pixels take 3 bytes, so column 5 starts at byte 15. Its value is 14 x 16 + 5 = 229
            // in the last frame and plain 5 in frame 0.
            EXPECT_EQ(thumb.bits()[3 * 5], 14 * 16 + 5); // frame 14, column 5
            EXPECT_EQ(frames[40 + 3 * 5], 5);            // frame 0
        }
        // The film belongs to the caller and is released once per preview call.
        kn::FreeLocked(film);
    }
}

// The packed key sequence: head, (time, slot) keys, then the records.
TEST_F(DispatchTest, PackedKeySequence) {
    std::vector<uint8_t> records[2] = {std::vector<uint8_t>(12, 0x11), std::vector<uint8_t>(12, 0x22)};
    DSKEY keys[3] = {{0, records[0].data()}, {5, nullptr}, {9, records[1].data()}};
    VFITEMDATA item{};
    item.idPlusOne = 3;
    item.optionSize = 12;
    std::strcpy(item.refName, "CatB");
    item.keySeq.endPosition = 9;
    item.keySeq.keyCount = 3;
    item.keySeq.keys = keys;
    // Without a target the call returns the size needed: 44 for the head, 3 x 8 for the keys and 3
    // x 12 for the records, 104 in all. With a target it returns 1 for success, so the two results
    // must not be mixed up.
    ASSERT_EQ(vfMicroPack(&item, nullptr), 104);
    // Filled with 0xEE so that a byte the packing leaves unwritten shows up against the zeros
    // expected in the gaps.
    std::vector<uint8_t> packed(104, 0xEE);
    ASSERT_EQ(vfMicroPack(&item, packed.data()), 1);

    std::vector<uint8_t> expected(104, 0);
    auto set32 = [&](size_t at, uint32_t v) { std::memcpy(&expected[at], &v, 4); };
    set32(0, 3);
    set32(4, 12);
    std::memcpy(&expected[8], "CatB", 4);
    set32(28, 9);
    set32(32, 3);
    set32(44, 0);
    // The second word of a key tells whether it has options: 1 for the first and last key, 0 for
    // the middle one.
    set32(48, 1);
    set32(52, 5);
    set32(56, 0);
    set32(60, 9);
    set32(64, 1);
    std::memset(&expected[68], 0x11, 12);
    // The middle key has no options, yet its 12 bytes at 80 to 91 are still in the block as zeros.
    // Record k therefore lies at 68 + 12k whatever the other keys hold.
    std::memset(&expected[92], 0x22, 12);
    EXPECT_EQ(packed, expected);

    // Read back from a copy (as from a file): the keys point into new blocks.
    std::vector<uint8_t> copy = packed;
    VFITEMDATA* back = vfMicroUnpack(copy.data(), int(copy.size()));
    ASSERT_NE(back, nullptr);
    // Wiping the source shows that the unpacked item keeps no pointer into it.
    std::fill(copy.begin(), copy.end(), 0);
    EXPECT_EQ(back->idPlusOne, 3);
    EXPECT_STREQ(back->refName, "CatB");
    ASSERT_EQ(back->keySeq.keyCount, 3);
    EXPECT_EQ(back->keySeq.endPosition, 9u);
    EXPECT_EQ(back->keySeq.keys[1].time, 5u);
    EXPECT_EQ(back->keySeq.keys[1].options, nullptr);
    ASSERT_NE(back->keySeq.keys[2].options, nullptr);
    EXPECT_EQ(std::memcmp(back->keySeq.keys[2].options, records[1].data(), 12), 0);
    std::vector<uint8_t> again(104);
    ASSERT_EQ(vfMicroPack(back, again.data()), 1);
    EXPECT_EQ(again, packed);
    // The keys go first, because the item that is freed next holds the only pointer to them.
    vfDeleteDsKeySeq(&back->keySeq);
    kn::FreeLocked(back);
    EXPECT_EQ(vfMicroPack(nullptr, nullptr), 0);
}

TEST_F(DispatchTest, UnpackRefusesBlocksOfTheWrongSize) {
    VFITEMDATA item{};
    item.optionSize = 4;
    std::vector<uint8_t> record(4, 7);
    DSKEY keys[2] = {{0, record.data()}, {29, record.data()}};
    item.keySeq.keyCount = 2;
    item.keySeq.keys = keys;
    // 44 bytes of head, two keys of 8 and two records of 4 make 68. The size must match exactly,
    // so one byte more is refused as well as one less.
    std::vector<uint8_t> good(size_t(vfMicroPack(&item, nullptr)));
    vfMicroPack(&item, good.data());
    auto with32 = [&](size_t at, uint32_t v) {
        std::vector<uint8_t> b = good;
        std::memcpy(&b[at], &v, 4);
        return b;
    };
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    std::vector<uint8_t> longer = good;
    longer.push_back(0);
    // 0x20000000 keys of 8 bytes are 2^32, which is 0 in 32 bits, and two records of 0x40000000
    // bytes pass the signed range. The size check must therefore be made in wider numbers. Offset
    // 48 is the options word of the first key.
    const Case cases[] = {
        {"one byte short", std::vector<uint8_t>(good.begin(), good.end() - 1)},
        {"one byte long", longer},
        {"head only", std::vector<uint8_t>(good.begin(), good.begin() + 44)},
        {"shorter than the head", std::vector<uint8_t>(good.begin(), good.begin() + 20)},
        {"huge key count", with32(32, 0x20000000)},
        {"negative key count", with32(32, 0xFFFFFFFF)},
        {"negative option size", with32(4, 0xFFFFFFF0)},
        {"huge option size", with32(4, 0x40000000)},
        {"slot that is neither 0 nor 1", with32(48, 2)},
    };
    for (const Case& c : cases) {
        // Reset for each case, so the error found below comes from this block.
        c32ResetDLLErrInfo();
        EXPECT_EQ(vfMicroUnpack(c.bytes.data(), int(c.bytes.size())), nullptr) << c.what;
        int module = 0;
        EXPECT_EQ(ErrorCode(&module), 3200) << c.what;
        EXPECT_EQ(module, 19544) << c.what;
    }
    EXPECT_EQ(vfMicroUnpack(nullptr, 52), nullptr);
    VFITEMDATA* ok = vfMicroUnpack(good.data(), int(good.size()));
    ASSERT_NE(ok, nullptr);
    vfDeleteDsKeySeq(&ok->keySeq);
    kn::FreeLocked(ok);
}

} // namespace
