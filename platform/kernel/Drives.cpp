/*
 * Finds which drive letters exist and what kind of drive a root is on. Both calls turn a letter
 * into its folder with kn::DriveRoot and look at the folder itself, so nothing is kept between
 * calls. The kind then follows from the file system type that statfs reports.
 */
#include "platform/kernel/Drives.h"

#include <cctype>
#include <string>
#include <sys/stat.h>
#include <sys/vfs.h>

#include "platform/kernel/Paths.h"

namespace {

bool IsFolder(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// File systems reached over a network.
bool IsNetworkFileSystem(long type) {
    // Cut to 32 bits: where the type is a signed 32-bit value, 0xFF534D42 would arrive
    // sign-extended and match no case.
    switch (static_cast<unsigned long>(type) & 0xFFFFFFFFul) {
    case 0x6969ul:     // NFS
    case 0x517Bul:     // SMB
    case 0xFF534D42ul: // CIFS
    case 0xFE534D42ul: // SMB2
    case 0x564Cul:     // NCP
    case 0x5346414Ful: // AFS
    case 0x73757245ul: // Coda
    case 0x01021997ul: // 9P
    case 0x00C36400ul: // Ceph
        return true;
    default:
        return false;
    }
}

} // namespace

DWORD GetLogicalDrives() {
    DWORD drives = 0;
    for (int n = 0; n < 26; ++n)
        if (IsFolder(kn::DriveRoot(static_cast<char>('A' + n))))
            drives |= 1u << n;
    return drives;
}

UINT GetDriveType(LPCSTR root) {
    std::string folder;
    if (!root || !*root) {
        folder = ".";
    } else if (std::isalpha(static_cast<unsigned char>(root[0])) && root[1] == ':' &&
               (root[2] == 0 || ((root[2] == '\\' || root[2] == '/') && root[3] == 0))) {
        folder = kn::DriveRoot(static_cast<char>(std::toupper(static_cast<unsigned char>(root[0]))));
    } else if (root[0] == '/' && root[1] != '/') {
        folder = root;
    } else {
        // Relative names, "C:\dir" and names starting with "//" end here.
        return DRIVE_NO_ROOT_DIR;
    }
    if (!IsFolder(folder))
        return DRIVE_NO_ROOT_DIR;
    struct statfs fs {};
    if (statfs(folder.c_str(), &fs) != 0)
        return DRIVE_UNKNOWN;
    return IsNetworkFileSystem(static_cast<long>(fs.f_type)) ? DRIVE_REMOTE : DRIVE_FIXED;
}
