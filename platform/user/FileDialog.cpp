// The file open and save dialogs: the Explorer style, with an optional
// child below its controls, and the old style, whose template (the
// program's or the window layer's) is the whole dialog, with the folders in
// a list of their own and a hook that sees every message.

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "platform/base/Strings.h"
#include "platform/kernel/Files.h"
#include "platform/user/CommonDialogIds.h"
#include "platform/user/CommonDialogInternal.h"
#include "platform/user/CommonDialogs.h"
#include "platform/user/Dialogs.h"
#include "platform/user/Input.h"
#include "platform/user/Resources.h"
#include "platform/user/Window.h"
#include "platform/user/controls/Button.h"
#include "platform/user/controls/ComboBox.h"
#include "platform/user/controls/Edit.h"
#include "platform/user/controls/ListBox.h"

namespace fs = std::filesystem;

namespace kn::user {

// Runs the file open and save dialogs, and holds the error code, record check and template choice
// that the common dialogs share. RunFileDialog checks the caller's record, builds a FileDialog on
// its stack and passes its address to a modal dialog, whose procedure keeps it in DWLP_USER. A
// change of folder or filter goes through Fill, which rebuilds the lists and the vectors their row
// numbers index. OK leads to Accept, which checks the typed names, lets the hook refuse and has
// Answer fill the caller's record. Failures leave a code, one per thread, for
// CommDlgExtendedError.
thread_local DWORD g_commonDialogError = 0;

// Returns true when the record can be used. Otherwise it sets the error code first, so a caller
// just returns its own failure value. A wrong size is reported ahead of a missing hook.
bool CheckDialogRecord(bool sizeRight, bool hookAsked, const void* hook) {
    if (!sizeRight)
        g_commonDialogError = CDERR_STRUCTSIZE;
    else if (hookAsked && !hook)
        g_commonDialogError = CDERR_NOHOOK;
    else
        return true;
    return false;
}

// Picks the caller's template or the built-in one with the id `own`. On false the error code is
// set and `out` is left as it was.
bool ChooseDialogTemplate(bool callersOwn, HINSTANCE instance, LPCSTR name, int own, DialogTemplate* out) {
    if (!callersOwn) {
        // The address of this very function stands for the module that holds the built-in
        // templates.
        out->instance = kn::InstanceOfAddress(reinterpret_cast<const void*>(&ChooseDialogTemplate));
        out->name = MAKEINTRESOURCEA(own);
        return true;
    }
    // The caller's template is looked up here, before a window exists, so that a bad name gets its
    // own error code instead of a general creation failure.
    if (!instance)
        g_commonDialogError = CDERR_NOHINSTANCE;
    else if (!FindResourceA(instance, name, RT_DIALOG))
        g_commonDialogError = CDERR_FINDRESFAILURE;
    else {
        out->instance = instance;
        out->name = name;
        return true;
    }
    return false;
}

} // namespace kn::user

using kn::user::g_commonDialogError;

namespace {

// One row of the file type combo: the text shown and the patterns behind it, already split at the
// semicolons.
struct Filter {
    std::string text;
    std::vector<std::string> patterns;
};

// One row of the file list. The name is kept bare; the brackets around a folder are added when
// Fill shows it.
struct Entry {
    std::string name;
    bool folder = false;
};

// The state of one running dialog. It lives on the stack of RunFileDialog, which is enough because
// the dialog is modal and ends before that function returns.
struct FileDialog {
    // The caller's record, used in place: flags, filter index and answer are written straight into
    // it.
    OPENFILENAMEA* ofn = nullptr;
    bool save = false;
    // An absolute path. From WM_INITDIALOG on it is kept in the form Normal gives, without a
    // trailing slash except for "/".
    std::string folder;
    // In the order of the rows of cmb1, and never empty while the dialog runs, as RunFileDialog
    // adds a "*.*" filter when there is none.
    std::vector<Filter> filters;
    int filter = 0; // the chosen one, from 0
    // Parallel to the rows of lst1: a selected row number is used directly as an index here, so
    // both must be rebuilt together.
    std::vector<Entry> entries;
    // The extension without its dot. It starts as the caller's and CDM_SETDEFEXT can replace it.
    std::string defExt;
    // The Explorer style child made for a hook or template; null in the old style, where Notify
    // therefore does nothing.
    HWND child = nullptr;
    std::string title;
    // Old style: the folder list's entries (full paths), and the registered
    // messages the hook gets.
    bool oldStyle = false;
    // Parallel to the rows of lst2, which show just the last part of each path after the first
    // row.
    std::vector<std::string> folders;
    UINT selChangeMessage = 0;
    UINT fileOkMessage = 0;
};

// Gives null for messages that arrive before WM_INITDIALOG has stored the pointer, so callers must
// test it.
FileDialog* DialogData(HWND dlg) {
    return reinterpret_cast<FileDialog*>(GetWindowLongPtrA(dlg, DWLP_USER));
}

// The hook of an old-style dialog, which sees the dialog's own messages.
LPOFNHOOKPROC OldStyleHook(const FileDialog* d) {
    // The hook pointer counts only when OFN_ENABLEHOOK is set; without the flag the field may hold
    // anything.
    return d->oldStyle && (d->ofn->Flags & OFN_ENABLEHOOK) ? d->ofn->lpfnHook : nullptr;
}

// Old style: tells the hook that the selection of list or combo `id` changed.
void SelectionChanged(HWND dlg, FileDialog* d, int id, int index) {
    // The row goes in the low word of lParam and the kind of change in the high word.
    if (LPOFNHOOKPROC hook = OldStyleHook(d))
        hook(dlg, d->selChangeMessage, static_cast<WPARAM>(id),
             MAKELPARAM(static_cast<WORD>(index), static_cast<WORD>(CD_LBSELCHANGE)));
}

// The error_code form is used so that a missing or unreadable path gives false instead of an
// exception inside a window procedure.
bool IsFolder(const std::string& path) {
    std::error_code ec;
    return fs::is_directory(path, ec);
}

bool Exists(const std::string& path) {
    std::error_code ec;
    return fs::exists(path, ec);
}

// An absolute name replaces the folder: "/clips" and "a.avi" give "/clips/a.avi", while "/clips"
// and "/tmp/b" give "/tmp/b".
std::string Join(const std::string& folder, const std::string& name) {
    if (!name.empty() && name[0] == '/')
        return name;
    if (folder.empty() || folder.back() == '/')
        return folder + name;
    return folder + "/" + name;
}

// Works on the text alone, without asking the disk: "/a/b/.." becomes "/a/" and then "/a". The
// size test keeps the slash of the root, and an empty path becomes "/".
std::string Normal(const std::string& path) {
    std::string p = fs::path(path).lexically_normal().string();
    while (p.size() > 1 && p.back() == '/')
        p.pop_back();
    return p.empty() ? "/" : p;
}

// Case-insensitive match of a name against a pattern with '*' and '?'.
bool Matches(const char* pattern, const char* name) {
    for (; *pattern; ++pattern, ++name) {
        if (*pattern == '*') {
            // A run of stars means the same as one, and skipping it spares needless recursion.
            while (pattern[1] == '*')
                ++pattern;
            if (!pattern[1])
                return true;
            // Tries the rest of the pattern at each remaining position. For "*.avi" and "clip.AVI"
            // the attempts at "clip.AVI" to "p.AVI" fail and the one at ".AVI" succeeds. The empty
            // tail needs no try, since the rest of the pattern wants at least one character.
            for (const char* n = name; *n; ++n)
                if (Matches(pattern + 1, n))
                    return true;
            return false;
        }
        if (!*name)
            return false;
        // The casts matter: tolower is undefined for negative values, which a plain char can hold
        // for bytes above 127.
        if (*pattern != '?' && std::tolower(static_cast<unsigned char>(*pattern)) !=
                                   std::tolower(static_cast<unsigned char>(*name)))
            return false;
    }
    // The pattern is used up, so the name must be too; otherwise "a.c" would match "a.cpp".
    return *name == 0;
}

// "*.*" matches names without a dot too, as the platform takes it.
bool MatchesAny(const std::vector<std::string>& patterns, const std::string& name) {
    for (const std::string& p : patterns)
        if (p == "*.*" || p == "*" || Matches(p.c_str(), name.c_str()))
            return true;
    return false;
}

// Splits at semicolons and trims spaces, so " *.avi; *.mpg" gives "*.avi" and "*.mpg". Empty
// pieces are dropped.
std::vector<std::string> SplitPatterns(const std::string& text) {
    std::vector<std::string> out;
    std::string cur;
    // The added semicolon flushes the last pattern through the same branch as the others.
    for (char c : text + ";") {
        if (c == ';') {
            size_t a = cur.find_first_not_of(' '), b = cur.find_last_not_of(' ');
            if (a != std::string::npos)
                out.push_back(cur.substr(a, b - a + 1));
            cur.clear();
        } else {
            cur += c;
        }
    }
    return out;
}

// Pairs of null-terminated strings, ending with an empty one.
std::vector<Filter> ReadFilters(const char* p) {
    std::vector<Filter> out;
    if (!p)
        return out;
    // The count bounds the walk to 1000 pairs if the closing empty string does not turn up.
    for (int guard = 0; *p && guard < 1000; ++guard) {
        Filter f;
        f.text = p;
        // Steps over the text and its null. For "Clips" that is 6 bytes, which lands on the
        // patterns.
        p += f.text.size() + 1;
        // A text with no patterns after it ends the list and takes all files.
        if (!*p) {
            f.patterns = {"*.*"};
            out.push_back(f);
            break;
        }
        f.patterns = SplitPatterns(p);
        p += std::strlen(p) + 1;
        out.push_back(f);
    }
    return out;
}

// The filter's own extension when it names exactly one ("*.avi").
std::string FilterExtension(const FileDialog& d) {
    if (d.filter < 0 || d.filter >= static_cast<int>(d.filters.size()))
        return {};
    // Just the first pattern is looked at: "*.avi;*.mpg" gives "avi".
    const std::vector<std::string>& p = d.filters[static_cast<size_t>(d.filter)].patterns;
    if (p.empty() || p[0].size() < 3 || p[0].compare(0, 2, "*.") != 0)
        return {};
    std::string ext = p[0].substr(2);
    // A wildcard is no extension to append, so "*.*" gives an empty string here and the default
    // extension can take over.
    if (ext.find_first_of("*?") != std::string::npos)
        return {};
    return ext;
}

// Sends a CDN_ notification to the child dialog and, if asked, hands back its reply. Without a
// child `*result` keeps its value, so the caller must set it beforehand.
void Notify(HWND dlg, FileDialog* d, UINT code, LRESULT* result = nullptr) {
    if (!d->child)
        return;
    // The structure is on the stack, which is enough because SendMessageA returns after the child
    // has handled it.
    OFNOTIFYA n{};
    n.hdr.hwndFrom = dlg;
    n.hdr.idFrom = 0;
    n.hdr.code = code;
    n.lpOFN = d->ofn;
    n.pszFile = d->ofn->lpstrFile;
    LRESULT r = SendMessageA(d->child, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&n));
    if (result)
        *result = r;
}

std::string EditText(HWND dlg) {
    HWND edit = GetDlgItem(dlg, edt1);
    int n = GetWindowTextLengthA(edit);
    // One byte more than the text length, for the terminating null that GetWindowTextA writes.
    std::vector<char> buf(static_cast<size_t>(n) + 1, 0);
    GetWindowTextA(edit, buf.data(), n + 1);
    return buf.data();
}

// Fills the folder combo and the list with the current folder.
void Fill(HWND dlg, FileDialog* d) {
    HWND combo = GetDlgItem(dlg, cmb2);
    SendMessageA(combo, CB_RESETCONTENT, 0, 0);
    std::vector<std::string> chain;
    // Walks up to the root, which is its own parent. For "/a/b" the chain is "/a/b", "/a", "/";
    // the combo gets it reversed, with the root first.
    for (fs::path p = d->folder;; p = p.parent_path()) {
        chain.push_back(p.string());
        if (p == p.parent_path() || p.string().empty())
            break;
    }
    for (auto it = chain.rbegin(); it != chain.rend(); ++it)
        SendMessageA(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(it->c_str()));
    // The current folder is the last row added, so for "/a/b" row 2 is selected.
    SendMessageA(combo, CB_SETCURSEL, chain.size() - 1, 0);

    d->entries.clear();
    std::vector<Entry> folders, files;
    std::error_code ec;
    bool hidden = d->ofn->Flags & OFN_FORCESHOWHIDDEN;
    // A named vector, since `patterns` is a reference and must have something that lives as long
    // as it does.
    const std::vector<std::string> all{"*.*"};
    const std::vector<std::string>& patterns =
        d->filter >= 0 && d->filter < static_cast<int>(d->filters.size())
            ? d->filters[static_cast<size_t>(d->filter)].patterns
            : all;
    // With the error_code forms a folder that cannot be read gives an empty or shorter list
    // instead of an exception.
    for (fs::directory_iterator it(d->folder, ec), end; !ec && it != end; it.increment(ec)) {
        std::string name = it->path().filename().string();
        // Names that start with a dot are left out, folders too, unless OFN_FORCESHOWHIDDEN is
        // set.
        if (!hidden && !name.empty() && name[0] == '.')
            continue;
        std::error_code e2;
        // Folders skip the pattern test, otherwise a "*.avi" filter would leave no way to move
        // down.
        if (it->is_directory(e2))
            folders.push_back({name, true});
        else if (MatchesAny(patterns, name))
            files.push_back({name, false});
    }
    auto byName = [](const Entry& a, const Entry& b) { return lstrcmpi(a.name.c_str(), b.name.c_str()) < 0; };
    std::sort(folders.begin(), folders.end(), byName);
    std::sort(files.begin(), files.end(), byName);
    if (d->oldStyle) {
        // The folders above, the folder itself, then its sub-folders.
        HWND list = GetDlgItem(dlg, lst2);
        SendMessageA(list, LB_RESETCONTENT, 0, 0);
        // For "/a/b" with a sub-folder "c" the paths are "/", "/a", "/a/b" and "/a/b/c".
        d->folders.assign(chain.rbegin(), chain.rend());
        for (const Entry& f : folders)
            d->folders.push_back(Join(d->folder, f.name));
        for (size_t i = 0; i < d->folders.size(); ++i) {
            // The first row is the root, whose filename part is empty, so it is shown as its whole
            // path.
            std::string shown = i == 0 ? d->folders[i] : fs::path(d->folders[i]).filename().string();
            SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(shown.c_str()));
        }
        // The chain comes first in this list too, so its last row is the current folder.
        SendMessageA(list, LB_SETCURSEL, chain.size() - 1, 0);
        SetDlgItemTextA(dlg, stc1, d->folder.c_str());
    } else {
        // The directory iterator does not report "..", so it is added by hand, except at the root.
        // The old style has the parents in its folder list instead.
        if (d->folder != "/")
            d->entries.push_back({"..", true});
        d->entries.insert(d->entries.end(), folders.begin(), folders.end());
    }
    // Files follow the folders in both styles, and the loop below adds the rows in this same
    // order, which keeps row numbers valid as indexes.
    d->entries.insert(d->entries.end(), files.begin(), files.end());
    HWND list = GetDlgItem(dlg, lst1);
    SendMessageA(list, LB_RESETCONTENT, 0, 0);
    for (const Entry& e : d->entries) {
        std::string shown = e.folder ? "[" + e.name + "]" : e.name;
        SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(shown.c_str()));
    }
}

// The one way to move to another folder once the dialog is up. The new path is stored before Fill
// and the notification, so a hook that asks for the folder gets the new one.
void ChangeFolder(HWND dlg, FileDialog* d, const std::string& folder) {
    // The argument may refer to an element of d->folders, which Fill replaces, so it must be read
    // before Fill runs.
    d->folder = Normal(folder);
    // The old style works in the current folder.
    if (d->oldStyle)
        SetCurrentDirectory(d->folder.c_str());
    Fill(dlg, d);
    Notify(dlg, d, CDN_FOLDERCHANGE);
}

int Box(HWND dlg, FileDialog* d, const std::string& text, UINT style) {
    return MessageBoxA(dlg, text.c_str(), d->title.c_str(), style);
}

// Splits the name field: one name, or several quoted ones.
std::vector<std::string> Names(const std::string& text, bool multi) {
    std::vector<std::string> out;
    // With quotes, text outside them is ignored: "a.avi" "b.avi" in the field gives two names.
    // Without OFN_ALLOWMULTISELECT quotes are ordinary characters of the one name.
    if (multi && text.find('"') != std::string::npos) {
        size_t i = 0;
        while ((i = text.find('"', i)) != std::string::npos) {
            size_t j = text.find('"', i + 1);
            // An opening quote without a partner ends the search; the names found so far are kept.
            if (j == std::string::npos)
                break;
            // An empty pair of quotes gives no name.
            if (j > i + 1)
                out.push_back(text.substr(i + 1, j - i - 1));
            i = j + 1;
        }
        return out;
    }
    size_t a = text.find_first_not_of(' '), b = text.find_last_not_of(' ');
    if (a != std::string::npos)
        out.push_back(text.substr(a, b - a + 1));
    return out;
}

bool HasExtension(const std::string& name) {
    size_t slash = name.rfind('/');
    size_t dot = name.rfind('.');
    // The dot must come after the last slash and have something behind it: "/a.b/clip" and "clip."
    // have no extension, while ".profile" counts as having one.
    return dot != std::string::npos && (slash == std::string::npos || dot > slash) && dot + 1 < name.size();
}

std::string WithDefaultExtension(FileDialog* d, const std::string& name) {
    // Nothing is added unless the caller or CDM_SETDEFEXT gave a default extension. A caller's
    // empty string is enough to let the filter's own extension be added.
    if (d->defExt.empty() && !d->ofn->lpstrDefExt)
        return name;
    if (HasExtension(name))
        return name;
    // The chosen filter goes before the default: with "*.avi" chosen and a default of "mpg",
    // "clip" becomes "clip.avi". Under "*.*" it becomes "clip.mpg".
    std::string ext = FilterExtension(*d);
    if (ext.empty())
        ext = d->defExt;
    return ext.empty() ? name : name + "." + ext;
}

// The path the name field gives now (its first name for several).
std::string CurrentPath(HWND dlg, FileDialog* d) {
    std::vector<std::string> names = Names(EditText(dlg), (d->ofn->Flags & OFN_ALLOWMULTISELECT) != 0);
    // With an empty field the folder itself is the answer.
    if (names.empty())
        return d->folder;
    return Join(d->folder, names[0]);
}

// Writes the answer into the caller's record; false (with the error set)
// when its buffer is too small.
bool Answer(FileDialog* d, const std::string& folder, const std::vector<std::string>& files) {
    OPENFILENAMEA* ofn = d->ofn;
    std::string out;
    WORD offset = 0, extension = 0;
    if (files.size() == 1) {
        out = Join(folder, files[0]);
        size_t slash = out.rfind('/');
        // The offsets count from the start of the buffer. For "/clips/a.avi" the name starts at 7
        // and the extension at 9.
        offset = static_cast<WORD>(slash == std::string::npos ? 0 : slash + 1);
        size_t dot = out.rfind('.');
        // A name without an extension gets the position of the terminating null.
        extension = static_cast<WORD>(dot != std::string::npos && dot > slash ? dot + 1 : out.size());
        out.push_back('\0');
    } else {
        // Several names become the folder, then each name, each closed by a null, and one more
        // null at the end. For "/clips" the first name is at offset 7.
        out = folder;
        out.push_back('\0');
        offset = static_cast<WORD>(out.size());
        for (const std::string& f : files) {
            out += f;
            out.push_back('\0');
        }
        out.push_back('\0');
    }
    // The size already includes the nulls, so an answer that fills the buffer exactly is accepted.
    if (!ofn->lpstrFile || out.size() > ofn->nMaxFile) {
        // The size needed goes in the first two bytes.
        if (ofn->lpstrFile && ofn->nMaxFile >= 2) {
            // The size has to fit in 16 bits, so larger ones are given as 65535.
            WORD need = static_cast<WORD>(std::min<size_t>(out.size(), 0xFFFF));
            std::memcpy(ofn->lpstrFile, &need, 2);
        }
        g_commonDialogError = FNERR_BUFFERTOOSMALL;
        return false;
    }
    std::memcpy(ofn->lpstrFile, out.data(), out.size());
    ofn->nFileOffset = offset;
    ofn->nFileExtension = extension;
    // The title is the bare name of the first file. lstrcpyn cuts it to the buffer and still ends
    // it with a null.
    if (ofn->lpstrFileTitle && ofn->nMaxFileTitle > 0)
        lstrcpyn(ofn->lpstrFileTitle, fs::path(Join(folder, files[0])).filename().string().c_str(),
                 static_cast<int>(ofn->nMaxFileTitle));
    // The caller's index counts from 1, ours from 0.
    ofn->nFilterIndex = static_cast<DWORD>(d->filter + 1);
    std::string ext = HasExtension(files[0]) ? files[0].substr(files[0].rfind('.') + 1) : "";
    // Compares with the extension in the caller's record, not with one set later through
    // CDM_SETDEFEXT. Case does not count, and without a default the flag is cleared.
    if (ofn->lpstrDefExt && lstrcmpi(ext.c_str(), ofn->lpstrDefExt) != 0)
        ofn->Flags |= OFN_EXTENSIONDIFFERENT;
    else
        ofn->Flags &= ~static_cast<DWORD>(OFN_EXTENSIONDIFFERENT);
    return true;
}

// The OK button: checks the names as the flags ask and ends the dialog.
void Accept(HWND dlg, FileDialog* d) {
    OPENFILENAMEA* ofn = d->ofn;
    std::vector<std::string> names = Names(EditText(dlg), (ofn->Flags & OFN_ALLOWMULTISELECT) != 0);
    if (names.empty()) {
        // With a folder selected in the list, OK opens it.
        int sel = static_cast<int>(SendMessageA(GetDlgItem(dlg, lst1), LB_GETCURSEL, 0, 0));
        if (sel >= 0 && sel < static_cast<int>(d->entries.size()) &&
            d->entries[static_cast<size_t>(sel)].folder)
            ChangeFolder(dlg, d, Join(d->folder, d->entries[static_cast<size_t>(sel)].name));
        return;
    }
    if (names.size() == 1) {
        std::string path = Join(d->folder, names[0]);
        // A folder name moves there; a pattern becomes the filter of the list.
        if (IsFolder(path)) {
            ChangeFolder(dlg, d, path);
            SetDlgItemTextA(dlg, edt1, "");
            return;
        }
        if (names[0].find_first_of("*?") != std::string::npos) {
            // A pattern after a folder ("/clips/*.avi") moves there first.
            std::string pattern = names[0];
            const size_t slash = pattern.find_last_of('/');
            if (slash != std::string::npos) {
                const std::string where = Join(d->folder, pattern.substr(0, slash + 1));
                if (!IsFolder(where)) {
                    Box(dlg, d, names[0] + "\nPath does not exist.\nCheck the path and try again.",
                        MB_OK | MB_ICONEXCLAMATION);
                    return;
                }
                ChangeFolder(dlg, d, where);
                pattern = pattern.substr(slash + 1);
                // The folder has been entered, so the field keeps just the pattern; a second OK
                // would otherwise apply the folder part again.
                SetDlgItemTextA(dlg, edt1, pattern.c_str());
            }
            Filter typed{pattern, SplitPatterns(pattern)};
            // The typed pattern is in the filter list just while Fill runs. The combo has no row
            // for it, so it is removed again and the index is taken back from the combo. The next
            // Fill thus uses the chosen file type.
            d->filters.push_back(typed);
            d->filter = static_cast<int>(d->filters.size()) - 1;
            Fill(dlg, d);
            d->filters.pop_back();
            d->filter = static_cast<int>(SendMessageA(GetDlgItem(dlg, cmb1), CB_GETCURSEL, 0, 0));
            return;
        }
    }
    std::vector<std::string> files;
    std::string folder = d->folder;
    for (const std::string& n : names) {
        // The checks work on the name with its default extension, so "clip" is looked for as
        // "clip.avi" when that is what would be returned.
        std::string path = Join(d->folder, WithDefaultExtension(d, n));
        std::string parent = fs::path(path).parent_path().string();
        if ((ofn->Flags & OFN_PATHMUSTEXIST) && !IsFolder(parent.empty() ? "/" : parent)) {
            Box(dlg, d, n + "\nPath does not exist.\nCheck the path and try again.",
                MB_OK | MB_ICONEXCLAMATION);
            return;
        }
        if (!d->save && (ofn->Flags & OFN_FILEMUSTEXIST) && !Exists(path)) {
            Box(dlg, d, n + "\nFile not found.\nPlease verify the correct file name was given.",
                MB_OK | MB_ICONEXCLAMATION);
            return;
        }
        // Asked for each existing file when saving; any reply but Yes goes back to the dialog.
        if (d->save && (ofn->Flags & OFN_OVERWRITEPROMPT) && Exists(path) &&
            Box(dlg, d, fs::path(path).filename().string() + " already exists.\nDo you want to replace it?",
                MB_YESNO | MB_ICONEXCLAMATION) != IDYES)
            return;
        if (names.size() == 1) {
            // A single name may carry its own folder: "sub/a.avi" typed in "/clips" gives the
            // folder "/clips/sub" and the file "a.avi".
            folder = Normal(parent.empty() ? "/" : parent);
            files.push_back(fs::path(path).filename().string());
        } else {
            // Several names share one folder in the answer, so each is kept relative to it:
            // "sub/a.avi" stays "sub/a.avi".
            files.push_back(fs::path(path).lexically_relative(d->folder).string());
        }
    }
    // The hook may still refuse: an Explorer-style child before the answer
    // is written, an old-style hook after.
    LRESULT refuse = 0;
    Notify(dlg, d, CDN_FILEOK, &refuse);
    if (refuse)
        return;
    // The check box is hidden under OFN_HIDEREADONLY, and the caller's OFN_READONLY bit is then
    // left alone.
    if (!(ofn->Flags & OFN_HIDEREADONLY)) {
        if (IsDlgButtonChecked(dlg, chx1))
            ofn->Flags |= OFN_READONLY;
        else
            ofn->Flags &= ~static_cast<DWORD>(OFN_READONLY);
    }
    if (!Answer(d, folder, files)) {
        // Answer has already set the error code, which RunFileDialog keeps when it sees -1.
        EndDialog(dlg, -1);
        return;
    }
    // This hook gets the filled record, so it can look at the chosen path; a nonzero reply keeps
    // the dialog open.
    if (LPOFNHOOKPROC hook = OldStyleHook(d))
        if (hook(dlg, d->fileOkMessage, 0, reinterpret_cast<LPARAM>(ofn)))
            return;
    if (!(ofn->Flags & OFN_NOCHANGEDIR))
        SetCurrentDirectory(folder.c_str());
    EndDialog(dlg, IDOK);
}

// Puts the hook's child dialog below the standard controls.
void PlaceChild(HWND dlg, HWND child) {
    RECT dc, cc;
    GetClientRect(dlg, &dc);
    GetWindowRect(child, &cc);
    // All sizes are read before anything moves, because the old client bottom is where the child
    // goes.
    int cw = cc.right - cc.left, ch = cc.bottom - cc.top;
    SetWindowPos(child, HWND_BOTTOM, 0, dc.bottom, cw, ch, SWP_NOACTIVATE);
    RECT wr;
    GetWindowRect(dlg, &wr);
    // The dialog widens only if the child is wider. With a client width of 400 and a child of 450
    // by 80, it grows by 50 across and 80 down.
    int grow = std::max(0, cw - static_cast<int>(dc.right));
    SetWindowPos(dlg, nullptr, 0, 0, wr.right - wr.left + grow, wr.bottom - wr.top + ch,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    // Shown without being activated, so the focus stays with the dialog.
    ShowWindow(child, SW_SHOWNA);
}

// Serves a child that has a template but no hook of its own.
INT_PTR CALLBACK PlainChildProc(HWND, UINT message, WPARAM, LPARAM) {
    return message == WM_INITDIALOG;
}

// A dialog procedure returns whether it handled the message; the real result for the sender has to
// go through DWLP_MSGRESULT.
LRESULT Result(HWND dlg, LRESULT value) {
    SetWindowLongPtrA(dlg, DWLP_MSGRESULT, value);
    return TRUE;
}

// Returns the size needed with the null, whether or not it copied. "clip" needs 5: a buffer of 4
// stays untouched and the reply is 5, so a sender can ask with a null buffer first.
LRESULT CopyOut(HWND dlg, const std::string& text, WPARAM size, LPARAM buffer) {
    LRESULT need = static_cast<LRESULT>(text.size()) + 1;
    if (buffer && size >= static_cast<WPARAM>(need))
        std::memcpy(reinterpret_cast<char*>(buffer), text.c_str(), text.size() + 1);
    return Result(dlg, need);
}

INT_PTR CALLBACK FileDialogProc(HWND dlg, UINT message, WPARAM wParam, LPARAM lParam) {
    FileDialog* d = DialogData(dlg);
    // WM_INITDIALOG is held back from the old-style hook here; it gets that message further down,
    // once the controls are filled, with the caller's record as lParam.
    if (d && message != WM_INITDIALOG)
        if (LPOFNHOOKPROC hook = OldStyleHook(d)) {
            // A nonzero reply means that the hook dealt with the message, and the code below is
            // skipped.
            if (UINT_PTR r = hook(dlg, message, wParam, lParam))
                return static_cast<INT_PTR>(r);
            if (!(d = DialogData(dlg)))
                return FALSE;
        }
    switch (message) {
    case WM_INITDIALOG: {
        d = reinterpret_cast<FileDialog*>(lParam);
        // Stored before the controls are touched, because changing them can send messages back to
        // this procedure.
        SetWindowLongPtrA(dlg, DWLP_USER, lParam);
        OPENFILENAMEA* ofn = d->ofn;
        SetWindowTextA(dlg, d->title.c_str());
        if (d->save)
            SetDlgItemTextA(dlg, IDOK, "&Save");
        if (ofn->Flags & OFN_HIDEREADONLY)
            ShowWindow(GetDlgItem(dlg, chx1), SW_HIDE);
        else
            CheckDlgButton(dlg, chx1, (ofn->Flags & OFN_READONLY) ? BST_CHECKED : BST_UNCHECKED);
        if (!(ofn->Flags & OFN_SHOWHELP))
            ShowWindow(GetDlgItem(dlg, pshHelp), SW_HIDE);
        HWND types = GetDlgItem(dlg, cmb1);
        for (const Filter& f : d->filters)
            SendMessageA(types, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(f.text.c_str()));
        SendMessageA(types, CB_SETCURSEL, static_cast<WPARAM>(d->filter), 0);
        // The name given, without its folder.
        if (ofn->lpstrFile && ofn->lpstrFile[0]) {
            // A full path such as "/clips/a.avi" leaves "a.avi" in the field. A folder leaves it
            // empty, as it can only serve as the starting place.
            std::string given = ofn->lpstrFile;
            if (given.find('/') != std::string::npos && !IsFolder(given))
                given = fs::path(given).filename().string();
            else if (IsFolder(given))
                given.clear();
            SetDlgItemTextA(dlg, edt1, given.c_str());
        }
        // A trailing slash would make Fill list the folder twice, since the parent of "/clips/" is
        // "/clips".
        d->folder = Normal(d->folder);
        Fill(dlg, d);
        if (d->oldStyle) {
            SetFocus(GetDlgItem(dlg, edt1));
            SendDlgItemMessageA(dlg, edt1, EM_SETSEL, 0, -1);
            if (LPOFNHOOKPROC hook = OldStyleHook(d))
                hook(dlg, WM_INITDIALOG, wParam, reinterpret_cast<LPARAM>(ofn));
            // FALSE tells the dialog manager to keep the focus that was set here.
            return FALSE;
        }
        if ((ofn->Flags & (OFN_ENABLEHOOK | OFN_ENABLETEMPLATE)) && (ofn->Flags & OFN_EXPLORER)) {
            DLGPROC proc =
                (ofn->Flags & OFN_ENABLEHOOK) ? reinterpret_cast<DLGPROC>(ofn->lpfnHook) : PlainChildProc;
            if (ofn->Flags & OFN_ENABLETEMPLATE)
                d->child = CreateDialogParamA(ofn->hInstance, ofn->lpTemplateName, dlg, proc,
                                              reinterpret_cast<LPARAM>(ofn));
            else
                d->child = CreateDialogParamA(
                    kn::InstanceOfAddress(reinterpret_cast<const void*>(&FileDialogProc)),
                    MAKEINTRESOURCEA(IDD_KN_FILECHILD), dlg, proc, reinterpret_cast<LPARAM>(ofn));
            // The child is part of what the caller asked for, so without it the whole dialog
            // fails.
            if (!d->child) {
                g_commonDialogError = CDERR_DIALOGFAILURE;
                EndDialog(dlg, -1);
                return TRUE;
            }
            PlaceChild(dlg, d->child);
            // Sent after d->child is set and placed; the Fill above ran too early for the child to
            // hear of it.
            Notify(dlg, d, CDN_INITDONE);
            Notify(dlg, d, CDN_FOLDERCHANGE);
            Notify(dlg, d, CDN_SELCHANGE);
        }
        SetFocus(GetDlgItem(dlg, edt1));
        SendDlgItemMessageA(dlg, edt1, EM_SETSEL, 0, -1);
        return FALSE;
    }
    case WM_COMMAND:
        if (!d)
            return FALSE;
        switch (LOWORD(wParam)) {
        case IDOK:
            Accept(dlg, d);
            return TRUE;
        case IDCANCEL:
            // RunFileDialog turns this into FALSE with the error code still 0, which is how a
            // caller tells cancelling from failing.
            EndDialog(dlg, IDCANCEL);
            return TRUE;
        case pshHelp:
            Notify(dlg, d, CDN_HELP);
            return TRUE;
        case cmb1:
            if (HIWORD(wParam) == CBN_SELCHANGE) {
                // The rows were added in the order of d->filters, so the row number is the index.
                d->filter = static_cast<int>(SendMessageA(GetDlgItem(dlg, cmb1), CB_GETCURSEL, 0, 0));
                // Written before the notification, so the hook finds the new type in the record.
                d->ofn->nFilterIndex = static_cast<DWORD>(d->filter + 1);
                Fill(dlg, d);
                Notify(dlg, d, CDN_TYPECHANGE);
                SelectionChanged(dlg, d, cmb1, d->filter);
            }
            return TRUE;
        case cmb2:
            if (HIWORD(wParam) == CBN_SELCHANGE) {
                HWND combo = GetDlgItem(dlg, cmb2);
                int sel = static_cast<int>(SendMessageA(combo, CB_GETCURSEL, 0, 0));
                char path[1024] = {0};
                // The comparison leaves room for the null: a path of 1023 characters fits, a
                // longer one is ignored.
                if (sel >= 0 &&
                    SendMessageA(combo, CB_GETLBTEXTLEN, sel, 0) < static_cast<LRESULT>(sizeof(path))) {
                    SendMessageA(combo, CB_GETLBTEXT, sel, reinterpret_cast<LPARAM>(path));
                    ChangeFolder(dlg, d, path);
                    // `sel` is still right after the refill: the folder picked is an ancestor or
                    // the folder itself, so it ends the new chain at the same row.
                    SelectionChanged(dlg, d, cmb2, sel);
                }
            }
            return TRUE;
        case lst1: {
            int sel = static_cast<int>(SendMessageA(GetDlgItem(dlg, lst1), LB_GETCURSEL, 0, 0));
            // Covers the -1 that the list gives when no row is selected.
            if (sel < 0 || sel >= static_cast<int>(d->entries.size()))
                return TRUE;
            // A copy, because ChangeFolder rebuilds d->entries and a reference would dangle.
            Entry e = d->entries[static_cast<size_t>(sel)];
            if (HIWORD(wParam) == LBN_SELCHANGE && !e.folder) {
                // The field is filled first, so a hook that asks for the name during the
                // notification gets the new one.
                SetDlgItemTextA(dlg, edt1, e.name.c_str());
                Notify(dlg, d, CDN_SELCHANGE);
                SelectionChanged(dlg, d, lst1, sel);
            } else if (HIWORD(wParam) == LBN_DBLCLK) {
                // For ".." the joined path ends in "/..", which Normal resolves to the parent. For
                // a file, Accept takes the name from the field, not from this row.
                if (e.folder)
                    ChangeFolder(dlg, d, Join(d->folder, e.name));
                else
                    Accept(dlg, d);
            }
            return TRUE;
        }
        case lst2: {
            // A double click opens a folder of the old style's folder list.
            int sel = static_cast<int>(SendMessageA(GetDlgItem(dlg, lst2), LB_GETCURSEL, 0, 0));
            if (sel < 0 || sel >= static_cast<int>(d->folders.size()))
                return TRUE;
            if (HIWORD(wParam) == LBN_DBLCLK) {
                ChangeFolder(dlg, d, d->folders[static_cast<size_t>(sel)]);
                // The list has been refilled. In "/a" with sub-folders "c" and "d", "d" is row 3;
                // once opened it is row 2, and that is what the hook is told.
                sel = static_cast<int>(SendMessageA(GetDlgItem(dlg, lst2), LB_GETCURSEL, 0, 0));
            }
            if (HIWORD(wParam) == LBN_DBLCLK || HIWORD(wParam) == LBN_SELCHANGE)
                SelectionChanged(dlg, d, lst2, sel);
            return TRUE;
        }
        default:
            return FALSE;
        }
    // In the three CDM_GET messages wParam is the size of the sender's buffer and lParam its
    // address.
    case CDM_GETSPEC:
        return d ? CopyOut(dlg, EditText(dlg), wParam, lParam) : FALSE;
    case CDM_GETFILEPATH:
        return d ? CopyOut(dlg, CurrentPath(dlg, d), wParam, lParam) : FALSE;
    case CDM_GETFOLDERPATH:
        return d ? CopyOut(dlg, d->folder, wParam, lParam) : FALSE;
    case CDM_SETCONTROLTEXT:
        SetDlgItemTextA(dlg, static_cast<int>(wParam), reinterpret_cast<const char*>(lParam));
        return Result(dlg, 0);
    case CDM_HIDECONTROL:
        ShowWindow(GetDlgItem(dlg, static_cast<int>(wParam)), SW_HIDE);
        return Result(dlg, 0);
    case CDM_SETDEFEXT:
        if (d)
            d->defExt = lParam ? reinterpret_cast<const char*>(lParam) : "";
        return Result(dlg, 0);
    default:
        return FALSE;
    }
}

BOOL RunFileDialog(LPOPENFILENAMEA ofn, bool save) {
    // Cleared first, so that the code afterwards speaks of this call and not an earlier one.
    g_commonDialogError = 0;
    // The arguments are worked out before the call, so each one tests `ofn` for null itself. Both
    // the full and the older, shorter record size are accepted.
    if (!kn::user::CheckDialogRecord(ofn && (ofn->lStructSize == sizeof(OPENFILENAMEA) ||
                                             ofn->lStructSize == OPENFILENAME_SIZE_VERSION_400A),
                                     ofn && (ofn->Flags & OFN_ENABLEHOOK),
                                     ofn ? reinterpret_cast<const void*>(ofn->lpfnHook) : nullptr))
        return FALSE;
    if (!ofn->lpstrFile || ofn->nMaxFile == 0) {
        g_commonDialogError = CDERR_INITIALIZATION;
        return FALSE;
    }
    // Old style (without OFN_EXPLORER, a hook or template asks for it): the
    // caller's template is the whole dialog; Explorer style: its child.
    const bool oldStyle =
        !(ofn->Flags & OFN_EXPLORER) && (ofn->Flags & (OFN_ENABLEHOOK | OFN_ENABLETEMPLATE));
    kn::user::DialogTemplate tmpl;
    // This call checks the caller's template in both styles. In the Explorer style it is then
    // replaced below by the built-in dialog, and the caller's is used for the child. Without a
    // caller's template the id 0 is just a filler that the next step overwrites.
    if (!kn::user::ChooseDialogTemplate((ofn->Flags & OFN_ENABLETEMPLATE) != 0, ofn->hInstance,
                                        ofn->lpTemplateName, 0, &tmpl))
        return FALSE;
    if (!oldStyle || !(ofn->Flags & OFN_ENABLETEMPLATE))
        kn::user::ChooseDialogTemplate(false, nullptr, nullptr, oldStyle ? IDD_KN_FILEOLD : IDD_KN_FILEOPEN,
                                       &tmpl);
    FileDialog d;
    d.ofn = ofn;
    d.save = save;
    d.oldStyle = oldStyle;
    d.selChangeMessage = RegisterWindowMessageA(LBSELCHSTRINGA);
    d.fileOkMessage = RegisterWindowMessageA(FILEOKSTRINGA);
    d.title = ofn->lpstrTitle ? ofn->lpstrTitle : save ? "Save As" : "Open";
    d.defExt = ofn->lpstrDefExt ? ofn->lpstrDefExt : "";
    d.filters = ReadFilters(ofn->lpstrFilter);
    if (ofn->lpstrCustomFilter && ofn->lpstrCustomFilter[0] && ofn->nMaxCustFilter > 0) {
        std::vector<Filter> custom = ReadFilters(ofn->lpstrCustomFilter);
        // Just the first pair of the custom filter is taken, and it goes ahead of the others.
        if (!custom.empty())
            d.filters.insert(d.filters.begin(), custom.front());
    }
    if (d.filters.empty())
        d.filters.push_back({"", {"*.*"}});
    int index = static_cast<int>(ofn->nFilterIndex);
    // From 1 to 0 based: with three filters, 2 gives 1, while 0 and 4 fall back to the first.
    d.filter = index >= 1 && index <= static_cast<int>(d.filters.size()) ? index - 1 : 0;
    // The starting folder: the one given, the folder of the name given, or the current one.
    std::string given =
        ofn->lpstrFile[0] ? std::string(ofn->lpstrFile, strnlen(ofn->lpstrFile, ofn->nMaxFile)) : "";
    char cwd[4096] = {0};
    // Kept for two uses: completing a relative starting folder, and going back after an old-style
    // dialog.
    GetCurrentDirectory(sizeof(cwd), cwd);
    if (ofn->lpstrInitialDir && IsFolder(ofn->lpstrInitialDir))
        d.folder = ofn->lpstrInitialDir;
    else if (!given.empty() && IsFolder(given))
        d.folder = given;
    else if (given.find('/') != std::string::npos && IsFolder(fs::path(given).parent_path().string()))
        d.folder = fs::path(given).parent_path().string();
    else
        d.folder = cwd[0] ? cwd : "/";
    // "clips" given while in "/home" becomes "/home/clips"; Fill needs an absolute path to build
    // its chain up to the root.
    if (d.folder[0] != '/')
        d.folder = Join(cwd, d.folder);
    INT_PTR r = DialogBoxParamA(tmpl.instance, tmpl.name, ofn->hwndOwner, FileDialogProc,
                                reinterpret_cast<LPARAM>(&d));
    // The old style changes the current directory while the user browses, so it has to be put back
    // after Cancel as well as OK.
    if (d.oldStyle && (ofn->Flags & OFN_NOCHANGEDIR))
        SetCurrentDirectory(cwd);
    // A more exact code, such as the one for a small buffer, is kept.
    if (r == -1 && !g_commonDialogError)
        g_commonDialogError = CDERR_DIALOGFAILURE;
    return r == IDOK;
}

} // namespace

BOOL GetOpenFileNameA(LPOPENFILENAMEA ofn) {
    return RunFileDialog(ofn, false);
}

BOOL GetSaveFileNameA(LPOPENFILENAMEA ofn) {
    return RunFileDialog(ofn, true);
}

DWORD CommDlgExtendedError() {
    return g_commonDialogError;
}
