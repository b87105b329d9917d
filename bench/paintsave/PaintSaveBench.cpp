// Writes a painted 250-frame 720 x 576 document as a video through the
// paint program's save path (the document route, composing every frame,
// and the work-file route, reading the saved work file back), to AVI with
// MJPEG at a fixed quality and to uncompressed 24-bit AVI, and has ffmpeg
// encode the same composed frames (dumped raw beforehand, not timed) into
// the same codecs, single-threaded and with its default threads. Prints
// frames per second of each, our ratio to single-threaded ffmpeg, the file
// sizes and the PSNR of our MJPEG against ffmpeg's.
//
//   bench_paintsave [--frames N]

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "paintapp/document/FrbApp.h"
#include "paintapp/document/FrbDoc.h"
#include "paintapp/document/SaveVideo.h"
#include "paintapp/tools/FrbView.h"
#include "platform/mfc/AfxTestRun.h"
#include "platform/suite/z32comm/ErrInfo.h"
#include "platform/suite/zfcpntbs/CzPaintBase.h"
#include "platform/user/TestDriver.h"

namespace {

// main builds one painted document inside a running program and then times every writer on the
// same frames. Paint draws on the layers, the composed frames go to a raw file and the document to
// a work file, and both must exist before the first timing. For each codec Ffmpeg runs first,
// because its single-threaded speed is the base of the ratios and its file the reference for Psnr;
// Save then runs once per route. Everything is written to one temporary directory, which goes away
// only after the program objects are destroyed. Save, Ffmpeg, Psnr and FileSize report failure as
// -1.
constexpr int W = 720, H = 576, STROKES = 20, POINTS = 30;
// The first character sits in the lowest byte: 0x4D is M, 0x50 is P, 0x4A is J and 0x47 is G.
constexpr DWORD kMjpg = 0x47504A4D; // "MJPG"
constexpr DWORD kDib = 0x20424944;  // "DIB "
constexpr int kQuality = 8500;      // of 10000
constexpr int kFfmpegQ = 4;         // ffmpeg's -q:v for about the same quality

// Owns the tiles it is handed and deletes them at once, so nothing piles up over thousands of
// strokes. With the default 250 frames, Paint makes 5000 of them.
struct Sink : CzZPECallBack {
    int fnPushUndo(CzPntImageTiles* i, CzPntImageTiles* m, void*, int) override {
        delete i;
        delete m;
        return 1;
    }
};

// Collects the command's standard output through the shell and drops its exit status. If the pipe
// cannot be opened the result is empty, which Psnr turns into -1.
std::string Run(const std::string& command) {
    std::string out;
    if (FILE* p = ::popen(command.c_str(), "r")) {
        char buf[512];
        while (std::fgets(buf, sizeof buf, p))
            out += buf;
        ::pclose(p);
    }
    return out;
}

long long FileSize(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? st.st_size : -1;
}

// The steady clock is not moved by changes of the system time, so a long save cannot come out
// negative.
double Seconds(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// 20 seeded strokes of the soft brush on every frame's layer.
bool Paint(CFrbDoc& doc) {
    // One brush serves all frames, and its record is copied once and set again before each stroke,
    // when only the colour differs.
    CzPaintBase brush(1001, "Brush", 0, 0, 0);
    PNTOPTIONS o = brush.fnGetOptionsRecord();
    o.nDiameter = 24;
    o.nHardness = 50;
    o.nOpacity = 100;
    o.nSpacing = 25;
    // The generator is seeded once for the whole document. Each run therefore paints the same
    // picture, while the frames differ from one another.
    std::mt19937 rng(4321u);
    Sink sink;
    sink.m_bUndo = 0;
    for (int f = doc.m_nFirst; f <= doc.m_nLast; ++f) {
        CFrameLayer* L = doc.fnGetLayer(f);
        // A layer's buffers are used directly below, so the layer has to be loaded before the
        // first stroke.
        if (!L || !doc.fnEnsureLoaded(L))
            return false;
        for (int s = 0; s < STROKES; ++s) {
            o.crColor = RGB(rng() % 256, rng() % 256, rng() % 256);
            brush.fnSetOptionsRecord(o);
            // A stroke takes 30 points: the first goes to the button-down call, points 1 to 28 to
            // mouse moves and point 29 to the button-up call that ends it.
            POINT p{LONG(rng() % W), LONG(rng() % H)};
            brush.fnDoLButtonDown(&sink, nullptr, p, L->m_image, L->m_mask, -1, nullptr, 0, nullptr);
            for (int i = 1; i < POINTS; ++i) {
                // The cast to LONG comes before the subtraction, so the step is signed and runs
                // from -16 to 16. At x = 5 a step of -16 gives -11, which the clamp brings back to
                // 0.
                p.x = std::clamp<LONG>(p.x + LONG(rng() % 33) - 16, 0, W - 1);
                p.y = std::clamp<LONG>(p.y + LONG(rng() % 33) - 16, 0, H - 1);
                if (i + 1 < POINTS)
                    brush.fnDoMouseMove(p, -1);
                else
                    brush.fnDoLButtonUp(p, -1);
            }
        }
        // The brush wrote straight into the layer's image and mask, so the layer has to be marked
        // as changed here.
        L->fnMarkChanged(FRB_CHANGED_ALL);
    }
    return true;
}

// One save of the document; seconds, or -1 on failure.
double Save(CFrbDoc& doc, const std::string& target, DWORD fourcc, bool workFile) {
    ::unlink(target.c_str());
    // The same source object is passed to fnFillSaveInfo and to fnSaveAsVideo, so it has to live
    // until the save has returned.
    VideoSaveSource source;
    VIOSAVEINFO info{};
    info.dwSize = sizeof info;
    doc.fnFillSaveInfo(source, info, 1);
    // The format index is looked up from the AVI identifier and must be in place before the save
    // options are asked for.
    info.dwFormat = DWORD(zVideoGetFormatIndex(0, VIO_ID_AVI));
    if (zVideoGetSaveFileInfo(&info) <= 0) {
        std::fprintf(stderr, "paintsave: no AVI save options\n");
        return -1;
    }
    // The AVI format's save block: its code and quality come first, as in
    // its packed settings.
    if (!info.pPrivate) {
        std::fprintf(stderr, "paintsave: no AVI save block\n");
        return -1;
    }
    // The block is written as DWORDs, the code at index 0 and the quality at index 1. Both are set
    // before the clock starts.
    static_cast<DWORD*>(info.pPrivate)[0] = fourcc;
    static_cast<DWORD*>(info.pPrivate)[1] = kQuality;
    std::snprintf(info.szFileName, sizeof info.szFileName, "%s", target.c_str());
    if (workFile)
        FrbSaveVideoState().nSource = 1;
    // Only fnSaveAsVideo lies between the two clock readings. Filling in the options and freeing
    // them stay outside.
    const auto t0 = std::chrono::steady_clock::now();
    const int ok = doc.fnSaveAsVideo(source, info, 1);
    const double t = Seconds(t0);
    zVideoFreeSaveFileInfo(&info);
    if (!ok) {
        char text[300] = {};
        c32GetDLLErrorInfo(text, nullptr, nullptr, nullptr, nullptr, nullptr);
        std::fprintf(stderr, "save failed: %s\n", text);
        return -1;
    }
    return t;
}

double Ffmpeg(const std::string& raw, const std::string& out, int frames, bool mjpeg, int threads) {
    ::unlink(out.c_str());
    // Raw frames carry no header, so the pixel format, size and rate must stand before -i to
    // describe the input.
    std::string cmd = "ffmpeg -v error -y -f rawvideo -pix_fmt rgb24 -s 720x576 -r 25 -i '" + raw + "'";
    // Zero leaves the option out, and ffmpeg then picks its own number of threads.
    if (threads)
        cmd += " -threads " + std::to_string(threads);
    cmd += " -frames:v " + std::to_string(frames);
    cmd += mjpeg ? " -c:v mjpeg -q:v " + std::to_string(kFfmpegQ) + " -pix_fmt yuvj420p" : " -c:v rawvideo -pix_fmt bgr24";
    cmd += " '" + out + "'";
    const auto t0 = std::chrono::steady_clock::now();
    // The call waits for ffmpeg to end, so the time includes starting the shell and the tool and
    // reading the raw frames.
    const int rc = std::system(cmd.c_str());
    const double t = Seconds(t0);
    return rc == 0 ? t : -1;
}

double Psnr(const std::string& a, const std::string& b) {
    // The PSNR summary is logged at info level on standard error, hence -v info and the
    // redirection into the pipe.
    const std::string out = Run("ffmpeg -v info -i '" + a + "' -i '" + b + "' -lavfi psnr -f null - 2>&1");
    // The last match is the final summary. The offset of 8 is the length of the label, and atof
    // stops at the first character after the number.
    const size_t at = out.rfind("average:");
    return at == std::string::npos ? -1 : std::atof(out.c_str() + at + 8);
}

} // namespace

int main(int argc, char** argv) {
    int frames = 250;
    // The loop stops one short of the end, so --frames without a value is ignored. A value that is
    // no number reads as 0 and is clamped to 2.
    for (int i = 1; i + 1 < argc; ++i)
        if (!std::strcmp(argv[i], "--frames"))
            frames = std::clamp(std::atoi(argv[++i]), 2, 900);
    // mkdtemp writes the chosen name over the X characters, so this must be a writable array.
    char root[] = "/tmp/paintsave-XXXXXX";
    if (!::mkdtemp(root))
        return 2;
    ::setenv("KINOVIA_ROOT", root, 1);
    const std::string dir = root;
    const std::string clip = dir + "/base.avi", raw = dir + "/frames.rgb", work = dir + "/painted.zfb";
    // The source clip is a test pattern in a lossless codec with exactly the requested number of
    // frames, which the check on the document relies on.
    if (std::system(("ffmpeg -v error -y -f lavfi -i testsrc2=size=720x576:rate=25 -frames:v " +
                     std::to_string(frames) + " -c:v ffv1 '" + clip + "'")
                        .c_str()) != 0) {
        std::fprintf(stderr, "paintsave: ffmpeg is needed\n");
        return 2;
    }
    int status = 0;
    {
        kn::TestDriver driver;
        CFrbApp app;
        kn::AppTestRun run(driver, app);
        if (!run.Start(clip.c_str())) {
            std::fprintf(stderr, "paintsave: the program did not start\n");
            return 2;
        }
        driver.PumpUntilIdle();
        CFrbView* view = FrbActiveView();
        CFrbDoc* doc = view ? view->GetDocument() : nullptr;
        // The frame range includes both ends, hence the + 1. Painting starts only when the whole
        // clip was opened.
        if (!doc || doc->m_nLast - doc->m_nFirst + 1 != frames || !Paint(*doc)) {
            std::fprintf(stderr, "paintsave: no painted document\n");
            return 2;
        }
        // The composed frames for ffmpeg, not timed.
        {
            // The inner block closes the stream, so every byte is on file before ffmpeg reads it.
            std::ofstream out(raw, std::ios::binary);
            // Rows are packed without padding: 720 x 576 x 3 is 1244160 bytes a frame, about 311
            // MB for 250 frames.
            std::vector<BYTE> px(size_t(W) * H * 3);
            for (int f = doc->m_nFirst; f <= doc->m_nLast; ++f) {
                doc->fnGetFrameImage(f, nullptr, TRUE, px.data());
                out.write(reinterpret_cast<const char*>(px.data()), std::streamsize(px.size()));
            }
        }
        if (!doc->fnSaveNewWorkFile(work.c_str())) {
            std::fprintf(stderr, "paintsave: the work file was not saved\n");
            return 2;
        }
        // The document takes the work file's path only after that file was written.
        doc->SetPathName(work.c_str(), FALSE);
        std::printf("paintsave: %d frames of %d x %d, %d strokes each; MJPEG quality %d (ffmpeg -q:v %d)\n", frames, W,
                    H, STROKES, kQuality, kFfmpegQ);
        std::printf("%-28s %10s %10s %12s\n", "case", "frames/s", "ratio", "bytes");
        for (bool mjpeg : {true, false}) {
            const std::string codec = mjpeg ? "mjpeg" : "raw";
            const std::string ffOut = dir + "/ff1-" + codec + ".avi";
            const double t1 = Ffmpeg(raw, ffOut, frames, mjpeg, 1);
            const double tn = Ffmpeg(raw, dir + "/ffn-" + codec + ".avi", frames, mjpeg, 0);
            // A failed ffmpeg run gives 0 here, and the ratios below then print as 0 instead of
            // dividing by it. 250 frames in 2 s give 125.
            const double ff1 = t1 > 0 ? frames / t1 : 0;
            for (bool workFile : {false, true}) {
                const std::string ours = dir + "/ours-" + codec + (workFile ? "-work" : "-doc") + ".avi";
                const double t = Save(*doc, ours, mjpeg ? kMjpg : kDib, workFile);
                // A failed save turns the exit status to 1, but the remaining cases are still
                // measured.
                if (t < 0) {
                    status = 1;
                    continue;
                }
                const double fps = frames / t;
                std::printf("%-28s %10.1f %9.2fx %12lld", (codec + (workFile ? " work-file route" : " document route")).c_str(),
                            fps, ff1 > 0 ? fps / ff1 : 0, FileSize(ours));
                // The comparison runs after the save was timed and only for MJPEG, and its text
                // ends the row printed just above.
                if (mjpeg)
                    std::printf("   PSNR vs ffmpeg %.2f dB", Psnr(ours, ffOut));
                std::printf("\n");
            }
            std::printf("%-28s %10.1f %10s %12lld\n", ("ffmpeg " + codec + " -threads 1").c_str(), ff1, "1.00x",
                        FileSize(ffOut));
            std::printf("%-28s %10.1f %9.2fx %12lld\n", ("ffmpeg " + codec + " default threads").c_str(),
                        tn > 0 ? frames / tn : 0, tn > 0 && ff1 > 0 ? frames / tn / ff1 : 0,
                        FileSize(dir + "/ffn-" + codec + ".avi"));
        }
        std::printf("ratio: frames per second against single-threaded ffmpeg of the same codec\n");
        // The run is stopped while the driver and the application still exist; both are destroyed
        // at the end of this block, before their directory is removed.
        run.Stop();
    }
    std::system(("rm -rf '" + dir + "'").c_str());
    return status;
}
