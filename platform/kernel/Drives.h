#pragma once
// Drives. A drive letter stands for a folder (kn::DriveRoot, Paths.h): the
// drive exists while that folder does. Its kind comes from the file system
// that holds the folder: remote for network file systems, fixed for every
// other one.

#include "platform/base/Types.h"

#define DRIVE_UNKNOWN 0
#define DRIVE_NO_ROOT_DIR 1
#define DRIVE_REMOVABLE 2
#define DRIVE_FIXED 3
#define DRIVE_REMOTE 4
#define DRIVE_CDROM 5
#define DRIVE_RAMDISK 6

// Bit n set when drive letter 'A' + n exists.
KN_EXPORT DWORD GetLogicalDrives();
// The kind of drive of a root: "C:\", "C:" or "c:/" name a drive letter, a
// native absolute path the file system that holds it, null the current
// folder's. DRIVE_NO_ROOT_DIR when there is no such drive or folder.
KN_EXPORT UINT GetDriveType(LPCSTR root);
