// capdesk's Batch Settings dialog: the task list with its reels, marks and
// files, loaded from and saved to batch files, edited against a copy that
// only OK keeps.

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "capture/app/CapDeskApp.h"
#include "capture/app/capdeskres/CapDeskRes.h"
#include "capture/app/core/Messages.h"
#include "capture/app/core/Naming.h"
#include "platform/suite/vedvp/VeDvp.h"
#include "platform/user/CommonDialogs.h"
#include "platform/user/controls/ListView.h"

using namespace capdesk;

namespace {

// Edits a working copy of the batch list in a modal dialog and hands it to the program at OK. A
// task goes from the list to the fields when its row is selected, and comes back through ReadTask,
// which checks it before Add or Update stores it. Row numbers are indexes into the working list,
// so each change of that list is followed by FillList. Loading and saving go through the program
// state, which the dialog lends out and then restores. The deck can fill the marks and play a
// range, and a message hook turns F3 and F4 into the mark commands.
constexpr int kList = 290;
constexpr int kDelete = 285, kDeleteAll = 286, kLoad = 287, kSave = 288;
// These control ids are also the values stored as the capture method, so they can't be renumbered
// without changing what the settings and the batch run compare with.
constexpr int kNormalSpeed = 281, kStepByStep = 282;
constexpr int kSafeFrames = 296;
constexpr int kAdd = 283, kUpdate = 284, kPreview = 289, kStop = 291;
constexpr int kFile = 6620, kMarkIn = 6622, kMarkOut = 6623, kReel = 6624, kLocation = 6628;
constexpr int kInFields = 5000, kOutFields = 5011;

// The dialog's state, living on the stack of OpenBatchSettings for as long as the dialog runs. The
// window keeps a pointer to it in DWLP_USER.
struct BatchDialog {
    std::vector<BatchTask> tasks;  // the working list, in the rows' order
    int method = kNormalSpeed;
    int counter = 0;               // the naming counter when the dialog opened
    TimeCodeFieldGroup in{kInFields}, out{kOutFields};
    bool continued = false;        // the last key was F4: the next range starts at its out point
    // Out point of the last range marked with F4, used only while continued is set.
    uint32_t lastOut = 0;
    CVCapTipWnd tip;               // made when tool tips are on
};

// The buttons with a tip, and its text.
constexpr std::pair<int, UINT> kButtonTips[] = {{283, 7020}, {284, 7021}, {285, 7022}, {286, 7023},
                                                {287, 7024}, {288, 7025}, {289, 7026}, {291, 7100}};

// A message hook receives no pointer of ours, so the dialog is found through this global. It is
// set when the dialog starts and cleared at its destruction, which allows one such dialog at a
// time.
HWND g_batchDialog = nullptr;
HHOOK g_batchKeys = nullptr;

// F3 and F4 are the dialog's own keys: they mark in and out only while
// this dialog (or one of its controls) has them, and no other program or
// window loses them.
LRESULT CALLBACK BatchKeyFilter(int code, WPARAM wParam, LPARAM lParam) {
    auto* msg = reinterpret_cast<MSG*>(lParam);
    // A negative key state means the key is down, so F3 or F4 together with Shift, Control or Alt
    // passes through untouched.
    if (code == MSGF_DIALOGBOX && msg && g_batchDialog && msg->message == WM_KEYDOWN &&
        (msg->wParam == VK_F3 || msg->wParam == VK_F4) && GetKeyState(VK_SHIFT) >= 0 &&
        GetKeyState(VK_CONTROL) >= 0 && GetKeyState(VK_MENU) >= 0 &&
        (msg->hwnd == g_batchDialog || IsChild(g_batchDialog, msg->hwnd))) {
        // Sends the same command the mark buttons send, so keys and buttons take one path.
        // Returning 1 then keeps the key from the dialog's own handling.
        SendMessageA(g_batchDialog, WM_COMMAND, msg->wParam == VK_F3 ? kMarkIn : kMarkOut, 0);
        return 1;
    }
    return CallNextHookEx(g_batchKeys, code, wParam, lParam);
}

// Reads a control's text, at most 299 characters of it.
std::string Text(HWND dialog, int id) {
    char text[300] = {0};
    GetDlgItemTextA(dialog, id, text, sizeof text);
    return text;
}

// Cuts at the last slash and drops it: "C:/cap/a.avi" gives "C:/cap" here and "a.avi" from
// NamePart. Without a slash the folder is empty and the name is the whole text. ReadTask puts the
// two together again.
std::string FolderPart(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}
std::string NamePart(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Puts a task into the edit fields; ReadTask goes the other way. The program's list and the
// working list stay untouched.
void ShowTaskFields(HWND dialog, BatchDialog& d, const BatchTask& t) {
    const DeckState& deck = Cap().deck;
    SetDlgItemTextA(dialog, kReel, t.reel.c_str());
    SetDlgItemTextA(dialog, kLocation, FolderPart(t.file).c_str());
    SetDlgItemTextA(dialog, kFile, NamePart(t.file).c_str());
    d.in.Start(dialog, t.markIn, deck.rate, deck.infoTimeFormat == kTimeFormatDropFrame);
    d.out.Start(dialog, t.markOut, deck.rate, deck.infoTimeFormat == kTimeFormatDropFrame);
}

std::string TaskFileText(const BatchTask& t) {
    std::error_code ec;
    // A star in front marks a file that already exists. It is looked up when the row is built, so
    // it may be out of date until the next FillList. A failed lookup counts as not existing.
    return (std::filesystem::exists(t.file, ec) ? "*" : "") + t.file;
}

void Caption(HWND dialog, const BatchDialog& d) {
    char text[128];
    std::snprintf(text, sizeof text, LoadText(6515).c_str(), static_cast<int>(d.tasks.size()));
    SetWindowTextA(dialog, text);
}

// Rebuilds every row from the working list. The selection is lost with the old rows, so a caller
// that needs it must read it before and set it again after.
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
        // The row is inserted at the task's own index, on which SelectedRows and its callers
        // depend.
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
    // Looks at the list's length alone; EnableButtons is the one that also takes the selection
    // into account.
    for (int id : {kSave, kDelete, kDeleteAll})
        EnableWindow(GetDlgItem(dialog, id), any);
    Caption(dialog, d);
}

// The open or save dialog for batch files: true with the chosen path (and,
// when saving, the subject and description typed for the file).
struct BatchFileDialog {
    bool save = false;
    std::string path, subject, description;
};
// Lets the hook find the record of the running file dialog. It is set just around the dialog call
// in ChooseBatchFile, and the hook does nothing while it is null.
BatchFileDialog* g_fileDialog = nullptr;

// The subject and description a file's header holds: a batch file's or an
// editor project's; both empty for anything else.
void HeaderTexts(const std::string& path, std::string* subject, std::string* description) {
    subject->clear();
    description->clear();
    if (IsProjectFile(path)) {
        HGLOBAL s = nullptr, d = nullptr;
        if (veDVPGetSubjectDesciption(path.c_str(), &s, &d) > 0) {
            for (auto [block, text] : {std::pair{s, subject}, std::pair{d, description}}) {
                // Either block can be missing, and its text then stays empty.
                if (!block)
                    continue;
                *text = static_cast<const char*>(GlobalLock(block));
                GlobalUnlock(block);  // once for the lock it came with, once for ours
                GlobalUnlock(block);
                GlobalFree(block);
            }
        }
        return;
    }
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> bytes(kBatchHeaderSize);
    // A file shorter than the header is cut to the bytes really read, so the parser sees no
    // padding. A file that can't be opened gives an empty buffer.
    if (!in || !in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size())))
        bytes.resize(static_cast<size_t>(in.gcount()));
    ReadBatchHeaderStrings(bytes, subject, description);
}

UINT_PTR CALLBACK BatchFileHook(HWND child, UINT message, WPARAM, LPARAM lParam) {
    BatchFileDialog* d = g_fileDialog;
    if (!d)
        return 0;
    if (message == WM_INITDIALOG) {
        // The subject and description can be typed when saving and are only shown when opening.
        for (int id : {1153, 1154})
            SendDlgItemMessageA(child, id, EM_SETREADONLY, d->save ? FALSE : TRUE, 0);
        // The limits match the buffers read at the end: 129 characters and a terminator fit 130
        // bytes, 509 and a terminator fit 510.
        SendDlgItemMessageA(child, 1153, EM_LIMITTEXT, 129, 0);
        SendDlgItemMessageA(child, 1154, EM_LIMITTEXT, 509, 0);
        return 0;
    }
    if (message != WM_NOTIFY)
        return 0;
    const auto* n = reinterpret_cast<const OFNOTIFYA*>(lParam);
    char typed[1024] = {0};
    // The hook gets the template's child window; the file dialog itself is its parent and has to
    // be asked for the path.
    SendMessageA(GetParent(child), CDM_GETFILEPATH, sizeof typed, reinterpret_cast<LPARAM>(typed));
    // While a file is being picked for opening, its header texts are shown as a preview.
    if (n->hdr.code == CDN_SELCHANGE && !d->save) {
        std::string subject, description;
        HeaderTexts(typed, &subject, &description);
        SetDlgItemTextA(child, 1153, subject.c_str());
        SetDlgItemTextA(child, 1154, description.c_str());
        return 0;
    }
    if (n->hdr.code != CDN_FILEOK)
        return 0;
    std::string path = typed;
    if (path.find_first_of("*?") != std::string::npos) {
        // An Explorer-style dialog stays open only if the message result is nonzero as well as the
        // return value.
        SetWindowLongPtrA(child, DWLP_MSGRESULT, 1);
        return 1;
    }
    if (d->save) {
        // A name without any dot gets the extension: "tape1" becomes "tape1.bcf", while "tape.1"
        // stays as typed. This comes before the replace question, so the question is about the
        // final name.
        if (NameOfPath(path).find('.') == std::string::npos)
            path += ".bcf";
        if (!ConfirmReplace(GetParent(child), path)) {
            SetWindowLongPtrA(child, DWLP_MSGRESULT, 1);
            return 1;
        }
        std::remove(path.c_str());
        char text[512] = {0};
        GetDlgItemTextA(child, 1153, text, 130);
        d->subject = text;
        GetDlgItemTextA(child, 1154, text, 510);
        d->description = text;
    }
    // Set only when the choice is accepted, which lets ChooseBatchFile take an empty path for a
    // cancelled dialog.
    d->path = path;
    return 0;
}

bool ChooseBatchFile(HWND owner, bool save, std::string* path, std::string* subject = nullptr,
                     std::string* description = nullptr) {
    // The filter's separator is its last character; saving offers batch
    // files only.
    const std::string filter = DialogFilter(LoadText(6506), save ? 1 : 0);
    CWinApp* app = AfxGetApp();
    const std::string folder = app->GetProfileString("VCAP4_OPEN", "SaveBCFDir", "").GetString();
    const std::string title = LoadText(save ? 7151 : 7150);
    char file[MAX_PATH] = {0};
    OPENFILENAMEA ofn{};
    ofn.lStructSize = sizeof ofn;
    ofn.hwndOwner = owner;
    ofn.hInstance = CapDeskResModule();
    ofn.lpTemplateName = "BATCHFILEOPEN95";
    ofn.lpstrFilter = filter.c_str();
    // The stored index comes from the profile and could be any number, so it is held to the two
    // filters. Saving has one filter only.
    ofn.nFilterIndex = save ? 1 : std::clamp<DWORD>(app->GetProfileInt("VCAP4_OPEN", "SaveBCFFilter", 1), 1, 2);
    ofn.lpstrFile = file;
    ofn.nMaxFile = sizeof file;
    ofn.lpstrInitialDir = folder.empty() ? nullptr : folder.c_str();
    ofn.lpstrTitle = title.empty() ? nullptr : title.c_str();
    ofn.lpstrDefExt = "bcf";
    // The overwrite prompt flag is left out because the hook asks about replacing by itself. The
    // current directory is kept, as relative paths depend on it.
    ofn.Flags = OFN_HIDEREADONLY | OFN_EXPLORER | OFN_ENABLEHOOK | OFN_ENABLETEMPLATE | OFN_NOCHANGEDIR |
                (save ? OFN_PATHMUSTEXIST : OFN_FILEMUSTEXIST);
    ofn.lpfnHook = BatchFileHook;
    BatchFileDialog d;
    d.save = save;
    g_fileDialog = &d;
    const BOOL ok = save ? GetSaveFileNameA(&ofn) : GetOpenFileNameA(&ofn);
    g_fileDialog = nullptr;
    // The result is taken from the hook's record, not from the file buffer, because the hook may
    // have added the extension.
    if (!ok || d.path.empty())
        return false;
    *path = d.path;
    if (subject)
        *subject = d.subject;
    if (description)
        *description = d.description;
    app->WriteProfileString("VCAP4_OPEN", "SaveBCFDir", FolderOfPath(d.path).c_str());
    // The filter is remembered from opening only; saving would store 1 each time and lose the
    // user's choice.
    if (!save)
        app->WriteProfileInt("VCAP4_OPEN", "SaveBCFFilter", static_cast<int>(ofn.nFilterIndex));
    return true;
}

std::vector<int> SelectedRows(HWND dialog);

// The first row selected, its task in the fields.
void SelectFirst(HWND dialog, const BatchDialog& d) {
    if (d.tasks.empty())
        return;
    LVITEMA state{};
    state.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
    state.state = LVIS_SELECTED | LVIS_FOCUSED;
    // Selecting the row makes the list send LVN_ITEMCHANGED, and the handler for that fills the
    // fields and sets the buttons.
    SendDlgItemMessageA(dialog, kList, LVM_SETITEMSTATE, 0, reinterpret_cast<LPARAM>(&state));
}

void EnableButtons(HWND dialog, const BatchDialog& d) {
    // The count decides nearly everything: none, one or several rows. With several, Update gives
    // each task a numbered name, so the file field is off. The location field is off just when a
    // single row is selected.
    const size_t selected = SelectedRows(dialog).size();
    const bool deck = Cap().deck.selected;
    EnableWindow(GetDlgItem(dialog, kPreview), selected == 1 && deck);
    EnableWindow(GetDlgItem(dialog, kAdd), selected <= 1);
    EnableWindow(GetDlgItem(dialog, kUpdate), selected >= 1);
    EnableWindow(GetDlgItem(dialog, kDelete), selected >= 1);
    EnableWindow(GetDlgItem(dialog, kDeleteAll), !d.tasks.empty());
    EnableWindow(GetDlgItem(dialog, kSave), !d.tasks.empty());
    EnableWindow(GetDlgItem(dialog, kFile), selected <= 1);
    EnableWindow(GetDlgItem(dialog, kLocation), selected != 1);
}

// The task the fields describe, checked against the list; false after the
// message (the focus then on the field at fault).
bool ReadTask(HWND dialog, BatchDialog& d, int edited, BatchTask* t) {
    // Gathers the fields into a task and writes it to t only after every check has passed. An
    // edited index of -1 means a new task; otherwise it is the row being replaced.
    CapDeskState& c = Cap();
    std::string folder = Text(dialog, kLocation);
    if (!folder.empty() && folder.back() != '/')
        folder += '/';
    TaskFields f;
    f.reel = Text(dialog, kReel).substr(0, 49);
    f.file = folder + Text(dialog, kFile);
    // The extension is applied first, so the comparison, the existence check and the list check
    // see the name the task will carry.
    ApplyCaptureExtension(f.file, c.extension);
    int bad = 0;
    // Read reports the control that failed in bad, which then gets the focus.
    if (!d.in.Read(dialog, &f.markIn, &bad) || !d.out.Read(dialog, &f.markOut, &bad)) {
        ShowMessageId(dialog, 5041);
        SetFocus(GetDlgItem(dialog, bad));
        return false;
    }
    std::error_code ec;
    // A task that keeps its own file isn't asked about replacing it. Case is ignored, so
    // "Clip.avi" and "clip.avi" are the same file here.
    const bool known = edited >= 0 && LowerText(d.tasks[static_cast<size_t>(edited)].file) == LowerText(f.file);
    if (!known && std::filesystem::exists(f.file, ec) && !ConfirmReplace(dialog, f.file)) {
        SetFocus(GetDlgItem(dialog, kFile));
        return false;
    }
    TaskCheckContext context;
    context.rate = c.deck.rate;
    context.timeFormat = c.deck.infoTimeFormat;
    context.frameRate = c.capture.frameRate;
    context.frameRateDecimal = c.capture.frameRateDecimal;
    context.deckFrameRate = c.capture.deckFrameRate ? c.capture.deckFrameRate : 30;
    context.deck = c.deck.selected;
    context.endOfMedia = c.deck.endOfMedia;
    // The working list and the edited row go along, so the fields are judged together with the
    // other tasks.
    const TaskCheckResult r = CheckTaskFields(f, d.tasks, edited, context);
    if (r.message) {
        // The error code is set just while the message is up and cleared afterwards, and the text
        // then gets an addition.
        if (r.error)
            SetLastErrorCode(r.error);
        char text[600];
        std::snprintf(text, sizeof text, LoadText(static_cast<UINT>(r.message)).c_str(), f.file.c_str());
        ShowMessage(dialog, r.error ? text + LoadText(9672) : std::string(text), MB_OK | MB_ICONEXCLAMATION);
        SetLastErrorCode(0);
        SetFocus(GetDlgItem(dialog, r.focus));
        return false;
    }
    t->reel = f.reel;
    t->file = f.file;
    t->markIn = f.markIn;
    t->markOut = f.markOut;
    // A task taken from the fields no longer counts as one whose capture failed.
    t->recapture = false;
    return true;
}

void AddTask(HWND dialog, BatchDialog& d) {
    BatchTask t;
    if (!ReadTask(dialog, d, -1, &t))
        return;
    // New tasks go to the end of the list; OK or a click on a column puts them in order.
    d.tasks.push_back(t);
    FillList(dialog, d);
    EnableButtons(dialog, d);
}

void UpdateTasks(HWND dialog, BatchDialog& d) {
    // Read before anything changes, because FillList below drops the selection.
    const std::vector<int> rows = SelectedRows(dialog);
    if (rows.empty())
        return;
    // One row takes over all the fields after the full check. Several rows take just the reel and
    // the location and keep their marks.
    if (rows.size() == 1) {
        BatchTask t;
        if (!ReadTask(dialog, d, rows[0], &t))
            return;
        d.tasks[static_cast<size_t>(rows[0])] = t;
    } else {
        // Every selected task takes the reel and moves into the location,
        // each with the next free numbered name there.
        CapDeskState& c = Cap();
        const std::string reel = Text(dialog, kReel).substr(0, 49);
        std::string folder = Text(dialog, kLocation);
        if (!folder.empty() && folder.back() != '/')
            folder += '/';
        for (int row : rows) {
            BatchTask& t = d.tasks[static_cast<size_t>(row)];
            t.reel = reel;
            const std::string name = NamePart(t.file);
            const size_t dot = name.rfind('.');
            std::string numbered = folder + c.program.reelFileName;
            // The task's own extension is kept: "clip.mov" stays a mov file, and a name without a
            // dot becomes avi.
            MakeNumberedName(numbered, true, c.programFolder,
                             dot == std::string::npos ? std::string("avi") : name.substr(dot + 1));
            t.file = numbered;
        }
    }
    FillList(dialog, d);
    HWND list = GetDlgItem(dialog, kList);
    // Puts back the selection that FillList dropped. The rows still fit because an update changes
    // no task's position.
    for (int row : rows) {
        LVITEMA state{};
        state.stateMask = state.state = LVIS_SELECTED;
        SendMessageA(list, LVM_SETITEMSTATE, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&state));
    }
    EnableButtons(dialog, d);
}

// F3 and F4 (and their buttons): the deck's time code into the marks; F4
// also adds the range as a task with the default reel and file names.
void MarkFromDeck(HWND dialog, BatchDialog& d, bool markOut) {
    // Works through the dialog's fields: it reads the marks, changes them, writes them back and,
    // for F4, lets AddTask read them again like typed input.
    CapDeskState& c = Cap();
    const DeckState& deck = c.deck;
    uint32_t in = 0, out = 0;
    int bad = 0;
    // A field that can't be read counts as zero instead of stopping the user while the tape runs.
    if (!d.in.Read(dialog, &in, &bad))
        in = 0;
    if (!d.out.Read(dialog, &out, &bad))
        out = 0;
    DeckMarks m{in, out};
    // Read once, before any drawing, so both branches work with the same moment.
    const uint32_t now = DeckTimeCodeNow();
    const bool drop = deck.infoTimeFormat == kTimeFormatDropFrame;
    if (!markOut) {
        DeckMarkIn(m, now, deck.rate, deck.infoTimeFormat);
        // A new mark in ends the chain of adjoining ranges.
        d.continued = false;
    } else {
        // After one F4 the next range begins where the last ended. F4 at one minute and again at
        // two hands DeckMarkOut a mark in of one minute for the second range.
        if (d.continued)
            m.markIn = d.lastOut;
        DeckMarkOut(m, now, false, deck.rate, deck.infoTimeFormat);
    }
    // The fields must be set before AddTask runs below, since it takes the marks from them.
    d.in.Start(dialog, m.markIn, deck.rate, drop);
    d.out.Start(dialog, m.markOut, deck.rate, drop);
    if (!markOut)
        return;
    std::string name = c.program.reelFileName.empty() ? std::string("video") : c.program.reelFileName;
    // The stored extension has a leading dot and the naming function is given none: ".avi" is
    // passed as "avi". An empty extension or a lone dot falls back to avi.
    MakeNumberedName(name, true, c.programFolder, c.extension.size() > 1 ? c.extension.substr(1) : "avi");
    SetDlgItemTextA(dialog, kLocation, FolderPart(name).c_str());
    SetDlgItemTextA(dialog, kFile, NamePart(name).c_str());
    SetDlgItemTextA(dialog, kReel, c.program.reelReelName.c_str());
    d.continued = true;
    d.lastOut = m.markOut;
    AddTask(dialog, d);
}

// The clips of an editor's project, each a task.
struct ProjectImport {
    // Clips are gathered here first and reach the caller's list only if the whole project could be
    // read.
    std::vector<BatchTask> tasks;
    int deckRate = 30, deckFormat = 0;
    // Points at the request being served, from which the callback reads the project's frame rate.
    const VEDVPREQUEST* request = nullptr;
};
// The callback's way to the running import; null at any other time, and the callback then takes
// nothing.
ProjectImport* g_import = nullptr;

int CALLBACK TakeProjectClip(const char* file, const DWORD* start, void*, int frames, const char* reel) {
    if (!g_import || !file || !*file || !start)
        return 1;  // a clip without a file is skipped
    // The project's own rate counts its time codes; without one, the deck's.
    const int projectRate = g_import->request ? g_import->request->nFramesPerSecond : 0;
    // A project rate of 25 with a deck at 30 counts at 25, without drop frames. A project rate of
    // 0 uses 30 and the deck's own format, because drop frame is a matter of the deck's rate.
    const int rate = projectRate > 0 ? projectRate : g_import->deckRate;
    const int format = rate == g_import->deckRate ? g_import->deckFormat : kTimeFormatNonDrop;
    g_import->tasks.push_back(TaskOfProjectClip(file, start[0], start[1], frames, reel ? reel : "", rate, format));
    return 1;
}

// False (nothing taken) for a file that is not a readable project.
bool ImportProject(const std::string& path, std::vector<BatchTask>* tasks) {
    const DeckState& deck = Cap().deck;
    ProjectImport import;
    import.deckRate = deck.rate ? deck.rate : 30;
    import.deckFormat = deck.infoTimeFormat;
    VEDVPREQUEST request{};
    request.pszProject = path.c_str();
    request.pfnClip = TakeProjectClip;
    request.pUser = &import;
    import.request = &request;
    g_import = &import;
    const int r = veDVPGetMediaFile(&request);
    g_import = nullptr;
    // A negative result is a failure. A project without usable clips is a success and gives an
    // empty list.
    if (r < 0)
        return false;
    *tasks = std::move(import.tasks);
    return true;
}

// Returns the selected rows in ascending order: the search begins after -1, that is at the top,
// and goes on after each hit. Deleting relies on this order.
std::vector<int> SelectedRows(HWND dialog) {
    std::vector<int> rows;
    HWND list = GetDlgItem(dialog, kList);
    int at = -1;
    while ((at = static_cast<int>(SendMessageA(list, LVM_GETNEXTITEM, static_cast<WPARAM>(at), LVNI_SELECTED))) >= 0)
        rows.push_back(at);
    return rows;
}

// The safe frames field: 0 to 99.
int RangeEdit(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam, long* safe) {
    // Passes a dialog message on to the shared range edit code. It is used at the start to show
    // the value and at OK to read it, where a zero result means the dialog must stay open.
    RangeEditRecord r;
    r.dialog = dialog;
    r.message = message;
    r.wParam = wParam;
    r.lParam = lParam;
    r.minimum = 0;
    r.maximum = 99;
    r.editId = kSafeFrames;
    r.value = safe;
    return RangeEditProc(r);
}

INT_PTR CALLBACK BatchSettingsProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* d = reinterpret_cast<BatchDialog*>(GetWindowLongPtr(dialog, DWLP_USER));
    // The two time code groups see each message first, and one they handle goes no further. The
    // pointer is null until WM_INITDIALOG has stored it.
    if (d && message != WM_INITDIALOG &&
        (d->in.Handle(dialog, message, wParam, lParam) || d->out.Handle(dialog, message, wParam, lParam)))
        return TRUE;
    switch (message) {
    case WM_INITDIALOG: {
        SetWindowLongPtr(dialog, DWLP_USER, lParam);
        d = reinterpret_cast<BatchDialog*>(lParam);
        g_batchDialog = dialog;
        // The hook is limited to this thread and has to be in place only while the dialog exists;
        // WM_DESTROY removes it.
        g_batchKeys = SetWindowsHookEx(WH_MSGFILTER, BatchKeyFilter, nullptr, GetCurrentThreadId());
        // Stop and Preview take turns: one is hidden while the other is shown.
        ShowWindow(GetDlgItem(dialog, kStop), SW_HIDE);
        if (Cap().program.prefs.toolTips)
            d->tip.CreateTip(dialog);
        {
            BatchTask first;
            if (!d->tasks.empty()) {
                first = d->tasks.front();
            } else {
                // With an empty list the fields start from the default reel and the current
                // capture file.
                first.reel = Cap().program.reelReelName;
                first.file = Cap().capture.fileName;
            }
            ShowTaskFields(dialog, *d, first);
        }
        HWND list = GetDlgItem(dialog, kList);
        SendMessageA(list, LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_FULLROWSELECT, LVS_EX_FULLROWSELECT);
        RECT client{};
        GetClientRect(list, &client);
        const int code = 80;
        // The file column takes what the others leave: 500 pixels less 70 and twice 80 makes 270.
        // It never gets narrower than 80.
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
        {
            long safe = std::clamp(Cap().program.safeFrames, 0, 99);
            RangeEdit(dialog, message, wParam, lParam, &safe);
        }
        // Any stored method other than step by step is shown as normal speed, so one of the two
        // buttons is always checked.
        d->method = Cap().capture.mciMethod == kStepByStep ? kStepByStep : kNormalSpeed;
        CheckRadioButton(dialog, kNormalSpeed, kStepByStep, d->method);
        FillList(dialog, *d);
        SelectFirst(dialog, *d);
        // Needed even after SelectFirst, which does nothing for an empty list and so sends no
        // notification.
        EnableButtons(dialog, *d);
        return TRUE;
    }
    case WM_DESTROY:
        // The hook must go before the dialog's state does, or later keys would still be sent to a
        // window that is gone.
        if (g_batchKeys)
            UnhookWindowsHookEx(g_batchKeys);
        g_batchKeys = nullptr;
        g_batchDialog = nullptr;
        return FALSE;
    case WM_SETCURSOR:
        if (d && d->tip.Window())
            for (const auto& [id, text] : kButtonTips)
                if (reinterpret_cast<HWND>(wParam) == GetDlgItem(dialog, id))
                    d->tip.ShowTip(reinterpret_cast<HWND>(wParam), text);
        return FALSE;
    case WM_NOTIFY: {
        const auto* n = reinterpret_cast<const NMLISTVIEW*>(lParam);
        // The sender and the code are checked before the list view's own fields are used, since
        // other controls send shorter records.
        if (n->hdr.idFrom == kList && n->hdr.code == LVN_ITEMCHANGED && d && (n->uChanged & LVIF_STATE)) {
            const std::vector<int> rows = SelectedRows(dialog);
            // Fields follow the list only while exactly one row is selected; with none or several
            // they keep what they show.
            if (rows.size() == 1)
                ShowTaskFields(dialog, *d, d->tasks[static_cast<size_t>(rows[0])]);
            EnableButtons(dialog, *d);
            return TRUE;
        }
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
        case kAdd:
            AddTask(dialog, *d);
            return TRUE;
        case kUpdate:
            UpdateTasks(dialog, *d);
            return TRUE;
        case kMarkIn:
        case kMarkOut:
            // Marks need a time code from the deck, so without a selected deck the keys and
            // buttons do nothing.
            if (Cap().deck.selected)
                MarkFromDeck(dialog, *d, LOWORD(wParam) == kMarkOut);
            return TRUE;
        case kPreview: {
            const std::vector<int> rows = SelectedRows(dialog);
            if (rows.size() != 1 || !Cap().deck.selected)
                return TRUE;
            const BatchTask& t = d->tasks[static_cast<size_t>(rows[0])];
            // Previewing sets the program's capture marks right away, not through the working
            // copy, and Cancel doesn't undo that.
            Cap().capture.markIn = t.markIn;
            Cap().capture.markOut = t.markOut;
            // A deck that is already playing is stopped before the range is started.
            if (Cap().transportState == kCmdPlay)
                DeckCommand(kCmdStop);
            ShowWindow(GetDlgItem(dialog, kPreview), SW_HIDE);
            ShowWindow(GetDlgItem(dialog, kStop), SW_SHOW);
            PlayRange(t.markIn, t.markOut);
            return TRUE;
        }
        case kStop:
            // A deck already paused or stopped gets no further command.
            if (Cap().transportState != kCmdPause && Cap().transportState != kCmdStop)
                DeckCommand(kCmdPause);
            ShowWindow(GetDlgItem(dialog, kStop), SW_HIDE);
            ShowWindow(GetDlgItem(dialog, kPreview), SW_SHOW);
            // The focus goes to the button that took the place of Stop, as a hidden control can't
            // usefully hold it.
            SetFocus(GetDlgItem(dialog, kPreview));
            return TRUE;
        case kLoad: {
            std::string path;
            if (!ChooseBatchFile(dialog, false, &path))
                return TRUE;
            if (IsProjectFile(path)) {
                std::vector<BatchTask> clips;
                if (!ImportProject(path, &clips)) {
                    ShowMessageId(dialog, 9799);
                    return TRUE;
                }
                // A project brings clips only, so the method becomes normal speed and the safe
                // frames zero.
                d->tasks = std::move(clips);
                d->method = kNormalSpeed;
                CheckRadioButton(dialog, kNormalSpeed, kStepByStep, d->method);
                SetDlgItemInt(dialog, kSafeFrames, 0, FALSE);
                FillList(dialog, *d);
                SelectFirst(dialog, *d);
                EnableButtons(dialog, *d);
                return TRUE;
            }
            // LoadBatchList writes into the program state, so the three values it replaces are
            // kept first. If it fails it has changed nothing, and the early return needs no
            // restoring.
            std::vector<BatchTask> kept = Cap().tasks;
            const int safe = Cap().program.safeFrames;
            const int method = Cap().capture.mciMethod;
            if (!LoadBatchList(path)) {
                ShowMessageId(dialog, 9799);
                return TRUE;
            }
            // The loaded values must be copied out before the old ones are put back below.
            d->tasks = Cap().tasks;
            d->method = Cap().capture.mciMethod == kStepByStep ? kStepByStep : kNormalSpeed;
            CheckRadioButton(dialog, kNormalSpeed, kStepByStep, d->method);
            SetDlgItemInt(dialog, kSafeFrames, static_cast<UINT>(Cap().program.safeFrames), FALSE);
            // The program's list changes only at OK.
            Cap().tasks = std::move(kept);
            Cap().program.safeFrames = safe;
            Cap().capture.mciMethod = method;
            FillList(dialog, *d);
            SelectFirst(dialog, *d);
            EnableButtons(dialog, *d);
            return TRUE;
        }
        case kSave: {
            std::string path, subject, description;
            if (!ChooseBatchFile(dialog, true, &path, &subject, &description))
                return TRUE;
            std::vector<BatchTask> kept = Cap().tasks;
            // SaveBatchList writes what the program state holds, so the dialog's list, safe frames
            // and method are lent to it and taken back whether or not saving worked.
            Cap().tasks = d->tasks;
            const int safe = Cap().program.safeFrames;
            const int method = Cap().capture.mciMethod;
            Cap().program.safeFrames = static_cast<int>(GetDlgItemInt(dialog, kSafeFrames, nullptr, FALSE));
            Cap().capture.mciMethod = d->method;
            const bool saved = SaveBatchList(path, subject, description);
            Cap().tasks = std::move(kept);
            Cap().program.safeFrames = safe;
            Cap().capture.mciMethod = method;
            if (!saved)
                ShowMessageId(dialog, 5009);
            return TRUE;
        }
        case kDelete: {
            const std::vector<int> rows = SelectedRows(dialog);
            // Deletes from the bottom up, so the remaining row numbers stay valid: with rows 1 and
            // 3, removing 3 first leaves row 1 in place.
            for (auto it = rows.rbegin(); it != rows.rend(); ++it)
                d->tasks.erase(d->tasks.begin() + *it);
            FillList(dialog, *d);
            return TRUE;
        }
        case kDeleteAll:
            d->tasks.clear();
            // Names start over with an empty list. Cancel puts the counter back to its value at
            // opening.
            ResetNameCounter();
            FillList(dialog, *d);
            return TRUE;
        case IDOK: {
            long safe = Cap().program.safeFrames;
            // A value that isn't accepted keeps the dialog open before anything has reached the
            // program state.
            if (!RangeEdit(dialog, message, wParam, lParam, &safe))
                return TRUE;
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
            // The working list simply disappears with the dialog, but the naming counter is shared
            // by the program and has to be set back.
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
    // The dialog works on this copy, so leaving by Cancel loses the edits and keeps the program's
    // list.
    d.tasks = c.tasks;
    d.counter = GetNameCounter();
    const bool wasModal = c.modal;
    c.modal = true;
    const INT_PTR r = DialogBoxParamA(CapDeskResModule(), "MCISETTING", owner, BatchSettingsProc,
                                      reinterpret_cast<LPARAM>(&d));
    c.modal = wasModal;
    // The method is stored in the profile only after OK. The key must keep its spelling, or
    // settings stored under it would no longer be found.
    if (r == IDOK)
        AfxGetApp()->WriteProfileInt(kSecCapture, "MciMathod", c.capture.mciMethod);
    // Cancelling and a dialog that couldn't be created both give 0.
    return r == IDOK ? 1 : 0;
}
