// Files opened by the program: what each kind of file makes, the titles of
// its documents, files dropped on it, and the frame its view shows.

#include <algorithm>
#include <cmath>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "paintapp/document/FrbNotices.h"
#include "paintapp/document/tests/FbTestFiles.h"
#include "paintapp/tests/FbAppFixture.h"
#include "paintapp/tools/FrbView.h"
#include "platform/mfc/CRecentFileList.h"
#include "platform/suite/z32base/DisplayQueue.h"
#include "platform/suite/z32fido/Z32Fido.h"

namespace {

// A path without a slash comes back whole: find_last_of gives npos, and npos + 1 wraps to 0.
std::string Name(const std::string& path) {
    return path.substr(path.find_last_of('/') + 1);
}

TEST_F(FbAppTest, OpensEachKindOfFileOfItsCommandLine) {
    const std::string clip = fbtest::MakeFfv1Clip("clip.avi", 64, 48, 30);
    const std::string photo = fbtest::MakeImage("photo.png", 40, 30, 200, 10, 10);
    if (clip.empty() || photo.empty())
        GTEST_SKIP() << "no ffmpeg or ImageMagick";
    const std::string text = fbtest::MakeTextFile("notes.txt", "not a picture\n");
    ASSERT_TRUE(Start());
    // /B and /E name the first and last frame, both included, so /B10 /E19 makes 19 - 10 + 1 = 10
    // frames. /D gives an image its length, here 12. The image without /D gets 30 frames, which
    // merely happens to equal the clip's length.
    struct Case {
        std::string line;
        BOOL opened;
        int frames;
        const char* box; // a part of the box shown, "" none
    } cases[] = {
        {text, FALSE, 0, "The file is not a video, image or work file the program can open."},
        {"/V /B10 /E19 " + clip, TRUE, 10, ""},
        {clip, TRUE, 30, ""},
        {photo, TRUE, 30, ""},          // no kind: not a video, so an image
        {"/I /D12 " + photo, TRUE, 12, ""},
        {"/V " + text, FALSE, 0, ""},
    };
    // The cases run in one program and their documents stay open, so the expected count grows by
    // one with each accepted line and stays put after a refused one.
    size_t documents = 0;
    for (const Case& c : cases) {
        // Boxes from earlier cases remain in the list, so each case is judged by what it adds.
        const size_t boxes = driver.MessageBoxes().size();
        EXPECT_EQ(app->OpenFromCommandLine(c.line.c_str(), int(c.line.size())), c.opened) << c.line;
        driver.PumpUntilIdle();
        const std::vector<CFrbDoc*> docs = FbDocuments(*app);
        documents += c.opened ? 1 : 0;
        ASSERT_EQ(docs.size(), documents) << c.line;
        if (c.opened) {
            EXPECT_EQ(docs.back()->m_nLast - docs.back()->m_nFirst + 1, c.frames) << c.line;
            // A new document from a file is not saved yet.
            EXPECT_TRUE(docs.back()->IsModified()) << c.line;
        }
        const std::vector<std::string> texts = FbBoxTexts(driver);
        if (*c.box) {
            ASSERT_EQ(texts.size(), boxes + 1) << c.line;
            EXPECT_NE(texts.back().find(c.box), std::string::npos) << texts.back();
        } else if (c.opened) {
            // Just an opened file is required to show no box. A refused line without an expected
            // text is not checked for one either way.
            EXPECT_EQ(texts.size(), boxes) << c.line;
        }
        // This can be checked only until the first file opens, since later a view of an earlier
        // document is active anyway.
        if (documents == 0)
            EXPECT_EQ(FrbActiveView(), nullptr) << "no frame is left by " << c.line;
    }
    // Video and image files never join the recent files.
    EXPECT_EQ(app->m_pRecentFileList->GetSize() > 0 ? std::string((*app->m_pRecentFileList)[0]) : "", "");
    // The change flag 0x40 alone makes a document modified.
    CFrbDoc* last = FbDocuments(*app).back();
    // Both sources of the modified state are cleared first, so that 0x40 is the one thing that can
    // turn it on again below.
    last->fnSetChangeFlags(0);
    last->SetModifiedFlag(FALSE);
    EXPECT_FALSE(last->IsModified());
    last->fnSetChangeFlags(0x40);
    EXPECT_TRUE(last->IsModified());
    // Closing a document frees its preview project.
    const int freed = CFrbDoc::s_nProjectsFreed;
    // An MFC document normally deletes itself when closed, so last must not be used after this
    // line.
    last->OnCloseDocument();
    driver.PumpUntilIdle();
    EXPECT_EQ(CFrbDoc::s_nProjectsFreed, freed + 1);
    EXPECT_EQ(FbDocuments(*app).size(), documents - 1);
}

TEST_F(FbAppTest, DroppedFilesOpenInTheirOrderWithNumberedTitles) {
    const std::string a = fbtest::MakeFfv1Clip("a.avi", 40, 32, 3);
    const std::string b = fbtest::MakeImage("b.png", 32, 32, 0, 0, 255);
    const std::string c = fbtest::MakeFfv1Clip("c.avi", 48, 32, 4);
    if (a.empty() || b.empty() || c.empty())
        GTEST_SKIP() << "no ffmpeg or ImageMagick";
    ASSERT_TRUE(Start());
    ASSERT_TRUE(driver.DropFiles(frame->m_hWnd, 300, 300, {a, b, c}));
    driver.PumpUntilIdle();
    const std::vector<CFrbDoc*> docs = FbDocuments(*app);
    ASSERT_EQ(docs.size(), 3u);
    const std::string files[] = {a, b, c};
    for (int i = 0; i < 3; ++i) {
        // Numbers start at 1 and follow the order of the drop, and the title shows the file's name
        // without its folder.
        EXPECT_EQ(std::string(docs[i]->GetTitle()), "Frame Document " + std::to_string(i + 1) + " - " + Name(files[i]));
    }
    // The two clips have different lengths, 3 and 4 frames, so these checks also show that each
    // document holds the frames of its own file.
    EXPECT_EQ(docs[0]->m_nLast - docs[0]->m_nFirst + 1, 3);
    EXPECT_EQ(docs[2]->m_nLast - docs[2]->m_nFirst + 1, 4);
}

TEST_F(FbAppTest, TheViewShowsTheFrameItStepsTo) {
    const std::string clip = fbtest::MakeFfv1Clip("clip.avi", 64, 48, 30);
    if (clip.empty())
        GTEST_SKIP() << "no ffmpeg";
    ASSERT_TRUE(Start("/V /B10 /E19 " + clip));
    CFrbView* view = FrbActiveView();
    ASSERT_NE(view, nullptr);
    RECT image{};
    view->fnGetImageRect(&image);
    // The middle of the shown image is sampled, well away from its edges; any point would do, as
    // each frame has a single colour.
    const int x = (image.left + image.right) / 2, y = (image.top + image.bottom) / 2;
    // Frame k of the clip is (k, 255 - k, 7) everywhere; the document's
    // i-th frame is the clip's frame 10 + i.
    CFrbDoc* doc = view->GetDocument();
    ASSERT_EQ(doc->m_nLast - doc->m_nFirst, 9);
    // The last, first and middle frames are visited out of order, so the view has to jump backward
    // as well as forward.
    for (int i : {9, 0, 5}) {
        ASSERT_TRUE(view->fnGoToFrame(doc->m_nFirst + i, FALSE)) << i;
        driver.PumpUntilIdle();
        const kn::Surface shot = driver.Snapshot(view->m_hWnd);
        ASSERT_TRUE(shot.Contains(x, y));
        const uint32_t pixel = shot.Pixel(x, y);
        // For i = 5, k is 15 and the pixel should be near (15, 240, 7). The tolerance of 2 is
        // smaller than the gap between the visited frames, whose k are 19, 10 and 15.
        const int k = 10 + i;
        EXPECT_NEAR(int((pixel >> 16) & 0xFF), k, 2) << i;
        EXPECT_NEAR(int((pixel >> 8) & 0xFF), 255 - k, 2) << i;
        EXPECT_NEAR(int(pixel & 0xFF), 7, 2) << i;
    }
    driver.SaveSnapshot(frame->m_hWnd, kntest::ScratchFolder("snap") + "/clip.png");
}

// Only the active view draws its frame when it paints: an inactive one's
// picture waits in the display queue until the program is idle, or until
// the view becomes the active one.
TEST_F(FbAppTest, AnInactiveViewsPictureWaitsInTheQueueUntilServed) {
    const std::string clip = fbtest::MakeFfv1Clip("later.avi", 64, 48, 2);
    if (clip.empty())
        GTEST_SKIP() << "no ffmpeg";
    ASSERT_TRUE(Start("/V " + clip));
    CFrbView* first = FrbActiveView();
    ASSERT_NE(first, nullptr);
    // The same clip is opened a second time to get a second document and view, which leaves the
    // first view inactive.
    const std::string line = "/V " + clip;
    ASSERT_TRUE(app->OpenFromCommandLine(line.c_str(), int(line.size())));
    driver.PumpUntilIdle();
    CFrbView* second = FrbActiveView();
    ASSERT_NE(second, first);
    // A view hidden behind the other would have nothing to paint, and the test could not tell
    // waiting from being covered.
    frame->MDITile(MDITILE_VERTICAL); // both views in sight
    driver.PumpUntilIdle();
    // The queue must start empty, so that the length of 1 checked later can be only the first
    // view's request.
    ASSERT_EQ(d32QueueLength(), 0);
    // A black mark in the middle of a view's frame (green there), seen in
    // the view's window.
    auto centre = [](CFrbView* v) {
        RECT image{};
        v->fnGetImageRect(&image);
        return POINT{(image.left + image.right) / 2, (image.top + image.bottom) / 2};
    };
    auto mark = [&](CFrbView* v) {
        const POINT at = centre(v);
        // The mark is drawn straight on the window, outside its painting. The view knows nothing
        // of it, so it stays until the view draws its picture again.
        HDC dc = ::GetDC(v->m_hWnd);
        ::SetPixel(dc, at.x, at.y, RGB(0, 0, 0));
        ::ReleaseDC(v->m_hWnd, dc);
    };
    // The snapshot starts at the window's outer corner, but the mark is placed in client
    // coordinates. The distance between the two corners is added: with a client area 2 pixels in
    // from the left, client x 100 is snapshot x 102. The mask drops the bits above the colour.
    auto seen = [&](CFrbView* v) {
        const POINT at = centre(v);
        CRect outer;
        v->GetWindowRect(&outer);
        POINT origin{0, 0};
        v->ClientToScreen(&origin);
        return driver.Snapshot(v->m_hWnd).Pixel(at.x + origin.x - outer.left, at.y + origin.y - outer.top) &
               0xFFFFFF;
    };
    auto repaint = [](CFrbView* v) {
        // FALSE leaves the background unerased. An erase would remove the mark by itself and look
        // like a drawn picture.
        v->Invalidate(FALSE);
        v->UpdateWindow(); // the paint, without the idle time after it
    };
    for (CFrbView* v : {first, second}) {
        mark(v);
        // Shows that the mark is really visible in both views; otherwise a later nonzero pixel
        // would prove nothing.
        ASSERT_EQ(seen(v), 0u);
    }
    repaint(second);
    EXPECT_NE(seen(second), 0u) << "the active view draws at once";
    repaint(first);
    EXPECT_EQ(seen(first), 0u) << "the inactive view waits";
    EXPECT_TRUE(d32IsInQueue(first->m_hWnd, FALSE));
    EXPECT_EQ(d32QueueLength(), 1);
    repaint(first); // painted again before served: still one request
    EXPECT_EQ(d32QueueLength(), 1);
    driver.PumpUntilIdle();
    EXPECT_FALSE(d32IsInQueue(first->m_hWnd, FALSE));
    EXPECT_NE(seen(first), 0u) << "drawn when idle";

    // Waiting, then made the active view: drawn then.
    mark(first);
    repaint(first);
    ASSERT_EQ(seen(first), 0u);
    // Nothing pumps messages after this call, so the picture has to be drawn during the activation
    // itself and not by the idle time that served the queue above.
    frame->MDIActivate(first->GetParentFrame());
    ASSERT_EQ(FrbActiveView(), first);
    // The waiting request is gone as well, so idle time has nothing left to draw for this view.
    EXPECT_FALSE(d32IsInQueue(first->m_hWnd, FALSE));
    EXPECT_NE(seen(first), 0u);
}

// The zoom ladder of a 45 x 33 image, from 1/16 to 16: each step's zoom, the
// zoomed size (reductions round up) that the view scrolls over and shows,
// and the zoom in the window's caption.
TEST_F(FbAppTest, TheZoomLadderGivesTheViewItsSizeAtEveryStep) {
    const std::string image = fbtest::MakeImage("odd.png", 45, 33, 10, 20, 30);
    if (image.empty())
        GTEST_SKIP() << "no ImageMagick";
    ASSERT_TRUE(Start(image));
    CFrbView* view = FrbActiveView();
    ASSERT_NE(view, nullptr);
    ASSERT_EQ(view->m_zoom, (FrbZoom{0, 1})) << "a small image opens at actual size";
    // A zoom is a kind and a factor: {2, n} reduces by n, {0, 1} is actual size and {1, n}
    // enlarges by n. Reduced sizes round up in each direction, so 1:2 gives 22.5 -> 23 by 16.5 ->
    // 17, and 1:16 gives 2.8 -> 3 by 2.06 -> 3.
    struct Step {
        const char* caption;
        FrbZoom zoom;
        int width, height;
    } ladder[] = {
        {"1:16", {2, 16}, 3, 3},
        {"1:15", {2, 15}, 3, 3},
        {"1:14", {2, 14}, 4, 3},
        {"1:13", {2, 13}, 4, 3},
        {"1:12", {2, 12}, 4, 3},
        {"1:11", {2, 11}, 5, 3},
        {"1:10", {2, 10}, 5, 4},
        {"1:9", {2, 9}, 5, 4},
        {"1:8", {2, 8}, 6, 5},
        {"1:7", {2, 7}, 7, 5},
        {"1:6", {2, 6}, 8, 6},
        {"1:5", {2, 5}, 9, 7},
        {"1:4", {2, 4}, 12, 9},
        {"1:3", {2, 3}, 15, 11},
        {"1:2", {2, 2}, 23, 17},
        {"1:1", {0, 1}, 45, 33},
        {"2:1", {1, 2}, 90, 66},
        {"3:1", {1, 3}, 135, 99},
        {"4:1", {1, 4}, 180, 132},
        {"5:1", {1, 5}, 225, 165},
        {"6:1", {1, 6}, 270, 198},
        {"7:1", {1, 7}, 315, 231},
        {"8:1", {1, 8}, 360, 264},
        {"9:1", {1, 9}, 405, 297},
        {"10:1", {1, 10}, 450, 330},
        {"11:1", {1, 11}, 495, 363},
        {"12:1", {1, 12}, 540, 396},
        {"13:1", {1, 13}, 585, 429},
        {"14:1", {1, 14}, 630, 462},
        {"15:1", {1, 15}, 675, 495},
        {"16:1", {1, 16}, 720, 528},
    };
    auto check = [&](const Step& s) {
        EXPECT_EQ(view->m_zoom, s.zoom) << s.caption;
        // The total size is what the view scrolls over, so it must be the full zoomed size even
        // when the window shows just a part of it.
        const CSize total = view->GetTotalSize();
        EXPECT_EQ(total.cx, s.width) << s.caption;
        EXPECT_EQ(total.cy, s.height) << s.caption;
        CRect client;
        view->GetClientRect(&client);
        RECT shown{};
        view->fnGetImageRect(&shown);
        // An image larger than the window is cut to the client area, so the smaller of the two
        // sizes is expected.
        EXPECT_EQ(shown.right - shown.left, std::min<int>(s.width, client.Width())) << s.caption;
        EXPECT_EQ(shown.bottom - shown.top, std::min<int>(s.height, client.Height())) << s.caption;
        // An image narrower than the window has equal margins: at width 90 in a client area 400
        // wide it starts at (400 - 90) / 2 = 155.
        if (s.width < client.Width())
            EXPECT_EQ(shown.left, (client.Width() - s.width) / 2) << s.caption << ": centred";
        CString title;
        view->GetParentFrame()->GetWindowText(title);
        // The " - " belongs to the compared tail: without it "1:1" would also match a caption that
        // ends in "11:1".
        const std::string text(title), tail = std::string(" - ") + s.caption;
        // The length is tested first because the subtraction is unsigned and would wrap for a
        // caption shorter than the tail.
        EXPECT_TRUE(text.size() > tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0)
            << s.caption << ": " << text;
    };
    // Fifteen reductions stand before actual size in the table. The assertion after this catches a
    // row added or removed without adjusting the index.
    const int actual = 15;
    ASSERT_EQ(ladder[actual].zoom, (FrbZoom{0, 1}));
    // The test of i-- runs before the body, so this visits 14 down to 0 and never actual size,
    // where the view already stands.
    for (int i = actual; i-- > 0;) {
        ASSERT_TRUE(view->fnZoomStep(FALSE, nullptr)) << ladder[i].caption;
        check(ladder[i]);
    }
    EXPECT_FALSE(view->fnZoomStep(FALSE, nullptr)) << "1/16 is the last step out";
    // A refused step must leave the zoom, the size and the caption as they were.
    check(ladder[0]);
    // Starts at 1 because the view stands on ladder[0]. The way back up passes actual size again,
    // which checks that it is also reached from the reduced side.
    for (int i = 1; i < int(std::size(ladder)); ++i) {
        ASSERT_TRUE(view->fnZoomStep(TRUE, nullptr)) << ladder[i].caption;
        check(ladder[i]);
    }
    EXPECT_FALSE(view->fnZoomStep(TRUE, nullptr)) << "16 is the last step in";
    check(ladder[std::size(ladder) - 1]);
}

// Screen gamma that another program of the family sends: values in range
// reach the display library, the bars hear that the palette changed (from
// the main window) and every view is redrawn; anything else changes nothing.
TEST_F(FbAppTest, ScreenGammaFromTheFamilyRedrawsEveryViewAndTellsTheBars) {
    const std::string clip = fbtest::MakeFfv1Clip("gamma.avi", 64, 48, 2);
    if (clip.empty())
        GTEST_SKIP() << "no ffmpeg";
    ASSERT_TRUE(Start("/V " + clip));
    CFrbView* first = FrbActiveView();
    ASSERT_NE(first, nullptr);
    const std::string line = "/V " + clip;
    ASSERT_TRUE(app->OpenFromCommandLine(line.c_str(), int(line.size())));
    driver.PumpUntilIdle();
    CFrbView* second = FrbActiveView();
    ASSERT_NE(second, first);
    frame->MDITile(MDITILE_VERTICAL); // both views in sight
    driver.PumpUntilIdle();
    std::vector<std::pair<std::string, LPARAM>> heard;
    // Other notices pass through the same hook, so just the palette change is recorded, with the
    // name of the bar that heard it and the window it came from. The hook refers to the local list
    // and is therefore reset before the test ends.
    FrbNoticeHook() = [&](const char* who, UINT msg, WPARAM wParam, LPARAM lParam) {
        if (msg == FRB_COMMNOTIFY && wParam == 0x120000)
            heard.emplace_back(who, lParam);
    };
    // A message counts only if it has the gamma kind, carries three doubles (3 * 8 = 24 bytes) and
    // reaches the main window. Both 0.1 and 10 are still accepted, and a single bad value rejects
    // all three. Each refused case breaks one of these conditions.
    struct Case {
        const char* name;
        double values[3];
        int bytes;
        int kind;
        bool toAView; // sent to a view's window instead of the main window
        bool applied;
    } cases[] = {
        {"in range", {1.2, 2.2, 0.8}, 24, ZFD_PEER_GAMMA, false, true},
        {"the bounds", {0.1, 10.0, 1.0}, 24, ZFD_PEER_GAMMA, false, true},
        {"below", {0.05, 1.0, 1.0}, 24, ZFD_PEER_GAMMA, false, false},
        {"not a number", {1.0, std::nan(""), 1.0}, 24, ZFD_PEER_GAMMA, false, false},
        {"two values", {1.5, 1.5, 1.5}, 16, ZFD_PEER_GAMMA, false, false},
        {"another kind", {1.5, 1.5, 1.5}, 24, ZFD_PEER_GAMMA + 1, false, false},
        {"for another window", {1.5, 1.5, 1.5}, 24, ZFD_PEER_GAMMA, true, false},
    };
    // A black mark in the middle of each view's frame (green there): a
    // redraw paints it over.
    auto centre = [](CFrbView* v) {
        RECT image{};
        v->fnGetImageRect(&image);
        return POINT{(image.left + image.right) / 2, (image.top + image.bottom) / 2};
    };
    auto mark = [&](CFrbView* v) {
        const POINT at = centre(v);
        HDC dc = ::GetDC(v->m_hWnd);
        ::SetPixel(dc, at.x, at.y, RGB(0, 0, 0));
        ::ReleaseDC(v->m_hWnd, dc);
    };
    // True while the centre pixel is still pure black, that is, while the view has not been
    // redrawn since the mark was made.
    auto marked = [&](CFrbView* v) {
        const POINT at = centre(v);
        CRect outer;
        v->GetWindowRect(&outer);
        POINT origin{0, 0};
        v->ClientToScreen(&origin);
        return (driver.Snapshot(v->m_hWnd).Pixel(at.x + origin.x - outer.left, at.y + origin.y - outer.top) &
                0xFFFFFF) == 0;
    };
    const LPARAM main = reinterpret_cast<LPARAM>(frame->m_hWnd);
    // The lists are compared as vectors, so the order in which the bars are told matters as well
    // as their names, and each must be told exactly once.
    const std::vector<std::pair<std::string, LPARAM>> told = {
        {"option", main},     {"color", main},   {"toolbar", main}, {"navigator", main},
        {"framestrip", main}, {"palette", main}, {"manager", main}};
    for (const Case& c : cases) {
        // Every case starts from a gamma of 1.0. The redraw and the notices this causes are pumped
        // out and cleared before the marks are made, so that they are not taken for effects of the
        // message.
        disp32NewScreenGamma(1.0, 1.0, 1.0);
        driver.PumpUntilIdle();
        heard.clear();
        for (CFrbView* v : {first, second}) {
            mark(v);
            ASSERT_TRUE(marked(v)) << c.name << (v == first ? " first" : " second");
        }
        // The result of 1 is expected for refused values too: it tells that the message was
        // delivered, not that the gamma was applied.
        ASSERT_EQ(zfdSendToPeer(c.toAView ? second->m_hWnd : frame->m_hWnd, c.kind, c.values, c.bytes), 1)
            << c.name;
        driver.PumpUntilIdle();
        double r = 0, g = 0, b = 0;
        disp32GetScreenGamma(&r, &g, &b);
        if (c.applied) {
            // The doubles are compared exactly, so the values must arrive without rounding or
            // conversion.
            EXPECT_EQ(r, c.values[0]) << c.name;
            EXPECT_EQ(g, c.values[1]) << c.name;
            EXPECT_EQ(b, c.values[2]) << c.name;
            EXPECT_FALSE(marked(first)) << c.name << ": the inactive view was redrawn";
            EXPECT_FALSE(marked(second)) << c.name << ": the active view was redrawn";
            EXPECT_EQ(heard, told) << c.name;
        } else {
            // Still the 1.0 set at the start of the case, so a refused message has not applied
            // even those of its values that were in range.
            EXPECT_EQ(r, 1.0) << c.name;
            EXPECT_EQ(g, 1.0) << c.name;
            EXPECT_EQ(b, 1.0) << c.name;
            EXPECT_TRUE(marked(first)) << c.name << ": nothing was redrawn";
            EXPECT_TRUE(marked(second)) << c.name << ": nothing was redrawn";
            EXPECT_TRUE(heard.empty()) << c.name;
        }
    }
    FrbNoticeHook() = nullptr;
}

} // namespace
