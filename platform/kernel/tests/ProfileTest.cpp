/*
 * Checks the profile calls that read and write ini files, by the buffers and lengths they return
 * and by the exact text left in the file. Before each test the fixture writes the same sample file
 * to a scratch folder, and its Get wraps the string call with a marked default. Tests on line
 * endings, whole sections and a final carriage return replace the sample with their own text.
 * Others use the Windows folder, fork a second writer or switch to a locale with a decimal comma,
 * which a guard object undoes.
 */
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "platform/kernel/Errors.h"
#include "platform/kernel/Profile.h"
#include "platform/kernel/Root.h"
#include "tests/TestSupport.h"

namespace {

namespace fs = std::filesystem;

// Replaces what the file held. The stream closes on return, so the profile calls that follow see
// the whole text.
void WriteText(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
}

// The bytes of a literal, inner nulls included (not the literal's own last one).
template <size_t N> std::string Bytes(const char (&text)[N]) {
    // N counts the final null as well: for "K\0\0#" it is 5, and 4 bytes are kept. Without a
    // length the string would stop at the first null.
    return std::string(text, N - 1);
}

// Keeps carriage returns and line ends as they are. A file that cannot be opened gives an empty
// string.
std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A line here usually stands for one parsing rule. Tests also compare the whole text after a
// write, search for some lines with fixed lengths and list the keys in order, so a change here has
// to be carried into those expectations.
const char* const kFixture = "; settings of the test\n"
                             "top=before any section\n"
                             "[General]\n"
                             "Name = Movie Maker  \n"
                             "Quoted = \"  spaced  \"\n"
                             "Single='x'\n"
                             "Half=\"open\n"
                             "Empty=\n"
                             "Number=\t-42xyz\n"
                             "Plus=+17\n"
                             "Big=4294967295\n"
                             "NotNumber=abc\n"
                             "Dup=first\n"
                             "dup=second\n"
                             "  Indented=yes\n"
                             "no equals sign here\n"
                             ";Commented=out\n"
                             "\n"
                             "[ Spaced Section ]\n"
                             "Key=v\n"
                             "[general]\n"
                             "Extra=in the second copy\n";

class Profile : public ::testing::Test {
protected:
    // Runs before each test, so what one test writes does not reach the next.
    void SetUp() override {
        path = kntest::ScratchFolder() + "/test.ini";
        WriteText(path, kFixture);
    }
    // The default text marks a missing key, which an empty result would not tell from an empty
    // value. The size may be at most 256, the length of the local buffer.
    std::string Get(const char* section, const char* key, const char* def = "<default>", DWORD size = 256,
                    DWORD* length = nullptr) {
        char buffer[256];
        // Filled with a visible character, so that a returned length greater than the text written
        // shows up as # in the result.
        std::memset(buffer, '#', sizeof buffer);
        DWORD n = GetPrivateProfileString(section, key, def, buffer, size, path.c_str());
        if (length)
            *length = n;
        return std::string(buffer, n);
    }
    std::string path;
};

TEST_F(Profile, ReadingStrings) {
    const struct {
        const char* section;
        const char* key;
        const char* def;
        const char* expected;
    } cases[] = {
        {"General", "Name", "d", "Movie Maker"},          // blanks around name and value go
        {"GENERAL", "name", "d", "Movie Maker"},          // names without regard to case
        {" General ", " Name ", "d", "Movie Maker"},      // asked with blanks
        {"General", "Quoted", "d", "  spaced  "},         // one pair of quotes goes, blanks inside stay
        {"General", "Single", "d", "x"},                  // single quotes too
        {"General", "Half", "d", "\"open"},               // an unmatched quote stays
        {"General", "Empty", "d", ""},                    // an empty value is a value
        {"General", "Missing", "fallback  ", "fallback"}, // the default loses trailing blanks
        {"General", "Missing", nullptr, ""},
        {"Nowhere", "Name", "d", "d"},
        {"General", "Dup", "d", "first"}, // the first of two keys counts
        {"General", "Indented", "d", "yes"},
        {"General", "no equals sign here", "d", "d"}, // not a key
        {"General", "Commented", "d", "d"},           // a comment
        {"General", "Extra", "d", "d"},               // only the first [General] counts
        {"General", "top", "d", "d"},                 // lines before any section belong to none
        {"Spaced Section", "KEY", "d", "v"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.section << "/" << c.key);
        DWORD length = 0;
        EXPECT_EQ(Get(c.section, c.key, c.def, 256, &length), c.expected);
        // The length returned leaves out the terminating null.
        EXPECT_EQ(length, std::strlen(c.expected));
    }
    // Filled beforehand, to show that the default is really copied in when the file is missing.
    char buffer[16] = "unchanged";
    EXPECT_EQ(GetPrivateProfileString("General", "Name", "d", buffer, sizeof buffer,
                                      (kntest::RootFolder() + "/none.ini").c_str()),
              1u)
        << "a missing file gives the default";
    EXPECT_STREQ(buffer, "d");
}

TEST_F(Profile, ReadingNumbers) {
    // The result is unsigned, so -42 comes back as 4294967254, and 4294967295 must not be cut to
    // the signed maximum. An empty value counts as no number and gives the default 7, though the
    // string call treats it as a value. A leading quote or letter gives the default too.
    const struct {
        const char* key;
        UINT expected;
    } cases[] = {
        {"Number", static_cast<UINT>(-42)}, // the number at the start, with its sign
        {"Plus", 17},
        {"Big", 4294967295u},
        {"NotNumber", 7},
        {"Empty", 7},
        {"Missing", 7},
        {"Name", 7},
        {"Quoted", 7},
    };
    for (const auto& c : cases)
        EXPECT_EQ(GetPrivateProfileInt("general", c.key, 7, path.c_str()), c.expected) << c.key;
    EXPECT_EQ(GetPrivateProfileInt("General", "Number", 7, (kntest::RootFolder() + "/none.ini").c_str()), 7u);
}

TEST_F(Profile, Truncation) {
    // At most size - 1 characters are copied, then a null. "Movie Maker" has 11, so 12 bytes hold
    // it all and 11 bytes give "Movie Make". The length returned is that of the cut text, not of
    // the full value.
    const struct {
        DWORD size;
        const char* copied;
    } cases[] = {
        {12, "Movie Maker"}, {11, "Movie Make"}, {5, "Movi"}, {2, "M"}, {1, ""},
    };
    for (const auto& c : cases) {
        DWORD length = 99;
        char buffer[32];
        std::memset(buffer, '#', sizeof buffer);
        length = GetPrivateProfileString("General", "Name", "", buffer, c.size, path.c_str());
        EXPECT_EQ(length, std::strlen(c.copied)) << c.size;
        EXPECT_STREQ(buffer, c.copied);
        // The first byte after the stated size, still holding the filler.
        EXPECT_EQ(buffer[c.size], '#') << "nothing written past the buffer";
    }
    // A list that does not fit is cut and ends with two nulls; size-2 comes back.
    char buffer[32];
    std::memset(buffer, '#', sizeof buffer);
    // With 12 bytes, 10 remain beside the two final nulls: "General" and its null take 8, and "Sp"
    // fills the other 2. The thirteenth byte keeps its filler.
    EXPECT_EQ(GetPrivateProfileSectionNames(buffer, 12, path.c_str()), 10u);
    EXPECT_EQ(std::string(buffer, 13), Bytes("General\0Sp\0\0#"));
    std::memset(buffer, '#', sizeof buffer);
    // A null key asks for the key names, which follow the same rule: 3 bytes leave room for just
    // the K of "Key".
    EXPECT_EQ(GetPrivateProfileString("Spaced Section", nullptr, "", buffer, 3, path.c_str()), 1u);
    EXPECT_EQ(std::string(buffer, 4), Bytes("K\0\0#"));
}

TEST_F(Profile, KeyAndSectionLists) {
    char buffer[512];
    // A null section asks for the section names. The count includes the null after each name but
    // not the extra one at the end, hence n + 1 in the comparisons. [General] is listed once
    // although the file has it twice.
    DWORD n = GetPrivateProfileString(nullptr, nullptr, "ignored", buffer, sizeof buffer, path.c_str());
    EXPECT_EQ(std::string(buffer, n + 1), Bytes("General\0Spaced Section\0\0"));
    n = GetPrivateProfileSectionNames(buffer, sizeof buffer, path.c_str());
    EXPECT_EQ(std::string(buffer, n + 1), Bytes("General\0Spaced Section\0\0"));

    // Keys come from the first [General] only, so "Extra" is absent. A repeated key is named once,
    // and comments and lines without an equals sign are left out.
    n = GetPrivateProfileString("general", nullptr, "ignored", buffer, sizeof buffer, path.c_str());
    EXPECT_EQ(std::string(buffer, n + 1),
              Bytes("Name\0Quoted\0Single\0Half\0Empty\0Number\0Plus\0Big\0NotNumber\0Dup\0Indented\0\0"));
    // A list that is empty still ends in two nulls, and the default text is not used for lists.
    n = GetPrivateProfileString("Nowhere", nullptr, "ignored", buffer, sizeof buffer, path.c_str());
    EXPECT_EQ(n, 0u);
    EXPECT_EQ(std::string(buffer, 2), Bytes("\0\0"));

    n = GetPrivateProfileSection("Spaced Section", buffer, sizeof buffer, path.c_str());
    EXPECT_EQ(std::string(buffer, n + 1), Bytes("Key=v\0\0"));
    // Blanks around names and values go, but the quotes stay, unlike when a single value is read.
    // With 40 bytes, 38 remain for text: 17 for the first entry, 20 for the second and 1 for the S
    // of "Single".
    n = GetPrivateProfileSection("General", buffer, 40, path.c_str());
    EXPECT_EQ(n, 38u);
    EXPECT_EQ(std::string(buffer, 40), Bytes("Name=Movie Maker\0Quoted=\"  spaced  \"\0S\0\0"));
}

TEST_F(Profile, WritingKeepsCommentsUnknownLinesAndOrder) {
    // The key is found without regard to case and keeps the spelling it has in the file, so no
    // line "NAME" appears.
    ASSERT_TRUE(WritePrivateProfileString("general", "NAME", "New Name", path.c_str()));
    ASSERT_TRUE(WritePrivateProfileString("Spaced Section", "Added", "1", path.c_str()));
    ASSERT_TRUE(WritePrivateProfileString("General", "Fresh", "2", path.c_str()));
    ASSERT_TRUE(WritePrivateProfileString("Brand New", "k", "3", path.c_str()));
    std::string expected = kFixture;
    // The 20 characters are the old line with its two trailing blanks. The text up to the equals
    // sign is kept, and the new value follows it directly.
    expected.replace(expected.find("Name = Movie Maker  "), 20, "Name =New Name");
    // A new key goes after the last key line of the first [General], ahead of the line without an
    // equals sign and the comment that follow.
    expected.replace(expected.find("  Indented=yes\n"), 15, "  Indented=yes\nFresh=2\n");
    expected.replace(expected.find("Key=v\n"), 6, "Key=v\nAdded=1\n");
    // A new section goes to the end of the file, with a blank line before it.
    expected += "\n[Brand New]\nk=3\n";
    EXPECT_EQ(ReadText(path), expected);
    EXPECT_EQ(Get("General", "Name"), "New Name");

    // No temporary file is left behind.
    int files = 0;
    // Any other file left next to the ini file, a lock file included, would make this fail.
    for (const auto& entry : fs::directory_iterator(fs::path(path).parent_path())) {
        EXPECT_EQ(entry.path().filename(), "test.ini");
        ++files;
    }
    EXPECT_EQ(files, 1);
}

TEST_F(Profile, DeletingKeysAndSections) {
    // A null value deletes the key. The sample has it twice, and if only the first copy went, the
    // second would come into view.
    ASSERT_TRUE(WritePrivateProfileString("General", "dup", nullptr, path.c_str()));
    EXPECT_EQ(Get("General", "Dup"), "<default>") << "both copies of the key are gone";
    // A null key deletes the section, and both parts named General have to go. The comment and the
    // blank line inside go with it, while the lines before the first section stay.
    ASSERT_TRUE(WritePrivateProfileString("General", nullptr, nullptr, path.c_str()));
    EXPECT_EQ(Get("General", "Name"), "<default>");
    EXPECT_EQ(Get("General", "Extra"), "<default>") << "no second [General] shows through";
    EXPECT_EQ(ReadText(path), "; settings of the test\n"
                              "top=before any section\n"
                              "[ Spaced Section ]\n"
                              "Key=v\n");
    // Deleting what is not there counts as success.
    ASSERT_TRUE(WritePrivateProfileString("Nowhere", nullptr, nullptr, path.c_str())) << "nothing to delete";
    std::string missing = kntest::RootFolder() + "/never.ini";
    ASSERT_TRUE(WritePrivateProfileString("A", "b", nullptr, missing.c_str()));
    EXPECT_FALSE(fs::exists(missing)) << "deleting from a missing file creates none";
}

TEST_F(Profile, CreatesFileAndSectionInTheWindowsFolder) {
    // A file name without a folder is placed in the Windows folder, and the missing file is
    // created.
    ASSERT_TRUE(WritePrivateProfileString("Local", "Width", "640", "Movimill.ini"));
    std::string created = kn::WindowsFolder() + "/Movimill.ini";
    EXPECT_EQ(ReadText(created), "[Local]\nWidth=640\n");
    // The name is found without regard to case, as on the platform.
    ASSERT_TRUE(WritePrivateProfileString("Local", "Height", "480", "MOVIMILL.INI"));
    EXPECT_EQ(ReadText(created), "[Local]\nWidth=640\nHeight=480\n");
    EXPECT_EQ(GetPrivateProfileInt("local", "height", 0, "movimill.ini"), 480u);
    EXPECT_EQ(kn::ProfilePath("MoviMill.Ini"), created);
    EXPECT_EQ(kn::ProfilePath(nullptr), kn::WindowsFolder() + "/win.ini");

    // The calls that take no file name work on win.ini.
    ASSERT_TRUE(WriteProfileString("intl", "sDecimal", "."));
    EXPECT_EQ(ReadText(kn::WindowsFolder() + "/win.ini"), "[intl]\nsDecimal=.\n");
    char buffer[8];
    EXPECT_EQ(GetProfileString("INTL", "sdecimal", ",", buffer, sizeof buffer), 1u);
    EXPECT_STREQ(buffer, ".");
    EXPECT_EQ(GetProfileInt("intl", "iDigits", 2), 2u);
    EXPECT_FALSE(WritePrivateProfileString(nullptr, nullptr, nullptr, "win.ini")) << "the flush call";
}

TEST_F(Profile, LineEndingsAndLastLineWithoutEnding) {
    // The last line has no ending. It must get one before the new key is added, or the two would
    // run together as "y=2z=3". Lines that are written take over the file's \r\n.
    WriteText(path, "[A]\r\nx=1\r\n[B]\r\ny=2");
    ASSERT_TRUE(WritePrivateProfileString("B", "z", "3", path.c_str()));
    ASSERT_TRUE(WritePrivateProfileString("A", "x", "one", path.c_str()));
    EXPECT_EQ(ReadText(path), "[A]\r\nx=one\r\n[B]\r\ny=2\r\nz=3\r\n");
    EXPECT_EQ(Get("B", "y"), "2");
}

TEST_F(Profile, LastLineEndingInACarriageReturnReadsTheSameBeforeAndAfterAWrite) {
    // The carriage return is the very last byte, with no line feed after it. Writing another
    // section puts text behind it, so reading has to drop it both at the end of the file and in
    // front of a line feed.
    WriteText(path, "[U]\nk=v\r");
    EXPECT_EQ(Get("U", "k"), "v");
    ASSERT_TRUE(WritePrivateProfileString("Other", "a", "1", path.c_str()));
    EXPECT_EQ(Get("U", "k"), "v") << "writing another section must not change this value";
    EXPECT_EQ(Get("Other", "a"), "1");
}

TEST_F(Profile, WritingWholeSections) {
    WriteText(path, "[S]\n; keep me\nold=1\nolder=2\n[T]\nt=1\n");
    // Two entries, one null after each; the compiler's own null adds the second one that ends the
    // list. The old keys are replaced, the comment stays, and the new lines are stored as given,
    // so "b = two" keeps its blanks.
    ASSERT_TRUE(WritePrivateProfileSection("s", "a=1\0b = two\0", path.c_str()));
    EXPECT_EQ(ReadText(path), "[S]\n; keep me\na=1\nb = two\n[T]\nt=1\n");
    EXPECT_EQ(Get("S", "b"), "two");
    ASSERT_TRUE(WritePrivateProfileSection("New", "k=v\0", path.c_str()));
    EXPECT_EQ(Get("New", "k"), "v");
}

TEST_F(Profile, RefusesWhatCannotBeStored) {
    // What these rows would store could not be read back as it was given: "a=b" would come back as
    // key "a", ";x" as a comment, and a "]" would end the section name early.
    const struct {
        const char* section;
        const char* key;
        const char* value;
    } cases[] = {
        {"General", "Name", "x\n[Evil]\nkey=1"}, // would smuggle in a section
        {"General", "Name", "x\r"},
        {"General", "a=b", "x"},
        {"General", ";x", "x"},
        {"General", "", "x"},
        {"Gen]eral", "k", "x"},
        {"", "k", "x"},
        {nullptr, "k", "x"},
    };
    // The last error is cleared for each row, as the same code is expected throughout.
    for (const auto& c : cases) {
        SetLastError(0);
        EXPECT_FALSE(WritePrivateProfileString(c.section, c.key, c.value, path.c_str()))
            << c.key << "=" << c.value;
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    }
    // A line beginning with a bracket would open a section of its own. The comparison that follows
    // shows that no refused call changed the file.
    EXPECT_FALSE(WritePrivateProfileSection("General", "[Evil]\0", path.c_str()));
    EXPECT_EQ(ReadText(path), kFixture);

    // A read-only file stays as it is.
    fs::permissions(path, fs::perms::owner_read);
    EXPECT_FALSE(WritePrivateProfileString("General", "Name", "x", path.c_str()));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    EXPECT_EQ(ReadText(path), kFixture);
    // A missing folder is not created and has its own error.
    EXPECT_FALSE(WritePrivateProfileString("A", "b", "c", (kntest::RootFolder() + "/no/such.ini").c_str()));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
}

TEST_F(Profile, WritersInTwoProcessesLoseNothing) {
    std::string shared = kntest::ScratchFolder("shared") + "/both.ini";
    const int kKeys = 15;
    // Both processes now write to one file, each to its own section. As a write keeps the rest of
    // the text, two that overlap without taking turns would lose one of the keys.
    pid_t child = fork();
    if (child == 0) {
        // A failed expectation in the child would not reach the parent's test result, so the
        // outcome travels in the exit code. The write stands before "&& ok" so that later keys are
        // still written after a failure.
        bool ok = true;
        for (int i = 0; i < kKeys; ++i)
            ok = WritePrivateProfileString("Child", ("k" + std::to_string(i)).c_str(), "c", shared.c_str()) &&
                 ok;
        // Leaves without the cleanup of the test program, which would flush output buffers copied
        // from the parent a second time.
        _exit(ok ? 0 : 1);
    }
    for (int i = 0; i < kKeys; ++i)
        EXPECT_TRUE(
            WritePrivateProfileString("Parent", ("k" + std::to_string(i)).c_str(), "p", shared.c_str()));
    int status = 0;
    // The child must have finished before its keys are read.
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    for (int i = 0; i < kKeys; ++i) {
        std::string key = "k" + std::to_string(i);
        char buffer[4];
        GetPrivateProfileString("Parent", key.c_str(), "", buffer, sizeof buffer, shared.c_str());
        EXPECT_STREQ(buffer, "p") << key;
        GetPrivateProfileString("Child", key.c_str(), "", buffer, sizeof buffer, shared.c_str());
        EXPECT_STREQ(buffer, "c") << key;
    }
}

// A locale whose decimal separator is a comma: an installed German one, or
// a small one made for the test.
bool UseCommaLocale(const std::string& folder) {
    // A name that is not installed gives null and leaves the locale as it was.
    for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "de_DE", "fr_FR.UTF-8"})
        if (std::setlocale(LC_ALL, name))
            return true;
    // Defines only the numeric category, so that is the only one switched on at the end.
    std::string source = folder + "/comma.def";
    WriteText(source, "LC_NUMERIC\ndecimal_point \",\"\nthousands_sep \".\"\ngrouping 3;3\nEND LC_NUMERIC\n");
    std::string command =
        "localedef -c -i '" + source + "' -f ANSI_X3.4-1968 '" + folder + "/xx_COMMA' >/dev/null 2>&1";
    // -1 means that the command could not be launched. If localedef itself fails, setlocale finds
    // no such locale and this function returns false.
    if (std::system(command.c_str()) == -1)
        return false;
    // Tells the C library to look for locales in this folder, and must be set before setlocale
    // asks for the new one.
    setenv("LOCPATH", folder.c_str(), 1);
    return std::setlocale(LC_NUMERIC, "xx_COMMA") != nullptr;
}

// Puts the C locale back whatever the test's outcome.
struct RestoreLocale {
    ~RestoreLocale() {
        std::setlocale(LC_ALL, "C");
        unsetenv("LOCPATH");
    }
};

TEST_F(Profile, CommaDecimalLocaleChangesNoNumbers) {
    std::string folder = kntest::ScratchFolder("locale");
    // Must exist before the attempt below, which can leave LOCPATH set even when it reports
    // failure.
    RestoreLocale restore;
    if (!UseCommaLocale(folder))
        GTEST_SKIP() << "no comma-decimal locale can be had here";
    char probe[16];
    // printf follows the numeric locale, so "1,5" proves the switch. Without this check the rest
    // could pass under the C locale and show nothing.
    std::snprintf(probe, sizeof probe, "%.1f", 1.5);
    ASSERT_STREQ(probe, "1,5") << "the locale is in force";

    ASSERT_TRUE(WritePrivateProfileString("Local", "Rate", "1.5000000000", path.c_str()));
    ASSERT_TRUE(WritePrivateProfileString("Local", "Count", "-1234", path.c_str()));
    // In a German locale the point separates thousands. A reader that followed the locale could
    // make 1234 of this; the expected number is 1, as reading stops at the point.
    ASSERT_TRUE(WritePrivateProfileString("Local", "Grouped", "1.234", path.c_str()));
    EXPECT_NE(ReadText(path).find("[Local]\nRate=1.5000000000\nCount=-1234\nGrouped=1.234\n"),
              std::string::npos);
    EXPECT_EQ(Get("Local", "Rate"), "1.5000000000");
    EXPECT_EQ(GetPrivateProfileInt("Local", "Count", 0, path.c_str()), static_cast<UINT>(-1234));
    EXPECT_EQ(GetPrivateProfileInt("Local", "Grouped", 0, path.c_str()), 1u) << "a point never groups digits";
    // Reading stops at the point here as well, so 1.5 gives 1 and not a rounded 2.
    EXPECT_EQ(GetPrivateProfileInt("Local", "Rate", 0, path.c_str()), 1u);
}

} // namespace
