/*
 * Connects the main window's controls and events to the program's commands. Publish binds names to
 * the members and handlers, and most handlers are thin: they hand a function to GuardedCommand and
 * keep no state of their own. What the window shares with the rest of the program sits in the
 * record returned by MainWin(), which the first form constructed claims. For that form FormShow
 * leads to ProgramInit, FormClose to ProgramDone, and BeforeDestruction empties the record. Events
 * can arrive outside that span, so the resize and track bar handlers test the ready flag first.
 */
#include "converter/app/windows/wMain.h"

#include "converter/app/files/FileAssoc.h"
#include "converter/app/files/PlayerLink.h"
#include "converter/app/files/Session.h"
#include "converter/app/model/Chain.h"
#include "converter/app/model/AppHooks.h"
#include "converter/app/model/CommonProcs.h"
#include "converter/app/processing/Processing.h"
#include "converter/app/windows/AppDialogs.h"
#include "converter/app/windows/MainUnit.h"
#include "converter/engine/ui/VCLUtils.h"
#include "platform/user/Input.h"
#include "platform/user/WinHelp.h"
#include "platform/user/Window.h"

namespace framemill {

// Besides the inherited behaviour, the class answers one message of the program's own:
// kWmOpenCommandLine is routed to WMOpenCommandLine. A further message needs its own pair here.
VCL_DEFINE_CLASS(TfrmMain, TFormNormal, {kWmOpenCommandLine, &TfrmMain::WMOpenCommandLine})

void TfrmMain::Publish(kn::vcl::TPublished<TfrmMain>& p) {
    // The strings are the keys by which the VCL style of form loading finds controls and event
    // methods, so each must match the name used in the form's description. A new control or
    // handler has to be entered here as well as declared in the class, and renaming a member is
    // harmless to the lookup only while its string stays the same.
    p.Field("Bevel1", &TfrmMain::Bevel1)
        .Field("panInput", &TfrmMain::panInput)
        .Field("panOutput", &TfrmMain::panOutput)
        .Field("lstOutInfo", &TfrmMain::lstOutInfo)
        .Field("btnToStart", &TfrmMain::btnToStart)
        .Field("btnFramePrev", &TfrmMain::btnFramePrev)
        .Field("btnFrameNext", &TfrmMain::btnFrameNext)
        .Field("btnToEnd", &TfrmMain::btnToEnd)
        .Field("panStatus", &TfrmMain::panStatus)
        .Field("TrackBar1", &TfrmMain::TrackBar1)
        .Field("btnFileAdd", &TfrmMain::btnFileAdd)
        .Field("btnFileInsert", &TfrmMain::btnFileInsert)
        .Field("btnFileSettings", &TfrmMain::btnFileSettings)
        .Field("btnFileInfo", &TfrmMain::btnFileInfo)
        .Field("btnFileDelete", &TfrmMain::btnFileDelete)
        .Field("btnDefineOutput", &TfrmMain::btnDefineOutput)
        .Field("btnStart", &TfrmMain::btnStart)
        .Field("btnFuncAdd", &TfrmMain::btnFuncAdd)
        .Field("btnFuncInsert", &TfrmMain::btnFuncInsert)
        .Field("btnFuncSettings", &TfrmMain::btnFuncSettings)
        .Field("btnFuncDelete", &TfrmMain::btnFuncDelete)
        .Field("panVideo", &TfrmMain::panVideo)
        .Field("panAudio", &TfrmMain::panAudio)
        .Field("panOptic", &TfrmMain::panOptic)
        .Field("menuMain", &TfrmMain::menuMain)
        .Field("File1", &TfrmMain::File1)
        .Field("mnuFileAdd", &TfrmMain::mnuFileAdd)
        .Field("mnuFileInsert", &TfrmMain::mnuFileInsert)
        .Field("mnuSilence", &TfrmMain::mnuSilence)
        .Field("mnuSilenceInsAbove", &TfrmMain::mnuSilenceInsAbove)
        .Field("mnuSilenceInsBelow", &TfrmMain::mnuSilenceInsBelow)
        .Field("N14", &TfrmMain::N14)
        .Field("mnuFileSettings", &TfrmMain::mnuFileSettings)
        .Field("mnuFileInfo", &TfrmMain::mnuFileInfo)
        .Field("mnuPlayInput", &TfrmMain::mnuPlayInput)
        .Field("N1", &TfrmMain::N1)
        .Field("mnuSaveCurFrame", &TfrmMain::mnuSaveCurFrame)
        .Field("mnuDefineOutput", &TfrmMain::mnuDefineOutput)
        .Field("mnuStart", &TfrmMain::mnuStart)
        .Field("N10", &TfrmMain::N10)
        .Field("mnuListImport", &TfrmMain::mnuListImport)
        .Field("mnuListExport", &TfrmMain::mnuListExport)
        .Field("N7", &TfrmMain::N7)
        .Field("mnuExit", &TfrmMain::mnuExit)
        .Field("Edit1", &TfrmMain::Edit1)
        .Field("mnuSelectAll", &TfrmMain::mnuSelectAll)
        .Field("mnuCut", &TfrmMain::mnuCut)
        .Field("mnuCopy", &TfrmMain::mnuCopy)
        .Field("mnuPaste", &TfrmMain::mnuPaste)
        .Field("mnuPasteBelow", &TfrmMain::mnuPasteBelow)
        .Field("mnuDupAbove", &TfrmMain::mnuDupAbove)
        .Field("mnuDupBelow", &TfrmMain::mnuDupBelow)
        .Field("mnuDelete", &TfrmMain::mnuDelete)
        .Field("N9", &TfrmMain::N9)
        .Field("DisplayUnit1", &TfrmMain::DisplayUnit1)
        .Field("mnuVideoTime", &TfrmMain::mnuVideoTime)
        .Field("mnuVideoQuant", &TfrmMain::mnuVideoQuant)
        .Field("AudioMeasurementUnit1", &TfrmMain::AudioMeasurementUnit1)
        .Field("mnuAudioTime", &TfrmMain::mnuAudioTime)
        .Field("mnuAudioQuant", &TfrmMain::mnuAudioQuant)
        .Field("VideoEffect1", &TfrmMain::VideoEffect1)
        .Field("mnuFuncAdd", &TfrmMain::mnuFuncAdd)
        .Field("mnuFuncInsert", &TfrmMain::mnuFuncInsert)
        .Field("mnuFuncSettings", &TfrmMain::mnuFuncSettings)
        .Field("mnuFuncRange", &TfrmMain::mnuFuncRange)
        .Field("N13", &TfrmMain::N13)
        .Field("mnuFuncDelete", &TfrmMain::mnuFuncDelete)
        .Field("mnuFuncClear", &TfrmMain::mnuFuncClear)
        .Field("Preview1", &TfrmMain::Preview1)
        .Field("mnuRenderPV", &TfrmMain::mnuRenderPV)
        .Field("mnuPlayPV", &TfrmMain::mnuPlayPV)
        .Field("PreviewSettings1", &TfrmMain::PreviewSettings1)
        .Field("N2", &TfrmMain::N2)
        .Field("mnuPlayOutVideo", &TfrmMain::mnuPlayOutVideo)
        .Field("mnuPlayOutAudio", &TfrmMain::mnuPlayOutAudio)
        .Field("N11", &TfrmMain::N11)
        .Field("mnuGoto", &TfrmMain::mnuGoto)
        .Field("Session1", &TfrmMain::Session1)
        .Field("mnuSessionOpen", &TfrmMain::mnuSessionOpen)
        .Field("OpenSelective1", &TfrmMain::OpenSelective1)
        .Field("mnuSessionSave", &TfrmMain::mnuSessionSave)
        .Field("N6", &TfrmMain::N6)
        .Field("mnuSessionDefault", &TfrmMain::mnuSessionDefault)
        .Field("mnuSessionBlank", &TfrmMain::mnuSessionBlank)
        .Field("Tools1", &TfrmMain::Tools1)
        .Field("mnuMatrix", &TfrmMain::mnuMatrix)
        .Field("mnuAverageFrames", &TfrmMain::mnuAverageFrames)
        .Field("mnuCountColors", &TfrmMain::mnuCountColors)
        .Field("N5", &TfrmMain::N5)
        .Field("mnuRunTessaro", &TfrmMain::mnuRunTessaro)
        .Field("mnuOptions", &TfrmMain::mnuOptions)
        .Field("Help1", &TfrmMain::Help1)
        .Field("mnuHelpContents", &TfrmMain::mnuHelpContents)
        .Field("mnuHelpFAQ", &TfrmMain::mnuHelpFAQ)
        .Field("N8", &TfrmMain::N8)
        .Field("mnuExecLog", &TfrmMain::mnuExecLog)
        .Field("mnuCreateLog", &TfrmMain::mnuCreateLog)
        .Field("mnuViewLog", &TfrmMain::mnuViewLog)
        .Field("N12", &TfrmMain::N12)
        .Field("mnuDeleteLog", &TfrmMain::mnuDeleteLog)
        .Field("N4", &TfrmMain::N4)
        .Field("mnuAbout", &TfrmMain::mnuAbout)
        .Handler("FormShow", &TfrmMain::FormShow)
        .Handler("FormActivate", &TfrmMain::FormActivate)
        .Handler("FormResize", &TfrmMain::FormResize)
        .Handler("OpenSelective1Click", &TfrmMain::OpenSelective1Click)
        .Handler("Preview1Click", &TfrmMain::Preview1Click)
        .Handler("PreviewSettings1Click", &TfrmMain::PreviewSettings1Click)
        .Handler("TrackBar1Change", &TfrmMain::TrackBar1Change)
        .Handler("actEditDeleteExecute", &TfrmMain::actEditDeleteExecute)
        .Handler("actFileAddExecute", &TfrmMain::actFileAddExecute)
        .Handler("actFileInsertExecute", &TfrmMain::actFileInsertExecute)
        .Handler("actHelpAboutExecute", &TfrmMain::actHelpAboutExecute)
        .Handler("actOutFileExecute", &TfrmMain::actOutFileExecute)
        .Handler("actOutStartExecute", &TfrmMain::actOutStartExecute)
        .Handler("btnFileDeleteClick", &TfrmMain::btnFileDeleteClick)
        .Handler("btnFrameNextClick", &TfrmMain::btnFrameNextClick)
        .Handler("btnFramePrevClick", &TfrmMain::btnFramePrevClick)
        .Handler("btnToEndClick", &TfrmMain::btnToEndClick)
        .Handler("btnToStartClick", &TfrmMain::btnToStartClick)
        .Handler("mnuAudioQuantClick", &TfrmMain::mnuAudioQuantClick)
        .Handler("mnuAudioTimeClick", &TfrmMain::mnuAudioTimeClick)
        .Handler("mnuAverageFramesClick", &TfrmMain::mnuAverageFramesClick)
        .Handler("mnuCopyClick", &TfrmMain::mnuCopyClick)
        .Handler("mnuCountColorsClick", &TfrmMain::mnuCountColorsClick)
        .Handler("mnuCreateLogClick", &TfrmMain::mnuCreateLogClick)
        .Handler("mnuCutClick", &TfrmMain::mnuCutClick)
        .Handler("mnuDeleteLogClick", &TfrmMain::mnuDeleteLogClick)
        .Handler("mnuDupAboveClick", &TfrmMain::mnuDupAboveClick)
        .Handler("mnuDupBelowClick", &TfrmMain::mnuDupBelowClick)
        .Handler("mnuExecLogClick", &TfrmMain::mnuExecLogClick)
        .Handler("mnuExitClick", &TfrmMain::mnuExitClick)
        .Handler("mnuFileInfoClick", &TfrmMain::mnuFileInfoClick)
        .Handler("mnuFileSettingsClick", &TfrmMain::mnuFileSettingsClick)
        .Handler("mnuFuncAddClick", &TfrmMain::mnuFuncAddClick)
        .Handler("mnuFuncClearClick", &TfrmMain::mnuFuncClearClick)
        .Handler("mnuFuncDeleteClick", &TfrmMain::mnuFuncDeleteClick)
        .Handler("mnuFuncInsertClick", &TfrmMain::mnuFuncInsertClick)
        .Handler("mnuFuncRangeClick", &TfrmMain::mnuFuncRangeClick)
        .Handler("mnuFuncSettingsClick", &TfrmMain::mnuFuncSettingsClick)
        .Handler("mnuGotoClick", &TfrmMain::mnuGotoClick)
        .Handler("mnuHelpContentsClick", &TfrmMain::mnuHelpContentsClick)
        .Handler("mnuHelpFAQClick", &TfrmMain::mnuHelpFAQClick)
        .Handler("mnuListExportClick", &TfrmMain::mnuListExportClick)
        .Handler("mnuListImportClick", &TfrmMain::mnuListImportClick)
        .Handler("mnuMatrixClick", &TfrmMain::mnuMatrixClick)
        .Handler("mnuOptionsClick", &TfrmMain::mnuOptionsClick)
        .Handler("mnuPasteBelowClick", &TfrmMain::mnuPasteBelowClick)
        .Handler("mnuPasteClick", &TfrmMain::mnuPasteClick)
        .Handler("mnuPlayInputClick", &TfrmMain::mnuPlayInputClick)
        .Handler("mnuPlayOutAudioClick", &TfrmMain::mnuPlayOutAudioClick)
        .Handler("mnuPlayOutVideoClick", &TfrmMain::mnuPlayOutVideoClick)
        .Handler("mnuPlayPVClick", &TfrmMain::mnuPlayPVClick)
        .Handler("mnuRenderPVClick", &TfrmMain::mnuRenderPVClick)
        .Handler("mnuRunTessaroClick", &TfrmMain::mnuRunTessaroClick)
        .Handler("mnuSaveCurFrameClick", &TfrmMain::mnuSaveCurFrameClick)
        .Handler("mnuSelectAllClick", &TfrmMain::mnuSelectAllClick)
        .Handler("mnuSessionBlankClick", &TfrmMain::mnuSessionBlankClick)
        .Handler("mnuSessionDefaultClick", &TfrmMain::mnuSessionDefaultClick)
        .Handler("mnuSessionOpenClick", &TfrmMain::mnuSessionOpenClick)
        .Handler("mnuSessionSaveClick", &TfrmMain::mnuSessionSaveClick)
        .Handler("mnuSilenceInsAboveClick", &TfrmMain::mnuSilenceInsAboveClick)
        .Handler("mnuSilenceInsBelowClick", &TfrmMain::mnuSilenceInsBelowClick)
        .Handler("mnuVideoQuantClick", &TfrmMain::mnuVideoQuantClick)
        .Handler("mnuVideoTimeClick", &TfrmMain::mnuVideoTimeClick)
        .Handler("mnuViewLogClick", &TfrmMain::mnuViewLogClick)
        .Handler("FormClose", &TfrmMain::FormClose)
        .Handler("FormCloseQuery", &TfrmMain::FormCloseQuery);
}

// Only a form that finds the shared record unclaimed becomes the main window. A second instance
// built while the first is alive leaves the record alone, and the comparisons with this in the
// other methods then keep it from starting or ending the program.
TfrmMain::TfrmMain(TComponent* owner) : TFormNormal(owner) {
    if (!MainWin().form)
        MainWin().form = this;
    SetSizeLimits(600, 350, 0, 0);
}

// Clears the shared record while the form still exists, so code that runs later finds null
// pointers and a false ready flag instead of addresses of destroyed controls. The test on form
// matters: an instance that never claimed the record must not wipe the one in use. Nothing is
// deleted here; only the references are dropped.
void TfrmMain::BeforeDestruction() {
    QMainWindow& w = MainWin();
    if (w.form == this) {
        w.form = nullptr;
        w.ready = false;
        // The loop variable is a reference to each slot, so the assignment reaches the array in
        // the record. Taken by value, it would clear a copy and leave the old pointers in place.
        for (QListBox2*& list : w.lists)
            list = nullptr;
        w.trackBar = nullptr;
        w.dropFiles = nullptr;
        // Assigning fresh records resets every preview field at once, including fields added to
        // QPreviewRec later.
        w.inputPreview = QPreviewRec{};
        w.outputPreview = QPreviewRec{};
    }
    // The base class goes last, so anything it sets off during its own part already sees the
    // emptied record.
    TFormNormal::BeforeDestruction();
}

// A form can be shown more than once, so the ready flag decides whether ProgramInit is still due.
// The flag is not set here; this handler relies on it being true after start-up to avoid a second
// initialisation.
void TfrmMain::FormShow(TObject*) {
    if (MainWin().form == this && !MainWin().ready)
        ProgramInit();
}

// Runs after FormCloseQuery has agreed to the closing. The close action is left as it came, so the
// form's default applies, and ProgramDone is called only for the instance that owns the shared
// record.
void TfrmMain::FormClose(TObject*, TCloseAction&) {
    if (MainWin().form == this)
        ProgramDone();
}

// The answer of MainCanClose replaces whatever value came in. If it is false the window stays open
// and FormClose is not reached, so ProgramDone does not run and the program carries on as before.
void TfrmMain::FormCloseQuery(TObject*, bool& canClose) {
    canClose = MainCanClose();
}

// Leaves the activation where it is when no run is going on or when no ProgressWindow hook is
// installed; the hook is an optional callback and has to be tested before the call.
void TfrmMain::FormActivate(TObject*) {
    // During a run the focus goes to its progress window, where Stop is.
    if (!Work().running || !AppDialogs().ProgressWindow)
        return;
    // The hook may return null, and a window that exists may be hidden. Activating a hidden window
    // would take the keyboard away from the main window with nothing on screen to receive it, so
    // both cases are passed over.
    HWND progress = AppDialogs().ProgressWindow();
    if (progress && IsWindowVisible(progress))
        SetActiveWindow(progress);
}

// Size events also come while the form is being created, before the controls are recorded in the
// shared record, and may come after it has been emptied; both are ignored. The layout is computed
// first so that the preview refresh works with the new panel sizes.
void TfrmMain::FormResize(TObject*) {
    if (MainWin().form != this || !MainWin().ready)
        return;
    LayoutResize();
    RefreshPreviewPanels();
}

// Nothing is read from the message itself. It is only a signal, and OpenCommandLineFiles finds the
// files on its own.
void TfrmMain::WMOpenCommandLine(TMessage&) {
    GuardedCommand(OpenCommandLineFiles);
}

// Shares SessionOpen with mnuSessionOpenClick; true asks for the selective form, false for the
// ordinary one. A command that needs an argument is wrapped in a lambda that captures nothing, so
// the argument is fixed here and cannot depend on the event or on the form.
void TfrmMain::OpenSelective1Click(TObject*) {
    GuardedCommand([] { SessionOpen(true); });
}

// Starts no command; it only brings the command states up to date. mnuExecLogClick does the same
// for its own menu entry.
void TfrmMain::Preview1Click(TObject*) {
    UpdateCommandStates();
}

// The same routine serves mnuOptionsClick, which passes 1 where this passes 3, so the two numbers
// must stay distinct in OptionsCommand.
void TfrmMain::PreviewSettings1Click(TObject*) {
    GuardedCommand([] { OptionsCommand(3); });
}

// A change can be raised before start-up is complete, and the pointer is null once
// BeforeDestruction has run, so both are checked. The handler passes on whether the bar has been
// let go: a change while Released() is false gives 0, and one where it is true gives 1.
void TfrmMain::TrackBar1Change(TObject*) {
    if (MainWin().ready && MainWin().trackBar)
        TrackBarOnChange(MainWin().trackBar->Released() ? 1 : 0);
}

void TfrmMain::actEditDeleteExecute(TObject*) {
    GuardedCommand(EditDelete);
}

// Pending messages are handled before the file dialog is asked for, so repaints still waiting from
// the click are not held up behind it. Other handlers may run during that call, so the command
// must take its state from after it, not from the moment of the click. The false selects adding;
// actFileInsertExecute passes true to insert.
void TfrmMain::actFileAddExecute(TObject*) {
    GuardedCommand([] { ProcessMessages();
        GUIFileAdd("Select File(s) to Add", false); });
}

void TfrmMain::actFileInsertExecute(TObject*) {
    GuardedCommand([] { ProcessMessages();
        GUIFileAdd("Select File(s) to Insert", true); });
}

// Goes directly to the dialog hook, without GuardedCommand, unlike the commands that work on the
// lists.
void TfrmMain::actHelpAboutExecute(TObject*) {
    AppDialogs().DlgAbout();
}

void TfrmMain::actOutFileExecute(TObject*) {
    GuardedCommand([] { ProcessMessages();
        OutputSettings(); });
}

// As with the file commands, waiting messages are dealt with first, here before a run that sets
// out from the current lists and settings. Both calls sit inside the guarded function, so the
// message handling is covered by it too.
void TfrmMain::actOutStartExecute(TObject*) {
    GuardedCommand([] { ProcessMessages();
        ProcessingStart(); });
}

// One button serves two lists, and activeList decides which. With kListVideo the video entries go,
// with kListAudio the audio entries; for any other value the click does nothing.
void TfrmMain::btnFileDeleteClick(TObject*) {
    GuardedCommand([] { if (MainWin().activeList == kListVideo)
            GUIVideoDelete();
        else if (MainWin().activeList == kListAudio)
            GUIAudioDelete(); });
}

// The four frame buttons share FrameButton and differ only in its code: 0 goes to the start, 1 one
// back, 2 one on and 3 to the end. The codes follow the order of the buttons, not of these
// handlers.
void TfrmMain::btnFrameNextClick(TObject*) {
    GuardedCommand([] { FrameButton(2); });
}

void TfrmMain::btnFramePrevClick(TObject*) {
    GuardedCommand([] { FrameButton(1); });
}

void TfrmMain::btnToEndClick(TObject*) {
    GuardedCommand([] { FrameButton(3); });
}

void TfrmMain::btnToStartClick(TObject*) {
    GuardedCommand([] { FrameButton(0); });
}

// Unit codes are the same for both kinds of list: 0 shows quantities and 1 shows time, here
// through SetAudioUnit and further down through SetVideoUnit. These calls are made directly, not
// through GuardedCommand.
void TfrmMain::mnuAudioQuantClick(TObject*) {
    SetAudioUnit(0);
}

void TfrmMain::mnuAudioTimeClick(TObject*) {
    SetAudioUnit(1);
}

void TfrmMain::mnuAverageFramesClick(TObject*) {
    GuardedCommand([] { TemporalAverage(); });
}

void TfrmMain::mnuCopyClick(TObject*) {
    GuardedCommand(EditCopy);
}

void TfrmMain::mnuCountColorsClick(TObject*) {
    GuardedCommand([] { CountColors(); });
}

void TfrmMain::mnuCreateLogClick(TObject*) {
    StartStopLog();
}

void TfrmMain::mnuCutClick(TObject*) {
    GuardedCommand(EditCut);
}

void TfrmMain::mnuDeleteLogClick(TObject*) {
    DeleteLog();
}

// The argument gives the place: 0 puts the copies above and 1 below. EditPaste and SilenceInsert
// are called with the same coding.
void TfrmMain::mnuDupAboveClick(TObject*) {
    GuardedCommand([] { DuplicateCommand(0); });
}

void TfrmMain::mnuDupBelowClick(TObject*) {
    GuardedCommand([] { DuplicateCommand(1); });
}

void TfrmMain::mnuExecLogClick(TObject*) {
    UpdateCommandStates();
}

// Close() takes the same path as closing the window by hand: FormCloseQuery may still refuse, and
// only then do FormClose and ProgramDone follow. Ending the program in another way here would skip
// both.
void TfrmMain::mnuExitClick(TObject*) {
    Close();
}

void TfrmMain::mnuFileInfoClick(TObject*) {
    GuardedCommand(GUIFileInfo);
}

void TfrmMain::mnuFileSettingsClick(TObject*) {
    GuardedCommand(FileSettings);
}

// GUIOpticAdd covers both ways of placing a new entry: 0 adds it and 1, from mnuFuncInsertClick,
// inserts it.
void TfrmMain::mnuFuncAddClick(TObject*) {
    GuardedCommand([] { GUIOpticAdd(0); });
}

void TfrmMain::mnuFuncClearClick(TObject*) {
    GuardedCommand(GUIOpticClear);
}

void TfrmMain::mnuFuncDeleteClick(TObject*) {
    GuardedCommand(GUIOpticDelete);
}

void TfrmMain::mnuFuncInsertClick(TObject*) {
    GuardedCommand([] { GUIOpticAdd(1); });
}

void TfrmMain::mnuFuncRangeClick(TObject*) {
    GuardedCommand(GUIOpticRange);
}

void TfrmMain::mnuFuncSettingsClick(TObject*) {
    GuardedCommand(GUIOpticSettings);
}

void TfrmMain::mnuGotoClick(TObject*) {
    GuardedCommand(GUIGoto);
}

void TfrmMain::mnuHelpContentsClick(TObject*) {
    GuardedCommand(HelpContents);
}

void TfrmMain::mnuHelpFAQClick(TObject*) {
    GuardedCommand([] { HelpTopic(56); });
}

void TfrmMain::mnuListExportClick(TObject*) {
    GuardedCommand(GUIListExport);
}

void TfrmMain::mnuListImportClick(TObject*) {
    GuardedCommand(GUIListImport);
}

void TfrmMain::mnuMatrixClick(TObject*) {
    GuardedCommand([] { MatrixCreate(); });
}

void TfrmMain::mnuOptionsClick(TObject*) {
    GuardedCommand([] { OptionsCommand(1); });
}

// Passes 1 to paste below, while the plain paste command passes 0.
void TfrmMain::mnuPasteBelowClick(TObject*) {
    GuardedCommand([] { EditPaste(1); });
}

void TfrmMain::mnuPasteClick(TObject*) {
    GuardedCommand([] { EditPaste(0); });
}

void TfrmMain::mnuPlayInputClick(TObject*) {
    GuardedCommand(PlayInput);
}

// The path is looked up when the command runs, so it reflects the output settings of that moment.
// The video command differs only in the field it reads.
void TfrmMain::mnuPlayOutAudioClick(TObject*) {
    GuardedCommand([] { AppHooks().PlayFile(OutStr(OutSet().audFile)); });
}

void TfrmMain::mnuPlayOutVideoClick(TObject*) {
    GuardedCommand([] { AppHooks().PlayFile(OutStr(OutSet().vidFile)); });
}

void TfrmMain::mnuPlayPVClick(TObject*) {
    GuardedCommand([] { PreviewPlay(); });
}

void TfrmMain::mnuRenderPVClick(TObject*) {
    GuardedCommand([] { PreviewRender(); });
}

// The first argument is left empty, so nothing from the lists or the output settings is handed to
// the player.
void TfrmMain::mnuRunTessaroClick(TObject*) {
    GuardedCommand([] { StartPlayer({}, true); });
}

void TfrmMain::mnuSaveCurFrameClick(TObject*) {
    GuardedCommand(SaveCurrentPicture);
}

void TfrmMain::mnuSelectAllClick(TObject*) {
    GuardedCommand(EditSelectAll);
}

void TfrmMain::mnuSessionBlankClick(TObject*) {
    GuardedCommand([] { SessionNew(); });
}

void TfrmMain::mnuSessionDefaultClick(TObject*) {
    GuardedCommand([] { SessionLoadDefault(); });
}

void TfrmMain::mnuSessionOpenClick(TObject*) {
    GuardedCommand([] { SessionOpen(false); });
}

void TfrmMain::mnuSessionSaveClick(TObject*) {
    GuardedCommand([] { SessionSave(); });
}

// Silence goes above with 0 and below with 1; the handler itself does not look at which list is
// active.
void TfrmMain::mnuSilenceInsAboveClick(TObject*) {
    GuardedCommand([] { SilenceInsert(0); });
}

void TfrmMain::mnuSilenceInsBelowClick(TObject*) {
    GuardedCommand([] { SilenceInsert(1); });
}

// Counterpart of the audio unit handlers, with the same codes, so a change of coding has to be
// made in all four.
void TfrmMain::mnuVideoQuantClick(TObject*) {
    SetVideoUnit(0);
}

void TfrmMain::mnuVideoTimeClick(TObject*) {
    SetVideoUnit(1);
}

void TfrmMain::mnuViewLogClick(TObject*) {
    ViewLog();
}

} // namespace framemill
