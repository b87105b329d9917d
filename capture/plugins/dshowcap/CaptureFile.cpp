// Id 27: capture to a file. The host's thread stays here, pumping its
// keyboard and the capture window's messages, until the capture stops.

#include <cstring>
#include <string>

#include "capture/plugins/dshowcap/DShowCap.h"
#ifdef DSHOWCAP_MPEG
#include "capture/plugins/dshowcap/Mpeg.h"
#endif
#include "platform/kernel/Handles.h"
#include "platform/kernel/Threads.h"
#include "platform/user/DueSources.h"
#include "platform/user/User.h"

namespace dshowcap {

namespace {

std::u16string Wide(const std::string& text) { return std::u16string(text.begin(), text.end()); }

// After every capture, whatever its end, the preview runs again.
void RestorePreview(HWND focus) {
    // The capture's error is saved and put back, so whatever rebuilding the preview does to
    // s.error, the host still reads how the capture ended.
    State& s = S();
    LONG error = s.error;
    ReconnectDvKinds();
    if (SUCCEEDED(BuildPreviewGraph()) && RunPreview())
        s.mode = CAPMODE_PREVIEW;
    s.error = error;
    if (focus)
        SetFocus(focus);
}

} // namespace

// Returns 1 for a capture that ran to its end and 0 for one that failed or was aborted. Once the
// preview graphs are torn down, each way out goes through RestorePreview with the window that had
// the focus before.
LONG CaptureFile(const CAPFILEREQ* request) {
    State& s = S();
    if (!request || !request->pszFile)
        return Fail(CAPERR_OUTPUTFILE);
#ifdef DSHOWCAP_MPEG
    s.captureAudio = request->fCaptureAudio && s.audioUsable && s.audio;
    if (!CheckMpegCapture())
        return 0;
#endif
    if (s.previewing && !StopPreview())
        return 0;
    TearDownGraphs();
    ReconnectDvKinds();
    HWND focus = SetFocus(s.window);

    // At most 259 characters are taken, so a name without a terminator is not read past that.
    s.file.assign(request->pszFile, strnlen(request->pszFile, 259));
    if (request->dwPreallocMB) {
        std::u16string wide = Wide(s.file);
        // Widened before the multiplication: 4096 MB is 4294967296 bytes, one more than 32 bits
        // hold.
        if (FAILED(s.builder->AllocCapFile(reinterpret_cast<LPCOLESTR>(wide.c_str()),
                                           static_cast<DWORDLONG>(request->dwPreallocMB) * 1048576))) {
            Fail(CAPERR_PREALLOC);
            RestorePreview(focus);
            return 0;
        }
    }
    s.microSecPerFrame = request->dwMicroSecPerFrame;
    s.captureAudio = request->fCaptureAudio && s.audioUsable && s.audio;
    s.mouseStops = request->fMouseStops != 0;
    // Either point selects a range, ahead of any time limit. In at 5000 and out at 15000 give a
    // limit of 10000 ms; an out point not after the in point gives 0 instead of wrapping round.
    if (request->dwInPointMs || request->dwOutPointMs) {
        s.method = METHOD_RANGE;
        s.timed = true;
        s.limitMs = request->dwOutPointMs > request->dwInPointMs ? request->dwOutPointMs - request->dwInPointMs : 0;
    } else if (request->dwTimeLimitMs) {
        s.method = METHOD_LIMIT;
        s.timed = true;
        s.limitMs = request->dwTimeLimitMs;
    } else {
        s.method = METHOD_NOLIMIT;
        s.timed = false;
        s.limitMs = 0;
    }
    // A signal left from an earlier capture would end the loop below on its first pass.
    ResetEvent(s.stopped);
#ifdef DSHOWCAP_MPEG
    if (!SetMpegSoundFormat()) {
        RestorePreview(focus);
        return 0;
    }
#endif
    bool built = SUCCEEDED(BuildCaptureGraph());
#ifdef DSHOWCAP_MPEG
    built = built && PutEncoderInGraph();
#endif
    if (!built || !StartCapture()) {
#ifdef DSHOWCAP_MPEG
        TakeEncoderOut();
#endif
        TearDownGraphs();
        RestorePreview(focus);
        return 0;
    }

    LONG answer = 1;
    s.loopBase = GetTickCount();
    while (WaitForSingleObject(s.stopped, 0) != WAIT_OBJECT_0) {
        MSG msg;
        // The null window takes keys meant for any window of this thread, one message a pass.
        if (PeekMessageA(&msg, nullptr, WM_KEYDOWN, WM_DEADCHAR, PM_REMOVE)) {
            if (msg.message == WM_KEYDOWN && msg.wParam == VK_ESCAPE && s.capturing) {
                StopCapture();
            } else {
                TranslateMessage(&msg);
                DispatchMessageA(&msg);
            }
        }
        if (s.window && PeekMessageA(&msg, s.window, 0, 0, PM_REMOVE)) {
            // Mouse messages in this range are removed but not dispatched; a left or right press
            // only stops a capture without a limit, when the host asked for that.
            if (msg.message < WM_MOUSEFIRST || msg.message > WM_MBUTTONDBLCLK) {
                TranslateMessage(&msg);
                DispatchMessageA(&msg);
            } else if ((msg.message == WM_LBUTTONDOWN || msg.message == WM_RBUTTONDOWN) &&
                       s.method == METHOD_NOLIMIT && s.mouseStops) {
                answer = StopCapture() ? 1 : 0;
            }
        }
        // The base moves to the present time, so ticks missed during a slow dispatch are not made
        // up.
        if (GetTickCount() - s.loopBase > 49) {
            s.loopBase = GetTickCount();
            // The tick is taken from the queue as a timer is, so that what
            // watches the thread's messages sees it even when the display
            // is off and nothing else arrives.
            PostMessageA(s.window, WM_TIMER, 0, 0);
            if (PeekMessageA(&msg, s.window, WM_TIMER, WM_TIMER, PM_REMOVE))
                DispatchMessageA(&msg);
        }
        // A pass lasts 50 ms, less when the capture stopped during it.
        kn::TickWait(s.stopped, 50);
    }
    ResetEvent(s.stopped);
    // These two errors override the answer, even after a click whose StopCapture succeeded.
    if (s.error == CAPERR_ABORTED)
        answer = 0;
    else if (s.error == CAPERR_CAPSTOP)
        answer = 0;
#ifdef DSHOWCAP_MPEG
    TakeEncoderOut();
#endif
    // Comes before the chunks are written, since AppendAviChunks reopens the file for writing and
    // may shorten it.
    TearDownGraphs();
#ifdef DSHOWCAP_MPEG
    if (s.method == METHOD_RANGE && answer)
        WritePrivateData(s.file.c_str(), request->pszTimeCode, request->pszReelName);
#else
    if (s.method == METHOD_RANGE && answer) {
        LONG error = s.error;
        // A failed append shows only in s.error; the answer stays 1 because the movie was
        // captured.
        if (!AppendAviChunks(s.file.c_str(), request->pszReelName, request->pszTimeCode))
            error = CAPERR_CHUNKS;
        s.error = error;
    }
#endif
    RestorePreview(focus);
    return answer;
}

} // namespace dshowcap
