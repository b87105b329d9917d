#pragma once
// The codec library's own messages go nowhere: the layer reports every
// failure through its result codes, and a refused frame size or a damaged
// packet is an answer, not something to print.

namespace kn::mm {

void QuietLibavLog();

} // namespace kn::mm
