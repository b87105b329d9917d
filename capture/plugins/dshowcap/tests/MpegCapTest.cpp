// The MPEG build of the DirectShow capture plug-in over the synthetic
// camera: the type sets of "CapMPTyp.ini" with their hostile values, the
// video format markers, the settings dialogs, the frame-size check, an
// MPEG capture with sound read back by ffprobe, the private data of a range
// capture and the refusal of DV camcorders.

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "capture/plugins/dshowcap/tests/PluginHost.h"
#include "platform/devices/firewire/TestDvFile.h"
#include "platform/kernel/Profile.h"
#include "platform/kernel/Root.h"
#include "platform/user/controls/ComboBox.h"

namespace fs = std::filesystem;
using captest::PluginHost;

namespace {

// The tests write and read back this one path in the data folder, so a change of folder or name is
// made here alone.
std::string TypeFile() { return kn::DataFolder() + "/quarro.dat/CapMPTyp.ini"; }

void WriteTypes(const std::string& text) {
    fs::create_directories(kn::DataFolder() + "/quarro.dat");
    // The stream is a temporary, closed and flushed at the end of this statement, so the file is
    // complete before the following Init. Truncation drops the sets of an earlier test or case.
    std::ofstream(TypeFile(), std::ios::binary | std::ios::trunc) << text;
}

// Reads one value back from the file, past the plug-in. A missing section or key gives "none", so
// a check can tell a value that was never written from one written as "0".
std::string Key(int set, const char* key) {
    char value[256] = {};
    GetPrivateProfileString(("MPEG_TYPE_SETTING_" + std::to_string(set)).c_str(), key, "none", value, sizeof value,
                            TypeFile().c_str());
    return value;
}

// A set of the file, in the keys' own words.
std::string Set(int n, const std::string& name, const std::string& keys) {
    // The keys must bring their own closing newline: sets are joined by plain string addition, and
    // the next section header has to start a line of its own.
    return "[MPEG_TYPE_SETTING_" + std::to_string(n) + "]\nSpecialTypeName=" + name + "\n" + keys;
}

// Splits tool output into lines and drops empty ones, so that an index into the result counts
// pictures and not blank lines.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (!line.empty())
            out.push_back(line);
    return out;
}

// Joins the plug-in host to a GoogleTest fixture. A test usually writes the type file first, then
// calls Init or InitAndPreview, and then sends its requests; the fixture only opens and closes the
// module.
class MpegCapTest : public ::testing::Test, public PluginHost {
protected:
    void SetUp() override {
        // The camera's size is fixed at 320 x 240 here, and the expected width, dialog caption and
        // refusal text further down depend on it.
        setenv("KINOVIA_VIDEO_IN", "sim:size=320x240,format=YUY2", 1);
        Open("mpegcapdev");
    }
    void TearDown() override {
        // GoogleTest runs this also after a failed assertion in the test, so the variables are put
        // back here and not at the end of a test. The module goes first, while its camera settings
        // still stand.
        Close();
        setenv("KINOVIA_VIDEO_IN", "sim", 1);
        unsetenv("KINOVIA_1394");
    }
    // The plug-in hands out a pointer to its own header. The copy lets a test go on without that
    // pointer, and a null one gives a zeroed header, so the checks fail instead of crashing.
    BITMAPINFOHEADER Format() {
        BITMAPINFOHEADER* h = nullptr;
        EXPECT_EQ(Call(CAPFN_GET_VIDEO_FORMAT, &h), 1) << Error();
        return h ? *h : BITMAPINFOHEADER{};
    }
    std::string File(const char* name) { return kntest::ScratchFolder("mpeg") + "/" + name; }
};

} // namespace

TEST_F(MpegCapTest, AnEmptyTypeFileGetsTheUserDefinedSet) {
    WriteTypes("");
    Init();
    DWORD caps = 0;
    ASSERT_EQ(Call(CAPFN_GET_CAPS, &caps), 1);
    EXPECT_EQ(caps, CAPF_OWN_AUDIO_FORMAT) << "before a connect";
    char ext[40] = {};
    ASSERT_EQ(Call(CAPFN_GET_EXTENSION, ext), 1);
    EXPECT_STREQ(ext, "MPG");
    ASSERT_EQ(Call(CAPFN_CONNECT, 0), 1);
    BITMAPINFOHEADER h = Format();
    // The width comes from the camera: the set created for the empty file holds 0 x 0 and no fixed
    // frame size.
    EXPECT_EQ(h.biWidth, 320);
    EXPECT_EQ(h.biCompression, static_cast<DWORD>(CAPBI_MPEG2));
    EXPECT_EQ(h.biClrImportant, 0xFFFFFFFFu);
    // The rate is held in thousandths of a frame per second, so 30000 is 30 frames.
    EXPECT_EQ(h.biYPelsPerMeter, 30000);
    EXPECT_EQ(Key(0, "SpecialTypeName"), "User Defined");
    EXPECT_EQ(Key(0, "nWidth"), "0");
    EXPECT_EQ(Key(0, "nHeight"), "0");
    EXPECT_EQ(Key(0, "bAllowModify"), "1");
    EXPECT_EQ(Key(0, "bFixedFrameSize"), "0");
    // Exactly one set is created, so section 1 must still be missing.
    EXPECT_EQ(Key(1, "SpecialTypeName"), "none");
    CAPPLUGINNAME name{};
    ASSERT_EQ(Call(CAPFN_GET_NAME, &name), 1);
    EXPECT_STREQ(name.szName, "DirectShow MPEG Capture");
}

// The markers of id 20 follow the selected set; what the file says out of
// range is brought back into it.
TEST_F(MpegCapTest, TheSelectedSetMarksTheVideoFormat) {
    // The three sets differ in rate code, so the rate alone shows which was selected. Only the
    // second is MPEG-1.
    const std::string three = Set(0, "First", "bFixedFrameSize=0\nframe_rate_code=1\n") +
                              Set(1, "Second", "bFixedFrameSize=0\nframe_rate_code=2\nmpeg_type=1\n") +
                              Set(2, "Third", "bFixedFrameSize=0\nframe_rate_code=4\n");
    // The rate codes 1 to 5 stand for 23970, 24000, 25000, 29970 and 30000. A code outside goes to
    // the nearer end: 9 becomes 5 and gives 30000, -4 becomes 1 and gives 23970. A kind of 7
    // becomes 1, which is MPEG-1. A selection of 7 with three sets falls back to set 0, hence
    // 23970 in the first case.
    struct Case {
        const char* name;
        std::string file;
        DWORD compression;
        LONG rate;
    } cases[] = {
        {"a selection past the sets", "[TYPE_SELECT_SEC]\nLastSelectType=7\n" + three, CAPBI_MPEG2, 23970},
        {"MPEG-1 at 24", "[TYPE_SELECT_SEC]\nLastSelectType=1\n" + three, CAPBI_MPEG1, 24000},
        {"29.97", "[TYPE_SELECT_SEC]\nLastSelectType=2\n" + three, CAPBI_MPEG2, 29970},
        {"25", Set(0, "PAL", "bFixedFrameSize=0\nframe_rate_code=3\n"), CAPBI_MPEG2, 25000},
        {"30 by default", Set(0, "Plain", "bFixedFrameSize=0\n"), CAPBI_MPEG2, 30000},
        {"hostile kind and rate", Set(0, "Bad", "bFixedFrameSize=0\nmpeg_type=7\nframe_rate_code=9\n"), CAPBI_MPEG1,
         30000},
        {"negative rate", Set(0, "Bad", "bFixedFrameSize=0\nframe_rate_code=-4\n"), CAPBI_MPEG2, 23970},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteTypes(c.file);
        Init();
        ASSERT_EQ(Call(CAPFN_CONNECT, 0), 1);
        BITMAPINFOHEADER h = Format();
        EXPECT_EQ(h.biCompression, c.compression);
        EXPECT_EQ(h.biYPelsPerMeter, c.rate);
        // Each case starts from a fresh Init, so the plug-in must be shut down in between. Close
        // sends the same request once more after the last case, so a repeated shutdown has to be
        // accepted.
        Call(CAPFN_UNINIT);
    }
}

// What OK writes back: the recomputed group sizes, and every value that is
// indexed or divided with inside its range.
TEST_F(MpegCapTest, SetsAreReadIntoTheirRangesAndWrittenBack) {
    // The subgroup is B + 1 and the group (B + 1)(P + 1). P 4 and B 6 give 7 and 7 x 5 = 35,
    // replacing the 1 in the file. In the hostile case P 40 becomes 4 and B -3 becomes 0, which
    // gives 1 and 1 x 5 = 5. A width of 0 or 100000 switches the fixed size off.
    struct Case {
        const char* name;
        const char* keys;
        std::vector<std::pair<const char*, const char*>> written;
    } cases[] = {
        {"P 4, B 6",
         "bAllowModify=1\nbFixedFrameSize=0\nnumber_of_P_frame=4\nnumber_of_B_frame=6\nframes_in_group=1\n",
         {{"frames_in_group", "35"}, {"frames_in_subgroup", "7"}}},
        {"hostile values",
         "bAllowModify=1\nbFixedFrameSize=1\nnWidth=0\nnHeight=240\nmpeg_type=7\nframe_rate_code=9\n"
         "audio_bitrate_index=99\npixel_aspect_ratio=0\nnumber_of_P_frame=40\nnumber_of_B_frame=-3\n"
         "me_performance=99\naudio_mode=12\n",
         {{"mpeg_type", "1"},
          {"frame_rate_code", "5"},
          {"audio_bitrate_index", "5"},
          {"pixel_aspect_ratio", "2"},
          {"number_of_P_frame", "4"},
          {"number_of_B_frame", "0"},
          {"frames_in_group", "5"},
          {"frames_in_subgroup", "1"},
          {"me_performance", "15"},
          {"audio_mode", "3"},
          {"bFixedFrameSize", "0"}}},
        {"a huge fixed size", "bAllowModify=1\nbFixedFrameSize=1\nnWidth=100000\nnHeight=240\n",
         {{"bFixedFrameSize", "0"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteTypes(Set(0, "Mine", c.keys));
        Init();
        ASSERT_EQ(Call(CAPFN_CONNECT, 0), 1);
        // The handler has to be in place before the settings call, which runs the dialog to its
        // end before it returns. OK alone, with nothing edited, is enough to write the corrected
        // values.
        driver_.OnModal([&](kn::ModalLoop& loop) { driver_.Click(GetDlgItem(loop.window, IDOK)); });
        EXPECT_EQ(Call(CAPFN_DLG_SETTINGS), 1) << Error();
        for (const auto& [key, value] : c.written)
            EXPECT_EQ(Key(0, key), value) << key;
        // The set with an unusable fixed size captures at the camera's size.
        std::string file = File("ranges.mpg");
        // 200 ms at 40000 microseconds a frame is about five frames, enough to run the encoder
        // with the corrected values. The request holds a bare pointer into the file string, which
        // must therefore outlive the call.
        CAPFILEREQ r{};
        r.pszFile = file.c_str();
        r.dwMicroSecPerFrame = 40000;
        r.dwTimeLimitMs = 200;
        EXPECT_EQ(Call(CAPFN_CAPTURE_FILE, &r), 1) << Error() << " " << ErrorText();
        Call(CAPFN_UNINIT);
    }
}

TEST_F(MpegCapTest, TheSettingsDialogsCheckWhatIsTyped) {
    WriteTypes(Set(0, "Editable", "bAllowModify=1\nbFixedFrameSize=0\naudio_mode=1\n") +
               Set(1, "Fixed", "bAllowModify=0\nbFixedFrameSize=0\nbit_rate=1048576\n"));
    Init();
    ASSERT_EQ(Call(CAPFN_CONNECT, 0), 1);
    // The handlers only collect these values; they are checked after the settings call has
    // returned and the dialogs are closed.
    std::string caption;
    std::vector<std::string> stereoRates, monoRates;
    int clampedP = -1, clampedB = -1;
    bool greyed = false;
    // Runs inside the modal loop of the settings dialog. Each nested dialog needs its own handler,
    // set before the click that opens it, as that click does not return until the nested dialog
    // has closed.
    driver_.OnModal([&](kn::ModalLoop& loop) {
        HWND d = loop.window;
        char text[256] = {};
        GetWindowTextA(d, text, sizeof text);
        caption = text;
        const std::string shot = kntest::ScratchFolder("shots") + "/mpeg-settings.png";
        EXPECT_TRUE(driver_.SaveSnapshot(d, shot));
        if (const char* keep = std::getenv("DSHOWCAP_SNAPSHOTS"))
            fs::copy_file(shot, std::string(keep) + "/mpeg-settings.png", fs::copy_options::overwrite_existing);
        // The sound dialog lists the doubled rates for stereo.
        driver_.OnModal([&](kn::ModalLoop& audio) {
            HWND a = audio.window;
            // Reads the rate list afresh at each call, as its content changes with the selected
            // sound mode.
            auto items = [a]() {
                std::vector<std::string> out;
                HWND list = GetDlgItem(a, 257);
                for (LRESULT i = 0; i < SendMessageA(list, CB_GETCOUNT, 0, 0); ++i) {
                    char item[32] = {};
                    SendMessageA(list, CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(item));
                    out.push_back(item);
                }
                return out;
            };
            stereoRates = items();
            SendDlgItemMessageA(a, 256, CB_SETCURSEL, 0, 0);
            // Setting a combo box selection by message does not notify the parent, so the change
            // is sent by hand. Without it the dialog would go on showing the stereo rates.
            SendMessageA(a, WM_COMMAND, MAKEWPARAM(256, CBN_SELCHANGE),
                         reinterpret_cast<LPARAM>(GetDlgItem(a, 256)));
            monoRates = items();
            // Cancel leaves the sound settings as they were, so the switch to mono is not kept.
            driver_.Click(GetDlgItem(a, IDCANCEL));
        });
        driver_.Click(GetDlgItem(d, 254));
        // The advanced dialog keeps P and B in their ranges.
        driver_.OnModal([&](kn::ModalLoop& advanced) {
            HWND a = advanced.window;
            SetDlgItemTextA(a, 261, "9");
            SetDlgItemTextA(a, 263, "8");
            // The fields are read before OK, so the limits must act as soon as the text changes: 9
            // becomes 4 for P, and 8 becomes 6 for B.
            clampedP = static_cast<int>(GetDlgItemInt(a, 261, nullptr, FALSE));
            clampedB = static_cast<int>(GetDlgItemInt(a, 263, nullptr, FALSE));
            driver_.Click(GetDlgItem(a, IDOK));
        });
        driver_.Click(GetDlgItem(d, 248));
        // A data rate of 400 is refused, 401 taken.
        SetDlgItemTextA(d, 247, "400");
        driver_.Click(GetDlgItem(d, IDOK));
        EXPECT_TRUE(IsWindow(d)) << "the dialog stays";
        // One above the upper limit, for the second of the two expected message boxes.
        SetDlgItemTextA(d, 247, "8001");
        driver_.Click(GetDlgItem(d, IDOK));
        SetDlgItemTextA(d, 247, "401");
        // The other set cannot be edited.
        SendDlgItemMessageA(d, 255, CB_SETCURSEL, 1, 0);
        // As with the sound mode, the dialog learns of the new set only through this message. Set
        // 1 has bAllowModify=0, so its fields must be greyed.
        SendMessageA(d, WM_COMMAND, MAKEWPARAM(255, CBN_SELCHANGE), reinterpret_cast<LPARAM>(GetDlgItem(d, 255)));
        greyed = !IsWindowEnabled(GetDlgItem(d, 244)) && !IsWindowEnabled(GetDlgItem(d, 247));
        SendDlgItemMessageA(d, 255, CB_SETCURSEL, 0, 0);
        SendMessageA(d, WM_COMMAND, MAKEWPARAM(255, CBN_SELCHANGE), reinterpret_cast<LPARAM>(GetDlgItem(d, 255)));
        // Typed again after the return to set 0, so that what OK saves does not depend on what the
        // two switches left in the field.
        SetDlgItemTextA(d, 247, "401");
        driver_.Click(GetDlgItem(d, IDOK));
    });
    EXPECT_EQ(Call(CAPFN_DLG_SETTINGS), 1) << Error();
    EXPECT_EQ(caption, "MPEG Settings (current frame size: 320 x 240)");
    ASSERT_EQ(stereoRates.size(), 10u);
    EXPECT_EQ(stereoRates.front(), "64");
    EXPECT_EQ(stereoRates.back(), "384");
    ASSERT_EQ(monoRates.size(), 10u);
    EXPECT_EQ(monoRates.front(), "32");
    EXPECT_EQ(monoRates.back(), "192");
    EXPECT_EQ(clampedP, 4);
    EXPECT_EQ(clampedB, 6);
    EXPECT_TRUE(greyed);
    // A reference to the driver's running list, so the later count of two also shows that 8000
    // brought up no further box.
    const auto& boxes = driver_.MessageBoxes();
    ASSERT_EQ(boxes.size(), 2u) << "400 and 8001 refused";
    EXPECT_EQ(boxes[0].text, "The data rate must be above 400 and at most 8000 kbit/s.");
    // The dialog works in units of 1024 bit/s and the file in bit/s: 401 becomes 410624, and 8000
    // below becomes 8192000.
    EXPECT_EQ(Key(0, "bit_rate"), std::to_string(401 * 1024));
    EXPECT_EQ(Key(0, "number_of_P_frame"), "4");
    // The limited values of the advanced dialog reach the group size: (6 + 1)(4 + 1) = 35.
    EXPECT_EQ(Key(0, "frames_in_group"), "35");
    EXPECT_EQ(Key(1, "frames_in_group"), "none") << "a set that cannot be edited is not written";
    EXPECT_EQ(Key(1, "bit_rate"), "1048576");
    char selected[16] = {};
    GetPrivateProfileString("TYPE_SELECT_SEC", "LastSelectType", "", selected, sizeof selected, TypeFile().c_str());
    // Set 1 was chosen for a while, but the selection in force at OK is the one that is stored.
    EXPECT_STREQ(selected, "0");
    // 8000 is the top that OK takes.
    driver_.OnModal([&](kn::ModalLoop& loop) {
        SetDlgItemTextA(loop.window, 247, "8000");
        driver_.Click(GetDlgItem(loop.window, IDOK));
    });
    EXPECT_EQ(Call(CAPFN_DLG_SETTINGS), 1) << Error();
    EXPECT_EQ(driver_.MessageBoxes().size(), 2u);
    EXPECT_EQ(Key(0, "bit_rate"), "8192000");
}

TEST_F(MpegCapTest, AFixedSizeOtherThanTheCamerasIsRefused) {
    // The set's name goes into the text as it is, whatever it holds.
    WriteTypes(Set(0, "VCD %s%n%s", "bFixedFrameSize=1\nnWidth=352\nnHeight=240\n"));
    // Connect and preview succeed although the set asks for 352 x 240; the size is first held
    // against the camera's when a capture is requested.
    InitAndPreview();
    std::string file = File("fixed.mpg");
    CAPFILEREQ r{};
    r.pszFile = file.c_str();
    r.dwTimeLimitMs = 1000;
    EXPECT_EQ(Call(CAPFN_CAPTURE_FILE, &r), 0);
    EXPECT_EQ(Error(), 2032);
    // The percent signs must come out unchanged. If the name were used as a format string, the %s
    // and %n in it would read and write through arguments that do not exist.
    EXPECT_EQ(ErrorText(), "The current capture size is 320 x 240, but the capture type \"VCD %s%n%s\" needs 352 x "
                           "240.\r\nThe capture device may not support that size. Please adjust the size before you "
                           "capture.");
    EXPECT_TRUE(cb_.kinds.empty()) << "nothing started";
    // The file may be absent or empty. The existence test comes first because file_size throws for
    // a missing file.
    EXPECT_FALSE(fs::exists(file) && fs::file_size(file) > 0);
}

// Two seconds of MPEG-2 with sound, as the set says.
TEST_F(MpegCapTest, AnMpeg2CaptureWithSoundFollowsTheSet) {
    if (!kntest::HaveTool("ffprobe"))
        GTEST_SKIP() << "ffprobe is not installed";
    // Rate code 3 is 25 frames per second, matching the 40000 microseconds of the request. One P
    // and two B pictures give a group of 6.
    WriteTypes(Set(0, "PAL", "bFixedFrameSize=0\nmpeg_type=0\nframe_rate_code=3\nbit_rate=2097152\n"
                             "audio_mode=1\naudio_bitrate_index=5\naudio_frequency=48000\n"
                             "number_of_P_frame=1\nnumber_of_B_frame=2\n"));
    InitAndPreview();
    std::string file = File("take.mpg");
    CAPFILEREQ r{};
    r.pszFile = file.c_str();
    r.dwMicroSecPerFrame = 40000;
    r.fCaptureAudio = 1;
    r.dwTimeLimitMs = 2000;
    ASSERT_EQ(Call(CAPFN_CAPTURE_FILE, &r), 1) << Error() << " " << ErrorText();
    ASSERT_FALSE(cb_.progress.empty());
    // 2000 ms at 40 ms a frame is 50 frames; one more or less is allowed at the end.
    EXPECT_NEAR(cb_.progress.back().dwFramesCaptured, 50, 1);
    std::string out;
    ASSERT_EQ(kntest::RunTool({"ffprobe", "-v", "error", "-show_entries",
                               "stream=codec_name,r_frame_rate,sample_rate,bit_rate", "-of", "csv=p=0", file},
                              &out),
              0)
        << out;
    // ffprobe prints the fields in its own order, not in that of the request: the sound line has
    // the sample rate before the frame rate, which is 0/0 for sound. Bit rate index 5 in mode 1
    // must come out as 192000.
    EXPECT_NE(out.find("mpeg2video,25/1"), std::string::npos) << out;
    EXPECT_NE(out.find("mp2,48000,0/0,192000"), std::string::npos) << out;
    ASSERT_EQ(kntest::RunTool({"ffprobe", "-v", "error", "-select_streams", "v", "-show_entries", "frame=pict_type",
                               "-of", "default=nw=1:nk=1", file},
                              &out),
              0);
    std::vector<std::string> types = Lines(out);
    EXPECT_NEAR(static_cast<double>(types.size()), 50, 1);
    // An intra picture every (B + 1)(P + 1) = 6.
    for (size_t i = 0; i < types.size(); ++i)
        EXPECT_EQ(types[i] == "I", i % 6 == 0) << i << " " << types[i];
    EXPECT_TRUE(std::none_of(fs::directory_iterator(kntest::ScratchFolder("mpeg")), fs::directory_iterator(),
                             [](const fs::directory_entry& e) { return e.path().extension() == ".tmp"; }))
        << "the elementary streams are gone";
}

TEST_F(MpegCapTest, ARangeCaptureKeepsItsTextsInThePrivateData) {
    WriteTypes(Set(0, "Plain", "bFixedFrameSize=0\nframe_rate_code=3\n"));
    InitAndPreview();
    // The packet is expected as soon as one of the two texts is there, and a null reel name counts
    // as none. Two empty strings give no packet at all.
    struct Case {
        const char* name;
        const char* reel;
        const char* timeCode;
        bool packet;
    } cases[] = {
        {"both", "Reel 7", "01:02:03:04 and more text", true},
        {"no reel", nullptr, "00:00:10:00", true},
        {"both empty", "", "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string file = File((std::string(c.name) + ".mpg").c_str());
        CAPFILEREQ r{};
        r.pszFile = file.c_str();
        r.dwMicroSecPerFrame = 40000;
        r.dwInPointMs = 1;
        r.dwOutPointMs = 501;
        r.pszReelName = c.reel;
        r.pszTimeCode = c.timeCode;
        // One session serves all the cases, so the records are cleared before each capture;
        // otherwise the first kind would be that of an earlier one. Assigning to the member keeps
        // the global pointer to it valid.
        cb_ = captest::Callback{};
        ASSERT_EQ(Call(CAPFN_CAPTURE_FILE, &r), 1) << Error();
        ASSERT_FALSE(cb_.kinds.empty());
        EXPECT_EQ(cb_.kinds.front(), CAPCB_PREROLL);
        std::ifstream in(file, std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // The explicit length of 10 is needed because the marker begins with zero bytes. 00 00 01
        // BF is the MPEG start code of private stream 2, and the length after it, 0x46 = 70,
        // covers the 4 letters, 16 bytes of time code and 50 of reel name.
        const size_t at = bytes.find(std::string("\0\0\1\xBF\0\x46SEPA", 10));
        ASSERT_EQ(at != std::string::npos, c.packet);
        if (c.packet) {
            // Both fields have a fixed width and are filled up with zeros. The long time code is
            // cut after 16 characters, to "01:02:03:04 and ", while "00:00:10:00" has 11 and gets
            // five zeros.
            std::string code(16, '\0'), reel(50, '\0');
            std::string given = c.timeCode;
            code.replace(0, std::min<size_t>(16, given.size()), given.substr(0, 16));
            if (c.reel)
                reel.replace(0, std::strlen(c.reel), c.reel);
            // Offsets from the start code: 10 bytes of marker, the time code up to 26, the reel
            // name up to 76, then the end code.
            EXPECT_EQ(bytes.substr(at + 10, 16), code);
            EXPECT_EQ(bytes.substr(at + 26, 50), reel);
            EXPECT_EQ(bytes.substr(at + 76, 4), std::string("\0\0\1\xB9", 4)) << "the end code follows";
        }
        if (kntest::HaveTool("ffprobe")) {
            std::string out;
            // Counting frames makes ffprobe decode the stream, so this also shows that the packet
            // leaves the video readable.
            EXPECT_EQ(kntest::RunTool({"ffprobe", "-v", "error", "-count_frames", "-show_entries",
                                       "stream=codec_name,nb_read_frames", "-of", "csv=p=0", file},
                                      &out),
                      0);
            EXPECT_NE(out.find("mpeg2video"), std::string::npos) << out;
        }
    }
}

TEST_F(MpegCapTest, DvCamcordersAreNotCapturedAsMpeg) {
    const std::string folder = kntest::ScratchFolder("dv");
    std::string error;
    ASSERT_TRUE(kn::devices::WriteTestDvFile(folder + "/pal.dv", 25, true, &error)) << error;
    // Set before Init so that the simulated camcorder is there when the plug-in lists its devices.
    // TearDown removes the variable again.
    setenv("KINOVIA_1394", ("sim:" + folder + "/pal.dv").c_str(), 1);
    Init();
    LONG count = 0, entry = -1;
    ASSERT_EQ(Call(CAPFN_GET_DRIVER_COUNT, &count), 1);
    // The entry is looked up by name, as its place depends on the devices listed before it. Should
    // none match, entry stays -1 and the assertion below stops the test before a connect.
    for (LONG i = 0; i < count; ++i) {
        CAPDRVDESC desc{};
        desc.nIndex = i;
        Call(CAPFN_GET_DRIVER_DESC, &desc);
        if (std::string(desc.szName) == "DVcam Capture")
            entry = i;
    }
    ASSERT_GE(entry, 0);
    ASSERT_EQ(Call(CAPFN_CONNECT, entry), 1) << Error();
    std::string file = File("dv.mpg");
    CAPFILEREQ r{};
    r.pszFile = file.c_str();
    r.dwTimeLimitMs = 1000;
    // Connecting to the camcorder works; only the capture is refused. The error id is the same as
    // for a wrong frame size, so the text is what tells the two apart.
    EXPECT_EQ(Call(CAPFN_CAPTURE_FILE, &r), 0);
    EXPECT_EQ(Error(), 2032);
    EXPECT_EQ(ErrorText(), "MPEG capture is not available for DV camcorders. Capture DV with the AVI capture plug-in.");
}
