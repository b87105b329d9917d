#pragma once
// The on-disk layout of compound files: the header, directory entries,
// the special sector numbers and the ordering of element names.
//
// A compound file is a header followed by sectors of 512 (version 3) or
// 4096 bytes (version 4); sector n starts at (n + 1) * sector size. The FAT
// chains sectors into streams; the DIFAT (109 entries in the header, then
// DIFAT sectors) lists the FAT's own sectors. Streams below 4096 bytes live
// in 64-byte mini sectors inside the mini stream, chained by the mini FAT.
// The directory is a stream of 128-byte entries; the children of each
// storage form a red-black tree ordered by CompareNames.

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "platform/com/Guid.h"

namespace kn::cfb {

constexpr uint32_t kFreeSect = 0xFFFFFFFFu;
constexpr uint32_t kEndOfChain = 0xFFFFFFFEu;
constexpr uint32_t kFatSect = 0xFFFFFFFDu;
constexpr uint32_t kDifSect = 0xFFFFFFFCu;
constexpr uint32_t kMaxRegSect = 0xFFFFFFFAu;
constexpr uint32_t kNoStream = 0xFFFFFFFFu;

constexpr uint32_t kHeaderSize = 512;
constexpr uint32_t kHeaderDifatEntries = 109;
constexpr uint32_t kMiniCutoff = 4096;
constexpr uint32_t kMiniSectorShift = 6;
constexpr uint32_t kMiniSectorSize = 64;
constexpr uint32_t kDirEntrySize = 128;
constexpr uint32_t kMaxNameChars = 31;

extern const uint8_t kSignature[8];

enum EntryType : uint8_t {
    kTypeEmpty = 0,
    kTypeStorage = 1,
    kTypeStream = 2,
    kTypeRoot = 5,
};

enum EntryColor : uint8_t {
    kRed = 0,
    kBlack = 1,
};

struct Header {
    CLSID clsid{};
    uint16_t minorVersion = 0x3E;
    uint16_t majorVersion = 3;
    uint16_t sectorShift = 9;
    uint16_t miniSectorShift = kMiniSectorShift;
    uint32_t numDirSectors = 0;
    uint32_t numFatSectors = 0;
    uint32_t firstDirSector = kEndOfChain;
    uint32_t transactionSignature = 0;
    uint32_t miniCutoff = kMiniCutoff;
    uint32_t firstMiniFatSector = kEndOfChain;
    uint32_t numMiniFatSectors = 0;
    uint32_t firstDifatSector = kEndOfChain;
    uint32_t numDifatSectors = 0;
    uint32_t difat[kHeaderDifatEntries];
    uint16_t byteOrder = 0xFFFE;
};

bool HasSignature(const uint8_t* bytes, size_t size);
// Reads and writes the 512 header bytes (signature included).
void ParseHeader(const uint8_t* bytes, Header& header);
void SerializeHeader(const Header& header, uint8_t* bytes);

struct DirEntry {
    std::u16string name;
    uint8_t type = kTypeEmpty;
    uint8_t color = kBlack;
    uint32_t left = kNoStream;
    uint32_t right = kNoStream;
    uint32_t child = kNoStream;
    CLSID clsid{};
    uint32_t stateBits = 0;
    uint64_t ctime = 0;
    uint64_t mtime = 0;
    uint32_t start = 0;
    uint64_t size = 0;
};

// Reads one 128-byte entry; false when its name field is malformed (length
// odd, zero or beyond the field, or no terminator where the length says).
bool ParseDirEntry(const uint8_t* bytes, DirEntry& entry);
void SerializeDirEntry(const DirEntry& entry, uint8_t* bytes);

// The format's upper-case mapping of one UTF-16 unit.
char16_t UpperCase(char16_t c);
// The order of names in a storage: the shorter name first, names of equal
// length by their upper-cased units. 0 means the same element.
int CompareNames(std::u16string_view a, std::u16string_view b);
struct NameLess {
    bool operator()(const std::u16string& a, const std::u16string& b) const { return CompareNames(a, b) < 0; }
};
// A name a new element may have: 1 to 31 characters, none of / \ : !
bool IsValidNewName(std::u16string_view name);

// Little-endian fields.
inline uint16_t Get16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}
inline uint32_t Get32(const uint8_t* p) {
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
inline uint64_t Get64(const uint8_t* p) {
    return uint64_t(Get32(p)) | (uint64_t(Get32(p + 4)) << 32);
}
inline void Put16(uint8_t* p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}
inline void Put32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<uint8_t>(v >> (8 * i));
}
inline void Put64(uint8_t* p, uint64_t v) {
    Put32(p, static_cast<uint32_t>(v));
    Put32(p + 4, static_cast<uint32_t>(v >> 32));
}
void GetGuid(const uint8_t* p, GUID& g);
void PutGuid(uint8_t* p, const GUID& g);

} // namespace kn::cfb
