/*
 * Checks the preference functions, which keep typed values as Key=value text in a section of an
 * ini file. The read and write calls take just a key; the file and section come from the last
 * PrefsPrepare, so the fixture points it at a scratch file before a test and at nothing
 * afterwards. Most tests write values, look at the raw text or read them back, and compare with
 * the default passed in. The last test repeats the real numbers under a comma locale, which is
 * process-wide and has to be put back.
 */
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include <gtest/gtest.h>

#include "converter/engine/base/iniwrap.h"
#include "converter/engine/base/tests/EngineTestSupport.h"
#include "platform/kernel/Root.h"
#include "tests/TestSupport.h"

using namespace framemill;
using enginetest::ReadFile;

namespace {

class Prefs : public enginetest::EngineBaseTest {
protected:
    void SetUp() override {
        EngineBaseTest::SetUp();
        file_ = kntest::ScratchFolder() + "/Movimill.ini";
        PrefsPrepare(file_, "Local");
    }
    void TearDown() override {
        // File and section outlive the test object; emptying them keeps later code from writing
        // into this test's file.
        PrefsPrepare("", "");
        EngineBaseTest::TearDown();
    }
    std::string file_;
};

TEST_F(Prefs, RoundTripOfEveryKind) {
    PrefsWriteStr("Name", "a text with = and blanks");
    PrefsWriteInt("Count", -42);
    PrefsWriteInt("Big", 2147483647);
    PrefsWriteFloat("Rate", 0.1);
    PrefsWriteFloat("Gamma", 1.5);
    PrefsWriteFloat("Negative", -2.25);
    PrefsWriteFloat("Large", 123456789.125);
    PrefsWriteBool("Yes", -1);
    PrefsWriteBool("No", 0);

    std::string text = ReadFile(file_);
    // Reals are stored with ten decimals and a point; true is stored as 1, although it is written
    // and read back as -1.
    EXPECT_NE(text.find("Rate=0.1000000000"), std::string::npos) << text;
    EXPECT_NE(text.find("Gamma=1.5000000000"), std::string::npos) << text;
    EXPECT_NE(text.find("Count=-42"), std::string::npos) << text;
    EXPECT_NE(text.find("Yes=1"), std::string::npos) << text;
    EXPECT_NE(text.find("No=0"), std::string::npos) << text;

    std::string s;
    PrefsReadStr("Name", s, "");
    EXPECT_EQ(s, "a text with = and blanks");
    LONG i = 0;
    PrefsReadInt("Count", i, 0);
    EXPECT_EQ(i, -42);
    PrefsReadInt("Big", i, 0);
    EXPECT_EQ(i, 2147483647);
    double d = 0;
    PrefsReadFloat("Rate", d, 0);
    // Exact comparison works because ten decimals are enough for the values chosen: 0.1000000000
    // parses to the same double as 0.1, and 123456789.125 needs three.
    EXPECT_EQ(d, 0.1);
    PrefsReadFloat("Gamma", d, 0);
    EXPECT_EQ(d, 1.5);
    PrefsReadFloat("Negative", d, 0);
    EXPECT_EQ(d, -2.25);
    PrefsReadFloat("Large", d, 0);
    EXPECT_EQ(d, 123456789.125);
    BOOL b = 0;
    PrefsReadBool("Yes", b, 0);
    EXPECT_EQ(b, -1);
    // The default is the opposite of the stored value, so a 0 here can come just from the file.
    PrefsReadBool("No", b, -1);
    EXPECT_EQ(b, 0);
}

TEST_F(Prefs, ValuesThatAreNotWhatIsAsked) {
    PrefsWriteStr("Digits", "12ab");
    PrefsWriteStr("Flag1", "yes");
    PrefsWriteStr("Flag2", "Y");
    PrefsWriteStr("Flag3", "false");
    PrefsWriteStr("Flag4", "2");
    PrefsWriteStr("Flag5", "");
    PrefsWriteStr("Comma", "1,5");
    LONG i = 0;
    // The leading 12 is not used: text that is not a number as a whole gives the default.
    PrefsReadInt("Digits", i, 7);
    EXPECT_EQ(i, 7);
    PrefsReadInt("Missing", i, 8);
    EXPECT_EQ(i, 8);
    BOOL b = 0;
    PrefsReadBool("Flag1", b, 0);
    EXPECT_EQ(b, -1);
    PrefsReadBool("Flag2", b, 0);
    EXPECT_EQ(b, -1);
    PrefsReadBool("Flag3", b, -1);
    EXPECT_EQ(b, 0);
    // Neither "2" nor an empty text is a known flag, so the default decides; it comes back
    // normalised, a default of 1 as -1.
    PrefsReadBool("Flag4", b, 0);
    EXPECT_EQ(b, 0);
    PrefsReadBool("Flag4", b, 1);
    EXPECT_EQ(b, -1);
    PrefsReadBool("Flag5", b, 1);
    EXPECT_EQ(b, -1);
    double d = 0;
    PrefsReadFloat("Comma", d, 9.5);
    EXPECT_EQ(d, 9.5);
    std::string s;
    PrefsReadStr("Missing", s, "fallback");
    EXPECT_EQ(s, "fallback");
}

TEST_F(Prefs, LongTextsAreCut) {
    PrefsWriteStr("Long", std::string(2000, 'x'));
    std::string s;
    // The return value is the length delivered: of the 2000 characters written, 1023 come back.
    EXPECT_EQ(_PrefsReadStr("Long", "", s), 1023u);
    EXPECT_EQ(s, std::string(1023, 'x'));
}

TEST_F(Prefs, NothingPrepared) {
    PrefsPrepare("", "");
    std::string s = "old";
    PrefsReadStr("Name", s, "a default");
    // Without a file a text read empties the variable and ignores its default, whereas the integer
    // read below does return its default.
    EXPECT_EQ(s, "");
    LONG i = 0;
    PrefsReadInt("Count", i, 5);
    EXPECT_EQ(i, 5);
    PrefsWriteStr("Name", "x");
    // A file without a section is not enough either: the write is dropped and no file appears.
    PrefsPrepare(file_, "");
    PrefsWriteStr("Name", "x");
    EXPECT_FALSE(enginetest::Exists(file_));
}

TEST_F(Prefs, BareNameLivesInTheWindowsFolder) {
    PrefsPrepare("win.ini", "pelinor");
    PrefsWriteStr("Path", "/opt/player");
    std::string text = ReadFile(kn::WindowsFolder() + "/win.ini");
    EXPECT_NE(text.find("[pelinor]"), std::string::npos) << text;
    EXPECT_NE(text.find("Path=/opt/player"), std::string::npos) << text;
    std::string s;
    PrefsReadStr("Path", s, "");
    EXPECT_EQ(s, "/opt/player");
}

// A C locale whose decimal separator is a comma: an installed one, else one
// made once in the test programs' folder.
bool UseCommaLocale() {
    const char* names[] = {"de_DE.UTF-8", "de_DE.utf8", "de_DE.ISO-8859-1", "fr_FR.UTF-8"};
    // A failed setlocale returns null and leaves the current locale as it was, so the names can be
    // tried in turn.
    for (const char* name : names)
        if (std::setlocale(LC_ALL, name))
            return true;
    std::string folder = kntest::TestBinFolder() + "/locales";
    std::string made = folder + "/de_DE.ISO-8859-1";
    if (!enginetest::Exists(made)) {
        std::filesystem::create_directories(folder);
        std::string command = "localedef -i de_DE -f ISO-8859-1 -c " + made + " >/dev/null 2>&1";
        // localedef can exit with a nonzero status for mere warnings and still write the locale,
        // so the folder's presence counts as well.
        if (std::system(command.c_str()) != 0 && !enginetest::Exists(made))
            return false;
    }
    // The C library looks for locales under LOCPATH, so it must be set before the setlocale call,
    // and the name passed there must match the folder made above.
    setenv("LOCPATH", folder.c_str(), 1);
    return std::setlocale(LC_ALL, "de_DE.ISO-8859-1") != nullptr;
}

// Undoing this in a destructor covers the early return of a skipped test too; a comma locale left
// behind would change number formatting in later tests.
struct ClassicLocaleAfterwards {
    ~ClassicLocaleAfterwards() {
        std::setlocale(LC_ALL, "C");
        unsetenv("LOCPATH");
    }
};

TEST_F(Prefs, RealsUnderACommaLocale) {
    ClassicLocaleAfterwards restore;
    if (!UseCommaLocale())
        GTEST_SKIP() << "no locale with a decimal comma can be made here";
    char probe[16];
    std::snprintf(probe, sizeof probe, "%.1f", 1.5);
    EXPECT_STREQ(probe, "1,5"); // the locale is in effect

    PrefsWriteFloat("Rate", 0.1);
    PrefsWriteFloat("Gamma", -1234.5);
    std::string text = ReadFile(file_);
    EXPECT_NE(text.find("Rate=0.1000000000"), std::string::npos) << text;
    EXPECT_NE(text.find("Gamma=-1234.5000000000"), std::string::npos) << text;
    double d = 0;
    PrefsReadFloat("Rate", d, 0);
    EXPECT_EQ(d, 0.1);
    PrefsReadFloat("Gamma", d, 0);
    EXPECT_EQ(d, -1234.5);
}

} // namespace
