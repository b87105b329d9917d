/*
 * Tests the memory table, the file table, text files, the leak report and the small helpers.
 * Scenarios that are judged by the error they leave are rows of kTableCases: TrackedTables runs a
 * row in a scratch folder, compares the recorded family and code, then empties the tables with
 * BasicFinalize. Longer file sequences use the BasicFiles fixture, and the helpers need none. The
 * tables are shared state reached without an argument, so the counts and indexes expected here
 * hold only when a test starts with empty tables.
 */
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <vector>

#include <gtest/gtest.h>

#include "converter/engine/base/Basic.h"
#include "converter/engine/base/Errors.h"
#include "converter/engine/base/tests/EngineTestSupport.h"
#include "platform/kernel/Threads.h"
#include "tests/TestSupport.h"

using namespace framemill;
using enginetest::EngineBaseTest;
using enginetest::ReadFile;
using enginetest::WriteFile;

namespace {

// ---------------------------------------------------------------------------
// The memory and file tables, outside any monitored block: each scenario
// checks what it sees, and the error it leaves is compared afterwards.

struct TableCase {
    // Also becomes part of the test's name, so it must be unique and made of letters, digits or
    // underscores, as GoogleTest demands.
    const char* name;
    std::function<void(const std::string& folder)> scenario;
    // The error expected after the scenario, 0 and 0 for none. Failing memory rows expect family
    // 5, failing file rows family 6.
    LONG family;
    LONG code;
};

// Writes rising bytes from start on, so that a moved or lost byte shows up in a later comparison.
void Fill(void* block, int count, BYTE start) {
    for (int i = 0; i < count; ++i)
        static_cast<BYTE*>(block)[i] = static_cast<BYTE>(start + i);
}

// Memory rows come first, then file rows. A row may leave blocks and handles behind, because
// TrackedTables calls BasicFinalize after it.
const TableCase kTableCases[] = {
    {"SizeZeroIsInvalid",
     [](const std::string&) {
         // Starts as null so that the check below shows that the refused call supplied no block.
         void* p = nullptr;
         EXPECT_EQ(_memalloc_(p, 0, 1), 5);
         EXPECT_EQ(p, nullptr);
         EXPECT_EQ(MemCount(), 0);
     },
     5, 5},
    {"NegativeSizeIsInvalid",
     [](const std::string&) {
         void* p = nullptr;
         EXPECT_EQ(_memalloc_(p, -8, 1), 5);
         EXPECT_EQ(MemCount(), 0);
     },
     5, 5},
    {"OneByteGivesFour",
     [](const std::string&) {
         char* p = nullptr;
         // The report repeats the third argument after the tag, here 7. Its leading letter follows
         // the flags: C for 0, N for kMemNew, S for kMemString.
         EXPECT_EQ(_memalloc_(p, 1, 7, 0, "unit.Proc.p"), 0);
         ASSERT_NE(p, nullptr);
         EXPECT_EQ(BasicFinalize(), "Max. allocated memory handles: 1\r\nMemory handles not freed:\r\n"
                                    "  C:unit.Proc.p:7:4 bytes\r\n");
     },
     0, 0},
    {"EnlargedByFivePercentToAMultipleOfFour",
     [](const std::string&) {
         // 1000 -> 1050 -> 1052; 20 -> 21 -> 24; 30 -> 31.5 -> 32 (half to even).
         BYTE *a = nullptr, *b = nullptr, *c = nullptr;
         // The order of these calls matters to the expected text, as the report runs from the last
         // entry back to the first.
         _memalloc_(a, 1000, 1, 0, "a");
         _memalloc_(b, 20, 2, 0, "b");
         _memalloc_(c, 30, 3, 0, "c");
         EXPECT_EQ(BasicFinalize(), "Max. allocated memory handles: 3\r\nMemory handles not freed:\r\n"
                                    "  C:c:3:32 bytes\r\n  C:b:2:24 bytes\r\n  C:a:1:1,052 bytes\r\n");
     },
     0, 0},
    {"ReallocationKeepsOneEntry",
     [](const std::string&) {
         BYTE* p = nullptr;
         ASSERT_EQ(_memalloc_(p, 16, 1), 0);
         Fill(p, 16, 1);
         // The variable still holds its first block, so this call resizes it: the entry stays at
         // index 0, the 16 bytes survive, and the number 2 replaces 1. The size becomes 100000 *
         // 1.05 = 105000, already a multiple of four.
         ASSERT_EQ(_memalloc_(p, 100000, 2), 0);
         EXPECT_EQ(MemCount(), 1);
         EXPECT_EQ(MemFind(p, kMemMatchBoth), 0);
         for (int i = 0; i < 16; ++i)
             EXPECT_EQ(p[i], i + 1);
         // Without a tag the entry is named by its index.
         EXPECT_EQ(BasicFinalize(), "Max. allocated memory handles: 1\r\nMemory handles not freed:\r\n"
                                    "  C:Handle #0:2:105,000 bytes\r\n");
     },
     0, 0},
    {"FlagTwoMakesASecondEntry",
     [](const std::string&) {
         BYTE* p = nullptr;
         ASSERT_EQ(_memalloc_(p, 8, 1, 0, "first"), 0);
         // Kept because the next call overwrites p while the first block stays registered.
         BYTE* first = p;
         // With kMemNew the block that p already holds is not resized. The size goes from 8 to
         // 8.4, is rounded to 8 and needs no filling up to a multiple of four.
         ASSERT_EQ(_memalloc_(p, 8, 2, kMemNew, "second"), 0);
         EXPECT_NE(p, first);
         EXPECT_EQ(MemCount(), 2);
         EXPECT_TRUE(MemIsTracked(first));
         EXPECT_TRUE(MemIsTracked(p));
         EXPECT_EQ(BasicFinalize(), "Max. allocated memory handles: 2\r\nMemory handles not freed:\r\n"
                                    "  N:second:2:8 bytes\r\n  C:first:1:8 bytes\r\n");
     },
     0, 0},
    {"FreeingFromTheMiddleKeepsEveryBlockFindable",
     [](const std::string&) {
         BYTE* v[5] = {};
         for (auto& p : v)
             ASSERT_EQ(_memalloc_(p, 4, 1), 0);
         // Frees slot 1 of five, so the table has to close a gap that is not at its end.
         MemFree(v[1]);
         EXPECT_EQ(v[1], nullptr);
         EXPECT_EQ(MemCount(), 4);
         for (int i : {0, 2, 3, 4}) {
             EXPECT_TRUE(MemIsTracked(v[i])) << i;
             EXPECT_NE(MemFind(v[i], kMemMatchBoth), kUnsetMark) << i;
         }
         // The last entry took the freed slot.
         EXPECT_EQ(MemFind(v[4], kMemMatchBlock), 1);
         for (int i : {0, 2, 3, 4})
             MemFree(v[i]);
         EXPECT_EQ(MemCount(), 0);
     },
     0, 0},
    {"FreeingAnUnknownBlockLeavesTheVariable",
     [](const std::string&) {
         // Comes straight from malloc, so the table has no entry for it. MemFree must neither
         // release it nor clear the variable, which leaves the one release to std::free below.
         void* foreign = std::malloc(4);
         void* p = foreign;
         MemFree(p);
         EXPECT_EQ(p, foreign);
         std::free(foreign);
     },
     0, 0},
    {"TheTableHolds10240Blocks",
     [](const std::string&) {
         // One variable more than the table has entries, for the call that must fail.
         std::vector<BYTE*> v(kMemTableSize + 1, nullptr);
         for (int i = 0; i < kMemTableSize; ++i)
             ASSERT_EQ(_memalloc_(v[i], 1, 1), 0) << i;
         EXPECT_EQ(_memalloc_(v[kMemTableSize], 1, 2), 6);
         // The block reaches the variable but is not registered.
         ASSERT_NE(v[kMemTableSize], nullptr);
         EXPECT_FALSE(MemIsTracked(v[kMemTableSize]));
         // The table does not know this block, so BasicFinalize would not release it.
         std::free(v[kMemTableSize]);
         EXPECT_EQ(MemCount(), kMemTableSize);
     },
     5, 6},
    {"Exchange",
     [](const std::string&) {
         BYTE *a = nullptr, *b = nullptr;
         _memalloc_(a, 4, 1, 0, "a");
         _memalloc_(b, 400, 2, 0, "b");
         // MemXchg changes only the table; the caller swaps the variables itself, as the next line
         // does. Tags and numbers stay with their entries while the sizes move with the blocks: a
         // ends with 420 bytes (400 * 1.05) and b with 4.
         EXPECT_EQ(MemXchg(a, b), 0);
         std::swap(a, b);
         EXPECT_EQ(MemFind(a, kMemMatchBoth), 0);
         EXPECT_EQ(MemFind(b, kMemMatchBoth), 1);
         EXPECT_EQ(BasicFinalize(), "Max. allocated memory handles: 2\r\nMemory handles not freed:\r\n"
                                    "  C:b:2:4 bytes\r\n  C:a:1:420 bytes\r\n");
     },
     0, 0},
    {"ExchangeWithAnUnknownBlock",
     [](const std::string&) {
         BYTE* a = nullptr;
         _memalloc_(a, 4, 1);
         // An array on the stack was never registered, so the exchange has no second entry to work
         // on and gives 2.
         BYTE local[4];
         BYTE* b = local;
         EXPECT_EQ(MemXchg(a, b), 2);
     },
     5, 2},
    {"The65thOpenFails",
     [](const std::string& folder) {
         std::string name = folder + "/f.bin";
         WriteFile(name, "x");
         std::vector<LONG> handles(kFileTableSize);
         // The same file may be open many times for reading; each open takes an entry of its own
         // until the table is full.
         for (auto& h : handles)
             ASSERT_EQ(FOpen(h, name, kFileRead), 0);
         LONG extra = 0;
         // The refused open marks the handle with kUnsetMark and leaves the count as it was.
         EXPECT_EQ(FOpen(extra, name, kFileRead), 11);
         EXPECT_EQ(extra, kUnsetMark);
         EXPECT_EQ(FCount(), kFileTableSize);
     },
     6, 11},
    {"HandlesKeepRising",
     [](const std::string& folder) {
         std::string name = folder + "/f.bin";
         WriteFile(name, "x");
         LONG h[4];
         for (int i = 0; i < 3; ++i) {
             ASSERT_EQ(FOpen(h[i], name, kFileRead), 0);
             // Closing before the next open frees the entry each time, so handles derived from
             // table slots would repeat here instead of rising.
             FClose(h[i]);
         }
         ASSERT_EQ(FOpen(h[3], name, kFileRead), 0);
         EXPECT_EQ(h[1], h[0] + 1);
         EXPECT_EQ(h[2], h[0] + 2);
         EXPECT_EQ(h[3], h[0] + 3);
         FClose(h[3]);
     },
     0, 0},
    {"ShortReadIsReadError",
     [](const std::string& folder) {
         std::string name = folder + "/ten.bin";
         WriteFile(name, "0123456789");
         LONG h = 0;
         ASSERT_EQ(FOpen(h, name, kFileRead), 0);
         // From offset 6 only four of the ten bytes are left. The read of 10 reports error 3 but
         // still delivers those four.
         ASSERT_EQ(FSeek(h, 6), 0);
         char buffer[10];
         EXPECT_EQ(FRead(h, buffer, 10), 3);
         EXPECT_EQ(std::string(buffer, 4), "6789");
     },
     6, 3},
    {"DeletingAMissingFileRecordsNothing",
     [](const std::string& folder) {
         ErrSet(6, 6, 1); // a success clears an earlier error
         EXPECT_EQ(FDelete(folder + "/missing.bin"), 0);
     },
     0, 0},
    {"RenameOfAMissingFileReturnsItsError",
     [](const std::string& folder) {
         EXPECT_EQ(FRename(folder + "/missing", folder + "/new"), 10);
         EXPECT_EQ(ErrGetText(), "File name change failed.");
     },
     6, 10},
    {"RenameOntoAnExistingFileFails",
     [](const std::string& folder) {
         WriteFile(folder + "/a", "a");
         WriteFile(folder + "/b", "b");
         // A POSIX rename would silently replace the target, so the content of b is checked as
         // well as the code.
         EXPECT_EQ(FRename(folder + "/a", folder + "/b"), 10);
         EXPECT_EQ(ReadFile(folder + "/b"), "b");
     },
     6, 10},
    {"RenameMovesTheFile",
     [](const std::string& folder) {
         WriteFile(folder + "/a", "a");
         EXPECT_EQ(FRename(folder + "/a", folder + "/b"), 0);
         EXPECT_EQ(ReadFile(folder + "/b"), "a");
         EXPECT_FALSE(enginetest::Exists(folder + "/a"));
     },
     0, 0},
};

// GoogleTest finds this by its name and signature and uses it to show a row by name instead of
// dumping its bytes.
void PrintTo(const TableCase& c, std::ostream* os) {
    *os << c.name;
}

class TrackedTables : public EngineBaseTest, public ::testing::WithParamInterface<TableCase> {};

TEST_P(TrackedTables, Case) {
    const TableCase& c = GetParam();
    c.scenario(kntest::ScratchFolder());
    // The error is read before BasicFinalize, so that nothing done in the clean-up can change what
    // is compared.
    EXPECT_EQ(ErrGetFamily(), c.family);
    EXPECT_EQ(ErrGetCode(), c.code);
    BasicFinalize();
}

INSTANTIATE_TEST_SUITE_P(Basic, TrackedTables, ::testing::ValuesIn(kTableCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// Files

class BasicFiles : public EngineBaseTest {
protected:
    // GoogleTest builds a new fixture object for each test, so this is set anew every time.
    std::string folder_ = kntest::ScratchFolder();
};

TEST_F(BasicFiles, OpenModes) {
    std::string name = folder_ + "/data.bin";
    LONG h = 0;
    // Mode 0 opens an existing file for reading and writing; a missing one
    // is error 1 with the name in the text.
    EXPECT_EQ(FOpen(h, name, 0), 1);
    // A failed open overwrites the handle, which was 0 before the call.
    EXPECT_EQ(h, kUnsetMark);
    EXPECT_EQ(ErrGetText(), "Cannot open file: " + name);

    ASSERT_EQ(FOpen(h, name, kFileCreate), 0);
    EXPECT_EQ(FWrite(h, "abcdef", 6), 0);
    EXPECT_EQ(FSize(h), 6);
    EXPECT_EQ(FPos(h), 6);
    FClose(h);

    ASSERT_EQ(FOpen(h, name, kFileAppend), 0);
    // Appending starts at the end of the six bytes written above, so "gh" follows "abcdef".
    EXPECT_EQ(FPos(h), 6);
    EXPECT_EQ(FWrite(h, "gh", 2), 0);
    FClose(h);
    EXPECT_EQ(ReadFile(name), "abcdefgh");

    // Read-only: writing fails with 4.
    ASSERT_EQ(FOpen(h, name, kFileRead), 0);
    EXPECT_EQ(FWrite(h, "x", 1), 4);
    char buffer[4] = {};
    LONG got = 0;
    // Reads from the start of the file, which also shows that the refused write did not move the
    // position.
    FReadPart(h, buffer, 4, got);
    EXPECT_EQ(got, 4);
    EXPECT_EQ(std::string(buffer, 4), "abcd");
    FClose(h);

    EXPECT_EQ(FOpen(h, folder_ + "/no/such/folder.bin", kFileCreate), 2);
    EXPECT_EQ(ErrGetText(), "Cannot create file: " + folder_ + "/no/such/folder.bin");
    // The code tells which kind of open failed: 1 for opening, 2 for creating, 7 for appending.
    EXPECT_EQ(FOpen(h, folder_ + "/missing.bin", kFileAppend), 7);

    // Unknown handles.
    EXPECT_EQ(FSize(9999999), kUnsetMark);
    EXPECT_EQ(FPos(9999999), kUnsetMark);
    // The two calls differ on an unknown handle: FRead gives 0, while FWrite gives 4, the same
    // code as for a file opened read-only.
    EXPECT_EQ(FRead(9999999, buffer, 4), 0);
    EXPECT_EQ(FWrite(9999999, buffer, 4), 4);
}

TEST_F(BasicFiles, TextFiles) {
    std::string name = folder_ + "/t.txt";
    LONG h = 0;
    EXPECT_EQ(TXTOpen(h, name, kFileAppend), 7); // appending needs the file
    ASSERT_EQ(TXTOpen(h, name, kFileCreate), 0);
    EXPECT_EQ(TXTWrite(h, "first"), 0);
    TXTClose(h);
    ASSERT_EQ(TXTOpen(h, name, kFileAppend), 0);
    EXPECT_EQ(TXTWrite(h, "second"), 0);
    TXTClose(h);
    EXPECT_EQ(ReadFile(name), "first\r\nsecond\r\n");

    // Mixes the line ends a reader must accept: CR LF, a bare LF, an empty line, and a last line
    // with no end at all. That gives four lines.
    WriteFile(name, "a\r\nb\n\r\nlast");
    ASSERT_EQ(TXTOpen(h, name, 0), 0);
    std::vector<std::string> lines;
    std::string line;
    while (TXTReadLn(h, line))
        lines.push_back(line);
    TXTClose(h);
    EXPECT_EQ(lines, (std::vector<std::string>{"a", "b", "", "last"}));
}

TEST_F(BasicFiles, DeleteResetsTheReadOnlyAttribute) {
    std::string name = folder_ + "/ro.bin";
    WriteFile(name, "x");
    // Replaces the whole mode, so nobody keeps write permission.
    std::filesystem::permissions(name,
                                 std::filesystem::perms::owner_read | std::filesystem::perms::group_read);
    EXPECT_EQ(FDelete(name), 0);
    EXPECT_FALSE(enginetest::Exists(name));
}

TEST_F(BasicFiles, LeakReportAtProgramEnd) {
    std::string log = folder_ + "/run.log";
    TraceSetFile(log);
    TraceStart("header");
    // The log so far is kept for its length, which later cuts it off so that only the report is
    // compared.
    std::string header = ReadFile(log);

    BYTE *a = nullptr, *b = nullptr;
    ASSERT_EQ(_memalloc_(a, 100, 10, 0, "unitA.ProcA.a"), 0);
    ASSERT_EQ(_memalloc_(b, 2000, 1234, kMemString, "unitB.ProcB.b"), 0);
    LONG h = 0;
    ASSERT_EQ(FOpen(h, folder_ + "/open.bin", kFileCreate), 0);

    // Two blocks and one file are still open on purpose; this call releases them and writes the
    // report. The 100 bytes show as 108 (105 filled up to a multiple of four), the 2000 as 2,100,
    // and each line gets a leading "#".
    BasicFinalize();
    EXPECT_EQ(MemCount(), 0);
    EXPECT_EQ(FCount(), 0);
    std::string tail = ReadFile(log).substr(header.size());
    EXPECT_EQ(tail, "#Max. allocated memory handles: 2\r\n"
                    "#Memory handles not freed:\r\n"
                    "#  S:unitB.ProcB.b:1,234:2,100 bytes\r\n"
                    "#  C:unitA.ProcA.a:10:108 bytes\r\n"
                    "#Files not closed: 1\r\n"
                    "#  " +
                        folder_ + "/open.bin\r\n");
}

// ---------------------------------------------------------------------------
// Helpers

TEST(BasicHelpers, IntToStrEx) {
    // The code combines a style with a minimum width: below 100 it is blank-padded, from 100 on it
    // has thousands separators, from 200 on it is padded with zeros. So 112 means separators in 12
    // characters. A number longer than the width is never cut, as 202 with 123 shows.
    struct {
        int code;
        DWORD value;
        const char* text;
    } cases[] = {
        {0, 0, "0"},
        {0, 4294967295u, "4294967295"},
        {3, 12345, "12345"},
        {5, 7, "    7"},
        {100, 999, "999"},
        {100, 1000, "1,000"},
        {100, 1234567, "1,234,567"},
        {112, 1234567, "   1,234,567"},
        {203, 7, "007"},
        {202, 123, "123"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IntToStrEx(c.code, c.value), c.text) << c.code << " " << c.value;
}

TEST(BasicHelpers, FloatToStrEx) {
    // The width is a minimum as well: 1.5 with ten decimals takes 12 characters although 10 are
    // asked for. With 0 decimals the point is left out.
    struct {
        int width, decimals;
        double value;
        const char* text;
    } cases[] = {
        {10, 10, 1.5, "1.5000000000"}, {10, 10, 0.1, "0.1000000000"},       {8, 2, 3.14159, "    3.14"},
        {1, 3, -0.5, "-0.500"},        {12, 4, 1234.56789, "   1234.5679"}, {0, 0, 42.0, "42"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FloatToStrEx(c.width, c.decimals, c.value), c.text) << c.value;
}

TEST(BasicHelpers, MemCompareAndSearch) {
    const BYTE ab[] = {0x41, 0x42}, ac[] = {0x41, 0x43};
    // The result is 1 when the first block is smaller, 2 when it is greater and 0 when they are
    // equal. Only the given number of bytes counts, so length 1 sees just the common 0x41.
    EXPECT_EQ(MemCompare(2, ab, ac), 1);
    EXPECT_EQ(MemCompare(2, ac, ab), 2);
    EXPECT_EQ(MemCompare(2, ab, ab), 0);
    EXPECT_EQ(MemCompare(1, ab, ac), 0);
    EXPECT_EQ(MemCompare(0, ab, ac), 0);
    const BYTE high[] = {0xF0}, low[] = {0x10};
    EXPECT_EQ(MemCompare(1, high, low), 2); // bytes compare unsigned

    const char* buffer = "abcabcab";
    // The result counts steps from 1 and is not a byte offset: offset / step + 1, or 0 when
    // nothing is found. "ca" at offset 2 gives 3 with step 1, but 2 with step 2.
    struct {
        LONG step, length, patternLength;
        const char* pattern;
        LONG result;
    } cases[] = {
        {1, 8, 2, "ca", 3}, // offset 2
        {2, 8, 2, "ca", 2}, // offsets 0, 2
        {3, 8, 2, "ca", 0}, // offsets 0, 3, 6
        {3, 8, 2, "ab", 1},  {1, 8, 2, "bx", 0}, {1, 8, 3, "cab", 3},
        {1, 2, 3, "abc", 0},                                        // pattern longer than the buffer
        {1, 0, 1, "a", 0},   {1, 8, 1, "b", 2},  {0, 8, 1, "a", 0}, // no step, no search
    };
    for (const auto& c : cases)
        EXPECT_EQ(MemSearch(c.step, c.length, c.patternLength, buffer, c.pattern), c.result)
            << c.step << " " << c.pattern;
}

TEST(BasicHelpers, MemMoveFillSwap) {
    char up[] = "abcdefgh";
    // The target comes before the source. The ranges overlap with the target higher, so copying
    // upwards byte by byte would read bytes already overwritten and give "abababgh".
    MemMove(4, up + 2, up);
    EXPECT_STREQ(up, "ababcdgh");
    char down[] = "abcdefgh";
    // The opposite overlap, where copying downwards would go wrong, giving "efefefgh".
    MemMove(4, down, down + 2);
    EXPECT_STREQ(down, "cdefefgh");
    char fill[12] = "xxxxxxxxxxx";
    // Fills indexes 1 to 9 of eleven characters, so the x at either end shows a write outside the
    // range.
    MemFill('y', 9, fill + 1);
    EXPECT_STREQ(fill, "xyyyyyyyyyx");
    MemFill('z', 0, fill);
    EXPECT_EQ(fill[0], 'x');
    char a[] = "abc", b[] = "xyz";
    MemSwap(3, a, b);
    EXPECT_STREQ(a, "xyz");
    EXPECT_STREQ(b, "abc");
}

TEST(BasicHelpers, NumbersAndBytes) {
    WORD w = 0x1234;
    Swap16(w);
    EXPECT_EQ(w, 0x3412);
    DWORD d = 0x12345678u;
    Swap32(d);
    EXPECT_EQ(d, 0x78563412u);
    EXPECT_EQ(Swap32Val(0xAABBCCDDu), 0xDDCCBBAAu);
    EXPECT_EQ(Swap16Val(0x00FF), 0xFF00);
    // One common bit is enough: 6 and 3 share the bit of value 2, while 4 and 3 share none.
    EXPECT_TRUE(TestBits(6, 3));
    EXPECT_FALSE(TestBits(4, 3));
    EXPECT_EQ(DigitsToInt("1234"), 1234);
    EXPECT_EQ(DigitsToInt(""), 0);
    // The maximum is applied first, then the minimum.
    EXPECT_EQ(ClampInt(5, 10, 0), 10);
    EXPECT_EQ(ClampInt(-3, 0, 10), 0);
    EXPECT_EQ(ClampInt(30, 0, 10), 10);
    EXPECT_TRUE(FloatEqual(1.0, 1.00009));
    EXPECT_FALSE(FloatEqual(1.0, 1.0002));
    // The tolerance is the first argument: 1.0 and 1.4 differ by 0.4, which is within 0.5 but not
    // within 0.1. Outside it, 1 means that the second value is greater and -1 that it is smaller.
    EXPECT_EQ(FloatCompare(0.5, 1.0, 1.4), 0);
    EXPECT_EQ(FloatCompare(0.1, 1.0, 1.4), 1);
    EXPECT_EQ(FloatCompare(0.1, 1.4, 1.0), -1);
}

TEST(BasicHelpers, StopwatchUsesTicksWhenTheyAgreeWithTheClock) {
    std::atomic<ULONGLONG> now{1000000};
    // With its own tick source the test moves time without waiting. The function refers to the
    // local counter, so it must be removed before the counter goes out of scope.
    kn::SetTickSource([&] { return now.load(); });
    QStopwatch watch;
    TimerStart(watch);
    now += 750;
    // The real clock has hardly moved, yet a lead of 750 milliseconds is still accepted as
    // agreement.
    EXPECT_DOUBLE_EQ(TimerElapsed(watch), 0.75);
    EXPECT_EQ(watch.milliseconds, 750);
    EXPECT_EQ(watch.seconds, 0);
    // Ticks that run far ahead of the clock are not believed: the clock's
    // own (nearly zero) difference stands.
    now += 3723456;
    // The ticks now stand 3724206 milliseconds after the start, a little over an hour; had they
    // been believed, hours would be 1.
    EXPECT_LT(TimerElapsed(watch), 1.0);
    EXPECT_EQ(watch.hours, 0);
    // An empty function takes the test's source out again, so that later tests do not call into a
    // counter that no longer exists.
    kn::SetTickSource({});
}

} // namespace
