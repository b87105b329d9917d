/*
 * Gives each bar class here the same window procedure pattern: report the message to an optional
 * observer, stop the program's notices, hand everything else to the base class. Messages from
 * WM_FRB_DOCVIEW to WM_FRB_VIEWPOST are answered with 0 and do not reach the base. FRB_COMMNOTIFY
 * is observed as well, but the range test alone decides what stops here.
 */
#include "paintapp/document/FrbBars.h"

#include "paintapp/document/FrbNotices.h"

// Returns a reference, so assigning to it installs or removes the observer. It starts empty, and
// Tell tests it first because calling an empty std::function throws.
FrbNoticeObserver& FrbNoticeHook() {
    static FrbNoticeObserver s_observer;
    return s_observer;
}

bool FrbIsNotice(UINT message) {
    return (message >= WM_FRB_DOCVIEW && message <= WM_FRB_VIEWPOST) || message == FRB_COMMNOTIFY;
}

namespace {
void Tell(const char* who, UINT message, WPARAM wParam, LPARAM lParam) {
    if (FrbIsNotice(message) && FrbNoticeHook())
        FrbNoticeHook()(who, message, wParam, lParam);
}
} // namespace

LRESULT CStdTool::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    Tell("toolbar", message, wParam, lParam);
    if (message >= WM_FRB_DOCVIEW && message <= WM_FRB_VIEWPOST)
        return 0;
    return CToolBar::WindowProc(message, wParam, lParam);
}

LRESULT CFrbStandInBar::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    Tell(m_pszName, message, wParam, lParam);
    if (message >= WM_FRB_DOCVIEW && message <= WM_FRB_VIEWPOST)
        return 0;
    return CzDialogBar::WindowProc(message, wParam, lParam);
}

CFrbColorPalette::~CFrbColorPalette() = default;

LRESULT CFrbColorPalette::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    Tell("palette", message, wParam, lParam);
    if (message >= WM_FRB_DOCVIEW && message <= WM_FRB_VIEWPOST)
        return 0;
    return CzColorPalette::WindowProc(message, wParam, lParam);
}

CFrbPaintManager::~CFrbPaintManager() = default;

LRESULT CFrbPaintManager::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    Tell("manager", message, wParam, lParam);
    if (message >= WM_FRB_DOCVIEW && message <= WM_FRB_VIEWPOST)
        return 0;
    return CzPaintManager::WindowProc(message, wParam, lParam);
}
