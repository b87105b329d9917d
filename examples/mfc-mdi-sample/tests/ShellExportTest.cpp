// The export of the sample's registered file type to a desktop of the
// test's own: a MIME package and a desktop entry that a desktop accepts,
// and a registered type with a hostile id and name that stays inside the
// folder and inside its lines.

#include <filesystem>
#include <fstream>
#include <iterator>

#include "examples/mfc-mdi-sample/tests/MdiSampleFixture.h"
#include "tools/shell-export/ShellExport.h"

namespace {

std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void SetClassesValue(const std::string& key, const std::string& value) {
    HKEY h = nullptr;
    ASSERT_EQ(RegCreateKeyEx(HKEY_CLASSES_ROOT, key.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &h, nullptr),
              ERROR_SUCCESS);
    RegSetValueEx(h, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                  static_cast<DWORD>(value.size() + 1));
    RegCloseKey(h);
}

} // namespace

TEST_F(MdiSampleTest, TheRegisteredTypeIsExportedToADesktopOfItsOwn) {
    // A type someone else registered, with an id that names folders and a
    // name that breaks lines.
    SetClassesValue(".bad", "../../Evil");
    SetClassesValue("../../Evil", "Bad\nExec=rm -rf ~");
    SetClassesValue("../../Evil\\shell\\open\\command", "\"/opt/my tools/viewer\" \"%1\"");

    std::string home = kntest::ScratchFolder("xdg-data");
    std::vector<std::string> written;
    std::string error;
    ASSERT_TRUE(kn::shellexport::Export(home, &written, &error)) << error;
    for (const std::string& path : written)
        EXPECT_EQ(std::filesystem::path(path).parent_path().parent_path().string().find(home), 0u) << path;

    std::string desktop = Read(home + "/applications/kinovia-kinovia.sampletext.desktop");
    char program[MAX_PATH] = {0};
    ::GetModuleFileName(nullptr, program, sizeof program);
    EXPECT_NE(desktop.find("Name=Sample Text\n"), std::string::npos) << desktop;
    EXPECT_NE(desktop.find("Exec=" + std::string(program) + " %f\n"), std::string::npos) << desktop;
    EXPECT_NE(desktop.find("MimeType=application/x-kinovia-kinovia.sampletext;\n"), std::string::npos) << desktop;
    std::string mime = Read(home + "/mime/packages/kinovia-kinovia.sampletext.xml");
    EXPECT_NE(mime.find("<glob pattern=\"*.smp\"/>"), std::string::npos) << mime;

    // The hostile type: its files inside the folder, its name one line, its
    // program quoted.
    std::string bad = Read(home + "/applications/kinovia-..-..-evil.desktop");
    EXPECT_NE(bad.find("Name=Bad\\nExec=rm -rf ~\n"), std::string::npos) << bad;
    EXPECT_NE(bad.find("Exec=\"/opt/my tools/viewer\" %f\n"), std::string::npos) << bad;

    if (!kntest::HaveTool("desktop-file-validate"))
        GTEST_SKIP() << "desktop-file-validate is missing (package desktop-file-utils)";
    for (const std::string& path : written) {
        if (path.size() < 8 || path.substr(path.size() - 8) != ".desktop")
            continue;
        std::string output;
        EXPECT_EQ(kntest::RunTool({"desktop-file-validate", path}, &output), 0) << path << ": " << output;
    }
}
