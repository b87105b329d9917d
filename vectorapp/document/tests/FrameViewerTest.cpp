// The frame viewers and Select Preview Image: the rectangle helpers, the
// slider's keys and the buttons' marks, the pictures a viewer shows and
// keeps, and the thumbnail the dialog hands back, also to the video save
// dialog's Picture... button.

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/gdi/SysColors.h"
#include "platform/kernel/Memory.h"
#include "platform/suite/z32comm/ErrInfo.h"
#include "platform/suite/z32video/Z32Video.h"
#include "platform/suite/z32video/Z32VideoIds.h"
#include "platform/user/User.h"
#include "platform/user/controls/TrackBar.h"
#include "tests/TestSupport.h"
#include "vector/objects/tests/ZvxTestSupport.h"
#include "vectorapp/document/VxCreateVideo.h"
#include "vectorapp/document/VxDoc.h"
#include "vectorapp/document/VxFrameViewer.h"
#include "vectorapp/document/VxSelectPreview.h"
#include "vectorapp/document/VxSettings.h"
#include "vectorapp/document/VxThumbnail.h"
#include "vectorapp/document/tests/VxTestApp.h"
#include "vectorapp/document/tests/VxTestDocs.h"
#include "vectorapp/resources/VxPreviewRes.h"

using namespace zvxtest;

namespace {

// The bytes of a packed bitmap after its header and colours.
std::vector<BYTE> Bits(const BITMAPINFOHEADER* dib) {
    // The pixels follow the header and a colour table of four bytes an entry; with biClrUsed 0
    // they follow the header directly.
    const BYTE* p = reinterpret_cast<const BYTE*>(dib) + dib->biSize + dib->biClrUsed * 4;
    // Each row is padded to a multiple of four bytes: 41 pixels of 24 bits take 123 bytes and are
    // stored as 124.
    const size_t stride = (static_cast<size_t>(dib->biWidth) * dib->biBitCount / 8 + 3) & ~size_t{3};
    // The height is negative for a bitmap stored top row first, hence the absolute value. The
    // bytes are copied, so the result outlives the bitmap.
    return std::vector<BYTE>(p, p + stride * std::abs(dib->biHeight));
}

// The thumbnail of frame n as a viewer renders it.
std::vector<BYTE> Thumb(CVxDoc& doc, CvxObjs& objs, int n) {
    // Starting from null asks for a new block, which this helper frees again once the pixels are
    // copied.
    BITMAPINFOHEADER* dib = nullptr;
    EXPECT_EQ(GetFrameDibThumb(objs, &doc, n, doc.m_nFrameCount, &dib, 0), 1);
    // The check above doesn't stop the function, so a failed render gives an empty vector here
    // instead of reading through null.
    std::vector<BYTE> out = dib ? Bits(dib) : std::vector<BYTE>{};
    VxFreeLockedDib(dib);
    return out;
}

// The parent of the viewers under test: it keeps the frames of their
// notices.
std::vector<int> g_notices;
LRESULT CALLBACK ParentProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_NOTIFY) {
        const auto* n = reinterpret_cast<const VXVIEWERNOTIFY*>(lParam);
        // Both the sender's id and the code are checked before nFrame is read, because other
        // notices carry just the common header.
        if (n->hdr.idFrom == IDC_VIEWER_NOTICE_ID && n->hdr.code == VXVN_FRAMECHANGED)
            g_notices.push_back(n->nFrame);
        return 0;
    }
    return DefWindowProcA(hwnd, msg, wParam, lParam);
}

HWND MakeParent() {
    // A window class can be registered once per process under a name, while each test makes its
    // own parent; the static flag lets later calls go straight to creating the window.
    static bool registered = false;
    if (!registered) {
        WNDCLASSA wc{};
        wc.lpfnWndProc = ParentProc;
        wc.lpszClassName = "VxViewerTestParent";
        RegisterClassA(&wc);
        registered = true;
    }
    return CreateWindowExA(0, "VxViewerTestParent", "", WS_POPUP | WS_VISIBLE, 0, 0, 400, 400, nullptr,
                           nullptr, nullptr, nullptr);
}

// A viewer whose marks and pictures the test sets; it counts the pictures
// asked for.
struct TestViewer : CViewer4b {
    // A negative mark means not set by the test, and the viewer's own answer is used.
    int markIn = -1, markOut = -1;
    bool give = true;
    int asked = 0;
    int fnGetMarkIn() override { return markIn >= 0 ? markIn : CViewer4b::fnGetMarkIn(); }
    int fnGetMarkOut() override { return markOut >= 0 ? markOut : CViewer4b::fnGetMarkOut(); }
    // Gives the same grey picture for any frame. The call is counted before give is looked at, so
    // refused requests count too.
    int fnGetFrameDib(int, BITMAPINFOHEADER** ppDib) override {
        ++asked;
        if (!give)
            return 0;
        // A 40 x 30 grey picture.
        CBuf image;
        HBUF32 made = nullptr;
        if (!buf32Alloc(&made, 24, 40, 30, 0, nullptr))
            return 0;
        // All three channels hold 0x80, so the colour read back doesn't depend on their order.
        std::vector<BYTE> grey(40 * 30 * 3, 0x80);
        buf32MergeMem(made, 0, 0, grey.data(), 40, 30);
        image = made;
        // The bitmap is made from the buffer before the buffer is freed; the caller receives the
        // bitmap and nothing of the buffer.
        const int ok = VxBufToLockedDib(image, ppDib);
        image.bufFree();
        return ok;
    }
};

class FrameViewerTest : public VxLibraryTest {
protected:
    void SetUp() override {
        VxLibraryTest::SetUp();
        c32ResetDLLErrInfo();
        // The list is global and would still hold the notices of the test before.
        g_notices.clear();
        parent = MakeParent();
        ASSERT_NE(parent, nullptr);
    }
    void TearDown() override { DestroyWindow(parent); }
    HWND parent = nullptr;
};

} // namespace

TEST_F(FrameViewerTest, RectangleHelpers) {
    struct Zoom {
        int length, zoom, want;
    } zooms[] = {{100, 3, 300}, {100, 2, 200}, {100, 1, 100}, {100, 0, 100}, {100, -1, 100}, {100, -3, 33}};
    for (const Zoom& z : zooms)
        EXPECT_EQ(ZoomScaleInt(z.length, z.zoom), z.want) << z.length << " at " << z.zoom;

    struct Fit {
        const char* what;
        CRect source, box, fitted, centred;
    } fits[] = {
        {"smaller: own size", CRect(0, 0, 40, 30), CRect(10, 20, 170, 140), CRect(10, 20, 50, 50),
         CRect(70, 65, 110, 95)},
        {"wider: by the width", CRect(0, 0, 320, 240), CRect(0, 0, 160, 200), CRect(0, 0, 160, 120),
         CRect(0, 40, 160, 160)},
        {"taller: by the height", CRect(0, 0, 320, 240), CRect(0, 0, 160, 60), CRect(0, 0, 80, 60),
         CRect(40, 0, 120, 60)},
        {"a thin line keeps one pixel", CRect(0, 0, 1000, 1), CRect(0, 0, 50, 50), CRect(0, 0, 50, 1),
         CRect(0, 24, 50, 25)},
    };
    for (const Fit& f : fits) {
        SCOPED_TRACE(f.what);
        const CRect fitted = FitRectInto(f.source, f.box);
        EXPECT_EQ(fitted, f.fitted);
        EXPECT_EQ(CenterRectIn(f.box, fitted), f.centred);
    }
}

// Frame n of N lies over document frame round(n / (N - 1) x (count - 1));
// a bitmap handed in is filled in its own block, whatever its size was.
TEST_F(FrameViewerTest, FrameImagesTakeTheirBackgroundFrameAndReuseTheCallersBlock) {
    struct Frame {
        // Frame 5 of 10 over 5 document frames gives 5 / 9 x 4 = 2.2, so 2, and frame 4 gives 1.8,
        // also 2. With N of 1 the divisor N - 1 would be 0, and the answer is frame 0.
        int n, N, count, want;
    } frames[] = {{0, 10, 5, 0}, {9, 10, 5, 4}, {5, 10, 5, 2},   {4, 10, 5, 2},
                  {1, 1, 5, 0},  {4, 9, 1, 0},  {3, 4, 250, 249}};
    for (const Frame& f : frames) {
        VxTestDoc doc;
        doc.m_nFrameCount = f.count;
        EXPECT_EQ(VxBackgroundFrame(doc, f.n, f.N), f.want) << f.n << " of " << f.N << ", " << f.count;
    }

    VxTestDoc doc;
    VxFillMovingSquare(doc, 64, 48, 6);
    CvxObjs thumbs;
    // A scale of 1.25 makes the thumbnails larger than the frames, 80 pixels wide against 64, so
    // switching between the two kinds both shrinks and grows the block.
    ASSERT_TRUE(thumbs.fnRenderingPrepare(&doc.m_objs, CSized(1.25, 1.25)));
    const std::vector<BYTE> thumb = Thumb(doc, thumbs, 2);
    BITMAPINFOHEADER* fresh = nullptr;
    ASSERT_EQ(GetFrameDib(doc.m_objs, &doc, 3, 6, &fresh, 0), 1);
    ASSERT_EQ(fresh->biWidth, 64);
    const std::vector<BYTE> full = Bits(fresh);
    VxFreeLockedDib(fresh);

    BITMAPINFOHEADER* dib = nullptr;
    ASSERT_EQ(GetFrameDibThumb(thumbs, &doc, 2, 6, &dib, 0), 1);
    // The block is recognised by its handle, which stays the same when a block is resized, whereas
    // its address may change.
    const HGLOBAL block = GlobalHandle(dib);
    EXPECT_EQ(dib->biWidth, 80);
    EXPECT_EQ(Bits(dib), thumb);
    // Smaller, then larger again, in the same block.
    ASSERT_EQ(GetFrameDib(doc.m_objs, &doc, 3, 6, &dib, 0), 1);
    EXPECT_EQ(GlobalHandle(dib), block);
    EXPECT_EQ(dib->biWidth, 64);
    EXPECT_EQ(dib->biHeight, 48);
    // Comparing with the picture rendered into a fresh block shows that nothing of the larger
    // thumbnail remains.
    EXPECT_EQ(Bits(dib), full);
    ASSERT_EQ(GetFrameDibThumb(thumbs, &doc, 2, 6, &dib, 0), 1);
    EXPECT_EQ(GlobalHandle(dib), block);
    EXPECT_EQ(Bits(dib), thumb);
    // Without a document nothing changes.
    BITMAPINFOHEADER* kept = dib;
    // On failure the caller's pointer is left alone, so the caller still holds the block and has
    // to free it.
    EXPECT_EQ(GetFrameDib(doc.m_objs, nullptr, 0, 6, &dib, 0), 0);
    EXPECT_EQ(dib, kept);
    VxFreeLockedDib(dib);
    thumbs.fnDeleteAll();
}

TEST_F(FrameViewerTest, TheSliderKeysAndTheButtonsStepThroughTheFrames) {
    // The slider's page for 5 and 250 frames.
    for (int count : {5, 250}) {
        TestViewer v;
        ASSERT_TRUE(v.fnCreate(CRect(0, 0, 200, 220), CWnd::FromHandle(parent), 1661, 0, count));
        EXPECT_EQ(SendMessageA(v.fnSlider(), TBM_GETRANGEMAX, 0, 0), count - 1);
        // The page is a tenth of the frames, rounded up: 1 for 5 frames and 25 for 250. Rounding
        // up keeps it from being 0 for a short document.
        EXPECT_EQ(SendMessageA(v.fnSlider(), TBM_GETPAGESIZE, 0, 0), (count + 9) / 10);
        v.DestroyWindow();
    }

    TestViewer v;
    // With marks at 3 and 7 in ten frames, the stops are 0, 3, 7 and 9. The back button goes to
    // the nearest stop before the current frame and the other to the nearest after it, so 8 goes
    // back to 7, 5 to 3 and 3 to 0.
    v.markIn = 3;
    v.markOut = 7;
    ASSERT_TRUE(v.fnCreate(CRect(0, 0, 200, 220), CWnd::FromHandle(parent), 1661, 0, 10));
    EXPECT_EQ(v.fnGetFrame(), 0);
    SetFocus(v.fnSlider());
    struct Step {
        const char* what;
        UINT key;    // a key to the slider, or 0
        UINT button; // else a button
        int from, want;
    } steps[] = {
        {"End", VK_END, 0, 0, 9},
        {"Home", VK_HOME, 0, 9, 0},
        {"Right", VK_RIGHT, 0, 0, 1},
        {"Left at the first frame", VK_LEFT, 0, 0, 0},
        {"next", 0, IDC_VIEWER_NEXT, 4, 5},
        {"next at the last frame", 0, IDC_VIEWER_NEXT, 9, 9},
        {"previous", 0, IDC_VIEWER_PREV, 4, 3},
        {"previous at the first frame", 0, IDC_VIEWER_PREV, 0, 0},
        {"back: mark in", 0, IDC_VIEWER_TOMARKIN, 5, 3},
        {"back: mark out", 0, IDC_VIEWER_TOMARKIN, 8, 7},
        {"back from mark in: the first frame", 0, IDC_VIEWER_TOMARKIN, 3, 0},
        {"on: mark in", 0, IDC_VIEWER_TOMARKOUT, 1, 3},
        {"on: mark out", 0, IDC_VIEWER_TOMARKOUT, 5, 7},
        {"on from mark out: the last frame", 0, IDC_VIEWER_TOMARKOUT, 7, 9},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        v.SendMessage(VXVM_SHOWFRAME, static_cast<WPARAM>(s.from), 0);
        ASSERT_EQ(v.fnGetFrame(), s.from);
        // Showing the starting frame may send notices of its own, so the list is emptied after it
        // and before the step.
        g_notices.clear();
        if (s.key) {
            // A click in an earlier step may have moved the focus, and the key goes to the window
            // that has it.
            SetFocus(v.fnSlider());
            driver.PressKey(s.key);
        } else {
            driver.Click(v.fnButton(s.button));
        }
        driver.PumpUntilIdle();
        EXPECT_EQ(v.fnGetFrame(), s.want);
        EXPECT_EQ(SendMessageA(v.fnSlider(), TBM_GETPOS, 0, 0), s.want);
        // A notice is expected even where the frame stays put, as with Left at the first frame.
        ASSERT_FALSE(g_notices.empty());
        EXPECT_EQ(g_notices.back(), s.want);
    }
    // Disabled through its message, it keeps the state and greys its controls.
    v.SendMessage(VXVM_ENABLE, FALSE, 5);
    EXPECT_EQ(v.fnGetState(), 5);
    EXPECT_FALSE(IsWindowEnabled(v.fnSlider()));
    EXPECT_FALSE(IsWindowEnabled(v.fnButton(IDC_VIEWER_NEXT)));
    v.SendMessage(VXVM_ENABLE, TRUE, 1);
    EXPECT_TRUE(IsWindowEnabled(v.fnButton(IDC_VIEWER_NEXT)));
    v.DestroyWindow();
}

// A picture smaller than the box is shown at its own size, centred, and is
// kept until the frame changes; without one the box shows its message.
TEST_F(FrameViewerTest, APictureIsShownCentredAtItsSizeAndKeptUntilTheFrameChanges) {
    TestViewer v;
    ASSERT_TRUE(v.fnCreate(CRect(0, 0, 200, 220), CWnd::FromHandle(parent), 1661, 0, 10));
    CFrameDibWnd& picture = v.fnPicture();
    // Taking the snapshot paints the window, and it is this that makes the viewer ask for its
    // picture, once.
    kn::Surface shot = driver.Snapshot(picture.m_hWnd);
    ASSERT_NE(picture.fnGetDib(), nullptr);
    EXPECT_EQ(v.asked, 1);
    CRect box;
    picture.GetClientRect(&box);
    EXPECT_EQ(box.Width(), 186);
    // The box is three quarters as high as it is wide, in whole pixels: 186 x 3 / 4 gives 139.
    EXPECT_EQ(box.Height(), 186 * 3 / 4);
    CRect inner = box;
    // The picture is centred in the area inside a border of two pixels, not in the whole client
    // area.
    inner.DeflateRect(2, 2);
    const CRect at = CenterRectIn(inner, CRect(inner.left, inner.top, inner.left + 40, inner.top + 30));
    const COLORREF face = GetSysColor(COLOR_BTNFACE);
    // A rectangle's right and bottom edges lie outside it, so its last pixel is at right - 1,
    // bottom - 1. Grey at two opposite corners and button face just beyond them fix both position
    // and size.
    EXPECT_EQ(kn::ColorrefFromPixel(shot.Pixel(at.left, at.top)), RGB(0x80, 0x80, 0x80));
    EXPECT_EQ(kn::ColorrefFromPixel(shot.Pixel(at.right - 1, at.bottom - 1)), RGB(0x80, 0x80, 0x80));
    EXPECT_EQ(kn::ColorrefFromPixel(shot.Pixel(at.left - 1, at.top)), face);
    EXPECT_EQ(kn::ColorrefFromPixel(shot.Pixel(at.right, at.bottom - 1)), face);

    // Repainting uses the picture held; another frame asks again.
    picture.Invalidate();
    // UpdateWindow paints at once, so a second request would already be counted when the next line
    // looks.
    picture.UpdateWindow();
    EXPECT_EQ(v.asked, 1);
    v.SendMessage(VXVM_SHOWFRAME, 4, 0);
    EXPECT_EQ(v.asked, 2);

    // Without a picture: the button face with the message in white in the middle.
    v.give = false;
    v.SendMessage(VXVM_SHOWFRAME, 5, 0);
    shot = driver.Snapshot(picture.m_hWnd);
    EXPECT_EQ(picture.fnGetDib(), nullptr);
    // White pixels in the top quarter are counted apart from the rest, so the message can be shown
    // to stand near the middle without knowing its font or exact place.
    int white = 0, grey = 0, whiteNearTop = 0;
    for (int y = inner.top; y < inner.bottom; ++y)
        for (int x = inner.left; x < inner.right; ++x) {
            const COLORREF c = kn::ColorrefFromPixel(shot.Pixel(x, y));
            if (c == RGB(255, 255, 255))
                ++(y < inner.top + inner.Height() / 4 ? whiteNearTop : white);
            grey += c == RGB(0x80, 0x80, 0x80);
        }
    EXPECT_GT(white, 20) << "the message is drawn";
    EXPECT_EQ(whiteNearTop, 0) << "about the middle";
    EXPECT_EQ(grey, 0) << "the old picture is gone";
    v.DestroyWindow();
}

// Select Preview Image hands back the thumbnail of the frame chosen in its
// viewer, as a bitmap or a buffer; Cancel hands back nothing.
TEST_F(FrameViewerTest, SelectPreviewImageGivesTheChosenFramesThumbnail) {
    VxTestDoc doc;
    VxFillMovingSquare(doc, 320, 240, 12);
    CvxObjs objs;
    ASSERT_TRUE(objs.fnRenderingPrepare(&doc.m_objs, CSized(0.25, 0.25)));
    // Frame 11 is the last of 12, the one the End key selects in the dialog.
    const std::vector<BYTE> want = Thumb(doc, objs, 11);
    // If the first and last thumbnails were alike, the later comparison couldn't tell a right
    // choice from none.
    ASSERT_NE(want, Thumb(doc, objs, 0)) << "the frames differ";
    struct Case {
        const char* what;
        BOOL buffer;
        bool ok;
    } cases[] = {{"bitmap", FALSE, true}, {"buffer", TRUE, true}, {"cancelled", FALSE, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CSelectPreviewDlg dialog(&doc, &objs, c.buffer);
        // DoModal returns after the dialog closes, so the work inside it is queued first.
        driver.OnModal([&](kn::ModalLoop& loop) {
            HWND viewer = GetDlgItem(loop.window, IDC_SELPREVIEW_VIEWER);
            ASSERT_NE(viewer, nullptr);
            SetFocus(GetDlgItem(viewer, IDC_VIEWER_SLIDER));
            driver.PressKey(VK_END);
            if (c.buffer) {
                EXPECT_TRUE(
                    driver.SaveSnapshot(loop.window, kntest::ScratchFolder("shots") + "/select-preview.png"));
            }
            driver.Click(GetDlgItem(loop.window, c.ok ? IDOK : IDCANCEL));
        });
        ASSERT_EQ(dialog.DoModal(), c.ok ? IDOK : IDCANCEL);
        // The frame number still tells what was chosen after Cancel; it is the picture that is
        // withheld.
        EXPECT_EQ(dialog.fnGetSelectedFrame(), 11);
        // Detaching hands the bitmap over to the test, which frees it at the end of each pass.
        BITMAPINFOHEADER* dib = dialog.fnDetachDib();
        OwnedBuf image;
        // The handle goes into an OwnedBuf, so the checks below can leave early without freeing it
        // by hand.
        image.m_hBuf = dialog.fnDetachImage().m_hBuf;
        if (!c.ok) {
            EXPECT_EQ(dib, nullptr);
            EXPECT_EQ(image.m_hBuf, nullptr);
        } else if (c.buffer) {
            ASSERT_NE(image.m_hBuf, nullptr);
            OwnedBuf direct;
            // The expected buffer is rendered directly from the same objects for frame 11 of 12,
            // so the two must match pixel for pixel.
            ASSERT_EQ(GetFrameBufThumb(objs, &doc, 11, 12, direct, 0), 1);
            EXPECT_EQ(Pixels(image), Pixels(direct));
        } else {
            ASSERT_NE(dib, nullptr);
            // A quarter of 320 x 240 is 80 x 60.
            EXPECT_EQ(dib->biWidth, 80);
            EXPECT_EQ(dib->biHeight, 60);
            EXPECT_EQ(Bits(dib), want);
        }
        VxFreeLockedDib(dib);
    }
    objs.fnDeleteAll();
}

// The video save dialog's Picture... opens Select Preview Image over the
// document; the frame chosen there becomes the file's preview, and a
// cancelled choice keeps the preview there was.
TEST_F(FrameViewerTest, TheVideoSaveDialogsPictureButtonPicksAFrame) {
    VxTestDoc doc;
    VxFillMovingSquare(doc, 320, 240, 12);
    CvxObjs objs;
    ASSERT_TRUE(objs.fnRenderingPrepare(&doc.m_objs, CSized(0.25, 0.25)));
    // The expected previews are made at the same quarter scale before the dialog opens, and their
    // bytes are copies, so the rendering objects can be deleted straight away.
    const std::vector<BYTE> first = Thumb(doc, objs, 0), last = Thumb(doc, objs, 11);
    objs.fnDeleteAll();
    std::vector<BYTE> afterCancel, afterOk;
    driver.OnModal([&](kn::ModalLoop& save) {
        HWND panel = nullptr;
        // GetDlgItem looks at direct children only, and the Picture button sits one level deeper,
        // on a panel of the dialog. The loop finds the panel that holds it.
        for (HWND child = GetWindow(save.window, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
            if (GetDlgItem(child, IDC_ZV_PICTURE))
                panel = child;
        ASSERT_NE(panel, nullptr);
        // Looks the preview up anew on each call, since a choice may have replaced the bitmap, and
        // copies it so that it can be compared after the dialog is gone.
        const auto preview = [] {
            const auto* p = static_cast<const BITMAPINFOHEADER*>(VxCurrentVideoHost()->pInfo->pPreview);
            return p ? Bits(p) : std::vector<BYTE>{};
        };
        EXPECT_EQ(preview(), first) << "the current frame to begin with";
        // Cancel comes first, while the preview is still the first frame. After an accepted choice
        // it would be the last one, and the cancelled pass could no longer be compared with the
        // first.
        for (bool ok : {false, true}) {
            // The inner handler is queued before the click that opens its dialog; the click
            // returns once that dialog has closed, so the preview can be read right after it.
            driver.OnModal([&](kn::ModalLoop& pick) {
                SetFocus(GetDlgItem(GetDlgItem(pick.window, IDC_SELPREVIEW_VIEWER), IDC_VIEWER_SLIDER));
                driver.PressKey(VK_END);
                driver.Click(GetDlgItem(pick.window, ok ? IDOK : IDCANCEL));
            });
            driver.Click(GetDlgItem(panel, IDC_ZV_PICTURE));
            (ok ? afterOk : afterCancel) = preview();
        }
        // The save dialog itself is cancelled, so no video is made and VxCreateVideo returns 0.
        driver.Click(GetDlgItem(save.window, IDCANCEL));
    });
    EXPECT_EQ(VxCreateVideo(doc), 0);
    // Both vectors start empty and are filled inside the handlers, so these checks also fail if a
    // dialog didn't open.
    EXPECT_EQ(afterCancel, first);
    EXPECT_EQ(afterOk, last);
    // No handler is left waiting, which means the save dialog and both picks each used theirs.
    EXPECT_EQ(driver.PendingHandlers(), 0u);
}
