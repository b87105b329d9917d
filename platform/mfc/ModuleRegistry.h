#pragma once
// The process-wide tables behind run-time classes and extension modules:
// the serial classes of every loaded module, and the module chain. Used by
// the class library only.

#include <vector>

#include "platform/mfc/CObject.h"

class CDynLinkLibrary;

namespace kn::mfc {

void RegisterClass(const CRuntimeClass* pClass);
void UnregisterClass(const CRuntimeClass* pClass);
// The serial class of that name in the program, the chain (newest first)
// or the class library; NULL when none.
CRuntimeClass* FindClass(LPCSTR lpszClassName);

void LinkLibrary(CDynLinkLibrary* pDLL);
void UnlinkLibrary(CDynLinkLibrary* pDLL);
// The chain's records of a module (all records for a null module).
std::vector<CDynLinkLibrary*> LibrariesOf(HMODULE hModule);
// The modules to search for a resource, in order: the resource handle,
// then the chain's resource modules, each once.
std::vector<HINSTANCE> ResourceSearchOrder();

HINSTANCE GetResourceHandle();
void SetResourceHandle(HINSTANCE hInstance);

} // namespace kn::mfc
