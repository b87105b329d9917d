#pragma once
// File information as text: a readable report with one block per file, or a
// delimited table with one line per file (for a spreadsheet). The records
// are gathered in one shared information list, which never owns them.

#include <string>

#include "converter/engine/formats/UniFile.h"

namespace framemill {

constexpr int kInfFieldCount = 21;

// The 21 texts of one file.
struct QInfTextRec {
    std::string field[kInfFieldCount];
};

void InfoListInit();
// Appends the record unless the list holds it already (the same record).
void InfoListAdd(const QUniInfo* record);
void InfoListDone();
LONG InfoListCount();
// The text of every record in list order; a text longer than 32,000
// characters ends after the last record that fits, with a note.
void InfoListGetStr(bool delimited, std::string& text);

void _GetTextualInfo(const QUniInfo& record, bool delimited, bool header, std::string& text);
void _CalcInfoValues(const QUniInfo& record, QInfTextRec& texts, bool readable);
void _ClearInfRec(QInfTextRec& texts);
void _GetSizeString(bool group, std::string& text, double value);
void _GetRatioString(bool readable, std::string& text, double fileSize, double uncompressedSize);
void _CalcTimeString(bool readable, std::string& text, double rate, double count);

} // namespace framemill
