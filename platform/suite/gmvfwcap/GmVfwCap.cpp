// The MPEG capture library: the capture window's frames decompressed to
// 24-bit pictures and its sound, encoded as they arrive into a video and an
// MP2 stream beside the capture file, and multiplexed into the file when the
// capture ends.

#include "platform/suite/gmvfwcap/GmVfwCap.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "platform/codecs/mpeg/MpaEnc.h"
#include "platform/codecs/mpeg/MpgMplex.h"
#include "platform/codecs/mpeg/MpvEnc.h"
#include "platform/kernel/Files.h"
#include "platform/mm/Icm.h"

namespace {

// What the setters have stored for a window's next capture; mpegCapCaptureSequence copies the
// status procedure and takes the file name from here.
struct Session {
    CAPSTATUSCALLBACK status = nullptr;
    std::string file;
};

// Per capture window, as the windows come and go.
std::map<HWND, Session>& Sessions() {
    static std::map<HWND, Session> sessions;
    return sessions;
}

// The capture running now (one at a time: it holds the window's thread).
struct Capture {
    HWND window = nullptr;
    CAPSTATUSCALLBACK status = nullptr;
    HIC decompressor = nullptr;
    BITMAPINFOHEADER from{}, to{};
    std::vector<BYTE> picture;
    void* encoder = nullptr;
    std::vector<BYTE> soundState; // the MP2 encoder's, when sound is captured
    WORD soundAlign = 0;
    DWORD soundSamples = 0;
    bool failed = false;
    bool started = false;
};
// Points at the Capture on mpegCapCaptureSequence's stack while the sequence runs and is null
// otherwise. The callbacks get no context argument, so they reach their state through it.
Capture* running = nullptr;

// PutMPEGFrame is passed no pixels; the encoder gets them through this procedure, so the picture
// must be decompressed before that call. There is one buffer, so the index is ignored.
void LookUp(int, BYTE** pixels) { *pixels = running ? running->picture.data() : nullptr; }

// Reports only the first error of a capture. The flag then makes OnFrame and OnWave skip whatever
// still arrives and turns the final result into 0.
void Fail(Capture& c, const char* text) {
    if (!c.failed)
        capReportError(c.window, 1000, text);
    c.failed = true;
}

// A 32-bit field of the encoder block.
LONG Field(const void* block, size_t offset) {
    LONG value = 0;
    std::memcpy(&value, static_cast<const BYTE*>(block) + offset, sizeof value);
    return value;
}

// The MPEG frame-rate code nearest to the frame time.
int RateCode(DWORD microSecPerFrame) {
    static const double kRates[8] = {24000.0 / 1001, 24, 25, 30000.0 / 1001, 30, 50, 60000.0 / 1001, 60};
    // No frame time counts as 29.97 fps. 33333 microseconds give 30.0003 fps, nearest to index 4,
    // so code 5; 66667 give 15 fps, below the whole table, so code 1.
    const double fps = microSecPerFrame ? 1e6 / microSecPerFrame : 30000.0 / 1001;
    int best = 0;
    for (int i = 1; i < 8; ++i)
        if (std::fabs(kRates[i] - fps) < std::fabs(kRates[best] - fps))
            best = i;
    return best + 1;
}

LRESULT CALLBACK OnStatus(HWND hwnd, int id, LPCSTR text) {
    if (!running || hwnd != running->window || !running->status)
        return TRUE;
    // Until the first frame has arrived only the current-video status passes; other messages of
    // the window are held back.
    if (id == IDS_CAP_STAT_VIDEOCURRENT || running->started)
        running->status(hwnd, id, text);
    return TRUE;
}

LRESULT CALLBACK OnFrame(HWND hwnd, LPVIDEOHDR header) {
    if (!running || hwnd != running->window || running->failed || !header)
        return TRUE;
    Capture& c = *running;
    // Set before decompressing, so it tells that a frame arrived, not that it was encoded; a
    // capture without any frame writes no file.
    c.started = true;
    // Compressed frames differ in size, so each works on a copy of the header with its own
    // biSizeImage; a dwBytesUsed of 0 falls back to the whole buffer length.
    BITMAPINFOHEADER from = c.from;
    from.biSizeImage = header->dwBytesUsed ? header->dwBytesUsed : header->dwBufferLength;
    if (ICDecompress(c.decompressor, 0, &from, header->lpData, &c.to, c.picture.data()) != ICERR_OK) {
        Fail(c, "A captured frame cannot be decompressed.");
        return TRUE;
    }
    if (!mpvenc::PutMPEGFrame(c.encoder))
        Fail(c, "A captured frame cannot be encoded.");
    return TRUE;
}

LRESULT CALLBACK OnWave(HWND hwnd, LPWAVEHDR header) {
    if (!running || hwnd != running->window || running->failed || !header || running->soundState.empty())
        return TRUE;
    Capture& c = *running;
    // Samples per channel: 17640 bytes of 16-bit stereo, 4 bytes a block, are 4410. soundAlign is
    // not 0 here, since OpenSound sets it whenever it leaves soundState filled.
    const int samples = static_cast<int>(header->dwBytesRecorded / c.soundAlign);
    if (samples <= 0)
        return TRUE;
    if (mpaenc::MPASave(c.soundState.data(), reinterpret_cast<const BYTE*>(header->lpData), samples))
        c.soundSamples += static_cast<DWORD>(samples);
    else
        Fail(c, "The captured sound cannot be encoded.");
    return TRUE;
}

// The sound the block asks for: 16-bit PCM at its sample rate, one channel
// for mono and two for the other modes.
WAVEFORMATEX SoundFormat(const void* block) {
    const LONG mode = Field(block, 36), frequency = Field(block, 44);
    WAVEFORMATEX f{};
    f.wFormatTag = WAVE_FORMAT_PCM;
    f.nChannels = mode == 0 ? 1 : 2;
    f.nSamplesPerSec = frequency == 48000 ? 48000 : 44100;
    f.wBitsPerSample = 16;
    f.nBlockAlign = static_cast<WORD>(f.nChannels * 2);
    f.nAvgBytesPerSec = f.nSamplesPerSec * f.nBlockAlign;
    return f;
}

// Opens the MP2 stream of the block's mode and bit rate.
bool OpenSound(Capture& c, const void* block, const WAVEFORMATEX& f, const std::string& name) {
    static const int kMonoKbps[10] = {32, 48, 56, 64, 80, 96, 112, 128, 160, 192};
    const LONG index = Field(block, 40);
    const bool mono = f.nChannels == 1;
    // The table holds mono rates and stereo takes double: index 7 is 128 kbit/s mono or 256
    // stereo. An index outside 0 to 9 becomes 5, which is 96 or 192.
    const int kbps = kMonoKbps[index >= 0 && index < 10 ? index : 5] * (mono ? 1 : 2);
    const int settings[6] = {2, static_cast<int>(f.nSamplesPerSec), mono ? 3 : 0, 2, 0, kbps};
    c.soundState.assign(MPA_ENC_STATE_BYTES, 0);
    c.soundAlign = f.nBlockAlign;
    if (!mpaenc::MPACreate(c.soundState.data(), name.c_str(), settings)) {
        // An empty soundState means no sound to the rest of the code: OnWave ignores its buffers,
        // and the end of the capture neither closes nor deletes a sound stream.
        c.soundState.clear();
        return false;
    }
    return true;
}

} // namespace

// Takes effect with the next capture; a running one keeps the procedure it copied at its start.
LONG mpegCapSetCallbackOnStatus(HWND hwnd, CAPSTATUSCALLBACK status) {
    if (!hwnd || !IsWindow(hwnd))
        return 0;
    Sessions()[hwnd].status = status;
    return 1;
}

LONG mpegCapGetStatus(HWND hwnd, CAPSTATUS* status, UINT size) {
    if (!hwnd || !status || size < sizeof(CAPSTATUS))
        return 0;
    return SendMessageA(hwnd, WM_CAP_GET_STATUS, sizeof(CAPSTATUS), reinterpret_cast<LPARAM>(status)) ? 1 : 0;
}

LONG mpegCapFileSetCaptureFile(HWND hwnd, LPCSTR path) {
    if (!hwnd || !IsWindow(hwnd) || !path || !*path)
        return 0;
    Sessions()[hwnd].file = path;
    return 1;
}

// Runs a whole capture in one call: checks the window's setup, opens the decompressor and the
// encoders, lets the window stream through OnFrame and OnWave, then closes both streams and
// multiplexes them. A call while another capture runs, or before a file name is set, returns 0.
LONG mpegCapCaptureSequence(HWND hwnd, const void* block) {
    if (!hwnd || !IsWindow(hwnd) || !block || running)
        return 0;
    Session& session = Sessions()[hwnd];
    if (session.file.empty())
        return 0;
    CAPTUREPARMS setup{};
    if (!SendMessageA(hwnd, WM_CAP_GET_SEQUENCE_SETUP, sizeof setup, reinterpret_cast<LPARAM>(&setup)))
        return 0;
    Capture c;
    c.window = hwnd;
    c.status = session.status;
    if (SendMessageA(hwnd, WM_CAP_GET_VIDEOFORMAT, sizeof c.from, reinterpret_cast<LPARAM>(&c.from)) <
        static_cast<LRESULT>(sizeof c.from)) {
        Fail(c, "The capture window has no video format.");
        return 0;
    }
    const int width = c.from.biWidth, height = std::abs(c.from.biHeight);
    // Multiples of 16 also make a row of width * 3 bytes a multiple of 4, so the 24-bit picture
    // has no row padding; 352x240 takes 253440 bytes.
    if (width % 16 || height % 16 || width <= 0 || height <= 0) {
        Fail(c, "MPEG capture needs a frame size in multiples of 16.");
        return 0;
    }
    // Top-down 24-bit rows, as the encoder takes them.
    c.to.biSize = sizeof c.to;
    c.to.biWidth = width;
    c.to.biHeight = -height;
    c.to.biPlanes = 1;
    c.to.biBitCount = 24;
    c.to.biCompression = BI_RGB;
    c.to.biSizeImage = static_cast<DWORD>(width * 3 * height);
    c.picture.assign(c.to.biSizeImage, 0);
    c.decompressor = ICLocate(ICTYPE_VIDEO, 0, &c.from, &c.to, ICMODE_DECOMPRESS);
    if (!c.decompressor || ICDecompressBegin(c.decompressor, &c.from, &c.to) != ICERR_OK) {
        if (c.decompressor)
            ICClose(c.decompressor);
        Fail(c, "The capture format cannot be decompressed.");
        return 0;
    }
    const std::string video = session.file + ".~mpv";
    MPEGENCPARAMS params{};
    params.one = 1;
    params.mpeg1 = Field(block, 8) == 1;
    params.width = width;
    params.height = height;
    params.rateCode = RateCode(setup.dwRequestMicroSecPerFrame);
    // A bit rate that is not positive is passed on as 0, and a group length outside 1 to 300
    // becomes 15.
    const LONG bitRate = Field(block, 16), group = Field(block, 0);
    params.bitRate = bitRate > 0 ? bitRate : 0;
    const int gop = group >= 1 && group <= 300 ? static_cast<int>(group) : 15;
    if (!mpvenc::CreateMPEGEx(&c.encoder, video.c_str(), &params, gop)) {
        ICClose(c.decompressor);
        Fail(c, "The MPEG encoder does not take the capture's settings.");
        return 0;
    }
    // With sound, the window records it as the block encodes it.
    const std::string sound = session.file + ".~mpa";
    // Keeps the window's own sound format to put back after the capture; a format tag still 0 then
    // means there is none to restore.
    WAVEFORMATEX hostFormat{};
    if (setup.fCaptureAudio) {
        SendMessageA(hwnd, WM_CAP_GET_AUDIOFORMAT, sizeof hostFormat, reinterpret_cast<LPARAM>(&hostFormat));
        WAVEFORMATEX f = SoundFormat(block);
        if (!SendMessageA(hwnd, WM_CAP_SET_AUDIOFORMAT, sizeof f, reinterpret_cast<LPARAM>(&f)) ||
            !OpenSound(c, block, f, sound)) {
            mpvenc::CloseMPEGEnc(c.encoder);
            DeleteFile(video.c_str());
            ICClose(c.decompressor);
            Fail(c, "The MPEG audio encoder does not take the capture's sound settings.");
            return 0;
        }
    }
    mpvenc::GetImgPtrFuncSet(LookUp);
    // Set before the callbacks are installed, as they ignore everything while it is null. It
    // points at a local, so it must be cleared again before this function returns.
    running = &c;
    SendMessageA(hwnd, WM_CAP_SET_CALLBACK_VIDEOSTREAM, 0, reinterpret_cast<LPARAM>(OnFrame));
    SendMessageA(hwnd, WM_CAP_SET_CALLBACK_WAVESTREAM, 0, reinterpret_cast<LPARAM>(OnWave));
    SendMessageA(hwnd, WM_CAP_SET_CALLBACK_STATUS, 0, reinterpret_cast<LPARAM>(OnStatus));
    const bool ran = SendMessageA(hwnd, WM_CAP_SEQUENCE_NOFILE, 0, 0) != 0;
    SendMessageA(hwnd, WM_CAP_SET_CALLBACK_STATUS, 0, 0);
    SendMessageA(hwnd, WM_CAP_SET_CALLBACK_VIDEOSTREAM, 0, 0);
    SendMessageA(hwnd, WM_CAP_SET_CALLBACK_WAVESTREAM, 0, 0);
    mpvenc::GetImgPtrFuncSet(nullptr);
    running = nullptr;
    // Both encoders are closed before MPlexMPEG, which works from their finished files.
    const bool closed = mpvenc::CloseMPEGEnc(c.encoder) != 0;
    // A window that could not record (its error callback said why) leaves
    // the file without sound.
    bool withSound = false;
    if (!c.soundState.empty()) {
        // MPAClose stands first so that it runs even when no samples came; such an empty stream is
        // then left out of the file.
        withSound = mpaenc::MPAClose(c.soundState.data()) != 0 && c.soundSamples > 0;
        if (hostFormat.wFormatTag)
            SendMessageA(hwnd, WM_CAP_SET_AUDIOFORMAT, sizeof hostFormat, reinterpret_cast<LPARAM>(&hostFormat));
    }
    ICDecompressEnd(c.decompressor);
    ICClose(c.decompressor);
    bool ok = ran && closed && !c.failed && c.started;
    if (ok && !mplex::MPlexMPEG(session.file.c_str(), video.c_str(), withSound ? sound.c_str() : nullptr)) {
        Fail(c, "The MPEG file cannot be written.");
        ok = false;
    }
    DeleteFile(video.c_str());
    if (!c.soundState.empty())
        DeleteFile(sound.c_str());
    return ok ? 1 : 0;
}
