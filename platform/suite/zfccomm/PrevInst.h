#pragma once
// One running copy of a program per user.

#include "platform/base/Export.h"
#include "platform/user/UserTypes.h"

// What zlCheckPrevInst answers when another copy holds the lock but shows
// no window of its class within five seconds: the caller ends, with nobody
// to hand its command line to.
#define ZL_PREVINST_NOWINDOW (reinterpret_cast<HWND>(static_cast<LONG_PTR>(-1)))

// Takes the user's single-instance lock of pszTag. NULL when this process
// holds it now (it is the running copy until zlExitInstance). When another
// copy holds it, that copy's top-level window of class pszClass, waiting up
// to five seconds for it to appear (two copies started at the same moment:
// the lock decides, and the loser waits for the winner's window); a holder
// that ends meanwhile frees the lock, and this process then takes it.
KN_EXTERN_C HWND zlCheckPrevInst(LPCSTR pszClass, LPCSTR pszTag);
// Gives the lock of pszTag up.
KN_EXTERN_C void zlExitInstance(LPCSTR pszTag);
