/*
 * Drives the identity manager with a scripted host that answers segment, time and digest questions
 * from g_segments. Each test opens queries with Begin, looks up times and compares the identities,
 * the offsets and the number of identities still alive. The manager outlives the fixture, so a
 * test has to end its queries and release its references; otherwise the usage counts of later
 * tests would be off.
 */
#include "platform/suite/zlppmgr/ZlPPMgr.h"

#include <cstring>
#include <vector>

#include <gtest/gtest.h>

namespace {

// A scripted host: segments with a digest seed each (-1: no digest).
struct Seg {
    int start, end, seed;
};
std::vector<Seg> g_segments;
// The selection of each digest question in order, which shows both what the manager asked for and
// how often.
std::vector<int> g_digestSelections;

int CALLBACK Host(int op, void* record, void* answer, void*) {
    switch (op) {
    case DSOP_SEGMENTS: {
        auto* r = static_cast<DSQUERYSEG*>(record);
        // Step 1 is the one step that comes with an answer cell; the manager passes null for the
        // others, so answer may be dereferenced only here.
        if (r->nStep == 1)
            **static_cast<int**>(answer) = int(g_segments.size());
        if (r->nStep == 2) {
            auto* item = static_cast<DSSEGITEM*>(r->pItem);
            item->nStart = g_segments[size_t(r->nIndex)].start;
            item->nEnd = g_segments[size_t(r->nIndex)].end;
        }
        return 1;
    }
    case DSOP_TIME: {
        auto* t = static_cast<DSQUERYTIME*>(record);
        int* out = *static_cast<int**>(answer);
        if (t->nSubOperation == DSTIME_COMPARE)
            *out = t->nFirst < t->nSecond ? -1 : t->nFirst > t->nSecond;
        else if (t->nSubOperation == DSTIME_SUBTRACT)
            *out = t->nFirst - t->nSecond;
        else
            return 0;
        return 1;
    }
    case DSOP_DIGEST: {
        auto* d = static_cast<DSQUERYDIGEST*>(record);
        g_digestSelections.push_back(d->nSelection);
        // Segment -1 stands for the item itself and gets seed 77, which no scripted segment uses.
        int seed = d->nSegment < 0 ? 77 : g_segments[size_t(d->nSegment)].seed;
        if (seed < 0)
            return 0;
        // The whole digest is cleared before the seed goes in, so equal seeds give digests equal
        // in every byte.
        std::memset(d->pDigest, 0, kDigestBytes);
        std::memcpy(d->pDigest, &seed, sizeof seed);
        return 1;
    }
    }
    return 0;
}

class ZlPPMgrTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Segments 0 and 2 share seed 5 and so show the same material; the last one has no digest.
        g_segments = {{0, 100, 5}, {100, 200, 6}, {200, 300, 5}, {300, 400, -1}};
        g_digestSelections.clear();
        PPINITREC init{};
        init.pfnCallback = Host;
        ASSERT_EQ(PPInit(&init), 1);
    }
    void TearDown() override { PPUninit(); }
    // kind and width go into the request, while the first argument of PPQueryPPIdBegin stays 1.
    // The check is an EXPECT because gtest's fatal assertions cannot be used in a function that
    // returns a value.
    void* Begin(DWORD selection, int kind = 1, int width = 720) {
        DSQUERYPPID q{};
        q.dwSize = sizeof q;
        q.nProject = 1;
        q.dwSelection = selection;
        q.nKind = kind;
        q.wWidth = WORD(width);
        void* h = nullptr;
        EXPECT_EQ(PPQueryPPIdBegin(1, &h, &q), 1);
        return h;
    }
    static int Usage() {
        int ids = -1;
        PPGetUsage(&ids, nullptr);
        return ids;
    }
};

TEST_F(ZlPPMgrTest, EqualContentGivesOneIdentityWithItsOffset) {
    void* q = Begin(DSSEL_ALL);
    struct {
        int time, segmentOf, offset;
    } cases[] = {{0, 0, 0}, {150, 1, 50}, {250, 2, 50}, {299, 2, 99}};
    int ids[3] = {};
    for (auto& c : cases) {
        int id = 0, offset = -9;
        ASSERT_EQ(PPQueryPPId(1, q, c.time, &id, &offset), 1);
        EXPECT_GE(id, 0);
        EXPECT_EQ(offset, c.offset) << c.time;
        // Times 250 and 299 both lie in segment 2 and write the same slot; their offsets are 250 -
        // 200 = 50 and 299 - 200 = 99.
        ids[c.segmentOf] = id;
    }
    EXPECT_EQ(ids[0], ids[2]) << "segments 0 and 2 show the same material";
    EXPECT_NE(ids[0], ids[1]);

    // Another query with other format fields meets the same identity.
    void* other = Begin(DSSEL_ALL, 1, 320);
    int id = 0, offset = 0;
    // Width 320 instead of 720 changes a format field alone, which is not part of the material.
    ASSERT_EQ(PPQueryPPId(1, other, 10, &id, &offset), 1);
    EXPECT_EQ(id, ids[0]);
    PPQueryPPIdEnd(1, other);
    PPQueryPPIdEnd(1, q);
}

TEST_F(ZlPPMgrTest, NoSegmentOrNoDigestGivesMinusOne) {
    void* q = Begin(DSSEL_ALL);
    int id = 0, offset = 0;
    ASSERT_EQ(PPQueryPPId(1, q, 350, &id, &offset), 1);
    EXPECT_EQ(id, -1) << "the host gives no digest";
    // 400 is the end of the last segment, and ends are exclusive, so no segment matches.
    ASSERT_EQ(PPQueryPPId(1, q, 400, &id, &offset), 1);
    EXPECT_EQ(id, -1) << "after the last segment";
    PPQueryPPIdEnd(1, q);
}

TEST_F(ZlPPMgrTest, SelectionAndKindSeparateIdentities) {
    void *all = Begin(DSSEL_ALL), *lower = Begin(DSSEL_UPTO + 3), *audio = Begin(DSSEL_ALL, 0);
    int a = 0, b = 0, c = 0, offset = 0;
    PPQueryPPId(1, all, 10, &a, &offset);
    PPQueryPPId(1, lower, 10, &b, &offset);
    PPQueryPPId(1, audio, 10, &c, &offset);
    EXPECT_NE(a, b);
    EXPECT_NE(a, c);
    // One question per query, in the order of the lookups. The audio query passes the same
    // selection as the first, so its different identity comes from the kind.
    EXPECT_EQ(g_digestSelections, (std::vector<int>{DSSEL_ALL, DSSEL_UPTO + 3, DSSEL_ALL}));
    PPQueryPPIdEnd(1, all);
    PPQueryPPIdEnd(1, lower);
    PPQueryPPIdEnd(1, audio);
}

TEST_F(ZlPPMgrTest, AnIdentityLivesWhileReferencedOrHandedOut) {
    ASSERT_EQ(Usage(), 0);
    void* q = Begin(DSSEL_ALL);
    int kept = 0, dropped = 0, offset = 0;
    PPQueryPPId(1, q, 10, &kept, &offset);
    PPQueryPPId(1, q, 110, &dropped, &offset);
    EXPECT_EQ(Usage(), 2);
    // The reference is taken while the query is still open; after PPQueryPPIdEnd an identity
    // without one would already be gone.
    ASSERT_EQ(PPAddRef(1, kept), 1);
    PPQueryPPIdEnd(1, q);
    EXPECT_EQ(Usage(), 1) << "only the referenced identity stays";

    void* again = Begin(DSSEL_ALL);
    int id = 0;
    // Time 210 falls in segment 2, which has the seed of segment 0, so the lookup leads to the
    // identity kept from time 10.
    PPQueryPPId(1, again, 210, &id, &offset);
    EXPECT_EQ(id, kept) << "the kept identity is met again";
    PPQueryPPIdEnd(1, again);
    // The second query has already ended, so this was the last hold and the release forgets the
    // identity at once.
    ASSERT_EQ(PPRelease(1, kept), 1);
    EXPECT_EQ(Usage(), 0);
    EXPECT_EQ(PPRelease(1, kept), 0) << "already forgotten";
    EXPECT_EQ(PPAddRef(1, 12345), 0);
}

TEST_F(ZlPPMgrTest, AClipQueryAsksTheItemAndKeepsTheTime) {
    DSQUERYPPID d{};
    d.dwSize = sizeof d;
    d.nProject = 42;
    d.nClip = 1;
    d.nKind = 1;
    void* q = nullptr;
    ASSERT_EQ(PPQueryPPIdBegin(1, &q, &d), 1);
    int id = -1, offset = 0;
    // 1234 is beyond the last scripted segment, which ends at 400; the lookup succeeds because a
    // clip query does not search segments, and the time comes back unchanged as the offset.
    ASSERT_EQ(PPQueryPPId(1, q, 1234, &id, &offset), 1);
    EXPECT_GE(id, 0);
    EXPECT_EQ(offset, 1234);
    PPQueryPPIdEnd(1, q);
}

} // namespace
