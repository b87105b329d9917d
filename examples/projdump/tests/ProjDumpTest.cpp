// The dump of a sample project of each layout, against its golden text
// (tests/*.txt beside this file; KINOVIA_UPDATE_GOLDEN=1 rewrites them).

#include <cstdlib>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "media/projects/tests/DvpSamples.h"
#include "media/projects/tests/NkWriter.h"
#include "tests/TestSupport.h"

namespace {

// Each sample is written into the test's scratch root, dumped by running the real tool as a
// separate program, and judged by the text it printed. The form overload of CheckDump only
// serializes its sample to a file and hands over to the path overload, where the comparison is
// made. The last test bypasses both, since it expects a failing exit code and only part of a
// message.
std::string ReadText(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

void CheckDump(const std::string& path, const std::string& golden) {
    std::string output;
    // A failed run returns here, so a broken tool can never rewrite a golden text in update mode.
    ASSERT_EQ(kntest::RunTool({KN_PROJDUMP, path}, &output), 0);
    // The file's own path is not part of the golden text.
    const std::string goldenPath = std::string(KN_PROJDUMP_GOLDEN) + "/" + golden;
    if (std::getenv("KINOVIA_UPDATE_GOLDEN")) {
        std::ofstream(goldenPath) << output;
        // Update mode leaves before the comparison, so such a run proves nothing about the output.
        return;
    }
    EXPECT_EQ(output, ReadText(goldenPath));
}

void CheckDump(const dvptest::Node& form, const std::string& golden) {
    const std::string path = kntest::RootFolder() + "/sample.dvp";
    dvptest::WriteFile(path, dvptest::Serialize(form));
    CheckDump(path, golden);
}

TEST(ProjDump, CurrentProject) {
    CheckDump(dvptest::FullProject40(), "current.txt");
}

TEST(ProjDump, OlderProject) {
    CheckDump(dvptest::FullProject35(), "older.txt");
}

TEST(ProjDump, OtherEditorsProject) {
    const std::string path = kntest::RootFolder() + "/sample.nkp";
    ASSERT_TRUE(nktest::WriteCompound(path, nktest::Serialize(nktest::SampleProject())));
    CheckDump(path, "foreign.txt");
}

TEST(ProjDump, NoProject) {
    const std::string path = kntest::RootFolder() + "/junk.dvp";
    dvptest::WriteFile(path, {'J', 'U', 'N', 'K'});
    std::string output;
    EXPECT_EQ(kntest::RunTool({KN_PROJDUMP, path}, &output), 1);
    EXPECT_NE(output.find("not a project file"), std::string::npos);
}

} // namespace
