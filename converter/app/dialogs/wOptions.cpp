/*
 * Runs the Options dialog over the program's preferences. DlgOptions fills the lists,
 * WriteControls copies Prefs into the controls, and on acceptance ReadControls copies them back.
 * Player associations take another path: a choice goes into PlayerTable at once, so DlgOptions
 * saves the old values first and restores them if the dialog is cancelled. The shell extension and
 * desktop shortcut buttons also act at once, but Cancel does not undo them.
 */
#include "converter/app/dialogs/wOptions.h"

#include "converter/app/dialogs/DialogUtils.h"

#include <algorithm>
#include <cmath>

#include "converter/app/files/FileAssoc.h"
#include "converter/app/files/PlayerLink.h"
#include "converter/app/model/AppHooks.h"
#include "converter/app/model/CommonProcs.h"
#include "converter/app/windows/CtlHelpers.h"
#include "converter/app/windows/MainUnit.h"
#include "converter/engine/base/ValueList.h"
#include "converter/engine/base/WinUtils.h"
#include "converter/engine/base/miscprocs.h"
#include "converter/engine/ui/VCLUtils.h"
#include "platform/kernel/Modules.h"

namespace framemill {

VCL_DEFINE_CLASS(TfrmOptions, TFormDialog)

namespace {

// Association codes, kept in PlayerTable and in column 1 of the players list; "None" is stored as
// kUnsetMark.
constexpr LONG kPlayerOwn = 1;
constexpr LONG kPlayerSystem = 2;

// The returned length counts the characters without the terminator, so the string is cut exactly
// there; a failed call returns 0 and gives an empty path.
std::string ProgramPath() {
    char path[4096] = {};
    const DWORD n = GetModuleFileNameA(nullptr, path, sizeof path);
    return std::string(path, n);
}

std::string FolderOf(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// Lives on the stack of DlgOptions, and the handlers hold references to it, so it must last as
// long as the form can call them.
struct OptionsState {
    TfrmOptions* form = nullptr;
    // Name in column 0, association code in column 1. The rows stand in the same order as the
    // items of lstPlayApp, so an item index serves as a row number.
    QVList players;
    std::vector<LONG> savedAssoc; // the associations at opening, for Cancel
};

// Makes the sound file and minutes controls follow the check box. Called once when the dialog is
// filled and again on each click.
void SignalRule(TfrmOptions& f) {
    const bool on = f.chkSignalEnd->Checked();
    TEdit_Enable(f.edBeepFile, on);
    f.btnBeepFile->SetEnabled(on);
    TEdit_Enable(f.edMinutes, on);
    f.labBeepFile->SetEnabled(on);
    f.labMinutes->SetEnabled(on);
}

// Shows the player stored for the selected file type by looking its code up in column 1. With no
// type selected, as when the table is empty, the player list shows no choice either.
void ShowPlayerOfType(OptionsState& s) {
    const int index = s.form->lstPlayExt->ItemIndex();
    if (index < 0) {
        s.form->lstPlayApp->SetItemIndex(-1);
        return;
    }
    const LONG code = Fas_GetAssoc(PlayerTable(), index);
    s.form->lstPlayApp->SetItemIndex(VList_FindInt(s.players, 1, code, -1));
}

// Stores the choice in PlayerTable immediately, so switching to another type and back shows it
// again. The list row is turned into its code: row 1 stores kPlayerSystem, row 2 stores
// kUnsetMark. Without both a type and a player there is nothing to store.
void PlayerChosen(OptionsState& s) {
    const int type = s.form->lstPlayExt->ItemIndex();
    const int row = s.form->lstPlayApp->ItemIndex();
    if (type < 0 || row < 0)
        return;
    Fas_SetAssoc(PlayerTable(), type, VList_GetInt(s.players, row, 1, kUnsetMark));
}

// The counterpart of ReadControls: a preference added to one needs its line in the other, or it is
// shown but not saved. The preview mode list must already hold its items, since one is selected
// here.
void WriteControls(OptionsState& s) {
    TfrmOptions& f = *s.form;
    const QPrefs& p = Prefs();
    f.chkOverwriteWarning->SetChecked(p.warningOverwrite != 0);
    f.chkSignalEnd->SetChecked(p.signalEnd != 0);
    f.edBeepFile->SetText(p.signalSound);
    TEdit_SetInt(f.edMinutes, p.signalMin);
    f.edDefSes->SetText(p.defaultSession);
    f.edFPS->SetText(ShortestFloatToStr(p.defaultFPS, 3));
    f.radSeqNone->SetChecked(p.imgSeqMode == 0);
    f.radSeqAll->SetChecked(p.imgSeqMode == 2);
    // Takes every value other than 0 and 2, so one button of the three is checked even for an
    // unexpected number; ReadControls then saves it as 1.
    f.radSeqPositive->SetChecked(p.imgSeqMode != 0 && p.imgSeqMode != 2);
    f.panBackColor->SetColor(static_cast<TColor>(p.previewBackColor));
    f.chkUseResample->SetChecked(p.resamplePV != 0);
    TEdit_SetInt(f.edCacheSize, p.imgCacheSize);
    // A stored number outside the presets selects nothing, and ReadControls then leaves the
    // preference as it was.
    f.lstPVMode->SetItemIndex(p.pvRenderMode >= 0 && p.pvRenderMode < kPreviewPresets ? p.pvRenderMode : -1);
    f.edTempFolder->SetText(p.tempFolder);
    f.radPlayInput->SetChecked(p.playInput != 0);
    f.radInputProps->SetChecked(p.playInput == 0);
    f.chkPlayOutput->SetChecked(p.playOutput != 0);
    // Items are added in table order, so the combo index is also the index into PlayerTable that
    // the association calls use.
    f.lstPlayExt->Items()->Clear();
    for (const QFasItem& item : PlayerTable().items)
        f.lstPlayExt->Items()->Add(item.extension + "  " + item.description);
    // Has to follow the setting of chkSignalEnd, whose state it reads.
    SignalRule(f);
}

// Copies the controls into Prefs, with no way back, so it belongs to acceptance only. Flags are
// saved as -1 for on and 0 for off, while WriteControls takes any nonzero value as on.
void ReadControls(OptionsState& s) {
    TfrmOptions& f = *s.form;
    QPrefs& p = Prefs();
    p.warningOverwrite = f.chkOverwriteWarning->Checked() ? -1 : 0;
    p.signalEnd = f.chkSignalEnd->Checked() ? -1 : 0;
    p.signalSound = f.edBeepFile->Text();
    p.signalMin = TEdit_GetInt(f.edMinutes, 0);
    p.defaultSession = f.edDefSes->Text();
    const double fps = TEdit_GetFloat(f.edFPS, p.defaultFPS);
    // The finite test comes first because clamp would return NaN unchanged and turn infinity into
    // the upper limit; both keep the old rate instead. Finite values are limited, so 0 becomes
    // 0.001 and 29.97 stays.
    p.defaultFPS = std::isfinite(fps) ? std::clamp(fps, 0.001, 1000000.0) : p.defaultFPS;
    // With neither "none" nor "all" checked the result is 1, positive frame numbers only.
    p.imgSeqMode = f.radSeqNone->Checked() ? 0 : f.radSeqAll->Checked() ? 2 : 1;
    p.previewBackColor = static_cast<LONG>(f.panBackColor->Color());
    p.resamplePV = f.chkUseResample->Checked() ? -1 : 0;
    p.imgCacheSize = TEdit_GetInt(f.edCacheSize, 0);
    // The index is -1 when no preset is selected; the old mode is then kept rather than
    // overwritten with -1.
    if (f.lstPVMode->ItemIndex() >= 0)
        p.pvRenderMode = f.lstPVMode->ItemIndex();
    // An empty folder stays empty: the system's temporary folder is used.
    p.tempFolder = AddBS(f.edTempFolder->Text());
    p.playInput = f.radPlayInput->Checked() ? -1 : 0;
    p.playOutput = f.chkPlayOutput->Checked() ? -1 : 0;
}

} // namespace

// DlgOptions calls it for 0 up to kPreviewPresets - 1 in order, which makes the combo index equal
// to the preset number saved as pvRenderMode.
std::string PreviewModeText(LONG index) {
    const QpstPreview& p = PreviewPreset(index);
    return p.name + "  (max. " + std::to_string(p.width) + " x " + std::to_string(p.height) + ", " +
           std::to_string(p.bits) + "-bit " + (p.grayscale ? "grayscale)" : ")");
}

// Only creates and places the controls; values, list items and handlers come from DlgOptions.
// Positions are relative to the parent, so a control at 10, 20 in a group box moves with the box.
TfrmOptions::TfrmOptions(TComponent* owner) : TFormDialog(owner) {
    SetName("frmOptions");
    SetClientSize(500, 380);
    PageControl1 = Place<TPageControl>(this, "PageControl1", 8, 8, 484, 330);
    auto page = [&](const char* name, const char* caption) {
        auto* t = Place<TTabSheet>(PageControl1, name, 0, 0, 0, 0, caption);
        t->SetPageControl(PageControl1);
        return t;
    };
    // The creation order fixes the tab indexes 0 to 3, which DlgOptions uses to open a page and to
    // pick the help topic. A page added or moved here needs both adjusted.
    TTabSheet* general = page("tabGeneral", "General");
    TTabSheet* files = page("tabFiles", "Files");
    TTabSheet* preview = page("tabPreview", "Preview");
    TTabSheet* playing = page("tabPlaying", "Playing");

    auto* warnings = Place<TGroupBox>(general, "boxWarnings", 6, 6, 464, 50, "Warnings");
    chkOverwriteWarning =
        Place<TCheckBox>(warnings, "chkOverwriteWarning", 10, 20, 440, 20, "Show warning when overwriting files");
    auto* signals = Place<TGroupBox>(general, "boxSignals", 6, 62, 464, 124, "Signals");
    chkSignalEnd = Place<TCheckBox>(signals, "chkSignalEnd", 10, 20, 440, 20,
                                    "Play the following sound file after the processing is over:");
    labBeepFile = Place<TLabel>(signals, "labBeepFile", 28, 48, 60, 16, "File");
    edBeepFile = Place<TEdit>(signals, "edBeepFile", 92, 44, 320, 22);
    btnBeepFile = Place<TButton>(signals, "btnBeepFile", 418, 43, 32, 24, "...");
    labMinutes = Place<TLabel>(signals, "labMinutes", 28, 84, 300, 16,
                               "Don't beep if the processing was shorter than:");
    edMinutes = Place<TEdit>(signals, "edMinutes", 330, 80, 50, 22);
    Place<TLabel>(signals, "labMinutes2", 386, 84, 70, 16, "minute(s)");
    btnShellCreate = Place<TButton>(general, "btnShellCreate", 6, 200, 200, 28, "Create Shell Extension");
    btnShellRemove = Place<TButton>(general, "btnShellRemove", 6, 234, 200, 28, "Remove Shell Extension");
    btnDesktopLink = Place<TButton>(general, "btnDesktopLink", 6, 268, 200, 28, "Create Desktop Shortcut");

    auto* session = Place<TGroupBox>(files, "boxSession", 6, 6, 464, 70, "Default Session");
    Place<TLabel>(session, "labDefSes", 10, 20, 440, 16, "When starting new session use this template:");
    edDefSes = Place<TEdit>(session, "edDefSes", 10, 38, 402, 22);
    btnBrowseSession = Place<TButton>(session, "btnBrowseSession", 418, 37, 32, 24, "...");
    auto* images = Place<TGroupBox>(files, "boxImages", 6, 82, 464, 60, "Images");
    Place<TLabel>(images, "labFPS", 10, 28, 220, 16, "Default frame rate for images (fps)");
    edFPS = Place<TEdit>(images, "edFPS", 236, 24, 100, 22);
    btnSelFPS = Place<TButton>(images, "btnSelFPS", 342, 23, 66, 24, "Select...");
    auto* seq = Place<TGroupBox>(files, "boxSequences", 6, 148, 464, 100, "Image Sequences");
    // Radio buttons exclude each other within their parent, so these three form a set of their
    // own, apart from the pair on the Playing page.
    radSeqPositive = Place<TRadioButton>(seq, "radSeqPositive", 10, 20, 440, 20,
                                         "Autodetect (assume frame numbers are positive)");
    radSeqAll = Place<TRadioButton>(seq, "radSeqAll", 10, 44, 440, 20,
                                    "Autodetect (positive and negative frame numbers)");
    radSeqNone = Place<TRadioButton>(seq, "radSeqNone", 10, 68, 440, 20, "No autodetection");

    auto* panel = Place<TGroupBox>(preview, "boxPanel", 6, 6, 464, 80, "Preview Panel");
    Place<TLabel>(panel, "labBackColor", 10, 26, 240, 16, "Preview panel background color");
    panBackColor = Place<TPanel>(panel, "panBackColor", 260, 20, 60, 26);
    panBackColor->SetBevelOuter(bvLowered);
    chkUseResample = Place<TCheckBox>(panel, "chkUseResample", 10, 52, 440, 20,
                                      "Use resample to scale displayed images (nicer but slower)");
    auto* render = Place<TGroupBox>(preview, "boxRendering", 6, 92, 464, 110, "Preview Rendering");
    Place<TLabel>(render, "labPVMode", 10, 24, 100, 16, "Preview mode");
    lstPVMode = Place<TComboBox>(render, "lstPVMode", 120, 20, 334, 24);
    // A list without free typing, so the item index alone tells the choice.
    lstPVMode->SetStyle(csDropDownList);
    Place<TLabel>(render, "labTempFolder", 10, 58, 200, 16, "Folder for temporary files");
    edTempFolder = Place<TEdit>(render, "edTempFolder", 10, 76, 444, 22);
    auto* cache = Place<TGroupBox>(preview, "boxCache", 6, 208, 464, 64, "Cache");
    Place<TLabel>(cache, "labCache", 10, 28, 240, 16, "Max. image cache size (in megabytes):");
    edCacheSize = Place<TEdit>(cache, "edCacheSize", 252, 24, 70, 22);
    Place<TLabel>(cache, "labCacheAuto", 328, 28, 130, 16, "(enter zero for automatic)");

    auto* lists = Place<TGroupBox>(playing, "boxInputLists", 6, 6, 464, 70, "Input File Lists");
    radPlayInput = Place<TRadioButton>(lists, "radPlayInput", 10, 20, 440, 20, "On double-click play file");
    radInputProps =
        Place<TRadioButton>(lists, "radInputProps", 10, 44, 440, 20, "On double-click open File Settings dialog");
    auto* output = Place<TGroupBox>(playing, "boxOutput", 6, 82, 464, 50, "Output File");
    chkPlayOutput = Place<TCheckBox>(output, "chkPlayOutput", 10, 20, 440, 20, "Play output file after processing");
    auto* assoc = Place<TGroupBox>(playing, "boxAssoc", 6, 138, 464, 150, "Internal Player Associations");
    Place<TLabel>(assoc, "labPlayExt", 10, 22, 200, 16, "Files of this type");
    lstPlayExt = Place<TComboBox>(assoc, "lstPlayExt", 10, 40, 444, 24);
    lstPlayExt->SetStyle(csDropDownList);
    Place<TLabel>(assoc, "labPlayApp", 10, 72, 200, 16, "Play with this program");
    lstPlayApp = Place<TComboBox>(assoc, "lstPlayApp", 10, 90, 444, 24);
    lstPlayApp->SetStyle(csDropDownList);
    Place<TLabel>(assoc, "labAssocNote", 10, 124, 444, 16, "These settings do not affect Windows file associations.");

    // The buttons stand at 346, below the page control, which ends at 8 + 330 = 338.
    PlaceOKCancel(224, 346, 316, 346);
    btnHelp = PlaceButton("btnHelp", "Help", 408, 346, 0, false, false);
}

// The page argument is not a tab index: 1 opens General and 3 opens Preview. Any other number
// brings a message and opens General. Returns true when the dialog was accepted.
bool DlgOptions(LONG page) {
    OptionsState s;
    VList_Prepare2(s.players);
    // The order added here is the order in the combo; the code in column 1, not the row number, is
    // what gets stored.
    VList_Add2(s.players, "Tessaro", kPlayerOwn);
    VList_Add2(s.players, "System Default Player", kPlayerSystem);
    VList_Add2(s.players, "None", kUnsetMark);
    // Taken before the dialog opens, because PlayerChosen changes the table while it is up. Entry
    // i belongs to table item i.
    for (size_t i = 0; i < PlayerTable().items.size(); ++i)
        s.savedAssoc.push_back(Fas_GetAssoc(PlayerTable(), static_cast<LONG>(i)));
    const bool ok = ShowMonitoredDialog<TfrmOptions>(
        "wOptions.DlgOptions",
        [&](TfrmOptions& f) {
            // Set first, since WriteControls, ShowPlayerOfType and the handlers reach the form
            // through the state.
            s.form = &f;
            f.SetCaption("Options");
            f.PageControl1->SetActivePageIndex(page == 3 ? 2 : 0);
            if (page != 1 && page != 3)
                InfoBox("Invalid tab setting");
            // Both lists are filled before WriteControls and ShowPlayerOfType select items in
            // them.
            VlistToCombo(f.lstPlayApp, s.players);
            for (LONG i = 0; i < kPreviewPresets; ++i)
                f.lstPVMode->Items()->Add(PreviewModeText(i));
            SetHint(f.btnShellCreate, "Add \"Open with Movimill\" to Explorer context menu.");
            SetHint(f.btnShellRemove, "Remove \"Open with Movimill\" from Explorer context menu.");
            SetHint(f.btnDesktopLink, "Add shortcut to Movimill to Windows desktop.");
            f.SetShowHint(true);
            WriteControls(s);
            // Starts on the first file type, or on none when the table is empty; ShowPlayerOfType
            // then brings the player list in line.
            f.lstPlayExt->SetItemIndex(f.lstPlayExt->Items()->Count() > 0 ? 0 : -1);
            ShowPlayerOfType(s);

            // The handlers are attached after the controls have been filled, so the filling itself
            // cannot set them off.
            f.chkSignalEnd->OnClick = [&](TObject*) { SignalRule(f); };
            f.btnBeepFile->OnClick = [&](TObject*) {
                std::string folder = FolderOf(f.edBeepFile->Text());
                LONG filter = 0;
                const std::string name =
                    AppHooks().FileOpenDlg("Choose Sound File", folder, "WAV files (*.wav)|*.wav", filter);
                // An empty name means nothing was chosen; the field keeps its text and no sound is
                // played.
                if (name.empty())
                    return;
                f.edBeepFile->SetText(name);
                AppHooks().PlayWave(name);
            };
            f.btnBrowseSession->OnClick = [&](TObject*) {
                LONG filter = 0;
                const std::string name = AppHooks().FileOpenDlg("Choose Default Session", Prefs().sessionDir,
                                                                "Movimill Session (*.kvs)|*.kvs", filter);
                if (!name.empty())
                    f.edDefSes->SetText(name);
            };
            f.btnSelFPS->OnClick = [&](TObject*) {
                // Works on a copy, so the chosen rate reaches only the text field; the preference
                // changes when ReadControls reads that field.
                double rate = Prefs().defaultFPS;
                if (ChooseFrameRate(rate))
                    f.edFPS->SetText(ShortestFloatToStr(rate, 3));
            };
            f.lstPlayExt->OnChange = [&](TObject*) { ShowPlayerOfType(s); };
            f.lstPVMode->OnChange = [&](TObject*) { ShowPlayerOfType(s); };
            f.lstPlayApp->OnChange = [&](TObject*) { PlayerChosen(s); };
            f.panBackColor->OnClick = [&](TObject*) {
                // The panel's own colour holds the choice until ReadControls saves it, so Cancel
                // needs nothing undone here.
                f.panBackColor->SetColor(
                    static_cast<TColor>(PickColor(static_cast<COLORREF>(f.panBackColor->Color()))));
            };
            f.btnShellCreate->OnClick = [](TObject*) {
                ShellExt_CreateProgramVerb(ProgramPath());
                InfoBox("Shell extension created. When you right-click a media file in Windows Explorer you will "
                        "now find \"Open with Movimill\" command.");
            };
            f.btnShellRemove->OnClick = [](TObject*) {
                ShellExt_Delete("MovimOpen");
                InfoBox("Shell extensions removed.");
            };
            f.btnDesktopLink->OnClick = [](TObject*) { CreateDesktopLink(ProgramPath(), "Movimill"); };
            f.btnHelp->OnClick = [&](TObject*) {
                // One help topic for each tab index, so Preview, index 2, opens 82. The clamp
                // keeps an index of -1, no active page, inside the array.
                static const LONG topics[] = {80, 81, 82, 77};
                const int index = std::clamp(f.PageControl1->ActivePageIndex(), 0, 3);
                AppHooks().Help(topics[index]);
            };
        },
        [&](TfrmOptions&) {
            // Runs on acceptance. The associations are already in PlayerTable by then, so they are
            // only written to the ini file here; the other preferences go into Prefs in memory.
            ReadControls(s);
            Fas_IniWriteAssoc(PlayerTable(), Prefs().iniFile, "FileFmtAssoc");
        });
    if (!ok) {
        // Cancel: the player choices made in the dialog are undone.
        for (size_t i = 0; i < s.savedAssoc.size() && i < PlayerTable().items.size(); ++i)
            Fas_SetAssoc(PlayerTable(), static_cast<LONG>(i), s.savedAssoc[i]);
    }
    // The list is released only now, since the combo handlers look up rows in it while the dialog
    // is open.
    VList_Free(s.players);
    ShowPendingError();
    return ok;
}

} // namespace framemill
