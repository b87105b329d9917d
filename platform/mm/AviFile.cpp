// The AVI file library's functions: file streams over the open file's
// index, compressing streams over the installed compressors, and frame
// readers that decode through them.

#include "platform/mm/AviFile.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "platform/mm/AviObjects.h"
#include "platform/mm/Icm.h"
#include "platform/mm/VideoCodecs.h"

namespace kn::avi {

// A view of one stream of an open file. It holds a reference on the file and a stream number, and
// keeps no state of its own, so several objects may stand for the same stream and see each other's
// changes.
class FileStream final : public IAVIStream {
public:
    FileStream(IAVIFile* file, int number) : file_(file), number_(number) { file_->AddRef(); }
    ~FileStream() override { file_->Release(); }

    // Looked up by number at each call; the number must stay valid for as long as the file lives.
    StreamData& Data() { return *file_->streams[static_cast<size_t>(number_)]; }
    IAVIFile* File() { return file_; }

    // The stored header's length is replaced by the one counted now, so the answer is right while
    // chunks are still being added.
    HRESULT Info(AVISTREAMINFOW& info) override {
        info = Data().info;
        info.dwLength = static_cast<DWORD>(Data().Length());
        return AVIERR_OK;
    }

    // A null `format` asks for the size needed. A short buffer gets the bytes that fit and
    // AVIERR_BUFFERTOOSMALL, and `*size` is then the count copied, not the count needed, so ask
    // with null first.
    HRESULT ReadFormat(LONG pos, LPVOID format, LONG* size) override {
        (void)pos;
        if (!size)
            return AVIERR_BADPARAM;
        const std::vector<BYTE>& bytes = Data().format;
        if (!format) {
            *size = static_cast<LONG>(bytes.size());
            return AVIERR_OK;
        }
        const size_t copied = std::min<size_t>(bytes.size(), static_cast<size_t>(std::max<LONG>(*size, 0)));
        std::memcpy(format, bytes.data(), copied);
        *size = static_cast<LONG>(copied);
        return copied < bytes.size() ? AVIERR_BUFFERTOOSMALL : AVIERR_OK;
    }

    HRESULT SetFormat(LONG pos, LPVOID format, LONG size) override {
        (void)pos;
        return file_->SetFormat(number_, static_cast<const BYTE*>(format), size);
    }

    // Reads samples by way of the chunk index. A start at or past the end is no error: it succeeds
    // with both counts 0. A null buffer reads nothing from the file and just reports what would be
    // read.
    HRESULT Read(LONG start, LONG samples, LPVOID buffer, LONG bytes, LONG* bytesRead,
                 LONG* samplesRead) override {
        if (bytesRead)
            *bytesRead = 0;
        if (samplesRead)
            *samplesRead = 0;
        if (file_->writing)
            return AVIERR_UNSUPPORTED;
        StreamData& data = Data();
        const LONG length = data.Length();
        if (start < 0 || bytes < 0 || (samples < 0 && samples != AVISTREAMREAD_CONVENIENT))
            return AVIERR_BADPARAM;
        if (start >= length)
            return AVIERR_OK;
        const DWORD unit = data.UnitBytes();
        // Without a fixed sample size a sample is a whole chunk, so one call gives a single frame
        // however many were asked for, and the buffer must hold all of it.
        if (unit == 0) {
            const IndexEntry& entry = data.index[static_cast<size_t>(start)];
            if (buffer) {
                if (static_cast<DWORD>(bytes) < entry.size)
                    return AVIERR_BUFFERTOOSMALL;
                if (entry.size > 0 && file_->ReadAt(entry.offset, buffer, entry.size) != AVIERR_OK)
                    return AVIERR_FILEREAD;
            }
            if (bytesRead)
                *bytesRead = static_cast<LONG>(entry.size);
            if (samplesRead)
                *samplesRead = 1;
            return AVIERR_OK;
        }
        int64_t count = length - start;
        // A convenient read takes as many whole samples as the buffer holds: 10 bytes with samples
        // of 4 give 2. With no buffer it counts all that is left of the stream.
        if (samples == AVISTREAMREAD_CONVENIENT) {
            if (buffer)
                count = std::min<int64_t>(count, bytes / unit);
        } else {
            count = std::min<int64_t>(count, samples);
        }
        // Nothing to copy is fine when no samples were asked for; otherwise the buffer is smaller
        // than one sample, and success with 0 samples would look like the end of the stream.
        if (buffer && count == 0)
            return samples == 0 ? AVIERR_OK : AVIERR_BUFFERTOOSMALL;
        const int64_t need = count * unit;
        // The byte count goes back in a LONG, so a larger request is refused instead of wrapping;
        // this also keeps `need` comparable with `bytes`.
        if (need > 0x7FFFFFFF)
            return AVIERR_BADPARAM;
        if (buffer) {
            if (need > bytes)
                return AVIERR_BUFFERTOOSMALL;
            uint64_t at = static_cast<uint64_t>(start) * unit;
            uint64_t left = static_cast<uint64_t>(need);
            BYTE* out = static_cast<BYTE*>(buffer);
            // Finds the last chunk that starts at or before the wanted byte; byteStart must rise
            // and begin at 0, or the - 1 would go below the first chunk. With starts 0, 4000 and
            // 8000, samples of 4 bytes and start 1500, the byte is 6000, upper_bound stops at 2
            // and k becomes 1.
            size_t k =
                static_cast<size_t>(std::upper_bound(data.byteStart.begin(), data.byteStart.end(), at) -
                                    data.byteStart.begin()) -
                1;
            while (left > 0 && k < data.index.size()) {
                const IndexEntry& entry = data.index[k];
                // `skip` is how far into the chunk the read begins: 2000 in a chunk starting at
                // 4000 when byte 6000 is wanted, and 0 in the chunks that follow.
                const uint64_t skip = at - data.byteStart[k];
                // An empty chunk adds nothing and is passed over without a file access.
                if (skip < entry.size) {
                    const DWORD piece = static_cast<DWORD>(std::min<uint64_t>(entry.size - skip, left));
                    if (file_->ReadAt(entry.offset + skip, out, piece) != AVIERR_OK)
                        return AVIERR_FILEREAD;
                    out += piece;
                    at += piece;
                    left -= piece;
                }
                ++k;
            }
            // The index ran out before the request was met. The counts are still 0 here, though
            // part of the buffer may have been filled.
            if (left > 0)
                return AVIERR_FILEREAD;
        }
        if (bytesRead)
            *bytesRead = static_cast<LONG>(need);
        if (samplesRead)
            *samplesRead = static_cast<LONG>(count);
        return AVIERR_OK;
    }

    // `start` is ignored: the chunk goes where the file's WriteChunk puts it. The sample count is
    // the caller's own figure, handed back once the chunk is written and not compared with the
    // byte count.
    HRESULT Write(LONG start, LONG samples, LPVOID buffer, LONG bytes, DWORD flags, LONG* samplesWritten,
                  LONG* bytesWritten) override {
        (void)start;
        if (samplesWritten)
            *samplesWritten = 0;
        if (bytesWritten)
            *bytesWritten = 0;
        if (samples < 0 || bytes < 0)
            return AVIERR_BADPARAM;
        const HRESULT result = file_->WriteChunk(number_, buffer, static_cast<DWORD>(bytes), flags);
        if (result != AVIERR_OK)
            return result;
        if (samplesWritten)
            *samplesWritten = samples;
        if (bytesWritten)
            *bytesWritten = bytes;
        return AVIERR_OK;
    }

private:
    IAVIFile* file_;
    int number_;
};

namespace {

// The numeric BI_ codes are compared as they are, the letter codes through UpperCode(), so that
// their case does not matter.
bool IsUncompressedCode(DWORD code) {
    const DWORD upper = kn::vidc::UpperCode(code);
    return code == BI_RGB || code == BI_BITFIELDS || upper == mmioFOURCC('D', 'I', 'B', ' ') ||
           upper == mmioFOURCC('R', 'A', 'W', ' ') || upper == mmioFOURCC('R', 'G', 'B', ' ');
}

// Bytes of one bitmap row, rounded up to a multiple of 4: 5 pixels of 24 bits are 120 bits, which
// take 4 words of 32 bits, so 16 bytes.
DWORD Stride(LONG width, int bits) {
    return static_cast<DWORD>(((width * bits + 31) / 32) * 4);
}

// A copy of a bitmap format with room behind it for a full colour table,
// whose header size stays inside the bytes given.
std::vector<BYTE> PaddedFormat(const BYTE* format, size_t size) {
    // `size` must be at least a BITMAPINFOHEADER, which the callers check. The zeroed room behind
    // the bytes lets a codec or a palette copy read 256 colours even when the format came with
    // fewer.
    std::vector<BYTE> copy(format, format + size);
    copy.resize(size + 256 * sizeof(RGBQUAD), 0);
    auto* header = reinterpret_cast<BITMAPINFOHEADER*>(copy.data());
    // The size field comes from the caller or the file and is later used to find the colour table.
    // It is held between the plain header and the bytes given: with 1064 bytes, 0 becomes 40 and
    // 5000 becomes 1064.
    if (header->biSize < sizeof(BITMAPINFOHEADER) || header->biSize > size)
        header->biSize =
            static_cast<DWORD>(std::max(sizeof(BITMAPINFOHEADER), std::min<size_t>(size, header->biSize)));
    // A larger count would run past the 256 entries the padding provides.
    if (header->biClrUsed > 256)
        header->biClrUsed = 256;
    return copy;
}

// Takes uncompressed frames and writes compressed ones to the stream it wraps. SetFormat() must
// come first: it opens the compressor and gives the wrapped stream the compressed format, after
// which Write() compresses frame by frame. With an uncompressed handler, formats and frames go
// through as they are.
class CompressedStream final : public IAVIStream {
public:
    CompressedStream(IAVIStream* raw, const AVICOMPRESSOPTIONS& options) : raw_(raw), options_(options) {
        raw_->AddRef();
        passThrough_ = IsUncompressedCode(options.fccHandler);
        // The compressor's state is copied because it is first used in SetFormat(), when the
        // caller's memory may be gone; the pointers in the kept options are cleared below for the
        // same reason.
        if (options.lpParms && options.cbParms > 0) {
            const BYTE* p = static_cast<const BYTE*>(options.lpParms);
            state_.assign(p, p + options.cbParms);
        }
        options_.lpParms = nullptr;
        options_.lpFormat = nullptr;
    }
    ~CompressedStream() override {
        if (hic_) {
            ICCompressEnd(hic_);
            ICClose(hic_);
        }
        raw_->Release();
    }

    HRESULT Info(AVISTREAMINFOW& info) override { return raw_->Info(info); }

    // Gives the uncompressed format set by the caller, not the compressed one the wrapped stream
    // received. inSize_ leaves out the padding; it is 0 before SetFormat().
    HRESULT ReadFormat(LONG pos, LPVOID format, LONG* size) override {
        (void)pos;
        if (!size)
            return AVIERR_BADPARAM;
        if (!format) {
            *size = static_cast<LONG>(inSize_);
            return AVIERR_OK;
        }
        const size_t copied = std::min<size_t>(inSize_, static_cast<size_t>(std::max<LONG>(*size, 0)));
        std::memcpy(format, in_.data(), copied);
        *size = static_cast<LONG>(copied);
        return AVIERR_OK;
    }

    HRESULT SetFormat(LONG pos, LPVOID format, LONG size) override {
        if (!format || size < static_cast<LONG>(sizeof(BITMAPINFOHEADER)))
            return AVIERR_BADFORMAT;
        // The format is fixed once set. started_ covers the pass-through case, which never opens a
        // compressor.
        if (hic_ || started_)
            return AVIERR_UNSUPPORTED;
        in_ = PaddedFormat(static_cast<const BYTE*>(format), static_cast<size_t>(size));
        inSize_ = static_cast<size_t>(size);
        if (passThrough_) {
            started_ = true;
            return raw_->SetFormat(pos, format, size);
        }
        hic_ = ICOpen(ICTYPE_VIDEO, options_.fccHandler, ICMODE_COMPRESS);
        if (!hic_)
            return AVIERR_NOCOMPRESSOR;
        // The state goes in before the output format is asked for, since a compressor's settings
        // may decide that format.
        if (!state_.empty())
            ICSetState(hic_, state_.data(), static_cast<DWORD>(state_.size()));
        auto* input = reinterpret_cast<BITMAPINFOHEADER*>(in_.data());
        const DWORD formatSize = ICCompressGetFormatSize(hic_, input);
        // The upper limit also catches failures: a negative error code read as a DWORD is far
        // above 16 MB.
        if (formatSize < sizeof(BITMAPINFOHEADER) || formatSize > (16u << 20))
            return AVIERR_COMPRESSOR;
        out_.assign(formatSize, 0);
        auto* output = reinterpret_cast<BITMAPINFOHEADER*>(out_.data());
        if (ICCompressGetFormat(hic_, input, output) != ICERR_OK ||
            ICCompressBegin(hic_, input, output) != ICERR_OK)
            return AVIERR_COMPRESSOR;
        const DWORD most = ICCompressGetSize(hic_, input, output);
        // Sized once for the largest frame the compressor announces, with at least 1024 bytes, and
        // used again for each frame.
        buffer_.assign(std::max<DWORD>(most, 1024), 0);
        started_ = true;
        // The wrapped stream learns the compressed format, so the file describes the chunks that
        // Write() will really send.
        return raw_->SetFormat(pos, out_.data(), static_cast<LONG>(out_.size()));
    }

    HRESULT Read(LONG, LONG, LPVOID, LONG, LONG*, LONG*) override { return AVIERR_UNSUPPORTED; }

    HRESULT Write(LONG start, LONG samples, LPVOID buffer, LONG bytes, DWORD flags, LONG* samplesWritten,
                  LONG* bytesWritten) override {
        if (!started_)
            return AVIERR_BADFORMAT;
        if (passThrough_) {
            // An uncompressed frame stands alone: every one is a key frame.
            return raw_->Write(start, samples, buffer, bytes, flags | AVIIF_KEYFRAME, samplesWritten,
                               bytesWritten);
        }
        if (!buffer)
            return AVIERR_BADPARAM;
        // With dwKeyFrameEvery at 10, frames 0, 10 and 20 are forced. frame_ counts frames
        // compressed so far, not the caller's `start`, so gaps in the positions do not shift the
        // rhythm.
        const bool forced = (options_.dwFlags & AVICOMPRESSF_KEYFRAMES) && options_.dwKeyFrameEvery > 0 &&
                            frame_ % static_cast<LONG>(options_.dwKeyFrameEvery) == 0;
        const bool key = frame_ == 0 || forced || (flags & AVIIF_KEYFRAME);
        // The compressor reports the frame's size in this header, so it works on a copy and the
        // format in out_ stays as it was agreed.
        BITMAPINFOHEADER output;
        std::memcpy(&output, out_.data(), sizeof(output));
        DWORD frameSize = 0;
        AVISTREAMINFOW info{};
        raw_->Info(info);
        // The byte budget of one frame is the data rate divided by the frame rate: 300000 bytes a
        // second at 25 frames (scale 1, rate 25) give 12000. It stays 0 when no data rate was
        // asked for. The product is made in 64 bits because it can pass 32.
        if ((options_.dwFlags & AVICOMPRESSF_DATARATE) && options_.dwBytesPerSecond > 0 && info.dwRate > 0)
            frameSize = static_cast<DWORD>(static_cast<uint64_t>(options_.dwBytesPerSecond) * info.dwScale /
                                           info.dwRate);
        // A value above the scale's top falls back to the compressor's default quality.
        const DWORD quality = options_.dwQuality <= ICQUALITY_HIGH ? options_.dwQuality : ICQUALITY_DEFAULT;
        DWORD chunkId = 0, made = 0;
        auto* input = reinterpret_cast<BITMAPINFOHEADER*>(in_.data());
        if (ICCompress(hic_, key ? ICCOMPRESS_KEYFRAME : 0, &output, buffer_.data(), input, buffer, &chunkId,
                       &made, frame_, frameSize, quality, nullptr, nullptr) != ICERR_OK)
            return AVIERR_COMPRESSOR;
        // Counted just after a success, so a frame that failed to compress leaves the key frame
        // rhythm where it was.
        ++frame_;
        // The key frame flag is the one the compressor returned, not the one requested, because
        // readers start decoding at frames marked so. One call is one frame, whatever `samples`
        // said.
        return raw_->Write(start, 1, buffer_.data(), static_cast<LONG>(output.biSizeImage),
                           made & AVIIF_KEYFRAME, samplesWritten, bytesWritten);
    }

    // Passes the question inwards, so a wrapper around another wrapper gives the innermost
    // stream's answer.
    IAVIStream* FileStream() override { return raw_->FileStream(); }

private:
    IAVIStream* raw_;
    AVICOMPRESSOPTIONS options_;
    std::vector<BYTE> state_;
    bool passThrough_ = false;
    bool started_ = false;
    HIC hic_ = nullptr;
    std::vector<BYTE> in_, out_, buffer_;
    size_t inSize_ = 0;
    LONG frame_ = 0;
};

} // namespace

} // namespace kn::avi

// A decoder for one file stream with its current picture. `in` is the padded source format, `out`
// a complete bitmap that callers are handed directly, and `last` the number of the frame in it, or
// -1 when the picture cannot be built upon.
struct IGetFrame {
    kn::avi::FileStream* stream = nullptr;
    HIC hic = nullptr;
    std::vector<BYTE> in;
    std::vector<BYTE> out; // header, colour table, rows
    size_t bitsOffset = 0;
    LONG last = -1;
    std::vector<BYTE> chunk;

    // Both members are null until opening has got that far, so a half-built reader can be deleted
    // on any failure path.
    ~IGetFrame() {
        if (hic) {
            ICDecompressEnd(hic);
            ICClose(hic);
        }
        if (stream)
            stream->Release();
    }
};

namespace {

using kn::avi::FileStream;

// A bound on what the index may make the reader allocate for a single frame: 256 MB.
constexpr DWORD kMaxFrameChunk = 256u << 20;

} // namespace

// The library keeps no global state here, so these do nothing and calls need not be paired.
void AVIFileInit() {}
void AVIFileExit() {}

// OF_CREATE decides first, whatever other mode bits are set; writing to a file without creating it
// is not supported, and anything else opens for reading.
HRESULT AVIFileOpen(PAVIFILE* ppfile, LPCSTR szFile, UINT mode, LPCLSID pclsidHandler) {
    if (!ppfile || !szFile)
        return AVIERR_BADPARAM;
    *ppfile = nullptr;
    if (pclsidHandler && *pclsidHandler != CLSID_AVIFile && *pclsidHandler != GUID_NULL)
        return AVIERR_CLASSNOTREG;
    auto* file = new (std::nothrow) IAVIFile;
    if (!file)
        return AVIERR_MEMORY;
    HRESULT result;
    if (mode & OF_CREATE)
        result = file->OpenWrite(szFile);
    else if (mode & (OF_WRITE | OF_READWRITE))
        result = AVIERR_UNSUPPORTED;
    else
        result = file->OpenRead(szFile);
    if (result != AVIERR_OK) {
        // Cleared before the release, so that the object goes away as one that is not being
        // written.
        file->writing = false;
        file->Release();
        return result;
    }
    *ppfile = file;
    return AVIERR_OK;
}

ULONG AVIFileAddRef(PAVIFILE pfile) {
    return pfile ? pfile->AddRef() : 0;
}

ULONG AVIFileRelease(PAVIFILE pfile) {
    return pfile ? pfile->Release() : 0;
}

// Copies no more than `lSize` bytes, so a caller with a shorter record gets its beginning and
// nothing behind it is touched.
HRESULT AVIFileInfo(PAVIFILE pfile, LPAVIFILEINFOW pfi, LONG lSize) {
    if (!pfile || !pfi || lSize < 0)
        return AVIERR_BADPARAM;
    AVIFILEINFOW info;
    pfile->Info(info);
    std::memcpy(pfi, &info, std::min<size_t>(sizeof(info), static_cast<size_t>(lSize)));
    return AVIERR_OK;
}

HRESULT AVIFileGetStream(PAVIFILE pfile, PAVISTREAM* ppavi, DWORD fccType, LONG lParam) {
    if (!ppavi)
        return AVIERR_BADPARAM;
    *ppavi = nullptr;
    if (!pfile || lParam < 0)
        return AVIERR_BADPARAM;
    // lParam counts among the streams of the wanted type, and type 0 matches all. In a file with
    // one video and two audio streams, audio with lParam 1 is stream 2.
    LONG seen = 0;
    for (size_t n = 0; n < pfile->streams.size(); ++n) {
        if (fccType != 0 && pfile->streams[n]->info.fccType != fccType)
            continue;
        if (seen++ == lParam) {
            *ppavi = new FileStream(pfile, static_cast<int>(n));
            return AVIERR_OK;
        }
    }
    return AVIERR_NODATA;
}

HRESULT AVIFileCreateStream(PAVIFILE pfile, PAVISTREAM* ppavi, LPAVISTREAMINFOW psi) {
    if (!ppavi)
        return AVIERR_BADPARAM;
    *ppavi = nullptr;
    if (!pfile || !psi)
        return AVIERR_BADPARAM;
    int number = -1;
    const HRESULT result = pfile->CreateStream(*psi, number);
    if (result != AVIERR_OK)
        return result;
    *ppavi = new FileStream(pfile, number);
    return AVIERR_OK;
}

HRESULT AVIFileWriteData(PAVIFILE pfile, DWORD ckid, LPVOID lpData, LONG cbData) {
    if (!pfile)
        return AVIERR_BADPARAM;
    return pfile->WriteData(ckid, static_cast<const BYTE*>(lpData), cbData);
}

ULONG AVIStreamAddRef(PAVISTREAM pavi) {
    return pavi ? pavi->AddRef() : 0;
}

ULONG AVIStreamRelease(PAVISTREAM pavi) {
    return pavi ? pavi->Release() : 0;
}

// The record is filled even when Info() fails; the caller must look at the result before using it.
HRESULT AVIStreamInfo(PAVISTREAM pavi, LPAVISTREAMINFOW psi, LONG lSize) {
    if (!pavi || !psi || lSize < 0)
        return AVIERR_BADPARAM;
    AVISTREAMINFOW info{};
    const HRESULT result = pavi->Info(info);
    std::memcpy(psi, &info, std::min<size_t>(sizeof(info), static_cast<size_t>(lSize)));
    return result;
}

HRESULT AVIStreamReadFormat(PAVISTREAM pavi, LONG lPos, LPVOID lpFormat, LONG* lpcbFormat) {
    if (!pavi)
        return AVIERR_BADPARAM;
    return pavi->ReadFormat(lPos, lpFormat, lpcbFormat);
}

HRESULT AVIStreamSetFormat(PAVISTREAM pavi, LONG lPos, LPVOID lpFormat, LONG cbFormat) {
    if (!pavi)
        return AVIERR_BADPARAM;
    return pavi->SetFormat(lPos, lpFormat, cbFormat);
}

// A start of -1 stands for both a missing stream and a failed query; AVIStreamLength() answers the
// same way.
LONG AVIStreamStart(PAVISTREAM pavi) {
    AVISTREAMINFOW info{};
    if (!pavi || pavi->Info(info) != AVIERR_OK)
        return -1;
    return static_cast<LONG>(info.dwStart);
}

LONG AVIStreamLength(PAVISTREAM pavi) {
    AVISTREAMINFOW info{};
    if (!pavi || pavi->Info(info) != AVIERR_OK)
        return -1;
    return static_cast<LONG>(info.dwLength);
}

HRESULT AVIStreamRead(PAVISTREAM pavi, LONG lStart, LONG lSamples, LPVOID lpBuffer, LONG cbBuffer,
                      LONG* plBytes, LONG* plSamples) {
    if (!pavi)
        return AVIERR_BADPARAM;
    return pavi->Read(lStart, lSamples, lpBuffer, cbBuffer, plBytes, plSamples);
}

// Chunks exist just for streams that stand directly on a file opened for reading. Anything else, a
// compressing stream among them, gives -1.
LONG AVIStreamChunkCount(PAVISTREAM pavi) {
    auto* stream = pavi ? dynamic_cast<kn::avi::FileStream*>(pavi) : nullptr;
    if (!stream || stream->File()->writing)
        return -1;
    return static_cast<LONG>(stream->Data().index.size());
}

// Gives the raw index entry, so the caller can find the chunk in the file itself; each output
// pointer may be null. `lChunk` is a chunk number, which differs from a sample number when chunks
// hold many samples.
HRESULT AVIStreamChunkInfo(PAVISTREAM pavi, LONG lChunk, LONGLONG* plOffset, DWORD* pdwSize, DWORD* pdwFlags) {
    auto* stream = pavi ? dynamic_cast<kn::avi::FileStream*>(pavi) : nullptr;
    if (!stream || stream->File()->writing)
        return AVIERR_UNSUPPORTED;
    const auto& index = stream->Data().index;
    if (lChunk < 0 || static_cast<size_t>(lChunk) >= index.size())
        return AVIERR_BADPARAM;
    const kn::avi::IndexEntry& e = index[static_cast<size_t>(lChunk)];
    if (plOffset)
        *plOffset = static_cast<LONGLONG>(e.offset);
    if (pdwSize)
        *pdwSize = e.size;
    if (pdwFlags)
        *pdwFlags = e.flags;
    return AVIERR_OK;
}

HRESULT AVIStreamWrite(PAVISTREAM pavi, LONG lStart, LONG lSamples, LPVOID lpBuffer, LONG cbBuffer,
                       DWORD dwFlags, LONG* plSampWritten, LONG* plBytesWritten) {
    if (!pavi)
        return AVIERR_BADPARAM;
    return pavi->Write(lStart, lSamples, lpBuffer, cbBuffer, dwFlags, plSampWritten, plBytesWritten);
}

namespace {

// The frame header of an interleaved DV stream ("iavs", whose format is a
// DV description, not a bitmap header): 720 pixels wide, 576 lines for
// frames of 144000 bytes (625/50) and 480 for 120000 (525/60), told by the
// size of its first frame. Empty for anything else.
std::vector<BYTE> InterleavedDvHeader(const kn::avi::StreamData& data) {
    // With no first frame there is no size to tell the two systems apart by.
    if (data.index.empty())
        return {};
    const DWORD size = data.index[0].size;
    if (size != 144000 && size != 120000)
        return {};
    BITMAPINFOHEADER h{};
    h.biSize = sizeof h;
    h.biWidth = 720;
    h.biHeight = size == 144000 ? 576 : 480;
    h.biPlanes = 1;
    h.biBitCount = 24;
    // AVIStreamGetFrameOpen() opens the decompressor by this code, which lets these streams share
    // the path of ordinary video.
    h.biCompression = mmioFOURCC('d', 'v', 's', 'd');
    h.biSizeImage = size;
    std::vector<BYTE> bytes(sizeof h);
    std::memcpy(bytes.data(), &h, sizeof h);
    return bytes;
}

} // namespace

// Prepares a reader: source format, output bitmap and decompressor are set up here, and no frame
// is decoded until AVIStreamGetFrame(). Null comes back for a compressing stream, a file being
// written, an unusable size or depth, or a missing codec.
PGETFRAME AVIStreamGetFrameOpen(PAVISTREAM pavi, LPBITMAPINFOHEADER lpbiWanted) {
    auto* stream = dynamic_cast<FileStream*>(pavi);
    if (!stream || stream->File()->writing)
        return nullptr;
    const DWORD type = stream->Data().info.fccType;
    if (type != streamtypeVIDEO && type != streamtypeINTERLEAVED)
        return nullptr;
    const std::vector<BYTE> format =
        type == streamtypeINTERLEAVED ? InterleavedDvHeader(stream->Data()) : stream->Data().format;
    // Also catches the empty header that InterleavedDvHeader() gives for an unknown frame size.
    if (format.size() < sizeof(BITMAPINFOHEADER))
        return nullptr;
    auto frame = std::make_unique<IGetFrame>();
    frame->in = kn::avi::PaddedFormat(format.data(), format.size());
    auto* input = reinterpret_cast<BITMAPINFOHEADER*>(frame->in.data());
    const LONG width = input->biWidth;
    // A negative height marks rows stored from the top; its absolute value is used, and the output
    // is always described with a positive height.
    const LONG height = input->biHeight < 0 ? -input->biHeight : input->biHeight;
    if (width < 1 || width > 16384 || height < 1 || height > 16384)
        return nullptr;
    // Kept before the field may be overwritten, as the choice of depth and of codec below still
    // needs the original code.
    const DWORD code = input->biCompression;
    const bool uncompressed = kn::avi::IsUncompressedCode(code);
    // Letter codes for plain bitmaps become BI_RGB. BI_BITFIELDS stays, since it says that colour
    // masks belong to the format.
    if (uncompressed && code != BI_BITFIELDS)
        input->biCompression = BI_RGB;

    int bits = 24;
    // The best-display flag is a number passed in place of a pointer and must never be followed.
    // Of a real request just the bit depth is used; the picture keeps the stream's width and
    // height.
    const bool wanted = lpbiWanted && reinterpret_cast<uintptr_t>(lpbiWanted) != AVIGETFRAMEF_BESTDISPLAYFMT;
    if (wanted)
        bits = lpbiWanted->biBitCount;
    else if (uncompressed && code != BI_BITFIELDS)
        bits = input->biBitCount;
    if (bits != 8 && bits != 16 && bits != 24 && bits != 32)
        return nullptr;
    const size_t table = bits == 8 ? 256 * sizeof(RGBQUAD) : 0;
    const DWORD stride = kn::avi::Stride(width, bits);
    // The output is one block of header, colour table and rows. At 320 by 240 with 24 bits the
    // rows start at 40 and the block has 40 + 960 * 240 = 230440 bytes; with 8 bits they start at
    // 40 + 1024 = 1064.
    frame->bitsOffset = sizeof(BITMAPINFOHEADER) + table;
    frame->out.assign(frame->bitsOffset + static_cast<size_t>(stride) * height, 0);
    BITMAPINFOHEADER output{};
    output.biSize = sizeof(output);
    output.biWidth = width;
    output.biHeight = height;
    output.biPlanes = 1;
    output.biBitCount = static_cast<WORD>(bits);
    output.biCompression = BI_RGB;
    output.biSizeImage = stride * static_cast<DWORD>(height);
    if (bits == 8) {
        output.biClrUsed = 256;
        if (input->biBitCount == 8) {
            // A count of 0 means the full 256 colours. PaddedFormat() has capped the count and
            // left room for the table, so this copy stays inside `in` even for a short format.
            const DWORD colours = input->biClrUsed ? input->biClrUsed : 256;
            std::memcpy(frame->out.data() + sizeof(output), frame->in.data() + input->biSize,
                        colours * sizeof(RGBQUAD));
        }
    }
    // The header must be in place before ICDecompressBegin(), which reads the wanted output format
    // from it.
    std::memcpy(frame->out.data(), &output, sizeof(output));
    // The uncompressed codes all go to the one 'DIB ' codec, so reading frames needs no separate
    // path for them.
    frame->hic =
        ICOpen(ICTYPE_VIDEO, uncompressed ? mmioFOURCC('D', 'I', 'B', ' ') : code, ICMODE_DECOMPRESS);
    if (!frame->hic)
        return nullptr;
    if (ICDecompressBegin(frame->hic, input, frame->out.data()) != ICERR_OK)
        return nullptr;
    // The reference is taken last, when nothing can fail any more; before that the reader's
    // destructor finds a null stream and releases nothing.
    stream->AddRef();
    frame->stream = stream;
    return frame.release();
}

// The bitmap returned belongs to the reader: the next call may overwrite it and
// AVIStreamGetFrameClose() frees it.
LPVOID AVIStreamGetFrame(PGETFRAME pg, LONG lPos) {
    if (!pg)
        return nullptr;
    const kn::avi::StreamData& data = pg->stream->Data();
    if (lPos < 0 || static_cast<size_t>(lPos) >= data.index.size())
        return nullptr;
    if (lPos == pg->last)
        return pg->out.data();
    // The key frame at or before the frame; decoding goes on from the last
    // frame when no key frame lies between.
    LONG key = lPos;
    while (key > 0 && !(data.index[static_cast<size_t>(key)].flags & AVIIF_KEYFRAME))
        --key;
    LONG first = key;
    // With key frames at 0 and 10 and frame 12 in hand, frame 14 needs just 13 and 14. Frame 5
    // goes back to 0, and frame 25 with a key frame at 20 starts at 20.
    if (pg->last >= 0 && pg->last < lPos && key <= pg->last)
        first = pg->last + 1;
    // The picture is unreliable while decoding runs. If a frame fails, -1 stays and the next call
    // starts from a key frame.
    pg->last = -1;
    auto* input = reinterpret_cast<BITMAPINFOHEADER*>(pg->in.data());
    auto* output = reinterpret_cast<BITMAPINFOHEADER*>(pg->out.data());
    BYTE* bits = pg->out.data() + pg->bitsOffset;
    for (LONG i = first; i <= lPos; ++i) {
        const kn::avi::IndexEntry& entry = data.index[static_cast<size_t>(i)];
        if (entry.size == 0)
            continue; // the frame repeats the one before
        if (entry.size > kMaxFrameChunk)
            return nullptr;
        pg->chunk.resize(entry.size);
        if (pg->stream->File()->ReadAt(entry.offset, pg->chunk.data(), entry.size) != AVIERR_OK)
            return nullptr;
        // The size changes from frame to frame, and the codec learns the length of its input from
        // this field.
        input->biSizeImage = entry.size;
        // Frames on the way to the wanted one are decoded because later ones build on them, but
        // are marked as not meant for display.
        DWORD flags = i < lPos ? ICDECOMPRESS_PREROLL : 0;
        if (!(entry.flags & AVIIF_KEYFRAME))
            flags |= ICDECOMPRESS_NOTKEYFRAME;
        const DWORD result = ICDecompress(pg->hic, flags, input, pg->chunk.data(), output, bits);
        // Negative results are errors; positive ones are notes from the codec, and the decoding
        // goes on.
        if (static_cast<LONG>(result) < 0)
            return nullptr;
    }
    pg->last = lPos;
    return pg->out.data();
}

HRESULT AVIStreamGetFrameClose(PGETFRAME pg) {
    if (!pg)
        return AVIERR_BADHANDLE;
    delete pg;
    return AVIERR_OK;
}

// The result holds a reference on the source but has no format yet; the caller must set one before
// writing frames.
HRESULT AVIMakeCompressedStream(PAVISTREAM* ppsCompressed, PAVISTREAM psSource, AVICOMPRESSOPTIONS* lpOptions,
                                LPCLSID pclsidHandler) {
    if (!ppsCompressed)
        return AVIERR_BADPARAM;
    *ppsCompressed = nullptr;
    if (!psSource || !lpOptions)
        return AVIERR_BADPARAM;
    if (pclsidHandler && *pclsidHandler != CLSID_AVICmpStream && *pclsidHandler != GUID_NULL)
        return AVIERR_CLASSNOTREG;
    AVISTREAMINFOW info{};
    psSource->Info(info);
    if (info.fccType != streamtypeVIDEO)
        return AVIERR_UNSUPPORTED;
    if (!kn::avi::IsUncompressedCode(lpOptions->fccHandler)) {
        // Opened and closed at once, to report a missing compressor now and not at SetFormat(),
        // which opens the one that is used.
        HIC probe = ICOpen(ICTYPE_VIDEO, lpOptions->fccHandler, ICMODE_QUERY);
        if (!probe)
            return AVIERR_NOCOMPRESSOR;
        ICClose(probe);
    }
    *ppsCompressed = new kn::avi::CompressedStream(psSource, *lpOptions);
    return AVIERR_OK;
}

namespace kn::avi {

// The counterpart of AVIFileOpen() for a file that lives in an IStream: `write` takes the place of
// the mode, and a failure is cleaned up in the same way.
HRESULT OpenFileOnStream(IStream* stream, bool write, PAVIFILE* ppfile) {
    if (!ppfile || !stream)
        return AVIERR_BADPARAM;
    *ppfile = nullptr;
    auto* file = new (std::nothrow) IAVIFile;
    if (!file)
        return AVIERR_MEMORY;
    const HRESULT result = write ? file->OpenWrite(stream) : file->OpenRead(stream);
    if (result != AVIERR_OK) {
        file->writing = false;
        file->Release();
        return result;
    }
    *ppfile = file;
    return AVIERR_OK;
}

// Sets a choice on the file object, which makes sense just for a file being written; one opened
// for reading is refused.
HRESULT SetOldIndex(PAVIFILE pfile, bool oldIndex) {
    if (!pfile)
        return AVIERR_BADPARAM;
    if (!pfile->writing)
        return AVIERR_READONLY;
    pfile->oldIndex = oldIndex;
    return AVIERR_OK;
}

// Needs the file stream itself, not a compressing stream around it. The change is made in the data
// shared by all objects of that stream, and CompressedStream::Write() asks for it at each frame,
// so a new rate also changes the byte budget of the frames that follow.
HRESULT SetStreamRate(PAVISTREAM pavi, DWORD scale, DWORD rate) {
    auto* stream = pavi ? dynamic_cast<FileStream*>(pavi) : nullptr;
    if (!stream || scale == 0 || rate == 0)
        return AVIERR_BADPARAM;
    if (!stream->File()->writing)
        return AVIERR_READONLY;
    stream->Data().info.dwScale = scale;
    stream->Data().info.dwRate = rate;
    return AVIERR_OK;
}

} // namespace kn::avi
