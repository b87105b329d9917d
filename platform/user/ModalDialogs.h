#pragma once
// For the class libraries' own modal loops over dialogs of this layer:
// whether EndDialog was called on a dialog (by its default handling of
// Enter and Esc, or by a test driving it), and with what result.

#include "platform/user/UserTypes.h"

namespace kn {

// True when the window is a dialog whose EndDialog has been called; the
// result it was given goes to *result.
KN_EXPORT bool DialogWasEnded(HWND dialog, INT_PTR* result);

} // namespace kn
