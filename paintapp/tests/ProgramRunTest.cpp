// The program itself, run headless with an input script as a user would
// work it: the brush chosen on the colour bar, two strokes dragged, the
// second undone and redone, the work saved and the program left. The saved
// file reopens with both strokes.

#include <fstream>
#include <string>

#include "paintapp/document/tests/FbTestFiles.h"
#include "paintapp/tests/FbAppFixture.h"
#include "tests/TestSupport.h"

namespace {

class ProgramRunTest : public FbAppTest {};

TEST_F(ProgramRunTest, AScriptedSessionPaintsUndoesRedoesAndSaves) {
    const std::string clip = fbtest::MakeFfv1Clip("run.avi", 64, 48, 3);
    if (clip.empty())
        GTEST_SKIP() << "no ffmpeg";
    // The work file the session opens and saves in place (the Save As
    // dialog is another part's; here it would be a seam).
    const std::string root = kntest::RootFolder(), work = root + "/run.zfb";
    ASSERT_TRUE(Start(clip));
    ASSERT_EQ(FbDocuments(*app).size(), 1u);
    ASSERT_TRUE(FbDocuments(*app).front()->fnSaveNewWorkFile(work.c_str()));
    // The program hands its command line to a running one: this one ends first.
    run->Stop();
    run.reset();
    app.reset();

    // The view is named by its frame's caption (document, time code, zoom).
    const std::string script = "timeout 30\n"
                               "wait framebrush*\n"
                               "click Br\n"
                               "drag run.zfb - 00:00:00:00 - 1:1 10 10 50 10\n"
                               "drag run.zfb - 00:00:00:00 - 1:1 10 30 50 30\n"
                               "key Ctrl+Z\n"
                               "key Ctrl+Y\n"
                               "key Ctrl+S\n"
                               "menu File>Exit\n";
    std::string output;
    const int code = FbRunScripted(script, {"/W", work}, &output);
    ASSERT_EQ(code, 0) << output;

    SetUp();
    ASSERT_TRUE(Start());
    const std::string line = "/W " + work;
    ASSERT_TRUE(app->OpenFromCommandLine(line.c_str(), int(line.size())));
    driver.PumpUntilIdle();
    const auto docs = FbDocuments(*app);
    ASSERT_EQ(docs.size(), 1u);
    CFrbDoc* doc = docs.front();
    CFrameLayer* L = doc->fnGetLayer(doc->m_nFirst);
    ASSERT_TRUE(L && doc->fnEnsureLoaded(L));
    const auto mask = FbPixels(L->m_mask, 1);
    int w = 0;
    buf32GetWHU(L->m_mask, &w, nullptr, nullptr);
    auto painted = [&](int y) {
        int n = 0;
        for (int x = 0; x < w; ++x)
            n += mask[size_t(y) * size_t(w) + size_t(x)] != 0;
        return n;
    };
    EXPECT_GT(painted(10), 20) << "the first stroke";
    EXPECT_GT(painted(30), 20) << "the second stroke, undone and redone";
    EXPECT_EQ(painted(45), 0);
}

} // namespace
