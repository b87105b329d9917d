// wavedit on an X server of the test's own: it opens a sound in its
// window, a drag with the pointer selects, keypad + zooms in, Ctrl+Q ends
// it with exit status 0. The editing run of scripts/run-wavedit also runs
// there from its input script, and its result is read by sox, ffprobe and
// sndfile-info. The screens are kept as pictures. (Each takes seconds: a
// server and the program start, and the run plays its result for 3 s.)

#include <sys/wait.h>

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "audioeditor/app/tests/AEAppTestEnv.h"
#include "platform/display/tests/XvfbSession.h"
#include "tests/TestSupport.h"

namespace {

std::string ReadText(const std::string& path) {
    std::ifstream in(path);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

TEST(WaveditOnX, OpensSelectsZoomsAndQuits) {
    std::string missing;
    if (!xtest::HaveTools(&missing))
        GTEST_SKIP() << "missing " << missing;
    const std::string wav = aetest::SoxSound("on x.wav", 22050, 2, 16, 3.0, "sine 300 sine 500");
    if (wav.empty())
        GTEST_SKIP() << "sox is not installed";
    xtest::XvfbSession server;
    std::string why;
    if (!server.Start("1024x768x24", {}, &why))
        GTEST_SKIP() << "no X server: " << why;
    const std::string folder = kntest::ScratchFolder("x");
    std::ofstream(folder + "/lsan.supp") << "leak:libfontconfig.so\n";
    const pid_t pid = server.Spawn({kntest::TreeFolder() + "/wavedit", wav, "-n"},
                                   {"KINOVIA_DISPLAY=x11", "KINOVIA_AUDIO=none",
                                    "LSAN_OPTIONS=suppressions=" + folder + "/lsan.supp"},
                                   folder + "/wavedit.out", folder + "/wavedit.err");
    ASSERT_GT(pid, 0);
    const std::string frame = server.Run("xdotool search --sync --onlyvisible --name \"^Wavedit$\" | head -1", 20);
    ASSERT_FALSE(frame.empty()) << "the frame is not on the screen";
    auto shot = [&](const std::string& name) {
        const std::string path = folder + "/" + name;
        server.Run("import -window root " + path, 10);
        return path;
    };
    auto digest = [&](const std::string& path) {
        std::string sum;
        kntest::RunTool({"md5sum", path}, &sum);
        return sum.substr(0, 32);
    };
    // A screenshot taken once the screen differs from the one given: a
    // loaded machine repaints late. After 15 s it is taken as it is.
    auto shotAfterChange = [&](const std::string& name, const std::string& from) {
        std::string path = shot(name);
        for (int i = 0; i < 75 && digest(path) == digest(from); ++i) {
            server.Run("sleep 0.2");
            path = shot(name);
        }
        return path;
    };
    const std::string before = shot("before.png");
    // A drag across the waveform of the document window.
    // The frame stands at the screen's top-left corner.
    server.Run("xdotool mousemove 150 200 mousedown 1 && sleep 0.1 && xdotool mousemove 260 200 && sleep 0.1 && "
               "xdotool mousemove 400 210 && sleep 0.1 && xdotool mouseup 1");
    const std::string selected = shotAfterChange("selected.png", before);
    server.Run("xdotool key KP_Add");
    const std::string zoomed = shotAfterChange("wavedit.png", selected);
    const char* keep = std::getenv("KINOVIA_SNAPSHOT_DIR");
    if (keep) {
        kntest::RunTool({"cp", zoomed, std::string(keep) + "/wavedit-x11.png"});
        kntest::RunTool({"cp", selected, std::string(keep) + "/wavedit-x11-selected.png"});
    }
    EXPECT_NE(digest(before), digest(selected)) << "the drag changed nothing on the screen";
    EXPECT_NE(digest(selected), digest(zoomed)) << "keypad + changed nothing on the screen";
    server.Run("xdotool key ctrl+q");
    int status = -1;
    EXPECT_TRUE(xtest::WaitFor([&] { return waitpid(pid, &status, WNOHANG) == pid; }, 10000));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

TEST(WaveditOnX, TheEditingRunOnTheXDisplay) {
    std::string missing;
    if (!xtest::HaveTools(&missing))
        GTEST_SKIP() << "missing " << missing;
    for (const char* tool : {"sox", "soxi", "ffprobe", "sndfile-info"})
        if (!kntest::HaveTool(tool))
            GTEST_SKIP() << tool << " is not installed";
    const char* data = std::getenv("KINOVIA_TEST_DATA");
    ASSERT_NE(data, nullptr);
    const std::string given = std::string(data) + "/../scripts/wavedit-edit.script";
    ASSERT_TRUE(std::filesystem::exists(given)) << given;
    const std::string folder = kntest::ScratchFolder("xrun");
    // On the X display the first press into the new frame only activates it
    // (its drag is lost), so the run's copy of the script clicks the
    // waveform once before the first drag.
    const std::string script = folder + "/edit.script";
    {
        std::string text = ReadText(given);
        const std::string first = "drag waveform";
        const size_t at = text.find(first);
        ASSERT_NE(at, std::string::npos);
        text.insert(at, "click waveform\nsleep 300\n");
        std::ofstream(script) << text;
    }
    const std::string tone = folder + "/tone.wav", out = folder + "/out.wav", root = folder + "/root";
    std::filesystem::create_directories(root);
    ASSERT_EQ(kntest::RunTool({"sox", "-n", "-r", "44100", "-c", "2", "-b", "16", tone, "synth", "3", "sine", "440",
                               "sine", "660"}),
              0);
    xtest::XvfbSession server;
    std::string why;
    if (!server.Start("1024x768x24", {}, &why))
        GTEST_SKIP() << "no X server: " << why;
    std::ofstream(folder + "/lsan.supp") << "leak:libfontconfig.so\n";
    // The server's own pointer stays clear of the frame, so that its motion
    // does not mix with the script's drags.
    server.Run("xdotool mousemove 1010 750");
    const pid_t pid = server.Spawn({kntest::TreeFolder() + "/wavedit", tone},
                                   {"KINOVIA_DISPLAY=x11", "KINOVIA_AUDIO=null", "KINOVIA_ROOT=" + root,
                                    "KINOVIA_INPUT_SCRIPT=" + script, "OUT=" + folder,
                                    "LSAN_OPTIONS=suppressions=" + folder + "/lsan.supp"},
                                   folder + "/wavedit.out", folder + "/wavedit.err");
    ASSERT_GT(pid, 0);
    // The picture is taken while the saved sound plays (the script's last three seconds).
    ASSERT_TRUE(xtest::WaitFor([&] { return std::filesystem::exists(out); }, 60000))
        << "no out.wav; the program said:\n"
        << ReadText(folder + "/wavedit.err");
    server.Run("sleep 1");
    const std::string shot = folder + "/wavedit-x11-editing-run.png";
    server.Run("import -window root " + shot, 10);
    if (const char* keep = std::getenv("KINOVIA_SNAPSHOT_DIR"))
        kntest::RunTool({"cp", shot, std::string(keep) + "/wavedit-x11-editing-run.png"});
    const int status = server.Wait(pid, 60000);
    EXPECT_EQ(status, 0) << ReadText(folder + "/wavedit.err");

    std::string described, samples, probed, info;
    ASSERT_EQ(kntest::RunTool({"sox", "--i", out}, &described), 0);
    EXPECT_NE(described.find("Channels       : 2"), std::string::npos) << described;
    EXPECT_NE(described.find("Sample Rate    : 44100"), std::string::npos) << described;
    EXPECT_NE(described.find("Precision      : 16-bit"), std::string::npos) << described;
    ASSERT_EQ(kntest::RunTool({"soxi", "-s", out}, &samples), 0);
    const long frames = std::atol(samples.c_str());
    // The cut took about a second of the three.
    EXPECT_NEAR(frames, 132300 - 44100, 1000);
    ASSERT_EQ(kntest::RunTool({"ffprobe", "-v", "error", "-show_entries", "stream=codec_name,duration_ts", "-of",
                               "default=nw=1", out},
                              &probed),
              0);
    EXPECT_NE(probed.find("codec_name=pcm_s16le"), std::string::npos) << probed;
    EXPECT_NE(probed.find("duration_ts=" + std::to_string(frames)), std::string::npos) << probed;
    kntest::RunTool({"sndfile-info", out}, &info);
    EXPECT_NE(info.find("Count : 1"), std::string::npos) << info;
    EXPECT_NE(info.find("labl : 1 : mark"), std::string::npos) << info;
    // No temporary file of the sample store is left.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root))
        EXPECT_NE(entry.path().filename().string().rfind("WBF", 0), 0u) << entry.path();
}

} // namespace
