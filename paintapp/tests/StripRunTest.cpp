// The program run headless with an input script, as a user would work: a
// new document of a custom size, rate and length through File New, a click
// on a cell of the frame strip to go to its frame, a cue point, Save As with
// a title, description and preview picture, Close, Open Work File and Exit.
// The saved work file holds all of it.

#include <string>
#include <vector>

#include "files/framestore/ZCFile.h"
#include "paintapp/document/tests/FbTestFiles.h"
#include "paintapp/tests/FbAppFixture.h"
#include "tests/TestSupport.h"

namespace {

class StripRunTest : public FbAppTest {};

TEST_F(StripRunTest, NewDocumentStripClickSaveAsAndReopen) {
    const std::string root = kntest::RootFolder(), work = root + "/movie.zfb";
    run.reset();
    app.reset();
    // Cell 3 of the strip (60 x 45 thumbnails of a 4:3 frame, a pitch of
    // 62) shows frame 4, whose time code at 15 frames a second is 00:00:00:03.
    // Frame 12 is the preview picture: the picker starts at frame 1.
    std::vector<std::string> steps{"timeout 30", "wait framebrush*", "menu File>New...", "click #1802",
                                   "set #1835 320", "set #1836 240", "set #1841 15", "set #1831 0",
                                   "set #1832 2", "set #1833 0", "click #1", "click #1655 191 20",
                                   // the picker tool: a click in the view paints nothing
                                   "click Pck", "click Frame1 - 00:00:00:03 - 1:1 5 5",
                                   // a cue point at frame 8
                                   "click #1654 435 3", "menu File>Save As...", "set #1152 " + work,
                                   "set #1831 Movie", "set #1832 A test movie", "click #1864"};
    for (int i = 1; i < 12; ++i)
        steps.push_back("click >");
    // Saved, closed and opened again through the Open Work File dialog: its
    // view shows the first frame.
    for (const std::string& s : {std::string("click #1"), std::string("click #1"), std::string("menu File>Close"),
                                 std::string("menu File>Open Work File..."), "set #1152 " + work,
                                 std::string("click #1"), std::string("click movie.zfb - 00:00:00:00 - 1:1 5 5"),
                                 std::string("menu File>Exit")})
        steps.push_back(s);
    std::string script;
    for (const std::string& step : steps)
        script += step + "\n";
    std::string output;
    const int code = FbRunScripted(script, {}, &output);
    ASSERT_EQ(code, 0) << output;

    SetUp();
    CFrbDoc* doc = OpenWork(work);
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ(doc->m_nWidth, 320);
    EXPECT_EQ(doc->m_nHeight, 240);
    EXPECT_EQ(doc->m_nLast - doc->m_nFirst + 1, 30);
    EXPECT_FLOAT_EQ(doc->m_fRate, 15.0f);
    CZCFile file;
    ASSERT_TRUE(file.fnOpenZCFile(work.c_str(), 1));
    unsigned char title[261] = {0}, text[1025] = {0};
    ASSERT_TRUE(file.fnLoadDescription(title, 260, text, 1024));
    EXPECT_STREQ(reinterpret_cast<char*>(title), "Movie");
    EXPECT_STREQ(reinterpret_cast<char*>(text), "A test movie");
    tagZCFHEADER header{};
    ASSERT_TRUE(file.fnLoadHeader(&header, sizeof header));
    EXPECT_TRUE(header.bPreview);
    file.fnCloseZCFile(0);
    ASSERT_EQ(doc->m_cues.size(), 1u);
    EXPECT_EQ(doc->m_cues[0].nFrame, 8);
    EXPECT_STREQ(doc->m_cues[0].szName, "&p");
    if (kntest::HaveTool("gsf")) {
        std::string list;
        ASSERT_EQ(kntest::RunTool({"gsf", "list", work}, &list), 0);
        for (const char* stream : {" S1\n", " S2\n", " S3\n", " S4\n", " S5\n", " S6\n", " S7\n"})
            EXPECT_NE(list.find(stream), std::string::npos) << stream << list;
    }
}

// A still opened as a clip of a chosen length and rate, and part of a
// video opened through Range, each saved as a work file by the script and
// opened again here.
TEST_F(StripRunTest, OpenAStillAsAClipAndARangeOfAVideo) {
    const std::string root = kntest::RootFolder();
    const std::string still = fbtest::MakeImage("still.png", 64, 48, 200, 30, 40);
    const std::string clip = fbtest::MakeFfv1Clip("clip40.avi", 64, 48, 40, "25");
    if (still.empty() || clip.empty())
        GTEST_SKIP() << "no ImageMagick or ffmpeg";
    run.reset();
    app.reset();
    const std::string stillWork = root + "/still.zfb", rangeWork = root + "/range.zfb";
    // 45 frames at 12.5 frames a second: 3 seconds of 13 frames and 6; the
    // range dialog's fields are the frames' time codes from 0 (5..14).
    const std::vector<std::string> steps{
        "timeout 30", "wait framebrush*", "menu File>Open Images...", "set #1152 " + still, "click #1841",
        "key End Shift+Home", "type 12.5", "set #1831 0", "set #1832 3", "set #1833 6", "click #1",
        "menu File>Save As...", "set #1152 " + stillWork, "click #1", "menu File>Open Video...", "click #1152",
        "key End Shift+Home", "type " + clip.substr(0, clip.rfind('/')), "key Enter", "set #1120 clip40.avi", "click #10016", "set #1831 00", "set #1832 00",
        "set #1833 04", "set #1834 00", "set #1835 00", "set #1836 13", "click #1", "click #1",
        "menu File>Save As...", "set #1152 " + rangeWork, "click #1", "menu File>Exit"};
    std::string script;
    for (const std::string& step : steps)
        script += step + "\n";
    std::string output;
    ASSERT_EQ(FbRunScripted(script, {}, &output), 0) << output;

    CZCFile file;
    tagZCFHEADER header{};
    ASSERT_TRUE(file.fnOpenZCFile(stillWork.c_str(), 1));
    ASSERT_TRUE(file.fnLoadHeader(&header, sizeof header));
    file.fnCloseZCFile(0);
    EXPECT_EQ(header.nFrames, 45);
    EXPECT_EQ(header.wRateNum, 12500);
    EXPECT_EQ(header.wRateDen, 1000);

    SetUp();
    CFrbDoc* doc = OpenWork(rangeWork);
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ(doc->m_nLast - doc->m_nFirst + 1, 10);
    EXPECT_EQ(doc->m_nBaseFirst, 4);
    EXPECT_EQ(doc->m_nBaseLast, 13);
}

} // namespace
