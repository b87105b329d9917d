// Sound buffers: allocation, silence, joining, cutting, and conversion
// between wave formats through the platform's audio compression streams.

#include "converter/engine/sound/SndBasic.h"

#include <algorithm>
#include <cstring>

#include "converter/engine/base/Basic.h"
#include "converter/engine/base/Errors.h"
#include "platform/base/Macros.h"

namespace framemill {

namespace {

// The kAudio codes go to ErrSet under kErrFamilyAudio. Failures reported by the compression
// streams use kErrFamilyAcm with the MMRESULT itself as the code.
constexpr LONG kAudioConversion = 1;
constexpr LONG kAudioStreamLeft = 2;
constexpr LONG kAudioNoConversion = 3;
constexpr LONG kAudioInvalidFormat = 4;

// A frame is one block of nBlockAlign bytes, so offsets made here fall on block boundaries: 100
// frames of 16-bit stereo (nBlockAlign 4) give 400 bytes. For a compressed source the count is in
// its blocks.
LONG BlockBytes(LONG frames, const WAVEFORMATEX& format) {
    return frames * static_cast<LONG>(format.nBlockAlign);
}

// The record as the streams read it: only its 18 bytes exist, so it
// claims no extra bytes.
WAVEFORMATEX Bare(const WAVEFORMATEX& format) {
    WAVEFORMATEX bare = format;
    bare.cbSize = 0;
    return bare;
}

// The default argument is evaluated at the call, so the error carries the caller's line and not
// this one.
void AcmCheck(MMRESULT result, int line = __builtin_LINE()) {
    if (result != MMSYSERR_NOERROR)
        ErrSet(kErrFamilyAcm, static_cast<LONG>(result), line);
}

// Drops the close results, because it also runs while another error is on its way and must not
// replace it. Null handles are skipped, so it may be called on a converter that was never opened.
void CloseStreamsQuietly(QWaveConv& converter) {
    if (converter.Stream)
        acmStreamClose(converter.Stream, 0);
    if (converter.PcmStream)
        acmStreamClose(converter.PcmStream, 0);
    // Clearing the handles makes a second call harmless; SndConvert depends on that.
    converter = QWaveConv{};
}

// One pass through a stream. The stream must take every whole source block:
// what it leaves unconverted did not fit into the destination and would be
// lost, which is an error.
void WaveConvert_(HACMSTREAM stream, ACMSTREAMHEADER& header, DWORD& flags, const BYTE* source,
                  LONG sourceBytes, WORD sourceBlockAlign, BYTE* destination, LONG capacity, LONG& produced) {
    // WaveConvert runs this once for a direct conversion and twice when it goes through the
    // intermediate PCM, each time with the header and flags of that stream.
    Monitored("SndBasic.WaveConvert_", [&] {
        produced = 0;
        DWORD estimate = 0;
        AcmCheck(acmStreamSize(stream, static_cast<DWORD>(sourceBytes), &estimate, ACM_STREAMSIZEF_SOURCE));
        header = ACMSTREAMHEADER{};
        header.cbStruct = sizeof(ACMSTREAMHEADER);
        // The header's source field is a non-const pointer, hence the cast.
        header.pbSrc = const_cast<BYTE*>(source);
        header.cbSrcLength = static_cast<DWORD>(sourceBytes);
        header.pbDst = destination;
        header.cbDstLength = static_cast<DWORD>(capacity);
        AcmCheck(acmStreamPrepareHeader(stream, &header, 0));
        // The result is checked only after the header has been unprepared, so a failed conversion
        // still releases it. The conversion error is then reported ahead of an unprepare error.
        const MMRESULT converted = acmStreamConvert(stream, &header, flags);
        const MMRESULT unprepared = acmStreamUnprepareHeader(stream, &header, 0);
        AcmCheck(converted);
        AcmCheck(unprepared);
        produced = static_cast<LONG>(header.cbDstLengthUsed);
        // START belongs to the first pass only. Later passes continue from the stream's state, and
        // BLOCKALIGN comes back here after SndLoad has cleared it for the last read.
        flags = ACM_STREAMCONVERTF_BLOCKALIGN;
        // A tail shorter than one block is accepted: with a block of 4 bytes, 2 bytes left over
        // pass and 4 are an error. The minimum of 1 keeps a block size of 0 from turning a
        // complete conversion into an error.
        const DWORD left = header.cbSrcLength - header.cbSrcLengthUsed;
        if (left >= std::max<DWORD>(sourceBlockAlign, 1))
            ErrSet(kErrFamilyAudio, kAudioStreamLeft);
    });
}

// The PCM format a compressed source decodes to: the source itself when it
// is PCM.
bool IntermediateFormat(const WAVEFORMATEX& source, WAVEFORMATEX& intermediate) {
    // A PCM source comes back unchanged, so callers can tell that no decoding step is needed by
    // comparing the result with the source.
    if (source.wFormatTag == WAVE_FORMAT_PCM) {
        intermediate = source;
        return true;
    }
    WAVEFORMATEX src = Bare(source);
    intermediate = WAVEFORMATEX{};
    intermediate.wFormatTag = WAVE_FORMAT_PCM;
    // With the format tag fixed to PCM, the compression manager fills in the remaining fields. The
    // null driver handle lets it search the installed drivers for one that can decode the source.
    if (acmFormatSuggest(nullptr, &src, &intermediate, sizeof(intermediate), ACM_FORMATSUGGESTF_WFORMATTAG) !=
        MMSYSERR_NOERROR)
        return false;
    // This also recomputes block size and byte rate, so later comparisons work on consistent
    // fields.
    return WaveFormatValid(intermediate);
}

} // namespace

// One byte per frame, so the byte rate equals the sample rate.
WAVEFORMATEX SndDefaultFormat() {
    WAVEFORMATEX format{};
    format.wFormatTag = WAVE_FORMAT_PCM;
    format.nChannels = 1;
    format.nSamplesPerSec = 22050;
    format.nAvgBytesPerSec = 22050;
    format.nBlockAlign = 1;
    format.wBitsPerSample = 8;
    format.cbSize = 0;
    return format;
}

// Derives the dependent fields without checking the arguments: 44100 Hz, 2 channels and 16 bits
// give a block of 4 bytes and 176400 bytes per second.
void WaveMakeFormat(WAVEFORMATEX& format, LONG samplesPerSecond, LONG channels, LONG bitsPerSample) {
    format.wFormatTag = WAVE_FORMAT_PCM;
    format.nChannels = static_cast<WORD>(channels);
    format.nSamplesPerSec = static_cast<DWORD>(samplesPerSecond);
    format.wBitsPerSample = static_cast<WORD>(bitsPerSample);
    format.nBlockAlign = static_cast<WORD>(channels * (bitsPerSample / 8));
    format.nAvgBytesPerSec = format.nSamplesPerSec * format.nBlockAlign;
    format.cbSize = 0;
}

// Besides testing, this rewrites block size and byte rate in its argument, so callers with a const
// format pass a copy. Below 8 bits per sample the block size becomes 0 (4 / 8 = 0) and the result
// is still true, which is why SndConvert tests the block size as well.
bool WaveFormatValid(WAVEFORMATEX& format) {
    if (format.wBitsPerSample == 0 || format.nSamplesPerSec == 0 || format.nChannels == 0)
        return false;
    format.nBlockAlign = static_cast<WORD>(format.nChannels * (format.wBitsPerSample / 8));
    format.nAvgBytesPerSec = format.nSamplesPerSec * format.nBlockAlign;
    return true;
}

// The first 16 bytes hold every field except cbSize. Block size and byte rate are compared too, so
// two formats that differ only in a stale derived field count as different.
bool WaveFormatDiffers(const WAVEFORMATEX& a, const WAVEFORMATEX& b) {
    return std::memcmp(&a, &b, 16) != 0;
}

// Sets the block and Allocated but never Samples, which the callers update. SndAddSilence, SndJoin
// and SndDelete need the old bytes to survive a change of size, as they write or move only part of
// the data.
void _sndalloc_(Qsnd& buffer, LONG bytes, int line, const std::string& tag) {
    TraceScope trace("SndBasic._sndalloc_");
    // A record without a tracked block holds no bytes, whatever its fields
    // say; its frames and format stay.
    if (!MemIsTracked(buffer.Data)) {
        buffer.Data = nullptr;
        buffer.Allocated = 0;
    }
    _memalloc_(buffer.Data, bytes, line, 0, "(SndAlloc):" + tag);
    if (buffer.Data && MemIsTracked(buffer.Data))
        buffer.Allocated = bytes;
}

// The format and the frame count go with the data, so the record can be used again as a new one.
void SndFree(Qsnd& buffer) {
    TraceScope trace("SndBasic.SndFree");
    MemFree(buffer.Data);
    buffer = Qsnd{};
}

// The count is the total length to reach, not the amount to add: a buffer of 100 frames called
// with 150 gains 50, and called with 80 stays as it is.
void SndAddSilence(Qsnd& buffer, LONG samples) {
    Monitored("SndBasic.SndAddSilence", [&] {
        // A buffer that has no format yet takes the default one.
        if (buffer.Format.wFormatTag == 0)
            buffer.Format = SndDefaultFormat();
        if (!WaveFormatValid(buffer.Format)) {
            ErrSet(kErrFamilyAudio, kAudioInvalidFormat);
            return;
        }
        const LONG have = BlockBytes(buffer.Samples, buffer.Format);
        const LONG want = BlockBytes(samples, buffer.Format);
        if (have >= want)
            return;
        // A block with room to spare is reused; Allocated may exceed what Samples accounts for.
        if (buffer.Allocated < want || !MemIsTracked(buffer.Data))
            _sndalloc_(buffer, want, __LINE__, "SndBasic.SndAddSilence.snd.SndData");
        // 8-bit PCM is unsigned with its middle at 128, while wider PCM is signed and rests at 0.
        const BYTE fill = buffer.Format.wBitsPerSample == 8 ? 128 : 0;
        // Only the part behind the existing frames is filled. A negative frame count is treated as
        // an empty buffer.
        std::memset(buffer.Data + std::max<LONG>(have, 0), fill,
                    static_cast<size_t>(want - std::max<LONG>(have, 0)));
        buffer.Samples = samples;
    });
}

// With the count set to 0 first, SndAddSilence fills from the start of the block and overwrites
// old sound, reusing the block if it is large enough.
void SndMakeSilence(Qsnd& buffer, LONG samples, const WAVEFORMATEX& format) {
    Monitored("SndBasic.SndMakeSilence", [&] {
        buffer.Format = format;
        buffer.Samples = 0;
        SndAddSilence(buffer, samples);
    });
}

void SndJoin(Qsnd& buffer, const Qsnd& addition) {
    Qsnd converted;
    Monitored("SndBasic.SndJoin", [&] {
        // A copy, because the validity test rewrites the derived fields and the addition is const.
        // An empty or invalid addition is ignored without an error.
        WAVEFORMATEX additionFormat = addition.Format;
        if (addition.Samples <= 0 || !addition.Data || !WaveFormatValid(additionFormat))
            return;
        const Qsnd* add = &addition;
        if (WaveFormatDiffers(buffer.Format, additionFormat)) {
            // An empty buffer takes over the format of the addition, so the first sound joined
            // decides the format and is not converted.
            if (buffer.Samples <= 0) {
                buffer.Format = additionFormat;
            } else {
                // SndConvert takes a non-const source, so it gets a copy of the record carrying
                // the checked format.
                Qsnd source = addition;
                source.Format = additionFormat;
                SndConvert(source, converted, buffer.Format);
                add = &converted;
            }
        }
        const LONG added = add->Samples;
        if (added <= 0)
            return;
        // The addition goes directly behind the existing frames: 100 frames of 4 bytes plus 50
        // more need 600 bytes, and the copy starts at byte 400.
        const LONG have = BlockBytes(std::max<LONG>(buffer.Samples, 0), buffer.Format);
        const LONG addBytes = BlockBytes(added, buffer.Format);
        if (buffer.Allocated < have + addBytes || !MemIsTracked(buffer.Data))
            _sndalloc_(buffer, have + addBytes, __LINE__, "SndBasic.SndJoin.join_to.sndData");
        std::memcpy(buffer.Data + have, add->Data, static_cast<size_t>(addBytes));
        buffer.Samples = std::max<LONG>(buffer.Samples, 0) + added;
        SndFree(converted);
    });
}

// Copies a range of frames; the source changes only when it is also the destination. A start
// outside the source leaves the destination untouched.
void SndMove(const Qsnd& source, Qsnd& destination, LONG start, LONG count) {
    Monitored("SndBasic.SndMove", [&] {
        WAVEFORMATEX format = source.Format;
        if (start < 0 || start >= source.Samples || !source.Data || !WaveFormatValid(format))
            return;
        // The range is cut at the end of the source: start 90 and count 50 in 100 frames give 10.
        // Subtracting avoids the overflow that start + count could cause.
        count = std::min(count, source.Samples - start);
        if (count <= 0)
            return;
        const LONG bytes = BlockBytes(count, format);
        const BYTE* from = source.Data + BlockBytes(start, format);
        // The two ranges may overlap here, which memcpy does not allow, and allocating first could
        // cut off the frames still to be moved.
        if (&source == &destination) {
            // Moving a part of a buffer into itself.
            std::memmove(destination.Data, from, static_cast<size_t>(bytes));
            destination.Format = format;
            destination.Samples = count;
            return;
        }
        _sndalloc_(destination, bytes, __LINE__, "SndBasic.SndMove.dest");
        destination.Format = format;
        std::memcpy(destination.Data, from, static_cast<size_t>(bytes));
        destination.Samples = count;
    });
}

void SndDelete(Qsnd& buffer, LONG start, LONG count) {
    Monitored("SndBasic.SndDelete", [&] {
        if (start < 0 || count <= 0 || start >= buffer.Samples || !WaveFormatValid(buffer.Format))
            return;
        // A range reaching past the end just shortens the count; the block keeps its size.
        if (count > buffer.Samples - start) {
            buffer.Samples = start;
            return;
        }
        // Deleting 30 frames at 20 from 100 leaves 70: the 50 frames behind the gap move from
        // frame 50 to frame 20.
        const LONG remaining = buffer.Samples - count;
        const LONG after = buffer.Samples - start - count;
        // The tail must move before the block shrinks, or its end would be lost.
        std::memmove(buffer.Data + BlockBytes(start, buffer.Format),
                     buffer.Data + BlockBytes(start + count, buffer.Format),
                     static_cast<size_t>(BlockBytes(after, buffer.Format)));
        buffer.Samples = remaining;
        // An emptied buffer keeps its block: there is nothing to size it to.
        if (remaining > 0)
            _sndalloc_(buffer, BlockBytes(remaining, buffer.Format), __LINE__,
                       "SndBasic.SndDelete.snd.sndData");
    });
}

// The destination may be the source itself. An empty source returns without an error and leaves
// the destination as it was.
void SndConvert(Qsnd& source, Qsnd& destination, const WAVEFORMATEX& format) {
    QWaveConv converter;
    Qsnd temporary;
    Monitored("SndBasic.SndConvert", [&] {
        if (source.Samples <= 0 || !source.Data)
            return;
        WAVEFORMATEX target = format;
        // The block size is a divisor further down, so 0 has to be refused here.
        if (!WaveFormatValid(target) || target.nBlockAlign == 0) {
            ErrSet(kErrFamilyAudio, kAudioConversion);
            return;
        }
        // The source's block size and byte rate are taken as stated: recomputing them from bits
        // and channels is right for PCM but not for compressed formats.
        const WAVEFORMATEX from = Bare(source.Format);
        if (from.nAvgBytesPerSec == 0 || from.nBlockAlign == 0) {
            ErrSet(kErrFamilyAudio, kAudioInvalidFormat);
            return;
        }
        const LONG sourceBytes = BlockBytes(source.Samples, from);
        const double ratio = static_cast<double>(target.nAvgBytesPerSec) / from.nAvgBytesPerSec;
        // The output size follows from the byte rates plus 5 percent. One second of 22050 Hz 8-bit
        // mono to 44100 Hz 16-bit stereo is 22050 * 8 * 1.05 = 185220 bytes.
        const double wanted = RoundHalfEven(ratio * sourceBytes * 1.05);
        // Checked while still a double, because casting a value outside the range of LONG is
        // undefined.
        if (wanted > 0x7FFFFFFF) {
            ErrSet(kErrFamilyAudio, kAudioConversion);
            return;
        }
        // WaveConvert returns without converting when the capacity is below 1.
        const LONG capacity = std::max<LONG>(static_cast<LONG>(wanted), 1);
        // Converting a record into itself goes through a temporary record.
        Qsnd& into = &source == &destination ? temporary : destination;
        _sndalloc_(into, capacity, __LINE__, "SndBasic.SndConvert.dest");
        LONG produced = 0;
        try {
            WaveConvertInit(converter, from, target);
            WaveConvert(converter, source.Data, into.Data, target, from, produced, capacity, sourceBytes);
            WaveConvertDone(converter);
        } catch (...) {
            // The streams are closed before the error travels on, so a failed conversion leaves
            // none open.
            CloseStreamsQuietly(converter);
            throw;
        }
        into.Format = target;
        // The division drops a part frame at the end of the output.
        into.Samples = produced / target.nBlockAlign;
        if (&into == &temporary) {
            MemXchg(source.Data, temporary.Data);
            std::swap(source, temporary);
            SndFree(temporary);
        }
    });
    // After WaveConvertDone the handles are already null and this does nothing.
    CloseStreamsQuietly(converter);
}

// Chooses between one stream and two from the formats alone. WaveConvert makes the same choice
// again, so it must be given the same formats.
void WaveConvertInit(QWaveConv& converter, const WAVEFORMATEX& source, const WAVEFORMATEX& destination) {
    Monitored("SndBasic.WaveConvertInit", [&] {
        // A converter can be opened again without being closed first, but it must have been
        // initialised, since its handles are read here.
        CloseStreamsQuietly(converter);
        WAVEFORMATEX src = Bare(source);
        WAVEFORMATEX dst = Bare(destination);
        WAVEFORMATEX intermediate{};
        // A compressed source whose decoded PCM is neither the source nor
        // the destination format goes through that PCM in two streams.
        if (IntermediateFormat(src, intermediate) && WaveFormatDiffers(intermediate, src) &&
            WaveFormatDiffers(intermediate, dst)) {
            // NONREALTIME allows the driver to take longer than the sound lasts.
            AcmCheck(acmStreamOpen(&converter.Stream, nullptr, &src, &intermediate, nullptr, 0, 0,
                                   ACM_STREAMOPENF_NONREALTIME));
            const MMRESULT second = acmStreamOpen(&converter.PcmStream, nullptr, &intermediate, &dst, nullptr,
                                                  0, 0, ACM_STREAMOPENF_NONREALTIME);
            // If the second stream fails, the first is closed too, so no half-opened pair remains.
            // The result was saved beforehand and is reported after the clean-up.
            if (second != MMSYSERR_NOERROR) {
                CloseStreamsQuietly(converter);
                AcmCheck(second);
            }
            converter.Intermediate = intermediate;
            converter.PcmFlags = ACM_STREAMCONVERTF_START | ACM_STREAMCONVERTF_BLOCKALIGN;
        } else {
            // One stream serves PCM to PCM, decoding straight to the destination format, and
            // sources for which no intermediate PCM was found.
            AcmCheck(acmStreamOpen(&converter.Stream, nullptr, &src, &dst, nullptr, 0, 0,
                                   ACM_STREAMOPENF_NONREALTIME));
        }
        converter.Flags = ACM_STREAMCONVERTF_START | ACM_STREAMCONVERTF_BLOCKALIGN;
    });
}

// Converts one piece of sound. It can be called repeatedly on an open converter, as SndLoad does,
// because the streams keep their state between calls.
void WaveConvert(QWaveConv& converter, const BYTE* source, BYTE* destination,
                 const WAVEFORMATEX& destinationFormat, const WAVEFORMATEX& sourceFormat, LONG& produced,
                 LONG capacity, LONG sourceBytes) {
    BYTE* temp = nullptr;
    Monitored("SndBasic.WaveConvert", [&] {
        produced = 0;
        if (sourceBytes < 1 || capacity < 1)
            return;
        // Equal formats are copied and need no open stream, so this comes before the test of the
        // handle.
        if (!WaveFormatDiffers(sourceFormat, destinationFormat)) {
            if (capacity < sourceBytes) {
                ErrSet(kErrFamilyAudio, kAudioNoConversion);
                return;
            }
            std::memcpy(destination, source, static_cast<size_t>(sourceBytes));
            produced = sourceBytes;
            return;
        }
        WAVEFORMATEX intermediate{};
        if (!IntermediateFormat(sourceFormat, intermediate)) {
            ErrSet(kErrFamilyAudio, kAudioNoConversion);
            return;
        }
        if (!converter.Stream) {
            ErrSet(kErrFamilyAudio, kAudioConversion);
            return;
        }
        // Mirrors the choice in WaveConvertInit: source already PCM, destination equal to the
        // decoded PCM, or no second stream means a single pass.
        if (!WaveFormatDiffers(intermediate, sourceFormat) ||
            !WaveFormatDiffers(intermediate, destinationFormat) || !converter.PcmStream) {
            WaveConvert_(converter.Stream, converter.Header, converter.Flags, source, sourceBytes,
                         sourceFormat.nBlockAlign, destination, capacity, produced);
            return;
        }
        // Two steps: decode into the intermediate PCM, then convert that.
        // The temporary buffer holds what the rates promise, or what the
        // decoding stream says it gives when that is more (files often state
        // a compressed rate that is too high).
        const WAVEFORMATEX from = Bare(sourceFormat);
        DWORD decodedSize = 0;
        AcmCheck(acmStreamSize(converter.Stream, static_cast<DWORD>(sourceBytes), &decodedSize,
                               ACM_STREAMSIZEF_SOURCE));
        // With 8000 source bytes at 8000 bytes per second and an intermediate rate of 88200, the
        // rates promise 92610 bytes; a larger figure from the stream wins. The minimum of 1
        // prevents a division by zero.
        const double wanted =
            std::max<double>(RoundHalfEven(static_cast<double>(sourceBytes) * intermediate.nAvgBytesPerSec /
                                           std::max<DWORD>(from.nAvgBytesPerSec, 1) * 1.05),
                             decodedSize);
        if (wanted < 1 || wanted > 0x7FFFFFFF) {
            ErrSet(kErrFamilyAudio, kAudioConversion);
            return;
        }
        const LONG tempBytes = static_cast<LONG>(wanted);
        _memalloc_(temp, tempBytes, __LINE__, 0, "SndBasic.WaveConvert.temp_buf");
        LONG decoded = 0;
        WaveConvert_(converter.Stream, converter.Header, converter.Flags, source, sourceBytes,
                     sourceFormat.nBlockAlign, temp, tempBytes, decoded);
        // The decoder may take input without giving output yet; produced then stays 0, which is
        // not an error.
        if (decoded > 0)
            WaveConvert_(converter.PcmStream, converter.PcmHeader, converter.PcmFlags, temp, decoded,
                         intermediate.nBlockAlign, destination, capacity, produced);
        MemFree(temp);
    });
}

// Both streams are closed and the record is cleared before either result is checked, so an error
// from the first cannot leave the second open or lead to a second close.
void WaveConvertDone(QWaveConv& converter) {
    Monitored("SndBasic.WaveConvertDone", [&] {
        const MMRESULT first = converter.Stream ? acmStreamClose(converter.Stream, 0) : MMSYSERR_NOERROR;
        const MMRESULT second =
            converter.PcmStream ? acmStreamClose(converter.PcmStream, 0) : MMSYSERR_NOERROR;
        converter = QWaveConv{};
        AcmCheck(first);
        AcmCheck(second);
    });
}

// Delivers up to the requested number of frames in stream.DstFormat. It first uses what the
// previous call left in stream.Leftover, then reads and converts more, and keeps the surplus for
// the next call.
void SndLoad(void* reader, QWaveConv& converter, QSndStream& stream, SndReadProc read, LONG samples,
             Qsnd& buffer) {
    BYTE* chunk = nullptr;
    Monitored("SndBasic.SndLoad", [&] {
        const LONG align = stream.DstFormat.nBlockAlign;
        if (samples <= 0 || align <= 0)
            return;
        const LONG wanted = samples * align;
        // The block is sized for the full request even if the source ends early; Samples tells how
        // much of it is filled.
        _sndalloc_(buffer, wanted, __LINE__, "SndBasic.SndLoad.sh");
        buffer.Format = stream.DstFormat;

        LONG filled = 0;
        const LONG unread = stream.LeftoverLength - stream.LeftoverPos;
        // Enough converted sound is waiting, so nothing is read.
        if (unread >= wanted) {
            std::memcpy(buffer.Data, stream.Leftover + stream.LeftoverPos, static_cast<size_t>(wanted));
            stream.LeftoverPos += wanted;
            filled = wanted;
            buffer.Samples = wanted / align;
        } else {
            if (unread > 0)
                std::memcpy(buffer.Data, stream.Leftover + stream.LeftoverPos, static_cast<size_t>(unread));
            filled = std::max<LONG>(unread, 0);
            stream.LeftoverLength = 0;
            stream.LeftoverPos = 0;
            // End is tested only after the leftover has been handed out, so sound converted from
            // the last read is not lost.
            if (stream.End) {
                buffer.Samples = filled / align;
                return;
            }
            for (;;) {
                LONG bytesRead = 0;
                LONG blocksRead = 0;
                // The chunk goes in as null, so the reader has to supply the block; it is released
                // here after each round.
                read(reader, chunk, wanted, bytesRead, blocksRead);
                if (bytesRead <= 0 || blocksRead <= 0) {
                    // The source is used up: what was converted so far is
                    // still delivered.
                    MemFree(chunk);
                    stream.End = -1;
                    buffer.Samples = filled / align;
                    return;
                }
                // SndStreamSeek sets this counter as well, so the last block is recognised after a
                // jump too.
                stream.BlocksRead += blocksRead;
                const bool last = stream.BlocksRead >= stream.BlocksTotal;
                // Twice the expected output: 4 blocks of 1000 frames at 2 bytes give 16000. The
                // room matters, because WaveConvert_ raises an error when whole source blocks do
                // not fit.
                const double size = RoundHalfEven(blocksRead * stream.FramesPerBlock * align * 2);
                if (size < 1 || size > 0x7FFFFFFF) {
                    ErrSet(kErrFamilyAudio, kAudioConversion);
                    return;
                }
                // The leftover can be replaced here because it is empty: the loop goes round again
                // only when the previous output was taken completely.
                _memalloc_(stream.Leftover, static_cast<LONG>(size), __LINE__, 0,
                           "SndBasic.SndLoad.sl.SndData");
                // The last read may end in a part block: it is decoded too.
                if (last)
                    converter.Flags &= ~static_cast<DWORD>(ACM_STREAMCONVERTF_BLOCKALIGN);
                LONG produced = 0;
                WaveConvert(converter, chunk, stream.Leftover, stream.DstFormat, *stream.SrcFormat, produced,
                            static_cast<LONG>(size), bytesRead);
                stream.LeftoverLength = produced;
                // If 3000 bytes are still missing and 5000 were produced, 3000 are copied and
                // LeftoverPos marks where the next call goes on.
                const LONG take = std::min(produced, wanted - filled);
                std::memcpy(buffer.Data + filled, stream.Leftover, static_cast<size_t>(take));
                stream.LeftoverPos = take;
                filled += take;
                // End says that nothing more can be read, not that everything was delivered; the
                // leftover may still hold frames.
                stream.End = last ? -1 : 0;
                MemFree(chunk);
                if (filled >= wanted || stream.End) {
                    buffer.Samples = filled / align;
                    break;
                }
            }
        }
        if (stream.LeftoverPos >= stream.LeftoverLength) {
            stream.LeftoverPos = 0;
            stream.LeftoverLength = 0;
        }
    });
}

// The result refers either to the sound itself or to temp, so both must outlive its use. The
// caller owns temp and frees it.
const Qsnd& SndInFormat(Qsnd& sound, const WAVEFORMATEX& format, Qsnd& temp) {
    if (!WaveFormatDiffers(sound.Format, format))
        return sound;
    SndConvert(sound, temp, format);
    return temp;
}

// Returns the block at which the caller must continue reading; the reader itself is not moved
// here.
LONG SndStreamSeek(QSndStream& stream, QWaveConv& converter, LONG position) {
    position = std::max<LONG>(position, 0);
    // Without a known block length, one frame per block is assumed, which also avoids a division
    // by zero.
    const double ratio = stream.FramesPerBlock > 0 ? stream.FramesPerBlock : 1.0;
    // Rounds down to the block that contains the frame: with 1152 frames per block, position 3000
    // lies in block 2.
    LONG block = static_cast<LONG>(position / ratio);
    if (block < stream.BlocksTotal) {
        stream.SamplePos = position;
    } else {
        // A position past the end goes to the start of the last block: of 10 blocks of 1152 frames
        // that is block 9, frame 10368. With no blocks it is block 0.
        block = std::max<LONG>(stream.BlocksTotal - 1, 0);
        stream.SamplePos = static_cast<LONG>(block * ratio);
    }
    stream.BlocksRead = block;
    // The converted sound kept so far belongs to the old position and is dropped. Clearing End
    // lets SndLoad read again after the end was reached.
    stream.LeftoverLength = 0;
    stream.LeftoverPos = 0;
    stream.End = 0;
    // Closing the streams discards decoder state from the old position. WaveConvertInit has to run
    // again before the next SndLoad that needs a conversion.
    if (converter.Stream)
        WaveConvertDone(converter);
    return block;
}

} // namespace framemill
