#pragma once
// Registry strings and the Explorer verbs of file types (under
// HKEY_CLASSES_ROOT, "<type>\shell\<verb>" with its "Command" subkey). Key
// paths use "\" between names; a leading "\" is the root. None of these
// procedures raises: failures give defaults or change nothing.

#include <string>

#include "platform/base/Types.h"

namespace framemill {

// The text of the value in the open key, or the default when it does not
// exist or cannot be read.
std::string RegReadStr(HKEY key, const std::string& valueName, const std::string& defaultValue);
// Opens the key without creating it and reads the value (empty default).
std::string RegGetString(HKEY root, const std::string& keyPath, const std::string& valueName);
// The file type name of an extension (".avi"), or empty.
std::string RegFileTypeGet(const std::string& extension);
void RegFileCmdCreate(const std::string& fileType, const std::string& verb, const std::string& caption,
                      const std::string& commandLine);
void RegFileCmdDelete(const std::string& fileType, const std::string& verb);

} // namespace framemill
