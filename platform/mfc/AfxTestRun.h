#pragma once
// Runs an application object in a test as its program would, without Run.
// Start fills the object's members from the command line (AfxWinInit),
// calls InitApplication and InitInstance, and joins the application to the
// test driver's pump: every message the pump takes goes through the
// application's pre-translation and starts its idle count again as Run
// would, and when the queue runs dry the application's OnIdle steps run.
// Stop (or the destructor) calls ExitInstance. For tests only.

#include "platform/mfc/CWinApp.h"
#include "platform/user/TestDriver.h"

namespace kn {

class KN_EXPORT AppTestRun {
public:
    AppTestRun(TestDriver& driver, CWinApp& app);
    ~AppTestRun();
    AppTestRun(const AppTestRun&) = delete;
    AppTestRun& operator=(const AppTestRun&) = delete;

    // FALSE when InitApplication or InitInstance refused (the main window,
    // if any, is destroyed and ExitInstance has run, as at a program's start).
    BOOL Start(LPCSTR lpszCommandLine = "", int nCmdShow = SW_SHOWNORMAL);
    // ExitInstance's result.
    int Stop();
    BOOL Running() const { return running_; }

private:
    TestDriver& driver_;
    CWinApp& app_;
    BOOL running_ = FALSE;
    CString commandLine_;
};

} // namespace kn
