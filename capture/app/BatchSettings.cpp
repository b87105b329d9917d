// capdesk's Batch Settings dialog: the task list with its reels, marks and
// files, loaded from and saved to batch files, edited against a copy that
// only OK keeps.

#include <algorithm>
#include <cstring>
#include <filesystem>

#include "capture/app/CapDeskApp.h"
#include "capture/app/capdeskres/CapDeskRes.h"
#include "capture/app/core/Naming.h"
#include "platform/user/CommonDialogs.h"
#include "platform/user/controls/ListView.h"

using namespace capdesk;

namespace {

constexpr int kList = 290;
constexpr int kDelete = 285, kDeleteAll = 286, kLoad = 287, kSave = 288;
constexpr int kNormalSpeed = 281, kStepByStep = 282;
constexpr int kSafeFrames = 296;

struct BatchDialog {
    std::vector<BatchTask> tasks;  // the working list, in the rows' order
    int method = kNormalSpeed;
    int counter = 0;               // the naming counter when the dialog opened
};

std::string TaskFileText(const BatchTask& t) {
    std::error_code ec;
    return (std::filesystem::exists(t.file, ec) ? "*" : "") + t.file;
}

void Caption(HWND dialog, const BatchDialog& d) {
    char text[128];
    std::snprintf(text, sizeof text, LoadText(6515).c_str(), static_cast<int>(d.tasks.size()));
    SetWindowTextA(dialog, text);
}

void FillList(HWND dialog, const BatchDialog& d) {
    HWND list = GetDlgItem(dialog, kList);
    SendMessageA(list, LVM_DELETEALLITEMS, 0, 0);
    const int fmt = Cap().deck.timeFormat;
    for (size_t i = 0; i < d.tasks.size(); ++i) {
        const BatchTask& t = d.tasks[i];
        const std::string cells[4] = {t.reel, FormatTimeCode(t.markIn, fmt).substr(1),
                                      FormatTimeCode(t.markOut, fmt).substr(1), TaskFileText(t)};
        LVITEMA item{};
        item.mask = LVIF_TEXT;
        item.iItem = static_cast<int>(i);
        item.pszText = const_cast<char*>(cells[0].c_str());
        const auto row = static_cast<int>(SendMessageA(list, LVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&item)));
        for (int column = 1; column < 4; ++column) {
            LVITEMA sub{};
            sub.iSubItem = column;
            sub.pszText = const_cast<char*>(cells[column].c_str());
            SendMessageA(list, LVM_SETITEMTEXTA, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&sub));
        }
    }
    const bool any = !d.tasks.empty();
    for (int id : {kSave, kDelete, kDeleteAll})
        EnableWindow(GetDlgItem(dialog, id), any);
    Caption(dialog, d);
}

// The open or save dialog for batch files: true with the chosen path.
bool ChooseBatchFile(HWND owner, bool save, std::string* path) {
    // The filter's separator is its last character.
    std::string filter = LoadText(6506);
    const char separator = filter.empty() ? '|' : filter.back();
    // Only batch files are offered: importing an editor's project is not
    // offered by this dialog.
    size_t second = filter.find(separator);
    second = second == std::string::npos ? std::string::npos : filter.find(separator, second + 1);
    if (second != std::string::npos)
        filter.resize(second + 1);
    std::replace(filter.begin(), filter.end(), separator, '\0');
    filter.push_back('\0');
    char file[MAX_PATH] = {0};
    OPENFILENAMEA ofn{};
    ofn.lStructSize = sizeof ofn;
    ofn.hwndOwner = owner;
    ofn.lpstrFilter = filter.c_str();
    ofn.nFilterIndex = 1;
    ofn.lpstrFile = file;
    ofn.nMaxFile = sizeof file;
    ofn.lpstrDefExt = "bcf";
    ofn.Flags = OFN_HIDEREADONLY | OFN_EXPLORER | (save ? OFN_OVERWRITEPROMPT : OFN_FILEMUSTEXIST);
    const BOOL ok = save ? GetSaveFileNameA(&ofn) : GetOpenFileNameA(&ofn);
    if (!ok)
        return false;
    *path = file;
    return true;
}

std::vector<int> SelectedRows(HWND dialog) {
    std::vector<int> rows;
    HWND list = GetDlgItem(dialog, kList);
    int at = -1;
    while ((at = static_cast<int>(SendMessageA(list, LVM_GETNEXTITEM, static_cast<WPARAM>(at), LVNI_SELECTED))) >= 0)
        rows.push_back(at);
    return rows;
}

INT_PTR CALLBACK BatchSettingsProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* d = reinterpret_cast<BatchDialog*>(GetWindowLongPtr(dialog, DWLP_USER));
    switch (message) {
    case WM_INITDIALOG: {
        SetWindowLongPtr(dialog, DWLP_USER, lParam);
        d = reinterpret_cast<BatchDialog*>(lParam);
        HWND list = GetDlgItem(dialog, kList);
        SendMessageA(list, LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_FULLROWSELECT, LVS_EX_FULLROWSELECT);
        RECT client{};
        GetClientRect(list, &client);
        const int code = 80;
        const int widths[4] = {70, code, code, std::max(80, static_cast<int>(client.right) - 70 - 2 * code)};
        for (int column = 0; column < 4; ++column) {
            const std::string title = LoadText(static_cast<UINT>(8025 + column));
            LVCOLUMNA c{};
            c.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_SUBITEM;
            c.cx = widths[column];
            c.pszText = const_cast<char*>(title.c_str());
            c.iSubItem = column;
            SendMessageA(list, LVM_INSERTCOLUMNA, static_cast<WPARAM>(column), reinterpret_cast<LPARAM>(&c));
        }
        SetDlgItemInt(dialog, kSafeFrames, static_cast<UINT>(std::clamp(Cap().program.safeFrames, 0, 99)), FALSE);
        d->method = Cap().capture.mciMethod == kStepByStep ? kStepByStep : kNormalSpeed;
        CheckRadioButton(dialog, kNormalSpeed, kStepByStep, d->method);
        FillList(dialog, *d);
        return TRUE;
    }
    case WM_NOTIFY: {
        const auto* n = reinterpret_cast<const NMLISTVIEW*>(lParam);
        if (n->hdr.idFrom == kList && n->hdr.code == LVN_COLUMNCLICK && d) {
            // The rows in the column's order; Save writes them so.
            SortTasks(d->tasks, n->iSubItem);
            FillList(dialog, *d);
            return TRUE;
        }
        return FALSE;
    }
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case kLoad: {
            std::string path;
            if (!ChooseBatchFile(dialog, false, &path))
                return TRUE;
            std::vector<BatchTask> kept = Cap().tasks;
            const int safe = Cap().program.safeFrames;
            const int method = Cap().capture.mciMethod;
            if (!LoadBatchList(path)) {
                ShowMessageId(dialog, 9799);
                return TRUE;
            }
            d->tasks = Cap().tasks;
            d->method = Cap().capture.mciMethod == kStepByStep ? kStepByStep : kNormalSpeed;
            CheckRadioButton(dialog, kNormalSpeed, kStepByStep, d->method);
            SetDlgItemInt(dialog, kSafeFrames, static_cast<UINT>(Cap().program.safeFrames), FALSE);
            // The program's list changes only at OK.
            Cap().tasks = std::move(kept);
            Cap().program.safeFrames = safe;
            Cap().capture.mciMethod = method;
            FillList(dialog, *d);
            return TRUE;
        }
        case kSave: {
            std::string path;
            if (!ChooseBatchFile(dialog, true, &path))
                return TRUE;
            std::vector<BatchTask> kept = Cap().tasks;
            Cap().tasks = d->tasks;
            const int safe = Cap().program.safeFrames;
            const int method = Cap().capture.mciMethod;
            Cap().program.safeFrames = static_cast<int>(GetDlgItemInt(dialog, kSafeFrames, nullptr, FALSE));
            Cap().capture.mciMethod = d->method;
            const bool saved = SaveBatchList(path, std::string(), std::string());
            Cap().tasks = std::move(kept);
            Cap().program.safeFrames = safe;
            Cap().capture.mciMethod = method;
            if (!saved)
                ShowMessageId(dialog, 5009);
            return TRUE;
        }
        case kDelete: {
            const std::vector<int> rows = SelectedRows(dialog);
            for (auto it = rows.rbegin(); it != rows.rend(); ++it)
                d->tasks.erase(d->tasks.begin() + *it);
            FillList(dialog, *d);
            return TRUE;
        }
        case kDeleteAll:
            d->tasks.clear();
            ResetNameCounter();
            FillList(dialog, *d);
            return TRUE;
        case IDOK: {
            BOOL translated = FALSE;
            const UINT safe = GetDlgItemInt(dialog, kSafeFrames, &translated, FALSE);
            if (!translated || safe > 99) {
                ShowMessageId(dialog, 5007);
                SetFocus(GetDlgItem(dialog, kSafeFrames));
                return TRUE;
            }
            Cap().program.safeFrames = static_cast<int>(safe);
            SortTasks(d->tasks, 0);  // the run goes reel by reel
            Cap().tasks = d->tasks;
            Cap().capture.mciMethod = d->method;
            EndDialog(dialog, IDOK);
            return TRUE;
        }
        case kNormalSpeed:
        case kStepByStep:
            d->method = LOWORD(wParam);
            return TRUE;
        case IDCANCEL:
            SetNameCounter(d->counter);
            EndDialog(dialog, IDCANCEL);
            return TRUE;
        }
        break;
    }
    return FALSE;
}

}  // namespace

int OpenBatchSettings(HWND owner) {
    CapDeskState& c = Cap();
    BatchDialog d;
    d.tasks = c.tasks;
    d.counter = GetNameCounter();
    const bool wasModal = c.modal;
    c.modal = true;
    const INT_PTR r = DialogBoxParamA(CapDeskResModule(), "MCISETTING", owner, BatchSettingsProc,
                                      reinterpret_cast<LPARAM>(&d));
    c.modal = wasModal;
    if (r == IDOK)
        AfxGetApp()->WriteProfileInt(kSecCapture, "MciMathod", c.capture.mciMethod);
    return r == IDOK ? 1 : 0;
}
