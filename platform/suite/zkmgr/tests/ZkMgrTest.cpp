/*
 * Tests the keyed data cache through its C functions, with one callback that both answers the
 * cache's questions and records its notifications. Put stores entries under type 7, the cache
 * calls back to compare, free, announce or enumerate them, and many tests then compare g_log with
 * the exact sequence expected. The callback receives no pointer to the fixture, so the cache
 * handle and the switches that steer the callback are globals, reset around each test by SetUp and
 * TearDown.
 */
#include "platform/suite/zkmgr/ZkMgr.h"

#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

struct Key {
    int id;
    int extra; // not compared by the callback
};

// Notifications in the order they arrived, such as "removed 2" and then "free 2"; comparisons and
// in-use questions are not logged.
std::vector<std::string> g_log;
std::set<int> g_inUse;
void* g_cache = nullptr;
// Visiting this id during an enumeration removes the entry with the next id. The tests use
// positive ids, so -1 switches this off.
int g_removeDuringEnum = -1;
std::vector<int> g_removedIndex;

// The role of out depends on the code: for ZK_COMPARE and ZK_INUSE the answer is written to it,
// while for ZK_REMOVED it already holds the entry's index. b is read for ZK_COMPARE alone.
int CALLBACK Callback(int code, const void* a, const void* b, int* out) {
    const Key* ka = static_cast<const Key*>(a);
    switch (code) {
    case ZK_COMPARE:
        *out = ka->id == static_cast<const Key*>(b)->id;
        break;
    case ZK_FREE:
        g_log.push_back("free " + std::to_string(ka->id));
        break;
    case ZK_REMOVED:
        g_log.push_back("removed " + std::to_string(ka->id));
        g_removedIndex.push_back(*out);
        break;
    case ZK_INUSE:
        *out = g_inUse.count(ka->id) ? 1 : 0;
        break;
    case ZK_ENUMERATE:
        g_log.push_back("enum " + std::to_string(ka->id));
        if (ka->id == g_removeDuringEnum) {
            // With 2 set, the visit to entry 2 removes entry 3 before the enumeration reaches it.
            // This re-enters the cache from inside its own callback.
            Key next{ka->id + 1, 0};
            zkRemoveData(g_cache, 7, &next, 0);
        }
        break;
    case ZK_DETACH:
        g_log.push_back("detach");
        break;
    }
    return 1;
}

class ZkMgrTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_log.clear();
        g_inUse.clear();
        g_removeDuringEnum = -1;
        g_removedIndex.clear();
        // Cleared here and again in TearDown, so a size limit from the shell or from the eviction
        // test does not reach another test.
        unsetenv("KINOVIA_RENDER_CACHE_MB");
    }
    void TearDown() override {
        // A test that destroys the cache itself leaves null here, so zkDestroy is called with null
        // as well.
        zkDestroy(g_cache);
        g_cache = nullptr;
        unsetenv("KINOVIA_RENDER_CACHE_MB");
    }
    void Make() {
        g_cache = zkCreate();
        DSCACHETYPE t{7, 1, sizeof(Key), Callback};
        ASSERT_EQ(zkAddCacheType(g_cache, &t), 1);
    }
    // Gives the entry's index, or 0 when zkSetData fails, so callers can use the result as a truth
    // value. The key is a local that ends with this call, so later callbacks depend on the cache
    // having kept its own copy.
    int Put(int id, const std::vector<unsigned char>& data, int extra = 0) {
        Key k{id, extra};
        DSCACHEITEM item{7, &k, data.data(), int(data.size())};
        int index = 0;
        return zkSetData(g_cache, &item, &index) ? index : 0;
    }
};

TEST_F(ZkMgrTest, DataIsCopiedAndFoundByKeyOrIndex) {
    Make();
    std::vector<unsigned char> data = {1, 2, 3, 4, 5};
    int index = Put(10, data);
    ASSERT_GT(index, 0);
    data[0] = 99; // the cache holds its own copy

    Key probe{10, 12345}; // the callback decides equality, not the bytes
    int size = 0;
    ASSERT_EQ(zkGetDataSize(g_cache, 7, &probe, &size, 0), 1);
    EXPECT_EQ(size, 5);
    unsigned char out[8] = {};
    // size carries the buffer's capacity in and the data's length out. With 2 going in the call
    // fails, yet it still reports 5, so a caller can learn how much room is needed.
    size = 2;
    EXPECT_EQ(zkGetData(g_cache, 7, &probe, out, &size, 0), 0) << "a buffer too small fails";
    EXPECT_EQ(size, 5);
    size = sizeof out;
    ASSERT_EQ(zkGetData(g_cache, 7, &probe, out, &size, 0), 1);
    EXPECT_EQ(std::vector<unsigned char>(out, out + 5), (std::vector<unsigned char>{1, 2, 3, 4, 5}));
    size = sizeof out;
    std::memset(out, 0, sizeof out);
    // A null key makes the index select the entry.
    ASSERT_EQ(zkGetData(g_cache, 7, nullptr, out, &size, index), 1);
    EXPECT_EQ(out[4], 5);
    Key other{11, 0};
    EXPECT_EQ(zkGetDataSize(g_cache, 7, &other, &size, 0), 0);
    EXPECT_EQ(zkGetDataSize(g_cache, 8, &probe, &size, 0), 0) << "unknown type";
}

TEST_F(ZkMgrTest, IndexesStayStableAcrossRemovalsAndAreNotReused) {
    Make();
    int a = Put(1, {1}), b = Put(2, {2}), c = Put(3, {3});
    ASSERT_TRUE(a && b && c);
    Key kb{2, 0};
    ASSERT_EQ(zkRemoveData(g_cache, 7, &kb, 0), 1);
    EXPECT_EQ(g_log, (std::vector<std::string>{"removed 2", "free 2"}));
    int d = Put(4, {4});
    // Index b was freed just before this Put, so a cache that filled gaps would hand it out again
    // and an old holder of b would read entry 4.
    EXPECT_NE(d, b);
    unsigned char out = 0;
    int size = 1;
    ASSERT_EQ(zkGetData(g_cache, 7, nullptr, &out, &size, c), 1);
    EXPECT_EQ(out, 3);
    // The call writes to size, so the capacity is set again before each read.
    size = 1;
    EXPECT_EQ(zkGetData(g_cache, 7, nullptr, &out, &size, b), 0);
    ASSERT_EQ(zkRemoveData(g_cache, 7, nullptr, a), 1);
    size = 1;
    ASSERT_EQ(zkGetData(g_cache, 7, nullptr, &out, &size, d), 1);
    EXPECT_EQ(out, 4);
}

TEST_F(ZkMgrTest, FindGivesTheIndexAndRemovalTellsIt) {
    Make();
    int a = Put(1, {1}), b = Put(2, {2});
    ASSERT_TRUE(a && b);
    Key probe{2, 999};
    // Starting from -1 shows that the later miss really writes 0 instead of leaving the cell
    // alone.
    int index = -1;
    ASSERT_EQ(zkFindData(g_cache, 7, &probe, &index), 1);
    EXPECT_EQ(index, b);
    Key none{3, 0};
    EXPECT_EQ(zkFindData(g_cache, 7, &none, &index), 0);
    EXPECT_EQ(index, 0);
    ASSERT_EQ(zkRemoveData(g_cache, 7, &probe, 0), 1);
    ASSERT_EQ(zkRemoveData(g_cache, 7, nullptr, a), 1);
    EXPECT_EQ(g_removedIndex, (std::vector<int>{b, a})) << "the removed callback is told each entry's index";
}

TEST_F(ZkMgrTest, AnEqualKeyReplacesTheEntry) {
    Make();
    Put(5, {1});
    g_log.clear();
    // Key 5 with extra 77 still equals the stored key, because the callback compares ids alone;
    // the old entry is therefore announced and freed.
    Put(5, {2, 2}, 77);
    EXPECT_EQ(g_log, (std::vector<std::string>{"removed 5", "free 5"}));
    int entries = 0;
    zkGetUsage(g_cache, &entries, nullptr);
    EXPECT_EQ(entries, 1);
}

TEST_F(ZkMgrTest, EvictionTakesTheOldestEntriesNotInUse) {
    setenv("KINOVIA_RENDER_CACHE_MB", "1", 1);
    Make();
    // Three blocks take 921,600 bytes and fit in 1 MB (1,048,576 bytes); a fourth brings the total
    // to 1,228,800.
    std::vector<unsigned char> block(300 * 1024, 0xAB);
    ASSERT_TRUE(Put(1, block));
    ASSERT_TRUE(Put(2, block));
    ASSERT_TRUE(Put(3, block));
    g_inUse = {1};
    g_log.clear();
    ASSERT_TRUE(Put(4, block)); // 1.2 MB: one entry must go, and 1 is in use
    EXPECT_EQ(g_log, (std::vector<std::string>{"removed 2", "free 2"}));
    int size = 0;
    Key k1{1, 0}, k2{2, 0};
    EXPECT_EQ(zkGetDataSize(g_cache, 7, &k1, &size, 0), 1);
    EXPECT_EQ(zkGetDataSize(g_cache, 7, &k2, &size, 0), 0);

    // Entries 1, 3 and 4 are the ones left after the eviction, so marking them leaves no
    // candidate.
    g_inUse = {1, 3, 4};
    EXPECT_EQ(Put(5, block), 0) << "nothing can be evicted";
    std::vector<unsigned char> huge(2 * 1024 * 1024);
    EXPECT_EQ(Put(6, huge), 0) << "larger than the whole cache";
}

TEST_F(ZkMgrTest, EnumerationAllowsRemovalAndWholeTypeRemoval) {
    Make();
    for (int id = 1; id <= 4; ++id)
        Put(id, {static_cast<unsigned char>(id)});
    g_removeDuringEnum = 2; // removes 3 while 2 is visited
    ASSERT_EQ(zkEnumData(g_cache, 7), 1);
    EXPECT_EQ(g_log, (std::vector<std::string>{"enum 1", "enum 2", "removed 3", "free 3", "enum 4"}));
    g_log.clear();
    // A null key together with index 0 selects every entry of the type, removed here in the order
    // of insertion.
    ASSERT_EQ(zkRemoveData(g_cache, 7, nullptr, 0), 1);
    EXPECT_EQ(g_log, (std::vector<std::string>{"removed 1", "free 1", "removed 2", "free 2", "removed 4",
                                               "free 4"}));
    int entries = -1;
    zkGetUsage(g_cache, &entries, nullptr);
    EXPECT_EQ(entries, 0);
}

TEST_F(ZkMgrTest, PreviewDataClearingKeepsReuseRegistrations) {
    g_cache = zkCreate();
    DSCACHETYPE reuse{1, 1, sizeof(Key), nullptr}, preview{9, 1, sizeof(Key), nullptr};
    ASSERT_EQ(zkAddCacheType(g_cache, &reuse), 1);
    ASSERT_EQ(zkAddCacheType(g_cache, &preview), 1);
    Key k{1, 0};
    unsigned char byte = 1;
    // Both types store the same key, so the checks below also show that a lookup is confined to
    // its type. Neither has a callback, so keys are matched without one.
    DSCACHEITEM a{1, &k, &byte, 1}, b{9, &k, &byte, 1};
    ASSERT_EQ(zkSetData(g_cache, &a, nullptr), 1);
    ASSERT_EQ(zkSetData(g_cache, &b, nullptr), 1);
    ASSERT_EQ(zkClearPreviewData(g_cache), 1);
    int size = 0;
    EXPECT_EQ(zkGetDataSize(g_cache, 1, &k, &size, 0), 1);
    EXPECT_EQ(zkGetDataSize(g_cache, 9, &k, &size, 0), 0);
}

TEST_F(ZkMgrTest, DestroyFreesEveryEntryAndDetachesTheTypes) {
    Make();
    Put(1, {1});
    g_log.clear();
    zkDestroy(g_cache);
    // Keeps TearDown from destroying the same cache a second time.
    g_cache = nullptr;
    // The detach notice comes last, after the type's entries have been removed and freed.
    EXPECT_EQ(g_log, (std::vector<std::string>{"removed 1", "free 1", "detach"}));
}

TEST_F(ZkMgrTest, BadArgumentsFail) {
    Make();
    DSCACHETYPE bad{0, 1, 4, nullptr};
    EXPECT_EQ(zkAddCacheType(g_cache, &bad), 0);
    EXPECT_EQ(zkAddCacheType(nullptr, &bad), 0);
    Put(1, {1});
    // The entry stored just above has a key of sizeof(Key) bytes, so type 7 cannot be registered
    // again with a size of 4 while it is held.
    DSCACHETYPE resized{7, 1, 4, Callback};
    EXPECT_EQ(zkAddCacheType(g_cache, &resized), 0) << "entries have another key size";
    DSCACHEITEM noKey{7, nullptr, nullptr, 0};
    EXPECT_EQ(zkSetData(g_cache, &noKey, nullptr), 0);
    EXPECT_EQ(zkEnumData(g_cache, 99), 0);
}

} // namespace
