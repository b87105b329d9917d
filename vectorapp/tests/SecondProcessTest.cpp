// The vector program and the user's other programs: a second start hands
// its names over, another program's gamma is taken only within its range,
// and the common notification's address sub-codes are refused from outside.

#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/suite/z32base/DisplayQueue.h"
#include "platform/suite/z32base/Queue.h"
#include "platform/user/User.h"
#include "vectorapp/document/VxDoc.h"
#include "vectorapp/view/VxView.h"
#include "vectorapp/tests/VxAppFixture.h"

namespace {

// Each test runs a separate program against the one started in SetUp and judges it from three
// sides: the peer's exit code, the output it prints, and the message boxes and state left in this
// process. Run comes first and pumps messages until the peer has ended; only then do Opened and
// the checks on the frame, the queue or the gamma see the final state.
class SecondProcessTest : public VxAppTest {
public:
    void SetUp() override {
        VxAppTest::SetUp();
        ASSERT_TRUE(Start());
        ASSERT_NE(frame, nullptr);
    }
    // Runs a program while this one answers its messages; its exit code.
    int Run(const std::vector<std::string>& args, std::string* output = nullptr) {
        const std::string out = kntest::RootFolder() + "/peer.out";
        std::vector<std::string> command = {"/bin/sh", "-c", ""};
        std::string line;
        // Single quotes make the shell pass blanks through unchanged, so an argument must not
        // contain a single quote itself.
        for (const std::string& a : args)
            line += "'" + a + "' ";
        command[2] = line + "> '" + out + "'";
        const int pid = kntest::SpawnProgram(command);
        EXPECT_GT(pid, 0);
        // The callback keeps this process answering while it waits; a peer blocked on a sent
        // message would otherwise never get its answer and never end.
        const int code = kntest::WaitProgram(pid, [this] { driver.PumpUntilIdle(); }, 20);
        // Messages that arrived just before the peer ended are still handled here, so callers can
        // check the result at once.
        driver.PumpUntilIdle();
        if (output) {
            std::ifstream in(out);
            output->assign(std::istreambuf_iterator<char>(in), {});
        }
        return code;
    }
    // The names opened since the last call: each missing file's box names it.
    std::vector<std::string> Opened() {
        std::vector<std::string> names;
        // The index lives in the fixture, so a box is looked at in one call only. Boxes with
        // another text are passed over but still counted as seen.
        for (; seen < driver.MessageBoxes().size(); ++seen) {
            const std::string& text = driver.MessageBoxes()[seen].text;
            // The name is what stands before the line break: "/tmp/a.zvx\nFile not found." yields
            // "/tmp/a.zvx".
            const size_t end = text.find("\nFile not found.");
            if (end != std::string::npos)
                names.push_back(text.substr(0, end));
        }
        return names;
    }
    // Index of the first message box Opened has not looked at yet.
    size_t seen = 0;
};

TEST_F(SecondProcessTest, ASecondStartHandsItsQuotedNameToTheFirst) {
    // No file is written under this name, so an attempt to open it must end in the box that Opened
    // reads.
    const std::string name = kntest::ScratchFolder("files") + "/my title.zvx";
    // The name has a blank: the command line quotes it.
    EXPECT_EQ(Run({KN_VX_PROGRAM, name}), 0) << "the second start ends";
    EXPECT_EQ(Opened(), std::vector<std::string>{name});
    // Without names it only raises the first.
    EXPECT_EQ(Run({KN_VX_PROGRAM}), 0);
    // Neither a pending open nor a queued name may remain after a start that brought no names.
    EXPECT_EQ(g_vxOpenPending, 0);
    EXPECT_TRUE(IsQueueEmpty(app->m_hOpenQueue));
    EXPECT_TRUE(Opened().empty());
}

TEST_F(SecondProcessTest, HandOversAreReadWithinTheirSize) {
    std::string output;
    // The peer exits with 0 whether its data is taken or refused; the outcome is in the answer it
    // prints.
    ASSERT_EQ(Run({KN_VX_PEER, "copydata", "raw", "/tmp/a.zvx"}, &output), 0);
    EXPECT_NE(output.find("answer=1"), std::string::npos) << output;
    EXPECT_EQ(Opened(), std::vector<std::string>{"/tmp/a.zvx"}) << "no terminator: cut at its size";
    ASSERT_EQ(Run({KN_VX_PEER, "copydata", "one", "/tmp/b.zvx"}, &output), 0);
    EXPECT_NE(output.find("answer=0"), std::string::npos) << "one byte is refused: " << output;
    EXPECT_TRUE(Opened().empty());
    EXPECT_TRUE(IsQueueEmpty(app->m_hOpenQueue));
}

TEST_F(SecondProcessTest, GammaFromAnotherProgramOnlyWithinItsRange) {
    // Set before the command, because Command pumps until idle and the dialog's modal loop runs
    // inside that call.
    driver.OnModal([this](kn::ModalLoop& loop) { driver.Click(::GetDlgItem(loop.window, IDOK)); });
    Command(ID_FILE_NEW);
    CVxView* view = VxCurrentView();
    ASSERT_NE(view, nullptr);
    struct Case {
        const char *r, *g, *b;
        bool applied;
    } cases[] = {{"1.5", "2.0", "0.5", true}, {"20", "1", "1", false}, {"nan", "1", "1", false}};
    for (const Case& c : cases) {
        // Back to 1.0 for each case, so that a refused gamma shows as an unchanged 1.0 and not as
        // the value of the case before.
        disp32NewScreenGamma(1.0, 1.0, 1.0);
        const int repaints = view->m_nRepaints;
        ASSERT_EQ(Run({KN_VX_PEER, "gamma", c.r, c.g, c.b}), 0) << c.r;
        double r = 0, g = 0, b = 0;
        disp32GetScreenGamma(&r, &g, &b);
        // Red stands for the triple. 1.5 is exact in binary, so the comparison needs no tolerance;
        // "20" and "nan" must leave 1.0.
        EXPECT_EQ(r, c.applied ? std::strtod(c.r, nullptr) : 1.0) << c.r;
        // The count is taken after the reset, and a refused gamma must not repaint the view
        // either.
        EXPECT_EQ(view->m_nRepaints > repaints, c.applied) << c.r;
        (void)g;
        (void)b;
    }
}

TEST_F(SecondProcessTest, AddressSubCodesAreRefusedFromAnotherProgram) {
    frame->m_wndStatusBar.ShowWindow(SW_SHOW);
    const CString before = frame->m_wndStatusBar.GetPaneText(0);
    for (const char* sub : {"10", "13", "15", "11"}) {
        std::string output;
        ASSERT_EQ(Run({KN_VX_PEER, "notify", sub}, &output), 0) << sub;
        // The peer's value must still read 12345 after the call, and the answer must be 0, for
        // each sub-code.
        EXPECT_NE(output.find("value=12345"), std::string::npos) << sub << ": " << output;
        EXPECT_NE(output.find("answer=0"), std::string::npos) << sub << ": " << output;
    }
    EXPECT_EQ(frame->m_wndStatusBar.GetPaneText(0), before) << "sub-code 15 read nothing";
}

} // namespace
