// The recent files of the File menu: a missing one is reported and leaves
// the list, and the number shown follows the preferences.

#include <filesystem>

#include "platform/mfc/CRecentFileList.h"
#include "platform/user/User.h"
#include "vectorapp/document/VxSettings.h"
#include "vectorapp/tests/VxAppFixture.h"

namespace {

// Names are put into the program's list and read back both from the list and from the File menu,
// which is refilled when it opens. No test creates the files, as a name is listed whether or not
// its file exists.
class RecentFileTest : public VxAppTest {
public:
    void SetUp() override {
        VxAppTest::SetUp();
        ASSERT_TRUE(Start());
        ASSERT_NE(app->m_pRecentFileList, nullptr);
        folder = kntest::ScratchFolder("recent");
    }
    void TearDown() override {
        // The count is a global setting that a test lowers to 4, so 9 is put back for the next
        // one.
        VxPreferences().m_nMRU = 9;
        VxAppTest::TearDown();
    }
    // The recent-file commands the File menu holds once it is opened.
    std::vector<UINT> RecentItemsShown() {
        HMENU file = ::GetSubMenu(::GetMenu(frame->m_hWnd), 0);
        // Sent by hand because nothing opens the menu here; the frame fills in the recent files on
        // this message.
        frame->SendMessage(WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(file), 0);
        std::vector<UINT> ids;
        for (int i = 0; i < ::GetMenuItemCount(file); ++i) {
            const UINT id = ::GetMenuItemID(file, i);
            // Separators report id 0 and submenus -1, so neither falls in the range.
            if (id >= ID_FILE_MRU_FIRST && id <= ID_FILE_MRU_LAST)
                ids.push_back(id);
        }
        return ids;
    }
    static std::vector<UINT> Ids(int count) {
        std::vector<UINT> ids;
        for (int i = 0; i < count; ++i)
            ids.push_back(ID_FILE_MRU_FIRST + static_cast<UINT>(i));
        return ids;
    }
    void AddNames(int count) {
        for (int i = 0; i < count; ++i)
            app->AddToRecentFileList((folder + "/title" + std::to_string(i) + ".zvx").c_str());
    }
    std::string folder;
};

TEST_F(RecentFileTest, AMissingFileIsReportedAndLeavesTheList) {
    const std::string shortName = folder + "/gone.zvx";
    const std::string longName = folder + "/" + std::string(60, 'x') + ".zvx";
    ASSERT_LT(shortName.size(), 50u);
    app->AddToRecentFileList(shortName.c_str());
    app->AddToRecentFileList(longName.c_str());
    struct Case {
        std::string shown;
        std::string left; // the first entry afterwards
    } cases[] = {
        {longName.substr(0, 50) + "...", shortName},
        {shortName, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown);
        const size_t before = driver.MessageBoxes().size();
        // The same command serves both cases: the name added last is first in the list, and once
        // it is removed the short one moves up to its place.
        Command(ID_FILE_MRU_FIRST);
        ASSERT_EQ(driver.MessageBoxes().size(), before + 1);
        EXPECT_EQ(driver.MessageBoxes().back().text, "The file \"" + c.shown + "\" cannot be found.");
        EXPECT_EQ(driver.MessageBoxes().back().caption, "Vectoria");
        EXPECT_EQ(std::string((*app->m_pRecentFileList)[0]), c.left);
    }
    EXPECT_EQ(RecentItemsShown(), Ids(1)) << "only the placeholder";
    HMENU file = ::GetSubMenu(::GetMenu(frame->m_hWnd), 0);
    EXPECT_NE(::GetMenuState(file, ID_FILE_MRU_FIRST, MF_BYCOMMAND) & MF_GRAYED, 0u);
}

TEST_F(RecentFileTest, TheMissingNameIsCutAtACharacterBoundary) {
    const std::string e = "\xC3\xA9"; // one character, two bytes
    // The limit counts characters, not bytes. 49 letters and two accented ones make 51 characters,
    // so the last goes and the dots come; with a single accented one the name has 50 characters in
    // 51 bytes and stays whole.
    struct Case {
        std::string name, shown;
    } cases[] = {
        {std::string(49, 'a') + e + e, std::string(49, 'a') + e + "..."},
        {std::string(49, 'a') + e, std::string(49, 'a') + e},
        {std::string(50, 'a'), std::string(50, 'a')},
        {std::string(51, 'a'), std::string(50, 'a') + "..."},
        {std::string(60, 'b').replace(0, 0, e + e), e + e + std::string(48, 'b') + "..."},
    };
    for (const Case& c : cases) {
        const size_t before = driver.MessageBoxes().size();
        app->fnShowMissingFile(c.name.c_str());
        ASSERT_EQ(driver.MessageBoxes().size(), before + 1);
        EXPECT_EQ(driver.MessageBoxes().back().text, "The file \"" + c.shown + "\" cannot be found.") << c.name;
    }
}

TEST_F(RecentFileTest, TheMenuShowsAsManyAsThePreferencesSay) {
    AddNames(9);
    EXPECT_EQ(RecentItemsShown(), Ids(9));

    VxPreferences().m_nMRU = 4;
    app->fnSetRecentFileCount(4);
    EXPECT_EQ(RecentItemsShown(), Ids(4));
    // Lowering the count empties the entries from 4 up instead of hiding them, which is why
    // raising it to 9 again still shows 4 until new names arrive.
    for (int i = 4; i < 9; ++i)
        EXPECT_TRUE((*app->m_pRecentFileList)[i].IsEmpty()) << i;
    // Both names were dropped by the cut, so they come in at the front and push out the two oldest
    // of the four left.
    AddNames(2);
    EXPECT_EQ(RecentItemsShown(), Ids(4)) << "new names do not bring the hidden ones back";

    VxPreferences().m_nMRU = 9;
    app->fnSetRecentFileCount(9);
    EXPECT_EQ(RecentItemsShown(), Ids(4)) << "the emptied entries stay empty";
    AddNames(9);
    EXPECT_EQ(RecentItemsShown(), Ids(9));
}

} // namespace
