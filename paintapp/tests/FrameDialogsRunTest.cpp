// The program run headless with an input script over a 40-frame MJPEG
// clip, as a user would work through the frame and display dialogs:
// insert, duplicate and delete frames, cue points added, renamed and jumped
// to, a play range, the onion skin with Apply, the layers' transparency, a
// background colour and a bar switched off; then Save As. The work file
// opens again with all of it. Each dialog leaves a snapshot.

#include <string>
#include <vector>

#include "paintapp/document/tests/FbTestFiles.h"
#include "paintapp/tests/FbAppFixture.h"
#include "tests/TestSupport.h"

namespace {

class FrameDialogsRunTest : public FbAppTest {};

TEST_F(FrameDialogsRunTest, FrameAndDisplayDialogsReachTheSavedWork) {
    const std::string clip = fbtest::MakeMjpegClip("run40.avi", 320, 240, 40);
    if (clip.empty())
        GTEST_SKIP() << "no ffmpeg";
    const std::string root = kntest::RootFolder(), work = root + "/run.zfb", shots = kntest::ScratchFolder();
    run.reset();
    app.reset();
    auto shot = [&](const std::string& name) { return "snapshot " + shots + "/" + name + ".png"; };
    const std::vector<std::string> steps{
        "timeout 30", "wait framebrush*",
        // Five blank frames after frame 10.
        "menu Frames>Go to Frame...", "set #1833 9", shot("go-to"), "click #1",
        "menu Frames>Insert Frames...", "click #1803", "click #1802", "set #1833 5", shot("insert"), "click #1",
        // Frame 3 twice more.
        "menu Frames>Go to Frame...", "set #1833 2", "click #1",
        "menu Frames>Duplicate Frame...", "set #1833 2", shot("duplicate"), "click #1",
        // Frames 1 and 2 go.
        "menu Frames>Delete Frames...", "set #1833 0", "set #1836 1", shot("delete"), "click #1",
        // "intro" at frame 1, "&p" at 12 renamed "spin", then a jump to it.
        "menu Frames>Cue Point List...", "click #1861", "set #1831 intro", "set #1834 0", shot("add-cue"),
        "click #1", "click #1861", "set #1831 &p", "set #1834 11", "click #1", "click #1862",
        "set #1831 spin", shot("edit-cue"), "click #1", shot("cue-list"), "click #1865", "click #1",
        // Frames 5 to 20 play.
        "menu Frames>Play Range...", "set #1833 4", "set #1835 0", "set #1836 19", shot("play-range"), "click #1",
        // Two frames at 50 %, tried with Apply first.
        "menu Frames>Onion Skin...", "set #1831 2", "set #1832 50", "click #1861", shot("onion"), "click #1",
        "menu Frames>Layer Transparency...", "set #1831 40", "click #1811", shot("transparency"), "click #1",
        "menu Frames>Background Colour...", "set #1831 10", "set #1832 20", "set #1833 30", shot("background"),
        "click #1",
        "menu Frames>Area Play Settings...", shot("play-area"), "click #1",
        "menu View>Tool Bars...", "click #1818", shot("tool-bars"), "click #1",
        "menu File>Save As...", "set #1152 " + work, "click #1", "menu File>Exit"};
    std::string script;
    for (const std::string& step : steps)
        script += step + "\n";
    std::string output;
    ASSERT_EQ(FbRunScripted(script, {clip}, &output), 0) << output;

    SetUp();
    ASSERT_TRUE(Start());
    const std::string line = "/W " + work;
    ASSERT_TRUE(app->OpenFromCommandLine(line.c_str(), int(line.size())));
    driver.PumpUntilIdle();
    ASSERT_EQ(FbDocuments(*app).size(), 1u);
    CFrbDoc* doc = FbDocuments(*app).front();
    EXPECT_EQ(doc->m_nLast - doc->m_nFirst + 1, 45) << "40 + 5 + 2 - 2";
    ASSERT_EQ(doc->m_cues.size(), 2u);
    EXPECT_EQ(doc->m_cues[0].nFrame, 1);
    EXPECT_STREQ(doc->m_cues[0].szName, "intro");
    EXPECT_EQ(doc->m_cues[1].nFrame, 12);
    EXPECT_STREQ(doc->m_cues[1].szName, "spin");
    EXPECT_EQ(doc->m_nPlayIn, 5);
    EXPECT_EQ(doc->m_nPlayOut, 20);
    EXPECT_EQ(doc->m_onion.m_nCount, 2);
    EXPECT_EQ(doc->m_onion.m_nOpacity, 50);
    EXPECT_EQ(doc->m_crBack, RGB(10, 20, 30));
    for (int f = doc->m_nFirst; f <= doc->m_nLast; ++f)
        ASSERT_EQ(doc->fnGetLayer(f)->m_nTransparency, 40) << f;
}

} // namespace
