#pragma once
// Starting programs, waiting for them and the process environment.
//
// Programs are always started from an argument vector with posix_spawn:
// no shell ever sees an argument, so blanks, quotes, '$', ';' and the like
// reach the program unchanged. A program named without a '/' is looked up
// in the folders of PATH. The new program inherits the environment and no
// open file other than standard input, output and error.
//
// A process handle is waitable and becomes signalled when the program ends;
// the program is reaped at once by a watching thread. Its exit code is the
// program's exit status; a program ended by a signal reports 128 plus the
// signal number, except after TerminateProcess, which reports the code given
// to it.

#include <string>
#include <vector>

#include "platform/base/Types.h"
#include "platform/kernel/Errors.h"
#include "platform/kernel/Threads.h"

#define CREATE_NEW_CONSOLE 0x00000010u
#define CREATE_NO_WINDOW 0x08000000u
#define DETACHED_PROCESS 0x00000008u
#define NORMAL_PRIORITY_CLASS 0x00000020u
#define HIGH_PRIORITY_CLASS 0x00000080u
#define IDLE_PRIORITY_CLASS 0x00000040u

#define STARTF_USESHOWWINDOW 0x00000001u
#define STARTF_USESTDHANDLES 0x00000100u

// ShellExecute results of 32 and below are errors.
#define SE_ERR_FNF 2
#define SE_ERR_PNF 3
#define SE_ERR_ACCESSDENIED 5
#define SE_ERR_OOM 8
#define SE_ERR_NOASSOC 31

typedef struct _STARTUPINFOA {
    DWORD cb;
    LPSTR lpReserved;
    LPSTR lpDesktop;
    LPSTR lpTitle;
    DWORD dwX;
    DWORD dwY;
    DWORD dwXSize;
    DWORD dwYSize;
    DWORD dwXCountChars;
    DWORD dwYCountChars;
    DWORD dwFillAttribute;
    DWORD dwFlags;
    WORD wShowWindow;
    WORD cbReserved2;
    LPBYTE lpReserved2;
    HANDLE hStdInput;
    HANDLE hStdOutput;
    HANDLE hStdError;
} STARTUPINFOA, STARTUPINFO, *LPSTARTUPINFOA, *LPSTARTUPINFO;

typedef struct _PROCESS_INFORMATION {
    HANDLE hProcess;
    HANDLE hThread;
    DWORD dwProcessId;
    DWORD dwThreadId;
} PROCESS_INFORMATION, *PPROCESS_INFORMATION, *LPPROCESS_INFORMATION;

namespace kn {

// Starts program with the arguments (arguments[0] is the program's own
// name as it sees it; empty means the program path) in folder (empty: the
// current folder). Fills info with a process handle, a second handle that
// stands for the program's main thread (signalled with the process) and the
// process id. False with GetLastError() when the program cannot be started:
// ERROR_FILE_NOT_FOUND when it does not exist, ERROR_ACCESS_DENIED when it is
// not executable, ERROR_DIRECTORY when the folder does not exist.
KN_EXPORT BOOL StartProcess(const std::string& program, const std::vector<std::string>& arguments,
                            const std::string& folder, PROCESS_INFORMATION* info);

// Opens a document with the desktop's opener (xdg-open, found on PATH), or
// runs it when it is a program (an executable file that is a compiled
// program or starts with "#!"), passing the arguments (ignored for
// documents). Addresses such as "http://..." and "mailto:..." go to the
// opener as they are; a document goes by its full path, so that no name can
// pass for an option of the opener. Does not wait. False with GetLastError()
// on failure: ERROR_FILE_NOT_FOUND when the file does not exist,
// ERROR_NO_ASSOCIATION when there is no opener.
KN_EXPORT BOOL ShellOpen(const std::string& file, const std::vector<std::string>& arguments,
                         const std::string& folder);

// The full path of a program found in the folders of PATH (a name with a
// '/' is taken as it is when it is an executable file); empty when none.
KN_EXPORT std::string FindProgramOnPath(const std::string& name);
// Opens an address ("scheme:...") with the desktop's opener (xdg-open on
// PATH), the address its one argument: never a shell, never run as a
// program. Does not wait. False with GetLastError(): ERROR_INVALID_PARAMETER
// for text that is not an address (or starts with '-'),
// ERROR_NO_ASSOCIATION without an opener, else the start's error.
KN_EXPORT BOOL OpenAddress(const std::string& address);

// Splits a command line into arguments by the rules of the C run time of
// the platform the suite was written for: blanks and tabs separate; double
// quotes group and are removed; inside quotes "" is one quote; 2n
// backslashes before a quote become n backslashes and the quote groups,
// 2n+1 backslashes before a quote become n backslashes and a literal quote;
// other backslashes are literal. The first argument (the program) ends at
// the first blank outside quotes and keeps its backslashes.
KN_EXPORT std::vector<std::string> SplitCommandLine(const std::string& commandLine);
// The inverse: quotes each argument where needed so that SplitCommandLine
// gives the arguments back.
KN_EXPORT std::string JoinCommandLine(const std::vector<std::string>& arguments);

} // namespace kn

// The platform's signature. The command line is split by
// kn::SplitCommandLine and never given to a shell. When application is not
// null it is the program to run and the command line supplies all the
// arguments (its first word being the program's own name); otherwise the
// first word of the command line is the program. environment, when given,
// is a block of "NAME=value" texts each ending in a 0 byte, with one more 0
// byte at the end. Console, window and priority flags and the start-up
// record are accepted and have no effect; inheritHandles is ignored
// (nothing but the standard streams is inherited).
KN_EXPORT BOOL CreateProcess(LPCSTR application, LPSTR commandLine, LPSECURITY_ATTRIBUTES processAttributes,
                             LPSECURITY_ATTRIBUTES threadAttributes, BOOL inheritHandles, DWORD creationFlags,
                             LPVOID environment, LPCSTR currentDirectory, LPSTARTUPINFOA startupInfo,
                             LPPROCESS_INFORMATION processInformation);
// STILL_ACTIVE while the program runs, then its exit code.
KN_EXPORT BOOL GetExitCodeProcess(HANDLE process, LPDWORD exitCode);
// Kills the program (SIGKILL); its exit code becomes exitCode. TRUE also
// when it had already ended.
KN_EXPORT BOOL TerminateProcess(HANDLE process, UINT exitCode);
KN_EXPORT DWORD GetCurrentProcessId();
KN_EXPORT DWORD GetProcessId(HANDLE process);

// The platform's ShellExecute for the verbs "open" and null (the default):
// kn::ShellOpen of file with parameters split by kn::SplitCommandLine.
// Returns a value above 32 on success, else SE_ERR_FNF, SE_ERR_ACCESSDENIED,
// SE_ERR_OOM or SE_ERR_NOASSOC (any other verb). window and show are ignored.
KN_EXPORT HINSTANCE ShellExecute(HWND window, LPCSTR operation, LPCSTR file, LPCSTR parameters,
                                 LPCSTR directory, INT show);

// Environment variables of this process (inherited by programs it starts).
// GetEnvironmentVariable returns the length without the terminator, or the
// size needed with it when the buffer is too small, or 0 with
// ERROR_ENVVAR_NOT_FOUND. A null value removes the variable.
KN_EXPORT DWORD GetEnvironmentVariable(LPCSTR name, LPSTR buffer, DWORD size);
KN_EXPORT BOOL SetEnvironmentVariable(LPCSTR name, LPCSTR value);

// This process's command line, rebuilt from its arguments by
// kn::JoinCommandLine (the same text on every call).
KN_EXPORT LPSTR GetCommandLine();
