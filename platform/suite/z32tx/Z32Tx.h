#pragma once
// The transform library: image buffers resized.
//
// Failures return 0 and are recorded in the suite's error record (module
// 17930): 1001 out of memory, 3200 a bad argument.

#include "platform/base/Export.h"
#include "platform/base/Types.h"
#include "platform/suite/z32base/Buf32.h"

// Resize modes.
#define Z32TX_RESIZE_NEAREST 1 // each target pixel the nearest source pixel
#define Z32TX_RESIZE_SMOOTH 4  // reduced by the mean of the area a target pixel covers, enlarged by linear interpolation

// Largest target side.
#define Z32TX_MAX_SIDE 32768

// A new buffer (*phDst, the caller frees it) of nWidth x nHeight pixels
// with hSrc's depth (8, 24 or 32 bits) holding its picture resized by the
// mode. Both buffers are left unlocked. 1, or 0 (*phDst untouched).
KN_EXTERN_C int z32TxBufResize(HBUF32 hSrc, HBUF32* phDst, int nWidth, int nHeight, int nMode);
