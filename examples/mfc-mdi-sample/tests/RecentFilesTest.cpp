// The recent-file list: read from the profile into the File menu, moved
// by opens, shortened names, a failed open, the size limit, and a list of a
// program's own section.

#include <filesystem>
#include <fstream>

#include "examples/mfc-mdi-sample/tests/MdiSampleFixture.h"

class RecentFilesTest : public MdiSampleTest {
public:
    // The File menu's texts from the first recent-file command on, as the
    // menu shows them when it opens.
    std::vector<std::string> RecentItems(bool* grayed = nullptr) {
        HMENU bar = ::GetMenu(frame->m_hWnd);
        HMENU file = ::GetSubMenu(bar, 0);
        frame->SendMessage(WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(file), MAKELPARAM(0, FALSE));
        std::vector<std::string> items;
        for (int i = 0; i < ::GetMenuItemCount(file); ++i) {
            UINT id = ::GetMenuItemID(file, i);
            if (id < ID_FILE_MRU_FIRST || id > ID_FILE_MRU_LAST)
                continue;
            char text[256] = {0};
            ::GetMenuStringA(file, i, text, sizeof text, MF_BYPOSITION);
            items.push_back(text);
            if (grayed)
                *grayed = (::GetMenuState(file, i, MF_BYPOSITION) & MF_GRAYED) != 0;
        }
        return items;
    }
    std::string Saved(const std::string& name) {
        std::string path = folder + "/" + name;
        std::ofstream(path) << "line\n";
        return path;
    }
    std::string folder = kntest::ScratchFolder("recent");
};

TEST_F(RecentFilesTest, TheProfileFillsTheMenuAndAddMovesToTheFront) {
    bool grayed = false;
    EXPECT_EQ(RecentItems(&grayed), std::vector<std::string>{"Recent File"});
    EXPECT_TRUE(grayed);

    std::string a = Saved("a.txt"), b = Saved("b.txt"), c = Saved("c.txt");
    app->WriteProfileString("Recent File List", "File1", a.c_str());
    app->WriteProfileString("Recent File List", "File2", ""); // an empty entry is skipped
    app->WriteProfileString("Recent File List", "File3", b.c_str());
    app->WriteProfileString("Recent File List", "File4", std::string(400, 'x').c_str()); // beyond the path limit
    app->LoadStdProfileSettings(4);
    std::vector<std::string> items = RecentItems(&grayed);
    ASSERT_EQ(items.size(), 2u);
    EXPECT_FALSE(grayed);
    EXPECT_EQ(items[0].substr(0, 3), "&1 ");
    EXPECT_NE(items[0].find("a.txt"), std::string::npos);
    EXPECT_NE(items[1].find("b.txt"), std::string::npos);
    // Long folders are shortened around "...", the name kept.
    EXPECT_LE(items[0].size(), 3u + AFX_ABBREV_FILENAME_LEN);
    EXPECT_NE(items[0].find("..."), std::string::npos);

    app->AddToRecentFileList(c.c_str());
    app->AddToRecentFileList(b.c_str());
    CRecentFileList& list = *app->m_pRecentFileList;
    EXPECT_EQ(std::string(list[0]), b);
    EXPECT_EQ(std::string(list[1]), c);
    EXPECT_EQ(std::string(list[2]), a);
    EXPECT_TRUE(list[3].IsEmpty());

    // "a.txt" and "A.txt" are two files.
    std::string upper = Saved("A.txt");
    app->AddToRecentFileList(upper.c_str());
    app->AddToRecentFileList(a.c_str());
    EXPECT_EQ(std::string(list[0]), a);
    EXPECT_EQ(std::string(list[1]), upper);

    // Kept in the profile.
    app->SaveStdProfileSettings();
    EXPECT_EQ(std::string(app->GetProfileString("Recent File List", "File2")), upper);
}

TEST_F(RecentFilesTest, AnEntryThatNoLongerOpensLeavesTheList) {
    // A document saved under a name enters the list.
    std::string kept = folder + "/kept.txt";
    Command(ID_FILE_NEW);
    AnswerFileDialog(kept);
    Command(ID_FILE_SAVE_AS);
    Command(ID_FILE_CLOSE);
    ASSERT_EQ(ChildCount(), 0);
    std::string gone = Saved("gone.txt");
    app->AddToRecentFileList(gone.c_str());
    std::filesystem::remove(gone);
    int boxes = 0;
    driver.OnModal([&](kn::ModalLoop& loop) {
        ++boxes;
        driver.Click(::GetDlgItem(loop.window, IDOK));
    });
    Command(ID_FILE_MRU_FILE1);
    EXPECT_EQ(boxes, 1);
    EXPECT_EQ(ChildCount(), 0);
    CRecentFileList& list = *app->m_pRecentFileList;
    EXPECT_EQ(std::string(list[0]), kept);
    EXPECT_TRUE(list[1].IsEmpty());
    // The one left opens.
    Command(ID_FILE_MRU_FILE1);
    ASSERT_NE(ActiveDoc(), nullptr);
    EXPECT_EQ(std::string(ActiveDoc()->GetPathName()), kept);
}

TEST_F(RecentFilesTest, ListsOfTheirOwnKeepTheirSectionSizeAndNameLength) {
    struct Case {
        int size;
        int expected;
    };
    // More than sixteen would reach commands past the list's (Clear is next).
    for (Case c : {Case{4, 4}, Case{16, 16}, Case{17, 16}, Case{100, 16}}) {
        CRecentFileList list(0, "MRU", "File%d", c.size);
        EXPECT_EQ(list.GetSize(), c.expected) << c.size;
    }
    app->LoadStdProfileSettings(17);
    EXPECT_EQ(app->m_pRecentFileList->GetSize(), 16);

    // A program's list in its own section, names at most 30 characters.
    CRecentFileList list(0, "Capture Files", "File%d", 4, 30);
    std::string deep = folder + "/a-rather-long-folder-name/another-folder/clip.avi";
    std::filesystem::create_directories(folder + "/a-rather-long-folder-name/another-folder");
    std::ofstream(deep) << "x";
    list.Add(deep.c_str());
    list.WriteList();
    EXPECT_EQ(std::string(app->GetProfileString("Capture Files", "File1")), deep);
    EXPECT_TRUE(app->GetProfileString("Recent File List", "File1").IsEmpty());
    CString shown;
    ASSERT_TRUE(list.GetDisplayName(shown, 0, nullptr, 0));
    EXPECT_LE(shown.GetLength(), 30);
    EXPECT_NE(std::string(shown).find("clip.avi"), std::string::npos);
    CRecentFileList again(0, "Capture Files", "File%d", 4, 30);
    again.ReadList();
    EXPECT_EQ(std::string(again[0]), deep);
}
