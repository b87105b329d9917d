#pragma once
// The delayed-update timer: one platform timer on the main window for the
// one window that waits to apply a change until the user pauses. When the
// delay ends, or when a command needs the change at once, the waiting
// window gets WM_VX_DELAYEDUPDATE.

#include "platform/base/Types.h"
#include "platform/user/UserTypes.h"

class CWnd;

#define WM_VX_DELAYEDUPDATE 0x050D

class CDelayUpdateTimer {
public:
    // Binds to the owner the first time; later calls change nothing.
    void fnBind(CWnd* pOwner);
    // When bound to that owner: kills a running timer and clears everything.
    void fnUnbind(CWnd* pOwner);
    // Starts or restarts the delay for the client; TRUE when one runs for it.
    BOOL fnStart(CWnd* pClient, UINT nElapse);
    // Applies the client's change now when it is the waiting one.
    BOOL fnStop(CWnd* pClient);
    // Kills the timer and tells the waiting window, when it still exists;
    // the window's answer.
    LRESULT fnStopNotify();
    // Kills the timer and forgets the waiting window without telling it.
    void fnReset();
    BOOL fnIsOwner(CWnd* pClient) const;
    BOOL fnIsRunning() const;
    // The owner's tick: TRUE when it was the delay's (consumed).
    BOOL OnTimer();

    BOOL m_bRunning = FALSE;
    BOOL m_bBound = FALSE;
    HWND m_hwndOwner = nullptr;
    HWND m_hwndClient = nullptr;
    UINT_PTR m_nTimerId = 0;
    UINT m_nElapse = 1000;

private:
    void fnShowWarning();
};

// The program's one timer.
CDelayUpdateTimer& VxDelayTimer();
// The delay of the DelayTimerLevel preference.
UINT VxUpdateDelay();
// Whether the timer warning may show; 1 at every start, not saved.
extern int g_vxDelayTimerWarning;
