// Rendering transitions: apply slots, the progress curve, tiles, masks, and
// the option and hardware data handed to the host.

#include <cfenv>
#include <cmath>
#include <cstring>
#include <vector>

#include "effects/transitions/TxState.h"
#include "platform/kernel/Memory.h"
#include "platform/kernel/Modules.h"
#include "platform/suite/z32base/Resample.h"

namespace vx {

namespace {

// Renders a transition through slots kept in one heap shared by all objects. vxApplyBegin copies a
// GETEFF's settings into a slot, acquires the module and returns a handle; vxApply uses that
// handle for each frame, and vxApplyEnd gives slot and module back. CreatePool must have run
// first, or vxApplyBegin fails. For a frame, vxApply builds the mask if one is needed, turns the
// frame number into a progress on the curve and calls the module once per tile. The option and
// hardware queries work straight from a GETEFF and take no slot.
constexpr DWORD kPoolKey = 300;
constexpr int kMaxSlots = 1025;

// The apply state of one slot (at most 128 bytes, so that 1025 slots fit
// the pool's heap).
struct Slot {
    HMODULE module;
    // Borrowed from the GETEFF, like optionData: only the pointers are copied, so the effect's
    // curve and option data must stay alive and in place until vxApplyEnd.
    const VXCURVE* curve;
    void* optionData;
    DWORD optionSize;
    int number;
    DWORD direction, columns, rows, colour, setting72, parameter, flags;
    int maskSource;
    float position1, position2;
    DWORD identity, caps, value248;
    char baseName[9];
    BYTE inUse;
};
static_assert(sizeof(Slot) <= 128, "an apply slot fits 128 bytes");

struct Pool {
    HANDLE heap = nullptr;
    Slot* slots = nullptr;
    int count = 0; // slots in the array
    // Slots in use. While it is above 0 the array never shrinks, so the indexes inside handles
    // stay valid.
    int busy = 0;
};

Pool g_pool;

// A handle is the key in the high word and the slot index in the low word. The result is null for
// a wrong key, an index past the array or a slot already ended. The pointer holds only until
// vxApplyBegin grows the array, which may move it.
Slot* FindSlot(DWORD handle) {
    DWORD index = handle & 0xFFFF;
    if ((handle >> 16) != kPoolKey || !g_pool.slots || int(index) >= g_pool.count ||
        !g_pool.slots[index].inUse)
        return nullptr;
    return &g_pool.slots[index];
}

// Every floating-point exception of the thread masked.
void MaskExceptions() {
    fenv_t env;
    // Clears the exception flags and switches to non-stop mode. The saved environment is dropped,
    // so the masking stays in force after the calling method returns.
    std::feholdexcept(&env);
}

} // namespace

bool CreatePool() {
    if (g_pool.heap)
        return true;
    // The maximum size is 1025 slots of 128 bytes: 1025 * 128 = 131200.
    g_pool.heap = HeapCreate(0, 1024, 131200);
    return g_pool.heap != nullptr;
}

void DestroyPool() {
    if (g_pool.heap)
        HeapDestroy(g_pool.heap);
    // The slot array went with the heap, so the pointer and counts are reset too; FindSlot then
    // refuses every older handle.
    g_pool = Pool{};
}

} // namespace vx

using namespace vx;

struct CzTxEffect::Impl {
    std::vector<std::pair<HMODULE, int>> modules; // for vxGetDLLHandle
};

// A new object leaves the shared catalog alone: only vxEnd empties it, so
// that a second object (the importer's) does not break the host's.
CzTxEffect::CzTxEffect() : m_impl(new Impl) {}

// Each entry stands for one load made by vxGetDLLHandle, so each gets exactly one FreeLibrary.
// Handles obtained from that method end with the object.
CzTxEffect::~CzTxEffect() {
    for (auto& [module, number] : m_impl->modules)
        FreeLibrary(module);
    delete m_impl;
}

// Maps each key's step position to a frame and interpolates linearly between the keys around the
// wanted frame. With 101 steps and 11 frames the scale is 10 / 100 = 0.1, so a key at step 50
// lands on frame 5. No curve or no keys gives 0.
float CzTxEffect::vxCurveProgress(const VXCURVE* curve, int frame, int frameCount) {
    if (!curve || curve->count == 0)
        return 0.0f;
    const VXCURVEKEY* keys = curve->keys;
    const DWORD n = curve->count;
    // These curves have no usable span; the test on steps also keeps the division below from
    // dividing by zero.
    if (n == 1 || keys[n - 1].position == 0 || curve->steps <= 1)
        return keys[0].progress;
    double scale = double(frameCount - 1) / double(curve->steps - 1);
    auto frameOf = [&](DWORD k) { return std::floor(scale * keys[k].position + 0.5); };
    auto between = [&](DWORD before, DWORD after) {
        double fb = frameOf(before), fa = frameOf(after);
        // Two keys close together can round to the same frame; the later one's progress is taken
        // instead of dividing by zero.
        if (fa == fb)
            return keys[after].progress;
        return float(keys[before].progress +
                     (frame - fb) / (fa - fb) * (keys[after].progress - keys[before].progress));
    };
    // Expects keys in rising position order. If several keys round to the wanted frame, the first
    // of them wins; before the first key its progress is held.
    for (DWORD k = 0; k < n; ++k) {
        double f = frameOf(k);
        if (f == frame)
            return keys[k].progress;
        if (f > frame)
            return k == 0 ? keys[0].progress : between(k - 1, k);
    }
    // Past the last key the line through the last two keys is continued, not held: keys of 0 at
    // frame 0 and 0.5 at frame 5 give 1.0 at frame 10. At least two keys exist here, so n - 2 is
    // valid.
    return between(n - 2, n - 1);
}

DWORD CzTxEffect::vxApplyBegin(const GETEFF* effect, DWORD) {
    MaskExceptions();
    if (!effect || !g_pool.heap) {
        Fail(1001, 6, 1);
        return 0;
    }
    // The lowest free slot is reused before the array grows.
    int index = -1;
    for (int i = 0; i < g_pool.count; ++i)
        if (!g_pool.slots[i].inUse) {
            index = i;
            break;
        }
    if (index < 0) {
        if (g_pool.count >= kMaxSlots) {
            Fail(1001, 6, 1);
            return 0;
        }
        size_t bytes = sizeof(Slot) * size_t(g_pool.count + 1);
        void* grown = g_pool.slots ? HeapReAlloc(g_pool.heap, HEAP_ZERO_MEMORY, g_pool.slots, bytes)
                                   : HeapAlloc(g_pool.heap, HEAP_ZERO_MEMORY, bytes);
        if (!grown) {
            Fail(1001, 6, 2);
            return 0;
        }
        g_pool.slots = static_cast<Slot*>(grown);
        // The new slot is zeroed and so still free. If the module cannot be acquired below, it
        // simply remains for the next call.
        index = g_pool.count++;
    }
    const auto& effects = Cat().effects;
    // The catalog's record takes precedence for identity, caps and value248; with a number outside
    // the catalog, such as -1, the GETEFF's own fields are used.
    const DSEFFENUMITEM* r = effect->number >= 0 && effect->number < int(effects.size())
                                 ? &effects[size_t(effect->number)]
                                 : nullptr;
    HMODULE module = AcquireModule(effect->module, r && (r->caps & VXCAP_KEEP));
    if (!module) {
        Fail(1001, 6, 3);
        return 0;
    }
    Slot& s = g_pool.slots[index];
    std::memset(&s, 0, sizeof s);
    s.module = module;
    s.curve = effect->curve;
    s.number = effect->number;
    s.direction = effect->direction;
    s.columns = effect->columns;
    s.rows = effect->rows;
    s.colour = effect->colour;
    s.setting72 = effect->setting72;
    s.parameter = effect->parameter;
    s.flags = effect->flags;
    s.maskSource = effect->maskSource;
    s.position1 = effect->position1;
    s.position2 = effect->position2;
    s.identity = r ? r->identity : effect->identity;
    s.caps = r ? r->caps : effect->caps;
    s.value248 = r ? r->value248 : effect->value96;
    std::memcpy(s.baseName, effect->baseName, sizeof s.baseName);
    s.baseName[8] = 0;
    // Option data is passed on only if the effect has options or its mask comes from neither of
    // the two sources without data; otherwise both fields stay zero.
    if ((s.caps & VXCAP_OPTIONS) || (s.maskSource != VXMASK_NONE && s.maskSource != VXMASK_BUILTIN)) {
        s.optionData = effect->optionData;
        s.optionSize = effect->optionSize;
    }
    s.inUse = 1;
    ++g_pool.busy;
    // Slot 0 gives 0x012C0000, so a valid handle is never 0 and 0 can mean failure.
    return (kPoolKey << 16) | DWORD(index);
}

int CzTxEffect::vxApply(DWORD handle, BITMAPINFOHEADER* output, void* outputBits, BITMAPINFOHEADER* a,
                        void* aBits, BITMAPINFOHEADER* b, void* bBits, int frameCount, int frame, int value,
                        DWORD hostValue, DWORD* state) {
    Slot* s = FindSlot(handle);
    if (!s) {
        Fail(3200, 7, 1);
        return 0;
    }
    if (!output || !outputBits || !a || !aBits || !b || !bBits) {
        Fail(5800, 7, 5);
        return 0;
    }
    // Mask transitions: the mask resampled to the output's size.
    std::vector<BYTE> maskBits;
    // The module's base name alone decides whether a mask is made, by its first four letters. The
    // flag is set in the slot and so stays for later frames.
    if (std::strncmp(s->baseName, "MASK", 4) == 0) {
        s->flags |= VXCAP_MASK;
        // vxGetMask takes a GETEFF, so a temporary one is filled with just the slot's flags, mask
        // source and option data.
        GETEFF view{};
        view.flags = s->flags;
        view.maskSource = s->maskSource;
        view.optionData = s->optionData;
        view.optionSize = s->optionSize;
        BITMAPINFOHEADER* mask = nullptr;
        vxGetMask(&view, &mask);
        if (!mask)
            return 0;
        int width = output->biWidth, height = std::abs(output->biHeight);
        // Mask rows are padded to 4 bytes: a width of 158 takes 160 bytes a row.
        maskBits.assign(size_t((width + 3) & ~3) * size_t(height), 0);
        VCRESAMPLE param{};
        if (!vcResampleInit(&param, mask, width, height, 4)) {
            Fail(1001, 7, 2);
            return 0;
        }
        // The 8-bit mask's pixels follow its header and a palette of 256 entries of 4 bytes.
        const BYTE* src = reinterpret_cast<const BYTE*>(mask + 1) + 256 * 4;
        int ok = vcResampleEx(4, src, mask, maskBits.data(), width, height, 4, &param);
        // Called before the result is tested, so that it runs after a failed resampling too.
        vcResampleEnd(&param);
        if (!ok) {
            Fail(1001, 7, 3);
            return 0;
        }
    }
    auto sameSize = [&](const BITMAPINFOHEADER* h) {
        // Heights are compared without sign, so top-down and bottom-up pictures may be mixed.
        return h->biWidth == output->biWidth && std::abs(h->biHeight) == std::abs(output->biHeight);
    };
    struct Check {
        bool ok;
        int place;
    };
    // The first condition that fails sets the reported place: 6 means the size of A differs from
    // the output, 8 that of B.
    const Check checks[] = {
        {a->biBitCount == 24, 5}, {sameSize(a), 6}, {b->biBitCount == 24, 7}, {sameSize(b), 8}};
    for (const Check& c : checks)
        if (!c.ok) {
            Fail(5800, 7, c.place);
            return 0;
        }
    if (!s->module)
        return 0;
    auto apply = reinterpret_cast<VxApplyEffectProc>(GetProcAddress(s->module, "vxDLLApplyEffect"));
    if (!apply) {
        Fail(4219, 8, 5);
        return 0;
    }
    float progress = vxCurveProgress(s->curve, frame, frameCount);

    const int width = output->biWidth, height = std::abs(output->biHeight);
    int columns = s->columns ? int(s->columns) : 1, rows = s->rows ? int(s->rows) : 1;
    float tileWidth = float(width) / float(columns), tileHeight = float(height) / float(rows);
    // Drops columns and rows one at a time until tiles measure at least 10 pixels or one is left.
    // A width of 64 with 10 columns goes from 6.4 to 10.67 pixels, at 6 columns.
    while ((tileWidth < 10 && columns > 1) || (tileHeight < 10 && rows > 1)) {
        if (tileWidth < 10 && columns > 1)
            tileWidth = float(width) / float(--columns);
        if (tileHeight < 10 && rows > 1)
            tileHeight = float(height) / float(--rows);
    }

    VXAPPLYREC rec{};
    rec.output = output;
    rec.outputBits = outputBits;
    // A reversed transition swaps the two pictures; the progress itself is not turned round.
    bool reverse = s->direction != 0;
    rec.first = reverse ? b : a;
    rec.firstBits = reverse ? bBits : aBits;
    rec.second = reverse ? a : b;
    rec.secondBits = reverse ? aBits : bBits;
    rec.mask = maskBits.empty() ? nullptr : maskBits.data();
    rec.parameter = s->parameter;
    rec.flags = s->flags;
    rec.colour = s->colour;
    rec.setting72 = s->setting72;
    rec.position1 = s->position1;
    rec.position2 = s->position2;
    rec.progress = progress;
    rec.optionData = s->optionData;
    rec.value = hostValue;
    DWORD localState = 0;
    rec.state = state ? state : &localState;
    *rec.state = 1;
    // Neighbouring tiles share a rounded edge, so they leave no gap and do not overlap. For 64
    // pixels in 6 columns the edges are 0, 11, 21, 32, 43, 53 and 64.
    auto edge = [](int i, float size) { return int(float(i) * size + 0.5f); };
    for (int i = 1; i <= columns; ++i)
        for (int j = 1; j <= rows; ++j) {
            rec.left = edge(i - 1, tileWidth);
            rec.width = edge(i, tileWidth) - rec.left;
            rec.top = edge(j - 1, tileHeight);
            rec.height = edge(j, tileHeight) - rec.top;
            // A result below 1 ends the frame at once; tiles drawn before it stay in the output.
            if (apply(1, &rec, value) < 1)
                return 0;
            // With a reversed direction the state word alternates between 1 and 2 from tile to
            // tile.
            if (reverse)
                *rec.state = *rec.state == 1 ? 2 : 1;
        }
    return 1;
}

int CzTxEffect::vxApplyEnd(DWORD handle) {
    Slot* s = FindSlot(handle);
    if (!s) {
        Fail(3200, 8, 1);
        return 0;
    }
    if (s->module)
        ReleaseModule(s->module);
    std::memset(s, 0, sizeof *s);
    // When the last slot ends the whole array is freed, and the next vxApplyBegin allocates a new
    // one.
    if (--g_pool.busy == 0) {
        HeapFree(g_pool.heap, 0, g_pool.slots);
        g_pool.slots = nullptr;
        g_pool.count = 0;
    }
    return 1;
}

// Asks the module in mode 0 and returns its answer, or 0 if the module or its export cannot be
// had. The module is held only for the length of the call.
int CzTxEffect::vxOptionDB(const GETEFF* effect, OPTIONDATA* data) {
    if (!effect || !data)
        return 0;
    const auto& effects = Cat().effects;
    bool keep = effect->number >= 0 && effect->number < int(effects.size()) &&
                (effects[size_t(effect->number)].caps & VXCAP_KEEP);
    HMODULE module = AcquireModule(effect->module, keep);
    if (!module)
        return 0;
    auto apply = reinterpret_cast<VxApplyEffectProc>(GetProcAddress(module, "vxDLLApplyEffect"));
    int result = 0;
    if (apply) {
        // A callback set by the host is kept. The default one answers message 4 with a pointer to
        // a catalog sample, the second if the first argument is not 0, and any other message with
        // 1. The sample's bytes stay the catalog's.
        if (!data->sample) {
            data->zero12 = 0;
            data->sample = [](DWORD first, DWORD, DWORD, DWORD message) -> LRESULT {
                if (message != 4)
                    return 1;
                auto& samples = Cat().samples;
                size_t type = first ? 1 : 0;
                return type < samples.size() ? reinterpret_cast<LRESULT>(samples[type].data()) : 0;
            };
        }
        result = apply(0, data, 0);
    }
    ReleaseModule(module);
    return result;
}

// Meant to be called twice: without a key buffer it only reports the option size and key count,
// then with buffers of at least those sizes it copies the data. The buffers' sizes are not passed
// in, so the host must allocate by the first answer.
int CzTxEffect::vxFillInHWEffectData(const GETEFF* effect, DWORD, HWOPTION* data) {
    MaskExceptions();
    if (!effect || !data)
        return 0;
    DWORD keys = effect->curve ? effect->curve->count : 0;
    if (!data->keys) {
        data->optionSize = effect->optionSize;
        data->keyCount = keys;
        return 1;
    }
    // An effect without a curve reports 0 keys in the first call but fails in the second.
    if (!effect->curve)
        return 0;
    if (data->param) {
        HWPARAM& p = *data->param;
        p.forward = effect->direction == 0 ? 1 : 0;
        p.parameter = effect->parameter;
        p.flags = effect->flags;
        p.columns = effect->columns;
        p.rows = effect->rows;
        p.colour = effect->colour;
        p.setting72 = effect->setting72;
        p.position1 = effect->position1;
        p.position2 = effect->position2;
        std::memcpy(p.module, effect->module, sizeof p.module);
        p.module[sizeof p.module - 1] = 0;
    }
    std::memcpy(data->keys, effect->curve->keys, sizeof(VXCURVEKEY) * keys);
    if (data->options && effect->optionData && effect->optionSize)
        std::memcpy(data->options, effect->optionData, effect->optionSize);
    return 1;
}

HMODULE CzTxEffect::vxGetDLLHandle(int number) {
    const auto& effects = Cat().effects;
    if (number < 0 || number >= int(effects.size()))
        return nullptr;
    // Entries are kept per effect number, so two effects of one module make two entries, each with
    // its own load.
    for (auto& [module, n] : m_impl->modules)
        if (n == number)
            return module;
    HMODULE module = LoadModuleFile(effects[size_t(number)].module);
    // Every module loaded here is remembered (past 300 too) and unloaded
    // with the object.
    if (module)
        m_impl->modules.push_back({module, number});
    return module;
}
