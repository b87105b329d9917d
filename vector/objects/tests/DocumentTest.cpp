// Document files: the library's records against the test writer's bytes,
// every version read back, damaged files, cut files and the body's
// decompression.

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>

#include <gtest/gtest.h>

#include "platform/mfc/Afx.h"
#include "platform/mfc/tests/ArchiveBytes.h"
#include "vector/objects/CzvxFile.h"
#include "vector/objects/tests/DocumentContent.h"

using namespace zvxtest;

static_assert(sizeof(CzStyle) == 8728, "the style record is stored raw");
static_assert(sizeof(tagZNODE) == 72, "nodes are stored raw");
static_assert(KEYPARAM_RECORD_SIZE == 5 * 8 + 4 + 8728, "time, len, size, angle, fade, style");
static_assert(sizeof(CzvxVersion) == 12, "signature, version, 72");

namespace {

constexpr double kPi = 3.14159265358979323846;

mfctest::Bytes ToArchive(const Bytes& b) {
    return mfctest::Bytes(b.begin(), b.end());
}

// Where two byte strings first differ, -1 when they are equal.
long FirstDifference(const mfctest::Bytes& a, const mfctest::Bytes& b) {
    // When one string is the beginning of the other, the answer is the shorter length: 2 for {1,
    // 2} and {1, 2, 3}.
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i)
        if (a[i] != b[i])
            return static_cast<long>(i);
    return a.size() == b.size() ? -1 : static_cast<long>(n);
}

// The header the test writer writes for a spec, in memory.
void FillHeader(CzvxHeader& h, const DocSpec& d) {
    h.m_nObjects = static_cast<int>(d.objects.size());
    h.m_nWidth = d.width;
    h.m_nHeight = d.height;
    h.m_dPasteboard = d.pasteboard;
    h.m_nFrames = d.frames;
    h.m_dFrameRate = d.rate;
    h.m_strFirst = d.first.c_str();
    h.m_strSecond = d.second.c_str();
    h.m_bPreview = d.preview ? 1 : 0;
    if (d.preview) {
        // Allocated with new[] and handed to the preview; nothing here deletes it.
        auto* px = new unsigned char[d.previewImage.pixels.size()];
        std::memcpy(px, d.previewImage.pixels.data(), d.previewImage.pixels.size());
        ASSERT_TRUE(h.m_Preview.fnSetPreviewImage(px, CSize(d.previewImage.width, d.previewImage.height)));
    }
}

void ExpectHeader(const CzvxHeader& h, const DocSpec& d) {
    EXPECT_EQ(h.m_nObjects, static_cast<int>(d.objects.size()));
    EXPECT_EQ(h.m_nWidth, d.width);
    EXPECT_EQ(h.m_nHeight, d.height);
    EXPECT_EQ(h.m_dPasteboard, d.pasteboard);
    EXPECT_EQ(h.m_nFrames, d.frames);
    EXPECT_EQ(h.m_dFrameRate, d.rate);
    EXPECT_STREQ(h.m_strFirst, d.first.c_str());
    EXPECT_STREQ(h.m_strSecond, d.second.c_str());
    // Compared as truth values, so any nonzero flag counts as a preview.
    EXPECT_EQ(h.m_bPreview != 0, d.preview);
}

// One scale serves both cx and cy.
KeySpec K(double t, double len, double cx, double angle, uint32_t fade, StyleBytes s) {
    return KeySpec{t, len, cx, cx, angle, fade, s};
}

// The error record after a read that failed (or 0 when it read).
struct Outcome {
    BOOL result;
    ErrorRecord error;
};

Outcome ReadFile(const std::string& path, CzvxFile& file) {
    // Clears the error record first, so that what LastError returns belongs to this read and not
    // to an earlier one.
    c32ResetDLLErrInfo();
    const BOOL r = file.fnReadFile(path.c_str());
    return Outcome{r, LastError()};
}

} // namespace

TEST(DocumentRecords, OurRecordsAreTheWritersBytes) {
    const StyleBytes s1 = FilledBordered(0x102030, 0x405060, 2.5), s2 = Filled(0x00FF00),
                     s3 = Filled(0x0000FF);
    // The records for the nested case: the first two objects are at level 2 and the third at level
    // 1, with next leading from 1 to 2 to 3 and then to 0.
    auto grouped = [&] {
        std::vector<ObjSpec> v(3, Obj({Square(0, 0, 10)}, s2, 0, {}, {}));
        v[1].paths = {Triangle(20, 0, 10)};
        v[2].paths = {Blob(50, 5, 5)};
        v[0].upLevel = -1, v[0].level = 2, v[0].next = 2;
        v[1].upLevel = 1, v[1].level = 2, v[1].next = 3;
        v[2].upLevel = 2, v[2].level = 1, v[2].next = 0;
        return v;
    };
    // The keys use three different styles, so a style stored with the wrong key shows up in the
    // bytes.
    const ObjSpec animated =
        Obj({Square(-5, -5, 10)}, s1, 0, Route(-40, 0, 40, 10),
            {K(0, 0, 1, 0, 0, s1), K(0.5, 0.4, 2, kPi / 4, 50, s2), K(1, 1, 0.5, kPi, 100, s3)});
    const ObjSpec keyed =
        Obj({Square(30, 30, 10)}, s3, 1, Route(0, 0, 10, 10), {K(0, 0, 1, 0, 0, s3), K(1, 1, 3, 0, 5, s1)});
    const struct {
        const char* what;
        std::vector<ObjSpec> objects;
        bool preview;
    } cases[] = {
        {"empty", {}, false},
        {"one shape without motion", {Obj({Square(1.5, -2, 30)}, s1, 0, {}, {})}, true},
        {"an animated shape: a two-node route and three keys", {animated}, false},
        {"G{A{o1, o2}, o3}", grouped(), true},
        {"two objects, the second reusing the class tags", {animated, keyed}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        DocSpec spec;
        spec.objects = c.objects;
        // The library's stream operators write the body without blocks, so the expected file must
        // be plain too. This also leaves out the trailer of version 89.
        spec.plainBody = true;
        spec.preview = c.preview;
        if (c.preview)
            spec.previewImage = PreviewPattern(80, 60);
        const Written expected = WriteDoc(spec);

        OwnedObjs list;
        for (const ObjSpec& o : c.objects)
            ASSERT_TRUE(list.fnAddObj(MakeObj(o).release(), nullptr));
        // Only the grouped case has three objects, so the count selects it. The inner group is
        // built first, and each group takes its last member first; the stored records then have to
        // match those in grouped().
        if (c.objects.size() == 3) {
            CvxObj *o1 = list.fnGetObj(0), *o2 = list.fnGetObj(1), *o3 = list.fnGetObj(2);
            auto* A = new CzGroupLink;
            A->fnGroup(o2);
            A->fnGroup(o1);
            auto* G = new CzGroupLink;
            G->fnGroup(o3);
            G->fnGroup(o1);
        }
        CzvxHeader header;
        FillHeader(header, spec);
        // Streams version, header and list in the order of the file. The writer's bytes are made
        // without the library, so an encoding mistake can't cancel itself out as it could in a
        // test that writes and reads back with the same code.
        const mfctest::Bytes ours =
            mfctest::Store([&](CArchive& ar) { ar << CzvxVersion() << header << list; });
        ASSERT_EQ(ours.size(), expected.bytes.size());
        EXPECT_EQ(FirstDifference(ours, ToArchive(expected.bytes)), -1);
        if (c.objects.size() == 2) {
            // The second object and its keys name their classes by number.
            const size_t tag = expected.fields.at("body.obj[1].tag").offset;
            // The first object used number 1 for CvxObj, 2 for itself and 3 for CzKeyParam, which
            // gives 0x8000 | 1 here and 0x8000 | 3 for the key below. The low byte comes first.
            EXPECT_EQ(ours[tag] | ours[tag + 1] << 8, 0x8001);
            const size_t keyTag = expected.fields.at("body.obj[1].key[0].tag").offset;
            EXPECT_EQ(ours[keyTag] | ours[keyTag + 1] << 8, 0x8003);
        }
    }

    // The classes are found by name, schema 0 and versionable; the version
    // written is 89.
    for (const char* name : {"CzGroupLink", "CvxObj", "CzKeyParam"}) {
        const CRuntimeClass* c = CRuntimeClass::FromName(name);
        ASSERT_NE(c, nullptr) << name;
        EXPECT_EQ(c->m_wSchema, VERSIONABLE_SCHEMA | 0) << name;
    }
    EXPECT_EQ(CzvxVersion::zvx_dwVersion, 89u);
    EXPECT_EQ(std::memcmp(CzvxVersion::zvx_Signature, "ZLVX", 4), 0);

    // One key record is 8772 bytes after its tag.
    CzKeyParam key(0.25, 0.5);
    // Calling Serialize directly leaves out the tag and class record, so only the key's own data
    // is counted.
    EXPECT_EQ(mfctest::Store([&](CArchive& ar) { key.Serialize(ar); }).size(), size_t{KEYPARAM_RECORD_SIZE});
}

TEST(DocumentFile, EveryVersionReadsBackExactly) {
    for (uint32_t version = 85; version <= 89; ++version) {
        // Blocks exist only from version 88, so versions 85 to 87 run once and 88 and 89 twice:
        // seven files in all.
        for (bool blocks : {false, true}) {
            if (blocks && version < 88)
                continue;
            SCOPED_TRACE("version " + std::to_string(version) + (blocks ? ", several blocks" : ""));
            DocSpec spec = ThreeObjectDoc(version, true);
            if (blocks)
                CutInsideRecords(spec);
            const std::string path = WriteTestFile("doc.vx", WriteDoc(spec).bytes);
            CzvxFile file;
            // Reading twice into one reader leaves the second reading's
            // objects only (the first ones deleted, which the leak checker sees).
            for (int pass = 0; pass < 2; ++pass)
                ASSERT_TRUE(file.fnReadFile(path.c_str())) << LastError();
            EXPECT_EQ(file.fnGetVersion().m_dwVersion, version);
            ExpectHeader(file.fnGetHeader(), spec);
            CvxObjs& objs = file.fnGetObjs();
            EXPECT_EQ(objs.fnGetCurTime(), 0.0);
            // The expectation is the time-0 content for each version. In versions 85 and 86 the
            // triangle is stored at 0.5, so these comparisons also show that reading takes it back
            // to time 0 by means of its start paths.
            const std::vector<ObjSpec> expected = ThreeObjects();
            ASSERT_EQ(objs.fnGetObjNo(), 3);
            for (int i = 0; i < 3; ++i) {
                SCOPED_TRACE("object " + std::to_string(i));
                ExpectObj(*objs.fnGetObj(i), expected[static_cast<size_t>(i)]);
            }
            // The group of the first two, rebuilt; the third ungrouped.
            EXPECT_EQ(objs.fnIsGroupObj(0), version >= 87);
            EXPECT_EQ(objs.fnIsGroupObj(1), version >= 87);
            EXPECT_FALSE(objs.fnIsGroupObj(2));
            if (version >= 87) {
                EXPECT_EQ(objs.fnGetObj(0)->fnGetTopParentLink(), objs.fnGetObj(1)->fnGetTopParentLink());
            }
            // The preview, and the buffer made from it.
            CzvxPreview& pv = file.fnGetHeader().m_Preview;
            ASSERT_EQ(pv.fnGetSize(), CSize(80, 60));
            // Three bytes per pixel: 80 * 60 * 3 = 14400.
            EXPECT_EQ(Bytes(pv.fnGetPreviewImage(), pv.fnGetPreviewImage() + 80 * 60 * 3),
                      spec.previewImage.pixels);
            CBuf* buf = pv.fnGetPreviewBuf();
            ASSERT_NE(buf, nullptr);
            EXPECT_EQ(Pixels(*buf), spec.previewImage.pixels);
            // Reading a body in blocks goes through a temporary file, which must be gone once the
            // read returns.
            EXPECT_EQ(TempFolderEntries(), std::vector<std::string>{});

            // Frames of the document at its size are those of the same
            // content built in code.
            OwnedObjs built;
            BuildThreeObjects(built, version);
            // The first, a middle and the last frame of 20. The file takes the picture size from
            // its header, while the built list is given it.
            for (int n : {0, 7, 19}) {
                SCOPED_TRACE("frame " + std::to_string(n));
                OwnedBuf mine, theirs;
                ASSERT_TRUE(file.fnGetFrame(mine, n, 20, FRAME_WHOLE));
                ASSERT_TRUE(
                    built.fnGetFrameImage(theirs, CSize(spec.width, spec.height), n, 20, FRAME_WHOLE));
                int w = 0, h = 0;
                ASSERT_TRUE(buf32GetWHU(mine, &w, &h, nullptr));
                EXPECT_EQ(CSize(w, h), CSize(spec.width, spec.height));
                EXPECT_EQ(Pixels(mine), Pixels(theirs));
            }
            OwnedBuf mask;
            EXPECT_TRUE(file.fnGetMask(mask, 5, 20, FRAME_FIELDS_SECOND_EVEN));

            // The header alone.
            CzvxFile headerOnly;
            ASSERT_TRUE(headerOnly.fnReadHeader(path.c_str()));
            ExpectHeader(headerOnly.fnGetHeader(), spec);
            // Reading only the header must leave the object list empty.
            EXPECT_EQ(headerOnly.fnGetObjs().fnGetObjNo(), 0);
        }
    }
}

TEST(DocumentFile, ObjectsStoredNearTimeZeroAreAtTimeZero) {
    // The animated object of a version-85 file, stored at 5e-7 with start
    // paths: it is at time 0, its stored paths its time-0 geometry.
    const DocSpec spec = ThreeObjectDoc(85, false);
    // The patch replaces the time 0.5 in the bytes only. The stored paths are still those computed
    // for 0.5, which is why they, and not the start paths, are expected below.
    const std::string path = WriteTestFile("near0.vx", WriteDoc(spec, {{"obj[1].time", F64(5e-7)}}).bytes);
    CzvxFile file;
    ASSERT_TRUE(file.fnReadFile(path.c_str())) << LastError();
    CvxObj* o = file.fnGetObjs().fnGetObj(1);
    EXPECT_EQ(o->fnGetCurTime(), 0.0);
    // At time 0 the separate start paths are no longer needed and have been emptied.
    EXPECT_EQ(o->fnGetStartPaths()->fnGetPathNo(), 0);
    ExpectPaths(*o->fnGetGraphics(), spec.objects[1].paths);
}

TEST(DocumentFile, HeaderCopiesOwnTheirPreviews) {
    CzvxHeader a;
    auto* px = new unsigned char[80 * 60 * 3];
    std::memset(px, 0x5A, 80 * 60 * 3);
    ASSERT_TRUE(a.m_Preview.fnSetPreviewImage(px, CSize(80, 60)));
    // Makes the buffer before the copies are taken, so that copying has to deal with a preview
    // that already has one.
    ASSERT_NE(a.m_Preview.fnGetPreviewBuf(), nullptr);
    {
        // Covers the copy constructor, and the assignment below it. Both copies are destroyed at
        // the end of this block, and the checks after it read the original's pixels and buffer
        // again: a shared pointer would by then refer to freed memory.
        CzvxHeader b(a);
        CzvxHeader c;
        c = a;
        EXPECT_NE(b.m_Preview.m_pPixels, a.m_Preview.m_pPixels);
        EXPECT_NE(c.m_Preview.m_pPixels, a.m_Preview.m_pPixels);
        EXPECT_EQ(b.m_Preview.m_pPixels[100], 0x5A);
        ASSERT_NE(b.m_Preview.fnGetPreviewBuf(), nullptr);
        EXPECT_NE(b.m_Preview.fnGetPreviewBuf()->m_hBuf, a.m_Preview.fnGetPreviewBuf()->m_hBuf);
    }
    EXPECT_EQ(a.m_Preview.fnGetPreviewImage()[100], 0x5A);
    EXPECT_EQ(Pixels(*a.m_Preview.fnGetPreviewBuf())[7], 0x5A);
    // 80 x 60 is the largest preview.
    c32ResetDLLErrInfo();
    // An array on the stack, which the preview could never delete: a refused image has to stay
    // with the caller.
    unsigned char other[3] = {};
    EXPECT_FALSE(a.m_Preview.fnSetPreviewImage(other, CSize(81, 60)));
    EXPECT_EQ(LastError(), (ErrorRecord{3200, 19339, 3, 0}));
    EXPECT_FALSE(a.m_Preview.fnSetPreviewImage(nullptr, CSize(8, 6)));
    // Both refusals leave the earlier preview in place.
    EXPECT_EQ(a.m_Preview.fnGetSize(), CSize(80, 60));
}

TEST(DocumentFile, DamagedFilesFailWithTheirReason) {
    // The whole-file reader reports a rejected version with a record of its own and the other
    // damage below with kRead. The header reader has its own record for the version too, so a case
    // may expect two different errors for one damaged field.
    const ErrorRecord kRead{4020, 19339, 0, 2};
    const ErrorRecord kVersion{4535, 19339, 0, 0};
    const ErrorRecord kHeaderVersion{4020, 19339, 2, 0};
    // Grows the font data to 80000 bytes so that the body reaches past the cut. The first block
    // then holds exactly cut bytes, and the single flag makes all blocks either stored or
    // deflated.
    auto longBlocks = [](size_t cut, bool deflated) {
        return [=](DocSpec& d) {
            d.font.resize(80000, 0x41);
            d.cuts = {cut};
            d.deflate = {deflated};
        };
    };
    // Builds a class record as the test writer does, with schema 0, name length and name, so only
    // the name is wrong for its place.
    auto classRecord = [](const std::string& name) {
        Bytes b = U16(0);
        const Bytes n = U16(static_cast<uint16_t>(name.size()));
        b.insert(b.end(), n.begin(), n.end());
        b.insert(b.end(), name.begin(), name.end());
        return b;
    };
    struct Case {
        // The constructor lets a row leave out the last two errors; an empty {} for edit gives a
        // function that tests as false and is skipped.
        Case(const char* w, uint32_t v, std::function<void(DocSpec&)> e, Patches p, ErrorRecord err,
             std::optional<ErrorRecord> h = std::nullopt, std::optional<ErrorRecord> l = std::nullopt)
            : what(w), version(v), edit(std::move(e)), patches(std::move(p)), error(err), headerError(h),
              listError(l) {}
        const char* what;
        uint32_t version;
        std::function<void(DocSpec&)> edit;
        Patches patches;
        ErrorRecord error;
        // Of fnReadHeader, where the header itself is damaged.
        std::optional<ErrorRecord> headerError;
        // Of the object list's own reader, for damaged group records.
        std::optional<ErrorRecord> listError;
    };
    // An edit changes the description, so counts and lengths follow it; a patch changes one field
    // and leaves the rest as it was. In the list count, FF FF announces the 32-bit form and the
    // other four bytes are 0x7FFFFFFF. Huge counts like this one must fail for lack of data or by
    // a limit.
    const Case cases[] = {
        {"version 84", 89, {}, {{"version", U32(84)}}, kVersion, kHeaderVersion},
        {"version 90", 89, {}, {{"version", U32(90)}}, kVersion, kHeaderVersion},
        {"a third word of 71", 89, {}, {{"reserved", U32(71)}}, kVersion, kHeaderVersion},
        {"signature ZLVY", 89, {}, {{"signature", Bytes{'Z', 'L', 'V', 'Y'}}}, kVersion, kHeaderVersion},
        {"no blocks", 88, {}, {{"blocks.count", I32(0)}}, kRead},
        {"a stored block of 64001 bytes", 89, longBlocks(64001, false), {}, kRead},
        {"a stored block of 70000 bytes", 89, longBlocks(70000, false), {}, kRead},
        {"a block length of -1", 89, {}, {{"block[0].length", I32(-1)}}, kRead},
        {"a block inflating to 64001 bytes", 89, longBlocks(64001, true), {}, kRead},
        {"a preview 0 wide", 89, {}, {{"preview.width", I32(0)}}, kRead, ErrorRecord{4020, 19339, 2, 1}},
        {"a preview of 81 x 60", 89, {}, {{"preview.width", I32(81)}}, kRead, ErrorRecord{4020, 19339, 2, 1}},
        {"a preview of 100000 x 100000",
         89,
         {},
         {{"preview.width", I32(100000)}, {"preview.height", I32(100000)}},
         kRead,
         ErrorRecord{4020, 19339, 2, 1}},
        {"a list of 0x7FFFFFFF objects",
         89,
         {},
         {{"list.count", Bytes{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F}}},
         kRead},
        {"0x7FFFFFFF objects one by one", 85, {}, {{"header.objects", I32(0x7FFFFFFF)}}, kRead},
        {"an object type of 7", 86, {}, {{"obj[2].type", I32(7)}}, kRead},
        {"a text object one by one", 85, {}, {{"obj[0].type", I32(1)}}, kRead},
        {"a path of 2^31 - 1 nodes", 87, {}, {{"obj[0].path[0].count", I32(0x7FFFFFFF)}}, kRead},
        {"a route of 2^31 - 1 nodes", 88, {}, {{"obj[1].route.count", I32(0x7FFFFFFF)}}, kRead},
        {"an unknown class", 89, {}, {{"obj[0].class", classRecord("CvxObk")}}, kRead},
        {"a text object in the list", 89, {}, {{"obj[0].class", classRecord("CObjText")}}, kRead},
        {"a key that is a motion key", 89, {}, {{"obj[1].key[0].class", classRecord("CzMotionKey")}}, kRead},
        {"a null key", 89, [](DocSpec& d) { d.objects[1].nullKey = true; }, {}, kRead},
        {"a null key one by one", 86, [](DocSpec& d) { d.objects[1].nullKey = true; }, {}, kRead},
        {"a member of level 0", 89, {}, {{"obj[0].group.level", I32(0)}}, kRead, {}, ErrorRecord{0, 0, 0, 0}},
        {"a member of level 10^9",
         89,
         {},
         {{"obj[0].group.level", I32(1000000000)}},
         kRead,
         {},
         ErrorRecord{0, 0, 0, 0}},
        {"a next member outside the list",
         89,
         {},
         {{"obj[0].group.next", I32(7)}},
         kRead,
         {},
         ErrorRecord{0, 0, 0, 0}},
        {"a next member pointing back",
         89,
         {},
         {{"obj[1].group.up", I32(0)}, {"obj[1].group.next", I32(1)}},
         kRead,
         {},
         ErrorRecord{0, 0, 0, 0}},
        {"the top group closed while members follow",
         89,
         {},
         {{"obj[1].group.next", I32(3)}},
         kRead,
         {},
         ErrorRecord{5800, 19333, 16, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // With a preview in each case, so that the patches to its width and height have fields to
        // replace.
        DocSpec spec = ThreeObjectDoc(c.version, true);
        if (c.edit)
            c.edit(spec);
        const Written doc = WriteDoc(spec, c.patches);
        const std::string path = WriteTestFile("damaged.vx", doc.bytes);
        CzvxFile file;
        const Outcome out = ReadFile(path, file);
        EXPECT_FALSE(out.result);
        EXPECT_EQ(out.error, c.error);
        // Objects read before the damage must not remain: a failed read leaves the list empty.
        EXPECT_EQ(file.fnGetObjs().fnGetObjNo(), 0);
        EXPECT_EQ(TempFolderEntries(), std::vector<std::string>{});
        c32ResetDLLErrInfo();
        const BOOL header = file.fnReadHeader(path.c_str());
        // Damage in the body or the blocks must not stop the header from being read, so this
        // succeeds unless the case names a header error.
        EXPECT_EQ(header, !c.headerError);
        if (c.headerError) {
            EXPECT_EQ(LastError(), *c.headerError);
        }
        if (c.listError) {
            // The list's own reader: the rebuild fails, the objects are
            // deleted and the memory exception raised.
            const Written body = WriteBody(spec, c.patches);
            c32ResetDLLErrInfo();
            bool raised = false;
            try {
                OwnedObjs list;
                mfctest::Load(ToArchive(body.bytes), [&](CArchive& ar) { ar >> list; });
            } catch (CMemoryException* e) {
                // MFC throws exceptions by pointer, and whoever catches one deletes it.
                e->Delete();
                raised = true;
            }
            EXPECT_TRUE(raised);
            EXPECT_EQ(LastError(), *c.listError);
        }
    }

    // A deflate stream cut short fails the block, and leaves no file.
    DocSpec spec = ThreeObjectDoc(89, false);
    // Written once undamaged to find the data of the only block, since this description has no
    // cuts.
    const Written whole = WriteDoc(spec);
    const size_t at = whole.fields.at("block[0].data").offset;
    // Drops the last 6 bytes: the stream's four-byte checksum and two bytes of compressed data.
    // The writer sets the block length to the shortened size, so the length agrees with the data
    // and only the stream is incomplete.
    const Bytes data(whole.bytes.begin() + static_cast<long>(at),
                     whole.bytes.begin() + static_cast<long>(at + whole.fields.at("block[0].data").size - 6));
    const std::string path = WriteTestFile("cut.vx", WriteDoc(spec, {{"block[0].data", data}}).bytes);
    CzvxFile file;
    const Outcome out = ReadFile(path, file);
    EXPECT_FALSE(out.result);
    EXPECT_EQ(out.error, kRead);
    EXPECT_EQ(TempFolderEntries(), std::vector<std::string>{});
}

TEST(DocumentFile, EveryCutOfAVersion89FileFails) {
    DocSpec spec = ThreeObjectDoc(89, false);
    CutInsideRecords(spec);
    // Deflated blocks keep the file, and the number of cuts, small.
    spec.deflate = {true};
    const Written doc = WriteDoc(spec);

    const size_t trailer = doc.fields.at("trailer").offset;
    ASSERT_EQ(trailer + 4, doc.bytes.size());
    // One file, cut shorter and shorter: rewriting a file would make the
    // file system flush it on every close.
    const std::string path = WriteTestFile("cut.vx", doc.bytes);
    // One reader serves all lengths. The first reads succeed and fill it, so the first failing one
    // must also clear the objects left by the read before.
    CzvxFile file;
    // The decrement comes after the test, so n runs from one byte less than the whole file down to
    // 0, the empty file.
    for (size_t n = doc.bytes.size(); n-- > 0;) {
        std::filesystem::resize_file(path, n);
        const Outcome out = ReadFile(path, file);
        // The reader stops after the blocks: the trailing word is not read.
        if (n >= trailer) {
            ASSERT_TRUE(out.result) << n;
            continue;
        }
        ASSERT_FALSE(out.result) << n;
        ASSERT_EQ(out.error, (ErrorRecord{4020, 19339, 0, 2})) << n;
        ASSERT_EQ(file.fnGetObjs().fnGetObjNo(), 0) << n;
    }
    EXPECT_EQ(TempFolderEntries(), std::vector<std::string>{});
}

namespace {

// File-level state, because the callback's parameters give the test no way to pass its own. It has
// to be cleared before each run.
std::vector<std::pair<int, int>> g_calls;
int g_answerAtStage0 = 1;

int CALLBACK Progress(int stage, void* data) {
    // The calls made with data pass a pointer to an int, whose value is copied at once; -99
    // records a call without data.
    g_calls.push_back({stage, data ? *static_cast<int*>(data) : -99});
    // Only the answer at stage 0 varies; the later stages are told to go on.
    return stage == 0 ? g_answerAtStage0 : 1;
}

} // namespace

TEST(DocumentFile, BodyDecompressionAndItsProgress) {
    DocSpec spec = ThreeObjectDoc(89, false);
    CutInsideRecords(spec);
    const Written doc = WriteDoc(spec);
    const size_t from = doc.fields.at("blocks.count").offset;
    // fnDecompressRead starts at the block count, so the header is left out. The trailer stays at
    // the end of these bytes and is not part of the expected output.
    const mfctest::Bytes blocks(doc.bytes.begin() + static_cast<long>(from), doc.bytes.end());
    const Written body = WriteBody(spec);
    CzvxFile file;

    // Cancelled at stage 0: the callback's answer, no file, and stage 2.
    for (int answer : {0, -1}) {
        g_calls.clear();
        g_answerAtStage0 = answer;
        CString temp;
        // Starts at a value that neither answer has, so a result never assigned would show.
        int r = 1;
        mfctest::Load(blocks, [&](CArchive& ar) { r = file.fnDecompressRead(ar, temp, Progress); });
        EXPECT_EQ(r, answer);
        // Stage 0 is given the number of blocks, 4 from three cuts. No stage 1 call appears, so
        // the cancelled run stops before the first block.
        EXPECT_EQ(g_calls, (std::vector<std::pair<int, int>>{{0, 4}, {2, -99}}));
        EXPECT_EQ(TempFolderEntries(), std::vector<std::string>{});
    }

    // To the end: every block announced, the body in the file the caller
    // deletes.
    g_calls.clear();
    g_answerAtStage0 = 1;
    CString temp;
    int r = 0;
    mfctest::Load(blocks, [&](CArchive& ar) { r = file.fnDecompressRead(ar, temp, Progress); });
    ASSERT_EQ(r, 1);
    // Stage 1 comes once for each block with its index from 0, and stage 2 closes the run without
    // data.
    EXPECT_EQ(g_calls, (std::vector<std::pair<int, int>>{{0, 4}, {1, 0}, {1, 1}, {1, 2}, {1, 3}, {2, -99}}));
    // The temporary name takes the prefix's first three characters.
    EXPECT_NE(std::string(temp).find("/vxt"), std::string::npos);
    CFile f(temp, CFile::modeRead);
    Bytes got(static_cast<size_t>(f.GetLength()));
    f.Read(got.data(), static_cast<UINT>(got.size()));
    f.Close();
    // Stored and deflated blocks joined together must give the body just as it was before cutting.
    EXPECT_EQ(got, body.bytes);
    // After success the temporary file belongs to the caller. Without this the last check of the
    // folder below would find it.
    DeleteFile(temp);

    // No blocks: 2 and no file.
    CString none;
    // Four zero bytes are a block count of 0. The result differs from success (1) and from a
    // cancelled run (the callback's answer), and no callback is needed.
    mfctest::Load(mfctest::Bytes{0, 0, 0, 0},
                  [&](CArchive& ar) { r = file.fnDecompressRead(ar, none, nullptr); });
    EXPECT_EQ(r, 2);
    EXPECT_EQ(TempFolderEntries(), std::vector<std::string>{});
}

// Seeds for the document and object-list fuzz targets, written only when a
// folder is named: KINOVIA_FUZZ_SEEDS=<folder> zvx_tests --gtest_filter='*FuzzSeeds*'
// writes <folder>/zvxfile/*.vx and <folder>/zvxobjects/*.bin.
TEST(DocumentFile, FuzzSeeds) {
    const char* folder = std::getenv("KINOVIA_FUZZ_SEEDS");
    // A variable set to nothing counts as not set.
    if (!folder || !*folder)
        GTEST_SKIP() << "KINOVIA_FUZZ_SEEDS names no folder for the fuzz seeds";
    const std::string files = std::string(folder) + "/zvxfile", lists = std::string(folder) + "/zvxobjects";
    std::filesystem::create_directories(files);
    std::filesystem::create_directories(lists);
    auto save = [](const std::string& path, const Bytes& bytes) {
        std::ofstream f(path, std::ios::binary | std::ios::trunc);
        f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    };
    for (uint32_t version = 85; version <= 89; ++version)
        for (int variant = 0; variant < 3; ++variant) {
            // Variant 0 has no preview, variant 1 has one, and variant 2 is cut into blocks, which
            // needs version 88 or later. That makes 5 * 2 + 2 = 12 documents.
            if (variant == 2 && version < 88)
                continue;
            DocSpec spec = ThreeObjectDoc(version, variant == 1);
            if (variant == 2) {
                CutInsideRecords(spec);
                // Stored blocks leave the records readable in the seed, so a changed byte reaches
                // the object reader and not just the decompression.
                spec.deflate = {false};
            }
            const std::string name = std::to_string(version) + "-" + std::to_string(variant);
            save(files + "/" + name + ".vx", WriteDoc(spec).bytes);
            // Object-list seeds come only from versions 87 to 89, whose body begins with the
            // list's own count, and once per version.
            if (version >= 87 && variant == 0)
                save(lists + "/" + name + ".bin", WriteBody(spec).bytes);
        }
}
