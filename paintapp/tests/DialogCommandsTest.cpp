// The program's document commands through their dialogs: what the user
// accepts there is what the new or opened document gets.

#include <gtest/gtest.h>

#include <cmath>

#include "paintapp/dialogs/FileNewDlg.h"
#include "paintapp/document/Settings.h"
#include "paintapp/tests/FbAppFixture.h"
#include "platform/user/User.h"

namespace {

TEST_F(FbAppTest, FileNewMakesTheDocumentItsDialogDescribes) {
    ASSERT_TRUE(Start());
    FrbNewDocumentSize() = {0, 0};
    // Cancelled: no document.
    driver.OnModal([&](kn::ModalLoop& loop) { driver.Click(::GetDlgItem(loop.window, IDCANCEL)); });
    Command(57600);
    EXPECT_TRUE(FbDocuments(*app).empty());

    // Accepted with the defaults: 320 x 240, 15 frames at 29.97.
    driver.OnModal([&](kn::ModalLoop& loop) { driver.Click(::GetDlgItem(loop.window, IDOK)); });
    Command(57600);
    std::vector<CFrbDoc*> docs = FbDocuments(*app);
    ASSERT_EQ(docs.size(), 1u);
    EXPECT_EQ(docs[0]->m_nWidth, 320);
    EXPECT_EQ(docs[0]->m_nHeight, 240);
    EXPECT_EQ(docs[0]->m_nLast - docs[0]->m_nFirst + 1, 15);
    EXPECT_EQ(std::lround(docs[0]->m_fRate * 1000), 29970);

    // A custom size and another length.
    driver.OnModal([&](kn::ModalLoop& loop) {
        HWND dlg = loop.window;
        driver.Click(::GetDlgItem(dlg, 1802));
        ::SetDlgItemTextA(dlg, 1835, "200");
        ::SetDlgItemTextA(dlg, 1833, "20");
        driver.Click(::GetDlgItem(dlg, IDOK));
    });
    Command(57600);
    docs = FbDocuments(*app);
    ASSERT_EQ(docs.size(), 2u);
    EXPECT_EQ(docs[1]->m_nWidth, 200);
    EXPECT_EQ(docs[1]->m_nHeight, 150);
    EXPECT_EQ(docs[1]->m_nLast - docs[1]->m_nFirst + 1, 20);
    EXPECT_EQ(FrbSettingsValues().nFileNewFrames, 20);
}

} // namespace
