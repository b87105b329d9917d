// MPEG-1 video elementary streams in the MPEG files format: facts from the
// MPEG seeking library, frames decoded by the MPEG video decoder, and
// streams written by the MPEG video encoder at the save's size and rate
// with the GOP length of the format's options.

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <sys/stat.h>

#include "platform/codecs/mpeg/MpvDec.h"
#include "platform/codecs/mpeg/MpvEnc.h"
#include "platform/suite/sepa/Sepa.h"
#include "platform/suite/z32video/TakeTags.h"
#include "platform/suite/z32video/MpegVideo.h"

namespace z32video {
namespace {

// The MPEG frame-rate codes 1 to 8, frames per 1000 seconds.
constexpr DWORD kRates[8] = {23976, 24000, 25000, 29970, 30000, 50000, 59940, 60000};

// Allows a difference of 2 either way, so 29968 to 29972 all give code 4. The closest rates are 24
// apart, so no value fits two codes. Adding on both sides avoids an unsigned subtraction that
// could wrap below zero. A result of 0 means that the stream cannot carry the rate.
int RateCode(DWORD rate) {
    for (int i = 0; i < 8; ++i)
        if (rate + 2 >= kRates[i] && rate <= kRates[i] + 2)
            return i + 1;
    return 0;
}

// Rounds a 24-bit row up to a multiple of four bytes, as DIB rows require: width 17 needs 51 bytes
// and takes 52.
size_t Stride(int width) {
    return (static_cast<size_t>(width) * 3 + 3) & ~size_t(3);
}

struct VideoReader {
    BYTE record[16] = {};
    bool open = false;
    int next = 0; // the frame the decoder gives next (0-based)
    int width = 0, height = 0;
    std::vector<BYTE> pixels; // top first, no gaps
    std::vector<BYTE> dib;    // header and bottom-up rows
    ~VideoReader() {
        if (open)
            mpvdec::CloseMPEG(record);
    }
};

// The frames a save hands the encoder, one at a time.
std::mutex g_saveLock;
// The encoder's callback gets only a frame number, so the current picture has to be reachable
// through globals. g_saveLock keeps two saves from sharing them.
std::vector<BYTE>* g_frame = nullptr;
int g_frameNumber = -1;

// Gives null for any number but the current one, since earlier pictures have been overwritten and
// later ones are not fetched yet.
void Lookup(int frame, BYTE** pixels) {
    *pixels = g_frame && frame == g_frameNumber ? g_frame->data() : nullptr;
}

} // namespace

bool IsMpegVideo(const std::vector<BYTE>& head) {
    return head.size() >= 4 && head[0] == 0 && head[1] == 0 && head[2] == 1 && head[3] == 0xB3;
}

int MpegVideoInfo(LPVIOFILEINFO info) {
    MPEGFILEINFO mpeg{};
    // Tested before the block is allocated, so a refusal leaves nothing to free and the file info
    // unchanged.
    if (!fnFetchMPEGInfo(info->szFileName, &mpeg) || mpeg.lFrames <= 0 || mpeg.wWidth == 0 || mpeg.wHeight == 0 ||
        mpeg.dwRate == 0)
        return Fail(4020, 1101);
    auto* s = new MpegVideoState;
    s->frames = mpeg.lFrames;
    info->wHasVideo = 1;
    info->dwFrames = static_cast<DWORD>(mpeg.lFrames);
    info->wWidth = mpeg.wWidth;
    info->wHeight = mpeg.wHeight;
    info->wBitCount = 24;
    info->dwRate = mpeg.dwRate;
    info->dwCompression = mmioFOURCC('m', 'p', 'g', '1');
    info->dwBiCompression = 0;
    struct stat st {};
    if (stat(info->szFileName, &st) == 0)
        info->dwFileSize = static_cast<DWORD>(std::min<long long>(st.st_size, 0xFFFFFFFFll));
    info->dwFileKind = VIO_ID_MPEG;
    info->pPrivate = s;
    return 1;
}

// Takes the size from the file info, so MpegVideoInfo has to have filled it first. The handle is
// written only on success; on failure the unique_ptr frees the reader.
int MpegVideoReadBegin(LPVIOFILEINFO info, void** handle) {
    auto r = std::make_unique<VideoReader>();
    if (!mpvdec::OpenMPEG(r->record, info->szFileName, 0))
        return Fail(4020, 1111);
    r->open = true;
    r->width = info->wWidth;
    r->height = info->wHeight;
    r->pixels.assign(static_cast<size_t>(r->width) * r->height * 3, 0);
    BITMAPINFOHEADER h{};
    h.biSize = sizeof h;
    h.biWidth = r->width;
    h.biHeight = r->height;
    h.biPlanes = 1;
    h.biBitCount = 24;
    h.biSizeImage = static_cast<DWORD>(Stride(r->width) * r->height);
    r->dib.assign(sizeof h + h.biSizeImage, 0);
    // The header is written once here. Later reads replace only the rows behind it.
    std::memcpy(r->dib.data(), &h, sizeof h);
    *handle = r.release();
    return 1;
}

int MpegVideoRead(LPVIOFILEINFO info, int frame, LPBITMAPINFOHEADER* colour, void* handle) {
    auto* r = static_cast<VideoReader*>(handle);
    if (!r || frame < 0 || frame >= static_cast<int>(info->dwFrames))
        return Fail(3200, 1121);
    // The decoder's seek counts from 1 while frames here count from 0, so frame 0 seeks to 1.
    // Reading in order needs no seek.
    if (frame != r->next && !mpvdec::SeekMPEG(r->record, frame + 1))
        return Fail(4020, 1122);
    r->next = frame;
    if (!mpvdec::GetMPEGFrame(r->record, r->pixels.data())) {
        // After a failed decode the decoder's place is unknown. No valid frame equals -1, so the
        // next read is forced to seek.
        r->next = -1;
        return Fail(4020, 1123);
    }
    r->next = frame + 1;
    const size_t row = static_cast<size_t>(r->width) * 3, stride = Stride(r->width);
    BYTE* bits = r->dib.data() + sizeof(BITMAPINFOHEADER);
    // Turns the picture over, because a DIB with positive height stores its bottom row first: with
    // height 240, decoded row 0 goes to row 239.
    for (int y = 0; y < r->height; ++y)
        std::memcpy(bits + static_cast<size_t>(r->height - 1 - y) * stride, r->pixels.data() + y * row, row);
    // Points into the reader's own buffer, so the picture lasts only until the next read or the
    // end of reading.
    if (colour)
        *colour = reinterpret_cast<LPBITMAPINFOHEADER>(r->dib.data());
    return 1;
}

int MpegVideoReadEnd(void* handle) {
    delete static_cast<VideoReader*>(handle);
    return 1;
}

int MpegVideoSave(LPVIOSAVEINFO info, VIOSAVEPROC proc) {
    const std::string path = info->szFileName;
    const int width = info->wWidth, height = info->wHeight, frames = static_cast<int>(info->dwFrames);
    const int code = RateCode(info->dwRate);
    // Both sides have to be multiples of 16, the size of an MPEG macroblock. All of this is
    // refused before the host gets its first message.
    if (path.empty() || frames <= 0 || code == 0 || width < 16 || height < 16 || width % 16 || height % 16)
        return Fail(3200, 1131);
    // A video stream holds no sound: a save with sound is refused, not cut.
    if (info->wHasAudio && info->dwAudioFrames > 0)
        return Fail(4030, 1130);
    const auto* options = static_cast<const VIOMPEGVIDEOOPTIONS*>(info->pPrivate);
    const int gop = options && options->dwGopLength > 0 ? static_cast<int>(options->dwGopLength) : 15;
    const double bitRate = options && options->dwBitRate > 0 ? options->dwBitRate : 0;
    // A host that answers less than 1 declines the save. It still gets the end message, and no
    // file has been created yet.
    if (proc(info, VIO_MSG_BEGIN, 0, 0, nullptr, nullptr, nullptr) < 1) {
        proc(info, VIO_MSG_END, 0, 0, nullptr, nullptr, nullptr);
        return Fail(5200, 1132);
    }
    // Held until the function returns, also while the host is being called, so the host must not
    // start another MPEG save from its callback.
    std::lock_guard<std::mutex> guard(g_saveLock);
    // The stream grows in a temporary file and takes the target's name only at the end, so a
    // failed save leaves an existing file as it was.
    const std::string temporary = TemporaryBeside(path);
    MPEGENCPARAMS params{1, 1, width, height, code, bitRate};
    void* encoder = nullptr;
    int result = 1;
    if (!mpvenc::CreateMPEGEx(&encoder, temporary.c_str(), &params, gop)) {
        result = Fail(4008, 1133);
    } else {
        mpvenc::SetNumFramesMPEG(encoder, frames);
        mpvenc::GetImgPtrFuncSet(&Lookup);
        std::vector<BYTE> pixels(static_cast<size_t>(width) * height * 3);
        BITMAPINFOHEADER asked{};
        asked.biSize = sizeof asked;
        asked.biWidth = width;
        asked.biHeight = height;
        asked.biPlanes = 1;
        asked.biBitCount = 24;
        for (int i = 0; i < frames && result; ++i) {
            void* o1 = nullptr;
            void* o2 = nullptr;
            if (proc(info, VIO_MSG_GETFRAME, i, 1, &asked, &o1, &o2) != 1 || !o2) {
                result = Fail(5200, 1134);
                break;
            }
            const auto* h = static_cast<const BITMAPINFOHEADER*>(o2);
            // The copy below relies on this exact size and layout; a smaller picture would be read
            // past its end.
            if (h->biWidth != width || std::abs(h->biHeight) != height || h->biBitCount != 24 ||
                h->biCompression != BI_RGB) {
                result = Fail(3200, 1135);
                break;
            }
            const BYTE* bits = reinterpret_cast<const BYTE*>(h) + h->biSize;
            const size_t row = static_cast<size_t>(width) * 3, stride = Stride(width);
            for (int y = 0; y < height; ++y) {
                // Hosts may send either row order. A positive height means bottom row first, so
                // the row number is mirrored; a negative height is taken as it is.
                const int from = h->biHeight > 0 ? height - 1 - y : y;
                std::memcpy(pixels.data() + y * row, bits + static_cast<size_t>(from) * stride, row);
            }
            // The picture is offered to Lookup just for the length of this one call and withdrawn
            // straight after it, so no stale pointer remains.
            g_frame = &pixels;
            g_frameNumber = i;
            if (!mpvenc::PutMPEGFrame(encoder))
                result = Fail(4020, 1136);
            g_frame = nullptr;
            // An answer below 1 after a frame is how the host cancels.
            if (result && proc(info, VIO_MSG_FRAMEDONE, 0, 0, nullptr, nullptr, nullptr) < 1)
                result = Fail(5200, 1137);
        }
        mpvenc::GetImgPtrFuncSet(nullptr);
        // The encoder is closed even after a failure, but its own error counts only if nothing
        // failed earlier, so the first error is the one reported.
        if (!mpvenc::CloseMPEGEnc(encoder) && result)
            result = Fail(4008, 1138);
    }
    // The time code and reel of the host's take go with the pictures.
    if (const TakeTags tags = result ? AskTags(info, proc) : TakeTags{}; !tags.Empty() &&
        !fnPutMPEGPrivateData(temporary.c_str(), tags.timeCode.c_str(), tags.reel.c_str()))
        result = Fail(4008, 1140);
    // Comes after the encoder is closed and the tags are written, so the target only ever receives
    // a complete stream.
    if (result && !ReplaceWith(temporary, path))
        result = Fail(4008, 1139);
    if (!result)
        std::remove(temporary.c_str());
    // Both closing messages go out after a failed save too, so the host can release what it set
    // up.
    proc(info, VIO_MSG_FINISHED, 0, 0, nullptr, nullptr, nullptr);
    proc(info, VIO_MSG_END, 0, 0, nullptr, nullptr, nullptr);
    return result;
}

} // namespace z32video
