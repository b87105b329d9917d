// The project and its tracks, in both layouts: the older one is read into
// work records and converted into the current records.

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "media/projects/projreader/Reader.h"

namespace projreader {

// Fills the project record and its tracks from an open file, taking "veds" first because the item
// counts stored in "proj" decide how many item lists are then read from "zltk". ReadProject40
// reads straight into the current records; ReadProject35 gathers everything in work records and
// ConvertProject then builds the current ones. Both work on the shared reader and need its file,
// form and project with its "proj" record in place. On failure they free the tracks built so far,
// record a message code and return 0. FreeProject releases what a successful or failed read has
// left.
static_assert(sizeof(DVPLEVELPOINT) == 12 && sizeof(DVPCUE) == 72, "stored arrays are read in place");

namespace {

constexpr uint64_t kLevelPointBytes = DVP_MAX_LEVELPOINTS * 12;
// The smallest list a track item can be stored in ("LIST", size, "tkit").
constexpr uint64_t kMinItemList = 12;

// Frees what the item owns, not the item, which is an element of its track's array. The pointers
// are nulled so that a second call does no harm.
void FreeItem(DVPITEM& item) {
    delete[] item.note;
    delete[] item.levelPoints;
    delete[] item.cues;
    item.note = nullptr;
    item.levelPoints = nullptr;
    item.cues = nullptr;
}

// Wipes four words that came in with the stored record. ReadItem40 later fills 116 with the number
// of level points it has really read.
void ClearItemSlots(DvpStored<196>& item) {
    item.SetU32(112, 0);
    item.SetU32(116, 0);
    item.SetU32(120, 0);
    item.SetU32(132, 0);
}

// Reads the window position records of "wpos", when the flags allow.
bool ReadWindows(DvpFile& file, MMCKINFO& veds, DVPPROJECT* project, DWORD flags) {
    if (flags)
        return true;
    MMCKINFO wpos;
    if (!file.FindChunk(wpos, veds, Id("wpos")))
        return true;
    // A missing "wpos" is no error, but one that ends before the last window is filled fails the
    // project.
    for (DVPWINPOS& window : project->windows)
        if (file.Left(wpos, veds) < 16 || !file.Read(window.bytes, 16))
            return false;
    file.Ascend(wpos);
    return true;
}

// Keeps a damaged file apart from exhausted memory, so that the entry functions can choose the
// message code.
enum class Outcome { ok, bad, memory };

// Reads the chunks of one "tkit" list. After a failure the arrays allocated so far stay attached
// to the item, and the caller frees them through FreeProjectTracks.
Outcome ReadItem40(DvpFile& file, MMCKINFO& tkit, DVPITEM& item) {
    MMCKINFO chunk;
    if (file.FindChunk(chunk, tkit, Id("item"))) {
        if (!ReadRecord(file, chunk, tkit, item.bytes, sizeof item.bytes, sizeof item.bytes))
            return Outcome::bad;
        file.Ascend(chunk);
    }
    ClearItemSlots(item);
    // The first chunk of a list follows its four-byte type: with list data at 1000, the chunks
    // begin at 1004.
    const uint64_t top = uint64_t{tkit.dwDataOffset} + 4;
    if (file.FindChunk(chunk, tkit, Id("anot"))) {
        item.note = new (std::nothrow) BYTE[DVP_NOTE_SIZE]();
        if (!item.note)
            return Outcome::memory;
        if (!ReadRecord(file, chunk, tkit, item.note, DVP_NOTE_SIZE, 0))
            return Outcome::bad;
        file.Ascend(chunk);
    } else {
        // The failed search has moved on through the list; without going back, the next one could
        // miss a chunk that is there.
        file.Seek(top);
    }
    if (file.FindChunk(chunk, tkit, Id("vmpt"))) {
        // At most 99 points: the first 98 and the chunk's last one.
        const uint64_t n = chunk.cksize;
        if (file.Holds(chunk, tkit) < n)
            return Outcome::bad;
        // A chunk of 1200 bytes holds 100 points: k is 1188, 99 points are read, then the twelve
        // bytes at 1188 replace the last of them. A chunk of 30 bytes gives two points and its
        // last six bytes are ignored. Under twelve bytes there is no array and the count is 0.
        const uint64_t k = std::min(n, kLevelPointBytes);
        if (k >= 12) {
            item.levelPoints = NewZeroedArray<DVPLEVELPOINT>((k + 11) / 12);
            if (!item.levelPoints)
                return Outcome::memory;
        }
        const uint64_t points = k / 12;
        if (points && !file.Read(item.levelPoints, points * 12))
            return Outcome::bad;
        if (n > kLevelPointBytes) {
            if (!file.Seek(chunk.dwDataOffset + n - 12) ||
                !file.Read(item.levelPoints[DVP_MAX_LEVELPOINTS - 1].bytes, 12))
                return Outcome::bad;
        }
        // The count comes from the chunk's size, so it agrees with the array whatever the stored
        // record said.
        item.SetU32(116, static_cast<DWORD>(points));
        file.Ascend(chunk);
    } else {
        file.Seek(top);
    }
    if (file.FindChunk(chunk, tkit, Id("ccue"))) {
        const uint64_t size = chunk.cksize;
        if (file.Holds(chunk, tkit) < size)
            return Outcome::bad;
        if (size) {
            // Rounded up so that an incomplete last cue still fits: 100 bytes need two elements,
            // and the 44 bytes behind the data stay zero.
            item.cues = NewZeroedArray<DVPCUE>((size + 71) / 72);
            if (!item.cues)
                return Outcome::memory;
            if (!file.Read(item.cues, size))
                return Outcome::bad;
        }
        item.cueBlockSize = static_cast<DWORD>(size);
        file.Ascend(chunk);
    }
    return Outcome::ok;
}

} // namespace

// Walks each array by the item count in the project record, so that count must not change while
// the array exists. A track may have a count but no array, hence the test on the pointer. The
// record itself stays, and nulled pointers let FreeProject call this again after a failed read.
void FreeProjectTracks(DVPPROJ* proj) {
    if (!proj)
        return;
    for (int i = 0; i < DVP_TRACKS; ++i) {
        DVPITEM* items = proj->items[i];
        if (!items)
            continue;
        const DWORD count = proj->Track(i).ItemCount();
        for (DWORD j = 0; j < count; ++j)
            FreeItem(items[j]);
        delete[] items;
        proj->items[i] = nullptr;
    }
}

void FreeProject(DVPPROJECT* project) {
    if (!project)
        return;
    // The tracks go first, because their pointers and counts are inside "proj".
    FreeProjectTracks(project->proj);
    delete project->proj;
    delete project->pref;
    FreeInfo(project->info);
    delete project->info;
    delete project->header;
    delete project;
}

int ReadProject40() {
    DVPREADER& reader = Reader();
    DvpFile& file = reader.file;
    DVPPROJECT* project = reader.sections->project;
    DVPPROJ* proj = project->proj;

    MMCKINFO veds;
    if (!file.FindList(veds, reader.form, Id("veds"))) {
        Fail(C32ERR_BADPROJECT, kModRecords);
        return 0;
    }
    // Allocated even when the flags or the file leave "pref" out, so a version 40 project that was
    // read has this record, then zero-filled.
    project->pref = NewZeroed<DVPPREF>();
    if (!project->pref) {
        Fail(C32ERR_NOMEMORY, kModRecords);
        return 0;
    }
    // Each search goes on from where the last one ended: a missing chunk
    // hides the ones behind it.
    MMCKINFO chunk;
    bool ok = true;
    if (!reader.flags && file.FindChunk(chunk, veds, Id("pref"))) {
        ok = ReadRecord(file, chunk, veds, project->pref->bytes, sizeof project->pref->bytes,
                        sizeof project->pref->bytes);
        file.Ascend(chunk);
    }
    if (ok && file.FindChunk(chunk, veds, Id("proj"))) {
        ok = ReadRecord(file, chunk, veds, proj->bytes, sizeof proj->bytes, sizeof proj->bytes);
        file.Ascend(chunk);
        // Stored values in this word and in the fourth word of each 16-byte track record are
        // dropped; for track 1 that word is at 296.
        proj->SetU32(3556, 0);
        for (int i = 0; i < DVP_TRACKS; ++i)
            proj->SetU32(268 + 16 * i + 12, 0);
    }
    ok = ok && ReadWindows(file, veds, project, reader.flags);
    file.Ascend(veds);
    if (!ok) {
        Fail(C32ERR_BADPROJECT, kModRecords);
        return 0;
    }

    MMCKINFO zltk;
    if (!file.FindList(zltk, reader.form, Id("zltk"))) {
        Fail(C32ERR_BADPROJECT, kModRecords);
        return 0;
    }
    Outcome outcome = Outcome::ok;
    for (int i = 0; i < DVP_TRACKS && outcome == Outcome::ok; ++i) {
        const DWORD count = proj->Track(i).ItemCount();
        // A track without items takes no "trak" list. With counts 0, 2 and 1, the first list
        // belongs to track 1 and the second to track 2.
        if (!count)
            continue;
        MMCKINFO trak;
        if (!file.FindList(trak, zltk, Id("trak")))
            continue;
        // A count the list cannot hold even as empty item lists is refused
        // before anything is allocated for it.
        if (uint64_t{count} * kMinItemList > file.Holds(trak, zltk)) {
            outcome = Outcome::bad;
            break;
        }
        DVPITEM* items = NewZeroedArray<DVPITEM>(count);
        if (!items) {
            outcome = Outcome::memory;
            break;
        }
        // Attached before any item is read, so that a failure further on frees the array and what
        // its items already own.
        proj->items[i] = items;
        for (DWORD j = 0; j < count && outcome == Outcome::ok; ++j) {
            MMCKINFO tkit;
            if (!file.FindList(tkit, trak, Id("tkit")))
                break;
            outcome = ReadItem40(file, tkit, items[j]);
            file.Ascend(tkit);
        }
        file.Ascend(trak);
    }
    file.Ascend(zltk);
    if (outcome != Outcome::ok) {
        FreeProjectTracks(proj);
        Fail(outcome == Outcome::memory ? C32ERR_NOMEMORY : C32ERR_BADPROJECT, kModRecords);
        return 0;
    }
    return 1;
}

namespace {

// The older layout's project record and track items, as read.
struct DVPPROJ35 : DvpStored<3636> {
    // Track records start at 268, 16 bytes each, with the count as third word: track 2 has it at
    // 308.
    DWORD ItemCount(int track) const { return U32(276 + 16 * track); }
};

// The blocks free themselves on every way out of ReadProject35. Their byte sizes are kept for
// ConvertItem, which checks the stored counts against them.
struct DVPITEM35 : DvpStored<172> {
    std::unique_ptr<BYTE[]> note;
    std::unique_ptr<BYTE[]> levelPoints;
    uint64_t levelBytes = 0;
    std::unique_ptr<BYTE[]> cues;
    uint64_t cueBytes = 0;
};

// A whole chunk into a new block of its size.
Outcome ReadBlock(DvpFile& file, MMCKINFO& chunk, MMCKINFO& parent, std::unique_ptr<BYTE[]>& block,
                  uint64_t& size) {
    size = chunk.cksize;
    // Checked before allocating, so a false size in the chunk header cannot ask for a huge block.
    if (file.Holds(chunk, parent) < size)
        return Outcome::bad;
    block.reset(new (std::nothrow) BYTE[size ? size : 1]());
    if (!block)
        return Outcome::memory;
    return file.Read(block.get(), size) ? Outcome::ok : Outcome::bad;
}

// Follows the chunk order and the rewinding of ReadItem40, but takes level points and cues whole,
// without the limit on points. The counts stored at 116 and 128 are kept, since ConvertItem relies
// on them.
Outcome ReadItem35(DvpFile& file, MMCKINFO& tkit, DVPITEM35& item) {
    MMCKINFO chunk;
    if (file.FindChunk(chunk, tkit, Id("item"))) {
        if (!ReadRecord(file, chunk, tkit, item.bytes, sizeof item.bytes, sizeof item.bytes))
            return Outcome::bad;
        file.Ascend(chunk);
        item.SetU32(112, 0);
        item.SetU32(120, 0);
        item.SetU32(132, 0);
    }
    const uint64_t top = uint64_t{tkit.dwDataOffset} + 4;
    if (file.FindChunk(chunk, tkit, Id("anot"))) {
        item.note.reset(new (std::nothrow) BYTE[DVP_NOTE_SIZE]());
        if (!item.note)
            return Outcome::memory;
        if (!ReadRecord(file, chunk, tkit, item.note.get(), DVP_NOTE_SIZE, 0))
            return Outcome::bad;
        file.Ascend(chunk);
    } else {
        file.Seek(top);
    }
    if (file.FindChunk(chunk, tkit, Id("vmpt"))) {
        const Outcome got = ReadBlock(file, chunk, tkit, item.levelPoints, item.levelBytes);
        if (got != Outcome::ok)
            return got;
        file.Ascend(chunk);
    } else {
        file.Seek(top);
    }
    if (file.FindChunk(chunk, tkit, Id("ccue"))) {
        const Outcome got = ReadBlock(file, chunk, tkit, item.cues, item.cueBytes);
        if (got != Outcome::ok)
            return got;
        file.Ascend(chunk);
    }
    return Outcome::ok;
}

// An older item into a zeroed current one. Its stored level point and cue
// counts must be held by the chunks read for them.
Outcome ConvertItem(const DVPITEM35& from, DVPITEM& to) {
    std::memcpy(to.bytes, from.bytes, 112);
    to.SetU32(112, 0);
    to.SetU32(120, 0);
    to.SetU32(132, 0);
    if (from.note) {
        to.note = new (std::nothrow) BYTE[DVP_NOTE_SIZE];
        if (!to.note)
            return Outcome::memory;
        std::memcpy(to.note, from.note.get(), DVP_NOTE_SIZE);
    }
    const DWORD points = from.U32(116);
    to.SetU32(116, points);
    if (points) {
        // Five points need 60 bytes. Without a "vmpt" chunk levelBytes is 0, so any stored count
        // above zero is refused; surplus bytes are ignored.
        if (uint64_t{points} * 12 > from.levelBytes)
            return Outcome::bad;
        to.levelPoints = NewZeroedArray<DVPLEVELPOINT>(points);
        if (!to.levelPoints)
            return Outcome::memory;
        std::memcpy(to.levelPoints, from.levelPoints.get(), uint64_t{points} * 12);
    }
    to.SetU32(124, from.U32(124));
    const DWORD cues = from.U32(128);
    to.SetU32(128, cues);
    if (cues) {
        if (uint64_t{cues} * 72 > from.cueBytes)
            return Outcome::bad;
        to.cues = NewZeroedArray<DVPCUE>(cues);
        if (!to.cues)
            return Outcome::memory;
        std::memcpy(to.cues, from.cues.get(), uint64_t{cues} * 72);
        // Three cues give 216. The product fits 32 bits, because it was just found no larger than
        // a chunk's size.
        to.cueBlockSize = cues * 72;
    }
    // These words keep their offsets. Nothing behind the one at 148 is taken from the older item;
    // the later fields get fixed values.
    to.SetU32(136, from.U32(136));
    to.SetU32(140, from.U32(140));
    to.SetU32(148, from.U32(148));
    to.bytes[164] = 0;
    to.bytes[165] = 0;
    reinterpret_cast<DVPTIMECODE*>(to.bytes + 168)->Set(0, 0, 0, 0);
    reinterpret_cast<DVPTIMECODE*>(to.bytes + 176)->Set(0, 0, 0, 0);
    to.SetU32(184, 0);
    return Outcome::ok;
}

Outcome ConvertProject(const DVPPROJ35& from, std::vector<std::vector<DVPITEM35>>& tracks, DVPPROJ& to) {
    // The name is copied as a terminated text.
    const void* end = std::memchr(from.bytes, 0, 260);
    // Without a zero in the 260 bytes the name is cut to 259. The terminator is not copied, so
    // that byte must already be zero in the target.
    const size_t nameLength = end ? static_cast<const BYTE*>(end) - from.bytes : 259;
    std::memcpy(to.bytes, from.bytes, nameLength);
    std::memcpy(to.bytes + 260, from.bytes + 260, 8);
    for (int i = 0; i < DVP_TRACKS; ++i) {
        const DWORD count = from.ItemCount(i);
        if (!count)
            continue;
        // Twelve of the 16 bytes, leaving out the fourth word. The item count is among them and
        // must be in place before the array, because FreeProjectTracks needs it if an item fails
        // to convert.
        std::memcpy(to.bytes + 268 + 16 * i, from.bytes + 268 + 16 * i, 12);
        to.items[i] = NewZeroedArray<DVPITEM>(count);
        if (!to.items[i])
            return Outcome::memory;
        for (DWORD j = 0; j < count; ++j) {
            const Outcome converted = ConvertItem(tracks[i][j], to.items[i][j]);
            if (converted != Outcome::ok)
                return converted;
        }
    }
    // Up to 3620 both layouts agree. The current one then has an extra word, moving the next two
    // words by 4, and a 260-byte block at 3632, moving the last two by 264: 3628 goes to 3892.
    std::memcpy(to.bytes + 3516, from.bytes + 3516, 3620 - 3516);
    to.SetU32(3620, 0);
    to.SetU32(3624, from.U32(3620));
    to.SetU32(3628, from.U32(3624));
    std::memset(to.bytes + 3632, 0, 260);
    to.SetU32(3892, from.U32(3628));
    to.SetU32(3896, from.U32(3632));
    to.SetU32(3900, 1);
    to.SetU32(3904, 0);
    return Outcome::ok;
}

} // namespace

int ReadProject35() {
    DVPREADER& reader = Reader();
    DvpFile& file = reader.file;
    DVPPROJECT* project = reader.sections->project;
    auto work = std::make_unique<DVPPROJ35>();
    std::memset(work->bytes, 0, sizeof work->bytes);
    std::vector<std::vector<DVPITEM35>> tracks(DVP_TRACKS);
    // Gives back 0 so that each failing step can return it directly. Only tracks made by
    // ConvertProject need freeing here; the work records free themselves.
    auto fail = [&](Outcome outcome) {
        FreeProjectTracks(project->proj);
        Fail(outcome == Outcome::memory ? C32ERR_NOMEMORY : C32ERR_BADPROJECT, kModOld);
        return 0;
    };

    MMCKINFO veds;
    if (!file.FindList(veds, reader.form, Id("veds")))
        return fail(Outcome::bad);
    MMCKINFO chunk;
    bool ok = true;
    if (file.FindChunk(chunk, veds, Id("proj"))) {
        ok = ReadRecord(file, chunk, veds, work->bytes, sizeof work->bytes, sizeof work->bytes);
        file.Ascend(chunk);
        // ConvertProject copies this range unchanged, so the zero reaches the current record at
        // the same offset.
        work->SetU32(3556, 0);
    }
    ok = ok && ReadWindows(file, veds, project, reader.flags);
    file.Ascend(veds);
    if (!ok)
        return fail(Outcome::bad);

    MMCKINFO zltk;
    if (!file.FindList(zltk, reader.form, Id("zltk")))
        return fail(Outcome::bad);
    Outcome outcome = Outcome::ok;
    for (int i = 0; i < DVP_TRACKS && outcome == Outcome::ok; ++i) {
        const DWORD count = work->ItemCount(i);
        if (!count)
            continue;
        MMCKINFO trak;
        if (!file.FindList(trak, zltk, Id("trak"))) {
            // The count must go to zero with the missing list, or ConvertProject would index the
            // empty vector of this track.
            work->SetU32(276 + 16 * i, 0);
            continue;
        }
        // A count of 1000 needs at least 12000 bytes in the list. The product is formed in 64
        // bits, so a huge count cannot wrap and pass.
        if (uint64_t{count} * kMinItemList > file.Holds(trak, zltk)) {
            outcome = Outcome::bad;
            break;
        }
        try {
            // A vector reports exhausted memory by throwing, which is turned into the outcome used
            // everywhere else here.
            tracks[i].resize(count);
        } catch (const std::bad_alloc&) {
            outcome = Outcome::memory;
            break;
        }
        for (DWORD j = 0; j < count && outcome == Outcome::ok; ++j) {
            MMCKINFO tkit;
            if (!file.FindList(tkit, trak, Id("tkit")))
                continue;
            std::memset(tracks[i][j].bytes, 0, sizeof tracks[i][j].bytes);
            outcome = ReadItem35(file, tkit, tracks[i][j]);
            file.Ascend(tkit);
        }
        file.Ascend(trak);
    }
    file.Ascend(zltk);
    if (outcome != Outcome::ok)
        return fail(outcome);
    outcome = ConvertProject(*work, tracks, *project->proj);
    if (outcome != Outcome::ok)
        return fail(outcome);
    // The older layout supplies no "pref" record, so users of the project must expect null here.
    project->pref = nullptr;
    return 1;
}

} // namespace projreader
