// The render engine's start-up, its filter callback, the render instance
// with its plug-ins, the request objects and the exported functions.

#include "media/render/renderhost/Engine.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "media/playback/rendersource/RenderSource.h"
#include "media/render/renderhost/RenderEngine.h"
#include "media/render/renderhost/Reuse.h"
#include "platform/kernel/Files.h"
#include "platform/kernel/Modules.h"
#include "platform/kernel/Profile.h"
#include "platform/suite/z32comm/ErrInfo.h"
#include "platform/suite/z32video/Z32Video.h"
#include "platform/suite/zkmgr/ZkMgr.h"
#include "platform/suite/zlppmgr/ZlPPMgr.h"
#include "platform/suite/zrendera/ZRenderA.h"

namespace zr {

// Returns 0 whatever the code, so a caller can record the error and report failure in one
// statement, as in "return Fail(...)".
int Fail(int code, int module, int function, int place) {
    c32SetDLLErrInfo(nullptr, code, 2, module, function, place);
    return 0;
}

// Built on the first call and never deleted, so the mutex and the host pointer still exist for
// request objects that are destroyed late in the process.
Engine& E() {
    static Engine* e = new Engine;
    return *e;
}

// Without a host callback every operation answers 0, which callers treat as a failed query. The
// context is null, so the host never sees the request object that FilterProc was given.
int Host(int operation, void* record, void* answer) {
    return E().host ? E().host(operation, record, answer, nullptr) : 0;
}

bool HostTime(int sub, int first, int second, int* out, int sample, int rate, int sampleRate) {
    return HostTimeOf(E().host, sub, first, second, out, sample, rate, sampleRate);
}

// The result cell is zeroed before the host is asked, so a missing host leaves 0 there. Callers
// must still test the return value, because 0 is also a valid time, sample or comparison.
bool HostTimeOf(RENDERHOSTPROC host, int sub, int first, int second, int* out, int sample, int rate,
                int sampleRate) {
    DSQUERYTIME t{};
    t.nSize = sizeof t;
    t.nSubOperation = sub;
    t.nFirst = first;
    t.nSecond = second;
    t.nSample = sample;
    t.nRate = rate;
    t.nSampleRate = sampleRate;
    *out = 0;
    // The host is handed the address of a pointer to the result, not the address of the result
    // itself.
    int* cell = out;
    return host && host(DSOP_TIME, &t, &cell, nullptr) != 0;
}

// Sits between a renderer and the host. Item queries outside the request's track selection are
// answered here with 0, prepared-frame queries go to the request object, and the rest is passed to
// the host unchanged.
int CALLBACK FilterProc(int operation, void* record, void* answer, void* context) {
    auto* request = static_cast<RenderRequest*>(context);
    if (operation == DSOP_ITEM && record && answer) {
        auto* q = static_cast<DSQUERYITEM*>(record);
        *static_cast<int*>(answer) = 0;
        if (request && request->selection != DSSEL_ALL) {
            // The low word of a selection is a track number and the high word the mode. With
            // DSSEL_UPTO and number 2, a clip on track 3 is answered here, while tracks 0 to 2 go
            // on to the host. With DSSEL_ONLY and number 2, just track 2 goes on. Comparing as
            // DWORD turns a negative track into a huge number, so it fails both tests.
            DWORD sel = request->selection;
            DWORD n = sel & 0xFFFF;
            if (q->nKind == DSITEM_WHOLEFRAME && (sel & DSSEL_UPTO))
                return 1;
            if (q->nKind == DSITEM_CLIP) {
                if ((sel & 0xFFFF0000u) == DSSEL_UPTO && DWORD(q->nTrack) > n)
                    return 1;
                if ((sel & 0xFFFF0000u) == DSSEL_ONLY && DWORD(q->nTrack) != n)
                    return 1;
            }
        }
    }
    // Never reaches the host. Without a request object the answer is 1 and the record stays as the
    // caller filled it.
    if (operation == DSOP_PREPARED)
        return request ? request->Prepared(static_cast<DSQUERYPREPARED*>(record)) : 1;
    return Host(operation, record, answer);
}

// Offers a frame that is already made, first one kept from a plug-in, then one from the reuse
// reader. Returning 1 with the record untouched means that nothing was on offer; 0 is returned
// only when the reader fails.
int RenderRequest::Prepared(DSQUERYPREPARED* q) {
    if (!q || q->nKind != 1)
        return 1;
    BITMAPINFOHEADER* frame = nullptr;
    int tracks = 0;
    // Taking the frame also clears it, so a second query for the same time falls through to the
    // reader.
    if (inst.TakePluginFrame(&frame, &tracks)) {
        q->pFrame = frame;
        q->pMask = nullptr;
        q->nTracks = tracks;
        return 1;
    }
    if ((q->nFlags & 1) && (reuse & DSREUSE_READBITS) && reader) {
        BITMAPINFOHEADER* f = nullptr;
        int t = 0;
        if (!reader->Partial(q->nTime, &f, &t))
            return 0;
        q->pFrame = f;
        q->pMask = nullptr;
        // The track count is forced to 0 when the reader succeeds without a frame, so the count
        // never claims tracks that no picture covers.
        q->nTracks = f ? t : 0;
    }
    return 1;
}

// Success with an empty list means that the host counted no segments. Callers must keep that apart
// from failure, where the list is emptied too.
bool HostSegments(int project, DWORD selection, int audio, int itemAudio, bool checkItems,
                  std::vector<DSSEGITEM>* out) {
    out->clear();
    DSQUERYSEG r{};
    r.nSize = 120;
    r.nStep = 1;
    r.nProject = project;
    r.nSelection = int(selection);
    r.nMinus20 = -1;
    r.nAudio = audio;
    int count = 0;
    int* cell = &count;
    bool ok = Host(DSOP_SEGMENTS, &r, &cell) != 0;
    for (int i = 0; ok && i < count; ++i) {
        DSSEGITEM item{};
        // Each fetch starts from a fresh copy of the counting record, so the index and item
        // pointer of one step never leak into the next or into the closing step.
        DSQUERYSEG f = r;
        f.nStep = 2;
        f.nIndex = i;
        f.pItem = &item;
        f.nAudio = itemAudio;
        ok = Host(DSOP_SEGMENTS, &f, nullptr) != 0 && (!checkItems || item.nSize == 96);
        if (ok)
            out->push_back(item);
    }
    // Sent even after a failed count or fetch, so the host can close its query. Its result does
    // not change the outcome.
    DSQUERYSEG end = r;
    end.nStep = 3;
    Host(DSOP_SEGMENTS, &end, nullptr);
    if (!ok)
        out->clear();
    return ok;
}

} // namespace zr

using namespace zr;

// ---- the render instance ----------------------------------------------------------

CzRenderPlug* CzRenderInst::m_pRenderPlugin[kRenderPluginSlots] = {};
// Slots 0 up to this count are filled without gaps, and fnPluginBegin2 relies on that by using
// them without a null test.
int CzRenderInst::m_nRenderPlugins = 0;

namespace {

// A bare file name gives ".", the current folder. For "/a.ini" the result is empty, and the slash
// that fnInit adds then still makes a path in the root.
std::string Folder(const std::string& path) {
    size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

bool Exists(const std::string& path) {
    return GetFileAttributes(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

} // namespace

CzRenderInst::CzRenderInst() = default;

// Notifies the host only if a Begin call set the type. It closes neither the source nor plug-in
// instances, so the matching End call has to come first.
CzRenderInst::~CzRenderInst() {
    if (m_nType == 0)
        return;
    DWORD tag = m_dwTag;
    DWORD* cell = &tag;
    int notice = DSNOTICE_ENDED;
    Host(DSOP_NOTICE, &notice, &cell);
    m_nType = 0;
}

// The source, the plug-in instances in the segment slots and the kept frame are shared by pointer,
// not duplicated, so only one of the two objects may end them.
CzRenderInst& CzRenderInst::operator=(const CzRenderInst& other) {
    if (this == &other)
        return *this;
    m_nType = other.m_nType;
    m_pSource = other.m_pSource;
    m_request = other.m_request;
    m_misc1 = other.m_misc1;
    m_misc2 = other.m_misc2;
    m_misc6 = other.m_misc6;
    m_misc7 = other.m_misc7;
    m_dwTag = other.m_dwTag;
    m_pPluginFrame = other.m_pPluginFrame;
    m_dwPluginCoverage = other.m_dwPluginCoverage;
    m_nProject = other.m_nProject;
    m_nAudioSegs = other.m_nAudioSegs;
    m_nVideoSegs = other.m_nVideoSegs;
    m_audioSegs = other.m_audioSegs;
    m_videoSegs = other.m_videoSegs;
    m_nSampleRate = other.m_nSampleRate;
    m_nChannels = other.m_nChannels;
    m_format = other.m_format;
    m_dwAudioSelection = other.m_dwAudioSelection;
    m_stitchSize = other.m_stitchSize;
    m_nBytesPerSample = other.m_nBytesPerSample;
    m_stitch = other.m_stitch;
    return *this;
}

// When allocation fails, the result is that of the plug-in tried before, or 0 if there was none.
// If RenderDll1 loaded and memory runs out at RenderDll2, the answer is 1.
int CzRenderInst::fnInit(const char* iniPath, DSAPIENTRYFORHVRENDER* table) {
    // The wrappers of an earlier start go; their plug-ins stay loaded until
    // the process ends.
    for (auto& p : m_pRenderPlugin) {
        delete p;
        p = nullptr;
    }
    m_nRenderPlugins = 0;
    std::string ini = iniPath ? iniPath : "";
    int last = 0;
    // The numbers may have holes: RenderDll1 and RenderDll3 alone land in slots 0 and 1. Their
    // order is also the order in which fnPluginBegin2 offers a segment to the plug-ins.
    for (int n = 1; n <= kRenderPluginsMax; ++n) {
        char key[32];
        std::snprintf(key, sizeof key, "RenderDll%d", n);
        char value[261] = {};
        GetPrivateProfileString("Render Engine", key, "", value, 260, ini.c_str());
        if (!value[0])
            continue;
        // An absolute path is taken as given, a relative one beside the INI
        // file; never through a search path.
        std::string path = value;
        if (path[0] != '/')
            path = Folder(ini) + "/" + path;
        auto* plug = new (std::nothrow) CzRenderPlug;
        if (!plug) {
            Fail(1001, kModInstance, 0);
            return last;
        }
        last = 0;
        std::snprintf(plug->m_szPath, sizeof plug->m_szPath, "%s", path.c_str());
        if (!Exists(path) || !(plug->m_hModule = LoadLibrary(path.c_str()))) {
            Fail(4029, kModBinding, 0, 1);
            delete plug;
            continue;
        }
        auto get = [plug](const char* name) { return GetProcAddress(plug->m_hModule, name); };
        plug->hvInit = reinterpret_cast<HVINITPROC>(get("hvInit"));
        plug->hvUninit = reinterpret_cast<HVUNINITPROC>(get("hvUninit"));
        plug->hvGetVideoBegin = reinterpret_cast<HVGETVIDEOBEGINPROC>(get("hvGetVideoBegin"));
        plug->hvGetVideoSetMiscData =
            reinterpret_cast<HVGETVIDEOSETMISCDATAPROC>(get("hvGetVideoSetMiscData"));
        plug->hvGetVideo = reinterpret_cast<HVGETVIDEOPROC>(get("hvGetVideo"));
        plug->hvGetVideoEnd = reinterpret_cast<HVGETVIDEOENDPROC>(get("hvGetVideoEnd"));
        // hvInit is called only when all six exports were found, so later calls need not test the
        // pointers.
        bool complete = plug->hvInit && plug->hvUninit && plug->hvGetVideoBegin &&
                        plug->hvGetVideoSetMiscData && plug->hvGetVideo && plug->hvGetVideoEnd;
        bool ok = complete;
        if (!complete)
            Fail(4029, kModBinding, 0, 2);
        else if (!plug->hvInit(table)) {
            Fail(5001, kModBinding, 0, 3);
            ok = false;
        }
        if (!ok) {
            // A rejected plug-in still gets hvUninit if it exports it, even when hvInit failed or
            // was never called. This has to precede FreeLibrary, after which the pointer leads
            // nowhere.
            if (plug->hvUninit)
                plug->hvUninit();
            FreeLibrary(plug->m_hModule);
            delete plug;
            continue;
        }
        m_pRenderPlugin[m_nRenderPlugins++] = plug;
        last = 1;
    }
    return 1;
}

int CzRenderInst::fnUninit() {
    return 1;
}

void* CzRenderInst::Context() const {
    if (m_request.empty())
        return nullptr;
    switch (m_nType) {
    case 1:
        return reinterpret_cast<const DSGV*>(m_request.data())->pRequest;
    case 2:
        return reinterpret_cast<const DSGCV*>(m_request.data())->pRequest;
    default:
        return reinterpret_cast<const DSGA*>(m_request.data())->pRequest;
    }
}

// For timeline video the selection is read from the stored request, so fnGetVideoBegin must have
// run.
DWORD CzRenderInst::Selection() const {
    return m_nType == 1 ? reinterpret_cast<const DSGV*>(m_request.data())->dwSelection : m_dwAudioSelection;
}

// The host decides the order of two times. fnGetVideoSegIdx reads a positive sign as a being later
// than b.
int CzRenderInst::fnTimeCompare(int a, int b, int* sign) {
    return HostTime(DSTIME_COMPARE, a, b, sign) ? 1 : 0;
}

// Converts at m_nSampleRate, which fnGetAudioBegin takes from the request's format, so samples
// compared with a block position are in that block's own rate.
int CzRenderInst::fnTimeToSample(int time, int* sample) {
    return HostTime(DSTIME_TOSAMPLE, time, 0, sample, 0, 0, m_nSampleRate) ? 1 : 0;
}

int CzRenderInst::fnSampleToTime(int sample, int* time) {
    return HostTime(DSTIME_OFSAMPLE, 0, 0, time, sample, 0, m_nSampleRate) ? 1 : 0;
}

// Fetches the segments for all tracks and gives each an empty slot for its plug-in. With no
// segments, or on failure, the slot count stays 0 and fnPluginBegin2 goes straight to the render
// source.
int CzRenderInst::fnGetVideoSegInfo() {
    m_videoSegs.clear();
    m_nVideoSegs = 0;
    std::vector<DSSEGITEM> list;
    bool ok = HostSegments(m_nProject, DSSEL_ALL, 0, 1, false, &list);
    if (!ok || list.empty())
        return ok ? 1 : 0;
    for (const DSSEGITEM& s : list)
        m_videoSegs.push_back(DSSEGSLOT{s, nullptr, -1});
    // An open-ended slot follows the last segment, so times past the end have a slot too. Segments
    // 0 to 100 and 100 to 250 give a third slot from 250 with end -1.
    DSSEGSLOT closing{};
    closing.item.nSize = 96;
    closing.item.nStart = list.back().nEnd;
    closing.item.nEnd = -1;
    closing.nPlugin = -1;
    m_videoSegs.push_back(closing);
    m_nVideoSegs = int(m_videoSegs.size());
    return 1;
}

int CzRenderInst::fnGetAudioSegInfo() {
    bool ok = HostSegments(m_nProject, m_dwAudioSelection ? m_dwAudioSelection : DSSEL_ALL, 1, 1, false, &m_audioSegs);
    // A failed query leaves the list empty, so fnGetAudio then finds no boundary and passes blocks
    // to the audio renderer whole.
    m_nAudioSegs = int(m_audioSegs.size());
    return ok ? 1 : 0;
}

// A segment holds its start but not its end: with 0 to 100 and 100 to 250, time 100 gives index 1.
// If nothing matches, the last slot is the answer, or -1 when there are no slots, so callers check
// the count first.
int CzRenderInst::fnGetVideoSegIdx(int time, int* index) {
    *index = m_nVideoSegs - 1;
    for (int i = 0; i < m_nVideoSegs; ++i) {
        const DSSEGITEM& s = m_videoSegs[size_t(i)].item;
        int a = 0, b = 0;
        if (!fnTimeCompare(s.nStart, time, &a))
            return 0;
        if (a > 0)
            continue;
        // The end -1 is a mark, not a time, and has to be caught before the host is asked to
        // compare it.
        if (s.nEnd == -1 && i == m_nVideoSegs - 1) {
            *index = i;
            return 1;
        }
        if (!fnTimeCompare(s.nEnd, time, &b))
            return 0;
        if (b > 0) {
            *index = i;
            return 1;
        }
    }
    return 1;
}

int CzRenderInst::fnChangePlugin(int* out) {
    *out = 0;
    return 1;
}

// Finds who makes the frame at this time. Mode 1 tries the plug-ins first; the other mode goes
// directly to the render source. An index of 0 or more names a plug-in, and -1 means the instance
// is the render source.
int CzRenderInst::fnPluginBegin2(int time, void** instance, int* index, int mode) {
    *instance = nullptr;
    *index = -1;
    auto* request = reinterpret_cast<DSGV*>(m_request.data());
    if (mode == 1 && m_nVideoSegs > 0 && m_nRenderPlugins > 0) {
        int slot = 0;
        if (!fnGetVideoSegIdx(time, &slot))
            return 0;
        DSSEGSLOT& s = m_videoSegs[size_t(slot)];
        // The choice is remembered per segment. A filled slot with plug-in -1 was handed to the
        // render source, so it skips the plug-ins and falls through to the code below. A segment
        // that every plug-in declined keeps an empty slot and is offered again at the next frame.
        if (s.pInstance) {
            *instance = s.pInstance;
            *index = s.nPlugin;
            if (s.nPlugin >= 0)
                return 1;
        } else {
            for (int p = 0; p < m_nRenderPlugins; ++p) {
                CzRenderPlug* plug = m_pRenderPlugin[p];
                void* inst = nullptr;
                if (plug->hvGetVideoBegin(&inst, time, request)) {
                    // The plug-in gets the request writable, so the coverage is read back after
                    // its begin call. fnGetVideo compares it with the selection to see whether the
                    // frame is complete.
                    plug->m_dwCoverage = request->dwCoverage;
                    if (!m_misc7.empty())
                        plug->hvGetVideoSetMiscData(inst, DSMISC_PLUGIN, m_misc7.data());
                    s.pInstance = inst;
                    s.nPlugin = p;
                    *instance = inst;
                    *index = p;
                    return 1;
                }
                // A plug-in may decline and still have set up an instance, which has to be ended
                // before the next one is asked.
                if (inst)
                    plug->hvGetVideoEnd(inst);
            }
        }
    }
    // One render source serves all segments and is opened at the first frame that needs it. A
    // timeline made wholly by plug-ins never opens it.
    if (!m_pSource) {
        void* source = nullptr;
        if (!zvrsGetVideoBegin(&source, request)) {
            if (source)
                zvrsGetVideoEnd(source);
            return 0;
        }
        // Stored data reaches the source only here, at opening, so data set later has no effect on
        // a source already open. If one block is refused, the source is closed and m_pSource stays
        // null, so the next frame tries again.
        if ((!m_misc1.empty() && !zvrsGetVideoSetMiscData(source, DSMISC_DIRECTTARGET, m_misc1.data())) ||
            (!m_misc2.empty() && !zvrsGetVideoSetMiscData(source, DSMISC_DIRECTALLOW, m_misc2.data())) ||
            (!m_misc6.empty() && !zvrsGetVideoSetMiscData(source, DSMISC_6, m_misc6.data()))) {
            zvrsGetVideoEnd(source);
            return 0;
        }
        m_pSource = source;
    }
    *instance = m_pSource;
    *index = -1;
    return 1;
}

// Copies the request and opens no renderer. Pointers inside the copy still refer to the caller's
// memory. A failed segment query is not reported, since frames can still come from the render
// source.
int CzRenderInst::fnGetVideoBegin(const DSGV* request) {
    m_nType = 1;
    m_request.assign(reinterpret_cast<const BYTE*>(request),
                     reinterpret_cast<const BYTE*>(request) + sizeof(DSGV));
    m_nProject = request->nProject;
    if (m_videoSegs.empty())
        fnGetVideoSegInfo();
    return 1;
}

// Keeps a private copy of a fixed length per identifier, so the caller's block must be at least
// that long, 108 bytes for DSMISC_DIRECTTARGET for instance. Unknown identifiers return 0 without
// recording an error.
int CzRenderInst::fnGetVideoSetMiscData(int id, const void* data) {
    if (!data)
        return Fail(3200, kModInstance, 2);
    auto keep = [data](std::vector<BYTE>& into, size_t n) {
        into.assign(static_cast<const BYTE*>(data), static_cast<const BYTE*>(data) + n);
    };
    switch (id) {
    case DSMISC_DIRECTTARGET:
        keep(m_misc1, 108);
        break;
    case DSMISC_DIRECTALLOW:
        keep(m_misc2, 116);
        break;
    case DSMISC_6:
        keep(m_misc6, 100);
        break;
    case DSMISC_PLUGIN:
        keep(m_misc7, 88);
        break;
    default:
        return 0;
    }
    return 1;
}

// A plug-in frame is returned directly if it covers the whole selection. If it covers less, it is
// kept and the render source finishes the picture, fetching it through FilterProc, Prepared and
// TakePluginFrame. If the plug-in fails, the source makes the frame alone.
int CzRenderInst::fnGetVideo(int time, BITMAPINFOHEADER** frame, BYTE** mask, int pass, int* passOut) {
    void* instance = nullptr;
    int index = -1;
    if (!fnPluginBegin2(time, &instance, &index, 1))
        return 0;
    if (index >= 0) {
        CzRenderPlug* plug = m_pRenderPlugin[index];
        BITMAPINFOHEADER* f = nullptr;
        if (plug->hvGetVideo(instance, time, &f)) {
            // A null frame from a successful plug-in is also a final answer. On this path mask and
            // passOut are left untouched.
            if (!f || plug->m_dwCoverage == Selection()) {
                *frame = f;
                return 1;
            }
            m_pPluginFrame = f;
            m_dwPluginCoverage = plug->m_dwCoverage;
            *frame = nullptr;
            // Mode 2 makes sure that m_pSource is open before it is used below.
            if (!fnPluginBegin2(time, &instance, &index, 2))
                return 0;
        } else {
            // The segment goes to the render source for good.
            plug->hvGetVideoEnd(instance);
            int slot = 0;
            fnGetVideoSegIdx(time, &slot);
            if (!fnPluginBegin2(time, &instance, &index, 2))
                return 0;
            // Takes the place of the ended instance. Plug-in -1 sends later times in this segment
            // to the source and stops fnGetVideoEnd from ending it as a plug-in instance.
            m_videoSegs[size_t(slot)].pInstance = m_pSource;
            m_videoSegs[size_t(slot)].nPlugin = -1;
        }
    }
    // The lock belongs to the engine, not to this request, so timeline frames of all requests take
    // turns in the render source. Frames finished by a plug-in return before it.
    std::lock_guard<std::mutex> hold(E().sourceLock);
    return zvrsGetVideo(m_pSource, time, frame, mask, pass, passOut);
}

// The coverage is the DSSEL_UPTO mode plus a track number, so subtracting the mode leaves the
// number: DSSEL_UPTO + 3 gives 3.
bool CzRenderInst::TakePluginFrame(BITMAPINFOHEADER** frame, int* tracks) {
    if (!m_pPluginFrame)
        return false;
    *frame = m_pPluginFrame;
    *tracks = int(m_dwPluginCoverage) - DSSEL_UPTO;
    m_pPluginFrame = nullptr;
    return true;
}

// Slots marked -1 are skipped because they hold m_pSource, which is ended once, below. Clearing
// the slots makes the next fnGetVideoBegin query the segments afresh.
int CzRenderInst::fnGetVideoEnd() {
    for (DSSEGSLOT& s : m_videoSegs)
        if (s.nPlugin >= 0 && s.pInstance)
            m_pRenderPlugin[s.nPlugin]->hvGetVideoEnd(s.pInstance);
    if (m_pSource)
        zvrsGetVideoEnd(m_pSource);
    m_pSource = nullptr;
    m_videoSegs.clear();
    m_nVideoSegs = 0;
    return 1;
}

int CzRenderInst::fnGetClipVideoBegin(const DSGCV* request) {
    m_nType = 2;
    m_request.assign(reinterpret_cast<const BYTE*>(request),
                     reinterpret_cast<const BYTE*>(request) + sizeof(DSGCV));
    return 1;
}

// Identifiers other than the two kept here are ignored and still return 1, whereas the timeline
// version returns 0 for unknown ones.
int CzRenderInst::fnGetClipVideoSetMiscData(int id, const void* data) {
    if (!data)
        return Fail(3200, kModInstance, 4);
    if (id == DSMISC_DIRECTTARGET)
        m_misc1.assign(static_cast<const BYTE*>(data), static_cast<const BYTE*>(data) + 108);
    else if (id == DSMISC_DIRECTALLOW)
        m_misc2.assign(static_cast<const BYTE*>(data), static_cast<const BYTE*>(data) + 116);
    return 1;
}

// Clip frames involve neither plug-ins nor the source lock. The source is opened at the first
// frame and reused until fnGetClipVideoEnd.
int CzRenderInst::fnGetClipVideo(int time, BITMAPINFOHEADER** frame, BYTE** mask, int pass, int* passOut) {
    auto* request = reinterpret_cast<DSGCV*>(m_request.data());
    if (!m_pSource) {
        void* source = nullptr;
        if (!zvrsGetClipVideoBegin(&source, request))
            return 0;
        // Read after the begin call, which receives the request writable. The destructor reports
        // this tag to the host.
        m_dwTag = request->dwTag;
        if ((!m_misc1.empty() && !zvrsGetClipVideoSetMiscData(source, DSMISC_DIRECTTARGET, m_misc1.data())) ||
            (!m_misc2.empty() && !zvrsGetClipVideoSetMiscData(source, DSMISC_DIRECTALLOW, m_misc2.data()))) {
            zvrsGetClipVideoEnd(source);
            return 0;
        }
        m_pSource = source;
    }
    return zvrsGetClipVideo(m_pSource, time, frame, mask, pass, passOut, 0, nullptr);
}

int CzRenderInst::fnGetClipVideoEnd() {
    if (m_pSource)
        zvrsGetClipVideoEnd(m_pSource);
    m_pSource = nullptr;
    return 1;
}

// The project, rate and selection must be set before the segment query and the later time
// conversions use them. Without a format the rate falls back to 44100.
int CzRenderInst::fnGetAudioBegin(const DSGA* request) {
    m_nType = 3;
    m_request.assign(reinterpret_cast<const BYTE*>(request),
                     reinterpret_cast<const BYTE*>(request) + sizeof(DSGA));
    auto* copy = reinterpret_cast<DSGA*>(m_request.data());
    if (request->pFormat)
        std::memcpy(&m_format, request->pFormat, 18);
    // The stored request points to this object's own format, so the caller's need not outlive the
    // call. Only the 18 bytes of the basic structure are copied, not any extra format data behind
    // it.
    copy->pFormat = &m_format;
    m_nProject = request->nProject;
    m_nSampleRate = int(m_format.nSamplesPerSec ? m_format.nSamplesPerSec : 44100);
    m_dwAudioSelection = request->dwSelection ? request->dwSelection : DSSEL_ALL;
    fnGetAudioSegInfo();
    if (m_nAudioSegs > 0) {
        // Only stitching needs these sizes. 16-bit stereo gives 2 bytes and 2 channels, so 4 bytes
        // per sample frame; the lower bound of 1 keeps a blank format from giving a size of 0.
        m_nBytesPerSample = std::max(1, m_format.wBitsPerSample / 8);
        m_nChannels = std::max<int>(1, m_format.nChannels);
    }
    return 1;
}

// A block that crosses a segment end is asked for in pieces, so no single request spans two
// segments. For first 1000, count 500 and a segment end at 1200, the pieces are 200 and 300
// samples. The stitched result lies in this object's buffer and lasts until the next stitched
// block or fnGetAudioEnd.
int CzRenderInst::fnGetAudio(int first, int count, unsigned char** data, int pass) {
    auto* request = reinterpret_cast<DSGA*>(m_request.data());
    if (!m_pSource) {
        void* source = nullptr;
        if (!zarGetAudioBegin(&source, request)) {
            if (source)
                zarGetAudioEnd(source);
            return 0;
        }
        m_dwTag = request->dwTag;
        m_pSource = source;
    }
    // The first segment end inside the block.
    size_t from = m_audioSegs.size();
    for (size_t i = 0; i < m_audioSegs.size(); ++i) {
        int end = 0;
        if (!fnTimeToSample(m_audioSegs[i].nEnd, &end))
            return 0;
        // Both limits are strict, since an end exactly on either edge of the block needs no cut.
        if (end > first && end < first + count) {
            from = i;
            break;
        }
    }
    // With no cut needed, the caller gets the audio renderer's own data without a copy.
    if (from == m_audioSegs.size())
        return zarGetAudio(m_pSource, first, count, data, pass);
    // Stitch: (count + 2) samples of every channel, sized in 64 bits.
    unsigned long long bytes =
        (unsigned long long)(unsigned(count) + 2ull) * unsigned(m_nBytesPerSample) * unsigned(m_nChannels);
    // For 500 samples of 16-bit stereo this is 502 * 2 * 2 = 2008 bytes. Anything over 2 GiB is
    // refused before allocation.
    if (bytes > (1ull << 31)) {
        m_stitch.clear();
        m_stitchSize = 0;
        return Fail(1001, kModInstance, 8);
    }
    // The buffer only grows, so smaller blocks reuse it. m_stitchSize goes back to 0 wherever the
    // buffer is cleared, or this test would skip a needed resize.
    if (m_stitchSize < bytes) {
        try {
            m_stitch.resize(size_t(bytes));
        } catch (...) {
            m_stitch.clear();
            m_stitchSize = 0;
            return Fail(1001, kModInstance, 8, 1);
        }
        m_stitchSize = size_t(bytes);
    }
    size_t frameBytes = size_t(m_nBytesPerSample) * size_t(m_nChannels);
    int done = 0, position = first;
    // Adds the samples from the current position up to the given end, but no more than the block
    // still lacks. Nothing to add counts as success, which covers empty segments.
    auto piece = [&](int upTo) -> bool {
        int n = std::min(upTo - position, count - done);
        if (n <= 0)
            return true;
        unsigned char* got = nullptr;
        if (!zarGetAudio(m_pSource, position, n, &got, pass) || !got)
            return false;
        // A block asked backwards (a non-zero last argument) comes back
        // reversed piece by piece; each piece then goes to the mirrored
        // place, so that the whole block is reversed, not each piece alone.
        const int at = pass ? count - done - n : done;
        // Copied before the renderer is called again, so the piece does not depend on how long its
        // buffer lasts. Backwards, with count 500 and pieces of 200 and 300, the first goes to 300
        // and the second to 0.
        std::memcpy(m_stitch.data() + size_t(at) * frameBytes, got, size_t(n) * frameBytes);
        done += n;
        position += n;
        return true;
    };
    bool ok = true;
    for (size_t i = from; ok && i < m_audioSegs.size() && done < count; ++i) {
        int end = 0;
        ok = fnTimeToSample(m_audioSegs[i].nEnd, &end) && piece(end);
    }
    // Past the last segment there are no more cuts, so the remainder is fetched in one piece.
    if (ok && done < count)
        ok = piece(first + count);
    // A block is delivered whole or not at all.
    if (!ok || done < count) {
        m_stitch.clear();
        m_stitchSize = 0;
        return 0;
    }
    *data = m_stitch.data();
    return 1;
}

// Frees the stitch buffer, so pointers to stitched blocks become invalid here.
int CzRenderInst::fnGetAudioEnd() {
    if (m_pSource)
        zarGetAudioEnd(m_pSource);
    m_pSource = nullptr;
    m_audioSegs.clear();
    m_stitch.clear();
    m_stitchSize = 0;
    return 1;
}

// Redirects the format pointer to this object's copy, as for timeline audio, but needs no segments
// because clip sound is never stitched.
int CzRenderInst::fnGetClipAudioBegin(const DSGCA* request) {
    m_nType = 4;
    m_request.assign(reinterpret_cast<const BYTE*>(request),
                     reinterpret_cast<const BYTE*>(request) + sizeof(DSGCA));
    auto* copy = reinterpret_cast<DSGCA*>(m_request.data());
    if (request->pFormat)
        std::memcpy(&m_format, request->pFormat, 18);
    copy->pFormat = &m_format;
    return 1;
}

// Opens the renderer on the first block and hands over its data directly. If opening fails but
// leaves an instance behind, that is ended, and the next call tries again.
int CzRenderInst::fnGetClipAudio(int first, int count, unsigned char** data) {
    auto* request = reinterpret_cast<DSGCA*>(m_request.data());
    if (!m_pSource) {
        void* source = nullptr;
        if (!zarGetClipAudioBegin(&source, request)) {
            if (source)
                zarGetClipAudioEnd(source);
            return 0;
        }
        m_dwTag = request->dwTag;
        m_pSource = source;
    }
    return zarGetClipAudio(m_pSource, first, count, data);
}

// Clearing the pointer makes a repeated call harmless and lets a later block open a new renderer.
int CzRenderInst::fnGetClipAudioEnd() {
    if (m_pSource)
        zarGetClipAudioEnd(m_pSource);
    m_pSource = nullptr;
    return 1;
}
