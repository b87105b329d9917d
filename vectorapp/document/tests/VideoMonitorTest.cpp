// Create Video File while it writes: the monitor's sizes, titles and
// statistics, a Motion JPEG file with field order A read back by ffmpeg, the
// document kept open while its video is written, and a written file the
// player cannot play.

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/gdi/Gdi.h"
#include "platform/kernel/Profile.h"
#include "platform/mm/MciWnd.h"
#include "platform/suite/z32comm/ErrInfo.h"
#include "platform/suite/z32video/Z32Video.h"
#include "platform/suite/zfccomm/ZlMciWnd.h"
#include "platform/user/User.h"
#include "tests/TestSupport.h"
#include "vector/objects/tests/ZvxTestSupport.h"
#include "vectorapp/document/VxCreateVideo.h"
#include "vectorapp/document/VxDoc.h"
#include "vectorapp/document/VxMessages.h"
#include "vectorapp/document/VxSaveMonitor.h"
#include "vectorapp/document/VxSettings.h"
#include "vectorapp/document/VxThumbnail.h"
#include "vectorapp/document/tests/VxTestApp.h"
#include "vectorapp/document/tests/VxTestDocs.h"
#include "vectorapp/resources/VxPreviewRes.h"
#include "vectorapp/resources/VxRes.h"

using namespace zvxtest;

namespace {

std::string Text(HWND dialog, int id) {
    char text[128] = "";
    GetDlgItemTextA(dialog, id, text, sizeof text);
    return text;
}

std::string Title(HWND window) {
    char text[128] = "";
    GetWindowTextA(window, text, sizeof text);
    return text;
}

// The colour the statistics window gives a field's text.
COLORREF FieldColour(HWND stats, int id) {
    // The memory DC exists only to receive the colour: the window sets it while handling
    // WM_CTLCOLORSTATIC, and GetTextColor reads it back. A DC left untouched would still hold its
    // default black, which is neither the blue nor the red the tests expect.
    HDC dc = CreateCompatibleDC(nullptr);
    SendMessageA(stats, WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc),
                 reinterpret_cast<LPARAM>(GetDlgItem(stats, id)));
    const COLORREF colour = GetTextColor(dc);
    DeleteDC(dc);
    return colour;
}

// A bitmap's pixels top row first: R, G, B of 24 or 32 bits, the value of
// 8 bits.
std::vector<BYTE> Rows(const BITMAPINFOHEADER* dib) {
    // A negative biHeight marks a bitmap stored top row first, so the count of rows is its
    // absolute value and the sign is consulted again when a row is picked.
    const int w = dib->biWidth, h = std::abs(dib->biHeight), bpp = dib->biBitCount / 8;
    // DIB rows are padded to four bytes: a 24-bit row 3 pixels wide holds 9 bytes and takes 12.
    // The padding is left out of the result, so bitmaps of different depth or orientation can be
    // compared directly.
    const size_t stride = (static_cast<size_t>(w) * bpp + 3) & ~size_t{3};
    // The pixels begin after the header and a colour table of biClrUsed entries of four bytes, so
    // an 8-bit bitmap must carry its real table size in that field.
    const BYTE* bits = reinterpret_cast<const BYTE*>(dib + 1) + dib->biClrUsed * 4;
    std::vector<BYTE> out;
    for (int y = 0; y < h; ++y) {
        const BYTE* row = bits + stride * (dib->biHeight > 0 ? h - 1 - y : y);
        for (int x = 0; x < w; ++x) {
            // Colour pixels lie in memory as B, G, R, so offsets 2, 1, 0 give R, G, B; the fourth
            // byte of a 32-bit pixel is skipped.
            if (bpp == 1)
                out.push_back(row[x]);
            else
                out.insert(out.end(), {row[bpp * x + 2], row[bpp * x + 1], row[bpp * x]});
        }
    }
    return out;
}

// Peak signal-to-noise ratio in decibels, higher meaning closer. If every byte is off by 5, the
// mean square is 25 and the result is 10 * log10(65025 / 25), about 34. Equal data gives 99
// instead of a division by zero. Empty data or data of different sizes gives 0, so a failed decode
// fails any check for a minimum.
double Psnr(const std::vector<BYTE>& a, const std::vector<BYTE>& b) {
    if (a.size() != b.size() || a.empty())
        return 0;
    double sum = 0;
    for (size_t i = 0; i < a.size(); ++i)
        sum += (a[i] - b[i]) * static_cast<double>(a[i] - b[i]);
    return sum == 0 ? 99 : 10 * std::log10(255.0 * 255.0 * a.size() / sum);
}

// One frame of a video file as ffmpeg decodes it, RGB rows.
std::vector<BYTE> Decoded(const std::string& video, int frame, int w, int h) {
    const std::string raw = video + ".rgb";
    // The select filter passes only the frame with this number, counted from 0. Its comma is
    // escaped because a bare comma would separate two filters.
    if (kntest::RunTool({"ffmpeg", "-v", "error", "-y", "-i", video, "-vf",
                         "select=eq(n\\," + std::to_string(frame) + ")", "-frames:v", "1", "-f", "rawvideo",
                         "-pix_fmt", "rgb24", raw}) != 0)
        return {};
    // The buffer is exactly one RGB frame without row padding. If the frame does not exist or the
    // size is wrong on the short side, the read falls short and the result is empty, which Psnr
    // scores as 0.
    std::vector<BYTE> got(static_cast<size_t>(w) * h * 3);
    FILE* f = std::fopen(raw.c_str(), "rb");
    if (!f)
        return {};
    const size_t read = std::fread(got.data(), 1, got.size(), f);
    std::fclose(f);
    return read == got.size() ? got : std::vector<BYTE>{};
}

// A save record of the document's video as the save dialog leaves it for
// a file of the format (VIO_ID_*) with the codec or image type (null: none
// asked for).
bool FormatRecord(const CVxDoc& doc, int format, const char* codec, const std::string& path, VIOSAVEINFO& save) {
    // The document's values go in first, so that the format and codec set below replace them;
    // zVideoGetSaveFileInfo then sees the finished choice, and the path is written last.
    VxFillSaveRecord(doc, save);
    const int index = zVideoGetFormatIndex(0, format);
    if (index < 0)
        return false;
    save.dwFormat = static_cast<DWORD>(index);
    if (codec) {
        // The code is packed byte by byte into the DWORD. Clearing it first matters for codes
        // shorter than four characters: "PNG" fills three bytes and the fourth must be zero, not a
        // leftover of the previous value.
        save.dwCompression = 0;
        std::memcpy(&save.dwCompression, codec, std::min<size_t>(std::strlen(codec), 4));
    }
    // Once this has succeeded the record has to be given to zVideoFreeSaveFileInfo after the
    // writing; WriteVideo does so, and tests that drive zVideoSaveVideo themselves make the call
    // on their own.
    if (zVideoGetSaveFileInfo(&save) <= 0)
        return false;
    std::snprintf(save.szFileName, sizeof save.szFileName, "%s", path.c_str());
    return true;
}

bool AviRecord(const CVxDoc& doc, const char* codec, const std::string& path, VIOSAVEINFO& save) {
    return FormatRecord(doc, VIO_ID_AVI, codec, path, save);
}

// The whole document written through the record's format, frames and
// alpha pulled by the host callback; the format's result.
int WriteVideo(CVxDoc& doc, VIOSAVEINFO& save, int frameType = FRAME_WHOLE) {
    // The host keeps only pointers to the record and the document, so both must outlive the run. A
    // failed preparation returns -1 before anything is written.
    VxVideoHost host;
    host.pInfo = &save;
    host.pDoc = &doc;
    host.nFrameType = frameType;
    if (!host.copy.fnRenderingPrepare(&doc.m_objs, CSized(1.0, 1.0)))
        return -1;
    int result = 0;
    {
        // The inner block ends the run while the host and the record are still intact, before the
        // record's information is freed.
        VxVideoRun run(&host);
        result = zVideoSaveVideo(nullptr, &save, VxSaveVideoProc);
    }
    zVideoFreeSaveFileInfo(&save);
    // A failure noted by the host overrides whatever the format returned, so a result of 1 means
    // that both sides succeeded.
    return host.bFailed ? -1 : result;
}

// With -count_frames ffprobe decodes the stream and counts, so nb_read_frames does not depend on
// what the file's header claims. The answer is one comma-separated line with its newline, such as
// "rawvideo,25/1,12\n", and the expected strings must include that newline. The text given on
// failure can match none of them.
std::string Probe(const std::string& path, const char* entries) {
    std::string out;
    if (kntest::RunTool({"ffprobe", "-v", "error", "-count_frames", "-select_streams", "v:0", "-show_entries",
                         entries, "-of", "csv=p=0", path},
                        &out) != 0)
        return "ffprobe failed";
    return out;
}

// The host callback with a step of the test's own before each frame.
std::function<void(int)> g_beforeFrame;
int CALLBACK ProcWithStep(LPVIOSAVEINFO info, int message, int index, int count, void* data, void** out1,
                          void** out2) {
    // Only requests for a frame trigger the step, and it runs before the frame is rendered; every
    // message then goes on unchanged to VxSaveVideoProc.
    if (message == VIO_MSG_GETFRAME && g_beforeFrame)
        g_beforeFrame(index);
    return VxSaveVideoProc(info, message, index, count, data, out1, out2);
}

// Every test here shares the video library, the single monitor, its free-space function and
// g_beforeFrame. The fixture starts the library and puts this shared state back afterwards, also
// when an assertion ends a test early.
class VideoMonitorTest : public VxLibraryTest {
protected:
    void SetUp() override {
        VxLibraryTest::SetUp();
        c32ResetDLLErrInfo();
        ASSERT_GT(zVideoInit(), 0);
    }
    void TearDown() override {
        // The steps capture locals of the test body by reference, and those are gone by now. The
        // same holds for the free-space function the monitor test installs, so both are replaced
        // before the monitor is stopped.
        g_beforeFrame = nullptr;
        CVideoSaveMonitor::FreeSpace() = saved;
        CVideoSaveMonitor::Instance().fnStop();
        zVideoExit();
    }
    // Taken when the fixture is constructed, before a test body can install its own function.
    std::function<ULONGLONG(const char*)> saved = CVideoSaveMonitor::FreeSpace();
};

} // namespace

// The monitor is driven directly with a record filled by hand and no file is written. Time passes
// through driver.Advance, which is what makes the elapsed and estimated values exact.
TEST_F(VideoMonitorTest, TheMonitorShowsFramesReducedWithTheirTimeAndTheEstimates) {
    struct Size {
        int w, h, r, dw, dh;
    } sizes[] = {
        {640, 480, 2, 320, 240}, {720, 576, 3, 240, 192}, {320, 200, 1, 320, 200}, {160, 120, 1, 160, 120}};
    // The size is divided by a whole number and never enlarged in these cases: 720 x 576 would
    // still be 360 x 288 at a half, so it goes to a third, 240 x 192, while 160 x 120 stays as it
    // is.
    for (const Size& s : sizes) {
        int r = 0;
        EXPECT_EQ(CVideoSaveMonitor::DisplaySize(s.w, s.h, &r), CSize(s.dw, s.dh)) << s.w << " x " << s.h;
        EXPECT_EQ(r, s.r);
    }

    // Captured by reference below, so assigning to it later changes what the monitor finds at its
    // next frame.
    ULONGLONG free = 10ULL << 30;
    CVideoSaveMonitor::FreeSpace() = [&](const char*) { return free; };
    VIOSAVEINFO save{};
    save.dwSize = sizeof save;
    save.wWidth = 720;
    save.wHeight = 576;
    save.dwFrames = 250;
    // The rate is in thousandths of a frame per second: 25000 is 25 frames a second, so the 250
    // frames last 10 s when played.
    save.dwRate = 25000;
    std::snprintf(save.szFileName, sizeof save.szFileName, "/tmp/out.avi");
    CVideoSaveMonitor& monitor = CVideoSaveMonitor::Instance();
    ASSERT_EQ(monitor.fnStart(&save), 1);
    HWND preview = monitor.fnPreviewWindow(), stats = monitor.fnStatsWindow();
    ASSERT_TRUE(IsWindowVisible(preview));
    ASSERT_TRUE(IsWindowVisible(stats));
    EXPECT_EQ(Title(preview), "Preview 00:00:00:00");
    RECT client, p, st;
    GetClientRect(preview, &client);
    EXPECT_EQ(client.right, 240);
    EXPECT_EQ(client.bottom, 192);
    GetWindowRect(preview, &p);
    GetWindowRect(stats, &st);
    EXPECT_EQ(st.top, p.bottom) << "the statistics directly below";
    EXPECT_EQ(st.left, p.left);
    // The two windows share a left edge, and the pair is centred by the wider of them.
    const int wider = std::max(p.right - p.left, st.right - st.left);
    EXPECT_EQ(p.left, (GetSystemMetrics(SM_CXSCREEN) - wider) / 2);

    // The first frame after 2 s: 250 frames take 500 s.
    driver.Advance(2000);
    CVxDib frame;
    HBUF32 grey = nullptr;
    ASSERT_TRUE(buf32Alloc(&grey, 24, 720, 576, 0, nullptr));
    // One flat colour over the whole frame, so the pixel at the centre of the preview must be
    // exactly this colour however the reduction picks or averages its pixels.
    std::vector<BYTE> orange(720 * 576 * 3);
    for (size_t i = 0; i < orange.size(); i += 3)
        orange[i] = 200, orange[i + 1] = 100, orange[i + 2] = 50;
    ASSERT_TRUE(buf32MergeMem(grey, 0, 0, orange.data(), 720, 576));
    ASSERT_NE(frame.FromBuf(grey), nullptr);
    buf32Free(grey);
    ASSERT_EQ(monitor.fnShowFrame(&save, 0, frame.Header()), 1);
    EXPECT_EQ(Title(preview), "Preview - 00:00:00:00 (1/3x)");
    const kn::Surface shot = driver.Snapshot(preview);
    EXPECT_EQ(kn::ColorrefFromPixel(shot.Pixel(shot.Width() / 2, shot.Height() / 2)), RGB(200, 100, 50));
    EXPECT_EQ(Text(stats, IDC_MONITOR_ELAPSED), "00:00:02");
    // One frame in 2 s gives 250 x 2 = 500 s, or 8 min 20 s; less the 2 s already spent, 8 min 18
    // s remain.
    EXPECT_EQ(Text(stats, IDC_MONITOR_ESTIMATED), "00:08:20");
    EXPECT_EQ(Text(stats, IDC_MONITOR_REMAINING), "00:08:18");
    EXPECT_EQ(Text(stats, IDC_MONITOR_FREE_DISK), "10,240 MB");
    EXPECT_EQ(Text(stats, IDC_MONITOR_EST_DISK), "") << "nothing written known yet";
    EXPECT_EQ(Text(stats, IDC_MONITOR_RATE), "");

    // Frame 50, the 51st delivered, 1 MB written, a data rate known.
    struct Step {
        const char* what;
        ULONGLONG free;
        const char* freeText;
        // The colour expected of the three disk fields only; the time and rate fields must stay
        // blue even when the disk is too small.
        COLORREF disk;
    } steps[] = {
        {"room left", 10ULL << 30, "10,240 MB", RGB(0, 0, 255)},
        {"2 GB: in megabytes", 2ULL << 30, "2,048 MB", RGB(0, 0, 255)},
        {"below 2 GB: in kilobytes", (2ULL << 30) - 1024, "2,097,151 KB", RGB(0, 0, 255)},
        {"just enough", (4ULL << 20) + 1, "4,096 KB", RGB(0, 0, 255)},
        {"the estimate fills the disk", 3ULL << 20, "3,072 KB", RGB(255, 0, 0)},
    };
    // Fifty steps of 100 ms bring the clock from 2 s to 7 s. Frame 50 is held back for the cases
    // below, so 50 deliveries, frames 0 to 49, have been counted when they start.
    for (int k = 1; k <= 50; ++k) {
        driver.Advance(100);
        if (k < 50)
            monitor.fnShowFrame(&save, k, frame.Header());
    }
    // No writer is running, so the test sets the progress fields itself; the monitor reads them at
    // the next fnShowFrame.
    save.dwBytesWritten = 1u << 20;
    save.dwDataRate = 500 * 1024;
    save.dwMaxDataRate = 700 * 1024;
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        // Each case delivers frame 50 once more, so the estimate shrinks from case to case and
        // their order matters. At the fourth case, 54 deliveries, it is about 4,740 KB, of which
        // 3,716 KB are to come and fit into 4,096 KB. At the fifth it is 4,655 KB, and the missing
        // 3,631 KB exceed 3,072 KB, which turns the disk fields red.
        free = s.free;
        // 51 to 55 deliveries in 7 s (the clock stays): 250 take about 34 s
        // and 5 MB, of which 4 MB are still to come.
        ASSERT_EQ(monitor.fnShowFrame(&save, 50, frame.Header()), 1);
        // Frame 50 at 25 frames a second is 2 s and 0 frames.
        EXPECT_EQ(Title(preview), "Preview - 00:00:02:00 (1/3x)");
        EXPECT_EQ(Text(stats, IDC_MONITOR_ELAPSED), "00:00:07");
        EXPECT_EQ(Text(stats, IDC_MONITOR_USED_DISK), "1,024 KB");
        EXPECT_EQ(Text(stats, IDC_MONITOR_FREE_DISK), s.freeText);
        EXPECT_EQ(Text(stats, IDC_MONITOR_RATE), "500 KB");
        EXPECT_EQ(Text(stats, IDC_MONITOR_MAX_RATE), "700 KB");
        for (int id : {IDC_MONITOR_EST_DISK, IDC_MONITOR_USED_DISK, IDC_MONITOR_FREE_DISK})
            EXPECT_EQ(FieldColour(stats, id), s.disk) << id;
        for (int id : {IDC_MONITOR_ESTIMATED, IDC_MONITOR_ELAPSED, IDC_MONITOR_REMAINING, IDC_MONITOR_RATE})
            EXPECT_EQ(FieldColour(stats, id), RGB(0, 0, 255)) << id;
    }
    // After the 55th delivery: 250 x 7 s / 55 and 250 x 1 MB / 55.
    EXPECT_EQ(Text(stats, IDC_MONITOR_ESTIMATED), "00:00:32");
    // 256,000 KB / 55 is 4,654.5, shown rounded up.
    EXPECT_EQ(Text(stats, IDC_MONITOR_EST_DISK), "4,655 KB");
    // The pictures are only saved for looking at; they are not compared with anything.
    EXPECT_TRUE(driver.SaveSnapshot(stats, kntest::ScratchFolder("shots") + "/monitor-stats.png"));
    EXPECT_TRUE(driver.SaveSnapshot(preview, kntest::ScratchFolder("shots") + "/monitor-preview.png"));
    EXPECT_EQ(monitor.fnStop(), 1);
    // The handles were fetched before the stop, so these checks show that the windows were
    // destroyed and not merely hidden.
    EXPECT_FALSE(IsWindow(preview));
    EXPECT_FALSE(IsWindow(stats));
    EXPECT_EQ(monitor.fnShowFrame(&save, 51, frame.Header()), 0) << "not shown any more";
}

// Motion JPEG with field order A: ffmpeg reads every frame, each close to
// the two fields the document gives, and the monitor closes at the end.
TEST_F(VideoMonitorTest, AMotionJpegFileWithFieldOrderAReadsBack) {
    if (!kntest::HaveTool("ffprobe") || !kntest::HaveTool("ffmpeg"))
        GTEST_SKIP() << "ffmpeg not installed";
    const std::string path = kntest::ScratchFolder("mjpg") + "/fields.avi";
    VxTestDoc doc;
    VxFillMovingSquare(doc, 160, 120, 10);
    VIOSAVEINFO save{};
    ASSERT_TRUE(AviRecord(doc, "MJPG", path, save));
    // The host is set up here instead of through WriteVideo because the run needs ProcWithStep and
    // the test looks at the host afterwards.
    VxVideoHost host;
    host.pInfo = &save;
    host.pDoc = &doc;
    host.nFrameType = FRAME_FIELDS_SECOND_EVEN;
    ASSERT_TRUE(host.copy.fnRenderingPrepare(&doc.m_objs, CSized(1.0, 1.0)));
    std::vector<std::vector<BYTE>> frames;
    bool monitorShown = true;
    // Runs before each frame is delivered, so the preview must already be visible when the first
    // one is requested. One frame without it leaves the flag false for good.
    g_beforeFrame = [&](int) {
        monitorShown = monitorShown && IsWindowVisible(CVideoSaveMonitor::Instance().fnPreviewWindow());
    };
    int result = 0;
    {
        VxVideoRun run(&host);
        result = zVideoSaveVideo(nullptr, &save, ProcWithStep);
    }
    zVideoFreeSaveFileInfo(&save);
    ASSERT_EQ(result, 1) << LastError();
    EXPECT_FALSE(host.bFailed);
    EXPECT_TRUE(monitorShown);
    // The run has ended and taken the monitor down with it, without a call to fnStop by the test.
    EXPECT_EQ(CVideoSaveMonitor::Instance().fnPreviewWindow(), nullptr);
    std::string out;
    ASSERT_EQ(
        kntest::RunTool({"ffprobe", "-v", "error", "-count_frames", "-select_streams", "v:0", "-show_entries",
                         "stream=codec_name,width,height,nb_read_frames", "-of", "csv=p=0", path},
                        &out),
        0);
    EXPECT_EQ(out, "mjpeg,160,120,10\n");
    // Frame 6: the even lines from the later field.
    VIOSAVEINFO again{};
    VxFillSaveRecord(doc, again);
    // A second host renders the same frames without the encoder, with the same field order, as the
    // measure for the decoded ones.
    VxVideoHost reference;
    reference.pInfo = &again;
    reference.pDoc = &doc;
    reference.nFrameType = FRAME_FIELDS_SECOND_EVEN;
    ASSERT_TRUE(reference.copy.fnRenderingPrepare(&doc.m_objs, CSized(1.0, 1.0)));
    ASSERT_TRUE(reference.RenderFrame(6));
    // Copied out at once, because rendering frame 5 below reuses the same reference.frame.
    const std::vector<BYTE> want = Rows(reference.frame.Header());
    ASSERT_TRUE(reference.RenderFrame(5));
    const std::vector<BYTE> other = Rows(reference.frame.Header());
    const std::vector<BYTE> got = Decoded(path, 6, 160, 120);
    // JPEG is lossy, so closeness is asked for and not equality.
    EXPECT_GT(Psnr(got, want), 30.0);
    // Neighbouring frames of the moving square are much alike, so closeness alone could hide a
    // shift by one frame. A margin of 3 dB means about half the mean square error.
    EXPECT_GT(Psnr(got, want), Psnr(got, other) + 3) << "frame 6, not its neighbour";
}

// FFV1 is lossless: every frame ffmpeg decodes is the document's bitmap of
// that frame, byte for byte.
TEST_F(VideoMonitorTest, AnFfv1AviHoldsTheDocumentsFramesByteForByte) {
    if (!kntest::HaveTool("ffprobe") || !kntest::HaveTool("ffmpeg"))
        GTEST_SKIP() << "ffmpeg not installed";
    // The comparison below steps through the bitmap by w * 3 bytes without padding. That holds
    // because 720 * 3 = 2160 is a multiple of four; another width may need the padded row length.
    const int w = 720, h = 576, frames = 50;
    const std::string path = kntest::ScratchFolder("ffv1") + "/lossless.avi";
    VxTestDoc doc;
    VxFillMovingSquare(doc, w, h, frames);
    VIOSAVEINFO save{};
    ASSERT_TRUE(AviRecord(doc, "FFV1", path, save));
    ASSERT_EQ(WriteVideo(doc, save), 1) << LastError();
    EXPECT_EQ(Probe(path, "stream=codec_name,width,height,r_frame_rate,nb_read_frames"), "ffv1,720,576,25/1,50\n");
    // bgr24 has the byte order of a 24-bit DIB, so rows can be compared in memory without swapping
    // channels.
    const std::string raw = path + ".bgr";
    ASSERT_EQ(kntest::RunTool({"ffmpeg", "-v", "error", "-y", "-i", path, "-f", "rawvideo", "-pix_fmt", "bgr24", raw}),
              0);
    const size_t frameBytes = static_cast<size_t>(w) * h * 3;
    // The extra byte exposes a file that is too long: reading would then return one byte more than
    // 50 frames hold and fail the size check.
    std::vector<BYTE> decoded(frameBytes * frames + 1);
    FILE* f = std::fopen(raw.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    const size_t read = std::fread(decoded.data(), 1, decoded.size(), f);
    std::fclose(f);
    ASSERT_EQ(read, frameBytes * frames);
    CvxObjs objs;
    ASSERT_TRUE(objs.fnRenderingPrepare(&doc.m_objs, CSized(1.0, 1.0)));
    // The same pointer goes into every GetFrameDib call and is released once, after the loop.
    BITMAPINFOHEADER* dib = nullptr;
    for (int n = 0; n < frames; ++n) {
        ASSERT_EQ(GetFrameDib(objs, &doc, n, frames, &dib, FRAME_WHOLE), 1);
        // The bitmap is bottom-up; ffmpeg's rows come top row first.
        const BYTE* bits = reinterpret_cast<const BYTE*>(dib + 1);
        bool same = true;
        // Decoded row 0 is compared with row 575 of the bitmap, and so on; the loop stops at the
        // first row that differs.
        for (int y = 0; y < h && same; ++y)
            same = std::memcmp(bits + static_cast<size_t>(h - 1 - y) * w * 3,
                               &decoded[frameBytes * n + static_cast<size_t>(y) * w * 3], static_cast<size_t>(w) * 3) == 0;
        EXPECT_TRUE(same) << "frame " << n;
    }
    VxFreeLockedDib(dib);
    objs.fnDeleteAll();
}

// What ffprobe reads of the other formats: an uncompressed AVI at 29.97
// frames a second (the record carries 29970) or 25, and the ASF writer's
// files (whose options set a rate of their own).
TEST_F(VideoMonitorTest, TheRateAndTheCodecOfEachFormatReachTheFile) {
    if (!kntest::HaveTool("ffprobe"))
        GTEST_SKIP() << "ffmpeg not installed";
    struct Case {
        const char* what;
        int format;
        double rate;
        // The rate expected in the record, in thousandths; 0 leaves it unchecked.
        DWORD recordRate;
        const char* file;
        const char* entries;
        const char* probed;
    } cases[] = {
        {"AVI at 29.97", VIO_ID_AVI, 29.97, 29970, "ntsc.avi", "stream=codec_name,r_frame_rate,nb_read_frames",
         "rawvideo,30000/1001,12\n"},
        {"AVI at 25", VIO_ID_AVI, 25.0, 25000, "pal.avi", "stream=codec_name,r_frame_rate,nb_read_frames",
         "rawvideo,25/1,12\n"},
        {"ASF", VIO_ID_ASF, 25.0, 0, "movie.asf", "stream=codec_name,width,height,nb_read_frames", "wmv2,64,48,12\n"},
    };
    const std::string folder = kntest::ScratchFolder("formats");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        VxTestDoc doc;
        VxFillMovingSquare(doc, 64, 48, 12);
        // Must be set before FormatRecord, which fills the record from the document: 29.97 becomes
        // 29970 there, and the AVI states it as the fraction 30000/1001.
        doc.m_dFrameRate = c.rate;
        VIOSAVEINFO save{};
        ASSERT_TRUE(FormatRecord(doc, c.format, nullptr, folder + "/" + c.file, save)) << LastError();
        if (c.recordRate) {
            EXPECT_EQ(save.dwRate, c.recordRate);
        }
        ASSERT_EQ(WriteVideo(doc, save), 1) << LastError();
        EXPECT_EQ(Probe(folder + "/" + c.file, c.entries), c.probed);
    }
    // The NTSC rate reads back as the document's.
    VIOFILEINFO info{};
    info.dwSize = sizeof info;
    std::snprintf(info.szFileName, sizeof info.szFileName, "%s", (folder + "/ntsc.avi").c_str());
    ASSERT_EQ(zVideoGetFileInfo(&info), 1) << LastError();
    EXPECT_EQ(info.dwRate, 29970u);
    zVideoFreeFileInfo(&info);
}

// An image sequence of PNG files with alpha reads back with the document's
// pixels and the objects' mask as its alpha.
TEST_F(VideoMonitorTest, APngSequenceWithAlphaReadsBackExactly) {
    // Both options are in the profile before the record is made and the sequence is written, and
    // the checks below count on the mask they bring.
    WritePrivateProfileString("ZIS_SaveOpt", "OutBits", "1", "QUARRO32.INI");
    WritePrivateProfileString("ZIS_SaveOpt", "AlphaChannel_Save", "1", "QUARRO32.INI");
    const int w = 48, h = 36, frames = 6;
    const std::string path = kntest::ScratchFolder("zis") + "/square.zis";
    VxTestDoc doc;
    VxFillMovingSquare(doc, w, h, frames);
    VIOSAVEINFO save{};
    ASSERT_TRUE(FormatRecord(doc, VIO_ID_IMAGESEQUENCE, "PNG", path, save)) << LastError();
    ASSERT_EQ(WriteVideo(doc, save), 1) << LastError();

    VIOFILEINFO info{};
    info.dwSize = sizeof info;
    std::snprintf(info.szFileName, sizeof info.szFileName, "%s", path.c_str());
    ASSERT_EQ(zVideoGetFileInfo(&info), 1) << LastError();
    EXPECT_EQ(info.dwFrames, static_cast<DWORD>(frames));
    EXPECT_EQ(info.wWidth, w);
    EXPECT_EQ(info.wHeight, h);
    void* reader = nullptr;
    // Goes in as the request and comes back as what the files can give, so an unchanged 3 means
    // that both pictures are available.
    int flags = 3;
    ASSERT_EQ(zVideoReadVideoBegin(&info, &flags, &reader, 0), 1);
    EXPECT_EQ(flags, 3) << "colour and mask";
    // A fresh record for the reference host, since WriteVideo has already freed the information of
    // the first one.
    VIOSAVEINFO again{};
    VxFillSaveRecord(doc, again);
    VxVideoHost reference;
    reference.pInfo = &again;
    reference.pDoc = &doc;
    ASSERT_TRUE(reference.copy.fnRenderingPrepare(&doc.m_objs, CSized(1.0, 1.0)));
    // Two masks of a single value would agree without proving anything, so the test also demands
    // that 0 and 255 both occur.
    bool someTransparent = false, someOpaque = false;
    for (int n = 0; n < frames; ++n) {
        SCOPED_TRACE("frame " + std::to_string(n));
        LPBITMAPINFOHEADER colour = nullptr, mask = nullptr;
        ASSERT_EQ(zVideoReadVideo(&info, n, &colour, &mask, reader), 1);
        ASSERT_NE(colour, nullptr);
        ASSERT_NE(mask, nullptr);
        ASSERT_TRUE(reference.RenderFrame(n));
        ASSERT_TRUE(reference.RenderAlpha(n));
        // Rows removes padding, row order and any fourth byte, so only the visible colours have to
        // agree, not the layout of the two bitmaps.
        EXPECT_TRUE(Rows(colour) == Rows(reference.frame.Header()));
        const std::vector<BYTE> gotMask = Rows(mask), wantMask = Rows(reference.alpha.Header());
        EXPECT_TRUE(gotMask == wantMask);
        someTransparent = someTransparent || std::count(wantMask.begin(), wantMask.end(), 0) > 0;
        someOpaque = someOpaque || std::count(wantMask.begin(), wantMask.end(), 255) > 0;
    }
    EXPECT_TRUE(someTransparent && someOpaque) << "the mask tells the square from the rest";
    // The reader was opened on this information, so reading ends before the information is freed.
    zVideoReadVideoEnd(&info, reader);
    zVideoFreeFileInfo(&info);
}

// The document whose video is being written stays open: File > Close and a
// frame's close are refused without a question, the writing goes on to the
// end, and afterwards the document closes.
TEST_F(VideoMonitorTest, TheDocumentBeingWrittenCannotBeClosed) {
    const std::string path = kntest::ScratchFolder("close") + "/while.avi";
    VxTestDoc doc, other;
    VxFillMovingSquare(doc, 64, 48, 8);
    // A modified document would normally ask about saving when closed, which gives the check for
    // no message box its meaning.
    doc.SetModifiedFlag(TRUE);
    VIOSAVEINFO save{};
    ASSERT_TRUE(AviRecord(doc, nullptr, path, save));
    VxVideoHost host;
    host.pInfo = &save;
    host.pDoc = &doc;
    ASSERT_TRUE(host.copy.fnRenderingPrepare(&doc.m_objs, CSized(1.0, 1.0)));
    // The driver's lists may already hold entries, so the later checks compare with these counts.
    const size_t boxes = driver.MessageBoxes().size(), beeps = driver.Beeps().size();
    std::vector<int> refused;
    g_beforeFrame = [&](int index) {
        // Acts once, in the middle of the eight frames, so that frames still have to be delivered
        // after the refusals.
        if (index != 3)
            return;
        doc.OnFileClose();
        refused.push_back(doc.closed);
        refused.push_back(doc.CanCloseFrame(nullptr));
        refused.push_back(doc.SaveModified());
        // The refusal must apply to the document being written, not to the whole program.
        other.OnFileClose();
    };
    int result = 0;
    {
        VxVideoRun run(&host);
        result = zVideoSaveVideo(nullptr, &save, ProcWithStep);
    }
    zVideoFreeSaveFileInfo(&save);
    EXPECT_EQ(result, 1);
    EXPECT_EQ(host.nDelivered, 8) << "every frame written";
    EXPECT_EQ(refused, (std::vector<int>{0, FALSE, FALSE}));
    EXPECT_EQ(other.closed, 1) << "another document closes";
    EXPECT_EQ(driver.MessageBoxes().size(), boxes) << "no question while writing";
    // One beep at least for each of the three refused attempts.
    EXPECT_GE(driver.Beeps().size(), beeps + 3);
    // Without the flag the close has nothing to ask, so it can go through without an answer.
    doc.SetModifiedFlag(FALSE);
    doc.OnFileClose();
    EXPECT_EQ(doc.closed, 1) << "closed once the writing is over";
}

// A player that cannot start, or cannot play the written file, says so
// (30008) and is not left behind.
TEST_F(VideoMonitorTest, APlayerThatCannotPlayGives30008) {
    const std::string folder = kntest::ScratchFolder("noplay");
    VxTestDoc doc;
    VxFillMovingSquare(doc, 64, 48, 4);
    VxVideoConfig().m_nFieldBased = 0;
    VxVideoConfig().m_bPlayAfterSaved = 1;
    struct Case {
        const char* what;
        std::function<HWND(HWND, DWORD, LPCSTR)> maker;
    } cases[] = {
        {"no player window", [](HWND, DWORD, LPCSTR) -> HWND { return nullptr; }},
        {"a file it cannot open",
         [&](HWND owner, DWORD style, LPCSTR) {
             // Here a player window really is created, but for a file that does not exist, so the
             // failure comes from opening and not from creating. The path it was given is ignored.
             return zlMCIWndCreate(owner, style, (folder + "/none.avi").c_str());
         }},
    };
    // A copy of the maker in use, put back after the loop because the maker is shared by the whole
    // program.
    const auto real = VxVideoPlayerMaker();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        VxVideoPlayerMaker() = c.maker;
        // Installed before VxCreateVideo, which does not return until its dialog is closed: the
        // handler enters the file name and presses OK from inside the dialog's loop.
        driver.OnModal([&](kn::ModalLoop& loop) {
            SetDlgItemTextA(loop.window, 0x0480,
                            (folder + "/" + std::to_string(&c - cases) + ".avi").c_str());
            driver.Click(GetDlgItem(loop.window, IDOK));
        });
        const size_t boxes = driver.MessageBoxes().size();
        // The video itself is written, so the result is still 1; the player's failure is reported
        // by the one message box alone.
        EXPECT_EQ(VxCreateVideo(doc), 1) << LastError();
        ASSERT_EQ(driver.MessageBoxes().size(), boxes + 1);
        EXPECT_EQ(driver.MessageBoxes().back().text, VxString(IDS_CANNOT_PLAY_VIDEO));
        EXPECT_EQ(VxLastVideoPlayer(), nullptr);
    }
    VxVideoPlayerMaker() = real;
    // The settings are shared too; left on, this one would have later videos played after saving.
    VxVideoConfig().m_bPlayAfterSaved = 0;
}
