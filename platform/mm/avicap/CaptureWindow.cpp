// The Video for Windows capture window over the video capture devices.

#include "platform/mm/avicap/AviCap.h"

#include <algorithm>
#include <condition_variable>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/devices/video/VideoDevice.h"
#include "platform/directshow/capture/VideoCapture.h"
#include "platform/gdi/Dib.h"
#include "platform/gdi/Gdi.h"
#include "platform/kernel/Files.h"
#include "platform/kernel/Handles.h"
#include "platform/kernel/Modules.h"
#include "platform/kernel/Threads.h"
#include "platform/mm/AviFile.h"
#include "platform/mm/Icm.h"
#include "platform/user/DueSources.h"

namespace {

using kn::devices::VideoDevice;
using kn::devices::VideoFormat;
using kn::devices::VideoSubtype;

// Registration, window creation and capReportError all use this one name; capReportError compares
// it before it reads the window's extra bytes as a CapWindow pointer.
constexpr const char* kWindowClass = "ClsCapWin";
constexpr UINT_PTR kPreviewTimer = 1;
// Bounds both the connect message and the driver description, so indexes 0 to 9 can be asked for
// even when more devices are present.
constexpr int kMaxDrivers = 10;
// Frames the streaming capture holds for the window's thread at most.
constexpr size_t kQueueFrames = 32;
// How long a grab waits for the device's next frame.
constexpr DWORD kGrabWaitMs = 2000;

// Gives the biCompression value for a device format. Any subtype other than YUY2 and MJPG is
// described as plain BI_RGB.
DWORD FourCc(VideoSubtype s) {
    switch (s) {
    case VideoSubtype::YUY2:
        return mmioFOURCC('Y', 'U', 'Y', '2');
    case VideoSubtype::MJPG:
        return mmioFOURCC('M', 'J', 'P', 'G');
    default:
        return BI_RGB;
    }
}

// Describes a device format as a bitmap header. The same header serves the format messages, the
// AVI video stream and the choice of decompressor, so a change here shows up in all three. The
// height is written as the format gives it; WM_CAP_SET_VIDEOFORMAT relies on that when it compares
// against the absolute height a caller passes.
BITMAPINFOHEADER HeaderOf(const VideoFormat& f) {
    BITMAPINFOHEADER h{};
    h.biSize = sizeof h;
    h.biWidth = f.width;
    h.biHeight = f.height;
    h.biPlanes = 1;
    h.biBitCount = static_cast<WORD>(kn::devices::BytesPerPixel(f.subtype) * 8);
    h.biCompression = FourCc(f.subtype);
    h.biSizeImage = static_cast<DWORD>(f.FrameBytes());
    return h;
}

// One device frame with its own copy of the bytes, so it can be used after the device's callback
// has returned and without holding the feed's lock.
struct Frame {
    std::vector<uint8_t> bytes;
    int64_t captureTime = 0; // nanoseconds of the tick clock
    // The device's own frame number. Sequence finds dropped frames from the gaps between these
    // numbers.
    uint64_t sequence = 0;
};

// What the device's thread hands the window's thread.
struct Feed {
    // Guards every member below except the event handle, which is set once at construction and
    // signalled without the lock.
    std::mutex lock;
    // The newest frame, replaced by each arrival. Preview and single grabs read it; they skip
    // whatever frames came in between.
    Frame latest;
    uint64_t count = 0; // frames seen since the stream started
    // True while a capture wants every frame. When it is false only `latest` is kept, so a preview
    // does not fill the queue.
    bool queueing = false;
    std::deque<Frame> queue;
    uint64_t queueLost = 0;
    // An auto-reset event shared by three sources: a new frame, the end of the device's stream and
    // a filled sound buffer. A wake therefore doesn't tell which one happened, and each waiter has
    // to look at the state again.
    HANDLE arrived = CreateEvent(nullptr, FALSE, FALSE, nullptr);
    ~Feed() { CloseHandle(arrived); }
};

// The AVI file of a capture to file: the device's frames as they come and
// the recorded sound, each in its own stream.
class CaptureFile {
public:
    ~CaptureFile() { Close(); }
    // False when the file or its streams cannot be made.
    bool Open(const std::string& name, const BITMAPINFOHEADER& video, DWORD microSecPerFrame,
              const WAVEFORMATEX* sound) {
        // The flag is set before anything can fail, so that Close balances this AVIFileInit with
        // AVIFileExit on each failing return too. Streams made before a failure are likewise
        // released by Close, through the destructor.
        AVIFileInit();
        inited_ = true;
        if (AVIFileOpen(&file_, name.c_str(), OF_CREATE | OF_WRITE, nullptr) != AVIERR_OK) {
            file_ = nullptr;
            return false;
        }
        AVISTREAMINFOW vi{};
        vi.fccType = streamtypeVIDEO;
        vi.fccHandler = video.biCompression;
        // The frame rate of an AVI stream is dwRate / dwScale. With the scale in microseconds per
        // frame and a rate of 1000000, a request of 40000 gives 25 frames a second; a request of
        // zero falls back to 66667, about 15 a second.
        vi.dwScale = microSecPerFrame ? microSecPerFrame : 66667;
        vi.dwRate = 1000000;
        vi.dwSuggestedBufferSize = video.biSizeImage;
        vi.rcFrame = {0, 0, video.biWidth, std::abs(video.biHeight)};
        BITMAPINFOHEADER format = video;
        if (AVIFileCreateStream(file_, &video_, &vi) != AVIERR_OK ||
            AVIStreamSetFormat(video_, 0, &format, sizeof format) != AVIERR_OK)
            return false;
        if (sound) {
            WAVEFORMATEX wf = *sound;
            wf.cbSize = 0;
            AVISTREAMINFOW ai{};
            ai.fccType = streamtypeAUDIO;
            // For sound, rate over scale is the number of sample blocks a second: 16-bit stereo at
            // 44100 Hz has 176400 bytes a second and a block of 4 bytes, which gives 44100.
            ai.dwScale = wf.nBlockAlign;
            ai.dwRate = wf.nAvgBytesPerSec;
            ai.dwSampleSize = wf.nBlockAlign;
            ai.dwSuggestedBufferSize = wf.nAvgBytesPerSec / 10;
            if (AVIFileCreateStream(file_, &audio_, &ai) != AVIERR_OK ||
                AVIStreamSetFormat(audio_, 0, &wf, sizeof wf) != AVIERR_OK)
                return false;
            // Sound divides by this value, so it is kept at 1 or more.
            align_ = std::max<WORD>(1, wf.nBlockAlign);
        }
        return true;
    }
    // Appends one frame at the next stream position. Each frame is marked as a key frame, since
    // the device's frames are stored one by one without reference to others.
    bool Frame(const BYTE* data, DWORD size) {
        return video_ && AVIStreamWrite(video_, frames_++, 1, const_cast<BYTE*>(data), static_cast<LONG>(size),
                                        AVIIF_KEYFRAME, nullptr, nullptr) == AVIERR_OK;
    }
    bool Sound(const BYTE* data, DWORD size) {
        // A capture without sound has no audio stream; the call then counts as a success, so the
        // caller does not take it for a failed write.
        if (!audio_)
            return true;
        // AVI sound is written and positioned in whole sample blocks, not bytes. With a 4-byte
        // block, 4410 bytes become 1102 blocks, and the 2 bytes left over are not written.
        const LONG blocks = static_cast<LONG>(size / align_);
        if (blocks == 0)
            return true;
        const bool ok = AVIStreamWrite(audio_, blocks_, blocks, const_cast<BYTE*>(data),
                                       static_cast<LONG>(blocks * align_), 0, nullptr, nullptr) == AVIERR_OK;
        blocks_ += blocks;
        return ok;
    }
    // Writes the headers and the index.
    void Close() {
        // The streams are released before the file they belong to, and AVIFileExit comes last. The
        // members are cleared afterwards, so a second call, such as the destructor's after an
        // explicit one, does nothing.
        if (audio_)
            AVIStreamRelease(audio_);
        if (video_)
            AVIStreamRelease(video_);
        if (file_)
            AVIFileRelease(file_);
        audio_ = video_ = nullptr;
        file_ = nullptr;
        if (inited_)
            AVIFileExit();
        inited_ = false;
    }

private:
    PAVIFILE file_ = nullptr;
    PAVISTREAM video_ = nullptr, audio_ = nullptr;
    LONG frames_ = 0, blocks_ = 0;
    WORD align_ = 1;
    bool inited_ = false;
};

// The state behind one capture window, created at WM_CREATE and deleted at WM_DESTROY. Handle
// turns WM_CAP_* messages into calls here. The device's stream runs only while it is needed:
// FollowNeeds derives that from `preview` and `capturing`, and Grab borrows the stream for one
// frame. Frames cross from the device's thread through `feed` alone; all other members belong to
// the window's thread and have no lock.
struct CapWindow {
    HWND hwnd = nullptr;
    std::shared_ptr<VideoDevice> device;
    int index = -1;
    // Shared with the device's frame sink, so that the lock and the event outlive the window if a
    // delivery still holds them.
    std::shared_ptr<Feed> feed = std::make_shared<Feed>();
    // Whether this window has started the device. StartStream and StopStream keep it in step,
    // which makes both harmless to repeat.
    bool streaming = false;

    CAPERRORCALLBACK onError = nullptr;
    CAPSTATUSCALLBACK onStatus = nullptr;
    CAPYIELDCALLBACK onYield = nullptr;
    CAPVIDEOCALLBACK onFrame = nullptr;
    CAPVIDEOCALLBACK onVideoStream = nullptr;
    CAPWAVECALLBACK onWaveStream = nullptr;
    CAPCONTROLCALLBACK onControl = nullptr;
    LONG_PTR user = 0;

    bool preview = false, scale = false;
    // Milliseconds between preview pictures; 66 is about 15 a second.
    UINT previewMs = 66;
    CAPTUREPARMS setup{};
    // The default recording format is PCM, mono, 11025 Hz and 8 bits: one byte per sample block
    // and 11025 bytes a second.
    WAVEFORMATEX audio{WAVE_FORMAT_PCM, 1, 11025, 11025, 1, 8, 0};
    std::string file = "C:\\CAPTURE.AVI";

    // The running or last capture.
    bool capturing = false, stop = false, writeFailed = false;
    DWORD frames = 0, dropped = 0, elapsed = 0, waveSamples = 0;
    // The sound input of a capture with sound.
    HWAVEIN soundIn = nullptr;
    std::vector<std::vector<BYTE>> soundBuffers;
    std::vector<WAVEHDR> soundHeaders;
    // Grows by one with each buffer queued and is never reset, so a smaller dwUser always means an
    // earlier place in the queue, even after buffers have gone round many times.
    DWORD_PTR soundQueued = 0; // the queue order of the buffers, in dwUser
    std::unique_ptr<CaptureFile> output; // a capture to file
    DWORD startTick = 0;

    // Drawing: the decompressor of the device's format and the picture.
    HIC decompressor = nullptr;
    BITMAPINFOHEADER decompressFrom{};
    BITMAPINFOHEADER picture{};
    std::vector<uint8_t> pixels;
    // Whether `pixels` holds a picture worth painting. While it is false, Paint fills the window
    // with black.
    bool drawn = false;
    bool singleFrameOpen = false;

    CapWindow() {
        // Members not set here stay zero, so by default a capture records no sound and has no time
        // limit. 66667 microseconds a frame is about 15 frames a second.
        setup.dwRequestMicroSecPerFrame = 66667;
        setup.wPercentDropForError = 10;
        setup.dwIndexSize = 34952;
        setup.wNumVideoRequested = 5;
        setup.wNumAudioRequested = 4;
        setup.vKeyAbort = VK_ESCAPE;
        setup.fAbortLeftMouse = TRUE;
        setup.fAbortRightMouse = TRUE;
        setup.wStepCaptureAverageFrames = 3;
        setup.AVStreamMaster = AVSTREAMMASTER_AUDIO;
    }
    ~CapWindow() {
        StopStream();
        if (decompressor)
            ICClose(decompressor);
    }

    void Error(int id, const char* text) {
        if (onError)
            onError(hwnd, id, text);
    }
    void Status(int id, const char* text) {
        if (onStatus)
            onStatus(hwnd, id, text);
    }

    // Starts the device with a sink that fills the feed. Does nothing when the stream already
    // runs; false when no device is connected or the device refuses to start.
    bool StartStream() {
        if (streaming)
            return true;
        if (!device)
            return false;
        // The sinks capture this shared pointer and not `this`, so the device's thread never
        // touches the window object.
        std::shared_ptr<Feed> feed = this->feed;
        {
            std::lock_guard<std::mutex> guard(feed->lock);
            // A count of zero means no frame of this stream has arrived. Grab depends on that when
            // it starts the stream itself, and PreviewTick uses it to avoid showing a picture from
            // the previous stream.
            feed->count = 0;
            feed->latest = Frame{};
        }
        kn::devices::VideoSink sink;
        // Called by the device with each frame. It only copies data and signals; the window's
        // callbacks run later, on the window's thread.
        sink.frame = [feed](const kn::devices::VideoFrame& f) {
            {
                std::lock_guard<std::mutex> guard(feed->lock);
                feed->latest.bytes.assign(f.data, f.data + f.size);
                feed->latest.captureTime = f.captureTime;
                feed->latest.sequence = f.sequence;
                ++feed->count;
                if (feed->queueing) {
                    // A full queue loses its oldest frame, so a slow callback costs frames and not
                    // unbounded memory. The loss appears as a gap in the sequence numbers, which
                    // Sequence counts as dropped.
                    if (feed->queue.size() >= kQueueFrames) {
                        feed->queue.pop_front();
                        ++feed->queueLost;
                    }
                    feed->queue.push_back(feed->latest);
                }
            }
            // Signalled after the lock is released, so the woken thread can take the lock at once.
            SetEvent(feed->arrived);
        };
        // The end of the stream also wakes a waiting capture, which then sees that the device has
        // stopped streaming.
        sink.ended = [feed](int) { SetEvent(feed->arrived); };
        if (device->Start(std::move(sink)) != 0)
            return false;
        streaming = true;
        return true;
    }
    void StopStream() {
        if (!streaming)
            return;
        device->Stop();
        streaming = false;
    }
    // Streams while something needs the frames.
    void FollowNeeds() {
        // Call this after each change of `preview` or `capturing`; nothing else starts the device
        // for a preview or stops it when the last need is gone.
        if (preview || capturing)
            StartStream();
        else
            StopStream();
    }

    // The latest frame newer than `after` frames, waiting for it; false when
    // none comes.
    bool NextFrame(uint64_t after, Frame* frame) {
        for (;;) {
            {
                // The count is tested before waiting, because a frame may already have arrived,
                // and again after each wake, because the event may have been left set by an older
                // frame or by sound. The time limit applies to each wait, not to the whole call.
                std::lock_guard<std::mutex> guard(feed->lock);
                if (feed->count > after) {
                    *frame = feed->latest;
                    return true;
                }
            }
            if (kn::TickWait(feed->arrived, kGrabWaitMs) != WAIT_OBJECT_0)
                return false;
        }
    }

    // The frame as a 24-bit picture in `pixels`; false when it cannot be.
    bool Decode(const Frame& frame) {
        if (!device)
            return false;
        BITMAPINFOHEADER from = HeaderOf(device->CurrentFormat());
        // Compressed frames vary in length, so the header gets the size of this very frame and not
        // the one derived from the format.
        from.biSizeImage = static_cast<DWORD>(frame.bytes.size());
        // The decompressor is kept from frame to frame and replaced only when the compression,
        // size or depth changes. biSizeImage is left out of the comparison on purpose: it differs
        // from one MJPG frame to the next and would force a new decompressor each time.
        if (!decompressor || from.biCompression != decompressFrom.biCompression ||
            from.biWidth != decompressFrom.biWidth || from.biHeight != decompressFrom.biHeight ||
            from.biBitCount != decompressFrom.biBitCount) {
            if (decompressor)
                ICClose(decompressor);
            picture = BITMAPINFOHEADER{};
            picture.biSize = sizeof picture;
            picture.biWidth = from.biWidth;
            picture.biHeight = from.biHeight;
            picture.biPlanes = 1;
            picture.biBitCount = 24;
            picture.biCompression = BI_RGB;
            // Rows of a DIB are padded to a multiple of 4 bytes. A width of 322 needs 966 bytes of
            // colour and takes 968 in memory; leaving out the padding would make the buffer too
            // small.
            picture.biSizeImage = static_cast<DWORD>(((from.biWidth * 3 + 3) & ~3) * from.biHeight);
            decompressor = ICLocate(ICTYPE_VIDEO, 0, &from, &picture, ICMODE_DECOMPRESS);
            decompressFrom = from;
            if (!decompressor || ICDecompressBegin(decompressor, &from, &picture) != ICERR_OK)
                return false;
            pixels.assign(picture.biSizeImage, 0);
        }
        return ICDecompress(decompressor, 0, &from, const_cast<uint8_t*>(frame.bytes.data()), &picture,
                            pixels.data()) == ICERR_OK;
    }

    // Draws the last decoded picture from `pixels`, stretched to the client area when scaling is
    // on and at its own size otherwise. It does no decoding, so repainting an uncovered window
    // costs little.
    void Paint(HDC dc) {
        RECT r{};
        GetClientRect(hwnd, &r);
        if (!drawn) {
            FillRect(dc, &r, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
            return;
        }
        BITMAPINFO info{};
        info.bmiHeader = picture;
        const int w = scale ? r.right : picture.biWidth, h = scale ? r.bottom : picture.biHeight;
        StretchDIBits(dc, 0, 0, w, h, 0, 0, picture.biWidth, picture.biHeight, pixels.data(), &info, DIB_RGB_COLORS,
                      SRCCOPY);
    }

    // Shows the newest frame at each preview timer tick. Frames that arrive between two ticks are
    // not shown, which is how the preview rate is kept apart from the device's rate.
    void PreviewTick() {
        Frame frame;
        {
            // The frame is copied under the lock and decoded after it, so the device's thread is
            // not held up by the decompressor.
            std::lock_guard<std::mutex> guard(feed->lock);
            if (feed->count == 0)
                return;
            frame = feed->latest;
        }
        if (Decode(frame)) {
            drawn = true;
            InvalidateRect(hwnd, nullptr, FALSE);
        }
    }

    // Turns the preview on or off. The old timer is removed first in either case. Switching off
    // also forgets the picture, so the window turns black, and lets FollowNeeds stop the device
    // unless a capture is running.
    void SetPreview(bool on) {
        preview = on;
        KillTimer(hwnd, kPreviewTimer);
        // A preview rate of zero milliseconds is raised to 1 for the timer.
        if (on)
            SetTimer(hwnd, kPreviewTimer, std::max<UINT>(1, previewMs), nullptr);
        else
            drawn = false;
        FollowNeeds();
        InvalidateRect(hwnd, nullptr, TRUE);
    }

    // Takes one frame that is newer than the call, shows it and hands it to the frame callback.
    // The device is started if need be and stopped again by FollowNeeds if nothing else uses it.
    LRESULT Grab(bool stopPreview) {
        if (!device)
            return FALSE;
        const bool wasStreaming = streaming;
        uint64_t after = 0;
        {
            std::lock_guard<std::mutex> guard(feed->lock);
            // With a running stream the current count is the mark to pass, so an older frame is
            // not returned. If 7 frames have been seen, the grab waits for the eighth. A stopped
            // stream starts again from zero, and its first frame will do.
            after = wasStreaming ? feed->count : 0;
        }
        if (!StartStream())
            return FALSE;
        Frame frame;
        const bool got = NextFrame(after, &frame);
        if (stopPreview && preview)
            SetPreview(false);
        FollowNeeds();
        if (!got) {
            Error(IDS_CAP_NO_FRAME_CAP_ERROR, "No frame was captured.");
            return FALSE;
        }
        if (Decode(frame)) {
            drawn = true;
            InvalidateRect(hwnd, nullptr, FALSE);
        }
        // The header points into the local frame, so the callback must copy what it wants to keep.
        // The callback still gets the frame when the decoder could not show it.
        if (onFrame) {
            VIDEOHDR header{};
            header.lpData = frame.bytes.data();
            header.dwBufferLength = static_cast<DWORD>(frame.bytes.size());
            header.dwBytesUsed = header.dwBufferLength;
            header.dwFlags = VHDR_DONE | VHDR_KEYFRAME;
            onFrame(hwnd, &header);
        }
        return TRUE;
    }

    bool MouseAbort() {
        MSG msg;
        // The null window makes the peek cover every window of this thread, so a click on the
        // application's own windows ends the capture as well. The message is removed and does not
        // reach the window it was meant for.
        if (setup.fAbortLeftMouse && PeekMessageA(&msg, nullptr, WM_LBUTTONDOWN, WM_LBUTTONDOWN, PM_REMOVE))
            return true;
        if (setup.fAbortRightMouse && PeekMessageA(&msg, nullptr, WM_RBUTTONDOWN, WM_RBUTTONDOWN, PM_REMOVE))
            return true;
        return false;
    }
    bool KeyAbort() {
        MSG msg;
        // Looks at the next key press without removing it and takes it out only when it is the
        // abort key; any other key stays queued for its window. A vKeyAbort of zero turns the
        // check off.
        if (setup.vKeyAbort && PeekMessageA(&msg, nullptr, WM_KEYDOWN, WM_KEYDOWN, PM_NOREMOVE) &&
            msg.wParam == (setup.vKeyAbort & 0xFF)) {
            PeekMessageA(&msg, nullptr, WM_KEYDOWN, WM_KEYDOWN, PM_REMOVE);
            return true;
        }
        return false;
    }

    // Opens the wave input in the window's audio format with the setup's
    // buffers (a tenth of a second each unless the setup sizes them) and
    // starts it; false, with the error reported, when it cannot be.
    bool StartSound() {
        WAVEFORMATEX format = audio;
        format.cbSize = 0;
        // The window accepts formats from its callers, so these fields may be zero; the buffer
        // size below divides by the block size.
        if (format.nBlockAlign == 0 || format.nSamplesPerSec == 0) {
            Error(IDS_CAP_WAVE_OPEN_ERROR, "The audio format cannot be recorded.");
            return false;
        }
        // The byte rate is recomputed, so it agrees with the other fields whatever the caller
        // stored.
        format.nAvgBytesPerSec = format.nSamplesPerSec * format.nBlockAlign;
        // The input signals the feed's event, so the wait in Sequence wakes for a filled sound
        // buffer just as it does for a frame.
        if (waveInOpen(&soundIn, WAVE_MAPPER, &format, reinterpret_cast<DWORD_PTR>(feed->arrived), 0,
                       CALLBACK_EVENT) != MMSYSERR_NOERROR) {
            soundIn = nullptr;
            Error(IDS_CAP_WAVE_OPEN_ERROR, "The sound input cannot be opened.");
            return false;
        }
        DWORD size = setup.dwAudioBufferSize ? setup.dwAudioBufferSize : format.nAvgBytesPerSec / 10;
        // Each buffer holds whole sample blocks, and at least one. For 16-bit mono at 11025 Hz a
        // tenth of a second is 2205 bytes, which is cut to 2204.
        size = std::max<DWORD>(format.nBlockAlign, size - size % format.nBlockAlign);
        const size_t count = std::clamp<UINT>(setup.wNumAudioRequested, 2, 64);
        // Both vectors get their final size before any address is passed on. The wave input keeps
        // pointers to the headers and the data, so neither vector may grow or shrink until
        // StopSound has closed the input.
        soundBuffers.assign(count, std::vector<BYTE>(size));
        soundHeaders.assign(count, WAVEHDR{});
        for (size_t i = 0; i < count; ++i) {
            WAVEHDR& h = soundHeaders[i];
            h.lpData = reinterpret_cast<LPSTR>(soundBuffers[i].data());
            h.dwBufferLength = size;
            h.dwUser = ++soundQueued;
            waveInPrepareHeader(soundIn, &h, sizeof h);
            waveInAddBuffer(soundIn, &h, sizeof h);
        }
        waveSamples = 0;
        waveInStart(soundIn);
        return true;
    }
    // Hands the filled buffers to the wave-stream callback in order; with
    // `requeue` they go back to the input.
    void PumpSound(bool requeue) {
        if (!soundIn)
            return;
        for (;;) {
            // The input fills the buffers in the order they were queued: the
            // oldest done one is next.
            WAVEHDR* next = nullptr;
            // The vector's order is not the recording order, since buffers come back at different
            // times; the smallest dwUser among the finished ones is the oldest sound.
            for (WAVEHDR& h : soundHeaders)
                if ((h.dwFlags & WHDR_DONE) && (!next || h.dwUser < next->dwUser))
                    next = &h;
            if (!next)
                return;
            if (next->dwBytesRecorded) {
                // Counts sample blocks, not bytes: 2204 bytes of 16-bit mono add 1102.
                waveSamples += next->dwBytesRecorded / std::max<WORD>(1, audio.nBlockAlign);
                if (onWaveStream)
                    onWaveStream(hwnd, next);
                if (output && !output->Sound(reinterpret_cast<const BYTE*>(next->lpData), next->dwBytesRecorded))
                    WriteFailed();
            }
            // Only the done bit is cleared. The prepared bit has to stay, or the buffer could not
            // be queued again without another prepare call. Clearing the done bit also ends the
            // loop when the buffers are not requeued.
            next->dwFlags &= ~WHDR_DONE;
            next->dwBytesRecorded = 0;
            next->dwUser = ++soundQueued;
            if (requeue)
                waveInAddBuffer(soundIn, next, sizeof *next);
        }
    }
    void StopSound() {
        if (!soundIn)
            return;
        // Stopping returns the partly filled buffer, and the first pump delivers that last piece
        // of sound. The reset then returns the buffers still waiting, which must happen before
        // they can be unprepared and their memory freed.
        waveInStop(soundIn);
        PumpSound(false);
        waveInReset(soundIn);
        PumpSound(false);
        for (WAVEHDR& h : soundHeaders)
            waveInUnprepareHeader(soundIn, &h, sizeof h);
        waveInClose(soundIn);
        soundIn = nullptr;
        soundHeaders.clear();
        soundBuffers.clear();
    }

    // The streaming capture on this thread: every frame to the video-stream
    // callback, the status with each, the yield and capture-control
    // callbacks between them, until the limit, an abort or a stop.
    // A write that fails (a full disk) ends the capture; what was written
    // stays readable.
    void WriteFailed() {
        // Reports the failure only once: a pass of the loop can write several frames and sound
        // buffers, and `stop` is already set after the first failure. `writeFailed` is set
        // regardless, so a failure after a requested stop still counts.
        if (!stop)
            Error(IDS_CAP_FILE_WRITE_ERROR, "The capture file cannot be written. The disk may be full.");
        stop = true;
        writeFailed = true;
    }

    // `toFile`: the frames and the sound also go into the capture file.
    LRESULT Sequence(bool toFile) {
        // The callbacks run in the middle of a capture and may send messages to this window; a
        // second sequence asked for from there is refused.
        if (!device || capturing)
            return FALSE;
        VideoFormat f = device->CurrentFormat();
        if (setup.dwRequestMicroSecPerFrame) {
            // The frame time as a fraction of a second.
            f.intervalNum = setup.dwRequestMicroSecPerFrame;
            f.intervalDen = 1000000;
            // One million has no prime factors other than 2 and 5, so dividing these out reduces
            // the fraction fully. A request of 40000 microseconds becomes 1/25; 66667 shares no
            // factor with a million and stays 66667/1000000.
            for (uint32_t d : {5u, 2u})
                while (f.intervalNum % d == 0 && f.intervalDen % d == 0)
                    f.intervalNum /= d, f.intervalDen /= d;
        }
        const bool wasPreview = preview;
        // The stream is stopped before the format changes, and StartStream begins it anew with the
        // requested frame time.
        StopStream();
        if (device->SetFormat(f) != 0) {
            Error(IDS_CAP_DRIVER_ERROR, "The capture driver does not take the frame rate.");
            FollowNeeds();
            return FALSE;
        }
        frames = dropped = elapsed = waveSamples = 0;
        // Cleared before the first callback, so a WM_CAP_STOP sent from the status or preroll
        // callback is still honoured: the loop below then ends before its first pass. A stop sent
        // before the sequence has no effect on it.
        stop = false;
        // From here on each way out also sends IDS_CAP_END, so a caller can pair the two. The
        // refused frame rate above returns before the pair begins.
        Status(IDS_CAP_BEGIN, "Capture start");
        // The preroll call lets the application hold back the start until it is ready. A result of
        // zero cancels the capture before the file is created.
        if (onControl && !onControl(hwnd, CONTROLCALLBACK_PREROLL)) {
            Status(IDS_CAP_END, "Capture end");
            FollowNeeds();
            return FALSE;
        }
        writeFailed = false;
        if (toFile) {
            output = std::make_unique<CaptureFile>();
            const bool sound = setup.fCaptureAudio && audio.nBlockAlign && audio.nSamplesPerSec;
            WAVEFORMATEX wf = audio;
            wf.nAvgBytesPerSec = wf.nSamplesPerSec * wf.nBlockAlign;
            if (!output->Open(file, HeaderOf(f), setup.dwRequestMicroSecPerFrame, sound ? &wf : nullptr)) {
                output.reset();
                Error(IDS_CAP_FILE_OPEN_ERROR, "The capture file cannot be created.");
                Status(IDS_CAP_END, "Capture end");
                FollowNeeds();
                return FALSE;
            }
        }
        {
            // The queue is emptied and switched on before the device starts, so the very first
            // frame is captured.
            std::lock_guard<std::mutex> guard(feed->lock);
            feed->queue.clear();
            feed->queueLost = 0;
            feed->queueing = true;
        }
        capturing = true;
        if (!StartStream()) {
            capturing = false;
            output.reset();
            Error(IDS_CAP_VIDEO_OPEN_ERROR, "The capture device cannot be opened.");
            Status(IDS_CAP_END, "Capture end");
            FollowNeeds();
            return FALSE;
        }
        // The result is not tested: when the sound input fails, the error has been reported and
        // the pictures are captured without sound. PumpSound and StopSound do nothing then, since
        // `soundIn` is null.
        if (setup.fCaptureAudio)
            StartSound();
        startTick = GetTickCount();
        int64_t firstTime = -1;
        uint64_t firstSequence = 0;
        // Zero means no limit, whether the limit is switched off or set to zero seconds. A limit
        // of 5 seconds gives 5000.
        const DWORD limitMs = setup.fLimitEnabled ? setup.wTimeLimit * 1000u : 0;
        // Each pass takes the frames that have arrived, delivers them, delivers the sound, and
        // then asks every source that may end the capture. The window's messages are not
        // dispatched here; that is left to the yield callback.
        while (!stop) {
            std::deque<Frame> ready;
            uint64_t lost = 0;
            {
                std::lock_guard<std::mutex> guard(feed->lock);
                // Swapping empties the queue in one step, so the lock is free while the callbacks
                // and the file writes run and the device can go on delivering.
                ready.swap(feed->queue);
                lost = feed->queueLost;
            }
            for (Frame& frame : ready) {
                if (firstTime < 0) {
                    firstTime = frame.captureTime;
                    firstSequence = frame.sequence;
                }
                ++frames;
                // Frames the device numbered minus frames received. If the first frame is number
                // 10 and the third one received is number 14, five were due and three came: 14 -
                // 10 + 1 - 3 = 2 dropped.
                dropped = static_cast<DWORD>(frame.sequence - firstSequence + 1 - frames);
                VIDEOHDR header{};
                header.lpData = frame.bytes.data();
                header.dwBufferLength = static_cast<DWORD>(frame.bytes.size());
                header.dwBytesUsed = header.dwBufferLength;
                // Nanoseconds to milliseconds, counted from the first frame, which is thus at 0; a
                // frame 66667000 ns later is at 66.
                header.dwTimeCaptured = static_cast<DWORD>((frame.captureTime - firstTime) / 1000000);
                header.dwFlags = VHDR_DONE | VHDR_KEYFRAME;
                if (onVideoStream)
                    onVideoStream(hwnd, &header);
                if (output && !output->Frame(frame.bytes.data(), header.dwBytesUsed))
                    WriteFailed();
                char text[64];
                std::snprintf(text, sizeof text, "%lu frames captured", static_cast<unsigned long>(frames));
                Status(IDS_CAP_STAT_VIDEOCURRENT, text);
            }
            (void)lost;
            PumpSound(true);
            // Unsigned subtraction gives the right difference even when the tick count wraps round
            // to zero during the capture.
            elapsed = GetTickCount() - startTick;
            if (limitMs && elapsed >= limitMs)
                break;
            if (KeyAbort() || MouseAbort())
                break;
            // A result of zero from the yield callback, or from the control callback below, ends
            // the capture normally: the file is completed and the sequence reports success.
            if (onYield && !onYield(hwnd))
                break;
            if (onControl && !onControl(hwnd, CONTROLCALLBACK_CAPTURING))
                break;
            if (!device->Streaming()) {
                Error(IDS_CAP_VIDEO_OPEN_ERROR, "The capture device went away.");
                break;
            }
            // Wakes early for a frame, for sound or for the end of the stream. The limit of 10 ms
            // keeps the abort keys, the time limit and the yield callback served when the device
            // delivers nothing.
            kn::TickWait(feed->arrived, 10);
        }
        elapsed = GetTickCount() - startTick;
        // This order matters: StopSound still delivers the last buffers to the file, and only then
        // does the reset complete and close it. The file is therefore finished before IDS_CAP_END
        // tells the application so.
        StopSound();
        output.reset();
        {
            std::lock_guard<std::mutex> guard(feed->lock);
            // Frames that arrived after the last pass are discarded, not delivered.
            feed->queueing = false;
            feed->queue.clear();
        }
        capturing = false;
        Status(IDS_CAP_END, "Capture end");
        preview = wasPreview;
        FollowNeeds();
        // Only a failed write makes a finished capture return FALSE; an abort, a lost device or
        // the time limit returns TRUE.
        return writeFailed ? FALSE : TRUE;
    }

    // Carries out a capture message and returns its result. Messages in the range that have no
    // case here give 0. Requests that would change the device or the setup under a running capture
    // are refused, since the loop in Sequence uses both.
    LRESULT Handle(UINT message, WPARAM wParam, LPARAM lParam) {
        switch (message) {
        case WM_CAP_SET_CALLBACK_ERROR:
            onError = reinterpret_cast<CAPERRORCALLBACK>(lParam);
            return TRUE;
        case WM_CAP_SET_CALLBACK_STATUS:
            onStatus = reinterpret_cast<CAPSTATUSCALLBACK>(lParam);
            return TRUE;
        case WM_CAP_SET_CALLBACK_YIELD:
            onYield = reinterpret_cast<CAPYIELDCALLBACK>(lParam);
            return TRUE;
        case WM_CAP_SET_CALLBACK_FRAME:
            onFrame = reinterpret_cast<CAPVIDEOCALLBACK>(lParam);
            return TRUE;
        case WM_CAP_SET_CALLBACK_VIDEOSTREAM:
            onVideoStream = reinterpret_cast<CAPVIDEOCALLBACK>(lParam);
            return TRUE;
        case WM_CAP_SET_CALLBACK_WAVESTREAM:
            onWaveStream = reinterpret_cast<CAPWAVECALLBACK>(lParam);
            return TRUE;
        case WM_CAP_SET_CALLBACK_CAPCONTROL:
            onControl = reinterpret_cast<CAPCONTROLCALLBACK>(lParam);
            return TRUE;
        case WM_CAP_GET_USER_DATA:
            return user;
        case WM_CAP_SET_USER_DATA:
            user = lParam;
            return TRUE;
        case WM_CAP_DRIVER_CONNECT: {
            if (capturing)
                return FALSE;
            auto devices = kn::dshow::VideoInputDevices();
            const size_t n = static_cast<size_t>(wParam);
            // The index is checked before the current device is let go, so a bad index leaves the
            // existing connection as it was.
            if (wParam >= kMaxDrivers || n >= devices.size())
                return FALSE;
            // Stops the preview and the stream on the old device before the new one takes its
            // place. A new connection thus begins with the preview off.
            Disconnect();
            device = devices[n];
            index = static_cast<int>(n);
            return TRUE;
        }
        case WM_CAP_DRIVER_DISCONNECT:
            if (!device || capturing)
                return FALSE;
            Disconnect();
            return TRUE;
        case WM_CAP_DRIVER_GET_NAME:
        case WM_CAP_DRIVER_GET_VERSION: {
            if (!device || !lParam || wParam == 0)
                return FALSE;
            const std::string text = message == WM_CAP_DRIVER_GET_NAME ? device->Name() : "";
            std::snprintf(reinterpret_cast<char*>(lParam), wParam, "%s", text.c_str());
            return TRUE;
        }
        case WM_CAP_DRIVER_GET_CAPS: {
            if (!device || !lParam || wParam < sizeof(CAPDRIVERCAPS))
                return FALSE;
            CAPDRIVERCAPS caps{};
            caps.wDeviceIndex = static_cast<UINT>(index);
            caps.fHasDlgVideoFormat = FALSE;
            caps.fHasDlgVideoSource = FALSE;
            caps.fCaptureInitialized = TRUE;
            std::memcpy(reinterpret_cast<void*>(lParam), &caps, sizeof caps);
            return TRUE;
        }
        case WM_CAP_FILE_SET_CAPTURE_FILE:
            if (!lParam)
                return FALSE;
            file = reinterpret_cast<const char*>(lParam);
            return TRUE;
        case WM_CAP_FILE_GET_CAPTURE_FILE:
            if (!lParam || wParam == 0)
                return FALSE;
            std::snprintf(reinterpret_cast<char*>(lParam), wParam, "%s", file.c_str());
            return TRUE;
        case WM_CAP_FILE_ALLOCATE: {
            // Creates the capture file at the size in lParam, in bytes. CREATE_ALWAYS empties a
            // file that exists already, so its former contents are lost.
            HANDLE h = CreateFile(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                                   nullptr);
            if (h == INVALID_HANDLE_VALUE)
                return FALSE;
            LARGE_INTEGER size;
            size.QuadPart = static_cast<LONGLONG>(lParam);
            const BOOL ok = SetFilePointerEx(h, size, nullptr, FILE_BEGIN) && SetEndOfFile(h);
            CloseHandle(h);
            return ok;
        }
        case WM_CAP_SET_AUDIOFORMAT:
            if (!lParam || wParam < sizeof(PCMWAVEFORMAT))
                return FALSE;
            std::memcpy(&audio, reinterpret_cast<const void*>(lParam), std::min<size_t>(wParam, sizeof audio));
            // A caller may pass the shorter PCMWAVEFORMAT, which ends before cbSize; without this
            // line the value of an earlier format would remain there.
            if (wParam < sizeof audio)
                audio.cbSize = 0;
            return audio.wFormatTag == WAVE_FORMAT_PCM;
        case WM_CAP_GET_AUDIOFORMAT:
            // A null pointer asks for the size needed, so that a caller can allocate the buffer
            // first.
            if (!lParam)
                return sizeof audio;
            std::memcpy(reinterpret_cast<void*>(lParam), &audio, std::min<size_t>(wParam, sizeof audio));
            return std::min<size_t>(wParam, sizeof audio);
        case WM_CAP_DLG_VIDEOFORMAT:
        case WM_CAP_DLG_VIDEOSOURCE:
        case WM_CAP_DLG_VIDEODISPLAY:
            return FALSE; // the devices' drivers have no dialogs of their own here
        case WM_CAP_GET_VIDEOFORMAT: {
            if (!device)
                return 0;
            const BITMAPINFOHEADER h = HeaderOf(device->CurrentFormat());
            // The full header size is returned whether or not anything is copied, so the same
            // message serves to ask for the size and to fetch the format.
            if (lParam && wParam)
                std::memcpy(reinterpret_cast<void*>(lParam), &h, std::min<size_t>(wParam, sizeof h));
            return sizeof h;
        }
        case WM_CAP_SET_VIDEOFORMAT: {
            if (!device || capturing || !lParam || wParam < sizeof(BITMAPINFOHEADER))
                return FALSE;
            const auto* h = reinterpret_cast<const BITMAPINFOHEADER*>(lParam);
            // Only a format the device lists is accepted, matched by compression, depth, width and
            // height. The absolute height lets a caller pass a top-down header.
            for (const VideoFormat& f : device->Formats()) {
                const BITMAPINFOHEADER offered = HeaderOf(f);
                if (offered.biCompression == h->biCompression && offered.biBitCount == h->biBitCount &&
                    offered.biWidth == h->biWidth && offered.biHeight == std::abs(h->biHeight)) {
                    VideoFormat to = f;
                    const VideoFormat now = device->CurrentFormat();
                    // A bitmap header carries no frame rate, so the present one is kept across the
                    // change.
                    to.intervalNum = now.intervalNum;
                    to.intervalDen = now.intervalDen;
                    const bool was = streaming;
                    StopStream();
                    const bool ok = device->SetFormat(to) == 0;
                    // The stream resumes whether or not the device took the format, so a refused
                    // change does not leave a preview frozen.
                    if (was)
                        FollowNeeds();
                    return ok;
                }
            }
            return FALSE;
        }
        case WM_CAP_SET_PREVIEW:
            if (!device)
                return FALSE;
            SetPreview(wParam != 0);
            return TRUE;
        case WM_CAP_SET_OVERLAY:
            return wParam ? FALSE : TRUE; // no overlay hardware
        // The rate is stored even when the preview is off and used at the next start. For a
        // running preview, SetTimer with the same id replaces the interval.
        case WM_CAP_SET_PREVIEWRATE:
            previewMs = static_cast<UINT>(wParam);
            if (preview)
                SetTimer(hwnd, kPreviewTimer, std::max<UINT>(1, previewMs), nullptr);
            return TRUE;
        case WM_CAP_SET_SCALE:
            scale = wParam != 0;
            InvalidateRect(hwnd, nullptr, TRUE);
            return TRUE;
        case WM_CAP_GET_STATUS: {
            if (!lParam || wParam < sizeof(CAPSTATUS))
                return FALSE;
            CAPSTATUS st{};
            if (device) {
                const VideoFormat f = device->CurrentFormat();
                st.uiImageWidth = static_cast<UINT>(f.width);
                st.uiImageHeight = static_cast<UINT>(f.height);
            }
            st.fLiveWindow = preview;
            st.fScale = scale;
            st.fCapFileExists = GetFileAttributes(file.c_str()) != INVALID_FILE_ATTRIBUTES;
            st.dwCurrentVideoFrame = frames;
            st.dwCurrentVideoFramesDropped = dropped;
            st.dwCurrentWaveSamples = waveSamples;
            st.fAudioHardware = waveInGetNumDevs() > 0;
            // Live while a capture runs, and afterwards the length of the last one.
            st.dwCurrentTimeElapsedMS = capturing ? GetTickCount() - startTick : elapsed;
            st.fCapturingNow = capturing;
            std::memcpy(reinterpret_cast<void*>(lParam), &st, sizeof st);
            return TRUE;
        }
        case WM_CAP_GRAB_FRAME:
        case WM_CAP_GRAB_FRAME_NOSTOP:
            return Grab(message == WM_CAP_GRAB_FRAME);
        case WM_CAP_SEQUENCE_NOFILE:
            return Sequence(false);
        case WM_CAP_SEQUENCE:
            return Sequence(true);
        case WM_CAP_SET_SEQUENCE_SETUP:
            if (!lParam || wParam < sizeof(CAPTUREPARMS) || capturing)
                return FALSE;
            std::memcpy(&setup, reinterpret_cast<const void*>(lParam), sizeof setup);
            return TRUE;
        case WM_CAP_GET_SEQUENCE_SETUP:
            if (!lParam || wParam < sizeof(CAPTUREPARMS))
                return FALSE;
            std::memcpy(reinterpret_cast<void*>(lParam), &setup, sizeof setup);
            return TRUE;
        // Only sets the flag; the capture ends when the loop next tests it. Since that loop
        // occupies the window's thread, the message arrives through one of the callbacks or the
        // messages they dispatch. Both messages act alike.
        case WM_CAP_STOP:
        case WM_CAP_ABORT:
            stop = true;
            return TRUE;
        case WM_CAP_SINGLE_FRAME_OPEN:
            if (!device)
                return FALSE;
            singleFrameOpen = true;
            frames = 0;
            return TRUE;
        // Counts a frame only when the grab succeeds, and leaves a running preview on.
        case WM_CAP_SINGLE_FRAME:
            if (!singleFrameOpen)
                return FALSE;
            if (!Grab(false))
                return FALSE;
            ++frames;
            return TRUE;
        case WM_CAP_SINGLE_FRAME_CLOSE:
            if (!singleFrameOpen)
                return FALSE;
            singleFrameOpen = false;
            return TRUE;
        }
        return 0;
    }

    void Disconnect() {
        // The preview is switched off while the device is still there, since stopping the stream
        // needs it; only then is the reference dropped.
        if (preview)
            SetPreview(false);
        StopStream();
        device.reset();
        index = -1;
        drawn = false;
    }
};

// Reads the object stored in the window's extra bytes. Null before WM_CREATE and after WM_DESTROY;
// use it only on windows of the capture class.
CapWindow* Of(HWND hwnd) { return reinterpret_cast<CapWindow*>(GetWindowLongPtrA(hwnd, 0)); }

LRESULT CALLBACK CaptureWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    CapWindow* w = Of(hwnd);
    // Some messages come before WM_CREATE, while the extra bytes are still zero; they take the
    // default path below, as do those after WM_DESTROY.
    if (message == WM_CREATE) {
        w = new CapWindow;
        w->hwnd = hwnd;
        SetWindowLongPtrA(hwnd, 0, reinterpret_cast<LONG_PTR>(w));
        return 0;
    }
    if (!w)
        return DefWindowProcA(hwnd, message, wParam, lParam);
    if (message >= WM_CAP_START && message <= WM_CAP_SET_CALLBACK_CAPCONTROL)
        return w->Handle(message, wParam, lParam);
    switch (message) {
    case WM_TIMER:
        // Ticks during a capture are ignored, which leaves the thread's time to the streaming
        // loop.
        if (wParam == kPreviewTimer && w->preview && !w->capturing)
            w->PreviewTick();
        return 0;
    case WM_ERASEBKGND:
        return 1;
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(hwnd, &ps);
        w->Paint(dc);
        EndPaint(hwnd, &ps);
        return 0;
    }
    case WM_DESTROY:
        KillTimer(hwnd, kPreviewTimer);
        // The pointer is cleared before the object is deleted, so a message that arrives later
        // finds null and not freed memory.
        SetWindowLongPtrA(hwnd, 0, 0);
        delete w;
        return 0;
    }
    return DefWindowProcA(hwnd, message, wParam, lParam);
}

void RegisterCaptureClass() {
    // Every window creation calls this; the flag makes the class register once, even when two
    // threads create windows at the same time.
    static std::once_flag once;
    std::call_once(once, [] {
        WNDCLASSA wc{};
        wc.style = CS_DBLCLKS;
        wc.lpfnWndProc = CaptureWindowProc;
        // Room for the CapWindow pointer. Windows sets the extra bytes to zero, and the null test
        // in the window procedure depends on it.
        wc.cbWndExtra = sizeof(LONG_PTR);
        // The module that contains this code, which need not be the executable. Window creation
        // looks the class up with the same value.
        wc.hInstance = kn::ModuleFromAddress(reinterpret_cast<const void*>(&RegisterCaptureClass));
        wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
        wc.lpszClassName = kWindowClass;
        RegisterClassA(&wc);
    });
}

} // namespace

HWND capCreateCaptureWindowA(LPCSTR lpszWindowName, DWORD dwStyle, int x, int y, int nWidth, int nHeight,
                             HWND hwndParent, int nID) {
    RegisterCaptureClass();
    return CreateWindowExA(0, kWindowClass, lpszWindowName ? lpszWindowName : "", dwStyle, x, y, nWidth, nHeight,
                           hwndParent, reinterpret_cast<HMENU>(static_cast<INT_PTR>(nID)),
                           kn::ModuleFromAddress(reinterpret_cast<const void*>(&RegisterCaptureClass)), nullptr);
}

// Indexes the same device list as WM_CAP_DRIVER_CONNECT, so an index that works here names the
// device to connect. Either text may be skipped with a null pointer or a size of zero; longer
// texts are cut to fit, with their terminating zero.
BOOL capGetDriverDescriptionA(UINT wDriverIndex, LPSTR lpszName, int cbName, LPSTR lpszVer, int cbVer) {
    if (wDriverIndex >= kMaxDrivers)
        return FALSE;
    auto devices = kn::dshow::VideoInputDevices();
    if (wDriverIndex >= devices.size())
        return FALSE;
    if (lpszName && cbName > 0)
        std::snprintf(lpszName, static_cast<size_t>(cbName), "%s", devices[wDriverIndex]->Name().c_str());
    if (lpszVer && cbVer > 0)
        std::snprintf(lpszVer, static_cast<size_t>(cbVer), "%s", "Version: 1.0");
    return TRUE;
}

BOOL capReportError(HWND hwnd, int nID, LPCSTR lpsz) {
    char name[32] = {};
    // The class is checked before the extra bytes are read: in a window of another class they
    // would hold something else, or not exist. FALSE also results when no error callback is set,
    // so the caller learns that nobody was told.
    if (!hwnd || !IsWindow(hwnd) || !GetClassNameA(hwnd, name, sizeof name) || std::strcmp(name, kWindowClass) != 0)
        return FALSE;
    CapWindow* w = Of(hwnd);
    if (!w || !w->onError)
        return FALSE;
    w->onError(hwnd, nID, lpsz ? lpsz : "");
    return TRUE;
}
