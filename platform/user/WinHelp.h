#pragma once
// Help. The pages of a help file are HTML files in a folder beside it named
// after the file without its extension ("C:\App\help.hlp" → "help/"):
// contents and finder open "index.html", a context number n opens "n.html"
// (the index when that page is missing), through the shell's open. A window
// name after '>' in the file name ("VIO.HLP>D") chooses nothing here and is
// dropped. When there is no page to open, a box says "Cannot find the help
// file "<name>"." and the call returns FALSE. HELP_QUIT opens nothing.

#include <functional>
#include <string>

#include "platform/user/UserTypes.h"

#define HELP_CONTEXT 0x0001
#define HELP_QUIT 0x0002
#define HELP_CONTENTS 0x0003
#define HELP_CONTEXTPOPUP 0x0008
#define HELP_FINDER 0x000B

KN_EXPORT BOOL WinHelpA(HWND window, LPCSTR helpFile, UINT command, ULONG_PTR data);
inline BOOL WinHelp(HWND window, LPCSTR helpFile, UINT command, ULONG_PTR data) {
    return WinHelpA(window, helpFile, command, data);
}

namespace kn {

// One call of WinHelp as the test driver records it.
struct HelpRequest {
    HWND window = nullptr;
    std::string file; // as given, window name included
    UINT command = 0;
    ULONG_PTR data = 0;
    std::string page; // the page handed to the shell; empty when none was
    BOOL result = FALSE;
};

// Sees every request after it was handled; one observer per process (the
// test driver's); an empty function removes it.
KN_EXPORT void SetHelpObserver(std::function<void(const HelpRequest&)> observer);

} // namespace kn
