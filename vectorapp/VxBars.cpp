#include "vectorapp/VxBars.h"

VxBarObserver& VxBarObserverHook() {
    static VxBarObserver observer;
    return observer;
}

LRESULT CVxStandInBar::fnOnNotify(CWnd*, int nCode, WPARAM wParam, LPARAM lParam) {
    if (VxBarObserverHook())
        VxBarObserverHook()(m_pszName, static_cast<unsigned>(nCode), wParam, lParam);
    return 0;
}

BOOL CVxColorPalette::fnCreate(CFrameWnd* pFrame) {
    if (!CzColorPalette::fnCreate(pFrame, 0))
        return FALSE;
    EnableDocking(0);
    return TRUE;
}
