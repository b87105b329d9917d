/*
 * Describes the machine from text under /proc and /etc, from POSIX calls such as uname, sysconf
 * and statvfs, and from fixed version numbers. The helpers in the unnamed namespace read and parse
 * the text, the kn functions turn it into names and byte counts, and the Windows-style functions
 * put the results into the caller's records and buffers. Nothing is kept between calls, so each
 * one reads its sources again. Where a source is missing, most lookups fall back to another source
 * or to a plain default.
 */
#include "platform/kernel/SystemInfo.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <map>
#include <pwd.h>
#include <sstream>
#include <sys/statvfs.h>
#include <sys/sysinfo.h>
#include <sys/utsname.h>
#include <unistd.h>

#include "platform/kernel/Errors.h"

namespace kn {

namespace {

// Reads to the end of the stream rather than asking for a size, because files under /proc report a
// size of zero. A file that cannot be opened gives an empty string, the same as an empty file.
std::string ReadText(const char* path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string Trim(const std::string& s) {
    size_t a = s.find_first_not_of(" \t\r\n"), b = s.find_last_not_of(" \t\r\n");
    return a == std::string::npos ? std::string() : s.substr(a, b - a + 1);
}

// Runs of blanks become one blank (model names are often padded).
std::string Collapse(const std::string& s) {
    std::string out;
    for (char c : Trim(s)) {
        // Tabs are stored as blanks, so looking for a blank at the end of out covers both: "A \t
        // B" becomes "A B".
        if ((c == ' ' || c == '\t') && !out.empty() && out.back() == ' ')
            continue;
        out += c == '\t' ? ' ' : c;
    }
    return out;
}

// The "key : value" fields of the first processor in /proc/cpuinfo.
std::map<std::string, std::string> CpuFields() {
    std::map<std::string, std::string> fields;
    std::istringstream in(ReadText("/proc/cpuinfo"));
    std::string line;
    while (std::getline(in, line)) {
        size_t colon = line.find(':');
        if (colon == std::string::npos)
            continue;
        std::string key = Trim(line.substr(0, colon));
        // The first value of a key stands, although the block of each further processor repeats
        // the key.
        if (!fields.count(key))
            fields[key] = Trim(line.substr(colon + 1));
    }
    return fields;
}

// A number of kB from a /proc/meminfo line, in bytes.
bool MemInfoField(const std::string& text, const char* name, ULONGLONG& bytes) {
    std::istringstream in(text);
    std::string line;
    size_t n = std::strlen(name);
    while (std::getline(in, line)) {
        // The colon must follow the name directly, so "Swap" would not match a "SwapTotal:" line.
        if (line.compare(0, n, name) == 0 && line.size() > n && line[n] == ':') {
            unsigned long long kb = 0;
            // %llu skips the padding before the number: "MemTotal:   16384 kB" gives 16384 * 1024
            // = 16777216 bytes. A line without a number fails and leaves bytes as it was.
            if (std::sscanf(line.c_str() + n + 1, "%llu", &kb) != 1)
                return false;
            bytes = kb * 1024ull;
            return true;
        }
    }
    return false;
}

// An os-release value: double or single quotes removed, and inside double
// quotes the escapes \" \\ \$ \` resolved.
std::string Unquote(const std::string& v) {
    // Single-quoted text is taken literally, so backslashes in it stay.
    if (v.size() >= 2 && v.front() == '\'' && v.back() == '\'')
        return v.substr(1, v.size() - 2);
    if (v.size() >= 2 && v.front() == '"' && v.back() == '"') {
        std::string out;
        for (size_t i = 1; i + 1 < v.size(); ++i) {
            // The bound i + 2 keeps the closing quote from being taken as an escaped one: in "a\"
            // the backslash stands just before the last quote and is kept as text.
            if (v[i] == '\\' && i + 2 < v.size() && std::strchr("\"\\$`", v[i + 1]))
                ++i;
            out += v[i];
        }
        return out;
    }
    return v;
}

DWORD OnlineProcessors() {
    // sysconf gives -1 on failure, which counts as one processor, so the result is at least 1.
    long n = sysconf(_SC_NPROCESSORS_ONLN);
    return n > 0 ? static_cast<DWORD>(n) : 1;
}

void FillSystemInfo(LPSYSTEM_INFO info) {
    // Cleared first, so a field that no branch below sets, such as dwProcessorType on ARM, reads
    // as 0.
    std::memset(info, 0, sizeof *info);
    struct utsname u;
    std::string machine = uname(&u) == 0 ? u.machine : "";
    auto fields = CpuFields();
    // A field that /proc/cpuinfo does not have counts as 0, so level and revision may be 0 on
    // machines that describe themselves with other keys.
    auto number = [&](const char* key) {
        auto it = fields.find(key);
        return it == fields.end() ? 0 : std::atoi(it->second.c_str());
    };
    if (machine == "x86_64") {
        info->wProcessorArchitecture = PROCESSOR_ARCHITECTURE_AMD64;
        info->dwProcessorType = PROCESSOR_AMD_X8664;
    } else if (machine.size() == 4 && machine[0] == 'i' && machine.compare(2, 2, "86") == 0) {
        // Matches i386, i486, i586 and i686 alike: only the second character is free.
        info->wProcessorArchitecture = PROCESSOR_ARCHITECTURE_INTEL;
        info->dwProcessorType = PROCESSOR_INTEL_PENTIUM;
    } else if (machine == "aarch64") {
        info->wProcessorArchitecture = PROCESSOR_ARCHITECTURE_ARM64;
    } else if (machine.compare(0, 3, "arm") == 0) {
        info->wProcessorArchitecture = PROCESSOR_ARCHITECTURE_ARM;
    } else {
        info->wProcessorArchitecture = PROCESSOR_ARCHITECTURE_UNKNOWN;
    }
    long page = sysconf(_SC_PAGESIZE);
    info->dwPageSize = page > 0 ? static_cast<DWORD>(page) : 4096;
    info->lpMinimumApplicationAddress = reinterpret_cast<LPVOID>(static_cast<ULONG_PTR>(0x10000));
    info->lpMaximumApplicationAddress = reinterpret_cast<LPVOID>(
        static_cast<ULONG_PTR>(sizeof(void*) == 8 ? 0x7FFFFFFEFFFFull : 0x7FFEFFFFull));
    info->dwNumberOfProcessors = OnlineProcessors();
    DWORD n = info->dwNumberOfProcessors;
    size_t bits = sizeof(DWORD_PTR) * 8;
    // Shifting by the full width of the type is undefined, so that many processors or more get all
    // bits set. With 4 processors the mask is (1 << 4) - 1 = 0xF.
    info->dwActiveProcessorMask = n >= bits ? ~DWORD_PTR(0) : ((DWORD_PTR(1) << n) - 1);
    info->dwAllocationGranularity = 65536;
    info->wProcessorLevel = static_cast<WORD>(number("cpu family"));
    // Model goes in the high byte and stepping in the low one, each cut to 8 bits: model 158
    // (0x9E) with stepping 10 gives 0x9E0A.
    info->wProcessorRevision = static_cast<WORD>((number("model") & 0xFF) << 8 | (number("stepping") & 0xFF));
}

// Shared by GetComputerName and GetUserName, which differ in the error for a small buffer and in
// what *size means on success. A 5-letter name needs 6 bytes: a null or smaller buffer sets *size
// to 6 in both cases, while success sets it to 5, or to 6 with countTerminator.
BOOL CopyOut(const std::string& s, LPSTR buffer, LPDWORD size, DWORD smallError, bool countTerminator) {
    if (!size) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (!buffer || *size < s.size() + 1) {
        *size = static_cast<DWORD>(s.size() + 1);
        SetLastError(smallError);
        return FALSE;
    }
    std::memcpy(buffer, s.c_str(), s.size() + 1);
    *size = static_cast<DWORD>(s.size() + (countTerminator ? 1 : 0));
    return TRUE;
}

} // namespace

std::string OsReleaseName(const std::string& text) {
    std::map<std::string, std::string> fields;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        // Trimmed before Unquote sees the value, since a trailing blank or carriage return would
        // hide the closing quote. A key given twice keeps its last value.
        line = Trim(line);
        if (line.empty() || line[0] == '#')
            continue;
        size_t eq = line.find('=');
        if (eq == std::string::npos || eq == 0)
            continue;
        fields[line.substr(0, eq)] = Unquote(line.substr(eq + 1));
    }
    // operator[] makes an empty entry for an absent key, so absent and empty are treated alike.
    if (!fields["PRETTY_NAME"].empty())
        return fields["PRETTY_NAME"];
    std::string name = fields["NAME"], version = fields["VERSION"];
    // The joining blank is added only when both parts exist: "Debian" and "12" give "Debian 12",
    // and either one alone stands without a stray blank.
    return Trim(name + (name.empty() || version.empty() ? "" : " ") + version);
}

std::string OsDescription() {
    // The second path is read when the first yields no name, whether the file is absent or merely
    // lacks the fields. If the distribution or the kernel is unknown, the other is returned
    // without the comma; if both are, the result is empty.
    std::string distribution = OsReleaseName(ReadText("/etc/os-release"));
    if (distribution.empty())
        distribution = OsReleaseName(ReadText("/usr/lib/os-release"));
    std::string kernel;
    struct utsname u;
    if (uname(&u) == 0)
        kernel = std::string(u.sysname) + " " + u.release + " " + u.machine;
    if (distribution.empty())
        return kernel;
    return kernel.empty() ? distribution : distribution + ", " + kernel;
}

std::string ProcessorName() {
    auto fields = CpuFields();
    // Architectures label the model differently in /proc/cpuinfo. The keys are tried in order of
    // preference, and the first that is present and not empty wins.
    for (const char* key : {"model name", "Model", "Hardware", "cpu model", "cpu"}) {
        auto it = fields.find(key);
        if (it != fields.end() && !it->second.empty())
            return Collapse(it->second);
    }
    struct utsname u;
    return uname(&u) == 0 ? u.machine : "";
}

DWORD ProcessorCount() {
    return OnlineProcessors();
}

bool PhysicalMemory(ULONGLONG* total, ULONGLONG* available) {
    std::string text = ReadText("/proc/meminfo");
    ULONGLONG t = 0, a = 0;
    bool haveTotal = MemInfoField(text, "MemTotal", t);
    bool haveAvailable = MemInfoField(text, "MemAvailable", a);
    // sysinfo is asked only when a field is absent, and then replaces just that field.
    if (!haveTotal || !haveAvailable) {
        struct sysinfo si;
        if (sysinfo(&si) != 0)
            return false;
        if (!haveTotal)
            t = static_cast<ULONGLONG>(si.totalram) * si.mem_unit;
        // sysinfo has no counterpart to MemAvailable, so free and buffer memory stand in for it;
        // the page cache is not counted.
        if (!haveAvailable)
            a = static_cast<ULONGLONG>(si.freeram + si.bufferram) * si.mem_unit;
    }
    if (total)
        *total = t;
    // Capped at the total, so a caller can subtract the two without wrapping below zero.
    if (available)
        *available = a < t ? a : t;
    return true;
}

bool SwapMemory(ULONGLONG* total, ULONGLONG* available) {
    std::string text = ReadText("/proc/meminfo");
    ULONGLONG t = 0, a = 0;
    // Unlike in PhysicalMemory, one absent field replaces both, so total and free come from the
    // same source.
    if (!MemInfoField(text, "SwapTotal", t) || !MemInfoField(text, "SwapFree", a)) {
        struct sysinfo si;
        if (sysinfo(&si) != 0)
            return false;
        t = static_cast<ULONGLONG>(si.totalswap) * si.mem_unit;
        a = static_cast<ULONGLONG>(si.freeswap) * si.mem_unit;
    }
    if (total)
        *total = t;
    if (available)
        *available = a;
    return true;
}

bool FreeDiskSpace(const std::string& path, ULONGLONG* available, ULONGLONG* total, ULONGLONG* totalFree) {
    struct statvfs st;
    if (statvfs(path.empty() ? "." : path.c_str(), &st) != 0) {
        SetLastErrorFromErrno();
        return false;
    }
    // statvfs counts blocks in units of f_frsize; f_bsize serves when that is 0. f_bavail leaves
    // out blocks reserved for privileged users, so *available can be less than *totalFree.
    ULONGLONG unit = st.f_frsize ? st.f_frsize : st.f_bsize;
    if (available)
        *available = static_cast<ULONGLONG>(st.f_bavail) * unit;
    if (total)
        *total = static_cast<ULONGLONG>(st.f_blocks) * unit;
    if (totalFree)
        *totalFree = static_cast<ULONGLONG>(st.f_bfree) * unit;
    return true;
}

} // namespace kn

void GetSystemInfo(LPSYSTEM_INFO info) {
    if (info)
        kn::FillSystemInfo(info);
}

void GetNativeSystemInfo(LPSYSTEM_INFO info) {
    GetSystemInfo(info);
}

BOOL GetVersionEx(LPOSVERSIONINFOA info) {
    if (!info) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // Saved before the record is cleared, since it decides how many bytes the caller owns. Only
    // the two known sizes pass, so the memset stays within the caller's record.
    DWORD size = info->dwOSVersionInfoSize;
    if (size != sizeof(OSVERSIONINFOA) && size != sizeof(OSVERSIONINFOEXA)) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    std::memset(info, 0, size);
    info->dwOSVersionInfoSize = size;
    info->dwMajorVersion = 5;
    info->dwMinorVersion = 1;
    info->dwBuildNumber = 2600;
    info->dwPlatformId = VER_PLATFORM_WIN32_NT;
    std::string text = kn::OsDescription();
    // At most 127 characters are copied, which leaves the last byte as the terminator.
    size_t n = text.size() < sizeof info->szCSDVersion - 1 ? text.size() : sizeof info->szCSDVersion - 1;
    std::memcpy(info->szCSDVersion, text.data(), n); // the rest is already zero
    // The two records agree up to szCSDVersion; wProductType lies beyond the smaller one and may
    // be written only when the caller gave the larger.
    if (size == sizeof(OSVERSIONINFOEXA))
        reinterpret_cast<LPOSVERSIONINFOEXA>(info)->wProductType = VER_NT_WORKSTATION;
    return TRUE;
}

DWORD GetVersion() {
    // The parts combine to 0x0A280105: 0x0A28 is 2600, then minor 1 and major 5.
    return 5u | (1u << 8) | (2600u << 16);
}

BOOL GetComputerName(LPSTR buffer, LPDWORD size) {
    char host[256] = {};
    // One byte less than the array is offered, so the zeroed last byte ends the name even if it
    // was cut.
    if (gethostname(host, sizeof host - 1) != 0)
        std::strcpy(host, "localhost");
    std::string name = host;
    name = name.substr(0, name.find('.'));
    return kn::CopyOut(name, buffer, size, ERROR_BUFFER_OVERFLOW, false);
}

BOOL GetUserName(LPSTR buffer, LPDWORD size) {
    std::string name;
    struct passwd pw, *found = nullptr;
    char scratch[4096];
    // The lookup uses the effective user and a local scratch buffer, so threads do not share a
    // result. A user without an entry is no error: the call returns 0 with found null, and USER is
    // tried next.
    if (getpwuid_r(geteuid(), &pw, scratch, sizeof scratch, &found) == 0 && found && found->pw_name)
        name = found->pw_name;
    else if (const char* user = std::getenv("USER"))
        name = user;
    if (name.empty()) {
        SetLastError(ERROR_NOT_FOUND);
        return FALSE;
    }
    return kn::CopyOut(name, buffer, size, ERROR_INSUFFICIENT_BUFFER, true);
}
