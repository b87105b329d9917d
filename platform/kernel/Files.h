#pragma once
// Files, folders and file searches with the platform's semantics over the
// native file system. Paths are native ('/' separates folders); Windows paths
// read from stored files go through kn::MapStoredPath (Paths.h) first.
//
// File handles are kernel objects (Handles.h) closed with CloseHandle.
// Sharing: a CreateFile whose access or share mode conflicts with a handle
// already open on the same file fails with ERROR_SHARING_VIOLATION. Between
// the handles of this process the rule is exact (including FILE_SHARE_DELETE,
// which DeleteFile and MoveFile need); between processes the same rule is
// kept with advisory record locks where the file system offers them.
//
// Attributes: FILE_ATTRIBUTE_READONLY is a file without its owner's write
// bit; setting it clears every write bit, clearing it gives the owner the
// write bit back. A read-only file is refused for writing and deleting even
// to a user whom the system would let write. Names beginning with a dot are
// HIDDEN; folders are DIRECTORY; every other file is ARCHIVE. SetFileAttributes
// changes the read-only state only (NORMAL and ARCHIVE clear it).
//
// Searches: FindFirstFile takes a folder and a name pattern in which '*'
// stands for any run of characters and '?' for exactly one; letters match
// without regard to case, and a pattern ending in ".*" also matches names
// without an extension ("*.*" matches every name). The folder is read once;
// its entries come back sorted by name without regard to case. For patterns
// that match them, "." and ".." are reported first (both as folders), as on
// the platform, except in the file system's root.

#include <string>

#include "platform/base/Time.h"
#include "platform/base/Types.h"
#include "platform/kernel/Errors.h"

#define GENERIC_READ 0x80000000u
#define GENERIC_WRITE 0x40000000u
#define GENERIC_EXECUTE 0x20000000u
#define GENERIC_ALL 0x10000000u

#define FILE_SHARE_READ 0x00000001u
#define FILE_SHARE_WRITE 0x00000002u
#define FILE_SHARE_DELETE 0x00000004u

#define CREATE_NEW 1u
#define CREATE_ALWAYS 2u
#define OPEN_EXISTING 3u
#define OPEN_ALWAYS 4u
#define TRUNCATE_EXISTING 5u

#define FILE_ATTRIBUTE_READONLY 0x00000001u
#define FILE_ATTRIBUTE_HIDDEN 0x00000002u
#define FILE_ATTRIBUTE_SYSTEM 0x00000004u
#define FILE_ATTRIBUTE_DIRECTORY 0x00000010u
#define FILE_ATTRIBUTE_ARCHIVE 0x00000020u
#define FILE_ATTRIBUTE_NORMAL 0x00000080u
#define FILE_ATTRIBUTE_TEMPORARY 0x00000100u

// Flags of CreateFile. Only DELETE_ON_CLOSE and BACKUP_SEMANTICS (needed to
// open a folder) change anything; the others are hints and accepted.
#define FILE_FLAG_WRITE_THROUGH 0x80000000u
#define FILE_FLAG_OVERLAPPED 0x40000000u
#define FILE_FLAG_NO_BUFFERING 0x20000000u
#define FILE_FLAG_RANDOM_ACCESS 0x10000000u
#define FILE_FLAG_SEQUENTIAL_SCAN 0x08000000u
#define FILE_FLAG_DELETE_ON_CLOSE 0x04000000u
#define FILE_FLAG_BACKUP_SEMANTICS 0x02000000u

#define FILE_BEGIN 0u
#define FILE_CURRENT 1u
#define FILE_END 2u

#define MOVEFILE_REPLACE_EXISTING 0x00000001u
#define MOVEFILE_COPY_ALLOWED 0x00000002u
#define MOVEFILE_WRITE_THROUGH 0x00000008u

#ifndef _SECURITY_ATTRIBUTES_DEFINED
#define _SECURITY_ATTRIBUTES_DEFINED
// Accepted and ignored: handles are never inherited by child processes.
typedef struct _SECURITY_ATTRIBUTES {
    DWORD nLength;
    LPVOID lpSecurityDescriptor;
    BOOL bInheritHandle;
} SECURITY_ATTRIBUTES, *PSECURITY_ATTRIBUTES, *LPSECURITY_ATTRIBUTES;
#endif

// Asynchronous reads and writes are offered by serial ports only (Comm.h):
// on files, ReadFile and WriteFile refuse a non-null OVERLAPPED with
// ERROR_INVALID_PARAMETER.
typedef struct _OVERLAPPED {
    ULONG_PTR Internal;
    ULONG_PTR InternalHigh;
    DWORD Offset;
    DWORD OffsetHigh;
    HANDLE hEvent;
} OVERLAPPED, *LPOVERLAPPED;

typedef struct _WIN32_FIND_DATA {
    DWORD dwFileAttributes;
    FILETIME ftCreationTime;
    FILETIME ftLastAccessTime;
    FILETIME ftLastWriteTime;
    DWORD nFileSizeHigh;
    DWORD nFileSizeLow;
    DWORD dwReserved0;
    DWORD dwReserved1;
    CHAR cFileName[MAX_PATH];
    CHAR cAlternateFileName[14]; // always empty: there are no short names
} WIN32_FIND_DATA, *PWIN32_FIND_DATA, *LPWIN32_FIND_DATA;
typedef WIN32_FIND_DATA WIN32_FIND_DATAA;
static_assert(sizeof(WIN32_FIND_DATA) == 320, "find record");

typedef enum _GET_FILEEX_INFO_LEVELS { GetFileExInfoStandard, GetFileExMaxInfoLevel } GET_FILEEX_INFO_LEVELS;

typedef struct _WIN32_FILE_ATTRIBUTE_DATA {
    DWORD dwFileAttributes;
    FILETIME ftCreationTime;
    FILETIME ftLastAccessTime;
    FILETIME ftLastWriteTime;
    DWORD nFileSizeHigh;
    DWORD nFileSizeLow;
} WIN32_FILE_ATTRIBUTE_DATA, *LPWIN32_FILE_ATTRIBUTE_DATA;

// Opens or creates a file. After CREATE_ALWAYS and OPEN_ALWAYS the last error
// is ERROR_ALREADY_EXISTS when the file was there before, else 0. CREATE_NEW
// on an existing file fails with ERROR_FILE_EXISTS. FILE_ATTRIBUTE_READONLY
// among the attributes makes a newly created file read-only.
KN_EXPORT HANDLE CreateFile(LPCSTR name, DWORD access, DWORD shareMode, LPSECURITY_ATTRIBUTES security,
                            DWORD disposition, DWORD flagsAndAttributes, HANDLE templateFile);
// Reads up to count bytes; at the end of the file it succeeds with 0 read.
KN_EXPORT BOOL ReadFile(HANDLE file, LPVOID buffer, DWORD count, LPDWORD read, LPOVERLAPPED overlapped);
KN_EXPORT BOOL WriteFile(HANDLE file, LPCVOID buffer, DWORD count, LPDWORD written, LPOVERLAPPED overlapped);
// Moves the file pointer. Without distanceHigh the distance is a signed
// 32-bit value and the new position must fit in 32 bits. Returns the low
// part of the new position (the high part goes to *distanceHigh), or
// INVALID_SET_FILE_POINTER with the last error set; on success the last
// error is NO_ERROR, so that a low part of 0xFFFFFFFF can be told apart.
KN_EXPORT DWORD SetFilePointer(HANDLE file, LONG distance, PLONG distanceHigh, DWORD method);
KN_EXPORT BOOL SetFilePointerEx(HANDLE file, LARGE_INTEGER distance, PLARGE_INTEGER newPosition,
                                DWORD method);
// Cuts or extends the file at the file pointer.
KN_EXPORT BOOL SetEndOfFile(HANDLE file);
// The low part of the size (high part to *sizeHigh); INVALID_FILE_SIZE and
// the last error on failure, NO_ERROR on success.
KN_EXPORT DWORD GetFileSize(HANDLE file, LPDWORD sizeHigh);
KN_EXPORT BOOL GetFileSizeEx(HANDLE file, PLARGE_INTEGER size);
// Creation time is the file's birth time where the file system keeps one,
// else its last change. SetFileTime changes access and write times (the
// creation time cannot be set and is ignored); it needs write access.
KN_EXPORT BOOL GetFileTime(HANDLE file, LPFILETIME creation, LPFILETIME lastAccess, LPFILETIME lastWrite);
KN_EXPORT BOOL SetFileTime(HANDLE file, const FILETIME* creation, const FILETIME* lastAccess,
                           const FILETIME* lastWrite);
KN_EXPORT BOOL FlushFileBuffers(HANDLE file);

typedef struct _BY_HANDLE_FILE_INFORMATION {
    DWORD dwFileAttributes;
    FILETIME ftCreationTime;
    FILETIME ftLastAccessTime;
    FILETIME ftLastWriteTime;
    DWORD dwVolumeSerialNumber;
    DWORD nFileSizeHigh;
    DWORD nFileSizeLow;
    DWORD nNumberOfLinks;
    DWORD nFileIndexHigh;
    DWORD nFileIndexLow;
} BY_HANDLE_FILE_INFORMATION, *PBY_HANDLE_FILE_INFORMATION, *LPBY_HANDLE_FILE_INFORMATION;
static_assert(sizeof(BY_HANDLE_FILE_INFORMATION) == 52, "file information record");

// What is known of an open file, its identity among it: the volume serial
// number is the device number of the file system that holds it (folded into
// 32 bits) and the file index its inode number, so that two handles open on
// the same file (through another spelling, a symbolic or a hard link) report
// the same volume and index. The times are those of GetFileTime.
KN_EXPORT BOOL GetFileInformationByHandle(HANDLE file, LPBY_HANDLE_FILE_INFORMATION information);

KN_EXPORT BOOL DeleteFile(LPCSTR name);
// MoveFile renames a file or folder; an existing target fails with
// ERROR_ALREADY_EXISTS, and a file is copied when the target lies on another
// file system. MoveFileEx moves between file systems only with
// MOVEFILE_COPY_ALLOWED (else ERROR_NOT_SAME_DEVICE) and replaces an
// existing file with MOVEFILE_REPLACE_EXISTING.
KN_EXPORT BOOL MoveFile(LPCSTR existing, LPCSTR target);
KN_EXPORT BOOL MoveFileEx(LPCSTR existing, LPCSTR target, DWORD flags);
// Copies contents, read-only state and last write time. With failIfExists an
// existing target fails with ERROR_FILE_EXISTS. A file is never copied onto
// itself (ERROR_SHARING_VIOLATION).
KN_EXPORT BOOL CopyFile(LPCSTR existing, LPCSTR target, BOOL failIfExists);

KN_EXPORT DWORD GetFileAttributes(LPCSTR name);
KN_EXPORT BOOL SetFileAttributes(LPCSTR name, DWORD attributes);
KN_EXPORT BOOL GetFileAttributesEx(LPCSTR name, GET_FILEEX_INFO_LEVELS level, LPVOID information);

// CreateDirectory fails with ERROR_ALREADY_EXISTS when the name exists and
// with ERROR_PATH_NOT_FOUND when its parent does not. RemoveDirectory
// removes an empty folder only (ERROR_DIR_NOT_EMPTY).
KN_EXPORT BOOL CreateDirectory(LPCSTR name, LPSECURITY_ATTRIBUTES security);
KN_EXPORT BOOL RemoveDirectory(LPCSTR name);

// A search handle for FindNextFile and FindClose, or INVALID_HANDLE_VALUE
// (ERROR_FILE_NOT_FOUND when nothing matches, ERROR_PATH_NOT_FOUND when the
// folder does not exist). FindNextFile ends with ERROR_NO_MORE_FILES.
KN_EXPORT HANDLE FindFirstFile(LPCSTR pattern, LPWIN32_FIND_DATA data);
KN_EXPORT BOOL FindNextFile(HANDLE search, LPWIN32_FIND_DATA data);
KN_EXPORT BOOL FindClose(HANDLE search);

// The absolute form of a name, with "." and ".." resolved as text. Returns the
// length copied, or the size needed (with the terminator) when the buffer is
// too small; *filePart (when given) points at the last component in the
// buffer, or is null when the name ends with a separator.
KN_EXPORT DWORD GetFullPathName(LPCSTR name, DWORD size, LPSTR buffer, LPSTR* filePart);
// The temporary folder with a trailing separator; returns as GetFullPathName.
KN_EXPORT DWORD GetTempPath(DWORD size, LPSTR buffer);
// Makes "<folder>/<up to 3 prefix characters><hex number>.tmp" in buffer
// (MAX_PATH characters). With unique 0 the function picks a number whose
// file does not exist yet and creates the file, empty, so that no one else
// gets the name; with a non-zero unique its low 16 bits are the number and
// no file is created. Returns the number used, or 0 on failure.
KN_EXPORT UINT GetTempFileName(LPCSTR folder, LPCSTR prefix, UINT unique, LPSTR buffer);
// Free space for the caller, total size and total free space of the file
// system that holds folder (the current folder when null).
KN_EXPORT BOOL GetDiskFreeSpaceEx(LPCSTR folder, PULARGE_INTEGER freeToCaller, PULARGE_INTEGER total,
                                  PULARGE_INTEGER totalFree);
// The current folder is the process's; returns as GetFullPathName.
KN_EXPORT DWORD GetCurrentDirectory(DWORD size, LPSTR buffer);
KN_EXPORT BOOL SetCurrentDirectory(LPCSTR name);
