// HAV movie files: reading, writing, random access and sound.

#include "converter/engine/formats/FF_HAV.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "converter/engine/base/Basic.h"
#include "converter/engine/base/Errors.h"
#include "converter/engine/formats/FFBasic.h"
#include "converter/engine/formats/FFStill.h"
#include "converter/engine/image/HavCodec.h"

namespace framemill {

namespace {

// Stored little-endian, so the file begins with the bytes H, A, V and 0x1A in that order.
constexpr DWORD kHavSignature = 'H' | ('A' << 8) | ('V' << 16) | (0x1Au << 24);
constexpr LONG kChunkHeaderBytes = 16;
constexpr LONG kSectionHeaderBytes = 16;
constexpr LONG kBlockRecordBytes = 20;
constexpr LONG kSoundHeaderBytes = 16;
// For small frames this caps headers plus pixel data read in one go. A larger chunk leaves its
// block out of the first read, and the reader fetches that block separately.
constexpr LONG kSmallChunkLimit = 65520;
// Room above the raw frame size. The reader's disk buffer is the raw size plus this, and an index
// entry asking for more is refused, so both sides have to use the same value.
constexpr LONG kChunkSlack = 8192;
// Frames the reader accepts: at most this many bytes raw, this wide or high.
constexpr LONGLONG kMaxRawFrame = 128ll << 20;
constexpr LONG kMaxSide = 16384;
// Offsets are stored in 32 bits, both in the directory and in index entries and sound links, so
// the writer stops before an offset could pass this value.
constexpr LONGLONG kMaxFileOffset = 0xFFFFFFFFll;
static_assert(kHavFirstPage == 1088, "page 0 follows the directory");
static_assert(kHavPageBytes == 3072, "an index page holds 256 entries of 12 bytes");

// The writer's settings.
LONG gHavCodec = kHavCodecFast;
// 0 makes the first frame the sole key frame; 1 makes every frame a key frame.
LONG gHavKeyInterval = 25;

// Used for faults in the file's structure: header, directory, index entries, the sound chain, and
// frame numbers out of range. Faults inside a picture chunk go through BadChunk instead.
void BadMovie() {
    ErrSet(kErrFamilyMovie, 1);
}
void BadChunk() {
    ErrSet(kErrFamilyMovie, 3);
}

// A tracked block of at least size bytes in var; a block the monitor
// released with a failed operation is made anew.
void EnsureBlock(BYTE*& var, LONG size, const char* tag) {
    // An untracked pointer refers to memory that is already gone, so it is dropped and not freed.
    if (!MemIsTracked(var))
        var = nullptr;
    // A block already held is kept without comparing sizes. Callers must therefore ask for the
    // same size throughout the life of an open file, which holds because RawFrameSize is fixed
    // with the header or the first saved frame.
    if (!var)
        _memalloc_(var, size, __LINE__, 0, tag);
}

// Frees the block unless the monitor has already done so, and clears the pointer, so a second call
// on the same variable does nothing.
void FreeBlock(BYTE*& var) {
    if (MemIsTracked(var))
        MemFree(var);
    var = nullptr;
}

// An entry takes 12 bytes: offset at 0, read size at 4, flags at 8. Writing field by field in
// little-endian order keeps the file independent of the struct's layout in memory. ReadPage is the
// counterpart and must change along with it.
void PageToBytes(const QHavIndexEntry* page, BYTE* bytes) {
    for (LONG i = 0; i < kHavPageEntries; ++i) {
        PutLE32(bytes + 12 * i, page[i].Offset);
        PutLE32(bytes + 12 * i + 4, static_cast<DWORD>(page[i].ReadSize));
        PutLE32(bytes + 12 * i + 8, static_cast<DWORD>(page[i].Flags));
    }
}

// Moves the file position, as the directory and header writers do. Code that appends afterwards
// has to seek to EndPos first.
void WritePage(QHavFile& file, DWORD offset) {
    std::vector<BYTE> bytes(kHavPageBytes);
    PageToBytes(file.Page, bytes.data());
    FSeek(file.Handle, offset);
    FWrite(file.Handle, bytes.data(), kHavPageBytes);
}

void WriteDirectory(QHavFile& file) {
    BYTE bytes[kHavDirectoryEntries * 4];
    for (LONG i = 0; i < kHavDirectoryEntries; ++i)
        PutLE32(bytes + 4 * i, file.Directory[i]);
    FSeek(file.Handle, kHavHeaderBytes);
    FWrite(file.Handle, bytes, sizeof(bytes));
}

void WriteHeader(QHavFile& file) {
    BYTE bytes[kHavHeaderBytes];
    HAVHeaderToBytes(file.Header, bytes);
    FSeek(file.Handle, 0);
    FWrite(file.Handle, bytes, kHavHeaderBytes);
}

// Reads an index page whose offset comes from the directory.
void ReadPage(QHavFile& file, LONG page) {
    const DWORD offset = file.Directory[page];
    // An unused directory slot holds 0, which falls below the first page and is refused here. The
    // sum is done in 64 bits, so an offset close to 4 GiB cannot wrap round and pass.
    if (offset < kHavFirstPage || offset + static_cast<LONGLONG>(kHavPageBytes) > file.FileSize) {
        BadMovie();
        return;
    }
    std::vector<BYTE> bytes(kHavPageBytes);
    FSeek(file.Handle, offset);
    FRead(file.Handle, bytes.data(), kHavPageBytes);
    for (LONG i = 0; i < kHavPageEntries; ++i) {
        file.Page[i].Offset = GetLE32(bytes.data() + 12 * i);
        file.Page[i].ReadSize = static_cast<LONG>(GetLE32(bytes.data() + 12 * i + 4));
        file.Page[i].Flags = static_cast<LONG>(GetLE32(bytes.data() + 12 * i + 8));
    }
    // Recorded after the page has been parsed, so that HAVUpdateVP_ can skip reading a page that
    // is already in memory.
    file.PageHeld = page;
}

// The index counts from 0. With an interval of 25 the key frames are 0, 25, 50 and so on; with 0
// it is index 0 alone. The writer's choice of delta frames in HAVImgSave follows the same rule,
// and the two must agree.
bool IsKeyFrame(const QHavFile& file, LONG index) {
    const LONG n = file.Header.KeyInterval;
    return n > 0 ? index % n == 0 : index == 0;
}

// The audio format the header describes.
void AudioFormatFromHeader(QHavFile& file) {
    // The low two bits give the sample size (1 for 8 bits, 3 for 16 bits) and bit 2 means stereo.
    // A value of 7 is therefore 16-bit stereo and 1 is 8-bit mono; 0 means the file has no sound.
    const LONG flags = file.Header.AudioFlags;
    file.HasSound = flags != 0 ? -1 : 0;
    file.Wave = WAVEFORMATEX{};
    if (!file.HasSound)
        return;
    WaveMakeFormat(file.Wave, file.Header.SampleRate, (flags & 4) ? 2 : 1, (flags & 3) == 3 ? 16 : 8);
    WaveFormatValid(file.Wave);
}

// The last three fields of a 20-byte block record. The first two, which the writer fills with 5
// and the record size, are not read back.
struct BlockRecord {
    LONG stored;
    LONG rows;
    LONG compressed;
};

// The image section at pos of the chunk in the disk buffer (readSize bytes
// of it there): every block decoded into the image.
void DecodeImageSection(QHavFile& file, Qimg& image, const QHavIndexEntry& entry, LONG pos,
                        LONG chunkLength) {
    const BYTE* buf = file.DiskBuf;
    const LONG readSize = entry.ReadSize;
    if (pos + kSectionHeaderBytes > readSize) {
        BadChunk();
        return;
    }
    const LONG blockCount = static_cast<LONG>(GetLE32(buf + pos + 8));
    const LONG leading = static_cast<LONG>(GetLE32(buf + pos + 12));
    const LONG rowBytes = file.Header.Width * file.Header.BytesPerPixel;
    // The block count is checked against the height and against the bytes really read before it
    // sizes the vector or drives the record loop. The product is taken in 64 bits so that a huge
    // count cannot overflow.
    if (blockCount < 1 || blockCount > file.Header.Height || leading < 0 || leading > blockCount ||
        pos + kSectionHeaderBytes + static_cast<LONGLONG>(kBlockRecordBytes) * blockCount > readSize) {
        BadChunk();
        return;
    }
    // The records are copied out before any block is decoded, because a block outside the first
    // read is loaded into the same disk buffer and overwrites them.
    std::vector<BlockRecord> blocks(static_cast<size_t>(blockCount));
    for (LONG b = 0; b < blockCount; ++b) {
        const BYTE* r = buf + pos + kSectionHeaderBytes + kBlockRecordBytes * b;
        blocks[b] = BlockRecord{static_cast<LONG>(GetLE32(r + 8)), static_cast<LONG>(GetLE32(r + 12)),
                                static_cast<LONG>(GetLE32(r + 16))};
    }
    // The prediction buffer lives on between frames: it holds the differences of the frame before,
    // which a delta frame then modifies.
    if (file.Prediction)
        EnsureBlock(file.PredictImg, file.RawFrameSize, "FF_HAV.HAVImgLoadNext.PredictImg");
    // Must equal the size HAVImgLoadNext allocates for the disk buffer, since it bounds the blocks
    // that are read into that buffer on their own.
    const LONG bufferSize = file.RawFrameSize + kChunkSlack;
    // Counted from the start of the chunk, not of the file. The data of the blocks lies back to
    // back behind the last record.
    LONGLONG dataPos = pos + kSectionHeaderBytes + static_cast<LONGLONG>(kBlockRecordBytes) * blockCount;
    LONG rowOffset = 0;
    for (LONG b = 0; b < blockCount; ++b) {
        const BlockRecord& block = blocks[b];
        // Rows are compared with what is left of the image, so the blocks together cannot run past
        // its end: at height 100 with 60 rows done, a block may bring at most 40. The stored size
        // has to fit both the disk buffer and the chunk.
        if (block.rows < 0 || block.rows > file.Header.Height - rowOffset || block.stored < 0 ||
            block.stored > bufferSize || dataPos + block.stored > chunkLength) {
            BadChunk();
            return;
        }
        const LONG blockBytes = block.rows * rowBytes;
        const BYTE* data = nullptr;
        if (b < leading) {
            if (dataPos + block.stored > readSize) {
                BadChunk();
                return;
            }
            // Leading blocks come first in the chunk and are used straight from the first read.
            // Once a later block has replaced the buffer, none of them is needed any more.
            data = buf + dataPos;
        } else {
            // Beyond what the first read covered: the block is read on its own.
            FSeek(file.Handle, entry.Offset + dataPos);
            FRead(file.Handle, file.DiskBuf, block.stored);
            data = file.DiskBuf;
        }
        // Rows are packed without padding, in the image and in the prediction buffer alike, so one
        // offset serves both. For 320 pixels of 3 bytes a row takes 960 bytes, and row 40 starts
        // at 38400.
        const size_t offset = static_cast<size_t>(rowOffset) * rowBytes;
        BYTE* pixels = image.Pixels + offset;
        if (block.compressed) {
            // With prediction the decoder works on the differences and the pixels are rebuilt from
            // them below. Without it the decoder writes straight into the image, so a delta frame
            // relies on the image still holding the frame before.
            BYTE* target = file.Prediction ? file.PredictImg + offset : pixels;
            const bool fast = (file.Header.CodecFlags & 1) != 0;
            const bool ok = fast ? HVDCFastDecode(data, block.stored, target, file.Header.Width,
                                                  file.Header.BytesPerPixel, block.rows)
                                 : HVDCBestDecode(data, block.stored, target, file.Header.Width,
                                                  file.Header.BytesPerPixel, block.rows);
            if (!ok) {
                BadChunk();
                return;
            }
            if (file.Prediction)
                HVDCUnpredict(block.rows * file.Header.Width, pixels, target);
        } else {
            // The copy below takes its length from the row count, so a raw block has to store
            // exactly that many bytes.
            if (block.stored != blockBytes) {
                BadChunk();
                return;
            }
            std::memcpy(pixels, data, static_cast<size_t>(blockBytes));
            // A raw block holds the pixels themselves; the prediction buffer,
            // which the following delta frames build on, takes their
            // differences.
            if (file.Prediction)
                HVDCPredict(block.rows * file.Header.Width, file.PredictImg + offset, pixels);
        }
        dataPos += block.stored;
        rowOffset += block.rows;
    }
}

// Releases the buffers and leaves the file handle alone; closing that is left to HAVClose.
void CloseQuietly(QHavFile& file) {
    FreeBlock(file.PrevImg);
    FreeBlock(file.PredictImg);
    FreeBlock(file.DiskBuf);
    FreeBlock(file.CmpsBuf);
    FreeBlock(file.AudioBuf);
}

// Reads the sound chunk header at offset: its next-chunk offset and frames;
// false for a chunk that does not lie inside the file.
bool ReadSoundHeader(QHavFile& file, DWORD offset, DWORD& next, LONG& frames) {
    // On success the file position is left just behind the 16 header bytes, at the first sample,
    // and ReadSoundChunk depends on that. An alignment of 0 means no sound format was set, and the
    // chunk is refused.
    const LONG align = file.Wave.nBlockAlign;
    if (offset < kHavHeaderBytes || offset + static_cast<LONGLONG>(kSoundHeaderBytes) > file.FileSize ||
        align <= 0)
        return false;
    BYTE h[kSoundHeaderBytes];
    FSeek(file.Handle, offset);
    FRead(file.Handle, h, kSoundHeaderBytes);
    next = GetLE32(h + 8);
    frames = static_cast<LONG>(GetLE32(h + 12));
    // Type 3 marks a sound chunk. The samples must end inside the file, which also bounds the
    // buffer allocated for them.
    if (GetLE32(h) != 3 || frames < 0 ||
        offset + kSoundHeaderBytes + static_cast<LONGLONG>(frames) * align > file.FileSize)
        return false;
    // The writer appends, so a chain only moves forward.
    if (next != 0 && next <= offset)
        return false;
    return true;
}

// Reads the sound chunk at offset into the audio buffer.
void ReadSoundChunk(QHavFile& file, DWORD offset, const char* tag) {
    DWORD next = 0;
    LONG frames = 0;
    if (!ReadSoundHeader(file, offset, next, frames)) {
        BadMovie();
        return;
    }
    const LONG bytes = frames * file.Wave.nBlockAlign;
    if (!MemIsTracked(file.AudioBuf))
        file.AudioBuf = nullptr;
    // At least one byte is requested, so a chunk with zero frames still gets a valid buffer.
    _memalloc_(file.AudioBuf, std::max<LONG>(bytes, 1), __LINE__, 0, tag);
    FRead(file.Handle, file.AudioBuf, bytes);
    file.AudioLen = bytes;
    file.AudioPos = 0;
    file.NextAudio = next;
    // Added as soon as the chunk is in the buffer, so the count includes that chunk: after two
    // chunks of 1000 frames it is 2000, even if nothing of the second has been delivered yet.
    file.FramesBefore += frames;
}

} // namespace

// Lays the header out at fixed little-endian offsets. HAVHeaderFromBytes reads the same offsets,
// so a field moved in one has to move in the other.
void HAVHeaderToBytes(const QHavHeader& h, BYTE* b) {
    std::memset(b, 0, kHavHeaderBytes);
    PutLE32(b, h.Signature);
    PutLE32(b + 4, static_cast<DWORD>(h.HeaderSize));
    PutLE32(b + 8, static_cast<DWORD>(h.Version));
    PutLE32(b + 12, static_cast<DWORD>(h.Width));
    PutLE32(b + 16, static_cast<DWORD>(h.Height));
    PutLE32(b + 20, static_cast<DWORD>(h.BytesPerPixel));
    PutLE32(b + 24, static_cast<DWORD>(h.CodecFlags));
    PutLE32(b + 28, static_cast<DWORD>(h.FrameCount));
    PutLE32(b + 32, static_cast<DWORD>(h.KeyInterval));
    ULONGLONG rate = 0;
    static_assert(sizeof(rate) == sizeof(h.FrameRate), "the frame rate is an 8-byte double");
    // The double's bit pattern goes out as two 32-bit halves, low half first. A rate of 25.0 is
    // 0x4039000000000000, giving 0 at offset 36 and 0x40390000 at offset 40.
    std::memcpy(&rate, &h.FrameRate, 8);
    PutLE32(b + 36, static_cast<DWORD>(rate));
    PutLE32(b + 40, static_cast<DWORD>(rate >> 32));
    PutLE32(b + 44, static_cast<DWORD>(h.AudioFlags));
    PutLE32(b + 48, static_cast<DWORD>(h.SampleRate));
    PutLE32(b + 52, h.FirstAudio);
    PutLE32(b + 56, static_cast<DWORD>(h.SmallFrames));
    PutLE32(b + 60, static_cast<DWORD>(h.AudioFrames));
}

// A plain unpacking without range checks; HAVOpen checks the values before it uses them for sizes.
void HAVHeaderFromBytes(const BYTE* b, QHavHeader& h) {
    h.Signature = GetLE32(b);
    h.HeaderSize = static_cast<LONG>(GetLE32(b + 4));
    h.Version = static_cast<LONG>(GetLE32(b + 8));
    h.Width = static_cast<LONG>(GetLE32(b + 12));
    h.Height = static_cast<LONG>(GetLE32(b + 16));
    h.BytesPerPixel = static_cast<LONG>(GetLE32(b + 20));
    h.CodecFlags = static_cast<LONG>(GetLE32(b + 24));
    h.FrameCount = static_cast<LONG>(GetLE32(b + 28));
    h.KeyInterval = static_cast<LONG>(GetLE32(b + 32));
    const ULONGLONG rate = GetLE32(b + 36) | (static_cast<ULONGLONG>(GetLE32(b + 40)) << 32);
    std::memcpy(&h.FrameRate, &rate, 8);
    h.AudioFlags = static_cast<LONG>(GetLE32(b + 44));
    h.SampleRate = static_cast<LONG>(GetLE32(b + 48));
    h.FirstAudio = GetLE32(b + 52);
    h.SmallFrames = static_cast<LONG>(GetLE32(b + 56));
    h.AudioFrames = static_cast<LONG>(GetLE32(b + 60));
}

// A value that is neither of the two codecs changes nothing, so passing one simply returns the
// current setting.
LONG HAVCodec(LONG value) {
    if (value == kHavCodecBest || value == kHavCodecFast)
        gHavCodec = value;
    return gHavCodec;
}

// The unset mark queries the setting without changing it. Negative values become 0, which leaves
// the first frame as the sole key frame.
LONG HAVKeyInterval(LONG value) {
    if (value != kUnsetMark)
        gHavKeyInterval = std::max<LONG>(value, 0);
    return gHavKeyInterval;
}

// These settings are shared by the whole module, not held per file. HAVCreate picks up the key
// interval and the first HAVImgSave picks up the codec; a change after that does not affect the
// file being written.
void HAVSetSaveOpts(const QffSaveOpts& options) {
    HAVCodec(options.PreparedOption);
    HAVKeyInterval(options.PreparedHavKeyFrames);
}

void HAVOpen(QHavFile& file, const std::string& fileName) {
    Monitored("FF_HAV.HAVOpen", [&] {
        // The record is wiped here, including its handle and buffer pointers, so a file still open
        // in it has to be closed beforehand.
        file = QHavFile{};
        FOpen(file.Handle, fileName, kFileRead);
        file.FileSize = FSize(file.Handle);
        BYTE bytes[kHavHeaderBytes] = {};
        // Just the signature and the header size at first, because the size decides how much more
        // belongs to the header.
        FRead(file.Handle, bytes, 8);
        if (GetLE32(bytes) != kHavSignature) {
            FClose(file.Handle);
            file.Handle = 0;
            BadMovie();
            return;
        }
        // A longer header is read whole; its fields are the first 64 bytes.
        const LONG headerSize = static_cast<LONG>(GetLE32(bytes + 4));
        if (headerSize < kHavHeaderBytes || headerSize > 65536) {
            BadMovie();
            return;
        }
        std::vector<BYTE> header(static_cast<size_t>(headerSize));
        // The first 8 bytes have already been consumed from the file, so they are copied in and
        // the read continues behind them.
        std::memcpy(header.data(), bytes, 8);
        FRead(file.Handle, header.data() + 8, headerSize - 8);
        HAVHeaderFromBytes(header.data(), file.Header);
        if (file.Header.Version != kHavVersion) {
            FClose(file.Handle);
            file.Handle = 0;
            ErrSet(kErrFamilyMovie, 5);
            return;
        }
        QHavHeader& h = file.Header;
        if (h.FrameCount < 0 || h.FrameCount > kHavMaxFrames || h.KeyInterval < 0 || h.AudioFrames < 0) {
            BadMovie();
            return;
        }
        // A file without frames, for example one with sound alone, passes without any check of its
        // picture size, and RawFrameSize stays unset.
        if (h.FrameCount > 0) {
            // The sides and the total are limited separately: 16384 by 8192 at one byte is exactly
            // 128 MiB and passes, while 16384 by 16384 does not. These limits let the 32-bit
            // products of width, height and pixel size below and in the decoder fit.
            if (h.Width < 1 || h.Width > kMaxSide || h.Height < 1 || h.Height > kMaxSide ||
                h.BytesPerPixel < 1 || h.BytesPerPixel > 3 ||
                static_cast<LONGLONG>(h.Width) * h.Height * h.BytesPerPixel > kMaxRawFrame) {
                BadMovie();
                return;
            }
            file.RawFrameSize = h.Width * h.Height * h.BytesPerPixel;
            file.BitsPerPixel = 8 * h.BytesPerPixel;
        }
        // The accepted flag values are 1, 3, 5 and 7: a sample size of 1 or 3 in the low bits,
        // with or without the stereo bit. Sound also needs a positive sample rate.
        if (h.AudioFlags != 0 && ((h.AudioFlags & ~7) != 0 || (h.AudioFlags & 3) == 0 ||
                                  (h.AudioFlags & 3) == 2 || h.SampleRate <= 0)) {
            BadMovie();
            return;
        }
        BYTE directory[kHavDirectoryEntries * 4];
        // Read from where the header ended, so a longer header pushes the directory back by the
        // same amount.
        FRead(file.Handle, directory, sizeof(directory));
        for (LONG i = 0; i < kHavDirectoryEntries; ++i)
            file.Directory[i] = GetLE32(directory + 4 * i);
        if (h.FrameCount > 0)
            ReadPage(file, 0);
        // Bit 0 of the codec flags selects the fast codec, bit 1 says that the coded data are
        // pixel differences.
        file.Prediction = (h.CodecFlags & 2) ? -1 : 0;
        file.FrameRate = h.FrameRate;
        AudioFormatFromHeader(file);
    });
}

// Opens the file, copies what the header says and closes it again; no frame is decoded. The
// picture or sound half of the info is left untouched when the file has none.
void HAVInfo(const std::string& fileName, QffInfo& info) {
    QHavFile file;
    Monitored("FF_HAV.HAVInfo", [&] {
        HAVOpen(file, fileName);
        const QHavHeader& h = file.Header;
        info.FileSize = file.FileSize;
        if (h.FrameCount > 0) {
            info.Image.Width = h.Width;
            info.Image.Height = h.Height;
            info.Image.BytesPerPixel = h.BytesPerPixel;
            info.Image.BitsPerPixel = file.BitsPerPixel;
            info.Image.FrameCount = h.FrameCount;
            info.Image.FrameRate = h.FrameRate;
            info.Image.CompressionName = h.CodecFlags == 0   ? "BEST"
                                         : h.CodecFlags == 1 ? "FAST"
                                         : h.CodecFlags == 2 ? "BEST-P"
                                                             : "N/A";
            info.Image.HasImage = -1;
            info.Image.Supported = -1;
        }
        if (file.HasSound) {
            info.Sound.FileFormat = file.Wave;
            info.Sound.PcmFormat = file.Wave;
            info.Sound.CodecName = "PCM, uncompressed";
            info.Sound.SampleCount = h.AudioFrames;
            info.Sound.HasSound = -1;
            info.Sound.Supported = -1;
        }
        HAVClose(file);
    });
}

void HAVUpdateVP_(QHavFile& file, LONG frame) {
    Monitored("FF_HAV.HAVUpdateVP_", [&] {
        // Frame numbers count from 1 and a page holds 256 entries, so frames 1 to 256 are on page
        // 0 and frame 257 is the first of page 1.
        const LONG page = (frame - 1) / kHavPageEntries;
        if (page < 0 || page >= kHavDirectoryEntries) {
            BadMovie();
            return;
        }
        if (page != file.PageHeld)
            ReadPage(file, page);
    });
}

// Decodes the frame at NextFrame and advances by one. The index entry tells how much to read at
// once: the chunk and section headers, a palette if present, and the leading blocks. Delta frames
// are decoded on top of what the frame before left behind, so jumps must go through HAVImgLoad,
// which starts at a key frame.
void HAVImgLoadNext(QHavFile& file, Qimg& image) {
    Monitored("FF_HAV.HAVImgLoadNext", [&] {
        if (file.NextFrame >= file.Header.FrameCount) {
            ErrSet(kErrFamilyHav, 1);
            return;
        }
        _imgalloc_(image, file.Header.Width, file.Header.Height, "FF_HAV.HAVImgLoadNext.ih", __LINE__,
                   file.BitsPerPixel);
        HAVUpdateVP_(file, file.NextFrame + 1);
        const QHavIndexEntry entry = file.Page[file.NextFrame % kHavPageEntries];
        const LONG bufferSize = file.RawFrameSize + kChunkSlack;
        // The entry comes from the file, so its offset and size are checked against the buffer and
        // the file length before anything is read.
        if (entry.Offset < kHavFirstPage || entry.ReadSize < kChunkHeaderBytes ||
            entry.ReadSize > bufferSize ||
            entry.Offset + static_cast<LONGLONG>(entry.ReadSize) > file.FileSize) {
            BadMovie();
            return;
        }
        EnsureBlock(file.DiskBuf, bufferSize, "FF_HAV.HAVImgLoadNext.dskbuf");
        FSeek(file.Handle, entry.Offset);
        FRead(file.Handle, file.DiskBuf, entry.ReadSize);
        file.PaletteChanged = 0;

        const BYTE* buf = file.DiskBuf;
        const LONG sections = static_cast<LONG>(GetLE32(buf + 8));
        const LONGLONG chunkLength = GetLE32(buf + 12);
        // Type 1 marks a picture chunk. Its full length may exceed the part just read, but not be
        // shorter, and it has to end inside the file.
        if (GetLE32(buf) != 1 || sections < 0 || sections > 16 || chunkLength < entry.ReadSize ||
            entry.Offset + chunkLength > file.FileSize) {
            BadChunk();
            return;
        }
        LONG pos = kChunkHeaderBytes;
        for (LONG s = 0; s < sections; ++s) {
            if (pos + kSectionHeaderBytes > entry.ReadSize) {
                BadChunk();
                return;
            }
            const DWORD type = GetLE32(buf + pos);
            if (type == 2) {
                const LONG count = static_cast<LONG>(GetLE32(buf + pos + 8));
                const LONG first = static_cast<LONG>(GetLE32(buf + pos + 12));
                // Comparing the count with 256 minus the first entry avoids a sum that could
                // overflow. Starting at entry 250, a section may carry at most 6 colours.
                if (count < 0 || first < 0 || count > 256 - first ||
                    pos + kSectionHeaderBytes + 3 * count > entry.ReadSize) {
                    BadChunk();
                    return;
                }
                const BYTE* rgb = buf + pos + kSectionHeaderBytes;
                for (LONG i = 0; i < count; ++i) {
                    // The file stores red, green, blue; the image palette is blue, green, red.
                    // Entries outside the section keep their colours.
                    image.Palette[3 * (first + i)] = rgb[3 * i + 2];
                    image.Palette[3 * (first + i) + 1] = rgb[3 * i + 1];
                    image.Palette[3 * (first + i) + 2] = rgb[3 * i];
                }
                file.PaletteChanged = -1;
                pos += kSectionHeaderBytes + 3 * count;
            } else if (type == 4) {
                // The image section has to be the last one: decoding it may have replaced the disk
                // buffer, so no further section can be parsed from it.
                DecodeImageSection(file, image, entry, pos, static_cast<LONG>(chunkLength));
                break;
            } else {
                BadChunk();
                return;
            }
        }
        // Taken before the increment, because IsKeyFrame expects the index of the frame just
        // decoded.
        file.KeyFrame = IsKeyFrame(file, file.NextFrame) ? -1 : 0;
        ++file.NextFrame;
    });
}

// Direction -1 looks strictly before the given frame, so callers pass n + 1 to let n itself count;
// any other direction looks from the frame onwards. With an interval of 25, frame 30 gives 26
// backwards (29 is rounded down) and 51 forwards (30 + 24 = 54 is rounded down). Numbers count
// from 1.
LONG HAVNearestKeyFrame(QHavFile& file, LONG frame, LONG direction) {
    const LONG interval = file.Header.KeyInterval;
    if (interval <= 0)
        return 1;
    if (direction == -1)
        frame -= 1;
    else
        frame += interval - 1;
    frame = ClampInt(frame, 1, std::max<LONG>(file.Header.FrameCount, 1));
    LONG answer = ((frame - 1) / interval) * interval + 1;
    // Clamping to the last frame can turn a forward search back. With 40 frames, an interval of 25
    // and NextFrame at 30, a search from 30 clamps 54 to 40 and finds 26, which is already past,
    // so the answer becomes 1.
    if (direction == 1 && answer < file.NextFrame)
        answer = 1;
    return answer;
}

// Looks backwards from the later frame for the nearest palette stored in a chunk and reports
// whether one was found. Just the index and the head of one chunk at a time are read; no pixels
// are decoded.
bool HAVGetPal(QHavFile& file, BYTE* palette, LONG from, LONG to) {
    bool found = false;
    Monitored("FF_HAV.HAVGetPal", [&] {
        file.PaletteChanged = 0;
        if (to < from)
            return;
        const LONG last = ClampInt(to, 1, file.Header.FrameCount);
        const LONG first = ClampInt(from, 1, file.Header.FrameCount);
        for (LONG frame = last; frame >= first && !found; --frame) {
            HAVUpdateVP_(file, frame);
            const QHavIndexEntry& entry = file.Page[(frame - 1) % kHavPageEntries];
            // The writer sets bit 0 of the entry flags when a chunk carries a palette, so other
            // frames are skipped without touching their chunks.
            if (!(entry.Flags & 1))
                continue;
            // Enough for a chunk header, a section header and a full palette (16 + 16 + 768 = 800
            // bytes). A chunk near the end of the file may supply less, so the checks below use
            // the number of bytes actually read.
            const LONG want = 1536;
            if (entry.Offset < kHavFirstPage ||
                entry.Offset + static_cast<LONGLONG>(kChunkHeaderBytes) > file.FileSize)
                continue;
            BYTE* dskbuf = nullptr;
            _memalloc_(dskbuf, want, __LINE__, 0, "FF_HAV.HAVGetPal.dskbuf");
            LONG got = 0;
            FSeek(file.Handle, entry.Offset);
            FReadPart(file.Handle, dskbuf, want, got);
            // The palette is looked for as the first section, right behind the chunk header, where
            // HAVImgSave puts it.
            const LONG pos = kChunkHeaderBytes;
            if (got >= pos + kSectionHeaderBytes && GetLE32(dskbuf + pos) == 2) {
                const LONG count = static_cast<LONG>(GetLE32(dskbuf + pos + 8));
                const LONG firstEntry = static_cast<LONG>(GetLE32(dskbuf + pos + 12));
                if (count >= 0 && firstEntry >= 0 && count <= 256 - firstEntry &&
                    pos + kSectionHeaderBytes + 3 * count <= got) {
                    const BYTE* rgb = dskbuf + pos + kSectionHeaderBytes;
                    for (LONG i = 0; i < count; ++i) {
                        palette[3 * (firstEntry + i)] = rgb[3 * i + 2];
                        palette[3 * (firstEntry + i) + 1] = rgb[3 * i + 1];
                        palette[3 * (firstEntry + i) + 2] = rgb[3 * i];
                    }
                    file.PaletteChanged = -1;
                    found = true;
                }
            }
            MemFree(dskbuf);
        }
    });
    return found;
}

void HAVImgLoad(QHavFile& file, Qimg& image, LONG n, LONG flags) {
    Monitored("FF_HAV.HAVImgLoad", [&] {
        if (n < 0 || n > file.Header.FrameCount) {
            BadMovie();
            return;
        }
        const bool continuing = (flags & 1) != 0;
        // After the position was set the image need not hold the frame
        // before it: decoding starts at the key frame.
        if (file.Positioned) {
            // The mark works once. A load of 0 is turned into a frame number here, because
            // NextFrame may be moved back just below.
            file.Positioned = 0;
            if (n == 0)
                n = file.NextFrame + 1;
            if (!IsKeyFrame(file, n - 1)) {
                // Moving back makes the shortcut for the next frame fail, so the run from the key
                // frame is taken. With an interval of 25 and n = 30, k is 26 and NextFrame becomes
                // 25; frames 26 to 30 are then decoded.
                const LONG k = HAVNearestKeyFrame(file, n + 1, -1);
                file.NextFrame = k - 1;
            }
        }
        if (n == 0 || n == file.NextFrame + 1) {
            HAVImgLoadNext(file, image);
            return;
        }
        // The wanted frame was the last one decoded and the image still exists, so there is
        // nothing to do.
        if (continuing && n == file.NextFrame && ImgAssigned(image))
            return;
        const LONG k = HAVNearestKeyFrame(file, n + 1, -1);
        // Going on from the present position pays off when the key frame has already been passed.
        // For n = 30 with key frame 26: from NextFrame 27, frames 28 to 30 are decoded; from
        // NextFrame 20 it jumps to 26 and skips the frames between.
        const bool forward = continuing && file.NextFrame < n && k - 1 < file.NextFrame;
        if (!forward)
            file.NextFrame = k - 1;
        // Each single load resets PaletteChanged, so a change anywhere in the run is collected
        // here and stored afterwards.
        bool metPalette = false;
        while (file.NextFrame < n) {
            HAVImgLoadNext(file, image);
            metPalette = metPalette || file.PaletteChanged;
        }
        file.PaletteChanged = metPalette ? -1 : 0;
        // After a jump the image may hold the palette of some other part of the movie. If no frame
        // in the run brought one, the latest palette at or before n is fetched.
        if (file.Header.BytesPerPixel == 1 && !continuing && !metPalette)
            HAVGetPal(file, image.Palette, 1, n);
    });
}

// Moves the position without reading anything. The mark makes the next HAVImgLoad start from a key
// frame, since the image may not match the new position.
void HAVSetPos(QHavFile& file, LONG frame) {
    file.NextFrame = ClampInt(frame - 1, 0, file.Header.FrameCount);
    file.Positioned = -1;
}

// Sound chunks are linked forwards and have no index, so a seek reads the chain from its first
// chunk. The cost therefore grows with the distance from the start; HAVSndLoad avoids it when
// reading on from where it stopped.
void HAVSndSeek(QHavFile& file, LONG target) {
    Monitored("FF_HAV.HAVSndSeek", [&] {
        if (!file.HasSound || target < 0 || target > file.Header.AudioFrames)
            return;
        file.FramesBefore = 0;
        file.AudioLen = 0;
        file.AudioPos = 0;
        file.NextAudio = file.Header.FirstAudio;
        while (file.NextAudio != 0) {
            const LONG before = file.FramesBefore;
            ReadSoundChunk(file, file.NextAudio, "FF_HAV.HAVSndSeek.hf.AudioBuf");
            // With chunks of 1000 frames and a target of 2500, the third chunk raises the count to
            // 3000 and the loop stops: 500 frames into that chunk, or byte 2000 at 4 bytes a
            // frame. A target at the very end stops at the last chunk, with the position at its
            // end.
            if (file.FramesBefore > target || file.NextAudio == 0) {
                file.AudioPos = std::min<LONG>((target - before) * file.Wave.nBlockAlign, file.AudioLen);
                break;
            }
        }
        file.AudioDelivered = target;
    });
}

// Flags bit 0 asks to continue; it is honoured when the start equals the point where the last
// delivery ended, otherwise a seek is made. The result may be shorter than requested, so callers
// have to go by the Samples it returns.
void HAVSndLoad(QHavFile& file, Qsnd& sound, LONG start, LONG flags, LONG frames) {
    Monitored("FF_HAV.HAVSndLoad", [&] {
        if (!(flags & 1) || start != file.AudioDelivered) {
            HAVSndSeek(file, start);
        } else if (start == 0 && file.FramesBefore == 0 && file.AudioLen == 0) {
            // Continuing at 0 before any chunk was read: no seek took place, so the chain is
            // entered here.
            file.NextAudio = file.Header.FirstAudio;
        }
        sound.Samples = 0;
        if (!file.HasSound || frames <= 0 || start < 0 || start > file.Header.AudioFrames)
            return;
        // The chain has ended and its last chunk is used up. The test on the count tells this
        // apart from a file where nothing has been read yet.
        if (file.NextAudio == 0 && file.AudioPos >= file.AudioLen && file.FramesBefore > 0)
            return;
        const LONG align = file.Wave.nBlockAlign;
        frames = std::min<LONG>(frames, file.Header.AudioFrames - start);
        const LONG wanted = frames * align;
        if (wanted <= 0)
            return;
        _sndalloc_(sound, wanted, __LINE__, "FF_HAV.HAVSndLoad.sh");
        sound.Format = file.Wave;
        LONG copied = 0;
        // Empties the buffer first, then loads the next chunk. For 6000 wanted bytes with 4000
        // left in the buffer, 4000 are copied, a chunk is read and 2000 more follow. What remains
        // stays in the buffer for the next call.
        for (;;) {
            const LONG available = file.AudioLen - file.AudioPos;
            const LONG take = std::min(available, wanted - copied);
            if (take > 0) {
                std::memcpy(sound.Data + copied, file.AudioBuf + file.AudioPos, static_cast<size_t>(take));
                copied += take;
                file.AudioPos += take;
            }
            if (copied >= wanted || file.NextAudio == 0)
                break;
            ReadSoundChunk(file, file.NextAudio, "FF_HAV.HAVSndLoad.hf.AudioBuf");
        }
        sound.Samples = copied / align;
        file.AudioDelivered = start + sound.Samples;
    });
}

// Replaces any file of that name. The key interval is taken from the settings here, while the
// picture size and codec wait for the first frame.
void HAVCreate(QHavFile& file, const std::string& fileName, double frameRate) {
    Monitored("FF_HAV.HAVCreate", [&] {
        file = QHavFile{};
        FDelete(fileName);
        FOpen(file.Handle, fileName, kFileCreate);
        QHavHeader& h = file.Header;
        h.Signature = kHavSignature;
        h.HeaderSize = kHavHeaderBytes;
        h.Version = kHavVersion;
        h.KeyInterval = gHavKeyInterval;
        h.FrameRate = frameRate;
        file.FrameRate = frameRate;
        file.Writing = -1;
        // The header, the directory and page 0 are reserved now, so that
        // sound written before the first frame lands behind them.
        file.Directory[0] = kHavFirstPage;
        WriteHeader(file);
        WriteDirectory(file);
        WritePage(file, kHavFirstPage);
        file.PageHeld = 0;
        // EndPos is where the next chunk or index page goes. Everything after the reserved area is
        // appended; earlier places are rewritten just for the header, directory, pages and sound
        // links.
        file.EndPos = kHavFirstPage + kHavPageBytes;
    });
}

// Appends one frame as a single chunk: an optional palette section and an image section with one
// block. The first frame fixes size, depth and codec for the file. The index entry stays in memory
// until its page is swapped out or the file is closed, so a file that was never closed lacks its
// last entries and its frame count.
void HAVImgSave(QHavFile& file, Qimg& image) {
    Qimg converted;
    Monitored("FF_HAV.HAVImgSave", [&] {
        if (!file.Writing) {
            ErrSet(kErrFamilyMovie, 2);
            return;
        }
        if (file.NextFrame >= kHavMaxFrames) {
            ErrSet(kErrFamilyHav, 2);
            return;
        }
        QHavHeader& h = file.Header;
        // The image comes in 8, 16 or 24 bits; other depths are brought to
        // the one the format writes for them, later frames to the first's.
        Qimg* frame = &image;
        const LONG bits = file.HeaderWritten ? file.BitsPerPixel : FFSaveBpp(kFmtHAV, image.BitsPerPixel);
        if (image.BitsPerPixel != bits) {
            ImgConvBpp(image, converted, bits);
            frame = &converted;
        }
        if (!file.HeaderWritten) {
            if (frame->Width < 1 || frame->Height < 1) {
                ErrSet(kErrFamilyMovie, 4);
                return;
            }
            h.Width = frame->Width;
            h.Height = frame->Height;
            h.BytesPerPixel = frame->BytesPerPixel;
            // Prediction is considered for 24-bit frames with the best codec; the trial on the
            // first frame below may still turn it off.
            h.CodecFlags = gHavCodec + (h.BytesPerPixel == 3 && gHavCodec == kHavCodecBest ? 2 : 0);
            file.BitsPerPixel = frame->BitsPerPixel;
            file.RawFrameSize = frame->Width * frame->Height * frame->BytesPerPixel;
            h.SmallFrames = file.RawFrameSize < 65521 ? 1 : 0;
            file.Prediction = (h.CodecFlags & 2) ? -1 : 0;
            WriteHeader(file);
            WriteDirectory(file);
            file.HeaderWritten = -1;
        } else if (frame->Width != h.Width || frame->Height != h.Height) {
            ErrSet(kErrFamilyMovie, 4);
            return;
        }

        // The index page of this frame.
        const LONG index = file.NextFrame;
        const LONG page = index / kHavPageEntries;
        if (page != file.PageHeld) {
            // The page in memory is saved before its place is taken, as the entries added since it
            // was reserved exist nowhere else.
            WritePage(file, file.Directory[file.PageHeld]);
            if (file.Directory[page] != 0) {
                // FileSize is not kept up to date while writing, but ReadPage checks offsets
                // against it.
                file.FileSize = file.EndPos;
                ReadPage(file, page);
            } else {
                if (file.EndPos + kHavPageBytes > kMaxFileOffset) {
                    ErrSet(kErrFamilyMovie, 2);
                    return;
                }
                // A new page goes to the current end of the file, between the chunks. Writing it
                // empty reserves the room; its entries follow when the page is swapped out or the
                // file is closed. Frame index 256 is the first to bring this about.
                file.Directory[page] = static_cast<DWORD>(file.EndPos);
                std::fill(std::begin(file.Page), std::end(file.Page), QHavIndexEntry{});
                WritePage(file, file.Directory[page]);
                file.EndPos += kHavPageBytes;
            }
            file.PageHeld = page;
        }

        const LONG raw = file.RawFrameSize;
        const LONG rowBytes = h.Width * h.BytesPerPixel;
        const LONG headerRoom =
            kChunkHeaderBytes + kSectionHeaderBytes + 768 + kSectionHeaderBytes + kBlockRecordBytes;
        // Sized for the fullest set of headers plus the raw frame, with the slack left for coded
        // output, so the chunk can be built in one piece and written at once.
        EnsureBlock(file.CmpsBuf, headerRoom + raw + kChunkSlack, "FF_HAV.HAVImgSave.cmps");
        BYTE* buf = file.CmpsBuf;
        // The chunk header is skipped for now and filled in last, when the section count and the
        // length are known.
        LONG pos = kChunkHeaderBytes;
        LONG sections = 0;
        LONG entryFlags = 0;
        // Stored for the first frame and after that when it differs from the last palette written;
        // the reader keeps the earlier colours otherwise.
        if (h.BytesPerPixel == 1 && (index == 0 || std::memcmp(frame->Palette, file.PrevPalette, 768) != 0)) {
            PutLE32(buf + pos, 2);
            PutLE32(buf + pos + 4, kSectionHeaderBytes);
            PutLE32(buf + pos + 8, 256);
            PutLE32(buf + pos + 12, 0);
            BYTE* rgb = buf + pos + kSectionHeaderBytes;
            for (int i = 0; i < 256; ++i) {
                rgb[3 * i] = frame->Palette[3 * i + 2];
                rgb[3 * i + 1] = frame->Palette[3 * i + 1];
                rgb[3 * i + 2] = frame->Palette[3 * i];
            }
            std::memcpy(file.PrevPalette, frame->Palette, 768);
            pos += kSectionHeaderBytes + 768;
            ++sections;
            // Lets HAVGetPal find the palette from the index alone.
            entryFlags |= 1;
        }

        // One block holds the whole frame: with small frames the largest
        // multiple of the row under the limit covers it, otherwise the raw
        // frame size does.
        const LONG chunkLimit = h.SmallFrames ? kSmallChunkLimit : raw + kChunkSlack;
        const LONG imageSection = pos;
        const LONG blockCount = 1;
        pos += kSectionHeaderBytes + kBlockRecordBytes * blockCount;
        ++sections;

        // With an interval of 1 every frame is a key frame and the frame before is not needed.
        if (h.KeyInterval != 1)
            EnsureBlock(file.PrevImg, raw, "FF_HAV.HAVImgSave.PrevImg");
        auto code = [&](const BYTE* source, BYTE* out, const BYTE* previous, bool delta, LONG rows) {
            return (h.CodecFlags & 1)
                       ? HVDCFast(source, out, previous, delta, h.BytesPerPixel, rows, h.Width)
                       : HVDCBest(source, out, previous, delta, h.BytesPerPixel, rows, h.Width);
        };
        if (index == 0 && file.Prediction) {
            // Prediction stays on only when the differenced pixels of the
            // first half of the first frame code smaller.
            const LONG rows = h.Height > 1 ? h.Height / 2 : 1;
            const LONG bytes = rows * rowBytes;
            std::vector<BYTE> differenced(static_cast<size_t>(bytes));
            HVDCPredict(rows * h.Width, differenced.data(), frame->Pixels);
            // Both trials write to the place of the real block, which is coded over them
            // afterwards. A result of 0 means the data were not compressed, so the raw size is
            // used in the comparison.
            LONG plain = code(frame->Pixels, buf + pos, nullptr, false, rows);
            LONG predicted = code(differenced.data(), buf + pos, nullptr, false, rows);
            if (plain == 0)
                plain = bytes;
            if (predicted == 0)
                predicted = bytes;
            // A tie also drops prediction. Clearing the flags entirely is right here because
            // prediction is combined with the best codec alone. The header on disk gets the new
            // value when the file is closed.
            if (predicted >= plain) {
                h.CodecFlags = 0;
                file.Prediction = 0;
                FreeBlock(file.PredictImg);
            }
        }
        const BYTE* source = frame->Pixels;
        if (file.Prediction) {
            EnsureBlock(file.PredictImg, raw, "FF_HAV.HAVImgSave.PredictImg");
            HVDCPredict(h.Width * h.Height, file.PredictImg, frame->Pixels);
            source = file.PredictImg;
        }
        const bool delta = index > 0 && (h.KeyInterval > 0 ? index % h.KeyInterval != 0 : true);
        LONG stored = 0;
        try {
            // With prediction, both the source and the previous frame are differences, so a delta
            // compares like with like.
            stored = code(source, buf + pos, file.PrevImg, delta && file.PrevImg, h.Height);
        } catch (const EMon&) {
            // Errors already raised by the monitor pass through unchanged; other exceptions are
            // reported as a movie error.
            throw;
        } catch (...) {
            ErrSet(kErrFamilyMovie, 4);
            return;
        }
        const LONG compressed = stored > 0 ? 1 : 0;
        if (!compressed) {
            stored = raw;
            // A raw block stores the pixels themselves even when prediction is on; the reader
            // rebuilds the differences from them.
            std::memcpy(buf + pos, frame->Pixels, static_cast<size_t>(raw));
        }
        // Decides whether the first read takes in the pixel data. An 8-bit first frame of 320 by
        // 200 stored raw ends at 836 + 64000 = 64836 and is included; one of 256 by 255 ends at
        // 66116, over 65520, so the read size covers the 836 header bytes and the reader fetches
        // the block itself.
        const bool leading = pos + static_cast<LONGLONG>(stored) <= chunkLimit;
        const LONG readSize = leading ? pos + stored : pos;
        PutLE32(buf + imageSection, 4);
        PutLE32(buf + imageSection + 4, kSectionHeaderBytes);
        PutLE32(buf + imageSection + 8, static_cast<DWORD>(blockCount));
        PutLE32(buf + imageSection + 12, leading ? 1 : 0);
        BYTE* record = buf + imageSection + kSectionHeaderBytes;
        PutLE32(record, 5);
        PutLE32(record + 4, kBlockRecordBytes);
        PutLE32(record + 8, static_cast<DWORD>(stored));
        PutLE32(record + 12, static_cast<DWORD>(h.Height));
        PutLE32(record + 16, static_cast<DWORD>(compressed));
        // Keeps what was given to the codec, the differences when prediction is on, and does so
        // for raw blocks as well, since the next delta frame is coded against it.
        if (file.PrevImg)
            std::memcpy(file.PrevImg, source, static_cast<size_t>(raw));

        const LONG chunkLength = pos + stored;
        if (file.EndPos + chunkLength > kMaxFileOffset) {
            ErrSet(kErrFamilyMovie, 2);
            return;
        }
        PutLE32(buf, 1);
        PutLE32(buf + 4, kChunkHeaderBytes);
        PutLE32(buf + 8, static_cast<DWORD>(sections));
        PutLE32(buf + 12, static_cast<DWORD>(chunkLength));
        FSeek(file.Handle, file.EndPos);
        FWrite(file.Handle, buf, chunkLength);
        file.Page[index % kHavPageEntries] =
            QHavIndexEntry{static_cast<DWORD>(file.EndPos), readSize, entryFlags};
        file.EndPos += chunkLength;
        file.KeyFrame = delta ? 0 : -1;
        ++file.NextFrame;
        h.FrameCount = file.NextFrame;
        ImgFree(converted);
    });
}

// Appends one sound chunk and links it to the one before. While writing, NextAudio holds the
// offset of the last chunk written, not of a coming one.
void HAVSndSave(QHavFile& file, Qsnd& sound) {
    Qsnd temp;
    Monitored("FF_HAV.HAVSndSave", [&] {
        if (!file.Writing) {
            ErrSet(kErrFamilyMovie, 2);
            return;
        }
        if (!sound.Data || sound.Samples <= 0)
            return;
        QHavHeader& h = file.Header;
        const bool first = h.AudioFlags == 0;
        if (first) {
            // The file holds 8 or 16 bits, mono or stereo.
            WAVEFORMATEX format{};
            // The first sound decides the format of the file: anything but mono becomes stereo,
            // anything but 8 bits becomes 16. Six channels at 24 bits are thus stored as 16-bit
            // stereo, and later sound is converted to match.
            WaveMakeFormat(format, static_cast<LONG>(sound.Format.nSamplesPerSec),
                           sound.Format.nChannels == 1 ? 1 : 2, sound.Format.wBitsPerSample == 8 ? 8 : 16);
            if (format.nSamplesPerSec == 0) {
                ErrSet(kErrFamilyAudio, 4);
                return;
            }
            file.Wave = format;
            h.SampleRate = static_cast<LONG>(format.nSamplesPerSec);
            h.AudioFlags = (format.wBitsPerSample == 8 ? 1 : 3) + (format.nChannels == 2 ? 4 : 0);
            file.HasSound = -1;
        }
        const Qsnd* data = &sound;
        if (sound.Format.wFormatTag != WAVE_FORMAT_PCM || WaveFormatDiffers(sound.Format, file.Wave)) {
            SndConvert(sound, temp, file.Wave);
            data = &temp;
        }
        const LONG frames = data->Samples;
        const LONG bytes = frames * file.Wave.nBlockAlign;
        if (frames <= 0)
            return;
        if (file.EndPos + kSoundHeaderBytes + static_cast<LONGLONG>(bytes) > kMaxFileOffset) {
            ErrSet(kErrFamilyMovie, 2);
            return;
        }
        const DWORD offset = static_cast<DWORD>(file.EndPos);
        if (first) {
            h.FirstAudio = offset;
        } else {
            BYTE next[4];
            // The link field lies 8 bytes into the previous chunk's header. It was written as 0,
            // which ends the chain, and now receives this chunk's offset.
            PutLE32(next, offset);
            FSeek(file.Handle, file.NextAudio + 8);
            FWrite(file.Handle, next, 4);
        }
        BYTE header[kSoundHeaderBytes];
        PutLE32(header, 3);
        PutLE32(header + 4, kSoundHeaderBytes);
        PutLE32(header + 8, 0);
        PutLE32(header + 12, static_cast<DWORD>(frames));
        FSeek(file.Handle, offset);
        FWrite(file.Handle, header, kSoundHeaderBytes);
        FWrite(file.Handle, data->Data, bytes);
        file.NextAudio = offset;
        file.EndPos += kSoundHeaderBytes + bytes;
        h.AudioFrames += frames;
        file.AudioDelivered = h.AudioFrames;
    });
    SndFree(temp);
}

// For a file being written this is the step that completes it: header, current index page and
// directory are written with their final values. With no file open it just frees the buffers, so
// closing twice does no harm.
void HAVClose(QHavFile& file) {
    Monitored("FF_HAV.HAVClose", [&] {
        if (file.Handle == 0 || file.Handle == kUnsetMark) {
            CloseQuietly(file);
            return;
        }
        try {
            if (file.Writing) {
                WriteHeader(file);
                // Without any frame the empty page 0 written by HAVCreate already stands as it
                // should.
                if (file.NextFrame > 0)
                    WritePage(file, file.Directory[file.PageHeld]);
                WriteDirectory(file);
            }
        } catch (...) {
            // When the final writes fail, the buffers and the handle are still released before the
            // error goes on to the caller.
            CloseQuietly(file);
            FClose(file.Handle);
            file.Handle = 0;
            throw;
        }
        CloseQuietly(file);
        FClose(file.Handle);
        file.Handle = 0;
        file.Writing = 0;
    });
}

// The table is built once, on the first call, and shared afterwards. Its functions receive the
// record as an untyped pointer, which has to be a QHavFile made by Construct.
const QMviFormat* HAVMviFormat() {
    static const QMviFormat format = [] {
        QMviFormat f;
        f.Name = "HAV";
        f.RecordBytes = sizeof(QHavFile);
        f.FramesDepend = -1;
        f.Construct = MviConstruct<QHavFile>;
        f.Destroy = MviDestroy<QHavFile>;
        f.Open = [](void* r, const std::string& name) { HAVOpen(*static_cast<QHavFile*>(r), name); };
        f.ImgLoad = [](void* r, Qimg& image, LONG frame, LONG flags) {
            HAVImgLoad(*static_cast<QHavFile*>(r), image, frame, flags);
        };
        f.SetPos = [](void* r, LONG frame) { HAVSetPos(*static_cast<QHavFile*>(r), frame); };
        f.SndLoad = [](void* r, Qsnd& sound, LONG first, LONG flags, LONG count) {
            HAVSndLoad(*static_cast<QHavFile*>(r), sound, first, flags, count);
        };
        f.Create = [](void* r, const std::string& name, const QMviCreateArgs& args) {
            HAVCreate(*static_cast<QHavFile*>(r), name, args.FrameRate);
        };
        f.ImgSave = [](void* r, Qimg& image) { HAVImgSave(*static_cast<QHavFile*>(r), image); };
        f.SndSave = [](void* r, Qsnd& sound) { HAVSndSave(*static_cast<QHavFile*>(r), sound); };
        f.Close = [](void* r) { HAVClose(*static_cast<QHavFile*>(r)); };
        // The views are pointers into the record, so they follow its values as frames are loaded
        // or saved, and they become invalid when the record is destroyed. Opening or creating a
        // file assigns to the record in place and keeps them valid.
        f.BindViews = [](void* r, QMviViews& v) {
            const QHavFile& file = *static_cast<QHavFile*>(r);
            v.Width = &file.Header.Width;
            v.Height = &file.Header.Height;
            v.BytesPerPixel = &file.Header.BytesPerPixel;
            v.BitsPerPixel = &file.BitsPerPixel;
            v.FrameRate = &file.FrameRate;
            v.FrameCount = &file.Header.FrameCount;
            // NextFrame counts the frames passed, which is also the number, from 1, of the frame
            // decoded or saved last.
            v.CurrentFrame = &file.NextFrame;
            v.SamplePos = &file.AudioDelivered;
            v.Writing = &file.Writing;
            v.KeyFrame = &file.KeyFrame;
            v.PcmFormat = &file.Wave;
            v.HasSound = &file.HasSound;
        };
        return f;
    }();
    return &format;
}

} // namespace framemill
