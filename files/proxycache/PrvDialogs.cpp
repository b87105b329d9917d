// The Preview page (template 5751) for a host's preferences sheet, and the
// Preview Files Manager dialog (template 5752).

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "files/proxycache/CzPrvFileMgr.h"
#include "files/proxycache/Pfm.h"
#include "platform/kernel/Locale.h"
#include "platform/kernel/Memory.h"
#include "platform/kernel/Modules.h"
#include "platform/kernel/Paths.h"
#include "platform/kernel/Profile.h"
#include "platform/mfc/CException.h"
#include "platform/suite/z32brows/Z32Brows.h"
#include "platform/suite/z32comm/ErrInfo.h"
#include "platform/suite/zfccomm/Messages.h"
#include "platform/user/User.h"
#include "platform/user/controls/ListView.h"
#include "platform/user/controls/UpDown.h"

namespace {

// Shows and edits the manager's data in two dialogs. On the Preview page InitPage fills the
// controls from m_folders, CheckPage tests them and keeps texts and boxes in the one PageState,
// and ConfirmPage moves that state into m_folders and writes the settings, so a check has to come
// before the confirmation. The Preview Files Manager dialog lives on a ManagerState that
// pfmShowFreePFDialog holds on its stack and g_dialog points to. FillList makes one Item per
// listed project and stores its address in the list row, and DeleteItems and Sort find their way
// from row to project through that address.
enum : int {
    // page 5751
    IDC_USE1 = 20,
    IDC_USE2 = 21,
    IDC_LIMITCHECK = 24,
    // The ids of folders 2 to 4 run on as 27 to 29, their boxes as 21 to 23 and their browse
    // buttons as 61 to 63. The code adds an index to the first of each, so the template has to
    // keep them consecutive.
    IDC_FOLDER2 = 27,
    IDC_LIMIT = 30,
    IDC_TOTAL = 43,
    IDC_FOLDER1 = 44,
    IDC_DRIVES = 46,
    IDC_SPIN = 50,
    IDC_BROWSE2 = 61,
    // dialog 5752
    IDC_USEDTOTAL = 42,
    IDC_PLACEHOLDER = 55,
    IDC_LIST = 56,
    IDC_DELETE = 60,
    // The same number as IDC_BROWSE2; the two belong to different templates and never meet in one
    // dialog procedure.
    IDC_DELETEALL = 61,
    IDC_HELPBUTTON = 1038,
    // texts
    IDS_COLUMN_NAME = 41851,
    IDS_DRIVE = 41854,
    IDS_KB = 41855,
    IDS_MB = 41856,
    IDS_MAXIMUM = 41861,
    IDS_USED = 41862,
    IDS_LIMIT = 41871,
    IDS_NOFOLDER = 41872,
    IDS_MISSING = 41873,
    IDS_NOTLOCAL = 41874,
    IDS_UNDELETABLE = 41875,
};

std::string Format(int id, const std::string& text) {
    std::string pattern = PfmText(id);
    // Sized from both texts, so a long path is not cut. The pattern may take one string and
    // nothing else.
    std::vector<char> out(pattern.size() + text.size() + 64);
    std::snprintf(out.data(), out.size(), pattern.c_str(), text.c_str());
    return out.data();
}

std::string Format(int id, long long number) {
    std::string pattern = PfmText(id);
    char out[512];
    // The pattern takes an int, so the number has to fit in one.
    std::snprintf(out, sizeof out, pattern.c_str(), static_cast<int>(number));
    return out;
}

void Show(HWND owner, const std::string& text) {
    zlShowMessageText(owner, MB_OK | MB_ICONEXCLAMATION, text.c_str());
}

std::string ItemText(HWND dialog, int id) {
    char text[1024] = {0};
    GetDlgItemTextA(dialog, id, text, sizeof text);
    return text;
}

// The drive list: one line per fixed drive with its free MB; the first is
// selected. Returns the free KB of all of them.
ULONGLONG FillDrives(HWND dialog, const CzPrvFolders& folders) {
    HWND list = GetDlgItem(dialog, IDC_DRIVES);
    // Emptied first because UpdateTotals fills the list again after each deletion run.
    SendMessage(list, CB_RESETCONTENT, 0, 0);
    ULONGLONG total = 0;
    for (const std::string& root : folders.drives) {
        ULONGLONG kb = 0;
        // The result can be ignored: a drive that cannot be asked gives 0 KB and is still listed.
        PfmFreeKB(root, &kb);
        total += kb;
        std::string pattern = PfmText(IDS_DRIVE);
        char line[1200];
        // The pattern takes the root first and the MB second. PfmFreeKB caps at 0xFFFFFFFF KB, so
        // the MB figure is at most 4194303 and fits an int.
        std::snprintf(line, sizeof line, pattern.c_str(), root.c_str(), static_cast<int>(kb / 1024));
        SendMessage(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(line));
    }
    SendMessage(list, CB_SETCURSEL, 0, 0);
    return total;
}

// ---- the Preview page ---------------------------------------------------------------------

struct PageState {
    std::string texts[3]; // folders 2 to 4 as last checked
    unsigned flags = 0;   // folder 1 = 1, 2 = 2, 3 = 4, 4 = 8
    int totalMB = 0;
};

// One state for the process, kept between messages and calls. Two pages open at the same time
// would share it.
PageState& Page() {
    static PageState state;
    return state;
}

void InitPage(HWND page) {
    CzPrvFileMgr* m = PfmManager();
    if (!m)
        return;
    CzPrvFolders& f = m->m_folders;
    std::string first = PfmNative(f.folder[0]);
    struct stat st {};
    // Folder 1 is tested in its native form but shown as stored. When it does not exist, "C:" is
    // shown in its place.
    std::string shown = stat(first.c_str(), &st) == 0 && S_ISDIR(st.st_mode) ? f.folder[0] : std::string("C:");
    // The separator follows the style of the path: "C:" gets a backslash, "/tmp" a slash.
    shown += (shown.size() >= 2 && shown[1] == ':') ? "\\" : "/";
    SetDlgItemTextA(page, IDC_FOLDER1, shown.c_str());
    PageState& s = Page();
    s.flags = 0;
    for (int i = 0; i < 4; ++i) {
        // The edits first: their change notices set the boxes, which the
        // settings then decide.
        if (i > 0) {
            SetDlgItemTextA(page, IDC_FOLDER2 + i - 1, f.folder[i].c_str());
            s.texts[i - 1] = f.folder[i];
        }
        if (f.use[i])
            s.flags |= 1u << i;
    }
    for (int i = 0; i < 4; ++i)
        CheckDlgButton(page, IDC_USE1 + i, f.use[i] ? BST_CHECKED : BST_UNCHECKED);
    // The measured sum also replaces the manager's own total.
    f.nTotalFreeKB = FillDrives(page, f);
    s.totalMB = static_cast<int>(std::min<ULONGLONG>(f.nTotalFreeKB / 1024, 0x7FFFFFFF));
    SetDlgItemTextA(page, IDC_TOTAL, Format(IDS_MAXIMUM, s.totalMB).c_str());
    SendDlgItemMessage(page, IDC_SPIN, UDM_SETRANGE32, 1, s.totalMB);
    // Shown in whole MB and never above the total: 5120 KB gives 5, and 1536 KB gives 1.
    SetDlgItemInt(page, IDC_LIMIT, static_cast<UINT>(std::min(f.nLimitKB / 1024, s.totalMB)), FALSE);
    // Has to follow the limit's text, whose change notice ticks this box.
    CheckDlgButton(page, IDC_LIMITCHECK, f.bLimit ? BST_CHECKED : BST_UNCHECKED);
}

int LimitValue(HWND page, BOOL* ok) {
    // Read as a signed number, so that "-5" arrives as a value below 1 and not as unreadable text;
    // ok is FALSE for what is no number.
    return static_cast<int>(GetDlgItemInt(page, IDC_LIMIT, ok, TRUE));
}

// The apply check: 0 when the page is valid, else the control at fault
// after its message was shown.
int CheckPage(HWND page) {
    PageState& s = Page();
    unsigned flags = 0;
    for (int i = 0; i < 4; ++i)
        if (IsDlgButtonChecked(page, IDC_USE1 + i) == BST_CHECKED)
            flags |= 1u << i;
    for (int i = 0; i < 3; ++i) {
        std::string text = ItemText(page, IDC_FOLDER2 + i);
        // Text i belongs to folder i + 2, whose flag is 2 shifted by i: the text of folder 3 has i
        // = 1 and flag 4. Folders without a tick are not tested, and a ticked empty one passes,
        // since ConfirmPage turns it off.
        if ((flags & (2u << i)) && !text.empty()) {
            int local = PfmLocalFolder(text);
            if (local != 1) {
                Show(page, Format(local < 0 ? IDS_MISSING : IDS_NOTLOCAL, text));
                return IDC_FOLDER2 + i;
            }
        }
        // Texts are kept one by one as they pass, but the flags only after all three did, so a
        // refused folder leaves the earlier flags in place.
        s.texts[i] = text;
    }
    s.flags = flags;
    if (!flags) {
        Show(page, PfmText(IDS_NOFOLDER));
        return IDC_USE1;
    }
    BOOL ok = FALSE;
    int value = LimitValue(page, &ok);
    bool boxSet = IsDlgButtonChecked(page, IDC_LIMITCHECK) == BST_CHECKED;
    bool valid = ok && value >= 1 && value <= s.totalMB;
    // A number of 0 or less is accepted while the limit box is clear, and ConfirmPage then stores
    // 1024 KB. With the box ticked the same number is refused, and text that is no number is
    // refused either way.
    if (!valid && !(ok && value <= 0 && !boxSet)) {
        Show(page, Format(IDS_LIMIT, s.totalMB));
        return IDC_LIMIT;
    }
    return 0;
}

// The host's OK: 0 when the settings were taken, else the control at fault.
int ConfirmPage(HWND page) {
    CzPrvFileMgr* m = PfmManager();
    if (!m)
        return 0;
    // Folder texts and flags come from the last CheckPage; only the limit is read from the
    // controls again.
    PageState& s = Page();
    BOOL ok = FALSE;
    int value = LimitValue(page, &ok);
    bool boxSet = IsDlgButtonChecked(page, IDC_LIMITCHECK) == BST_CHECKED;
    if (boxSet && (!ok || value < 1 || value > s.totalMB)) {
        Show(page, Format(IDS_LIMIT, s.totalMB));
        return IDC_LIMIT;
    }
    CzPrvFolders& f = m->m_folders;
    f.bLimit = boxSet ? TRUE : FALSE;
    // The page works in MB and the manager in KB: 300 is stored as 307200.
    f.nLimitKB = ok && value > 0 ? value * 1024 : 1024;
    for (int i = 0; i < 4; ++i)
        f.use[i] = (s.flags & (1u << i)) ? TRUE : FALSE;
    for (int i = 0; i < 3; ++i) {
        std::string text = s.texts[i];
        // Ending separators are dropped, so "d:\cache\" is stored as "d:\cache". A lone separator
        // stays.
        while (!text.empty() && (text.back() == '\\' || text.back() == '/') && text.size() > 1)
            text.pop_back();
        f.folder[i + 1] = text;
        // A folder without a path cannot be used, even when its box was ticked.
        if (text.empty())
            f.use[i + 1] = FALSE;
    }
    m->WriteSettings();
    return 0;
}

void Answer(HWND page, LONG_PTR result) {
    // The dialog procedure's return value only says that a message was handled. What the sender
    // gets back has to be placed here, and the procedure then returns TRUE.
    SetWindowLongPtr(page, DWLP_MSGRESULT, result);
}

INT_PTR CALLBACK PreviewPageProc(HWND page, UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case WM_INITDIALOG:
        InitPage(page);
        return TRUE;
    case WM_COMMAND: {
        int id = LOWORD(wParam), code = HIWORD(wParam);
        if (code == EN_CHANGE && ((id >= IDC_FOLDER2 && id <= IDC_FOLDER2 + 2) || id == IDC_LIMIT)) {
            // The box follows its text: edit 28 leads to box 22. Typing ticks the box and emptying
            // the edit clears it, also when the program itself sets the text.
            int box = id == IDC_LIMIT ? IDC_LIMITCHECK : IDC_USE2 + (id - IDC_FOLDER2);
            CheckDlgButton(page, box, ItemText(page, id).empty() ? BST_UNCHECKED : BST_CHECKED);
            return TRUE;
        }
        if (code == BN_CLICKED && id >= IDC_USE2 && id <= IDC_USE2 + 2) {
            // A tick on a folder without a path is taken back at once.
            if (ItemText(page, IDC_FOLDER2 + (id - IDC_USE2)).empty())
                CheckDlgButton(page, id, BST_UNCHECKED);
            return TRUE;
        }
        if (code == BN_CLICKED && id >= IDC_BROWSE2 && id <= IDC_BROWSE2 + 2) {
            // Null when no folder was chosen. The memory handed over is locked for reading and
            // freed here in every case.
            if (HGLOBAL chosen = zbBrowseFolder(page, nullptr)) {
                if (const char* text = static_cast<const char*>(GlobalLock(chosen))) {
                    // Setting the text raises the change notice, which ticks the folder's box.
                    SetDlgItemTextA(page, IDC_FOLDER2 + (id - IDC_BROWSE2), text);
                    GlobalUnlock(chosen);
                }
                GlobalFree(chosen);
            }
            return TRUE;
        }
        if (id == 10) { // the host's apply check
            int bad = CheckPage(page);
            Answer(page, bad);
            return TRUE;
        }
        if (id == IDOK) {
            int bad = ConfirmPage(page);
            // Success is answered with 1. The one control ConfirmPage can name is 30, so the two
            // answers cannot be confused.
            Answer(page, bad ? bad : TRUE);
            return TRUE;
        }
        return FALSE;
    }
    case WM_NOTIFY: {
        const NMHDR* hdr = reinterpret_cast<const NMHDR*>(lParam);
        if (hdr->code == PSN_KILLACTIVE) {
            int bad = CheckPage(page);
            if (bad)
                SetFocus(GetDlgItem(page, bad));
            // TRUE keeps the sheet on this page, with the focus on the control at fault.
            Answer(page, bad ? TRUE : FALSE);
            return TRUE;
        }
        if (hdr->code == PSN_APPLY) {
            int bad = CheckPage(page);
            // Runs only after a passed check, which has just filled the state taken over here.
            if (!bad)
                bad = ConfirmPage(page);
            if (bad)
                SetFocus(GetDlgItem(page, bad));
            // PSNRET_INVALID stops the apply and brings the sheet back to this page.
            Answer(page, bad ? PSNRET_INVALID : PSNRET_NOERROR);
            return TRUE;
        }
        if (hdr->code == PSN_HELP) {
            PfmNotify(1, nullptr);
            return TRUE;
        }
        return FALSE;
    }
    default:
        return FALSE;
    }
}

// ---- the Preview Files Manager dialog ---------------------------------------------------------

struct Item {
    // The item holds copies, not a pointer to the project, so it stays readable when the project
    // goes away. Stream name and check word together give the project id, see IdOf.
    std::string streamName;
    WORD check = 0;
    std::string fileName;
    ULONGLONG kb = 0;
    SYSTEMTIME lastUse {};
};

struct ManagerState {
    HWND list = nullptr;
    // The row last reported as changed. Sort and DeleteItems adjust it when rows move or vanish.
    int focused = 0;
    BOOL deleted = FALSE;
    // Rows hold the plain addresses of these items. Through the pointers an item stays where it is
    // when the vector grows, and it lives on until the dialog is over, even after its row was
    // deleted.
    std::vector<std::unique_ptr<Item>> items;
};

// Set only while the dialog runs, which also lets pfmShowFreePFDialog refuse a second one.
ManagerState* g_dialog = nullptr;

std::string Grouped(ULONGLONG n) {
    char separator[8] = {0};
    GetProfileString("intl", "sThousand", ",", separator, sizeof separator);
    std::string digits = std::to_string(n), out;
    // The length of the first group: 1234567 has 7 digits, so "1" comes first, then "234" and
    // "567". For 6 digits the remainder is 0 and the first group takes 3, otherwise the text would
    // start with a separator.
    int lead = static_cast<int>(digits.size() % 3);
    if (lead == 0)
        lead = 3;
    out = digits.substr(0, static_cast<size_t>(lead));
    for (size_t i = static_cast<size_t>(lead); i < digits.size(); i += 3)
        out += separator + digits.substr(i, 3);
    return out;
}

std::string SizeText(ULONGLONG kb) {
    // Up to 99999 KB the size stays in KB. Above that it is rounded to the nearest MB: 100000 KB
    // plus 512, divided by 1024, gives 98.
    if (kb <= 99999)
        return Grouped(kb) + " " + PfmText(IDS_KB);
    return Grouped((kb + 512) / 1024) + " " + PfmText(IDS_MB);
}

std::string WhenText(const SYSTEMTIME& utc) {
    FILETIME ft {}, local {};
    // Starts as the UTC time, which is what gets shown when a conversion to local time fails.
    SYSTEMTIME t = utc;
    if (SystemTimeToFileTime(&utc, &ft) && FileTimeToLocalFileTime(&ft, &local))
        FileTimeToSystemTime(&local, &t);
    char date[64] = {0}, time[64] = {0};
    GetDateFormat(LOCALE_USER_DEFAULT, DATE_SHORTDATE, &t, nullptr, date, sizeof date);
    GetTimeFormat(LOCALE_USER_DEFAULT, 0, &t, "hh':'mm':'ss tt", time, sizeof time);
    return std::string(date) + " " + time;
}

std::string WithoutFolder(const std::string& path) {
    size_t cut = path.find_last_of("\\/");
    return cut == std::string::npos ? path : path.substr(cut + 1);
}

int IdOf(const Item& item) {
    // The stream name is the slot plus 100 in hexadecimal. "66" is 102, so slot 2; with the check
    // word 0x1234 the id becomes 0x00021234, slot in the high half and check word in the low.
    unsigned long number = std::strtoul(item.streamName.c_str(), nullptr, 16);
    int slot = static_cast<int>(number) - 100;
    return static_cast<int>((static_cast<unsigned>(slot) << 16) | item.check);
}

CzProject* ProjectOf(const Item& item) {
    CzPrvFileMgr* m = PfmManager();
    // Looked up by id on every use, so no project pointer is kept in the dialog.
    return m ? m->Find(IdOf(item)) : nullptr;
}

void UpdateButtons(HWND dialog) {
    ManagerState& s = *g_dialog;
    int count = static_cast<int>(SendMessage(s.list, LVM_GETITEMCOUNT, 0, 0));
    int selected = static_cast<int>(SendMessage(s.list, LVM_GETSELECTEDCOUNT, 0, 0));
    EnableWindow(GetDlgItem(dialog, IDC_DELETE), selected > 0);
    EnableWindow(GetDlgItem(dialog, IDC_DELETEALL), count > 0);
}

void UpdateTotals(HWND dialog) {
    CzPrvFileMgr* m = PfmManager();
    ULONGLONG used = m ? m->UsedKB() : 0;
    SetDlgItemTextA(dialog, IDC_USEDTOTAL, Format(IDS_USED, SizeText(used)).c_str());
    // Deleting files changes the free space too, so the drive list is measured again.
    if (m)
        FillDrives(dialog, m->m_folders);
}

bool FillList() {
    ManagerState& s = *g_dialog;
    CzPrvFileMgr* m = PfmManager();
    // No manager means an empty list, not a failure; false is kept for a row that could not be
    // inserted.
    if (!m)
        return true;
    // Rows first appear in the order of the manager's recency list. Slots without a project object
    // are passed over.
    for (int slot : m->m_recency) {
        CzProject* p = m->m_slots[static_cast<size_t>(slot)]->m_pProject;
        if (!p)
            continue;
        // Whole KB, rounded down: a project with less than 1024 bytes of files gives 0 and is left
        // out.
        ULONGLONG kb = p->FileBytes() / 1024;
        if (kb == 0)
            continue;
        auto item = std::make_unique<Item>();
        item->streamName = p->m_strStreamName.GetString();
        item->check = m->m_slots[static_cast<size_t>(slot)]->m_wCheck;
        item->fileName = p->m_strFileName.GetString();
        item->kb = kb;
        item->lastUse = p->m_stLastUse;
        std::string name = WithoutFolder(item->fileName), size = SizeText(kb), when = WhenText(item->lastUse);
        LVITEMA lv {};
        lv.mask = LVIF_TEXT | LVIF_PARAM;
        // One item is stored per inserted row, so their number is also the index of the next row.
        lv.iItem = static_cast<int>(s.items.size());
        lv.pszText = const_cast<char*>(name.c_str());
        // The row gets the address now, but the item joins the vector only after the insertion
        // worked; on failure it is released here.
        lv.lParam = reinterpret_cast<LPARAM>(item.get());
        int at = static_cast<int>(SendMessage(s.list, LVM_INSERTITEM, 0, reinterpret_cast<LPARAM>(&lv)));
        if (at < 0)
            return false;
        LVITEMA sub {};
        sub.iSubItem = 1;
        sub.pszText = const_cast<char*>(size.c_str());
        SendMessage(s.list, LVM_SETITEMTEXT, static_cast<WPARAM>(at), reinterpret_cast<LPARAM>(&sub));
        sub.iSubItem = 2;
        sub.pszText = const_cast<char*>(when.c_str());
        SendMessage(s.list, LVM_SETITEMTEXT, static_cast<WPARAM>(at), reinterpret_cast<LPARAM>(&sub));
        s.items.push_back(std::move(item));
    }
    return true;
}

BOOL InitManagerDialog(HWND dialog) {
    ManagerState& s = *g_dialog;
    HWND placeholder = GetDlgItem(dialog, IDC_PLACEHOLDER);
    RECT r {};
    GetWindowRect(placeholder, &r);
    // Turns the screen rectangle into dialog coordinates, taking it as two points. The hidden
    // placeholder thus decides where the list goes and how large it is.
    MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&r), 2);
    ShowWindow(placeholder, SW_HIDE);
    s.list = CreateWindowExA(WS_EX_CLIENTEDGE, WC_LISTVIEWA, "",
                             WS_CHILD | WS_VISIBLE | WS_TABSTOP | LVS_REPORT | LVS_SHOWSELALWAYS, r.left, r.top,
                             r.right - r.left, r.bottom - r.top, dialog, reinterpret_cast<HMENU>(IDC_LIST),
                             PfmModule(), nullptr);
    if (!s.list) {
        c32SetDLLErrInfo(nullptr, 1001, 2, PFM_MODULE, 30, 1);
        EndDialog(dialog, IDCANCEL);
        return FALSE;
    }
    // A control created by hand does not get the dialog's font by itself.
    SendMessage(s.list, WM_SETFONT, static_cast<WPARAM>(SendMessage(dialog, WM_GETFONT, 0, 0)), FALSE);
    const int width = (r.right - r.left) / 3;
    for (int c = 0; c < 3; ++c) {
        // The three column titles are consecutive texts, 41851 to 41853.
        std::string title = PfmText(IDS_COLUMN_NAME + c);
        LVCOLUMNA col {};
        col.mask = LVCF_FMT | LVCF_WIDTH | LVCF_TEXT | LVCF_SUBITEM;
        col.fmt = c == 1 ? LVCFMT_RIGHT : LVCFMT_LEFT;
        col.cx = width;
        col.pszText = const_cast<char*>(title.c_str());
        col.iSubItem = c;
        SendMessage(s.list, LVM_INSERTCOLUMN, static_cast<WPARAM>(c), reinterpret_cast<LPARAM>(&col));
    }
    if (!FillList()) {
        c32SetDLLErrInfo(nullptr, 1001, 2, PFM_MODULE, 30, 2);
        EndDialog(dialog, IDCANCEL);
        return FALSE;
    }
    UpdateTotals(dialog);
    UpdateButtons(dialog);
    if (SendMessage(s.list, LVM_GETITEMCOUNT, 0, 0) == 0) {
        SetFocus(GetDlgItem(dialog, IDOK));
        // FALSE keeps the dialog manager from moving the focus just set; with rows present it
        // picks the first control itself.
        return FALSE;
    }
    return TRUE;
}

void SelectItem(HWND list, int index) {
    LVITEMA state {};
    state.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
    state.state = LVIS_SELECTED | LVIS_FOCUSED;
    SendMessage(list, LVM_SETITEMSTATE, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&state));
}

void DeleteItems(HWND dialog, bool all) {
    ManagerState& s = *g_dialog;
    CzPrvFileMgr* m = PfmManager();
    // Remembered because the button that started the deletion may be disabled by the time it ends.
    HWND focus = GetFocus();
    int index = -1;
    while (true) {
        // The search begins behind the given index, so -1 starts at the first row.
        index = static_cast<int>(
            SendMessage(s.list, LVM_GETNEXTITEM, static_cast<WPARAM>(index), all ? LVNI_ALL : LVNI_SELECTED));
        if (index < 0)
            break;
        LVITEMA lv {};
        lv.mask = LVIF_PARAM;
        lv.iItem = index;
        SendMessage(s.list, LVM_GETITEM, 0, reinterpret_cast<LPARAM>(&lv));
        const Item* item = reinterpret_cast<const Item*>(lv.lParam);
        // The id and the file name must still belong together, since a slot may hold another
        // project by now.
        if (!item || !m || pfmCheckProjectID(IdOf(*item), item->fileName.c_str()) != 1)
            continue; // no longer that project: left in the list with its files
        // One failure ends the whole run. Rows removed before it stay removed, and this project's
        // row stays.
        if (!m->DeleteFiles(ProjectOf(*item))) {
            Show(dialog, Format(IDS_UNDELETABLE, item->fileName));
            break;
        }
        SendMessage(s.list, LVM_DELETEITEM, static_cast<WPARAM>(index), 0);
        s.deleted = TRUE;
        // After row 1 of three is deleted, the old row 2 is row 1. Going back to 0 makes the next
        // search find it; without this it would be skipped.
        index -= 1; // the next item moved up
    }
    int count = static_cast<int>(SendMessage(s.list, LVM_GETITEMCOUNT, 0, 0));
    // With row 4 focused and 3 rows left this gives 2. The inner max keeps the upper bound at 0
    // for an empty list, because std::clamp needs bounds in order.
    s.focused = std::clamp(s.focused, 0, std::max(count - 1, 0));
    if (count > 0)
        SelectItem(s.list, s.focused);
    UpdateTotals(dialog);
    UpdateButtons(dialog);
    // A disabled window cannot take the focus. It then goes to the button for deleting all while
    // rows remain, else to OK.
    if (focus && IsWindowEnabled(focus))
        SetFocus(focus);
    else
        SetFocus(GetDlgItem(dialog, count ? IDC_DELETEALL : IDOK));
}

int CALLBACK CompareItems(LPARAM a, LPARAM b, LPARAM column) {
    // The list view passes the rows' stored addresses and, as third value, the column that Sort
    // sent along. Column 0 compares the full file names, folders included, byte by byte.
    const Item& x = *reinterpret_cast<const Item*>(a);
    const Item& y = *reinterpret_cast<const Item*>(b);
    switch (column) {
    case 0:
        return std::strcmp(x.fileName.c_str(), y.fileName.c_str());
    case 1:
        return x.kb < y.kb ? -1 : x.kb > y.kb ? 1 : 0;
    default: {
        // Converted first, because a SYSTEMTIME has no order of its own while two FILETIMEs
        // compare as plain numbers.
        FILETIME fx {}, fy {};
        SystemTimeToFileTime(&x.lastUse, &fx);
        SystemTimeToFileTime(&y.lastUse, &fy);
        return CompareFileTime(&fx, &fy);
    }
    }
}

void Sort(int column) {
    ManagerState& s = *g_dialog;
    LVITEMA lv {};
    lv.mask = LVIF_PARAM;
    lv.iItem = s.focused;
    // Sorting changes row numbers, so the focused row is remembered by its item's address; 0 when
    // there is no such row.
    LPARAM focusedItem = SendMessage(s.list, LVM_GETITEM, 0, reinterpret_cast<LPARAM>(&lv)) ? lv.lParam : 0;
    SendMessage(s.list, LVM_SORTITEMS, static_cast<WPARAM>(column), reinterpret_cast<LPARAM>(&CompareItems));
    if (focusedItem) {
        LVFINDINFOA find {};
        find.flags = LVFI_PARAM;
        find.lParam = focusedItem;
        // Searches from the first row for that address, to learn where the focused item ended up.
        int at = static_cast<int>(SendMessage(s.list, LVM_FINDITEM, static_cast<WPARAM>(-1),
                                              reinterpret_cast<LPARAM>(&find)));
        if (at >= 0)
            s.focused = at;
    }
}

void ShowHelp(HWND dialog) {
    char module[MAX_PATH] = {0};
    GetModuleFileName(nullptr, module, sizeof module);
    // The help file carries the name of the host's program, as a null module means the running
    // executable. The part behind ">" names the help window to open.
    std::string file = kn::ChangeExtension(module, ".hlp") + ">d";
    WinHelp(dialog, file.c_str(), HELP_CONTEXT, 5752);
}

INT_PTR CALLBACK ManagerDialogProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case WM_INITDIALOG:
        return InitManagerDialog(dialog);
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case IDC_DELETE:
            DeleteItems(dialog, false);
            return TRUE;
        case IDC_DELETEALL:
            DeleteItems(dialog, true);
            return TRUE;
        case IDC_HELPBUTTON:
            ShowHelp(dialog);
            return TRUE;
        case IDOK:
        case IDCANCEL:
            // Closing either way gives the same dialog result. What counts for the caller is the
            // deleted flag.
            EndDialog(dialog, IDOK);
            return TRUE;
        default:
            return FALSE;
        }
    case WM_NOTIFY: {
        const NMHDR* hdr = reinterpret_cast<const NMHDR*>(lParam);
        if (hdr->idFrom != IDC_LIST)
            return FALSE;
        const NMLISTVIEW* lv = reinterpret_cast<const NMLISTVIEW*>(lParam);
        if (hdr->code == LVN_COLUMNCLICK) {
            Sort(lv->iSubItem);
            return TRUE;
        }
        if (hdr->code == LVN_ITEMCHANGED) {
            // An index of -1 reports a change to all rows at once and names no row to remember.
            if (lv->iItem >= 0)
                g_dialog->focused = lv->iItem;
            UpdateButtons(dialog);
            return TRUE;
        }
        return FALSE;
    }
    default:
        return FALSE;
    }
}

} // namespace

int pfmGetFoldersTemplate(HINSTANCE* phModule, int* pnTemplate, char* pszTitle, DLGPROC* pfnProc) {
    if (!PfmManager())
        return 0;
    if (phModule)
        *phModule = PfmModule();
    if (pnTemplate)
        *pnTemplate = 5751;
    if (pszTitle) {
        // Emptied first, so that a missing text leaves a valid empty title.
        pszTitle[0] = 0;
        LoadString(PfmModule(), 41910, pszTitle, MAX_PATH);
    }
    if (pfnProc)
        *pfnProc = PreviewPageProc;
    return 1;
}

int pfmShowFreePFDialog(HWND hParent) {
    // There is room for one dialog state, so a second call while the dialog is open gives 0.
    if (!PfmManager() || g_dialog)
        return 0;
    ManagerState state;
    // The dialog is modal: the call below returns only after it has closed, so the state on this
    // stack outlives each use. The pointer must be cleared before the function returns.
    g_dialog = &state;
    HCURSOR old = SetCursor(LoadCursor(nullptr, IDC_WAIT));
    DialogBoxParamA(PfmModule(), MAKEINTRESOURCE(5752), hParent, ManagerDialogProc, 0);
    SetCursor(old);
    g_dialog = nullptr;
    // A dialog that could not be opened leaves the flag unset and also gives 0.
    return state.deleted ? 1 : 0;
}
