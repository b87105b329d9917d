// The filters: a copy of the filter catalog's list and one filter record
// per filter use.
//
// A filter record's chunk holds the record (56 + 44 x N bytes) followed by
// its keys in three regions, each sequence taking its own consecutive part:
//   1. the head's K keys of 8 bytes (key word, slot), then their K records
//      of 4 bytes;
//   2. each slot's M keys of 8 bytes, slot after slot;
//   3. each slot's M option records of B bytes, slot after slot.
// The older layout keeps shorter list entries and raw option data per
// slot, from which records of one or two keys are built.

#include <algorithm>
#include <cstring>
#include <memory>

#include "media/projects/projreader/FilterList.h"
#include "media/projects/projreader/Reader.h"

namespace projreader {

namespace {

// Reads the project's "sflt" list into a filter list block and a set of filter records.
// zveOpenFilter finds the list and its "vfhd" part and hands both to the reader for the version;
// each reader takes the filter list first, then the number of records from "vfbd", then one "vffr"
// list per record. The older layout needs this order, because BuildRecord35 looks up each slot's
// filter in the finished list. Results stay in local pointers until the last record is read and
// pass to filters together, so a failed read leaves filters unchanged.
constexpr uint64_t kStoredEntry = 308;

// Frees by the counts in the record, so a builder must keep each count in step with its array.
// Null arrays are skipped whatever the count says.
void FreeRecord(DVPFILTERREC* record) {
    if (!record)
        return;
    if (record->keys) {
        for (DWORD k = 0; k < record->KeyCount(); ++k)
            delete[] record->keys[k].record;
        delete[] record->keys;
    }
    if (record->slots) {
        for (DWORD s = 0; s < record->SlotCount(); ++s) {
            DVPFILTERSLOT& slot = record->slots[s];
            if (!slot.keys)
                continue;
            for (DWORD k = 0; k < slot.KeyCount(); ++k)
                delete[] slot.keys[k].record;
            delete[] slot.keys;
        }
        delete[] record->slots;
    }
    delete record;
}

// The list may hold null for records that were not reached; FreeRecord returns at once for those.
void FreeBodies(DVPFILTERBODIES* bodies) {
    if (!bodies)
        return;
    if (bodies->records) {
        for (DWORD k = 0; k < bodies->count; ++k)
            FreeRecord(bodies->records[k]);
        delete[] bodies->records;
    }
    delete bodies;
}

// bad stands for wrong contents or a failed read, memory for a failed allocation; the two readers
// turn them into separate error codes.
enum class Outcome { ok, bad, memory };

// A "data" chunk that starts with its own size (which counts itself): the
// whole block, at least minimum bytes, never more than the chunk holds.
Outcome ReadSized(DvpFile& file, MMCKINFO& list, uint64_t minimum, std::unique_ptr<BYTE[]>& block,
                  uint64_t& size) {
    MMCKINFO data;
    if (!file.FindChunk(data, list, Id("data")))
        return Outcome::bad;
    BYTE word[4];
    if (file.Left(data, list) < 4 || !file.Read(word, 4))
        return Outcome::bad;
    size = DvpStored<4>{{word[0], word[1], word[2], word[3]}}.U32(0);
    // The size counts the four bytes already read, so it is held against the whole chunk and not
    // against what is left. minimum must be 4 or more, or size - 4 below could wrap.
    if (size < minimum || size > file.Holds(data, list))
        return Outcome::bad;
    block.reset(new (std::nothrow) BYTE[size]());
    if (!block)
        return Outcome::memory;
    std::memcpy(block.get(), word, 4);
    if (!file.Read(block.get() + 4, size - 4))
        return Outcome::bad;
    file.Ascend(data);
    return Outcome::ok;
}

DWORD Le32(const BYTE* p) {
    return static_cast<DWORD>(p[0]) | (static_cast<DWORD>(p[1]) << 8) | (static_cast<DWORD>(p[2]) << 16) |
           (static_cast<DWORD>(p[3]) << 24);
}

// The filter bodies' place holders, checked against their count.
Outcome ReadBodies(DvpFile& file, MMCKINFO& sflt, std::unique_ptr<DVPFILTERBODIES>& bodies) {
    MMCKINFO vfbd;
    if (!file.FindList(vfbd, sflt, Id("vfbd")))
        return Outcome::bad;
    std::unique_ptr<BYTE[]> block;
    uint64_t size = 0;
    const Outcome got = ReadSized(file, vfbd, 8, block, size);
    if (got != Outcome::ok)
        return got;
    file.Ascend(vfbd);
    const uint64_t m = Le32(block.get() + 4);
    // Behind its size and count the chunk has one 4-byte place per record, so three records need 8
    // + 4 * 3 = 20 bytes. The values in those places are not used; a list of null pointers is made
    // in their stead.
    if (size != 8 + 4 * m)
        return Outcome::bad;
    bodies.reset(new (std::nothrow) DVPFILTERBODIES{static_cast<DWORD>(size), 0, nullptr});
    if (!bodies)
        return Outcome::memory;
    if (m) {
        bodies->records = new (std::nothrow) DVPFILTERREC*[m]();
        if (!bodies->records)
            return Outcome::memory;
    }
    bodies->count = static_cast<DWORD>(m);
    return Outcome::ok;
}

// Each key takes 8 bytes in words, of which the first 4 are kept; its record lies at recordSize *
// k in records. With a recordSize of 0 the keys get no record. A failure leaves the finished keys
// in *keys, so the caller must store the count before it gives up, or FreeRecord will miss them.
Outcome BuildKeys(DVPFILTERKEY** keys, uint64_t count, const BYTE* words, const BYTE* records,
                  uint64_t recordSize) {
    *keys = NewZeroedArray<DVPFILTERKEY>(count);
    if (!*keys)
        return Outcome::memory;
    for (uint64_t k = 0; k < count; ++k) {
        (*keys)[k].word = Le32(words + 8 * k);
        if (!recordSize)
            continue;
        (*keys)[k].record = new (std::nothrow) BYTE[recordSize];
        if (!(*keys)[k].record)
            return Outcome::memory;
        std::memcpy((*keys)[k].record, records + recordSize * k, recordSize);
    }
    return Outcome::ok;
}

// Reads one "vffr" list in two steps: the fixed part with its slots, then the key regions behind
// it as one block. The length of the regions is added up from the stored counts and held against
// the chunk before they are read.
Outcome ReadRecord40(DvpFile& file, MMCKINFO& sflt, DVPFILTERREC** out) {
    MMCKINFO vffr;
    if (!file.FindList(vffr, sflt, Id("vffr")))
        return Outcome::bad;
    MMCKINFO data;
    if (!file.FindChunk(data, vffr, Id("data")))
        return Outcome::bad;
    BYTE word[4];
    if (file.Left(data, vffr) < 4 || !file.Read(word, 4))
        return Outcome::bad;
    const uint64_t size = Le32(word);
    if (size < 56 || size > file.Holds(data, vffr))
        return Outcome::bad;
    std::unique_ptr<BYTE[]> stored(new (std::nothrow) BYTE[size]);
    if (!stored)
        return Outcome::memory;
    std::memcpy(stored.get(), word, 4);
    if (!file.Read(stored.get() + 4, size - 4))
        return Outcome::bad;
    const uint64_t n = Le32(stored.get() + 52);
    // The size must agree with the slot count: two slots need 56 + 44 * 2 = 144 bytes.
    if (size != 56 + 44 * n)
        return Outcome::bad;

    auto record =
        std::unique_ptr<DVPFILTERREC, void (*)(DVPFILTERREC*)>(NewZeroed<DVPFILTERREC>(), FreeRecord);
    if (!record)
        return Outcome::memory;
    std::memcpy(record->bytes, stored.get(), 56);
    record->SetU32(40, 0);
    // Counts are taken away until the keys they count are built, so that a
    // record freed half way frees only what it holds.
    const uint64_t k = record->KeyCount();
    record->SetU32(36, 0);
    record->SetU32(52, 0);
    if (n) {
        record->slots = NewZeroedArray<DVPFILTERSLOT>(n);
        if (!record->slots)
            return Outcome::memory;
    }
    // The slot count can stand from here on, since a slot that is still zeroed has no keys to
    // free.
    record->SetU32(52, static_cast<DWORD>(n));
    const uint64_t left = file.Left(data, vffr);
    uint64_t trailing = 12 * k;
    std::unique_ptr<uint64_t[]> counts(new (std::nothrow) uint64_t[n ? n : 1]);
    if (!counts)
        return Outcome::memory;
    // The loop also stops once trailing exceeds left. counts is then not filled to its end, but
    // the test behind the loop refuses the record before it is used.
    for (uint64_t s = 0; s < n && trailing <= left; ++s) {
        DVPFILTERSLOT& slot = record->slots[s];
        std::memcpy(slot.bytes, stored.get() + 56 + 44 * s, 44);
        slot.SetU32(36, 0);
        const uint64_t m = slot.KeyCount(), b = slot.OptionSize();
        counts[s] = m;
        slot.SetU32(32, 0);
        if (b && !m)
            return Outcome::bad;
        // Each term is bounded before it is added, so the sum cannot wrap.
        if (m > left || (b && m > left / b))
            return Outcome::bad;
        trailing += 8 * m + b * m;
    }
    if (trailing > left)
        return Outcome::bad;
    std::unique_ptr<BYTE[]> data3(new (std::nothrow) BYTE[trailing ? trailing : 1]);
    if (!data3)
        return Outcome::memory;
    if (!file.Read(data3.get(), trailing))
        return Outcome::bad;
    file.Ascend(data);
    file.Ascend(vffr);

    const BYTE* region = data3.get();
    if (k) {
        const Outcome got = BuildKeys(&record->keys, k, region, region + 8 * k, 4);
        // Set before the outcome is looked at, so that FreeRecord also frees keys from a build
        // that broke off.
        record->SetU32(36, static_cast<DWORD>(k));
        if (got != Outcome::ok)
            return got;
        // The first key is put at 0 and the last at the end position, whatever was stored. With a
        // single key the second line wins.
        record->keys[0].word = 0;
        record->keys[k - 1].word = record->EndPosition();
    }
    // Two offsets walk the slot regions side by side. With k = 2, one slot of 1 key and 4 option
    // bytes and one of 3 keys and 10 option bytes, keys starts at 24 and options at 24 + 8 * 4 =
    // 56. The options end at 56 + 4 + 30 = 90, the value of trailing.
    uint64_t keys = 12 * k;
    uint64_t options = 12 * k;
    for (uint64_t s = 0; s < n; ++s)
        options += 8 * counts[s];
    for (uint64_t s = 0; s < n; ++s) {
        DVPFILTERSLOT& slot = record->slots[s];
        const uint64_t m = counts[s], b = slot.OptionSize();
        if (!m)
            continue;
        const Outcome got = BuildKeys(&slot.keys, m, region + keys, region + options, b);
        slot.SetU32(32, static_cast<DWORD>(m));
        if (got != Outcome::ok)
            return got;
        keys += 8 * m;
        options += b * m;
    }
    *out = record.release();
    return Outcome::ok;
}

int Filters40(DVPREADER& reader, MMCKINFO& sflt, MMCKINFO& vfhd) {
    DvpFile& file = reader.file;
    DVPFILTERS* filters = reader.sections->filters;
    std::unique_ptr<BYTE[]> stored;
    uint64_t size = 0;
    Outcome got = ReadSized(file, vfhd, DVP_FILTERLIST_HEAD, stored, size);
    std::unique_ptr<BYTE[]> list;
    std::unique_ptr<DVPFILTERBODIES> bodies;
    uint64_t n = 0;
    if (got == Outcome::ok) {
        // "vfhd" must be left before ReadBodies looks for its neighbour "vfbd" inside "sflt".
        file.Ascend(vfhd);
        n = Le32(stored.get() + 8);
        // The head and every entry must be stored in full.
        if (size < DVP_FILTERLIST_HEAD + kStoredEntry * n)
            got = Outcome::bad;
    }
    if (got == Outcome::ok) {
        list.reset(new (std::nothrow) BYTE[DVP_FILTERLIST_HEAD + DVP_FILTERLIST_ENTRY * n]());
        if (!list)
            got = Outcome::memory;
    }
    if (got == Outcome::ok) {
        std::memcpy(list.get(), stored.get(), DVP_FILTERLIST_HEAD);
        // The copied head still carries the stored size, which was counted with the stored
        // entries, so the size word is written anew for the catalog's entry size.
        DvpFilterListSetSize(list.get(), n);
        // Stored and new entries each have their own stride. The block was zeroed, so whatever an
        // entry has behind the stored 308 bytes stays 0.
        for (uint64_t i = 0; i < n; ++i)
            std::memcpy(list.get() + DVP_FILTERLIST_HEAD + DVP_FILTERLIST_ENTRY * i,
                        stored.get() + DVP_FILTERLIST_HEAD + kStoredEntry * i, kStoredEntry);
        stored.reset();
        // The upper half of the word at 4 is the major version: 0x00040001 passes with 4,
        // 0x00050000 is refused.
        if ((Le32(list.get() + 4) >> 16) > 4)
            got = Outcome::bad;
    }
    if (got == Outcome::ok)
        got = ReadBodies(file, sflt, bodies);
    // got is tested first because bodies may still be null after an earlier failure.
    for (DWORD k = 0; got == Outcome::ok && k < bodies->count; ++k)
        got = ReadRecord40(file, sflt, &bodies->records[k]);
    if (got != Outcome::ok) {
        // Released by hand, since the pointer's own delete would free the struct and leave the
        // records behind.
        FreeBodies(bodies.release());
        Fail(got == Outcome::memory ? C32ERR_NOMEMORY : C32ERR_BADPROJECT, kModBegin);
        return 0;
    }
    file.Ascend(sflt);
    filters->list = list.release();
    filters->bodies = bodies.release();
    return 1;
}

// A terminated text of at most size - 1 characters from a field of
// fieldSize bytes.
void CopyText(BYTE* to, size_t size, const BYTE* from, size_t fieldSize) {
    // A field may be full and have no terminator, so reading also stops at the field's end. A
    // 76-byte field going into 64 bytes gives at most 63 characters.
    const size_t limit = std::min(size - 1, fieldSize);
    size_t length = 0;
    while (length < limit && from[length])
        ++length;
    std::memcpy(to, from, length);
    to[length] = 0;
}

// Byte sizes of the older layout's list head, list entry, filter record and slot. A record with
// two slots takes 352 + 28 * 2 = 408 bytes, and the slots' data follow it.
constexpr uint64_t kOldHead = 16;
constexpr uint64_t kOldEntry = 200;
constexpr uint64_t kOldRecord = 352;
constexpr uint64_t kOldSlot = 28;

// The older layout's filter record, with its slots' data behind it, into a
// record of one or two keys a slot.
Outcome BuildRecord35(const BYTE* stored, const BYTE* data, const BYTE* list, uint64_t entries,
                      DVPFILTERREC** out) {
    // The caller has checked that stored holds n slots and that data holds the sum of their
    // lengths; neither is checked again here.
    const DvpStored<kOldRecord>& head = *reinterpret_cast<const DvpStored<kOldRecord>*>(stored);
    const uint64_t n = head.U32(348);
    auto record =
        std::unique_ptr<DVPFILTERREC, void (*)(DVPFILTERREC*)>(NewZeroed<DVPFILTERREC>(), FreeRecord);
    if (!record)
        return Outcome::memory;
    record->SetU32(0, static_cast<DWORD>(56 + 44 * n));
    record->SetU32(4, head.U32(4));
    record->SetU32(8, head.U32(8));
    record->SetU32(48, head.U32(344));
    if (n) {
        record->slots = NewZeroedArray<DVPFILTERSLOT>(n);
        if (!record->slots)
            return Outcome::memory;
    }
    record->SetU32(52, static_cast<DWORD>(n));
    // The option space of all slots: without any, no slot gets keys.
    uint64_t space = 0;
    // This first pass checks the slots and fills their fixed fields. Keys wait for the second
    // pass, when the option space is known.
    for (uint64_t s = 0; s < n; ++s) {
        const BYTE* old = stored + kOldRecord + kOldSlot * s;
        const DWORD index = Le32(old + 4);
        // Slots name their filter by its place in the list counted from 1, so 0 and numbers above
        // entries are refused before the entry's address is formed.
        if (index == 0 || index > entries)
            return Outcome::bad;
        const BYTE* entry = list + DVP_FILTERLIST_HEAD + DVP_FILTERLIST_ENTRY * (index - 1);
        const DWORD b = Le32(entry + 16);
        const bool twoKeys = (Le32(entry + 4) & 0x20) != 0;
        // m is the number of data bytes per key. With the 0x20 bit set the slot's data hold two
        // halves, so a length of 20 gives two keys of 10 bytes each.
        const uint64_t m = twoKeys ? (old[0] | (old[1] << 8)) / 2u : (old[0] | (old[1] << 8));
        // The second pass copies m bytes into a record of b bytes, so m must not exceed b.
        if (m > b)
            return Outcome::bad;
        DVPFILTERSLOT& slot = record->slots[s];
        slot.SetU32(0, index);
        slot.SetU32(4, b);
        CopyText(slot.bytes + 8, 16, entry + 24, 16);
        space += twoKeys ? 2 * uint64_t{b} : b;
    }
    if (!space) {
        *out = record.release();
        return Outcome::ok;
    }
    const BYTE* next = data;
    for (uint64_t s = 0; s < n; ++s) {
        const BYTE* old = stored + kOldRecord + kOldSlot * s;
        const DWORD length = old[0] | (old[1] << 8);
        DVPFILTERSLOT& slot = record->slots[s];
        const BYTE* entry = list + DVP_FILTERLIST_HEAD + DVP_FILTERLIST_ENTRY * (slot.U32(0) - 1);
        const bool twoKeys = (Le32(entry + 4) & 0x20) != 0;
        const DWORD b = slot.OptionSize();
        const DWORD keys = twoKeys ? 2 : 1;
        const DWORD m = twoKeys ? length / 2 : length;
        // The 29 stored here is also the word given to the second key below.
        slot.SetU32(28, 29);
        // The count is set before the keys exist. FreeRecord copes with that, as it skips a null
        // key array, and a zeroed array holds null records.
        slot.SetU32(32, keys);
        if (b) {
            slot.keys = NewZeroedArray<DVPFILTERKEY>(keys);
            if (!slot.keys)
                return Outcome::memory;
            for (DWORD k = 0; k < keys; ++k) {
                slot.keys[k].word = k ? 29 : 0;
                // Zeroed, so the bytes behind a shorter m stay 0.
                slot.keys[k].record = new (std::nothrow) BYTE[b]();
                if (!slot.keys[k].record)
                    return Outcome::memory;
                std::memcpy(slot.keys[k].record, next + m * k, m);
            }
        }
        // Steps over the full length: of 21 bytes for two keys, 10 go to each and the odd one is
        // passed over.
        next += length;
    }
    *out = record.release();
    return Outcome::ok;
}

// Rewrites the older list entry by entry into the catalog's layout, then reads each record chunk
// and has BuildRecord35 turn it into a record of the newer form.
int Filters35(DVPREADER& reader, MMCKINFO& sflt, MMCKINFO& vfhd) {
    DvpFile& file = reader.file;
    DVPFILTERS* filters = reader.sections->filters;
    std::unique_ptr<BYTE[]> stored;
    uint64_t size = 0;
    Outcome got = ReadSized(file, vfhd, kOldHead, stored, size);
    std::unique_ptr<BYTE[]> list;
    std::unique_ptr<DVPFILTERBODIES> bodies;
    LONG n = 0;
    if (got == Outcome::ok) {
        file.Ascend(vfhd);
        const LONG major = static_cast<LONG>(Le32(stored.get() + 4));
        n = static_cast<LONG>(Le32(stored.get() + 12));
        // A negative count is refused before it is widened to compute the size.
        if (major > 3 || n < 0 || size < kOldHead + kOldEntry * uint64_t(n))
            got = Outcome::bad;
        else {
            list.reset(new (std::nothrow) BYTE[DVP_FILTERLIST_HEAD + DVP_FILTERLIST_ENTRY * uint64_t(n)]());
            if (!list)
                got = Outcome::memory;
        }
        if (got == Outcome::ok) {
            BYTE* copy = list.get();
            DvpFilterListSetSize(copy, n);
            // Major and minor are packed in the form that Filters40 tests: 3 and 2 give
            // 0x00030002.
            const DWORD version = (static_cast<DWORD>(major) << 16) | (stored[8] | (stored[9] << 8));
            DvpStored<12> head{};
            head.SetU32(4, version);
            head.SetU32(8, static_cast<DWORD>(n));
            // Copies bytes 4 to 11 and leaves out the first four, where the size has just been
            // set.
            std::memcpy(copy + 4, head.bytes + 4, 8);
            for (LONG i = 0; i < n; ++i) {
                const BYTE* from = stored.get() + kOldHead + kOldEntry * i;
                auto& to = *reinterpret_cast<DvpStored<DVP_FILTERLIST_ENTRY>*>(copy + DVP_FILTERLIST_HEAD +
                                                                               DVP_FILTERLIST_ENTRY * i);
                to.SetU32(0, DVP_FILTERLIST_ENTRY);
                const DWORD kind = Le32(from + 4);
                // Kind 4 is rewritten as 1 and other kinds are kept. BuildRecord35 tests the 0x20
                // bit in this same word.
                to.SetU32(4, kind == 4 ? 1 : kind);
                to.SetU32(8, version);
                to.SetU32(12, from[16] | (from[17] << 8));
                // BuildRecord35 takes a slot's option size from place 16 and its text from place
                // 24, so both must be filled before records are built.
                to.SetU32(16, from[24] | (from[25] << 8));
                to.SetU32(20, Le32(from + 28));
                CopyText(to.bytes + 24, 16, from + 32, 16);
                CopyText(to.bytes + 40, 64, from + 48, 48);
                CopyText(to.bytes + 168, 64, from + 96, 76);
                to.SetU32(296, Le32(from + 172));
                // Two stored words become bits: nonzero at 184 gives 4, nonzero at 188 gives 8,
                // and both give 12.
                to.SetU32(300, (Le32(from + 184) ? 4 : 0) + (Le32(from + 188) ? 8 : 0));
            }
            stored.reset();
        }
    }
    if (got == Outcome::ok)
        got = ReadBodies(file, sflt, bodies);
    for (DWORD k = 0; got == Outcome::ok && k < bodies->count; ++k) {
        MMCKINFO vffr;
        if (!file.FindList(vffr, sflt, Id("vffr"))) {
            got = Outcome::bad;
            break;
        }
        std::unique_ptr<BYTE[]> record;
        uint64_t length = 0;
        // The record and its slots' data follow each other in one chunk.
        MMCKINFO data;
        BYTE word[4];
        if (!file.FindChunk(data, vffr, Id("data")) || file.Left(data, vffr) < 4 || !file.Read(word, 4)) {
            got = Outcome::bad;
            break;
        }
        length = Le32(word);
        const uint64_t holds = file.Holds(data, vffr);
        // The minimum of 352 also makes sure that the slot count at 348 lies inside the block.
        if (length < kOldRecord || length > holds) {
            got = Outcome::bad;
            break;
        }
        std::unique_ptr<BYTE[]> head(new (std::nothrow) BYTE[length]);
        if (!head) {
            got = Outcome::memory;
            break;
        }
        std::memcpy(head.get(), word, 4);
        if (!file.Read(head.get() + 4, length - 4)) {
            got = Outcome::bad;
            break;
        }
        const uint64_t slots = Le32(head.get() + 348);
        if (length != kOldRecord + kOldSlot * slots) {
            got = Outcome::bad;
            break;
        }
        // Each slot starts with the 16-bit length of its data. The sum must fit in what the chunk
        // has behind the record; holds - length cannot wrap, since length was checked against
        // holds.
        uint64_t sum = 0;
        for (uint64_t s = 0; s < slots; ++s)
            sum += head[kOldRecord + kOldSlot * s] | (head[kOldRecord + kOldSlot * s + 1] << 8);
        if (sum > holds - length) {
            got = Outcome::bad;
            break;
        }
        record.reset(new (std::nothrow) BYTE[sum ? sum : 1]);
        if (!record) {
            got = Outcome::memory;
            break;
        }
        if (!file.Read(record.get(), sum)) {
            got = Outcome::bad;
            break;
        }
        // Both levels are left so that the next turn can find the next "vffr" in "sflt".
        file.Ascend(data);
        file.Ascend(vffr);
        got = BuildRecord35(head.get(), record.get(), list.get(), static_cast<uint64_t>(n),
                            &bodies->records[k]);
    }
    if (got != Outcome::ok) {
        FreeBodies(bodies.release());
        Fail(got == Outcome::memory ? C32ERR_NOMEMORY : C32ERR_BADPROJECT, kModOld);
        return 0;
    }
    file.Ascend(sflt);
    filters->list = list.release();
    filters->bodies = bodies.release();
    return 1;
}

} // namespace

// The bodies go through FreeBodies because they own records with keys and slots; the list is one
// plain byte array.
void FreeFilters(DVPFILTERS* filters) {
    if (!filters)
        return;
    FreeBodies(filters->bodies);
    delete[] filters->list;
    delete filters;
}

// Returns 1 on success and 0 on failure. The reader is entered with the file inside "vfhd", takes
// the list's data chunk from there and then ascends.
KN_EXTERN_C int zveOpenFilter() {
    if (!ReadyForSection(kSectionFilters))
        return 0;
    DVPREADER& reader = Reader();
    DvpFile& file = reader.file;
    // Errors found here go under the same module as those of the reader chosen below.
    const int module = reader.version == 35 ? kModOld : kModBegin;
    MMCKINFO sflt, vfhd;
    if (!file.FindList(sflt, reader.form, Id("sflt")) || !file.FindList(vfhd, sflt, Id("vfhd"))) {
        Fail(C32ERR_BADPROJECT, module);
        return 0;
    }
    return reader.version == 35 ? Filters35(reader, sflt, vfhd) : Filters40(reader, sflt, vfhd);
}

} // namespace projreader
