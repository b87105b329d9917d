// DirectSound over the backend's output stream: a mixer thread sums the
// playing secondary buffers into the primary format, a latency ahead of
// what is heard.
//
// Every playing buffer maps output frames to its own frames: output frame
// o plays buffer frame base + (o - baseOut) x rate / output rate (with
// linear interpolation between frames when the rates differ), so the play
// cursor follows the frames the device has played, and the mixer can make
// any output frame again. Whenever what plays changes (Play, Stop, a new
// position, a new primary format) the output's unplayed frames are dropped
// and mixed anew, so that what is heard is exactly what the cursors say.

#include "platform/mm/DirectSound.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <vector>

#include "platform/mm/AudioBackend.h"
#include "platform/mm/SoundConvert.h"

namespace kn::mm {

namespace {

// DirectSoundCreate probes the output and returns a DirectSoundObject, whose DsDevice is shared
// with the SoundBuffers it creates and lives until the last of them is released. A secondary
// SoundBuffer registers its BufferState with the device, which keeps a raw pointer until the
// buffer's destructor removes it. Calls from the program change that state under DsDevice::lock
// and have Remix discard what is not yet heard; the device's ClockedThread then runs Step, which
// mixes the playing buffers into the stream. A cooperative level must be set before a buffer can
// be created, and no stream is open until the first Play.
class DsDevice;

// One secondary buffer's state; guarded by its device's lock.
struct BufferState {
    SampleFormat format;
    std::vector<BYTE> data;
    uint64_t frames = 0;
    bool playing = false;
    bool looping = false;
    uint64_t position = 0;        // the frame to play next while stopped
    uint64_t baseOut = 0;         // while playing: output frame baseOut plays
    uint64_t baseFrame = 0;       // buffer frame baseFrame (counted past the end)
    uint64_t endOut = UINT64_MAX; // a buffer that does not loop ends here
    // The buffer counts as lost while this differs from LostBufferGeneration(); Add and Restore
    // bring it up to date.
    uint64_t lostSeen = 0;

    // The buffer frame (past the end, not wrapped) output frame o plays,
    // with the fraction of the way to the next one in outRate units.
    uint64_t FrameAt(uint64_t o, DWORD outRate, uint64_t* fraction = nullptr) const {
        // o must not be below baseOut, since the subtraction is unsigned. For a buffer at 11025
        // and output at 22050, 3 frames past baseOut give 33075: frame 1 with fraction 11025, half
        // way to frame 2.
        unsigned __int128 n = static_cast<unsigned __int128>(o - baseOut) * format.rate;
        if (fraction)
            *fraction = static_cast<uint64_t>(n % outRate);
        return baseFrame + static_cast<uint64_t>(n / outRate);
    }
};

class DsDevice {
public:
    DsDevice() {
        primary_.tag = WAVE_FORMAT_PCM;
        primary_.channels = 2;
        primary_.rate = 22050;
        primary_.bits = 8;
        latencyMs_ = CurrentAudioSettings().latencyMs;
        ClockedThread::Hooks hooks;
        hooks.step = [this](Ticks now) { return Step(now); };
        hooks.descriptors = [this](std::vector<pollfd>& fds) {
            std::lock_guard<std::mutex> guard(lock);
            if (stream_)
                stream_->Descriptors(fds);
        };
        // The thread starts last because its first step may run at once. That step finds no stream
        // and returns kNever, so the thread then sleeps until Play or another call wakes it.
        thread_ = ClockedThread::Start(std::move(hooks));
    }

    ~DsDevice() {
        // Stop comes before the lock is taken: it joins the thread, and a step still running needs
        // this lock to finish. After it no hook can use this object.
        thread_->Stop();
        std::lock_guard<std::mutex> guard(lock);
        if (stream_)
            stream_->Close();
        stream_.reset();
    }

    std::mutex lock;
    DWORD level = 0;

    void Add(BufferState* b) {
        std::lock_guard<std::mutex> guard(lock);
        b->lostSeen = LostBufferGeneration();
        buffers_.push_back(b);
    }

    void Remove(BufferState* b) {
        std::lock_guard<std::mutex> guard(lock);
        bool was = b->playing;
        // Cleared before Remix, so that the frames mixed again no longer contain this buffer.
        b->playing = false;
        if (was)
            Remix(thread_->Now());
        buffers_.erase(std::remove(buffers_.begin(), buffers_.end(), b), buffers_.end());
    }

    const SampleFormat& Primary() const { return primary_; }

    // Under lock: true when the buffer has been lost (and it stops).
    bool Lost(BufferState* b) {
        // A new generation loses each buffer until its own Restore, while deviceLost_ loses all of
        // them until one Restore reopens the stream.
        if (b->lostSeen != LostBufferGeneration() || deviceLost_) {
            b->playing = false;
            return true;
        }
        return false;
    }

    HRESULT SetPrimary(const SampleFormat& format) {
        std::lock_guard<std::mutex> guard(lock);
        if (format == primary_)
            return DS_OK;
        if (!DeviceTakes(nullaudio::Output, format))
            return DSERR_BADFORMAT;
        Ticks now = thread_->Now();
        // What plays goes on from what was heard, in the new format.
        uint64_t heard = stream_ ? stream_->Played(now) : 0;
        // Rebase converts with primary_.rate, so it must run while the old format is still set.
        // The new stream counts from 0, hence the 0 as the new base.
        for (BufferState* b : buffers_)
            if (b->playing)
                Rebase(b, heard, 0);
        primary_ = format;
        if (stream_) {
            stream_->Close();
            stream_.reset();
            mixedOut_ = 0;
            if (!OpenStream())
                return DSERR_BUFFERLOST;
            // The ends depend on the new rate. A 22050 Hz buffer of 44100 frames, half heard when
            // the output goes from 22050 to 44100, has 22050 frames left and now ends at output
            // frame 44100.
            for (BufferState* b : buffers_)
                if (b->playing)
                    b->endOut = EndOut(*b);
        }
        thread_->Wake();
        return DS_OK;
    }

    HRESULT Play(BufferState* b, bool looping) {
        {
            std::lock_guard<std::mutex> guard(lock);
            if (Lost(b))
                return DSERR_BUFFERLOST;
            if (b->playing) {
                if (looping != b->looping) {
                    Ticks now = thread_->Now();
                    // Remix must run with the old looping flag, because Rebase wraps only looping
                    // buffers. At counted frame 2300 of a looping 1000-frame buffer it gives 300,
                    // leaving 700 to play; with the flag already cleared it would keep 2300 and
                    // EndOut would end the buffer at once.
                    Remix(now);
                    b->looping = looping;
                    b->endOut = EndOut(*b);
                }
                return DS_OK;
            }
            if (!stream_ && !OpenStream())
                return DSERR_BUFFERLOST;
            // After Remix mixedOut_ equals the frames heard, so the new buffer starts at the next
            // frame to be heard and not a whole latency later. It runs before playing is set, so
            // that it does not rebase this buffer from old values.
            Remix(thread_->Now());
            b->playing = true;
            b->looping = looping;
            b->baseOut = mixedOut_;
            b->baseFrame = b->position;
            b->endOut = EndOut(*b);
        }
        // Sync waits for a step, and Step takes the device lock, so the guard's block has to end
        // first.
        thread_->Sync(); // the mixer starts now
        return DS_OK;
    }

    HRESULT Stop(BufferState* b) {
        std::lock_guard<std::mutex> guard(lock);
        // A buffer that has already played out is ended here with position 0. Otherwise the code
        // below would store a wrapped frame as the place to resume.
        Finish(thread_->Now());
        if (!b->playing)
            return DS_OK;
        Ticks now = thread_->Now();
        uint64_t heard = stream_->Played(now);
        // The position comes from the frames heard, not those mixed, so a later Play resumes where
        // the sound stopped. The modulo wraps a looping buffer: frame 2300 of 1000 becomes 300.
        b->position = b->FrameAt(heard, primary_.rate) % b->frames;
        b->playing = false;
        Remix(now);
        return DS_OK;
    }

    HRESULT SetPosition(BufferState* b, uint64_t frame) {
        std::lock_guard<std::mutex> guard(lock);
        if (!b->playing) {
            b->position = frame;
            return DS_OK;
        }
        // Remix has just rebased this buffer to go on where it was; the lines below replace that
        // base, so the next frame heard is the requested one.
        Remix(thread_->Now());
        b->baseOut = mixedOut_;
        b->baseFrame = frame;
        b->endOut = EndOut(*b);
        return DS_OK;
    }

    // Under lock: the play and write cursors in frames.
    void Cursors(BufferState* b, uint64_t* play, uint64_t* write) {
        Finish(thread_->Now());
        if (!b->playing) {
            *play = *write = b->position;
            return;
        }
        // The play cursor follows the frames heard and the write cursor the frames mixed. At equal
        // rates of 22050 and a full 60 ms lead the write cursor is 1323 frames ahead. The max
        // keeps it from falling behind the play cursor when the device has played past mixedOut_.
        uint64_t heard = stream_->Played(thread_->Now());
        *play = b->FrameAt(heard, primary_.rate) % b->frames;
        *write = b->FrameAt(std::max(mixedOut_, heard), primary_.rate) % b->frames;
    }

    // Under lock: stops the buffers that do not loop and have played out.
    void Finish(Ticks now) {
        if (!stream_)
            return;
        uint64_t heard = stream_->Played(now);
        bool ended = false;
        // endOut is the first output frame the buffer no longer plays, so reaching it means the
        // last frame was heard. Remix waits until after the loop, so that it runs once for all
        // buffers that ended.
        for (BufferState* b : buffers_)
            if (b->playing && !b->looping && heard >= b->endOut) {
                b->playing = false;
                b->position = 0;
                ended = true;
            }
        // The silence mixed after its end is not played.
        if (ended)
            Remix(now);
    }

    HRESULT Restore(BufferState* b) {
        std::lock_guard<std::mutex> guard(lock);
        // The new stream counts from 0. When opening fails, deviceLost_ stays set and a later
        // Restore tries again. Restoring does not start the buffer; that takes a new Play.
        if (deviceLost_) {
            // The device vanished: it may be back.
            stream_.reset();
            mixedOut_ = 0;
            if (!OpenStream())
                return DSERR_BUFFERLOST;
            deviceLost_ = false;
        }
        b->lostSeen = LostBufferGeneration();
        return DS_OK;
    }

    bool AnyPlaying() {
        std::lock_guard<std::mutex> guard(lock);
        // Finish first, so that a buffer which ran out since the last step is not counted as
        // playing.
        Finish(thread_->Now());
        for (BufferState* b : buffers_)
            if (b->playing)
                return true;
        return false;
    }

private:
    bool OpenStream() {
        std::unique_ptr<OutputStream> s;
        if (OpenOutputStream(primary_, false, &s) != MMSYSERR_NOERROR) {
            // From here on Lost reports every buffer as lost until a Restore opens the stream
            // again.
            deviceLost_ = true;
            return false;
        }
        stream_ = std::move(s);
        mixedOut_ = 0;
        return true;
    }

    uint64_t EndOut(const BufferState& b) const {
        // A base at or past the end has nothing left to play, so the buffer ends where it starts.
        // This also keeps the unsigned subtraction below from wrapping.
        if (b.looping || b.baseFrame >= b.frames)
            return b.looping ? UINT64_MAX : b.baseOut;
        unsigned __int128 left = static_cast<unsigned __int128>(b.frames - b.baseFrame) * primary_.rate;
        // Rounded up so that the last buffer frame is played: 1001 frames at 44100 into 22050 need
        // 500.5 output frames, so 501. With 500, frame 1000 would be cut off.
        return b.baseOut + static_cast<uint64_t>((left + b.format.rate - 1) / b.format.rate);
    }

    // Under lock: output frame `out` of a new stream position plays what
    // output frame `heard` played before.
    void Rebase(BufferState* b, uint64_t heard, uint64_t out) {
        // The max covers a buffer that starts after heard: it keeps its first frame, and FrameAt
        // does not subtract below zero. The fraction is dropped, so play goes on from a whole
        // frame. endOut is left stale; the callers compute it anew.
        b->baseFrame = b->FrameAt(std::max(heard, b->baseOut), primary_.rate);
        if (b->looping)
            b->baseFrame %= b->frames;
        b->baseOut = out;
    }

    // Under lock: forgets the mixed frames not yet heard, so that they are
    // mixed again from the buffers' present state.
    void Remix(Ticks now) {
        if (!stream_)
            return;
        uint64_t heard = stream_->Played(now);
        if (mixedOut_ > heard)
            stream_->Drop(now);
        // Played is read again after the drop, and this one count serves as the base of the
        // playing buffers and as mixedOut_, so that they agree.
        heard = stream_->Played(now);
        for (BufferState* b : buffers_)
            if (b->playing) {
                Rebase(b, heard, heard);
                b->endOut = EndOut(*b);
            }
        mixedOut_ = heard;
        // The stream now has nothing mixed ahead. The wake-up lets Step refill it without waiting
        // for its next due moment.
        thread_->Wake();
    }

    // Under lock: mixes output frames [mixedOut_, mixedOut_ + count) into
    // out, in the primary format.
    void Mix(uint64_t count, std::vector<BYTE>& out) {
        const int channels = primary_.channels;
        // Sums are 64 bits wide, so that several loud buffers can add up past the 32-bit range
        // before the clamp at the end.
        std::vector<int64_t> sum(static_cast<size_t>(count) * channels, 0);
        for (BufferState* b : buffers_) {
            if (!b->playing)
                continue;
            const int inChannels = b->format.channels;
            const int bytes = b->format.bits / 8;
            const size_t align = static_cast<size_t>(b->format.Align());
            for (uint64_t i = 0; i < count; ++i) {
                uint64_t o = mixedOut_ + i;
                // Outside its range a buffer adds nothing, so a buffer that ends inside this block
                // leaves silence or the other buffers' sound behind it.
                if (o < b->baseOut || o >= b->endOut)
                    continue;
                uint64_t fraction = 0;
                uint64_t f = b->FrameAt(o, primary_.rate, &fraction);
                uint64_t at = b->looping ? f % b->frames : f;
                if (at >= b->frames)
                    continue;
                // The neighbour used for interpolation. After the last frame a looping buffer
                // blends into frame 0, while one that does not loop repeats its last frame instead
                // of reading past the data.
                uint64_t next = at + 1;
                if (next >= b->frames)
                    next = b->looping ? 0 : at;
                const BYTE* p0 = b->data.data() + at * align;
                const BYTE* p1 = b->data.data() + next * align;
                for (int c = 0; c < channels; ++c) {
                    // Equal channel counts map one to one, stereo into mono takes the average of
                    // both channels, and in other cases the input channels repeat, so a mono
                    // buffer is heard on both sides.
                    auto sample = [&](const BYTE* p) -> int64_t {
                        if (inChannels == channels)
                            return ReadDeviceSample(b->format, p + c * bytes);
                        if (channels == 1 && inChannels == 2)
                            return (int64_t(ReadDeviceSample(b->format, p)) +
                                    ReadDeviceSample(b->format, p + bytes)) /
                                   2;
                        return ReadDeviceSample(b->format, p + (c % inChannels) * bytes);
                    };
                    int64_t s0 = sample(p0);
                    // fraction is in units of the output rate: between samples 1000 and 3000 with
                    // fraction 11025 of 22050 the result is 1000 + 2000 x 11025 / 22050 = 2000.
                    if (fraction != 0)
                        s0 += (sample(p1) - s0) * int64_t(fraction) / int64_t(primary_.rate);
                    sum[static_cast<size_t>(i) * channels + c] += s0;
                }
            }
        }
        const int outBytes = primary_.bits / 8;
        out.resize(static_cast<size_t>(count) * primary_.Align());
        for (size_t k = 0; k < sum.size(); ++k) {
            // A sum out of range is held at the limit: two samples of 2000000000 give 2147483647.
            // Narrowed without the clamp, the sum would wrap to a negative value.
            int64_t v = std::clamp<int64_t>(sum[k], INT32_MIN, INT32_MAX);
            WriteDeviceSample(primary_, out.data() + k * outBytes, static_cast<int32_t>(v));
        }
    }

    Ticks Step(Ticks now) {
        std::lock_guard<std::mutex> guard(lock);
        if (!stream_)
            return kNever;
        if (!deviceLost_ && stream_->Lost()) {
            deviceLost_ = true;
            for (BufferState* b : buffers_)
                b->playing = false;
            return kNever;
        }
        bool any = false;
        // Lost also stops the buffers it finds lost. any is settled before Finish, so the step in
        // which the last buffer ends still fills the lead with silence; the next one finds nothing
        // playing and returns kNever.
        for (BufferState* b : buffers_)
            if (b->playing && !Lost(b))
                any = true;
        Finish(now);
        if (!any)
            return kNever;
        uint64_t heard = stream_->Played(now);
        // How far ahead of the heard frame the mix has to reach: 22050 frames a second and 60 ms
        // give 1323 frames.
        uint64_t lead = static_cast<uint64_t>(primary_.rate) * latencyMs_ / 1000;
        uint64_t target = heard + lead;
        if (target > mixedOut_) {
            uint64_t count = std::min(target - mixedOut_, stream_->Room(now));
            if (count > 0) {
                Mix(count, scratch_);
                // Advances by what the stream reports as written, so frames it did not take are
                // mixed again by a later step.
                mixedOut_ += stream_->Write(scratch_.data(), count, now);
            }
        }
        // Runs again after a quarter of the latency: with 60 ms that is 15 ms, when about 45 ms of
        // a full lead are still unplayed.
        return now + static_cast<Ticks>(latencyMs_) * kTicksPerMs / 4;
    }

    SampleFormat primary_;
    int latencyMs_ = 60;
    std::unique_ptr<OutputStream> stream_;
    uint64_t mixedOut_ = 0; // output frames given to the stream
    bool deviceLost_ = false;
    // Not owned. A BufferState must be removed before it is freed, because Step and Remix walk
    // this list.
    std::vector<BufferState*> buffers_;
    // Kept between steps so that its memory is used again.
    std::vector<BYTE> scratch_;
    std::shared_ptr<ClockedThread> thread_;
};

// Holds the reference count for the COM classes below. An object starts with one reference, which
// belongs to whoever created it, and its destructor is protected so that it goes away through
// Release.
template <class Interface> class ComObject : public Interface {
public:
    STDMETHODIMP_(ULONG) AddRef() override { return ++refs_; }
    STDMETHODIMP_(ULONG) Release() override {
        // The count is copied because the object, and refs_ with it, is gone after the delete.
        ULONG left = --refs_;
        if (left == 0)
            delete this;
        return left;
    }

protected:
    virtual ~ComObject() = default;
    // A successful query adds a reference that the caller must release. A failed one sets the
    // result to null.
    HRESULT Query(REFIID riid, const IID& own, void** object) {
        if (!object)
            return E_POINTER;
        if (riid == IID_IUnknown || riid == own) {
            *object = static_cast<Interface*>(this);
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }

private:
    std::atomic<ULONG> refs_{1};
};

// Serves as both kinds of buffer. A primary has no BufferState registered with the device, so its
// calls either refuse, succeed without effect or speak for the whole device.
class SoundBuffer final : public ComObject<IDirectSoundBuffer> {
public:
    SoundBuffer(std::shared_ptr<DsDevice> device, bool primary, DWORD flags)
        : device_(std::move(device)), primary_(primary), flags_(flags) {}

    // Takes the secondary's format and size; the device checked them.
    void Fill(const SampleFormat& format, DWORD bytes) {
        state_.format = format;
        // 8-bit samples are unsigned with silence at 0x80; the wider formats are signed with
        // silence at 0.
        state_.data.assign(bytes, format.bits == 8 ? 0x80 : 0);
        state_.frames = bytes / format.Align();
        // Registered last, because the mixer thread can read the state from here on.
        device_->Add(&state_);
    }

    STDMETHODIMP QueryInterface(REFIID riid, void** object) override {
        return Query(riid, IID_IDirectSoundBuffer, object);
    }

    STDMETHODIMP GetCaps(LPDSBCAPS caps) override {
        if (!caps || caps->dwSize != sizeof(DSBCAPS))
            return DSERR_INVALIDPARAM;
        caps->dwFlags = flags_ | DSBCAPS_LOCSOFTWARE;
        caps->dwBufferBytes = primary_ ? 0 : static_cast<DWORD>(state_.data.size());
        caps->dwUnlockTransferRate = 0;
        caps->dwPlayCpuOverhead = 0;
        return DS_OK;
    }

    STDMETHODIMP GetCurrentPosition(LPDWORD play, LPDWORD write) override {
        if (primary_)
            return DSERR_INVALIDCALL;
        std::lock_guard<std::mutex> guard(device_->lock);
        // Checked before Cursors: on a lost device this clears playing, so that Cursors does not
        // ask a stream that may no longer exist.
        if (device_->Lost(&state_))
            return DSERR_BUFFERLOST;
        uint64_t p = 0, w = 0;
        device_->Cursors(&state_, &p, &w);
        // The cursors are in frames and the caller wants bytes: frame 1323 of a 4-byte format is
        // byte 5292.
        const DWORD align = static_cast<DWORD>(state_.format.Align());
        if (play)
            *play = static_cast<DWORD>(p) * align;
        if (write)
            *write = static_cast<DWORD>(w) * align;
        return DS_OK;
    }

    STDMETHODIMP GetFormat(LPWAVEFORMATEX format, DWORD size, LPDWORD written) override {
        WAVEFORMATEX f = primary_ ? device_->Primary().ToWave() : state_.format.ToWave();
        // A null format asks only for the size needed, so written must then be given. Otherwise at
        // most size bytes are copied, which may be just the start of the structure.
        if (!format) {
            if (!written)
                return DSERR_INVALIDPARAM;
            *written = sizeof f;
            return DS_OK;
        }
        DWORD n = std::min<DWORD>(size, sizeof f);
        std::memcpy(format, &f, n);
        if (written)
            *written = n;
        return DS_OK;
    }

    STDMETHODIMP GetStatus(LPDWORD status) override {
        if (!status)
            return DSERR_INVALIDPARAM;
        if (primary_) {
            *status = device_->AnyPlaying() ? DSBSTATUS_PLAYING | DSBSTATUS_LOOPING : 0;
            return DS_OK;
        }
        std::lock_guard<std::mutex> guard(device_->lock);
        // A lost buffer is a status here and not an error, so the call still succeeds.
        if (device_->Lost(&state_)) {
            *status = DSBSTATUS_BUFFERLOST;
            return DS_OK;
        }
        uint64_t p, w;
        device_->Cursors(&state_, &p, &w); // stops a buffer that has played out
        *status = 0;
        if (state_.playing)
            *status = DSBSTATUS_PLAYING | (state_.looping ? DSBSTATUS_LOOPING : 0);
        return DS_OK;
    }

    // Returns pointers straight into the buffer's data, in two parts when the range runs over the
    // end: with 1000 bytes, offset 900 and length 300 the first part is 100 bytes at 900 and the
    // second 200 bytes at 0.
    STDMETHODIMP Lock(DWORD offset, DWORD bytes, LPVOID* part1, LPDWORD bytes1, LPVOID* part2, LPDWORD bytes2,
                      DWORD flags) override {
        if (primary_)
            return DSERR_INVALIDCALL;
        if (!part1 || !bytes1)
            return DSERR_INVALIDPARAM;
        std::lock_guard<std::mutex> guard(device_->lock);
        if (device_->Lost(&state_))
            return DSERR_BUFFERLOST;
        const DWORD size = static_cast<DWORD>(state_.data.size());
        // The write cursor replaces the caller's offset. DSBLOCK_ENTIREBUFFER replaces only the
        // length, so together they give the whole buffer starting at the write cursor.
        if (flags & DSBLOCK_FROMWRITECURSOR) {
            uint64_t p, w;
            device_->Cursors(&state_, &p, &w);
            offset = static_cast<DWORD>(w) * static_cast<DWORD>(state_.format.Align());
        }
        if (flags & DSBLOCK_ENTIREBUFFER)
            bytes = size;
        // Once offset is below size, size - offset cannot wrap, and with bytes at most size the
        // second part ends no later than the first begins.
        if (offset >= size || bytes == 0 || bytes > size)
            return DSERR_INVALIDPARAM;
        DWORD first = std::min(bytes, size - offset);
        DWORD second = bytes - first;
        // A range that wraps is refused when the caller has no place for its second part, rather
        // than being shortened silently.
        if (second > 0 && (!part2 || !bytes2))
            return DSERR_INVALIDPARAM;
        *part1 = state_.data.data() + offset;
        *bytes1 = first;
        if (part2)
            *part2 = second > 0 ? state_.data.data() : nullptr;
        if (bytes2)
            *bytes2 = second;
        return DS_OK;
    }

    STDMETHODIMP Play(DWORD, DWORD, DWORD flags) override {
        if (primary_)
            return DS_OK; // the primary plays whenever a secondary does
        return device_->Play(&state_, (flags & DSBPLAY_LOOPING) != 0);
    }

    STDMETHODIMP SetCurrentPosition(DWORD position) override {
        if (primary_)
            return DSERR_INVALIDCALL;
        if (position >= state_.data.size())
            return DSERR_INVALIDPARAM;
        // A position inside a frame is rounded down to its start: byte 10 of a 4-byte format is
        // frame 2.
        return device_->SetPosition(&state_, position / static_cast<DWORD>(state_.format.Align()));
    }

    STDMETHODIMP SetFormat(LPCWAVEFORMATEX format) override {
        if (!primary_)
            return DSERR_INVALIDCALL;
        if (!format)
            return DSERR_INVALIDPARAM;
        {
            // The guard has its own block because SetPrimary takes the same lock, which is not
            // recursive.
            std::lock_guard<std::mutex> guard(device_->lock);
            if (device_->level < DSSCL_PRIORITY)
                return DSERR_PRIOLEVELNEEDED;
        }
        SampleFormat f;
        if (ReadSampleFormat(*format, f) != MMSYSERR_NOERROR)
            return DSERR_BADFORMAT;
        return device_->SetPrimary(f);
    }

    STDMETHODIMP Stop() override {
        if (primary_)
            return DS_OK;
        return device_->Stop(&state_);
    }

    STDMETHODIMP Unlock(LPVOID part1, DWORD bytes1, LPVOID part2, DWORD bytes2) override {
        if (primary_)
            return DSERR_INVALIDCALL;
        // A null part is accepted only with zero bytes. Lock gave out the data itself, so there is
        // nothing to copy back and the ranges are only checked.
        auto inside = [&](LPVOID p, DWORD n) {
            if (!p)
                return n == 0;
            const BYTE* b = static_cast<const BYTE*>(p);
            return b >= state_.data.data() && b + n <= state_.data.data() + state_.data.size();
        };
        if (!inside(part1, bytes1) || !inside(part2, bytes2))
            return DSERR_INVALIDPARAM;
        return DS_OK;
    }

    STDMETHODIMP Restore() override {
        if (primary_)
            return DS_OK;
        return device_->Restore(&state_);
    }

private:
    ~SoundBuffer() override {
        // Only a secondary that Fill registered has frames, so Remove pairs with Add. It must run
        // here, before state_ is destroyed, since the device still points to it.
        if (!primary_ && state_.frames > 0)
            device_->Remove(&state_);
    }

    std::shared_ptr<DsDevice> device_;
    bool primary_;
    DWORD flags_;
    BufferState state_;
};

class DirectSoundObject final : public ComObject<IDirectSound> {
public:
    DirectSoundObject() : device_(std::make_shared<DsDevice>()) {}

    STDMETHODIMP QueryInterface(REFIID riid, void** object) override {
        return Query(riid, IID_IDirectSound, object);
    }

    STDMETHODIMP CreateSoundBuffer(LPCDSBUFFERDESC desc, LPDIRECTSOUNDBUFFER* buffer,
                                   LPUNKNOWN outer) override {
        if (!buffer)
            return DSERR_INVALIDPARAM;
        *buffer = nullptr;
        if (outer)
            return DSERR_NOAGGREGATION;
        // Both the current and the older, shorter descriptor size are accepted.
        if (!desc || (desc->dwSize != sizeof(DSBUFFERDESC) && desc->dwSize != sizeof(DSBUFFERDESC1)))
            return DSERR_INVALIDPARAM;
        {
            std::lock_guard<std::mutex> guard(device_->lock);
            if (device_->level == 0)
                return DSERR_INVALIDCALL; // no cooperative level yet
        }
        if (desc->dwFlags & (DSBCAPS_CTRL3D | DSBCAPS_CTRLFX))
            return DSERR_CONTROLUNAVAIL;
        // The primary takes neither size nor format here; its format is changed through SetFormat.
        if (desc->dwFlags & DSBCAPS_PRIMARYBUFFER) {
            if (desc->dwBufferBytes != 0 || desc->lpwfxFormat)
                return DSERR_INVALIDPARAM;
            *buffer = new SoundBuffer(device_, true, desc->dwFlags);
            return DS_OK;
        }
        if (!desc->lpwfxFormat)
            return DSERR_INVALIDPARAM;
        SampleFormat format;
        if (ReadSampleFormat(*desc->lpwfxFormat, format) != MMSYSERR_NOERROR)
            return DSERR_BADFORMAT;
        DWORD bytes = desc->dwBufferBytes;
        // The size must be a whole number of frames, so that Fill's division leaves no rest: 1002
        // bytes of a 4-byte format are refused.
        if (bytes < DSBSIZE_MIN || bytes > DSBSIZE_MAX || bytes % static_cast<DWORD>(format.Align()) != 0)
            return DSERR_INVALIDPARAM;
        auto* b = new SoundBuffer(device_, false, desc->dwFlags);
        b->Fill(format, bytes);
        *buffer = b;
        return DS_OK;
    }

    STDMETHODIMP SetCooperativeLevel(HWND window, DWORD level) override {
        // The window only has to be given; it is not kept. The level is stored on the device,
        // where CreateSoundBuffer needs it to be nonzero and SetFormat needs at least
        // DSSCL_PRIORITY.
        if (!window || level < DSSCL_NORMAL || level > DSSCL_WRITEPRIMARY)
            return DSERR_INVALIDPARAM;
        std::lock_guard<std::mutex> guard(device_->lock);
        device_->level = level;
        return DS_OK;
    }

private:
    std::shared_ptr<DsDevice> device_;
};

} // namespace

} // namespace kn::mm

HRESULT DirectSoundCreate(const GUID* device, LPDIRECTSOUND* sound, LPUNKNOWN outer) {
    using namespace kn::mm;
    if (!sound)
        return DSERR_INVALIDPARAM;
    *sound = nullptr;
    if (outer)
        return DSERR_NOAGGREGATION;
    // Only the default device exists here, named by a null pointer or GUID_NULL.
    if (device && *device != GUID_NULL)
        return DSERR_NODRIVER;
    // The same format a new DsDevice starts with.
    SampleFormat probe;
    probe.channels = 2;
    probe.rate = 22050;
    probe.bits = 8;
    // Called without a place for a stream, so this only asks whether the output can be opened;
    // Play opens the real one later.
    switch (OpenOutputStream(probe, true, nullptr)) {
    case MMSYSERR_NOERROR:
    case WAVERR_BADFORMAT: // the device is there; the primary format is set later
        break;
    case MMSYSERR_ALLOCATED:
        return DSERR_ALLOCATED;
    default:
        return DSERR_NODRIVER;
    }
    *sound = new DirectSoundObject();
    return DS_OK;
}
