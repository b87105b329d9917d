// bench_wavedit-large [sizes in GB ...]: the audio editor's large-file edit
// at 0.5, 1 and 2 GB of 16-bit stereo (unless other sizes are given),
// headless: open, amplify 10 s by 50 %, delete one minute near the end,
// undo and redo the delete, add a cue, Save As. sox does the same edits
// file to file in one pipeline of trims, `vol 0.5` on the range and
// concatenation. Each side runs in a process of its own; printed are the
// wall times, their ratio (sox / ours), and the peak resident memory:
// ours from VmHWM, sox's from RUSAGE_CHILDREN of the process that ran it.

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "audioeditor/core/AEBuffer.h"
#include "audioeditor/core/AEDoc.h"
#include "audioeditor/core/AEEdit.h"
#include "audioeditor/core/AEMessage.h"
#include "audioeditor/core/AESettings.h"
#include "audioeditor/core/tests/large/AELargeEdit.h"
#include "bench/common/BenchTimer.h"
#include "platform/suite/aerc/Aerc.h"
#include "platform/user/TestDriver.h"

namespace {

long PeakKilobytes() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0)
            return std::atol(line.c_str() + 6);
    return -1;
}

struct Result {
    double seconds = -1;
    long peakKb = -1;
    char failure[200] = {0};
};

// Runs fn in a child process and brings back what it reports.
template <typename Fn>
Result InChild(Fn fn) {
    int pipefd[2];
    if (pipe(pipefd) != 0)
        return {};
    const pid_t pid = fork();
    if (pid == 0) {
        close(pipefd[0]);
        Result r = fn();
        (void)!write(pipefd[1], &r, sizeof r);
        _exit(0);
    }
    close(pipefd[1]);
    Result r;
    if (read(pipefd[0], &r, sizeof r) != static_cast<ssize_t>(sizeof r))
        std::snprintf(r.failure, sizeof r.failure, "the child ended without a result");
    close(pipefd[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    return r;
}

Result Ours(const std::string& input, const std::string& output, const aelarge::Plan& plan) {
    return InChild([&] {
        Result r;
        kn::TestDriver driver;
        AEhResources = Get_AERC_InstanceHandle();
        AEDefaultSettings();
        if (!AEInitBufferPool() || !AEInitDocSlots() || zVideoInit() <= 0) {
            std::snprintf(r.failure, sizeof r.failure, "the editor's tables cannot be made");
            return r;
        }
        AEDetermineWorkFolder();
        AEBuildExpTable();
        benchtimer::Timer timer;
        const std::string problem = aelarge::Edit(input, output, plan);
        AESetUndo(0);
        AEFreeDocSlots();
        r.seconds = timer.Elapsed().wall;
        r.peakKb = PeakKilobytes();
        std::snprintf(r.failure, sizeof r.failure, "%s", problem.c_str());
        zVideoExit();
        AEFreeBufferPool();
        return r;
    });
}

Result Sox(const std::string& input, const std::string& output, const aelarge::Plan& plan) {
    return InChild([&] {
        Result r;
        auto s = [](unsigned long long v) { return std::to_string(v) + "s"; };
        const std::string in = "'" + input + "'";
        // Before the range; the range at half volume; up to the deleted minute; after it.
        const std::string command =
            "sox -D \"|sox -D " + in + " -p trim 0 " + s(plan.amplifyFrom) + "\" \"|sox -D " + in + " -p trim " +
            s(plan.amplifyFrom) + " " + s(aelarge::kAmplifyFrames) + " vol 0.5\" \"|sox -D " + in + " -p trim " +
            s(plan.amplifyTo + 1) + " =" + s(plan.deleteFrom) + "\" \"|sox -D " + in + " -p trim " +
            s(plan.deleteTo + 1) + "\" '" + output + "'";
        benchtimer::Timer timer;
        const int status = std::system(command.c_str());
        r.seconds = timer.Elapsed().wall;
        rusage usage{};
        getrusage(RUSAGE_CHILDREN, &usage);
        r.peakKb = usage.ru_maxrss;
        if (status != 0)
            std::snprintf(r.failure, sizeof r.failure, "sox failed (%d)", status);
        return r;
    });
}

} // namespace

int main(int argc, char** argv) {
    std::vector<double> sizes;
    for (int i = 1; i < argc; ++i)
        sizes.push_back(std::atof(argv[i]));
    if (sizes.empty())
        sizes = {0.5, 1, 2};
    setvbuf(stdout, nullptr, _IOLBF, 0);
    const std::string folder = std::filesystem::temp_directory_path() / ("wavedit-large-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    setenv("KINOVIA_ROOT", (folder + "/root").c_str(), 1);
    setenv("KINOVIA_DISPLAY", "headless", 0);
    std::printf("%-6s %12s %10s %10s %7s %12s %12s\n", "size", "frames", "ours s", "sox s", "ratio", "ours MB",
                "sox MB");
    int failures = 0;
    for (double gb : sizes) {
        // 540,000,000 frames make the 2 GB sound (2,160,000,000 bytes).
        const unsigned frames = static_cast<unsigned>(gb * 270000000.0);
        const std::string input = folder + "/pattern.wav", ours = folder + "/ours.wav", sox = folder + "/sox.wav";
        const aelarge::Plan plan = aelarge::PlanFor(frames, frames - 3 * aelarge::kDeleteFrames, frames / 2);
        if (!aelarge::WritePattern(input, frames)) {
            std::fprintf(stderr, "cannot write %s\n", input.c_str());
            return 1;
        }
        const Result a = Ours(input, ours, plan);
        std::string check = a.failure[0] ? a.failure : aelarge::CheckSaved(ours, plan);
        std::filesystem::remove(ours);
        const Result b = Sox(input, sox, plan);
        std::filesystem::remove(sox);
        std::filesystem::remove(input);
        std::printf("%-6.2f %12u %10.2f %10.2f %6.2fx %12.1f %12.1f\n", gb, frames, a.seconds, b.seconds,
                    a.seconds > 0 ? b.seconds / a.seconds : 0.0, a.peakKb / 1024.0, b.peakKb / 1024.0);
        if (!check.empty() || b.failure[0]) {
            std::printf("  failed: %s %s\n", check.c_str(), b.failure);
            ++failures;
        }
    }
    std::filesystem::remove_all(folder);
    return failures ? 1 : 0;
}
