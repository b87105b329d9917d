// Opening videos and images: the video library's open dialog with the
// program's Range, the MaxFrames check on OK; the open-image dialog's
// formats, facts and preview, and what it hands back.

#include <gtest/gtest.h>

#include <vector>

#include "paintapp/dialogs/OpenImgDlg.h"
#include "paintapp/dialogs/VideoOpenHook.h"
#include "paintapp/dialogs/tests/DialogTestSupport.h"
#include "paintapp/document/FrbCore.h"
#include "paintapp/document/tests/FbTestFiles.h"
#include "platform/kernel/Files.h"
#include "platform/kernel/Paths.h"
#include "platform/suite/z32file/Z32File.h"
#include "platform/suite/z32video/Z32Video.h"
#include "platform/user/CommonDialogs.h"
#include "platform/user/User.h"
#include "platform/user/controls/ComboBox.h"
#include "platform/user/controls/ListBox.h"
#include "tests/TestSupport.h"

namespace {

// Looks through the direct children of the dialog for the one that holds the control, since
// GetDlgItem does not search inside child windows. Returns null when none has it.
HWND PanelWith(HWND dialog, int id) {
    for (HWND child = ::GetWindow(dialog, GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT))
        if (::GetDlgItem(child, id))
            return child;
    return nullptr;
}

// Chooses a file as a click in the list would. Searching from -1 covers the whole list, and
// LB_SETCURSEL sends no notification, so LBN_SELCHANGE is sent by hand. The ASSERT leaves only
// this helper when the name is not listed.
void Select(HWND dialog, const std::string& name) {
    HWND list = ::GetDlgItem(dialog, lst1);
    const LRESULT at = ::SendMessageA(list, LB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                                      reinterpret_cast<LPARAM>(name.c_str()));
    ASSERT_GE(at, 0) << name;
    ::SendMessageA(list, LB_SETCURSEL, static_cast<WPARAM>(at), 0);
    ::SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(lst1, LBN_SELCHANGE), reinterpret_cast<LPARAM>(list));
}

class OpenDialogsTest : public DialogTest {
protected:
    // The working folder is saved here because the tests change it to the folder of their files.
    // TearDown goes back to it and closes the video library before the base class cleans up.
    void SetUp() override {
        DialogTest::SetUp();
        zVideoInit();
        GetCurrentDirectory(sizeof cwd, cwd);
    }
    void TearDown() override {
        SetCurrentDirectory(cwd);
        zVideoExit();
        DialogTest::TearDown();
    }
    char cwd[1024] = {0};
};

TEST_F(OpenDialogsTest, AVideoLongerThanMaxFramesOpensOnlyThroughARangeWithin) {
    const std::string clip = fbtest::MakeFfv1Clip("long.avi", 32, 32, 40);
    ASSERT_FALSE(clip.empty());
    // The dialog lists the current folder, so the clip can be chosen by its bare name.
    SetCurrentDirectory(kn::PathFolder(clip).c_str());
    FrbSetMaxFrames(30);
    char path[260] = {0};
    // Filled in by the handler and checked once the dialog has closed.
    bool cancelledKept = false;
    // Registered before FrbRunVideoOpen, which returns only when the dialog ends; all the steps
    // run inside its modal loop. An ASSERT that fails here leaves the handler, not the test.
    driver.OnModal([&](kn::ModalLoop& loop) {
        HWND dialog = loop.window;
        // 10016 is the Range button, and its parent panel is found through it.
        HWND panel = PanelWith(dialog, 10016);
        ASSERT_TRUE(panel);
        EXPECT_FALSE(::IsWindowEnabled(::GetDlgItem(panel, 10016))) << "nothing chosen yet";
        Select(dialog, "long.avi");
        EXPECT_TRUE(::IsWindowEnabled(::GetDlgItem(panel, 10016)));
        EXPECT_EQ(FrbVideoOpen().nFrames, 40);
        // 40 frames with MaxFrames 30: refused, the dialog stays.
        const size_t before = driver.MessageBoxes().size();
        driver.Click(::GetDlgItem(dialog, IDOK));
        ASSERT_EQ(driver.MessageBoxes().size(), before + 1);
        EXPECT_NE(driver.MessageBoxes().back().text.find("(30 frames)"), std::string::npos);
        EXPECT_TRUE(::IsWindowVisible(dialog));
        // A cancelled range keeps the choice.
        driver.OnModal([&](kn::ModalLoop& range) { driver.Click(::GetDlgItem(range.window, IDCANCEL)); });
        // The click opens the range dialog and returns only after that has closed, so its handler
        // has to be registered first. After Cancel the range is still the whole clip, 1 to 40.
        driver.Click(::GetDlgItem(panel, 10016));
        cancelledKept = FrbVideoOpen().nIn == 1 && FrbVideoOpen().nOut == 40;
        // The type's extension completes a name typed without one; frames
        // 5..30 are chosen.
        ::SetFocus(::GetDlgItem(dialog, cmb1));
        // The AVI type is looked up by its text, so its place in the list does not matter.
        HWND types = ::GetDlgItem(dialog, cmb1);
        for (LRESULT i = 0; i < ::SendMessageA(types, CB_GETCOUNT, 0, 0); ++i) {
            char text[128] = {0};
            ::SendMessageA(types, CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
            if (std::string(text).find("*.avi)") != std::string::npos) {
                ::SendMessageA(types, CB_SETCURSEL, static_cast<WPARAM>(i), 0);
                ::SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(cmb1, CBN_SELCHANGE),
                               reinterpret_cast<LPARAM>(types));
            }
        }
        ::SetDlgItemTextA(dialog, edt1, "long");
        std::string caption;
        // The fields count from 0: 04 is frame 5, and 1 second and 4 frames at 25 a second are 29,
        // which is frame 30. Those 26 frames fit the limit of 30, so OK on the open dialog passes
        // this time.
        driver.OnModal([&](kn::ModalLoop& range) {
            char text[64] = {0};
            ::GetWindowTextA(range.window, text, sizeof text);
            caption = text;
            ::SetDlgItemTextA(range.window, 1833, "04"); // in 5
            ::SetDlgItemTextA(range.window, 1835, "01");
            ::SetDlgItemTextA(range.window, 1836, "04"); // out 30 at 25 fps
            driver.Click(::GetDlgItem(range.window, IDOK));
        });
        driver.Click(::GetDlgItem(panel, 10016));
        EXPECT_EQ(caption, "Range of the Video") << "the range dialog found long.avi";
        // Choosing the same clip again must keep the range just set; the whole 40 frames would be
        // refused.
        Select(dialog, "long.avi");
        driver.Click(::GetDlgItem(dialog, IDOK));
    });
    ASSERT_TRUE(FrbRunVideoOpen(main.m_hWnd, path, sizeof path));
    EXPECT_TRUE(cancelledKept);
    EXPECT_EQ(std::string(path), clip);
    // The range handed on counts from 0, so frames 5 to 30 arrive as 4 to 29.
    EXPECT_EQ(FrbVideoOpen().nOpenFirst, 4);
    EXPECT_EQ(FrbVideoOpen().nOpenLast, 29);
}

TEST_F(OpenDialogsTest, TheImageDialogListsTheFormatsAndPreviewsWhatIsChosen) {
    const std::string png = fbtest::MakeImage("still.png", 8, 6, 10, 20, 30, "png24:");
    // An empty path means the image could not be made, so the test is skipped instead of failing.
    if (png.empty())
        GTEST_SKIP() << "no convert";
    const std::string folder = kn::PathFolder(png);
    // The name is in capitals to show that the case of the extension does not matter; the next two
    // files hold a palette and 16 bits a channel.
    ASSERT_FALSE(fbtest::MakeImage("PHOTO.JPG", 8, 6, 200, 100, 50).empty());
    ASSERT_FALSE(fbtest::MakeImage("palette.png", 8, 6, 1, 2, 3, "png8:").empty());
    ASSERT_FALSE(fbtest::MakeImage("deep.png", 8, 6, 1, 2, 3, "png48:").empty());
    ASSERT_FALSE(fbtest::MakeImage("still.bmp", 8, 6, 1, 2, 3).empty());
    SetCurrentDirectory(folder.c_str());

    const std::string filter = CFileOpenImgDlg::fnImageFilter();
    // A search back from position 0 can match only at the start, so this checks how the filter
    // begins.
    EXPECT_EQ(filter.rfind("All image files|*.TGA;*.BMP;*.PNG;*.TIF;*.JPG;", 0), 0u) << filter;
    EXPECT_NE(filter.find("|PNG ("), std::string::npos);
    EXPECT_NE(filter.find(")|*.PNG|"), std::string::npos);

    CFileOpenImgDlg dialog(&main);
    dialog.m_nFrames = 45;
    dialog.m_dRate = 12.5;
    const INT_PTR result = Run(dialog, [&](HWND explorer) {
        // Run passes the outer file dialog, which has the file list and OK. The program's own
        // controls are in dialog.m_hWnd, so each lookup must use the right one of the two.
        HWND part = dialog.m_hWnd;
        // Every listed format previews when chosen: by its button when the
        // file has no thumbnail.
        for (const char* name : {"still.png", "PHOTO.JPG", "palette.png", "deep.png", "still.bmp"}) {
            Select(explorer, name);
            EXPECT_TRUE(::IsWindowEnabled(::GetDlgItem(part, 1889))) << name;
            // Button 1870 shows only when there is no preview yet. Whether the image came from a
            // thumbnail or from the click, there must be a picture afterwards and the button must
            // be gone.
            if (::IsWindowVisible(::GetDlgItem(part, 1870))) {
                EXPECT_TRUE(::IsWindowEnabled(::GetDlgItem(part, 1870))) << name;
                driver.Click(::GetDlgItem(part, 1870));
            }
            EXPECT_TRUE(dialog.m_pPreview->fnGetDIB()) << name;
            EXPECT_FALSE(::IsWindowVisible(::GetDlgItem(part, 1870))) << name;
        }
        Select(explorer, "still.png");
        EXPECT_EQ(Text(part, 1889), "Portable Network Graphics Files,  True colour (24 bits),  8 x 6 pixels");
        // 45 = 3 x 13 + 6, so the frames field shows 06.
        EXPECT_EQ(Text(part, 1833), "06") << "45 frames at 12.5, counted 13 a second: 3 seconds and 6 frames";
        driver.SaveSnapshot(explorer, kntest::ScratchFolder() + "/open-image.png");
        driver.Click(::GetDlgItem(explorer, IDOK));
    });
    EXPECT_EQ(result, IDOK);
    EXPECT_EQ(std::string(dialog.GetPathName()), png);
    // Nothing was typed in the time fields, so the count and the rate come back as given, not
    // rounded to the 13 a second used for display.
    EXPECT_EQ(dialog.m_nFrames, 45);
    EXPECT_DOUBLE_EQ(dialog.m_dRate, 12.5);
}

} // namespace
