/*
 * Compares the Win32-style system queries with what Linux reports through uname, sysinfo,
 * gethostname and getpwuid. Most expected values are read on the running machine, so the tests can
 * hold on different hosts; the Windows version and the allocation granularity are fixed constants
 * instead. The tests share no state. Calls that have to fail are followed at once by a
 * GetLastError check, since a later call could replace the code.
 */
#include <bitset>
#include <cstring>
#include <filesystem>
#include <pwd.h>
#include <string>
#include <sys/sysinfo.h>
#include <sys/utsname.h>
#include <thread>
#include <unistd.h>

#include <gtest/gtest.h>

#include "platform/kernel/Errors.h"
#include "platform/kernel/SystemInfo.h"
#include "tests/TestSupport.h"

namespace {

TEST(SystemInfo, ProcessorsAsTheSystemCountsThem) {
    SYSTEM_INFO si;
    // With this fill, a field that GetSystemInfo leaves unwritten shows up as garbage instead of a
    // plausible zero.
    std::memset(&si, 0xCC, sizeof si);
    GetSystemInfo(&si);
    EXPECT_EQ(si.dwNumberOfProcessors, std::thread::hardware_concurrency());
    EXPECT_EQ(si.dwNumberOfProcessors, kn::ProcessorCount());
    // One mask bit stands for one processor, up to 64: 8 processors give 8 set bits, 96 give 64.
    EXPECT_EQ(std::bitset<64>(si.dwActiveProcessorMask).count(),
              std::min<size_t>(si.dwNumberOfProcessors, 64));
    EXPECT_EQ(si.dwPageSize, static_cast<DWORD>(getpagesize()));
    EXPECT_EQ(si.dwAllocationGranularity, 65536u);
    struct utsname u;
    ASSERT_EQ(uname(&u), 0);
    if (std::string(u.machine) == "x86_64") {
        EXPECT_EQ(si.wProcessorArchitecture, PROCESSOR_ARCHITECTURE_AMD64);
        EXPECT_EQ(si.dwProcessorType, DWORD(PROCESSOR_AMD_X8664));
        EXPECT_GE(si.wProcessorLevel, 6) << "the processor family";
    }
    std::string name = kn::ProcessorName();
    EXPECT_FALSE(name.empty());
    EXPECT_EQ(name.find("  "), std::string::npos);
    EXPECT_NE(name.back(), ' ');
}

TEST(SystemInfo, VersionIsTheFixedOneWithTheRealSystemsText) {
    OSVERSIONINFOA v;
    std::memset(&v, 0xCC, sizeof v);
    // GetVersionEx tells the short structure from the extended one by this size, so it must be set
    // before the call.
    v.dwOSVersionInfoSize = sizeof v;
    ASSERT_TRUE(GetVersionEx(&v));
    EXPECT_EQ(v.dwMajorVersion, 5u);
    EXPECT_EQ(v.dwMinorVersion, 1u);
    EXPECT_EQ(v.dwBuildNumber, 2600u);
    EXPECT_EQ(v.dwPlatformId, DWORD(VER_PLATFORM_WIN32_NT));
    // The fill left 0xCC in this byte, so a zero here shows that the call wrote the field to its
    // end. It also bounds the string built on the next line.
    ASSERT_EQ(v.szCSDVersion[sizeof v.szCSDVersion - 1], '\0');
    EXPECT_EQ(std::string(v.szCSDVersion), kn::OsDescription().substr(0, 127));

    struct utsname u;
    ASSERT_EQ(uname(&u), 0);
    EXPECT_NE(kn::OsDescription().find(std::string(u.sysname) + " " + u.release), std::string::npos);

    OSVERSIONINFOEXA ex{};
    ex.dwOSVersionInfoSize = sizeof ex;
    ASSERT_TRUE(GetVersionEx(reinterpret_cast<LPOSVERSIONINFOA>(&ex)));
    EXPECT_EQ(ex.dwMajorVersion, 5u);
    EXPECT_EQ(ex.wProductType, VER_NT_WORKSTATION);

    // 100 matches neither structure, so the call has to refuse it.
    v.dwOSVersionInfoSize = 100;
    EXPECT_FALSE(GetVersionEx(&v));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INSUFFICIENT_BUFFER));
    // The major version sits in the low byte, the minor in the next one and the build in the high
    // word: 5 and 1 give 0x0105.
    EXPECT_EQ(GetVersion() & 0xFFFF, 0x0105u);
    EXPECT_EQ(GetVersion() >> 16, 2600u);
}

struct OsReleaseCase {
    const char* text;
    const char* name;
};

TEST(SystemInfo, OsReleaseNames) {
    // PRETTY_NAME wins over NAME. Without it, NAME and VERSION are joined by a blank, or NAME
    // stands alone. Backslash escapes within double quotes are undone, and lines lacking a key or
    // an equals sign are skipped, so a text with nothing usable gives an empty name.
    const OsReleaseCase cases[] = {
        {"NAME=\"Debian GNU/Linux\"\nPRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\n",
         "Debian GNU/Linux 12 (bookworm)"},
        {"PRETTY_NAME='Single quoted'\n", "Single quoted"},
        {"PRETTY_NAME=Plain\n", "Plain"},
        {"PRETTY_NAME=\"Say \\\"hi\\\" for \\$5\"\n", "Say \"hi\" for $5"},
        {"# comment\nNAME=Arch\nVERSION=\"rolling\"\n", "Arch rolling"},
        {"NAME=OnlyName\n", "OnlyName"},
        {"garbage without equals\n=novalue\n", ""},
        {"", ""},
    };
    for (const OsReleaseCase& c : cases)
        EXPECT_EQ(kn::OsReleaseName(c.text), c.name) << c.text;
}

TEST(SystemInfo, MemoryAgreesWithTheKernel) {
    ULONGLONG total = 0, available = 0;
    ASSERT_TRUE(kn::PhysicalMemory(&total, &available));
    struct sysinfo si;
    ASSERT_EQ(sysinfo(&si), 0);
    // totalram counts units of mem_unit bytes, so the product is in bytes.
    double kernelTotal = double(si.totalram) * si.mem_unit;
    EXPECT_NEAR(double(total), kernelTotal, kernelTotal * 0.01);
    EXPECT_GT(available, 0u);
    EXPECT_LE(available, total);
    ULONGLONG swapTotal = 0, swapFree = 0;
    ASSERT_TRUE(kn::SwapMemory(&swapTotal, &swapFree));
    EXPECT_LE(swapFree, swapTotal);
}

TEST(SystemInfo, FreeDiskSpaceOfAFolder) {
    std::string folder = kntest::ScratchFolder();
    ULONGLONG available = 0, total = 0, totalFree = 0;
    ASSERT_TRUE(kn::FreeDiskSpace(folder, &available, &total, &totalFree));
    auto space = std::filesystem::space(folder);
    EXPECT_EQ(total, space.capacity);
    // Other processes may use the disk between the two readings, so 64 MiB of drift is allowed.
    EXPECT_NEAR(double(available), double(space.available), 64.0 * 1024 * 1024);
    EXPECT_LE(available, totalFree);
    EXPECT_LE(totalFree, total);
    EXPECT_TRUE(kn::FreeDiskSpace(folder, nullptr));
    // Cleared first, so that the code checked below must come from the failing call.
    SetLastError(0);
    EXPECT_FALSE(kn::FreeDiskSpace(folder + "/missing/deeper", &available));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_NOT_FOUND));
}

TEST(SystemInfo, ComputerAndUserNamesWithTheirSizeRules) {
    char host[256] = {};
    ASSERT_EQ(gethostname(host, sizeof host - 1), 0);
    // Only the part before the first dot is expected: "box.lan" gives "box". Without a dot, find
    // returns npos and substr keeps the whole name.
    std::string expectedHost = std::string(host).substr(0, std::string(host).find('.'));
    char buf[256];
    DWORD size = sizeof buf;
    ASSERT_TRUE(GetComputerName(buf, &size));
    EXPECT_EQ(std::string(buf), expectedHost);
    EXPECT_EQ(size, expectedHost.size()) << "without the terminator";
    // This is one byte too few, because the terminator needs room as well.
    size = DWORD(expectedHost.size());
    EXPECT_FALSE(GetComputerName(buf, &size));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_BUFFER_OVERFLOW));
    EXPECT_EQ(size, expectedHost.size() + 1);

    std::string user = getpwuid(geteuid())->pw_name;
    size = sizeof buf;
    ASSERT_TRUE(GetUserName(buf, &size));
    EXPECT_EQ(std::string(buf), user);
    // Unlike GetComputerName, GetUserName counts the terminator on success too, and it reports a
    // short buffer with a different error code.
    EXPECT_EQ(size, user.size() + 1) << "with the terminator";
    size = 1;
    EXPECT_FALSE(GetUserName(buf, &size));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INSUFFICIENT_BUFFER));
    EXPECT_EQ(size, user.size() + 1);
}

} // namespace
