#pragma once
// The engine behind a cut-list reader's IAsyncReader: queued requests
// served in arrival order by one worker thread into a done queue, reads at
// once on the caller's thread, and flushing.
//
// Completing a request holds the cut list's stream lock across its
// positioning and read, so queued and synchronous reads never mix their
// positions. The engine's own lock is never taken under the stream lock.

#include <deque>
#include <mutex>

#include "dshow/clipsource/CutList.h"

namespace kn::clipsource {

class AsyncEngine final : public CAMThread {
public:
    // Every position, length and buffer is aligned to this.
    static constexpr LONG kAlignment = 1;

    AsyncEngine();
    ~AsyncEngine() override;

    // The stream read (a reference is held); null for none.
    void SetStream(MpegCutList* stream);
    MpegCutList* Stream();

    HRESULT Request(LONGLONG pos, LONG length, BOOL aligned, BYTE* buffer, LPVOID context, DWORD_PTR user);
    HRESULT WaitForNext(DWORD timeout, LPVOID* context, DWORD_PTR* user, LONG* actual);
    HRESULT SyncReadAligned(LONGLONG pos, LONG length, BYTE* buffer, LONG* actual);
    HRESULT SyncRead(LONGLONG pos, LONG length, BYTE* buffer);
    HRESULT Length(LONGLONG* total, LONGLONG* available);
    HRESULT BeginFlush();
    HRESULT EndFlush();
    // Between BeginFlush and EndFlush.
    bool IsFlushing();

private:
    struct Work {
        LONGLONG pos;
        LONG length;
        BOOL aligned;
        BYTE* buffer;
        LPVOID context;
        DWORD_PTR user;
        HRESULT status;
    };

    DWORD ThreadProc() override;
    // Reads the request from the stream; S_FALSE for a short read.
    HRESULT Complete(Work* work);
    static bool IsAligned(LONGLONG value) { return value % kAlignment == 0; }

    std::mutex m_lock;
    MpegCutList* m_stream = nullptr;
    std::deque<Work> m_work;
    std::deque<Work> m_done;
    CAMEvent m_workEvent{TRUE};
    CAMEvent m_doneEvent{TRUE};
    CAMEvent m_allDoneEvent{FALSE};
    bool m_flushing = false;
    bool m_flushWaiting = false;
    bool m_exit = false;
    int m_completing = 0;
};

} // namespace kn::clipsource
