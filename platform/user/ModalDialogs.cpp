/*
 * Looks up a dialog's state and reports its ended flag; *result is written only on true.
 */
#include "platform/user/ModalDialogs.h"

#include "platform/user/DialogInternal.h"

namespace kn {

bool DialogWasEnded(HWND dialog, INT_PTR* result) {
    user::DialogState* st = user::DialogOf(dialog);
    if (!st || !st->ended)
        return false;
    if (result)
        *result = st->result;
    return true;
}

} // namespace kn
