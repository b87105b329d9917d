/*
 * Writes paths to a text file, reads them back and compares what the format carries, to six
 * decimals. Other tests feed the reader files composed by hand, both odd but readable and broken
 * ones. An array that was loaded belongs to the caller and goes back through the release function
 * with its count. A failed call leaves its error to be taken, and a failed load also leaves the
 * caller's count alone. The last two tests look at the surroundings: heap use after a failed load,
 * and a locale that writes decimals with a comma.
 */
#include "vector/paths/PathDump.h"

#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <malloc.h>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/TestSupport.h"
#include "vector/paths/tests/PathTestSupport.h"

namespace {

using pathtest::CurveNode;
using pathtest::Node;
using pathtest::TakeError;
using pathtest::TestPath;

// Reads in binary mode, so that line ends are compared as they are stored. A file that cannot be
// opened gives an empty string.
std::string ReadText(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void WriteText(const std::string& file, const std::string& text) {
    // The unnamed stream closes at the end of this statement, so the text is in the file before
    // the function returns. Old contents are dropped.
    std::ofstream(file, std::ios::binary) << text;
}

std::string Replace(std::string s, const std::string& from, const std::string& to) {
    // The search goes on behind the inserted text, so a replacement is not itself replaced again:
    // three line feeds in a row, with pairs turned into one, become two. An empty search string is
    // not allowed, as it would be found at any position.
    for (size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size()))
        s.replace(at, from.size(), to);
    return s;
}

// The paths of the round trip: an open curve with every field set, a closed
// circle and a closed path without nodes.
struct Sample {
    // The numbers test the rounding: 0.1234564 and a third of a million lose digits at six
    // decimals, and 0.0000004 becomes 0.
    TestPath open{{CurveNode(1.25, -3.5, {0.1234564, 2}, {1e6 / 3, -7}), Node(10, 0.0000004),
                   CurveNode(-20.5, 8, {-19, 7}, {-22, 9})},
                  false};
    TestPath circle = pathtest::Circle(50, 40, 30);
    TestPath empty{std::vector<tagZNODE>{}, true};

    Sample() {
        open[0].nNodeType = NODE_SYMMETRIC;
        // The selection, hit detail, reserved field, free node count and layer flag are not part
        // of the file. They are set here so that ExpectSame can show that they come back as 0.
        open[0].bSelected = TRUE;
        open[0].nHitDetail = 7;
        open[0].nReserved = 5;
        // The node keeps its second control point while the flag for it is off, so the point and
        // the flag must be stored independently.
        open[2].bCtlNext = FALSE;
        open.get()->nFreeNodeNo = 3;
        open.get()->bLayer = TRUE;
    }
    // The pointers lead into this Sample and are good for as long as it lives.
    std::vector<tagZPATH*> paths() { return {open.get(), circle.get(), empty.get()}; }
};

class PathDumpTest : public ::testing::Test {
protected:
    // WritingFailures counts the entries of this folder, so it has to be empty when a test starts.
    std::string folder_ = kntest::ScratchFolder("dump");
    std::string File(const char* name) const { return folder_ + "/" + name; }
};

void ExpectSame(const tagZPATH& got, const tagZPATH& want) {
    // A failure here leaves this helper but not the calling test. It keeps the loop below from
    // reading past the shorter array.
    ASSERT_EQ(got.nNodeNo, want.nNodeNo);
    EXPECT_EQ(got.bClosed, want.bClosed);
    EXPECT_EQ(got.nFreeNodeNo, 0);
    EXPECT_EQ(got.bLayer, 0);
    if (got.nNodeNo == 0) {
        EXPECT_EQ(got.pNode, nullptr);
    }
    for (int i = 0; i < got.nNodeNo; ++i) {
        const tagZNODE& g = got.pNode[i];
        const tagZNODE& w = want.pNode[i];
        // Walks the six coordinates as one run of doubles, which relies on the three points lying
        // one after another at the start of the record. The tolerance of 5e-7 is half a unit of
        // the sixth decimal, the most that rounding can change.
        const double* gd = &g.dptNode.x;
        const double* wd = &w.dptNode.x;
        for (int k = 0; k < 6; ++k)
            EXPECT_NEAR(gd[k], wd[k], 5e-7) << i << " " << k; // six decimals
        EXPECT_EQ(g.nNodeType, w.nNodeType) << i;
        EXPECT_EQ(g.bCtlPrev, w.bCtlPrev) << i;
        EXPECT_EQ(g.bCtlNext, w.bCtlNext) << i;
        EXPECT_EQ(g.bSelected, 0) << i;
        EXPECT_EQ(g.nReserved, 0) << i;
        EXPECT_EQ(g.nHitDetail, 0) << i;
    }
}

TEST_F(PathDumpTest, RoundTripOfTwoPathsAndAnEmptyOne) {
    Sample s;
    std::vector<tagZPATH*> paths = s.paths();
    const std::string file = File("paths.txt");
    ASSERT_EQ(zpathSaveFile(paths.data(), 3, file.c_str()), 1);
    int count = -1;
    tagZPATH** loaded = zpathLoadFile(&count, file.c_str());
    ASSERT_NE(loaded, nullptr) << TakeError();
    ASSERT_EQ(count, 3);
    for (int p = 0; p < 3; ++p)
        ExpectSame(*loaded[p], *paths[p]);
    EXPECT_EQ(loaded[0]->pNode[1].dptNode.y, 0.0); // 0.0000004 to six decimals

    // Written again, the loaded paths give the same text.
    const std::string again = File("again.txt");
    // The first save has already rounded the numbers, so a second one must not change them any
    // further.
    ASSERT_EQ(zpathSaveFile(loaded, count, again.c_str()), 1);
    EXPECT_EQ(ReadText(again), ReadText(file));
    EXPECT_EQ(zpathRelease(loaded, count), 1);
}

TEST_F(PathDumpTest, FileLayout) {
    tagZNODE n = Node(1.5, -2);
    // The control point before the node is not in use and is written with the node's own position.
    // The one after it shows rounding up, from 3.14159265 to 3.141593.
    n.dptCtlNext = tagDPOINT{3.14159265, 0};
    n.bCtlNext = TRUE;
    TestPath path({n}, false);
    TestPath closed({{0, 0}}, true);
    tagZPATH* paths[] = {path.get(), closed.get()};
    const std::string file = File("layout.txt");
    ASSERT_EQ(zpathSaveFile(paths, 2, file.c_str()), 1);
    const std::string node0 = "  dptNode 1.500000 -2.000000\n"
                              "  dptCtlPrev 1.500000 -2.000000\n"
                              "  dptCtlNext 3.141593 0.000000\n"
                              "  nNodeType 4\n"
                              "  bCtlPrev 0\n"
                              "  bCtlNext 1\n"
                              "\n";
    const std::string node1 = "  dptNode 0.000000 0.000000\n"
                              "  dptCtlPrev 0.000000 0.000000\n"
                              "  dptCtlNext 0.000000 0.000000\n"
                              "  nNodeType 4\n"
                              "  bCtlPrev 0\n"
                              "  bCtlNext 0\n"
                              "\n";
    // Compares the text byte for byte: an empty line closes the header of a path as well as a
    // node, and a node's lines are indented by two spaces.
    EXPECT_EQ(ReadText(file), "nPathNo 2\n"
                              "nPathIndex 0\nnNodeNo 1\nbClosed 0\n\n" +
                                  node0 + "nPathIndex 1\nnNodeNo 1\nbClosed 1\n\n" + node1);
}

TEST_F(PathDumpTest, WritingFailures) {
    Sample s;
    std::vector<tagZPATH*> paths = s.paths();
    const std::string file = File("none.txt");
    EXPECT_EQ(zpathSaveFile(paths.data(), 0, file.c_str()), 0);
    EXPECT_EQ(TakeError(), "4026/2/71003");
    EXPECT_FALSE(std::filesystem::exists(file));
    // The null comes second, so a writer that checked as it went would already have created the
    // file.
    tagZPATH* holed[] = {paths[0], nullptr};
    EXPECT_EQ(zpathSaveFile(holed, 2, file.c_str()), 0);
    EXPECT_EQ(TakeError(), "4026/2/71003");
    EXPECT_FALSE(std::filesystem::exists(file));
    // A file that cannot be opened gives 4004, unlike the 4026 of bad arguments.
    EXPECT_EQ(zpathSaveFile(paths.data(), 3, File("missing/folder.txt").c_str()), 0);
    EXPECT_EQ(TakeError(), "4004/2/71003");

    // An existing file is replaced, and nothing else is left in the folder.
    WriteText(file, "old contents");
    ASSERT_EQ(zpathSaveFile(paths.data(), 1, file.c_str()), 1);
    // Searching backwards from position 0 can match at the start alone, so this asks whether the
    // text begins with that line.
    EXPECT_EQ(ReadText(file).rfind("nPathNo 1\n", 0), 0u);
    int entries = 0;
    for (const auto& e : std::filesystem::directory_iterator(folder_)) {
        (void)e;
        ++entries;
    }
    // The one entry is the replaced file. The refused calls above and the replacement itself must
    // leave no partial or temporary file.
    EXPECT_EQ(entries, 1);
}

TEST_F(PathDumpTest, ReadingAMissingFile) {
    int count = -5;
    EXPECT_EQ(zpathLoadFile(&count, File("absent.txt").c_str()), nullptr);
    EXPECT_EQ(TakeError(), "4004/2/71003");
    EXPECT_EQ(count, -5);
}

TEST_F(PathDumpTest, MisspelledKeywordsReadTheSame) {
    Sample s;
    std::vector<tagZPATH*> paths = s.paths();
    const std::string file = File("right.txt"), wrong = File("wrong.txt");
    ASSERT_EQ(zpathSaveFile(paths.data(), 3, file.c_str()), 1);
    std::string text = ReadText(file);
    // Turns nPathNo into PathNox and so on, which keeps the number of words. The reader must go by
    // the position of a word and not by its spelling.
    for (const char* key : {"nPathNo", "nPathIndex", "nNodeNo", "bClosed", "dptNode", "dptCtlPrev",
                            "dptCtlNext", "nNodeType", "bCtlPrev", "bCtlNext"})
        text = Replace(text, std::string(key) + " ", std::string(key).substr(1) + "x ");
    text = Replace(text, "\n\n", "\n"); // the empty lines carry nothing either
    WriteText(wrong, text);
    int count = 0;
    tagZPATH** loaded = zpathLoadFile(&count, wrong.c_str());
    ASSERT_NE(loaded, nullptr) << TakeError();
    ASSERT_EQ(count, 3);
    for (int p = 0; p < 3; ++p)
        ExpectSame(*loaded[p], *paths[p]);
    zpathRelease(loaded, count);
}

TEST_F(PathDumpTest, MalformedFilesAreRefused) {
    const std::string node =
        "  dptNode 1 2\n  dptCtlPrev 1 2\n  dptCtlNext 1 2\n  nNodeType 4\n  bCtlPrev 0\n"
        "  bCtlNext 0\n\n";
    // The first line is 10 characters long, so head.substr(10) drops it and lets a case put
    // another path count in front.
    const std::string head = "nPathNo 1\nnPathIndex 0\nnNodeNo 1\nbClosed 0\n\n";
    const std::string longWord(80, 'k');
    // The two large path counts fail in different ways: 2000000000 fits an int but has no data to
    // match, while 99999999999 does not fit at all. The truncated node ends inside its third
    // keyword, as its first two lines take 31 of the 40 characters.
    struct Case {
        const char* name;
        std::string text;
    } cases[] = {
        {"empty", ""},
        {"no count", "nPathNo\n"},
        {"negative paths", "nPathNo -1\n" + head.substr(10) + node},
        {"no paths", "nPathNo 0\n"},
        {"huge path count", "nPathNo 2000000000\n" + head.substr(10) + node},
        {"negative nodes", "nPathNo 1\nnPathIndex 0\nnNodeNo -3\nbClosed 0\n\n" + node},
        {"huge node count", "nPathNo 1\nnPathIndex 0\nnNodeNo 1000000\nbClosed 0\n\n" + node},
        {"overflowing count", "nPathNo 99999999999\n" + head.substr(10) + node},
        {"letters for a number", head + Replace(node, "dptCtlPrev 1 2", "dptCtlPrev 1 abc")},
        {"trailing letters", head + Replace(node, "nNodeType 4", "nNodeType 4x")},
        {"comma decimal", head + Replace(node, "dptNode 1 2", "dptNode 1,5 2")},
        {"truncated node", head + node.substr(0, 40)},
        {"second path missing", "nPathNo 2\n" + head.substr(10) + node},
        {"long keyword", head + Replace(node, "nNodeType", longWord)},
    };
    for (const Case& k : cases) {
        const std::string file = File("bad.txt");
        WriteText(file, k.text);
        // Set anew for each case, so that a load that fails but still writes the count is noticed.
        int count = -5;
        EXPECT_EQ(zpathLoadFile(&count, file.c_str()), nullptr) << k.name;
        EXPECT_EQ(TakeError(), "4026/2/71003") << k.name;
        EXPECT_EQ(count, -5) << k.name;
    }

    // The same files made sound read: a keyword of 79 characters, a plus sign,
    // an exponent, and lines run together.
    const std::string file = File("good.txt");
    WriteText(file, head + Replace(Replace(node, "nNodeType", std::string(79, 'k')), "dptNode 1 2",
                                   "dptNode +1.5 2e1"));
    int count = 0;
    tagZPATH** loaded = zpathLoadFile(&count, file.c_str());
    ASSERT_NE(loaded, nullptr) << TakeError();
    EXPECT_EQ(loaded[0]->pNode[0].dptNode.x, 1.5);
    EXPECT_EQ(loaded[0]->pNode[0].dptNode.y, 20.0);
    zpathRelease(loaded, count);
    // Ten one-letter keywords on a single line: path count, index, node count and closed flag,
    // then the three points, the type and the two control flags. So g carries the control point
    // (7, 8) and h the type 2.
    WriteText(file, "a 1 b 0 c 1 d 0 e 3 4 f 5 6 g 7 8 h 2 i 1 j 0");
    loaded = zpathLoadFile(&count, file.c_str());
    ASSERT_NE(loaded, nullptr) << TakeError();
    EXPECT_EQ(loaded[0]->bClosed, 0);
    EXPECT_EQ(loaded[0]->pNode[0].dptCtlNext.y, 8.0);
    EXPECT_EQ(loaded[0]->pNode[0].nNodeType, 2);
    zpathRelease(loaded, count);
}

// Bytes in use from the C library's allocator, mapped blocks included.
size_t HeapInUse() {
    // uordblks covers the blocks handed out from the heap and hblkhd those mapped on their own, as
    // large ones usually are. Without the second figure a big array could leak unseen.
    const struct mallinfo2 m = mallinfo2();
    return m.uordblks + m.hblkhd;
}

TEST_F(PathDumpTest, FailedReadsFreeWhatTheyAllocated) {
    // Heap figures are only meaningful with the C library's own allocator.
    const size_t probe0 = HeapInUse();
    // A block of 1 MiB must raise the figure by at least its size. If it does not, another
    // allocator is serving the requests and the figures below would say nothing.
    std::vector<char>* block = new std::vector<char>(1 << 20, 1);
    const size_t probe1 = HeapInUse();
    delete block;
    if (probe1 < probe0 + (1 << 20))
        GTEST_SKIP() << "the heap is not the C library's here";

    // A first path of 20000 nodes (1.4 MB of records), then a broken one.
    std::string text = "nPathNo 2\nnPathIndex 0\nnNodeNo 20000\nbClosed 0\n";
    for (int i = 0; i < 20000; ++i)
        text += "dptNode 1 2 dptCtlPrev 1 2 dptCtlNext 1 2 nNodeType 4 bCtlPrev 0 bCtlNext 0\n";
    // The break comes after the first path has been read in full, so the reader has a finished
    // path of 20000 nodes to give back as well as the one it is working on.
    text += "nPathIndex 1\nnNodeNo 1\nbClosed 0\ndptNode 1 oops\n";
    const std::string file = File("late.txt");
    WriteText(file, text);
    text.clear();
    text.shrink_to_fit();

    int count = 0;
    EXPECT_EQ(zpathLoadFile(&count, file.c_str()), nullptr); // warms up the memory tables
    TakeError();
    const size_t before = HeapInUse();
    EXPECT_EQ(zpathLoadFile(&count, file.c_str()), nullptr);
    EXPECT_EQ(TakeError(), "4026/2/71003");
    const size_t after = HeapInUse();
    // The margin allows for small allocations that remain, but it is far below the 20000 * 72 =
    // 1440000 bytes of the first path, so leaking that array would show.
    EXPECT_LT(after, before + 100000);
}

// A locale whose decimal separator is a comma: an installed one, or a small
// one made for the test.
bool UseCommaLocale(const std::string& folder) {
    // setlocale returns null for a locale that is not installed and leaves the current one in
    // force, so the names can simply be tried in turn.
    for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "de_DE", "fr_FR.UTF-8"})
        if (std::setlocale(LC_NUMERIC, name))
            return true;
    const std::string source = folder + "/comma.def";
    WriteText(source, "LC_NUMERIC\ndecimal_point \",\"\nthousands_sep \".\"\ngrouping 3;3\nEND LC_NUMERIC\n");
    // The definition holds nothing but the numeric section, and -c makes localedef write its
    // output in spite of warnings. Its exit status is not used: if no locale was made, the
    // setlocale call at the end returns null and the function gives false.
    const std::string command =
        "localedef -c -i '" + source + "' -f ANSI_X3.4-1968 '" + folder + "/xx_COMMA' >/dev/null 2>&1";
    if (std::system(command.c_str()) == -1)
        return false;
    // The C library looks for compiled locales in the folder named by LOCPATH, so this must be set
    // before xx_COMMA is asked for.
    setenv("LOCPATH", folder.c_str(), 1);
    return std::setlocale(LC_NUMERIC, "xx_COMMA") != nullptr;
}

// Puts the process back in its destructor, so it also happens when the test skips or an assertion
// returns early. Otherwise later tests in the same process would run with the comma.
struct RestoreLocale {
    ~RestoreLocale() {
        std::setlocale(LC_ALL, "C");
        unsetenv("LOCPATH");
    }
};

TEST_F(PathDumpTest, CommaDecimalLocaleChangesNothing) {
    Sample s;
    std::vector<tagZPATH*> paths = s.paths();
    const std::string plain = File("plain.txt"), comma = File("comma.txt");
    // Saved before the locale changes, as the reference for the text written under it.
    ASSERT_EQ(zpathSaveFile(paths.data(), 3, plain.c_str()), 1);

    RestoreLocale restore;
    if (!UseCommaLocale(kntest::ScratchFolder("locale")))
        GTEST_SKIP() << "no comma-decimal locale can be had here";
    char probe[16];
    std::snprintf(probe, sizeof probe, "%.1f", 1.5);
    // Proves that the C library now prints a comma. Without this the comparison below could pass
    // with nothing changed.
    ASSERT_STREQ(probe, "1,5") << "the locale is in force";

    ASSERT_EQ(zpathSaveFile(paths.data(), 3, comma.c_str()), 1);
    EXPECT_EQ(ReadText(comma), ReadText(plain));
    int count = 0;
    // Reading is tried under the comma locale as well: a conversion that followed it would stop at
    // the point in 1.250000.
    tagZPATH** loaded = zpathLoadFile(&count, plain.c_str());
    ASSERT_NE(loaded, nullptr) << TakeError();
    for (int p = 0; p < 3; ++p)
        ExpectSame(*loaded[p], *paths[p]);
    zpathRelease(loaded, count);
}

} // namespace
