// MPEG files: MPEG audio (layers I to III, MPEG-1 and the low sampling
// frequencies of MPEG-2), read as 16-bit PCM through the MPEG audio
// decoder, and MPEG-1 video elementary streams, read and written
// (MpegVideo.cpp).

#include <cstdio>
#include <cstring>
#include <sys/stat.h>

#include "platform/codecs/mpeg/MpaDec.h"
#include "platform/mm/MmSystem.h"
#include "platform/suite/z32video/Format.h"
#include "platform/suite/z32video/MpegVideo.h"
#include "platform/suite/z32video/TakeTags.h"

namespace z32video {
namespace {

// Recognises MPEG files by their first bytes and serves audio and video through one format object.
// GetFileInfo picks the branch and stores a private block whose flag says which kind it is; the
// later calls test that flag, either refusing the wrong kind or passing video on to the MpegVideo
// functions. Audio reading goes from ReadAudioBegin, which opens a decoder, through any number of
// ReadAudio calls to ReadAudioEnd, which frees it. GetFileInfo has to succeed before either kind
// of reading, because the readers take channels, size and length from the file info.
struct MpaState : MpegPrivate {
    MpaState() : MpegPrivate(false) {}
    MPAINFO mpa{};
};

bool IsVideoFile(const VIOFILEINFO* info) {
    const auto* s = static_cast<const MpegPrivate*>(info->pPrivate);
    return s && s->video;
}

struct AudioReader {
    std::vector<BYTE> state = std::vector<BYTE>(MPA_STATE_BYTES, 0);
    // Set only once the decoder has opened the file, so the destructor does not close a state that
    // was never opened.
    bool open = false;
    int next = 0; // the frame the decoder gives next
    int channels = 2;
    std::vector<BYTE> piece;
    ~AudioReader() {
        if (open)
            mpadec::CloseMPA(state.data());
    }
};

// A frame header: 11 sync bits, a version other than the reserved one, a
// layer, and a bit rate and sampling rate that are not the bad values.
bool FrameHeader(const BYTE* p) {
    // Looks at three bytes, so the caller has to check the length first. FF FB 90 passes: version
    // bits 3, layer bits 1, bit rate index 9, sampling rate index 0.
    return p[0] == 0xFF && (p[1] & 0xE0) == 0xE0 && ((p[1] >> 3) & 3) != 1 && ((p[1] >> 1) & 3) != 0 &&
           (p[2] >> 4) != 15 && ((p[2] >> 2) & 3) != 3;
}

class MpegAudioFormat : public Format {
public:
    MpegAudioFormat() {
        info.dwVersion = 32;
        info.dwClass = 2;
        info.dwReadCaps = 0x2 | VIO_CAP_VIDEO;
        info.dwSaveCaps = VIO_CAP_VIDEO;
        std::snprintf(info.szName, sizeof info.szName, "MPA");
        std::snprintf(info.szDesc, sizeof info.szDesc, "MPEG files");
        info.wOne = 1;
        info.dwFormatCode = VIO_ID_MPEGAUDIO;
    }
    std::vector<std::string> Patterns() const override {
        return {"*.mp3", "*.mp2", "*.mpa", "*.m1v", "*.mpv", "*.mpg"};
    }

    bool Claims(const std::string&, const std::vector<BYTE>& head) override {
        // A file with an ID3 tag has the tag in front of its first audio frame, so the tag is
        // accepted in place of the sync bits.
        return (head.size() >= 3 && std::memcmp(head.data(), "ID3", 3) == 0) ||
               (head.size() >= 4 && FrameHeader(head.data())) || IsMpegVideo(head);
    }

    int GetFileInfo(LPVIOFILEINFO info) override {
        std::vector<BYTE> head(4, 0);
        if (FILE* f = std::fopen(info->szFileName, "rb")) {
            // Shrinks the buffer to what was really read, so a file under four bytes fails the
            // length test in IsMpegVideo.
            head.resize(std::fread(head.data(), 1, head.size(), f));
            std::fclose(f);
        }
        if (IsMpegVideo(head))
            return MpegVideoInfo(info);
        auto s = std::make_unique<MpaState>();
        // These limits come before the casts below: a negative sample total would turn into a huge
        // DWORD, and more than two channels would break the mono or stereo text.
        if (!mpadec::GetMPAInfo(info->szFileName, &s->mpa) || s->mpa.channels < 1 || s->mpa.channels > 2 ||
            s->mpa.sampleRate < 8000 || s->mpa.sampleRate > 48000 || s->mpa.totalSamples < 0)
            return Fail(4020, 1001);
        info->wHasAudio = 1;
        info->dwAudioFrames = static_cast<DWORD>(s->mpa.totalSamples);
        info->wChannels = static_cast<WORD>(s->mpa.channels);
        info->wBitsPerSample = 16;
        info->dwSamplesPerSec = static_cast<DWORD>(s->mpa.sampleRate + 0.5);
        info->dwFormatTag = s->mpa.layer == 3 ? WAVE_FORMAT_MPEGLAYER3 : WAVE_FORMAT_MPEG;
        struct stat st {};
        // Sizes that do not fit in 32 bits are reported as 0xFFFFFFFF. If stat fails, the field
        // keeps its earlier value and the call still succeeds.
        if (stat(info->szFileName, &st) == 0)
            info->dwFileSize = static_cast<DWORD>(std::min<long long>(st.st_size, 0xFFFFFFFFll));
        info->dwFileKind = VIO_ID_MPEGAUDIO;
        // From here the file info owns the block until FreeFileInfo. Every failure returns
        // earlier, so a refused file leaves no block behind.
        info->pPrivate = s.release();
        return 1;
    }

    int FreeFileInfo(LPVIOFILEINFO info) override {
        MpegPrivate* s = static_cast<MpegPrivate*>(info->pPrivate);
        if (!s)
            return 0;
        // The virtual destructor lets this one delete free both the audio and the video block.
        // Clearing the pointer makes a second call return 0.
        delete s;
        info->pPrivate = nullptr;
        return 1;
    }

    int GetMiscData(LPVIOFILEINFO info, int item, void* buffer, int size) override {
        if (!info->pPrivate)
            return Fail(3200, 1011);
        // Has to come before the cast to MpaState below, because the block of a video file has no
        // mpa member.
        if (IsVideoFile(info)) {
            if (item == VIO_MISC_TIMECODE || item == VIO_MISC_REELNAME) {
                TakeTags tags;
                ReadMpegTags(info->szFileName, tags);
                return TagMiscData(tags, item, buffer, size);
            }
            return item == VIO_MISC_COMPRESSION ? CopyText("MPEG-1 video", buffer, size) : 0;
        }
        MpaState* s = static_cast<MpaState*>(info->pPrivate);
        if (item == VIO_MISC_AUDIOTEXT) {
            char text[128];
            std::snprintf(text, sizeof text, "MPEG-%d layer %d, %d kbit/s, %d Hz, %s", s->mpa.version ? 1 : 2,
                          s->mpa.layer, s->mpa.kbps, static_cast<int>(s->mpa.sampleRate + 0.5),
                          s->mpa.channels == 1 ? "mono" : "stereo");
            return CopyText(text, buffer, size);
        }
        if (item == VIO_MISC_COMPRESSION)
            return CopyText("", buffer, size);
        return 0;
    }

    int ReadVideoBegin(LPVIOFILEINFO info, int*, void** handle) override {
        if (!IsVideoFile(info))
            return Fail(4030, 1041);
        return MpegVideoReadBegin(info, handle);
    }
    int ReadVideo(LPVIOFILEINFO info, int frame, LPBITMAPINFOHEADER* colour, LPBITMAPINFOHEADER*,
                  void* handle) override {
        return MpegVideoRead(info, frame, colour, handle);
    }
    int ReadVideoEnd(LPVIOFILEINFO, void* handle) override { return MpegVideoReadEnd(handle); }

    int GetSaveOptionInfo(LPVIOSAVEINFO info) override {
        // Options that are already present are kept, so a second call does not undo the host's
        // choices.
        if (!info->pPrivate) {
            auto* o = new VIOMPEGVIDEOOPTIONS{};
            o->dwSize = sizeof *o;
            o->dwGopLength = 15;
            info->pPrivate = o;
        }
        info->wBitCount = 24;
        return 1;
    }
    int FreeSaveOptionInfo(LPVIOSAVEINFO info) override {
        delete static_cast<VIOMPEGVIDEOOPTIONS*>(info->pPrivate);
        info->pPrivate = nullptr;
        return 1;
    }
    int SaveVideo(HWND, LPVIOSAVEINFO info, VIOSAVEPROC proc) override {
        if (!info->wHasVideo)
            return Fail(4030, 1051);
        return MpegVideoSave(info, proc);
    }

    int ReadAudioBegin(LPVIOFILEINFO info, void** handle) override {
        // A video block carries no audio facts, so the request is refused before a decoder is
        // made.
        if (IsVideoFile(info))
            return Fail(4030, 1042);
        auto r = std::make_unique<AudioReader>();
        if (!mpadec::OpenMPA(r->state.data(), info->szFileName))
            return Fail(4020, 1021);
        r->open = true;
        r->channels = info->wChannels;
        *handle = r.release();
        return 1;
    }

    int ReadAudio(LPVIOFILEINFO info, int first, int count, void** data, void* handle) override {
        AudioReader* r = static_cast<AudioReader*>(handle);
        // Bytes per sample frame: two for each 16-bit channel, so 4 for stereo.
        const size_t block = static_cast<size_t>(2 * r->channels);
        // Caps one read at 256 MB, which is 67,108,864 stereo frames. A negative count becomes a
        // huge unsigned number and is refused here too.
        if (static_cast<uint64_t>(count) * block > (size_t(1) << 28))
            return Fail(3200, 1031);
        // The buffer starts as silence, and whatever the file cannot fill stays so. With 1000
        // frames in the file, first 900 and count 250, 100 frames are decoded and 150 remain zero.
        // It is reused, so the pointer handed out is good only until the next read or
        // ReadAudioEnd.
        r->piece.assign(static_cast<size_t>(count) * block, 0);
        const int available = std::max(0, std::min(count, static_cast<int>(info->dwAudioFrames) - first));
        if (available > 0) {
            // Reads that follow one another skip the seek and let the decoder run on; only a jump
            // needs it.
            if (first != r->next && !mpadec::SeekMPA(r->state.data(), first))
                return Fail(4020, 1032);
            int done = 0;
            while (done < available) {
                int got = 0;
                if (!mpadec::GetMPAData(r->state.data(), r->piece.data() + done * block, available - done, &got))
                    return Fail(4020, 1033);
                // The decoder may run dry before the announced length. Leaving the loop keeps the
                // rest silent instead of looping for ever.
                if (got <= 0)
                    break;
                done += got;
            }
            // Counts what was really decoded, not what was asked for, so the next call can tell
            // whether it has to seek.
            r->next = first + done;
        }
        *data = r->piece.data();
        return 1;
    }

    int ReadAudioEnd(LPVIOFILEINFO, void* handle) override {
        delete static_cast<AudioReader*>(handle);
        return 1;
    }
};

} // namespace

std::unique_ptr<Format> MakeMpegAudioFormat() {
    return std::make_unique<MpegAudioFormat>();
}

} // namespace z32video
