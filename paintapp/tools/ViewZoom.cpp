// The frame view's zoom and display commands 33204-33289: fitting the child
// frame, fixed zooms, the fit-window submenu, the safe region, the marquee
// and centring the frame strip.
#include <algorithm>

#include "paintapp/dialogs/strip/FrameStripBar.h"
#include "paintapp/document/FrbApp.h"
#include "paintapp/document/FrbDoc.h"
#include "paintapp/document/FrbNotices.h"
#include "paintapp/document/FrbStrings.h"
#include "paintapp/document/MainFrm.h"
#include "paintapp/document/Settings.h"
#include "paintapp/document/ViewGeometry.h"
#include "paintapp/tools/FrbView.h"
#include "paintapp/tools/Tool.h"
#include "platform/mfc/CMenu.h"
#include "platform/user/User.h"

namespace {

// Hands out a reference so that callers can flip the flag in place. Without an application object
// they flip a local static instead, which starts as 1.
int& Marquee() {
    static int s_none = 1;
    return FrbApp() ? FrbApp()->m_nMarquee : s_none;
}

// The four sides of the safe region's frame in client coordinates.
void SafeSides(CFrbView& view, RECT out[4]) {
    const CFrbDoc* doc = view.GetDocument();
    // The region is worked out in image pixels and only its two corners are mapped to the client,
    // so the strips stay 2 client pixels thick at any zoom.
    const RECT s = FrbSafeRegionRect(doc->m_nWidth, doc->m_nHeight, FrbSettingsValues().nSafeRegion);
    const POINT a = view.fnImageToClient(POINT{s.left, s.top}), b = view.fnImageToClient(POINT{s.right, s.bottom});
    out[0] = RECT{a.x, a.y, b.x, a.y + 2};
    out[1] = RECT{a.x, b.y - 2, b.x, b.y};
    out[2] = RECT{a.x, a.y, a.x + 2, b.y};
    out[3] = RECT{b.x - 2, a.y, b.x, b.y};
}

} // namespace

BOOL CFrbView::OnViewZoomCommand(UINT nID) {
    // The tool bars dialog, the gallery window and the strip's centring
    // belong to others.
    if (nID == 33205 || nID == 33209 || nID == 33207 || nID > 33283)
        return FALSE;
    CFrbDoc* doc = GetDocument();
    // TRUE means the command is used up, not that it did something: it is also returned when
    // pending work is not finished or the files check fails.
    if (!doc || !fnFinishPending(TRUE) || !doc->fnCheckFilesExist())
        return TRUE;
    FrbZoomRanges ranges;
    // The ranges are filled only for the fitting commands, so no other branch below may read them.
    if (nID == 33204 || (nID >= 33250 && nID <= 33282))
        fnGetZoomRanges(ranges);
    if (nID == 33204) {
        // The biggest picture wins: the largest enlargement first, otherwise the smallest
        // reduction. A factor of 1 is written as mode 0, so a smallest reduction of 3 gives {2, 3}
        // and one of 1 gives {0, 1}.
        if (ranges.bEnlargePossible)
            fnFitFrameToZoom(ranges.nLargestEnlarge > 1 ? FrbZoom{1, ranges.nLargestEnlarge} : FrbZoom{0, 1});
        else if (ranges.nSmallestReduce > 0)
            fnFitFrameToZoom(ranges.nSmallestReduce > 1 ? FrbZoom{2, ranges.nSmallestReduce} : FrbZoom{0, 1});
    } else if (nID == 33206) {
        doc->m_bShowSafe = !doc->m_bShowSafe;
        doc->m_rcSafe = FrbSafeRegionRect(doc->m_nWidth, doc->m_nHeight, FrbSettingsValues().nSafeRegion);
        POSITION pos = doc->GetFirstViewPosition();
        while (CView* v = pos ? doc->GetNextView(pos) : nullptr) {
            auto* fv = dynamic_cast<CFrbView*>(v);
            if (!fv || !fv->m_hWnd)
                continue;
            RECT sides[4];
            SafeSides(*fv, sides);
            // The updating mark goes on this view alone and spans UpdateWindow, which paints at
            // once, so that paint runs while the mark is set.
            if (fv == this)
                fnSetUpdating(1);
            for (const RECT& r : sides)
                fv->InvalidateRect(&r, TRUE);
            fv->UpdateWindow();
            if (fv == this)
                fnSetUpdating(0);
        }
    } else if (nID == 33208) {
        Marquee() = !Marquee();
        if (!Marquee())
            Invalidate(FALSE);
    } else if ((nID >= 33210 && nID <= 33224) || (nID >= 33230 && nID <= 33244)) {
        // The factor comes from the id: 33210 is {1, 2} and 33224 {1, 16}, 33230 is {2, 2} and
        // 33244 {2, 16}.
        const FrbZoom z = nID <= 33224 ? FrbZoom{1, int(nID) - 33208} : FrbZoom{2, int(nID) - 33228};
        if (!(z == m_zoom) && fnIsZoomValid(z))
            fnSetZoom(z, nullptr, FALSE);
    } else if (nID == 33283) {
        fnCentreFrameStrip();
    } else if (nID == 33251 || nID == 33267) {
        if (ranges.nLargestEnlarge >= 1 && ranges.nSmallestReduce <= 1 && ranges.nLargestReduce >= 1)
            fnFitFrameToZoom(FrbZoom{0, 1});
    } else if (nID >= 33252 && nID <= 33266) {
        const int f = int(nID) - 33250;
        if (ranges.bEnlargePossible && f <= ranges.nLargestEnlarge)
            fnFitFrameToZoom(FrbZoom{1, f});
    } else if (nID >= 33268 && nID <= 33282) {
        const int f = int(nID) - 33266;
        if (ranges.nSmallestReduce > 0 && f >= ranges.nSmallestReduce && f <= ranges.nLargestReduce)
            fnFitFrameToZoom(FrbZoom{2, f});
    }
    return TRUE;
}

void CFrbView::fnCentreFrameStrip() {
    CFrbDoc* doc = GetDocument();
    CFrameStripBar* bar = FrbFrameStrip();
    if (!doc || !bar || !bar->m_hWnd)
        return;
    // The strip's cells over this document's frames, started so that the
    // current frame sits in the middle of the frames they show.
    StripState s = bar->m_state;
    // The bar's own state is left alone: the range goes into the copy, with at least one frame,
    // and fnRecalc runs before the copy's span and clamp are used.
    s.firstFrame = doc->m_nFirst;
    s.frameCount = std::max(1, doc->m_nLast - doc->m_nFirst + 1);
    s.fnRecalc();
    const int current = m_nCurFrame == FRB_NO_FRAME ? doc->m_nFirst : m_nCurFrame;
    // With a span of 20 and frame 50 current, the strip is to start at 40, before clamping. The
    // position is stored ahead of the message so that the bar can find it while handling it.
    doc->m_nStripPos = s.clampFirst(current - s.visibleSpan / 2);
    bar->SendMessage(WM_FRB_DOCVIEW, 1, reinterpret_cast<LPARAM>(this));
}

void CFrbView::fnBuildFitMenu(CMenu* pMenu, BOOL* pbAny) {
    FrbZoomRanges ranges;
    fnGetZoomRanges(ranges);
    // Each deletion moves the rest up, so position 0 is deleted until none is left.
    while (pMenu->GetMenuItemCount() > 0)
        pMenu->DeleteMenu(0, MF_BYPOSITION);
    int added = 0;
    // Enlargements run down to 2 and reductions run up, so the items go from the biggest picture
    // to the smallest. Factor 1 comes from the second loop, as 33267.
    if (ranges.bEnlargePossible)
        for (int f = ranges.nLargestEnlarge; f >= 2; --f) {
            const std::string text = FrbString(UINT(20040 + f));
            if (text.empty())
                break;
            pMenu->AppendMenu(MF_STRING, UINT(33250 + f), text.c_str());
            ++added;
        }
    if (ranges.nSmallestReduce > 0)
        for (int f = ranges.nSmallestReduce; f <= ranges.nLargestReduce; ++f) {
            const std::string text = FrbString(UINT(20056 + f));
            if (text.empty())
                break;
            pMenu->AppendMenu(MF_STRING, UINT(33266 + f), text.c_str());
            ++added;
        }
    // The empty item keeps the pop-up's first id inside 33250-33282, the range by which
    // OnUpdateViewZoom knows it and rebuilds it.
    if (!added)
        pMenu->AppendMenu(MF_STRING, 33250, "");
    *pbAny = added > 0;
}

void CFrbView::OnUpdateViewZoom(CCmdUI* pCmdUI) {
    const UINT id = pCmdUI->m_nID;
    if (id == 33205 || id == 33209 || id == 33207 || id > 33283) {
        pCmdUI->ContinueRouting();
        return;
    }
    if (id >= 33201 && id <= 33203) {
        pCmdUI->Enable(TRUE);
        return;
    }
    const BOOL fitting = id == 33204 || (id >= 33250 && id <= 33282);
    if (g_bFrbMacroRecording && fitting) {
        pCmdUI->Enable(FALSE);
        // Position 11 is fixed, so this depends on the order of the items in that menu: one
        // inserted above it would shift the graying to another item.
        if (pCmdUI->m_pMenu && id != 33204)
            pCmdUI->m_pMenu->EnableMenuItem(11, MF_BYPOSITION | MF_GRAYED);
        return;
    }
    if (pCmdUI->m_pSubMenu && id >= 33250 && id <= 33282) {
        BOOL any = FALSE;
        fnBuildFitMenu(pCmdUI->m_pSubMenu, &any);
        pCmdUI->Enable(any);
        return;
    }
    if ((id >= 33210 && id <= 33224) || (id >= 33230 && id <= 33244)) {
        const FrbZoom z = id <= 33224 ? FrbZoom{1, int(id) - 33208} : FrbZoom{2, int(id) - 33228};
        pCmdUI->SetRadio(z == m_zoom);
        pCmdUI->Enable(fnIsZoomValid(z));
        return;
    }
    const CFrbDoc* doc = GetDocument();
    if (id == 33204) {
        FrbZoomRanges ranges;
        fnGetZoomRanges(ranges);
        // Enabled exactly when command 33204 has a zoom to fit.
        pCmdUI->Enable(ranges.bEnlargePossible || ranges.nSmallestReduce > 0);
    } else if (id == 33206) {
        pCmdUI->SetCheck(doc && doc->m_bShowSafe);
    } else if (id == 33208) {
        pCmdUI->SetCheck(Marquee());
    } else {
        pCmdUI->Enable(TRUE);
    }
}
