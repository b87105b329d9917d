// The vector program's Create Video File against cairo and ffmpeg: the
// benchmarks' document of 40 objects on a 720 x 576 frame (BenchVxDocument.h),
// 250 frames at 25 fps.
//
// Ours: the document as Create Video File has it once its save dialog has
// returned (the record the dialog leaves: AVI, 'MJPG' at the quality of
// ffmpeg's -q:v 3, frame-based), written by zVideoSaveVideo pulling every frame
// through the program's host callback. Timed from the call to its return.
// Peer, in the same run: cairo draws the same 250 frames (bench_zvxframe's
// paths, styles and times) into 720 x 576 buffers whose BGR rows are piped
// to one "ffmpeg -threads 1 ... -c:v mjpeg -q:v 3". Timed from the first
// frame to ffmpeg's exit; its processor time with ffmpeg's (RUSAGE_CHILDREN).
// For information: the same with 'FFV1' on both sides, and rendering alone.
//
//   bench_vxvideo [--frames N] [--font file.ttf] [--keep folder]

#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench/common/BenchTimer.h"
#include "bench/common/BenchVxCairo.h"
#include "bench/common/BenchVxDocument.h"
#include "platform/kernel/Files.h"
#include "platform/mfc/CWinApp.h"
#include "platform/suite/z32video/Z32Video.h"
#include "platform/user/TestDriver.h"
#include "vectorapp/document/VxCreateVideo.h"
#include "vectorapp/document/VxDoc.h"
#include "vectorapp/resources/VxRcModule.h"

namespace {

using benchtimer::Timer;
using benchtimer::Times;

struct Doc : CVxDoc {
    Doc() { m_bAutoDelete = FALSE; }
};

double ChildrenCpu() {
    rusage u{};
    getrusage(RUSAGE_CHILDREN, &u);
    return u.ru_utime.tv_sec + u.ru_utime.tv_usec / 1e6 + u.ru_stime.tv_sec + u.ru_stime.tv_usec / 1e6;
}

long long FileSize(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 ? static_cast<long long>(st.st_size) : -1;
}

DWORD Code(const char* fourcc) {
    return mmioFOURCC(fourcc[0], fourcc[1], fourcc[2], fourcc[3]);
}

// The AVI settings' quality (ICQUALITY_*, the dword after the codec in the
// format's packed settings) through the library's packed form of the record.
bool SetQuality(VIOSAVEINFO& save, DWORD quality) {
    int size = 0;
    // 20 bytes of header, the 444-byte record, the size of the format's part.
    constexpr size_t kOwn = 20 + 444 + 4;
    if (zVideoPackSaveData(&save, nullptr, &size) <= 0 || size < static_cast<int>(kOwn + 8))
        return false;
    std::vector<BYTE> packed(static_cast<size_t>(size));
    if (zVideoPackSaveData(&save, packed.data(), &size) <= 0)
        return false;
    std::memcpy(&packed[kOwn + 4], &quality, 4);
    return zVideoUnPackSaveData(&save, packed.data(), size) > 0;
}

// The document's frames through the host callback into an AVI of the codec;
// the time of zVideoSaveVideo, or a negative wall time on failure.
Times Ours(CVxDoc& doc, const char* codec, DWORD quality, const std::string& path) {
    VIOSAVEINFO save{};
    VxFillSaveRecord(doc, save);
    save.dwFormat = static_cast<DWORD>(zVideoGetFormatIndex(0, VIO_ID_AVI));
    save.dwCompression = Code(codec);
    if (zVideoGetSaveFileInfo(&save) <= 0 || (quality && !SetQuality(save, quality)))
        return Times{-1, 0};
    std::snprintf(save.szFileName, sizeof save.szFileName, "%s", path.c_str());
    VxVideoHost host;
    host.pInfo = &save;
    host.pDoc = &doc;
    host.nFrameType = 0;
    VxVideoRun run(&host);
    if (!host.copy.fnRenderingPrepare(&doc.m_objs, CSized(1.0, 1.0))) {
        zVideoFreeSaveFileInfo(&save);
        return Times{-1, 0};
    }
    const Timer timer;
    const int result = zVideoSaveVideo(nullptr, &save, VxSaveVideoProc);
    const Times t = timer.Elapsed();
    zVideoFreeSaveFileInfo(&save);
    return result > 0 && !host.bFailed ? t : Times{-1, 0};
}

// Rendering alone: every frame through the host, as the callback gives it.
Times OursRendering(CVxDoc& doc, int frames) {
    VIOSAVEINFO save{};
    save.dwSize = sizeof save;
    save.wWidth = static_cast<WORD>(doc.m_nFrameWidth);
    save.wHeight = static_cast<WORD>(doc.m_nFrameHeight);
    save.dwFrames = static_cast<DWORD>(frames);
    save.wBitCount = 24;
    VxVideoHost host;
    host.pInfo = &save;
    host.pDoc = &doc;
    VxVideoRun run(&host);
    if (!host.copy.fnRenderingPrepare(&doc.m_objs, CSized(1.0, 1.0)))
        return Times{-1, 0};
    const Timer timer;
    for (int k = 0; k < frames; ++k)
        if (!host.RenderFrame(k))
            return Times{-1, 0};
    return timer.Elapsed();
}

// Cairo's frames piped to ffmpeg with the encoder's arguments; wall and
// processor time (this process's and ffmpeg's), or a negative wall time.
Times Peer(benchvxdoc::CairoFrames& cairo, int frames, const std::string& encoder, const std::string& path) {
    const std::string command = "ffmpeg -v error -y -threads 1 -f rawvideo -pix_fmt bgr24 -s " +
                                std::to_string(benchvxdoc::kWidth) + "x" + std::to_string(benchvxdoc::kHeight) +
                                " -r 25 -i - " + encoder + " '" + path + "'";
    std::vector<unsigned char> rows(static_cast<size_t>(benchvxdoc::kWidth) * benchvxdoc::kHeight * 3);
    const double childrenBefore = ChildrenCpu();
    const Timer timer;
    FILE* pipe = popen(command.c_str(), "w");
    if (!pipe)
        return Times{-1, 0};
    bool ok = true;
    for (int k = 0; k < frames && ok; ++k) {
        cairo.Draw(frames > 1 ? static_cast<double>(k) / (frames - 1) : 0.0);
        cairo_surface_t* s = cairo.Surface();
        const unsigned char* data = cairo_image_surface_get_data(s);
        const int stride = cairo_image_surface_get_stride(s);
        unsigned char* out = rows.data();
        for (int y = 0; y < benchvxdoc::kHeight; ++y) {
            const unsigned char* in = data + static_cast<size_t>(y) * stride;
            for (int x = 0; x < benchvxdoc::kWidth; ++x, in += 4, out += 3)
                out[0] = in[0], out[1] = in[1], out[2] = in[2];
        }
        ok = std::fwrite(rows.data(), 1, rows.size(), pipe) == rows.size();
    }
    const int status = pclose(pipe);
    Times t = timer.Elapsed();
    t.cpu += ChildrenCpu() - childrenBefore;
    return ok && status == 0 ? t : Times{-1, 0};
}

Times PeerRendering(benchvxdoc::CairoFrames& cairo, int frames) {
    const Timer timer;
    for (int k = 0; k < frames; ++k)
        cairo.Draw(frames > 1 ? static_cast<double>(k) / (frames - 1) : 0.0);
    return timer.Elapsed();
}

void Row(const char* name, int frames, const Times& t, long long bytes) {
    if (t.wall < 0) {
        std::printf("%-22s failed\n", name);
        return;
    }
    std::printf("%-22s %8.2f s wall %8.2f s processor %8.1f frames/s", name, t.wall, t.cpu, frames / t.wall);
    if (bytes >= 0)
        std::printf("  %10lld bytes", bytes);
    std::printf("\n");
}

} // namespace

int main(int argc, char** argv) {
    int frames = 250;
    const char* font = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
    const char* keep = nullptr;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (!std::strcmp(argv[i], "--frames"))
            frames = std::max(2, std::atoi(argv[i + 1]));
        else if (!std::strcmp(argv[i], "--font"))
            font = argv[i + 1];
        else if (!std::strcmp(argv[i], "--keep"))
            keep = argv[i + 1];
    }
    std::vector<benchvxdoc::Object> objects;
    if (!benchvxdoc::MakeObjects(font, &objects)) {
        std::fprintf(stderr, "cannot make the objects from the font %s\n", font);
        return 1;
    }
    kn::TestDriver driver;
    CWinApp app{"Vectoria"};
    if (!VxRcGetModule() || zVideoInit() <= 0) {
        std::fprintf(stderr, "the program's resources or the video file library are missing\n");
        return 1;
    }
    Doc doc;
    doc.m_nFrameWidth = benchvxdoc::kWidth;
    doc.m_nFrameHeight = benchvxdoc::kHeight;
    doc.m_nFrameCount = frames;
    doc.m_dFrameRate = 25.0;
    benchvxdoc::BuildList(objects, doc.m_objs);

    char temp[MAX_PATH] = "";
    GetTempPath(sizeof temp, temp);
    const std::string folder = keep ? std::string(keep) + "/" : std::string(temp);
    const std::string ours = folder + "vxvideo-ours.avi", peer = folder + "vxvideo-peer.avi",
                      oursFfv1 = folder + "vxvideo-ours-ffv1.avi", peerFfv1 = folder + "vxvideo-peer-ffv1.avi";
    benchvxdoc::CairoFrames cairo(objects, benchvxdoc::TurnSign());

    // Ours and the peer in turn, so that a change of the machine's load
    // falls on both alike.
    // The codec's quality for ffmpeg's -q:v 3: the platform's codecs take
    // quality q as the scale 31 - q * 29 / 10000.
    const Times oursMjpg = Ours(doc, "MJPG", 9700, ours);
    const Times peerMjpg = Peer(cairo, frames, "-c:v mjpeg -q:v 3", peer);
    const Times oursFfv1Times = Ours(doc, "FFV1", 0, oursFfv1);
    const Times peerFfv1Times = Peer(cairo, frames, "-c:v ffv1", peerFfv1);
    const Times oursRender = OursRendering(doc, frames);
    const Times peerRender = PeerRendering(cairo, frames);

    std::printf("%d frames of %d x %d at 25 fps, %d objects (fill, border, drop shadow; half sliding, half "
                "growing and turning)\n",
                frames, benchvxdoc::kWidth, benchvxdoc::kHeight, doc.m_objs.fnGetObjNo());
    Row("ours MJPG", frames, oursMjpg, FileSize(ours));
    Row("peer mjpeg -q:v 3", frames, peerMjpg, FileSize(peer));
    if (oursMjpg.wall > 0 && peerMjpg.wall > 0)
        std::printf("ratio peer / ours       %8.2f wall %8.2f processor (target >= 1)\n",
                    peerMjpg.wall / oursMjpg.wall, peerMjpg.cpu / oursMjpg.cpu);
    std::printf("for information:\n");
    Row("ours FFV1", frames, oursFfv1Times, FileSize(oursFfv1));
    Row("peer ffv1", frames, peerFfv1Times, FileSize(peerFfv1));
    Row("ours rendering", frames, oursRender, -1);
    Row("cairo rendering", frames, peerRender, -1);
    if (!keep)
        for (const std::string& p : {ours, peer, oursFfv1, peerFfv1})
            DeleteFile(p.c_str());
    doc.m_objs.fnDeleteAll();
    zVideoExit();
    const bool failed = oursMjpg.wall < 0 || peerMjpg.wall < 0;
    return failed ? 1 : 0;
}
