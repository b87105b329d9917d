// The preview side of a sample host: the playback modules' questions.

#include "media/render/samplehost/SamplePlayback.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "media/render/renderhost/RenderApi.h"
#include "platform/kernel/Threads.h"
#include "platform/suite/z32video/Z32Video.h"

namespace kvsample {

namespace {

// Answers what playback modules and the render engine's preview functions ask about the timeline,
// and renders ranges to files on request. The callbacks are plain function pointers without an
// object argument, so they find their object through this pointer and answer 0 while it is null. A
// preview question enters through PreviewAnswer and Answer, which handles the segment store and
// counters itself and passes the rest to PreviewHostProc; that in turn uses the sample host's own
// callback where the answer is the same. Both render procedures turn their request into
// SaveOptions, call SampleHost::Save and report through CountRender.
SamplePlayback* g_side = nullptr;

// The facts of an item's file, or false for an item without one.
bool FileFacts(const std::string& path, VIOFILEINFO& info) {
    if (path.empty())
        return false;
    // The library gets a zeroed record with its size and the path set. After the release below,
    // callers read only the number fields of the record.
    info = VIOFILEINFO{};
    info.dwSize = sizeof info;
    std::snprintf(info.szFileName, sizeof info.szFileName, "%s", path.c_str());
    if (zVideoGetFileInfo(&info) <= 0)
        return false;
    zVideoFreeFileInfo(&info);
    return true;
}

// The answer pointer is passed on untouched, so each caller must hand over the level of
// indirection that the operation of the host expects. An empty entry in the table gives 0, the
// same as an unanswered question.
int Forward(SampleHost& host, int operation, void* record, void* answer) {
    auto proc = reinterpret_cast<RENDERHOSTPROC>(host.Api()->pEntry[DSAPI_HOSTPROC]);
    return proc ? proc(operation, record, answer, nullptr) : 0;
}

// Both ranges are half-open, so neighbours do not overlap: an item [0, 100) and a range [100, 200)
// give 100 < 100, which is false.
bool Overlaps(int start, int end, int from, int to) {
    return start < to && from < end;
}

// Whether anything besides the plain item shows in [from, to) of it.
bool HasEffects(SampleHost& host, int handle, int from, int to) {
    if (const VideoItem* v = host.Video(handle)) {
        if (v->correct || !v->filter.empty() || !v->motion.empty() || v->key || v->speed != 1000 || v->reverse ||
            v->hold >= 0)
            return true;
        // The track is not looked at: an overlay, a transition or an item on the other main track
        // counts as soon as it shares one tick with the range.
        for (int other : host.VideoItems()) {
            const VideoItem* o = host.Video(other);
            if (other != handle && o && Overlaps(o->start, o->end, from, to))
                return true;
        }
        return false;
    }
    if (const AudioItem* a = host.Audio(handle)) {
        if (a->level != 1000 || !a->points.empty())
            return true;
        for (int other : host.AudioItems()) {
            const AudioItem* o = host.Audio(other);
            if (other != handle && o && Overlaps(o->start, o->end, from, to))
                return true;
        }
        return false;
    }
    // A handle that names no item counts as having effects, so it is not reported as plain.
    return true;
}

// Whether the item itself changes its picture or sound.
bool OwnEffects(SampleHost& host, int handle, bool video) {
    // Unlike HasEffects this ignores other items and the range. A colour item counts as changed
    // because it has no file whose frames could be shown as they are. An item of the other kind
    // answers false: an audio item has no picture to render, a video item no sound here.
    if (const VideoItem* v = host.Video(handle))
        return video && (v->correct || !v->filter.empty() || !v->motion.empty() || v->key || v->speed != 1000 ||
                         v->reverse || v->hold >= 0 || v->file.empty());
    if (const AudioItem* a = host.Audio(handle))
        return !video && (a->level != 1000 || !a->points.empty());
    return false;
}

const std::string* FileOf(SampleHost& host, int handle) {
    if (const VideoItem* v = host.Video(handle))
        return &v->file;
    if (const AudioItem* a = host.Audio(handle))
        return &a->file;
    return nullptr;
}

int Property(SampleHost& host, ZPHOSTPROPERTY* r, void* answer) {
    // These three are the host's own questions and go to it before the item is looked up here,
    // with the answer cell unchanged.
    switch (r->nProperty) {
    case 22:
    case 34:
    case 38:
        return Forward(host, 2, r, answer);
    default:
        break;
    }
    const std::string* file = FileOf(host, r->nItem);
    if (!file)
        return 0;
    // The answer points to a cell that holds the address of the result, hence the extra
    // dereference. Results are written through it, and a return of 0 leaves the result untouched.
    void* cell = *static_cast<void**>(answer);
    // Properties 9 and 90 are answered before the file is opened, so they also work for colour
    // items, whose path is empty. Everything further down, even the path itself, answers 0 when
    // the library cannot read the file.
    if (r->nProperty == 9) {
        *static_cast<int*>(cell) = HasEffects(host, r->nItem, r->nArgument, r->nEnd) ? 1 : 0;
        return 1;
    }
    if (r->nProperty == 90) {
        *static_cast<int*>(cell) = 1;
        return 1;
    }
    VIOFILEINFO info;
    if (!FileFacts(*file, info))
        return 0;
    switch (r->nProperty) {
    case 41: {
        BITMAPINFOHEADER h{};
        // A file without video still succeeds, with a header of zeros; the caller tells the two
        // apart by biSize being 0.
        if (info.wHasVideo) {
            h.biSize = sizeof h;
            h.biWidth = info.wWidth;
            h.biHeight = info.wHeight;
            h.biPlanes = 1;
            h.biBitCount = info.wBitCount;
            h.biCompression = info.dwCompression;
        }
        std::memcpy(cell, &h, sizeof h);
        return 1;
    }
    case 42:
    case 50:
        *static_cast<int*>(cell) = static_cast<int>(info.dwFileKind);
        return 1;
    case 43:
        *static_cast<int*>(cell) = static_cast<int>(info.dwRate);
        return 1;
    case 44:
        std::snprintf(static_cast<char*>(cell), 260, "%s", file->c_str());
        return 1;
    case 47: {
        WAVEFORMATEX w{};
        if (info.wHasAudio) {
            w.wFormatTag = static_cast<WORD>(info.dwFormatTag);
            w.nChannels = info.wChannels;
            w.nSamplesPerSec = info.dwSamplesPerSec;
            w.wBitsPerSample = info.wBitsPerSample;
            // Bits are rounded up to whole bytes per sample: 16-bit stereo gives 2 * (23 / 8) = 4
            // bytes a block, and at 48000 Hz 192000 bytes a second.
            w.nBlockAlign = static_cast<WORD>(info.wChannels * ((info.wBitsPerSample + 7) / 8));
            w.nAvgBytesPerSec = w.nSamplesPerSec * w.nBlockAlign;
        }
        std::memcpy(cell, &w, sizeof w);
        return 1;
    }
    default:
        return 0;
    }
}

// The one item of the kind that alone covers a time, or 0.
int SoundAloneAt(SampleHost& host, int time) {
    int found = 0;
    for (int handle : host.AudioItems()) {
        const AudioItem* a = host.Audio(handle);
        if (a && time >= a->start && time < a->end) {
            // A second item over the same time means that none is alone, so the search ends with
            // 0. The operation still returns 1 then: "no single item" is a valid answer.
            if (found)
                return 0;
            found = handle;
        }
    }
    return found;
}

int CALLBACK PreviewHostProc(int operation, void* record, void* answer, int) {
    if (!g_side || !record || !answer)
        return 0;
    SampleHost& host = g_side->Host();
    switch (operation) {
    case 1: {
        auto* q = static_cast<ZPHOSTITEM*>(record);
        int* out = *static_cast<int**>(answer);
        if (q->nKind == 2) {
            // A copy is changed so that the caller's record keeps its kind. The host writes the
            // handle straight to the address given, so the cell's content is passed here and not
            // the cell.
            DSQUERYITEM item = *q;
            item.nKind = DSITEM_WHOLEFRAME;
            return Forward(host, DSOP_ITEM, &item, out);
        }
        if (q->nKind == 4) {
            *out = SoundAloneAt(host, q->nTime);
            return 1;
        }
        return 0;
    }
    case 2:
        return Property(host, static_cast<ZPHOSTPROPERTY*>(record), answer);
    case 7: {
        auto* t = static_cast<ZPHOSTTIME*>(record);
        // The product is formed in 64 bits and divided last, so it is rounded down only once: 25
        // frames of 40000 microseconds give 1.2e11 / 1000000 = 120000 ticks, one second, though
        // the product is far beyond 32 bits.
        if (t->nSubOperation == 5) {
            // nSample frames of nRate microseconds, in ticks.
            **static_cast<int**>(answer) =
                static_cast<int>(static_cast<long long>(t->nSample) * t->nRate * kTicksPerSecond / 1000000);
            return 1;
        }
        return Forward(host, DSOP_TIME, record, answer);
    }
    case 12: {
        auto* q = static_cast<ZPHOSTSAVE*>(record);
        // The caller receives the address of the live settings, not a copy, so it must not use it
        // after the preview side is gone.
        if (q->nSubOperation == 1) {
            **static_cast<VIOSAVEINFO***>(answer) = &g_side->SaveSettings();
            return 1;
        }
        if (q->nSubOperation == 2) {
            **static_cast<int**>(answer) = 1;
            return 1;
        }
        return 0;
    }
    default:
        return 0;
    }
}

int CALLBACK PreviewAnswer(int operation, void* a1, void* a2, void*) {
    return g_side ? g_side->Answer(operation, a1, a2) : 0;
}

int CALLBACK PreviewRenderTo(DSSAVEVIDEO* request) {
    return g_side ? g_side->RenderPreview(request) : 0;
}

int CALLBACK NotifyTo(void*, int code, int value) {
    if (g_side)
        g_side->Record(code, value);
    return 0;
}

int CALLBACK RenderToFile(void* request) {
    if (!g_side || !request)
        return 0;
    auto* r = static_cast<ZPBRENDERREQUEST*>(request);
    // An empty or reversed range is refused along with a wrong size or a missing save record. Such
    // a request counts as a failed render with a text; a null request is not counted.
    if (r->dwSize != sizeof(ZPBRENDERREQUEST) || !r->pSave || r->nEnd <= r->nFirst) {
        g_side->CountRender(false, "a damaged render request");
        return 0;
    }
    const VIOSAVEINFO& settings = *r->pSave;
    SaveOptions o;
    o.path = settings.szFileName;
    o.from = r->nFirst;
    o.to = r->nEnd;
    o.audio = false;
    // The save record holds the format's index in the library, while SaveOptions::format wants an
    // identifier, so the index is compared with that of MPEG. Any other index leaves 0, the
    // library's first format.
    if (static_cast<int>(settings.dwFormat) == zVideoGetFormatIndex(0, VIO_ID_MPEG))
        o.format = VIO_ID_MPEG;
    if (o.format == VIO_ID_MPEG) {
        // A head or a tail is less than a group of the source: it is
        // written as one closed group.
        const auto* options = static_cast<const VIOMPEGVIDEOOPTIONS*>(settings.pPrivate);
        // The longer of the frame count and the option's group length is taken, so one group can
        // hold the whole range: 7 frames with an option of 15 give 15, 20 frames give 20.
        o.groupLength = static_cast<int>(settings.dwFrames);
        if (options && static_cast<int>(options->dwGopLength) > o.groupLength)
            o.groupLength = static_cast<int>(options->dwGopLength);
    }
    std::string error;
    bool done = g_side->Host().Save(o, &error);
    g_side->CountRender(done, error);
    return done ? 1 : 0;
}

} // namespace

SamplePlayback::SamplePlayback(SampleHost& host) : host_(host) {
    save_.dwSize = sizeof save_;
    save_.wHasVideo = 1;
    save_.wHasAudio = 1;
    save_.dwStreams = 3;
    save_.dwRate = static_cast<DWORD>(host.FrameRate());
    save_.wWidth = static_cast<WORD>(host.Width());
    save_.wHeight = static_cast<WORD>(host.Height());
    save_.wBitCount = 24;
    // A negative index means the library does not have the format; index 0, its first format, is
    // then used.
    int format = zVideoGetFormatIndex(0, VIO_ID_MPEG);
    save_.dwFormat = format < 0 ? 0 : static_cast<DWORD>(format);
    options_.dwSize = sizeof options_;
    options_.dwGopLength = 15;
    // The settings point into this same object, which is one reason why it cannot be copied.
    save_.pPrivate = &options_;
    std::snprintf(save_.szFileName, sizeof save_.szFileName, "%s", "preview.mpg");
    g_side = this;
}

SamplePlayback::~SamplePlayback() {
    // A newer preview side may have taken the pointer over; destroying the older one must then
    // leave it in place.
    if (g_side == this)
        g_side = nullptr;
}

ZPBHOSTPROC SamplePlayback::HostProc() {
    return &PreviewHostProc;
}

ZPBRENDERPROC SamplePlayback::RenderProc() {
    return &RenderToFile;
}

ZPBMISCDATA SamplePlayback::Misc() const {
    ZPBMISCDATA misc{};
    misc.pfnHost = &PreviewHostProc;
    misc.pfnRender = &RenderToFile;
    return misc;
}

bool SamplePlayback::StartPreview(const std::string& ini, const std::string& index,
                                  const std::string& prefix) {
    // The block is kept in a member because the engine is given its address, which has to stay
    // valid after this call returns.
    previewMisc_ = Misc();
    DSUPINIT init{};
    init.dwSize = sizeof init;
    // The engine gets the fuller procedure with the segment operations, while the block for the
    // modules carries PreviewHostProc, which answers only operations 1, 2, 7 and 12.
    init.pfnHost = PreviewProc();
    init.pMisc = reinterpret_cast<void**>(&previewMisc_);
    init.pszIniFile = ini.c_str();
    init.pszPreviewDir = index.c_str();
    init.pszPrefix = prefix.c_str();
    init.hCache = host_.Cache();
    return zpInit(&init) == 1;
}

bool SamplePlayback::PreviewFormat(DWORD codec, SAVEDATA* save) const {
    *save = SAVEDATA{};
    save->dwSize = sizeof *save;
    save->wHasVideo = save->wHasAudio = 1;
    save->dwRate = DWORD(host_.FrameRate());
    save->wWidth = WORD(host_.Width());
    save->wHeight = WORD(host_.Height());
    save->wBitCount = 24;
    save->dwCompression = codec;
    save->wChannels = save->wOutChannels = 2;
    save->wBitsPerSample = save->wOutBitsPerSample = 16;
    save->dwSamplesPerSec = save->dwOutSamplesPerSec = 48000;
    save->dwFormatTag = WAVE_FORMAT_PCM;
    save->dwFormat = 0;
    // The record is an input and an output here: the fields set above state the wish, and the
    // library completes it.
    return zVideoGetSaveFileInfo(save) > 0;
}

DSPREVIEW SamplePlayback::PreviewRequest(HWND window, SAVEDATA* save, int project, int from, int to) const {
    DSPREVIEW r{};
    r.dwSize = sizeof r;
    r.hWnd = window;
    // Two project numbers travel in the request: this one is the sample host's handle, and
    // nProject below is the preview-file project chosen by the caller.
    r.nInstance = host_.Project();
    r.nStart = from;
    r.nEnd = to;
    r.nCurrent = from;
    r.bVideo = r.bAudio = 1;
    r.pfnNotify = Notify();
    r.pfnRender = PreviewRender();
    // Only the pointer is stored, so the save record must live as long as the request is in use.
    r.pSave = save;
    r.nProject = project;
    r.nVideoFormat = int(save->dwFormat);
    r.nAudioFormat = zVideoGetFormatIndex(0, VIO_ID_WAVE);
    std::snprintf(r.szVideoExt, sizeof r.szVideoExt, "avi");
    std::snprintf(r.szAudioExt, sizeof r.szAudioExt, "wav");
    return r;
}

RENDERHOSTPROC SamplePlayback::PreviewProc() {
    return &PreviewAnswer;
}

PREVIEWRENDERPROC SamplePlayback::PreviewRender() {
    return &PreviewRenderTo;
}

PREVIEWNOTIFYPROC SamplePlayback::Notify() {
    return &NotifyTo;
}

// Forgetting happens on the next access after a change, not at the change itself, so a reference
// kept from an earlier call may be dead after one. Looking up an unknown segment with [] creates
// it with id and index -1 and an empty trim range.
std::map<int, SamplePlayback::Segment>& SamplePlayback::Segments() {
    // What was stored for the segments belongs to the items they had.
    if (revision_ != host_.Revision()) {
        segments_.clear();
        revision_ = host_.Revision();
    }
    return segments_;
}

void SamplePlayback::ResetPreviewCounts() {
    // The file frame questions and the totals kept by CountRender are not reset here.
    previewRenders_ = handles_ = released_ = gone_ = packed_ = packBegins_ = 0;
    ClearNotices();
}

std::vector<SamplePlayback::Notice> SamplePlayback::Notices() const {
    // The list is copied under the lock, so the caller can walk through it while a playback thread
    // goes on recording.
    std::lock_guard<std::mutex> hold(noticesLock_);
    return notices_;
}

void SamplePlayback::ClearNotices() {
    std::lock_guard<std::mutex> hold(noticesLock_);
    notices_.clear();
}

void SamplePlayback::Record(int code, int value) {
    std::lock_guard<std::mutex> hold(noticesLock_);
    notices_.push_back({code, value, GetTickCount64()});
}

int SamplePlayback::Answer(int operation, void* a1, void* a2) {
    // The meaning of both arguments depends on the operation: a1 is a record's address or a
    // segment number, and a2 is a cell, a record's address or the value itself. The numbers are
    // worked out in advance and used only by the operations that pass numbers.
    const int segment = static_cast<int>(reinterpret_cast<intptr_t>(a1));
    auto cellInt = [a2]() -> int* { return a2 ? *static_cast<int**>(a2) : nullptr; };
    const int value = static_cast<int>(reinterpret_cast<intptr_t>(a2));
    switch (operation) {
    case 2: {
        auto* r = static_cast<ZPHOSTPROPERTY*>(a1);
        if (!r || !a2)
            return 0;
        if (r->nProperty == DSPROP_RENDERVIDEO || r->nProperty == DSPROP_RENDERAUDIO) {
            if (!host_.Video(r->nItem) && !host_.Audio(r->nItem))
                return 0;
            *cellInt() = OwnEffects(host_, r->nItem, r->nProperty == DSPROP_RENDERVIDEO) ? 1 : 0;
            return 1;
        }
        return PreviewHostProc(operation, a1, a2, 0);
    }
    // Sent straight to the host, because PreviewHostProc has no case for it and would answer 0.
    case DSOP_SEGMENTS:
        return Forward(host_, operation, a1, a2);
    case DSOP_TIME: {
        auto* t = static_cast<DSQUERYTIME*>(a1);
        if (t && t->nSubOperation == DSTIME_ALONE && a2) {
            *cellInt() = t->nFirst;
            return 1;
        }
        return PreviewHostProc(operation, a1, a2, 0);
    }
    case DSOP_FILEFRAME: {
        // The file frame of the one plain clip that alone makes the picture.
        auto* q = static_cast<DSQUERYFILEFRAME*>(a1);
        if (!q || !q->pAnswer)
            return 0;
        ++fileFrames_;
        DSQUERYITEM item{};
        item.nSize = 100;
        item.nKind = DSITEM_WHOLEFRAME;
        item.nProject = host_.Project();
        item.nTime = q->nTime;
        int handle = 0;
        if (!Forward(host_, DSOP_ITEM, &item, &handle) || !handle)
            return 0;
        const VideoItem* v = host_.Video(handle);
        // The host's answer rules out transitions, overlays, motion and keys, but a lone item may
        // still have correction, a filter, a changed speed or a held frame. Its file frame would
        // then not be what the time shows.
        if (!v || v->file.empty() || OwnEffects(host_, handle, true))
            return 0;
        auto* out = static_cast<DSFILEFRAME*>(q->pAnswer);
        // With 25 frames per second a frame lasts 4800 ticks, so an item starting at 0 with `in`
        // 10 shows file frame 10 + 10 = 20 at tick 48000.
        out->nFrame = v->in + host_.FrameCount(v->start, q->nTime);
        std::snprintf(out->file.szFileName, sizeof out->file.szFileName, "%s", v->file.c_str());
        return 1;
    }
    case DSOP_RENDERHANDLE: {
        auto* q = static_cast<DSQUERYRENDER*>(a1);
        if (!q)
            return 0;
        // The handle is just the address of the counter, a non-null value that is recognised again
        // on release; nothing is allocated.
        if (q->nSubOperation == 1 && a2) {
            *static_cast<void**>(*static_cast<void***>(a2)) = &handles_;
            ++handles_;
            return 1;
        }
        if (q->nSubOperation == 2) {
            // Each release is counted, even of a foreign handle, but only the handle given out
            // above is answered with 1.
            ++released_;
            return q->pHandle == &handles_;
        }
        return 0;
    }
    case DSOP_GETID:
    case DSOP_GETINDEX:
    case DSOP_GETTRIMSTART:
    case DSOP_GETTRIMEND: {
        int* out = cellInt();
        if (!out)
            return 0;
        // A segment never stored before answers with its defaults, so -1 tells the caller that
        // there is no id or index yet.
        Segment& sg = Segments()[segment];
        *out = operation == DSOP_GETID ? sg.id
               : operation == DSOP_GETINDEX ? sg.index
               : operation == DSOP_GETTRIMSTART ? sg.trimStart
                                                : sg.trimEnd;
        return 1;
    }
    case DSOP_SETID:
        Segments()[segment].id = value;
        return 1;
    case DSOP_SETTRIMSTART:
        Segments()[segment].trimStart = value;
        return 1;
    case DSOP_SETTRIMEND:
        Segments()[segment].trimEnd = value;
        return 1;
    case DSOP_SETINDEX:
        if (!a2)
            return 0;
        // Unlike the id and the trim times, the index arrives by address, so a null a2 is refused
        // above.
        Segments()[segment].index = *static_cast<int*>(a2);
        return 1;
    case DSOP_ENTRYGONE: {
        if (!a2)
            return 0;
        ++gone_;
        const int index = *static_cast<int*>(a2);
        // Only the low 16 bits of the stored number are compared, so several segments can match:
        // 0x10003 and 0x20003 both match 3. Those holding the lost index go back to -1 and keep
        // their id, trim range and partial data.
        for (auto& [handle, sg] : Segments())
            if ((handle & 0xFFFF) == segment && sg.index == index)
                sg.index = -1;
        return 1;
    }
    case DSOP_GETPARTIAL: {
        if (!a2)
            return 0;
        auto* out = *static_cast<PreviewFileRef**>(a2);
        *out = Segments()[segment].partial;
        return 1;
    }
    case DSOP_SETPARTIAL:
        if (!a2)
            return 0;
        Segments()[segment].partial = *static_cast<PreviewFileRef*>(a2);
        return 1;
    case DSOP_KEEPSPARTIAL:
        if (!a2)
            return 0;
        *cellInt() = keepsPartial_ ? 1 : 0;
        return 1;
    case DSOP_PACKEDENTRY:
        ++packed_;
        return 1;
    case DSOP_PACKBEGIN:
        ++packBegins_;
        return 1;
    default:
        return PreviewHostProc(operation, a1, a2, 0);
    }
}

int SamplePlayback::RenderPreview(DSSAVEVIDEO* request) {
    // Counted before the checks, so refused requests are included here, while the totals of
    // CountRender leave them out.
    ++previewRenders_;
    if (!request || request->dwSize != sizeof(DSSAVEVIDEO) || !request->pSave)
        return 0;
    lastRequest_ = *request;
    // The save record is copied separately because the pSave in the copied request still points to
    // the caller's record, which may change or vanish later.
    lastRequestSave_ = *request->pSave;
    const VIOSAVEINFO& settings = *request->pSave;
    SaveOptions o;
    o.path = settings.szFileName;
    o.from = request->nStart;
    o.to = request->nEnd;
    o.video = settings.wHasVideo != 0;
    o.audio = settings.wHasAudio != 0;
    // A compression of all ones is taken as 0, uncompressed.
    o.codec = settings.dwCompression == 0xFFFFFFFFu ? 0 : settings.dwCompression;
    // The format goes by index here, so it can be any format of the library, and
    // SaveOptions::format stays unused.
    o.formatIndex = static_cast<int>(settings.dwFormat);
    o.registerReuse = false;
    if (o.audio) {
        // A record with sound but without an output rate or channel count falls back to 48000 Hz
        // and 2 channels.
        o.sampleRate = static_cast<int>(settings.dwOutSamplesPerSec ? settings.dwOutSamplesPerSec : 48000);
        o.channels = settings.wOutChannels ? settings.wOutChannels : 2;
    }
    std::string error;
    bool done = host_.Save(o, &error);
    CountRender(done, error);
    return done ? 1 : 0;
}

void SamplePlayback::CountRender(bool done, const std::string& error) {
    // Shared by both render procedures. A success leaves the last error text in place, so compare
    // the two counts to learn whether something failed.
    ++renders_;
    if (done)
        ++rendersDone_;
    else
        renderError_ = error;
}

} // namespace kvsample
