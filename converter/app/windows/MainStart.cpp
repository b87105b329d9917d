// Start-up and shutdown of the main window, and the window's entries of
// the application's hook table.

#include "converter/app/files/AudioPreview.h"
#include "converter/app/files/FileAssoc.h"
#include "converter/app/files/Informer.h"
#include "converter/app/files/PlayerLink.h"
#include "converter/app/files/Session.h"
#include "converter/app/model/AppHooks.h"
#include "converter/app/model/CommonProcs.h"
#include "converter/app/model/MainState.h"
#include "converter/app/model/Optic.h"
#include "converter/app/model/datacache.h"
#include "converter/app/processing/Processing.h"
#include "converter/app/windows/AppDialogs.h"
#include "converter/app/windows/CtlHelpers.h"
#include "converter/app/windows/MainUnit.h"
#include "converter/app/windows/wMain.h"
#include "converter/engine/base/Basic.h"
#include "converter/engine/base/Errors.h"
#include "converter/engine/base/miscprocs.h"
#include "converter/engine/image/IMGBasic.h"
#include "converter/engine/ui/VCLUtils.h"
#include "platform/user/Paint.h"

namespace framemill {

namespace {

TfrmMain* Form() {
    return MainWin().form;
}

// Replaces a placeholder panel with a list of the same place and parent, and wires its events by
// list number. The panel is freed here, so the caller must clear its own pointer to it.
QListBox2* MakeList(TPanel* panel, const std::string& emptyText, LONG number) {
    TfrmMain* f = Form();
    QListBox2* list = new QListBox2(f);
    list->SetColor(clBtnFace);
    list->SetBounds(panel->Left(), panel->Top(), panel->Width(), panel->Height());
    list->SetParent(panel->Parent());
    list->SetEmptyText(emptyText);
    switch (number) {
    case kListVideo:
        list->OnGetItem = [](QLB2_ItemData& item, QListBox2*) { VideoListNameProviderCBF(item); };
        list->OnSelChange = [](QListBox2*) { VideoListOnChange(); };
        break;
    case kListAudio:
        list->OnGetItem = [](QLB2_ItemData& item, QListBox2*) { AudioListNameProviderCBF(item); };
        list->OnSelChange = [](QListBox2*) { AudioListOnChange(); };
        break;
    default:
        // The effect list has no selection handler: choosing an effect moves neither a position
        // nor the preview.
        list->OnGetItem = [](QLB2_ItemData& item, QListBox2*) { OpticNameProviderCBF(item); };
        break;
    }
    // Gaining the focus is what makes a list the active one; ActivateList depends on this event.
    list->OnListEnter = [number](QListBox2*) { ActiveListOnChange(number); };
    if (number == kListOptic) {
        // Edited under the command guard, as the Settings item is: an
        // effect in use by a run is neither changed nor freed meanwhile.
        list->OnItemDblClick = [](QListBox2*) { GuardedCommand(GUIOpticSettings); };
        list->OnItemRightClick = [](QListBox2*) {
            ActiveListOnChange(kListOptic);
            EffectListPopup();
        };
    } else {
        // No guard is taken here because ListActivateItem takes it itself when it opens the
        // settings.
        list->OnItemDblClick = [number](QListBox2* l) { ListActivateItem(number, l->Current()); };
        list->OnItemRightClick = [number](QListBox2*) {
            // The list is made active before the menu is built, since both the enabled commands
            // and the list they act on follow the active list.
            ActiveListOnChange(number);
            FileListPopup();
        };
    }
    // Freed last, because its bounds and parent are read above.
    panel->Free();
    return list;
}

} // namespace

void ScreenListsInit() {
    TfrmMain* f = Form();
    QMainWindow& w = MainWin();
    MonCatchNext();
    Monitored("MainUnit.ScreenListsInit", [&] {
        w.lists[kListVideo] = MakeList(f->panVideo, "  Input video list is empty", kListVideo);
        // MakeList has freed the panel, so the form must not keep the old pointer. The same goes
        // for the two panels below.
        f->panVideo = nullptr;
        w.lists[kListAudio] = MakeList(f->panAudio, "  Input audio list is empty", kListAudio);
        f->panAudio = nullptr;
        w.lists[kListOptic] = MakeList(f->panOptic, "  Video effects list is empty", kListOptic);
        f->panOptic = nullptr;
        f->lstOutInfo->SetReadOnly(true);
        f->lstOutInfo->Lines()->Clear();
        QPrefs& p = Prefs();
        // The cast catches negative values with the same test: -1 becomes 4294967295. Anything
        // other than 0 (frames or samples) or 1 (time) becomes time.
        if (static_cast<DWORD>(p.videoUnit) > 1)
            p.videoUnit = 1;
        if (static_cast<DWORD>(p.audioUnit) > 1)
            p.audioUnit = 1;
    });
}

void SetButtonHints() {
    TfrmMain* f = Form();
    const std::pair<TControl*, const char*> hints[] = {
        {f->btnFileAdd, "Add files to the list"},
        {f->btnFileInsert, "Insert files above the current position"},
        {f->btnFileSettings, "File settings"},
        {f->btnFileInfo, "File information"},
        {f->btnFileDelete, "Delete selected files"},
        {f->btnFuncAdd, "Add video effect to the end list"},
        {f->btnFuncInsert, "Insert video effect above the current position"},
        {f->btnFuncSettings, "Change video effect properties"},
        {f->btnFuncDelete, "Remove selected video effects from the list"},
        {f->btnFrameNext, "Next frame"},
        {f->btnFramePrev, "Previous frame"},
        {f->btnToStart, "Show first frame"},
        {f->btnToEnd, "Show last frame"},
        {f->btnDefineOutput, "Choose output file and settings"},
        {f->btnStart, "Start processing"},
    };
    for (const auto& [control, hint] : hints)
        SetHint(control, hint);
}

void SetPreviewPath() {
    // The preview's file gets its unique name in the temporary folder when
    // the first preview is rendered; until then there is none to play.
    PreviewData().path.clear();
}

// Puts all guards in the free state before any control can fire an event; a guard left held would
// make its handler ignore every call.
void ResetGuards() {
    QMainWindow& w = MainWin();
    for (QSafeRec* guard : {&w.commandGuard, &w.videoListGuard, &w.activateGuard, &w.trackBarGuard, &w.outputGuard})
        SafeInit(*guard);
    w.closePending = false;
}

// Needs the video list control, so it must run after ScreenListsInit. Accepting is switched on
// last, when the handler is already in place.
void DropFilesInit() {
    QMainWindow& w = MainWin();
    w.dropFiles = new TmdDropFiles(Form());
    w.dropFiles->SetDropWindow(w.lists[kListVideo]);
    // The command guard keeps a drop from changing the lists while another command, such as a run,
    // is using them.
    w.dropFiles->OnFilesDroped = [](TObject*) { GuardedCommand(AddDroppedFiles); };
    w.dropFiles->SetAccept(true);
}

void DropFilesDone() {
    QMainWindow& w = MainWin();
    if (w.dropFiles) {
        w.dropFiles->Free();
        // With the pointer cleared a second call does nothing, and AddDroppedFiles returns at
        // once.
        w.dropFiles = nullptr;
    }
}

// Each target is tested because ProgramInit calls this both before and after the previews are set
// up.
void ApplyPanelColors() {
    TfrmMain* f = Form();
    QMainWindow& w = MainWin();
    const TColor colour = static_cast<TColor>(Prefs().previewBackColor);
    if (f->panInput)
        f->panInput->SetColor(colour);
    if (f->panOutput)
        f->panOutput->SetColor(colour);
    if (w.inputPreview.Display)
        Preview_SetColor(w.inputPreview, colour);
    if (w.outputPreview.Display)
        Preview_SetColor(w.outputPreview, colour);
}

// Records the switch in the preferences, removes the shell entry if it was given, and returns true
// so that ProgramInit closes the window instead of going on.
bool UninstallSwitch() {
    const bool present = CmdLine_ParamExists(MainCommandLine(), "Uninst");
    Prefs().uninstall = present ? -1 : 0;
    if (present)
        ShellExt_Delete("MovimOpen");
    return present;
}

// Builds the window's state in dependency order: names and preferences, guards, previews, lists,
// controls, layout, then the session. The steps run under one Monitored call, so an error ends the
// sequence and is shown after it.
void ProgramInit() {
    QMainWindow& w = MainWin();
    TfrmMain* f = Form();
    MonCatchNext();
    Monitored("MainUnit.ProgramInit", [&] {
        // While this is false the slider's change event is ignored, so setting up the controls
        // cannot move the position.
        w.ready = false;
        // The help file name is used on the next line and the preferences are read after that, so
        // the file names have to come first.
        SetAppFileNames();
        Application->SetHelpFile(Prefs().helpFile);
        ReadPrefs();
        DefaultTitle();
        ResetGuards();
        ClearSpeedButtonCaptions(f);
        SetPreviewPath();
        ApplyPanelColors();
        Preview_Init(w.inputPreview, f->panInput, f->panInput->BevelWidth());
        Preview_Init(w.outputPreview, f->panOutput, f->panOutput->BevelWidth());
        SetGlobalFlag(Prefs().resamplePV != 0);
        // Repeated because a preview can take the colour only once its Display exists.
        ApplyPanelColors();
        // Fresh lists (the shared state makes one on first use).
        for (QMMEditList* list : {&EditList(), &ClipEditList()}) {
            MMDone(*list);
            MMInit(*list);
        }
        // TrackBarInit reads the video list's length, so the lists must be initialised by now.
        // LayoutInit in turn needs the slider and the three list controls.
        TrackBarInit();
        ScreenListsInit();
        LayoutInit();
        OpticPluginsLoad();
        ProgramResetVars();
        SetButtonHints();
        w.ready = true;
        f->LoadGeometry(Prefs().iniFile, "Forms", true, true, false);
        f->HookActiveFormChange(true);
        // The saved geometry may have changed the window size, so the controls are fitted to it
        // again.
        LayoutResize();
        // The units were read and corrected earlier; setting them again ticks the matching menu
        // items.
        SetVideoUnit(Prefs().videoUnit);
        SetAudioUnit(Prefs().audioUnit);
        AssocInit();
        if (UninstallSwitch()) {
            // The close is posted, so it is handled after start-up has unwound. The return leaves
            // only the lambda; the lines after Monitored still run.
            PostMessage(f->Handle(), WM_CLOSE, 0, 0);
            return;
        }
        DropFilesInit();
        HDC dc = GetDC(nullptr);
        const bool low = IsLowColorDisplay(dc);
        ReleaseDC(nullptr, dc);
        if (low) {
            AppHooks().WarningBox("This software is not designed to run on low-color display devices. It will do the "
                                  "conversion properly, but the preview will be weird. \r\n\r\nPlease set the "
                                  "display color depth to High Color or True Color in your desktop's display "
                                  "settings.");
            RefreshPreviewPanels();
        }
        // The default session is loaded before the refreshes below, so that positions, previews
        // and commands show its contents.
        SessionLoadDefault();
        InputFilesOnChange(0);
        RefreshPreviewPanels();
        UpdateCommandStates();
    });
    ShowPendingError();
    // Posted rather than called, so the files are opened from the message loop after start-up has
    // finished and the session is in place.
    PostMessage(f->Handle(), kWmOpenCommandLine, 0, 0);
}

// Takes the window down in about the reverse order: event sources first, then settings to disk,
// then lists, previews and effects. Whatever is written out must still exist, which fixes several
// of the steps below.
void ProgramDone() {
    QMainWindow& w = MainWin();
    TfrmMain* f = Form();
    MonCatchNext();
    Monitored("MainUnit.ProgramDone", [&] {
        f->HookActiveFormChange(false);
        DropFilesDone();
        // From here on slider events are ignored, so none can reach the lists once they are
        // released.
        w.ready = false;
        ImgCache_Clear();
        ImgFree(w.outputImage);
        WritePrefs();
        // The player table is written here and freed near the end; the order cannot be swapped.
        Fas_IniWriteAssoc(PlayerTable(), Prefs().iniFile, "FileFmtAssoc");
        MMDone(EditList());
        MMDone(ClipEditList());
        Preview_Done(w.inputPreview);
        Preview_Done(w.outputPreview);
        OpticPluginsFree();
        LayoutDone();
        f->SaveGeometry(Prefs().iniFile, "Forms");
        PreviewDelete();
        Fas_Free(PlayerTable());
        // Comes last, so the log's closing line follows anything the steps above may have traced.
        LogProgramClosed();
    });
    ShowPendingError();
}

// Fills the hook table through which model and processing code reaches the window. The hooks look
// up the form and controls when they are called, not now, so the table can be filled before the
// window exists.
void InstallMainHooks() {
    QAppHooks& h = AppHooks();
    h.ShowStatus = [](const std::string& message, const std::string& data) { ShowStatus(message, data); };
    h.SetTitle = [](const std::string& title) {
        if (TfrmMain* f = Form())
            f->SetCaption(title);
        // The application title is set even when there is no form yet.
        Application->SetTitle(title);
    };
    h.DefaultTitle = [] { DefaultTitle(); };
    h.UpdateCommandStates = [] { UpdateCommandStates(); };
    h.RenderOutputPreview = [] { RenderOutputPreview(); };
    h.Cursor = [](bool wait) {
        if (wait)
            CursorWait();
        else
            CursorNormal();
    };
    // Tells a list control about rows already added to the model and selects the first of them.
    // The list number indexes the control array directly, so it must be 0 to 2.
    h.RowsInserted = [](LONG list, LONG index, LONG count, bool activate) {
        QListBox2* control = MainWin().lists[list];
        if (!control)
            return;
        if (activate)
            ActivateList(list);
        control->InsertItems(index, count);
        // The notifying form is used for video, so the position, slider and preview follow the new
        // row.
        if (list == kListVideo)
            VideoListSetItem(index, 1);
        else
            List_SetItem(control, index);
    };
    h.RowsCleared = [](LONG list) {
        if (QListBox2* control = MainWin().lists[list])
            control->Clear();
    };
    h.AudioCurrentRow = []() -> LONG {
        QListBox2* control = MainWin().lists[kListAudio];
        // A negative row means no selection and is turned into the unset mark that the model uses.
        return control && control->Current() >= 0 ? control->Current() : kUnsetMark;
    };
    // Brings all views in line with the input lists after a change. A nonzero refresh also redraws
    // the input picture, provided the frame has changed.
    h.InputsChanged = [](LONG refresh) {
        if (!Form())
            return;
        // With no video left RefreshInputPreview would return early and leave the old picture, so
        // the panels are redrawn here.
        if (MMBlock_GetCount(*EditList().video) == 0)
            RefreshPreviewPanels();
        ShowOutputInfo();
        ShowCurrentPos();
        // The range comes first because TrackBarSetPos limits the position to the slider's current
        // maximum.
        TrackBarSetRange();
        TrackBarSetPos(VideoPos().quant, 0);
        // Selected without notice; otherwise the selection handler would recalculate the position
        // from the block and lose the frame within it.
        VideoListSetItem(VideoPos().block, 0);
        if (refresh)
            RefreshInputPreview();
    };
    h.SessionReset = [] {
        if (!Form())
            return;
        ShowOutputInfo();
        UpdateCommandStates();
    };
    h.InfoBox = [](const std::string& message) { InfoBox(message); };
    h.WarningBox = [](const std::string& message) { WarningBox(message); };
    h.ErrorBox = [](const std::string& message) { ErrorBox(message); };
    h.YesNo = [](const std::string& message, LONG defaultButton) { return YesNo(message, defaultButton); };
    h.PendingErrorBox = [](const std::string& message) { ErrorBox(message); };
    // Turns the dialog's output parameter into a return value. Callers take an empty name to mean
    // that nothing was chosen; the folder and filter index pass through by reference.
    h.FileOpenDlg = [](const std::string& title, std::string& folder, const std::string& filter, LONG& index) {
        std::string name;
        FileOpenDlg(title, folder, filter, index, name);
        return name;
    };
    h.FileSaveDlg = [](const std::string& title, std::string& folder, const std::string& proposed,
                       const std::string& filter, LONG& index) {
        std::string name;
        FileSaveDlg(title, folder, proposed, filter, index, name);
        return name;
    };
    h.DlgNotepadInfo = [](const std::string& caption, bool editable, LONG scheme) {
        AppDialogs().DlgNotepadInfo(caption, editable, scheme);
    };
    h.LogOutputSettings = [] { LogOutputSettings(); };
    h.PlayWave = [](const std::string& fileName) { PlayWave(fileName); };
    h.ProcessMessages = [] { Application->ProcessMessages(); };
    h.Help = [](LONG context) { HelpTopic(context); };
    InstallPlayerHooks();
}

} // namespace framemill
