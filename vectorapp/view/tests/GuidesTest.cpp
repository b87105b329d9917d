// Guides and grid: their records, the guide list, snapping and drawing.

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <limits>

#include "platform/mfc/CDC.h"
#include "platform/mfc/tests/ArchiveBytes.h"
#include "platform/user/User.h"
#include "tests/TestSupport.h"
#include "vectorapp/resources/VxRes.h"
#include "vectorapp/view/GridGuideDlg.h"
#include "vectorapp/view/GuideList.h"
#include "vectorapp/view/tests/ViewFixture.h"

namespace {

using mfctest::Bytes;

// Copies a value's bytes as they lie in memory, so the expected records assume a little-endian
// host. The argument's type sets the width: Le(5) gives four bytes but Le(5.0) eight, which makes
// the form of a literal matter in the records below.
template <class T> Bytes Le(T v) {
    Bytes b(sizeof v);
    std::memcpy(b.data(), &v, sizeof v);
    return b;
}

// Builds the expected guide record by hand, apart from the code under test: colour, horizontal
// list, vertical list, reserved value, snap distance. A list is a 32-bit count followed by 12
// bytes a guide, an 8-byte position and a 4-byte use count. Without guides that makes 4 + 4 + 4 +
// 4 + 8 = 24 bytes.
Bytes GuideRecord(uint32_t colour, std::vector<std::pair<double, int32_t>> horz,
                  std::vector<std::pair<double, int32_t>> vert, int32_t reserved, double snap) {
    Bytes out = Le(colour);
    for (auto* list : {&horz, &vert}) {
        // The count precedes its entries even when the list is empty, so an empty list still takes
        // four bytes.
        out = mfctest::Concat({out, Le(static_cast<int32_t>(list->size()))});
        for (auto [pos, count] : *list)
            out = mfctest::Concat({out, Le(pos), Le(count)});
    }
    return mfctest::Concat({out, Le(reserved), Le(snap)});
}

// The grid record has a fixed size: three 4-byte values and three doubles, 12 + 24 = 36 bytes. The
// two reserved values stand at the front and between the spacing and the snap.
Bytes GridRecord(int32_t r1, uint32_t colour, double sx, double sy, int32_t r2, double snap) {
    return mfctest::Concat({Le(r1), Le(colour), Le(sx), Le(sy), Le(r2), Le(snap)});
}

// Pins the stored format byte by byte. Documents already saved depend on it, so a change in field
// order, width or default value must show up here.
TEST(GuideRecords, StoreTheGoldenBytes) {
    CGuideList empty;
    const Bytes none = mfctest::Store([&](CArchive& ar) { empty.Serialize(ar); });
    EXPECT_EQ(none.size(), 24u);
    EXPECT_EQ(none, GuideRecord(0xFF0000, {}, {}, 0, 5.0));

    CGuideList list;
    ASSERT_TRUE(list.fnAddGuide(1, 0, 0, 10.0));
    // The first two arguments choose a horizontal and a vertical guide, the last two give x and y.
    // This call therefore adds a vertical guide at x = -7.5 and a horizontal one at y = -3.25.
    ASSERT_TRUE(list.fnAddGuide(1, 1, -7.5, -3.25));
    ASSERT_TRUE(list.fnAddGuide(1, 0, 0, 10.0));
    const Bytes three = mfctest::Store([&](CArchive& ar) { list.Serialize(ar); });
    // The third call repeated y = 10, so the record holds that guide once with a use count of 2.
    // Guides keep the order in which they were added, not the order of their positions.
    EXPECT_EQ(three, GuideRecord(0xFF0000, {{10.0, 2}, {-3.25, 1}}, {{-7.5, 1}}, 0, 5.0));

    CGridInfo grid;
    // A value other than the default shows that the reserved field is written out as it stands.
    grid.m_nReserved1 = 7;
    const Bytes g = mfctest::Store([&](CArchive& ar) { grid.Serialize(ar); });
    EXPECT_EQ(g.size(), 36u);
    EXPECT_EQ(g, GridRecord(7, 0x0000FF, 20.0, 20.0, 0, 5.0));
    // The golden files the fuzz target starts from hold the same bytes.
    auto file = [](const char* name) {
        std::ifstream in(kntest::TestDataPath(std::string("vxguides/") + name), std::ios::binary);
        return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    };
    EXPECT_EQ(file("guides-empty.bin"), none);
    EXPECT_EQ(file("guides-three.bin"), three);
    EXPECT_EQ(file("grid.bin"), g);

    // And back.
    CGuideList back;
    // Loading the stored bytes into a fresh list has to restore the use count as well as the
    // positions, since the count decides how many removals a guide survives.
    mfctest::Load(three, [&](CArchive& ar) { back.Serialize(ar); });
    ASSERT_EQ(back.fnGetHorzCount(), 2);
    ASSERT_EQ(back.fnGetVertCount(), 1);
    EXPECT_EQ(back.fnGetHorz(0).nCount, 2);
    EXPECT_EQ(back.fnGetVert(0).dPos, -7.5);
}

TEST(GuideRecords, HostileRecordsFailOrReadSafely) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Counts are checked against the bytes that remain before entries are read. In "count beyond
    // the bytes", three guides need 3 * 12 = 36 bytes while 28 follow, which gives badClass and
    // not endOfFile. "Cut short" ends inside the count itself, after 4 colour bytes and 2 more, so
    // there the archive runs out first.
    struct Case {
        const char* name;
        Bytes bytes;
        int cause; // -1: loads
    } guides[] = {
        {"negative count", mfctest::Concat({Le(0u), Le(-1), Le(0), Le(0), Le(5.0)}), CArchiveException::badClass},
        {"huge count", mfctest::Concat({Le(0u), Le(0x7FFFFFFF), Le(1.0), Le(1)}), CArchiveException::badClass},
        {"count beyond the bytes", mfctest::Concat({Le(0u), Le(3), Le(1.0), Le(1), Le(0), Le(0), Le(5.0)}),
         CArchiveException::badClass},
        {"use count 0", GuideRecord(0, {{4.0, 0}}, {}, 0, 5.0), CArchiveException::badClass},
        {"vertical use count -3", GuideRecord(0, {}, {{4.0, -3}}, 0, 5.0), CArchiveException::badClass},
        {"cut short", Bytes{1, 2, 3, 4, 0, 0}, CArchiveException::endOfFile},
        {"snap -1", GuideRecord(0, {{1.0, 1}}, {}, 0, -1.0), -1},
        {"snap NaN", GuideRecord(0, {{1.0, 1}}, {}, 0, nan), -1},
    };
    for (const Case& c : guides) {
        CGuideList list;
        // The list starts with one guide in each direction, so that a load which emptied it before
        // failing would be noticed.
        ASSERT_TRUE(list.fnAddGuide(1, 1, 3, 3));
        EXPECT_EQ(mfctest::LoadCause(c.bytes, [&](CArchive& ar) { list.Serialize(ar); }), c.cause) << c.name;
        if (c.cause == -1) {
            // An unusable snap distance does not reject the record: negative and NaN values are
            // read as 0. A new list has 5, so the 0 must come from the load.
            EXPECT_EQ(list.m_dSnap, 0.0) << c.name;
            EXPECT_EQ(list.fnGetHorzCount(), 1) << c.name;
        } else {
            EXPECT_EQ(list.fnGetHorzCount(), 1) << c.name << ": a failed load keeps the list";
        }
    }
    // The expected snap has a meaning only for records that load; for the failing one it is a
    // filler. The grid treats -1 and NaN as the guide list does, and an ordinary 3 passes through
    // unchanged.
    struct GridCase {
        const char* name;
        Bytes bytes;
        int cause;
        double snap;
    } grids[] = {
        {"short spacing", mfctest::Concat({Le(0), Le(0u), Le(20.0), Bytes{0, 0, 0}}), CArchiveException::endOfFile,
         0},
        {"snap -1", GridRecord(0, 0, 10, 10, 0, -1.0), -1, 0.0},
        {"snap NaN", GridRecord(0, 0, 10, 10, 0, nan), -1, 0.0},
        {"snap 3", GridRecord(0, 0, 10, 10, 0, 3.0), -1, 3.0},
    };
    for (const GridCase& c : grids) {
        CGridInfo grid;
        EXPECT_EQ(mfctest::LoadCause(c.bytes, [&](CArchive& ar) { grid.Serialize(ar); }), c.cause) << c.name;
        if (c.cause == -1)
            EXPECT_EQ(grid.m_dSnap, c.snap) << c.name;
    }
}

TEST(GuideList, AddRemoveFindAndNearest) {
    CGuideList list;
    // Twice at the same place: one guide counted twice, also the first one.
    ASSERT_TRUE(list.fnAddGuide(1, 0, 0, 10.0));
    ASSERT_TRUE(list.fnAddGuide(1, 0, 0, 30.0));
    ASSERT_TRUE(list.fnAddGuide(1, 0, 0, 10.0));
    ASSERT_EQ(list.fnGetHorzCount(), 2);
    EXPECT_EQ(list.fnGetHorz(0).nCount, 2);
    // The last two arguments are indexes, horizontal then vertical, with -1 for the direction not
    // wanted. Removal lowers the use count first and drops the guide when the count is used up,
    // here from 2 to 1 and then to nothing.
    list.fnRemoveGuide(1, 0, 0, -1);
    ASSERT_EQ(list.fnGetHorzCount(), 2) << "removed once: kept";
    list.fnRemoveGuide(1, 0, 0, -1);
    ASSERT_EQ(list.fnGetHorzCount(), 1) << "removed twice: gone";
    // Removing an entry moves the later ones down, so the guide at 30 now has index 0. An index
    // kept across a removal may point to another guide.
    EXPECT_EQ(list.fnGetHorz(0).dPos, 30.0);
    list.fnRemoveGuide(1, 1, 7, 7); // indexes outside the arrays
    EXPECT_EQ(list.fnGetHorzCount(), 1);

    // Both directions where a vertical guide already lies: the vertical one
    // is counted again, not duplicated, although a horizontal one is added.
    ASSERT_TRUE(list.fnAddGuide(0, 1, 50.0, 0));
    ASSERT_TRUE(list.fnAddGuide(1, 1, 50.0, 70.0));
    EXPECT_EQ(list.fnGetVertCount(), 1);
    // The vertical guide at 50 now has two uses, while the new horizontal one at 70 joins the one
    // at 30.
    EXPECT_EQ(list.fnGetVert(0).nCount, 2);
    EXPECT_EQ(list.fnGetHorzCount(), 2);

    // Horizontal first: 1.9 from a horizontal guide beats 1.5 from a vertical one.
    EXPECT_EQ(list.fnFindGuide(51.5, 31.9, 2.0), std::make_pair(0, -1));
    // The result is the horizontal index and then the vertical one, the reverse of
    // fnGetNearestGuides. Here y = 40 is 10 away from the nearest horizontal guide, so the
    // vertical one at 50, only 1.5 away, is found.
    EXPECT_EQ(list.fnFindGuide(51.5, 40.0, 2.0), std::make_pair(-1, 0));
    EXPECT_EQ(list.fnFindGuide(51.5, 40.0, 0.0), std::make_pair(-1, -1)) << "exact only";
    EXPECT_EQ(list.fnFindGuide(50.0, 40.0, 0.0), std::make_pair(-1, 0));

    // Nearest: (vertical, horizontal) with guide - point.
    double d[2] = {99, 99};
    EXPECT_EQ(list.fnGetNearestGuides(CPointd(47, 65), d), std::make_pair(0, 1));
    // From (47, 65) the vertical guide at 50 is 50 - 47 = 3 away. Of the horizontal ones, 70 at
    // distance 5 beats 30 at distance 35.
    EXPECT_EQ(d[0], 3.0);
    EXPECT_EQ(d[1], 5.0);
    CGuideList empty;
    // Two different starting values show that an empty list leaves both distances untouched. A
    // caller has to test the index for -1 before using a distance.
    double e[2] = {99, 98};
    EXPECT_EQ(empty.fnGetNearestGuides(CPointd(0, 0), e), std::make_pair(-1, -1));
    EXPECT_EQ(e[0], 99.0);
    EXPECT_EQ(e[1], 98.0);
    list.fnRemoveAll(1, 1);
    EXPECT_EQ(list.fnGetHorzCount() + list.fnGetVertCount(), 0);
}

TEST_F(ViewTest, MovesSnapToGuidesAndGrid) {
    CVxView* view = NewView(320, 240, 1.0);
    ASSERT_NE(view, nullptr);
    CVxDoc* doc = view->GetDocument();
    // Grid lines are counted from the ruler origin, so it is fixed at zero to keep the numbers
    // below simple.
    view->m_rulers.m_origin = CPointd(0, 0);
    const CRectd box(0, 0, 10, 10);
    // Nothing to snap to, or no move: unchanged.
    EXPECT_EQ(view->fnSnapMoveOffset(box, CPointd(7.5, 3)), CPointd(7.5, 3));
    view->m_bSnapToGuides = TRUE;
    EXPECT_EQ(view->fnSnapMoveOffset(box, CPointd(0, 5e-7)), CPointd(0, 5e-7));
    // A guide 3 away at snap 5 pulls the left edge; at 6 away it does not.
    doc->m_guides.fnAddGuide(0, 1, 23.0, 0);
    // With a width of 40 the right edge stays far from the guide, and the left edge alone decides.
    // Moved by 20 it lies 3 from the guide at 23 and is pulled there; moved by 17 it lies 6 away,
    // beyond the snap of 5.
    const CRectd wide(0, 0, 40, 1);
    EXPECT_EQ(view->fnSnapMoveOffset(wide, CPointd(20, 0)), CPointd(23, 0));
    EXPECT_EQ(view->fnSnapMoveOffset(wide, CPointd(17, 0)), CPointd(17, 0));
    // The right edge may be the nearer one.
    EXPECT_EQ(view->fnSnapMoveOffset(box, CPointd(11, 0)), CPointd(13, 0));
    // Guide snapping is switched off so that the guide at 23 cannot influence the grid cases.
    view->m_bSnapToGuides = FALSE;

    // Grid 20 from the origin, snap 5: 28 is 8 from 20, beyond the snap.
    view->m_bSnapToGrid = TRUE;
    // "want" is the correction added to the move. With snap 9, a left edge at 28 goes back 8 to
    // 20, and one at 31 goes on 9 to 40, so a distance equal to the snap still counts. In the last
    // case the left edge at 28 is out of reach, but the right edge at 38 lies 2 from 40 and moves
    // the box by 2.
    struct Case {
        double snap, left, width, want;
    } cases[] = {
        {5, 28, 0, 0}, {5, 38, 0, 2}, {5, 21, 0, -1}, {9, 28, 0, -8}, {9, 31, 0, 9}, {5, 28, 10, 2},
    };
    for (const Case& c : cases) {
        doc->m_grid.m_dSnap = c.snap;
        const CRectd r(0, 0, c.width, 0);
        const CPointd got = view->fnSnapMoveOffset(r, CPointd(c.left, 0.25));
        EXPECT_DOUBLE_EQ(got.x - c.left, c.want) << "snap " << c.snap << " left " << c.left << " width " << c.width;
    }
    // The ruler origin anchors the grid.
    view->m_rulers.m_origin = CPointd(3, 0);
    doc->m_grid.m_dSnap = 5;
    // With the origin at 3 the grid lines lie at 3, 23, 43 and so on. The left edge at 25 is 2
    // from 23, nearer than the right edge at 25.5, so the box goes to 23; a grid counted from 0
    // would not give that.
    EXPECT_DOUBLE_EQ(view->fnSnapMoveOffset(CRectd(0, 0, 0.5, 0.5), CPointd(25, 0)).x, 23);
}

TEST_F(ViewTest, GuidesAndGridAreDrawnAndXorLinesUndoThemselves) {
    CVxView* view = NewView(200, 100, 1.0);
    ASSERT_NE(view, nullptr);
    SetClientSize(view, 400, 300);
    CVxDoc* doc = view->GetDocument();
    doc->m_guides.fnAddGuide(1, 1, -40.0, 10.0);
    view->m_bShowGuides = TRUE;
    view->fnInvalidate(nullptr, FALSE, TRUE);
    Drain();
    kn::Surface shot = Client(view);
    const CPoint at = view->fnDocToClient(CPointd(-40.0, 10.0));
    // A COLORREF keeps red in its low byte, while the captured pixels keep blue there. The guides'
    // default 0xFF0000 therefore appears as 0x0000FF.
    const uint32_t blue = 0x0000FF; // COLORREF 0xFF0000
    // Dotted over the redrawn canvas: every second pixel counted from the
    // client's edge.
    const CRect canvas = view->fnCanvasRect();
    // The dots fall on even client coordinates, so the pixel checks below hold only when the
    // canvas starts on an even column.
    ASSERT_EQ(canvas.left % 2, 0);
    EXPECT_EQ(shot.Pixel(canvas.left, at.y) & 0xFFFFFF, blue);
    EXPECT_NE(shot.Pixel(canvas.left + 1, at.y) & 0xFFFFFF, blue);
    // The right edge is exclusive and even here, which makes right - 2 the last column that
    // carries a dot.
    EXPECT_EQ(shot.Pixel(canvas.right - 2, at.y) & 0xFFFFFF, blue);
    EXPECT_EQ(shot.Pixel(at.x, canvas.top) & 0xFFFFFF, blue);
    EXPECT_EQ(shot.Pixel(at.x, canvas.top + 4) & 0xFFFFFF, blue);
    EXPECT_NE(shot.Pixel(at.x, canvas.top + 5) & 0xFFFFFF, blue);
    // This column is even as well, so a dot would appear here if the guide were drawn beyond the
    // canvas.
    EXPECT_NE(shot.Pixel(canvas.left - 2, at.y) & 0xFFFFFF, blue) << "only where the view redrew";

    // Grid points at the ruler origin plus whole spacings.
    view->m_bShowGuides = FALSE;
    view->m_bShowGrid = TRUE;
    view->m_rulers.m_origin = CPointd(-100, -50);
    view->fnInvalidate(nullptr, FALSE, TRUE);
    Drain();
    shot = Client(view);
    const uint32_t red = 0xFF0000;
    // With a spacing of 20 from (-100, -50), the point (-60, -30) is 2 steps across and 1 down,
    // (0, 10) is 5 and 3, and (80, 30) is 9 and 4.
    for (CPointd p : {CPointd(-60, -30), CPointd(0, 10), CPointd(80, 30)}) {
        const CPoint c = view->fnDocToClient(p);
        EXPECT_EQ(shot.Pixel(c.x, c.y) & 0xFFFFFF, red) << p.x << "," << p.y;
        // The neighbouring pixel must differ: a grid point is a single pixel, not a line or a
        // block.
        EXPECT_NE(shot.Pixel(c.x + 1, c.y) & 0xFFFFFF, red);
    }
    // Here x = -50 is 2.5 spacings from the origin and falls between two grid points, although its
    // y lies on a row.
    const CPoint off = view->fnDocToClient(CPointd(-50, -30));
    EXPECT_NE(shot.Pixel(off.x, off.y) & 0xFFFFFF, red);

    // An exclusive-or line drawn twice leaves the pixels as they were.
    const kn::Surface before = Client(view);
    CClientDC dc(view);
    view->fnDrawGuideLines(50, 60, 3, &dc, RGB(0, 255, 255), TRUE);
    const kn::Surface once = Client(view);
    // One call draws both lines, a row at y = 60 and a column at x = 50. The pixels tested have
    // even coordinates, where the dots fall.
    EXPECT_NE(once.Pixel(52, 60), before.Pixel(52, 60));
    EXPECT_NE(once.Pixel(50, 62), before.Pixel(50, 62));
    view->fnDrawGuideLines(50, 60, 3, &dc, RGB(0, 255, 255), TRUE);
    const kn::Surface twice = Client(view);
    // The entire row and column are compared, since a dot pattern that started elsewhere the
    // second time would leave traces along the line.
    for (int x = 0; x < before.Width(); ++x)
        ASSERT_EQ(twice.Pixel(x, 60), before.Pixel(x, 60)) << x;
    for (int y = 0; y < before.Height(); ++y)
        ASSERT_EQ(twice.Pixel(50, y), before.Pixel(50, y)) << y;
}

} // namespace

namespace {

// Runs the dialog once for each case. The accepted and refused values sit at the limits: 5 and 50
// pass as spacings while 4 and 51 do not, and a snap of 1 passes while 0 and 6 do not.
TEST_F(ViewTest, TheGridAndGuideDialogEditsTheBlock) {
    tagGRIDGUIDEOPT in;
    in.nGridReserved = 77;
    in.dSpacingX = 12.9; // shown truncated
    in.dSpacingY = 40.0;
    // The two snap distances differ on entry, but the dialog has one field for them. It shows the
    // grid's 3, and on OK writes the entered value to both.
    in.dGridSnap = 3.0;
    in.dGuideSnap = 4.0;
    in.crGrid = RGB(1, 2, 3);
    in.crGuide = RGB(4, 5, 6);
    struct Case {
        const char* x;
        const char* y;
        const char* snap;
        bool accepted;
    } cases[] = {{"12", "40", "3", true}, {"5", "50", "1", true}, {"4", "40", "3", false},
                 {"12", "51", "3", false}, {"12", "40", "6", false}, {"12", "40", "0", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << " " << c.y << " " << c.snap);
        CGridGuideDlg dialog(frame);
        tagGRIDGUIDEOPT out;
        EXPECT_FALSE(dialog.fnGetOptions(&out)) << "no block given yet";
        std::string shownX, shownSnap;
        bool stayed = false;
        COLORREF gridBox = 0;
        // Registered before fnSetOptions because that call runs the dialog and returns its result.
        // What the dialog shows is copied out here, while its controls still exist.
        driver.OnModal([&](kn::ModalLoop& loop) {
            char text[32] = {0};
            ::GetDlgItemTextA(loop.window, IDC_GG_SPACING_X, text, sizeof text);
            shownX = text;
            ::GetDlgItemTextA(loop.window, IDC_GG_SNAP, text, sizeof text);
            shownSnap = text;
            gridBox = dialog.m_gridColor.m_hWnd ? dialog.m_gridColor.fnGetColor() : 0;
            if (c.accepted && !std::strcmp(c.x, "12"))
                driver.SaveSnapshot(loop.window, kntest::ScratchFolder("shots") + "/grid-guide-dialog.png");
            ::SetDlgItemTextA(loop.window, IDC_GG_SPACING_X, c.x);
            ::SetDlgItemTextA(loop.window, IDC_GG_SPACING_Y, c.y);
            ::SetDlgItemTextA(loop.window, IDC_GG_SNAP, c.snap);
            // Sets the colour on the control directly, without going through a colour chooser.
            dialog.m_guideColor.fnSetColor(RGB(9, 9, 9));
            // A refused value brings up a message box inside the OK click below, so its answer has
            // to be registered before that click.
            if (!c.accepted)
                driver.OnModal([&](kn::ModalLoop& box) { driver.Click(::GetDlgItem(box.window, IDOK)); });
            driver.Click(::GetDlgItem(loop.window, IDOK));
            stayed = ::IsWindow(loop.window) && ::IsWindowVisible(loop.window);
            if (stayed)
                driver.Click(::GetDlgItem(loop.window, IDCANCEL));
        });
        const INT_PTR result = dialog.fnSetOptions(in);
        EXPECT_EQ(shownX, "12");
        EXPECT_EQ(shownSnap, "3");
        EXPECT_EQ(gridBox, RGB(1, 2, 3));
        EXPECT_EQ(result, c.accepted ? IDOK : IDCANCEL);
        EXPECT_EQ(stayed, !c.accepted) << "a value outside its range keeps the dialog open";
        // The block can be read after Cancel too; before fnSetOptions was called the same request
        // failed.
        ASSERT_TRUE(dialog.fnGetOptions(&out));
        if (c.accepted) {
            EXPECT_EQ(out.dSpacingX, std::atoi(c.x));
            EXPECT_EQ(out.dSpacingY, std::atoi(c.y));
            EXPECT_EQ(out.dGridSnap, std::atoi(c.snap));
            EXPECT_EQ(out.dGuideSnap, std::atoi(c.snap)) << "one snap for both";
            EXPECT_EQ(out.crGuide, RGB(9, 9, 9));
            // The grid colour and the reserved value were not edited and have to survive the
            // dialog unchanged.
            EXPECT_EQ(out.crGrid, RGB(1, 2, 3));
            EXPECT_EQ(out.nGridReserved, 77);
        }
    }
}

} // namespace
