/*
 * Builds small project files as trees of lists and chunks, writes them to the running test's
 * scratch folder and opens them for the tests. Basic40 and Basic35 return their lists in a fixed
 * order, which tests rely on when they replace one by index, while Project40 and Project35 append
 * further lists and wrap the result in a form.
 */
#include "media/projects/projreader/tests/ReaderTestSupport.h"

#include "platform/suite/z32comm/ErrInfo.h"
#include "tests/TestSupport.h"

namespace dvptest {

std::string WriteBytes(const Bytes& bytes, const std::string& name) {
    const std::string path = kntest::RootFolder() + "/" + name;
    WriteFile(path, bytes);
    return path;
}

std::string Write(const Node& form, const std::string& name) {
    return WriteBytes(Serialize(form), name);
}

ErrorRecord LastError() {
    ErrorRecord e;
    c32GetDLLErrorInfo(nullptr, &e.code, nullptr, &e.module, &e.function, &e.place);
    return e;
}

void ClearError() {
    c32ResetDLLErrInfo();
}

OpenProject::OpenProject(const std::string& path, unsigned flags) {
    // The zveOpen calls take no arguments; their results show up in the sections_ handed over
    // here.
    begun_ = zveBegin(path.c_str(), flags, &sections_) == 1;
}

OpenProject::~OpenProject() {
    // Runs even if zveBegin did not return 1.
    zveEnd();
}

std::vector<Node> Basic40(uint32_t version) {
    Item first{ItemRecord(196, 1, 3),
               {},
               Cat({LevelPoint(0, 0, 1, 0, 50), LevelPoint(0, 0, 2, 0, 75)}),
               Cue(0, 0, 0, 5, "start")};
    Item second{ItemRecord(196, 2, 4), Record(256).Text(0, "a note"), {}, {}};
    return {Header(version), Info(std::string("subject"), std::string("comment")),
            List("veds", {Chunk("pref", Record(544).U32(0, 0x11)),
                          Chunk("proj", ProjectRecord(40, {{0, 2}}, 30).U32(3556, 99).U32(268 + 12, 0xDEAD)),
                          Chunk("wpos", Repeat(Le32(7), 12))}),
            Tracks({{first, second}})};
}

Node Project40(std::vector<Node> more, uint32_t version) {
    std::vector<Node> lists = Basic40(version);
    lists.insert(lists.end(), more.begin(), more.end());
    return Form(lists);
}

std::vector<Node> Basic35() {
    Item first{ItemRecord(172, 1, 3).U32(116, 2).U32(128, 1),
               {},
               Cat({LevelPoint(0, 0, 1, 0, 50), LevelPoint(0, 0, 2, 0, 75)}),
               Cue(0, 0, 0, 5, "start")};
    Item second{ItemRecord(172, 2, 4), Record(256).Text(0, "a note"), {}, {}};
    return {Header(0x30005), Info(std::string("subject"), std::string("comment")),
            List("veds", {Chunk("proj", ProjectRecord(35, {{0, 2}}, 30).Text(0, "old project")),
                          Chunk("wpos", Repeat(Le32(7), 12))}),
            Tracks({{first, second}})};
}

Node Project35(std::vector<Node> more) {
    std::vector<Node> lists = Basic35();
    lists.insert(lists.end(), more.begin(), more.end());
    return Form(lists);
}

} // namespace dvptest
