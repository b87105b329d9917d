// kvrender --play: the project previewed through the render engine's
// preview side into a window with sound. The preview cache is kept beside
// the project as "<project>.kvprev" and read again at the next start, so
// that a second run renders nothing.

#include "examples/kvrender/PlayMode.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "media/render/renderhost/PreviewApi.h"
#include "media/render/samplehost/SamplePlayback.h"
#include "platform/gdi/DeviceContext.h"
#include "platform/kernel/Root.h"
#include "platform/kernel/Threads.h"
#include "platform/suite/z32video/Z32Video.h"
#include "platform/suite/zkmgr/ZkMgr.h"
#include "platform/user/Input.h"
#include "platform/user/Messages.h"
#include "platform/user/Timers.h"
#include "platform/user/Window.h"

namespace fs = std::filesystem;
using namespace kvsample;

namespace {

// Shows a range of the project in a window with sound and keeps the preview cache for the next
// run. PlayProject starts the engine and then the preview side, restores or registers the
// project's cache, and prepares the preview on a child window. Playback ends through the message
// loop: Notify posts kEnded to g_frame, while Esc or closing the window posts the quit message.
// ScrubRange may follow once the preview has ended, and the cache is packed into its file before
// the window goes.
constexpr UINT kEnded = WM_APP + 1;
HWND g_frame = nullptr;

LRESULT CALLBACK FrameProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_KEYDOWN:
        if (wParam == VK_ESCAPE) {
            PostQuitMessage(0);
            return 0;
        }
        break;
    // DefWindowProc would destroy the window here. Only the loop is ended instead, because
    // PlayProject still needs the child window for scrubbing and destroys the frame itself at the
    // end.
    case WM_CLOSE:
        PostQuitMessage(0);
        return 0;
    default:
        break;
    }
    return DefWindowProc(hwnd, message, wParam, lParam);
}

// A key press that lands on the picture is passed to the frame, so Esc works whichever of the two
// windows has the focus.
LRESULT CALLBACK ChildProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_KEYDOWN && g_frame)
        return SendMessage(g_frame, message, wParam, lParam);
    return DefWindowProc(hwnd, message, wParam, lParam);
}

// Posting instead of sending lets the callback return at once; the loop in PlayProject then leaves
// and calls zpPreviewEnd outside the callback.
int CALLBACK Notify(void*, int code, int) {
    if (code == 1 && g_frame)
        PostMessage(g_frame, kEnded, 0, 0);
    return 0;
}

// False means the file could not be opened. An empty file gives true and an empty block, so the
// caller tests for that as well.
bool ReadFile(const std::string& path, std::vector<BYTE>* out) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    out->assign(std::istreambuf_iterator<char>(in), {});
    return true;
}

// Writes the block to a temporary name beside the target, then renames it.
bool WriteFileSafely(const std::string& path, const std::vector<BYTE>& data) {
    const std::string temporary = path + ".tmp";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        if (!out.write(reinterpret_cast<const char*>(data.data()), std::streamsize(data.size())))
            return false;
        // Closing here brings out a failed flush, which the destructor would swallow, and the file
        // has to be closed before it is renamed.
        out.close();
        if (!out)
            return false;
    }
    std::error_code ec;
    // The old file stays whole until this point, so a run broken off while writing leaves the
    // previous cache readable.
    fs::rename(temporary, path, ec);
    if (ec)
        fs::remove(temporary, ec);
    return !ec;
}

// What the preview did with the segments of the range: rendered now, taken
// from the cache or the host's partial data, played straight from their files.
struct Counts {
    int rendered = 0, cached = 0, direct = 0;
};

// Walks the preview side's segments, pictures first and then sound, and sorts those that touch
// [from, to) into direct ones and the rest. `renders` is the number of renders the preparation
// made; it splits the rest into rendered and cached.
Counts CountSegments(SampleHost& host, SamplePlayback& side, int from, int to, int renders) {
    Counts c;
    auto proc = SamplePlayback::PreviewProc();
    for (int kind : {1, 0}) {
        DSQUERYSEG q{};
        q.nSize = sizeof q;
        q.nStep = 1;
        q.nProject = host.Project();
        q.nSelection = DSSEL_ALL;
        q.nMinus20 = -1;
        q.nAudio = kind == 0;
        int count = 0;
        int* cell = &count;
        // Step 1 delivers the number of segments through `cell`, step 2 fills one item at a time,
        // and step 3 ends the query. A kind whose step 1 fails is left out of the counts.
        if (!proc(DSOP_SEGMENTS, &q, &cell, nullptr))
            continue;
        for (int i = 0; i < count; ++i) {
            DSSEGITEM item{};
            q.nStep = 2;
            q.nIndex = i;
            q.pItem = &item;
            // The range is half open: a segment that ends exactly at `from` or starts exactly at
            // `to` is not counted.
            if (!proc(DSOP_SEGMENTS, &q, nullptr, nullptr) || item.nEnd <= from || item.nStart >= to)
                continue;
            const SamplePlayback::Segment& sg = side.Segments()[DSSEGHANDLE(i, kind)];
            PreviewFileRef ref{};
            int size = sizeof ref;
            // Only a segment with a positive index is looked up in the host's cache. One without
            // an entry, or with another kind of file, falls to the cached count for now.
            if (sg.index > 0 && zkGetData(host.Cache(), ZP_CACHE_SEGMENTS, nullptr, &ref, &size, sg.index) &&
                (ref.nKind == 4 || ref.nKind == 8))
                ++c.direct;
            else
                ++c.cached;
        }
        q.nStep = 3;
        proc(DSOP_SEGMENTS, &q, nullptr, nullptr);
    }
    // So far `cached` holds all segments that are not direct. With 5 of them and 2 renders the
    // result is 2 rendered and 3 cached; with 7 renders it is 5 and 0, as the minimum keeps
    // `cached` from going below zero.
    c.rendered = std::min(renders, c.cached);
    c.cached -= c.rendered;
    return c;
}

} // namespace

// Drags the time marker through [from, to) frame by frame, forwards and
// then backwards, showing each frame and playing its sound; the positions
// scrubbed, or -1.
int ScrubRange(SampleHost& host, HWND window, int from, int to) {
    DSGV video{};
    video.dwSize = kDSGVSize;
    video.nProject = host.Project();
    video.wWidth = WORD(host.Width());
    video.wHeight = WORD(host.Height());
    video.wBitCount = 24;
    video.dwSelection = DSSEL_ALL;
    video.nFrameRate = host.FrameRate();
    WAVEFORMATEX wave{};
    wave.wFormatTag = WAVE_FORMAT_PCM;
    wave.nChannels = 2;
    wave.nSamplesPerSec = 48000;
    wave.wBitsPerSample = 16;
    // Two channels of 16 bits make 4 bytes a sample frame, and so 192000 bytes a second. These
    // fields must change together.
    wave.nBlockAlign = 4;
    wave.nAvgBytesPerSec = 48000 * 4;
    DSGA audio{};
    audio.dwSize = kDSGASize;
    audio.nProject = host.Project();
    audio.pFormat = &wave;
    audio.nFrameRate = host.FrameRate();
    DSSCRUB request{};
    request.dwSize = sizeof request;
    request.hWnd = window;
    request.nBlockFrames = 2;
    // The request holds pointers to `video` and `audio`, and `audio` one to `wave`; all three are
    // locals that outlive zpScrubEnd.
    request.pVideo = &video;
    request.pAudio = &audio;
    void* scrub = nullptr;
    if (!zpScrubBegin(&scrub, &request))
        return -1;
    std::vector<int> frames;
    // The number of frames before `from` is the index of the first frame in the range. All
    // positions below are frame indexes until FrameTime turns them into ticks.
    const int first = host.FrameCount(0, from), last = first + host.FrameCount(from, to);
    for (int f = first; f < last; ++f)
        frames.push_back(f);
    // The way back starts on the last frame again: indexes 10 to 12 give 10, 11, 12, 12, 11, 10,
    // so the result counts 6 positions for 3 frames.
    for (int f = last - 1; f >= first; --f)
        frames.push_back(f);
    // The frame rate is in thousandths of a frame per second: 25000 gives 40 ms. The lower bound
    // of 1 prevents a division by zero.
    const DWORD frameMs = DWORD(1000000 / std::max(1, host.FrameRate()));
    int done = 0;
    for (int f : frames) {
        const int time = host.FrameTime(f);
        // The product is formed in 64 bits, because time * 48000 leaves the range of a 32-bit int
        // from 44740 ticks on.
        const auto sample = static_cast<unsigned long>(static_cast<long long>(time) * 48000 / kTicksPerSecond);
        if (!zpScrub(scrub, static_cast<unsigned long>(time), sample, 1, 1, 0))
            break;
        ++done;
        MSG msg;
        // Waiting messages are handled between two positions, so the windows can repaint while the
        // script runs.
        while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessage(&msg);
        }
        Sleep(frameMs);
    }
    zpScrubEnd(scrub);
    // A step that failed leaves `done` short and gives -1. An empty range gives 0, which is no
    // failure.
    return done == int(frames.size()) ? done : -1;
}

int PlayProject(SampleHost& host, const std::string& projectPath, int from, int to, bool scrub, DWORD codec) {
    if (!host.StartEngine()) {
        std::fprintf(stderr, "kvrender: the render engine did not start\n");
        return 1;
    }
    SamplePlayback side(host);
    const std::string root = kn::RootFolder();
    const std::string ini = root + "/kvrender-play.ini", index = root + "/previews.idx";
    // An existing file is left alone to keep its settings. The temporary stream closes at the end
    // of the statement, so the file is complete before StartPreview gets its name.
    if (!fs::exists(ini))
        std::ofstream(ini) << "[PlayBack]\n";
    if (!side.StartPreview(ini, index)) {
        std::fprintf(stderr, "kvrender: the preview side did not start\n");
        return 1;
    }
    // Covers every return from here on. Being declared after `side`, it runs zpUninit before
    // `side` is destroyed.
    struct Uninit {
        ~Uninit() { zpUninit(); }
    } uninit;

    // The preview files' format: the project's size and rate, raw or in
    // Motion JPEG, 48 kHz stereo sound in wave files.
    SAVEDATA save{};
    if (!side.PreviewFormat(codec, &save)) {
        std::fprintf(stderr, "kvrender: no format for the preview files\n");
        return 1;
    }
    // Declared only once PreviewFormat has filled `save`, and destroyed before `uninit`, so the
    // format is freed while the preview side is still up.
    struct FreeSave {
        SAVEDATA* save;
        ~FreeSave() { zVideoFreeSaveFileInfo(save); }
    } freeSave{&save};
    DSSAVEVIDEO output{};
    output.dwSize = sizeof output;
    output.nProject = host.Project();
    output.pSave = &save;
    DSUPPACK pack{};
    pack.dwSize = sizeof pack;
    std::snprintf(pack.szPath, sizeof pack.szPath, "%s", projectPath.c_str());
    pack.nInstance = host.Project();
    pack.pSave = &output;

    // The project's preview cache from its last run, or a new registration.
    const std::string kept = projectPath + ".kvprev";
    std::vector<BYTE> block;
    int project = 0;
    // With no file, or an empty one, `project` stays 0 and the registration below takes over.
    if (ReadFile(kept, &block) && !block.empty()) {
        if (!zpUnpackEx(&pack, block.data(), block.size(), &project))
            std::fprintf(stderr, "kvrender: %s is damaged; the preview starts afresh\n", kept.c_str());
    }
    // Success with a project number of 0 counts as a failure too, since 0 stands for no project
    // here.
    if (!project && (!zpRegProject(projectPath.c_str(), &project, 0) || !project)) {
        std::fprintf(stderr, "kvrender: the project could not be registered for preview files\n");
        return 1;
    }
    zpSetActiveProject(project);
    // The same `pack` serves zpPack at the end, which needs the number that only now is known.
    pack.nProject = project;

    WNDCLASSA frameClass{};
    frameClass.lpfnWndProc = &FrameProc;
    frameClass.lpszClassName = "KvRenderPlay";
    frameClass.hbrBackground = static_cast<HBRUSH>(GetStockObject(GRAY_BRUSH));
    RegisterClass(&frameClass);
    WNDCLASSA childClass{};
    childClass.lpfnWndProc = &ChildProc;
    childClass.lpszClassName = "KvRenderPreview";
    childClass.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    RegisterClass(&childClass);
    RECT r{0, 0, host.Width(), host.Height()};
    // Enlarges the rectangle by caption and borders, so that the client area has exactly the
    // project's size and the child fills it.
    AdjustWindowRectEx(&r, WS_OVERLAPPEDWINDOW, FALSE, 0);
    g_frame = CreateWindowEx(0, "KvRenderPlay", "kvrender preview", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0,
                             r.right - r.left, r.bottom - r.top, nullptr, nullptr, nullptr, nullptr);
    HWND child = g_frame ? CreateWindowEx(0, "KvRenderPreview", "", WS_CHILD | WS_VISIBLE, 0, 0, host.Width(),
                                          host.Height(), g_frame, nullptr, nullptr, nullptr)
                         : nullptr;
    if (!child) {
        std::fprintf(stderr, "kvrender: the preview window could not be made\n");
        return 1;
    }
    SetFocus(g_frame);

    DSPREVIEW request = side.PreviewRequest(child, &save, project, from, to);
    request.pfnNotify = &Notify;
    // The counter is read before and after zpPreviewBegin; the difference is what this preparation
    // rendered.
    const int rendersBefore = side.PreviewRenders();
    void* preview = nullptr;
    int render = 1;
    if (!zpPreviewBegin(&preview, &request, &render)) {
        std::fprintf(stderr, "kvrender: the preview could not be prepared (%s)\n", side.LastRenderError().c_str());
        return 1;
    }
    Counts c = CountSegments(host, side, from, to, side.PreviewRenders() - rendersBefore);
    std::printf("kvrender: preview %.2f-%.2f s: %d segments rendered, %d cached, %d played directly\n",
                double(from) / kTicksPerSecond, double(to) / kTicksPerSecond, c.rendered, c.cached, c.direct);
    // The loop below runs until playing ends, so without the flush a reader on a pipe would get
    // the line late.
    std::fflush(stdout);
    int status = 0;
    // A failure here only skips the loop and the scrubbing. The preview is still ended and the
    // cache packed, so what was rendered is kept.
    if (!zpPreview(preview, 0)) {
        std::fprintf(stderr, "kvrender: the preview does not play\n");
        status = 1;
    }
    MSG msg;
    while (status == 0 && GetMessage(&msg, nullptr, 0, 0)) {
        if (msg.message == kEnded)
            break;
        TranslateMessage(&msg);
        DispatchMessage(&msg);
    }
    zpPreviewEnd(preview);
    if (scrub && status == 0) {
        int n = ScrubRange(host, child, from, to);
        if (n < 0) {
            std::fprintf(stderr, "kvrender: scrubbing failed\n");
            status = 1;
        } else {
            std::printf("kvrender: scrubbed %d positions forwards and backwards\n", n);
            std::fflush(stdout);
        }
    }

    unsigned long size = 0;
    // The first call, without a buffer, asks for the size and the second fills the block. A cache
    // that cannot be written costs a message but leaves the exit status as it is.
    if (zpPack(&pack, &size, nullptr) && size > 0) {
        std::vector<BYTE> out(size);
        if (!zpPack(&pack, &size, out.data()) || !WriteFileSafely(kept, out))
            std::fprintf(stderr, "kvrender: %s could not be written\n", kept.c_str());
    }
    DestroyWindow(g_frame);
    // Notify and ChildProc test this handle, so a late call finds no window to address.
    g_frame = nullptr;
    return status;
}
