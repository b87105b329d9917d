// The capture graph builder: builds capture graphs in a filter graph of
// the caller's (or one it makes): an AVI file's multiplexer and writer,
// a source's pins by category (read through the pin's IKsPropertySet) and
// major type rendered to a renderer or a default one, a Smart Tee where a
// preview is asked of a source with only a capture pin, interfaces found
// up and down the graph, stream control of a category's pins, and capture
// files allocated ahead. Both forms of the interface are the same object.

#include <algorithm>
#include <vector>

#include "platform/com/CodePages.h"
#include "platform/com/Com.h"
#include "platform/directshow/core/ComPtr.h"
#include "platform/directshow/filters/SystemFilters.h"
#include "platform/directshow/graph/GraphHelpers.h"
#include "platform/kernel/Files.h"
#include "platform/kernel/Paths.h"

namespace kn::dshow {

namespace {

// The pin's category, GUID_NULL when it has none.
GUID PinCategory(IPin* pin) {
    GUID category = GUID_NULL;
    ComPtr<IKsPropertySet> props;
    // A pin without the property set simply has no category; that is not treated as an error.
    if (SUCCEEDED(pin->QueryInterface(IID_IKsPropertySet, props.PutVoid())) && props) {
        DWORD returned = 0;
        // An answer of any size but a GUID's counts as none, and the result is reset because the
        // call may already have written into it.
        if (FAILED(props->Get(AMPROPSETID_Pin, AMPROPERTY_PIN_CATEGORY, nullptr, 0, &category, sizeof(category),
                              &returned)) ||
            returned != sizeof(category))
            category = GUID_NULL;
    }
    return category;
}

// A null major type accepts every pin. A connected pin is judged only by the type it is connected
// with, even if it could offer others; an unconnected one by the types it lists.
bool OffersMajor(IPin* pin, const GUID* major) {
    if (!major)
        return true;
    AM_MEDIA_TYPE mt{};
    if (pin->ConnectionMediaType(&mt) == S_OK) {
        bool same = IsEqualGUID(mt.majortype, *major);
        // ConnectionMediaType hands over a format block that the caller must free, so this comes
        // before either result is returned.
        FreeMediaType(mt);
        return same;
    }
    for (const auto& [majorType, subtype] : TypesOf(pin))
        if (IsEqualGUID(majorType, *major))
            return true;
    return false;
}

// An unconnected pin gives null, so callers also use this as the test for whether a pin is taken.
ComPtr<IPin> Peer(IPin* pin) {
    ComPtr<IPin> peer;
    pin->ConnectedTo(peer.Put());
    return peer;
}

// Nearly every method first makes sure of a graph through EnsureGraph, then picks pins with
// FindPinOf by direction, category and major type. RenderStream may put a Smart Tee behind a
// source's capture pin. No record of it is kept: later calls find it again by looking at what the
// capture pin is connected to. The older interface is served by m_first, which passes every call
// on to this object.
class CaptureGraphBuilder final : public CUnknown, public ICaptureGraphBuilder2 {
public:
    // m_first only stores the pointer here, so it doesn't matter that the builder is still being
    // constructed.
    explicit CaptureGraphBuilder(LPUNKNOWN pUnk) : CUnknown("Capture Graph Builder", pUnk), m_first(this) {}

    DECLARE_IUNKNOWN
    STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override {
        if (IsEqualIID(riid, IID_ICaptureGraphBuilder2))
            return GetInterface(static_cast<ICaptureGraphBuilder2*>(this), ppv);
        // The older interface has methods with other parameters, so it comes from the member
        // object; its QueryInterface leads back here, which keeps both forms one COM object.
        if (IsEqualIID(riid, IID_ICaptureGraphBuilder))
            return GetInterface(static_cast<ICaptureGraphBuilder*>(&m_first), ppv);
        return CUnknown::NonDelegatingQueryInterface(riid, ppv);
    }

    STDMETHODIMP SetFiltergraph(IGraphBuilder* pfg) override {
        if (!pfg)
            return E_POINTER;
        // The graph can be set only once, and no longer after another method has made one, since
        // filters may already have been added to it.
        if (m_graph)
            return E_UNEXPECTED;
        m_graph = ComPtr<IGraphBuilder>(pfg);
        return S_OK;
    }

    STDMETHODIMP GetFiltergraph(IGraphBuilder** ppfg) override {
        if (!ppfg)
            return E_POINTER;
        *ppfg = nullptr;
        // A caller who never set a graph gets a new one here, and later calls build in that same
        // graph.
        HRESULT hr = EnsureGraph();
        if (FAILED(hr))
            return hr;
        *ppfg = ComPtr<IGraphBuilder>(m_graph).Detach();
        return S_OK;
    }

    STDMETHODIMP SetOutputFileName(const GUID* pType, LPCOLESTR lpstrFile, IBaseFilter** ppf,
                                   IFileSinkFilter** ppSink) override {
        // Both results are cleared before any check, so the caller finds null in them after every
        // failure.
        if (ppf)
            *ppf = nullptr;
        if (ppSink)
            *ppSink = nullptr;
        if (!pType || !lpstrFile)
            return E_POINTER;
        // Only AVI output can be built.
        if (!IsEqualGUID(*pType, MEDIASUBTYPE_Avi))
            return E_NOTIMPL;
        HRESULT hr = EnsureGraph();
        if (FAILED(hr))
            return hr;
        ComPtr<IBaseFilter> mux, writer;
        if (FAILED(hr = CoCreateInstance(CLSID_AviDest, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                                         mux.PutVoid())) ||
            FAILED(hr = CoCreateInstance(CLSID_FileWriter, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                                         writer.PutVoid())))
            return hr;
        auto sink = writer.As<IFileSinkFilter>(IID_IFileSinkFilter);
        // The file name is set before either filter joins the graph, so a name that is refused
        // leaves the graph as it was. When the interface is missing, hr still holds success from
        // the creation, hence E_NOINTERFACE.
        if (!sink || FAILED(hr = sink->SetFileName(lpstrFile, nullptr)))
            return FAILED(hr) ? hr : E_NOINTERFACE;
        if (FAILED(hr = m_graph->AddFilter(mux.Get(), u"Mux")))
            return hr;
        if (FAILED(hr = m_graph->AddFilter(writer.Get(), u"File Writer"))) {
            // From here on each failure takes out what was added, so the caller's graph isn't left
            // with half a chain.
            m_graph->RemoveFilter(mux.Get());
            return hr;
        }
        std::vector<ComPtr<IPin>> out = PinsOf(mux.Get(), PINDIR_OUTPUT, true);
        std::vector<ComPtr<IPin>> in = PinsOf(writer.Get(), PINDIR_INPUT, true);
        // If either list is empty, ConnectDirect isn't called and hr still holds success; the
        // return below then supplies VFW_E_CANNOT_CONNECT.
        if (out.empty() || in.empty() || FAILED(hr = m_graph->ConnectDirect(out[0].Get(), in[0].Get(), nullptr))) {
            m_graph->RemoveFilter(writer.Get());
            m_graph->RemoveFilter(mux.Get());
            return FAILED(hr) ? hr : VFW_E_CANNOT_CONNECT;
        }
        // Detach hands the reference to the caller. A filter that isn't asked for loses the local
        // reference on return and lives on through the graph's.
        if (ppf)
            *ppf = mux.Detach();
        if (ppSink)
            *ppSink = sink.Detach();
        return S_OK;
    }

    STDMETHODIMP FindInterface(const GUID* pCategory, const GUID* pType, IBaseFilter* pf, REFIID riid,
                               void** ppint) override {
        if (!ppint)
            return E_POINTER;
        *ppint = nullptr;
        if (!pf)
            return E_POINTER;
        // Shared by the whole recursion of Search, so that a filter reached by two paths is
        // examined once.
        std::vector<IBaseFilter*> seen;
        // The two LOOK_ values are directions, not pin categories. Search begins with the filter
        // itself in both cases and then walks one way only.
        if (pCategory && IsEqualGUID(*pCategory, LOOK_UPSTREAM_ONLY))
            return Search(pf, riid, ppint, false, true, seen) ? S_OK : E_NOINTERFACE;
        if (pCategory && IsEqualGUID(*pCategory, LOOK_DOWNSTREAM_ONLY))
            return Search(pf, riid, ppint, true, false, seen) ? S_OK : E_NOINTERFACE;
        if (pCategory) {
            // The pin of the category, then what follows it.
            ComPtr<IPin> pin = FindPinOf(pf, PINDIR_OUTPUT, pCategory, pType, false, 0);
            if (!pin)
                return E_FAIL;
            // The pin is asked before the filters behind it. The source filter itself is not asked
            // on this path: a category limits the search to that pin's stream.
            if (SUCCEEDED(pin->QueryInterface(riid, ppint)))
                return S_OK;
            ComPtr<IPin> peer = Peer(pin.Get());
            if (peer) {
                ComPtr<IBaseFilter> next = FilterOf(peer.Get());
                if (next && Search(next.Get(), riid, ppint, true, false, seen))
                    return S_OK;
            }
            return E_NOINTERFACE;
        }
        if (SUCCEEDED(pf->QueryInterface(riid, ppint)))
            return S_OK;
        // Without a category the search goes both ways from the filter.
        return Search(pf, riid, ppint, true, true, seen) ? S_OK : E_NOINTERFACE;
    }

    STDMETHODIMP RenderStream(const GUID* pCategory, const GUID* pType, IUnknown* pSource, IBaseFilter* pfCompressor,
                              IBaseFilter* pfRenderer) override {
        if (!pSource)
            return E_POINTER;
        HRESULT hr = EnsureGraph();
        if (FAILED(hr))
            return hr;
        HRESULT result = S_OK;
        ComPtr<IPin> out;
        ComPtr<IPin> sourcePin;
        // The source may be a pin or a filter. A pin is taken as it is, without a check of
        // category or type, though pType still helps to choose the default renderer further down.
        if (SUCCEEDED(pSource->QueryInterface(IID_IPin, sourcePin.PutVoid())) && sourcePin) {
            out = sourcePin;
        } else {
            ComPtr<IBaseFilter> source;
            if (FAILED(pSource->QueryInterface(IID_IBaseFilter, source.PutVoid())) || !source)
                return E_INVALIDARG;
            // Only an unconnected pin will do, because the stream is about to be connected.
            out = FindPinOf(source.Get(), PINDIR_OUTPUT, pCategory, pType, true, 0);
            if (!out && pCategory && IsEqualGUID(*pCategory, PIN_CATEGORY_PREVIEW)) {
                // No preview pin: the capture pin's stream, through a Smart Tee.
                ComPtr<IBaseFilter> tee = SmartTeeFor(source.Get(), pType, &hr);
                if (!tee)
                    return FAILED(hr) ? hr : E_FAIL;
                out = PinByName(tee.Get(), u"Preview");
                // A success code that tells the caller the preview comes from the capture pin. It
                // is returned only when the connections below succeed as well.
                result = VFW_S_NOPREVIEWPIN;
            } else if (!out && pCategory && IsEqualGUID(*pCategory, PIN_CATEGORY_CAPTURE)) {
                // A capture pin already through a Smart Tee: its capture output.
                ComPtr<IBaseFilter> tee = InsertedTee(source.Get(), pType);
                if (tee)
                    out = PinByName(tee.Get(), u"Capture");
                // The tee is found whether or not its output is in use, so a capture stream that
                // has already been rendered is turned away here.
                if (out && Peer(out.Get()))
                    out = ComPtr<IPin>();
            }
            if (!out)
                return E_FAIL;
        }
        if (pfCompressor) {
            std::vector<ComPtr<IPin>> in = PinsOf(pfCompressor, PINDIR_INPUT, true);
            if (in.empty())
                return E_FAIL;
            // Connect may put other filters, such as converters, between the source and the
            // compressor.
            if (FAILED(hr = m_graph->Connect(out.Get(), in[0].Get())))
                return hr;
            std::vector<ComPtr<IPin>> next = PinsOf(pfCompressor, PINDIR_OUTPUT, true);
            if (next.empty())
                return E_FAIL;
            // From here on the compressor's output stands for the stream, so the renderer is
            // chosen and connected for the compressed data.
            out = next[0];
        }
        // Without a renderer: the default one of the stream's type.
        ComPtr<IBaseFilter> made;
        if (!pfRenderer) {
            GUID major = pType ? *pType : GUID_NULL;
            // Without a type from the caller, the first one the pin lists decides. If it lists
            // none, major stays GUID_NULL and the graph chooses the renderer.
            if (!pType) {
                std::vector<std::pair<GUID, GUID>> types = TypesOf(out.Get());
                if (!types.empty())
                    major = types.front().first;
            }
            const CLSID* renderer = IsEqualGUID(major, MEDIATYPE_Video)   ? &CLSID_VideoRenderer
                                    : IsEqualGUID(major, MEDIATYPE_Audio) ? &CLSID_DSoundRender
                                                                          : nullptr;
            // A stream that is neither video nor audio has no default renderer here, so the graph
            // works out the rest of the chain itself.
            if (!renderer)
                return m_graph->Render(out.Get());
            if (FAILED(hr = CoCreateInstance(*renderer, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                                             made.PutVoid())) ||
                FAILED(hr = m_graph->AddFilter(made.Get(), nullptr)))
                return hr;
            pfRenderer = made.Get();
        }
        // The renderer's first free input that takes the stream.
        hr = VFW_E_CANNOT_CONNECT;
        for (const ComPtr<IPin>& in : PinsOf(pfRenderer, PINDIR_INPUT, true))
            if (SUCCEEDED(hr = m_graph->Connect(out.Get(), in.Get())))
                break;
        // Only a renderer made here is removed after a failure; one passed in by the caller stays
        // in the graph.
        if (FAILED(hr) && made)
            m_graph->RemoveFilter(made.Get());
        return FAILED(hr) ? hr : result;
    }

    STDMETHODIMP ControlStream(const GUID* pCategory, const GUID* pType, IBaseFilter* pFilter, REFERENCE_TIME* pstart,
                               REFERENCE_TIME* pstop, WORD wStartCookie, WORD wStopCookie) override {
        if (!pCategory)
            return E_POINTER;
        HRESULT hr = EnsureGraph();
        if (FAILED(hr))
            return hr;
        std::vector<ComPtr<IBaseFilter>> filters;
        // With no filter given, every filter in the graph is looked through.
        if (pFilter) {
            filters.emplace_back(pFilter);
        } else {
            ComPtr<IEnumFilters> all;
            m_graph->EnumFilters(all.Put());
            for (ComPtr<IBaseFilter> f; all && all->Next(1, f.Put(), nullptr) == S_OK;)
                filters.push_back(f);
        }
        int controlled = 0;
        for (const ComPtr<IBaseFilter>& f : filters) {
            std::vector<ComPtr<IPin>> pins;
            // Asks for match 0, 1, 2 and so on until none is left, connected pins included.
            for (int n = 0;; ++n) {
                ComPtr<IPin> pin = FindPinOf(f.Get(), PINDIR_OUTPUT, pCategory, pType, false, n);
                if (!pin)
                    break;
                pins.push_back(pin);
            }
            // A category that goes through a Smart Tee the builder put in:
            // that tee's output of the category.
            ComPtr<IBaseFilter> tee = InsertedTee(f.Get(), pType);
            if (tee) {
                // Only the preview output is added. For the capture category the source's own
                // capture pin is already in the list, and the tee is asked further down if that
                // pin has no stream control.
                if (IsEqualGUID(*pCategory, PIN_CATEGORY_PREVIEW))
                    pins.push_back(PinByName(tee.Get(), u"Preview"));
            }
            for (const ComPtr<IPin>& pin : pins) {
                ComPtr<IAMStreamControl> control;
                if (!pin || FAILED(pin->QueryInterface(IID_IAMStreamControl, control.PutVoid())) || !control) {
                    // The capture pin's stream control may be the tee's.
                    if (tee && pin && IsEqualGUID(*pCategory, PIN_CATEGORY_CAPTURE))
                        PinByName(tee.Get(), u"Capture")->QueryInterface(IID_IAMStreamControl, control.PutVoid());
                    if (!control)
                        continue;
                }
                // Start and stop each carry their own cookie, by which the program can tell the
                // two events apart.
                control->StartAt(pstart, wStartCookie);
                control->StopAt(pstop, FALSE, wStopCookie);
                ++controlled;
            }
        }
        // Success means that at least one pin had stream control; pins without it are passed over
        // silently.
        return controlled ? S_OK : E_NOTIMPL;
    }

    STDMETHODIMP AllocCapFile(LPCOLESTR lpstr, DWORDLONG dwlSize) override {
        if (!lpstr)
            return E_POINTER;
        std::string path = kn::MapStoredPath(FromOle(reinterpret_cast<const char16_t*>(lpstr)));
        // OPEN_ALWAYS keeps a file that already exists, and the size is then set on it.
        HANDLE file = CreateFile(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                                 FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE)
            return HRESULT_FROM_WIN32(GetLastError());
        LARGE_INTEGER size;
        size.QuadPart = static_cast<LONGLONG>(dwlSize);
        // SetEndOfFile puts the end at the current position, so the file grows or shrinks to
        // exactly dwlSize. A 10 MB file allocated at 4 MB loses its last 6 MB.
        BOOL ok = SetFilePointerEx(file, size, nullptr, FILE_BEGIN) && SetEndOfFile(file);
        // Read before CloseHandle, which may change the last error.
        DWORD error = ok ? 0 : GetLastError();
        CloseHandle(file);
        // An error of 0 would turn into S_OK, so a failure without a code is reported as a full
        // disk.
        return ok ? S_OK : HRESULT_FROM_WIN32(error ? error : ERROR_DISK_FULL);
    }

    // Copies the AVI data of a capture file (its RIFF parts, without the
    // room allocated after them) into a new file.
    STDMETHODIMP CopyCaptureFile(LPOLESTR lpwstrOld, LPOLESTR lpwstrNew, int,
                                 IAMCopyCaptureFileProgress* pCallback) override {
        if (!lpwstrOld || !lpwstrNew)
            return E_POINTER;
        std::string from = kn::MapStoredPath(FromOle(reinterpret_cast<const char16_t*>(lpwstrOld)));
        std::string to = kn::MapStoredPath(FromOle(reinterpret_cast<const char16_t*>(lpwstrNew)));
        // Sharing for writing lets the file be opened while another handle with write access is
        // still open on it.
        HANDLE in = CreateFile(from.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
        if (in == INVALID_HANDLE_VALUE)
            return HRESULT_FROM_WIN32(GetLastError());
        LARGE_INTEGER fileSize{};
        GetFileSizeEx(in, &fileSize);
        // The end of the last RIFF part.
        LONGLONG end = 0;
        // Walks from one RIFF part to the next, as a large AVI file has several in a row. It stops
        // at the first place that doesn't start with RIFF, which is where the unused room begins.
        for (;;) {
            BYTE header[8];
            DWORD got = 0;
            LARGE_INTEGER at;
            at.QuadPart = end;
            if (!SetFilePointerEx(in, at, nullptr, FILE_BEGIN) || !ReadFile(in, header, 8, &got, nullptr) || got != 8 ||
                header[0] != 'R' || header[1] != 'I' || header[2] != 'F' || header[3] != 'F')
                break;
            // The size is little-endian. Its top byte is widened to 64 bits before the shift,
            // because 0x80 or more shifted by 24 doesn't fit in an int and would give a negative
            // size.
            LONGLONG size = header[4] | (header[5] << 8) | (header[6] << 16) | (static_cast<LONGLONG>(header[7]) << 24);
            // Adds the 8 header bytes and a padding byte after an odd size. From offset 0, a size
            // of 1000 leads to 1008 and a size of 1001 to 1010.
            LONGLONG next = end + 8 + size + (size & 1);
            // A part that claims to reach past the end of the file isn't counted, so the copy
            // never reads further than the file goes.
            if (next > fileSize.QuadPart)
                break;
            end = next;
        }
        // Not even one whole part was found. This is checked before the target is opened, since
        // CREATE_ALWAYS would empty a file already there.
        if (end == 0) {
            CloseHandle(in);
            return VFW_E_INVALID_FILE_FORMAT;
        }
        HANDLE out = CreateFile(to.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (out == INVALID_HANDLE_VALUE) {
            // Saved first, because closing the source may overwrite the last error.
            DWORD error = GetLastError();
            CloseHandle(in);
            return HRESULT_FROM_WIN32(error);
        }
        LARGE_INTEGER zero{};
        // The scan has moved the file pointer, so the copy must go back to the start.
        SetFilePointerEx(in, zero, nullptr, FILE_BEGIN);
        std::vector<BYTE> buffer(1 << 20);
        HRESULT hr = S_OK;
        for (LONGLONG done = 0; done < end;) {
            // The minimum is taken in 64 bits; the result is at most the buffer's 1 MiB and so
            // fits a DWORD.
            DWORD want = static_cast<DWORD>(std::min<LONGLONG>(end - done, static_cast<LONGLONG>(buffer.size())));
            DWORD got = 0, put = 0;
            // A short read is a failure too, since everything before end was found to lie within
            // the file. Reading and writing faults give the same code.
            if (!ReadFile(in, buffer.data(), want, &got, nullptr) || got != want ||
                !WriteFile(out, buffer.data(), got, &put, nullptr) || put != got) {
                hr = STG_E_WRITEFAULT;
                break;
            }
            done += got;
            // Progress is a whole percentage after each block: 25, 50, 75 and 100 for 4 MiB. Any
            // answer but S_OK stops the copy with E_ABORT.
            if (pCallback && pCallback->Progress(static_cast<int>(done * 100 / end)) != S_OK) {
                hr = E_ABORT;
                break;
            }
        }
        CloseHandle(out);
        CloseHandle(in);
        return hr;
    }

    STDMETHODIMP FindPin(IUnknown* pSource, PIN_DIRECTION pindir, const GUID* pCategory, const GUID* pType,
                         BOOL fUnconnected, int num, IPin** ppPin) override {
        if (!ppPin || !pSource)
            return E_POINTER;
        *ppPin = nullptr;
        ComPtr<IPin> pin;
        // When the source is itself a pin it must meet all the conditions alone, and num plays no
        // part.
        if (SUCCEEDED(pSource->QueryInterface(IID_IPin, pin.PutVoid())) && pin) {
            PIN_DIRECTION dir;
            pin->QueryDirection(&dir);
            if (dir != pindir || (pCategory && !IsEqualGUID(PinCategory(pin.Get()), *pCategory)) ||
                !OffersMajor(pin.Get(), pType) || (fUnconnected && Peer(pin.Get())))
                return E_FAIL;
            *ppPin = pin.Detach();
            return S_OK;
        }
        ComPtr<IBaseFilter> filter;
        if (FAILED(pSource->QueryInterface(IID_IBaseFilter, filter.PutVoid())) || !filter)
            return E_INVALIDARG;
        // num counts from 0 among the matching pins only, not among all pins of the filter.
        ComPtr<IPin> found = FindPinOf(filter.Get(), pindir, pCategory, pType, fUnconnected != FALSE, num);
        if (!found)
            return E_FAIL;
        *ppPin = found.Detach();
        return S_OK;
    }

private:
    // The first form of the interface: the same work without a media type.
    class FirstForm final : public ICaptureGraphBuilder {
    public:
        // The builder is held by a plain pointer. A counted one would make the builder hold a
        // reference to itself, and it would never be freed.
        explicit FirstForm(CaptureGraphBuilder* b) : m_b(b) {}
        // The three IUnknown methods go to the builder, so a caller who holds only this interface
        // still keeps the whole builder alive.
        STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override { return m_b->QueryInterface(riid, ppv); }
        STDMETHODIMP_(ULONG) AddRef() override { return m_b->AddRef(); }
        STDMETHODIMP_(ULONG) Release() override { return m_b->Release(); }
        STDMETHODIMP SetFiltergraph(IGraphBuilder* pfg) override { return m_b->SetFiltergraph(pfg); }
        STDMETHODIMP GetFiltergraph(IGraphBuilder** ppfg) override { return m_b->GetFiltergraph(ppfg); }
        STDMETHODIMP SetOutputFileName(const GUID* pType, LPCOLESTR lpstrFile, IBaseFilter** ppf,
                                       IFileSinkFilter** ppSink) override {
            return m_b->SetOutputFileName(pType, lpstrFile, ppf, ppSink);
        }
        STDMETHODIMP FindInterface(const GUID* pCategory, IBaseFilter* pf, REFIID riid, void** ppint) override {
            // The older form has no media type parameter; the null passed here and in the two
            // methods below means any major type.
            return m_b->FindInterface(pCategory, nullptr, pf, riid, ppint);
        }
        STDMETHODIMP RenderStream(const GUID* pCategory, IUnknown* pSource, IBaseFilter* pfCompressor,
                                  IBaseFilter* pfRenderer) override {
            return m_b->RenderStream(pCategory, nullptr, pSource, pfCompressor, pfRenderer);
        }
        STDMETHODIMP ControlStream(const GUID* pCategory, IBaseFilter* pFilter, REFERENCE_TIME* pstart,
                                   REFERENCE_TIME* pstop, WORD wStartCookie, WORD wStopCookie) override {
            return m_b->ControlStream(pCategory, nullptr, pFilter, pstart, pstop, wStartCookie, wStopCookie);
        }
        STDMETHODIMP AllocCapFile(LPCOLESTR lpstr, DWORDLONG dwlSize) override {
            return m_b->AllocCapFile(lpstr, dwlSize);
        }
        STDMETHODIMP CopyCaptureFile(LPOLESTR lpwstrOld, LPOLESTR lpwstrNew, int fAllowEscAbort,
                                     IAMCopyCaptureFileProgress* pCallback) override {
            return m_b->CopyCaptureFile(lpwstrOld, lpwstrNew, fAllowEscAbort, pCallback);
        }

    private:
        CaptureGraphBuilder* m_b;
    };

    // Makes the filter graph at the first need. If that fails, m_graph stays empty and the next
    // call tries again.
    HRESULT EnsureGraph() {
        if (m_graph)
            return S_OK;
        return CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                                m_graph.PutVoid());
    }

    // The num-th pin of the filter in the direction, of the category and
    // major type, unconnected when asked.
    static ComPtr<IPin> FindPinOf(IBaseFilter* filter, PIN_DIRECTION dir, const GUID* category, const GUID* type,
                                  bool unconnected, int num) {
        // The unconnected filter is applied here already, so pins in use don't count towards num.
        for (const ComPtr<IPin>& pin : PinsOf(filter, dir, unconnected)) {
            if (category && !IsEqualGUID(PinCategory(pin.Get()), *category))
                continue;
            if (!OffersMajor(pin.Get(), type))
                continue;
            // Only pins that passed both tests reach the countdown. With num at 1, the first match
            // lowers it to 0 and the second is returned.
            if (num-- == 0)
                return pin;
        }
        return ComPtr<IPin>();
    }

    // Looks through the output pins only, connected ones included, and gives null when none has
    // the name.
    static ComPtr<IPin> PinByName(IBaseFilter* filter, const char16_t* name) {
        for (const ComPtr<IPin>& pin : PinsOf(filter, PINDIR_OUTPUT, false)) {
            PIN_INFO info{};
            pin->QueryPinInfo(&info);
            // QueryPinInfo returns the owning filter with a reference added; without this release,
            // each look at a pin would keep its filter alive.
            if (info.pFilter)
                info.pFilter->Release();
            if (std::u16string(reinterpret_cast<const char16_t*>(info.achName)) == name)
                return pin;
        }
        return ComPtr<IPin>();
    }

    static bool IsSmartTee(IBaseFilter* filter) {
        CLSID clsid = GUID_NULL;
        // Accepts null, which InsertedTee passes when the capture pin leads nowhere.
        return filter && SUCCEEDED(filter->GetClassID(&clsid)) && IsEqualCLSID(clsid, CLSID_SmartTee);
    }

    // The Smart Tee right after the source's capture pin, if any.
    static ComPtr<IBaseFilter> InsertedTee(IBaseFilter* source, const GUID* type) {
        // Connected pins must be included, because a capture pin with a tee behind it is always in
        // use.
        ComPtr<IPin> capture = FindPinOf(source, PINDIR_OUTPUT, &PIN_CATEGORY_CAPTURE, type, false, 0);
        if (!capture)
            return ComPtr<IBaseFilter>();
        ComPtr<IPin> peer = Peer(capture.Get());
        ComPtr<IBaseFilter> next = peer ? FilterOf(peer.Get()) : ComPtr<IBaseFilter>();
        return IsSmartTee(next.Get()) ? next : ComPtr<IBaseFilter>();
    }

    // Puts a Smart Tee after the source's capture pin (between it and what
    // it fed, when it was connected already) unless one is there.
    ComPtr<IBaseFilter> SmartTeeFor(IBaseFilter* source, const GUID* type, HRESULT* phr) {
        ComPtr<IBaseFilter> tee = InsertedTee(source, type);
        // A second preview request reuses the tee and leaves *phr as it was.
        if (tee)
            return tee;
        ComPtr<IPin> capture = FindPinOf(source, PINDIR_OUTPUT, &PIN_CATEGORY_CAPTURE, type, false, 0);
        if (!capture) {
            *phr = E_FAIL;
            return ComPtr<IBaseFilter>();
        }
        if (FAILED(*phr = CoCreateInstance(CLSID_SmartTee, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                                           tee.PutVoid())) ||
            FAILED(*phr = m_graph->AddFilter(tee.Get(), u"Smart Tee")))
            return ComPtr<IBaseFilter>();
        // Has to be remembered before the disconnecting, after which the capture pin no longer
        // knows what it fed.
        ComPtr<IPin> downstream = Peer(capture.Get());
        if (downstream) {
            // Disconnect breaks only the side of the pin it is given, so both ends need a call.
            m_graph->Disconnect(capture.Get());
            m_graph->Disconnect(downstream.Get());
        }
        std::vector<ComPtr<IPin>> in = PinsOf(tee.Get(), PINDIR_INPUT, true);
        *phr = in.empty() ? E_FAIL : m_graph->ConnectDirect(capture.Get(), in[0].Get(), nullptr);
        // What the capture pin fed before now hangs on the tee's Capture output, so a chain that
        // was already built goes on getting the stream.
        if (SUCCEEDED(*phr) && downstream)
            *phr = m_graph->Connect(PinByName(tee.Get(), u"Capture").Get(), downstream.Get());
        if (FAILED(*phr)) {
            // Removing the tee also disconnects its pins. This must come first, so that the
            // capture pin is free when the old connection is made again.
            m_graph->RemoveFilter(tee.Get());
            if (downstream)
                m_graph->Connect(capture.Get(), downstream.Get());
            return ComPtr<IBaseFilter>();
        }
        return tee;
    }

    // The filter and its pins, then the filters downstream and (or)
    // upstream of it, each once.
    static bool Search(IBaseFilter* filter, REFIID riid, void** ppint, bool down, bool up,
                       std::vector<IBaseFilter*>& seen) {
        // Stops the recursion where paths meet or form a loop. The list holds plain pointers that
        // are only compared.
        if (std::find(seen.begin(), seen.end(), filter) != seen.end())
            return false;
        seen.push_back(filter);
        if (SUCCEEDED(filter->QueryInterface(riid, ppint)))
            return true;
        // All pins of this filter are asked before any neighbour, so the nearest object with the
        // interface wins.
        for (PIN_DIRECTION dir : {PINDIR_INPUT, PINDIR_OUTPUT})
            for (const ComPtr<IPin>& pin : PinsOf(filter, dir, false))
                if (SUCCEEDED(pin->QueryInterface(riid, ppint)))
                    return true;
        // Outputs come first, so a search both ways prefers what lies downstream.
        for (PIN_DIRECTION dir : {PINDIR_OUTPUT, PINDIR_INPUT}) {
            if ((dir == PINDIR_OUTPUT && !down) || (dir == PINDIR_INPUT && !up))
                continue;
            for (const ComPtr<IPin>& pin : PinsOf(filter, dir, false)) {
                ComPtr<IPin> peer = Peer(pin.Get());
                ComPtr<IBaseFilter> next = peer ? FilterOf(peer.Get()) : ComPtr<IBaseFilter>();
                // A neighbour is searched only onward in the direction it was reached. With A and
                // D both feeding B, and B feeding C, a search both ways from A visits B and C but
                // not D.
                if (next && Search(next.Get(), riid, ppint, dir == PINDIR_OUTPUT, dir == PINDIR_INPUT, seen))
                    return true;
            }
        }
        return false;
    }

    // Part of the builder rather than a separate allocation, so it lives exactly as long as the
    // builder does.
    FirstForm m_first;
    // Empty until SetFiltergraph or the first EnsureGraph fills it, and not replaced after that.
    ComPtr<IGraphBuilder> m_graph;
};

} // namespace

// The result parameter has no name because the constructor has nothing that could report a
// failure; running out of memory shows as a null return.
CUnknown* CreateCaptureGraphBuilder(LPUNKNOWN pUnk, HRESULT*) {
    return new (std::nothrow) CaptureGraphBuilder(pUnk);
}

} // namespace kn::dshow
