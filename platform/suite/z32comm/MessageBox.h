#pragma once
// The suite's message box and window placement.
//
// c32ShowMb shows a message box from an eleven-field request and returns
// the button pressed (IDOK 1, IDYES 6, IDNO 7, ...). The caption is the
// request's, or "Kinovia" when it has none. A request without a text shows
// the common text of its message code (c32GetString). When it asks for the
// recorded error and one is recorded, its text and numbers are shown below
// the message: "Error <code> (<module>.<function>.<place>)".

#include "platform/base/Export.h"
#include "platform/user/UserTypes.h"

typedef struct tagC32MBREC {
    HWND hwndOwner;     // owner of the box, or null
    LPCSTR pszCaption;  // caption, or null
    UINT uStyle;        // MB_ style: 0 OK, 1 OK and Cancel, 4 Yes and No, with icon bits
    LPCSTR pszText;     // the message
    DWORD dwCode;       // message code of the caller: its common text is shown when pszText is empty
    DWORD dwReserved5;
    DWORD dwModule;     // module, function and place that identify where the message came from
    DWORD dwFunction;
    DWORD dwPlace;
    DWORD dwShowError;  // non-zero: show the recorded error below the message
    DWORD dwReserved10;
} C32MBREC, *LPC32MBREC;

KN_EXTERN_C int c32ShowMb(const C32MBREC* request);
// The caption of message boxes whose request has none (a program sets its
// own title at start-up); null or "" goes back to "Kinovia". Returns 1.
KN_EXTERN_C int c32SetMbTitle(LPCSTR pszTitle);

#ifdef __cplusplus
#include <functional>
namespace kn {
// Sees every request c32ShowMb gets, field by field, before the box shows;
// one observer per process (a test's); an empty function removes it.
KN_EXPORT void SetShowMbObserver(std::function<void(const C32MBREC&)> observer);
} // namespace kn
#endif

// Centres `window` on `other` (on the screen when `other` is null or
// hidden), keeping it inside the screen. nFlag 1 also brings it to the top.
// Returns 1, 0 for a window that does not exist.
KN_EXTERN_C int z32MoveWindow(HWND window, HWND other, int nFlag);
