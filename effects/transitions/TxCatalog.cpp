// The transition catalog: the effects of the modules in "VFX_PLUG", kept in
// the cache "ZLVFX40.DAT" so that an unchanged folder loads no module.

#include <algorithm>
#include <cstring>
#include <memory>

#include "effects/transitions/TxState.h"
#include "platform/base/Strings.h"
#include "platform/base/Time.h"
#include "platform/kernel/Files.h"
#include "platform/kernel/Handles.h"
#include "platform/kernel/Locale.h"
#include "platform/kernel/Modules.h"
#include "platform/kernel/Profile.h"
#include "platform/kernel/Root.h"
#include "platform/mfc/CDynLinkLibrary.h"
#include "platform/suite/z32comm/ErrInfo.h"
#include "platform/user/Resources.h"

namespace vx {

namespace {

// Eleven characters and the terminating zero fill the array exactly, so the signature takes bytes
// 0 to 11 of the cache and the record count follows at offset 12.
constexpr const char kSignature[12] = "ZLVFX40.DAT";
// ReadCache takes the record count from 16 bits, so 65535 records is the most a cache can
// describe. A longer file is refused before memory is allocated for it.
constexpr size_t kMaxCacheBytes = VXCACHE_HEAD + size_t(0xFFFF) * VXCACHE_RECORD;

AFX_EXTENSION_MODULE g_extension;

BOOL Entry(HINSTANCE instance, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) {
        if (!AfxInitExtensionModule(g_extension, instance))
            return FALSE;
        // The object is not lost: its constructor links it into MFC's library chain, and
        // AfxTermExtensionModule removes it again on detach.
        new CDynLinkLibrary(g_extension);
    } else if (reason == DLL_PROCESS_DETACH) {
        AfxTermExtensionModule(g_extension);
    }
    return TRUE;
}

// Assembles the value byte by byte, low byte first, so neither the alignment of p nor the byte
// order of the machine matters.
uint32_t Get32(const BYTE* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
void Put32(BYTE* p, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        p[i] = BYTE(v >> (8 * i));
}

// Size and DOS stamp (time low, date high, local time) of a file.
bool FileStamp(const std::string& path, DWORD* size, DWORD* stamp) {
    HANDLE file = CreateFile(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    FILETIME write{}, local{};
    *size = GetFileSize(file, nullptr);
    GetFileTime(file, nullptr, nullptr, &write);
    CloseHandle(file);
    FileTimeToLocalFileTime(&write, &local);
    WORD date = 0, time = 0;
    // DOS time counts in steps of two seconds, so two writes of equal length within one step give
    // the same stamp. Size and stamp are therefore compared together.
    FileTimeToDosDateTime(&local, &date, &time);
    *stamp = DWORD(time) | DWORD(date) << 16;
    return true;
}

// The records come from the cache file or from a plug-in module, and either may fill a text field
// to its last byte. The forced zero keeps the later strcmp, strcpy and std::string conversions
// inside the field.
void Terminate(DSEFFENUMITEM& e) {
    e.folder[sizeof e.folder - 1] = 0;
    e.module[sizeof e.module - 1] = 0;
    e.name[sizeof e.name - 1] = 0;
    e.description[sizeof e.description - 1] = 0;
}

// The folder here is the group name from the effect record, not a directory. The result points
// into the vector, so it must not be kept across an insertion into known.
Known* FindKnown(const std::string& folder, const std::string& file) {
    for (Known& k : Cat().known)
        if (k.folder == folder && k.file == file)
            return &k;
    return nullptr;
}

// Ignores the folder and returns the first entry for the file. Register uses it to recognise a
// module whose effect has moved to another folder.
Known* FindKnownFile(const std::string& file) {
    for (Known& k : Cat().known)
        if (k.file == file)
            return &k;
    return nullptr;
}

// The cache's records, or false when it cannot be read whole.
bool ReadCache(std::vector<std::pair<Known, DSEFFENUMITEM>>* records, bool* opened) {
    // Share mode 0 makes the open fail while another handle holds the file. The outcome is
    // reported through opened, apart from the return value, because a damaged cache still counts
    // as present for noCache.
    HANDLE file = CreateFile(Cat().cachePath.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                             0, nullptr);
    *opened = file != INVALID_HANDLE_VALUE;
    if (!*opened)
        return false;
    // A nonzero high part means 4 GB or more, which the low part alone would hide.
    DWORD high = 0, length = GetFileSize(file, &high);
    std::vector<BYTE> bytes;
    bool ok = !high && length >= VXCACHE_HEAD && length <= kMaxCacheBytes;
    if (ok) {
        bytes.resize(length);
        DWORD got = 0;
        ok = ReadFile(file, bytes.data(), length, &got, nullptr) && got == length;
    }
    CloseHandle(file);
    // The order of the tests matters: when ok is false the buffer may be empty, and memcmp must
    // not look at it.
    if (!ok || std::memcmp(bytes.data(), kSignature, sizeof kSignature) != 0)
        return false;
    // Dividing the space after the header by the record size avoids a product that could overflow.
    // Bytes left over after the last counted record are tolerated.
    DWORD count = Get32(bytes.data() + 12) & 0xFFFF;
    if (size_t(count) > (length - VXCACHE_HEAD) / VXCACHE_RECORD)
        return false;
    for (DWORD i = 0; i < count; ++i) {
        const BYTE* r = bytes.data() + VXCACHE_HEAD + size_t(i) * VXCACHE_RECORD;
        Known k;
        k.size = Get32(r);
        k.stamp = Get32(r + 4);
        DSEFFENUMITEM e;
        // A record holds the file size at 0, the stamp at 4 and the memory image of DSEFFENUMITEM
        // from 8. Changing the layout of that structure therefore changes the cache format.
        std::memcpy(&e, r + 8, sizeof e);
        Terminate(e);
        k.file = e.module;
        k.folder = e.folder;
        // CACHED means remembered but not yet confirmed. Validation or Register moves the entry to
        // another state; entries still CACHED afterwards are listed by vxCreateFolderInfo without
        // a catalog number.
        k.state = VXSTATE_CACHED;
        records->push_back({k, e});
    }
    return true;
}

// Writes the cache whole (through a temporary file); false when a module
// file cannot be opened or a write fails.
bool WriteCache() {
    std::vector<BYTE> out(VXCACHE_HEAD + Cat().effects.size() * VXCACHE_RECORD);
    std::memcpy(out.data(), kSignature, sizeof kSignature);
    Put32(out.data() + 12, DWORD(Cat().effects.size()));
    for (size_t i = 0; i < Cat().effects.size(); ++i) {
        BYTE* r = out.data() + VXCACHE_HEAD + i * VXCACHE_RECORD;
        const DSEFFENUMITEM& e = Cat().effects[i];
        DWORD size = 0, stamp = 0;
        if (!FileStamp(ModulePath(e.module), &size, &stamp)) {
            Fail(4003, 27, 8);
            return false;
        }
        Put32(r, size);
        Put32(r + 4, stamp);
        std::memcpy(r + 8, &e, sizeof e);
    }
    // The new file replaces the old one by a rename after it has been written in full, so a failed
    // write leaves the previous cache as it was.
    std::string temp = Cat().cachePath + ".new";
    HANDLE file = CreateFile(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return true; // the catalog is usable without a cache
    DWORD written = 0;
    bool ok = WriteFile(file, out.data(), DWORD(out.size()), &written, nullptr) && written == out.size();
    CloseHandle(file);
    if (!ok || !MoveFileEx(temp.c_str(), Cat().cachePath.c_str(), MOVEFILE_REPLACE_EXISTING)) {
        DeleteFile(temp.c_str());
        return false;
    }
    return true;
}

// Writes a header whose count is zero. The next vxInit reads it as a valid cache without records,
// skips validation and goes to the full scan. Failures are ignored because nothing depends on the
// file.
void WriteEmptyCache() {
    BYTE out[VXCACHE_HEAD] = {};
    std::memcpy(out, kSignature, sizeof kSignature);
    std::string temp = Cat().cachePath + ".new";
    HANDLE file = CreateFile(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return;
    DWORD written = 0;
    bool ok = WriteFile(file, out, sizeof out, &written, nullptr) && written == sizeof out;
    CloseHandle(file);
    if (!ok || !MoveFileEx(temp.c_str(), Cat().cachePath.c_str(), MOVEFILE_REPLACE_EXISTING))
        DeleteFile(temp.c_str());
}

// Registers one module's effect: 1 taken or skipped, -1 out of memory.
int Register(const std::string& file) {
    // A module that cannot be loaded or offers no usable effect gives 0, and vxInit goes on with
    // the next file. A negative result is what stops the scan.
    HMODULE module = LoadModuleFile(file);
    if (!module) {
        c32ResetDLLErrInfo();
        return 0;
    }
    // From here each return unloads the module, so whatever the catalog needs must be copied into
    // the record before then.
    std::unique_ptr<void, void (*)(void*)> unload(module,
                                                  [](void* m) { FreeLibrary(static_cast<HMODULE>(m)); });
    auto info = reinterpret_cast<VxGetEffInfoProc>(GetProcAddress(module, "vxDLLGetEffInfo"));
    if (!info) {
        Fail(4219, 8, 5);
        c32ResetDLLErrInfo();
        return 0;
    }
    if (info(nullptr) <= 0)
        return 0;
    // The first full answer goes into a scratch record, so the interface level is checked before
    // the module gets a place in the catalog.
    DSEFFENUMITEM probe{};
    if (info(&probe) <= 0 || probe.level != VX_INTERFACE_LEVEL)
        return 0;
    auto& effects = Cat().effects;
    if (int(effects.size()) >= kMaxEffects)
        return 0;
    try {
        effects.emplace_back();
    } catch (const std::bad_alloc&) {
        // Running out of memory gives up the whole catalog rather than leaving a partial one;
        // vxInit then returns 0.
        effects.clear();
        Fail(1001, 3, 1);
        return -1;
    }
    DSEFFENUMITEM& e = effects.back();
    std::memset(&e, 0, sizeof e);
    e.number = e.number2 = DWORD(effects.size() - 1);
    std::string upper = Upper(file);
    // The copy includes the terminating zero. ListModules has already dropped names longer than
    // kMaxModuleName. The field is filled before the call, so the module finds its own file name
    // in the record.
    std::memcpy(e.module, upper.c_str(), upper.size() + 1);
    if (info(&e) == 0) {
        effects.pop_back();
        return 0;
    }
    Terminate(e);
    // What the module wrote cannot move its place or its file name.
    e.number = e.number2 = DWORD(effects.size() - 1);
    // Clearing the whole field first also removes bytes the module left behind the name, which
    // WriteCache would otherwise store.
    std::memset(e.module, 0, sizeof e.module);
    std::memcpy(e.module, upper.c_str(), upper.size());
    // Effect names must be unique across all folders, and the module listed first wins. With five
    // records, indices 0 to 3 are compared with the new one at 4. A duplicate is dropped but still
    // counts as handled.
    for (size_t i = 0; i + 1 < effects.size(); ++i)
        if (std::strcmp(effects[i].name, e.name) == 0) {
            effects.pop_back();
            return 1;
        }
    // A CACHED entry becomes SAME because its module has just loaded. CHANGED, set during
    // validation, is kept so that the folder tree can still show it.
    if (Known* k = FindKnownFile(upper))
        if (k->state != VXSTATE_CHANGED)
            k->state = VXSTATE_SAME;
    // No entry for this pair of folder and file means that the module is unknown or that its
    // effect now names another folder. In the second case the existing entry is moved to the new
    // folder instead of adding another for the file.
    if (!FindKnown(e.folder, upper)) {
        Known* k = FindKnownFile(upper);
        if (!k && Cat().known.size() < size_t(kMaxEffects)) {
            Cat().known.emplace_back();
            k = &Cat().known.back();
            k->file = upper;
        }
        if (k) {
            k->folder = e.folder;
            k->state = VXSTATE_NEW;
        }
    }
    return 1;
}

void SortEffects() {
    auto& effects = Cat().effects;
    // Orders by folder, then by name within the folder, using the user's locale. Entries that
    // compare equal keep their listing order.
    std::stable_sort(effects.begin(), effects.end(), [](const DSEFFENUMITEM& a, const DSEFFENUMITEM& b) {
        int c = CompareStringA(LOCALE_USER_DEFAULT, 0, a.folder, -1, b.folder, -1);
        if (c != CSTR_EQUAL)
            return c == CSTR_LESS_THAN;
        return CompareStringA(LOCALE_USER_DEFAULT, 0, a.name, -1, b.name, -1) == CSTR_LESS_THAN;
    });
    // A number must equal the index in the vector, since lookups such as vxGetEffEnumItem and
    // vxGetTEType index with it directly. Any reordering has to be followed by this renumbering.
    for (size_t i = 0; i < effects.size(); ++i)
        effects[i].number = effects[i].number2 = DWORD(i);
}

int Finish() {
    SortEffects();
    WriteIniKeys();
    return 1;
}

} // namespace

// The single shared state of the catalog, constructed on first use. The references it returns stay
// valid while the vectors inside grow, but pointers to their elements do not.
Catalog& Cat() {
    static Catalog catalog;
    return catalog;
}

// The function and place numbers identify the failing spot: function 14 with places 1, 2 and 4
// stands for three different failures in vxClipAdd.
void Fail(int code, int function, int place) {
    c32SetDLLErrInfo(nullptr, code, 2, kModule, function, place);
}

// Changes ASCII letters alone and leaves other bytes as they are, so the result does not depend on
// the locale and can serve as a key in the cache.
std::string Upper(std::string text) {
    for (char& c : text)
        if (c >= 'a' && c <= 'z')
            c = char(c - 'a' + 'A');
    return text;
}

std::vector<std::string> ListModules() {
    std::vector<std::string> names;
    WIN32_FIND_DATA data{};
    HANDLE search = FindFirstFile((Cat().pluginFolder + "*.VFX").c_str(), &data);
    if (search != INVALID_HANDLE_VALUE) {
        do {
            // Longer names do not fit the records: such files are not taken.
            if (!(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) &&
                std::strlen(data.cFileName) <= size_t(kMaxModuleName))
                names.push_back(data.cFileName);
        } while (FindNextFile(search, &data));
        FindClose(search);
    }
    // Directory order is not dependable, and validation compares the listing with the cache by
    // position. Sorting on the upper-case form gives the same sequence on each run.
    std::stable_sort(names.begin(), names.end(),
                     [](const std::string& a, const std::string& b) { return Upper(a) < Upper(b); });
    return names;
}

// The catalog holds upper-case names, while the file on disk may be spelled otherwise, which
// matters where file names are case-sensitive. The folder is listed anew on each call; without a
// match the name is used as given.
std::string ModulePath(const std::string& file) {
    for (const std::string& name : ListModules())
        if (_stricmp(name.c_str(), file.c_str()) == 0)
            return Cat().pluginFolder + name;
    return Cat().pluginFolder + file;
}

void WriteIniKeys() {
    std::string folder = kn::WindowsFolder() + "/QUARRO.DAT/";
    const char* ini = Cat().iniPath.empty() ? "QUARRO32.INI" : Cat().iniPath.c_str();
    for (const char* name : {"EFFBAS", "EFFCUS"}) {
        std::string path = folder + name + ".TEG";
        DWORD size = 0, stamp = 0;
        // A file that cannot be opened is still written to the profile, with size 0.
        if (!FileStamp(path, &size, &stamp))
            size = 0;
        char text[16];
        std::snprintf(text, sizeof text, "%lu", static_cast<unsigned long>(size));
        // The fourth letter picks the key: "EFFBAS" has 'B' there and gives VXBAS and VXBAS_SIZE,
        // "EFFCUS" has 'C' and gives VXCUS and VXCUS_SIZE.
        std::string key = std::string("VX") + (name[3] == 'B' ? "BAS" : "CUS");
        WritePrivateProfileString("VE50_UI", key.c_str(), path.c_str(), ini);
        WritePrivateProfileString("VE50_UI", (key + "_SIZE").c_str(), text, ini);
    }
}

} // namespace vx

KN_MODULE_ENTRY(vx::Entry)

using namespace vx;

IMPLEMENT_DYNCREATE(CzTxEffect, CObject)

int vxCatalogCount() {
    return int(Cat().effects.size());
}

// Does nothing here. vxInit calls it after each module of the full scan and ignores the result.
int CzTxEffect::vxEnumerate(CString&) {
    return 1;
}

// Returns 1 when the catalog is ready or the plug-in folder is empty, 2 when modules were found
// but none gave an effect, and 0 on failure. A filled catalog is refused, so vxEnd must come
// before a second call.
int CzTxEffect::vxInit(const char* iniPath, int) {
    Catalog& c = Cat();
    if (!c.effects.empty()) {
        Fail(3000, 2, 1);
        return 0;
    }
    if (!LoadSamples() || !CreatePool())
        return 0;
    c.iniPath = iniPath ? iniPath : "";
    char own[MAX_PATH] = {};
    // The address of a function of this library identifies the library itself, so the path found
    // is its own and not that of the host program.
    GetModuleFileName(kn::ModuleFromAddress(reinterpret_cast<const void*>(&vxCatalogCount)), own, sizeof own);
    std::string self = own;
    size_t slash = self.rfind('/');
    if (slash == std::string::npos) {
        Fail(5000, 2, 10);
        return 0;
    }
    // The slash is kept so that names can be appended directly: "/app/fx.so" gives "/app/" and
    // then "/app/VFX_PLUG/".
    c.libraryFolder = self.substr(0, slash + 1);
    c.pluginFolder = c.libraryFolder + "VFX_PLUG/";
    // The installed tree may be read-only: the cache lives in the data folder.
    c.dataFolder = kn::DataFolder() + "/quarro.dat/";
    // CreateDirectory makes one level at a time, so the parent comes first. The results are
    // ignored because the folders normally exist already.
    CreateDirectory(kn::DataFolder().c_str(), nullptr);
    CreateDirectory(c.dataFolder.c_str(), nullptr);
    c.cachePath = c.dataFolder + "ZLVFX40.DAT";
    // vxEnd leaves this list alone, so entries of an earlier session are dropped here.
    c.known.clear();
    c.noCache = 1;

    std::vector<std::pair<Known, DSEFFENUMITEM>> records;
    bool opened = false;
    bool cacheRead = ReadCache(&records, &opened);
    if (opened)
        c.noCache = 0;
    bool fromCache = false;
    if (cacheRead) {
        // Repeated pairs and entries beyond the limit are left out, so an index into known need
        // not match the same index into records.
        for (auto& [k, e] : records)
            if (!FindKnown(k.folder, k.file) && c.known.size() < size_t(kMaxEffects))
                c.known.push_back(k);
        fromCache = true;
    }
    std::vector<std::string> listing = ListModules();
    // The remembered entries stay in known as CACHED, so the folder tree can still show them
    // although the catalog is empty.
    if (listing.empty()) {
        WriteEmptyCache();
        return 1;
    }

    // Validation: the i-th listed module against the i-th cache record.
    if (cacheRead && !records.empty()) {
        bool matched = true, ordered = true;
        c.effects.assign(records.size(), DSEFFENUMITEM{});
        size_t i = 0;
        for (; i < records.size(); ++i) {
            // Fewer modules than records: leaving the loop early keeps i below records.size(),
            // which fails the test after the loop.
            if (i >= listing.size())
                break;
            DWORD size = 0, stamp = 0;
            if (!FileStamp(c.pluginFolder + listing[i], &size, &stamp))
                break;
            std::string upper = Upper(listing[i]);
            // The same position is tried first because a file can occur in known under several
            // folders. The file name is checked as well, since the two lists can be shifted
            // against each other.
            Known* k = i < c.known.size() && c.known[i].file == upper ? &c.known[i] : FindKnownFile(upper);
            if (!k) {
                matched = false;
            } else if (records[i].first.file != upper) {
                // The module is known but stands at another position. The fast path is lost, yet
                // the entry's state stays untouched because nothing shows that the file changed.
                ordered = false;
            } else if (k->size != size || k->stamp != stamp) {
                k->state = VXSTATE_CHANGED;
                matched = false;
            } else if (matched) {
                k->state = VXSTATE_SAME;
                if (ordered)
                    c.effects[i] = records[i].second;
            }
        }
        // The cache is used when each record matched and no module is left over. With 3 records
        // and 4 listed modules, i reaches 3 but 4 <= 3 fails, so the added module causes a full
        // scan.
        if (i == records.size() && matched && ordered && listing.size() <= records.size())
            return Finish();
        // Register appends to the vector, so the positions reserved for validation have to go
        // first.
        c.effects.clear();
    }

    // The full scan.
    if (!fromCache)
        c.known.clear();
    for (const std::string& name : listing) {
        if (Register(name) < 0) {
            c.effects.clear();
            return 0;
        }
        CString file(name.c_str());
        vxEnumerate(file);
    }
    if (c.effects.empty())
        return 2;
    // This must come before Finish. The records have to be stored in listing order for the next
    // validation, and Finish sorts them by folder and name.
    if (!WriteCache())
        return 0;
    return Finish();
}

// Releases the pool, the samples and the mask data, and empties the catalog so that vxInit can run
// again. Sample pointers handed out by vxGetDefaultDIB end here.
int CzTxEffect::vxEnd() {
    Catalog& c = Cat();
    DestroyPool();
    c.samples.clear();
    c.mask.clear();
    c.fileMask.clear();
    c.maskPath.clear();
    WriteIniKeys();
    c.effects.clear();
    return 1;
}

// *tree must be null on entry, so that an earlier tree is not overwritten. The caller owns the
// result and gives it back to vxDeleteFolderInfo.
int CzTxEffect::vxCreateFolderInfo(DSEFFFOLDER** tree) {
    if (!tree || *tree) {
        Fail(1001, 11, 1);
        return 0;
    }
    struct Folder {
        std::string name;
        std::vector<DSEFFITEM> items;
    };
    std::vector<Folder> folders;
    auto folderOf = [&](const std::string& name) -> Folder* {
        for (Folder& f : folders)
            if (f.name == name)
                return &f;
        if (int(folders.size()) >= kMaxFolders)
            return nullptr;
        folders.push_back({name, {}});
        return &folders.back();
    };
    for (const DSEFFENUMITEM& e : Cat().effects) {
        // The effects are sorted by folder, so comparing with the last folder is enough. Effects
        // whose folder would exceed kMaxFolders are missing from the tree but stay in the catalog.
        Folder* f = !folders.empty() && folders.back().name == e.folder ? &folders.back() : nullptr;
        if (!f) {
            if (int(folders.size()) >= kMaxFolders)
                continue;
            folders.push_back({e.folder, {}});
            f = &folders.back();
        }
        DSEFFITEM item{};
        item.number = WORD(e.number);
        std::snprintf(item.name, sizeof item.name, "%s", e.name);
        std::snprintf(item.module, sizeof item.module, "%s", e.module);
        // Measured on the copy, which snprintf may have shortened to fit the item.
        item.nameLength = WORD(std::strlen(item.name));
        const Known* k = FindKnown(e.folder, e.module);
        item.state = k ? k->state : VXSTATE_SAME;
        item.mark = item.state == VXSTATE_CACHED || item.state == VXSTATE_CHANGED ? -1 : 0;
        f->items.push_back(item);
    }
    // Adds what the cache remembers but this session did not confirm. Such items have no name, and
    // 0xFFFF stands in place of a catalog index. These entries are not sorted, so folderOf
    // searches all folders.
    for (const Known& k : Cat().known) {
        if (k.state != VXSTATE_CACHED)
            continue;
        Folder* f = folderOf(k.folder);
        if (!f)
            continue;
        DSEFFITEM item{};
        item.number = 0xFFFF;
        std::snprintf(item.module, sizeof item.module, "%s", k.file.c_str());
        item.state = VXSTATE_CACHED;
        item.mark = -1;
        f->items.push_back(item);
    }
    auto* result = new (std::nothrow) DSEFFFOLDER{};
    if (!result) {
        Fail(1001, 11, 2);
        return 0;
    }
    result->count = WORD(folders.size());
    result->noCache = Cat().noCache;
    result->folders = folders.empty() ? nullptr : new DSEFFFOLDERENTRY[folders.size()]{};
    for (size_t i = 0; i < folders.size(); ++i) {
        DSEFFFOLDERENTRY& f = result->folders[i];
        f.index = WORD(i);
        f.count = WORD(folders[i].items.size());
        std::snprintf(f.name, sizeof f.name, "%s", folders[i].name.c_str());
        // The count is at least 1, since a folder is created just when an item is about to be
        // added to it.
        f.items = new DSEFFITEM[folders[i].items.size()];
        std::copy(folders[i].items.begin(), folders[i].items.end(), f.items);
    }
    *tree = result;
    return 1;
}

// Frees from the inside out, as the item arrays are reached through the folder array. The caller's
// pointer is not reset, and vxCreateFolderInfo refuses a pointer that is not null.
void CzTxEffect::vxDeleteFolderInfo(DSEFFFOLDER* tree) {
    if (!tree)
        return;
    for (WORD i = 0; i < tree->count; ++i)
        delete[] tree->folders[i].items;
    delete[] tree->folders;
    delete tree;
}

int CzTxEffect::vxGetEffEnumItem(int n, DSEFFENUMITEM* out) {
    if (n < 0 || n >= int(Cat().effects.size()) || !out)
        return 0;
    *out = Cat().effects[size_t(n)];
    return 1;
}

// The text is copied without a length, so the buffer must have room for the whole name field of
// DSEFFENUMITEM.
int CzTxEffect::vxGetPreviewTitle(int n, char* text) {
    if (n < 0 || n >= int(Cat().effects.size()) || !text)
        return 0;
    std::strcpy(text, Cat().effects[size_t(n)].name);
    return 1;
}

int CzTxEffect::vxGetEffDescription(const GETEFF* effect, char* text) {
    if (!effect || !text || effect->number < 0 || effect->number >= int(Cat().effects.size()))
        return 0;
    std::strcpy(text, Cat().effects[size_t(effect->number)].description);
    return 1;
}

int CzTxEffect::vxGetTEType(const GETEFF* effect, int* type) {
    if (!type)
        return 0;
    if (!effect || effect->number < 0 || effect->number >= int(Cat().effects.size())) {
        *type = -1;
        return 0;
    }
    *type = int(Cat().effects[size_t(effect->number)].type);
    return 1;
}

// Returns 1 even without a match and then leaves *number untouched, so the caller has to preset it
// to recognise a miss. Folder and name are compared with regard to case.
int CzTxEffect::vxGetEffectNo(int* number, const char* folder, const char* name) {
    if (number && folder && name)
        for (const DSEFFENUMITEM& e : Cat().effects)
            if (std::strcmp(e.folder, folder) == 0 && std::strcmp(e.name, name) == 0) {
                *number = int(e.number);
                break;
            }
    return 1;
}

// Unlike vxGetEffectNo, a miss is reported by 0 and -1, and case is ignored.
int CzTxEffect::vxGetEffectIDByName(int* number, const char* module) {
    if (!number)
        return 0;
    if (module)
        for (const DSEFFENUMITEM& e : Cat().effects)
            if (_stricmp(e.module, module) == 0) {
                *number = int(e.number);
                return 1;
            }
    *number = -1;
    return 0;
}

// An effect without hardware support, or a number outside the catalog, is not an error: the result
// is 1 with an id of 0.
int CzTxEffect::vxIsHWVFX(const GETEFF* effect, DWORD* id) {
    if (!effect || !id) {
        c32SetDLLErrInfo(nullptr, 3000, 2, kModule, 21, 1);
        return 0;
    }
    *id = 0;
    if (effect->number >= 0 && effect->number < int(Cat().effects.size())) {
        const DSEFFENUMITEM& e = Cat().effects[size_t(effect->number)];
        if (e.caps & VXCAP_HARDWARE)
            *id = e.hardwareId;
    }
    return 1;
}

// The buffer must hold 256 bytes. The effect's own name is stored first and remains the answer
// when the module cannot be loaded or has no text.
int CzTxEffect::vxGetString(const GETEFF* effect, char* text) {
    if (!effect || !text)
        return 0;
    std::snprintf(text, 256, "%s", effect->name);
    HMODULE module = LoadModuleFile(effect->module);
    if (!module)
        return 1;
    char body[256] = {}, tail[256] = {};
    LoadString(module, 101, body, sizeof body);
    LoadString(module, 102, tail, sizeof tail);
    if (!body[0] || !tail[0]) {
        LoadString(module, 1, body, sizeof body);
        LoadString(module, 2, tail, sizeof tail);
    }
    FreeLibrary(module);
    if (body[0]) {
        // Cuts the tail and one separating character off the body: "Wipe Left" with tail "Left"
        // keeps 9 - 4 - 1 = 4 characters, "Wipe". A tail as long as the body or longer would give
        // a negative length, which becomes 0.
        int keep = int(std::strlen(body)) - int(std::strlen(tail)) - 1;
        body[keep > 0 ? keep : 0] = 0;
        std::snprintf(text, 256, "%s", body);
    }
    return 1;
}

// A type outside 0 to 5 returns 1 without touching *out. For the others the pointer refers to
// memory of the catalog, which the caller must not free.
int CzTxEffect::vxGetDefaultDIB(int type, BITMAPINFOHEADER** out) {
    if (type < 0 || type > 5)
        return 1;
    if (!out)
        return 0;
    auto& samples = Cat().samples;
    if (size_t(type) >= samples.size() || samples[size_t(type)].empty()) {
        *out = nullptr;
        return 0;
    }
    *out = reinterpret_cast<BITMAPINFOHEADER*>(samples[size_t(type)].data());
    return 1;
}
