// Documents holding text objects: every version read back exactly, and a
// text's frame covering the pixels FreeType's own rendering covers.

#include <cmath>
#include <cstring>

#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include "platform/display/Display.h"
#include "tests/TestSupport.h"
#include "vector/objects/CObjText.h"
#include "vector/objects/CzvxFile.h"
#include "vector/objects/text/tests/TextTestSupport.h"
#include "vector/objects/tests/ZvxTestSupport.h"

using namespace zvxtest;

namespace {

// Writes documents with the test writer, loads them through CzvxFile and compares the result with
// the specification they were written from, down to the stored bytes. TextDoc gives a square and a
// text object to both the exact reading test and the one with damaged fields, which patches single
// fields of the same document. The last test starts from a live text object instead: it stores one
// word as a document, draws its frame and measures how far the dark pixels agree with glyph
// bitmaps rendered by FreeType.
const char* const kFace = "DejaVu Sans";

// Turns the archive helper's bytes into the writer's type, so that the two can be compared and put
// into a specification.
Bytes Copy(const mfctest::Bytes& b) {
    return Bytes(b.begin(), b.end());
}

// Copies the raw memory of a structure, so whatever is stored or compared this way includes all of
// its bytes.
Bytes Of(const void* p, size_t n) {
    const auto* b = static_cast<const uint8_t*>(p);
    return Bytes(b, b + n);
}

// The bytes of a written body from the start of one field to the end of
// another.
Bytes Span(const Written& w, const std::string& from, const std::string& to) {
    // A name the writer did not record makes at throw, so a misspelt field ends the test instead
    // of giving an empty span.
    const Field a = w.fields.at(from), b = w.fields.at(to);
    return Bytes(w.bytes.begin() + static_cast<long>(a.offset),
                 w.bytes.begin() + static_cast<long>(b.offset + b.size));
}

// A text object's description as the writer takes it: outlines of
// "ab\r\ncd" in DejaVu Sans 12 points, filled, with the stored text record
// of the fixture, a move, a distortion and an envelope.
ObjSpec TextObj(uint32_t version) {
    CObjText o(CPointd(3, 4), TXT_ALIGN_LEFT, 100, 0);
    EXPECT_EQ(o.fnInsertString("ab\r\ncd", texttest::Font(kFace, 12.0), 0, nullptr), 1);
    // The outlines have to be built here, because Describe reads them from the object's graphics
    // just below.
    EXPECT_TRUE(o.fnRelinkWholePath());
    ObjSpec s =
        Obj(Describe(*o.fnGetGraphics()), Filled(0x202020), 0, Route(0, 0, 40, 10),
            {KeySpec{0, 0, 1, 1, 0, 0, Filled(0x202020)}, KeySpec{1, 1, 2, 2, 0.5, 0, Filled(0x0000FF)}});
    // From 87 on the specification keeps the type Obj gave it, yet the reading test expects
    // OBJ_TEXT for every version.
    if (version < 87)
        s.type = CvxObj::OBJ_TEXT;
    TextSpec t;
    t.record = Copy(texttest::ReadHexFixture("text-ab-cd.hex"));
    // The base point is given apart from the text record and repeats the constructor's (3, 4),
    // which the reading test looks for.
    t.baseX = 3;
    t.baseY = 4;
    CMatrix3 move;
    TranslationMatrix(move, 10, -5);
    // The matrix is nine doubles of 8 bytes, 72 in all; the test of bad records shortens this size
    // to 71.
    t.commands.push_back({6, Of(move.m, 72)});
    tagDSXFORMSTORED ds{};
    // Zeroed first, so members not set below have a known value when the raw bytes are written and
    // compared.
    ds.rcBound = {0, 0, 40, 30};
    ds.dptCorner[0] = {0, 0};
    // The one corner off the bounds: it goes from (40, 0) to (50, -10), while the other three stay
    // on the rectangle, so the distortion is a real one.
    ds.dptCorner[1] = {50, -10};
    ds.dptCorner[2] = {0, 30};
    ds.dptCorner[3] = {40, 30};
    t.commands.push_back({2, Of(&ds, sizeof ds)});
    CzEnvelope env;
    EXPECT_TRUE(env.fnNewEnvelope(CRectd(0, 0, 40, 30), 0));
    int size = 0;
    // The envelope returns an array the caller has to free and gives its length through size, so
    // the length is read after the call.
    std::unique_ptr<BYTE[]> block(env.fnEnvelopeToMem(&size));
    t.commands.push_back({1, Of(block.get(), static_cast<size_t>(size))});
    s.text = t;
    return s;
}

DocSpec TextDoc(uint32_t version) {
    DocSpec d;
    d.version = version;
    d.objects = {Obj({Square(-20, -20, 30)}, FilledBordered(0x3050E0, 0, 2.0)), TextObj(version)};
    d.font = {0, 0, 0, 0};
    if (version >= 88) {
        // Blocks ending inside the text record and inside a command.
        const Written body = WriteBody(d);
        // The offsets come from a body laid out before any cut is set. Two cuts make three blocks,
        // hence three deflate flags, and the middle block, which starts in the text record and
        // ends in the distortion's data, is left uncompressed.
        d.cuts = {body.fields.at("obj[1].text.record").offset + 300,
                  body.fields.at("obj[1].cmd[1].data").offset + 50};
        d.deflate = {true, false, true};
    }
    return d;
}

TEST(TextDocument, EveryVersionReadsTextObjectsBackExactly) {
    for (uint32_t version = 85; version <= 89; ++version) {
        SCOPED_TRACE("version " + std::to_string(version));
        const DocSpec spec = TextDoc(version);
        const std::string path = WriteTestFile("text.zvx", WriteDoc(spec).bytes);
        CzvxFile file;
        c32ResetDLLErrInfo();
        ASSERT_TRUE(file.fnReadFile(path.c_str())) << LastError();
        CvxObjs& objs = file.fnGetObjs();
        ASSERT_EQ(objs.fnGetObjNo(), 2);
        EXPECT_EQ(objs.fnGetObj(0)->fnGetObjType(), CvxObj::OBJ_SHAPE);
        ASSERT_EQ(objs.fnGetObj(1)->fnGetObjType(), CvxObj::OBJ_TEXT);
        auto* text = dynamic_cast<CObjText*>(objs.fnGetObj(1));
        ASSERT_NE(text, nullptr);
        ExpectObj(*text, spec.objects[1]);

        const TextSpec& ts = *spec.objects[1].text;
        // The line break reads back as a single carriage return, and that one character is what
        // makes the text two lines long.
        EXPECT_EQ(texttest::Utf8(*text->fnGetText()), "ab\rcd");
        EXPECT_EQ(text->fnGetText()->fnGetTotalLines(), 2);
        EXPECT_EQ(text->fnGetBasePoint(), CPointd(3, 4));
        EXPECT_EQ(text->fnGetStoredFlag(), 1);
        ASSERT_EQ(text->fnGetCmdListSize(), 3);
        for (int i = 0; i < 3; ++i) {
            const CzTextCmd* cmd = text->fnGetCmd(i);
            EXPECT_EQ(static_cast<uint32_t>(cmd->fnGetType()), ts.commands[i].type);
            // Compared as raw bytes, so a matrix or an envelope that came back merely close to the
            // stored one would fail.
            EXPECT_EQ(Of(cmd->fnGetData(), static_cast<size_t>(cmd->fnGetSize())), ts.commands[i].data);
        }

        // Stored again, the list (87 on: the objects share one numbering of
        // classes) or the object's full record (85, 86) is the writer's.
        const Written body = WriteBody(spec);
        const Bytes again = version >= 87 ? Copy(mfctest::Store([&](CArchive& ar) { ar << objs; }))
                                          : Copy(mfctest::Store([&](CArchive& ar) { ar << *text; }));
        // The list's part of the body runs from its first byte up to the font field. For the older
        // versions the text object's own part is cut out, from its time to the end of its last
        // command.
        const Bytes written =
            version >= 87 ? Bytes(body.bytes.begin(),
                                  body.bytes.begin() + static_cast<long>(body.fields.at("font").offset))
                          : Span(body, "obj[1].time", "obj[1].cmd[2].data");
        // Comparing inside EXPECT_TRUE keeps a failure from printing both byte arrays.
        EXPECT_TRUE(again == written);

        // Its frames draw the stored outlines; a relink builds them anew
        // in the fonts that are here.
        OwnedBuf frame;
        ASSERT_TRUE(file.fnGetFrame(frame, 0, 10, FRAME_WHOLE));
        ASSERT_TRUE(text->fnRelinkWholePath());
        EXPECT_GT(text->fnGetGraphics()->fnGetPathNo(), 0);
        OwnedBuf later;
        EXPECT_TRUE(file.fnGetFrame(later, 5, 10, FRAME_WHOLE));
    }
}

TEST(TextDocument, BadTextRecordsFailTheRead) {
    const struct {
        const char* what;
        std::string field;
        Bytes patch;
    } cases[] = {
        {"a command count of 2^31", "obj[1].cmds.count", U32(0x80000000u)},
        {"a matrix of 71 bytes", "obj[1].cmd[0].size", U32(71)},
        {"a distortion of 113 bytes", "obj[1].cmd[1].size", U32(113)},
        {"a text's character count of 2^31", "obj[1].text.record",
         [] {
             Bytes r = Copy(texttest::ReadHexFixture("text-ab-cd.hex"));
             const Bytes c = U32(0x80000000u);
             // The count is overwritten inside a copy of the record, so the patch is as long as
             // the field it replaces and everything after it stays in place.
             std::copy(c.begin(), c.end(), r.begin() + 84);
             return r;
         }()},
    };
    // One version from before the list record of 87 and one from after the blocks that start with
    // 88, so both ways of storing a text object meet the bad values.
    for (uint32_t version : {86u, 89u}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.what) + ", version " + std::to_string(version));
            DocSpec spec = TextDoc(version);
            // Removes the cuts TextDoc sets for 89, so no patched field is split between blocks;
            // 86 has none to remove.
            spec.cuts.clear();
            const std::string path = WriteTestFile("bad.zvx", WriteDoc(spec, {{c.field, c.patch}}).bytes);
            CzvxFile file;
            c32ResetDLLErrInfo();
            EXPECT_FALSE(file.fnReadFile(path.c_str()));
            EXPECT_EQ(LastError(), (ErrorRecord{4020, 19339, 0, 2}));
            // The square ahead of the text is intact, yet a read that fails later must not leave
            // it in the list.
            EXPECT_EQ(file.fnGetObjs().fnGetObjNo(), 0);
        }
    }
}

// Dark pixels (grey below 128) of a 24-bit frame.
std::vector<bool> Covered(const CBuf& buf, int w, int h) {
    const Bytes px = Pixels(buf);
    std::vector<bool> out(static_cast<size_t>(w) * h);
    // The three channels are summed and held against 384, which saves the division: grey 127 gives
    // 381 and counts as dark, grey 128 gives 384 and does not.
    for (size_t i = 0; i < out.size(); ++i)
        out[i] = (px[3 * i] + px[3 * i + 1] + px[3 * i + 2]) < 3 * 128;
    return out;
}

// Draws the two masks over each other for looking at by eye: black where both are set, 0xFF0000
// where a alone is, 0x0000FF where b alone is, and white elsewhere. Both masks must hold w times h
// entries, row by row.
void SaveMask(const std::vector<bool>& a, const std::vector<bool>& b, int w, int h, const std::string& name) {
    kn::Surface s(w, h, 0xFFFFFF);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const size_t i = static_cast<size_t>(y) * w + x;
            if (a[i] && b[i])
                s.SetPixel(x, y, 0x000000);
            else if (a[i])
                s.SetPixel(x, y, 0xFF0000);
            else if (b[i])
                s.SetPixel(x, y, 0x0000FF);
        }
    const std::string path = kntest::ScratchFolder("snapshots") + "/" + name;
    EXPECT_TRUE(kn::SavePng(s, path)) << path;
}

TEST(TextDocument, FrameCoversFreeTypesOwnRendering) {
    constexpr int kW = 400, kH = 140;
    const char* const kString = "Kinovia";
    // Coordinates count from the frame's centre, so with (400 - 1) / 2 = 199.5 and (140 - 1) / 2 =
    // 69.5 this point lies at pixel (11.8, 10.1), close to the top left corner, which leaves the
    // word room to run to the right.
    auto* o = new CObjText(CPointd(-187.7, -59.4), TXT_ALIGN_LEFT, 100, 0);
    OwnedObjs list;
    ASSERT_TRUE(list.fnAddObj(o, nullptr));
    ASSERT_EQ(o->fnInsertString(kString, texttest::Font(kFace, 72.0), 0, nullptr), 1);
    ASSERT_TRUE(o->fnRelinkWholePath());
    // Black, anti-aliased, on the frame's white.
    CzStyle black = ToStyle(Filled(0x000000));
    // Smoothed edges let both renderings be cut at about half coverage: the frame at grey below
    // 128, FreeType's bitmap at 128 and above.
    black.m_bAntiAliasing = 1;
    o->fnGetGraphics()->fnSetStyle(&black, STYLE_ALL);

    // The document as the writer lays it out from the object's state.
    DocSpec spec;
    spec.width = kW;
    spec.height = kH;
    spec.font = {0, 0, 0, 0};
    StyleBytes style;
    std::memcpy(style.data(), o->fnGetGraphics()->fnGetStyle(), style.size());
    ObjSpec s = Obj(Describe(*o->fnGetGraphics()), style);
    TextSpec t;
    // The record is stored from the live text here, not taken from the fixture, so it belongs to
    // the same word as the outlines described above.
    t.record = Copy(mfctest::Store([&](CArchive& ar) { ar << *o->fnGetText(); }));
    t.baseX = -187.7;
    t.baseY = -59.4;
    s.text = t;
    spec.objects = {s};
    const std::string path = WriteTestFile("kinovia.zvx", WriteDoc(spec).bytes);
    CzvxFile file;
    ASSERT_TRUE(file.fnReadFile(path.c_str())) << LastError();
    OwnedBuf frame;
    ASSERT_TRUE(file.fnGetFrame(frame, 0, 1, FRAME_WHOLE));
    const std::vector<bool> ours = Covered(frame, kW, kH);

    // FreeType renders each glyph, unhinted, at its pen position: the first
    // character's base point, then the unhinted advances at 96 pixels to
    // the em (72 points at 96 dots per inch). The document's origin is the
    // frame's centre, pixel ((w - 1) / 2, (h - 1) / 2).
    texttest::FtFont ft(kFace);
    ASSERT_TRUE(ft.ok());
    auto face = static_cast<FT_Face>(ft.face());
    // FreeType takes the size in 64ths of a point, and at 72 dots per inch a point is one pixel,
    // so 96 * 64 makes an em of 96 pixels. The width of 0 means the same as the height.
    ASSERT_EQ(FT_Set_Char_Size(face, 0, 96 * 64, 72, 72), 0);
    std::vector<bool> theirs(static_cast<size_t>(kW) * kH);
    const CPointd base = o->fnGetText()->fnGetChar(0)->fnGetBasePoint();
    double penX = base.x + (kW - 1) / 2.0;
    const double penY = base.y + (kH - 1) / 2.0;
    for (const char* p = kString; *p; ++p) {
        ASSERT_EQ(FT_Load_Char(face, static_cast<FT_ULong>(*p), FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP), 0);
        const int ix = static_cast<int>(std::floor(penX)), iy = static_cast<int>(std::floor(penY));
        // The pen is split into a whole pixel, added when the bitmap is placed, and a remainder
        // that shifts the outline before rendering. A pen at 12.3 gives ix 12 and a shift of 19
        // 64ths. The vertical shift is negated because FreeType's y axis points up and the frame's
        // points down.
        FT_Outline_Translate(&face->glyph->outline, static_cast<FT_Pos>(std::lround((penX - ix) * 64)),
                             -static_cast<FT_Pos>(std::lround((penY - iy) * 64)));
        ASSERT_EQ(FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL), 0);
        const FT_Bitmap& bm = face->glyph->bitmap;
        for (unsigned r = 0; r < bm.rows; ++r)
            for (unsigned col = 0; col < bm.width; ++col) {
                const int x = ix + face->glyph->bitmap_left + static_cast<int>(col);
                // bitmap_top counts upwards from the baseline to the bitmap's first row, so it is
                // subtracted, while bitmap_left is added.
                const int y = iy - face->glyph->bitmap_top + static_cast<int>(r);
                // Pixels are set and not cleared, so where the bitmaps of neighbouring glyphs
                // overlap, an empty corner of one does not wipe out the other. The bounds are
                // tested before the mask is indexed.
                if (x >= 0 && y >= 0 && x < kW && y < kH && bm.buffer[r * bm.pitch + col] >= 128)
                    theirs[static_cast<size_t>(y) * kW + x] = true;
            }
        // linearHoriAdvance is in 65536ths of a pixel here. Adding it as a double keeps the
        // fraction, so rounding does not build up over the word.
        penX += face->glyph->linearHoriAdvance / 65536.0;
    }
    size_t both = 0, either = 0;
    for (size_t i = 0; i < ours.size(); ++i) {
        both += ours[i] && theirs[i];
        either += ours[i] || theirs[i];
    }
    // Saved ahead of the assertions, so the picture is there to look at when they fail.
    SaveMask(ours, theirs, kW, kH, "kinovia-coverage.png");
    // Two empty masks would make the ratio below 0 / 0, and a handful of pixels would say little
    // about the fit.
    ASSERT_GT(either, 1000u);
    // The share of pixels dark in both among those dark in either: of 10000 such pixels, at most
    // 200 may be dark in one rendering alone.
    EXPECT_GE(static_cast<double>(both) / static_cast<double>(either), 0.98)
        << both << " of " << either << " pixels in both";
    std::printf("intersection over union %.4f (%zu of %zu pixels)\n",
                static_cast<double>(both) / static_cast<double>(either), both, either);
}

} // namespace
