// Timeline preview: the range's segments taken from the preview cache,
// played straight from their sources, or rendered into new preview files,
// then played in timeline order through a playback module, with the
// position reported to the host.

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>

#include "files/proxycache/Pfm.h"
#include "media/render/renderhost/Preview.h"
#include "platform/kernel/Handles.h"
#include "platform/kernel/Threads.h"
#include "platform/suite/z32comm/ErrInfo.h"
#include "platform/suite/z32video/Z32Video.h"
#include "platform/suite/zkmgr/ZkMgr.h"
#include "platform/suite/zlppmgr/ZlPPMgr.h"
#include "platform/user/DueSources.h"
#include "platform/user/Messages.h"
#include "platform/user/Timers.h"
#include "platform/user/Window.h"

namespace zp {

namespace {

// Number of the position timer on the preview window.
constexpr int kTimer = 1;
// When CheckSegment fails with this error, the whole preview is given up. Any other error only
// means that the segment has to be rendered.
constexpr int kCancelled = 5200;
const char* const kNoModule = "Multiple file playback plug-in is unavailable.";

// One segment of the host that overlaps the previewed range, with the place its picture or sound
// will be played from.
struct Entry {
    int start = 0, end = 0;
    // Segments with the same id share one result. -1 means that the host had none yet, and
    // AssignIds then fetches one.
    int id = -1;
    // Number of a preview file or of a kept segment, depending on kind. PlayDirect sets -1 while
    // the entry still has to be rendered.
    int file = 0;
    // 0 is undecided, 1 a rendered video file, 2 a rendered sound file, 4 a video segment and 8 a
    // sound segment played straight from its source.
    int kind = 0; // file kind
    bool render = false;
    // Index of the first entry in the same list with the same id, or -1 if this is that entry. It
    // is always smaller than the entry's own index, so originals are settled before their copies.
    int original = -1;
    int segment = 0;
    // Index of the record in the preview cache, -1 for none.
    int cacheIndex = -1;
    PreviewFileRef partial{};
    // Set when Plan cut the entry to the range. Keep then may store it with the segment instead of
    // in the cache.
    bool trimmed = false;
    int frames = 0;
};

// Everything one preview owns or borrows. zpPreviewBegin fills it and EndPreview deletes it. The
// arrays of two are indexed by kind, 0 for sound and 1 for video.
struct Preview {
    HWND window = nullptr;
    int instance = 0, start = 0, end = 0, current = 0, loop = 0;
    // startFrame and endFrame count on the timeline, while currentFrame counts from startFrame, as
    // the player's positions do.
    int startFrame = 0, currentFrame = 0, endFrame = 0;
    PREVIEWRENDERPROC render = nullptr;
    PREVIEWNOTIFYPROC notify = nullptr;
    // The host's own record. RenderAll changes it for the renders and then puts the values back.
    SAVEDATA* save = nullptr;
    void* fullScreen = nullptr;
    ZPBPLAYBACK* player = nullptr;
    bool prepared = false, added = false, played = false;
    void* query[2] = {nullptr, nullptr}; // audio, video
    std::vector<Entry> lists[2];         // audio, video
    char ext[2][11] = {};
    void* renderHandle = nullptr;
    Format format;
    bool video = false, audio = false;
    int value96 = 0, hostValue = 0, project = 0;
    int frameUs = 0;
    BITMAPINFOHEADER header{};
    WAVEFORMATEX wave{};
};

// What the position timer shares with begin and end.
struct State {
    // Recursive because the same thread enters it twice: EndTimelinePreview and zpPreviewBegin
    // hold it when they call EndPreview, which takes it again.
    std::recursive_mutex lock;
    // Not null from begin to end. This is what limits the process to one preview at a time.
    std::atomic<HWND> window{nullptr};
    std::atomic<bool> running{false};
    std::atomic<int> lastFrame{0};
    // Event that is signalled while nothing plays: created signalled, reset by zpPreview and set
    // again by the end notice.
    std::atomic<HANDLE> done{nullptr};
    std::atomic<bool> reporting{false};
};
// Never deleted, so a late timer or player callback still finds it.
State& S() {
    static State* s = new State;
    return *s;
}

// The ok flag gathers failures: once false it stays false, so several calls can be made in a row
// and tested once.
int ToFrame(const Preview& p, int time, bool* ok) {
    int f = 0;
    *ok = Time(DSTIME_TOFRAME, time, 0, &f, 0, p.frameUs) && *ok;
    return f;
}

// Used as negative for a before b, 0 for equal and positive for a after b. On failure ok turns
// false and the number must not be relied on.
int Compare(int a, int b, bool* ok) {
    int r = 0;
    *ok = Time(DSTIME_COMPARE, a, b, &r) && *ok;
    return r;
}

// The host gets the segment handle in its first pointer argument. The result is 0 if it writes
// nothing.
int HostInt(int op, int segment, bool* ok) {
    int v = 0;
    int* cell = &v;
    *ok = Host(op, reinterpret_cast<void*>(intptr_t(segment)), &cell) != 0 && *ok;
    return v;
}

// Here the value itself travels in the pointer argument, not its address. TellIndex differs and
// passes an address.
bool HostSet(int op, int segment, intptr_t value) {
    return Host(op, reinterpret_cast<void*>(intptr_t(segment)), reinterpret_cast<void*>(value)) != 0;
}

void Report(Preview& p, int code, int value) {
    if (p.notify)
        p.notify(&p, code, value);
}

// The binder's notices: the end is passed on only while the preview runs.
int CALLBACK Forwarder(void*, int code, INT_PTR value) {
    State& s = S();
    // The preview is looked up through its window instead of the first argument. EndPreview clears
    // the window data before it deletes the preview, so a late notice finds null.
    auto* p = s.window.load() ? reinterpret_cast<Preview*>(GetWindowLongPtr(s.window, GWLP_USERDATA)) : nullptr;
    if (code == ZPB_PROGRESS_END) {
        // Only the call that turns running off goes on, so an end is reported once. Release turns
        // it off before it stops the player, and the end notice of that stop is swallowed here.
        if (!s.running.exchange(false))
            return 0;
        if (HANDLE done = s.done.load())
            SetEvent(done);
        if (p)
            Report(*p, 1, 0);
        return 0;
    }
    if (p)
        Report(*p, code, static_cast<int>(value));
    return 0;
}

// Asks the player for its frame, turns it into a timeline time and reports that with code 3.
// Nothing is reported unless a play is running.
void ReportPosition(Preview& p, bool fromTimer) {
    State& s = S();
    if (!s.running || !p.player || !M().binder)
        return;
    int frame = 0;
    if (!M().binder->Position(p.player, &frame))
        return;
    // A timer report that would step back is dropped, unless the preview loops, where the jump to
    // the start is real.
    if (fromTimer && frame < s.lastFrame && !p.loop)
        return;
    // Keeps the report inside the range. With frames 100 to 200, a player position of 105 becomes
    // 99, which is timeline frame 199.
    frame = std::min(frame, p.endFrame - p.startFrame - 1);
    int time = 0;
    if (!Time(DSTIME_FRAMETIME, 0, 0, &time, p.startFrame + frame, p.frameUs))
        return;
    Report(p, 3, time);
    s.lastFrame = frame;
}

void CALLBACK PositionTimer(HWND, UINT, UINT_PTR, DWORD) {
    State& s = S();
    // If the host's notify runs a message loop, the timer can fire again on the same thread. The
    // recursive lock would let it in, so this flag turns the second call away.
    if (s.reporting.exchange(true))
        return;
    {
        std::lock_guard<std::recursive_mutex> hold(s.lock);
        HWND window = s.window;
        auto* p = window ? reinterpret_cast<Preview*>(GetWindowLongPtr(window, GWLP_USERDATA)) : nullptr;
        // Null before zpPreviewBegin has stored the preview in the window and after EndPreview has
        // cleared it.
        if (p)
            ReportPosition(*p, true);
    }
    s.reporting = false;
}

// Takes a preview apart in any state, also one whose begin failed halfway, since each part is
// tested first. The order is stop, unprepare, close.
void Release(Preview& p) {
    Module& m = M();
    for (int k = 0; k < 2; ++k) {
        if (p.query[k])
            PPQueryPPIdEnd(k, p.query[k]);
        p.query[k] = nullptr;
        p.lists[k].clear();
    }
    if (p.player && m.binder) {
        // A play still running gets running turned off first, so that the player's own end notice
        // does not reach the host. The last position is asked for before the stop. It is not
        // passed on, since ReportPosition requires running.
        if (S().running.exchange(false)) {
            ReportPosition(p, false);
            m.binder->Stop(p.player);
        }
        if (p.prepared)
            m.binder->Unprepare(p.player);
        m.binder->Close(p.player);
    }
    p.player = nullptr;
}

// Shared end of a normal close and of a failed begin. Returns 0 if no preview is open. p may be
// null, in which case the window, the timer and the event are still cleared.
int EndPreview(Preview* p) {
    State& s = S();
    HWND window = s.window;
    if (!window)
        return 0;
    KillTimer(window, kTimer);
    MSG msg;
    // KillTimer does not take back timer messages already in the queue, so they are removed by
    // hand. Other timers' messages waiting for this window go with them.
    while (PeekMessage(&msg, window, WM_TIMER, WM_TIMER, PM_REMOVE)) {
    }
    std::lock_guard<std::recursive_mutex> hold(s.lock);
    // The callbacks find the preview through this value, so it is cleared before the preview is
    // deleted.
    SetWindowLongPtr(window, GWLP_USERDATA, 0);
    if (p) {
        Release(*p);
        delete p;
    }
    if (HANDLE done = s.done.exchange(nullptr))
        CloseHandle(done);
    s.running = false;
    s.window = nullptr;
    return 1;
}

// The entries of a kind: the host's segments that overlap the range.
bool BuildList(Preview& p, int kind) {
    // Fills p.lists[kind] in the host's order. The result is false if a host call fails, but also
    // if no segment overlaps the range, so a kind that was asked for must have at least one.
    std::vector<DSSEGITEM> items;
    if (!Segments(p.instance, kind == 0, &items))
        return false;
    bool ok = true;
    for (size_t i = 0; i < items.size() && ok; ++i) {
        const DSSEGITEM& s = items[i];
        // The ends are exclusive: a segment from 0 to 100 does not belong to a range that starts
        // at 100.
        if (!(Compare(p.start, s.nEnd, &ok) < 0 && Compare(s.nStart, p.end, &ok) < 0))
            continue;
        Entry e;
        e.start = s.nStart;
        e.end = s.nEnd;
        e.segment = int(i);
        const int handle = SegmentHandle(e.segment, kind);
        e.id = HostInt(DSOP_GETID, handle, &ok);
        e.cacheIndex = HostInt(DSOP_GETINDEX, handle, &ok);
        // The host's 0 stands for no cache record and becomes the -1 used here.
        if (e.cacheIndex == 0)
            e.cacheIndex = -1;
        p.lists[kind].push_back(e);
    }
    return ok && !p.lists[kind].empty();
}

// Tells the host the entry's id, for it and every later entry with that id.
bool TellId(Preview& p, int kind, size_t from) {
    // The host keeps the id per segment, so the copies are told too. Entries before from are not
    // looked at.
    std::vector<Entry>& list = p.lists[kind];
    const int id = list[from].id;
    for (size_t i = from; i < list.size(); ++i)
        if (list[i].id == id && !HostSet(DSOP_SETID, SegmentHandle(list[i].segment, kind), id))
            return false;
    return true;
}

bool TellIndex(Preview& p, int kind, size_t i) {
    int index = p.lists[kind][i].cacheIndex;
    return Host(DSOP_SETINDEX, reinterpret_cast<void*>(intptr_t(SegmentHandle(p.lists[kind][i].segment, kind))),
                &index) != 0;
}

bool KeyOf(Preview& p, const Entry& e, int kind, PreviewCacheKey* key) {
    return MakeKey(p.format, p.save, e.id, e.start, e.end, kind, key);
}

// Puts an entry that already has its file or kept segment into the cache, then tells the host its
// id and the index of the record.
bool StoreEntry(Preview& p, int kind, size_t i) {
    Entry& e = p.lists[kind][i];
    PreviewFileRef ref{};
    ref.nFile = e.file;
    ref.nKind = e.kind;
    // Size and write time are recorded for files only. FindCached later hands them to FileValid; a
    // kept segment is tested through the player instead.
    if (e.kind == 1 || e.kind == 2) {
        if (!FileFacts(e.file, nullptr, &ref.dwFileSize, &ref.ftWrite))
            return false;
    }
    PreviewCacheKey key{};
    if (!KeyOf(p, e, kind, &key))
        return false;
    int index = 0;
    if (!Store(key, ref, &index))
        return false;
    e.cacheIndex = index;
    return TellId(p, kind, i) && TellIndex(p, kind, i);
}

// Removes an entry's cache record, if it has one, and clears the index in the entry and in its
// copies, so that none points to a removed record.
void Forget(Preview& p, int kind, size_t i) {
    std::vector<Entry>& list = p.lists[kind];
    const int index = list[i].cacheIndex;
    if (index > 0) {
        // The entry's file is of no more use: its slot is freed with it.
        M().deleting = true;
        zkRemoveData(M().cache, kSegmentType, nullptr, index);
        M().deleting = false;
    }
    for (size_t j = i; j < list.size(); ++j)
        if (j == i || list[j].original == int(i))
            list[j].cacheIndex = -1;
}

// Looks each original up in the cache and keeps a hit only if what it refers to can still be
// played. Misses leave kind at 0, which is the sign for PlayDirect to go on. False means a failed
// call, not a miss.
bool FindCached(Preview& p, int kind) {
    std::vector<Entry>& list = p.lists[kind];
    for (size_t i = 0; i < list.size(); ++i) {
        Entry& e = list[i];
        if (e.original >= 0)
            continue;
        PreviewCacheKey key{};
        if (!KeyOf(p, e, kind, &key))
            return false;
        PreviewFileRef ref{};
        int index = 0, compare = 0;
        // The index the host remembered goes in with the key, and the index actually found comes
        // back.
        bool hit = Lookup(key, e.cacheIndex, &ref, &index, &compare);
        DropKey(&key);
        if (!hit) {
            e.cacheIndex = -1;
            continue;
        }
        e.cacheIndex = index;
        bool valid = false;
        if (ref.nKind == 1 || ref.nKind == 2) {
            valid = FileValid(ref);
        } else if (ref.nKind == 4 || ref.nKind == 8) {
            ZPBSEGMENT* segment = SegmentFile(ref.nFile);
            int ok = 0;
            // A kept segment counts only if the check itself succeeded and answered yes for the
            // open player, so OpenPlayer has to come first.
            if (segment && M().binder->CheckKeptSegment(p.player, p.instance, e.start, e.end, p.format.option,
                                                         segment, &ok) &&
                ok) {
                valid = true;
            } else if (segment) {
                // The binder has freed the record it refused.
                std::lock_guard<std::recursive_mutex> hold(M().lock);
                // The number must leave the table, or SegmentFile would go on returning a freed
                // record.
                M().segments.erase(ref.nFile);
            }
        }
        if (!valid) {
            Forget(p, kind, i);
            continue;
        }
        e.file = ref.nFile;
        e.kind = ref.nKind;
        if (!TellId(p, kind, i) || !TellIndex(p, kind, i))
            return false;
    }
    // The copies were skipped above and now take the original's result, whether hit or miss.
    for (Entry& e : list)
        if (e.original >= 0) {
            e.file = list[size_t(e.original)].file;
            e.kind = list[size_t(e.original)].kind;
            e.cacheIndex = list[size_t(e.original)].cacheIndex;
        }
    return true;
}

// For entries the cache did not supply, asks the player whether the source can be played as it is.
// If so the segment is kept and cached, otherwise the entry is marked for rendering.
bool PlayDirect(Preview& p, int kind) {
    std::vector<Entry>& list = p.lists[kind];
    for (size_t i = 0; i < list.size(); ++i) {
        Entry& e = list[i];
        if (e.original >= 0 || e.kind != 0)
            continue;
        int playable = 0, type = 0;
        ZPBSEGMENT* segment = nullptr;
        // Clears older errors, so that the test for a cancel below sees only what this call left.
        c32ResetDLLErrInfo();
        if (!M().binder->CheckSegment(p.player, p.instance, e.start, e.end, p.format.option, kind == 1 ? 1 : 2,
                                      &playable, &segment, &type)) {
            if (c32GetDLLErrorInfo(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr) == kCancelled)
                return false;
            playable = 0;
        }
        if (playable && segment) {
            e.file = KeepSegmentFile(segment);
            e.kind = kind == 1 ? 4 : 8;
            if (!StoreEntry(p, kind, i))
                return false;
            continue;
        }
        // A segment that was handed out but cannot be played is not kept, so it is freed here.
        if (segment)
            M().binder->FreeSegment(segment);
        e.render = true;
        e.file = -1;
        e.cacheIndex = -1;
    }
    for (Entry& e : list)
        if (e.original >= 0) {
            const Entry& o = list[size_t(e.original)];
            // The copy of an entry to be rendered gets file -1 and kind 0 but no render mark.
            // RenderKind fills it in once the original has its file.
            e.file = o.file;
            e.kind = o.kind;
            e.cacheIndex = o.cacheIndex;
        }
    return true;
}

// A new preview file of the project: its number and path.
bool NewFile(Preview& p, int sizeKB, const char* ext, int* file, std::string* path) {
    // The extension and the size in KB go to the project's file manager, which returns the number.
    // The number is what entries and cache records store; the path is needed only for the render.
    if (!pfmAllocPrvFile(p.project, sizeKB, file, ext))
        return false;
    char buffer[260] = {};
    if (!pfmLockPrvFile(p.project, *file, buffer))
        return false;
    // The lock was taken to learn the path and is given back before the render writes to the file.
    pfmUnlockPrvFile(p.project, *file);
    *path = buffer;
    return true;
}

DSSAVEVIDEO RenderRequest(Preview& p, const Entry& e, SAVEDATA* save, int audioTotal) {
    DSSAVEVIDEO r{};
    r.dwSize = sizeof r;
    r.nProject = p.instance;
    r.nStart = e.start;
    r.nEnd = e.end;
    r.nFieldOrder = int(p.format.option);
    r.pSave = save;
    r.dwMode = DSSAVE_PREVIEWMODE;
    r.dwOne40 = 1;
    r.hWnd = p.window;
    r.dwHost48 = DWORD(p.value96);
    r.pRenderHandle = p.renderHandle;
    r.dwOne168 = 1;
    // The total sound length in samples, from a count of frames. 250 frames at rate 25000 and
    // 44100 Hz give 250000 * 44100 / 25000 = 441000 samples.
    r.dwAudioSamples = DWORD(MulDiv(audioTotal * 1000, int(p.save->dwOutSamplesPerSec), int(p.save->dwRate)));
    r.dwOne196 = 1;
    return r;
}

// Keeps a rendered entry: as the segment's partial data when the host keeps
// such data and the entry was cut to the range, else in the cache.
bool Keep(Preview& p, int kind, size_t i, bool keepsPartial) {
    Entry& e = p.lists[kind][i];
    // A trimmed entry holds only part of its segment, so with such a host it does not go into the
    // cache. If the host keeps no partial data, Plan trims nothing.
    if (!(keepsPartial && e.trimmed))
        return StoreEntry(p, kind, i);
    PreviewFileRef ref{};
    ref.nFile = e.file;
    ref.nKind = e.kind;
    if (!FileFacts(e.file, nullptr, &ref.dwFileSize, &ref.ftWrite))
        return false;
    const int handle = SegmentHandle(e.segment, kind);
    // The range is stored beside the file, because Plan reads it back to see whether the file
    // covers what a later preview needs.
    return HostSet(DSOP_SETID, handle, e.id) && HostSet(DSOP_SETTRIMSTART, handle, e.start) &&
           HostSet(DSOP_SETTRIMEND, handle, e.end) && Host(DSOP_SETPARTIAL, reinterpret_cast<void*>(intptr_t(handle)), &ref);
}

// Frame counts, trimming and partial data of the entries to render.
bool Plan(Preview& p, bool keepsPartial, int totals[2]) {
    // Goes through the entries marked for rendering, cuts them to the range where allowed, reuses
    // partial files and adds the frames left to totals, indexed by kind.
    bool ok = true;
    for (int kind : {1, 0}) {
        std::vector<Entry>& list = p.lists[kind];
        for (size_t i = 0; i < list.size() && ok; ++i) {
            Entry& e = list[i];
            if (!e.render)
                continue;
            // An original that has copies is rendered whole, since a copy may need a part that
            // this entry's overlap with the range leaves out.
            bool later = false;
            for (size_t j = i + 1; j < list.size(); ++j)
                later = later || list[j].id == e.id;
            if (keepsPartial && !later &&
                (Compare(e.start, p.start, &ok) < 0 || Compare(e.end, p.end, &ok) > 0)) {
                // A segment from 0 to 1000 in a preview of 200 to 600 is cut to 200 to 600.
                int s = Compare(e.start, p.start, &ok) < 0 ? p.start : e.start;
                int t = Compare(e.end, p.end, &ok) > 0 ? p.end : e.end;
                e.start = s;
                e.end = t;
                e.trimmed = true;
                const int handle = SegmentHandle(e.segment, kind);
                int ts = HostInt(DSOP_GETTRIMSTART, handle, &ok);
                int te = HostInt(DSOP_GETTRIMEND, handle, &ok);
                // The stored part must reach at least from s to t and must not be empty. The entry
                // then takes the stored range, because AddEntries counts the frames inside the
                // file from e.start.
                if (ok && Compare(ts, s, &ok) <= 0 && Compare(te, t, &ok) >= 0 && Compare(ts, te, &ok) < 0) {
                    e.start = ts;
                    e.end = te;
                    PreviewFileRef* cell = &e.partial;
                    if (Host(DSOP_GETPARTIAL, reinterpret_cast<void*>(intptr_t(handle)), &cell) &&
                        (e.partial.nKind == 1 || e.partial.nKind == 2) && e.partial.nFile > 0 &&
                        FileValid(e.partial)) {
                        e.file = e.partial.nFile;
                        e.kind = e.partial.nKind;
                        e.render = false;
                        continue;
                    }
                }
            }
            e.frames = ToFrame(p, e.end, &ok) - ToFrame(p, e.start, &ok);
            if (!ok || e.frames < 0)
                return false;
            totals[kind] += e.frames;
            // An entry shorter than a frame has nothing to render; AddEntries leaves it out as
            // well. Its copies can no longer lean on it, so they are marked for rendering and are
            // planned when the loop reaches them.
            if (e.frames == 0) {
                e.render = false;
                e.kind = kind == 1 ? 1 : 2;
                e.file = 0;
                for (size_t j = i + 1; j < list.size(); ++j)
                    if (list[j].original == int(i)) {
                        list[j].original = -1;
                        list[j].render = true;
                    }
            }
        }
    }
    return ok;
}

// Renders the marked entries one after the other through the host's callback. Each goes into a new
// preview file, is kept by Keep and is passed to its copies. The first failure ends the loop.
bool RenderKind(Preview& p, int kind, SAVEDATA* save, bool keepsPartial, int audioTotal, int* rendered) {
    std::vector<Entry>& list = p.lists[kind];
    for (size_t i = 0; i < list.size(); ++i) {
        Entry& e = list[i];
        if (!e.render) {
            // Without a file of its own the entry must be a copy. Its original stands earlier in
            // the list and is already settled.
            if (e.file < 0 || (e.file == 0 && e.kind == 0)) {
                if (e.original < 0)
                    return false;
                e.file = list[size_t(e.original)].file;
                e.kind = list[size_t(e.original)].kind;
            }
            continue;
        }
        int sizeKB = 100;
        if (kind == 1) {
            save->dwFrames = DWORD(e.frames);
            // The first size is that of the raw pixels, the other a tenth of it. For 320 x 240 at
            // 24 bits and 100 frames that is 22500 KB or 2250 KB. Sound files ask for 100 KB.
            int d = p.format.codec == 0 && p.format.videoFormat == 1 ? 1024 : 10240;
            sizeKB = MulDiv(p.format.width * p.format.height * p.format.bits / 8, e.frames, d);
        } else {
            int a = 0, b = 0;
            int rate = int(save->dwOutSamplesPerSec);
            if (!Time(DSTIME_TOSAMPLE, e.start, 0, &a, 0, 0, rate) || !Time(DSTIME_TOSAMPLE, e.end, 0, &b, 0, 0, rate))
                return false;
            // The count is the difference of two converted positions, so neighbouring entries meet
            // at the same sample instead of each rounding its own length.
            save->dwAudioFrames = DWORD(b - a);
        }
        std::string path;
        if (!NewFile(p, sizeKB, p.ext[kind], &e.file, &path))
            return false;
        std::snprintf(save->szFileName, sizeof save->szFileName, "%s", path.c_str());
        DSSAVEVIDEO request = RenderRequest(p, e, save, audioTotal);
        // Only the answer 1 counts as rendered. Without a callback an entry that needs rendering
        // fails the preview.
        if (!p.render || p.render(&request) != 1)
            return false;
        *rendered = 1;
        e.kind = kind == 1 ? 1 : 2;
        e.render = false;
        if (!Keep(p, kind, i, keepsPartial))
            return false;
        for (size_t j = i + 1; j < list.size(); ++j)
            if (list[j].original == int(i)) {
                list[j].file = e.file;
                list[j].kind = e.kind;
                list[j].cacheIndex = e.cacheIndex;
            }
    }
    return true;
}

// Plans the work, gets a render handle from the host, renders video and then sound, gives the
// handle back and restores the host's record. *rendered becomes 1 as soon as one entry was
// rendered.
bool RenderAll(Preview& p, int* rendered) {
    bool ok = true;
    int keeps = 0;
    int* cell = &keeps;
    // A host that does not answer is treated as one that keeps no partial data.
    if (!Host(DSOP_KEEPSPARTIAL, nullptr, &cell))
        keeps = 0;
    int totals[2] = {0, 0};
    if (!Plan(p, keeps != 0, totals))
        return false;
    SAVEDATA* save = p.save;
    // What the renders change in the host's record is given back afterwards.
    const SAVEDATA kept = *save;
    auto restore = [&] {
        save->wHasVideo = kept.wHasVideo;
        save->wHasAudio = kept.wHasAudio;
        save->dwHostCaps = kept.dwHostCaps;
        save->dwStreams = kept.dwStreams;
        save->dwFrames = kept.dwFrames;
        save->dwAudioFrames = kept.dwAudioFrames;
        save->dwFormat = kept.dwFormat;
        std::memcpy(save->szFileName, kept.szFileName, sizeof save->szFileName);
    };
    save->wHasVideo = p.video;
    save->wHasAudio = p.audio;
    // The handle is asked for only if there are frames to render.
    if (totals[1] >= 1 || totals[0] != 0) {
        DSQUERYRENDER q{};
        q.nSize = 116;
        q.nSubOperation = 1;
        q.nHostValue = p.hostValue;
        q.pSave = save;
        q.nVideoTotal = totals[1];
        q.nAudioTotal = totals[0];
        void** handleCell = &p.renderHandle;
        if (!Host(DSOP_RENDERHANDLE, &q, &handleCell)) {
            restore();
            return false;
        }
    }
    if (p.video && totals[1] != 0) {
        save->wHasVideo = 1;
        save->wHasAudio = 0;
        save->dwFormat = DWORD(p.format.videoFormat);
        save->dwStreams = 1;
        save->dwHostCaps |= 2;
        ok = RenderKind(p, 1, save, keeps != 0, totals[0], rendered);
    }
    if (ok && p.audio && totals[0] != 0) {
        SAVEDATA copy{};
        SAVEDATA* target = save;
        // Sound in a format other than the video's needs its own save record, built from the
        // host's. Otherwise the host's record serves for both.
        if (p.format.audioFormat != p.format.videoFormat) {
            ok = SoundSaveOf(*save, p.format.audioFormat, &copy);
            target = &copy;
        }
        if (ok) {
            target->wHasVideo = 0;
            target->wHasAudio = 1;
            target->dwFormat = DWORD(p.format.audioFormat);
            target->dwStreams = 2;
            ok = RenderKind(p, 0, target, keeps != 0, totals[0], rendered);
        }
        // Freed whether the renders succeeded or not.
        if (target == &copy)
            zVideoFreeSaveFileInfo(&copy);
    }
    // Runs after a failed render too, so the host gets its handle back in either case. The record
    // is restored only after this, since the request points to it.
    if (p.renderHandle) {
        DSQUERYRENDER q{};
        q.nSize = 116;
        q.nSubOperation = 2;
        q.pSave = save;
        q.pHandle = p.renderHandle;
        Host(DSOP_RENDERHANDLE, &q, nullptr);
        p.renderHandle = nullptr;
    }
    restore();
    // Entries with nothing to render take their original's file.
    for (int kind : {1, 0})
        for (Entry& e : p.lists[kind])
            if (e.file <= 0 && e.original >= 0) {
                e.file = p.lists[kind][size_t(e.original)].file;
                e.kind = p.lists[kind][size_t(e.original)].kind;
            }
    return ok;
}

// Describes picture and sound as the save record has them and opens the player with them. Without
// a player the preview cannot go on, and the user is told that the module is missing.
bool OpenPlayer(Preview& p) {
    SAVEDATA* s = p.save;
    p.header.biSize = sizeof p.header;
    p.header.biPlanes = 1;
    p.header.biWidth = s->wWidth;
    p.header.biHeight = s->wHeight;
    p.header.biBitCount = s->wBitCount;
    p.header.biCompression = s->dwCompression == 0xFFFFFFFFu ? 0 : s->dwCompression;
    p.header.biClrUsed = s->wBitCount == 8 ? 256 : 0;
    // Rows are rounded up to 4 bytes. A 24-bit row of 321 pixels has 963 bytes and takes 964.
    p.header.biSizeImage = DWORD(((s->wBitCount * s->wWidth / 8 + 3) & ~3) * s->wHeight);
    p.wave.wFormatTag = WORD(s->dwFormatTag);
    p.wave.nChannels = s->wOutChannels;
    p.wave.nSamplesPerSec = s->dwOutSamplesPerSec;
    p.wave.wBitsPerSample = s->wOutBitsPerSample;
    // These two follow from the other fields for PCM only: two channels of 16 bits give 4 bytes
    // per sample frame, and 176400 bytes per second at 44100 Hz. For other formats they stay 0.
    if (p.wave.wFormatTag == WAVE_FORMAT_PCM) {
        p.wave.nBlockAlign = WORD(p.wave.nChannels * p.wave.wBitsPerSample / 8);
        p.wave.nAvgBytesPerSec = p.wave.nSamplesPerSec * p.wave.nBlockAlign;
    }
    ZPBOPEN open{};
    open.dwSize = sizeof open;
    open.hWnd = p.window;
    open.pVideo = p.video ? &p.header : nullptr;
    open.pAudio = p.audio ? &p.wave : nullptr;
    open.dwRate = s->dwRate;
    open.pFullScreen = p.fullScreen;
    open.pSaveData = s;
    open.nStartFrame = p.currentFrame;
    open.nRepeat = p.loop;
    open.dwOption = p.format.option;
    if (!M().binder || !M().binder->Open(&p.player, &open, int(s->dwFormat))) {
        // Cleared so that Release does not stop or close a player that never opened.
        p.player = nullptr;
        return Fail(4400, kModPreview, 4, 1, kNoModule) != 0;
    }
    return true;
}

// Gives each entry an id and links those that share one. It must run before FindCached, whose key
// contains the id.
bool AssignIds(Preview& p, int kind) {
    std::vector<Entry>& list = p.lists[kind];
    for (size_t i = 0; i < list.size(); ++i) {
        Entry& e = list[i];
        if (e.id == -1) {
            int second = 0;
            if (!PPQueryPPId(kind, p.query[kind], e.start, &e.id, &second))
                return false;
            // The host remembers the new id for its segment, and BuildList reads it from there
            // next time.
            if (!HostSet(DSOP_SETID, SegmentHandle(e.segment, kind), e.id))
                return false;
        }
    }
    // Copies point to the first entry with their id and never to another copy. The ids 7, 9, 7, 7
    // give entries 2 and 3 the original 0.
    for (size_t i = 0; i < list.size(); ++i)
        for (size_t j = 0; j < i; ++j)
            if (list[j].id == list[i].id && list[j].original < 0) {
                list[i].original = int(j);
                break;
            }
    return true;
}

// Hands the entries to the player in list order, video before sound, each with the frames to be
// played out of it. A call that fails leaves those added before it in the player.
bool AddEntries(Preview& p) {
    bool ok = true;
    const int startFrame = ToFrame(p, p.start, &ok), endFrame = ToFrame(p, p.end, &ok);
    if (!ok)
        return false;
    for (int kind : {1, 0}) {
        for (const Entry& e : p.lists[kind]) {
            const int es = ToFrame(p, e.start, &ok), ee = ToFrame(p, e.end, &ok);
            if (!ok)
                return false;
            // Frames are counted from the start of the entry. A segment from 100 to 300 in a range
            // of 150 to 250 plays from 50 to 150. An empty piece is left out.
            const int in = std::max(0, startFrame - es), out = std::min(endFrame, ee) - es;
            if (in >= out)
                continue;
            if (e.kind == 1 || e.kind == 2) {
                char path[260] = {};
                if (!pfmLockPrvFile(p.project, e.file, path))
                    return false;
                pfmUnlockPrvFile(p.project, e.file);
                if (!M().binder->Add(p.player, e.kind, path, in, out))
                    return false;
            } else if (e.kind == 4 || e.kind == 8) {
                ZPBSEGMENT* segment = SegmentFile(e.file);
                if (!segment || !M().binder->Add(p.player, e.kind, segment, in, out))
                    return false;
            }
        }
    }
    return true;
}

} // namespace

// Ends whatever preview is open, for callers without its handle. It does nothing if there is none.
void EndTimelinePreview() {
    State& s = S();
    std::lock_guard<std::recursive_mutex> hold(s.lock);
    if (HWND window = s.window.load())
        EndPreview(reinterpret_cast<Preview*>(GetWindowLongPtr(window, GWLP_USERDATA)));
}

} // namespace zp

using namespace zp;

// Builds the preview completely, rendering included, and returns it ready for zpPreview. *render
// says on entry whether rendering is allowed, and after a completed begin whether anything was
// rendered.
int zpPreviewBegin(void** handle, DSPREVIEW* request, int* render) {
    if (handle)
        *handle = nullptr;
    State& s = S();
    std::unique_lock<std::recursive_mutex> hold(s.lock);
    if (s.window)
        return 0;
    Module& m = M();
    if (!handle || !render || !m.cache || !request || request->dwSize != sizeof(DSPREVIEW) || !request->pSave ||
        !request->hWnd)
        return Fail(3200, kModEntry, 7);
    auto* p = new (std::nothrow) Preview;
    if (!p)
        return Fail(1001, kModEntry, 7);
    p->window = request->hWnd;
    p->instance = request->nInstance;
    p->start = request->nStart;
    p->end = request->nEnd;
    p->current = request->nCurrent;
    p->loop = request->nLoop;
    p->render = request->pfnRender;
    p->notify = request->pfnNotify;
    p->save = request->pSave;
    p->fullScreen = request->pFullScreen;
    p->video = request->bVideo != 0;
    p->audio = request->bAudio != 0;
    p->value96 = request->nValue96;
    p->hostValue = request->nHostValue;
    p->project = request->nProject;
    m.project = request->nProject;
    std::memcpy(p->ext[1], request->szVideoExt, sizeof request->szVideoExt);
    std::memcpy(p->ext[0], request->szAudioExt, sizeof request->szAudioExt);
    p->format = FormatOf(request->pSave, request->dwOption);
    p->format.videoFormat = request->nVideoFormat;
    p->format.audioFormat = request->nAudioFormat;
    p->frameUs = p->format.frameUs;
    // From here on the preview counts as open, so each later failure has to go through EndPreview
    // to free the place again.
    s.window = p->window;
    bool ok = p->frameUs > 0;
    p->startFrame = ToFrame(*p, p->start, &ok);
    p->endFrame = ToFrame(*p, p->end, &ok);
    int current = ToFrame(*p, p->current, &ok);
    // A position outside the range or in its last two frames starts from the beginning. With
    // frames 100 to 200, 197 becomes 97, while 198 becomes 0.
    p->currentFrame = current < p->startFrame || current >= p->endFrame - 2 ? 0 : current - p->startFrame;
    // Manual reset and signalled at first, because nothing plays yet.
    HANDLE done = CreateEvent(nullptr, TRUE, TRUE, nullptr);
    s.done = done;
    ok = ok && done;
    // Full-screen previews get no timer, so they send no regular position reports.
    if (ok && !p->fullScreen)
        SetTimer(p->window, kTimer, 100, &PositionTimer);
    SetWindowLongPtr(p->window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(p));
    s.reporting = false;
    for (int kind : {1, 0}) {
        DSQUERYPPID q{};
        q.dwSize = sizeof q;
        q.nProject = p->instance;
        q.dwSelection = DSSEL_ALL;
        q.nRate = int(p->save->dwRate);
        q.nKind = kind;
        q.wWidth = p->save->wWidth;
        q.wHeight = p->save->wHeight;
        q.nBitCount = p->save->wBitCount;
        q.nValue = p->value96;
        ok = ok && PPQueryPPIdBegin(kind, &p->query[kind], &q);
    }
    if (ok && p->video)
        ok = BuildList(*p, 1);
    if (ok && p->audio)
        ok = BuildList(*p, 0);
    // The player must be open before the entries are tested, because both the cache check and the
    // direct check ask it.
    ok = ok && OpenPlayer(*p);
    // The order matters: ids form the cache keys, cache hits spare the direct check, and what
    // neither settles is left for RenderAll.
    for (int kind : {1, 0})
        ok = ok && AssignIds(*p, kind) && FindCached(*p, kind) && PlayDirect(*p, kind);
    // A caller that passes 0 gets no preview and the result 0. The ids and cache records found up
    // to here have already been told to the host.
    if (ok && *render == 0) {
        EndPreview(p);
        return 0;
    }
    if (ok) {
        {
            // While new files are made, the shared module state lists the cache records this
            // preview relies on. The list is emptied after the renders, whether they succeeded or
            // not.
            std::lock_guard<std::recursive_mutex> lists(m.lock);
            m.inUse.clear();
            for (int kind : {1, 0})
                for (const Entry& e : p->lists[kind])
                    m.inUse.push_back(e.cacheIndex);
        }
        m.deleting = true;
        *render = 0;
        ok = RenderAll(*p, render);
        m.deleting = false;
        std::lock_guard<std::recursive_mutex> lists(m.lock);
        m.inUse.clear();
    }
    if (!ok) {
        // The lock is still held here, which the recursive mutex allows.
        EndPreview(p);
        return 0;
    }
    *handle = p;
    return 1;
}

// Starts or restarts the play and returns without waiting for its end. The second argument is not
// used.
int zpPreview(void* handle, unsigned long) {
    if (!handle)
        return 0;
    auto* p = static_cast<Preview*>(handle);
    State& s = S();
    std::unique_lock<std::recursive_mutex> hold(s.lock);
    if (!p->player || !M().binder)
        return 0;
    // The entries go into the player once, so a replay does not add them a second time.
    if (!p->added) {
        if (!AddEntries(*p))
            return 0;
        p->added = true;
    }
    // A playback module gives up its play slot at the end of a play: a
    // preview played before is prepared again.
    if (p->prepared && p->played) {
        M().binder->Unprepare(p->player);
        p->prepared = false;
    }
    if (!p->prepared) {
        if (!M().binder->Prepare(p->player, &Forwarder, p))
            return 0;
        p->prepared = true;
    }
    int start = p->currentFrame;
    // The same rule as at the beginning: a start in the last two frames falls back to the first.
    if (start < 0 || start >= p->endFrame - p->startFrame - 2)
        start = 0;
    // Event, frame and flag are set before Play, because the end notice may come before Play
    // returns. Set afterwards, they would wipe out that notice, and a waiter would hang.
    if (HANDLE done = s.done.load())
        ResetEvent(done);
    s.lastFrame = start;
    s.running = true;
    if (!p->video && start == 0)
        ReportPosition(*p, false);
    if (!M().binder->Play(p->player, start, p->loop)) {
        // A play that did not start is marked as ended, so that nobody waits for it.
        s.running = false;
        if (HANDLE done = s.done.load())
            SetEvent(done);
        return 0;
    }
    p->played = true;
    return 1;
}

// Waits until the play ends or a key is pressed, in steps of 20. The state lock is not taken, so
// the timer and the notices can go on. The result is 1 for both endings.
int zpPreviewWaitForComplete(void* handle) {
    if (!handle)
        return 0;
    State& s = S();
    HANDLE done = s.done;
    while (s.running && done) {
        MSG msg;
        // The key message stays in the queue, so the host still receives it and can decide what it
        // means.
        if (PeekMessage(&msg, nullptr, WM_KEYDOWN, WM_KEYDOWN, PM_NOREMOVE))
            break;
        if (kn::TickWait(done, 20) == WAIT_OBJECT_0)
            break;
    }
    return 1;
}

int zpPreviewEnd(void* handle) {
    if (!handle)
        return 0;
    return EndPreview(static_cast<Preview*>(handle));
}
