#pragma once
// An X server of the test's own (Xvfb, found through -displayfd), with the
// programs the test starts on it; everything is stopped by its pid when the
// session ends, and every wait is bounded.

#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/gdi/Surface.h"

namespace xtest {

class XvfbSession {
public:
    XvfbSession() = default;
    ~XvfbSession();
    XvfbSession(const XvfbSession&) = delete;
    XvfbSession& operator=(const XvfbSession&) = delete;

    // Starts a server "<width>x<height>x<depth>" with more arguments; false
    // with the reason when Xvfb is missing or does not come up.
    bool Start(const std::string& screen, const std::vector<std::string>& extra, std::string* why);
    // openbox on the server; false when it is missing or does not take over.
    // Its error output goes to `log`.
    bool StartWindowManager(std::string* why, const std::string& log = "");
    const std::string& Display() const { return display_; }

    // A program on the server with more environment ("NAME=value").
    pid_t Spawn(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                const std::string& stdoutFile = "", const std::string& stderrFile = "");
    void Stop(pid_t pid);
    // Waits at most `ms` for a program to end: its exit status, -1 when it did not.
    int Wait(pid_t pid, int ms);
    // Ends the server itself (its programs lose their connection).
    void KillServer();
    // A shell command on the server, at most `seconds` long; its output.
    std::string Run(const std::string& command, int seconds = 10, int* status = nullptr);

private:
    pid_t server_ = 0;
    std::string display_;
    std::vector<pid_t> children_;
};

// True when every tool the X11 tests use is installed.
bool HaveTools(std::string* missing);
// The lines of a file, and waiting (at most `ms`) for a line that contains `text`.
std::vector<std::string> ReadLines(const std::string& path);
bool WaitForLine(const std::string& path, const std::string& text, int ms, size_t from = 0);
// Waits until `ready` holds, at most `ms`.
bool WaitFor(const std::function<bool()>& ready, int ms);

} // namespace xtest
