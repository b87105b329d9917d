// Image sequences through the video file library and the plug-in's own
// entries: records, saving and reading back, the sequence file's bytes,
// naming, failures and packaging.

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "media/vio/imgseqio/tests/ImgSeqTestSupport.h"
#include "platform/kernel/Memory.h"
#include "platform/kernel/Profile.h"
#include "platform/suite/z32comm/ErrInfo.h"
#include "platform/user/TestDriver.h"
#include "tests/TestSupport.h"

namespace {

namespace fs = std::filesystem;
using namespace zistest;
using viotest::HostMovie;

// Runs an image-sequence plug-in for a video library against small files written into a scratch
// folder. Each test starts with the library initialised and ends with it shut down. Some calls go
// through the library's zVideo functions, others straight to a plug-in entry fetched by name with
// Get, and both work on the same record types. Saving is driven by HostMovie, which supplies the
// frames and logs the messages it receives; reading goes from Open through read-begin, read and
// read-end to freeing the record. Sequence files, damaged ones included, are built in memory with
// Header and Riff, so expected bytes don't come from the plug-in itself.
class ImgSeq : public ::testing::Test {
protected:
    // The fatal asserts skip the test body when the library or the format is missing, so no test
    // runs with an empty folder path and writes outside the scratch area.
    void SetUp() override {
        ASSERT_EQ(zVideoInit(), 1);
        ASSERT_GE(SequenceFormat(), 0) << "imgseqio.vio not found beside the library";
        folder = kntest::ScratchFolder("zis");
    }
    void TearDown() override { zVideoExit(); }
    // Saved options are picked up from this profile section when a save record is made, so a test
    // has to set them before host.Record or Save. Values are text; OutBits counts from 0, so "1"
    // is a format's second bit depth.
    static void Ini(const char* key, const char* value) {
        WritePrivateProfileString("ZIS_SaveOpt", key, value, "QUARRO32.INI");
    }
    std::string folder;
};

// Fetches just the code of the last recorded error; null is passed for the parts that are not
// wanted. Call c32ResetDLLErrInfo before the step under test, or an older code may be read.
int RecordedCode() {
    int code = 0;
    c32GetDLLErrorInfo(nullptr, &code, nullptr, nullptr, nullptr, nullptr);
    return code;
}

TEST_F(ImgSeq, FormatRecordOverGarbageHoldsTheTableAndZeros) {
    VIOFORMATINFO info;
    // Garbage first, so that a field the entry forgets to fill shows up as 0xA5 instead of passing
    // as a lucky zero.
    std::memset(&info, 0xA5, sizeof info);
    ASSERT_EQ(Get<ZVGETFORMATINFOPROC>("zvGetFormatInfo")(&info), 1);
    std::vector<BYTE> expect(388, 0);
    // Writes a dword at a byte offset, so the expected record is laid down by position and does
    // not depend on the struct declaration it is checking.
    auto put32 = [&](size_t at, DWORD v) { std::memcpy(&expect[at], &v, 4); };
    put32(0, 32), put32(4, 4), put32(8, 0x180E7), put32(12, 0x100E7);
    // Three bytes are copied here and 27 below, both without a terminator; the zeroed vector
    // supplies it, and the zeros after it are part of the comparison.
    std::memcpy(&expect[16], "ZIS", 3);
    std::memcpy(&expect[26], "Quarro Image Sequence files", 27);
    expect[74] = 1;
    put32(80, 32), put32(348, 1);
    EXPECT_EQ(std::memcmp(&info, expect.data(), 388), 0);
}

// Packs a save record, damages the packed bytes, unpacks them into a second record and packs that
// again. The second packing shows which values the plug-in really kept, since the options
// themselves are not visible in the record.
TEST_F(ImgSeq, SaveOptionsPackInto660BytesAndDamagedPositionsTakeTheDefaults) {
    int size = 0;
    // With no record and no buffer the entry just reports the size it needs.
    ASSERT_EQ(Get<ZVPACKSAVEDATAPROC>("zvPackSaveData")(nullptr, nullptr, &size), 1);
    EXPECT_EQ(size, 660);
    // Both settings must be in the profile before the record below is made; they come back at
    // offsets 638 and 648 of the packed bytes.
    Ini("OutBits", "1");
    Ini("AlphaChannel_Save", "1");
    HostMovie host;
    VIOSAVEINFO save = host.Record(SequenceFormat());
    // Four bytes take the terminator along, so the dword reads as the string "PNG".
    std::memcpy(&save.dwCompression, "PNG", 4);
    ASSERT_EQ(zVideoGetSaveFileInfo(&save), 1);
    EXPECT_EQ(save.wBitCount, 24);
    // The 0xEE fill makes the comparison with zeros meaningful: bytes without a value have to be
    // written as zero, not left alone.
    std::vector<BYTE> packed(660, 0xEE);
    size = 660;
    ASSERT_EQ(Get<ZVPACKSAVEDATAPROC>("zvPackSaveData")(&save, packed.data(), &size), 1);
    std::vector<BYTE> expect(660, 0);
    expect[636] = 2; // PNG, after TGA and BMP
    expect[638] = 1; // the second type: 24 bits
    expect[640] = 24;
    expect[648] = 1; // alpha
    EXPECT_EQ(packed, expect);

    // Positions and bits that no format has are not trusted.
    packed[636] = 99, packed[638] = 7, packed[640] = 77;
    VIOSAVEINFO other = host.Record(SequenceFormat());
    // Damaged options are no error: the call succeeds and falls back. Position 99 becomes 0, type
    // 7 becomes 0, and 77 bits become the 8 bits that belong to that first type.
    ASSERT_EQ(Get<ZVUNPACKSAVEDATAPROC>("zvUnPackSaveData")(&other, packed.data(), 660), 1);
    EXPECT_EQ(other.wBitCount, 8); // TGA's first type
    std::vector<BYTE> again(660);
    ASSERT_EQ(Get<ZVPACKSAVEDATAPROC>("zvPackSaveData")(&other, again.data(), &size), 1);
    EXPECT_EQ(again[636], 0);
    EXPECT_EQ(again[638], 0);
    EXPECT_EQ(again[640], 8);
    EXPECT_EQ(Get<ZVFREESAVEOPTIONINFOPROC>("zvFreeSaveOptionInfo")(&other), 1);
    EXPECT_EQ(Get<ZVFREESAVEOPTIONINFOPROC>("zvFreeSaveOptionInfo")(&other), 1); // nothing attached

    // The settings summary: the host's word and the format position.
    size = 0;
    // Again a sizing call with a null buffer: two dwords, 8 bytes.
    ASSERT_EQ(Get<ZVSETSETTINGSBUFPROC>("zvSetSettingsBufFromSaveData")(&save, nullptr, &size), 1);
    EXPECT_EQ(size, 8);
    // b[0] is an arbitrary host word; b[1] equals the format position 2 that a is about to
    // receive, so the first comparison has matching formats.
    DWORD a[2] = {}, b[2] = {9, 2};
    size = 8;
    ASSERT_EQ(Get<ZVSETSETTINGSBUFPROC>("zvSetSettingsBufFromSaveData")(&save, a, &size), 1);
    EXPECT_EQ(a[1], 2u);
    // 4 is the answer for equal format positions, 2 against 2. Changing b[1] to 3 below brings it
    // down to 2.
    EXPECT_EQ(Get<ZVCOMPAREVIOSETTINGSPROC>("zvCompareVioSettings")(a, b), 4);
    b[1] = 3;
    EXPECT_EQ(Get<ZVCOMPAREVIOSETTINGSPROC>("zvCompareVioSettings")(a, b), 2);
    // A buffer of 4 bytes cannot hold the 8, and the entry answers 0 instead of writing a part.
    size = 4;
    EXPECT_EQ(Get<ZVSETSETTINGSBUFPROC>("zvSetSettingsBufFromSaveData")(&save, a, &size), 0);
    zVideoFreeSaveFileInfo(&save);
}

// Checks two routes into the shared error record: a numbered error from a plug-in entry, and a
// failed read through the library that also records a text. The module number tells the two apart,
// 17401 and 17402.
TEST_F(ImgSeq, TheErrorRoutineRecordsCodesAndStrings) {
    c32ResetDLLErrInfo();
    // The entry returns the recorded code less 19000, here -14996, so the caller sees a negative
    // result while the record keeps 4004.
    EXPECT_EQ(Get<ZVCHECKFORMATPROC>("zvCheckFormat")((folder + "/missing.zis").c_str()), 4004 - 19000);
    int code = 0, module = 0, function = 0, place = 0;
    c32GetDLLErrorInfo(nullptr, &code, nullptr, &module, &function, &place);
    EXPECT_EQ(code, 4004);
    EXPECT_EQ(module, 17401);
    EXPECT_EQ(function, 3);
    EXPECT_EQ(place, 1);
    // Codes of 0 and below record the plug-in's string (code + 7999).
    WriteTarga(folder + "/IMG0000.TGA", 4, 2, 1);
    WriteSequence(folder + "/s.zis", Header(folder + "/IMG0000.TGA", 1, 25000, 4, 2, 24));
    VIOFILEINFO info = Open(folder + "/s.zis");
    void* reader = nullptr;
    int flags = 1;
    ASSERT_EQ(zVideoReadVideoBegin(&info, &flags, &reader, 0), 1);
    LPBITMAPINFOHEADER dib = nullptr;
    // The sequence has one frame. Index 1, the frame count itself, would still be taken as the
    // last image, so 2 is the first index out of range.
    EXPECT_EQ(zVideoReadVideo(&info, 2, &dib, nullptr, reader), -998);
    char text[C32_ERRTEXT_SIZE] = {0};
    c32GetDLLErrorInfo(text, &code, nullptr, &module, nullptr, nullptr);
    EXPECT_EQ(code, 19002);
    EXPECT_STREQ(text, "Invalid file.");
    EXPECT_EQ(module, 17402);
    zVideoReadVideoEnd(&info, reader);
    zVideoFreeFileInfo(&info);
}

// A full round trip: save with alpha, check the message order and the files, read back pixel by
// pixel, then let outside tools judge the PNG files if they are installed.
TEST_F(ImgSeq, TwelveFramesWithAlphaGoOutAsPngAndComeBackExactly) {
    Ini("OutBits", "1");
    Ini("AlphaChannel_Save", "1");
    HostMovie host;
    // The host has to offer alpha besides the AlphaChannel_Save setting being on; the GETALPHA
    // messages expected below depend on the save asking for masks.
    host.hostCaps = VIO_HOST_ALPHA;
    const std::string path = folder + "/movie.zis";
    ASSERT_EQ(Save(host, path, "PNG"), 1);
    // The output name first, then begin, the format, and per frame the
    // frame, its mask and "done"; the sequence file's three asks; the ends.
    std::vector<int> want = {VIO_MSG_OUTPUTNAME, VIO_MSG_BEGIN, VIO_MSG_VIDEOFORMAT};
    // Three messages for each of the 12 frames, in a fixed order: 36 between the 3 opening and the
    // 5 closing ones, 44 in all.
    for (int i = 0; i < 12; ++i)
        want.insert(want.end(), {VIO_MSG_GETFRAME, VIO_MSG_GETALPHA, VIO_MSG_FRAMEDONE});
    want.insert(want.end(),
                {VIO_MSG_PREVIEW, VIO_MSG_SUBJECT, VIO_MSG_DESCRIPTION, VIO_MSG_FINISHED, VIO_MSG_END});
    EXPECT_EQ(host.Messages(), want);
    // Twelve images and the sequence file. The fixed indexes below rely on upper-case names
    // sorting before "movie.zis".
    std::vector<std::string> files = Files(folder);
    ASSERT_EQ(files.size(), 13u);
    EXPECT_EQ(files[0], "MOVIE0000.PNG");
    EXPECT_EQ(files[11], "MOVIE0011.PNG");
    EXPECT_EQ(files[12], "movie.zis");

    EXPECT_EQ(Get<ZVCHECKFORMATPROC>("zvCheckFormat")(path.c_str()), 1);
    VIOFILEINFO info = Open(path);
    EXPECT_EQ(info.dwFileKind, static_cast<DWORD>(VIO_ID_IMAGESEQUENCE));
    EXPECT_EQ(info.dwFrames, 12u);
    EXPECT_EQ(info.wWidth, 33);
    EXPECT_EQ(info.wHeight, 17);
    EXPECT_EQ(info.wBitCount, 24);
    EXPECT_EQ(info.dwRate, 24000u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&info.dwCompression)), "PNG");
    EXPECT_EQ(info.wHasAudio, 0);
    VIOFORMATINFO format{};
    zVideoGetFormatInfo(static_cast<int>(info.dwFormat), &format);
    EXPECT_EQ(format.dwLinkedFiles, 1u);
    EXPECT_EQ(zVideoCheckAndLink(nullptr, &info, 0), 1);
    void* reader = nullptr;
    // 3 asks for colour and mask together; the tests that read colour alone pass 1 and a null mask
    // pointer. The value is also an output, hence the check that it is still 3.
    int flags = 3;
    ASSERT_EQ(zVideoReadVideoBegin(&info, &flags, &reader, 0), 1);
    EXPECT_EQ(flags, 3);
    for (int f = 0; f < 12; ++f) {
        LPBITMAPINFOHEADER colour = nullptr, mask = nullptr;
        // The bitmaps are not freed here, unlike the preview from zVideoGetPreview, which the
        // caller frees.
        ASSERT_EQ(zVideoReadVideo(&info, f, &colour, &mask, reader), 1);
        ASSERT_NE(mask, nullptr);
        // A width of 33 gives 99 colour bytes a row, padded to 100 in a DIB, so a mistake in the
        // row stride shifts the pixels and fails here. The fatal asserts stop at the first of 6732
        // pixels that differs.
        for (int y = 0; y < 17; ++y)
            for (int x = 0; x < 33; ++x) {
                BYTE want3[3], got[3];
                HostMovie::Pixel(f, x, y, want3);
                viotest::DibPixel(colour, x, y, got);
                ASSERT_EQ(std::memcmp(want3, got, 3), 0) << f << " " << x << "," << y;
                ASSERT_EQ(viotest::DibValue8(mask, x, y), HostMovie::Opacity(f, x, y)) << f;
            }
    }
    // The frame count itself reads the last image.
    LPBITMAPINFOHEADER last = nullptr;
    EXPECT_EQ(zVideoReadVideo(&info, 12, &last, nullptr, reader), 1);
    zVideoReadVideoEnd(&info, reader);
    zVideoFreeFileInfo(&info);
    EXPECT_EQ(info.dwFileKind, 0u);

    std::vector<std::string> images;
    for (const std::string& name : files)
        if (name != "movie.zis")
            images.push_back(folder + "/" + name);
    // The outside tools are optional: without them the test still passes on the plug-in's own
    // reading.
    if (kntest::HaveTool("pngcheck")) {
        std::vector<std::string> check = {"pngcheck", "-q"};
        check.insert(check.end(), images.begin(), images.end());
        EXPECT_EQ(kntest::RunTool(check), 0);
    }
    if (kntest::HaveTool("identify")) {
        // The format string has no newline, so the output is one run of identical entries, one per
        // image, and their order does not matter.
        std::vector<std::string> identify = {"identify", "-format", "%w %h %[channels];"};
        identify.insert(identify.end(), images.begin(), images.end());
        std::string sizes, expect;
        for (size_t i = 0; i < images.size(); ++i)
            expect += "33 17 srgba;";
        ASSERT_EQ(kntest::RunTool(identify, &sizes), 0);
        EXPECT_EQ(sizes, expect);
    }
}

// Compares the saved file with one assembled by hand, then reads texts and preview back from it.
// Chunk order counts: header, preview, subject, and the description in a LIST.
TEST_F(ImgSeq, TheSequenceFileIsWrittenByteForByte) {
    HostMovie host;
    host.width = 2, host.height = 2, host.frames = 3, host.rate = 25000;
    host.subject = "Sub";
    host.description = "Desc";
    // A 2 x 2 preview, 24 bits: header and two padded rows.
    std::vector<BYTE> preview(40 + 16, 0);
    BITMAPINFOHEADER* h = reinterpret_cast<BITMAPINFOHEADER*>(preview.data());
    // A row of two 24-bit pixels is 6 bytes, padded to 8; two rows give the 16 image bytes.
    h->biSize = 40, h->biWidth = 2, h->biHeight = 2, h->biPlanes = 1, h->biBitCount = 24, h->biSizeImage = 16;
    for (int i = 40; i < 56; ++i)
        preview[i] = static_cast<BYTE>(i);
    host.preview = preview;
    const std::string path = folder + "/clip.zis";
    ASSERT_EQ(Save(host, path, "TGA"), 1);
    // The last argument is 8 bits because this test sets no OutBits, and 8 is the first type of
    // TGA. The path holds the upper-case name the save makes from "clip".
    std::vector<BYTE> header = Header(folder + "/CLIP0000.TGA", 3, 25000, 2, 2, 8);
    // A DISP chunk opens with a format dword: 8 in front of the bitmap here, 1 in front of the
    // subject text below.
    std::vector<BYTE> disp = {8, 0, 0, 0};
    disp.insert(disp.end(), preview.begin(), preview.end());
    const std::vector<BYTE> text = {1, 0, 0, 0, 'S', 'u', 'b', 0};
    // The inner chunk counts 5 bytes, "Desc" and its terminator. The last zero is the RIFF pad
    // byte that brings an odd chunk to an even length; it is not counted in the 5.
    const std::vector<BYTE> info = {'I', 'N', 'F', 'O', 'I', 'S', 'B', 'J', 5,
                                    0,   0,   0,   'D', 'e', 's', 'c', 0,   0};
    const std::vector<BYTE> expect =
        Riff("ZISQ", {{"ISHR", header}, {"DISP", disp}, {"DISP", text}, {"LIST", info}});
    const std::vector<BYTE> written = ReadBytes(path);
    // The sizes must agree first, or the loop below would read past the end of the shorter vector.
    ASSERT_EQ(written.size(), expect.size());
    for (size_t i = 0; i < expect.size(); ++i)
        ASSERT_EQ(written[i], expect[i]) << "byte " << i;

    VIOFILEINFO record = Open(path);
    char buffer[64] = {0};
    // The sizes asked for: the chunk's bytes less the format dword, plus one.
    EXPECT_EQ(zVideoGetMiscData(&record, VIO_MISC_SUBJECT, nullptr, 0), 5);
    // The return value stays the full size, 5, even though the 3-byte buffer takes just "Su" and a
    // terminator. A caller can tell from this that the text was cut.
    EXPECT_EQ(zVideoGetMiscData(&record, VIO_MISC_SUBJECT, buffer, 3), 5);
    EXPECT_STREQ(buffer, "Su"); // cut to the buffer
    // The chunk's 5 bytes plus one, counted like the subject's 8 - 4 + 1 = 5. The format name
    // below gives 11 characters plus one, 12.
    EXPECT_EQ(zVideoGetMiscData(&record, VIO_MISC_DESCRIPTION, buffer, sizeof buffer), 6);
    EXPECT_STREQ(buffer, "Desc");
    EXPECT_EQ(zVideoGetMiscData(&record, VIO_MISC_COMPRESSION, buffer, sizeof buffer), 12);
    EXPECT_STREQ(buffer, "Targa Files");
    LPBITMAPINFOHEADER back = nullptr;
    ASSERT_EQ(zVideoGetPreview(&record, &back), 1);
    EXPECT_EQ(std::memcmp(back, preview.data(), preview.size()), 0);
    // The preview comes as a pointer into global memory that the caller owns; GlobalHandle turns
    // it back into the handle that GlobalFree needs.
    GlobalFree(GlobalHandle(back));
    zVideoFreeFileInfo(&record);
}

TEST_F(ImgSeq, APreviewWithABitmapFileHeaderInFrontReads) {
    WriteTarga(folder + "/A0000.TGA", 2, 2, 3);
    std::vector<BYTE> disp = {8, 0, 0, 0, 'B', 'M'};
    // The format dword and a 14-byte file header, of which "BM" alone is filled in. Its offset
    // field stays zero, so the bitmap has to be found by the header's fixed size.
    disp.resize(4 + 14, 0);
    std::vector<BYTE> dib(40 + 16, 0);
    BITMAPINFOHEADER* h = reinterpret_cast<BITMAPINFOHEADER*>(dib.data());
    h->biSize = 40, h->biWidth = 2, h->biHeight = 2, h->biPlanes = 1, h->biBitCount = 24;
    // One marked pixel byte, the fifth after the 40-byte header, so that a bitmap copied from the
    // wrong offset cannot match.
    dib[44] = 0x7F;
    disp.insert(disp.end(), dib.begin(), dib.end());
    // A text chunk of another clipboard format in front is passed over.
    const std::vector<BYTE> other = {2, 0, 0, 0, 1, 2, 3, 4};
    WriteSequence(folder + "/p.zis", Header(folder + "/A0000.TGA", 1, 30000, 2, 2, 24),
                  {{"DISP", other}, {"DISP", disp}});
    VIOFILEINFO info = Open(folder + "/p.zis");
    LPBITMAPINFOHEADER back = nullptr;
    ASSERT_EQ(zVideoGetPreview(&info, &back), 1);
    EXPECT_EQ(std::memcmp(back, dib.data(), dib.size()), 0);
    GlobalFree(GlobalHandle(back));
    zVideoFreeFileInfo(&info);
}

// Frame 1 of a two-frame sequence whose first image is `first`: its
// image is the next name, or there is none.
TEST_F(ImgSeq, ImagesAreNamedByTheIncrementRule) {
    // The second name is also what the test creates on disk, with another seed, so the colour read
    // shows which file was opened.
    struct Case {
        std::string first, second; // "" when there is no next name
    };
    // Makes the full path exactly 259 characters: folder, slash, the run of "a" and the 6 of
    // "99.tga". Counting on to 100 adds a digit and makes 260, which leaves no room for a
    // terminator in a 260-byte path, so no next name is expected.
    std::string longName = std::string(259 - folder.size() - 1 - 6, 'a') + "99.tga";
    // The carry keeps the width where there are leading zeros (0999 to 1000) and lengthens the
    // name where there are none (99 to 100). Just the final run of digits counts, so the 1 in
    // "take1_9" stays. A name without final digits has no successor.
    const std::vector<Case> cases = {{"clip0999.tga", "clip1000.tga"},
                                     {"clip99.tga", "clip100.tga"},
                                     {"take1_9.tga", "take1_10.tga"},
                                     {"clip.tga", ""},
                                     {longName, ""}};
    for (const Case& c : cases) {
        const std::string first = folder + "/" + c.first;
        ASSERT_EQ(first.size() < 260, true);
        WriteTarga(first, 3, 2, 1);
        if (!c.second.empty())
            WriteTarga(folder + "/" + c.second, 3, 2, 2);
        WriteSequence(folder + "/n.zis", Header(first, 2, 30000, 3, 2, 24));
        VIOFILEINFO info = Open(folder + "/n.zis");
        void* reader = nullptr;
        int flags = 1;
        ASSERT_EQ(zVideoReadVideoBegin(&info, &flags, &reader, 0), 1);
        LPBITMAPINFOHEADER dib = nullptr;
        EXPECT_EQ(zVideoReadVideo(&info, 0, &dib, nullptr, reader), 1) << c.first;
        BYTE rgb[3];
        viotest::DibPixel(dib, 0, 0, rgb);
        EXPECT_EQ(rgb[0], 7) << c.first; // seed 1: red 7
        // Frame 1 lies inside the claimed two frames, so a failure here comes from the name and
        // not from the range check.
        const int next = zVideoReadVideo(&info, 1, &dib, nullptr, reader);
        if (c.second.empty()) {
            EXPECT_EQ(next, -998) << c.first;
        } else {
            ASSERT_EQ(next, 1) << c.first;
            viotest::DibPixel(dib, 0, 0, rgb);
            // Seed 2 gives red 14, twice the 7 of seed 1: the second file was read, not the first
            // one again.
            EXPECT_EQ(rgb[0], 14) << c.first;
        }
        zVideoReadVideoEnd(&info, reader);
        zVideoFreeFileInfo(&info);
    }
    // Output names: the name, "_" after a final digit, "0000", the extension.
    for (const auto& [name, image] : std::vector<std::pair<std::string, std::string>>{
             {"movie.zis", "MOVIE0000.TGA"}, {"take2.zis", "TAKE2_0000.TGA"}}) {
        // The underscore in the second name keeps its own 2 out of the counter; without it
        // "TAKE20000" would end in the single number 20000.
        HostMovie host;
        host.frames = 1;
        ASSERT_EQ(Save(host, folder + "/" + name, "TGA"), 1);
        EXPECT_TRUE(fs::exists(folder + "/" + image)) << image;
    }
}

// Frame n's name is the first one counted on n times; a far frame of a
// long sequence is named at once, not by counting (the fuzzer found a
// claimed two billion frames taking minutes).
TEST_F(ImgSeq, AFarFrameIsNamedInOneStep) {
    // The frame count goes into the sequence header as claimed; the images for it need not exist.
    struct Case {
        std::string first;
        DWORD frames;
        int frame;
        std::string image;
    };
    // Start number plus frame index: 998 + 5 = 1003, 98 + 3 = 101, 9 + 191 = 200. The last case
    // starts at ten zeros and asks for the last of two billion frames, an index that still fits a
    // signed 32-bit int.
    const std::vector<Case> cases = {{"CLIP0998.TGA", 10, 5, "CLIP1003.TGA"},
                                     {"A98.TGA", 5, 3, "A101.TGA"},
                                     {"B9.TGA", 200, 191, "B200.TGA"},
                                     {"F0000000000.TGA", 2000000000, 1999999999, "F1999999999.TGA"}};
    for (const Case& c : cases) {
        WriteTarga(folder + "/" + c.first, 3, 2, 1);
        // Besides the first image just the wanted one is on disk, so finding it cannot depend on
        // the images between them.
        WriteTarga(folder + "/" + c.image, 3, 2, 2);
        WriteSequence(folder + "/far.zis", Header(folder + "/" + c.first, c.frames, 30000, 3, 2, 24));
        VIOFILEINFO info = Open(folder + "/far.zis");
        void* reader = nullptr;
        int flags = 1;
        ASSERT_EQ(zVideoReadVideoBegin(&info, &flags, &reader, 0), 1);
        LPBITMAPINFOHEADER dib = nullptr;
        ASSERT_EQ(zVideoReadVideo(&info, c.frame, &dib, nullptr, reader), 1) << c.image;
        BYTE rgb[3];
        viotest::DibPixel(dib, 0, 0, rgb);
        EXPECT_EQ(rgb[0], 14) << c.image; // seed 2
        zVideoReadVideoEnd(&info, reader);
        zVideoFreeFileInfo(&info);
    }
}

TEST_F(ImgSeq, FailedSavesKeepWhatWasThereAndRemoveOnlyTheirOwnImages) {
    kn::TestDriver driver;
    const std::string path = folder + "/clip.zis";
    // An image from elsewhere where the third image would go.
    WriteTarga(folder + "/CLIP0002.TGA", 33, 17, 9);
    const std::vector<BYTE> stranger = ReadBytes(folder + "/CLIP0002.TGA");
    {
        HostMovie host;
        // Frames count from 0: the first two images are written, then the third is refused. Those
        // two must go again, while CLIP0002.TGA, which this save had not written, stays byte for
        // byte.
        host.refuseFrameAt = 2;
        EXPECT_LE(Save(host, path, "TGA"), 0);
        // The host gets its end message after a refused save too, so it can rely on it for its own
        // cleanup.
        EXPECT_EQ(host.Messages().back(), VIO_MSG_END);
        EXPECT_EQ(Files(folder), std::vector<std::string>{"CLIP0002.TGA"});
        EXPECT_EQ(ReadBytes(folder + "/CLIP0002.TGA"), stranger);
    }
    {
        HostMovie host;
        host.refuseFrameAt = 0; // nothing written at all
        EXPECT_LE(Save(host, path, "TGA", 1), 0);
        EXPECT_EQ(Files(folder), std::vector<std::string>{"CLIP0002.TGA"});
    }
    {
        // "No" to replacing: the question comes once, nothing changes.
        HostMovie host;
        // The answer has to be set up before Save, which does not return while the message box is
        // open.
        driver.OnModal([&](kn::ModalLoop& loop) { driver.Click(GetDlgItem(loop.window, IDNO)); });
        EXPECT_LE(Save(host, path, "TGA"), 0);
        ASSERT_EQ(driver.MessageBoxes().size(), 1u);
        EXPECT_EQ(driver.MessageBoxes()[0].text, "Some image sequence files already exist. Replace them?");
        // The host is told before and after the box, and the two messages must balance even when
        // the answer is "No".
        EXPECT_EQ(host.Count(VIO_MSG_BOXBEGIN), 1);
        EXPECT_EQ(host.Count(VIO_MSG_BOXEND), 1);
        EXPECT_EQ(ReadBytes(folder + "/CLIP0002.TGA"), stranger);
        EXPECT_FALSE(fs::exists(path));
    }
    {
        // A cancel after frame 10, keeping what was written: 11 images.
        HostMovie host;
        // Frames 0 to 10 are done when the cancel comes, which makes 11. The folder then holds 12
        // files: 11 images, the earlier CLIP0002.TGA among them, and the sequence file.
        host.cancelAfterFrame = 10;
        driver.OnModal([&](kn::ModalLoop& loop) { driver.Click(GetDlgItem(loop.window, IDYES)); });
        ASSERT_EQ(Save(host, path, "TGA", 1), 1);
        VIOFILEINFO info = Open(path);
        EXPECT_EQ(info.dwFrames, 11u);
        zVideoFreeFileInfo(&info);
        EXPECT_EQ(Files(folder).size(), 12u);
    }
}

// Feeds broken files to the plug-in's entry and to the library, then reads a sound file that lacks
// an image. Code 4005 stands for a wrong form type, 4020 for a header that is missing, cut short
// or without frames.
TEST_F(ImgSeq, DamagedSequenceFilesAreRefused) {
    WriteTarga(folder + "/B0000.TGA", 4, 4, 1);
    const std::vector<BYTE> good = Header(folder + "/B0000.TGA", 1, 30000, 4, 4, 24);
    struct Case {
        std::string name;
        std::vector<BYTE> bytes;
        int code;
    };
    std::vector<BYTE> zero = good;
    // Offset 528 holds the low byte of the frame count; the count is 1 here, so clearing this byte
    // makes it 0.
    zero[528] = 0;
    // 300 bytes end well before the frame count at 528, so the chunk is present but cannot supply
    // it.
    std::vector<BYTE> shortHeader(good.begin(), good.begin() + 300);
    std::vector<Case> cases = {
        {"form", Riff("AVI ", {{"ISHR", good}}), 4005},
        {"count0", Riff("ZISQ", {{"ISHR", zero}}), 4020},
        {"short", Riff("ZISQ", {{"ISHR", shortHeader}}), 4020},
        {"nochunk", Riff("ZISQ", {{"DISP", {1, 0, 0, 0}}}), 4020},
        {"tiny", {'R', 'I', 'F', 'F'}, 4020},
    };
    // A good file cut at every length reads or is refused; none crashes.
    const std::vector<BYTE> whole = Riff("ZISQ", {{"ISHR", good}});
    // Starting at 12 leaves "RIFF", the size and the form type whole, so the form check passes and
    // the code must be 4020, not 4005. The loop stops short of the full length, where the file
    // would be good.
    for (size_t cut = 12; cut < whole.size(); cut += 57)
        cases.push_back({"cut", std::vector<BYTE>(whole.begin(), whole.begin() + cut), 4020});
    for (const Case& c : cases) {
        WriteBytes(folder + "/bad.zis", c.bytes);
        c32ResetDLLErrInfo();
        VIOFILEINFO info{};
        // Calling the entry directly means filling in the size and file name by hand.
        info.dwSize = sizeof info;
        std::snprintf(info.szFileName, sizeof info.szFileName, "%s", (folder + "/bad.zis").c_str());
        EXPECT_LT(Get<ZVGETFILEINFOPROC>("zvGetFileInfo")(&info), 0) << c.name;
        EXPECT_EQ(RecordedCode(), c.code) << c.name;
        // A refused file must leave nothing attached to the record, since this loop does not free
        // it.
        EXPECT_EQ(info.pPrivate, nullptr);
        // Through the library: refused too, by whichever format took it.
        int result = 0;
        Open(folder + "/bad.zis", &result);
        EXPECT_LE(result, 0) << c.name;
    }
    // A sequence whose image went away fails on that frame only.
    WriteSequence(folder + "/gone.zis", Header(folder + "/B0000.TGA", 2, 30000, 4, 4, 24));
    VIOFILEINFO info = Open(folder + "/gone.zis");
    // The header claims two frames but B0001.TGA was not created, so the link check reports 0;
    // reading can begin all the same.
    EXPECT_EQ(zVideoCheckAndLink(nullptr, &info, 0), 0);
    void* reader = nullptr;
    int flags = 3;
    ASSERT_EQ(zVideoReadVideoBegin(&info, &flags, &reader, 0), 1);
    LPBITMAPINFOHEADER dib = nullptr, mask = nullptr;
    // The missing frame is read before the good one on purpose: the failure must not spoil the
    // reader for the read that follows.
    EXPECT_EQ(zVideoReadVideo(&info, 1, &dib, &mask, reader), -998);
    ASSERT_EQ(zVideoReadVideo(&info, 0, &dib, &mask, reader), 1);
    EXPECT_EQ(viotest::DibValue8(mask, 1, 1), 255); // no alpha in the image: opaque
    zVideoReadVideoEnd(&info, reader);
    zVideoFreeFileInfo(&info);
}

// One sequence is taken through copying, packaging in place, a refused move and a completed move.
// The steps build on each other's files, so their order matters.
TEST_F(ImgSeq, PackagingCopiesAndMovesOnlyTheImagesAndNeverReplacesAFile) {
    kn::TestDriver driver;
    const std::string images = kntest::ScratchFolder("zis/images");
    const std::string home = kntest::ScratchFolder("zis/home");
    for (int i = 0; i < 3; ++i)
        WriteTarga(images + "/SHOT000" + std::to_string(i) + ".TGA", 4, 4, i);
    const std::string seq = home + "/shot.zis";
    WriteSequence(seq, Header(images + "/SHOT0000.TGA", 3, 30000, 4, 4, 24));
    // Opens the sequence afresh and returns the first linked path, so it shows what the file on
    // disk now says. The block belongs to the caller; the path is copied into a string before the
    // block is freed.
    const auto packaged = [&] {
        VIOFILEINFO info = Open(seq);
        void* block = nullptr;
        int count = 0;
        EXPECT_EQ(Get<ZVGETLINKEDFILESPROC>("zvGetLinkedFiles")(&info, &block, &count), 1);
        std::string path = static_cast<const char*>(block);
        GlobalFree(GlobalHandle(block));
        EXPECT_EQ(count, 3);
        zVideoFreeFileInfo(&info);
        return path;
    };
    // The last argument picks the action: 1 copies, 2 moves.
    ASSERT_EQ(zVideoPackage(0, seq.c_str(), 1), 1);
    EXPECT_EQ(packaged(), home + "/SHOT0000.TGA");
    EXPECT_EQ(Files(images).size(), 3u); // copied: the originals stay
    EXPECT_EQ(Files(home).size(), 4u);
    // Packaging again: sources and targets are the same files, skipped.
    ASSERT_EQ(zVideoPackage(0, seq.c_str(), 2), 1);
    EXPECT_EQ(Files(home).size(), 4u);

    // Another file where an image would go: refused, nothing moves.
    WriteSequence(seq, Header(images + "/SHOT0000.TGA", 3, 30000, 4, 4, 24));
    // Sits where the second image would go.
    WriteTarga(home + "/SHOT0001.TGA", 4, 4, 77);
    const std::vector<BYTE> stranger = ReadBytes(home + "/SHOT0001.TGA");
    // Clears the way for the first image, so the obstacle is met at the second. A packager that
    // moved files as it went would already have taken SHOT0000.TGA out of the images folder, and
    // the count of 3 below would fail.
    fs::remove(home + "/SHOT0000.TGA");
    EXPECT_EQ(zVideoPackage(0, seq.c_str(), 2), 0);
    ASSERT_EQ(driver.MessageBoxes().size(), 1u);
    EXPECT_EQ(driver.MessageBoxes()[0].text, "Unable to copy or move the image files.");
    EXPECT_EQ(ReadBytes(home + "/SHOT0001.TGA"), stranger);
    EXPECT_EQ(Files(images).size(), 3u);
    // The sequence file must still point at the old folder after the refusal, or it would name
    // images that are not there.
    EXPECT_EQ(packaged(), images + "/SHOT0000.TGA");
    // Moved, once the way is clear.
    fs::remove(home + "/SHOT0001.TGA");
    // This one is left from the first copy and would stand in the way of the move as well.
    fs::remove(home + "/SHOT0002.TGA");
    ASSERT_EQ(zVideoPackage(0, seq.c_str(), 2), 1);
    EXPECT_TRUE(Files(images).empty());
    EXPECT_EQ(packaged(), home + "/SHOT0000.TGA");
    // A sequence that names itself as its image is never copied over.
    WriteSequence(home + "/self.zis", Header(home + "/self.zis", 1, 30000, 4, 4, 24));
    EXPECT_EQ(zVideoPackage(0, (home + "/self.zis").c_str(), 1), 0);
}

} // namespace
