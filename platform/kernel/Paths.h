#pragma once
// Path helpers for native paths ('/' separates folders), and the mapping of
// Windows paths found in stored files onto native ones.
//
// Splitting: the folder of a path is everything before its last separator
// ("/" for a name in the root, empty for a bare name); the file name is
// everything after it; the extension is the file name's last '.' and what
// follows it (".avi"), empty when there is no '.' or the only one starts the
// name (".profile").
//
// Stored Windows paths: "C:\Video\A.AVI" is taken apart at '\' and '/'. A
// drive letter stands for a folder, the drive root: the folder named by the
// environment variable KINOVIA_DRIVE_<letter> (KINOVIA_DRIVE_C) when it is set,
// else "drives/<letter>" (in lower case) in the suite's root folder. A path
// without a drive that starts with a separator lies on drive C; one without
// either is relative to the current folder. "." is dropped and ".." goes up
// one folder, never above the drive root, as on the platform. Each component
// is then looked for as written and, when missing, without regard to case
// (the first match by byte order wins); from the first component that is not
// found on, the rest is kept as written, so that a path for a new file maps
// too. A trailing separator is kept. A native path, and any text that names
// an existing file exactly as written, comes back unchanged.

#include <string>

#include "platform/base/Types.h"

namespace kn {

// folder + "/" + name, without doubling the separator; a name that is
// already absolute, or an empty folder, gives the name.
KN_EXPORT std::string JoinPath(const std::string& folder, const std::string& name);
KN_EXPORT std::string PathFolder(const std::string& path);
KN_EXPORT std::string PathFileName(const std::string& path);
KN_EXPORT std::string PathExtension(const std::string& path);
// The file name without its extension.
KN_EXPORT std::string PathStem(const std::string& path);
// Replaces the extension (given with or without its dot); an empty one
// removes it. A name without an extension gets one.
KN_EXPORT std::string ChangeExtension(const std::string& path, const std::string& extension);

// The native folder that stands for a drive letter (no trailing separator).
KN_EXPORT std::string DriveRoot(char letter);
// A Windows path from a stored file as a native path (see above).
KN_EXPORT std::string MapStoredPath(const std::string& stored);
// The reverse for paths inside a drive root: "<drive root>/video/a.avi"
// becomes "C:\video\a.avi". Other paths come back unchanged, and
// MapStoredPath gives them back as they are.
KN_EXPORT std::string ToStoredPath(const std::string& native);

} // namespace kn
