// The file list: video, audio and image files with their formats. The
// older layout also keeps movie ("qt") and frame sequence ("an") files,
// which become video files with built formats, their items renumbered.

#include <cstring>
#include <memory>
#include <vector>

#include "media/projects/projreader/Reader.h"

namespace projreader {

namespace {

// Reads the project's "sfil" list into the video, audio and image lists of reader.sections->files.
// zveOpenFiles picks a reader by version, and both readers go the same way: the "vioh" chunk gives
// the counts, MakeList makes the arrays, ReadIdsAndSizes fills two of them, and a reader per kind
// takes one chunk per entry. The counts in files->header are shared state, because FreeFiles frees
// by them, so a list that is still held must have its count there. In the older layout, movies and
// sequences are read last, into places behind the plain video entries.
constexpr uint64_t kBitmapHeader = 40;
// A colour table of 256 entries with 4 bytes each, so 1024 bytes.
constexpr uint64_t kGreyPalette = 256 * 4;

// Ascends only on success. On failure the file stays inside the chunk, so a caller must give up
// the list and not look for the next chunk.
bool ReadExact(DvpFile& file, MMCKINFO& parent, FOURCC id, void* record, uint64_t size) {
    MMCKINFO chunk;
    if (!file.FindChunk(chunk, parent, id) || !ReadRecord(file, chunk, parent, record, size, size))
        return false;
    file.Ascend(chunk);
    return true;
}

// count must be the length the arrays were made with. Entries may be half read, since delete[]
// ignores a null pointer. The array pointers are cleared at the end, so a later FreeFiles finds
// nothing to free here even if the header still carries a count.
void FreeVideo(DVPFILES* files, DWORD count) {
    if (files->videoFiles)
        for (DWORD i = 0; i < count; ++i) {
            DVPAVFILE& entry = files->videoFiles[i];
            delete[] entry.videoFormat;
            delete[] entry.audioFormat;
            delete[] entry.proxy;
            delete[] entry.reel;
        }
    delete[] files->videoFiles;
    delete[] files->videoIds;
    delete[] files->videoSizes;
    files->videoFiles = nullptr;
    files->videoIds = files->videoSizes = nullptr;
}

// An audio entry owns one block, its wave format. The rules for count and for half read entries
// are those of FreeVideo.
void FreeAudio(DVPFILES* files, DWORD count) {
    if (files->audioFiles)
        for (DWORD i = 0; i < count; ++i)
            delete[] files->audioFiles[i].audioFormat;
    delete[] files->audioFiles;
    delete[] files->audioIds;
    delete[] files->audioSizes;
    files->audioFiles = nullptr;
    files->audioIds = files->audioSizes = nullptr;
}

void FreeImages(DVPFILES* files, DWORD count) {
    if (files->imageFiles)
        for (DWORD i = 0; i < count; ++i)
            delete[] files->imageFiles[i].proxy;
    delete[] files->imageFiles;
    delete[] files->imageIds;
    delete[] files->imageSizes;
    files->imageFiles = nullptr;
    files->imageIds = files->imageSizes = nullptr;
}

// bad covers wrong contents and failed reads, memory a failed allocation. ListFailed and the
// lambda in ReadFiles35 turn them into different error codes.
enum class Outcome { ok, bad, memory };

// A video format block must be exactly as long as its bitmap header says:
// the header and, for 8 bits per pixel, its colour table.
bool VideoFormatFits(const BYTE* block, uint64_t size) {
    if (size < kBitmapHeader)
        return false;
    DvpStored<kBitmapHeader> header;
    std::memcpy(header.bytes, block, kBitmapHeader);
    // The places are those of a BITMAPINFOHEADER: its own size at 0, bits per pixel at 14, colours
    // used at 32. With 8 bits and 256 colours a 40-byte header expects 40 + 4 * 256 = 1064 bytes;
    // with 0 colours used it expects 40. The 64-bit product cannot wrap for a large colour count.
    uint64_t expected = header.U32(0);
    if (header.U16(14) == 8)
        expected += uint64_t{4} * header.U32(32);
    return expected == size;
}

// A new block of size bytes read from the file.
Outcome ReadBlock(DvpFile& file, MMCKINFO& chunk, MMCKINFO& parent, uint64_t size, BYTE** block) {
    // The size comes from the file, so it is held against the chunk's remaining bytes before
    // memory is asked for. A block whose read fails stays in *block and is freed with its entry's
    // list.
    if (file.Left(chunk, parent) < size)
        return Outcome::bad;
    *block = new (std::nothrow) BYTE[size ? size : 1]();
    if (!*block)
        return Outcome::memory;
    return file.Read(*block, size) ? Outcome::ok : Outcome::bad;
}

// A name chunk ("prxy", "reel") into a 128-byte block that stays
// terminated.
Outcome ReadName(DvpFile& file, MMCKINFO& sfil, FOURCC id, char** name) {
    *name = new (std::nothrow) char[DVP_PROXY_NAME]();
    if (!*name)
        return Outcome::memory;
    MMCKINFO chunk;
    // One byte less than the block is asked for, and the block starts zeroed, so its last byte
    // stays 0 however long the stored name is.
    if (!file.FindChunk(chunk, sfil, id) || !ReadRecord(file, chunk, sfil, *name, DVP_PROXY_NAME - 1, 0))
        return Outcome::bad;
    file.Ascend(chunk);
    return Outcome::ok;
}

// The id and size arrays of a list.
Outcome ReadIdsAndSizes(DvpFile& file, MMCKINFO& sfil, const char (&ids)[5], const char (&sizes)[5],
                        WORD* idArray, WORD* sizeArray, uint64_t n) {
    // Ids and sizes are 16-bit words, hence 2 * n bytes for each array.
    if (!ReadExact(file, sfil, Id(ids), idArray, 2 * n) ||
        !ReadExact(file, sfil, Id(sizes), sizeArray, 2 * n))
        return Outcome::bad;
    return Outcome::ok;
}

// Reads each entry from its "dtav" chunk: a 452-byte record, then the video format, then the audio
// format. A proxy name, a reel name and the "cali" data follow as chunks of their own, each looked
// for only if the record calls for it. A block is stored in its entry as soon as it is made, so
// after a failure the caller's FreeVideo finds it.
Outcome ReadVideo40(DvpFile& file, MMCKINFO& sfil, DVPFILES* files, DWORD n) {
    for (DWORD i = 0; i < n; ++i) {
        DVPAVFILE& entry = files->videoFiles[i];
        MMCKINFO dtav;
        if (!file.FindChunk(dtav, sfil, Id("dtav")) || !ReadRecord(file, dtav, sfil, entry.bytes, 452, 452))
            return Outcome::bad;
        // Both marks must be taken here, because the loop below clears their places, 360 and 376.
        const bool proxy = entry.U32(360) != 0;
        const bool reel = entry.U32(376) != 0;
        entry.SetU16(2, 0);
        for (int at : {312, 316, 320, 324, 328, 360, 376, 392})
            entry.SetU32(at, 0);
        uint64_t v = 0;
        if (entry.HasVideo()) {
            v = entry.VideoFormatSize();
            const Outcome got = ReadBlock(file, dtav, sfil, v, &entry.videoFormat);
            if (got != Outcome::ok)
                return got;
            if (!VideoFormatFits(entry.videoFormat, v))
                return Outcome::bad;
        }
        if (entry.HasAudio()) {
            // The audio format is what the stored size leaves after the record and the video
            // format. A size of 510 with a 40-byte video format leaves 510 - 452 - 40 = 18. The
            // sum is signed so that a size too small goes negative and fails the range check
            // instead of wrapping to a huge length.
            const int64_t a = int64_t{files->videoSizes[i]} - 452 - static_cast<int64_t>(v);
            if (a < DVP_MIN_WAVEFORMAT || a > DVP_MAX_WAVEFORMAT)
                return Outcome::bad;
            const Outcome got = ReadBlock(file, dtav, sfil, static_cast<uint64_t>(a), &entry.audioFormat);
            if (got != Outcome::ok)
                return got;
            entry.audioFormatSize = static_cast<DWORD>(a);
        }
        // The name and "cali" chunks are neighbours of "dtav" inside "sfil", so "dtav" has to be
        // left before they are looked for.
        file.Ascend(dtav);
        Outcome got = Outcome::ok;
        if (proxy && (got = ReadName(file, sfil, Id("prxy"), &entry.proxy)) != Outcome::ok)
            return got;
        if (reel && (got = ReadName(file, sfil, Id("reel"), &entry.reel)) != Outcome::ok)
            return got;
        // These 20 bytes fill places 452 to 471 of the entry, right behind the part that came from
        // "dtav".
        if (entry.Calibrated() && !ReadExact(file, sfil, Id("cali"), entry.bytes + 452, 20))
            return Outcome::bad;
    }
    return Outcome::ok;
}

Outcome ReadAudio40(DvpFile& file, MMCKINFO& sfil, DVPFILES* files, DWORD n) {
    for (DWORD i = 0; i < n; ++i) {
        DVPWAVEFILE& entry = files->audioFiles[i];
        MMCKINFO dtwv;
        // A size of 396 or less is refused, which leaves at least one byte for the wave format and
        // keeps the subtraction below from wrapping. A size of 414 gives a format of 18 bytes.
        if (!file.FindChunk(dtwv, sfil, Id("dtwv")) || files->audioSizes[i] <= 396 ||
            !ReadRecord(file, dtwv, sfil, entry.bytes, 396, 396))
            return Outcome::bad;
        entry.SetU16(2, 0);
        for (int at : {272, 276, 280, 284, 312})
            entry.SetU32(at, 0);
        const uint64_t a = files->audioSizes[i] - 396u;
        const Outcome got = ReadBlock(file, dtwv, sfil, a, &entry.audioFormat);
        if (got != Outcome::ok)
            return got;
        entry.audioFormatSize = static_cast<DWORD>(a);
        file.Ascend(dtwv);
    }
    return Outcome::ok;
}

// An image chunk is a bare record of 412 bytes with no format block behind it, so the stored size
// must be exactly that.
Outcome ReadImages40(DvpFile& file, MMCKINFO& sfil, DVPFILES* files, DWORD n) {
    for (DWORD i = 0; i < n; ++i) {
        DVPIMAGEFILE& entry = files->imageFiles[i];
        MMCKINFO dtim;
        if (!file.FindChunk(dtim, sfil, Id("dtim")) || files->imageSizes[i] != 412 ||
            !ReadRecord(file, dtim, sfil, entry.bytes, 412, 412))
            return Outcome::bad;
        file.Ascend(dtim);
        // Taken before the loops below clear place 316.
        const bool proxy = entry.U32(316) != 0;
        for (int at : {2, 276, 340, 342})
            entry.SetU16(at, 0);
        for (int at : {268, 272, 284, 312, 316, 320})
            entry.SetU32(at, 0);
        // ReadImages35 sets the same value, so entries of both layouts agree here.
        entry.SetU32(288, 0xFFFFFFFF);
        if (proxy) {
            const Outcome got = ReadName(file, sfil, Id("prxy"), &entry.proxy);
            if (got != Outcome::ok)
                return got;
        }
    }
    return Outcome::ok;
}

// Makes a list's three arrays for n entries, when the list can hold them.
template <typename Entry>
Outcome MakeList(DvpFile& file, MMCKINFO& sfil, MMCKINFO& form, uint64_t n, uint64_t minimum, WORD** ids,
                 WORD** sizes, Entry** entries) {
    // Each entry needs at least a chunk header of 8 bytes and its smallest record, so three video
    // entries of the newer layout need 3 * (8 + 452) = 1380 bytes. The check comes before the
    // allocations, so a large count in a short file asks for no memory. Arrays made before one
    // failed stay in the caller's fields, for its Free function.
    if (n * (8 + minimum) > file.Left(sfil, form))
        return Outcome::bad;
    *ids = new (std::nothrow) WORD[n]();
    *sizes = new (std::nothrow) WORD[n]();
    *entries = NewZeroedArray<Entry>(n);
    return *ids && *sizes && *entries ? Outcome::ok : Outcome::memory;
}

// Records a failed list (its own error, then the section's).
int ListFailed(Outcome outcome, int listModule, int sectionModule) {
    Fail(outcome == Outcome::memory ? C32ERR_NOMEMORY : C32ERR_BADPROJECT, listModule);
    Fail(C32ERR_BADPROJECT, sectionModule);
    return 0;
}

// Reads the three lists one after another. A list that fails is freed, while lists finished before
// it stay in files with their counts and are left to FreeFiles.
int ReadFiles40(DVPREADER& reader) {
    DvpFile& file = reader.file;
    DVPFILES* files = reader.sections->files;
    MMCKINFO sfil;
    DVPFILEHEADER header{};
    // Position 12 is just behind the RIFF id, the size and the form type, so the search starts at
    // the form's first chunk wherever earlier reads left the file.
    if (!file.Seek(12) || !file.FindList(sfil, reader.form, Id("sfil")) ||
        !ReadExact(file, sfil, Id("vioh"), header.bytes, 28) || header.Version() != 64 ||
        header.HeaderSize() > 28) {
        Fail(C32ERR_BADPROJECT, kModBegin);
        return 0;
    }
    const DWORD video = header.VideoCount(), audio = header.AudioCount(), images = header.ImageCount();
    // An empty file list is a success and leaves files as it was.
    if (!video && !audio && !images) {
        file.Ascend(sfil);
        return 1;
    }
    // Resetting the struct drops its pointers without freeing them, so no list may be held on
    // entry. The old header is carried over, since the stored one replaces it only when the three
    // lists have been read.
    const DVPFILEHEADER kept = files->header;
    *files = DVPFILES{};
    files->header = kept;
    // The counts the lists are freed by stand in the header while they are read.
    files->header.SetU16(6, static_cast<WORD>(video));
    if (video) {
        Outcome got = MakeList(file, sfil, reader.form, video, 452, &files->videoIds, &files->videoSizes,
                               &files->videoFiles);
        if (got == Outcome::ok)
            got = ReadIdsAndSizes(file, sfil, "idav", "szav", files->videoIds, files->videoSizes, video);
        if (got == Outcome::ok)
            got = ReadVideo40(file, sfil, files, video);
        if (got != Outcome::ok) {
            FreeVideo(files, video);
            files->header = kept;
            return ListFailed(got, kModRecords, kModBegin);
        }
    }
    files->header.SetU16(8, static_cast<WORD>(audio));
    if (audio) {
        Outcome got = MakeList(file, sfil, reader.form, audio, 396, &files->audioIds, &files->audioSizes,
                               &files->audioFiles);
        if (got == Outcome::ok)
            got = ReadIdsAndSizes(file, sfil, "idwv", "szwv", files->audioIds, files->audioSizes, audio);
        if (got == Outcome::ok)
            got = ReadAudio40(file, sfil, files, audio);
        if (got != Outcome::ok) {
            FreeAudio(files, audio);
            // FreeAudio has cleared the arrays, so the count goes back to 0. The video list keeps
            // its arrays and its count.
            files->header.SetU16(8, 0);
            return ListFailed(got, kModRecords, kModBegin);
        }
    }
    files->header.SetU16(10, static_cast<WORD>(images));
    if (images) {
        Outcome got = MakeList(file, sfil, reader.form, images, 412, &files->imageIds, &files->imageSizes,
                               &files->imageFiles);
        if (got == Outcome::ok)
            got = ReadIdsAndSizes(file, sfil, "idim", "szim", files->imageIds, files->imageSizes, images);
        if (got == Outcome::ok)
            got = ReadImages40(file, sfil, files, images);
        if (got != Outcome::ok) {
            FreeImages(files, images);
            files->header.SetU16(10, 0);
            return ListFailed(got, kModRecords, kModBegin);
        }
    }
    // The stored header goes in whole, and its counts are the ones the lists were made with.
    files->header = header;
    file.Ascend(sfil);
    return 1;
}

// A bitmap header for w x h at b bits per pixel; at 8 bits it carries a
// grey colour table of 256 entries.
BYTE* BuildBitmapHeader(WORD w, WORD h, WORD b, DWORD* size) {
    // Yields 40 bytes, or 40 + 1024 = 1064 with the colour table. The caller owns the block, and
    // size is set only when a block is returned.
    const uint64_t total = kBitmapHeader + (b == 8 ? kGreyPalette : 0);
    DvpStored<kBitmapHeader> header{};
    header.SetU32(0, 40);
    header.SetU32(4, w);
    header.SetU32(8, h);
    header.SetU16(12, 1);
    header.SetU16(14, b);
    if (w && h && b) {
        // Rows are padded to a multiple of 4 bytes. A width of 5 at 24 bits gives (120 + 31) / 32
        // * 4 = 16 bytes, so 3 rows take 48.
        const uint64_t row = (uint64_t{w} * b + 31) / 32 * 4;
        header.SetU32(20, static_cast<DWORD>(row * h));
    }
    if (b == 8)
        header.SetU32(32, 256);
    // The zeroed block leaves the fourth byte of each colour at 0; the loop sets the other three
    // to the same level, which makes a grey.
    BYTE* block = new (std::nothrow) BYTE[total]();
    if (!block)
        return nullptr;
    std::memcpy(block, header.bytes, kBitmapHeader);
    if (b == 8)
        for (int i = 0; i < 256; ++i) {
            block[kBitmapHeader + 4 * i] = static_cast<BYTE>(i);
            block[kBitmapHeader + 4 * i + 1] = static_cast<BYTE>(i);
            block[kBitmapHeader + 4 * i + 2] = static_cast<BYTE>(i);
        }
    *size = static_cast<DWORD>(total);
    return block;
}

// A PCM wave format for c channels of b bits at r samples a second.
BYTE* BuildWaveFormat(WORD c, WORD b, WORD r) {
    // The 18 bytes are a WAVEFORMATEX whose last word, the count of extra bytes, stays 0.
    DvpStored<18> format{};
    // Bits are rounded up to whole bytes: 12 becomes (12 + 7) / 8 * 8 = 16. Two channels then give
    // an align of 16 * 2 / 8 = 4, and at 22050 samples a second the data rate is 4 * 22050 = 88200
    // bytes.
    const WORD bits = static_cast<WORD>((b + 7u) / 8u * 8u);
    const WORD align = static_cast<WORD>(bits * c / 8u);
    format.SetU16(0, 1);
    format.SetU16(2, c);
    format.SetU32(4, r);
    format.SetU32(8, static_cast<DWORD>(align) * r);
    format.SetU16(12, align);
    format.SetU16(14, bits);
    BYTE* block = new (std::nothrow) BYTE[18];
    if (block)
        std::memcpy(block, format.bytes, 18);
    return block;
}

// Record sizes of the older layout for plain video, movies and sequences. The last is the smallest
// of the three, so the shared video list is checked with it as the minimum.
constexpr uint64_t kAv35 = 404;
constexpr uint64_t kQt35 = 484;
constexpr uint64_t kAn35 = 400;

// Fills the first av places of the video list and leaves the rest for ReadFolded. Fields are
// copied one by one, so a place not named here keeps the value the entry was made with.
Outcome ReadVideo35(DvpFile& file, MMCKINFO& sfil, DVPFILES* files, DWORD av) {
    for (DWORD k = 0; k < av; ++k) {
        DVPAVFILE& entry = files->videoFiles[k];
        MMCKINFO dtav;
        DvpStored<kAv35> old{};
        const uint64_t stored = files->videoSizes[k];
        if (!file.FindChunk(dtav, sfil, Id("dtav")) || stored < kAv35 ||
            !ReadRecord(file, dtav, sfil, old.bytes, kAv35, kAv35))
            return Outcome::bad;
        entry.SetU16(0, old.U16(0));
        // Bytes 4 to 311 have the same places in both layouts. The word at 2 is left out;
        // ReadVideo40 clears it.
        std::memcpy(entry.bytes + 4, old.bytes + 4, 308);
        entry.SetU32(332, old.U32(332));
        entry.SetU16(336, old.U16(336));
        entry.SetU16(338, old.U16(338));
        entry.SetU32(340, old.U32(340));
        entry.SetU32(372, old.U32(372));
        entry.SetU32(312, 0);
        entry.SetU32(316, 0);
        // rest is what the stored size leaves behind the record. The video format takes the length
        // at 332, the audio format takes what remains, and a remainder with no audio to claim it
        // is an error. A size of 462 gives 462 - 404 = 58, split for example into 40 for video and
        // 18 for audio.
        uint64_t rest = stored - kAv35;
        if (entry.HasVideo()) {
            const uint64_t length = old.U32(332);
            if (length > rest)
                return Outcome::bad;
            const Outcome got = ReadBlock(file, dtav, sfil, length, &entry.videoFormat);
            if (got != Outcome::ok)
                return got;
            if (!VideoFormatFits(entry.videoFormat, length))
                return Outcome::bad;
            rest -= length;
        }
        if (entry.HasAudio()) {
            if (rest < DVP_MIN_WAVEFORMAT || rest > DVP_MAX_WAVEFORMAT)
                return Outcome::bad;
            const Outcome got = ReadBlock(file, dtav, sfil, rest, &entry.audioFormat);
            if (got != Outcome::ok)
                return got;
            entry.audioFormatSize = static_cast<DWORD>(rest);
            rest = 0;
        }
        if (rest)
            return Outcome::bad;
        file.Ascend(dtav);
    }
    return Outcome::ok;
}

// Works like ReadVideo35 with a single block: whatever the size leaves behind the 396-byte record
// is the wave format.
Outcome ReadAudio35(DvpFile& file, MMCKINFO& sfil, DVPFILES* files, DWORD n) {
    for (DWORD k = 0; k < n; ++k) {
        DVPWAVEFILE& entry = files->audioFiles[k];
        MMCKINFO dtwv;
        DvpStored<396> old{};
        const uint64_t stored = files->audioSizes[k];
        if (!file.FindChunk(dtwv, sfil, Id("dtwv")) || stored <= 396 ||
            !ReadRecord(file, dtwv, sfil, old.bytes, 396, 396))
            return Outcome::bad;
        entry.SetU16(0, old.U16(0));
        std::memcpy(entry.bytes + 4, old.bytes + 4, 260);
        entry.SetU32(264, old.U32(264));
        entry.SetU32(268, old.U32(268));
        entry.SetU16(290, old.U16(290));
        entry.SetU16(292, old.U16(292));
        const Outcome got = ReadBlock(file, dtwv, sfil, stored - 396, &entry.audioFormat);
        if (got != Outcome::ok)
            return got;
        entry.audioFormatSize = static_cast<DWORD>(stored - 396);
        file.Ascend(dtwv);
    }
    return Outcome::ok;
}

// No proxy names are read in this layout, so the entry's proxy pointer stays as it was made.
Outcome ReadImages35(DvpFile& file, MMCKINFO& sfil, DVPFILES* files, DWORD n) {
    for (DWORD k = 0; k < n; ++k) {
        DVPIMAGEFILE& entry = files->imageFiles[k];
        MMCKINFO dtim;
        DvpStored<412> old{};
        if (!file.FindChunk(dtim, sfil, Id("dtim")) || files->imageSizes[k] != 412 ||
            !ReadRecord(file, dtim, sfil, old.bytes, 412, 412))
            return Outcome::bad;
        entry.SetU16(0, old.U16(0));
        std::memcpy(entry.bytes + 4, old.bytes + 4, 260);
        entry.SetU32(264, old.U32(264));
        entry.SetU16(278, old.U16(278));
        entry.SetU16(280, old.U16(280));
        entry.SetU32(292, old.U32(292));
        entry.SetU16(296, old.U16(296));
        entry.SetU16(298, old.U16(298));
        entry.SetU32(300, old.U32(300));
        entry.SetU32(336, old.U32(336));
        entry.SetU32(288, 0xFFFFFFFF);
        file.Ascend(dtim);
    }
    return Outcome::ok;
}

// Turns a movie record into a video entry by moving its fields to the newer layout's places. The
// formats are built from stored dimensions and sample values, as no format blocks are read for a
// movie. A failed allocation is recorded here with a number for the block, 0 for video and 1 for
// audio, and passed back through outcome.
void ConvertMovie(const DvpStored<kQt35>& from, DVPAVFILE& to, Outcome& outcome) {
    to.SetU16(0, from.U16(0));
    std::memcpy(to.bytes + 4, from.bytes + 4, 128);
    to.SetU32(264, from.U32(264));
    to.SetU32(268, from.U32(388));
    to.SetU32(272, from.U32(392));
    to.SetU32(276, from.U16(296));
    to.SetU32(280, from.U16(298));
    // Frames per second in millionths; a duration of 0 gives no rate.
    const WORD duration = from.U16(302);
    const WORD scale = from.U16(360);
    DWORD rate = 0;
    // Half the duration is added so that the division rounds to the nearest. A scale of 600 with a
    // duration of 40 gives 15000000, which over the 1000000 stored at 288 is 15 frames a second.
    // The sum is done in double because scale * 1000000 can exceed 32 bits.
    if (duration)
        rate = static_cast<DWORD>((scale * 1000000.0 + duration / 2) / duration);
    to.SetU32(284, rate);
    to.SetU32(288, 1000000);
    to.SetU32(292, from.U32(364));
    to.SetU32(296, from.U32(292));
    to.SetU32(300, from.U32(348));
    to.SetU32(304, from.U32(356));
    to.SetU32(308, from.U32(364));
    to.SetU16(336, from.U16(396));
    to.SetU16(338, from.U16(398));
    // The entry answers from its own fields, so these tests must come after the copying above.
    if (to.HasVideo()) {
        DWORD size = 0;
        to.videoFormat = BuildBitmapHeader(from.U16(296), from.U16(298), from.U16(300), &size);
        if (!to.videoFormat) {
            Fail(C32ERR_NOMEMORY, kModOld, 5, 0);
            outcome = Outcome::memory;
            return;
        }
        to.SetU32(332, size);
    }
    if (to.HasAudio()) {
        to.audioFormat = BuildWaveFormat(from.U16(340), from.U16(342), from.U16(344));
        if (!to.audioFormat) {
            // The pointer is cleared after the delete, because FreeVideo or FreeFiles will visit
            // this entry later and would free the block a second time.
            delete[] to.videoFormat;
            to.videoFormat = nullptr;
            Fail(C32ERR_NOMEMORY, kModOld, 5, 1);
            outcome = Outcome::memory;
            return;
        }
        to.audioFormatSize = 18;
    }
}

// Does for a sequence what ConvertMovie does for a movie, but builds the bitmap header without
// asking HasVideo and makes no audio format. The word at 270 goes to both 292 and 308, places that
// ConvertMovie also fills with one value.
void ConvertSequence(const DvpStored<kAn35>& from, DVPAVFILE& to, Outcome& outcome) {
    to.SetU16(0, from.U16(0));
    std::memcpy(to.bytes + 4, from.bytes + 4, 128);
    to.SetU32(264, from.U32(264));
    to.SetU32(268, 1);
    to.SetU32(276, from.U16(272));
    to.SetU32(280, from.U16(274));
    to.SetU32(284, from.U32(280));
    to.SetU32(288, 1000000);
    to.SetU32(292, from.U16(270));
    to.SetU32(308, from.U16(270));
    to.SetU32(300, from.U32(264));
    to.SetU16(336, from.U16(300));
    to.SetU16(338, from.U16(302));
    DWORD size = 0;
    to.videoFormat = BuildBitmapHeader(from.U16(272), from.U16(274), from.U16(276), &size);
    if (!to.videoFormat) {
        Fail(C32ERR_NOMEMORY, kModOld, 5, 0);
        outcome = Outcome::memory;
        return;
    }
    to.SetU32(332, size);
}

// Gives every item of a kind rule the new id of the first entry whose
// stored id it carries. The new ids are decided from the stored ids alone,
// so an item given a new id is never matched again.
void Renumber(DVPPROJ* proj, const std::vector<std::pair<WORD, WORD>>& ids, LONG firstKind, LONG lastKind) {
    if (!proj || ids.empty())
        return;
    for (int i = 0; i < DVP_TRACKS; ++i) {
        DVPITEM* items = proj->items[i];
        if (!items)
            continue;
        for (DWORD j = 0; j < proj->Track(i).ItemCount(); ++j) {
            DVPITEM& item = items[j];
            // Items of other kinds may carry the same number for a file in another list, so they
            // are left alone.
            if (item.Kind() < firstKind || item.Kind() > lastKind)
                continue;
            for (const auto& [stored, renumbered] : ids)
                if (item.FileId() == stored) {
                    item.SetFileId(renumbered);
                    // Stopping at the first match matters. With the pairs (7, 2) and (2, 3), an
                    // item holding 7 becomes 2; going on would match the second pair and turn it
                    // into 3.
                    break;
                }
        }
    }
}

// The movie or sequence entries at places first.. of the video list.
template <size_t Size, typename Convert>
Outcome ReadFolded(DvpFile& file, MMCKINFO& sfil, DVPFILES* files, const char (&ids)[5],
                   const char (&sizes)[5], const char (&data)[5], DWORD first, DWORD n, Convert convert,
                   std::vector<std::pair<WORD, WORD>>& renumbering) {
    // Movies and sequences share the arrays of the video list, so their ids and sizes go in from
    // place first on.
    if (ReadIdsAndSizes(file, sfil, ids, sizes, files->videoIds + first, files->videoSizes + first, n) !=
        Outcome::ok)
        return Outcome::bad;
    for (DWORD k = 0; k < n; ++k) {
        const DWORD place = first + k;
        MMCKINFO chunk;
        DvpStored<Size> old{};
        if (!file.FindChunk(chunk, sfil, Id(data)) || !ReadRecord(file, chunk, sfil, old.bytes, Size, Size))
            return Outcome::bad;
        Outcome outcome = Outcome::ok;
        convert(old, files->videoFiles[place], outcome);
        if (outcome != Outcome::ok)
            return outcome;
        // The pair must be noted before the next line overwrites the stored id. The new id is the
        // place in the video list: with two plain videos, the first movie gets id 2.
        renumbering.emplace_back(files->videoIds[place], static_cast<WORD>(place));
        files->videoIds[place] = static_cast<WORD>(place);
        file.Ascend(chunk);
    }
    return Outcome::ok;
}

// Items can be renumbered only if the project section is already there. Each count goes into the
// header after the plain entries of its list have been read, not before as in ReadFiles40.
int ReadFiles35(DVPREADER& reader) {
    DvpFile& file = reader.file;
    DVPFILES* files = reader.sections->files;
    DVPPROJ* proj = reader.sections->project ? reader.sections->project->proj : nullptr;
    MMCKINFO sfil;
    DvpStored<32> header{};
    if (!file.Seek(12) || !file.FindList(sfil, reader.form, Id("sfil")) ||
        !ReadExact(file, sfil, Id("vioh"), header.bytes, 32) || header.U32(0) != 32 || header.U16(4) != 4) {
        Fail(C32ERR_BADPROJECT, kModOld);
        return 0;
    }
    const DWORD av = header.U16(6), wv = header.U16(8), im = header.U16(10), qt = header.U16(12),
                an = header.U16(14);
    const DWORD video = av + qt + an;
    if (!video && !wv && !im) {
        file.Ascend(sfil);
        return 1;
    }
    // The three kinds share one list whose count is a 16-bit word in the header, so 40000 + 20000
    // + 10000 = 70000 is refused.
    if (video > 0xFFFF) {
        Fail(C32ERR_BADPROJECT, kModOld);
        return 0;
    }
    const DVPFILEHEADER kept = files->header;
    *files = DVPFILES{};
    files->header = kept;
    auto failed = [&](Outcome outcome) {
        if (outcome == Outcome::memory)
            Fail(C32ERR_NOMEMORY, kModOld);
        Fail(C32ERR_BADPROJECT, kModOld);
        return 0;
    };
    if (video) {
        Outcome got = MakeList(file, sfil, reader.form, video, kAn35, &files->videoIds, &files->videoSizes,
                               &files->videoFiles);
        // With movies or sequences alone, av is 0: no "idav" chunk is looked for and ReadVideo35
        // has nothing to do.
        if (got == Outcome::ok && av)
            got = ReadIdsAndSizes(file, sfil, "idav", "szav", files->videoIds, files->videoSizes, av);
        if (got == Outcome::ok)
            got = ReadVideo35(file, sfil, files, av);
        if (got != Outcome::ok) {
            FreeVideo(files, video);
            return failed(got);
        }
        // The count covers the movie and sequence places before they are filled. If one of them
        // fails below, the list stays held and FreeFiles still visits its whole length.
        files->header.SetU16(6, static_cast<WORD>(video));
    }
    if (wv) {
        Outcome got = MakeList(file, sfil, reader.form, wv, 396, &files->audioIds, &files->audioSizes,
                               &files->audioFiles);
        if (got == Outcome::ok)
            got = ReadIdsAndSizes(file, sfil, "idwv", "szwv", files->audioIds, files->audioSizes, wv);
        if (got == Outcome::ok)
            got = ReadAudio35(file, sfil, files, wv);
        if (got != Outcome::ok) {
            FreeAudio(files, wv);
            return failed(got);
        }
        files->header.SetU16(8, static_cast<WORD>(wv));
    }
    if (im) {
        Outcome got = MakeList(file, sfil, reader.form, im, 412, &files->imageIds, &files->imageSizes,
                               &files->imageFiles);
        if (got == Outcome::ok)
            got = ReadIdsAndSizes(file, sfil, "idim", "szim", files->imageIds, files->imageSizes, im);
        if (got == Outcome::ok)
            got = ReadImages35(file, sfil, files, im);
        if (got != Outcome::ok) {
            FreeImages(files, im);
            return failed(got);
        }
        files->header.SetU16(10, static_cast<WORD>(im));
    }
    if (qt) {
        std::vector<std::pair<WORD, WORD>> renumbering;
        const Outcome got =
            ReadFolded<kQt35>(file, sfil, files, "idqt", "szqt", "dtqt", av, qt, ConvertMovie, renumbering);
        // Done even after a failure, since ReadFolded has by then changed the ids of the entries
        // it finished, and the items must follow them.
        Renumber(proj, renumbering, DVPITEM_MOVIE_FIRST, DVPITEM_MOVIE_LAST);
        if (got != Outcome::ok)
            return failed(got);
    }
    if (an) {
        std::vector<std::pair<WORD, WORD>> renumbering;
        // The sequences start behind the plain videos and the movies, hence av + qt.
        const Outcome got = ReadFolded<kAn35>(file, sfil, files, "idan", "szan", "dtan", av + qt, an,
                                              ConvertSequence, renumbering);
        Renumber(proj, renumbering, DVPITEM_ANIMATION, DVPITEM_ANIMATION);
        if (got != Outcome::ok)
            return failed(got);
    }
    // Only the size word is set here; the counts went in list by list, and the other fields keep
    // their earlier values.
    files->header.SetU32(0, 32);
    file.Ascend(sfil);
    return 1;
}

} // namespace

// Relies on the header counts being the lengths of the lists that are held. Lists already freed by
// a reader have null arrays and are passed over.
void FreeFiles(DVPFILES* files) {
    if (!files)
        return;
    FreeVideo(files, files->header.VideoCount());
    FreeAudio(files, files->header.AudioCount());
    FreeImages(files, files->header.ImageCount());
    delete files;
}

// Returns 1 on success and 0 on failure. Version 35 goes to the older reader and any other version
// to ReadFiles40, which accepts a header version of 64 alone.
KN_EXTERN_C int zveOpenFiles() {
    if (!ReadyForSection(kSectionFiles))
        return 0;
    DVPREADER& reader = Reader();
    return reader.version == 35 ? ReadFiles35(reader) : ReadFiles40(reader);
}

} // namespace projreader
