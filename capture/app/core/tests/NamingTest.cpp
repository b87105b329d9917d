// Numbered capture names over a folder the test fills, the capture
// extension and the file checks.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "capture/app/core/Naming.h"
#include "tests/TestSupport.h"

namespace fs = std::filesystem;
using namespace capdesk;

namespace {

// Checks the names given to capture files, against real files in scratch folders. A numbered name
// is built from the start of the given name and one more than the highest number found in the
// folder or held by a counter. The other tests cover the capture extension, the check of a name
// before capture and the filter strings for file dialogs. The counter outlives a single call, so
// the tests that depend on it set or reset it first.
void Touch(const std::string& path) { std::ofstream(path) << "x"; }

}  // namespace

TEST(CapNaming, NumberedNamesFollowTheFolder) {
    // The folder has upper-case letters: it must be kept as it is.
    std::string folder = kntest::ScratchFolder("Video") + "/Takes";
    fs::create_directories(folder);
    std::string program = kntest::ScratchFolder("Program");
    // Puts the counter back to 0, so that no number left by another test is in play.
    ResetNameCounter();
    struct Case {
        const char* name;
        // The name is cut to its first four letters. capt0012.mov has another extension, captXY12
        // is no number and capt012 has too few digits, so only capt0009 counts and 0010 follows.
        // Numbers are compared by value: 10000 is above 9999.
        std::vector<const char*> present;
        std::string expected;
    } cases[] = {
        {"Capture.avi", {}, folder + "/capt0001.avi"},
        {"Capture.avi", {"capt0007.avi"}, folder + "/capt0008.avi"},
        {"Capture.AVI", {"CAPT0007.avi", "capt0003.AVI"}, folder + "/capt0008.avi"},  // the scan ignores case
        {"Capture.avi", {"capt0009.avi", "capt0012.mov", "captXY12.avi", "capt012.avi"}, folder + "/capt0010.avi"},
        {"Capture.avi", {"capt9999.avi", "capt10000.avi"}, folder + "/capt10001.avi"},  // five digits count
        {"take12.avi", {"take0004.avi"}, folder + "/take0005.avi"},
        {"ab.avi", {"ab0002.avi", "abcd0009.avi"}, folder + "/ab0003.avi"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // All cases share one folder, and files left by the case before would raise the number.
        for (const auto& f : fs::directory_iterator(folder))
            fs::remove(f.path());
        for (const char* f : c.present)
            Touch(folder + "/" + f);
        std::string name = folder + "/" + c.name;
        MakeNumberedName(name, false, program, "avi");
        EXPECT_EQ(name, c.expected);
    }
    // No folder and no extension: the program folder and the driver's extension.
    std::string bare = "tape12";
    // The slash at the end of the program folder is not doubled, the digits of tape12 are dropped
    // and the extension is put in lower case.
    MakeNumberedName(bare, false, program + "/", "AVI");
    EXPECT_EQ(bare, program + "/tape0001.avi");
}

TEST(CapNaming, TheCounterKeepsRisingBeforeTheFilesExist) {
    std::string folder = kntest::ScratchFolder("counter");
    SetNameCounter(5);
    std::string a = folder + "/capture.avi", b = a;
    // No file is created between the two calls, so the step from 6 to 7 comes from the counter
    // alone. Captures queued in a row would otherwise get the same name.
    MakeNumberedName(a, true, "", "avi");
    MakeNumberedName(b, true, "", "avi");
    EXPECT_EQ(a, folder + "/capt0006.avi");
    EXPECT_EQ(b, folder + "/capt0007.avi");
    EXPECT_EQ(GetNameCounter(), 7);
    // Files above the counter win.
    Touch(folder + "/capt0020.avi");
    std::string c = folder + "/capture.avi";
    MakeNumberedName(c, true, "", "avi");
    EXPECT_EQ(c, folder + "/capt0021.avi");
    // Leaves the counter at 0 for tests that run later in the same process.
    ResetNameCounter();
    EXPECT_EQ(GetNameCounter(), 0);
}

TEST(CapNaming, TheCaptureExtensionReplacesAnotherOne) {
    const struct {
        const char* in;
        const char* out;
    } cases[] = {{"/a/b/take", "/a/b/take.avi"},
                 {"/a/b/take.mov", "/a/b/take.avi"},
                 {"/a/b/take.AVI", "/a/b/take.AVI"},
                 {"/a.dir/take", "/a.dir/take.avi"},
                 {"take.x.mov", "take.x.avi"}};
    // Only a dot after the last slash starts an extension, so /a.dir/take gets one added. An
    // extension that matches in another case is left as typed, and of several only the last is
    // replaced.
    for (const auto& c : cases) {
        std::string n = c.in;
        ApplyCaptureExtension(n, ".avi");
        EXPECT_EQ(n, c.out) << c.in;
    }
}

TEST(CapNaming, CaptureFileChecks) {
    std::string folder = kntest::ScratchFolder("Check");
    int message = 0;
    std::string name = "   ";
    // The result is 0 for a refused name, with a message number, 1 for a new file and 3 for one
    // that exists. Blanks alone, or a folder with no file name, are refused.
    EXPECT_EQ(CheckCaptureFileName(name, ".avi", false, &message), 0);
    EXPECT_EQ(message, 9699);
    name = folder + "/";
    EXPECT_EQ(CheckCaptureFileName(name, ".avi", false, &message), 0);
    EXPECT_EQ(message, 9699);

    // The name is trimmed and given its extension in place, so the caller must go on with the
    // changed string.
    name = "  " + folder + "/New  ";
    EXPECT_EQ(CheckCaptureFileName(name, ".avi", false, &message), 1);
    EXPECT_EQ(name, folder + "/New.avi");
    EXPECT_FALSE(fs::exists(name)) << "the trial file is removed again";

    Touch(folder + "/Old.avi");
    name = folder + "/Old.avi";
    EXPECT_EQ(CheckCaptureFileName(name, ".avi", false, &message), 3);
    EXPECT_TRUE(fs::exists(name));
    // With the flag set the existing file is deleted by the check itself; the result is still 3,
    // as it was there when the check began.
    EXPECT_EQ(CheckCaptureFileName(name, ".avi", true, &message), 3);
    EXPECT_FALSE(fs::exists(name));

    // Cleared so that the 9685 below must come from this call.
    message = 0;
    name = folder + "/no/such/folder/x.avi";
    EXPECT_EQ(CheckCaptureFileName(name, ".avi", false, &message), 0);
    EXPECT_EQ(message, 9685);
    // Root may write to a file despite mode 0444, so this part would fail for that user.
    if (geteuid() != 0) {
        Touch(folder + "/locked.avi");
        chmod((folder + "/locked.avi").c_str(), 0444);
        name = folder + "/locked.avi";
        message = 0;
        EXPECT_EQ(CheckCaptureFileName(name, ".avi", false, &message), 0);
        EXPECT_EQ(message, 9685);
    }
}

TEST(CapNaming, DialogFiltersSplitAtTheirLastCharacter) {
    using namespace std::string_literals;
    struct Case {
        std::string text;
        // 0 takes all pairs and 1 only the first; asking for 3 when there is one gives that one.
        size_t pairs;
        // The filters contain null characters, so they need the s suffix: a plain literal would
        // end at the first null. Empty text still gives the two closing nulls.
        std::string filter;
    } cases[] = {
        {"Movies|*.mov;*.qt|All|*.*|", 0, "Movies\0*.mov;*.qt\0All\0*.*\0\0"s},
        {"Batch#*.bcf#Project#*.dvp#", 1, "Batch\0*.bcf\0\0"s},
        {"One|*.a|", 3, "One\0*.a\0\0"s},
        {"", 0, "\0\0"s},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DialogFilter(c.text, c.pairs), c.filter) << c.text;
}
