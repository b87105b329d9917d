/*
 * Drives the vector import through its public calls, from a file on disk to a list of objects. The
 * tests build metafile bytes in memory, write them below the test root folder and read them back,
 * either by opening a Windows metafile directly or through a request that carries a format number.
 * Success is judged by the return value and the resulting objects, failure by the return value
 * and, in places, by the library's shared error record. That record outlives a call, so it is
 * reset just before a call whose error is to be read.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/gdi/Gdi.h"
#include "platform/suite/z32comm/ErrInfo.h"
#include "tests/TestSupport.h"
#include "vector/objects/import/ImportInternal.h"
#include "vector/objects/import/MetafileImport.h"
#include "vector/objects/import/tests/MetafileWriters.h"

using namespace importtest;

namespace {

// Names are reused between and within tests, so each test writes its file before it reads it.
std::string Path(const std::string& name) {
    return kntest::RootFolder() + "/" + name;
}

// Frees the objects first and then their list. A refused import must leave objs null, and then
// nothing is freed.
struct Owned {
    CvxObjs* objs = nullptr;
    ~Owned() {
        if (objs) {
            objs->fnDeleteAll();
            delete objs;
        }
    }
};

// A metafile of two shapes: a rectangle under a red pen and an ellipse.
Wmf TwoShapes() {
    Wmf w;
    // The colour is split into two words, low word first, so 0x00FF and 0 make red. The pen takes
    // the first free object slot, which is why the next record selects 0.
    w.Rec(META_CREATEPENINDIRECT, {PS_SOLID, 3, 0, 0x00FF, 0});
    w.Rec(META_SELECTOBJECT, {0});
    // Windows metafile records store these parameters in reverse: bottom 40, right 30, top 20,
    // left 10.
    w.Rec(META_RECTANGLE, {40, 30, 20, 10});
    w.Rec(META_ELLIPSE, {90, 80, 50, 60});
    return w;
}

struct Error {
    int code = 0, module = 0, function = 0, place = 0;
};
Error LastError() {
    Error e;
    c32GetDLLErrorInfo(nullptr, &e.code, nullptr, &e.module, &e.function, &e.place);
    return e;
}

TEST(VectorFileImport, FilterListsTheMetafileFormatsByteForByte) {
    CString filter = zfnGetVectorFileFilter();
    const char want[] = "All Formats\0*.WMF;*.EMF\0Windows Metafile (*.WMF)\0*.WMF\0"
                        "Enhanced Windows Metafile (*.EMF)\0*.EMF\0";
    // The text has NULs inside it, so the length is passed explicitly; without it the string would
    // stop after "All Formats".
    std::string got(static_cast<LPCSTR>(filter), static_cast<size_t>(filter.GetLength()));
    // sizeof counts the literal's own terminator, which follows the written \0 and gives the
    // second NUL.
    EXPECT_EQ(got, std::string(want, sizeof want)); // ends with two NULs
    const std::vector<ImportFormat>* formats = zfnImportFormats();
    ASSERT_NE(formats, nullptr);
    ASSERT_EQ(formats->size(), 1u);
    EXPECT_EQ((*formats)[0].index, 6);
    EXPECT_EQ(CzVectorFileData::fnGetExtraFmtDefExtName(ZVX_FORMAT_EMF), CString("EMF"));
    // Format 6 is in the list of import formats, but the lookup of extra formats does not know it
    // and returns an empty name.
    EXPECT_EQ(CzVectorFileData::fnGetExtraFmtDefExtName(6), CString(""));
}

TEST(VectorFileImport, WindowsMetafilesOpenPlainOrPlaceable) {
    Wmf w = TwoShapes();
    for (bool placeable : {false, true}) {
        SCOPED_TRACE(placeable ? "placeable" : "plain");
        std::string file = Path("two.wmf");
        WriteFile(file, placeable ? w.Placeable(0, 0, 100, 100, 1440) : w.Build());
        // The probe has three answers: 1 for placeable, 0 for plain and -1 for a file it rejects,
        // as tested further down.
        EXPECT_EQ(zfnTestWinMetaFile(file.c_str()), placeable ? 1 : 0);
        Owned o;
        ASSERT_EQ(zfnOpenWMF(file.c_str(), CSize(400, 400), &o.objs, nullptr), 1);
        ASSERT_EQ(o.objs->fnGetObjNo(), 2);
        const CzStyle* s = o.objs->fnGetObj(0)->fnGetStyle();
        EXPECT_EQ(s->m_LineColor.m_nType, 1);
        EXPECT_EQ(static_cast<COLORREF>(s->m_LineColor.m_PureColor), 0xFFu);
        EXPECT_DOUBLE_EQ(s->m_dLineWidth, 3.0);
        CRectd r = o.objs->fnGetObj(0)->fnGetGraphics()->fnGetPath(0)->fnGetBoundingRect();
        // The coordinates come back as recorded, so neither the placeable frame nor the 400 by 400
        // size scales them.
        EXPECT_DOUBLE_EQ(r.left, 10);
        EXPECT_DOUBLE_EQ(r.bottom, 40);
        EXPECT_EQ(o.objs->fnGetObj(1)->fnGetGraphics()->fnGetPath(0)->fnGetNodeNo(), 4);
    }
}

TEST(VectorFileImport, DamagedWindowsMetafilesAreRefused) {
    Wmf w = TwoShapes();
    Bytes good = w.Build();
    // Takes the bytes by value and patches that copy, so good and placeable stay intact for the
    // other cases.
    auto with32 = [&](Bytes b, size_t at, uint32_t v) {
        std::memcpy(b.data() + at, &v, 4);
        return b;
    };
    Bytes longer = good;
    longer.insert(longer.end(), 10, 0); // the file holds more than it declares
    Bytes placeable = w.Placeable(0, 0, 100, 100, 1440);
    Bytes shortBody(placeable.begin(), placeable.end() - 8);
    // Offset 6 is the header's file size in 16-bit words, and offset 18 is the first record's
    // size, just after the 18-byte header. A placeable file puts 22 bytes in front. Doubling
    // 0x80000000 words wraps to 0 in 32 bits, while 0x3FFFFFFF words give 0x7FFFFFFE bytes, just
    // under 2 GB. A record needs at least 3 words, two for its size and one for its function; a
    // size of 0 would never advance.
    struct Case {
        const char* what;
        Bytes bytes;
    } cases[] = {
        {"declared size below the file", longer},
        {"size 0x80000000 words", with32(good, 6, 0x80000000u)},
        {"a plain file declaring 2 GB", with32(good, 6, 0x3FFFFFFFu)},
        {"size below the header", with32(good, 6, 4)},
        {"a placeable body shorter than its size", shortBody},
        {"a placeable body with size 0x80000000", with32(placeable, 22 + 6, 0x80000000u)},
        {"a record of 0 words", with32(good, 18, 0)},
        {"a record of 2 words", with32(good, 18, 2)},
        {"not a metafile", Bytes(40, 0x55)},
        {"shorter than the header", Bytes(good.begin(), good.begin() + 12)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string file = Path("bad.wmf");
        WriteFile(file, c.bytes);
        Owned o;
        EXPECT_EQ(zfnOpenWMF(file.c_str(), CSize(100, 100), &o.objs, nullptr), 0);
        EXPECT_EQ(o.objs, nullptr);
    }
    std::string file = Path("longer.wmf");
    WriteFile(file, longer);
    // The probe also compares the declared size with the real one, and it gives the same -1 for a
    // file that is absent.
    EXPECT_EQ(zfnTestWinMetaFile(file.c_str()), -1);
    EXPECT_EQ(zfnTestWinMetaFile(Path("missing.wmf").c_str()), -1);

    // Objects past the table.
    Wmf past;
    // The header declares a table of one object, so index 3 lies outside it although the records
    // themselves are well formed.
    past.objects = 1;
    past.Rec(META_CREATEPENINDIRECT, {PS_SOLID, 1, 0, 0, 0});
    past.Rec(META_SELECTOBJECT, {3});
    WriteFile(file, past.Build());
    Owned o;
    c32ResetDLLErrInfo();
    EXPECT_EQ(zfnOpenWMF(file.c_str(), CSize(100, 100), &o.objs, nullptr), 0);
    Error e = LastError();
    EXPECT_EQ(e.code, 3000);
    EXPECT_EQ(e.module, 19307);
    EXPECT_EQ(e.function, 3);
    EXPECT_EQ(e.place, 1);
}

TEST(VectorFileImport, RequestsConvertByFormat) {
    // A Windows metafile through the image-file library.
    std::string wmf = Path("pic.wmf");
    WriteFile(wmf, TwoShapes().Build());
    {
        CzVectorFileData data;
        data.formatNo = 6;
        data.fileName = wmf.c_str();
        data.formatName = "WMF";
        data.frameWidth = data.frameHeight = 300;
        ASSERT_EQ(zfnVectorFileToZVX(&data), 1);
        ASSERT_NE(data.objs, nullptr);
        EXPECT_EQ(data.objs->fnGetObjNo(), 2);
        CzVectorFileData copy(data);
        ASSERT_NE(copy.objs, nullptr);
        // Copying a request must duplicate its list: same count, different pointer, so neither
        // request depends on the other's objects.
        EXPECT_NE(copy.objs, data.objs);
        EXPECT_EQ(copy.objs->fnGetObjNo(), 2);
    }
    // An enhanced metafile.
    Emf e;
    e.Rec(EMR_RECTANGLE, {0, 0, 10, 10});
    std::string emf = Path("pic.emf");
    WriteFile(emf, e.Build());
    {
        CzVectorFileData data;
        data.formatNo = ZVX_FORMAT_EMF;
        data.fileName = emf.c_str();
        // For this format the request works with only a number and a file name; format name and
        // frame size are left at their defaults.
        ASSERT_EQ(zfnVectorFileToZVX(&data), 1);
        ASSERT_NE(data.objs, nullptr);
        EXPECT_EQ(data.objs->fnGetObjNo(), 1);
    }
    // A raster format holds no vector data: success without objects.
    Bytes bmp;
    // A bitmap of one 24-bit pixel: 14 bytes of file header, 40 of info header and 4 of pixel data
    // make 58, with the pixels at offset 54.
    Put16(bmp, 0x4D42);
    Put32(bmp, 58);
    Put32(bmp, 0);
    Put32(bmp, 54);
    Put32(bmp, 40);
    Put32(bmp, 1);
    Put32(bmp, 1);
    Put16(bmp, 1);
    Put16(bmp, 24);
    // Six zero values fill the remaining 24 bytes of the 40-byte info header.
    for (int i = 0; i < 6; ++i)
        Put32(bmp, 0);
    // Three bytes of white and one of padding, since bitmap rows are filled up to a multiple of 4
    // bytes.
    Put32(bmp, 0x00FFFFFF);
    std::string picture = Path("pic.bmp");
    WriteFile(picture, bmp);
    {
        CzVectorFileData data;
        data.formatNo = 2;
        data.fileName = picture.c_str();
        data.formatName = "BMP";
        EXPECT_EQ(zfnVectorFileToZVX(&data), 1);
        EXPECT_EQ(data.objs, nullptr);
    }
    // An enhanced metafile that does not open.
    {
        CzVectorFileData data;
        data.formatNo = ZVX_FORMAT_EMF;
        // A valid Windows metafile is passed under the enhanced format number, so the number
        // decides which reader runs, not the content.
        data.fileName = wmf.c_str();
        c32ResetDLLErrInfo();
        EXPECT_EQ(zfnVectorFileToZVX(&data), 0);
        Error err = LastError();
        EXPECT_EQ(err.code, 3000);
        EXPECT_EQ(err.module, 19306);
        EXPECT_EQ(err.function, 3);
    }
}

TEST(VectorFileImport, TakenObjectsOutliveTheRequest) {
    std::string wmf = Path("pic.wmf");
    WriteFile(wmf, TwoShapes().Build());
    CvxObjs* taken = nullptr;
    {
        CzVectorFileData data;
        data.formatNo = 6;
        data.fileName = wmf.c_str();
        data.formatName = "WMF";
        ASSERT_EQ(zfnVectorFileToZVX(&data), 1);
        CvxObjs* list = data.objs;
        // Taking the list hands over the same pointer, not a copy, and clears it in the request,
        // so a second call returns null.
        taken = data.fnTakeOutObjs();
        EXPECT_EQ(taken, list);
        EXPECT_EQ(data.fnTakeOutObjs(), nullptr);
    }
    // The request is gone by now, yet the list must still be usable. It belongs to the caller, who
    // deletes the objects and then the list.
    ASSERT_EQ(taken->fnGetObjNo(), 2);
    EXPECT_EQ(taken->fnGetObj(1)->fnGetGraphics()->fnGetPathNo(), 1);
    taken->fnDeleteAll();
    delete taken;
}

} // namespace
