/*
 * Keeps an edit list: a file list and two block lists, video and audio, whose blocks refer to
 * files by index. A block with a fileIndex of 0 or more covers the inclusive quant range inQuant
 * to outQuant of its file; a negative one is silence of silenceLen seconds. Block times are
 * derived from quants and frequency, and list totals from the blocks, so both must be refreshed
 * after an edit. Positions are found by walking the blocks from the start. Since indexes are
 * places in a vector, inserting or deleting entries calls for renumbering the references to them.
 */
#include "converter/app/model/mmedit.h"

#include <cmath>

#include "converter/engine/base/Basic.h"
#include "converter/engine/base/Errors.h"
#include "converter/engine/base/Structures.h"
#include "converter/engine/base/miscprocs.h"

namespace framemill {

namespace {

// Only a forward slash separates: a path without one comes back whole, and a path that ends in one
// gives an empty name.
std::string FileNamePart(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    if (name.size() > 255)
        name.resize(255);
    return name;
}

bool IsSequence(const QMMFileInfo& item) {
    return item.info.Kind == kUniSequence;
}

// Both ends are included, so quants 10 to 19 make 10 and a block with equal ends makes 1.
LONG Quants(const QMMBlockInfo& b) {
    return b.outQuant - b.inQuant + 1;
}

// Relies on the times that RecalcTimes derived; after a change to the quants it is out of date
// until MMBlock_Update runs.
double Seconds(const QMMBlockInfo& b) {
    return b.endTime - b.startTime;
}

void _MMBlock_ResetLink(QMMBlockInfo& block) {
    block.link = kUnsetMark;
    block.linked = 0;
}

// The times of one block from its quants and frequency.
void RecalcTimes(QMMBlockInfo& b, double freq) {
    // Written as a negation so that NaN is caught as well as zero, negative and tiny values. The
    // result is stored in the block, which lets the quant walk divide by it later.
    if (!(freq > 0.01))
        freq = 1.0;
    b.freq = freq;
    if (MMBlockP_IsFile(b)) {
        b.startTime = b.inQuant / freq;
        // The end is that of the last quant, hence the + 1: quants 50 to 99 at 25 per second run
        // from 2.0 to 4.0 s. The cast comes first so that the addition cannot overflow a LONG.
        b.endTime = (static_cast<double>(b.outQuant) + 1) / freq;
        b.totalTime = b.totalQuants / freq;
    } else {
        // Silence has no place in a file, so its time starts at 0. Its quant fields are left as
        // they are and still count in the quant totals.
        b.startTime = 0;
        b.endTime = b.silenceLen;
        b.totalTime = b.silenceLen;
    }
}

LONG _MMBlock_GetTotalQuants(const QMMBlockList& list) {
    LONG total = 0;
    for (const auto& b : list.items)
        total += Quants(*b);
    return total;
}

double _MMBlock_GetTotalTime(const QMMBlockList& list) {
    double total = 0;
    for (const auto& b : list.items)
        total += Seconds(*b);
    return total;
}

// MMBlock_GetFirstItem hands out these stored totals for an index past the end, so they must be
// refreshed after every change to the blocks.
void _MMBlock_UpdateCalcFields(QMMBlockList& list) {
    list.totalQuants = _MMBlock_GetTotalQuants(list);
    list.totalTime = _MMBlock_GetTotalTime(list);
}

// The quant walk: the block that holds overall quant q, the quant within its
// file and the time of q from the start of the list.
void _MMBlock_GetBlockByQuant(const QMMBlockList& list, LONG q, LONG& blockIndex, LONG& fileQuant,
                              double& time) {
    blockIndex = kUnsetMark;
    fileQuant = kUnsetMark;
    time = kUnsetMarkFloat;
    LONG d = 0;
    double before = 0;
    // Here d is the number of quants before block i. A negative q ends the loop at once and a q
    // past the end runs out of blocks; both leave the results unset.
    for (size_t i = 0; i < list.items.size() && d <= q; ++i) {
        const QMMBlockInfo& b = *list.items[i];
        const LONG c = d + Quants(b);
        if (q < c) {
            blockIndex = static_cast<LONG>(i);
            // With a first block of 10 quants and a second that starts at file quant 100, overall
            // quant 14 gives 14 + 100 - 10 = 104, and its time lies 4 quants into the second
            // block.
            fileQuant = q + b.inQuant - d;
            time = before + (q - d) / b.freq;
            return;
        }
        d = c;
        before += Seconds(b);
    }
}

// The index is not checked here; the caller must have clamped it.
void _MMBlock_DeleteItem(QMMBlockList& list, LONG index) {
    list.items.erase(list.items.begin() + index);
}

void InsertBlock(QMMBlockList& list, LONG index, QMMBlockInfo* block) {
    // The list takes over the block from this point, so it is freed even if the insertion throws.
    // A null block is ignored.
    std::unique_ptr<QMMBlockInfo> owned(block);
    if (!owned)
        return;
    RecalcTimes(*owned, owned->freq);
    // An index equal to the count appends. The list totals are not touched, so each caller has to
    // refresh them.
    index = ClampInt(index, 0, MMBlock_GetCount(list));
    list.items.insert(list.items.begin() + index, std::move(owned));
}

void _MMRemove_ScanBlockList(const QMMBlockList& list, QBitArray& used) {
    for (const auto& b : list.items)
        if (MMBlockP_IsFile(*b) && b->fileIndex < used.count)
            BitSet(used, b->fileIndex, true);
}

// The shifts are zero or negative and are looked up by the old index, so this may run only once
// per list for each removal.
void _MMRemove_RemapBlockList(QMMBlockList& list, const LONG* shifts, LONG count) {
    for (auto& b : list.items)
        if (MMBlockP_IsFile(*b) && b->fileIndex < count)
            b->fileIndex += shifts[b->fileIndex];
}

} // namespace

// ---------------------------------------------------------------------------
// Edit list

void MMInit(QMMEditList& list) {
    TraceScope trace("mmedit.MMInit");
    // The file list has to exist first, because both block lists keep a pointer to it.
    MMFile_Init(list.files);
    MMBlock_Init(list.video, list.files);
    MMBlock_Init(list.audio, list.files);
}

void MMDone(QMMEditList& list) {
    TraceScope trace("mmedit.MMDone");
    // The block lists go before the file list they point to.
    MMBlock_Done(list.video);
    MMBlock_Done(list.audio);
    MMFile_Done(list.files);
}

// Marks the files that blocks of either list refer to, moves the blocks' indexes down by the
// number of unused files before each, and then deletes the unused ones.
void MMRemoveUnusedFiles(QMMEditList& list) {
    QBitArray used;
    LONG* shifts = nullptr;
    Monitored("mmedit.MMRemoveUnusedFiles", [&] {
        const LONG count = list.files ? MMFile_GetCount(*list.files) : 0;
        if (count == 0)
            return;
        BitAlloc(used, count);
        BitFill(used, false);
        _MMRemove_ScanBlockList(*list.video, used);
        _MMRemove_ScanBlockList(*list.audio, used);
        _memalloc_(shifts, count * static_cast<LONG>(sizeof(LONG)), __LINE__, 0,
                   "mmedit.MMRemoveUnusedFiles.xref");
        // If files 1 and 3 of five are unused, the shifts become 0, -1, -1, -2, -2, so file 4
        // turns into file 2. The entries of unused files are not applied, as no block refers to
        // them.
        LONG running = 0;
        for (LONG i = 0; i < count; ++i) {
            if (!BitGet(used, i))
                --running;
            shifts[i] = running;
        }
        _MMRemove_RemapBlockList(*list.video, shifts, count);
        _MMRemove_RemapBlockList(*list.audio, shifts, count);
        // Going backwards keeps the indexes still to be visited valid while entries are erased.
        for (LONG i = count - 1; i >= 0; --i)
            if (!BitGet(used, i))
                MMFile_Delete(*list.files, i);
        MemFree(shifts);
        BitFree(used);
    });
}

// ---------------------------------------------------------------------------
// File list

void MMFile_Init(QMMFileList*& files) {
    files = new QMMFileList;
}

void MMFile_Done(QMMFileList*& files) {
    delete files;
    files = nullptr;
}

LONG MMFile_GetCount(const QMMFileList& files) {
    return static_cast<LONG>(files.items.size());
}

// Returns the index of the new or already listed file, or the unset mark when the file cannot be
// read or has neither picture nor sound. Mode 0 asks for a single file, other values for a
// sequence.
LONG MMFile_Add(QMMFileList& files, const std::string& path, LONG sequenceMode) {
    LONG result = kUnsetMark;
    Monitored("mmedit.MMFile_Add", [&] {
        // Both lookups are made up front, since the single-file result is needed again below if a
        // requested sequence turns out not to be one.
        const LONG sequence = MMFile_GetIndexByName(files, path, kMMFilesSequence);
        const LONG single = MMFile_GetIndexByName(files, path, kMMFilesSingle);
        const LONG found = sequenceMode != 0 ? sequence : single;
        if (found != kUnsetMark) {
            result = found;
            return;
        }
        auto item = std::make_unique<QMMFileInfo>();
        item->shortName = FileNamePart(path);
        if (!UniInfo(path, item->info, sequenceMode != 0, sequenceMode == 2))
            return;
        const QUniInfo& info = item->info;
        const bool usable = info.FormatId > 0 && (info.Image.HasImage || info.Sound.HasSound);
        if (!usable)
            return;
        // A sequence was asked for, but the path proved to be a single file that is already
        // listed; its entry is used again instead of adding a duplicate.
        if (info.Kind != kUniSequence && sequenceMode != 0 && single != kUnsetMark) {
            result = single;
            return;
        }
        files.items.push_back(std::move(item));
        result = MMFile_GetCount(files) - 1;
    });
    return result;
}

// Copies the entry with the information already gathered, without reading the file again. An entry
// of the same name and kind in the destination is used instead if there is one.
LONG MMFile_AddFromList(QMMFileList& destination, const QMMFileList& source, LONG index) {
    TraceScope trace("mmedit.MMFile_AddFromList");
    const QMMFileInfo* item = MMFile_GetPtrByIndex(source, index);
    if (!item)
        return kUnsetMark;
    const LONG found = MMFile_GetIndexByName(destination, item->info.FileName,
                                             IsSequence(*item) ? kMMFilesSequence : kMMFilesSingle);
    if (found != kUnsetMark)
        return found;
    destination.items.push_back(std::make_unique<QMMFileInfo>(*item));
    return MMFile_GetCount(destination) - 1;
}

// Removes the entry only. Blocks that refer to later files must be renumbered by the caller, as
// MMRemoveUnusedFiles does; an index out of range is ignored.
void MMFile_Delete(QMMFileList& files, LONG index) {
    TraceScope trace("mmedit.MMFile_Delete");
    if (index >= 0 && index < MMFile_GetCount(files))
        files.items.erase(files.items.begin() + index);
}

// The comparison is exact, including case, and the first match wins. The same path can be listed
// both as a single file and as a sequence, which is why the kind is part of the search.
LONG MMFile_GetIndexByName(const QMMFileList& files, const std::string& path, LONG kindFilter) {
    LONG result = kUnsetMark;
    Monitored("mmedit.MMFile_GetIndexByName", [&] {
        for (size_t i = 0; i < files.items.size(); ++i) {
            const QMMFileInfo& item = *files.items[i];
            const bool kindMatches = kindFilter == kMMFilesAny ||
                                     (kindFilter == kMMFilesSequence ? IsSequence(item) : !IsSequence(item));
            if (kindMatches && item.info.FileName == path) {
                result = static_cast<LONG>(i);
                return;
            }
        }
    });
    return result;
}

std::string MMFile_GetShortNameByIndex(const QMMFileList& files, LONG index) {
    const QMMFileInfo* item = MMFile_GetPtrByIndex(files, index);
    return item ? item->shortName : std::string();
}

// The list keeps ownership. The pointer survives additions and the removal of other entries,
// because each entry is allocated separately, but not the removal of its own.
QMMFileInfo* MMFile_GetPtrByIndex(const QMMFileList& files, LONG index) {
    if (index < 0 || index >= MMFile_GetCount(files))
        return nullptr;
    return files.items[static_cast<size_t>(index)].get();
}

// ---------------------------------------------------------------------------
// Block lists

void MMBlock_Init(QMMBlockList*& list, QMMFileList* files) {
    list = new QMMBlockList;
    // A plain reference that the list does not own; MMBlock_Done leaves the files alone.
    list->files = files;
}

void MMBlock_Done(QMMBlockList*& list) {
    delete list;
    list = nullptr;
}

// The caller owns the block until it is passed to one of the insert functions, which take it over;
// after that it must not be freed with MMBlockP_Free.
QMMBlockInfo* MMBlockP_Alloc() {
    return new QMMBlockInfo{};
}

void MMBlockP_Free(QMMBlockInfo*& block) {
    delete block;
    block = nullptr;
}

bool MMBlockP_IsFile(const QMMBlockInfo& block) {
    return block.fileIndex >= 0;
}

LONG MMBlock_GetCount(const QMMBlockList& list) {
    return static_cast<LONG>(list.items.size());
}

// Links are not adjusted here; that is the job of MMBlock_UpdateLinksAfterInsert.
void MMBlock_Insert(QMMBlockList& list, LONG index, QMMBlockInfo* block) {
    TraceScope trace("mmedit.MMBlock_Insert");
    InsertBlock(list, index, block);
    _MMBlock_UpdateCalcFields(list);
}

// For a run of insertions: the totals stay out of date until MMBlock_InsertQuickFinish, which
// saves summing the whole list for each block.
void MMBlock_InsertQuick(QMMBlockList& list, LONG index, QMMBlockInfo* block) {
    TraceScope trace("mmedit.MMBlock_InsertQuick");
    InsertBlock(list, index, block);
}

void MMBlock_InsertQuickFinish(QMMBlockList& list) {
    TraceScope trace("mmedit.MMBlock_InsertQuickFinish");
    _MMBlock_UpdateCalcFields(list);
}

// To be called after a block's quants, frequency or silence length were changed in place; it
// brings the block's times and then the totals up to date.
void MMBlock_Update(QMMBlockList& list, LONG index) {
    TraceScope trace("mmedit.MMBlock_Update");
    QMMBlockInfo* block = MMBlock_GetPtrByIndex(list, index);
    if (!block)
        return;
    RecalcTimes(*block, block->freq);
    _MMBlock_UpdateCalcFields(list);
}

void MMBlock_Delete(QMMBlockList& list, LONG first, LONG count) {
    TraceScope trace("mmedit.MMBlock_Delete");
    const LONG n = MMBlock_GetCount(list);
    if (n == 0)
        return;
    // A range that runs over the end is cut: with 5 blocks, first 3 and count 10 remove blocks 3
    // and 4. A start past the end moves back to the last block.
    first = ClampInt(first, 0, n - 1);
    const LONG last = ClampInt(first + count - 1, 0, n - 1);
    for (LONG i = last; i >= first; --i)
        _MMBlock_DeleteItem(list, i);
    _MMBlock_UpdateCalcFields(list);
}

// The quants stay as they are and only the times change: 50 quants last 2 s at 25 per second and 1
// s at 50. Without updateTotals the caller must refresh the totals later.
void MMBlock_ChangeFreq(QMMBlockList& list, LONG first, LONG count, bool updateTotals, double freq) {
    TraceScope trace("mmedit.MMBlock_ChangeFreq");
    const LONG n = MMBlock_GetCount(list);
    if (n > 0) {
        first = ClampInt(first, 0, n - 1);
        const LONG last = ClampInt(first + count - 1, 0, n - 1);
        for (LONG i = first; i <= last; ++i)
            RecalcTimes(*list.items[static_cast<size_t>(i)], freq);
    }
    if (updateTotals)
        _MMBlock_UpdateCalcFields(list);
}

// Links are block indexes. After 3 blocks went in at position 2, a link to 2 becomes 5, while a
// link to 1 stays.
void MMBlock_UpdateLinksAfterInsert(QMMBlockList& list, LONG position, LONG count) {
    TraceScope trace("mmedit.MMBlock_UpdateLinksAfterInsert");
    if (count <= 0)
        return;
    for (auto& b : list.items)
        if (b->link != kUnsetMark && b->link >= position)
            b->link += count;
}

// After 3 blocks were removed from position 2, links to 2, 3 and 4 are reset because their targets
// are gone, a link to 5 becomes 2, and a link to 1 stays.
void MMBlock_UpdateLinksAfterDelete(QMMBlockList& list, LONG position, LONG count) {
    TraceScope trace("mmedit.MMBlock_UpdateLinksAfterDelete");
    if (count <= 0)
        return;
    for (auto& b : list.items) {
        if (b->link == kUnsetMark || b->link < position)
            continue;
        if (b->link > position + count - 1)
            b->link -= count;
        else
            _MMBlock_ResetLink(*b);
    }
}

// Gives the start of a block as the sum of everything before it. An index at or past the count
// gives the list's end, taken from the stored totals.
double MMBlock_GetFirstItem(const QMMBlockList& list, LONG index, LONG unit) {
    if (unit != kMMUnitQuants && unit != kMMUnitSeconds)
        return kUnsetMarkFloat;
    if (index <= 0)
        return 0;
    if (index >= MMBlock_GetCount(list))
        return unit == kMMUnitQuants ? static_cast<double>(list.totalQuants) : list.totalTime;
    double sum = 0;
    for (LONG i = 0; i < index; ++i) {
        const QMMBlockInfo& b = *list.items[static_cast<size_t>(i)];
        sum += unit == kMMUnitQuants ? static_cast<double>(Quants(b)) : Seconds(b);
    }
    return sum;
}

double MMBlock_GetLastItem(const QMMBlockList& list, LONG index, LONG unit) {
    const QMMBlockInfo* b = MMBlock_GetPtrByIndex(list, index);
    if (!b || (unit != kMMUnitQuants && unit != kMMUnitSeconds))
        return kUnsetMarkFloat;
    const double first = MMBlock_GetFirstItem(list, index, unit);
    // In quants this is the last one that belongs to the block: 10 quants before a block of 5 give
    // 14. In seconds it is the block's end, which is also where the next block starts.
    return unit == kMMUnitQuants ? first + (b->outQuant - b->inQuant) : first + Seconds(*b);
}

// overallQuant is set even when no block is found: 0 for a time before the start and the sum of
// all quants for a time past the end.
void MMBlock_GetBlockByTime(const QMMBlockList& list, double seconds, LONG& blockIndex, LONG& fileQuant,
                            LONG& overallQuant) {
    blockIndex = kUnsetMark;
    fileQuant = kUnsetMark;
    overallQuant = 0;
    double before = 0;
    // A difference of 0.0001 s or less counts as equal: a time at a block's
    // end (or just before it) belongs to the next block.
    for (size_t i = 0; i < list.items.size() && before - seconds <= 0.0001; ++i) {
        const QMMBlockInfo& b = *list.items[i];
        const double after = before + Seconds(b);
        if (after - seconds > 0.0001) {
            // For a block of quants 50 to 99 at 25 per second that begins at 4 s in the list, the
            // time 5 s gives (5 - 4 + 2) * 25 = 75.
            double quant = std::nearbyint((seconds - before + b.startTime) * b.freq);
            // Rounding can step over the block's end: in the same block 5.99 s gives 99.75,
            // rounded to 100, and is brought back to 99.
            quant = ClampFloat(quant, b.inQuant, b.outQuant);
            fileQuant = static_cast<LONG>(quant);
            overallQuant += fileQuant - b.inQuant;
            blockIndex = static_cast<LONG>(i);
            return;
        }
        before = after;
        overallQuant += Quants(b);
    }
}

namespace {

// The block that holds a position in quants (truncated) or seconds, and the
// quant within its file; both unset when none does.
void FindBlock(const QMMBlockList& list, LONG unit, double position, LONG& block, LONG& fileQuant) {
    block = kUnsetMark;
    fileQuant = kUnsetMark;
    if (unit == kMMUnitQuants) {
        double time;
        // Converting a NaN or a value beyond the range of LONG is undefined in C++, so such
        // positions are left unset.
        if (std::isfinite(position) && std::fabs(position) < 2147483647.0)
            _MMBlock_GetBlockByQuant(list, static_cast<LONG>(position), block, fileQuant, time);
    } else if (unit == kMMUnitSeconds) {
        LONG overall;
        MMBlock_GetBlockByTime(list, position, block, fileQuant, overall);
    }
}

} // namespace

LONG MMBlock_GetBlockIndex(const QMMBlockList& list, LONG unit, double position) {
    LONG block, fileQuant;
    FindBlock(list, unit, position, block, fileQuant);
    return block;
}

// fileIndex is written only when a block is found. Callers should set it beforehand or test
// fileQuant for the unset mark.
void MMBlock_GetBlockInfo(const QMMBlockList& list, LONG unit, double position, LONG& fileIndex,
                          LONG& fileQuant) {
    LONG block;
    FindBlock(list, unit, position, block, fileQuant);
    if (block != kUnsetMark)
        fileIndex = list.items[static_cast<size_t>(block)]->fileIndex;
}

double MMBlock_GetTimeByQuant(const QMMBlockList& list, LONG quant) {
    LONG block, fileQuant;
    double time;
    _MMBlock_GetBlockByQuant(list, quant, block, fileQuant, time);
    return time;
}

// A time past the end gives the total number of quants, one more than the last valid position.
LONG MMBlock_GetQuantByTime(const QMMBlockList& list, double seconds) {
    LONG block, fileQuant, overall;
    MMBlock_GetBlockByTime(list, seconds, block, fileQuant, overall);
    return overall;
}

QMMBlockInfo* MMBlock_GetPtrByIndex(const QMMBlockList& list, LONG index) {
    if (index < 0 || index >= MMBlock_GetCount(list))
        return nullptr;
    return list.items[static_cast<size_t>(index)].get();
}

// Builds the display texts of one block; all three are empty for an index out of range. The
// capacities are the greatest lengths in characters, and longer texts are cut.
void MMBlock_GetNameData(const QMMBlockList& list, LONG index, LONG unit, std::string& length,
                         size_t lengthCapacity, std::string& start, size_t startCapacity, std::string& name,
                         size_t nameCapacity) {
    TraceScope trace("mmedit.MMBlock_GetNameData");
    length.clear();
    start.clear();
    name.clear();
    const QMMBlockInfo* b = MMBlock_GetPtrByIndex(list, index);
    if (!b)
        return;
    if (MMBlockP_IsFile(*b)) {
        if (list.files)
            name = MMFile_GetShortNameByIndex(*list.files, b->fileIndex);
        if (unit == kMMUnitQuants) {
            // Shown counting from 1, while inQuant counts from 0.
            start = IntToStrEx(100, static_cast<DWORD>(b->inQuant + 1));
            length = IntToStrEx(100, static_cast<DWORD>(Quants(*b)));
        } else if (unit == kMMUnitSeconds) {
            start = SecToStr(14, b->startTime);
            length = SecToStr(14, Seconds(*b));
        }
    } else {
        // Silence is given in seconds whatever the unit.
        name = "Silence";
        start = "0";
        length = SecToStr(14, b->silenceLen);
    }
    if (length.size() > lengthCapacity)
        length.resize(lengthCapacity);
    if (start.size() > startCapacity)
        start.resize(startCapacity);
    if (name.size() > nameCapacity)
        name.resize(nameCapacity);
}

void MMBlock_Copy(QMMBlockList& destination, QMMFileList& destinationFiles, LONG destinationIndex, LONG count,
                  LONG sourceFirst, const QMMFileList& sourceFiles, const QMMBlockList& source) {
    TraceScope trace("mmedit.MMBlock_Copy");
    const LONG n = MMBlock_GetCount(source);
    if (n == 0)
        return;
    const LONG first = ClampInt(sourceFirst, 0, n - 1);
    count = ClampInt(count, 0, n - first);
    // Advances only when a block really goes in, so skipped blocks leave no gap and the order of
    // the source is kept.
    LONG position = ClampInt(destinationIndex, 0, MMBlock_GetCount(destination));
    for (LONG i = 0; i < count; ++i) {
        auto* copy = MMBlockP_Alloc();
        *copy = *source.items[static_cast<size_t>(first + i)];
        // A link is an index that belongs to the source's surroundings and would point at an
        // unrelated block here.
        _MMBlock_ResetLink(*copy);
        // Source and destination number their files separately, so the file is found or added in
        // the destination and the copy gets its index there.
        if (MMBlockP_IsFile(*copy))
            copy->fileIndex = MMFile_AddFromList(destinationFiles, sourceFiles, copy->fileIndex);
        if (copy->fileIndex == kUnsetMark) {
            MMBlockP_Free(copy);
            continue;
        }
        InsertBlock(destination, position++, copy);
    }
    _MMBlock_UpdateCalcFields(destination);
}

// Gives the file's index only if a block of this list uses it; a file that is merely listed counts
// as not found.
LONG MMBlock_GetFileByName(const QMMBlockList& list, const QMMFileList& files, const std::string& path) {
    TraceScope trace("mmedit.MMBlock_GetFileByName");
    if (list.items.empty() || files.items.empty())
        return kUnsetMark;
    const LONG index = MMFile_GetIndexByName(files, path, kMMFilesAny);
    if (index == kUnsetMark)
        return kUnsetMark;
    for (const auto& b : list.items)
        if (MMBlockP_IsFile(*b) && b->fileIndex == index)
            return index;
    return kUnsetMark;
}

} // namespace framemill
