#pragma once
// The render engine: the frames and samples of the host's editing project
// on request. The host starts it with zrInit, opens requests (timeline or
// clip, video or audio), asks for frames and samples at any time and ends
// them. Every fact about the timeline comes from the host's callback; the
// engine's own filter callback stands before it and answers the track
// selection of each request (operation 1) and prepared frames (operation
// 10). Frames come from render plug-ins named in the host's INI file, or
// from the render source; sound from the audio renderer.
//
// Rendered material is remembered for reuse: saved files are registered
// per segment (zrPrepareReuse) and offered again (zrGetReuseFile); a
// request with reuse bits reads frames from the render cache, preview files
// and earlier saved files, and stores its own frames in the render cache.
//
// Every function returns 1 for success and 0 for failure, the reason in the
// suite's error record (1001 out of memory, 3200 bad argument, 4029 a
// render plug-in file or entry missing, 5001 a plug-in's hvInit refused;
// modules 19205 plug-in binding, 19207 render instance, 19208 requests,
// 19209 reuse, 19210 the exported functions). zrGetLastError always
// answers 0.
//
// Frames, masks and sample blocks handed out belong to the engine until the
// next get on the same handle or its end.

#include "media/render/renderhost/RenderApi.h"
#include "platform/base/Export.h"

KN_EXTERN_C int zrInit(const DSURINIT* init);
KN_EXTERN_C int zrUninit();

KN_EXTERN_C int zrGetVideoBegin(void** ppHandle, DSGV* request);
KN_EXTERN_C int zrGetVideoSetMiscData(void* handle, int nId, const void* pData);
KN_EXTERN_C int zrGetVideo(void* handle, int nTime, BITMAPINFOHEADER** ppFrame, BYTE** ppMask, int nPass,
                           int* pnPass);
KN_EXTERN_C int zrGetVideoEnd(void* handle);

KN_EXTERN_C int zrGetClipVideoBegin(void** ppHandle, DSGCV* request);
KN_EXTERN_C int zrGetClipVideoSetMiscData(void* handle, int nId, const void* pData);
KN_EXTERN_C int zrGetClipVideo(void* handle, int nTime, BITMAPINFOHEADER** ppFrame, BYTE** ppMask, int nPass,
                               int* pnPass);
KN_EXTERN_C int zrGetClipVideoEnd(void* handle);

KN_EXTERN_C int zrGetAudioBegin(void** ppHandle, DSGA* request);
KN_EXTERN_C int zrGetAudioSetMiscData(void* handle, int nId, const void* pData);
KN_EXTERN_C int zrGetAudio(void* handle, int nFirst, int nCount, unsigned char** ppData, int nPass);
KN_EXTERN_C int zrGetAudioEnd(void* handle);

KN_EXTERN_C int zrGetClipAudioBegin(void** ppHandle, DSGCA* request);
KN_EXTERN_C int zrGetClipAudioSetMiscData(void* handle, int nId, const void* pData);
KN_EXTERN_C int zrGetClipAudio(void* handle, int nFirst, int nCount, unsigned char** ppData);
KN_EXTERN_C int zrGetClipAudioEnd(void* handle);

KN_EXTERN_C int zrGetLastError();
KN_EXTERN_C int zrCloseAllInstance();

// Reuse of rendered segments.
KN_EXTERN_C int zrPrepareReuse(int nProject, DSSAVEVIDEO* pSave, int nStart, int nEnd, DWORD dwSelection);
KN_EXTERN_C int zrGetReuseFile(int nTime, DSSAVEVIDEO* pSave, int nKind, DIRECT_TRANSFER_INFO* pInfo,
                               DWORD dwSelection);
KN_EXTERN_C int zrClearReuseFileCache();
KN_EXTERN_C int zrGetReuseSegBegin(void** ppHandle, DSCACHEINFO* pInfo, DSSAVEVIDEO* pSave, int nValue);
KN_EXTERN_C int zrGetReuseSeg(void* handle, int nTime, DIRECT_TRANSFER_INFO* pInfo, int* pnValue);
KN_EXTERN_C int zrGetReuseSegEnd(void* handle);

// The reuse part of a project's saved data: int32 Nv, Nv entries of 404
// bytes, int32 Na, Na entries. Pack hands out a block the engine keeps until
// the next pack (size 0 without a save); unpack takes the part's length
// from its caller and refuses a block whose counts disagree with it.
KN_EXTERN_C int zrPackReuseData(int nProject, DSSAVEVIDEO* pSave, const BYTE** ppBlock, int* pnSize);
KN_EXTERN_C int zrUnpackReuseData(int nProject, DSSAVEVIDEO* pSave, const BYTE* pBlock, int nSize);

// The render plug-ins loaded by zrInit, for hosts that list them.
KN_EXTERN_C int zrGetPluginCount();
