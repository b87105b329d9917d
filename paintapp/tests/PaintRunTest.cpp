// The program run headless with an input script: a rectangle selection
// copied and pasted centred, the pasted clip dropped with a click, turned a
// quarter by the transform panel's button, the work saved and the frames
// written as a new video file through the save dialog.

#include <string>

#include "paintapp/document/tests/FbTestFiles.h"
#include "paintapp/tests/FbAppFixture.h"
#include "tests/TestSupport.h"

namespace {

class PaintRunTest : public FbAppTest {};

TEST_F(PaintRunTest, SelectPasteRotateSaveAndMakeAVideo) {
    const std::string clip = fbtest::MakeFfv1Clip("clip.avi", 64, 48, 3);
    if (clip.empty() || !kntest::HaveTool("ffprobe"))
        GTEST_SKIP() << "no ffmpeg";
    const std::string root = kntest::RootFolder(), work = root + "/edit.zfb", out = root + "/out.avi";
    ASSERT_TRUE(Start(clip));
    ASSERT_EQ(FbDocuments(*app).size(), 1u);
    ASSERT_TRUE(FbDocuments(*app).front()->fnSaveNewWorkFile(work.c_str()));
    run->Stop();
    run.reset();
    app.reset();

    const std::string view = "edit.zfb - 00:00:00:00 - 1:1 ";
    std::string script;
    for (const std::string& step :
         {std::string("timeout 30"), std::string("wait framebrush*"), std::string("click Sel"),
          "drag " + view + "8 8 24 20", std::string("key Ctrl+C"), std::string("menu Edit>Paste Centred"),
          "click " + view + "40 30", std::string("click Trn"), std::string("click +90"),
          "click " + view + "60 44", std::string("key Ctrl+S"), std::string("menu File>Save as Video..."),
          "set #1152 " + out, std::string("click #1"), std::string("gone *Render*"),
          std::string("menu File>Exit")})
        script += step + "\n";
    std::string output;
    const int code = FbRunScripted(script, {"/W", work}, &output);
    ASSERT_EQ(code, 0) << output;

    std::string probe;
    ASSERT_EQ(kntest::RunTool({"ffprobe", "-v", "error", "-count_frames", "-select_streams", "v:0",
                               "-show_entries", "stream=width,height,nb_read_frames", "-of", "csv=p=0", out},
                              &probe),
              0);
    EXPECT_EQ(probe, "64,48,3\n");

    // The saved work has the turned clip floating on the first frame.
    SetUp();
    CFrbDoc* doc = OpenWork(work);
    ASSERT_NE(doc, nullptr);
    CFrameLayer* L = doc->fnGetLayer(doc->m_nFirst);
    ASSERT_TRUE(L && doc->fnEnsureLoaded(L));
    ASSERT_NE(L->m_pSel, nullptr);
    RECT r{};
    L->m_pSel->fnGetRect(&r);
    EXPECT_EQ(r.right - r.left, 13) << "17 x 13 turned a quarter";
    EXPECT_EQ(r.bottom - r.top, 17);
}

} // namespace
