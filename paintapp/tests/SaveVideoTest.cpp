// Save as video: what the writer gets from the document, in which order,
// with which sound, and the targets it refuses.

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "gallery/core/CZItem.h"
#include "gallery/core/GalleryLibrary.h"
#include "paintapp/dialogs/RenderPreview.h"
#include "paintapp/document/FrbStrings.h"
#include "paintapp/document/Settings.h"
#include "platform/suite/zfccomm/ZlMciWnd.h"
#include "platform/kernel/Memory.h"
#include "platform/user/Dialogs.h"
#include "paintapp/document/FrbCore.h"
#include "paintapp/document/OpenRequest.h"
#include "paintapp/document/SaveVideo.h"
#include "paintapp/document/tests/FbTestFiles.h"
#include "paintapp/tests/FbAppFixture.h"
#include "paintapp/tools/FrbView.h"
#include "platform/suite/z32comm/CommonText.h"
#include "platform/suite/z32comm/ErrInfo.h"

namespace {

std::vector<BYTE> FileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<BYTE>(std::istreambuf_iterator<char>(in), {});
}

// The recorded error as text and code.
std::string LastError() {
    char text[1024] = {};
    int code = 0, severity = 0, module = 0, function = 0, point = 0;
    c32GetDLLErrorInfo(text, &code, &severity, &module, &function, &point);
    return std::string(text) + " (" + std::to_string(code) + ", " + std::to_string(module) + "/" +
           std::to_string(function) + "/" + std::to_string(point) + ")";
}

bool Exists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

class SaveVideoTest : public FbAppTest {
protected:
    void TearDown() override {
        FrbSaveVideoTrace() = nullptr;
        FrbSetAbortTestProbe(nullptr);
        FbAppTest::TearDown();
    }
    std::string Path(const std::string& name) { return kntest::ScratchFolder("savevideo") + "/" + name; }

    // A w x h clip of n frames opened as the document.
    CFrbDoc* Open(int n, int w = 64, int h = 48) {
        const std::string clip = fbtest::MakeFfv1Clip("base.avi", w, h, n);
        if (clip.empty())
            return nullptr;
        EXPECT_TRUE(Start(clip));
        CFrbView* view = FrbActiveView();
        return view ? view->GetDocument() : nullptr;
    }
    // Paints a square of frame f's layer in a colour of its own.
    static void Paint(CFrbDoc* d, int f) {
        CFrameLayer* L = d->fnGetLayer(f);
        ASSERT_TRUE(L && d->fnEnsureLoaded(L));
        const int side = 8;
        std::vector<BYTE> rgb(side * side * 3), mask(side * side, 200);
        for (size_t i = 0; i < rgb.size(); i += 3) {
            rgb[i] = BYTE(20 * f);
            rgb[i + 1] = 90;
            rgb[i + 2] = BYTE(250 - 20 * f);
        }
        buf32MergeMem(L->m_image, 2 * f, f, rgb.data(), side, side);
        buf32MergeMem(L->m_mask, 2 * f, f, mask.data(), side, side);
        L->fnMarkChanged(FRB_CHANGED_ALL);
    }
    // The save record of an AVI of the document at `target`.
    void Prepare(CFrbDoc* d, VideoSaveSource& source, VIOSAVEINFO& info, const std::string& target) {
        info = VIOSAVEINFO{};
        info.dwSize = sizeof info;
        d->fnFillSaveInfo(source, info, 1);
        info.dwFormat = DWORD(zVideoGetFormatIndex(0, VIO_ID_AVI));
        ASSERT_GT(zVideoGetSaveFileInfo(&info), 0);
        std::snprintf(info.szFileName, sizeof info.szFileName, "%s", target.c_str());
    }
    // Decoded frames of a file as packed red, green, blue rows.
    std::vector<std::vector<BYTE>> Decode(const std::string& file, int w, int h) {
        const std::string raw = file + ".rgb";
        EXPECT_EQ(kntest::RunTool({"ffmpeg", "-v", "error", "-y", "-i", file, "-f", "rawvideo", "-pix_fmt", "rgb24", raw}),
                  0);
        const std::vector<BYTE> all = FileBytes(raw);
        std::vector<std::vector<BYTE>> frames;
        const size_t size = size_t(w) * h * 3;
        for (size_t at = 0; at + size <= all.size(); at += size)
            frames.emplace_back(all.begin() + long(at), all.begin() + long(at + size));
        return frames;
    }
    std::vector<BYTE> Composed(CFrbDoc* d, int f) {
        std::vector<BYTE> out(size_t(d->m_nWidth) * d->m_nHeight * 3);
        EXPECT_TRUE(d->fnGetFrameImage(f, nullptr, TRUE, out.data()));
        return out;
    }
    std::string Probe(const std::string& file, const std::string& stream, const std::string& entries) {
        std::string out;
        kntest::RunTool({"ffprobe", "-v", "error", "-count_frames", "-select_streams", stream, "-show_entries",
                         entries, "-of", "csv=p=0", file},
                        &out);
        return out;
    }
};

// Ten painted frames written through the callbacks come back from the file
// as the compositor made them, in the callbacks' order.
TEST_F(SaveVideoTest, WritesTheComposedFramesInTheCallbackOrder) {
    CFrbDoc* doc = Open(10);
    if (!doc)
        GTEST_SKIP() << "no ffmpeg";
    for (int f = 1; f <= 10; f += 3)
        Paint(doc, f);
    VideoSaveSource source;
    VIOSAVEINFO info;
    const std::string target = Path("ten.avi");
    Prepare(doc, source, info, target);
    std::vector<int> order;
    std::string title;
    bool shot = false;
    FrbSaveVideoTrace() = [&](int m) {
        order.push_back(m);
        // While frame 6 is written the preview shows frame 5.
        if (m == 1 && std::count(order.begin(), order.end(), 7) == 5) {
            char text[128] = {};
            ::GetWindowTextA(FrbRenderPreview().m_hWnd, text, sizeof text);
            title = text;
            shot = driver.SaveSnapshot(FrbRenderPreview().m_hWnd, Path("render-preview.png"));
        }
    };
    ASSERT_EQ(doc->fnSaveAsVideo(source, info, 1), 1) << LastError();
    FrbSaveVideoTrace() = nullptr;
    EXPECT_EQ(title, "Rendering 00:00:00:04");
    EXPECT_TRUE(shot);
    std::vector<int> want = {5, 9};
    for (int f = 0; f < 10; ++f)
        want.insert(want.end(), {1, 7});
    want.insert(want.end(), {114, 115, 10, 6});  // the take's time code and reel are asked for too
    EXPECT_EQ(order, want);
    EXPECT_EQ(Probe(target, "v:0", "stream=width,height,nb_read_frames,r_frame_rate"), "64,48,25/1,10\n");
    const auto frames = Decode(target, 64, 48);
    ASSERT_EQ(frames.size(), 10u);
    for (int f = 1; f <= 10; ++f)
        EXPECT_EQ(frames[size_t(f - 1)], Composed(doc, f)) << "frame " << f;
    EXPECT_EQ(FrbRenderPreview().m_hWnd, nullptr);
    zVideoFreeSaveFileInfo(&info);
}

// A frame that cannot be composed, or Esc during the save, stops it with
// the writer's end messages and leaves no file.
TEST_F(SaveVideoTest, AStoppedSaveEndsItsMessagesAndLeavesNoFile) {
    CFrbDoc* doc = Open(8);
    if (!doc)
        GTEST_SKIP() << "no ffmpeg";
    for (int way = 0; way < 2; ++way) {
        SCOPED_TRACE(way ? "Esc" : "frame 4 fails");
        VideoSaveSource source;
        VIOSAVEINFO info;
        const std::string target = Path(way ? "esc.avi" : "fail.avi");
        Prepare(doc, source, info, target);
        std::vector<int> order;
        FrbSaveVideoTrace() = [&](int m) { order.push_back(m); };
        static kn::TestDriver* s_driver;
        s_driver = &driver;
        if (way == 0) {
            // Frame 4 waits for a work file the document does not have.
            doc->fnGetLayer(4)->m_nPendingLoad = 1;
        } else {
            FrbSetAbortTestProbe([](int step) {
                if (step == 3) {
                    s_driver->KeyDown(VK_ESCAPE);
                    s_driver->KeyUp(VK_ESCAPE);
                }
            });
        }
        c32ResetDLLErrInfo();
        EXPECT_EQ(doc->fnSaveAsVideo(source, info, 1), 0);
        FrbSaveVideoTrace() = nullptr;
        FrbSetAbortTestProbe(nullptr);
        doc->fnGetLayer(4)->m_nPendingLoad = 0;
        int code = 0;
        c32GetDLLErrorInfo(nullptr, &code, nullptr, nullptr, nullptr, nullptr);
        EXPECT_EQ(code, 5200);
        ASSERT_GE(order.size(), 4u);
        EXPECT_EQ(std::vector<int>(order.end() - 2, order.end()), (std::vector<int>{10, 6}));
        EXPECT_EQ(std::count(order.begin(), order.end(), 7), 3);
        EXPECT_FALSE(Exists(target));
        EXPECT_EQ(FrbRenderPreview().m_hWnd, nullptr);
        zVideoFreeSaveFileInfo(&info);
    }
}

// The writer's frame n: document frame n + 1 for the whole document also
// with a range selected; the range from its first frame; the work file of a
// document opened with a range gives the frames the document composes.
TEST_F(SaveVideoTest, RangesAndRoutesPickTheirFrames) {
    CFrbDoc* doc = Open(10);
    if (!doc)
        GTEST_SKIP() << "no ffmpeg";
    for (int f = 1; f <= 10; ++f)
        Paint(doc, f);
    doc->m_nPlayIn = 3;
    doc->m_nPlayOut = 6;
    std::vector<std::vector<BYTE>> want;
    for (int f = 1; f <= 10; ++f)
        want.push_back(Composed(doc, f));
    {
        VideoSaveSource source;
        VIOSAVEINFO info;
        Prepare(doc, source, info, Path("whole.avi"));
        EXPECT_EQ(FrbSaveVideoState().nRangeFirst, 3);
        EXPECT_EQ(FrbSaveVideoState().nSource, 0);
        ASSERT_EQ(doc->fnSaveAsVideo(source, info, 1), 1);
        EXPECT_EQ(Decode(Path("whole.avi"), 64, 48), want);
        zVideoFreeSaveFileInfo(&info);
    }
    {
        VideoSaveSource source;
        VIOSAVEINFO info;
        Prepare(doc, source, info, Path("range.avi"));
        FrbSaveVideoState().bWhole = 0;
        ASSERT_EQ(doc->fnSaveAsVideo(source, info, 1), 1);
        EXPECT_EQ(Decode(Path("range.avi"), 64, 48),
                  std::vector<std::vector<BYTE>>(want.begin() + 2, want.begin() + 6));
        zVideoFreeSaveFileInfo(&info);
    }
    const std::string work = Path("range.zfb");
    ASSERT_TRUE(doc->fnSaveNewWorkFile(work.c_str()));
    OpenRequest& request = FrbOpenRequest();
    request.nKind = FRB_OPEN_WORKFILE;
    request.nWorkFirst = 4;
    request.nWorkLast = 6;
    auto* part = static_cast<CFrbDoc*>(app->OpenDocumentFile(work.c_str()));
    driver.PumpUntilIdle();
    ASSERT_NE(part, nullptr);
    ASSERT_EQ(part->m_nFirst, 4);
    VideoSaveSource source;
    VIOSAVEINFO info;
    Prepare(part, source, info, Path("work.avi"));
    EXPECT_EQ(FrbSaveVideoState().nSource, 1);
    ASSERT_EQ(part->fnSaveAsVideo(source, info, 1), 1) << LastError();
    EXPECT_EQ(Decode(Path("work.avi"), 64, 48), want);
    EXPECT_EQ(FrbSaveVideoState().pReader, nullptr);
    zVideoFreeSaveFileInfo(&info);
}

// Targets the writer must not touch: a read-only folder, a folder name, a
// refused rate change; a file another program holds stays as it was.
TEST_F(SaveVideoTest, RefusedTargetsAreLeftAlone) {
    CFrbDoc* doc = Open(3);
    if (!doc)
        GTEST_SKIP() << "no ffmpeg";
    const std::string locked = kntest::ScratchFolder("savevideo-ro");
    const std::string existing = locked + "/old.avi";
    { std::ofstream(existing) << "old"; }
    ASSERT_EQ(::chmod(locked.c_str(), 0555), 0);
    const bool root = ::access(locked.c_str(), W_OK) == 0;
    struct Case {
        std::string target;
        bool cancelRate;
        std::string box;
    };
    const std::vector<Case> cases = {
        {locked + "/new.avi", false, "cannot be written"},
        {Path("folder") + "/", false, "cannot be written"},
        {Path("rate.avi"), true, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target);
        if (root && c.target.rfind(locked, 0) == 0)
            continue;
        VideoSaveSource source;
        VIOSAVEINFO info;
        Prepare(doc, source, info, c.target);
        if (c.cancelRate) {
            info.dwRate = 30000;
            driver.OnModal([this](kn::ModalLoop& loop) { driver.Click(::GetDlgItem(loop.window, IDCANCEL)); });
        }
        const size_t before = driver.MessageBoxes().size();
        std::vector<int> order;
        FrbSaveVideoTrace() = [&](int m) { order.push_back(m); };
        c32ResetDLLErrInfo();
        EXPECT_EQ(doc->fnSaveAsVideo(source, info, 1), 0);
        FrbSaveVideoTrace() = nullptr;
        EXPECT_TRUE(order.empty());
        if (c.cancelRate) {
            // The question is the only box; 5200 is never shown.
            ASSERT_EQ(driver.MessageBoxes().size(), before + 1);
            int code = 0;
            c32GetDLLErrorInfo(nullptr, &code, nullptr, nullptr, nullptr, nullptr);
            EXPECT_EQ(code, 5200);
            EXPECT_FALSE(Exists(c.target));
        } else {
            EXPECT_TRUE(FbShowedBox(driver, before, c.box));
        }
        zVideoFreeSaveFileInfo(&info);
    }
    EXPECT_EQ(FileBytes(existing), std::vector<BYTE>({'o', 'l', 'd'}));
    ::chmod(locked.c_str(), 0755);
    // An existing file that may be written is tested in place: neither
    // moved nor truncated.
    EXPECT_EQ(FrbCheckVideoTarget(existing.c_str(), 0), 1);
    EXPECT_EQ(FileBytes(existing), std::vector<BYTE>({'o', 'l', 'd'}));
    ::chmod(existing.c_str(), 0444);
    if (!root) {
        EXPECT_EQ(FrbCheckVideoTarget(existing.c_str(), 0), 0);
    }
    ::chmod(existing.c_str(), 0644);
    EXPECT_EQ(FrbCheckVideoTarget(existing.c_str(), 1), 1);
    EXPECT_FALSE(Exists(existing));
}

// The sound follows the base: from base frame 900 of a 29.97 fps clip the
// first sample written is the one of that frame, and the sound lasts as
// long as the video. An image base writes none.
TEST_F(SaveVideoTest, SoundStartsAtTheBaseFrame) {
    EXPECT_EQ(FrbSoundStartSample(900, 48000, 29970), 900LL * 48000 * 1000 / 29970);
    EXPECT_EQ(FrbSoundStartSample(3, 44100, 500), 264600);
    EXPECT_EQ(FrbSoundStartSample(0, 48000, 25000), 0);
    EXPECT_EQ(FrbSoundStartSample(5, 48000, 0), 0);

    const std::string clip = Path("sound.avi");
    // Video 29.97 fps; the sound a rising sample count (a sawtooth over
    // 65536 samples) that tells every sample's position.
    if (kntest::RunTool({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "testsrc2=size=64x48:rate=30000/1001",
                         "-f", "lavfi", "-i", "aevalsrc='(mod(n,65536)-32768)/32768':s=48000:c=mono", "-t", "32",
                         "-c:v", "ffv1", "-c:a", "pcm_s16le", clip}) != 0)
        GTEST_SKIP() << "no ffmpeg";
    ASSERT_TRUE(Start());
    OpenRequest& request = FrbOpenRequest();
    request.nKind = FRB_OPEN_VIDEO;
    request.nVideoFirst = 900;
    request.nVideoLast = 929;
    auto* doc = static_cast<CFrbDoc*>(app->OpenDocumentFile(clip.c_str()));
    driver.PumpUntilIdle();
    ASSERT_NE(doc, nullptr);
    ASSERT_EQ(doc->m_nBaseFirst, 900);
    VideoSaveSource source;
    VIOSAVEINFO info;
    const std::string target = Path("withsound.avi");
    Prepare(doc, source, info, target);
    EXPECT_NE(info.wHasAudio, 0);
    EXPECT_NE(info.dwStreams & 2, 0u);
    std::vector<int> order;
    FrbSaveVideoTrace() = [&](int m) { order.push_back(m); };
    ASSERT_EQ(doc->fnSaveAsVideo(source, info, 1), 1) << LastError();
    FrbSaveVideoTrace() = nullptr;
    EXPECT_EQ(info.dwAudioFrames, DWORD(30LL * 48000 * 1000 / 29970));
    ASSERT_NE(std::find(order.begin(), order.end(), 11), order.end());
    EXPECT_LT(std::find(order.begin(), order.end(), 11), std::find(order.begin(), order.end(), 13));
    EXPECT_LT(std::find(order.begin(), order.end(), 12), std::find(order.begin(), order.end(), 10));
    // The first sample written is the base's sample at frame 900.
    const std::string pcm = target + ".pcm";
    ASSERT_EQ(kntest::RunTool({"ffmpeg", "-v", "error", "-y", "-i", target, "-f", "s16le", "-ac", "1", pcm}), 0);
    const std::vector<BYTE> samples = FileBytes(pcm);
    ASSERT_GE(samples.size(), 2u);
    const int16_t first = int16_t(samples[0] | (samples[1] << 8));
    const long expected = (900LL * 48000 * 1000 / 29970) % 65536 - 32768;
    EXPECT_NEAR(first, expected, 2);
    // As long as the 30 frames, to a block's length.
    EXPECT_EQ(Probe(target, "v:0", "stream=nb_read_frames"), "30\n");
    EXPECT_NEAR(double(samples.size() / 2) / 48000.0, 30 * 1001 / 30000.0, 0.05);
    zVideoFreeSaveFileInfo(&info);

    // An image base has no sound to give.
    const std::string image = fbtest::MakeImage("still.png", 64, 48, 10, 20, 30);
    request.nKind = FRB_OPEN_IMAGE;
    auto* still = static_cast<CFrbDoc*>(app->OpenDocumentFile(image.c_str()));
    driver.PumpUntilIdle();
    ASSERT_NE(still, nullptr);
    VideoSaveSource s2;
    VIOSAVEINFO i2;
    Prepare(still, s2, i2, Path("still.avi"));
    EXPECT_EQ(i2.wHasAudio, 0);
    EXPECT_EQ(s2.pBase, nullptr);
    ASSERT_EQ(still->fnSaveAsVideo(s2, i2, 1), 1);
    EXPECT_EQ(i2.dwAudioFrames, 0u);
    EXPECT_EQ(Probe(Path("still.avi"), "a", "stream=index"), "");
    zVideoFreeSaveFileInfo(&i2);
}

// Create Video File through the library's dialog: a name that is an open
// document's base is refused and the dialog stays; the chosen file is
// written, entered in the library under its own name and played.
TEST_F(SaveVideoTest, CreateVideoFileRefusesTheBaseAndAddsAndPlaysTheFile) {
    CFrbDoc* doc = Open(5);
    if (!doc)
        GTEST_SKIP() << "no ffmpeg";
    const std::string base = doc->m_pBase->m_szPath;
    const std::string target = Path("made.avi");
    FrbSettingsValues().bPlayAfter = 1;
    AfxGetApp()->WriteProfileInt(FrbString(26150).c_str(), "Video_SaveLib", 1);
    bool stayed = false;
    const size_t before = driver.MessageBoxes().size();
    driver.OnModal([&](kn::ModalLoop& loop) {
        ::SetDlgItemTextA(loop.window, 0x0480, base.c_str());
        driver.Click(::GetDlgItem(loop.window, IDOK));
        stayed = ::IsWindow(loop.window) && !loop.ended;
        ::SetDlgItemTextA(loop.window, 0x0480, target.c_str());
        driver.Click(::GetDlgItem(loop.window, IDOK));
    });
    Command(33003);
    FrbSettingsValues().bPlayAfter = 0;
    EXPECT_TRUE(stayed);
    // The dialog's own overwrite question comes first, then ours.
    const std::vector<std::string> boxes = FbBoxTexts(driver);
    ASSERT_GE(boxes.size(), before + 1);
    EXPECT_EQ(boxes.back(), FrbFormat(24050, base.c_str()));
    EXPECT_EQ(Probe(target, "v:0", "stream=width,height,nb_read_frames"), "64,48,5\n");
    HWND player = FrbVideoPlayer();
    ASSERT_NE(player, nullptr);
    EXPECT_TRUE(::IsWindowVisible(player));
    zlMCIWndDestroy(player);

    unsigned long g = LoadLibraryGallery();
    ASSERT_NE(g, 0u);
    auto* library = reinterpret_cast<CZGallery*>(g);
    ASSERT_NE(library->GetItemArray(), nullptr);
    ASSERT_EQ(library->GetItemArray()->GetSize(), 1);
    CZItem* item = library->GetItemArray()->GetAt(0);
    item->TryLoadBB();
    EXPECT_EQ(item->GetItemType(), 8192u);
    EXPECT_EQ(std::string(item->GetFileName()), target);
    EXPECT_EQ(std::string(item->GetItemName()), "made.avi");
    ASSERT_NE(item->GetCache(), nullptr);
    EXPECT_EQ(static_cast<const BITMAPINFOHEADER*>(item->GetCache())->biWidth, 64);
    ReleaseLibraryGallery(g);
}

// The range page: the range radio only with a selected range, the choices
// taken on Apply.
TEST_F(SaveVideoTest, TheRangePageShowsAndTakesTheChoices) {
    ASSERT_TRUE(Start());
    SaveVideoState& s = FrbSaveVideoState();
    struct Case {
        int first, whole, play;
        bool rangeEnabled;
        int checked;
    };
    for (const Case& c : std::vector<Case>{{-1, 0, 1, false, 1801}, {3, 1, 0, true, 1801}, {3, 0, 1, true, 1802}}) {
        s.nRangeFirst = c.first;
        s.bWhole = c.whole;
        s.bPlayAfter = c.play;
        PROPSHEETPAGEA page{};
        ASSERT_EQ(InitSaveRangePage(&page, nullptr), 1);
        EXPECT_EQ(page.pszTemplate, MAKEINTRESOURCEA(335));
        HWND dlg = ::CreateDialogParamA(page.hInstance, page.pszTemplate, frame->GetSafeHwnd(), page.pfnDlgProc, 0);
        ASSERT_NE(dlg, nullptr);
        EXPECT_EQ(::IsWindowEnabled(::GetDlgItem(dlg, 1802)) != 0, c.rangeEnabled);
        EXPECT_EQ(::IsDlgButtonChecked(dlg, c.checked), BST_CHECKED);
        EXPECT_EQ(::IsDlgButtonChecked(dlg, 1811), c.play ? BST_CHECKED : BST_UNCHECKED);
        // The user flips both; Apply takes them.
        if (c.rangeEnabled)
            ::CheckRadioButton(dlg, 1801, 1802, c.checked == 1801 ? 1802 : 1801);
        ::CheckDlgButton(dlg, 1811, c.play ? BST_UNCHECKED : BST_CHECKED);
        NMHDR apply{dlg, 0, UINT(PSN_APPLY)};
        ::SendMessageA(dlg, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&apply));
        EXPECT_EQ(s.bWhole, c.rangeEnabled ? (c.checked == 1801 ? 0 : 1) : 1);
        EXPECT_EQ(s.bPlayAfter, c.play ? 0 : 1);
        ::DestroyWindow(dlg);
    }
}

// The save dialog's requests: its preview frame is the composed frame, its
// picture the chosen frame fitted into 80 x 60, a settings change takes the
// rate.
TEST_F(SaveVideoTest, TheDialogCallbackAnswersItsRequests) {
    CFrbDoc* doc = Open(4);
    if (!doc)
        GTEST_SKIP() << "no ffmpeg";
    Paint(doc, 3);
    VideoSaveSource source;
    VIOSAVEINFO info;
    Prepare(doc, source, info, Path("dlg.avi"));
    ASSERT_EQ(SaveDialogCallback(nullptr, &info, ZVDLG_BEGIN, nullptr), 1);
    INT_PTR value = 2; // position 2: document frame 3
    ASSERT_EQ(SaveDialogCallback(nullptr, &info, 1, &value), 1);
    const auto* dib = reinterpret_cast<const BITMAPINFOHEADER*>(value);
    ASSERT_NE(dib, nullptr);
    ASSERT_EQ(dib->biWidth, 64);
    const std::vector<BYTE> want = Composed(doc, 3);
    const BYTE* bits = reinterpret_cast<const BYTE*>(dib) + dib->biSize;
    // Row y of the frame is bitmap row 47 - y, blue first.
    for (int y : {0, 5, 47})
        for (int x : {0, 9, 63}) {
            const BYTE* px = bits + (47 - y) * 192 + x * 3;
            const BYTE* w = want.data() + (y * 64 + x) * 3;
            EXPECT_EQ((std::vector<int>{px[2], px[1], px[0]}), (std::vector<int>{w[0], w[1], w[2]})) << x << "," << y;
        }
    struct Pick {
        int answer, frame, result;
    };
    for (const Pick& p : std::vector<Pick>{{1, 3, 1}, {0, 3, 0}, {-1, 3, -1}}) {
        FrbThumbFrameHook() = [&](CFrbDoc& d, int& f) {
            EXPECT_EQ(&d, doc);
            f = p.frame;
            return p.answer;
        };
        INT_PTR picture = 0;
        EXPECT_EQ(SaveDialogCallback(nullptr, &info, ZVDLG_PICTURE, &picture), p.result);
        if (p.result == 1) {
            const auto* pic = reinterpret_cast<const BITMAPINFOHEADER*>(picture);
            ASSERT_NE(pic, nullptr);
            EXPECT_EQ(pic->biWidth, 64);
            EXPECT_EQ(pic->biHeight, 48);
            HGLOBAL h = ::GlobalHandle(pic);
            ::GlobalUnlock(h);
            ::GlobalFree(h);
        }
    }
    FrbThumbFrameHook() = nullptr;
    info.dwRate = 12500;
    info.dwFrames = 0;
    EXPECT_EQ(SaveDialogCallback(nullptr, &info, ZVDLG_SETTINGS, nullptr), 1);
    EXPECT_EQ(source.nRate, 12500);
    EXPECT_EQ(info.dwFrames, 4u);
    EXPECT_EQ(SaveDialogCallback(nullptr, &info, ZVDLG_END, nullptr), 1);
    EXPECT_EQ(source.pFrame, nullptr);
    zVideoFreeSaveFileInfo(&info);
}

// The dialog's library button: the picked folder follows the library's
// folder name in the program's buffer, also a 259-character one; the item
// gets the description and the "&f" name.
TEST_F(SaveVideoTest, TheLibraryTargetFillsTheProgramsBuffer) {
    CFrbDoc* doc = Open(2);
    if (!doc)
        GTEST_SKIP() << "no ffmpeg";
    VideoSaveSource source;
    VIOSAVEINFO info;
    Prepare(doc, source, info, Path("lib.avi"));
    CZItem item;
    source.pItem = &item;
    const std::string text = "words";
    info.pText102 = const_cast<char*>(text.c_str());
    const std::string picked = "\\" + std::string(258, 'x');
    FrbLibraryTargetHook() = [&](CZItem* got, std::string& out) {
        EXPECT_EQ(got, &item);
        out = picked;
        return TRUE;
    };
    EXPECT_EQ(SaveDialogCallback(nullptr, &info, ZVDLG_LIBRARY, nullptr), 1);
    FrbLibraryTargetHook() = nullptr;
    info.pText102 = nullptr;
    EXPECT_EQ(info.pLibraryFolder, FrbLibraryPathBuffer());
    EXPECT_EQ(std::string(FrbLibraryPathBuffer()), std::string(GetLibraryFolderName()) + picked);
    EXPECT_EQ(std::string(item.GetItemName()), "&f");
    EXPECT_EQ(std::string(item.GetDescription()), "words");
    info.pLibraryFolder = nullptr;
    zVideoFreeSaveFileInfo(&info);
}

// Temporary files are made exclusively with unique names in the program's
// temporary folder and are gone after the run.
TEST_F(SaveVideoTest, TemporaryNamesAreUniqueAndRemoved) {
    ASSERT_TRUE(Start());
    char a[MAX_PATH] = {}, b[MAX_PATH] = {}, folder[MAX_PATH] = {};
    ASSERT_TRUE(FrbMakeVideoTemp(a));
    ASSERT_TRUE(FrbMakeVideoTemp(b));
    ASSERT_TRUE(z32GetQuarroTempDir(folder));
    EXPECT_STRNE(a, b);
    EXPECT_EQ(std::string(a).rfind(folder, 0), 0u);
    EXPECT_TRUE(Exists(a) && Exists(b));
    FrbRemoveVideoTemps();
    EXPECT_FALSE(Exists(a) || Exists(b));
}

// Picture and preview sizes.
TEST_F(SaveVideoTest, ThumbnailsAndPreviewSizes) {
    struct Thumb {
        int w, h, tw, th;
    };
    for (const Thumb& t : std::vector<Thumb>{{720, 576, 75, 60}, {640, 480, 80, 60}, {64, 48, 64, 48},
                                             {1000, 100, 80, 8}, {100, 1000, 6, 60}}) {
        int tw = 0, th = 0;
        FrbVideoThumbSize(t.w, t.h, &tw, &th);
        EXPECT_EQ(tw, t.tw) << t.w << "x" << t.h;
        EXPECT_EQ(th, t.th) << t.w << "x" << t.h;
    }
    struct Reduce {
        int w, h, n;
    };
    for (const Reduce& r : std::vector<Reduce>{{720, 576, 3}, {640, 480, 2}, {320, 200, 1}, {321, 200, 1},
                                               {1920, 1080, 6}, {100, 500, 3}})
        EXPECT_EQ(CRenderPreview::fnReductionFor(r.w, r.h), r.n) << r.w << "x" << r.h;
    struct Fit {
        RECT src, box, out;
    };
    for (const Fit& f : std::vector<Fit>{
             {{0, 0, 720, 576}, {10, 20, 90, 80}, {10, 20, 85, 80}},    // height bound
             {{0, 0, 40, 30}, {5, 5, 105, 105}, {5, 5, 45, 35}},        // never enlarged
             {{0, 0, 1000, 1}, {0, 0, 100, 100}, {0, 0, 100, 1}},       // at least 1
             {{10, 10, 330, 250}, {0, 0, 160, 240}, {0, 0, 160, 120}}}) { // width bound
        RECT out{};
        FitSizeToRect(f.src.left, f.src.top, f.src.right, f.src.bottom, f.box.left, f.box.top, f.box.right,
                      f.box.bottom, &out);
        EXPECT_EQ(out.left, f.out.left);
        EXPECT_EQ(out.top, f.out.top);
        EXPECT_EQ(out.right, f.out.right);
        EXPECT_EQ(out.bottom, f.out.bottom);
    }
    CRenderPreview p;
    p.m_dwRate = 25000;
    p.m_nReduce = 3;
    EXPECT_EQ(p.fnTitle(30), "Rendering 00:00:01:05 (1/3x)");
    p.m_nReduce = 1;
    EXPECT_EQ(p.fnTitle(0), "Rendering 00:00:00:00");
}

} // namespace
