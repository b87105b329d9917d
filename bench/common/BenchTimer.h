#pragma once
// The wall-clock and processor time of a benchmark's run.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <sys/resource.h>

namespace benchtimer {

struct Times {
    double wall = 0, cpu = 0;
    Times& operator+=(const Times& o) {
        wall += o.wall;
        cpu += o.cpu;
        return *this;
    }
};

class Timer {
public:
    Timer() : m_wall(std::chrono::steady_clock::now()), m_cpu(std::clock()) {}
    Times Elapsed() const {
        return Times{std::chrono::duration<double>(std::chrono::steady_clock::now() - m_wall).count(),
                     static_cast<double>(std::clock() - m_cpu) / CLOCKS_PER_SEC};
    }

private:
    std::chrono::steady_clock::time_point m_wall;
    std::clock_t m_cpu;
};

// Processor time of the finished child processes (an outside tool run by
// the benchmark), in seconds.
inline double ChildrenCpu() {
    rusage u{};
    getrusage(RUSAGE_CHILDREN, &u);
    return u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) * 1e-6;
}

// Runs a command line the benchmark made itself (no outside input), quietly,
// and gives its wall-clock time; a failing command ends the benchmark.
inline double RunCommand(const std::string& command) {
    Timer timer;
    if (std::system((command + " >/dev/null 2>&1").c_str()) != 0) {
        std::fprintf(stderr, "failed: %s\n", command.c_str());
        std::exit(1);
    }
    return timer.Elapsed().wall;
}

} // namespace benchtimer
