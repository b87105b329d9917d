// Key sequences, options compared at two times, and the generic filter
// entry PlugInApply.
#include <cstring>

#include "effects/filterhost/FilterHost.h"
#include "platform/kernel/Memory.h"

int filterhostDupKeySeq(const DSKEYSEQ* src, DSKEYSEQ* dst, int optionSize) {
    if (!src || !dst || src->keyCount < 0 || optionSize < 0)
        return 0;
    const int count = src->keyCount;
    DSKEY* keys = static_cast<DSKEY*>(kn::AllocLocked(sizeof(DSKEY) * (count > 0 ? count : 1), true));
    if (!keys)
        return 0;
    for (int i = 0; i < count; ++i) {
        keys[i].time = src->keys[i].time;
        keys[i].options = nullptr;
        void* rec = kn::AllocLocked(optionSize > 0 ? optionSize : 1, false);
        if (!rec) {
            for (int j = 0; j < i; ++j)
                kn::FreeLocked(keys[j].options);
            kn::FreeLocked(keys);
            return 0;
        }
        if (src->keys[i].options && optionSize > 0)
            std::memcpy(rec, src->keys[i].options, optionSize);
        keys[i].options = rec;
    }
    *dst = *src;
    dst->keys = keys;
    return 1;
}

void filterhostFreeKeySeq(DSKEYSEQ* seq) {
    if (!seq || !seq->keys)
        return;
    for (int i = 0; i < seq->keyCount; ++i)
        kn::FreeLocked(seq->keys[i].options);
    kn::FreeLocked(seq->keys);
}

namespace {

// The key-lookup walk: the first key whose (scaled) time is past t or that
// sits at the end position; NULL when the walk runs off the end.
DSKEY* walkKeys(const DSKEYSEQ* seq, unsigned t, unsigned timeScale) {
    for (int i = 0; i < seq->keyCount; ++i) {
        const DSKEY& key = seq->keys[i];
        if (static_cast<unsigned long long>(key.time) * timeScale > t || key.time == seq->endPosition)
            return &seq->keys[i];
    }
    return nullptr;
}

// The options at t into rec: interpolated between the found key and the one
// before it, or a copy when the found key is the first.
int optionsAt(const DSKEYSEQ* seq, VftOptionProc proc, DSKEY* found, unsigned t, void* rec) {
    void* out = rec;
    if (found == seq->keys)
        return proc(VFOPT_COPY, t, &out, found, nullptr);
    return proc(VFOPT_INTERPOLATE, t, &out, found - 1, found);
}

} // namespace

DSKEY* filterhostFindKey(const DSKEYSEQ* seq, DSKEY** out, unsigned frameCount, unsigned time) {
    DSKEY* key = nullptr;
    if (seq && seq->keys && seq->keyCount > 0) {
        if (frameCount < 2)
            key = seq->keys;
        else {
            key = walkKeys(seq, time, 1);
            if (!key)
                key = &seq->keys[seq->keyCount - 1];
        }
    }
    if (out)
        *out = key;
    return key;
}

int IsSameOption(const DSKEYSEQ* seq, VftOptionProc proc, unsigned time1, unsigned time2, int optionSize) {
    if (!seq || !seq->keys || !proc || optionSize <= 0)
        return 0;
    BYTE* block = static_cast<BYTE*>(kn::AllocLocked(2 * static_cast<size_t>(optionSize), true));
    if (!block)
        return 0;
    int same = 0;
    DSKEY* k1 = walkKeys(seq, time1, 1);
    DSKEY* k2 = walkKeys(seq, time2, 1);
    if (k1 && k2) {
        optionsAt(seq, proc, k1, time1, block);
        optionsAt(seq, proc, k2, time2, block + optionSize);
        same = std::memcmp(block, block + optionSize, optionSize) == 0 ? 1 : 0;
    }
    kn::FreeLocked(block);
    return same;
}

namespace {

// Row pointers of a bottom-up DIB, top row first (height + 1 entries, the
// last one null).
BYTE** makeRowTable(void* bits, int height, int stride) {
    BYTE** table =
        static_cast<BYTE**>(kn::AllocLocked(sizeof(BYTE*) * (static_cast<size_t>(height) + 1), true));
    if (!table)
        return nullptr;
    filterhostFillRowTable(table, bits, height, stride);
    return table;
}

} // namespace

void filterhostFillRowTable(BYTE** table, void* bits, int height, int stride) {
    for (int i = 0; i < height; ++i)
        table[height - 1 - i] = static_cast<BYTE*>(bits) + static_cast<size_t>(i) * stride;
}

int PlugInApply(const BITMAPINFOHEADER* srcHeader, void* srcBits, int, void* dstBits, unsigned time, int,
                DSKEYSEQ* seq, VftOptionProc proc, VftFilterProc filter, int fields) {
    if (!srcHeader || !srcBits || !dstBits || !seq || !seq->keys || seq->keyCount <= 0 || !proc || !filter)
        return 0;
    const int width = srcHeader->biWidth;
    const int height = srcHeader->biHeight;
    const int pixelBytes = srcHeader->biBitCount / 8;
    if (width <= 0 || height <= 0 || pixelBytes <= 0)
        return 0;

    void* options = nullptr;
    if (!proc(VFOPT_ALLOC, 0, &options, nullptr, nullptr) || !options)
        return IDS_VFT_NOMEMORY;

    // With fields every key stands for two field times: the earlier key is
    // read at twice its time and the later one at twice its time plus 1.
    const unsigned scale = fields ? 2 : 1;
    DSKEY* found = walkKeys(seq, time, scale);
    if (!found)
        found = &seq->keys[seq->keyCount - 1];
    if (found == seq->keys) {
        void* out = options;
        proc(VFOPT_COPY, time, &out, found, nullptr);
    } else {
        DSKEY* before = found - 1;
        const unsigned t0 = before->time, t1 = found->time;
        before->time = t0 * scale;
        found->time = t1 * scale + (fields ? 1 : 0);
        void* out = options;
        proc(VFOPT_INTERPOLATE, time, &out, before, found);
        before->time = t0;
        found->time = t1;
    }

    const int stride = filterhostStride(width, pixelBytes);
    int result = IDS_VFT_NOMEMORY;
    BYTE** srcRows = makeRowTable(srcBits, height, stride);
    BYTE** dstRows = srcRows ? makeRowTable(dstBits, height, stride) : nullptr;
    if (srcRows && dstRows) {
        VFAPPLY rec{};
        rec.srcBits = srcBits;
        rec.dstBits = dstBits;
        rec.srcRows = srcRows;
        rec.dstRows = dstRows;
        rec.options = options;
        rec.width = width;
        rec.rowBytes = width * pixelBytes;
        rec.pixelBytes = pixelBytes;
        rec.height = height;
        rec.fieldCode = fields;
        // A whole pass on one record: begin, filter the picture, end.
        rec.action = VFACTION_BEGIN;
        result = filter(&rec);
        if (result == 1) {
            rec.action = VFACTION_FILTER;
            result = filter(&rec);
            rec.action = VFACTION_END;
            const int ended = filter(&rec);
            if (result == 1 && ended >= 2)
                result = ended;
        }
    }
    kn::FreeLocked(srcRows);
    kn::FreeLocked(dstRows);
    void* out = options;
    proc(VFOPT_FREE, 0, &out, nullptr, nullptr);
    return result;
}
