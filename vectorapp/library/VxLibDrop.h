#pragma once
// Production-library items and shell files dropped on the drawing view. A
// style goes onto the object under the point, objects are centred on the
// point, one image or video file becomes the background; each is one undo
// step. Installed into the views' drop hooks at start-up.

#include "platform/mfc/AfxOle.h"

class CVxView;
class CStyleItem;
class CZFolder;

DROPEFFECT VxLibDragEnter(CVxView* pView, COleDataObject* pData, DWORD dwKeyState, CPoint point);
DROPEFFECT VxLibDragOver(CVxView* pView, COleDataObject* pData, DWORD dwKeyState, CPoint point);
BOOL VxLibDrop(CVxView* pView, COleDataObject* pData, DROPEFFECT effect, CPoint point);

// 1 done, 0 nothing done, -1 failed (the error recorded).
int DropStyleItem(CZFolder* pItems, CVxView* pView);
int DropObjectItems(CZFolder* pItems, CVxView* pView, CPoint point);
// The number of names in the file list; with bApply each becomes the
// active document's background in turn.
int DropBackgroundFiles(CVxView* pView, COleDataObject* pData, BOOL bApply);

// The first style of the dragged library items.
BOOL VxReadDroppedStyle(COleDataObject* pData, CStyleItem* pStyle);

// The view's Add to Production Library commands; the number of items added.
enum { ID_VX_ADD_OBJECT = 35131, ID_VX_ADD_MOTION = 35132, ID_VX_ADD_STYLE = 35133, ID_VX_ADD_ENVELOPE = 35134 };
int VxAddToLibrary(CVxView* pView, UINT nId);

void VxInstallDropHandlers();
