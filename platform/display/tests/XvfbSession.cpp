/*
 * Runs a private Xvfb for a test, starts programs on it and waits for what they do. Start forks
 * the server and learns its display number, which Spawn and Run then hand to the programs as
 * DISPLAY. Spawn records the pid of each program, and Wait and Stop take it out again once the
 * program is gone. The destructor ends what is left and the server after it. The waits poll
 * against a deadline from NowMs.
 */
#include "platform/display/tests/XvfbSession.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <thread>

namespace xtest {

namespace {

// The steady clock keeps a change of the system time from stretching or cutting a deadline.
long NowMs() {
    return static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                 std::chrono::steady_clock::now().time_since_epoch())
                                 .count());
}

// Asks the shell, whose command -v ends with 0 when it finds the name; the name goes in unquoted,
// so it must be a plain word.
bool OnPath(const char* tool) {
    std::string cmd = std::string("command -v ") + tool + " > /dev/null 2>&1";
    return std::system(cmd.c_str()) == 0;
}

// Waits at most `ms` for a child to end; true when it did.
bool Reap(pid_t pid, int ms) {
    long end = NowMs() + ms;
    while (true) {
        int status = 0;
        pid_t r = waitpid(pid, &status, WNOHANG);
        // A negative result means there is no such child to wait for, which counts as ended.
        if (r == pid || r < 0)
            return true;
        if (NowMs() >= end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

} // namespace

// Goes through the whole list instead of stopping at the first gap: without xclip and xset the
// text is "xclip, xset".
bool HaveTools(std::string* missing) {
    missing->clear();
    for (const char* t : {"Xvfb", "xdotool", "xclip", "xprop", "import", "xset"})
        if (!OnPath(t))
            *missing += std::string(missing->empty() ? "" : ", ") + t;
    return missing->empty();
}

XvfbSession::~XvfbSession() {
    for (auto it = children_.rbegin(); it != children_.rend(); ++it)
        Stop(*it);
    // The server goes after its programs, with three seconds to obey SIGTERM before SIGKILL.
    if (server_) {
        kill(server_, SIGTERM);
        if (!Reap(server_, 3000)) {
            kill(server_, SIGKILL);
            Reap(server_, 1000);
        }
    }
}

bool XvfbSession::Start(const std::string& screen, const std::vector<std::string>& extra, std::string* why) {
    int fds[2];
    if (pipe(fds) != 0) {
        *why = "no pipe";
        return false;
    }
    pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        // The write end of the pipe stays open across exec, so the server can use it under the
        // number passed here.
        std::vector<std::string> args = {"Xvfb",      "-displayfd", std::to_string(fds[1]),
                                         "-screen",   "0",          screen,
                                         "-nolisten", "tcp",        "-noreset"};
        args.insert(args.end(), extra.begin(), extra.end());
        std::vector<char*> argv;
        for (auto& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        int null = open("/dev/null", O_WRONLY);
        dup2(null, 2);
        execvp("Xvfb", argv.data());
        // _exit, because exit would run the test's own exit handlers and flush its buffered output
        // a second time in the child.
        _exit(127);
    }
    // With this copy open, read would not see the end of the pipe when Xvfb dies early, and the
    // loop would use up its ten seconds.
    close(fds[1]);
    if (pid < 0) {
        close(fds[0]);
        *why = "cannot start Xvfb";
        return false;
    }
    // Stored before the server is ready, so the destructor ends it even when Start returns false.
    server_ = pid;
    // The server writes its display number when it is ready.
    std::string number;
    long end = NowMs() + 10000;
    while (NowMs() < end) {
        pollfd p{fds[0], POLLIN, 0};
        if (poll(&p, 1, static_cast<int>(end - NowMs())) <= 0)
            break;
        char buf[32];
        ssize_t n = read(fds[0], buf, sizeof buf);
        if (n <= 0)
            break;
        number.append(buf, static_cast<size_t>(n));
        // The number may arrive in pieces; the newline marks it complete, and "99\n" ends up as
        // display ":99".
        if (number.find('\n') != std::string::npos)
            break;
    }
    close(fds[0]);
    while (!number.empty() && (number.back() == '\n' || number.back() == ' '))
        number.pop_back();
    if (number.empty()) {
        *why = "Xvfb did not come up";
        return false;
    }
    display_ = ":" + number;
    return true;
}

bool XvfbSession::StartWindowManager(std::string* why, const std::string& log) {
    if (!OnPath("openbox")) {
        *why = "openbox is not installed";
        return false;
    }
    Spawn({"openbox", "--sm-disable"}, {}, "", log);
    // Ready once it announces itself on the root window.
    bool ok = WaitFor(
        [&] { return Run("xprop -root _NET_SUPPORTING_WM_CHECK", 5).find("window id") != std::string::npos; },
        10000);
    if (!ok)
        *why = "openbox did not take over the screen";
    return ok;
}

pid_t XvfbSession::Spawn(const std::vector<std::string>& args, const std::vector<std::string>& env,
                         const std::string& stdoutFile, const std::string& stderrFile) {
    pid_t pid = fork();
    if (pid == 0) {
        // Set before the caller's list, so an entry in env can still replace it.
        setenv("DISPLAY", display_.c_str(), 1);
        for (const std::string& e : env) {
            size_t eq = e.find('=');
            if (eq != std::string::npos)
                setenv(e.substr(0, eq).c_str(), e.substr(eq + 1).c_str(), 1);
        }
        int out =
            open(stdoutFile.empty() ? "/dev/null" : stdoutFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(out, 1);
        // Without a file the program shares the test's own error output.
        if (!stderrFile.empty()) {
            int err = open(stderrFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            dup2(err, 2);
        }
        std::vector<std::string> copy = args;
        std::vector<char*> argv;
        for (auto& a : copy)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    // A failed fork gives -1, which must not get into the list of pids to signal. A failed exec
    // shows later, as exit status 127.
    if (pid > 0)
        children_.push_back(pid);
    return pid;
}

int XvfbSession::Wait(pid_t pid, int ms) {
    long end = NowMs() + ms;
    while (true) {
        int status = 0;
        pid_t r = waitpid(pid, &status, WNOHANG);
        if (r == pid) {
            // Once reaped, the pid may be given to another process, so it must leave the list that
            // the destructor signals.
            for (auto it = children_.begin(); it != children_.end(); ++it)
                if (*it == pid) {
                    children_.erase(it);
                    break;
                }
            // A program ended by a signal gives 128 plus its number, as in a shell: SIGKILL (9)
            // gives 137.
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
        }
        if (r < 0 || NowMs() >= end)
            return -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

void XvfbSession::KillServer() {
    if (!server_)
        return;
    kill(server_, SIGKILL);
    Reap(server_, 3000);
    // Zero tells the destructor that there is no server left to signal.
    server_ = 0;
}

void XvfbSession::Stop(pid_t pid) {
    // kill takes 0 and negative numbers as groups of processes, the test's own among them.
    if (pid <= 0)
        return;
    kill(pid, SIGTERM);
    if (!Reap(pid, 3000)) {
        kill(pid, SIGKILL);
        Reap(pid, 1000);
    }
    for (auto it = children_.begin(); it != children_.end(); ++it)
        if (*it == pid) {
            children_.erase(it);
            break;
        }
}

std::string XvfbSession::Run(const std::string& command, int seconds, int* status) {
    // The output goes through a file: a program the command leaves running
    // (xclip serving a selection) must not hold the test up.
    char name[] = "/tmp/kinovia-x11-run-XXXXXX";
    int fd = mkstemp(name);
    if (fd < 0) {
        if (status)
            *status = -1;
        return "";
    }
    // Just the unique name is needed; the shell opens the file again for the output.
    close(fd);
    // The command stands between single quotes, so it must not contain one itself.
    std::string full = "DISPLAY=" + display_ + " timeout " + std::to_string(seconds) + " sh -c '" + command +
                       "' > " + name + " 2>/dev/null < /dev/null";
    int rc = std::system(full.c_str());
    if (status)
        *status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
    std::ifstream f(name, std::ios::binary);
    std::string out((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    std::remove(name);
    return out;
}

std::vector<std::string> ReadLines(const std::string& path) {
    std::vector<std::string> lines;
    std::ifstream f(path);
    std::string line;
    while (std::getline(f, line))
        lines.push_back(line);
    return lines;
}

// Reads the file anew on each try; from is the index of the first line that counts, so a caller
// can pass over lines it has already seen.
bool WaitForLine(const std::string& path, const std::string& text, int ms, size_t from) {
    return WaitFor(
        [&] {
            std::vector<std::string> lines = ReadLines(path);
            for (size_t i = from; i < lines.size(); ++i)
                if (lines[i].find(text) != std::string::npos)
                    return true;
            return false;
        },
        ms);
}

// The condition is tried before the clock is looked at, so it gets at least one try even with ms
// at 0.
bool WaitFor(const std::function<bool()>& ready, int ms) {
    long end = NowMs() + ms;
    while (true) {
        if (ready())
            return true;
        if (NowMs() >= end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

} // namespace xtest
