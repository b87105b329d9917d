/*
 * Checks the global and local atom tables: which names become integer atoms, string atoms or
 * nothing, how string atoms are counted, and how programs share the global table through a file.
 * The parameterised cases put each name through both tables. The later tests reach the global
 * table by calls in this process, by a helper program that writes its answer to a file and reports
 * success in its exit code, and by writing atoms.tbl directly. The tests that write the table
 * replace its contents before the first lookup, because they expect exact atom numbers.
 */
#include <cstdio>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "platform/kernel/Atoms.h"
#include "platform/kernel/Errors.h"
#include "platform/kernel/Root.h"
#include "platform/kernel/tests/helpers/RunHelper.h"
#include "tests/TestSupport.h"

namespace {

struct NameCase {
    const char* what;
    LPCSTR name;
    ATOM expected; // 0: refused; 0xFFFF: a string atom
};

// The cases hold only the c_str() pointers, so these strings must outlive the test run. 255
// characters is the longest name accepted; 256 is refused.
const std::string kLong255(255, 'n'), kLong256(256, 'n');

class AtomNames : public ::testing::TestWithParam<NameCase> {};

TEST_P(AtomNames, IntegerAndStringAtomsAsThePlatformMakesThem) {
    const NameCase& c = GetParam();
    for (auto add : {&GlobalAddAtom, &AddAtom}) {
        // Cleared for each table, otherwise the error left by GlobalAddAtom could satisfy the
        // check made for AddAtom.
        SetLastError(0);
        ATOM a = add(c.name);
        if (c.expected == 0) {
            EXPECT_EQ(a, 0) << c.what;
            EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER)) << c.what;
        } else if (c.expected == 0xFFFF) {
            EXPECT_GE(a, MAXINTATOM) << c.what;
        } else {
            EXPECT_EQ(a, c.expected) << c.what;
            char name[16];
            // An integer atom has no stored text; its name reads back as "#" and the decimal
            // number, so 0xBFFF gives "#49151" even when it was added through MAKEINTATOM.
            UINT n = (add == &GlobalAddAtom ? GlobalGetAtomName : GetAtomName)(a, name, sizeof name);
            EXPECT_EQ(std::string(name, n), "#" + std::to_string(c.expected)) << c.what;
            EXPECT_EQ((add == &GlobalAddAtom ? GlobalDeleteAtom : DeleteAtom)(a), 0) << c.what;
        }
    }
}

// Integer atoms run from 1 to 0xBFFF (49151), so 0 and 49152 are refused in both forms. The
// twenty-digit number exceeds even 64 bits and must be refused, not wrapped into range. Text that
// is not wholly a number after the "#" becomes an ordinary string atom.
INSTANTIATE_TEST_SUITE_P(
    Atoms, AtomNames,
    ::testing::Values(NameCase{"int_1", MAKEINTATOM(1), 1}, NameCase{"int_bfff", MAKEINTATOM(0xBFFF), 0xBFFF},
                      NameCase{"int_c000", MAKEINTATOM(0xC000), 0}, NameCase{"int_0", MAKEINTATOM(0), 0},
                      NameCase{"text_123", "#123", 123}, NameCase{"text_49151", "#49151", 0xBFFF},
                      NameCase{"text_49152", "#49152", 0}, NameCase{"text_0", "#0", 0},
                      NameCase{"text_huge", "#99999999999999999999", 0},
                      NameCase{"not_a_number", "#12a", 0xFFFF}, NameCase{"hash_alone", "#", 0xFFFF},
                      NameCase{"empty", "", 0}, NameCase{"len_255", kLong255.c_str(), 0xFFFF},
                      NameCase{"len_256", kLong256.c_str(), 0}),
    [](const auto& info) { return std::string(info.param.what); });

TEST(Atoms, StringAtomsAreCountedAndIgnoreCase) {
    ATOM a = GlobalAddAtom("Hoard Window File Update");
    ASSERT_GE(a, MAXINTATOM);
    EXPECT_EQ(GlobalAddAtom("HOARD window file update"), a);
    EXPECT_EQ(GlobalFindAtom("hoard window file update"), a);
    char name[64];
    EXPECT_EQ(GlobalGetAtomName(a, name, sizeof name), 24u);
    EXPECT_STREQ(name, "Hoard Window File Update") << "the first spelling stays";
    // Six bytes hold five characters and the terminator; the result counts only the characters.
    EXPECT_EQ(GlobalGetAtomName(a, name, 6), 5u) << "a short buffer gets the beginning";
    EXPECT_STREQ(name, "Hoard");

    ATOM b = GlobalAddAtom("Other");
    EXPECT_NE(b, a);
    EXPECT_EQ(GlobalDeleteAtom(a), 0);
    EXPECT_EQ(GlobalFindAtom("Hoard Window File Update"), a) << "added twice, deleted once";
    EXPECT_EQ(GlobalDeleteAtom(a), 0);
    SetLastError(0);
    EXPECT_EQ(GlobalFindAtom("Hoard Window File Update"), 0);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_NOT_FOUND));
    EXPECT_EQ(GlobalGetAtomName(a, name, sizeof name), 0u);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
    // Deleting returns 0 on success and the atom itself on failure.
    EXPECT_EQ(GlobalDeleteAtom(a), a) << "a deleted atom cannot be deleted again";
    EXPECT_EQ(GlobalFindAtom("Other"), b);
    EXPECT_EQ(GlobalGetAtomName(0, name, sizeof name), 0u);

    // Local atoms are a table of their own.
    EXPECT_EQ(FindAtom("Other"), 0);
    ATOM local = AddAtom("Local only");
    EXPECT_GE(local, MAXINTATOM);
    EXPECT_EQ(FindAtom("LOCAL ONLY"), local);
    EXPECT_EQ(GlobalFindAtom("Local only"), 0);
    EXPECT_EQ(DeleteAtom(local), 0);
    EXPECT_EQ(FindAtom("Local only"), 0);
}

TEST(Atoms, TwoProgramsAgreeOnTheNumbers) {
    std::string out = kntest::ScratchFolder() + "/atom.txt";
    const std::string path = "C:\\Gallery\\Media Library.gal";
    ATOM mine = GlobalAddAtom(path.c_str());
    ASSERT_NE(mine, 0);

    // The helper is given another case of the path, so the match that ignores case must hold
    // between programs too.
    ASSERT_EQ(kntest::RunHelper({"atom-find", out, "c:\\gallery\\media library.gal"}), 0u);
    EXPECT_EQ(kntest::ReadWholeFile(out), std::to_string(mine));
    ASSERT_EQ(kntest::RunHelper({"atom-name", out, std::to_string(mine)}), 0u);
    EXPECT_EQ(kntest::ReadWholeFile(out), path);

    // The table has one entry per line and uses backslash escapes, so a line break and a backslash
    // in a name show that both survive the trip through the file.
    ASSERT_EQ(kntest::RunHelper({"atom-add", out, "Line\nbreak \\ and more"}), 0u);
    ATOM theirs = static_cast<ATOM>(std::stoi(kntest::ReadWholeFile(out)));
    EXPECT_NE(theirs, mine);
    EXPECT_EQ(GlobalFindAtom("line\nBREAK \\ and more"), theirs);
    char name[64];
    UINT n = GlobalGetAtomName(theirs, name, sizeof name);
    EXPECT_EQ(std::string(name, n), "Line\nbreak \\ and more");

    EXPECT_EQ(GlobalDeleteAtom(mine), 0);
    EXPECT_EQ(kntest::RunHelper({"atom-name", out, std::to_string(mine)}), 1u) << "gone for the other too";
    EXPECT_EQ(kntest::RunHelper({"atom-delete", std::to_string(theirs)}), 0u);
    EXPECT_EQ(GlobalFindAtom("Line\nbreak \\ and more"), 0);
}

TEST(Atoms, DamagedTableKeepsItsSoundEntries) {
    {
        // After the header, each line has a hexadecimal number, a count and a name. The inner
        // block closes the stream, so the whole text is on disk before the first lookup. The last
        // entry lacks a line break and still counts.
        std::ofstream table(kn::RootFolder() + "/atoms.tbl", std::ios::binary);
        table << "KNATOMS1\n"
                 "c000 2 Kept\n"
                 "c001 0 Zero count\n"
                 "bfff 1 Too low\n"
                 "c002 1 kept\n" // the same name again
                 "c000 1 Same slot\n"
                 "c003 1 Bad \\q escape\n"
                 "nonsense\n"
                 "c004 1 \n"
                 "c005 1 Last";
    }
    EXPECT_EQ(GlobalFindAtom("Kept"), 0xC000);
    for (const char* gone : {"Zero count", "Too low", "Same slot", "Bad \\q escape", "nonsense"})
        EXPECT_EQ(GlobalFindAtom(gone), 0) << gone;
    EXPECT_EQ(GlobalFindAtom("Last"), 0xC005);
    EXPECT_EQ(GlobalDeleteAtom(0xC000), 0);
    EXPECT_EQ(GlobalFindAtom("Kept"), 0xC000) << "its count of two was read";
    // Kept still holds 0xC000 with one count left, and the entry for c001 was dropped for its zero
    // count, so 0xC001 is the lowest free number.
    ATOM fresh = GlobalAddAtom("Fresh");
    EXPECT_EQ(fresh, 0xC001) << "free numbers are used again";
}

// Another program replaces the table through a new file, as every writer
// does; a program that read the table before sees the new one at once, even
// when it is as long as the old one, and an emptied or removed table too.
TEST(Atoms, ATableReplacedByAnotherProgramIsReadAgain) {
    const std::string path = kn::RootFolder() + "/atoms.tbl";
    auto replace = [&](const std::string& text) {
        {
            std::ofstream table(path + ".other", std::ios::binary);
            table << text;
        }
        // A failed ASSERT leaves only this lambda, not the test that calls it.
        ASSERT_EQ(std::rename((path + ".other").c_str(), path.c_str()), 0);
    };
    replace("KNATOMS1\nc000 1 Alpha\n");
    EXPECT_EQ(GlobalFindAtom("Alpha"), 0xC000);
    replace("KNATOMS1\nc000 1 Bravo\n");
    EXPECT_EQ(GlobalFindAtom("Alpha"), 0);
    char name[16];
    EXPECT_EQ(GlobalGetAtomName(0xC000, name, sizeof name), 5u);
    EXPECT_STREQ(name, "Bravo");
    replace("KNATOMS1\nc000 1 Bravo\nc001 3 Charlie\n");
    EXPECT_EQ(GlobalFindAtom("charlie"), 0xC001);
    // 0xC002 is free only in the newest table, after Bravo and Charlie, so the add must build on
    // the replaced file and not on an earlier reading.
    ATOM delta = GlobalAddAtom("Delta");
    EXPECT_EQ(delta, 0xC002);
    EXPECT_NE(kntest::ReadWholeFile(path).find("c002 1 Delta\n"), std::string::npos);
    ASSERT_EQ(std::remove(path.c_str()), 0);
    EXPECT_EQ(GlobalFindAtom("Delta"), 0);
    EXPECT_EQ(GlobalAddAtom("Echo"), 0xC000) << "a removed table starts empty";
}

} // namespace
