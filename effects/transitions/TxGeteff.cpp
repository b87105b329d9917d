// GETEFF: binding a transition to an effect of the catalog, its defaults,
// freeing, comparing, and the packed form stored in project files.

#include <cstdlib>
#include <cstring>

#include "effects/transitions/TxState.h"
#include "platform/kernel/Modules.h"

using namespace vx;

namespace {

// Reads low byte first from any address, as the fields of a packed block need not be aligned: the
// bytes 1, 2, 0, 0 give 1 + 2 * 256 = 513.
uint32_t Get32(const BYTE* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
void Put32(BYTE* p, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        p[i] = BYTE(v >> (8 * i));
}
// Copies the bit pattern instead of converting the number, so a float comes back from a packed
// block exactly as PutFloat stored it.
float GetFloat(const BYTE* p) {
    uint32_t v = Get32(p);
    float f;
    std::memcpy(&f, &v, 4);
    return f;
}
void PutFloat(BYTE* p, float f) {
    uint32_t v;
    std::memcpy(&v, &f, 4);
    Put32(p, v);
}

// The keys follow the header in the same allocation, with room for at least one even when count is
// 0. The memory comes from calloc, so it must be released with free, as FreeParts does.
VXCURVE* NewCurve(DWORD steps, DWORD count) {
    size_t bytes = offsetof(VXCURVE, keys) + sizeof(VXCURVEKEY) * (count ? count : 1);
    auto* curve = static_cast<VXCURVE*>(std::calloc(1, bytes));
    if (curve) {
        curve->steps = steps;
        curve->count = count;
    }
    return curve;
}

// The option data counts when the effect has options, or is a mask
// transition with a mask file.
bool HasOptionPart(DWORD flags, int maskSource) {
    return (flags & VXCAP_OPTIONS) || ((flags & VXCAP_MASK) && maskSource == VXMASK_FILE);
}

void FreeParts(GETEFF* e) {
    e->number = -1;
    std::free(e->curve);
    e->curve = nullptr;
    // The test reads maskSource, so it has to come before the reset to VXMASK_BUILTIN below. The
    // pointers are set to null, so a second call has nothing left to free.
    if ((e->flags & VXCAP_OPTIONS) || ((e->flags & VXCAP_MASK) && e->maskSource == VXMASK_FILE)) {
        std::free(e->optionData);
        e->optionData = nullptr;
        e->optionSize = 0;
        if ((e->flags & VXCAP_MASK) && e->maskSource == VXMASK_FILE)
            e->maskSource = VXMASK_BUILTIN;
    }
}

// Copies at most size - 1 characters and adds the zero itself: a 20-byte field takes 19 characters
// of a longer name.
void CopyText(char* dst, size_t size, const char* src) {
    size_t n = strnlen(src, size - 1);
    std::memcpy(dst, src, n);
    dst[n] = 0;
}

} // namespace

// Only number is read from the caller; everything else is overwritten. A curve or option data
// already attached is not freed here, so vxClipDelete has to run first on an effect that was in
// use.
int CzTxEffect::vxClipAdd(GETEFF* effect) {
    if (!effect)
        return 0;
    const auto& effects = Cat().effects;
    if (effect->number < 0 || effect->number >= int(effects.size())) {
        effect->number = -1;
        return 0;
    }
    const DSEFFENUMITEM& r = effects[size_t(effect->number)];
    int number = effect->number;
    std::memset(effect, 0, sizeof *effect);
    effect->number = number;
    CopyText(effect->name, sizeof effect->name, r.name);
    CopyText(effect->module, sizeof effect->module, r.module);
    // The part before the first dot, at most 8 characters: "WIPE01.VFX" gives "WIPE01". The
    // terminating zero comes from the memset above.
    size_t dot = std::strcspn(r.module, ".");
    std::memcpy(effect->baseName, r.module, dot < 8 ? dot : 8);
    effect->setting56 = 100;
    effect->columns = 1;
    effect->rows = 1;
    effect->colour = 0x0000FF00;
    effect->identity = r.identity;
    effect->caps = r.caps;
    effect->parameter = r.parameter;
    effect->flags = r.initialFlags;
    effect->value96 = r.value248;
    effect->position1 = 0.5f;
    effect->position2 = 0.5f;
    // The default curve runs in a straight line over 15 steps, from progress 0 at position 0 to
    // progress 1 at position 14.
    effect->curve = NewCurve(15, 2);
    if (!effect->curve) {
        Fail(1001, 14, 1);
        return 0;
    }
    effect->curve->keys[0] = {0, 0.0f};
    effect->curve->keys[1] = {14, 1.0f};
    // The capability bits are repeated in flags because FreeParts and HasOptionPart decide by
    // flags, not by caps.
    if (r.caps & VXCAP_FLAG80)
        effect->flags |= VXCAP_FLAG80;
    if (r.caps & VXCAP_MASK) {
        effect->flags |= VXCAP_MASK;
        effect->maskSource = VXMASK_BUILTIN;
    }
    if (r.caps & VXCAP_OPTIONS) {
        effect->flags |= VXCAP_OPTIONS;
        // At least one byte is requested, since calloc may return null for a size of 0 and that
        // would look like a lack of memory.
        effect->optionData = std::calloc(1, r.optionSize ? r.optionSize : 1);
        if (!effect->optionData) {
            Fail(1001, 14, 2);
            return 0;
        }
        HMODULE module = AcquireModule(effect->module, (r.caps & VXCAP_KEEP) != 0);
        auto defaults =
            module ? reinterpret_cast<VxGetDefaultProc>(GetProcAddress(module, "vxDLLGetDefault")) : nullptr;
        if (!defaults) {
            if (module) {
                ReleaseModule(module);
                Fail(4219, 14, 4);
            }
            // The option buffer is dropped here, but the curve stays attached to the effect, and
            // vxClipDelete has to release it even after this failure.
            std::free(effect->optionData);
            effect->optionData = nullptr;
            return 0;
        }
        defaults(effect->optionData);
        ReleaseModule(module);
        effect->optionSize = r.optionSize;
    }
    return 1;
}

int CzTxEffect::vxClipDelete(GETEFF* effect) {
    if (!effect)
        return 0;
    FreeParts(effect);
    return 1;
}

// Call it with a null out to learn the length, then again with a buffer of that size. A curve of 2
// keys adds 12 + 8 * 2 = 28 bytes to the fixed part, and option data adds its own size.
int CzTxEffect::vxPack(const GETEFF* e, BYTE* out) {
    if (!e)
        return 0;
    bool options = HasOptionPart(e->flags, e->maskSource) && e->optionData;
    int length =
        VXPACK_FIXED + (e->curve ? 12 + 8 * int(e->curve->count) : 0) + (options ? int(e->optionSize) : 0);
    if (!out)
        return length;
    std::memset(out, 0, size_t(length));
    Put32(out, uint32_t(e->number));
    std::memcpy(out + 4, e->name, 20);
    std::memcpy(out + 24, e->module, 13);
    std::memcpy(out + 37, e->baseName, 9);
    const DWORD words[] = {e->direction, e->setting52,         e->setting56, e->columns, e->rows,
                           e->colour,    e->setting72,         e->identity,  e->caps,    e->parameter,
                           e->flags,     DWORD(e->maskSource), e->value96};
    // The 13 words fill offsets 48 to 99, so flags, at index 10, lands at 88 and maskSource at 92,
    // where vxUnpack reads them. The order of the array is therefore part of the stored format.
    for (size_t i = 0; i < sizeof words / sizeof words[0]; ++i)
        Put32(out + 48 + 4 * i, words[i]);
    PutFloat(out + 100, e->position1);
    PutFloat(out + 104, e->position2);
    // +108 and +116 held pointers: written as 0.
    Put32(out + 112, e->optionSize);
    BYTE* p = out + VXPACK_FIXED;
    if (e->curve) {
        Put32(p, e->curve->steps);
        Put32(p + 4, e->curve->count);
        // The curve header is 12 bytes long but just 8 are written; the last 4 stay 0 from the
        // memset.
        p += 12;
        for (DWORD k = 0; k < e->curve->count; ++k, p += 8) {
            Put32(p, e->curve->keys[k].position);
            PutFloat(p + 4, e->curve->keys[k].progress);
        }
    }
    if (options)
        std::memcpy(p, e->optionData, e->optionSize);
    return length;
}

int CzTxEffect::vxUnpack(GETEFF* effect, const BYTE* in, int length) {
    if (!effect) {
        Fail(1001, 19, 1);
        return 0;
    }
    // The length is checked against the block's own numbers before anything
    // is copied.
    if (!in || length < VXPACK_HEAD) {
        Fail(5800, 19, 6);
        return 0;
    }
    DWORD flags = Get32(in + 88), optionSize = Get32(in + 112), keys = Get32(in + 124);
    int maskSource = int32_t(Get32(in + 92));
    bool options = HasOptionPart(flags, maskSource);
    // Computed in 64 bits because keys comes from the block: 0x20000000 keys of 8 bytes would wrap
    // to 0 in 32 bits. The length must match exactly, so trailing bytes are refused as well as
    // missing ones.
    int64_t expected = int64_t(VXPACK_HEAD) + 8 * int64_t(keys) + (options ? int64_t(optionSize) : 0);
    if (expected != int64_t(length)) {
        Fail(5800, 19, 6);
        return 0;
    }
    // The effect is built in a local copy, so a failure leaves the caller's structure as it was.
    // On success it is overwritten without freeing what it held.
    GETEFF e{};
    e.number = int32_t(Get32(in));
    std::memcpy(e.name, in + 4, 20);
    e.name[19] = 0;
    std::memcpy(e.module, in + 24, 13);
    e.module[12] = 0;
    std::memcpy(e.baseName, in + 37, 9);
    e.baseName[8] = 0;
    DWORD* words[] = {&e.direction, &e.setting52, &e.setting56, &e.columns,   &e.rows, &e.colour,
                      &e.setting72, &e.identity,  &e.caps,      &e.parameter, &e.flags};
    // These eleven words cover offsets 48 to 88; the mask source at 92 and the value at 96 are set
    // separately below.
    for (size_t i = 0; i < sizeof words / sizeof words[0]; ++i)
        *words[i] = Get32(in + 48 + 4 * i);
    e.maskSource = maskSource;
    e.value96 = Get32(in + 96);
    e.position1 = GetFloat(in + 100);
    e.position2 = GetFloat(in + 104);
    e.curve = NewCurve(Get32(in + 120), keys);
    if (!e.curve) {
        Fail(1001, 19, 2);
        return 0;
    }
    const BYTE* p = in + VXPACK_HEAD;
    for (DWORD k = 0; k < keys; ++k, p += 8)
        e.curve->keys[k] = {Get32(p), GetFloat(p + 4)};
    if (options) {
        e.optionData = std::malloc(optionSize ? optionSize : 1);
        if (!e.optionData) {
            std::free(e.curve);
            Fail(1001, 19, 3);
            return 0;
        }
        std::memcpy(e.optionData, p, optionSize);
        e.optionSize = optionSize;
    }
    // Looks the effect up by module name, because the stored number is an index that shifts when
    // modules are added or removed.
    int found = -1;
    for (size_t i = 0; i < Cat().effects.size(); ++i)
        if (std::strcmp(Cat().effects[i].module, e.module) == 0) {
            found = int(i);
            break;
        }
    // A missing module is not an error. The result is 1 with number -1 and without curve or option
    // data, but the name, module and settings are kept.
    if (found < 0) {
        FreeParts(&e);
        *effect = e;
        return 1;
    }
    const DSEFFENUMITEM& r = Cat().effects[size_t(found)];
    e.number = found;
    // The module is present but its effect no longer matches the stored one, so the block is
    // refused. Place 7 reports different capabilities, place 8 a different identity.
    if (r.caps != e.caps || r.identity != e.identity) {
        int place = r.caps != e.caps ? 7 : 8;
        FreeParts(&e);
        Fail(5800, 19, place);
        return 0;
    }
    *effect = e;
    return 1;
}

// Returns 1 for equal settings. 0 means a difference, but also a null argument or an effect
// without a curve, so an effect freed by vxClipDelete does not even equal itself.
int CzTxEffect::vxCompareGeteff(const GETEFF* a, const GETEFF* b) {
    if (!a || !b || !a->curve || !b->curve)
        return 0;
    if (a->number != b->number)
        return 0;
    // The values are gathered into arrays because the structure also holds pointers, which differ
    // between equal effects.
    const DWORD wa[] = {a->direction, a->setting52,         a->setting56, a->columns, a->rows,
                        a->colour,    a->setting72,         a->identity,  a->caps,    a->parameter,
                        a->flags,     DWORD(a->maskSource), a->value96};
    const DWORD wb[] = {b->direction, b->setting52,         b->setting56, b->columns, b->rows,
                        b->colour,    b->setting72,         b->identity,  b->caps,    b->parameter,
                        b->flags,     DWORD(b->maskSource), b->value96};
    if (std::memcmp(wa, wb, sizeof wa) != 0 || a->position1 != b->position1 || a->position2 != b->position2)
        return 0;
    if (a->curve->steps != b->curve->steps || a->curve->count != b->curve->count)
        return 0;
    for (DWORD k = 0; k < a->curve->count; ++k)
        if (a->curve->keys[k].position != b->curve->keys[k].position ||
            a->curve->keys[k].progress != b->curve->keys[k].progress)
            return 0;
    // Testing a alone is enough, since caps, flags and maskSource were found equal in both above.
    if ((a->caps & VXCAP_OPTIONS) || ((a->flags & VXCAP_MASK) && a->maskSource == VXMASK_FILE)) {
        if (a->optionSize != b->optionSize)
            return 0;
        if (a->optionSize &&
            (!a->optionData || !b->optionData || std::memcmp(a->optionData, b->optionData, a->optionSize)))
            return 0;
    }
    return 1;
}

int CzTxEffect::vxGetDirection(const GETEFF* effect, int* direction) {
    if (!effect || !direction)
        return 0;
    *direction = int(effect->direction);
    return 1;
}

int CzTxEffect::vxSetDirection(GETEFF* effect, int direction) {
    if (!effect)
        return 0;
    // The cast is undone by the one in vxGetDirection, so a negative direction is read back
    // unchanged.
    effect->direction = DWORD(direction);
    return 1;
}
