#pragma once
// Capture file names: the next free numbered name in a folder, the capture
// extension, and the checks a name passes before a capture writes to it.
// Paths keep their case; only the generated base and extension are lower
// case. Both '/' and '\' separate folders.

#include <string>

namespace capdesk {

// Rewrites `name` as folder, base (its first four letters without trailing
// digits), a number one above the highest such file in the folder (at
// least four digits), and the extension (the driver's when the name has
// none, given without its dot). With useCounter, the running counter keeps
// rising across calls even before the files exist.
void MakeNumberedName(std::string& name, bool useCounter, const std::string& programFolder,
                      const std::string& driverExtension);
void ResetNameCounter();
int GetNameCounter();
void SetNameCounter(int n);

// The last path element ends in `extension` (with its dot): a different
// extension is replaced, a missing one appended.
void ApplyCaptureExtension(std::string& name, const std::string& extension);

// Checks a capture file name; returns 0 for a bad name (with *messageId
// 9699 or 9685), 1 when a new file can be created, 3 when the file exists
// and is writable (deleted with deleteExisting). `name` becomes the full
// path with the extension applied.
int CheckCaptureFileName(std::string& name, const std::string& extension, bool deleteExisting, int* messageId);

// The folder part of a path (up to its last separator), empty without one.
std::string FolderOfPath(const std::string& path);
// The name without its folder.
std::string NameOfPath(const std::string& path);

// A file dialog's filter from a text whose last character separates its
// entries ("Name|*.a;*.b|"): the entries end in NUL, the list in a second
// one. With `pairs` > 0 only that many name and pattern pairs are kept.
std::string DialogFilter(const std::string& text, size_t pairs = 0);

}  // namespace capdesk
