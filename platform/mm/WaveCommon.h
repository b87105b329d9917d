#pragma once
// Inside the multimedia layer: what the wave output and input devices
// share: where they report, header flags, positions and error texts.

#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>

#include "platform/kernel/Handles.h"
#include "platform/mm/AudioBackend.h"
#include "platform/mm/Wave.h"

namespace kn::mm {

// The callback given to waveOutOpen or waveInOpen.
class WaveCallback {
public:
    // MMSYSERR_INVALPARAM or MMSYSERR_INVALFLAG for one that cannot be used.
    MMRESULT Set(DWORD_PTR callback, DWORD_PTR instance, DWORD flags);
    // Reports message about device (and header, for done and data).
    void Deliver(void* device, UINT message, LPWAVEHDR header) const;

private:
    DWORD type_ = CALLBACK_NULL;
    DWORD_PTR callback_ = 0;
    DWORD_PTR instance_ = 0;
};

// What the output and the input device share: the handle, the callback,
// the device's clocked thread with the requests it carries out, and the
// notices (open, done or data, close) reported in order. The device's own
// work runs on its thread under `lock`.
class WaveDevice : public KernelObject {
public:
    WaveDevice(UINT openMessage, UINT closeMessage)
        : openMessage_(openMessage), closeMessage_(closeMessage) {}

    // Set before Register.
    UINT deviceId = 0;
    WAVEFORMATEX clientFormat{};
    SampleFormat format;
    WaveCallback callback;

    std::mutex lock;

    // Makes the handle and starts the thread; the open is reported before
    // this returns.
    static HANDLE Register(const std::shared_ptr<WaveDevice>& device);

    // Gives a prepared header to the device (under lock, Enqueue keeps it).
    MMRESULT Queue(LPWAVEHDR header);
    // Sets a request that the thread carries out before the call returns
    // (at once inside a callback on the thread). A device that has gone
    // refuses requests except resets.
    MMRESULT Ask(bool* request, bool evenWhenLost = false);
    // WAVERR_STILLPLAYING while headers are queued; else reports the close
    // and ends the thread.
    MMRESULT Close();
    MMRESULT Counters(WaveCounters* counters);
    MMRESULT Id(UINT* id) const;

protected:
    // Under lock, on the thread: the device's work at `now`; the next
    // moment it must run.
    virtual Ticks Work(Ticks now) = 0;
    virtual void Enqueue(LPWAVEHDR header) = 0;
    virtual bool Idle() const = 0; // no header queued
    virtual void Descriptors(std::vector<pollfd>& fds) = 0;
    virtual void CloseStream() = 0;
    virtual void Count(WaveCounters* counters) = 0;

    // Under lock: a header is done and reported with `message`.
    void Done(LPWAVEHDR header, UINT message);
    Ticks Now() const { return thread_->Now(); }
    bool Closing() const { return closeAsked_; }

    bool lost_ = false;

private:
    Ticks Step(Ticks now);
    void Deliver();

    const UINT openMessage_, closeMessage_;
    HANDLE handle_ = nullptr;
    std::shared_ptr<ClockedThread> thread_;
    std::weak_ptr<WaveDevice> self_;
    std::deque<std::pair<UINT, LPWAVEHDR>> notices_;
    bool delivering_ = false, openSent_ = false, closeAsked_ = false, closeSent_ = false;
};

// The device of a handle, when it is one of that kind.
template <class Device> std::shared_ptr<Device> FindDevice(void* handle) {
    return handle ? LookupHandleAs<Device>(static_cast<HANDLE>(handle)) : nullptr;
}

// Header preparation, the same for both kinds (found: the handle is a
// device of the caller's kind).
MMRESULT PrepareHeader(bool found, LPWAVEHDR header, UINT size);
MMRESULT UnprepareHeader(bool found, LPWAVEHDR header, UINT size);
// Closes the device and forgets its handle.
MMRESULT CloseDevice(const std::shared_ptr<WaveDevice>& device, void* handle);

// A header passed with its size: MMSYSERR_INVALPARAM for a null header, a
// wrong size or no data.
MMRESULT CheckHeader(const WAVEHDR* header, UINT size);

// Header flags are read by callers that poll them from other threads.
DWORD HeaderFlags(const WAVEHDR* header);
void ChangeHeaderFlags(WAVEHDR* header, DWORD set, DWORD clear);

// Fills an MMTIME with `frames` of `format` in the type asked (or the one
// imposed by the null device's hook): SAMPLES, BYTES and MS as asked, other
// types as BYTES.
MMRESULT FillPosition(LPMMTIME time, UINT size, uint64_t frames, const WAVEFORMATEX& format, UINT imposed);

MMRESULT ErrorText(MMRESULT error, LPSTR text, UINT size);

// The standard-format bits of a capability record the device takes.
DWORD StandardFormats(nullaudio::Direction direction);

// Checks the device number and the sound system: MMSYSERR_NOERROR,
// MMSYSERR_BADDEVICEID or MMSYSERR_NODRIVER.
MMRESULT CheckDevice(UINT_PTR deviceId);
// The wave output's volume back to full (nullaudio::ResetAll).
void ResetVolume();

} // namespace kn::mm
