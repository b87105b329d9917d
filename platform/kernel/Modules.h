#pragma once
// Modules: the program, the shared libraries it links and the libraries and
// plug-ins it loads.
//
// Module handles. An HINSTANCE/HMODULE is the address at which the module's
// file is mapped (its load base), so any code finds its own module from the
// address of one of its functions: kn::ModuleFromAddress(&SomeFunction).
// GetModuleHandle(NULL) is the program.
//
// Loading. LoadLibrary takes a path (absolute, or relative to the current
// folder) or a bare file name. A bare name is looked for beside the module
// that calls LoadLibrary and then beside the program, never along a global
// search path. A name without an extension, or with ".dll", also matches the
// same name with ".so"; when no file has the name exactly, one that differs
// only in case is taken. Exported entry points are found by their
// extern "C" names with GetProcAddress, which only answers names the module
// defines itself (not those of the libraries it links).
//
// Start-up and shut-down hooks. A module gets DLL_PROCESS_ATTACH once while
// it is loaded and DLL_PROCESS_DETACH once before it goes, through exactly
// one of two entry functions, both BOOL (HINSTANCE, DWORD reason, LPVOID):
//  - KN_MODULE_ENTRY(fn) in one source file of the module: fn runs when the
//    module is mapped (at program start for a library linked at load time,
//    inside LoadLibrary for a loaded one) and when it is unmapped (at
//    program end, or inside the FreeLibrary that unloads it). The reserved
//    argument is NULL when LoadLibrary or FreeLibrary runs it, non-NULL at
//    program start and end. fn runs among the module's static constructors
//    and destructors, so it must not rely on static objects of other source
//    files of its module.
//  - extern "C" KN_EXPORT BOOL DllMain(...) in a module without
//    KN_MODULE_ENTRY: the LoadLibrary that takes the first reference calls
//    it, and the FreeLibrary that releases the last reference calls it
//    before unloading (reserved NULL both times). A module that was already
//    mapped by other means (linked at load time) when LoadLibrary first met
//    it is not attached this way. Modules attached by DllMain and still
//    loaded at program end are detached then (reserved non-NULL), newest
//    first.
// A module with KN_MODULE_ENTRY that also exports DllMain is attached only
// through KN_MODULE_ENTRY. An attach that returns FALSE is followed at once
// by its detach when LoadLibrary ran it (DllMain), or at unmapping
// (KN_MODULE_ENTRY); LoadLibrary then unloads the module and fails with
// ERROR_DLL_INIT_FAILED. Thread attach and detach calls are never made.
//
// Module data. Other areas keep data per module (resource tables, the class
// library's extension-module chain) with kn::SetModuleData and
// kn::GetModuleData. The values are not owned; they are forgotten when the
// module is unmapped.
//
// The module table is guarded by one recursive lock, held while entry
// functions run (an entry function may load other modules).

#include <string>

#include "platform/base/Types.h"
#include "platform/kernel/Errors.h"

#define DLL_PROCESS_DETACH 0
#define DLL_PROCESS_ATTACH 1
#define DLL_THREAD_ATTACH 2
#define DLL_THREAD_DETACH 3

#define DONT_RESOLVE_DLL_REFERENCES 0x00000001u
#define LOAD_LIBRARY_AS_DATAFILE 0x00000002u
#define LOAD_WITH_ALTERED_SEARCH_PATH 0x00000008u
#define LOAD_IGNORE_CODE_AUTHZ_LEVEL 0x00000010u
#define LOAD_LIBRARY_AS_IMAGE_RESOURCE 0x00000020u
#define LOAD_LIBRARY_AS_DATAFILE_EXCLUSIVE 0x00000040u

// Entry points are handed out as void (*)(), the one function type that
// converts to any other without a warning; callers cast to the real type.
typedef void (*FARPROC)();
typedef void (*NEARPROC)();
typedef void (*PROC)();

namespace kn {

using ModuleEntryProc = BOOL (*)(HINSTANCE instance, DWORD reason, LPVOID reserved);

// The module that holds the address (code or data), or NULL.
KN_EXPORT HMODULE ModuleFromAddress(const void* address);
// LoadLibraryEx on behalf of the code at caller (any address in the calling
// module): bare names are looked for beside that module first. LoadLibrary
// calls it with an address of the module that calls LoadLibrary; wrappers of
// LoadLibrary in other areas pass their own caller's address.
KN_EXPORT HMODULE LoadModule(const char* name, DWORD flags, const void* caller);
// The full path of a module's file, or "" when it is not a loaded module.
KN_EXPORT std::string ModuleFileName(HMODULE module);
// The folders of the program's and of a module's file, without a trailing
// separator ("" for an unknown module).
KN_EXPORT std::string ProgramFolder();
KN_EXPORT std::string ModuleFolder(HMODULE module);

// Keeps a value under a key for a loaded module; a null value removes it.
// False when the module is not loaded or the key is null.
KN_EXPORT bool SetModuleData(HMODULE module, const char* key, void* value);
// The value kept under the key, or NULL.
KN_EXPORT void* GetModuleData(HMODULE module, const char* key);

// Tests only: GetModuleFileName answers for `module` as if its file lay in
// `folder` (same file name), so that a library that looks for plug-ins
// beside itself finds the folders a test builds in its fresh root. Loading,
// entry points and resources are not affected. A null or empty folder
// removes the change.
KN_EXPORT void SetModuleFolderForTests(HMODULE module, const char* folder);

// Used by KN_MODULE_ENTRY: anchor is an address inside the module.
KN_EXPORT void AttachModuleEntry(const void* anchor, ModuleEntryProc entry);
KN_EXPORT void DetachModuleEntry(const void* anchor);

} // namespace kn

// Runs fn(instance, DLL_PROCESS_ATTACH, reserved) when the module that uses
// it is mapped and fn(instance, DLL_PROCESS_DETACH, reserved) when it is
// unmapped. Use once per module, at namespace scope.
#define KN_MODULE_ENTRY(fn)                                                                                  \
    namespace {                                                                                              \
    struct KnModuleEntryHook {                                                                               \
        static void Anchor() {}                                                                              \
        KnModuleEntryHook() { kn::AttachModuleEntry(reinterpret_cast<const void*>(&Anchor), (fn)); }         \
        ~KnModuleEntryHook() { kn::DetachModuleEntry(reinterpret_cast<const void*>(&Anchor)); }              \
    } knModuleEntryHook;                                                                                     \
    }

namespace kn::detail {
// An address inside the module that includes this header: hidden, so that
// every module has its own copy and LoadLibrary knows who calls it.
__attribute__((visibility("hidden"))) inline void ModuleAnchor() {}
} // namespace kn::detail

// The LoadLibrary functions are compiled into each module that calls them,
// so that a bare name is looked for beside that module.
// Flags: LOAD_LIBRARY_AS_DATAFILE, LOAD_LIBRARY_AS_IMAGE_RESOURCE and
// DONT_RESOLVE_DLL_REFERENCES load the module without calling its DllMain
// (the first later load without them does); others are accepted and need
// nothing here. The file handle must be NULL.
__attribute__((visibility("hidden"))) inline HMODULE LoadLibraryEx(LPCSTR name, HANDLE file, DWORD flags) {
    if (file) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return kn::LoadModule(name, flags, reinterpret_cast<const void*>(&kn::detail::ModuleAnchor));
}
__attribute__((visibility("hidden"))) inline HMODULE LoadLibraryExA(LPCSTR name, HANDLE file, DWORD flags) {
    return LoadLibraryEx(name, file, flags);
}
__attribute__((visibility("hidden"))) inline HMODULE LoadLibrary(LPCSTR name) {
    return LoadLibraryEx(name, nullptr, 0);
}
__attribute__((visibility("hidden"))) inline HMODULE LoadLibraryA(LPCSTR name) {
    return LoadLibraryEx(name, nullptr, 0);
}

// Names only: an ordinal (a value below 0x10000) finds nothing.
KN_EXPORT FARPROC GetProcAddress(HMODULE module, LPCSTR name);
// Releases one LoadLibrary reference; the last one unloads the module.
// FALSE with ERROR_INVALID_HANDLE for a module that LoadLibrary did not load.
KN_EXPORT BOOL FreeLibrary(HMODULE module);
// NULL: the program. A name: the loaded module with that file name, found
// without regard to case; a name without an extension, or with ".dll", also
// finds the name with ".so". A path is compared whole.
KN_EXPORT HMODULE GetModuleHandle(LPCSTR name);
KN_EXPORT HMODULE GetModuleHandleA(LPCSTR name);
// The full path of the module's file (NULL: the program). Returns its length;
// when the buffer is too small, the path is cut to size-1 characters and
// terminated, the result is size and the error ERROR_INSUFFICIENT_BUFFER.
KN_EXPORT DWORD GetModuleFileName(HMODULE module, LPSTR buffer, DWORD size);
KN_EXPORT DWORD GetModuleFileNameA(HMODULE module, LPSTR buffer, DWORD size);
// Thread attach and detach calls are never made; this only says TRUE.
KN_EXPORT BOOL DisableThreadLibraryCalls(HMODULE module);
