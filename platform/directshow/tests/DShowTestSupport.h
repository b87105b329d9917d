#pragma once
// Helpers of the media layer's tests: media files made by ffmpeg, ffmpeg's
// own decoding of them, a renderer that keeps what it receives, and
// graphs run to their end.

#include <mutex>
#include <string>
#include <vector>

#include "platform/directshow/DShow.h"
#include "platform/directshow/core/ComPtr.h"

namespace dstest {

using kn::dshow::ComPtr;

std::u16string W(const std::string& text);

// COM on the test's thread.
struct ComScope {
    ComScope() { CoInitialize(nullptr); }
    ~ComScope() { CoUninitialize(); }
};

bool HaveFfmpeg();
// A file made once per test program by ffmpeg with these arguments (the
// output name last); "" when ffmpeg is missing or failed.
std::string MakeMedia(const std::string& name, const std::vector<std::string>& arguments);
// ffmpeg's output for the file with these output options ("-f", ...).
std::vector<BYTE> FfmpegDecode(const std::string& path, const std::vector<std::string>& output);

ComPtr<IGraphBuilder> NewGraph();
// The class ids of the graph's filters, in the graph's order.
std::vector<CLSID> FilterClasses(IGraphBuilder* graph);
bool HasFilter(IGraphBuilder* graph, REFCLSID clsid);
// True when the graph's sync source is a filter of the class in it.
bool ClockIsFilterOf(IGraphBuilder* graph, REFCLSID clsid);

// A File Source for the file, in the graph.
ComPtr<IBaseFilter> AddFileSource(IGraphBuilder* graph, const std::string& path);
// The filter's pins in its order, each as "name/in" or "name/out".
std::vector<std::string> PinList(IBaseFilter* filter);
// The n-th pin of the filter in the direction.
ComPtr<IPin> PinOf(IBaseFilter* filter, PIN_DIRECTION dir, int n = 0);
// Connects the n-th output of one filter to the m-th input of the other,
// directly or (intelligent) through what the graph finds.
HRESULT Link(IGraphBuilder* graph, IBaseFilter* from, int n, IBaseFilter* to, int m, bool direct = true);

// Runs the graph without a clock and waits for its end (the event code,
// or 0 on time-out).
LONG RunToEnd(IGraphBuilder* graph, DWORD timeoutMs = 30000);

struct Received {
    std::vector<BYTE> data;
    REFERENCE_TIME start = 0;
    REFERENCE_TIME stop = 0;
    bool timed = false;
    bool preroll = false;
    REFERENCE_TIME streamTime = 0; // the stream time when it was rendered (with a clock)
};

// A renderer of one major type (and, when given, these subtypes only)
// that keeps every sample it renders.
class Collector final : public CBaseRenderer {
public:
    static ComPtr<IBaseFilter> Make(const GUID& major, std::vector<GUID> subtypes, Collector** self = nullptr);

    HRESULT CheckMediaType(const CMediaType* mt) override;
    HRESULT DoRenderSample(IMediaSample* sample) override;

    std::vector<Received> Samples();
    std::vector<BYTE> AllBytes();
    size_t Count();
    CMediaType Type();

private:
    Collector(const GUID& major, std::vector<GUID> subtypes, HRESULT* phr);

    GUID m_major;
    std::vector<GUID> m_subtypes;
    std::mutex m_samplesLock;
    std::vector<Received> m_samples;
};

} // namespace dstest
