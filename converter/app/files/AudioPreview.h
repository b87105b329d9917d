#pragma once
// The audio preview of the File Settings dialog. RIVirud wraps one
// streaming sound buffer: a short looping buffer that a periodic timer asks
// to be refilled. ZidaRadod plays one input file through it: on each refill
// request it loads the next samples of the file into the free part of the
// buffer. The timer only posts a message to the playback window; the
// refill runs on the window thread when the window hands that message to
// GhzRefill.

#include <atomic>
#include <functional>
#include <string>

#include "converter/engine/formats/UniFile.h"
#include "platform/mm/DirectSound.h"
#include "platform/user/Messages.h"

namespace framemill {

constexpr UINT kWmAudioRefill = WM_USER + 71;
constexpr UINT kWmAudioEnd = WM_USER + 72;

// The filler of a stream buffer: (user value, prefill).
using QDXAFiller = std::function<void(DWORD_PTR user, bool prefill)>;

struct QDXABuf {
    IDirectSoundBuffer* buffer = nullptr;
    BOOL created = 0;
    LONG writePos = -1;  // bytes; -1 after a clear
    double duration = 0; // seconds
    LONG size = 0;       // bytes
    WAVEFORMATEX format{};
    DWORD_PTR user = 0;
    UINT timer = 0;
    LONG period = 0; // ms: a quarter of the duration
    QDXAFiller filler;
    // Shared with the timer thread: true while the filler runs.
    std::atomic<bool> busy{false};
};

bool DXAInit(HWND window);
void DXADone();
bool DXASetPrimaryFormat(const WAVEFORMATEX& format);
bool DXABufCreate(QDXABuf& buffer, const WAVEFORMATEX& format, double seconds);
// Stops the buffer (its timer is killed: no filler call runs or follows),
// then releases it.
void DXABufDestroy(QDXABuf& buffer);
void DXABufReset(QDXABuf& buffer);
void DXABufClear(QDXABuf& buffer);
void DXABufPreFill(QDXABuf& buffer);
bool DXABufPlay(QDXABuf& buffer);
bool DXABufStop(QDXABuf& buffer);
bool DXABufRestore(QDXABuf& buffer);
// 1 when unreadable, else 2 lost + 4 looping + 8 playing.
LONG DXABufStatus(QDXABuf& buffer);
// Unit 0 bytes, 1 samples.
LONG DXABufGetTotalSize(const QDXABuf& buffer, LONG unit);
LONG DXABufGetFreeSize(QDXABuf& buffer, LONG unit);
bool DXABufFill(QDXABuf& buffer, LONG samples, const BYTE* data);

// The playback of one file.
struct QghzData {
    HWND window = nullptr;
    QUniInfo info;
    QUniFile file;
    LONG readPos = 0;   // the next sample to load
    LONG playedPos = 0; // samples the play cursor has passed
    QDXABuf buffer;
    double bufferSeconds = 0;
    double quarterSeconds = 0;
    bool bufferCreated = false;
    bool opened = false;
    bool playing = false;
    std::atomic<bool> restart{false};
};
QghzData& GhzState();

bool GhzInit(HWND window);
void GhzDone();
bool GhzOpen(const std::string& fileName);
void GhzClose();
void GhzPlay();
void GhzStop();
bool GhzIsPlaying();
void GhzSetPos(double fraction);
LONG GhzGetPos();
double GhzGetPosFraction();
void GhzRefill();

} // namespace framemill
