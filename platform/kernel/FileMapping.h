#pragma once
// Read-only file mappings: a file's contents seen as memory.
//
// CreateFileMapping takes a file handle opened with GENERIC_READ and
// PAGE_READONLY; a mapping cannot be larger than its file (nothing may grow
// it), and an empty file cannot be mapped (ERROR_FILE_INVALID). Names are
// accepted and ignored: every mapping belongs to its caller. MapViewOfFile
// gives FILE_MAP_READ views at offsets that are multiples of the allocation
// granularity (64 KiB; else ERROR_MAPPED_ALIGNMENT); a view reaching past the
// mapping is refused with ERROR_ACCESS_DENIED. A view stays valid after the
// file and mapping handles are closed, until UnmapViewOfFile.

#include "platform/base/Types.h"
#include "platform/kernel/Errors.h"
#include "platform/kernel/Files.h"

#ifndef PAGE_NOACCESS
#define PAGE_NOACCESS 0x01u
#endif
#ifndef PAGE_READONLY
#define PAGE_READONLY 0x02u
#endif
#ifndef PAGE_READWRITE
#define PAGE_READWRITE 0x04u
#endif
#ifndef PAGE_WRITECOPY
#define PAGE_WRITECOPY 0x08u
#endif

#define FILE_MAP_COPY 0x0001u
#define FILE_MAP_WRITE 0x0002u
#define FILE_MAP_READ 0x0004u
#define FILE_MAP_ALL_ACCESS 0x000F001Fu

// The mapping handle (closed with CloseHandle), or null on failure.
KN_EXPORT HANDLE CreateFileMapping(HANDLE file, LPSECURITY_ATTRIBUTES security, DWORD protect,
                                   DWORD maximumSizeHigh, DWORD maximumSizeLow, LPCSTR name);
// bytes 0 maps from the offset to the end of the mapping. Null on failure.
KN_EXPORT LPVOID MapViewOfFile(HANDLE mapping, DWORD access, DWORD offsetHigh, DWORD offsetLow, SIZE_T bytes);
// base must be an address MapViewOfFile returned (else ERROR_INVALID_ADDRESS).
KN_EXPORT BOOL UnmapViewOfFile(LPCVOID base);
