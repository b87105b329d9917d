// capdesk's frame-by-frame capture of a batch task: the deck is put at the
// task's start and stepped a frame at a time (more often when the movie's
// rate is below the deck's), each frame is grabbed and handed to the video
// file library, which writes the movie. With sound, the deck first plays
// the range once while the wave-in device records it, and the writer takes
// the sound from that recording. The menus, the control bar and the main
// window are locked while it runs; Esc ends it.

#include <array>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "capture/app/CapDeskApp.h"
#include "capture/app/core/Deck.h"
#include "capture/app/core/StepClock.h"
#include "capture/app/core/TimeCode.h"
#include "platform/mm/Wave.h"
#include "platform/suite/z32video/Z32Video.h"
#include "platform/suite/zdevmgr/ZDevMgr.h"
#include "platform/user/DueSources.h"

using namespace capdesk;

namespace {

// The top-level popups locked during the capture (by position).
constexpr int kLockedPopups[] = {0, 1, 2, 3, 4, 6};
// What a step is given before its frame is grabbed.
constexpr DWORD kFrameSettleMs = 70;

// The sound of a task: the whole take's samples, silence past what was
// recorded (and a second more, for a writer that asks a little beyond).
struct TaskSound {
    HWAVEIN device = nullptr;
    WAVEFORMATEX format{};
    DWORD frames = 0;  // sample frames of the take
    DWORD recordMs = 0;
    std::vector<BYTE> samples;
};

struct StepRun {
    uint32_t markIn = 0;
    bool dropFrame = false;
    std::string reel;
    uint32_t startCode = 0;  // mark in less the safe frames
    int rateX100 = 3000;
    StepClock clock;
    bool firstStep = true;
    bool aborted = false;
    bool grabFailed = false;
    std::vector<BYTE> frame;
    std::string status;
    TaskSound sound;
};

StepRun* g_run = nullptr;

bool EscapeTyped() {
    MSG msg;
    bool escape = false;
    while (PeekMessageA(&msg, nullptr, WM_KEYFIRST, WM_KEYLAST, PM_REMOVE))
        if ((msg.message == WM_KEYDOWN && msg.wParam == VK_ESCAPE) || (msg.message == WM_CHAR && msg.wParam == 27))
            escape = true;
    return escape;
}

// Copies the grab into `out` as the bottom-up 24-bit frame the writer asks
// for (grabs of 8 bits with their colours, 16 bits as 5-5-5, 24 or 32
// bits); false when the grab is of another size or depth.
bool TakeGrab(const BITMAPINFOHEADER& want, std::vector<BYTE>& out) {
    HGLOBAL grab = GrabBuffer();
    if (!grab)
        return false;
    const auto* dib = static_cast<const BITMAPINFOHEADER*>(GlobalLock(grab));
    const int bits = dib ? dib->biBitCount : 0;
    bool ok = dib && dib->biWidth == want.biWidth && std::abs(dib->biHeight) == std::abs(want.biHeight) &&
              (bits == 8 || bits == 16 || bits == 24 || bits == 32);
    if (ok) {
        const int w = want.biWidth, h = std::abs(want.biHeight);
        const size_t stride = (static_cast<size_t>(w) * 3 + 3) & ~size_t{3};
        const size_t fromStride = (static_cast<size_t>(w) * bits / 8 + 3) & ~size_t{3};
        const DWORD colours = bits == 8 ? (dib->biClrUsed ? dib->biClrUsed : 256) : 0;
        const auto* table = reinterpret_cast<const RGBQUAD*>(reinterpret_cast<const BYTE*>(dib) + dib->biSize);
        const BYTE* pixels = reinterpret_cast<const BYTE*>(table + colours);
        out.assign(sizeof(BITMAPINFOHEADER) + stride * static_cast<size_t>(h), 0);
        auto* header = reinterpret_cast<BITMAPINFOHEADER*>(out.data());
        *header = want;
        header->biHeight = h;
        header->biSizeImage = static_cast<DWORD>(stride * static_cast<size_t>(h));
        BYTE* to = out.data() + sizeof(BITMAPINFOHEADER);
        for (int y = 0; y < h; ++y) {
            const int fromRow = dib->biHeight < 0 ? h - 1 - y : y;  // top-down grabs turned over
            const BYTE* from = pixels + fromStride * static_cast<size_t>(fromRow);
            BYTE* row = to + stride * static_cast<size_t>(y);
            for (int x = 0; x < w; ++x) {
                BYTE* p = row + 3 * x;
                if (bits == 8) {
                    const RGBQUAD& q = table[std::min<DWORD>(from[x], colours - 1)];
                    p[0] = q.rgbBlue, p[1] = q.rgbGreen, p[2] = q.rgbRed;
                } else if (bits == 16) {
                    const unsigned v = from[2 * x] | (from[2 * x + 1] << 8);
                    const unsigned b = v & 31, g = (v >> 5) & 31, r = (v >> 10) & 31;
                    p[0] = static_cast<BYTE>(b << 3 | b >> 2);
                    p[1] = static_cast<BYTE>(g << 3 | g >> 2);
                    p[2] = static_cast<BYTE>(r << 3 | r >> 2);
                } else {
                    std::memcpy(p, from + x * (bits / 8), 3);
                }
            }
        }
    }
    GlobalUnlock(grab);
    return ok;
}

// Opens the wave-in device for the settings' format; the device's error
// text when it cannot be.
bool OpenSound(TaskSound& sound, const WAVEFORMATEX& format, std::string* failure) {
    sound.format = format;
    sound.format.cbSize = 0;
    const MMRESULT result = waveInOpen(&sound.device, WAVE_MAPPER, &sound.format, 0, 0, CALLBACK_NULL);
    if (result == MMSYSERR_NOERROR)
        return true;
    sound.device = nullptr;
    char text[MAXERRORLENGTH] = {0};
    waveInGetErrorText(result, text, sizeof text);
    *failure = text;
    return false;
}

void CloseSound(TaskSound& sound) {
    if (sound.device)
        waveInClose(sound.device);
    sound.device = nullptr;
}

// Plays the range from its start on the deck and records it: false on Esc.
bool RecordSound(StepRun& r) {
    TaskSound& sound = r.sound;
    const size_t block = std::max<size_t>(1, sound.format.nBlockAlign);
    const BYTE silence = sound.format.wBitsPerSample == 8 ? 0x80 : 0;
    sound.samples.assign((static_cast<size_t>(sound.frames) + sound.format.nSamplesPerSec) * block, silence);
    const size_t wanted = static_cast<size_t>(sound.frames) * block;
    const size_t chunk = std::max(block, sound.format.nAvgBytesPerSec / 4 / block * block);
    std::vector<WAVEHDR> headers;
    for (size_t at = 0; at < wanted; at += chunk) {
        WAVEHDR h{};
        h.lpData = reinterpret_cast<LPSTR>(sound.samples.data() + at);
        h.dwBufferLength = static_cast<DWORD>(std::min(chunk, wanted - at));
        headers.push_back(h);
    }
    for (WAVEHDR& h : headers) {
        waveInPrepareHeader(sound.device, &h, sizeof h);
        waveInAddBuffer(sound.device, &h, sizeof h);
    }
    zdevExecute(kDeckGoToWait, static_cast<int>(r.startCode), 0);
    zdevExecute(kDeckPlay, 0, 0);
    waveInStart(sound.device);
    bool aborted = false;
    for (DWORD waited = 0; !headers.empty() && !(headers.back().dwFlags & WHDR_DONE); waited += 20) {
        if (EscapeTyped()) {
            aborted = true;
            break;
        }
        if (waited > sound.recordMs + 5000)
            break;
        kn::TickSleep(20);
    }
    waveInReset(sound.device);
    for (WAVEHDR& h : headers)
        waveInUnprepareHeader(sound.device, &h, sizeof h);
    CloseSound(sound);
    zdevExecute(kDeckPause, 0, 0);
    return !aborted;
}

int CALLBACK StepCallback(LPVIOSAVEINFO info, int message, int index, int count, void* data, void**, void** out2) {
    StepRun& r = *g_run;
    CapDeskState& c = Cap();
    switch (message) {
    case VIO_MSG_VIDEOFORMAT:
        r.clock = StepClock{};
        r.firstStep = true;
        r.aborted = false;
        return 1;
    case VIO_MSG_GETFRAME: {
        if (EscapeTyped()) {
            r.aborted = true;
            return -1;
        }
        const DeckState& d = c.deck;
        const int steps = StepsBeforeFrame(r.clock, index, r.rateX100, d.rate);
        for (int i = 0; i < steps; ++i) {
            if (r.firstStep) {
                zdevExecute(kDeckGoToWait, static_cast<int>(r.startCode), 0);
                r.firstStep = false;
            } else {
                zdevExecute(kDeckStepForward, 0, 0);
            }
        }
        if (CMainFrame* f = MainFrame()) {
            const long at = TimeCodeToFrames(r.startCode, d.rate, d.infoTimeFormat) + r.clock.steps - 1;
            const std::string now = FormatTimeCode(FramesToTimeCode(at, d.rate, d.infoTimeFormat), d.timeFormat);
            char text[512] = {0};
            std::snprintf(text, sizeof text, r.status.c_str(), now.substr(1).c_str());
            f->m_wndStatusBar.SetStatusText(text);
        }
        // The camera shows the new frame after a frame or two of its own.
        if (steps > 0)
            kn::TickSleep(kFrameSettleMs);
        if (!GrabFrame(0) || !data || !TakeGrab(*static_cast<const BITMAPINFOHEADER*>(data), r.frame)) {
            r.grabFailed = true;
            return 0;
        }
        *out2 = r.frame.data();
        return 1;
    }
    case VIO_MSG_BEGIN:
        c.busy = true;
        return 1;
    case VIO_MSG_END:
        c.busy = false;
        return 1;
    case VIO_MSG_FRAMEDONE:
    case VIO_MSG_FINISHED:
    case VIO_MSG_AUDIODONE:
        return 1;
    case VIO_MSG_AUDIOFORMAT:
        if (!r.sound.device)
            return 0;
        if (RecordSound(r))
            return 1;
        r.aborted = true;
        return -1;
    case VIO_MSG_AUDIOBLOCK: {
        // Sample frames from `index` on, as many as asked while the take has them.
        const size_t block = std::max<size_t>(1, r.sound.format.nBlockAlign);
        const size_t held = r.sound.samples.size() / block;
        if (index < 0 || count <= 0 || static_cast<size_t>(index) >= held)
            return 0;
        info->dwAudioGiven = static_cast<DWORD>(std::min(static_cast<size_t>(count), held - index));
        *out2 = r.sound.samples.data() + static_cast<size_t>(index) * block;
        return 1;
    }
    case VIO_MSG_GETAUDIO:
        return 0;
    case VIO_MSG_TIMECODE: {
        // The task's mark in as the 7-byte record, then its drop-frame mark.
        if (!data || count < 7)
            return 0;
        const std::array<uint8_t, 7> record = TimeCodeRecord(r.markIn);
        std::memcpy(data, record.data(), record.size());
        if (count > 7)
            static_cast<BYTE*>(data)[7] = r.dropFrame ? 1 : 0;
        return 1;
    }
    case VIO_MSG_REELNAME:
        if (!data || r.reel.empty())
            return 0;
        std::memcpy(data, r.reel.data(), std::min(r.reel.size(), static_cast<size_t>(std::max(count, 0))));
        return 1;
    default:
        return -2;
    }
}

void LockFrame(CMainFrame* frame, bool lock) {
    HMENU bar = ::GetMenu(frame->m_hWnd);
    for (int i : kLockedPopups)
        EnableMenuItem(bar, static_cast<UINT>(i), MF_BYPOSITION | (lock ? MF_GRAYED : MF_ENABLED));
    DrawMenuBar(frame->m_hWnd);
    if (frame->m_wndControlBar.m_hWnd)
        for (HWND b = GetWindow(frame->m_wndControlBar.m_hWnd, GW_CHILD); b; b = GetWindow(b, GW_HWNDNEXT))
            EnableWindow(b, lock ? FALSE : TRUE);
    frame->EnableWindow(lock ? FALSE : TRUE);
}

}  // namespace

StepOutcome StepCaptureTask(CMainFrame* frame, CaptureSettings& s, const BatchTask& task, int safeFrames) {
    CapDeskState& c = Cap();
    const DeckState& d = c.deck;
    StepOutcome outcome;
    const long in = TimeCodeToFrames(task.markIn, d.rate, d.infoTimeFormat);
    const long out = TimeCodeToFrames(task.markOut, d.rate, d.infoTimeFormat);
    const long length = std::max(1L, out - in + 1);
    StepRun run;
    run.markIn = task.markIn;
    run.dropFrame = d.timeFormat == kTimeFormatDropFrame;
    run.reel = task.reel;
    run.startCode = FramesToTimeCode(std::max(0L, in - safeFrames), d.rate, d.infoTimeFormat);
    run.rateX100 = s.frameRate * 100 + s.frameRateDecimal;
    {
        // "... current: %%s, In: %s, Out: %s ...": the marks now, the current code per frame.
        char text[512] = {0};
        std::snprintf(text, sizeof text, LoadText(1901).c_str(), FormatTimeCode(task.markIn, d.timeFormat).substr(1).c_str(),
                      FormatTimeCode(task.markOut, d.timeFormat).substr(1).c_str());
        run.status = text;
    }

    // Where the deck starts, and a first grab for the frame's size.
    if (!zdevExecute(kDeckGoToWait, static_cast<int>(run.startCode), 0)) {
        outcome.text = LoadText(5038);
        return outcome;
    }
    if (!GrabFrame(0) || !GrabBuffer()) {
        outcome.text = LoadText(5017);
        return outcome;
    }
    BITMAPINFOHEADER format{};
    std::memcpy(&format, GlobalLock(GrabBuffer()), sizeof format);
    GlobalUnlock(GrabBuffer());
    const DWORD frameBytes = static_cast<DWORD>(((format.biWidth * 3 + 3) & ~3) * std::abs(format.biHeight));
    kn::TickSleep(std::min<DWORD>(frameBytes / 19200 * 1500, 1000));  // the deck settles

    VIOSAVEINFO save{};
    save.dwSize = sizeof save;
    save.dwFormat = static_cast<DWORD>(std::max(0, zVideoGetFormatIndex(0, VIO_ID_AVI)));
    std::snprintf(save.szFileName, sizeof save.szFileName, "%s", task.file.c_str());
    save.wHasVideo = 1;
    save.dwStreams = 1;
    save.dwRate = static_cast<DWORD>(run.rateX100) * 10;
    save.wWidth = static_cast<WORD>(format.biWidth);
    save.wHeight = static_cast<WORD>(std::abs(format.biHeight));
    save.wBitCount = 24;
    save.dwCompression = 0xFFFFFFFFu;
    const long expected = s.expectedFrames > 0 ? std::min<long>(s.expectedFrames, length) : length;
    save.dwFrames = static_cast<DWORD>(expected + 2 * safeFrames);
    // Sound: a device that cannot be opened leaves the movie without it.
    if (s.audioSource == kAudioCapture && s.waveFormat.wFormatTag == WAVE_FORMAT_PCM) {
        std::string failure;
        if (OpenSound(run.sound, s.waveFormat, &failure)) {
            const long long samples =
                static_cast<long long>(run.sound.format.nSamplesPerSec) * save.dwFrames * 1000 / (run.rateX100 * 10);
            run.sound.frames = static_cast<DWORD>(samples);
            run.sound.recordMs = static_cast<DWORD>(samples * 1000 / std::max<DWORD>(1, run.sound.format.nSamplesPerSec));
            save.wHasAudio = 1;
            save.dwStreams = 3;
            save.dwAudioFrames = run.sound.frames;
            save.wChannels = run.sound.format.nChannels;
            save.wBitsPerSample = run.sound.format.wBitsPerSample;
            save.dwSamplesPerSec = run.sound.format.nSamplesPerSec;
        } else {
            outcome.notes = {failure, LoadText(5016)};
        }
    }
    if (zVideoGetSaveFileInfo(&save) != 1) {
        CloseSound(run.sound);
        outcome.text = LoadText(9685);
        return outcome;
    }
    LockFrame(frame, true);
    g_run = &run;
    const int written = zVideoSaveVideo(frame->m_hWnd, &save, StepCallback);
    g_run = nullptr;
    CloseSound(run.sound);
    zVideoFreeSaveFileInfo(&save);
    LockFrame(frame, false);
    c.busy = false;
    outcome.steps = run.clock.steps;
    outcome.aborted = run.aborted;
    outcome.written = written == 1 && !run.aborted;
    if (!outcome.written && !run.aborted)
        outcome.text = LoadText(run.grabFailed ? 5017 : 9685);
    if (!outcome.written)
        frame->PostMessage(WM_COMMAND, kCmdPreview, 0);
    return outcome;
}
