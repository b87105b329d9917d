/*
 * Checks the tests that tell usable path arguments from unusable ones, the error a broken path
 * leaves behind, and the byte layout of the node record. The paths are built by hand over one
 * local node array, so they can hold states such as a count without an array.
 */
#include "vector/paths/PathCheck.h"

#include <cstring>

#include <gtest/gtest.h>

#include "vector/paths/PathQuery.h"
#include "vector/paths/tests/PathTestSupport.h"

namespace {

using pathtest::Node;
using pathtest::TakeError;

TEST(PathCheckTest, ValidityEdgeCases) {
    tagZNODE nodes[3] = {Node(0, 0), Node(1, 0), Node(1, 1)};
    // A count of 0 makes a null array acceptable; the next path has the same null with a count of
    // 2 and is invalid. The fourth value says whether the path is closed.
    tagZPATH empty{nullptr, 0, 0, FALSE, FALSE};
    tagZPATH missing{nullptr, 2, 0, FALSE, FALSE};
    tagZPATH negative{nodes, -1, 0, FALSE, FALSE};
    tagZPATH open{nodes, 3, 0, FALSE, FALSE};
    tagZPATH closed{nodes, 3, 0, TRUE, FALSE};
    tagZPATH single{nodes, 1, 0, TRUE, FALSE};
    tagZPATH singleOpen{nodes, 1, 0, FALSE, FALSE};
    tagZPATH* good[2] = {&open, &empty};
    tagZPATH* withNull[2] = {&open, nullptr};
    tagZPATH* withBad[2] = {&open, &missing};

    struct Case {
        const char* what;
        bool got, want;
    };
    // The calls run while the table is being built. A segment is valid when its second node
    // directly follows the first, or when it leads from the last node of a closed path to node 0.
    // With one closed node that is the loop (0, 0).
    const Case cases[] = {
        {"no path", pathcore::ValidPath(nullptr), false},
        {"no nodes and no array", pathcore::ValidPath(&empty), true},
        {"two nodes and no array", pathcore::ValidPath(&missing), false},
        {"negative node count", pathcore::ValidPath(&negative), false},
        {"array of two", pathcore::ValidPaths(good, 2), true},
        {"array of none", pathcore::ValidPaths(good, 0), true},
        {"no array", pathcore::ValidPaths(nullptr, 0), false},
        {"negative count", pathcore::ValidPaths(good, -1), false},
        {"null element", pathcore::ValidPaths(withNull, 2), false},
        {"invalid element", pathcore::ValidPaths(withBad, 2), false},
        {"node 0", pathcore::ValidNode(&open, 0), true},
        {"last node", pathcore::ValidNode(&open, 2), true},
        {"node -1", pathcore::ValidNode(&open, -1), false},
        {"node past the end", pathcore::ValidNode(&open, 3), false},
        {"segment (0, 1)", pathcore::ValidSegment(&open, 0, 1), true},
        {"segment (1, 0)", pathcore::ValidSegment(&open, 1, 0), false},
        {"closing segment of an open path", pathcore::ValidSegment(&open, 2, 0), false},
        {"closing segment of a closed path", pathcore::ValidSegment(&closed, 2, 0), true},
        {"last node to node 1", pathcore::ValidSegment(&closed, 2, 1), false},
        {"segment (0, 2)", pathcore::ValidSegment(&closed, 0, 2), false},
        {"loop of a closed one-node path", pathcore::ValidSegment(&single, 0, 0), true},
        {"loop of an open one-node path", pathcore::ValidSegment(&singleOpen, 0, 0), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.got, c.want) << c.what;
}

TEST(PathCheckTest, PathLevelExportsRecordInvalidPaths) {
    // Discards an error left by earlier work, so that the answers below come from these calls.
    TakeError();
    tagZPATH missing{nullptr, 2, 0, FALSE, FALSE};
    tagZPATH empty{nullptr, 0, 0, TRUE, FALSE};
    // Starts at -1 so that the 0.0 expected for the empty path must have been written by the call.
    double length = -1;
    EXPECT_EQ(zpathGetLength(&missing, &length), 0);
    EXPECT_EQ(TakeError(), "4026/2/71000");
    EXPECT_EQ(zpathGetLength(&empty, &length), 1);
    EXPECT_EQ(length, 0.0);
    EXPECT_EQ(TakeError(), "none");
}

TEST(PathCheckTest, NodeRecordHasItsStoredLayout) {
    tagZNODE n = Node(1.5, -2.0);
    n.dptCtlNext = tagDPOINT{3.0, 4.0};
    n.bCtlNext = TRUE;
    n.bSelected = TRUE;
    n.nHitDetail = 9;
    // Three points of 16 bytes come first, then six fields of 4 bytes: 48 + 24 = 72. Moving a
    // field breaks code that relies on these offsets.
    BYTE bytes[72];
    std::memcpy(bytes, &n, sizeof bytes);
    double d;
    std::memcpy(&d, bytes + 0, 8);
    EXPECT_EQ(d, 1.5);
    // Byte 40 is the y of the third point, 2 * 16 + 8.
    std::memcpy(&d, bytes + 40, 8);
    EXPECT_EQ(d, 4.0);
    int32_t i;
    std::memcpy(&i, bytes + 48, 4);
    EXPECT_EQ(i, NODE_CUSP);
    std::memcpy(&i, bytes + 56, 4);
    EXPECT_EQ(i, 1);
    std::memcpy(&i, bytes + 68, 4);
    EXPECT_EQ(i, 9);
}

} // namespace
