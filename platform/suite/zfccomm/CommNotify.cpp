#include "platform/suite/zfccomm/CommNotify.h"

#include "platform/mfc/CWnd.h"
#include "platform/user/Messages.h"
#include "platform/user/User.h"

namespace {

// Several codes of the common notification carry addresses: another
// program may not send it.
const bool s_refused = [] {
    kn::RefuseFromOtherPrograms(ZFC_COMMNOTIFY);
    return true;
}();

} // namespace

LRESULT zfcRunCallBack(UINT msg, WPARAM wParam, LPARAM lParam, LPARAM reserved) {
    CWnd* main = AfxGetMainWnd();
    HWND window = main ? main->GetSafeHwnd() : nullptr;
    if (window && !IsWindow(window))
        window = nullptr;
    if (msg == 0 && wParam == 0 && lParam == 0 && reserved == 0)
        return reinterpret_cast<LRESULT>(window);
    if (!window)
        return 1;
    return SendMessageA(window, msg, wParam, lParam);
}
