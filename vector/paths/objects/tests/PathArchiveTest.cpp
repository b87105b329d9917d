// The node, path and path list records: a hand-written list read and
// written back byte for byte, normalised node flags, the layer marker,
// records cut short and damaged counts.

#include <cctype>
#include <cmath>
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "platform/mfc/tests/ArchiveBytes.h"
#include "vector/paths/objects/tests/PathObjectsSupport.h"

using namespace pathtest;
using namespace mfctest;

namespace {

// Hex digits, anything else ignored.
Bytes Hex(const std::string& text) {
    Bytes out;
    int high = -1;
    for (char ch : text) {
        if (!std::isxdigit(static_cast<unsigned char>(ch)))
            continue;
        const int v = std::isdigit(static_cast<unsigned char>(ch)) ? ch - '0' : std::toupper(ch) - 'A' + 10;
        if (high < 0) {
            high = v;
        } else {
            out.push_back(static_cast<BYTE>(high * 16 + v));
            high = -1;
        }
    }
    return out;
}

// Two paths: a closed layer path of three nodes (a curve from (10, 20) to
// (30, 40), then straight to (10, 40) and back), and an empty path.
const Bytes kTwoPaths = Hex(
    // path count 2; path 0 has 3 nodes
    "02000000 03000000"
    // node 0 at (10, 20), previous control on it, next control (15, 20)
    "0000000000002440 0000000000003440"
    "0000000000002440 0000000000003440"
    "0000000000002E40 0000000000003440"
    // cusp, next control active, not selected, reserved 0, hit detail 9
    "04000000 00000000 01000000 00000000 00000000 09000000"
    // node 1 at (30, 40), previous control (25, 40), next control on it
    "0000000000003E40 0000000000004440"
    "0000000000003940 0000000000004440"
    "0000000000003E40 0000000000004440"
    "04000000 01000000 00000000 00000000 00000000 09000000"
    // node 2 at (10, 40), a corner
    "0000000000002440 0000000000004440"
    "0000000000002440 0000000000004440"
    "0000000000002440 0000000000004440"
    "04000000 00000000 00000000 00000000 00000000 09000000"
    // closed; layer marker 1.0; three reserved doubles
    "01000000 000000000000F03F"
    "0000000000000000 0000000000000000 0000000000000000"
    // path 1: no nodes
    "00000000");

constexpr size_t kNode1 = 8 + 72;       // start of node 1
constexpr size_t kClosed = 8 + 3 * 72;  // path 0's closed flag
constexpr size_t kMarker = kClosed + 4; // its layer marker
constexpr size_t kPath1 = kMarker + 32; // path 1's count

void Put(Bytes& b, size_t at, const Bytes& value) {
    std::copy(value.begin(), value.end(), b.begin() + static_cast<ptrdiff_t>(at));
}

TEST(PathArchive, AHandWrittenListReadsAndWritesBackByteForByte) {
    ASSERT_EQ(kTwoPaths.size(), 264u);
    CzPaths list;
    Load(kTwoPaths, [&](CArchive& ar) { ar >> list; });
    ASSERT_EQ(list.fnGetPathNo(), 2);

    const CzPath& p = *list.fnGetPath(0);
    ASSERT_EQ(p.nNodeNo, 3);
    EXPECT_EQ(p.nFreeNodeNo, 0);
    EXPECT_EQ(p.bClosed, 1);
    EXPECT_EQ(p.fnGetLayer(), 1);
    const tagDPOINT next{15, 20}, prev{25, 40};
    EXPECT_TRUE(*p.fnGetNode(0) == Curve(10, 20, nullptr, &next));
    EXPECT_TRUE(*p.fnGetNode(1) == Curve(30, 40, &prev, nullptr));
    EXPECT_TRUE(*p.fnGetNode(2) == Line(10, 40));
    ExpectRect(p.fnGetBoundingRect(), 10, 20, 30, 40);

    const CzPath& empty = *list.fnGetPath(1);
    EXPECT_EQ(empty.nNodeNo, 0);
    EXPECT_EQ(empty.pNode, nullptr);
    EXPECT_EQ(empty.bClosed, 0);

    EXPECT_EQ(Store([&](CArchive& ar) { ar << list; }), kTwoPaths);
}

TEST(PathArchive, NodesComeBackUnselectedWithHitDetailNine) {
    Bytes stored = kTwoPaths;
    Put(stored, kNode1 + 60, Long(1));    // selected
    Put(stored, kNode1 + 64, Long(0x11)); // reserved word
    Put(stored, kNode1 + 68, Long(15));   // every handle
    CzPaths list;
    Load(stored, [&](CArchive& ar) { ar >> list; });
    const CzPath& p = *list.fnGetPath(0);
    EXPECT_EQ(p.fnGetNode(1)->bSelected, 0);
    EXPECT_EQ(p.fnGetNode(1)->nReserved, 0);
    EXPECT_EQ(p.fnGetNode(1)->nHitDetail, 9);
    EXPECT_EQ(p.fnGetSelNodeNo(), 0);
    EXPECT_EQ(Store([&](CArchive& ar) { ar << list; }), kTwoPaths);
}

TEST(PathArchive, TheLayerFlagIsSetExactlyWhenTheMarkerIsOne) {
    const struct {
        double marker;
        int layer;
    } cases[] = {{1.0, 1},
                 {1.0 + 5e-7, 1},
                 {1.0 - 9e-7, 1},
                 {1.0 + 2e-6, 0},
                 {0.0, 0},
                 {2.0, 0},
                 {std::numeric_limits<double>::quiet_NaN(), 0}};
    for (const auto& c : cases) {
        Bytes stored = kTwoPaths;
        Put(stored, kMarker, Double(c.marker));
        CzPath path;
        path.fnSetLayer(1); // an earlier flag does not survive the read
        Load(Bytes(stored.begin() + 4, stored.end()), [&](CArchive& ar) { ar >> path; });
        EXPECT_EQ(path.fnGetLayer(), c.layer) << c.marker;
    }
    // An empty record stores no flag at all.
    CzPath path;
    path.fnSetLayer(1);
    Load(Long(0), [&](CArchive& ar) { ar >> path; });
    EXPECT_EQ(path.fnGetLayer(), 0);
}

TEST(PathArchive, LayerPathsRoundTripButAnEmptyOneLosesItsFlag) {
    CzPath layer;
    Fill(layer, {Line(1, 2), Line(3, 4)});
    layer.fnSetLayer(1);
    const Bytes bytes = Store([&](CArchive& ar) { ar << layer; });
    EXPECT_EQ(bytes.size(), 4u + 2 * 72 + 4 + 32);
    CzPath back;
    Load(bytes, [&](CArchive& ar) { ar >> back; });
    EXPECT_EQ(back.fnGetLayer(), 1);
    EXPECT_TRUE(back == layer);

    CzPath emptyLayer;
    emptyLayer.fnSetLayer(1);
    emptyLayer.bClosed = 1;
    EXPECT_EQ(Store([&](CArchive& ar) { ar << emptyLayer; }), Long(0));
}

TEST(PathArchive, ReadingReplacesTheListsPaths) {
    CzPaths list;
    for (int i = 0; i < 4; ++i)
        ASSERT_TRUE(list.fnAddPath(NewPath({Line(i, i)})));
    Load(kTwoPaths, [&](CArchive& ar) { ar >> list; });
    EXPECT_EQ(list.fnGetPathNo(), 2);
    EXPECT_EQ(list.fnGetNodeNo(), 3);
}

TEST(PathArchive, RecordsCutShortRaiseEndOfFileAndKeepWhatWasRead) {
    const struct {
        size_t length;
        int paths;  // paths in the list afterwards
        int nodes;  // nodes of path 0 afterwards
        int closed; // its closed flag
    } cases[] = {
        {0, 0, 0, 0},           {2, 0, 0, 0},       // inside the path count
        {4, 0, 0, 0},                               // two paths announced, nothing follows
        {6, 0, 0, 0},                               // inside path 0's count: too short for two paths
        {8, 0, 0, 0},           {12, 2, 0, 0},      // three nodes announced, four bytes follow
        {8 + 30, 2, 0, 0},                          // inside node 0
        {kNode1 + 71, 2, 0, 0},                     // inside node 1
        {kClosed, 2, 3, 0},                         // the nodes are there, the closed flag is not
        {kClosed + 2, 2, 3, 0}, {kMarker, 2, 3, 1}, // inside the 32 bytes after the closed flag
        {kMarker + 6, 2, 3, 1}, {kMarker + 20, 2, 3, 1},
        {kPath1 - 1, 2, 3, 1},  {kPath1 + 3, 2, 3, 1}, // inside path 1's count
    };
    for (const auto& c : cases) {
        const Bytes cut(kTwoPaths.begin(), kTwoPaths.begin() + static_cast<ptrdiff_t>(c.length));
        CzPaths list;
        EXPECT_EQ(LoadCause(cut, [&](CArchive& ar) { ar >> list; }), CArchiveException::endOfFile)
            << c.length;
        ASSERT_EQ(list.fnGetPathNo(), c.paths) << c.length;
        if (c.paths) {
            EXPECT_EQ(list.fnGetPath(0)->fnGetNodeNo(), c.nodes) << c.length;
            EXPECT_EQ(list.fnGetPath(0)->fnIsClosed(), c.closed) << c.length;
            EXPECT_EQ(list.fnGetPath(1)->fnGetNodeNo(), 0) << c.length;
        }
    }
}

TEST(PathArchive, DamagedCountsAreRefusedWithoutALargeArray) {
    const Bytes tail(200, 0);
    // Node counts: the largest, and one whose 32-bit byte size would wrap
    // round to 32 bytes.
    for (LONG n : {LONG(0x7FFFFFFF), LONG(59652324)}) {
        CzPath path;
        EXPECT_EQ(LoadCause(Concat({Long(n), tail}), [&](CArchive& ar) { ar >> path; }),
                  CArchiveException::endOfFile)
            << n;
        EXPECT_EQ(path.pNode, nullptr);
        EXPECT_EQ(path.nFreeNodeNo, 0);
        EXPECT_EQ(path.nNodeNo, 0);
    }

    // Path counts larger than the bytes left: no element array either.
    for (LONG m : {LONG(0x7FFFFFFF), LONG(51)}) {
        CzPaths list;
        EXPECT_EQ(LoadCause(Concat({Long(m), tail}), [&](CArchive& ar) { ar >> list; }),
                  CArchiveException::endOfFile)
            << m;
        EXPECT_EQ(list.fnGetPathNo(), 0);
        EXPECT_EQ(list.GetData(), nullptr);
    }

    // A huge node count inside a list: the list has its paths, all empty.
    CzPaths list;
    EXPECT_EQ(LoadCause(Concat({Long(2), Long(0x7FFFFFFF), tail}), [&](CArchive& ar) { ar >> list; }),
              CArchiveException::endOfFile);
    ASSERT_EQ(list.fnGetPathNo(), 2);
    EXPECT_EQ(list.fnGetPath(0)->pNode, nullptr);

    // Negative counts read as empty: the record is the count alone.
    LONG after = 0;
    Load(Concat({Long(-1), Long(0x12345678)}), [&](CArchive& ar) { ar >> list >> after; });
    EXPECT_EQ(list.fnGetPathNo(), 0);
    EXPECT_EQ(after, 0x12345678);
    Load(Concat({Long(2), Long(-5), Long(0)}), [&](CArchive& ar) { ar >> list; });
    ASSERT_EQ(list.fnGetPathNo(), 2);
    EXPECT_EQ(list.fnGetNodeNo(), 0);
}

} // namespace
