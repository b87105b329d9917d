#pragma once
// What the suite asks of the machine: processor, memory, system name and
// version, free disk space, the computer's and the user's names.
//
// GetVersionEx reports the fixed version the suite was made for: the NT
// platform, version 5.1, build 2600; szCSDVersion (elsewhere the service
// pack) holds the text of kn::OsDescription(), so that logs name the real
// system. GetSystemInfo describes the real processors (level = the
// processor family, revision = model and stepping) and page size.

#include <string>

#include "platform/base/Types.h"
#include "platform/kernel/Errors.h"

#define PROCESSOR_ARCHITECTURE_INTEL 0
#define PROCESSOR_ARCHITECTURE_ARM 5
#define PROCESSOR_ARCHITECTURE_IA64 6
#define PROCESSOR_ARCHITECTURE_AMD64 9
#define PROCESSOR_ARCHITECTURE_ARM64 12
#define PROCESSOR_ARCHITECTURE_UNKNOWN 0xFFFF

#define PROCESSOR_INTEL_386 386
#define PROCESSOR_INTEL_486 486
#define PROCESSOR_INTEL_PENTIUM 586
#define PROCESSOR_AMD_X8664 8664

#define VER_PLATFORM_WIN32s 0
#define VER_PLATFORM_WIN32_WINDOWS 1
#define VER_PLATFORM_WIN32_NT 2
#define VER_NT_WORKSTATION 1

#define MAX_COMPUTERNAME_LENGTH 15
#define UNLEN 256

typedef struct _SYSTEM_INFO {
    union {
        DWORD dwOemId;
        struct {
            WORD wProcessorArchitecture;
            WORD wReserved;
        };
    };
    DWORD dwPageSize;
    LPVOID lpMinimumApplicationAddress;
    LPVOID lpMaximumApplicationAddress;
    DWORD_PTR dwActiveProcessorMask;
    DWORD dwNumberOfProcessors;
    DWORD dwProcessorType;
    DWORD dwAllocationGranularity;
    WORD wProcessorLevel;
    WORD wProcessorRevision;
} SYSTEM_INFO, *LPSYSTEM_INFO;

typedef struct _OSVERSIONINFOA {
    DWORD dwOSVersionInfoSize;
    DWORD dwMajorVersion;
    DWORD dwMinorVersion;
    DWORD dwBuildNumber;
    DWORD dwPlatformId;
    CHAR szCSDVersion[128];
} OSVERSIONINFOA, OSVERSIONINFO, *LPOSVERSIONINFOA, *LPOSVERSIONINFO;

typedef struct _OSVERSIONINFOEXA {
    DWORD dwOSVersionInfoSize;
    DWORD dwMajorVersion;
    DWORD dwMinorVersion;
    DWORD dwBuildNumber;
    DWORD dwPlatformId;
    CHAR szCSDVersion[128];
    WORD wServicePackMajor;
    WORD wServicePackMinor;
    WORD wSuiteMask;
    BYTE wProductType;
    BYTE wReserved;
} OSVERSIONINFOEXA, OSVERSIONINFOEX, *LPOSVERSIONINFOEXA, *LPOSVERSIONINFOEX;

static_assert(sizeof(OSVERSIONINFOA) == 148 && sizeof(OSVERSIONINFOEXA) == 156, "version records");

KN_EXPORT void GetSystemInfo(LPSYSTEM_INFO info);
KN_EXPORT void GetNativeSystemInfo(LPSYSTEM_INFO info);
// dwOSVersionInfoSize must be the size of OSVERSIONINFOA or OSVERSIONINFOEXA
// (else FALSE with ERROR_INSUFFICIENT_BUFFER).
KN_EXPORT BOOL GetVersionEx(LPOSVERSIONINFOA info);
// Major version in the low byte, minor in the next, build in the high word.
KN_EXPORT DWORD GetVersion();
// The host name up to its first '.'. *size is the buffer's size on the way
// in and the name's length on the way out; a small buffer gives
// ERROR_BUFFER_OVERFLOW with the size needed (with the terminator).
KN_EXPORT BOOL GetComputerName(LPSTR buffer, LPDWORD size);
// The login name of the user. On the way out *size counts the terminator;
// a small buffer gives ERROR_INSUFFICIENT_BUFFER with the size needed.
KN_EXPORT BOOL GetUserName(LPSTR buffer, LPDWORD size);

namespace kn {

// "Debian GNU/Linux 12 (bookworm), Linux 6.1.0-18-amd64 x86_64": the
// distribution's name from os-release, then the kernel's name, release
// and machine.
KN_EXPORT std::string OsDescription();
// The name an os-release text gives: PRETTY_NAME, else NAME and VERSION;
// quotes and escapes removed. Empty when it gives none.
KN_EXPORT std::string OsReleaseName(const std::string& osReleaseText);
// The processor's model name ("model name" of /proc/cpuinfo, else the
// machine's architecture) and the number of processors online.
KN_EXPORT std::string ProcessorName();
KN_EXPORT DWORD ProcessorCount();
// Physical memory in bytes: total and available for new programs (without
// swapping). False when the system does not say.
KN_EXPORT bool PhysicalMemory(ULONGLONG* total, ULONGLONG* available);
// Swap space in bytes: total and free.
KN_EXPORT bool SwapMemory(ULONGLONG* total, ULONGLONG* available);
// Space of the file system holding path, in bytes: available to this user,
// total size, and free in all. False with GetLastError() when path does not
// exist. Any of the outputs may be null.
KN_EXPORT bool FreeDiskSpace(const std::string& path, ULONGLONG* available, ULONGLONG* total = nullptr,
                             ULONGLONG* totalFree = nullptr);

} // namespace kn
