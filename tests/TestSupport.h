#pragma once
// Facts every test may need: the fresh root folder of the running test,
// the checked-in fixtures and the build's folders.

#include <functional>
#include <string>
#include <vector>

namespace kntest {

// The KINOVIA_ROOT of the running test: a new empty folder for each test.
std::string RootFolder();
// A file under testdata/ in the source tree.
std::string TestDataPath(const std::string& name);
// The installed tree (programs, libraries, plug-ins) and the test programs' folder.
std::string TreeFolder();
std::string TestBinFolder();
// A new empty folder inside the test's root, for files the test writes.
std::string ScratchFolder(const std::string& name = "scratch");

// True when the program is found on the PATH.
bool HaveTool(const std::string& name);
// Runs a program with its arguments (no shell); its standard output is
// returned in output when given. The exit code, or -1 when it did not run.
int RunTool(const std::vector<std::string>& arguments, std::string* output = nullptr);

// Starts a program (args[0] its path) with the test's environment; its
// process id, or -1.
int SpawnProgram(const std::vector<std::string>& args);
// Waits for a started program to end, calling whileWaiting every few
// milliseconds (to handle the test's own messages meanwhile). Its exit
// code; -1 when a signal ended it, -2 when it was killed after `seconds`.
int WaitProgram(int pid, const std::function<void()>& whileWaiting, int seconds = 10);

// A stand-in for the desktop's opener (xdg-open) first on PATH while it
// lives: each file it is asked to open leaves a mark of that file's name in
// a folder of its own, holding the path it was given.
class OpenerStub {
public:
    OpenerStub();
    ~OpenerStub();
    OpenerStub(const OpenerStub&) = delete;
    OpenerStub& operator=(const OpenerStub&) = delete;
    // The path the opener got for a file of this name, waiting for it at
    // most five seconds; empty when it never came.
    std::string Opened(const std::string& name);

private:
    std::string opened_;
    std::string oldPath_;
};

// A numeric locale of the test's own (compiled with localedef into the
// test's root), named by LC_NUMERIC while it lives (LC_ALL is unset
// meanwhile): decimal symbol and digit grouping symbol as given. Ready()
// is false when localedef is missing or fails.
class NumericLocale {
public:
    NumericLocale(const std::string& decimal, const std::string& thousands);
    ~NumericLocale();
    NumericLocale(const NumericLocale&) = delete;
    NumericLocale& operator=(const NumericLocale&) = delete;
    bool Ready() const { return ready_; }

private:
    bool ready_ = false;
    std::vector<std::pair<std::string, std::string>> saved_; // name, old value ("\x01" unset)
};

} // namespace kntest
