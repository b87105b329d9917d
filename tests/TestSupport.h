#pragma once
// Facts every test may need: the fresh root folder of the running test,
// the checked-in fixtures and the build's folders.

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

} // namespace kntest
