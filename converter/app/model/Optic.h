#pragma once
// The effect list: which video effects processing applies, in which order
// and over which frames. Three lists of effect items exist from start-up to
// shutdown: the available effects (one per effect of the catalogue, without
// parameters), the effect list itself (run top to bottom on every frame in
// range) and the effect clipboard. Items of the last two own their
// parameter records (tracked blocks of the effect library).
//
// An effect's range follows the frames it was set on when video is
// inserted into or removed from the video list before or inside it, as far
// as its two flex flags allow.

#include <bit>
#include <cstddef>
#include <string>
#include <vector>

#include "converter/engine/effects/Impress.h"
#include "platform/base/Types.h"

namespace framemill {

// The range end of an effect that runs to the end.
constexpr LONG kOpticRangeEnd = 999999999;

// One effect item.
struct QOpticItem {
    LONG id = 0;                    // effect number of the catalogue, 1 to 31
    std::string name;               // at most 64 characters
    LONG rangeStart = 0;            // first frame of the video list (0-based)
    LONG rangeEnd = kOpticRangeEnd; // last frame, inclusive
    BOOL flexStart = 0;             // the start follows inserts and deletes before it
    BOOL flexEnd = 0;               // the end follows them too
    QFnParams* params = nullptr;    // owned; none in the list of available effects
};

using QOpticList = std::vector<QOpticItem*>;

// The stored form of an item (session files): 89 bytes without padding, the
// parameter reference written as 0 and ignored on reading.
#pragma pack(push, 1)
struct QOpticItemRec {
    LONG id;
    BYTE name[65]; // length byte and up to 64 characters
    LONG rangeStart;
    LONG rangeEnd;
    BOOL flexStart;
    BOOL flexEnd;
    DWORD params;
};
#pragma pack(pop)
static_assert(std::endian::native == std::endian::little, "the effect record is little-endian");
static_assert(sizeof(QOpticItemRec) == 89);
static_assert(offsetof(QOpticItemRec, rangeStart) == 69);
static_assert(offsetof(QOpticItemRec, rangeEnd) == 73);
static_assert(offsetof(QOpticItemRec, flexStart) == 77);
static_assert(offsetof(QOpticItemRec, params) == 85);

void OpticItemToRec(const QOpticItem& item, QOpticItemRec& rec);
// The item's fields from the record; its parameters are left alone.
void OpticItemFromRec(const QOpticItemRec& rec, QOpticItem& item);

// The three lists; made by OpticPluginsLoad, freed by OpticPluginsFree.
QOpticList& OpticAvailable();
QOpticList& OpticList();
QOpticList& OpticClipboard();

void OpticPluginsLoad();
void OpticPluginsFree();

// A new item for effect id of the catalogue (range 0 to the end, no flex,
// no parameters), or null for an id outside the catalogue.
QOpticItem* OpticNewItem(LONG id);
// Frees an item with its parameters.
void OpticFreeItem(QOpticItem*& item);

void EffectListDelete(QOpticList& list, LONG first, LONG count);
void EffectListCopy(QOpticList& destination, LONG destinationIndex, const QOpticList& source, LONG count,
                    LONG sourceFirst);

// Keeps the effect list's ranges on their frames after count quants were
// inserted (count > 0) or removed (count < 0) at quant.
void ShiftEffectRanges(LONG quant, LONG count);
void ShiftRangesAfterInsert(QOpticList& list, LONG quant, LONG count);
void ShiftRangesAfterDelete(QOpticList& list, LONG quant, LONG count);

} // namespace framemill
