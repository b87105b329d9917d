#pragma once
// Exports the file types the suite's programs registered (in the classes
// root of the platform's registry: an extension naming a type, the type's
// name and its shell\open\command) to the desktop: for each type a MIME
// package under <data home>/mime/packages and a desktop entry under
// <data home>/applications that opens such files with the program. Only a
// user's run of the tool writes there; nothing else of the suite does.

#include <string>
#include <vector>

namespace kn::shellexport {

struct FileType {
    std::string extension; // ".smp"
    std::string typeId;    // "Kinovia.SampleText"
    std::string typeName;  // "Sample Text"
    std::string command;   // "\"/path/program\" \"%1\""
};

// The registered types that have an open command.
std::vector<FileType> RegisteredTypes();

// The MIME type of a registered type ("application/x-kinovia-...") and the
// file names the export gives it.
std::string MimeTypeOf(const FileType& type);
// The desktop entry and the MIME package of a type; empty when its command
// names no program.
std::string DesktopEntry(const FileType& type);
std::string MimePackage(const FileType& type);

// Writes every type under dataHome (created as needed); the paths written,
// or false with the reason.
bool Export(const std::string& dataHome, std::vector<std::string>* written, std::string* error);

} // namespace kn::shellexport
