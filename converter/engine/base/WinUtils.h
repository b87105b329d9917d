#pragma once
// The owner window of boxes, the plain error box, starting programs, the
// temporary, shell and desktop folders, the size of physical memory, desktop
// links and bringing another program's window to the front. None of these
// procedures raises.

#include <string>

#include "platform/base/Types.h"

namespace framemill {

// The foreground window, or the desktop window when there is none: the owner
// of every box the engine shows.
HWND GetWindowHandle();
// A message box with the text, the caption "Error" and the error icon.
void DvlShowError(const std::string& text);

// Starts a program (or opens a document with its program) in the folder;
// with wait set, starts the program and waits until it ends. The
// parameters are split into arguments by the platform's command-line rules
// (blanks separate, double quotes group, \" is a quote) and reach the
// program as they are: no shell sees them. True when it could be started.
bool ExecuteProgram(const std::string& program, const std::string& parameters, const std::string& folder,
                    bool wait);
bool _ExecNoWait(const std::string& program, const std::string& parameters, const std::string& folder);
bool _ExecDoWait(const std::string& program, const std::string& parameters, const std::string& folder);

// The folder for temporary files with a trailing separator; empty on failure.
std::string GetTempFolder();
// A folder stored in the registry: runs of "/" reduced to one, a trailing
// separator added; empty on failure.
std::string _GetRegistryFolder(HKEY root, const std::string& keyPath, const std::string& valueName);
// A folder named in the user's shell folders of the registry.
std::string GetShellFolder(const std::string& folderValueName);
// Total physical memory in bytes; 0 on failure.
ULONGLONG GetWinPhysicalMemory();

// Writes the desktop entry "<linkName>.desktop" (linkName is a path without
// extension) that starts target with the arguments in the working folder.
// The show command and the hot key have no meaning on this desktop and are
// not written. Failures are not reported.
void CreateLink(const std::string& target, const std::string& linkName, const std::string& description,
                const std::string& workingFolder, const std::string& arguments, const std::string& iconFile,
                int iconIndex, int showCommand, WORD hotKey);
// A link to target named linkName in the user's desktop folder.
void CreateDesktopLink(const std::string& target, const std::string& linkName);
// The user's desktop folder with a trailing separator: the desktop folder of
// the user's folder settings (as xdg-user-dir DESKTOP gives it), else
// ~/Desktop.
std::string GetDesktopFolder();

// Brings the first top-level window of the class (of this program or
// another) to the foreground, restoring it when it is minimised. True when
// such a window was found.
bool MakeActiveWindow(const std::string& className);

} // namespace framemill
