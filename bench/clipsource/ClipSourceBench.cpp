// Plays an edit of 20 pieces of whole GOPs from three generated 720 x 576
// MPEG-1 files (1,000 frames each) through clipsource's cut list and
// source filter, the MPEG-1 splitter and video decoder into a Null
// Renderer without a clock; and cuts the same pieces with the ffmpeg tool
// (one thread, to the null muxer), piece by piece summed and once as one
// concat filter graph, in the same run. Prints frames per second and the
// ratios, and, for information, the time the stream itself takes: the
// scans that find the pieces and one read of the joined stream.
//
// Usage: bench_clipsource [frames per file]

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "bench/common/BenchTimer.h"
#include "dshow/clipsource/ClipSource.h"
#include "platform/directshow/core/ComPtr.h"

using kn::dshow::ComPtr;

namespace {

// Times one edit done three ways. main generates the files with ffmpeg, GopStarts finds where
// their GOPs begin, and the pieces are cut on those bounds, so the same list serves Play,
// PeerPieces and PeerConcat. Three rounds run each way in turn and the fastest time of each is
// kept. The ratios are printed only if the renderer drew exactly the frames the pieces hold. A
// step that cannot go on ends the program through Fail.
constexpr int kPieces = 20;
constexpr int kGopsPerPiece = 4;
// Must match the rate in the ffmpeg command that generates the files, since PeerPieces turns frame
// numbers into seconds with it.
constexpr double kRate = 25.0;

// The file is an index into the list of files. The last frame is inclusive, so users that want an
// exclusive end pass last + 1.
struct Piece {
    int file;
    int first, last; // frames, whole GOPs
};

// The first frames of the file's GOPs (closed GOPs, frames counted by
// their picture headers), and the frame count after the last.
std::vector<int> GopStarts(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<unsigned char> b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<int> starts;
    int frames = 0;
    // Adding to i, not subtracting from the size, keeps a file under 4 bytes from wrapping the
    // unsigned bound.
    for (size_t i = 0; i + 4 <= b.size(); ++i) {
        if (b[i] != 0 || b[i + 1] != 0 || b[i + 2] != 1)
            continue;
        // A GOP header comes before its pictures, so the pictures counted so far give the number
        // of its first frame. Pictures are stored in decoding order, but closed GOPs keep theirs
        // to themselves, so the bounds hold in display order too.
        if (b[i + 3] == 0xB8)
            starts.push_back(frames);
        else if (b[i + 3] == 0x00)
            ++frames;
    }
    // The end mark lets the length of the last GOP be had by subtraction: 1,000 frames in GOPs of
    // 12 give 0, 12, ..., 996, 1000, which is 85 entries for 84 GOPs. An unreadable file gives a
    // single 0.
    starts.push_back(frames);
    return starts;
}

// The pointer is null when no pin has that direction.
ComPtr<IPin> FirstPin(IBaseFilter* f, PIN_DIRECTION want) {
    ComPtr<IEnumPins> pins;
    f->EnumPins(pins.Put());
    for (ComPtr<IPin> pin; pins->Next(1, pin.Put(), nullptr) == S_OK;) {
        PIN_DIRECTION dir;
        pin->QueryDirection(&dir);
        if (dir == want)
            return pin;
    }
    return ComPtr<IPin>();
}

ComPtr<IBaseFilter> FindFilter(IGraphBuilder* graph, REFCLSID clsid) {
    ComPtr<IEnumFilters> filters;
    graph->EnumFilters(filters.Put());
    for (ComPtr<IBaseFilter> f; filters->Next(1, f.Put(), nullptr) == S_OK;) {
        CLSID id;
        f->GetClassID(&id);
        if (IsEqualCLSID(id, clsid))
            return f;
    }
    return ComPtr<IBaseFilter>();
}

// Leaves the scratch folder behind. The next run uses the same folder and overwrites the clips.
[[noreturn]] void Fail(const char* what) {
    std::fprintf(stderr, "%s\n", what);
    std::exit(1);
}

struct OurRun {
    double wall = 0;    // building the edit to the graph's end
    double scans = 0;   // finding the pieces in their files
    double stream = 0;  // one read of the joined stream
    int drawn = 0;
};

// Builds the edit, plays it to the end and then reads the joined stream alone. The wall time
// starts before the clips are made and ends at completion, so it includes the scans but not the
// extra read.
OurRun Play(const std::vector<std::string>& files, const std::vector<Piece>& pieces) {
    OurRun run;
    benchtimer::Timer whole;
    std::vector<ComPtr<IMFileClip>> clips;
    for (const std::string& file : files) {
        ComPtr<IMFileClip> clip;
        if (FAILED(CoCreateInstance(CLSID_MFileClip, nullptr, CLSCTX_INPROC_SERVER, IID_IMFileClip, clip.PutVoid())))
            Fail("cannot make a file clip");
        // Widens byte by byte, which is right only for an ASCII path.
        std::u16string wide(file.begin(), file.end());
        clip->SetFile(reinterpret_cast<LPCWSTR>(wide.c_str()), TRUE, 25000);
        clips.push_back(clip);
    }
    ComPtr<IMpegCutList> list;
    CoCreateInstance(CLSID_MpegCutList, nullptr, CLSCTX_INPROC_SERVER, IID_IMpegCutList, list.PutVoid());
    benchtimer::Timer scans;
    for (const Piece& p : pieces) {
        ComPtr<IClipsourceElement> element;
        // The end is exclusive: frames 48 to 95 are asked for as 48 and 96. The order of the
        // Append calls is the order of the edit.
        if (FAILED(clips[p.file]->CreateElement(element.Put(), static_cast<float>(p.first),
                                                 static_cast<float>(p.last + 1))) ||
            FAILED(list->Append(element.Get())))
            Fail("cannot make a piece");
    }
    run.scans = scans.Elapsed().wall;

    ComPtr<IMpegSourceFilter> source;
    CoCreateInstance(CLSID_MpegSourceFilter, nullptr, CLSCTX_INPROC_SERVER, IID_IMpegSourceFilter, source.PutVoid());
    // The cut list has to be in place before the graph is built from it.
    if (!source || FAILED(source->SetVideoCutList(list.Get(), 0)) || FAILED(source->BuildGraph()))
        Fail("cannot build the graph");
    ComPtr<IGraphBuilder> graph;
    source->GetGraph(graph.Put());
    // The rendered video renderer gives way to a Null Renderer.
    ComPtr<IBaseFilter> renderer = FindFilter(graph.Get(), CLSID_VideoRenderer);
    ComPtr<IBaseFilter> sink;
    CoCreateInstance(CLSID_NullRenderer, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter, sink.PutVoid());
    if (!renderer || !sink)
        Fail("no video renderer in the graph");
    // The pin feeding the renderer must be fetched first, because removing the filter breaks the
    // connection that leads to it.
    ComPtr<IPin> decoded;
    FirstPin(renderer.Get(), PINDIR_INPUT)->ConnectedTo(decoded.Put());
    graph->RemoveFilter(renderer.Get());
    graph->AddFilter(sink.Get(), u"null");
    // ConnectDirect puts no other filter between the two pins, so the decoder's output goes
    // straight to the Null Renderer.
    if (!decoded || FAILED(graph->ConnectDirect(decoded.Get(), FirstPin(sink.Get(), PINDIR_INPUT).Get(), nullptr)))
        Fail("cannot connect the Null Renderer");
    // Without a clock no frame waits for its presentation time, so the graph runs as fast as it
    // can.
    graph.As<IMediaFilter>(IID_IMediaFilter)->SetSyncSource(nullptr);
    auto control = graph.As<IMediaControl>(IID_IMediaControl);
    auto events = graph.As<IMediaEvent>(IID_IMediaEvent);
    control->Run();
    LONG code = 0;
    // Waits without limit. Completion can also mean an error or an abort, so the code is tested
    // once the time is taken.
    events->WaitForCompletion(INFINITE, &code);
    run.wall = whole.Elapsed().wall;
    control->Stop();
    if (code != EC_COMPLETE)
        Fail("the graph did not complete");
    sink.As<IQualProp>(IID_IQualProp)->get_FramesDrawn(&run.drawn);

    // The joined stream once more, read on its own in the splitter's pieces.
    ComPtr<IBaseFilter> reader = FindFilter(graph.Get(), CLSID_MpegCutListReader);
    auto async = FirstPin(reader.Get(), PINDIR_OUTPUT).As<IAsyncReader>(IID_IAsyncReader);
    LONGLONG total = 0, available = 0;
    async->Length(&total, &available);
    std::vector<BYTE> buffer(65536);
    benchtimer::Timer stream;
    for (LONGLONG at = 0; at < total; at += static_cast<LONGLONG>(buffer.size())) {
        // The last read is cut to what remains: 150,000 bytes are read as 65,536, 65,536 and
        // 18,928.
        LONG n = static_cast<LONG>(std::min<LONGLONG>(static_cast<LONGLONG>(buffer.size()), total - at));
        if (FAILED(async->SyncRead(at, n, buffer.data())))
            Fail("a read of the stream failed");
    }
    run.stream = stream.Elapsed().wall;
    async.Reset();
    reader.Reset();
    graph.Reset();
    source->RemoveVideoCutList(list.Get());
    return run;
}

// Each piece is a process of its own, so the sum includes starting ffmpeg once per piece. Frames
// 48 to 95 become -ss 1.920 -t 1.920.
double PeerPieces(const std::vector<std::string>& files, const std::vector<Piece>& pieces) {
    double total = 0;
    for (const Piece& p : pieces) {
        char command[1024];
        std::snprintf(command, sizeof(command), "ffmpeg -v error -ss %.3f -t %.3f -i %s -threads 1 -f null -",
                      p.first / kRate, (p.last + 1 - p.first) / kRate, files[p.file].c_str());
        total += benchtimer::RunCommand(command);
    }
    return total;
}

// Inputs are given in the order of the files, so a piece's file index is also ffmpeg's input
// number.
double PeerConcat(const std::vector<std::string>& files, const std::vector<Piece>& pieces) {
    std::string command = "ffmpeg -v error -threads 1";
    for (const std::string& f : files)
        command += " -i " + f;
    std::string graph;
    // The end frame of trim is exclusive. setpts starts each piece again at time zero, as concat
    // expects. Frames 0 to 47 of the first file give
    // [0:v]trim=start_frame=0:end_frame=48,setpts=PTS-STARTPTS[v0];
    for (size_t i = 0; i < pieces.size(); ++i)
        graph += "[" + std::to_string(pieces[i].file) + ":v]trim=start_frame=" + std::to_string(pieces[i].first) +
                 ":end_frame=" + std::to_string(pieces[i].last + 1) + ",setpts=PTS-STARTPTS[v" + std::to_string(i) +
                 "];";
    for (size_t i = 0; i < pieces.size(); ++i)
        graph += "[v" + std::to_string(i) + "]";
    graph += "concat=n=" + std::to_string(pieces.size()) + ":v=1:a=0[out]";
    // The quotes keep the shell from taking the semicolons of the graph as ends of commands.
    command += " -filter_complex \"" + graph + "\" -map \"[out]\" -f null -";
    return benchtimer::RunCommand(command);
}

} // namespace

int main(int argc, char** argv) {
    const int frames = argc > 1 ? std::atoi(argv[1]) : 1000;
    std::string folder = (std::filesystem::temp_directory_path() / "bench-clipsource").string();
    std::filesystem::create_directories(folder);
    std::vector<std::string> files;
    const char* sources[3] = {"testsrc2", "testsrc", "smptebars"};
    std::vector<std::vector<int>> gops;
    for (int i = 0; i < 3; ++i) {
        files.push_back(folder + "/clip" + std::to_string(i) + ".m1v");
        // Closed GOPs let a cut fall on any GOP start without needing frames from the one before.
        // The huge scene change threshold keeps the encoder from putting in extra key frames that
        // would break the even spacing.
        benchtimer::RunCommand(std::string("ffmpeg -y -v error -f lavfi -i ") + sources[i] +
                               "=size=720x576:rate=25 -frames:v " + std::to_string(frames) +
                               " -c:v mpeg1video -b:v 6000k -g 12 -bf 2 -flags +cgop -sc_threshold 1000000000 " +
                               files.back());
        gops.push_back(GopStarts(files.back()));
        // Six entries leave a count of at least 1 below, so the remainder is never taken by zero.
        if (gops.back().size() < kGopsPerPiece + 2)
            Fail("the generated file has too few GOPs");
    }
    // Pieces of whole GOPs from all over the three files.
    std::vector<Piece> pieces;
    int total = 0;
    for (int k = 0; k < kPieces; ++k) {
        const std::vector<int>& g = gops[k % 3];
        // The number of possible first GOPs. It keeps the file's last GOP, which may be short, out
        // of every piece.
        int count = static_cast<int>(g.size()) - 1 - kGopsPerPiece;
        // With 85 entries the count is 80. Piece 4 comes from file 1 and starts at GOP 28; at 12
        // frames each that is frames 336 to 383.
        int first = (k * 7) % count;
        pieces.push_back({k % 3, g[first], g[first + kGopsPerPiece] - 1});
        total += g[first + kGopsPerPiece] - g[first];
    }
    // Comes before the first CoCreateInstance in Play. The interfaces Play holds are local to it,
    // so they are gone before CoUninitialize.
    CoInitialize(nullptr);
    OurRun ours{1e9, 1e9, 1e9, 0};
    double peer = 1e9, concat = 1e9;
    // Taking turns within a round spreads a slow spell of the machine over all three ways.
    for (int i = 0; i < 3; ++i) {
        OurRun r = Play(files, pieces);
        // The whole record is kept, so the scan, stream and drawn figures belong to the same run
        // as the best time.
        if (r.wall < ours.wall)
            ours = r;
        peer = std::min(peer, PeerPieces(files, pieces));
        concat = std::min(concat, PeerConcat(files, pieces));
    }
    // Dropped or repeated frames would make the rates incomparable, so a wrong count in the run
    // kept ends without figures.
    if (ours.drawn != total) {
        std::fprintf(stderr, "the renderer drew %d of %d frames\n", ours.drawn, total);
        return 1;
    }
    // The same total divides by each time, so a ratio above 1 means the clipsource graph was
    // faster.
    const double oursFps = total / ours.wall, peerFps = total / peer, concatFps = total / concat;
    std::printf("edit of %d pieces, %d frames 720x576 from 3 files:\n", kPieces, total);
    std::printf("  clipsource graph %.1f fps (%.3f s)\n", oursFps, ours.wall);
    std::printf("  ffmpeg per piece %.1f fps (%.3f s), ratio %.2f\n", peerFps, peer, oursFps / peerFps);
    std::printf("  ffmpeg concat    %.1f fps (%.3f s), ratio %.2f\n", concatFps, concat, oursFps / concatFps);
    std::printf("  stream outside decoding: scans %.3f s, one read of the joined stream %.3f s\n", ours.scans,
                ours.stream);
    CoUninitialize();
    std::filesystem::remove_all(folder);
    return 0;
}
