// The main of every test executable. Each test gets a fresh, empty
// KINOVIA_ROOT so that INI files, the registry hive and temporary files of
// one test never reach another, and never touch the user's own folder. The
// display is headless and the sound device silent unless a test says else.

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

#include <gtest/gtest.h>

namespace {

class FreshRoot : public ::testing::EmptyTestEventListener {
public:
    void OnTestStart(const ::testing::TestInfo&) override {
        std::string pattern = (std::filesystem::temp_directory_path() / "kinovia-test-XXXXXX").string();
        if (!mkdtemp(pattern.data())) {
            std::perror("mkdtemp");
            std::abort();
        }
        root_ = pattern;
        setenv("KINOVIA_ROOT", root_.c_str(), 1);
    }

    void OnTestEnd(const ::testing::TestInfo& info) override {
        const char* keep = std::getenv("KINOVIA_KEEP_TEST_ROOT");
        if (keep && *keep && info.result()->Failed()) {
            std::fprintf(stderr, "kept test root: %s\n", root_.c_str());
            return;
        }
        std::error_code ec;
        std::filesystem::remove_all(root_, ec);
    }

private:
    std::string root_;
};

} // namespace

// fontconfig keeps (and loses track of) a few hundred bytes while it reads
// its configuration files; that is no leak of ours, so the leak checker of
// sanitizer builds passes over it in every test program.
// The C library keeps the names of the locales it loads (newlocale of a
// compiled locale) for the life of the program, out of the checker's sight.
extern "C" __attribute__((visibility("default"))) const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\n"
           "leak:__argz_add_sep\n";
}

int main(int argc, char** argv) {
    setenv("KINOVIA_DISPLAY", "headless", 0);
    setenv("KINOVIA_AUDIO", "null", 0);
    setenv("KINOVIA_VIDEO_IN", "sim", 0); // no capture hardware of the machine
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::UnitTest::GetInstance()->listeners().Append(new FreshRoot);
    return RUN_ALL_TESTS();
}
