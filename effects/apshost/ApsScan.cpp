// Finding photo-filter plug-ins: "*.8bf" files of the folders, read through
// a file mapping, their resources walked without loading anything.

#include <algorithm>
#include <cstring>

#include "effects/apshost/ApsContext.h"
#include "platform/base/Strings.h"
#include "platform/kernel/FileMapping.h"
#include "platform/kernel/Files.h"
#include "platform/kernel/Handles.h"

namespace apsh {

namespace {

// Builds a list of plug-in records from the resources of files on disk and hands copies of it to
// the caller. aps32PluginInit gathers matching files from each folder, and ParseFile maps them one
// at a time, finds the ".rsrc" section, and walks it with Tree. ParsePipls turns "PiPL" resources
// into Plugin entries; ParsePimi does so for the older "PiMI" layout when a file has no PiPL.
// Entries and their texts collect in one Context, where texts are held by offset. That Context is
// the handle the query functions need, so a successful init must come before them.
constexpr int kMaxIds = 48;
constexpr int kMaxOldModules = 10;
constexpr size_t kPropertyBuffer = 260;

// Texts of the special plug-ins: category prefixes and name prefixes.
constexpr const char* kReloadAlways = "Prism Tools 3"; // reloaded before every run without a dialog
constexpr const char* kSuiteEffects = "Quarro Effects";
constexpr const char* kSuiteNetlets = "Quarro Netlets";
constexpr const char* kThirdParty = "Outland Works";
constexpr const char* kFiveFails[] = {"Edge Shadow 2", "Trail Blur 2", "Rim Bevel 2", "Clear Pane 2",
                                      "Halo Light 2"};

// The Get helpers assemble little-endian values byte by byte, so the pointer needs no alignment.
// They check no bounds; callers test the range with Span::Has first.
uint16_t Get16(const uint8_t* p) {
    return uint16_t(p[0] | p[1] << 8);
}
uint32_t Get32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
uint64_t Get64(const uint8_t* p) {
    return uint64_t(Get32(p)) | uint64_t(Get32(p + 4)) << 32;
}

// A view of bytes it does not own. Spans cut from a file stay valid only while ParseFile keeps
// that file mapped.
struct Span {
    const uint8_t* p = nullptr;
    size_t size = 0;
    // Testing the offset first keeps size - offset from wrapping, so huge values from a file
    // cannot pass. With size 100 and offset 96, a length of 8 fails because only 4 bytes remain.
    bool Has(uint64_t offset, uint64_t length) const { return offset <= size && length <= size - offset; }
};

bool StartsWith(const char* text, const char* prefix) {
    return std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

// The ".rsrc" section of an ELF file; empty for anything else.
Span RsrcSection(Span file) {
    // Bytes 4 and 5 are the ELF class and data encoding; 2 and 1 mean 64-bit little-endian, which
    // the fixed header offsets below and the Get helpers rely on.
    if (!file.Has(0, 64) ||
        std::memcmp(file.p,
                    "\x7F"
                    "ELF",
                    4) != 0 ||
        file.p[4] != 2 || file.p[5] != 1)
        return {};
    uint64_t shoff = Get64(file.p + 40);
    uint16_t shentsize = Get16(file.p + 58), shnum = Get16(file.p + 60), shstrndx = Get16(file.p + 62);
    // The whole header table is checked here, so the loop can read any entry without another test.
    // Because shstrndx must be below shnum, a table of zero sections is rejected too.
    if (shentsize != 64 || shstrndx >= shnum || !file.Has(shoff, uint64_t(shnum) * 64))
        return {};
    const uint8_t* names = file.p + shoff + uint64_t(shstrndx) * 64;
    uint64_t namesOffset = Get64(names + 24), namesSize = Get64(names + 32);
    if (!file.Has(namesOffset, namesSize))
        return {};
    for (uint16_t i = 0; i < shnum; ++i) {
        const uint8_t* sh = file.p + shoff + uint64_t(i) * 64;
        uint32_t name = Get32(sh);
        if (name >= namesSize)
            continue;
        const char* text = reinterpret_cast<const char*>(file.p + namesOffset + name);
        size_t room = size_t(namesSize - name);
        // The terminator must lie inside the name table before _stricmp runs, otherwise the
        // comparison could read beyond it.
        if (!std::memchr(text, 0, room) || _stricmp(text, ".rsrc") != 0)
            continue;
        uint64_t offset = Get64(sh + 24), size = Get64(sh + 32);
        if (Get32(sh + 4) == 8 || !file.Has(offset, size)) // no bits in the file
            return {};
        return Span{file.p + offset, size_t(size)};
    }
    return {};
}

// The resource tree of a section.
class Tree {
public:
    // Keeps the span, not a copy of the bytes. Offsets in the tree count from the start of this
    // section.
    explicit Tree(Span s) : s_(s) {}
    // The ids of a named type with their data, in order (at most 48).
    std::vector<std::pair<uint32_t, Span>> Type(const char* type) const {
        std::vector<std::pair<uint32_t, Span>> out;
        uint32_t dir = 0;
        if (!FindType(type, &dir))
            return out;
        uint16_t named = 0, ids = 0;
        if (!Directory(dir, &named, &ids))
            return out;
        // Named entries come first in a directory and numbered ones follow, so counting starts at
        // named. With 1 named and 2 numbered entries, i takes 1 and 2, which sit at dir + 24 and
        // dir + 32.
        for (uint32_t i = named; i < uint32_t(named) + ids && out.size() < size_t(kMaxIds); ++i) {
            const uint8_t* e = s_.p + dir + 16 + 8 * i;
            uint32_t id = Get32(e), target = Get32(e + 4);
            Span data;
            // The top bit of the first word marks a named entry, and that of the second marks a
            // subdirectory. Only a numbered entry leading to a language directory with readable
            // data is kept; others are skipped and do not count towards the limit.
            if ((id & 0x80000000u) || !(target & 0x80000000u) || !FirstLanguage(target & 0x7FFFFFFFu, &data))
                continue;
            out.push_back({id, data});
        }
        return out;
    }

private:
    // Checks the 16-byte header and then the full entry array, 8 bytes an entry, so callers may
    // index entries freely. Callers pass offsets with the top bit cleared, so offset + 16 cannot
    // overflow 32 bits.
    bool Directory(uint32_t offset, uint16_t* named, uint16_t* ids) const {
        if (!s_.Has(offset, 16))
            return false;
        *named = Get16(s_.p + offset + 12);
        *ids = Get16(s_.p + offset + 14);
        return s_.Has(offset + 16, 8ull * (uint32_t(*named) + *ids));
    }
    // Looks only at the named entries of the root directory and takes the first match, ignoring
    // case. A damaged entry is passed over instead of ending the search.
    bool FindType(const char* type, uint32_t* dir) const {
        uint16_t named = 0, ids = 0;
        if (!Directory(0, &named, &ids))
            return false;
        for (uint32_t i = 0; i < named; ++i) {
            const uint8_t* e = s_.p + 16 + 8 * i;
            uint32_t name = Get32(e), target = Get32(e + 4);
            if (!(name & 0x80000000u) || !(target & 0x80000000u))
                continue;
            uint32_t at = name & 0x7FFFFFFFu;
            if (!s_.Has(at, 2))
                continue;
            uint16_t length = Get16(s_.p + at);
            // The name is a 16-bit length followed by that many 16-bit units. The limit of 63
            // leaves the last byte of text zero, so it is always terminated.
            if (length > 63 || !s_.Has(at + 2, 2ull * length))
                continue;
            char text[64] = {};
            for (uint16_t k = 0; k < length; ++k) {
                uint16_t unit = Get16(s_.p + at + 2 + 2 * k);
                // Units outside ASCII become '?', which none of the type names asked for contains,
                // so such a name cannot match by accident.
                text[k] = unit < 128 ? char(unit) : '?';
            }
            if (_stricmp(text, type) == 0) {
                *dir = target & 0x7FFFFFFFu;
                return true;
            }
        }
        return false;
    }
    // Takes the first entry whatever its language. Its target must be a data entry, not a further
    // subdirectory; the first two words there give the offset and size, and the bytes must lie in
    // the section.
    bool FirstLanguage(uint32_t dir, Span* data) const {
        uint16_t named = 0, ids = 0;
        if (!Directory(dir, &named, &ids) || named + ids == 0)
            return false;
        uint32_t target = Get32(s_.p + dir + 16 + 4);
        if ((target & 0x80000000u) || !s_.Has(target, 16))
            return false;
        uint32_t offset = Get32(s_.p + target), size = Get32(s_.p + target + 4);
        if (!s_.Has(offset, size))
            return false;
        *data = Span{s_.p + offset, size};
        return true;
    }
    Span s_;
};

// The properties of a PiPL; false when one runs past the resource.
struct Properties {
    std::string leading;
    // Keys in file order. The spans point into the mapped file, while leading is a copy.
    std::vector<std::pair<uint32_t, Span>> items;
};

// Reads a 10-byte header with the count at byte 6, then the properties. On false, out may already
// hold some items, so the caller must drop it.
bool ReadPipl(Span d, Properties* out) {
    if (!d.Has(0, 10))
        return false;
    size_t pos = 0;
    uint32_t version = Get32(d.p + 2), count = Get32(d.p + 6);
    // A non-zero version or a zero count is taken to mean that a zero-terminated text precedes the
    // header. For "Blur" the terminator is byte 4, so the header starts at 5 and the count is read
    // again from byte 11.
    if (version != 0 || count == 0) {
        const void* end = std::memchr(d.p, 0, d.size);
        if (!end)
            return false;
        size_t length = size_t(static_cast<const uint8_t*>(end) - d.p);
        out->leading.assign(reinterpret_cast<const char*>(d.p), length);
        pos = length + 1;
        if (!d.Has(pos, 10))
            return false;
        count = Get32(d.p + pos + 6);
    }
    pos += 10;
    for (uint32_t i = 0; i < count; ++i) {
        if (!d.Has(pos, 16))
            return false;
        uint32_t key = Get32(d.p + pos + 4), length = Get32(d.p + pos + 12);
        if (!d.Has(pos + 16, length))
            return false;
        out->items.push_back({key, Span{d.p + pos + 16, length}});
        // Each property is a 16-byte head plus its data. The first one starts at 10 when there is
        // no leading text; with 4 data bytes, the next starts at 30.
        pos += 16 + size_t(length);
    }
    return true;
}

// A property's data in a zeroed 260-byte buffer; false when it is missing.
bool Property(const Properties& props, const char* key, uint8_t (&buffer)[kPropertyBuffer],
              size_t* length = nullptr) {
    // Clearing comes before the search, so a missing property leaves zeros and not the data of the
    // previous key, as callers reuse one buffer.
    std::memset(buffer, 0, sizeof buffer);
    // The cast requires a key of exactly four characters and a terminator; each caller passes such
    // a literal.
    uint32_t code = ApsCode(*reinterpret_cast<const char(*)[5]>(key));
    for (const auto& [k, data] : props.items)
        if (k == code) {
            // At most 259 bytes are copied, which keeps the last byte zero so the data can be read
            // as a C string. The first item with the key wins; later duplicates are ignored.
            size_t n = std::min(data.size, kPropertyBuffer - 1);
            std::memcpy(buffer, data.p, n);
            if (length)
                *length = n;
            return true;
        }
    return false;
}

// A length-prefixed string of a property buffer.
std::string Pascal(const uint8_t (&buffer)[kPropertyBuffer]) {
    size_t n = std::min<size_t>(buffer[0], kPropertyBuffer - 2);
    std::string text(reinterpret_cast<const char*>(buffer + 1), n);
    // Cuts at the first zero, so a length byte larger than the actual data does not bring in the
    // zero padding.
    return text.substr(0, text.find('\0'));
}

const char* DefaultCategory(int kind) {
    return kind == 0 ? "Other" : kind == 1 ? "Import" : "Export";
}

// Writes the code's highest byte first. File bytes "MFB8" read by Get32 give 0x3842464D, which
// becomes "8BFM" and kind 0. Unknown codes give -1, and the caller then skips the resource.
int KindOf(uint32_t code) {
    char text[5] = {char(code >> 24), char(code >> 16), char(code >> 8), char(code), 0};
    if (_stricmp(text, "8BFM") == 0)
        return 0;
    if (_stricmp(text, "8BAM") == 0)
        return 1;
    if (_stricmp(text, "8BEM") == 0)
        return 2;
    return -1;
}

// Adds a record for each usable PiPL. fileOffset is shared with the caller: zero means the file
// name is not stored yet, so a file without records adds no text and one with several stores it
// once.
void ParsePipls(Context& ctx, const Tree& tree, const std::string& file, int folderOffset, int* fileOffset) {
    auto pipls = tree.Type("PiPL");
    int position = 0;
    for (const auto& [id, data] : pipls) {
        // Counts from 1 and includes resources skipped below, so it gives the place among the
        // PiPLs, not among the records.
        ++position;
        Properties props;
        if (!ReadPipl(data, &props))
            continue; // a property past its resource: no record
        uint8_t buffer[kPropertyBuffer];
        if (!Property(props, "kind", buffer))
            continue;
        int kind = KindOf(Get32(buffer));
        if (kind < 0)
            continue;
        Plugin p;
        p.position = position;
        p.kind = kind;
        // Filters keep bytes 8 to 10 as signed values; a shorter property yields zeros for the
        // absent bytes. The third value later decides caseFlags in aps32GetAllRecords.
        if (kind == 0 && Property(props, "fici", buffer))
            for (int k = 0; k < 3; ++k)
                p.caseInfo[k] = int8_t(buffer[8 + k]);
        if (kind == 2 && Property(props, "expf", buffer))
            p.caseInfo[0] = int32_t(Get32(buffer));
        // Unlike the skips above, a missing name ends the walk of this file's remaining PiPLs.
        // Records already added stay, and the same holds for a missing "wx86" below.
        if (!Property(props, "name", buffer))
            return;
        std::string name = Pascal(buffer);
        std::string category = props.leading;
        // The leading text has priority, then the "catg" property, then the default for the kind.
        if (category.empty() && Property(props, "catg", buffer))
            category = Pascal(buffer);
        if (category.empty())
            category = DefaultCategory(kind);
        size_t entryLength = 0;
        if (!Property(props, "wx86", buffer, &entryLength))
            return;
        std::string entry(reinterpret_cast<const char*>(buffer));
        if (entry.empty() || entry.size() >= sizeof p.entryName)
            continue; // a name of 32 characters or more: no record
        std::memcpy(p.entryName, entry.c_str(), entry.size() + 1);
        p.nameOffset = ctx.AddText(name.substr(0, 63));
        p.categoryOffset = ctx.AddText(category.substr(0, 63));
        if (!*fileOffset)
            *fileOffset = ctx.AddText(file);
        p.fileOffset = *fileOffset;
        p.folderOffset = folderOffset;
        // The fallback when "mode" is missing or sets none of the five tested bits. A first byte
        // of 0x50 replaces it with grey and RGB, while 0x04 leaves it in place.
        p.modes = 0x27;
        if (Property(props, "mode", buffer)) {
            int bits = buffer[0];
            int modes = (bits & 0x80 ? APS_MODE_BITMAP : 0) | (bits & 0x40 ? APS_MODE_GREY : 0) |
                        (bits & 0x20 ? APS_MODE_INDEXED : 0) | (bits & 0x10 ? APS_MODE_RGB : 0) |
                        (bits & 0x08 ? APS_MODE_CMYK : 0);
            if (modes)
                p.modes = modes;
        }
        p.fromPipl = 1;
        ctx.plugins.push_back(p);
    }
}

// Joins two resources by id: the PiMI supplies the category and the information block, and the
// "_8BFM", "_8BEM" or "_8BAM" resource with the same id supplies the kind and the name.
void ParsePimi(Context& ctx, const Tree& tree, const std::string& file, int folderOffset, int* fileOffset) {
    auto pimis = tree.Type("PiMI");
    auto filters = tree.Type("_8BFM"), exports = tree.Type("_8BEM"), imports = tree.Type("_8BAM");
    int position = 0;
    for (const auto& [id, data] : pimis) {
        ++position;
        if (position > kMaxOldModules)
            break; // an eleventh module gives no record
        int kind = -1;
        Span nameData;
        const std::pair<int, const std::vector<std::pair<uint32_t, Span>>*> kinds[] = {
            {0, &filters}, {2, &exports}, {1, &imports}};
        // If an id occurs under several types, the order of this table decides: filter, then
        // export, then import.
        for (const auto& [k, list] : kinds) {
            for (const auto& [other, d] : *list)
                if (other == id) {
                    kind = k;
                    nameData = d;
                    break;
                }
            if (kind >= 0)
                break;
        }
        // Both texts start after two bytes, so a size of at least 3 keeps the subtractions below
        // from wrapping and leaves a byte to search.
        if (kind < 0 || nameData.size < 3 || data.size < 3)
            continue;
        const void* nameEnd = std::memchr(nameData.p + 2, 0, nameData.size - 2);
        const void* catEnd = std::memchr(data.p + 2, 0, data.size - 2);
        if (!nameEnd || !catEnd)
            continue;
        std::string name(reinterpret_cast<const char*>(nameData.p + 2));
        std::string category(reinterpret_cast<const char*>(data.p + 2));
        // The block begins right after the category's terminator. For "Blur" at bytes 2 to 5 the
        // terminator is 6 and the block starts at 7, so the resource needs at least 23 bytes.
        size_t infoAt = size_t(static_cast<const uint8_t*>(catEnd) - data.p) + 1;
        if (!data.Has(infoAt, 16))
            continue;
        const uint8_t* info = data.p + infoAt;
        // These checks apply to filters only; imports and exports pass with whatever values the
        // block holds.
        if (kind == 0 && (Get16(info) > 4 || Get16(info + 6) != 16 || Get16(info + 8) != 0 ||
                          std::memcmp(info + 12, "    ", 4) != 0))
            continue;
        int value = Get16(info + 10);
        // With none of the low four bits set, all four are assumed. A value of 0x10 becomes 0x1F,
        // which gives a filter grey, RGB and CMYK.
        if ((value & 0xF) == 0)
            value |= 0xF;
        Plugin p;
        p.position = position;
        p.kind = kind;
        p.modes = (value & 0x02 ? APS_MODE_GREY : 0) | (value & 0x08 ? APS_MODE_RGB : 0) |
                  (value & 0x10 ? APS_MODE_CMYK : 0);
        // Bitmap and indexed are reported only for imports and exports, even when a filter's value
        // has those bits.
        if (kind != 0)
            p.modes |= (value & 0x01 ? APS_MODE_BITMAP : 0) | (value & 0x04 ? APS_MODE_INDEXED : 0);
        // The number is the module's place among the PiMIs, skipped ones included: the third gives
        // "ENTRYPOINT3" even if the first two gave no record.
        std::snprintf(p.entryName, sizeof p.entryName, "ENTRYPOINT%d", position);
        p.nameOffset = ctx.AddText(name.substr(0, 63));
        p.categoryOffset =
            ctx.AddText((category.empty() ? std::string(DefaultCategory(kind)) : category).substr(0, 63));
        if (!*fileOffset)
            *fileOffset = ctx.AddText(file);
        p.fileOffset = *fileOffset;
        p.folderOffset = folderOffset;
        ctx.plugins.push_back(p);
    }
}

// One file: its PiPL resources, or its old-style module information.
void ParseFile(Context& ctx, const std::string& path, const std::string& file, int folderOffset) {
    HANDLE handle =
        CreateFile(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return;
    DWORD high = 0, size = GetFileSize(handle, &high);
    // Empty files and those of 4 GB or more are not mapped, so the low word alone is the full size
    // for the Span.
    HANDLE mapping =
        size && !high ? CreateFileMapping(handle, nullptr, PAGE_READONLY, 0, 0, nullptr) : nullptr;
    const void* view = mapping ? MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 0) : nullptr;
    if (view) {
        Span rsrc = RsrcSection(Span{static_cast<const uint8_t*>(view), size});
        if (rsrc.p) {
            Tree tree(rsrc);
            size_t before = ctx.plugins.size();
            int fileOffset = 0;
            ParsePipls(ctx, tree, file, folderOffset, &fileOffset);
            // The old layout is tried only if the file has no usable PiPL entries in its tree. A
            // file whose PiPLs were all rejected gives no records instead of falling back.
            if (ctx.plugins.size() == before && tree.Type("PiPL").empty())
                ParsePimi(ctx, tree, file, folderOffset, &fileOffset);
        }
        // The tree and its spans end with the block above, before the view goes. The records
        // survive because they hold copied entry names and text offsets, not pointers into the
        // file.
        UnmapViewOfFile(view);
    }
    if (mapping)
        CloseHandle(mapping);
    CloseHandle(handle);
}

} // namespace

// Recomputes both markers from the stored texts, clearing them first, so repeated calls give the
// same result. Comparison is case-sensitive, and the category test takes the first match.
// kSuiteNetlets must match in full, whereas the others are prefixes: a name such as "Edge Shadow 2
// Plus" still gets 39319.
void SetMarkers(Plugin& p, const Context& ctx) {
    const char* category = ctx.Text(p.categoryOffset);
    const char* name = ctx.Text(p.nameOffset);
    p.categoryMarker = 0;
    if (StartsWith(category, kReloadAlways))
        p.categoryMarker = 39321;
    else if (StartsWith(category, kSuiteEffects) || std::strcmp(category, kSuiteNetlets) == 0)
        p.categoryMarker = 39320;
    else if (StartsWith(category, kThirdParty))
        p.categoryMarker = 39319;
    p.nameMarker = 0;
    for (const char* prefix : kFiveFails)
        if (StartsWith(name, prefix))
            p.nameMarker = 39319;
}

// A null handle stays null, which is what the callers test for.
Context* Ctx(ApsHost host) {
    return static_cast<Context*>(host);
}

} // namespace apsh

using namespace apsh;

// Returns the number of records and passes the Context to the caller through contextOut. It
// returns 0 if there is nothing to report, or memFullErr if the Context cannot be allocated;
// contextOut, if given, is null in both cases.
int aps32PluginInit(ApsHost* contextOut, const char* folders, const ApsCallbackRecord* progress) {
    if (contextOut)
        *contextOut = nullptr;
    if (!contextOut || !folders || !*folders)
        return 0;
    std::vector<std::string> list;
    // The list is a run of zero-terminated paths closed by an empty one, as in "a", "b", "". No
    // entry is therefore empty, which folder.back() below depends on.
    for (const char* f = folders; *f; f += std::strlen(f) + 1)
        list.push_back(f);
    auto* ctx = new (std::nothrow) Context;
    if (!ctx)
        return memFullErr;
    // The files of every folder, for the progress record.
    std::vector<std::pair<std::string, int>> files; // name, folder
    std::vector<int> folderOffsets;
    for (size_t i = 0; i < list.size(); ++i) {
        std::string folder = list[i];
        if (folder.back() != '/')
            folder += '/';
        // Stored even if the search then finds nothing, so that folderOffsets keeps the same
        // indexes as list.
        folderOffsets.push_back(ctx->AddText(folder));
        WIN32_FIND_DATA data{};
        HANDLE search = FindFirstFile((folder + "*.8bf").c_str(), &data);
        if (search == INVALID_HANDLE_VALUE)
            continue;
        do {
            // Directories that match the pattern are left out, as are paths that would not fit in
            // MAX_PATH with their terminator.
            if (!(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) &&
                folder.size() + std::strlen(data.cFileName) < MAX_PATH)
                files.push_back({data.cFileName, int(i)});
        } while (FindNextFile(search, &data));
        FindClose(search);
    }
    bool cancelled = false;
    auto report = [&](int code, intptr_t value) {
        // A missing record or callback counts as consent; only a callback returning 0 asks to
        // stop.
        return !progress || !progress->proc || progress->proc(code, value, 0, progress->user) != 0;
    };
    // With a progress record but no files, it returns before any callback is made.
    if (progress && files.empty()) {
        delete ctx;
        return 0;
    }
    if (!report(1, 0))
        cancelled = true;
    for (size_t i = 0; i < files.size() && !cancelled; ++i) {
        // Sent before the file is read, so the value stays below 100 here: the third of 8 files
        // reports 25.
        if (!report(2, intptr_t(i * 100 / files.size()))) {
            cancelled = true;
            break;
        }
        int folderOffset = folderOffsets[size_t(files[i].second)];
        // The folder text is copied into its own string first, so the path does not depend on the
        // text store that ParseFile adds to.
        ParseFile(*ctx, std::string(ctx->Text(folderOffset)) + files[i].first, files[i].first, folderOffset);
    }
    // Sent after a cancelled scan as well, and its answer is ignored. Records found before the
    // cancellation are still returned.
    report(4, 100);
    int count = int(ctx->plugins.size());
    if (count == 0) {
        delete ctx;
        return 0;
    }
    *contextOut = ctx;
    return count;
}

// Called with null records it only returns the count, so a caller can size the array first.
// Otherwise the array must have room for that many records, as no capacity is passed.
int aps32GetAllRecords(ApsHost context, ApsRecord* records) {
    Context* ctx = Ctx(context);
    if (!ctx)
        return 0;
    if (records)
        for (size_t i = 0; i < ctx->plugins.size(); ++i) {
            Plugin& p = ctx->plugins[i];
            SetMarkers(p, *ctx);
            ApsRecord& r = records[i];
            std::memset(&r, 0, sizeof r);
            std::memcpy(r.tag, APS_RECORD_TAG, 8);
            // The same zero-based number that aps32GetPluginInfo takes as its index.
            r.index = int32_t(i);
            std::snprintf(r.name, sizeof r.name, "%s", ctx->Text(p.nameOffset));
            std::snprintf(r.category, sizeof r.category, "%s", ctx->Text(p.categoryOffset));
            r.eight = 8;
            r.modes = p.modes;
            // Gives 8 only for a filter whose third case value has bit 0x08 set, and 2 for
            // everything else, including imports and exports.
            r.caseFlags = (p.kind == 0 && (p.caseInfo[2] & 0x08)) ? 8 : 2;
            r.one164 = 1;
            r.valid = APS_RECORD_VALID;
            r.one172 = 1;
            r.two176 = 2;
            r.minus180 = -1;
        }
    return int(ctx->plugins.size());
}

// Returns 1 with info filled, or 0 with info untouched when a pointer is null or the index is
// outside 0 to count - 1.
int aps32GetPluginInfo(ApsHost context, int index, ApsPluginInfo* info) {
    Context* ctx = Ctx(context);
    if (!ctx || !info || index < 0 || index >= int(ctx->plugins.size()))
        return 0;
    Plugin& p = ctx->plugins[size_t(index)];
    SetMarkers(p, *ctx);
    *info = ApsPluginInfo{};
    info->position = p.position;
    info->kind = p.kind;
    info->modes = p.modes;
    info->nameOffset = p.nameOffset;
    info->categoryOffset = p.categoryOffset;
    info->fileOffset = p.fileOffset;
    info->folderOffset = p.folderOffset;
    // The sizes come from the Plugin arrays, so the arrays in ApsPluginInfo must be at least as
    // large.
    std::memcpy(info->caseInfo, p.caseInfo, sizeof p.caseInfo);
    std::memcpy(info->entryName, p.entryName, sizeof p.entryName);
    info->fromPipl = p.fromPipl;
    info->categoryMarker = p.categoryMarker;
    info->nameMarker = p.nameMarker;
    // Copies of the texts go out beside their offsets; snprintf shortens a long one to fit and
    // keeps it terminated.
    std::snprintf(info->name, sizeof info->name, "%s", ctx->Text(p.nameOffset));
    std::snprintf(info->category, sizeof info->category, "%s", ctx->Text(p.categoryOffset));
    std::snprintf(info->file, sizeof info->file, "%s", ctx->Text(p.fileOffset));
    return 1;
}
