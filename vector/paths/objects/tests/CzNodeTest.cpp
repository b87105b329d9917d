// Nodes: the default node, equality within the tolerance, hit detail bits,
// moves, segment bounds and the 72-byte record.

#include <functional>

#include <gtest/gtest.h>

#include "platform/mfc/tests/ArchiveBytes.h"
#include "vector/paths/objects/tests/PathObjectsSupport.h"

using namespace pathtest;
using namespace mfctest;

namespace {

TEST(CzNode, DefaultIsAnUnselectedCuspAtTheOriginWithTheNodeHandleShown) {
    const CzNode n;
    EXPECT_EQ(n.nNodeType, NODE_CUSP);
    EXPECT_EQ(n.bCtlPrev, 0);
    EXPECT_EQ(n.bCtlNext, 0);
    EXPECT_EQ(n.bSelected, 0);
    EXPECT_EQ(n.nReserved, 0);
    // A node read back from a record is expected to show this same value.
    EXPECT_EQ(n.nHitDetail, 9);
    for (const tagDPOINT& p : {n.dptNode, n.dptCtlPrev, n.dptCtlNext}) {
        EXPECT_EQ(p.x, 0.0);
        EXPECT_EQ(p.y, 0.0);
    }
}

// One row of the table below: change edits a copy of a common node, and equal is the verdict
// expected when the copy is compared with the untouched original.
struct EqualityCase {
    const char* what;
    std::function<void(CzNode&)> change;
    bool equal;
};

TEST(CzNode, EqualityComparesTypeFlagsAndActivePointsWithinTheTolerance) {
    // Both controls are given, so both are active in the base node; the rows that shift a control
    // by 2e-6 rely on that, since an inactive control is not compared.
    const tagDPOINT prev{1, 2}, next{5, 6};
    // The offsets bracket the tolerance: 5e-7 must still count as equal and 2e-6 must not.
    const EqualityCase cases[] = {
        {"node x 5e-7 off", [](CzNode& n) { n.dptNode.x += 5e-7; }, true},
        {"node y 2e-6 off", [](CzNode& n) { n.dptNode.y += 2e-6; }, false},
        {"active previous control 2e-6 off", [](CzNode& n) { n.dptCtlPrev.x -= 2e-6; }, false},
        {"active next control 5e-7 off", [](CzNode& n) { n.dptCtlNext.y += 5e-7; }, true},
        {"type", [](CzNode& n) { n.nNodeType = NODE_SMOOTH; }, false},
        {"previous flag", [](CzNode& n) { n.bCtlPrev = 0; }, false},
        {"selection", [](CzNode& n) { n.bSelected = 1; }, true},
        {"hit detail and reserved word", [](CzNode& n) { n.nHitDetail = 15, n.nReserved = 7; }, true},
    };
    for (const EqualityCase& c : cases) {
        const CzNode a = Curve(3, 4, &prev, &next);
        CzNode b = a;
        c.change(b);
        EXPECT_EQ(a == b, c.equal) << c.what;
        EXPECT_EQ(a != b, !c.equal) << c.what;
    }
    // An inactive control point is not compared at all.
    CzNode a = Curve(3, 4, nullptr, &next), b = a;
    // The next control stays active and identical, so the far-off previous control is the sole
    // difference between the two nodes.
    b.dptCtlPrev = {100, 100};
    EXPECT_TRUE(a == b);
}

TEST(CzNode, HitDetailHidesTheHandlesOfInactiveControlPoints) {
    const tagDPOINT c{1, 1};
    struct Case {
        bool prev, next;
        int set, expected;
    } cases[] = {
        {false, false, HD_NODE | HD_CTLPREV | HD_CTLNEXT, HD_NODE | 8},
        {true, false, HD_CTLPREV | HD_CTLNEXT, 8 | HD_NODE | HD_CTLPREV},
        {false, true, HD_CTLPREV | HD_CTLNEXT, 8 | HD_NODE | HD_CTLNEXT},
        {true, true, HD_CTLPREV | HD_CTLNEXT, 15},
    };
    // The last three rows pass neither HD_NODE nor 8 yet expect both back, so setting must not
    // simply replace the stored value with the mask.
    for (const Case& k : cases) {
        CzNode n = Curve(0, 0, k.prev ? &c : nullptr, k.next ? &c : nullptr);
        n.fnSetHitDetail(k.set);
        EXPECT_EQ(n.fnGetHitDetail(), k.expected) << k.prev << k.next;
    }
    CzNode n;
    // Writing the field directly bypasses the setter. This node has no active controls, yet
    // HD_CTLPREV is still reported below, so the hiding happens when bits are set, not when they
    // are read.
    n.nHitDetail = 15;
    n.fnClearHitDetail(HD_NODE | HD_CTLNEXT);
    EXPECT_EQ(n.fnGetHitDetail(), HD_CTLPREV | 8);
}

TEST(CzNode, MoveShiftsTheNodeAndBothControlPointsWhateverTheFlags) {
    const tagDPOINT next{7, 8};
    CzNode n = Curve(1, 2, nullptr, &next);
    // With the control away from the node, a move that skipped it would leave x at 3, and one that
    // snapped it to the node would give 11; the expected value is 3 + 10 = 13.
    n.dptCtlPrev = {3, 4}; // inactive, off the node
    n += CPointd(10, -1);
    EXPECT_EQ(n.dptNode.x, 11.0);
    EXPECT_EQ(n.dptNode.y, 1.0);
    EXPECT_EQ(n.dptCtlPrev.x, 13.0);
    EXPECT_EQ(n.dptCtlPrev.y, 3.0);
    EXPECT_EQ(n.dptCtlNext.x, 17.0);
    EXPECT_EQ(n.dptCtlNext.y, 7.0);
}

TEST(CzNode, SegmentBoundsOfALineAndOfACurve) {
    // The line runs from right to left, so the bounds must order the coordinates themselves: x
    // from 0 to 10, not 10 to 0.
    const CzNode from = Line(10, 5), to = Line(0, 8);
    ExpectRect(from.fnGetSegBoundingRect(&to), 0, 5, 10, 8);
    // A curve bulging up to its control points' extreme: a symmetric arch
    // from (0, 0) to (4, 0) with both controls at y = -4 peaks at y = -3.
    const tagDPOINT c1{0, -4}, c2{4, -4};
    const CzNode a = Curve(0, 0, nullptr, &c1), b = Curve(4, 0, &c2, nullptr);
    const CRectd r = a.fnGetSegBoundingRect(&b);
    // At the middle of the curve each control weighs 3/8, so y = 2 * 3/8 * -4 = -3. Bounds taken
    // from the control points would give -4 and fail.
    EXPECT_NEAR(r.top, -3.0, 1e-9);
    EXPECT_NEAR(r.bottom, 0.0, 1e-9);
    EXPECT_NEAR(r.left, 0.0, 1e-9);
    EXPECT_NEAR(r.right, 4.0, 1e-9);

    // Clears any earlier error, so the code read below must come from the call with a null end
    // node, which also yields an empty rectangle.
    c32ResetDLLErrInfo();
    ExpectRect(a.fnGetSegBoundingRect(nullptr), 0, 0, 0, 0);
    EXPECT_EQ(TakeError().nCode, 4026);
}

TEST(CzNode, RecordIsTheNodeFieldByFieldWithTheReservedWordZero) {
    const tagDPOINT prev{-1.5, 2}, next{3, 4.25};
    CzNode n = Curve(10, 20, &prev, &next);
    n.nNodeType = NODE_SMOOTH;
    n.bSelected = 1;
    // Non-zero on purpose: the zero expected in the record then shows that the writer drops the
    // value.
    n.nReserved = 0x1234;
    n.nHitDetail = 15;
    // Six doubles (48 bytes) come first: node, previous control, next control. Six longs (24
    // bytes) follow: type, previous flag, next flag, selection, reserved word, hit detail.
    const Bytes expected = Concat({Double(10), Double(20), Double(-1.5), Double(2), Double(3), Double(4.25),
                                   Long(2), Long(1), Long(1), Long(1), Long(0), Long(15)});
    EXPECT_EQ(Store([&](CArchive& ar) { ar << n; }), expected);

    // Read back: the same node, unselected, with hit detail 9; a stored
    // reserved word is dropped.
    Bytes stored = expected;
    // The reserved word is the fifth long, so it starts at byte 48 + 4 * 4 = 64.
    stored[64] = 0x78;
    stored[65] = 0x56;
    CzNode back;
    Load(stored, [&](CArchive& ar) { ar >> back; });
    // Equality ignores selection, hit detail and the reserved word, so those three need their own
    // checks below.
    EXPECT_TRUE(back == n);
    EXPECT_EQ(back.bSelected, 0);
    EXPECT_EQ(back.nHitDetail, 9);
    EXPECT_EQ(back.nReserved, 0);

    // With 71 bytes the last long cannot be completed, and the load has to end in an exception.
    const Bytes shortRecord(expected.begin(), expected.end() - 1);
    EXPECT_EQ(LoadCause(shortRecord, [&](CArchive& ar) { ar >> back; }), CArchiveException::endOfFile);
}

} // namespace
