// Instant preview: a range played at once without preview files. A plain
// clip plays straight from its file through the video library's player;
// anything else is rendered frame by frame while the playback engine keeps
// the time, draws the frames and plays the sound. One instant preview runs
// at a time.

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <new>

#include "media/playback/playbackplug/PlayEngine.h"
#include "media/render/renderhost/Preview.h"
#include "media/render/renderhost/RenderEngine.h"
#include "platform/kernel/Handles.h"
#include "platform/kernel/Threads.h"
#include "platform/user/DueSources.h"
#include "platform/suite/z32comm/ErrInfo.h"
#include "platform/suite/z32video/Z32Video.h"
#include "platform/user/Messages.h"
#include "platform/user/Timers.h"
#include "platform/user/Window.h"

namespace zp {

namespace {

constexpr int kModInstant = 19202;
constexpr UINT_PTR kTimer = 1;

// One preview from begin to end. A non-null player means the clip's file is played as it is;
// otherwise video and audio hold render handles, and VideoProc, AudioProc and EndProc reach the
// object through the user pointer given to vePlay. Close frees it once the playback has let go of
// it.
struct Instant {
    HWND window = nullptr;
    // Positions are in preview frames, with end one past the last frame played; frameUs is the
    // length of a frame in microseconds.
    int start = 0, end = 0, first = 0, frameUs = 0;
    bool clip = false;
    std::atomic<int> loop{0};
    int value64 = 0;
    PREVIEWNOTIFYPROC notify = nullptr;
    bool hasVideo = false, hasAudio = false;
    BITMAPINFOHEADER header{};
    WAVEFORMATEX wave{};
    int slot = 0;
    std::atomic<bool> running{false}; // from vePlay until the end procedure
    std::atomic<int> reached{-1};     // the frame after the last one shown or heard
    // clipVideo and clipAudio record which family of render calls opened the handle beside them,
    // since reading and closing must go through the same family.
    void* video = nullptr;
    bool clipVideo = false;
    void* audio = nullptr;
    bool clipAudio = false;
    int samplesPerFrame = 0;
    VIOFILEINFO* file = nullptr;
    void* player = nullptr;
    bool fileEnded = false; // the player's end notice came
    std::atomic<bool> active{true};
    // The window's earlier user data, put back by Close when userSet is true.
    LONG_PTR oldUser = 0;
    bool userSet = false;
};

// What the callbacks, the timer and the window procedure share.
struct State {
    std::mutex lock; // begin and end
    std::atomic<bool> busy{false};
    // Manual-reset event that is set while nothing plays. zpInstantPreview resets it; EndProc,
    // FilePlayProc or a failed start sets it again.
    std::atomic<HANDLE> done{nullptr};
    std::atomic<bool> guard{false};
    // Null while the window still has its own procedure.
    std::atomic<WNDPROC> oldProc{nullptr};
};
State& S() {
    // Allocated once and not deleted, so a callback that arrives while static objects are being
    // destroyed still finds it.
    static State* s = new State;
    return *s;
}

bool FrameTime(const Instant& p, int frame, int* time) {
    return Time(DSTIME_FRAMETIME, 0, 0, time, frame, p.frameUs);
}

// Code 3 carries a time, code 1 tells of the end. The context is null except in EndProc's code 1,
// which passes the preview itself.
void Report(void* context, const Instant& p, int code, int value) {
    if (p.notify)
        p.notify(context, code, value);
}

// A file that has video but whose video is not wanted counts in its own
// frames; the preview counts in frames of its duration.
int FileToPreview(const Instant& p, int position) {
    if (p.file->wHasVideo && !p.hasVideo) {
        // dwRate counts frames per 1000 seconds, hence the factor of 10^9. With 40000 us per frame
        // and a rate of 30000, d is 1.2 * 10^9 and file frame 30 becomes preview frame 25. The
        // arithmetic is 64-bit because the product leaves the int range from position 3 on.
        long long d = static_cast<long long>(p.frameUs) * p.file->dwRate;
        return d > 0 ? static_cast<int>(static_cast<long long>(position) * 1000000000LL / d) : position;
    }
    // Without video the position counts samples: at 1764 samples per frame, 17640 is preview frame
    // 10.
    if (!p.file->wHasVideo && p.samplesPerFrame > 0)
        return position / p.samplesPerFrame;
    return position;
}

void ReportFrame(const Instant& p, int frame) {
    int time = 0;
    if (FrameTime(p, frame, &time))
        Report(nullptr, p, 3, time);
}

// ---- the playback engine's procedures ------------------------------------------

void* CALLBACK VideoProc(int code, INT_PTR value, void* user) {
    auto* p = static_cast<Instant*>(user);
    if (code == -1)
        return reinterpret_cast<void*>(value); // the engine draws the rendered frame
    // A frame was shown. reached holds the one after it, so after frame 9 it is 10, and EndProc
    // can report the end of what was really seen.
    if (code == -3) {
        p->reached = static_cast<int>(value) + 1;
        ReportFrame(*p, p->reached);
        return nullptr;
    }
    // A positive code asks for the picture of frame number value; null tells the engine there is
    // none.
    if (code <= 0 || !p->video)
        return nullptr;
    int time = 0;
    if (!FrameTime(*p, static_cast<int>(value), &time))
        return nullptr;
    BITMAPINFOHEADER* frame = nullptr;
    BYTE* mask = nullptr;
    int pass = 0;
    int got = p->clipVideo ? zrGetClipVideo(p->video, time, &frame, &mask, 0, &pass)
                           : zrGetVideo(p->video, time, &frame, &mask, 0, &pass);
    return got ? frame : nullptr;
}

int CALLBACK AudioProc(int, int block, void* user, DWORD* bytes, void* buffer) {
    auto* p = static_cast<Instant*>(user);
    if (!p->audio || !bytes || !buffer || p->samplesPerFrame <= 0)
        return 0;
    // Bytes in one preview frame of sound: 16 bits * 1764 samples * 2 channels / 8 = 7056. A block
    // that would not fit the engine's buffer is refused whole rather than cut.
    DWORD want = static_cast<DWORD>(p->wave.wBitsPerSample) * p->samplesPerFrame * p->wave.nChannels / 8;
    if (want > *bytes)
        return 0;
    unsigned char* data = nullptr;
    // Blocks are one preview frame long, so block 10 starts at sample 17640 when a frame has 1764
    // samples.
    int first = block * p->samplesPerFrame;
    int got = p->clipAudio ? zrGetClipAudio(p->audio, first, p->samplesPerFrame, &data)
                           : zrGetAudio(p->audio, first, p->samplesPerFrame, &data, 0);
    if (!got || !data)
        return 0;
    std::memcpy(buffer, data, want);
    *bytes = want;
    // With video, VideoProc keeps reached; for sound alone the block number is the only progress
    // there is.
    if (!p->video)
        p->reached = block + 1;
    return 1;
}

int CALLBACK EndProc(int, VePlayEndInfo* info) {
    auto* p = info ? static_cast<Instant*>(info->pUser1) : nullptr;
    if (!p)
        return 1;
    // The engine calls this under its slot's lock: the position is the one
    // last shown rather than asked for.
    int frame = p->reached >= 0 ? p->reached.load() : p->end;
    int time = 0;
    if (!FrameTime(*p, frame, &time))
        time = 0;
    Report(nullptr, *p, 3, time);
    // Set after the report: the end waits for it before it frees the object.
    bool active = p->active;
    // Close clears active before it stops the playback, so a preview that is being ended sends no
    // code 1, while one that runs out does.
    if (active)
        Report(p, *p, 1, 0);
    // Cleared before the event is set, because Close may delete the object as soon as its wait
    // returns.
    p->running = false;
    if (HANDLE done = S().done.load())
        SetEvent(done); // the last touch of the object
    return 1;
}

// ---- the position timer and the file player's end notice ---------------------------

void CALLBACK PositionTimer(HWND window, UINT, UINT_PTR, DWORD) {
    State& s = S();
    // If a notify procedure pumps messages, another timer tick can come in during the report; the
    // nested call then leaves at once.
    if (s.guard.exchange(true))
        return;
    auto* p = reinterpret_cast<Instant*>(GetWindowLongPtr(window, GWLP_USERDATA));
    // Once the end was reported the timer stays silent, so no older position follows the final
    // one.
    if (p && !p->fileEnded) {
        int position = 0;
        bool ok;
        if (p->player) {
            ok = zVideoPlayAction(p->file, ZVPLAY_POSITION, reinterpret_cast<INT_PTR>(&position), 0, 0,
                                  p->player) > 0;
            position = FileToPreview(*p, position);
        } else {
            // The slot belongs to this preview only while it plays, so it is not asked at other
            // times.
            ok = p->running && vePlayGetCurPos(p->slot, &position);
        }
        if (ok)
            ReportFrame(*p, position);
    }
    s.guard = false;
}

LRESULT CALLBACK FilePlayProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    State& s = S();
    // Read before the notice is handled: a notify procedure that ends the preview there clears
    // oldProc and frees the object, and the message must still reach the old procedure.
    WNDPROC old = s.oldProc.load();
    if (message == WM_COMMAND && HIWORD(wParam) == ZVPLAY_ENDNOTICE) {
        auto* p = reinterpret_cast<Instant*>(GetWindowLongPtr(window, GWLP_USERDATA));
        // fileEnded lets just the first notice of a play through; zpInstantPreview clears it for
        // the next one.
        if (p && p->player && !p->fileEnded) {
            p->fileEnded = true;
            int end = p->end;
            // For a sound-only file end is already in preview frames, so it must not go through
            // the division by samplesPerFrame.
            if (p->file->wHasVideo && !p->hasVideo)
                end = FileToPreview(*p, end);
            ReportFrame(*p, end);
            if (HANDLE done = s.done.load())
                SetEvent(done);
            Report(nullptr, *p, 1, 0);
        }
    }
    return old ? CallWindowProc(old, window, message, wParam, lParam)
               : DefWindowProc(window, message, wParam, lParam);
}

// ---- begin ---------------------------------------------------------------------------

int HostInt(int item, int property, bool* ok) {
    DSQUERYPROP q{};
    q.nSize = sizeof q;
    q.nProperty = property;
    q.nItem = item;
    int v = 0;
    // The host is handed the address of a pointer to the answer, not the address of the answer
    // itself.
    int* cell = &v;
    *ok = Host(DSOP_PROPERTY, &q, &cell) != 0;
    return v;
}

void CloseFile(Instant& p) {
    // Each part is checked on its own, so a half-opened file can be closed too. The player goes
    // first because its calls still need the file record.
    if (p.player) {
        zVideoPlayAction(p.file, ZVPLAY_STOP, 0, 0, 0, p.player);
        zVideoPlayEnd(p.file, p.player);
        p.player = nullptr;
    }
    // The exchange empties oldProc, so a second call does not set the window's procedure again.
    if (WNDPROC old = S().oldProc.exchange(nullptr))
        SetWindowLongPtr(p.window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(old));
    if (p.file) {
        zVideoFreeFileInfo(p.file);
        delete p.file;
        p.file = nullptr;
    }
}

// The clip's file played as it is, when neither its picture nor its sound
// needs rendering. False when the render way is to be taken; a failed
// allocation also sets *failed.
bool TryFilePlay(Instant& p, const DSINSTANTPREVIEW& r, bool* failed) {
    // A request with sound alone carries the item number in nProject.
    int item = r.pClipVideo ? r.pClipVideo->nItem : r.pClipAudio->nProject;
    bool ok = true;
    // Either a nonzero answer or a failed query sends the preview to the render way.
    if (p.hasVideo && (HostInt(item, DSPROP_RENDERVIDEO, &ok) != 0 || !ok))
        return false;
    if (p.hasAudio && (HostInt(item, DSPROP_RENDERAUDIO, &ok) != 0 || !ok))
        return false;
    char path[MAX_PATH] = {};
    DSQUERYPROP q{};
    q.nSize = sizeof q;
    // Property 44 fills the buffer with the path of the item's file; an empty path also means
    // rendering.
    q.nProperty = 44;
    q.nItem = item;
    void* cell = path;
    if (!Host(DSOP_PROPERTY, &q, &cell) || !path[0])
        return false;
    p.file = new (std::nothrow) VIOFILEINFO{};
    if (!p.file) {
        *failed = true;
        Fail(1001, kModInstant, 1);
        return false;
    }
    p.file->dwSize = sizeof(VIOFILEINFO);
    std::snprintf(p.file->szFileName, sizeof p.file->szFileName, "%s", path);
    if (zVideoGetFileInfo(p.file) <= 0) {
        delete p.file;
        p.file = nullptr;
        return false;
    }
    // The procedure is replaced before the player opens, so it is in place for the first notice.
    // From here on a failure must go through CloseFile, which puts the old one back.
    S().oldProc = reinterpret_cast<WNDPROC>(
        SetWindowLongPtr(p.window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&FilePlayProc)));
    if (zVideoPlayBegin(p.file, p.window, p.window, &p.player) <= 0 || !p.player) {
        p.player = nullptr;
        CloseFile(p);
        return false;
    }
    if (zVideoPlayAction(p.file, ZVPLAY_TRACKS, p.hasVideo, p.hasAudio, 0, p.player) <= 0) {
        CloseFile(p);
        return false;
    }
    // 44100 samples per second and 40000 us per frame give 1764 samples.
    p.samplesPerFrame = MulDiv(int(p.file->dwSamplesPerSec), p.frameUs, 1000000);
    return true;
}

// May return false with one handle already open; the caller then runs CloseRender.
bool OpenRender(Instant& p, const DSINSTANTPREVIEW& r) {
    WORD width = 320, height = 240, bits = 24;
    if (p.clip && r.pClipVideo) {
        if (!zrGetClipVideoBegin(&p.video, r.pClipVideo))
            return false;
        p.clipVideo = true;
        width = r.pClipVideo->wWidth, height = r.pClipVideo->wHeight, bits = r.pClipVideo->wBitCount;
    } else if (!p.clip && r.pVideo) {
        if (!zrGetVideoBegin(&p.video, r.pVideo))
            return false;
        width = r.pVideo->wWidth, height = r.pVideo->wHeight, bits = r.pVideo->wBitCount;
    }
    if (p.video) {
        auto set = p.clipVideo ? &zrGetClipVideoSetMiscData : &zrGetVideoSetMiscData;
        const void* options[] = {r.pVideoOption1, r.pVideoOption2, r.pVideoOption3};
        // Options travel under the numbers 1 to 3, one above their array index. Absent ones are
        // skipped; a refused one fails the whole open.
        for (int id = 1; id <= 3; ++id)
            if (options[id - 1] && !set(p.video, id, options[id - 1]))
                return false;
    }
    // A clip request without clip sound falls back to the project's sound, if it has one.
    DSGA* audio = p.clip && r.pClipAudio ? r.pClipAudio : r.pAudio;
    if (audio) {
        if (!audio->pFormat)
            return false;
        // 18 bytes is the packed size of WAVEFORMATEX, including cbSize but no extra format bytes.
        std::memcpy(&p.wave, audio->pFormat, 18);
        p.clipAudio = audio == r.pClipAudio;
        if (!(p.clipAudio ? zrGetClipAudioBegin(&p.audio, audio) : zrGetAudioBegin(&p.audio, audio)))
            return false;
        if (r.pAudioOption3 && !(p.clipAudio ? zrGetClipAudioSetMiscData(p.audio, 3, r.pAudioOption3)
                                             : zrGetAudioSetMiscData(p.audio, 3, r.pAudioOption3)))
            return false;
        p.samplesPerFrame = MulDiv(int(p.wave.nSamplesPerSec), p.frameUs, 1000000);
    }
    p.header.biSize = sizeof(BITMAPINFOHEADER);
    p.header.biWidth = width;
    p.header.biHeight = height;
    p.header.biPlanes = 1;
    p.header.biBitCount = bits ? bits : 24;
    if (r.pVideoOption1)
        std::memcpy(&p.header.biCompression, static_cast<const BYTE*>(r.pVideoOption1) + 8, 4);
    return p.video || p.audio;
}

// Clears both handles, so calling it again does nothing.
void CloseRender(Instant& p) {
    if (p.video)
        p.clipVideo ? zrGetClipVideoEnd(p.video) : zrGetVideoEnd(p.video);
    if (p.audio)
        p.clipAudio ? zrGetClipAudioEnd(p.audio) : zrGetAudioEnd(p.audio);
    p.video = p.audio = nullptr;
}

// Everything a begin opened, closed again; the object freed.
void Close(Instant* p) {
    State& s = S();
    p->loop = 0;
    if (p->userSet) {
        SetWindowLongPtr(p->window, GWLP_USERDATA, p->oldUser);
        KillTimer(p->window, kTimer);
        // KillTimer leaves a WM_TIMER that is already queued. It is taken out here, or
        // PositionTimer would run on user data that is no longer ours.
        MSG msg;
        while (PeekMessage(&msg, p->window, WM_TIMER, WM_TIMER, PM_REMOVE)) {
        }
    }
    // Must come before the stop, so that EndProc sees it and leaves out the end notice.
    p->active = false;
    if (p->running)
        vePlayStop(p->slot, TRUE);
    // The end procedure sets the done event last: after it the playback
    // touches nothing of ours.
    if (!p->player)
        if (HANDLE done = s.done.load())
            kn::TickWait(done, INFINITE);
    CloseRender(*p);
    CloseFile(*p);
    // Closed only after the wait above and after the file player is gone, since both ways signal
    // this event.
    if (HANDLE done = s.done.exchange(nullptr))
        CloseHandle(done);
    delete p;
    s.busy = false;
}

} // namespace

} // namespace zp

using namespace zp;

// Picks the way to play and opens it, but starts nothing; zpInstantPreview does that. While
// another preview is open it returns 0 without setting an error, even for a bad request. On
// success the handle must be given to zpInstantPreviewEnd.
int zpInstantPreviewBegin(void** handle, DSINSTANTPREVIEW* request) {
    if (handle)
        *handle = nullptr;
    State& s = S();
    std::lock_guard<std::mutex> hold(s.lock);
    if (s.busy)
        return 0;
    if (!handle || !request || request->dwSize != sizeof(DSINSTANTPREVIEW) || !request->hWnd ||
        request->nFrameUs <= 0)
        return Fail(3200, kModInstant, 1);
    if (request->nStart == request->nEnd)
        return Fail(3200, kModInstant, 1);
    auto* p = new (std::nothrow) Instant;
    if (!p)
        return Fail(1001, kModInstant, 1);
    p->window = request->hWnd;
    p->start = request->nStart;
    p->end = request->nEnd;
    p->first = request->nFirst;
    p->frameUs = request->nFrameUs;
    p->clip = request->bClip != 0;
    p->loop = request->bLoop;
    p->value64 = request->nNotEveryFrame;
    p->notify = request->pfnNotify;
    p->hasVideo = p->clip ? request->pClipVideo != nullptr : request->pVideo != nullptr;
    p->hasAudio = p->clip ? request->pClipAudio != nullptr : request->pAudio != nullptr;
    bool failed = false;
    bool ok = true;
    // Only a failed allocation stops the begin here; when the file cannot be played directly,
    // OpenRender gets its turn.
    if (p->clip && (request->pClipVideo || request->pClipAudio) && !TryFilePlay(*p, *request, &failed) &&
        failed)
        ok = false;
    if (ok && !p->player)
        ok = OpenRender(*p, *request);
    // Created set, so waiting for or ending a preview that was not started returns at once.
    HANDLE done = ok ? CreateEvent(nullptr, TRUE, TRUE, nullptr) : nullptr;
    if (!done) {
        CloseRender(*p);
        CloseFile(*p);
        delete p;
        return 0;
    }
    s.done = done;
    s.guard = false;
    // Rendered video reports each shown frame from VideoProc. File play and sound alone have no
    // such call, so their position is asked for every 100 ms.
    if (p->player || !p->video) {
        p->oldUser = SetWindowLongPtr(p->window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(p));
        p->userSet = true;
        SetTimer(p->window, kTimer, 100, &PositionTimer);
    }
    s.busy = true;
    *handle = p;
    return 1;
}

// Starts the range and returns without waiting for its end. It can be called again on the same
// handle after a play has ended.
int zpInstantPreview(void* handle) {
    auto* p = static_cast<Instant*>(handle);
    if (!p)
        return 0;
    if (p->running)
        return 0;
    State& s = S();
    HANDLE done = s.done.load();
    // Reset before the start, so that the end of a very short play is not wiped out.
    if (done)
        ResetEvent(done);
    bool ok = false;
    if (p->player) {
        VIOFILEINFO& f = *p->file;
        int start = p->start, end = p->end, first = p->first;
        if (f.wHasVideo) {
            // The range is cut to the file's length. If that leaves nothing, one frame is still
            // played: start 100 and end 101 in a file of 100 frames become 99 and 100.
            end = std::min(int(f.dwFrames), end);
            if (start == end)
                --start;
        } else {
            // A file without video is addressed in samples: frame 10 at 1764 samples per frame is
            // 17640.
            start *= p->samplesPerFrame;
            end = std::min(end * p->samplesPerFrame, int(f.dwAudioFrames));
            first *= p->samplesPerFrame;
        }
        p->fileEnded = false;
        ok = zVideoPlayAction(&f, ZVPLAY_LOOP, p->loop, 0, 0, p->player) > 0 &&
             zVideoPlayAction(&f, ZVPLAY_RANGE, start, end, first, p->player) > 0;
    } else if (!p->running) {
        // A play slot is reserved for each play: the engine frees it when
        // the playback ends, and one reserved but never played stays taken.
        p->slot = vePlayPrepare();
        if (p->slot > 0 && p->slot <= kPlaySlotCount) {
            p->header = BITMAPINFOHEADER{};
            p->header.biSize = sizeof(BITMAPINFOHEADER);
            p->header.biWidth = 320;
            p->header.biHeight = 240;
            p->header.biPlanes = 1;
            p->header.biBitCount = 24;
            // Set before vePlay because the engine's callbacks may run before it returns.
            p->reached = -1;
            p->running = true;
            // vePlay takes the last frame itself, so a range of 0 to 10 goes in as 0 and 9. It
            // answers with the slot number when the play has started.
            ok = vePlay(p->slot, p->window, p->window, p->video ? &p->header : nullptr,
                        p->audio ? &p->wave : nullptr, DWORD(p->frameUs), &VideoProc, &AudioProc, &EndProc,
                        p->video != nullptr, p->audio != nullptr, p->start, p->end - 1, p->first, p, p,
                        p->loop, p->value64 == 0) == p->slot;
            if (!ok)
                p->running = false;
        }
    }
    if (!ok) {
        // Nothing will play, so the event is set again; otherwise a later wait or end would hang.
        if (done)
            SetEvent(done);
        Report(nullptr, *p, 1, 0);
        return 0;
    }
    return 1;
}

int zpInstantPreviewWaitForComplete(void* handle) {
    if (!handle)
        return 0;
    // The file player's end notice comes as a message of the window.
    HANDLE done = S().done.load();
    // Waits in slices of 20 ms and handles the thread's messages in between. Without that the file
    // player's notice would not arrive and the event would stay reset.
    while (done && kn::TickWait(done, 20) != WAIT_OBJECT_0) {
        MSG msg;
        while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessage(&msg);
        }
    }
    return 1;
}

// Stops a running play, waits for its end procedure and frees the handle, which must not be used
// afterwards.
int zpInstantPreviewEnd(void* handle) {
    auto* p = static_cast<Instant*>(handle);
    if (!p)
        return 0;
    std::lock_guard<std::mutex> hold(S().lock);
    Close(p);
    return 1;
}
