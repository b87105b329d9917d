// The ASF save plug-in through the video file library: its records, the
// default audio format from the INI file, movies written through the kit
// and checked by ffprobe and ffmpeg, and the ways a save ends early.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "platform/codecs/asfkit/AsfKitIds.h"
#include "platform/kernel/Modules.h"
#include "platform/kernel/Profile.h"
#include "platform/suite/z32comm/ErrInfo.h"
#include "platform/suite/z32video/VioPlugin.h"
#include "platform/suite/z32video/Z32Video.h"
#include "platform/suite/z32video/tests/HostMovie.h"
#include "platform/user/TestDriver.h"
#include "platform/user/User.h"
#include "tests/TestSupport.h"

namespace {

namespace fs = std::filesystem;
using viotest::HostMovie;

// The plug-in is loaded at the first call and the handle kept in a static, so all direct calls in
// the run reach the same module. The path is that of the vio_plug folder in the tree under test.
void* Entry(const char* name) {
    static HMODULE plugin = LoadLibrary((kntest::TreeFolder() + "/vio_plug/asfwriter.vio").c_str());
    return reinterpret_cast<void*>(GetProcAddress(plugin, name));
}
// The cast is unchecked: the Proc type a test names has to match the export's real signature, or
// the call goes wrong at run time without a compile error.
template <class Proc> Proc Get(const char* name) {
    return reinterpret_cast<Proc>(Entry(name));
}

// Asks for the code alone, with null for the other details. Tests reset the record before the save
// they check, so that a code left by an earlier failure is not mistaken for the new one.
int RecordedCode() {
    int code = 0;
    c32GetDLLErrorInfo(nullptr, &code, nullptr, nullptr, nullptr, nullptr);
    return code;
}

class AsfWriter : public ::testing::Test {
protected:
    // The library has to be up before the format can be looked up by its identifier. A fatal
    // failure here skips the test body but TearDown still runs, which is why owner starts as null.
    void SetUp() override {
        ASSERT_EQ(zVideoInit(), 1);
        format = zVideoGetFormatIndex(0, VIO_ID_ASF);
        ASSERT_GE(format, 0) << "asfwriter.vio not found beside the library";
        folder = kntest::ScratchFolder("asf");
        owner = viotest::OwnerWindow();
    }
    void TearDown() override {
        DestroyWindow(owner);
        zVideoExit();
    }
    // Saves the host's movie as ASF with template `index`; the save's result.
    int Save(HostMovie& host, const std::string& path, int index = 0, VIOSAVEINFO* kept = nullptr) {
        // The record is built in a fixed order: the host's fields, the file name, then the
        // plug-in's defaults, and last the host's own values over those defaults.
        VIOSAVEINFO save = host.Record(format);
        std::snprintf(save.szFileName, sizeof save.szFileName, "%s", path.c_str());
        EXPECT_EQ(zVideoGetSaveFileInfo(&save), 1);
        EXPECT_EQ(save.dwRate, 15000u); // the options set 15 frames per second
        // Must follow zVideoGetSaveFileInfo, which has just put 15000 in this field.
        save.dwRate = host.rate;
        // Without host audio these fields keep what the options gave; the save itself then settles
        // the format of the silent track.
        if (host.audio) {
            save.wChannels = static_cast<WORD>(host.channels);
            save.wBitsPerSample = static_cast<WORD>(host.bits);
            save.dwSamplesPerSec = static_cast<DWORD>(host.sampleRate);
        }
        // A template other than the first is chosen without a dialog: the options are packed, one
        // byte is changed and they are unpacked again.
        if (index) {
            // The call with a null buffer only reports the size, which the second call needs for
            // its buffer.
            int size = 0;
            zVideoPackSaveData(&save, nullptr, &size);
            std::vector<BYTE> packed(size);
            zVideoPackSaveData(&save, packed.data(), &size);
            // This is byte 1020. The plug-in's own block holds the template index at 552, as the
            // records test shows, and 20 + 444 + 4 = 468 bytes stand in front of it here.
            packed[20 + 444 + 4 + 552] = static_cast<BYTE>(index);
            zVideoFreeSaveFileInfo(&save);
            VIOSAVEINFO again{};
            again.dwSize = sizeof again;
            EXPECT_EQ(zVideoUnPackSaveData(&again, packed.data(), size), 1);
            // Only the private block moves over; the name and audio values in save stay. The old
            // block was released above, and the free at the end of Save releases this one.
            save.pPrivate = again.pPrivate;
            save.dwRate = host.rate;
        }
        const int result = zVideoSaveVideo(owner, &save, host.Proc());
        // Copied after the save, to carry the values it wrote, and before the free. The caller may
        // read the plain fields, but the copy owns nothing and must not be freed.
        if (kept)
            *kept = save;
        zVideoFreeSaveFileInfo(&save);
        return result;
    }
    kn::TestDriver driver;
    int format = -1;
    HWND owner = nullptr;
    std::string folder;
};

TEST_F(AsfWriter, RecordsHoldTheirValuesAndPackWithZeroSlots) {
    VIOFORMATINFO info;
    // The fill makes a byte the plug-in leaves unwritten show up in the comparison below, which
    // covers the whole record.
    std::memset(&info, 0x5A, sizeof info);
    ASSERT_EQ(Get<ZVGETFORMATINFOPROC>("zvGetFormatInfo")(&info), 1);
    // The expected record is built from byte offsets and not from the struct's fields, so a
    // shifted field fails the test just as a wrong value does.
    std::vector<BYTE> expect(388, 0);
    auto put32 = [&](size_t at, DWORD v) { std::memcpy(&expect[at], &v, 4); };
    put32(0, 32), put32(4, 1), put32(12, 0x180617);
    std::memcpy(&expect[16], "ASF", 3);
    std::memcpy(&expect[26], "Advanced Streaming Format", 25);
    expect[74] = 1;
    put32(80, 0x20000);
    EXPECT_EQ(std::memcmp(&info, expect.data(), 388), 0);

    int size = 0;
    ASSERT_EQ(Get<ZVPACKSAVEDATAPROC>("zvPackSaveData")(nullptr, nullptr, &size), 1);
    EXPECT_EQ(size, 1896);
    HostMovie host;
    VIOSAVEINFO save = host.Record(format);
    ASSERT_EQ(zVideoGetSaveFileInfo(&save), 1);
    EXPECT_EQ(save.wBitCount, 24);
    EXPECT_EQ(save.dwRate, 15000u);
    // With no INI value: PCM stereo 44100 Hz 16-bit.
    EXPECT_EQ(save.wChannels, 2);
    EXPECT_EQ(save.wBitsPerSample, 16);
    EXPECT_EQ(save.dwSamplesPerSec, 44100u);
    EXPECT_EQ(save.dwOutSamplesPerSec, 44100u);
    EXPECT_NE(save.dwStreams & 2, 0u);
    // Filled with 0xEE so that the zeros expected below must have been written by the packing and
    // cannot be left over from the buffer.
    std::vector<BYTE> packed(1896, 0xEE);
    size = 1896;
    ASSERT_EQ(Get<ZVPACKSAVEDATAPROC>("zvPackSaveData")(&save, packed.data(), &size), 1);
    std::vector<BYTE> golden(1896, 0);
    golden[20] = 1; // message 12 at the end
    EXPECT_EQ(packed, golden);
    // A template index the kit does not have becomes the first.
    packed[552] = 200;
    VIOSAVEINFO other = host.Record(format);
    // The plug-in's export is called directly with a length of 0 and is still expected to accept
    // the data.
    ASSERT_EQ(Get<ZVUNPACKSAVEDATAPROC>("zvUnPackSaveData")(&other, packed.data(), 0), 1);
    std::vector<BYTE> again(1896);
    ASSERT_EQ(Get<ZVPACKSAVEDATAPROC>("zvPackSaveData")(&other, again.data(), &size), 1);
    EXPECT_EQ(again[552], 0);
    // Each record goes back the way it was filled: other came from the plug-in's export, save from
    // the library.
    Get<ZVFREESAVEOPTIONINFOPROC>("zvFreeSaveOptionInfo")(&other);
    zVideoFreeSaveFileInfo(&save);
}

TEST_F(AsfWriter, TheDefaultAudioFormatReadsFromTheIniText) {
    // The texts hold the fields of a wave format as big-endian hexadecimal: in the third, 0001 is
    // the tag, 0001 the channels, 00005622 the rate of 22050 and 0008 the bits. The fifth declares
    // FFFF extra bytes though only two follow, and its main fields must still come out.
    struct Case {
        std::string text;
        WORD tag, channels, bits;
        DWORD rate;
        WORD extra; // cbSize offered
    } cases[] = {
        {"", 1, 2, 16, 44100, 0},
        {"\a0001000100005622", 1, 2, 16, 44100, 0},                // BEL: absent
        {"0001000100005622000056220001000800", 1, 1, 8, 22050, 0}, // PCM, mono 8-bit
        {"005500020000AC4400003E800001000000030C0102030405060708090A0B0C", 0x55, 2, 0, 44100, 12},
        {"00550002"
         "0000AC44"
         "00003E80"
         "0001"
         "0000"
         "FFFF"
         "0102",
         0x55, 2, 0, 44100, 0},
        {"zz", 1, 2, 16, 44100, 0}, // not hexadecimal: absent
    };
    for (const Case& c : cases) {
        // The plug-in stays loaded from case to case, so the results below hold only if it reads
        // this value anew for each record and not once at loading.
        WritePrivateProfileString("ASF_SaveOpt", "AcmFormat", c.text.c_str(), "QUARRO32.INI");
        HostMovie host;
        host.audio = true;
        host.keepOfferedFormat = c.tag != 1; // a host that leaves a compressed default in place
        VIOSAVEINFO save = host.Record(format);
        ASSERT_EQ(zVideoGetSaveFileInfo(&save), 1);
        EXPECT_EQ(save.wChannels, c.channels) << c.text;
        EXPECT_EQ(save.wBitsPerSample, c.bits) << c.text;
        EXPECT_EQ(save.dwSamplesPerSec, c.rate) << c.text;
        if (c.tag != 1) {
            // Sizes of a compressed format are never divided by: refused.
            std::snprintf(save.szFileName, sizeof save.szFileName, "%s", (folder + "/refused.asf").c_str());
            save.dwRate = 15000;
            // Clears the record so that the 3200 checked below can only come from this save.
            c32ResetDLLErrInfo();
            EXPECT_EQ(zVideoSaveVideo(owner, &save, host.Proc()), 0) << c.text;
            EXPECT_EQ(RecordedCode(), 3200) << c.text;
            // The host hears the end message for a refused save too, and no file may remain.
            EXPECT_EQ(host.Messages().back(), VIO_MSG_END);
            EXPECT_FALSE(fs::exists(folder + "/refused.asf"));
        }
        zVideoFreeSaveFileInfo(&save);
    }
}

TEST_F(AsfWriter, AMovieWithSoundGoesOutAsWmv2AndWmav2) {
    // The written file is judged by outside tools; where they are not installed the test is
    // skipped and not failed.
    if (!kntest::HaveTool("ffprobe") || !kntest::HaveTool("ffmpeg")) {
        GTEST_SKIP() << "ffmpeg not installed";
    }
    HostMovie host;
    // 30 frames at 15000 / 1000 = 15 per second last 2 seconds, while 44100 audio frames at 44100
    // Hz last 1. The file is expected to run for the longer of the two.
    host.width = 320, host.height = 240, host.frames = 30, host.rate = 15000;
    host.audio = true;
    host.audioFrames = 44100;
    // The template's file properties, set in its dialog from the save page.
    VIOSAVEINFO save = host.Record(format);
    const std::string path = folder + "/movie.asf";
    std::snprintf(save.szFileName, sizeof save.szFileName, "%s", path.c_str());
    ASSERT_EQ(zVideoGetSaveFileInfo(&save), 1);
    save.dwRate = host.rate;
    save.wChannels = 2, save.wBitsPerSample = 16, save.dwSamplesPerSec = 44100;
    PROPSHEETPAGEA page{};
    ASSERT_EQ(Get<ZVGETEXTRASAVEPSPGPROC>("zvGetExtraSavePSPG")(&save, &page, 0), 1);
    // Set after the call above, which fills the page; the page gets its save record through
    // lParam.
    page.lParam = reinterpret_cast<LPARAM>(&save);
    PROPSHEETHEADERA sheet{};
    sheet.dwSize = sizeof sheet;
    sheet.dwFlags = PSH_PROPSHEETPAGE;
    sheet.hwndParent = owner;
    sheet.pszCaption = "Save";
    sheet.nPages = 1;
    sheet.ppsp = &page;
    // PropertySheetA does not return until the sheet closes, so the handler that works it has to
    // be registered beforehand. The same holds one level down: the editor's handler is registered
    // before the click that opens the editor.
    driver.OnModal([&](kn::ModalLoop& loop) {
        HWND p = PropSheet_GetCurrentPageHwnd(loop.window);
        driver.OnModal([&](kn::ModalLoop& editor) {
            const std::pair<int, const char*> fields[] = {{IDC_ASF_TITLE, "A Title"},
                                                          {IDC_ASF_AUTHOR, "An Author"},
                                                          {IDC_ASF_COPYRIGHT, "(c) Kinovia"},
                                                          {IDC_ASF_RATING, "All ages"},
                                                          {IDC_ASF_COMMENT, "The description"}};
            for (const auto& [id, text] : fields)
                SetDlgItemTextA(editor.window, id, text);
            driver.SaveSnapshot(editor.window, kntest::ScratchFolder("snapshots") + "/asftemplate.png");
            driver.Click(GetDlgItem(editor.window, IDOK));
        });
        // This click opens the template editor, whose handler fills in the texts and presses OK.
        // Only then does the next click close the sheet.
        driver.Click(GetDlgItem(p, 229));
        driver.Click(GetDlgItem(loop.window, IDOK));
    });
    ASSERT_EQ(PropertySheetA(&sheet), 1);
    ASSERT_EQ(zVideoSaveVideo(owner, &save, host.Proc()), 1);
    // The save writes its totals into the record, so they are read before the record is freed.
    EXPECT_GT(save.dwBytesWritten, 10000u);
    EXPECT_GT(save.dwMaxDataRate, 0u);
    zVideoFreeSaveFileInfo(&save);
    // Every frame is asked for once and reported done once, between a first begin message and a
    // last end message.
    EXPECT_EQ(host.Count(VIO_MSG_GETFRAME), 30);
    EXPECT_EQ(host.Count(VIO_MSG_FRAMEDONE), 30);
    EXPECT_EQ(host.Messages().front(), VIO_MSG_BEGIN);
    EXPECT_EQ(host.Messages().back(), VIO_MSG_END);

    // With -count_frames ffprobe decodes the stream and counts, so the 30 is the number of frames
    // really readable and not a figure from the header.
    EXPECT_EQ(viotest::Probe({"-select_streams", "v", "-count_frames", "-show_entries",
                              "stream=codec_name,width,height,nb_read_frames", "-of", "csv=p=0", path}),
              "wmv2,320,240,30\n");
    EXPECT_EQ(viotest::Probe({"-select_streams", "a", "-show_entries",
                              "stream=codec_name,sample_rate,channels", "-of", "csv=p=0", path}),
              "wmav2,44100,2\n");
    const double duration =
        std::stod(viotest::Probe({"-show_entries", "format=duration", "-of", "csv=p=0", path}));
    EXPECT_NEAR(duration, 2.0, 0.25);
    const std::string tags = viotest::Probe({"-show_entries", "format_tags", "-of", "default=nw=1", path});
    // (ffprobe names the header's author "artist".)
    for (const char* want : {"title=A Title", "artist=An Author", "copyright=(c) Kinovia",
                             "comment=The description", "rating=All ages"})
        EXPECT_NE(tags.find(want), std::string::npos) << want << " in " << tags;
    std::string errors;
    // Decodes the whole file and throws the output away. At level "error" ffmpeg prints errors
    // only, so an empty text means that it met none.
    EXPECT_EQ(kntest::RunTool({"ffmpeg", "-v", "error", "-i", path, "-f", "null", "-"}, &errors), 0);
    EXPECT_EQ(errors, "");
}

TEST_F(AsfWriter, WithoutHostAudioASilentTrackLastsAsLongAsTheVideo) {
    if (!kntest::HaveTool("ffprobe")) {
        GTEST_SKIP() << "ffprobe not installed";
    }
    // One whole frame rate and one fractional, since the length of the silence is worked out from
    // the rate.
    for (DWORD rate : {15000u, 29970u}) {
        HostMovie host;
        host.width = 160, host.height = 120, host.frames = 30, host.rate = rate;
        const std::string path = folder + "/silent" + std::to_string(rate) + ".asf";
        VIOSAVEINFO kept{};
        ASSERT_EQ(Save(host, path, 0, &kept), 1) << rate;
        EXPECT_EQ(kept.dwSamplesPerSec, 11025u);
        EXPECT_EQ(kept.wBitsPerSample, 8);
        EXPECT_EQ(kept.wChannels, 1);
        EXPECT_EQ(kept.dwFormatTag, 1u);
        // Rates are frames per second x 1000, hence 11025 x 1000. For 30 frames this gives 22050
        // samples at 15000 (2 seconds) and 11036 at 29970 (about 1.001 seconds).
        EXPECT_EQ(kept.dwAudioFrames, static_cast<DWORD>(MulDiv(30, 11025000, static_cast<int>(rate))));
        // A host without audio must not be asked about it at all: the three counts add up to 0
        // only if each is 0.
        EXPECT_EQ(host.Count(VIO_MSG_AUDIOFORMAT) + host.Count(VIO_MSG_GETAUDIO) +
                      host.Count(VIO_MSG_AUDIOBLOCK),
                  0);
        const double video = 30.0 * 1000 / rate;
        const double audio = std::stod(viotest::Probe(
            {"-select_streams", "a", "-show_entries", "stream=duration", "-of", "csv=p=0", path}));
        EXPECT_NEAR(audio, video, 0.25) << rate;
    }
}

TEST_F(AsfWriter, AnOddWidthIsAskedForWithPaddedRows) {
    if (!kntest::HaveTool("ffprobe")) {
        GTEST_SKIP() << "ffprobe not installed";
    }
    HostMovie host;
    // Both sizes are odd: the host is asked for the full 321 columns, while the encoded picture
    // comes out as 320 x 240.
    host.width = 321, host.height = 241, host.frames = 5;
    const std::string path = folder + "/odd.asf";
    ASSERT_EQ(Save(host, path), 1);
    EXPECT_EQ(host.askedFormat.biWidth, 321);
    // A 24-bit row of 321 pixels takes 963 bytes and is padded to 964, a multiple of 4.
    EXPECT_EQ(host.askedFormat.biSizeImage, 964u * 241u);
    EXPECT_EQ(viotest::Probe(
                  {"-select_streams", "v", "-show_entries", "stream=width,height", "-of", "csv=p=0", path}),
              "320,240\n");
}

TEST_F(AsfWriter, EscapeCancelsAndHostsWithoutSamplesFail) {
    HostMovie host;
    host.width = 160, host.height = 120, host.frames = 30;
    host.escapeTo = owner;
    // The key goes to the owner window at frame 5. The check below asks only that the save stopped
    // before the last frame, number 29, and not at which one.
    host.escapeAtFrame = 5;
    c32ResetDLLErrInfo();
    EXPECT_EQ(Save(host, folder + "/cancelled.asf"), 0);
    EXPECT_EQ(RecordedCode(), 5200);
    EXPECT_LT(host.LastFrameAsked(), 29);
    EXPECT_EQ(host.Messages().back(), VIO_MSG_END);
    // An iterator equal to the end iterator means an empty folder, so neither the movie nor a
    // temporary file is left behind.
    EXPECT_TRUE(fs::directory_iterator(folder) == fs::directory_iterator());

    // The older answer to message 2 (no samples) is served by message 13.
    HostMovie older;
    older.width = 160, older.height = 120, older.frames = 10;
    older.audio = true;
    // Sound for 10 frames at 15 per second: 44100 x 10 / 15 = 29400 samples.
    older.audioFrames = 44100 * 10 / 15;
    older.olderAudioForm = true;
    ASSERT_EQ(Save(older, folder + "/older.asf"), 1);
    EXPECT_GT(older.Count(VIO_MSG_AUDIOBLOCK), 0);
    // A host that gives samples by neither fails the save.
    HostMovie none;
    none.width = 160, none.height = 120, none.frames = 10;
    none.audio = true;
    none.audioFrames = 44100;
    none.audioWithoutSamples = true;
    EXPECT_EQ(Save(none, folder + "/none.asf"), 0);
    EXPECT_FALSE(fs::exists(folder + "/none.asf"));
}

} // namespace
