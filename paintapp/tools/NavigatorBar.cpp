// The navigator bar: nine buttons that send the view's play and step
// commands, and a slider over the document's frames.
#include <algorithm>

#include "paintapp/document/FrbBars.h"
#include "paintapp/document/FrbDoc.h"
#include "paintapp/document/FrbNotices.h"
#include "paintapp/document/FrbStrings.h"
#include "paintapp/document/MainFrm.h"
#include "paintapp/playback/PlayPreview.h"
#include "paintapp/tools/FrbView.h"
#include "platform/mfc/CFrameWnd.h"
#include "platform/mfc/CMenu.h"
#include "platform/suite/zfccomm/Messages.h"
#include "platform/user/User.h"
#include "platform/user/controls/TrackBar.h"

namespace {

constexpr int kFirstButton = 33301;
constexpr int kLastButton = 33309;
constexpr int kSlider = 33314;

// Either kind of playback counts, and a null view counts as not playing, so callers can pass the
// active view unchecked.
BOOL Plays(CFrbView* view) {
    return view && (view->fnIsPlaying() || view->fnIsAreaPlaying());
}

} // namespace

// A face is a caption, not always a button of its own: 33311 replaces the caption of 33309 while
// looping is on, and 33313 replaces the caption of the button whose playback is running.
const char* CNavigator::fnFaceText(int nFace) {
    switch (nFace) {
    case 33301:
        return "Stop";
    case 33302:
        return "Play";
    case 33303:
        return "Range";
    case 33304:
        return "Area";
    case 33305:
        return "|<<";
    case 33306:
        return "<";
    case 33307:
        return ">";
    case 33308:
        return ">>|";
    case 33309:
        return "Loop";
    case 33311:
        return "Loop On";
    case 33313:
        return "Playing";
    default:
        return "";
    }
}

void CNavigator::fnSetFace(int nButton, int nFace) {
    if (HWND b = fnItem(nButton)) {
        ::SetWindowTextA(b, fnFaceText(nFace));
        ::InvalidateRect(b, nullptr, TRUE);
        ::UpdateWindow(b);
    }
}

// The buttons keep their x and move to y 4, and the slider goes under them, from the left edge of
// the first button to the right edge of the last. Nothing is moved unless both end buttons and the
// slider exist.
void CNavigator::fnLayout() {
    HWND first = fnItem(kFirstButton), last = fnItem(kLastButton), slider = fnItem(kSlider);
    if (!first || !last || !slider)
        return;
    int buttonHeight = 0;
    for (int id = kFirstButton; id <= kLastButton; ++id) {
        HWND b = fnItem(id);
        if (!b)
            continue;
        RECT r;
        ::GetWindowRect(b, &r);
        // GetWindowRect gives screen coordinates, while SetWindowPos places a child in the client
        // coordinates of its parent, hence the conversion.
        POINT p{r.left, r.top};
        ::ScreenToClient(m_hWnd, &p);
        buttonHeight = std::max(buttonHeight, int(r.bottom - r.top));
        ::SetWindowPos(b, nullptr, p.x, 4, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    // With buttons 22 high and a slider 20 high, row is 26, the slider starts at y 28 and ends at
    // 48, and the bar becomes 50 high.
    const int row = buttonHeight + 4;
    RECT a, b, s;
    ::GetWindowRect(first, &a);
    ::GetWindowRect(last, &b);
    ::GetWindowRect(slider, &s);
    POINT left{a.left, a.top};
    ::ScreenToClient(m_hWnd, &left);
    const int sliderHeight = int(s.bottom - s.top);
    ::SetWindowPos(slider, nullptr, left.x, row + 2, int(b.right - a.left), sliderHeight,
                   SWP_NOZORDER | SWP_NOACTIVATE);
    m_sizeDefault.cy = row + sliderHeight + 4;
    m_bLaidOut = 1;
    if (CFrameWnd* frame = GetParentFrame())
        if (IsFloating())
            frame->RecalcLayout();
}

// Stop is enabled exactly when the other controls are locked. The loop ends at 33308, so the Loop
// button 33309 keeps its state and can still be switched during playback.
void CNavigator::fnPlayLock(BOOL bPlaying) {
    if (HWND stop = fnItem(kFirstButton))
        ::EnableWindow(stop, bPlaying);
    for (int id = 33302; id <= 33308; ++id)
        if (HWND b = fnItem(id))
            ::EnableWindow(b, !bPlaying);
    if (HWND s = fnItem(kSlider))
        ::EnableWindow(s, !bPlaying);
    if (CWnd* parent = GetParentFrame())
        if (CMenu* menu = parent->GetSystemMenu(FALSE))
            for (int i = 0, n = menu->GetMenuItemCount(); i < n; ++i) {
                const UINT id = menu->GetMenuItemID(i);
                // A submenu reports UINT(-1), which has every bit set and would pass the mask
                // test, so it is ruled out first. 0xF060 is SC_CLOSE, so the window can't be
                // closed from this menu while playing.
                if (id != UINT(-1) && (id & 0xF060) == 0xF060)
                    menu->EnableMenuItem(UINT(i), MF_BYPOSITION | (bPlaying ? MF_GRAYED : MF_ENABLED));
            }
}

// Brings the whole bar in line with a view. A null view has no document, which disables the
// buttons and the slider and puts the slider at 0.
void CNavigator::fnFollowView(CFrbView* view) {
    const CFrbDoc* doc = view ? view->GetDocument() : nullptr;
    if (HWND stop = fnItem(kFirstButton))
        ::EnableWindow(stop, Plays(view));
    for (int id = 33302; id <= kLastButton; ++id)
        if (HWND b = fnItem(id))
            ::EnableWindow(b, doc != nullptr);
    fnSetFace(33309, FrbPlayLoop() ? 33311 : 33309);
    HWND s = fnItem(kSlider);
    if (!s)
        return;
    ::EnableWindow(s, doc != nullptr);
    if (!doc) {
        ::SendMessageA(s, TBM_SETPOS, TRUE, 0);
        return;
    }
    // Slider positions count from 0 whatever the first frame is. For frames 10 to 109 the span is
    // 99, the page is (99 + 10) / 10 = 10, and frame 25 sits at 15. A single frame still gives a
    // page of 1.
    const int span = std::max(0, doc->m_nLast - doc->m_nFirst);
    ::SendMessageA(s, TBM_SETRANGE, TRUE, MAKELPARAM(0, span));
    ::SendMessageA(s, TBM_SETPAGESIZE, 0, (span + 10) / 10);
    ::SendMessageA(s, TBM_SETPOS, TRUE, view->m_nCurFrame - doc->m_nFirst);
}

void CNavigator::fnScroll(int nCode, int nPos) {
    CFrbView* view = FrbActiveView();
    CFrbDoc* doc = view ? view->GetDocument() : nullptr;
    // Slider moves are ignored while the view plays.
    if (!doc || Plays(view))
        return;
    HWND s = fnItem(kSlider);
    const int page = s ? int(::SendMessageA(s, TBM_GETPAGESIZE, 0, 0)) : 1;
    const int f = view->m_nCurFrame;
    BOOL ok = TRUE;
    switch (nCode) {
    case TB_LINEUP:
    case TB_LINEDOWN:
        // Single steps go out as the commands of the < and > buttons, so both ways of stepping
        // take the same path.
        if (CMainFrame* main = FrbMainFrame())
            main->SendMessage(WM_COMMAND, nCode == TB_LINEUP ? 33306 : 33307, 0);
        return;
    case TB_PAGEUP:
        // The target is held inside the document: with page 10, first frame 10 and current frame
        // 13, the move ends at 10, not 3.
        ok = view->fnGoToFrame(std::max(doc->m_nFirst, f - page), TRUE);
        break;
    case TB_PAGEDOWN:
        ok = view->fnGoToFrame(std::min(doc->m_nLast, f + page), TRUE);
        break;
    case TB_THUMBTRACK:
        // Only a thumb drag uses nPos. It counts from 0, so the first frame is added back.
        ok = view->fnGoToFrame(doc->m_nFirst + nPos, TRUE);
        break;
    case TB_TOP:
        ok = view->fnGoToFrame(doc->m_nFirst, TRUE);
        break;
    case TB_BOTTOM:
        ok = view->fnGoToFrame(doc->m_nLast, TRUE);
        break;
    // The notices that close a drag land here, as the drag itself has already moved the frame.
    default:
        return;
    }
    if (!ok)
        zlShowErrMessage(nullptr);
}

LRESULT CNavigator::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    // Layout waits for the first message that finds the slider in place. The flag is set before
    // the calls below because SetWindowText sends a message back into this procedure, which would
    // otherwise start the layout again.
    if (m_hWnd && !m_bLaidOut && fnItem(kSlider)) {
        m_bLaidOut = 1;
        SetWindowText(FrbString(20008).c_str());
        fnLayout();
        fnFollowView(FrbActiveView());
    }
    switch (message) {
    case WM_HSCROLL:
        if (reinterpret_cast<HWND>(lParam) == fnItem(kSlider)) {
            fnScroll(LOWORD(wParam), int(short(HIWORD(wParam))));
            return 0;
        }
        break;
    case WM_FRB_DOCVIEW:
        fnFollowView(reinterpret_cast<CFrbView*>(lParam));
        break;
    case WM_FRB_FRAME: {
        auto* view = reinterpret_cast<CFrbView*>(lParam);
        // Frame changes in a view other than the active one must not move the slider.
        if (view && view == FrbActiveView())
            if (HWND s = fnItem(kSlider))
                ::SendMessageA(s, TBM_SETPOS, TRUE, view->m_nCurFrame - view->GetDocument()->m_nFirst);
        break;
    }
    case WM_FRB_PLAY:
    case WM_FRB_PLAYALT:
    case WM_FRB_RENDER: {
        // wParam is nonzero when playback starts and 0 when it ends, so the same two calls set and
        // undo the caption and the lock.
        const int button = message == WM_FRB_PLAY ? 33302 : message == WM_FRB_PLAYALT ? 33303 : 33304;
        fnSetFace(button, wParam ? 33313 : button);
        fnPlayLock(wParam != 0);
        break;
    }
    case WM_FRB_FRAMES: {
        const auto* n = reinterpret_cast<const FrbFramesNotice*>(lParam);
        CFrbView* view = FrbActiveView();
        // The slider's range is rebuilt only for the active view's document and for kinds 2 to 4.
        if (n && view && n->pDoc == view->GetDocument() && n->nKind >= 2 && n->nKind <= 4)
            fnFollowView(view);
        break;
    }
    case WM_FRB_PLAYPOS:
        // The position goes to the slider unchanged, so the sender has to count it from 0, unlike
        // WM_FRB_FRAME, where the first frame is subtracted here.
        if (HWND s = fnItem(kSlider))
            ::SendMessageA(s, TBM_SETPOS, TRUE, lParam);
        break;
    case WM_FRB_VIEWOPTION:
        fnSetFace(33309, FrbPlayLoop() ? 33311 : 33309);
        break;
    default:
        break;
    }
    return CFrbStandInBar::WindowProc(message, wParam, lParam);
}
