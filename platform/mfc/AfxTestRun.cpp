/*
 * Drives an application object through start, message handling and shutdown under a test driver's
 * pump. Start installs a message filter that leads to the application, and Stop takes it out again
 * after ExitInstance. The driver and the application are held by reference and must outlive the
 * run.
 */
#include "platform/mfc/AfxTestRun.h"

#include "platform/kernel/Modules.h"
#include "platform/mfc/CWnd.h"

namespace kn {

AppTestRun::AppTestRun(TestDriver& driver, CWinApp& app) : driver_(driver), app_(app) {}

AppTestRun::~AppTestRun() {
    if (running_)
        Stop();
}

BOOL AppTestRun::Start(LPCSTR lpszCommandLine, int nCmdShow) {
    // Kept in a member because AfxWinInit receives a pointer to this text, not a temporary's.
    commandLine_ = lpszCommandLine ? lpszCommandLine : "";
    if (!AfxWinInit(GetModuleHandle(nullptr), nullptr, const_cast<LPSTR>(static_cast<LPCSTR>(commandLine_)),
                    nCmdShow))
        return FALSE;
    CWinApp* pApp = &app_;
    driver_.SetMessageFilter([pApp](MSG& msg) {
        pApp->m_msgCur = msg;
        // As the program's loop: WM_KICKIDLE only starts idle time again.
        BOOL handled = msg.message == WM_KICKIDLE || pApp->PreTranslateMessage(&msg);
        pApp->NoteMessage(&msg);
        return handled != FALSE;
    });
    // A refusal by InitApplication skips InitInstance, yet ExitInstance runs in both cases.
    if (!app_.InitApplication() || !app_.InitInstance()) {
        if (app_.m_pMainWnd && ::IsWindow(app_.m_pMainWnd->m_hWnd))
            app_.m_pMainWnd->DestroyWindow();
        app_.ExitInstance();
        driver_.SetMessageFilter({});
        AfxHookIdle(nullptr);
        return FALSE;
    }
    running_ = TRUE;
    driver_.PumpUntilIdle();
    return TRUE;
}

int AppTestRun::Stop() {
    if (!running_)
        return 0;
    // Cleared first, so a later Stop, such as the destructor's, returns 0 without a second
    // shutdown.
    running_ = FALSE;
    // As at a program's end: the main window goes, then ExitInstance.
    if (app_.m_pMainWnd && ::IsWindow(app_.m_pMainWnd->m_hWnd))
        app_.m_pMainWnd->DestroyWindow();
    driver_.PumpUntilIdle();
    int result = app_.ExitInstance();
    driver_.SetMessageFilter({});
    AfxHookIdle(nullptr);
    return result;
}

} // namespace kn
