#pragma once
// A stream over a block of global memory, which grows as it is written.

#include "platform/com/Storage.h"

// Makes a stream over hGlobal, or over a new movable block when hGlobal is
// null. With fDeleteOnRelease the block is freed when the last reference
// to the stream goes. The stream's size is the block's size.
KN_EXPORT HRESULT CreateStreamOnHGlobal(HGLOBAL hGlobal, BOOL fDeleteOnRelease, LPSTREAM* ppstm);
// The block under a stream made by CreateStreamOnHGlobal (E_INVALIDARG for
// any other stream).
KN_EXPORT HRESULT GetHGlobalFromStream(LPSTREAM pstm, HGLOBAL* phglobal);
