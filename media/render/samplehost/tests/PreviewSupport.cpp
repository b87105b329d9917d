/*
 * Builds a small project and drives it through the preview functions for the tests. The
 * constructor starts the engine, the preview side and a window in that order, and ok() turns true
 * once the last step succeeds, so it is checked before anything else is used. AddSixSegments then
 * fills the timeline, after which previews can be played and the project packed. Requests and pack
 * records point into the session's save data, so they must not outlive the session.
 */
#include "media/render/samplehost/tests/PreviewSupport.h"

#include <fstream>

#include "files/proxycache/Pfm.h"
#include "platform/gdi/DeviceContext.h"
#include "platform/suite/z32video/Z32Video.h"
#include "platform/user/Window.h"
#include "tests/TestSupport.h"
#include "platform/suite/z32comm/ErrInfo.h"
#include <gtest/gtest.h>

using namespace kvsample;

namespace prtest {

namespace {

LRESULT CALLBACK PlainProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    return DefWindowProc(hwnd, message, wParam, lParam);
}

} // namespace

std::string MakeClip(const std::string& name, const std::string& source, int frames) {
    std::string path = kntest::ScratchFolder(name) + "/" + name + ".avi";
    // Gives, for example, "testsrc2=size=32x24:rate=25", a picture source that ffmpeg generates
    // itself, so no media files are needed.
    std::string graph = source + "=size=" + std::to_string(W) + "x" + std::to_string(H) + ":rate=25";
    if (kntest::RunTool({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", graph, "-frames:v",
                         std::to_string(frames), "-c:v", "mjpeg", "-q:v", "3", path}) != 0)
        return std::string();
    return path;
}

std::string MakeTone(const std::string& name, double seconds, int frequency) {
    std::string path = kntest::ScratchFolder(name) + "/" + name + ".wav";
    std::string graph = "sine=frequency=" + std::to_string(frequency) + ":sample_rate=48000:duration=" +
                        std::to_string(seconds);
    // The sine source is mono; "-ac 2" makes it the stereo sound the tests expect. An empty path
    // tells the caller that the tool failed.
    if (kntest::RunTool({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", graph, "-ac", "2", "-c:a",
                         "pcm_s16le", path}) != 0)
        return std::string();
    return path;
}

Session::Session(const std::string& prefix, bool registerProject) {
    host = std::make_unique<SampleHost>(W, H, kRate);
    // This and the later early returns leave ok_ false, so the destructor has to cope with a
    // session built halfway.
    if (!host->StartEngine())
        return;
    side = std::make_unique<SamplePlayback>(*host);
    std::string root = kntest::RootFolder();
    std::string ini = root + "/preview.ini";
    std::ofstream(ini) << "[PlayBack]\n";
    if (!side->StartPreview(ini, root + "/previews.idx", prefix))
        return;
    // Without registration, project stays 0 until a caller stores the id that unpacking returns.
    if (registerProject &&
        (!zpRegProject((root + "/project.kvp").c_str(), &project, 0) || !zpSetActiveProject(project)))
        return;
    if (!side->PreviewFormat(mmioFOURCC('M', 'J', 'P', 'G'), &save))
        return;
    WNDCLASSA wc{};
    wc.lpfnWndProc = &PlainProc;
    wc.lpszClassName = "PreviewTestWindow";
    wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    // The result is not checked because a later session in the same process finds the class
    // already registered. A missing class shows up as a null window below.
    RegisterClass(&wc);
    project_path = root + "/project.kvp";
    window = CreateWindowEx(0, "PreviewTestWindow", "Preview", WS_POPUP | WS_VISIBLE, 0, 0, W, H, nullptr,
                            nullptr, nullptr, nullptr);
    ok_ = window != nullptr;
}

Session::~Session() {
    if (window)
        DestroyWindow(window);
    // Handles messages left over from destroying the window before the preview functions are shut
    // down.
    driver.PumpUntilIdle();
    zpUninit();
    // save starts zeroed, so a constructor that stopped before filling it leaves nothing to free.
    if (save.dwSize)
        zVideoFreeSaveFileInfo(&save);
    // The playback side was built on *host, so it goes first.
    side.reset();
    host.reset();
}

void Session::AddSixSegments(const Session* clips) {
    if (clips) {
        clipA = clips->clipA;
        clipB = clips->clipB;
        tone = clips->tone;
    } else {
        // Thirty frames are enough: the furthest use starts at frame 8 and lasts 8 frames, ending
        // at 16.
        clipA = MakeClip("a", "testsrc2", 30);
        clipB = MakeClip("b", "mandelbrot", 30);
        tone = MakeTone("tone", 3.0);
    }
    // from and to are timeline frames turned into host time by Tick. The brightness is set on
    // plain items too; the correct flag is what tells them apart.
    auto add = [&](int from, int to, const std::string& file, int in, bool correct) {
        VideoItem v;
        v.track = 1;
        v.start = Tick(from);
        v.end = Tick(to);
        v.file = file;
        v.in = in;
        v.correct = correct;
        v.correction.brightness = 0.1;
        return host->AddVideo(v);
    };
    video.push_back(add(0, 8, clipA, 0, false));
    video.push_back(add(8, 16, clipB, 0, true));
    video.push_back(add(16, 24, clipA, 8, false));
    VideoItem colour;
    colour.track = 1;
    colour.start = Tick(24);
    colour.end = Tick(32);
    colour.colour = RGB(200, 40, 10);
    coloured = host->AddVideo(colour);
    video.push_back(coloured);
    video.push_back(add(32, 40, clipB, 0, true));
    video.push_back(add(40, 48, clipB, 8, true));
    AudioItem a;
    a.track = 1;
    a.start = 0;
    a.end = Tick(48);
    a.file = tone;
    audio.push_back(host->AddAudio(a));
}

DSPREVIEW Session::Request(int from, int to, bool withVideo, bool withAudio) {
    DSPREVIEW r = side->PreviewRequest(window, &save, project, Tick(from), Tick(to));
    r.bVideo = withVideo;
    r.bAudio = withAudio;
    return r;
}

int Session::Begin(DSPREVIEW& request, void** handle, int* render, int renderIn) {
    *render = renderIn;
    // render works both ways: it carries renderIn into the call and the result back out.
    return zpPreviewBegin(handle, &request, render);
}

DSUPPACK Session::Pack() {
    DSUPPACK pack{};
    pack.dwSize = sizeof pack;
    pack.nProject = project;
    std::snprintf(pack.szPath, sizeof pack.szPath, "%s", project_path.c_str());
    pack.nInstance = host->Project();
    // A member, not a local, because the returned record points to it. Another call to Pack
    // refills it, so earlier records see the new contents.
    packSave = DSSAVEVIDEO{};
    packSave.dwSize = sizeof packSave;
    packSave.nProject = host->Project();
    packSave.pSave = &save;
    pack.pSave = &packSave;
    // A marker the tests look for in the packed header and again in the record after unpacking.
    pack.nHostValue = 0x5A5A;
    return pack;
}

std::vector<BYTE> Session::PackBlock() {
    DSUPPACK pack = Pack();
    unsigned long size = 0;
    // The first call, without a buffer, asks for the size. A block smaller than its 360-byte
    // header cannot be valid.
    if (!zpPack(&pack, &size, nullptr) || size < 360)
        return {};
    // The nonzero filler exposes bytes that zpPack leaves unwritten, since the layout test expects
    // zeros in the unused fields.
    std::vector<BYTE> block(size, 0xEE);
    unsigned long written = 0;
    if (!zpPack(&pack, &written, block.data()) || written != size)
        return {};
    return block;
}

int Session::PreviewAll(int from, int to, bool* played, bool withAudio) {
    DSPREVIEW r = Request(from, to, true, withAudio);
    // The side's render counter keeps running, so the result is the difference between its values
    // before and after.
    int before = side->PreviewRenders();
    void* h = nullptr;
    int render = 0;
    if (!Begin(r, &h, &render)) {
        if (played)
            *played = false;
        // Tells a preview that never began from one that rendered nothing, which gives 0.
        return -1;
    }
    // A finish notice from an earlier preview would otherwise end the wait below at once.
    side->ClearNotices();
    bool ok = zpPreview(h, 0) == 1;
    if (!ok) {
        char text[600] = {};
        int code = 0, module = 0, function = 0;
        c32GetDLLErrorInfo(text, &code, nullptr, &module, &function, nullptr);
        ADD_FAILURE() << "zpPreview failed: " << code << " " << module << "/" << function << " " << text;
    }
    // Moves the test clock on by 100 up to 40 times, so a preview that never sends its finish
    // notice, code 1, cannot hang the test.
    for (int i = 0; ok && i < 40; ++i) {
        driver.Advance(100);
        bool finished = false;
        for (auto& n : side->Notices())
            finished = finished || n.code == 1;
        if (finished)
            break;
    }
    bool finished = false;
    for (auto& n : side->Notices())
        finished = finished || n.code == 1;
    if (played)
        *played = ok && finished;
    // Also reached when zpPreview failed, because the handle from Begin still has to be ended.
    zpPreviewEnd(h);
    return side->PreviewRenders() - before;
}

DSGV Session::VideoRequest() const {
    DSGV v{};
    v.dwSize = kDSGVSize;
    v.nProject = host->Project();
    v.wWidth = W;
    v.wHeight = H;
    v.wBitCount = 24;
    v.dwSelection = DSSEL_ALL;
    v.nFrameRate = kRate;
    return v;
}

WAVEFORMATEX Session::Wave() {
    WAVEFORMATEX w{};
    w.wFormatTag = WAVE_FORMAT_PCM;
    w.nChannels = 2;
    w.nSamplesPerSec = 48000;
    w.wBitsPerSample = 16;
    // Two channels of 2 bytes make 4 bytes per sample frame, hence 48000 * 4 = 192000 bytes a
    // second.
    w.nBlockAlign = 4;
    w.nAvgBytesPerSec = 48000 * 4;
    return w;
}

DSGA Session::AudioRequest(WAVEFORMATEX* format) const {
    DSGA a{};
    a.dwSize = kDSGASize;
    a.nProject = host->Project();
    // The request keeps the caller's pointer, so the format must live as long as the request. The
    // fixture holds both as members.
    a.pFormat = format;
    a.nFrameRate = kRate;
    return a;
}

void SixSegmentTest::SetUp() {
    // The skip returns from this function alone, so a derived SetUp carries on and must ask
    // Started() first.
    if (!kntest::HaveTool("ffmpeg"))
        GTEST_SKIP() << "ffmpeg is missing";
    s = std::make_unique<Session>();
    ASSERT_TRUE(s->ok());
    s->AddSixSegments();
    video = s->VideoRequest();
    wave = Session::Wave();
    audio = s->AudioRequest(&wave);
}

std::string Session::PreviewPath(int file) const {
    char path[260] = {};
    if (!pfmLockPrvFile(project, file, path))
        return std::string();
    // The lock was needed just to learn the path. Locks are not counted, so call this while no
    // preview holds the file, or its lock ends here too.
    pfmUnlockPrvFile(project, file);
    return path;
}

} // namespace prtest
