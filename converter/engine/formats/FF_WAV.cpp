// WAV files through the multimedia file functions.

#include "converter/engine/formats/FF_WAV.h"

#include <algorithm>
#include <cstring>

#include "converter/engine/base/Basic.h"
#include "converter/engine/base/Errors.h"
#include "converter/engine/formats/AviCodecs.h"
#include "converter/engine/formats/FF_AVI.h"

namespace framemill {

namespace {

// Reads and writes WAV files through the mmio functions, with a QWavFile as the state shared
// between calls. For reading, WAVOpen walks the chunks, keeps the source format and data range and
// picks a PCM target; WAVLoad then lets SndLoad fetch source blocks through WAVLoad_. For writing,
// WAVCreate only opens the file, WAVSave puts samples behind the space for the headers, and
// WAVClose fills in those headers, so a file is complete only after the close. WAVMviFormat offers
// these calls as a function table.
constexpr LONG kWavOpen = 1;
constexpr LONG kWavCreate = 2;
constexpr LONG kWavRead = 3;
constexpr LONG kWavWrite = 4;
constexpr LONG kWavSeek = 5;

// A wave format longer than this is not one.
constexpr DWORD kMaxFormatBytes = 65536;

// Chunk identifiers are four characters long, hence the space that ends the second one.
constexpr FOURCC kWave = mmioFOURCC('W', 'A', 'V', 'E');
constexpr FOURCC kFmt = mmioFOURCC('f', 'm', 't', ' ');
constexpr FOURCC kData = mmioFOURCC('d', 'a', 't', 'a');

// Measures by seeking to the end and then returns to the old position, so it can be called in the
// middle of a chunk walk.
LONG FileSizeOf(HMMIO handle) {
    const LONG at = mmioSeek(handle, 0, SEEK_CUR);
    const LONG size = mmioSeek(handle, 0, SEEK_END);
    mmioSeek(handle, at, SEEK_SET);
    return size;
}

// The default argument is evaluated at the call, so the line recorded is that of the caller and
// not of this helper.
void WinMMCheck(MMRESULT result, int line = __builtin_LINE()) {
    if (result != MMSYSERR_NOERROR)
        ErrSet(kErrFamilyWinMM, static_cast<LONG>(result), line);
}

// Releases what an open that failed holds.
void CloseQuietly(QWavFile& file) {
    // Results are ignored here, as this runs while another error may be on its way. The final
    // reset clears the handle and pointers, so a repeated call has nothing left to release.
    if (file.Handle)
        mmioClose(file.Handle, 0);
    if (file.Conv.Stream)
        WaveConvertDone(file.Conv);
    MemFree(file.Stream.SrcFormat);
    MemFree(file.Stream.Leftover);
    file = QWavFile{};
}

// Closes and clears the handle before recording the error; otherwise the catch block of WAVOpen,
// which calls CloseQuietly, would close it a second time.
void WAVAbort_(QWavFile& file) {
    if (file.Handle)
        mmioClose(file.Handle, 0);
    file.Handle = nullptr;
    ErrSet(kErrFamilyWav, kWavOpen);
}

// The reading callback that WAVLoad gives to SndLoad; reader is the QWavFile. It continues from
// the current file position, so WAVSeek steers it simply by moving the file. The buffer is
// allocated here and handed out through the reference.
void WAVLoad_(void* reader, BYTE*& buffer, LONG wanted, LONG& bytesRead, LONG& blocksRead) {
    (void)wanted;
    Monitored("FF_WAV.WAVLoad_", [&] {
        QWavFile& file = *static_cast<QWavFile*>(reader);
        bytesRead = 0;
        blocksRead = 0;
        const LONG align = file.Stream.SrcFormat->nBlockAlign;
        const LONG at = mmioSeek(file.Handle, 0, SEEK_CUR);
        const LONG end = static_cast<LONG>(file.Data.dwDataOffset + file.Data.cksize);
        // One second of the source, in whole blocks, not past the data.
        LONG bytes = std::min<LONG>(static_cast<LONG>(file.Stream.SrcFormat->nAvgBytesPerSec), end - at);
        // Rounds down to whole blocks, but takes at least one if one still fits. With align 4 and
        // 10 bytes left, 8 are read; with 1000 bytes per second and align 2048, the quotient 0 is
        // raised to 1 and 2048 are read. Less than one block left gives 0, which is recorded as a
        // read error.
        bytes = std::max<LONG>(bytes / align, at + align <= end ? 1 : 0) * align;
        if (bytes <= 0)
            ErrSet(kErrFamilyWav, kWavRead);
        _memalloc_(buffer, bytes, __LINE__, 0, "FF_WAV.WAVLoad_.buffer");
        const LONG got = mmioRead(file.Handle, reinterpret_cast<LPSTR>(buffer), bytes);
        if (got <= 0)
            ErrSet(kErrFamilyWav, kWavRead);
        bytesRead = got;
        // After a short read, only the complete blocks are counted.
        blocksRead = got / align;
    });
}

} // namespace

// Walks the chunks from the current position and stops at the first that fits the flags. The
// chunks passed over are read through by ReadIntoExtra_ and not stored. The caller's chunk
// supplies the wanted identifier or form type, and is overwritten only on a match.
MMRESULT FindChunkAndKeepExtras_(HMMIO handle, MMCKINFO& chunk, const MMCKINFO* parent, UINT flags) {
    MMRESULT result = MMSYSERR_NOERROR;
    Monitored("FF_WAV.FindChunkAndKeepExtras_", [&] {
        for (;;) {
            MMCKINFO found{};
            result = mmioDescend(handle, &found, parent, 0);
            if (result != MMSYSERR_NOERROR) {
                // Without flags the first chunk of any kind matches, so reaching the end is a
                // normal outcome there and chunk stays as it was.
                if (flags == 0 && result == MMIOERR_CHUNKNOTFOUND)
                    result = MMSYSERR_NOERROR;
                return;
            }
            bool match = true;
            if (flags & MMIO_FINDCHUNK)
                match = found.ckid == chunk.ckid;
            else if (flags & MMIO_FINDRIFF)
                match = found.ckid == FOURCC_RIFF && found.fccType == chunk.fccType;
            else if (flags & MMIO_FINDLIST)
                match = found.ckid == FOURCC_LIST && found.fccType == chunk.fccType;
            if (match) {
                chunk = found;
                return;
            }
            ReadIntoExtra_(handle, found);
            // On past the data and its pad byte.
            if ((result = mmioAscend(handle, &found, 0)) != MMSYSERR_NOERROR)
                return;
        }
    });
    return result;
}

// Reads a chunk's data once from start to end and releases it, which shows that the file really
// holds the bytes the chunk claims. The file position moves; the caller ascends from the chunk
// afterwards.
void ReadIntoExtra_(HMMIO handle, const MMCKINFO& chunk) {
    BYTE* buffer = nullptr;
    Monitored("FF_WAV.ReadIntoExtra_", [&] {
        // A size beyond the file is a short read, found before anything is
        // allocated; the data is read in pieces of at most 64 KiB.
        const LONG size = FileSizeOf(handle);
        // Compared by subtraction because the sum could wrap in 32 bits: offset 60 plus size
        // 0xFFFFFFF0 would come out as 44 and pass. The first test keeps the subtraction from
        // going below zero.
        if (chunk.dwDataOffset > static_cast<DWORD>(size) ||
            chunk.cksize > static_cast<DWORD>(size) - chunk.dwDataOffset)
            ErrSet(kErrFamilyWav, kWavRead);
        const LONG piece = static_cast<LONG>(std::min<DWORD>(chunk.cksize, 65536));
        // An empty chunk needs neither buffer nor read.
        if (piece == 0)
            return;
        _memalloc_(buffer, piece, __LINE__, 0, "FF_WAV.ReadIntoExtra_.buffer");
        if (mmioSeek(handle, static_cast<LONG>(chunk.dwDataOffset), SEEK_SET) !=
            static_cast<LONG>(chunk.dwDataOffset))
            ErrSet(kErrFamilyWav, kWavRead);
        // A chunk of 150000 bytes is read as 65536, 65536 and 18928.
        for (DWORD left = chunk.cksize; left > 0;) {
            const LONG n = static_cast<LONG>(std::min<DWORD>(left, static_cast<DWORD>(piece)));
            if (mmioRead(handle, reinterpret_cast<LPSTR>(buffer), n) != n)
                ErrSet(kErrFamilyWav, kWavRead);
            left -= static_cast<DWORD>(n);
        }
        MemFree(buffer);
    });
}

// The order of the steps matters: the format must be known before the data can be counted in
// blocks, so the data chunk is searched for behind the format chunk. A file whose sound cannot be
// converted still opens, with OpenedOk left 0, so that WAVInfo can describe it.
void WAVOpen(QWavFile& file, const std::string& fileName) {
    Monitored("FF_WAV.WAVOpen", [&] {
        try {
            file = QWavFile{};
            file.Handle = mmioOpen(const_cast<LPSTR>(fileName.c_str()), nullptr, MMIO_READ | MMIO_DENYWRITE);
            if (!file.Handle)
                ErrSet(kErrFamilyWav, kWavOpen);
            const LONG fileSize = FileSizeOf(file.Handle);
            MMCKINFO riff{};
            if (mmioDescend(file.Handle, &riff, nullptr, 0) != MMSYSERR_NOERROR || riff.ckid != FOURCC_RIFF ||
                riff.fccType != kWave)
                WAVAbort_(file);

            MMCKINFO fmt{};
            fmt.ckid = kFmt;
            if (FindChunkAndKeepExtras_(file.Handle, fmt, &riff, MMIO_FINDCHUNK) != MMSYSERR_NOERROR ||
                fmt.cksize < sizeof(PCMWAVEFORMAT) || fmt.cksize > kMaxFormatBytes ||
                fmt.cksize > static_cast<DWORD>(fileSize) - fmt.dwDataOffset)
                WAVAbort_(file);
            // A plain PCM chunk may have 16 bytes, while WAVEFORMATEX has 18. The allocation
            // covers the larger of the two, and cbSize, which such a chunk does not supply, is set
            // to 0 below.
            const LONG formatBytes = static_cast<LONG>(std::max<DWORD>(fmt.cksize, sizeof(WAVEFORMATEX)));
            _memalloc_(file.Stream.SrcFormat, formatBytes, __LINE__, 0, "FF_WAV.WAVOpen.format");
            file.Stream.SrcFormatSize = formatBytes;
            if (mmioRead(file.Handle, reinterpret_cast<LPSTR>(file.Stream.SrcFormat),
                         static_cast<LONG>(fmt.cksize)) != static_cast<LONG>(fmt.cksize))
                WAVAbort_(file);
            WAVEFORMATEX& source = *file.Stream.SrcFormat;
            if (fmt.cksize < sizeof(WAVEFORMATEX))
                source.cbSize = 0;
            // Leaves the format chunk, so that the next search starts at the chunk that follows
            // it.
            if (mmioAscend(file.Handle, &fmt, 0) != MMSYSERR_NOERROR)
                WAVAbort_(file);

            MMCKINFO data{};
            data.ckid = kData;
            if (FindChunkAndKeepExtras_(file.Handle, data, &riff, MMIO_FINDCHUNK) != MMSYSERR_NOERROR)
                WAVAbort_(file);
            // A data chunk that claims more than the file holds is read as far
            // as it goes.
            if (data.dwDataOffset > static_cast<DWORD>(fileSize))
                WAVAbort_(file);
            // The check above keeps this unsigned subtraction from wrapping. WAVLoad_ takes the
            // end of the data from the reduced size.
            data.cksize = std::min<DWORD>(data.cksize, static_cast<DWORD>(fileSize) - data.dwDataOffset);
            file.Data = data;
            // The result does not matter: the data range is already stored, and the seek at the
            // end sets the position again.
            mmioAscend(file.Handle, &data, 0);

            // Must precede the division below; WAVLoad_ and WAVSeek also count in blocks of this
            // size.
            if (source.nBlockAlign == 0)
                WAVAbort_(file);
            const LONG align = source.nBlockAlign;
            // An incomplete last block is not counted: 1003 bytes with align 4 give 250 blocks.
            // For PCM a block is one sample across all channels, so the same number serves as the
            // sample count.
            file.Stream.BlocksTotal = static_cast<LONG>(file.Data.cksize / static_cast<DWORD>(align));
            file.Stream.SampleCount = file.Stream.BlocksTotal;
            // WAVLoad_ sizes its reads by this rate. A missing one, or one that turns negative as
            // a LONG, is rebuilt: 44100 samples of 4 bytes give 176400.
            if (static_cast<LONG>(source.nAvgBytesPerSec) <= 0)
                source.nAvgBytesPerSec = source.nSamplesPerSec * source.nBlockAlign;

            WAVEFORMATEX& target = file.Stream.DstFormat;
            if (source.wFormatTag == WAVE_FORMAT_PCM) {
                target = source;
                target.cbSize = 0;
                file.Stream.FramesPerBlock = 1.0;
            } else {
                target = WAVEFORMATEX{};
                target.wFormatTag = WAVE_FORMAT_PCM;
                // Only the format tag is prescribed; the system's audio codecs choose the rate,
                // channels and bits of the PCM target.
                if (acmFormatSuggest(nullptr, &source, &target, sizeof(target),
                                     ACM_FORMATSUGGESTF_WFORMATTAG) != MMSYSERR_NOERROR)
                    return; // opened, without sound
                // The PCM length is what the whole data converts to.
                AviMeasurePcm_(source, target, file.Stream.BlocksTotal, file.Stream.SampleCount);
                // An average over the whole file: 1000 blocks that convert to 505000 samples give
                // 505. A result of 0 is replaced by 1.0 below.
                file.Stream.FramesPerBlock =
                    file.Stream.BlocksTotal > 0
                        ? static_cast<double>(file.Stream.SampleCount) / file.Stream.BlocksTotal
                        : 0;
                if (file.Stream.FramesPerBlock == 0)
                    file.Stream.FramesPerBlock = 1.0;
            }
            if (!WaveFormatValid(target))
                return;
            // The converter is not started here; this mark makes the first WAVLoad do it.
            file.Reopen = -1;
            file.OpenedOk = -1;
            // The chunk walk has moved the file position, and WAVLoad_ reads from wherever it
            // stands.
            if (mmioSeek(file.Handle, static_cast<LONG>(file.Data.dwDataOffset), SEEK_SET) !=
                static_cast<LONG>(file.Data.dwDataOffset))
                ErrSet(kErrFamilyWav, kWavSeek);
        } catch (...) {
            CloseQuietly(file);
            throw;
        }
    });
}

void WAVInfo(const std::string& fileName, QffInfo& info) {
    QWavFile file;
    Monitored("FF_WAV.WAVInfo", [&] {
        try {
            WAVOpen(file, fileName);
            info.FileSize = FileSizeOf(file.Handle);
            std::memcpy(&info.Sound.FileFormat, file.Stream.SrcFormat, sizeof(WAVEFORMATEX));
            // Only the fixed part of the format was copied, so the count of extra bytes behind it
            // must be 0.
            info.Sound.FileFormat.cbSize = 0;
            info.Sound.PcmFormat = file.Stream.DstFormat;
            info.Sound.HasSound = file.Stream.BlocksTotal > 0 ? -1 : 0;
            info.Sound.SampleCount = file.Stream.SampleCount;
            AVIGetAudioName(file.Stream.SrcFormat->wFormatTag, info.Sound.CodecName);
            info.Sound.Supported = file.OpenedOk;
        } catch (...) {
            CloseQuietly(file);
            throw;
        }
        WAVClose(file);
    });
}

// Goes to the block that SndStreamSeek returns for the sample position. With data at 44 and align
// 4, block 1000 lies at byte 4044. Does nothing on a file being written or one without a source
// format.
void WAVSeek(QWavFile& file, LONG position) {
    Monitored("FF_WAV.WAVSeek", [&] {
        if (file.Writing || !file.Stream.SrcFormat)
            return;
        const LONG block = SndStreamSeek(file.Stream, file.Conv, position);
        const LONG at =
            static_cast<LONG>(file.Data.dwDataOffset) + block * file.Stream.SrcFormat->nBlockAlign;
        if (mmioSeek(file.Handle, at, SEEK_SET) != at)
            ErrSet(kErrFamilyWav, kWavSeek);
        // Converter state from the old position does not fit the new one, so the next load starts
        // it afresh.
        file.Reopen = -1;
    });
}

void WAVLoad(QWavFile& file, Qsnd& sound, LONG position, LONG flags, LONG count) {
    Monitored("FF_WAV.WAVLoad", [&] {
        // Bit 0 of flags asks to continue: the seek is skipped only if the position is also the
        // one where the last load ended.
        if (!(flags & 1) || position != file.Stream.SamplePos)
            WAVSeek(file, position);
        sound.Samples = 0;
        QSndStream& s = file.Stream;
        // At the end of the source, converted samples may still wait in the leftover buffer, so
        // loading stops only when those are used up too. The sound then reports 0 samples.
        if (file.Writing || !file.OpenedOk || (s.End && s.LeftoverPos >= s.LeftoverLength))
            return;
        if (file.Reopen) {
            WaveConvertInit(file.Conv, *s.SrcFormat, s.DstFormat);
            file.Reopen = 0;
        }
        SndLoad(&file, file.Conv, s, WAVLoad_, count, sound);
        // Keeps the position in step with what was delivered; the test for continuing at the top
        // compares against it.
        s.SamplePos += sound.Samples;
    });
}

// Writes nothing yet, as the format is not known until the first sound arrives in WAVSave.
void WAVCreate(QWavFile& file, const std::string& fileName) {
    Monitored("FF_WAV.WAVCreate", [&] {
        file = QWavFile{};
        FDelete(fileName);
        file.Handle = mmioOpen(const_cast<LPSTR>(fileName.c_str()), nullptr, MMIO_CREATE | MMIO_READWRITE);
        if (!file.Handle)
            ErrSet(kErrFamilyWav, kWavCreate);
        file.Writing = -1;
    });
}

void WAVSave(QWavFile& file, Qsnd& sound) {
    Qsnd temp;
    Monitored("FF_WAV.WAVSave", [&] {
        if (!file.Writing || !sound.Data || sound.Samples <= 0)
            return;
        // The first sound fixes the format of the file. WAVClose later writes 12 bytes for RIFF,
        // 26 for the format chunk and 8 for the data header, 46 in all, so the samples have to
        // start right behind these.
        if (!file.DataPosSet) {
            file.Stream.DstFormat = sound.Format;
            file.Data.dwDataOffset = kWavDataOffset;
            file.Data.cksize = 0;
            if (mmioSeek(file.Handle, kWavDataOffset, SEEK_SET) != kWavDataOffset)
                ErrSet(kErrFamilyWav, kWavSeek);
            file.DataPosSet = -1;
        }
        // Later sounds in another format are converted to that of the first, so the data chunk
        // stays uniform.
        const Qsnd& out = SndInFormat(sound, file.Stream.DstFormat, temp);
        const LONG bytes = out.Samples * file.Stream.DstFormat.nBlockAlign;
        if (mmioWrite(file.Handle, reinterpret_cast<const char*>(out.Data), bytes) != bytes)
            ErrSet(kErrFamilyWav, kWavWrite);
        file.Stream.SamplePos += out.Samples;
        // The running total becomes the size of the data chunk in WAVClose.
        file.Data.cksize += static_cast<DWORD>(bytes);
        SndFree(temp);
    });
    SndFree(temp);
}

// For a written file, puts the headers in front of the samples already there, since format and
// length are final only now. For a file being read, it just ends the converter and closes. A
// record without an open handle is simply released.
void WAVClose(QWavFile& file) {
    Monitored("FF_WAV.WAVClose", [&] {
        if (!file.Handle) {
            CloseQuietly(file);
            return;
        }
        // Whatever fails, the file is closed and the record released.
        struct Release {
            QWavFile& file;
            // Runs on each way out of the block. After a normal close the record is already reset,
            // and this second call finds nothing to do.
            ~Release() { CloseQuietly(file); }
        } release{file};
        if (file.Writing) {
            if (mmioSeek(file.Handle, 0, SEEK_SET) != 0)
                ErrSet(kErrFamilyWav, kWavSeek);
            MMCKINFO riff{};
            riff.fccType = kWave;
            WinMMCheck(mmioCreateChunk(file.Handle, &riff, MMIO_CREATERIFF));
            MMCKINFO fmt{};
            fmt.ckid = kFmt;
            fmt.cksize = sizeof(WAVEFORMATEX);
            WinMMCheck(mmioCreateChunk(file.Handle, &fmt, 0));
            // The format field by field, little-endian.
            BYTE format[sizeof(WAVEFORMATEX)];
            const WAVEFORMATEX& f = file.Stream.DstFormat;
            // Low byte first: 44100 is 0xAC44 and is stored as 44 AC. put32 writes its low half
            // the same way, then its high half.
            auto put16 = [&](int at, WORD v) {
                format[at] = static_cast<BYTE>(v);
                format[at + 1] = static_cast<BYTE>(v >> 8);
            };
            auto put32 = [&](int at, DWORD v) {
                put16(at, static_cast<WORD>(v));
                put16(at + 2, static_cast<WORD>(v >> 16));
            };
            put16(0, f.wFormatTag);
            put16(2, f.nChannels);
            put32(4, f.nSamplesPerSec);
            put32(8, f.nAvgBytesPerSec);
            put16(12, f.nBlockAlign);
            put16(14, f.wBitsPerSample);
            put16(16, f.cbSize);
            if (mmioWrite(file.Handle, reinterpret_cast<const char*>(format), sizeof(format)) !=
                sizeof(format))
                ErrSet(kErrFamilyWav, kWavWrite);
            WinMMCheck(mmioAscend(file.Handle, &fmt, 0));
            MMCKINFO data{};
            data.ckid = kData;
            data.cksize = file.Data.cksize;
            WinMMCheck(mmioCreateChunk(file.Handle, &data, 0));
            // Steps over the samples without touching them, so that the ascend finds the end of
            // the chunk where the data ends.
            if (mmioSeek(file.Handle, static_cast<LONG>(file.Data.cksize), SEEK_CUR) < 0)
                ErrSet(kErrFamilyWinMM, MMIOERR_CANNOTSEEK);
            WinMMCheck(mmioAscend(file.Handle, &data, 0));
            // Ascending from the outer chunk comes last, because its size covers the format and
            // data chunks.
            WinMMCheck(mmioAscend(file.Handle, &riff, 0));
            WinMMCheck(mmioFlush(file.Handle, 0));
        } else if (file.Conv.Stream) {
            WaveConvertDone(file.Conv);
        }
        HMMIO handle = file.Handle;
        // Cleared before the close so that neither CloseQuietly nor the Release object closes the
        // handle again. The result is checked only after everything is released.
        file.Handle = nullptr;
        const MMRESULT closed = mmioClose(handle, 0);
        CloseQuietly(file);
        WinMMCheck(closed);
    });
}

// The table is built on the first call and lives until the program ends, so callers can keep the
// pointer. Each entry casts the untyped record back to QWavFile, so it must be given a record made
// by this table's Construct.
const QMviFormat* WAVMviFormat() {
    static const QMviFormat format = [] {
        QMviFormat f;
        f.Name = "WAV";
        f.RecordBytes = sizeof(QWavFile);
        f.Construct = MviConstruct<QWavFile>;
        f.Destroy = MviDestroy<QWavFile>;
        f.Open = [](void* r, const std::string& name) { WAVOpen(*static_cast<QWavFile*>(r), name); };
        f.SndLoad = [](void* r, Qsnd& sound, LONG first, LONG flags, LONG count) {
            WAVLoad(*static_cast<QWavFile*>(r), sound, first, flags, count);
        };
        // The creation arguments are not used, because the format comes from the first sound
        // saved.
        f.Create = [](void* r, const std::string& name, const QMviCreateArgs&) {
            WAVCreate(*static_cast<QWavFile*>(r), name);
        };
        f.SndSave = [](void* r, Qsnd& sound) { WAVSave(*static_cast<QWavFile*>(r), sound); };
        f.Close = [](void* r) { WAVClose(*static_cast<QWavFile*>(r)); };
        // The views point into the record itself: they follow later changes to it and are valid
        // only as long as it exists.
        f.BindViews = [](void* r, QMviViews& v) {
            const QWavFile& file = *static_cast<QWavFile*>(r);
            v.SamplePos = &file.Stream.SamplePos;
            v.Writing = &file.Writing;
            v.PcmFormat = &file.Stream.DstFormat;
            v.HasSound = &file.HasSound;
        };
        return f;
    }();
    return &format;
}

} // namespace framemill
