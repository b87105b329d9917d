// The help pages installed beside the converter: every topic the program
// opens has a page of its own (a missing one would silently show the
// contents instead), the contents list each of them, and no page links to
// a page that is not there.

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;

std::string Read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

fs::path HelpFolder() {
    return fs::path(KN_FRAMEMILL).parent_path() / "help";
}

TEST(HelpPages, EveryTopicTheProgramOpensHasItsOwnListedPage) {
    // The main window's (FAQ 56, the MPEG rate question 95), File Settings
    // (12), the output pages (16-18), video size (19, 20), and the other
    // dialogs' topics.
    const int topics[] = {12, 16, 17, 18, 19, 20, 39, 56, 57, 71, 72, 77, 78, 80, 81, 82, 86, 94, 95};
    const std::string index = Read(HelpFolder() / "index.html");
    ASSERT_FALSE(index.empty()) << "no contents page in " << HelpFolder();
    for (int topic : topics) {
        const std::string name = std::to_string(topic) + ".html";
        const std::string page = Read(HelpFolder() / name);
        ASSERT_FALSE(page.empty()) << "no page for topic " << topic;
        std::smatch title;
        ASSERT_TRUE(std::regex_search(page, title, std::regex("<title>([^<]+)</title>"))) << name;
        EXPECT_NE(page.find("<h1>" + title[1].str() + "</h1>"), std::string::npos)
            << name << ": the heading says what the title says";
        EXPECT_NE(index.find("href=\"" + name + "\""), std::string::npos) << "the contents do not list " << name;
    }
}

TEST(HelpPages, NoLinkLeadsNowhere) {
    const std::regex link("href=\"([^\"#:]+)\"");
    for (const auto& entry : fs::directory_iterator(HelpFolder())) {
        const std::string page = Read(entry.path());
        for (auto it = std::sregex_iterator(page.begin(), page.end(), link); it != std::sregex_iterator(); ++it)
            EXPECT_TRUE(fs::is_regular_file(HelpFolder() / (*it)[1].str()))
                << entry.path().filename() << " links to " << (*it)[1].str();
    }
}

} // namespace
