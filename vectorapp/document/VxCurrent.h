#pragma once
// The current view and its document: set when a drawing view is activated,
// cleared when the last view closes.

#include "platform/base/Types.h"

class CVxView;
class CVxDoc;

CVxView* VxCurrentView();
CVxDoc* VxCurrentDoc();
// The current view's window (null when none).
HWND VxCurrentViewWindow();
// All three at once (the drawing view sets them).
void VxSetCurrentPointers(CVxView* pView, CVxDoc* pDoc, HWND hwndView);
