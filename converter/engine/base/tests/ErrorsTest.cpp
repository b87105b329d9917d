/*
 * Checks how the engine's error record, monitored blocks and trace log work together. An error set
 * inside a block unwinds it, runs its cleanup and releases what it tracked; a passing block hands
 * the error on, while a catching block stops it and leaves it readable in the record. Tests that
 * need the log call StartLog before the first block or event and then compare the file with exact
 * text. All this state belongs to the process, so the tests rely on the fixture to reset it
 * between them.
 */
#include <algorithm>
#include <cstdio>
#include <regex>
#include <stdexcept>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "converter/engine/base/Basic.h"
#include "converter/engine/base/Environment.h"
#include "converter/engine/base/Errors.h"
#include "converter/engine/base/tests/EngineTestSupport.h"
#include "platform/kernel/Modules.h"
#include "platform/user/Input.h"
#include "platform/user/TestDriver.h"
#include "tests/TestSupport.h"

using namespace framemill;
using enginetest::EngineBaseTest;
using enginetest::ReadFile;

namespace {

// A size whose enlarged block cannot be recorded in the table's 32-bit size
// field: the allocation fails.
constexpr LONG kUnallocatable = 2100000000;

// Splits at "\r\n". A text that ends in a line break gives no empty last element, so back() is the
// last written line, while an empty line inside is kept: "a\r\n\r\nb" gives "a", "" and "b".
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find("\r\n", pos);
        if (end == std::string::npos) {
            lines.push_back(text.substr(pos));
            break;
        }
        lines.push_back(text.substr(pos, end - pos));
        pos = end + 2;
    }
    return lines;
}

class Monitor : public EngineBaseTest {
protected:
    // The path is set before the start, so that the title and the header land in the test's own
    // folder and not in the default file beside the program.
    void StartLog() {
        log_ = kntest::ScratchFolder() + "/trace.log";
        TraceSetFile(log_);
        TraceStart("Test run");
    }
    std::string log_;
};

// The cleanup is a plain function without arguments, so it counts in a global. A test that reads
// the count has to zero it first.
int gCleanups = 0;
void CountCleanup() {
    ++gCleanups;
}

// Lives outside the monitored blocks, so the test can still inspect it after they have unwound.
// The two Rest flags stay false unless the statement after the failing call was reached.
struct BlockRun {
    BYTE* outerBlock = nullptr;
    BYTE* innerBlock = nullptr;
    LONG innerFile = 0;
    bool innerRest = false;
    bool outerRest = false;
};

void Inner(BlockRun& run, const std::string& folder) {
    Monitored("test.Inner", [&] {
        MonSetCleanup(&CountCleanup);
        _memalloc_(run.innerBlock, 64, __LINE__, 0, "test.Inner.innerBlock");
        FOpen(run.innerFile, folder + "/inner.bin", kFileCreate);
        BYTE* huge = nullptr;
        _memalloc_(huge, kUnallocatable, 4242, 0, "test.Inner.huge");
        run.innerRest = true;
    });
}

// Runs the same body in either kind of block, so the tests differ only in where the error stops:
// here when catching is true, otherwise in the caller as an EMon exception.
void Outer(BlockRun& run, const std::string& folder, bool catching) {
    auto body = [&] {
        _memalloc_(run.outerBlock, 16, __LINE__, 0, "test.Outer.outerBlock");
        Inner(run, folder);
        run.outerRest = true;
    };
    if (catching)
        MonitoredCatch("test.Outer", body);
    else
        Monitored("test.Outer", body);
}

TEST_F(Monitor, PassingBlockInsideCatchingBlockUnwinds) {
    StartLog();
    gCleanups = 0;
    BlockRun run;
    Outer(run, kntest::ScratchFolder(), true);
    EXPECT_EQ(ErrGetFamily(), 5);
    EXPECT_EQ(ErrGetCode(), 1);
    EXPECT_EQ(ErrGetText(), "Memory allocation fault.");
    EXPECT_FALSE(run.innerRest);
    EXPECT_FALSE(run.outerRest);
    EXPECT_EQ(gCleanups, 1);
    // Both blocks' memory and the inner block's file are released.
    EXPECT_EQ(MemCount(), 0);
    EXPECT_EQ(FCount(), 0);
    // Proves that the file really was opened, so that the count of 0 means it was closed again and
    // not that it never existed.
    EXPECT_NE(run.innerFile, kUnsetMark);

    std::vector<std::string> lines = Lines(ReadFile(log_));
    // An event takes two log lines: "!family:code;" with the quoted text, then "@" with the
    // entered names joined by colons from the outermost inwards, ending in the failing routine and
    // its line number.
    auto event = std::find(lines.begin(), lines.end(), "!5:1;\"Memory allocation fault.\"");
    ASSERT_NE(event, lines.end());
    EXPECT_EQ(*(event + 1), "@test.Outer:test.Inner:Basic._memalloc_;4242");
}

TEST_F(Monitor, ErrorLeavesTheOutermostPassingBlockAsEMon) {
    BlockRun run;
    try {
        Outer(run, kntest::ScratchFolder(), false);
        FAIL() << "no exception";
    } catch (const EMon& e) {
        // The exception carries only the text. Family and code are read from the error record,
        // which survives the unwinding.
        EXPECT_STREQ(e.what(), "Memory allocation fault.");
    }
    EXPECT_EQ(ErrGetFamily(), 5);
    EXPECT_EQ(MemCount(), 0);
    EXPECT_EQ(FCount(), 0);
}

TEST_F(Monitor, CatchNextMakesTheNextBlockCatching) {
    BlockRun run;
    // Inner opens an ordinary passing block; without this call its error would leave as an
    // exception and end the test.
    MonCatchNext();
    Inner(run, kntest::ScratchFolder());
    EXPECT_FALSE(ErrNone());
    EXPECT_EQ(ErrGetFamily(), 5);
    EXPECT_EQ(MemCount(), 0);
    EXPECT_EQ(FCount(), 0);
}

TEST_F(Monitor, ForeignExceptionBecomesFamilyThree) {
    StartLog();
    BYTE* block = nullptr;
    MonitoredCatch("test.Thrower", [&] {
        _memalloc_(block, 8, __LINE__);
        throw std::runtime_error("boom");
    });
    EXPECT_EQ(ErrGetFamily(), 3);
    // The largest LONG serves as the code where the text is the message itself; the log shows the
    // same number for a warning set by WarnSetMsg.
    EXPECT_EQ(ErrGetCode(), 2147483647);
    std::string text = ErrGetText();
    EXPECT_NE(text.find("std::runtime_error"), std::string::npos) << text;
    EXPECT_NE(text.find("test.Thrower"), std::string::npos) << text;
    EXPECT_NE(text.find("boom"), std::string::npos) << text;
    EXPECT_EQ(MemCount(), 0);
    std::string log = ReadFile(log_);
    // A foreign exception brings no source line, so the position after the block's name is 0.
    EXPECT_NE(log.find("!3:2147483647;\"" + text + "\"\r\n@test.Thrower;0\r\n"), std::string::npos) << log;
}

TEST_F(Monitor, ForeignExceptionTravelsOutOfPassingBlocks) {
    MonitoredCatch("test.Outer", [&] {
        // An int is not derived from std::exception and has no what(), so the text can only name
        // its type.
        Monitored("test.Inner", [&] { throw 42; });
        FAIL() << "the inner failure did not leave the outer block";
    });
    EXPECT_EQ(ErrGetFamily(), 3);
    EXPECT_NE(ErrGetText().find("int"), std::string::npos) << ErrGetText();
}

// The callee's error 6:1 is caught but stays in the record. The later exception must replace it
// when the outer block catches, or the old fault would hide the new one.
TEST_F(Monitor, ForeignExceptionAfterACaughtErrorIsNotLost) {
    bool inspected = false;
    MonitoredCatch("test.Outer", [&] {
        MonCatchNext();
        Monitored("test.Callee", [&] {
            LONG h = 0;
            FOpen(h, kntest::ScratchFolder() + "/missing", 0);
        });
        inspected = ErrGetFamily() == 6 && ErrGetCode() == 1;
        throw std::logic_error("later fault");
    });
    EXPECT_TRUE(inspected);
    EXPECT_EQ(ErrGetFamily(), 3);
    EXPECT_NE(ErrGetText().find("later fault"), std::string::npos);
}

TEST_F(Monitor, AbortLeavesTheBlockWithoutError) {
    bool afterAbort = false, outerRest = false;
    MonitoredCatch("test.Outer", [&] {
        // An abort ends only the block it is called in: the rest of this body is skipped, the
        // outer one goes on, and no error is recorded.
        Monitored("test.Aborting", [&] {
            MonAbort();
            afterAbort = true;
        });
        outerRest = true;
    });
    EXPECT_FALSE(afterAbort);
    EXPECT_TRUE(outerRest);
    EXPECT_TRUE(ErrNone());
}

// The abort must leave no mark behind that would keep the outer block from raising its own errors.
TEST_F(Monitor, ErrorAfterAnAbortedInnerBlockStillRaises) {
    bool outerRest = false;
    MonitoredCatch("test.Outer", [&] {
        Monitored("test.Aborting", [&] { MonAbort(); });
        LONG h = 0;
        FOpen(h, kntest::ScratchFolder() + "/missing", 0);
        outerRest = true;
    });
    EXPECT_FALSE(outerRest);
    EXPECT_EQ(ErrGetFamily(), 6);
    EXPECT_EQ(ErrGetCode(), 1);
}

TEST_F(Monitor, CodeZeroClearsWithoutRaising) {
    bool rest = false;
    MonitoredCatch("test.Block", [&] {
        // Code 0 means no error whatever the family, so the call empties the record and returns
        // normally.
        ErrSet(7, 0);
        rest = true;
    });
    EXPECT_TRUE(rest);
    EXPECT_TRUE(ErrNone());
}

TEST_F(Monitor, ErrorOutsideBlocksStaysRecorded) {
    LONG h = 0;
    // With no block to unwind, the failure comes back as the return value and stays in the record
    // until ErrClear.
    EXPECT_EQ(FOpen(h, kntest::ScratchFolder() + "/missing", 0), 1);
    EXPECT_EQ(ErrGetFamily(), 6);
    EXPECT_EQ(ErrGetCode(), 1);
    ErrClear();
    EXPECT_TRUE(ErrNone());
}

// Spells out the calls around a monitored body by hand, since the second error has to be set
// between the catch and MonExcept. The order matters: enter the trace and then the monitor, call
// MonExcept inside the handler, and leave in reverse. Error 8:4 is readable for a moment, then
// 7:2, the one that was raised, is back after the block ends.
TEST_F(Monitor, SecondErrorOfARaisedBlockRaisesNothing) {
    bool recorded = false;
    TraceEnter("test.Block");
    MonEnterCatch();
    try {
        ErrSet(7, 2);
        FAIL() << "no exception";
    } catch (...) {
        ErrSet(8, 4); // does not throw
        recorded = ErrGetFamily() == 8 && ErrGetCode() == 4;
        MonExcept();
    }
    MonLeave();
    TraceLeave();
    EXPECT_TRUE(recorded);
    // The block keeps the error it raised.
    EXPECT_EQ(ErrGetFamily(), 7);
    EXPECT_EQ(ErrGetCode(), 2);
}

TEST_F(Monitor, WarningsAreLoggedAndNeverRaised) {
    StartLog();
    bool rest = false;
    MonitoredCatch("test.Warner", [&] {
        // The log marks a warning with "?" where an error has "!", and the body simply continues
        // after it.
        WarnSet(6, 8, 77);
        EXPECT_FALSE(WarnNone());
        WarnSetMsg(1, "a note of mine", 78);
        rest = true;
    });
    EXPECT_TRUE(rest);
    EXPECT_TRUE(ErrNone());
    std::string log = ReadFile(log_);
    EXPECT_NE(log.find("?6:8;\"Cannot close file.\"\r\n@test.Warner;77\r\n"), std::string::npos) << log;
    EXPECT_NE(log.find("?1:2147483647;\"a note of mine\"\r\n@test.Warner;78\r\n"), std::string::npos) << log;
    WarnClear();
    EXPECT_TRUE(WarnNone());
}

TEST_F(Monitor, TheNestingLimitIs256Blocks) {
    for (int i = 0; i < kMonMaxDepth; ++i)
        MonEnter();
    // Leaves as many blocks as were entered; blocks still open at the end would be reported as
    // hanging.
    for (int i = 0; i < kMonMaxDepth; ++i)
        MonLeave();
    EXPECT_TRUE(ErrNone());
}

TEST_F(Monitor, The257thBlockShowsTheOverflowBoxAndEndsTheProgram) {
    // The threadsafe style runs the test program anew for the child instead of only forking it. In
    // the child the loop enters one block more than the limit, so the last MonEnter has to end the
    // program with code 1; reaching the exit(0) after the loop would fail the test.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The box lives in the dying child: its handler writes what it sees to
    // the standard error stream, where the parent looks for it.
    EXPECT_EXIT(
        {
            kn::TestDriver driver;
            HWND main = enginetest::MakeTopWindow("FmTestOverflow");
            SetForegroundWindow(main);
            driver.OnModal([&](kn::ModalLoop& loop) {
                std::fprintf(stderr, "box caption=[%s] text=[%s] style=%#x owner=%s\n", loop.caption.c_str(),
                             loop.text.c_str(), loop.style, loop.owner == main ? "main" : "other");
                // Answers the box with the Return key, so that the child does not wait for a user.
                driver.PressKey(VK_RETURN);
            });
            for (int i = 0; i <= kMonMaxDepth; ++i)
                MonEnter();
            std::fprintf(stderr, "still running\n");
            std::exit(0);
        },
        ::testing::ExitedWithCode(1),
        ::testing::AllOf(::testing::HasSubstr("box caption=[Error] text=[Fatal error: internal monitoring "
                                              "overflow.] style=0x10 owner=main\n"),
                         ::testing::Not(::testing::HasSubstr("still running")),
                         ::testing::Not(::testing::HasSubstr("Error: Fatal"))));
}

TEST_F(Monitor, HangingBlocksAreReportedAtProgramEnd) {
    StartLog();
    // Two blocks are entered and never left, which gives the 2 in the last log line.
    MonEnter();
    MonEnter();
    BasicFinalize();
    ErrorsFinalize();
    std::vector<std::string> lines = Lines(ReadFile(log_));
    EXPECT_EQ(lines.back(), "#Monitoring failure: 2 hanging processes.");
}

TEST(ErrorTexts, Table) {
    // Family 0 or code 0 alone is enough for "No errors.", as 0:3 and 5:0 show. Codes outside a
    // family's list get its general text, as 5:99 does, and unknown families give "Undefined
    // error" with both numbers. The AVI text prints its code unsigned: -2147205018 becomes
    // 4294967296 - 2147205018 = 2147762278.
    struct {
        LONG family, code;
        const char* text;
    } cases[] = {
        {0, 3, "No errors."},
        {5, 0, "No errors."},
        {4, 1, "Out of range."},
        {4, 9, "General \"GEN\" error."},
        {5, 6, "Fatal memory manager error."},
        {5, 99, "General memory fault."},
        {6, 3, "Cannot read from file."},
        {6, 11, "Fatal file manager fault."},
        {7, 9, "Image data corrupted."},
        {8, 2, "Audio conversion error (ACM)."},
        {9, 8, "AVI audio stream not valid (decompressor not found?), ignoring audio"},
        {10, 7, "AVI subsystem malfunction: 7"},
        {10, -2147205018, "AVI subsystem malfunction: 2147762278"},
        {11, 1, "Video For Windows malfunction: 1"},
        {12, 7, "End of movie reached."},
        {14, 99, "General \"MVI\" handling fault."},
        {13, 5, "Cannot seek in WAV file."},
        {13, 6, "general \"WAV\" handling fault."},
        {15, 1, "End of HAV movie reached."},
        {15, 2, "General \"HAV\" handling fault."},
        {16, 1, "UNI protocol fault."},
        {17, 3, "General \"FLIC\" handling fault."},
        {18, 5, "Undefined error: 18:5"},
        {19, 512, "Fatal error in Audio Compression Manager: 512"},
        {20, 11, "Fatal error in Win-MM: 11"},
        {21, 1, "Undefined error: 21:1"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ErrToStr(c.family, c.code), c.text) << c.family << ":" << c.code;
}

TEST_F(Monitor, FileErrorTextsNameTheLastFile) {
    // The path in the text is that of the last file operation, not one tied to the code: after
    // this one delete, the append text names the same file.
    FDelete("/some/where/x.bin");
    EXPECT_EQ(ErrToStr(6, 6), "Cannot delete file: /some/where/x.bin");
    EXPECT_EQ(ErrToStr(6, 7), "Cannot append to file: /some/where/x.bin");
    ErrSetMsg(1, "Outside library says no");
    EXPECT_EQ(ErrGetText(), "Outside library says no");
    EXPECT_EQ(ErrGetCode(), kErrMsgCode);
    ErrClear();
}

// A file name alone does not start the log. Until TraceStart is called, entered names are not
// kept, and neither an event nor a written line creates the file.
TEST_F(Monitor, LogOffRecordsNoStackAndNoEvents) {
    std::string log = kntest::ScratchFolder() + "/never.log";
    TraceSetFile(log);
    TraceEnter("unit.Proc");
    EXPECT_EQ(TraceGetStack(), "");
    ErrSet(6, 3);
    TraceWrite("line");
    EXPECT_FALSE(enginetest::Exists(log));
    ErrClear();
}

TEST_F(Monitor, LogHeaderEventsAndMessages) {
    StartLog();
    EXPECT_TRUE(TraceActive());
    TraceEnter("conform.ConStart");
    EXPECT_EQ(TraceGetStack(), "conform.ConStart");
    std::string missing = kntest::ScratchFolder() + "/missing.avi";
    LONG h = 0;
    FOpen(h, missing, 0, 4321);
    // The event emptied the stack: its names are in the event.
    EXPECT_EQ(TraceGetStack(), "");
    // Each part between line breaks becomes a log line of its own with a leading "#", and the
    // empty part in the middle is kept as a bare "#".
    TraceWriteMsg("a\r\n\r\nb");
    ErrClear();

    std::vector<std::string> lines = Lines(ReadFile(log_));
    ASSERT_GE(lines.size(), 4u);
    EXPECT_EQ(lines[0], "Test run");
    EXPECT_TRUE(
        std::regex_match(lines[1], std::regex("Trace started at \\d{4}-\\d\\d-\\d\\d, \\d\\d:\\d\\d")))
        << lines[1];
    EXPECT_TRUE(std::regex_match(lines[2], std::regex("OS: .+ v\\d+\\.\\d+ - build \\d+"))) << lines[2];
    EXPECT_TRUE(std::regex_match(lines[3], std::regex("CPU: .+, processors: \\d+"))) << lines[3];
    EXPECT_EQ(lines[4], std::string(40, '-'));
    auto rule = lines.begin() + 4;

    std::vector<std::string> rest(rule + 1, lines.end());
    // The 11 lines are 2 for the event, 6 for memory and drive space, which follow the error, and
    // 3 for the message.
    ASSERT_EQ(rest.size(), 11u) << ReadFile(log_);
    EXPECT_EQ(rest[0], "!6:1;\"Cannot open file: " + missing + "\"");
    EXPECT_EQ(rest[1], "@conform.ConStart:Basic.FOpen;4321");
    EXPECT_EQ(rest[2], "#Physical memory:");
    EXPECT_TRUE(std::regex_match(rest[3], std::regex("#  total: [0-9,]+k, free: [0-9,]+k"))) << rest[3];
    EXPECT_EQ(rest[4], "#Swap memory:");
    EXPECT_TRUE(std::regex_match(rest[5], std::regex("#  total: [0-9,]+k, free: [0-9,]+k"))) << rest[5];
    EXPECT_EQ(rest[6], "#Drive " + kn::ProgramFolder() + "/");
    EXPECT_TRUE(std::regex_match(rest[7], std::regex("#  total: [0-9,]+k, free: [0-9,]+k"))) << rest[7];
    EXPECT_EQ(rest[8], "#a");
    EXPECT_EQ(rest[9], "#");
    EXPECT_EQ(rest[10], "#b");
}

TEST_F(Monitor, DefaultLogFileIsBesideTheProgram) {
    EXPECT_EQ(TraceGetFile(), kn::ProgramFolder() + "/trace.txt");
    TraceSetFile("/elsewhere/x.log");
    EXPECT_EQ(TraceGetFile(), "/elsewhere/x.log");
}

TEST_F(Monitor, TraceResetStopsTheLog) {
    StartLog();
    TraceEnter("a.B");
    // The name entered above is never left, so the reset itself has to empty the stack as well as
    // stop the log.
    TraceReset();
    EXPECT_FALSE(TraceActive());
    EXPECT_EQ(TraceGetStack(), "");
}

} // namespace
