#include "platform/mm/tests/MmTestSupport.h"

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
    const char* path = std::getenv("PATH");
    if (!path)
        return false;
    std::string folders = path;
    size_t start = 0;
    while (start <= folders.size()) {
        const size_t end = folders.find(':', start);
        const std::string folder =
            folders.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (!folder.empty() && access((folder + "/" + name).c_str(), X_OK) == 0)
            return true;
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return false;
}

int RunTool(const std::vector<std::string>& arguments, std::string* output) {
    int pipeFds[2];
    if (pipe(pipeFds) != 0)
        return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
    posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    std::vector<char*> argv;
    for (const std::string& a : arguments)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(pipeFds[1]);
    std::string text;
    char buffer[4096];
    ssize_t n;
    while ((n = read(pipeFds[0], buffer, sizeof(buffer))) > 0)
        text.append(buffer, static_cast<size_t>(n));
    close(pipeFds[0]);
    if (spawned != 0)
        return -1;
    int status = 0;
    if (waitpid(pid, &status, 0) < 0)
        return -1;
    if (output)
        *output = text;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::vector<BYTE> ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<BYTE>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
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
        const size_t length = std::min<size_t>(size, bytes.size() - start);
        if (std::memcmp(&bytes[pos], "fmt ", 4) == 0) {
            wave.format.assign(bytes.begin() + start, bytes.begin() + start + length);
            if (wave.format.size() < sizeof(WAVEFORMATEX))
                wave.format.resize(sizeof(WAVEFORMATEX), 0);
            haveFormat = true;
        } else if (std::memcmp(&bytes[pos], "data", 4) == 0) {
            wave.data.assign(bytes.begin() + start, bytes.begin() + start + length);
            haveData = true;
        }
        pos = start + size + (size & 1);
    }
    return haveFormat && haveData;
}

std::string FixtureFolder() {
    static std::string folder = [] {
        std::string pattern = (std::filesystem::temp_directory_path() / "mmtest-XXXXXX").string();
        std::vector<char> buffer(pattern.begin(), pattern.end());
        buffer.push_back(0);
        const char* made = mkdtemp(buffer.data());
        std::string path = made ? made : "";
        // Removed when the test program ends.
        static struct Cleanup {
            std::string path;
            ~Cleanup() {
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
