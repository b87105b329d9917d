// The sample host's project, its answers to the render engine and its
// saves.

#include "media/render/samplehost/SampleHost.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <set>

#include "effects/filtercatalog/FilterCatalog.h"
#include "effects/filterhost/VftPlugin.h"
#include "effects/transitions/CzTxEffect.h"
#include "media/render/renderhost/RenderEngine.h"
#include "platform/kernel/Atoms.h"
#include "platform/kernel/Memory.h"
#include "platform/kernel/Modules.h"
#include "platform/kernel/Root.h"
#include "platform/suite/z32base/Resample.h"
#include "platform/suite/z32comm/ErrInfo.h"
#include "platform/suite/z32video/Z32Video.h"
#include "platform/suite/zkmgr/ZkMgr.h"

namespace fs = std::filesystem;

namespace kvsample {

namespace {

constexpr long long kTickRate = kTicksPerSecond;

// Bytes in one row, rounded up to a multiple of four as DIB rows require: 10 pixels of 24 bits
// take 30 bytes and give 32.
int Stride(int width, int bits) {
    return ((width * bits / 8) + 3) & ~3;
}

// Makes a DIB in one block: a 40-byte header, room for 256 palette entries when it has 8 bits,
// then the rows. Everything after the header is zero, so a 24-bit picture starts black, and the
// positive height means the bottom row comes first.
std::vector<BYTE> MakeDib(int width, int height, int bits) {
    int stride = Stride(width, bits);
    std::vector<BYTE> f(40 + (bits == 8 ? 1024 : 0) + size_t(stride) * size_t(height), 0);
    BITMAPINFOHEADER h{};
    h.biSize = 40;
    h.biWidth = width;
    h.biHeight = height;
    h.biPlanes = 1;
    h.biBitCount = WORD(bits);
    h.biSizeImage = DWORD(stride * height);
    h.biClrUsed = bits == 8 ? 256 : 0;
    std::memcpy(f.data(), &h, 40);
    return f;
}

// Views the start of the block as a header. The pointer belongs to the vector and dies when the
// vector is resized or destroyed.
BITMAPINFOHEADER* Header(std::vector<BYTE>& f) {
    return reinterpret_cast<BITMAPINFOHEADER*>(f.data());
}

// Finds the pixels behind the header and, for 8 bits, the palette. A colour count of zero stands
// for the full 256, so such a picture's pixels begin at byte 40 + 1024 = 1064.
BYTE* Bits(BITMAPINFOHEADER* h) {
    return reinterpret_cast<BYTE*>(h) + h->biSize +
           (h->biBitCount == 8 ? 4 * (h->biClrUsed ? h->biClrUsed : 256) : 0);
}


// One source's own opening of its file. SourceOpen sets ok last, once both the file record and the
// reader exist, and SourceClose releases them only when it is set.
struct FileOpen {
    VIOFILEINFO info{};
    void* reader = nullptr;
    bool ok = false;
};

// State of one open source. With a file it holds the reader; without one, frame holds the painted
// colour picture, made at the first read.
struct SourceInst {
    int item = 0;
    std::unique_ptr<FileOpen> file;
    std::vector<BYTE> frame;
};

struct TransInst {
    int item = 0;
    GETEFF effect{};
    DWORD slot = 0;
    // Handed to vxApply by address on every call, so whatever the effect notes there lasts from
    // one frame to the next of the same open.
    DWORD state = 0;
    int frames = 1; // of the open: fields for interlaced output
};

// State of one open filter. seq points at the keys array in this same object, so the object must
// stay at its heap address from FilterOpen to FilterClose.
struct FilterInst {
    int item = 0;
    int id = -1;
    int frames = 0;
    DSKEY keys[2]{};
    DSKEYSEQ seq{};
    VFPARAM param{};
    // Records that the plug-in accepted its begin call. It keeps begin from being repeated and
    // decides whether FilterClose sends the end call.
    bool begun = false;
};

// The Fowler-Noll-Vo hash widened to a 32-byte digest (four lanes).
struct Digest {
    std::array<uint64_t, 4> lanes{0xcbf29ce484222325ull, 0x84222325cbf29ce4ull, 0x100000001b3ull,
                                  0x9e3779b97f4a7c15ull};
    void Add(const void* data, size_t n) {
        const BYTE* p = static_cast<const BYTE*>(data);
        for (size_t i = 0; i < n; ++i)
            for (size_t l = 0; l < 4; ++l)
                lanes[l] = (lanes[l] ^ (p[i] + l)) * 0x100000001b3ull;
    }
    // Numbers are widened to eight bytes before hashing, so an int and a long long of equal value
    // add the same bytes.
    void Int(long long v) { Add(&v, sizeof v); }
    // The length goes in before the characters, so that neighbouring texts cannot run together:
    // "ab" then "c" hashes differently from "a" then "bc".
    void Text(const std::string& s) {
        Int(static_cast<long long>(s.size()));
        Add(s.data(), s.size());
    }
};

} // namespace

// The project and all run-time state behind a SampleHost. The free callback functions reach it
// through g_impl, and the host's public methods through impl_.
struct SampleHost::Impl {
    SampleHost* host = nullptr;
    std::map<int, VideoItem> video;
    std::map<int, AudioItem> audio;
    // Video and audio items draw their handles from this one counter, so a handle names at most
    // one item. It starts at 1 because 0 is the answer for "no item".
    int next = 1;
    int revision = 0;
    DSAPIENTRYFORRENDER api{};
    std::array<int, kRenderApiCells> entryCalls{};
    std::array<double, kRenderApiCells> entrySeconds{};
    SaveTimes saveTimes;
    std::map<int, int> opCalls;
    std::map<int, int> reads;
    mutable std::mutex readsLock; // reads and the gate: frames are read on render threads
    std::function<bool(int, int)> gate;
    // Blank pictures handed out by pointer in HostProc, keyed by size and depth. Entries of a
    // std::map do not move when others are added, so those pointers stay good.
    std::map<long long, std::vector<BYTE>> blanks;
    std::vector<DSSEGITEM> segments; // the list of the last operation 4 step 1
    std::unique_ptr<CzTxEffect> fx;
    bool fxReady = false;
    bool filtersReady = false;
    // The filter plug-ins in use stay loaded until the host ends: the
    // catalog loads a plug-in for each call and would map it afresh every
    // frame.
    std::map<int, HMODULE> pinned;
    // The last save.
    VIOSAVEINFO save{};
    // Set once the video file library has filled save. It tells the next Save and the destructor
    // that there is a record to free, and LastSave that there is one to show.
    bool haveSave = false;
    DSSAVEVIDEO dssave{};
    bool engine = false;

    int FrameTicks() const { return FrameToTicks(1, host->rate_); }
    // Decodes a track selection. The high word gives the mode and the low word a track: an "up to"
    // selection with 2 admits tracks 1 and 2, an "only" selection with 2 admits just track 2. Zero
    // and unknown modes admit all tracks.
    bool OnTracks(int track, DWORD selection) const {
        if (selection == 0 || selection == DSSEL_ALL)
            return true;
        if ((selection & 0xFFFF0000u) == DSSEL_UPTO)
            return track <= int(selection & 0xFFFF);
        if ((selection & 0xFFFF0000u) == DSSEL_ONLY)
            return track == int(selection & 0xFFFF);
        return true;
    }
    // An item covers its start but not its end, so where one clip ends as the next begins, only
    // the next is found. If items on a track overlap, the lowest handle wins, since the map is
    // walked in handle order.
    int VideoAt(int track, int t) const {
        for (auto& [h, v] : video)
            if (v.track == track && t >= v.start && t < v.end)
                return h;
        return 0;
    }
    int AudioAt(int track, int t) const {
        for (auto& [h, a] : audio)
            if (a.track == track && t >= a.start && t < a.end)
                return h;
        return 0;
    }
    // Finds an item that fills the frame alone at this time: the only video item there, on track 1
    // or 3, with neither motion nor key. In the demo project the first clip qualifies at 10 s, but
    // at 30 s three items overlap and the answer is 0.
    int WholeFrameAt(int t) const {
        int found = 0;
        for (auto& [h, v] : video) {
            if (t < v.start || t >= v.end)
                continue;
            // Meeting a second item, or one that is unfit, settles the answer as none, whatever
            // was found before.
            if (found || (v.track != 1 && v.track != 3) || !v.motion.empty() || v.key)
                return 0;
            found = h;
        }
        return found;
    }
    long long SourceRate(const VideoItem& v) const;
    int SourceFrames(const VideoItem& v) const;
    std::map<std::string, VIOFILEINFO> infos;
    const VIOFILEINFO* Info(const std::string& path);
    std::vector<DSSEGITEM> Segments(bool isAudio, DWORD selection) const;
    void DigestOf(bool isAudio, DWORD selection, int index, BYTE* out);
    bool Transitions();
    bool Filters();
    void Pin(int filter);
};

namespace {

// The callback functions receive no pointer to their host, so they use the one constructed last.
// Two hosts alive together would both be answered from the newer one's project.
SampleHost::Impl* g_impl = nullptr;

// Callers must know that a host exists, as this follows the pointer without a test. HostProc and
// EntryScope check g_impl first.
SampleHost::Impl& I() {
    return *g_impl;
}

} // namespace

// Looks up a file's description and remembers it by path. Later changes to the file are not
// noticed, while a failure is not remembered and is tried again at the next call. The pointer
// belongs to the cache and lasts until the host is destroyed.
const VIOFILEINFO* SampleHost::Impl::Info(const std::string& path) {
    auto found = infos.find(path);
    if (found != infos.end())
        return &found->second;
    VIOFILEINFO info{};
    info.dwSize = sizeof info;
    std::snprintf(info.szFileName, sizeof info.szFileName, "%s", path.c_str());
    if (zVideoGetFileInfo(&info) <= 0)
        return nullptr;
    return &infos.emplace(path, info).first->second;
}

// The rate is in frames per 1000 s, so 25 frames a second is 25000. Items without a file, and
// files that give no rate, use the project's rate.
long long SampleHost::Impl::SourceRate(const VideoItem& v) const {
    if (!v.file.empty()) {
        // The query is const to its callers but may fill the cache of file descriptions, hence the
        // cast.
        auto* self = const_cast<Impl*>(this);
        if (const VIOFILEINFO* info = self->Info(v.file))
            if (info->dwRate)
                return info->dwRate;
    }
    return host->rate_;
}

// Counts the frames an item can draw on. A transition has its own length and at least 1, a file
// its full frame count or 0 when unreadable. A colour item gets just enough for its length: 2 s at
// 25 frames a second gives 0 + 50 + 1 = 51.
int SampleHost::Impl::SourceFrames(const VideoItem& v) const {
    if (v.track == 2)
        return std::max(1, TicksToFrame(v.end - v.start, host->rate_));
    if (!v.file.empty()) {
        auto* self = const_cast<Impl*>(this);
        if (const VIOFILEINFO* info = self->Info(v.file))
            return int(info->dwFrames);
        return 0;
    }
    return v.in + TicksToFrame(v.end - v.start, host->rate_) + 1;
}

// Cuts the timeline wherever a selected item starts or ends. The demo's video items give the
// bounds 0, 29, 31 and 60 s and so three segments. The set sorts the bounds and drops repeated
// ones.
std::vector<DSSEGITEM> SampleHost::Impl::Segments(bool isAudio, DWORD selection) const {
    // Time 0 is a bound from the start, so a gap before the first item becomes a segment too. With
    // no items it is the only bound and the list is empty.
    std::set<int> bounds = {0};
    if (isAudio) {
        for (auto& [h, a] : audio)
            if (OnTracks(a.track, selection)) {
                bounds.insert(a.start);
                bounds.insert(a.end);
            }
    } else {
        for (auto& [h, v] : video)
            if (OnTracks(v.track, selection)) {
                bounds.insert(v.start);
                bounds.insert(v.end);
            }
    }
    std::vector<DSSEGITEM> out;
    for (auto b = bounds.begin(); b != bounds.end() && std::next(b) != bounds.end(); ++b) {
        DSSEGITEM s{};
        s.nSize = 96;
        s.nStart = *b;
        s.nEnd = *std::next(b);
        out.push_back(s);
    }
    return out;
}

// Hashes what a segment shows, not where it lies: lengths and offsets are relative, so moving its
// items along the timeline together keeps the digest. Any new item field that changes the picture
// or sound must be added here, or segments that differ would get equal digests.
void SampleHost::Impl::DigestOf(bool isAudio, DWORD selection, int index, BYTE* out) {
    std::vector<DSSEGITEM> list = Segments(isAudio, selection);
    Digest d;
    d.Int(isAudio);
    // An index outside the list is not reported; the digest then covers only the audio flag.
    if (index >= 0 && size_t(index) < list.size()) {
        int s = list[size_t(index)].nStart, e = list[size_t(index)].nEnd;
        d.Int(e - s);
        if (isAudio) {
            for (auto& [h, a] : audio) {
                // Items that merely touch the segment are left out: one ending exactly at s or
                // starting exactly at e adds nothing to it.
                if (!OnTracks(a.track, selection) || a.end <= s || a.start >= e)
                    continue;
                d.Int(a.track);
                d.Text(a.file);
                d.Int(a.in);
                d.Int(s - a.start);
                d.Int(a.level);
                for (auto& p : a.points) {
                    // Point times are made relative to the segment's start. A point at 29 s of an
                    // item that starts at 0 counts as 0 in the segment that begins at 29 s.
                    d.Int(p.first - (s - a.start));
                    d.Int(p.second);
                }
            }
        } else {
            for (auto& [h, v] : video) {
                if (!OnTracks(v.track, selection) || v.end <= s || v.start >= e)
                    continue;
                d.Int(v.track);
                d.Text(v.file);
                d.Int(v.in);
                d.Int(s - v.start); // where in the item the segment starts
                d.Int(v.track == 2 ? v.end - v.start : 0);
                d.Int(static_cast<long long>(v.colour));
                d.Int(v.correct);
                // Fractions are hashed as whole millionths, 0.05 as 50000. Differences too small
                // to change that number leave the digest as it was.
                d.Int(std::llround(v.correction.brightness * 1e6));
                d.Int(std::llround(v.correction.contrast * 1e6));
                d.Text(v.filter);
                d.Add(v.filterOptions.data(), v.filterOptions.size());
                // The item's full length matters even for a part of it, because MapSpeed counts a
                // reversed item back from its end: the same segment of a longer item would show
                // other frames.
                d.Int(v.end - v.start);
                for (auto& k : v.motion) {
                    d.Int(k.time);
                    d.Int(k.x);
                    d.Int(k.y);
                    d.Int(k.width);
                    d.Int(k.height);
                    d.Int(k.visible);
                }
                d.Int(v.key);
                d.Int(v.luma.low);
                d.Int(v.luma.high);
                d.Int(v.speed);
                d.Int(v.reverse);
                d.Int(v.hold);
                d.Int(v.fieldOrder);
                d.Int(v.transition);
            }
        }
    }
    std::memcpy(out, d.lanes.data(), kDigestBytes);
}

// Gets the transition catalog ready once. The module is put in place and the folder set before
// vxInit runs. After a failure fxReady stays false, so the next call tries again.
bool SampleHost::Impl::Transitions() {
    if (fxReady)
        return true;
    // The cross-fade module is installed as a sample beside the root.
    std::string root = kn::RootFolder();
    // Folder and copy errors land in ec instead of being thrown. They are not examined here; the
    // result rests on what vxInit answers.
    std::error_code ec;
    fs::create_directories(root + "/VFX_PLUG", ec);
    char self[4096] = {};
    // The address of a function in this module leads to the module's own path. The sample effect
    // is then looked for in the tests folder beside the folder that holds the module.
    GetModuleFileName(kn::ModuleFromAddress(reinterpret_cast<const void*>(&ApplyCorrection)), self,
                      sizeof self);
    fs::path module = fs::path(self).parent_path().parent_path() / "tests" / "vxt_xfade.VFX";
    if (!fs::exists(root + "/VFX_PLUG/XFADE.VFX"))
        fs::copy_file(module, root + "/VFX_PLUG/XFADE.VFX", ec);
    kn::SetModuleFolderForTests(kn::ModuleFromAddress(reinterpret_cast<const void*>(&vxCatalogCount)),
                                root.c_str());
    fx = std::make_unique<CzTxEffect>();
    fxReady = fx->vxInit(nullptr) == 1;
    return fxReady;
}

// Starts the filter library at the first need and remembers only success, so the destructor calls
// vfEnd just when vfInit worked.
bool SampleHost::Impl::Filters() {
    if (!filtersReady)
        filtersReady = vfInit() == 1;
    return filtersReady;
}

// Takes an extra reference on the filter's plug-in by its catalog name. The map entry is written
// even when loading fails, so that filter is not tried again, and the destructor skips the null
// handle.
void SampleHost::Impl::Pin(int filter) {
    const VFCATALOG* catalog = vfGetCatalog();
    if (pinned.count(filter) || !catalog || filter < 0 || filter >= catalog->count)
        return;
    char name[MAX_PATH] = {};
    const VFENTRY& entry = VfCatalogEntries(catalog)[filter];
    if (!entry.atom || !GlobalGetAtomName(entry.atom, name, sizeof name))
        return;
    pinned[filter] = LoadLibrary((std::string(catalog->videoFolder) + name).c_str());
}

// ---- the host callback -----------------------------------------------------------

namespace {

// The in-point of an audio item in ticks of its file's rate.
int AudioInTicks(const SampleHost::Impl& s, const AudioItem& a) {
    // The in-point is stored in samples: 96000 at 48000 Hz is 2 s, or 240000 ticks. When the file
    // or its sample rate is unknown, 48000 is assumed.
    auto* self = const_cast<SampleHost::Impl*>(&s);
    const VIOFILEINFO* info = a.file.empty() ? nullptr : self->Info(a.file);
    int rate = info && info->dwSamplesPerSec ? int(info->dwSamplesPerSec) : 48000;
    return int((long long)a.in * kTickRate / rate);
}

// The clip time of an item at a timeline time: ticks into the source,
// counted from the source's start (the in-point included).
int ClipTime(const SampleHost::Impl& s, int item, int t) {
    auto v = s.video.find(item);
    if (v != s.video.end()) {
        // Transitions and colour items have no source to be offset into, so their clip time is
        // simply the time since their start.
        if (v->second.track == 2 || v->second.file.empty())
            return t - v->second.start;
        // For a file the in-point is added at the source's own rate. With in = 50 at 25 frames a
        // second, one second into the item gives 120000 + 240000 = 360000.
        return t - v->second.start + FrameToTicks(v->second.in, s.SourceRate(v->second));
    }
    auto a = s.audio.find(item);
    if (a != s.audio.end())
        return t - a->second.start + AudioInTicks(s, a->second);
    return 0;
}

// The level (thousandths) of an audio item at a clip time, and the next
// clip time where its line bends (-1: none).
double PointsAt(const AudioItem& a, int clip, int* next);

// Scales the line of points by the item's overall level, also in thousandths: 500 on the line with
// a level of 800 gives 400.
double LevelAt(const AudioItem& a, int clip, int* next) {
    return PointsAt(a, clip, next) * a.level / 1000.0;
}

// The line of the volume points (thousandths; 1000 without points).
double PointsAt(const AudioItem& a, int clip, int* next) {
    if (next)
        *next = -1;
    if (a.points.empty())
        return 1000;
    const auto& p = a.points;
    // Before the first point its value holds, and the first point itself is the next bend. Past
    // the last point that one's value holds and next stays -1.
    if (clip < p.front().first) {
        if (next)
            *next = p.front().first;
        return p.front().second;
    }
    for (size_t i = 0; i + 1 < p.size(); ++i)
        if (clip >= p[i].first && clip < p[i + 1].first) {
            if (next)
                *next = p[i + 1].first;
            // Straight line between the two points: from 1000 at 29 s to 0 at 31 s, a clip time of
            // 30 s gives f = 0.5 and a level of 500.
            double f = double(clip - p[i].first) / double(p[i + 1].first - p[i].first);
            return p[i].second + (p[i + 1].second - p[i].second) * f;
        }
    return p.back().second;
}

// Answers the engine's questions about the project. op decides both the type behind record and the
// shape of answer, which is an int for items but a pointer to a pointer for properties, times and
// segment counts. 1 means answered and 0 not.
int CALLBACK HostProc(int op, void* record, void* answer, void*) {
    if (!g_impl)
        return 0;
    SampleHost::Impl& s = I();
    ++s.opCalls[op];
    switch (op) {
    case DSOP_ITEM: {
        auto* q = static_cast<DSQUERYITEM*>(record);
        int* out = static_cast<int*>(answer);
        if (!out)
            return 0;
        *out = 0;
        // The kind picks the search. Each one gives a handle, or 0 for an empty place, and an
        // empty place still counts as an answered question.
        if (q->nKind == DSITEM_CLIP)
            *out = s.VideoAt(q->nTrack, q->nTime);
        else if (q->nKind == DSITEM_WHOLEFRAME)
            *out = s.WholeFrameAt(q->nTime);
        else if (q->nKind == DSITEM_AUDIO)
            *out = s.AudioAt(q->nTrack, q->nTime);
        else
            return 0;
        return 1;
    }
    case DSOP_PROPERTY: {
        auto* q = static_cast<DSQUERYPROP*>(record);
        if (!answer)
            return 0;
        // Only this property fills a file record instead of a number, so it is handled before
        // answer is read as a pointer to an int. Just the size and path are set; the caller has to
        // query the file itself.
        if (q->nProperty == DSPROP_FILE) {
            auto a = s.audio.find(q->nItem);
            auto v = s.video.find(q->nItem);
            const std::string* path = a != s.audio.end()   ? &a->second.file
                                      : v != s.video.end() ? &v->second.file
                                                           : nullptr;
            if (!path || path->empty())
                return 0;
            auto* info = *static_cast<VIOFILEINFO**>(answer);
            std::memset(info, 0, sizeof *info);
            info->dwSize = sizeof *info;
            std::snprintf(info->szFileName, sizeof info->szFileName, "%s", path->c_str());
            return 1;
        }
        int* out = *static_cast<int**>(answer);
        *out = 0;
        auto a = s.audio.find(q->nItem);
        if (a != s.audio.end()) {
            int in = AudioInTicks(s, a->second);
            // The argument is a clip time with the in-point included, while volume points count
            // from the item's start, so the in-point is taken off first.
            int clip = q->nArgument - in; // ticks from the item's start
            switch (q->nProperty) {
            case DSPROP_CLIPTIME:
                *out = ClipTime(s, q->nItem, q->nArgument);
                return 1;
            case DSPROP_LEVEL:
                *out = int(std::lround(LevelAt(a->second, clip, nullptr)));
                return 1;
            // The same level in finer steps, a thousand times larger: 500 becomes 500000, and
            // fractions lost to rounding in the plain level survive.
            case DSPROP_LEVEL + 1:
                *out = int(std::lround(LevelAt(a->second, clip, nullptr) * 1000.0));
                return 1;
            case DSPROP_LEVEL + 2: {
                int next = -1;
                LevelAt(a->second, clip, &next);
                *out = next < 0 ? -1 : next + in;
                return 1;
            }
            }
            return 0;
        }
        auto v = s.video.find(q->nItem);
        if (v == s.video.end())
            return 0;
        const VideoItem& it = v->second;
        const VIOFILEINFO* info = it.file.empty() ? nullptr : s.Info(it.file);
        // An item whose file cannot be described answers none of the properties below, not even
        // those that do not depend on the file.
        if (!it.file.empty() && !info)
            return 0;
        switch (q->nProperty) {
        case DSPROP_CORRECTION:
            *out = it.correct;
            break;
        case DSPROP_FILTER:
            *out = !it.filter.empty();
            break;
        case DSPROP_MOTION:
            *out = !it.motion.empty();
            break;
        case DSPROP_OVERLAY:
            *out = it.key;
            break;
        // A held frame is marked by zero or more, because holding frame 0 is valid; a negative
        // value means no hold.
        case DSPROP_MAPPING:
            *out = it.hold >= 0;
            break;
        // 1000 is normal speed, so only another value counts as a speed change.
        case DSPROP_SPEED:
            *out = it.speed != 1000;
            break;
        case DSPROP_DIRECTION:
            *out = it.reverse;
            break;
        case DSPROP_MASKCOMPOSE:
        case DSPROP_DISPLAYSIZE:
            *out = 0;
            break;
        case DSPROP_EFFECTCOUNT:
            *out = TicksToFrame(it.end - it.start, s.host->FrameRate());
            break;
        case DSPROP_FRAMES:
            *out = s.SourceFrames(it);
            break;
        // A transition counts in project frames and a clip in its source's frames. For a file of
        // 25 frames a second, 240000 ticks is frame 50.
        case DSPROP_FRAMEAT:
            *out = it.track == 2 ? TicksToFrame(q->nArgument, s.host->FrameRate())
                                 : TicksToFrame(q->nArgument, s.SourceRate(it));
            break;
        case DSPROP_EFFECTBASE:
            *out = ClipTime(s, q->nItem, it.start);
            break;
        case DSPROP_CLIPTIME:
            *out = ClipTime(s, q->nItem, q->nArgument);
            break;
        case DSPROP_WIDTH:
            *out = info ? info->wWidth : s.host->Width();
            break;
        case DSPROP_HEIGHT:
            *out = info ? info->wHeight : s.host->Height();
            break;
        case DSPROP_BITCOUNT:
            *out = info ? info->wBitCount : 24;
            break;
        case DSPROP_FIELDORDER:
            *out = it.fieldOrder;
            break;
        case DSPROP_COMPRESSION:
            *out = info ? int(info->dwCompression) : 0;
            break;
        case DSPROP_HANDLER:
            *out = info ? int(info->dwCompression) : 0;
            break;
        case DSPROP_FORMATID:
            *out = info ? int(info->dwFileKind) : 0;
            break;
        default:
            return 0;
        }
        return 1;
    }
    case DSOP_SEGMENTS: {
        auto* q = static_cast<DSQUERYSEG*>(record);
        // Step 1 builds and keeps the list, and step 2 reads single entries from it. A new step 1
        // replaces the list, so reading must be finished before another selection is asked for.
        if (q->nStep == 1) {
            s.segments = s.Segments(q->nAudio != 0, DWORD(q->nSelection));
            if (!answer)
                return 0;
            **static_cast<int**>(answer) = int(s.segments.size());
            return 1;
        }
        if (q->nStep == 2) {
            // Refuses an index outside the kept list, which also covers a step 2 that arrives
            // before any step 1.
            if (q->nIndex < 0 || size_t(q->nIndex) >= s.segments.size() || !q->pItem)
                return 0;
            std::memcpy(q->pItem, &s.segments[size_t(q->nIndex)], sizeof(DSSEGITEM));
            return 1;
        }
        return 1;
    }
    case DSOP_NOTICE:
        return 1;
    case DSOP_TIME: {
        auto* t = static_cast<DSQUERYTIME*>(record);
        if (!answer)
            return 0;
        int* out = *static_cast<int**>(answer);
        switch (t->nSubOperation) {
        case DSTIME_COMPARE:
            *out = t->nFirst < t->nSecond ? -1 : t->nFirst > t->nSecond ? 1 : 0;
            break;
        case DSTIME_ADD:
            *out = t->nFirst + t->nSecond;
            break;
        case DSTIME_SUBTRACT:
            *out = t->nFirst - t->nSecond;
            break;
        case DSTIME_FIELD2:
            *out = t->nFirst + s.FrameTicks();
            break;
        case DSTIME_EFFECTPOS:
            *out = TicksToFrame(t->nFirst, s.host->FrameRate());
            break;
        // This direction rounds down and DSTIME_TOSAMPLE rounds up, so a sample number survives
        // the trip there and back. At 44100 Hz sample 1 becomes tick 2, and tick 2 gives (2 *
        // 44100 + 44099) / 120000 = 1 again.
        case DSTIME_OFSAMPLE:
            if (t->nSampleRate <= 0)
                return 0;
            *out = int((long long)t->nSample * kTickRate / t->nSampleRate);
            break;
        case DSTIME_TOSAMPLE:
            if (t->nSampleRate <= 0)
                return 0;
            *out = int(((long long)t->nFirst * t->nSampleRate + t->nSampleRate - 1) / kTickRate);
            break;
        case DSTIME_TOFRAME: {
            if (t->nRate <= 0)
                return 0;
            // Frame duration in microseconds: rate = 1e9 / duration.
            long long rate = (1000000000LL + t->nRate / 2) / t->nRate;
            *out = TicksToFrame(t->nFirst, rate);
            break;
        }
        default:
            return 0;
        }
        return 1;
    }
    case DSOP_DIRECTFORMAT:
        if (!answer)
            return 0;
        **static_cast<int**>(answer) = 1;
        return 1;
    case DSOP_BLANK: {
        auto* q = static_cast<DSQUERYBLANK*>(record);
        if (!answer || q->nWidth <= 0 || q->nHeight <= 0)
            return 0;
        int bits = q->wBitCount ? q->wBitCount : 24;
        // Packs the three values into separate bit ranges: depth in the low 8 bits, height above
        // it and width from bit 32, so different formats get different keys.
        long long key = (long long)q->nWidth << 32 | (long long)q->nHeight << 8 | bits;
        std::vector<BYTE>& f = s.blanks[key];
        // A picture is made once per format and shared by later requests. Anyone drawing into it
        // would change every later blank of that format.
        if (f.empty())
            f = MakeDib(q->nWidth, q->nHeight, bits);
        *static_cast<BITMAPINFOHEADER**>(answer) = Header(f);
        return 1;
    }
    case DSOP_DIGEST: {
        auto* q = static_cast<DSQUERYDIGEST*>(record);
        if (!q->pDigest)
            return 0;
        if (q->nSegment < 0) {
            // A clip request: the item itself.
            Digest d;
            // In this case nProject carries the handle of an item rather than a project. An
            // unknown handle still gives a digest, made from the number alone.
            d.Int(q->nProject);
            auto v = s.video.find(q->nProject);
            if (v != s.video.end()) {
                d.Text(v->second.file);
                d.Int(v->second.in);
                d.Int(static_cast<long long>(v->second.colour));
            }
            std::memcpy(q->pDigest, d.lanes.data(), kDigestBytes);
            return 1;
        }
        // A kind of 0 asks for sound and any other kind for picture.
        s.DigestOf(q->nKind == 0, DWORD(q->nSelection), q->nSegment, q->pDigest);
        return 1;
    }
    }
    return 0;
}

} // namespace

// ---- the entries -------------------------------------------------------------------

int TicksToFrame(long long ticks, long long rate) {
    // Division truncates toward zero, so times before 0 need their own branch: one tick before the
    // start gives frame -1 and not 0.
    if (ticks < 0)
        return -int((-ticks * rate + rate - 1) / (kTickRate * 1000)) - 1;
    // The added rate - 1 makes up for FrameToTicks rounding down. At 29970, frame 1 starts at tick
    // 4004; 4004 * 29970 alone falls just short of one frame, and the addition brings it back to
    // 1.
    return int((ticks * rate + rate - 1) / (kTickRate * 1000));
}

// Rounds down to whole ticks: at 25000 each frame is 4800 ticks, at 29970 frame 1 starts at 4004.
// The product is 64-bit; the result must fit an int.
int FrameToTicks(long long n, long long rate) {
    return int(n * kTickRate * 1000 / rate);
}

// Gives the placement at a time by straight lines between neighbouring keys. Before the first key
// and from the last one on, that key is returned whole, with its own time. The keys must be in
// rising time order.
MotionKey MotionAt(const std::vector<MotionKey>& keys, int time) {
    if (keys.empty())
        return MotionKey{};
    if (time <= keys.front().time)
        return keys.front();
    for (size_t i = 0; i + 1 < keys.size(); ++i) {
        const MotionKey& a = keys[i];
        const MotionKey& b = keys[i + 1];
        if (time >= a.time && time < b.time) {
            double f = double(time - a.time) / double(b.time - a.time);
            MotionKey k;
            k.time = time;
            k.x = int(std::lround(a.x + (b.x - a.x) * f));
            k.y = int(std::lround(a.y + (b.y - a.y) * f));
            k.width = int(std::lround(a.width + (b.width - a.width) * f));
            k.height = int(std::lround(a.height + (b.height - a.height) * f));
            // Visibility is not blended: it keeps the earlier key's value until the next key is
            // reached.
            k.visible = a.visible;
            return k;
        }
    }
    return keys.back();
}

// Maps a clip time to the source time to show, with the in-point as the fixed point of the
// scaling. At speed 2000 an item with no in-point shows source time 96000 at clip time 48000.
// doubled means that clipTime counts in half-size units, so in-point and length are doubled to
// match.
int MapSpeed(const VideoItem& v, int clipTime, bool doubled, long long sourceRate) {
    long long scale = doubled ? 2 : 1;
    long long in = (v.file.empty() ? 0 : FrameToTicks(v.in, sourceRate)) * scale;
    long long rel = clipTime - in;
    long long length = (long long)(v.end - v.start) * scale;
    if (v.reverse)
        rel = length - 1 - rel;
    rel = rel * v.speed / 1000;
    return int(in + rel);
}

// Computes the result once for each of the 256 byte values and then looks every byte up. Since
// each byte depends only on itself, in and out may be the same buffer. Row padding is converted
// along with the pixels.
void ApplyCorrection(const Correction& c, const BYTE* in, BYTE* out, size_t bytes) {
    BYTE table[256];
    for (int v = 0; v < 256; ++v) {
        // Brightness shifts first, then contrast stretches around the middle. With 0.05 and 1.2,
        // byte 128 becomes (0.502 + 0.05 - 0.5) * 1.2 + 0.5 = 0.562, which is 143.
        double x = (v / 255.0 + c.brightness - 0.5) * c.contrast + 0.5;
        long r = std::lround(x * 255.0);
        table[v] = BYTE(r < 0 ? 0 : r > 255 ? 255 : r);
    }
    for (size_t i = 0; i < bytes; ++i)
        out[i] = table[in[i]];
}

namespace {

// Counts a call of an entry and the time spent in it.
class EntryScope {
public:
    // Each entry declares one of these as its first statement, so calls that return early are
    // counted and timed as well. The cell must be a valid index, as it is not checked here.
    explicit EntryScope(int cell) : cell_(cell), start_(std::chrono::steady_clock::now()) {
        if (g_impl)
            ++I().entryCalls[size_t(cell)];
    }
    ~EntryScope() {
        if (g_impl)
            I().entrySeconds[size_t(cell_)] +=
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
    }
    EntryScope(const EntryScope&) = delete;
    EntryScope& operator=(const EntryScope&) = delete;

private:
    int cell_;
    std::chrono::steady_clock::time_point start_;
};

// Gives null for an unknown handle and for an audio item's. The pointer leads into the project's
// map and ends with the removal of the item.
const VideoItem* VideoOf(int item) {
    auto v = I().video.find(item);
    return v == I().video.end() ? nullptr : &v->second;
}

int CALLBACK Correct(void* record) {
    EntryScope scope(DSAPI_CORRECT);
    auto* r = static_cast<DSCORRECTREC*>(record);
    const VideoItem* v = VideoOf(r->nItem);
    if (!v || r->pSource->biBitCount != 24 || r->pDest->biBitCount != 24)
        return 0;
    // The byte count comes from the source alone, so the destination must have at least the same
    // width and height.
    ApplyCorrection(v->correction, Bits(r->pSource), Bits(r->pDest),
                    size_t(Stride(r->pSource->biWidth, 24)) * size_t(std::abs(r->pSource->biHeight)));
    return 1;
}

int CALLBACK TransOpen(void** instance, void* record) {
    EntryScope scope(DSAPI_TRANSOPEN);
    auto* r = static_cast<DSTRANSREC*>(record);
    const VideoItem* v = VideoOf(r->nItem);
    if (!v || !I().Transitions())
        return 0;
    auto t = std::make_unique<TransInst>();
    t->item = r->nItem;
    // The count the render source gives: doubled for interlaced output, so
    // that the second half of the fields is not left at the end.
    t->frames = r->nFrames > 0 ? r->nFrames : std::max(1, TicksToFrame(v->end - v->start, I().host->FrameRate()));
    t->effect.number = v->transition;
    // Adding the clip and beginning the effect each need undoing. If the second fails, the first
    // is taken back here, since without an instance TransClose has nothing to work on.
    if (I().fx->vxClipAdd(&t->effect) != 1)
        return 0;
    t->slot = I().fx->vxApplyBegin(&t->effect);
    if (!t->slot) {
        I().fx->vxClipDelete(&t->effect);
        return 0;
    }
    *instance = t.release();
    return 1;
}

// Draws one step of the effect from the two pictures. The position comes with each record, but the
// total is the one fixed at the open, so both must count in the same units, frames or fields.
int CALLBACK TransApply(void* instance, void* record) {
    EntryScope scope(DSAPI_TRANSAPPLY);
    auto* t = static_cast<TransInst*>(instance);
    auto* r = static_cast<DSTRANSREC*>(record);
    const VideoItem* v = VideoOf(r->nItem);
    if (!t || !v)
        return 0;
    return I().fx->vxApply(t->slot, r->pOutput, r->pOutputBits, r->pFirst, r->pFirstBits, r->pSecond,
                           r->pSecondBits, t->frames, r->nFrame, 0, 0, &t->state) == 1;
}

int CALLBACK TransClose(void* instance, void*) {
    EntryScope scope(DSAPI_TRANSCLOSE);
    auto* t = static_cast<TransInst*>(instance);
    if (!t)
        return 0;
    // Undoes TransOpen in reverse: the running effect ends before its clip is deleted.
    I().fx->vxApplyEnd(t->slot);
    I().fx->vxClipDelete(&t->effect);
    delete t;
    return 1;
}

// Prepares an instance with two keys holding identical options at the first and last frame, so the
// filter's settings stay constant over the item. The plug-in itself gets its begin call only with
// the first picture, in FilterApply.
int CALLBACK FilterOpen(void** instance, void* record) {
    EntryScope scope(DSAPI_FILTEROPEN);
    auto* r = static_cast<DSFILTERREC*>(record);
    const VideoItem* v = VideoOf(r->nItem);
    if (!v || v->filter.empty() || !I().Filters())
        return 0;
    auto f = std::make_unique<FilterInst>();
    f->item = r->nItem;
    f->id = vfGetFilterIDByRefName(v->filter.c_str());
    if (f->id < 0)
        return 0;
    I().Pin(f->id);
    // At least one frame, because the last key's time is frames - 1 and is stored unsigned; zero
    // frames would wrap to a huge time.
    f->frames = std::max(1, r->nCount);
    // Reserves the larger of the project's saved options and the size the plug-in states, so a
    // plug-in reading its full size stays inside the block even when fewer bytes were saved.
    size_t size = std::max<size_t>(v->filterOptions.size(), size_t(std::max(0, vfGetOptionSize(f->id))));
    for (int i = 0; i < 2; ++i) {
        f->keys[i].time = i == 0 ? 0u : unsigned(f->frames - 1);
        f->keys[i].options = kn::AllocLocked(std::max<size_t>(size, 4));
        std::memcpy(f->keys[i].options, v->filterOptions.data(), v->filterOptions.size());
    }
    f->seq = DSKEYSEQ{0, unsigned(f->frames - 1), 2, f->keys, nullptr};
    *instance = f.release();
    return 1;
}

int CALLBACK FilterApply(void* instance, void* record) {
    EntryScope scope(DSAPI_FILTERAPPLY);
    auto* f = static_cast<FilterInst*>(instance);
    auto* r = static_cast<DSFILTERREC*>(record);
    if (!f)
        return 0;
    VFPARAM& p = f->param;
    p.frameCount = f->frames;
    p.keySeq = &f->seq;
    p.srcHeader = r->pSource;
    p.srcBits = Bits(r->pSource);
    p.dstHeader = r->pDest;
    p.dstBits = Bits(r->pDest);
    // Begin is sent here because it takes the picture headers, which are not known at the open. If
    // the plug-in refuses it, begun stays false and the next apply sends it again.
    if (!f->begun) {
        p.action = VFACTION_BEGIN;
        if (vfPluginApply(f->id, &p) != 1)
            return 0;
        f->begun = true;
    }
    p.action = VFACTION_FILTER;
    // Keeps the position within the key sequence, 0 to frames - 1, when the caller asks for one
    // outside it.
    p.time = unsigned(std::max(0, std::min(r->nPosition, f->frames - 1)));
    return vfPluginApply(f->id, &p) == 1;
}

int CALLBACK FilterClose(void* instance, void*) {
    EntryScope scope(DSAPI_FILTERCLOSE);
    auto* f = static_cast<FilterInst*>(instance);
    if (!f)
        return 0;
    if (f->begun) {
        // The pictures of the last apply belong to the render source and
        // are gone by now: the end call gets none.
        f->param.srcHeader = nullptr;
        f->param.srcBits = nullptr;
        f->param.dstHeader = nullptr;
        f->param.dstBits = nullptr;
        f->param.action = VFACTION_END;
        vfPluginApply(f->id, &f->param);
    }
    // The key options were allocated in FilterOpen and are freed only after the end call, which
    // still receives the key sequence that points at them.
    for (DSKEY& k : f->keys)
        kn::FreeLocked(k.options);
    delete f;
    return 1;
}

// The instance is merely the item's handle on the heap, which KeyClose deletes. The other key
// entries ignore it and take the item from their record.
int CALLBACK KeyOpen(void** instance, void* record) {
    EntryScope scope(DSAPI_KEYOPEN);
    *instance = new int(static_cast<DSKEYREC*>(record)->nItem);
    return 1;
}

// Cuts out the pixels whose brightness lies within the item's low and high limits, both included,
// by setting their mask to 0. Other mask bytes are left as they came, so the caller must fill the
// mask beforehand.
int CALLBACK KeyMask(void*, void* record) {
    EntryScope scope(DSAPI_KEYMASK);
    auto* r = static_cast<DSKEYREC*>(record);
    const VideoItem* v = VideoOf(r->nItem);
    if (!v || r->pFrame->biBitCount != 24 || !r->pMask)
        return 0;
    int w = r->pFrame->biWidth, h = std::abs(r->pFrame->biHeight);
    // The mask has one byte per pixel, with rows padded to four bytes like the picture's: a width
    // of 10 gives mask rows of 12 and picture rows of 32.
    int st = Stride(w, 24), ms = (w + 3) & ~3;
    const BYTE* b = Bits(r->pFrame);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const BYTE* p = b + size_t(y) * size_t(st) + size_t(3 * x);
            // Pixels are stored blue, green, red, hence p[2] for the red weight. Pure green comes
            // to 0.587 * 255, rounded to 150.
            int luma = int(std::lround(0.299 * p[2] + 0.587 * p[1] + 0.114 * p[0]));
            if (luma >= v->luma.low && luma <= v->luma.high)
                r->pMask[size_t(y) * size_t(ms) + size_t(x)] = 0;
        }
    return 1;
}

// Draws a frame with its mask over `below` into `dest` (below's size) at a
// rectangle (top-down y): each byte below * (255 - m) / 255 + clip * m / 255.
void Blend(const BITMAPINFOHEADER* frame, const BYTE* mask, const BITMAPINFOHEADER* below,
           BITMAPINFOHEADER* dest, int x0, int y0) {
    int W = below->biWidth, H = std::abs(below->biHeight), st = Stride(W, 24);
    // The picture below is copied whole first, so everything the clip does not reach is already
    // right and the loop only touches covered pixels.
    std::memcpy(Bits(dest), Bits(const_cast<BITMAPINFOHEADER*>(below)), size_t(st) * size_t(H));
    int w = frame->biWidth, h = std::abs(frame->biHeight), cs = Stride(w, 24), ms = (w + 3) & ~3;
    const BYTE* cb = Bits(const_cast<BITMAPINFOHEADER*>(frame));
    BYTE* ob = Bits(dest);
    for (int row = 0; row < h; ++row) {
        // Rows are stored bottom first while y0 counts from the top. With H = 576, h = 100 and y0
        // = 10, the clip's top row 99 lands in row 565 and its bottom row 0 in row 466.
        int outRow = H - 1 - (y0 + (h - 1 - row));
        // A clip may lie partly outside the picture. Rows here and columns below are dropped one
        // by one, so the visible part is still drawn.
        if (outRow < 0 || outRow >= H)
            continue;
        for (int x = 0; x < w; ++x) {
            int ox = x0 + x;
            if (ox < 0 || ox >= W)
                continue;
            int m = mask[size_t(row) * size_t(ms) + size_t(x)];
            BYTE* o = ob + size_t(outRow) * size_t(st) + size_t(3 * ox);
            const BYTE* p = cb + size_t(row) * size_t(cs) + size_t(3 * x);
            for (int c = 0; c < 3; ++c)
                o[c] = BYTE((255 - m) * o[c] / 255 + m * p[c] / 255);
        }
    }
}

int CALLBACK KeyCompose(void*, void* record) {
    EntryScope scope(DSAPI_KEYCOMPOSE);
    auto* r = static_cast<DSKEYREC*>(record);
    if (!r->pFrame || !r->pMask || !r->pBelow || !r->pDest)
        return 0;
    Blend(r->pFrame, r->pMask, r->pBelow, r->pDest, r->x, r->y);
    return 1;
}

int CALLBACK KeyClose(void* instance, void*) {
    EntryScope scope(DSAPI_KEYCLOSE);
    delete static_cast<int*>(instance);
    return 1;
}

int CALLBACK MotionOpen(void** instance, void* record) {
    EntryScope scope(DSAPI_MOTIONOPEN);
    *instance = new int(static_cast<DSMOTIONREC*>(record)->nItem);
    return 1;
}

// Works out where a moving item lies at a position, in output pixels. The placement itself comes
// from MotionAt, with key times counted from position 0.
int CALLBACK MotionGeometry(void*, void* record) {
    EntryScope scope(DSAPI_MOTIONGEOMETRY);
    auto* r = static_cast<DSMOTIONREC*>(record);
    const VideoItem* v = VideoOf(r->nItem);
    if (!v || v->motion.empty())
        return 0;
    bool fields = r->nFieldOrder != 0;
    // With a field order set, positions count fields, two to a frame, so positions 6 and 7 both
    // use the time of frame 3.
    int time = FrameToTicks(fields ? r->nPosition / 2 : r->nPosition, I().host->FrameRate());
    MotionKey k = MotionAt(v->motion, time);
    // Only the vertical values are scaled. When the output has half the project's height, as a
    // single field has, y and height are halved while x and width stay.
    double sy = double(r->nOutHeight) / double(I().host->Height());
    r->nVisible = k.visible ? 1 : 0;
    r->x = k.x;
    r->y = int(std::lround(k.y * sy));
    r->cx = k.width;
    r->cy = int(std::lround(k.height * sy));
    r->nFinish = 0;
    return 1;
}

// Scales the source picture, and its mask where one is wanted, to the size of the destination. The
// destination's header therefore decides the result's size.
int CALLBACK MotionApply(void*, void* record) {
    EntryScope scope(DSAPI_MOTIONAPPLY);
    auto* r = static_cast<DSMOTIONREC*>(record);
    if (!r->pSource || !r->pDest || r->pSource->biBitCount != 24)
        return 0;
    int dw = r->pDest->biWidth, dh = std::abs(r->pDest->biHeight);
    if (!vcResample(3, Bits(r->pSource), r->pSource, Bits(r->pDest), dw, dh, 1))
        return 0;
    if (r->pDestMask) {
        if (r->pSourceMask) {
            // The mask has no header of its own, so one is made that describes it as an 8-bit
            // picture of the source's size, ready for the same scaling routine.
            BITMAPINFOHEADER mh{};
            mh.biSize = 40;
            mh.biWidth = r->pSource->biWidth;
            mh.biHeight = r->pSource->biHeight;
            mh.biPlanes = 1;
            mh.biBitCount = 8;
            if (!vcResample(4, r->pSourceMask, &mh, r->pDestMask, dw, dh, 1))
                return 0;
        } else {
            // A source without a mask is fully opaque, so the whole destination mask, row padding
            // included, is set to 255.
            std::memset(r->pDestMask, 255, size_t((dw + 3) & ~3) * size_t(dh));
        }
    }
    return 1;
}

int CALLBACK MotionFinish(void*, void* record) {
    EntryScope scope(DSAPI_MOTIONFINISH);
    auto* r = static_cast<DSMOTIONREC*>(record);
    if (!r->pComposed || !r->pFinished)
        return 0;
    // The copied length is biSizeImage, so the composed picture must have that field filled and
    // the finished one needs as much room.
    std::memcpy(Bits(r->pFinished), Bits(r->pComposed), r->pComposed->biSizeImage);
    return 1;
}

int CALLBACK MotionClose(void* instance, void*) {
    EntryScope scope(DSAPI_MOTIONCLOSE);
    delete static_cast<int*>(instance);
    return 1;
}

// Opens an item's source for reading. Each instance has its own file record and reader, apart from
// the shared descriptions in Info, so several openings of one file do not share a read position
// here. An item without a file opens nothing.
int CALLBACK SourceOpen(void** instance, void* record) {
    EntryScope scope(DSAPI_SOURCEOPEN);
    auto* r = static_cast<DSSOURCEREC*>(record);
    const VideoItem* v = VideoOf(r->nItem);
    if (!v)
        return 0;
    auto s = std::make_unique<SourceInst>();
    s->item = r->nItem;
    if (!v->file.empty()) {
        s->file = std::make_unique<FileOpen>();
        s->file->info.dwSize = sizeof s->file->info;
        std::snprintf(s->file->info.szFileName, sizeof s->file->info.szFileName, "%s", v->file.c_str());
        if (zVideoGetFileInfo(&s->file->info) <= 0)
            return 0;
        int flags = 1;
        if (zVideoReadVideoBegin(&s->file->info, &flags, &s->file->reader, 0) <= 0) {
            // The instance is dropped on this path without reaching SourceClose, so the file
            // record has to be released here.
            zVideoFreeFileInfo(&s->file->info);
            return 0;
        }
        s->file->ok = true;
    }
    r->nHasRect = 0;
    *instance = s.release();
    return 1;
}

int CALLBACK SourceRead(void* instance, void* record) {
    EntryScope scope(DSAPI_SOURCEREAD);
    auto* s = static_cast<SourceInst*>(instance);
    auto* r = static_cast<DSSOURCEREC*>(record);
    const VideoItem* v = s ? VideoOf(s->item) : nullptr;
    if (!v)
        return 0;
    // The record is used for both question and answer. Clearing the answers first means a failed
    // read leaves no old picture in it.
    r->pFrame = nullptr;
    r->pMask = nullptr;
    r->nOneField = 0;
    r->nHasRect = 0;
    r->nNoRemember = 0;
    if (!s->file) {
        int w = I().host->Width(), h = I().host->Height();
        // The colour picture is painted at the first read and reused until the instance closes, so
        // a colour changed meanwhile shows only after the source is opened again.
        if (s->frame.empty()) {
            s->frame = MakeDib(w, h, 24);
            BYTE* b = Bits(Header(s->frame));
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) {
                    BYTE* p = b + size_t(y) * size_t(Stride(w, 24)) + size_t(3 * x);
                    p[0] = GetBValue(v->colour);
                    p[1] = GetGValue(v->colour);
                    p[2] = GetRValue(v->colour);
                }
        }
        r->pFrame = Header(s->frame);
        return 1;
    }
    std::function<bool(int, int)> gate;
    {
        // The gate is copied under the lock but called after it is released. A gate that waits
        // would otherwise block reads on other threads and the FramesRead queries. The read is
        // counted before the gate decides, so refused reads count too.
        std::lock_guard<std::mutex> hold(I().readsLock);
        ++I().reads[s->item];
        gate = I().gate;
    }
    if (gate && !gate(s->item, r->nFrame))
        return 0;
    LPBITMAPINFOHEADER frame = nullptr;
    // A direct read fetches the stored compressed frame instead of a decoded picture, and passes
    // the library's key answer back with it.
    if (r->nDirect) {
        int key = 0;
        if (zVideoReadCompVideo(&s->file->info, r->nFrame, &frame, &key, r->nPass, s->file->reader) <= 0)
            return 0;
        r->nPassAnswer = key;
    } else if (zVideoReadVideo(&s->file->info, r->nFrame, &frame, nullptr, s->file->reader) <= 0) {
        return 0;
    }
    r->pFrame = frame;
    return 1;
}

int CALLBACK SourceClose(void* instance, void*) {
    EntryScope scope(DSAPI_SOURCECLOSE);
    auto* s = static_cast<SourceInst*>(instance);
    if (!s)
        return 0;
    // Only a file that opened completely is released, the reader before the record it was begun
    // with.
    if (s->file && s->file->ok) {
        zVideoReadVideoEnd(&s->file->info, s->file->reader);
        zVideoFreeFileInfo(&s->file->info);
    }
    delete s;
    return 1;
}

int CALLBACK Speed(void* record) {
    EntryScope scope(DSAPI_SPEED);
    auto* r = static_cast<DSSPEEDREC*>(record);
    const VideoItem* v = VideoOf(r->nItem);
    if (!v)
        return 0;
    r->nAnswer = MapSpeed(*v, r->nTime, r->nInterlaced != 0, I().SourceRate(*v));
    return 1;
}

int CALLBACK Map(void* record) {
    EntryScope scope(DSAPI_FRAMEMAP);
    auto* r = static_cast<DSMAPREC*>(record);
    const VideoItem* v = VideoOf(r->nItem);
    if (!v)
        return 0;
    // A held item answers the same source frame for every request, counted from the in-point: in =
    // 50 and hold = 3 give frame 53. Otherwise the frame passes through unchanged.
    r->nAnswer = v->hold >= 0 ? v->in + v->hold : r->nFrame;
    return 1;
}

} // namespace

// ---- the host ------------------------------------------------------------------------

SampleHost::SampleHost(int width, int height, int frameRate)
    : width_(width), height_(height), rate_(frameRate), impl_(new Impl) {
    impl_->host = this;
    // From here on the callbacks answer from this project. It is set before the table is filled,
    // and the table reaches the engine later, in StartEngine.
    g_impl = impl_;
    // Stores a callback in the table as an untyped pointer. The type is lost, so each function
    // must have exactly the signature its cell is called with.
    auto set = [this](int cell, auto fn) { impl_->api.pEntry[cell] = reinterpret_cast<void*>(fn); };
    set(DSAPI_HOSTPROC, HostProc);
    set(DSAPI_CORRECT, Correct);
    set(DSAPI_TRANSOPEN, TransOpen);
    set(DSAPI_TRANSAPPLY, TransApply);
    set(DSAPI_TRANSCLOSE, TransClose);
    set(DSAPI_FILTEROPEN, FilterOpen);
    set(DSAPI_FILTERAPPLY, FilterApply);
    set(DSAPI_FILTERCLOSE, FilterClose);
    set(DSAPI_KEYOPEN, KeyOpen);
    set(DSAPI_KEYMASK, KeyMask);
    set(DSAPI_KEYCOMPOSE, KeyCompose);
    set(DSAPI_KEYCLOSE, KeyClose);
    set(DSAPI_MOTIONOPEN, MotionOpen);
    set(DSAPI_MOTIONGEOMETRY, MotionGeometry);
    set(DSAPI_MOTIONAPPLY, MotionApply);
    set(DSAPI_MOTIONFINISH, MotionFinish);
    set(DSAPI_MOTIONCLOSE, MotionClose);
    set(DSAPI_SOURCEOPEN, SourceOpen);
    set(DSAPI_SOURCEREAD, SourceRead);
    set(DSAPI_SOURCECLOSE, SourceClose);
    set(DSAPI_SPEED, Speed);
    set(DSAPI_FRAMEMAP, Map);
    zVideoInit();
}

SampleHost::~SampleHost() {
    // The engine holds the callback table and the cache, so it is stopped before anything its
    // callbacks use is torn down.
    StopEngine();
    if (impl_->fx) {
        impl_->fx->vxEnd();
        impl_->fx.reset();
    }
    // Gives back the extra references taken by Pin, before the filter library itself is ended.
    for (auto& [filter, module] : impl_->pinned)
        if (module)
            FreeLibrary(module);
    if (impl_->filtersReady)
        vfEnd();
    if (impl_->haveSave)
        zVideoFreeSaveFileInfo(&impl_->save);
    for (auto& [path, info] : impl_->infos)
        zVideoFreeFileInfo(&info);
    // Cleared only if it still points here, so destroying an older host does not cut off a newer
    // one that has taken over.
    if (g_impl == impl_)
        g_impl = nullptr;
    delete impl_;
}

int SampleHost::Revision() const {
    return impl_->revision;
}

// The item is copied, so later changes to the caller's object have no effect. Handles only count
// up, and a removed item's handle is not given out again.
int SampleHost::AddVideo(const VideoItem& item) {
    ++impl_->revision;
    int h = impl_->next++;
    impl_->video[h] = item;
    return h;
}

int SampleHost::AddAudio(const AudioItem& item) {
    ++impl_->revision;
    int h = impl_->next++;
    impl_->audio[h] = item;
    return h;
}

// Replaces the item under the same handle. The revision moves only if the handle exists.
bool SampleHost::ChangeVideo(int handle, const VideoItem& item) {
    auto v = impl_->video.find(handle);
    if (v == impl_->video.end())
        return false;
    ++impl_->revision;
    v->second = item;
    return true;
}

bool SampleHost::Remove(int handle) {
    // The revision goes up even when the handle turns out to be unknown. Erasing from both maps is
    // harmless, as a handle is in one of them at most.
    ++impl_->revision;
    return impl_->video.erase(handle) + impl_->audio.erase(handle) > 0;
}

const VideoItem* SampleHost::Video(int handle) const {
    auto v = impl_->video.find(handle);
    return v == impl_->video.end() ? nullptr : &v->second;
}

const AudioItem* SampleHost::Audio(int handle) const {
    auto a = impl_->audio.find(handle);
    return a == impl_->audio.end() ? nullptr : &a->second;
}

std::vector<int> SampleHost::VideoItems() const {
    std::vector<int> out;
    for (auto& [h, v] : impl_->video)
        out.push_back(h);
    return out;
}

std::vector<int> SampleHost::AudioItems() const {
    std::vector<int> out;
    for (auto& [h, a] : impl_->audio)
        out.push_back(h);
    return out;
}

DSAPIENTRYFORRENDER* SampleHost::Api() {
    return &impl_->api;
}

int SampleHost::FrameTime(int n) const {
    return FrameToTicks(n, rate_);
}

// Subtracts frame numbers instead of converting the length, so adjoining ranges add up to the
// count of the whole range without rounding gaps.
int SampleHost::FrameCount(int from, int to) const {
    return TicksToFrame(to, rate_) - TicksToFrame(from, rate_);
}

int SampleHost::End() const {
    int end = 0;
    for (auto& [h, v] : impl_->video)
        end = std::max(end, v.end);
    for (auto& [h, a] : impl_->audio)
        end = std::max(end, a.end);
    return end;
}

int SampleHost::EntryCalls(int cell) const {
    return cell >= 0 && cell < kRenderApiCells ? impl_->entryCalls[size_t(cell)] : 0;
}

int SampleHost::OperationCalls(int op) const {
    auto f = impl_->opCalls.find(op);
    return f == impl_->opCalls.end() ? 0 : f->second;
}

int SampleHost::FramesRead(int handle) const {
    // Reads are counted on render threads, so even looking at the counters needs the lock. The
    // entry and operation counters have no lock.
    std::lock_guard<std::mutex> hold(impl_->readsLock);
    auto f = impl_->reads.find(handle);
    return f == impl_->reads.end() ? 0 : f->second;
}

int SampleHost::FramesRead() const {
    std::lock_guard<std::mutex> hold(impl_->readsLock);
    int n = 0;
    for (auto& [h, c] : impl_->reads)
        n += c;
    return n;
}

double SampleHost::EntrySeconds(int cell) const {
    return cell >= 0 && cell < kRenderApiCells ? impl_->entrySeconds[size_t(cell)] : 0;
}

SampleHost::SaveTimes SampleHost::LastSaveTimes() const {
    return impl_->saveTimes;
}

// Clears calls, times and reads, but leaves the times of the last save.
void SampleHost::ResetCounters() {
    impl_->entryCalls.fill(0);
    impl_->entrySeconds.fill(0);
    impl_->opCalls.clear();
    std::lock_guard<std::mutex> hold(impl_->readsLock);
    impl_->reads.clear();
}

void SampleHost::SetSourceGate(std::function<bool(int item, int frame)> gate) {
    // Replaces the gate for reads that begin later; a read that has already copied the old one
    // still uses it. An empty function removes the gate.
    std::lock_guard<std::mutex> hold(impl_->readsLock);
    impl_->gate = std::move(gate);
}

// Creates the cache and starts the engine with this host's callbacks. If it already runs, the call
// succeeds at once and the given path is not used. A failed start destroys the cache again, so a
// later call begins afresh.
bool SampleHost::StartEngine(const std::string& iniPath) {
    if (impl_->engine)
        return true;
    cache_ = zkCreate();
    // Held in a local string because init gets only a pointer to its characters, which must last
    // through zrInit.
    std::string ini = iniPath.empty() ? kn::RootFolder() + "/kvrender.ini" : iniPath;
    DSURINIT init{};
    init.pApi = &impl_->api;
    init.hCache = cache_;
    init.pszIniFile = ini.c_str();
    if (!zrInit(&init)) {
        zkDestroy(cache_);
        cache_ = nullptr;
        return false;
    }
    impl_->engine = true;
    return true;
}

void SampleHost::StopEngine() {
    if (!impl_->engine)
        return;
    zrClearReuseFileCache();
    // The engine was given the cache handle at the start, so it ends first and the cache is
    // destroyed after it.
    zrUninit();
    zkDestroy(cache_);
    cache_ = nullptr;
    impl_->engine = false;
}

bool SampleHost::ReadyTransitions() {
    return impl_->Transitions();
}

// The record belongs to the host and points at its save settings, so the next Save overwrites what
// a caller still holds.
DSSAVEVIDEO* SampleHost::LastSave() {
    return impl_->haveSave ? &impl_->dssave : nullptr;
}

// ---- saving ---------------------------------------------------------------------------

namespace {

// What one save needs while the library calls back: the two open requests, the offsets of the
// first frame and sample, and the first error met.
struct SaveRun {
    SampleHost* host = nullptr;
    void* video = nullptr;
    void* audio = nullptr;
    int from = 0;
    int firstFrame = 0;
    int firstSample = 0;
    WAVEFORMATEX format{};
    std::string error;
    SampleHost::SaveTimes times;
};
// SaveProc gets no pointer of its own to the run, so Save publishes it here around the library
// call. That allows one save at a time in the process.
SaveRun* g_save = nullptr;

// The AVI format's own part of a packed save record: the codec, its quality
// and the key-frame distance.
constexpr size_t kPackedOwnSize = 20 + 444; // the dword before the format's part

// Sets the codec's quality (0 .. 10000) in a save record of the AVI format
// through its packed form.
bool SetQuality(VIOSAVEINFO* info, int quality) {
    int size = 0;
    // The first call asks only for the size. The smallest usable record has 464 bytes before the
    // format's part, then its length, the codec and the quality: 464 + 4 + 8 = 476.
    if (zVideoPackSaveData(info, nullptr, &size) <= 0 || size < int(kPackedOwnSize + 4 + 8))
        return false;
    std::vector<BYTE> packed(static_cast<size_t>(size));
    if (zVideoPackSaveData(info, packed.data(), &size) <= 0)
        return false;
    DWORD own = 0, code = 0;
    std::memcpy(&own, packed.data() + kPackedOwnSize, 4);
    std::memcpy(&code, packed.data() + kPackedOwnSize + 4, 4);
    // The part must be long enough to hold a quality and must name the codec that was asked for.
    // Otherwise the bytes at this place are something else and nothing is written.
    if (own < 8 || code != info->dwCompression)
        return false;
    DWORD q = DWORD(quality);
    std::memcpy(packed.data() + kPackedOwnSize + 8, &q, 4);
    return zVideoUnPackSaveData(info, packed.data(), size) > 0;
}

// Feeds the video file library while it saves: it asks for frames and blocks of sound by number,
// and this fetches them from the render engine. 1 lets the save go on, and messages not listed get
// 0.
int CALLBACK SaveProc(LPVIOSAVEINFO info, int message, int index, int count, void* data, void** out1,
                      void** out2) {
    SaveRun& r = *g_save;
    switch (message) {
    case VIO_MSG_GETFRAME: {
        if (!out2)
            return 0;
        // The library counts from 0, the project from its own start. For a save from 2 s at 25
        // frames a second, index 3 is frame 53, tick 254400.
        int time = r.host->FrameTime(r.firstFrame + index);
        BITMAPINFOHEADER* frame = nullptr;
        BYTE* mask = nullptr;
        int pass = 0;
        auto start = std::chrono::steady_clock::now();
        int got = zrGetVideo(r.video, time, &frame, &mask, 0, &pass);
        r.times.video += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (!got || !frame) {
            // Kept in the run so that Save can report which frame failed instead of the library's
            // general error.
            r.error = "no frame at " + std::to_string(time);
            return 0;
        }
        *out2 = frame;
        return 1;
    }
    case VIO_MSG_GETAUDIO:
    case VIO_MSG_AUDIOBLOCK: {
        if (!r.audio || count <= 0)
            return 0;
        unsigned char* samples = nullptr;
        auto start = std::chrono::steady_clock::now();
        int got = zrGetAudio(r.audio, r.firstSample + index, count, &samples, 0);
        r.times.audio += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (!got || !samples) {
            r.error = "no sound at sample " + std::to_string(r.firstSample + index);
            return 0;
        }
        if (out2)
            *out2 = samples;
        if (out1)
            *out1 = &r.format;
        // Tells the library how many samples were handed over, here always the full count it asked
        // for.
        info->dwAudioGiven = DWORD(count);
        return 1;
    }
    case VIO_MSG_AUDIOFORMAT:
        if (data)
            std::memcpy(data, &r.format, sizeof r.format);
        return 1;
    case VIO_MSG_OUTPUTNAME:
        if (!out2)
            return 0;
        *out2 = info->szFileName;
        return 1;
    case VIO_MSG_FRAMEDONE:
    case VIO_MSG_BEGIN:
    case VIO_MSG_END:
    case VIO_MSG_VIDEOFORMAT:
    case VIO_MSG_FINISHED:
    case VIO_MSG_AUDIODONE:
    case VIO_MSG_BOXBEGIN:
    case VIO_MSG_BOXEND:
        return 1;
    }
    return 0;
}

} // namespace

// Renders a range of the project to a file. It fills the library's save record, opens a video and
// an audio request at the engine, lets the library pull both through SaveProc, and closes the
// requests again on success and failure alike.
bool SampleHost::Save(const SaveOptions& o, std::string* error) {
    auto fail = [error](const std::string& text) {
        if (error)
            *error = text;
        return false;
    };
    if (!impl_->engine && !StartEngine())
        return fail("the render engine did not start");
    // A negative end stands for the end of the last item.
    int to = o.to < 0 ? End() : o.to;
    int firstFrame = TicksToFrame(o.from, rate_);
    // Counted as a difference of frame numbers, so a range that lies within one frame gives 0 and
    // is refused.
    int frames = TicksToFrame(to, rate_) - firstFrame;
    if (frames <= 0)
        return fail("nothing to save");
    if (impl_->haveSave)
        zVideoFreeSaveFileInfo(&impl_->save);
    VIOSAVEINFO& info = impl_->save;
    info = VIOSAVEINFO{};
    info.dwSize = sizeof info;
    info.wHasVideo = o.video ? 1 : 0;
    info.wHasAudio = o.audio ? 1 : 0;
    if (!o.video && !o.audio)
        return fail("nothing to save");
    info.dwRate = DWORD(rate_);
    info.wWidth = WORD(width_);
    info.wHeight = WORD(height_);
    info.dwFrames = DWORD(frames);
    info.wBitCount = 24;
    info.dwCompression = o.codec ? o.codec : 0xFFFFFFFFu;
    SaveRun run;
    run.host = this;
    run.from = o.from;
    run.firstFrame = firstFrame;
    run.format.wFormatTag = WAVE_FORMAT_PCM;
    run.format.nChannels = WORD(o.channels);
    run.format.nSamplesPerSec = DWORD(o.sampleRate);
    run.format.wBitsPerSample = 16;
    run.format.nBlockAlign = WORD(2 * o.channels);
    run.format.nAvgBytesPerSec = run.format.nSamplesPerSec * run.format.nBlockAlign;
    if (o.audio) {
        // Sample numbers follow the frames: frame n starts at sample n * rate / fps.
        run.firstSample = int((long long)firstFrame * o.sampleRate * 1000 / rate_);
        // The last sample comes from the end frame's own position, not from a rounded length per
        // frame, so rounding does not add up. At 29970 and 48000 Hz the first frame has 1601
        // samples and the second 1602.
        long long lastSample = (long long)(firstFrame + frames) * o.sampleRate * 1000 / rate_;
        info.dwAudioFrames = DWORD(lastSample - run.firstSample);
        info.wChannels = WORD(o.channels);
        info.wBitsPerSample = 16;
        info.dwSamplesPerSec = DWORD(o.sampleRate);
        info.wOutChannels = WORD(o.channels);
        info.wOutBitsPerSample = 16;
        info.dwOutSamplesPerSec = DWORD(o.sampleRate);
        info.dwFormatTag = WAVE_FORMAT_PCM;
    }
    std::snprintf(info.szFileName, sizeof info.szFileName, "%s", o.path.c_str());
    // An explicit index wins, then the format's id, and with neither the library's first format is
    // used.
    int format = o.formatIndex >= 0 ? o.formatIndex : o.format ? zVideoGetFormatIndex(0, o.format) : 0;
    if (format < 0)
        return fail("the video file library has no such format");
    info.dwFormat = DWORD(format);
    if (zVideoGetSaveFileInfo(&info) <= 0)
        return fail("the video file library has no format to save");
    // From here the record holds things the library must free, so it is marked before the checks
    // below can return early.
    impl_->haveSave = true;
    // Has to follow zVideoGetSaveFileInfo, because the quality is changed through the packed form
    // of the filled record.
    if (o.codec && o.quality >= 0 && !SetQuality(&info, o.quality))
        return fail("the codec's quality could not be set");
    if (o.format == VIO_ID_MPEG && o.groupLength > 0 && info.pPrivate)
        static_cast<VIOMPEGVIDEOOPTIONS*>(info.pPrivate)->dwGopLength = DWORD(o.groupLength);
    impl_->dssave = DSSAVEVIDEO{};
    impl_->dssave.dwSize = sizeof impl_->dssave;
    impl_->dssave.nProject = Project();
    impl_->dssave.nFieldOrder = o.fieldOrder;
    impl_->dssave.pSave = &info;

    DSGV gv{};
    gv.dwSize = kDSGVSize;
    gv.nProject = Project();
    gv.wWidth = WORD(width_);
    gv.wHeight = WORD(height_);
    gv.wBitCount = 24;
    gv.dwSelection = DSSEL_ALL;
    gv.dwOptions = o.reuse;
    gv.nFieldOrder = o.fieldOrder;
    gv.nFrameRate = rate_;
    gv.nQuality = 3;
    gv.pSave = &impl_->dssave;
    if (o.video && !zrGetVideoBegin(&run.video, &gv))
        return fail("the video request failed");
    // The cache is attached right after the request opens, before the first frame is asked for,
    // and only when reuse was chosen.
    if (o.reuse && run.video) {
        DSCACHEDESC cache{};
        cache.dwSize = sizeof cache;
        cache.hCache = cache_;
        cache.nType = 2;
        zrGetVideoSetMiscData(run.video, DSMISC_CACHE, &cache);
    }
    DSGA ga{};
    if (o.audio) {
        ga.dwSize = kDSGASize;
        ga.nProject = Project();
        ga.pFormat = &run.format;
        ga.nFrameRate = rate_;
        ga.dwSelection = DSSEL_ALL;
        if (!zrGetAudioBegin(&run.audio, &ga)) {
            // The video request is already open at this point and would be left behind by a plain
            // return.
            if (run.video)
                zrGetVideoEnd(run.video);
            return fail("the audio request failed");
        }
    }
    g_save = &run;
    auto start = std::chrono::steady_clock::now();
    int saved = o.video ? zVideoSaveVideo(nullptr, &info, SaveProc) : zVideoSaveAudio(nullptr, &info, SaveProc);
    run.times.total = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    impl_->saveTimes = run.times;
    g_save = nullptr;
    // Both requests are ended before the result is looked at, so the failure path below has
    // nothing left to close.
    if (run.video)
        zrGetVideoEnd(run.video);
    if (run.audio)
        zrGetAudioEnd(run.audio);
    if (saved <= 0) {
        char text[C32_ERRTEXT_SIZE] = {};
        int code = c32GetDLLErrorInfo(text, nullptr, nullptr, nullptr, nullptr, nullptr);
        // A message noted by SaveProc names the exact frame or sample and is preferred; the
        // library's error text serves for failures outside the callback.
        return fail(run.error.empty() ? "the save failed (" + std::to_string(code) + " " + text + ")"
                                      : run.error);
    }
    // Registered only after a successful save, over the same range and with the same record that
    // the video request used.
    if (o.registerReuse)
        zrPrepareReuse(Project(), &impl_->dssave, o.from, to, DSSEL_ALL);
    return true;
}

} // namespace kvsample
