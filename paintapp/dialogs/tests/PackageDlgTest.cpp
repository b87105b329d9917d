// The package folder dialog: the sizes as shown, 64-bit sizes and free
// space, a new folder made and entered, a folder without room or that takes
// no files, an unknown free space, and the full paths the package takes.

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "paintapp/dialogs/PackageDlg.h"
#include "paintapp/dialogs/tests/DialogTestSupport.h"
#include "platform/kernel/Profile.h"
#include "platform/user/User.h"
#include "platform/user/controls/Button.h"
#include "tests/TestSupport.h"

namespace {

// The LL suffix makes the products 64 bits wide; 5 x kGiB does not fit in 32.
constexpr long long kGiB = 1024LL * 1024 * 1024;

TEST(PackageSizes, ShownInBytesOrKilobytesWithTheSeparator) {
    // Up to 101376 bytes, which is 99 x 1024, the size is shown in bytes; one more switches to
    // kilobytes. These are rounded to the nearest: 1234567 / 1024 is about 1205.6 and shows as
    // 1,206.
    const struct {
        unsigned long long bytes;
        const char* comma;
        const char* dot;
    } cases[] = {
        {0, "0 bytes", "0 bytes"},
        {999, "999 bytes", "999 bytes"},
        {1000, "1,000 bytes", "1.000 bytes"},
        {101376, "101,376 bytes", "101.376 bytes"},
        {101377, "99 KB", "99 KB"},
        {1234567, "1,206 KB", "1.206 KB"},
        {5ULL * 1024 * 1024 * 1024, "5,242,880 KB", "5.242.880 KB"}, // past 4 GiB
        {1000000 * 1024ULL, "1,000,000 KB", "1.000.000 KB"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FrbPackageSizeText(c.bytes), c.comma) << c.bytes;
    // The thousands separator comes from the profile, so the same sizes are read again with a dot.
    ASSERT_TRUE(WriteProfileString("intl", "sThousand", "."));
    for (const auto& c : cases)
        EXPECT_EQ(FrbPackageSizeText(c.bytes), c.dot) << c.bytes;
    // A null value deletes the entry, so later tests get the default separator back.
    WriteProfileString("intl", "sThousand", nullptr);
}

class PackageDlgTest : public DialogTest {
protected:
    // The working folder is saved before the move into the scratch folder, as the dialog starts
    // from the current one and TearDown has to find its way back.
    void SetUp() override {
        DialogTest::SetUp();
        char cwd[4096] = {0};
        ASSERT_TRUE(::getcwd(cwd, sizeof cwd));
        saved = cwd;
        root = kntest::ScratchFolder("package");
        work = root + "/clip.zfb";
        std::ofstream(work) << "work file";
        // A sparse base of 5 GiB: its size counts, its disk does not.
        base = root + "/clip.avi";
        // Closing the stream creates an empty file, which resize_file then extends without writing
        // any data.
        std::ofstream(base).close();
        std::filesystem::resize_file(base, 5 * kGiB);
        ASSERT_EQ(::chdir(root.c_str()), 0);
        freeSpace = 6 * kGiB;
        // The hook answers for the disk and reads freeSpace at each call, so a test may change the
        // value after SetUp.
        FrbPackageFreeSpaceHook() = [this](const std::string&) { return freeSpace; };
    }
    void TearDown() override {
        // The hook holds a pointer to this fixture, so it must be gone before the fixture is.
        FrbPackageFreeSpaceHook() = nullptr;
        ASSERT_EQ(::chdir(saved.c_str()), 0);
        std::filesystem::remove(base);
        DialogTest::TearDown();
    }
    void Files(CFilePackageDlg& d) {
        d.m_strWorkPath = work;
        d.m_strBasePath = base;
    }
    std::string saved, root, work, base;
    long long freeSpace = 0;
};

TEST_F(PackageDlgTest, SizesPastFourGigabytesAreCountedWhole) {
    // 5 GiB fit in 6 but not in 4. Cut to 32 bits the size would be 1 GiB and would seem to fit in
    // 4, which is what the second case catches. A free space of -1 means unknown and does not stop
    // the package.
    const struct {
        long long free;
        bool done;
    } cases[] = {{6 * kGiB, true}, {4 * kGiB, false}, {-1, true}};
    for (const auto& c : cases) {
        freeSpace = c.free;
        CFilePackageDlg dialog;
        Files(dialog);
        Run(dialog, [&](HWND dlg) {
            EXPECT_EQ(Text(dlg, 1831), root);
            EXPECT_EQ(Text(dlg, 1881), "The package takes 2 files:");
            EXPECT_EQ(Text(dlg, 1885), work + "\n" + base) << "the full paths it takes";
            // The 9 bytes of the work file vanish in the rounding, so the total shows as exactly 5
            // GiB.
            EXPECT_EQ(Text(dlg, 1882), "5,242,880 KB");
            EXPECT_EQ(::IsDlgButtonChecked(dlg, 1801), BST_CHECKED);
            if (c.done) {
                // The dialog starts with 1801 chosen; 1802 is the choice that gives mode 0.
                Press(dlg, 1802);
                Press(dlg, IDOK);
                return;
            }
            EXPECT_TRUE(RefusesOk(dlg)) << "too little space";
            EXPECT_EQ(dialog.m_bDone, 0);
            driver.SaveSnapshot(dlg, kntest::ScratchFolder() + "/package.png");
            Press(dlg, IDCANCEL);
        });
        EXPECT_EQ(dialog.m_bDone, c.done ? 1 : 0) << c.free;
        if (c.done) {
            EXPECT_EQ(dialog.m_strFolder, root);
            EXPECT_EQ(dialog.m_nMode, 0);
        }
    }
}

TEST_F(PackageDlgTest, ANewFolderIsMadeAndEnteredAndTheDialogStays) {
    const std::string made = root + "/made";
    CFilePackageDlg dialog;
    Files(dialog);
    Run(dialog, [&](HWND dlg) {
        // A relative name is taken from the current folder, so this means root/made, and the edit
        // shows the full path once the folder is made.
        TypeInto(dlg, 1831, "made");
        const size_t boxes = driver.MessageBoxes().size();
        // The question is modal, so its answer must be registered before OK is pressed. Its OK
        // makes the folder and enters it but does not finish the package; that takes another OK.
        driver.OnModal([&](kn::ModalLoop& box) { driver.Click(::GetDlgItem(box.window, IDOK)); });
        Press(dlg, IDOK);
        ASSERT_EQ(driver.MessageBoxes().size(), boxes + 1);
        EXPECT_NE(driver.MessageBoxes().back().text.find("does not exist"), std::string::npos);
        EXPECT_TRUE(std::filesystem::is_directory(made));
        EXPECT_TRUE(::IsWindowVisible(dlg)) << "the dialog shows the new folder";
        EXPECT_EQ(Text(dlg, 1831), made);
        // Cancelled: nothing made.
        TypeInto(dlg, 1831, root + "/other");
        driver.OnModal([&](kn::ModalLoop& box) { driver.Click(::GetDlgItem(box.window, IDCANCEL)); });
        Press(dlg, IDOK);
        EXPECT_FALSE(std::filesystem::exists(root + "/other"));
        EXPECT_TRUE(::IsWindowVisible(dlg));
        // OK on the folder the dialog is in closes it.
        TypeInto(dlg, 1831, made);
        Press(dlg, IDOK);
    });
    EXPECT_EQ(dialog.m_bDone, 1);
    EXPECT_EQ(dialog.m_strFolder, made);
}

TEST_F(PackageDlgTest, AFolderThatTakesNoFilesIsRefused) {
    // Not even the administrator makes files here.
    const std::string closed = "/proc/self/fdinfo";
    ASSERT_EQ(::chdir(closed.c_str()), 0);
    // There is plenty of room, so the refusal can only come from the folder that takes no files.
    freeSpace = 100 * kGiB;
    CFilePackageDlg dialog;
    Files(dialog);
    Run(dialog, [&](HWND dlg) {
        EXPECT_TRUE(RefusesOk(dlg));
        EXPECT_NE(driver.MessageBoxes().back().text.find("cannot be written"), std::string::npos)
            << driver.MessageBoxes().back().text;
        Press(dlg, IDCANCEL);
    });
    EXPECT_EQ(dialog.m_bDone, 0);
}

} // namespace
