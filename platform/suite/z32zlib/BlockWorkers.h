#pragma once
// Compressing or expanding many independent blocks side by side. The blocks
// of a picture are separate zlib streams, so they can be worked on at once;
// the workers are kept between calls, so that each keeps its zlib state
// (see Z32zlib.cpp) instead of making a fresh one for every picture.

#include <functional>

#include "platform/base/Export.h"

namespace kn {

// Calls job(i) once for every i in [0, count), on the library's worker
// threads and on the calling thread, and returns when every call has
// returned. The calls must be independent of one another. While another
// thread's batch is running, or with one processor, the calls run one after
// another on the calling thread.
KN_EXPORT void RunBlocksSideBySide(unsigned count, const std::function<void(unsigned)>& job);

} // namespace kn
