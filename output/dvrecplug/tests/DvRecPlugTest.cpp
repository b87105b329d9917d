// The DV recording plug-in: its descriptor and its checks of a movie, the
// time text and slider mapping, and the wizard driven as a user would on
// the simulated camcorder (KINOVIA_1394=sim:...), down to the tape.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "output/dvrecplug/DvRecCore.h"
#include "output/dvrecplug/DvRecIds.h"
#include "output/dvrecplug/tests/ManagerSpy.h"
#include "output/ppp.h"
#include "platform/devices/firewire/DvFileDeck.h"
#include "platform/directshow/capture/DvCapture.h"
#include "platform/kernel/Modules.h"
#include "platform/kernel/Profile.h"
#include "platform/kernel/Root.h"
#include "platform/suite/z32video/tests/DvMovies.h"
#include "platform/user/DeviceNotify.h"
#include "platform/user/PropertySheet.h"
#include "platform/user/TestDriver.h"
#include "platform/user/controls/TrackBar.h"
#include "platform/user/User.h"
#include "tests/TestSupport.h"

namespace fs = std::filesystem;

namespace {

std::string ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// A child's rectangle in its parent's client coordinates.
RECT ChildRect(HWND parent, int id) {
    RECT r{};
    GetWindowRect(GetDlgItem(parent, id), &r);
    MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&r), 2);
    return r;
}

std::vector<std::string> Lines(const std::string& path) {
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

void WriteBytes(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

std::string WindowText(HWND window) {
    char text[512] = {0};
    GetWindowText(window, text, sizeof text);
    return text;
}

// Whether `want` stands in the plug-in's call log as consecutive lines at
// or after `from`; `next` gets the index after the first such run.
::testing::AssertionResult InLog(const std::vector<std::string>& want, int from = 0, int* next = nullptr) {
    const std::vector<std::string>& log = spy::Log();
    for (int at = spy::Find(want.at(0), from); at >= 0; at = spy::Find(want[0], at + 1)) {
        size_t i = 1;
        while (i < want.size() && at + i < log.size() && log[at + i] == want[i])
            ++i;
        if (i == want.size()) {
            if (next)
                *next = at + static_cast<int>(want.size());
            return ::testing::AssertionSuccess();
        }
    }
    std::string lines;
    for (const std::string& line : want)
        lines += "  " + line + "\n";
    return ::testing::AssertionFailure() << "these calls in a row:\n" << lines << "are not in the calls:\n" << spy::Text();
}

int Count(const std::string& line) {
    return static_cast<int>(std::count(spy::Log().begin(), spy::Log().end(), line));
}

// What page 2 asks of the managers when it comes up, and when it goes.
const std::vector<std::string> kStartUp = {"zvcCaptureInit(dshowcapdev.dll, 0x40000000, 1016)",
                                           "zvcConnectDriver(-1)",
                                           "zvcSetMode(2)",
                                           "zdevInit(rbdevctl.dev)",
                                           "zdevIsPluginSelected()",
                                           "zdevGetInfo()"};
const std::vector<std::string> kShutDown = {"zdevExecute(1)", "zdevUninit()", "zvcSetMode(3)",
                                            "zvcDisconnectDriver()", "zvcCaptureUninit()"};

std::vector<std::string> Then(std::vector<std::string> lines, const std::vector<std::string>& more) {
    lines.insert(lines.end(), more.begin(), more.end());
    return lines;
}

const UINT kPage2Buttons[] = {IDC_DVR_STOP, IDC_DVR_PLAY,    IDC_DVR_PAUSE, IDC_DVR_REWIND, IDC_DVR_PREV,
                              IDC_DVR_NEXT, IDC_DVR_FORWARD, IDC_DVR_TRANS, IDC_DVR_RECORD};
const UINT kSheetButtons[] = {IDC_PS_BACK, IDC_PS_FINISH, IDCANCEL, IDHELP};

TEST(DvRecCore, FrameTime) {
    struct Case {
        long frame;
        unsigned long rate;
        int lines;
        const char* text;
    } cases[] = {
        {1637, 25000, 576, "00:01:05:12"}, {1961, 29970, 480, "00:01:05.12"}, {0, 25000, 576, "00:00:00:00"},
        {2997, 29970, 480, "00:01:40.00"}, {90000, 25000, 576, "01:00:00:00"}, {49, 25000, 576, "00:00:01:24"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(dvrec::FormatFrameTime(c.frame, c.rate, c.lines), c.text) << c.frame;
}

TEST(DvRecCore, SliderMapsBothEnds) {
    dvrec::SliderMap map{40, 340, 50};
    EXPECT_EQ(map.PositionOf(0), 40);
    EXPECT_EQ(map.PositionOf(50), 340);
    EXPECT_EQ(map.PositionOf(25), 190);
    EXPECT_EQ(map.FrameOf(40), 0);
    EXPECT_EQ(map.FrameOf(10), 0);
    EXPECT_EQ(map.FrameOf(340), 50);
    EXPECT_EQ(map.FrameOf(400), 50);
    EXPECT_EQ(map.FrameOf(190), 25);
}

// The transport rows of both pages under a 400-pixel box: page 1 from
// m = 70, page 2 from b = 41, with the offsets and widths of their buttons.
TEST(DvRecCore, TransportRowsUnderA400PixelBox) {
    struct Want {
        unsigned id;
        int left, width;
    };
    const Want preview[] = {{IDC_DVR_STOP, 70, 26},    {IDC_DVR_PLAY, 96, 42},  {IDC_DVR_PAUSE, 96, 42},
                            {IDC_DVR_BEGIN, 184, 26},  {IDC_DVR_REWIND, 210, 26}, {IDC_DVR_PREV, 236, 26},
                            {IDC_DVR_NEXT, 262, 26},   {IDC_DVR_FORWARD, 288, 26}, {IDC_DVR_END, 314, 26}};
    const Want record[] = {{IDC_DVR_STOP, 41, 26},    {IDC_DVR_PLAY, 67, 42},    {IDC_DVR_PAUSE, 109, 42},
                           {IDC_DVR_REWIND, 161, 26}, {IDC_DVR_PREV, 187, 26},   {IDC_DVR_NEXT, 213, 26},
                           {IDC_DVR_FORWARD, 239, 26}, {IDC_DVR_TRANS, 275, 42}, {IDC_DVR_RECORD, 317, 42}};
    const struct {
        std::vector<dvrec::ButtonPlace> row;
        const Want* want;
    } rows[] = {{dvrec::PreviewRow(0, 400), preview}, {dvrec::RecordRow(0, 400), record}};
    for (const auto& r : rows) {
        ASSERT_EQ(r.row.size(), 9u);
        for (size_t i = 0; i < 9; ++i) {
            EXPECT_EQ(r.row[i].id, r.want[i].id) << i;
            EXPECT_EQ(r.row[i].left, r.want[i].left) << r.want[i].id;
            EXPECT_EQ(r.row[i].width, r.want[i].width) << r.want[i].id;
        }
    }
    // The row moves with the box.
    EXPECT_EQ(dvrec::PreviewRow(13, 400)[0].left, 83);
}

int gHostAsks = 0;
int Host(uint32_t msg, uint32_t, void* buffer, uint32_t) {
    if (msg != PPP_HOST_SETTINGSFILE)
        return 0;
    ++gHostAsks;
    char folder[512] = {0};
    GetWindowsDirectory(folder, sizeof folder);
    std::snprintf(static_cast<char*>(buffer), PPP_HOST_BUFFERSIZE, "%s/QUARRO32.INI", folder);
    return 1;
}

class DvRecPlugTest : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("KINOVIA_VIDEO_IN", "none", 1);
        setenv("KINOVIA_1394", "none", 1);
        // Loaded and unloaded by every test, as a host that starts again would.
        module = LoadLibrary((kntest::TreeFolder() + "/ppp_plug/dvrecplug.ppp").c_str());
        ASSERT_NE(module, nullptr);
        express = reinterpret_cast<PPPEXPRESSPROC>(GetProcAddress(module, PPP_EXPORT_EXPRESS));
        open = reinterpret_cast<PPPOPENPROC>(GetProcAddress(module, PPP_EXPORT_OPEN));
        close = reinterpret_cast<PPPCLOSEPROC>(GetProcAddress(module, PPP_EXPORT_CLOSE));
        proc = reinterpret_cast<PPPPROC>(GetProcAddress(module, "zppppiProcDVR"));
        ASSERT_TRUE(express && open && close && proc);
        folder = kntest::ScratchFolder("movies");
        gHostAsks = 0;
        spy::Clear();
    }
    void TearDown() override {
        if (module)
            FreeLibrary(module);
        unsetenv("KINOVIA_1394");
        unsetenv("KINOVIA_VIDEO_IN");
    }
    // A PAL type-1 clip of `frames` frames, its raw DV beside it.
    std::string Type1(int frames, bool pal = true, const std::string& name = "clip") {
        std::string error;
        const std::string dv = folder + "/" + name + ".dv", avi = folder + "/" + name + ".avi";
        EXPECT_TRUE(viotest::MakeRawDv(dv, frames, pal, &error)) << error;
        EXPECT_TRUE(viotest::WrapType1Avi(dv, avi, pal, &error)) << error;
        return avi;
    }
    kn::TestDriver driver;
    HMODULE module = nullptr;
    PPPEXPRESSPROC express = nullptr;
    PPPOPENPROC open = nullptr;
    PPPCLOSEPROC close = nullptr;
    PPPPROC proc = nullptr;
    std::string folder;
};

TEST_F(DvRecPlugTest, Descriptor) {
    PPPDESCRIPTOR d;
    std::memset(&d, 0xCC, sizeof d);
    ASSERT_EQ(express(&d), 1);
    unsigned char want[200] = {0};
    const uint32_t version = 0x10000;
    std::memcpy(want, &version, 4);
    std::memcpy(want + 4, "DV Recording Re", 15);
    std::memcpy(want + 20, "RB DV Record", 12);
    std::memcpy(want + 84, "DV Recording Menu Name", 22);
    EXPECT_EQ(std::memcmp(&d, want, sizeof want), 0);
    EXPECT_EQ(express(nullptr), 0);
    EXPECT_EQ(proc(7, 9), 1);
    EXPECT_EQ(close(), 1);
}

// Every refusal: its message (or none), 0, and the procedure pointer left alone.
TEST_F(DvRecPlugTest, SourceChecksInOrder) {
    if (!kntest::HaveTool("ffmpeg"))
        GTEST_SKIP() << "ffmpeg is missing";
    const std::string type1 = Type1(4);
    const std::string type2 = folder + "/type2.avi";
    ASSERT_EQ(kntest::RunTool({"ffmpeg", "-loglevel", "error", "-y", "-i", folder + "/clip.dv", "-c", "copy", type2}),
              0);
    const std::string mjpeg = folder + "/mjpeg.avi";
    ASSERT_EQ(kntest::RunTool({"ffmpeg", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                               "testsrc2=size=720x576:rate=25", "-t", "0.2", "-c:v", "mjpeg", mjpeg}),
              0);
    // Copies of the type-2 movie with another width and height in its video format.
    const std::string bytes = ReadBytes(type2);
    const size_t strf = bytes.find("strf");
    ASSERT_NE(strf, std::string::npos);
    auto patched = [&](const std::string& name, size_t offset, int32_t value) {
        std::string copy = bytes;
        std::memcpy(&copy[strf + 8 + offset], &value, 4);
        WriteBytes(folder + "/" + name, copy);
        return folder + "/" + name;
    };
    const std::string wide = patched("w640.avi", 4, 640);
    const std::string tall = patched("h486.avi", 8, 486);
    WriteBytes(folder + "/junk.avi", "RIFF\x04\0\0\0AVI nothing else");
    fs::create_directories(folder + "/" + std::string(200, 'd'));
    // Paths of 260 and 259 bytes: the first cannot travel in the transmit record.
    const std::string longPath = folder + "/" + std::string(200, 'd') + "/" + std::string(256 - folder.size() - 202, 'p') + ".avi";

    // When the movie's information is freed: never read, at once, or by zpppClose.
    enum Freed { NotRead, AtOnce, AtClose };
    struct Case {
        std::string source;
        const char* message; // null: no box
        Freed freed;
    } cases[] = {
        {"", nullptr, NotRead},
        {folder + "/" + std::string(247, 'n') + ".avi", "Invalid video file name", NotRead},
        {longPath, "Invalid video file name", NotRead},
        {longPath.substr(0, longPath.size() - 5) + ".avi", "The video file cannot be read.", NotRead},
        {folder + "/clip.mov",
         "DV Recording only supports AVI file with DV Video codec.\r\nThis file format is not an AVI "
         "file and can not be recorded into DV camcorder.",
         NotRead},
        {folder + "/junk.avi", "The video file cannot be read.", NotRead},
        {mjpeg,
         "DV Recording only supports AVI files using a DV video codec.\r\nThis file is not a DV AVI file and "
         "cannot be recorded to your camcorder.",
         AtClose},
        {wide, "Incorrect DV AVI frame width !", AtClose},
        {tall, "Incorrect DV AVI frame height !", AtClose},
        {type2, "RB DV Recording can only record type-1 DV files!\r\nThis file is not a type-1 DV file.", AtOnce},
    };
    ASSERT_EQ(cases[2].source.size(), 260u);
    ASSERT_EQ(cases[3].source.size(), 259u);
    int shot = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source.substr(c.source.find_last_of('/') + 1, 40));
        const size_t before = driver.MessageBoxes().size();
        if (c.message)
            driver.OnModal([&](kn::ModalLoop& box) {
                driver.SaveSnapshot(box.window,
                                    kntest::ScratchFolder("shots") + "/dvrec-refusal-" + std::to_string(++shot) + ".png");
                driver.Click(GetDlgItem(box.window, IDOK));
            });
        spy::Clear();
        PPPPROC out = nullptr;
        EXPECT_EQ(open(nullptr, Host, &out, c.source.c_str(), 720, 576), 0);
        spy::Note("opened");
        EXPECT_EQ(out, nullptr);
        EXPECT_EQ(close(), 1);
        const int freed = spy::Find("zVideoFreeFileInfo()");
        EXPECT_EQ(Count("zVideoFreeFileInfo()"), c.freed == NotRead ? 0 : 1) << spy::Text();
        if (c.freed == AtOnce) {
            EXPECT_LT(freed, spy::Find("opened")) << spy::Text();
        } else if (c.freed == AtClose) {
            EXPECT_GT(freed, spy::Find("opened")) << spy::Text();
        }
        if (!c.message) {
            EXPECT_EQ(driver.MessageBoxes().size(), before);
            continue;
        }
        ASSERT_EQ(driver.MessageBoxes().size(), before + 1);
        EXPECT_EQ(driver.MessageBoxes().back().text, c.message);
        EXPECT_EQ(driver.MessageBoxes().back().caption, "DV Recording");
    }
    // A 251-character name is refused too, a 250-character one is read.
    PPPPROC out = nullptr;
    EXPECT_EQ(open(nullptr, Host, &out, (folder + "/" + std::string(247, 'n') + ".avi").c_str(), 720, 576), 0);
    EXPECT_EQ(driver.MessageBoxes().back().text, "Invalid video file name");

    // The type-1 movie is taken: the procedure is handed out and the wizard opens.
    std::string caption;
    driver.OnModal([&](kn::ModalLoop& loop) {
        caption = WindowText(loop.window);
        driver.Click(GetDlgItem(loop.window, IDCANCEL));
    });
    EXPECT_EQ(open(nullptr, Host, &out, type1.c_str(), 720, 576), 1);
    EXPECT_EQ(out, proc);
    EXPECT_EQ(caption, "DV Recording - Preview Window");
    EXPECT_EQ(close(), 1);
}

// The wizard on a 50-frame PAL clip and the simulated PAL camcorder.
class DvRecWizardTest : public DvRecPlugTest {
protected:
    void SetUp() override {
        DvRecPlugTest::SetUp();
        source = Type1(50);
        std::string error;
        tapeSource = folder + "/tape.dv";
        ASSERT_TRUE(viotest::MakeRawDv(tapeSource, 100, true, &error)) << error;
        setenv("KINOVIA_1394", ("sim:" + tapeSource + ",pal").c_str(), 1);
        // The host program lies in the installed tree, beside the plug-in folders.
        kn::SetModuleFolderForTests(nullptr, kntest::TreeFolder().c_str());
    }
    void TearDown() override {
        kn::SetModuleFolderForTests(nullptr, nullptr);
        DvRecPlugTest::TearDown();
    }
    // Runs the wizard; `script` runs inside it with the sheet's window.
    void Run(const std::function<void(HWND sheet)>& script) {
        driver.OnModal([&](kn::ModalLoop& loop) { script(loop.window); });
        PPPPROC out = nullptr;
        const int opened = open(nullptr, Host, &out, source.c_str(), 720, 576);
        EXPECT_EQ(opened, 1);
        spy::Note("zpppOpen returned " + std::to_string(opened));
        EXPECT_EQ(close(), 1);
        spy::Note("zpppClose returned");
    }
    // Answers the next message box with OK, noting it in the call log.
    void AnswerBox() {
        driver.OnModal([&](kn::ModalLoop& box) {
            spy::Note("box");
            boxThreads.push_back(GetCurrentThreadId());
            driver.SaveSnapshot(box.window, kntest::ScratchFolder("shots") + "/dvrec-box-" +
                                                ::testing::UnitTest::GetInstance()->current_test_info()->name() +
                                                "-" + std::to_string(boxThreads.size()) + ".png");
            driver.Click(GetDlgItem(box.window, IDOK));
        });
    }
    // The file information is freed once, by Finish or Cancel, before the wizard returns.
    void ExpectFreedOnceBeforeReturning() {
        EXPECT_TRUE(InLog({"zVideoFreeFileInfo()", "zpppOpen returned 1"}));
        EXPECT_EQ(Count("zVideoFreeFileInfo()"), 1) << spy::Text();
    }
    std::vector<DWORD> boxThreads;
    HWND Page(HWND sheet) { return PropSheet_GetCurrentPageHwnd(sheet); }
    std::string Current(HWND sheet) { return WindowText(GetDlgItem(Page(sheet), IDC_DVR_CURRENTTIME)); }
    void Press(HWND sheet, int id) { driver.Click(GetDlgItem(Page(sheet), id)); }
    std::string source, tapeSource;
};

TEST_F(DvRecWizardTest, PreviewTransport) {
    Run([&](HWND sheet) {
        HWND page = Page(sheet);
        ASSERT_NE(page, nullptr);
        EXPECT_TRUE(driver.SaveSnapshot(sheet, kntest::ScratchFolder("shots") + "/dvrec-page1.png"));
        EXPECT_EQ(WindowText(GetDlgItem(page, IDC_DVR_DURATION)), "00:00:02:00");
        // The transport row is centred under the picture, 48 pixels below it.
        RECT box = ChildRect(page, IDC_DVR_PREVIEW);
        const int m = box.left + ((box.right - box.left) - 260) / 2;
        const struct {
            int id, x, width;
        } row[] = {{IDC_DVR_STOP, 0, 26},    {IDC_DVR_PLAY, 26, 42},   {IDC_DVR_BEGIN, 114, 26},
                   {IDC_DVR_REWIND, 140, 26}, {IDC_DVR_PREV, 166, 26},  {IDC_DVR_NEXT, 192, 26},
                   {IDC_DVR_FORWARD, 218, 26}, {IDC_DVR_END, 244, 26}};
        for (const auto& b : row) {
            RECT r = ChildRect(page, b.id);
            EXPECT_EQ(r.left, m + b.x) << b.id;
            EXPECT_EQ(r.right - r.left, b.width) << b.id;
            EXPECT_EQ(r.top, box.bottom + 48) << b.id;
        }
        EXPECT_FALSE(IsWindowEnabled(GetDlgItem(sheet, IDC_PS_BACK)));
        EXPECT_TRUE(IsWindowEnabled(GetDlgItem(sheet, IDC_PS_NEXT)));
        // At the end the position is the frame count and the last frame is shown.
        spy::Clear();
        Press(sheet, IDC_DVR_END);
        EXPECT_EQ(Current(sheet), "00:00:02:00");
        Press(sheet, IDC_DVR_NEXT);
        EXPECT_EQ(Current(sheet), "00:00:02:00");
        EXPECT_TRUE(InLog({"zVideoPlayAction(4, 49)", "zVideoPlayAction(4, 49)"}));
        Press(sheet, IDC_DVR_BEGIN);
        for (int i = 0; i < 3; ++i)
            Press(sheet, IDC_DVR_NEXT);
        EXPECT_EQ(Current(sheet), "00:00:00:03");
        Press(sheet, IDC_DVR_REWIND);
        EXPECT_EQ(Current(sheet), "00:00:00:00");
        Press(sheet, IDC_DVR_FORWARD);
        EXPECT_EQ(Current(sheet), "00:00:00:05");
        Press(sheet, IDC_DVR_PREV);
        EXPECT_EQ(Current(sheet), "00:00:00:04");
        // Play from the end starts over; the timer follows the play.
        Press(sheet, IDC_DVR_END);
        Press(sheet, IDC_DVR_PLAY);
        EXPECT_TRUE(IsWindowVisible(GetDlgItem(page, IDC_DVR_PAUSE)));
        EXPECT_FALSE(IsWindowVisible(GetDlgItem(page, IDC_DVR_PLAY)));
        driver.Advance(400);
        const std::string during = Current(sheet);
        EXPECT_TRUE(during == "00:00:00:09" || during == "00:00:00:10" || during == "00:00:00:11") << during;
        // Past the end the play's notice restores the buttons.
        driver.Advance(2000);
        EXPECT_TRUE(IsWindowVisible(GetDlgItem(page, IDC_DVR_PLAY)));
        EXPECT_FALSE(IsWindowVisible(GetDlgItem(page, IDC_DVR_PAUSE)));
        EXPECT_EQ(Current(sheet), "00:00:02:00");
        Press(sheet, IDC_DVR_STOP);
        EXPECT_EQ(Current(sheet), "00:00:02:00") << "STOP is disabled while nothing plays";
        // STOP during a play goes back to the start, and the play stays stopped.
        Press(sheet, IDC_DVR_PLAY);
        driver.Advance(200);
        Press(sheet, IDC_DVR_STOP);
        EXPECT_EQ(Current(sheet), "00:00:00:00");
        EXPECT_TRUE(IsWindowVisible(GetDlgItem(page, IDC_DVR_PLAY)));
        driver.Advance(400);
        EXPECT_EQ(Current(sheet), "00:00:00:00");
        // Help by its button and by F1, then Cancel.
        driver.Click(GetDlgItem(sheet, IDHELP));
        SetFocus(GetDlgItem(page, IDC_DVR_PLAY));
        driver.PressKey(VK_F1);
        driver.PressKey('H', kn::TestDriver::Alt);
        driver.Click(GetDlgItem(sheet, IDCANCEL));
    });
    // The Help button, F1 and Alt+H.
    ASSERT_EQ(driver.HelpRequests().size(), 3u);
    for (const auto& help : driver.HelpRequests()) {
        EXPECT_EQ(help.file, kntest::TreeFolder() + "/ppp_plug/zpppdvr.hlp>d");
        EXPECT_EQ(help.data, 10u);
    }
}

// The slider: a thumb 6 pixels longer than a slider's own, frame 0 and the
// frame count at the two ends of its range, and a click on the channel
// moving the thumb there and showing that frame; a click beside the
// channel does nothing.
TEST_F(DvRecWizardTest, SliderEndsAndChannelClick) {
    Run([&](HWND sheet) {
        HWND page = Page(sheet);
        HWND slider = GetDlgItem(page, IDC_DVR_SLIDER);
        ASSERT_NE(slider, nullptr);
        HWND plain = CreateWindowA(TRACKBAR_CLASS, "", WS_CHILD | TBS_HORZ | TBS_FIXEDLENGTH, 0, 0, 200, 40, page,
                                   nullptr, nullptr, nullptr);
        const LRESULT standard = SendMessage(plain, TBM_GETTHUMBLENGTH, 0, 0);
        DestroyWindow(plain);
        EXPECT_EQ(SendMessage(slider, TBM_GETTHUMBLENGTH, 0, 0), standard + 6);
        RECT thumb{}, channel{};
        SendMessage(slider, TBM_GETTHUMBRECT, 0, reinterpret_cast<LPARAM>(&thumb));
        SendMessage(slider, TBM_GETCHANNELRECT, 0, reinterpret_cast<LPARAM>(&channel));
        EXPECT_EQ(thumb.bottom - thumb.top, standard + 6);

        auto pos = [&] { return static_cast<int>(SendMessage(slider, TBM_GETPOS, 0, 0)); };
        const int low = static_cast<int>(SendMessage(slider, TBM_GETRANGEMIN, 0, 0));
        const int high = static_cast<int>(SendMessage(slider, TBM_GETRANGEMAX, 0, 0));
        // The range runs between the thumb's centres at the channel's ends.
        EXPECT_EQ(low, channel.left + (thumb.right - thumb.left) / 2);
        EXPECT_EQ(high, channel.right - (thumb.right - thumb.left) / 2);
        EXPECT_EQ(pos(), low);
        Press(sheet, IDC_DVR_END);
        EXPECT_EQ(pos(), high);
        Press(sheet, IDC_DVR_BEGIN);
        EXPECT_EQ(pos(), low);

        const int x = channel.left + (channel.right - channel.left) * 3 / 4;
        const int y = (thumb.top + thumb.bottom) / 2;
        spy::Clear();
        driver.Click(slider, x, y);
        // The click's position becomes a frame, and the thumb stands at that frame's place.
        const dvrec::SliderMap map{low, high, 50};
        const int clicked = low + (x - channel.left) * (high - low) / (channel.right - channel.left);
        const long frame = map.FrameOf(clicked);
        EXPECT_GT(frame, 30);
        EXPECT_LT(frame, 45);
        const int at = pos();
        EXPECT_EQ(at, map.PositionOf(frame));
        SendMessage(slider, TBM_GETTHUMBRECT, 0, reinterpret_cast<LPARAM>(&thumb));
        EXPECT_LE(std::abs((thumb.left + thumb.right) / 2 - x), (high - low) / 50 + 1) << "the thumb is not at the click";
        EXPECT_EQ(Current(sheet), dvrec::FormatFrameTime(frame, 25000, 576));
        EXPECT_TRUE(InLog({"zVideoPlayAction(4, " + std::to_string(frame) + ")"}));
        // Left of the channel: neither channel nor thumb.
        driver.Click(slider, channel.left - 3, y);
        EXPECT_EQ(pos(), at);
        EXPECT_EQ(Current(sheet), dvrec::FormatFrameTime(frame, 25000, 576));
        driver.Click(GetDlgItem(sheet, IDCANCEL));
    });
}

TEST_F(DvRecWizardTest, RecordsTheMovieOntoTape) {
    const std::string log = folder + "/avc.log";
    setenv("KINOVIA_1394", ("sim:" + tapeSource + ",pal,log=" + log).c_str(), 1);
    Run([&](HWND sheet) {
        driver.Click(GetDlgItem(sheet, IDC_PS_NEXT));
        HWND page = Page(sheet);
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(WindowText(sheet), "DV Recording - Record Window");
        // The capture manager puts the camcorder's picture into area 1016,
        // then the device manager starts on the deck settings under the root.
        EXPECT_TRUE(InLog(kStartUp));
        EXPECT_EQ(std::string(spy::LastDeviceInit().iniFile), kn::DataFolder() + "/quarro.dat/TamDev.ini");
        EXPECT_EQ(spy::LastDeviceInit().owner, page);
        EXPECT_EQ(std::string(spy::LastDeviceInit().programFolder), kntest::TreeFolder() + "/");
        EXPECT_EQ(WindowText(GetDlgItem(page, IDC_DVR_FORMAT)), "PAL ");
        EXPECT_TRUE(IsWindowEnabled(GetDlgItem(page, IDC_DVR_RECORD)));
        EXPECT_FALSE(IsWindowEnabled(GetDlgItem(page, IDC_DVR_PREV)));
        // Playing the tape shows its picture in the capture area.
        Press(sheet, IDC_DVR_PLAY);
        driver.Advance(400);
        const kn::Surface picture = driver.Snapshot(GetDlgItem(page, IDC_DVR_CAPTUREAREA));
        int lit = 0;
        for (int y = 0; y < picture.Height(); ++y)
            for (int x = 0; x < picture.Width(); ++x)
                lit += (picture.Pixel(x, y) & 0xFFFFFF) != 0;
        EXPECT_GT(lit, picture.Width() * picture.Height() / 2) << "the camcorder's picture is black";
        EXPECT_TRUE(driver.SaveSnapshot(sheet, kntest::ScratchFolder("shots") + "/dvrec-page2.png"));
        // While the movie goes to tape the camcorder is released from the
        // capture side, STOP is the only button and the sheet's are off.
        spy::Clear();
        bool during = false;
        spy::BeforeTransmit([&] {
            during = true;
            for (UINT id : kSheetButtons)
                EXPECT_FALSE(IsWindowEnabled(GetDlgItem(sheet, id))) << id;
            for (UINT id : kPage2Buttons)
                EXPECT_EQ(IsWindowEnabled(GetDlgItem(page, id)) != FALSE, id == IDC_DVR_STOP) << id;
        });
        Press(sheet, IDC_DVR_RECORD);
        driver.PumpUntilIdle();
        EXPECT_TRUE(during);
        EXPECT_TRUE(InLog({"zdevExecute(1)", "zvcSetMode(3)", "zvcSetMode(3)", "zvcDisconnectDriver()",
                           "zdevTransmit(" + source + ", record=1, type1=1)", "zdevTransmit returned 1",
                           "zvcConnectDriver(-1)", "zvcSetMode(2)"}));
        for (UINT id : kSheetButtons)
            EXPECT_TRUE(IsWindowEnabled(GetDlgItem(sheet, id))) << id;
        EXPECT_TRUE(IsWindowEnabled(GetDlgItem(page, IDC_DVR_RECORD)));
        EXPECT_TRUE(IsWindowEnabled(GetDlgItem(page, IDC_DVR_TRANS)));
        EXPECT_FALSE(IsWindowEnabled(GetDlgItem(page, IDC_DVR_NEXT)));
        driver.Click(GetDlgItem(sheet, IDC_PS_FINISH));
    });
    // Finish stops the deck and shuts both managers down, then frees the movie's information.
    EXPECT_TRUE(InLog(Then(kShutDown, {"zVideoFreeFileInfo()", "zpppOpen returned 1"})));
    ExpectFreedOnceBeforeReturning();
    EXPECT_EQ(gHostAsks, 1);
    EXPECT_TRUE(driver.MessageBoxes().empty()) << driver.MessageBoxes()[0].text;
    // The tape holds the movie's frames, in order, from where it stood.
    const std::string tape = ReadBytes(tapeSource + ".tape");
    const std::string frames = ReadBytes(folder + "/clip.dv");
    ASSERT_GE(tape.size(), frames.size());
    EXPECT_TRUE(tape.find(frames) != std::string::npos) << "the tape does not hold the movie's frames";
    // The deck was put into record pause, then record, and stopped after.
    const std::vector<std::string> commands = Lines(log);
    const auto pause = std::find(commands.begin(), commands.end(), "record pause");
    ASSERT_NE(pause, commands.end()) << ReadBytes(log);
    const auto record = std::find(pause, commands.end(), "record");
    ASSERT_NE(record, commands.end()) << ReadBytes(log);
    EXPECT_NE(std::find(record, commands.end(), "stop"), commands.end()) << ReadBytes(log);
}

// A device manager that cannot start refuses page 2 after its message and
// shuts down what the capture side had started: with no 1394 unit at all
// (the capture side finds no camcorder either), and with a camcorder whose
// deck control refuses to start (the capture side had its picture).
TEST_F(DvRecWizardTest, NoDeviceManagerRefusesPageTwo) {
    struct Case {
        const char* name;
        bool noUnit;
        std::vector<std::string> calls;
    } cases[] = {
        {"no unit", true,
         {"zvcCaptureInit(dshowcapdev.dll, 0x40000000, 1016)", "zvcConnectDriver(-1)", "zdevInit(rbdevctl.dev)", "box",
          "zvcCaptureUninit()"}},
        {"refused", false,
         {"zvcCaptureInit(dshowcapdev.dll, 0x40000000, 1016)", "zvcConnectDriver(-1)", "zvcSetMode(2)",
          "zdevInit(rbdevctl.dev) refused", "box", "zvcSetMode(3)", "zvcDisconnectDriver()", "zvcCaptureUninit()"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.noUnit)
            setenv("KINOVIA_1394", "none", 1);
        else
            setenv("KINOVIA_1394", ("sim:" + tapeSource + ",pal").c_str(), 1);
        spy::Clear();
        spy::RefuseDeviceInit(!c.noUnit);
        const size_t before = driver.MessageBoxes().size();
        Run([&](HWND sheet) {
            AnswerBox();
            driver.Click(GetDlgItem(sheet, IDC_PS_NEXT));
            EXPECT_NE(GetDlgItem(Page(sheet), IDC_DVR_PREVIEW), nullptr) << "page 2 was shown";
            EXPECT_EQ(WindowText(sheet), "DV Recording - Preview Window");
            driver.Click(GetDlgItem(sheet, IDCANCEL));
        });
        spy::RefuseDeviceInit(false);
        ASSERT_EQ(driver.MessageBoxes().size(), before + 1);
        EXPECT_EQ(driver.MessageBoxes().back().text,
                  "Cannot initialize DV device. \r\nPlease make sure the device is ready.");
        EXPECT_TRUE(InLog(c.calls));
        EXPECT_EQ(spy::Find("zdevTransmit returned 1"), -1);
    }
}

// The deck's time format against the clip's: PAL and NTSC agree with their
// clips, a PAL deck with a 480-line clip warns and keeps TRANS and RECORD off.
TEST_F(DvRecWizardTest, TimeFormatOfTheDeck) {
    struct Case {
        const char* name;
        bool deckPal, clipPal;
        const char* format;
        bool recordable;
    } cases[] = {{"pal", true, true, "PAL ", true}, {"ntsc", false, false, "NTSC ", true},
                 {"mixed", true, false, "PAL ", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string error;
        const std::string deck = folder + "/deck-" + c.name + ".dv";
        ASSERT_TRUE(viotest::MakeRawDv(deck, 10, c.deckPal, &error)) << error;
        setenv("KINOVIA_1394", ("sim:" + deck + (c.deckPal ? ",pal" : ",ntsc")).c_str(), 1);
        source = Type1(10, c.clipPal, std::string("clip-") + c.name);
        const size_t before = driver.MessageBoxes().size();
        Run([&](HWND sheet) {
            if (!c.recordable)
                driver.OnModal([&](kn::ModalLoop& box) { driver.Click(GetDlgItem(box.window, IDOK)); });
            driver.Click(GetDlgItem(sheet, IDC_PS_NEXT));
            HWND page = Page(sheet);
            EXPECT_EQ(WindowText(GetDlgItem(page, IDC_DVR_FORMAT)), c.format);
            EXPECT_EQ(IsWindowEnabled(GetDlgItem(page, IDC_DVR_RECORD)) != FALSE, c.recordable);
            EXPECT_EQ(IsWindowEnabled(GetDlgItem(page, IDC_DVR_TRANS)) != FALSE, c.recordable);
            EXPECT_TRUE(IsWindowEnabled(GetDlgItem(page, IDC_DVR_PLAY)));
            driver.Click(GetDlgItem(sheet, IDCANCEL));
        });
        if (c.recordable) {
            EXPECT_EQ(driver.MessageBoxes().size(), before);
        } else {
            ASSERT_EQ(driver.MessageBoxes().size(), before + 1);
            EXPECT_EQ(driver.MessageBoxes().back().text, "Inconsist DV and  Clip time format");
        }
    }
}

// An unplugged camcorder: page 2 says so, turns its nine buttons off and
// shows "None"; plugged in again, the deck's buttons come back.
TEST_F(DvRecWizardTest, UnplugAndReplugOnPageTwo) {
    const UINT buttons[] = {IDC_DVR_STOP, IDC_DVR_PLAY, IDC_DVR_PAUSE, IDC_DVR_REWIND, IDC_DVR_PREV,
                            IDC_DVR_NEXT, IDC_DVR_FORWARD, IDC_DVR_TRANS, IDC_DVR_RECORD};
    auto pumpUntil = [&](const std::function<bool()>& done) {
        for (int i = 0; i < 400 && !done(); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            driver.PumpUntilIdle();
        }
        return done();
    };
    Run([&](HWND sheet) {
        driver.Click(GetDlgItem(sheet, IDC_PS_NEXT));
        HWND page = Page(sheet);
        kn::devices::DvFileDeck* deck = nullptr;
        for (const auto& unit : kn::dshow::DvUnits())
            if (auto* d = dynamic_cast<kn::devices::DvFileDeck*>(unit.get()))
                deck = d;
        ASSERT_NE(deck, nullptr);
        ASSERT_TRUE(IsWindowEnabled(GetDlgItem(page, IDC_DVR_PLAY)));
        AnswerBox();
        deck->Unplug();
        EXPECT_TRUE(pumpUntil([&] { return !driver.MessageBoxes().empty(); })) << "no word of the unplug";
        for (UINT id : buttons)
            EXPECT_FALSE(IsWindowEnabled(GetDlgItem(page, id))) << id;
        EXPECT_EQ(WindowText(GetDlgItem(page, IDC_DVR_FORMAT)), "None");
        deck->Plug();
        EXPECT_TRUE(pumpUntil([&] { return IsWindowEnabled(GetDlgItem(page, IDC_DVR_PLAY)) != FALSE; }))
            << "the buttons did not come back";
        EXPECT_TRUE(IsWindowEnabled(GetDlgItem(page, IDC_DVR_STOP)));
        EXPECT_TRUE(IsWindowEnabled(GetDlgItem(page, IDC_DVR_RECORD)));
        EXPECT_EQ(WindowText(GetDlgItem(page, IDC_DVR_FORMAT)), "PAL ");
        driver.Click(GetDlgItem(sheet, IDCANCEL));
    });
    ASSERT_FALSE(driver.MessageBoxes().empty());
    EXPECT_EQ(driver.MessageBoxes()[0].text, "Device failure! Please make sure the device is ready.");
    // The deck's watch thread noticed the unplug; the box came on the window thread.
    ASSERT_EQ(boxThreads.size(), 1u);
    EXPECT_EQ(boxThreads[0], GetCurrentThreadId());
}

// TRANS sends the movie for preview: nothing goes onto the tape.
TEST_F(DvRecWizardTest, TransmitLeavesTheTapeAlone) {
    const std::string log = folder + "/avc.log";
    setenv("KINOVIA_1394", ("sim:" + tapeSource + ",pal,log=" + log).c_str(), 1);
    Run([&](HWND sheet) {
        driver.Click(GetDlgItem(sheet, IDC_PS_NEXT));
        Press(sheet, IDC_DVR_TRANS);
        driver.PumpUntilIdle();
        HWND page = Page(sheet);
        EXPECT_TRUE(IsWindowEnabled(GetDlgItem(page, IDC_DVR_TRANS)));
        EXPECT_TRUE(IsWindowEnabled(GetDlgItem(sheet, IDCANCEL)));
        driver.Click(GetDlgItem(sheet, IDCANCEL));
    });
    EXPECT_TRUE(driver.MessageBoxes().empty()) << driver.MessageBoxes()[0].text;
    EXPECT_EQ(ReadBytes(tapeSource + ".tape").size(), 0u);
    EXPECT_TRUE(InLog({"zdevExecute(1)", "zvcSetMode(3)", "zvcSetMode(3)", "zvcDisconnectDriver()",
                       "zdevTransmit(" + source + ", record=0, type1=1)", "zdevTransmit returned 1",
                       "zvcConnectDriver(-1)", "zvcSetMode(2)"}));
    // Cancel shuts down as Finish does and frees the movie's information.
    EXPECT_TRUE(InLog(Then(kShutDown, {"zVideoFreeFileInfo()", "zpppOpen returned 1"})));
    ExpectFreedOnceBeforeReturning();
    // No record command reached the deck.
    for (const std::string& c : Lines(log))
        EXPECT_EQ(c.find("record"), std::string::npos) << c;
}

// A write-protected tape: RECORD fails with its message, the page stays usable.
TEST_F(DvRecWizardTest, ProtectedTapeRefusesToRecord) {
    setenv("KINOVIA_1394", ("sim:" + tapeSource + ",pal,medium=0x20").c_str(), 1);
    Run([&](HWND sheet) {
        driver.Click(GetDlgItem(sheet, IDC_PS_NEXT));
        driver.OnModal([&](kn::ModalLoop& box) { driver.Click(GetDlgItem(box.window, IDOK)); });
        Press(sheet, IDC_DVR_RECORD);
        driver.PumpUntilIdle();
        EXPECT_TRUE(IsWindowEnabled(GetDlgItem(Page(sheet), IDC_DVR_RECORD)));
        driver.Click(GetDlgItem(sheet, IDCANCEL));
    });
    ASSERT_EQ(driver.MessageBoxes().size(), 1u);
    EXPECT_EQ(driver.MessageBoxes()[0].text, "Record failed! Maybe the following reason.\r\n -Tape is write protected "
                                             "\r\n -The camcorder doesn't have record ability.");
    EXPECT_EQ(ReadBytes(tapeSource + ".tape").size(), 0u);
}

// Back shuts both managers down and Next starts them again; page 2's help
// has its own context, by its button and by F1.
TEST_F(DvRecWizardTest, BackAndNextRestartTheManagers) {
    int back = -1;
    Run([&](HWND sheet) {
        // Leaving page 1 while it plays pauses the play there.
        Press(sheet, IDC_DVR_PLAY);
        driver.Advance(200);
        driver.Click(GetDlgItem(sheet, IDC_PS_NEXT));
        // No help file is installed: the help system says so.
        driver.OnModal([&](kn::ModalLoop& box) { driver.Click(GetDlgItem(box.window, IDOK)); });
        driver.Click(GetDlgItem(sheet, IDHELP));
        driver.OnModal([&](kn::ModalLoop& box) { driver.Click(GetDlgItem(box.window, IDOK)); });
        SetFocus(GetDlgItem(Page(sheet), IDC_DVR_PLAY));
        driver.PressKey(VK_F1);
        back = static_cast<int>(spy::Log().size());
        driver.Click(GetDlgItem(sheet, IDC_PS_BACK));
        HWND page1 = Page(sheet);
        EXPECT_NE(GetDlgItem(page1, IDC_DVR_PREVIEW), nullptr);
        EXPECT_TRUE(IsWindowVisible(GetDlgItem(page1, IDC_DVR_PLAY)));
        EXPECT_FALSE(IsWindowVisible(GetDlgItem(page1, IDC_DVR_PAUSE)));
        const std::string paused = Current(sheet);
        EXPECT_NE(paused, "00:00:00:00");
        driver.Advance(400);
        EXPECT_EQ(Current(sheet), paused);
        driver.Click(GetDlgItem(sheet, IDC_PS_NEXT));
        EXPECT_EQ(WindowText(GetDlgItem(Page(sheet), IDC_DVR_FORMAT)), "PAL ");
        Press(sheet, IDC_DVR_RECORD);
        driver.PumpUntilIdle();
        driver.Click(GetDlgItem(sheet, IDC_PS_FINISH));
    });
    EXPECT_EQ(gHostAsks, 2);
    // Back: the deck stopped, the device manager, the preview, the driver
    // and the capture manager shut down in that order; Next: all anew.
    int next = 0;
    EXPECT_TRUE(InLog(kStartUp));
    EXPECT_TRUE(InLog(Then(kShutDown, kStartUp), back, &next));
    EXPECT_TRUE(InLog({"zdevTransmit(" + source + ", record=1, type1=1)"}, next));
    ASSERT_EQ(driver.MessageBoxes().size(), 2u);
    EXPECT_NE(driver.MessageBoxes()[0].text.find("zpppdvr.hlp"), std::string::npos);
    ASSERT_EQ(driver.HelpRequests().size(), 2u);
    for (const auto& help : driver.HelpRequests()) {
        EXPECT_EQ(help.file, kntest::TreeFolder() + "/ppp_plug/zpppdvr.hlp>d");
        EXPECT_EQ(help.data, 20u);
    }
    EXPECT_NE(ReadBytes(tapeSource + ".tape").find(ReadBytes(folder + "/clip.dv")), std::string::npos);
}

// Esc, or a press on STOP, while the movie goes onto tape ends the
// transmission early; the wizard stays on the record page with its buttons.
TEST_F(DvRecWizardTest, EscOrStopEndsTheTransmissionEarly) {
    for (const bool escape : {true, false}) {
        SCOPED_TRACE(escape ? "Esc" : "STOP");
        std::string error;
        tapeSource = folder + (escape ? "/tape-esc.dv" : "/tape-stop.dv");
        ASSERT_TRUE(viotest::MakeRawDv(tapeSource, 100, true, &error)) << error;
        setenv("KINOVIA_1394", ("sim:" + tapeSource + ",pal").c_str(), 1);
        spy::Clear();
        Run([&](HWND sheet) {
            driver.Click(GetDlgItem(sheet, IDC_PS_NEXT));
            HWND page = Page(sheet);
            HWND stop = GetDlgItem(page, IDC_DVR_STOP);
            spy::BeforeTransmit([&] {
                if (escape)
                    PostMessage(stop, WM_KEYDOWN, VK_ESCAPE, 1);
                else
                    PostMessage(stop, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
            });
            Press(sheet, IDC_DVR_RECORD);
            driver.PumpUntilIdle();
            ASSERT_EQ(Page(sheet), page) << "the wizard left the record page";
            EXPECT_TRUE(IsWindowEnabled(GetDlgItem(page, IDC_DVR_RECORD)));
            for (UINT id : kSheetButtons)
                EXPECT_TRUE(IsWindowEnabled(GetDlgItem(sheet, id))) << id;
            driver.Click(GetDlgItem(sheet, IDCANCEL));
        });
        EXPECT_TRUE(driver.MessageBoxes().empty()) << driver.MessageBoxes()[0].text;
        EXPECT_TRUE(InLog({"zdevTransmit returned 1", "zvcConnectDriver(-1)", "zvcSetMode(2)"}));
        const size_t recorded = ReadBytes(tapeSource + ".tape").size(), movie = ReadBytes(folder + "/clip.dv").size();
        EXPECT_LT(recorded, movie) << "the whole movie went to tape";
    }
}

// Device changes that come while zdevTransmit runs, posted or sent, reach
// the managers only after it returns; another message posted meanwhile is
// handled then too, not lost.
TEST_F(DvRecWizardTest, DeviceChangesDuringTheTransmissionWaitForItsEnd) {
    Run([&](HWND sheet) {
        driver.Click(GetDlgItem(sheet, IDC_PS_NEXT));
        HWND page = Page(sheet);
        spy::Clear();
        spy::BeforeTransmit([&] {
            PostMessage(sheet, WM_DEVICECHANGE, DBT_DEVNODES_CHANGED, 0);
            SendMessage(sheet, WM_DEVICECHANGE, DBT_DEVNODES_CHANGED, 0);
            PostMessage(page, WM_COMMAND, MAKEWPARAM(IDC_DVR_PAUSE, BN_CLICKED), 0);
        });
        Press(sheet, IDC_DVR_TRANS);
        driver.PumpUntilIdle();
        driver.Click(GetDlgItem(sheet, IDCANCEL));
    });
    const int end = spy::Find("zdevTransmit returned 1");
    ASSERT_GE(end, 0) << spy::Text();
    const int change = spy::Find("zvcDeviceChange()");
    EXPECT_GT(change, end) << spy::Text();
    EXPECT_TRUE(InLog({"zvcDeviceChange()", "zdevDeviceChange()", "zvcDeviceChange()", "zdevDeviceChange()"}, end));
    EXPECT_GT(spy::Find("zdevExecute(4)"), end) << spy::Text();
}

// The capture manager's remembered driver is one the camcorder's plug-in
// does not have: the connect fails, and its message comes after the device
// manager has started, which leaves the deck usable.
TEST_F(DvRecWizardTest, AFailingConnectIsToldAfterTheDeviceStart) {
    char windows[512] = {0};
    GetWindowsDirectory(windows, sizeof windows);
    fs::create_directories(windows);
    ASSERT_TRUE(WritePrivateProfileString("CAPTURE_MANAGER", "Driver", "9",
                                          (std::string(windows) + "/QUARRO32.INI").c_str()));
    Run([&](HWND sheet) {
        AnswerBox();
        driver.Click(GetDlgItem(sheet, IDC_PS_NEXT));
        HWND page = Page(sheet);
        EXPECT_EQ(WindowText(sheet), "DV Recording - Record Window");
        EXPECT_EQ(WindowText(GetDlgItem(page, IDC_DVR_FORMAT)), "PAL ");
        EXPECT_TRUE(IsWindowEnabled(GetDlgItem(page, IDC_DVR_TRANS)));
        EXPECT_TRUE(IsWindowEnabled(GetDlgItem(page, IDC_DVR_RECORD)));
        driver.Click(GetDlgItem(sheet, IDCANCEL));
    });
    ASSERT_EQ(driver.MessageBoxes().size(), 1u);
    EXPECT_EQ(driver.MessageBoxes()[0].text,
              "Failed to connect capture driver. \r\nMaybe capture driver setting incorrect, or Capture driver "
              "dirty\r\nYou can leave recording to select Driect Show - DV catpure driver \r\nor continue to "
              "transmit.");
    EXPECT_TRUE(InLog({"zvcCaptureInit(dshowcapdev.dll, 0x40000000, 1016)", "zvcConnectDriver(-1)",
                       "zdevInit(rbdevctl.dev)", "zdevIsPluginSelected()", "zdevGetInfo()", "box"}));
    // Nothing was connected, so Cancel has nothing to disconnect.
    EXPECT_TRUE(InLog({"zdevExecute(1)", "zdevUninit()", "zvcCaptureUninit()", "zVideoFreeFileInfo()"}));
}

// A notice the device manager's callback gets on another thread is shown
// by the page's own thread.
TEST_F(DvRecWizardTest, ANoticeFromAnotherThreadIsHandledOnThePagesThread) {
    Run([&](HWND sheet) {
        driver.Click(GetDlgItem(sheet, IDC_PS_NEXT));
        HWND page = Page(sheet);
        AnswerBox();
        ASSERT_NE(spy::LastDeviceInit().callback, nullptr);
        int answer = -1;
        std::thread([&] { answer = spy::LastDeviceInit().callback(DEVCB_GONE); }).join();
        EXPECT_EQ(answer, 1);
        EXPECT_TRUE(driver.MessageBoxes().empty()) << "the box came up on the other thread";
        driver.PumpUntilIdle();
        ASSERT_EQ(boxThreads.size(), 1u);
        EXPECT_EQ(boxThreads[0], GetCurrentThreadId());
        for (UINT id : kPage2Buttons)
            EXPECT_FALSE(IsWindowEnabled(GetDlgItem(page, id))) << id;
        EXPECT_EQ(WindowText(GetDlgItem(page, IDC_DVR_FORMAT)), "None");
        driver.Click(GetDlgItem(sheet, IDCANCEL));
    });
    ASSERT_EQ(driver.MessageBoxes().size(), 1u);
    EXPECT_EQ(driver.MessageBoxes()[0].text, "Device failure! Please make sure the device is ready.");
}

// The device manager's other codes on page 2: 2000 changes nothing, 2004
// (the capture side lost the unit) turns the nine buttons off without a
// box, 2002 brings them back with the deck's format, 2003 with nothing
// waiting goes on waiting, and an unknown code answers 0.
TEST_F(DvRecWizardTest, DeviceCodesOnPageTwo) {
    Run([&](HWND sheet) {
        driver.Click(GetDlgItem(sheet, IDC_PS_NEXT));
        HWND page = Page(sheet);
        const DEVCALLBACK notify = spy::LastDeviceInit().callback;
        ASSERT_NE(notify, nullptr);
        auto enabled = [&](UINT id) { return IsWindowEnabled(GetDlgItem(page, id)) != FALSE; };
        EXPECT_EQ(notify(DEVCB_DONE), 1);
        EXPECT_TRUE(enabled(IDC_DVR_RECORD));
        EXPECT_EQ(notify(DEVCB_GONE_CAPTURE), 1);
        for (UINT id : kPage2Buttons)
            EXPECT_FALSE(enabled(id)) << id;
        EXPECT_EQ(WindowText(GetDlgItem(page, IDC_DVR_FORMAT)), "None");
        EXPECT_EQ(notify(DEVCB_BACK), 1);
        EXPECT_EQ(WindowText(GetDlgItem(page, IDC_DVR_FORMAT)), "PAL ");
        for (UINT id : {IDC_DVR_STOP, IDC_DVR_PLAY, IDC_DVR_PAUSE, IDC_DVR_REWIND, IDC_DVR_FORWARD, IDC_DVR_TRANS,
                        IDC_DVR_RECORD})
            EXPECT_TRUE(enabled(id)) << id;
        EXPECT_FALSE(enabled(IDC_DVR_PREV));
        EXPECT_FALSE(enabled(IDC_DVR_NEXT));
        driver.PumpUntilIdle();
        EXPECT_EQ(notify(DEVCB_POLL), 1);
        EXPECT_EQ(notify(1999), 0);
        driver.Click(GetDlgItem(sheet, IDCANCEL));
    });
    EXPECT_TRUE(driver.MessageBoxes().empty()) << driver.MessageBoxes()[0].text;
}

} // namespace
