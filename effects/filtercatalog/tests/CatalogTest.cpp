// The catalog built from "vft_plug" and its cache file.

#include <cstring>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "effects/filtercatalog/FilterCatalog.h"
#include "effects/filtercatalog/tests/CatalogTestSupport.h"
#include "platform/kernel/Files.h"
#include "platform/kernel/Handles.h"
#include "platform/suite/z32comm/ErrInfo.h"

using namespace vfcattest;
namespace fs = std::filesystem;

namespace {

// Each test calls vfInit itself once its plug-ins are in place, because the scan takes what lies
// in the folder at that moment. TearDown calls vfEnd even when the test body has already closed
// the catalog, as DamagedCacheIsRebuilt does, so vfEnd must bear a second call in a row.
class CatalogTest : public ::testing::Test {
protected:
    void SetUp() override {
        MakeTree();
        // The environment outlives a test: ChangedPluginWithNewOptionSizeIsRescanned leaves 24 in
        // this variable, which would upset tests that expect 8 option bytes.
        unsetenv("VFCT_OPTSIZE");
    }
    void TearDown() override { vfEnd(); }
    // The entry is looked up in the current catalog at each call, so no reference has to survive
    // vfEnd and the next vfInit. The index is not checked; the caller must know that the entry
    // exists.
    VFENTRY& At(int i) { return VfCatalogEntries(vfGetCatalog())[i]; }
};

// Appends the low byte first, as the cache stores its numbers: 344 (0x158) becomes 58 01 00 00.
void Put32(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        out.push_back(uint8_t(v >> (8 * i)));
}

TEST_F(CatalogTest, EmptyFolderGivesAnEmptyCatalogAndA19ByteCache) {
    ASSERT_EQ(vfInit(), 1);
    EXPECT_EQ(vfGetNumOfFilter(0, -1), 0);
    EXPECT_EQ(vfGetNextFilterName(nullptr, 2, 0, 1), -1);
    EXPECT_EQ(vfGetNumOfCategory(), 0);
    std::vector<uint8_t> cache = ReadFile(CachePath());
    // The signature is 11 bytes taken by count, so the file count starts at offset 11 and the
    // entry count at 15. With both counts the head is 11 + 4 + 4 = 19 bytes.
    std::vector<uint8_t> expected(VF_CACHE_NAME, VF_CACHE_NAME + 11);
    Put32(expected, 0);
    Put32(expected, 0);
    EXPECT_EQ(cache, expected);
    EXPECT_EQ(vfGetCatalog()->size, VFCATALOG_HEADSIZE);
}

// The cache of one plug-in with one accepted block, byte for byte: the
// second block (interface 0x30000) is skipped, the file's size and DOS
// stamp (UTC here) stand before the entry.
TEST_F(CatalogTest, CacheFileBytesOfOnePlugin) {
    AddPlugin("vfcat_two", "two.vft");
    // 2020-01-02 03:04:06
    SetTime(PluginFolder() + "two.vft", 1577934246);
    ASSERT_EQ(vfInit(), 1);
    ASSERT_EQ(vfGetNumOfFilter(0, -1), 1);
    // The state bit lives in memory alone: the entry expected in the file below has 0x22 at offset
    // 4, with no bit of the 0xF0000000 state mask set.
    EXPECT_EQ(At(0).flags, VFKIND_VIDEO | VFKIND_OWNFILM | VFSTATE_NEW);

    std::vector<uint8_t> expected(VF_CACHE_NAME, VF_CACHE_NAME + 11);
    Put32(expected, 1); // files
    Put32(expected, 1); // entries
    // The name is stored as its length and then its characters, without a terminating zero, so 7
    // is followed by exactly the 7 bytes of "two.vft".
    Put32(expected, 7);
    for (char c : std::string("two.vft"))
        expected.push_back(uint8_t(c));
    Put32(expected, uint32_t(fs::file_size(PluginFolder() + "two.vft")));
    // DOS time counts seconds in steps of two, so 6 seconds are stored as 3. Here the time is
    // 0x1883 and the date 0x5022; with the date in the upper half the stamp is 0x50221883.
    uint16_t dosTime = (3 << 11) | (4 << 5) | 3, dosDate = ((2020 - 1980) << 9) | (1 << 5) | 2;
    Put32(expected, uint32_t(dosTime) | uint32_t(dosDate) << 16);
    // The number of entries in this file's group. It is 1 although the plug-in describes two
    // blocks, since a skipped block is not counted.
    Put32(expected, 1);
    // The entry starts as zeros because the bytes not set below must be zero in the file too. That
    // covers the rest of each text field, as setText copies no terminator.
    std::vector<uint8_t> entry(344, 0);
    auto set32 = [&](size_t at, uint32_t v) { std::memcpy(&entry[at], &v, 4); };
    auto setText = [&](size_t at, const char* text) { std::memcpy(&entry[at], text, std::strlen(text)); };
    set32(0, 344);
    set32(4, 0x22);
    set32(8, 0x40000);
    set32(16, 4);
    // The gaps between the offsets give the field widths: 16 bytes for the reference name (24 to
    // 40), then 64 for each of the next three texts (40, 104, 168, 232). A longer text here would
    // run into the next field.
    setText(24, "TwoNew");
    setText(40, "Two New");
    setText(104, "&Two New");
    setText(168, "Two");
    setText(232, "&Two");
    set32(300, 13);
    expected.insert(expected.end(), entry.begin(), entry.end());
    EXPECT_EQ(ReadFile(CachePath()), expected);
}

TEST_F(CatalogTest, SecondStartLoadsNoPlugin) {
    AddPlugin("vfcat_main", "main.vft");
    AddPlugin("vfcat_two", "two.vft");
    ASSERT_EQ(vfInit(), 1);
    EXPECT_EQ(vfCacheRebuilt(), 1);
    EXPECT_EQ(vfGetNumOfFilter(0, -1), 4);
    // Taken before vfEnd and compared after the second start, so the test also shows that neither
    // closing nor reopening an unchanged catalog alters the file.
    std::vector<uint8_t> cache = ReadFile(CachePath());
    vfEnd();

    // The first start has loaded both plug-ins, so the counter is compared with this value and not
    // with 0.
    int loads = Loads();
    ASSERT_EQ(vfInit(), 1);
    EXPECT_EQ(Loads(), loads);
    EXPECT_EQ(vfCacheRebuilt(), 0);
    ASSERT_EQ(vfGetNumOfFilter(0, -1), 4);
    EXPECT_EQ(ReadFile(CachePath()), cache);
    // The top four bits hold the entry's state. Zero means that the entry is neither new, changed
    // nor missing compared with the cache.
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(At(i).flags & 0xF0000000u, 0u) << i;
    // The names resolve through the atoms again.
    char ref[16];
    ASSERT_EQ(vfGetRefNameByFilterID(3, ref, sizeof ref), 1);
    EXPECT_STREQ(ref, "TwoNew");
}

// The file's content stays the same and only its time moves by an hour, far more than the
// two-second step of a DOS stamp.
TEST_F(CatalogTest, TouchedPluginIsMarkedChangedAndOnlyItsStampRewritten) {
    AddPlugin("vfcat_main", "main.vft");
    SetTime(PluginFolder() + "main.vft", 1577934246);
    ASSERT_EQ(vfInit(), 1);
    vfEnd();
    std::vector<uint8_t> before = ReadFile(CachePath());
    SetTime(PluginFolder() + "main.vft", 1577934246 + 3600);
    ASSERT_EQ(vfInit(), 1);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(At(i).flags & 0xF0000000u, VFSTATE_CHANGED) << i;
    std::vector<uint8_t> after = ReadFile(CachePath());
    // The loop below indexes both vectors by the length of one, so unequal sizes have to end the
    // test here.
    ASSERT_EQ(after.size(), before.size());
    // This is 11 + 8 + 4 + 8 = 31, where the file size begins; the DOS stamp follows at 35. Moving
    // the hour from 3 to 4 turns the time from 0x1883 into 0x2083, which changes the byte at
    // offset 36.
    size_t stamp = 11 + 8 + 4 + std::strlen("main.vft");
    int differing = 0;
    for (size_t i = 0; i < after.size(); ++i)
        if (after[i] != before[i]) {
            ++differing;
            EXPECT_TRUE(i >= stamp && i < stamp + 8) << i;
        }
    // Without this the loop would also pass if the cache had not been rewritten at all.
    EXPECT_GT(differing, 0);
    vfEnd();
    // The new stamp is what the next start compares with.
    ASSERT_EQ(vfInit(), 1);
    EXPECT_EQ(At(0).flags & VFSTATE_CHANGED, 0u);
}

// A changed plug-in that now describes other option records is described
// anew, so that dispatch hands it records of the new size.
TEST_F(CatalogTest, ChangedPluginWithNewOptionSizeIsRescanned) {
    AddPlugin("vfcat_main", "main.vft");
    AddPlugin("vfcat_two", "two.vft");
    ASSERT_EQ(vfInit(), 1);
    EXPECT_EQ(At(0).optionSize, 8);
    vfEnd();
    setenv("VFCT_OPTSIZE", "24", 1);
    // The new option size alone would go unnoticed: an unchanged file is taken from the cache
    // without being loaded. The new time is what makes vfInit ask the plug-in again.
    SetTime(PluginFolder() + "main.vft", 1577934246);
    ASSERT_EQ(vfInit(), 1);
    ASSERT_EQ(vfGetNumOfFilter(0, -1), 4);
    EXPECT_EQ(vfGetOptionSize(0), 24);
    EXPECT_EQ(vfGetOptionSize(1), 24);
    EXPECT_EQ(At(0).flags & VFSTATE_CHANGED, VFSTATE_CHANGED);
    EXPECT_EQ(At(3).flags & 0xF0000000u, 0u); // the other plug-in is untouched
    vfEnd();
    int loads = Loads();
    ASSERT_EQ(vfInit(), 1); // the rewritten cache holds the new records
    EXPECT_EQ(Loads(), loads);
    EXPECT_EQ(vfCacheRebuilt(), 0);
    EXPECT_EQ(vfGetOptionSize(0), 24);
    char ref[16];
    // Number 3 is still the other plug-in's filter, so the three rescanned entries replaced the
    // old ones in place and were not appended.
    ASSERT_EQ(vfGetRefNameByFilterID(3, ref, sizeof ref), 1);
    EXPECT_STREQ(ref, "TwoNew");
}

TEST_F(CatalogTest, DeletedPluginIsMarkedMissingAndNewOneAppended) {
    AddPlugin("vfcat_main", "main.vft");
    ASSERT_EQ(vfInit(), 1);
    vfEnd();
    fs::remove(PluginFolder() + "main.vft");
    AddPlugin("vfcat_two", "Two.VFT"); // names match without regard to case
    ASSERT_EQ(vfInit(), 1);
    // The three entries of the missing file keep numbers 0 to 2 and the new filter gets 3. Numbers
    // do not shift during vfInit.
    ASSERT_EQ(vfGetNumOfFilter(0, -1), 4);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(At(i).flags & 0xF0000000u, VFSTATE_MISSING) << i;
    EXPECT_EQ(At(3).flags & 0xF0000000u, VFSTATE_NEW);
    vfEnd();
    // The appended group and the new counts are in the cache.
    int loads = Loads();
    ASSERT_EQ(vfInit(), 1);
    EXPECT_EQ(Loads(), loads);
    EXPECT_EQ(vfCacheRebuilt(), 0);
    EXPECT_EQ(vfGetNumOfFilter(0, -1), 4);
    std::vector<uint8_t> cache = ReadFile(CachePath());
    // Low bytes of the two counts in the head: two files, including the missing one, and 3 + 1
    // entries.
    EXPECT_EQ(cache[11], 2);
    EXPECT_EQ(cache[15], 4);
}

TEST_F(CatalogTest, PluginsWithoutExpressAreSkippedAndManyFiltersGrowTheBlock) {
    AddPlugin("vfcat_noexpress", "bare.vft");
    AddPlugin("vfcat_many", "many.vft");
    ASSERT_EQ(vfInit(), 1);
    ASSERT_EQ(vfGetNumOfFilter(0, -1), 250);
    // The size covers the entries in use and no spare room, however the block was enlarged while
    // the scan added them.
    EXPECT_EQ(vfGetCatalog()->size, VFCATALOG_HEADSIZE + 250 * VFENTRY_SIZE);
    char ref[16];
    ASSERT_EQ(vfGetRefNameByFilterID(249, ref, sizeof ref), 1);
    EXPECT_STREQ(ref, "Many249");
    vfEnd();
    ASSERT_EQ(vfInit(), 1);
    EXPECT_EQ(vfCacheRebuilt(), 0);
    EXPECT_EQ(vfGetNumOfFilter(0, -1), 250);
    // The plug-in without vfExpress has no group in the cache.
    std::vector<uint8_t> cache = ReadFile(CachePath());
    EXPECT_EQ(cache[11], 1);
}

// Damaged caches are replaced by a fresh scan; nothing is read past them.
TEST_F(CatalogTest, DamagedCacheIsRebuilt) {
    AddPlugin("vfcat_two", "two.vft");
    ASSERT_EQ(vfInit(), 1);
    vfEnd();
    const std::vector<uint8_t> good = ReadFile(CachePath());
    // Offsets in the one-plug-in cache: the name length stands at 19, then come 7 characters and 8
    // bytes of size and stamp, which puts the group's entry count at 38 and its first entry at 42.
    const size_t nameAt = 19, countAt = 19 + 4 + 7 + 8;
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    auto with32 = [&](size_t at, uint32_t v) {
        std::vector<uint8_t> b = good;
        std::memcpy(&b[at], &v, 4);
        return b;
    };
    std::vector<uint8_t> foreign = good;
    foreign[0] = 'Z';
    std::vector<uint8_t> trailing = good;
    trailing.push_back(0);
    std::vector<uint8_t> slash = good;
    // The name begins 4 bytes after its length, so "two.vft" becomes "/wo.vft" while its length
    // stays right. Only the separator can give the file away.
    slash[nameAt + 4] = '/';
    // Several values are chosen to upset 32-bit sums: a name length of 0x7FFFFFF0 added to offset
    // 23 passes the largest signed value, and 0x10000000 entries of 344 bytes do not fit 32 bits.
    // The others are small lies, such as an entry size of 343, that a mere range check would miss.
    const Case cases[] = {
        {"foreign signature", foreign},
        {"truncated", std::vector<uint8_t>(good.begin(), good.end() - 100)},
        {"only the signature", std::vector<uint8_t>(good.begin(), good.begin() + 11)},
        {"huge name length", with32(nameAt, 0x7FFFFFF0)},
        {"negative entry count", with32(countAt, 0xFFFFFFFF)},
        {"huge entry count", with32(countAt, 0x10000000)},
        {"huge file count", with32(11, 0x7FFFFFFF)},
        {"entry total differs", with32(15, 2)},
        {"bad entry size", with32(countAt + 4, 343)},
        {"name with a separator", slash},
        {"bytes after the groups", trailing},
    };
    for (const Case& c : cases) {
        WriteFile(CachePath(), c.bytes);
        ASSERT_EQ(vfInit(), 1) << c.what;
        EXPECT_EQ(vfCacheRebuilt(), 1) << c.what;
        ASSERT_EQ(vfGetNumOfFilter(0, -1), 1) << c.what;
        EXPECT_STREQ(At(0).refName, "TwoNew") << c.what;
        vfEnd();
        // The rebuilt file must equal the first one byte for byte, so a scan of the same folder
        // gives the same cache. It also gives the next case a clean start.
        EXPECT_EQ(ReadFile(CachePath()), good) << c.what;
    }
}

// While another process holds the cache, the catalog is built by a scan
// and the cache is left alone.
TEST_F(CatalogTest, CacheHeldElsewhereIsNotWritten) {
    AddPlugin("vfcat_two", "two.vft");
    ASSERT_EQ(vfInit(), 1);
    vfEnd();
    std::vector<uint8_t> bytes = ReadFile(CachePath());
    // A wrong signature forces a scan, after which vfInit would normally replace the file. That
    // makes an untouched file meaningful below.
    bytes[0] = 'Z';
    WriteFile(CachePath(), bytes);
    // Share mode 0 refuses other opens while the handle lives, so it has to stay open across
    // vfInit.
    HANDLE held =
        CreateFile(CachePath().c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    ASSERT_EQ(vfInit(), 1);
    EXPECT_EQ(vfGetNumOfFilter(0, -1), 1);
    CloseHandle(held);
    // The spoiled 'Z' is still there: the scan succeeded without its result reaching the disk.
    EXPECT_EQ(ReadFile(CachePath()), bytes);
}

} // namespace
