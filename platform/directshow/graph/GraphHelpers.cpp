/*
 * Answers questions about filters and pins for the rest of the graph code by asking their COM
 * interfaces each time; nothing is cached, so the answers follow the current connections.
 */
#include "platform/directshow/graph/GraphHelpers.h"

#include "platform/directshow/core/MediaType.h"

namespace kn::dshow {

// A null filter or a failed enumeration gives an empty list, which callers cannot tell from a
// filter without such pins.
std::vector<ComPtr<IPin>> PinsOf(IBaseFilter* filter, PIN_DIRECTION dir, bool freeOnly) {
    std::vector<ComPtr<IPin>> out;
    ComPtr<IEnumPins> pins;
    if (!filter || FAILED(filter->EnumPins(pins.Put())) || !pins)
        return out;
    for (;;) {
        ComPtr<IPin> pin;
        ULONG got = 0;
        if (pins->Next(1, pin.Put(), &got) != S_OK || got != 1)
            break;
        PIN_DIRECTION d;
        if (FAILED(pin->QueryDirection(&d)) || d != dir)
            continue;
        if (freeOnly) {
            ComPtr<IPin> peer;
            if (SUCCEEDED(pin->ConnectedTo(peer.Put())) && peer)
                continue;
        }
        out.push_back(std::move(pin));
    }
    return out;
}

ComPtr<IBaseFilter> FilterOf(IPin* pin) {
    PIN_INFO info{};
    if (!pin || FAILED(pin->QueryPinInfo(&info)))
        return nullptr;
    // QueryPinInfo hands out a reference on pFilter; the returned pointer takes it over, so no
    // further AddRef is needed.
    return ComPtr<IBaseFilter>::Adopt(info.pFilter);
}

std::vector<std::pair<GUID, GUID>> TypesOf(IPin* pin) {
    std::vector<std::pair<GUID, GUID>> out;
    ComPtr<IEnumMediaTypes> types;
    if (FAILED(pin->EnumMediaTypes(types.Put())) || !types)
        return out;
    // The limit of 64 types ends the loop for a pin whose enumerator never runs out.
    for (int n = 0; n < 64; ++n) {
        AM_MEDIA_TYPE* mt = nullptr;
        ULONG got = 0;
        if (types->Next(1, &mt, &got) != S_OK || got != 1)
            break;
        out.emplace_back(mt->majortype, mt->subtype);
        DeleteMediaType(mt);
    }
    return out;
}

bool IsRenderer(IBaseFilter* filter) {
    ComPtr<IAMFilterMiscFlags> flags;
    // The filter's own answer is final, even a no from one that has inputs and no outputs.
    if (SUCCEEDED(filter->QueryInterface(IID_IAMFilterMiscFlags, flags.PutVoid())) && flags)
        return (flags->GetMiscFlags() & AM_FILTER_MISC_FLAGS_IS_RENDERER) != 0;
    return !PinsOf(filter, PINDIR_INPUT, false).empty() && PinsOf(filter, PINDIR_OUTPUT, false).empty();
}

bool HasConnectedInput(IBaseFilter* filter) {
    // All inputs against the free ones: two inputs with one connected gives 2 > 1, no inputs gives
    // 0 > 0 and so false.
    return PinsOf(filter, PINDIR_INPUT, false).size() > PinsOf(filter, PINDIR_INPUT, true).size();
}

} // namespace kn::dshow
