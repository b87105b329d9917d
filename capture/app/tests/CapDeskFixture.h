#pragma once
// The fixture of capdesk's in-process tests: a fresh root, the synthetic
// camera at 320 x 240 and 25 frames a second, the null sound device, and the
// program driven through the test driver.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "capture/app/CapDeskApp.h"
#include "capture/app/core/Frame.h"
#include "platform/devices/video/MovieNumbers.h"
#include "platform/devices/video/SyntheticCamera.h"
#include "platform/directshow/capture/VideoCapture.h"
#include "platform/mfc/AfxTestRun.h"
#include "platform/user/TestDriver.h"
#include "tests/TestSupport.h"

namespace capdesktest {

namespace fs = std::filesystem;

inline kn::devices::SyntheticCamera* Camera(size_t n = 0) {
    auto devices = kn::dshow::VideoInputDevices();
    return n < devices.size() ? dynamic_cast<kn::devices::SyntheticCamera*>(devices[n].get()) : nullptr;
}

// The program's profile, for a CVCapApp that is not the running one.
inline void UseTheProgramsProfile(CVCapApp& app) {
    app.SetRegistryKey("Quarro Systems\\Quarro Kinovia Pro\\6.0");
    app.m_pszProfileName = "Video Capture";
}

// Every frame the synthetic camera numbered in a take follows the one
// before it.
inline void ExpectFramesInOrder(const std::string& take) {
    std::vector<int64_t> numbers;
    std::string error;
    ASSERT_TRUE(kn::devices::ReadMovieFrameNumbers(take, &numbers, &error)) << error;
    for (size_t i = 1; i < numbers.size(); ++i)
        EXPECT_EQ(numbers[i], numbers[i - 1] + 1) << "a gap at " << i;
}

class CapDeskTest : public ::testing::Test {
public:
    void SetUp() override {
        setenv("KINOVIA_VIDEO_IN", "sim:size=320x240,fps=25", 1);
        out = kntest::ScratchFolder("Takes");
    }
    void TearDown() override {
        run.reset();
        app.reset();
        setenv("KINOVIA_VIDEO_IN", "sim", 1);
    }
    bool Start(const char* commandLine = "-n") {
        app = std::make_unique<CVCapApp>();
        run = std::make_unique<kn::AppTestRun>(driver, *app);
        if (!run->Start(commandLine))
            return false;
        driver.PumpUntilIdle();
        return true;
    }
    // Values in the program's profile before it starts.
    void Preset(const char* section, const char* key, int value) {
        CVCapApp setter;
        UseTheProgramsProfile(setter);
        setter.WriteProfileInt(section, key, value);
    }
    void Command(UINT id) {
        AfxGetMainWnd()->PostMessage(WM_COMMAND, id, 0);
        driver.PumpUntilIdle();
    }
    std::string Caption() const {
        char text[256] = {0};
        ::GetWindowTextA(AfxGetMainWnd()->m_hWnd, text, sizeof text);
        return text;
    }
    std::string Snapshot(const std::string& name, HWND window = nullptr) {
        std::string path = kntest::ScratchFolder("shots") + "/" + name + ".png";
        EXPECT_TRUE(driver.SaveSnapshot(window ? window : AfxGetMainWnd()->m_hWnd, path));
        if (const char* keep = std::getenv("CAPDESK_SNAPSHOTS"))
            fs::copy_file(path, std::string(keep) + "/" + name + ".png", fs::copy_options::overwrite_existing);
        return path;
    }

    CMainFrame* Frame() const { return static_cast<CMainFrame*>(AfxGetMainWnd()); }
    // A movie made by ffmpeg in the test's folder: `video` frames of the
    // test source at 25 a second (none: no video stream) and `seconds` of
    // a 16-bit stereo tone (0: no sound). Its path, empty without ffmpeg.
    std::string Movie(const std::string& name, int video, double seconds, const char* size = "64x48") {
        if (!kntest::HaveTool("ffmpeg"))
            return {};
        const std::string path = out + "/" + name;
        std::vector<std::string> args = {"ffmpeg", "-v", "error", "-y"};
        if (video > 0)
            args.insert(args.end(), {"-f", "lavfi", "-i", std::string("testsrc=size=") + size + ":rate=25"});
        if (seconds > 0)
            args.insert(args.end(), {"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=22050"});
        if (video > 0)
            args.insert(args.end(), {"-frames:v", std::to_string(video), "-c:v", "rawvideo", "-pix_fmt", "bgr24"});
        if (seconds > 0)
            args.insert(args.end(), {"-t", std::to_string(seconds), "-c:a", "pcm_s16le", "-ac", "2"});
        args.push_back(path);
        return kntest::RunTool(args) == 0 ? path : std::string();
    }

    kn::TestDriver driver;
    std::unique_ptr<CVCapApp> app;
    std::unique_ptr<kn::AppTestRun> run;
    std::string out;
};

}  // namespace capdesktest
