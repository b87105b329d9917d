// The preview side of a sample host: the playback modules' questions.

#include "media/render/samplehost/SamplePlayback.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "media/render/renderhost/RenderApi.h"
#include "platform/suite/z32video/Z32Video.h"

namespace kvsample {

namespace {

SamplePlayback* g_side = nullptr;

// The facts of an item's file, or false for an item without one.
bool FileFacts(const std::string& path, VIOFILEINFO& info) {
    if (path.empty())
        return false;
    info = VIOFILEINFO{};
    info.dwSize = sizeof info;
    std::snprintf(info.szFileName, sizeof info.szFileName, "%s", path.c_str());
    if (zVideoGetFileInfo(&info) <= 0)
        return false;
    zVideoFreeFileInfo(&info);
    return true;
}

int Forward(SampleHost& host, int operation, void* record, void* answer) {
    auto proc = reinterpret_cast<RENDERHOSTPROC>(host.Api()->pEntry[DSAPI_HOSTPROC]);
    return proc ? proc(operation, record, answer, nullptr) : 0;
}

bool Overlaps(int start, int end, int from, int to) {
    return start < to && from < end;
}

// Whether anything besides the plain item shows in [from, to) of it.
bool HasEffects(SampleHost& host, int handle, int from, int to) {
    if (const VideoItem* v = host.Video(handle)) {
        if (v->correct || !v->filter.empty() || !v->motion.empty() || v->key || v->speed != 1000 || v->reverse ||
            v->hold >= 0)
            return true;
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
    return true;
}

const std::string* FileOf(SampleHost& host, int handle) {
    if (const VideoItem* v = host.Video(handle))
        return &v->file;
    if (const AudioItem* a = host.Audio(handle))
        return &a->file;
    return nullptr;
}

int Property(SampleHost& host, ZPHOSTPROPERTY* r, void* answer) {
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
    void* cell = *static_cast<void**>(answer);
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

int CALLBACK RenderToFile(void* request) {
    if (!g_side || !request)
        return 0;
    auto* r = static_cast<ZPBRENDERREQUEST*>(request);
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
    if (static_cast<int>(settings.dwFormat) == zVideoGetFormatIndex(0, VIO_ID_MPEG))
        o.format = VIO_ID_MPEG;
    if (o.format == VIO_ID_MPEG) {
        // A head or a tail is less than a group of the source: it is
        // written as one closed group.
        const auto* options = static_cast<const VIOMPEGVIDEOOPTIONS*>(settings.pPrivate);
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
    int format = zVideoGetFormatIndex(0, VIO_ID_MPEG);
    save_.dwFormat = format < 0 ? 0 : static_cast<DWORD>(format);
    options_.dwSize = sizeof options_;
    options_.dwGopLength = 15;
    save_.pPrivate = &options_;
    std::snprintf(save_.szFileName, sizeof save_.szFileName, "%s", "preview.mpg");
    g_side = this;
}

SamplePlayback::~SamplePlayback() {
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

void SamplePlayback::CountRender(bool done, const std::string& error) {
    ++renders_;
    if (done)
        ++rendersDone_;
    else
        renderError_ = error;
}

} // namespace kvsample
