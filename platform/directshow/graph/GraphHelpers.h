#pragma once
// Small helpers of the graph manager: the pins of a filter, the filter of
// a pin, the types a pin offers.

#include <utility>
#include <vector>

#include "platform/directshow/core/ComPtr.h"
#include "platform/directshow/core/DShowInterfaces.h"

namespace kn::dshow {

// The pins of the filter in one direction; only unconnected ones when asked.
std::vector<ComPtr<IPin>> PinsOf(IBaseFilter* filter, PIN_DIRECTION dir, bool freeOnly);
ComPtr<IBaseFilter> FilterOf(IPin* pin);
// The major and minor types the pin offers, in its order.
std::vector<std::pair<GUID, GUID>> TypesOf(IPin* pin);
// A renderer: it says so, or it has inputs and no outputs.
bool IsRenderer(IBaseFilter* filter);
bool HasConnectedInput(IBaseFilter* filter);

} // namespace kn::dshow
