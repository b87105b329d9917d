/*
 * Holds the view, document and window pointers in three globals that one setter replaces together;
 * passing nulls clears them, and nothing here owns them.
 */
#include "vectorapp/document/VxCurrent.h"

namespace {
CVxView* g_currentView = nullptr;
CVxDoc* g_currentDoc = nullptr;
HWND g_currentWindow = nullptr;
} // namespace

CVxView* VxCurrentView() {
    return g_currentView;
}

CVxDoc* VxCurrentDoc() {
    return g_currentDoc;
}

HWND VxCurrentViewWindow() {
    return g_currentWindow;
}

void VxSetCurrentPointers(CVxView* pView, CVxDoc* pDoc, HWND hwndView) {
    g_currentView = pView;
    g_currentDoc = pDoc;
    g_currentWindow = hwndView;
}
