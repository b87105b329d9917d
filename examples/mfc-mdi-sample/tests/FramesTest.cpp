// The main frame's other duties: the status bar's panes and lock
// indicators, files dropped on it, the end of the session, and the
// documents' idle time.

#include <filesystem>

#include "examples/mfc-mdi-sample/tests/MdiSampleFixture.h"

class FramesTest : public MdiSampleTest {
public:
    std::string SavedDocument(const std::string& name) {
        Command(ID_FILE_NEW);
        std::string path = kntest::ScratchFolder("frames") + "/" + name;
        AnswerFileDialog(path);
        Command(ID_FILE_SAVE_AS);
        Command(ID_FILE_CLOSE);
        return path;
    }
};

TEST_F(FramesTest, TheStatusBarSizesItsPanesAndShowsTheLocks) {
    CStatusBar& bar = frame->m_wndStatusBar;
    EXPECT_EQ(bar.CommandToIndex(ID_INDICATOR_CAPS), 1);
    EXPECT_EQ(bar.CommandToIndex(ID_INDICATOR_SCRL), 3);
    EXPECT_EQ(bar.CommandToIndex(ID_TEST_APP), -1);
    // Pane 0 takes what the indicators leave; "SCRL" is wider than "NUM".
    CRect bars, prompt, num, scrl;
    bar.GetClientRect(&bars);
    bar.GetItemRect(0, &prompt);
    bar.GetItemRect(2, &num);
    bar.GetItemRect(3, &scrl);
    EXPECT_GT(prompt.Width(), bars.Width() / 2);
    EXPECT_GT(scrl.Width(), num.Width());
    EXPECT_LE(scrl.right, bars.right);
    // The lock indicators follow the keyboard at idle time (an indicator
    // that is off is not drawn).
    EXPECT_EQ(std::string(bar.GetPaneText(1)), "CAP");
    EXPECT_TRUE(bar.GetPaneStyle(1) & SBPS_DISABLED);
    driver.PressKey(VK_CAPITAL);
    frame->PostMessage(WM_NULL);
    driver.PumpUntilIdle();
    EXPECT_FALSE(bar.GetPaneStyle(1) & SBPS_DISABLED);
    EXPECT_TRUE(bar.GetPaneStyle(2) & SBPS_DISABLED);
    driver.PressKey(VK_CAPITAL);
    frame->PostMessage(WM_NULL);
    driver.PumpUntilIdle();
    EXPECT_TRUE(bar.GetPaneStyle(1) & SBPS_DISABLED);
}

TEST_F(FramesTest, AFileDroppedOnTheFrameOpens) {
    std::string path = SavedDocument("dropped.smp");
    ASSERT_EQ(ChildCount(), 0);
    CRect client;
    frame->GetClientRect(&client);
    EXPECT_TRUE(driver.DropFiles(frame->m_hWnd, client.Width() / 2, client.Height() / 2, {path}));
    ASSERT_NE(ActiveDoc(), nullptr);
    EXPECT_EQ(std::string(ActiveDoc()->GetPathName()), std::filesystem::canonical(path).string());
}

TEST_F(FramesTest, TheEndOfTheSessionAsksAboutChangedDocuments) {
    Command(ID_FILE_NEW);
    Command(ID_TEST_ADD_LINE);
    int asked = 0;
    driver.OnModal([&](kn::ModalLoop& loop) {
        ++asked;
        driver.Click(::GetDlgItem(loop.window, IDCANCEL));
    });
    EXPECT_EQ(frame->SendMessage(WM_QUERYENDSESSION), FALSE);
    EXPECT_EQ(asked, 1);
    ASSERT_NE(ActiveDoc(), nullptr);
    EXPECT_TRUE(ActiveDoc()->IsModified());
    // Nothing changed: the session may end without a question.
    ActiveDoc()->SetModifiedFlag(FALSE);
    EXPECT_NE(frame->SendMessage(WM_QUERYENDSESSION), FALSE);
    EXPECT_EQ(asked, 1);
}

TEST_F(FramesTest, DocumentsGetTheApplicationsIdleTime) {
    Command(ID_FILE_NEW);
    CTextDoc* doc = ActiveDoc();
    ASSERT_NE(doc, nullptr);
    int before = doc->m_nIdles;
    frame->PostMessage(WM_NULL);
    driver.PumpUntilIdle();
    EXPECT_GT(doc->m_nIdles, before);
}

TEST_F(FramesTest, MissingResourcesFailTheirCalls) {
    // A tool bar without its resource, indicators without their strings.
    CToolBar bar;
    ASSERT_TRUE(bar.Create(frame));
    EXPECT_FALSE(bar.LoadToolBar(9999));
    CStatusBar status;
    ASSERT_TRUE(status.Create(frame));
    const UINT unknown[] = {ID_SEPARATOR, 9998};
    EXPECT_FALSE(status.SetIndicators(unknown, 2));
    // A frame whose menu does not exist is not made (and deletes itself).
    auto* pFrame = new CFrameWnd;
    EXPECT_FALSE(pFrame->LoadFrame(9997));
    // A sheet with a page whose template is missing.
    CPropertySheet sheet("Missing");
    CPropertyPage page(9996);
    sheet.AddPage(&page);
    EXPECT_EQ(sheet.DoModal(), -1);
}
