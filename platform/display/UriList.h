#pragma once
// The file names of a text/uri-list (what file managers drop): one URI a
// line, lines ending in CR LF (a bare LF is taken too), '#' lines are
// comments. Only file URIs of this machine count (no host, "localhost" or
// `hostname`), their escapes decoded; a line that is too long, has a bad
// escape or decodes to a NUL or a relative path is skipped, and so is any
// other URI.

#include <string>
#include <vector>

#include "platform/base/Types.h"

namespace kn {

KN_EXPORT std::vector<std::string> FilesOfUriList(const std::string& list, const std::string& hostname,
                                                  size_t maxLine = 8192, size_t maxFiles = 4096);
// A file URI of an absolute path, for offering files to other programs.
KN_EXPORT std::string FileUri(const std::string& path);

} // namespace kn
