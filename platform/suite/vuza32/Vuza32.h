#pragma once
// The suite's user-interface library. A program registers its instance
// when its main window is made and unregisters it when the window goes;
// the library's dialogs (the effect and colour dialogs the programs share)
// are then owned by that program.
//
// Registrations nest: each Vuza32Register needs one Vuza32Unregister.
// Every call is recorded, in order, so that tests can see which program
// registered and when.

#include <vector>

#include "platform/base/Export.h"
#include "platform/base/Types.h"

// TRUE when the instance is now registered; FALSE for a null instance (or
// when a test made the next registration fail).
KN_EXTERN_C BOOL Vuza32Register(HINSTANCE hInstance);
// TRUE when the instance was registered (one registration is undone);
// FALSE for an instance that is not.
KN_EXTERN_C BOOL Vuza32Unregister(HINSTANCE hInstance);
// TRUE while the instance holds at least one registration.
KN_EXTERN_C BOOL Vuza32IsRegistered(HINSTANCE hInstance);

namespace kn::vuza32 {

struct Call {
    bool registering = false; // Vuza32Register (true) or Vuza32Unregister
    HINSTANCE instance = nullptr;
    BOOL result = FALSE;
};

// Every call since the start or the last ClearCalls, in order.
KN_EXPORT std::vector<Call> Calls();
KN_EXPORT void ClearCalls();
// Makes the next Vuza32Register fail (a program's failure path).
KN_EXPORT void FailNextRegister();

} // namespace kn::vuza32
