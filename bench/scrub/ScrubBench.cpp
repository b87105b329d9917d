// Scrubbing the render benchmark's project (kvrender's demonstration: two
// 31 s clips of 720 x 576 MJPEG at 25 fps with sound, clip 1 corrected,
// clip 2 with added noise, a 2 s cross-fade at 29 s): 200 seeded random
// positions, then a forward drag of one frame per call from 28 s across the
// cross-fade. Each scrub is timed from zpScrub until its frame is drawn
// into the (headless) window, after its sound block of 10 frames was
// queued; synchronously (UseThread 0) and on the scrub thread, each in a
// process of its own, since the setting is read when the library loads.
//
// The peer, in this process: libavformat and libavcodec seek both sources
// to each position (the key frame, then decoding up to the position), the
// same filter graph as the render benchmark's ffmpeg run goes through
// libavfilter for that one frame, and the frame comes out as bgr24. The
// peer uses one thread, as the render benchmark's peer does.
//
// Also the time from zpPreviewBegin to the first frame a timeline preview
// of 28-32 s draws, with a cold and then a warm preview cache.
//
// The machine may be busy with other work whose load comes and goes, so the
// three measurements (ours synchronous, ours threaded, the peer) take turns
// in three rounds and each figure is over the times of all rounds.
//
// Usage: bench_scrub [positions, default 200]

#include <dlfcn.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <numeric>
#include <random>
#include <sstream>
#include <string>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavfilter/avfilter.h>
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavformat/avformat.h>
#include <libavutil/opt.h>
}

#include "media/render/renderhost/PreviewApi.h"
#include "media/render/renderhost/RenderEngine.h"
#include "media/render/samplehost/SampleHost.h"
#include "media/render/samplehost/SamplePlayback.h"
#include "platform/gdi/DrawDib.h"
#include "platform/kernel/Root.h"
#include "platform/suite/z32video/Z32Video.h"
#include "platform/user/Messages.h"
#include "platform/user/Window.h"

namespace fs = std::filesystem;
using namespace kvsample;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kWidth = 720, kHeight = 576, kRate = 25000, kFps = 25, kSamplesPerFrame = 1920;
constexpr int kProjectFrames = 60 * kFps, kDragFrom = 28 * kFps;

double Ms(Clock::time_point a, Clock::time_point b) {
    return std::chrono::duration<double, std::milli>(b - a).count();
}

// ---- frames drawn ------------------------------------------------------------------

// Every DrawDib drawing of this process is counted on its way to the
// display library: the scrub draws its frame last, and a timeline
// preview's playback draws each frame it shows.
std::mutex g_drawLock;
std::condition_variable g_drawn;
long long g_draws = 0;
Clock::time_point g_drawnAt; // when the last drawing was done

long long Draws() {
    std::lock_guard<std::mutex> hold(g_drawLock);
    return g_draws;
}

Clock::time_point LastDrawn() {
    std::lock_guard<std::mutex> hold(g_drawLock);
    return g_drawnAt;
}

// Waits until more than `seen` drawings were made, dispatching this
// thread's messages meanwhile; false after 10 s.
bool WaitForDraw(long long seen) {
    const auto until = Clock::now() + std::chrono::seconds(10);
    std::unique_lock<std::mutex> hold(g_drawLock);
    while (g_draws <= seen) {
        if (Clock::now() > until)
            return false;
        hold.unlock();
        MSG msg;
        while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessage(&msg);
        }
        hold.lock();
        g_drawn.wait_for(hold, std::chrono::milliseconds(1), [&] { return g_draws > seen; });
    }
    return true;
}

} // namespace

BOOL DrawDibDraw(HDRAWDIB hdd, HDC dc, int xDst, int yDst, int dxDst, int dyDst,
                 const BITMAPINFOHEADER* header, const void* bits, int xSrc, int ySrc, int dxSrc, int dySrc,
                 UINT flags) {
    using Fn = BOOL (*)(HDRAWDIB, HDC, int, int, int, int, const BITMAPINFOHEADER*, const void*, int, int,
                        int, int, UINT);
    static Fn next = [] {
        Dl_info self{};
        auto own = &DrawDibDraw;
        return dladdr(reinterpret_cast<void*>(own), &self) && self.dli_sname
                   ? reinterpret_cast<Fn>(dlsym(RTLD_NEXT, self.dli_sname))
                   : nullptr;
    }();
    if (!next) {
        std::fprintf(stderr, "the display library's DrawDibDraw was not found\n");
        std::exit(1);
    }
    const BOOL ok = next(hdd, dc, xDst, yDst, dxDst, dyDst, header, bits, xSrc, ySrc, dxSrc, dySrc, flags);
    {
        std::lock_guard<std::mutex> hold(g_drawLock);
        ++g_draws;
        g_drawnAt = Clock::now();
    }
    g_drawn.notify_all();
    return ok;
}

namespace {

// ---- positions and figures ----------------------------------------------------------

std::vector<int> RandomFrames(int count) {
    std::mt19937 random(20261218);
    std::uniform_int_distribution<int> pick(0, kProjectFrames - 1);
    std::vector<int> frames;
    while (int(frames.size()) < count) {
        const int f = pick(random);
        if (frames.empty() || frames.back() != f)
            frames.push_back(f);
    }
    return frames;
}

std::vector<int> DragFrames(int count) {
    std::vector<int> frames;
    for (int i = 0; i < count; ++i)
        frames.push_back(kDragFrom + i);
    return frames;
}

struct Figures {
    double p50 = 0, p95 = 0, max = 0;
};

Figures Summarise(std::vector<double> ms) {
    Figures f;
    if (ms.empty())
        return f;
    std::sort(ms.begin(), ms.end());
    auto at = [&](double q) { return ms[std::min(ms.size() - 1, size_t(q * double(ms.size() - 1) + 0.5))]; };
    f.p50 = at(0.50);
    f.p95 = at(0.95);
    f.max = ms.back();
    return f;
}

std::string Line(const std::string& name, const std::vector<double>& ms) {
    std::ostringstream out;
    out << name;
    for (double v : ms)
        out << ' ' << v;
    return out.str();
}

// ---- ours: the preview side over the sample host --------------------------------------

struct Ours {
    SampleHost host{kWidth, kHeight, kRate};
    std::unique_ptr<SamplePlayback> side;
    SAVEDATA save{};
    HWND window = nullptr;
    int project = 0;
    bool started = false;

    Ours(const std::string& clip1, const std::string& clip2) {
        AddDemoProject(host, clip1, clip2);
        if (!host.StartEngine())
            return;
        side = std::make_unique<SamplePlayback>(host);
        const std::string root = kn::RootFolder(), ini = root + "/bench-scrub.ini",
                          index = root + "/previews.idx";
        std::ofstream(ini) << "[PlayBack]\n";
        if (!side->StartPreview(ini, index))
            return;
        if (!zpRegProject((root + "/bench.kvp").c_str(), &project, 0) || !zpSetActiveProject(project))
            return;
        if (!side->PreviewFormat(0x47504A4Du, &save)) // MJPG
            return;
        WNDCLASSA wc{};
        wc.lpfnWndProc = &DefWindowProc;
        wc.lpszClassName = "BenchScrubWindow";
        RegisterClass(&wc);
        window = CreateWindowEx(0, "BenchScrubWindow", "scrub", WS_POPUP | WS_VISIBLE, 0, 0, kWidth, kHeight,
                                nullptr, nullptr, nullptr, nullptr);
        started = window != nullptr;
    }
    ~Ours() {
        if (window)
            DestroyWindow(window);
        zpUninit();
        if (save.dwSize)
            zVideoFreeSaveFileInfo(&save);
    }

    // Milliseconds from zpPreviewBegin to the first frame drawn; -1 on failure.
    double FirstPreviewFrame(int* rendered) {
        DSPREVIEW r = side->PreviewRequest(window, &save, project, host.FrameTime(kDragFrom),
                                           host.FrameTime(32 * kFps));
        const int before = side->PreviewRenders();
        void* preview = nullptr;
        int render = 1;
        const long long seen = Draws();
        const auto t0 = Clock::now();
        if (!zpPreviewBegin(&preview, &r, &render))
            return -1;
        // The first frame's drawing (the next is 40 ms later).
        const bool shown = zpPreview(preview, 0) && WaitForDraw(seen);
        const auto t1 = LastDrawn();
        zpPreviewEnd(preview);
        *rendered = side->PreviewRenders() - before;
        return shown ? Ms(t0, t1) : -1;
    }

    // Milliseconds of each scrub of `frames`; empty on failure.
    std::vector<double> Scrub(const std::vector<int>& frames, bool threaded) {
        DSGV video{};
        video.dwSize = kDSGVSize;
        video.nProject = host.Project();
        video.wWidth = kWidth;
        video.wHeight = kHeight;
        video.wBitCount = 24;
        video.dwSelection = DSSEL_ALL;
        video.nFrameRate = kRate;
        WAVEFORMATEX wave{WAVE_FORMAT_PCM, 2, 48000, 48000 * 4, 4, 16, 0};
        DSGA audio{};
        audio.dwSize = kDSGASize;
        audio.nProject = host.Project();
        audio.pFormat = &wave;
        audio.nFrameRate = kRate;
        audio.dwSelection = DSSEL_ALL;
        DSSCRUB request{};
        request.dwSize = sizeof request;
        request.hWnd = window;
        request.nBlockFrames = 0; // 10 frames
        request.pVideo = &video;
        request.pAudio = &audio;
        void* scrub = nullptr;
        if (!zpScrubBegin(&scrub, &request))
            return {};
        std::vector<double> ms;
        for (int f : frames) {
            const long long seen = Draws();
            const auto t0 = Clock::now();
            if (!zpScrub(scrub, static_cast<unsigned long>(host.FrameTime(f)),
                         static_cast<unsigned long>(f) * kSamplesPerFrame, 1, 1, 0)) {
                ms.clear();
                break;
            }
            // Synchronously the frame is drawn when zpScrub returns; the
            // thread is waited for, and timed to the end of its drawing.
            if (threaded ? !WaitForDraw(seen) : Draws() <= seen) {
                ms.clear();
                break;
            }
            ms.push_back(Ms(t0, threaded ? LastDrawn() : Clock::now()));
        }
        zpScrubEnd(scrub);
        return ms;
    }
};

// One of our runs, in this process: prints "name ms ms ..." lines.
int RunOurs(const std::string& mode, const std::string& clip1, const std::string& clip2, int count) {
    Ours ours(clip1, clip2);
    if (!ours.started) {
        std::fprintf(stderr, "the preview side did not start\n");
        return 1;
    }
    const bool threaded = mode == "thread";
    if (threaded) {
        int cold = 0, warm = 0;
        const double first = ours.FirstPreviewFrame(&cold);
        const double second = ours.FirstPreviewFrame(&warm);
        if (first < 0 || second < 0) {
            std::fprintf(stderr, "the timeline preview failed\n");
            return 1;
        }
        std::printf("preview %g %d %g %d\n", first, cold, second, warm);
    }
    ours.host.ResetCounters();
    const std::vector<double> random = ours.Scrub(RandomFrames(count), threaded);
    // Where a random scrub's time goes, in ms a scrub.
    std::vector<double> stages;
    for (int cell : {DSAPI_SOURCEREAD, DSAPI_CORRECT, DSAPI_FILTERAPPLY, DSAPI_TRANSAPPLY})
        stages.push_back(ours.host.EntrySeconds(cell) * 1000 / count);
    const std::vector<double> drag = ours.Scrub(DragFrames(count), threaded);
    if (random.empty() || drag.empty()) {
        std::fprintf(stderr, "scrubbing failed\n");
        return 1;
    }
    std::printf("%s\n%s\n%s\n", Line("random", random).c_str(), Line("drag", drag).c_str(),
                Line("stages", stages).c_str());
    return 0;
}

// ---- the peer: libavformat, libavcodec and libavfilter ------------------------------------

struct Source {
    AVFormatContext* format = nullptr;
    AVCodecContext* decoder = nullptr;
    int stream = -1;
    AVRational timeBase{1, kFps};

    bool Open(const std::string& path) {
        if (avformat_open_input(&format, path.c_str(), nullptr, nullptr) < 0 ||
            avformat_find_stream_info(format, nullptr) < 0)
            return false;
        const AVCodec* codec = nullptr;
        stream = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, &codec, 0);
        if (stream < 0 || !codec)
            return false;
        decoder = avcodec_alloc_context3(codec);
        if (!decoder || avcodec_parameters_to_context(decoder, format->streams[stream]->codecpar) < 0)
            return false;
        decoder->thread_count = 1;
        timeBase = format->streams[stream]->time_base;
        return avcodec_open2(decoder, codec, nullptr) >= 0;
    }
    ~Source() {
        avcodec_free_context(&decoder);
        avformat_close_input(&format);
    }
    // The frame shown at `frame` of the file into `out`: a seek to the key
    // frame at or before it, then decoding up to it.
    bool Decode(int frame, AVFrame* out) {
        const int64_t target = av_rescale_q(frame, AVRational{1, kFps}, timeBase);
        if (av_seek_frame(format, stream, target, AVSEEK_FLAG_BACKWARD) < 0)
            return false;
        avcodec_flush_buffers(decoder);
        AVPacket* packet = av_packet_alloc();
        bool got = false;
        while (!got && av_read_frame(format, packet) >= 0) {
            if (packet->stream_index == stream && avcodec_send_packet(decoder, packet) >= 0) {
                while (!got && avcodec_receive_frame(decoder, out) >= 0) {
                    if (out->best_effort_timestamp >= target)
                        got = true;
                    else
                        av_frame_unref(out);
                }
            }
            av_packet_unref(packet);
        }
        av_packet_free(&packet);
        return got;
    }
};

struct Peer {
    Source clip1, clip2;

    // The graph's frame at project frame f, as bgr24. Clip 2 starts at 29 s;
    // the cross-fade's offset is taken relative to the one frame given.
    bool Frame(int f) {
        const int fade = 29 * kFps, clip1End = 31 * kFps;
        const bool one = f < clip1End, two = f >= fade;
        AVFrame* a = av_frame_alloc();
        AVFrame* b = av_frame_alloc();
        AVFrame* out = av_frame_alloc();
        bool ok = (!one || clip1.Decode(f, a)) && (!two || clip2.Decode(f - fade, b));
        AVFilterGraph* graph = ok ? avfilter_graph_alloc() : nullptr;
        AVFilterContext *in0 = nullptr, *in1 = nullptr, *sink = nullptr;
        auto source = [&](const char* name, AVFrame* frame, AVFilterContext** ctx) {
            char args[256];
            std::snprintf(args, sizeof args,
                          "video_size=%dx%d:pix_fmt=%d:time_base=1/%d:pixel_aspect=1/1:frame_rate=%d/1",
                          frame->width, frame->height, frame->format, kFps, kFps);
            return avfilter_graph_create_filter(ctx, avfilter_get_by_name("buffer"), name, args, nullptr,
                                                graph) >= 0;
        };
        if (graph) {
            graph->nb_threads = 1;
            std::string text;
            char offset[32];
            std::snprintf(offset, sizeof offset, "%.2f", 29.0 - double(f) / kFps);
            if (one && two)
                text = std::string("[in0]eq=brightness=0.05:contrast=1.2[a];[in1]noise=alls=20:allf=u[b];"
                                   "[a][b]xfade=transition=fade:duration=2:offset=") +
                       offset + ",format=bgr24[out]";
            else if (one)
                text = "[in0]eq=brightness=0.05:contrast=1.2,format=bgr24[out]";
            else
                text = "[in1]noise=alls=20:allf=u,format=bgr24[out]";
            ok = (!one || source("in0", a, &in0)) && (!two || source("in1", b, &in1)) &&
                 avfilter_graph_create_filter(&sink, avfilter_get_by_name("buffersink"), "out", nullptr,
                                              nullptr, graph) >= 0;
            AVFilterInOut* outputs = nullptr;
            AVFilterInOut* inputs = avfilter_inout_alloc();
            auto open = [&](const char* label, AVFilterContext* ctx) {
                AVFilterInOut* io = avfilter_inout_alloc();
                io->name = av_strdup(label);
                io->filter_ctx = ctx;
                io->pad_idx = 0;
                io->next = outputs;
                outputs = io;
            };
            if (ok) {
                if (in1)
                    open("in1", in1);
                if (in0)
                    open("in0", in0);
                inputs->name = av_strdup("out");
                inputs->filter_ctx = sink;
                inputs->pad_idx = 0;
                inputs->next = nullptr;
                ok = avfilter_graph_parse_ptr(graph, text.c_str(), &inputs, &outputs, nullptr) >= 0 &&
                     avfilter_graph_config(graph, nullptr) >= 0;
            }
            avfilter_inout_free(&inputs);
            avfilter_inout_free(&outputs);
            for (auto [ctx, frame] : {std::pair{in0, a}, std::pair{in1, b}})
                if (ok && ctx) {
                    frame->pts = 0;
                    ok = av_buffersrc_add_frame(ctx, frame) >= 0 && av_buffersrc_add_frame(ctx, nullptr) >= 0;
                }
            ok = ok && av_buffersink_get_frame(sink, out) >= 0 && out->format == AV_PIX_FMT_BGR24 &&
                 out->width == kWidth && out->height == kHeight;
        }
        avfilter_graph_free(&graph);
        av_frame_free(&a);
        av_frame_free(&b);
        av_frame_free(&out);
        return ok;
    }

    std::vector<double> Run(const std::vector<int>& frames) {
        std::vector<double> ms;
        for (int f : frames) {
            const auto t0 = Clock::now();
            if (!Frame(f))
                return {};
            ms.push_back(Ms(t0, Clock::now()));
        }
        return ms;
    }
};

// Runs this program in `mode` with the setting "UseThread"; its lines.
bool RunChild(const std::string& mode, const std::string& dir, const std::string& clip1,
              const std::string& clip2, int count, std::map<std::string, std::vector<double>>* lines) {
    const std::string root = dir + "/root-" + mode;
    fs::create_directories(root + "/data");
    std::ofstream(root + "/data/rbx.ini")
        << "[RBX60_Scrub]\nUseThread=" << (mode == "thread" ? 1 : 0) << "\n";
    setenv("KINOVIA_ROOT", root.c_str(), 1);
    char self[4096] = {};
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0)
        return false;
    const std::string command = "'" + std::string(self) + "' --ours " + mode + " '" + clip1 + "' '" + clip2 +
                                "' " + std::to_string(count);
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return false;
    char buffer[1 << 16];
    std::string all;
    size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        all.append(buffer, got);
    const int status = pclose(pipe);
    std::istringstream text(all);
    std::string line;
    while (std::getline(text, line)) {
        std::istringstream words(line);
        std::string name;
        words >> name;
        double v = 0;
        while (words >> v)
            (*lines)[name].push_back(v);
    }
    return status == 0;
}

} // namespace

int main(int argc, char** argv) {
    setenv("KINOVIA_DISPLAY", "headless", 0);
    setenv("KINOVIA_AUDIO", "null", 0);
    if (argc == 6 && std::strcmp(argv[1], "--ours") == 0)
        return RunOurs(argv[2], argv[3], argv[4], std::atoi(argv[5]));
    const int count = argc > 1 ? std::atoi(argv[1]) : 200;
    if (count < 1 || count > 1000) {
        std::fprintf(stderr, "usage: bench_scrub [positions, 1 to 1000]\n");
        return 2;
    }
    char folder[] = "/tmp/bench-scrub-XXXXXX";
    if (!mkdtemp(folder))
        return 1;
    const std::string dir = folder;
    const std::string clip1 = dir + "/clip1.avi", clip2 = dir + "/clip2.avi";
    std::printf("making two 31 s clips of 720 x 576 MJPEG with sound...\n");
    std::fflush(stdout);
    if (!MakeDemoClip(clip1, "testsrc2", 440, 31) || !MakeDemoClip(clip2, "mandelbrot", 660, 31)) {
        std::fprintf(stderr, "the ffmpeg tool could not make the clips\n");
        return 1;
    }

    av_log_set_level(AV_LOG_ERROR);
    Peer peer;
    if (!peer.clip1.Open(clip1) || !peer.clip2.Open(clip2)) {
        std::fprintf(stderr, "libavformat could not open the clips\n");
        return 1;
    }
    constexpr int kRounds = 3;
    std::map<std::string, std::vector<double>> sync, threaded;
    std::vector<double> peerRandom, peerDrag;
    for (int round = 0; round < kRounds; ++round) {
        std::map<std::string, std::vector<double>> s, t;
        if (!RunChild("sync", dir, clip1, clip2, count, &s) || !RunChild("thread", dir, clip1, clip2, count, &t)) {
            std::fprintf(stderr, "our scrubbing failed\n");
            return 1;
        }
        const std::vector<double> r = peer.Run(RandomFrames(count)), d = peer.Run(DragFrames(count));
        if (r.empty() || d.empty()) {
            std::fprintf(stderr, "the peer's graph failed\n");
            return 1;
        }
        for (auto [into, from] : {std::pair{&sync, &s}, std::pair{&threaded, &t}})
            for (auto& [name, values] : *from) {
                // The timeline preview's cold start happens once: keep the first round's.
                if (name == "preview" && round > 0)
                    continue;
                auto& all = (*into)[name];
                all.insert(all.end(), values.begin(), values.end());
            }
        peerRandom.insert(peerRandom.end(), r.begin(), r.end());
        peerDrag.insert(peerDrag.end(), d.begin(), d.end());
    }

    std::printf(
        "\n%d positions each in %d rounds, 720 x 576 at 25 fps; ms from the call to the frame drawn (ours: and its\n"
        "sound block of 10 frames queued) or to the bgr24 frame (peer)\n",
        count, kRounds);
    std::printf("%-34s %8s %8s %8s %12s\n", "", "p50", "p95", "max", "peer/ours p95");
    const Figures pr = Summarise(peerRandom), pd = Summarise(peerDrag);
    auto row = [](const char* name, const Figures& f, const Figures* peerFigures) {
        std::printf("%-34s %8.2f %8.2f %8.2f", name, f.p50, f.p95, f.max);
        if (peerFigures)
            std::printf(" %11.2fx", peerFigures->p95 / f.p95);
        std::printf("\n");
    };
    row("random, ours synchronous", Summarise(sync["random"]), &pr);
    row("random, ours on the scrub thread", Summarise(threaded["random"]), &pr);
    row("random, peer", pr, nullptr);
    row("drag, ours synchronous", Summarise(sync["drag"]), &pd);
    row("drag, ours on the scrub thread", Summarise(threaded["drag"]), &pd);
    row("drag, peer", pd, nullptr);
    std::vector<double> st(4, 0.0);
    const std::vector<double>& stages = sync["stages"];
    for (size_t i = 0; i < stages.size(); ++i)
        st[i % 4] += stages[i] / kRounds;
    if (stages.size() == 4 * kRounds && !sync["random"].empty()) {
        const double mean = std::accumulate(sync["random"].begin(), sync["random"].end(), 0.0) /
                            double(sync["random"].size());
        std::printf(
            "\nour random scrub (synchronous), mean %.2f ms: decode %.2f, correction %.2f, added noise %.2f, "
            "cross-fade %.2f, the rest (composition, drawing, sound) %.2f\n",
            mean, st[0], st[1], st[2], st[3], mean - st[0] - st[1] - st[2] - st[3]);
    }
    const std::vector<double>& p = threaded["preview"];
    if (p.size() == 4)
        std::printf(
            "\ntimeline preview of 28-32 s, zpPreviewBegin to the first frame drawn: cold %.0f ms (%d "
            "segments rendered), warm %.0f ms (%d rendered)\n",
            p[0], int(p[1]), p[2], int(p[3]));
    std::error_code ec;
    fs::remove_all(dir, ec);
    return 0;
}
