// Create Video File: the host callback's answers in a format's order of
// messages, frames and fields against the document's own renders, and
// whole runs through the save dialog into AVI files that ffprobe reads.

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "gallery/core/CZFolder.h"
#include "gallery/core/CZGallery.h"
#include "gallery/core/CZItem.h"
#include "gallery/core/GalleryLibrary.h"
#include "gallery/windows/GalleryWindowIds.h"
#include "platform/suite/z32comm/ErrInfo.h"
#include "platform/suite/z32video/Z32VideoIds.h"
#include "platform/suite/z32video/Z32Video.h"
#include "platform/suite/zfccomm/ZlMciWnd.h"
#include "platform/suite/zfccomm/Messages.h"
#include "platform/user/Dialogs.h"
#include "platform/user/PropertySheet.h"
#include "tests/TestSupport.h"
#include "vector/objects/tests/ZvxTestSupport.h"
#include "vectorapp/document/VxCreateVideo.h"
#include "vectorapp/document/VxDoc.h"
#include "vectorapp/document/VxHelpers.h"
#include "vectorapp/document/VxMessages.h"
#include "vectorapp/document/VxSettings.h"
#include "vectorapp/resources/VxRes.h"
#include "vectorapp/document/tests/VxTestApp.h"

using namespace zvxtest;

namespace {

// The documents here live on the stack, so the framework must not delete them when they close.
struct Doc : CVxDoc {
    Doc() { m_bAutoDelete = FALSE; }
};

// A document of w x h with a moving square, or a still one.
void Fill(CVxDoc& doc, int w, int h, int frames, bool animated) {
    doc.m_nFrameWidth = w;
    doc.m_nFrameHeight = h;
    doc.m_nFrameCount = frames;
    doc.m_dFrameRate = 25.0;
    // The two keys differ in several numbers and in fill colour, so a frame rendered at the wrong
    // time does not match the expected picture.
    const ObjSpec moving = Obj({Square(-w / 4.0, -h / 4.0, w / 3.0)}, FilledBordered(0x2040C0, 0x000000, 2.0), 0,
                               Route(-w / 4.0, 0, w / 4.0, h / 8.0),
                               {KeySpec{0, 0, 1, 1, 0, 0, Filled(0x00C000)}, KeySpec{1, 1, 1.5, 1.5, 0.7, 0, Filled(0xC00000)}});
    // Without route and keys the object looks the same at any time, which lets the host render it
    // once for a whole run.
    const ObjSpec still = Obj({Triangle(-w / 3.0, -h / 3.0, w / 2.0)}, Filled(0x808000));
    // The release gives up the only local owner, so the object belongs to the document's list from
    // here on. A failed assertion leaves this helper only; the calling test goes on.
    ASSERT_TRUE(doc.m_objs.fnAddObj(MakeObj(animated ? moving : still).release(), nullptr));
    doc.m_background.m_crColor = 0x102030;
    const int W = w, H = h;
    // The origin is the middle of the frame. Taking the far edge as W - (W >> 1) keeps odd sizes
    // whole: a width of 5 runs from -2 to 3.
    doc.m_background.fnSetRect(-(W >> 1), -(H >> 1), W - (W >> 1), H - (H >> 1));
}

// The frame count is a parameter of its own, so a run may be longer than the document. The rate is
// in thousandths: 25.0 becomes 25000.
VIOSAVEINFO Record(const CVxDoc& doc, int frames, int w, int h) {
    VIOSAVEINFO save{};
    save.dwSize = sizeof save;
    save.wHasVideo = 1;
    save.dwFrames = static_cast<DWORD>(frames);
    save.wWidth = static_cast<WORD>(w);
    save.wHeight = static_cast<WORD>(h);
    save.wBitCount = 24;
    save.dwRate = static_cast<DWORD>(doc.m_dFrameRate * 1000);
    return save;
}

// A bottom-up 24-bit or 8-bit bitmap's rows, top row first, without padding.
std::vector<BYTE> DibRows(const BITMAPINFOHEADER* dib) {
    const int w = dib->biWidth, h = std::abs(dib->biHeight), bpp = dib->biBitCount / 8;
    // Rows are padded to a multiple of 4 bytes: 5 pixels of 24 bits take 15 bytes and a stride of
    // 16.
    const size_t stride = (static_cast<size_t>(w) * bpp + 3) & ~size_t{3};
    // The pixels follow the header and the palette. The palette is skipped by its entry count in
    // biClrUsed, 4 bytes an entry, so that field has to be filled in for a bitmap that has one.
    const BYTE* bits = reinterpret_cast<const BYTE*>(dib + 1) + dib->biClrUsed * 4;
    std::vector<BYTE> out;
    for (int y = 0; y < h; ++y) {
        // A positive height means the bottom row is stored first, so the top row is the last one.
        // A negative height is read in stored order.
        const BYTE* row = bits + stride * (dib->biHeight > 0 ? h - 1 - y : y);
        // The bytes of a pixel are taken last to first, which turns the bitmap's blue, green, red
        // into red, green, blue.
        for (int x = 0; x < w; ++x)
            for (int c = bpp - 1; c >= 0; --c)
                out.push_back(row[x * bpp + c]);
    }
    return out;
}

// The document's own frame at a time over its background, as rows.
std::vector<BYTE> FrameAt(CVxDoc& doc, int docFrame, double t, int w, int h) {
    OwnedBuf image;
    // The background goes by the document's frame number and the objects by the time t from 0 to
    // 1, so callers pass both. These are expectations because an assertion cannot return from a
    // function with a result.
    EXPECT_TRUE(doc.m_background.fnGetFrameImage(image, doc.m_nFrameWidth, doc.m_nFrameHeight, docFrame));
    // For another output size the finished background is stretched, but the objects are scaled
    // before they are drawn. Stretching the complete frame instead would give different edges.
    if (w != doc.m_nFrameWidth || h != doc.m_nFrameHeight) {
        OwnedBuf resized;
        EXPECT_TRUE(VxResizeBuf(image, w, h, resized));
        // Exchanging the handles keeps one owner for each buffer: `resized` now holds the old
        // image and frees it at the end of the block.
        std::swap(image.m_hBuf, resized.m_hBuf);
        CvxObjs scaled;
        // The two directions scale separately: 96 x 40 from 64 x 48 gives 1.5 and about 0.833.
        EXPECT_TRUE(scaled.fnRenderingPrepare(&doc.m_objs, CSized(double(w) / doc.m_nFrameWidth, double(h) / doc.m_nFrameHeight)));
        EXPECT_TRUE(scaled.fnGetFrameImage(image, CSize(w, h), t));
        scaled.fnDeleteAll();
    } else {
        EXPECT_TRUE(doc.m_objs.fnGetFrameImage(image, CSize(w, h), t));
    }
    return Pixels(image);
}

// The save dialog's file name typed and OK pressed.
void TypeNameAndSave(kn::TestDriver& driver, HWND dialog, const std::string& path) {
    SetDlgItemTextA(dialog, 0x0480, path.c_str());
    driver.Click(GetDlgItem(dialog, IDOK));
}

// The next save dialog answered with the file name.
void SaveAs(kn::TestDriver& driver, const std::string& path) {
    // The handler has to be set before the command runs, because the command does not return while
    // its dialog is open. The path is captured by value since the handler runs after this function
    // has returned; the driver is a reference and must outlive it.
    driver.OnModal([&driver, path](kn::ModalLoop& loop) { TypeNameAndSave(driver, loop.window, path); });
}

class VideoFileTest : public VxLibraryTest {
protected:
    // The error information outlives a single test, so it is cleared to keep an earlier failure
    // out of this test's checks.
    void SetUp() override {
        VxLibraryTest::SetUp();
        c32ResetDLLErrInfo();
    }
};

} // namespace

TEST_F(VideoFileTest, TheHostAnswersAFormatsMessagesWithTheDocumentsFrames) {
    struct Case {
        const char* what;
        bool animated;
        int type;
        int w, h;
    } cases[] = {
        {"animation, whole frames", true, FRAME_WHOLE, 64, 48},
        {"a still project", false, FRAME_WHOLE, 64, 48},
        {"field order A", true, FRAME_FIELDS_SECOND_EVEN, 64, 48},
        {"field order B", true, FRAME_FIELDS_SECOND_ODD, 64, 48},
        {"another output size", true, FRAME_WHOLE, 96, 40},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Doc doc;
        Fill(doc, 64, 48, 5, c.animated);
        // One frame more than the document's 5, so output and document frames do not simply match
        // one to one.
        const int N = 6;
        VIOSAVEINFO save = Record(doc, N, c.w, c.h);
        VxVideoHost host;
        host.pInfo = &save;
        host.pDoc = &doc;
        host.nFrameType = c.type;
        // The copy is prepared at scale 1 even for the 96 x 40 case, so fitting that output size
        // is left to the messages below.
        ASSERT_TRUE(host.copy.fnRenderingPrepare(&doc.m_objs, CSized(1, 1)));
        // The callback is given no host, so the run must exist before the first message. Declared
        // after the host, it also ends before the host goes away.
        VxVideoRun run(&host);
        void *o1 = nullptr, *o2 = nullptr;
        EXPECT_EQ(VxSaveVideoProc(&save, VIO_MSG_BEGIN, 0, 0, nullptr, &o1, &o2), 1);
        EXPECT_EQ(VxSaveVideoProc(&save, VIO_MSG_VIDEOFORMAT, 0, 0, nullptr, &o1, &o2), 1);
        for (int i = 0; i < N; ++i) {
            SCOPED_TRACE("frame " + std::to_string(i));
            // Cleared so that the pointer checked next must come from this call and not from the
            // frame before.
            o2 = nullptr;
            ASSERT_EQ(VxSaveVideoProc(&save, VIO_MSG_GETFRAME, i, 1, nullptr, &o1, &o2), 1);
            ASSERT_NE(o2, nullptr);
            const auto* dib = static_cast<const BITMAPINFOHEADER*>(o2);
            EXPECT_EQ(dib->biWidth, c.w);
            EXPECT_EQ(dib->biHeight, c.h);
            // The background of document frame round(i / (N - 1) x 4).
            const int docFrame = static_cast<int>(i * 4.0 / (N - 1) + 0.5);
            std::vector<BYTE> want;
            if (c.type == FRAME_WHOLE) {
                want = FrameAt(doc, docFrame, i / double(N - 1), c.w, c.h);
            } else {
                // Six frames hold 12 fields, spread evenly from time 0 to 1 in steps of 1/11.
                // Frame 1 has its fields at 2/11 and 3/11. Both stand on the same background
                // frame; only the objects move between them.
                const std::vector<BYTE> first = FrameAt(doc, docFrame, 2 * i / (2.0 * N - 1), c.w, c.h);
                const std::vector<BYTE> second = FrameAt(doc, docFrame, (2 * i + 1) / (2.0 * N - 1), c.w, c.h);
                want = first;
                // Rows count from the top. The later field supplies rows 0, 2, 4 and so on for
                // FRAME_FIELDS_SECOND_EVEN, and rows 1, 3, 5 for FRAME_FIELDS_SECOND_ODD; the
                // others stay from the first field.
                for (int y = c.type == FRAME_FIELDS_SECOND_EVEN ? 0 : 1; y < c.h; y += 2)
                    std::memcpy(&want[static_cast<size_t>(y) * c.w * 3], &second[static_cast<size_t>(y) * c.w * 3],
                                static_cast<size_t>(c.w) * 3);
            }
            // Compared as a plain truth value, so a mismatch does not print thousands of bytes.
            EXPECT_TRUE(DibRows(dib) == want);
            o2 = nullptr;
            ASSERT_EQ(VxSaveVideoProc(&save, VIO_MSG_GETALPHA, i, 1, nullptr, &o1, &o2), 1);
            const auto* mask = static_cast<const BITMAPINFOHEADER*>(o2);
            ASSERT_NE(mask, nullptr);
            EXPECT_EQ(mask->biBitCount, 8);
            EXPECT_EQ(VxSaveVideoProc(&save, VIO_MSG_FRAMEDONE, i, 1, nullptr, &o1, &o2), 1);
        }
        // A still project is rendered once and delivered N times. For the animated ones the mask
        // request adds no render, and a frame made of two fields counts as one.
        EXPECT_EQ(host.nRenders, c.animated ? N : 1);
        EXPECT_EQ(host.nDelivered, N);

        // Two temporary names are two files of this user's own.
        void* name1 = nullptr;
        void* name2 = nullptr;
        ASSERT_EQ(VxSaveVideoProc(&save, VIO_MSG_TEMPNAME, 0, 0, nullptr, &o1, &name1), 1);
        // Copied at once, so the name stays good whatever the next request does with the returned
        // pointer.
        const std::string first = static_cast<const char*>(name1);
        ASSERT_EQ(VxSaveVideoProc(&save, VIO_MSG_TEMPNAME, 0, 0, nullptr, &o1, &name2), 1);
        const std::string second = static_cast<const char*>(name2);
        EXPECT_NE(first, second);
        struct stat st;
        // A result of 0 means the file already exists when its name is handed out, so the name is
        // taken and not merely proposed.
        EXPECT_EQ(::stat(first.c_str(), &st), 0);
        EXPECT_EQ(st.st_uid, ::getuid());
        EXPECT_EQ(::stat(second.c_str(), &st), 0);
        EXPECT_EQ(VxSaveVideoProc(&save, VIO_MSG_FINISHED, 0, 0, nullptr, &o1, &o2), 1);
        EXPECT_EQ(VxSaveVideoProc(&save, VIO_MSG_END, 0, 0, nullptr, &o1, &o2), 1);
        // Sound is not offered: the three audio messages are answered with 0, where the messages
        // above get 1.
        for (int m : {VIO_MSG_GETAUDIO, VIO_MSG_AUDIOFORMAT, VIO_MSG_AUDIODONE})
            EXPECT_EQ(VxSaveVideoProc(&save, m, 0, 0, nullptr, &o1, &o2), 0) << m;
    }
    // The run's end took its temporary files away.
    EXPECT_EQ(TempFolderEntries(), std::vector<std::string>{});
}

TEST_F(VideoFileTest, AWholeRunWritesAnAviThatFfprobeReads) {
    // Checked before the document is built, so a machine without the two tools skips the test and
    // does not fail it.
    if (!kntest::HaveTool("ffprobe") || !kntest::HaveTool("ffmpeg"))
        GTEST_SKIP() << "ffmpeg not installed";
    const std::string folder = kntest::ScratchFolder("video");
    Doc doc;
    Fill(doc, 720, 576, 50, true);
    // The settings are shared by the tests. Whole frames are needed because the decoded picture is
    // compared with a single render.
    VxVideoConfig().m_nFieldBased = 0;
    SaveAs(driver, folder + "/run.avi");
    ASSERT_EQ(VxCreateVideo(doc), 1) << LastError();
    std::string out;
    // The option -count_frames decodes the stream, so 50 counts readable frames and not a number
    // in the header. ffprobe prints the fields in its own order, so the rate stands before the
    // count although it was asked for after it.
    ASSERT_EQ(kntest::RunTool({"ffprobe", "-v", "error", "-count_frames", "-select_streams", "v:0", "-show_entries",
                               "stream=width,height,nb_read_frames,r_frame_rate", "-of", "csv=p=0", folder + "/run.avi"},
                              &out),
              0);
    EXPECT_EQ(out, "720,576,25/1,50\n");
    // Frame 17 as ffmpeg decodes it is the document's frame 17.
    const std::string raw = folder + "/frame17.bgr";
    // The select filter counts from 0, and the escaped comma belongs to its expression. Raw rgb24
    // comes without padding and top row first, the layout of the expected pixels, whatever the
    // file's extension suggests.
    ASSERT_EQ(kntest::RunTool({"ffmpeg", "-v", "error", "-y", "-i", folder + "/run.avi", "-vf", "select=eq(n\\,17)",
                               "-frames:v", "1", "-f", "rawvideo", "-pix_fmt", "rgb24", raw}),
              0);
    FILE* f = std::fopen(raw.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    std::vector<BYTE> got(720 * 576 * 3);
    EXPECT_EQ(std::fread(got.data(), 1, got.size(), f), got.size());
    std::fclose(f);
    // Document and file both have 50 frames, so frame 17 lies at 17/49. Equality to the byte also
    // requires that writing the file lost nothing.
    EXPECT_TRUE(got == FrameAt(doc, 17, 17 / 49.0, 720, 576));
    EXPECT_EQ(TempFolderEntries(), std::vector<std::string>{});
}

// With "play after creating" on, the written file plays in a player window
// of its own, and the next run closes it first.
TEST_F(VideoFileTest, AWrittenFileIsPlayedWhenTheSettingsAskForIt) {
    const std::string folder = kntest::ScratchFolder("play");
    Doc doc;
    Fill(doc, 64, 48, 10, true);
    VxVideoConfig().m_nFieldBased = 0;
    VxVideoConfig().m_bPlayAfterSaved = 1;
    struct Case {
        const char* name;
        const char* format; // the start of the file type chosen in the dialog, or the first
    } cases[] = {
        {"first.avi", nullptr},
        {"second.avi", nullptr},
        {"third.asf", "Advanced Streaming Format"},
    };
    HWND earlier = nullptr;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const size_t boxes = driver.MessageBoxes().size();
        // The handler captures by reference, which holds because it runs inside the command below
        // while these locals still exist.
        driver.OnModal([&](kn::ModalLoop& loop) {
            if (c.format) {
                HWND combo = GetDlgItem(loop.window, 0x0470);
                // The -1 starts the search at the first entry, and an entry matches by its
                // beginning, so the rest of the type's text does not matter.
                const LRESULT at = SendMessageA(combo, CB_FINDSTRING, static_cast<WPARAM>(-1),
                                                reinterpret_cast<LPARAM>(c.format));
                ASSERT_GE(at, 0);
                SendMessageA(combo, CB_SETCURSEL, static_cast<WPARAM>(at), 0);
                // CB_SETCURSEL does not notify the parent, so the change message is sent by hand.
                // Without it the dialog would not learn of the new file type.
                SendMessageA(loop.window, WM_COMMAND, MAKEWPARAM(0x0470, CBN_SELCHANGE),
                             reinterpret_cast<LPARAM>(combo));
            }
            TypeNameAndSave(driver, loop.window, folder + "/" + c.name);
        });
        ASSERT_EQ(VxCreateVideo(doc), 1) << LastError();
        if (earlier) {
            EXPECT_FALSE(IsWindow(earlier)) << "the earlier player is closed";
        }
        HWND player = VxLastVideoPlayer();
        ASSERT_NE(player, nullptr);
        EXPECT_NE(player, earlier);
        EXPECT_TRUE(IsWindowVisible(player));
        // No message box may appear while the file is written or played. The text after the
        // comparison is evaluated only on failure, when there is a box to quote.
        EXPECT_EQ(driver.MessageBoxes().size(), boxes) << driver.MessageBoxes().back().text;
        earlier = player;
    }
    // No further run follows to close the last player, so the test does it, and then turns playing
    // off for the tests that share the settings.
    zlMCIWndDestroy(earlier);
    VxVideoConfig().m_bPlayAfterSaved = 0;
}

// The save dialog's Help button opens topic 350 in the help file's
// secondary window; cancelling writes nothing.
// The save dialog's requests: the preview of a frame at full size, the
// dialog's opening and closing, and the answers of the others.
TEST_F(VideoFileTest, TheSaveDialogHookAnswersEachRequest) {
    Doc doc;
    Fill(doc, 64, 48, 5, true);
    VIOSAVEINFO save = Record(doc, 5, 64, 48);
    VxVideoHost host;
    host.pInfo = &save;
    host.pDoc = &doc;
    host.dPreviewScale = 0.5;
    // The host starts at preview scale so that the switch back to full size, checked further down,
    // is a real change.
    ASSERT_TRUE(host.ToPreviewScale());
    INT_PTR inout = 0;
    // The host is complete here but no run is registered yet, and that alone makes the request
    // fail.
    EXPECT_EQ(VxSaveDlgHook(nullptr, &save, ZVDLG_PREVIEW, &inout), -1) << "no run, no frame";
    VxVideoRun run(&host);
    struct Case {
        int request;
        int answer;
    } cases[] = {{ZVDLG_BEGIN, 1}, {ZVDLG_SETTINGS, 1}, {201, 0}, {202, -1}, {7, 1}, {1000, 1}};
    for (const Case& c : cases) {
        inout = 0;
        EXPECT_EQ(VxSaveDlgHook(nullptr, &save, c.request, &inout), c.answer) << c.request;
        // These requests must leave the argument as it was, since only the preview returns
        // something through it.
        EXPECT_EQ(inout, 0) << c.request;
    }
    // Frame 3 of 5, back at full size: the bitmap the writer would get.
    inout = 3;
    ASSERT_EQ(VxSaveDlgHook(nullptr, &save, ZVDLG_PREVIEW, &inout), 1);
    EXPECT_FALSE(host.bPreviewScale);
    const auto* dib = reinterpret_cast<const BITMAPINFOHEADER*>(inout);
    ASSERT_NE(dib, nullptr);
    EXPECT_EQ(dib->biWidth, 64);
    EXPECT_EQ(dib->biHeight, 48);
    EXPECT_TRUE(DibRows(dib) == FrameAt(doc, 3, 3 / 4.0, 64, 48));
    EXPECT_FALSE(host.bHaveFrame) << "the writer's first frame is rendered anew";
    // Closing needs no argument, so a null pointer is passed here.
    EXPECT_EQ(VxSaveDlgHook(nullptr, &save, ZVDLG_END, nullptr), 1);
    EXPECT_EQ(host.frame.Header(), nullptr) << "the frame image is freed";
}

// A video file library without a single format: the message, no dialog.
TEST_F(VideoFileTest, NoFormatToWriteIsToldBeforeAnyDialog) {
    Doc doc;
    Fill(doc, 64, 48, 3, false);
    // The format count is a replaceable function. The real one is kept and put back right after
    // the run, before the first assertion that could leave the test early and pass the replacement
    // on to later ones.
    const auto real = VxVideoFormatCount();
    VxVideoFormatCount() = [] { return 0; };
    const size_t boxes = driver.MessageBoxes().size();
    const int unhandled = driver.UnhandledDialogs();
    EXPECT_EQ(VxCreateVideo(doc), 0);
    VxVideoFormatCount() = real;
    ASSERT_EQ(driver.MessageBoxes().size(), boxes + 1);
    EXPECT_EQ(driver.MessageBoxes().back().text, VxString(IDS_NO_VIO_FORMAT));
    EXPECT_EQ(driver.UnhandledDialogs(), unhandled) << "no save dialog";
    EXPECT_EQ(zVideoGetFileFmtNum(), 0) << "the library is closed again";
}

// The current tool's action ends before the dialog; too little memory after
// it writes nothing, the suite's message shown.
TEST_F(VideoFileTest, TheToolActionEndsFirstAndTooLittleMemoryWritesNothing) {
    const std::string path = kntest::ScratchFolder("memory") + "/low.avi";
    Doc doc;
    Fill(doc, 64, 48, 3, false);
    VxVideoConfig().m_nFieldBased = 0;
    // The reference looks at the recorder's live list, so the handler below sees the calls made up
    // to the moment the dialog opens.
    FinishToolRecorder recorder;
    const std::vector<BOOL>& finished = FinishToolRecorder::Calls();
    // Set before the command, yet the dialog still opens once, which shows that the memory check
    // comes after it. The -1 below lifts the limit before the expectations run.
    zlInjectMemAvailable(512 * 1024);
    int dialogs = 0;
    driver.OnModal([&](kn::ModalLoop& loop) {
        ++dialogs;
        EXPECT_EQ(finished, std::vector<BOOL>{FALSE}) << "ended before the dialog";
        TypeNameAndSave(driver, loop.window, path);
    });
    const size_t boxes = driver.MessageBoxes().size();
    EXPECT_EQ(VxCreateVideo(doc), 0);
    zlInjectMemAvailable(-1);
    EXPECT_EQ(dialogs, 1);
    EXPECT_EQ(driver.MessageBoxes().size(), boxes + 1) << "the suite's message";
    EXPECT_FALSE(std::filesystem::exists(path));
}

// Where the file cannot be written: an existing file that cannot be opened
// for writing (4021), a folder that cannot take a new file (4022).
TEST_F(VideoFileTest, AnOutputThatCannotBeWrittenIsRefusedWithItsReason) {
    const std::string folder = kntest::ScratchFolder("writable");
    const std::string locked = folder + "/locked.avi", open = folder + "/open.avi";
    // Opening for writing and closing at once leaves an empty existing file.
    std::fclose(std::fopen(locked.c_str(), "w"));
    std::fclose(std::fopen(open.c_str(), "w"));
    ::chmod(locked.c_str(), 0444);
    // A path that exists but cannot be opened for writing gives 4021, and the folder itself counts
    // as such. A new name inside a folder that does not exist gives 4022. Success leaves code and
    // module at 0.
    struct Case {
        std::string path;
        int result, code, module;
    } cases[] = {
        {open, 1, 0, 0},
        {folder + "/new.avi", 1, 0, 0},
        {locked, 0, 4021, 16002},
        {folder + "/missing/new.avi", 0, 4022, 16002},
        {folder, 0, 4021, 16002},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        // The error information stays until it is reset, so without this a case could pass or fail
        // on the codes of the one before.
        c32ResetDLLErrInfo();
        EXPECT_EQ(VxCheckWritable(c.path.c_str()), c.result);
        int code = 0, module = 0;
        c32GetDLLErrorInfo(nullptr, &code, nullptr, &module, nullptr, nullptr);
        EXPECT_EQ(code, c.code);
        EXPECT_EQ(module, c.module);
    }
    ::chmod(locked.c_str(), 0644);
    // Through the command: the message and no file.
    Doc doc;
    Fill(doc, 64, 48, 3, false);
    VxVideoConfig().m_nFieldBased = 0;
    SaveAs(driver, folder + "/missing/new.avi");
    const size_t boxes = driver.MessageBoxes().size();
    EXPECT_EQ(VxCreateVideo(doc), 0);
    EXPECT_EQ(driver.MessageBoxes().size(), boxes + 1);
    // The refused run must not create the folder on its way either.
    EXPECT_FALSE(std::filesystem::exists(folder + "/missing"));
}

TEST_F(VideoFileTest, TheSaveDialogsHelpIsTopic350) {
    app.m_pszHelpFilePath = "VX.HLP";
    Doc doc;
    Fill(doc, 64, 48, 5, false);
    const size_t before = driver.HelpRequests().size();
    driver.OnModal([&](kn::ModalLoop& loop) {
        // Help leaves the dialog open, so the same handler must also cancel it or the command
        // would not return.
        driver.Click(GetDlgItem(loop.window, pshHelp));
        driver.Click(GetDlgItem(loop.window, IDCANCEL));
    });
    EXPECT_EQ(VxCreateVideo(doc), 0);
    // An assertion, because the next line takes the last request and needs one to be there.
    ASSERT_EQ(driver.HelpRequests().size(), before + 1);
    const kn::HelpRequest& r = driver.HelpRequests().back();
    // In WinHelp the part after the > names the window in which the topic opens.
    EXPECT_EQ(r.file, "VX.HLP>d");
    EXPECT_EQ(r.command, static_cast<UINT>(HELP_CONTEXT));
    EXPECT_EQ(r.data, 350u);
    // The application object outlives the test body's settings, so the help path is taken back.
    app.m_pszHelpFilePath = nullptr;
}

namespace {

struct Entry {
    std::string folder, name, file, description;
    DWORD type = 0;
    UINT cache = 0;
    // The comparison goes over the members as declared, so a field added here is compared as well
    // and has to be filled in by the walk below.
    bool operator==(const Entry&) const = default;
};

// Lets a failed comparison of entries print readable values in place of raw bytes.
std::ostream& operator<<(std::ostream& os, const Entry& e) {
    return os << "{" << e.folder << ", " << e.name << ", " << e.file << ", " << e.description << ", " << e.type
              << ", " << e.cache << "}";
}

// Every item of the production library but the seeds, by folder path.
std::vector<Entry> LibraryEntries() {
    std::vector<Entry> out;
    CZGallery read;
    // A library that cannot be opened gives an empty list, which the callers then see as a
    // mismatch with the entries they expect.
    if (!read.OpenFile(GetLibraryPath(), 0))
        return out;
    // A named std::function, because the lambda calls itself and so has to capture its own name by
    // reference.
    std::function<void(CZFolder*)> walk = [&](CZFolder* f) {
        if (CZItemArray* items = f->GetItemArray())
            for (int i = 0; i < items->GetSize(); ++i) {
                CZItem* item = items->GetAt(i);
                // Done before the fields are read, as the cache size taken below is part of the
                // comparison.
                item->TryLoadBB();
                if (std::string(item->GetItemName()) != "seed")
                    out.push_back({std::string(GenerateFolderPath2(f)), std::string(item->GetItemName()),
                                   std::string(item->GetFileName()), std::string(item->GetDescription()),
                                   item->GetItemType(), item->GetCacheSize()});
            }
        if (CZFolderList* list = f->GetFolderList())
            for (POSITION pos = list->GetHeadPosition(); pos;)
                walk(list->GetNext(pos));
    };
    // The gallery itself is walked as the root folder, so items outside any sub-folder are found
    // too.
    walk(&read);
    read.CloseAllStorage();
    read.SetDeleteFlag();
    return out;
}

// The panel has no known id, so it is recognised by the description control among its children.
// Null means the dialog has no such panel, and the tests assert on that.
HWND SavePanel(HWND explorer) {
    for (HWND child = GetWindow(explorer, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
        if (GetDlgItem(child, IDC_ZV_DESCRIPTION))
            return child;
    return nullptr;
}

} // namespace

// With "add to the production library" the written file enters the library
// under the remembered sub-folder (the root once that folder is gone, which
// is then forgotten): a video item named after the file, with the dialog's
// description and the document's 80 x 60 thumbnail. Unticked in the dialog,
// nothing enters and the choice is kept.
TEST_F(VideoFileTest, AWrittenFileEntersTheProductionLibrary) {
    const std::string folder = kntest::ScratchFolder("library");
    // Adding a seed item creates the folder Clips, which has to exist for the remembered path to
    // be honoured. The listing leaves items named seed out.
    CZItem* seed[1] = {new CZItem(CString("seed"))};
    seed[0]->SetItemType(1);
    ASSERT_EQ(AddItemsToLibrary2(seed, 1, "Clips"), 1);
    Doc doc;
    Fill(doc, 64, 48, 4, true);
    VxVideoConfig().m_nFieldBased = 0;
    // In the second case the folder Gone was never created, so the file goes to the root and the
    // remembered path becomes empty. The third keeps its path although nothing is added.
    struct Case {
        const char* name;
        const char* remembered;
        bool tick;
        const char* remembers; // the sub-folder remembered afterwards
    } cases[] = {
        {"first.avi", "\\Clips", true, "\\Clips"},
        {"second.avi", "\\Gone", true, ""},
        {"third.avi", "\\Clips", false, "\\Clips"},
    };
    std::vector<Entry> want;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Set anew for each case, because the run before may have changed both the choice and the
        // remembered folder.
        VxUIConfig().m_bVideoEnableSaveToLib = 1;
        VxUIConfig().m_strVideoHWLibPath = c.remembered;
        const std::string path = folder + "/" + c.name;
        std::string offered;
        driver.OnModal([&](kn::ModalLoop& loop) {
            HWND panel = SavePanel(loop.window);
            ASSERT_NE(panel, nullptr);
            EXPECT_TRUE(IsWindowVisible(GetDlgItem(panel, IDC_ZV_ADDTOLIBRARY)));
            EXPECT_EQ(IsDlgButtonChecked(panel, IDC_ZV_ADDTOLIBRARY), static_cast<UINT>(BST_CHECKED));
            // The box starts ticked, as checked above, and a click toggles it, so one click is
            // enough to untick it.
            if (!c.tick)
                driver.Click(GetDlgItem(panel, IDC_ZV_ADDTOLIBRARY));
            SetDlgItemTextA(panel, IDC_ZV_DESCRIPTION, "a test clip");
            TypeNameAndSave(driver, loop.window, path);
        });
        ASSERT_EQ(VxCreateVideo(doc), 1) << LastError();
        EXPECT_EQ(std::string(VxUIConfig().m_strVideoHWLibPath), c.remembers);
        EXPECT_EQ(VxUIConfig().m_bVideoEnableSaveToLib, c.tick ? 1 : 0);
        // The cache size fits the thumbnail: 80 x 60 pixels of 3 bytes are 14400, and the
        // remaining 40 are the size of a bitmap header.
        if (c.tick)
            want.push_back({c.remembers, c.name, path, "a test clip", 1u, 14440u});
    }
    std::vector<Entry> got = LibraryEntries();
    auto byName = [](const Entry& a, const Entry& b) { return a.name < b.name; };
    // The walk goes folder by folder, so its order differs from the order of writing. Sorting by
    // name lines the entries up with the expected list, whose names already ascend.
    std::sort(got.begin(), got.end(), byName);
    EXPECT_EQ(got, want);
    VxUIConfig().m_bVideoEnableSaveToLib = 0;
    VxUIConfig().m_strVideoHWLibPath = "";
}

// The save dialog's Options show the program's page: the frame types with
// the setting's chosen, and Play after creating; OK keeps the page's
// choices in the settings, and the page's Help is topic 340.
TEST_F(VideoFileTest, TheOptionsPageSetsTheFrameTypeAndPlayAfterCreating) {
    app.m_pszHelpFilePath = "VX.HLP";
    // The start values differ from what the page is set to later, 2 and 1, so the final checks can
    // only pass if the page's choices are stored.
    VxVideoConfig().m_nFieldBased = 1;
    VxVideoConfig().m_bPlayAfterSaved = 0;
    Doc doc;
    Fill(doc, 64, 48, 4, true);
    std::vector<std::string> types;
    // Neither -1 nor the indeterminate state is expected later, so a handler that did not run is
    // noticed.
    LRESULT shown = -1;
    UINT played = BST_INDETERMINATE;
    const size_t helpBefore = driver.HelpRequests().size();
    driver.OnModal([&](kn::ModalLoop& loop) {
        HWND panel = SavePanel(loop.window);
        ASSERT_NE(panel, nullptr);
        ASSERT_TRUE(IsWindowEnabled(GetDlgItem(panel, IDC_ZV_OPTIONS)));
        // The inner handler is set before the Options button is clicked: that click opens the
        // sheet and returns only after the sheet has closed.
        driver.OnModal([&](kn::ModalLoop& sheet) {
            HWND page = PropSheet_GetCurrentPageHwnd(sheet.window);
            ASSERT_NE(page, nullptr);
            HWND combo = GetDlgItem(page, 1561);
            for (LRESULT i = 0; i < SendMessageA(combo, CB_GETCOUNT, 0, 0); ++i) {
                char text[64] = "";
                SendMessageA(combo, CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
                types.push_back(text);
            }
            shown = SendMessageA(combo, CB_GETCURSEL, 0, 0);
            played = IsDlgButtonChecked(page, 1522);
            EXPECT_TRUE(driver.SaveSnapshot(sheet.window, kntest::ScratchFolder("shots") + "/options-332.png"));
            SendMessageA(combo, CB_SETCURSEL, 2, 0);
            driver.Click(GetDlgItem(page, 1522));
            // Help comes before OK, since OK closes the sheet.
            driver.Click(GetDlgItem(sheet.window, IDHELP));
            driver.Click(GetDlgItem(sheet.window, IDOK));
        });
        driver.Click(GetDlgItem(panel, IDC_ZV_OPTIONS));
        // The save itself is cancelled, so the command returns 0, yet the choices made on the page
        // must stay in the settings.
        driver.Click(GetDlgItem(loop.window, IDCANCEL));
    });
    EXPECT_EQ(VxCreateVideo(doc), 0);
    EXPECT_EQ(types, (std::vector<std::string>{"Frame-based", "Field Order A", "Field Order B"}));
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(played, static_cast<UINT>(BST_UNCHECKED));
    EXPECT_EQ(VxVideoConfig().m_nFieldBased, 2);
    EXPECT_EQ(VxVideoConfig().m_bPlayAfterSaved, 1);
    ASSERT_EQ(driver.HelpRequests().size(), helpBefore + 1);
    EXPECT_EQ(driver.HelpRequests().back().data, 340u);
    VxVideoConfig().m_nFieldBased = 0;
    VxVideoConfig().m_bPlayAfterSaved = 0;
    app.m_pszHelpFilePath = nullptr;
}

// The save dialog's Library button runs the library's Add To Library
// dialog over the document's item: the folder picked there is remembered
// and ticks the entry, and the written file goes into that folder under the
// name typed there.
TEST_F(VideoFileTest, TheLibraryButtonPicksTheFolderOfTheEntry) {
    const std::string folder = kntest::ScratchFolder("library-button");
    CZItem* seed[1] = {new CZItem(CString("seed"))};
    seed[0]->SetItemType(1);
    ASSERT_EQ(AddItemsToLibrary2(seed, 1, "Picked"), 1);
    Doc doc;
    Fill(doc, 64, 48, 4, true);
    VxVideoConfig().m_nFieldBased = 0;
    // The entry starts switched off, so a tick seen later must come from the Library button.
    VxUIConfig().m_bVideoEnableSaveToLib = 0;
    VxUIConfig().m_strVideoHWLibPath = "\\Picked";
    const std::string path = folder + "/picked.avi";
    UINT ticked = BST_INDETERMINATE;
    driver.OnModal([&](kn::ModalLoop& loop) {
        HWND panel = SavePanel(loop.window);
        ASSERT_NE(panel, nullptr);
        driver.OnModal([&](kn::ModalLoop& add) {
            // Only the name is typed. The folder is accepted as the dialog offers it, and the
            // remembered one is expected.
            SetDlgItemTextA(add.window, IDC_HW_NAME, "Title clip");
            driver.Click(GetDlgItem(add.window, IDOK));
        });
        driver.Click(GetDlgItem(panel, IDC_ZV_LIBRARY));
        // Read straight after the click, which returns once the inner dialog has closed, and
        // before saving closes the panel.
        ticked = IsDlgButtonChecked(panel, IDC_ZV_ADDTOLIBRARY);
        TypeNameAndSave(driver, loop.window, path);
    });
    ASSERT_EQ(VxCreateVideo(doc), 1) << LastError();
    EXPECT_EQ(ticked, static_cast<UINT>(BST_CHECKED));
    EXPECT_EQ(VxUIConfig().m_bVideoEnableSaveToLib, 1);
    EXPECT_EQ(std::string(VxUIConfig().m_strVideoHWLibPath), "\\Picked");
    // Limited to the picked folder, so entries elsewhere in the library do not disturb the
    // comparison.
    std::vector<Entry> picked;
    for (const Entry& e : LibraryEntries())
        if (e.folder == "\\Picked")
            picked.push_back(e);
    // The item carries the typed name in place of the file's, while the path still points to the
    // written file. No description was entered, so it stays empty.
    EXPECT_EQ(picked, (std::vector<Entry>{{"\\Picked", "Title clip", path, "", 1u, 14440u}}));
    VxUIConfig().m_bVideoEnableSaveToLib = 0;
    VxUIConfig().m_strVideoHWLibPath = "";
}
