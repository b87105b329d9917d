#pragma once
// Internal to the window layer: what its common dialogs share.

#include "platform/user/UserTypes.h"

namespace kn::user {

// The last error of the common dialogs on this thread (CommDlgExtendedError).
extern thread_local DWORD g_commonDialogError;

// The checks every common dialog makes of its caller's record: its size,
// and a hook when the flags ask for one. False, with the error set, when
// one fails.
bool CheckDialogRecord(bool sizeRight, bool hookAsked, const void* hook);

// The template a common dialog runs: the caller's when it asks for its own
// (false, with the error set, when that has no module or is not there),
// else the window layer's template `own`.
struct DialogTemplate {
    HINSTANCE instance = nullptr;
    LPCSTR name = nullptr;
};
bool ChooseDialogTemplate(bool callersOwn, HINSTANCE instance, LPCSTR name, int own, DialogTemplate* out);

} // namespace kn::user
