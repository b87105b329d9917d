/*
 * Turns a script of fixed layout into effect items. RWK_LoadScript reads the whole file into one
 * buffer, checks size, magic and count, and builds an item for each entry in a list of its own,
 * using RWK_KeyToIndex to translate the keys. Only when every entry was accepted does that list
 * move to the end of the shared effect list; otherwise its items are freed.
 */
#include "converter/app/files/RWKImport.h"

#include <cstddef>
#include <cstring>

#include "converter/app/model/AppHooks.h"
#include "converter/app/model/CommonProcs.h"
#include "converter/app/model/Optic.h"
#include "converter/engine/base/Basic.h"
#include "converter/engine/base/Errors.h"
#include "converter/engine/effects/Impress.h"

namespace framemill {

namespace {

// Keys of the older program and the effect numbers they stand for; key
// 1000 has none.
const LONG kKeyTable[][2] = {
    {0, kFnBrightness},
    {1, kFnContrast},
    {2, kFnNegative},
    {3, kFnGrayscale},
    {4, kFnGamma},
    {5, kFnSaturation},
    {6, kFnAdjustRGB},
    {7, kFnBlur},
    {8, kFnSoften},
    {9, kFnSharpen},
    {10, kFnFindEdges},
    {11, kFnEmboss},
    {12, kFnFlipV},
    {13, kFnFlipH},
    {14, kFnMirrorV},
    {15, kFnMirrorH},
    {16, kFnChaos},
    {17, kFnSolarize},
    {18, kFnPosterize},
    {19, kFnSwapRB},
    {20, kFnEdgeEnhance},
    {21, kFnTraceContour},
    {22, kFnNoiseInterference},
    {23, kFnNoiseUniform},
    {24, kFnDespeckle},
    {25, kFnEqualize},
    {26, kFnHue},
    {27, kFnNoiseGaussian},
    {28, kFnOilPainting},
    {1000, 0},
};

// The escape ends before "R", which is no hex digit; a text starting with A to F would be drawn
// into it.
const char kMagic[] = "\x10REELWK-SCRIPT-01";

LONG GetLong(const BYTE* p) {
    // Copied bytewise because the entries start at offset 21, where a LONG is not aligned.
    LONG v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

} // namespace

LONG RWK_KeyToIndex(LONG key) {
    // A row with effect number 0 gives the same result as a missing key, so callers need only one
    // test.
    for (const auto& row : kKeyTable)
        if (row[0] == key)
            return row[1] > 0 ? row[1] - 1 : kUnsetMark;
    return kUnsetMark;
}

bool RWK_LoadScript(const std::string& path) {
    bool result = false;
    // File, buffer and items live outside the monitored step, so the cleanup below reaches them
    // after an early return or a failure.
    LONG file = kUnsetMark;
    BYTE* script = nullptr;
    QOpticList items; // built here, appended when every entry was read
    MonCatchNext();
    Monitored("RWKImport.RWK_LoadScript", [&] {
        FOpen(file, path, kFileRead);
        // The exact size keeps every fixed offset inside the buffer: 21 + 25 * 76 = 1921, plus 4
        // bytes for the count makes 1925.
        if (FSize(file) != kRwkScriptSize)
            return;
        _memalloc_(script, kRwkScriptSize, __LINE__, 0, "RWKImport.RWK_LoadScript.rwkScriptP");
        FRead(file, script, kRwkScriptSize);
        if (std::memcmp(script, kMagic, 17) != 0)
            return;
        const LONG count = GetLong(script + kRwkCountAt);
        if (count < 0 || count > kRwkEntries)
            return;
        for (LONG i = 0; i < count; ++i) {
            const BYTE* entry = script + kRwkEntriesAt + i * kRwkEntrySize;
            const LONG key = GetLong(entry);
            const LONG index = RWK_KeyToIndex(key);
            if (index == kUnsetMark) {
                ErrSetMsg(kErrFamilyMessage,
                          "The script holds an effect that is not known (key " + std::to_string(key) + ").");
                return;
            }
            // The catalogue may be shorter than the key table; the new item then keeps the name it
            // was created with.
            const QOpticItem* available = index < static_cast<LONG>(OpticAvailable().size())
                                              ? OpticAvailable()[static_cast<size_t>(index)]
                                              : nullptr;
            QOpticItem* item = OpticNewItem(index + 1);
            if (available)
                item->name = available->name;
            // Listed before its parameters are allocated, so that a failing allocation still
            // leaves the item where the cleanup finds it.
            items.push_back(item);
            _memalloc_(item->params, static_cast<LONG>(sizeof(QFnParams)), __LINE__, 0,
                       "RWKImport.RWK_LoadScript.funP^.funParamsP");
            QFnParams& params = *item->params;
            std::memset(&params, 0, sizeof params);
            QimgOpInfo info;
            ImgInfo(info, index + 1);
            params.InPlace = info.InPlace ? -1 : 0;
            // An effect with 3 parameters gets 4 + 24 = 28.
            params.DataSize = 4 + 8 * info.ParamCount;
            // Six values from the first value on: values 1 to 3, then the
            // next 24 bytes.
            std::memcpy(reinterpret_cast<BYTE*>(&params) + offsetof(QFnParams, Value1), entry + 4, 48);
            FnMakeStr(index + 1, params);
        }
        result = true;
    });
    if (result) {
        QOpticList& list = OpticList();
        const LONG first = static_cast<LONG>(list.size());
        // The shared list takes over the items; clearing the local list only drops its pointers.
        list.insert(list.end(), items.begin(), items.end());
        items.clear();
        if (!list.empty() && static_cast<LONG>(list.size()) > first)
            AppHooks().RowsInserted(kListOptic, first, static_cast<LONG>(list.size()) - first, false);
    } else {
        // The monitor has released the parameter records of a failed
        // import; the items are freed without them.
        for (QOpticItem*& item : items) {
            if (item->params && !MemIsTracked(item->params))
                item->params = nullptr;
            OpticFreeItem(item);
        }
    }
    MemFree(script);
    if (file != kUnsetMark)
        FClose(file);
    ShowPendingError();
    return result;
}

} // namespace framemill
