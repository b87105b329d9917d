// Photo filters in the catalog: found through the photo-filter host in the
// folders of the suite's INI file.

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "effects/filtercatalog/FilterCatalog.h"
#include "effects/filtercatalog/tests/CatalogTestSupport.h"
#include "platform/kernel/Memory.h"
#include "platform/suite/z32comm/ErrInfo.h"
#include "tests/TestSupport.h"

using namespace vfcattest;
namespace fs = std::filesystem;

namespace {

// Each test gets a fresh tree with two photo plug-ins and an INI file naming their folder. SetUp
// leaves vfInit to the tests, so that they can first add plug-ins or replace the INI file.
class ApsCatalogTest : public ::testing::Test {
protected:
    void SetUp() override {
        MakeTree();
        std::string root = kntest::RootFolder();
        fs::create_directories(root + "/photo");
        fs::create_directories(root + "/windows");
        for (const char* p : {"apst_main", "apst_names"})
            fs::copy_file(kntest::TestBinFolder() + "/" + p + ".8bf", root + "/photo/" + p + ".8bf");
        // Only the third of the ten keys, and without a trailing separator.
        std::ofstream(root + "/windows/QUARRO32.INI") << "[PLUG IN]\nPLUGINDIR3=" << root << "/photo\n";
    }
    // Runs even when an ASSERT leaves a test early, so no catalog is carried into the next one.
    void TearDown() override { vfEnd(); }
    // The index is not checked, so vfInit must have succeeded and found more than i filters.
    VFENTRY& At(int i) { return VfCatalogEntries(vfGetCatalog())[i]; }
};

TEST_F(ApsCatalogTest, PhotoFiltersOfTheIniFolders) {
    AddPlugin("vfcat_two", "two.vft");
    ASSERT_EQ(vfInit(), 1);
    // One video filter, which takes id 0, and the five photo filters of the two modules, ids 1 to
    // 5.
    ASSERT_EQ(vfGetNumOfFilter(0, -1), 6);
    EXPECT_EQ(vfIsAps(0), 0);
    struct Expected {
        const char* name;
        const char* category;
        const char* refName;
        int thumb;
        int index;
    };
    // Row i describes id i + 1, so the order counts. The reference names fit a pattern: the
    // category without spaces, cut to 8 characters, an underscore, then the initials of the
    // leading words and the last word, all cut to 15 characters. "Soft Focus" and "Light Glow
    // Edges" would give SoftFocu_LGEdges, 16 characters, and so lose the final s.
    const Expected expected[] = {
        {"Invert Planes", "Test8BF", "Test8BF_IPlanes", 8, 0},
        {"Two Rect Import", "Acquire", "Acquire_TRImpor", 8, 1},
        {"Plain Export", "Export", "Export_PExport", 8, 2},
        {"Light Glow Edges", "Soft Focus", "SoftFocu_LGEdge", 8, 3},
        {"Colored Pencil...", "Artistic", "Artistic_CPenci", 4, 4}, // opens a dialog: the plain sample
    };
    for (int i = 0; i < 5; ++i) {
        const VFENTRY& e = At(i + 1);
        const Expected& x = expected[i];
        // An exact comparison, so a filter with one flag too many fails as well as one with a flag
        // missing.
        EXPECT_EQ(e.flags, 0x52u | VFSTATE_NEW) << x.name;
        EXPECT_STREQ(e.name, x.name);
        EXPECT_STREQ(e.menuText, x.name);
        EXPECT_STREQ(e.category, x.category);
        EXPECT_STREQ(e.refName, x.refName);
        EXPECT_EQ(e.infoFlags, x.thumb) << x.name;
        // This index counts the photo filters alone, so here it is one less than the catalog id.
        EXPECT_EQ(e.index, x.index);
        EXPECT_EQ(e.optionSize, 0);
        EXPECT_EQ(e.atom, 0);
        EXPECT_NE(vfIsAps(i + 1), 0);
        EXPECT_EQ(vfGetFilterIDByRefName(x.refName), i + 1);
    }
    // Five different photo categories and the one of the video filter.
    EXPECT_EQ(vfGetNumOfCategory(), 6);
    EXPECT_EQ(vfGetNumOfFilter(VFKIND_APS, At(4).categoryIndex), 1);
    // A photo filter has no help id, and that is no error.
    c32ResetDLLErrInfo();
    EXPECT_EQ(vfGetHelpID(1), 0);
    EXPECT_EQ(ErrorCode(), 0);
    // The cache holds the video filters only.
    vfEnd();
    ASSERT_EQ(vfInit(), 1);
    EXPECT_EQ(vfCacheRebuilt(), 0);
    // The second start reads the cache without rebuilding it, yet finds six filters again: the
    // five photo filters have to be looked up anew.
    EXPECT_EQ(vfGetNumOfFilter(0, -1), 6);
    std::vector<uint8_t> cache = ReadFile(CachePath());
    EXPECT_EQ(cache[15], 1);
}

TEST_F(ApsCatalogTest, NoFoldersNoPhotoFilters) {
    // Replaces the INI file of SetUp while the plug-ins stay in the photo folder, so a count of 0
    // shows that the folder is not searched unless the INI file names it.
    std::ofstream(kntest::RootFolder() + "/windows/QUARRO32.INI") << "[PLUG IN]\nPLUGINDIR3=\n";
    ASSERT_EQ(vfInit(), 1);
    EXPECT_EQ(vfGetNumOfFilter(0, -1), 0);
}

// A packed 24-bit bitmap, bottom-up, with a distinct byte everywhere; in
// movable memory when asked (the host wraps only such blocks).
struct Picture {
    static constexpr int kStride = 12; // 3 pixels of 3 bytes, padded
    HGLOBAL block = nullptr;
    std::vector<uint8_t> plain;
    BITMAPINFOHEADER* header = nullptr;
    Picture(bool movable, int width = 3, int height = 2, int bits = 24) {
        // The stride stays at 12 for narrower or 8-bit pictures too. Two 24-bit pixels need only 8
        // bytes a row and three 8-bit ones only 4, so the buffer is large enough for them.
        size_t bytes = sizeof(BITMAPINFOHEADER) + size_t(kStride) * size_t(height);
        if (movable) {
            block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, bytes);
            header = static_cast<BITMAPINFOHEADER*>(GlobalLock(block));
        } else {
            plain.assign(bytes, 0);
            header = reinterpret_cast<BITMAPINFOHEADER*>(plain.data());
        }
        // Both kinds of memory start zeroed, so the fields not set here stay 0, which for
        // biCompression means BI_RGB.
        header->biSize = sizeof(BITMAPINFOHEADER);
        header->biWidth = width;
        header->biHeight = height;
        header->biPlanes = 1;
        header->biBitCount = WORD(bits);
        // Two rows give i from 0 to 23 and values from 10 to 171, so no byte wraps round and no
        // two are alike.
        for (int i = 0; i < kStride * height; ++i)
            Bits()[i] = uint8_t(10 + i * 7);
    }
    ~Picture() {
        if (block) {
            GlobalUnlock(block);
            GlobalFree(block);
        }
    }
    uint8_t* Bits() { return reinterpret_cast<uint8_t*>(header + 1); }
};

TEST_F(ApsCatalogTest, PhotoFilterRunsOverAPictureOfTheCaller) {
    ASSERT_EQ(vfInit(), 1);
    ASSERT_STREQ(At(0).name, "Invert Planes");
    Picture src(true), dst(false);
    // A new Picture holds the same bytes as src. Without the clearing, a run that read the target
    // instead of the source would still give the expected result.
    std::memset(dst.Bits(), 0, Picture::kStride * 2);
    ASSERT_EQ(vfApsAction(src.header, dst.header, 0, 0, nullptr), 1);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 9; ++x) // every row in its place, every byte inverted
            EXPECT_EQ(dst.Bits()[y * 12 + x], uint8_t(255 - src.Bits()[y * 12 + x])) << y << "," << x;

    // The thumbnail is filtered in place.
    Picture thumb(false);
    // Kept beforehand because the call overwrites the picture: 10 has to become 245.
    const uint8_t first = thumb.Bits()[0];
    ASSERT_EQ(vfGetApsThumb(&At(0), thumb.header), 1);
    EXPECT_EQ(thumb.Bits()[0], uint8_t(255 - first));
}

TEST_F(ApsCatalogTest, PhotoFilterRefusesTargetsThatDoNotFit) {
    ASSERT_EQ(vfInit(), 1);
    Picture src(true), narrow(false, 2), grey(false, 3, 2, 8), fits(false), plainSrc(false);
    struct Case {
        const char* what;
        void* src;
        BITMAPINFOHEADER* dst;
        int id;
        int result, code;
    };
    // The first three rows spoil only the target and expect 5800 as the result; a bad source or id
    // expects 0. The recorded code is 3200 in every row.
    const Case cases[] = {
        {"no target", src.header, nullptr, 0, 5800, 3200},
        {"narrower target", src.header, narrow.header, 0, 5800, 3200},
        {"8-bit target", src.header, grey.header, 0, 5800, 3200},
        {"source not movable", plainSrc.header, fits.header, 0, 0, 3200},
        {"no such filter", src.header, fits.header, 99, 0, 3200},
    };
    for (const Case& c : cases) {
        // All rows expect the same code, so one left over from the row before would hide a call
        // that records nothing.
        c32ResetDLLErrInfo();
        EXPECT_EQ(vfApsAction(c.src, c.dst, c.id, 0, nullptr), c.result) << c.what;
        EXPECT_EQ(ErrorCode(), c.code) << c.what;
    }
}

TEST_F(ApsCatalogTest, DefaultSettingsOfAPhotoFilterGoIntoTheFirstKey) {
    ASSERT_EQ(vfInit(), 1);
    Picture src(true);
    DSKEYSEQ seq{};
    ASSERT_EQ(vfGetApsDefault(nullptr, 0, &seq, src.header), 1);
    ASSERT_EQ(seq.keyCount, 1);
    ASSERT_NE(seq.keys[0].options, nullptr);
    EXPECT_EQ(std::memcmp(seq.keys[0].options, "IPv1", 4), 0);
    // The call has also stored the size of the settings in the catalog entry, which starts at 0.
    // The run below passes the same 4 bytes.
    EXPECT_EQ(At(0).optionSize, 4);
    // The settings run the filter again.
    Picture dst(false);
    EXPECT_EQ(vfApsAction(src.header, dst.header, 0, 4, seq.keys[0].options), 1);
    EXPECT_EQ(dst.Bits()[0], uint8_t(255 - src.Bits()[0]));
    // Frees the key's settings and the key array, but not seq itself, which is a local variable.
    vfDeleteDsKeySeq(&seq);

    // Cancelled in the plug-in: no keys, and the cancel is recorded.
    setenv("APST_START", "-128", 1);
    DSKEYSEQ cancelled{};
    c32ResetDLLErrInfo();
    // An EXPECT and not an ASSERT, so that a failure here still reaches the unsetenv below.
    // Otherwise the variable would stay set for later tests in the same process.
    EXPECT_LE(vfGetApsDefault(nullptr, 0, &cancelled, src.header), 0);
    unsetenv("APST_START");
    EXPECT_EQ(cancelled.keyCount, 0);
    EXPECT_EQ(cancelled.keys, nullptr);
    EXPECT_EQ(ErrorCode(), 5200);
}

} // namespace
