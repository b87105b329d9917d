#pragma once
// A window's pixels (its frame included) after pending painting, as the
// display keeps them, and saved as PNG.

#include <string>

#include "platform/gdi/Surface.h"
#include "platform/user/UserTypes.h"

namespace kn {

KN_EXPORT Surface SnapshotWindow(HWND window);
// Writes the snapshot as PNG to `path`, prints the path, and copies it into
// $KINOVIA_SNAPSHOT_DIR when that is set. False when it cannot write.
KN_EXPORT bool SaveWindowSnapshot(HWND window, const std::string& path);

} // namespace kn
