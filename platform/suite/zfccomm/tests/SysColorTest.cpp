/*
 * Checks that dock bars can be taken over by side and are then counted when a system colour change
 * is announced, and that a palette change reaches the suite's dialogs. One frame supplies the four
 * dock bars and also owns the dialog. Counts are compared with a baseline taken before the first
 * take-over.
 */
#include <gtest/gtest.h>

#include "platform/mfc/AfxRes.h"
#include "platform/mfc/CControlBar.h"
#include "platform/mfc/CFrameWnd.h"
#include "platform/mfc/CWinApp.h"
#include "platform/suite/zfccomm/CzDialog.h"
#include "platform/suite/zfccomm/SysColor.h"
#include "platform/user/TestDriver.h"
#include "platform/user/User.h"

namespace {

// Counts the palette message before passing it on, so normal handling still runs.
class CountingDialog : public CzDialog {
public:
    CountingDialog() : CzDialog(0) {}
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        if (message == WM_QUERYNEWPALETTE)
            ++palettes;
        return CzDialog::WindowProc(message, wParam, lParam);
    }
    int palettes = 0;
};

TEST(SysColorTest, DockBarsOfTheSidesAskedForAreTakenOverAndTold) {
    kn::TestDriver driver;
    CWinApp app("SysColorTest");
    auto* frame = new CFrameWnd;
    ASSERT_TRUE(frame->Create(nullptr, "host"));
    app.m_pMainWnd = frame;
    frame->EnableDocking(CBRS_ALIGN_ANY);
    const int before = zlNotifySysColorChange();
    EXPECT_EQ(zlSubClassDockBar(frame, CBRS_ALIGN_TOP | CBRS_ALIGN_LEFT), 2);
    EXPECT_TRUE(zlIsSubClassedDockBar(frame->GetControlBar(AFX_IDW_DOCKBAR_TOP)->m_hWnd));
    EXPECT_TRUE(zlIsSubClassedDockBar(frame->GetControlBar(AFX_IDW_DOCKBAR_LEFT)->m_hWnd));
    EXPECT_FALSE(zlIsSubClassedDockBar(frame->GetControlBar(AFX_IDW_DOCKBAR_RIGHT)->m_hWnd));
    // The result counts the bars on the sides asked for, including the two already held; the
    // notification below still rises by 4, not 6.
    EXPECT_EQ(zlSubClassDockBar(frame, CBRS_ALIGN_ANY), 4) << "taking one again is harmless";
    EXPECT_EQ(zlNotifySysColorChange(), before + 4);
    EXPECT_EQ(zlSubClassDockBar(nullptr, CBRS_ALIGN_ANY), 0);

    // A suite dialog of the program realises its palette; a plain window does not count.
    CountingDialog dialog;
    // The zero words after the header stand for no menu, the default class and an empty title. A
    // dialog template must be aligned to 4 bytes.
    alignas(4) WORD bytes[32] = {};
    auto* layout = reinterpret_cast<DLGTEMPLATE*>(bytes);
    layout->style = WS_POPUP;
    layout->cx = 100;
    layout->cy = 50;
    ASSERT_TRUE(dialog.CreateIndirect(layout, frame));
    EXPECT_GE(zlPaletteChangeForDialogs(), 1);
    EXPECT_EQ(dialog.palettes, 1);
    dialog.DestroyWindow();

    // Fetched now, because the frame cannot be asked for its bars once destroyed.
    const HWND top = frame->GetControlBar(AFX_IDW_DOCKBAR_TOP)->m_hWnd;
    frame->DestroyWindow();
    EXPECT_FALSE(zlIsSubClassedDockBar(top)) << "forgotten when it goes";
    EXPECT_EQ(zlNotifySysColorChange(), before);
    app.m_pMainWnd = nullptr;
}

} // namespace
