// The file names of dropped text/uri-lists, hostile ones included.

#include <gtest/gtest.h>

#include "platform/display/UriList.h"

namespace {

using Files = std::vector<std::string>;

// Each list is parsed with "box" as this machine's own name, and the whole result is compared in
// order, so an extra, missing or moved name fails the case. A bad line costs only itself: the
// names after it are still expected.
TEST(UriList, GivesOnlyTheValidLocalNames) {
    struct Case {
        const char* name;
        std::string list;
        Files expected;
    };
    // 1 << 20 letters after the 12 of the prefix make a line of 1048588 bytes, which must be
    // dropped whole while the short line after it is kept.
    const std::string longLine = "file:///tmp/" + std::string(1 << 20, 'a');
    // An escape that is cut off or not hex drops the name instead of shortening it, while %41
    // decodes to A. The literals split before "e" because \x9f would otherwise take it as another
    // hex digit.
    const Case cases[] = {
        {"two files, escapes decoded",
         "file:///tmp/a%20b.txt\r\nfile:///tmp/gr%C3%BC%C3%9Fe\r\n",
         {"/tmp/a b.txt", "/tmp/gr\xc3\xbc\xc3\x9f"
                          "e"}},
        {"local host names",
         "file://localhost/x\r\nfile://LOCALHOST/y\r\nfile://box/z\r\nfile://other/w\r\n",
         {"/x", "/y", "/z"}},
        {"no CR LF at all", "file:///tmp/one", {"/tmp/one"}},
        {"bare LF", "file:///tmp/one\nfile:///tmp/two\n", {"/tmp/one", "/tmp/two"}},
        {"comments and other schemes",
         "# a comment\r\nhttp://example.com/x\r\nfile:///ok\r\nfile:relative\r\n",
         {"/ok"}},
        {"NUL and bad escapes",
         "file:///a%00b\r\nfile:///bad%zz\r\nfile:///cut%4\r\nfile:///end%\r\nfile:///fine%41\r\n",
         {"/fineA"}},
        {"a line of 1 MiB", longLine + "\r\nfile:///after\r\n", {"/after"}},
        {"raw control bytes", std::string("file:///a\tb\r\nfile:///c\x01\r\nfile:///d\r\n"), {"/d"}},
        {"an empty host name without a path", "file://\r\nfile:///\r\n", {"/"}},
        {"empty", "", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(kn::FilesOfUriList(c.list, "box"), c.expected);
    }
}

TEST(UriList, CountOfNamesIsBounded) {
    std::string list;
    for (int i = 0; i < 100; ++i)
        list += "file:///f" + std::to_string(i) + "\r\n";
    // All 100 names are valid, so only the last argument, 10, ends the list.
    EXPECT_EQ(kn::FilesOfUriList(list, "", 8192, 10).size(), 10u);
}

TEST(UriList, FileUrisReadBack) {
    const char* paths[] = {"/tmp/plain", "/tmp/with space",
                           "/tmp/gr\xc3\xbc\xc3\x9f"
                           "e",
                           "/tmp/100%#?"};
    for (const char* p : paths) {
        std::string uri = kn::FileUri(p);
        EXPECT_EQ(uri.find(' '), std::string::npos);
        // FileUri gives no line end, so CR LF is added here. The last path needs its % escaped, or
        // "%#?" would read back as a bad escape.
        EXPECT_EQ(kn::FilesOfUriList(uri + "\r\n", ""), Files{p});
    }
}

} // namespace
