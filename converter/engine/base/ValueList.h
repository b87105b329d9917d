#pragma once
// Tables of typed values: up to 16 fields, each with a unique id and a type
// (1 integer, 3 real, 4 text), and rows appended in order. Rows and their
// texts are tracked memory blocks. Wrong field types and duplicate ids are
// general error 3; unknown rows and ids give defaults (reads) or do nothing
// (writes).

#include <string>
#include <vector>

#include "platform/base/Types.h"

namespace framemill {

constexpr LONG kVListInt = 1;
constexpr LONG kVListFloat = 3;
constexpr LONG kVListStr = 4;
constexpr int kVListMaxFields = 16;

// One slot of a row: an integer in its first 4 bytes, a real, or the address
// of a zero-terminated text copy in tracked memory.
union QVListSlot {
    LONG vInt;
    double vFloat;
    char* vStrP;
};
static_assert(sizeof(QVListSlot) == 8, "a slot is 8 bytes");

struct QVListRow {
    QVListSlot slots[kVListMaxFields];
};
static_assert(sizeof(QVListRow) == 128, "a row is 128 bytes");

struct QVList {
    LONG fieldCount = 0;
    LONG fieldIds[kVListMaxFields] = {};
    LONG fieldTypes[kVListMaxFields] = {};
    // The row list, made by VList_Alloc and freed by VList_Free.
    std::vector<QVListRow*>* rows = nullptr;
};

void VList_Alloc(QVList& list);
void VList_Free(QVList& list);
LONG VList_FindFieldByID(const QVList& list, LONG id);
void VList_AddField(QVList& list, LONG id, LONG type);
LONG VList_Append(QVList& list);
bool _VList_FindField(const QVList& list, LONG row, LONG id, LONG& type, QVListSlot*& slot);
LONG VList_GetCount(const QVList& list);
void VList_SetInt(QVList& list, LONG row, LONG id, LONG value);
void VList_SetFloat(QVList& list, LONG row, LONG id, double value);
void VList_SetStr(QVList& list, LONG row, LONG id, const std::string& value);
LONG VList_GetInt(const QVList& list, LONG row, LONG id, LONG defaultValue);
double VList_GetFloat(const QVList& list, LONG row, LONG id, double defaultValue);
std::string VList_GetStr(const QVList& list, LONG row, LONG id, const std::string& defaultValue);
LONG VList_FindInt(const QVList& list, LONG id, LONG value, LONG defaultValue);
// Field 0 text and field 1 integer.
void VList_Prepare2(QVList& list);
LONG VList_Add2(QVList& list, const std::string& text, LONG value);
// Field 0 text and fields 1, 2 and 3 integers.
void VList_Prepare4(QVList& list);
LONG VList_Add4(QVList& list, const std::string& text, LONG value1, LONG value2, LONG value3);

} // namespace framemill
