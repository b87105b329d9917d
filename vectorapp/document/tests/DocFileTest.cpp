// The document file: our stores against the test writer's bytes, read-back
// that stores the same bytes again, every version, damaged and cut files,
// texts resized for the screen and the preview.

#include <cstring>
#include <fstream>
#include <iterator>
#include <random>

#include <gtest/gtest.h>
#include <zlib.h>

#include "platform/mfc/CArchive.h"
#include "platform/mfc/CException.h"
#include "platform/mfc/tests/ArchiveBytes.h"
#include "platform/suite/z32comm/ErrInfo.h"
#include "tests/TestSupport.h"
#include "vector/objects/CObjText.h"
#include "vector/objects/CzvxFile.h"
#include "vector/objects/text/CFontPool.h"
#include "vector/objects/text/tests/TextTestSupport.h"
#include "vector/objects/tests/DocumentContent.h"
#include "vectorapp/document/VxDoc.h"
#include "vectorapp/document/VxFrameSizes.h"
#include "vectorapp/document/VxThumbnail.h"
#include "vectorapp/document/tests/VxTestApp.h"

using namespace zvxtest;

// Three fields of 4 bytes each; padding or another member would shift what follows in the file.
static_assert(sizeof(CzvxVersion) == 12, "signature, version, record mark");
static_assert(CzvxFile::kBlockSize == 64000, "body pieces of 64000 bytes");

namespace {

const char* const kFace = "DejaVu Sans";

// The archive helpers and the document writer each have their own byte type; this converts from
// the first to the second.
Bytes Copy(const mfctest::Bytes& b) {
    return Bytes(b.begin(), b.end());
}

// Gives -1 for equal arrays, else the index of the first differing byte. When one is the beginning
// of the other, that is the shorter one's length: 10 bytes against the same 10 and 2 more give 10.
long FirstDifference(const Bytes& a, const Bytes& b) {
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i)
        if (a[i] != b[i])
            return static_cast<long>(i);
    return a.size() == b.size() ? -1 : static_cast<long>(n);
}

// A document that owns nothing outside itself (tests make them on the stack).
struct Doc : CVxDoc {
    // With auto-delete on, the framework would delete the document when its last view closes,
    // which must not happen to an object on the stack.
    Doc() { m_bAutoDelete = FALSE; }
};

Bytes Store(CVxDoc& doc) {
    return Copy(mfctest::Store([&](CArchive& ar) { doc.Serialize(ar); }));
}

// How a load ended.
enum class Ending { Loaded, Cancelled, Archive, Memory, User, File };
struct Outcome {
    Ending ending;
    // Stays -1 unless an archive exception ended the load.
    int cause = -1;
};

// Turns whatever ends the load into a value, so that a test can compare endings. The cancel flag
// is cleared first, because it decides afterwards between a cancelled load and a plain one, both
// for a user exception and for a normal return. Caught MFC exceptions are released with Delete.
Outcome Load(CVxDoc& doc, const Bytes& bytes) {
    doc.m_bLoadCancelled = 0;
    try {
        mfctest::Load(mfctest::Bytes(bytes.begin(), bytes.end()), [&](CArchive& ar) { doc.Serialize(ar); });
    } catch (CArchiveException* e) {
        const int cause = e->m_cause;
        e->Delete();
        return {Ending::Archive, cause};
    } catch (CMemoryException* e) {
        e->Delete();
        return {Ending::Memory};
    } catch (CUserException* e) {
        e->Delete();
        return {doc.m_bLoadCancelled ? Ending::Cancelled : Ending::User};
    } catch (CFileException* e) {
        e->Delete();
        return {Ending::File};
    }
    return {doc.m_bLoadCancelled ? Ending::Cancelled : Ending::Loaded};
}

// A new document's guides, grid and background.
TailSpec NewTail() {
    TailSpec t;
    return t;
}

// Forty objects: squares, triangles and blobs, each moving along its own
// route with keys that change size, angle, fade and style.
std::vector<ObjSpec> FortyAnimated() {
    std::vector<ObjSpec> v;
    for (int i = 0; i < 40; ++i) {
        // Eight columns 80 apart and five rows 90 apart: object 9 stands at x = -220, y = -130.
        const double x = -300 + (i % 8) * 80, y = -220 + (i / 8) * 90;
        // The product is formed first and then masked to 24 bits, so the colours differ from
        // object to object without setting the top byte.
        const StyleBytes a = FilledBordered(static_cast<COLORREF>(0x102030 * (i + 1) & 0xFFFFFF), 0x101010, 1 + i % 4);
        const StyleBytes b = Filled(static_cast<COLORREF>(0x0A1B2C * (i + 3) & 0xFFFFFF));
        PathSpec shape = i % 3 == 0 ? Square(x, y, 30) : i % 3 == 1 ? Triangle(x, y, 40) : Blob(x, y, 20);
        v.push_back(Obj({shape}, a, 0, Route(x, y, x + 60, y + 30),
                        {KeySpec{0, 0, 1, 1, 0, 0, a}, KeySpec{0.5, 0.4, 1.5, 1.2, 0.3 * i, 20, b},
                         KeySpec{1, 1, 0.7, 0.9, -0.2, 60, a}}));
    }
    return v;
}

// Bytes 1 to 255 at random: no zlib level makes 64000 of them smaller.
std::string Incompressible(size_t n, unsigned seed) {
    std::mt19937 rng(seed);
    std::string s(n, 'x');
    for (char& c : s)
        c = static_cast<char>(1 + rng() % 255);
    return s;
}

// A text of "ab\r\ncd" in DejaVu Sans 12 points as the writer takes it:
// its outlines, the stored text record of the text tests' fixture.
ObjSpec TextObj() {
    // This object only supplies the outlines. The text record itself comes from the fixture file,
    // so the position 3, 4 here has to agree with baseX and baseY below.
    CObjText o(CPointd(3, 4), TXT_ALIGN_LEFT, 100, 0);
    EXPECT_EQ(o.fnInsertString("ab\r\ncd", texttest::Font(kFace, 12.0), 0, nullptr), 1);
    EXPECT_TRUE(o.fnRelinkWholePath());
    ObjSpec s = Obj(Describe(*o.fnGetGraphics()), Filled(0x202020), 0, Route(0, 0, 40, 10),
                    {KeySpec{0, 0, 1, 1, 0, 0, Filled(0x202020)}, KeySpec{1, 1, 2, 2, 0.5, 0, Filled(0x0000FF)}});
    TextSpec t;
    t.record = Copy(texttest::ReadHexFixture("text-ab-cd.hex"));
    t.baseX = 3;
    t.baseY = 4;
    s.text = t;
    return s;
}

// A document built in code from the writer's description.
void Build(CVxDoc& doc, const DocSpec& spec) {
    doc.m_nFrameWidth = spec.width;
    doc.m_nFrameHeight = spec.height;
    doc.m_dPasteboard = spec.pasteboard;
    doc.m_nFrameCount = spec.frames;
    doc.m_dFrameRate = spec.rate;
    doc.m_strSubject = spec.first.c_str();
    doc.m_strDescription = spec.second.c_str();
    for (const ObjSpec& o : spec.objects)
        ASSERT_TRUE(doc.m_objs.fnAddObj(MakeObj(o).release(), nullptr));
    const TailSpec& t = *spec.tail;
    doc.m_guides.m_crColor = t.guideColour;
    for (const GuideSpec& g : t.horz)
        ASSERT_TRUE(doc.m_guides.fnAddGuide(1, 0, 0, g.pos));
    for (const GuideSpec& g : t.vert)
        ASSERT_TRUE(doc.m_guides.fnAddGuide(0, 1, g.pos, 0));
    doc.m_guides.m_dSnap = t.guideSnap;
    doc.m_grid.m_crColor = t.gridColour;
    doc.m_grid.m_dSpacingX = t.spacingX;
    doc.m_grid.m_dSpacingY = t.spacingY;
    doc.m_grid.m_dSnap = t.gridSnap;
    doc.m_background.m_nKind = t.bgKind;
    doc.m_background.m_crColor = t.bgColour;
    doc.m_background.m_strVideoPath = t.bgVideo.c_str();
    doc.m_background.m_nStartFrame = t.bgStart;
    doc.m_background.m_strImagePath = t.bgImage.c_str();
    doc.m_background.m_bFit = t.bgFit;
    doc.m_background.m_bCenter = t.bgCentre;
}

// The writer's version-89 file of a description, blocks cut at 64000 and
// deflated the way the suite's compression library does it.
DocSpec As89(DocSpec spec, int logPixels) {
    spec.version = 89;
    spec.deflateLevel = Z_DEFAULT_COMPRESSION;
    spec.trailer = logPixels;
    // The version and the trailer are set before the body is measured, and old cuts are dropped
    // afterwards.
    const size_t body = WriteBody(spec).bytes.size();
    spec.cuts.clear();
    spec.deflate.clear();
    // A cut is placed only before remaining bytes. A body of 128000 gets one cut at 64000 and so
    // two pieces; 128001 gets a second cut at 128000 and a third piece of one byte.
    for (size_t at = CzvxFile::kBlockSize; at < body; at += CzvxFile::kBlockSize)
        spec.cuts.push_back(at);
    return spec;
}

// Which of the blocks of a body fit when deflated (as zzCompress has it).
void DeflateWhereItFits(DocSpec& spec) {
    // Needs the final body: anything changed in the description afterwards could shift the pieces
    // and make the flags wrong.
    const Bytes body = WriteBody(spec).bytes;
    spec.deflate.clear();
    for (size_t from = 0; from < body.size(); from += CzvxFile::kBlockSize) {
        const size_t n = std::min<size_t>(CzvxFile::kBlockSize, body.size() - from);
        // The bound leaves room for data that grows when deflated, so compress2 cannot fail for
        // lack of space.
        uLongf out = compressBound(n);
        Bytes packed(out);
        ASSERT_EQ(compress2(packed.data(), &out, body.data() + from, n, Z_DEFAULT_COMPRESSION), Z_OK);
        // The limit is the block size and not the length of the piece. A last piece of one byte
        // grows when deflated and is still stored deflated, while a full piece of random bytes
        // passes 64000 and is stored raw.
        spec.deflate.push_back(out <= CzvxFile::kBlockSize);
    }
}

class DocFileTest : public VxLibraryTest {
protected:
    void SetUp() override {
        VxLibraryTest::SetUp();
        // Previews are off by default, so stored files can be compared without a picture in them,
        // and an error left by an earlier test is not reported for this one.
        g_vxMakePreview = 0;
        c32ResetDLLErrInfo();
    }
};

} // namespace

TEST_F(DocFileTest, OurVersion89IsTheWritersFileAndReadsBackToTheSameBytes) {
    // The store writes the screen's resolution into the file, so the expected file has to carry
    // the same one.
    const int dpi = VxScreenLogPixelsY();
    auto base = [] {
        DocSpec d;
        d.tail = NewTail();
        return d;
    };
    std::vector<std::pair<std::string, DocSpec>> cases;
    cases.push_back({"an empty document", base()});
    {
        DocSpec d = base();
        d.width = 720, d.height = 576, d.frames = 1, d.rate = 29.97, d.first = "subject", d.second = "a description";
        d.objects = {Obj({Square(-10, -10, 50)}, FilledBordered(0x2040C0, 0x000000, 2.0))};
        cases.push_back({"one still shape", d});
    }
    {
        DocSpec d = base();
        d.width = 720, d.height = 576, d.frames = 250;
        d.objects = FortyAnimated();
        d.tail->horz = {{-100.5, 1}};
        d.tail->vert = {{42.25, 1}};
        d.tail->guideColour = 0x00FF00;
        d.tail->gridColour = 0x808080;
        d.tail->spacingX = 16, d.tail->spacingY = 12, d.tail->gridSnap = 3;
        d.tail->bgKind = 2;
        d.tail->bgImage = "/pictures/under.png";
        d.tail->bgFit = 0;
        cases.push_back({"forty animated objects, guides, a grid and an image background", d});
        // Continues with the description of the previous case, so the two files differ in the text
        // object and its font entry.
        d.objects.push_back(TextObj());
        d.tail->fonts = {{1, kFace}};
        cases.push_back({"the same and a text", d});
    }
    for (size_t length : {size_t{128000}, size_t{128001}}) {
        DocSpec d = base();
        d.objects = {Obj({Square(0, 0, 10)}, Filled(0x00FF00))};
        d.tail->bgKind = 1;
        // The video path takes what the body lacks; its length takes 7 bytes.
        const size_t rest = WriteBody(d).bytes.size() - 1;
        // The empty path in the measured body takes one length byte, which rest leaves out. A
        // CArchive string of 65534 characters or more has its length written as 1 + 2 + 4 bytes,
        // hence the 7.
        d.tail->bgVideo = std::string(length - rest - 7, 'v');
        // Checks the sum above; with a body one byte off, the block counts expected below would
        // test nothing.
        ASSERT_EQ(WriteBody(d).bytes.size(), length);
        cases.push_back({"a body of " + std::to_string(length) + " bytes", d});
    }
    {
        DocSpec d = base();
        d.tail->bgKind = 2;
        // More than one block of random text, so the first piece is still mostly random after the
        // fields that precede the path.
        d.tail->bgImage = Incompressible(70000, 7);
        cases.push_back({"an incompressible first piece", d});
    }

    for (auto& [what, spec] : cases) {
        SCOPED_TRACE(what);
        DocSpec file = As89(spec, dpi);
        // The flags depend on the finished body, so they are worked out after As89 has set version
        // and trailer.
        DeflateWhereItFits(file);
        const Written expected = WriteDoc(file);
        Doc doc;
        // Only the last object is asked for a text, which is enough because the text case adds its
        // text at the end.
        if (spec.objects.empty() || !spec.objects.back().text)
            Build(doc, spec);
        else // a text as the text tests' fixture has it
            ASSERT_EQ(Load(doc, expected.bytes).ending, Ending::Loaded) << LastError();
        const Bytes ours = Store(doc);
        // The whole file is compared, and the message gives both lengths for the case that one
        // file is only longer.
        ASSERT_EQ(FirstDifference(ours, expected.bytes), -1) << ours.size() << " vs " << expected.bytes.size();
        int32_t blocks = 0;
        // The offsets were recorded by the test writer. They hold for our bytes as well, because
        // the assertion above has just shown the two files equal.
        std::memcpy(&blocks, &ours[expected.fields.at("blocks.count").offset], 4);
        if (what == "a body of 128000 bytes") {
            EXPECT_EQ(blocks, 2);
        }
        if (what == "a body of 128001 bytes") {
            EXPECT_EQ(blocks, 3);
            // The last piece is the one byte left over.
            Bytes last(ours.begin() + static_cast<long>(expected.fields.at("block[2].data").offset),
                       ours.begin() + static_cast<long>(expected.fields.at("block[2].data").offset +
                                                        expected.fields.at("block[2].data").size));
            // Room for a single byte: a longer piece would make uncompress report an error instead
            // of Z_OK.
            Bytes one(1);
            uLongf n = 1;
            ASSERT_EQ(uncompress(one.data(), &n, last.data(), last.size()), Z_OK);
            EXPECT_EQ(n, 1u);
        }
        if (what.find("incompressible") != std::string::npos) {
            // The flag byte is followed by the 4-byte size. Flag 0 marks a raw block, which here
            // has the full 64000 bytes.
            const size_t at = expected.fields.at("block[0].flag").offset;
            EXPECT_EQ(ours[at], 0);
            int32_t size = 0;
            std::memcpy(&size, &ours[at + 1], 4);
            EXPECT_EQ(size, 64000);
        }

        Doc back;
        ASSERT_EQ(Load(back, ours).ending, Ending::Loaded) << LastError();
        // Reading and storing again must give the same bytes, which also finds fields that are
        // read but not kept.
        EXPECT_EQ(FirstDifference(Store(back), ours), -1);
        EXPECT_EQ(TempFolderEntries(), std::vector<std::string>{});
    }
}

namespace {

// The three objects of the object library's document tests with guides,
// grid and an image background after them.
DocSpec ThreeObjectsWithRecords(uint32_t version) {
    // The object library's description brings the objects; the fields set here are the ones
    // ExpectRecords compares. The values are unlike one another, so that two swapped fields show
    // up.
    DocSpec d = ThreeObjectDoc(version, true);
    d.font.clear();
    d.first = "the subject";
    d.second = "and the description";
    d.width = 400, d.height = 300, d.frames = 20, d.rate = 12.5, d.pasteboard = 1.75;
    TailSpec t;
    t.horz = {{-50, 1}, {75.5, 1}};
    t.vert = {{10, 1}};
    t.guideColour = 0x123456;
    t.guideSnap = 7;
    t.gridColour = 0x00FFFF;
    t.spacingX = 25, t.spacingY = 10, t.gridSnap = 2;
    // The kind selects the image, yet the colour, video path and start frame are filled in too, to
    // show that the settings not in use also survive the file.
    t.bgKind = 2, t.bgColour = 0x334455, t.bgImage = "/images/reference.bmp", t.bgFit = 0, t.bgCentre = 1;
    t.bgVideo = "/videos/old.avi", t.bgStart = 12;
    d.tail = t;
    // Cuts are asked for in versions 88 and 89 only, where the reader has to join a record from
    // two pieces.
    if (version >= 88)
        CutInsideRecords(d);
    // The screen's own resolution, so that loading has no reason to resize texts.
    d.trailer = VxScreenLogPixelsY();
    return d;
}

void ExpectRecords(CVxDoc& doc, const DocSpec& d) {
    EXPECT_EQ(doc.m_nFrameWidth, d.width);
    EXPECT_EQ(doc.m_nFrameHeight, d.height);
    EXPECT_EQ(doc.m_dPasteboard, d.pasteboard);
    EXPECT_EQ(doc.m_nFrameCount, d.frames);
    EXPECT_EQ(doc.m_dFrameRate, d.rate);
    EXPECT_STREQ(doc.m_strSubject, d.first.c_str());
    EXPECT_STREQ(doc.m_strDescription, d.second.c_str());
    const TailSpec& t = *d.tail;
    EXPECT_EQ(doc.m_guides.m_crColor, t.guideColour);
    // The counts are asserted, not just expected, because the loops below index the document's
    // guides by the description's counts.
    ASSERT_EQ(doc.m_guides.fnGetHorzCount(), static_cast<int>(t.horz.size()));
    ASSERT_EQ(doc.m_guides.fnGetVertCount(), static_cast<int>(t.vert.size()));
    for (size_t i = 0; i < t.horz.size(); ++i)
        EXPECT_EQ(doc.m_guides.fnGetHorz(static_cast<int>(i)).dPos, t.horz[i].pos);
    for (size_t i = 0; i < t.vert.size(); ++i)
        EXPECT_EQ(doc.m_guides.fnGetVert(static_cast<int>(i)).dPos, t.vert[i].pos);
    EXPECT_EQ(doc.m_guides.m_dSnap, t.guideSnap);
    EXPECT_EQ(doc.m_grid.m_crColor, t.gridColour);
    EXPECT_EQ(doc.m_grid.m_dSpacingX, t.spacingX);
    EXPECT_EQ(doc.m_grid.m_dSpacingY, t.spacingY);
    EXPECT_EQ(doc.m_grid.m_dSnap, t.gridSnap);
    EXPECT_EQ(doc.m_background.m_nKind, t.bgKind);
    EXPECT_EQ(doc.m_background.m_crColor, t.bgColour);
    EXPECT_STREQ(doc.m_background.m_strVideoPath, t.bgVideo.c_str());
    EXPECT_EQ(doc.m_background.m_nStartFrame, t.bgStart);
    EXPECT_STREQ(doc.m_background.m_strImagePath, t.bgImage.c_str());
    EXPECT_EQ(doc.m_background.m_bFit, t.bgFit);
    EXPECT_EQ(doc.m_background.m_bCenter, t.bgCentre);
    // The description has no such field; a loaded document starts with offset 0.
    EXPECT_EQ(doc.m_background.m_nFrameOffset, 0);
}

} // namespace

TEST_F(DocFileTest, EveryVersionReadsToTheSameDocument) {
    // The same content is written in the five versions 85 to 89, so one set of expectations serves
    // them.
    for (uint32_t version = 85; version <= 89; ++version) {
        SCOPED_TRACE("version " + std::to_string(version));
        const DocSpec spec = ThreeObjectsWithRecords(version);
        Doc doc;
        ASSERT_EQ(Load(doc, WriteDoc(spec).bytes).ending, Ending::Loaded) << LastError();
        ExpectRecords(doc, spec);
        const std::vector<ObjSpec> objects = ThreeObjects();
        ASSERT_EQ(doc.m_objs.fnGetObjNo(), 3);
        for (int i = 0; i < 3; ++i) {
            SCOPED_TRACE("object " + std::to_string(i));
            ExpectObj(*doc.m_objs.fnGetObj(i), objects[static_cast<size_t>(i)]);
        }
        // Groups come back from version 87 on; in files of version 85 and 86 the same two objects
        // load as ungrouped.
        EXPECT_EQ(doc.m_objs.fnIsGroupObj(0), version >= 87);
        EXPECT_EQ(doc.m_objs.fnIsGroupObj(1), version >= 87);
        EXPECT_EQ(TempFolderEntries(), std::vector<std::string>{});

        // Stored again, every version gives the same version-89 file; the
        // object library's reader takes it with the same header and objects.
        const Bytes again = Store(doc);
        if (version == 89) {
            // A second store must give the same bytes, so storing may not change the document.
            EXPECT_EQ(FirstDifference(again, Store(doc)), -1);
        }
        const std::string path = WriteTestFile("again.zvx", again);
        CzvxFile check;
        ASSERT_TRUE(check.fnReadFile(path.c_str())) << LastError();
        EXPECT_EQ(check.fnGetVersion().m_dwVersion, 89u);
        EXPECT_EQ(check.fnGetHeader().m_nWidth, spec.width);
        EXPECT_STREQ(check.fnGetHeader().m_strFirst, spec.first.c_str());
        // The fixture has turned previews off, so the header must say that there is none.
        EXPECT_EQ(check.fnGetHeader().m_bPreview, 0);
        ASSERT_EQ(check.fnGetObjs().fnGetObjNo(), 3);
        for (int i = 0; i < 3; ++i)
            ExpectObj(*check.fnGetObjs().fnGetObj(i), objects[static_cast<size_t>(i)]);
    }
}

TEST_F(DocFileTest, DamagedFilesEndTheLoadWithTheirReason) {
    const DocSpec v89 = ThreeObjectsWithRecords(89);
    const DocSpec v85 = ThreeObjectsWithRecords(85);
    const DocSpec v86 = ThreeObjectsWithRecords(86);
    // One raw block without cuts, so that a patch can replace the whole body by a block of a
    // chosen length. The deflated blocks of the other description would not test the raw limit.
    DocSpec oneRaw = v89;
    oneRaw.cuts.clear();
    oneRaw.deflate = {false};
    const Bytes bigBlock(64001, 0);
    // 64001 zeros deflate to a small block. Its stored size gives nothing away, so the reader has
    // to notice the excess while inflating.
    const Bytes inflatesPast = [] {
        Bytes zeros(64001, 0);
        uLongf n = compressBound(zeros.size());
        Bytes out(n);
        compress2(out.data(), &n, zeros.data(), zeros.size(), 6);
        out.resize(n);
        return out;
    }();
    // Each entry patches named fields of a good file and says how the load must end. The entry
    // with record mark 71 is the counterpart to the others: the mark is not checked, and the file
    // must still load.
    struct Case {
        const char* what;
        const DocSpec* spec;
        Patches patches;
        Ending ending;
        int cause;
    } cases[] = {
        {"a changed signature byte", &v89, {{"signature", {'Z', 'L', 'V', 'Y'}}}, Ending::Archive,
         CArchiveException::badSchema},
        {"version 84", &v85, {{"version", U32(84)}}, Ending::Archive, CArchiveException::badSchema},
        {"version 90", &v89, {{"version", U32(90)}}, Ending::Archive, CArchiveException::badSchema},
        {"record mark 71", &v89, {{"reserved", U32(71)}}, Ending::Loaded, -1},
        {"object count -1", &v89, {{"header.objects", I32(-1)}}, Ending::Archive, CArchiveException::badSchema},
        {"a version-85 object of type 2", &v85, {{"obj[1].type", I32(2)}}, Ending::Memory, -1},
        {"background kind 3", &v89, {{"bg.kind", I32(3)}}, Ending::Archive, CArchiveException::badClass},
        {"background kind -1 in version 85", &v85, {{"bg.kind", I32(-1)}}, Ending::Archive,
         CArchiveException::badClass},
        {"guide count -1", &v89, {{"guides.horz.count", I32(-1)}}, Ending::Archive,
         CArchiveException::badClass},
        {"no blocks", &v89, {{"blocks.count", I32(0)}}, Ending::Archive, CArchiveException::badSchema},
        {"a raw block of 64001 bytes", &oneRaw, {{"block[0].data", bigBlock}}, Ending::Cancelled, -1},
        {"a block inflating past 64000", &v89, {{"block[0].data", inflatesPast}}, Ending::Cancelled, -1},
        {"a preview of 81 x 60", &v89, {{"preview.width", I32(81)}}, Ending::Archive, CArchiveException::badSchema},
        {"a font count beyond the data", &v89, {{"fonts.count", U32(0x10000000)}}, Ending::User, -1},
        {"a version-86 font count beyond the data", &v86, {{"fonts.count", U32(3)}}, Ending::User, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Bytes bytes = WriteDoc(*c.spec, c.patches).bytes;
        Doc doc;
        const Outcome o = Load(doc, bytes);
        EXPECT_EQ(static_cast<int>(o.ending), static_cast<int>(c.ending));
        EXPECT_EQ(o.cause, c.cause);
        // Checked after each case, since a load that is broken off must also remove its temporary
        // files.
        EXPECT_EQ(TempFolderEntries(), std::vector<std::string>{});
    }
}

TEST_F(DocFileTest, EveryCutOfAVersion89FileFails) {
    const Bytes whole = WriteDoc(ThreeObjectsWithRecords(89)).bytes;
    // The first 400 lengths and the last 399 are tried one by one, where header and trailer lie,
    // and the long middle in steps of 97. Length 0 is included; the whole file is not, as the loop
    // stops before it.
    for (size_t n = 0; n < whole.size(); n += (n < 400 || whole.size() - n < 400) ? 1 : 97) {
        Doc doc;
        const Outcome o = Load(doc, Bytes(whole.begin(), whole.begin() + static_cast<long>(n)));
        ASSERT_NE(static_cast<int>(o.ending), static_cast<int>(Ending::Loaded)) << "cut at " << n;
    }
    EXPECT_EQ(TempFolderEntries(), std::vector<std::string>{});
}

TEST_F(DocFileTest, TextsAreResizedForTheScreenOnlyFromVersion89) {
    // The sizes in the table hold for a screen of 96, so another resolution stops the test here.
    ASSERT_EQ(VxScreenLogPixelsY(), 96);
    // A text of 12 points stored at 120 and shown at 96 becomes 12 x 120 / 96 = 15 points. Version
    // 88 ignores the stored value, equal resolutions change nothing, and 0 and 4000 leave the size
    // as it is.
    struct Case {
        uint32_t version;
        int32_t stored;
        double points;
    } cases[] = {{88, 120, 12.0}, {89, 120, 15.0}, {89, 96, 12.0}, {89, 0, 12.0}, {89, 4000, 12.0}};
    for (const Case& c : cases) {
        SCOPED_TRACE("version " + std::to_string(c.version) + " at " + std::to_string(c.stored));
        DocSpec spec;
        spec.version = c.version;
        spec.objects = {TextObj()};
        spec.tail = NewTail();
        spec.tail->fonts = {{1, kFace}};
        spec.trailer = c.stored;
        Doc doc;
        ASSERT_EQ(Load(doc, WriteDoc(spec).bytes).ending, Ending::Loaded) << LastError();
        ASSERT_EQ(doc.m_objs.fnGetObjNo(), 1);
        // The cast also checks the type: an object that is not a text gives null and stops the
        // case before its characters are read.
        auto* text = dynamic_cast<CObjText*>(doc.m_objs.fnGetObj(0));
        ASSERT_NE(text, nullptr);
        // The size belongs to the single character, so the characters are checked one by one.
        for (int i = 0; i < text->fnGetText()->fnGetCharNo(); ++i) {
            CzFont f;
            text->fnGetText()->fnGetChar(i)->fnGetFont(&f);
            EXPECT_EQ(f.pointSize, c.points) << i;
        }
        // After loading, the document carries the screen's resolution and not the one from the
        // file.
        EXPECT_EQ(doc.m_nLogPixelsY, 96);
    }
}

namespace {

// The preview a stored document holds: its size and pixels.
struct StoredPreview {
    bool present = false;
    CSize size;
    Bytes pixels;
};

// Reads just the version and the header, in the order of the file, and leaves the body unread. The
// pixels are copied because the header that owns them ends with the lambda.
StoredPreview PreviewOf(const Bytes& file) {
    StoredPreview p;
    mfctest::Load(mfctest::Bytes(file.begin(), file.end()), [&](CArchive& ar) {
        CzvxVersion v;
        CzvxHeader h;
        ar >> v >> h;
        p.present = h.m_bPreview != 0;
        if (p.present) {
            p.size = h.m_Preview.fnGetSize();
            const unsigned char* px = h.m_Preview.fnGetPreviewImage();
            // Rows are packed without padding, 3 bytes to a pixel: 80 x 60 gives 14400 bytes.
            p.pixels.assign(px, px + p.size.cx * p.size.cy * 3);
        }
    });
    return p;
}

} // namespace

TEST_F(DocFileTest, SavingMakesAThumbnailOfTheCurrentFrame) {
    struct Case {
        // 320 x 200 is scaled by min(80 / 320, 60 / 200) = 0.25 to 80 x 50. The 40 x 30 frame is
        // enlarged by 2, since the scale is not limited to 1.
        int w, h;
        CSize thumb;
    } cases[] = {{320, 240, CSize(80, 60)}, {320, 200, CSize(80, 50)}, {40, 30, CSize(80, 60)}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + " x " + std::to_string(c.h));
        Doc doc;
        DocSpec spec;
        spec.width = c.w, spec.height = c.h, spec.frames = 11;
        spec.objects = {Obj({Square(-20, -15, 30)}, FilledBordered(0x2040C0, 0x000000, 2.0), 0, Route(-20, 0, 20, 0),
                            {KeySpec{0, 0, 1, 1, 0, 0, Filled(0x00FF00)}, KeySpec{1, 1, 1, 1, 0, 0, Filled(0xFF0000)}})};
        spec.tail = NewTail();
        spec.tail->bgColour = 0x405060;
        Build(doc, spec);
        // Time 0.3 of 11 frames is frame 0.3 x 10 = 3, the number used for the expected picture
        // below. The shape moves and changes colour, so a thumbnail of another frame would differ.
        ASSERT_TRUE(doc.m_objs.fnGoTo(0.3));
        // On for this one store only, so that later stores are again without a preview.
        g_vxMakePreview = 1;
        const StoredPreview p = PreviewOf(Store(doc));
        g_vxMakePreview = 0;
        ASSERT_TRUE(p.present);
        EXPECT_EQ(p.size, c.thumb);
        EXPECT_EQ(ThumbnailSize(c.w, c.h), c.thumb);

        // The pixels of the frame at thumbnail size: frame 3 of 11.
        CvxObjs copy;
        const double s = ThumbnailScale(c.w, c.h);
        // The copy is prepared at the thumbnail scale, as GetFrameBufThumb requires, and the
        // document's own objects stay at theirs.
        ASSERT_TRUE(copy.fnRenderingPrepare(&doc.m_objs, CSized(s, s)));
        OwnedBuf thumb;
        ASSERT_TRUE(GetFrameBufThumb(copy, &doc, 3, 11, thumb, 0));
        copy.fnDeleteAll();
        EXPECT_TRUE(p.pixels == Pixels(thumb));
        // The background's colour shows in the corner.
        EXPECT_EQ(p.pixels[0], 0x60);
        EXPECT_EQ(p.pixels[2], 0x40);
    }
}

TEST_F(DocFileTest, APickedPreviewIsStoredAndOneThatCannotBeCopiedIsLeftOut) {
    // A 24-bit picture picked in the Save As dialog goes in as it is.
    Doc doc;
    // A reference to the program's own buffer, so what is allocated here is what the store finds.
    CBuf& picked = VxPreviewImageBuf();
    const BYTE colour[3] = {1, 2, 3};
    ASSERT_TRUE(picked.bufAllocCore(24, 60, 40, 1, colour, nullptr, 0));
    g_vxMakePreview = 1;
    StoredPreview p = PreviewOf(Store(doc));
    EXPECT_TRUE(p.present);
    EXPECT_EQ(p.size, CSize(60, 40));
    // Bytes 3 to 5 are the second pixel of the first row, so this also shows that the pixels
    // follow one another at 3 bytes each.
    EXPECT_EQ(p.pixels[3], 1);
    EXPECT_EQ(p.pixels[5], 3);
    EXPECT_FALSE(static_cast<HBUF32>(picked)) << "the picked picture is used once";

    // An 8-bit one cannot be copied as 24-bit rows: 21018, no preview.
    ASSERT_TRUE(picked.bufAllocCore(8, 60, 40, 1, colour, nullptr, 0));
    // The store itself goes on without the picture: the file can still be read, its header says
    // there is no preview, and the user gets a message.
    p = PreviewOf(Store(doc));
    g_vxMakePreview = 0;
    EXPECT_FALSE(p.present);
    ASSERT_FALSE(driver.MessageBoxes().empty());
    // rfind from position 0 gives 0 only when the message begins with this text; what follows it
    // is left open.
    EXPECT_EQ(driver.MessageBoxes().back().text.rfind("Error! Cannot view or create a thumbnail image for preview.", 0), 0u)
        << driver.MessageBoxes().back().text;

    // Without the flag no preview is made.
    EXPECT_FALSE(PreviewOf(Store(doc)).present);
}
