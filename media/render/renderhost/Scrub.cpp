// Scrubbing: the frame at the position the user drags to is rendered and
// shown (with DrawDib, or on an external monitor), and a short block of
// sound around it is rendered and played, forwards or, on the timeline,
// backwards. The work runs inside zpScrub or on a scrub thread that always
// takes the newest position.

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cmath>
#include <string>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <new>
#include <vector>

#include "media/render/renderhost/Preview.h"
#include "media/render/renderhost/RenderEngine.h"
#include "platform/com/ClassRegistry.h"
#include "platform/gdi/DrawDib.h"
#include "platform/kernel/Handles.h"
#include "platform/kernel/Modules.h"
#include "platform/kernel/Profile.h"
#include "platform/mfc/CWinThread.h"
#include "platform/mm/MmSystem.h"
#include "platform/mm/Wave.h"
#include "platform/suite/z32comm/CommonText.h"
#include "platform/suite/z32comm/ErrInfo.h"
#include "platform/suite/z32video/Z32Video.h"
#include "platform/user/Paint.h"
#include "platform/user/Window.h"

namespace zp {

namespace {

// Module codes that go into Fail with the error number, so that a failure can be told apart by
// where it arose.
constexpr int kModSound = 19203, kModThread = 16011;
// Number of wave headers, and so the most blocks that can wait in the sound device. When all of
// them are still queued, Queue drops the new block.
constexpr int kRing = 30;

// The external monitor stays open from one scrub to the next.
struct Monitor {
    // Guards the three fields below. It is not recursive, so EndMonitor must not be called by code
    // that already holds it.
    std::mutex lock;
    void* handle = nullptr;
    // Device the handle was opened on. Open compares it with the new request and needs the old
    // value to end the old handle.
    int device = 0;
    DWORD code = 0;
};
// Created on first use and never deleted, so it stays usable whatever the order in which statics
// are destroyed at exit.
Monitor& Mon() {
    static Monitor* m = new Monitor;
    return *m;
}

// Compares two four-character codes byte by byte without regard to case, so 'DVSD' and 'dvsd' are
// equal. All four bytes must match.
bool SameCode(DWORD a, DWORD b) {
    for (int i = 0; i < 4; ++i) {
        int x = std::tolower(int((a >> (8 * i)) & 0xFF)), y = std::tolower(int((b >> (8 * i)) & 0xFF));
        if (x != y)
            return false;
    }
    return true;
}

// Holds the readers, the sound device and the drawing state of one scrub. Open comes first, then
// Scrub as often as needed, then Close. There is no lock for its own fields: with a scrub thread,
// only that thread may call Scrub between Open and Close.
class ScrubEngine {
public:
    ~ScrubEngine() { Close(); }
    bool Open(const DSSCRUB& r);
    int Close();
    int Scrub(int time, int sound, bool video, bool audio, bool restart);

    // Length of a sound block in samples. It stays 0 when Open gets no usable sound format or
    // frame rate, and Scrub then skips the sound.
    int blockSamples = 0; // B

private:
    bool Queue(const unsigned char* data, bool restart);
    void CloseSound();
    bool Draw(BITMAPINFOHEADER* frame);
    void EndMonitor();

    // Makes Close run once: zpScrubEnd calls it, and the destructor calls it again.
    bool closed_ = false;
    void* video_ = nullptr;
    void* audio_ = nullptr;
    bool clip_ = false;
    HWND window_ = nullptr;
    int mode_ = 0, frames_ = 10, hostValue_ = 0, device_ = 0;
    DWORD code_ = 0;
    // Answers of the monitor's codec to the questions 2, 4 and 8. Scrub takes c4_ as "accepts
    // uncompressed frames" and c2_ as "accepts frames in code_", and asks the host for a file
    // frame only with c8_.
    bool c2_ = false, c4_ = false, c8_ = false, compressedOnly_ = false;
    // 1 when the last block ran forwards, 0 when backwards. Scrub also sets 0 to force the next
    // forward move to play at once.
    int direction_ = 1;
    int blockBytes_ = 0;
    // last_ is the sound position of the previous call and gives the direction of the drag.
    // position_ is the start of the block played last, or the point to which a clip was dragged
    // back. -1 means none yet.
    long long last_ = -1, position_ = -1;
    HDRAWDIB drawDib_ = nullptr;
    HWAVEOUT wave_ = nullptr;
    // The device keeps pointers to these headers and to their buffers while a block is queued, so
    // neither may move or be freed before the header is done.
    WAVEHDR ring_[kRing]{};
    std::vector<BYTE> buffers_[kRing];
    int next_ = 0;
    WAVEFORMATEX format_{};
    DSGV gv_{};
    DSGCV gcv_{};
};

// Returns false at the first step that fails and leaves what is already open in the members. The
// callers then delete the engine, and its destructor ends the readers.
bool ScrubEngine::Open(const DSSCRUB& r) {
    frames_ = r.nBlockFrames < 1 ? 10 : r.nBlockFrames;
    direction_ = 1;
    WORD width = 320, height = 240, bits = 24;
    // A request is either for a clip or for the timeline: bClip decides which pair of descriptions
    // is read, and the other pair is ignored.
    const DSGV* gv = r.bClip ? nullptr : r.pVideo;
    const DSGCV* gcv = r.bClip ? r.pClipVideo : nullptr;
    if (gv)
        width = gv->wWidth, height = gv->wHeight, bits = gv->wBitCount;
    else if (gcv)
        width = gcv->wWidth, height = gcv->wHeight, bits = gcv->wBitCount;
    DSGA* ga = r.bClip ? r.pClipAudio : r.pAudio;
    // Without any video description the frame rate comes from the request itself, so a scrub with
    // sound alone can still size its block in frames.
    int rate = gv ? gv->nFrameRate : gcv ? gcv->nFrameRate : r.nRate;
    if (ga && ga->pFormat) {
        // 18 bytes are a whole WAVEFORMATEX including cbSize. Extra format bytes that may follow
        // it are not copied.
        std::memcpy(&format_, ga->pFormat, 18);
        // MulDiv rounds to the nearest sample. At 44100 Hz and rate 25000 a frame has 1764
        // samples, so 10 frames give 17640 samples, and 70560 bytes with a block align of 4.
        if (format_.nSamplesPerSec && rate > 0) {
            // Samples per frame: rate is frames per 1000 s.
            blockSamples = MulDiv(int(format_.nSamplesPerSec), 1000, rate) * frames_;
            blockBytes_ = int(format_.nBlockAlign) * blockSamples;
        }
    }
    last_ = position_ = -1;
    clip_ = r.bClip != 0;
    window_ = r.hWnd;
    mode_ = r.nDisplayMode;
    hostValue_ = r.nHostValue;
    device_ = r.nMonitorDevice;
    code_ = r.dwMonitorCodec;
    {
        Monitor& m = Mon();
        std::lock_guard<std::mutex> hold(m.lock);
        // A handle left open on another device is ended with the device number it was opened on,
        // before that number is overwritten.
        if (m.handle && m.device != device_) {
            zVideoDrawToExternalMonitorEnd(m.device, m.handle);
            m.handle = nullptr;
        }
        m.device = device_;
        m.code = code_;
    }
    if (gv || gcv) {
        // The monitor's question: device, frame size and the code (also as
        // a bare settings part).
        VIOFILEINFO query{};
        query.dwSize = sizeof query;
        query.dwFormat = DWORD(device_);
        query.wWidth = width;
        query.wHeight = height;
        query.wBitCount = bits;
        query.dwCompression = code_;
        query.pPrivate = &code_;
        auto* q = &query;
        // Only a positive answer counts as yes, so an error code below zero is taken as no.
        c2_ = zVideoQueryCodecInfo(q, 0, 0, 0, 2) > 0;
        c4_ = zVideoQueryCodecInfo(q, 0, 0, 0, 4) > 0;
        c8_ = zVideoQueryCodecInfo(q, 0, 0, 0, 8) > 0;
        // True when the monitor in mode 1 takes frames in its own code but no uncompressed ones.
        compressedOnly_ = !c4_ && mode_ == 1 && c2_;
    }
    if (gcv) {
        gcv_ = *gcv;
        gcv_.dwFlags |= 0x10;
        if (!zrGetClipVideoBegin(&video_, &gcv_))
            return false;
        // The first option record reaches a reader only when the monitor takes compressed frames.
        // The timeline branch below keeps the same rule.
        if (r.pVideoOption1 && c2_ && !zrGetClipVideoSetMiscData(video_, 1, r.pVideoOption1))
            return false;
        if (r.pVideoOption2) {
            // Clears four bytes in the caller's own record, not in a copy, so the caller sees the
            // change after the call.
            if (compressedOnly_)
                std::memset(static_cast<BYTE*>(r.pVideoOption2) + 12, 0, 4);
            if (!zrGetClipVideoSetMiscData(video_, 2, r.pVideoOption2))
                return false;
        }
        if (r.pVideoOption3 && !zrGetClipVideoSetMiscData(video_, 3, r.pVideoOption3))
            return false;
    } else if (gv) {
        gv_ = *gv;
        gv_.dwOptions |= 0x10;
        if (!zrGetVideoBegin(&video_, &gv_))
            return false;
        if (r.pVideoOption3 && !zrGetVideoSetMiscData(video_, 3, r.pVideoOption3))
            return false;
        if (r.pVideoOption1 && c2_ && !zrGetVideoSetMiscData(video_, 1, r.pVideoOption1))
            return false;
        if (r.pVideoOption2) {
            if (compressedOnly_)
                std::memset(static_cast<BYTE*>(r.pVideoOption2) + 12, 0, 4);
            if (!zrGetVideoSetMiscData(video_, 2, r.pVideoOption2))
                return false;
        }
        // The record is filled with memcpy because the window handle sits at offset 4, which is
        // not aligned for an 8-byte handle.
        BYTE target[88] = {};
        const DWORD size88 = 88;
        std::memcpy(target, &size88, 4);
        std::memcpy(target + 4, &window_, sizeof window_);
        if (!zrGetVideoSetMiscData(video_, 7, target))
            return false;
        if (!c4_ && compressedOnly_) {
            BYTE direct[96] = {};
            const DWORD size96 = 96;
            std::memcpy(direct, &size96, 4);
            std::memcpy(direct + 4, &device_, 4);
            std::memcpy(direct + 8, &code_, 4);
            if (!zrGetVideoSetMiscData(video_, 5, direct))
                return false;
        }
    }
    if (ga) {
        // A sound request without a format fails here, since neither the block size nor the wave
        // device could be set up from it.
        bool ok = ga->pFormat && (r.bClip ? zrGetClipAudioBegin(&audio_, ga) : zrGetAudioBegin(&audio_, ga));
        if (!ok)
            return false;
        if (!r.bClip && r.pAudioOption3 && !zrGetAudioSetMiscData(audio_, 3, r.pAudioOption3))
            return false;
    }
    return true;
}

// Ends the readers first, then the monitor, the drawing handle and the sound device. The result
// covers only the readers' own ends. A second call returns 1 and does nothing.
int ScrubEngine::Close() {
    if (closed_)
        return 1;
    closed_ = true;
    int result = 1;
    if (video_)
        result &= clip_ ? zrGetClipVideoEnd(video_) : zrGetVideoEnd(video_);
    if (audio_)
        result &= clip_ ? zrGetClipAudioEnd(audio_) : zrGetAudioEnd(audio_);
    video_ = audio_ = nullptr;
    EndMonitor();
    if (drawDib_)
        DrawDibClose(drawDib_);
    drawDib_ = nullptr;
    CloseSound();
    return result;
}

void ScrubEngine::EndMonitor() {
    Monitor& m = Mon();
    std::lock_guard<std::mutex> hold(m.lock);
    if (m.handle)
        zVideoDrawToExternalMonitorEnd(m.device, m.handle);
    m.handle = nullptr;
}

void ScrubEngine::CloseSound() {
    if (!wave_)
        return;
    // The reset hands every queued block back as done. Without it waveOutUnprepareHeader would
    // refuse the headers still playing, and their buffers would be freed under the device.
    waveOutPause(wave_);
    waveOutReset(wave_);
    for (int i = 0; i < kRing; ++i) {
        if (ring_[i].dwFlags & WHDR_PREPARED)
            waveOutUnprepareHeader(wave_, &ring_[i], sizeof(WAVEHDR));
        ring_[i] = WAVEHDR{};
        buffers_[i] = std::vector<BYTE>();
    }
    waveOutClose(wave_);
    wave_ = nullptr;
}

// Copies one block into the next ring slot and hands it to the device, which is opened at the
// first block. data must hold at least blockBytes_ bytes. True can also mean that the block was
// dropped.
bool ScrubEngine::Queue(const unsigned char* data, bool restart) {
    if (!wave_) {
        // The query form only asks whether the format can be played and opens nothing.
        if (waveOutOpen(nullptr, WAVE_MAPPER, &format_, 0, 0, WAVE_FORMAT_QUERY) != MMSYSERR_NOERROR)
            return false;
        if (waveOutOpen(&wave_, WAVE_MAPPER, &format_, 0, 0, CALLBACK_NULL) != MMSYSERR_NOERROR) {
            wave_ = nullptr;
            return false;
        }
        waveOutReset(wave_);
        for (int i = 0; i < kRing; ++i)
            ring_[i] = WAVEHDR{};
        next_ = 0;
    }
    WAVEHDR& h = ring_[next_];
    // Slots are used in turn, so this one holds the oldest block. If even that is not done, the
    // whole ring is busy.
    if ((h.dwFlags & WHDR_PREPARED) && !(h.dwFlags & WHDR_DONE))
        return true; // that slot still plays: the block is dropped
    if (h.dwFlags & WHDR_PREPARED)
        waveOutUnprepareHeader(wave_, &h, sizeof h);
    std::vector<BYTE>& buffer = buffers_[next_];
    // Each slot's buffer is allocated at its first use and then reused. Silence is 128 for 8-bit
    // samples, which are unsigned, and 0 for wider ones.
    if (buffer.empty()) {
        try {
            buffer.assign(size_t(blockBytes_) + 100, format_.wBitsPerSample == 8 ? 128 : 0);
        } catch (...) {
            return Fail(1001, kModSound, 2);
        }
    }
    std::memcpy(buffer.data(), data, size_t(blockBytes_));
    // Clears the flags of the last use, since the header has to be prepared afresh.
    h = WAVEHDR{};
    h.lpData = reinterpret_cast<LPSTR>(buffer.data());
    h.dwBufferLength = DWORD(blockBytes_);
    // A restart throws away what is still queued, so that this block is heard at once instead of
    // after the older ones. If the reset fails the device is closed, and the next call opens it
    // again.
    if (restart && waveOutReset(wave_) != MMSYSERR_NOERROR) {
        CloseSound();
        return false;
    }
    if (waveOutPrepareHeader(wave_, &h, sizeof h) != MMSYSERR_NOERROR ||
        waveOutWrite(wave_, &h, sizeof h) != MMSYSERR_NOERROR)
        return false;
    next_ = (next_ + 1) % kRing;
    return true;
}

// Stretches the frame over the whole client area of the window. The DrawDib handle is kept for the
// next frame.
bool ScrubEngine::Draw(BITMAPINFOHEADER* frame) {
    if (!drawDib_)
        drawDib_ = DrawDibOpen();
    if (!drawDib_)
        return false;
    // The pixels follow the header and the colour table. An 8-bit frame with biClrUsed 0 has 256
    // entries of 4 bytes, so with a 40-byte header its pixels start at 1064. For other depths no
    // table is counted.
    size_t colours = 0;
    if (frame->biBitCount == 8)
        colours = (frame->biClrUsed ? frame->biClrUsed : 256) * 4;
    BYTE* bits = reinterpret_cast<BYTE*>(frame) + frame->biSize + colours;
    RECT client{};
    GetClientRect(window_, &client);
    HDC dc = GetDC(window_);
    if (!dc)
        return false;
    // A top-down bitmap has a negative height, hence the absolute value.
    BOOL ok = DrawDibDraw(drawDib_, dc, 0, 0, client.right, client.bottom, frame, bits, 0, 0, frame->biWidth,
                          std::abs(frame->biHeight), 0x200);
    ReleaseDC(window_, dc);
    return ok != FALSE;
}

// Takes the picture from a file or the reader, then picks and fetches a sound block, opens the
// monitor if it suits, queues the sound and at last shows the picture. Returns 1 on success and 0
// on failure.
int ScrubEngine::Scrub(int time, int sound, bool video, bool audio, bool restart) {
    // A frame the monitor can take straight from its file.
    DSFILEFRAME fileFrame{};
    bool haveFile = false;
    if (c8_ && hostValue_) {
        DSQUERYFILEFRAME q{};
        q.nSize = sizeof q;
        q.nOne = 1;
        q.nTime = time;
        q.nOne12 = 1;
        q.nHostValue = hostValue_;
        q.pAnswer = &fileFrame;
        // The answer counts only if the host also filled in a file name. With a file frame the
        // video reader below is not asked at all.
        haveFile = Host(DSOP_FILEFRAME, &q, nullptr) != 0 && fileFrame.file.szFileName[0];
    }
    BITMAPINFOHEADER* frame = nullptr;
    bool missing = false;
    if (!haveFile && video && video_) {
        BYTE* mask = nullptr;
        int pass = 0;
        int got = clip_ ? zrGetClipVideo(video_, time, &frame, &mask, 0, &pass)
                        : zrGetVideo(video_, time, &frame, &mask, 0, &pass);
        if (!got)
            return 0;
        // The reader succeeded but has no picture at this time. An open monitor is then ended
        // further down, so that it does not keep showing the old frame.
        missing = frame == nullptr;
    }
    const unsigned char* block = nullptr;
    if (audio && audio_ && blockSamples > 0) {
        // part is one frame of sound and e the block less that frame. With B = 17640 and 10
        // frames, part is 1764 and e is 15876: the next block is due one frame before the current
        // one runs out.
        const long long B = blockSamples, part = B / frames_, e = B - part;
        long long s = sound;
        // The first call has nothing to compare with and is given the distance e, which counts as
        // a forward move.
        long long d = last_ < 0 ? e : s - last_;
        last_ = s;
        bool play = false;
        if (d > 0) {
            if (position_ == -1) {
                // With nothing played yet, direction 0 makes the test below succeed, and s stays
                // exactly where the user is.
                direction_ = 0;
                position_ = 0;
            }
            long long l = s - position_;
            if (l >= e || direction_ == 0) {
                // When already running forwards, the new block starts a whole number of blocks
                // after the last one, so that the sound joins up. From position 50000 a drag to
                // 66000 gives l = 16000, m = 17764 / 17640 = 1 and a start at 67640. After a turn
                // the block starts at s itself.
                long long m = (l + part) / B;
                if (direction_ == 1)
                    s = B * m + position_;
                direction_ = 1;
                play = true;
            }
        } else if (d < 0) {
            if (position_ == -1)
                position_ = 0;
            // A clip is not played backwards. The queued sound is silenced, and direction 0 makes
            // the next forward move play at once.
            if (clip_) {
                if (wave_) {
                    waveOutPause(wave_);
                    waveOutReset(wave_);
                }
                direction_ = 0;
                position_ = s;
            } else {
                long long l = position_ - s;
                if (l >= e || direction_ == 1) {
                    // Going on backwards steps down by whole blocks: from 100000 a drag to 84000
                    // gives m = 1 and a start at 82360. On a turn from forwards the block is the
                    // one that ends at s. Both stop at 0.
                    long long m = (l + part) / B;
                    if (direction_ == 0)
                        s = position_ < B * m ? 0 : position_ - B * m;
                    else
                        s = s < B ? 0 : s - B;
                    direction_ = 0;
                    play = true;
                }
            }
        }
        if (play) {
            unsigned char* data = nullptr;
            // The timeline reader is asked for two samples more than B, of which Queue copies B,
            // and its last argument is 1 for a block to be played backwards.
            int got = clip_ ? zrGetClipAudio(audio_, int(s), int(B), &data)
                            : zrGetAudio(audio_, int(s), int(B) + 2, &data, direction_ == 0 ? 1 : 0);
            if (!got || !data)
                return 0;
            block = data;
            // Moves only once the block was fetched, so the next distance is not measured from a
            // block that failed.
            position_ = s;
        }
    }
    Monitor& m = Mon();
    std::unique_lock<std::mutex> monitor(m.lock);
    // Tells whether the monitor takes the frame as it is: an uncompressed one needs c4_, a
    // compressed one needs c2_ and the monitor's own code. Call it after the frame has been
    // fetched.
    auto suits = [&]() {
        if (!frame || !video || !(c2_ || c4_))
            return false;
        if (frame->biCompression == BI_RGB)
            return c4_;
        return c2_ && SameCode(frame->biCompression, code_);
    };
    if (!m.handle && (haveFile || suits())) {
        if (drawDib_)
            DrawDibClose(drawDib_);
        drawDib_ = nullptr;
        // A file frame comes without a decoded header, so the monitor is opened with an empty one.
        BITMAPINFOHEADER none{};
        if (!zVideoDrawToExternalMonitorBegin(device_, &code_, frame ? frame : &none, window_, mode_,
                                              &m.handle) ||
            !m.handle) {
            m.handle = nullptr;
            if (haveFile || !c2_ || c4_)
                return 0;
        } else {
            c2_ = false;
        }
    }
    // The monitor's lock is not held while the sound device works. The handle is therefore tested
    // again after the lock is taken back.
    monitor.unlock();
    // Failed sound makes the call fail only when no picture was asked for.
    if (block && !Queue(block, restart) && !video)
        return 0;
    monitor.lock();
    if ((haveFile || frame) && video && m.handle) {
        if (haveFile)
            return zVideoFileDrawToExternalMonitor(device_, fileFrame.file.szFileName, fileFrame.nFrame,
                                                   m.handle) > 0
                       ? 1
                       : 0;
        // A frame shown on the monitor is not drawn in the window as well.
        if (suits() && zVideoDrawToExternalMonitor(device_, frame, m.handle) > 0)
            return 1;
    }
    // The monitor did not take the frame, or there was none. It is closed, and a frame goes to the
    // window below.
    if (m.handle && (frame || missing)) {
        zVideoDrawToExternalMonitorEnd(m.device, m.handle);
        m.handle = nullptr;
    }
    monitor.unlock();
    if (frame && video && !Draw(frame))
        return 0;
    return 1;
}

// ---- the scrub thread ------------------------------------------------------------

struct Request {
    // -1 means no position. The fields are wider than the caller's unsigned long, so even its
    // largest value cannot be mistaken for -1.
    long long video = -1, sound = -1;
    bool wantVideo = false, wantSound = false, restart = false;
};

// Runs the engine on its own thread with room for one request: Post overwrites it, and
// InitInstance takes the newest whenever it becomes free.
class CzScrubThread : public CWinThread {
    DECLARE_DYNAMIC(CzScrubThread)
public:
    CzScrubThread() {
        // The thread object must outlive its run, because zpScrubEnd waits on m_hThread and then
        // deletes the object itself.
        m_bAutoDelete = FALSE;
        stop_ = CreateEvent(nullptr, TRUE, FALSE, nullptr);
    }
    ~CzScrubThread() override {
        if (stop_)
            CloseHandle(stop_);
    }
    BOOL InitInstance() override;

    // If 200 and then 300 are posted while 100 is being rendered, 200 is never rendered: the
    // thread goes from 100 to 300.
    void Post(const Request& r) {
        {
            std::lock_guard<std::mutex> hold(lock_);
            request_ = r;
        }
        wake_.notify_one();
    }
    void Stop() {
        {
            // Set under the lock, so that the stop cannot fall between the thread's test and its
            // sleep and be missed.
            std::lock_guard<std::mutex> hold(lock_);
            stopping_ = true;
        }
        SetEvent(stop_);
        wake_.notify_one();
    }
    // Result of the last scrub that finished, or 1 as long as none has.
    int Status() {
        std::lock_guard<std::mutex> hold(lock_);
        return status_;
    }

    // Borrowed from the Handle. It is set before the thread starts and must live until the thread
    // has ended.
    ScrubEngine* engine = nullptr;

private:
    // Only the two positions decide whether a request is new; other flags at the same positions
    // start nothing. After a failed scrub status_ stays 0 and no further request is taken.
    bool Waiting() const {
        if (status_ == 0 || (request_.video == -1 && request_.sound == -1))
            return false;
        return request_.video != handled_.video || request_.sound != handled_.sound;
    }

    HANDLE stop_ = nullptr;
    std::mutex lock_;
    std::condition_variable wake_;
    bool stopping_ = false;
    Request request_, handled_;
    int status_ = 1;
};

IMPLEMENT_DYNAMIC(CzScrubThread, CWinThread)

BOOL CzScrubThread::InitInstance() {
    // COM is set up per thread, so this one needs its own call, paired with CoUninitialize at the
    // end.
    CoInitialize(nullptr);
    std::unique_lock<std::mutex> hold(lock_);
    for (;;) {
        // Sleeps until a new position or the stop comes.
        wake_.wait(hold, [this] { return stopping_ || Waiting(); });
        if (stopping_)
            break;
        handled_ = request_;
        Request r = handled_;
        // The lock is open during the scrub, so that the host can post newer positions and read
        // the status without waiting for a render.
        hold.unlock();
        int result = engine->Scrub(int(r.video), int(r.sound), r.wantVideo, r.wantSound, r.restart);
        hold.lock();
        status_ = result;
    }
    hold.unlock();
    CoUninitialize();
    // FALSE makes the CWinThread end at once, without running a message loop.
    return FALSE;
}

// What the caller holds as its scrub handle. It owns the engine and, when threaded, the thread
// object too.
struct Handle {
    bool threaded = false;
    ScrubEngine* engine = nullptr;
    CzScrubThread* thread = nullptr;
};

// Guards g_threads, which allows one threaded scrub at a time in the process. Scrubs without a
// thread are not counted.
std::mutex g_threadsLock;
int g_threads = 0;

// Reads once, at load, whether scrubs use a thread. Without the entry in the file the answer is 1.
BOOL OnModule(HINSTANCE, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) {
        char folder[MAX_PATH] = {};
        if (z32GetQuarroTempDir(folder)) {
            std::string ini = std::string(folder) + "rbx.ini";
            M().useThread = int(GetPrivateProfileInt("RBX60_Scrub", "UseThread", 1, ini.c_str()));
        }
    }
    return TRUE;
}

} // namespace

} // namespace zp

KN_MODULE_ENTRY(&zp::OnModule)

using namespace zp;

// Opens the engine on the calling thread and starts the scrub thread only after that. *handle is
// set on success alone and is null after every failure.
int zpScrubBegin(void** handle, DSSCRUB* request) {
    if (handle)
        *handle = nullptr;
    if (!handle || !request || request->dwSize != sizeof(DSSCRUB))
        return Fail(3200, kModEntry, 10);
    auto* h = new (std::nothrow) Handle;
    if (!h)
        return Fail(1001, kModEntry, 10);
    // The mode is kept in the handle, so zpScrub and zpScrubEnd follow the choice made here.
    h->threaded = M().useThread != 0;
    if (!h->threaded) {
        h->engine = new (std::nothrow) ScrubEngine;
        if (!h->engine) {
            delete h;
            return Fail(1001, kModEntry, 10);
        }
        if (!h->engine->Open(*request)) {
            delete h->engine;
            delete h;
            return 0;
        }
        *handle = h;
        return 1;
    }
    try {
        h->thread = new CzScrubThread;
    } catch (const std::bad_alloc&) {
        h->thread = nullptr;
    }
    if (!h->thread) {
        delete h;
        return Fail(1001, kModEntry, 10);
    }
    {
        // Test and increase happen under one lock, so two callers cannot both find the count at
        // zero.
        std::lock_guard<std::mutex> hold(g_threadsLock);
        if (g_threads > 0) {
            delete h->thread;
            delete h;
            return 0;
        }
        ++g_threads;
    }
    // Way out for each failure once the count was raised. The engine goes before the count drops,
    // so the next scrub cannot begin while this one still holds its readers.
    auto undo = [h]() {
        delete h->engine;
        {
            std::lock_guard<std::mutex> hold(g_threadsLock);
            --g_threads;
        }
        delete h->thread;
        delete h;
        return 0;
    };
    h->engine = new (std::nothrow) ScrubEngine;
    if (!h->engine) {
        Fail(1001, kModThread, 1);
        return undo();
    }
    if (!h->engine->Open(*request))
        return undo();
    // The thread reads this pointer without a lock, so it has to be set before CreateThread.
    h->thread->engine = h->engine;
    if (!h->thread->CreateThread(0, 0, nullptr))
        return undo();
    *handle = h;
    return 1;
}

// Without a thread the result is that of this very scrub. With one it is the result of the last
// finished scrub, so a failure shows up only in a later call.
int zpScrub(void* handle, unsigned long videoTime, unsigned long soundPosition, int video, int sound, int restart) {
    auto* h = static_cast<Handle*>(handle);
    if (!h)
        return 0;
    if (!video && !sound)
        return 1;
    if (!h->threaded)
        return h->engine->Scrub(int(videoTime), int(soundPosition), video != 0, sound != 0, restart != 0);
    Request r;
    r.video = static_cast<long long>(videoTime);
    r.sound = static_cast<long long>(soundPosition);
    r.wantVideo = video != 0;
    r.wantSound = sound != 0;
    r.restart = restart != 0;
    h->thread->Post(r);
    return h->thread->Status();
}

int zpScrubEnd(void* handle) {
    auto* h = static_cast<Handle*>(handle);
    if (!h)
        return 0;
    if (h->threaded) {
        // The stop must come before the wait, or the thread would sleep on. The higher priority
        // helps a scrub in progress to finish sooner, and the engine may be closed only after the
        // thread has ended.
        h->thread->Stop();
        h->thread->SetThreadPriority(THREAD_PRIORITY_HIGHEST);
        if (h->thread->m_hThread)
            WaitForSingleObject(h->thread->m_hThread, INFINITE);
    }
    if (h->engine)
        h->engine->Close();
    delete h->engine;
    if (h->threaded) {
        {
            std::lock_guard<std::mutex> hold(g_threadsLock);
            --g_threads;
        }
        delete h->thread;
    }
    delete h;
    return 1;
}
