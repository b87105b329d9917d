#pragma once
// Inside the project reader: the one reader state, chunk navigation that
// bounds every read by what a chunk really holds, and the error record.

#include <cstdint>
#include <new>
#include <string>

#include "media/projects/projreader/ProjReader.h"
#include "platform/mm/Mmio.h"
#include "platform/suite/z32comm/ErrCodes.h"
#include "platform/suite/z32comm/ErrInfo.h"

namespace projreader {

constexpr int kModBegin = C32MOD_PROJREADER_FIRST;    // zveBegin and the section readers
constexpr int kModRecords = C32MOD_PROJREADER_SECOND; // header, texts, project, tracks, records
constexpr int kModQueries = C32MOD_PROJREADER_THIRD;  // the path queries
constexpr int kModOld = C32MOD_PROJREADER_FOURTH;     // the older layout's rules

constexpr FOURCC Id(const char (&s)[5]) {
    return static_cast<FOURCC>(static_cast<BYTE>(s[0])) |
           (static_cast<FOURCC>(static_cast<BYTE>(s[1])) << 8) |
           (static_cast<FOURCC>(static_cast<BYTE>(s[2])) << 16) |
           (static_cast<FOURCC>(static_cast<BYTE>(s[3])) << 24);
}

inline void Fail(int code, int module, int function = 0, int place = 0) {
    c32SetDLLErrInfo(nullptr, code, 0, module, function, place);
}

// An open RIFF file with its size; every find, read and skip goes through
// here. A chunk's bytes are bounded by its stored size, its parent's end
// and the end of the file.
class DvpFile {
public:
    DvpFile() = default;
    DvpFile(const DvpFile&) = delete;
    DvpFile& operator=(const DvpFile&) = delete;
    ~DvpFile() { Close(); }

    // Tests that the file exists, then opens it for reading with sharing
    // allowed.
    bool Open(const std::string& path);
    void Close();
    bool IsOpen() const { return h_ != nullptr; }
    uint64_t Size() const { return size_; }

    // Reads the first 12 bytes, requires "RIFF" ... "ZLVE" and descends into
    // the form from byte 0.
    bool EnterForm(MMCKINFO& form);

    bool FindList(MMCKINFO& list, const MMCKINFO& parent, FOURCC type);
    bool FindChunk(MMCKINFO& chunk, const MMCKINFO& parent, FOURCC id);
    void Ascend(MMCKINFO& chunk);
    bool Seek(uint64_t position);
    uint64_t Tell();
    // Exactly count bytes, or false.
    bool Read(void* buffer, uint64_t count);
    // The bytes that stand in a chunk from the current position to its
    // bounded end (0 when the position is past it).
    uint64_t Left(const MMCKINFO& chunk, const MMCKINFO& parent);
    // The bytes a chunk holds from its data offset.
    uint64_t Holds(const MMCKINFO& chunk, const MMCKINFO& parent);

private:
    HMMIO h_ = nullptr;
    uint64_t size_ = 0;
};

// The reader state: one for the library, made when it is loaded.
struct DVPREADER {
    DVPSECTIONS* sections = nullptr;
    std::string path;
    int version = 0;
    DvpFile file;
    MMCKINFO form{};
    DWORD flags = 0;
    bool open = false;         // zveBegin succeeded and zveEnd has not run
    bool versionFixed = false; // zveOpenDSPrj read the header of this file
    unsigned done = 0;         // the section readers run on this file, by bit
};

// The bits of DVPREADER::done: each section is read at most once a file.
enum : unsigned {
    kSectionProject,
    kSectionCues,
    kSectionFormat,
    kSectionEffects,
    kSectionOverlays,
    kSectionPaths,
    kSectionTitles,
    kSectionColours,
    kSectionScratch,
    kSectionFilters,
    kSectionFiles,
};

// False (3200) when this section was read before in this file.
bool FirstCall(unsigned section);

DVPREADER& Reader();

// Reads a chunk's data, from the current position, into a record of size
// bytes: a longer chunk is cut at the record (the rest is skipped when the
// caller ascends), one that holds fewer than need bytes fails.
bool ReadRecord(DvpFile& file, const MMCKINFO& chunk, const MMCKINFO& parent, void* record, uint64_t size,
                uint64_t need);

// The header reading: "vehd", its "head" into header (when given) and its
// "pinf" into pinf (when given, at most DVP_MAX_PINF bytes). Records its
// failures under module 19652.
bool ReadHeader(DvpFile& file, MMCKINFO& form, DVPHEADER* header, BYTE* pinf, int* version);
// The INFO reading of the subject and comment.
bool ReadInfo(DvpFile& file, MMCKINFO& form, DVPINFO* info);
void FreeInfo(DVPINFO* info);

// A section reader's first step: an open file whose version is fixed, and
// the section not read before.
bool ReadyForSection(unsigned section);

// Allocation that answers null instead of throwing.
template <typename T> T* NewZeroed() {
    return new (std::nothrow) T();
}
template <typename T> T* NewZeroedArray(uint64_t count) {
    if (count == 0 || count > (uint64_t{1} << 31) / sizeof(T))
        return nullptr;
    return new (std::nothrow) T[static_cast<size_t>(count)]();
}

// Section readers, by version.
int ReadProject40();
int ReadProject35();
void FreeProjectTracks(DVPPROJ* proj);
void FreeProject(DVPPROJECT* project);
void FreeCues(DVPCUES* cues);
void FreeFormat(DVPFORMAT* format);
void FreeEffects(DVPEFFECTS* effects);
void FreeOverlays(DVPOVERLAYS* overlays);
void FreePaths(DVPPATHS* paths);
void FreeTitles(DVPTITLES* titles);
void FreeColours(DVPCOLOURS* colours);
void FreeScratch(DVPSCRATCH* scratch);
void FreeFilters(DVPFILTERS* filters);
void FreeFiles(DVPFILES* files);

} // namespace projreader
