// The catalog's queries over two plug-ins: "main.vft" (Cat A and Cat B in
// "Cat Tools", Cat C in "Alpha Tools") and "two.vft" (Two New in "Two").

#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "effects/filtercatalog/FilterCatalog.h"
#include "effects/filtercatalog/tests/CatalogTestSupport.h"
#include "platform/kernel/Memory.h"
#include "platform/suite/z32comm/ErrInfo.h"

using namespace vfcattest;

namespace {

// Checks the catalog's lookups against a tree of two plug-ins that is built afresh for each test.
// SetUp makes the tree, adds the plug-ins and only then calls vfInit, so the scan finds both;
// TearDown closes the catalog with vfEnd. The walks over categories and filters keep their place
// inside the catalog between calls, so the order of the expectations within a test matters. Ids
// run through both plug-ins: Cat A is 0, Cat B 1, Cat C 2 and Two New 3.
class QueriesTest : public ::testing::Test {
protected:
    void SetUp() override {
        MakeTree();
        AddPlugin("vfcat_main", "main.vft");
        AddPlugin("vfcat_two", "two.vft");
        // A fatal failure here makes the framework skip the test body, but TearDown still runs.
        ASSERT_EQ(vfInit(), 1);
        c32ResetDLLErrInfo();
    }
    void TearDown() override { vfEnd(); }
};

TEST_F(QueriesTest, CategoriesInTheOrderFirstSeen) {
    EXPECT_EQ(vfGetNumOfCategory(), 3);
    // Asking for the length without a buffer does not use up a category: the next call still
    // answers index 0.
    EXPECT_EQ(vfGetNextCategoryName(nullptr, 1), int(std::strlen("Cat Tools")));
    char name[64] = {};
    EXPECT_EQ(vfGetNextCategoryName(name, 0), 0);
    EXPECT_STREQ(name, "Cat Tools");
    EXPECT_EQ(vfGetNextCategoryName(name, 0), 1);
    EXPECT_STREQ(name, "Alpha Tools");
    EXPECT_EQ(vfGetNextCategoryName(name, 0), 2);
    EXPECT_STREQ(name, "Two");
    EXPECT_EQ(vfGetNextCategoryName(name, 0), 0); // none left: length 0
    EXPECT_EQ(vfGetNextCategoryName(nullptr, 0), 0);
}

TEST_F(QueriesTest, FiltersByKindAndCategory) {
    // CatPlugin.cpp offers five blocks, but "Two Old" carries interface version 0x30000 and is not
    // counted: 3 + 1 = 4.
    EXPECT_EQ(vfGetNumOfFilter(2, -1), 4);
    EXPECT_EQ(vfGetNumOfFilter(2, 0), 2);
    EXPECT_EQ(vfGetNumOfFilter(2, 1), 1);
    EXPECT_EQ(vfGetNumOfFilter(VFKIND_APS, 0), 0);
    EXPECT_EQ(vfGetNumOfFilter(2, 7), 0);

    char name[64] = {};
    EXPECT_EQ(vfGetNextFilterName(nullptr, 2, 0, 1), int(std::strlen("Cat A")));
    EXPECT_EQ(vfGetNextFilterName(name, 2, 0, 0), 0);
    EXPECT_STREQ(name, "Cat A");
    EXPECT_EQ(vfGetNextFilterName(name, 2, 0, 0), 1);
    EXPECT_STREQ(name, "Cat B");
    EXPECT_EQ(vfGetNextFilterName(name, 2, 0, 0), -1);
    // The answer is the filter's id in the whole catalog, not its place in the category: Two New
    // is alone in category 2, yet gives 3.
    EXPECT_EQ(vfGetNextFilterName(name, 2, 2, 1), 3);
    EXPECT_STREQ(name, "Two New");
}

TEST_F(QueriesTest, NamesAndErrors) {
    struct Call {
        const char* what;
        int (*run)();
        int result, code, place;
    };
    const Call calls[] = {
        {"ref name ignoring case", [] { return vfGetFilterIDByRefName("twonew"); }, 3, 0, 0},
        {"unknown ref name", [] { return vfGetFilterIDByRefName("Nothing"); }, -1, 3200, 1},
        {"name of a bad id",
         [] {
             char b[64];
             return vfGetNameByFilterID(4, b, 64, 0);
         },
         0, 3200, 2},
        {"name as long as the buffer",
         [] {
             // "Cat A" needs 5 characters and the closing zero, so a size of 5 fails and the next
             // case's 6 is just enough.
             char b[8];
             return vfGetNameByFilterID(0, b, 5, 0);
         },
         0, 3200, 3},
        {"name that fits",
         [] {
             char b[8];
             return vfGetNameByFilterID(0, b, 6, 0);
         },
         1, 0, 0},
        {"ref name of a bad id",
         [] {
             char b[64];
             return vfGetRefNameByFilterID(-1, b, 64);
         },
         0, 3200, 4},
        {"ref name too long",
         [] {
             // "TwoNew" has 6 characters and would need 7 bytes.
             char b[8];
             return vfGetRefNameByFilterID(3, b, 6);
         },
         0, 3200, 5},
        {"not a photo filter", [] { return vfIsAps(0); }, 0, 0, 0},
        {"photo test of a bad id", [] { return vfIsAps(9); }, 0, 3200, 6},
        {"option size", [] { return vfGetOptionSize(0); }, 8, 0, 0},
        {"option size of a bad id", [] { return vfGetOptionSize(99); }, -1, 3200, 8},
    };
    for (const Call& c : calls) {
        // Without the reset, a case that expects no error would see the code left by the one
        // before.
        c32ResetDLLErrInfo();
        EXPECT_EQ(c.run(), c.result) << c.what;
        int module = 0, place = 0;
        EXPECT_EQ(ErrorCode(&module, &place), c.code) << c.what;
        if (c.code) {
            EXPECT_EQ(module, 19545) << c.what;
            EXPECT_EQ(place, c.place) << c.what;
        }
    }
    char big[64];
    // With a last argument of 1 the same call gives the category's name in place of the filter's.
    ASSERT_EQ(vfGetNameByFilterID(2, big, 64, 1), 1);
    EXPECT_STREQ(big, "Alpha Tools");
    EXPECT_STREQ(vfGetMenuItem(1), "&Cat B");
    EXPECT_STREQ(vfGetMenuGroup(3), "&Two");
}

TEST_F(QueriesTest, VideoSampleIsA24BitFrame) {
    void* dib = nullptr;
    ASSERT_EQ(vfGetVideoSample(&dib), 1);
    auto* header = static_cast<BITMAPINFOHEADER*>(dib);
    EXPECT_EQ(header->biWidth, 160);
    EXPECT_EQ(header->biHeight, 120);
    EXPECT_EQ(header->biBitCount, 24);
    // The sample belongs to the caller, who must free it.
    kn::FreeLocked(dib);
}

} // namespace
