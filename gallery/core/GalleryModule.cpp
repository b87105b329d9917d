// The gallery library's module: its start and end in a process and the
// state its parts share.
//
// The library is an extension module of the class library: it joins the
// host's module chain while it is loaded, so that archives find CZFolder
// and CZItem by name. It loads its own texts from its own module and never
// changes the host's resource module.

#include <climits>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "gallery/core/CZGalleryDoc.h"
#include "gallery/core/GalleryInternal.h"
#include "gallery/core/GalleryLibrary.h"
#include "gallery/core/GalleryModule.h"
#include "gallery/core/GalleryStrings.h"
#include "platform/kernel/Files.h"
#include "platform/kernel/Modules.h"
#include "platform/kernel/Paths.h"
#include "platform/mfc/CDynLinkLibrary.h"
#include "platform/suite/z32cfg/Z32Cfg.h"
#include "platform/user/User.h"

namespace {

// Shared by attach and detach: AfxInitExtensionModule fills it, and AfxTermExtensionModule must
// later be given the same object.
AFX_EXTENSION_MODULE g_extensionModule;
HINSTANCE g_hModule = nullptr;
BYTE* g_pWorkBuffer = nullptr;
LOGFONTA g_defaultFont{};
GalleryProc g_pfnGlobalProc = nullptr;
BOOL g_bFolderAdded = FALSE;
HWND g_hDescriptionView = nullptr;
HWND g_hListView = nullptr;

// Made at load, before the entry runs: the change messages, the shared
// path list and the file mutexes.
const UINT g_uFileUpdateMessage = RegisterWindowMessageA("Hoard Window File Update");
const UINT g_uLibraryWillUpdateMessage = RegisterWindowMessageA("Hoard Window Library Will Update");
CStringList g_pathNames(10);
// Keyed by the path with its backslashes replaced. An entry is erased only when its mutex cannot
// be made, so pointers handed out by GetFileMutex stay valid until the map itself is destroyed.
std::map<std::string, std::unique_ptr<CMutex>> g_fileMutexes;

// Each thread has its own chain, so a path being opened on one thread does not look already open
// to another.
thread_local std::vector<std::string> t_openChain;

BOOL GalleryEntry(HINSTANCE hInstance, DWORD dwReason, LPVOID) {
    if (dwReason == DLL_PROCESS_ATTACH) {
        if (!AfxInitExtensionModule(g_extensionModule, hInstance))
            return FALSE;
        // The object links itself into the module chain as it is constructed, which is why the
        // pointer is not kept.
        new CDynLinkLibrary(g_extensionModule);
        g_hModule = hInstance;
        g_pWorkBuffer = static_cast<BYTE*>(std::malloc(HW_WORK_BUFFER_SIZE));
        z32CfgGetDefaultFont(hInstance, Z32CFG_FONT_INTERFACE, &g_defaultFont);
    } else if (dwReason == DLL_PROCESS_DETACH) {
        // The document goes first, while the work buffer and the module's registration still
        // exist.
        DestroyGalleryDoc();
        std::free(g_pWorkBuffer);
        g_pWorkBuffer = nullptr;
        AfxTermExtensionModule(g_extensionModule);
    }
    return TRUE;
}

} // namespace

KN_MODULE_ENTRY(GalleryEntry)

HINSTANCE GetGalleryModule() {
    return g_hModule;
}

// Null before attach and after detach, or when the allocation at attach failed. Every caller gets
// the same block, so its contents last only until the next user writes to it.
BYTE* GetGalleryWorkBuffer() {
    return g_pWorkBuffer;
}

const LOGFONTA& GetGalleryDefaultFont() {
    return g_defaultFont;
}

CString GalleryString(UINT id) {
    char text[1024];
    // LoadStringA returns 0 for an unknown id, and a text longer than 1,023 characters is cut to
    // fit.
    int n = g_hModule ? LoadStringA(g_hModule, id, text, sizeof text) : 0;
    return n > 0 ? CString(text) : CString();
}

// The help file beside the library, with the help window to use.
CString GetGalleryHelpPath() {
    static CString path;
    // Built on the first call and then reused; as long as it is empty, the next call tries again.
    if (path.IsEmpty()) {
        char file[MAX_PATH] = "";
        GetModuleFileNameA(g_hModule, file, sizeof file);
        char full[MAX_PATH] = "";
        LPSTR namePart = nullptr;
        // namePart is set to point at the file name inside full, so ending the string there keeps
        // the folder with its trailing separator: "C:\Suite\Lib.dll" becomes "C:\Suite\".
        GetFullPathName(file, sizeof full, full, &namePart);
        if (namePart)
            *namePart = '\0';
        path = full;
        path += GalleryString(IDS_HW_HELP_FILE);
        path += ">d";
    }
    return path;
}

UINT GetFileUpdateMessage() {
    return g_uFileUpdateMessage;
}

UINT GetLibraryWillUpdateMessage() {
    return g_uLibraryWillUpdateMessage;
}

void RegisterGlobalProc(GalleryProc proc) {
    g_pfnGlobalProc = proc;
}

GalleryProc GetGlobalProc() {
    return g_pfnGlobalProc;
}

int CallGlobalProc(unsigned long code, unsigned long gallery, long param, void* data) {
    return g_pfnGlobalProc ? g_pfnGlobalProc(code, gallery, param, data) : 0;
}

BOOL& FolderAddedFlag() {
    return g_bFolderAdded;
}

CStringList& GalleryPathNames() {
    return g_pathNames;
}

// Clears the shared list first, so positions from an earlier split become invalid, and path must
// not point into a string held by that list.
POSITION SplitGalleryPath(const char* path) {
    g_pathNames.RemoveAll();
    if (path) {
        std::string name;
        for (const char* p = path;; ++p) {
            // The end of the string counts as a separator, so the last name is added before the
            // loop stops. "\Media\\Clips\" gives "Media" and "Clips".
            if (*p == '\\' || *p == '\0') {
                if (!name.empty())
                    g_pathNames.AddTail(name.c_str());
                name.clear();
                if (*p == '\0')
                    break;
            } else {
                name += *p;
            }
        }
    }
    return g_pathNames.GetHeadPosition();
}

HWND& DescriptionViewWindow() {
    return g_hDescriptionView;
}

HWND& ListViewWindow() {
    return g_hListView;
}

CMutex* GetFileMutex(const CString& path) {
    std::string name(path);
    // Windows reserves the backslash in kernel object names for namespaces. "C:\a\b" becomes
    // "C:|a|b"; the spelling is the key, so callers must write a file's path the same way each
    // time.
    for (char& c : name)
        if (c == '\\')
            c = '|';
    auto& slot = g_fileMutexes[name];
    if (!slot) {
        try {
            // FALSE leaves the new mutex unowned; callers lock it themselves.
            slot.reset(new CMutex(FALSE, name.c_str()));
        } catch (CException* e) {
            e->Delete();
            // Drops the empty slot that the lookup created, so a later call tries afresh. The
            // reference slot is dead after this.
            g_fileMutexes.erase(name);
            ShowModuleError(1001, gallery::kModuleHost, 1);
            return nullptr;
        }
    }
    return slot.get();
}

namespace gallery {

bool g_bSecondStorage = false;
IStorage* g_pSecondRootStorage = nullptr;

// Never returns. A missing file or path becomes an archive exception, while other failures become
// file exceptions that carry hr as their system error.
void ThrowStorageFailure(HRESULT hr, const char* name) {
    int cause;
    switch (hr) {
    case STG_E_FILENOTFOUND:
    case STG_E_PATHNOTFOUND:
        AfxThrowArchiveException(CArchiveException::badSchema, name);
    case STG_E_ACCESSDENIED:
        cause = CFileException::accessDenied;
        break;
    case STG_E_SHAREVIOLATION:
        cause = CFileException::sharingViolation;
        break;
    case STG_E_LOCKVIOLATION:
        cause = CFileException::lockViolation;
        break;
    case STG_E_MEDIUMFULL:
        cause = CFileException::diskFull;
        break;
    case STG_E_INVALIDNAME:
        cause = CFileException::badPath;
        break;
    default:
        cause = CFileException::generic;
        break;
    }
    AfxThrowFileException(cause, hr, name);
}

BYTE* AllocBlock(size_t size) {
    // malloc(0) may return null, so at least one byte is requested and null can only mean that
    // memory ran out.
    return static_cast<BYTE*>(std::malloc(size ? size : 1));
}

void FreeBlock(void* block) {
    std::free(block);
}

void ReportOutOfMemory(int place) {
    ShowModuleError(1001, place, 1);
}

// Compares text exactly, so callers pass results of CanonicalPath. Its empty result, for a path
// that cannot be resolved, never counts as open.
bool IsInOpenChain(const std::string& canonical) {
    if (canonical.empty())
        return false;
    for (const std::string& p : t_openChain)
        if (p == canonical)
            return true;
    return false;
}

// Each push needs one PopOpenChain on the same thread, on failure paths too, or the path keeps
// being reported as open.
void PushOpenChain(const std::string& canonical) {
    t_openChain.push_back(canonical);
}

void PopOpenChain() {
    if (!t_openChain.empty())
        t_openChain.pop_back();
}

size_t OpenChainDepth() {
    return t_openChain.size();
}

std::string CanonicalPath(const char* path) {
    if (!path || !*path)
        return "";
    std::string native = kn::MapStoredPath(path);
    char resolved[PATH_MAX];
    // realpath resolves links and relative parts, so different routes to one file give the same
    // text. It fails for a file that does not exist, and the result is then empty.
    if (!realpath(native.c_str(), resolved))
        return "";
    return resolved;
}

} // namespace gallery

