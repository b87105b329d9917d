/*
 * Holds tables whose columns are slots in separately allocated rows. A list first gets its row
 * vector, then its fields, then rows, which are addressed by their position in the vector. Value
 * reads and writes go through one typed lookup, which finds the column by id, checks the row range
 * and compares the field's type before handing out the slot. Text slots own their copies, so
 * overwriting a text and freeing the list both release them.
 */
#include "converter/engine/base/ValueList.h"

#include <cstring>

#include "converter/engine/base/Basic.h"
#include "converter/engine/base/Errors.h"

namespace framemill {

namespace {

// Clears all 8 bytes first, because an integer fills only the first 4. Type 0, passed for columns
// without a field, stays all zero.
QVListSlot FreshSlot(LONG type) {
    QVListSlot slot;
    std::memset(&slot, 0, sizeof slot);
    if (type == kVListInt)
        slot.vInt = kUnsetMark;
    else if (type == kVListFloat)
        slot.vFloat = kUnsetMarkFloat;
    else if (type == kVListStr)
        slot.vStrP = nullptr;
    return slot;
}

// The field's slot when its type is the one asked for; general error 3 when
// it is another.
QVListSlot* TypedSlot(const QVList& list, LONG row, LONG id, LONG wanted, int line) {
    LONG type = 0;
    QVListSlot* slot = nullptr;
    // An unknown id or row gives null without an error; only a type mismatch is recorded, under
    // the source line of the accessor that asked.
    if (!_VList_FindField(list, row, id, type, slot))
        return nullptr;
    if (type != wanted) {
        ErrSet(kErrFamilyGeneral, 3, line);
        return nullptr;
    }
    return slot;
}

} // namespace

void VList_Alloc(QVList& list) {
    TraceScope trace("ValueList.VList_Alloc");
    list.rows = new std::vector<QVListRow*>;
    // Drops earlier columns, so fields must be added after this call.
    list.fieldCount = 0;
}

void VList_Free(QVList& list) {
    TraceScope trace("ValueList.VList_Free");
    if (!list.rows)
        return;
    // Texts go before their row, since their addresses are stored in it. The field types tell
    // which slots hold an address.
    for (QVListRow*& row : *list.rows) {
        for (LONG i = 0; i < list.fieldCount; ++i)
            if (list.fieldTypes[i] == kVListStr)
                MemFree(row->slots[i].vStrP);
        MemFree(row);
    }
    delete list.rows;
    list.rows = nullptr;
}

LONG VList_FindFieldByID(const QVList& list, LONG id) {
    TraceScope trace("ValueList.VList_FindFieldByID");
    for (LONG i = 0; i < list.fieldCount; ++i)
        if (list.fieldIds[i] == id)
            return i;
    return kUnsetMark;
}

void VList_AddField(QVList& list, LONG id, LONG type) {
    TraceScope trace("ValueList.VList_AddField");
    if (VList_FindFieldByID(list, id) != kUnsetMark) {
        ErrSet(kErrFamilyGeneral, 3, __LINE__);
        return;
    }
    if (list.fieldCount >= kVListMaxFields)
        return;
    LONG index = list.fieldCount++;
    list.fieldIds[index] = id;
    list.fieldTypes[index] = type;
    // Rows have room for all 16 columns from the start, so a field added late only needs a start
    // value in the existing rows.
    if (list.rows)
        for (QVListRow* row : *list.rows)
            row->slots[index] = FreshSlot(type);
}

LONG VList_Append(QVList& list) {
    TraceScope trace("ValueList.VList_Append");
    if (!list.rows)
        return kUnsetMark;
    QVListRow* itemP = nullptr;
    _memalloc_(itemP, sizeof(QVListRow), __LINE__, 0, "ValueList.VList_Append.itemP");
    if (!itemP)
        return kUnsetMark;
    for (LONG i = 0; i < kVListMaxFields; ++i)
        itemP->slots[i] = FreshSlot(i < list.fieldCount ? list.fieldTypes[i] : 0);
    list.rows->push_back(itemP);
    return static_cast<LONG>(list.rows->size()) - 1;
}

bool _VList_FindField(const QVList& list, LONG row, LONG id, LONG& type, QVListSlot*& slot) {
    TraceScope trace("ValueList._VList_FindField");
    LONG field = VList_FindFieldByID(list, id);
    if (field == kUnsetMark || !list.rows || row < 0 || row >= static_cast<LONG>(list.rows->size()))
        return false;
    type = list.fieldTypes[field];
    // The slot lies in the row's own block, so its address stays good when appending makes the
    // vector grow.
    slot = &(*list.rows)[static_cast<size_t>(row)]->slots[field];
    return true;
}

LONG VList_GetCount(const QVList& list) {
    TraceScope trace("ValueList.VList_GetCount");
    return list.rows ? static_cast<LONG>(list.rows->size()) : 0;
}

void VList_SetInt(QVList& list, LONG row, LONG id, LONG value) {
    TraceScope trace("ValueList.VList_SetInt");
    if (QVListSlot* slot = TypedSlot(list, row, id, kVListInt, __LINE__))
        slot->vInt = value;
}

void VList_SetFloat(QVList& list, LONG row, LONG id, double value) {
    TraceScope trace("ValueList.VList_SetFloat");
    if (QVListSlot* slot = TypedSlot(list, row, id, kVListFloat, __LINE__))
        slot->vFloat = value;
}

void VList_SetStr(QVList& list, LONG row, LONG id, const std::string& value) {
    TraceScope trace("ValueList.VList_SetStr");
    QVListSlot* slot = TypedSlot(list, row, id, kVListStr, __LINE__);
    if (!slot)
        return;
    // The old copy is released before its address is overwritten. The new block includes the
    // terminator: "abc" takes 4 bytes.
    MemFree(slot->vStrP);
    _memalloc_(slot->vStrP, static_cast<LONG>(value.size() + 1), __LINE__, kMemString,
               "ValueList.VList_SetStr.valueP^.vStrP");
    if (slot->vStrP)
        std::memcpy(slot->vStrP, value.c_str(), value.size() + 1);
}

// The default stands for a missing row or field, not for a value still unset: such a slot gives
// kUnsetMark.
LONG VList_GetInt(const QVList& list, LONG row, LONG id, LONG defaultValue) {
    TraceScope trace("ValueList.VList_GetInt");
    const QVListSlot* slot = TypedSlot(list, row, id, kVListInt, __LINE__);
    return slot ? slot->vInt : defaultValue;
}

double VList_GetFloat(const QVList& list, LONG row, LONG id, double defaultValue) {
    TraceScope trace("ValueList.VList_GetFloat");
    const QVListSlot* slot = TypedSlot(list, row, id, kVListFloat, __LINE__);
    return slot ? slot->vFloat : defaultValue;
}

std::string VList_GetStr(const QVList& list, LONG row, LONG id, const std::string& defaultValue) {
    TraceScope trace("ValueList.VList_GetStr");
    const QVListSlot* slot = TypedSlot(list, row, id, kVListStr, __LINE__);
    if (!slot)
        return defaultValue;
    // A text not yet set reads as empty, not as the default.
    return slot->vStrP ? std::string(slot->vStrP) : std::string();
}

LONG VList_FindInt(const QVList& list, LONG id, LONG value, LONG defaultValue) {
    TraceScope trace("ValueList.VList_FindInt");
    if (VList_FindFieldByID(list, id) == kUnsetMark)
        return defaultValue;
    LONG count = VList_GetCount(list);
    // Scans from row 0, so the first of several equal values wins. The type is checked per row, so
    // a list without rows gives the default without an error even for a field of another type.
    for (LONG row = 0; row < count; ++row) {
        const QVListSlot* slot = TypedSlot(list, row, id, kVListInt, __LINE__);
        if (!slot)
            return defaultValue;
        if (slot->vInt == value)
            return row;
    }
    return defaultValue;
}

void VList_Prepare2(QVList& list) {
    TraceScope trace("ValueList.VList_Prepare2");
    VList_Alloc(list);
    VList_AddField(list, 0, kVListStr);
    VList_AddField(list, 1, kVListInt);
}

LONG VList_Add2(QVList& list, const std::string& text, LONG value) {
    TraceScope trace("ValueList.VList_Add2");
    LONG row = VList_Append(list);
    VList_SetStr(list, row, 0, text);
    VList_SetInt(list, row, 1, value);
    return row;
}

void VList_Prepare4(QVList& list) {
    TraceScope trace("ValueList.VList_Prepare4");
    VList_Alloc(list);
    VList_AddField(list, 0, kVListStr);
    VList_AddField(list, 1, kVListInt);
    VList_AddField(list, 2, kVListInt);
    VList_AddField(list, 3, kVListInt);
}

LONG VList_Add4(QVList& list, const std::string& text, LONG value1, LONG value2, LONG value3) {
    TraceScope trace("ValueList.VList_Add4");
    LONG row = VList_Append(list);
    // The ids and types must match the columns laid out by VList_Prepare4, which has to run on the
    // list first.
    VList_SetStr(list, row, 0, text);
    VList_SetInt(list, row, 1, value1);
    VList_SetInt(list, row, 2, value2);
    VList_SetInt(list, row, 3, value3);
    return row;
}

} // namespace framemill
