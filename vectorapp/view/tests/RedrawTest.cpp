// The redraw pipeline: what the view shows equals the renderer's frame, the
// outline map stays exact, and the queue, buffers and failures behave.

#include <random>

#include "platform/mfc/CDocTemplate.h"
#include "platform/suite/z32base/DisplayQueue.h"
#include "platform/suite/z32comm/ErrInfo.h"
#include "platform/user/User.h"
#include "vector/objects/CObjText.h"
#include "vector/paths/objects/CzPath.h"
#include "vectorapp/document/VxNotify.h"
#include "vectorapp/tools/Tool.h"
#include "vectorapp/view/tests/ViewFixture.h"

namespace {

using namespace zvxtest;

// Each value has three equal bytes, so the comparisons hold whichever end of the pixel word
// carries red. The tests mask with 0xFFFFFF first, which drops the top byte of a captured pixel.
constexpr uint32_t kWhite = 0xFFFFFF;
constexpr uint32_t kBlack = 0x000000;
constexpr uint32_t kGrey63 = 0x3F3F3F;
constexpr uint32_t kPasteboardGrey = 0xC0C0C0;

// A 24-bit image of a pattern, for the image background.
HBUF32 Pattern(int w, int h) {
    // The channels use different multipliers and the third mixes both coordinates, so a shifted,
    // mirrored or channel-swapped image gives other pixels. The casts wrap at 256: x = 52 gives
    // 260, stored as 4.
    HBUF32 buf = nullptr;
    EXPECT_TRUE(buf32Alloc(&buf, 24, w, h, 0, nullptr));
    std::vector<BYTE> rgb(static_cast<size_t>(w) * h * 3);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Rows are packed without padding, three bytes to a pixel: in a 150-wide image pixel
            // (2, 1) starts at byte (150 + 2) * 3 = 456.
            BYTE* p = &rgb[(static_cast<size_t>(y) * w + x) * 3];
            p[0] = static_cast<BYTE>(x * 5);
            p[1] = static_cast<BYTE>(y * 7);
            p[2] = static_cast<BYTE>((x ^ y) * 3);
        }
    EXPECT_TRUE(buf32MergeMem(buf, 0, 0, rgb.data(), w, h));
    return buf;
}

// Both Expect methods take one snapshot of the client area and compare it with a reference
// computed separately from the view's own drawing. They do not redraw, so the caller must bring
// the view up to date first, usually through Redraw.
class RedrawTest : public ViewTest {
public:
    // Compares the visible canvas with the reference: inside the frame's
    // white ring and on the pasteboard the pixels equal it; the ring is
    // white and the ring outside it black.
    void ExpectCanvasEqualsReference(CVxView* view, const char* what) {
        SCOPED_TRACE(testing::Message() << what << " at zoom " << view->fnGetZoom());
        const kn::Surface shot = Client(view);
        const Reference ref = PreviewReference(view);
        const CRect canvas = view->fnCanvasRect();
        // The reference is addressed in frame pixels and the snapshot in client pixels; adding
        // this offset to a client point gives the frame point.
        const CPoint off = view->fnOffset();
        const CRect frame = view->fnGetFrameClientRect(view->fnGetZoom());
        CRect outer = frame;
        outer.InflateRect(1, 1);
        int wrong = 0, ring = 0;
        for (int y = canvas.top; y < canvas.bottom; ++y)
            for (int x = canvas.left; x < canvas.right; ++x) {
                // PtInRect leaves out the right and bottom edges. With a frame from 10 to 20,
                // columns 10 and 19 are the white ring, and columns 9 and 20 the black one.
                const bool onWhite = frame.PtInRect(CPoint(x, y)) && !CRect(frame.left + 1, frame.top + 1,
                                                                            frame.right - 1, frame.bottom - 1)
                                                                         .PtInRect(CPoint(x, y));
                const bool onBlack = outer.PtInRect(CPoint(x, y)) && !frame.PtInRect(CPoint(x, y));
                const uint32_t got = shot.Pixel(x, y) & 0xFFFFFF;
                if (onWhite || onBlack) {
                    // The counter goes up for each bad pixel, but only the first four are printed,
                    // so a wholly wrong picture does not flood the log. The totals are checked
                    // after the loops.
                    if (got != (onWhite ? kWhite : kBlack) && ++ring < 5)
                        ADD_FAILURE() << "border at " << x << "," << y << ": " << std::hex << got;
                    continue;
                }
                const uint32_t want = ref.at(x + off.x, y + off.y);
                if (got != want && ++wrong < 5)
                    ADD_FAILURE() << "pixel " << x << "," << y << ": " << std::hex << got << " != " << want;
            }
        EXPECT_EQ(wrong, 0);
        EXPECT_EQ(ring, 0);
    }
    void ExpectOutlinesAreGrey(CVxView* view) {
        SCOPED_TRACE(testing::Message() << "wireframe at zoom " << view->fnGetZoom());
        const kn::Surface shot = Client(view);
        const Reference ref = OutlineReference(view);
        const CRect canvas = view->fnCanvasRect();
        const CPoint off = view->fnOffset();
        CRect inner = view->fnGetFrameClientRect(view->fnGetZoom());
        CRect outer = inner;
        outer.InflateRect(1, 1);
        // Growing one rectangle and shrinking the other leaves a band two pixels wide, the black
        // and the white ring, which the loop skips.
        inner.DeflateRect(1, 1);
        int wrong = 0, covered = 0;
        for (int y = canvas.top; y < canvas.bottom; ++y)
            for (int x = canvas.left; x < canvas.right; ++x) {
                if (outer.PtInRect(CPoint(x, y)) && !inner.PtInRect(CPoint(x, y)))
                    continue; // the frame border
                // Any nonzero coverage counts as an outline, so a pixel crossed by several
                // outlines must have the same grey as one crossed once.
                const bool cover = ref.at(x + off.x, y + off.y) != 0;
                covered += cover;
                const uint32_t got = shot.Pixel(x, y) & 0xFFFFFF;
                if (got != (cover ? kGrey63 : kWhite) && ++wrong < 5)
                    ADD_FAILURE() << "pixel " << x << "," << y << ": " << std::hex << got;
            }
        EXPECT_EQ(wrong, 0);
        // Without this minimum an empty drawing would pass, since a blank view agrees with a blank
        // reference.
        EXPECT_GT(covered, 100);
    }
    void Redraw(CVxView* view) {
        // Invalidating alone does not guarantee new pixels, because tiles wait in the display
        // queue. Drain lets them be drawn before a snapshot is taken.
        view->fnInvalidate(nullptr, FALSE, TRUE);
        Drain();
    }
};

TEST_F(RedrawTest, PreviewShowsExactlyTheRenderersFrame) {
    CVxView* view = NewView(200, 150, 1.5);
    ASSERT_NE(view, nullptr);
    SetClientSize(view, 1000, 760);
    CVxDoc* doc = view->GetDocument();
    AddSampleObjects(doc);
    view->fnSetDisplayMode(VXMODE_PREVIEW);
    struct Background {
        const char* name;
        int kind;
    } backgrounds[] = {{"colour", CVxBackground::KIND_COLOR}, {"image", CVxBackground::KIND_IMAGE}};
    // The order matters: the colour pass sets only the colour and relies on the background kind of
    // the new document, while the image pass changes the kind and never sets it back.
    for (const Background& b : backgrounds) {
        doc->m_background.m_crColor = 0x60A0C0;
        if (b.kind == CVxBackground::KIND_IMAGE) {
            CBuf image;
            image = Pattern(150, 100);
            doc->m_background.m_nKind = b.kind;
            doc->m_background.fnSetImage(image);
        }
        // The list spans both preview tile sizes: 128 pixels down to zoom -4, and 64 from -5 on,
        // as TilesBuffersAndSnapping checks.
        for (int z : {1, 2, 3, -2, -3, -5, -6, -8}) {
            view->fnSetZoom(z);
            Redraw(view);
            ExpectCanvasEqualsReference(view, b.name);
        }
    }
    view->fnSetZoom(2);
    Redraw(view);
    driver.SaveSnapshot(frame->m_hWnd, kntest::ScratchFolder("shots") + "/preview-zoom2.png");
}

TEST_F(RedrawTest, WireframeShowsExactlyTheOutlinePixels) {
    CVxView* view = NewView(200, 150, 1.5);
    ASSERT_NE(view, nullptr);
    SetClientSize(view, 1000, 760);
    AddSampleObjects(view->GetDocument());
    // The test never sets a mode, so it depends on a new view starting in wireframe.
    ASSERT_EQ(view->m_nDisplayMode, VXMODE_WIREFRAME);
    for (int z : {1, 3, -2, -7}) {
        view->fnSetZoom(z);
        Redraw(view);
        ExpectOutlinesAreGrey(view);
    }
    // Drawn straight from the objects (no map) the outlines are 99.
    view->fnSetZoom(1);
    Redraw(view);
    // With the map gone, the render call below has to take its other path, through the objects
    // themselves.
    view->fnDiscardOutlineMap();
    // One byte for each pixel of a 64 x 64 tile plus 32 spare bytes; the search below looks at the
    // 4096 pixel bytes only.
    BYTE buffer[64 * 64 + 32];
    const CRect frame = view->fnGetFrameClientRect(1);
    EXPECT_TRUE(view->fnRenderOutlineImage(buffer, view->fnClientToFrameRect(CRect(frame.TopLeft(), CSize(64, 64)))));
    EXPECT_NE(std::find(buffer, buffer + 64 * 64, 99), buffer + 64 * 64);
    // The local rectangle hides the fixture's main window of the same name, hence the explicit
    // this.
    driver.SaveSnapshot(frame.IsRectEmpty() ? nullptr : this->frame->m_hWnd,
                        kntest::ScratchFolder("shots") + "/wireframe.png");
}

TEST_F(RedrawTest, TwoViewsAtOtherZoomsAndScrollPositionsShowNoSeams) {
    CVxView* one = NewView(320, 240, 2.0);
    ASSERT_NE(one, nullptr);
    CVxDoc* doc = one->GetDocument();
    AddSampleObjects(doc);
    CFrameWnd* second = app->m_pTemplate->CreateNewFrame(doc, nullptr);
    ASSERT_NE(second, nullptr);
    app->m_pTemplate->InitialUpdateFrame(second, doc);
    Drain();
    auto* two = dynamic_cast<CVxView*>(second->GetActiveView());
    ASSERT_NE(two, nullptr);
    SetClientSize(one, 500, 400);
    // The second window is placed at x = 560, which leaves 60 pixels beyond the first one's
    // 500-pixel client width for window borders.
    SetClientSize(two, 410, 330);
    // Side by side, so that neither covers the other.
    one->GetParentFrame()->SetWindowPos(nullptr, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    second->SetWindowPos(nullptr, 560, 0, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    one->fnSetDisplayMode(VXMODE_PREVIEW);
    two->fnSetDisplayMode(VXMODE_PREVIEW);
    one->fnSetZoom(2);
    two->fnSetZoom(-3);
    // The positions are not multiples of the zoom factors (37 and 53 against 2, -11 and -7 against
    // 3), so tile edges fall inside magnified or reduced pixels, where seams would show.
    one->fnScrollToPos(37, 53);
    two->fnScrollToPos(-11, -7);
    Redraw(one);
    // Both views are drawn before either is compared, so a redraw of the second that spoiled the
    // first would be noticed.
    Redraw(two);
    ExpectCanvasEqualsReference(one, "first view");
    ExpectCanvasEqualsReference(two, "second view");
}

TEST_F(RedrawTest, TilesBuffersAndSnapping) {
    CVxView* view = NewView(720, 480, 1.0);
    ASSERT_NE(view, nullptr);
    // The smaller tile belongs to preview only: wireframe keeps 128 even at -6, where preview has
    // already gone down to 64.
    struct Case {
        int mode, zoom, side;
    } cases[] = {{VXMODE_WIREFRAME, -6, 128}, {VXMODE_PREVIEW, 1, 128},  {VXMODE_PREVIEW, 4, 128},
                 {VXMODE_PREVIEW, -2, 128},   {VXMODE_PREVIEW, -4, 128}, {VXMODE_PREVIEW, -5, 64},
                 {VXMODE_PREVIEW, -6, 64},    {VXMODE_PREVIEW, -8, 64}};
    for (const Case& c : cases) {
        view->fnSetDisplayMode(c.mode);
        view->fnSetZoom(c.zoom);
        EXPECT_EQ(view->fnTileSide(), c.side) << c.mode << " " << c.zoom;
    }
    // At -6 a 64 x 64 tile renders 384 x 384 actual pixels: 36 times the
    // tile's bytes plus 32.
    view->fnSetDisplayMode(VXMODE_PREVIEW);
    view->fnSetZoom(-6);
    // Emptying the cache first makes the size read below that of this one request, not of a larger
    // buffer left by earlier drawing. The expected size is 12288 * 36 + 32 = 442400 bytes.
    CVxView::FreeRenderBufferCache();
    const CRect canvas = view->fnCanvasRect();
    BYTE* buffer = view->fnGetRenderBuffer(CRect(canvas.TopLeft(), CSize(64, 64)));
    ASSERT_NE(buffer, nullptr);
    EXPECT_EQ(CVxView::fnRenderBufferCacheSize(), 64u * 64 * 3 * 36 + 32);
    // A drawing nested in another gets a private buffer.
    BYTE* nested = view->fnGetRenderBuffer(CRect(canvas.TopLeft(), CSize(8, 8)));
    ASSERT_NE(nested, nullptr);
    EXPECT_NE(nested, buffer);
    view->fnReleaseRenderBuffer(nested);
    view->fnReleaseRenderBuffer(buffer);
    // A much smaller request must return the same pointer: releasing keeps the memory for reuse.
    // Each buffer obtained is paired with a release, or later requests would count as nested.
    EXPECT_EQ(view->fnGetRenderBuffer(CRect(canvas.TopLeft(), CSize(8, 8))), buffer) << "the cache is free again";
    view->fnReleaseRenderBuffer(buffer);

    // At zoom 3 a rectangle whose frame left is 10 widens to 9 (and its
    // right edge to the next multiple of 3).
    view->fnSetZoom(3);
    const CPoint off = view->fnOffset();
    // Subtracting the offset makes this (10, 4, 20, 8) in frame pixels. Each edge moves outwards
    // to a multiple of 3: top 4 to 3, right 20 to 21, bottom 8 to 9, so no requested pixel is
    // lost.
    const CRect snapped = view->fnSnapRectToZoom(CRect(10 - off.x, 4 - off.y, 20 - off.x, 8 - off.y));
    EXPECT_EQ(view->fnClientToFrameRect(snapped), CRect(9, 3, 21, 9));
    view->fnSetDisplayMode(VXMODE_WIREFRAME);
    EXPECT_EQ(view->fnSnapRectToZoom(CRect(10, 4, 20, 8)), CRect(10, 4, 20, 8)) << "wireframe is not snapped";
}

TEST_F(RedrawTest, QueueingClipsToTheCanvasAndServesTheCurrentViewFirst) {
    CVxView* view = NewView(200, 100, 1.0);
    ASSERT_NE(view, nullptr);
    SetClientSize(view, 500, 400);
    const CRect canvas = view->fnCanvasRect();
    // The rectangle below ends at 20, so this makes sure that it lies wholly left of the canvas.
    ASSERT_GT(canvas.left, 20);
    // A paint rectangle outside the canvas is filled grey and queues nothing.
    const CRect outside(2, 2, 20, 20);
    // Black is painted behind the view's back, so grey at (10, 10) can only come from the paint
    // that follows.
    HDC dc = ::GetDC(view->m_hWnd);
    ::FillRect(dc, &outside, static_cast<HBRUSH>(::GetStockObject(BLACK_BRUSH)));
    ::ReleaseDC(view->m_hWnd, dc);
    view->InvalidateRect(&outside, TRUE);
    // UpdateWindow sends the paint message at once, so the queue and the pixel can be checked
    // without Drain, which would hide a wrongly queued tile.
    view->UpdateWindow();
    EXPECT_EQ(d32QueueLength(), 0);
    EXPECT_EQ(Client(view).Pixel(10, 10) & 0xFFFFFF, kPasteboardGrey);

    // A request for the whole canvas replaces everything pending.
    view->fnQueueRedraw(CRect(canvas.TopLeft(), CSize(10, 10)), FALSE);
    view->fnQueueRedraw(CRect(canvas.left + 130, canvas.top, canvas.left + 140, canvas.top + 10), FALSE);
    EXPECT_EQ(d32QueueLength(), 2);
    view->fnQueueRedraw(canvas, FALSE);
    // Tiles lie on a 128-pixel grid that starts at the client origin, not at the canvas corner,
    // and the right and bottom edges are exclusive. A canvas from 150 to 350 touches columns 150 /
    // 128 = 1 to 349 / 128 = 2, so two.
    const int tiles = ((canvas.right - 1) / 128 - canvas.left / 128 + 1) * ((canvas.bottom - 1) / 128 - canvas.top / 128 + 1);
    EXPECT_EQ(d32QueueLength(), tiles);
    Drain();

    // With a second view's tiles queued first, the current view's go first.
    CFrameWnd* second = app->m_pTemplate->CreateNewFrame(view->GetDocument(), nullptr);
    app->m_pTemplate->InitialUpdateFrame(second, view->GetDocument());
    Drain();
    auto* other = dynamic_cast<CVxView*>(second->GetActiveView());
    ASSERT_NE(other, nullptr);
    // Priority goes by the current view, so it is set explicitly now that a second window has been
    // opened.
    VxSetCurrentView(view);
    other->fnQueueRedraw(other->fnCanvasRect(), FALSE);
    view->fnQueueRedraw(CRect(canvas.TopLeft(), CSize(5, 5)), FALSE);
    EXPECT_TRUE(d32IsInQueue(view->m_hWnd, FALSE));
    // A single dispatch must serve the small request. That the other view still has tiles waiting
    // shows that the call did not simply empty the whole queue.
    ASSERT_NE(d32DispatchQueue(), 0);
    EXPECT_FALSE(d32IsInQueue(view->m_hWnd, FALSE)) << "served before the other view's older tiles";
    EXPECT_TRUE(d32IsInQueue(other->m_hWnd, FALSE));
    Drain();
}

TEST_F(RedrawTest, SuspendedRedrawsAreSkippedAndRecorded) {
    CVxView* view = NewView(200, 100, 1.0);
    ASSERT_NE(view, nullptr);
    CVxDoc* doc = view->GetDocument();
    const CRect frame = view->fnGetFrameClientRect(1);
    const CPoint inside(frame.left + 20, frame.top + 20);
    // The black pixel is a marker set outside the pipeline: it survives if nothing is drawn and
    // turns white as soon as the view draws there.
    HDC dc = ::GetDC(view->m_hWnd);
    ::SetPixel(dc, inside.x, inside.y, RGB(0, 0, 0));
    ::ReleaseDC(view->m_hWnd, dc);
    doc->m_nRedrawSuspend = 1;
    // A skipped draw still returns TRUE, so callers do not take it for a failure; the change of
    // the counter from 1 to 3 is the trace it leaves.
    EXPECT_TRUE(view->fnDrawRect(nullptr, CRect(inside, CSize(4, 4)), TRUE));
    EXPECT_EQ(doc->m_nRedrawSuspend, 3);
    EXPECT_EQ(Client(view).Pixel(inside.x, inside.y) & 0xFFFFFF, kBlack) << "nothing drawn";
    doc->m_nRedrawSuspend = 0;
    EXPECT_TRUE(view->fnDrawRect(nullptr, CRect(inside, CSize(4, 4)), TRUE));
    EXPECT_EQ(Client(view).Pixel(inside.x, inside.y) & 0xFFFFFF, kWhite);
}

TEST_F(RedrawTest, AFailedRenderShowsTheErrorOnceAndFallsBackToWireframe) {
    CVxView* view = NewView(200, 100, 1.0);
    ASSERT_NE(view, nullptr);
    CVxDoc* doc = view->GetDocument();
    AddSampleObjects(doc);
    CFrameWnd* second = app->m_pTemplate->CreateNewFrame(doc, nullptr);
    app->m_pTemplate->InitialUpdateFrame(second, doc);
    Drain();
    auto* other = dynamic_cast<CVxView*>(second->GetActiveView());
    ASSERT_NE(other, nullptr);
    VxSetCurrentView(view);
    view->fnSetDisplayMode(VXMODE_PREVIEW);
    other->fnSetDisplayMode(VXMODE_PREVIEW);
    Drain();
    std::vector<unsigned> heard;
    // The hook is set after the mode changes above, so their notifications are not counted. It
    // captures a local vector by reference and must be cleared before the test returns.
    VxBarObserverHook() = [&](const char*, unsigned code, WPARAM, LPARAM) { heard.push_back(code); };
    const size_t boxes = driver.MessageBoxes().size();
    // The counter is static, shared by all views, and allows for one failure. Both views show the
    // same document, and both must leave preview although only one render fails.
    CVxView::s_nFailRenders = 1;
    view->fnInvalidate(nullptr, FALSE, FALSE);
    Drain();
    EXPECT_EQ(driver.MessageBoxes().size(), boxes + 1) << "the error once";
    EXPECT_EQ(view->m_nDisplayMode, VXMODE_WIREFRAME);
    EXPECT_EQ(other->m_nDisplayMode, VXMODE_WIREFRAME);
    EXPECT_EQ(std::count(heard.begin(), heard.end(), unsigned(VXN_VIEWMODE)), 1) << "for the current view only";
    VxBarObserverHook() = nullptr;
    EXPECT_EQ(d32QueueLength(), 0);
}

TEST_F(RedrawTest, WhileTheMainWindowIsDisabledATimerDrainsTheQueue) {
    CVxView* view = NewView(400, 300, 1.0);
    ASSERT_NE(view, nullptr);
    Drain();
    frame->EnableWindow(FALSE);
    view->fnQueueRedraw(view->fnCanvasRect(), FALSE);
    EXPECT_GT(d32QueueLength(), 0);
    // Nothing calls Drain here, so only the timer can empty the queue while the window is
    // disabled.
    driver.Advance(150);
    EXPECT_EQ(d32QueueLength(), 0);
    // The timer is gone: a new request waits for the idle cycle again.
    frame->EnableWindow(TRUE);
    view->fnQueueRedraw(view->fnCanvasRect(), FALSE);
    const int waiting = d32QueueLength();
    // Twice the earlier time passes, so a timer still running would have drawn the tiles and
    // shortened the queue.
    driver.Advance(300);
    EXPECT_EQ(d32QueueLength(), waiting);
    Drain();
}

// The outline map stays equal to a fresh count through bracketed edits.
class OutlineMapTest : public ViewTest {
public:
    // Counts the outlines anew over the same rectangle as the view's own map, so the two vectors
    // can be compared element by element. The caller owns the array that the view allocates, hence
    // the copy and the free.
    std::vector<WORD> Fresh(CVxView* view) {
        WORD* map = nullptr;
        EXPECT_TRUE(view->fnBuildOutlineMap(&map, view->m_rcOutlineMap));
        std::vector<WORD> out(map, map + view->m_rcOutlineMap.Width() * view->m_rcOutlineMap.Height());
        std::free(map);
        return out;
    }
    // This map stays the view's property, so it is copied and not freed.
    std::vector<WORD> Current(CVxView* view) {
        WORD* map = view->fnGetOutlineMap();
        return std::vector<WORD>(map, map + view->m_rcOutlineMap.Width() * view->m_rcOutlineMap.Height());
    }
    // Random edits with their hints; with skip set, one bracket is left out.
    bool RunEdits(CVxView* view, unsigned seed, int skip) {
        // Returns false at the first step after which the kept map differs from a fresh count. A
        // skip of -1 matches no step, so every hint is sent.
        CVxDoc* doc = view->GetDocument();
        CvxObjs& objs = doc->m_objs;
        std::mt19937 rng(seed);
        // Gives 0 to n - 1 and needs n above zero. The remove case keeps at least one object, so
        // picking from the list never divides by zero.
        auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
        for (int step = 0; step < 40; ++step) {
            const bool quiet = step == skip;
            // A quiet step still makes its edit but tells the views nothing, so the map keeps the
            // old outline.
            auto hint = [&](int h, CObject* o) {
                if (!quiet)
                    doc->UpdateAllViews(nullptr, h, o);
            };
            switch (pick(5)) {
            case 0: { // add
                auto* o = MakeObj(Obj({Blob(pick(160) - 80.0, pick(120) - 60.0, 5.0 + pick(20))}, Filled(0xFF)))
                              .release();
                objs.fnAddObj(o, nullptr);
                hint(9, o);
                break;
            }
            case 1: // remove
                if (objs.fnGetObjNo() > 1) {
                    CvxObj* o = objs.fnGetObj(pick(objs.fnGetObjNo()));
                    // The hint comes before the removal, while the object still has the outline
                    // that must be counted out. Removal does not destroy the object, so it is
                    // deleted here afterwards.
                    hint(10, o);
                    objs.fnRemoveObj(objs.fnGetObjOrder(o, 0));
                    delete o;
                }
                break;
            case 2: // move the selection
                objs.fnDeselectAll();
                objs.fnSelectObj(pick(objs.fnGetObjNo()), FALSE, TRUE);
                // Hint 14 takes out the selection's old outlines and 13 counts the new ones, so
                // the move must stand between them. Each coordinate moves by -10 to 10.
                hint(14, nullptr);
                objs.fnMoveSel(CPointd(pick(21) - 10.0, pick(21) - 10.0));
                hint(13, nullptr);
                break;
            case 3: { // a sub-list, removed and put back moved
                CvxObjs some;
                for (int i = 0; i < objs.fnGetObjNo(); i += 2)
                    some.Add(objs.fnGetObj(i));
                hint(12, &some);
                for (int i = 0; i < some.fnGetObjNo(); ++i)
                    some.fnGetObj(i)->fnMove(CPointd(3, -2));
                hint(11, &some);
                // The list only borrows objects that stay in the document, so it is emptied before
                // it goes out of scope.
                some.RemoveAll();
                break;
            }
            case 4: { // a run of one path's segments
                CvxObj* o = objs.fnGetObj(pick(objs.fnGetObjNo()));
                CzPath* path = o->fnGetGraphics()->fnGetPath(0);
                CVxPathRangeHint range;
                range.m_pPath = path;
                range.m_nFirst = 0;
                // Moving node 1 changes the segments on both its sides, 0 and 1, so the range
                // starts at 0 and stops before 2.
                range.m_nStop = 2;
                hint(16, &range);
                auto* n = const_cast<CzNode*>(path->fnGetNode(1));
                // The node and both control points shift by the same (4, -3), which keeps the
                // handles' shape relative to the node.
                for (tagDPOINT* p : {&n->dptNode, &n->dptCtlPrev, &n->dptCtlNext}) {
                    p->x += 4;
                    p->y -= 3;
                }
                hint(15, &range);
                break;
            }
            }
            // Checking after each step keeps a later edit from covering up an earlier error.
            if (Current(view) != Fresh(view))
                return false;
        }
        return true;
    }
};

TEST_F(OutlineMapTest, BracketedEditsKeepTheMapExact) {
    CVxView* view = NewView(200, 150, 1.2);
    ASSERT_NE(view, nullptr);
    SetClientSize(view, 600, 500);
    CVxDoc* doc = view->GetDocument();
    for (int i = 0; i < 4; ++i)
        doc->m_objs.fnAddObj(MakeObj(Obj({Square(-60.0 + 30 * i, -20, 25)}, Filled(0xFF))).release(), nullptr);
    // The squares were added without hint 9, so this one update brings the map into line with all
    // of them before the edits start.
    doc->UpdateAllViews(nullptr, 17, nullptr);
    for (unsigned seed : {1u, 2u, 3u})
        EXPECT_TRUE(RunEdits(view, seed, -1)) << "seed " << seed;
    // Leaving out one bracket is caught.
    bool caught = false;
    // Several seeds are tried because the skipped step may change nothing: a move can come out as
    // (0, 0), and a removal does nothing when one object is left.
    for (unsigned seed = 10; seed < 20 && !caught; ++seed)
        caught = !RunEdits(view, seed, 3);
    EXPECT_TRUE(caught);
}

TEST_F(OutlineMapTest, OverlappingOutlinesCountTwiceThenOnceThenNot) {
    CVxView* view = NewView(100, 100, 1.0);
    ASSERT_NE(view, nullptr);
    CVxDoc* doc = view->GetDocument();
    CvxObj* a = MakeObj(Obj({Square(-20, -20, 40)}, Filled(0xFF))).release();
    CvxObj* b = MakeObj(Obj({Square(-20, -20, 40)}, Filled(0xFF))).release();
    doc->m_objs.fnAddObj(a, nullptr);
    doc->m_objs.fnAddObj(b, nullptr);
    doc->UpdateAllViews(nullptr, 17, nullptr);
    doc->UpdateAllViews(nullptr, 1, nullptr);
    Drain();
    // The top-left corner of both squares: frame pixel (30, 30).
    auto count = [&] {
        WORD* map = view->fnGetOutlineMap();
        const CRect& r = view->m_rcOutlineMap;
        // The map is stored row by row and starts at its rectangle's corner, so that corner is
        // subtracted. The pixel is 30 because the drawing's origin is the middle of the 100-pixel
        // frame: 50 - 20.
        return map[(30 - r.top) * r.Width() + (30 - r.left)];
    };
    const CPoint at = view->fnFrameToClient(CPoint(30, 30));
    auto shown = [&] {
        view->fnInvalidate(nullptr, FALSE, FALSE);
        Drain();
        return Client(view).Pixel(at.x, at.y) & 0xFFFFFF;
    };
    EXPECT_EQ(count(), 2);
    EXPECT_EQ(shown(), kGrey63);
    doc->UpdateAllViews(nullptr, 10, a);
    // The first square is at index 0; once it is gone the second takes that index, so both
    // removals use 0.
    doc->m_objs.fnRemoveObj(0);
    EXPECT_EQ(count(), 1);
    EXPECT_EQ(shown(), kGrey63);
    doc->UpdateAllViews(nullptr, 10, b);
    doc->m_objs.fnRemoveObj(0);
    EXPECT_EQ(count(), 0);
    EXPECT_EQ(shown(), kWhite);
    // Removal left both squares with the test, so they are deleted here, after the last redraw.
    delete a;
    delete b;
}

} // namespace
