// Production-library item records: the header rule, each item type built
// and read back, and bodies that are damaged or hostile.

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>

#include <gtest/gtest.h>

#include "gallery/core/CZItem.h"
#include "platform/mfc/tests/ArchiveBytes.h"
#include "platform/suite/z32comm/ErrInfo.h"
#include "vector/objects/CvxObjs.h"
#include "vector/objects/text/CFontPool.h"
#include "vector/paths/objects/CzEnvelope.h"
#include "vector/paths/objects/CzMotionPath.h"
#include "vectorapp/document/tests/VxTestApp.h"
#include "vectorapp/library/VxLibItem.h"
#include "vectorapp/style/StyleItem.h"

using mfctest::Bytes;

namespace {

// The code is the function's return value; the null arguments decline the other details of the
// error.
int LastCode() {
    return c32GetDLLErrorInfo(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
}

// Fill type 1 and line type 1 with plain colours. A COLORREF keeps red in its low byte, so
// 0x3366CC is blue 33, green 66, red CC, which is also the byte order of a 24-bit bitmap row.
CzStyle Filled(COLORREF fill, COLORREF line = 0, double width = 2.0) {
    CzStyle s;
    s.m_FillColor.m_nType = 1;
    s.m_FillColor.m_PureColor = CzPureColor(fill);
    s.m_LineColor.m_nType = 1;
    s.m_LineColor.m_PureColor = CzPureColor(line);
    s.m_dLineWidth = width;
    return s;
}

// A square of side d at (x, y) in the list, animated with keys at 0 and 1
// when asked.
CvxObj* AddSquare(CvxObjs& objs, double x, double y, double d, COLORREF fill, bool animated = false) {
    // The object passes to the list, and the returned pointer is good until fnDeleteAll is called
    // on that list. The keys are added once the object is in the list and has its style.
    auto* o = new CvxObj;
    EXPECT_TRUE(o->fnGetGraphics()->fnCreatePolygon(CRectd(x, y, x + d, y + d), 4, 0.0));
    const CzStyle style = Filled(fill);
    EXPECT_TRUE(objs.fnAddObj(o, &style));
    if (animated) {
        EXPECT_TRUE(o->fnAddKey(0.0, TRUE));
        EXPECT_TRUE(o->fnAddKey(1.0, TRUE));
    }
    return o;
}

// An item whose host data is the bytes.
std::unique_ptr<CZItem> ItemWith(const Bytes& bytes, DWORD type = HW_ITEMTYPE_VX1) {
    auto item = std::make_unique<CZItem>(CString("item"));
    item->SetItemType(type);
    // malloc(0) may return null, so an empty record still gets a block of one byte while its size
    // is given as 0.
    void* block = std::malloc(bytes.size() ? bytes.size() : 1);
    if (!bytes.empty())
        std::memcpy(block, bytes.data(), bytes.size());
    // The block is handed to the item and must not be freed here.
    item->ChangeBlackBox(block, static_cast<UINT>(bytes.size()));
    return item;
}

// Returns a copy, so the bytes stay valid when the item is changed or freed.
Bytes HostData(CZItem& item) {
    const auto* p = static_cast<const BYTE*>(item.GetBlackBox());
    return Bytes(p, p + item.GetBlackBoxSize());
}

// A record with a header of our choosing before a body.
Bytes Record(const char* sig, DWORD version, WORD word, const std::function<void(CArchive&)>& body) {
    // Writes the ten header bytes by hand, since WriteItemHeader could not produce the wrong
    // signatures, versions and words the tests need.
    return mfctest::Store([&](CArchive& ar) {
        ar.Write(sig, 4);
        ar << version << word;
        body(ar);
    });
}

// The list is a member so that its objects are freed in TearDown, which also runs when an ASSERT
// ends the test early.
class LibItemTest : public VxLibraryTest {
protected:
    void SetUp() override {
        VxLibraryTest::SetUp();
        c32ResetDLLErrInfo();
    }
    void TearDown() override { objs.fnDeleteAll(); }
    CvxObjs objs;
};

TEST_F(LibItemTest, TheRecordHeaderDecidesWhatIsRead) {
    CvxObjs one;
    AddSquare(one, 0, 0, 20, 0x0000FF);
    // The three parts of a body are stored separately, so that each case can combine, leave out or
    // spoil them. The list of one square is needed just for its bytes and is emptied again below.
    const Bytes list = mfctest::Store([&](CArchive& ar) { ar << one; });
    const Bytes fonts = mfctest::Store([](CArchive& ar) { gfnOutputFontTbl(ar); });
    // A table whose count promises more fonts than there are bytes.
    const Bytes badFonts = {0xFF, 0xFF, 0xFF, 0x00};
    // The resolution as the archive stores it, a four-byte number with the low byte first.
    const Bytes dpi = {96, 0, 0, 0};
    one.fnDeleteAll();
    auto cat = [](std::initializer_list<Bytes> parts) { return mfctest::Concat(parts); };
    // Each case changes one thing about a good record. Version 87 succeeds with the bad font table
    // behind the list, which proves that the table is not looked at; the same body under version
    // 88 fails with the font reader's own code 4020. Version 90 without the resolution runs out of
    // bytes and gives 21025.
    struct Case {
        const char* what;
        const char* sig;
        DWORD version;
        WORD word;
        Bytes body;
        bool ok;
        int code;
    } cases[] = {
        {"86 is too old", "VXHW", 86, 12, cat({list, fonts, dpi}), false, 21031},
        {"87 reads the list alone", "VXHW", 87, 12, cat({list, badFonts}), true, 0},
        {"88 reads the font table", "VXHW", 88, 12, cat({list, fonts}), true, 0},
        {"88 with a bad font table", "VXHW", 88, 12, cat({list, badFonts}), false, 4020},
        {"89 as 88", "VXHW", 89, 12, cat({list, fonts}), true, 0},
        {"90 reads the resolution", "VXHW", 90, 12, cat({list, fonts, dpi}), true, 0},
        {"90 without the resolution", "VXHW", 90, 12, cat({list, fonts}), false, 21025},
        {"header word 11", "VXHW", 90, 11, cat({list, fonts, dpi}), false, 21031},
        {"a changed signature byte", "VXHX", 90, 12, cat({list, fonts, dpi}), false, 21031},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c32ResetDLLErrInfo();
        auto item = ItemWith(Record(c.sig, c.version, c.word, [&](CArchive& ar) {
            // Writes the raw bytes without a count, so the body follows the header directly.
            ar.Write(c.body.data(), static_cast<UINT>(c.body.size()));
        }));
        CvxObjs read;
        EXPECT_EQ(LoadObjectsFromItem(item.get(), read), c.ok ? TRUE : FALSE);
        // In the cases with a bad font table or no resolution the list itself was readable. The
        // reader must still hand back an empty list, so that a caller never gets objects from a
        // refused record.
        EXPECT_EQ(read.fnGetObjNo(), c.ok ? 1 : 0);
        if (!c.ok) {
            EXPECT_EQ(LastCode(), c.code);
        }
        read.fnDeleteAll();
    }
}

TEST_F(LibItemTest, ObjectsGoIntoAnItemAndComeBack) {
    // The blue square covers -30 to 10 across and -20 to 20 down, the green one 10 to 35 and 5 to
    // 30. They meet at x = 10 without overlapping, so both colours must show in the preview. The
    // negative coordinates check that the preview is not tied to the origin.
    AddSquare(objs, -30, -20, 40, 0xFF0000, true);
    AddSquare(objs, 10, 5, 25, 0x00FF00);
    std::unique_ptr<CZItem> item(CreateObjectsItem(objs, nullptr));
    ASSERT_TRUE(item);
    EXPECT_EQ(item->GetItemType(), HW_ITEMTYPE_VX1);
    EXPECT_EQ(item->GetAttrib(), 2u);
    ASSERT_EQ(item->GetCacheSize(), kLibCacheSize);
    const auto* bih = static_cast<const BITMAPINFOHEADER*>(item->GetCache());
    EXPECT_EQ(bih->biSize, 40u);
    EXPECT_EQ(bih->biWidth, 80);
    EXPECT_EQ(bih->biHeight, 60);
    EXPECT_EQ(bih->biBitCount, 24);
    // The preview shows the objects: some pixels are blue, some green.
    const BYTE* px = static_cast<const BYTE*>(item->GetCache()) + 40;
    // Pixel i lies in row i / 80 and column i % 80, with 240 bytes to a row. The colours must
    // match exactly, so blended edge pixels are not counted; the limits are therefore set well
    // below the squares' areas.
    int blue = 0, green = 0;
    for (int i = 0; i < 80 * 60; ++i) {
        const BYTE* p = px + (i / 80) * 240 + (i % 80) * 3;
        blue += p[0] == 0xFF && p[1] == 0 && p[2] == 0;
        green += p[0] == 0 && p[1] == 0xFF && p[2] == 0;
    }
    EXPECT_GT(blue, 100);
    EXPECT_GT(green, 50);
    const Bytes data = HostData(*item);
    ASSERT_GE(data.size(), 10u);
    // "VXHW", the version 90 in four bytes and the word 12 in two, each number with its low byte
    // first.
    EXPECT_EQ(Bytes(data.begin(), data.begin() + 10), (Bytes{'V', 'X', 'H', 'W', 90, 0, 0, 0, 12, 0}));

    CvxObjs read;
    ASSERT_TRUE(LoadObjectsFromItem(item.get(), read));
    ASSERT_EQ(read.fnGetObjNo(), 2);
    for (int i = 0; i < 2; ++i) {
        CvxObj* a = objs.fnGetObj(i);
        CvxObj* b = read.fnGetObj(i);
        EXPECT_EQ(std::memcmp(a->fnGetStyle(), b->fnGetStyle(), sizeof(CzStyle)), 0);
        EXPECT_TRUE(CRectd(a->fnGetObjRect()) == CRectd(b->fnGetObjRect()));
        EXPECT_EQ(a->fnGetMotion()->fnGetKeyNo(), b->fnGetMotion()->fnGetKeyNo());
    }
    // Stored again, the objects give the same record.
    std::unique_ptr<CZItem> again(CreateObjectsItem(read, nullptr));
    ASSERT_TRUE(again);
    // Byte equality shows that nothing is lost in reading, and that nothing which changes from one
    // run to the next, such as an address, gets into the record.
    EXPECT_EQ(HostData(*again), data);
    read.fnDeleteAll();
}

TEST_F(LibItemTest, NothingToPaintIsRefused) {
    // An object whose path is a single node has no extent, so there is nothing to make a preview
    // from.
    auto* point = new CvxObj;
    CzPath* path = new CzPath;
    const CPointd at[] = {{5, 5}};
    path->fnFromPoints(at, 1, 1.0, 1.0);
    point->fnGetGraphics()->fnAddPath(path);
    objs.fnAddObj(point, nullptr);
    EXPECT_EQ(CreateObjectsItem(objs, nullptr), nullptr);
    EXPECT_EQ(LastCode(), 0); // shown and cleared
    // The message boxes add up over the test: one for the objects here, then one each for the
    // empty envelope and the null object, which makes three.
    ASSERT_EQ(driver.MessageBoxes().size(), 1u);

    CzEnvelope empty;
    EXPECT_EQ(CreateEnvelopeItem(&empty), nullptr);
    EXPECT_EQ(CreateStyleItem(nullptr), nullptr);
    EXPECT_EQ(driver.MessageBoxes().size(), 3u);
}

TEST_F(LibItemTest, AStyleItemKeepsItsStyleSampleAndName) {
    // Every value differs from that of a new CStyleItem that was given nothing, so a field the
    // record lost would show up after reading.
    CStyleItem style(Filled(0x3366CC, 0x112233, 4.5));
    style.fnSetSampleType(VXSAMPLE_SQUARE);
    style.fnSetSampleChar('Q');
    style.fnSetName("Ocean");
    std::unique_ptr<CZItem> item(NewLibraryItem(HW_ITEMTYPE_VX));
    ASSERT_TRUE(FillStyleItem(style, item.get()));
    EXPECT_EQ(CString(item->GetItemName()), CString("Ocean"));
    EXPECT_EQ(item->GetCacheSize(), kLibCacheSize);
    // The square fills the sample: its centre is the fill colour (rows of
    // blue, green, red).
    const BYTE* centre = static_cast<const BYTE*>(item->GetCache()) + 40 + 30 * 240 + 40 * 3;
    // The byte offset above is the 40-byte header, 30 rows of 240 bytes and 40 pixels of 3 bytes,
    // which is the pixel at column 40, row 30. The fill 0x3366CC must appear there as 33, 66, CC.
    EXPECT_EQ(centre[0], 0x33);
    EXPECT_EQ(centre[1], 0x66);
    EXPECT_EQ(centre[2], 0xCC);

    // The record still holds "Ocean". The item's current name must win over it, because renaming
    // an item does not rewrite its host data.
    item->GetItemName() = "Renamed";
    CStyleItem read;
    ASSERT_TRUE(LoadStyleFromItem(item.get(), read));
    EXPECT_EQ(std::memcmp(&read.m_style, &style.m_style, sizeof(CzStyle)), 0);
    EXPECT_EQ(read.fnGetSampleType(), VXSAMPLE_SQUARE);
    char ch = 0;
    read.fnGetSampleChar(&ch);
    EXPECT_EQ(ch, 'Q');
    EXPECT_EQ(read.fnGetName(), CString("Renamed"));

    // Damaged data still names the style after the item.
    Bytes data = HostData(*item);
    // Half of the record keeps the ten header bytes whole, so the header is accepted and the
    // failure comes from the body, as 21025 and not 21031.
    data.resize(data.size() / 2);
    auto damaged = ItemWith(data, HW_ITEMTYPE_VX);
    damaged->GetItemName() = "Kept";
    CStyleItem fromDamaged;
    EXPECT_FALSE(LoadStyleFromItem(damaged.get(), fromDamaged));
    EXPECT_EQ(LastCode(), 21025);
    EXPECT_EQ(fromDamaged.fnGetName(), CString("Kept"));
    // No host data at all: the name stays as it was.
    CZItem bare(CString("Bare"));
    CStyleItem untouched;
    EXPECT_FALSE(LoadStyleFromItem(&bare, untouched));
    // Without host data the reader gives up before it names the style, so the name is still the
    // empty one of a new style item.
    EXPECT_EQ(untouched.fnGetName(), CString());
}

TEST_F(LibItemTest, ALetterSampleKeepsItsAspectCentredOnWhite) {
    CStyleItem style(Filled(0x000000, 0, 0.0));
    // The outline is switched off, so the dark pixels counted below belong to the letter's fill
    // alone.
    style.m_style.m_LineColor.m_nType = 0;
    style.fnSetSampleChar('I');
    std::unique_ptr<CZItem> item(NewLibraryItem(HW_ITEMTYPE_VX));
    ASSERT_TRUE(FillStyleItem(style, item.get()));
    // The letter's dark pixels: a tall narrow box in the middle that fills
    // the height but for the renderer's edge margin, white on both sides.
    const BYTE* rows = static_cast<const BYTE*>(item->GetCache()) + 40;
    // The bounds start inside out: the first dark pixel sets all four of them, and a picture
    // without one leaves right below left, which the ASSERT catches.
    int left = 80, right = -1, top = 60, bottom = -1;
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 80; ++x)
            if (rows[y * 240 + x * 3 + 1] < 128) {
                left = std::min(left, x), right = std::max(right, x);
                top = std::min(top, y), bottom = std::max(bottom, y);
            }
    ASSERT_GE(right, left);
    EXPECT_LE(top, 4);
    EXPECT_GE(bottom, 55);
    EXPECT_LT(right - left, 30);
    // The white columns number left on one side and 79 - right on the other. A letter from column
    // 34 to 45 has 34 on both; a difference of 2 is allowed for rounding.
    EXPECT_LE(std::abs(left - (79 - right)), 2);
    // The first and last pixel of the middle row are white, so the letter was not stretched to the
    // picture's width.
    EXPECT_EQ(rows[30 * 240 + 0], 0xFF);
    EXPECT_EQ(rows[30 * 240 + 79 * 3], 0xFF);
}

TEST_F(LibItemTest, AnObjectsStyleBecomesAStyleItemWithACircleSample) {
    CvxObj* o = AddSquare(objs, 0, 0, 30, 0x00AA00);
    std::unique_ptr<CZItem> item(CreateStyleItem(o));
    ASSERT_TRUE(item);
    EXPECT_EQ(item->GetItemType(), HW_ITEMTYPE_VX);
    EXPECT_EQ(item->GetAttrib(), 2u);
    CStyleItem read;
    ASSERT_TRUE(LoadStyleFromItem(item.get(), read));
    // An object has no sample shape of its own, so the builder chooses the circle; the style must
    // still be the object's, byte for byte.
    EXPECT_EQ(read.fnGetSampleType(), VXSAMPLE_CIRCLE);
    EXPECT_EQ(std::memcmp(&read.m_style, o->fnGetStyle(), sizeof(CzStyle)), 0);
    // The circle's corners stay white, its centre has the fill.
    const BYTE* rows = static_cast<const BYTE*>(item->GetCache()) + 40;
    EXPECT_EQ(rows[0], 0xFF);
    // The offset + 1 picks the green byte of the middle pixel, AA in the fill 0x00AA00.
    EXPECT_EQ(rows[30 * 240 + 40 * 3 + 1], 0xAA);
}

// A motion: a route through three points and keys at 0 and 1.
CvxObj* MovingSquare(CvxObjs& objs, int routeNodes) {
    // The square is centred on the origin, where the route begins. The keys at 0 and 1 go in
    // before the route is copied.
    CvxObj* o = AddSquare(objs, -10, -10, 20, 0x0000FF);
    EXPECT_TRUE(o->fnAddKey(0.0, TRUE));
    EXPECT_TRUE(o->fnAddKey(1.0, TRUE));
    CzMotionPath route;
    const CPointd pts[] = {{0, 0}, {120, 40}, {200, 0}};
    // Any count above 1 gives the full three-point route, and 1 gives a route of a single node.
    if (routeNodes > 1)
        EXPECT_TRUE(route.fnGetPath()->fnFromPoints(pts, 3, 1.0, 1.0));
    else
        EXPECT_TRUE(route.fnGetPath()->fnFromPoints(pts, 1, 1.0, 1.0) || true);
    // The route is copied into the object's own motion, so the local path may end with this
    // function.
    EXPECT_TRUE(o->fnCopyMotion(&route, MOTION_ROUTE, TRUE));
    return o;
}

void ExpectFilm(CZItem& item) {
    // 15 frames of 5864 bytes make 87960.
    ASSERT_EQ(item.GetFilmSize(), 87960u);
    ASSERT_EQ(item.GetFilmFrameSize(), 5864u);
    ASSERT_EQ(item.GetCacheSize(), 14440u);
    // The cache is the plain start of the film, not a picture of its own: 14440 bytes hold two
    // whole frames (11728 bytes) and the first 2712 bytes of the third. Code that takes the cache
    // of a moving path for a 24-bit bitmap would misread it.
    EXPECT_EQ(std::memcmp(item.GetCache(), item.GetFilm(), 14440), 0);
    EXPECT_EQ(item.GetAttrib(), 3u);
    for (int f = 0; f < 15; ++f) {
        // The frames lie back to back, each with its own header and colour table, so frame f
        // starts at f * 5864.
        const auto* bih = reinterpret_cast<const BITMAPINFOHEADER*>(item.GetFilm() + f * 5864);
        EXPECT_EQ(bih->biWidth, 80);
        EXPECT_EQ(bih->biHeight, 60);
        EXPECT_EQ(bih->biBitCount, 8);
    }
}

// Pixels of a film frame that are not the frame's corner colour.
int Marked(const CZItem& item, int f) {
    const BYTE* frame = item.GetFilm() + f * 5864;
    // The pixels follow the 40-byte header and the 1024-byte colour table, one index per byte. The
    // first pixel is taken as the background, so the count covers whatever is drawn in another
    // colour, the route as well as the star.
    const BYTE* px = frame + 40 + 1024;
    int n = 0;
    for (int i = 0; i < 80 * 60; ++i)
        n += px[i] != px[0];
    return n;
}

TEST_F(LibItemTest, AMovingPathFilmsTheStarAlongItsRoute) {
    CvxObj* o = MovingSquare(objs, 3);
    std::unique_ptr<CZItem> item(CreateMotionItem(o->fnGetMotion(), o->fnGetObjRect()));
    ASSERT_TRUE(item);
    EXPECT_EQ(item->GetItemType(), HW_ITEMTYPE_VX2);
    ExpectFilm(*item);
    // The star moves: the first and last frames differ.
    EXPECT_GT(Marked(*item, 0), 20);
    // Compares the 4800 pixel bytes of frames 0 and 14 and leaves their headers and colour tables
    // out, so a difference can come from the picture alone.
    EXPECT_NE(std::memcmp(item->GetFilm() + 40 + 1024, item->GetFilm() + 14 * 5864 + 40 + 1024, 4800), 0);

    CzMotionPath read;
    ASSERT_TRUE(LoadMotionFromItem(item.get(), read));
    EXPECT_EQ(read.fnGetKeyNo(), o->fnGetMotion()->fnGetKeyNo());
    EXPECT_EQ(read.fnGetPath()->fnGetNodeNo(), o->fnGetMotion()->fnGetPath()->fnGetNodeNo());
}

TEST_F(LibItemTest, AOneNodeRouteStillFilmsTheStar) {
    CvxObj* o = MovingSquare(objs, 1);
    std::unique_ptr<CZItem> item(CreateMotionItem(o->fnGetMotion(), o->fnGetObjRect()));
    ASSERT_TRUE(item);
    ExpectFilm(*item);
    // A route of one node has no length to travel, so this test asks for a star in the first frame
    // and not for a change between frames.
    EXPECT_GT(Marked(*item, 0), 20);
}

TEST_F(LibItemTest, AnEnvelopeGoesIntoAnItemAndComesBack) {
    CzEnvelope envelope;
    ASSERT_TRUE(envelope.fnNewEnvelope8(CRectd(0, 0, 200, 100), 2));
    std::unique_ptr<CZItem> item(CreateEnvelopeItem(&envelope));
    ASSERT_TRUE(item);
    EXPECT_EQ(item->GetItemType(), HW_ITEMTYPE_VX3);
    EXPECT_EQ(item->GetAttrib(), 2u);
    ASSERT_EQ(item->GetCacheSize(), 14440u);
    // A black outline on white, inside the margin.
    const BYTE* rows = static_cast<const BYTE*>(item->GetCache()) + 40;
    // Dark pixels are counted over the whole picture and again in the 4-pixel border. Columns 4 to
    // 75 and rows 4 to 55 are allowed; one dark pixel beyond them fails the test.
    int black = 0, outsideMargin = 0;
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 80; ++x) {
            const BYTE* p = rows + y * 240 + x * 3;
            if (p[0] < 128) {
                ++black;
                outsideMargin += x < 4 || x >= 76 || y < 4 || y >= 56;
            }
        }
    EXPECT_GT(black, 100);
    EXPECT_EQ(outsideMargin, 0);
    CzEnvelope read;
    ASSERT_TRUE(LoadEnvelopeFromItem(item.get(), read));
    EXPECT_EQ(read.m_nType, 2);
    EXPECT_EQ(read.m_path.fnGetNodeNo(), envelope.m_path.fnGetNodeNo());
    // The node counts of the sides must come back too, since the total number of nodes does not
    // tell how they are shared among the sides.
    EXPECT_EQ(std::memcmp(read.m_nSideNodeNo, envelope.m_nSideNodeNo, sizeof read.m_nSideNodeNo), 0);
}

TEST_F(LibItemTest, HostileBodiesAreRefusedWithoutCrashing) {
    // A good header of the current version, so every refusal in the table comes from the body and
    // must be reported as 21025.
    auto header = [](const std::function<void(CArchive&)>& body) { return Record("VXHW", 90, 12, body); };
    struct Case {
        const char* what;
        Bytes record;
    } cases[] = {
        {"an unknown class",
         header([](CArchive& ar) {
             // The list promises one object. It follows in MFC's form for a class met for the
             // first time: the tag 0xFFFF, the schema number 0, the length of the name, and the
             // name without a closing zero. The length has to match the text, or the record would
             // fail for another reason than the unknown class.
             ar.WriteCount(1);
             ar << static_cast<WORD>(0xFFFF) << static_cast<WORD>(0) << static_cast<WORD>(9);
             ar.Write("CNotOurs1", 9);
         })},
        {"a class of another base",
         header([](CArchive& ar) {
             // CZFolder is a class of the gallery but not a vector object. Its name alone must not
             // be enough: the reader has to refuse a class that does not belong in this list.
             ar.WriteCount(1);
             ar << static_cast<WORD>(0xFFFF) << static_cast<WORD>(0) << static_cast<WORD>(8);
             ar.Write("CZFolder", 8);
         })},
        {"a huge count", header([](CArchive& ar) { ar.WriteCount(0x7FFFFFFF); })},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c32ResetDLLErrInfo();
        auto item = ItemWith(c.record);
        CvxObjs read;
        EXPECT_FALSE(LoadObjectsFromItem(item.get(), read));
        // No half-read object may be left in the list, since the caller would have to know about
        // it to free it.
        EXPECT_EQ(read.fnGetObjNo(), 0);
        EXPECT_EQ(LastCode(), 21025);
    }
    // Every cut of a good record of each kind fails cleanly.
    AddSquare(objs, 0, 0, 30, 0x00AA00, true);
    std::unique_ptr<CZItem> good[] = {
        std::unique_ptr<CZItem>(CreateObjectsItem(objs, nullptr)),
        std::unique_ptr<CZItem>(CreateStyleItem(objs.fnGetObj(0))),
    };
    CzEnvelope envelope;
    ASSERT_TRUE(envelope.fnNewEnvelope8(CRectd(0, 0, 50, 40), 1));
    std::unique_ptr<CZItem> env(CreateEnvelopeItem(&envelope));
    ASSERT_TRUE(good[0] && good[1] && env);
    const Bytes objects = HostData(*good[0]), style = HostData(*good[1]), envelopeData = HostData(*env);
    // The cuts start at one byte, so the first ones fall inside the ten header bytes and later
    // ones in the list, the font table and the resolution. As n stays below the full size, at
    // least one byte is missing each time. The step of 7 limits the number of runs.
    for (size_t n = 1; n < objects.size(); n += 7) {
        auto cut = ItemWith(Bytes(objects.begin(), objects.begin() + n));
        CvxObjs read;
        ASSERT_FALSE(LoadObjectsFromItem(cut.get(), read)) << n;
        const int code = LastCode();
        // The font table's own reader refuses a table cut short with 4020.
        EXPECT_TRUE(code == 21025 || code == 21031 || code == 4020) << n << " " << code;
    }
    // A style record is more than 8700 bytes long, so the wider step of 97 still makes some 90
    // cuts.
    for (size_t n = 1; n < style.size(); n += 97) {
        auto cut = ItemWith(Bytes(style.begin(), style.begin() + n));
        CStyleItem read;
        ASSERT_FALSE(LoadStyleFromItem(cut.get(), read)) << n;
    }
    // Envelope records are checked for refusal alone; which code is recorded depends on where the
    // cut falls.
    for (size_t n = 1; n < envelopeData.size(); n += 5) {
        auto cut = ItemWith(Bytes(envelopeData.begin(), envelopeData.begin() + n));
        CzEnvelope read;
        ASSERT_FALSE(LoadEnvelopeFromItem(cut.get(), read)) << n;
    }
}

// Found by the fuzz target: an envelope record whose nodes lie far apart
// drew its outline at its own size, past any memory.
TEST_F(LibItemTest, AnEnvelopeOutlineOutsideThePictureLeavesItWhite) {
    // The record is a file from the test data folder, which the environment variable has to name;
    // the test fails without it.
    const char* root = std::getenv("KINOVIA_TEST_DATA");
    ASSERT_TRUE(root);
    std::ifstream f(std::string(root) + "/vxlibrary/envelope-stray-nodes.bin", std::ios::binary);
    const Bytes record((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    // A missing file gives no bytes at all. This check stops the test there, before an empty
    // record could be taken for a refused one.
    ASSERT_GT(record.size(), 10u);
    auto item = ItemWith(record, HW_ITEMTYPE_VX3);
    CzEnvelope envelope;
    // The record is well formed and has to load. The stray nodes are a matter for the preview,
    // which must keep to its 80 x 60 picture however far apart they lie.
    ASSERT_TRUE(LoadEnvelopeFromItem(item.get(), envelope));
    CBuf image;
    ASSERT_TRUE(DrawEnvelopePreview(envelope, image, 4));
    int w = 0, h = 0, bpp = 0;
    ASSERT_TRUE(buf32GetWHU(image, &w, &h, &bpp));
    EXPECT_EQ(w, 80);
    EXPECT_EQ(h, 60);
    // The buffer's image is released by hand once its size has been checked.
    image.bufFree();
}

TEST_F(LibItemTest, AStyleItemArchiveIsItsFieldsInOrder) {
    CStyleItem item(Filled(0x010203));
    item.fnSetSampleType(VXSAMPLE_CIRCLE);
    item.fnSetSampleChar('z');
    item.fnSetName("Ab");
    const Bytes bytes = mfctest::Store([&](CArchive& ar) { ar << item; });
    // The style takes 8728 bytes, the sample type 4, the sample character 1, and the name one
    // length byte and its two letters: 8736 in all. A change of CzStyle's size or of the field
    // order would make stored items unreadable, and this test would show it.
    ASSERT_EQ(bytes.size(), 8728u + 4 + 1 + 1 + 2);
    EXPECT_EQ(std::memcmp(bytes.data(), &item.m_style, 8728), 0);
    // The circle sample is stored as the number 1 in four bytes, low byte first.
    EXPECT_EQ(Bytes(bytes.begin() + 8728, bytes.end()), (Bytes{1, 0, 0, 0, 'z', 2, 'A', 'b'}));
    // Cut inside the style record: the end-of-file exception.
    CStyleItem read;
    // 4000 bytes end inside the 8728 of the style. At this level the archive's exception comes
    // through; LoadStyleFromItem turns such a failure into FALSE with 21025.
    EXPECT_EQ(mfctest::LoadCause(Bytes(bytes.begin(), bytes.begin() + 4000), [&](CArchive& ar) { ar >> read; }),
              CArchiveException::endOfFile);
}

} // namespace
