// The example host run as a user runs it: each filter's dialog confirmed by
// an input script over a generated 10-frame movie, the filtered movie read
// back (and counted by ffprobe where it is installed); a cancelled dialog
// and unusable arguments write nothing.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/mm/AviFile.h"
#include "tests/TestSupport.h"

namespace {

namespace fs = std::filesystem;

// Runs the built host as a child process and judges it by its exit code and the files it leaves
// behind. The fixture writes a fresh input movie into a scratch folder before each test, RunHost
// hands the dialog steps over through the environment, and ReadMovie decodes input and output
// alike so that they can be compared byte by byte. The size constants bind all of this together:
// ReadMovie stops at a frame of another size, so a resized output shows up as missing frames.
constexpr int kWidth = 64, kHeight = 48, kFrames = 10;

// Two gradients under a checkerboard of 8-pixel squares that flips with each frame: the corner
// pixel's third byte is 30 in frame 0 and 220 in frame 1. The gradients reach 63 * 4 = 252 and 47
// * 5 = 235, so neither wraps around in a byte.
std::vector<BYTE> Frame(int n) {
    const int stride = (kWidth * 3 + 3) & ~3;
    std::vector<BYTE> rows(size_t(stride) * kHeight);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            BYTE* p = rows.data() + size_t(y) * stride + 3 * x;
            p[0] = BYTE(x * 4);
            p[1] = BYTE(y * 5);
            p[2] = BYTE(((x / 8 + y / 8 + n) % 2) ? 220 : 30);
        }
    return rows;
}

// A 10-frame uncompressed movie at 25 frames a second.
void WriteMovie(const std::string& path) {
    PAVIFILE file = nullptr;
    // A failed assertion leaves only this function, not the test that needed the movie.
    ASSERT_EQ(AVIFileOpen(&file, path.c_str(), OF_CREATE | OF_WRITE, nullptr), AVIERR_OK);
    AVISTREAMINFOW info{};
    info.fccType = streamtypeVIDEO;
    info.fccHandler = mmioFOURCC('D', 'I', 'B', ' ');
    info.dwScale = 1;
    info.dwRate = 25;
    info.rcFrame = {0, 0, kWidth, kHeight};
    PAVISTREAM stream = nullptr;
    ASSERT_EQ(AVIFileCreateStream(file, &stream, &info), AVIERR_OK);
    BITMAPINFOHEADER h{};
    h.biSize = sizeof h;
    h.biWidth = kWidth;
    h.biHeight = kHeight;
    h.biPlanes = 1;
    h.biBitCount = 24;
    ASSERT_EQ(AVIStreamSetFormat(stream, 0, &h, sizeof h), AVIERR_OK);
    for (int n = 0; n < kFrames; ++n) {
        std::vector<BYTE> f = Frame(n);
        ASSERT_EQ(AVIStreamWrite(stream, n, 1, f.data(), LONG(f.size()), AVIIF_KEYFRAME, nullptr, nullptr),
                  AVIERR_OK);
    }
    AVIStreamRelease(stream);
    AVIFileRelease(file);
}

// The frames of a movie as 24-bit rows.
std::vector<std::vector<BYTE>> ReadMovie(const std::string& path) {
    std::vector<std::vector<BYTE>> frames;
    PAVIFILE file = nullptr;
    if (AVIFileOpen(&file, path.c_str(), OF_READ, nullptr) != AVIERR_OK)
        return frames;
    PAVISTREAM stream = nullptr;
    if (AVIFileGetStream(file, &stream, streamtypeVIDEO, 0) == AVIERR_OK) {
        // No format is asked for, so the loop has to check that the frames really are 24-bit.
        PGETFRAME get = AVIStreamGetFrameOpen(stream, nullptr);
        for (LONG n = 0; get && n < AVIStreamLength(stream); ++n) {
            const auto* h = static_cast<const BITMAPINFOHEADER*>(AVIStreamGetFrame(get, n));
            if (!h || h->biWidth != kWidth || h->biHeight != kHeight || h->biBitCount != 24)
                break;
            const BYTE* rows = reinterpret_cast<const BYTE*>(h) + h->biSize;
            // Copied out, because the getter may reuse its memory for the next frame.
            frames.emplace_back(rows, rows + size_t((kWidth * 3 + 3) & ~3) * kHeight);
        }
        if (get)
            AVIStreamGetFrameClose(get);
        AVIStreamRelease(stream);
    }
    AVIFileRelease(file);
    return frames;
}

// Runs the host, with an input script when given; its exit code.
int RunHost(const std::vector<std::string>& args, const std::string& script, const std::string& folder) {
    std::vector<std::string> command = {KN_VFILTER_HOST};
    command.insert(command.end(), args.begin(), args.end());
    const std::string scriptPath = folder + "/steps.txt";
    if (!script.empty()) {
        std::ofstream(scriptPath) << script;
        // The child inherits this setting; it is removed again right after the start, so a later
        // run without a script does not pick up old steps.
        setenv("KINOVIA_INPUT_SCRIPT", scriptPath.c_str(), 1);
    }
    // In sanitizer builds the host is leak-checked like the test programs:
    // fontconfig's own lost bytes are passed over.
    const std::string suppressions = folder + "/lsan.txt";
    std::ofstream(suppressions) << "leak:libfontconfig.so\n";
    setenv("LSAN_OPTIONS", ("suppressions=" + suppressions).c_str(), 1);
    const int pid = kntest::SpawnProgram(command);
    unsetenv("KINOVIA_INPUT_SCRIPT");
    unsetenv("LSAN_OPTIONS");
    if (pid < 0)
        return -100;
    return kntest::WaitProgram(pid, [] {}, 90);
}

std::string Plugin(const std::string& name) {
    return kntest::TreeFolder() + "/vft_plug/" + name + ".vft";
}

class FilterHostProgram : public ::testing::Test {
protected:
    void SetUp() override {
        folder = kntest::ScratchFolder("host");
        input = folder + "/in.avi";
        WriteMovie(input);
    }
    std::string folder, input;
};

TEST_F(FilterHostProgram, EachFilterFiltersTheMovieThroughItsDialog) {
    // Read back through the same decoder as the results, so a difference comes from the host's run
    // and not from the way of reading.
    const std::vector<std::vector<BYTE>> original = ReadMovie(input);
    ASSERT_EQ(original.size(), size_t(kFrames));
    struct Case {
        const char* plugin;
        const char* caption;
    } cases[] = {{"grainfilter", "Add Noise"}, {"paintwash", "Watercolor"}, {"emboss", "Emboss"}, {"ripple", "Ripple"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.plugin);
        const std::string output = folder + "/" + c.plugin + ".avi";
        const std::string snapshot = folder + "/" + c.plugin + ".png";
        // The snapshot is taken before OK is clicked, while the dialog is still open; its file is
        // the evidence that the dialog appeared.
        const std::string script = std::string("wait ") + c.caption + "\nsnapshot " + snapshot + "\nclick OK\n";
        ASSERT_EQ(RunHost({Plugin(c.plugin), input, output}, script, folder), 0);
        EXPECT_TRUE(fs::exists(snapshot)) << "the dialog was shown";
        const std::vector<std::vector<BYTE>> filtered = ReadMovie(output);
        // Must hold before the loop below, which indexes both lists up to the full frame count.
        ASSERT_EQ(filtered.size(), size_t(kFrames));
        int changed = 0;
        for (int n = 0; n < kFrames; ++n)
            changed += filtered[size_t(n)] != original[size_t(n)] ? 1 : 0;
        EXPECT_EQ(changed, kFrames) << "every frame went through the filter";
        if (kntest::HaveTool("ffprobe")) {
            std::string counted;
            // These options make ffprobe decode the frames and print the bare number, which stoi
            // can read despite the line break after it.
            ASSERT_EQ(kntest::RunTool({"ffprobe", "-v", "error", "-count_frames", "-select_streams", "v:0",
                                       "-show_entries", "stream=nb_read_frames", "-of", "csv=p=0", output},
                                      &counted),
                      0);
            EXPECT_EQ(std::stoi(counted), kFrames);
        }
    }
    // Comes after all filters were checked, so the skip reports only that the second, independent
    // count is lacking.
    if (!kntest::HaveTool("ffprobe"))
        GTEST_SKIP() << "ffprobe is not installed: the frames were counted by our own reader only";
}

TEST_F(FilterHostProgram, ACancelledDialogAndUnusableArgumentsWriteNothing) {
    const std::string output = folder + "/out.avi";
    // Cancelling ends the host with 1 before it opens the output, so no file may appear.
    EXPECT_EQ(RunHost({Plugin("grainfilter"), input, output}, "wait Add Noise\nclick Cancel\n", folder), 1);
    EXPECT_FALSE(fs::exists(output));
    // Without the dialog the defaults filter the movie.
    EXPECT_EQ(RunHost({"--no-dialog", Plugin("emboss"), input, output}, "", folder), 0);
    EXPECT_EQ(ReadMovie(output).size(), size_t(kFrames));
    // The good result has to go, or the checks below would find it and blame the failing runs.
    fs::remove(output);
    const std::string text = folder + "/notes.avi";
    std::ofstream(text) << "not a movie";
    // The cases fail at successive stages of the host: finding the plug-in, finding its exports,
    // opening the movie (once for its content, once because it is absent), and counting the
    // arguments, where the output path is left out. All of them end in status 2.
    struct Case {
        std::vector<std::string> args;
    } cases[] = {
        {{"--no-dialog", folder + "/missing.vft", input, output}},
        {{"--no-dialog", input, input, output}}, // a movie is no plug-in
        {{"--no-dialog", Plugin("ripple"), text, output}},
        {{"--no-dialog", Plugin("ripple"), folder + "/missing.avi", output}},
        {{Plugin("ripple"), input}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.size() > 2 ? c.args[2] : c.args[0]);
        EXPECT_EQ(RunHost(c.args, "", folder), 2);
        EXPECT_FALSE(fs::exists(output));
    }
}

} // namespace
