// Callbacks, header flags, positions and texts of the wave devices.

#include "platform/mm/WaveCommon.h"

#include <cstdio>
#include <cstring>

#include "platform/kernel/Threads.h"
#include "platform/user/Messages.h"
#include "platform/user/Window.h"

namespace kn::mm {

// Carries what the output and input devices have in common: telling the application about events,
// running a device on its own thread, and checking headers, positions and errors. Calls such as
// Queue, Ask and Close change state under the device's lock and then get Step to run. Step does
// the device's work, collects notices under the lock and hands them to Deliver, which calls out
// with the lock released. A callback may therefore call back into the device. Header flags are
// changed atomically, because application and device thread share them.
MMRESULT WaveCallback::Set(DWORD_PTR callback, DWORD_PTR instance, DWORD flags) {
    type_ = flags & CALLBACK_TYPEMASK;
    callback_ = callback;
    instance_ = instance;
    switch (type_) {
    case CALLBACK_NULL:
        return MMSYSERR_NOERROR;
    case CALLBACK_WINDOW:
        // The window must exist at the time of opening.
        return callback && IsWindow(reinterpret_cast<HWND>(callback)) ? MMSYSERR_NOERROR
                                                                      : MMSYSERR_INVALPARAM;
    case CALLBACK_THREAD:
    case CALLBACK_FUNCTION:
    case CALLBACK_EVENT:
        return callback ? MMSYSERR_NOERROR : MMSYSERR_INVALPARAM;
    default:
        return MMSYSERR_INVALFLAG;
    }
}

// Posted messages and function calls carry device and header; an event is merely set, so its owner
// has to look at the header flags. The instance value reaches function callbacks alone.
void WaveCallback::Deliver(void* device, UINT message, LPWAVEHDR header) const {
    switch (type_) {
    case CALLBACK_WINDOW:
        PostMessageA(reinterpret_cast<HWND>(callback_), message, reinterpret_cast<WPARAM>(device),
                     reinterpret_cast<LPARAM>(header));
        break;
    case CALLBACK_THREAD:
        PostThreadMessageA(static_cast<DWORD>(callback_), message, reinterpret_cast<WPARAM>(device),
                           reinterpret_cast<LPARAM>(header));
        break;
    case CALLBACK_FUNCTION:
        reinterpret_cast<LPDRVCALLBACK>(callback_)(static_cast<HDRVR>(device), message, instance_,
                                                   reinterpret_cast<DWORD_PTR>(header), 0);
        break;
    case CALLBACK_EVENT:
        SetEvent(reinterpret_cast<HANDLE>(callback_));
        break;
    default:
        break;
    }
}

// The handle and the weak self reference must be set before the thread starts, since Step uses
// both from its first run.
HANDLE WaveDevice::Register(const std::shared_ptr<WaveDevice>& device) {
    device->self_ = device;
    device->handle_ = RegisterHandle(device);
    ClockedThread::Hooks hooks;
    WaveDevice* d = device.get();
    // The raw pointer avoids a cycle, as the device owns the thread. Step takes the lock itself,
    // so this hook must not, unlike the one below.
    hooks.step = [d](Ticks now) { return d->Step(now); };
    hooks.descriptors = [d](std::vector<pollfd>& fds) {
        std::lock_guard<std::mutex> guard(d->lock);
        d->Descriptors(fds);
    };
    device->thread_ = ClockedThread::Start(std::move(hooks));
    device->thread_->Sync();
    return device->handle_;
}

MMRESULT WaveDevice::Queue(LPWAVEHDR header) {
    {
        std::lock_guard<std::mutex> guard(lock);
        if (lost_)
            return MMSYSERR_NODRIVER;
        DWORD flags = HeaderFlags(header);
        if (!(flags & WHDR_PREPARED))
            return WAVERR_UNPREPARED;
        if (flags & WHDR_INQUEUE)
            return WAVERR_STILLPLAYING;
        // Both flags change in one step before the header is handed over, so a header used again
        // no longer shows the DONE of its last round.
        ChangeHeaderFlags(header, WHDR_INQUEUE, WHDR_DONE);
        Enqueue(header);
    }
    // Called after the lock is released, because Step needs it.
    thread_->Wake();
    return MMSYSERR_NOERROR;
}

// request points to a flag of the device; it is set under the lock for the next Step to act on.
// evenWhenLost lets a request through although the device has failed.
MMRESULT WaveDevice::Ask(bool* request, bool evenWhenLost) {
    {
        std::lock_guard<std::mutex> guard(lock);
        if (lost_ && !evenWhenLost)
            return MMSYSERR_NODRIVER;
        *request = true;
    }
    // On the device's own thread, that is inside a callback, Step is run directly, as the thread
    // cannot wait for itself.
    if (thread_->OnThread())
        Step(thread_->Now());
    else
        thread_->Sync();
    return MMSYSERR_NOERROR;
}

MMRESULT WaveDevice::Close() {
    {
        std::lock_guard<std::mutex> guard(lock);
        // A refused close changes nothing, so the device can be reset and closed again.
        if (!Idle())
            return WAVERR_STILLPLAYING;
        closeAsked_ = true;
    }
    // Inside a callback the close is reported after the notices that are
    // still waiting.
    if (thread_->OnThread())
        Step(thread_->Now());
    else
        thread_->Sync();
    // The thread is stopped before the stream is closed, so that no later step works on a closed
    // stream.
    thread_->Stop();
    std::lock_guard<std::mutex> guard(lock);
    CloseStream();
    return MMSYSERR_NOERROR;
}

MMRESULT WaveDevice::Counters(WaveCounters* counters) {
    if (!counters)
        return MMSYSERR_INVALPARAM;
    thread_->Sync();
    std::lock_guard<std::mutex> guard(lock);
    *counters = WaveCounters{};
    Count(counters);
    return MMSYSERR_NOERROR;
}

MMRESULT WaveDevice::Id(UINT* id) const {
    if (!id)
        return MMSYSERR_INVALPARAM;
    *id = deviceId;
    return MMSYSERR_NOERROR;
}

// To be called with the lock held, as notices_ is shared. The header is marked done at once, but
// the application is told later, by Deliver.
void WaveDevice::Done(LPWAVEHDR header, UINT message) {
    ChangeHeaderFlags(header, WHDR_DONE, WHDR_INQUEUE);
    notices_.push_back({message, header});
}

Ticks WaveDevice::Step(Ticks now) {
    std::shared_ptr<WaveDevice> keep = self_.lock(); // a callback may close the device
    Ticks next = kNever;
    {
        std::lock_guard<std::mutex> guard(lock);
        // Queued before Work runs, so the open notice precedes all others.
        if (!openSent_) {
            openSent_ = true;
            notices_.push_back({openMessage_, nullptr});
        }
        // Once the close notice is queued, no more work is done and there is no next time to wake
        // for.
        if (!closeSent_)
            next = Work(now);
        // Comes after Work, so headers finished in this same step are reported before the close.
        if (closeAsked_ && !closeSent_) {
            closeSent_ = true;
            next = kNever;
            notices_.push_back({closeMessage_, nullptr});
        }
    }
    // Outside the lock, which a callback needs when it queues a header or closes the device.
    Deliver();
    return next;
}

// Reports the notices in order; a callback that causes more (a reset inside
// a done callback) adds them behind the ones still waiting.
void WaveDevice::Deliver() {
    {
        std::lock_guard<std::mutex> guard(lock);
        // Reached when a callback caused another Step. The outer loop is still running and will
        // pick up the new notices, which keeps their order.
        if (delivering_)
            return;
        delivering_ = true;
    }
    for (;;) {
        std::pair<UINT, LPWAVEHDR> notice;
        {
            std::lock_guard<std::mutex> guard(lock);
            if (notices_.empty()) {
                // Cleared under the same lock as the empty test, so a notice added just afterwards
                // finds delivering_ false and is delivered by its own Step.
                delivering_ = false;
                return;
            }
            notice = notices_.front();
            notices_.pop_front();
        }
        callback.Deliver(handle_, notice.first, notice.second);
    }
}

// found says whether the caller's handle led to a device; a bad handle is reported before a bad
// header.
MMRESULT PrepareHeader(bool found, LPWAVEHDR header, UINT size) {
    if (!found)
        return MMSYSERR_INVALHANDLE;
    MMRESULT r = CheckHeader(header, size);
    if (r != MMSYSERR_NOERROR)
        return r;
    ChangeHeaderFlags(header, WHDR_PREPARED, 0);
    return MMSYSERR_NOERROR;
}

MMRESULT UnprepareHeader(bool found, LPWAVEHDR header, UINT size) {
    if (!found)
        return MMSYSERR_INVALHANDLE;
    // Unlike CheckHeader this accepts a null lpData, so a header can be unprepared after its
    // buffer is gone.
    if (!header || size != sizeof(WAVEHDR))
        return MMSYSERR_INVALPARAM;
    if (HeaderFlags(header) & WHDR_INQUEUE)
        return WAVERR_STILLPLAYING;
    // A header that was never prepared passes too and is left as it is.
    ChangeHeaderFlags(header, 0, WHDR_PREPARED);
    return MMSYSERR_NOERROR;
}

MMRESULT CloseDevice(const std::shared_ptr<WaveDevice>& device, void* handle) {
    if (!device)
        return MMSYSERR_INVALHANDLE;
    MMRESULT r = device->Close();
    // The handle is kept after a refusal such as WAVERR_STILLPLAYING, so the application can still
    // reach the device.
    if (r == MMSYSERR_NOERROR)
        ReleaseHandle(static_cast<HANDLE>(handle));
    return r;
}

MMRESULT CheckHeader(const WAVEHDR* header, UINT size) {
    if (!header || size != sizeof(WAVEHDR) || !header->lpData)
        return MMSYSERR_INVALPARAM;
    return MMSYSERR_NOERROR;
}

DWORD HeaderFlags(const WAVEHDR* header) {
    // Acquire pairs with the release in ChangeHeaderFlags: whoever sees WHDR_DONE here also sees
    // the data written before it was set.
    return __atomic_load_n(&header->dwFlags, __ATOMIC_ACQUIRE);
}

// Clears first and then sets, leaving other bits alone. Done turns 0x12 (prepared, queued) into
// 0x03 (prepared, done). A failed exchange reloads old, so the loop retries with the other
// thread's change included.
void ChangeHeaderFlags(WAVEHDR* header, DWORD set, DWORD clear) {
    DWORD old = __atomic_load_n(&header->dwFlags, __ATOMIC_RELAXED);
    while (!__atomic_compare_exchange_n(&header->dwFlags, &old, (old & ~clear) | set, true, __ATOMIC_ACQ_REL,
                                        __ATOMIC_RELAXED)) {
    }
}

// frames counts samples per channel. A nonzero imposed type overrides the one asked for, and wType
// reports the type actually used.
MMRESULT FillPosition(LPMMTIME time, UINT size, uint64_t frames, const WAVEFORMATEX& format, UINT imposed) {
    if (!time || size < sizeof(MMTIME))
        return MMSYSERR_INVALPARAM;
    UINT type = imposed ? imposed : time->wType;
    // The devices answer samples, bytes and milliseconds; SMPTE time only
    // when the null device's hook imposes it.
    if (!imposed && type != TIME_SAMPLES && type != TIME_MS)
        type = TIME_BYTES;
    // Guards the divisions below against a rate of 0.
    const DWORD rate = format.nSamplesPerSec ? format.nSamplesPerSec : 1;
    // Multiplies first, in 64 bits, to keep the fraction: 66150 frames at 44100 are 1500 ms. The
    // results are then cut to a DWORD and wrap around on long runs.
    const uint64_t ms = frames * 1000 / rate;
    switch (type) {
    case TIME_SAMPLES:
        time->u.sample = static_cast<DWORD>(frames);
        break;
    case TIME_MS:
        time->u.ms = static_cast<DWORD>(ms);
        break;
    case TIME_SMPTE: {
        uint64_t seconds = frames / rate;
        time->u.smpte.hour = static_cast<BYTE>(seconds / 3600 % 24);
        time->u.smpte.min = static_cast<BYTE>(seconds / 60 % 60);
        time->u.smpte.sec = static_cast<BYTE>(seconds % 60);
        // The part of a second left over, in thirtieths: 66150 frames at 44100 leave 22050, which
        // gives frame 15 of second 1.
        time->u.smpte.frame = static_cast<BYTE>(frames % rate * 30 / rate);
        time->u.smpte.fps = 30;
        time->u.smpte.dummy = 0;
        time->u.smpte.pad[0] = time->u.smpte.pad[1] = 0;
        break;
    }
    default:
        type = TIME_BYTES;
        // A compressed stream counts its bytes at its average rate.
        if (format.wFormatTag == WAVE_FORMAT_PCM || format.wFormatTag == WAVE_FORMAT_IEEE_FLOAT)
            time->u.cb = static_cast<DWORD>(frames * format.nBlockAlign);
        else
            time->u.cb = static_cast<DWORD>(frames * format.nAvgBytesPerSec / rate);
        break;
    }
    time->wType = type;
    return MMSYSERR_NOERROR;
}

// Text that does not fit is cut but still terminated. An unknown error also gets a text, though
// the call returns MMSYSERR_BADERRNUM.
MMRESULT ErrorText(MMRESULT error, LPSTR text, UINT size) {
    if (!text || size == 0)
        return MMSYSERR_INVALPARAM;
    const char* s = nullptr;
    switch (error) {
    case MMSYSERR_NOERROR:
        s = "The command was carried out.";
        break;
    case MMSYSERR_ERROR:
        s = "The sound device reported an error.";
        break;
    case MMSYSERR_BADDEVICEID:
        s = "There is no sound device with that number.";
        break;
    case MMSYSERR_NOTENABLED:
        s = "The sound device is not enabled.";
        break;
    case MMSYSERR_ALLOCATED:
        s = "The sound device is already in use.";
        break;
    case MMSYSERR_INVALHANDLE:
        s = "The device handle is not valid.";
        break;
    case MMSYSERR_NODRIVER:
        s = "The sound device does not work (no sound system or no sound card).";
        break;
    case MMSYSERR_NOMEM:
        s = "There is not enough memory.";
        break;
    case MMSYSERR_NOTSUPPORTED:
        s = "The sound device does not support this.";
        break;
    case MMSYSERR_INVALFLAG:
        s = "A flag is not valid.";
        break;
    case MMSYSERR_INVALPARAM:
        s = "A parameter is not valid.";
        break;
    case WAVERR_BADFORMAT:
        s = "The sound device cannot play or record in this format.";
        break;
    case WAVERR_STILLPLAYING:
        s = "The sound device still has buffers queued.";
        break;
    case WAVERR_UNPREPARED:
        s = "The buffer has not been prepared.";
        break;
    case WAVERR_SYNC:
        s = "The device is synchronous.";
        break;
    default:
        std::snprintf(text, size, "Unknown sound error %u.", error);
        return MMSYSERR_BADERRNUM;
    }
    std::snprintf(text, size, "%s", s);
    return MMSYSERR_NOERROR;
}

DWORD StandardFormats(nullaudio::Direction direction) {
    static const DWORD rates[] = {11025, 22050, 44100, 48000, 96000};
    // In the order of the flags: for each rate 1M08, 1S08, 1M16, 1S16.
    std::vector<SampleFormat> formats;
    // The nesting order makes the index the bit number. 44100 at 16 bits in stereo is 2 * 4 + 2 +
    // 1 = 11, and bit 11 is WAVE_FORMAT_4S16; changing rates or loops would shift the flags.
    for (DWORD rate : rates)
        for (int size = 8; size <= 16; size += 8)
            for (int channels = 1; channels <= 2; ++channels) {
                SampleFormat f;
                f.channels = channels;
                f.rate = rate;
                f.bits = size;
                formats.push_back(f);
            }
    std::vector<bool> takes = DeviceTakes(direction, formats);
    DWORD bits = 0;
    for (size_t i = 0; i < takes.size(); ++i)
        if (takes[i])
            bits |= 1u << i;
    return bits;
}

MMRESULT CheckDevice(UINT_PTR deviceId) {
    AudioSettings s = CurrentAudioSettings();
    if (s.backend == Backend::None)
        return MMSYSERR_BADDEVICEID;
    // The mapper value may arrive as a 32-bit -1 or widened to pointer size; on a 64-bit machine
    // these are different numbers, so both are accepted.
    if (deviceId != 0 && deviceId != WAVE_MAPPER && deviceId != static_cast<UINT_PTR>(-1))
        return MMSYSERR_BADDEVICEID;
    // Checked after the number, so a wrong device number is reported as such even when the sound
    // system setting is invalid.
    if (s.backend == Backend::Invalid)
        return MMSYSERR_NODRIVER;
    return MMSYSERR_NOERROR;
}

} // namespace kn::mm
