// Start-up: the command line, the splash, the fixed strings, the
// registration record and the single instance across processes.

#include <csignal>
#include <cstring>
#include <unistd.h>

#include "audioeditor/app/tests/AEAppTestEnv.h"
#include "audioeditor/core/AEDoc.h"
#include "platform/suite/aerc/Aerc.h"
#include "platform/suite/z32cfg/Z32Cfg.h"
#include "platform/suite/z32fido/Z32Fido.h"
#include "tests/TestSupport.h"

namespace {

using namespace aetest;

// Quoted names may be several, and a missing closing quote ends at the end of the line. An
// unquoted line is one name, spaces inside it included and those around it dropped. A line that
// begins with a switch gives no names, yet a leading slash alone does not make a switch:
// "/sounds/take1.wav" is a file, "/n" is not.
TEST(CommandLine, NamesAndSwitches) {
    struct Case {
        const char* line;
        std::vector<std::string> files;
        bool noSplash;
    } cases[] = {
        {"\"/a/one.wav\" \"/b/two words.wav\"", {"/a/one.wav", "/b/two words.wav"}, false},
        {"/sounds/take one.wav", {"/sounds/take one.wav"}, false},
        {"  /sounds/take1.wav   ", {"/sounds/take1.wav"}, false},
        {"-N /sounds/take1.wav", {}, true},
        {"-n", {}, true},
        {"/n", {}, true},
        {"\"/s/x.wav\" /n", {"/s/x.wav"}, true},
        {"-X \"/s/x.wav\"", {}, false},
        {"", {}, false},
        {"\"/s/unclosed.wav", {"/s/unclosed.wav"}, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(AECommandLineFiles(c.line), c.files) << c.line;
        EXPECT_EQ(AENoSplashSwitch(c.line), c.noSplash) << c.line;
    }
}

// Compares the record byte by byte, since its layout is what other programs read. Filling it with
// 0xEE first exposes each byte that AEBuildRegistration leaves unset.
TEST(Registration, TheRecordOfTheEditor) {
    ZFDREGISTER record;
    std::memset(&record, 0xEE, sizeof record);
    AEBuildRegistration(&record, 0x01020304, "Wave Editor", "/opt/kinovia/wavedit",
                        reinterpret_cast<HWND>(static_cast<uintptr_t>(0x1234ABCD5678EF90ull)), 0x4B4E5636);
    unsigned char expected[464] = {};
    // Numbers lie with the low byte first, so 0x01020304 is stored as 4, 3, 2, 1.
    const unsigned char pid[] = {4, 3, 2, 1};
    std::memcpy(expected + 0, pid, 4);
    std::memcpy(expected + 4, "Wave Editor", 11);
    std::memcpy(expected + 36, "AEClass", 7);
    std::memcpy(expected + 68, "/opt/kinovia/wavedit", 20);
    expected[329] = 6;
    // Only the low 32 bits of the window handle are kept: 0x1234ABCD5678EF90 becomes 0x5678EF90,
    // stored as 90 EF 78 56.
    const unsigned char window[] = {0x90, 0xEF, 0x78, 0x56};
    std::memcpy(expected + 332, window, 4);
    expected[336] = 0x20;
    const unsigned char family[] = {0x36, 0x56, 0x4E, 0x4B};
    std::memcpy(expected + 460, family, 4);
    EXPECT_EQ(std::memcmp(&record, expected, sizeof expected), 0);
}

class StartTest : public EditorTest {};

TEST_F(StartTest, ACommandLineFileOpensAsADocument) {
    const std::string wav = SoxSound("take1.wav", 22050, 2, 16, 2.0);
    if (wav.empty())
        GTEST_SKIP() << "sox is not installed";
    ASSERT_TRUE(Start("\"" + wav + "\" /n"));
    ASSERT_EQ(AEDocCount, 1);
    // Two seconds at 22050 Hz are 44100 frames; a frame holds both channels and counts once.
    EXPECT_EQ(AEDocFrames(AECurDoc), 44100u);
    ASSERT_TRUE(IsWindow(AEDoc(AECurDoc)->hwnd));
    char title[256] = {0};
    GetWindowTextA(AEDoc(AECurDoc)->hwnd, title, sizeof title);
    // Searching backwards from position 0 can match only at the start, so the title must begin
    // with the file name but may go on after it.
    EXPECT_EQ(std::string(title).rfind("take1.wav", 0), 0u) << title;
    EXPECT_TRUE(Boxes().empty());
    driver->SaveSnapshot(AEhwndFrame, kntest::ScratchFolder("shots") + "/document.png");
}

TEST_F(StartTest, TheSplashClosesAfterASecondOrAtTheFirstKey) {
    ASSERT_TRUE(Start(""));
    ASSERT_NE(AEhwndSplash, nullptr);
    // 999 ms leave the splash up and 2 more take the clock to 1001, just past the second.
    driver->Advance(999);
    EXPECT_NE(AEhwndSplash, nullptr);
    driver->Advance(2);
    EXPECT_EQ(AEhwndSplash, nullptr);
    // The first program is ended so that the second start shows a new splash, this time closed by
    // a key.
    Stop();

    ASSERT_TRUE(Start(""));
    ASSERT_NE(AEhwndSplash, nullptr);
    driver->PressKey('A');
    EXPECT_EQ(AEhwndSplash, nullptr) << "a key closes the splash at once";
}

TEST_F(StartTest, NoSplashWhileAnotherProgramOfTheFamilyRuns) {
    // The sleeping program only lends its process id, so the record belongs to a process that is
    // alive during the start.
    const int other = kntest::SpawnProgram({"/bin/sleep", "30"});
    ASSERT_GT(other, 0);
    ZFDREGISTER record{};
    record.dwProcessId = static_cast<DWORD>(other);
    std::strncpy(record.szClassName, "OtherClass", sizeof record.szClassName - 1);
    record.dwFamily = Z32CFG_FAMILY;
    ASSERT_EQ(zfdRegister(&record, 1), 1);
    ASSERT_TRUE(Start(""));
    EXPECT_EQ(AEhwndSplash, nullptr);
    // Killed and waited for only after the check, as it has to be running while Start looks for
    // others.
    kill(other, SIGKILL);
    kntest::WaitProgram(other, nullptr);
}

TEST_F(StartTest, AMissingFixedStringEndsTheStartSilently) {
    // The test program's own resources hold the keys and pictures but none
    // of the texts.
    static HINSTANCE own = nullptr;
    // A lambda without captures is needed for the function pointer, so the handle goes through a
    // static variable.
    own = Instance();
    AEResourceLibrary = [] { return own; };
    EXPECT_FALSE(Start("/n"));
    // Put back before the checks, because the second start below needs the real texts.
    AEResourceLibrary = Get_AERC_InstanceHandle;
    EXPECT_TRUE(Boxes().empty());
    EXPECT_EQ(AEhwndFrame, nullptr);
    EXPECT_EQ(FindWindowA("AEClass", nullptr), nullptr);
    // The failed start left nothing behind: the next one is a first start.
    EXPECT_TRUE(Start("/n"));
}

// Makes one allocation in the middle of the start fail and checks that what was built before it is
// taken down again.
TEST_F(StartTest, NoTransferSetsNoStart) {
    // The fourth set's data block cannot be had.
    static int dataBlocks = 0;
    dataBlocks = 0;
    AEGlobalAlloc = [](UINT flags, SIZE_T bytes) -> HGLOBAL {
        // Only blocks of the transfer size are counted; other requests pass through untouched. The
        // first three succeed and the fourth gets null.
        if (bytes == AE_TRANSFER_BYTES && ++dataBlocks == 4)
            return nullptr;
        return GlobalAlloc(flags, bytes);
    };
    EXPECT_FALSE(Start("/n"));
    AEGlobalAlloc = GlobalAlloc;
    // Exactly four: the start gave up at the failure and did not ask for another block.
    EXPECT_EQ(dataBlocks, 4);
    EXPECT_EQ(AEhwndFrame, nullptr);
    EXPECT_EQ(AEhwndMDIClient, nullptr);
    EXPECT_EQ(FindWindowA("AEClass", nullptr), nullptr) << "no frame is left running without its client";
    // This covers the three sets that did get their block: they are released and cleared too.
    for (const AETransferSet& set : AETransfer)
        EXPECT_EQ(set.hData, nullptr);
}

// ---- a single instance across processes -----------------------------------------

std::string Wavedit() {
    return kntest::TreeFolder() + "/wavedit";
}

// This process plays the first instance, and the later ones are real programs that pass on their
// files and exit with 0.
TEST_F(StartTest, LaterStartsHandTheirFilesToTheFirst) {
    const std::string one = SoxSound("one.wav", 8000, 1, 8, 0.5);
    const std::string two = SoxSound("two words.wav", 8000, 1, 16, 0.5);
    const std::string three = SoxSound("three.wav", 11025, 2, 16, 0.5);
    if (one.empty())
        GTEST_SKIP() << "sox is not installed";
    ASSERT_TRUE(Start("/n"));
    // Run while waiting for a child, since the first instance must handle its messages for the
    // child to hand over its file. The extra pump after each wait takes care of what is still
    // queued.
    auto pump = [&] { driver->PumpUntilIdle(); };

    // A later start with an empty line only raises the first.
    int pid = kntest::SpawnProgram({Wavedit()});
    ASSERT_GT(pid, 0);
    EXPECT_EQ(kntest::WaitProgram(pid, pump), 0);
    pump();
    EXPECT_EQ(AEDocCount, 0);

    pid = kntest::SpawnProgram({Wavedit(), one});
    ASSERT_GT(pid, 0);
    EXPECT_EQ(kntest::WaitProgram(pid, pump), 0);
    pump();
    ASSERT_EQ(AEDocCount, 1);
    EXPECT_STREQ(AEDoc(AECurDoc)->path, one.c_str());

    // Two at once: neither file is lost.
    const int a = kntest::SpawnProgram({Wavedit(), two});
    // Both are started before either is waited for, so their hand-overs can overlap.
    const int b = kntest::SpawnProgram({Wavedit(), three});
    ASSERT_GT(a, 0);
    ASSERT_GT(b, 0);
    EXPECT_EQ(kntest::WaitProgram(a, pump), 0);
    EXPECT_EQ(kntest::WaitProgram(b, pump), 0);
    pump();
    EXPECT_EQ(AEDocCount, 3);
    int position = 0;
    EXPECT_EQ(AEFindOpenDoc(two.c_str(), &position), 1);
    EXPECT_EQ(AEFindOpenDoc(three.c_str(), &position), 1);
}

TEST_F(StartTest, AfterTheFirstIsKilledTheNextStartIsTheFirst) {
    const int first = kntest::SpawnProgram({Wavedit(), "/n"});
    ASSERT_GT(first, 0);
    // Wait until it runs: its frame can be found.
    for (int i = 0; i < 500 && !FindWindowA("AEClass", nullptr); ++i)
        usleep(10000);
    // The wait above gives up after 500 pauses of 10 ms, about 5 seconds, so a program that never
    // shows its frame fails here.
    ASSERT_NE(FindWindowA("AEClass", nullptr), nullptr);
    // SIGKILL cannot be caught, so the program has no chance to give up its hold itself.
    kill(first, SIGKILL);
    kntest::WaitProgram(first, nullptr);
    EXPECT_TRUE(Start("/n")) << "the killed program's hold on the name is gone";
    // The frame found under the class name is this process's own, not a remnant of the killed one.
    EXPECT_EQ(FindWindowA("AEClass", nullptr), AEhwndFrame);
}

} // namespace
