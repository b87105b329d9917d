// AVI movies: read through the AVI file library (frames decoded by the
// installed compressors, audio as PCM), written from a host's frames and
// samples with the compressor the save options name.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>

#include "platform/base/Strings.h"
#include "platform/kernel/Memory.h"
#include "platform/mm/AviFile.h"
#include "platform/mm/Icm.h"
#include "platform/suite/z32comm/ErrInfo.h"
#include "platform/suite/z32video/Audio.h"
#include "platform/suite/z32video/Format.h"
#include "platform/suite/z32video/TakeTags.h"

namespace z32video {
namespace {

// The code for uncompressed frames. It is the default of the save options, and StartVideo sets up
// no compressor when it finds it.
constexpr DWORD kDib = mmioFOURCC('D', 'I', 'B', ' ');

// What an open AVI record keeps.
struct AviState {
    PAVIFILE file = nullptr;
    PAVISTREAM video = nullptr;
    PAVISTREAM audio = nullptr;
    AVISTREAMINFOW videoInfo{};
    AVISTREAMINFOW audioInfo{};
    std::vector<BYTE> videoFormat;
    std::vector<BYTE> audioFormat;
    PcmFormat pcm;
    bool interleavedDv = false; // the video is an "iavs" stream, videoFormat made for it
    // The streams are released before the file they were opened from.
    ~AviState() {
        if (video)
            AVIStreamRelease(video);
        if (audio)
            AVIStreamRelease(audio);
        if (file)
            AVIFileRelease(file);
    }
    // Null when the stored format is shorter than the header. The pointer leads into videoFormat
    // and is good until that vector changes.
    const BITMAPINFOHEADER* Header() const {
        return videoFormat.size() >= sizeof(BITMAPINFOHEADER)
                   ? reinterpret_cast<const BITMAPINFOHEADER*>(videoFormat.data())
                   : nullptr;
    }
    // 16 bytes cover the fields up to wBitsPerSample. cbSize lies in bytes 16 and 17, so it may be
    // read only after checking for 18 bytes, as GetMiscData does.
    const WAVEFORMATEX* Wave() const {
        return audioFormat.size() >= 16 ? reinterpret_cast<const WAVEFORMATEX*>(audioFormat.data()) : nullptr;
    }
};

// The handle between ReadVideoBegin and ReadVideoEnd. It borrows the AviState, so reading has to
// end before FreeFileInfo deletes that state.
struct VideoReader {
    AviState* avi = nullptr;
    PGETFRAME frames = nullptr;
    // ReadCompVideo hands out a pointer into this buffer, so the next call with the same handle
    // overwrites the earlier frame.
    std::vector<BYTE> stored; // the last frame as stored
};

struct AudioReader {
    AviState* avi = nullptr;
    std::vector<BYTE> decoded; // compressed audio, decoded whole at the start
    // ReadAudio returns a pointer to this buffer; it is good until the next read with the same
    // handle.
    std::vector<BYTE> piece;
};

// The save options of the format.
struct AviOptions {
    DWORD fourcc = kDib;
    DWORD quality = ICQUALITY_DEFAULT;
    DWORD keyEvery = 0;
    DWORD reserved = 0;
};
// Four fields of 4 bytes: code, quality, key frame distance and a last one written as zeros.
constexpr int kOptionBytes = 16;

AviState* StateOf(LPVIOFILEINFO info) {
    return static_cast<AviState*>(info->pPrivate);
}

// Asks for the size first, then for the bytes. A failure, an empty format or one above 1 MiB gives
// an empty vector, which Header and Wave then report as null.
std::vector<BYTE> ReadFormat(PAVISTREAM stream) {
    LONG size = 0;
    std::vector<BYTE> format;
    if (AVIStreamReadFormat(stream, 0, nullptr, &size) != AVIERR_OK || size <= 0 || size > (1 << 20))
        return format;
    format.resize(static_cast<size_t>(size));
    if (AVIStreamReadFormat(stream, 0, format.data(), &size) != AVIERR_OK)
        format.clear();
    return format;
}

// The audio of a stream as bytes of its own format.
bool ReadAllAudio(PAVISTREAM stream, std::vector<BYTE>& bytes) {
    const LONG length = AVIStreamLength(stream);
    LONG pos = AVIStreamStart(stream);
    // The buffer starts at 64 KiB and doubles while the library calls it too small. Once it has
    // reached 64 MiB the read fails instead of growing further.
    std::vector<BYTE> buffer(1 << 16);
    while (pos < AVIStreamStart(stream) + length) {
        LONG got = 0, units = 0;
        HRESULT hr = AVIStreamRead(stream, pos, AVISTREAMREAD_CONVENIENT, buffer.data(),
                                   static_cast<LONG>(buffer.size()), &got, &units);
        if (hr == AVIERR_BUFFERTOOSMALL) {
            if (buffer.size() >= (1u << 26))
                return false;
            buffer.resize(buffer.size() * 2);
            continue;
        }
        // An error or a read without progress ends the loop but still returns true, so the caller
        // works with the audio gathered up to here.
        if (hr != AVIERR_OK || units <= 0)
            break;
        bytes.insert(bytes.end(), buffer.begin(), buffer.begin() + got);
        pos += units;
        // Keeps a very long stream from filling memory: beyond 2 GiB the whole read fails.
        if (bytes.size() > (size_t(1) << 31))
            return false;
    }
    return true;
}

// Takes the characters from the lowest byte upwards, the order mmioFOURCC packs them in, so kDib
// gives "DIB ". Bytes that cannot be printed become question marks.
std::string FourccText(DWORD code) {
    std::string s;
    for (int i = 0; i < 4; ++i) {
        const char c = static_cast<char>((code >> (8 * i)) & 0xFF);
        s += (c >= 32 && c < 127) ? c : '?';
    }
    return s;
}

// Rate and channels are those of the decoded PCM, also for a compressed stream; its tag and byte
// rate come from the stored format.
std::string AudioText(const WAVEFORMATEX& w, const PcmFormat& pcm) {
    char text[160];
    const char* channels = pcm.channels == 1 ? "mono" : pcm.channels == 2 ? "stereo" : "multichannel";
    if (IsPcm(w))
        std::snprintf(text, sizeof text, "PCM, %d Hz, %d bit, %s", pcm.rate, pcm.bits, channels);
    else
        std::snprintf(text, sizeof text, "Format 0x%04X, %d Hz, %s, %u bytes per second", w.wFormatTag, pcm.rate,
                      channels, w.nAvgBytesPerSec);
    return text;
}

// Lets codes be compared without regard to case: 'dvsd' and 'DVSD' give the same number. The cast
// to unsigned char is needed because toupper is undefined for negative values.
DWORD UpperCode(DWORD code) {
    DWORD out = 0;
    for (int i = 0; i < 4; ++i) {
        const char c = static_cast<char>((code >> (8 * i)) & 0xFF);
        out |= static_cast<DWORD>(static_cast<BYTE>(std::toupper(static_cast<unsigned char>(c)))) << (8 * i);
    }
    return out;
}

// Zero and all bits set both count as no compressor chosen.
bool ValidFourcc(DWORD code) {
    return code != 0 && code != 0xFFFFFFFFu;
}

AviOptions* OptionsOf(LPVIOSAVEINFO info) {
    return static_cast<AviOptions*>(info->pPrivate);
}

// Writes one movie; everything it holds is released on every way out.
class AviWriter {
public:
    AviWriter(LPVIOSAVEINFO info, VIOSAVEPROC proc) : info_(info), proc_(proc) {}
    // Handles still open here belong to a save that stopped early, since Run sets each one to null
    // after releasing it. The compressed stream goes before the stream it writes into, and the
    // file goes last, so that the temporary file is closed before it is removed.
    ~AviWriter() {
        if (compressed_)
            AVIStreamRelease(compressed_);
        if (video_)
            AVIStreamRelease(video_);
        if (audio_)
            AVIStreamRelease(audio_);
        if (file_)
            AVIFileRelease(file_);
        if (!done_ && !temporary_.empty())
            std::remove(temporary_.c_str());
    }

    // Returns 1 for a finished movie and 0 for a failure. The steps are: check the request, open a
    // temporary file, set up the streams, write each frame with its sound, write the remaining
    // sound, close the file, append the tags and move the result to the wanted path. Where a
    // helper returns false, it has already called Fail, so Run just returns 0.
    int Run(bool withVideo) {
        const std::string path = info_->szFileName;
        if (path.empty() || path.size() >= 259)
            return Fail(3200, 801);
        // A zero rate must stop here, because AudioEndOfFrame divides by it.
        if (withVideo && (info_->wWidth == 0 || info_->wHeight == 0 || info_->dwRate == 0 || info_->dwFrames == 0))
            return Fail(3200, 802);
        const bool withAudio = info_->wHasAudio != 0 && info_->dwAudioFrames > 0;
        if (!withVideo && !withAudio)
            return Fail(3200, 803);
        // Writing beside the target leaves an existing movie at that path untouched until
        // ReplaceWith runs at the end.
        temporary_ = TemporaryBeside(path);
        if (AVIFileOpen(&file_, temporary_.c_str(), OF_CREATE | OF_WRITE, nullptr) != AVIERR_OK)
            return Fail(4008, 804);
        if (withVideo && !StartVideo())
            return 0;
        if (withAudio && !StartAudio())
            return 0;
        const int frames = withVideo ? static_cast<int>(info_->dwFrames) : 0;
        int written = 0;
        for (int i = 0; i < frames; ++i) {
            void* o1 = nullptr;
            void* o2 = nullptr;
            // The host answers with 1 and puts the frame, a header followed by its pixels, into
            // the second pointer.
            if (proc_(info_, VIO_MSG_GETFRAME, i, 1, &frameHeader_, &o1, &o2) != 1 || !o2) {
                // A host that stops early keeps its movie if it asked for that and at least one
                // frame has been written. Otherwise the save fails and the destructor removes the
                // temporary file.
                if (!(info_->dwKeepPartial && i > 0))
                    return Fail(5200, 805);
                break;
            }
            if (!WriteFrame(static_cast<const BITMAPINFOHEADER*>(o2), i))
                return 0;
            written = i + 1;
            // Sound follows each frame up to the moment the frame ends, so that picture and sound
            // lie close together in the file. At 25 frames per second and 48000 Hz that is 1920
            // audio frames for each picture.
            if (withAudio && !WriteAudioUpTo(AudioEndOfFrame(i + 1)))
                return 0;
            // Frame i is already written and counted when the host stops here, so the sound below
            // still runs to the end of that frame.
            if (proc_(info_, VIO_MSG_FRAMEDONE, 0, 0, nullptr, nullptr, nullptr) < 1) {
                if (!(info_->dwKeepPartial && i > 0))
                    return Fail(5200, 806);
                break;
            }
        }
        if (withAudio) {
            // With video the sound ends with the last frame written, which also shortens it for a
            // partial movie. dwAudioFrames is compared with outDone_, so it counts frames at the
            // output rate.
            const DWORD end = withVideo ? std::min<DWORD>(info_->dwAudioFrames, AudioEndOfFrame(written))
                                        : info_->dwAudioFrames;
            if (!WriteAudioUpTo(end))
                return 0;
        }
        // The streams and the file have to be closed before the tags are appended, because that
        // step opens the file by its path. Setting each pointer to null keeps the destructor from
        // releasing it a second time.
        if (compressed_) {
            AVIStreamRelease(compressed_);
            compressed_ = nullptr;
        }
        if (video_) {
            AVIStreamRelease(video_);
            video_ = nullptr;
        }
        if (audio_) {
            AVIStreamRelease(audio_);
            audio_ = nullptr;
        }
        AVIFileRelease(file_);
        file_ = nullptr;
        // The time code and reel of the host's take end the file.
        if (!AppendAviTags(temporary_, AskTags(info_, proc_)))
            return Fail(4008, 808);
        if (!ReplaceWith(temporary_, path))
            return Fail(4008, 807);
        // Set after the move has worked; until then every way out removes the temporary file.
        done_ = true;
        struct stat st {};
        // The field has 32 bits, so a file of 4 GiB or more is reported as 0xFFFFFFFF.
        if (stat(path.c_str(), &st) == 0)
            info_->dwBytesWritten = static_cast<DWORD>(std::min<long long>(st.st_size, 0xFFFFFFFFll));
        return 1;
    }

private:
    // Counts from the start of the movie each time, so rounding does not add up. dwRate is in
    // thousandths of a frame per second: at 29970 and 48000 Hz frame 1 ends at 1601 and frame 2 at
    // 3203. The 64-bit product is needed, since 100 frames at 48000 Hz already pass 32 bits.
    DWORD AudioEndOfFrame(int frames) const {
        return static_cast<DWORD>(static_cast<uint64_t>(frames) * out_.rate * 1000 / info_->dwRate);
    }

    // Tells the host the frame layout, creates the video stream and, for a compressor, wraps it in
    // a compressed stream. The format is set on the stream that WriteFrame will use, and it must
    // be set before the first frame goes in.
    bool StartVideo() {
        const AviOptions defaults;
        // Without saved options the defaults apply, which means uncompressed frames.
        const AviOptions& options = info_->pPrivate ? *OptionsOf(info_) : defaults;
        frameHeader_ = BITMAPINFOHEADER{};
        frameHeader_.biSize = sizeof(BITMAPINFOHEADER);
        frameHeader_.biWidth = info_->wWidth;
        frameHeader_.biHeight = info_->wHeight;
        frameHeader_.biPlanes = 1;
        frameHeader_.biBitCount = 24;
        // Rows are padded to a multiple of 4 bytes: a width of 5 needs 15 bytes and takes 16.
        frameHeader_.biSizeImage = static_cast<DWORD>(((info_->wWidth * 3 + 3) & ~3) * info_->wHeight);
        info_->dwVideoSteps = info_->dwFrames;
        if (proc_(info_, VIO_MSG_VIDEOFORMAT, 0, 0, &frameHeader_, nullptr, nullptr) < 1)
            return Fail(5200, 811);
        AVISTREAMINFOW si{};
        si.fccType = streamtypeVIDEO;
        si.fccHandler = options.fourcc;
        // The NTSC family (29.97, 23.976, 59.94) is stored as n x 1000 / 1001,
        // the rate players expect; every other rate in thousandths.
        const DWORD whole = static_cast<DWORD>(std::lround(info_->dwRate * 1001.0 / 1000000.0));
        // For 29970 whole is 30, and 30 x 1000000 / 1001 gives 29970 again, so the stream gets
        // 30000 / 1001. For 12500 whole is 13, which gives 12987 and no match, so the rate stays
        // 12500 / 1000.
        const bool ntsc = info_->dwRate % 1000 != 0 && whole > 0 &&
                          static_cast<DWORD>(whole * 1000000ull / 1001) == info_->dwRate;
        si.dwScale = ntsc ? 1001 : 1000;
        si.dwRate = ntsc ? whole * 1000 : info_->dwRate;
        si.dwQuality = options.quality;
        si.rcFrame = {0, 0, info_->wWidth, info_->wHeight};
        if (AVIFileCreateStream(file_, &video_, &si) != AVIERR_OK)
            return Fail(2003, 812);
        code_ = options.fourcc;
        // The text comparison also accepts the uncompressed code in other letter cases.
        const bool raw = code_ == kDib || code_ == 0 || _strnicmp(FourccText(code_).c_str(), "DIB ", 4) == 0;
        if (!raw) {
            AVICOMPRESSOPTIONS o{};
            o.fccType = streamtypeVIDEO;
            o.fccHandler = code_;
            o.dwQuality = options.quality;
            o.dwKeyFrameEvery = options.keyEvery;
            // Without this flag the distance is not put to use, so 0 leaves the choice of key
            // frames to the compressor.
            if (options.keyEvery)
                o.dwFlags |= AVICOMPRESSF_KEYFRAMES;
            // Frames written to compressed_ pass through the compressor and end up in video_, so
            // both stay open until the movie is finished.
            if (AVIMakeCompressedStream(&compressed_, video_, &o, nullptr) != AVIERR_OK)
                return Fail(4030, 813);
            if (AVIStreamSetFormat(compressed_, 0, &frameHeader_, sizeof frameHeader_) != AVIERR_OK)
                return Fail(4030, 814);
        } else if (AVIStreamSetFormat(video_, 0, &frameHeader_, sizeof frameHeader_) != AVIERR_OK) {
            return Fail(2003, 815);
        }
        return true;
    }

    // Sets up three things that WriteAudioUpTo relies on: host_ is the PCM asked of the host, out_
    // the PCM in the file, and converter_ the way from one to the other. Fields the host left at 0
    // keep the defaults of PcmFormat, and so does a rate with all bits set.
    bool StartAudio() {
        host_ = PcmFormat{};
        if (info_->wChannels)
            host_.channels = info_->wChannels;
        if (info_->wBitsPerSample)
            host_.bits = info_->wBitsPerSample;
        if (info_->dwSamplesPerSec && info_->dwSamplesPerSec != 0xFFFFFFFFu)
            host_.rate = static_cast<int>(info_->dwSamplesPerSec);
        out_ = OutputAudio(*info_);
        WAVEFORMATEX wanted = PcmWave(host_);
        info_->dwAudioSteps = 1;
        if (proc_(info_, VIO_MSG_AUDIOFORMAT, 0, 0, &wanted, nullptr, nullptr) < 1)
            return Fail(5200, 821);
        if (!converter_.Open(host_, out_))
            return Fail(4030, 822);
        WAVEFORMATEX format = PcmWave(out_);
        AVISTREAMINFOW si{};
        si.fccType = streamtypeAUDIO;
        // Rate divided by scale must give the sample rate: 48000 Hz in 16-bit stereo has a scale
        // of 4 and a rate of 192000, with one sample being one block of 4 bytes.
        si.dwScale = static_cast<DWORD>(out_.BlockAlign());
        si.dwRate = static_cast<DWORD>(out_.rate) * si.dwScale;
        si.dwSampleSize = si.dwScale;
        if (AVIFileCreateStream(file_, &audio_, &si) != AVIERR_OK ||
            AVIStreamSetFormat(audio_, 0, &format, sizeof format) != AVIERR_OK)
            return Fail(2003, 823);
        return true;
    }

    // Takes two kinds of frames: those already in the code of the file, which go straight into
    // video_ past the compressor, and plain 24-bit ones, which go through the compressor if there
    // is one.
    bool WriteFrame(const BITMAPINFOHEADER* frame, int index) {
        // A frame the host copies as stored (its own code) goes in as it is.
        const bool stored = frame->biCompression != BI_RGB && frame->biCompression == code_;
        HRESULT hr;
        if (stored) {
            // biSize has to span the whole stored format and not just the basic header.
            // ReadCompVideo sets it that way, so a frame read there can be handed back here.
            const BYTE* bits = reinterpret_cast<const BYTE*>(frame) + frame->biSize;
            hr = AVIStreamWrite(video_, index, 1, const_cast<BYTE*>(bits), static_cast<LONG>(frame->biSizeImage),
                                index == 0 ? AVIIF_KEYFRAME : 0, nullptr, nullptr);
        } else {
            // The write below takes its byte count from frameHeader_, so a smaller frame would be
            // read past its end.
            if (frame->biWidth != frameHeader_.biWidth || std::abs(frame->biHeight) != frameHeader_.biHeight ||
                frame->biBitCount != 24 || frame->biCompression != BI_RGB)
                return Fail(3200, 831);
            const DWORD bytes = frameHeader_.biSizeImage;
            const BYTE* bits = reinterpret_cast<const BYTE*>(frame) + frame->biSize;
            hr = AVIStreamWrite(compressed_ ? compressed_ : video_, index, 1, const_cast<BYTE*>(bits),
                                static_cast<LONG>(bytes), AVIIF_KEYFRAME, nullptr, nullptr);
        }
        if (hr != AVIERR_OK)
            return Fail(2003, 832);
        return true;
    }

    // Brings the written sound up to end, counted in output frames from the start. Each round asks
    // the host for samples at its own rate, converts them, clips them to the total and writes them
    // at outDone_. A target already reached does nothing, so the calls may overlap.
    bool WriteAudioUpTo(DWORD end) {
        // Host frames for one output frame: from 44100 to 48000 Hz it is 0.91875, so 1920 output
        // frames need 1764 from the host.
        const double ratio = static_cast<double>(host_.rate) / out_.rate;
        while (outDone_ < end) {
            // Ask the host for up to a second at a time in its own rate.
            const DWORD wantOut = std::min<DWORD>(end - outDone_, static_cast<DWORD>(out_.rate));
            int first = static_cast<int>(hostDone_);
            // At least one frame is asked for, since a short rest could round down to none and
            // bring no progress.
            int count = std::max(1, static_cast<int>(wantOut * ratio + 0.5));
            const BYTE* samples = nullptr;
            int given = 0;
            if (!PullAudio(info_, proc_, first, count, &samples, &given))
                return Fail(5200, 841);
            // Advances by what the host really gave, which may differ from what was asked for.
            hostDone_ += static_cast<DWORD>(given);
            pending_.clear();
            if (!converter_.Convert(samples, static_cast<size_t>(given) * host_.BlockAlign(), pending_))
                return Fail(4030, 842);
            const DWORD frames = static_cast<DWORD>(pending_.size() / out_.BlockAlign());
            // The converter may return more than was wanted, so the rest is cut at the announced
            // total: with 1000 in all and 900 written, 480 new frames shrink to 100. The inner min
            // keeps the unsigned subtraction from wrapping below zero.
            const DWORD take = std::min(frames, info_->dwAudioFrames - std::min(info_->dwAudioFrames, outDone_));
            if (take > 0 && AVIStreamWrite(audio_, static_cast<LONG>(outDone_), static_cast<LONG>(take),
                                           pending_.data(), static_cast<LONG>(take * out_.BlockAlign()), 0,
                                           nullptr, nullptr) != AVIERR_OK)
                return Fail(2003, 843);
            outDone_ += take;
            // No new frames means that the host or the converter gave nothing or that the total is
            // reached. Stopping here avoids an endless loop and is no error.
            if (take == 0)
                break;
        }
        return true;
    }

    LPVIOSAVEINFO info_;
    VIOSAVEPROC proc_;
    PAVIFILE file_ = nullptr;
    PAVISTREAM video_ = nullptr;
    PAVISTREAM compressed_ = nullptr;
    PAVISTREAM audio_ = nullptr;
    BITMAPINFOHEADER frameHeader_{};
    // The code of the file's frames. WriteFrame compares it with a host frame to see whether that
    // frame is already in stored form.
    DWORD code_ = kDib;
    PcmFormat host_, out_;
    PcmConverter converter_;
    // The first counts frames at the host's rate, the second frames at the file's rate; the two
    // must not be mixed.
    DWORD hostDone_ = 0, outDone_ = 0;
    std::vector<BYTE> pending_;
    std::string temporary_;
    bool done_ = false;
};

// Keeps nothing about an open movie in itself. What belongs to a file hangs on pPrivate as an
// AviState, what belongs to a running read sits behind the handle, and the save options hang on
// the pPrivate of the save record.
class AviFormat : public Format {
public:
    AviFormat() {
        info.dwVersion = 32;
        info.dwClass = 1;
        info.dwReadCaps = 0x7;
        info.dwSaveCaps = 0x7 | VIO_SAVE_AUDIO;
        std::snprintf(info.szName, sizeof info.szName, "AVI");
        std::snprintf(info.szDesc, sizeof info.szDesc, "Video for Windows files");
        info.wOne = 1;
        info.dwFormatCode = VIO_ID_AVI;
    }
    std::vector<std::string> Patterns() const override { return {"*.avi"}; }

    // Needs 12 bytes: "RIFF", four bytes of length that are not looked at, and "AVI ".
    bool Claims(const std::string&, const std::vector<BYTE>& head) override {
        return head.size() >= 12 && std::memcmp(head.data(), "RIFF", 4) == 0 &&
               std::memcmp(head.data() + 8, "AVI ", 4) == 0;
    }

    // Opens the file, keeps the streams that can be used and fills the record from them. A stream
    // that fails its checks is released and set to null, which later code reads as absent; the
    // call fails when neither video nor audio is left. Until the release at the end the unique_ptr
    // owns everything, so each early return closes the file.
    int GetFileInfo(LPVIOFILEINFO info) override {
        auto state = std::make_unique<AviState>();
        if (AVIFileOpen(&state->file, info->szFileName, OF_READ | OF_SHARE_DENY_WRITE, nullptr) != AVIERR_OK)
            return Fail(4020, 701);
        if (AVIFileGetStream(state->file, &state->video, streamtypeVIDEO, 0) == AVIERR_OK) {
            AVIStreamInfo(state->video, &state->videoInfo, sizeof state->videoInfo);
            state->videoFormat = ReadFormat(state->video);
            const BITMAPINFOHEADER* h = state->Header();
            // A negative height, used for rows stored from the top, is allowed. A scale of 0 must
            // not pass, as the rate below is divided by it.
            if (!h || h->biWidth <= 0 || h->biWidth > 32767 || h->biHeight == 0 || std::abs(h->biHeight) > 32767 ||
                state->videoInfo.dwScale == 0 || state->videoInfo.dwRate == 0) {
                AVIStreamRelease(state->video);
                state->video = nullptr;
            }
        }
        if (!state->video) {
            // Interleaved DV (one "iavs" stream of DV frames with their sound):
            // its frames are the video, their size tells the system.
            if (AVIFileGetStream(state->file, &state->video, streamtypeINTERLEAVED, 0) == AVIERR_OK) {
                AVIStreamInfo(state->video, &state->videoInfo, sizeof state->videoInfo);
                LONG bytes = 0;
                // A read without a buffer just reports the size of the first frame. 144000 bytes
                // mean 576 lines and 120000 mean 480; another size is not taken as DV.
                AVIStreamRead(state->video, AVIStreamStart(state->video), 1, nullptr, 0, &bytes, nullptr);
                if ((bytes == 144000 || bytes == 120000) && state->videoInfo.dwScale && state->videoInfo.dwRate) {
                    BITMAPINFOHEADER h{};
                    h.biSize = sizeof h;
                    h.biWidth = 720;
                    h.biHeight = bytes == 144000 ? 576 : 480;
                    h.biPlanes = 1;
                    h.biBitCount = 24;
                    h.biCompression = mmioFOURCC('d', 'v', 's', 'd');
                    h.biSizeImage = static_cast<DWORD>(bytes);
                    // The header made here takes the place of a stored format, so Header and the
                    // readers treat this stream like an ordinary video stream.
                    state->videoFormat.assign(reinterpret_cast<const BYTE*>(&h),
                                              reinterpret_cast<const BYTE*>(&h) + sizeof h);
                    state->interleavedDv = true;
                } else {
                    AVIStreamRelease(state->video);
                    state->video = nullptr;
                }
            }
        }
        if (AVIFileGetStream(state->file, &state->audio, streamtypeAUDIO, 0) == AVIERR_OK) {
            AVIStreamInfo(state->audio, &state->audioInfo, sizeof state->audioInfo);
            state->audioFormat = ReadFormat(state->audio);
            const WAVEFORMATEX* w = state->Wave();
            // Sound that cannot be decoded to PCM is treated as no sound, so the picture can still
            // be used.
            if (!w || !PlausibleWave(*w) || !DecodedFormat(*w, state->pcm)) {
                AVIStreamRelease(state->audio);
                state->audio = nullptr;
            }
        }
        if (!state->video && !state->audio)
            return Fail(4020, 702);
        if (const BITMAPINFOHEADER* h = state->video ? state->Header() : nullptr) {
            info->wHasVideo = 1;
            // The length is negative when the library reports an error, hence the lower bound of
            // 0.
            info->dwFrames = static_cast<DWORD>(std::max<LONG>(AVIStreamLength(state->video), 0));
            info->wWidth = static_cast<WORD>(h->biWidth);
            info->wHeight = static_cast<WORD>(std::abs(h->biHeight));
            const bool raw = h->biCompression == BI_RGB || h->biCompression == BI_BITFIELDS;
            info->wBitCount = raw ? h->biBitCount : 24;
            // In thousandths of a frame per second: 30000 / 1001 becomes 29970, the value
            // StartVideo turns back into the same fraction.
            info->dwRate = static_cast<DWORD>(static_cast<uint64_t>(state->videoInfo.dwRate) * 1000 /
                                              state->videoInfo.dwScale);
            info->dwBiCompression = h->biCompression;
            info->dwCompression = raw ? 0 : (state->videoInfo.fccHandler ? state->videoInfo.fccHandler : h->biCompression);
            const DWORD code = UpperCode(h->biCompression);
            // Type 1: one interleaved stream; type 2: a video stream of DV frames
            // (with the sound in a stream of its own).
            if (state->interleavedDv)
                info->dwDVType = 1, info->dwCompression = mmioFOURCC('d', 'v', 's', 'd');
            else if (code == mmioFOURCC('D', 'V', 'S', 'D'))
                info->dwDVType = 2;
        }
        if (state->audio) {
            const WAVEFORMATEX& w = *state->Wave();
            info->wHasAudio = 1;
            info->wChannels = static_cast<WORD>(state->pcm.channels);
            info->wBitsPerSample = static_cast<WORD>(state->pcm.bits);
            info->dwSamplesPerSec = static_cast<DWORD>(state->pcm.rate);
            info->dwFormatTag = w.wFormatTag;
            if (IsPcm(w)) {
                info->dwAudioFrames = static_cast<DWORD>(std::max<LONG>(AVIStreamLength(state->audio), 0));
            } else {
                // Compressed audio: counted by decoding it once.
                std::vector<BYTE> bytes;
                uint64_t frames = 0;
                // When decoding fails, the count is estimated from the byte rate: 160000 bytes at
                // 16000 bytes per second and 44100 Hz make 441000 frames. The lower bound of 1
                // avoids a division by zero.
                if (!ReadAllAudio(state->audio, bytes) || !DecodeAll(w, bytes.data(), bytes.size(), nullptr, &frames))
                    frames = static_cast<uint64_t>(bytes.size()) * state->pcm.rate / std::max<DWORD>(w.nAvgBytesPerSec, 1);
                // Limited to the largest int, because ReadAudio takes its positions as int.
                info->dwAudioFrames = static_cast<DWORD>(std::min<uint64_t>(frames, 0x7FFFFFFF));
            }
        }
        struct stat st {};
        if (stat(info->szFileName, &st) == 0)
            info->dwFileSize = static_cast<DWORD>(std::min<long long>(st.st_size, 0xFFFFFFFFll));
        info->dwFileKind = VIO_ID_AVI;
        // From here on the record owns the state, and FreeFileInfo has to delete it.
        info->pPrivate = state.release();
        return 1;
    }

    // Setting pPrivate to null makes a second call return 0 instead of deleting the state twice.
    int FreeFileInfo(LPVIOFILEINFO info) override {
        AviState* state = StateOf(info);
        if (!state)
            return 0;
        delete state;
        info->pPrivate = nullptr;
        return 1;
    }

    // Answers one item through the shared copy helpers, or returns 0 for an item this movie does
    // not have.
    int GetMiscData(LPVIOFILEINFO info, int item, void* buffer, int size) override {
        AviState* s = StateOf(info);
        if (!s)
            return Fail(3200, 711);
        switch (item) {
        case VIO_MISC_COMPRESSION: {
            const BITMAPINFOHEADER* h = s->video ? s->Header() : nullptr;
            if (!h || h->biCompression == BI_RGB || h->biCompression == BI_BITFIELDS)
                return CopyText("", buffer, size);
            std::string text = FourccText(h->biCompression);
            ICINFO ic{};
            if (ICInfo(ICTYPE_VIDEO, h->biCompression, &ic)) {
                std::string d;
                // The description comes in wide characters; those outside ASCII become question
                // marks.
                for (WCHAR c : ic.szDescription) {
                    if (!c)
                        break;
                    d += c < 128 ? static_cast<char>(c) : '?';
                }
                if (!d.empty())
                    text += " (" + d + ")";
            }
            return CopyText(text, buffer, size);
        }
        case VIO_MISC_AUDIOTEXT:
            return CopyText(s->audio ? AudioText(*s->Wave(), s->pcm) : "", buffer, size);
        case VIO_MISC_VIDEOFORMAT:
            return s->video ? CopyBytes(s->videoFormat.data(), s->videoFormat.size(), buffer, size) : 0;
        case VIO_MISC_AUDIOFORMAT: {
            if (!s->audio)
                return 0;
            const WAVEFORMATEX& w = *s->Wave();
            // cbSize is looked at only when the stored format is long enough to hold it, and the
            // copy never exceeds the stored bytes. 50 bytes with a cbSize of 32 are copied whole
            // (18 + 32), while a 16-byte format grows to 18 with a cbSize of 0.
            const size_t bytes = std::min(s->audioFormat.size(), sizeof(WAVEFORMATEX) + (s->audioFormat.size() >= 18 ? w.cbSize : 0));
            std::vector<BYTE> copy(std::max(bytes, sizeof(WAVEFORMATEX)), 0);
            std::memcpy(copy.data(), s->audioFormat.data(), std::min(bytes, s->audioFormat.size()));
            if (s->audioFormat.size() < 18)
                reinterpret_cast<WAVEFORMATEX*>(copy.data())->cbSize = 0;
            return CopyBytes(copy.data(), copy.size(), buffer, size);
        }
        case VIO_MISC_TIMECODE:
        case VIO_MISC_REELNAME: {
            TakeTags tags;
            // The tags are read from the file by name, apart from the open AVI streams.
            ReadAviTags(info->szFileName, tags);
            return TagMiscData(tags, item, buffer, size);
        }
        case VIO_MISC_FRAMEINDEX:
        case VIO_MISC_AUDIOINDEX:
            return Index(item == VIO_MISC_FRAMEINDEX ? s->video : s->audio, item == VIO_MISC_FRAMEINDEX, buffer, size);
        }
        return 0;
    }

    // The handle given out here must go back through ReadVideoEnd, which closes the decoder and
    // deletes the reader.
    int ReadVideoBegin(LPVIOFILEINFO info, int* flags, void** handle) override {
        AviState* s = StateOf(info);
        if (!s || !s->video)
            return Fail(4030, 721);
        *flags &= 1; // no masks in AVI movies
        if (!*flags)
            return Fail(4030, 722);
        auto r = std::make_unique<VideoReader>();
        r->avi = s;
        // With no wanted format given, the library chooses the layout of the decoded frames. It
        // returns null when it finds no decompressor for them.
        r->frames = AVIStreamGetFrameOpen(s->video, nullptr);
        if (!r->frames)
            return Fail(4030, 723);
        *handle = r.release();
        return 1;
    }

    int ReadVideo(LPVIOFILEINFO info, int frame, LPBITMAPINFOHEADER* colour, LPBITMAPINFOHEADER*,
                  void* handle) override {
        VideoReader* r = static_cast<VideoReader*>(handle);
        if (frame < 0 || frame >= static_cast<int>(info->dwFrames))
            return Fail(3200, 731);
        // The caller counts frames from 0, while the stream may start at another position. The
        // picture belongs to the library and is good until the next frame is fetched or the
        // decoder is closed.
        void* dib = AVIStreamGetFrame(r->frames, AVIStreamStart(r->avi->video) + frame);
        if (!dib)
            return Fail(4020, 732);
        if (colour)
            *colour = static_cast<LPBITMAPINFOHEADER>(dib);
        return 1;
    }

    // Returns a frame undecoded, as the stored format followed directly by the frame's bytes. The
    // size is asked for first so that one buffer can hold both parts.
    int ReadCompVideo(LPVIOFILEINFO info, int frame, LPBITMAPINFOHEADER* out, int* key, void* handle) override {
        VideoReader* r = static_cast<VideoReader*>(handle);
        AviState* s = r->avi;
        if (frame < 0 || frame >= static_cast<int>(info->dwFrames))
            return Fail(3200, 741);
        const LONG pos = AVIStreamStart(s->video) + frame;
        LONG bytes = 0;
        if (AVIStreamRead(s->video, pos, 1, nullptr, 0, &bytes, nullptr) != AVIERR_OK || bytes < 0 ||
            bytes > (1 << 28))
            return Fail(4020, 742);
        r->stored.assign(s->videoFormat.size() + static_cast<size_t>(bytes), 0);
        std::memcpy(r->stored.data(), s->videoFormat.data(), s->videoFormat.size());
        // A frame may have no bytes at all; then the format alone is returned.
        if (bytes > 0 && AVIStreamRead(s->video, pos, 1, r->stored.data() + s->videoFormat.size(), bytes, &bytes,
                                       nullptr) != AVIERR_OK)
            return Fail(4020, 743);
        BITMAPINFOHEADER* h = reinterpret_cast<BITMAPINFOHEADER*>(r->stored.data());
        // biSize is set to the full format length, so a caller finds the data at header plus
        // biSize: 40 bytes of header and 68 of extra data put it at 108.
        h->biSize = static_cast<DWORD>(s->videoFormat.size());
        h->biSizeImage = static_cast<DWORD>(bytes);
        DWORD flags = 0;
        if (key)
            *key = AVIStreamChunkInfo(s->video, frame, nullptr, nullptr, &flags) == AVIERR_OK &&
                           (flags & AVIIF_KEYFRAME)
                       ? 1
                       : 0;
        *out = h;
        return 1;
    }

    int ReadVideoEnd(LPVIOFILEINFO, void* handle) override {
        VideoReader* r = static_cast<VideoReader*>(handle);
        if (r->frames)
            AVIStreamGetFrameClose(r->frames);
        delete r;
        return 1;
    }

    // Compressed sound is decoded whole here, so that ReadAudio can serve any position by its
    // offset. That costs time and memory at the start; PCM is read from the stream on demand.
    int ReadAudioBegin(LPVIOFILEINFO info, void** handle) override {
        AviState* s = StateOf(info);
        if (!s || !s->audio)
            return Fail(4030, 751);
        auto r = std::make_unique<AudioReader>();
        r->avi = s;
        if (!IsPcm(*s->Wave())) {
            std::vector<BYTE> bytes;
            if (!ReadAllAudio(s->audio, bytes) || !DecodeAll(*s->Wave(), bytes.data(), bytes.size(), &r->decoded, nullptr))
                return Fail(4020, 752);
        }
        *handle = r.release();
        return 1;
    }

    // Returns exactly count frames. Whatever lies beyond the end of the sound stays silent, so the
    // caller need not treat the end as a special case.
    int ReadAudio(LPVIOFILEINFO, int first, int count, void** data, void* handle) override {
        AudioReader* r = static_cast<AudioReader*>(handle);
        AviState* s = r->avi;
        const size_t block = static_cast<size_t>(s->pcm.BlockAlign());
        // Limits one read to 256 MiB. A negative count becomes a huge unsigned number and is
        // refused here as well.
        if (static_cast<uint64_t>(count) * block > (size_t(1) << 28))
            return Fail(3200, 761);
        // Silence is 0x80 in 8-bit PCM, which is unsigned, and 0 in the wider formats.
        r->piece.assign(static_cast<size_t>(count) * block, s->pcm.bits == 8 ? 0x80 : 0);
        if (IsPcm(*s->Wave())) {
            const LONG length = AVIStreamLength(s->audio);
            // With 1000 frames stored, asking for 200 from 900 reads 100 and leaves the other 100
            // silent.
            const LONG n = std::max<LONG>(0, std::min<LONG>(count, length - first));
            if (n > 0) {
                LONG bytes = 0, units = 0;
                if (AVIStreamRead(s->audio, AVIStreamStart(s->audio) + first, n, r->piece.data(),
                                  static_cast<LONG>(r->piece.size()), &bytes, &units) != AVIERR_OK)
                    return Fail(4020, 762);
            }
        } else {
            const size_t from = static_cast<size_t>(first) * block;
            if (from < r->decoded.size())
                std::memcpy(r->piece.data(), r->decoded.data() + from, std::min(r->piece.size(), r->decoded.size() - from));
        }
        *data = r->piece.data();
        return 1;
    }

    int ReadAudioEnd(LPVIOFILEINFO, void* handle) override {
        delete static_cast<AudioReader*>(handle);
        return 1;
    }

    // Creates the options on the first call and leaves existing ones as they are. The compressor
    // wanted by the host is taken over when an installed one answers for it; otherwise the
    // uncompressed default stays.
    int GetSaveOptionInfo(LPVIOSAVEINFO info) override {
        if (!info->pPrivate) {
            info->pPrivate = new AviOptions;
            ICINFO ic{};
            if (ValidFourcc(info->dwCompression) && ICInfo(ICTYPE_VIDEO, info->dwCompression, &ic) != FALSE)
                OptionsOf(info)->fourcc = info->dwCompression;
        }
        // WriteFrame accepts plain frames in 24 bits and no other depth.
        info->wBitCount = 24;
        return 1;
    }
    int FreeSaveOptionInfo(LPVIOSAVEINFO info) override {
        delete OptionsOf(info);
        info->pPrivate = nullptr;
        return 1;
    }
    int PackSaveData(LPVIOSAVEINFO info, void* target, int* size) override { return SetSettingsBuf(info, target, size); }
    // Reads the layout SetSettingsBuf writes. The length is checked first, so a block that is too
    // short leaves the present options unchanged. Bytes 12 to 15 are ignored.
    int UnPackSaveData(LPVIOSAVEINFO info, const void* source, int size) override {
        if (size < kOptionBytes)
            return Fail(4020, 771);
        if (!info->pPrivate)
            info->pPrivate = new AviOptions;
        const BYTE* p = static_cast<const BYTE*>(source);
        AviOptions* o = OptionsOf(info);
        std::memcpy(&o->fourcc, p, 4);
        std::memcpy(&o->quality, p + 4, 4);
        std::memcpy(&o->keyEvery, p + 8, 4);
        info->wBitCount = 24;
        return 1;
    }
    // A null target asks for the size alone. Otherwise the target must have room for kOptionBytes,
    // as the incoming *size is not looked at.
    int SetSettingsBuf(LPVIOSAVEINFO info, void* target, int* size) override {
        if (!target) {
            *size = kOptionBytes;
            return 1;
        }
        const AviOptions defaults;
        const AviOptions& o = info->pPrivate ? *OptionsOf(info) : defaults;
        BYTE* p = static_cast<BYTE*>(target);
        std::memcpy(p, &o.fourcc, 4);
        std::memcpy(p + 4, &o.quality, 4);
        std::memcpy(p + 8, &o.keyEvery, 4);
        std::memset(p + 12, 0, 4);
        *size = kOptionBytes;
        return 1;
    }
    // Looks at the compressor code in the first 4 bytes and ignores case; quality and key frame
    // distance make no difference. Blocks too short to hold a code count as different.
    int CompareSettings(const void* a, int na, const void* b, int nb) override {
        if (na < 4 || nb < 4)
            return 2;
        DWORD ca, cb;
        std::memcpy(&ca, a, 4);
        std::memcpy(&cb, b, 4);
        return UpperCode(ca) == UpperCode(cb) ? 4 : 2;
    }

    int SaveVideo(HWND, LPVIOSAVEINFO info, VIOSAVEPROC proc) override { return Save(info, proc, info->wHasVideo != 0); }
    int SaveAudio(HWND, LPVIOSAVEINFO info, VIOSAVEPROC proc) override { return Save(info, proc, false); }

private:
    // Frames the writing with messages to the host. END is sent even when BEGIN is refused, and
    // AUDIODONE and FINISHED are sent whether or not the writing worked, so the host must go by
    // the result.
    static int Save(LPVIOSAVEINFO info, VIOSAVEPROC proc, bool withVideo) {
        if (proc(info, VIO_MSG_BEGIN, 0, 0, nullptr, nullptr, nullptr) < 1) {
            proc(info, VIO_MSG_END, 0, 0, nullptr, nullptr, nullptr);
            return Fail(5200, 851);
        }
        int result;
        {
            // The inner scope destroys the writer before the closing messages, so by then the file
            // is closed and a failed temporary file is gone.
            AviWriter writer(info, proc);
            result = writer.Run(withVideo);
        }
        if (info->wHasAudio)
            proc(info, VIO_MSG_AUDIODONE, 0, 0, nullptr, nullptr, nullptr);
        proc(info, VIO_MSG_FINISHED, 0, 0, nullptr, nullptr, nullptr);
        proc(info, VIO_MSG_END, 0, 0, nullptr, nullptr, nullptr);
        return result;
    }

    // Without a buffer it returns the size needed for all chunks. With one, the first 8 bytes hold
    // the request, a first chunk and a count, and the entries of 16 bytes each follow from byte 8.
    static int Index(PAVISTREAM stream, bool video, void* buffer, int size) {
        if (!stream)
            return 0;
        const LONG chunks = AVIStreamChunkCount(stream);
        if (chunks < 0)
            return 0;
        if (!buffer)
            return 8 + 16 * chunks;
        if (size < 8)
            return Fail(3200, 781);
        DWORD request[2];
        std::memcpy(request, buffer, 8);
        // The request is cut to what exists and then to what fits: with 100 chunks, a request for
        // 50 from 90 leaves 10, and a buffer of 88 bytes holds (88 - 8) / 16 = 5 of them.
        const LONG first = static_cast<LONG>(std::min<DWORD>(request[0], static_cast<DWORD>(chunks)));
        LONG count = static_cast<LONG>(std::min<DWORD>(request[1], static_cast<DWORD>(chunks - first)));
        count = std::min<LONG>(count, (size - 8) / 16);
        BYTE* out = static_cast<BYTE*>(buffer) + 8;
        for (LONG i = 0; i < count; ++i) {
            LONGLONG offset = 0;
            DWORD bytes = 0, flags = 0;
            AVIStreamChunkInfo(stream, first + i, &offset, &bytes, &flags);
            // The entry has 32 bits for the offset, so just the low half is kept. Audio entries
            // never carry the key mark.
            VIOINDEXENTRY e{static_cast<DWORD>(offset), 0, bytes, video && (flags & AVIIF_KEYFRAME) ? 1u : 0u};
            std::memcpy(out + 16 * i, &e, sizeof e);
        }
        return 8 + 16 * count;
    }
};

} // namespace

std::unique_ptr<Format> MakeAviFormat() {
    return std::make_unique<AviFormat>();
}

} // namespace z32video
