#pragma once
// The program's own clipboard format: an archive of an object list with
// the document time it was taken at (int32 count, skipped when reading;
// f64 time; the object list's archive). Reading treats the block as coming
// from any process: it stays within the block, takes only vector objects
// and ends on any damage with nothing read.

#include <cstddef>

#include "platform/base/Types.h"
#include "vector/objects/CvxObjs.h"

class CVxView;
class CzStyle;

// The block's bytes for the list at the time: a movable block of the
// shared memory file (flags 0x2002, growth and archive buffer 4096), or
// null when it cannot be written (error 1001, module 16008, function 15).
HGLOBAL VxWriteObjBlock(const CvxObjs& objs, double dTime);
// Reads a block's bytes into the list (emptied first; the objects are the
// caller's) and its time. FALSE, with the list empty, on any damage.
BOOL VxReadObjBlock(const BYTE* pData, size_t nSize, CvxObjs& objs, double* pTime);

// Whether a paste kind (33106..33109, 35073..35076) can run: the list is
// the clipboard's objects just read (none for Paste Object).
BOOL IsPasteAvailable(CVxView* pView, CvxObjs* pClipboardList, UINT nId);
// The clipboard's objects without showing anything (the menus ask).
BOOL VxReadClipboardQuietly(CVxView* pView, CvxObjs& objs);

// The style given to every selected object at the document time with the
// mask, redrawn; the main frame told (VXN_STYLECHANGE).
void ApplyStyleToSel(CVxView* pView, const CzStyle* pStyle, int nMask);
// Moves one object so that its rectangle is centred in the visible canvas.
void MoveObjToViewCenter(CVxView* pView, CvxObj* pObj);
// The vector file reader's progress on the status bar: codes 10/40 begin
// (26070 over the value), 20/50 step (-1 once the user aborted), 30/60 end.
int ImportProgressProc(int nCode, int nValue, void* pReserved);
