/*
 * Runs outside tools, reads the files they leave and takes RIFF WAVE bytes apart for the
 * multimedia tests. Finding and running a tool is passed on to kntest; ReadBytes can supply the
 * bytes that ParseWave splits into format and samples. The lasting state is the fixture folder,
 * made at the first request and removed at exit.
 */
#include "platform/mm/tests/MmTestSupport.h"

#include "tests/TestSupport.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

extern char** environ;

namespace mmtest {

bool HaveTool(const std::string& name) {
    return kntest::HaveTool(name);
}

int RunTool(const std::vector<std::string>& arguments, std::string* output) {
    return kntest::RunTool(arguments, output);
}

// A file that cannot be opened gives an empty vector, just as an empty file does.
std::vector<BYTE> ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<BYTE>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

WAVEFORMATEX Pcm(DWORD rate, WORD channels, WORD bits) {
    WAVEFORMATEX f{};
    f.wFormatTag = WAVE_FORMAT_PCM;
    f.nChannels = channels;
    f.nSamplesPerSec = rate;
    f.wBitsPerSample = bits;
    // Two channels of 16 bits give 4 bytes a frame, so a rate of 22050 gives 88200 bytes a second.
    f.nBlockAlign = static_cast<WORD>(channels * bits / 8);
    f.nAvgBytesPerSec = rate * f.nBlockAlign;
    return f;
}

bool ParseWave(const std::vector<BYTE>& bytes, WaveFile& wave) {
    auto u32 = [&](size_t at) {
        return static_cast<DWORD>(bytes[at]) | (static_cast<DWORD>(bytes[at + 1]) << 8) |
               (static_cast<DWORD>(bytes[at + 2]) << 16) | (static_cast<DWORD>(bytes[at + 3]) << 24);
    };
    if (bytes.size() < 12 || std::memcmp(bytes.data(), "RIFF", 4) != 0 ||
        std::memcmp(&bytes[8], "WAVE", 4) != 0)
        return false;
    size_t pos = 12;
    bool haveFormat = false, haveData = false;
    while (pos + 8 <= bytes.size()) {
        const DWORD size = u32(pos + 4);
        const size_t start = pos + 8;
        // A chunk that claims more than the file holds is cut to the bytes present.
        const size_t length = std::min<size_t>(size, bytes.size() - start);
        if (std::memcmp(&bytes[pos], "fmt ", 4) == 0) {
            wave.format.assign(bytes.begin() + start, bytes.begin() + start + length);
            // A 16-byte format chunk lacks cbSize; the zeros let Format() read a whole record.
            if (wave.format.size() < sizeof(WAVEFORMATEX))
                wave.format.resize(sizeof(WAVEFORMATEX), 0);
            haveFormat = true;
        } else if (std::memcmp(&bytes[pos], "data", 4) == 0) {
            wave.data.assign(bytes.begin() + start, bytes.begin() + start + length);
            haveData = true;
        }
        // Steps by the stored size plus the pad byte of an odd chunk.
        pos = start + size + (size & 1);
    }
    return haveFormat && haveData;
}

std::string FixtureFolder() {
    static std::string folder = [] {
        std::string pattern = (std::filesystem::temp_directory_path() / "mmtest-XXXXXX").string();
        std::vector<char> buffer(pattern.begin(), pattern.end());
        buffer.push_back(0);
        // mkdtemp writes the final name into its argument, hence the terminated, writable copy.
        const char* made = mkdtemp(buffer.data());
        std::string path = made ? made : "";
        // Removed when the test program ends.
        static struct Cleanup {
            std::string path;
            ~Cleanup() {
                // The error code keeps remove_all from throwing out of a destructor.
                std::error_code ec;
                if (!path.empty())
                    std::filesystem::remove_all(path, ec);
            }
        } cleanup{path};
        return path;
    }();
    return folder;
}

} // namespace mmtest
