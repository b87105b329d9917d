/*
 * Gives the system's dynamic loader the behaviour of the platform's module functions: file look-up
 * without regard to case, load counts, DllMain calls and error codes. A module is identified by
 * its load base, which dladdr gives for an address inside it, and a table keeps one record per
 * base. LoadModule resolves a name to a file, opens it, attaches it and counts the reference;
 * FreeLibrary undoes this. Entry functions run with the table's lock held, which is recursive so
 * that they can call back in on the same thread. Records of unmapped modules are dropped after a
 * free or a failed load.
 */
#include "platform/kernel/Modules.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <dlfcn.h>
#include <filesystem>
#include <link.h>
#include <map>
#include <memory>
#include <mutex>
#include <sys/auxv.h>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_map>
#include <vector>

#include "platform/base/Strings.h"
#include "platform/kernel/Errors.h"

namespace {

// Says who attached the module and so who sends its detach: LoadModule's side for DllMain,
// DetachModuleEntry for Entry. One value holds at a time, so a module is not attached in both
// ways.
enum class Attached { None, DllMain, Entry };

// What the table knows of one module, by load base.
struct Module {
    HMODULE base = nullptr;
    // One field is enough for many references, since dlopen returns the same handle for a module
    // that is already open and counts the opens itself.
    void* dl = nullptr; // the loader's handle while LoadLibrary references are held
    int refs = 0;       // LoadLibrary references
    Attached attached = Attached::None;
    kn::ModuleEntryProc entry = nullptr;
    // An entry that runs while dlopen is at work cannot return its answer to LoadModule, so the
    // answer is left here.
    bool entryFailed = false; // its KN_MODULE_ENTRY function refused to attach
    // Marks that the first LoadModule of this module has settled systemLoaded.
    bool seenByLoadLibrary = false;
    bool systemLoaded = false; // mapped before LoadLibrary first saw it: no DllMain
    unsigned long attachOrder = 0;
    // Values of SetModuleData; the pointers are not owned and are not freed with the record.
    std::map<std::string, void*> data;
};

// Records are shared pointers, so one that is in use survives when a nested call from an entry
// function erases it from the map.
struct ModuleTable {
    std::recursive_mutex lock;
    std::unordered_map<const void*, std::shared_ptr<Module>> modules;
    unsigned long attachCount = 0;
    bool exitHookSet = false;
};

ModuleTable& Table() {
    static ModuleTable* table = new ModuleTable; // lives until the process ends
    return *table;
}

// The folders tests give modules (SetModuleFolderForTests).
std::mutex& FolderOverrideLock() {
    static std::mutex lock;
    return lock;
}
// Guarded by FolderOverrideLock and read only by GetModuleFileName; the search for module files
// uses the true folders.
std::map<const void*, std::string>& FolderOverrides() {
    static auto* overrides = new std::map<const void*, std::string>;
    return *overrides;
}

// Non-zero while this thread runs the loader for LoadLibrary or FreeLibrary:
// entry functions called meanwhile get a NULL reserved argument.
thread_local int t_insideLoadCall = 0;

// In an entry's third argument, null means a load or free at run time and non-null the start or
// end of the process.
LPVOID ReservedArgument() {
    return t_insideLoadCall ? nullptr : reinterpret_cast<LPVOID>(1);
}

// True only for the exact start of a mapped module; an address further inside it is refused.
bool IsModuleBase(const void* base) {
    Dl_info info;
    return base && dladdr(base, &info) && info.dli_fbase == base;
}

const std::string& ProgramPath() {
    static const std::string path = [] {
        std::error_code ec;
        std::string p = std::filesystem::read_symlink("/proc/self/exe", ec).string();
        return ec ? std::string() : p;
    }();
    return path;
}

// The program headers lie in the program's own mapping, so their address leads to its base.
HMODULE ProgramBase() {
    static HMODULE base = kn::ModuleFromAddress(reinterpret_cast<const void*>(getauxval(AT_PHDR)));
    return base;
}

// "/opt/a.so" gives "/opt", "/a.so" gives "/", and a name without a slash gives "".
std::string FolderOf(const std::string& path) {
    size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return "";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string FileNameOf(const std::string& path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The file names a requested name stands for: the name itself, and for a
// name without an extension or with ".dll", the name with ".so".
std::vector<std::string> FileNameCandidates(const std::string& name) {
    // "tool" gives tool and tool.so, "tool.dll" gives tool.dll and tool.so, while "tool.x" stays
    // alone. A leading dot starts no extension, so ".tool" also gets ".tool.so".
    std::vector<std::string> names{name};
    size_t dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0)
        names.push_back(name + ".so");
    else if (_stricmp(name.c_str() + dot, ".dll") == 0)
        names.push_back(name.substr(0, dot) + ".so");
    return names;
}

bool IsRegularFile(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The file in the folder that the name stands for: exactly, else without
// regard to case. "" when there is none.
std::string FindInFolder(const std::string& folder, const std::string& name) {
    if (folder.empty() || name.empty())
        return "";
    std::vector<std::string> names = FileNameCandidates(name);
    for (const std::string& n : names)
        if (IsRegularFile(folder + "/" + n))
            return folder + "/" + n;
    // The folder is read only when no exact name exists. Here the first match in readdir's order
    // wins, not the first candidate.
    std::string found;
    if (DIR* dir = opendir(folder.c_str())) {
        while (struct dirent* e = readdir(dir)) {
            for (const std::string& n : names)
                if (_stricmp(e->d_name, n.c_str()) == 0 && IsRegularFile(folder + "/" + e->d_name)) {
                    found = folder + "/" + e->d_name;
                    break;
                }
            if (!found.empty())
                break;
        }
        closedir(dir);
    }
    return found;
}

// The system libraries that are layers of ours, found beside the kernel.
std::string SystemLibraryFile(const std::string& name) {
    static const struct {
        const char* name;
        const char* file;
    } kLibraries[] = {{"user32.dll", "libplatform_user.so"}, {"user32", "libplatform_user.so"}};
    // The address of a function in this file leads to the kernel's own folder. If the library is
    // not there the result is empty and the name is searched for like any other.
    for (const auto& l : kLibraries)
        if (_stricmp(name.c_str(), l.name) == 0)
            return FindInFolder(kn::ModuleFolder(kn::ModuleFromAddress(reinterpret_cast<const void*>(&FolderOf))), l.file);
    return "";
}

// The file LoadLibrary should load for a name, or "".
std::string ResolveModuleFile(const std::string& name, const void* caller) {
    if (std::string system = SystemLibraryFile(name); !system.empty())
        return system;
    // A name with a slash is looked up in that one folder, relative to the working directory. A
    // bare name is looked for beside the caller, then beside the program, and nowhere else.
    if (name.find('/') != std::string::npos) {
        std::error_code ec;
        std::string path = std::filesystem::absolute(name, ec).lexically_normal().string();
        if (ec)
            return "";
        return FindInFolder(FolderOf(path), FileNameOf(path));
    }
    std::string callerFolder = kn::ModuleFolder(kn::ModuleFromAddress(caller));
    std::string found = FindInFolder(callerFolder, name);
    std::string programFolder = kn::ProgramFolder();
    if (found.empty() && programFolder != callerFolder)
        found = FindInFolder(programFolder, name);
    return found;
}

// The load base of a module from the loader's handle.
HMODULE BaseOfHandle(void* dl) {
    struct link_map* map = nullptr;
    if (dlinfo(dl, RTLD_DI_LINKMAP, &map) != 0 || !map)
        return nullptr;
    // l_ld points into the module, so dladdr turns it into its base. l_addr is the load offset,
    // which need not be the base, so it is accepted only after a check.
    if (map->l_ld)
        if (HMODULE base = kn::ModuleFromAddress(map->l_ld))
            return base;
    return IsModuleBase(reinterpret_cast<void*>(map->l_addr)) ? reinterpret_cast<HMODULE>(map->l_addr)
                                                              : nullptr;
}

// A symbol that the module itself defines, looked up through its handle.
void* OwnSymbol(void* dl, HMODULE base, const char* name) {
    // dlsym on a handle also searches the libraries the module depends on, so a DllMain of one of
    // those could turn up; comparing the bases rejects it.
    void* symbol = dlsym(dl, name);
    Dl_info info;
    if (!symbol || !dladdr(symbol, &info) || info.dli_fbase != base)
        return nullptr;
    return symbol;
}

// The error for a failed load, from the loader's message.
DWORD LoadError(const char* message) {
    // The first phrase found decides; a message with none of them counts as a file the loader
    // cannot use.
    std::string m = message ? message : "";
    if (m.find("undefined symbol") != std::string::npos)
        return ERROR_PROC_NOT_FOUND;
    if (m.find("No such file") != std::string::npos)
        return ERROR_MOD_NOT_FOUND; // a library it needs is missing
    if (m.find("Permission denied") != std::string::npos)
        return ERROR_ACCESS_DENIED;
    return ERROR_BAD_EXE_FORMAT;
}

std::shared_ptr<Module> Find(ModuleTable& t, const void* base) {
    auto it = t.modules.find(base);
    return it == t.modules.end() ? nullptr : it->second;
}

std::shared_ptr<Module> FindOrAdd(ModuleTable& t, HMODULE base) {
    std::shared_ptr<Module>& m = t.modules[base];
    if (!m) {
        m = std::make_shared<Module>();
        m->base = base;
    }
    return m;
}

// Drops what the table knows of modules that are no longer mapped (a module
// and the libraries it alone needed go together).
void ForgetUnmapped(ModuleTable& t) {
    for (auto it = t.modules.begin(); it != t.modules.end();)
        if (!IsModuleBase(it->first))
            it = t.modules.erase(it);
        else
            ++it;
}

// dlclose can run the module's own closing code, and the raised counter gives an entry called from
// it a null reserved argument.
void CloseHandleOfLoader(void* dl) {
    ++t_insideLoadCall;
    dlclose(dl);
    --t_insideLoadCall;
}

// Detaches, newest first, the modules that DllMain attached and that are
// still loaded when the program ends.
void DetachAtExit() {
    ModuleTable& t = Table();
    std::lock_guard<std::recursive_mutex> guard(t.lock);
    // Copied out first, because a detach call may change the table during the walk.
    std::vector<std::shared_ptr<Module>> attached;
    for (auto& [base, m] : t.modules)
        if (m->attached == Attached::DllMain)
            attached.push_back(m);
    std::sort(attached.begin(), attached.end(),
              [](const auto& a, const auto& b) { return a->attachOrder > b->attachOrder; });
    for (auto& m : attached) {
        // Cleared before the call, so that a FreeLibrary made from inside the detach does not
        // detach the module again.
        m->attached = Attached::None;
        m->entry(m->base, DLL_PROCESS_DETACH, reinterpret_cast<LPVOID>(1));
    }
}

// Searches whatever is mapped, not just the modules in the table. The walk collects one address
// per object, and bases and paths are worked out afterwards, outside the loader's callback.
HMODULE FindLoadedByName(const std::string& name) {
    struct Object {
        std::string file;
        const void* address;
    };
    std::vector<Object> objects;
    dl_iterate_phdr(
        [](struct dl_phdr_info* info, size_t, void* out) {
            for (int i = 0; i < info->dlpi_phnum; ++i)
                if (info->dlpi_phdr[i].p_type == PT_LOAD) {
                    auto* list = static_cast<std::vector<Object>*>(out);
                    list->push_back(
                        {info->dlpi_name ? info->dlpi_name : "",
                         reinterpret_cast<const void*>(info->dlpi_addr + info->dlpi_phdr[i].p_vaddr)});
                    break;
                }
            return 0;
        },
        &objects);

    // With a slash the folder must match too, and in exact case; a bare name is compared with the
    // file name alone, so the first match in the loader's order is returned.
    bool wholePath = name.find('/') != std::string::npos;
    std::string wanted = name;
    if (wholePath) {
        std::error_code ec;
        wanted = std::filesystem::absolute(name, ec).lexically_normal().string();
    }
    std::vector<std::string> names = FileNameCandidates(wholePath ? FileNameOf(wanted) : wanted);
    for (const Object& o : objects) {
        HMODULE base = kn::ModuleFromAddress(o.address);
        if (!base)
            continue;
        std::string path = kn::ModuleFileName(base);
        if (path.empty())
            continue;
        if (wholePath && FolderOf(path) != FolderOf(wanted))
            continue;
        std::string file = FileNameOf(path);
        for (const std::string& n : names)
            if (_stricmp(file.c_str(), n.c_str()) == 0)
                return base;
    }
    return nullptr;
}

} // namespace

namespace kn {

HMODULE ModuleFromAddress(const void* address) {
    Dl_info info;
    if (!address || !dladdr(address, &info) || !info.dli_fbase)
        return nullptr;
    return static_cast<HMODULE>(info.dli_fbase);
}

std::string ModuleFileName(HMODULE module) {
    if (!module)
        return "";
    // Handled apart because the loader may know the program by the name it was started with, or by
    // none.
    if (module == ProgramBase())
        return ProgramPath();
    Dl_info info;
    if (!dladdr(module, &info) || info.dli_fbase != module || !info.dli_fname || !*info.dli_fname)
        return "";
    std::error_code ec;
    std::string path = std::filesystem::absolute(info.dli_fname, ec).lexically_normal().string();
    return ec ? std::string() : path;
}

// A null module means the program; a null or empty folder removes the override.
void SetModuleFolderForTests(HMODULE module, const char* folder) {
    std::lock_guard<std::mutex> guard(FolderOverrideLock());
    if (!module)
        module = ProgramBase();
    if (!folder || !*folder)
        FolderOverrides().erase(module);
    else
        FolderOverrides()[module] = folder;
}

std::string ProgramFolder() {
    return FolderOf(ProgramPath());
}

std::string ModuleFolder(HMODULE module) {
    return FolderOf(ModuleFileName(module));
}

// caller is an address in the calling module, whose folder is searched first. The reference is
// counted only at the very end, and each failure after the open closes the handle again, so a
// failed load leaves refs as it was.
HMODULE LoadModule(const char* name, DWORD flags, const void* caller) {
    if (!name || !*name) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    std::string path = ResolveModuleFile(name, caller);
    if (path.empty()) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return nullptr;
    }

    ModuleTable& t = Table();
    std::lock_guard<std::recursive_mutex> guard(t.lock);
    // RTLD_NOLOAD finds only a module that is already mapped, so this must come before the real
    // dlopen. A non-null answer is itself a reference and is closed below.
    void* before = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
    ++t_insideLoadCall;
    void* dl = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    --t_insideLoadCall;
    // The message is fetched before the next loader call can replace it.
    DWORD error = dl ? 0 : LoadError(dlerror());
    if (before)
        dlclose(before);
    if (!dl) {
        ForgetUnmapped(t);
        SetLastError(error);
        return nullptr;
    }
    HMODULE base = BaseOfHandle(dl);
    if (!base) {
        CloseHandleOfLoader(dl);
        SetLastError(ERROR_BAD_EXE_FORMAT);
        return nullptr;
    }
    std::shared_ptr<Module> m = FindOrAdd(t, base);
    if (!m->seenByLoadLibrary) {
        // A module that stays mapped after its last FreeLibrary (the loader
        // may keep it) is attached again by the next load.
        m->seenByLoadLibrary = true;
        // Holds for as long as the record lives: a module that was mapped earlier and attached by
        // nobody does not get its DllMain called by later loads either.
        m->systemLoaded = before && m->attached == Attached::None;
    }

    auto refuse = [&] {
        CloseHandleOfLoader(dl);
        ForgetUnmapped(t);
        SetLastError(ERROR_DLL_INIT_FAILED);
        return nullptr;
    };
    // A module that stays mapped after its entry refused is refused again by the next load.
    if (m->entryFailed)
        return refuse();
    const DWORD noCode = DONT_RESOLVE_DLL_REFERENCES | LOAD_LIBRARY_AS_DATAFILE |
                         LOAD_LIBRARY_AS_IMAGE_RESOURCE | LOAD_LIBRARY_AS_DATAFILE_EXCLUSIVE;
    // A load with one of these flags still counts a reference, but attached stays None, so a later
    // load without them can attach the module.
    if (!(flags & noCode) && m->attached == Attached::None && !m->systemLoaded) {
        if (void* symbol = OwnSymbol(dl, base, "DllMain")) {
            auto dllMain = reinterpret_cast<kn::ModuleEntryProc>(symbol);
            m->attached = Attached::DllMain; // an attach that loads this module again must not attach twice
            m->entry = dllMain;
            m->attachOrder = ++t.attachCount;
            if (!dllMain(base, DLL_PROCESS_ATTACH, nullptr)) {
                // The detach is sent while the code is still mapped, since refuse closes the
                // handle.
                dllMain(base, DLL_PROCESS_DETACH, nullptr);
                m->attached = Attached::None;
                m->entry = nullptr;
                return refuse();
            }
            if (!t.exitHookSet) {
                t.exitHookSet = true;
                std::atexit(DetachAtExit);
            }
        }
    }
    m->dl = dl;
    // dlopen counted this load as well; FreeLibrary gives back one of each.
    ++m->refs;
    return base;
}

// A null value removes the key, and the result is true even when there was nothing to remove.
// False means a null key or a module that is not mapped.
bool SetModuleData(HMODULE module, const char* key, void* value) {
    if (!key || !IsModuleBase(module))
        return false;
    ModuleTable& t = Table();
    std::lock_guard<std::recursive_mutex> guard(t.lock);
    if (value)
        FindOrAdd(t, module)->data[key] = value;
    else if (auto m = Find(t, module))
        m->data.erase(key);
    return true;
}

void* GetModuleData(HMODULE module, const char* key) {
    if (!key)
        return nullptr;
    ModuleTable& t = Table();
    std::lock_guard<std::recursive_mutex> guard(t.lock);
    auto m = Find(t, module);
    if (!m)
        return nullptr;
    auto it = m->data.find(key);
    return it == m->data.end() ? nullptr : it->second;
}

// anchor is an address inside the module. The first attach wins; later calls return without
// running their entry.
void AttachModuleEntry(const void* anchor, ModuleEntryProc entry) {
    HMODULE base = ModuleFromAddress(anchor);
    if (!base || !entry)
        return;
    ModuleTable& t = Table();
    std::lock_guard<std::recursive_mutex> guard(t.lock);
    std::shared_ptr<Module> m = FindOrAdd(t, base);
    if (m->attached != Attached::None)
        return;
    // Set before the call, so a nested attach of the same module returns early. It stays Entry
    // after a refusal, so DetachModuleEntry still sends the detach.
    m->attached = Attached::Entry;
    m->entry = entry;
    m->attachOrder = ++t.attachCount;
    if (!entry(base, DLL_PROCESS_ATTACH, ReservedArgument()))
        m->entryFailed = true;
}

void DetachModuleEntry(const void* anchor) {
    HMODULE base = ModuleFromAddress(anchor);
    ModuleTable& t = Table();
    std::lock_guard<std::recursive_mutex> guard(t.lock);
    std::shared_ptr<Module> m = Find(t, base);
    if (!m)
        return;
    // The entry runs before the record is erased, so it can still read its module data.
    if (m->attached == Attached::Entry) {
        m->attached = Attached::None;
        m->entry(base, DLL_PROCESS_DETACH, ReservedArgument());
    }
    t.modules.erase(base); // the module is being unmapped
}

} // namespace kn

FARPROC GetProcAddress(HMODULE module, LPCSTR name) {
    // Values this small are ordinals on the platform, not text, and must not be read as a string;
    // null is caught here too.
    if (reinterpret_cast<uintptr_t>(name) < 0x10000) {
        SetLastError(ERROR_PROC_NOT_FOUND);
        return nullptr;
    }
    if (!IsModuleBase(module)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    void* symbol = nullptr;
    if (module == ProgramBase()) {
        // This handle also searches the libraries loaded with the program, and OwnSymbol narrows
        // the result to the program itself. It is opened once and kept.
        static void* program = dlopen(nullptr, RTLD_NOW);
        symbol = OwnSymbol(program, module, name);
    } else {
        // A handle of the loader for the mapped module, held only for the look-up.
        void* dl = dlopen(kn::ModuleFileName(module).c_str(), RTLD_NOW | RTLD_NOLOAD);
        if (dl) {
            symbol = OwnSymbol(dl, module, name);
            dlclose(dl);
        }
    }
    if (!symbol) {
        SetLastError(ERROR_PROC_NOT_FOUND);
        return nullptr;
    }
    return reinterpret_cast<FARPROC>(symbol);
}

BOOL FreeLibrary(HMODULE module) {
    ModuleTable& t = Table();
    std::lock_guard<std::recursive_mutex> guard(t.lock);
    std::shared_ptr<Module> m = Find(t, module);
    // refs is 0 for a module that is in the table only for its data or its entry; such a module
    // cannot be freed here.
    if (!m || m->refs == 0) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    void* dl = m->dl;
    // The last reference detaches before the handle is closed, because dlclose may unmap the code
    // being called. dl was copied first, as the field is cleared here.
    if (--m->refs == 0) {
        m->dl = nullptr;
        if (m->attached == Attached::DllMain) {
            m->attached = Attached::None;
            m->entry(module, DLL_PROCESS_DETACH, nullptr);
        }
    }
    CloseHandleOfLoader(dl);
    ForgetUnmapped(t);
    return TRUE;
}

// Null means the program and an empty name is not found. No reference is counted.
HMODULE GetModuleHandle(LPCSTR name) {
    if (!name)
        return ProgramBase();
    HMODULE found = *name ? FindLoadedByName(name) : nullptr;
    if (!found)
        SetLastError(ERROR_MOD_NOT_FOUND);
    return found;
}

HMODULE GetModuleHandleA(LPCSTR name) {
    return GetModuleHandle(name);
}

DWORD GetModuleFileName(HMODULE module, LPSTR buffer, DWORD size) {
    std::string path = module ? kn::ModuleFileName(module) : ProgramPath();
    if (!path.empty()) {
        // The override replaces the folder only: /opt/app/tool.so with the folder /tmp/x reads
        // /tmp/x/tool.so.
        std::lock_guard<std::mutex> guard(FolderOverrideLock());
        auto it = FolderOverrides().find(module ? module : ProgramBase());
        if (it != FolderOverrides().end())
            path = it->second + "/" + FileNameOf(path);
    }
    if (path.empty()) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return 0;
    }
    if (!buffer || size == 0) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    // A length equal to size does not fit either, as the terminator needs a place. For a path of
    // 20 characters and a size of 10, 9 are copied with a terminator and 10 is returned with the
    // error; a path that fits returns its length.
    if (path.size() >= size) {
        std::memcpy(buffer, path.data(), size - 1);
        buffer[size - 1] = '\0';
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return size;
    }
    std::memcpy(buffer, path.c_str(), path.size() + 1);
    return static_cast<DWORD>(path.size());
}

DWORD GetModuleFileNameA(HMODULE module, LPSTR buffer, DWORD size) {
    return GetModuleFileName(module, buffer, size);
}

// Entry functions are called here for process attach and detach only, so there are no thread calls
// to turn off.
BOOL DisableThreadLibraryCalls(HMODULE) {
    return TRUE;
}
