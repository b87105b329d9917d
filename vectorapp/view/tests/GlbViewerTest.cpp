// The Global Viewer over a view's corner box.

#include "platform/suite/z32base/DisplayQueue.h"
#include "platform/user/SystemMetrics.h"
#include "platform/user/User.h"
#include "tests/TestSupport.h"
#include "vectorapp/document/VxDoc.h"
#include "vectorapp/view/GlbViewer.h"
#include "vectorapp/view/tests/ViewFixture.h"

namespace {

using namespace zvxtest;

// Opens the Global Viewer by clicking the corner box of a scrolled view and makes its checks
// inside the dialog's modal loop, where Open hands each script the dialog and its cell. While the
// dialog is up, the cell holds the mouse capture and the cursor is clipped, and dragging scrolls
// the owner view. A script ends the dialog itself, by releasing the button or by a message that
// cancels it. The tests then check that capture, clip and window are gone, since cursor and
// capture are shared with the whole desktop.
class GlbViewerTest : public ViewTest {
public:
    // Zoom 2 at factor 1.5 gives a canvas of 2160 x 1440, far beyond 320 x 240 both ways, so both
    // scroll bars show and the corner box exists. The client size is set after the zoom, which may
    // bring the bars.
    CVxView* ScrolledView() {
        CVxView* view = NewView(720, 480, 1.5);
        view->fnSetZoom(2);
        SetClientSize(view, 320, 240);
        return view;
    }
    // Opens the viewer with a click on the corner box; the script runs inside.
    void Open(CVxView* view, std::function<void(HWND dialog, CGlbViewCell* cell)> script) {
        // The script is copied into the handler, which runs later from within the modal loop.
        driver.OnModal([this, script](kn::ModalLoop& loop) {
            HWND cellWnd = ::GetDlgItem(loop.window, 1621);
            auto* cell = dynamic_cast<CGlbViewCell*>(CWnd::FromHandlePermanent(cellWnd));
            char text[128] = {0};
            ::GetWindowTextA(loop.window, text, sizeof text);
            // A failure leaves just this lambda and skips the script without stopping the test,
            // which is why callers keep a flag of their own to see that it ran.
            ASSERT_NE(cell, nullptr) << "modal kind " << int(loop.kind) << " '" << text << "' " << loop.text;
            script(loop.window, cell);
        });
        const CPoint box = view->m_rcCornerBox.CenterPoint();
        driver.Skip(2000); // a click of its own, not the second of a double click
        driver.MouseDown(view->m_hWnd, box.x, box.y);
        driver.MouseUp(view->m_hWnd, box.x, box.y);
        Drain();
    }
    // With no clip set Windows returns the whole screen here, so equality with Screen() means the
    // cursor is free.
    static CRect Clip() {
        RECT r{};
        ::GetClipCursor(&r);
        return CRect(r);
    }
    static CRect Screen() { return CRect(0, 0, ::GetSystemMetrics(SM_CXSCREEN), ::GetSystemMetrics(SM_CYSCREEN)); }
};

TEST_F(GlbViewerTest, TheReductionIsTheFirstThatFits) {
    CVxView* view = NewView(720, 480, 1.0);
    ASSERT_NE(view, nullptr);
    // -4 would give 180 x 120, too high for 98, so -5 is the first that fits.
    EXPECT_EQ(CGlbViewerDlg::fnChooseZoom(view, 180, 98), -5) << "144 x 96";
    EXPECT_EQ(CGlbViewerDlg::fnChooseZoom(view, 145, 97), -5);
    // The canvas must be smaller than the space, not equal to it: 144 x 96 at -5 is turned down
    // and -6 gives 120 x 80.
    EXPECT_EQ(CGlbViewerDlg::fnChooseZoom(view, 144, 96), -6);
    EXPECT_EQ(CGlbViewerDlg::fnChooseZoom(view, 1, 1), 0) << "nothing fits";
    // Beyond the views' -8: 720 / 10 = 72.
    EXPECT_EQ(CGlbViewerDlg::fnChooseZoom(view, 73, 49), -10);
    // Nothing fits: the dialog ends at once with Cancel.
    CGlbViewerDlg none;
    // Without an owner the dialog must return before it creates the cell or clips the cursor, as
    // the checks below confirm.
    none.m_pOwner = nullptr;
    EXPECT_EQ(none.fnRun(nullptr), IDCANCEL);
    EXPECT_EQ(none.m_pCell, nullptr);
    EXPECT_EQ(Clip(), Screen());
}

TEST_F(GlbViewerTest, DraggingScrollsTheOwnerWithinTheCentreRange) {
    CVxView* view = ScrolledView();
    ASSERT_NE(view, nullptr);
    AddSampleObjects(view->GetDocument());
    Drain();
    // An empty box would leave the click in Open nothing to hit.
    ASSERT_FALSE(view->m_rcCornerBox.IsRectEmpty());
    // Starts away from the ends of the scroll range, so the drag to the right has room to move.
    view->fnScrollToPos(100, 60);
    const CPoint start = view->fnOffset();
    // Kept outside the script so that the cell's handle can be examined once the dialog is gone.
    HWND cellWnd = nullptr;
    bool ran = false;
    Open(view, [&](HWND dialog, CGlbViewCell* cell) {
        ran = true;
        cellWnd = cell->m_hWnd;
        CRect client;
        ::GetClientRect(dialog, &client);
        EXPECT_EQ(cell->fnGetZoom(), CGlbViewerDlg::fnChooseZoom(view, client.Width(), client.Height()));
        EXPECT_EQ(cell->m_nDisplayMode, view->m_nDisplayMode);
        EXPECT_EQ(cell->GetDocument(), view->GetDocument());
        EXPECT_NE(VxCurrentView(), cell);
        EXPECT_EQ(VxViewCount(), 1) << "the cell is no view of the document";
        // Works through the waiting display tiles, so the snapshot shows a finished picture.
        while (d32DispatchQueue()) {
        }
        driver.SaveSnapshot(dialog, kntest::ScratchFolder("shots") + "/global-viewer.png");
        // The mouse sits on the visible part's centre.
        const CRectd visible = cell->m_rcVisible;
        const CPointd centre((visible.left + visible.right) / 2, (visible.top + visible.bottom) / 2);
        POINT cursor{};
        ::GetCursorPos(&cursor);
        CPoint onCell = cell->m_drag.fnToClient(centre);
        cell->ClientToScreen(&onCell);
        EXPECT_EQ(CPoint(cursor), onCell);
        // The clip: where that centre may go, plus 2 pixels.
        const CRect canvas = cell->fnCanvasRect();
        const CRectd cdoc = cell->fnClientToDocRect(canvas);
        // The visible part's centre may come no closer to a canvas edge than half the part's own
        // size, since beyond that the owner would have to scroll past its end.
        CRect range(cell->m_drag.fnToClient(CPointd(cdoc.left + visible.Width() / 2, cdoc.top + visible.Height() / 2)),
                    cell->m_drag.fnToClient(
                        CPointd(cdoc.right - visible.Width() / 2, cdoc.bottom - visible.Height() / 2)));
        range.InflateRect(2, 2);
        CRect cellClient;
        cell->GetClientRect(&cellClient);
        // Widening by 2 pixels can push the range over the cell's border, so it is cut back before
        // the change to screen coordinates, in which the clip is given.
        range.IntersectRect(range, cellClient);
        cell->ClientToScreen(&range);
        EXPECT_EQ(Clip(), range);
        // A move of 6 cell pixels right scrolls the owner to match.
        CPoint to = cell->m_drag.fnToClient(centre);
        to.x += 6;
        driver.MouseMove(cell->m_hWnd, to.x, to.y);
        const CPointd now = cell->fnClientToDoc(to);
        // The mouse marks the centre, while the owner's offset is its left edge, so half the
        // visible width is taken off before converting at the owner's zoom.
        const int wantX = view->fnDocToFrameX(now.x - visible.Width() / 2, view->fnGetZoom());
        EXPECT_EQ(view->fnOffset().x, wantX);
        EXPECT_GT(view->fnOffset().x, start.x);
        // Far beyond the range the mouse stops at its edge.
        driver.MouseMove(cell->m_hWnd, 5000, 5000);
        ::GetCursorPos(&cursor);
        // The right and bottom of a rectangle are exclusive, so the last pixel the cursor can
        // reach is one less.
        EXPECT_EQ(cursor.x, range.right - 1);
        EXPECT_EQ(cursor.y, range.bottom - 1);
        // Keys change nothing.
        const CPoint before = view->fnOffset();
        // Escape normally cancels a dialog, but this one has to stay open as long as the drag
        // lasts.
        driver.PressKey(VK_LEFT);
        driver.PressKey(VK_ESCAPE);
        EXPECT_EQ(view->fnOffset(), before);
        EXPECT_TRUE(::IsWindow(dialog));
        // Ends the drag and with it the dialog, which lets Open return.
        driver.MouseUp(cell->m_hWnd, 0, 0);
    });
    ASSERT_TRUE(ran);
    EXPECT_EQ(Clip(), Screen());
    EXPECT_FALSE(::IsWindow(cellWnd));
    EXPECT_EQ(::GetCapture(), nullptr);
    EXPECT_NE(view->fnOffset(), start) << "the owner keeps the position reached";
    EXPECT_FALSE(d32IsInQueue(cellWnd, FALSE)) << "the cell's tiles went with it";
}

TEST_F(GlbViewerTest, ReleaseCancelAndFocusLossEachEndIt) {
    CVxView* view = ScrolledView();
    ASSERT_NE(view, nullptr);
    enum End { Release, Cancel, FocusLoss };
    for (End end : {Release, Cancel, FocusLoss}) {
        SCOPED_TRACE(end);
        bool ran = false;
        HWND dialogWnd = nullptr;
        Open(view, [&](HWND dialog, CGlbViewCell* cell) {
            ran = true;
            dialogWnd = dialog;
            // Shows that clip and capture are really held, so that finding them released
            // afterwards means something.
            EXPECT_NE(Clip(), Screen());
            EXPECT_EQ(::GetCapture(), cell->m_hWnd);
            if (end == Release)
                driver.MouseUp(cell->m_hWnd, 3, 3);
            else if (end == Cancel)
                cell->SendMessage(WM_CANCELMODE, 0, 0);
            else
                cell->SendMessage(WM_KILLFOCUS, 0, 0);
            // Lets the dialog act on the message while the script is still running.
            driver.PumpUntilIdle();
        });
        EXPECT_TRUE(ran);
        EXPECT_FALSE(::IsWindow(dialogWnd));
        EXPECT_EQ(Clip(), Screen());
        EXPECT_EQ(::GetCapture(), nullptr);
        // A dialog left over for the driver would mean that one of the three endings failed to
        // close it.
        EXPECT_EQ(driver.UnhandledDialogs(), 0);
    }
}

TEST_F(GlbViewerTest, ThePopupStaysOnTheWorkArea) {
    CVxView* view = ScrolledView();
    ASSERT_NE(view, nullptr);
    RECT work{};
    ::SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0);
    // The floating panel near the screen's corner would take the click.
    frame->ShowControlBar(&frame->m_wndObjStyle, FALSE, FALSE);
    // The corner box near the top-left, then near the bottom-right of the screen.
    CRect box = view->m_rcCornerBox;
    view->ClientToScreen(&box);
    CRect frameRect;
    frame->GetWindowRect(&frameRect);
    for (bool topLeft : {true, false}) {
        SCOPED_TRACE(topLeft ? "top-left" : "bottom-right");
        const CPoint target = topLeft ? CPoint(3, 3) : CPoint(work.right - 3, work.bottom - 3);
        view->GetWindowRect(&box);
        CRect now = view->m_rcCornerBox;
        view->ClientToScreen(&now);
        // Measured anew in each pass, because the first one has already moved the frame.
        frame->GetWindowRect(&frameRect);
        // Shifts the frame by the distance from the corner box's centre to the target, so the box
        // ends up 3 pixels from the screen corner and the popup would overhang unless it is moved
        // in.
        frame->SetWindowPos(nullptr, frameRect.left + target.x - now.CenterPoint().x,
                            frameRect.top + target.y - now.CenterPoint().y, 0, 0,
                            SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        Drain();
        CRect placed;
        // The position is read inside the script, because the window no longer exists once Open
        // returns.
        Open(view, [&](HWND dialog, CGlbViewCell* cell) {
            ::GetWindowRect(dialog, &placed);
            driver.MouseUp(cell->m_hWnd, 0, 0);
        });
        if (topLeft) {
            EXPECT_EQ(placed.left, 0);
            EXPECT_EQ(placed.top, 0);
        } else {
            EXPECT_EQ(placed.right, work.right);
            EXPECT_EQ(placed.bottom, work.bottom);
        }
    }
}

} // namespace
