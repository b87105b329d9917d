#pragma once
// The registry: keys and values under the predefined keys, kept in one text
// hive, kn::RegistryFilePath() ("registry.reg" in the root folder), shared by
// all the user's programs.
//
// The hive is a REGEDIT4 file:
//   REGEDIT4
//
//   [HKEY_CURRENT_USER\Software\Maker\Program]
//   @="the default value"
//   "Name"="text with \\ and \" escaped"
//   "Count"=dword:0000002a
//   "Data"=hex:01,02,ff
//   "Other"=hex(7):61,00,00       (any other type by its number)
// Every change is written at once: the new hive goes to a temporary file
// that then replaces the old one, under an exclusive lock (flock on
// "registry.reg.lock" beside it) taken by every writing program. Readers take
// the lock shared and read the file again whenever another program has
// changed it, so programs see each other's values at once. RegFlushKey also
// makes the file durable on disk.
//
// Lines that cannot be read (a damaged or hand-edited hive) are skipped; the
// rest of the hive stays usable. Before such a hive is next written, a copy
// of it is kept as "registry.reg.bad", so that nothing of it is lost.
//
// Names of keys are compared without regard to case (ASCII letters) and
// keep the spelling they were created with; backslashes separate them, and
// empty parts (a leading, doubled or trailing backslash) are ignored. Key and
// value names may not hold control characters, and keys nest at most 512
// deep (ERROR_INVALID_PARAMETER).
// Subkeys enumerate in name order without regard to case, values in the
// order they were first set.
//
// A key handle stands for the key's path: after the key is deleted (through
// any handle or program), operations on it give ERROR_KEY_DELETED.
// HKEY_CLASSES_ROOT is a key of its own (not a view of the others). Access
// masks and volatile keys are accepted; every key is kept and any access is
// granted.
//
// Functions return ERROR_SUCCESS or an error code (not GetLastError).
// ERROR_CANTWRITE means the hive could not be written; the change is then
// not made.

#include "platform/base/Time.h"
#include "platform/base/Types.h"
#include "platform/kernel/Threads.h"

using REGSAM = DWORD;
using LSTATUS = LONG;

#define HKEY_CLASSES_ROOT (reinterpret_cast<HKEY>(static_cast<ULONG_PTR>(0x80000000u)))
#define HKEY_CURRENT_USER (reinterpret_cast<HKEY>(static_cast<ULONG_PTR>(0x80000001u)))
#define HKEY_LOCAL_MACHINE (reinterpret_cast<HKEY>(static_cast<ULONG_PTR>(0x80000002u)))
#define HKEY_USERS (reinterpret_cast<HKEY>(static_cast<ULONG_PTR>(0x80000003u)))

#define REG_NONE 0u
#define REG_SZ 1u
#define REG_EXPAND_SZ 2u
#define REG_BINARY 3u
#define REG_DWORD 4u
#define REG_DWORD_LITTLE_ENDIAN 4u
#define REG_DWORD_BIG_ENDIAN 5u
#define REG_LINK 6u
#define REG_MULTI_SZ 7u
#define REG_QWORD 11u

#define REG_OPTION_NON_VOLATILE 0x00000000u
#define REG_OPTION_VOLATILE 0x00000001u

#define REG_CREATED_NEW_KEY 0x00000001u
#define REG_OPENED_EXISTING_KEY 0x00000002u

#define KEY_QUERY_VALUE 0x0001u
#define KEY_SET_VALUE 0x0002u
#define KEY_CREATE_SUB_KEY 0x0004u
#define KEY_ENUMERATE_SUB_KEYS 0x0008u
#define KEY_NOTIFY 0x0010u
#define KEY_CREATE_LINK 0x0020u
#define KEY_WOW64_64KEY 0x0100u
#define KEY_WOW64_32KEY 0x0200u
#define KEY_READ 0x00020019u
#define KEY_EXECUTE 0x00020019u
#define KEY_WRITE 0x00020006u
#define KEY_ALL_ACCESS 0x000F003Fu

KN_EXPORT LSTATUS RegCreateKeyEx(HKEY key, LPCSTR subKey, DWORD reserved, LPSTR className, DWORD options,
                                 REGSAM access, LPSECURITY_ATTRIBUTES security, PHKEY result,
                                 LPDWORD disposition);
// A null or empty subKey opens a new handle to key itself.
KN_EXPORT LSTATUS RegOpenKeyEx(HKEY key, LPCSTR subKey, DWORD options, REGSAM access, PHKEY result);
// Closing a predefined key succeeds and does nothing.
KN_EXPORT LSTATUS RegCloseKey(HKEY key);
// Writes the hive through to the disk.
KN_EXPORT LSTATUS RegFlushKey(HKEY key);

// With data null, *size receives the size. A buffer smaller than the value
// gives ERROR_MORE_DATA with the size needed in *size. Sizes of REG_SZ values
// include the terminating 0 byte.
KN_EXPORT LSTATUS RegQueryValueEx(HKEY key, LPCSTR name, LPDWORD reserved, LPDWORD type, LPBYTE data,
                                  LPDWORD size);
// Stores the bytes as given; a REG_SZ or REG_EXPAND_SZ text that does not end
// in a 0 byte gets one, so that every reader finds a terminated text.
KN_EXPORT LSTATUS RegSetValueEx(HKEY key, LPCSTR name, DWORD reserved, DWORD type, const BYTE* data,
                                DWORD size);
KN_EXPORT LSTATUS RegDeleteValue(HKEY key, LPCSTR name);
// Deletes a key that has no subkeys (ERROR_ACCESS_DENIED when it has some,
// as the platform does); an empty subKey deletes key itself.
KN_EXPORT LSTATUS RegDeleteKey(HKEY key, LPCSTR subKey);
// Deletes subKey with all its subkeys and values; with a null or empty
// subKey, empties key (its subkeys and values) and keeps it.
KN_EXPORT LSTATUS RegDeleteTree(HKEY key, LPCSTR subKey);

// Enumeration: ERROR_NO_MORE_ITEMS past the end; a name buffer too small for
// the name and its terminator gives ERROR_MORE_DATA. Sizes of names are in
// characters: on the way in the buffer's size, on the way out the name's
// length without the terminator. Classes are always empty; the last write
// time is that of the hive file.
KN_EXPORT LSTATUS RegEnumKeyEx(HKEY key, DWORD index, LPSTR name, LPDWORD nameSize, LPDWORD reserved,
                               LPSTR className, LPDWORD classSize, PFILETIME lastWriteTime);
KN_EXPORT LSTATUS RegEnumKey(HKEY key, DWORD index, LPSTR name, DWORD nameSize);
KN_EXPORT LSTATUS RegEnumValue(HKEY key, DWORD index, LPSTR name, LPDWORD nameSize, LPDWORD reserved,
                               LPDWORD type, LPBYTE data, LPDWORD dataSize);
KN_EXPORT LSTATUS RegQueryInfoKey(HKEY key, LPSTR className, LPDWORD classSize, LPDWORD reserved,
                                  LPDWORD subKeys, LPDWORD maxSubKeyLength, LPDWORD maxClassLength,
                                  LPDWORD values, LPDWORD maxValueNameLength, LPDWORD maxValueLength,
                                  LPDWORD securityDescriptorSize, PFILETIME lastWriteTime);

// The older forms. RegOpenKey and RegCreateKey with a null or empty subKey
// give back key itself. RegSetValue sets the default value of subKey
// (created when missing) to the text data (REG_SZ only; size is ignored).
// RegQueryValue reads the default value of subKey as text: an empty text
// when the key has none.
KN_EXPORT LSTATUS RegOpenKey(HKEY key, LPCSTR subKey, PHKEY result);
KN_EXPORT LSTATUS RegCreateKey(HKEY key, LPCSTR subKey, PHKEY result);
KN_EXPORT LSTATUS RegSetValue(HKEY key, LPCSTR subKey, DWORD type, LPCSTR data, DWORD size);
KN_EXPORT LSTATUS RegQueryValue(HKEY key, LPCSTR subKey, LPSTR value, PLONG size);
