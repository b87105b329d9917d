// The Video for Windows MPEG capture plug-in over the synthetic cameras,
// driven through its entry point on the test driver's clock: its dispatch
// rules, the driver list, the video format markers, grabs and MPEG
// captures with their callbacks.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "capture/plugins/dshowcap/TypeSets.h"
#include "capture/plugins/dshowcap/tests/PluginHost.h"
#include "platform/devices/video/TestPattern.h"
#include "platform/kernel/Memory.h"
#include "platform/kernel/Profile.h"
#include "platform/kernel/Root.h"
#include "platform/mm/avicap/AviCap.h"

using captest::PluginHost;

namespace {

std::vector<UINT> rates; // preview rates the capture window was given
// The procedure the window had before Spy took its place. Spy passes its messages on to it, so it
// has to hold the window's own procedure before the plug-in sends anything the test relies on.
WNDPROC windowProc = nullptr;

// Notes the rate and then hands the message on unchanged, together with the result. Without the
// forwarding the capture window would stop working, and the plug-in's calls would fail for a
// reason the test did not intend.
LRESULT CALLBACK Spy(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_CAP_SET_PREVIEWRATE)
        rates.push_back(static_cast<UINT>(wParam));
    return CallWindowProcA(windowProc, hwnd, message, wParam, lParam);
}

// The type set file in the data folder. What a test writes here before connecting is what the
// plug-in then works from, as the marker test shows.
std::string TypeSetFile() { return kn::DataFolder() + "/quarro.dat/CapMPTyp.ini"; }

// One type set 0 of the file with the given values.
void WriteSet(const std::vector<std::pair<const char*, const char*>>& keys) {
    // Keys are replaced one by one and nothing is removed, so a key from an earlier call stays if
    // the new list leaves it out. A test that loops over cases therefore has to give the same keys
    // in every case.
    const std::string file = TypeSetFile();
    // Writing a profile string creates a missing file but not a missing folder, so the folder has
    // to be there first.
    std::filesystem::create_directories(std::filesystem::path(file).parent_path());
    WritePrivateProfileString("MPEG_TYPE_SETTING_0", "SpecialTypeName", "Test", file.c_str());
    // Without a fixed size the set accepts the 320x240 camera. A set with a fixed size that
    // differs makes the capture fail, as the last test shows.
    WritePrivateProfileString("MPEG_TYPE_SETTING_0", "bFixedFrameSize", "0", file.c_str());
    for (const auto& [key, value] : keys)
        WritePrivateProfileString("MPEG_TYPE_SETTING_0", key, value, file.c_str());
}

// The fixture loads the plug-in and leaves it unstarted, so a test can look at the state before
// the start or go straight on with Connect. The host half brings the call helper, the parent
// window, the callback record and the test driver.
class VfwMpegCapTest : public ::testing::Test, public PluginHost {
protected:
    void SetUp() override {
        // Has to come before Open, because the driver list is made when the plug-in is loaded. The
        // fixed size and format are what the 320, 240 and YUY2 expectations below rest on.
        setenv("KINOVIA_VIDEO_IN", "sim:size=320x240,format=YUY2", 1);
        Open("vfwmpegcap");
    }
    void TearDown() override {
        Close();
        // The environment belongs to the whole process, so the plain camera is put back for the
        // tests that run afterwards.
        setenv("KINOVIA_VIDEO_IN", "sim", 1);
    }
    // Starts the plug-in and connects driver 0. A failed assertion in here leaves only this
    // helper; the calling test records the failure but carries on with its next line.
    void Connect() {
        Init();
        ASSERT_EQ(Call(CAPFN_CONNECT, 0), 1);
    }
    std::string File(const char* name) { return kntest::ScratchFolder("vfwmpegcap") + "/" + name; }
    // Asks for entries of the first video stream and returns the first line of the answer.
    // Counting the frames makes the tool decode the stream, so nb_read_frames is the number of
    // pictures really in the file and not a value from a header.
    std::string Probe(const std::string& file, const char* entries) {
        std::string out;
        EXPECT_EQ(kntest::RunTool({"ffprobe", "-v", "error", "-count_frames", "-select_streams", "v:0",
                                   "-show_entries", entries, "-of", "csv=p=0", file},
                                  &out),
                  0);
        // Keeps the text up to the first line end, or all of it when there is none. With the loop
        // below, an answer of "mpeg2video," and a line end comes back as "mpeg2video".
        out = out.substr(0, out.find_first_of("\r\n"));
        // An empty field of the section closes the line.
        while (!out.empty() && out.back() == ',')
            out.pop_back();
        return out;
    }
    // The request holds bare pointers to its texts, so the strings they point to must outlive the
    // call. That is why the tests keep the file name in a named string.
    LONG Capture(CAPFILEREQ& r) { return Call(CAPFN_CAPTURE_FILE, &r); }
};

TEST_F(VfwMpegCapTest, DispatchFollowsTheVideoForWindowsRules) {
    CAPPLUGINNAME name{};
    EXPECT_EQ(Call(CAPFN_GET_NAME, &name), 1);
    EXPECT_STREQ(name.szName, "Quarro MPEG VFW Capture Plug-in");
    EXPECT_STREQ(name.szDescription,
                 "This plug-in is for MPEG capture for Video For Windows style capture drivers.");
    char extension[40] = {};
    EXPECT_EQ(Call(CAPFN_GET_EXTENSION, extension), 1);
    EXPECT_STREQ(extension, "mpg");
    // Before id 1 the window's ids answer 0; the count is written all the same.
    LONG count = -1;
    EXPECT_EQ(Call(CAPFN_GET_DRIVER_COUNT, &count), 0);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(Call(CAPFN_CONNECT, 0), 0);
    DWORD caps = 0;
    EXPECT_EQ(Call(CAPFN_GET_CAPS, &caps), 0);
    Init();
    EXPECT_NE(init_.hwndCapture, nullptr);
    EXPECT_EQ(GetDlgCtrlID(init_.hwndCapture), 999);
    // Mask and expected value are the same, so all the bits of the mask must be set while the
    // window's other style bits may be anything.
    EXPECT_EQ(static_cast<DWORD>(GetWindowLongA(init_.hwndCapture, GWL_STYLE)) & 0x56000000u, 0x56000000u);
    EXPECT_EQ(init_.dwPluginWord, 0u) << "the plug-in word is left alone";
    // A fresh record with the same parent, so that the refusal comes from the plug-in already
    // running. The calls after it show that the first start is still in force.
    CAPINITREC again{};
    again.hwndParent = parent_;
    EXPECT_EQ(Call(CAPFN_INIT, &again), 0) << "a second start";
    ASSERT_EQ(Call(CAPFN_GET_DRIVER_COUNT, &count), 1);
    EXPECT_EQ(count, 1);
    // Asked after the start, so these zeros are not the ones that the window's ids give before it.
    for (LONG id : {0L, 33L, 12L, 13L, 24L, 28L, 31L, 32L}) {
        void* out = nullptr;
        EXPECT_EQ(Call(id, &out), 0) << id;
    }
    CAPDRVDESC desc;
    // With one driver listed, count is 1, so -1 and 1 lie just outside the only valid index, 0.
    // The record is filled with 0x5A beforehand, and finding that byte still in the name and the
    // version shows that a refused call wrote to neither.
    for (LONG index : {static_cast<LONG>(-1), count}) {
        std::memset(&desc, 0x5A, sizeof desc);
        desc.nIndex = index;
        EXPECT_EQ(Call(CAPFN_GET_DRIVER_DESC, &desc), 0) << index;
        EXPECT_EQ(static_cast<unsigned char>(desc.szName[0]), 0x5A);
        EXPECT_EQ(static_cast<unsigned char>(desc.szVersion[255]), 0x5A);
    }
    // The record still holds the 0x5A filling, so the name only compares equal if the plug-in ends
    // it with a zero itself.
    desc.nIndex = 0;
    ASSERT_EQ(Call(CAPFN_GET_DRIVER_DESC, &desc), 1);
    EXPECT_STREQ(desc.szName, "Kinovia Test Camera");
    // Switching the display off is accepted without a camera, while switching the preview on needs
    // one.
    EXPECT_EQ(Call(CAPFN_SET_MODE, CAPMODE_PREVIEW), 0) << "not connected";
    EXPECT_EQ(Call(CAPFN_SET_MODE, CAPMODE_OFF), 1);
    ASSERT_EQ(Call(CAPFN_CONNECT, 0), 1);
    ASSERT_EQ(Call(CAPFN_GET_CAPS, &caps), 1);
    EXPECT_EQ(caps, static_cast<DWORD>(CAPF_DLG_PROPERTIES | CAPF_OWN_AUDIO_FORMAT | CAPF_GRAB));
    EXPECT_EQ(Call(CAPFN_SET_MODE, CAPMODE_OVERLAY), 0) << "no overlay";
    EXPECT_EQ(Call(CAPFN_SET_MODE, CAPMODE_PREVIEW), 1);

    // A cancelled capture keeps its code through later successful calls.
    cb_.answer = [](LONG kind) { return kind == CAPCB_START ? 0 : 1; };
    std::string file = File("cancelled.mpg");
    CAPFILEREQ r{};
    r.pszFile = file.c_str();
    r.dwTimeLimitMs = 1000;
    EXPECT_EQ(Capture(r), 0);
    EXPECT_EQ(Error(), 1);
    EXPECT_EQ(Call(CAPFN_GET_NAME, &name), 1);
    EXPECT_EQ(Error(), 1) << "the code is not cleared per call";
    char* text = nullptr;
    EXPECT_EQ(Call(CAPFN_GET_ERROR_TEXT, &text), 1);
    EXPECT_NE(text, nullptr);

    // A second video format of the same size reuses the block.
    BITMAPINFOHEADER *first = nullptr, *second = nullptr;
    // The plug-in hands out a pointer to its own block. The test does not free it, and the equal
    // addresses show that a later call writes over what an earlier one returned.
    ASSERT_EQ(Call(CAPFN_GET_VIDEO_FORMAT, &first), 1);
    ASSERT_EQ(Call(CAPFN_GET_VIDEO_FORMAT, &second), 1);
    EXPECT_EQ(first, second);
    EXPECT_EQ(Call(CAPFN_DISCONNECT), 1);
    EXPECT_EQ(Call(CAPFN_UNINIT), 1);
    // After the stop the count answers 0 again, just as it did before the start.
    EXPECT_EQ(Call(CAPFN_GET_DRIVER_COUNT, &count), 0);
}

// The plug-in's keys of a type set: the closed GOP count and the bit-rate
// type instead of profile and level, brought into their ranges.
TEST(VfwTypeSets, TheClosedGopCountAndBitRateTypeAreReadAndWritten) {
    const std::string file = kntest::ScratchFolder("vfwtypesets") + "/CapMPTyp.ini";
    // The closed GOP count is held within 0 to 25, so 26 becomes 25 and -4 becomes 0. The bit-rate
    // type keeps 2, while 3 and 0 both fall back to 1. The last case has neither key and gets 0
    // and 1.
    const struct {
        const char* gops;
        const char* mode;
        LONG wantGops, wantMode;
    } cases[] = {{"7", "2", 7, 2}, {"26", "3", 25, 1}, {"-4", "0", 0, 1}, {nullptr, nullptr, 0, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.gops ? c.gops : "absent");
        // Each case starts without a file, so the first read has to make the default set again and
        // nothing is carried over from the case before.
        std::filesystem::remove(file);
        std::vector<dshowcap::MpegTypeSet> sets;
        int selected = -1;
        // An empty file gets the default set, written with these keys.
        ASSERT_TRUE(dshowcap::ReadTypeSets(file, "User Defined", &sets, &selected, dshowcap::TypeSetKeys::Vfw));
        char value[32] = {};
        // Only the returned length matters: with an empty default, a missing key gives 0. One key
        // being there and the other not shows that the default set was written with this plug-in's
        // keys.
        EXPECT_GT(GetPrivateProfileString("MPEG_TYPE_SETTING_0", "bit_rate_mode", "", value, sizeof value,
                                          file.c_str()),
                  0u);
        EXPECT_EQ(GetPrivateProfileString("MPEG_TYPE_SETTING_0", "DS_profile", "", value, sizeof value,
                                          file.c_str()),
                  0u);
        // A null value deletes the key, so the last case reads a set that lacks both keys, not one
        // with empty values.
        WritePrivateProfileString("MPEG_TYPE_SETTING_0", "n_closed_gop_count", c.gops, file.c_str());
        WritePrivateProfileString("MPEG_TYPE_SETTING_0", "bit_rate_mode", c.mode, file.c_str());
        ASSERT_TRUE(dshowcap::ReadTypeSets(file, "User Defined", &sets, &selected, dshowcap::TypeSetKeys::Vfw));
        ASSERT_EQ(sets.size(), 1u);
        EXPECT_EQ(sets[0].closedGops, c.wantGops);
        EXPECT_EQ(sets[0].bitRateMode, c.wantMode);
        // Written back as read.
        dshowcap::WriteTypeSets(file, sets, 0, dshowcap::TypeSetKeys::Vfw);
        // The default of -1 stands for a missing key. Compared as an unsigned number it can never
        // equal an expected value, so a count of 0 passes only if it was really written.
        EXPECT_EQ(GetPrivateProfileInt("MPEG_TYPE_SETTING_0", "n_closed_gop_count", -1, file.c_str()),
                  static_cast<UINT>(c.wantGops));
        EXPECT_EQ(GetPrivateProfileInt("MPEG_TYPE_SETTING_0", "bit_rate_mode", -1, file.c_str()),
                  static_cast<UINT>(c.wantMode));
    }
}

// Screen capture drivers are never listed, the WDM image capture driver
// only when "EnableWDMImageCapture" is set.
TEST_F(VfwMpegCapTest, DriversWithTheSkipPrefixesAreLeftOut) {
    // SetUp has already loaded the plug-in with another camera, so it is unloaded before the list
    // changes. The loop closes each load as well and TearDown closes once more, which means Close
    // has to bear being called twice.
    Close();
    setenv("KINOVIA_VIDEO_IN",
           "sim:name=screen capture device 2,sim:name=Microsoft WDM Image Capture (Win32),sim:name=Card", 1);
    // The first camera has " 2" after the driver name and must still be left out, so the match is
    // on the beginning of the name. With the setting at 0 only one of the three cameras remains,
    // with 1 two of them.
    const struct {
        const char* enable;
        std::vector<std::string> listed;
    } cases[] = {{"0", {"Card"}}, {"1", {"Microsoft WDM Image Capture (Win32)", "Card"}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.enable);
        WritePrivateProfileString("CAPTURE_SETTING", "EnableWDMImageCapture", c.enable, "Quarro32.ini");
        Open("vfwmpegcap"); // the list is made once per load
        Init();
        LONG count = 0;
        ASSERT_EQ(Call(CAPFN_GET_DRIVER_COUNT, &count), 1);
        std::vector<std::string> names;
        // The indexes run from 0 to count - 1 without gaps; a driver that is left out does not use
        // one up.
        for (LONG i = 0; i < count; ++i) {
            CAPDRVDESC desc{};
            desc.nIndex = i;
            ASSERT_EQ(Call(CAPFN_GET_DRIVER_DESC, &desc), 1);
            names.push_back(desc.szName);
        }
        EXPECT_EQ(names, c.listed);
        // The last index is "Card" in both cases, 0 in the first and 1 in the second, although it
        // is the third camera. Connecting by it checks that an index of the shortened list leads
        // to a driver that can be opened.
        ASSERT_EQ(Call(CAPFN_CONNECT, count - 1), 1);
        BITMAPINFOHEADER* h = nullptr;
        EXPECT_EQ(Call(CAPFN_GET_VIDEO_FORMAT, &h), 1);
        Close();
    }
}

TEST_F(VfwMpegCapTest, ThePreviewRateGoesToTheWindowInMilliseconds) {
    Connect();
    // The window exists only after the start, so it is hooked here. The returned value is the
    // procedure that Spy must go on calling.
    windowProc = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrA(init_.hwndCapture, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&Spy)));
    rates.clear();
    EXPECT_EQ(Call(CAPFN_SET_PREVIEW_RATE, 66666), 1);
    EXPECT_EQ(Call(CAPFN_SET_MODE, CAPMODE_PREVIEW), 1);
    // 66666 microseconds divided by 1000 gives 66, with the rest dropped and not rounded up to 67.
    // The rate must arrive twice over the two calls, one setting it and one starting the preview.
    EXPECT_EQ(rates, (std::vector<UINT>{66, 66}));
}

// The capture window fills the host's window; the preview draws the
// camera's picture into it, scaled, and display off leaves it black.
TEST_F(VfwMpegCapTest, ThePreviewShowsTheCamerasPicture) {
    Connect();
    HWND window = init_.hwndCapture;
    RECT parent{}, own{};
    GetClientRect(parent_, &parent);
    // Client rectangles begin at 0,0, so comparing right and bottom compares the full width and
    // height.
    GetClientRect(window, &own);
    EXPECT_EQ(own.right, parent.right);
    EXPECT_EQ(own.bottom, parent.bottom);
    // Distinct colours in the window's middle row.
    auto colours = [&] {
        // One row is enough because it crosses the upright bars. The mask drops the top byte so
        // that only the colour counts, and a result of 1 means a row of a single colour, whichever
        // it is.
        const kn::Surface shot = driver_.Snapshot(window);
        std::set<uint32_t> seen;
        for (int x = 0; x < shot.Width(); ++x)
            seen.insert(shot.Pixel(x, shot.Height() / 2) & 0xFFFFFFu);
        return seen.size();
    };
    // The clock runs before the preview is switched on, to show that passing time alone draws
    // nothing.
    driver_.Advance(200);
    EXPECT_EQ(colours(), 1u) << "nothing shown before the preview";
    ASSERT_EQ(Call(CAPFN_SET_MODE, CAPMODE_PREVIEW), 1);
    driver_.Advance(200);
    EXPECT_GT(colours(), 4u) << "the camera's bars";
    driver_.SaveSnapshot(parent_, kntest::ScratchFolder("vfwmpegcap") + "/preview.png");
    ASSERT_EQ(Call(CAPFN_SET_MODE, CAPMODE_OFF), 1);
    driver_.Advance(200);
    EXPECT_EQ(colours(), 1u);
}

// Id 20: the driver's header with the MPEG markers of the selected set.
TEST_F(VfwMpegCapTest, TheVideoFormatCarriesTheSetsMarkers) {
    // The per-metre field carries the frame rate times 1000: rate code 3 gives 25000, code 1 gives
    // 23970 and code 5 gives 30000. An mpeg_type of 1 selects the MPEG-1 marker and 0 the MPEG-2
    // one.
    const struct {
        const char* type;
        const char* rate;
        DWORD compression;
        LONG perMeter;
    } cases[] = {{"1", "3", CAPBI_MPEG1, 25000}, {"0", "1", CAPBI_MPEG2, 23970}, {"0", "5", CAPBI_MPEG2, 30000}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.type) + "/" + c.rate);
        WriteSet({{"mpeg_type", c.type}, {"frame_rate_code", c.rate}});
        Connect();
        BITMAPINFOHEADER* h = nullptr;
        ASSERT_EQ(Call(CAPFN_GET_VIDEO_FORMAT, &h), 1);
        EXPECT_EQ(h->biWidth, 320);
        EXPECT_EQ(h->biHeight, 240);
        EXPECT_EQ(h->biCompression, c.compression);
        EXPECT_EQ(h->biYPelsPerMeter, c.perMeter);
        EXPECT_EQ(h->biClrImportant, 0xFFFFFFFFu);
        // A start while the plug-in is running is refused, so it is stopped here for the next
        // round's Connect to start it again with the newly written set.
        Call(CAPFN_UNINIT);
    }
}

// A grab of a YUY2 driver is a 24-bit bitmap of the camera's picture.
TEST_F(VfwMpegCapTest, AYuy2GrabIsA24BitBitmap) {
    Connect();
    ASSERT_EQ(Call(CAPFN_SET_MODE, CAPMODE_PREVIEW), 1);
    driver_.Advance(200);
    void* dib = nullptr;
    ASSERT_EQ(Call(CAPFN_GRAB_FRAME_NOSTOP, &dib), 1) << Error();
    const auto* h = static_cast<const BITMAPINFOHEADER*>(dib);
    EXPECT_EQ(h->biBitCount, 24);
    EXPECT_EQ(h->biCompression, static_cast<DWORD>(BI_RGB));
    // A row is 320 times 3, or 960 bytes, which is already a multiple of four and needs no
    // padding. The picture is therefore 230400 bytes.
    EXPECT_EQ(h->biSizeImage, 320u * 3u * 240u);
    const kn::devices::VideoFormat rgb{kn::devices::VideoSubtype::RGB24, 320, 240, 1, 25};
    // A 24-bit bitmap has no colour table here, so the pixels begin right after the header. The
    // number is read out before the next grab, so it stays valid even if that grab uses the same
    // memory.
    const int64_t number =
        kn::devices::ReadPatternNumber(rgb, reinterpret_cast<const uint8_t*>(h) + h->biSize, h->biSizeImage);
    EXPECT_GT(number, 0) << "the camera's picture, read back";
    // The second grab must show a later picture than the first, which rules out that an old one is
    // handed out again.
    ASSERT_EQ(Call(CAPFN_GRAB_FRAME, &dib), 1);
    EXPECT_GT(kn::devices::ReadPatternNumber(rgb, reinterpret_cast<const uint8_t*>(dib) + 40, 320 * 3 * 240),
              number);
}

// The file's frame rate is the host's (a PAL capture at 25), or 29.97
// without one; a capture of two frames or fewer fails.
TEST_F(VfwMpegCapTest, CapturesAreWrittenAtTheRequestedRate) {
    if (!kntest::HaveTool("ffprobe"))
        GTEST_SKIP() << "ffprobe is not installed";
    Connect();
    // The frame counts belong to the 2000 ms limit below: 40000 microseconds per frame is 25 a
    // second and gives 50, while 30000/1001 gives about 59.94, taken as 60.
    const struct {
        DWORD microSecPerFrame;
        const char* rate;
        double frames;
    } cases[] = {{40000, "25/1", 50}, {0, "30000/1001", 60}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rate);
        // The record collects over all captures, so it is renewed to make front() and back()
        // belong to this one.
        cb_ = captest::Callback{};
        std::string file = File(("rate" + std::to_string(c.microSecPerFrame) + ".mpg").c_str());
        CAPFILEREQ r{};
        r.pszFile = file.c_str();
        r.dwMicroSecPerFrame = c.microSecPerFrame;
        r.dwTimeLimitMs = 2000;
        ASSERT_EQ(Capture(r), 1) << Error();
        ASSERT_FALSE(cb_.kinds.empty());
        EXPECT_EQ(cb_.kinds.front(), CAPCB_START);
        ASSERT_FALSE(cb_.progress.empty());
        EXPECT_NEAR(cb_.progress.back().dwFramesCaptured, c.frames, 2);
        EXPECT_EQ(Probe(file, "stream=codec_name"), "mpeg2video");
        EXPECT_EQ(Probe(file, "stream=r_frame_rate"), c.rate);
        // The count reported to the host and the pictures decoded from the file are checked
        // separately, since either could be wrong while the other is right.
        EXPECT_NEAR(std::atoi(Probe(file, "stream=nb_read_frames").c_str()), c.frames, 2);
        CAPSTATREC st{};
        EXPECT_EQ(Call(CAPFN_GET_STATUS, &st), 1);
        EXPECT_EQ(st.dwFramesCaptured, cb_.progress.back().dwFramesCaptured);
    }
    // The host stops it at once.
    cb_ = captest::Callback{};
    // The start is accepted this time, and the first yield ends the capture while it has too few
    // frames to be kept.
    cb_.answer = [](LONG kind) { return kind == CAPCB_YIELD ? 0 : 1; };
    std::string file = File("short.mpg");
    CAPFILEREQ r{};
    r.pszFile = file.c_str();
    r.dwMicroSecPerFrame = 40000;
    EXPECT_EQ(Capture(r), 0);
}

// Sound is recorded with the pictures and encoded as the set says.
TEST_F(VfwMpegCapTest, ACaptureWithSoundHoldsTheSetsMp2Stream) {
    if (!kntest::HaveTool("ffprobe"))
        GTEST_SKIP() << "ffprobe is not installed";
    // Mode 1 with index 5 must come out as two channels at 192000 bits a second, mode 0 with index
    // 3 as one channel at 64000.
    const struct {
        const char* mode;
        const char* index;
        const char* frequency;
        const char* expected; // codec, sample rate, channels, bit rate
    } cases[] = {
        {"1", "5", "48000", "mp2,48000,2,192000"},
        {"0", "3", "44100", "mp2,44100,1,64000"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        WriteSet({{"audio_mode", c.mode}, {"audio_bitrate_index", c.index}, {"audio_frequency", c.frequency}});
        Connect();
        // The host's own sound format is given back after the capture.
        WAVEFORMATEX host{WAVE_FORMAT_PCM, 1, 22050, 44100, 2, 16, 0};
        ASSERT_EQ(Call(CAPFN_SET_AUDIO_FORMAT, &host), 1);
        const std::string file = File((std::string("sound") + c.frequency + ".mpg").c_str());
        CAPFILEREQ r{};
        r.pszFile = file.c_str();
        r.dwMicroSecPerFrame = 40000;
        r.dwTimeLimitMs = 2000;
        r.fCaptureAudio = TRUE;
        ASSERT_EQ(Capture(r), 1) << Error();
        std::string out;
        ASSERT_EQ(kntest::RunTool({"ffprobe", "-v", "error", "-select_streams", "a:0", "-show_entries",
                                   "stream=codec_name,sample_rate,channels,bit_rate", "-of", "csv=p=0", file},
                                  &out),
                  0);
        EXPECT_EQ(out.substr(0, out.find_first_of("\r\n")), c.expected);
        out.clear();
        ASSERT_EQ(kntest::RunTool({"ffprobe", "-v", "error", "-select_streams", "a:0", "-show_entries",
                                   "packet=duration_time", "-of", "csv=p=0", file},
                                  &out),
                  0);
        double seconds = 0;
        // Adds up one duration per line: strtod stops at the line end, one character is skipped,
        // and at the closing zero the loop ends. Text that is not a number adds 0 and still moves
        // on by one character, so the loop cannot hang.
        for (const char* p = out.c_str(); *p;) {
            char* end = nullptr;
            seconds += std::strtod(p, &end);
            p = *end ? end + 1 : end;
        }
        EXPECT_NEAR(seconds, 2.0, 0.15) << "the sound lasts as long as the capture";
        EXPECT_EQ(Probe(file, "stream=codec_name"), "mpeg2video");
        WAVEFORMATEX after{};
        // Asks the capture window itself, because that is where the capture's own sound format
        // would have been left behind.
        ASSERT_TRUE(SendMessageA(init_.hwndCapture, WM_CAP_GET_AUDIOFORMAT, sizeof after,
                                 reinterpret_cast<LPARAM>(&after)));
        EXPECT_EQ(after.nSamplesPerSec, 22050u);
        Call(CAPFN_UNINIT);
    }
}

// A range capture: kind 3 at the pre-roll, a stop the range's length after
// the first frame, and the texts in the file's private data.
TEST_F(VfwMpegCapTest, ARangeCaptureStopsAfterItsLengthAndKeepsTheTexts) {
    Connect();
    std::string file = File("range.mpg");
    CAPFILEREQ r{};
    r.pszFile = file.c_str();
    r.dwMicroSecPerFrame = 40000;
    // No time limit is set, so only the range can end the capture: 5000 ms at 25 frames a second
    // is 125 frames.
    r.dwInPointMs = 0;
    r.dwOutPointMs = 5000;
    r.pszReelName = "Reel 12";
    r.pszTimeCode = "00:01:02:03";
    ASSERT_EQ(Capture(r), 1) << Error();
    ASSERT_FALSE(cb_.kinds.empty());
    EXPECT_EQ(cb_.kinds.front(), CAPCB_PREROLL);
    ASSERT_FALSE(cb_.progress.empty());
    EXPECT_NEAR(cb_.progress.back().dwFramesCaptured, 125, 3);
    std::ifstream in(file, std::ios::binary);
    // Reads the whole file as bytes. The extra parentheses around the first argument keep the line
    // from being taken as a function declaration.
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The texts are found by their tag and not by a file position. The time code starts right
    // after the four letters, and the reel name starts 20 bytes from the beginning of the tag.
    const size_t at = bytes.find("SEPA");
    ASSERT_NE(at, std::string::npos);
    EXPECT_EQ(bytes.compare(at + 4, 11, "00:01:02:03"), 0);
    EXPECT_EQ(bytes.compare(at + 20, 7, "Reel 12"), 0);
    if (kntest::HaveTool("ffprobe")) {
        EXPECT_NEAR(std::atoi(Probe(file, "stream=nb_read_frames").c_str()), 125, 3);
    }
}

} // namespace

// The MPEG settings dialogs show the selected set, check what is typed and
// keep it in the file and the encoder block on OK only.
TEST_F(VfwMpegCapTest, TheSettingsDialogsEditTheTypeSets) {
    const std::string file = TypeSetFile();
    WriteSet({{"bAllowModify", "1"}, {"n_closed_gop_count", "3"}, {"bit_rate_mode", "2"}, {"frame_rate_code", "5"}});
    // This set gets no bAllowModify and so serves as the locked one. Its rate of 1048576 is 1024
    // in the dialog, which shows the value divided by 1024.
    WritePrivateProfileString("MPEG_TYPE_SETTING_1", "SpecialTypeName", "Locked", file.c_str());
    WritePrivateProfileString("MPEG_TYPE_SETTING_1", "bFixedFrameSize", "0", file.c_str());
    WritePrivateProfileString("MPEG_TYPE_SETTING_1", "bit_rate", "1048576", file.c_str());
    // Reads the file anew at each call. A missing key comes back as "none", which tells a key that
    // was never written from one with an empty value.
    auto key = [&](int set, const char* name) {
        char value[32] = {};
        GetPrivateProfileString(("MPEG_TYPE_SETTING_" + std::to_string(set)).c_str(), name, "none", value,
                                sizeof value, file.c_str());
        return std::string(value);
    };
    Init();
    EXPECT_EQ(Call(CAPFN_DLG_SETTINGS), 0) << "not connected";
    ASSERT_EQ(Call(CAPFN_CONNECT, 0), 1);

    // Filled while the dialogs are open and checked after the call, when their windows are gone.
    std::string caption, gopShown;
    std::vector<std::string> stereoRates, modes;
    bool gopEnabled = false, rateTypeHidden = false, variableChecked = false, greyed = false;
    int clampedP = -1, clampedGops = -1, shownRate = -1;
    // The handler must be in place before the call, because the call does not return until the
    // dialog is closed and the handler is what closes it. The nested dialogs follow the same
    // order: handler first, then the click that opens them.
    driver_.OnModal([&](kn::ModalLoop& loop) {
        HWND d = loop.window;
        char text[256] = {};
        GetWindowTextA(d, text, sizeof text);
        caption = text;
        shownRate = static_cast<int>(GetDlgItemInt(d, 1007, nullptr, FALSE));
        const std::string shot = kntest::ScratchFolder("shots") + "/vfw-mpeg-settings.png";
        EXPECT_TRUE(driver_.SaveSnapshot(d, shot));
        // Only when the variable is set is the picture also copied to that folder; the test's
        // result does not depend on which folder it names.
        if (const char* keep = std::getenv("VFWMPEGCAP_SNAPSHOTS"))
            std::filesystem::copy_file(shot, std::string(keep) + "/vfw-mpeg-settings.png",
                                       std::filesystem::copy_options::overwrite_existing);
        auto items = [](HWND list) {
            std::vector<std::string> out;
            for (LRESULT i = 0; i < SendMessageA(list, CB_GETCOUNT, 0, 0); ++i) {
                char item[64] = {};
                SendMessageA(list, CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(item));
                out.push_back(item);
            }
            return out;
        };
        // Sound: stereo lists the doubled rates; 48,000 Hz is taken.
        driver_.OnModal([&](kn::ModalLoop& audio) {
            HWND a = audio.window;
            modes = items(GetDlgItem(a, 1014));
            stereoRates = items(GetDlgItem(a, 1015));
            SendDlgItemMessageA(a, 1016, CB_SETCURSEL, 1, 0);
            driver_.Click(GetDlgItem(a, IDOK));
        });
        driver_.Click(GetDlgItem(d, 1017));
        // Advanced: the closed GOP count is edited and clamped like P.
        driver_.OnModal([&](kn::ModalLoop& advanced) {
            HWND a = advanced.window;
            char gops[16] = {};
            GetDlgItemTextA(a, 1030, gops, sizeof gops);
            gopShown = gops;
            gopEnabled = IsWindowEnabled(GetDlgItem(a, 1030));
            rateTypeHidden = !IsWindowVisible(GetDlgItem(a, 1032)) && !IsWindowVisible(GetDlgItem(a, 1033)) &&
                             !IsWindowVisible(GetDlgItem(a, 1056));
            variableChecked = IsDlgButtonChecked(a, 1033) == BST_CHECKED;
            SetDlgItemTextA(a, 1025, "9");
            SetDlgItemTextA(a, 1030, "30");
            // Read back before OK is clicked, so the limits take effect as the text changes: 9
            // becomes 4 and 30 becomes 25.
            clampedP = static_cast<int>(GetDlgItemInt(a, 1025, nullptr, FALSE));
            clampedGops = static_cast<int>(GetDlgItemInt(a, 1030, nullptr, FALSE));
            driver_.Click(GetDlgItem(a, IDOK));
        });
        driver_.Click(GetDlgItem(d, 1010));
        // 25 fps, and a data rate of 400 refused before 401 is taken.
        SendDlgItemMessageA(d, 1004, CB_SETCURSEL, 2, 0);
        // Setting the selection by message does not notify the dialog, so the notification that a
        // user's pick would cause is sent by hand.
        SendMessageA(d, WM_COMMAND, MAKEWPARAM(1004, CBN_SELCHANGE), reinterpret_cast<LPARAM>(GetDlgItem(d, 1004)));
        SetDlgItemTextA(d, 1007, "400");
        driver_.Click(GetDlgItem(d, IDOK));
        EXPECT_TRUE(IsWindow(d)) << "the dialog stays";
        // The locked set cannot be edited.
        SendDlgItemMessageA(d, 1040, CB_SETCURSEL, 1, 0);
        SendMessageA(d, WM_COMMAND, MAKEWPARAM(1040, CBN_SELCHANGE), reinterpret_cast<LPARAM>(GetDlgItem(d, 1040)));
        greyed = !IsWindowEnabled(GetDlgItem(d, 1002)) && !IsWindowEnabled(GetDlgItem(d, 1007)) &&
                 GetDlgItemInt(d, 1007, nullptr, FALSE) == 1024;
        // Going back to set 0 must bring back the edits made before the switch; the frame rate and
        // sound values found in the file at the end depend on it.
        SendDlgItemMessageA(d, 1040, CB_SETCURSEL, 0, 0);
        SendMessageA(d, WM_COMMAND, MAKEWPARAM(1040, CBN_SELCHANGE), reinterpret_cast<LPARAM>(GetDlgItem(d, 1040)));
        SetDlgItemTextA(d, 1007, "401");
        driver_.Click(GetDlgItem(d, 1038));
        driver_.Click(GetDlgItem(d, IDOK));
    });
    EXPECT_EQ(Call(CAPFN_DLG_SETTINGS), 1);
    EXPECT_EQ(caption, "MPEG Settings (Current Frame Size:  320 X 240)");
    EXPECT_EQ(shownRate, 2048);
    EXPECT_EQ(modes, (std::vector<std::string>{"Mono", "Stereo", "Dual Channel", "Joint Stereo"}));
    ASSERT_EQ(stereoRates.size(), 10u);
    EXPECT_EQ(stereoRates.front(), "64");
    EXPECT_EQ(stereoRates.back(), "384");
    EXPECT_EQ(gopShown, "3");
    EXPECT_TRUE(gopEnabled);
    EXPECT_TRUE(rateTypeHidden);
    EXPECT_TRUE(variableChecked) << "the radios follow the set's bit-rate type";
    EXPECT_EQ(clampedP, 4);
    EXPECT_EQ(clampedGops, 25);
    EXPECT_TRUE(greyed);
    const auto& boxes = driver_.MessageBoxes();
    ASSERT_EQ(boxes.size(), 2u) << "400 refused, then the help";
    EXPECT_EQ(boxes[0].text, "The valide value of  Data Rate should be between 400 and 8000.");
    EXPECT_NE(boxes[1].text.find("capture_plug/CapMgr.hlp\"."), std::string::npos) << "the plug-in's folder";
    EXPECT_EQ(boxes[0].caption, "Warnning");
    ASSERT_FALSE(driver_.HelpRequests().empty());
    EXPECT_EQ(driver_.HelpRequests()[0].command, static_cast<UINT>(HELP_CONTEXT));
    EXPECT_EQ(driver_.HelpRequests()[0].data, 10u);
    EXPECT_NE(driver_.HelpRequests()[0].file.find("CapMgr.hlp>d"), std::string::npos);
    // What was kept, in the file ...
    EXPECT_EQ(key(0, "bit_rate"), std::to_string(401 * 1024));
    EXPECT_EQ(key(0, "frame_rate_code"), "3");
    EXPECT_EQ(key(0, "audio_frequency"), "48000");
    EXPECT_EQ(key(0, "number_of_P_frame"), "4");
    EXPECT_EQ(key(0, "frames_in_group"), "15");
    EXPECT_EQ(key(0, "n_closed_gop_count"), "25");
    EXPECT_EQ(key(0, "bit_rate_mode"), "2");
    EXPECT_EQ(key(1, "frames_in_group"), "none") << "a set that cannot be edited is not written";
    // ... and in the block the capture uses.
    BITMAPINFOHEADER* h = nullptr;
    // The set began with rate code 5, so 25000 shows that OK also reached the running plug-in,
    // without a new connect.
    ASSERT_EQ(Call(CAPFN_GET_VIDEO_FORMAT, &h), 1);
    EXPECT_EQ(h->biYPelsPerMeter, 25000);

    // Cancel keeps the old values; id 19 opens the same dialog.
    driver_.OnModal([&](kn::ModalLoop& loop) {
        // 5000 lies within the allowed range, so if the file keeps the old rate it is because of
        // the cancel and not because the value was refused.
        SetDlgItemTextA(loop.window, 1007, "5000");
        SendDlgItemMessageA(loop.window, 1004, CB_SETCURSEL, 4, 0);
        SendMessageA(loop.window, WM_COMMAND, MAKEWPARAM(1004, CBN_SELCHANGE),
                     reinterpret_cast<LPARAM>(GetDlgItem(loop.window, 1004)));
        driver_.Click(GetDlgItem(loop.window, IDCANCEL));
    });
    EXPECT_EQ(Call(CAPFN_DLG_PROPERTIES), 1);
    EXPECT_EQ(key(0, "bit_rate"), std::to_string(401 * 1024));
    ASSERT_EQ(Call(CAPFN_GET_VIDEO_FORMAT, &h), 1);
    EXPECT_EQ(h->biYPelsPerMeter, 25000);

    // A file that cannot be written: OK answers 0.
    std::filesystem::permissions(file, std::filesystem::perms::owner_read);
    driver_.OnModal([&](kn::ModalLoop& loop) { driver_.Click(GetDlgItem(loop.window, IDOK)); });
    // The answer is stored and checked only after the file is writable again, so that a failed
    // check cannot leave it read-only for later tests.
    const LONG unsaved = Call(CAPFN_DLG_SETTINGS);
    std::filesystem::permissions(file, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    // The superuser can write in spite of the permissions, so the answer is checked for other
    // users only.
    if (geteuid() != 0)
        EXPECT_EQ(unsaved, 0);
}

// Picking a set whose fixed size the camera does not have offers the
// driver's video format dialog, then says whether the size still differs.
TEST_F(VfwMpegCapTest, AFixedSizeSetPickedInTheDialogAsksForTheSize) {
    const std::string file = TypeSetFile();
    WriteSet({{"bAllowModify", "1"}});
    // The name contains a formatting mark on purpose. The expected texts show it unchanged, so the
    // name must be inserted as data and never used as a format.
    WritePrivateProfileString("MPEG_TYPE_SETTING_1", "SpecialTypeName", "VCD %s", file.c_str());
    WritePrivateProfileString("MPEG_TYPE_SETTING_1", "bFixedFrameSize", "1", file.c_str());
    WritePrivateProfileString("MPEG_TYPE_SETTING_1", "nWidth", "352", file.c_str());
    WritePrivateProfileString("MPEG_TYPE_SETTING_1", "nHeight", "240", file.c_str());
    Connect();
    driver_.OnModal([&](kn::ModalLoop& loop) {
        HWND d = loop.window;
        SendDlgItemMessageA(d, 1040, CB_SETCURSEL, 1, 0);
        // Both message boxes come up while this message is being handled, so the dialog has to be
        // usable again as soon as it returns.
        SendMessageA(d, WM_COMMAND, MAKEWPARAM(1040, CBN_SELCHANGE), reinterpret_cast<LPARAM>(GetDlgItem(d, 1040)));
        EXPECT_TRUE(IsWindowEnabled(d)) << "the dialog is enabled again";
        driver_.Click(GetDlgItem(d, IDOK));
    });
    EXPECT_EQ(Call(CAPFN_DLG_SETTINGS), 1);
    const auto& boxes = driver_.MessageBoxes();
    // The first box comes before the format dialog, the second because the size is still 320x240
    // after it. OK is accepted all the same.
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].caption, "Adjust Capture Size");
    EXPECT_EQ(boxes[0].text, "Your current video capture size is (320X240) but the capture type (VCD %s) needs "
                             "352X240.\r\nThe video format dialog opens next: please set the size to 352X240.");
    EXPECT_EQ(boxes[1].text, "Your current video capture size is (320X240) but the capture type (VCD %s) does not "
                             "match.\r\nThe adjustments may be incorrect, or your capture device may not support "
                             "352X240. \r\nPlease adjust the dimensions before you capture.");
    // The fixed set is now the selection, and a capture is refused with the
    // same text.
    std::string out = File("fixed.mpg");
    CAPFILEREQ r{};
    r.pszFile = out.c_str();
    r.dwTimeLimitMs = 1000;
    // OK kept the set although the size does not fit, so the check has to be made again when the
    // capture starts. It fails with its own code, 1000.
    EXPECT_EQ(Capture(r), 0);
    EXPECT_EQ(Error(), 1000);
    EXPECT_EQ(ErrorText(), boxes[1].text);
}
