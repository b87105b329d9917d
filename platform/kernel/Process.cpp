/*
 * Starts programs with posix_spawn, follows them to their end and offers the platform's process,
 * shell and environment calls on top. StartProcess, ShellOpen, OpenAddress and CreateProcess all
 * go through Spawn, which checks the request, starts the child and gives it to a detached Watch
 * thread. That thread records the exit code in a ProcessObject shared with the handles;
 * TerminateProcess and GetExitCodeProcess use the same object under WaitLock. A second lock,
 * EnvironmentLock, keeps changes to the variables apart from reads and from the start of a child
 * that inherits them. SplitCommandLine and JoinCommandLine convert between one text and an
 * argument vector.
 */
#include "platform/kernel/Process.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "platform/base/Strings.h"
#include "platform/kernel/Errors.h"
#include "platform/kernel/Handles.h"

extern char** environ;

namespace kn {

namespace {

// A started program. The watcher thread sees it end, marks it ended (under
// WaitLock, before the pid can be reused) and reaps it.
class ProcessObject : public KernelObject {
public:
    bool IsWaitable() const override { return true; }
    bool IsSignaled() const override { return done; }

    // Set before the watcher starts and not changed afterwards, so it is read without the lock.
    pid_t pid = 0;
    bool ended = false; // the program is gone (not yet reaped): never signal the pid after this
    bool done = false;  // reaped; exitCode is final
    // Set by TerminateProcess together with terminateCode; Watch decides at the end whether that
    // code applies.
    bool terminated = false;
    DWORD terminateCode = 0;
    DWORD exitCode = STILL_ACTIVE;
};

// Guards the environment: setenv and the copy handed to a new program.
std::mutex& EnvironmentLock() {
    static std::mutex* lock = new std::mutex; // lives until the process ends
    return *lock;
}

bool IsExecutableFile(const std::string& path) {
    struct stat st;
    // Folders usually carry the execute bit too, so access alone would accept them; hence the test
    // for a regular file.
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), X_OK) == 0;
}

// The path of a program: as given when it has a '/', else the first
// executable file of that name in the folders of PATH. Empty when none.
std::string FindProgram(const std::string& program) {
    // A name with a '/' is returned without any check; Spawn and FindProgramOnPath do their own.
    if (program.find('/') != std::string::npos)
        return program;
    std::string path;
    {
        // The text is copied under the lock because a later setenv may invalidate the pointer
        // getenv returned.
        std::lock_guard<std::mutex> guard(EnvironmentLock());
        const char* p = std::getenv("PATH");
        path = p ? p : "/usr/local/bin:/usr/bin:/bin";
    }
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = path.find(':', start);
        if (end == std::string::npos)
            end = path.size();
        std::string folder = path.substr(start, end - start);
        // Empty entries, as in "/a::/b", are skipped and do not stand for the current folder.
        if (!folder.empty()) {
            std::string candidate = folder + "/" + program;
            if (IsExecutableFile(candidate))
                return candidate;
        }
        start = end + 1;
    }
    return {};
}

void Watch(std::shared_ptr<ProcessObject> process) {
    siginfo_t info;
    // WNOWAIT reports the end but leaves the child unreaped, so its pid stays reserved until ended
    // is set below. Reaping at once would let the system give the number to another program while
    // TerminateProcess could still signal it.
    while (waitid(P_PID, process->pid, &info, WEXITED | WNOWAIT) != 0 && errno == EINTR) {
    }
    {
        std::lock_guard<std::mutex> guard(WaitLock());
        process->ended = true;
    }
    int status = 0;
    pid_t r;
    // This can run without WaitLock: once ended is set, TerminateProcess no longer touches the
    // pid.
    do
        r = waitpid(process->pid, &status, 0);
    while (r < 0 && errno == EINTR);
    // An exit status is taken as it is; a program ended by signal 11 gives 128 + 11 = 139.
    DWORD code;
    if (r < 0)
        code = 255; // reaped by someone else: the status is lost
    else if (WIFEXITED(status))
        code = static_cast<DWORD>(WEXITSTATUS(status));
    else if (WIFSIGNALED(status))
        code = 128u + static_cast<DWORD>(WTERMSIG(status));
    else
        code = 255;
    {
        std::lock_guard<std::mutex> guard(WaitLock());
        // The requested code counts only if SIGKILL really ended the program; one that exited by
        // itself just before the kill keeps its own status. When waitpid failed, status holds
        // nothing to test, hence r >= 0.
        if (process->terminated && r >= 0 && WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)
            code = process->terminateCode;
        // Stored together with done under one lock, so whoever sees done there also sees the final
        // code.
        process->exitCode = code;
        process->done = true;
    }
    NotifyStateChange();
}

// Starts the program with the given environment (null: ours).
BOOL Spawn(const std::string& program, const std::vector<std::string>& arguments, const std::string& folder,
           const std::vector<std::string>* environment, PROCESS_INFORMATION* info) {
    if (program.empty()) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::string path = FindProgram(program);
    struct stat st;
    // These checks come before the start so that each cause gets its own error code.
    if (path.empty() || stat(path.c_str(), &st) != 0) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return FALSE;
    }
    if (!S_ISREG(st.st_mode) || access(path.c_str(), X_OK) != 0) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    // A missing folder and a missing program would both come back from posix_spawn as ENOENT;
    // testing the folder here keeps them apart.
    if (!folder.empty() && (stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))) {
        SetLastError(ERROR_DIRECTORY);
        return FALSE;
    }

    std::vector<std::string> args = arguments.empty() ? std::vector<std::string>{program} : arguments;
    // argv points into the strings of args, so args must stay alive and unchanged until
    // posix_spawn returns. The null entry marks the end of the vector.
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (!folder.empty())
        posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    posix_spawn_file_actions_addclosefrom_np(&actions, 3); // nothing of ours but the standard streams

    // The child starts with no blocked signals and default dispositions,
    // whatever this process ignores or blocks.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &all);
    // The mask and the default set take effect only when their flags are set.
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    pid_t pid = 0;
    int err;
    if (environment) {
        // posix_spawn wants pointers to writable text, so the caller's const strings are copied
        // first.
        std::vector<std::string> env = *environment;
        std::vector<char*> envp;
        for (auto& e : env)
            envp.push_back(e.data());
        envp.push_back(nullptr);
        err = posix_spawn(&pid, path.c_str(), &actions, &attributes, argv.data(), envp.data());
    } else {
        // Held during the whole call, since posix_spawn reads environ while SetEnvironmentVariable
        // on another thread could move or change it.
        std::lock_guard<std::mutex> guard(EnvironmentLock());
        err = posix_spawn(&pid, path.c_str(), &actions, &attributes, argv.data(), environ);
    }
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    // posix_spawn returns the error number itself, so err is used and not errno.
    if (err != 0) {
        SetLastError(err == ENOEXEC ? ERROR_BAD_EXE_FORMAT : ErrorFromErrno(err));
        return FALSE;
    }

    auto process = std::make_shared<ProcessObject>();
    process->pid = pid;
    try {
        // The thread holds its own reference, so the object outlives its handles and the child is
        // reaped even when all of them are closed early.
        std::thread(Watch, process).detach();
    } catch (const std::system_error&) {
        // Without a watcher the program could never be waited for: stop it.
        kill(pid, SIGKILL);
        // No watcher exists on this path, so the child is reaped here; otherwise it would remain
        // as a zombie.
        waitpid(pid, nullptr, 0);
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return FALSE;
    }
    if (info) {
        // Two handles to one object: they become signalled together, but each must be closed on
        // its own, as CloseInfo does.
        info->hProcess = RegisterHandle(process);
        info->hThread = RegisterHandle(process);
        info->dwProcessId = static_cast<DWORD>(pid);
        info->dwThreadId = static_cast<DWORD>(pid);
    }
    return TRUE;
}

// "http://...", "mailto:..." and the like: a scheme of two or more letters
// (so that "c:..." stays a path) before the first ':'.
bool IsAddress(const std::string& s) {
    size_t colon = s.find(':');
    if (colon == std::string::npos || colon < 2)
        return false;
    // The first character must be a letter; digits, '+', '-' and '.' are allowed after it. A '/'
    // is not, so "dir/a:b" remains a path.
    for (size_t i = 0; i < colon; ++i) {
        char c = s[i];
        bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                  (i > 0 && ((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.'));
        if (!ok)
            return false;
    }
    return true;
}

std::string AbsolutePath(const std::string& path, const std::string& folder) {
    if (!path.empty() && path[0] == '/')
        return path;
    std::string base = folder;
    if (base.empty()) {
        char buf[4096];
        if (getcwd(buf, sizeof buf))
            base = buf;
    }
    return base + "/" + path;
}

// A file that is a program: executable, and a compiled program or a script
// that names its interpreter. Documents on file systems that mark every file
// executable (memory cards, shared drives) are opened, not run.
bool IsProgramFile(const std::string& path) {
    if (!IsExecutableFile(path))
        return false;
    char head[4] = {};
    std::ifstream in(path, std::ios::binary);
    // A file that is short or cannot be opened leaves gcount below the sizes tested, and so is not
    // taken for a program.
    in.read(head, sizeof head);
    // The literal is split because "\x7fE" would read the 'E' as another hexadecimal digit.
    if (in.gcount() >= 4 && std::memcmp(head,
                                        "\x7f"
                                        "ELF",
                                        4) == 0)
        return true;
    return in.gcount() >= 2 && head[0] == '#' && head[1] == '!';
}

// Gives up only our handles; the program runs on and its watcher still reaps it.
void CloseInfo(PROCESS_INFORMATION& info) {
    CloseHandle(info.hThread);
    CloseHandle(info.hProcess);
}

} // namespace

BOOL StartProcess(const std::string& program, const std::vector<std::string>& arguments,
                  const std::string& folder, PROCESS_INFORMATION* info) {
    return Spawn(program, arguments, folder, nullptr, info);
}

BOOL ShellOpen(const std::string& file, const std::vector<std::string>& arguments,
               const std::string& folder) {
    if (file.empty()) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return FALSE;
    }
    std::string target;
    // Tested before the disk is asked, so a bare file name of the form "ab:c" is taken for an
    // address.
    if (IsAddress(file)) {
        target = file;
    } else {
        std::string path = AbsolutePath(file, folder);
        struct stat st;
        if (stat(path.c_str(), &st) != 0) {
            SetLastError(ERROR_FILE_NOT_FOUND);
            return FALSE;
        }
        if (IsProgramFile(path)) {
            // The program sees its full path as its own name, followed by the caller's arguments.
            std::vector<std::string> args{path};
            args.insert(args.end(), arguments.begin(), arguments.end());
            PROCESS_INFORMATION info{};
            // Spawn has already set the last error, which ShellExecute turns into its result code.
            if (!Spawn(path, args, folder, nullptr, &info))
                return FALSE;
            CloseInfo(info);
            return TRUE;
        }
        target = path;
    }
    std::string opener = FindProgram("xdg-open");
    if (opener.empty()) {
        SetLastError(ERROR_NO_ASSOCIATION);
        return FALSE;
    }
    PROCESS_INFORMATION info{};
    if (!Spawn(opener, {"xdg-open", target}, folder, nullptr, &info))
        return FALSE;
    CloseInfo(info);
    return TRUE;
}

std::string FindProgramOnPath(const std::string& name) {
    if (name.empty())
        return {};
    const std::string found = FindProgram(name);
    // FindProgram passes a name with a '/' through unchecked, so the result is tested here.
    return !found.empty() && IsExecutableFile(found) ? found : std::string();
}

BOOL OpenAddress(const std::string& address) {
    if (!IsAddress(address) || address[0] == '-') {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const std::string opener = FindProgram("xdg-open");
    if (opener.empty()) {
        SetLastError(ERROR_NO_ASSOCIATION);
        return FALSE;
    }
    PROCESS_INFORMATION info{};
    if (!Spawn(opener, {"xdg-open", address}, "", nullptr, &info))
        return FALSE;
    CloseInfo(info);
    return TRUE;
}

std::vector<std::string> SplitCommandLine(const std::string& commandLine) {
    std::vector<std::string> args;
    const char* p = commandLine.c_str();
    auto blank = [](char c) { return c == ' ' || c == '\t'; };
    while (blank(*p))
        ++p;
    if (!*p)
        return args;

    // The program: quotes group, nothing is escaped.
    std::string program;
    bool quoted = false;
    // Quotes may open and close anywhere in the word and are dropped, while backslashes are kept:
    // "C:\My Films\a" in quotes becomes one word with both backslashes.
    for (; *p; ++p) {
        if (*p == '"') {
            quoted = !quoted;
            continue;
        }
        if (!quoted && blank(*p))
            break;
        program += *p;
    }
    args.push_back(program);

    for (;;) {
        while (blank(*p))
            ++p;
        if (!*p)
            break;
        std::string arg;
        quoted = false;
        for (;;) {
            // True while the current character belongs to the argument; a quote that only opens or
            // closes a group clears it.
            bool copy = true;
            size_t slashes = 0;
            // Backslashes are counted first, because their meaning depends on whether a quote
            // follows.
            while (*p == '\\') {
                ++p;
                ++slashes;
            }
            if (*p == '"') {
                // An even count leaves the quote as a delimiter, an odd one makes it literal. So
                // a\\"b c" gives a\b c, and a\"b gives a"b.
                if (slashes % 2 == 0) {
                    // Moves to the second quote, which is then copied below, and the group stays
                    // open.
                    if (quoted && p[1] == '"')
                        ++p; // "" inside quotes is one literal quote
                    else {
                        copy = false;
                        quoted = !quoted;
                    }
                }
                slashes /= 2;
            }
            arg.append(slashes, '\\');
            // Tested after the backslashes are added, so those at the end of an argument are kept.
            // A quote that is never closed runs to the end of the text.
            if (!*p || (!quoted && blank(*p)))
                break;
            if (copy)
                arg += *p;
            ++p;
        }
        // An argument may be empty: a lone pair of quotes still counts as one.
        args.push_back(arg);
    }
    return args;
}

std::string JoinCommandLine(const std::vector<std::string>& arguments) {
    std::string line;
    for (size_t i = 0; i < arguments.size(); ++i) {
        const std::string& a = arguments[i];
        if (i > 0)
            line += ' ';
        // An empty argument needs quotes or it would vanish on splitting. Backslashes alone need
        // none, as they are literal unless a quote follows.
        bool plain = !a.empty() && a.find_first_of(" \t\"") == std::string::npos;
        if (plain) {
            line += a;
            continue;
        }
        if (i == 0) {
            // The program's name is read without escapes: quotes around it only.
            line += '"' + a + '"';
            continue;
        }
        line += '"';
        // Backslashes are held back until the next character shows how many to write. For a\"b one
        // is pending at the quote, so 1 * 2 + 1 = 3 are written, which SplitCommandLine reads as
        // one backslash and a literal quote.
        size_t slashes = 0;
        for (char c : a) {
            if (c == '\\') {
                ++slashes;
                continue;
            }
            if (c == '"')
                line.append(slashes * 2 + 1, '\\');
            else
                line.append(slashes, '\\');
            slashes = 0;
            line += c;
        }
        line.append(slashes * 2, '\\'); // before the closing quote
        line += '"';
    }
    return line;
}

} // namespace kn

BOOL CreateProcess(LPCSTR application, LPSTR commandLine, LPSECURITY_ATTRIBUTES, LPSECURITY_ATTRIBUTES, BOOL,
                   DWORD creationFlags, LPVOID environment, LPCSTR currentDirectory, LPSTARTUPINFOA,
                   LPPROCESS_INFORMATION processInformation) {
    if (creationFlags & CREATE_SUSPENDED) {
        // A program cannot be started held before its first instruction here.
        SetLastError(ERROR_NOT_SUPPORTED);
        return FALSE;
    }
    std::vector<std::string> args;
    if (commandLine)
        args = kn::SplitCommandLine(commandLine);
    std::string program;
    // A given application decides which file runs, while the first word of the command line still
    // becomes the name the program sees. Without a command line the application serves as both.
    if (application && *application) {
        program = application;
        if (args.empty())
            args.push_back(program);
    } else if (!args.empty()) {
        program = args[0];
    }
    if (program.empty()) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::vector<std::string> env;
    // Each step passes one text and its 0 byte; the empty text at the end of the block stops the
    // loop.
    if (environment)
        for (const char* e = static_cast<const char*>(environment); *e; e += std::strlen(e) + 1)
            env.emplace_back(e);
    PROCESS_INFORMATION info{};
    // An environment block without entries starts the program with no variables at all, whereas a
    // null pointer passes on ours.
    if (!kn::Spawn(program, args, currentDirectory ? currentDirectory : "", environment ? &env : nullptr,
                   &info))
        return FALSE;
    // With a record the caller owns both handles and must close them; without one they are closed
    // here so that they do not leak.
    if (processInformation)
        *processInformation = info;
    else
        kn::CloseInfo(info);
    return TRUE;
}

BOOL GetExitCodeProcess(HANDLE process, LPDWORD exitCode) {
    auto object = kn::LookupHandleAs<kn::ProcessObject>(process);
    if (!object || !exitCode) {
        SetLastError(object ? ERROR_INVALID_PARAMETER : ERROR_INVALID_HANDLE);
        return FALSE;
    }
    // Watch writes the code under the same lock, so the caller gets either STILL_ACTIVE or the
    // final value.
    std::lock_guard<std::mutex> guard(kn::WaitLock());
    *exitCode = object->exitCode;
    return TRUE;
}

BOOL TerminateProcess(HANDLE process, UINT exitCode) {
    auto object = kn::LookupHandleAs<kn::ProcessObject>(process);
    if (!object) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    // Held from the test of ended through the kill. Watch must take this lock before it reaps, so
    // the pid still belongs to our child when it is signalled.
    std::lock_guard<std::mutex> guard(kn::WaitLock());
    if (object->ended)
        return TRUE;
    object->terminated = true;
    object->terminateCode = exitCode;
    if (kill(object->pid, SIGKILL) != 0) {
        kn::SetLastErrorFromErrno();
        return FALSE;
    }
    // The kill is only requested here: the handle becomes signalled and the code readable once
    // Watch has reaped the program. Until it ends, a further call replaces the code.
    return TRUE;
}

DWORD GetCurrentProcessId() {
    return static_cast<DWORD>(getpid());
}

DWORD GetProcessId(HANDLE process) {
    auto object = kn::LookupHandleAs<kn::ProcessObject>(process);
    if (!object) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    // The object keeps the pid, so this still answers after the program has ended.
    return static_cast<DWORD>(object->pid);
}

HINSTANCE ShellExecute(HWND, LPCSTR operation, LPCSTR file, LPCSTR parameters, LPCSTR directory, INT) {
    // The platform returns a plain number in the guise of a handle; the result must never be used
    // as one.
    auto result = [](INT_PTR v) { return reinterpret_cast<HINSTANCE>(v); };
    if (operation && *operation && lstrcmpi(operation, "open") != 0)
        return result(SE_ERR_NOASSOC);
    std::vector<std::string> args;
    // SplitCommandLine reads its first word by the program's rules, without escapes. The added "x"
    // takes that place, so the first real parameter is read with escapes, and is then removed.
    if (parameters && *parameters) {
        // The parameters have no program word of their own: split them behind one.
        args = kn::SplitCommandLine(std::string("x ") + parameters);
        args.erase(args.begin());
    }
    if (kn::ShellOpen(file ? file : "", args, directory ? directory : ""))
        return result(42);
    // The last error comes from ShellOpen or from the Spawn it called. ERROR_NO_ASSOCIATION has no
    // case of its own and ends in the default.
    switch (GetLastError()) {
    case ERROR_FILE_NOT_FOUND:
        return result(SE_ERR_FNF);
    case ERROR_PATH_NOT_FOUND:
    case ERROR_DIRECTORY:
        return result(SE_ERR_PNF);
    case ERROR_ACCESS_DENIED:
        return result(SE_ERR_ACCESSDENIED);
    case ERROR_NOT_ENOUGH_MEMORY:
        return result(SE_ERR_OOM);
    default:
        return result(SE_ERR_NOASSOC);
    }
}

DWORD GetEnvironmentVariable(LPCSTR name, LPSTR buffer, DWORD size) {
    if (!name) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    std::string value;
    {
        std::lock_guard<std::mutex> guard(kn::EnvironmentLock());
        const char* v = std::getenv(name);
        if (!v) {
            SetLastError(ERROR_ENVVAR_NOT_FOUND);
            return 0;
        }
        value = v;
    }
    // For the value "abc" a size of 3 gives 4, the room needed with the terminator, and leaves the
    // buffer untouched; a size of 4 copies the text and gives 3.
    if (!buffer || size < value.size() + 1)
        return static_cast<DWORD>(value.size() + 1);
    std::memcpy(buffer, value.c_str(), value.size() + 1);
    // An empty value returns 0 just as a missing variable does; clearing the last error lets the
    // caller tell them apart.
    if (value.empty())
        SetLastError(ERROR_SUCCESS);
    return static_cast<DWORD>(value.size());
}

BOOL SetEnvironmentVariable(LPCSTR name, LPCSTR value) {
    if (!name || !*name || std::strchr(name, '=')) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::lock_guard<std::mutex> guard(kn::EnvironmentLock());
    // An existing value is overwritten, and removing a variable that is not set succeeds.
    int r = value ? setenv(name, value, 1) : unsetenv(name);
    if (r != 0) {
        kn::SetLastErrorFromErrno();
        return FALSE;
    }
    return TRUE;
}

LPSTR GetCommandLine() {
    // Built once, on the first call, even when several threads arrive together. All callers get
    // the same writable buffer, so a change made through the pointer is seen by the others.
    static std::string* line = [] {
        std::ifstream in("/proc/self/cmdline", std::ios::binary);
        std::vector<std::string> args;
        std::string arg;
        // The kernel ends each argument with a 0 byte, so splitting there keeps blanks and empty
        // arguments intact.
        while (std::getline(in, arg, '\0'))
            args.push_back(arg);
        return new std::string(kn::JoinCommandLine(args)); // lives until the process ends
    }();
    return line->data();
}
