// The video file library: its formats (built-in and plug-ins), the
// records' dispatch to them and the readers handed to callers.

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>
#include <set>

#include "platform/base/Strings.h"
#include "platform/kernel/Memory.h"
#include "platform/kernel/Modules.h"
#include "platform/suite/z32comm/ErrInfo.h"
#include "platform/suite/z32video/Format.h"

namespace z32video {
namespace {

// A reader handed to a caller: the format's own handle and what it reads.
struct Reader {
    // Not owned; the library's format list must outlive the reader.
    Format* format = nullptr;
    // The caller's record, kept by address: it identifies the reader's owner and is passed back to
    // the format at the end.
    LPVIOFILEINFO info = nullptr;
    void* handle = nullptr;
    // Selects which End call of the format closes the handle.
    bool audio = false;
};

// The shared state behind the zVideo calls. A file record carries the index of its format, and
// reading calls go through a Reader to that format. Readers depend on formats, and plug-in formats
// on their modules, so they are torn down in that order. The lock is recursive, so a format called
// while it is held may call the library again on the same thread.
struct Library {
    std::recursive_mutex lock;
    // Formats are loaded by the first zVideoInit and released when zVideoExit brings this back to
    // 0.
    int references = 0;
    // A format's position here equals its index, which file records store in dwFormat.
    std::vector<std::unique_ptr<Format>> formats;
    std::vector<HMODULE> modules;
    // Every open reader, default ones included. Handles from callers are checked against this set
    // before use.
    std::set<Reader*> readers;
    // Readers begun without a handle, kept with their record.
    std::map<LPVIOFILEINFO, Reader*> videoDefaults;
    std::map<LPVIOFILEINFO, Reader*> audioDefaults;
    // The format that attached each private save block.
    std::map<const void*, Format*> saveOwners;
};

Library& Lib() {
    static Library* library = new Library; // plug-ins may call in at process end
    return *library;
}

// Gives the last dot and what follows in lower case, so "Clip.VIO" becomes ".vio"; a name without
// a dot gives an empty text.
std::string LowerExtension(const std::string& name) {
    const size_t dot = name.rfind('.');
    std::string ext = dot == std::string::npos ? "" : name.substr(dot);
    for (char& c : ext)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return ext;
}

// Adds the plug-ins after the formats already in the list. One that cannot be loaded or adapted is
// skipped and does not stop the others.
void LoadPlugins(Library& lib) {
    char self[MAX_PATH] = {0};
    // The folder is sought beside the module that contains zVideoInit, which need not be the
    // program's own folder.
    GetModuleFileName(kn::ModuleFromAddress(reinterpret_cast<const void*>(&zVideoInit)), self, sizeof self);
    const std::filesystem::path folder = std::filesystem::path(self).parent_path() / "vio_plug";
    std::error_code ec;
    std::vector<std::string> names;
    // A missing folder sets ec and gives an empty iteration, so having no plug-ins is not an
    // error.
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec))
        if (entry.is_regular_file(ec) && LowerExtension(entry.path().filename().string()) == ".vio")
            names.push_back(entry.path().string());
    // The folder gives no stable order: plug-ins are taken by name.
    std::sort(names.begin(), names.end(),
              [](const std::string& a, const std::string& b) { return _stricmp(a.c_str(), b.c_str()) < 0; });
    for (const std::string& path : names) {
        HMODULE module = LoadLibrary(path.c_str());
        if (!module) {
            Fail(4029, 201);
            continue;
        }
        std::unique_ptr<Format> format = MakePluginFormat(module, path);
        if (!format) {
            // No format keeps this module, so it is released at once and never enters the module
            // list.
            FreeLibrary(module);
            continue;
        }
        lib.modules.push_back(module);
        // Taken just before the append, so it equals the position. Skipped plug-ins leave no gap:
        // after three built-in formats the first accepted one gets 3.
        format->index = static_cast<int>(lib.formats.size());
        lib.formats.push_back(std::move(format));
    }
}

// Closes the format's handle, then removes and deletes the reader. The default maps are not
// touched, so callers must drop any entry that points to it.
void EndReader(Library& lib, Reader* r) {
    if (r->audio)
        r->format->ReadAudioEnd(r->info, r->handle);
    else
        r->format->ReadVideoEnd(r->info, r->handle);
    lib.readers.erase(r);
    delete r;
}

// The reader a call names: the handle itself, or the record's own.
Reader* FindReader(Library& lib, LPVIOFILEINFO info, void* handle, bool audio) {
    if (handle) {
        Reader* r = static_cast<Reader*>(handle);
        // Membership is tested first, so an ended handle is only compared as an address and not
        // dereferenced. The reader must also belong to this record and be of the right kind.
        if (!lib.readers.count(r) || r->info != info || r->audio != audio)
            return nullptr;
        return r;
    }
    auto& defaults = audio ? lib.audioDefaults : lib.videoDefaults;
    auto it = defaults.find(info);
    return it == defaults.end() ? nullptr : it->second;
}

// A dwSize of 0 is accepted as not filled in; any other value must match the structure exactly.
bool ValidInfo(const VIOFILEINFO* info) {
    return info && (info->dwSize == 0 || info->dwSize == sizeof(VIOFILEINFO));
}

} // namespace

// The place packs two numbers: 313 is recorded as 3 and 13, 1205 as 12 and 5. Returning 0 lets
// callers write "return Fail(...)".
int Fail(int code, int place) {
    c32SetDLLErrInfo(nullptr, code, 0, kModule, place / 100, place % 100);
    return 0;
}

// Any index outside the list gives null, and so does every index while the library is not
// initialised.
Format* FormatAt(int index) {
    Library& lib = Lib();
    return index >= 0 && index < static_cast<int>(lib.formats.size()) ? lib.formats[index].get() : nullptr;
}

int FormatCount() {
    return static_cast<int>(Lib().formats.size());
}

Format* FormatOf(const VIOFILEINFO* info) {
    return info ? FormatAt(static_cast<int>(info->dwFormat)) : nullptr;
}

std::recursive_mutex& LibraryLock() {
    return Lib().lock;
}

// Ownership is keyed by the private block's address, not by the record, so a copy of the record
// with the same block finds the same owner. Noting a block again replaces its owner.
void NoteSaveBlock(const VIOSAVEINFO* info, Format* owner) {
    if (info->pPrivate)
        Lib().saveOwners[info->pPrivate] = owner;
}

Format* SaveBlockOwner(const VIOSAVEINFO* info) {
    auto& owners = Lib().saveOwners;
    auto it = info->pPrivate ? owners.find(info->pPrivate) : owners.end();
    return it == owners.end() ? nullptr : it->second;
}

// An entry left behind could match a later block allocated at the same address. Forgetting an
// unknown block does nothing.
void ForgetSaveBlock(const void* block) {
    Lib().saveOwners.erase(block);
}

void* LockedCopy(const void* data, size_t size) {
    // At least one byte is asked for, so an empty copy still has memory to lock. With null data
    // the block stays zeroed.
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, std::max<size_t>(size, 1));
    if (!block)
        return nullptr;
    void* p = GlobalLock(block);
    if (data && size)
        std::memcpy(p, data, size);
    return p;
}

void FreeLocked(void* pointer) {
    kn::FreeLocked(pointer);
}

int CopyText(const std::string& text, void* buffer, int size) {
    const int need = static_cast<int>(text.size()) + 1;
    if (!buffer)
        return need;
    if (size <= 0)
        return 0;
    // "abc" needs 4 bytes; with a size of 3 this copies "ab" and a zero and returns 3.
    const int n = std::min(need - 1, size - 1);
    std::memcpy(buffer, text.data(), static_cast<size_t>(n));
    static_cast<char*>(buffer)[n] = '\0';
    return n + 1;
}

int CopyBytes(const void* data, size_t bytes, void* buffer, int size) {
    if (!buffer)
        return static_cast<int>(bytes);
    if (size <= 0)
        return 0;
    // Cut to the buffer without a terminator; the result is the number of bytes copied.
    const size_t n = std::min(bytes, static_cast<size_t>(size));
    std::memcpy(buffer, data, n);
    return static_cast<int>(n);
}

} // namespace z32video

using namespace z32video;

int zVideoInit() {
    Library& lib = Lib();
    std::lock_guard<std::recursive_mutex> guard(lib.lock);
    // Only the first call loads anything; later ones just count and need a matching zVideoExit.
    if (lib.references++ > 0)
        return 1;
    // Built-in formats come first, so they also get the first chance to claim a file.
    for (auto make : {MakeAviFormat, MakeWaveFormat, MakeMpegAudioFormat}) {
        std::unique_ptr<Format> f = make();
        f->index = static_cast<int>(lib.formats.size());
        lib.formats.push_back(std::move(f));
    }
    // A plug-in that is skipped leaves its error recorded; the library
    // itself is ready all the same.
    LoadPlugins(lib);
    return 1;
}

void zVideoExit() {
    Library& lib = Lib();
    std::lock_guard<std::recursive_mutex> guard(lib.lock);
    // A surplus call is ignored, so the count cannot fall below 0.
    if (lib.references == 0 || --lib.references > 0)
        return;
    // Readers go first, as ending one calls into its format. EndReader erases it from the set, so
    // begin() is a new reader each time.
    while (!lib.readers.empty())
        EndReader(lib, *lib.readers.begin());
    lib.videoDefaults.clear();
    lib.audioDefaults.clear();
    lib.saveOwners.clear();
    lib.formats.clear(); // plug-in adapters call zvExit
    // Modules are freed only after the adapters that use their code are gone, last loaded first.
    for (auto it = lib.modules.rbegin(); it != lib.modules.rend(); ++it)
        FreeLibrary(*it);
    lib.modules.clear();
}

int zVideoGetFileFmtNum() {
    return FormatCount();
}

int zVideoGetFormatInfo(int nFormat, LPVIOFORMATINFO info) {
    Format* f = FormatAt(nFormat);
    if (!info)
        return Fail(3200, 301);
    if (!f)
        return Fail(3200, 302);
    *info = f->info;
    return 1;
}

// The first format with the identifier wins. A miss gives -1, as 0 is a valid index, and records
// no error.
int zVideoGetFormatIndex(int, DWORD dwFormatId) {
    for (int i = 0; i < FormatCount(); ++i)
        if (FormatAt(i)->Identifier() == dwFormatId)
            return i;
    return -1;
}

// Offers the start of the file to the readable formats in list order and lets the first one that
// claims it fill the record.
int zVideoGetFileInfo(LPVIOFILEINFO info) {
    Library& lib = Lib();
    std::lock_guard<std::recursive_mutex> guard(lib.lock);
    if (!ValidInfo(info) || !info->szFileName[0])
        return Fail(3200, 311);
    // Guarantees a terminator before the name is used as a C string.
    info->szFileName[sizeof info->szFileName - 1] = '\0';
    FILE* file = std::fopen(info->szFileName, "rb");
    if (!file)
        return Fail(4004, 312);
    std::vector<BYTE> head(64, 0);
    // Shrunk to what was read: a 10-byte file gives a head of 10 bytes and an empty file gives
    // none, so formats must check its size.
    head.resize(std::fread(head.data(), 1, head.size(), file));
    std::fclose(file);
    for (const auto& f : lib.formats) {
        if (!f->CanRead() || !f->Claims(info->szFileName, head))
            continue;
        info->dwSize = sizeof(VIOFILEINFO);
        // Set before the call, so the record already names its format while GetFileInfo runs, and
        // set again after success in case the format overwrote it.
        info->dwFormat = static_cast<DWORD>(f->index);
        const int result = f->GetFileInfo(info);
        if (result > 0) {
            info->dwFormat = static_cast<DWORD>(f->index);
            if (info->dwFileKind == 0)
                info->dwFileKind = f->Identifier();
        }
        // The claiming format's answer is final; if it fails, no other format is tried.
        return result;
    }
    return Fail(4005, 313);
}

// Ends every reader of the record before the format frees it, because ending a reader passes the
// record to the format.
int zVideoFreeFileInfo(LPVIOFILEINFO info) {
    Library& lib = Lib();
    std::lock_guard<std::recursive_mutex> guard(lib.lock);
    Format* f = FormatOf(info);
    if (!f)
        return 0;
    for (auto* defaults : {&lib.videoDefaults, &lib.audioDefaults}) {
        auto it = defaults->find(info);
        if (it != defaults->end()) {
            EndReader(lib, it->second);
            defaults->erase(it);
        }
    }
    // Collected first, because EndReader erases from the set and would invalidate the loop's
    // iterator.
    std::vector<Reader*> left;
    for (Reader* r : lib.readers)
        if (r->info == info)
            left.push_back(r);
    for (Reader* r : left)
        EndReader(lib, r);
    return f->FreeFileInfo(info);
}

int zVideoGetMiscData(LPVIOFILEINFO info, int nItem, void* buffer, int size) {
    Format* f = FormatOf(info);
    return f ? f->GetMiscData(info, nItem, buffer, size) : Fail(3200, 321);
}

int zVideoGetPreview(LPVIOFILEINFO info, LPBITMAPINFOHEADER* bitmap) {
    Format* f = FormatOf(info);
    if (!f || !bitmap)
        return Fail(3200, 331);
    *bitmap = nullptr;
    return f->GetPreview(info, bitmap);
}

int zVideoCheckAndLink(HWND owner, LPVIOFILEINFO info, int nOfferRelink) {
    Format* f = FormatOf(info);
    if (!f)
        return Fail(3200, 341);
    // A format without linked files has nothing to check, which counts as success.
    return f->info.dwLinkedFiles ? f->CheckAndLink(owner, info, nOfferRelink) : 1;
}

int zVideoPackage(int, LPCSTR path, int nMode) {
    if (!path)
        return Fail(3200, 351);
    // A temporary record serves only to find the format. It is freed before packaging starts,
    // while the format itself stays owned by the library.
    VIOFILEINFO probe{};
    probe.dwSize = sizeof probe;
    std::snprintf(probe.szFileName, sizeof probe.szFileName, "%s", path);
    if (zVideoGetFileInfo(&probe) <= 0)
        return 0;
    Format* f = FormatOf(&probe);
    zVideoFreeFileInfo(&probe);
    return f->Package(path, nMode);
}

int zVideoReadVideoBegin(LPVIOFILEINFO info, int* pnFlags, void** reader, int) {
    Library& lib = Lib();
    std::lock_guard<std::recursive_mutex> guard(lib.lock);
    Format* f = FormatOf(info);
    if (!f)
        return Fail(3200, 401);
    if (reader)
        *reader = nullptr;
    int flags = pnFlags ? *pnFlags : 1;
    // At least one of the two low bits must be set: 4 becomes 1, while 5 stays 5. Without pnFlags
    // the value is 1.
    if ((flags & 3) == 0)
        flags = 1;
    void* handle = nullptr;
    const int result = f->ReadVideoBegin(info, &flags, &handle);
    if (result <= 0)
        return result;
    // The format may have changed the flags; the caller gets them back only on success.
    if (pnFlags)
        *pnFlags = flags;
    // Callers get this wrapper rather than the format's handle, so later calls can check it and
    // find the format.
    Reader* r = new Reader{f, info, handle, false};
    lib.readers.insert(r);
    if (reader) {
        *reader = r;
    } else {
        // A record has one default video reader. The old one is ended only after the new one has
        // begun, so a failed begin leaves it usable.
        auto it = lib.videoDefaults.find(info);
        if (it != lib.videoDefaults.end())
            EndReader(lib, it->second);
        lib.videoDefaults[info] = r;
    }
    return result;
}

int zVideoReadVideo(LPVIOFILEINFO info, int nFrame, LPBITMAPINFOHEADER* colour, LPBITMAPINFOHEADER* mask,
                    void* reader) {
    Library& lib = Lib();
    std::lock_guard<std::recursive_mutex> guard(lib.lock);
    // A null reader selects the record's default. If none is found, the caller's output pointers
    // are left as they were.
    Reader* r = FindReader(lib, info, reader, false);
    if (!r)
        return Fail(3200, 411);
    if (colour)
        *colour = nullptr;
    if (mask)
        *mask = nullptr;
    return r->format->ReadVideo(info, nFrame, colour, mask, r->handle);
}

int zVideoReadCompVideo(LPVIOFILEINFO info, int nFrame, LPBITMAPINFOHEADER* frame, int* pnKey, int,
                        void* reader) {
    Library& lib = Lib();
    std::lock_guard<std::recursive_mutex> guard(lib.lock);
    Reader* r = FindReader(lib, info, reader, false);
    // The output pointer is required here, whereas pnKey goes to the format as given and may be
    // null in the base implementation.
    if (!r || !frame)
        return Fail(3200, 421);
    *frame = nullptr;
    return r->format->ReadCompVideo(info, nFrame, frame, pnKey, r->handle);
}

int zVideoReadVideoEnd(LPVIOFILEINFO info, void* reader) {
    Library& lib = Lib();
    std::lock_guard<std::recursive_mutex> guard(lib.lock);
    Reader* r = FindReader(lib, info, reader, false);
    if (!r)
        return 0;
    if (!reader)
        lib.videoDefaults.erase(info);
    // Searched by reader as well, so no default entry can keep pointing to it once it is deleted.
    for (auto it = lib.videoDefaults.begin(); it != lib.videoDefaults.end();)
        it = it->second == r ? lib.videoDefaults.erase(it) : std::next(it);
    EndReader(lib, r);
    return 1;
}

// Works as for video but with its own default map, so one record can have a default reader of each
// kind at once.
int zVideoReadAudioBegin(LPVIOFILEINFO info, void** reader) {
    Library& lib = Lib();
    std::lock_guard<std::recursive_mutex> guard(lib.lock);
    Format* f = FormatOf(info);
    if (!f)
        return Fail(3200, 431);
    if (reader)
        *reader = nullptr;
    void* handle = nullptr;
    const int result = f->ReadAudioBegin(info, &handle);
    if (result <= 0)
        return result;
    Reader* r = new Reader{f, info, handle, true};
    lib.readers.insert(r);
    if (reader) {
        *reader = r;
    } else {
        auto it = lib.audioDefaults.find(info);
        if (it != lib.audioDefaults.end())
            EndReader(lib, it->second);
        lib.audioDefaults[info] = r;
    }
    return result;
}

int zVideoReadAudio(LPVIOFILEINFO info, int nFirst, int nCount, void** data, void* reader) {
    Library& lib = Lib();
    std::lock_guard<std::recursive_mutex> guard(lib.lock);
    Reader* r = FindReader(lib, info, reader, true);
    // Negative positions and counts are stopped here; a count of 0 is passed on to the format.
    if (!r || !data || nFirst < 0 || nCount < 0)
        return Fail(3200, 441);
    *data = nullptr;
    return r->format->ReadAudio(info, nFirst, nCount, data, r->handle);
}

int zVideoReadAudioEnd(LPVIOFILEINFO info, void* reader) {
    Library& lib = Lib();
    std::lock_guard<std::recursive_mutex> guard(lib.lock);
    Reader* r = FindReader(lib, info, reader, true);
    if (!r)
        return 0;
    // Default entries are dropped before the reader is deleted; a later call without a handle then
    // finds none and fails cleanly.
    for (auto it = lib.audioDefaults.begin(); it != lib.audioDefaults.end();)
        it = it->second == r ? lib.audioDefaults.erase(it) : std::next(it);
    EndReader(lib, r);
    return 1;
}
