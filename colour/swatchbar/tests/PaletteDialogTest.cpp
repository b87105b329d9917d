// The palette save dialog: the extension added, the question before an
// existing file is replaced, and names too long for the caller's block.

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "colour/swatchbar/PaletteDialog.h"
#include "colour/swatchbar/SwatchIds.h"
#include "platform/kernel/Files.h"
#include "platform/kernel/Memory.h"
#include "platform/mfc/CWinApp.h"
#include "platform/user/CommonDialogs.h"
#include "platform/user/TestDriver.h"
#include "platform/user/User.h"
#include "tests/TestSupport.h"

namespace {

// Runs the palette save dialog with scripted answers in place of a user and checks the path it
// returns. The dialog blocks inside gfnGetPaletteSaveName, so a test queues its handler with
// OnModal before the call, and the handler types and clicks while the loop runs. The names are
// typed without a folder, so the fixture makes the scratch folder the current directory and puts
// the old one back afterwards. The result is a global memory block that the caller owns, and Take
// turns it into a string and frees it.
class PaletteDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder = kntest::ScratchFolder();
        GetCurrentDirectory(sizeof cwd, cwd);
        SetCurrentDirectory(folder.c_str());
    }
    void TearDown() override { SetCurrentDirectory(cwd); }
    // Selecting the whole text first makes the typed name replace what the field held. The focus
    // must be set before, as Type is given no window.
    void TypeAndPress(HWND dialog, const std::string& text) {
        HWND edit = GetDlgItem(dialog, edt1);
        SetFocus(edit);
        SendMessageA(edit, EM_SETSEL, 0, -1);
        driver.Type(text);
        driver.Click(GetDlgItem(dialog, IDOK));
    }
    // The name is copied while the block is locked, and only then is the block freed. A null block
    // becomes an empty string, so a dialog that gave no name fails the comparison instead of
    // crashing the test.
    std::string Take(HGLOBAL block) {
        if (!block)
            return "";
        std::string name = static_cast<const char*>(GlobalLock(block));
        GlobalUnlock(block);
        GlobalFree(block);
        return name;
    }
    kn::TestDriver driver;
    CWinApp app{"palette dialog test"};
    std::string folder;
    char cwd[1024] = {0};
};

TEST_F(PaletteDialogTest, ANameWithoutExtensionGetsPal) {
    std::string title;
    driver.OnModal([&](kn::ModalLoop& loop) {
        char text[64] = {0};
        GetWindowTextA(loop.window, text, sizeof text);
        // Kept in a variable outside the handler, because the window is gone by the time the title
        // is checked.
        title = text;
        TypeAndPress(loop.window, "mine");
    });
    EXPECT_EQ(Take(gfnGetPaletteSaveName(nullptr, 0, IDS_SWATCH_SAVEFILTER, IDS_SWATCH_SAVETITLE)),
              folder + "/mine.PAL");
    EXPECT_EQ(title, "Save Color Palette");
    driver.OnModal([&](kn::ModalLoop& loop) { driver.Click(GetDlgItem(loop.window, IDCANCEL)); });
    // Cancel gives null, so there is no block to free.
    EXPECT_EQ(gfnGetPaletteSaveName(nullptr, 0, IDS_SWATCH_SAVEFILTER, IDS_SWATCH_SAVETITLE), nullptr);
}

TEST_F(PaletteDialogTest, ReplacingAFileIsAskedAndNoKeepsTheDialogOpen) {
    // The temporary stream is closed at the end of this statement, so the file is on disk before
    // the dialog looks for it.
    std::ofstream(folder + "/old.PAL") << "x";
    bool stayed = false;
    driver.OnModal([&](kn::ModalLoop& loop) {
        HWND dialog = loop.window;
        // The answer to the question must be queued before OK is pressed, since the message box
        // runs its own loop inside that click.
        driver.OnModal([&](kn::ModalLoop& box) { kn::EndModalLoop(box, IDNO); });
        TypeAndPress(dialog, "old");
        stayed = IsWindow(dialog) != FALSE;
        driver.OnModal([&](kn::ModalLoop& box) { kn::EndModalLoop(box, IDYES); });
        // OK is pressed again without typing, so the name already in the dialog is asked about a
        // second time and this time answered with Yes.
        driver.Click(GetDlgItem(dialog, IDOK));
    });
    EXPECT_EQ(Take(gfnGetPaletteSaveName(nullptr, 0, IDS_SWATCH_SAVEFILTER, IDS_SWATCH_SAVETITLE)),
              folder + "/old.PAL");
    EXPECT_TRUE(stayed);
    // One box for No and one for Yes. The check stops the test here, because the following lines
    // index the list.
    ASSERT_EQ(driver.MessageBoxes().size(), 2u);
    EXPECT_EQ(driver.MessageBoxes()[0].text, "File (" + folder + "/old.PAL) already exists. Replace?");
    EXPECT_EQ(driver.MessageBoxes()[0].style, 0x34u);
}

TEST_F(PaletteDialogTest, ANameLongerThanTheBlockIsRefused) {
    // The length is taken from the folder's, so the path comes out equally long wherever the
    // scratch folder lies: folder, slash and name make 521 characters before an extension is
    // added.
    const std::string longName(520 - folder.size(), 'n');
    bool stayed = false;
    driver.OnModal([&](kn::ModalLoop& loop) {
        HWND dialog = loop.window;
        driver.OnModal([&](kn::ModalLoop& box) { kn::EndModalLoop(box, IDOK); });
        TypeAndPress(dialog, longName);
        stayed = IsWindow(dialog) != FALSE;
        // The dialog must still be usable after the refusal, so a short name goes through the same
        // window.
        TypeAndPress(dialog, "short");
    });
    EXPECT_EQ(Take(gfnGetPaletteSaveName(nullptr, 0, IDS_SWATCH_SAVEFILTER, IDS_SWATCH_SAVETITLE)),
              folder + "/short.PAL");
    EXPECT_TRUE(stayed);
    ASSERT_FALSE(driver.MessageBoxes().empty());
    EXPECT_EQ(driver.MessageBoxes()[0].text, "The file name is too long.");
}

} // namespace
