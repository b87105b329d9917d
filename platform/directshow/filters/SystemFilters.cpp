/*
 * Makes the layer's DirectShow classes creatable by CLSID and puts its filters on offer in the
 * filter mapper. One table gives each class its CLSID, name, create function, merit and pins. On
 * process attach Entry walks the table, registers a factory for each row with COM and, for rows
 * that have pins, adds a mapper entry. A later creation request reaches the factory, which runs
 * the row's create function and hands out the interface asked for. On process detach the
 * registrations are revoked before the factories are deleted, since no reference count keeps a
 * factory alive.
 */
#include "platform/directshow/filters/SystemFilters.h"

#include <vector>

#include "platform/com/ClassRegistry.h"
#include "platform/directshow/capture/CaptureDialogs.h"
#include "platform/directshow/filters/MpegEncoder.h"
#include "platform/directshow/graph/DeviceEnum.h"
#include "platform/directshow/graph/FilterGraph.h"
#include "platform/directshow/graph/FilterMapper.h"
#include "platform/kernel/Modules.h"

namespace kn::dshow {

namespace {

using Create = CUnknown* (*)(LPUNKNOWN, HRESULT*);

// A factory that lives as long as the layer and counts nothing, so that a
// server's DllCanUnloadNow sees only the objects it made.
class SystemFactory final : public IClassFactory {
public:
    // The create function is the only state and stays as set here, so one factory can serve many
    // calls without a lock.
    explicit SystemFactory(Create create) : m_create(create) {}
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
        if (!ppv)
            return E_POINTER;
        // Both interfaces share one pointer. No AddRef is made before returning it, because the
        // counts below are constants.
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IClassFactory)) {
            *ppv = static_cast<IClassFactory*>(this);
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    // Fixed values in place of a count: a client's last Release cannot delete the factory. Entry
    // alone ends its life, at detach or when registration fails.
    STDMETHODIMP_(ULONG) AddRef() override { return 2; }
    STDMETHODIMP_(ULONG) Release() override { return 1; }
    STDMETHODIMP CreateInstance(IUnknown* outer, REFIID riid, void** ppv) override {
        if (!ppv)
            return E_POINTER;
        *ppv = nullptr;
        // COM lets an aggregating outer object ask only for IUnknown at creation, as it needs the
        // inner object's own, non-delegating one.
        if (outer && !IsEqualIID(riid, IID_IUnknown))
            return E_NOINTERFACE;
        HRESULT hr = S_OK;
        // A create function can report failure in two ways: a null object, or an object together
        // with a failed hr. For null with hr untouched, as CreateInfTee leaves it when allocation
        // fails, the answer is E_OUTOFMEMORY.
        CUnknown* object = m_create(outer, &hr);
        if (!object)
            return FAILED(hr) ? hr : E_OUTOFMEMORY;
        // The new object starts at a count of 0, so it is held during the query. On success the
        // count goes 1, 2, then back to 1, the caller's reference; when hr or the query fails it
        // goes 1, then 0, and the Release deletes the object. The non-delegating calls are needed
        // because the plain ones would go to the outer object under aggregation.
        object->NonDelegatingAddRef();
        if (SUCCEEDED(hr))
            hr = object->NonDelegatingQueryInterface(riid, ppv);
        object->NonDelegatingRelease();
        return hr;
    }
    STDMETHODIMP LockServer(BOOL) override { return S_OK; }

private:
    Create m_create;
};

// One pin as the mapper is told of it: its direction and the pairs of major type and subtype it
// handles.
struct PinTypes {
    bool output;
    std::vector<std::pair<GUID, GUID>> types;
};

// One row of the table. Entry looks at pins, not at merit, to decide whether the class goes to the
// mapper, so a new filter needs its pins listed to be offered.
struct SystemClass {
    const CLSID* clsid;
    const char16_t* name;
    Create create;
    DWORD merit; // 0: not a filter the mapper offers
    std::vector<PinTypes> pins;
};

// Built on the first call and shared afterwards. Merits are relative: the AVI Decompressor's
// 0x5FFFFF sits one below the 0x600000 of the MPEG decoders, and the Video Renderer's 0x800001 one
// above the DirectSound Renderer.
const std::vector<SystemClass>& Classes() {
    static const std::vector<SystemClass> classes = {
        {&CLSID_FilterGraph, u"Filter Graph", &FilterGraph::CreateInstance, 0, {}},
        {&CLSID_FilterMapper2, u"Filter Mapper", &CreateFilterMapper, 0, {}},
        {&CLSID_SystemClock, u"System Clock", &CSystemClock::CreateInstance, 0, {}},
        {&CLSID_MemoryAllocator, u"Memory Allocator", &CMemAllocator::CreateInstance, 0, {}},
        {&CLSID_AsyncReader, u"File Source (Async)", &CreateFileSource, 0, {}},
        {&CLSID_MPEG1Splitter, u"MPEG-1 Stream Splitter", &CreateMpegSplitter, 0x600000,
         {{false,
           {{MEDIATYPE_Stream, MEDIASUBTYPE_MPEG1System},
            {MEDIATYPE_Stream, MEDIASUBTYPE_MPEG1Video},
            {MEDIATYPE_Stream, MEDIASUBTYPE_MPEG1Audio}}},
          {true, {{MEDIATYPE_Video, MEDIASUBTYPE_MPEG1Payload}}},
          {true, {{MEDIATYPE_Audio, MEDIASUBTYPE_MPEG1AudioPayload}}}}},
        {&CLSID_CMpegVideoCodec, u"MPEG Video Decoder", &CreateMpegVideoDecoder, 0x600000,
         {{false, {{MEDIATYPE_Video, MEDIASUBTYPE_MPEG1Payload}, {MEDIATYPE_Video, MEDIASUBTYPE_MPEG1Packet}}},
          {true, {{MEDIATYPE_Video, GUID_NULL}}}}},
        {&CLSID_CMpegAudioCodec, u"MPEG Audio Decoder", &CreateMpegAudioDecoder, 0x600000,
         {{false,
           {{MEDIATYPE_Audio, MEDIASUBTYPE_MPEG1AudioPayload},
            {MEDIATYPE_Audio, MEDIASUBTYPE_MPEG1Packet},
            {MEDIATYPE_Audio, MEDIASUBTYPE_MP3}}},
          {true, {{MEDIATYPE_Audio, MEDIASUBTYPE_PCM}}}}},
        {&CLSID_VideoRenderer, u"Video Renderer", &CreateVideoRenderer, 0x800001,
         {{false, {{MEDIATYPE_Video, GUID_NULL}}}}},
        {&CLSID_DSoundRender, u"DirectSound Renderer", &CreateAudioRenderer, 0x800000,
         {{false, {{MEDIATYPE_Audio, MEDIASUBTYPE_PCM}}}}},
        {&CLSID_NullRenderer, u"Null Renderer", &CreateNullRenderer, 0x200000, {{false, {{GUID_NULL, GUID_NULL}}}}},
        // The capture side.
        {&CLSID_CaptureGraphBuilder, u"Capture Graph Builder", &CreateCaptureGraphBuilder, 0, {}},
        {&CLSID_CaptureGraphBuilder2, u"Capture Graph Builder", &CreateCaptureGraphBuilder, 0, {}},
        {&CLSID_SystemDeviceEnum, u"System Device Enumerator", &CreateSystemDeviceEnum, 0, {}},
        {&CLSID_InfTee, u"Infinite Pin Tee Filter", &CreateInfTee, 0, {}},
        {&CLSID_SmartTee, u"Smart Tee", &CreateSmartTee, 0, {}},
        {&CLSID_AviDest, u"AVI Mux", &CreateAviMux, 0, {}},
        {&CLSID_FileWriter, u"File writer", &CreateFileWriter, 0, {}},
        {&CLSID_DVMux, u"DV Muxer", &CreateDvMux, 0, {}},
        {&CLSID_MpegEncoderFilter, u"MPEG Encoder", &CreateMpegEncoder, 0, {}},
        {&CLSID_KinoviaVideoControlsPage, u"Video Controls", &CreateVideoControlsPage, 0, {}},
        {&CLSID_KinoviaCrossbarPage, u"Crossbar", &CreateCrossbarPage, 0, {}},
        {&CLSID_KinoviaTvTunerPage, u"TV Tuner", &CreateTvTunerPage, 0, {}},
        {&CLSID_AviSplitter, u"AVI Splitter", &CreateAviSplitter, 0x600000,
         {{false, {{MEDIATYPE_Stream, MEDIASUBTYPE_Avi}}}, {true, {{GUID_NULL, GUID_NULL}}}}},
        {&CLSID_AVIDec, u"AVI Decompressor", &CreateAviDecompressor, 0x5FFFFF,
         {{false, {{MEDIATYPE_Video, GUID_NULL}}},
          {true, {{MEDIATYPE_Video, MEDIASUBTYPE_RGB24}, {MEDIATYPE_Video, MEDIASUBTYPE_RGB32}}}}},
        {&CLSID_Colour, u"Color Space Converter", &CreateColorConverter, 0x400001,
         {{false, {{MEDIATYPE_Video, GUID_NULL}}}, {true, {{MEDIATYPE_Video, GUID_NULL}}}}},
        {&CLSID_ACMWrapper, u"ACM Wrapper", &CreateAcmWrapper, 0x5FFFFF,
         {{false, {{MEDIATYPE_Audio, GUID_NULL}}}, {true, {{MEDIATYPE_Audio, MEDIASUBTYPE_PCM}}}}},
        {&CLSID_DVSplitter, u"DV Splitter", &CreateDvSplitter, 0x600000,
         {{false, {{MEDIATYPE_Interleaved, MEDIASUBTYPE_dvsd}, {MEDIATYPE_Stream, MEDIASUBTYPE_dvsd}}},
          {true, {{MEDIATYPE_Video, MEDIASUBTYPE_dvsd}}},
          {true, {{MEDIATYPE_Audio, MEDIASUBTYPE_PCM}}}}},
        {&CLSID_DVVideoCodec, u"DV Video Decoder", &CreateDvVideoDecoder, 0x800000,
         {{false, {{MEDIATYPE_Video, MEDIASUBTYPE_dvsd}}}, {true, {{MEDIATYPE_Video, GUID_NULL}}}}},
    };
    return classes;
}

// What the layer registered: each cookie and its factory.
std::vector<std::pair<DWORD, SystemFactory*>>& Registered() {
    // Allocated and not destroyed, so that the list is still usable if the detach call comes after
    // the destructors of static objects have run.
    static auto* registered = new std::vector<std::pair<DWORD, SystemFactory*>>;
    return *registered;
}

// Handles process attach and detach; other reasons, such as thread notifications, change nothing
// and return TRUE.
BOOL Entry(HINSTANCE, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) {
        for (const SystemClass& c : Classes()) {
            DWORD cookie = 0;
            auto* factory = new SystemFactory(c.create);
            // REGCLS_MULTIPLEUSE lets one registration serve any number of creations. Only a
            // factory that was registered is kept with its cookie; a refused one is deleted at
            // once, so detach has nothing to revoke for it.
            if (SUCCEEDED(CoRegisterClassObject(*c.clsid, factory, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookie)))
                Registered().emplace_back(cookie, factory);
            else
                delete factory;
            // The graph, the clock, the allocator and similar classes stop here: they can be
            // created by CLSID but are not offered by the mapper.
            if (c.pins.empty())
                continue;
            MapperEntry entry;
            entry.clsid = *c.clsid;
            entry.name = c.name;
            entry.merit = c.merit;
            // The MPEG-1 splitter, for example, becomes three mapper pins: an input with three
            // types and two outputs with one type each.
            for (const PinTypes& p : c.pins) {
                MapperPin pin;
                pin.flags = p.output ? REG_PINFLAG_B_OUTPUT : 0;
                pin.types = p.types;
                entry.pins.push_back(std::move(pin));
            }
            AddBuiltinFilter(std::move(entry));
        }
    } else if (reason == DLL_PROCESS_DETACH) {
        // Revoke first: until then COM may still hold the factory's pointer, and its AddRef does
        // not protect it from the delete.
        for (auto [cookie, factory] : Registered()) {
            CoRevokeClassObject(cookie);
            delete factory;
        }
        // Leaves no deleted pointers behind for a repeated detach to find.
        Registered().clear();
    }
    return TRUE;
}

} // namespace

} // namespace kn::dshow

KN_MODULE_ENTRY(kn::dshow::Entry)
