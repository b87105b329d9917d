/*
 * Wraps small desktop services: the error box, starting programs, standard folders, memory size,
 * desktop entry files and window activation. GetWindowHandle supplies the owner window for the
 * error box and for programs opened through the shell. A desktop link takes its place from
 * GetDesktopFolder, then CreateLink builds the whole entry as text and WriteWhole stores it. The
 * folder functions finish with AddBS, so a file name can be appended to their results directly.
 * Nothing is remembered between calls.
 */
#include "converter/engine/base/WinUtils.h"

#include <vector>

#include "converter/engine/base/Errors.h"
#include "converter/engine/base/miscprocs.h"
#include "converter/engine/base/regwrap.h"
#include "platform/kernel/Errors.h"
#include "platform/kernel/Files.h"
#include "platform/kernel/Handles.h"
#include "platform/kernel/Memory.h"
#include "platform/kernel/Paths.h"
#include "platform/kernel/Process.h"
#include "platform/kernel/Registry.h"
#include "platform/user/Dialogs.h"
#include "platform/user/Input.h"
#include "platform/user/Window.h"

namespace framemill {

namespace {

// The parameters as arguments, by the rules the platform's programs use to
// split their command line.
std::vector<std::string> SplitParameters(const std::string& parameters) {
    // The placeholder stands where a program name would be, so the first real parameter is not
    // taken for the name; it is dropped again below.
    std::vector<std::string> args = kn::SplitCommandLine("program " + parameters);
    if (!args.empty())
        args.erase(args.begin());
    return args;
}

// Gives an empty string for an unset variable and also for one that does not fit: the call then
// returns the size it needs, which is not below the buffer size.
std::string Variable(const char* name) {
    char buffer[4096];
    DWORD n = GetEnvironmentVariable(name, buffer, sizeof buffer);
    return n > 0 && n < sizeof buffer ? std::string(buffer, n) : std::string();
}

// The whole content of a small text file; empty when it cannot be read.
std::string ReadSmallFile(const std::string& path) {
    HANDLE file = CreateFile(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                             OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return std::string();
    std::string text;
    char chunk[4096];
    DWORD got = 0;
    // The limit is tested before each read, so a longer file is cut at about 1 MiB and its
    // beginning is still returned.
    while (text.size() < (1u << 20) && ReadFile(file, chunk, sizeof chunk, &got, nullptr) && got > 0)
        text.append(chunk, got);
    CloseHandle(file);
    return text;
}

// A value of a desktop entry: backslashes and control characters escaped.
std::string EntryValue(const std::string& text) {
    std::string out;
    for (char c : text) {
        switch (c) {
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            out += c;
        }
    }
    return out;
}

// One argument of a desktop entry's command: quoted when it holds a
// character that the desktop would read otherwise, with '"', '`', '$' and
// '\' escaped inside the quotes, and '%' doubled (it starts field codes).
std::string ExecArgument(const std::string& arg) {
    const std::string reserved = " \t\n\"'\\><~|&;$*?#()`";
    std::string quoted = arg;
    // An empty argument needs quotes too, or it would vanish from the command. A '%' alone asks
    // for none: 50% simply becomes 50%%.
    if (arg.empty() || arg.find_first_of(reserved) != std::string::npos) {
        quoted = "\"";
        for (char c : arg) {
            if (c == '"' || c == '`' || c == '$' || c == '\\')
                quoted += '\\';
            quoted += c;
        }
        quoted += '"';
    }
    std::string out;
    for (char c : quoted) {
        out += c;
        if (c == '%')
            out += '%';
    }
    return out;
}

// Writes the file under a temporary name and then puts it in place.
bool WriteWhole(const std::string& path, const std::string& content) {
    std::string temporary = path + ".tmp";
    HANDLE file = CreateFile(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    DWORD written = 0;
    // A short write counts as a failure, so a truncated file does not replace the old one.
    bool ok = WriteFile(file, content.data(), static_cast<DWORD>(content.size()), &written, nullptr) &&
              written == content.size();
    // CloseHandle stands first in the condition so that the handle is closed even after a failed
    // write. The file was opened without sharing, so this has to come before the move.
    ok = CloseHandle(file) && ok;
    if (ok)
        ok = MoveFileEx(temporary.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING) != 0;
    if (!ok)
        DeleteFile(temporary.c_str());
    return ok;
}

} // namespace

HWND GetWindowHandle() {
    TraceScope trace("WinUtils.GetWindowHandle");
    HWND window = GetForegroundWindow();
    return window ? window : GetDesktopWindow();
}

void DvlShowError(const std::string& text) {
    TraceScope trace("WinUtils.DvlShowError");
    MessageBox(GetWindowHandle(), text.c_str(), "Error", MB_OK | MB_ICONERROR);
}

// Without waiting, the shell does the work and can open a document as well. With waiting, a
// process is started directly, which gives a handle to wait on.
bool ExecuteProgram(const std::string& program, const std::string& parameters, const std::string& folder,
                    bool wait) {
    TraceScope trace("WinUtils.ExecuteProgram");
    return wait ? _ExecDoWait(program, parameters, folder) : _ExecNoWait(program, parameters, folder);
}

bool _ExecNoWait(const std::string& program, const std::string& parameters, const std::string& folder) {
    TraceScope trace("WinUtils._ExecNoWait");
    HINSTANCE result = ShellExecute(GetWindowHandle(), nullptr, program.c_str(), parameters.c_str(),
                                    folder.empty() ? nullptr : folder.c_str(), SW_SHOW);
    // ShellExecute reports success by a value above 32; anything up to 32 is an error code, not a
    // handle.
    return reinterpret_cast<INT_PTR>(result) > 32;
}

bool _ExecDoWait(const std::string& program, const std::string& parameters, const std::string& folder) {
    TraceScope trace("WinUtils._ExecDoWait");
    std::vector<std::string> args = SplitParameters(parameters);
    // By convention the first argument a program receives is its own name.
    args.insert(args.begin(), program);
    PROCESS_INFORMATION info{};
    if (!kn::StartProcess(program, args, folder, &info))
        return false;
    // Blocks the calling thread without a time limit. The exit code is not read, so true means
    // that the program was started, not that it succeeded.
    WaitForSingleObject(info.hProcess, INFINITE);
    CloseHandle(info.hThread);
    CloseHandle(info.hProcess);
    return true;
}

std::string GetTempFolder() {
    TraceScope trace("WinUtils.GetTempFolder");
    std::vector<char> buffer(MAX_PATH + 1);
    DWORD n = GetTempPath(static_cast<DWORD>(buffer.size()), buffer.data());
    // On success the result is the length without the terminator; when the buffer is too small it
    // is the size needed. A result not below the buffer size therefore leads to one more try with
    // a larger buffer.
    if (n >= buffer.size()) {
        buffer.resize(n + 1);
        n = GetTempPath(static_cast<DWORD>(buffer.size()), buffer.data());
    }
    if (n == 0 || n >= buffer.size())
        return std::string();
    return AddBS(std::string(buffer.data(), n));
}

std::string _GetRegistryFolder(HKEY root, const std::string& keyPath, const std::string& valueName) {
    TraceScope trace("WinUtils._GetRegistryFolder");
    std::string folder = RegGetString(root, keyPath, valueName);
    size_t pos;
    // Each pass removes one character and searches again from the start, so a///b becomes a//b and
    // then a/b.
    while ((pos = folder.find("//")) != std::string::npos)
        folder.erase(pos, 1);
    return AddBS(folder);
}

std::string GetShellFolder(const std::string& folderValueName) {
    TraceScope trace("WinUtils.GetShellFolder");
    return _GetRegistryFolder(HKEY_CURRENT_USER,
                              "\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders",
                              folderValueName);
}

ULONGLONG GetWinPhysicalMemory() {
    TraceScope trace("WinUtils.GetWinPhysicalMemory");
    MEMORYSTATUSEX status{};
    // The call fails unless the structure's size is filled in beforehand.
    status.dwLength = sizeof status;
    if (!GlobalMemoryStatusEx(&status))
        return 0;
    return status.ullTotalPhys;
}

void CreateLink(const std::string& target, const std::string& linkName, const std::string& description,
                const std::string& workingFolder, const std::string& arguments, const std::string& iconFile,
                int iconIndex, int showCommand, WORD hotKey) {
    TraceScope trace("WinUtils.CreateLink");
    (void)iconIndex;
    (void)showCommand;
    (void)hotKey;
    // Two layers of escaping apply and their order matters: ExecArgument quotes for the command,
    // then EntryValue escapes the finished command for the file. The argument a\b becomes "a\\b"
    // and is written as "a\\\\b"; a reader undoes the layers in reverse.
    std::string exec = ExecArgument(target);
    for (const std::string& arg : SplitParameters(arguments))
        exec += " " + ExecArgument(arg);
    std::string entry = "[Desktop Entry]\n"
                        "Type=Application\n"
                        "Name=" +
                        EntryValue(kn::PathFileName(linkName)) + "\n";
    if (!description.empty())
        entry += "Comment=" + EntryValue(description) + "\n";
    entry += "Exec=" + EntryValue(exec) + "\n";
    if (!workingFolder.empty())
        entry += "Path=" + EntryValue(workingFolder) + "\n";
    if (!iconFile.empty())
        entry += "Icon=" + EntryValue(iconFile) + "\n";
    entry += "Terminal=false\n";
    WriteWhole(linkName + ".desktop", entry);
}

// The target also serves as the icon, and its own folder as the working folder.
void CreateDesktopLink(const std::string& target, const std::string& linkName) {
    TraceScope trace("WinUtils.CreateDesktopLink");
    CreateLink(target, GetDesktopFolder() + linkName, "", kn::PathFolder(target), "", target, 0, 1, 0);
}

std::string GetDesktopFolder() {
    TraceScope trace("WinUtils.GetDesktopFolder");
    std::string home = RemoveBS(Variable("HOME"));
    std::string config = Variable("XDG_CONFIG_HOME");
    // A relative setting is treated like a missing one.
    if (config.empty() || config[0] != '/')
        config = home + "/.config";
    std::string settings = ReadSmallFile(config + "/user-dirs.dirs");
    std::string folder = home + "/Desktop";
    int pos = 1;
    std::string line;
    std::string lines;
    // GetNextLine splits only at CR LF, so each LF is widened first. A file that already uses CR
    // LF ends up with an extra CR on each line, which the trimming below removes.
    for (char c : settings)
        lines += c == '\n' ? std::string("\r\n") : std::string(1, c);
    while (GetNextLine(lines, line, pos)) {
        const std::string key = "XDG_DESKTOP_DIR=";
        size_t start = line.find_first_not_of(" \t");
        // Comment lines and other keys are skipped. The loop runs to the end, so a later line with
        // this key replaces an earlier one.
        if (start == std::string::npos || line.compare(start, key.size(), key) != 0)
            continue;
        std::string value = line.substr(start + key.size());
        while (!value.empty() && (value.back() == ' ' || value.back() == '\t' || value.back() == '\r'))
            value.pop_back();
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
            value = value.substr(1, value.size() - 2);
        // With /home/u as home, $HOME/Bureau becomes /home/u/Bureau, an absolute path stays as it
        // is, and a plain Bureau is placed under home.
        if (value.compare(0, 5, "$HOME") == 0)
            value = home + value.substr(5);
        else if (value.empty() || value[0] != '/')
            value = home + "/" + value;
        folder = value;
    }
    return AddBS(RemoveBS(folder));
}

bool MakeActiveWindow(const std::string& className) {
    TraceScope trace("WinUtils.MakeActiveWindow");
    HWND window = FindWindow(className.c_str(), nullptr);
    if (!window)
        return false;
    // Only a minimised window is restored, since SW_RESTORE would also shrink a maximised one.
    if (IsIconic(window))
        ShowWindow(window, SW_RESTORE);
    SetForegroundWindow(window);
    return true;
}

} // namespace framemill
