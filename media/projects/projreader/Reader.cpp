// The project reader's container: opening a project, the header and the
// descriptive texts, the three path queries and the end of a project.

#include "media/projects/projreader/Reader.h"

#include <algorithm>
#include <cstring>

namespace projreader {

namespace {

// Opens a RIFF file whose form type is ZLVE through the mmio calls and keeps it in the one shared
// DVPREADER while its sections are read. The calls have an order: zveBegin opens the file and
// allocates empty section records, zveOpenDSPrj reads the header and fixes the version, the
// section readers then run at most once each, and zveEnd frees everything. Chunk searches run
// forward from the current file position, so each reader must ascend out of a chunk before it
// looks for the next. The path queries use a DvpFile of their own and leave the shared state
// alone.
constexpr FOURCC kZlve = Id("ZLVE");

} // namespace

// A file that is already open is closed first, and a failed call leaves the object closed with
// size 0.
bool DvpFile::Open(const std::string& path) {
    Close();
    LPSTR name = const_cast<LPSTR>(path.c_str());
    if (!mmioOpenA(name, nullptr, MMIO_EXIST | MMIO_READ))
        return false;
    h_ = mmioOpenA(name, nullptr, MMIO_READ | MMIO_DENYNONE);
    if (!h_)
        return false;
    // The end position is the file's length, which later bounds chunks whose headers claim more.
    // The second seek puts the position back at byte 0.
    const LONG end = mmioSeek(h_, 0, SEEK_END);
    if (end < 0 || mmioSeek(h_, 0, SEEK_SET) != 0) {
        Close();
        return false;
    }
    size_ = static_cast<uint64_t>(end);
    return true;
}

// Resetting both fields makes a second call do nothing, so the destructor can follow an explicit
// Close.
void DvpFile::Close() {
    if (h_)
        mmioClose(h_, 0);
    h_ = nullptr;
    size_ = 0;
}

bool DvpFile::EnterForm(MMCKINFO& form) {
    BYTE head[12];
    if (!Seek(0) || !Read(head, 12))
        return false;
    // Bytes 4 to 7 hold the RIFF size and are not compared. Checking the first bytes here makes
    // sure the form starts at byte 0, instead of letting the search below settle on a later one.
    if (std::memcmp(head, "RIFF", 4) != 0 || std::memcmp(head + 8, "ZLVE", 4) != 0)
        return false;
    // The check above moved the position to 12. The descend must start on the RIFF header itself.
    if (!Seek(0))
        return false;
    form = MMCKINFO{};
    form.fccType = kZlve;
    return mmioDescend(h_, &form, nullptr, MMIO_FINDRIFF) == MMSYSERR_NOERROR;
}

// The type set in list is the search key, and the call overwrites the record with what it finds.
// The search starts at the current position and ends with the parent, so a list that was already
// passed is not found.
bool DvpFile::FindList(MMCKINFO& list, const MMCKINFO& parent, FOURCC type) {
    list = MMCKINFO{};
    list.fccType = type;
    return mmioDescend(h_, &list, &parent, MMIO_FINDLIST) == MMSYSERR_NOERROR;
}

bool DvpFile::FindChunk(MMCKINFO& chunk, const MMCKINFO& parent, FOURCC id) {
    chunk = MMCKINFO{};
    chunk.ckid = id;
    return mmioDescend(h_, &chunk, &parent, MMIO_FINDCHUNK) == MMSYSERR_NOERROR;
}

// Moves to the end of the chunk from wherever the position stands inside it, which is how the
// unread rest of a chunk is skipped.
void DvpFile::Ascend(MMCKINFO& chunk) {
    mmioAscend(h_, &chunk, 0);
}

bool DvpFile::Seek(uint64_t position) {
    // mmio positions are signed 32-bit values, so a larger one is refused before the cast could
    // turn it negative.
    if (position > 0x7FFFFFFF)
        return false;
    return mmioSeek(h_, static_cast<LONG>(position), SEEK_SET) == static_cast<LONG>(position);
}

// A failed query answers UINT64_MAX, which lies past every chunk end, so Left then reports 0
// bytes.
uint64_t DvpFile::Tell() {
    const LONG at = mmioSeek(h_, 0, SEEK_CUR);
    return at < 0 ? UINT64_MAX : static_cast<uint64_t>(at);
}

bool DvpFile::Read(void* buffer, uint64_t count) {
    if (count == 0)
        return true;
    if (count > 0x7FFFFFFF)
        return false;
    return mmioRead(h_, static_cast<LPSTR>(buffer), static_cast<LONG>(count)) == static_cast<LONG>(count);
}

// The sums are made in 64 bits, so a huge stored size cannot wrap round to a small end. Example:
// data at 100 with size 500, a parent at 20 with size 300 and a file of 1000 bytes give ends of
// 600, 320 and 1000, so the chunk holds 320 - 100 = 220 bytes.
uint64_t DvpFile::Holds(const MMCKINFO& chunk, const MMCKINFO& parent) {
    const uint64_t start = chunk.dwDataOffset;
    uint64_t end = start + chunk.cksize;
    end = std::min<uint64_t>(end, uint64_t{parent.dwDataOffset} + parent.cksize);
    end = std::min<uint64_t>(end, size_);
    return end > start ? end - start : 0;
}

uint64_t DvpFile::Left(const MMCKINFO& chunk, const MMCKINFO& parent) {
    const uint64_t at = Tell();
    const uint64_t end = chunk.dwDataOffset + Holds(chunk, parent);
    return at < end ? end - at : 0;
}

// Built on the first call; each later call returns the same object, so there is one open project
// for the whole process.
DVPREADER& Reader() {
    static DVPREADER reader;
    return reader;
}

bool ReadRecord(DvpFile& file, const MMCKINFO& chunk, const MMCKINFO& parent, void* record, uint64_t size,
                uint64_t need) {
    // Only what the chunk says it holds is read, and never past the record.
    const uint64_t wanted = std::min<uint64_t>(chunk.cksize, size);
    // With need 0 a short chunk is accepted and the record's tail keeps the caller's bytes; with
    // need equal to size a short chunk fails. Example with size and need 112: a chunk of 200 bytes
    // gives its first 112, a chunk of 80 is refused.
    if (chunk.cksize < need || file.Left(chunk, parent) < wanted)
        return false;
    return file.Read(record, wanted);
}

// Without a header the version is neither checked nor written. The head chunk is looked for before
// pinf, and both are searched inside vehd.
bool ReadHeader(DvpFile& file, MMCKINFO& form, DVPHEADER* header, BYTE* pinf, int* version) {
    MMCKINFO vehd;
    if (!file.FindList(vehd, form, Id("vehd"))) {
        Fail(C32ERR_BADPROJECT, kModRecords);
        return false;
    }
    if (header) {
        MMCKINFO head;
        if (file.FindChunk(head, vehd, Id("head"))) {
            if (!ReadRecord(file, head, vehd, header->bytes, sizeof header->bytes, 0)) {
                Fail(C32ERR_BADPROJECT, kModRecords);
                return false;
            }
            file.Ascend(head);
        }
        // A missing head chunk is not an error by itself: the version is then judged from whatever
        // bytes the caller put in the header.
        const DWORD word = header->Version();
        // Only these three words are accepted. Both 0x40000 and 0x50000 lead to version 40, so
        // later code has just two layouts to tell apart.
        if (word == 0x30005)
            *version = 35;
        else if (word == 0x40000 || word == 0x50000)
            *version = 40;
        else {
            Fail(C32ERR_BADPROJECT, kModRecords, 5, 1);
            return false;
        }
    }
    if (pinf) {
        MMCKINFO block;
        if (file.FindChunk(block, vehd, Id("pinf"))) {
            // Unlike the head, an oversized pinf is refused and not cut, so the caller's buffer
            // has to hold DVP_MAX_PINF bytes.
            if (block.cksize > DVP_MAX_PINF || file.Left(block, vehd) < block.cksize ||
                !file.Read(pinf, block.cksize)) {
                Fail(C32ERR_BADPROJECT, kModRecords);
                return false;
            }
            file.Ascend(block);
        }
    }
    file.Ascend(vehd);
    return true;
}

namespace {

// One text of the INFO list: cut to its block, which keeps a terminating
// zero. A missing text leaves the position at the list's first chunk.
bool ReadText(DvpFile& file, MMCKINFO& info, FOURCC id, int blockSize, char** text) {
    MMCKINFO chunk;
    if (!file.FindChunk(chunk, info, id)) {
        // The data offset of a list points at its four-byte type, so the first chunk begins 4
        // bytes further on.
        file.Seek(uint64_t{info.dwDataOffset} + 4);
        return true;
    }
    char* block = new (std::nothrow) char[blockSize]();
    if (!block) {
        Fail(C32ERR_NOMEMORY, kModRecords);
        return false;
    }
    // The block is zeroed and at most blockSize - 1 bytes are read, so its last byte stays zero
    // even when the text is longer.
    if (!ReadRecord(file, chunk, info, block, blockSize - 1, 0)) {
        delete[] block;
        Fail(C32ERR_BADPROJECT, kModRecords);
        return false;
    }
    *text = block;
    file.Ascend(chunk);
    return true;
}

} // namespace

// Overwrites info without freeing it, so it must not own texts on entry. A missing INFO list is an
// error, while a missing text just leaves its pointer null.
bool ReadInfo(DvpFile& file, MMCKINFO& form, DVPINFO* info) {
    MMCKINFO list;
    if (!file.FindList(list, form, Id("INFO"))) {
        Fail(C32ERR_BADPROJECT, kModRecords);
        return false;
    }
    *info = DVPINFO{};
    // A text that fails takes the one read before it along.
    if (!ReadText(file, list, Id("ISBJ"), DVP_SUBJECT_SIZE, &info->subject) ||
        !ReadText(file, list, Id("ICMT"), DVP_COMMENT_SIZE, &info->comment)) {
        FreeInfo(info);
        return false;
    }
    file.Ascend(list);
    return true;
}

// Frees the texts but not the record itself, and nulls the pointers so that a repeated call frees
// nothing twice.
void FreeInfo(DVPINFO* info) {
    if (!info)
        return;
    delete[] info->subject;
    delete[] info->comment;
    *info = DVPINFO{};
}

// A call refused for a missing open or version does not use up the section, because the bit is set
// only in FirstCall.
bool ReadyForSection(unsigned section) {
    const DVPREADER& reader = Reader();
    if (!reader.open || !reader.versionFixed) {
        Fail(C32ERR_BADARGUMENT, kModBegin);
        return false;
    }
    return FirstCall(section);
}

// The bit is set before any reading, so a section whose reading fails cannot be tried again until
// the project is reopened. Example: kSectionFormat is 2, so its bit is 4.
bool FirstCall(unsigned section) {
    DVPREADER& reader = Reader();
    if (reader.done & (1u << section)) {
        Fail(C32ERR_BADARGUMENT, kModBegin);
        return false;
    }
    reader.done |= 1u << section;
    return true;
}

} // namespace projreader

using namespace projreader;

// Negative hours mark a time that is not set and give -1. Example at 25 frames a second: 0 h, 1
// min, 2 s and 3 frames give 62 * 25 + 3 = 1553.
LONG DVPTIMECODE::FrameNumber(LONG fps) const {
    if (Hours() < 0)
        return -1;
    const DWORD f = static_cast<DWORD>(fps);
    const DWORD n = ((static_cast<DWORD>(Hours()) * 60u + Minutes()) * 60u + Seconds()) * f + Frames();
    return static_cast<LONG>(n);
}

// Hours keep their sign because -1 is the mark for no time. The other parts have one byte each,
// and negative values become 0.
void DVPTIMECODE::Set(LONG hours, LONG minutes, LONG seconds, LONG frames) {
    SetU32(0, static_cast<DWORD>(hours));
    bytes[4] = static_cast<BYTE>(std::max<LONG>(minutes, 0));
    bytes[5] = static_cast<BYTE>(std::max<LONG>(seconds, 0));
    bytes[6] = static_cast<BYTE>(std::max<LONG>(frames, 0));
    bytes[7] = 0;
}

// Inverse of FrameNumber, with 0xFFFFFFFF standing for its -1. Frame 1553 at 25 gives 62 whole
// seconds, so 0 h, 1 min, 2 s, and 1553 % 25 = 3 frames. The fps test also keeps the divisions
// below from dividing by zero.
void DVPTIMECODE::SetFrameNumber(DWORD frame, LONG fps) {
    if (frame == 0xFFFFFFFFu || fps <= 0) {
        Set(-1, 0, 0, 0);
        return;
    }
    const DWORD f = static_cast<DWORD>(fps);
    Set(static_cast<LONG>(frame / f / 3600), static_cast<LONG>(frame / f / 60 % 60),
        static_cast<LONG>(frame / f % 60), static_cast<LONG>(frame % f));
}

// Frames from b to a, held at 0 when a is not later, so the unsigned subtraction cannot wrap: 100
// and 40 give 60, 40 and 100 give 0.
DWORD DVPTIMECODE::Difference(const DVPTIMECODE& a, const DVPTIMECODE& b, LONG fps) {
    const DWORD x = static_cast<DWORD>(a.FrameNumber(fps));
    const DWORD y = static_cast<DWORD>(b.FrameNumber(fps));
    return x > y ? x - y : 0;
}

int zveBegin(const char* path, DWORD flags, DVPSECTIONS* sections) {
    DVPREADER& reader = Reader();
    if (reader.open || !path || !sections) {
        Fail(C32ERR_BADARGUMENT, kModBegin);
        return 0;
    }
    if (!reader.file.Open(path) || !reader.file.EnterForm(reader.form)) {
        reader.file.Close();
        Fail(C32ERR_BADPROJECT, kModBegin);
        return 0;
    }
    // The records are gathered in a local first, so the caller's struct is untouched when an
    // allocation fails.
    DVPSECTIONS made{};
    made.project = NewZeroed<DVPPROJECT>();
    made.cues = NewZeroed<DVPCUES>();
    made.format = NewZeroed<DVPFORMAT>();
    made.effects = NewZeroed<DVPEFFECTS>();
    made.overlays = NewZeroed<DVPOVERLAYS>();
    made.paths = NewZeroed<DVPPATHS>();
    made.titles = NewZeroed<DVPTITLES>();
    made.colours = NewZeroed<DVPCOLOURS>();
    made.scratch = NewZeroed<DVPSCRATCH>();
    made.filters = NewZeroed<DVPFILTERS>();
    made.files = NewZeroed<DVPFILES>();
    if (!made.project || !made.cues || !made.format || !made.effects || !made.overlays || !made.paths ||
        !made.titles || !made.colours || !made.scratch || !made.filters || !made.files) {
        delete made.project;
        delete made.cues;
        delete made.format;
        delete made.effects;
        delete made.overlays;
        delete made.paths;
        delete made.titles;
        delete made.colours;
        delete made.scratch;
        delete made.filters;
        delete made.files;
        reader.file.Close();
        Fail(C32ERR_NOMEMORY, kModBegin);
        return 0;
    }
    *sections = made;
    // Only the pointer is kept. The caller's struct must stay alive and in place until zveEnd,
    // since the section readers and the freeing go through it.
    reader.sections = sections;
    reader.path = path;
    reader.flags = flags;
    reader.open = true;
    reader.versionFixed = false;
    reader.done = 0;
    return 1;
}

// Does nothing without an open project. The pointers in the caller's struct are not reset, so
// nothing may use them afterwards.
void zveEnd() {
    DVPREADER& reader = Reader();
    if (!reader.open)
        return;
    DVPSECTIONS* s = reader.sections;
    FreeFiles(s->files);
    FreeFilters(s->filters);
    FreeScratch(s->scratch);
    FreeColours(s->colours);
    FreeTitles(s->titles);
    FreePaths(s->paths);
    FreeOverlays(s->overlays);
    FreeEffects(s->effects);
    FreeFormat(s->format);
    FreeCues(s->cues);
    FreeProject(s->project);
    reader.file.Close();
    reader.sections = nullptr;
    reader.open = false;
    reader.versionFixed = false;
    reader.done = 0;
}

int zveOpenDSPrj() {
    DVPREADER& reader = Reader();
    if (!reader.open) {
        Fail(C32ERR_BADARGUMENT, kModBegin);
        return 0;
    }
    // FirstCall is used directly because ReadyForSection would demand a fixed version, which is
    // settled only further down.
    if (!FirstCall(kSectionProject))
        return 0;
    DVPPROJECT* project = reader.sections->project;
    project->header = NewZeroed<DVPHEADER>();
    project->info = NewZeroed<DVPINFO>();
    project->proj = NewZeroed<DVPPROJ>();
    if (!project->header || !project->info || !project->proj) {
        Fail(C32ERR_NOMEMORY, kModBegin);
        return 0;
    }
    int version = 0;
    if (!ReadHeader(reader.file, reader.form, project->header, nullptr, &version))
        return 0;
    reader.version = version;
    // Set before the texts and tracks are read, so the other sections can still be opened when one
    // of those fails.
    reader.versionFixed = true;
    if (!ReadInfo(reader.file, reader.form, project->info))
        return 0;
    return version == 35 ? ReadProject35() : ReadProject40();
}

// Answers 35 or 40, 0 for a file that is not a ZLVE form, and -1 when the file cannot be opened or
// its header is refused.
int zveCheckDVPVersion(const char* path) {
    DvpFile file;
    if (!path || !file.Open(path)) {
        Fail(C32ERR_CANNOTOPEN, kModQueries);
        return -1;
    }
    MMCKINFO form;
    if (!file.EnterForm(form))
        return 0;
    DVPHEADER header{};
    int version = 0;
    if (!ReadHeader(file, form, &header, nullptr, &version))
        return -1;
    return version;
}

int zveGetDVPInfo(const char* path, DWORD* size, BYTE* header, BYTE* pinf, char* subject, char* comment) {
    // A null path ends here as well, since the version check answers -1 for it and has already
    // recorded the error.
    if (zveCheckDVPVersion(path) < 0)
        return 0;
    DvpFile file;
    if (!file.Open(path)) {
        Fail(C32ERR_CANNOTOPEN, kModQueries);
        return 0;
    }
    MMCKINFO form;
    if (!file.EnterForm(form))
        return 0;
    DVPHEADER head{};
    // The caller's bytes go in first because a short head chunk fills only its own length; the
    // remainder then comes back unchanged.
    if (header)
        std::memcpy(head.bytes, header, sizeof head.bytes);
    int version = 0;
    DVPINFO info{};
    if (!ReadHeader(file, form, &head, pinf, &version))
        return 0;
    if (header)
        std::memcpy(header, head.bytes, sizeof head.bytes);
    // By this point header and pinf may already be filled, so a failure here returns 0 with those
    // two written but the texts and size untouched.
    if (!ReadInfo(file, form, &info))
        return 0;
    if (subject) {
        // The caller's buffer must have the full DVP_SUBJECT_SIZE. It is cleared first, so a
        // missing text comes back empty and a long one terminated.
        std::memset(subject, 0, DVP_SUBJECT_SIZE);
        if (info.subject)
            std::memcpy(subject, info.subject, DVP_SUBJECT_SIZE - 1);
    }
    if (comment) {
        std::memset(comment, 0, DVP_COMMENT_SIZE);
        if (info.comment)
            std::memcpy(comment, info.comment, DVP_COMMENT_SIZE - 1);
    }
    FreeInfo(&info);
    if (size)
        *size = static_cast<DWORD>(file.Size());
    return 1;
}

// The caller owns the returned array. Only a failed allocation records an error; the other
// failures just answer null.
BYTE* zveGetDVPPrev(const char* path) {
    DvpFile file;
    if (!path || !file.Open(path))
        return nullptr;
    MMCKINFO form, vehd, prev;
    if (!file.EnterForm(form) || !file.FindList(vehd, form, Id("vehd")) ||
        !file.FindChunk(prev, vehd, Id("prev")))
        return nullptr;
    // The block is never larger than what the file holds.
    if (file.Left(prev, vehd) < prev.cksize)
        return nullptr;
    // An empty chunk still gets one zero byte, so null is left to mean failure.
    BYTE* block = new (std::nothrow) BYTE[prev.cksize ? prev.cksize : 1]();
    if (!block) {
        Fail(C32ERR_NOMEMORY, kModQueries);
        return nullptr;
    }
    if (!file.Read(block, prev.cksize)) {
        delete[] block;
        return nullptr;
    }
    return block;
}
