#pragma once
// Typed values in INI files. One current file (a full path, or a bare name
// such as "win.ini" that lives in the Windows folder) and one current section
// are selected with PrefsPrepare; the other calls read or write keys of that
// section. Before a file and a section are prepared, writes do nothing and
// reads find no value. Numbers are written with "." whatever the locale.

#include <string>

#include "platform/base/Types.h"

namespace framemill {

void PrefsPrepare(const std::string& fileName, const std::string& sectionName);
// Asks the system to write its cached copy of the current file; returns its
// answer.
BOOL PrefsFlushCache();

// Reads at most 1023 characters; the result is empty when no file and
// section are prepared. Returns the number of characters read.
DWORD _PrefsReadStr(const std::string& key, const std::string& defaultValue, std::string& value);
void _PrefsWriteStr(const std::string& key, const std::string& value);

void PrefsReadStr(const std::string& key, std::string& value, const std::string& defaultValue);
void PrefsReadInt(const std::string& key, LONG& value, LONG defaultValue);
void PrefsReadFloat(const std::string& key, double& value, double defaultValue);
// "1", "T" or "Y" (any case) read as true (-1), "0", "F" or "N" as false (0);
// anything else gives the default.
void PrefsReadBool(const std::string& key, BOOL& value, BOOL defaultValue);

void PrefsWriteStr(const std::string& key, const std::string& value);
void PrefsWriteInt(const std::string& key, LONG value);
// Fixed point with 10 decimals (1.5 gives 1.5000000000).
void PrefsWriteFloat(const std::string& key, double value);
void PrefsWriteBool(const std::string& key, BOOL value);

} // namespace framemill
