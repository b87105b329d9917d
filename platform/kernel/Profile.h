#pragma once
// INI files ("profiles") with the platform's semantics.
//
// Files: a name without a folder lives in the Windows folder (kn::WindowsFolder)
// and is found there without regard to case; a null name means "win.ini".
// Other names are native paths.
//
// Reading: section and key names match without regard to case (ASCII
// letters); blanks and tabs around names and values are dropped, and one
// pair of matching quotes (" or ') around a value is removed. Lines starting
// with ';' are comments; lines before the first section, and lines without
// '=', are kept but are no keys. When a section or key appears twice, the
// first one counts. Files are read as bytes; nothing depends on the process
// locale.
//
// Buffers: a value is copied whole when it fits, else cut to size-1
// characters; the length copied is returned. The lists (section names, keys,
// section lines) hold one string after another, each ended by a null, and
// one more null at the end; a list that does not fit is cut, ended by two
// nulls, and size-2 is returned.
//
// Writing: each write reads the file, changes it and replaces it whole by
// writing a temporary file in the same folder and renaming it over the old
// one, so the file is never seen half written. Writers of one folder (in any
// process) take turns. Comments, unknown lines, line endings and the order of
// everything else are kept. A new key goes after the last key of its section;
// a new section goes at the end of the file. Names and values that cannot be
// stored in an INI line (containing a line break; a key with '=' or starting
// with ';' or '['; a section name with ']') are refused with
// ERROR_INVALID_PARAMETER and change nothing.

#include <string>

#include "platform/base/Types.h"

// The value of key in section, or the default (trailing blanks removed) when
// there is none. A null section gives the list of section names, a null key
// the list of the section's keys (empty when the section is missing).
KN_EXPORT DWORD GetPrivateProfileString(LPCSTR section, LPCSTR key, LPCSTR defaultValue, LPSTR buffer,
                                        DWORD size, LPCSTR file);
// The number at the start of the value (an optional sign and decimal digits,
// taken modulo 2^32), or the default when the key is missing or its value
// does not start with a number.
KN_EXPORT UINT GetPrivateProfileInt(LPCSTR section, LPCSTR key, INT defaultValue, LPCSTR file);
// The section's keys as a list of "key=value" strings.
KN_EXPORT DWORD GetPrivateProfileSection(LPCSTR section, LPSTR buffer, DWORD size, LPCSTR file);
KN_EXPORT DWORD GetPrivateProfileSectionNames(LPSTR buffer, DWORD size, LPCSTR file);
// Sets key to value, creating the file and the section when needed. A null
// value deletes the key, a null key the whole section. With section, key and
// value all null there is nothing to flush (files are never cached) and the
// result is FALSE, as the platform reports after a flush.
KN_EXPORT BOOL WritePrivateProfileString(LPCSTR section, LPCSTR key, LPCSTR value, LPCSTR file);
// Replaces every key of the section by the "key=value" strings of lines (a
// list as above); comments in the section stay.
KN_EXPORT BOOL WritePrivateProfileSection(LPCSTR section, LPCSTR lines, LPCSTR file);

// The same on "win.ini" in the Windows folder.
KN_EXPORT DWORD GetProfileString(LPCSTR section, LPCSTR key, LPCSTR defaultValue, LPSTR buffer, DWORD size);
KN_EXPORT UINT GetProfileInt(LPCSTR section, LPCSTR key, INT defaultValue);
KN_EXPORT BOOL WriteProfileString(LPCSTR section, LPCSTR key, LPCSTR value);

namespace kn {

// The native path of an INI file name as the functions above resolve it.
KN_EXPORT std::string ProfilePath(LPCSTR file);

} // namespace kn
