#pragma once
// Generated 24-bit frames and single-threaded ffmpeg runs over them, for the
// benchmarks that time picture filters against the ffmpeg tool's nearest
// filters on the same frames.

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

extern char** environ;

namespace benchframes {

// A moving gradient with a little noise, so that no filter sees flat areas:
// width x height pixels of 3 bytes, rows without padding.
inline std::vector<unsigned char> MakeFrame(int width, int height, int index, std::uint32_t& seed) {
    std::vector<unsigned char> frame(static_cast<size_t>(width) * height * 3);
    unsigned char* p = frame.data();
    auto clamp = [](int v) { return static_cast<unsigned char>(v < 0 ? 0 : (v > 255 ? 255 : v)); };
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x, p += 3) {
            seed = seed * 1664525u + 1013904223u;
            const int noise = static_cast<int>((seed >> 24) % 17) - 8;
            p[0] = clamp((x + 4 * index) * 255 / (width + 400) + noise);
            p[1] = clamp((y + 3 * index) * 255 / (height + 300) + noise);
            p[2] = clamp(((x + y) / 2 + 2 * index) * 255 / 900 + noise);
        }
    return frame;
}

// The frames one after another in a new file of a new temporary folder
// named after the benchmark; its path.
inline std::string WriteRaw(const std::vector<std::vector<unsigned char>>& frames, const std::string& bench) {
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("kinovia-bench-" + bench + "-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    const std::string raw = (folder / "frames.raw").string();
    std::ofstream out(raw, std::ios::binary);
    for (const auto& f : frames)
        out.write(reinterpret_cast<const char*>(f.data()), static_cast<std::streamsize>(f.size()));
    return raw;
}

// Wall-clock seconds of one single-threaded ffmpeg run of the filter over
// the raw bgr24 frames (written to nowhere), or a negative number when it
// could not run or failed.
inline double RunFfmpeg(const std::string& input, int width, int height, int frames, const std::string& filter) {
    std::string size = std::to_string(width) + "x" + std::to_string(height);
    std::string count = std::to_string(frames);
    std::vector<std::string> args = {
        "ffmpeg", "-hide_banner", "-loglevel", "error",     "-nostdin", "-threads", "1",    "-filter_threads",
        "1",      "-f",           "rawvideo",  "-pix_fmt",  "bgr24",    "-s",       size,   "-r",
        "25",     "-i",           input,       "-frames:v", count,      "-vf",      filter, "-pix_fmt",
        "bgr24",  "-f",           "rawvideo",  "-y",        "/dev/null"};
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    if (posix_spawnp(&pid, "ffmpeg", nullptr, nullptr, argv.data(), environ) != 0)
        return -1;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return -1;
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

} // namespace benchframes
