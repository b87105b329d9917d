// The catalog: built at vfInit from the video-filter plug-ins of "vft_plug"
// (through the cache file, so that unchanged plug-ins are not loaded) and
// from the photo filters of the photo-filter host.

#include <algorithm>
#include <cstring>

#include "effects/filtercatalog/CatalogState.h"
#include "effects/filterhost/VftPlugin.h"
#include "platform/base/Strings.h"
#include "platform/base/Time.h"
#include "platform/kernel/Atoms.h"
#include "platform/kernel/Files.h"
#include "platform/kernel/Handles.h"
#include "platform/kernel/Memory.h"
#include "platform/kernel/Modules.h"
#include "platform/kernel/Profile.h"
#include "platform/suite/z32comm/CommonText.h"
#include "platform/kernel/Errors.h"
#include "platform/suite/z32comm/ErrInfo.h"

namespace vfcat {

namespace {

// Reserve never allocates room for fewer entries than this; vfInit gives the unused part back at
// its end.
constexpr int kFirstCapacity = 200;
// The cache opens with this many bytes of VF_CACHE_NAME. The file count follows at offset 11, the
// entry count at 15 and the first group at 19.
constexpr size_t kSigLength = 11;
// A cache larger than this is not read (it would describe far more filters
// than any folder holds).
constexpr size_t kMaxCacheBytes = 64u << 20;
// vfExpress answers above this are taken as garbage.
constexpr int kMaxBlocks = 4096;
// State bits, cleared in the stored form of an entry.
constexpr uint32_t kStateBits = 0xF8000000u;

constexpr const char* kIniFile = "quarro32.ini";
constexpr const char* kPluginFolder = "vft_plug";
constexpr const char* kAudioFolder = "aft_plug";
constexpr const char* kSupportLibrary = "libfilterhost.so";
constexpr const char* kPattern = "*.vft";
// Categories of photo filters whose thumbnail is the plain sample picture.
constexpr const char* kSampleOnly = "Sample Only";
constexpr const char* kWatermark = "Watermark";

// One plug-in file of the video cache and its entries in the catalog.
struct Group {
    std::string name;
    uint32_t size = 0;
    uint16_t time = 0;
    uint16_t date = 0;
    int first = 0; // catalog index of its first entry
    int count = 0;
    long stampOffset = -1; // position of its stamp in the cache file
    ATOM atom = 0;         // the file name, shared by the group's entries
};

// Groups are kept in catalog order and in the order of the cache file. LoadCache and ScanNew fill
// the list and DropEntries clears it. RemoveEntries moves catalog entries without adjusting first
// and count, which is why RewriteCache regroups the entries by their atoms and does not use this
// list.
std::vector<Group> g_groups;

// Tells whether a plug-in file differs from the one that was described in the cache. All three
// values must match for the cached entries to be taken unmarked.
struct Stamp {
    uint32_t size = 0;
    uint16_t time = 0;
    uint16_t date = 0;
    bool operator==(const Stamp&) const = default;
};

// Size and last-write DOS time (local) of a file; false when it cannot be opened.
bool FileStamp(const std::string& path, Stamp* stamp) {
    HANDLE file = CreateFile(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    FILETIME write{}, local{};
    stamp->size = GetFileSize(file, nullptr);
    GetFileTime(file, nullptr, nullptr, &write);
    CloseHandle(file);
    FileTimeToLocalFileTime(&write, &local);
    WORD date = 0, time = 0;
    // DOS times count in steps of two seconds; the cache holds this reduced form, so both sides of
    // a comparison have the same precision.
    FileTimeToDosDateTime(&local, &date, &time);
    stamp->date = date;
    stamp->time = time;
    return true;
}

// Low byte first, whatever the machine's order: 0x01020304 is stored as 04 03 02 01. Get32 reads
// the same order.
void Put32(std::vector<BYTE>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        out.push_back(BYTE(v >> (8 * i)));
}
void Put16(std::vector<BYTE>& out, uint16_t v) {
    out.push_back(BYTE(v));
    out.push_back(BYTE(v >> 8));
}
uint32_t Get32(const BYTE* p) {
    // Each byte is widened before its shift, so a top byte of 0x80 or more does not overflow a
    // signed int.
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
uint16_t Get16(const BYTE* p) {
    return uint16_t(p[0] | p[1] << 8);
}

// The stored form of an entry: state bits cleared, the process's atom not kept.
void PutEntry(std::vector<BYTE>& out, const VFENTRY& entry) {
    // The clearing is done on a copy; the entry in the catalog keeps its state and its atom.
    VFENTRY stored = entry;
    stored.flags &= ~kStateBits;
    stored.atom = 0;
    const BYTE* p = reinterpret_cast<const BYTE*>(&stored);
    // The entry is stored as its plain memory image, so a change to the layout of VFENTRY changes
    // the cache format too.
    out.insert(out.end(), p, p + sizeof stored);
}

// Writes one group as LoadCache parses it: name length, name, size, time, date, entry count,
// entries. A name of 8 characters takes 4 + 8 + 12 = 24 bytes before the first entry. The entries
// are read from the catalog, so they must be there already and group.first and group.count must be
// set.
void PutGroup(std::vector<BYTE>& out, const Group& group) {
    Put32(out, uint32_t(group.name.size()));
    out.insert(out.end(), group.name.begin(), group.name.end());
    Put32(out, group.size);
    Put16(out, group.time);
    Put16(out, group.date);
    Put32(out, uint32_t(group.count));
    for (int i = 0; i < group.count; ++i)
        PutEntry(out, VfCatalogEntries(S().catalog)[group.first + i]);
}

bool WriteAt(HANDLE file, long offset, const std::vector<BYTE>& bytes) {
    if (SetFilePointer(file, offset, nullptr, offset < 0 ? FILE_END : FILE_BEGIN) == INVALID_SET_FILE_POINTER)
        return false;
    DWORD written = 0;
    // A short write counts as a failure.
    return WriteFile(file, bytes.data(), DWORD(bytes.size()), &written, nullptr) && written == bytes.size();
}

// The whole cache from the groups in memory; on a failed write the file is
// emptied, so that the next start rebuilds it.
void WriteWholeCache(HANDLE file) {
    // Without a cache file the groups simply stay in memory.
    if (file == INVALID_HANDLE_VALUE)
        return;
    std::vector<BYTE> out(VF_CACHE_NAME, VF_CACHE_NAME + kSigLength);
    int entries = 0;
    for (const Group& g : g_groups)
        entries += g.count;
    Put32(out, uint32_t(g_groups.size()));
    Put32(out, uint32_t(entries));
    for (Group& g : g_groups) {
        // Taken before the group is added: the stamp follows the 4-byte name length and the name.
        // For a first group with a name of 8 characters this is 19 + 4 + 8 = 31.
        g.stampOffset = long(out.size() + 4 + g.name.size());
        PutGroup(out, g);
    }
    // The old content is cut off first. If the new cache were shorter, leftover bytes at the end
    // would make LoadCache reject it.
    SetFilePointer(file, 0, nullptr, FILE_BEGIN);
    SetEndOfFile(file);
    if (!WriteAt(file, 0, out)) {
        // An empty file is below the minimum length in LoadCache, which is what triggers the
        // rebuild.
        SetFilePointer(file, 0, nullptr, FILE_BEGIN);
        SetEndOfFile(file);
    }
}

// A name from the cache is appended to the plug-in folder and may be loaded as a library, so it
// must be a plain name within that folder. The length limit also lets it fit the MAX_PATH buffers
// used to read atom names back.
bool ValidFileName(const std::string& name) {
    if (name.empty() || name.size() >= MAX_PATH || name == "." || name == "..")
        return false;
    return name.find('/') == std::string::npos && name.find('\0') == std::string::npos;
}

void Terminate(char* field, size_t size) {
    field[size - 1] = 0;
}

// Applied to entries from plug-ins and from the cache alike, since either may fill a field to its
// last byte and the fields are later read as C strings.
void TerminateEntry(VFENTRY& e) {
    Terminate(e.refName, sizeof e.refName);
    Terminate(e.name, sizeof e.name);
    Terminate(e.menuText, sizeof e.menuText);
    Terminate(e.category, sizeof e.category);
    Terminate(e.categoryMenu, sizeof e.categoryMenu);
}

// Loads one plug-in file and describes its filters; false when it does not
// load or has no vfExpress.
bool ScanPlugin(const std::string& name, std::vector<VFENTRY>* out) {
    std::string path = S().catalog->videoFolder + name;
    HMODULE module = LoadLibrary(path.c_str());
    if (!module)
        return false;
    auto express = reinterpret_cast<VfExpressProc>(GetProcAddress(module, "vfExpress"));
    if (!express) {
        FreeLibrary(module);
        return false;
    }
    // Called with null, vfExpress only answers the number of its blocks; the second call fills
    // them.
    int n = express(nullptr);
    // A count outside 1 to 4096 still ends in true with no entries. The file then gets an empty
    // group, so that it is not loaded again while its stamp stays the same.
    if (n > 0 && n <= kMaxBlocks) {
        std::vector<VFINFO> blocks(static_cast<size_t>(n));
        express(blocks.data());
        for (VFINFO& info : blocks) {
            if (info.version != VFT_INTERFACE_VERSION)
                continue;
            // Zeroed because SameEntries compares whole entries byte by byte.
            VFENTRY e{};
            e.size = VFENTRY_SIZE;
            e.version = info.version;
            e.optionSize = info.optionSize;
            std::memcpy(e.refName, info.refName, sizeof e.refName);
            std::memcpy(e.name, info.name, sizeof e.name);
            std::memcpy(e.menuText, info.menuText, sizeof e.menuText);
            std::memcpy(e.category, info.category, sizeof e.category);
            std::memcpy(e.categoryMenu, info.categoryMenu, sizeof e.categoryMenu);
            TerminateEntry(e);
            e.reserved = info.reserved;
            e.infoFlags = info.flags;
            // Bit 0 is tested first, so a filter with both bits is listed as video; one with
            // neither gets no kind.
            if (info.flags & 1)
                e.flags = VFKIND_VIDEO | VFKIND_OWNFILM;
            else if (info.flags & 2)
                e.flags = VFKIND_AUDIO;
            out->push_back(e);
        }
    }
    FreeLibrary(module);
    return true;
}

// Appends entries to the catalog with the plug-in's atom and their categories.
bool AppendEntries(ATOM atom, std::vector<VFENTRY>& entries, uint32_t stateBits) {
    VFCATALOG* cat = S().catalog;
    // Room is made for all entries at once, so either all are appended or none. Reserve may move
    // the block, and cat must not be used after it; the loop fetches the catalog again.
    if (!Reserve(cat->count + int(entries.size())))
        return false;
    for (VFENTRY& e : entries) {
        VFENTRY& slot = VfCatalogEntries(S().catalog)[S().catalog->count];
        slot = e;
        // For plug-in filters the index is the catalog position at the time of appending.
        slot.index = S().catalog->count;
        if (slot.flags & VFKIND_VIDEO)
            slot.categoryIndex = RegisterCategory(slot.category);
        slot.atom = atom;
        slot.flags |= stateBits;
        ++S().catalog->count;
    }
    return true;
}

// Scans a plug-in file not in the cache and appends its group.
void ScanNew(const std::string& name, std::vector<BYTE>* appended) {
    std::vector<VFENTRY> entries;
    // A file that does not load gets no group and so never enters the cache; each start tries it
    // again.
    if (!ScanPlugin(name, &entries))
        return;
    Group g;
    g.name = name;
    Stamp st;
    FileStamp(S().catalog->videoFolder + name, &st);
    g.size = st.size;
    g.time = st.time;
    g.date = st.date;
    // Taken before AppendEntries raises the count.
    g.first = S().catalog->count;
    g.atom = GlobalAddAtom(name.c_str());
    // The atom was added for this group alone, so it is given back when the group is not kept.
    if (!AppendEntries(g.atom, entries, 0)) {
        GlobalDeleteAtom(g.atom);
        return;
    }
    g.count = int(entries.size());
    // The caller passes null when the whole cache is written afterwards from g_groups.
    if (appended)
        PutGroup(*appended, g);
    // A full scan writes the entries before it marks them new.
    for (int i = 0; i < g.count; ++i)
        VfCatalogEntries(S().catalog)[g.first + i].flags |= VFSTATE_NEW;
    g_groups.push_back(g);
}

// The plug-in files of the folder, sorted by name ignoring case.
std::vector<std::string> ListPlugins() {
    std::vector<std::string> names;
    WIN32_FIND_DATA data{};
    std::string pattern = std::string(S().catalog->videoFolder) + kPattern;
    HANDLE search = FindFirstFile(pattern.c_str(), &data);
    if (search == INVALID_HANDLE_VALUE)
        return names;
    do {
        if (!(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
            names.push_back(data.cFileName);
    } while (FindNextFile(search, &data));
    FindClose(search);
    return names;
}

// Compares two descriptions of one file, in order. State, atom, index and category number are
// cleared in copies first, because they depend on the running process and not on the plug-in.
bool SameEntries(const std::vector<VFENTRY>& fresh, const VFENTRY* cached, int n) {
    if (int(fresh.size()) != n)
        return false;
    for (int i = 0; i < n; ++i) {
        VFENTRY a = fresh[size_t(i)], b = cached[i];
        for (VFENTRY* e : {&a, &b}) {
            e->flags &= ~kStateBits;
            e->atom = 0;
            e->index = 0;
            e->categoryIndex = 0;
        }
        if (std::memcmp(&a, &b, sizeof a) != 0)
            return false;
    }
    return true;
}

// Reads the cache; false when any read or check fails (the caller rebuilds it).
bool LoadCache(HANDLE file) {
    DWORD high = 0;
    DWORD length = GetFileSize(file, &high);
    // The least valid file is the signature and the two counts, 11 + 8 = 19 bytes.
    if (high || length < kSigLength + 8 || length > kMaxCacheBytes)
        return false;
    std::vector<BYTE> bytes(length);
    DWORD got = 0;
    SetFilePointer(file, 0, nullptr, FILE_BEGIN);
    if (!ReadFile(file, bytes.data(), length, &got, nullptr) || got != length)
        return false;
    if (std::memcmp(bytes.data(), VF_CACHE_NAME, kSigLength) != 0)
        return false;

    // Parse and check everything before the catalog is touched.
    const BYTE* p = bytes.data();
    size_t pos = kSigLength;
    int32_t fileCount = int32_t(Get32(p + pos));
    int32_t entryCount = int32_t(Get32(p + pos + 4));
    pos += 8;
    if (fileCount < 0 || entryCount < 0)
        return false;
    struct Parsed {
        Group group;
        std::vector<VFENTRY> entries;
    };
    std::vector<Parsed> parsed;
    int64_t total = 0;
    for (int32_t g = 0; g < fileCount; ++g) {
        // pos never passes length, so this difference cannot wrap. The checks compare against the
        // bytes left instead of adding to pos, which a huge length field could overflow.
        if (length - pos < 4)
            return false;
        uint32_t nameLength = Get32(p + pos);
        pos += 4;
        if (nameLength == 0 || nameLength >= MAX_PATH || nameLength > length - pos)
            return false;
        Parsed item;
        item.group.name.assign(reinterpret_cast<const char*>(p + pos), nameLength);
        pos += nameLength;
        if (!ValidFileName(item.group.name) || length - pos < 12)
            return false;
        item.group.stampOffset = long(pos);
        item.group.size = Get32(p + pos);
        item.group.time = Get16(p + pos + 4);
        item.group.date = Get16(p + pos + 6);
        int32_t n = int32_t(Get32(p + pos + 8));
        pos += 12;
        // Dividing the remaining bytes avoids a product that might overflow for a large n.
        if (n < 0 || size_t(n) > (length - pos) / VFENTRY_SIZE)
            return false;
        for (int32_t i = 0; i < n; ++i) {
            VFENTRY e;
            // Copied out because an entry may start at any offset, names having any length.
            std::memcpy(&e, p + pos, sizeof e);
            pos += VFENTRY_SIZE;
            if (e.size != VFENTRY_SIZE)
                return false;
            TerminateEntry(e);
            // Atom numbers belong to a running session; the group's new atom is set further down.
            e.atom = 0;
            item.entries.push_back(e);
        }
        total += n;
        parsed.push_back(std::move(item));
    }
    // The groups must fill the file exactly and their entries must add up to the stored total.
    if (pos != length || total != entryCount)
        return false;

    // Take the entries, then compare each plug-in file with its stamp.
    bool rewrite = false;
    std::vector<std::pair<long, Stamp>> stamps;
    for (Parsed& item : parsed) {
        Group g = item.group;
        g.first = S().catalog->count;
        g.count = int(item.entries.size());
        // Failing here leaves earlier groups in the catalog; vfInit clears them with DropEntries
        // before the full scan. The atom is added only after this check, so the current group has
        // none to release.
        if (!Reserve(g.first + g.count))
            return false;
        g.atom = GlobalAddAtom(g.name.c_str());
        for (VFENTRY& e : item.entries) {
            VFENTRY& slot = VfCatalogEntries(S().catalog)[S().catalog->count++];
            slot = e;
            if (slot.flags & VFKIND_OWNFILM)
                slot.categoryIndex = RegisterCategory(slot.category);
            slot.atom = g.atom;
        }
        Stamp now;
        Stamp cached{g.size, g.time, g.date};
        VFENTRY* mine = VfCatalogEntries(S().catalog) + g.first;
        // Entries of a file that cannot be opened stay in the catalog, marked, and the group keeps
        // its old stamp for a later comparison.
        if (!FileStamp(S().catalog->videoFolder + g.name, &now)) {
            for (int i = 0; i < g.count; ++i)
                mine[i].flags |= VFSTATE_MISSING;
        } else if (!(now == cached)) {
            for (int i = 0; i < g.count; ++i)
                mine[i].flags |= VFSTATE_CHANGED;
            // A changed plug-in is described again: its option size may
            // have changed, and dispatch hands it records of that size.
            std::vector<VFENTRY> fresh;
            if (ScanPlugin(g.name, &fresh) && !SameEntries(fresh, mine, g.count)) {
                // Its group is replaced (it is the last one read so far);
                // filters the file did not have before are new.
                std::vector<std::string> before;
                for (int i = 0; i < g.count; ++i)
                    before.emplace_back(mine[i].refName);
                // Setting the count back lets AppendEntries overwrite the old slots. It may also
                // move the block, so mine must not be used after it.
                S().catalog->count = g.first;
                AppendEntries(g.atom, fresh, VFSTATE_CHANGED);
                g.count = int(fresh.size());
                for (int i = 0; i < g.count; ++i) {
                    VFENTRY& e = VfCatalogEntries(S().catalog)[g.first + i];
                    // If the file had filters A and B and now has B and C, then B stays marked as
                    // changed and C becomes new.
                    if (std::find(before.begin(), before.end(), e.refName) == before.end())
                        e.flags = (e.flags & ~VFSTATE_CHANGED) | VFSTATE_NEW;
                }
                // A replaced group may have another length, which would shift all groups behind
                // it, so the file is written again as a whole.
                rewrite = true;
            }
            g.size = now.size;
            g.time = now.time;
            g.date = now.date;
            // When only the stamp differs, its 8 bytes can be overwritten at their known offset.
            stamps.push_back({g.stampOffset, now});
        }
        g_groups.push_back(g);
    }

    // Plug-in files that the cache does not know are scanned and appended.
    std::vector<BYTE> appended;
    size_t groupsBefore = g_groups.size();
    for (const std::string& name : ListPlugins()) {
        // Names are compared ignoring case, so a file whose name changed only in case is not added
        // a second time.
        bool known = std::any_of(g_groups.begin(), g_groups.end(),
                                 [&](const Group& g) { return _stricmp(g.name.c_str(), name.c_str()) == 0; });
        if (!known)
            ScanNew(name, rewrite ? nullptr : &appended);
    }

    if (rewrite) {
        // The groups already hold the new stamps, so the list of single corrections is not needed
        // on this path.
        WriteWholeCache(file);
        return true;
    }
    for (auto& [offset, st] : stamps) {
        std::vector<BYTE> out;
        Put32(out, st.size);
        Put16(out, st.time);
        Put16(out, st.date);
        WriteAt(file, offset, out);
    }
    if (g_groups.size() != groupsBefore) {
        long end = long(length);
        for (size_t i = groupsBefore; i < g_groups.size(); ++i) {
            g_groups[i].stampOffset = end + 4 + long(g_groups[i].name.size());
            // The 16 bytes are the name length (4) and the stamp with the entry count (12). A name
            // of 8 characters and 2 entries move the end by 24 + 2 * VFENTRY_SIZE.
            end += long(16 + g_groups[i].name.size() + size_t(g_groups[i].count) * VFENTRY_SIZE);
        }
        // The groups go in before the counts. If writing stops in between, the old counts no
        // longer match the file length, and the next LoadCache refuses the file.
        WriteAt(file, long(length), appended);
        int entries = 0;
        for (const Group& g : g_groups)
            entries += g.count;
        std::vector<BYTE> counts;
        Put32(counts, uint32_t(g_groups.size()));
        Put32(counts, uint32_t(entries));
        WriteAt(file, long(kSigLength), counts);
    }
    return true;
}

// Empties the catalog but keeps its block and capacity for refilling. Each group added its atom
// once, so it is deleted once per group and not per entry. Category numbers held elsewhere lose
// their meaning here.
void DropEntries() {
    for (const Group& g : g_groups)
        if (g.atom)
            GlobalDeleteAtom(g.atom);
    if (S().catalog)
        S().catalog->count = 0;
    S().categories.clear();
    g_groups.clear();
}

// The full scan: every plug-in file of the folder, written to the cache
// when there is one.
void FullScan(HANDLE file) {
    // The groups are collected without serialising them one by one, as WriteWholeCache writes them
    // all. With an invalid file handle the result is just the catalog in memory.
    for (const std::string& name : ListPlugins())
        ScanNew(name, nullptr);
    WriteWholeCache(file);
}

typedef int (*ApsInitProc)(void** context, const char* folders, const void* progress);
typedef int (*ApsRecordsProc)(void* context, void* records);
typedef void (*ApsEndProc)(void* context);

void ReleaseAps() {
    // The context is ended while the module is still loaded, because the function that ends it
    // lives there. Once the module is gone, ApsProc answers null and the dispatch functions report
    // an error instead of calling the host.
    if (S().apsContext)
        if (auto end = reinterpret_cast<ApsEndProc>(ApsProc("aps32PluginEnd")))
            end(S().apsContext);
    S().apsContext = nullptr;
    if (S().apsModule)
        FreeLibrary(S().apsModule);
    S().apsModule = nullptr;
}

// The photo filters of the folders named in the suite's INI file.
void AddPhotoFilters() {
    std::string folders;
    // Gaps in the numbering are allowed; an empty value is skipped and the search goes on to the
    // tenth key.
    for (int i = 1; i <= 10; ++i) {
        char key[16], value[MAX_PATH] = {};
        std::snprintf(key, sizeof key, "PLUGINDIR%d", i);
        GetPrivateProfileString("PLUG IN", key, "", value, sizeof value, kIniFile);
        std::string folder = value;
        if (folder.empty())
            continue;
        if (folder.back() != '/')
            folder += '/';
        folders += folder;
        folders += '\0';
    }
    if (folders.empty())
        return;
    // The list ends with an extra zero: the folders /a and /b/ become "/a/", 0, "/b/", 0, 0.
    folders += '\0';
    auto init = reinterpret_cast<ApsInitProc>(ApsProc("aps32PluginInit"));
    if (!init) {
        Fail(4029, kModAps, 12);
        return;
    }
    void* context = nullptr;
    int count = init(&context, folders.data(), nullptr);
    if (count <= 0 || !context)
        return;
    // Stored before the records are fetched, so that ReleaseAps can end the context if a later
    // step fails.
    S().apsContext = context;
    auto records = reinterpret_cast<ApsRecordsProc>(ApsProc("aps32GetAllRecords"));
    if (!records) {
        Fail(4029, kModAps, 13);
        ReleaseAps();
        return;
    }
    std::vector<BYTE> buffer(size_t(count) * 200);
    // The buffer has room for count records of 200 bytes, and any other number answered drops the
    // photo filters altogether. The plug-in filters stay in the catalog.
    if (records(context, buffer.data()) != count || !Reserve(S().catalog->count + count)) {
        ReleaseAps();
        return;
    }
    for (int i = 0; i < count; ++i) {
        const BYTE* r = buffer.data() + size_t(i) * 200;
        VFENTRY& e = VfCatalogEntries(S().catalog)[S().catalog->count];
        std::memset(&e, 0, sizeof e);
        e.size = VFENTRY_SIZE;
        e.flags = VFKIND_VIDEO | VFKIND_APS | VFKIND_APSVALID | VFSTATE_NEW;
        e.version = VFCATALOG_VERSION;
        // This is the number the host knows the filter by; RecordOf hands it back on each call.
        // These entries get no atom, so PluginPath gives an empty string for them and RewriteCache
        // passes them over.
        e.index = int32_t(Get32(r + 8));
        // Up to 63 characters are taken; the memset above supplies the closing zero.
        std::memcpy(e.name, r + 16, 63);
        std::memcpy(e.menuText, r + 16, 63);
        std::memcpy(e.category, r + 80, 63);
        std::memcpy(e.categoryMenu, r + 80, 63);
        e.categoryIndex = RegisterCategory(e.category);
        size_t nameLength = std::strlen(e.name);
        // A name such as "Blur..." gets the sample picture. A name of just three dots does not
        // count, as it must be longer than 3.
        bool dialogOnly = nameLength > 3 && std::strcmp(e.name + nameLength - 3, "...") == 0;
        if (dialogOnly || std::strcmp(e.category, kSampleOnly) == 0 ||
            std::strcmp(e.category, kWatermark) == 0)
            e.infoFlags = VFTHUMB_SAMPLE;
        else
            e.infoFlags = VFTHUMB_RUN;
        std::string ref = ApsRefName(e.category, e.name);
        // At most 15 characters, leaving the zero from the memset behind them.
        std::memcpy(e.refName, ref.c_str(), std::min<size_t>(ref.size(), 15));
        ++S().catalog->count;
    }
}

} // namespace

// A static inside the function is constructed at first use, so the state is ready whichever caller
// comes first.
State& S() {
    static State state;
    return state;
}

// Each call here and in the dispatch code passes its own place number, so a reported error can be
// traced to one spot.
void Fail(int code, int module, int place) {
    c32SetDLLErrInfo(nullptr, code, 2, module, 1, place);
}

// Turns a catalog position into an entry, or null when the id is out of range or no catalog
// exists. The pointer holds only until Reserve, RemoveEntries or vfEnd changes the block.
VFENTRY* Entry(int id) {
    if (!S().catalog || id < 0 || id >= S().catalog->count)
        return nullptr;
    return VfCatalogEntries(S().catalog) + id;
}

// The atom holds only the file name; the folder is added from the catalog. The result is empty for
// an entry without an atom or when no name can be read for it.
std::string PluginPath(const VFENTRY& entry) {
    char name[MAX_PATH] = {};
    if (!S().catalog || !entry.atom || !GlobalGetAtomName(entry.atom, name, sizeof name))
        return {};
    return std::string(S().catalog->videoFolder) + name;
}

// Makes room for count entries in total, not for count more. The block may move, so pointers into
// the catalog must be fetched again after a call. On failure the old catalog stays usable with its
// old capacity.
bool Reserve(int count) {
    if (count <= S().capacity && S().catalog)
        return true;
    // Doubling keeps repeated growth rare: from 200, asking for 201 gives 400 and asking for 1000
    // gives 1000. After vfInit has shrunk the block to 30 entries, asking for 31 gives 200.
    int capacity = std::max({count, kFirstCapacity, S().capacity * 2});
    size_t bytes = VFCATALOG_HEADSIZE + size_t(capacity) * VFENTRY_SIZE;
    void* block = nullptr;
    if (!S().catalog) {
        block = kn::AllocLocked(bytes);
        if (!block)
            return false;
    } else {
        HGLOBAL handle = GlobalHandle(S().catalog);
        // A locked block cannot be moved, so the lock is released for the resize and taken again
        // at once, also when the resize failed.
        GlobalUnlock(handle);
        HGLOBAL grown = GlobalReAlloc(handle, bytes, GMEM_MOVEABLE | GMEM_ZEROINIT);
        block = GlobalLock(grown ? grown : handle);
        if (!grown) {
            S().catalog = static_cast<VFCATALOG*>(block);
            return false;
        }
    }
    S().catalog = static_cast<VFCATALOG*>(block);
    S().catalog->size = int32_t(bytes);
    S().catalog->version = VFCATALOG_VERSION;
    S().capacity = capacity;
    return true;
}

// Needs the indices ascending and without duplicates, since the list advances only on a match.
// Removing {1, 3} from five entries keeps 0, 2 and 4, which move to positions 0, 1 and 2. Ids
// behind the first removed entry therefore change, and pointers into the catalog become stale.
void RemoveEntries(const std::vector<int>& indices) {
    VFCATALOG* cat = S().catalog;
    if (!cat || indices.empty())
        return;
    VFENTRY* entries = VfCatalogEntries(cat);
    int kept = 0;
    size_t next = 0;
    for (int i = 0; i < cat->count; ++i) {
        if (next < indices.size() && indices[next] == i) {
            ++next;
            continue;
        }
        if (kept != i)
            entries[kept] = entries[i];
        ++kept;
    }
    // Clears the slots behind the last kept entry, which still hold old copies if the shrinking
    // below fails.
    std::memset(entries + kept, 0, size_t(cat->count - kept) * VFENTRY_SIZE);
    cat->count = kept;
    // The block shrinks to the entries it still holds.
    size_t bytes = VFCATALOG_HEADSIZE + size_t(kept) * VFENTRY_SIZE;
    HGLOBAL handle = GlobalHandle(cat);
    GlobalUnlock(handle);
    HGLOBAL shrunk = GlobalReAlloc(handle, bytes, GMEM_MOVEABLE);
    S().catalog = static_cast<VFCATALOG*>(GlobalLock(shrunk ? shrunk : handle));
    // If the resize failed, the old block is locked again and the larger capacity remains true.
    if (shrunk) {
        S().capacity = kept;
        S().catalog->size = int32_t(bytes);
    }
}

bool RewriteCache() {
    VFCATALOG* cat = S().catalog;
    if (!cat || S().cachePath.empty())
        return false;
    // The cache stays held while it is replaced, so that a process starting
    // meanwhile scans without writing rather than reading half a file.
    HANDLE lock = CreateFile(S().cachePath.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_DELETE, nullptr,
                             OPEN_ALWAYS, 0, nullptr);
    if (lock == INVALID_HANDLE_VALUE)
        return false;

    VFENTRY* entries = VfCatalogEntries(cat);
    // This mark shows which entries already belong to a group during the loop below; it is cleared
    // again at the end.
    for (int i = 0; i < cat->count; ++i)
        entries[i].flags &= ~VFSTATE_WRITTEN;
    std::vector<BYTE> groups;
    uint32_t files = 0, written = 0;
    for (int i = 0; i < cat->count; ++i) {
        VFENTRY& first = entries[i];
        if ((first.flags & (VFKIND_APS | VFSTATE_WRITTEN)) || !first.atom)
            continue;
        char name[MAX_PATH] = {};
        if (!GlobalGetAtomName(first.atom, name, sizeof name))
            continue;
        // Every later video entry of the same file belongs to this group.
        std::vector<int> members;
        for (int j = i; j < cat->count; ++j) {
            VFENTRY& e = entries[j];
            if ((e.flags & (VFKIND_APS | VFSTATE_WRITTEN)) || !e.atom)
                continue;
            char other[MAX_PATH] = {};
            // Equal atoms settle it without a lookup; otherwise the names are compared, ignoring
            // case.
            if (e.atom == first.atom ||
                (GlobalGetAtomName(e.atom, other, sizeof other) && _stricmp(other, name) == 0)) {
                e.flags |= VFSTATE_WRITTEN;
                members.push_back(j);
            }
        }
        // The current stamp is stored, so the next LoadCache finds the file unchanged and uses the
        // entries as they are now.
        Stamp st;
        if (!FileStamp(std::string(cat->videoFolder) + name, &st))
            continue; // a file that cannot be opened is scanned again at the next start
        size_t length = std::strlen(name);
        Put32(groups, uint32_t(length));
        groups.insert(groups.end(), name, name + length);
        Put32(groups, st.size);
        Put16(groups, st.time);
        Put16(groups, st.date);
        // Only entries still in the catalog are counted, so filters taken out by RemoveEntries
        // stay out until their file changes.
        Put32(groups, uint32_t(members.size()));
        for (int j : members)
            PutEntry(groups, entries[j]);
        ++files;
        written += uint32_t(members.size());
    }
    for (int i = 0; i < cat->count; ++i)
        entries[i].flags &= ~VFSTATE_WRITTEN;

    // The counts stand in front of the groups but are known only now, which is why the groups were
    // gathered separately.
    std::vector<BYTE> out(VF_CACHE_NAME, VF_CACHE_NAME + kSigLength);
    Put32(out, files);
    Put32(out, written);
    out.insert(out.end(), groups.begin(), groups.end());

    // The temporary file is made in the cache's own folder, so that the final move is a rename and
    // not a copy.
    std::string folder = S().cachePath.substr(0, S().cachePath.rfind('/') + 1);
    char temp[MAX_PATH] = {};
    // With 0 as its number the call also creates the file, so a failure later on has to delete it.
    bool ok = GetTempFileName(folder.c_str(), "vft", 0, temp) != 0;
    if (ok) {
        HANDLE file = CreateFile(temp, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        ok = file != INVALID_HANDLE_VALUE && WriteAt(file, 0, out);
        if (file != INVALID_HANDLE_VALUE)
            CloseHandle(file);
        // The new file is closed before this. The lock handle was opened with delete sharing,
        // which allows the cache to be replaced while it is held.
        ok = ok && MoveFileEx(temp, S().cachePath.c_str(), MOVEFILE_REPLACE_EXISTING);
        if (!ok)
            DeleteFile(temp);
    }
    CloseHandle(lock);
    return ok;
}

// Returns the position of a category, adding it when new. Names must match exactly, including
// case. The list only grows until DropEntries clears it, so numbers already given out stay valid
// until then.
int RegisterCategory(const char* name) {
    auto& list = S().categories;
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i] == name)
            return int(i);
    list.push_back(name);
    return int(list.size() - 1);
}

// Null means either that the host is not loaded or that it has no such export; callers have to
// check before calling.
void* ApsProc(const char* name) {
    return S().apsModule ? reinterpret_cast<void*>(GetProcAddress(S().apsModule, name)) : nullptr;
}

// Builds a short reference name: up to 8 characters of the category without spaces, an underscore,
// the initials of all words but the last, then the last word, cut to 15 characters. "Artistic
// Effects" with "Soft Glow Edges" gives "Artistic_SGEdges", which is cut to "Artistic_SGEdge".
std::string ApsRefName(const char* category, const char* name) {
    std::string ref;
    for (const char* c = category; *c && ref.size() < 8; ++c)
        if (*c != ' ')
            ref += *c;
    ref += '_';
    std::vector<std::string> words;
    std::string word;
    for (const char* c = name;; ++c) {
        // The closing zero ends a word just as a space does, so the last word is stored before the
        // loop stops. Runs of spaces add no empty words, which lets the code below take the first
        // letter of each.
        if (*c == ' ' || *c == 0) {
            if (!word.empty())
                words.push_back(word);
            word.clear();
            if (!*c)
                break;
        } else {
            word += *c;
        }
    }
    for (size_t i = 0; i + 1 < words.size(); ++i)
        ref += words[i][0];
    if (!words.empty())
        ref += words.back();
    if (ref.size() > 15)
        ref.resize(15);
    return ref;
}

} // namespace vfcat

using namespace vfcat;

int vfInit() {
    // Releases whatever an earlier call left, so calling this again starts from an empty state.
    vfEnd();
    State& s = S();
    s.rebuilt = false;
    s.newGallery = false;
    char own[MAX_PATH] = {};
    // Asks for the module that contains this function, which need not be the main program; the
    // plug-in folders lie beside it.
    GetModuleFileName(kn::ModuleFromAddress(reinterpret_cast<const void*>(&vfInit)), own, sizeof own);
    std::string folder = own;
    // Keeps the closing slash: "/opt/app/lib.so" becomes "/opt/app/". A path without a slash gives
    // an empty folder.
    folder.resize(folder.rfind('/') == std::string::npos ? 0 : folder.rfind('/') + 1);
    s.moduleFolder = folder;

    // Without this module the start goes on, only without photo filters.
    s.apsModule = LoadLibrary("apshost.dll");
    s.supportModule = LoadLibrary(kSupportLibrary);
    // The folder paths below are stored in the catalog's head, so the block must exist first.
    if (!Reserve(kFirstCapacity)) {
        vfEnd();
        return 0;
    }
    std::snprintf(s.catalog->videoFolder, sizeof s.catalog->videoFolder, "%s%s/", folder.c_str(),
                  kPluginFolder);
    std::snprintf(s.catalog->audioFolder, sizeof s.catalog->audioFolder, "%s%s/", folder.c_str(),
                  kAudioFolder);

    char temp[MAX_PATH] = {};
    z32GetQuarroTempDir(temp);
    CreateDirectory(temp, nullptr);
    s.cachePath = std::string(temp) + VF_CACHE_NAME;

    // The cache is held without sharing: a process that cannot open it
    // scans without writing.
    HANDLE file =
        CreateFile(s.cachePath.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    // The error code is read before another call can replace it. When another process holds the
    // cache, file stays invalid and FullScan only fills the memory.
    bool shared = file == INVALID_HANDLE_VALUE && GetLastError() == ERROR_SHARING_VIOLATION;
    if (file == INVALID_HANDLE_VALUE || !LoadCache(file)) {
        // LoadCache may have failed halfway, after adding groups, atoms and categories.
        DropEntries();
        if (file == INVALID_HANDLE_VALUE && !shared)
            file = CreateFile(s.cachePath.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0,
                              nullptr);
        FullScan(file);
        s.rebuilt = true;
        s.newGallery = true;
    }
    if (file != INVALID_HANDLE_VALUE)
        CloseHandle(file);

    // Photo filters come last, after the cache is closed: they follow the plug-in entries in the
    // catalog and are asked from the host again at each start.
    if (s.apsModule)
        AddPhotoFilters();

    // The block shrinks to the entries it holds.
    HGLOBAL handle = GlobalHandle(s.catalog);
    // Read before the unlock, since the pointer may no longer be valid once the block can move.
    int count = s.catalog->count;
    size_t bytes = VFCATALOG_HEADSIZE + size_t(count) * VFENTRY_SIZE;
    GlobalUnlock(handle);
    HGLOBAL shrunk = GlobalReAlloc(handle, bytes, GMEM_MOVEABLE);
    s.catalog = static_cast<VFCATALOG*>(GlobalLock(shrunk ? shrunk : handle));
    if (shrunk) {
        s.capacity = count;
        s.catalog->size = int32_t(bytes);
    }
    s.categoryCursor = 0;
    s.filterCursor = 0;
    return 1;
}

// Can be called at any time, also before vfInit or twice in a row, since each step checks for what
// is there. DropEntries comes first because it still writes to the catalog block.
void vfEnd() {
    State& s = S();
    DropEntries();
    if (s.catalog)
        kn::FreeLocked(s.catalog);
    // With a null pointer here, Entry and PluginPath answer with nothing instead of reading a
    // freed block.
    s.catalog = nullptr;
    s.capacity = 0;
    ReleaseAps();
    if (s.supportModule)
        FreeLibrary(s.supportModule);
    s.supportModule = nullptr;
    ForgetGallery();
}

// Null before vfInit and after vfEnd. The block stays owned here, and a caller should ask again
// after anything that may resize it.
VFCATALOG* vfGetCatalog() {
    return S().catalog;
}

// Tells whether the last vfInit needed a full scan. Changed or added plug-in files handled within
// LoadCache do not count.
int vfCacheRebuilt() {
    return S().rebuilt ? 1 : 0;
}
