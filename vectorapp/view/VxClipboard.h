#pragma once
// The object clipboard's commands as other parts of the program use them:
// the paste rule, quiet reading, style application, placing and the
// import's progress.

#include <cstddef>

#include "platform/base/Types.h"
#include "vector/objects/CvxObjs.h"
#include "vectorapp/view/VxObjBlock.h"

class CVxView;
class CzStyle;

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
int CALLBACK ImportProgressProc(int nCode, DWORD dwValue, LONG lReserved);
