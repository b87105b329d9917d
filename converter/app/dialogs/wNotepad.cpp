/*
 * Shows text in one window tracked by g_notepad, either plain and non-modal or as file information
 * and modal. DlgNotepad and DlgNotepadInfo record the mode and the right to edit there, then Show
 * creates or reuses the window and InitControls sets it up from that record. The menu handlers
 * made in the constructor work on the memo and on the same record. Who frees the window depends on
 * the mode at the moment it closes, so an open window must be closed before the mode changes.
 */
#include "converter/app/dialogs/wNotepad.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "converter/app/files/Informer.h"
#include "converter/app/model/AppHooks.h"
#include "converter/app/model/CommonProcs.h"
#include "converter/engine/base/Errors.h"
#include "converter/engine/base/miscprocs.h"
#include "converter/engine/ui/VCLUtils.h"
#include "platform/kernel/Files.h"
#include "platform/user/Input.h"

namespace framemill {

VCL_DEFINE_CLASS(TfrmNotepad, TFormNormal)

namespace {

constexpr LONG kModeText = 0;
constexpr LONG kModeInfo = 1;
constexpr const char* kTextFilter = "Text files (*.txt)|*.txt";

// Outlives the window, so word wrap, folder and filters carry over to the next one opened.
struct NotepadUnit {
    TfrmNotepad* window = nullptr;
    LONG mode = kModeText;
    bool wordWrap = false;
    bool editable = true;
    // Read by InitControls in text mode; the information text comes from the file list instead.
    std::string text;
    // Shared by Open and Save As, so both start from the folder last used by either.
    std::string folder;
    LONG openFilter = 0, saveFilter = 0;
} g_notepad;

// The max keeps an empty text at position 0 instead of -1.
void MoveCursorToEnd(TfrmNotepad& f) {
    const int length = static_cast<int>(f.txtInfo->Text().size());
    f.txtInfo->SetSelStart(std::max(0, length - 1));
    f.txtInfo->SetSelLength(0);
}

void EnableMenus(TfrmNotepad& f) {
    f.mnuInfo->SetVisible(g_notepad.mode == kModeInfo);
    f.mnuNew->SetEnabled(g_notepad.editable);
    f.mnuCut->SetEnabled(g_notepad.editable);
    f.mnuPaste->SetEnabled(g_notepad.editable);
}

// Wrapped lines need no horizontal scroll bar, so the bars change together with the flag.
void EnableWordWrap(TfrmNotepad& f) {
    f.mnuWordWrap->SetChecked(g_notepad.wordWrap);
    f.txtInfo->SetWordWrap(g_notepad.wordWrap);
    f.txtInfo->SetScrollBars(g_notepad.wordWrap ? ssVertical : ssBoth);
}

// Rebuilds the whole memo in the layout checked in the menu, so anything typed into it is
// replaced.
void RecalcInfoText(TfrmNotepad& f) {
    std::string text;
    InfoListGetStr(f.mnuDelimited->Checked(), text);
    f.txtInfo->SetText(text);
    if (!g_notepad.editable)
        MoveCursorToEnd(f);
}

// Every case sets background, font colour and style, because a reused window still carries those
// of its previous scheme. Unknown numbers get the system's window colours.
void ApplyScheme(TfrmNotepad& f, LONG scheme) {
    TFont* font = f.txtInfo->Font();
    font->SetName("Arial");
    font->SetSize(10);
    switch (scheme) {
    case 1:
        f.txtInfo->SetColor(clBlack);
        font->SetColor(static_cast<TColor>(RGB(0, 200, 0)));
        font->SetStyle(TFontStyles{fsBold});
        break;
    case 2:
        f.txtInfo->SetColor(static_cast<TColor>(RGB(0, 64, 128)));
        font->SetColor(clWhite);
        font->SetStyle(TFontStyles{fsBold});
        break;
    case 3:
        f.txtInfo->SetColor(clSilver);
        font->SetColor(clBlack);
        font->SetStyle(TFontStyles{fsBold});
        break;
    default:
        f.txtInfo->SetColor(clWindow);
        font->SetColor(clWindowText);
        font->SetStyle(TFontStyles{});
        break;
    }
}

void InitControls(TfrmNotepad& f, LONG scheme) {
    if (g_notepad.mode == kModeInfo) {
        f.mnuInfo->SetVisible(true);
        // Must come before RecalcInfoText, which reads the check of mnuDelimited: checking one
        // item of the radio group clears the other, so the text starts in the standard layout.
        f.mnuStandard->SetChecked(true);
        RecalcInfoText(f);
    } else {
        f.txtInfo->SetText(g_notepad.text);
    }
    EnableWordWrap(f);
    EnableMenus(f);
    f.txtInfo->SetReadOnly(!g_notepad.editable);
    ApplyScheme(f, scheme);
    const SIZE size = NotepadSize(Screen->Width(), Screen->Height());
    // Left and top are passed back unchanged: a reused window stays where it is and only its size
    // is reset.
    f.SetBounds(f.Left(), f.Top(), size.cx, size.cy);
}

// Keeps the trailing slash: "clips/log.txt" gives "clips/", and a bare name gives an empty string.
std::string FolderOf(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

void LoadTextFromFile(TfrmNotepad& f) {
    MonitoredCatch("wNotepad._LoadTextFromFile", [&] {
        const std::string name =
            AppHooks().FileOpenDlg("Open Text", g_notepad.folder, kTextFilter, g_notepad.openFilter);
        if (name.empty())
            return;
        g_notepad.folder = FolderOf(name);
        // The file is read before SetText runs, so a read that throws leaves the old text in the
        // memo.
        f.txtInfo->SetText(FileToStr(name));
    });
    // An empty name returns from the lambda only, so this check still runs. The message is fetched
    // before the error is cleared.
    if (!ErrNone()) {
        const std::string text = ErrGetText();
        ErrClear();
        ErrorBox(text);
    }
}

// For an existing name the answer decides: 'C' writes nothing, 'N' appends, anything else replaces
// the file.
void SaveTextToFile(TfrmNotepad& f) {
    MonitoredCatch("wNotepad._SaveTextToFile", [&] {
        const std::string name =
            AppHooks().FileSaveDlg("Save Text", g_notepad.folder, "untitled", kTextFilter, g_notepad.saveFilter);
        if (name.empty())
            return;
        g_notepad.folder = FolderOf(name);
        bool append = false;
        if (GetFileAttributes(name.c_str()) != INVALID_FILE_ATTRIBUTES) {
            const char answer = YesNoCancel("File already exists. Do you want to overwrite it? \r\n"
                                            "Press YES to overwrite, NO to append or CANCEL to abort saving.",
                                            1);
            if (answer == 'C')
                return;
            append = answer == 'N';
        }
        if (!NotepadWrite(name, f.txtInfo->Text(), append))
            ErrSetMsg(kErrFamilyMessage, "The file \"" + name + "\" could not be written.");
    });
    if (!ErrNone()) {
        const std::string text = ErrGetText();
        ErrClear();
        ErrorBox(text);
    }
}

// The reference f is taken once because OnClose sets g_notepad.window to null while ShowModal is
// still running; the modal window can then still be freed through f.
void Show(const std::string& caption, LONG scheme) {
    if (!g_notepad.window) {
        g_notepad.window = TCustomForm::CreateNew<TfrmNotepad>(Application);
        g_notepad.window->SetPosition(poDefaultPosOnly);
    }
    TfrmNotepad& f = *g_notepad.window;
    f.SetCaption(caption);
    InitControls(f, scheme);
    if (g_notepad.mode == kModeInfo) {
        f.ShowModal();
        if (g_notepad.window == &f)
            g_notepad.window = nullptr;
        f.Free();
    } else {
        f.Show();
        if (!g_notepad.editable)
            MoveCursorToEnd(f);
    }
}

} // namespace

// Integer division, then the limits: 1024 x 768 gives 682 x 512, while 1920 x 1080 gives 1280 x
// 720 and is cut to 800 x 600.
SIZE NotepadSize(int screenWidth, int screenHeight) {
    return SIZE{std::clamp(screenWidth * 2 / 3, 560, 800), std::clamp(screenHeight * 2 / 3, 400, 600)};
}

// Appending writes straight to the target; only replacing goes through the temporary file. Binary
// mode keeps the line ends as they are in the text.
bool NotepadWrite(const std::string& fileName, const std::string& text, bool append) {
    if (append) {
        std::ofstream out(fileName, std::ios::binary | std::ios::app);
        out << text;
        return static_cast<bool>(out.flush());
    }
    const std::string temporary = fileName + "~saving";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out << text;
        // Flushing here brings a full disk or a failed open to light while it can still be
        // reported; the destructor would swallow it.
        if (!out.flush()) {
            out.close();
            std::error_code ec;
            // A folder of that name also makes the open fail, and remove would delete it if empty,
            // so it is left alone.
            if (!std::filesystem::is_directory(temporary, ec))
                std::filesystem::remove(temporary, ec);
            return false;
        }
    }
    std::error_code ec;
    // The block above has closed the stream by now. The rename replaces an existing target in one
    // step; if it fails, the target is untouched and the temporary file is dropped.
    std::filesystem::rename(temporary, fileName, ec);
    if (ec) {
        std::filesystem::remove(temporary, ec);
        return false;
    }
    return true;
}

TfrmNotepad::TfrmNotepad(TComponent* owner) : TFormNormal(owner) {
    SetName("frmNotepad");
    SetClientSize(560, 400);
    txtInfo = new TMemo(this);
    txtInfo->SetName("txtInfo");
    txtInfo->SetParent(this);
    txtInfo->SetAlign(alClient);
    // Lets the Tab key type a tab instead of moving the focus.
    txtInfo->SetWantTabs(true);

    MainMenu1 = new TMainMenu(this);
    MainMenu1->SetName("MainMenu1");
    auto item = [this](TMenuItem* parent, const char* name, const char* caption, const char* keys = nullptr) {
        auto* i = new TMenuItem(this);
        i->SetName(name);
        i->SetCaption(caption);
        if (keys)
            i->SetShortCut(TextToShortCut(keys));
        parent->Add(i);
        return i;
    };
    mnuFile = item(MainMenu1->Items(), "mnuFile", "&File");
    mnuNew = item(mnuFile, "mnuNew", "&New");
    mnuOpen = item(mnuFile, "mnuOpen", "&Open...");
    mnuSaveAs = item(mnuFile, "mnuSaveAs", "Save &As...");
    item(mnuFile, "N1", "-");
    mnuClose = item(mnuFile, "mnuClose", "Close This Window");
    mnuEdit = item(MainMenu1->Items(), "mnuEdit", "&Edit");
    mnuCut = item(mnuEdit, "mnuCut", "Cu&t", "Ctrl+X");
    mnuCopy = item(mnuEdit, "mnuCopy", "&Copy", "Ctrl+C");
    mnuPaste = item(mnuEdit, "mnuPaste", "&Paste", "Ctrl+V");
    mnuSelectAll = item(mnuEdit, "mnuSelectAll", "Select &All", "Ctrl+A");
    mnuWordWrap = item(mnuEdit, "mnuWordWrap", "&Word wrap");
    mnuInfo = item(MainMenu1->Items(), "mnuInfo", "Info");
    mnuStandard = item(mnuInfo, "mnuStandard", "Standard");
    mnuDelimited = item(mnuInfo, "mnuDelimited", "Delimited");
    // One radio group, so checking either layout clears the other.
    for (TMenuItem* r : {mnuStandard, mnuDelimited}) {
        r->SetRadioItem(true);
        r->SetGroupIndex(1);
    }
    mnuInfo->SetVisible(false);
    SetMenu(MainMenu1);

    mnuNew->OnClick = [this](TObject*) { txtInfo->Clear(); };
    mnuOpen->OnClick = [this](TObject*) { LoadTextFromFile(*this); };
    mnuSaveAs->OnClick = [this](TObject*) { SaveTextToFile(*this); };
    mnuClose->OnClick = [this](TObject*) { Close(); };
    mnuCut->OnClick = [this](TObject*) {
        txtInfo->CutToClipboard();
        EnableMenus(*this);
    };
    mnuCopy->OnClick = [this](TObject*) { txtInfo->CopyToClipboard(); };
    mnuPaste->OnClick = [this](TObject*) {
        txtInfo->PasteFromClipboard();
        EnableMenus(*this);
    };
    mnuSelectAll->OnClick = [this](TObject*) {
        txtInfo->SelectAll();
        EnableMenus(*this);
    };
    mnuWordWrap->OnClick = [this](TObject*) {
        g_notepad.wordWrap = !g_notepad.wordWrap;
        EnableWordWrap(*this);
    };
    auto choose = [this](TMenuItem* which) {
        which->SetChecked(true);
        RecalcInfoText(*this);
    };
    mnuStandard->OnClick = [this, choose](TObject*) { choose(mnuStandard); };
    mnuDelimited->OnClick = [this, choose](TObject*) { choose(mnuDelimited); };
    // Forgets the window before it goes, so NotepadForm returns null and the next Show creates a
    // new one.
    OnClose = [this](TObject*, TCloseAction& action) {
        if (g_notepad.mode == kModeText)
            g_notepad.wordWrap = mnuWordWrap->Checked();
        if (g_notepad.window == this) {
            g_notepad.window = nullptr;
            // A modal window is freed by its caller; a plain one frees itself.
            action = g_notepad.mode == kModeInfo ? caHide : caFree;
        }
    };
}

// The record must be complete before Show, which reads mode, text and right to edit from it. A
// plain window already open is reused and its text replaced.
void DlgNotepad(const std::string& caption, const std::string& text, bool editable, LONG scheme) {
    g_notepad.mode = kModeText;
    g_notepad.editable = editable;
    g_notepad.text = text;
    Show(caption, scheme);
}

void DlgNotepadInfo(const std::string& caption, bool editable, LONG scheme) {
    // A plain window open beside gives way to the modal one.
    if (g_notepad.window && g_notepad.mode == kModeText) {
        // Closed while the mode is still kModeText, so that OnClose picks caFree; after the switch
        // below it would pick caHide and nobody would free the window.
        g_notepad.window->Close();
        g_notepad.window = nullptr;
    }
    g_notepad.mode = kModeInfo;
    g_notepad.editable = editable;
    Show(caption, scheme);
    // Set back only after Show returns, since OnClose needs kModeInfo to leave the freeing to
    // Show.
    g_notepad.mode = kModeText;
}

TfrmNotepad* NotepadForm() {
    return g_notepad.window;
}

} // namespace framemill
