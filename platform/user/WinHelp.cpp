// Help pages opened through the shell, and the observer that records them.

#include "platform/user/WinHelp.h"

#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <utility>

#include "platform/base/Strings.h"
#include "platform/kernel/Paths.h"
#include "platform/kernel/Process.h"
#include "platform/user/Dialogs.h"

namespace {

// A function-local static is built on first use, so an observer can be set during static
// initialisation of other files.
std::function<void(const kn::HelpRequest&)>& Observer() {
    static std::function<void(const kn::HelpRequest&)> observer;
    return observer;
}

// The pages' folder; a folder whose name differs only in case will do
// ("VIO.HLP" beside "vio/").
std::string PagesFolder(const std::string& helpFile) {
    // "C:\App\help.hlp" loses its extension once its path is mapped, which leaves the folder
    // "help" beside the file.
    std::string folder = kn::ChangeExtension(kn::MapStoredPath(helpFile), "");
    std::error_code error;
    if (std::filesystem::is_directory(folder, error))
        return folder;
    std::string parent = kn::PathFolder(folder);
    std::string name = kn::PathFileName(folder);
    // An empty parent means the current folder. The error code overload yields an empty range,
    // instead of throwing, when the folder cannot be opened.
    for (const auto& entry : std::filesystem::directory_iterator(parent.empty() ? "." : parent, error))
        if (entry.is_directory(error) && lstrcmpi(entry.path().filename().c_str(), name.c_str()) == 0)
            return kn::JoinPath(parent, entry.path().filename().string());
    // The folder does not exist here; PageFor then finds no page in it and the request fails
    // there.
    return folder;
}

bool IsFile(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The page a request opens, or empty when its folder has none.
std::string PageFor(const std::string& folder, UINT command, ULONG_PTR data) {
    std::string index = kn::JoinPath(folder, "index.html");
    // Context 12 opens "12.html"; a missing page falls through to the index.
    if (command == HELP_CONTEXT || command == HELP_CONTEXTPOPUP) {
        std::string page = kn::JoinPath(folder, std::to_string(static_cast<unsigned long>(data)) + ".html");
        if (IsFile(page))
            return page;
    }
    return IsFile(index) ? index : std::string();
}

// Fills in `request.page` and returns the call's result; the page stays empty for HELP_QUIT and
// when none was found.
BOOL Handle(kn::HelpRequest& request) {
    if (request.command == HELP_QUIT)
        return TRUE;
    std::string name = request.file;
    // "VIO.HLP>D" becomes "VIO.HLP" in this copy only, so the record keeps the name as given.
    if (size_t window = name.find('>'); window != std::string::npos)
        name.erase(window);
    if (!name.empty())
        request.page = PageFor(PagesFolder(name), request.command, request.data);
    if (request.page.empty()) {
        // The box is modal, so the call returns after it is answered.
        std::string text = "Cannot find the help file \"" + name + "\".";
        MessageBoxA(request.window, text.c_str(), "Help", MB_OK | MB_ICONEXCLAMATION);
        return FALSE;
    }
    return kn::ShellOpen(request.page, {}, "");
}

} // namespace

BOOL WinHelpA(HWND window, LPCSTR helpFile, UINT command, ULONG_PTR data) {
    kn::HelpRequest request;
    request.window = window;
    request.file = helpFile ? helpFile : "";
    request.command = command;
    request.data = data;
    request.result = Handle(request);
    // The observer is told last, when page and result are final.
    if (Observer())
        Observer()(request);
    return request.result;
}

namespace kn {

void SetHelpObserver(std::function<void(const HelpRequest&)> observer) {
    Observer() = std::move(observer);
}

} // namespace kn
