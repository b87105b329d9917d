/*
 * Holds the three effect lists and edits them: loading the catalogue, copying and deleting items,
 * converting items to and from their stored records, and moving ranges when the video list
 * changes. The lists hold plain pointers, so an item belongs to the list it is in and is released
 * through OpticFreeItem, which frees its parameters first. OpticPluginsLoad fills the list of
 * available effects after emptying all three lists. ShiftEffectRanges passes each change of the
 * video list on to the insert or the delete rule, which moves the ends that an item's flex flags
 * release.
 */
#include "converter/app/model/Optic.h"

#include <algorithm>
#include <cstring>

#include "converter/engine/base/Basic.h"
#include "converter/engine/base/Errors.h"

namespace framemill {

namespace {

struct OpticState {
    QOpticList available;
    QOpticList effects;
    QOpticList clipboard;
};

OpticState& S() {
    static OpticState state;
    return state;
}

// A sum kept inside the 32-bit range.
LONG AddSaturated(LONG a, LONG b) {
    // Added in 64 bits and clamped, since a range end near the limit would otherwise overflow and
    // turn negative.
    const long long sum = static_cast<long long>(a) + b;
    return static_cast<LONG>(std::clamp<long long>(sum, -2147483647ll - 1, 2147483647ll));
}

std::string CutName(const std::string& name) {
    // The stored record has room for 64 characters after its length byte.
    return name.size() > 64 ? name.substr(0, 64) : name;
}

void FreeAll(QOpticList& list) {
    for (QOpticItem*& item : list)
        OpticFreeItem(item);
    list.clear();
}

} // namespace

void OpticItemToRec(const QOpticItem& item, QOpticItemRec& rec) {
    // Clears the name bytes behind the text as well, so equal items give equal records.
    std::memset(&rec, 0, sizeof(rec));
    rec.id = item.id;
    const std::string name = CutName(item.name);
    rec.name[0] = static_cast<BYTE>(name.size());
    std::memcpy(rec.name + 1, name.data(), name.size());
    rec.rangeStart = item.rangeStart;
    rec.rangeEnd = item.rangeEnd;
    rec.flexStart = item.flexStart;
    rec.flexEnd = item.flexEnd;
    rec.params = 0;
}

void OpticItemFromRec(const QOpticItemRec& rec, QOpticItem& item) {
    item.id = rec.id;
    // The length byte can hold up to 255, but only 64 characters follow it; the limit keeps the
    // read inside the name field.
    const size_t length = std::min<size_t>(rec.name[0], 64);
    item.name.assign(reinterpret_cast<const char*>(rec.name + 1), length);
    item.rangeStart = rec.rangeStart;
    item.rangeEnd = rec.rangeEnd;
    item.flexStart = rec.flexStart;
    item.flexEnd = rec.flexEnd;
}

QOpticList& OpticAvailable() {
    return S().available;
}
QOpticList& OpticList() {
    return S().effects;
}
QOpticList& OpticClipboard() {
    return S().clipboard;
}

QOpticItem* OpticNewItem(LONG id) {
    if (id < 1 || id > FnGetCount())
        return nullptr;
    QFnDesc desc;
    FnGetDesc(id, desc);
    auto* item = new QOpticItem;
    item->id = id;
    item->name = CutName(desc.Name);
    return item;
}

void OpticFreeItem(QOpticItem*& item) {
    if (!item)
        return;
    if (item->params)
        FnFree(item->params);
    delete item;
    item = nullptr;
}

void OpticPluginsLoad() {
    TraceScope trace("MainUnit.OpticPluginsLoad");
    // Loading twice would otherwise add every effect a second time. This also empties the effect
    // list and the clipboard.
    OpticPluginsFree();
    // Catalogue numbers start at 1, so effect number i ends up at index i - 1.
    for (LONG i = 1; i <= FnGetCount(); ++i)
        S().available.push_back(OpticNewItem(i));
}

void OpticPluginsFree() {
    TraceScope trace("MainUnit.OpticPluginsFree");
    FreeAll(S().available);
    FreeAll(S().effects);
    FreeAll(S().clipboard);
}

void EffectListDelete(QOpticList& list, LONG first, LONG count) {
    TraceScope trace("MainUnit.EffectListDelete");
    const LONG n = static_cast<LONG>(list.size());
    if (n == 0)
        return;
    // An index outside the list moves to the nearest item and the count is then cut to what
    // follows: first 3 and count 10 in a list of 5 remove items 3 and 4.
    first = ClampInt(first, 0, n - 1);
    count = ClampInt(count, 0, n - first);
    // Runs backwards so that erasing an item does not shift those still to be removed.
    for (LONG i = first + count - 1; i >= first; --i) {
        OpticFreeItem(list[static_cast<size_t>(i)]);
        list.erase(list.begin() + i);
    }
}

void EffectListCopy(QOpticList& destination, LONG destinationIndex, const QOpticList& source, LONG count,
                    LONG sourceFirst) {
    TraceScope trace("MainUnit.EffectListCopy");
    const LONG n = static_cast<LONG>(source.size());
    if (n == 0)
        return;
    const LONG first = ClampInt(sourceFirst, 0, n - 1);
    count = ClampInt(count, 0, n - first);
    LONG position = ClampInt(destinationIndex, 0, static_cast<LONG>(destination.size()));
    // The copies are made first, so that a failing parameter copy leaves the
    // destination as it was.
    QOpticList copies;
    try {
        for (LONG i = 0; i < count; ++i) {
            const QOpticItem& from = *source[static_cast<size_t>(first + i)];
            auto* copy = new QOpticItem(from);
            copy->name = CutName(from.name);
            // The copied pointer still refers to the source's parameters. It is cleared before
            // FnCopy so that two items never own the same record, and the item is already in
            // copies by then, so the handler below frees it if FnCopy throws.
            copy->params = nullptr;
            copies.push_back(copy);
            if (from.params)
                FnCopy(copy->params, *from.params);
        }
    } catch (...) {
        FreeAll(copies);
        throw;
    }
    // The source is no longer read at this point, so source and destination may be the same list,
    // as when effects are duplicated in place.
    destination.insert(destination.begin() + position, copies.begin(), copies.end());
}

void ShiftEffectRanges(LONG quant, LONG count) {
    // The smallest LONG has no positive counterpart, so it is replaced by the largest LONG instead
    // of being negated.
    if (count > 0)
        ShiftRangesAfterInsert(OpticList(), quant, count);
    else if (count < 0)
        ShiftRangesAfterDelete(OpticList(), quant, count == -2147483647 - 1 ? 2147483647 : -count);
}

void ShiftRangesAfterInsert(QOpticList& list, LONG quant, LONG count) {
    TraceScope trace("MainUnit.ShiftRangesAfterInsert");
    if (count <= 0)
        return;
    const LONG a = quant;
    for (QOpticItem* item : list) {
        LONG& s = item->rangeStart;
        LONG& e = item->rangeEnd;
        // An insertion exactly at the start counts as before the effect. With both flags set, 5
        // frames inserted at 10 move the range 10 to 20 to 15 to 25; inserted at 15 they only
        // stretch it to 10 to 25, and at 21 they change nothing.
        if (0 <= a && a <= s) {
            if (item->flexStart)
                s = AddSaturated(s, count);
            if (item->flexEnd)
                e = AddSaturated(e, count);
        } else if (s <= a && a <= e) {
            if (item->flexEnd)
                e = AddSaturated(e, count);
        }
    }
}

void ShiftRangesAfterDelete(QOpticList& list, LONG quant, LONG count) {
    TraceScope trace("MainUnit.ShiftRangesAfterDelete");
    if (count <= 0)
        return;
    const long long a = quant;
    const long long d = a + count - 1;
    for (QOpticItem* item : list) {
        long long s = item->rangeStart;
        long long e = item->rangeEnd;
        const long long end = e; // the last frame before the shift
        long long c = count;
        if (a < s) {
            // Counts the removed frames that lie before the effect. Removing 5 frames at 8 from
            // the range 10 to 20 gives 2 here, so with both flags the range becomes 8 to 18 and 3
            // frames are left for the step below.
            const long long m = std::min(c, s - a);
            if (item->flexStart)
                s -= m;
            if (item->flexEnd)
                e -= m;
            c -= m;
        }
        // The removed frames left inside the effect: the removal's end is
        // compared with the effect's own last frame, not the shifted one.
        if (c > 0 && s <= a && a <= e && item->flexEnd) {
            // In that example the removal ends at 12, inside the effect, so all 3 remaining frames
            // count and the range becomes 8 to 15. Removing 5 frames at 18 instead ends at 22, 2
            // past the last frame, so only 3 count and the range becomes 10 to 17.
            const long long overlap = d > end ? c - (d - end) : c;
            e -= overlap;
            // When the removal covers the whole effect, the range shrinks to a single frame and
            // the item stays in the list.
            if (e < s)
                e = s;
        }
        item->rangeStart = static_cast<LONG>(s);
        item->rangeEnd = static_cast<LONG>(e);
    }
}

} // namespace framemill
