// The bars' layout kept in the profile: saved and loaded back through the
// registry and through an INI file, and a damaged or outdated state that
// restores what it still can.

#include "examples/mfc-mdi-sample/tests/MdiSampleFixture.h"

class BarStateTest : public MdiSampleTest {
public:
    struct Place {
        UINT dockBar; // 0 while floating
        bool visible;
        CRect rect; // docked: in the frame's client area; floating: the floating frame on the screen
        bool operator==(const Place&) const = default;
    };
    Place PlaceOf(CControlBar& bar) const {
        Place p{0, bar.IsVisible() != FALSE, {}};
        if (bar.IsFloating()) {
            bar.m_pDockBar->GetParent()->GetWindowRect(&p.rect);
        } else {
            p.dockBar = static_cast<UINT>(bar.m_pDockBar->GetDlgCtrlID());
            bar.GetWindowRect(&p.rect);
            frame->ScreenToClient(&p.rect);
        }
        return p;
    }
    std::vector<Place> Layout() const {
        return {PlaceOf(frame->m_wndToolBar), PlaceOf(frame->m_wndDialogBar), PlaceOf(frame->m_wndFloatBar)};
    }
    // A layout other than the sample's first one.
    void Rearrange() {
        frame->DockControlBar(&frame->m_wndToolBar, AFX_IDW_DOCKBAR_LEFT);
        frame->DockControlBar(&frame->m_wndDialogBar, AFX_IDW_DOCKBAR_BOTTOM);
        frame->ShowControlBar(&frame->m_wndFloatBar, TRUE, FALSE);
        frame->m_wndFloatBar.m_pDockBar->GetParent()->SetWindowPos(nullptr, 500, 400, 0, 0,
                                                                   SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        driver.PumpUntilIdle();
    }
    void Reset() {
        frame->DockControlBar(&frame->m_wndToolBar, AFX_IDW_DOCKBAR_TOP);
        frame->DockControlBar(&frame->m_wndDialogBar, AFX_IDW_DOCKBAR_TOP);
        frame->ShowControlBar(&frame->m_wndFloatBar, FALSE, FALSE);
        driver.PumpUntilIdle();
    }
};

TEST_F(BarStateTest, ALoadedStateGivesBackTheSavedLayout) {
    struct Case {
        const char* name;
        bool registry;
    };
    for (Case c : {Case{"registry", true}, Case{"INI file", false}}) {
        SCOPED_TRACE(c.name);
        LPCSTR key = app->m_pszRegistryKey;
        if (!c.registry)
            app->m_pszRegistryKey = nullptr;
        Rearrange();
        std::vector<Place> saved = Layout();
        ASSERT_EQ(saved[0].dockBar, UINT(AFX_IDW_DOCKBAR_LEFT));
        frame->SaveBarState("Kept");
        // Written where the profile lives.
        EXPECT_EQ(app->GetProfileInt("Kept-Summary", "Bars", 0), 3u);
        EXPECT_EQ(app->GetProfileInt("Kept-Bar0", "BarID", 0), UINT(AFX_IDW_TOOLBAR));
        Reset();
        ASSERT_NE(Layout(), saved);
        frame->LoadBarState("Kept");
        driver.PumpUntilIdle();
        EXPECT_EQ(Layout(), saved);
        app->m_pszRegistryKey = key;
        Reset();
    }
}

TEST_F(BarStateTest, ADamagedStateRestoresWhatItCanAndTouchesNoOtherBar) {
    Rearrange();
    frame->SaveBarState("Old");
    Reset();
    std::vector<Place> before = Layout();
    // Entry 0 (the tool bar, docked left) stays good. Entry 1 (the dialog
    // bar) names a dock bar that is none; entry 2 (the floating bar) sits
    // far off the present screen; the count claims entries that are not
    // there, and one more names a bar this program no longer has.
    app->WriteProfileInt("Old-Bar1", "DockBarID", 12345);
    app->WriteProfileInt("Old-Bar2", "XPos", 30000);
    app->WriteProfileInt("Old-Bar2", "YPos", -30000);
    app->WriteProfileInt("Old-Summary", "Bars", 9);
    app->WriteProfileInt("Old-Bar3", "BarID", 0xE8F0);
    app->WriteProfileInt("Old-Bar3", "DockBarID", AFX_IDW_DOCKBAR_TOP);
    frame->LoadBarState("Old");
    driver.PumpUntilIdle();
    std::vector<Place> after = Layout();
    EXPECT_EQ(after[0].dockBar, UINT(AFX_IDW_DOCKBAR_LEFT));
    // The dialog bar stays on its dock bar (it moves up where the tool bar was).
    EXPECT_EQ(after[1].dockBar, before[1].dockBar);
    EXPECT_EQ(after[1].visible, before[1].visible);
    // The floating frame was pulled back until part of it shows.
    ASSERT_EQ(after[2].dockBar, 0u);
    EXPECT_TRUE(after[2].visible);
    CRect screen(0, 0, ::GetSystemMetrics(SM_CXSCREEN), ::GetSystemMetrics(SM_CYSCREEN));
    CRect shown;
    EXPECT_TRUE(shown.IntersectRect(&after[2].rect, &screen));
    EXPECT_EQ(frame->GetControlBar(0xE8F0), nullptr);
}
