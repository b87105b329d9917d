// A frame's control bars: dock bars, docking and floating, showing and
// hiding, and the bar state kept in the profile.

#include <algorithm>
#include <map>

#include "platform/mfc/CDockBar.h"
#include "platform/mfc/CDockState.h"
#include "platform/mfc/CFrameWnd.h"
#include "platform/mfc/CMiniFrameWnd.h"

namespace {

// Pairs a dock bar's control ID with the one alignment bit that asks for it, so EnableDocking and
// DockControlBar can both walk the same table and test that bit against a style mask.
struct DockBarDef {
    UINT nID;
    DWORD dwStyle;
};
// Top and bottom first: they take the frame's whole width.
constexpr DockBarDef kDockBars[] = {{AFX_IDW_DOCKBAR_TOP, CBRS_ALIGN_TOP},
                                    {AFX_IDW_DOCKBAR_BOTTOM, CBRS_ALIGN_BOTTOM},
                                    {AFX_IDW_DOCKBAR_LEFT, CBRS_ALIGN_LEFT},
                                    {AFX_IDW_DOCKBAR_RIGHT, CBRS_ALIGN_RIGHT}};

// A range test, so it rests on the four edge IDs being consecutive, with top the lowest and bottom
// the highest. The ID of a floating frame's dock bar lies outside the range and is refused.
bool IsFrameDockBarId(UINT nID) {
    return nID >= AFX_IDW_DOCKBAR_TOP && nID <= AFX_IDW_DOCKBAR_BOTTOM;
}

// A floating frame's position pulled back until part of it shows: at
// least an icon's width and height stay on the screen, the caption below
// its top edge.
CPoint KeepOnScreen(CPoint pt, CSize frame) {
    // With a 1920x1080 screen, 32-pixel icons and a frame 200 wide, x is held to -168..1888 and y
    // to 0..1048, so a stored (2500, -40) becomes (1888, 0).
    int cxScreen = ::GetSystemMetrics(SM_CXSCREEN), cyScreen = ::GetSystemMetrics(SM_CYSCREEN);
    int cxIcon = ::GetSystemMetrics(SM_CXICON), cyIcon = ::GetSystemMetrics(SM_CYICON);
    // A frame narrower than an icon, even a zero size, counts as one icon wide. That keeps the
    // lower bound for x at or below 0, and the max with 0 keeps the upper bound at or above it, as
    // std::clamp requires.
    int w = std::max<int>(frame.cx, cxIcon);
    pt.x = std::clamp<int>(pt.x, cxIcon - w, std::max(0, cxScreen - cxIcon));
    pt.y = std::clamp<int>(pt.y, 0, std::max(0, cyScreen - cyIcon));
    return pt;
}

} // namespace

// The list holds each bar once, so one RemoveControlBar is enough to take it out again. It also
// holds the dock bars, which is why other methods test IsDockBar while walking it.
void CFrameWnd::AddControlBar(CControlBar* pBar) {
    if (!m_listControlBars.Find(pBar))
        m_listControlBars.AddTail(pBar);
}

void CFrameWnd::RemoveControlBar(CControlBar* pBar) {
    if (POSITION pos = m_listControlBars.Find(pBar))
        m_listControlBars.RemoveAt(pos);
}

// Returns the first bar in list order with this ID, whether an ordinary bar or a dock bar. Zero
// means no ID, and bars without a window are passed over because the ID is read from the window.
CControlBar* CFrameWnd::GetControlBar(UINT nID) {
    if (nID == 0)
        return nullptr;
    POSITION pos = m_listControlBars.GetHeadPosition();
    while (pos) {
        auto* pBar = static_cast<CControlBar*>(m_listControlBars.GetNext(pos));
        if (pBar->m_hWnd && static_cast<UINT>(pBar->GetDlgCtrlID()) == nID)
            return pBar;
    }
    return nullptr;
}

// Makes one dock bar for each requested edge that has none yet, so a later call with more edges
// adds only the missing ones. An edge whose window can't be created is skipped and the others are
// still tried.
void CFrameWnd::EnableDocking(DWORD dwDockStyle) {
    for (const DockBarDef& def : kDockBars) {
        if (!(dwDockStyle & def.dwStyle))
            continue;
        if (GetControlBar(def.nID))
            continue;
        auto* pDock = new CDockBar;
        pDock->m_bAutoDelete = TRUE;
        if (!pDock->Create(this, WS_CLIPSIBLINGS | WS_CLIPCHILDREN | WS_CHILD | WS_VISIBLE | def.dwStyle, def.nID)) {
            delete pDock;
            continue;
        }
    }
}

// A zero ID leaves the choice of dock bar to the overload below, while a nonzero ID that doesn't
// name a dock bar leaves the bar where it is.
void CFrameWnd::DockControlBar(CControlBar* pBar, UINT nDockBarID, LPCRECT lpRect) {
    CDockBar* pDockBar = nDockBarID ? static_cast<CDockBar*>(GetControlBar(nDockBarID)) : nullptr;
    // The ID may belong to an ordinary bar, since GetControlBar searches both kinds; the cast
    // itself checks nothing.
    if (nDockBarID && (!pDockBar || !pDockBar->IsDockBar()))
        return; // no such dock bar
    DockControlBar(pBar, pDockBar, lpRect);
}

// Without a given dock bar, the search follows the table order: top, bottom, left, right. A bar
// allowed at left and bottom goes to the bottom if the frame has that dock bar, otherwise to the
// left. If none fits, nothing changes.
void CFrameWnd::DockControlBar(CControlBar* pBar, CDockBar* pDockBar, LPCRECT lpRect) {
    if (!pBar)
        return;
    if (!pDockBar) {
        // The first dock bar the bar may dock at.
        for (const DockBarDef& def : kDockBars)
            if (pBar->m_dwDockStyle & def.dwStyle)
                if ((pDockBar = static_cast<CDockBar*>(GetControlBar(def.nID))) != nullptr)
                    break;
    }
    if (!pDockBar)
        return;
    pDockBar->DockControlBar(pBar, lpRect);
    RecalcLayout();
}

// A bar that already floats keeps its frame, which is only moved; otherwise a new floating frame
// is made and the bar docked into that frame's own dock bar. The position and style are then
// remembered in the bar's dock context.
void CFrameWnd::FloatControlBar(CControlBar* pBar, CPoint point, DWORD dwStyle) {
    if (!pBar)
        return;
    CMiniDockFrameWnd* pDockFrame = nullptr;
    if (pBar->IsFloating()) {
        pDockFrame = static_cast<CMiniDockFrameWnd*>(pBar->m_pDockBar->GetParent());
    } else {
        // Remember where it was docked.
        if (pBar->m_pDockBar && pBar->m_pDockContext) {
            // Must run before the bar is docked into the new frame, while m_pDockBar still names
            // the old dock bar. The rectangle is stored in that dock bar's client coordinates.
            CRect rect;
            pBar->GetWindowRect(&rect);
            pBar->m_pDockBar->ScreenToClient(&rect);
            pBar->m_pDockContext->m_uMRUDockID = static_cast<UINT>(pBar->m_pDockBar->GetDlgCtrlID());
            pBar->m_pDockContext->m_rectMRUDockPos = rect;
        }
        // The runtime class lets a frame supply its own kind of floating frame. It must derive
        // from CMiniDockFrameWnd, because the cast is unchecked.
        auto* pFrame = static_cast<CMiniDockFrameWnd*>(m_pFloatingFrameClass->CreateObject());
        if (!pFrame)
            return;
        // The new frame takes over the bar's own multi-bar and dynamic-sizing flags in addition to
        // the caller's style.
        if (!pFrame->Create(this, dwStyle | (pBar->GetBarStyle() & (CBRS_FLOAT_MULTI | CBRS_SIZE_DYNAMIC)))) {
            if (!pFrame->m_hWnd)
                delete pFrame;
            return;
        }
        pDockFrame = pFrame;
        pDockFrame->m_wndDockBar.DockControlBar(pBar);
        // The first bar floated into a frame is its owner.
        if (!pDockFrame->m_hWndOwner)
            pDockFrame->m_hWndOwner = pBar->m_hWnd;
    }
    pDockFrame->SetWindowPos(nullptr, point.x, point.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    pDockFrame->RecalcLayout(TRUE);
    // A hidden bar doesn't bring its frame up; ShowControlBar shows the frame once the bar is
    // shown.
    if (pBar->IsVisible())
        pDockFrame->ShowWindow(SW_SHOWNA);
    pDockFrame->UpdateWindow();
    if (pBar->m_pDockContext) {
        pBar->m_pDockContext->m_ptMRUFloatPos = point;
        pBar->m_pDockContext->m_dwMRUFloatStyle = dwStyle;
    }
    RecalcLayout();
}

// Shows or hides the bar at once, or with bDelay records the wish and leaves it to a delayed
// layout. For a floating bar the frame that holds it is then shown, hidden or laid out to match.
void CFrameWnd::ShowControlBar(CControlBar* pBar, BOOL bShow, BOOL bDelay) {
    if (!pBar || !pBar->m_hWnd)
        return;
    CFrameWnd* pParentFrame = pBar->GetDockingFrame();
    if (!pParentFrame)
        return;
    if (bDelay) {
        pBar->DelayShow(bShow);
        pParentFrame->DelayRecalcLayout();
    } else {
        pBar->SetWindowPos(nullptr, 0, 0, 0, 0,
                           SWP_NOZORDER | SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE |
                               (bShow ? SWP_SHOWWINDOW : SWP_HIDEWINDOW));
        pBar->DelayShow(bShow); // clears the delay flags
        // Hiding a floating bar needs no layout here: the branch below either hides the whole
        // frame or lays it out for the bars that remain.
        if (bShow || !pBar->IsFloating())
            pParentFrame->RecalcLayout(FALSE);
    }
    // A floating frame shows while one of its bars does.
    if (pBar->IsFloating()) {
        // Counted after the bar's own change. With two visible bars in a frame, hiding the first
        // leaves 1 and the frame is laid out again; hiding the second leaves 0 and the frame is
        // hidden too.
        int nVisible = pBar->m_pDockBar->GetDockedVisibleCount();
        if (nVisible > 0 && bShow) {
            // Drops an earlier pending show or hide, so that it can't later undo this request.
            pParentFrame->m_nShowDelay = -1;
            if (bDelay) {
                pParentFrame->m_nShowDelay = SW_SHOWNA;
                pParentFrame->DelayRecalcLayout();
            } else {
                pParentFrame->ShowWindow(SW_SHOWNA);
            }
        } else if (nVisible == 0) {
            pParentFrame->m_nShowDelay = -1;
            if (bDelay) {
                pParentFrame->m_nShowDelay = SW_HIDE;
                pParentFrame->DelayRecalcLayout();
            } else {
                pParentFrame->ShowWindow(SW_HIDE);
            }
        } else if (!bDelay) {
            // The delayed case needs nothing more, since a delayed layout was already requested
            // above.
            pParentFrame->RecalcLayout(FALSE);
        }
    }
}

void CFrameWnd::OnBarCheck(UINT nID) {
    if (CControlBar* pBar = GetControlBar(nID)) {
        // Toggles on the window's WS_VISIBLE bit, the same bit OnUpdateControlBarMenu reads, so
        // the menu's check mark and the next click agree.
        ShowControlBar(pBar, !(pBar->GetStyle() & WS_VISIBLE), FALSE);
    }
}

// FALSE tells the caller that the ID is no bar of this frame and the command is still unhandled.
BOOL CFrameWnd::OnBarCheckCommand(UINT nID) {
    if (!GetControlBar(nID))
        return FALSE;
    OnBarCheck(nID);
    return TRUE;
}

void CFrameWnd::OnUpdateControlBarMenu(CCmdUI* pCmdUI) {
    CControlBar* pBar = GetControlBar(pCmdUI->m_nID);
    if (!pBar) {
        // Leaves the menu item to another handler when its ID names no bar here.
        pCmdUI->ContinueRouting();
        return;
    }
    pCmdUI->SetCheck((pBar->GetStyle() & WS_VISIBLE) != 0);
}

void CFrameWnd::DestroyDockBars() {
    // Floating frames first (their dock bars are in the list too), then the
    // dock bars along the edges.
    std::vector<HWND> floating;
    // Windows are gathered first and destroyed afterwards, so the list isn't changed while it is
    // being walked.
    std::vector<CDockBar*> docks;
    POSITION pos = m_listControlBars.GetHeadPosition();
    while (pos) {
        auto* pBar = static_cast<CControlBar*>(m_listControlBars.GetNext(pos));
        if (!pBar->IsDockBar())
            continue;
        auto* pDock = static_cast<CDockBar*>(pBar);
        if (pDock->m_bFloating) {
            if (CWnd* pFrame = pDock->GetParent(); pFrame && pFrame != this)
                floating.push_back(pFrame->m_hWnd);
        } else {
            docks.push_back(pDock);
        }
    }
    // Handles are kept instead of object pointers, so each window can be tested again after
    // earlier ones have been destroyed.
    for (HWND hWnd : floating)
        if (::IsWindow(hWnd))
            ::DestroyWindow(hWnd);
    // Find only compares the pointer, so a dock bar that has left the list meanwhile is never
    // dereferenced.
    for (CDockBar* pDock : docks)
        if (m_listControlBars.Find(pDock) && pDock->m_hWnd)
            pDock->DestroyWindow();
}

// Bar state

void CFrameWnd::GetDockState(CDockState& state) const {
    state.Clear();
    state.m_sizeScreen = CSize(::GetSystemMetrics(SM_CXSCREEN), ::GetSystemMetrics(SM_CYSCREEN));
    POSITION pos = m_listControlBars.GetHeadPosition();
    while (pos) {
        auto* pBar = static_cast<CControlBar*>(m_listControlBars.GetNext(pos));
        // SetDockState finds bars by ID, so a bar with ID zero couldn't be matched again.
        if (pBar->IsDockBar() || !pBar->m_hWnd || pBar->GetDlgCtrlID() == 0)
            continue;
        CControlBarInfo info;
        info.m_nBarID = static_cast<UINT>(pBar->GetDlgCtrlID());
        info.m_bVisible = pBar->IsVisible();
        info.m_bHorz = (pBar->GetBarStyle() & CBRS_ORIENT_HORZ) != 0;
        CDockBar* pDock = pBar->m_pDockBar;
        if (pDock && pDock->m_bFloating) {
            info.m_bFloating = TRUE;
            CRect rect;
            pDock->GetParent()->GetWindowRect(&rect);
            // Screen coordinates for a floating frame; a docked bar's position below is in its
            // dock bar's client area. SetDockState relies on this difference.
            info.m_pointPos = rect.TopLeft();
        } else if (pDock) {
            info.m_nDockBarID = static_cast<UINT>(pDock->GetDlgCtrlID());
            // The indexes give the bar's line and its order in that line: with rows {A, B} and
            // {C}, B is row 0, place 1 and C is row 1, place 0.
            auto rows = pDock->Rows();
            for (size_t r = 0; r < rows.size(); ++r)
                for (size_t k = 0; k < rows[r].size(); ++k)
                    if (rows[r][k] == pBar) {
                        info.m_nRow = static_cast<int>(r);
                        info.m_nPlace = static_cast<int>(k);
                    }
            CRect rect;
            pBar->GetWindowRect(&rect);
            pDock->ScreenToClient(&rect);
            info.m_pointPos = rect.TopLeft();
        } else {
            continue; // a bar of the frame's own, not docked: it keeps its place
        }
        if (CDockContext* pContext = pBar->m_pDockContext) {
            info.m_uMRUDockID = pContext->m_uMRUDockID;
            info.m_rectMRUDockPos = pContext->m_rectMRUDockPos;
            info.m_dwMRUFloatStyle = pContext->m_dwMRUFloatStyle;
            info.m_ptMRUFloatPos = pContext->m_ptMRUFloatPos;
        }
        state.m_arrBarInfo.push_back(info);
    }
}

// Works in stages: sort the entries into docked and floating, rebuild the dock bars, float the
// rest, then restore visibility and history. The bars and dock bars must already exist, since
// entries that match none are skipped. The kept info pointers point into state, which must stay
// unchanged throughout.
void CFrameWnd::SetDockState(const CDockState& state) {
    struct Docked {
        CControlBar* pBar;
        const CControlBarInfo* info;
    };
    // Grouped by dock bar so that each one has its rows rebuilt once, with all its entries at
    // hand.
    std::map<UINT, std::vector<Docked>> docked;
    std::vector<std::pair<CControlBar*, const CControlBarInfo*>> floating;
    std::vector<CControlBar*> seen;
    for (const CControlBarInfo& info : state.m_arrBarInfo) {
        // Only bars the frame has, each once; dock bars are no entries.
        CControlBar* pBar = GetControlBar(info.m_nBarID);
        if (!pBar || pBar->IsDockBar() || std::find(seen.begin(), seen.end(), pBar) != seen.end())
            continue;
        if (info.m_bFloating) {
            seen.push_back(pBar);
            floating.emplace_back(pBar, &info);
            continue;
        }
        // An entry naming no dock bar of the frame is skipped.
        if (!IsFrameDockBarId(info.m_nDockBarID) || !GetControlBar(info.m_nDockBarID))
            continue;
        // A bar that only floats is not docked by a state.
        if (!pBar->m_dwDockStyle && pBar->m_pDockContext)
            continue;
        seen.push_back(pBar);
        docked[info.m_nDockBarID].push_back({pBar, &info});
    }
    // Docked bars: moved into their dock bars, then the rows rebuilt from
    // the entries' rows and places; bars without an entry keep their rows.
    for (auto& [nID, list] : docked) {
        auto* pDock = static_cast<CDockBar*>(GetControlBar(nID));
        // Entries may come in any order: (row 1, place 0), (0, 1), (0, 0) is sorted to (0, 0), (0,
        // 1), (1, 0), which the row building below depends on.
        std::sort(list.begin(), list.end(), [](const Docked& a, const Docked& b) {
            return a.info->m_nRow != b.info->m_nRow ? a.info->m_nRow < b.info->m_nRow
                                                    : a.info->m_nPlace < b.info->m_nPlace;
        });
        for (const Docked& d : list) {
            CDockBar* pOld = d.pBar->m_pDockBar;
            // The new parent comes first because the position set below is relative to the dock
            // bar's client area.
            if (d.pBar->GetParent() != pDock)
                d.pBar->SetParent(pDock);
            if (pOld && pOld != pDock)
                pOld->RemoveControlBar(d.pBar);
            else if (pOld == pDock)
                pDock->RemoveControlBar(d.pBar);
            d.pBar->m_pDockBar = pDock;
            // Swaps the old edge for the new dock bar's and drops the floating mark, keeping the
            // other style bits. A bar moved from left to top loses the left bit and gains the top
            // one.
            DWORD dwStyle = (d.pBar->GetBarStyle() & ~(CBRS_ALIGN_ANY | CBRS_FLOATING)) |
                            (pDock->GetBarStyle() & CBRS_ALIGN_ANY);
            d.pBar->SetBarStyle(dwStyle);
            d.pBar->SetWindowPos(nullptr, d.info->m_pointPos.x, d.info->m_pointPos.y, 0, 0,
                                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        }
        std::vector<std::vector<CControlBar*>> rows;
        int lastRow = -1;
        for (const Docked& d : list) {
            // Only a change of row number starts a new row, so gaps close up: rows 0, 0, 2 become
            // two rows. The empty test starts the first row even if its number is -1.
            if (rows.empty() || d.info->m_nRow != lastRow)
                rows.emplace_back();
            rows.back().push_back(d.pBar);
            lastRow = d.info->m_nRow;
        }
        for (auto& row : pDock->Rows())
            rows.push_back(row);
        pDock->SetRows(rows);
    }
    // Floating bars: at their position, pulled back onto the screen.
    for (auto& [pBar, info] : floating) {
        DWORD dwStyle = info->m_bHorz ? CBRS_ALIGN_TOP : CBRS_ALIGN_LEFT;
        CPoint pt = info->m_pointPos;
        FloatControlBar(pBar, pt, dwStyle);
        // The frame's size is known only after floating, so the position is corrected in a second
        // step. A bar that couldn't be floated is left out.
        if (CWnd* pFrame = pBar->IsFloating() ? pBar->m_pDockBar->GetParent() : nullptr) {
            CRect rect;
            pFrame->GetWindowRect(&rect);
            CPoint kept = KeepOnScreen(pt, rect.Size());
            if (kept != pt)
                pFrame->SetWindowPos(nullptr, kept.x, kept.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
            // FloatControlBar has just stored the uncorrected point.
            if (pBar->m_pDockContext)
                pBar->m_pDockContext->m_ptMRUFloatPos = kept;
        }
    }
    // Visibility and where each bar went last.
    for (CControlBar* pBar : seen) {
        const CControlBarInfo* info = nullptr;
        for (const CControlBarInfo& i : state.m_arrBarInfo)
            if (GetControlBar(i.m_nBarID) == pBar) {
                info = &i;
                break;
            }
        if (!info)
            continue;
        if (CDockContext* pContext = pBar->m_pDockContext) {
            // Runs after the floating stage, which may have recorded the place the bar held before
            // this restore; a valid stored dock bar replaces that.
            if (IsFrameDockBarId(info->m_uMRUDockID)) {
                pContext->m_uMRUDockID = info->m_uMRUDockID;
                pContext->m_rectMRUDockPos = info->m_rectMRUDockPos;
            }
            pContext->m_dwMRUFloatStyle = info->m_dwMRUFloatStyle;
            // Floating bars already had their point set above. With a zero size the stored point
            // stays between 0 and one icon short of the right and bottom edges.
            if (!info->m_bFloating && info->m_ptMRUFloatPos.x >= 0 && info->m_ptMRUFloatPos.y >= 0)
                pContext->m_ptMRUFloatPos = KeepOnScreen(info->m_ptMRUFloatPos, CSize(0, 0));
        }
        // Comes after all bars are placed, so the visible count of a shared floating frame covers
        // every bar put in it.
        ShowControlBar(pBar, info->m_bVisible, FALSE);
    }
    RecalcLayout();
    for (auto& [pBar, info] : floating)
        if (pBar->IsFloating())
            static_cast<CFrameWnd*>(pBar->m_pDockBar->GetParent())->RecalcLayout();
}

void CFrameWnd::SaveBarState(LPCSTR lpszProfileName) const {
    CDockState state;
    GetDockState(state);
    state.SaveState(lpszProfileName);
}

// A state without entries moves nothing and ends in a plain layout.
void CFrameWnd::LoadBarState(LPCSTR lpszProfileName) {
    CDockState state;
    state.LoadState(lpszProfileName);
    SetDockState(state);
}
