#pragma once
// What the simulated external monitor of tests (zVideoSetTestMonitor) can
// take: bits 2 (compressed frames of its code), 4 (uncompressed frames)
// and 8 (frames from files) of zVideoQueryCodecInfo's capabilities; all
// three when it is installed.

#include "platform/base/Export.h"

KN_EXTERN_C void zVideoSetTestMonitorCapabilities(int nCapabilities);
