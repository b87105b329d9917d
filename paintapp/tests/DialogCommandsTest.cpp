// The program's document commands through their dialogs: what the user
// accepts there is what the new or opened document gets.

#include <gtest/gtest.h>

#include <cmath>

#include "paintapp/dialogs/FileNewDlg.h"
#include "files/framestore/ZCFile.h"
#include "paintapp/dialogs/FrameRangeDlg.h"
#include "paintapp/dialogs/WorkFileDlg.h"
#include "paintapp/document/SaveVideo.h"
#include "paintapp/document/tests/FbTestFiles.h"
#include "paintapp/tools/FrbView.h"
#include "platform/kernel/Memory.h"
#include "platform/suite/z32base/Buf32.h"
#include "platform/suite/zcimg/ZcImg.h"
#include "paintapp/document/Settings.h"
#include "paintapp/tests/FbAppFixture.h"
#include "platform/user/User.h"
#include "tests/TestSupport.h"

namespace {

// Each dialog handler is registered before the Command that opens its dialog, because Command does
// not return until that dialog has closed. The documents can therefore be counted straight after
// it.
TEST_F(FbAppTest, FileNewMakesTheDocumentItsDialogDescribes) {
    ASSERT_TRUE(Start());
    // This size lives outside the test, so it is cleared to keep a size left by an earlier run
    // from replacing the 320 x 240 expected below.
    FrbNewDocumentSize() = {0, 0};
    // Cancelled: no document.
    driver.OnModal([&](kn::ModalLoop& loop) { driver.Click(::GetDlgItem(loop.window, IDCANCEL)); });
    Command(57600);
    EXPECT_TRUE(FbDocuments(*app).empty());

    // Accepted with the defaults: 320 x 240, 15 frames at 29.97.
    driver.OnModal([&](kn::ModalLoop& loop) { driver.Click(::GetDlgItem(loop.window, IDOK)); });
    Command(57600);
    std::vector<CFrbDoc*> docs = FbDocuments(*app);
    ASSERT_EQ(docs.size(), 1u);
    EXPECT_EQ(docs[0]->m_nWidth, 320);
    EXPECT_EQ(docs[0]->m_nHeight, 240);
    // m_nLast is itself a frame of the document, so a length is last - first + 1.
    EXPECT_EQ(docs[0]->m_nLast - docs[0]->m_nFirst + 1, 15);
    // The rate is compared as whole thousandths, which absorbs floating point error: 29.97 * 1000
    // rounds to 29970.
    EXPECT_EQ(std::lround(docs[0]->m_fRate * 1000), 29970);

    // A custom size and another length.
    driver.OnModal([&](kn::ModalLoop& loop) {
        HWND dlg = loop.window;
        driver.Click(::GetDlgItem(dlg, 1802));
        ::SetDlgItemTextA(dlg, 1835, "200");
        ::SetDlgItemTextA(dlg, 1833, "20");
        driver.Click(::GetDlgItem(dlg, IDOK));
    });
    Command(57600);
    docs = FbDocuments(*app);
    ASSERT_EQ(docs.size(), 2u);
    EXPECT_EQ(docs[1]->m_nWidth, 200);
    // The height was never typed. It follows the width in the shape of the default size: 200 * 240
    // / 320 = 150.
    EXPECT_EQ(docs[1]->m_nHeight, 150);
    EXPECT_EQ(docs[1]->m_nLast - docs[1]->m_nFirst + 1, 20);
    // The accepted length is also kept in the program's settings, not just in the document.
    EXPECT_EQ(FrbSettingsValues().nFileNewFrames, 20);
}

// The red of a DIB's top-left pixel (the clip's frame index, or a paint).
int Red(HGLOBAL dib) {
    // No red byte can be -1, so a missing DIB cannot pass for a colour.
    if (!dib)
        return -1;
    const auto* h = static_cast<const BITMAPINFOHEADER*>(::GlobalLock(dib));
    // biHeight is negative in a DIB stored top row first, so the size takes its absolute value.
    // The pixels are copied out because h is valid only while the handle is locked.
    std::vector<BYTE> rgb(size_t(h->biWidth) * size_t(std::abs(h->biHeight)) * 3);
    imgCvtDIBToMem(h, rgb.data(), h->biWidth, std::abs(h->biHeight));
    ::GlobalUnlock(dib);
    return rgb[0];
}

// Text of more than 511 characters is cut to fit the buffer, and the zero fill makes a failed read
// an empty string.
std::string Text(HWND dialog, int id) {
    char text[512] = {0};
    ::GetDlgItemTextA(dialog, id, text, sizeof text);
    return text;
}

// A successful fetch hands over a DIB that is freed here once its red is read. A refused frame
// gives -1, which the tests use to check that a viewer has nothing to show.
int Fetched(CViewerPF& viewer, int frame) {
    HGLOBAL dib = nullptr;
    if (!viewer.fnFetchFrame(frame, &dib))
        return -1;
    const int red = Red(dib);
    ::GlobalFree(dib);
    return red;
}

// Open gives each test a 40-frame document in which a pixel's red tells where it came from.
// Document frames count from 1 and the clip's from 0, so unpainted frame n reads n - 1, while the
// painted frame 12 reads 200 instead of 11. A null result makes the tests skip.
class DocumentViewersTest : public FbAppTest {
protected:
    CFrbDoc* Open() {
        const std::string clip = fbtest::MakeFfv1Clip("viewers.avi", 32, 32, 40);
        if (clip.empty() || !Start(clip))
            return nullptr;
        CFrbView* v = FrbActiveView();
        CFrbDoc* doc = v ? v->GetDocument() : nullptr;
        if (doc) {
            // Frame 12 painted over, opaque.
            CFrameLayer* layer = doc->fnGetLayer(12);
            EXPECT_TRUE(layer && doc->fnEnsureLoaded(layer));
            // 200 lies outside the clip's reds of 0 to 39, so paint cannot be mistaken for video.
            // The image takes three bytes a pixel and the mask one.
            std::vector<BYTE> img(32 * 32 * 3, 200), msk(32 * 32, 255);
            buf32MergeMem(layer->m_image, 0, 0, img.data(), 32, 32);
            buf32MergeMem(layer->m_mask, 0, 0, msk.data(), 32, 32);
            layer->fnMarkChanged(FRB_CHANGED_ALL);
        }
        return doc;
    }
};

TEST_F(DocumentViewersTest, ThePlayerShowsComposedFramesAndTheVideoAroundThem) {
    CFrbDoc* doc = Open();
    if (!doc)
        GTEST_SKIP() << "no ffmpeg";
    // The document as if it covered frames 10..19 of the viewer's range,
    // its base range ending at 22 (three frames were deleted).
    const int first = doc->m_nFirst, last = doc->m_nLast, baseLast = doc->m_nBaseLast;
    doc->m_nFirst = 10;
    doc->m_nLast = 19;
    doc->m_nBaseLast = 22;
    {
        CDocVideoViewer player;
        // The two numbers before the document are the first frame and the count: 1, 40 reaches
        // past the document on both sides, while 10, 10 below is exactly frames 10 to 19.
        ASSERT_TRUE(player.fnCreate(frame, 1901, RECT{0, 0, 240, 240}, 1, 40, doc));
        EXPECT_TRUE(player.m_video.fnIsOpen());
        EXPECT_EQ(Fetched(player, 5), 4) << "video before the range";
        EXPECT_EQ(Fetched(player, 11), 10) << "composed, unpainted";
        EXPECT_EQ(Fetched(player, 12), 200) << "composed over the paint";
        // The shift of 3 is m_nBaseLast - m_nLast = 22 - 19. Frame 25 is thus the video's frame
        // 28, index 27; without the shift it would read 24.
        EXPECT_EQ(Fetched(player, 25), 27) << "the video goes on behind the range: 25 + 3, 0-based";
        player.DestroyWindow();
    }
    {
        CDocVideoViewer player; // it covers the document: no video needed
        ASSERT_TRUE(player.fnCreate(frame, 1901, RECT{0, 0, 240, 240}, 10, 10, doc));
        EXPECT_TRUE(player.m_strPath.empty());
        EXPECT_FALSE(player.m_video.fnIsOpen());
        EXPECT_EQ(Fetched(player, 12), 200);
        EXPECT_EQ(Fetched(player, 25), -1) << "nothing outside the document";
        player.DestroyWindow();
    }
    {
        CDocRangeViewer viewer;
        ASSERT_TRUE(viewer.fnCreate(frame, 1901, RECT{0, 0, 240, 240}, 1, 19, doc));
        EXPECT_EQ(Fetched(viewer, 12), 200);
        viewer.DestroyWindow();
    }
    // The range was changed in the live document, so the real one is put back before the fixture
    // takes the document down.
    doc->m_nFirst = first;
    doc->m_nLast = last;
    doc->m_nBaseLast = baseLast;
}

TEST_F(DocumentViewersTest, ThePreviewPickerReturnsTheFrameItStoppedAtAndItsThumbnail) {
    CFrbDoc* doc = Open();
    if (!doc)
        GTEST_SKIP() << "no ffmpeg";
    ASSERT_TRUE(FrbThumbFrameHook());
    // Starts at a value other than 12, so the 12 checked below must come from the picker.
    int frame12 = 0;
    driver.OnModal([&](kn::ModalLoop& loop) {
        ::SendDlgItemMessageA(loop.window, 1901, 1035, 12, 0);
        driver.SaveSnapshot(loop.window, kntest::ScratchFolder() + "/preview-picture.png");
        driver.Click(::GetDlgItem(loop.window, IDOK));
    });
    EXPECT_EQ(FrbThumbFrameHook()(*doc, frame12), 1);
    EXPECT_EQ(frame12, 12);
    driver.OnModal([&](kn::ModalLoop& loop) { driver.Click(::GetDlgItem(loop.window, IDCANCEL)); });
    int unchanged = 3;
    // Cancelling returns -1 and leaves the caller's frame number as it was.
    EXPECT_EQ(FrbThumbFrameHook()(*doc, unchanged), -1);
    EXPECT_EQ(unchanged, 3);

    // The thumbnail of a small frame is the composed frame itself.
    CPlayVideoDlg dialog;
    dialog.m_pDoc = doc;
    driver.OnModal([&](kn::ModalLoop& loop) {
        ::SendDlgItemMessageA(loop.window, 1901, 1035, 12, 0);
        driver.Click(::GetDlgItem(loop.window, IDOK));
    });
    ASSERT_EQ(dialog.DoModal(), IDOK);
    // The bitmap outlives the dialog's modal run and belongs to the caller, which frees it at the
    // end of the test.
    ASSERT_TRUE(dialog.m_hThumbnail);
    const auto* h = static_cast<const BITMAPINFOHEADER*>(::GlobalLock(dialog.m_hThumbnail));
    EXPECT_EQ(h->biWidth, 32);
    EXPECT_EQ(h->biHeight, 32);
    EXPECT_EQ(h->biBitCount, 24);
    std::vector<BYTE> shown(32 * 32 * 3), composed(32 * 32 * 3);
    imgCvtDIBToMem(h, shown.data(), 32, 32);
    ::GlobalUnlock(dialog.m_hThumbnail);
    ASSERT_TRUE(doc->fnGetFrameImage(12, nullptr, TRUE, composed.data()));
    // At 32 x 32 the thumbnail is not scaled, so it can be compared byte for byte with the
    // composed frame, paint included.
    EXPECT_EQ(shown, composed);
    ::GlobalFree(dialog.m_hThumbnail);
}

TEST_F(DocumentViewersTest, SaveAsKeepsTheDescriptionAndPictureThatOpenThenShows) {
    CFrbDoc* doc = Open();
    if (!doc)
        GTEST_SKIP() << "no ffmpeg";
    const std::string folder = kntest::ScratchFolder("saved");
    const std::string movie = folder + "/movie.zfb";
    driver.OnModal([&](kn::ModalLoop& loop) {
        HWND explorer = loop.window;
        // The description fields and the picture button sit in a child window of the file dialog,
        // so its direct children are searched for the one that holds control 1864.
        HWND part = ::FindWindowExA(explorer, nullptr, nullptr, nullptr);
        while (part && !::GetDlgItem(part, 1864))
            part = ::FindWindowExA(explorer, part, nullptr, nullptr);
        ASSERT_TRUE(part);
        ::SetDlgItemTextA(part, 1831, "Movie");
        ::SetDlgItemTextA(part, 1832, "Twelve is painted");
        // The picture: frame 12 in the picker.
        driver.OnModal([&](kn::ModalLoop& picker) {
            ::SendDlgItemMessageA(picker.window, 1901, 1035, 12, 0);
            driver.Click(::GetDlgItem(picker.window, IDOK));
        });
        // This click opens the picker inside the running dialog, so the picker's handler had to be
        // registered just above. The file name is set and accepted after the picker has closed.
        driver.Click(::GetDlgItem(part, 1864));
        ::SetDlgItemTextA(explorer, 0x0480, (folder + "/movie").c_str());
        driver.Click(::GetDlgItem(explorer, IDOK));
    });
    Command(57604);
    // The name was entered without an extension, so this also checks that saving added .zfb.
    ASSERT_EQ(std::string(doc->GetPathName()), movie);
    {
        // The file is read back from disk, so the checks cover what was written and not what the
        // document still holds in memory.
        CZCFile file;
        ASSERT_TRUE(file.fnOpenZCFile(movie.c_str(), 1));
        tagZCFHEADER header{};
        ASSERT_TRUE(file.fnLoadHeader(&header, sizeof header));
        EXPECT_EQ(header.bPreview, 1);
        EXPECT_EQ(header.nPreviewWidth, 32);
        EXPECT_EQ(header.nPreviewHeight, 32);
        // The header has to be loaded first, as the preview is read with its help. A null preview
        // makes Red return -1, which fails the check without a crash.
        HGLOBAL preview = FrbLoadWorkFilePreview(file, header);
        EXPECT_EQ(Red(preview), 200) << "the painted frame";
        if (preview)
            ::GlobalFree(preview);
        file.fnCloseZCFile(0);
    }
    // Open Work File shows them before the file is opened.
    std::string title, text;
    // The values are collected while the dialog is open and checked after Command returns, when
    // its controls no longer exist.
    bool previewed = false;
    driver.OnModal([&](kn::ModalLoop& loop) {
        HWND explorer = loop.window;
        HWND edit = ::GetDlgItem(explorer, 0x0480);
        ::SetFocus(edit);
        // Typed keys go to the window with the focus, hence the SetFocus before. The name again
        // lacks its extension, and the description must appear all the same.
        driver.Type(folder + "/movie");
        CWorkFileDlg* dialog = FrbCurrentWorkFileDlg();
        ASSERT_TRUE(dialog);
        title = Text(dialog->m_hWnd, 1831);
        text = Text(dialog->m_hWnd, 1832);
        previewed = dialog->m_pPreview && dialog->m_pPreview->fnGetDIB();
        driver.SaveSnapshot(explorer, kntest::ScratchFolder() + "/work-reopen.png");
        driver.Click(::GetDlgItem(explorer, IDCANCEL));
    });
    Command(57601);
    EXPECT_EQ(title, "Movie");
    EXPECT_EQ(text, "Twelve is painted");
    EXPECT_TRUE(previewed);
}

} // namespace
