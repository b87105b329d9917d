// AVI movies through the AVI file library.

#include "converter/engine/formats/FF_AVI.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "converter/engine/base/Basic.h"
#include "converter/engine/base/Errors.h"
#include "converter/engine/formats/FFBasic.h"
#include "converter/engine/image/ImgDisplay.h"
#include "platform/kernel/Files.h"
#include "platform/mm/Acm.h"

namespace framemill {

namespace {

// Reads and writes AVI movies through the AVI file library, with the audio compression manager
// (ACM) for sound. For reading, AviOpen fills a QAviFile record with streams, formats and lengths,
// from which AviImgLoad takes decoded frames and AviSndLoad takes PCM samples. For writing,
// AviCreate just opens the file; the first image and the first sound each create their own stream.
// The record carries the position between calls in NextFrame and in its sound stream. AviMviFormat
// offers these operations to the movie layer, while AviInfo opens, describes and closes a file in
// one call.
constexpr LONG kAviRead = 1;
constexpr LONG kAviAudioRead = 3;
constexpr LONG kAviOpen = 5;
constexpr LONG kAviAudioIgnored = 8;

// Raised by AviOpen and AviCreate, lowered by CloseQuietly and by an AviCreate that fails to open
// its file.
LONG gOpenCount = 0;

// The default argument is evaluated where AviCheck is called, so the recorded line is the caller's
// and not one in here.
void AviCheck(HRESULT result, int line = __builtin_LINE()) {
    if (result != AVIERR_OK)
        ErrSet(kErrFamilyAviFile, result, line);
}

// Opens with the default handler, then once more naming the AVI file
// handler class; the retry is announced by a warning.
HRESULT OpenWithRetry(PAVIFILE& file, const std::string& name, UINT mode) {
    HRESULT result = AVIFileOpen(&file, name.c_str(), mode, nullptr);
    if (result != AVIERR_OK) {
        // The first result survives just in this warning; the caller receives the result of the
        // second attempt.
        WarnSet(kErrFamilyAviFile, result);
        CLSID handler = CLSID_AVIFile;
        result = AVIFileOpen(&file, name.c_str(), mode, &handler);
    }
    return result;
}

// Gives up the sound without failing the open, so the video remains usable. A source format
// already read stays in the record, which lets AviInfo describe the sound while marking it
// unsupported. Later steps test file.Audio and skip themselves.
void AVIIgnoreAudio_(QAviFile& file) {
    if (file.Audio)
        AVIStreamRelease(file.Audio);
    file.Audio = nullptr;
    file.HasSound = 0;
    WarnSet(kErrFamilyAvi, kAviAudioIgnored);
}

// The reading callback that AviSndLoad passes to SndLoad. It reads from block BlocksRead but does
// not advance that field; the number of blocks obtained goes back through blocksRead.
void AviSndLoad_(void* reader, BYTE*& buffer, LONG wanted, LONG& bytesRead, LONG& blocksRead) {
    (void)wanted;
    Monitored("FF_AVI.AviSndLoad_", [&] {
        QAviFile& file = *static_cast<QAviFile*>(reader);
        bytesRead = 0;
        blocksRead = 0;
        // The read size follows the stream's byte rate and not the wanted count: four seconds, at
        // most 64 MB. At 16,000 bytes per second that is 64,000 bytes. The buffer is raised to one
        // block where a block is larger, since less could not hold even one.
        const LONG size =
            static_cast<LONG>(std::min<DWORD>(4 * file.Stream.SrcFormat->nAvgBytesPerSec, 64u << 20));
        _memalloc_(buffer, std::max<LONG>(size, file.Stream.SrcFormat->nBlockAlign), __LINE__, 0,
                   "FF_AVI.AviSndLoad_.buffer");
        LONG bytes = 0, samples = 0;
        AviCheck(AVIStreamRead(file.Audio, file.Stream.BlocksRead, AVISTREAMREAD_CONVENIENT, buffer,
                               std::max<LONG>(size, file.Stream.SrcFormat->nBlockAlign), &bytes, &samples));
        bytesRead = bytes;
        blocksRead = samples;
    });
}

// Releases whatever the record holds, so it also serves a half-finished open. Dependents go first:
// the frame decoder before the video stream it reads, the sound converter before the source format
// is freed, and the streams before the file.
void CloseQuietly(QAviFile& file) {
    if (file.Frames)
        AVIStreamGetFrameClose(file.Frames);
    if (file.Conv.Stream)
        WaveConvertDone(file.Conv);
    for (PAVISTREAM* stream : {&file.RawVideo, &file.Video, &file.Audio}) {
        if (*stream)
            AVIStreamRelease(*stream);
        *stream = nullptr;
    }
    if (file.File)
        AVIFileRelease(file.File);
    MemFree(file.Stream.Leftover);
    MemFree(file.Stream.SrcFormat);
    MemFree(file.VideoFormat);
    if (gOpenCount > 0)
        --gOpenCount;
    // Back to the initial state, so that a following AviClose finds nothing open and the count is
    // not lowered twice.
    file = QAviFile{};
}

} // namespace

// A missing file, a directory and an empty file all give 0, which AviOpen refuses alike.
LONGLONG FFFileSize(const std::string& fileName) {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!GetFileAttributesEx(fileName.c_str(), GetFileExInfoStandard, &data) ||
        (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
        return 0;
    return (static_cast<LONGLONG>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

// AviCreate takes the options into the movie's record, and AviImgSave sets them again from there
// when it creates the video stream.
void AviSetSaveOpts(const QffSaveOpts& options) {
    AviSetOptions(options.AviCodec);
}

LONG AviOpenCount() {
    return gOpenCount;
}

// Asks ACM how many PCM bytes the blocks would need, without converting any sound. With a target
// block of 4 bytes, an answer of 1,000,000 bytes gives 250,000 samples. A negative block count is
// taken as 0.
void AviMeasurePcm_(const WAVEFORMATEX& source, const WAVEFORMATEX& target, LONG blocks, LONG& samples) {
    Monitored("FF_AVI.AviMeasurePcm_", [&] {
        samples = 0;
        HACMSTREAM stream = nullptr;
        // Copies, because acmStreamOpen takes pointers to formats that are not const.
        WAVEFORMATEX src = source, dst = target;
        MMRESULT result =
            acmStreamOpen(&stream, nullptr, &src, &dst, nullptr, 0, 0, ACM_STREAMOPENF_NONREALTIME);
        if (result != MMSYSERR_NOERROR)
            ErrSet(kErrFamilyAcm, static_cast<LONG>(result));
        DWORD bytes = 0;
        const uint64_t in = static_cast<uint64_t>(std::max<LONG>(blocks, 0)) * source.nBlockAlign;
        result = acmStreamSize(stream, static_cast<DWORD>(std::min<uint64_t>(in, 0xFFFFFFFFu)), &bytes,
                               ACM_STREAMSIZEF_SOURCE);
        // Closed before either result is examined, so a failed size query does not leave the
        // stream open. If both calls fail, the error of the size query is the one recorded.
        const MMRESULT closed = acmStreamClose(stream, 0);
        if (result != MMSYSERR_NOERROR || closed != MMSYSERR_NOERROR)
            ErrSet(kErrFamilyAcm, static_cast<LONG>(result ? result : closed));
        samples = target.nBlockAlign
                      ? static_cast<LONG>(std::min<DWORD>(bytes / target.nBlockAlign, 0x7FFFFFFF))
                      : 0;
    });
}

// Takes the file, then the video, then the sound. One of the two streams may be absent, but not
// both. Several checks have no return after ErrSet and count on it leaving the block; the handler
// at the end then releases what was acquired so far and passes the failure on.
void AviOpen(QAviFile& file, const std::string& fileName) {
    Monitored("FF_AVI.AviOpen", [&] {
        // Overwrites the record without releasing anything, so it must be new or already closed.
        file = QAviFile{};
        ++gOpenCount;
        try {
            const LONGLONG size = FFFileSize(fileName);
            file.FileSize = static_cast<LONG>(std::min<LONGLONG>(size, 0x7FFFFFFF));
            if (size <= 0)
                ErrSet(kErrFamilyAvi, kAviOpen);
            HRESULT last = OpenWithRetry(file.File, fileName, OF_READ | OF_SHARE_DENY_WRITE);
            AviCheck(last);
            AVIFILEINFOW info{};
            // Optional information: when the query fails, the field keeps its initial value and
            // the open goes on.
            if (AVIFileInfo(file.File, &info, sizeof(info)) == AVIERR_OK)
                file.MaxBytesPerSec = static_cast<LONG>(info.dwMaxBytesPerSec);

            last = AVIFileGetStream(file.File, &file.Video, streamtypeVIDEO, 0);
            if (last == AVIERR_OK) {
                AviCheck(AVIStreamInfo(file.Video, &file.VideoInfo, sizeof(file.VideoInfo)));
                LONG formatSize = 0;
                // The first call, without a buffer, just obtains the size. The format must hold a
                // full BITMAPINFOHEADER because its width, height, depth and compression are read
                // later.
                AviCheck(AVIStreamReadFormat(file.Video, 0, nullptr, &formatSize));
                if (formatSize < static_cast<LONG>(sizeof(BITMAPINFOHEADER)))
                    ErrSet(kErrFamilyAvi, kAviOpen);
                _memalloc_(file.VideoFormat, formatSize, __LINE__, 0, "FF_AVI.AviOpen.VideoFormat");
                file.VideoFormatSize = formatSize;
                AviCheck(AVIStreamReadFormat(file.Video, 0, file.VideoFormat, &formatSize));
                // Rate over scale is frames per second: 30000 / 1001 is about 29.97. A scale of
                // zero gives 0 instead of a division by zero.
                file.FrameRate = file.VideoInfo.dwScale
                                     ? static_cast<double>(file.VideoInfo.dwRate) / file.VideoInfo.dwScale
                                     : 0;
                file.FrameCount = AVIStreamLength(file.Video);
                if (file.FrameCount < 1)
                    ErrSet(kErrFamilyAvi, kAviOpen);
                // Frame 0 is decoded at once to find out whether the video can be decoded at all.
                // Size and depth then come from the decoded picture, whose depth may differ from
                // the stored one; the height is negative in a top-down bitmap, hence the abs.
                file.Frames = AVIStreamGetFrameOpen(file.Video, nullptr);
                const auto* dib =
                    file.Frames ? static_cast<const BITMAPINFOHEADER*>(AVIStreamGetFrame(file.Frames, 0))
                                : nullptr;
                if (dib) {
                    file.Width = dib->biWidth;
                    file.Height = std::abs(dib->biHeight);
                    file.BitsPerPixel = dib->biBitCount;
                } else {
                    // The video cannot be decoded: the file counts as one
                    // without video, its size and depth as stored.
                    if (file.Frames)
                        AVIStreamGetFrameClose(file.Frames);
                    file.Frames = nullptr;
                    AVIStreamRelease(file.Video);
                    file.Video = nullptr;
                    // These fields and the frame count stay set, so if a sound stream lets the
                    // open succeed, AviInfo can still describe the video, with Supported at 0.
                    file.Width = file.VideoFormat->biWidth;
                    file.Height = std::abs(file.VideoFormat->biHeight);
                    file.BitsPerPixel = file.VideoFormat->biBitCount;
                }
                // 16-bit video is known to the converter as 15 bits. The bytes per pixel do not
                // change: (15 + 7) / 8 is 2. AviImgSave maps the depth back to 16.
                if (file.BitsPerPixel == 16)
                    file.BitsPerPixel = 15;
                file.BytesPerPixel = (file.BitsPerPixel + 7) / 8;
            }

            HRESULT audio = AVIFileGetStream(file.File, &file.Audio, streamtypeAUDIO, 0);
            if (audio == AVIERR_OK) {
                file.HasSound = -1;
                QSndStream& s = file.Stream;
                s.BlocksTotal = AVIStreamLength(file.Audio);
                s.SampleCount = s.BlocksTotal;
                LONG formatSize = 0;
                if (AVIStreamInfo(file.Audio, &file.AudioInfo, sizeof(file.AudioInfo)) != AVIERR_OK ||
                    AVIStreamReadFormat(file.Audio, 0, nullptr, &formatSize) != AVIERR_OK ||
                    formatSize < static_cast<LONG>(sizeof(PCMWAVEFORMAT))) {
                    AVIIgnoreAudio_(file);
                } else {
                    // A PCMWAVEFORMAT has 16 bytes and ends before cbSize. The block therefore
                    // gets at least the 18 bytes of a WAVEFORMATEX, and cbSize is cleared further
                    // down when the file did not supply it.
                    const LONG bytes = std::max<LONG>(formatSize, sizeof(WAVEFORMATEX));
                    _memalloc_(s.SrcFormat, bytes, __LINE__, 0, "FF_AVI.AviOpen.AudioFormat");
                    s.SrcFormatSize = bytes;
                    if (AVIStreamReadFormat(file.Audio, 0, s.SrcFormat, &formatSize) != AVIERR_OK)
                        AVIIgnoreAudio_(file);
                }
                if (file.Audio) {
                    WAVEFORMATEX& source = *s.SrcFormat;
                    if (formatSize < static_cast<LONG>(sizeof(WAVEFORMATEX)))
                        source.cbSize = 0;
                    // AviSndLoad_ sizes its reads by this rate, so a missing one is derived:
                    // 44,100 samples of 4 bytes make 176,400 bytes per second.
                    if (source.nAvgBytesPerSec < 1)
                        source.nAvgBytesPerSec = source.nSamplesPerSec * source.nBlockAlign;
                    WAVEFORMATEX& target = s.DstFormat;
                    if (source.nBlockAlign == 0) {
                        AVIIgnoreAudio_(file);
                    } else if (source.wFormatTag == WAVE_FORMAT_PCM) {
                        // PCM needs no other target format, and SampleCount stays equal to the
                        // number of blocks, because a PCM block is one sample for all channels.
                        target = source;
                        target.cbSize = 0;
                    } else {
                        target = WAVEFORMATEX{};
                        target.wFormatTag = WAVE_FORMAT_PCM;
                        // The tag is fixed to PCM and ACM chooses the rest of the target. The
                        // length is then found in one of two ways. When dwSampleSize is 0 it comes
                        // from time: 1,000 blocks with scale 1152 and rate 44100, at 44,100
                        // samples per second, give 1,152,000 samples. Otherwise AviMeasurePcm_
                        // asks ACM. The product is formed in floating point because it can exceed
                        // 32 bits.
                        if (acmFormatSuggest(nullptr, &source, &target, sizeof(target),
                                             ACM_FORMATSUGGESTF_WFORMATTAG) != MMSYSERR_NOERROR)
                            AVIIgnoreAudio_(file);
                        else if (file.AudioInfo.dwSampleSize == 0 && file.AudioInfo.dwScale > 0 &&
                                 file.AudioInfo.dwRate > 0)
                            // Each block a frame of dwScale samples (as MP3
                            // sound is stored): the length is in time.
                            s.SampleCount = static_cast<LONG>(std::min<double>(
                                std::floor(static_cast<double>(s.BlocksTotal) * file.AudioInfo.dwScale *
                                               source.nSamplesPerSec / file.AudioInfo.dwRate +
                                           0.5),
                                0x7FFFFFFF));
                        else
                            AviMeasurePcm_(source, target, s.BlocksTotal, s.SampleCount);
                    }
                }
                if (file.Audio) {
                    // In the example of 1,000 blocks and 1,152,000 samples this is 1152. An empty
                    // stream, or one measured at no samples, gets 1.0 so that the ratio is not
                    // zero.
                    s.FramesPerBlock =
                        s.BlocksTotal > 0 ? static_cast<double>(s.SampleCount) / s.BlocksTotal : 0;
                    if (s.FramesPerBlock == 0)
                        s.FramesPerBlock = 1.0;
                    // The converter is not started here; Reopen makes the first AviSndLoad do it,
                    // so describing a file needs none.
                    if (!WaveFormatValid(s.DstFormat))
                        AVIIgnoreAudio_(file);
                    else
                        file.Reopen = -1;
                }
            }
            if (!file.Video && !file.Audio)
                ErrSet(kErrFamilyAviFile, audio != AVIERR_OK ? audio : last);
        } catch (...) {
            CloseQuietly(file);
            throw;
        }
    });
}

void AviInfo(const std::string& fileName, QffInfo& info) {
    Monitored("FF_AVI.AviInfo", [&] {
        QAviFile file;
        // Outside the try block because AviOpen cleans up after itself when it fails; from here on
        // the record must be closed on both paths.
        AviOpen(file, fileName);
        try {
            info.FileSize = file.FileSize;
            info.DataRate = file.MaxBytesPerSec;
            // A depth other than zero tells that a video stream was found, even when AviOpen has
            // since dropped it as undecodable.
            if (file.BitsPerPixel != 0) {
                info.Image.Width = file.Width;
                info.Image.Height = file.Height;
                info.Image.BitsPerPixel = file.BitsPerPixel;
                info.Image.BytesPerPixel = (file.BitsPerPixel + 7) / 8;
                info.Image.FrameCount = file.FrameCount;
                info.Image.FrameRate = file.FrameRate;
                // The stream's handler code names the codec; when it is zero, the compression code
                // of the bitmap format takes its place.
                const DWORD code =
                    file.VideoInfo.fccHandler ? file.VideoInfo.fccHandler : file.VideoFormat->biCompression;
                AVIGetVideoName(code, info.Image.CompressionName);
                info.Image.HasImage = file.FrameCount > 0 ? -1 : 0;
                info.Image.Supported = info.Image.HasImage && file.Video ? -1 : 0;
            }
            if (file.Stream.SrcFormat) {
                // The source block has at least this many bytes, see AviOpen. The extra format
                // bytes are not copied, so cbSize must be 0.
                std::memcpy(&info.Sound.FileFormat, file.Stream.SrcFormat, sizeof(WAVEFORMATEX));
                info.Sound.FileFormat.cbSize = 0;
                info.Sound.PcmFormat = file.Stream.DstFormat;
                info.Sound.SampleCount = file.Stream.SampleCount;
                AVIGetAudioName(file.Stream.SrcFormat->wFormatTag, info.Sound.CodecName);
                info.Sound.HasSound = file.Stream.SampleCount > 0 ? -1 : 0;
                info.Sound.Supported = info.Sound.HasSound && file.Audio ? -1 : 0;
            }
        } catch (...) {
            CloseQuietly(file);
            throw;
        }
        AviClose(file);
    });
}

// Stores the number before the wanted one, so that the next AviImgLoad, asked for this frame or
// for frame 0, reads it.
void AviImgSetPos(QAviFile& file, LONG frame) {
    file.NextFrame = frame - 1;
}

// Frames are counted from 1 and frame 0 means the next one. NextFrame holds the number of the
// frame last delivered, which is also the stream index of the following one. After frame 1, a
// request for frame 5 sets NextFrame to 4, reads index 4 and leaves 5. With bit 0 of flags set, a
// request for the frame already delivered returns and leaves the image as it is.
void AviImgLoad(QAviFile& file, Qimg& image, LONG frame, LONG flags) {
    Monitored("FF_AVI.AviImgLoad", [&] {
        if (frame < 0 || frame > file.FrameCount)
            ErrSet(kErrFamilyAvi, kAviRead);
        if ((flags & 1) && frame == file.NextFrame)
            return;
        if (frame != 0 && frame != file.NextFrame + 1)
            file.NextFrame = frame - 1;
        file.KeyFrame = 0;
        // A movie whose video AviOpen dropped has neither decoder nor stream, and ends in the
        // error below.
        if (!file.Frames && file.Video)
            file.Frames = AVIStreamGetFrameOpen(file.Video, nullptr);
        if (!file.Frames)
            ErrSet(kErrFamilyAvi, kAviRead);
        const auto* dib =
            static_cast<const BITMAPINFOHEADER*>(AVIStreamGetFrame(file.Frames, file.NextFrame));
        if (!dib)
            ErrSet(kErrFamilyAvi, kAviRead);
        // The bitmap belongs to the decoder and lasts until its next frame, so it is converted
        // right away.
        DibToQimg(image, dib);
        // Tested before the increment, while NextFrame is still the index just read; it holds for
        // the first frame of an 8-bit movie alone.
        if (file.NextFrame == 0 && image.BitsPerPixel == 8)
            file.KeyFrame = -1;
        ++file.NextFrame;
    });
}

void AviSndSeek(QAviFile& file, LONG position) {
    Monitored("FF_AVI.AviSndSeek", [&] {
        // A position at or beyond the end is ignored and the stream stays where it was.
        if (position >= file.Stream.SampleCount)
            return;
        SndStreamSeek(file.Stream, file.Conv, position);
        // The converter still carries state from the old position, so it must be started anew
        // before the next load.
        file.Reopen = -1;
    });
}

// With bit 0 of flags set and the position equal to SamplePos, reading continues without a seek
// and the converter keeps running. Any other call seeks first.
void AviSndLoad(QAviFile& file, Qsnd& sound, LONG position, LONG flags, LONG count) {
    Monitored("FF_AVI.AviSndLoad", [&] {
        QSndStream& s = file.Stream;
        if (!(flags & 1) || position != s.SamplePos)
            AviSndSeek(file, position);
        sound.Samples = 0;
        // The end of the stream alone is no error: converted samples left over from the last read
        // must still be delivered.
        if ((s.End && s.LeftoverPos >= s.LeftoverLength) || !file.Audio)
            ErrSet(kErrFamilyAvi, kAviAudioRead);
        if (file.Reopen) {
            WaveConvertInit(file.Conv, *s.SrcFormat, s.DstFormat);
            file.Reopen = 0;
        }
        SndLoad(&file, file.Conv, s, AviSndLoad_, count, sound);
        // Advances by what was delivered, not by count, so that a continuing call matches the true
        // position.
        s.SamplePos += sound.Samples;
    });
}

void AviClose(QAviFile& file) {
    Monitored("FF_AVI.AviClose", [&] {
        if (!file.File && !file.Video && !file.Audio)
            return;
        CloseQuietly(file);
    });
}

void AviCreate(QAviFile& file, const std::string& fileName, LONG interleave, double frameRate) {
    (void)interleave;
    Monitored("FF_AVI.AviCreate", [&] {
        file = QAviFile{};
        FDelete(fileName);
        ++gOpenCount;
        const HRESULT result = OpenWithRetry(file.File, fileName, OF_CREATE | OF_WRITE);
        if (result != AVIERR_OK) {
            // The record is not passed to CloseQuietly on this path, so the count is taken back
            // here.
            --gOpenCount;
            ErrSet(kErrFamilyAviFile, result);
        }
        file.FrameRate = frameRate;
        // Set after the file is open; the image and sound savers do nothing without it.
        file.Writing = -1;
        AviGetOptions(file.Options);
    });
}

// Appends one frame at index NextFrame. The first image also creates the video stream, because
// size and depth are not known before it.
void AviImgSave(QAviFile& file, Qimg& image) {
    QffImg ffi;
    BYTE* buffer = nullptr;
    Monitored("FF_AVI.AviImgSave", [&] {
        if (!file.Writing)
            return;
        FFInit(kFmtAVI, ffi, image, 1);
        const Qimg& out = *ffi.Image;
        const LONG rowBytes = out.Width * out.BytesPerPixel;
        // Fills rows to a multiple of 4 bytes: 101 pixels of 3 bytes are 303, so 1 is added. The
        // outer remainder turns 4 into 0 for rows that already fit.
        const LONG padding = (4 - rowBytes % 4) % 4;
        const LONG frameBytes = (rowBytes + padding) * out.Height;
        if (!file.Video) {
            // Another movie may have changed the shared options since AviCreate, so this movie's
            // own are set again. The handler and quality are fetched after AviSetVC has seen the
            // image's size and depth.
            AviSetOptions(file.Options);
            AviSetVC(out.Width, out.Height, out.BitsPerPixel, false);
            AviGetOptions(file.Options);
            file.Width = out.Width;
            file.Height = out.Height;
            file.BitsPerPixel = out.BitsPerPixel;
            file.BytesPerPixel = out.BytesPerPixel;
            const AVICOMPRESSOPTIONS& options = AviGetCompressOptions();
            AVISTREAMINFOW& info = file.VideoInfo;
            info = AVISTREAMINFOW{};
            info.fccType = streamtypeVIDEO;
            info.fccHandler = options.fccHandler;
            info.dwScale = 10000;
            // With a scale of 10000 the rate keeps four decimals: 29.97 becomes 299700, which
            // AviOpen divides back.
            info.dwRate = static_cast<DWORD>(std::lround(file.FrameRate * 10000));
            info.dwSuggestedBufferSize = static_cast<DWORD>(frameBytes);
            info.dwQuality = options.dwQuality;
            info.rcFrame = {0, 0, out.Width, out.Height};
            AviCheck(AVIFileCreateStream(file.File, &file.RawVideo, &info));
            AVICOMPRESSOPTIONS copy = options;
            // Two streams are stacked: RawVideo lies in the file and Video compresses into it.
            // Format and frames must go to Video.
            HRESULT result = AVIMakeCompressedStream(&file.Video, file.RawVideo, &copy, nullptr);
            if (result != AVIERR_OK) {
                WarnSet(kErrFamilyAviFile, result);
                CLSID handler = CLSID_AVICmpStream;
                result = AVIMakeCompressedStream(&file.Video, file.RawVideo, &copy, &handler);
            }
            AviCheck(result);
            // The bitmap format with room for 256 colours; only 8 bits
            // carries them (1,064 bytes).
            const LONG formatBytes = sizeof(BITMAPINFOHEADER) + 256 * sizeof(RGBQUAD);
            _memalloc_(file.VideoFormat, formatBytes, __LINE__, 0, "FF_AVI.AviImgSave.VideoFormat");
            std::memset(file.VideoFormat, 0, static_cast<size_t>(formatBytes));
            BITMAPINFOHEADER& header = *file.VideoFormat;
            header.biSize = sizeof(BITMAPINFOHEADER);
            header.biWidth = out.Width;
            // A positive height declares the rows bottom-up, which the copying loop below has to
            // match.
            header.biHeight = out.Height;
            header.biPlanes = 1;
            header.biBitCount = static_cast<WORD>(out.BitsPerPixel == 15 ? 16 : out.BitsPerPixel);
            header.biCompression = BI_RGB;
            header.biSizeImage = static_cast<DWORD>(out.Width * out.Height * ((out.BitsPerPixel + 7) / 8));
            if (out.BitsPerPixel == 8) {
                header.biClrUsed = 256;
                auto* colours = reinterpret_cast<RGBQUAD*>(file.VideoFormat + 1);
                // RGBQUAD runs blue, green, red, and the palette's three bytes per colour are
                // taken in that same order.
                for (int i = 0; i < 256; ++i)
                    colours[i] =
                        RGBQUAD{out.Palette[3 * i], out.Palette[3 * i + 1], out.Palette[3 * i + 2], 0};
            }
            file.VideoFormatSize =
                out.BitsPerPixel == 8 ? formatBytes : static_cast<LONG>(sizeof(BITMAPINFOHEADER));
            AviCheck(AVIStreamSetFormat(file.Video, 0, file.VideoFormat, file.VideoFormatSize));
        }
        // Rows bottom-up, each padded with zeros to 4 bytes.
        _memalloc_(buffer, frameBytes, __LINE__, 0, "FF_AVI.AviImgSave.buffer");
        for (LONG y = 0; y < out.Height; ++y) {
            BYTE* row = buffer + static_cast<size_t>(out.Height - 1 - y) * (rowBytes + padding);
            std::memcpy(row, out.Pixels + static_cast<size_t>(y) * rowBytes, static_cast<size_t>(rowBytes));
            std::memset(row + rowBytes, 0, static_cast<size_t>(padding));
        }
        AviCheck(AVIStreamWrite(file.Video, file.NextFrame, 1, buffer, frameBytes, 0, nullptr, nullptr));
        ++file.NextFrame;
        file.FrameCount = file.NextFrame;
        MemFree(buffer);
        FFDone(ffi);
    });
}

// The first sound creates the stream and fixes its format; later sounds are brought to that
// format. Empty sound returns before this, so a silent movie gets no audio stream.
void AviSndSave(QAviFile& file, Qsnd& sound) {
    Qsnd temp;
    Monitored("FF_AVI.AviSndSave", [&] {
        if (!file.Writing || !sound.Data || sound.Samples <= 0)
            return;
        QSndStream& s = file.Stream;
        if (!file.Audio) {
            AVISTREAMINFOW& info = file.AudioInfo;
            info = AVISTREAMINFOW{};
            info.fccType = streamtypeAUDIO;
            // Rate over scale gives samples per second: 176,400 / 4 is 44,100.
            info.dwScale = sound.Format.nBlockAlign;
            info.dwRate = sound.Format.nAvgBytesPerSec;
            info.dwSampleSize = sound.Format.nBlockAlign;
            AviCheck(AVIFileCreateStream(file.File, &file.Audio, &info));
            file.HasSound = -1;
            s.DstFormat = sound.Format;
            AviCheck(AVIStreamSetFormat(file.Audio, 0, &s.DstFormat, sizeof(WAVEFORMATEX)));
        }
        // The result may refer to temp, which must therefore outlive the write.
        const Qsnd& out = SndInFormat(sound, s.DstFormat, temp);
        LONG written = 0;
        AviCheck(AVIStreamWrite(file.Audio, s.BlocksRead, out.Samples, out.Data,
                                out.Samples * s.DstFormat.nBlockAlign, AVIIF_KEYFRAME, &written, nullptr));
        // While writing, BlocksRead serves as the write position and grows by what the library
        // reports as written.
        s.BlocksRead += written;
        s.SamplePos = s.BlocksRead;
        SndFree(temp);
    });
    SndFree(temp);
}

// Writes one text as a LIST chunk of type INFO. After the 4 bytes "INFO" come the id, the text
// length with its final zero, and the text. For "Demo" the length field is 5 and the body has 17
// bytes. Both numbers are stored lowest byte first, which also puts the letters of the id in
// reading order. Empty text writes nothing.
void AviSetCustomInfo_(QAviFile& file, DWORD id, const std::string& text) {
    Monitored("FF_AVI.AviSetCustomInfo_", [&] {
        if (text.empty() || !file.File)
            return;
        const LONG length = static_cast<LONG>(text.size());
        std::vector<BYTE> body(static_cast<size_t>(length) + 13, 0);
        std::memcpy(body.data(), "INFO", 4);
        for (int i = 0; i < 4; ++i) {
            body[4 + i] = static_cast<BYTE>(id >> (8 * i));
            body[8 + i] = static_cast<BYTE>((length + 1) >> (8 * i));
        }
        std::memcpy(body.data() + 12, text.data(), text.size());
        AviCheck(AVIFileWriteData(file.File, mmioFOURCC('L', 'I', 'S', 'T'), body.data(),
                                  static_cast<LONG>(body.size())));
    });
}

void AviSetCopyright(QAviFile& file, const std::string& text) {
    AviSetCustomInfo_(file, mmioFOURCC('I', 'C', 'O', 'P'), text);
}
void AviSetArtist(QAviFile& file, const std::string& text) {
    AviSetCustomInfo_(file, mmioFOURCC('I', 'A', 'R', 'T'), text);
}
void AviSetComment(QAviFile& file, const std::string& text) {
    AviSetCustomInfo_(file, mmioFOURCC('I', 'C', 'M', 'T'), text);
}
void AviSetSubject(QAviFile& file, const std::string& text) {
    AviSetCustomInfo_(file, mmioFOURCC('I', 'S', 'B', 'J'), text);
}

// The table is built on the first call and lasts for the whole program, so the pointer may be
// kept. The lambdas capture nothing, which lets them become plain function pointers, and each
// casts the record back to QAviFile.
const QMviFormat* AviMviFormat() {
    static const QMviFormat format = [] {
        QMviFormat f;
        f.Name = "AVI";
        f.RecordBytes = sizeof(QAviFile);
        f.FramesDepend = 0;
        f.Construct = MviConstruct<QAviFile>;
        f.Destroy = MviDestroy<QAviFile>;
        f.Open = [](void* r, const std::string& name) { AviOpen(*static_cast<QAviFile*>(r), name); };
        f.ImgLoad = [](void* r, Qimg& image, LONG frame, LONG flags) {
            AviImgLoad(*static_cast<QAviFile*>(r), image, frame, flags);
        };
        f.SetPos = [](void* r, LONG frame) { AviImgSetPos(*static_cast<QAviFile*>(r), frame); };
        f.SndLoad = [](void* r, Qsnd& sound, LONG first, LONG flags, LONG count) {
            AviSndLoad(*static_cast<QAviFile*>(r), sound, first, flags, count);
        };
        f.Create = [](void* r, const std::string& name, const QMviCreateArgs& args) {
            AviCreate(*static_cast<QAviFile*>(r), name, args.Interleave, args.FrameRate);
        };
        f.ImgSave = [](void* r, Qimg& image) { AviImgSave(*static_cast<QAviFile*>(r), image); };
        f.SndSave = [](void* r, Qsnd& sound) { AviSndSave(*static_cast<QAviFile*>(r), sound); };
        // The texts come as copyright, comment, artist, subject.
        f.SetCustomInfo = [](void* r, const std::string* texts) {
            QAviFile& file = *static_cast<QAviFile*>(r);
            AviSetCopyright(file, texts[0]);
            AviSetComment(file, texts[1]);
            AviSetArtist(file, texts[2]);
            AviSetSubject(file, texts[3]);
        };
        f.Close = [](void* r) { AviClose(*static_cast<QAviFile*>(r)); };
        // The views hold addresses of fields, so they follow every load and save without being
        // refreshed. They stay valid because opening and closing assign to the record in place;
        // they end with the record.
        f.BindViews = [](void* r, QMviViews& v) {
            const QAviFile& file = *static_cast<QAviFile*>(r);
            v.Width = &file.Width;
            v.Height = &file.Height;
            v.BytesPerPixel = &file.BytesPerPixel;
            v.BitsPerPixel = &file.BitsPerPixel;
            v.FrameRate = &file.FrameRate;
            v.FrameCount = &file.FrameCount;
            v.CurrentFrame = &file.NextFrame;
            v.SamplePos = &file.Stream.SamplePos;
            v.Writing = &file.Writing;
            v.KeyFrame = &file.KeyFrame;
            v.PcmFormat = &file.Stream.DstFormat;
            v.HasSound = &file.HasSound;
        };
        return f;
    }();
    return &format;
}

} // namespace framemill
