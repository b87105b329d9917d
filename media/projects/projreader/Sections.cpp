// Cues, formats, effects and overlays, with the older layout's formats,
// effects and overlays converted into the current records.

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "media/projects/projreader/Reader.h"

namespace projreader {

namespace {

// Finds the next chunk of an id in parent and reads exactly size bytes of
// it; a longer chunk's rest is skipped.
bool ReadExact(DvpFile& file, MMCKINFO& parent, FOURCC id, void* record, uint64_t size) {
    // Passing size as need makes a short chunk fail. Each call searches on from where the last one
    // ended, so callers must ask for chunks in the order they stand in the file.
    MMCKINFO chunk;
    if (!file.FindChunk(chunk, parent, id))
        return false;
    if (!ReadRecord(file, chunk, parent, record, size, size))
        return false;
    file.Ascend(chunk);
    return true;
}

// A header is filled with either effect keys or overlay keys; the other pointer is still null from
// the zeroed allocation, and deleting null does nothing.
void FreeKeyHeader(DVPKEYHEADER* header) {
    if (!header)
        return;
    delete[] header->effectKeys;
    delete[] header->overlayKeys;
    delete header;
}

} // namespace

void FreeCues(DVPCUES* cues) {
    if (!cues)
        return;
    delete[] cues->cues;
    delete cues;
}

// Runs over the list twice, first to count and then to fill an array of exactly that size. A
// failure in the second pass leaves the array attached to the section, where FreeCues releases it.
KN_EXTERN_C int zveOpenCue() {
    if (!ReadyForSection(kSectionCues))
        return 0;
    DVPREADER& reader = Reader();
    DvpFile& file = reader.file;
    DVPCUES* cues = reader.sections->cues;
    MMCKINFO scue;
    if (!file.FindList(scue, reader.form, Id("scue"))) {
        Fail(C32ERR_BADPROJECT, kModBegin);
        return 0;
    }
    // Stands just behind the list type, at the first chunk, so that the second pass can start from
    // the same place.
    const uint64_t start = file.Tell();
    DWORD count = 0;
    MMCKINFO cue, data;
    while (file.FindList(cue, scue, Id("cue "))) {
        // A cue list without a data chunk is not counted, and the second pass skips it by the same
        // test. Three lists of which one has no data give a count of 2.
        if (file.FindChunk(data, cue, Id("data")))
            ++count;
        file.Ascend(cue);
    }
    // A project without cues is valid, so this succeeds with an empty section.
    if (!count) {
        cues->count = 0;
        cues->cues = nullptr;
        file.Ascend(scue);
        return 1;
    }
    file.Seek(start);
    cues->cues = NewZeroedArray<DVPCUE>(count);
    if (!cues->cues) {
        Fail(C32ERR_NOMEMORY, kModBegin);
        return 0;
    }
    cues->count = count;
    DWORD k = 0;
    while (k < count && file.FindList(cue, scue, Id("cue "))) {
        if (file.FindChunk(data, cue, Id("data"))) {
            // Each record needs its full 72 bytes; a longer chunk is cut there and the ascend
            // passes over the rest.
            if (!ReadRecord(file, data, cue, cues->cues[k].bytes, 72, 72)) {
                Fail(C32ERR_BADPROJECT, kModBegin);
                return 0;
            }
            // Advances only for cues that had data, which keeps the array free of gaps.
            ++k;
        }
        file.Ascend(cue);
    }
    file.Ascend(scue);
    return 1;
}

void FreeFormat(DVPFORMAT* format) {
    if (!format)
        return;
    if (format->ruse)
        delete[] format->ruse->block508;
    delete format->ruse;
    delete format->pvop;
    // The two blocks are released through the first segment only, and this has to happen before
    // the array that holds their pointers is deleted.
    if (format->segments) {
        delete[] format->segments[0].block60;
        delete[] format->segments[0].block56;
    }
    delete[] format->segments;
    delete format->svop;
    delete format;
}

namespace {

// Brings the section back to empty but keeps the record itself, which still belongs to the
// caller's sections and is freed by FreeFormat. With its pointers nulled nothing is deleted twice.
// The result is 0 so that a reader can return this call directly.
int FormatFailed(DVPFORMAT* format, int module, int code = C32ERR_BADPROJECT) {
    DVPFORMAT cleared{};
    delete format->svop;
    delete format->pvop;
    delete[] format->segments;
    delete format->ruse;
    *format = cleared;
    Fail(code, module);
    return 0;
}

// The older layout's two option records, converted when the flags allow.
int ReadFormat35(DvpFile& file, MMCKINFO& sfom, DVPFORMAT* format, DWORD flags) {
    // The stored records go into locals first, so nothing is allocated until both have passed
    // their checks.
    DvpStored<304> svop{};
    DvpStored<80> pvop{};
    // The first field is the size the record states for itself and may be smaller than 304. The
    // word at 4 must be 4 in this layout, where the current one has 64.
    if (!ReadExact(file, sfom, Id("svop"), svop.bytes, 304) || svop.U32(0) > 304 || svop.U16(4) != 4)
        return FormatFailed(format, kModOld);
    if (!ReadExact(file, sfom, Id("pvop"), pvop.bytes, 80) || pvop.U16(4) != 4 ||
        (pvop.U32(0) != 84 && pvop.U32(0) != 80))
        return FormatFailed(format, kModOld);
    file.Ascend(sfom);
    // With any flag set the records are only checked: the call succeeds, but svop and pvop stay
    // null, so users of the section have to test them.
    if (flags)
        return 1;
    format->svop = NewZeroed<DVPSVOP>();
    format->pvop = NewZeroed<DVPPVOP>();
    if (!format->svop || !format->pvop)
        return FormatFailed(format, kModOld, C32ERR_NOMEMORY);
    DVPSVOP& s = *format->svop;
    // Size 584 and word 64 are the values zveOpenFormat demands of a current svop, so a converted
    // record looks the same to later code.
    s.SetU32(0, 584);
    s.SetU16(4, 64);
    s.SetU16(6, svop.U16(6));
    // Same derivation as for a current record that has 0 here: 25 at offset 6 gives 25000. The
    // product fits the 16-bit field for values up to 65.
    s.SetU16(524, static_cast<WORD>(svop.U16(6) * 1000u));
    // The fields named in these lists keep their offsets and widths in both layouts. Offsets that
    // are not listed stay zero from the allocation.
    for (int at : {8, 12, 20, 24, 32, 40, 44, 52, 56})
        s.SetU32(at, svop.U32(at));
    for (int at : {16, 18, 28, 30, 36, 38, 48, 60, 62})
        s.SetU16(at, svop.U16(at));
    // Covers offsets 64 to 209; the lists go on at 212.
    std::memcpy(s.bytes + 64, svop.bytes + 64, 146);
    for (int at : {212, 216, 220, 224, 228})
        s.SetU32(at, svop.U32(at));
    s.SetU16(232, svop.U16(232));
    s.SetU16(234, svop.U16(234));
    // Any non-zero value is reduced to 1.
    s.SetU32(236, svop.U32(236) ? 1 : 0);

    DVPPVOP& p = *format->pvop;
    p.SetU32(0, 84);
    p.SetU16(4, 64);
    for (int at : {6, 8, 10, 16, 24, 26, 28, 48})
        p.SetU16(at, pvop.U16(at));
    for (int at : {12, 20, 32, 36, 40, 44, 52, 56})
        p.SetU32(at, pvop.U32(at));
    // A stored 0 is replaced by 3; other values are kept.
    p.SetU16(18, pvop.U16(18) ? pvop.U16(18) : 3);
    p.SetU32(60, pvop.U32(60) ? 1 : 0);
    p.SetU16(68, 1);
    // Reads offset 6 from the new record, so it has to come after the loop that copies that field.
    p.SetU16(70, static_cast<WORD>(p.U16(6) * 1000u));
    return 1;
}

} // namespace

// Reads svop, pvop, the tseg chunks and ruse in that order, because the searches only move
// forward. The three records are allocated before any reading, and from there each failure goes
// through FormatFailed, which empties the section again.
KN_EXTERN_C int zveOpenFormat() {
    if (!ReadyForSection(kSectionFormat))
        return 0;
    DVPREADER& reader = Reader();
    DvpFile& file = reader.file;
    DVPFORMAT* format = reader.sections->format;
    MMCKINFO sfom;
    if (!file.FindList(sfom, reader.form, Id("sfom"))) {
        Fail(C32ERR_BADPROJECT, kModBegin);
        return 0;
    }
    *format = DVPFORMAT{};
    if (reader.version == 35)
        return ReadFormat35(file, sfom, format, reader.flags);

    format->svop = NewZeroed<DVPSVOP>();
    format->pvop = NewZeroed<DVPPVOP>();
    format->ruse = NewZeroed<DVPRUSE>();
    if (!format->svop || !format->pvop || !format->ruse)
        return FormatFailed(format, kModBegin, C32ERR_NOMEMORY);
    DVPSVOP& svop = *format->svop;
    // The stated size may be below 584, but the chunk itself must still hold all 584 bytes.
    if (!ReadExact(file, sfom, Id("svop"), svop.bytes, 584) || svop.U16(4) != 64 || svop.U32(0) > 584)
        return FormatFailed(format, kModBegin);
    // A record without a value at 524 gets it from offset 6, so 30 becomes 30000. A stored value
    // is left as it is.
    if (svop.U16(524) == 0)
        svop.SetU16(524, static_cast<WORD>(svop.U16(6) * 1000u));
    DVPPVOP& pvop = *format->pvop;
    if (!ReadExact(file, sfom, Id("pvop"), pvop.bytes, 84) || pvop.U16(4) != 64 || pvop.U32(0) != 84)
        return FormatFailed(format, kModBegin);
    // Taken from the pvop just read, so the number of segments is known only now.
    const WORD segments = pvop.SegmentCount();
    if (!reader.flags && segments) {
        // Every segment is a chunk of its own in the list.
        if (uint64_t{segments} * (8 + 112) > file.Left(sfom, reader.form))
            return FormatFailed(format, kModBegin);
        format->segments = NewZeroedArray<DVPSEGMENT>(segments);
        if (!format->segments)
            return FormatFailed(format, kModBegin, C32ERR_NOMEMORY);
        for (WORD i = 0; i < segments; ++i)
            if (!ReadExact(file, sfom, Id("tseg"), format->segments[i].bytes, 112))
                return FormatFailed(format, kModBegin);
    }
    DVPRUSE& ruse = *format->ruse;
    // When the segments were left out because of the flags, this search simply passes over their
    // chunks.
    if (!ReadExact(file, sfom, Id("ruse"), ruse.bytes, 564))
        return FormatFailed(format, kModBegin);
    // Whatever the file stored at these two offsets is dropped, so later code finds zeros there.
    ruse.SetU32(504, 0);
    ruse.SetU32(508, 0);
    if (format->segments)
        std::memset(format->segments[0].bytes + 48, 0, 16);
    if (ruse.U16(0) != 64)
        return FormatFailed(format, kModBegin);
    // Values 0 to 3 are kept and anything larger becomes 2, so a stored 7 reads as 2.
    if (svop.U16(60) > 3)
        svop.SetU16(60, 2);
    file.Ascend(sfom);
    return 1;
}

namespace {

// Takes the full count even after a partial read: the array was allocated zeroed, so entries that
// were not reached have null pointers.
void FreeEffectArray(DWORD count, DVPEFFECT* array) {
    if (!array)
        return;
    for (DWORD i = 0; i < count; ++i) {
        FreeKeyHeader(array[i].keyHeader);
        delete[] array[i].optionData;
    }
    delete[] array;
}

} // namespace

// Accepts an empty section too, where the count is 0 and the array null.
void FreeEffects(DVPEFFECTS* effects) {
    if (!effects)
        return;
    FreeEffectArray(effects->count, effects->effects);
    delete effects;
}

namespace {

// The older layout's 96-byte effect into a zeroed current one.
void ConvertEffect35(const DvpStored<96>& from, DVPEFFECT& to) {
    to.SetU16(0, from.U16(0));
    // The ten bytes at offset 2 are a text that may lack its terminator. Copying stops at the
    // first zero, so leftovers behind it are dropped. Without a zero only 9 bytes are taken, and
    // byte 11 of the zeroed target ends the text.
    const void* end = std::memchr(from.bytes + 2, 0, 10);
    const size_t length = end ? static_cast<const BYTE*>(end) - (from.bytes + 2) : 9;
    std::memcpy(to.bytes + 2, from.bytes + 2, length);
    std::memcpy(to.bytes + 12, from.bytes + 12, 60);
    // The copy above ends at offset 71. What the old record holds beyond that is not carried over,
    // and these three fields get fixed values.
    to.SetF32(72, 0.5f);
    to.SetF32(76, 0.5f);
    to.SetU32(112, 40);
}

// Keeps a lack of memory apart from bad data, so that the openers can record the matching error
// code after cleaning up.
enum class Outcome { ok, bad, memory };

// Expects evfx to be entered already. The emkf, erec and edat chunks are its siblings in svfx and
// not its children, so it ascends before searching for them. On failure, whatever was attached to
// the effect stays there for the caller to free.
Outcome ReadEffect40(DvpFile& file, MMCKINFO& svfx, MMCKINFO& evfx, DVPEFFECT& effect) {
    if (!ReadRecord(file, evfx, svfx, effect.bytes, 148, 148))
        return Outcome::bad;
    file.Ascend(evfx);
    // Drops what the file stored at these offsets; the key header and option data are reached
    // through the pointers set below.
    effect.SetU32(100, 0);
    effect.SetU32(108, 0);
    MMCKINFO chunk;
    if (file.FindChunk(chunk, svfx, Id("emkf"))) {
        effect.keyHeader = NewZeroed<DVPKEYHEADER>();
        if (!effect.keyHeader)
            return Outcome::memory;
        if (!ReadRecord(file, chunk, svfx, effect.keyHeader->bytes, 12, 12))
            return Outcome::bad;
        file.Ascend(chunk);
        effect.keyHeader->SetU32(8, 0);
        if (file.FindChunk(chunk, svfx, Id("erec"))) {
            // Each effect key takes 8 bytes, so 3 keys need 24. The product is made in 64 bits and
            // compared with what the chunk holds before anything is allocated.
            const uint64_t size = uint64_t{effect.keyHeader->KeyCount()} * 8;
            if (file.Left(chunk, svfx) < size)
                return Outcome::bad;
            if (size) {
                effect.keyHeader->effectKeys = new (std::nothrow) BYTE[size];
                if (!effect.keyHeader->effectKeys)
                    return Outcome::memory;
                if (!file.Read(effect.keyHeader->effectKeys, size))
                    return Outcome::bad;
            }
            file.Ascend(chunk);
        }
    }
    // The flag decides whether option data is looked for at all. Without it the size at 104 is
    // cleared, so no reader expects a block that is not there.
    if (!(effect.Flags() & DVPEFFECT_HASOPTIONS)) {
        effect.SetU32(104, 0);
        return Outcome::ok;
    }
    if (!file.FindChunk(chunk, svfx, Id("edat"))) {
        // No data: no size that the data would have had.
        effect.SetU32(104, 0);
        return Outcome::ok;
    }
    const uint64_t size = effect.OptionSize();
    // The size comes from the effect record and not from the chunk, so it has to be tested against
    // the chunk before the allocation.
    if (file.Left(chunk, svfx) < size)
        return Outcome::bad;
    if (size) {
        effect.optionData = new (std::nothrow) BYTE[size];
        if (!effect.optionData)
            return Outcome::memory;
        if (!file.Read(effect.optionData, size))
            return Outcome::bad;
    }
    file.Ascend(chunk);
    return Outcome::ok;
}

} // namespace

// Counts the evfx chunks, then fills a private array and hands it to the section only after
// everything was read. A failure therefore leaves the section empty, and the array is freed here.
KN_EXTERN_C int zveOpenEffect() {
    if (!ReadyForSection(kSectionEffects))
        return 0;
    DVPREADER& reader = Reader();
    DvpFile& file = reader.file;
    DVPEFFECTS* effects = reader.sections->effects;
    MMCKINFO svfx;
    if (!file.FindList(svfx, reader.form, Id("svfx"))) {
        Fail(C32ERR_BADPROJECT, kModBegin);
        return 0;
    }
    const uint64_t start = file.Tell();
    DWORD count = 0;
    MMCKINFO evfx;
    while (file.FindChunk(evfx, svfx, Id("evfx"))) {
        ++count;
        file.Ascend(evfx);
    }
    // The counting pass ran to the end of the list, so the position goes back to the first chunk.
    file.Seek(start);
    *effects = DVPEFFECTS{};
    if (!count) {
        file.Ascend(svfx);
        return 1;
    }
    DVPEFFECT* array = NewZeroedArray<DVPEFFECT>(count);
    if (!array) {
        Fail(C32ERR_NOMEMORY, kModBegin);
        return 0;
    }
    Outcome outcome = Outcome::ok;
    for (DWORD k = 0; k < count && outcome == Outcome::ok; ++k) {
        if (!file.FindChunk(evfx, svfx, Id("evfx")))
            break;
        if (reader.version == 35) {
            DvpStored<96> old{};
            if (!ReadRecord(file, evfx, svfx, old.bytes, 96, 96)) {
                outcome = Outcome::bad;
                break;
            }
            file.Ascend(evfx);
            // The old record has been read completely by now, and the conversion itself cannot
            // fail.
            ConvertEffect35(old, array[k]);
        } else {
            outcome = ReadEffect40(file, svfx, evfx, array[k]);
        }
    }
    if (outcome != Outcome::ok) {
        FreeEffectArray(count, array);
        Fail(outcome == Outcome::memory ? C32ERR_NOMEMORY : C32ERR_BADPROJECT, kModBegin);
        return 0;
    }
    effects->count = count;
    effects->effects = array;
    file.Ascend(svfx);
    return 1;
}

void FreeOverlays(DVPOVERLAYS* overlays) {
    if (!overlays)
        return;
    if (overlays->overlays) {
        // The key headers have to go first, because their pointers live in the array.
        for (DWORD i = 0; i < overlays->count; ++i)
            FreeKeyHeader(overlays->overlays[i].keyHeader);
        delete[] overlays->overlays;
    }
    delete overlays;
}

namespace {

// The items that carry an overlay, in track and item order over the tracks
// that can have overlays.
std::vector<DVPITEM*> OverlayItems(DVPPROJ* proj) {
    // The order decides which stored record belongs to which item: the n-th oitm chunk goes with
    // the n-th pointer here. The pointers lead into the project's own arrays and are valid only
    // while those exist.
    std::vector<DVPITEM*> items;
    if (!proj)
        return items;
    for (int i = 0; i < DVP_OVERLAY_TRACKS; ++i) {
        if (!proj->items[i])
            continue;
        const DWORD count = proj->Track(i).ItemCount();
        for (DWORD j = 0; j < count; ++j)
            if (proj->items[i][j].OverlayKind())
                items.push_back(&proj->items[i][j]);
    }
    return items;
}

// The older layout's 104-byte overlay with its item into a current one,
// with keys from the item's level points (or two keys without them).
Outcome ConvertOverlay35(const DvpStored<104>& from, DVPITEM& item, LONG fps, DVPOVERLAY& to) {
    // Fills the overlay and also changes the project: offset 60 of the item receives the overlay's
    // first word.
    to.SetU16(0, from.U16(0));
    item.SetU16(60, from.U16(0));
    std::memcpy(to.bytes + 4, from.bytes + 4, 24);
    to.SetU32(28, 0);
    to.SetU32(32, from.U32(32));
    to.SetU32(36, from.U32(36));
    to.SetU16(40, from.U16(40));
    for (int at = 44; at <= 76; at += 4)
        to.SetU32(at, from.U32(at));

    const DWORD points = item.LevelPointCount();
    // A point count without a point array is treated as no points, and the two-key form is used.
    const bool withPoints = points != 0 && item.levelPoints;
    const DWORD count = withPoints ? points : 2;
    // The unique_ptr frees the header if the key array cannot be allocated. Nothing after that can
    // fail, so release hands over a complete header.
    auto header = std::unique_ptr<DVPKEYHEADER>(NewZeroed<DVPKEYHEADER>());
    if (!header)
        return Outcome::memory;
    header->overlayKeys = NewZeroedArray<DVPOVERLAYKEY>(count);
    if (!header->overlayKeys)
        return Outcome::memory;
    // Signed 64-bit arithmetic lets the length come out zero or negative, which the tests on
    // length below rely on.
    const int64_t length = static_cast<int64_t>(item.OutPoint().FrameNumber(fps)) -
                           static_cast<int64_t>(item.InPoint().FrameNumber(fps));
    header->SetU32(0, static_cast<DWORD>(length));
    header->SetU32(4, count);
    const double start = from.I32(16);
    const double end = from.I32(20);
    for (DWORD k = 0; k < count; ++k) {
        // Without points the keys sit at the first and the last frame: a length of 50 gives
        // positions 0 and 49. With points, the position is the distance from the item's start, and
        // 0 for a point before it.
        DWORD position = 0;
        if (withPoints)
            position = DVPTIMECODE::Difference(item.levelPoints[k].Time(), item.Start(), fps);
        else if (k == 1 && length > 0)
            position = static_cast<DWORD>(length - 1);
        // An item of no length keeps its value at the start.
        const double q =
            length > 0 ? std::round(position * (end - start) / static_cast<double>(length)) : 0.0;
        DVPOVERLAYKEY& key = header->overlayKeys[k];
        key.SetU32(0, position);
        key.SetF32(4, static_cast<float>(start + q));
        key.SetF32(8, 0.0f);
        key.SetF32(12, withPoints ? static_cast<float>(item.levelPoints[k].Level()) : 0.0f);
        key.SetF32(16, 100.0f);
        key.SetF32(24, 100.0f);
        key.SetU32(36, from.U32(12));
    }
    to.keyHeader = header.release();
    return Outcome::ok;
}

} // namespace

// The number of overlays comes from the project's items and not from the file, so zveOpenDSPrj has
// to load the tracks first; without them the section comes out empty and the call still succeeds.
KN_EXTERN_C int zveOpenOverlay() {
    if (!ReadyForSection(kSectionOverlays))
        return 0;
    DVPREADER& reader = Reader();
    DvpFile& file = reader.file;
    DVPOVERLAYS* overlays = reader.sections->overlays;
    MMCKINFO soly;
    if (!file.FindList(soly, reader.form, Id("soly"))) {
        Fail(C32ERR_BADPROJECT, kModBegin);
        return 0;
    }
    *overlays = DVPOVERLAYS{};
    DVPPROJ* proj = reader.sections->project ? reader.sections->project->proj : nullptr;
    std::vector<DVPITEM*> items = OverlayItems(proj);
    const DWORD count = static_cast<DWORD>(items.size());
    if (!count) {
        file.Ascend(soly);
        return 1;
    }
    DVPOVERLAY* array = NewZeroedArray<DVPOVERLAY>(count);
    // Old records are collected here and converted only once all of them were read, so a failed
    // read leaves the project's items unchanged.
    std::vector<DvpStored<104>> work;
    Outcome outcome = array ? Outcome::ok : Outcome::memory;
    if (array && reader.version == 35) {
        // The vector throws when memory runs out; the exception is turned into an outcome so that
        // the common cleanup below frees the array.
        try {
            work.resize(count);
        } catch (const std::bad_alloc&) {
            outcome = Outcome::memory;
        }
    }
    for (DWORD i = 0; i < count && outcome == Outcome::ok; ++i) {
        MMCKINFO chunk;
        // Each item counted above must have its oitm chunk; one too few fails the whole section.
        if (!file.FindChunk(chunk, soly, Id("oitm"))) {
            outcome = Outcome::bad;
            break;
        }
        if (reader.version == 35) {
            if (!ReadRecord(file, chunk, soly, work[i].bytes, 104, 104))
                outcome = Outcome::bad;
            file.Ascend(chunk);
            // The outcome may be bad here, in which case the loop condition ends the loop.
            continue;
        }
        DVPOVERLAY& overlay = array[i];
        if (!ReadRecord(file, chunk, soly, overlay.bytes, 108, 108)) {
            outcome = Outcome::bad;
            break;
        }
        file.Ascend(chunk);
        overlay.SetU32(84, 0);
        // Unlike the emkf of an effect, the key header of an overlay is required.
        if (!file.FindChunk(chunk, soly, Id("omkf"))) {
            outcome = Outcome::bad;
            break;
        }
        overlay.keyHeader = NewZeroed<DVPKEYHEADER>();
        if (!overlay.keyHeader) {
            outcome = Outcome::memory;
            break;
        }
        if (!ReadRecord(file, chunk, soly, overlay.keyHeader->bytes, 12, 12)) {
            outcome = Outcome::bad;
            break;
        }
        file.Ascend(chunk);
        overlay.keyHeader->SetU32(8, 0);
        // Without an orec chunk the key array stays null even if KeyCount is not 0, so users have
        // to test the pointer.
        if (!file.FindChunk(chunk, soly, Id("orec")))
            continue;
        const uint64_t keys = overlay.keyHeader->KeyCount();
        // The space for all keys is checked before the array is allocated, so a false count cannot
        // ask for more than the chunk could fill.
        if (file.Left(chunk, soly) < keys * sizeof(DVPOVERLAYKEY::bytes)) {
            outcome = Outcome::bad;
            break;
        }
        if (keys) {
            overlay.keyHeader->overlayKeys = NewZeroedArray<DVPOVERLAYKEY>(keys);
            if (!overlay.keyHeader->overlayKeys) {
                outcome = Outcome::memory;
                break;
            }
            // The keys lie back to back with 112 bytes each and are read one by one into the
            // stored part of each key.
            for (uint64_t k = 0; k < keys && outcome == Outcome::ok; ++k)
                if (!file.Read(overlay.keyHeader->overlayKeys[k].bytes, 112))
                    outcome = Outcome::bad;
        }
        file.Ascend(chunk);
    }
    if (outcome == Outcome::ok && reader.version == 35) {
        for (DWORD k = 0; k < count && outcome == Outcome::ok; ++k)
            outcome = ConvertOverlay35(work[k], *items[k], proj->FramesPerSecond(), array[k]);
    }
    if (outcome != Outcome::ok) {
        if (array) {
            // Covers overlays that were only partly read as well; entries that were not reached
            // have a null key header.
            for (DWORD i = 0; i < count; ++i)
                FreeKeyHeader(array[i].keyHeader);
            delete[] array;
        }
        Fail(outcome == Outcome::memory ? C32ERR_NOMEMORY : C32ERR_BADPROJECT, kModBegin);
        return 0;
    }
    // Set only after complete success, so a failed call leaves the section empty.
    overlays->count = count;
    overlays->overlays = array;
    file.Ascend(soly);
    return 1;
}

} // namespace projreader
