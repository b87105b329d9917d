// Dispatch of video filters: every call loads the filter's plug-in file by
// its full path, looks up the entry by name, calls it once and unloads it.

#include <cstring>

#include "effects/filtercatalog/CatalogState.h"
#include "effects/filterhost/VftPlugin.h"
#include "platform/kernel/Memory.h"
#include "platform/kernel/Modules.h"
#include "platform/user/Input.h"

using namespace vfcat;

namespace {

// The plug-in of an entry, loaded for one call; places of the three failures.
class LoadedPlugin {
public:
    // A failure is recorded here and leaves module_ null; callers learn of it when Proc returns
    // null. A null entry counts as a missing path, so callers may pass the result of Entry
    // unchecked.
    LoadedPlugin(const VFENTRY* entry, int atomPlace, int loadPlace) {
        std::string path = entry ? PluginPath(*entry) : std::string();
        if (path.empty()) {
            Fail(3200, kModPlugin, atomPlace);
            return;
        }
        module_ = LoadLibrary(path.c_str());
        if (!module_)
            Fail(4029, kModPlugin, loadPlace);
    }
    // Pointers obtained from Proc are valid only while this object lives, so each caller keeps it
    // in scope until its call has returned.
    ~LoadedPlugin() {
        if (module_)
            FreeLibrary(module_);
    }
    // A copy would free the same module a second time.
    LoadedPlugin(const LoadedPlugin&) = delete;
    LoadedPlugin& operator=(const LoadedPlugin&) = delete;
    // The entry point, or null with error 4029 at the place.
    template <class T> T Proc(const char* name, int place) {
        // The constructor has already recorded the error, so no second one is added.
        if (!module_)
            return nullptr;
        auto proc = reinterpret_cast<T>(GetProcAddress(module_, name));
        if (!proc)
            Fail(4029, kModPlugin, place);
        return proc;
    }

private:
    HMODULE module_ = nullptr;
};

int RowBytes(int width, int bits) {
    return ((width * bits + 31) / 32) * 4;
}

// Bytes of a packed DIB: header, palette, padded rows.
size_t DibBytes(const BITMAPINFOHEADER& h) {
    // A zero biClrUsed means the full palette for the depth. An 80 x 60 picture at 8 bits takes 40
    // + 1024 + 80 * 60 = 5864 bytes.
    int colours = h.biBitCount <= 8 ? (h.biClrUsed ? int(h.biClrUsed) : 1 << h.biBitCount) : 0;
    int height = h.biHeight < 0 ? -h.biHeight : h.biHeight;
    return sizeof(BITMAPINFOHEADER) + size_t(colours) * 4 +
           size_t(RowBytes(h.biWidth, h.biBitCount)) * size_t(height);
}

} // namespace

namespace vfcat {

// Converts a packed 24-bit DIB into a packed 8-bit DIB of the same size
// with a 256-entry palette (defined with the quantiser).
bool To8Bits(const BITMAPINFOHEADER* src, BITMAPINFOHEADER* dst);

} // namespace vfcat

int vfGetHelpID(int id) {
    const VFENTRY* e = Entry(id);
    // Photo filters have no plug-in file to ask and give 0 without an error; a bad id goes on and
    // fails in LoadedPlugin.
    if (e && (e->flags & VFKIND_APS))
        return 0;
    LoadedPlugin plugin(e, 1, 6);
    auto getInfo = plugin.Proc<VfGetInfoProc>("vfGetInfo", 4);
    return getInfo ? getInfo(e->refName, nullptr, VFINFO_HELPID, nullptr) : 0;
}

int vfGetPluginDefault(int id, HWND window, DSKEYSEQ* seq) {
    const VFENTRY* e = Entry(id);
    if (!e || !seq) {
        Fail(3200, kModPlugin, 1);
        return 0;
    }
    DSKEYSEQ before = *seq;
    bool made = false;
    // A filter without options gets no keys made here; the plug-in receives the caller's record as
    // it came.
    if (e->optionSize != 0) {
        auto* keys = static_cast<DSKEY*>(kn::AllocLocked(2 * sizeof(DSKEY)));
        if (!keys) {
            Fail(1001, kModPlugin, 2);
            return 0;
        }
        for (int k = 0; k < 2; ++k) {
            keys[k].time = k ? 29 : 0;
            keys[k].options = kn::AllocLocked(size_t(e->optionSize));
            if (!keys[k].options) {
                // The caller's record is still untouched at this point, so only the local blocks
                // have to go.
                kn::FreeLocked(keys[0].options);
                kn::FreeLocked(keys);
                Fail(1001, kModPlugin, 3);
                return 0;
            }
        }
        seq->keys = keys;
        seq->keyCount = 2;
        seq->endPosition = 29;
        made = true;
    }
    int result = 0;
    {
        LoadedPlugin plugin(e, 1, 6);
        auto getInfo = plugin.Proc<VfGetInfoProc>("vfGetInfo", 4);
        // Only a missing entry point undoes the keys. When the plug-in itself answers 0, the
        // blocks stay in seq and belong to the caller.
        if (getInfo)
            result = getInfo(e->refName, window, VFINFO_DEFAULTS, seq) != 0 ? 1 : 0;
        if (!getInfo && made) {
            // The blocks made here go; the caller's record is as it was.
            vfDeleteDsKeySeq(seq);
            *seq = before;
        }
    }
    return result;
}

int vfShowPluginDlg(int id, VFPARAM* param) {
    const VFENTRY* e = Entry(id);
    if (!param) {
        Fail(3200, kModPlugin, 5);
        return 0;
    }
    LoadedPlugin plugin(e, 5, 6);
    auto action = plugin.Proc<VfActionProc>("vfAction", 7);
    if (!action)
        return 0;
    // Remembered before the call, because the plug-in may put another sequence into param.
    DSKEYSEQ* seq = param->keySeq;
    int count = param->frameCount;
    if (seq && count > 0 && seq->keys && seq->keyCount > 0 && seq->endPosition != unsigned(count - 1)) {
        // The keys move to the clip's length; the products need 64 bits.
        uint64_t span = uint64_t(seq->endPosition) + 1;
        // Scales by new over old length. With endPosition 29 and 60 frames, a key at 29 moves to
        // 29 * 60 / 30 = 58.
        for (int k = 0; k < seq->keyCount; ++k)
            seq->keys[k].time = unsigned(uint64_t(seq->keys[k].time) * unsigned(count) / span);
        // The division rounds down and would leave the last key short (58 instead of 59), so it is
        // pinned to the final frame.
        seq->keys[seq->keyCount - 1].time = unsigned(count - 1);
        seq->endPosition = unsigned(count - 1);
    }
    int result = action(e->refName, param);
    // Only the record is copied, so afterwards both records point to the same keys.
    if (seq && param->keySeq && param->keySeq != seq)
        *seq = *param->keySeq;
    return result;
}

int vfPluginApply(int id, VFPARAM* param) {
    const VFENTRY* e = Entry(id);
    if (!param) {
        Fail(3200, kModPlugin, 8);
        return 0;
    }
    LoadedPlugin plugin(e, 8, 9);
    auto action = plugin.Proc<VfActionProc>("vfAction", 10);
    if (!action)
        return 0;
    return action(e->refName, param) != 0 ? 1 : 0;
}

int vfGetPluginPreview(VFENTRY* entry, BITMAPINFOHEADER* dib, void** film, int* filmSize) {
    // Unlike the other calls, this one requires a positive height, so the size products below need
    // no sign handling.
    if (!entry || !dib || (dib->biBitCount != 24 && dib->biBitCount != 8) || dib->biWidth <= 0 ||
        dib->biHeight <= 0) {
        Fail(3200, kModPlugin, 11);
        return 0;
    }
    LoadedPlugin plugin(entry, 11, 12);
    auto getInfo = plugin.Proc<VfGetInfoProc>("vfGetInfo", 13);
    if (!getInfo)
        return 0;
    const bool eight = dib->biBitCount == 8;
    BITMAPINFOHEADER h24 = *dib;
    h24.biBitCount = 24;
    h24.biClrUsed = 0;
    h24.biCompression = BI_RGB;
    h24.biSizeImage = DWORD(RowBytes(h24.biWidth, 24) * h24.biHeight);
    BITMAPINFOHEADER* work = dib;
    if (eight) {
        // The plug-in renders at 24 bits only, so an 8-bit target needs one scratch picture,
        // reused for every frame.
        work = static_cast<BITMAPINFOHEADER*>(kn::AllocLocked(DibBytes(h24)));
        if (!work) {
            Fail(1001, kModPlugin, 14);
            return 0;
        }
        *work = h24;
    }
    HWND active = GetActiveWindow();
    // One frame into the target: rendered at 24 bits, converted when the target has 8.
    auto render = [&](int frame, BITMAPINFOHEADER* target) {
        VFFILM request{nullptr, eight ? work : target, nullptr, frame, 15};
        if (!getInfo(entry->refName, active, VFINFO_FILM, &request))
            return false;
        return !eight || To8Bits(work, target);
    };
    // The still is the last of the frames 0 to 14; if it fails, no film is tried.
    bool made = render(14, dib);
    if (made && film && filmSize) {
        // Frames lie back to back, each a complete packed DIB with its own header and palette.
        size_t frameBytes = DibBytes(*dib);
        BYTE* frames = static_cast<BYTE*>(kn::AllocLocked(frameBytes * 15));
        if (!frames) {
            Fail(1001, kModPlugin, 16);
        } else {
            bool all = true;
            for (int f = 0; f < 15 && all; ++f) {
                // Each slot needs its header first: To8Bits checks size and depth against it, and
                // at 24 bits the plug-in gets the slot itself.
                auto* slot = reinterpret_cast<BITMAPINFOHEADER*>(frames + frameBytes * size_t(f));
                *slot = eight ? *dib : h24;
                all = render(f, slot);
            }
            // The film is handed over whole or not at all; on success the caller owns the block.
            if (all) {
                *film = frames;
                *filmSize = int(frameBytes * 15);
            } else {
                kn::FreeLocked(frames);
            }
        }
    }
    // Freed only now, since the film frames were rendered through it as well.
    if (eight)
        kn::FreeLocked(work);
    // Reports the still alone: a failed film still gives 1, with film and filmSize left as they
    // were.
    return made ? 1 : 0;
}
