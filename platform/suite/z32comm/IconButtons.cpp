// Actions handed to every icon button of a dialog.

#include "platform/suite/z32comm/IconButtons.h"

#include "platform/base/Strings.h"
#include "platform/user/User.h"

namespace {

struct Action {
    int action;
    int reached;
};

BOOL CALLBACK Visit(HWND child, LPARAM l) {
    char name[32] = {0};
    GetClassNameA(child, name, sizeof name);
    if (_stricmp(name, "ZL32IconBtn") == 0) {
        auto* a = reinterpret_cast<Action*>(l);
        SendMessageA(child, ZIBM_ACTION, static_cast<WPARAM>(a->action), 0);
        ++a->reached;
    }
    return TRUE;
}

} // namespace

int IButtonAction(HWND dialog, int action) {
    if (!IsWindow(dialog))
        return 0;
    Action a{action, 0};
    EnumChildWindows(dialog, Visit, reinterpret_cast<LPARAM>(&a));
    return a.reached;
}
