// The document information dialog, run through the test driver's modal hook.

#include <gtest/gtest.h>

#include <string>

#include "platform/user/TestDriver.h"
#include "platform/user/Dialogs.h"
#include "platform/user/Window.h"
#include "tests/TestSupport.h"
#include "vector/objects/CZVXInfoDlg.h"

namespace {

// Opens the dialog on a header filled by hand and reads its controls while it is up. fnDoModal
// returns after the dialog has ended, so each set of checks runs in a callback given to the
// driver's OnModal beforehand, and that callback has to click OK to let the call return. Text
// fetches one control's text; its buffer starts zeroed, so a control that yields nothing reads as
// an empty string.
std::string Text(HWND dlg, int id) {
    char text[256] = {0};
    ::GetDlgItemTextA(dlg, id, text, sizeof text);
    return text;
}

TEST(InfoDialog, ShowsTheHeadersValues) {
    kn::TestDriver driver;
    CzvxHeader header{};
    header.m_nWidth = 720;
    header.m_nHeight = 576;
    header.m_nObjects = 12;
    header.m_nFrames = 250;
    header.m_dFrameRate = 25.0;
    std::string snapshot = kntest::ScratchFolder("snapshots") + "/zvx-info.png";
    // Set in the callback and checked at the end; without it, a callback that did not run would
    // skip its expectations unnoticed.
    bool ran = false;
    driver.OnModal([&](kn::ModalLoop& loop) {
        ran = true;
        HWND dlg = loop.window;
        char caption[64] = {0};
        ::GetWindowTextA(dlg, caption, sizeof caption);
        EXPECT_STREQ(caption, "ZVX File Information");
        EXPECT_EQ(Text(dlg, 1031), "/films/title.zvx");
        EXPECT_EQ(Text(dlg, 1003), "720 x 576");
        EXPECT_EQ(Text(dlg, 1005), "12 object(s)");
        EXPECT_EQ(Text(dlg, 1007), "00:00:10:00");
        // "%6.3f": 25.000 fills the width of six by itself.
        EXPECT_EQ(Text(dlg, 1009), "25.000 Frames/Sec");
        EXPECT_EQ(Text(dlg, 1011), "250 frame(s)");
        EXPECT_EQ(Text(dlg, 1002), "Frame size: ");
        EXPECT_TRUE(driver.SaveSnapshot(dlg, snapshot));
        driver.Click(::GetDlgItem(dlg, IDOK));
    });
    CZVXInfoDlg dlg(nullptr);
    EXPECT_EQ(dlg.fnDoModal(&header, "/films/title.zvx"), IDOK);
    EXPECT_TRUE(ran);

    // A rate below ten keeps one blank of the width.
    header.m_dFrameRate = 7.5;
    // At the counted 8 frames a second, 15 frames are one second and 7 frames over.
    header.m_nFrames = 15;
    driver.OnModal([&](kn::ModalLoop& loop) {
        EXPECT_EQ(Text(loop.window, 1009), " 7.500 Frames/Sec");
        EXPECT_EQ(Text(loop.window, 1007), "00:00:01:07"); // 7.5 counts as 8 whole frames
        driver.Click(::GetDlgItem(loop.window, IDOK));
    });
    CZVXInfoDlg again(nullptr);
    EXPECT_EQ(again.fnDoModal(&header, "x.zvx"), IDOK);
}

} // namespace
