/*
 * Paths are built afresh on each call: RootFolder settles the base, the folder functions append a
 * name to it, and the Windows-style calls copy the result into the caller's buffer.
 */
#include "platform/kernel/Root.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <pwd.h>
#include <unistd.h>

#include "platform/kernel/Errors.h"

namespace kn {

namespace {

std::string HomeFolder() {
    const char* home = std::getenv("HOME");
    if (home && *home)
        return home;
    struct passwd* pw = getpwuid(getuid());
    return pw && pw->pw_dir ? pw->pw_dir : "/tmp";
}

// The error_code overload reports failure without throwing. The path is returned even when the
// folder could not be made, so a caller learns of that only when it uses the path.
std::string Ensure(const std::string& folder) {
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    return folder;
}

} // namespace

std::string RootFolder() {
    const char* root = std::getenv("KINOVIA_ROOT");
    std::string path = root && *root ? root : HomeFolder() + "/.local/share/kinovia";
    // Stops at one character, so "/" stays whole while "/a//" becomes "/a".
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return Ensure(path);
}

std::string WindowsFolder() { return Ensure(RootFolder() + "/windows"); }
std::string TempFolder() { return Ensure(RootFolder() + "/temp"); }
std::string DataFolder() { return Ensure(RootFolder() + "/data"); }
std::string RegistryFilePath() { return RootFolder() + "/registry.reg"; }

} // namespace kn

namespace {
// A 10-character path needs size 11; with less, or a null buffer, 11 is returned and nothing is
// written.
UINT CopyOut(const std::string& s, LPSTR buffer, UINT size) {
    if (!buffer || size < s.size() + 1)
        return static_cast<UINT>(s.size() + 1);
    std::memcpy(buffer, s.c_str(), s.size() + 1);
    return static_cast<UINT>(s.size());
}
} // namespace

UINT GetWindowsDirectory(LPSTR buffer, UINT size) { return CopyOut(kn::WindowsFolder(), buffer, size); }
UINT GetSystemDirectory(LPSTR buffer, UINT size) { return CopyOut(kn::WindowsFolder(), buffer, size); }
