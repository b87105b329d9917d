#pragma once
// What the project reader's tests share: project files written by the test
// writer into the test's folder, an open project that is always ended, and
// the error record.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "media/projects/projreader/ProjReader.h"
#include "media/projects/tests/DvpWriter.h"

namespace dvptest {

// Writes the file into the running test's scratch folder; its path.
std::string Write(const Node& form, const std::string& name = "project.dvp");
std::string WriteBytes(const Bytes& bytes, const std::string& name = "project.dvp");

struct ErrorRecord {
    int code = 0;
    int module = 0;
    int function = 0;
    int place = 0;
};
ErrorRecord LastError();
void ClearError();

// A project opened by zveBegin and ended when it goes.
class OpenProject {
public:
    explicit OpenProject(const std::string& path, unsigned flags = 0);
    ~OpenProject();
    bool begun() const { return begun_; }
    DVPSECTIONS& s() { return sections_; }

private:
    DVPSECTIONS sections_{};
    bool begun_ = false;
};

// The lists a small current project starts with: header, texts, the
// project record with two items on track 0, and the tracks.
std::vector<Node> Basic40(uint32_t version = 0x50000);
// A form of the basic project followed by more lists.
Node Project40(std::vector<Node> more, uint32_t version = 0x50000);

// The same for the older layout: head version 0x30005.
std::vector<Node> Basic35();
Node Project35(std::vector<Node> more);

} // namespace dvptest
