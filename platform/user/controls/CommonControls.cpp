// Start-up of the common controls.

#include "platform/user/controls/CommonControls.h"

#include "platform/user/WindowManager.h"

void InitCommonControls() {
    kn::user::RegisterSystemClasses();
}

BOOL InitCommonControlsEx(const INITCOMMONCONTROLSEX* init) {
    // A null pointer or a dwSize other than the structure's exact size registers nothing; dwICC
    // has no effect here.
    if (!init || init->dwSize != sizeof(INITCOMMONCONTROLSEX))
        return FALSE;
    kn::user::RegisterSystemClasses();
    return TRUE;
}
