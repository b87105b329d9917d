#pragma once
// The vector program's own clipboard block: an archive of an object list
// with the document time it was taken at (int32 count, skipped when
// reading; f64 time; the object list's archive). Reading treats the block
// as coming from any process: it stays within the block, takes only vector
// objects and ends on any damage with nothing read.

#include <cstddef>

#include "platform/base/Types.h"
#include "vector/objects/CvxObjs.h"

// The block for the list at the time: a movable block of the shared
// memory file (flags 0x2002, growth and archive buffer 4096), or null when
// it cannot be written (error 1001, module 16008, function 15).
HGLOBAL VxWriteObjBlock(const CvxObjs& objs, double dTime);
// Reads a block's bytes into the list (emptied first; the objects are the
// caller's) and its time. FALSE, with the list empty, on any damage.
BOOL VxReadObjBlock(const BYTE* pData, size_t nSize, CvxObjs& objs, double* pTime);
