// Paths, titles, colours and the scratch pad. The older layout keeps its
// titles per track and no colour section: colours are made from the colour
// items of the tracks.

#include <algorithm>
#include <cstring>
#include <memory>

#include "media/projects/projreader/Reader.h"

namespace projreader {

namespace {

// Fills the path, title, colour and scratch records of the open project from lists in its file.
// Control enters through the zveOpen functions, which ask ReadyForSection first, then read through
// the shared reader's file position and return 1, or record an error with Fail and return 0.
// Titles and colours split on reader.version: for version 35 they are counted from the track
// items, so the project's own section must have been read before. Stored counts are checked
// against the bytes left before memory is taken for them. The Free functions release the records
// together with the arrays they own.
bool ReadExact(DvpFile& file, MMCKINFO& parent, FOURCC id, void* record, uint64_t size) {
    MMCKINFO chunk;
    if (!file.FindChunk(chunk, parent, id) || !ReadRecord(file, chunk, parent, record, size, size))
        return false;
    file.Ascend(chunk);
    return true;
}

} // namespace

// Works on a half-filled record too: pointers that are still null are simply skipped by delete[].
void FreePaths(DVPPATHS* paths) {
    if (!paths)
        return;
    delete[] paths->ids;
    delete[] paths->sizes;
    delete[] paths->paths;
    delete paths;
}

// Fills the record already waiting in the sections. The chunks are read in the order vpfh, idvp,
// szvp and then one dtvp for each path.
KN_EXTERN_C int zveOpenPath() {
    if (!ReadyForSection(kSectionPaths))
        return 0;
    DVPREADER& reader = Reader();
    DvpFile& file = reader.file;
    DVPPATHS* paths = reader.sections->paths;
    MMCKINFO spth;
    if (!file.FindList(spth, reader.form, Id("spth"))) {
        Fail(C32ERR_BADPROJECT, kModBegin);
        return 0;
    }
    // The record itself stays in the sections after a failure, so its pointers are set to null
    // here. Otherwise a later FreePaths would delete the same arrays a second time.
    auto failed = [&](int code) {
        delete[] paths->ids;
        delete[] paths->sizes;
        delete[] paths->paths;
        paths->ids = paths->sizes = nullptr;
        paths->paths = nullptr;
        Fail(code, kModBegin);
        return 0;
    };
    // The version must be exactly 3, while a header size below 12 is accepted and only a larger
    // one is refused.
    if (!ReadExact(file, spth, Id("vpfh"), paths->header.bytes, 12) || paths->header.Version() != 3 ||
        paths->header.HeaderSize() > 12)
        return failed(C32ERR_BADPROJECT);
    const uint64_t n = paths->header.Count();
    if (!n) {
        file.Ascend(spth);
        return 1;
    }
    // A path takes at least 860 bytes, 8 for the chunk header and 852 for the record, so 10 paths
    // need 8600 bytes left in the list. This runs before the allocations so that a damaged count
    // cannot ask for memory the file could never fill.
    if (n * (8 + 852) > file.Left(spth, reader.form))
        return failed(C32ERR_BADPROJECT);
    paths->ids = new (std::nothrow) WORD[n]();
    paths->sizes = new (std::nothrow) WORD[n]();
    paths->paths = NewZeroedArray<DVPPATH>(n);
    if (!paths->ids || !paths->sizes || !paths->paths)
        return failed(C32ERR_NOMEMORY);
    // Both arrays hold one two-byte word per path, so 3 paths make chunks of 6 bytes.
    if (!ReadExact(file, spth, Id("idvp"), paths->ids, 2 * n) ||
        !ReadExact(file, spth, Id("szvp"), paths->sizes, 2 * n))
        return failed(C32ERR_BADPROJECT);
    // ReadExact leaves each chunk behind it, so the same id finds the next path on the next round.
    for (uint64_t i = 0; i < n; ++i)
        if (!ReadExact(file, spth, Id("dtvp"), paths->paths[i].bytes, 852))
            return failed(C32ERR_BADPROJECT);
    file.Ascend(spth);
    return 1;
}

// Count() drives the release of the texts, so while the array is set the count must equal its
// length. Titles that were never reached have a null text, because the array starts zeroed.
void FreeTitles(DVPTITLES* titles) {
    if (!titles)
        return;
    if (titles->titles) {
        for (WORD i = 0; i < titles->Count(); ++i)
            delete[] titles->titles[i].text;
        delete[] titles->titles;
    }
    delete titles;
}

namespace {

// A title read after the array was made fails the whole section: its
// record goes and the slot is emptied.
int TitlesFailed(DVPREADER& reader, int code, int module) {
    FreeTitles(reader.sections->titles);
    // The slot must not go on pointing at the freed record; zveOpenTitle tests it for null.
    reader.sections->titles = nullptr;
    Fail(code, module);
    return 0;
}

// A text chunk into a block of its length and 32 more zero bytes.
bool ReadTitleText(DvpFile& file, MMCKINFO& chunk, MMCKINFO& parent, uint64_t length, char** text,
                   bool* memory) {
    // The length comes from the file, so it is held against the bytes left before a block of that
    // size is requested.
    if (file.Left(chunk, parent) < length)
        return false;
    // A length of 5 gives 37 bytes, and the 32 zeros behind the text end it even when the stored
    // text has no terminator.
    char* block = new (std::nothrow) char[length + 32]();
    // The flag tells the caller that memory ran out; the other failures leave it alone and count
    // as a bad project. In either case *text is not touched.
    if (!block) {
        *memory = true;
        return false;
    }
    if (!file.Read(block, length)) {
        delete[] block;
        return false;
    }
    *text = block;
    return true;
}

// Expects the position inside the stil list that zveOpenTitle has found. A vtmr list gives the
// version and the count, then one vttl list follows for each title.
int ReadTitles40(DVPREADER& reader, MMCKINFO& stil) {
    DvpFile& file = reader.file;
    DVPTITLES* titles = reader.sections->titles;
    MMCKINFO vtmr, data;
    if (!file.FindList(vtmr, stil, Id("vtmr")) || !file.FindChunk(data, vtmr, Id("data")) ||
        !ReadRecord(file, data, vtmr, titles->bytes, 12, 12))
        return TitlesFailed(reader, C32ERR_BADPROJECT, kModBegin);
    file.Ascend(data);
    file.Ascend(vtmr);
    // Whatever the file stores at offset 8 is dropped, only the first eight bytes of the header
    // are kept.
    titles->SetU32(8, 0);
    if (titles->Version() != DVPTITLES_VERSION)
        return TitlesFailed(reader, C32ERR_BADPROJECT, kModBegin);
    const WORD count = titles->Count();
    if (!count) {
        file.Ascend(stil);
        return 1;
    }
    // The least a title takes is 180 bytes: 12 for the list header, 8 for the chunk header and 160
    // for the record. 100 titles therefore need 18000 bytes left.
    if (uint64_t{count} * (12 + 8 + 160) > file.Left(stil, reader.form))
        return TitlesFailed(reader, C32ERR_BADPROJECT, kModBegin);
    // The zeroed array lets TitlesFailed run at any point of the loop below, since unread titles
    // have no text to free.
    titles->titles = NewZeroedArray<DVPTITLE>(count);
    if (!titles->titles)
        return TitlesFailed(reader, C32ERR_NOMEMORY, kModBegin);
    for (WORD i = 0; i < count; ++i) {
        DVPTITLE& title = titles->titles[i];
        MMCKINFO vttl;
        if (!file.FindList(vttl, stil, Id("vttl")) || !file.FindChunk(data, vttl, Id("data")) ||
            !ReadRecord(file, data, vttl, title.bytes, 160, 160))
            return TitlesFailed(reader, C32ERR_BADPROJECT, kModBegin);
        // When the word at 136 is set, the signed value at 152 may not lie below the one at 148:
        // 10 and 10 pass, 10 and 9 fail. With a zero at 136 the pair is not looked at.
        if (title.U32(136) && title.I32(152) < title.I32(148))
            return TitlesFailed(reader, C32ERR_BADPROJECT, kModBegin);
        title.SetU32(28, 0);
        // The text follows the record in the same chunk.
        const uint64_t length = title.TextLength();
        if (length) {
            // The seek is made from the start of the chunk's data, so the text begins right behind
            // the 160 bytes of the record.
            if (!file.Seek(uint64_t{data.dwDataOffset} + 160))
                return TitlesFailed(reader, C32ERR_BADPROJECT, kModBegin);
            bool memory = false;
            if (!ReadTitleText(file, data, vttl, length, &title.text, &memory))
                return TitlesFailed(reader, memory ? C32ERR_NOMEMORY : C32ERR_BADPROJECT, kModBegin);
        }
        // The inner chunk is left before its list, so that the next search starts behind the whole
        // title.
        file.Ascend(data);
        file.Ascend(vttl);
    }
    file.Ascend(stil);
    return 1;
}

// The older layout's 136-byte title into a zeroed current one.
void ConvertTitle35(const DvpStored<136>& from, DVPTITLE& to) {
    // Values move by byte offset, and many change place, such as 124 to 12. Offsets not written
    // here keep the zero they had, which is why the target has to arrive zeroed.
    to.SetU16(0, from.U16(0));
    to.SetU32(4, from.U32(4));
    to.SetU32(8, from.U32(8));
    to.SetU32(12, from.U32(124));
    to.SetU16(16, from.U16(128));
    to.SetU16(18, from.U16(120));
    to.SetU32(20, from.U32(112));
    const DWORD bits = from.U32(108);
    // Each of the four tested bits sets a flag of its own when it is on and bit 0 when it is off.
    // With bits 0x6 and code 1 the result is 0x10070011.
    DWORD flags = 0x10020000;
    flags |= (bits & 0x2) ? 0x10000 : 1;
    flags |= (bits & 0x4) ? 0x40000 : 1;
    flags |= (bits & 0x1) ? 0x100000 : 1;
    flags |= (bits & 0x8) ? 0x400000 : 1;
    const DWORD code = from.U32(96);
    // Codes other than 1 and 2, zero included, give 0x40.
    flags |= code == 1 ? 0x10 : code == 2 ? 0x20 : 0x40;
    to.SetU32(24, flags);
    // The stored word is held within 1 to 128: 0 becomes 1 and 300 becomes 128.
    to.SetU16(32, static_cast<WORD>(std::clamp<int>(from.U16(12), 1, 128)));
    to.SetU32(40, 0);
    to.SetU32(44, from.U32(76));
    to.SetU32(48, from.U32(88));
    to.SetU32(52, 1);
    to.SetU32(56, from.U32(84));
    // This value and the next are stored in units ten times larger, so 25 becomes 250.
    to.SetU32(60, from.U32(100) * 10);
    to.SetU32(64, from.U32(104) * 10);
    to.SetU32(68, 0);
    to.SetU32(72, from.U32(80));
    // Old bytes 16 to 75 land in 76 to 135 and stop just short of offset 136.
    std::memcpy(to.bytes + 76, from.bytes + 16, 60);
    // Offset 136 stays zero, so the order that ReadTitles40 demands of 148 and 152 does not apply
    // to a converted title, where 148 is 1 and 152 is 0.
    to.SetU32(140, 1);
    to.SetU32(144, 2);
    to.SetU32(148, 1);
}

// Tracks whose titles the older layout keeps: items, and a first item that
// does not hold 2 in its first word.
bool HoldsTitles(const DVPPROJ& proj, int track) {
    // The order of the tests matters: the first item may be looked at only once the array is known
    // to exist and to hold at least one item.
    return proj.items[track] && proj.Track(track).ItemCount() > 0 && proj.items[track][0].U32(0) != 2;
}

// Works in two passes over the items, one to count the titles and one to read them. Both must
// apply the same tests, or next would run past the end of the array.
int ReadTitles35(DVPREADER& reader, MMCKINFO& stil) {
    DvpFile& file = reader.file;
    DVPTITLES* titles = reader.sections->titles;
    const DVPPROJ& proj = *reader.sections->project->proj;
    uint64_t count = 0;
    for (int i = 0; i < DVP_TRACKS; ++i) {
        if (!HoldsTitles(proj, i))
            continue;
        for (DWORD j = 0; j < proj.Track(i).ItemCount(); ++j)
            count += proj.items[i][j].Kind() == DVPITEM_TITLE;
    }
    // The count is kept in 16 bits: 65535 still fits, while 65536 would be stored as 0.
    if (count > 0xFFFF) {
        Fail(C32ERR_BADPROJECT, kModOld);
        return 0;
    }
    titles->SetU16(4, static_cast<WORD>(count));
    if (!count) {
        file.Ascend(stil);
        return 1;
    }
    titles->titles = NewZeroedArray<DVPTITLE>(count);
    if (!titles->titles) {
        // Without an array the record must not announce titles, so the count goes back to zero.
        titles->SetU16(4, 0);
        Fail(C32ERR_NOMEMORY, kModOld);
        return 0;
    }
    titles->SetU32(0, DVPTITLES_VERSION);
    // Runs on across the tracks, so titles lie in track order and, within a track, in item order.
    DWORD next = 0;
    for (int i = 0; i < DVP_TRACKS; ++i) {
        if (!HoldsTitles(proj, i))
            continue;
        MMCKINFO trak;
        // One trak list is used up for every track that passes HoldsTitles, even when none of its
        // items is a title. Skipping the search there would pair later tracks with the wrong
        // lists.
        if (!file.FindList(trak, stil, Id("trak")))
            return TitlesFailed(reader, C32ERR_BADPROJECT, kModOld);
        for (DWORD j = 0; j < proj.Track(i).ItemCount(); ++j) {
            if (proj.items[i][j].Kind() != DVPITEM_TITLE)
                continue;
            DVPTITLE& title = titles->titles[next++];
            MMCKINFO titl, chunk;
            if (!file.FindList(titl, trak, Id("titl")))
                return TitlesFailed(reader, C32ERR_BADPROJECT, kModOld);
            if (file.FindChunk(chunk, titl, Id("data"))) {
                DvpStored<136> old{};
                if (!ReadRecord(file, chunk, titl, old.bytes, 136, 136))
                    return TitlesFailed(reader, C32ERR_BADPROJECT, kModOld);
                file.Ascend(chunk);
                ConvertTitle35(old, title);
            } else {
                // The failed search has moved the position, so it goes back to the first chunk of
                // the list, 4 bytes in, behind the list type. The title keeps its zeroed record
                // and may still have a text.
                file.Seek(uint64_t{titl.dwDataOffset} + 4);
            }
            if (file.FindChunk(chunk, titl, Id("text"))) {
                bool memory = false;
                // The text's length is the size of its chunk here, whereas ReadTitles40 takes it
                // from the title's record.
                if (!ReadTitleText(file, chunk, titl, chunk.cksize, &title.text, &memory))
                    return TitlesFailed(reader, memory ? C32ERR_NOMEMORY : C32ERR_BADPROJECT, kModOld);
                file.Ascend(chunk);
            }
            file.Ascend(titl);
        }
        file.Ascend(trak);
    }
    file.Ascend(stil);
    return 1;
}

} // namespace

KN_EXTERN_C int zveOpenTitle() {
    if (!ReadyForSection(kSectionTitles))
        return 0;
    DVPREADER& reader = Reader();
    // TitlesFailed empties this slot, so a record cannot be taken for granted.
    if (!reader.sections->titles) {
        Fail(C32ERR_BADARGUMENT, kModBegin);
        return 0;
    }
    MMCKINFO stil;
    if (!reader.file.FindList(stil, reader.form, Id("stil"))) {
        Fail(C32ERR_BADPROJECT, reader.version == 35 ? kModOld : kModBegin);
        return 0;
    }
    return reader.version == 35 ? ReadTitles35(reader, stil) : ReadTitles40(reader, stil);
}

namespace {

// Takes the count separately because a half-built array is not yet in the colours record. Colours
// that were not reached have null keys and are passed over.
void FreeColourArray(LONG count, DVPCOLOUR* colours) {
    if (!colours)
        return;
    for (LONG i = 0; i < count; ++i) {
        DVPCOLOUR& colour = colours[i];
        if (!colour.keys)
            continue;
        // Each value is a block of its own, so the values go before the array that points to them.
        for (DWORD k = 0; k < colour.KeyCount(); ++k)
            delete colour.keys[k].value;
        delete[] colour.keys;
    }
    delete[] colours;
}

// The new array belongs to this function until everything has been read. Only then is it handed to
// the record in the sections, so a failure leaves that record without a half-read array.
int ReadColours40(DVPREADER& reader) {
    DvpFile& file = reader.file;
    DVPCOLOURS* colours = reader.sections->colours;
    MMCKINFO colo, ccmg, data;
    if (!file.FindList(colo, reader.form, Id("colo")) || !file.FindList(ccmg, colo, Id("ccmg"))) {
        Fail(C32ERR_BADPROJECT, kModBegin);
        return 0;
    }
    // Starting from zeros makes a missing data chunk mean no colours, which is a success.
    DvpStored<12> head{};
    if (file.FindChunk(data, ccmg, Id("data"))) {
        if (!ReadRecord(file, data, ccmg, head.bytes, 12, 12)) {
            Fail(C32ERR_BADPROJECT, kModBegin);
            return 0;
        }
        file.Ascend(data);
    }
    file.Ascend(ccmg);
    const LONG count = head.I32(4);
    *colours = DVPCOLOURS{};
    if (!count) {
        file.Ascend(colo);
        return 1;
    }
    const uint64_t size = head.U32(0);
    // The stored size must be 8 bytes plus 4 for each colour, so 3 colours demand 20. The sign is
    // tested first, because a negative count would turn into a huge one in the cast.
    if (count < 0 || size != 8 + 4 * uint64_t(count)) {
        Fail(C32ERR_BADPROJECT, kModBegin);
        return 0;
    }
    // Every colour is a list of its own, with its record in a chunk.
    if (uint64_t(count) * (12 + 8 + 36) > file.Left(colo, reader.form)) {
        Fail(C32ERR_BADPROJECT, kModBegin);
        return 0;
    }
    DVPCOLOUR* array = NewZeroedArray<DVPCOLOUR>(count);
    if (!array) {
        Fail(C32ERR_NOMEMORY, kModBegin);
        return 0;
    }
    // Failures inside the loop set this code and leave it, so that the array is freed in one place
    // below.
    int code = 0;
    for (LONG i = 0; i < count && !code; ++i) {
        DVPCOLOUR& colour = array[i];
        MMCKINFO dscc;
        if (!file.FindList(dscc, colo, Id("dscc")) || !file.FindChunk(data, dscc, Id("data")) ||
            !ReadRecord(file, data, dscc, colour.bytes, 36, 36) || colour.U32(0) != 36) {
            code = C32ERR_BADPROJECT;
            break;
        }
        colour.SetU32(28, 0);
        const uint64_t m = colour.KeyCount();
        if (m) {
            // A key takes 8 bytes and its value 4, so 5 keys need 60 bytes behind the record.
            if (file.Left(data, dscc) < m * 12) {
                colour.SetU32(24, 0);
                code = C32ERR_BADPROJECT;
                break;
            }
            std::unique_ptr<BYTE[]> keys(new (std::nothrow) BYTE[m * 8]);
            std::unique_ptr<BYTE[]> values(new (std::nothrow) BYTE[m * 4]);
            colour.keys = NewZeroedArray<DVPCOLOURKEY>(m);
            if (!keys || !values || !colour.keys) {
                // The key array may be missing or present at this point; a key count of zero keeps
                // FreeColourArray from walking it.
                colour.SetU32(24, 0);
                code = C32ERR_NOMEMORY;
                break;
            }
            // The file holds all the keys first and then all the values, not pairs.
            if (!file.Read(keys.get(), m * 8) || !file.Read(values.get(), m * 4)) {
                code = C32ERR_BADPROJECT;
                break;
            }
            // Key 2 is taken from byte 16 of the keys and byte 8 of the values. Only the first
            // four bytes of a stored key are kept.
            for (uint64_t k = 0; k < m && !code; ++k) {
                DWORD word, value;
                std::memcpy(&word, keys.get() + 8 * k, 4);
                std::memcpy(&value, values.get() + 4 * k, 4);
                colour.keys[k].word = word;
                colour.keys[k].value = new (std::nothrow) DWORD(value);
                if (!colour.keys[k].value)
                    code = C32ERR_NOMEMORY;
            }
        }
        file.Ascend(data);
        file.Ascend(dscc);
    }
    if (code) {
        FreeColourArray(count, array);
        Fail(code, kModBegin);
        return 0;
    }
    colours->size = static_cast<DWORD>(size);
    colours->count = count;
    colours->colours = array;
    file.Ascend(colo);
    return 1;
}

// The older layout keeps no colours: each colour item becomes a colour of
// two keys at its start and its last frame.
int ReadColours35(DVPREADER& reader) {
    // Works from the project's items alone and does not read the file, so the file position stays
    // where it was.
    DVPCOLOURS* colours = reader.sections->colours;
    const DVPPROJ& proj = *reader.sections->project->proj;
    uint64_t count = 0;
    for (int i = 0; i < DVP_TRACKS; ++i) {
        if (!proj.items[i])
            continue;
        for (DWORD j = 0; j < proj.Track(i).ItemCount(); ++j)
            count += proj.items[i][j].Kind() == DVPITEM_COLOUR;
    }
    *colours = DVPCOLOURS{};
    if (!count)
        return 1;
    // The count ends up in a signed LONG, which holds no more than this.
    if (count > 0x7FFFFFFF) {
        Fail(C32ERR_BADPROJECT, kModOld);
        return 0;
    }
    DVPCOLOUR* array = NewZeroedArray<DVPCOLOUR>(count);
    if (!array) {
        Fail(C32ERR_NOMEMORY, kModOld);
        return 0;
    }
    LONG next = 0;
    bool memory = false;
    for (int i = 0; i < DVP_TRACKS && !memory; ++i) {
        if (!proj.items[i])
            continue;
        for (DWORD j = 0; j < proj.Track(i).ItemCount() && !memory; ++j) {
            const DVPITEM& item = proj.items[i][j];
            if (item.Kind() != DVPITEM_COLOUR)
                continue;
            // The position in the array is also the number written at offset 4, so colours are
            // numbered from 0 across all tracks.
            DVPCOLOUR& colour = array[next];
            colour.SetU32(0, 36);
            colour.SetU32(4, static_cast<DWORD>(next));
            ++next;
            // Frames count from 0, so an item 25 frames long gets its keys at 0 and 24.
            const DWORD last =
                static_cast<DWORD>(item.ColourLength().FrameNumber(proj.FramesPerSecond())) - 1;
            colour.SetU32(20, last);
            colour.keys = NewZeroedArray<DVPCOLOURKEY>(2);
            if (!colour.keys) {
                memory = true;
                break;
            }
            // The key count is set only once the array exists, since FreeColourArray trusts it for
            // the walk.
            colour.SetU32(24, 2);
            colour.keys[0] = {0, new (std::nothrow) DWORD(item.Colour())};
            colour.keys[1] = {last, new (std::nothrow) DWORD(item.Colour())};
            // If just one of the two values could not be made, FreeColourArray still frees the
            // other.
            memory = !colour.keys[0].value || !colour.keys[1].value;
        }
    }
    if (memory) {
        FreeColourArray(static_cast<LONG>(count), array);
        Fail(C32ERR_NOMEMORY, kModOld);
        return 0;
    }
    colours->count = static_cast<LONG>(count);
    colours->colours = array;
    return 1;
}

} // namespace

void FreeColours(DVPCOLOURS* colours) {
    if (!colours)
        return;
    FreeColourArray(colours->count, colours->colours);
    delete colours;
}

KN_EXTERN_C int zveOpenColor() {
    if (!ReadyForSection(kSectionColours))
        return 0;
    DVPREADER& reader = Reader();
    return reader.version == 35 ? ReadColours35(reader) : ReadColours40(reader);
}

void FreeScratch(DVPSCRATCH* scratch) {
    if (!scratch)
        return;
    delete scratch->header;
    delete[] scratch->entries;
    delete scratch;
}

KN_EXTERN_C int zveOpenScratch() {
    if (!ReadyForSection(kSectionScratch))
        return 0;
    DVPREADER& reader = Reader();
    // With flags set, the section counts as read and the scratch record is left unfilled.
    if (reader.flags)
        return 1;
    DvpFile& file = reader.file;
    DVPSCRATCH* scratch = reader.sections->scratch;
    MMCKINFO sscr;
    if (!file.FindList(sscr, reader.form, Id("sscr"))) {
        Fail(C32ERR_BADPROJECT, kModBegin);
        return 0;
    }
    auto header = std::unique_ptr<DVPSCRATCHHEADER>(NewZeroed<DVPSCRATCHHEADER>());
    if (!header) {
        Fail(C32ERR_NOMEMORY, kModBegin);
        return 0;
    }
    // The 32-byte header lies directly in the list with no chunk around it. A negative count is
    // refused before the cast below could make it huge.
    if (file.Left(sscr, reader.form) < 32 || !file.Read(header->bytes, 32) || header->Count() < 0) {
        Fail(C32ERR_BADPROJECT, kModBegin);
        return 0;
    }
    const uint64_t size = uint64_t(header->Count()) * DVP_SCRATCH_ENTRY;
    BYTE* entries = nullptr;
    // Without entries the header is still kept and the entries pointer stays null.
    if (size) {
        if (file.Left(sscr, reader.form) < size) {
            Fail(C32ERR_BADPROJECT, kModBegin);
            return 0;
        }
        entries = new (std::nothrow) BYTE[size];
        if (!entries) {
            Fail(C32ERR_NOMEMORY, kModBegin);
            return 0;
        }
        if (!file.Read(entries, size)) {
            delete[] entries;
            Fail(C32ERR_BADPROJECT, kModBegin);
            return 0;
        }
    }
    // Both parts are handed over together, after the last step that can fail in reading them.
    scratch->header = header.release();
    scratch->entries = entries;
    file.Ascend(sscr);
    return 1;
}

} // namespace projreader
