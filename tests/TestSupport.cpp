/*
 * Gives tests their surroundings: paths to source data and built programs, scratch folders under
 * KINOVIA_ROOT, child processes, a fake xdg-open and a made-up numeric locale. The last two write
 * their files into scratch folders, then change environment variables that later children inherit
 * through `environ`, and their destructors restore what they saved. KINOVIA_ROOT must be set
 * before either is constructed. The environment belongs to the whole process, so objects that
 * overlap must end in reverse order.
 */
#include "tests/TestSupport.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <thread>
#include <functional>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

extern char** environ;

namespace kntest {

std::string RootFolder() {
    const char* root = std::getenv("KINOVIA_ROOT");
    return root ? root : "";
}

std::string TestDataPath(const std::string& name) {
    return std::string(KINOVIA_SOURCE_DIR) + "/testdata/" + name;
}

std::string TreeFolder() {
    return KINOVIA_TREE_DIR;
}

std::string TestBinFolder() {
    return KINOVIA_TEST_BIN_DIR;
}

// An existing folder is accepted, so calls with the same name share one folder and its contents.
std::string ScratchFolder(const std::string& name) {
    std::filesystem::path p = std::filesystem::path(RootFolder()) / name;
    std::filesystem::create_directories(p);
    return p.string();
}

// With PATH "/bin:/usr/bin" the first colon is at 4, which gives "/bin" and moves `start` to 5;
// the next search finds no colon, so the rest is tried and the loop ends. Empty entries are
// skipped.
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

// Returns the exit code, or -1 when the pipe, the spawn or the wait fails or a signal ended the
// tool. `output` stays untouched unless the wait succeeded.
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
    // The parent must drop its write end first, or read() would never see the end of the data.
    // Reading everything before waitpid keeps a talkative child from blocking on a full pipe.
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

int SpawnProgram(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    // A size below 2 means only the closing null is there. Unlike RunTool, this does not search
    // PATH.
    if (argv.size() < 2 || posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
        return -1;
    return pid;
}

// `whileWaiting` runs at least once, even if the child has already ended. -1 means death by a
// signal, -2 that the time ran out and the child was killed.
int WaitProgram(int pid, const std::function<void()>& whileWaiting, int seconds) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    for (;;) {
        if (whileWaiting)
            whileWaiting();
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid)
            return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid, SIGKILL);
            // Reaps the killed child so that no zombie remains.
            waitpid(pid, &status, 0);
            return -2;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

OpenerStub::OpenerStub() : opened_(ScratchFolder("opened")) {
    std::string bin = ScratchFolder("opener");
    std::string script = bin + "/xdg-open";
    FILE* f = std::fopen(script.c_str(), "w");
    if (f) {
        // Opening "/tmp/a/report.pdf" leaves a file "report.pdf" holding that full path. The
        // rename from .tmp means Opened never reads a half-written mark.
        std::fputs("#!/bin/sh\nn=$(basename \"$1\")\nprintf '%s' \"$1\" > \"$KN_OPENED/$n.tmp\" && "
                   "mv \"$KN_OPENED/$n.tmp\" \"$KN_OPENED/$n\"\n",
                   f);
        std::fclose(f);
    }
    chmod(script.c_str(), 0755);
    const char* path = std::getenv("PATH");
    oldPath_ = path ? path : "";
    // The script's folder goes first to win over a real xdg-open; the old entries stay because the
    // script needs basename and mv.
    setenv("PATH", (bin + ":" + oldPath_).c_str(), 1);
    setenv("KN_OPENED", opened_.c_str(), 1);
}

OpenerStub::~OpenerStub() {
    setenv("PATH", oldPath_.c_str(), 1);
    unsetenv("KN_OPENED");
}

// Waits about 5 seconds at most (1000 times 5 ms) and returns an empty string if no mark appears.
// Removing the mark lets a later opening of the same name be awaited afresh.
std::string OpenerStub::Opened(const std::string& name) {
    std::string mark = opened_ + "/" + name;
    for (int i = 0; i < 1000 && !std::filesystem::exists(mark); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    std::string path;
    if (FILE* f = std::fopen(mark.c_str(), "r")) {
        char buffer[4096];
        size_t n = std::fread(buffer, 1, sizeof buffer, f);
        path.assign(buffer, n);
        std::fclose(f);
        std::filesystem::remove(mark);
    }
    return path;
}

NumericLocale::NumericLocale(const std::string& decimal, const std::string& thousands) {
    static int serial = 0;
    const std::string folder = ScratchFolder("locale");
    const std::string name = "xx_TEST" + std::to_string(++serial);
    const std::string source = folder + "/" + name + ".def";
    if (FILE* f = std::fopen(source.c_str(), "w")) {
        std::fprintf(f, "LC_NUMERIC\ndecimal_point \"%s\"\nthousands_sep \"%s\"\ngrouping 3\nEND LC_NUMERIC\n",
                     decimal.c_str(), thousands.c_str());
        std::fclose(f);
    }
    if (!HaveTool("localedef"))
        return;
    // localedef warns about the categories it is not given and exits with 1.
    RunTool({"localedef", "-c", "-f", "ANSI_X3.4-1968", "-i", source, folder + "/" + name});
    // The compiled file decides success, since the exit code cannot. Returning here leaves the
    // environment unchanged and `saved_` empty.
    if (!std::filesystem::exists(folder + "/" + name + "/LC_NUMERIC"))
        return;
    for (const char* var : {"LOCPATH", "LC_NUMERIC", "LC_ALL"}) {
        const char* old = std::getenv(var);
        // "\x01" marks a variable that was not set, which the destructor must tell apart from one
        // set to an empty string.
        saved_.emplace_back(var, old ? old : "\x01");
    }
    setenv("LOCPATH", folder.c_str(), 1);
    setenv("LC_NUMERIC", name.c_str(), 1);
    // LC_ALL would override LC_NUMERIC.
    unsetenv("LC_ALL");
    ready_ = true;
}

NumericLocale::~NumericLocale() {
    for (const auto& [var, old] : saved_) {
        if (old == "\x01")
            unsetenv(var.c_str());
        else
            setenv(var.c_str(), old.c_str(), 1);
    }
}

} // namespace kntest
