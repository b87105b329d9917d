// Text objects: moves, relinks and the command list replayed on fresh
// outlines, keys made into matrices, copies, and the stored records with
// their hostile variants.

#include <cmath>
#include <cstring>

#include <gtest/gtest.h>

#include "platform/mfc/CException.h"
#include "vector/objects/CObjText.h"
#include "vector/objects/text/tests/TextTestSupport.h"
#include "vector/objects/tests/ZvxTestSupport.h"

namespace {

using mfctest::Bytes;
using texttest::Font;

const char* const kFace = "DejaVu Sans";

// The nodes' three points of two path lists, within a tolerance.
void ExpectSamePaths(const CzPaths& a, const CzPaths& b, double tolerance) {
    // The counts are asserted because the loops index both lists by them. A failed ASSERT leaves
    // only this helper, so the calling test runs on.
    ASSERT_EQ(a.fnGetPathNo(), b.fnGetPathNo());
    for (int i = 0; i < a.fnGetPathNo(); ++i) {
        const CzPath* p = a.fnGetPath(i);
        const CzPath* q = b.fnGetPath(i);
        ASSERT_EQ(p->fnGetNodeNo(), q->fnGetNodeNo()) << "path " << i;
        for (int k = 0; k < p->fnGetNodeNo(); ++k) {
            const CzNode* m = p->fnGetNode(k);
            const CzNode* n = q->fnGetNode(k);
            // The control points are compared along with the nodes, since two curves can share
            // their nodes and still have different shapes.
            EXPECT_NEAR(m->dptNode.x, n->dptNode.x, tolerance) << "path " << i << " node " << k;
            EXPECT_NEAR(m->dptNode.y, n->dptNode.y, tolerance) << "path " << i << " node " << k;
            EXPECT_NEAR(m->dptCtlPrev.x, n->dptCtlPrev.x, tolerance);
            EXPECT_NEAR(m->dptCtlPrev.y, n->dptCtlPrev.y, tolerance);
            EXPECT_NEAR(m->dptCtlNext.x, n->dptCtlNext.x, tolerance);
            EXPECT_NEAR(m->dptCtlNext.y, n->dptCtlNext.y, tolerance);
        }
    }
}

// The types in list order, which is the order in which a relink replays the commands.
std::vector<int> CmdTypes(const CObjText& o) {
    std::vector<int> types;
    for (int i = 0; i < o.fnGetCmdListSize(); ++i)
        types.push_back(o.fnGetCmd(i)->fnGetType());
    return types;
}

CMatrix3 Translation(double dx, double dy) {
    CMatrix3 m;
    TranslationMatrix(m, dx, dy);
    return m;
}

CMatrix3 Resize(double sx, double sy) {
    CMatrix3 m;
    ResizeMatrix(m, sx, sy);
    return m;
}

// 72 bytes are the nine doubles of a 3 by 3 matrix. They are copied out, not cast, as the command
// holds them as plain data. The size check is an EXPECT because ASSERT cannot be used in a
// function that returns a value.
CMatrix3 StoredMatrix(const CzTextCmd* cmd) {
    EXPECT_EQ(cmd->fnGetSize(), 72);
    CMatrix3 m;
    std::memcpy(m.m, cmd->fnGetData(), sizeof m.m);
    return m;
}

// The point is a row vector on the left of the matrix, so in a product A * B the step A takes
// effect first.
CPointd Apply(const CMatrix3& m, double x, double y) {
    const tagDPOINT p = CVector3(x, y) * m;
    return CPointd(p.x, p.y);
}

// An envelope around the rectangle with its top edge's middle raised.
CzEnvelope Bent(const CRectd& rc) {
    CzEnvelope env;
    EXPECT_TRUE(env.fnNewEnvelope(rc, 0));
    // The path hands out its nodes as const; the cast is allowed because env itself is not const.
    auto* top = const_cast<CzNode*>(env.m_path.fnGetNode(1));
    // y grows downwards, so subtracting raises the node. Both control points move by the same
    // amount, which keeps the direction of the curve through the node.
    top->dptNode.y -= rc.Height() * 0.5;
    top->dptCtlPrev.y -= rc.Height() * 0.5;
    top->dptCtlNext.y -= rc.Height() * 0.5;
    return env;
}

// A distortion pulling the rectangle's top-right corner outwards.
tagDSXFORM Pulled(const CRectd& rc) {
    tagDSXFORM ds{};
    ds.rcBound = rc;
    // The corners go row by row, top left, top right, bottom left, bottom right, and not around
    // the rectangle.
    ds.dptCorner[0] = {rc.left, rc.top};
    ds.dptCorner[1] = {rc.right + 30, rc.top - 20};
    ds.dptCorner[2] = {rc.left, rc.bottom};
    ds.dptCorner[3] = {rc.right, rc.bottom};
    // A recognisable value with no effect on the shape expected here;
    // DistortionsAreStoredWithoutPointers looks for it in the stored record.
    ds.nReserved = 7;
    ds.pfnSetFreeNodeNo = fncbSetFreeNodeNo;
    return ds;
}

// "Kino" in DejaVu Sans 24 points at (10, 50), relinked.
std::unique_ptr<CObjText> Kino(const CPointd& at = CPointd(10, 50)) {
    // Each call makes a separate object, so a test can change one and use another, at the same or
    // a different point, as its reference.
    auto o = std::make_unique<CObjText>(at, TXT_ALIGN_LEFT, 100, 1);
    EXPECT_EQ(o->fnInsertString("Kino", Font(kFace, 24.0), 0, nullptr), 1);
    EXPECT_TRUE(o->fnRelinkWholePath());
    return o;
}

TEST(TextObject, MovesAreRecordedAndReplayed) {
    auto o = Kino();
    // Within 1e-6 on both axes: no move at all.
    const CRectd before = o->fnGetObjRect();
    // Half of the 1e-6 limit on y and nothing on x, so neither a command nor a change of bounds
    // may follow.
    o->fnMove(CPointd(0, 5e-7));
    EXPECT_EQ(o->fnGetCmdListSize(), 0);
    EXPECT_EQ(o->fnGetObjRect(), before);

    o->fnMove(CPointd(3, 4));
    o->fnMove(CPointd(-1, 2.5));
    // Moves are stored as commands of type 6. Two in a row stay two commands, and the second holds
    // just its own step of (-1, 2.5), not the sum.
    EXPECT_EQ(CmdTypes(*o), (std::vector<int>{6, 6}));
    const CMatrix3 m = StoredMatrix(o->fnGetCmd(1));
    EXPECT_EQ(Apply(m, 0, 0), CPointd(-1, 2.5));

    // The outlines follow at once, and again after each relink (which
    // starts from fresh outlines and replays both moves once).
    auto ref = Kino(CPointd(12, 56.5));
    ExpectSamePaths(*o->fnGetGraphics(), *ref->fnGetGraphics(), 1e-9);
    // Done twice because a replay on outlines that had already been moved would shift them by
    // another (2, 6.5).
    for (int relink = 0; relink < 2; ++relink) {
        SCOPED_TRACE(relink);
        ASSERT_TRUE(o->fnRelinkWholePath());
        ExpectSamePaths(*o->fnGetGraphics(), *ref->fnGetGraphics(), 1e-9);
    }
    EXPECT_EQ(o->fnGetObjPos(), CPointd(o->fnGetObjRect().left, o->fnGetObjRect().top));
    // Moves live only in the command list. Had they changed the base point too, a relink would
    // count them twice.
    EXPECT_EQ(o->fnGetBasePoint(), CPointd(10, 50));
}

TEST(TextObject, RelinkBuildsTheVisibleOutlines) {
    // A text without characters: FALSE, no paths.
    CObjText empty;
    EXPECT_FALSE(empty.fnRelinkWholePath());
    EXPECT_EQ(empty.fnGetGraphics()->fnGetPathNo(), 0);

    // A frame text one line high: the second line's characters lie partly
    // outside and get no outline on the object.
    CzText measure(CPointd(0, 0), TXT_ALIGN_LEFT, 100, 0);
    // This separate text serves only to find the height of one line, so that the frame below can
    // be made to fit it whatever the font's metrics are.
    ASSERT_EQ(measure.fnInsertString("ab\r\ncd", Font(kFace, 24.0), 0, nullptr), 1);
    double h = 0;
    ASSERT_TRUE(measure.fnGetLineHeight(&h, 0));
    CObjText frame(CRectd(20, 30, 520, 30 + h + 2), TXT_ALIGN_LEFT, 100, 0);
    ASSERT_EQ(frame.fnInsertString("ab\r\ncd", Font(kFace, 24.0), 0, nullptr), 1);
    // The line that does not fit still counts as a line of the text; only its outlines are kept
    // off the object.
    ASSERT_EQ(frame.fnGetText()->fnGetTotalLines(), 2);
    ASSERT_TRUE(frame.fnRelinkWholePath());
    CzText* t = frame.fnGetText();
    const int firstLine =
        t->fnGetChar(0)->fnGetPaths()->fnGetPathNo() + t->fnGetChar(1)->fnGetPaths()->fnGetPathNo();
    // CR LF takes one place, so index 3 is 'c'. It has outlines of its own, which shows that they
    // are missing from the object because of the frame and not because there were none.
    ASSERT_GT(t->fnGetChar(3)->fnGetPaths()->fnGetPathNo(), 0);
    EXPECT_EQ(frame.fnGetGraphics()->fnGetPathNo(), firstLine);
    EXPECT_LE(frame.fnGetObjRect().bottom, 30 + h + 2);

    // Edits through the object keep the previous outlines (as the object's
    // own paths) until the next relink.
    auto o = Kino();
    const int paths = o->fnGetGraphics()->fnGetPathNo();
    // Positions -1 and 4 lie just outside the four characters of "Kino". The call reports success
    // and deletes nothing.
    EXPECT_TRUE(o->fnDeleteChar(-1));
    EXPECT_TRUE(o->fnDeleteChar(4));
    EXPECT_EQ(o->fnGetText()->fnGetCharNo(), 4);
    ASSERT_EQ(o->fnDeleteChar(3), 1); // the 'o' and its two contours
    EXPECT_EQ(o->fnGetGraphics()->fnGetPathNo(), paths);
    ASSERT_TRUE(o->fnRelinkWholePath());
    EXPECT_EQ(o->fnGetGraphics()->fnGetPathNo(), paths - 2);
    // Two '!' go in at position 3, giving 3 + 2 = 5 characters. Each has two contours, the stroke
    // and the dot, hence the 4 added to the paths below.
    ASSERT_EQ(o->fnInsertChar('!', Font(kFace, 24.0), 3, 2, nullptr), 1);
    ASSERT_TRUE(o->fnRelinkWholePath());
    EXPECT_EQ(o->fnGetText()->fnGetCharNo(), 5);
    EXPECT_EQ(o->fnGetGraphics()->fnGetPathNo(), paths - 2 + 4);
}

TEST(TextObject, CommandsReplayInOrderOnFreshOutlines) {
    // Each list replayed by the object against the same steps taken by
    // hand on the fresh outlines: matrices in a row multiplied, an envelope
    // or a distortion applied to the bounds the paths have at that point.
    struct Step {
        // 1 is an envelope and 2 a distortion; the other numbers used here all carry a matrix.
        int type;
        CMatrix3 matrix;
    };
    const struct {
        const char* what;
        std::vector<Step> steps;
    } cases[] = {
        {"two matrices, then an envelope", {{3, Resize(2, 1)}, {4, Translation(5, -7)}, {1, {}}}},
        {"an envelope, then a matrix", {{1, {}}, {5, Resize(0.5, 3)}}},
        {"a move, a distortion, a matrix", {{6, Translation(40, 0)}, {2, {}}, {3, Resize(1, -1)}}},
        {"matrices only", {{3, Resize(1.5, 1.5)}, {7, Translation(1, 1)}, {3, Resize(2, 0.25)}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto o = Kino();
        CzPaths expected;
        // Taken before any command is added, so the steps done by hand start from the same fresh
        // outlines as the object's replay.
        ASSERT_TRUE(expected.fnCopyPaths(o->fnGetGraphics()));
        for (const Step& s : c.steps) {
            // Measured anew at each step. In the first list the envelope has to fit the outlines
            // after they were doubled in width and shifted by (5, -7), not the original ones.
            const CRectd bounds = expected.fnGetBoundingRect();
            if (s.type == 1) {
                // The envelope, like the distortion below, is gone by the time of the relink, so
                // the command must hold its own data.
                CzEnvelope env = Bent(bounds);
                ASSERT_TRUE(o->fnAddToCmdList(1, &env));
                ASSERT_TRUE(env.fnApplyEnvelope(&expected, nullptr, nullptr));
            } else if (s.type == 2) {
                tagDSXFORM ds = Pulled(bounds);
                ASSERT_TRUE(o->fnAddToCmdList(2, &ds, 0));
                ASSERT_TRUE(expected.fnDistortTransform(&ds, nullptr));
            } else {
                CMatrix3 m = s.matrix;
                // 72 is the size in bytes of the matrix. The envelope and distortion calls pass no
                // size.
                ASSERT_TRUE(o->fnAddToCmdList(s.type, &m, 72, 0));
                ASSERT_TRUE(expected.fnApplyMatrix(&m, nullptr));
            }
        }
        ASSERT_EQ(o->fnGetCmdListSize(), static_cast<int>(c.steps.size()));
        ASSERT_TRUE(o->fnRelinkWholePath());
        // Looser than the 1e-9 used for moves: the object multiplies neighbouring matrices before
        // applying them, while the steps by hand apply one after the other, so the rounding
        // differs.
        ExpectSamePaths(*o->fnGetGraphics(), expected, 1e-6);
        // Relinking again starts from fresh outlines once more.
        ASSERT_TRUE(o->fnRelinkWholePath());
        ExpectSamePaths(*o->fnGetGraphics(), expected, 1e-6);
    }
}

TEST(TextObject, DistortionsAreStoredWithoutPointers) {
    auto o = Kino();
    CMatrix3 orientation = Resize(2, 2);
    tagDSXFORM ds = Pulled(o->fnGetObjRect());
    ds.pMatrix = &orientation;
    ds.pfnSetFreeNodeNo = fncbSetFreeNodeNo;
    ASSERT_TRUE(o->fnAddToCmdList(2, &ds, 0));
    const CzTextCmd* cmd = o->fnGetCmd(0);
    // 32 bytes of bounds, 4 * 16 of corners and four 32-bit fields make 112, with no room for
    // 64-bit pointers.
    ASSERT_EQ(cmd->fnGetSize(), 112);
    tagDSXFORMSTORED stored;
    std::memcpy(&stored, cmd->fnGetData(), sizeof stored);
    // Compared byte for byte, since the coordinates have to be stored without any conversion.
    EXPECT_EQ(std::memcmp(&stored.rcBound, &ds.rcBound, sizeof ds.rcBound), 0);
    EXPECT_EQ(std::memcmp(stored.dptCorner, ds.dptCorner, sizeof ds.dptCorner), 0);
    EXPECT_EQ(stored.nReserved, 7);
    // Both pointers were set in ds, so these zeros show that they were dropped on storing. An
    // address would mean nothing in another run and would make equal objects give different
    // records.
    EXPECT_EQ(stored.dwMatrix, 0u);
    EXPECT_EQ(stored.dwCallback, 0u);
    EXPECT_EQ(stored.dwPadding, 0u);
}

TEST(TextObject, RemovingCommands) {
    auto o = Kino();
    CMatrix3 m = Resize(2, 2);
    // Finding nothing to remove counts as success.
    EXPECT_TRUE(o->fnDeleteCmdList(3, 0)); // none yet
    for (int type : {3, 6, 3})
        ASSERT_TRUE(o->fnAddToCmdList(type, &m, 72, 0));
    // The last command of the type goes, not the first: 3, 6, 3 becomes 3, 6. Removing the first
    // would have left 6, 3.
    EXPECT_TRUE(o->fnDeleteCmdList(3, 0));
    EXPECT_EQ(CmdTypes(*o), (std::vector<int>{3, 6}));
    EXPECT_TRUE(o->fnDeleteCmdList(5, 0));
    EXPECT_EQ(CmdTypes(*o), (std::vector<int>{3, 6}));
    // Type 0 stands for whichever command is last, here the 6.
    EXPECT_TRUE(o->fnDeleteCmdList(0, 0));
    EXPECT_EQ(CmdTypes(*o), (std::vector<int>{3}));
    // A freed record is taken again.
    ASSERT_TRUE(o->fnAddToCmdList(4, &m, 72, 0));
    EXPECT_EQ(CmdTypes(*o), (std::vector<int>{3, 4}));
    // More than one pool step of commands.
    for (int i = 0; i < 25; ++i)
        ASSERT_TRUE(o->fnAddToCmdList(6, &m, 72, 0));
    // The two left over from above and the 25 new ones.
    EXPECT_EQ(o->fnGetCmdListSize(), 27);
}

TEST(TextObject, KeysBecomeMatrices) {
    // Size factors as they are (no rounding), the angle about the centre of
    // the time-0 bounds, the route's whole travel.
    const struct {
        const char* what;
        double sx, sy, angle;
        bool route;
    } cases[] = {
        {"1.4", 1.4, 1.4, 0, false},
        {"0.4 by 1.5", 0.4, 1.5, 0, false},
        {"a quarter turn", 1, 1, 1.5707963267948966, false},
        {"route only", 1, 1, 0, true},
        {"nothing", 1, 1, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto o = Kino();
        // Only the ends of the route matter to the result: from (0, 0) to (30, 40) the travel is
        // (30, 40), which becomes the matrix's translation.
        if (c.route) {
            CzPath* route = o->fnGetMotion()->fnGetPath();
            route->fnAppendNode(CzNode(zvxtest::LineNode(0, 0)));
            route->fnAppendNode(CzNode(zvxtest::LineNode(30, 40)));
        }
        // Taken before the command is added, as the turn and the resizing are expected about the
        // centre of these bounds.
        const CRectd rc = o->fnGetStartGroupRect();
        const CPointd centre((rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2);
        CzKeyParam key(1.0, 1.0);
        key.fnSetSize(CSized(c.sx, c.sy));
        key.fnSetAngle(c.angle);
        // The key goes in as type 7 but is stored as one finished 72-byte matrix. A key that
        // changes nothing is stored as well, as the last case shows.
        ASSERT_TRUE(o->fnAddToCmdList(7, &key));
        ASSERT_EQ(o->fnGetCmdListSize(), 1);
        const CMatrix3 m = StoredMatrix(o->fnGetCmd(0));
        const CPointd d = c.route ? CPointd(30, 40) : CPointd(0, 0);
        // Turning and resizing about the centre leave it in place, so any shift of this point is
        // the route's travel alone.
        const CPointd mc = Apply(m, centre.x, centre.y);
        EXPECT_NEAR(mc.x, centre.x + d.x, 1e-9);
        EXPECT_NEAR(mc.y, centre.y + d.y, 1e-9);
        // A point 10 right of the centre.
        const CPointd p = Apply(m, centre.x + 10, centre.y);
        const double ca = std::cos(c.angle), sa = std::sin(c.angle);
        // Size is applied before the angle. For 0.4 by 1.5 the point 10 to the right ends 4 to the
        // right and the point 10 below ends 15 below; for the quarter turn the first has no x
        // offset left and is 10 away in y.
        EXPECT_NEAR(p.x - mc.x, 10 * c.sx * ca, 1e-9);
        // Absolute values leave open which way round a positive angle turns.
        EXPECT_NEAR(std::fabs(p.y - mc.y), std::fabs(10 * c.sx * sa), 1e-9);
        // A point 10 below it.
        const CPointd q = Apply(m, centre.x, centre.y + 10);
        EXPECT_NEAR(std::fabs(q.x - mc.x), std::fabs(10 * c.sy * sa), 1e-9);
        EXPECT_NEAR(q.y - mc.y, 10 * c.sy * ca, 1e-9);
        // The relinked outlines carry it.
        ASSERT_TRUE(o->fnRelinkWholePath());
        // The bounds are upright rectangles, so a turned outline does not simply scale its width
        // and height; they are compared only without a turn.
        if (c.angle == 0) {
            const CRectd after = o->fnGetObjRect();
            EXPECT_NEAR(after.Width(), rc.Width() * c.sx, 1e-6);
            EXPECT_NEAR(after.Height(), rc.Height() * c.sy, 1e-6);
        }
    }
}

TEST(TextObject, CopiesHoldTheirOwnTextCommandsAndPaths) {
    auto src = Kino();
    src->fnMove(CPointd(5, 5));
    CzEnvelope env = Bent(src->fnGetObjRect());
    ASSERT_TRUE(src->fnAddToCmdList(1, &env));
    ASSERT_TRUE(src->fnRelinkWholePath());
    const zvxtest::StyleBytes red = zvxtest::Filled(0x0000FF);
    const CzStyle style = zvxtest::ToStyle(red);
    // Set after the relink, so the copy has to take over the style of the object's paths and not
    // just the outlines.
    src->fnGetGraphics()->fnSetStyle(&style, STYLE_ALL);

    CObjText copy;
    ASSERT_TRUE(copy.fnCopyObj(src.get()));
    CzPaths relinked;
    // A snapshot made while the source still exists, as the comparisons below run after it is
    // destroyed.
    ASSERT_TRUE(relinked.fnCopyPaths(src->fnGetGraphics()));
    const std::vector<int> types = CmdTypes(*src);
    src.reset(); // nothing of the copy may belong to it

    EXPECT_EQ(copy.fnGetObjType(), CvxObj::OBJ_TEXT);
    EXPECT_EQ(CmdTypes(copy), types);
    EXPECT_EQ(copy.fnGetBasePoint(), CPointd(10, 50));
    EXPECT_EQ(copy.fnGetStoredFlag(), 1);
    EXPECT_EQ(texttest::Utf8(*copy.fnGetText()), "Kino");
    EXPECT_EQ(std::memcmp(copy.fnGetGraphics()->fnGetStyle(), &style, sizeof style), 0);
    // No tolerance, because copying takes over the paths as they are. The relinked ones below are
    // computed again from text and commands, hence the 1e-9.
    ExpectSamePaths(*copy.fnGetGraphics(), relinked, 0);
    ASSERT_TRUE(copy.fnRelinkWholePath());
    ExpectSamePaths(*copy.fnGetGraphics(), relinked, 1e-9);

    // A copy of a list holds text objects of its own.
    zvxtest::OwnedObjs list, copied;
    // release() gives the object up to the list, which owns it from here on.
    ASSERT_TRUE(list.fnAddObj(Kino().release(), nullptr));
    ASSERT_TRUE(copied.fnCopyObjs(list));
    ASSERT_EQ(copied.fnGetObjNo(), 1);
    // The cast succeeds only if the list made a real text object and not a plain vector object
    // with the same paths.
    auto* text = dynamic_cast<CObjText*>(copied.fnGetObj(0));
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(texttest::Utf8(*text->fnGetText()), "Kino");
    ExpectSamePaths(*text->fnGetGraphics(), *list.fnGetObj(0)->fnGetGraphics(), 0);
}

// ------------------------------------------------------------------ records

Bytes DocRecord(CObjText& o) {
    // Calls Serialize directly, which writes the document record. operator<< writes the longer
    // full record used at the end of the fixture test.
    return mfctest::Store([&](CArchive& ar) { o.Serialize(ar); });
}

// "ab" in DejaVu Sans 12 points at (3, 4), not relinked, with a move, a
// distortion and an envelope.
std::unique_ptr<CObjText> RecordedText() {
    auto o = std::make_unique<CObjText>(CPointd(3, 4), TXT_ALIGN_LEFT, 100, 0);
    EXPECT_EQ(o->fnInsertString("ab", Font(kFace, 12.0), 0, nullptr), 1);
    o->fnMove(CPointd(10, 20));
    // Fixed numbers instead of the object's bounds, so the distortion and the envelope in the
    // record do not depend on the font's outlines.
    const CRectd rc(0, 0, 40, 20);
    tagDSXFORM ds = Pulled(rc);
    EXPECT_TRUE(o->fnAddToCmdList(2, &ds, 0));
    CzEnvelope env = Bent(rc);
    EXPECT_TRUE(o->fnAddToCmdList(1, &env));
    return o;
}

// Where the parts of RecordedText's document record start.
struct RecordLayout {
    size_t text, flag, base, count, cmd[3], end;
};

RecordLayout Layout(CObjText& o, const Bytes& record) {
    RecordLayout l{};
    // The qualified call stores just the base class's part of the same object, and its length is
    // where the text record begins.
    l.text = mfctest::Store([&](CArchive& ar) { o.CvxObj::Serialize(ar); }).size();
    // 96 + 228 + 32 + 40 = 396 bytes, written out by hand for this one text. The comparison with
    // the record's size below catches a sum that no longer fits.
    l.flag = l.text + 96 + 2 * 114 + 32 + 40;
    l.base = l.flag + 4;
    // The base point is two doubles of 8 bytes.
    l.count = l.base + 16;
    size_t at = l.count + 4;
    for (int i = 0; i < 3; ++i) {
        l.cmd[i] = at;
        // Each command has a 4-byte type and a 4-byte size before its data, so the matrix takes 80
        // bytes and the distortion 120. The size field sits at cmd + 4, where the damaged records
        // below are changed.
        at += 8 + static_cast<size_t>(o.fnGetCmd(i)->fnGetSize());
    }
    l.end = at;
    EXPECT_EQ(l.end, record.size());
    return l;
}

void PutU32(Bytes& b, size_t at, uint32_t v) {
    // Written in the machine's own byte order and without a range check, so the caller must leave
    // four bytes after `at`.
    std::memcpy(b.data() + at, &v, 4);
}

// -1 means that the record was read without an archive exception; otherwise the exception's cause
// comes back.
int ReadRecord(const Bytes& b, CObjText& o) {
    return mfctest::LoadCause(b, [&](CArchive& ar) { o.Serialize(ar); });
}

TEST(TextObjectRecords, DocumentRecordIsTheFixture) {
    auto o = RecordedText();
    const Bytes record = DocRecord(*o);
    const RecordLayout l = Layout(*o, record);
    auto part = [&](size_t from, size_t to) {
        return Bytes(record.begin() + static_cast<long>(from), record.begin() + static_cast<long>(to));
    };
    texttest::UpdateHexFixture("textobject.hex",
                               {{"vector object: no paths, style, hidden, motions, group", part(0, l.text)},
                                {"text record of \"ab\"", part(l.text, l.flag)},
                                {"stored flag", part(l.flag, l.base)},
                                {"base point", part(l.base, l.count)},
                                {"command count", part(l.count, l.cmd[0])},
                                {"command 6: type, size, translation (10, 20)", part(l.cmd[0], l.cmd[1])},
                                {"command 2: type, size, distortion", part(l.cmd[1], l.cmd[2])},
                                {"command 1: type, size, envelope block", part(l.cmd[2], l.end)}});
    // Comparing with the stored bytes catches a change of format that writing and reading would
    // make in step and so not notice.
    EXPECT_EQ(record, texttest::ReadHexFixture("textobject.hex"));
    EXPECT_EQ(CmdTypes(*o), (std::vector<int>{6, 2, 1}));

    // Read back: the same record again, and outlines built at the base
    // point with the commands replayed.
    CObjText back(CPointd(99, 99), TXT_ALIGN_RIGHT, 150, 1);
    ASSERT_EQ(ReadRecord(record, back), -1);
    EXPECT_EQ(DocRecord(back), record);
    EXPECT_EQ(CmdTypes(back), (std::vector<int>{6, 2, 1}));
    EXPECT_EQ(back.fnGetBasePoint(), CPointd(3, 4));
    EXPECT_EQ(texttest::Utf8(*back.fnGetText()), "ab");
    ASSERT_TRUE(back.fnRelinkWholePath());
    // The source was not relinked before its record was stored. Doing it now also gives it paths
    // for the full record below.
    ASSERT_TRUE(o->fnRelinkWholePath());
    ExpectSamePaths(*back.fnGetGraphics(), *o->fnGetGraphics(), 1e-9);

    // The full record: the vector object's full record before the same tail.
    const Bytes full = mfctest::Store([&](CArchive& ar) { ar << *o; });
    CObjText fullBack;
    ASSERT_EQ(mfctest::LoadCause(full, [&](CArchive& ar) { ar >> fullBack; }), -1);
    EXPECT_EQ(mfctest::Store([&](CArchive& ar) { ar << fullBack; }), full);
    // No relink and no tolerance here: the outlines have to come out of the full record itself.
    ExpectSamePaths(*fullBack.fnGetGraphics(), *o->fnGetGraphics(), 0);
}

TEST(TextObjectRecords, HostileRecordsAreRefused) {
    auto o = RecordedText();
    const Bytes record = DocRecord(*o);
    const RecordLayout l = Layout(*o, record);
    // Taken from the command because an envelope block, unlike a matrix or a distortion, has no
    // fixed size in these tests.
    const size_t envSize = static_cast<size_t>(o->fnGetCmd(2)->fnGetSize());
    const struct {
        const char* what;
        std::function<void(Bytes&)> damage;
        // Damage to the command count, to a command's size or to its data gives badSchema, even
        // where the record was merely cut short. Damage to the text or the base point runs out of
        // bytes and gives endOfFile.
        int cause;
    } cases[] = {
        {"a count of 2^31", [&](Bytes& b) { PutU32(b, l.count, 0x80000000u); }, CArchiveException::badSchema},
        {"a count past the bytes left", [&](Bytes& b) { PutU32(b, l.count, 1000); },
         CArchiveException::badSchema},
        {"a matrix of 0 bytes", [&](Bytes& b) { PutU32(b, l.cmd[0] + 4, 0); }, CArchiveException::badSchema},
        {"a matrix of 71 bytes", [&](Bytes& b) { PutU32(b, l.cmd[0] + 4, 71); },
         CArchiveException::badSchema},
        {"a matrix of 2^31 bytes", [&](Bytes& b) { PutU32(b, l.cmd[0] + 4, 0x80000000u); },
         CArchiveException::badSchema},
        {"a distortion of 113 bytes", [&](Bytes& b) { PutU32(b, l.cmd[1] + 4, 113); },
         CArchiveException::badSchema},
        {"a distortion of 72 bytes", [&](Bytes& b) { PutU32(b, l.cmd[1] + 4, 72); },
         CArchiveException::badSchema},
        {"an envelope block cut to 4 bytes",
         [&](Bytes& b) {
             // The size is lowered and the record cut to match, so the length agrees with the
             // bytes left and the refusal has to come from the contents of the block.
             PutU32(b, l.cmd[2] + 4, 4);
             b.resize(l.cmd[2] + 8 + 4);
         },
         CArchiveException::badSchema},
        {"an envelope block longer than the record",
         [&](Bytes& b) { PutU32(b, l.cmd[2] + 4, static_cast<uint32_t>(envSize + 1)); },
         CArchiveException::badSchema},
        {"an envelope block of 0 bytes",
         [&](Bytes& b) {
             // Size and bytes agree here too; an empty block must be refused although nothing is
             // missing after it.
             PutU32(b, l.cmd[2] + 4, 0);
             b.resize(l.cmd[2] + 8);
         },
         CArchiveException::badSchema},
        {"cut after the command count", [&](Bytes& b) { b.resize(l.count + 4); },
         CArchiveException::badSchema},
        {"cut after the text's counts", [&](Bytes& b) { b.resize(l.text + 96 + 10); },
         CArchiveException::endOfFile},
        {"a text count of 2^31", [&](Bytes& b) { PutU32(b, l.text + 84, 0x80000000u); },
         CArchiveException::endOfFile},
        {"cut inside the base point", [&](Bytes& b) { b.resize(l.base + 12); }, CArchiveException::endOfFile},
        {"cut inside a command", [&](Bytes& b) { b.resize(l.cmd[1] + 50); }, CArchiveException::badSchema},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each row damages its own copy of the good record, so that one change at a time is
        // tested.
        Bytes b = record;
        c.damage(b);
        CObjText back;
        EXPECT_EQ(ReadRecord(b, back), c.cause);
    }
}

} // namespace
