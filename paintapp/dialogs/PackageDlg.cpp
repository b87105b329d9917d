// The package folder dialog.

#include "paintapp/dialogs/PackageDlg.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

#include "paintapp/dialogs/FrbDialog.h"
#include "paintapp/document/FrbStrings.h"
#include "platform/kernel/Files.h"
#include "platform/kernel/Profile.h"
#include "platform/suite/fbrc/Fbrc.h"
#include "platform/suite/z32comm/ErrInfo.h"
#include "platform/suite/z32comm/PathText.h"
#include "platform/suite/zfccomm/DlgItemInt.h"
#include "platform/suite/zfccomm/Messages.h"
#include "platform/user/Beep.h"
#include "platform/user/CommonDialogs.h"
#include "platform/user/User.h"
#include "platform/user/controls/Button.h"
#include "platform/user/controls/Edit.h"

// Chooses the folder for a package and checks that the files fit and can be written there. The
// process's current directory is the shared state: the folder lists change it, and fnShowFolder
// and fnShowFree display what it is. OK with a different folder only moves there through fnMoveTo,
// and a further OK on the folder now current runs the checks and closes. The caller sets
// m_strWorkPath, and m_strBasePath if there is one, before the dialog opens, because OnInitDialog
// adds up their sizes.
IMPLEMENT_DYNAMIC(CFilePackageDlg, CFrbFileDlg)

namespace {
constexpr int kModule = 14406;
enum : int { kCopy = 1801, kMove = 1802, kFolder = 1831, kCount = 1881, kNeeded = 1882, kFree = 1884,
             kPaths = 1885 };

// The buffer starts zeroed, so a failed call gives an empty string.
std::string CurrentDirectory() {
    char cwd[4096] = {0};
    ::GetCurrentDirectory(sizeof cwd, cwd);
    return cwd;
}

// 64-bit sizes: a base past 4 GiB is counted whole.
unsigned long long FileBytes(const std::string& path) {
    std::error_code ec;
    const auto size = std::filesystem::file_size(path, ec);
    // A file that is missing or cannot be read counts as 0 bytes; the error code form keeps the
    // library from throwing.
    return ec ? 0 : static_cast<unsigned long long>(size);
}

bool IsDirectory(const std::string& path) {
    std::error_code ec;
    return std::filesystem::is_directory(path, ec);
}

// Whether a file can be made in the folder (also for a user who may write
// anywhere, on a file system that takes no new files).
bool CanWriteIn(const std::string& folder) {
    std::string probe = folder + "/.package-XXXXXX";
    // mkstemp writes the final name over the X characters, so it needs a writable copy with a
    // terminator. The same buffer then names the file to delete.
    std::vector<char> name(probe.begin(), probe.end());
    name.push_back('\0');
    const int fd = ::mkstemp(name.data());
    if (fd < 0)
        return false;
    ::close(fd);
    ::unlink(name.data());
    return true;
}

// Splits the number into groups of three digits, lowest first, and writes them back from the
// highest: 1234567 gives 567, 234, 1 and then "1,234,567". The loop runs at least once, so 0 is
// written as "0".
std::string Grouped(unsigned long long n) {
    char sep[8] = {0};
    ::GetProfileString("intl", "sThousand", ",", sep, sizeof sep);
    sep[1] = '\0'; // one character
    std::vector<unsigned> groups;
    do {
        groups.push_back(static_cast<unsigned>(n % 1000));
        n /= 1000;
    } while (n);
    char text[16];
    std::snprintf(text, sizeof text, "%u", groups.back());
    std::string out = text;
    for (size_t i = groups.size() - 1; i-- > 0;) {
        // Groups after the first keep their leading zeros, so that 1005 reads "1,005" and not
        // "1,5".
        std::snprintf(text, sizeof text, "%03u", groups[i]);
        out += sep;
        out += text;
    }
    return out;
}
} // namespace

std::string FrbPackageSizeText(unsigned long long nBytes) {
    // 101376 is 99 * 1024, the last value shown in bytes. Above it the size is rounded to the
    // nearest kilobyte: 101377 gives (101377 + 512) / 1024 = 99.
    const bool bytes = nBytes < 101377;
    const std::string number = Grouped(bytes ? nBytes : (nBytes + 512) / 1024);
    char text[128];
    std::snprintf(text, sizeof text, FrbString(bytes ? 26023 : 26024).c_str(), number.c_str());
    return text;
}

// The function object is created at the first call and returned by reference, so assigning to the
// result replaces it for all later calls.
std::function<long long(const std::string&)>& FrbPackageFreeSpaceHook() {
    static std::function<long long(const std::string&)> hook = [](const std::string& folder) {
        const double free = zfdGetDiskFreeSpace(folder.c_str());
        // Any negative answer becomes -1, the one value for unknown.
        return free < 0 ? -1LL : static_cast<long long>(free);
    };
    return hook;
}

CFilePackageDlg::CFilePackageDlg(CWnd* pParent)
    : CFrbFileDlg(TRUE, nullptr, nullptr, OFN_OVERWRITEPROMPT | OFN_HIDEREADONLY, nullptr, pParent) {
    // The whole dialog is the program's template: only the folder lists of
    // the file dialog stay.
    m_ofn.Flags &= ~(OFN_EXPLORER | OFN_NOVALIDATE);
    m_ofn.hInstance = Get_FBRC_InstanceHandle();
    SetTemplate(330, 330);
    m_strTitle = FrbString(28830);
    m_ofn.lpstrTitle = m_strTitle.c_str();
    m_nIDHelp = 330;
    m_nHelpId = 330;
}

BOOL CFilePackageDlg::OnInitDialog() {
    CFrbFileDlg::OnInitDialog();
    ::CheckRadioButton(m_hWnd, kCopy, kMove, kCopy);
    fnShowFolder();
    // The files the package takes, by their full paths.
    std::string paths = m_strWorkPath;
    int files = 1;
    // Kept as a number as well as shown, since OnOK compares it with the free space.
    m_nNeeded = FileBytes(m_strWorkPath);
    if (!m_strBasePath.empty()) {
        paths += "\n" + m_strBasePath;
        m_nNeeded += FileBytes(m_strBasePath);
        ++files;
    }
    ::SetDlgItemTextA(m_hWnd, kCount, FrbFormat(24008, files).c_str());
    ::SetDlgItemTextA(m_hWnd, kPaths, paths.c_str());
    ::SetDlgItemTextA(m_hWnd, kNeeded, FrbPackageSizeText(m_nNeeded).c_str());
    fnShowFree();
    // FALSE tells the system not to set the default focus itself.
    return FALSE;
}

// Shows the current directory with its text selected, so that typing replaces it.
void CFilePackageDlg::fnShowFolder() {
    const std::string cwd = CurrentDirectory().substr(0, 512);
    ::SetDlgItemTextA(m_hWnd, kFolder, cwd.c_str());
    ::SendDlgItemMessageA(m_hWnd, kFolder, EM_SETSEL, 0, -1);
}

void CFilePackageDlg::fnShowFree() {
    // An unknown size is displayed as 0, but m_nFree keeps -1, and OnOK then skips the space
    // check.
    m_nFree = FrbPackageFreeSpaceHook()(CurrentDirectory());
    ::SetDlgItemTextA(m_hWnd, kFree,
                      FrbPackageSizeText(m_nFree < 0 ? 0ULL : static_cast<unsigned long long>(m_nFree)).c_str());
}

void CFilePackageDlg::OnLBSelChangedNotify(UINT nIDBox, UINT iCurSel, UINT nCode) {
    // The base class goes first because the folder shown afterwards is read from the current
    // directory.
    CFrbFileDlg::OnLBSelChangedNotify(nIDBox, iCurSel, nCode);
    if (nIDBox == lst2 || nIDBox == cmb2) {
        fnShowFolder();
        // cmb2 is the drive list of the classic file dialog; the free space is asked for again
        // only when that list changes.
        if (nIDBox == cmb2)
            fnShowFree();
    }
}

// Makes the path the current directory, offering to create it when it cannot be entered. FALSE
// means the user declined or the folder could not be made or entered.
BOOL CFilePackageDlg::fnMoveTo(const std::string& path) {
    const std::string previous = CurrentDirectory();
    if (!::SetCurrentDirectory(path.c_str())) {
        if (FrbShowMessage(m_hWnd, 24009, MB_OKCANCEL | MB_ICONQUESTION, path.c_str()) != IDOK)
            return FALSE;
        std::error_code ec;
        // create_directories also returns false when the folder already exists, so an existing
        // folder that cannot be entered ends in the same message.
        if (!std::filesystem::create_directories(path, ec) || !::SetCurrentDirectory(path.c_str())) {
            FrbShowMessage(m_hWnd, 21021, MB_OK | MB_ICONEXCLAMATION, path.c_str());
            return FALSE;
        }
    }
    // The folder lists follow through the file dialog's own OK.
    std::string target = path;
    if (!IsDirectory(path)) {
        ::MessageBeep(0);
        ::SetCurrentDirectory(previous.c_str());
        target = previous;
    }
    ::SetDlgItemTextA(m_hWnd, edt1, target.c_str());
    // The base version is called by name: it takes the folder in edt1 as a place to go, while this
    // class's own OnOK would start the checks again. The field is emptied afterwards so that no
    // name is left in it.
    CFrbFileDlg::OnOK();
    ::SetDlgItemTextA(m_hWnd, edt1, "");
    fnShowFolder();
    fnShowFree();
    return TRUE;
}

void CFilePackageDlg::OnOK() {
    // Taken at each OK, even when the dialog then stays open.
    m_nMode = ::IsDlgButtonChecked(m_hWnd, kCopy) == BST_CHECKED ? 1 : 0;
    char typed[257] = {0};
    ::GetDlgItemTextA(m_hWnd, kFolder, typed, sizeof typed);
    char full[513] = {0};
    // Any absolute path is a folder here; there are no drive letters.
    if (!typed[0] || !::GetFullPathName(typed, sizeof full, full, nullptr) || full[0] != '/')
        return;
    std::string path = full;
    // Trailing slashes go, so that "/data/pack/" equals the current directory "/data/pack"; the
    // size test keeps the root "/" itself.
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    // Another folder is only visited. Its free space is then on display before a second OK accepts
    // it.
    if (path != CurrentDirectory()) {
        fnMoveTo(path);
        return;
    }
    // The free space is checked only when it is known.
    if (m_nFree >= 0 && static_cast<unsigned long long>(m_nFree) < m_nNeeded) {
        c32SetDLLErrInfo(nullptr, 4010, 2, kModule, 1, 5);
        zlShowErrMessage(m_hWnd);
        zlSetEditFocus(m_hWnd, kFolder);
        return;
    }
    // The current directory can have been deleted meanwhile, so its existence is checked again and
    // it is offered for creation.
    if (!IsDirectory(path)) {
        if (FrbShowMessage(m_hWnd, 24009, MB_OKCANCEL | MB_ICONQUESTION, path.c_str()) != IDOK)
            return;
        std::error_code ec;
        if (!std::filesystem::create_directories(path, ec)) {
            FrbShowMessage(m_hWnd, 21020, MB_OK | MB_ICONEXCLAMATION, path.c_str());
            return;
        }
    }
    if (!CanWriteIn(path)) {
        FrbShowMessage(m_hWnd, 21020, MB_OK | MB_ICONEXCLAMATION, path.c_str());
        zlSetEditFocus(m_hWnd, kFolder);
        return;
    }
    // The folder and the done mark are set only here, after every check has passed.
    m_strFolder = path;
    m_bDone = 1;
    EndDialog(IDOK);
}
