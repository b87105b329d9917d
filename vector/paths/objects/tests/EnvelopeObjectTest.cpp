// Envelope and distort objects: the outlines they build, the engine records
// they fill, applying them to path lists, and their records (archive and
// memory block).

#include <cmath>
#include <cstring>
#include <limits>

#include <gtest/gtest.h>

#include "platform/mfc/tests/ArchiveBytes.h"
#include "vector/paths/objects/CzDistort.h"
#include "vector/paths/objects/CzEnvelope.h"
#include "vector/paths/objects/tests/PathObjectsSupport.h"

using namespace pathtest;
using namespace mfctest;

namespace {

// Compares both coordinates with a tolerance; results of the bending use a wider one than plain
// outlines.
void ExpectAt(const tagDPOINT& p, double x, double y, double tol = 1e-9) {
    EXPECT_NEAR(p.x, x, tol);
    EXPECT_NEAR(p.y, y, tol);
}

// Compares bytes, not numbers: 0.0 and -0.0 differ, and a NaN equals itself when its bits are the
// same.
bool SameBits(const void* a, const void* b, size_t n) {
    return std::memcmp(a, b, n) == 0;
}

// Compares all that an envelope's record holds: the outline, type, reserved value, matrix and side
// counts. The matrix must agree to the last bit, since copying and storing do no arithmetic.
void ExpectSameEnvelope(const CzEnvelope& a, const CzEnvelope& b) {
    EXPECT_TRUE(a.m_path == b.m_path);
    EXPECT_EQ(a.m_path.fnIsClosed(), b.m_path.fnIsClosed());
    EXPECT_EQ(a.m_nType, b.m_nType);
    EXPECT_EQ(a.m_nReserved, b.m_nReserved);
    EXPECT_TRUE(SameBits(a.m_matrix.m, b.m_matrix.m, sizeof(a.m_matrix.m)));
    EXPECT_TRUE(SameBits(a.m_nSideNodeNo, b.m_nSideNodeNo, sizeof(a.m_nSideNodeNo)));
}

// Builds the two kinds of outline over the same rectangle. The nodes run from the left top corner
// along the top and round, and the side counts tell how many nodes belong to each side.
TEST(EnvelopeObject, EightAndSixNodeOutlines) {
    CzEnvelope e;
    ASSERT_EQ(e.fnNewEnvelope(CRectd(0, 0, 60, 30), 1), 1);
    ASSERT_EQ(e.m_path.fnGetNodeNo(), 8);
    EXPECT_TRUE(e.m_path.fnIsClosed());
    EXPECT_EQ(e.m_nType, 1);
    // The top's middle. Between neighbouring nodes the controls lie at thirds: from 0 to 30 that
    // is 10 and 20, so this node has its controls at 20 and 40.
    const CzNode* n1 = e.m_path.fnGetNode(1);
    ExpectAt(n1->dptNode, 30, 0);
    ExpectAt(n1->dptCtlPrev, 20, 0);
    ExpectAt(n1->dptCtlNext, 40, 0);
    EXPECT_EQ(n1->nNodeType, NODE_SMOOTH);
    const CzNode* n3 = e.m_path.fnGetNode(3);
    ExpectAt(n3->dptNode, 60, 15);
    ExpectAt(n3->dptCtlPrev, 60, 10);
    ExpectAt(n3->dptCtlNext, 60, 20);
    // A corner is a cusp with one control on each side that meets there: (0, 5) on the left side
    // and (10, 0) on the top.
    const CzNode* n0 = e.m_path.fnGetNode(0);
    EXPECT_EQ(n0->nNodeType, NODE_CUSP);
    ExpectAt(n0->dptCtlPrev, 0, 5);
    ExpectAt(n0->dptCtlNext, 10, 0);
    for (int i = 0; i < 8; ++i) {
        EXPECT_TRUE(e.m_path.fnGetNode(i)->bCtlPrev && e.m_path.fnGetNode(i)->bCtlNext);
        EXPECT_FALSE(e.m_path.fnIsNodeSelected(i));
        EXPECT_EQ(e.m_path.fnGetNode(i)->nHitDetail, 9);
    }
    // Both corners are counted on each side, so the four counts add up to 12 for 8 nodes.
    const INT eight[4] = {3, 3, 3, 3};
    EXPECT_TRUE(SameBits(e.m_nSideNodeNo, eight, sizeof(eight)));

    // Rebuilt as six nodes: the right side from node 2 to node 3 is straight.
    e.fnUpdateOrientation(CMatrix3(tagAEMATRIX3{{2, 0, 0, 0, 2, 0, 0, 0, 1}}));
    ASSERT_EQ(e.fnNewEnvelope6(CRectd(0, 0, 60, 30), 0), 1);
    ASSERT_EQ(e.m_path.fnGetNodeNo(), 6);
    EXPECT_EQ(e.m_path.fnGetNode(2)->bCtlNext, FALSE);
    EXPECT_EQ(e.m_path.fnGetNode(3)->bCtlPrev, FALSE);
    // A control that is not in use lies on its own node.
    ExpectAt(e.m_path.fnGetNode(2)->dptCtlNext, 60, 0);
    ExpectAt(e.m_path.fnGetNode(3)->dptNode, 60, 30);
    ExpectAt(e.m_path.fnGetNode(3)->dptCtlNext, 50, 30);
    EXPECT_TRUE(SameBits(e.m_matrix.m, CMatrix3().m, sizeof(e.m_matrix.m)));
    // Top and bottom have a middle node, right and left do not. The sum is 10 for 6 nodes, again
    // four more than the outline has.
    const INT six[4] = {3, 2, 3, 2};
    EXPECT_TRUE(SameBits(e.m_nSideNodeNo, six, sizeof(six)));

    // An empty rectangle counts as having no width and height: the middles
    // sit on the left and top, the controls on their nodes.
    ASSERT_EQ(e.fnNewEnvelope8(CRectd(5, 5, 4, 4), 0), 1);
    // The corners keep the values as given, so the right bottom one is at (4, 4). The middles are
    // left or top plus half of a zero size, which puts the bottom middle at x = 5 and the right
    // middle at y = 5.
    ExpectAt(e.m_path.fnGetNode(4)->dptNode, 4, 4);
    ExpectAt(e.m_path.fnGetNode(5)->dptNode, 5, 4);
    ExpectAt(e.m_path.fnGetNode(3)->dptNode, 4, 5);
    ExpectAt(e.m_path.fnGetNode(5)->dptCtlNext, 5, 4);
}

// The engine's record points into the edge list and into the envelope, so both must live as long
// as the record is used.
TEST(EnvelopeObject, EdgesAndRecord) {
    CzEnvelope e;
    ASSERT_EQ(e.fnNewEnvelope(CRectd(0, 0, 60, 30), 2), 1);
    CzPaths edges;
    tagEXFORM x{};
    const CRectd rc(1, 2, 3, 4);
    ASSERT_EQ(e.fnGetEXFORM(x, edges, rc), 1);
    ASSERT_EQ(edges.fnGetPathNo(), 4);
    // Side j starts at node 2 * j, the corner where the side before it ends. The last side takes
    // the nodes 6, 7 and 0, hence the remainder by 8 below.
    const int first[4] = {0, 2, 4, 6};
    for (int j = 0; j < 4; ++j) {
        SCOPED_TRACE(j);
        const CzPath* edge = edges.fnGetPath(j);
        ASSERT_EQ(edge->fnGetNodeNo(), 3);
        EXPECT_FALSE(edge->fnIsClosed());
        for (int k = 0; k < 3; ++k)
            EXPECT_TRUE(*edge->fnGetNode(k) == *e.m_path.fnGetNode((first[j] + k) % 8));
    }
    // The record borrows the list's own array of paths and makes no copy.
    EXPECT_EQ(x.ppEdge, static_cast<tagZPATH**>(edges));
    EXPECT_TRUE(CRectd(x.rcBound) == rc);
    EXPECT_EQ(x.nType, 2);
    EXPECT_EQ(x.nReserved, 2);
    // This is the address of the envelope's matrix, so a later change of orientation shows through
    // the record.
    EXPECT_EQ(x.pMatrix, static_cast<tagAEMATRIX3*>(&e.m_matrix));
    EXPECT_EQ(x.pfnSetFreeNodeNo, &fncbSetFreeNodeNo);

    // The six-node outline: 0-2, 2-3, 3-5 and 5, 0; the list is reused.
    ASSERT_EQ(e.fnNewEnvelope6(CRectd(0, 0, 60, 30), 0), 1);
    // The list still holds the four edges of the call before; they must be replaced, not added to.
    ASSERT_EQ(e.fnGetEXFORM(x, edges, rc), 1);
    const int counts[4] = {3, 2, 3, 2};
    for (int j = 0; j < 4; ++j)
        EXPECT_EQ(edges.fnGetPath(j)->fnGetNodeNo(), counts[j]);
    // The left side has only the nodes 5 and 0, so its second node closes the round.
    EXPECT_TRUE(*edges.fnGetPath(3)->fnGetNode(1) == *e.m_path.fnGetNode(0));
}

// Counts fit when each side has at least one node and the walk, which shares the corners, ends at
// node 0 again. For eight nodes the sum must be 12.
TEST(EnvelopeObject, SideCountsThatDoNotFitTheOutlineAreRefused) {
    // A fresh envelope has no sides; the others would walk off the outline.
    CzEnvelope fresh;
    const INT none[4] = {0, 0, 0, 0};
    EXPECT_TRUE(SameBits(fresh.m_nSideNodeNo, none, sizeof(none)));
    CzPaths edges;
    tagEXFORM x{};
    EXPECT_EQ(fresh.fnGetEXFORM(x, edges, CRectd(0, 0, 1, 1)), 0);
    Recorded r = TakeError();
    EXPECT_EQ(r.nCode, 3200);
    EXPECT_EQ(r.nModule, 19314);

    // The first two rows add up to 13 and 11. The next three do add up to 12 but hold a zero or a
    // negative count, so a check of the sum alone would let them through. The last has counts far
    // outside the outline.
    const INT bad[][4] = {{3, 3, 3, 4},  {3, 3, 3, 2},  {0, 5, 4, 3},
                          {-1, 6, 4, 3}, {12, 0, 0, 0}, {1000000, 3, 3, -999991}};
    for (const auto& sides : bad) {
        SCOPED_TRACE(sides[0]);
        CzEnvelope e;
        ASSERT_EQ(e.fnNewEnvelope(CRectd(0, 0, 60, 30), 0), 1);
        // Written straight into the member, because fnNewEnvelope itself sets only counts that
        // fit.
        std::memcpy(e.m_nSideNodeNo, sides, sizeof(e.m_nSideNodeNo));
        EXPECT_EQ(e.fnGetEXFORM(x, edges, CRectd(0, 0, 1, 1)), 0);
        EXPECT_EQ(TakeError().nCode, 3200);
    }
    // A side of one node is a point, but it walks the outline.
    CzEnvelope e;
    ASSERT_EQ(e.fnNewEnvelope(CRectd(0, 0, 60, 30), 0), 1);
    // The walk goes over the nodes 0 to 4, 4 to 6 and 6 to 0, which leaves node 0 alone for the
    // last side. The sum is 12 and no count is below one, so this is accepted.
    const INT pointSide[4] = {5, 3, 3, 1};
    std::memcpy(e.m_nSideNodeNo, pointSide, sizeof(pointSide));
    ASSERT_EQ(e.fnGetEXFORM(x, edges, CRectd(0, 0, 1, 1)), 1);
    EXPECT_EQ(edges.fnGetPath(3)->fnGetNodeNo(), 1);
    EXPECT_TRUE(*edges.fnGetPath(3)->fnGetNode(0) == *e.m_path.fnGetNode(0));
}

// Checks the copy constructor, fnCopyEnvelope and the assignment; all three must carry every
// member across.
TEST(EnvelopeObject, CopiesOwnTheirOutline) {
    CzEnvelope e;
    ASSERT_EQ(e.fnNewEnvelope6(CRectd(0, 0, 60, 30), 3), 1);
    e.m_nReserved = 7;
    CzEnvelope c(e);
    ExpectSameEnvelope(c, e);
    // The copy has nodes of its own, so changing or destroying one envelope leaves the other's
    // outline alone.
    EXPECT_NE(c.m_path.pNode, e.m_path.pNode);
    CzEnvelope d;
    ASSERT_EQ(d.fnCopyEnvelope(&e), 1);
    ExpectSameEnvelope(d, e);
    d = c;
    ExpectSameEnvelope(d, e);
    EXPECT_EQ(d.fnCopyEnvelope(nullptr), 0);
    EXPECT_EQ(TakeError().nCode, 3200);
    CMatrix3 turn;
    RotateMatrix(turn, 0.5);
    CMatrix3 before = d.m_matrix;
    d.fnUpdateOrientation(turn);
    // The new turn is multiplied on the right of the matrix already there. The bits are compared,
    // so the other order would not pass.
    const CMatrix3 want = before * turn;
    EXPECT_TRUE(SameBits(d.m_matrix.m, want.m, sizeof(want.m)));
}

// Bends a rectangle with an envelope whose top middle is raised, first with the source's bounds as
// the rectangle and then with the same rectangle given.
TEST(EnvelopeObject, ApplyingBendsTheTargetFromItsBounds) {
    CzEnvelope e;
    ASSERT_EQ(e.fnNewEnvelope(CRectd(0, 0, 60, 30), 0), 1);
    // The top's middle node raised by 10, its controls with it.
    CzPath& outline = e.m_path;
    // A copy of the node is moved, the old one deleted and the copy put back at the same index.
    // The outline has eight nodes again, so the side counts still fit.
    CzNode lifted = *outline.fnGetNode(1);
    lifted.fnMove(CPointd(0, -10));
    outline.fnDeleteNode(1);
    ASSERT_EQ(outline.fnInsertNode(1, lifted), 1);

    CzPaths src;
    ASSERT_EQ(src.fnAddPath(NewPath({Line(0, 0), Line(60, 0), Line(60, 30), Line(0, 30)}, true)), 1);
    CzPaths target;
    // With no rectangle given, the bounds of the source are used, here (0, 0, 60, 30).
    ASSERT_EQ(e.fnApplyEnvelope(&target, &src, nullptr), 1);
    // The source is untouched; the target's top middle went up.
    EXPECT_EQ(src.fnGetPath(0)->fnGetNodeNo(), 4);
    const CzPath* bent = target.fnGetPath(0);
    // Each straight side comes out as two pieces, so the corners are at the even indexes and the
    // middles at the odd ones.
    ASSERT_EQ(bent->fnGetNodeNo(), 8);
    ExpectAt(bent->fnGetNode(1)->dptNode, 30, -10, 1e-6);
    ExpectAt(bent->fnGetNode(5)->dptNode, 30, 30, 1e-6);
    // The cache follows the new shape.
    EXPECT_NEAR(target.fnGetBoundingRect().top, -10, 1e-6);

    // The same with the rectangle given.
    CzPaths again;
    const CRectd rc(0, 0, 60, 30);
    ASSERT_EQ(e.fnApplyEnvelope(&again, &src, &rc), 1);
    // The rectangle equals the source's bounds, so the nodes must be exactly the same as before.
    EXPECT_TRUE(*again.fnGetPath(0) == *bent);
    EXPECT_EQ(e.fnApplyEnvelope(nullptr, &src, &rc), 0);
    EXPECT_EQ(TakeError().nCode, 3200);
    CzEnvelope fresh;
    EXPECT_EQ(fresh.fnApplyEnvelope(&again, nullptr, &rc), 0);
    EXPECT_EQ(TakeError().nCode, 3200);
}

// Fixes the layout of the stored record and checks that the archive and the memory block agree on
// it.
TEST(EnvelopeObject, ArchiveAndMemoryBlock) {
    CzEnvelope e;
    ASSERT_EQ(e.fnNewEnvelope6(CRectd(10, 20, 70, 50), 4), 1);
    e.m_nReserved = -3;
    // Comes after fnNewEnvelope6, which would set the matrix back to the identity.
    RotateMatrix(e.m_matrix, 0.25);
    const Bytes bytes = Store([&](CArchive& ar) { ar << e; });
    const Bytes path = Store([&](CArchive& ar) { ar << e.m_path; });
    // After the path come 4 bytes of type, 4 of the reserved value, 72 for the nine doubles of the
    // matrix and 16 for the side counts, 96 together.
    ASSERT_EQ(bytes.size(), path.size() + 96);
    EXPECT_TRUE(std::equal(path.begin(), path.end(), bytes.begin()));
    const size_t l = path.size();
    EXPECT_TRUE(SameBits(bytes.data() + l, Concat({Long(4), Long(-3)}).data(), 8));
    EXPECT_TRUE(SameBits(bytes.data() + l + 8, e.m_matrix.m, 72));
    EXPECT_TRUE(SameBits(bytes.data() + l + 80, Concat({Long(3), Long(2), Long(3), Long(2)}).data(), 16));

    CzEnvelope back;
    Load(bytes, [&](CArchive& ar) { ar >> back; });
    ExpectSameEnvelope(back, e);
    // Cut inside the matrix: end of file, and what was read stays.
    CzEnvelope cut;
    // Leaves 40 of the matrix's 72 bytes, so the reading stops after the type has been read.
    EXPECT_EQ(LoadCause(Bytes(bytes.begin(), bytes.begin() + static_cast<ptrdiff_t>(l + 8 + 40)),
                        [&](CArchive& ar) { ar >> cut; }),
              CArchiveException::endOfFile);
    EXPECT_EQ(cut.m_nType, 4);

    // The memory block is exactly the record.
    int size = -1;
    // The block is allocated with new[] and belongs to the caller, who frees it with delete[]; the
    // size comes back through the argument.
    BYTE* block = e.fnEnvelopeToMem(&size);
    ASSERT_NE(block, nullptr);
    ASSERT_EQ(size, static_cast<int>(bytes.size()));
    EXPECT_TRUE(SameBits(block, bytes.data(), bytes.size()));
    CzEnvelope fromMem;
    ASSERT_EQ(fromMem.fnMemToEnvelope(block, size), 1);
    ExpectSameEnvelope(fromMem, e);
    delete[] block;
    // Bytes after the record are ignored, as in blocks that carried slack.
    Bytes slack = bytes;
    // The reader takes only what the record needs, so 4096 further bytes of 0xAB must change
    // nothing.
    slack.resize(bytes.size() + 4096, 0xAB);
    CzEnvelope fromSlack;
    ASSERT_EQ(fromSlack.fnMemToEnvelope(slack.data(), static_cast<int>(slack.size())), 1);
    ExpectSameEnvelope(fromSlack, e);
    EXPECT_EQ(fromSlack.fnMemToEnvelope(nullptr, 10), 0);
    EXPECT_EQ(TakeError().nCode, 3200);
    CzEnvelope damaged;
    // A block that is too short ends in an archive exception, while a null block gives the result
    // 0 and an error record. A caller has to be ready for both.
    EXPECT_EQ(LoadCause({}, [&](CArchive&) { damaged.fnMemToEnvelope(bytes.data(), 20); }),
              CArchiveException::endOfFile);
}

// ----------------------------------------------------------------- distort

TEST(DistortObject, CornersAndRecordOrder) {
    // A new distort has all its corners at the origin and a reserved value of 2.
    CzDistort d;
    EXPECT_EQ(d.m_nReserved, 2);
    for (const CPointd& c : d.m_dptCorner)
        ExpectAt(c, 0, 0);
    // Both members are changed first, to show that fnNewDistort resets the matrix but leaves the
    // reserved value alone.
    d.m_nReserved = 9;
    RotateMatrix(d.m_matrix, 1.0);
    ASSERT_EQ(d.fnNewDistort(CRectd(1, 2, 11, 22)), 1);
    ExpectAt(d.m_dptCorner[0], 1, 2);
    ExpectAt(d.m_dptCorner[1], 11, 2);
    ExpectAt(d.m_dptCorner[2], 11, 22);
    ExpectAt(d.m_dptCorner[3], 1, 22);
    EXPECT_EQ(d.m_nReserved, 9);
    EXPECT_TRUE(SameBits(d.m_matrix.m, CMatrix3().m, 72));

    // The object keeps its corners going round the rectangle, while the engine wants them row by
    // row. Corners 2 and 3 therefore change places in the record.
    tagDSXFORM x{};
    ASSERT_EQ(d.fnGetDSXFORM(x, CRectd(0, 0, 5, 5)), 1);
    ExpectAt(x.dptCorner[0], 1, 2);
    ExpectAt(x.dptCorner[1], 11, 2);
    ExpectAt(x.dptCorner[2], 1, 22); // bottom-left third in the engine's order
    ExpectAt(x.dptCorner[3], 11, 22);
    EXPECT_EQ(x.nReserved, 9);
    EXPECT_EQ(x.pMatrix, static_cast<tagAEMATRIX3*>(&d.m_matrix));
    EXPECT_EQ(x.pfnSetFreeNodeNo, &fncbSetFreeNodeNo);
    // The bound is the rectangle handed in, not the box of the corners, which ends at 11.
    EXPECT_EQ(x.rcBound.right, 5.0);
}

// The values include a negative zero, a NaN and an infinity, which any step through text or
// arithmetic could change.
TEST(DistortObject, RecordRoundTripsBitForBit) {
    CzDistort d;
    const double values[8] = {-0.0,
                              1e-300,
                              std::numeric_limits<double>::quiet_NaN(),
                              -7.5,
                              std::numeric_limits<double>::infinity(),
                              3.0,
                              1.0 / 3,
                              1e300};
    for (int i = 0; i < 4; ++i)
        d.m_dptCorner[i] = CPointd(values[2 * i], values[2 * i + 1]);
    d.m_nReserved = -123456;
    // Nine different values, from -0.35 to 0.45, so a mix-up in the order of the elements would
    // show.
    for (int i = 0; i < 9; ++i)
        d.m_matrix.m[i] = 0.1 * (i + 1) - 0.45;
    const Bytes bytes = Store([&](CArchive& ar) { ar << d; });
    // Eight doubles for the corners, four bytes for the reserved value and nine doubles for the
    // matrix: 64 + 4 + 72 = 140.
    ASSERT_EQ(bytes.size(), 140u);
    EXPECT_TRUE(SameBits(bytes.data(), values, 64));
    EXPECT_TRUE(SameBits(bytes.data() + 64, Long(-123456).data(), 4));
    EXPECT_TRUE(SameBits(bytes.data() + 68, d.m_matrix.m, 72));

    CzDistort back;
    Load(bytes, [&](CArchive& ar) { ar >> back; });
    // Compared by storing it again, because a NaN is never equal to itself and comparing the
    // members would fail.
    EXPECT_EQ(Store([&](CArchive& ar) { ar << back; }), bytes);

    // Cut after the corners: end of file, the corners kept.
    CzDistort cut;
    EXPECT_EQ(LoadCause(Bytes(bytes.begin(), bytes.begin() + 64), [&](CArchive& ar) { ar >> cut; }),
              CArchiveException::endOfFile);
    // The last corner's x and y are the values 6 and 7, 16 bytes in all. The reserved value was
    // not reached and is still 2.
    EXPECT_TRUE(SameBits(&cut.m_dptCorner[3].x, &values[6], 16));
    EXPECT_EQ(cut.m_nReserved, 2);
    // Nothing at all, one byte short of the first corner, one short of the reserved value and one
    // short of the whole record.
    for (size_t n : {0u, 15u, 67u, 139u}) {
        SCOPED_TRACE(n);
        CzDistort c;
        EXPECT_EQ(LoadCause(Bytes(bytes.begin(), bytes.begin() + static_cast<ptrdiff_t>(n)),
                            [&](CArchive& ar) { ar >> c; }),
                  CArchiveException::endOfFile);
    }
}

// Goes through the refused arguments first, then shows which shapes of the four corners the result
// follows.
TEST(DistortObject, ApplyingChecksTheRectangle) {
    CzDistort d;
    ASSERT_EQ(d.fnNewDistort(CRectd(0, 0, 100, 50)), 1);
    CzPaths src;
    ASSERT_EQ(src.fnAddPath(NewPath({Line(0, 0), Line(100, 0), Line(100, 50), Line(0, 50)}, true)), 1);
    CzPaths target;
    // The first has no size at all, the second has its left beyond its right, and the third has no
    // width but a height of 50. The thin one is tried only without a target.
    const CRectd point(5, 5, 5, 5), inverted(10, 0, 0, 10), thin(5, 0, 5, 50);
    struct Case {
        const char* what;
        CzPaths* target;
        const CRectd* rect;
    };
    const Case refused[] = {{"no rectangle", &target, nullptr},
                            {"a single point", &target, &point},
                            {"inverted", &target, &inverted},
                            {"no target", nullptr, &thin}};
    for (const Case& c : refused) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(d.fnApplyDistort(c.target, &src, c.rect), 0);
        Recorded r = TakeError();
        EXPECT_EQ(r.nCode, 3200);
        EXPECT_EQ(r.nModule, 19314);
        // A refused call must not leave a half-made result in the target.
        EXPECT_EQ(target.fnGetPathNo(), 0);
    }

    // The parallelogram limitation: the slanted corners are not followed,
    // the rectangle goes onto the box of the top-left and bottom-right ones.
    d.m_dptCorner[2] = CPointd(120, 50);
    d.m_dptCorner[3] = CPointd(20, 50);
    const CRectd rc(0, 0, 100, 50);
    ASSERT_EQ(d.fnApplyDistort(&target, &src, &rc), 1);
    const CzPath* p = target.fnGetPath(0);
    ExpectAt(p->fnGetNode(0)->dptNode, 0, 0);
    // The corners are at the even indexes, because each side has been given a middle node.
    ExpectAt(p->fnGetNode(2)->dptNode, 120, 0); // top-right, not (100, 0)
    ExpectAt(p->fnGetNode(4)->dptNode, 120, 50);
    ExpectAt(p->fnGetNode(6)->dptNode, 0, 50); // bottom-left, not (20, 50)

    // A trapezoid is followed: its corners are the targets.
    d.m_dptCorner[2] = CPointd(110, 50);
    d.m_dptCorner[3] = CPointd(-10, 50);
    ASSERT_EQ(d.fnApplyDistort(&target, &src, &rc), 1);
    // Fetched again, because the target was filled anew and the earlier pointer belongs to the
    // result before.
    p = target.fnGetPath(0);
    ExpectAt(p->fnGetNode(2)->dptNode, 100, 0);
    ExpectAt(p->fnGetNode(4)->dptNode, 110, 50);
    ExpectAt(p->fnGetNode(6)->dptNode, -10, 50);
}

} // namespace
