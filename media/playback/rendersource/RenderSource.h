#pragma once
// The render source: the video source the render engine falls back on when
// no render plug-in covers a frame. It composes a timeline frame from the
// items of the project's tracks (track 1 video A, 2 the transition between
// A and B, 3 video B, 4 to 102 overlays, lowest first) or renders one item,
// asking the host, through the API table copied at zvrsInit, for every
// item's frames, effects and geometry.
//
// Every function returns 1 for success and 0 for failure, with the reason
// in the suite's error record (module 19241: 1001 out of memory, 3200 a
// null argument, a miscellaneous id other than 1 or 2, or a field order
// other than 0, 1 or 2). Frames and masks handed out belong to the source
// (or to the host) until the next call on the same instance or its end.
//
// The library's blend table is made when it is loaded; a failure there
// fails the load.

#include "media/render/renderhost/RenderApi.h"
#include "platform/base/Export.h"

KN_EXTERN_C int zvrsInit(const DSAPIENTRYFORRENDER* api);
KN_EXTERN_C int zvrsUninit();

KN_EXTERN_C int zvrsGetVideoBegin(void** ppInstance, const DSGV* request);
// Id 1 keeps a copy of 108 bytes, id 2 of 116; other ids fail (3200).
KN_EXTERN_C int zvrsGetVideoSetMiscData(void* pInstance, int nId, const void* pData);
KN_EXTERN_C int zvrsGetVideo(void* pInstance, int nTime, BITMAPINFOHEADER** ppFrame, BYTE** ppMask, int nPass,
                             int* pnPass);
KN_EXTERN_C int zvrsGetVideoEnd(void* pInstance);

// The source is freed, *ppInstance null and the result 0 when the item
// cannot be opened.
KN_EXTERN_C int zvrsGetClipVideoBegin(void** ppInstance, const DSGCV* request);
KN_EXTERN_C int zvrsGetClipVideoSetMiscData(void* pInstance, int nId, const void* pData);
// nField: 1 or 2, the field wanted for interlaced output (0 otherwise);
// ppFrame and ppMask may not both be null; pnFrame (may be null) receives
// the item frame number that was shown.
KN_EXTERN_C int zvrsGetClipVideo(void* pInstance, int nTime, BITMAPINFOHEADER** ppFrame, BYTE** ppMask,
                                 int nPass, int* pnPass, int nField, unsigned long* pnFrame);
KN_EXTERN_C int zvrsGetClipVideoEnd(void* pInstance);

// The blend table: row a, column b holds min(255, a * b / 255).
KN_EXTERN_C const BYTE* zvrsBlendTable();
