#pragma once
// Material identities: a number for what a stretch of the timeline shows,
// equal wherever the same material appears, so that rendered frames and
// files are found again after edits that leave that material unchanged.
//
// PPInit takes the callback through which the host is asked (the render
// engine's filter callback, called with a null context). A query
// (PPQueryPPIdBegin) describes a request: its project (or item), track
// selection, kind and format. PPQueryPPId finds the segment at a time
// (host operation 4 with the query's selection; the audio list for kind 0)
// and asks operation 200 for that segment's 32-byte content digest; equal
// (kind, selection, digest) give one identity, whatever the format fields.
// The offset is the time minus the segment's start (operation 7,
// sub-operation 3). A clip query (+16 = 1) asks the digest of the item
// itself (segment -1) and its offset is the time given.
//
// An identity lives while it holds references (PPAddRef, PPRelease) or an
// open query handed it out; then it is forgotten, and the same digest later
// gets a new identity. No segment or no digest answers -1.
//
// All functions return non-zero on success. The manager is process-wide
// and safe to call from several threads.

#include "media/render/renderhost/RenderApi.h"
#include "platform/base/Export.h"

typedef struct tagPPINITREC {
    RENDERHOSTPROC pfnCallback; // +0
    DWORD dwReserved[20];
} PPINITREC;

KN_EXTERN_C int PPInit(const PPINITREC* init);
KN_EXTERN_C int PPUninit();
KN_EXTERN_C int PPQueryPPIdBegin(int nKind, void** ppQuery, const DSQUERYPPID* query);
KN_EXTERN_C int PPQueryPPId(int nKind, void* pQuery, int nTime, int* pnIdentity, int* pnOffset);
KN_EXTERN_C int PPQueryPPIdEnd(int nKind, void* pQuery);
KN_EXTERN_C int PPAddRef(int nKind, int nIdentity);
KN_EXTERN_C int PPRelease(int nKind, int nIdentity);
// What is held: live identities and references, for hosts and tests.
KN_EXTERN_C int PPGetUsage(int* pnIdentities, int* pnReferences);
