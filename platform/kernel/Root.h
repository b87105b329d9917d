#pragma once
// The root folder of the suite's machine: KINOVIA_ROOT, or
// ~/.local/share/kinovia when it is not set. It holds
//   windows/       the Windows folder (shared and per-program INI files)
//   registry.reg   the registry hive
//   temp/          the temporary folder
//   data/          the suite's data folder
// Folders are created on first use. The root is read from the environment
// on every call, so a process (or a test) that changes KINOVIA_ROOT sees the
// new root at once.

#include <string>

#include "platform/base/Types.h"

namespace kn {

KN_EXPORT std::string RootFolder();
KN_EXPORT std::string WindowsFolder();
KN_EXPORT std::string TempFolder();
KN_EXPORT std::string DataFolder();
KN_EXPORT std::string RegistryFilePath();

} // namespace kn

// The Windows folder, without a trailing separator. Returns the length
// copied, or the size needed (with the terminator) when the buffer is too small.
KN_EXPORT UINT GetWindowsDirectory(LPSTR buffer, UINT size);
KN_EXPORT UINT GetSystemDirectory(LPSTR buffer, UINT size);
