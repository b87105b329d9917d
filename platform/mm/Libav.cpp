/*
 * Silences FFmpeg's process-wide log once, whichever caller or thread gets there first.
 */
#include "platform/mm/Libav.h"

#include <mutex>

extern "C" {
#include <libavutil/log.h>
}

namespace kn::mm {

void QuietLibavLog() {
    static std::once_flag once;
    std::call_once(once, [] { av_log_set_level(AV_LOG_QUIET); });
}

} // namespace kn::mm
