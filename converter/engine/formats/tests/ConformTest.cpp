/*
 * Checks the tables that tie file extensions to format ids, the file-dialog filters built from
 * them, and the record of save options. Lookups go by table, because loading and saving support
 * different formats. A save record passes through FFSaveInit, which fills in the defaults, then
 * FFSaveSetType, which picks the format; after that it can be named, prepared for a frame size and
 * depth, or edited in a dialog. Records are compared in their stored byte form, so a change to an
 * unrelated stored field is noticed as well. The dialog tests share static switches and installed
 * callbacks, which they set before use.
 */
#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "converter/engine/base/Basic.h"
#include "converter/engine/base/Errors.h"
#include "converter/engine/base/tests/EngineTestSupport.h"
#include "converter/engine/formats/AviCodecs.h"
#include "converter/engine/formats/FFBasic.h"
#include "converter/engine/formats/conform.h"

using namespace framemill;

namespace {

// Starts the AVI codecs for each test, since default save options and AVI preparation need a
// codec. They are shut down before the base fixture, in the reverse of the order they were
// started.
class ConformTest : public enginetest::EngineBaseTest {
protected:
    void SetUp() override {
        EngineBaseTest::SetUp();
        AviCodecsStartup();
    }
    void TearDown() override {
        AviCodecsFinalize();
        EngineBaseTest::TearDown();
    }
};

TEST_F(ConformTest, ExtensionsFindTheirFormat) {
    struct Case {
        const char* name;
        LONG table;
        LONG id;
    };
    // The table matters as much as the name: ".mp2" gives 11 for loading but 18 for saving, and
    // ".gif" can be loaded but not saved. Case is ignored and the whole extension must match, so
    // ".jp" does not find ".jpe". A dot in a folder name does not count as the start of an
    // extension.
    const Case cases[] = {
        {"MOVIE.MPEG", kTableLoad, 11},
        {"a.mp2", kTableLoad, 11},
        {"a.mp2", kTableSave, 18},
        {"photo.J", kTableLoad, kUnsetMark}, // the row's ".J" is never matched: the test is in lower case
        {"photo.j", kTableLoad, kUnsetMark},
        {"x.jp", kTableLoad, kUnsetMark},
        {"x.jpe", kTableLoad, 8},
        {"x.mpe", kTableLoad, 11},
        {"x.mpe", kTableSave, kUnsetMark},
        {"clip.AVI", kTableSave, 6},
        {"tune.Mp3", kTableLoad, 11},
        {"noextension", kTableLoad, kUnsetMark},
        {"/home/me/my.folder/noextension", kTableLoad, kUnsetMark},
        {"C:\\My.Pictures\\pic.Tiff", kTableLoad, 10},
        {"picture.gif", kTableSave, kUnsetMark},
        {"picture.gif", kTableLoad, 4},
        {"x.rgba", kTableLoad, 13},
        {"x.rgba", kTableSave, kUnsetMark},
        {"x.", kTableLoad, kUnsetMark},
        {"x.pgm", kTableSave, kUnsetMark},
        {"x.ogg", 7, 19}, // any table other than 2 is the load table
    };
    for (const Case& c : cases)
        EXPECT_EQ(FFGetType(c.name, c.table), c.id) << c.name << " in table " << c.table;
}

TEST_F(ConformTest, RowsAndCapabilities) {
    QffDesc row;
    // The second argument is a position in the table, not a format id: row 0 holds id 7. Load rows
    // run from 0 to 18 and save rows from 0 to 16; a position outside the range returns false.
    ASSERT_TRUE(FFGetDesc(row, 0, kTableLoad));
    EXPECT_EQ(row.Id, 7);
    EXPECT_EQ(row.Caps, 26);
    EXPECT_EQ(row.Extensions, ".hav");
    ASSERT_TRUE(FFGetDesc(row, 18, kTableLoad));
    EXPECT_EQ(row.Id, 19);
    EXPECT_FALSE(FFGetDesc(row, 19, kTableLoad));
    EXPECT_FALSE(FFGetDesc(row, -1, kTableLoad));
    ASSERT_TRUE(FFGetDesc(row, 16, kTableSave));
    EXPECT_EQ(row.LongDescription, "OGG, Ogg Vorbis Audio");
    EXPECT_FALSE(FFGetDesc(row, 17, kTableSave));

    // Id 18 has a row for saving but none for loading, so the load lookup gives kUnsetMark. Its
    // save value 20 is 16 + 4 and lacks bit 8, which keeps it out of the picture filter tested
    // below.
    EXPECT_EQ(FFGetCaps(18, kTableLoad), kUnsetMark);
    EXPECT_EQ(FFGetCaps(18, kTableSave), 20);
    EXPECT_EQ(FFGetCaps(11, kTableLoad), 26); // the first row with the id
    EXPECT_EQ(FFGetCaps(4, kTableLoad), 11);
    EXPECT_TRUE(FFCanSave(18));
    EXPECT_FALSE(FFCanSave(4));
    EXPECT_FALSE(FFCanSave(16));
    EXPECT_TRUE(FFCanSave(15));
}

TEST_F(ConformTest, ExtensionListsBecomePatterns) {
    std::string patterns, display;
    FFConvExt_(".gif.giff", patterns, display);
    EXPECT_EQ(patterns, "*.gif;*.giff");
    EXPECT_EQ(display, "gif,giff");
    // Reuses the same strings to show that the call replaces their contents instead of adding to
    // them.
    FFConvExt_(".avi", patterns, display);
    EXPECT_EQ(patterns, "*.avi");
    EXPECT_EQ(display, "avi");
}

TEST_F(ConformTest, TheSaveFilterForMaskEight) {
    // Bit 8 is set in every row that has pictures: the movie and the still
    // formats, in label order after the combined entry.
    std::string filter;
    FFMakeSaveFilter(kCapVideo, kFilterLongLabel | kFilterListExtensions, filter);
    // The combined patterns and the entries are ordered differently: "*.tga" comes before "*.mpg"
    // in the first list, while the MPEG entry stands well before TGA. Each entry is a label and
    // its patterns separated by a bar, and no bar follows the final "*.*".
    const std::string expected =
        "All supported "
        "formats|*.avi;*.bmp;*.dib;*.flc;*.fli;*.hav;*.jpg;*.jpeg;*.pcx;*.png;*.tga;*.mpg;*.mpeg;"
        "*.m1v;*.m2v;*.rgb;*.sgi;*.ras;*.sun;*.im1;*.ppm;*.pnm;*.tif;*.tiff;*.xpm|"
        "AVI, Windows Audio Video Interleaved (avi)|*.avi|"
        "BMP/DIB, Windows Device Independent Bitmap (bmp,dib)|*.bmp;*.dib|"
        "FLIC/FLIC-Pro, Autodesk (flc,fli)|*.flc;*.fli|"
        "HAV, High quality Audio Video (hav)|*.hav|"
        "JPEG, Joint Photographic Experts Group (jpg,jpeg)|*.jpg;*.jpeg|"
        "MPEG, Moving Pictures Experts Group (mpg,mpeg,m1v,m2v)|*.mpg;*.mpeg;*.m1v;*.m2v|"
        "PCX, Zsoft Paintbrush (pcx)|*.pcx|"
        "PNG, Portable Network Graphics (png)|*.png|"
        "PPM, Portable PixelMap (ppm,pnm)|*.ppm;*.pnm|"
        "RAS, Sun Raster Image (ras,sun,im1)|*.ras;*.sun;*.im1|"
        "RGB, Silicon Graphics Image (rgb,sgi)|*.rgb;*.sgi|"
        "TGA, Truevision Targa (tga)|*.tga|"
        "TIFF, Tagged Image File Format (tif,tiff)|*.tif;*.tiff|"
        "XPM, X PixMap (xpm)|*.xpm|"
        "Any file (*.*)|*.*";
    EXPECT_EQ(filter, expected);
}

TEST_F(ConformTest, FilterOptionsChooseLabelsAndEntries) {
    std::string filter;
    // Sound only, short names, in label order; the combined patterns keep
    // table order.
    FFMakeLoadFilter(kCapSoundOnly, 0, filter);
    // WAV leads the combined patterns, as in the table, but comes last among the entries, which
    // are sorted by label.
    EXPECT_EQ(filter, "All supported formats|*.wav;*.mp3;*.mpa;*.mp2;*.ogg|"
                      "MPA|*.mp3;*.mpa;*.mp2|OGG|*.ogg|WAV|*.wav|Any file (*.*)|*.*");
    // Option 4: neither the combined nor the any-file entry.
    FFMakeLoadFilter(kCapSoundOnly, kFilterLongLabel | kFilterNoCombined, filter);
    // Without the any-file entry the text ends with a bar, because each format entry closes with
    // one.
    EXPECT_EQ(filter, "MP3/MPA, MPEG Audio Layer I/II/III|*.mp3;*.mpa;*.mp2|OGG, Ogg Vorbis Audio|*.ogg|"
                      "WAV, Windows Wave Sound|*.wav|");
    // Mask 0 takes every row.
    FFMakeLoadFilter(0, kFilterNoCombined, filter);
    // Every entry adds two bars, one after the label and one after the patterns, so the 19 load
    // rows give 38.
    EXPECT_EQ(std::count(filter.begin(), filter.end(), '|'), 2 * 19);
    // Upper-case "J" is listed like any other extension.
    FFMakeLoadFilter(kCapSingleImage, kFilterNoCombined, filter);
    EXPECT_NE(filter.find("JPEG|*.jpg;*.jpeg;*.jif;*.jfif;*.jpe;*.J|"), std::string::npos);
}

TEST_F(ConformTest, SaveOptionsDefaultsAndTheirStoredBytes) {
    QffSaveOpts options;
    options.FormatId = 6;
    FFSaveInit(options);
    // FFSaveInit fills in defaults but keeps a format id that was set before the call.
    EXPECT_EQ(options.FormatId, 6);
    BYTE bytes[kQffSaveOptsBytes];
    FFSaveOptsToBytes(options, bytes);

    // The golden record: every default at its offset, the AVI codec record
    // at 60 holding the defaults of 'cvid' and a zero handle.
    std::vector<BYTE> golden(kQffSaveOptsBytes, 0);
    // Stores a value low byte first, whatever the byte order of the machine: 0x64697663 becomes 63
    // 76 69 64, which reads "cvid".
    auto put = [&](size_t at, DWORD v) {
        for (int i = 0; i < 4; ++i)
            golden[at + i] = static_cast<BYTE>(v >> (8 * i));
    };
    put(0, 0xFFFFFFFF);
    put(4, 0xFFFFFFFF);
    put(8, 6);
    for (size_t at : {12u, 16u, 20u, 24u})
        put(at, 0xAF100D7C);
    put(28, 1);
    put(32, 1);
    put(36, 1);
    put(40, 1);
    put(44, 0);
    put(48, 1);
    put(52, 7);
    put(56, 1);
    // Offsets inside the codec record are added to its start at 60. The record takes 210 bytes, so
    // the fields after it begin at 60 + 210 = 270.
    put(60 + 4, 0x64697663); // 'cvid'
    put(60 + 194, 24);       // output depth
    put(60 + 198, 15);       // key frame every 15
    put(270, 85);
    put(274, 25);
    put(278, 1125);
    EXPECT_EQ(std::vector<BYTE>(bytes, bytes + kQffSaveOptsBytes), golden);

    // Reads the bytes into a fresh record and writes them out again; a field read from the wrong
    // offset would make the two byte blocks differ.
    QffSaveOpts back;
    FFSaveOptsFromBytes(bytes, back);
    BYTE again[kQffSaveOptsBytes];
    FFSaveOptsToBytes(back, again);
    EXPECT_EQ(std::memcmp(bytes, again, kQffSaveOptsBytes), 0);
    EXPECT_EQ(back.MpegBitRate, 1125);
    EXPECT_EQ(back.AviCodec.Handler, MakeFourCC('c', 'v', 'i', 'd'));
    EXPECT_EQ(back.AviCodec.Handle, nullptr);
}

TEST_F(ConformTest, CodecRecordStoredFieldByField) {
    QAviCodecRec r;
    r.Number = 3;
    r.Handler = MakeFourCC('M', 'J', 'P', 'G');
    // A non-zero handle, to show that it is left out of the stored form: bytes 8 to 11 stay zero
    // in the golden record and the handle reads back as null.
    r.Handle = reinterpret_cast<HIC>(static_cast<uintptr_t>(0x1234567887654321ull));
    SetShortText(r.Name, 16, "Motion JPEG");
    SetShortText(r.Description, 128, std::string(200, 'd')); // cut to 128
    r.HasAbout = -1;
    r.HasConfigure = 0;
    r.SupportsQuality = -1;
    r.SupportsTemporal = 0;
    r.SupportsDataRate = -1;
    r.CanEncode = -1;
    r.Compatible = -1;
    r.OutWidth = 320;
    r.OutHeight = 240;
    r.OutBits = 15;
    r.KeyFrames = 12;
    r.DataRate = 300;
    r.Quality = 85;
    BYTE bytes[kAviCodecRecBytes];
    AviCodecRecToBytes(r, bytes);
    std::vector<BYTE> golden(kAviCodecRecBytes, 0);
    auto put = [&](size_t at, DWORD v) {
        for (int i = 0; i < 4; ++i)
            golden[at + i] = static_cast<BYTE>(v >> (8 * i));
    };
    put(0, 3);
    put(4, 0x47504A4D);
    // Texts are stored as a length byte followed by a field of fixed size. The name has its length
    // at 12 and 16 bytes from 13; the description has its length at 29 and 128 bytes from 30, so
    // the numbers begin at 158.
    golden[12] = 11;
    std::memcpy(&golden[13], "Motion JPEG", 11);
    golden[29] = 128;
    std::memset(&golden[30], 'd', 128);
    // The thirteen numbers in stored order; true flags are -1 and so appear as 0xFFFFFFFF. The
    // output depth is entry 9 and lands at 158 + 4 * 9 = 194, the offset the save-options test
    // uses.
    const DWORD fields[] = {0xFFFFFFFF, 0,   0xFFFFFFFF, 0,  0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF,
                            320,        240, 15,         12, 300,        85};
    for (size_t i = 0; i < 13; ++i)
        put(158 + 4 * i, fields[i]);
    EXPECT_EQ(std::vector<BYTE>(bytes, bytes + kAviCodecRecBytes), golden);

    // A stored length beyond its field is cut to the field.
    bytes[12] = 200;
    QAviCodecRec back;
    AviCodecRecFromBytes(bytes, back);
    EXPECT_EQ(ShortText(back.Name, 16).size(), 16u);
    EXPECT_EQ(back.Handle, nullptr);
    EXPECT_EQ(back.Quality, 85);
    EXPECT_EQ(back.OutBits, 15);
}

TEST_F(ConformTest, TypesWithOptionsAndTheirNames) {
    QffSaveOpts o;
    FFSaveInit(o);
    FFSaveSetType(o, 2);
    EXPECT_EQ(o.HasOptions, 0);
    // These formats have settings to choose, marked by -1. The same record is reused for all ids,
    // so each FFSaveSetType call has to replace the flag left by the one before.
    for (LONG id : {1, 6, 7, 8, 9, 10, 11, 13, 14, 15}) {
        FFSaveSetType(o, id);
        EXPECT_EQ(o.HasOptions, -1) << id;
    }
    for (LONG id : {3, 5, 12, 17, 18, 19}) {
        FFSaveSetType(o, id);
        EXPECT_EQ(o.HasOptions, 0) << id;
    }

    struct Case {
        LONG id;
        std::function<void(QffSaveOpts&)> change;
        const char* name;
    };
    // A null change leaves the defaults in place. The name depends on the format's own field, so
    // clearing TgaRle does not affect format 2. Unknown values of HavCodec and MpegFormat give
    // "N/A", while a JPEG quality of 1000 is printed as it is, without a limit.
    const Case cases[] = {
        {8, nullptr, "JPEG quality: 85%"},
        {9, nullptr, "PNG compression level: 7 of 9"},
        {1, nullptr, "Run Length Encoding (RLE)"},
        {1, [](QffSaveOpts& x) { x.TgaRle = 0; }, "Uncompressed, full frames"},
        {13, [](QffSaveOpts& x) { x.SgiRle = 0; }, "Uncompressed, full frames"},
        {14, nullptr, "Run Length Encoding (RLE)"},
        {2, [](QffSaveOpts& x) { x.TgaRle = 0; }, "Run Length Encoding (RLE)"},
        {5, nullptr, "RLE + pixel difference from previous frame"},
        {7, nullptr, "HAV-FAST compression"},
        {7, [](QffSaveOpts& x) { x.HavCodec = 0; }, "HAV-BEST compression"},
        {7, [](QffSaveOpts& x) { x.HavCodec = 2; }, "N/A"},
        {10, nullptr, "Uncompressed, full frames"},
        {10, [](QffSaveOpts& x) { x.TiffCompression = 5; }, "Variable-Length-Code LZW"},
        {10, [](QffSaveOpts& x) { x.TiffCompression = 7; }, "JPEG DCT compression"},
        {10, [](QffSaveOpts& x) { x.TiffCompression = 32773; }, "PackBits (Macintosh RLE)"},
        {10, [](QffSaveOpts& x) { x.TiffCompression = 32946; }, "Deflate compression (ZIP)"},
        {11, nullptr, "MPEG-1 format"},
        {11, [](QffSaveOpts& x) { x.MpegFormat = 2; }, "MPEG-2 format"},
        {11, [](QffSaveOpts& x) { x.MpegFormat = 3; }, "N/A"},
        {15, nullptr, "Binary encoded"},
        {15, [](QffSaveOpts& x) { x.PnmAscii = 1; }, "ASCII encoded"},
        {8, [](QffSaveOpts& x) { x.JpegQuality = 1000; }, "JPEG quality: 1000%"},
        {6, nullptr, "(cvid) Cinepak Codec"},
        {6, [](QffSaveOpts& x) { x.AviCodec.Handler = MakeFourCC('D', 'I', 'B', ' '); },
         "(DIB ) Full frames, uncompressed"},
        {12, nullptr, "Uncompressed, full frames"},
    };
    for (const Case& c : cases) {
        QffSaveOpts x;
        // The change has to come after FFSaveInit, which would otherwise overwrite it with the
        // default.
        FFSaveInit(x);
        FFSaveSetType(x, c.id);
        if (c.change)
            c.change(x);
        std::string name;
        FFSaveCodecName(x, name);
        EXPECT_EQ(name, c.name) << c.id;
    }
}

TEST_F(ConformTest, PreparingFillsThePreparedFields) {
    QffSaveOpts o;
    FFSaveInit(o);
    FFSaveSetType(o, kFmtJPEG);
    // The result is the depth the frame will be saved in: 8 bits become 24 for JPEG, and below 15
    // becomes 16 for HAV and 32 becomes 24 for MPEG. TIFF keeps 8.
    EXPECT_EQ(FFSavePrepare(o, 64, 48, 8), 24);
    EXPECT_EQ(o.PreparedJpegQuality, 85);
    // JPEG fills in its own prepared quality and leaves the general option unset. This is checked
    // first, while the record is fresh, because the formats below do set that option.
    EXPECT_EQ(o.PreparedOption, kUnsetMark);

    FFSaveSetType(o, kFmtHAV);
    EXPECT_EQ(FFSavePrepare(o, 64, 48, 15), 16);
    EXPECT_EQ(o.PreparedOption, 1);
    EXPECT_EQ(o.PreparedHavKeyFrames, 25);

    FFSaveSetType(o, kFmtMPEG);
    EXPECT_EQ(FFSavePrepare(o, 64, 48, 32), 24);
    EXPECT_EQ(o.PreparedOption, 1);
    EXPECT_EQ(o.PreparedMpegBitRate, 1125);

    FFSaveSetType(o, kFmtTIFF);
    o.TiffCompression = 5;
    EXPECT_EQ(FFSavePrepare(o, 64, 48, 8), 8);
    EXPECT_EQ(o.PreparedOption, 5);

    FFSaveSetType(o, kFmtWAV);
    // Sound has no frame, so a size and depth of zero are accepted and the depth returned is 0.
    // GIF below has no save row and gets kUnsetMark instead.
    EXPECT_EQ(FFSavePrepare(o, 0, 0, 0), 0);
    FFSaveSetType(o, kFmtGIF);
    EXPECT_EQ(FFSavePrepare(o, 64, 48, 24), kUnsetMark);

    // AVI: the codec is made to fit the frame; the record takes the result.
    FFSaveSetType(o, kFmtAVI);
    EXPECT_EQ(FFSavePrepare(o, 64, 48, 24), 24);
    EXPECT_EQ(o.AviCodec.Handler, MakeFourCC('c', 'v', 'i', 'd'));
    // Resets the codec record, since the preparation above may have written its result into it.
    AviCodecDefaults(o.AviCodec, MakeFourCC('m', 's', 'v', 'c'));
    o.AviCodec.OutBits = 16;
    EXPECT_EQ(FFSavePrepare(o, 64, 48, 24), 15); // 16 coming back from a compressor is 15
    EXPECT_EQ(o.AviCodec.OutBits, 15);
    // DV cannot take the frame: the first fallback, 'cvid', can.
    AviCodecDefaults(o.AviCodec, MakeFourCC('d', 'v', 's', 'd'));
    EXPECT_EQ(FFSavePrepare(o, 64, 48, 24), 24);
    EXPECT_EQ(o.AviCodec.Handler, MakeFourCC('c', 'v', 'i', 'd'));
    // The refused DV attempt must leave no error behind once the fallback has succeeded.
    EXPECT_TRUE(ErrNone());
}

} // namespace

namespace {

// Stand-ins for the format option dialogs: each writes a marker into the
// fields it was given and presses OK, unless the test asks for Cancel.
struct ScriptedOptions {
    // The dialogs are installed as plain function pointers, so the answer to give and the call
    // count are kept in static members. A test sets them before each use.
    static inline bool ok = true;
    static inline int calls = 0;
    static bool One(LONG* field) {
        // Counts the call before looking at the answer, so a cancelled dialog is counted as well.
        ++calls;
        if (ok)
            *field = 4242;
        return ok;
    }
    // Writes two different markers, so that a caller passing its two fields in the wrong order is
    // caught.
    static bool Two(LONG* first, LONG* second) {
        ++calls;
        if (ok) {
            *first = 4242;
            *second = 4343;
        }
        return ok;
    }
    // Unlike the other dialogs, this one gets no pointer to a field. It hands its choice back
    // through AviSetOptions, and the quality of 55 lets the test tell it from the defaults.
    static bool ChooseMjpg(LONG, LONG, LONG) {
        ++calls;
        if (!ok)
            return false;
        QAviCodecRec r;
        AviCodecDefaults(r, MakeFourCC('M', 'J', 'P', 'G'));
        AviOptSetQuality(r, 55);
        AviSetOptions(r);
        return true;
    }
};

} // namespace

TEST_F(ConformTest, SaveDialogsEditTheFieldsOfTheirFormat) {
    QffSaveDialogs dialogs;
    dialogs.DlgTGA = dialogs.DlgTIF = dialogs.DlgSGI = dialogs.DlgRAS = dialogs.DlgPNM = dialogs.DlgJPG =
        dialogs.DlgPNG = &ScriptedOptions::One;
    dialogs.DlgHAV = dialogs.DlgMPG = &ScriptedOptions::Two;
    FFSetSaveDialogs(dialogs);
    AviSetSelectDialog(&ScriptedOptions::ChooseMjpg);

    struct Case {
        LONG id;
        std::function<LONG*(QffSaveOpts&)> first;
        std::function<LONG*(QffSaveOpts&)> second;
    };
    // The accessors take the record as an argument so that the same case can point into the
    // expected copy. The second one is null where a format's dialog edits a single field.
    const Case cases[] = {
        {kFmtTGA, [](QffSaveOpts& o) { return &o.TgaRle; }, nullptr},
        {kFmtTIFF, [](QffSaveOpts& o) { return &o.TiffCompression; }, nullptr},
        {kFmtSGI, [](QffSaveOpts& o) { return &o.SgiRle; }, nullptr},
        {kFmtRAS, [](QffSaveOpts& o) { return &o.RasRle; }, nullptr},
        {kFmtPNM, [](QffSaveOpts& o) { return &o.PnmAscii; }, nullptr},
        {kFmtJPEG, [](QffSaveOpts& o) { return &o.JpegQuality; }, nullptr},
        {kFmtPNG, [](QffSaveOpts& o) { return &o.PngLevel; }, nullptr},
        {kFmtHAV, [](QffSaveOpts& o) { return &o.HavCodec; }, [](QffSaveOpts& o) { return &o.HavKeyFrames; }},
        {kFmtMPEG, [](QffSaveOpts& o) { return &o.MpegFormat; },
         [](QffSaveOpts& o) { return &o.MpegBitRate; }},
    };
    for (const Case& c : cases) {
        for (bool ok : {true, false}) {
            QffSaveOpts options;
            FFSaveInit(options);
            FFSaveSetType(options, c.id);
            // Without options FFSaveDlg would return before opening a dialog, and the checks below
            // would say nothing about the fields.
            ASSERT_TRUE(options.HasOptions) << c.id;
            // The expected record starts as a copy and gets the markers just for OK, so after
            // Cancel all stored bytes must be unchanged.
            QffSaveOpts expected = options;
            if (ok) {
                *c.first(expected) = 4242;
                if (c.second)
                    *c.second(expected) = 4343;
            }
            ScriptedOptions::ok = ok;
            ScriptedOptions::calls = 0;
            EXPECT_EQ(FFSaveDlg(options, 64, 48, 24), ok) << c.id;
            EXPECT_EQ(ScriptedOptions::calls, 1) << c.id;
            BYTE got[kQffSaveOptsBytes], want[kQffSaveOptsBytes];
            FFSaveOptsToBytes(options, got);
            FFSaveOptsToBytes(expected, want);
            EXPECT_EQ(0, std::memcmp(got, want, sizeof got)) << "format " << c.id << (ok ? " OK" : " Cancel");
        }
    }

    // AVI: the record's codec goes into the dialog and the choice comes back.
    for (bool ok : {true, false}) {
        QffSaveOpts options;
        FFSaveInit(options);
        FFSaveSetType(options, kFmtAVI);
        // Kept because a cancelled dialog must leave the codec that was in the record before.
        const DWORD before = options.AviCodec.Handler;
        ScriptedOptions::ok = ok;
        EXPECT_EQ(FFSaveDlg(options, 64, 48, 24), ok);
        EXPECT_EQ(FourCCToStr(options.AviCodec.Handler), ok ? "MJPG" : FourCCToStr(before));
        if (ok) {
            // 55 was set inside the dialog, so finding it here shows that the whole chosen record
            // came back and not just the codec code.
            EXPECT_EQ(options.AviCodec.Quality, 55);
        }
    }

    // A format without options answers at once, without a dialog.
    QffSaveOpts pcx;
    FFSaveInit(pcx);
    FFSaveSetType(pcx, kFmtPCX);
    ScriptedOptions::calls = 0;
    EXPECT_TRUE(FFSaveDlg(pcx, 64, 48, 24));
    EXPECT_EQ(ScriptedOptions::calls, 0);

    FFSetSaveDialogs(QffSaveDialogs{});
    AviSetSelectDialog(nullptr);
}

TEST_F(ConformTest, WithoutInstalledDialogsAChoiceIsCancelled) {
    // Clears the dialogs itself instead of relying on an earlier test to have done so.
    FFSetSaveDialogs(QffSaveDialogs{});
    AviSetSelectDialog(nullptr);
    // One id for each kind of dialog: one field, two fields and the AVI codec choice. With none
    // installed, the answer must be false and the stored bytes must stay the same.
    for (LONG id : {kFmtTGA, kFmtHAV, kFmtAVI}) {
        QffSaveOpts options;
        FFSaveInit(options);
        FFSaveSetType(options, id);
        BYTE before[kQffSaveOptsBytes], after[kQffSaveOptsBytes];
        FFSaveOptsToBytes(options, before);
        EXPECT_FALSE(FFSaveDlg(options, 64, 48, 24)) << id;
        FFSaveOptsToBytes(options, after);
        EXPECT_EQ(0, std::memcmp(before, after, sizeof before)) << id;
    }
}
