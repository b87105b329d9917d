// Decodes a generated 720 x 576, 250-frame MPEG-1 file through File Source,
// MPEG-1 Stream Splitter, MPEG Video Decoder and Null Renderer without a
// clock, and through the ffmpeg tool (one thread, to the null muxer), in
// the same run; prints frames per second and the ratio. Each side runs
// three times and its best time counts. The tool's time includes its own
// start-up, so its self-timed run (-benchmark's rtime) is given as well.
//
// Usage: bench_dshow [frames]

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "bench/common/BenchTimer.h"
#include "platform/directshow/DShow.h"
#include "platform/directshow/core/ComPtr.h"

using kn::dshow::ComPtr;

namespace {

// Connects the first output of `from` to the first input of `to`.
bool Link(IGraphBuilder* graph, IBaseFilter* from, IBaseFilter* to) {
    auto first = [](IBaseFilter* f, PIN_DIRECTION want) {
        ComPtr<IEnumPins> pins;
        f->EnumPins(pins.Put());
        for (ComPtr<IPin> pin; pins->Next(1, pin.Put(), nullptr) == S_OK;) {
            PIN_DIRECTION dir;
            pin->QueryDirection(&dir);
            if (dir == want)
                return pin;
        }
        return ComPtr<IPin>();
    };
    ComPtr<IPin> out = first(from, PINDIR_OUTPUT), in = first(to, PINDIR_INPUT);
    return out && in && SUCCEEDED(graph->ConnectDirect(out.Get(), in.Get(), nullptr));
}

// One pass through the graph, from building it to its end; the frames the
// renderer drew.
double Play(const std::string& file, int* drawn) {
    benchtimer::Timer timer;
    ComPtr<IGraphBuilder> graph;
    CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder, graph.PutVoid());
    // The chain is made pin by pin: the null renderer takes any type, so
    // intelligent connection would hand it the undecoded payload.
    ComPtr<IBaseFilter> source, splitter, decoder, sink;
    std::u16string wide(file.begin(), file.end());
    bool ok = graph && SUCCEEDED(graph->AddSourceFilter(wide.c_str(), u"source", source.Put()));
    const std::pair<const CLSID*, ComPtr<IBaseFilter>*> made[] = {
        {&CLSID_MPEG1Splitter, &splitter}, {&CLSID_CMpegVideoCodec, &decoder}, {&CLSID_NullRenderer, &sink}};
    for (const auto& [clsid, filter] : made)
        ok = ok && SUCCEEDED(CoCreateInstance(*clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                                              filter->PutVoid())) &&
             SUCCEEDED(graph->AddFilter(filter->Get(), nullptr));
    ok = ok && Link(graph.Get(), source.Get(), splitter.Get()) && Link(graph.Get(), splitter.Get(), decoder.Get()) &&
         Link(graph.Get(), decoder.Get(), sink.Get());
    if (!ok) {
        std::fprintf(stderr, "cannot build the graph for %s\n", file.c_str());
        std::exit(1);
    }
    graph.As<IMediaFilter>(IID_IMediaFilter)->SetSyncSource(nullptr);
    auto control = graph.As<IMediaControl>(IID_IMediaControl);
    auto events = graph.As<IMediaEvent>(IID_IMediaEvent);
    control->Run();
    LONG code = 0;
    events->WaitForCompletion(INFINITE, &code);
    const double elapsed = timer.Elapsed().wall;
    control->Stop();
    if (code != EC_COMPLETE) {
        std::fprintf(stderr, "the graph ended with %ld\n", static_cast<long>(code));
        std::exit(1);
    }
    *drawn = 0;
    sink.As<IQualProp>(IID_IQualProp)->get_FramesDrawn(drawn);
    return elapsed;
}

// The tool's run, whole, and the time it reports for its own decoding,
// without its start-up.
double PeerRun(const std::string& file, const std::string& folder, double* selfTimed) {
    const std::string log = folder + "/ffmpeg.log";
    const double whole = benchtimer::RunCommand("ffmpeg -v error -threads 1 -i " + file + " -f null -");
    benchtimer::RunCommand("(ffmpeg -hide_banner -nostats -benchmark -threads 1 -i " + file + " -f null - 2>" + log +
                           ")");
    std::ifstream in(log);
    std::stringstream text;
    text << in.rdbuf();
    const std::string all = text.str();
    const size_t at = all.find("rtime=");
    *selfTimed = at == std::string::npos ? 0 : std::atof(all.c_str() + at + 6);
    return whole;
}

} // namespace

int main(int argc, char** argv) {
    const int frames = argc > 1 ? std::atoi(argv[1]) : 250;
    std::string folder = (std::filesystem::temp_directory_path() / "bench-dshow").string();
    std::filesystem::create_directories(folder);
    std::string file = folder + "/clip.m1v";
    benchtimer::RunCommand("ffmpeg -y -v error -f lavfi -i testsrc2=size=720x576:rate=25 -frames:v " + std::to_string(frames) +
        " -c:v mpeg1video -b:v 6000k -g 12 -bf 2 " + file);
    CoInitialize(nullptr);
    double ours = 1e9, peer = 1e9, peerSelf = 1e9;
    int drawn = 0;
    for (int i = 0; i < 3; ++i) {
        ours = std::min(ours, Play(file, &drawn));
        double self = 0;
        peer = std::min(peer, PeerRun(file, folder, &self));
        if (self > 0)
            peerSelf = std::min(peerSelf, self);
    }
    if (drawn != frames) {
        std::fprintf(stderr, "the renderer drew %d of %d frames\n", drawn, frames);
        return 1;
    }
    const double oursFps = frames / ours, peerFps = frames / peer;
    std::printf("MPEG-1 %d frames 720x576: graph %.1f fps (%.3f s), ffmpeg -threads 1 %.1f fps (%.3f s), ratio %.2f\n",
                frames, oursFps, ours, peerFps, peer, oursFps / peerFps);
    if (peerSelf < 1e9)
        std::printf("ffmpeg's own decoding time (-benchmark rtime) %.3f s, %.1f fps, ratio %.2f\n", peerSelf,
                    frames / peerSelf, oursFps / (frames / peerSelf));
    CoUninitialize();
    std::filesystem::remove_all(folder);
    return 0;
}
