// Save Frame as Image: the files the image writer makes from the active
// view's frame, and the callback's progress and caching.

#include <cmath>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "files/imagefiles/ImageFiles.h"
#include "paintapp/document/FrbCore.h"
#include "paintapp/document/ImageExport.h"
#include "paintapp/document/tests/FbTestFiles.h"
#include "paintapp/tests/FbAppFixture.h"
#include "paintapp/tools/FrbView.h"
#include "platform/kernel/Memory.h"
#include "platform/user/CommonDialogIds.h"
#include "platform/user/Dialogs.h"

namespace {

std::vector<BYTE> FileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<BYTE>(std::istreambuf_iterator<char>(in), {});
}

// A progress that records its calls and can answer "aborted" at one step.
struct Recorder : IFrbProgress {
    int begun = 0, ended = 0, abortAt = -1;
    void fnBegin(const char*, int) override { ++begun; }
    void fnEnd() override { ++ended; }
    std::vector<int> asked;
    BOOL fnIsAbort(int n) override { return asked.push_back(n), n == abortAt; }
    void fnShowMessage(const char*) override {}
    void fnClearMessage() override {}
};

class ImageExportTest : public FbAppTest {
protected:
    void TearDown() override {
        if (saved)
            FrbSetProgress(saved);
        FbAppTest::TearDown();
    }
    CFrbDoc* Open() {
        const std::string clip = fbtest::MakeFfv1Clip("still.avi", 64, 48, 3);
        if (clip.empty())
            return nullptr;
        EXPECT_TRUE(Start(clip));
        view = FrbActiveView();
        CFrbDoc* doc = view ? view->GetDocument() : nullptr;
        if (!doc)
            return nullptr;
        // A painted square over the base of frame 1.
        CFrameLayer* L = doc->fnGetLayer(view->m_nCurFrame);
        std::vector<BYTE> rgb(10 * 10 * 3), mask(10 * 10, 180);
        for (size_t i = 0; i < rgb.size(); ++i)
            rgb[i] = BYTE(40 + i % 3 * 80);
        buf32MergeMem(L->m_image, 5, 5, rgb.data(), 10, 10);
        buf32MergeMem(L->m_mask, 5, 5, mask.data(), 10, 10);
        return doc;
    }
    // Save Frame as Image with the type (its place in the dialog's list) and
    // the name typed.
    void SaveAs(int type, const std::string& path) {
        driver.OnModal([&, type, path](kn::ModalLoop& loop) {
            HWND types = ::GetDlgItem(loop.window, cmb1);
            ::SendMessage(types, CB_SETCURSEL, type, 0);
            ::SendMessage(loop.window, WM_COMMAND, MAKEWPARAM(cmb1, CBN_SELCHANGE), reinterpret_cast<LPARAM>(types));
            driver.PumpUntilIdle();
            ::SetDlgItemTextA(loop.window, edt1, path.c_str());
            driver.Click(::GetDlgItem(loop.window, IDOK));
        });
        Command(33010);
    }
    std::vector<BYTE> Composed(CFrbDoc* doc) {
        std::vector<BYTE> out(64 * 48 * 3);
        EXPECT_TRUE(doc->fnGetFrameImage(view->m_nCurFrame, nullptr, TRUE, out.data()));
        return out;
    }
    // The file's pixels as packed red, green, blue rows.
    std::vector<BYTE> Pixels(const std::string& file) {
        const std::string raw = file + ".rgb";
        EXPECT_EQ(kntest::RunTool({"convert", file + "[0]", "-depth", "8", "rgb:" + raw}), 0);
        return FileBytes(raw);
    }

    CFrbView* view = nullptr;
    IFrbProgress* saved = nullptr;
};

// PNG and TIFF keep the composed frame exactly, JPEG within a PSNR bound;
// the frame is composed once per export.
TEST_F(ImageExportTest, FilesHoldTheComposedFrame) {
    CFrbDoc* doc = Open();
    if (!doc || !kntest::HaveTool("convert"))
        GTEST_SKIP() << "no ffmpeg or convert";
    const std::vector<BYTE> want = Composed(doc);
    const std::string folder = kntest::ScratchFolder("frameimages");
    struct Row {
        const char* name;
        int type; // place in the dialog's type list
        double minPsnr; // 0: exact
    } rows[] = {{"shot.png", 2, 0}, {"shot.tif", 3, 0}, {"shot.jpg", 4, 30}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        const std::string path = folder + "/" + r.name;
        SaveAs(r.type, path);
        EXPECT_EQ(FrbImageExportRenders(), 1);
        const std::vector<BYTE> got = Pixels(path);
        ASSERT_EQ(got.size(), want.size());
        if (r.minPsnr == 0) {
            EXPECT_EQ(got, want);
        } else {
            double se = 0;
            for (size_t i = 0; i < got.size(); ++i)
                se += (double(got[i]) - want[i]) * (double(got[i]) - want[i]);
            const double psnr = 10 * std::log10(255.0 * 255.0 / (se / double(got.size()) + 1e-9));
            EXPECT_GT(psnr, r.minPsnr);
        }
    }
}

// The callback's own requests: the picture twice renders once; the
// thumbnail is an 80 x 60 bitmap; an abort answers -1 and ends the
// progress; unknown requests answer -1.
TEST_F(ImageExportTest, CallbackCachesAndStopsOnAbort) {
    CFrbDoc* doc = Open();
    if (!doc)
        GTEST_SKIP() << "no ffmpeg";
    Recorder rec;
    saved = FrbProgress();
    FrbSetProgress(&rec);
    IMGHOST host{};
    host.nSteps = 8;
    FrbFreeImageExport();
    const int before = FrbImageExportRenders();
    ASSERT_EQ(ImageExportCallback(IMG_CB_IMAGE, &host), 1);
    HBUF32 first = static_cast<HBUF32>(host.hSlot);
    ASSERT_EQ(ImageExportCallback(IMG_CB_IMAGE, &host), 1);
    EXPECT_EQ(host.hSlot, first);
    EXPECT_EQ(FrbImageExportRenders(), before + 1);
    EXPECT_EQ(FbPixels(first, 3), Composed(doc));
    ASSERT_EQ(ImageExportCallback(IMG_CB_MASK, &host), 1);
    const std::vector<BYTE> mask = FbPixels(static_cast<HBUF32>(host.hSlot), 1);
    ASSERT_EQ(mask.size(), 64u * 48u);
    EXPECT_EQ(mask[6 * 64 + 6], 180);
    EXPECT_EQ(mask[30 * 64 + 40], 0);
    ASSERT_EQ(ImageExportCallback(IMG_CB_THUMBNAIL, &host), 1);
    const auto* bih = static_cast<const BITMAPINFOHEADER*>(::GlobalLock(host.hSlot));
    EXPECT_EQ(bih->biWidth, 80);
    EXPECT_EQ(bih->biHeight, 60);
    EXPECT_EQ(host.nThumbSize, 40 + 240 * 60);
    ::GlobalUnlock(host.hSlot);
    ::GlobalFree(host.hSlot);

    rec.abortAt = 3;
    EXPECT_EQ(ImageExportCallback(IMG_CB_BEGIN, &host), 1);
    EXPECT_EQ(rec.begun, 1);
    int step = 2;
    EXPECT_EQ(ImageExportCallback(IMG_CB_PROGRESS, &step), 1);
    step = 3;
    EXPECT_EQ(ImageExportCallback(IMG_CB_PROGRESS, &step), -1);
    EXPECT_EQ(rec.ended, 1);
    EXPECT_EQ(ImageExportCallback(99, &host), -1);
    FrbFreeImageExport();
    FrbSetProgress(saved);
    saved = nullptr;
}

// An abort while the file is written leaves no file and ends the progress.
TEST_F(ImageExportTest, AnAbortedWriteLeavesNoFile) {
    CFrbDoc* doc = Open();
    if (!doc)
        GTEST_SKIP() << "no ffmpeg";
    Recorder rec;
    rec.abortAt = 1;
    saved = FrbProgress();
    FrbSetProgress(&rec);
    const std::string path = kntest::ScratchFolder("frameimages") + "/stopped.png";
    SaveAs(2, path);
    EXPECT_EQ(rec.begun, 1);
    EXPECT_GE(rec.ended, 1) << "the progress ended";
    EXPECT_TRUE(FileBytes(path).empty()) << ::testing::PrintToString(rec.asked);
}

} // namespace
