#pragma once
// File Source (Async): a file's bytes through an output pin that serves
// IAsyncReader, with queued requests completed by one reader thread.
// Loading a file looks at its first bytes and gives the pin the type
// MEDIATYPE_Stream with the subtype of what it found: MPEG-1 system,
// video or audio, AVI, WAVE or DV; GUID_NULL for anything else.

#include "platform/directshow/core/Streams.h"

namespace kn::dshow {

// The subtype of a stream that begins with these bytes.
KN_EXPORT GUID SniffStreamType(const BYTE* data, size_t size);

CUnknown* CreateFileSource(LPUNKNOWN pUnk, HRESULT* phr);

} // namespace kn::dshow
