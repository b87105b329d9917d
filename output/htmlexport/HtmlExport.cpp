// The "Web Page" output plug-in: asks whether to embed or link the movie,
// asks for the page's name, writes the page and shows it in the browser.

#include <cstring>
#include <string>
#include <vector>

#include "output/htmlexport/HtmlExportIds.h"
#include "output/htmlexport/HtmlPage.h"
#include "output/ppp.h"
#include "platform/kernel/Files.h"
#include "platform/kernel/Handles.h"
#include "platform/kernel/Process.h"
#include "platform/suite/z32brows/Z32Brows.h"
#include "platform/suite/z32comm/ErrInfo.h"
#include "platform/user/Dialogs.h"
#include "platform/user/Resources.h"

namespace {

// The help number of the page's save dialog.
constexpr int kSaveDialogId = 1007;

HINSTANCE Module() {
    return kn::InstanceOfAddress(reinterpret_cast<const void*>(&Module));
}

std::string Text(UINT id) {
    char text[1040] = {0};
    LoadString(Module(), id, text, sizeof text);
    return text;
}

// The text with %s replaced by the argument.
std::string Fill(UINT id, const std::string& argument) {
    std::string text = Text(id);
    const size_t at = text.find("%s");
    if (at != std::string::npos)
        text.replace(at, 2, argument);
    return text;
}

int Box(HWND parent, const std::string& text, UINT style) {
    return MessageBox(parent, text.c_str(), Text(IDS_HTML_NAME).c_str(), style);
}

bool Exists(const std::string& path) {
    return GetFileAttributes(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// An existing page may be replaced when it is a file that can be opened
// for writing and is not marked read-only.
bool Replaceable(const std::string& path) {
    const DWORD attributes = GetFileAttributes(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY)))
        return false;
    HANDLE file = CreateFile(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    CloseHandle(file);
    return true;
}

// Writes the page under a temporary name in its folder and puts it in
// place only when it is complete: a failed write leaves an old page as it
// was and no temporary file behind.
bool WritePage(const std::string& path, const std::string& text) {
    const size_t slash = path.find_last_of('/');
    const std::string folder = slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
    char temporary[MAX_PATH + 16] = {0};
    if (folder.size() >= MAX_PATH - 14 || !GetTempFileName(folder.c_str(), "htm", 0, temporary))
        return false;
    HANDLE file = CreateFile(temporary, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        DeleteFile(temporary);
        return false;
    }
    DWORD written = 0;
    const bool ok = WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) &&
                    written == text.size() && FlushFileBuffers(file);
    const bool closed = CloseHandle(file);
    if (!ok || !closed || !MoveFileEx(temporary, path.c_str(), MOVEFILE_REPLACE_EXISTING)) {
        DeleteFile(temporary);
        return false;
    }
    return true;
}

// Opens the page with the desktop's opener; with none, nothing starts.
void ShowPageInBrowser(HWND parent, const std::string& page) {
    ShellExecute(parent, "open", page.c_str(), nullptr, nullptr, SW_SHOWMAXIMIZED);
}

} // namespace

KN_EXTERN_C int zpppClose() {
    return 1;
}

KN_EXTERN_C int zpppExpress(LPPPPDESCRIPTOR descriptor) {
    if (!descriptor)
        return 0;
    descriptor->dwVersion = PPP_VERSION;
    PppCopyName(descriptor->szRefName, sizeof descriptor->szRefName, Text(IDS_HTML_REFNAME).c_str());
    PppCopyName(descriptor->szName, sizeof descriptor->szName, Text(IDS_HTML_NAME).c_str());
    PppCopyName(descriptor->szMenuName, sizeof descriptor->szMenuName, Text(IDS_HTML_MENUNAME).c_str());
    descriptor->dwFlags = 0;
    return 1;
}

KN_EXTERN_C int zpppOpen(HWND parent, PPPHOSTPROC, PPPPROC*, const char* source, int width, int height) {
    c32ResetDLLErrInfo();
    const std::string given = source ? source : "";
    if (given.empty() || htmlpage::IsRefusedSource(given)) {
        Box(parent, Fill(IDS_HTML_UNSUPPORTED, given), MB_OK);
        return 0;
    }
    const bool embed = Box(parent, Text(IDS_HTML_EMBEDQUESTION), MB_YESNO | MB_ICONQUESTION) == IDYES;
    const std::string absoluteSource = htmlpage::NormalPath(given);

    std::string page, relative;
    for (;;) {
        char name[ZB_SAVEPATH_SIZE] = "*.htm";
        if (zbSaveFileName(Module(), parent, name, kSaveDialogId) < 1)
            return 0;
        page = htmlpage::EnsureHtmExtension(name, "htm");
        if (!page.empty())
            page = htmlpage::NormalPath(page);
        relative = htmlpage::RelativeMoviePath(page, absoluteSource, '/', false);
        if (htmlpage::IsIllegalPageName(page)) {
            Box(parent, Text(IDS_HTML_ILLEGALNAME), MB_OK);
            continue;
        }
        if (Exists(page)) {
            if (!Replaceable(page)) {
                Box(parent, Text(IDS_HTML_CANNOTCREATE), MB_OK | MB_ICONQUESTION);
                return 0;
            }
            if (Box(parent, Fill(IDS_HTML_OVERWRITE, page), MB_YESNO) != IDYES)
                continue;
        }
        break;
    }

    const std::vector<std::string> lines = embed ? htmlpage::EmbedPageLines(relative, width, height)
                                                 : htmlpage::LinkPageLines(absoluteSource, given);
    if (!WritePage(page, htmlpage::PageText(lines))) {
        Box(parent, Text(IDS_HTML_CANNOTCREATE), MB_OK | MB_ICONQUESTION);
        return 0;
    }
    ShowPageInBrowser(parent, page);
    return 1;
}
