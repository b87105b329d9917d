/*
 * Converts compound-file headers and directory entries between their on-disk bytes and the Header
 * and DirEntry structs, and defines how element names compare. Each field sits at a fixed byte
 * offset that its parse and serialize functions must share, so a layout change has to be made in
 * both. The parsers copy numbers as found; apart from the name field of an entry, range checks are
 * left to the caller. CompareNames folds case through UpperCase, one UTF-16 unit at a time, with
 * no locale involved.
 */
#include "platform/com/CompoundFormat.h"

namespace kn::cfb {

const uint8_t kSignature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};

void GetGuid(const uint8_t* p, GUID& g) {
    g.Data1 = Get32(p);
    g.Data2 = Get16(p + 4);
    g.Data3 = Get16(p + 6);
    // Data4 is a byte array, so it is copied in order, while the three integers before it are
    // little-endian.
    std::memcpy(g.Data4, p + 8, 8);
}

void PutGuid(uint8_t* p, const GUID& g) {
    Put32(p, g.Data1);
    Put16(p + 4, g.Data2);
    Put16(p + 6, g.Data3);
    std::memcpy(p + 8, g.Data4, 8);
}

bool HasSignature(const uint8_t* bytes, size_t size) {
    return size >= sizeof kSignature && std::memcmp(bytes, kSignature, sizeof kSignature) == 0;
}

// Needs 512 readable bytes, as the last DIFAT entry ends at 76 + 4 * 109 = 512. The signature is
// not looked at here; HasSignature tests it.
void ParseHeader(const uint8_t* b, Header& h) {
    GetGuid(b + 8, h.clsid);
    h.minorVersion = Get16(b + 24);
    h.majorVersion = Get16(b + 26);
    h.byteOrder = Get16(b + 28);
    h.sectorShift = Get16(b + 30);
    h.miniSectorShift = Get16(b + 32);
    h.numDirSectors = Get32(b + 40);
    h.numFatSectors = Get32(b + 44);
    h.firstDirSector = Get32(b + 48);
    h.transactionSignature = Get32(b + 52);
    h.miniCutoff = Get32(b + 56);
    h.firstMiniFatSector = Get32(b + 60);
    h.numMiniFatSectors = Get32(b + 64);
    h.firstDifatSector = Get32(b + 68);
    h.numDifatSectors = Get32(b + 72);
    for (uint32_t i = 0; i < kHeaderDifatEntries; ++i)
        h.difat[i] = Get32(b + 76 + 4 * i);
}

void SerializeHeader(const Header& h, uint8_t* b) {
    // Clearing first leaves the bytes no field covers, 34 to 39, as zero.
    std::memset(b, 0, kHeaderSize);
    std::memcpy(b, kSignature, sizeof kSignature);
    PutGuid(b + 8, h.clsid);
    Put16(b + 24, h.minorVersion);
    Put16(b + 26, h.majorVersion);
    Put16(b + 28, 0xFFFE);
    Put16(b + 30, h.sectorShift);
    Put16(b + 32, h.miniSectorShift);
    Put32(b + 40, h.numDirSectors);
    Put32(b + 44, h.numFatSectors);
    Put32(b + 48, h.firstDirSector);
    Put32(b + 52, h.transactionSignature);
    Put32(b + 56, h.miniCutoff);
    Put32(b + 60, h.firstMiniFatSector);
    Put32(b + 64, h.numMiniFatSectors);
    Put32(b + 68, h.firstDifatSector);
    Put32(b + 72, h.numDifatSectors);
    for (uint32_t i = 0; i < kHeaderDifatEntries; ++i)
        Put32(b + 76 + 4 * i, h.difat[i]);
}

bool ParseDirEntry(const uint8_t* b, DirEntry& e) {
    e.type = b[66];
    e.color = b[67];
    e.left = Get32(b + 68);
    e.right = Get32(b + 72);
    e.child = Get32(b + 76);
    GetGuid(b + 80, e.clsid);
    e.stateBits = Get32(b + 96);
    e.ctime = Get64(b + 100);
    e.mtime = Get64(b + 108);
    e.start = Get32(b + 116);
    e.size = Get64(b + 120);
    e.name.clear();
    // Must come before the length check, which would refuse an unused entry whose name length is
    // 0.
    if (e.type == kTypeEmpty)
        return true;
    uint16_t bytes = Get16(b + 64);
    if (bytes < 2 || bytes > 64 || (bytes & 1))
        return false;
    // The stored length counts bytes and includes the terminator: 18 gives 18 / 2 - 1 = 8
    // characters.
    size_t chars = bytes / 2 - 1;
    for (size_t i = 0; i < chars; ++i) {
        char16_t c = Get16(b + 2 * i);
        if (c == 0)
            return false;
        e.name += c;
    }
    return Get16(b + 2 * chars) == 0;
}

void SerializeDirEntry(const DirEntry& e, uint8_t* b) {
    std::memset(b, 0, kDirEntrySize);
    // A longer name is cut to 31 units, so that with its terminator it fills at most the 64-byte
    // field.
    size_t chars = e.name.size() < kMaxNameChars ? e.name.size() : kMaxNameChars;
    for (size_t i = 0; i < chars; ++i)
        Put16(b + 2 * i, e.name[i]);
    if (e.type != kTypeEmpty)
        Put16(b + 64, static_cast<uint16_t>((chars + 1) * 2));
    b[66] = e.type;
    b[67] = e.color;
    Put32(b + 68, e.left);
    Put32(b + 72, e.right);
    Put32(b + 76, e.child);
    PutGuid(b + 80, e.clsid);
    Put32(b + 96, e.stateBits);
    Put64(b + 100, e.ctime);
    Put64(b + 108, e.mtime);
    Put32(b + 116, e.start);
    Put64(b + 120, e.size);
}

char16_t UpperCase(char16_t c) {
    if (c >= u'a' && c <= u'z')
        return static_cast<char16_t>(c - 0x20);
    if (c < 0x80)
        return c;
    // Latin-1 letters, Latin Extended-A pairs, Greek, Cyrillic, full-width.
    if ((c >= 0xE0 && c <= 0xFE && c != 0xF7))
        return static_cast<char16_t>(c - 0x20);
    // Subtracting 0x20 would give 0xDF, a different letter; the capital lies outside Latin-1.
    if (c == 0xFF)
        return 0x178;
    if (c == 0xB5)
        return 0x39C;
    // Capitals are even in these ranges, so 0x101 becomes 0x100; in the next ranges they are odd,
    // so 0x13A becomes 0x139.
    if ((c >= 0x100 && c <= 0x12F) || (c >= 0x132 && c <= 0x137) || (c >= 0x14A && c <= 0x177))
        return (c & 1) ? static_cast<char16_t>(c - 1) : c;
    if ((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E))
        return (c & 1) ? c : static_cast<char16_t>(c - 1);
    if (c >= 0x3B1 && c <= 0x3C9 && c != 0x3C2)
        return static_cast<char16_t>(c - 0x20);
    // Final sigma shares its capital with 0x3C3, so the two compare as equal.
    if (c == 0x3C2)
        return 0x3A3;
    if (c >= 0x430 && c <= 0x44F)
        return static_cast<char16_t>(c - 0x20);
    if (c >= 0x450 && c <= 0x45F)
        return static_cast<char16_t>(c - 0x50);
    if (c >= 0xFF41 && c <= 0xFF5A)
        return static_cast<char16_t>(c - 0x20);
    return c;
}

int CompareNames(std::u16string_view a, std::u16string_view b) {
    // Length decides before any letter does: "b" sorts ahead of "aa".
    if (a.size() != b.size())
        return a.size() < b.size() ? -1 : 1;
    for (size_t i = 0; i < a.size(); ++i) {
        char16_t x = UpperCase(a[i]);
        char16_t y = UpperCase(b[i]);
        if (x != y)
            return x < y ? -1 : 1;
    }
    return 0;
}

bool IsValidNewName(std::u16string_view name) {
    if (name.empty() || name.size() > kMaxNameChars)
        return false;
    for (char16_t c : name)
        if (c == u'/' || c == u'\\' || c == u':' || c == u'!')
            return false;
    return true;
}

} // namespace kn::cfb
