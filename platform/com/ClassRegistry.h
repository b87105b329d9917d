#pragma once
// Initialisation of COM on a thread and creation of objects by class id.
//
// Classes come from two tables. A module that is loaded registers the
// factories of its classes (CoRegisterClassObject, usually from its start-up
// hook); CoCreateInstance finds them there. A module that is not loaded yet
// is known by the class ids it serves (kn::RegisterClassModule): the first
// request for one of them loads the module and asks its exported
// "DllGetClassObject" for the factory.
//
// After the tables, the server of a class is looked up in the registry
// hive (the default value of HKEY_CLASSES_ROOT\CLSID\{...}\InprocServer32,
// a path, as a server's DllRegisterServer writes it) and then in
// "com-classes.txt" beside this library, which the build writes for the
// suite's own servers, so that they are found in a fresh root folder.

#include "platform/com/Unknown.h"

enum tagCOINIT : DWORD {
    COINIT_MULTITHREADED = 0x0,
    COINIT_APARTMENTTHREADED = 0x2,
    COINIT_DISABLE_OLE1DDE = 0x4,
    COINIT_SPEED_OVER_MEMORY = 0x8,
};

enum tagREGCLS : DWORD {
    REGCLS_SINGLEUSE = 0,
    REGCLS_MULTIPLEUSE = 1,
    REGCLS_MULTI_SEPARATE = 2,
    REGCLS_SUSPENDED = 4,
};

struct COSERVERINFO;

// S_OK for the thread's first initialisation, S_FALSE for a nested one,
// RPC_E_CHANGED_MODE when the thread was initialised with the other model.
KN_EXPORT HRESULT CoInitialize(LPVOID pvReserved);
KN_EXPORT HRESULT CoInitializeEx(LPVOID pvReserved, DWORD dwCoInit);
KN_EXPORT void CoUninitialize();
// OLE's initialisation: COM in the single-threaded model.
KN_EXPORT HRESULT OleInitialize(LPVOID pvReserved);
KN_EXPORT void OleUninitialize();

// Adds a class's factory to the table; *lpdwRegister receives the cookie
// that revokes it. A later registration of the same class wins.
KN_EXPORT HRESULT CoRegisterClassObject(REFCLSID rclsid, LPUNKNOWN pUnk, DWORD dwClsContext, DWORD flags,
                                        LPDWORD lpdwRegister);
KN_EXPORT HRESULT CoRevokeClassObject(DWORD dwRegister);

// The class's factory (or another interface of it): REGDB_E_CLASSNOTREG
// for an unknown class, CO_E_DLLNOTFOUND when its module cannot be loaded,
// CO_E_ERRORINDLL when the module has no "DllGetClassObject".
KN_EXPORT HRESULT CoGetClassObject(REFCLSID rclsid, DWORD dwClsContext, COSERVERINFO* pServerInfo,
                                   REFIID riid, LPVOID* ppv);
// A new object of the class; CO_E_NOTINITIALIZED on a thread that has not
// called CoInitialize(Ex).
KN_EXPORT HRESULT CoCreateInstance(REFCLSID rclsid, LPUNKNOWN pUnkOuter, DWORD dwClsContext, REFIID riid,
                                   LPVOID* ppv);

namespace kn {
// Declares the module (a path for LoadLibrary) that serves the class; a
// later declaration of the class replaces the earlier one. The module is
// loaded on the first request for one of its classes and stays loaded.
KN_EXPORT HRESULT RegisterClassModule(REFCLSID clsid, const char* modulePath);
// Forgets the declaration (a loaded module stays loaded); S_FALSE when
// there was none.
KN_EXPORT HRESULT UnregisterClassModule(REFCLSID clsid);
} // namespace kn
