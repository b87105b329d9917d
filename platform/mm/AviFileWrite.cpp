// Writing AVI files. The data goes into "movi" lists as it comes; the
// header list, with every stream's header and format, is written at the
// end into room kept in front of the first "movi" list. The first part
// ends with an "idx1" index; when it would pass 1 GiB, the file goes on in
// "AVIX" parts, and every part gets OpenDML index chunks that the streams'
// super indexes point to.

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/mm/AviObjects.h"

namespace {

using kn::avi::IndexEntry;
using kn::avi::StreamData;
using kn::mm::RiffChunk;

// WriteChunk measures against this before it adds a chunk, counting the index data the part still
// has to take. A part that holds no chunk yet takes one of whatever size.
constexpr uint64_t kPartLimit = 1ull << 30;
// Every stream's super index is written with all of these slots, used or not, so the header does
// not grow as parts are added. WriteIndexChunks fails once a stream has used them up.
constexpr size_t kSuperSlots = 256;  // parts of up to 1 GiB each
constexpr size_t kSlack = 12 * 1024; // room for streams and texts added later
// Chunk ids hold the stream number as two decimal digits, so 0 to 99 is the whole range.
constexpr size_t kMaxStreams = 100;
// Also bounds the data that WriteData takes, not just stream formats.
constexpr LONG kMaxFormat = 16 << 20;

constexpr FOURCC Id(const char (&t)[5]) {
    return mmioFOURCC(t[0], t[1], t[2], t[3]);
}

// Builds little-endian chunk data in memory. Begin and End calls nest like the chunks they
// describe, and the value Begin returns must go to the matching End.
class Bytes {
public:
    void U8(BYTE v) { data.push_back(v); }
    void U16(WORD v) {
        U8(static_cast<BYTE>(v));
        U8(static_cast<BYTE>(v >> 8));
    }
    void U32(DWORD v) {
        U16(static_cast<WORD>(v));
        U16(static_cast<WORD>(v >> 16));
    }
    void U64(uint64_t v) {
        U32(static_cast<DWORD>(v));
        U32(static_cast<DWORD>(v >> 32));
    }
    void Raw(const void* p, size_t n) {
        const BYTE* b = static_cast<const BYTE*>(p);
        data.insert(data.end(), b, b + n);
    }
    void Zeros(size_t n) { data.insert(data.end(), n, 0); }
    // Starts a chunk (a list with its form type); End completes its size
    // and pads it.
    size_t Begin(FOURCC id, FOURCC form = 0) {
        U32(id);
        // The position of the size field, kept as an offset because the vector may move its
        // storage as it grows.
        const size_t at = data.size();
        U32(0);
        if (form)
            U32(form);
        return at;
    }
    void End(size_t at) {
        // Counts from just after the size field, so a list's form type is included. It is taken
        // before padding: 15 bytes of data give a size of 15 and then one zero byte, which only
        // the enclosing chunk counts.
        const size_t size = data.size() - at - 4;
        for (int i = 0; i < 4; ++i)
            data[at + i] = static_cast<BYTE>(size >> (8 * i));
        if (size & 1)
            U8(0);
    }
    std::vector<BYTE> data;
};

// Audio stream 12 gives "12wb"; video gives "db" for an uncompressed format and "dc" otherwise, as
// do the remaining types. The id depends on the format, which SetFormat keeps from changing once
// the stream has a chunk, so the chunks and their indexes agree on it.
FOURCC ChunkId(const StreamData& stream, size_t number) {
    char two[2] = {static_cast<char>('0' + number / 10), static_cast<char>('0' + number % 10)};
    if (stream.info.fccType == streamtypeAUDIO)
        return mmioFOURCC(two[0], two[1], 'w', 'b');
    if (stream.info.fccType == streamtypeVIDEO && stream.format.size() >= sizeof(BITMAPINFOHEADER)) {
        BITMAPINFOHEADER header;
        // Copied out because the format is a plain byte buffer with no promise of alignment for
        // the structure.
        std::memcpy(&header, stream.format.data(), sizeof(header));
        if (header.biCompression == BI_RGB)
            return mmioFOURCC(two[0], two[1], 'd', 'b');
    }
    return mmioFOURCC(two[0], two[1], 'd', 'c');
}

FOURCC IndexChunkId(size_t number) {
    return mmioFOURCC('i', 'x', static_cast<char>('0' + number / 10), static_cast<char>('0' + number % 10));
}

// The units of a run of index entries.
DWORD Duration(const StreamData& stream, size_t first, size_t last) {
    // With no unit size, each chunk counts as one unit, as for video.
    const DWORD unit = stream.UnitBytes();
    if (unit == 0)
        return static_cast<DWORD>(last - first);
    uint64_t bytes = 0;
    for (size_t i = first; i < last; ++i)
        bytes += stream.index[i].size;
    // Dividing the sum keeps units that are split between chunks: with 4-byte units, two chunks of
    // 6 bytes make 3 units, where dividing each one would give 2.
    return static_cast<DWORD>(bytes / unit);
}

} // namespace

HRESULT IAVIFile::OpenWrite(const std::string& name) {
    if (riff_.Open(name, MMIO_WRITE, true) != MMSYSERR_NOERROR)
        return AVIERR_FILEOPEN;
    // Nothing of the AVI structure is laid down yet; StartData does that at the first WriteChunk,
    // or in Finish when no chunk came.
    writing = true;
    return AVIERR_OK;
}

HRESULT IAVIFile::OpenWrite(IStream* stream) {
    if (riff_.Open(stream, true) != MMSYSERR_NOERROR)
        return AVIERR_FILEOPEN;
    writing = true;
    return AVIERR_OK;
}

// Sets number to the new stream's index, and only on success. Streams may still be added after
// data has started, as long as the header stays within its reserved room.
HRESULT IAVIFile::CreateStream(const AVISTREAMINFOW& info, int& number) {
    if (!writing)
        return AVIERR_READONLY;
    if (streams.size() >= kMaxStreams ||
        (info.fccType != streamtypeVIDEO && info.fccType != streamtypeAUDIO &&
         info.fccType != streamtypeTEXT && info.fccType != streamtypeMIDI &&
         info.fccType != streamtypeINTERLEAVED))
        return AVIERR_BADPARAM;
    auto stream = std::make_unique<StreamData>();
    stream->info = info;
    // The caller's length is dropped; Finish works it out from what was written.
    stream->info.dwLength = 0;
    // The rate of a stream is dwRate / dwScale, so a zero scale would have no meaning.
    if (stream->info.dwScale == 0)
        stream->info.dwScale = 1;
    streams.push_back(std::move(stream));
    // HeaderFits measures the streams in the list, so the new one has to be added first and taken
    // out again if it does not fit.
    if (!HeaderFits()) {
        streams.pop_back();
        return AVIERR_FILEWRITE;
    }
    number = static_cast<int>(streams.size()) - 1;
    return AVIERR_OK;
}

HRESULT IAVIFile::SetFormat(int number, const BYTE* format, LONG size) {
    if (!writing)
        return AVIERR_READONLY;
    if (number < 0 || static_cast<size_t>(number) >= streams.size() || !format || size <= 0 ||
        size > kMaxFormat)
        return AVIERR_BADPARAM;
    StreamData& stream = *streams[static_cast<size_t>(number)];
    if (stream.info.fccType == streamtypeVIDEO && size < static_cast<LONG>(sizeof(BITMAPINFOHEADER)))
        return AVIERR_BADFORMAT;
    if (stream.info.fccType == streamtypeAUDIO && size < 14)
        return AVIERR_BADFORMAT;
    // Setting the identical format again is accepted after chunks have been written; anything else
    // is refused.
    if (!stream.index.empty() && (static_cast<size_t>(size) != stream.format.size() ||
                                  std::memcmp(format, stream.format.data(), stream.format.size()) != 0))
        return AVIERR_UNSUPPORTED; // formats do not change inside a stream
    // Kept so that a format too large for the reserved header room leaves the old one in place.
    std::vector<BYTE> previous = std::move(stream.format);
    stream.format.assign(format, format + size);
    if (!HeaderFits()) {
        stream.format = std::move(previous);
        return AVIERR_FILEWRITE;
    }
    return AVIERR_OK;
}

HRESULT IAVIFile::WriteData(DWORD id, const BYTE* data, LONG size) {
    if (!writing)
        return AVIERR_READONLY;
    if (!data || size < 0 || size > kMaxFormat)
        return AVIERR_BADPARAM;
    // The chunks are only collected here and go out with the header, after the "hdrl" list, in the
    // order of the calls. Using an id twice gives two chunks.
    extras_.emplace_back(id, std::vector<BYTE>(data, data + size));
    if (!HeaderFits()) {
        extras_.pop_back();
        return AVIERR_FILEWRITE;
    }
    return AVIERR_OK;
}

// Builds the header list and the extra chunks in memory without touching the file, so it serves
// both to measure the room needed and to make the final bytes. Its size depends on the streams,
// formats, extras and openDml, not on how much data was written.
std::vector<BYTE> IAVIFile::BuildHeader(bool openDml) const {
    Bytes out;
    const size_t hdrl = out.Begin(FOURCC_LIST, Id("hdrl"));
    // The first video stream supplies the frame size, rate and count of the main header; without
    // one they stay 0.
    const StreamData* video = nullptr;
    for (const auto& stream : streams)
        if (stream->info.fccType == streamtypeVIDEO && !video)
            video = stream.get();
    DWORD width = 0, height = 0, largest = 0;
    uint64_t bytes = 0;
    for (const auto& stream : streams) {
        largest = std::max(largest, stream->largest);
        bytes += stream->totalBytes;
    }
    double seconds = 0;
    if (video) {
        if (video->format.size() >= sizeof(BITMAPINFOHEADER)) {
            BITMAPINFOHEADER header;
            std::memcpy(&header, video->format.data(), sizeof(header));
            width = static_cast<DWORD>(header.biWidth);
            // A bitmap stored top-down has a negative height, while the header wants the plain
            // size.
            height = static_cast<DWORD>(std::abs(header.biHeight));
        }
        // 300 frames with scale 1001 and rate 30000 last 300 * 1001 / 30000 = 10.01 seconds.
        if (video->info.dwRate > 0)
            seconds = static_cast<double>(video->info.dwLength) * video->info.dwScale / video->info.dwRate;
    }

    const size_t avih = out.Begin(Id("avih"));
    // Microseconds per frame, rounded: scale 1001 and rate 30000 give 33367.
    out.U32(video && video->info.dwRate > 0
                ? static_cast<DWORD>(std::llround(1e6 * video->info.dwScale / video->info.dwRate))
                : 0);
    // Average bytes per second over all streams. The cap keeps a very short duration from giving a
    // value beyond 32 bits, whose conversion would be undefined.
    out.U32(seconds > 0 ? static_cast<DWORD>(std::min(bytes / seconds, 4e9)) : 0);
    out.U32(0);
    out.U32((indexed_ ? AVIFILEINFO_HASINDEX : 0) | AVIFILEINFO_ISINTERLEAVED);
    // With OpenDML this field counts the first part's frames only; the count for the whole file
    // goes into "dmlh" below.
    out.U32(openDml ? firstPartFrames_ : (video ? video->info.dwLength : 0));
    out.U32(0);
    out.U32(static_cast<DWORD>(streams.size()));
    // The largest chunk together with its 8-byte header.
    out.U32(largest + 8);
    out.U32(width);
    out.U32(height);
    out.Zeros(16);
    out.End(avih);

    for (size_t n = 0; n < streams.size(); ++n) {
        const StreamData& stream = *streams[n];
        const AVISTREAMINFOW& info = stream.info;
        const size_t strl = out.Begin(FOURCC_LIST, Id("strl"));
        const size_t strh = out.Begin(Id("strh"));
        out.U32(info.fccType);
        out.U32(info.fccHandler);
        out.U32(info.dwFlags);
        out.U16(info.wPriority);
        out.U16(info.wLanguage);
        out.U32(info.dwInitialFrames);
        out.U32(info.dwScale);
        out.U32(info.dwRate);
        out.U32(info.dwStart);
        out.U32(info.dwLength);
        out.U32(std::max(info.dwSuggestedBufferSize, stream.largest));
        out.U32(info.dwQuality);
        out.U32(info.dwSampleSize);
        out.U16(static_cast<WORD>(info.rcFrame.left));
        out.U16(static_cast<WORD>(info.rcFrame.top));
        out.U16(static_cast<WORD>(info.rcFrame.right));
        out.U16(static_cast<WORD>(info.rcFrame.bottom));
        out.End(strh);
        const size_t strf = out.Begin(Id("strf"));
        out.Raw(stream.format.data(), stream.format.size());
        out.End(strf);
        if (openDml) {
            const size_t indx = out.Begin(Id("indx"));
            out.U16(4);
            out.U8(0);
            out.U8(0); // an index of indexes
            // Only this many of the slots below are in use; the rest are zeros. The chunk's data
            // takes 24 + 256 * 16 = 4120 bytes whatever the count.
            out.U32(static_cast<DWORD>(stream.written.size()));
            out.U32(ChunkId(stream, n));
            out.Zeros(12);
            for (size_t i = 0; i < kSuperSlots; ++i) {
                if (i < stream.written.size()) {
                    out.U64(stream.written[i].offset);
                    out.U32(stream.written[i].size);
                    out.U32(stream.written[i].duration);
                } else {
                    out.Zeros(16);
                }
            }
            out.End(indx);
        }
        out.End(strl);
    }
    if (openDml) {
        const size_t odml = out.Begin(FOURCC_LIST, Id("odml"));
        const size_t dmlh = out.Begin(Id("dmlh"));
        out.U32(video ? video->info.dwLength : 0);
        out.Zeros(244);
        out.End(dmlh);
        out.End(odml);
    }
    out.End(hdrl);
    for (const auto& [id, data] : extras_) {
        const size_t chunk = out.Begin(id);
        out.Raw(data.data(), data.size());
        out.End(chunk);
    }
    // A member of a local object is not moved by a plain return, so without the move the whole
    // header would be copied.
    return std::move(out.data);
}

bool IAVIFile::HeaderFits() const {
    if (!dataStarted_)
        return true;
    // Measured in the larger OpenDML form, since the file may still grow into further parts.
    const size_t bytes = BuildHeader(true).size();
    // The 8 bytes are for the header of the "JUNK" chunk that Finish puts after the header, even
    // when it has nothing to fill.
    return bytes + 8 <= reserve_;
}

// Lays out the first part: the RIFF header, a gap of reserve_ bytes, then the open "movi" list.
// From here on the room for the header is fixed, and HeaderFits holds later changes to it.
HRESULT IAVIFile::StartData() {
    reserve_ = BuildHeader(true).size() + kSlack;
    // Rounds up so that the "movi" list starts on a multiple of 4: a reserve of 16398 would put it
    // at 16410, so 2 bytes are added and it starts at 16412.
    reserve_ += (4 - (12 + reserve_) % 4) % 4;
    riff_.Seek(0, SEEK_SET);
    part_ = RiffChunk();
    part_.form = Id("AVI ");
    if (riff_.CreateChunk(part_, MMIO_CREATERIFF) != MMSYSERR_NOERROR ||
        riff_.Seek(static_cast<int64_t>(12 + reserve_), SEEK_SET) < 0)
        return AVIERR_FILEWRITE;
    movi_ = RiffChunk();
    movi_.form = Id("movi");
    if (riff_.CreateChunk(movi_, MMIO_CREATELIST) != MMSYSERR_NOERROR)
        return AVIERR_FILEWRITE;
    dataStarted_ = true;
    // The empty "movi" list is already a good state, so a failure in the very first chunk can be
    // cut back to here.
    goodEnd_ = static_cast<uint64_t>(riff_.Tell());
    goodPart_ = 0;
    return AVIERR_OK;
}

// Appends one chunk to the open "movi" list, first moving on to a new part if this one would get
// too large. After any failed write failed_ stays set, later calls are refused, and Finish
// salvages the file.
HRESULT IAVIFile::WriteChunk(int number, const void* data, DWORD size, DWORD flags) {
    if (!writing)
        return AVIERR_READONLY;
    if (failed_)
        return AVIERR_FILEWRITE;
    if (number < 0 || static_cast<size_t>(number) >= streams.size() || (size > 0 && !data) ||
        size > 0x7FFFFFFFu)
        return AVIERR_BADPARAM;
    HRESULT result = AVIERR_OK;
    if (!dataStarted_ && (result = StartData()) != AVIERR_OK) {
        failed_ = true;
        return result;
    }
    // What this part must still take: its index chunks and, in the first
    // part, the idx1 index.
    uint64_t pending = 0, entries = 0;
    for (const auto& stream : streams) {
        const size_t n = stream->index.size() - stream->partFirst;
        // An index chunk takes 8 bytes of chunk header, 24 of its own header and 8 per entry: 1000
        // entries need 8032 bytes.
        pending += 32 + 8 * static_cast<uint64_t>(n);
        entries += n;
    }
    // An idx1 entry takes 16 bytes, and the one added to the count is for the chunk about to be
    // written.
    if (partNumber_ == 0)
        pending += 8 + 16 * (entries + 1);
    const uint64_t used = static_cast<uint64_t>(riff_.Tell()) - part_.dataOffset;
    // The 8 and 1 are the chunk's header and a possible pad byte. Requiring entries keeps a chunk
    // that is too large by itself from leaving an empty part behind.
    if (entries > 0 && used + pending + 8 + size + 1 > kPartLimit) {
        if ((result = EndPart(false)) != AVIERR_OK || (result = StartPart()) != AVIERR_OK) {
            failed_ = true;
            return result;
        }
    }
    StreamData& stream = *streams[static_cast<size_t>(number)];
    RiffChunk chunk;
    chunk.id = ChunkId(stream, static_cast<size_t>(number));
    chunk.size = size;
    if (riff_.CreateChunk(chunk, 0) != MMSYSERR_NOERROR || riff_.Write(data, size) != size ||
        riff_.Ascend(chunk) != MMSYSERR_NOERROR) {
        failed_ = true;
        return AVIERR_FILEWRITE;
    }
    // The entry is made only after the chunk is complete with its padding, so the index never
    // names a chunk that was cut short. goodEnd_ and goodPart_ move on at the same point.
    IndexEntry entry;
    entry.offset = chunk.dataOffset;
    entry.size = size;
    entry.flags = flags & AVIIF_KEYFRAME;
    stream.index.push_back(entry);
    goodEnd_ = static_cast<uint64_t>(riff_.Tell());
    goodPart_ = partNumber_;
    stream.totalBytes += size;
    stream.largest = std::max(stream.largest, size);
    return AVIERR_OK;
}

// Writes one index chunk for each stream that got chunks in this part. The "movi" list must still
// be open, as they belong inside it.
HRESULT IAVIFile::WriteIndexChunks() {
    for (size_t n = 0; n < streams.size(); ++n) {
        StreamData& stream = *streams[n];
        const size_t first = stream.partFirst, last = stream.index.size();
        if (first == last)
            continue;
        if (stream.written.size() >= kSuperSlots)
            return AVIERR_FILEWRITE;
        // Offsets count from the start of the part, which every entry of
        // it follows by less than 4 GiB.
        const uint64_t base = part_.dataOffset - 8;
        Bytes body;
        body.U16(2);
        body.U8(0);
        body.U8(1); // an index of chunks
        body.U32(static_cast<DWORD>(last - first));
        body.U32(ChunkId(stream, n));
        body.U64(base);
        body.U32(0);
        for (size_t i = first; i < last; ++i) {
            const IndexEntry& e = stream.index[i];
            body.U32(static_cast<DWORD>(e.offset - base));
            // The top bit marks a chunk that is not a key frame, so such a chunk of 4096 bytes is
            // stored as 0x80001000. WriteChunk limits sizes to 31 bits, which leaves the bit free.
            body.U32(e.size | ((e.flags & AVIIF_KEYFRAME) ? 0 : 0x80000000u));
        }
        RiffChunk chunk;
        chunk.id = IndexChunkId(n);
        chunk.size = body.data.size();
        // Taken before the chunk is created, because the super index points to the chunk's header;
        // the size recorded below includes those 8 bytes.
        const int64_t at = riff_.Tell();
        if (riff_.CreateChunk(chunk, 0) != MMSYSERR_NOERROR ||
            riff_.Write(body.data.data(), static_cast<int64_t>(body.data.size())) !=
                static_cast<int64_t>(body.data.size()) ||
            riff_.Ascend(chunk) != MMSYSERR_NOERROR)
            return AVIERR_FILEWRITE;
        stream.written.push_back(
            {static_cast<uint64_t>(at), static_cast<DWORD>(chunk.size + 8), Duration(stream, first, last)});
        // The next part's index starts after these entries.
        stream.partFirst = last;
    }
    return AVIERR_OK;
}

HRESULT IAVIFile::WriteIdx1() {
    struct Item {
        uint64_t offset;
        FOURCC id;
        DWORD flags;
        DWORD size;
    };
    std::vector<Item> items;
    for (size_t n = 0; n < streams.size(); ++n) {
        const StreamData& stream = *streams[n];
        const FOURCC id = ChunkId(stream, n);
        // All entries can be taken because this runs only while the first part is the only one.
        for (const IndexEntry& e : stream.index)
            items.push_back({e.offset, id, e.flags, e.size});
    }
    // The items were gathered stream by stream; sorting by offset restores the order in which the
    // chunks lie in the file.
    std::sort(items.begin(), items.end(), [](const Item& a, const Item& b) { return a.offset < b.offset; });
    Bytes body;
    // Offsets count from the "movi" form type to the chunk header.
    for (const Item& item : items) {
        body.U32(item.id);
        body.U32(item.flags);
        // The entry's offset points to the data, so 8 is taken off to reach the header. The first
        // chunk in the list follows the 4-byte form type and gets offset 4.
        body.U32(static_cast<DWORD>(item.offset - 8 - movi_.dataOffset));
        body.U32(item.size);
    }
    RiffChunk chunk;
    chunk.id = Id("idx1");
    chunk.size = body.data.size();
    if (riff_.CreateChunk(chunk, 0) != MMSYSERR_NOERROR ||
        riff_.Write(body.data.data(), static_cast<int64_t>(body.data.size())) !=
            static_cast<int64_t>(body.data.size()) ||
        riff_.Ascend(chunk) != MMSYSERR_NOERROR)
        return AVIERR_FILEWRITE;
    return AVIERR_OK;
}

// Closes the open part from the inside out: index chunks inside "movi", then the end of "movi",
// then idx1 behind it, then the end of the RIFF. last is false when another part follows.
HRESULT IAVIFile::EndPart(bool last) {
    // A file with several parts needs the OpenDML indexes from its first part on, so this is set
    // before they are written.
    if (!last)
        openDml_ = true;
    HRESULT result = AVIERR_OK;
    if (openDml_ && (result = WriteIndexChunks()) != AVIERR_OK)
        return result;
    if (riff_.Ascend(movi_) != MMSYSERR_NOERROR)
        return AVIERR_FILEWRITE;
    if (partNumber_ == 0) {
        // The idx1 index covers the first part, whose "movi" list ends
        // here.
        if (oldIndex && (result = WriteIdx1()) != AVIERR_OK)
            return result;
        for (const auto& stream : streams)
            if (stream->info.fccType == streamtypeVIDEO) {
                // Counted now, while the index holds the first part's frames and no others.
                firstPartFrames_ = static_cast<DWORD>(stream->index.size());
                break;
            }
    }
    if (riff_.Ascend(part_) != MMSYSERR_NOERROR)
        return AVIERR_FILEWRITE;
    return AVIERR_OK;
}

// Needs the previous part closed by EndPart. Later parts have no header room; their "movi" list
// comes first.
HRESULT IAVIFile::StartPart() {
    ++partNumber_;
    part_ = RiffChunk();
    part_.form = Id("AVIX");
    movi_ = RiffChunk();
    movi_.form = Id("movi");
    if (riff_.CreateChunk(part_, MMIO_CREATERIFF) != MMSYSERR_NOERROR ||
        riff_.CreateChunk(movi_, MMIO_CREATELIST) != MMSYSERR_NOERROR)
        return AVIERR_FILEWRITE;
    return AVIERR_OK;
}

// After a failed write (a full disk, a file size limit) the file keeps the
// chunks written whole and is closed around them: the lists and the header
// give their sizes and counts, and the index follows when there is room
// for it. What was captured stays readable.
HRESULT IAVIFile::Salvage() {
    // goodEnd_ can only be used while part_ and movi_ describe the part it lies in. They do not
    // match when a new part was begun but has no whole chunk yet.
    if (!dataStarted_ || goodPart_ != partNumber_)
        return AVIERR_FILEWRITE;
    // Cuts off whatever was written after the last whole chunk, so that the lists end on a chunk
    // boundary.
    if (!riff_.Truncate(static_cast<int64_t>(goodEnd_)) ||
        riff_.Seek(static_cast<int64_t>(goodEnd_), SEEK_SET) != static_cast<int64_t>(goodEnd_))
        return AVIERR_FILEWRITE;
    if (!oldIndex)
        openDml_ = true;
    return EndPart(true) == AVIERR_OK ? AVIERR_OK : CloseWithoutIndex();
}

// No room for the index: the chunks written whole stay without one.
HRESULT IAVIFile::CloseWithoutIndex() {
    // Truncates again even when coming from Salvage, since the failed EndPart may have written
    // index data past goodEnd_.
    if (!dataStarted_ || goodPart_ != partNumber_ || !riff_.Truncate(static_cast<int64_t>(goodEnd_)) ||
        riff_.Seek(static_cast<int64_t>(goodEnd_), SEEK_SET) != static_cast<int64_t>(goodEnd_))
        return AVIERR_FILEWRITE;
    indexed_ = false;
    for (auto& stream : streams) {
        // Drops super index entries whose index chunks were just cut off; those of earlier parts
        // lie before goodEnd_ and stay.
        while (!stream->written.empty() && stream->written.back().offset >= goodEnd_)
            stream->written.pop_back();
        stream->partFirst = stream->index.size();
    }
    // EndPart may already have closed these lists with the index data counted in, so they are
    // marked for their sizes to be written again.
    movi_.dirty = true;
    part_.dirty = true;
    if (riff_.Ascend(movi_) != MMSYSERR_NOERROR || riff_.Ascend(part_) != MMSYSERR_NOERROR)
        return AVIERR_FILEWRITE;
    // EndPart may have failed before it reached its own count of these frames.
    if (partNumber_ == 0)
        for (const auto& stream : streams)
            if (stream->info.fccType == streamtypeVIDEO) {
                firstPartFrames_ = static_cast<DWORD>(stream->index.size());
                break;
            }
    return AVIERR_OK;
}

// Closes the last part, then goes back and fills the room in front of the first "movi" list. The
// stream lengths and super indexes are complete only after the part is closed, so the header has
// to come last.
HRESULT IAVIFile::Finish() {
    HRESULT result = AVIERR_OK;
    if (failed_) {
        if ((result = Salvage()) != AVIERR_OK)
            return result;
    } else {
        if (!dataStarted_ && (result = StartData()) != AVIERR_OK)
            return result;
        // Without the old index, the OpenDML indexes are the file's index.
        if (!oldIndex)
            openDml_ = true;
        if (EndPart(true) != AVIERR_OK && (result = CloseWithoutIndex()) != AVIERR_OK)
            return result;
    }
    for (auto& stream : streams) {
        // Video counts chunks; a stream with a unit size counts units, so 176400 bytes in 4-byte
        // units give a length of 44100.
        if (stream->info.fccType == streamtypeVIDEO || stream->UnitBytes() == 0)
            stream->info.dwLength = static_cast<DWORD>(stream->index.size());
        else
            stream->info.dwLength = static_cast<DWORD>(stream->totalBytes / stream->UnitBytes());
    }
    const std::vector<BYTE> header = BuildHeader(openDml_);
    // Offset 12 is just past "RIFF", the size and "AVI ". The size check comes before any write,
    // since a longer header would run into the "movi" list.
    if (header.size() + 8 > reserve_ || riff_.Seek(12, SEEK_SET) < 0 ||
        riff_.Write(header.data(), static_cast<int64_t>(header.size())) !=
            static_cast<int64_t>(header.size()))
        return AVIERR_FILEWRITE;
    Bytes junk;
    const size_t at = junk.Begin(Id("JUNK"));
    // Fills the room exactly up to the "movi" list: with 20000 bytes reserved and a header of
    // 9000, the data is 10992 bytes plus 8 of chunk header. Both sizes are even, so End adds no
    // pad byte that would overwrite the list.
    junk.Zeros(reserve_ - header.size() - 8);
    junk.End(at);
    if (riff_.Write(junk.data.data(), static_cast<int64_t>(junk.data.size())) !=
            static_cast<int64_t>(junk.data.size()) ||
        !riff_.Flush())
        return AVIERR_FILEWRITE;
    riff_.Close();
    return AVIERR_OK;
}
