// The view's frame and display commands and the main frame's tool-bars
// command through their dialogs: what the user does there is what the
// document, the view and the bars get.

#include <gtest/gtest.h>

#include <unistd.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <vector>

#include "paintapp/document/FrbNotices.h"
#include "paintapp/document/Settings.h"
#include "paintapp/document/tests/FbTestFiles.h"
#include "paintapp/tests/FrameDialogFixture.h"
#include "paintapp/tools/FrbView.h"
#include "paintapp/tools/MacroPlay.h"
#include "platform/suite/z32base/Buf32.h"
#include "platform/user/User.h"
#include "platform/user/controls/Button.h"
#include "platform/user/controls/Edit.h"
#include "platform/user/controls/ListView.h"
#include "platform/user/controls/UpDown.h"
#include "tests/TestSupport.h"

namespace {

// Sends menu commands that open modal dialogs, plays the user inside them and checks what reached
// the document, the view, the bars and the settings. WithDialog queues the handler first and then
// sends the command, which returns only when the dialog has closed, so each handler has to end by
// pressing a button that closes it. Controls are addressed by their numeric ids. Frame numbers
// typed into the dialogs count from 0, so the checks add the document's m_nFirst.
class FrameDialogCommandsTest : public FrameDialogFixture {
protected:
    void TearDown() override {
        // The flag is a global; cleared here, it cannot leak into the next test even when an
        // assertion ends this one early.
        g_bFrbMacroRecording = 0;
        FrameDialogFixture::TearDown();
    }
    // Reads the bar's own style bit, since IsWindowVisible would also depend on whether its parent
    // windows are shown.
    static bool Visible(CWnd& bar) { return bar.m_hWnd && (bar.GetStyle() & WS_VISIBLE) != 0; }
};

TEST_F(FrameDialogCommandsTest, ToolBarsTakeEffectAtOnceAndOnlyTheToolTipsWaitForOk) {
    ASSERT_TRUE(Start());
    ASSERT_TRUE(Visible(frame->m_wndStatus));
    const int tips = FrbSettingsValues().bToolTip;
    ASSERT_TRUE(WithDialog(33205, [&](HWND dlg) {
        EXPECT_EQ(::IsDlgButtonChecked(dlg, 1818), BST_CHECKED);
        Press(dlg, 1818);
        EXPECT_FALSE(Visible(frame->m_wndStatus)) << "hidden at once";
        // Switches the tool tips; the Cancel that follows must drop this change although the
        // status bar stays hidden.
        Press(dlg, 1821);
        Press(dlg, IDCANCEL);
    }));
    EXPECT_FALSE(Visible(frame->m_wndStatus)) << "a cancel undoes no bar";
    EXPECT_EQ(FrbSettingsValues().bToolTip, tips);
    ASSERT_TRUE(WithDialog(33205, [&](HWND dlg) {
        EXPECT_EQ(::IsDlgButtonChecked(dlg, 1818), BST_UNCHECKED);
        // Brings the status bar back and switches the tips once more, this time kept by OK.
        Press(dlg, 1818);
        Press(dlg, 1821);
        Press(dlg, IDOK);
    }));
    EXPECT_TRUE(Visible(frame->m_wndStatus));
    EXPECT_EQ(FrbSettingsValues().bToolTip, !tips);
}

TEST_F(FrameDialogCommandsTest, ToolBarsKeepTheRecordingBarsWhileAMacroIsRecorded) {
    ASSERT_TRUE(Start());
    // Raised before the command, so the dialog finds a recording under way when it opens.
    g_bFrbMacroRecording = 1;
    ASSERT_TRUE(WithDialog(33205, [&](HWND dlg) {
        for (int id : {1815, 1816, 1817})
            EXPECT_FALSE(::IsWindowEnabled(::GetDlgItem(dlg, id))) << id;
        for (int id : {1811, 1818})
            EXPECT_TRUE(::IsWindowEnabled(::GetDlgItem(dlg, id))) << id;
        Press(dlg, IDCANCEL);
    }));
}

// A macro about to play asks over how many frames and how in the
// play-macro dialog; Cancel there plays nothing.
TEST_F(FrameDialogCommandsTest, PlayingAMacroAsksHowInThePlayMacroDialog) {
    CFrbView* view = NewDocument();
    ASSERT_TRUE(view);
    ASSERT_TRUE(FrbPlayMacroHook()) << "the program installs the dialog";
    FrbPlayMacroRequest req;
    req.nMaxCount = 15;
    bool came = false;
    // Queued before the hook is called, because the hook does not return until its dialog has
    // closed.
    driver.OnModal([&](kn::ModalLoop& loop) {
        came = true;
        EXPECT_EQ(Text(loop.window, 1831), "1");
        TypeInto(loop.window, 1831, "6");
        Press(loop.window, 1803);
        Press(loop.window, 1811);
        Press(loop.window, IDOK);
    });
    EXPECT_TRUE(FrbPlayMacroHook()(*view, req));
    EXPECT_TRUE(came);
    EXPECT_EQ(req.nCount, 6);
    // Pressing 1803 chose mode 2, and 1811 set bPickStart.
    EXPECT_EQ(req.nMode, 2);
    EXPECT_EQ(req.bPickStart, 1);

    came = false;
    driver.OnModal([&](kn::ModalLoop& loop) {
        came = true;
        Press(loop.window, IDCANCEL);
    });
    const std::vector<BYTE> block(64, 0);
    EXPECT_EQ(PlayMacroFromData(view, block.data(), int(block.size())), -1) << "cancelled: nothing posted";
    // Shows that the -1 came from the cancelled dialog and not from the block being turned away
    // before it was asked about.
    EXPECT_TRUE(came);
}

TEST_F(FrameDialogCommandsTest, OnionSkinCancelAfterApplyPutsTheSettingsBack) {
    CFrbView* view = NewDocument();
    ASSERT_TRUE(view);
    CFrbDoc* doc = view->GetDocument();
    // A copy, not a reference, so that Apply cannot change the values compared after Cancel.
    const COnionSkin before = doc->m_onion;
    ASSERT_TRUE(WithDialog(33323, [&](HWND dlg) {
        int low = 0, high = 0;
        ::SendDlgItemMessageA(dlg, 1981, UDM_GETRANGE32, reinterpret_cast<WPARAM>(&low), reinterpret_cast<LPARAM>(&high));
        EXPECT_EQ(high, 15) << "a document of 15 frames";
        TypeInto(dlg, 1831, "4");
        Press(dlg, 1861);
        EXPECT_EQ(doc->m_onion.m_nCount, 4) << "Apply shows it at once";
        EXPECT_EQ(view->m_nBackMode, 1);
        Press(dlg, IDCANCEL);
    }));
    EXPECT_EQ(doc->m_onion.m_nCount, before.m_nCount);
    EXPECT_EQ(view->m_nBackMode, 0);
    // Bit 1024 marks the onion skin as changed: it stays clear after an Apply that was cancelled
    // and is set after OK.
    EXPECT_FALSE(doc->m_nChangeFlags & 1024);
    ASSERT_TRUE(WithDialog(33323, [&](HWND dlg) {
        TypeInto(dlg, 1831, "6");
        Press(dlg, IDOK);
    }));
    EXPECT_EQ(doc->m_onion.m_nCount, 6);
    EXPECT_TRUE(doc->m_nChangeFlags & 1024);
}

TEST_F(FrameDialogCommandsTest, GoToFrameAndTheCueListMoveTheView) {
    CFrbView* view = NewDocument();
    ASSERT_TRUE(view);
    CFrbDoc* doc = view->GetDocument();
    ASSERT_TRUE(WithDialog(33321, [&](HWND dlg) {
        TypeInto(dlg, 1833, "9");
        Press(dlg, IDOK);
    }));
    // The typed 9 is an offset: with a first frame of 1 the view shows frame 10.
    EXPECT_EQ(view->m_nCurFrame, doc->m_nFirst + 9);
    // A cue added in the list, then jumped to from frame 1.
    view->fnGoToFrame(doc->m_nFirst, FALSE);
    ASSERT_TRUE(WithDialog(33322, [&](HWND dlg) {
        // A handler inside a handler: the press of 1861 below opens a second dialog and returns
        // only after that one closes, so its answers must be queued first.
        driver.OnModal([&](kn::ModalLoop& loop) {
            ::SetDlgItemTextA(loop.window, 1831, "spin");
            TypeInto(loop.window, 1834, "12");
            Press(loop.window, IDOK);
        });
        Press(dlg, 1861);
        EXPECT_EQ(::SendDlgItemMessageA(dlg, 1852, LVM_GETITEMCOUNT, 0, 0), 1);
        // Jumps to the cue while the list is still open, so the view's frame is checked before OK.
        Press(dlg, 1865);
        EXPECT_EQ(view->m_nCurFrame, doc->m_nFirst + 12);
        Press(dlg, IDOK);
    }));
    EXPECT_TRUE(doc->fnHasCuePoint(doc->m_nFirst + 12, "spin"));
}

TEST_F(FrameDialogCommandsTest, BackgroundAndLayerTransparencyReachTheDocument) {
    CFrbView* view = NewDocument();
    ASSERT_TRUE(view);
    CFrbDoc* doc = view->GetDocument();
    ASSERT_TRUE(WithDialog(33326, [&](HWND dlg) {
        ::SetDlgItemTextA(dlg, 1831, "10");
        ::SetDlgItemTextA(dlg, 1832, "20");
        ::SetDlgItemTextA(dlg, 1833, "30");
        Press(dlg, IDOK);
    }));
    EXPECT_EQ(doc->m_crBack, RGB(10, 20, 30));
    ASSERT_TRUE(doc->fnGetLayer(doc->m_nLast));
    ASSERT_TRUE(WithDialog(33325, [&](HWND dlg) {
        ::SetDlgItemTextA(dlg, 1831, "40");
        // Extends the value to all the frames; the loop below checks each layer from the first to
        // the last.
        Press(dlg, 1811);
        Press(dlg, IDOK);
    }));
    for (int f = doc->m_nFirst; f <= doc->m_nLast; ++f)
        EXPECT_EQ(doc->fnGetLayer(f)->m_nTransparency, 40) << f;
}

TEST_F(FrameDialogCommandsTest, PasteOverFramesSpreadsTheLayerWithEachStepsMask) {
    CFrbView* view = NewDocument();
    ASSERT_TRUE(view);
    CFrbDoc* doc = view->GetDocument();
    FrbSettingsValues().bEnableSkip = 0; // no question before the run
    const int cur = view->m_nCurFrame;
    PaintAll(doc, cur, 200);
    ASSERT_TRUE(WithDialog(33113, [&](HWND dlg) {
        Press(dlg, 1802); // the whole paint layer
        // Three steps, so the frames cur + 1 to cur + 3 get a selection and cur + 4 must have
        // none.
        TypeInto(dlg, 1833, "3");
        Press(dlg, 1811); // with the transition
        Press(dlg, IDOK);
    }));
    std::vector<std::vector<BYTE>> masks;
    for (int f = cur + 1; f <= cur + 3; ++f) {
        CSelection* s = doc->fnGetLayer(f)->m_pSel;
        ASSERT_NE(s, nullptr) << f;
        // The pasted layer is still a selection on each frame, and its mask is read as one byte
        // per pixel.
        masks.push_back(FbPixels(s->m_info.hMask, 1));
    }
    EXPECT_EQ(doc->fnGetLayer(cur + 4)->m_pSel, nullptr) << "only the run";
    // The ramp reveals more of the layer at each step.
    auto covered = [](const std::vector<BYTE>& m) {
        // Counts the pixels that show at all, however faintly; any mask value above 0 is enough.
        size_t n = 0;
        for (BYTE b : m)
            n += b != 0;
        return n;
    };
    EXPECT_LT(covered(masks[0]), covered(masks[1]));
    EXPECT_LT(covered(masks[1]), covered(masks[2]));
    // The full 320 x 240 picture, 76800 pixels.
    EXPECT_EQ(covered(masks[2]), 320u * 240u) << "the last step shows it all";
}

TEST_F(FrameDialogCommandsTest, PackageCopiesIntoTheFolderChosenInItsDialog) {
    const std::string clip = fbtest::MakeFfv1Clip("pack.avi", 32, 32, 5, "25");
    if (clip.empty())
        GTEST_SKIP() << "no ffmpeg";
    ASSERT_TRUE(Start(clip));
    CFrbDoc* doc = FrbActiveView()->GetDocument();
    const std::string root = kntest::RootFolder(), work = root + "/w.zfb", folder = root + "/pkg";
    // Answers the save path without a dialog. The lambda refers to locals of this test, so the
    // hook is cleared right after the save.
    FrbSaveAsHook() = [&](CFrbDoc&, std::string& path) {
        path = work;
        return TRUE;
    };
    ASSERT_TRUE(doc->DoFileSave());
    FrbSaveAsHook() = nullptr;
    ASSERT_TRUE(WithDialog(33008, [&](HWND dlg) {
        EXPECT_NE(Text(dlg, 1885).find(work), std::string::npos) << "the files it takes, in full";
        EXPECT_NE(Text(dlg, 1885).find(clip), std::string::npos);
        TypeInto(dlg, 1831, folder);
        // Queued before OK, which asks in a message box whether to create the missing folder.
        driver.OnModal([&](kn::ModalLoop& box) { Press(box.window, IDOK); }); // make the folder
        // The first OK only creates the folder and leaves the dialog open; the second one copies
        // the files.
        Press(dlg, IDOK);
        EXPECT_TRUE(::IsWindowVisible(dlg)) << "the new folder is shown first";
        Press(dlg, IDOK);
    }));
    EXPECT_EQ(::access((folder + "/w.zfb").c_str(), F_OK), 0);
    EXPECT_EQ(::access((folder + "/pack.avi").c_str(), F_OK), 0);
    EXPECT_EQ(::access(work.c_str(), F_OK), 0) << "a copy leaves the work file";
    auto bytes = [](const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    };
    // Compared inside EXPECT_TRUE so that a mismatch does not print two whole clips.
    EXPECT_TRUE(bytes(folder + "/pack.avi") == bytes(clip)) << "the base copied byte for byte";
}

TEST_F(FrameDialogCommandsTest, RotateClockwiseTurnsTheSelectionClockwiseOnTheScreen) {
    const struct {
        int radio;
        POINT lands, not_;
    } cases[] = {
        // A block above right of the centre (160, 120) turns to below right
        // clockwise, to above left counter-clockwise.
        {1801, {220, 160}, {100, 80}},
        {1802, {100, 80}, {220, 160}},
    };
    for (const auto& c : cases) {
        CFrbView* view = NewDocument();
        ASSERT_TRUE(view);
        CFrbDoc* doc = view->GetDocument();
        CFrameLayer* L = doc->fnGetLayer(view->m_nCurFrame);
        ASSERT_TRUE(L && doc->fnEnsureLoaded(L));
        // A 7 x 7 block, 3 bytes per image pixel and 1 per mask pixel, with 255 as opaque.
        std::vector<BYTE> red(7 * 7 * 3, 0), full(7 * 7, 255);
        for (size_t i = 0; i < red.size(); i += 3)
            red[i] = 220;
        // The block covers 197 to 203 across and 57 to 63 down, so its centre (200, 60) lies 40
        // right of and 60 above the picture's centre. With y growing downwards, a clockwise
        // quarter turn takes (40, -60) to (60, 40), which is (220, 160); the other way gives (-60,
        // -40), which is (100, 80).
        buf32MergeMem(L->m_image, 197, 57, red.data(), 7, 7);
        buf32MergeMem(L->m_mask, 197, 57, full.data(), 7, 7);
        L->fnMarkChanged(FRB_CHANGED_ALL);
        // With everything selected, the turn is about the centre of the whole picture, which the
        // expected points rely on.
        Command(33117); // select all
        ASSERT_TRUE(WithDialog(33116, [&](HWND dlg) {
            TypeInto(dlg, 1831, "90");
            Press(dlg, c.radio);
            Press(dlg, IDOK);
        }));
        // This pixel buffer hides the fixture's main window of the same name for the rest of the
        // loop body.
        std::vector<BYTE> frame(320 * 240 * 3);
        ASSERT_TRUE(view->fnCompose(RECT{0, 0, 320, 240}, frame.data()));
        auto redAt = [&](POINT p) {
            // Rows run top-down without padding: (220, 160) starts at byte (160 * 320 + 220) * 3 =
            // 154260.
            const BYTE* px = &frame[(size_t(p.y) * 320 + size_t(p.x)) * 3];
            return px[0] == 220 && px[1] == 0 && px[2] == 0;
        };
        EXPECT_TRUE(redAt(c.lands)) << c.radio;
        EXPECT_FALSE(redAt(c.not_)) << c.radio;
        // The run refers to the program object, so it goes first; the next case then starts a new
        // program, free of this document.
        run.reset();
        app = std::make_unique<CFrbApp>();
        run = std::make_unique<kn::AppTestRun>(driver, *app);
    }
}

} // namespace
