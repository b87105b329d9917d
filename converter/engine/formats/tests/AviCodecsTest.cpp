/*
 * Exercises the AVI compressor catalogue and the current codec options through the Video for
 * Windows calls, with installed compressors as well as small driver procedures defined here. A
 * typical test fills a codec record with defaults, makes it current with AviSetOptions, lets
 * AviSetVC settle on a codec for a frame size and depth, and then reads the outcome back from the
 * record and the compression options. The installed compressors, the current options and the
 * selection dialog are shared by the whole process, so a test that changes the compressors or the
 * dialog has to undo this before it ends. Flags in the records use -1 for true.
 */
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "converter/engine/base/Basic.h"
#include "converter/engine/base/Errors.h"
#include "converter/engine/base/tests/EngineTestSupport.h"
#include "converter/engine/formats/AviCodecs.h"
#include "converter/engine/formats/FFBasic.h"

using namespace framemill;

namespace {

// Starts the codec layer after the engine base and takes it down in the reverse order. The records
// of the list are tracked memory, so they are released before the layer and the base are closed.
class AviCodecsTest : public enginetest::EngineBaseTest {
protected:
    void SetUp() override {
        EngineBaseTest::SetUp();
        AviCodecsStartup();
    }
    void TearDown() override {
        AviCodecsFree(list_);
        AviCodecsFinalize();
        EngineBaseTest::TearDown();
    }

    // Searches up to the closing record, whose Number is 0. The code needs at least four
    // characters and its case counts: "msvc" and "MSVC" are different codes. The record found
    // belongs to the list and must not be used after the list is freed or filled again.
    const QAviCodecRec* Find(const char* code) const {
        for (int i = 0; i < kAviCodecListSize && list_[i] && list_[i]->Number; ++i)
            if (list_[i]->Handler == MakeFourCC(code[0], code[1], code[2], code[3]))
                return list_[i];
        return nullptr;
    }

    // Starts as all null pointers, because TearDown frees it even after tests that never fill it.
    QAviCodecList list_ = {};
};

// Takes every installed compressor out for the test and puts the catalogue
// back afterwards.
class NoCompressors {
public:
    // Asks for index 0 each time, since a removal moves the next compressor up to that place;
    // counting the index up would skip every second one. The codes are kept for the destructor.
    NoCompressors() {
        ICINFO info{};
        while (ICInfo(ICTYPE_VIDEO, 0, &info)) {
            removed_.push_back(info.fccHandler);
            ICRemove(ICTYPE_VIDEO, info.fccHandler, 0);
        }
    }
    // Runs when the test body ends, before the fixture's TearDown, and also when an ASSERT leaves
    // the test early. The codes go back in the order in which they were taken out.
    ~NoCompressors() {
        for (DWORD code : removed_)
            ICInstall(ICTYPE_VIDEO, code, 0, nullptr, ICINSTALL_DRIVER);
    }

private:
    std::vector<DWORD> removed_;
};

TEST_F(AviCodecsTest, WithNoCompressorOnlyUncompressedIsListed) {
    NoCompressors none;
    EXPECT_EQ(AviCodecs(list_, 320, 240, 24), 1);
    ASSERT_NE(list_[0], nullptr);
    // Numbers count from 1, because 0 marks the record that closes the list.
    EXPECT_EQ(list_[0]->Number, 1);
    EXPECT_EQ(ShortText(list_[0]->Name, 16), "Uncompressed");
    EXPECT_EQ(ShortText(list_[0]->Description, 128), "Full Frames, Uncompressed");
    EXPECT_EQ(list_[0]->Handler, MakeFourCC('D', 'I', 'B', ' '));
    EXPECT_EQ(list_[0]->KeyFrames, 1);
    EXPECT_EQ(list_[0]->CanEncode, -1);
    EXPECT_EQ(list_[0]->Compatible, -1);
    EXPECT_EQ(list_[0]->OutWidth, 320);
    EXPECT_EQ(list_[0]->OutBits, 24);
    EXPECT_EQ(list_[0]->HasAbout, 0);
    ASSERT_NE(list_[1], nullptr);
    EXPECT_EQ(list_[1]->Number, 0);
    EXPECT_EQ(list_[1]->Handler, 0u);
    EXPECT_EQ(list_[2], nullptr);
    // One block for the uncompressed record and one for the closing record.
    EXPECT_EQ(MemCount(), 2);
}

// Many compressors of one driver procedure: each answers its information
// and encodes nothing.
LRESULT CALLBACK ManyDriver(DWORD_PTR id, HDRVR, UINT msg, LPARAM lParam1, LPARAM lParam2) {
    switch (msg) {
    case DRV_OPEN:
        // What DRV_OPEN returns comes back as the id of all later messages. Returning the code
        // itself lets one procedure serve many compressors without any storage, and it is not 0,
        // which would mean a failed open.
        return static_cast<LRESULT>(reinterpret_cast<const ICOPEN*>(lParam2)->fccHandler);
    case DRV_CLOSE:
        return 1;
    case ICM_GETINFO: {
        auto* info = reinterpret_cast<ICINFO*>(lParam1);
        std::memset(info, 0, sizeof(ICINFO));
        info->dwSize = sizeof(ICINFO);
        info->fccHandler = static_cast<DWORD>(id);
        const std::string name = "Many " + FourCCToStr(static_cast<DWORD>(id));
        // The names are plain ASCII, so each character can be widened by itself. The cleared
        // structure supplies the closing zero.
        for (size_t i = 0; i < name.size(); ++i)
            info->szDescription[i] = static_cast<WCHAR>(name[i]);
        return static_cast<LRESULT>(std::min<LPARAM>(lParam2, sizeof(ICINFO)));
    }
    default:
        // A query whether a frame can be compressed ends here too, which is why the test below
        // finds CanEncode 0 for these compressors.
        return ICERR_UNSUPPORTED;
    }
}

TEST_F(AviCodecsTest, AListHoldsAtMost254Compressors) {
    NoCompressors none;
    std::vector<DWORD> codes;
    for (int i = 0; i < 300; ++i) {
        // Writes i in base 26 with the letters a to z behind an "m", which keeps all 300 codes
        // distinct: 0 gives "maaa", 27 gives "mabb" and 299 gives "maln".
        const DWORD code = MakeFourCC('m', static_cast<char>('a' + i / 26 / 26 % 26),
                                      static_cast<char>('a' + i / 26 % 26), static_cast<char>('a' + i % 26));
        codes.push_back(code);
        ASSERT_TRUE(ICInstall(ICTYPE_VIDEO, code, reinterpret_cast<LPARAM>(&ManyDriver), nullptr,
                              ICINSTALL_FUNCTION));
    }
    // 254 of the 300 compressors are kept and the uncompressed entry is added, which makes 255.
    // That entry stands at index 254 and the closing record at 255.
    EXPECT_EQ(AviCodecs(list_, 0, 0, 0), 255);
    for (int i = 0; i < 254; ++i) {
        ASSERT_NE(list_[i], nullptr);
        EXPECT_EQ(list_[i]->Number, i + 1);
        EXPECT_EQ(list_[i]->Handler, codes[i]);
        EXPECT_EQ(list_[i]->CanEncode, 0);
    }
    EXPECT_EQ(ShortText(list_[0]->Description, 128), "Many maaa");
    EXPECT_EQ(ShortText(list_[254]->Name, 16), "Uncompressed");
    EXPECT_EQ(list_[254]->Number, 255);
    ASSERT_NE(list_[255], nullptr);
    EXPECT_EQ(list_[255]->Number, 0);
    // NoCompressors restores only what it removed, so the compressors added here must be taken out
    // by the test itself.
    for (DWORD code : codes)
        ICRemove(ICTYPE_VIDEO, code, 0);
}

// Two different answers are checked for each codec: CanEncode comes from a fixed test frame,
// Compatible from the 64 x 48 frame of 24 bits passed to AviCodecs.
TEST_F(AviCodecsTest, TheCatalogueWithNamesFlagsAndFit) {
    const LONG count = AviCodecs(list_, 64, 48, 24);
    // Only a lower bound, so further compressors do not break the test. Whatever the count, the
    // uncompressed entry is the last one, at count - 1, and the closing record follows at count.
    ASSERT_GT(count, 12);
    EXPECT_EQ(ShortText(list_[count - 1]->Name, 16), "Uncompressed");
    EXPECT_EQ(list_[count]->Number, 0);

    const QAviCodecRec* cvid = Find("cvid");
    ASSERT_NE(cvid, nullptr);
    EXPECT_EQ(cvid->Number, 1);
    EXPECT_EQ(ShortText(cvid->Name, 16), "Cinepak");
    EXPECT_EQ(ShortText(cvid->Description, 128), "Cinepak Codec");
    EXPECT_EQ(cvid->SupportsTemporal, -1);
    EXPECT_EQ(cvid->SupportsQuality, 0);
    EXPECT_EQ(cvid->SupportsDataRate, 0);
    EXPECT_EQ(cvid->CanEncode, -1);
    EXPECT_EQ(cvid->Compatible, -1);
    EXPECT_EQ(cvid->OutWidth, 64);
    EXPECT_EQ(cvid->OutHeight, 48);
    EXPECT_EQ(cvid->OutBits, 24);
    EXPECT_EQ(cvid->KeyFrames, 15);
    EXPECT_EQ(cvid->Quality, 0);
    EXPECT_EQ(cvid->HasAbout, 0);
    EXPECT_EQ(cvid->HasConfigure, 0);

    const QAviCodecRec* mjpg = Find("MJPG");
    ASSERT_NE(mjpg, nullptr);
    EXPECT_EQ(ShortText(mjpg->Name, 16), "Motion JPEG");
    EXPECT_EQ(mjpg->SupportsQuality, -1);
    EXPECT_EQ(mjpg->SupportsTemporal, 0);
    EXPECT_EQ(mjpg->SupportsDataRate, -1); // quality is a data rate control too
    EXPECT_EQ(mjpg->Quality, 85);
    EXPECT_EQ(mjpg->KeyFrames, 0);
    EXPECT_EQ(mjpg->Compatible, -1);

    const QAviCodecRec* msvc = Find("msvc");
    ASSERT_NE(msvc, nullptr);
    EXPECT_EQ(msvc->OutBits, 15); // a 16-bit result is 5-5-5
    const QAviCodecRec* dv = Find("dvsd");
    ASSERT_NE(dv, nullptr);
    EXPECT_EQ(dv->CanEncode, 0); // tested at 320 x 240, which DV does not take
    EXPECT_EQ(dv->Compatible, 0);
    const QAviCodecRec* indeo = Find("IV31");
    ASSERT_NE(indeo, nullptr);
    EXPECT_EQ(indeo->CanEncode, 0);
    EXPECT_EQ(indeo->Compatible, 0);
}

// One record is filled again and again on purpose: the 250 key frames of XVID must be gone once an
// unknown code is asked for, which gives zeros and no error.
TEST_F(AviCodecsTest, DefaultsOfACode) {
    QAviCodecRec r;
    AviCodecDefaults(r, MakeFourCC('c', 'v', 'i', 'd'));
    EXPECT_EQ(r.Handler, MakeFourCC('c', 'v', 'i', 'd'));
    EXPECT_EQ(r.KeyFrames, 15);
    EXPECT_EQ(r.OutBits, 24);
    AviCodecDefaults(r, MakeFourCC('X', 'V', 'I', 'D'));
    EXPECT_EQ(r.KeyFrames, 250);
    EXPECT_EQ(r.Quality, 75);
    AviCodecDefaults(r, MakeFourCC('z', 'z', 'z', 'z'));
    EXPECT_EQ(r.KeyFrames, 0);
    EXPECT_EQ(r.OutBits, 0);
    AviCodecDefaults(r, MakeFourCC('D', 'I', 'B', ' '));
    EXPECT_EQ(r.OutBits, 24);

    // Starts at a value that none of the calls should give, so a call that writes nothing is
    // noticed.
    LONG value = -1;
    AviCodecKeyFrameRate(MakeFourCC('m', 'p', '4', '2'), value);
    EXPECT_EQ(value, 250);
    AviCodecQuality(MakeFourCC('M', 'J', 'P', 'G'), value);
    EXPECT_EQ(value, 85);
    AviCodecQuality(MakeFourCC('z', 'z', 'z', 'z'), value);
    EXPECT_EQ(value, 0);
}

// The search runs from the current codec to Cinepak and then to full frames. For "dvsd" at 62 x 46
// both codecs refuse and "DIB " is left; 64 and 48 are multiples of 4, 62 and 46 are not.
TEST_F(AviCodecsTest, SetVCFallsBackToCinepakThenToFullFrames) {
    struct Case {
        const char* name;
        const char* code;
        LONG width, height, bits;
        const char* result;
        LONG depth;
    };
    const Case cases[] = {
        {"the codec fits", "MJPG", 64, 48, 24, "MJPG", 24},
        {"a 15-bit frame is asked for as 16 bits; the record keeps its depth", "msvc", 64, 48, 15, "msvc",
         24},
        {"DV cannot take a small frame", "dvsd", 64, 48, 24, "cvid", 24},
        {"nor can Cinepak take 62 x 46", "dvsd", 62, 46, 24, "DIB ", 24},
        {"a code that is not installed", "zzzz", 64, 48, 24, "cvid", 24},
        {"uncompressed keeps the frame's depth", "DIB ", 64, 48, 8, "DIB ", 8},
    };
    for (const Case& c : cases) {
        QAviCodecRec r;
        AviCodecDefaults(r, MakeFourCC(c.code[0], c.code[1], c.code[2], c.code[3]));
        AviSetOptions(r);
        AviSetVC(c.width, c.height, c.bits, false);
        // Falling back is a normal result and must leave no error behind.
        EXPECT_TRUE(ErrNone()) << c.name;
        QAviCodecRec now;
        AviGetOptions(now);
        EXPECT_EQ(FourCCToStr(now.Handler), c.result) << c.name;
        // A real codec answers with the depth of its record, 24 in these cases, while uncompressed
        // output takes over the depth of the frame, 8 in the last one.
        EXPECT_EQ(AviGetDepth(), c.depth) << c.name;
        EXPECT_EQ(AviCodecIsUncompressed(), std::string(c.result) == "DIB ") << c.name;
        const AVICOMPRESSOPTIONS& options = AviGetCompressOptions();
        EXPECT_EQ(options.fccType, streamtypeVIDEO);
        EXPECT_EQ(options.fccHandler, now.Handler);
    }
}

// The record counts in other units than the Windows structure: quality 60 becomes 6000 on the
// scale up to 10000, and a data rate of 200 becomes 200 * 1024 = 204800 bytes per second.
TEST_F(AviCodecsTest, CompressionOptionsFollowTheRecord) {
    QAviCodecRec r;
    AviCodecDefaults(r, MakeFourCC('X', 'V', 'I', 'D'));
    AviOptSetKeyFrames(r, 30);
    AviOptSetQuality(r, 60);
    AviOptSetDataRate(r, 200);
    AviSetOptions(r);
    AviSetVC(64, 48, 24, false);
    ASSERT_TRUE(ErrNone());
    const AVICOMPRESSOPTIONS& o = AviGetCompressOptions();
    EXPECT_EQ(o.dwKeyFrameEvery, 30u);
    EXPECT_EQ(o.dwQuality, 6000u);
    EXPECT_EQ(o.dwBytesPerSecond, 200u * 1024);
    EXPECT_EQ(o.dwFlags,
              static_cast<DWORD>(AVICOMPRESSF_KEYFRAMES | AVICOMPRESSF_VALID | AVICOMPRESSF_DATARATE));
    EXPECT_EQ(o.lpParms, nullptr); // the compressor keeps no state
    EXPECT_EQ(o.lpFormat, nullptr);
    EXPECT_EQ(o.dwInterleaveEvery, 0u);

    // A rate of 0 means no limit is asked for, so the data rate flag has to disappear when the
    // options are made again.
    AviOptSetDataRate(r, 0);
    AviSetOptions(r);
    AviSetVC(64, 48, 24, false);
    EXPECT_EQ(AviGetCompressOptions().dwFlags,
              static_cast<DWORD>(AVICOMPRESSF_KEYFRAMES | AVICOMPRESSF_VALID));
}

// A compressor with a state of its own that encodes everything.
LRESULT CALLBACK StateDriver(DWORD_PTR, HDRVR, UINT msg, LPARAM lParam1, LPARAM lParam2) {
    static const BYTE kState[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    switch (msg) {
    case DRV_OPEN:
        // Any value other than 0 reports a successful open; this driver needs no id.
        return 5;
    case DRV_CLOSE:
        return 1;
    // Accepts every frame, so AviSetVC stays with this compressor and does not fall back.
    case ICM_COMPRESS_QUERY:
        return ICERR_OK;
    case ICM_GETSTATE:
        // The state is fetched in two steps: a null buffer asks for the size, 12 bytes, and a
        // second call copies the data. The copy is limited to the room that the caller reports in
        // lParam2.
        if (lParam1 == 0)
            return sizeof(kState);
        std::memcpy(reinterpret_cast<void*>(lParam1), kState, std::min<size_t>(sizeof(kState), lParam2));
        return sizeof(kState);
    default:
        return ICERR_UNSUPPORTED;
    }
}

TEST_F(AviCodecsTest, TheCompressorsStateTravelsInTheOptions) {
    // Installed under the run-length code, whose data rate is never set.
    const DWORD code = MakeFourCC('M', 'R', 'L', 'E');
    ASSERT_TRUE(
        ICInstall(ICTYPE_VIDEO, code, reinterpret_cast<LPARAM>(&StateDriver), nullptr, ICINSTALL_FUNCTION));
    QAviCodecRec r;
    AviCodecDefaults(r, code);
    EXPECT_EQ(r.OutBits, 24);
    AviOptSetDataRate(r, 100);
    AviSetOptions(r);
    AviSetVC(64, 48, 24, false);
    ASSERT_TRUE(ErrNone());
    const AVICOMPRESSOPTIONS& o = AviGetCompressOptions();
    EXPECT_EQ(o.fccHandler, code);
    ASSERT_EQ(o.cbParms, 12u);
    ASSERT_NE(o.lpParms, nullptr);
    // The options own a copy of the state in tracked memory, which lets the block count below show
    // whether it is released.
    EXPECT_TRUE(MemIsTracked(o.lpParms));
    EXPECT_EQ(static_cast<const BYTE*>(o.lpParms)[11], 12);
    // The rate is still converted and stored, 100 * 1024 = 102400, but for this code the data rate
    // flag stays off, as the next check shows.
    EXPECT_EQ(o.dwBytesPerSecond, 100u * 1024);
    EXPECT_EQ(o.dwFlags, static_cast<DWORD>(AVICOMPRESSF_KEYFRAMES | AVICOMPRESSF_VALID));
    // Made again, the options hold one block, not two.
    AviSetVC(64, 48, 24, false);
    // A count of 2 would mean that the state block of the first AviSetVC had not been freed when
    // the options were made again.
    EXPECT_EQ(MemCount(), 1);
    ICRemove(ICTYPE_VIDEO, code, 0);
}

// A code of 0 is named without a prefix; the other codes are shown in parentheses before the name.
// Sound formats are shown by their decimal tag, so 0x1234 appears as #4660.
TEST_F(AviCodecsTest, NamesOfVideoAndAudioCompressions) {
    struct Video {
        DWORD code;
        const char* name;
    };
    const Video video[] = {
        {0, "Full frames, uncompressed"},
        {MakeFourCC('D', 'I', 'B', ' '), "(DIB ) Full frames, uncompressed"},
        {MakeFourCC('r', 'a', 'w', ' '), "(raw ) Full frames, uncompressed"},
        {MakeFourCC('M', 'S', 'V', 'C'), "(MSVC) Video 1 Codec (16-bit)"},
        {MakeFourCC('W', 'H', 'A', 'M'), "(WHAM) Video 1 Codec (16-bit)"},
        {MakeFourCC('M', 'J', 'P', 'G'), "(MJPG) Motion JPEG Codec"},
        {MakeFourCC('z', 'z', 'z', 'z'), "(zzzz) Unknown codec"},
    };
    for (const Video& v : video) {
        std::string text;
        AVIGetVideoName(v.code, text);
        EXPECT_EQ(text, v.name);
    }
    std::string text;
    AVIGetVideoName(MakeFourCC('I', 'V', '3', '2'), text);
    // The prefix with its space is 7 characters long. Of the name behind it the test asks only
    // that there is one and that it is not the text for unknown codecs.
    EXPECT_EQ(text.substr(0, 7), "(IV32) ");
    EXPECT_GT(text.size(), 7u);
    EXPECT_EQ(text.find("Unknown"), std::string::npos);

    struct Audio {
        WORD tag;
        const char* name;
    };
    const Audio audio[] = {
        {1, "(#1) PCM, uncompressed"},     {2, "(#2) MS ADPCM"},
        {17, "(#17) IMA ADPCM"},           {85, "(#85) MPEG Layer-3"},
        {0x1234, "(#4660) Unknown codec"},
    };
    for (const Audio& a : audio) {
        AVIGetAudioName(a.tag, text);
        EXPECT_EQ(text, a.name);
    }
}

// ---------------------------------------------------------------------------
// A frame through the compressor that the catalogue and the options give.

struct Frame {
    BITMAPINFOHEADER header{};
    std::vector<BYTE> bits;
};

// Makes a smooth test picture that a JPEG-like codec can keep closely. A row takes 64 * 3 = 192
// bytes, already a multiple of 4, so the pixels need no padding between rows.
Frame Picture() {
    Frame f;
    QBitmapInfo info;
    FillBitmapInfo_(info, 64, 48, 24, nullptr);
    f.header = info.Header;
    f.bits.resize(64 * 48 * 3);
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 64; ++x) {
            BYTE* p = &f.bits[(y * 64 + x) * 3];
            // The three formulas stay inside a byte: the first peaks at 40 + 180 = 220 in the
            // centre, the second runs from 30 to 216, and the third lies between 38 and 218. No
            // cast wraps round, which would put hard edges into the picture.
            const double dx = (x - 32) / 64.0, dy = (y - 24) / 48.0;
            p[0] = static_cast<BYTE>(40 + 180 * std::exp(-(dx * dx + dy * dy) * 12));
            p[1] = static_cast<BYTE>(30 + 190.0 * y / 48);
            p[2] = static_cast<BYTE>(128 + 90 * std::sin(x / 5.0) * std::cos(y / 7.0));
        }
    return f;
}

// Compresses with the current options and decompresses into 24 bits.
std::vector<BYTE> ThroughCurrentOptions(Frame& frame) {
    const AVICOMPRESSOPTIONS& options = AviGetCompressOptions();
    HIC hic = ICOpen(ICTYPE_VIDEO, options.fccHandler, ICMODE_COMPRESS);
    EXPECT_NE(hic, nullptr);
    if (!hic)
        return {};
    // The compressor tells the size of its output format, which may be larger than a plain header,
    // so the buffer is allocated from its answer and viewed as a header afterwards.
    std::vector<BYTE> format(ICCompressGetFormatSize(hic, &frame.header));
    auto* out = reinterpret_cast<LPBITMAPINFOHEADER>(format.data());
    EXPECT_EQ(ICCompressGetFormat(hic, &frame.header, out), ICERR_OK);
    EXPECT_EQ(ICCompressBegin(hic, &frame.header, out), ICERR_OK);
    // Asked for after the format is filled in, because the largest possible size of a compressed
    // frame depends on it.
    std::vector<BYTE> data(ICCompressGetSize(hic, &frame.header, out));
    DWORD flags = 0;
    // A key frame with no previous frame, so the data can be decompressed by itself. The quality
    // is the one the current options carry.
    EXPECT_EQ(ICCompress(hic, ICCOMPRESS_KEYFRAME, out, data.data(), &frame.header, frame.bits.data(),
                         nullptr, &flags, 0, 0, options.dwQuality, nullptr, nullptr),
              0u);
    ICCompressEnd(hic);
    ICClose(hic);

    // The decompressor is chosen by the compression code in the output format, as a reader of the
    // data would do, not by the handler that compressed it.
    HIC dec = ICOpen(ICTYPE_VIDEO, out->biCompression, ICMODE_DECOMPRESS);
    EXPECT_NE(dec, nullptr);
    if (!dec)
        return {};
    // Takes over the header, which asks for the same 24-bit layout, but clears the pixels, so a
    // decompressor that writes nothing cannot pass for a perfect one.
    Frame back = frame;
    std::fill(back.bits.begin(), back.bits.end(), 0);
    EXPECT_EQ(ICDecompressBegin(dec, out, &back.header), ICERR_OK);
    EXPECT_EQ(ICDecompress(dec, 0, out, data.data(), &back.header, back.bits.data()), 0u);
    ICDecompressEnd(dec);
    ICClose(dec);
    return back.bits;
}

TEST_F(AviCodecsTest, AFrameRoundTripsThroughTheChosenCompressor) {
    Frame frame = Picture();
    AviCodecs(list_, 64, 48, 24);
    const QAviCodecRec* mjpg = Find("MJPG");
    ASSERT_NE(mjpg, nullptr);
    AviSetOptions(*mjpg);
    AviSetVC(64, 48, 24, false);
    ASSERT_TRUE(ErrNone());
    ASSERT_EQ(AviGetCompressOptions().dwQuality, 8500u);
    const std::vector<BYTE> lossy = ThroughCurrentOptions(frame);
    ASSERT_EQ(lossy.size(), frame.bits.size());
    double sum = 0;
    for (size_t i = 0; i < lossy.size(); ++i)
        sum += (lossy[i] - frame.bits[i]) * double(lossy[i] - frame.bits[i]);
    // The peak signal-to-noise ratio over all colour bytes. The limit of 34 dB allows a mean
    // squared error of about 25.9, an error of roughly 5 levels out of 255.
    const double psnr = 10 * std::log10(255.0 * 255.0 / (sum / lossy.size()));
    EXPECT_GE(psnr, 34.0);

    const QAviCodecRec* full = Find("DIB ");
    ASSERT_NE(full, nullptr);
    AviSetOptions(*full);
    AviSetVC(64, 48, 24, false);
    ASSERT_TRUE(AviCodecIsUncompressed());
    // Full frames lose nothing, so here the bytes must be identical.
    EXPECT_TRUE(ThroughCurrentOptions(frame) == frame.bits);
}

// The image size is counted without padding of the rows: 10 * 7 = 70 bytes at 8 bits. A depth of
// 15 is declared as 16 bits, which gives 10 * 7 * 2 = 140.
TEST_F(AviCodecsTest, BitmapHeadersForCompressors) {
    BYTE palette[256 * 3];
    for (int i = 0; i < 256 * 3; ++i)
        palette[i] = static_cast<BYTE>(i);
    QBitmapInfo info;
    FillBitmapInfo_(info, 10, 7, 8, palette);
    EXPECT_EQ(info.Header.biSize, 40u);
    EXPECT_EQ(info.Header.biPlanes, 1);
    EXPECT_EQ(info.Header.biSizeImage, 70u);
    EXPECT_EQ(info.Header.biClrUsed, 256u);
    // Colour 1 comes from palette bytes 3, 4 and 5, so the palette is read in the order blue,
    // green, red.
    EXPECT_EQ(info.Colors[1].rgbBlue, 3);
    EXPECT_EQ(info.Colors[1].rgbGreen, 4);
    EXPECT_EQ(info.Colors[1].rgbRed, 5);
    EXPECT_EQ(info.Colors[1].rgbReserved, 0);
    FillBitmapInfo_(info, 10, 7, 15, nullptr);
    EXPECT_EQ(info.Header.biBitCount, 16);
    EXPECT_EQ(info.Header.biSizeImage, 140u);
    EXPECT_EQ(info.Header.biClrUsed, 0u);

    LONG w = 0, h = 0, bits = 0;
    HIC hic = ICOpen(ICTYPE_VIDEO, MakeFourCC('m', 's', 'v', 'c'), ICMODE_QUERY);
    EXPECT_TRUE(AviCodecCheck_(hic, MakeFourCC('m', 's', 'v', 'c'), 64, 48, 24, w, h, bits));
    EXPECT_EQ(bits, 15);
    EXPECT_FALSE(AviCodecCheck_(hic, MakeFourCC('m', 's', 'v', 'c'), 64, 48, 4, w, h, bits));
    ICClose(hic);
    // Without a compressor the check stands for uncompressed output: the frame is accepted and its
    // own size and depth come back.
    EXPECT_TRUE(AviCodecCheck_(nullptr, 0, 33, 17, 8, w, h, bits));
    EXPECT_EQ(w, 33);
    EXPECT_EQ(bits, 8);
}

} // namespace

namespace {

// A stand-in for the video format dialog: counts its calls and, when it has a
// code to choose, makes that compressor the current options and presses OK.
struct ScriptedChoice {
    // The dialog is installed as a plain function pointer and has no object to keep its script in,
    // hence the static members. They keep their values from one test to the next, so each test
    // sets them before use.
    static inline int calls = 0;
    static inline const char* choose = nullptr; // null: Cancel
    static inline bool raise = false;           // an error inside the dialog

    static bool Dialog(LONG, LONG, LONG) {
        // Counted before an error can be raised, so a dialog that fails still counts as one call.
        ++calls;
        if (raise)
            ErrSet(9, 7);
        if (!choose)
            return false;
        QAviCodecRec r;
        AviCodecDefaults(r, MakeFourCC(choose[0], choose[1], choose[2], choose[3]));
        // The choice itself travels through the current options; the answer true only says that
        // one was made.
        AviSetOptions(r);
        return true;
    }
};

} // namespace

// With asking allowed, the dialog takes its place between the current codec and Cinepak. It is
// shown at most once: when "dvsd" is chosen again for a 64 x 48 frame, the search goes on to
// "cvid" without a second question.
TEST_F(AviCodecsTest, SetVCAsksTheUserOnlyWhenTheCurrentCodecCannotTakeTheFrame) {
    struct Case {
        const char* name;
        const char* current;
        bool ask;
        const char* choose;
        bool raise;
        int calls;
        const char* result;
    };
    const Case cases[] = {
        {"the codec fits: no question", "MJPG", true, "msvc", false, 0, "MJPG"},
        {"no asking allowed", "dvsd", false, "MJPG", false, 0, "cvid"},
        {"the user's choice fits and ends the search", "dvsd", true, "MJPG", false, 1, "MJPG"},
        {"a choice that cannot take the frame falls back", "dvsd", true, "dvsd", false, 1, "cvid"},
        {"a cancelled choice falls back", "dvsd", true, nullptr, false, 1, "cvid"},
        {"an error in the dialog counts as no choice", "dvsd", true, "MJPG", true, 1, "cvid"},
    };
    for (const Case& c : cases) {
        ScriptedChoice::calls = 0;
        ScriptedChoice::choose = c.choose;
        ScriptedChoice::raise = c.raise;
        AviSetSelectDialog(&ScriptedChoice::Dialog);
        QAviCodecRec r;
        AviCodecDefaults(r, MakeFourCC(c.current[0], c.current[1], c.current[2], c.current[3]));
        AviSetOptions(r);
        AviSetVC(64, 48, 24, c.ask);
        // An error raised in the dialog is used up by the search and must not reach the caller.
        EXPECT_TRUE(ErrNone()) << c.name;
        EXPECT_EQ(ScriptedChoice::calls, c.calls) << c.name;
        QAviCodecRec now;
        AviGetOptions(now);
        EXPECT_EQ(FourCCToStr(now.Handler), c.result) << c.name;
        EXPECT_EQ(AviGetCompressOptions().fccHandler, now.Handler) << c.name;
    }
    // The installed dialog would otherwise remain in place for the tests that follow.
    AviSetSelectDialog(nullptr);
}

TEST_F(AviCodecsTest, SelectVCWithoutADialogIsNoChoice) {
    AviSetSelectDialog(nullptr);
    EXPECT_FALSE(AviSelectVC(64, 48, 24));
    ScriptedChoice::calls = 0;
    ScriptedChoice::choose = "MJPG";
    ScriptedChoice::raise = false;
    AviSetSelectDialog(&ScriptedChoice::Dialog);
    EXPECT_TRUE(AviSelectVC(64, 48, 24));
    // The code to choose is still set, so it is the error alone that turns the answer to false.
    ScriptedChoice::raise = true;
    EXPECT_FALSE(AviSelectVC(64, 48, 24));
    // The first AviSelectVC had no dialog to call, so only the successful and the failing call are
    // counted.
    EXPECT_EQ(ScriptedChoice::calls, 2);
    AviSetSelectDialog(nullptr);
}
