/*
 * Checks how paths are split and joined and how stored Windows paths are turned into native ones
 * and back. Splitting, joining and changing extensions are tested on strings alone, while the
 * mapping tests first create files, because letter case is settled by the names found on disk. A
 * drive letter stands for a folder below the root folder's "drives" unless an environment variable
 * names another. That variable and the current folder belong to the whole process, so the test
 * that changes them also puts them back.
 */
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

#include <gtest/gtest.h>

#include "platform/kernel/Paths.h"
#include "platform/kernel/Root.h"
#include "tests/TestSupport.h"

namespace {

namespace fs = std::filesystem;

// Creates the parent folders first, since a stream does not make them. An existing file is
// emptied.
void Touch(const std::string& path) {
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream out(path);
}

TEST(Paths, JoinAndSplit) {
    // Stem and extension put together give the file name again, in all rows. The split is at the
    // last dot, and a dot that begins the name starts no extension. The folder loses its final
    // separator except for the root itself: "/clip" gives "/".
    const struct {
        const char* path;
        const char* folder;
        const char* name;
        const char* stem;
        const char* extension;
    } cases[] = {
        {"/video/clip.avi", "/video", "clip.avi", "clip", ".avi"},
        {"clip.avi", "", "clip.avi", "clip", ".avi"},
        {"/clip", "/", "clip", "clip", ""},
        {"a/archive.tar.gz", "a", "archive.tar.gz", "archive.tar", ".gz"},
        {"/home/.profile", "/home", ".profile", ".profile", ""},
        {"/my.folder/name with blanks", "/my.folder", "name with blanks", "name with blanks", ""},
        {"/video/", "/video", "", "", ""},
        {"name.", "", "name.", "name", "."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(kn::PathFolder(c.path), c.folder);
        EXPECT_EQ(kn::PathFileName(c.path), c.name);
        EXPECT_EQ(kn::PathStem(c.path), c.stem);
        EXPECT_EQ(kn::PathExtension(c.path), c.extension);
    }
    // Exactly one separator joins the parts, whether or not the folder brings its own. An absolute
    // second part replaces the first, and an empty part adds no separator.
    EXPECT_EQ(kn::JoinPath("/video", "clip.avi"), "/video/clip.avi");
    EXPECT_EQ(kn::JoinPath("/video/", "clip.avi"), "/video/clip.avi");
    EXPECT_EQ(kn::JoinPath("/video", "/abs/clip.avi"), "/abs/clip.avi");
    EXPECT_EQ(kn::JoinPath("", "clip.avi"), "clip.avi");
    EXPECT_EQ(kn::JoinPath("/video", ""), "/video");
}

TEST(Paths, ChangeExtension) {
    // The new extension may come with or without its dot, and an empty one removes the old. Only
    // the last extension is exchanged, so a.tar.gz becomes a.tar.bz2.
    const struct {
        const char* path;
        const char* extension;
        const char* expected;
    } cases[] = {
        {"/v/clip.avi", ".hav", "/v/clip.hav"}, {"/v/clip.avi", "hav", "/v/clip.hav"},
        {"/v/clip", ".hav", "/v/clip.hav"},     {"/v/clip.avi", "", "/v/clip"},
        {"/v.d/clip", ".x", "/v.d/clip.x"}, // a dot in a folder is no extension
        {"/v/.hidden", ".x", "/v/.hidden.x"},   {"/v/a.tar.gz", ".bz2", "/v/a.tar.bz2"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(kn::ChangeExtension(c.path, c.extension), c.expected) << c.path << " " << c.extension;
}

TEST(Paths, StoredWindowsPathsFindFilesWithoutRegardToCase) {
    // The names on disk mix upper and lower case, and the stored paths below spell them
    // differently. A match must return the spelling on disk, not the one asked for.
    std::string c = kn::RootFolder() + "/drives/c";
    Touch(c + "/video/a.avi");
    Touch(c + "/My Clips/Take 1.avi");
    fs::create_directories(c + "/Out");
    const struct {
        const char* stored;
        std::string native;
    } cases[] = {
        {"C:\\Video\\A.AVI", c + "/video/a.avi"},
        {"c:/VIDEO/a.avi", c + "/video/a.avi"},
        {"C:\\Video\\", c + "/video/"},                           // a trailing separator stays
        {"C:\\my clips\\take 1.AVI", c + "/My Clips/Take 1.avi"}, // names with blanks
        {"C:\\Out\\New File.avi", c + "/Out/New File.avi"},       // a new file in a known folder
        {"C:\\Missing\\Sub\\x.avi", c + "/Missing/Sub/x.avi"},    // kept as written from the first miss
        {"C:\\..\\..\\Video\\.\\a.avi", c + "/video/a.avi"},      // never above the drive root
        {"C:\\", c + "/"},
        {"\\Video\\a.avi", c + "/video/a.avi"}, // no drive: drive C
        {"D:\\x.avi", kn::RootFolder() + "/drives/d/x.avi"},
        {"/native/path.avi", "/native/path.avi"}, // native paths pass unchanged
        {"relative.avi", "relative.avi"},
        {"", ""},
    };
    for (const auto& k : cases)
        EXPECT_EQ(kn::MapStoredPath(k.stored), k.native) << k.stored;
}

TEST(Paths, ConfiguredDriveRootsAndNamesThatExistAsWritten) {
    std::string d = kntest::ScratchFolder("elsewhere");
    Touch(d + "/Sub/Z.txt");
    // Set with a trailing slash, which DriveRoot is expected to drop; otherwise the joined paths
    // below would hold two. The value must be picked up while the program runs.
    setenv("KINOVIA_DRIVE_D", (d + "/").c_str(), 1);
    EXPECT_EQ(kn::DriveRoot('d'), d);
    EXPECT_EQ(kn::MapStoredPath("d:\\sub\\z.TXT"), d + "/Sub/Z.txt");
    EXPECT_EQ(kn::ToStoredPath(d + "/Sub/Z.txt"), "D:\\Sub\\Z.txt");
    // Other expectations for drive D rely on the default folder, so the setting must not outlast
    // this test.
    unsetenv("KINOVIA_DRIVE_D");

    // A native name holding a backslash is used as it is.
    std::string odd = kntest::ScratchFolder() + "/odd\\name.txt";
    // The file has to exist: it is the match as written that keeps the backslash from being read
    // as a separator.
    Touch(odd);
    EXPECT_EQ(kn::MapStoredPath(odd), odd);

    // Relative Windows paths are looked up from the current folder.
    std::string here = kntest::ScratchFolder("here");
    Touch(here + "/Clips/A.avi");
    std::string saved = fs::current_path();
    fs::current_path(here);
    // The result stays relative: the current folder is searched but not put in front.
    EXPECT_EQ(kn::MapStoredPath("clips\\a.AVI"), "Clips/A.avi");
    // Without a drive there is no root to stop at, so the ".." is kept, unlike in "C:\..".
    EXPECT_EQ(kn::MapStoredPath("..\\x"), "../x");
    fs::current_path(saved);
}

TEST(Paths, StoredFormBackAndForth) {
    std::string c = kn::RootFolder() + "/drives/c";
    Touch(c + "/video/a b.avi");
    EXPECT_EQ(kn::ToStoredPath(c + "/video/a b.avi"), "C:\\video\\a b.avi");
    EXPECT_EQ(kn::ToStoredPath(c), "C:\\");
    // The path is ".../drives/cx/y". A drive root counts as a prefix only when a separator or the
    // end follows it.
    EXPECT_EQ(kn::ToStoredPath(c + "x/y"), c + "x/y") << "a folder that only starts like a drive root";
    EXPECT_EQ(kn::ToStoredPath("/elsewhere/x.avi"), "/elsewhere/x.avi");
    // A path outside the drive roots passes both conversions unchanged, so it survives the round
    // trip as well.
    for (const std::string& native : {c + "/video/a b.avi", std::string("/elsewhere/x.avi")})
        EXPECT_EQ(kn::MapStoredPath(kn::ToStoredPath(native)), native);
}

} // namespace
