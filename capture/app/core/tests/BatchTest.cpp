// Batch files: every version the reader takes, the one it writes, and the
// files that do not describe themselves truthfully.

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <csignal>
#include <cstring>
#include <filesystem>

#include "capture/app/core/Batch.h"
#include "capture/app/core/TimeCode.h"

using namespace capdesk;

namespace {

// A batch file laid out by hand, byte by byte.
struct Fixture {
    // Zero-filled wherever nothing was written, so a field the fixture skips reads as zero or as
    // an empty text.
    std::vector<uint8_t> bytes;
    // Stores the low 16 bits with the low byte first and drops the rest of v: 664 (0x0298) becomes
    // 0x98, 0x02.
    void Word(size_t at, uint32_t v) {
        Grow(at + 2);
        bytes[at] = static_cast<uint8_t>(v);
        bytes[at + 1] = static_cast<uint8_t>(v >> 8);
    }
    // Built from two Words, low half first, so the offset needs no alignment; 650, used below, is
    // not a multiple of four.
    void Long(size_t at, uint32_t v) {
        Word(at, v & 0xFFFF);
        Word(at + 2, v >> 16);
    }
    // Reserves one byte past the characters but does not write it. The text is terminated because
    // grown bytes are zero, so writing a shorter text over a longer one would leave the old tail
    // behind.
    void Text(size_t at, const std::string& s) {
        Grow(at + s.size() + 1);
        std::memcpy(bytes.data() + at, s.data(), s.size());
    }
    // Only enlarges, so the writers can be called in any order without cutting off what is already
    // there.
    void Grow(size_t n) {
        if (bytes.size() < n)
            bytes.resize(n, 0);
    }
};

// A header of `headerSize` bytes and `count` tasks of `taskSize` bytes:
// task i runs from in[i] to out[i] into "C:\\take<i>.avi".
Fixture Make(int version, size_t headerSize, size_t taskSize, int count, const uint32_t* in, const uint32_t* out,
             bool reels) {
    Fixture f;
    // Sizes the whole file first, so that its length matches the count even where the last bytes
    // are never written: 664 + 3 * 356 = 1,732 bytes for three 8696 tasks.
    f.Grow(headerSize + taskSize * static_cast<size_t>(count));
    f.Word(0, static_cast<uint32_t>(headerSize));
    f.Word(2, static_cast<uint32_t>(version));
    f.Word(4, static_cast<uint32_t>(count));
    // The normal speed flag, which the reading test expects back as false.
    f.Word(6, 0);
    f.Text(8, "Interviews");
    // The subject field runs from 8 to 137, so the description starts at 8 + 130 = 138.
    f.Text(138, "Day one");
    if (headerSize == 664)
        f.Long(650, 7);
    for (int i = 0; i < count; ++i) {
        // Tasks follow the header without a gap: in an 8696 file task 1 starts at 664 + 356 =
        // 1,020.
        const size_t at = headerSize + taskSize * static_cast<size_t>(i);
        f.Long(at, in[i]);
        f.Long(at + 4, out[i]);
        f.Text(at + 8, "C:\\take" + std::to_string(i) + ".avi");
        // Must stay off for 136 and 268 byte tasks. They end at or before offset 268, so a reel
        // name there would spill into a following task or lengthen the file beyond what its header
        // declares.
        if (reels)
            f.Text(at + 268, i < 2 ? "A" : "B");
    }
    return f;
}

// Drops the formatter's first character, leaving plain "hh:mm:ss:ff" text for the comparisons.
std::string Text(uint32_t tc) {
    return FormatTimeCode(tc, kTimeFormatNonDrop).substr(1);
}

// Times for the versions that store frame counts. All three tasks share the same range, which the
// reader has to accept.
const uint32_t kFramesIn[] = {0, 0, 0};
const uint32_t kFramesOut[] = {300, 300, 300};
// Times for the versions that store time code words. Each range is different, so a task read from
// the wrong offset shows up.
const uint32_t kCodesIn[] = {MakeTimeCode(0, 0, 10, 0), MakeTimeCode(0, 1, 0, 0), MakeTimeCode(0, 2, 0, 0)};
const uint32_t kCodesOut[] = {MakeTimeCode(0, 0, 12, 0), MakeTimeCode(0, 1, 1, 15), MakeTimeCode(0, 2, 3, 0)};


TEST(CapBatchList, ColumnSortsBreakTiesOnTheFollowingColumnsAndIgnoreCase) {
    auto task = [](const char* reel, int in, int out, const char* file) {
        BatchTask t;
        t.reel = reel;
        t.markIn = MakeTimeCode(0, 0, in, 0);
        t.markOut = MakeTimeCode(0, 0, out, 0);
        t.file = file;
        return t;
    };
    const std::vector<BatchTask> list = {task("b", 10, 20, "/t/c.avi"), task("A", 30, 40, "/t/a.avi"),
                                         task("a", 10, 25, "/t/B.avi"), task("B", 10, 20, "/t/A.avi")};
    // Takes the list by value, so each column is sorted from the same starting order and not from
    // the result of the sort before.
    auto files = [](std::vector<BatchTask> tasks, int column) {
        SortTasks(tasks, column);
        std::string order;
        // Every path begins with "/t/", so the character at index 3 identifies the task, and its
        // case tells a.avi from A.avi.
        for (const BatchTask& t : tasks)
            order += t.file.substr(3, 1);
        return order;
    };
    // Reel "a" comes first with its marks in at 10 (B) and 30 (a). The two "b" tasks have equal
    // marks, so the file name puts A before c.
    EXPECT_EQ(files(list, 0), "BaAc") << "reel (case ignored), then mark in, then mark out, then file";
    EXPECT_EQ(files(list, 1), "AcBa") << "mark in, then mark out, then file";
    EXPECT_EQ(files(list, 2), "AcBa") << "mark out, then file";
    // a.avi and A.avi compare equal and a.avi stands earlier in the list, so this row fails if the
    // sort is not stable.
    EXPECT_EQ(files(list, 3), "aABc") << "file, case ignored, equal names kept in their order";
}


// Each row gives the message, the control to focus and the error code for one set of fields; zeros
// mean the task passed. Where a row breaks two rules, the expected message shows which one is
// tested first.
TEST(CapBatchList, TheTaskCheckNamesTheFirstRuleATaskBreaks) {
    auto tc = [](int s, int f) { return MakeTimeCode(0, 0, s, f); };
    std::vector<BatchTask> tasks(2);
    tasks[0].markIn = tc(10, 0), tasks[0].markOut = tc(20, 0), tasks[0].file = "/t/One.avi";
    tasks[1].markIn = tc(30, 0), tasks[1].markOut = tc(40, 0), tasks[1].file = "/t/two.avi";
    TaskCheckContext deck;
    deck.deck = true;
    // The end itself is already outside: the rows below refuse a mark in at 50 s and also a mark
    // out at exactly 50 s. The 50 to 55 row breaks both rules, and the mark in is reported.
    deck.endOfMedia = static_cast<int32_t>(tc(50, 0));
    deck.frameRate = 30;
    struct Case {
        const char* what;
        uint32_t in, out;
        const char* file;
        int edited;
        int frameRate;
        int message, focus, error;
    };
    // The fifth field is the index of the task being edited, or -1 for a new one. The last row
    // repeats task 1's marks and file with index 1, so the task must not be compared with itself.
    const std::vector<Case> cases = {
        {"a good task", tc(0, 0), tc(5, 0), "/t/new.avi", -1, 30, 0, 0, 0},
        {"in equal to out", tc(5, 0), tc(5, 0), "/t/new.avi", -1, 30, 5042, 5000, 0},
        {"in after out", tc(6, 0), tc(5, 0), "/t/new.avi", -1, 30, 5042, 5000, 0},
        {"one frame at 30 from 30", tc(5, 0), tc(5, 1), "/t/new.avi", -1, 30, 0, 0, 0},
        {"one frame at 15: no frame is captured", tc(5, 0), tc(5, 1), "/t/new.avi", -1, 15, 5045, 6623, -328},
        {"in beyond the media", tc(50, 0), tc(55, 0), "/t/new.avi", -1, 30, 5048, 6622, 0},
        {"out beyond the media", tc(45, 0), tc(50, 0), "/t/new.avi", -1, 30, 5049, 6623, 0},
        {"the marks of another task", tc(30, 0), tc(40, 0), "/t/new.avi", -1, 30, 6513, 5000, 0},
        {"the file of another task, case ignored", tc(0, 0), tc(5, 0), "/T/ONE.AVI", -1, 30, 6514, 6620, 0},
        {"its own marks and file when updated", tc(30, 0), tc(40, 0), "/t/two.avi", 1, 30, 0, 0, 0},
    };
    for (const Case& c : cases) {
        // A fresh copy for each row, so that one row's frame rate does not carry over to the next.
        TaskCheckContext context = deck;
        context.frameRate = c.frameRate;
        const TaskCheckResult r = CheckTaskFields({"A", c.file, c.in, c.out}, tasks, c.edited, context);
        EXPECT_EQ(r.message, c.message) << c.what;
        EXPECT_EQ(r.focus, c.focus) << c.what;
        EXPECT_EQ(r.error, c.error) << c.what;
    }
    TaskCheckContext noDeck;
    noDeck.frameRate = 30;
    // These marks lie past the 50 s end used above and must pass here.
    EXPECT_EQ(CheckTaskFields({"A", "/t/n.avi", tc(55, 0), tc(58, 0)}, tasks, -1, noDeck).message, 0)
        << "without a deck the media's end is not known";
}


TEST(CapBatchList, AProjectIsKnownByItsLastExtension) {
    // A dot in a directory name does not count, nor does a name that merely reads "dvp" without a
    // dot, and upper case is accepted.
    const std::vector<std::pair<const char*, bool>> names = {
        {"/t/my.clip.dvp", true}, {"/t/A.DVP", true}, {"/t/a.dvp.bcf", false},
        {"/t/list.bcf", false},   {"/t.dvp/list", false}, {"/t/dvp", false}};
    for (auto [name, project] : names)
        EXPECT_EQ(IsProjectFile(name), project) << name;
}

TEST(CapBatchList, AProjectClipStartsAtItsTapeTimeCountedAtTheGivenRate) {
    // 00:01:00:05 and 37 frames: at 25 a second 1,505 to 1,542.
    const uint32_t msf = 1u | 0u << 8 | 5u << 16;
    // 1,542 frames are 61 seconds of 25 (1,525) and 17 frames, hence the mark out at 00:01:01:17.
    BatchTask pal = TaskOfProjectClip("/t/c.avi", 0, msf, 37, "Tape", 25, kTimeFormatNonDrop);
    EXPECT_EQ(pal.markIn, MakeTimeCode(0, 1, 0, 5));
    EXPECT_EQ(pal.markOut, MakeTimeCode(0, 1, 1, 17));
    // The second argument becomes the hour. At 30 a second the clip runs from 1,805 to 1,835, and
    // 1,835 is 61 seconds and 5 frames.
    BatchTask ntsc = TaskOfProjectClip("/t/c.avi", 1, msf, 30, "Tape", 30, kTimeFormatNonDrop);
    EXPECT_EQ(ntsc.markIn, MakeTimeCode(1, 1, 0, 5));
    EXPECT_EQ(ntsc.markOut, MakeTimeCode(1, 1, 1, 5));
    EXPECT_EQ(TaskOfProjectClip("/t/c.avi", 0, 0, 10, std::string(60, 'r'), 30, 0).reel.size(), 49u)
        << "a reel name is cut to its field";
}

}  // namespace

// The layouts do not grow with the version number: 8600 has a longer task than 8694 and still
// counts frames. The reader therefore has to choose sizes and time format for each version, not by
// comparing numbers alone.
TEST(CapBatchFile, ReadsEveryVersionUpTo8696) {
    struct Case {
        int version;
        size_t header, task;
        bool codes;  // times are time code words (else frame counts)
        int safe;
    } cases[] = {
        {8693, 650, 136, false, 0},
        {8694, 650, 268, false, 0},
        {8600, 650, 356, false, 0},
        {8695, 664, 320, true, 7},
        {8696, 664, 356, true, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        const Fixture f = Make(c.version, c.header, c.task, 3, c.codes ? kCodesIn : kFramesIn,
                               c.codes ? kCodesOut : kFramesOut, c.codes);
        BatchFile b;
        // The rate and format arguments matter for the frame count versions, where 300 frames at
        // 30 become ten seconds.
        ASSERT_TRUE(ReadBatchFile(f.bytes, 30, kTimeFormatNonDrop, &b));
        EXPECT_EQ(b.version, c.version);
        EXPECT_EQ(b.subject, "Interviews");
        EXPECT_EQ(b.description, "Day one");
        EXPECT_FALSE(b.normalSpeed);
        // The 650 byte header ends where this field would begin, so those versions have to report
        // 0.
        EXPECT_EQ(b.safeFrames, c.safe);
        ASSERT_EQ(b.tasks.size(), 3u);
        for (size_t i = 0; i < 3; ++i) {
            const BatchTask& t = b.tasks[i];
            EXPECT_EQ(t.file, "C:\\take" + std::to_string(i) + ".avi");
            EXPECT_FALSE(t.recapture);
            if (c.codes) {
                EXPECT_EQ(t.markIn, kCodesIn[i]);
                EXPECT_EQ(t.markOut, kCodesOut[i]);
                EXPECT_EQ(t.reel, i < 2 ? "A" : "B");
            } else {
                // Frame counts 0 and 300 at 30 non-drop.
                EXPECT_EQ(Text(t.markIn), "00:00:00:00");
                EXPECT_EQ(Text(t.markOut), "00:00:10:00");
                // The fixture writes no reel name for these versions, so the reader has to supply
                // this placeholder.
                EXPECT_EQ(t.reel, "Reel?");
            }
        }
    }
}

// The file's length has to equal the header plus count times task size exactly; one byte less or
// more is refused. A refused file must also leave the caller's batch as it was, which the loop
// checks for each case.
TEST(CapBatchFile, RefusesFilesThatDoNotDescribeThemselves) {
    const Fixture good = Make(8696, 664, 356, 2, kCodesIn, kCodesOut, true);
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"a newer version", Make(8697, 664, 356, 2, kCodesIn, kCodesOut, true).bytes},
        {"truncated in the last task", {good.bytes.begin(), good.bytes.end() - 1}},
        {"truncated in the header", {good.bytes.begin(), good.bytes.begin() + 600}},
        {"bytes after the last task", [&] { auto b = good.bytes; b.push_back(0); return b; }()},
        {"empty", {}},
    };
    std::vector<Case> more;
    Fixture oversized = good;
    // Claims three tasks, which need 1,732 bytes, in a file of 1,376.
    oversized.Word(4, 3);
    Fixture negative = good;
    // As a signed 16-bit number this is -1. It has to be refused before it is used to compute a
    // size.
    negative.Word(4, 0xFFFF);
    Fixture headerSize = good;
    // Header size and version have to agree, in this direction and in the reverse one below.
    headerSize.Word(0, 650);
    Fixture oldHeaderSize = Make(8694, 650, 268, 3, kFramesIn, kFramesOut, false);
    oldHeaderSize.Word(0, 664);
    for (const Case& c : cases)
        more.push_back(c);
    more.push_back({"an oversized count", oversized.bytes});
    more.push_back({"a negative count", negative.bytes});
    more.push_back({"a wrong header size", headerSize.bytes});
    more.push_back({"an old version claiming the new header", oldHeaderSize.bytes});
    for (const Case& c : more) {
        SCOPED_TRACE(c.name);
        BatchFile b;
        // Marker values: a reader that filled the batch before it finished checking would
        // overwrite them.
        b.subject = "kept";
        b.tasks.resize(4);
        EXPECT_FALSE(ReadBatchFile(c.bytes, 30, kTimeFormatNonDrop, &b));
        EXPECT_EQ(b.subject, "kept");
        EXPECT_EQ(b.tasks.size(), 4u);
    }
}

TEST(CapBatchFile, SafeFramesAtTheUnalignedOffset) {
    // A header with no tasks is a valid file of 664 bytes.
    Fixture f = Make(8696, 664, 356, 0, kCodesIn, kCodesOut, true);
    f.Long(650, 42);
    BatchFile b;
    ASSERT_TRUE(ReadBatchFile(f.bytes, 30, kTimeFormatNonDrop, &b));
    EXPECT_EQ(b.safeFrames, 42);
    // 42 fits in the low byte, which comes first, so the byte after it has to be zero.
    EXPECT_EQ(WriteBatchFile(b)[650], 42);
    EXPECT_EQ(WriteBatchFile(b)[651], 0);
    f.Long(650, 5000);  // out of range: the most there may be
    ASSERT_TRUE(ReadBatchFile(f.bytes, 30, kTimeFormatNonDrop, &b));
    EXPECT_EQ(b.safeFrames, 99);
}

// The comparison covers the unused bytes too. The fixture leaves them zero, so the writer has to
// clear its padding and must not let leftover memory through.
TEST(CapBatchFile, A8696FileIsWrittenBackByteForByte) {
    const Fixture f = Make(8696, 664, 356, 3, kCodesIn, kCodesOut, true);
    BatchFile b;
    ASSERT_TRUE(ReadBatchFile(f.bytes, 30, kTimeFormatNonDrop, &b));
    EXPECT_EQ(WriteBatchFile(b), f.bytes);
    // The writer keeps a task's flag; a reader clears it.
    b.tasks[1].recapture = true;
    b.normalSpeed = true;
    const std::vector<uint8_t> flagged = WriteBatchFile(b);
    // Byte 320 of the second task: 664 + 356 + 320 = 1,340.
    EXPECT_EQ(flagged[664 + 356 + 320], 1);
    EXPECT_EQ(flagged[6], 1);
    BatchFile again;
    ASSERT_TRUE(ReadBatchFile(flagged, 30, kTimeFormatNonDrop, &again));
    EXPECT_FALSE(again.tasks[1].recapture);
    EXPECT_TRUE(again.normalSpeed);
}

TEST(CapBatchFile, LongTextsAreCutToTheirFields) {
    BatchFile b;
    // The longest subject that leaves room for a terminator in its 130 bytes, so it comes back
    // whole while the other texts are cut.
    b.subject = std::string(129, 's');
    b.description = std::string(600, 'd');
    b.tasks.resize(1);
    b.tasks[0].reel = std::string(80, 'r');
    b.tasks[0].file = std::string(300, 'f');
    BatchFile back;
    // Going through both writer and reader shows the cut texts are still terminated and do not run
    // into the next field.
    ASSERT_TRUE(ReadBatchFile(WriteBatchFile(b), 30, kTimeFormatNonDrop, &back));
    EXPECT_EQ(back.subject, std::string(129, 's'));
    EXPECT_EQ(back.description, std::string(509, 'd'));
    EXPECT_EQ(back.tasks[0].reel, std::string(51, 'r'));
    EXPECT_EQ(back.tasks[0].file, std::string(259, 'f'));
    // A field without its terminator (a damaged file) ends at the field.
    Fixture f = Make(8696, 664, 356, 0, kCodesIn, kCodesOut, true);
    // Fills bytes 8 to 137 completely. The description "Day one" follows at 138, so a reader that
    // looked for a zero byte would append it to the subject.
    std::memset(f.bytes.data() + 8, 'x', 130);
    ASSERT_TRUE(ReadBatchFile(f.bytes, 30, kTimeFormatNonDrop, &back));
    EXPECT_EQ(back.subject, std::string(130, 'x'));
}

TEST(CapBatchFile, HeaderStringsForTheOpenDialog) {
    std::string subject, description;
    EXPECT_TRUE(ReadBatchHeaderStrings(Make(8696, 664, 356, 0, kCodesIn, kCodesOut, true).bytes, &subject,
                                       &description));
    EXPECT_EQ(subject, "Interviews");
    EXPECT_EQ(description, "Day one");
    EXPECT_TRUE(ReadBatchHeaderStrings(Make(8694, 650, 268, 0, kFramesIn, kFramesOut, false).bytes, &subject,
                                       &description));
    // Zeros give version 0 and header size 0. The buffer is longer than either header, so length
    // alone is not enough to be accepted.
    EXPECT_FALSE(ReadBatchHeaderStrings(std::vector<uint8_t>(700, 0), &subject, &description));
}

TEST(CapBatchLog, LinesEndInCrLfAndAFailedWriteStopsTheLog) {
    const std::string path = ::testing::TempDir() + "/capbatch.log";
    BatchLog log;
    ASSERT_TRUE(log.Open(path));
    log.Line("first");
    log.BlankLine();
    log.Line("No frames were dropped.", "Message: ");
    log.Close();
    // Must be ignored: the exact comparison below would show any byte written after the close.
    log.Line("after the close");
    // Binary mode keeps the line ends as they were written, so the CR LF pairs can be compared.
    std::FILE* f = std::fopen(path.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    char text[128] = {0};
    const size_t n = std::fread(text, 1, sizeof text, f);
    std::fclose(f);
    // Uses the length that was read, since fread adds no terminator.
    EXPECT_EQ(std::string(text, n), "first\r\n\r\nMessage: No frames were dropped.\r\n");

    // A file that cannot grow: the log closes at the failed write and the
    // later lines go nowhere (and nothing fails).
    struct rlimit old {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    // By default this signal ends the process. Ignored, a write beyond the limit returns an error
    // instead, which is what the log has to handle.
    std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = old;
    // Lowers just the soft limit; the hard one stays, so the process may raise the soft one again
    // afterwards.
    small.rlim_cur = 10;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    // Opens the same path again. The file held 43 bytes, so the final size check also needs the
    // open to empty it.
    ASSERT_TRUE(log.Open(path));
    // Six characters and CR LF make 8 bytes, which fit in 10; the next line finds room for two.
    log.Line("123456");
    EXPECT_TRUE(log.IsOpen());
    log.Line("this one does not fit");
    // Checked straight after the line, so the failure has to be noticed at that write and not at a
    // later flush or close.
    EXPECT_FALSE(log.IsOpen());
    log.Line("x");
    // The limit applies to the whole process. It goes back up before the signal regains its
    // default action, so no write in between can end the test run.
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, SIG_DFL);
    EXPECT_LE(std::filesystem::file_size(path), 10u);
}
