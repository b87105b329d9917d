// The transition masks of Paste over Frames: 100 steps of a 720 x 576 mask
// at each soft-edge level, made by the dialog's mask maker (threshold of the
// built-in pattern, box blur, the paste mask multiplied in), against ffmpeg
// blurring the same thresholded masks with its box blur of the same reach
// on one thread, in the same run. Prints the time per mask of each and the
// ratio (ffmpeg's time over ours: above 1 is faster than ffmpeg).

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "bench/common/BenchTimer.h"
#include "bench/common/BenchTools.h"
#include "paintapp/dialogs/FadeMask.h"
#include "paintapp/dialogs/MultiFramePasteDlg.h"
#include "platform/mfc/CWinApp.h"
#include "platform/suite/z32base/Buf32.h"
#include "platform/user/TestDriver.h"

namespace {

constexpr int W = 720, H = 576, kSteps = 100;

// The thresholded masks of every step, packed, for ffmpeg.
bool WriteSteps(HBUF32 pattern, const std::string& path) {
    void* p = nullptr;
    if (!buf32Lock(pattern, BUF32_LOCK_READ, &p))
        return false;
    std::ofstream out(path, std::ios::binary);
    std::vector<BYTE> step(size_t(W) * H);
    for (int i = 0; i < kSteps; ++i) {
        FrbThresholdMask(static_cast<const BYTE*>(p), step.size(), FrbFadeThreshold(kSteps, i, FALSE), FALSE,
                         step.data());
        out.write(reinterpret_cast<const char*>(step.data()), static_cast<std::streamsize>(step.size()));
    }
    buf32Unlock(pattern);
    return bool(out);
}

} // namespace

int main() {
    char root[] = "/tmp/paintmasks-XXXXXX";
    if (!::mkdtemp(root))
        return 2;
    ::setenv("KINOVIA_ROOT", root, 1);
    const std::string raw = std::string(root) + "/masks.raw";
    int status = 0;
    {
        kn::TestDriver driver;
        CWinApp app{"paintmasks"};
        HBUF32 paste = nullptr;
        const BYTE full = 255;
        if (!buf32Alloc(&paste, 8, W, H, 1, &full)) {
            std::fprintf(stderr, "paintmasks: no memory\n");
            return 2;
        }
        std::printf("paintmasks: %d steps of %d x %d; the built-in pattern; load %s", kSteps, W, H,
                    [] {
                        static char text[64] = "?\n";
                        if (FILE* f = std::fopen("/proc/loadavg", "r")) {
                            if (!std::fgets(text, sizeof text, f))
                                text[0] = 0;
                            std::fclose(f);
                        }
                        return text;
                    }());
        std::printf("%-6s %-6s %14s %16s %8s %18s\n", "level", "reach", "ours ms/mask", "ffmpeg ms/mask", "ratio",
                    "ffmpeg blur alone");
        bool written = false;
        for (int level = 1; level <= 3; ++level) {
            CMultiFramePasteDlg dialog;
            dialog.m_nCount = kSteps;
            dialog.m_nSoftLevel = level;
            if (!dialog.fnLoadDefaultPattern()) {
                std::fprintf(stderr, "paintmasks: no pattern\n");
                status = 2;
                break;
            }
            // The pattern at the mask's size once, outside the timing.
            HBUF32 first = nullptr;
            if (!dialog.fnMakeFadeMask(paste, &first, 0)) {
                status = 2;
                break;
            }
            buf32Free(first);
            if (!written && !(written = WriteSteps(dialog.m_hPattern, raw))) {
                status = 2;
                break;
            }
            // ffmpeg reading the masks and passing them on unchanged.
            static const double idle = benchtimer::RunTool({"ffmpeg", "-v", "error", "-threads", "1", "-filter_threads",
                                                            "1", "-f", "rawvideo", "-pix_fmt", "gray", "-s", "720x576",
                                                            "-i", raw, "-vf", "null", "-f", "null", "-"});
            benchtimer::Timer timer;
            for (int i = 0; i < kSteps; ++i) {
                HBUF32 mask = nullptr;
                if (!dialog.fnMakeFadeMask(paste, &mask, i)) {
                    status = 2;
                    break;
                }
                buf32Free(mask);
            }
            const double ours = timer.Elapsed().wall * 1000.0 / kSteps;
            const int r = FrbBoxBlurWindow(W, H, level).nRadius;
            const double ff = benchtimer::RunTool({"ffmpeg", "-v", "error", "-threads", "1", "-filter_threads", "1",
                                                   "-f", "rawvideo", "-pix_fmt", "gray", "-s", "720x576", "-i", raw,
                                                   "-vf", "boxblur=lr=" + std::to_string(r) + ":lp=1", "-f", "null",
                                                   "-"});
            if (ff < 0) {
                std::fprintf(stderr, "paintmasks: ffmpeg is needed\n");
                status = 2;
                break;
            }
            const double theirs = ff * 1000.0 / kSteps;
            const double alone = (ff - idle) * 1000.0 / kSteps;
            std::printf("%-6d %-6d %14.3f %16.3f %7.2fx %12.3f %5.2fx\n", level, r, ours, theirs, theirs / ours, alone,
                        alone / ours);
        }
        buf32Free(paste);
        std::printf("ratio: ffmpeg's time over ours. ffmpeg's whole run includes its start-up and reading the "
                    "masks; its blur alone takes off a run with no filter. Ours includes the threshold, the paste "
                    "mask and a new mask per step\n");
    }
    std::remove(raw.c_str());
    ::rmdir(root);
    return status;
}
