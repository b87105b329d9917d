// Reading AVI files: the header list with its stream lists, then the
// indexes in the order of trust: OpenDML super indexes, "idx1", and last
// the chunks found by walking the "movi" lists.

#include <algorithm>
#include <cstring>

#include "platform/mm/AviObjects.h"
#include "platform/mm/Icm.h"
#include "platform/mm/VideoCodecs.h"

namespace {

using kn::avi::IndexEntry;
using kn::avi::StreamData;
using kn::mm::RiffChunk;

constexpr size_t kMaxStreams = 100;           // two digits name a stream's chunks
constexpr uint64_t kMaxFormat = 16u << 20;    // bytes of one stream format
constexpr uint64_t kMaxIndexChunk = 1u << 30; // bytes of one index chunk

// Built byte by byte, so the pointer needs no alignment and the host's byte order plays no part:
// 10 27 00 00 gives 10000.
DWORD Le32(const BYTE* p) {
    return static_cast<DWORD>(p[0]) | (static_cast<DWORD>(p[1]) << 8) | (static_cast<DWORD>(p[2]) << 16) |
           (static_cast<DWORD>(p[3]) << 24);
}
WORD Le16(const BYTE* p) {
    return static_cast<WORD>(p[0] | (p[1] << 8));
}
uint64_t Le64(const BYTE* p) {
    return static_cast<uint64_t>(Le32(p)) | (static_cast<uint64_t>(Le32(p + 4)) << 32);
}

// The parameter takes an array of five, so a literal that isn't exactly four characters long fails
// to compile.
constexpr FOURCC Id(const char (&t)[5]) {
    return mmioFOURCC(t[0], t[1], t[2], t[3]);
}

// The stream number of a chunk id "##xx", or -1.
int StreamOfChunk(FOURCC id) {
    // The id's first character sits in the low byte. "01wb" gives 0 and 1, so stream 1; "ix00"
    // fails on its first character, which keeps index chunks from being taken for stream data.
    const int a = static_cast<int>(id & 0xFF) - '0', b = static_cast<int>((id >> 8) & 0xFF) - '0';
    if (a < 0 || a > 9 || b < 0 || b > 9)
        return -1;
    return a * 10 + b;
}

// A chunk whose data lies inside its parent.
bool Inside(const RiffChunk& chunk, uint64_t end) {
    // The size is compared with the room left instead of being added to the offset, so a huge size
    // can't wrap round and pass. With end 100 and data at 92, a size of 8 passes and 9 fails.
    return chunk.dataOffset <= end && chunk.size <= end - chunk.dataOffset;
}

} // namespace

// Without a unit size each chunk is one unit. Otherwise whole units are counted and a remainder is
// dropped: 10 bytes in units of 4 give 2. Both results are capped at the largest LONG. For a file
// being read, Complete() has to fill in totalBytes first.
LONG kn::avi::StreamData::Length() const {
    const DWORD unit = UnitBytes();
    if (unit == 0)
        return static_cast<LONG>(std::min<size_t>(index.size(), 0x7FFFFFFF));
    return static_cast<LONG>(std::min<uint64_t>(totalBytes / unit, 0x7FFFFFFF));
}

IAVIFile::~IAVIFile() {
    riff_.Close();
}

// Finish() has to run before the delete, while the streams and the open file still exist. The
// count is returned from a local copy because the member is gone by then.
ULONG IAVIFile::Release() {
    const ULONG left = --references_;
    if (left == 0) {
        if (writing)
            Finish();
        delete this;
    }
    return left;
}

HRESULT IAVIFile::ReadAt(uint64_t offset, void* buffer, DWORD size) {
    return riff_.ReadAt(offset, buffer, size) ? AVIERR_OK : AVIERR_FILEREAD;
}

HRESULT IAVIFile::OpenRead(const std::string& name) {
    if (riff_.Open(name, MMIO_READ, false) != MMSYSERR_NOERROR)
        return AVIERR_FILEOPEN;
    return ReadOpened();
}

HRESULT IAVIFile::OpenRead(IStream* stream) {
    if (riff_.Open(stream, false) != MMSYSERR_NOERROR)
        return AVIERR_FILEOPEN;
    return ReadOpened();
}

// Both OpenRead forms end here. One pass over the RIFF parts gathers the headers, the "movi" lists
// and the place of "idx1"; only then is an index chosen, since each later choice needs what that
// pass found. Complete() comes last because it works on the finished index.
HRESULT IAVIFile::ReadOpened() {
    RiffChunk first;
    if (riff_.Descend(first, nullptr, 0) != MMSYSERR_NOERROR || first.id != FOURCC_RIFF ||
        first.form != Id("AVI "))
        return AVIERR_BADFORMAT;
    const uint64_t fileSize = static_cast<uint64_t>(riff_.Size());

    bool haveHeader = false;
    std::vector<MoviList> movis;
    uint64_t idx1Offset = 0, idx1Size = 0;
    // The first RIFF and every "AVIX" part after it.
    RiffChunk part = first;
    for (bool firstPart = true;; firstPart = false) {
        // A part's header may claim more than the file holds, so the bounds for its chunks come
        // from whichever ends first.
        const uint64_t end = std::min(part.End(), fileSize);
        // The 4 bytes skipped are the part's form type; the first child chunk starts right after
        // it.
        riff_.Seek(static_cast<int64_t>(part.dataOffset + 4), SEEK_SET);
        for (;;) {
            RiffChunk chunk;
            if (riff_.Descend(chunk, &part, 0) != MMSYSERR_NOERROR)
                break;
            const bool inside = Inside(chunk, end);
            if (chunk.id == FOURCC_LIST && chunk.form == Id("hdrl") && !haveHeader && inside) {
                haveHeader = ReadHeaderList(chunk);
            } else if (chunk.id == FOURCC_LIST && chunk.form == Id("movi")) {
                // A movi list cut short by the end of the file still holds
                // what is there.
                movis.push_back({chunk.dataOffset, std::min(chunk.End(), end)});
            } else if (chunk.id == Id("idx1") && firstPart && movis.size() == 1 && idx1Size == 0) {
                // Accepted only in the first part and after exactly one "movi" list, because the
                // entries' offsets are resolved against the first list.
                idx1Offset = chunk.dataOffset;
                // Clipped to the part's end, so an index that was cut short still gives the
                // entries that are there.
                idx1Size = std::min<uint64_t>(chunk.size, end - std::min(end, chunk.dataOffset));
            }
            // The end of a chunk that overruns its part doesn't lead to another chunk, so the scan
            // of this part stops here.
            if (!inside)
                break;
            // Chunks are padded to even length: 5 bytes of data are followed by one filler byte.
            // Seeking to an absolute position also undoes the moves that ReadHeaderList made.
            riff_.Seek(static_cast<int64_t>(chunk.End() + (chunk.size & 1)), SEEK_SET);
        }
        // The next part starts after this one.
        const uint64_t next = part.End() + (part.size & 1);
        // A following part needs at least 12 bytes: id, size and form type.
        if (next + 12 > fileSize)
            break;
        riff_.Seek(static_cast<int64_t>(next), SEEK_SET);
        RiffChunk following;
        if (riff_.Descend(following, nullptr, 0) != MMSYSERR_NOERROR || following.id != FOURCC_RIFF ||
            following.form != Id("AVIX"))
            break;
        part = following;
    }
    if (!haveHeader || streams.empty() || movis.empty())
        return AVIERR_BADFORMAT;
    // This is the position of the list's form type, so the first chunk in the list lies at
    // relative offset 4.
    moviBase_ = movis.front().begin;

    // A failure can come after some streams have already received entries, so everything is
    // cleared before the next source is tried. Otherwise chunks would be listed twice.
    if (!ReadSuperIndexes()) {
        for (auto& stream : streams)
            stream->index.clear();
        // 16 bytes is one "idx1" entry. A table that reads well but leaves every stream empty
        // counts as no index too.
        if (idx1Size < 16 || !ReadIdx1(idx1Offset, idx1Size) ||
            std::all_of(streams.begin(), streams.end(), [](const auto& s) { return s->index.empty(); })) {
            for (auto& stream : streams)
                stream->index.clear();
            WalkMovi(movis);
        }
    }
    Complete();
    return AVIERR_OK;
}

// Succeeds once an "avih" chunk has been read. A stream list that can't be used doesn't fail the
// header; ReadOpened checks afterwards that at least one stream was found.
bool IAVIFile::ReadHeaderList(const RiffChunk& hdrl) {
    riff_.Seek(static_cast<int64_t>(hdrl.dataOffset + 4), SEEK_SET);
    bool haveMain = false;
    for (;;) {
        RiffChunk chunk;
        if (riff_.Descend(chunk, &hdrl, 0) != MMSYSERR_NOERROR)
            break;
        if (!Inside(chunk, hdrl.End()))
            break;
        if (chunk.id == Id("avih") && chunk.size >= 40) {
            // The last field used ends at byte 40, so shorter chunks are refused; up to 56 bytes
            // are read and the rest stays zero.
            BYTE main[56] = {};
            if (riff_.Read(main, std::min<uint64_t>(chunk.size, 56)) < 40)
                return false;
            maxBytesPerSec_ = Le32(main + 4);
            flags_ = Le32(main + 12);
            avihFrames_ = Le32(main + 16);
            avihWidth_ = Le32(main + 32);
            avihHeight_ = Le32(main + 36);
            haveMain = true;
        } else if (chunk.id == FOURCC_LIST && chunk.form == Id("strl") && streams.size() < kMaxStreams) {
            ReadStreamList(chunk);
        }
        riff_.Seek(static_cast<int64_t>(chunk.End() + (chunk.size & 1)), SEEK_SET);
    }
    return haveMain;
}

// The stream is built apart and joins the list at the very end, once both its header and its
// format have been read. Each early return therefore discards it whole.
bool IAVIFile::ReadStreamList(const RiffChunk& strl) {
    riff_.Seek(static_cast<int64_t>(strl.dataOffset + 4), SEEK_SET);
    auto stream = std::make_unique<StreamData>();
    bool haveHeader = false, haveFormat = false;
    for (;;) {
        RiffChunk chunk;
        if (riff_.Descend(chunk, &strl, 0) != MMSYSERR_NOERROR || !Inside(chunk, strl.End()))
            break;
        // 48 bytes reach to the end of dwSampleSize. The frame rectangle after it is optional and
        // is taken when the chunk has 56 bytes.
        if (chunk.id == Id("strh") && chunk.size >= 48) {
            BYTE h[64] = {};
            if (riff_.Read(h, std::min<uint64_t>(chunk.size, 56)) < 48)
                return false;
            AVISTREAMINFOW& info = stream->info;
            info.fccType = Le32(h);
            info.fccHandler = Le32(h + 4);
            info.dwFlags = Le32(h + 8);
            info.wPriority = Le16(h + 12);
            info.wLanguage = Le16(h + 14);
            info.dwInitialFrames = Le32(h + 16);
            info.dwScale = Le32(h + 20);
            info.dwRate = Le32(h + 24);
            info.dwStart = Le32(h + 28);
            info.dwLength = Le32(h + 32);
            info.dwSuggestedBufferSize = Le32(h + 36);
            info.dwQuality = Le32(h + 40);
            info.dwSampleSize = Le32(h + 44);
            if (chunk.size >= 56) {
                // The file holds signed 16-bit coordinates; the cast keeps the sign, so FFFF
                // becomes -1 and not 65535.
                info.rcFrame.left = static_cast<int16_t>(Le16(h + 48));
                info.rcFrame.top = static_cast<int16_t>(Le16(h + 50));
                info.rcFrame.right = static_cast<int16_t>(Le16(h + 52));
                info.rcFrame.bottom = static_cast<int16_t>(Le16(h + 54));
            }
            haveHeader = true;
        } else if (chunk.id == Id("strf") && chunk.size > 0 && chunk.size <= kMaxFormat) {
            stream->format.resize(static_cast<size_t>(chunk.size));
            if (riff_.Read(stream->format.data(), static_cast<int64_t>(chunk.size)) !=
                static_cast<int64_t>(chunk.size))
                return false;
            haveFormat = true;
        } else if (chunk.id == Id("indx") && chunk.size >= 24 && chunk.size <= kMaxIndexChunk) {
            std::vector<BYTE> body(static_cast<size_t>(chunk.size));
            if (riff_.Read(body.data(), static_cast<int64_t>(body.size())) ==
                static_cast<int64_t>(body.size())) {
                const WORD longs = Le16(body.data());
                const BYTE type = body[3];
                const DWORD used = Le32(body.data() + 4);
                // A 24-byte header is followed by 16-byte entries, so a 56-byte body has room for
                // 2. A count above that makes the whole super index be ignored, and the stream
                // then relies on the other index sources.
                if (type == 0 && longs == 4 && used <= (body.size() - 24) / 16) {
                    for (DWORD i = 0; i < used; ++i) {
                        const BYTE* e = body.data() + 24 + 16 * i;
                        // Each entry starts with the 64-bit file position of an index chunk, then
                        // its 32-bit size; the last 4 bytes are not used.
                        stream->superIndex.emplace_back(Le64(e), Le32(e + 8));
                    }
                }
            }
        } else if (chunk.id == Id("strn") && chunk.size > 0) {
            // At most 63 bytes are read, so the last one stays zero. The unsigned cast below keeps
            // bytes above 7F from being sign-extended into other characters.
            char name[64] = {};
            const int64_t got = riff_.Read(name, std::min<uint64_t>(chunk.size, 63));
            for (int64_t i = 0; i < got && name[i]; ++i)
                stream->info.szName[i] = static_cast<unsigned char>(name[i]);
        }
        riff_.Seek(static_cast<int64_t>(chunk.End() + (chunk.size & 1)), SEEK_SET);
    }
    if (!haveHeader || !haveFormat)
        return false;
    // Later code reads the format at fixed places (the compression at byte 16 for video, the block
    // alignment at byte 12 for audio), so shorter formats are refused here.
    if (stream->info.fccType == streamtypeVIDEO && stream->format.size() < sizeof(BITMAPINFOHEADER))
        return false;
    if (stream->info.fccType == streamtypeAUDIO && stream->format.size() < 14)
        return false;
    // The position in this list is the number that the two digits of a chunk id are matched
    // against.
    streams.push_back(std::move(stream));
    return true;
}

// Appends the entries of each index chunk to its stream, in super index order. One unreadable or
// malformed chunk fails the whole call, and the caller then throws away what was collected; with
// no super index at all the result is false as well.
bool IAVIFile::ReadSuperIndexes() {
    const uint64_t fileSize = static_cast<uint64_t>(riff_.Size());
    bool any = false;
    for (auto& stream : streams) {
        for (const auto& [offset, size] : stream->superIndex) {
            // 32 bytes are the 8-byte chunk header and the 24-byte index header; the entries
            // follow directly.
            BYTE head[32];
            if (offset > fileSize || fileSize - offset < 32 || !riff_.ReadAt(offset, head, 32))
                return false;
            const DWORD cb = Le32(head + 4);
            const WORD longs = Le16(head + 8);
            const BYTE type = head[11];
            const DWORD used = Le32(head + 12);
            const uint64_t base = Le64(head + 20);
            // cb counts from behind the chunk header, so it includes the 24 header bytes: 40
            // leaves room for 2 entries of 8 bytes. The check above ensures that the subtraction
            // of offset and 8 can't go below zero.
            if (type != 1 || longs != 2 || cb < 24 || cb > fileSize - offset - 8 || used > (cb - 24) / 8)
                return false;
            std::vector<BYTE> entries(static_cast<size_t>(used) * 8);
            if (!entries.empty() &&
                !riff_.ReadAt(offset + 32, entries.data(), static_cast<int64_t>(entries.size())))
                return false;
            for (DWORD i = 0; i < used; ++i) {
                const DWORD rel = Le32(entries.data() + 8 * i);
                const DWORD raw = Le32(entries.data() + 8 * i + 4);
                IndexEntry entry;
                entry.offset = base + rel;
                entry.size = raw & 0x7FFFFFFFu;
                // The top bit marks a frame that is not a key frame; the other 31 bits are the
                // size. 80001000 is 4096 bytes without the flag, 00001000 the same size as a key
                // frame.
                entry.flags = (raw & 0x80000000u) ? 0 : AVIIF_KEYFRAME;
                // A sum smaller than its base has wrapped round 64 bits. Such an entry is dropped
                // alone and the rest of the index is kept.
                if (entry.offset < base || entry.offset > fileSize || entry.size > fileSize - entry.offset)
                    continue;
                stream->index.push_back(entry);
            }
            any = true;
        }
    }
    return any;
}

bool IAVIFile::ReadIdx1(uint64_t offset, uint64_t size) {
    // A trailing partial entry is left out: 40 bytes give 2 entries.
    const uint64_t count = size / 16;
    std::vector<BYTE> table(static_cast<size_t>(count * 16));
    if (!riff_.ReadAt(offset, table.data(), static_cast<int64_t>(table.size())))
        return false;
    const uint64_t fileSize = static_cast<uint64_t>(riff_.Size());
    // Offsets count from the "movi" form type, or, in some files, from the
    // start of the file: the first entry tells which.
    uint64_t base = 0;
    // The first entry that isn't a list settles the base, or fails the table when its id is found
    // at neither place.
    bool decided = false;
    for (uint64_t i = 0; i < count && !decided; ++i) {
        const BYTE* e = table.data() + 16 * i;
        if (Le32(e + 4) & AVIIF_LIST)
            continue;
        const FOURCC id = Le32(e);
        const uint64_t rel = Le32(e + 8);
        BYTE found[4];
        // The movi list's form type lies 4 bytes before its first chunk.
        for (const uint64_t candidate : {moviBase_, uint64_t{0}}) {
            // With the form type at 2000 and the first chunk at 2004, a relative entry says 4 and
            // matches at once. An entry counted from the file's start says 2004: it is tried at
            // 4004 first, then found at 2004.
            if (riff_.ReadAt(candidate + rel, found, 4) && Le32(found) == id) {
                base = candidate;
                decided = true;
                break;
            }
        }
        if (!decided)
            return false;
    }
    for (uint64_t i = 0; i < count; ++i) {
        const BYTE* e = table.data() + 16 * i;
        const DWORD flags = Le32(e + 4);
        const int number = StreamOfChunk(Le32(e));
        if ((flags & AVIIF_LIST) || number < 0 || static_cast<size_t>(number) >= streams.size())
            continue;
        IndexEntry entry;
        // These offsets point at the chunk's header; 8 more bytes pass its id and size, so that
        // entries from every index source point at the data.
        entry.offset = base + Le32(e + 8) + 8;
        entry.size = Le32(e + 12);
        entry.flags = flags & AVIIF_KEYFRAME;
        if (entry.offset > fileSize || entry.size > fileSize - entry.offset)
            continue;
        streams[static_cast<size_t>(number)]->index.push_back(entry);
    }
    return true;
}

void IAVIFile::WalkMovi(const std::vector<MoviList>& lists) {
    // Each walk starts 4 bytes in, behind the list's form type.
    for (const MoviList& list : lists)
        WalkList(list.begin + 4, list.end, 0);
    // Without an index the key frames are known only for compressors that
    // make nothing but key frames; otherwise only the first frame counts as
    // one, so that every frame is reached by decoding from the start.
    for (auto& stream : streams) {
        bool allKeys = stream->info.fccType != streamtypeVIDEO;
        if (!allKeys && stream->format.size() >= sizeof(BITMAPINFOHEADER)) {
            const DWORD compression = Le32(stream->format.data() + 16);
            if (compression == BI_RGB || compression == BI_BITFIELDS) {
                allKeys = true;
            } else {
                const kn::vidc::CodecEntry* entry = kn::vidc::FindEntry(compression);
                // A compressor that isn't found in the table counts as one that may depend on
                // earlier frames.
                allKeys = entry && (entry->uncompressed || !(entry->flags & VIDCF_TEMPORAL));
            }
        }
        for (size_t i = 0; i < stream->index.size(); ++i)
            stream->index[i].flags = (allKeys || i == 0) ? AVIIF_KEYFRAME : 0;
    }
}

// Adds the chunks of one list in file order. A made-up parent covering the range keeps Descend
// within it. Nested lists are entered down to depth 2 and passed over below that, which bounds the
// recursion on damaged files.
void IAVIFile::WalkList(uint64_t begin, uint64_t end, int depth) {
    RiffChunk list;
    list.dataOffset = begin;
    list.size = end - begin;
    riff_.Seek(static_cast<int64_t>(begin), SEEK_SET);
    for (;;) {
        RiffChunk chunk;
        if (riff_.Descend(chunk, &list, 0) != MMSYSERR_NOERROR)
            break;
        // Worked out before a nested walk moves the file position; the seek at the end of the loop
        // returns to it.
        const uint64_t next = chunk.End() + (chunk.size & 1);
        if (chunk.id == FOURCC_LIST) {
            if (depth < 2 && Inside(chunk, end))
                WalkList(chunk.dataOffset + 4, chunk.End(), depth + 1);
        } else {
            const int number = StreamOfChunk(chunk.id);
            // A last chunk cut short by the end of the file is left out.
            if (number >= 0 && static_cast<size_t>(number) < streams.size() && Inside(chunk, end)) {
                IndexEntry entry;
                entry.offset = chunk.dataOffset;
                entry.size = static_cast<DWORD>(chunk.size);
                streams[static_cast<size_t>(number)]->index.push_back(entry);
            }
        }
        if (next >= end)
            break;
        riff_.Seek(static_cast<int64_t>(next), SEEK_SET);
    }
}

// Derives what reading needs from the chosen index. byteStart holds the bytes in front of each
// chunk: sizes 100, 50 and 70 give 0, 100 and 150, with a total of 220.
void IAVIFile::Complete() {
    for (auto& stream : streams) {
        stream->byteStart.resize(stream->index.size());
        uint64_t total = 0;
        DWORD largest = 0;
        for (size_t i = 0; i < stream->index.size(); ++i) {
            stream->byteStart[i] = total;
            total += stream->index[i].size;
            largest = std::max(largest, stream->index[i].size);
        }
        stream->totalBytes = total;
        stream->largest = largest;
        if (stream->info.fccType == streamtypeAUDIO && stream->info.dwSampleSize == 0 &&
            stream->format.size() >= 14) {
            // A constant-rate format whose header left the unit size out.
            const WORD tag = Le16(stream->format.data());
            const WORD align = Le16(stream->format.data() + 12);
            // Has to be set before Length() is asked below, since the unit size decides how the
            // length is counted.
            if (tag == WAVE_FORMAT_PCM && align > 0)
                stream->info.dwSampleSize = align;
        }
        // The length found in the index replaces the one the stream header claimed.
        stream->info.dwLength = static_cast<DWORD>(stream->Length());
        // The suggestion is raised to hold the largest chunk but not lowered when the header asks
        // for more.
        if (stream->info.dwSuggestedBufferSize < largest)
            stream->info.dwSuggestedBufferSize = largest;
    }
}

HRESULT IAVIFile::Info(AVIFILEINFOW& info) const {
    std::memset(&info, 0, sizeof(info));
    info.dwMaxBytesPerSec = maxBytesPerSec_;
    info.dwFlags = flags_;
    info.dwCaps = writing ? AVIFILECAPS_CANWRITE : AVIFILECAPS_CANREAD;
    info.dwStreams = static_cast<DWORD>(streams.size());
    info.dwWidth = avihWidth_;
    info.dwHeight = avihHeight_;
    for (const auto& stream : streams) {
        info.dwSuggestedBufferSize = std::max(info.dwSuggestedBufferSize, stream->info.dwSuggestedBufferSize);
        // A rate of zero serves as the mark that no video stream has been taken yet, so the first
        // one with a rate gives the file's scale, rate and length.
        if (stream->info.fccType == streamtypeVIDEO && info.dwRate == 0) {
            info.dwScale = stream->info.dwScale;
            info.dwRate = stream->info.dwRate;
            info.dwLength = stream->info.dwLength;
            // The frame rectangle stands in for both dimensions when the main header gives no
            // width.
            if (info.dwWidth == 0) {
                info.dwWidth = static_cast<DWORD>(stream->info.rcFrame.right - stream->info.rcFrame.left);
                info.dwHeight = static_cast<DWORD>(stream->info.rcFrame.bottom - stream->info.rcFrame.top);
            }
        }
    }
    const char* type = "AVI File";
    // The terminator isn't copied; the memset above has already put it there.
    for (int i = 0; type[i]; ++i)
        info.szFileType[i] = static_cast<WCHAR>(type[i]);
    return AVIERR_OK;
}
