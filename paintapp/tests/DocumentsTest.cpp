// Files opened by the program: what each kind of file makes, the titles of
// its documents, files dropped on it, and the frame its view shows.

#include <string>

#include "paintapp/document/tests/FbTestFiles.h"
#include "paintapp/tests/FbAppFixture.h"
#include "paintapp/tools/FrbView.h"
#include "platform/mfc/CRecentFileList.h"

namespace {

std::string Name(const std::string& path) {
    return path.substr(path.find_last_of('/') + 1);
}

TEST_F(FbAppTest, OpensEachKindOfFileOfItsCommandLine) {
    const std::string clip = fbtest::MakeFfv1Clip("clip.avi", 64, 48, 30);
    const std::string photo = fbtest::MakeImage("photo.png", 40, 30, 200, 10, 10);
    if (clip.empty() || photo.empty())
        GTEST_SKIP() << "no ffmpeg or ImageMagick";
    const std::string text = fbtest::MakeTextFile("notes.txt", "not a picture\n");
    ASSERT_TRUE(Start());
    struct Case {
        std::string line;
        BOOL opened;
        int frames;
        const char* box; // a part of the box shown, "" none
    } cases[] = {
        {text, FALSE, 0, "The file is not a video, image or work file the program can open."},
        {"/V /B10 /E19 " + clip, TRUE, 10, ""},
        {clip, TRUE, 30, ""},
        {photo, TRUE, 30, ""},          // no kind: not a video, so an image
        {"/I /D12 " + photo, TRUE, 12, ""},
        {"/V " + text, FALSE, 0, ""},
    };
    size_t documents = 0;
    for (const Case& c : cases) {
        const size_t boxes = driver.MessageBoxes().size();
        EXPECT_EQ(app->OpenFromCommandLine(c.line.c_str(), int(c.line.size())), c.opened) << c.line;
        driver.PumpUntilIdle();
        const std::vector<CFrbDoc*> docs = FbDocuments(*app);
        documents += c.opened ? 1 : 0;
        ASSERT_EQ(docs.size(), documents) << c.line;
        if (c.opened) {
            EXPECT_EQ(docs.back()->m_nLast - docs.back()->m_nFirst + 1, c.frames) << c.line;
            // A new document from a file is not saved yet.
            EXPECT_TRUE(docs.back()->IsModified()) << c.line;
        }
        const std::vector<std::string> texts = FbBoxTexts(driver);
        if (*c.box) {
            ASSERT_EQ(texts.size(), boxes + 1) << c.line;
            EXPECT_NE(texts.back().find(c.box), std::string::npos) << texts.back();
        } else if (c.opened) {
            EXPECT_EQ(texts.size(), boxes) << c.line;
        }
        if (documents == 0)
            EXPECT_EQ(FrbActiveView(), nullptr) << "no frame is left by " << c.line;
    }
    // Video and image files never join the recent files.
    EXPECT_EQ(app->m_pRecentFileList->GetSize() > 0 ? std::string((*app->m_pRecentFileList)[0]) : "", "");
    // The change flag 0x40 alone makes a document modified.
    CFrbDoc* last = FbDocuments(*app).back();
    last->fnSetChangeFlags(0);
    last->SetModifiedFlag(FALSE);
    EXPECT_FALSE(last->IsModified());
    last->fnSetChangeFlags(0x40);
    EXPECT_TRUE(last->IsModified());
    // Closing a document frees its preview project.
    const int freed = CFrbDoc::s_nProjectsFreed;
    last->OnCloseDocument();
    driver.PumpUntilIdle();
    EXPECT_EQ(CFrbDoc::s_nProjectsFreed, freed + 1);
    EXPECT_EQ(FbDocuments(*app).size(), documents - 1);
}

TEST_F(FbAppTest, DroppedFilesOpenInTheirOrderWithNumberedTitles) {
    const std::string a = fbtest::MakeFfv1Clip("a.avi", 40, 32, 3);
    const std::string b = fbtest::MakeImage("b.png", 32, 32, 0, 0, 255);
    const std::string c = fbtest::MakeFfv1Clip("c.avi", 48, 32, 4);
    if (a.empty() || b.empty() || c.empty())
        GTEST_SKIP() << "no ffmpeg or ImageMagick";
    ASSERT_TRUE(Start());
    ASSERT_TRUE(driver.DropFiles(frame->m_hWnd, 300, 300, {a, b, c}));
    driver.PumpUntilIdle();
    const std::vector<CFrbDoc*> docs = FbDocuments(*app);
    ASSERT_EQ(docs.size(), 3u);
    const std::string files[] = {a, b, c};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(std::string(docs[i]->GetTitle()), "Frame Document " + std::to_string(i + 1) + " - " + Name(files[i]));
    }
    EXPECT_EQ(docs[0]->m_nLast - docs[0]->m_nFirst + 1, 3);
    EXPECT_EQ(docs[2]->m_nLast - docs[2]->m_nFirst + 1, 4);
}

TEST_F(FbAppTest, TheViewShowsTheFrameItStepsTo) {
    const std::string clip = fbtest::MakeFfv1Clip("clip.avi", 64, 48, 30);
    if (clip.empty())
        GTEST_SKIP() << "no ffmpeg";
    ASSERT_TRUE(Start("/V /B10 /E19 " + clip));
    CFrbView* view = FrbActiveView();
    ASSERT_NE(view, nullptr);
    RECT image{};
    view->fnGetImageRect(&image);
    const int x = (image.left + image.right) / 2, y = (image.top + image.bottom) / 2;
    // Frame k of the clip is (k, 255 - k, 7) everywhere; the document's
    // i-th frame is the clip's frame 10 + i.
    CFrbDoc* doc = view->GetDocument();
    ASSERT_EQ(doc->m_nLast - doc->m_nFirst, 9);
    for (int i : {9, 0, 5}) {
        ASSERT_TRUE(view->fnGoToFrame(doc->m_nFirst + i, FALSE)) << i;
        driver.PumpUntilIdle();
        const kn::Surface shot = driver.Snapshot(view->m_hWnd);
        ASSERT_TRUE(shot.Contains(x, y));
        const uint32_t pixel = shot.Pixel(x, y);
        const int k = 10 + i;
        EXPECT_NEAR(int((pixel >> 16) & 0xFF), k, 2) << i;
        EXPECT_NEAR(int((pixel >> 8) & 0xFF), 255 - k, 2) << i;
        EXPECT_NEAR(int(pixel & 0xFF), 7, 2) << i;
    }
    driver.SaveSnapshot(frame->m_hWnd, kntest::ScratchFolder("snap") + "/clip.png");
}

} // namespace
