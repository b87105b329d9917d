#pragma once
// The transform library: image buffers resized, and a selection's image
// and mask rotated, resized or mirrored.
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

// ---- actions on a selection's image (24-bit) and mask (8-bit)
#define Z32TX_ROTATE 1 // parameter: one double, degrees, clockwise on screen (y down)
#define Z32TX_RESIZE 2 // parameters: two int32, width and height
#define Z32TX_MIRROR 7 // parameter: one int32, 1 left-right, 2 top-bottom

// The progress of an action: code 1 when it begins, 2 with the percentage
// done (FALSE stops the action: 0 with 5200), 4 when it ends.
#define Z32TX_PROGRESS_BEGIN 1
#define Z32TX_PROGRESS_STEP 2
#define Z32TX_PROGRESS_END 4
typedef struct tagZ32TXPROGRESS {
    int nVersion; // 1
    BOOL(CALLBACK* pfnProgress)(int nCode, int nValue);
} Z32TXPROGRESS;

// New image and mask (*phImage, *phMask; the caller frees them) made from
// the source by the action. A rotation's result is the bounding box of the
// source rotated about its centre (corners rounded half away from zero);
// quarter turns move the pixels exactly, other angles sample bilinearly
// and leave the uncovered corners with mask 0. 1, or 0 with the reason
// recorded (3200 a bad argument, 1001 out of memory, 5200 stopped).
KN_EXTERN_C int z32TxAction(int nAction, int nParamKind, const void* pParams, int nMaskKind, HBUF32 hSrcImage,
                            HBUF32 hSrcMask, HBUF32* phImage, HBUF32* phMask, int nReserved1, int nReserved2,
                            int nReserved3, const Z32TXPROGRESS* pProgress);
